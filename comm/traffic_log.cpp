// Text of the driver traffic log: head lines, control lines, the body in
// list and item form, the hex dump, and SECS-I line events.
#include "traffic_log.h"
#include "secs2walk.h"
#include "tvxcore.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

namespace {

// Values per line before a run wraps; text bytes per line of an A item.
const int k_values_per_line = 16;
const int k_text_per_line = 64;
// Bytes per hex dump row; each row shows them in hex and then as characters between quotes.
const int k_hex_row = 10;

// Shown in place of the rest of the body when the walk reports a malformed item; the lines already
// made stay.
const char *const k_item_error = "Data Item Error";

void appendf(std::string *s, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Formats into a 512-byte stack buffer first; when vsnprintf reports a longer result, the
// arguments are walked again with a fresh va_start into a string of exactly n + 1 bytes. An
// encoding error (negative n) appends nothing.
void appendf(std::string *s, const char *format, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    if (n < 0) return;
    if (static_cast<size_t>(n) < sizeof buf) {
        s->append(buf, static_cast<size_t>(n));
        return;
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    va_start(ap, format);
    vsnprintf(&big[0], big.size(), format, ap);
    va_end(ap);
    big.resize(static_cast<size_t>(n));
    s->append(big);
}

const char *direction(int type) {
    // Odd type codes get the send mark, even ones the receive mark.
    return (type & 1) ? "送" : "受";
}

uint64_t be_value(const unsigned char *p, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; i++) v = (v << 8) | p[i];
    return v;
}

// One element of a numeric, Boolean or byte item as text.
std::string element_text(int code, const unsigned char *p, bool hex_ints, bool first,
                         bool list_form) {
    std::string s;
    switch (code) {
    case 0x20:   // B
    case 0x44:   // J
        // In list form only the first element carries the x prefix, so B bytes 01 02 read "x01
        // 02".
        appendf(&s, (list_form && !first) ? "%02x" : "x%02x", p[0]);
        return s;
    case 0x24:   // T
        return p[0] ? "T" : "F";
    case 0x90: {   // E
        // The four bytes are taken big-endian and their bit pattern copied into a float, so
        // 0x3F800000 prints as 1.000000.
        uint32_t bits = static_cast<uint32_t>(be_value(p, 4));
        float f;
        memcpy(&f, &bits, sizeof f);
        appendf(&s, "%f", static_cast<double>(f));
        return s;
    }
    case 0x80: {   // D
        uint64_t bits = be_value(p, 8);
        double d;
        memcpy(&d, &bits, sizeof d);
        appendf(&s, "%f", d);
        return s;
    }
    default:
        break;
    }
    const int size = secs2_elem_size(code);
    const uint64_t raw = be_value(p, size);
    if (hex_ints) {
        if (size == 8)
            appendf(&s, "x%016llx", static_cast<unsigned long long>(raw));
        else
            appendf(&s, "x%0*llx", size * 2, static_cast<unsigned long long>(raw));
        return s;
    }
    // The signed codes 0x60, 0x64, 0x68 and 0x70 share the top bits 011; the unsigned 0xA0 to 0xB0
    // do not.
    const bool is_signed = (code & 0xE0) == 0x60;   // S1, S2, S4, S8
    if (is_signed) {
        long long v;
        switch (size) {
        // The narrowing casts restore the sign: S1 byte 0xFF prints -1, while U1 0xFF prints 255.
        case 1: v = static_cast<int8_t>(raw); break;
        case 2: v = static_cast<int16_t>(raw); break;
        case 4: v = static_cast<int32_t>(raw); break;
        default: v = static_cast<int64_t>(raw); break;
        }
        appendf(&s, "%lld", v);
    } else {
        appendf(&s, "%llu", static_cast<unsigned long long>(raw));
    }
    return s;
}

// Second byte of a Shift-JIS pair: 0x40 to 0xFC without 0x7F.
bool sjis_second(unsigned char c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }

// The values of a data item, cut into runs that each go on one line.
std::vector<std::string> value_runs(const secs2_item &it, bool hex_ints, bool list_form) {
    std::vector<std::string> runs;
    if (it.code == 0x40) {   // A: text in double quotes, control bytes as "."
        const uint32_t n = it.length;
        uint32_t i = 0;
        while (i < n) {
            std::string run = "\"";
            uint32_t taken = 0;
            while (i < n && taken < static_cast<uint32_t>(k_text_per_line)) {
                unsigned char c = it.data[i];
                // Keep a Shift-JIS pair on one line; a lead byte without a
                // second byte of a pair shows as a point, like a control byte.
                const bool lead = kanji_ck(c) != 0;
                // A lead byte counts as part of a pair only when a valid second byte follows
                // inside the item; a pair that would push a started run past 64 bytes closes it
                // and opens the next run, e.g. with 63 bytes taken.
                if (lead && i + 1 < n && sjis_second(it.data[i + 1])) {
                    if (taken + 2 > static_cast<uint32_t>(k_text_per_line) && taken > 0) break;
                    run += static_cast<char>(c);
                    run += static_cast<char>(it.data[i + 1]);
                    i += 2;
                    taken += 2;
                    continue;
                }
                // Bytes at or above 0x80 that are not lead bytes pass through unchanged.
                run += (lead || c < 0x20 || c == 0x7F) ? '.' : static_cast<char>(c);
                i++;
                taken++;
            }
            run += "\"";
            runs.push_back(run);
        }
        return runs;
    }
    std::string run;
    int in_run = 0;
    for (uint32_t k = 0; k < it.count; k++) {
        // Runs hold 16 values each: 40 U1 values give runs of 16, 16 and 8.
        if (in_run == k_values_per_line) {
            runs.push_back(run);
            run.clear();
            in_run = 0;
        }
        if (in_run > 0) run += ' ';
        run += element_text(it.code, it.data + static_cast<size_t>(k) * it.elem_size, hex_ints,
                            k == 0, list_form);
        in_run++;
    }
    if (in_run > 0) runs.push_back(run);
    return runs;
}

std::string blanks(size_t n) {
    return std::string(n, ' ');
}

}  // namespace

const char *traffic_stype_name(int stype) {
    static const char *const names[] = {
        "(Data)        ", "(Select.Req)  ", "(Select.Rsp ",   "(Deselect.Req)",
        "(Deselect.Rsp)", "(Linktest.Req)", "(Linktest.Rsp)", "(Rejetct)     ",
        "(Undefine)    ", "(Separate.Req)",
    };
    // Indexed by the HSMS SType byte; any other value gives an empty name.
    if (stype < 0 || stype >= 10) return "";
    return names[stype];
}

void traffic_body_lines(const unsigned char *body, int len, bool list_form, bool hex_ints,
                        std::vector<std::string> *out) {
    secs2_walk w;
    secs2_walk_init(&w, body, len > 0 ? static_cast<size_t>(len) : 0);
    secs2_item it;
    for (;;) {
        const int r = secs2_walk_next(&w, &it);
        if (r == SECS2_DONE) return;
        if (r == SECS2_ERROR) {
            // Indented by the walker's depth at the failure, so the error line sits under the list
            // it broke.
            out->push_back(blanks(TLOG_INDENT + (list_form ? 2 * w.depth : 0)) + k_item_error);
            return;
        }
        const std::string indent = blanks(TLOG_INDENT + (list_form ? 2 * it.depth : 0));
        if (r == SECS2_LIST_END) {
            if (list_form) out->push_back(indent + ">");
            continue;
        }
        const char *name = secs2_type_name(it.code);
        // Item form leaves lists out entirely; its data lines all sit at TLOG_INDENT.
        if (it.code == 0x00) {
            if (list_form) {
                std::string line = indent;
                appendf(&line, "<%s[%u]", name, it.count);
                out->push_back(line);
            }
            continue;
        }
        std::string line = indent;
        if (list_form) {
            // An empty data item in list form closes on its own line, e.g. "<U1 >", with no "=".
            if (it.count == 0) {
                appendf(&line, "<%s >", name);
                out->push_back(line);
                continue;
            }
            appendf(&line, "<%s[%u]=", name, it.count);
        } else {
            appendf(&line, "%s[%u]=", name, it.count);
        }
        const std::vector<std::string> runs = value_runs(it, hex_ints, list_form);
        // Continuation runs start under the first value: with 20 U1 values in list form, the
        // second line is blanks up to just after "=" and holds the last 4 values plus ">".
        const size_t cont = line.size();
        for (size_t k = 0; k < runs.size(); k++) {
            if (k > 0) {
                out->push_back(line);
                line = blanks(cont);
            }
            line += runs[k];
        }
        if (list_form) line += ">";
        out->push_back(line);
    }
}

void traffic_format(const traffic_fmt &f, const char *stamp, const unsigned char *msg, int len,
                    traffic_lines *out) {
    if (len < 0) len = 0;
    // Header bytes, zero where the message is shorter than a header.
    unsigned char h[10] = {0};
    // A frame shorter than ten bytes leaves the missing header bytes zero, so the fields below
    // still format.
    memcpy(h, msg, static_cast<size_t>(len < 10 ? len : 10));
    char ch_text[16];
    snprintf(ch_text, sizeof ch_text, "CH-%d", f.ch);
    std::string head;

    if (f.type == TLOG_CTRL_RECV || f.type == TLOG_CTRL_SEND) {
        char status[32] = "";
        // Only a Select.Rsp (SType 2) carries a status, taken from byte 3.
        if (h[5] == 2) snprintf(status, sizeof status, "status=%d)", h[3]);
        appendf(&head, "%s %s %s %s=%02x%02x P=%d S=%d %s %s len=%04d sybt=%02x%02x%02x%02x",
                stamp, ch_text, direction(f.type), f.secs1 ? "dvid" : "sessionID", h[0], h[1],
                h[4], h[5], traffic_stype_name(h[5]), status, len, h[6], h[7], h[8], h[9]);
        // Control frames yield just this head line: to the channel file only when ch_log is set,
        // to the syslog lines always.
        if (f.ch_log) out->file.push_back(head);
        out->syslog.push_back(head);
        return;
    }

    // On HSMS a non-control frame with a nonzero SType produces no lines at all.
    if (!f.secs1 && h[5] != 0) return;   // on HSMS only data frames

    char sf[32];
    snprintf(sf, sizeof sf, "S%dF%d", h[2] & 0x7F, h[3]);
    const char *w_flag = (h[2] & 0x80) ? "W" : " ";
    const char *e_flag = (h[4] & 0x80) ? "E" : " ";
    if (f.secs1) {
        char flags[8];
        // SECS-I shows the R bit from byte 0 and masks it out of the device id; block bytes 4 and
        // 5 are printed as they are, E bit included.
        snprintf(flags, sizeof flags, " %s%s%s", (h[0] & 0x80) ? "R" : " ", w_flag, e_flag);
        appendf(&head, "%s %s %s %-7s len=%04d dvid=%02x%02x %s blk=%02x%02x sybt=%02x%02x%02x%02x",
                stamp, ch_text, direction(f.type), sf, len, h[0] & 0x7F, h[1], flags, h[4], h[5],
                h[6], h[7], h[8], h[9]);
    } else {
        char flags[8];
        snprintf(flags, sizeof flags, "%s%s", w_flag, e_flag);
        appendf(&head, "%s %s %s %-7s len=%04d sessionID=%02x%02x %s sybt=%02x%02x%02x%02x",
                stamp, ch_text, direction(f.type), sf, len, h[0] & 0x7F, h[1], flags, h[6], h[7],
                h[8], h[9]);
    }

    std::vector<std::string> list_lines, item_lines;
    if (len > 10) {
        const bool head_only = (f.mask & TLOG_FMT_HEAD) != 0;
        // The channel file always gets list form, whatever the mask says.
        if ((f.mask & TLOG_FMT_LIST) || f.ch_log)
            traffic_body_lines(msg + 10, len - 10, true, f.hex_ints, &list_lines);
        if (f.mask & TLOG_FMT_ITEM)
            traffic_body_lines(msg + 10, len - 10, false, f.hex_ints, &item_lines);
        // Outside the channel log, TLOG_FMT_HEAD keeps the body out of every output.
        if (!f.ch_log && head_only) {
            list_lines.clear();
            item_lines.clear();
        }
    }

    std::vector<std::string> all;
    all.push_back(head);
    all.insert(all.end(), list_lines.begin(), list_lines.end());
    all.insert(all.end(), item_lines.begin(), item_lines.end());

    if (f.ch_log) {
        out->file = all;
        // With the channel log the file takes head and body, and the syslog takes only the head
        // when TLOG_FMT_HEAD is set.
        if (f.mask & TLOG_FMT_HEAD)
            out->syslog.push_back(head);
        else
            out->syslog = all;
    } else {
        out->syslog = all;
    }

    if (f.mask & TLOG_FMT_HEX) {
        // The dump covers every byte, header included, in rows of ten with a decimal offset; a
        // 23-byte frame gives rows 0000, 0010 and 0020, the last padded with seven three-blank
        // gaps so the quoted column lines up.
        for (int off = 0; off < len; off += k_hex_row) {
            std::string line = blanks(TLOG_INDENT);
            appendf(&line, "%04d : ", off);
            std::string chars;
            for (int i = 0; i < k_hex_row; i++) {
                if (off + i < len) {
                    const unsigned char c = msg[off + i];
                    appendf(&line, "%02x ", c);
                    // Bytes whose low seven bits fall below 0x20 show as '.', which covers 0x80 to
                    // 0x9F as well as the ASCII controls.
                    chars += ((c & 0x7F) < 0x20) ? '.' : static_cast<char>(c);
                } else {
                    line += "   ";
                }
            }
            line += "\"" + chars + "\"";
            if (f.ch_log) out->file.push_back(line);
            out->syslog.push_back(line);
        }
    }
}

std::string traffic_line_event_text(const char *stamp, int ch, int type, const char *event,
                                    long elapsed_ms) {
    if (elapsed_ms < 0) elapsed_ms = 0;
    std::string ev;
    // Milliseconds become seconds with one truncated decimal: 12345 prints "12.3 (s)"; the event
    // name is padded to eight columns.
    appendf(&ev, "%-8s%ld.%ld (s)", event, elapsed_ms / 1000, (elapsed_ms % 1000) / 100);
    std::string s;
    appendf(&s, "%s CH=%d %s - %s ", stamp, ch, direction(type), ev.c_str());
    return s;
}
