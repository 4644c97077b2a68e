// Shift-JIS character classes, case and trimming helpers, number parsers,
// escape and file-name coders, and the small checks used by the editors.
#include "defint.h"
#include "tvxplat.h"

#include <string.h>
#include <string>

namespace {

// Bytes of 0x80 and above stay positive when they are passed to the int-taking checks.
inline unsigned char ub(char c) { return (unsigned char)c; }

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Length of the unit that starts at s: 2 for a lead byte with a byte after
// it, else 1 (0 at the end).
inline int unit_len(const char *s) {
    if (*s == 0) return 0;
    // A lead byte just before the terminator counts as 1, so a walk by units never steps past the
    // NUL.
    return (kanji_ck(ub(*s)) && s[1] != 0) ? 2 : 1;
}

// Signed decimal in the manner of atoi: leading blanks, one sign, digits.
int dec_value(const char *s) {
    while (is_blank(*s) || *s == '\n' || *s == '\r' || *s == '\v' || *s == '\f') s++;
    // The digits are collected in unsigned arithmetic, so overflow wraps instead of being
    // undefined; the sign is applied at the end, and "-12" gives 0u - 12, read back as -12.
    bool neg = false;
    if (*s == '+' || *s == '-') neg = (*s++ == '-');
    unsigned int v = 0;
    while (*s >= '0' && *s <= '9') v = v * 10u + (unsigned)(*s++ - '0');
    return (int)(neg ? 0u - v : v);
}

long long dec_value64(const char *s) {
    while (is_blank(*s)) s++;
    bool neg = false;
    if (*s == '+' || *s == '-') neg = (*s++ == '-');
    unsigned long long v = 0;
    while (*s >= '0' && *s <= '9') v = v * 10u + (unsigned)(*s++ - '0');
    return (long long)(neg ? 0ull - v : v);
}

// Length of the hex prefix ("x", "X", "0x", "0X") when hex digits follow it.
int hex_prefix(const char *s) {
    int n = 0;
    if (s[0] == 'x' || s[0] == 'X') n = 1;
    else if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) n = 2;
    // The prefix counts only when a hex digit follows it, so "0x1F" gives 2 while "0x" or "xyz"
    // give 0 and are then read as decimal.
    if (n && x_ck(ub(s[n])) == 0) return n;
    return 0;
}

// Each entry pairs a byte with the letter written after a backslash for it; both lookups scan in
// order, and the first match wins.
struct esc_entry { unsigned char byte; char letter; };
const esc_entry kEscapes[] = {
    {0x01, 'a'}, {0x08, 'b'}, {0x09, 't'}, {0x0A, 'n'}, {0x0B, 'v'},
    {0x0C, 'f'}, {0x0D, 'r'}, {0x22, '"'}, {0x27, '\''}, {0x5C, '\\'},
};

}  // namespace

// The path with its last 4 characters (".pro") replaced by ext. A name
// without such an extension has its extension replaced, or ext appended,
// so the backup stays beside the file.
std::string backup_name(const char *path, const char *ext) {
    size_t n = strlen(path);
    if (n >= 4 && path[n - 4] == '.') {
        size_t i = 0;  // the '.' must not be the second byte of a pair
        while (i < n - 4) i += (size_t)unit_len(path + i);
        // For example "a.pro" with ".bak" gives "a.bak"; the walk reaches exactly n-4 only when
        // the '.' starts a unit of its own.
        if (i == n - 4) return std::string(path, n - 4) + ext;
    }
    // Otherwise the last '.' after the last separator is used, and any '/' or '\' resets it, so
    // "dir.x/name" has no extension and gets ext appended.
    size_t name = 0, dot = std::string::npos;
    for (size_t i = 0; i < n;) {
        if (path[i] == '/' || path[i] == '\\') name = i + 1, dot = std::string::npos;
        else if (path[i] == '.') dot = i;
        i += (size_t)unit_len(path + i);
    }
    // dot > name keeps a name that starts with '.', such as ".cfg", whole and appends ext to it.
    if (dot != std::string::npos && dot > name) return std::string(path, dot) + ext;
    return std::string(path) + ext;
}

// Copies at most cap-1 bytes and never splits a two-byte character; cap 4 with "ab" followed by a
// pair gives "ab". cap 0 writes nothing, and memmove allows dst and src to overlap.
void copy_text_cut(char *dst, const char *src, size_t cap) {
    if (cap == 0)
        return;
    if (!src)
        src = "";
    size_t n = 0;
    while (src[n]) {
        size_t step = (size_t)unit_len(src + n);
        if (n + step > cap - 1)
            break;
        n += step;
    }
    memmove(dst, src, n);
    dst[n] = 0;
}

// Gives the index just past the last '/' or '\', or 0 if there is none. The second byte of a pair
// is skipped, because a Shift-JIS trail byte can equal '\'.
size_t name_start(const std::string &path) {
    size_t start = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        unsigned char c = (unsigned char)path[i];
        if (plat_sjis_lead(c) && i + 1 < path.size()) {
            ++i;
            continue;
        }
        if (c == '/' || c == '\\') start = i + 1;
    }
    return start;
}

// Gives the first '.' of the name part only: "a.tar.gz" gives 1, and "dir.d/x" gives npos.
size_t first_dot(const std::string &path) {
    size_t s = name_start(path);
    for (size_t i = s; i < path.size(); ++i) {
        unsigned char c = (unsigned char)path[i];
        if (plat_sjis_lead(c) && i + 1 < path.size()) {
            ++i;
            continue;
        }
        if (c == '.') return i;
    }
    return std::string::npos;
}

// Single bytes are compared without regard to case, pairs byte for byte; a pair against a single
// byte is a mismatch, and 1 comes only when both strings end together.
int same_text_nocase(const char *a, const char *b) {
    while (*a && *b) {
        int u = unit_len(a);
        if (u != unit_len(b)) return 0;
        if (u == 2 ? (a[0] != b[0] || a[1] != b[1])
                   : lower_to_upper(ub(*a)) != lower_to_upper(ub(*b)))
            return 0;
        a += u;
        b += u;
    }
    return *a == 0 && *b == 0;
}

extern "C" {

// ---- Character classes ------------------------------------------------------

int n_ck(int c) { return (c >= '0' && c <= '9') ? 0 : 1; }

// These class checks return 0 when the character belongs to the class and 1 when it does not, so
// callers test for == 0.
int a_ck(int c) { return ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) ? 0 : 1; }

int an_ck(int c) {
    return (a_ck(c) == 0 || n_ck(c) == 0 || c == '_' || c == '#') ? 0 : 1;
}

// Same as an_ck, with '@' also accepted.
int an_at_ck(int c) { return c == '@' ? 0 : an_ck(c); }

int x_ck(int c) {
    return ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) ? 0 : 1;
}

// Clearing bit 0x20 folds a lowercase letter to uppercase, and subtracting 55 maps 'A' to 10, so
// 'f' (0x66) becomes 'F' (70) and then 15. The result is meaningful only for hex digits, which
// callers check with x_ck first.
int atx(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    return (c & ~0x20) - 55;
}

// Returns 0 at a terminator: a newline, '!' or -1 (EOF).
int ck_term(int c) { return (c == '\n' || c == '!' || c == -1) ? 0 : 1; }

// A backslash gives its own code, 92; any other character keeps its low 5 bits, so 'A' (65) gives
// 1.
int ck_special_ch(int c) { return c == '\\' ? 92 : (c & 0x1F); }

// Unlike the class checks above, this returns 1 when the byte is a lead byte.
int kanji_ck(int c) { return plat_sjis_lead((unsigned char)c) ? 1 : 0; }

// ---- Case, trimming and copying ------------------------------------------

int lower_to_upper(int c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

int upper_to_lower(int c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// Only single-byte units are changed, so a trail byte in the 'a'..'z' range is left alone.
void lower_to_upper_str(char *s) {
    while (*s) {
        int u = unit_len(s);
        if (u == 1) *s = (char)lower_to_upper(ub(*s));
        s += u;
    }
}

void upper_to_lower_str(char *s) {
    while (*s) {
        int u = unit_len(s);
        if (u == 1) *s = (char)upper_to_lower(ub(*s));
        s += u;
    }
}

// The terminator is copied too, so dst needs strlen(src)+1 bytes.
void to_upper(char *dst, const char *src) {
    while ((*dst++ = (char)lower_to_upper(ub(*src))) != 0) src++;
}

// src itself is lowered in place before being copied, so the caller's src changes as well.
void to_lower(char *dst, char *src) {
    for (char *p = src; *p; p++) *p = (char)upper_to_lower(ub(*p));
    if (dst != src) strcpy(dst, src);
}

// Removes only spaces and tabs.
void trim_leader(char *s) {
    char *p = s;
    while (is_blank(*p)) p++;
    if (p != s) memmove(s, p, strlen(p) + 1);
}

// The first byte is never removed, so on its own this leaves " " as " ".
void trim_trail(char *s) {
    size_t n = strlen(s);
    while (n > 1 && is_blank(s[n - 1])) s[--n] = 0;
}

char *trim(char *s) {
    // Trimming the front first lets an all-blank string end up empty.
    trim_leader(s);
    trim_trail(s);
    return s;
}

// Only the first n bytes are searched; a tab does not end the text.
void cut_space(char *s, int n) {
    for (int i = 0; i < n && s[i]; i++) {
        if (s[i] == ' ') {
            s[i] = 0;
            return;
        }
    }
}

// dst ends up exactly n characters long, filled with spaces, and needs n+1 bytes; a negative n
// gives an empty string.
void name_cpy(char *dst, const char *src, int n) {
    int i = 0;
    for (; i < n && src[i]; i++) dst[i] = src[i];
    for (; i < n; i++) dst[i] = ' ';
    dst[n < 0 ? 0 : n] = 0;
}

// Pads with spaces up to n characters; a longer string is left as it is. s needs n+1 bytes.
void exp_str(char *s, int n) {
    int len = (int)strlen(s);
    while (len < n) s[len++] = ' ';
    s[len] = 0;
}

// The terminator inside the first n bytes becomes a space too, so the buffer needs a NUL at index
// n or later to stay a string.
void space_pad(char *s, int n) {
    for (int i = 0; i < n; i++)
        if (s[i] == 0) s[i] = ' ';
}

void cut_newline(char *s) {
    size_t n = strlen(s);
    // Nothing changes unless the last byte is '\n'; "ab\r\n" becomes "ab", while "ab\r" is left as
    // it is.
    if (n == 0 || s[n - 1] != '\n') return;
    s[--n] = 0;
    // CR LF from a Windows file, or a doubled line end.
    if (n > 0 && (s[n - 1] == '\r' || s[n - 1] == '\n')) s[n - 1] = 0;
}

// The quotes are removed only when the first byte is '"' and the last byte is a '"' that stands
// alone; "\"ab\"" becomes "ab", and a one-byte "\"" is kept.
char *strip_double_quote(char *s) {
    size_t n = strlen(s);
    if (n < 2 || s[0] != '"') return s;
    // The closing quote must be a byte of its own, not the second byte of a pair.
    size_t i = 0;
    while (i + 1 < n) i += (size_t)unit_len(s + i);
    if (i != n - 1 || s[n - 1] != '"') return s;
    memmove(s, s + 1, n - 2);
    s[n - 2] = 0;
    return s;
}

// An existing pair of quotes is removed first, so the text is never quoted twice; s needs room for
// two more bytes.
char *double_quoted_str(char *s) {
    strip_double_quote(s);
    size_t n = strlen(s);
    memmove(s + 1, s, n);
    s[0] = '"';
    s[n + 1] = '"';
    s[n + 2] = 0;
    return s;
}

char *strcpy_woff(char *dst, const char *src) {
    if (dst != src) strcpy(dst, src);
    return strip_double_quote(dst);
}

// The search goes by units, so a trail byte equal to c is not a match; like strchr, c 0 gives the
// terminator.
char *ck_char(const char *s, int c) {
    char ch = (char)c;
    while (*s) {
        if (*s == ch) return (char *)s;
        s += unit_len(s);
    }
    return ch == 0 ? (char *)s : nullptr;
}

// The search goes byte by byte, so it also matches trail bytes.
char *scan_char(const char *s, int c) {
    char ch = (char)c;
    for (; *s; s++)
        if (*s == ch) return (char *)s;
    return ch == 0 ? (char *)s : nullptr;
}

void change_char(char *s, int from, int to) {
    for (; *s; s++)
        if (*s == (char)from) *s = (char)to;
}

// The quotes are removed from s itself. The right part is copied out first because left or right
// may share memory with s. "key=val" with '=' gives "key" and "val"; when c is 0 or absent, the
// whole text goes to left and -1 is returned.
int separate_str(char *s, char *left, char *right, int c) {
    strip_double_quote(s);
    char *at = (c == 0) ? nullptr : ck_char(s, c);
    if (!at) {
        if (left != s) strcpy(left, s);
        right[0] = 0;
        return -1;
    }
    size_t n = (size_t)(at - s);
    std::string r(at + 1);
    memmove(left, s, n);
    left[n] = 0;
    strcpy(right, r.c_str());
    return 0;
}

// Keeps the text before the first '.', including any in a directory part, or all of it when there
// is none.
void get_file_name(char *dst, const char *src) {
    const char *dot = ck_char(src, '.');
    size_t n = dot ? (size_t)(dot - src) : strlen(src);
    memmove(dst, src, n);
    dst[n] = 0;
}

// With no '.', the result is three spaces; "a.b.c" gives "b.c".
void get_ext_name(char *dst, const char *src) {
    const char *dot = ck_char(src, '.');
    if (!dot) {
        strcpy(dst, "   ");
        return;
    }
    memmove(dst, dot + 1, strlen(dot + 1) + 1);
}

// Copies n bytes first and then reverses them in dst, so {1,2,3,4} becomes {4,3,2,1}; n of 0 or
// less does nothing.
void change_byte_order(void *dst, const void *src, int n) {
    if (n <= 0) return;
    unsigned char *d = (unsigned char *)dst;
    memmove(d, src, (size_t)n);
    for (int i = 0, j = n - 1; i < j; i++, j--) {
        unsigned char t = d[i];
        d[i] = d[j];
        d[j] = t;
    }
}

void API_memcpy(void *dst, const void *src, int n) {
    if (n > 0) memmove(dst, src, (size_t)n);
}

char *API_strip_double_quote(char *s) { return strip_double_quote(s); }

// ---- Numbers ---------------------------------------------------------------

int s_atoi(const char *s) {
    // The text is trimmed in a copy, so the caller's string is left unchanged.
    char *t = k_strdup(s);
    trim(t);
    int v;
    int pre = hex_prefix(t);
    // Hex digits are shifted into an unsigned value, so past 8 digits only the low 32 bits remain;
    // "0x1F" gives 31 and " -12 " gives -12.
    if (pre) {
        unsigned int h = 0;
        for (const char *p = t + pre; x_ck(ub(*p)) == 0; p++) h = (h << 4) | (unsigned)atx(ub(*p));
        v = (int)h;
    } else {
        v = dec_value(t);
    }
    k_free(t);
    return v;
}

int API_atoi(const char *s) { return s_atoi(s); }

int s_atox(char *s) {
    // s is uppercased in place. Hex digits are read without a prefix until the first other
    // character, so "ff" gives 255 while "0x10" stops at 'X' and gives 0.
    lower_to_upper_str(s);
    unsigned int h = 0;
    for (const char *p = s; x_ck(ub(*p)) == 0; p++) h = (h << 4) | (unsigned)atx(ub(*p));
    return (int)h;
}

int s_atobool(const char *s) {
    // Only the first letter is looked at: T or t gives 1, F or f gives 0, and anything else is
    // read as decimal, so "2" gives 2 and "yes" gives 0.
    if (*s == 'T' || *s == 't') return 1;
    if (*s == 'F' || *s == 'f') return 0;
    return dec_value(s);
}

void s_shift_r_4(unsigned char *buf, int n) {
    // Each byte takes its own low nibble as its high nibble and the next byte's high nibble as its
    // low nibble, so the big-endian value moves up one hex digit: {0x12,0x34} becomes {0x23,0x40}.
    for (int i = 0; i < n; i++) {
        unsigned char next = (i + 1 < n) ? buf[i + 1] : 0;
        buf[i] = (unsigned char)((buf[i] << 4) | (next >> 4));
    }
}

void s_a8toi(unsigned char *out8, const char *s) {
    char *t = k_strdup(s);
    trim(t);
    int pre = hex_prefix(t);
    // Each hex digit enters at the low end of the 8 bytes, so "0x1234" leaves 0x12 0x34 in the
    // last two bytes and zeros before them.
    if (pre) {
        memset(out8, 0, 8);
        for (const char *p = t + pre; x_ck(ub(*p)) == 0; p++) {
            s_shift_r_4(out8, 8);
            out8[7] |= (unsigned char)atx(ub(*p));
        }
    } else {
        unsigned long long v = (unsigned long long)dec_value64(t);
        // A decimal value is stored most significant byte first, so "-1" gives eight 0xFF bytes.
        for (int i = 7; i >= 0; i--, v >>= 8) out8[i] = (unsigned char)(v & 0xFF);
    }
    k_free(t);
}

int get_sxfy_from_str(const char *s, int *stream, int *function) {
    // The length check keeps the copy within t. The text is read as S<stream>F<function> without
    // regard to case, so "s1f13" gives 1*256+13 = 269.
    if (strlen(s) >= 33) return -1;
    char t[40];
    strcpy(t, s);
    trim(t);
    strip_double_quote(t);
    lower_to_upper_str(t);
    if (t[0] != 'S') return -1;
    const char *f = ck_char(t + 1, 'F');
    if (!f) return -1;
    int sv = dec_value(t + 1);
    int fv = dec_value(f + 1);
    *stream = sv;
    *function = fv;
    // Both outputs are written even when a value is out of range, and -1 is returned in that case.
    if (sv < 0 || sv > 127 || fv < 0 || fv > 255) return -1;
    return sv * 256 + fv;
}

// Reads at most n bytes, n 7 or less for t, as decimal, so a3toi("12345") gives 123.
static int dec_prefix(const char *s, int n) {
    char t[8];
    int i = 0;
    for (; i < n && s[i]; i++) t[i] = s[i];
    t[i] = 0;
    return dec_value(t);
}

int a3toi(const char *s) { return dec_prefix(s, 3); }

int a2toi(const char *s) { return dec_prefix(s, 2); }

// The two characters are not checked; "1f" gives 1*16+15 = 31.
int x2toi(const char *s) { return atx(ub(s[0])) * 16 + atx(ub(s[1])); }

// ---- Escapes -------------------------------------------------------------

int API_ck_dflt_esc(int c) {
    // Gives the escape letter for a byte, or -1 when the table has none.
    for (const esc_entry &e : kEscapes)
        if (e.byte == (unsigned char)c) return ub(e.letter);
    return -1;
}

int API_get_esc_char(int c) {
    for (const esc_entry &e : kEscapes)
        if (ub(e.letter) == (unsigned char)c) return e.byte;
    return -1;
}

// The text is copied first when dst and src are the same. Two-byte characters pass through
// unchanged. Control bytes up to 30 without a table letter become \x plus two lowercase hex
// digits, so 0x02 becomes "\x02". The output can be four times the input, and the length written
// is returned.
int API_str_encode(char *dst, const char *src) {
    char *copy = nullptr;
    if (dst == src) src = copy = k_strdup(src);
    char *d = dst;
    for (const char *p = src; *p;) {
        int u = unit_len(p);
        if (u == 2) {
            *d++ = *p++;
            *d++ = *p++;
            continue;
        }
        unsigned char c = ub(*p++);
        int letter = API_ck_dflt_esc(c);
        if (letter >= 0) {
            *d++ = '\\';
            *d++ = (char)letter;
        } else if (c > 30) {
            *d++ = (char)c;
        } else {
            static const char hex[] = "0123456789abcdef";
            *d++ = '\\';
            *d++ = 'x';
            *d++ = hex[c >> 4];
            *d++ = hex[c & 15];
        }
    }
    *d = 0;
    if (copy) k_free(copy);
    return (int)(d - dst);
}

int API_str_decode(char *dst, const char *src) {
    // The output never outgrows the input, so working in place is safe.
    char *d = dst;
    const char *p = src;
    // This reverses the encoding: \x needs two hex digits and \d three decimal digits, so "\d065"
    // gives 65; table letters map back to their bytes, and a trailing backslash is kept.
    while (*p) {
        int u = unit_len(p);
        if (u == 2) {
            char a = p[0], b = p[1];
            *d++ = a;
            *d++ = b;
            p += 2;
            continue;
        }
        if (*p != '\\' || p[1] == 0) {
            *d++ = *p++;
            continue;
        }
        char e = p[1];
        if ((e == 'x' || e == 'X') && x_ck(ub(p[2])) == 0 && x_ck(ub(p[3])) == 0) {
            *d++ = (char)(atx(ub(p[2])) * 16 + atx(ub(p[3])));
            p += 4;
        } else if ((e == 'd' || e == 'D') && n_ck(ub(p[2])) == 0 && n_ck(ub(p[3])) == 0 &&
                   n_ck(ub(p[4])) == 0) {
            *d++ = (char)((p[2] - '0') * 100 + (p[3] - '0') * 10 + (p[4] - '0'));
            p += 5;
        } else if (API_get_esc_char(ub(e)) >= 0) {
            *d++ = (char)API_get_esc_char(ub(e));
            p += 2;
        } else {
            // Not an escape: the backslash stays and the next unit is read on
            // its own, so a two-byte character after it keeps its pair.
            *d++ = *p++;
        }
    }
    *d = 0;
    return (int)(d - dst);
}

// Each lone backslash is doubled, while pairs that are already doubled and two-byte characters
// stay as they are, so "a\b" becomes "a\\b". If the result would pass 255 bytes, -1 is returned
// and path is not changed.
int API_encode_file_name(char *path) {
    std::string out;
    for (const char *p = path; *p;) {
        int u = unit_len(p);
        if (u == 2) {
            out.append(p, 2);
        } else if (*p == '\\' && p[1] == '\\') {
            out.append(p, 2);
            u = 2;
        } else if (*p == '\\') {
            out.append("\\\\");
        } else {
            out.push_back(*p);
        }
        p += u;
    }
    if (out.size() > 255) return -1;
    memcpy(path, out.c_str(), out.size() + 1);
    return 0;
}

// The quotes are removed, then each doubled backslash becomes one. The output is never longer than
// the input, so it is written in place.
int API_decode_file_name(char *path) {
    strip_double_quote(path);
    char *d = path;
    for (const char *p = path; *p;) {
        int u = unit_len(p);
        if (u == 2) {
            char a = p[0], b = p[1];
            *d++ = a;
            *d++ = b;
        } else if (*p == '\\' && p[1] == '\\') {
            *d++ = '\\';
            u = 2;
        } else {
            *d++ = *p;
        }
        p += u;
    }
    *d = 0;
    return 0;
}

// ---- Files -----------------------------------------------------------------

int API_ck_file_exist(const char *path) {
    // A file that exists but cannot be opened by plat_fopen_plain counts as absent.
    FILE *f = plat_fopen_plain(path);
    if (!f) return 0;
    fclose(f);
    return 1;
}

// "job.pro" with ".bak" becomes "job.bak". When the source is not there, nothing is done and 0 is
// returned; -1 is returned only when the rename fails.
int API_rename_file(const char *path, const char *ext) {
    if (!API_ck_file_exist(path)) return 0;
    std::string to = backup_name(path, ext);
    // A file that already carries the backup name is its own backup:
    // deleting "the old backup" would delete the file itself.
    if (plat_path(to.c_str()) == plat_path(path)) return 0;
    // Any old backup is removed first so that the rename has a free target.
    if (plat_file_exists(to.c_str())) plat_remove(to.c_str());
    if (plat_rename(path, to.c_str()) != 0) return -1;
    Kprintf("    Backup file %s ==> %s ", path, to.c_str());
    return 0;
}

// ---- Checks for the editors ------------------------------------------------

int API_examine_str_var(const char *name) {
    // Returns 0 when the name is accepted: the first character must be a letter, '#', '@' or '_',
    // and the rest letters, digits, '[', ']' or '_'. "#a[1]" gives 0, while "a.b" or an empty name
    // give 1.
    unsigned char c = ub(name[0]);
    if (!(a_ck(c) == 0 || c == '#' || c == '@' || c == '_')) return 1;
    for (const char *p = name + 1; *p; p++) {
        c = ub(*p);
        if (!(a_ck(c) == 0 || n_ck(c) == 0 || c == '[' || c == ']' || c == '_')) return 1;
    }
    return 0;
}

int API_ck_file_name_var(const char *text) {
    if (text[0] == 0) return -1;
    // Returns 0 for text that starts with a quote or contains ':', '.' or '\', 4 for any other
    // non-empty text, and -1 for empty text.
    if (text[0] == '"' || ck_char(text, ':') || ck_char(text, '.') || ck_char(text, '\\')) return 0;
    return 4;
}

void API_divide_string_3(const char *text, int w, int width1, int width2, int width3,
                         char *part1, char *part2, char *part3) {
    (void)width3;
    char *t = k_strdup(text);
    strip_double_quote(t);
    // Each character is counted as w+0.2 units wide: with w 8 and width1 100, lim1 is
    // (int)(100/8.2) = 12. Each limit is capped so it fits TVX_DIVIDE_PART_SIZE.
    double cw = w + 0.2;
    int lim1 = cw > 0 ? (int)(width1 / cw) : 0;
    int lim2 = cw > 0 ? (int)(width2 / cw) : 0;
    const int cap = TVX_DIVIDE_PART_SIZE - 1;
    if (lim1 > cap) lim1 = cap;
    if (lim2 > cap) lim2 = cap;

    const char *p = t;
    // Copies whole characters while the part stays within lim bytes.
    auto fill = [&p](char *out, int start, int lim) {
        int n = start;
        while (*p) {
            int u = unit_len(p);
            if (n + u > lim) break;
            memcpy(out + n, p, (size_t)u);
            n += u;
            p += u;
        }
        out[n] = 0;
    };
    memcpy(part1, "// ", 3);
    // part1 always starts with "// ", and its limit is at least 3 so the prefix fits. part3 takes
    // what is left, up to cap bytes; any text beyond that is dropped.
    fill(part1, 3, lim1 < 3 ? 3 : lim1);
    fill(part2, 0, lim2);
    fill(part3, 0, cap);
    k_free(t);
}

}  // extern "C"
