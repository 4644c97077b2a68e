// The communication definition file: reader and writer.
#include "drv_internal.h"
#include "tvxcore.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Longest line accepted, counted after the line ending is stripped and before comments and blanks
// are removed; a longer line is an error.
const int k_max_line = 255;

// Each enumerator is the index of its text in k_keys, and apply_key finds T1 to T8 and MSNAME1 to
// MSNAME8 by subtracting the first of each run, so these runs must stay consecutive.
enum key_id {
    K_START, K_END, K_SECS, K_HSMS, K_PORT, K_DVID, K_BAUD, K_IP,
    K_T1, K_T2, K_T3, K_T4, K_T5, K_T6, K_T7, K_T8,
    K_RETRY, K_LOGFMT, K_LOGFILE, K_LINKTIME, K_LINKLOG, K_LOGSVRCH, K_LOGSVRALL,
    K_DVID_CK, K_S9F1_RSP, K_S9F9_RSP, K_S9F11_RSP, K_MAX_LENGTH, K_LOG_SIZE, K_XGOFILE,
    K_MSNAME1, K_MSNAME2, K_MSNAME3, K_MSNAME4, K_MSNAME5, K_MSNAME6, K_MSNAME7, K_MSNAME8,
    K_HINT, K_LINKTEST, K_SVRNAME, K_CLIENT, K_WBLK_CK, K_DISPCH, K_SVRIP, K_MANSIDE,
    K_S9F0_RSP, K_S9FX_RSP, K_SESSION, K_CLOSE, K_MANCH, K_MAX_S9F11_SIZE, K_CH_LOG,
    K_COUNT
};

// Compared with the key after squeeze and upper-casing, so a file may write keys in any case and
// with blanks around them.
const char *const k_keys[K_COUNT] = {
    "START", "END", "SECS", "HSMS", "PORT", "DVID", "BAUD", "IP",
    "T1", "T2", "T3", "T4", "T5", "T6", "T7", "T8",
    "RETRY", "LOGFMT", "LOGFILE", "LINKTIME", "LINKLOG", "LOGSVRCH", "LOGSVRALL",
    "DVID_CK", "S9F1_RSP", "S9F9_RSP", "S9F11_RSP", "MAX_LENGTH", "LOG_SIZE", "XGOFILE",
    "MSNAME1", "MSNAME2", "MSNAME3", "MSNAME4", "MSNAME5", "MSNAME6", "MSNAME7", "MSNAME8",
    "HINT", "LINKTEST", "SVRNAME", "CLIENT", "WBLK_CK", "DISPCH", "SVRIP", "MANSIDE",
    "S9F0_RSP", "S9FX_RSP", "SESSION", "CLOSE", "MANCH", "MAX_S9F11_SIZE", "CH_LOG",
};

enum proto { P_NONE, P_SECS, P_HSMS };

// Parse state carried across lines: START sets ch and END clears it, and pr records the single
// SECS or HSMS line a block may carry.
struct reader {
    int ch = 0;            // channel of the open block, 0 outside
    proto pr = P_NONE;     // protocol line of the block
};

// Decimal (an empty value is 0); false when anything follows the digits
// or the value does not fit an int.
bool dec_value(const char *s, long *out) {
    // Examples: an empty value gives 0, "12" gives 12, "-5" gives -5, while "12A" and
    // "99999999999" give false.
    if (s[0] == 0) {
        *out = 0;
        return true;
    }
    // Cleared so that ERANGE can only come from this strtol call.
    errno = 0;
    char *end;
    long v = strtol(s, &end, 10);
    if (end == s || *end != 0 || errno == ERANGE || v > INT_MAX || v < INT_MIN) return false;
    *out = v;
    return true;
}

// MAX_LENGTH above 256; buffers of the driver are sized as multiples of it.
bool max_length_ok(long n) { return n > 256 && n <= INT_MAX / 8; }

// The per-byte test is x_ck giving 0; an empty string passes.
bool hex_digits_only(const char *p) {
    for (; *p; p++)
        if (x_ck(static_cast<unsigned char>(*p)) != 0) return false;
    return true;
}

// "X" followed by hex digits, else decimal.
bool xdec_value(char *s, long *out) {
    // Values were upper-cased by the caller, so x10 and X10 both arrive as X10 and give 16; a lone
    // X gives 0.
    if (s[0] == 'X') {
        const char *p = s + 1;
        if (!hex_digits_only(p)) return false;
        unsigned long v = 0;
        for (; *p; p++) {
            v = v * 16 + static_cast<unsigned long>(atx(static_cast<unsigned char>(*p)));
            // Stops at the first digit that takes the value past INT_MAX, so X7FFFFFFF is accepted
            // and X80000000 refused.
            if (v > static_cast<unsigned long>(INT_MAX)) return false;
        }
        *out = static_cast<long>(v);
        return true;
    }
    return dec_value(s, out);
}

// ON 1, OFF or empty 0, else -1.
int on_off(const char *v) {
    if (strcmp(v, "ON") == 0) return 1;
    if (v[0] == 0 || strcmp(v, "OFF") == 0) return 0;
    return -1;
}

// max_chars excludes the terminator, so dst needs max_chars + 1 bytes; an over-long value leaves
// dst untouched and fails the line.
bool copy_text(char *dst, const char *src, size_t max_chars) {
    if (strlen(src) > max_chars) return false;
    strcpy(dst, src);
    return true;
}

// An HSMS flag bit that one value clears and another sets; false for any
// other value.
bool flag_choice(uint8_t *flags, const char *v, const char *clear, const char *set, uint8_t bit) {
    // For example SESSION = GS sets HSF_GS, SS clears it, and any other value fails the line.
    if (strcmp(v, clear) == 0) *flags &= static_cast<uint8_t>(~bit);
    else if (strcmp(v, set) == 0) *flags |= bit;
    else return false;
    return true;
}

// Sets column n in every channel row, so LOGFMT, LINKLOG and S9FX_RSP apply to all channels
// wherever they appear in the file.
void all_rows(int n, int value) {
    for (int ch = 0; ch <= TVX_MAX_CH; ch++) setting_flag[ch][n] = value;
}

// Applies one key; false when the line is wrong. one_quoted: the value was
// one quoted part, its inner quotes doubled (as file_value writes it).
bool apply_key(reader *rd, int key, char *v, const char *raw, bool one_quoted) {
    // c stays null outside a START to END block; each case that touches c first checks in_block,
    // after_proto or hsms_block.
    ch_conf *c = rd->ch ? &ch_conf_tab[rd->ch] : nullptr;
    const bool in_block = rd->ch != 0;
    const bool after_proto = in_block && rd->pr != P_NONE;
    const bool hsms_block = after_proto && rd->pr == P_HSMS;
    long n = 0;
    int sw;

    switch (key) {
    case K_START:
        // Row 0 cannot be opened, since ch 0 means no open block.
        if (!dec_value(v, &n) || n < 1 || n > TVX_MAX_CH) return false;
        rd->ch = static_cast<int>(n);
        rd->pr = P_NONE;
        return true;
    case K_END:
        // An END outside a block is accepted and does nothing.
        if (in_block) {
            // The row's flags are replaced by CHF_DEFINED alone, then CHF_OWN_NOTE is added for
            // remote channels.
            c->flags = CHF_DEFINED;
            // An ACTIVE channel given a non-empty IP line becomes REMOTE.
            if (c->kind == CH_HSMS_ACTIVE && c->ip[0]) c->kind = CH_HSMS_REMOTE;
            // A remote channel serves the sessions a passive channel hands
            // it under its own number and device id (general session).
            if (c->kind == CH_HSMS_REMOTE) c->flags |= CHF_OWN_NOTE;
            rd->ch = 0;
            rd->pr = P_NONE;
        }
        return true;
    case K_SECS:
        // A block takes one protocol line, and it must come before any key that needs after_proto.
        if (!in_block || rd->pr != P_NONE) return false;
        if (strcmp(v, "MASTER") == 0) c->kind = CH_SECS_MASTER;
        else if (strcmp(v, "SLAVE") == 0) c->kind = CH_SECS_SLAVE;
        else return false;
        rd->pr = P_SECS;
        return true;
    case K_HSMS:
        if (!in_block || rd->pr != P_NONE) return false;
        if (strcmp(v, "ACTIVE") == 0) c->kind = CH_HSMS_ACTIVE;
        else if (strcmp(v, "PASSIVE") == 0) {
            c->kind = CH_HSMS_PASSIVE;
            // A passive channel starts out accepting any client and dispatching itself; later
            // CLIENT and DISPCH lines in the block can change that.
            c->hsms_flags |= HSF_ANY_CLIENT | HSF_DISPCH;
        } else if (strcmp(v, "REMOTE") == 0) c->kind = CH_HSMS_REMOTE;
        else return false;
        rd->pr = P_HSMS;
        return true;
    case K_PORT:
        if (!after_proto) return false;
        // In a SECS block COM3 gives port 3, and COM10 or its device-path form gives 10.
        if (rd->pr == P_SECS) {
            // COM1 .. COM9, and COM10 in either written form.
            if (strlen(v) == 4 && strncmp(v, "COM", 3) == 0 && v[3] >= '1' && v[3] <= '9')
                c->port = static_cast<uint16_t>(v[3] - '0');
            else if (strcmp(v, "\\\\.\\COM10") == 0 || strcmp(v, "COM10") == 0)
                c->port = 10;
            else
                return false;
            return true;
        }
        // HSMS ports must lie in 1024 to 65535; 1023 and below fail.
        if (!dec_value(v, &n) || n <= 1023 || n > 65535) return false;
        c->port = static_cast<uint16_t>(n);
        return true;
    case K_DVID: {
        if (!after_proto) return false;
        // Hex digits only; more than 16 bits do not fit.
        if (!hex_digits_only(v)) return false;
        size_t digits = strlen(v);
        // Example: 00001234 loses four leading zeros to leave 1234, giving dvid_h 0x12 and dvid_l
        // 0x34, while 12345 keeps five digits and fails; the memmove length includes the
        // terminator.
        while (digits > 4 && v[0] == '0') {   // leading zeros are harmless
            memmove(v, v + 1, strlen(v));
            digits--;
        }
        if (digits > 4) return false;
        int id = s_atox(v);
        c->dvid_h = static_cast<uint8_t>(id >> 8);
        c->dvid_l = static_cast<uint8_t>(id);
        return true;
    }
    case K_BAUD:
        // Baud rate belongs to SECS blocks; in an HSMS block the line fails.
        if (!after_proto || rd->pr != P_SECS) return false;
        if (!dec_value(v, &n) || n < 0 || n > 65535) return false;
        c->baud = static_cast<uint16_t>(n);
        return true;
    case K_IP:
        if (!hsms_block) return false;
        return copy_text(c->ip, v, 15);
    case K_T1: case K_T2: case K_T3: case K_T4:
    case K_T5: case K_T6: case K_T7: case K_T8:
        if (!after_proto) return false;
        if (!dec_value(v, &n) || n < 0 || n > 32767) return false;
        // key - K_T1 maps T1 to T[0] through T8 to T[7], so T3 lands in T[2].
        c->T[key - K_T1] = static_cast<int16_t>(n);
        return true;
    case K_RETRY:
        if (!after_proto) return false;
        // An HSMS block accepts RETRY without reading its value.
        if (rd->pr == P_HSMS) return true;
        if (!dec_value(v, &n) || n < 0 || n > 255) return false;
        c->retry = static_cast<uint8_t>(n);
        return true;
    case K_LOGFMT:
        // ITEM, LIST and HEAD exclude each other and set log_format to 2, 3 and 1; CODE and HEX
        // only add, and HEX ORs in 4, so LOGFMT = LIST then LOGFMT = HEX gives 7.
        if (strcmp(v, "ITEM") == 0) {
            drv_g.log_format = 2;
            all_rows(SF_LOG_ITEM, 1); all_rows(SF_LOG_LIST, 0); all_rows(SF_LOG_HEAD, 0);
        } else if (strcmp(v, "LIST") == 0) {
            drv_g.log_format = 3;
            all_rows(SF_LOG_ITEM, 0); all_rows(SF_LOG_LIST, 1); all_rows(SF_LOG_HEAD, 0);
        } else if (strcmp(v, "HEAD") == 0) {
            drv_g.log_format = 1;
            all_rows(SF_LOG_ITEM, 0); all_rows(SF_LOG_LIST, 0); all_rows(SF_LOG_HEAD, 1);
        } else if (strcmp(v, "CODE") == 0) {
            all_rows(SF_LOG_CODE, 1);
        } else if (strcmp(v, "HEX") == 0) {
            all_rows(SF_LOG_HEX, 1);
            drv_g.log_format |= 4;
        } else {
            return false;
        }
        return true;
    case K_LOGFILE:
        // The writer's quotes go byte by byte: a lone lead byte before the
        // closing quote would take it for its second byte.
        if (one_quoted) {
            // Drops the first and last byte: a quoted a b of 5 bytes moves 3 bytes left and ends
            // at index 3; doubled quotes were already undone by squeeze.
            const size_t n = strlen(v);
            memmove(v, v + 1, n - 2);
            v[n - 2] = 0;
        } else {
            strip_double_quote(v);
        }
        return copy_text(drv_g.log_file, v, DRV_NAME_LEN - 1);
    case K_LINKTIME:
    case K_LINKTEST:
        if (!in_block) return false;
        // In a SECS block the line is accepted and its value ignored.
        if (!hsms_block) return true;
        if (!dec_value(v, &n) || n < 0 || n > 32767) return false;
        c->linktest = static_cast<int16_t>(n);
        return true;
    case K_LINKLOG:
        if ((sw = on_off(v)) < 0) return false;
        all_rows(SF_LINKLOG, sw);
        // OFF leaves bit 8 of log_format as it was.
        if (sw) drv_g.log_format |= 8;
        return true;
    case K_LOGSVRCH:
        if (!in_block) return false;
        // Stored per channel, indexed by the open block's number.
        return copy_text(drv_g.log_svr_ch[rd->ch], v, DRV_NAME_LEN - 1);
    case K_LOGSVRALL:
        return copy_text(drv_g.log_svr_all, v, DRV_NAME_LEN - 1);
    case K_DVID_CK: case K_S9F1_RSP: case K_S9F9_RSP: case K_S9F11_RSP:
    case K_WBLK_CK: case K_S9F0_RSP: {
        // An empty value counts as OFF.
        if (!in_block || (sw = on_off(v)) < 0) return false;
        uint8_t *field = key == K_DVID_CK ? &c->dvid_ck
                       : key == K_S9F1_RSP ? &c->s9f1_rsp
                       : key == K_S9F9_RSP ? &c->s9f9_rsp
                       : key == K_S9F11_RSP ? &c->s9f11_rsp
                       : key == K_WBLK_CK ? &c->wblk_ck
                       : &c->s9f0_rsp;
        *field = static_cast<uint8_t>(sw);
        return true;
    }
    case K_MAX_LENGTH:
        // Takes the hex form as well: MAX_LENGTH = X10000 gives 65536, while 256 or less fails.
        if (!xdec_value(v, &n) || !max_length_ok(n)) return false;
        drv_g.max_length = static_cast<int>(n);
        return true;
    case K_LOG_SIZE:
        // Any value that fits an int is taken.
        if (!dec_value(v, &n)) return false;
        drv_g.log_size = static_cast<int>(n);
        return true;
    case K_XGOFILE:
        strip_double_quote(v);
        return copy_text(drv_g.xgo_file, v, DRV_NAME_LEN - 1);
    case K_MSNAME1: case K_MSNAME2: case K_MSNAME3: case K_MSNAME4:
    case K_MSNAME5: case K_MSNAME6: case K_MSNAME7: case K_MSNAME8:
        return copy_text(drv_g.ms_name[key - K_MSNAME1], v, DRV_NAME_LEN - 1);
    case K_HINT:
        // Only ON changes hint; other values are accepted and leave it as it is.
        if (strcmp(v, "ON") == 0) drv_g.hint = 1;
        return true;
    case K_SVRNAME:
    case K_SVRIP:
        if (!hsms_block) return false;
        // SVRNAME and SVRIP fill the same field, so the later line wins.
        return copy_text(c->svr_name, v, 15);
    case K_CLIENT:
    case K_DISPCH:
        // Passive channels only; on another the line is logged and skipped.
        if (!in_block) return false;
        if (c->kind != CH_HSMS_PASSIVE) {
            Kprintf("CH not PASSIVE, ignored cmd line.(%s)", raw);
            return true;
        }
        // A CLIENT value other than DEFINE or ANY is accepted and changes nothing.
        if (key == K_CLIENT) {
            if (strcmp(v, "DEFINE") == 0) c->hsms_flags &= static_cast<uint8_t>(~HSF_ANY_CLIENT);
            else if (strcmp(v, "ANY") == 0) c->hsms_flags |= HSF_ANY_CLIENT | HSF_DISPCH;
            return true;
        }
        if (strcmp(v, "PASSIVE") == 0) c->hsms_flags |= HSF_DISPCH;
        else if (strcmp(v, "ACTIVE") == 0) {
            // While HSF_ANY_CLIENT is set, DISPCH = ACTIVE keeps HSF_DISPCH, so CLIENT = ANY then
            // DISPCH = ACTIVE still dispatches itself.
            if (!(c->hsms_flags & HSF_ANY_CLIENT)) c->hsms_flags &= static_cast<uint8_t>(~HSF_DISPCH);
        } else {
            return false;
        }
        return true;
    case K_MANSIDE: {
        int side;
        if (strcmp(v, "HOST") == 0) side = 0;
        else if (strcmp(v, "EQUIPMENT") == 0) side = 1;
        else return false;
        // Inside a block the side belongs to that channel, outside it to the whole driver.
        if (in_block) drv_g.man_side_ch[rd->ch] = side;
        else drv_g.man_side = side;
        return true;
    }
    case K_S9FX_RSP:
        if ((sw = on_off(v)) < 0) return false;
        drv_g.s9fx = sw;
        all_rows(SF_S9FX, sw);
        return true;
    case K_SESSION:
        // The && keeps c from being touched outside an HSMS block and makes such a line fail.
        return hsms_block && flag_choice(&c->hsms_flags, v, "SS", "GS", HSF_GS);
    case K_CLOSE:
        return hsms_block && flag_choice(&c->hsms_flags, v, "SEPARATE", "DESELECT", HSF_DESELECT);
    case K_MANCH: {
        const char *p = v;
        // Up to nine comma-separated fields; each number m from 1 to 8 is stored at index m and
        // anything else is skipped, so 1,3,9 sets entries 1 and 3; fields over 16 characters are
        // skipped and the key never fails.
        for (int field = 0; field < 9 && *p; field++) {
            const char *comma = strchr(p, ',');
            size_t len = comma ? static_cast<size_t>(comma - p) : strlen(p);
            if (len <= 16) {
                char item[17];
                memcpy(item, p, len);
                item[len] = 0;
                int m = atoi(item);
                if (m >= 1 && m <= 8) drv_g.man_ch[m] = static_cast<char>(m);
            }
            if (!comma) break;
            p = comma + 1;
        }
        return true;
    }
    case K_MAX_S9F11_SIZE:
        // Sizes of 9 or less fail; the X hex form is allowed.
        if (!in_block || !xdec_value(v, &n) || n <= 9) return false;
        c->s9f11_size = static_cast<int32_t>(n);
        return true;
    case K_CH_LOG:
        // Other values are accepted and change nothing.
        if (strcmp(v, "ON") == 0) drv_ch_log = 1;
        return true;
    default:
        return false;
    }
}

// Blanks, tabs and control bytes outside double quotes go; a doubled quote
// inside quotes is one quote character. Gives where the quoted part that
// ends the line opens, or npos when the line does not end with the closing
// quote of a quoted part (bytes that go count for nothing).
size_t squeeze(char *s) {
    // Example: LOGFILE = "a ""b""" squeezes to LOGFILE="a "b"" and gives 8, the index of the
    // opening quote and so of the value after '='; open and closed point into the output, so only
    // kept bytes count.
    char *out = s;
    bool quoted = false;
    const char *open = nullptr, *closed = nullptr;
    for (const char *p = s; *p; p++) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (quoted) {
            if (c == '"') {
                if (p[1] == '"') {
                    *out++ = '"';
                    p++;
                    continue;
                }
                quoted = false;
                closed = out;
            }
            *out++ = *p;
            continue;
        }
        if (c == '"') {
            quoted = true;
            open = out;
            *out++ = *p;
            continue;
        }
        // Outside quotes, blanks and control bytes are dropped, so KEY = VALUE and KEY=VALUE read
        // the same.
        if (c <= ' ' || c == 0x7F) continue;
        *out++ = *p;
    }
    *out = 0;
    // The closing quote must be the last kept byte; blanks after it were dropped and do not
    // matter, but any other trailing byte gives npos.
    return closed && closed + 1 == out ? static_cast<size_t>(open - s) : std::string::npos;
}

// Runs before each read, so a file changes only what it names: each row gets flags 0 to 18
// cleared, then LIST logging and SF_READER_ON on, and s9f11_size 65536.
void set_read_defaults(void) {
    drv_g.log_size = 100000;
    drv_g.max_length = 65536;
    drv_g.log_format = 3;
    for (int ch = 0; ch <= TVX_MAX_CH; ch++) {
        ch_conf_tab[ch].s9f11_size = 65536;
        drv_g.man_side_ch[ch] = 0;
        for (int i = 0; i <= 18; i++) setting_flag[ch][i] = 0;
        setting_flag[ch][SF_LOG_LIST] = 1;
        setting_flag[ch][SF_READER_ON] = 1;
    }
    memset(drv_g.man_ch, 0, sizeof drv_g.man_ch);
    drv_g.log_file[0] = 0;
}

// The writer's flags as the file just read sets them.
int basic_flags_from_read(void) {
    // Row 1 stands for all rows, since the log keys set every row alike; LIST, ITEM and HEAD are
    // tried in that order, so defaults plus LOGFMT = HEX, with hint and LINKLOG off, give 0x09.
    int f = 0;
    if (setting_flag[1][SF_LOG_LIST]) f |= 0x01;
    else if (setting_flag[1][SF_LOG_ITEM]) f |= 0x02;
    else if (setting_flag[1][SF_LOG_HEAD]) f |= 0x04;
    if (setting_flag[1][SF_LOG_HEX]) f |= 0x08;
    if (drv_g.hint) f |= 0x10;
    if (setting_flag[1][SF_LINKLOG]) f |= 0x20;
    return f;
}

// The attribute lets the compiler check the arguments against the format.
void put_line(FILE *f, const char *format, ...) __attribute__((format(printf, 2, 3)));
void put_line(FILE *f, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    vfprintf(f, format, ap);
    va_end(ap);
    // Every line ends with CR LF.
    fputs("\r\n", f);
}

const char *on_off_text(int v) { return v ? "ON" : "OFF"; }

// A file name as the reader gets it back: one that holds blanks, control
// bytes or double quotes goes in quotes, its own quotes doubled.
std::string file_value(const char *name) {
    // A name with none of those bytes comes back unchanged; a b.log comes back quoted, and a"b
    // becomes "a""b".
    bool quote = false;
    for (const char *p = name; *p; p++) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c <= ' ' || c == 0x7F || c == '"') quote = true;
    }
    if (!quote) return name;
    std::string v = "\"";
    for (const char *p = name; *p; p++) {
        if (*p == '"') v += '"';
        v += *p;
    }
    return v + "\"";
}

}  // namespace

extern "C" {

int read_comm_conf_file(char *file) {
    // Returns 0 on success and 1 on any failure, including a null name or a file that cannot be
    // opened.
    if (!file) return 1;
    // Only a file: a folder reads nothing, a pipe or a device would wait.
    FILE *fp = plat_fopen_plain(file);
    if (!fp) return 1;
    // Defaults are set only once the file is open, so a file that cannot be opened leaves the
    // tables as they were.
    set_read_defaults();

    reader rd;
    char buf[1024];
    int line_no = 0;
    int result = 0;
    bool at_line_start = true;
    // fgets takes at most 1023 bytes at a time; a line it cannot take whole is refused.
    while (fgets(buf, sizeof buf, fp)) {
        size_t len = strlen(buf);
        const bool whole = len > 0 && buf[len - 1] == '\n';
        if (!at_line_start) {   // the rest of an over-long line
            at_line_start = whole;
            continue;
        }
        line_no++;
        // A last line with no newline still counts as whole at end of file.
        at_line_start = whole || feof(fp);
        while (len > 0 && (buf[len - 1] == '\n' || buf[len - 1] == '\r')) buf[--len] = 0;
        char raw[1024];
        // The line as written, kept for the error message and the CLIENT and DISPCH log.
        strcpy(raw, buf);
        bool ok = len <= static_cast<size_t>(k_max_line) && at_line_start;
        if (ok) {
            char *semi = strchr(buf, ';');
            // Everything from the first ';' onward is comment.
            if (semi) *semi = 0;
            const size_t last_quoted = squeeze(buf);
            lower_to_upper_str(buf);
            // Blank and comment-only lines are skipped.
            if (buf[0] == 0) continue;
            char *eq = strchr(buf, '=');
            // A line without '=' has an empty value, so END reads as key END with value "".
            char *value = eq ? eq + 1 : buf + strlen(buf);
            if (eq) *eq = 0;
            int key = -1;
            for (int k = 0; k < K_COUNT; k++)
                if (strcmp(buf, k_keys[k]) == 0) {
                    key = k;
                    break;
                }
            // True when the quoted part that ends the line opens right after '=', as in
            // LOGFILE="x", where both positions are 8.
            const bool one_quoted = last_quoted == static_cast<size_t>(value - buf);
            ok = key >= 0 && apply_key(&rd, key, value, raw, one_quoted);
        }
        if (!ok) {
            // The first bad line is logged with the file name, its line number and its raw text,
            // and stops the read with result 1; lines before it stay applied.
            Kprintf("通信情報定義ﾌｧｲﾙ - %s %d行目 %s が間違っています。", file, line_no, raw);
            result = 1;
            break;
        }
    }
    // A read that fails part way is no successful read.
    if (result == 0 && ferror(fp)) result = 1;
    fclose(fp);
    // Only a whole read updates the basic flags and maximum length and passes max_length on
    // through API_set_max_msg_size.
    if (result == 0) {
        drv_g.basic_flags = basic_flags_from_read();
        drv_g.basic_max_length = drv_g.max_length;
        API_set_max_msg_size(drv_g.max_length);
    }
    return result;
}

void TVX_set_basic_para(const char *log_file, int log_flags, int max_length) {
    if (log_file) {
        // Longer names are cut to DRV_NAME_LEN - 1 characters, and the explicit terminator covers
        // the case where strncpy writes none.
        strncpy(drv_g.log_file, log_file, DRV_NAME_LEN - 1);
        drv_g.log_file[DRV_NAME_LEN - 1] = 0;
    }
    // These are the values TVX_save_config writes; the save checks the length itself.
    drv_g.basic_flags = log_flags;
    drv_g.basic_max_length = max_length;
}

// Written beside the file and put in its place only when whole: a save
// that fails leaves the old file as it was.
int TVX_save_config(const char *file) {
    // Returns -1 when no save can start, else what plat_save_commit gives.
    if (!file) return -1;
    plat_save *save = plat_save_begin(file);
    if (!save) return -1;
    FILE *f = plat_save_file(save);
    const char *dash = ";-------------------------------------------------------";
    // Lines starting with ';' are comments to the reader.
    put_line(f, "%s", dash);
    put_line(f, "; TAL_VEX config file : %s", file);
    put_line(f, "%s", dash);
    put_line(f, "LOGFILE = %s", file_value(drv_g.log_file).c_str());
    // Decodes the bits basic_flags_from_read builds: one of LIST, ITEM or HEAD, then HEX; CODE
    // comes from row 1 instead.
    const int fl = drv_g.basic_flags;
    if (fl & 0x01) put_line(f, "LOGFMT = LIST");
    else if (fl & 0x02) put_line(f, "LOGFMT = ITEM");
    else if (fl & 0x04) put_line(f, "LOGFMT = HEAD");
    if (fl & 0x08) put_line(f, "LOGFMT = HEX");
    if (setting_flag[1][SF_LOG_CODE]) put_line(f, "LOGFMT = CODE");
    put_line(f, "LINKLOG = %s", on_off_text(fl & 0x20));
    put_line(f, "HINT = %s", on_off_text(fl & 0x10));
    put_line(f, "CH_LOG = %s", on_off_text(drv_ch_log));
    // A length the reader would refuse is written as the one in force.
    const int max_len = max_length_ok(drv_g.basic_max_length) ? drv_g.basic_max_length : drv_g.max_length;
    put_line(f, "MAX_LENGTH = %d", max_len);
    put_line(f, "S9FX_RSP     = %s", on_off_text(drv_g.s9fx));

    for (int ch = 1; ch <= TVX_MAX_CH; ch++) {
        const ch_conf &c = ch_conf_tab[ch];
        // Only rows with CHF_DEFINED are written, each as its own START to END block.
        if (!(c.flags & CHF_DEFINED)) continue;
        put_line(f, "%s", dash);
        put_line(f, "START = %d", ch);
        if (c.kind >= CH_HSMS_ACTIVE && c.kind <= CH_HSMS_REMOTE) {
            static const char *const mode[] = {"ACTIVE", "PASSIVE", "REMOTE"};
            put_line(f, "  HSMS = %s", mode[c.kind - CH_HSMS_ACTIVE]);
            put_line(f, "  SESSION = %s", (c.hsms_flags & HSF_GS) ? "GS" : "SS");
            put_line(f, "  CLOSE = %s", (c.hsms_flags & HSF_DESELECT) ? "DESELECT" : "SEPARATE");
            if (c.port) put_line(f, "  PORT = %d", c.port);   // none set: none written
            // Two hex bytes each, so dvid_h 0x12 and dvid_l 0x34 write 1234, which the reader's
            // DVID key accepts.
            put_line(f, "  DVID = %02x%02x", c.dvid_h, c.dvid_l);
            if (c.kind == CH_HSMS_ACTIVE) put_line(f, "  SVRNAME = %.15s", c.svr_name);
            if (c.kind == CH_HSMS_PASSIVE) {
                if (c.hsms_flags & HSF_ANY_CLIENT) {
                    put_line(f, "  CLIENT = ANY");
                } else {
                    put_line(f, "  CLIENT = DEFINE");
                    // %.15s writes at most 15 characters, the most the reader's IP key takes.
                    put_line(f, "  IP     = %.15s", c.ip);
                }
                put_line(f, "  DISPCH = %s", (c.hsms_flags & HSF_DISPCH) ? "PASSIVE" : "ACTIVE");
            }
            if (c.kind == CH_HSMS_REMOTE) put_line(f, "  IP     = %.15s", c.ip);
            // HSMS blocks write T3 and T5 to T8; SECS blocks write T1 to T4.
            put_line(f, "  T3   = %d", c.T[2]);
            for (int t = 5; t <= 8; t++) put_line(f, "  T%d   = %d", t, c.T[t - 1]);
            put_line(f, "  LINKTIME = %d", c.linktest);
        } else {
            put_line(f, "  SECS = %s", c.kind == CH_SECS_SLAVE ? "SLAVE" : "MASTER");
            // Port 10 writes COM10, which the reader takes.
            if (c.port) put_line(f, "  PORT = COM%d", c.port);
            put_line(f, "  DVID = %02x%02x", c.dvid_h, c.dvid_l);
            put_line(f, "  BAUD = %d", c.baud);
            for (int t = 1; t <= 4; t++) put_line(f, "  T%d   = %d", t, c.T[t - 1]);
            put_line(f, "  RETRY= %d", c.retry);
        }
        put_line(f, "  WBLK_CK  = %s", on_off_text(c.wblk_ck));
        put_line(f, "  DVID_CK  = %s", on_off_text(c.dvid_ck));
        put_line(f, "  S9F0_RSP = %s", on_off_text(c.s9f0_rsp));
        put_line(f, "  S9F1_RSP = %s", on_off_text(c.s9f1_rsp));
        put_line(f, "  S9F9_RSP = %s", on_off_text(c.s9f9_rsp));
        put_line(f, "  S9F11_RSP = %s", on_off_text(c.s9f11_rsp));
        // Matches the reader, which refuses sizes of 9 or less.
        if (c.s9f11_size > 9) put_line(f, "  MAX_S9F11_SIZE = %d", c.s9f11_size);
        put_line(f, "END");
    }
    return plat_save_commit(save);
}

}  // extern "C"
