// Message compiler: message text (MSG or SML kind) to the compiled message
// object file, and the compiled file's name.
#include "tvxcore.h"
#include "tvxplat.h"
#include "msg_int.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace tvxmsg;

namespace {

// When nonzero, compile_one logs each message text (for SML, the line as written) before parsing
// it; only set_mcomp_list_flag sets it.
int g_list_flag = 0;

// A MSG line longer than this is emptied, and its whole message is reported once with E_LINE_LEN
// instead of being compiled. An SML line over this length is reported and skipped.
const int kLineMax = 40000;
// Highest value count accepted on a "$ARRAY" first line; anything above it is an E_COUNT error.
const int kArrayMax = 32768;
// Capacity is one more than the value count, and parse_data fails only when the count exceeds it.
// With VALUES_DEFAULT 1024 this is 1025, so an item with 1025 values passes and one with 1026
// fails.
const int kDefaultCapacity = VALUES_DEFAULT + 1;

// Error line formats, indexed by error number and filled with the current line number; entry 0
// also serves any number outside 1..17.
const char *const kErrLines[] = {
    "-- Line-%d : Undefined Error      -\n",
    "-- Line-%d : Message name error ---\n",
    "-- Line-%d : Stream Code  error ---\n",
    "-- Line-%d : Func. code   error ---\n",
    "-- Line-%d : Format       error ---\n",
    "-- Line-%d : Item Length  error ---\n",
    "-- Line-%d : Item         error ---\n",
    "-- Line-%d : Item Name   error  ---\n",
    "-- Line-%d : Msg Line Length error(max 40000 ch)  ---\n",
    "-- Line-%d : Item Nest Error    ---\n",
    "-- Line-%d : Hex Data  Error    ---\n",
    "-- Line-%d : Stack Overflow Error -\n",
    "-- Line-%d : Stack Underflow Error-\n",
    "-- Line-%d : Stream Function Error-\n",
    "-- Line-%d : Name Length Error ----\n",
    "-- Line-%d : Item Name Length Error\n",
    "-- Line-%d : List array/count Error\n",
    "-- Line-%d : \"<\" or \">\" expected\n",
};

// Error numbers index kErrLines. A failure with number -1 was already logged where it arose, so it
// is counted but prints no error line.
enum {
    E_NAME = 1, E_STREAM = 2, E_FUNC = 3, E_FORMAT = 4, E_LENGTH = 5, E_ITEM = 6, E_ITEM_NAME = 7,
    E_LINE_LEN = 8, E_NEST = 9, E_HEX = 10, E_SF = 13, E_ITEM_NAME_LEN = 15, E_COUNT = 16,
    E_DELIM = 17, E_UNDEF = 0
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// An all-blank string yields an empty string.
std::string trimmed(const std::string &s) {
    size_t a = 0, b = s.size();
    while (a < b && is_blank(s[a])) ++a;
    while (b > a && is_blank(s[b - 1])) --b;
    return s.substr(a, b - a);
}

// A compiled item.
struct citem {
    const item_type *t = nullptr;
    int len = 0;              // list: elements; data: value bytes
    int min = 0, max = -1;    // element counts
    std::string name;
    bool has_value = false;
    std::vector<unsigned char> value;
};

// Items are stored flat in pre-order: each list comes before the items nested in it, which is the
// order record_bytes writes them.
struct cmsg {
    std::string name;
    int stream = 0, function = 0;
    bool w = false, e = false;
    std::vector<citem> items;
};

// Thrown by msg_parser::fail and caught in compile_run::compile_one, which passes both fields to
// report.
struct failure {
    int no;
    int tok;   // token the error is tied to, -1 for none
};

// tokenize must run first and fill toks; parse then walks them with at. capacity is set by
// compile_one before parsing, and m collects the result.
struct msg_parser {
    std::vector<std::string> toks;
    size_t at = 0;
    int capacity = kDefaultCapacity;
    cmsg m;

    [[noreturn]] void fail(int no, int tok) { throw failure{no, tok}; }

    // True when cur, the text since an item's "<", is an A or J item whose
    // value has begun without a double quote: comment marks are its text.
    static bool in_bare_text_value(const std::string &cur) {
        // Skips leading blanks, then requires the first word to be A or J in either case.
        size_t a = 0;
        while (a < cur.size() && is_blank(cur[a])) ++a;
        if (a >= cur.size() || !strchr("AaJj", cur[a])) return false;
        // The character after the type letter must be '[' or a blank, so a longer word that only
        // starts with A or J does not count.
        if (a + 1 < cur.size() && cur[a + 1] != '[' && !is_blank(cur[a + 1])) return false;
        size_t eq = cur.find('=', a);
        // True only when an '=' has appeared and no quote follows it. For example, "A[3] = ab"
        // gives true, and "A[3] = \"ab" gives false.
        return eq != std::string::npos && cur.find('"', eq) == std::string::npos;
    }

    // Removes comments outside quotes and outside unquoted A and J values
    // (line_comments false: no comment marks at all), turns line ends into
    // blanks and splits at '<' and '>' (each its own token); blank tokens
    // are dropped.
    void tokenize(const std::string &text, bool line_comments = true) {
        // Text of the token being built; flush trims it and drops it when empty.
        std::string cur;
        bool quoted = false;
        auto flush = [&]() {
            std::string t = trimmed(cur);
            if (!t.empty()) toks.push_back(t);
            cur.clear();
        };
        for (size_t i = 0; i < text.size(); ++i) {
            char c = text[i];
            unsigned char u = (unsigned char)c;
            // A Shift-JIS pair is copied whole, so its trail byte is never read as a quote, a
            // bracket or a comment mark.
            if (plat_sjis_lead(u) && i + 1 < text.size()) {
                cur += c;
                cur += text[++i];
                continue;
            }
            // Inside quotes, line ends become blanks. A backslash copies the next character, so an
            // escaped quote does not end the string; a backslash before a line end is not paired
            // with it.
            if (quoted) {
                cur += c == '\n' || c == '\r' ? ' ' : c;
                if (c == '\\' && i + 1 < text.size() && text[i + 1] != '\n') cur += text[++i];
                else if (c == '"') quoted = false;
                continue;
            }
            // The comment test is skipped while the last token is "<" and the text so far is an
            // unquoted A or J value, so ';' and "//" stay part of such a value.
            if (c == '"') {
                quoted = true;
                cur += c;
            } else if (line_comments &&
                       (c == ';' || (c == '/' && i + 1 < text.size() && text[i + 1] == '/')) &&
                       !(!toks.empty() && toks.back() == "<" && in_bare_text_value(cur))) {
                while (i + 1 < text.size() && text[i + 1] != '\n') ++i;
            } else if (c == '<' || c == '>') {
                // '<' and '>' end the current token even in the middle of a word, and each becomes
                // a token of its own.
                flush();
                toks.push_back(std::string(1, c));
            } else {
                cur += is_blank(c) ? ' ' : c;
            }
        }
        // Flushes whatever text follows the last bracket.
        flush();
    }

    // The word must start with S or s and contain an F or f after that first letter. "S1F2"
    // passes, and so does "SF".
    static bool sf_shape(const std::string &w) {
        if (w.empty() || (w[0] != 'S' && w[0] != 's')) return false;
        return w.find_first_of("Ff", 1) != std::string::npos;
    }

    // Splits at the first F: "S6F11" gives stream text "6" and function text "11". The stream must
    // be 0..127 and the function 0..255; the message takes both values only after both checks
    // pass.
    void parse_sf(const std::string &w, int tok) {
        if (!sf_shape(w)) fail(E_SF, tok);
        size_t f = w.find_first_of("Ff", 1);
        std::string st = w.substr(1, f - 1), fn = w.substr(f + 1);
        int s = s_atoi(st.c_str()), fv = s_atoi(fn.c_str());
        if (s < 0 || s > 127) fail(E_STREAM, tok);
        if (fv < 0 || fv > 255) fail(E_FUNC, tok);
        m.stream = s;
        m.function = fv;
    }

    // The head is split at blanks and tabs. When the second word has the SxFy shape, the first
    // word is the name, and its first character is checked with a_ck. Otherwise the first word
    // must be SxFy and the name becomes "S<stream>F<function>", for example "S1F13". Every error
    // here is tied to token 0.
    void parse_head(const std::string &head) {
        std::vector<std::string> w;
        std::string cur;
        for (char c : head) {
            if (c == ' ' || c == '\t') {
                if (!cur.empty()) w.push_back(cur);
                cur.clear();
            } else {
                cur += c;
            }
        }
        if (!cur.empty()) w.push_back(cur);
        if (w.empty()) fail(E_SF, 0);
        size_t next;
        if (w.size() >= 2 && sf_shape(w[1])) {
            if (a_ck((unsigned char)w[0][0]) != 0) fail(E_NAME, 0);
            m.name = w[0];
            parse_sf(w[1], 0);
            next = 2;
        } else {
            parse_sf(w[0], 0);
            char nm[32];
            snprintf(nm, sizeof nm, "S%dF%d", m.stream, m.function);
            m.name = nm;
            next = 1;
        }
        // The remaining words may only be W, E or S in either case; S is accepted but changes
        // nothing, and any other word is an E_FORMAT error.
        for (; next < w.size(); ++next) {
            const std::string &x = w[next];
            if (strcasecmp(x.c_str(), "W") == 0) m.w = true;
            else if (strcasecmp(x.c_str(), "E") == 0) m.e = true;
            else if (strcasecmp(x.c_str(), "S") == 0) {
            } else fail(E_FORMAT, 0);
        }
    }

    // An empty value, as between two commas, counts as valid. An integer is an optional sign
    // followed by digits accepted by n_ck; hex prefixes are refused here because callers route
    // them to hex_text. A real value must be consumed whole by strtod, so "1e3" passes.
    static bool number_text(const std::string &s, bool real) {
        std::string t = trimmed(s);
        if (t.empty()) return true;
        const char *p = t.c_str();
        if (!real) {
            if (p[0] == 'x' || p[0] == 'X' || (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))) return false;
            if (*p == '+' || *p == '-') ++p;
            if (!*p) return false;
            for (; *p; ++p)
                if (n_ck((unsigned char)*p) != 0) return false;
            return true;
        }
        char *end = nullptr;
        strtod(p, &end);
        return end && *end == 0;
    }

    // Requires an "x" or "0x" prefix in either case followed by at least one character, with every
    // character after the prefix accepted by x_ck. Neither "x" nor "0x" alone passes.
    static bool hex_text(const std::string &s) {
        std::string t = trimmed(s);
        size_t pre = 0;
        if (t.size() > 1 && (t[0] == 'x' || t[0] == 'X')) pre = 1;
        else if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) pre = 2;
        if (!pre) return false;
        for (size_t i = pre; i < t.size(); ++i)
            if (x_ck((unsigned char)t[i]) != 0) return false;
        return true;
    }

    // A byte count of a range: decimal or hexadecimal.
    static bool range_number(const std::string &s, int *out) {
        // Text over 9 characters is refused before conversion, and a negative result is refused as
        // well.
        std::string t = trimmed(s);
        if (t.empty()) return false;
        if (!hex_text(t)) {
            for (char c : t)
                if (n_ck((unsigned char)c) != 0) return false;
        }
        if (t.size() > 9) return false;
        *out = s_atoi(t.c_str());
        return *out >= 0;
    }

    // body is the token between '<' and '>', such as "TYPE[4] name = 1,2". The type word ends at
    // '[' or a blank; a list code (0) or an unknown code is an E_FORMAT error. With an element
    // length of 2, "[6]" gives min 3 and max -1, and "[0..8]" gives min 0 and max 4. "[7]" gives
    // min 3, because the division truncates.
    void parse_data(const std::string &body, int tok, citem &it) {
        size_t p = 0;
        while (p < body.size() && body[p] != '[' && !is_blank(body[p])) ++p;
        std::string type = body.substr(0, p);
        int code = get_item_code_by_type_name(type.c_str());
        if (code < 0 || code == 0) fail(E_FORMAT, tok);
        it.t = type_of(code);
        int el = it.t->elem_len;
        while (p < body.size() && is_blank(body[p])) ++p;
        if (p >= body.size() || body[p] != '[') fail(E_FORMAT, tok);
        size_t close = body.find(']', p);
        if (close == std::string::npos) fail(E_FORMAT, tok);
        std::string range = body.substr(p + 1, close - p - 1);
        int lo = 0, hi = -1;
        size_t dots = range.find("..");
        if (dots == std::string::npos) {
            if (!range_number(range, &lo)) fail(E_FORMAT, tok);
            // A fixed size below one element is an E_LENGTH error, as is a range whose top is
            // below one element.
            if (lo < el) fail(E_LENGTH, tok);
        } else {
            if (!range_number(range.substr(0, dots), &lo) || !range_number(range.substr(dots + 2), &hi) ||
                lo > hi)
                fail(E_FORMAT, tok);
            if (hi < el) fail(E_LENGTH, tok);
        }
        // Compares the largest byte count (hi, or lo when the size is fixed) with max_msg_size in
        // long long.
        if ((long long)(hi < 0 ? lo : hi) > (long long)max_msg_size) fail(E_LENGTH, tok);
        it.min = lo / el;
        it.max = hi < 0 ? -1 : hi / el;
        std::string rest = trimmed(body.substr(close + 1));
        std::string value;
        bool has_eq = false;
        if (!rest.empty() && rest[0] == '=') {
            has_eq = true;
            value = rest.substr(1);
        } else if (!rest.empty()) {
            size_t q = 0;
            while (q < rest.size() && !is_blank(rest[q]) && rest[q] != '=') {
                q += plat_sjis_lead((unsigned char)rest[q]) && q + 1 < rest.size() ? 2 : 1;
            }
            it.name = rest.substr(0, q);
            std::string after = trimmed(rest.substr(q));
            if (!after.empty()) {
                if (after[0] != '=') fail(E_ITEM_NAME, tok);
                has_eq = true;
                value = after.substr(1);
            }
            if (it.name.size() > (size_t)SMSG_NAME_LEN) fail(E_ITEM_NAME_LEN, tok);
        }
        int code_c = it.t->code;
        // Without '=', no value is stored; len becomes the minimum size in bytes and is written as
        // the item's length.
        if (!has_eq) {
            it.has_value = false;
            it.len = it.min * el;
            return;
        }
        it.has_value = true;
        // For codes 0x40 and 0x44, the value is a string: its quotes are stripped, and
        // API_str_decode turns its escapes into n bytes in place.
        if (code_c == 0x40 || code_c == 0x44) {
            std::string v = trimmed(value);
            std::vector<char> buf(v.begin(), v.end());
            buf.push_back(0);
            strip_double_quote(buf.data());
            int n = API_str_decode(buf.data(), buf.data());
            // A fixed size fills min bytes with blanks. A shorter text is followed by a zero byte,
            // so with min 5 the text "ab" becomes 'a','b',0,' ',' '.
            if (it.max < 0) {
                int want = it.min;
                it.value.assign(want, ' ');
                // A longer text is cut before a two-byte character that
                // does not fit (its place stays blank).
                const unsigned char *t = (const unsigned char *)buf.data();
                memcpy(it.value.data(), t, n < want ? n : sjis_fit(t, n, want));
                if (n < want) it.value[n] = 0;
            } else {
                if (n > it.max) n = sjis_fit((const unsigned char *)buf.data(), n, it.max);
                it.value.assign(buf.data(), buf.data() + n);
            }
            it.len = (int)it.value.size();
            return;
        }
        // Other codes split the value at commas; an empty value gives no values at all.
        std::vector<std::string> vals;
        std::string v = trimmed(value);
        if (!v.empty()) {
            std::string cur;
            for (char c : v) {
                if (c == ',') {
                    vals.push_back(cur);
                    cur.clear();
                } else {
                    cur += c;
                }
            }
            vals.push_back(cur);
        }
        // Compares the raw value count with capacity before any value is checked.
        if ((int)vals.size() > capacity) fail(E_COUNT, tok);
        // Codes 0x90 and 0x80 are parsed as reals through strtod. Values of code 0x24 are not
        // checked here.
        bool real = code_c == 0x90 || code_c == 0x80;
        for (const std::string &x : vals) {
            if (code_c == 0x24) continue;
            std::string t = trimmed(x);
            // A value with an x or 0x prefix must be valid hex, or the item fails with E_HEX;
            // other values fail with E_FORMAT.
            if (!real && (t.size() > 1 && (t[0] == 'x' || t[0] == 'X' || (t[0] == '0' && (t[1] == 'x' || t[1] == 'X'))))) {
                if (!hex_text(t)) fail(E_HEX, tok);
            } else if (!number_text(t, real)) {
                fail(E_FORMAT, tok);
            }
        }
        // A fixed size always stores min elements. A range clamps the value count into min..max:
        // with min 1 and max 4, six values store 4, and no values store a single zero element.
        int n;
        if (it.max < 0) {
            n = it.min;
        } else {
            n = (int)vals.size();
            if (n > it.max) n = it.max;
            if (n < it.min) n = it.min;
        }
        // Elements without a given value stay zero-filled.
        it.value.assign((size_t)n * el, 0);
        for (int i = 0; i < n && i < (int)vals.size(); ++i)
            API_edit_a_item_value(code_c, it.value.data() + (size_t)i * el, el, trimmed(vals[i]).c_str());
        it.len = n * el;
    }

    // One item from the current token on.
    void parse_item(int depth) {
        if (at >= toks.size()) fail(E_FORMAT, (int)toks.size() - 1);
        if (toks[at] != "<") {
            Kprintf("item syntax error");
            fail(E_DELIM, (int)at);
        }
        ++at;
        if (at >= toks.size()) {
            Kprintf("msg not ended correctly-2");
            fail(E_FORMAT, (int)at - 1);
        }
        // A bracket right after "<" means an empty item body.
        if (toks[at] == "<" || toks[at] == ">") fail(E_ITEM, (int)at);
        if (depth >= NEST_MAX) fail(E_NEST, (int)at);
        const std::string &body = toks[at];
        int tok = (int)at;
        ++at;
        // Only the first letter of the body is checked, so anything after "L" is ignored. The
        // list's count is the number of children parsed before its ">".
        if (body[0] == 'L' || body[0] == 'l') {
            // The list is kept by index rather than by reference, because the nested parse_item
            // calls grow m.items and may reallocate it.
            size_t self = m.items.size();
            m.items.emplace_back();
            m.items[self].t = type_of(0);
            int n = 0;
            for (;;) {
                if (at >= toks.size()) {
                    Kprintf("msg not ended correctly-2");
                    fail(E_FORMAT, (int)toks.size() - 1);
                }
                if (toks[at] == ">") break;
                parse_item(depth + 1);
                ++n;
            }
            ++at;
            m.items[self].len = n;
            return;
        }
        citem it;
        parse_data(body, tok, it);
        // Names are compared case-insensitively across the whole message, not only among siblings.
        // The duplicate is logged here and thrown as -1, so report adds no error line.
        if (!it.name.empty())
            for (const citem &o : m.items)
                if (!o.name.empty() && same_text_nocase(o.name.c_str(), it.name.c_str())) {
                    Kprintf("    !!! %s - item name \"%s\" - multi-defined", m.name.c_str(), it.name.c_str());
                    fail(-1, -1);
                }
        m.items.push_back(it);
        if (at >= toks.size()) {
            Kprintf("msg not ended correctly-2");
            fail(E_FORMAT, (int)toks.size() - 1);
        }
        // A data item's body token must be followed directly by ">".
        if (toks[at] != ">") {
            Kprintf("item syntax error");
            fail(E_DELIM, (int)at);
        }
        ++at;
    }

    // Parses the tokens; returns false on "List Level Error".
    bool parse() {
        // The first token must be the head text, so a message starting with "<" fails with E_SF.
        // After one top-level item, any leftover tokens make parse return false, which compile_one
        // reports as a List Level Error; a head with no items is accepted.
        if (toks.empty()) fail(E_SF, -1);
        size_t first = 0;
        if (toks[0] != "<") {
            parse_head(toks[0]);
            first = 1;
        } else {
            fail(E_SF, 0);
        }
        at = first;
        if (at < toks.size()) parse_item(0);
        return at >= toks.size();
    }
};

// Little-endian: 0x01020304 is written as 04 03 02 01.
void put_u32(std::vector<unsigned char> &o, int32_t v) {
    uint32_t u = (uint32_t)v;
    for (int i = 0; i < 4; ++i) o.push_back((unsigned char)(u >> (8 * i)));
}

// Cuts s to n bytes, or pads it with blanks up to n.
void put_padded(std::vector<unsigned char> &o, const std::string &s, int n) {
    for (int i = 0; i < n; ++i) o.push_back(i < (int)s.size() ? (unsigned char)s[i] : ' ');
}

// The record is a 20-byte blank-padded name, a stream byte, a function byte, 'E' or a blank, 'W'
// or a blank, a zero byte, and the u32 item count. Each item then gives its 2-byte tag and u32
// len; a data item adds u32 min, max and element count, the 'N' and 'V' flags, a 20-byte name when
// it has one, and its value bytes when it has a value.
std::vector<unsigned char> record_bytes(const cmsg &m) {
    std::vector<unsigned char> o;
    // Cut at 20 bytes, never inside a two-byte character.
    char name[SMSG_NAME_LEN + 1];
    copy_text_cut(name, m.name.c_str(), sizeof name);
    put_padded(o, name, SMSG_NAME_LEN);
    o.push_back((unsigned char)m.stream);
    o.push_back((unsigned char)m.function);
    o.push_back(m.e ? 'E' : ' ');
    o.push_back(m.w ? 'W' : ' ');
    o.push_back(0);
    // The count includes lists and all nested items.
    put_u32(o, (int32_t)m.items.size());
    for (const citem &it : m.items) {
        std::string tag = it.t->name;
        put_padded(o, tag, 2);
        put_u32(o, it.len);
        if (it.t->code == 0) continue;
        int el = it.t->elem_len;
        put_u32(o, it.min);
        put_u32(o, it.max);
        put_u32(o, it.len / el);
        o.push_back(it.name.empty() ? ' ' : 'N');
        o.push_back(it.has_value ? 'V' : ' ');
        if (!it.name.empty()) put_padded(o, it.name, SMSG_NAME_LEN);
        if (it.has_value) o.insert(o.end(), it.value.begin(), it.value.end());
    }
    return o;
}

// One compile_run is shared by the MSG loop and by sml_compile. line_no is the source line being
// handled and appears in every error line; messages counts records written, and errors counts
// reports.
struct compile_run {
    int messages = 0;
    int errors = 0;
    int line_no = 0;
    FILE *obj = nullptr;
    int write_error = 0;  // errno of the object file's first failed write: no fault of the text

    // Notes a failed write of the object file; the first keeps its errno.
    void write_failed() {
        // EIO stands in when the failed call left errno at zero.
        if (!write_error) write_error = errno ? errno : EIO;
    }
    void write(const void *data, size_t n) {
        if (fwrite(data, 1, n, obj) != n) write_failed();
    }

    // Every call counts an error, even one that prints nothing. For an error tied to a token, the
    // last six tokens up to it are joined and shown: token 8 shows tokens 3 to 8, and a token past
    // the end is clamped to the last one.
    void report(int no, int tok, const std::string &text, const std::vector<std::string> *toks) {
        ++errors;
        if (no < 0) return;
        const char *fmt = (no >= 1 && no <= 17) ? kErrLines[no] : kErrLines[0];
        Kprintf(fmt, line_no);
        if (no == E_LINE_LEN) return;
        if (!text.empty()) Kprintf("%s", text.c_str());
        if (tok >= 0 && toks && !toks->empty()) {
            if (tok >= (int)toks->size()) tok = (int)toks->size() - 1;
            std::string near;
            for (int i = tok - 5 < 0 ? 0 : tok - 5; i <= tok; ++i) near += (*toks)[i];
            Kprintf("    この辺りにｴﾗｰの原因があります。");
            Kprintf("    ▲%s▲", near.c_str());
        }
    }

    // Compiles one message text. An SML line comes converted to the MSG
    // form (sml_line: the line as written, shown in errors) and has no
    // line comments.
    void compile_one(const std::string &text, int capacity, const std::string *sml_line = nullptr) {
        const std::string &shown = sml_line ? *sml_line : text;
        if (g_list_flag) Kprintf("< %s >", shown.c_str());
        msg_parser mp;
        mp.capacity = capacity;
        mp.tokenize(text, sml_line == nullptr);
        if (mp.toks.empty()) return;
        try {
            if (!mp.parse()) {
                Kprintf("-- Line-%d : List Level Error ---\n", line_no);
                Kprintf("%s", shown.c_str());
                ++errors;
                return;
            }
        } catch (const failure &f) {
            report(f.no, f.tok, shown, &mp.toks);
            return;
        }
        std::vector<unsigned char> rec = record_bytes(mp.m);
        write(rec.data(), rec.size());
        ++messages;
    }
};

// Reports whether the last non-blank character is a backslash. A Shift-JIS pair records the index
// of its lead byte, so a trail byte equal to '\\' never ends a message.
bool line_ends_message(const std::string &line) {
    int last = -1;
    for (size_t i = 0; i < line.size(); ++i) {
        unsigned char c = (unsigned char)line[i];
        if (plat_sjis_lead(c) && i + 1 < line.size()) {
            last = (int)i;
            ++i;
            continue;
        }
        if (!is_blank((char)c)) last = (int)i;
    }
    return last >= 0 && line[last] == '\\';
}

// Removes the closing backslash of a message's last line.
void drop_end_mark(std::string &text) {
    size_t i = text.size();
    while (i > 0 && is_blank(text[i - 1])) --i;
    if (i > 0 && text[i - 1] == '\\') text.erase(i - 1);
}

// Appends the whole file in 64 KiB chunks and returns false on a read error.
bool read_all(FILE *f, std::string &out) {
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    return !ferror(f);
}

int sml_compile(const std::string &data, compile_run &run);

}  // namespace

void set_mcomp_list_flag(int flag) { g_list_flag = flag; }

// "dir/a.sml" becomes "dir/a.SMR"; "a.msg" or "a" becomes "a.MSR". The result is at most four
// characters longer than path, and out must have room for it.
void make_msg_file_name(char *out, const char *path) {
    std::string p = path ? path : "";
    size_t dot = first_dot(p);
    std::string ext = "MSR";
    if (dot != std::string::npos) {
        std::string k = p.substr(dot + 1, 3);
        for (char &c : k) c = (char)lower_to_upper((unsigned char)c);
        if (k == "SML") ext = "SMR";
        p = p.substr(0, dot + 1);
    } else {
        p += ".";
    }
    p += ext;
    strcpy(out, p.c_str());
}

// Cuts the path at the dot found by first_dot and appends ".SOB" or ".MOB": "dir/abc.msg" becomes
// "dir/abc.MOB". Returns -1 for null arguments or when the result and its zero byte do not fit in
// size.
int get_obj_file_name(char *out, int size, const char *msg_path, int sml) {
    if (!out || size <= 0 || !msg_path) return -1;
    std::string p = msg_path;
    size_t dot = first_dot(p);
    if (dot != std::string::npos) p.erase(dot);
    size_t start = name_start(p);
    std::string folder = p.substr(0, start), base = p.substr(start);
    std::string want = base + (sml ? ".SOB" : ".MOB");
    // The platform's file calls find an existing file of this name in any case.
    std::string result = folder + want;
    if ((int)result.size() >= size) return -1;
    memcpy(out, result.c_str(), result.size() + 1);
    return 0;
}

// Returns 0 when the text compiled with no errors and the object file was written. It returns 1
// for a bad name, an unreadable source or errors in the text, and MCOMP_NOT_WRITTEN when only the
// writing failed; in that last case the errno is passed to plat_set_save_error.
int API_dll_mmain(const char *path, int done_line) {
    plat_clear_save_error();
    Kprintf("    ﾒｯｾｰｼﾞﾌｧｲﾙｺﾝﾊﾟｲﾙ開始 ﾌｧｲﾙ名 = %s", path ? path : "");
    auto fail = [](const char *text) {
        Kprintf("%s", text);
        API_err_beep();
        return 1;
    };
    if (!path || !path[0]) return fail("    ★ ﾌｧｲﾙ名を指定してください。");
    std::string p = path;
    size_t dot = first_dot(p);
    std::string kind;
    if (dot != std::string::npos) kind = p.substr(dot + 1, 3);
    for (char &c : kind) c = (char)lower_to_upper((unsigned char)c);
    // Only the MSG and SML kinds are accepted, compared on the first three characters after the
    // dot, in any case.
    if (kind != "MSG" && kind != "SML") return fail("    ★ ﾌｧｲﾙ名が正規のものではありません。");
    bool sml = kind == "SML";
    FILE *src = plat_fopen_plain(path);
    if (!src) return fail("    ★ ﾒｯｾｰｼﾞﾌｧｲﾙが見つかりません。");
    std::string data;
    bool read_ok = read_all(src, data);
    fclose(src);

    // Room for the path plus 8 bytes, which holds the path with its extension replaced by ".MOB"
    // or ".SOB".
    std::vector<char> obj_name(p.size() + 8);
    get_obj_file_name(obj_name.data(), (int)obj_name.size(), path, sml);
    // Written beside the object file, which it replaces only when the
    // compile is clean: a failed one leaves no object file of its own.
    std::string tmp_name = std::string(obj_name.data()) + ".tmp";
    // Why the object file was not written: logged with its whole path, and
    // kept for the caller's box.
    auto not_written = [&obj_name](int err) {
        if (!err) err = EIO;
        Kprintf("    ★ %s : %s", whole_path(obj_name.data()).c_str(), plat_errno_text(err).c_str());
        return err;
    };
    compile_run run;
    run.obj = plat_fopen(tmp_name.c_str(), "wb");
    // errno is saved before Kprintf runs, so the reported cause is that of the failed open.
    int open_error = errno;
    if (!run.obj) Kprintf("file %s open error", obj_name.data());
    // The read result is checked only after the open, so a failed read closes and removes a
    // temporary file that was just created.
    if (!run.obj || !read_ok) {
        if (run.obj) {
            fclose(run.obj);
            plat_remove(tmp_name.c_str());
        }
        if (!read_ok) return fail("    ★ ﾒｯｾｰｼﾞﾌｧｲﾙが見つかりません。");
        plat_set_save_error(not_written(open_error));
        API_err_beep();
        return MCOMP_NOT_WRITTEN;
    }
    // A four-byte tag marking the kind comes before the records.
    run.write(sml ? "MSML" : "MFCT", 4);
    std::vector<char> list_name(p.size() + 8);
    make_msg_file_name(list_name.data(), path);
    // The list file is created or emptied on every run.
    if (FILE *lf = plat_fopen(list_name.data(), "wb")) fclose(lf);

    if (sml) {
        sml_compile(data, run);
    } else {
        int capacity = kDefaultCapacity;
        std::string text;
        bool long_line = false, first_line = true, started = false;
        size_t pos = 0;
        while (pos < data.size()) {
            size_t nl = data.find('\n', pos);
            size_t end = nl == std::string::npos ? data.size() : nl;
            std::string line = data.substr(pos, end - pos);
            pos = nl == std::string::npos ? data.size() : nl + 1;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            run.line_no++;
            if (first_line) {
                first_line = false;
                std::string t = trimmed(line);
                // Only the first line may be "$ARRAY n" or "$ARRAY = n" with n from 1 to 32768.
                // "$ARRAY 2000" sets capacity 2001, and any other count is an E_COUNT error. The
                // line is skipped either way.
                if (t.size() >= 6 && strncasecmp(t.c_str(), "$ARRAY", 6) == 0) {
                    std::string num = trimmed(t.substr(6));
                    if (!num.empty() && num[0] == '=') num = trimmed(num.substr(1));
                    int n = 0;
                    bool ok = !num.empty() && num.size() < 7;
                    for (char c : num) ok = ok && n_ck((unsigned char)c) == 0;
                    if (ok) n = atoi(num.c_str());
                    if (!ok || n < 1 || n > kArrayMax) {
                        Kprintf(kErrLines[E_COUNT], run.line_no);
                        run.errors++;
                    } else {
                        capacity = n + 1;
                    }
                    continue;
                }
            }
            if (!started) {
                std::string t = trimmed(line);
                // Lines starting with "$CH" are skipped while no message has begun.
                if (t.size() >= 3 && strncasecmp(t.c_str(), "$CH", 3) == 0) continue;
            }
            // The oversized line is dropped, but the message is still collected up to its end so
            // that it is reported once.
            if ((int)line.size() > kLineMax) {
                long_line = true;
                line.clear();
            }
            // Leading blanks are removed until a non-blank line begins the message; blank lines
            // before it only add line ends, which tokenize treats as blanks.
            if (!started) {
                size_t a = 0;
                while (a < line.size() && (line[a] == ' ' || line[a] == '\t')) ++a;
                line.erase(0, a);
                started = !trimmed(line).empty();
            }
            bool ends = line_ends_message(line);
            text += line;
            text += '\n';
            // A message ends at a line whose last character is a backslash, or at the end of the
            // data.
            if (!ends && pos < data.size()) continue;
            if (ends) drop_end_mark(text);
            while (!text.empty() && is_blank(text.back())) text.pop_back();
            if (long_line) {
                run.report(E_LINE_LEN, -1, text, nullptr);
            } else if ((int)text.size() >= max_buf_size) {
                run.report(E_UNDEF, -1, "", nullptr);
            } else if (!text.empty()) {
                run.compile_one(text, capacity);
            }
            text.clear();
            long_line = false;
            started = false;
        }
    }
    // ferror catches buffered write failures that fwrite did not report. errno is reset so that a
    // failing fclose leaves only its own cause.
    if (ferror(run.obj) && !run.write_error) run.write_error = EIO;
    errno = 0;
    if (fclose(run.obj) != 0) run.write_failed();
    bool written = run.write_error == 0;
    int why = 0;
    if (!written) {
        Kprintf("file %s write error", obj_name.data());
        why = not_written(run.write_error);
    }
    // The temporary file replaces the object file only when at least one message compiled and no
    // error was counted; otherwise it is removed and the existing object file stays as it was.
    bool clean = run.messages > 0 && run.errors == 0;
    if (clean && written && plat_rename(tmp_name.c_str(), obj_name.data()) != 0) {
        int err = errno;
        Kprintf("file %s open error", obj_name.data());
        why = not_written(err);
        written = false;
    }
    if (!clean || !written) plat_remove(tmp_name.c_str());
    if (run.messages > 0)
        Kprintf("    ﾒｯｾｰｼﾞ数 = %d   検出ｴﾗｰ数 = %d  ", run.messages, run.errors);
    else
        Kprintf("    ★ ﾒｯｾｰｼﾞが見つかりませんでした。検出ｴﾗｰ数 = %d", run.errors);
    if (done_line == 1) Kprintf("    ﾒｯｾｰｼﾞｺﾝﾊﾟｲﾙ終了");
    if (clean && written) return 0;
    API_err_beep();
    // Faults of the text first: the user has those to mend either way.
    if (!clean) return 1;
    plat_set_save_error(why);
    return MCOMP_NOT_WRITTEN;
}

// ---- SML kind ----------------------------------------------------------------

namespace {

// Index of the first ">" at or after from that is outside double quotes
// (a backslash escapes the next character in quotes; a Shift-JIS pair is
// one character); npos when none.
size_t item_end(const std::string &s, size_t from) {
    bool quoted = false;
    for (size_t i = from; i < s.size(); ++i) {
        unsigned char c = (unsigned char)s[i];
        if (plat_sjis_lead(c) && i + 1 < s.size()) {
            ++i;
        } else if (quoted) {
            if (c == '\\') ++i;
            else if (c == '"') quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == '>') {
            return i;
        }
    }
    return std::string::npos;
}

// Lines of a text without their CR, counted from 1 at index 1.
std::vector<std::string> text_lines(const std::string &data) {
    std::vector<std::string> out(1);
    size_t pos = 0;
    // Uses <= so that the text after the last line end becomes a line of its own.
    while (pos <= data.size()) {
        size_t nl = data.find('\n', pos);
        if (nl == std::string::npos) nl = data.size();
        std::string l = data.substr(pos, nl - pos);
        if (!l.empty() && l.back() == '\r') l.pop_back();
        out.push_back(l);
        pos = nl + 1;
    }
    return out;
}

// One SML message per line: "NAME:SxFy [W] <item> ..." with items in
// angle brackets; counts in brackets are optional and values are separated
// by blanks.
int sml_compile(const std::string &data, compile_run &run) {
    const std::vector<std::string> raw = text_lines(data);
    Kprintf("***** init_SML_proc()");
    std::string clean;
    clean.reserve(data.size());
    bool comment = false, quoted = false;
    for (size_t i = 0; i < data.size(); ++i) {
        char c = data[i];
        if (comment) {
            if (c == '*' && i + 1 < data.size() && data[i + 1] == '/') {
                comment = false;
                ++i;
            } else if (c == '\n') {
                clean += c;
            }
            continue;
        }
        if (!quoted && c == '/' && i + 1 < data.size() && data[i + 1] == '*') {
            comment = true;
            ++i;
            continue;
        }
        if (quoted && c == '\\' && i + 1 < data.size() && data[i + 1] != '\n') {
            clean += c;
            clean += data[++i];
            continue;
        }
        if (c == '"') quoted = !quoted;
        if (c == '\n') quoted = false;
        if (c != '\r') clean += c;
    }
    size_t pos = 0;
    while (pos < clean.size()) {
        size_t nl = clean.find('\n', pos);
        size_t end = nl == std::string::npos ? clean.size() : nl;
        std::string line = trimmed(clean.substr(pos, end - pos));
        pos = end + 1;
        run.line_no++;
        if (line.empty()) continue;
        // The line as written, shown in errors in place of the converted text.
        const std::string &user = (size_t)run.line_no < raw.size() ? raw[run.line_no] : line;
        if ((int)line.size() > kLineMax) {
            run.report(E_LINE_LEN, -1, line, nullptr);
            continue;
        }
        // A trailing '.' is dropped.
        if (line.back() == '.') line.pop_back();
        // Head: up to the first '<'; separators ':' blank and tab.
        size_t lt = line.find('<');
        std::string head = line.substr(0, lt);
        // ':' becomes a blank, so "NAME:S1F1 W" splits into the words that parse_head expects.
        for (char &c : head)
            if (c == ':') c = ' ';
        // Items: "<TYPE[n] v v>" becomes the MSG form with a computed count.
        std::string items = lt == std::string::npos ? "" : line.substr(lt);
        std::string conv;
        size_t i = 0;
        bool bad = false;
        // Text between items, including the '>' that closes a list, is copied unchanged.
        while (i < items.size() && !bad) {
            char c = items[i];
            if (c != '<') {
                conv += c;
                ++i;
                continue;
            }
            size_t j = i + 1;
            while (j < items.size() && items[j] == ' ') ++j;
            size_t k = j;
            while (k < items.size() && !is_blank(items[k]) && items[k] != '>' && items[k] != '[' && items[k] != '<')
                ++k;
            std::string type = items.substr(j, k - j);
            if (type.empty()) {
                Kprintf("item syntax error");
                bad = true;
                break;
            }
            // A list loses any bracketed count and becomes "<L ". Its children follow, and the
            // later '>' is copied as plain text.
            if (type[0] == 'L' || type[0] == 'l') {
                size_t q = k;
                if (q < items.size() && items[q] == '[') {
                    size_t r = items.find(']', q);
                    if (r == std::string::npos) {
                        Kprintf("item syntax error-2");
                        bad = true;
                        break;
                    }
                    q = r + 1;
                }
                conv += "<L ";
                i = q;
                continue;
            }
            // BOOLEAN, F4 and F8 are renamed T, F and D before the code lookup.
            if (strcasecmp(type.c_str(), "BOOLEAN") == 0) type = "T";
            if (strcasecmp(type.c_str(), "F4") == 0) type = "F";
            if (strcasecmp(type.c_str(), "F8") == 0) type = "D";
            int code = get_item_code_by_type_name(type.c_str());
            size_t close = item_end(items, k);
            if (code <= 0 || close == std::string::npos) {
                Kprintf(code <= 0 ? "error" : "msg not ended correctly");
                bad = true;
                break;
            }
            std::string inner = trimmed(items.substr(k, close - k));
            // A bracketed count is dropped; the size is computed from the values.
            if (!inner.empty() && inner[0] == '[') {
                size_t r = inner.find(']');
                if (r == std::string::npos) {
                    Kprintf("item syntax error-3");
                    bad = true;
                    break;
                }
                inner = trimmed(inner.substr(r + 1));
            }
            int el = type_of(code)->elem_len;
            std::string value;
            int bytes;
            // The range is 0 up to the decoded byte count, and the value is passed on as written:
            // <A "abc"> becomes <A[0..3] ="abc">.
            if (code == 0x40 || code == 0x44) {
                value = inner;
                std::string t = inner;
                if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
                std::vector<char> b(t.begin(), t.end());
                b.push_back(0);
                bytes = API_str_decode(b.data(), b.data());
                conv += "<" + type + "[0.." + std::to_string(bytes) + "] =" + value + ">";
            } else {
                // Values are split at blanks or commas, and TRUE and FALSE become 1 and 0. The top
                // of the range is the value bytes but at least one element, because parse_data
                // requires that: three values with 2-byte elements give [0..6], and no values give
                // [0..2].
                std::string cur;
                int n = 0;
                for (char ch : inner + " ") {
                    if (is_blank(ch) || ch == ',') {
                        if (!cur.empty()) {
                            if (strcasecmp(cur.c_str(), "TRUE") == 0) cur = "1";
                            if (strcasecmp(cur.c_str(), "FALSE") == 0) cur = "0";
                            value += (n ? "," : "") + cur;
                            ++n;
                        }
                        cur.clear();
                    } else {
                        cur += ch;
                    }
                }
                bytes = n * el;
                conv += "<" + type + "[0.." + std::to_string(bytes < el ? el : bytes) + "] =" + value + ">";
            }
            i = close + 1;
        }
        // Any conversion failure is reported once as E_FORMAT with the line as written.
        if (bad) {
            run.report(E_FORMAT, -1, user, nullptr);
            continue;
        }
        // The converted text is compiled with the default capacity, without line comments, and
        // with the raw line shown in errors.
        run.compile_one(head + " " + conv, kDefaultCapacity, &user);
    }
    Kprintf("***** term_SML_proc()");
    Kprintf("***** term_SML_proc() end");
    // The result is always 0; errors are counted in run.
    return 0;
}

}  // namespace
