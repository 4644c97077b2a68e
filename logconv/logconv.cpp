// Traffic log to message text.
//
// The log holds, per message, a head line
//   "MM.DD HH:NN:SS.CC CH-1 送 S1F1    len=0012 sessionID=0001 W  sybt=..."
// (SECS-I: "... dvid=0001  RWE blk=0001 sybt=...") and, indented by 15
// blanks, its body in list form ("<L[2]", "<U4[1]=7>", ">") and/or item
// form ("U4[1]=7"); long values wrap onto further lines. Other lines (the
// processing log's own, control messages, hex dumps, line events) can stand
// anywhere, also between body lines, and are skipped.
#include "tvxlogconv.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

const size_t kIndent = 15;           // body lines start at least this far in
const size_t kLineMax = 40000;       // longest line the compiler reads
const uint32_t kArrayDefault = 1024; // values per item the compiler takes as it is
const uint32_t kArrayMax = 32768;    // most it takes after "$ARRAY"
const int kValuesPerLine = 16;
const size_t kNameMax = 20;

struct item_type {
    const char *log_name;  // as the traffic log shows it
    int code;              // format code
    int elem;              // bytes per element (0: list)
    const char *msg_name;  // as message text names it
};

const item_type kTypes[] = {
    {"L", 0x00, 0, "L"},   {"B", 0x20, 1, "B"},   {"T", 0x24, 1, "T"},   {"A", 0x40, 1, "A"},
    {"J", 0x44, 1, "J"},   {"S1", 0x64, 1, "S1"}, {"S2", 0x68, 2, "S2"}, {"S4", 0x70, 4, "S4"},
    {"S8", 0x60, 8, "S8"}, {"U1", 0xA4, 1, "U1"}, {"U2", 0xA8, 2, "U2"}, {"U4", 0xB0, 4, "U4"},
    {"U8", 0xA0, 8, "U8"}, {"E", 0x90, 4, "F"},   {"D", 0x80, 8, "D"},
};

const item_type *type_by_log_name(const std::string &name) {
    for (const item_type &t : kTypes)
        if (name == t.log_name) return &t;
    return nullptr;
}

bool is_text(int code) { return code == 0x40 || code == 0x44; }
bool is_signed(int code) { return (code & 0xE0) == 0x60; }
bool is_real(int code) { return code == 0x90 || code == 0x80; }

// Shift-JIS: a byte that starts a two-byte character, and a valid second byte.
bool sjis_lead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool sjis_second(unsigned char c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a decimal number at s[*p]; false when there is none or it is too big.
bool read_number(const std::string &s, size_t *p, long *out) {
    size_t q = *p;
    long v = 0;
    while (q < s.size() && is_digit(s[q])) {
        v = v * 10 + (s[q] - '0');
        if (v > 100000000L) return false;
        q++;
    }
    if (q == *p) return false;
    *p = q;
    *out = v;
    return true;
}

// ---- One message as the log shows it ---------------------------------------

struct head {
    int stream = 0;
    int function = 0;
    bool w = false;
    bool sent = false;   // "送": the log's own side sent it
    long len = 0;        // header and body bytes
};

// A head line of either form, found anywhere in the line.
bool parse_head(const std::string &s, head *h) {
    static const char kSent[] = "送", kRecv[] = "受";
    static_assert(sizeof kSent == 3 && sizeof kRecv == 3, "two-byte direction marks");
    for (size_t at = s.find("CH-"); at != std::string::npos; at = s.find("CH-", at + 1)) {
        size_t p = at + 3;
        long n;
        if (!read_number(s, &p, &n) || p >= s.size() || s[p] != ' ') continue;
        p++;
        head r;
        if (s.compare(p, 2, kSent) == 0) r.sent = true;
        else if (s.compare(p, 2, kRecv) != 0) continue;
        p += 2;
        if (p + 1 >= s.size() || s[p] != ' ' || s[p + 1] != 'S') continue;
        p += 2;
        long st, fn;
        if (!read_number(s, &p, &st) || p >= s.size() || s[p] != 'F') continue;
        p++;
        if (!read_number(s, &p, &fn) || st > 127 || fn > 255) continue;
        while (p < s.size() && s[p] == ' ') p++;
        if (s.compare(p, 4, "len=") != 0) continue;
        size_t flags_from = p;
        p += 4;
        if (!read_number(s, &p, &r.len)) continue;
        size_t sybt = s.find("sybt=", p);
        if (sybt == std::string::npos) continue;
        std::string flags = s.substr(flags_from, sybt - flags_from);
        if (flags.find("dvid=") == std::string::npos && flags.find("sessionID=") == std::string::npos)
            continue;
        r.stream = static_cast<int>(st);
        r.function = static_cast<int>(fn);
        r.w = flags.find('W') != std::string::npos;
        *h = r;
        return true;
    }
    return false;
}

// An item of a body: lists hold the indexes of their elements.
struct node {
    const item_type *t = nullptr;
    uint32_t count = 0;                // declared: list elements, data elements
    std::vector<unsigned char> data;   // data items: the value, big-endian
    std::vector<int> kids;
};

struct message {
    int stream = 0, function = 0;
    bool w = false, e = false;
    bool body_logged = true;
    std::vector<node> pool;
    int root = -1;                      // the body's item, -1 for none
    std::vector<unsigned char> body;    // the body encoded
};

void put_length(std::vector<unsigned char> *out, int code, uint32_t n) {
    if (n <= 0xFF) {
        out->push_back(static_cast<unsigned char>(code | 1));
    } else if (n <= 0xFFFF) {
        out->push_back(static_cast<unsigned char>(code | 2));
        out->push_back(static_cast<unsigned char>(n >> 8));
    } else {
        out->push_back(static_cast<unsigned char>(code | 3));
        out->push_back(static_cast<unsigned char>(n >> 16));
        out->push_back(static_cast<unsigned char>(n >> 8));
    }
    out->push_back(static_cast<unsigned char>(n));
}

void encode(const std::vector<node> &pool, int i, std::vector<unsigned char> *out) {
    const node &n = pool[i];
    if (n.t->code == 0) {
        put_length(out, 0, static_cast<uint32_t>(n.kids.size()));
        for (int k : n.kids) encode(pool, k, out);
        return;
    }
    put_length(out, n.t->code, static_cast<uint32_t>(n.data.size()));
    out->insert(out->end(), n.data.begin(), n.data.end());
}

size_t encoded_size(const std::vector<node> &pool, int i) {
    std::vector<unsigned char> b;
    encode(pool, i, &b);
    return b.size();
}

void put_be(std::vector<unsigned char> *out, uint64_t v, int bytes) {
    for (int k = bytes - 1; k >= 0; k--) out->push_back(static_cast<unsigned char>(v >> (8 * k)));
}

// One value of a numeric, Boolean or byte item, as the log writes it, to
// its bytes.
bool parse_value(const item_type &t, std::string tok, std::vector<unsigned char> *out) {
    if (tok.empty()) return false;
    if (t.code == 0x24) {   // T
        if (tok == "T") out->push_back(1);
        else if (tok == "F") out->push_back(0);
        else return false;
        return true;
    }
    if (is_real(t.code)) {
        errno = 0;
        char *end = nullptr;
        double d = strtod(tok.c_str(), &end);
        if (!end || *end != 0 || end == tok.c_str()) return false;
        uint64_t bits;
        if (t.code == 0x90) {
            float f = static_cast<float>(d);
            uint32_t b32;
            memcpy(&b32, &f, sizeof b32);
            bits = b32;
        } else {
            memcpy(&bits, &d, sizeof bits);
        }
        put_be(out, bits, t.elem);
        return true;
    }
    // Bytes are hex ("x%02x", in list form "%02x" after the first); the
    // integers decimal, or hex with "x" when the channel logs them so.
    const bool hex = t.code == 0x20 || t.code == 0x44 || tok[0] == 'x';
    if (hex) {
        size_t from = tok[0] == 'x' ? 1 : 0;
        size_t digits = tok.size() - from;
        if (digits == 0 || digits > static_cast<size_t>(2 * t.elem)) return false;
        uint64_t v = 0;
        for (size_t k = from; k < tok.size(); k++) {
            int d = hex_digit(tok[k]);
            if (d < 0) return false;
            v = (v << 4) | static_cast<uint64_t>(d);
        }
        put_be(out, v, t.elem);
        return true;
    }
    const int bits = 8 * t.elem;
    char *end = nullptr;
    errno = 0;
    if (is_signed(t.code)) {
        long long v = strtoll(tok.c_str(), &end, 10);
        if (errno || *end != 0) return false;
        if (bits < 64) {
            const long long lim = 1LL << (bits - 1);
            if (v < -lim || v >= lim) return false;
        }
        put_be(out, static_cast<uint64_t>(v), t.elem);
        return true;
    }
    if (tok[0] == '-' || tok[0] == '+') return false;
    unsigned long long v = strtoull(tok.c_str(), &end, 10);
    if (errno || *end != 0) return false;
    if (bits < 64 && v >> bits) return false;
    put_be(out, v, t.elem);
    return true;
}

// ---- Reading the log ---------------------------------------------------------

class log_reader {
public:
    explicit log_reader(bool equipment_log) : equipment_log_(equipment_log) {}

    void line(std::string s) {
        while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
        // A head line starts with its stamp; body lines are indented, so a
        // text value that reads like a head is no head.
        head h;
        if (!s.empty() && s[0] != ' ' && parse_head(s, &h)) {
            finish();
            start(h);
            return;
        }
        if (active_ && !broken_) body_line(s);
    }

    // The end of the log.
    void end() { finish(); }

    // Distinct messages, in the order they first appear.
    std::vector<message> messages;

private:
    enum { kNoForm, kListForm, kItemForm };

    void start(const head &h) {
        active_ = true;
        broken_ = false;
        form_ = kNoForm;
        head_ = h;
        pool_.clear();
        top_.clear();
        open_.clear();
        pending_ = -1;
        size_ = 0;
        if (h.len <= 10) finish();
    }

    void finish() {
        if (!active_) return;
        active_ = false;
        if (broken_ || !open_.empty() || pending_ >= 0) return;
        message m;
        m.stream = head_.stream;
        m.function = head_.function;
        m.w = head_.w;
        // The equipment sent it: sent on the equipment's log, received on the host's.
        m.e = head_.sent == equipment_log_;
        m.body_logged = !(top_.empty() && head_.len > 10);
        m.pool = pool_;
        if (top_.size() == 1) {
            m.root = top_[0];
        } else if (top_.size() > 1) {
            // Message text holds one item: several are kept in a list.
            node l;
            l.t = &kTypes[0];
            l.kids = top_;
            l.count = static_cast<uint32_t>(top_.size());
            m.pool.push_back(l);
            m.root = static_cast<int>(m.pool.size()) - 1;
        }
        if (m.root >= 0) encode(m.pool, m.root, &m.body);
        // Only the first of equal messages is kept.
        char k[40];
        snprintf(k, sizeof k, "%d,%d,%d,%d|", m.stream, m.function, m.e ? 1 : 0, m.body_logged ? 1 : 0);
        if (!seen_.insert(k + std::string(m.body.begin(), m.body.end())).second) return;
        messages.push_back(std::move(m));
    }

    // A finished top-level item; the body is whole once it reaches the
    // head's length.
    void top_done(int i) {
        size_ += encoded_size(pool_, i);
        if (static_cast<long>(size_) + 10 >= head_.len) finish();
    }

    int add(const item_type *t, uint32_t count) {
        node n;
        n.t = t;
        n.count = count;
        pool_.push_back(n);
        int i = static_cast<int>(pool_.size()) - 1;
        if (open_.empty()) top_.push_back(i);
        else pool_[open_.back()].kids.push_back(i);
        return i;
    }

    void item_done(int i) {
        pending_ = -1;
        if (open_.empty() && !top_.empty() && top_.back() == i) top_done(i);
    }

    void body_line(const std::string &s) {
        size_t ind = 0;
        while (ind < s.size() && s[ind] == ' ') ind++;
        if (ind < kIndent || ind == s.size()) return;
        const std::string rest = s.substr(ind);
        if (rest == "Data Item Error") {
            broken_ = true;
            return;
        }
        if (pending_ >= 0) {
            values(rest, false);
            return;
        }
        if (rest == ">") {
            if (form_ == kListForm && !open_.empty()) close_list();
            return;
        }
        if (rest[0] == '<') {
            if (form_ != kItemForm) list_form_item(rest);
            return;
        }
        if (form_ == kListForm) {
            // Item form after a whole list form: the body is complete.
            if (open_.empty() && item_form_shape(rest)) finish();
            return;
        }
        item_form_item(rest);
    }

    void close_list() {
        int i = open_.back();
        open_.pop_back();
        if (pool_[i].kids.size() != pool_[i].count) {
            broken_ = true;
            return;
        }
        if (open_.empty()) top_done(i);
    }

    // "TYPE[n]" at the start of text; the type and the index after "]".
    static bool type_and_count(const std::string &text, size_t from, const item_type **t, uint32_t *n,
                               size_t *after) {
        size_t p = from;
        while (p < text.size() && text[p] != '[' && text[p] != ' ') p++;
        *t = type_by_log_name(text.substr(from, p - from));
        if (!*t || p >= text.size() || text[p] != '[') return false;
        p++;
        long v;
        if (!read_number(text, &p, &v) || p >= text.size() || text[p] != ']') return false;
        *n = static_cast<uint32_t>(v);
        *after = p + 1;
        return true;
    }

    static bool item_form_shape(const std::string &rest) {
        const item_type *t;
        uint32_t n;
        size_t after;
        return type_and_count(rest, 0, &t, &n, &after) && t->code != 0 && rest.compare(after, 1, "=") == 0;
    }

    void list_form_item(const std::string &rest) {
        const item_type *t;
        uint32_t n;
        size_t after;
        if (!type_and_count(rest, 1, &t, &n, &after)) {
            // "<A >": an empty data item.
            size_t sp = rest.find(' ');
            const item_type *e = sp == std::string::npos ? nullptr : type_by_log_name(rest.substr(1, sp - 1));
            if (!e || e->code == 0 || rest.compare(sp, std::string::npos, " >") != 0) return;
            form_ = kListForm;
            item_done(add(e, 0));
            return;
        }
        if (t->code == 0) {
            if (after != rest.size()) return;
            form_ = kListForm;
            open_.push_back(add(t, n));
            return;
        }
        if (after >= rest.size() || rest[after] != '=') return;
        form_ = kListForm;
        pending_ = add(t, n);
        values(rest.substr(after + 1), true);
    }

    void item_form_item(const std::string &rest) {
        const item_type *t;
        uint32_t n;
        size_t after;
        if (!type_and_count(rest, 0, &t, &n, &after) || t->code == 0 || after >= rest.size() ||
            rest[after] != '=')
            return;
        form_ = kItemForm;
        pending_ = add(t, n);
        values(rest.substr(after + 1), true);
    }

    // Values for the pending item: the text after "=" on its first line, or
    // a line that continues it. A line that is no continuation is skipped.
    void values(std::string text, bool first) {
        node &n = pool_[pending_];
        const bool list_form = form_ == kListForm;
        const size_t want = static_cast<size_t>(n.count) * static_cast<size_t>(n.t->elem);
        if (n.count == 0) {
            item_done(pending_);
            return;
        }
        if (n.t->code == 0x40) {
            size_t a = text.find('"'), b = text.rfind('"');
            if (a == std::string::npos || b == a) {
                if (first) broken_ = true;
                return;
            }
            std::string tail = text.substr(b + 1);
            if (!(tail.empty() || (list_form && tail == ">"))) {
                if (first) broken_ = true;
                return;
            }
            n.data.insert(n.data.end(), text.begin() + static_cast<long>(a) + 1,
                          text.begin() + static_cast<long>(b));
        } else {
            if (list_form && !text.empty() && text.back() == '>') text.pop_back();
            std::vector<unsigned char> got;
            size_t p = 0;
            while (p < text.size()) {
                while (p < text.size() && text[p] == ' ') p++;
                size_t q = p;
                while (q < text.size() && text[q] != ' ') q++;
                if (q > p && !parse_value(*n.t, text.substr(p, q - p), &got)) {
                    if (first) broken_ = true;
                    return;
                }
                p = q;
            }
            if (got.empty()) {
                if (first) broken_ = true;
                return;
            }
            n.data.insert(n.data.end(), got.begin(), got.end());
        }
        if (n.data.size() > want) {
            broken_ = true;
            return;
        }
        if (n.data.size() == want) item_done(pending_);
    }

    const bool equipment_log_;
    bool active_ = false;
    bool broken_ = false;
    int form_ = kNoForm;
    head head_;
    std::vector<node> pool_;
    std::vector<int> top_;    // top-level items
    std::vector<int> open_;   // lists whose ">" is due
    int pending_ = -1;        // data item still taking values
    size_t size_ = 0;         // bytes of the finished top-level items
    std::set<std::string> seen_;
};

// ---- Writing message text ------------------------------------------------------

// Text of an A or J value in double quotes: printable bytes and whole
// Shift-JIS characters as they are, every other byte as "\xHH".
std::string quoted(const std::vector<unsigned char> &b) {
    std::string s = "\"";
    char esc[8];
    for (size_t i = 0; i < b.size(); i++) {
        const unsigned char c = b[i];
        if (sjis_lead(c) && i + 1 < b.size() && sjis_second(b[i + 1])) {
            s += static_cast<char>(c);
            s += static_cast<char>(b[++i]);
        } else if ((c >= 0x20 && c < 0x7F && c != '"' && c != '\\') || (c >= 0xA1 && c <= 0xDF)) {
            s += static_cast<char>(c);
        } else {
            snprintf(esc, sizeof esc, "\\x%02x", c);
            s += esc;
        }
    }
    return s + "\"";
}

// True when the compiler's fitting of a text to its count would drop the
// last byte: read as Shift-JIS, the text ends inside a character.
bool ends_inside_character(const std::vector<unsigned char> &b) {
    size_t i = 0;
    while (i < b.size()) i += sjis_lead(b[i]) ? 2 : 1;
    return i > b.size();
}

uint64_t be_value(const unsigned char *p, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; i++) v = (v << 8) | p[i];
    return v;
}

std::string value_text(const item_type &t, const unsigned char *p) {
    char buf[64];
    const uint64_t raw = be_value(p, t.elem);
    switch (t.code) {
    case 0x20:
        snprintf(buf, sizeof buf, "x%02x", static_cast<unsigned>(raw));
        break;
    case 0x24:
        if (raw <= 1) return raw ? "T" : "F";
        snprintf(buf, sizeof buf, "%u", static_cast<unsigned>(raw));
        break;
    case 0x90: {
        uint32_t b32 = static_cast<uint32_t>(raw);
        float f;
        memcpy(&f, &b32, sizeof f);
        snprintf(buf, sizeof buf, "%.9g", static_cast<double>(f));
        break;
    }
    case 0x80: {
        double d;
        memcpy(&d, &raw, sizeof d);
        snprintf(buf, sizeof buf, "%.17g", d);
        break;
    }
    default:
        if (is_signed(t.code)) {
            const int bits = 8 * t.elem;
            int64_t v = static_cast<int64_t>(raw);
            if (bits < 64 && (raw >> (bits - 1)) & 1) v = static_cast<int64_t>(raw | (~0ULL << bits));
            snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
        } else {
            snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(raw));
        }
        break;
    }
    return buf;
}

struct writer {
    bool name_items;
    std::string out;
    int position = 0;      // item position in the message, lists included
    bool too_long = false; // a line the compiler would refuse

    void line(const std::string &s) {
        if (s.size() > kLineMax) too_long = true;
        out += s;
        out += "\r\n";
    }

    void item(const std::vector<node> &pool, int i, int depth) {
        const node &n = pool[i];
        const std::string indent(static_cast<size_t>(4 + 2 * depth), ' ');
        position++;
        if (n.t->code == 0) {
            char c[32];
            snprintf(c, sizeof c, "  ; %u", static_cast<unsigned>(n.kids.size()));
            line(indent + "<L" + c);
            for (int k : n.kids) item(pool, k, depth + 1);
            line(indent + ">");
            return;
        }
        const int el = n.t->elem;
        char range[48];
        if (n.data.empty())
            snprintf(range, sizeof range, "[0..%d]", el);   // no count of 0 exists
        else if (is_text(n.t->code) && ends_inside_character(n.data))
            snprintf(range, sizeof range, "[%zu..%zu]", n.data.size(), n.data.size());
        else
            snprintf(range, sizeof range, "[%zu]", n.data.size());
        std::string s = indent + "<" + n.t->msg_name + range;
        if (name_items) {
            char name[32];
            snprintf(name, sizeof name, " %s_%d", n.t->msg_name, position);
            s += name;
        }
        if (n.data.empty()) {
            line(s + ">");
            return;
        }
        s += "=";
        if (is_text(n.t->code)) {
            line(s + quoted(n.data) + ">");
            return;
        }
        const size_t count = n.data.size() / static_cast<size_t>(el);
        for (size_t k = 0; k < count; k++) {
            if (k > 0) {
                s += ",";
                if (k % kValuesPerLine == 0) {
                    line(s);
                    s = indent + "      ";
                }
            }
            s += value_text(*n.t, n.data.data() + k * static_cast<size_t>(el));
        }
        line(s + ">");
    }
};

// Most values of one numeric item in the body.
uint32_t most_values(const std::vector<node> &pool, int i) {
    const node &n = pool[i];
    if (n.t->code == 0) {
        uint32_t m = 0;
        for (int k : n.kids) {
            uint32_t v = most_values(pool, k);
            if (v > m) m = v;
        }
        return m;
    }
    return is_text(n.t->code) ? 0 : static_cast<uint32_t>(n.data.size() / static_cast<size_t>(n.t->elem));
}

// The definition text of one message; empty when the compiler could not
// take it (a line too long, more values than it holds).
std::string definition(const message &m, const std::string &name, bool name_items) {
    if (m.root >= 0 && most_values(m.pool, m.root) > kArrayMax) return std::string();
    writer w;
    w.name_items = name_items;
    w.line(";---------------------------------------------------------------");
    if (!m.body_logged) w.line("; the log holds no body of this message");
    char h[64];
    snprintf(h, sizeof h, "%s  S%dF%d%s%s", name.c_str(), m.stream, m.function, m.w ? " W" : "",
             m.e ? " E" : "");
    w.line(h);
    if (m.root >= 0) w.item(m.pool, m.root, 0);
    w.line("\\");
    w.line("");
    return w.too_long ? std::string() : w.out;
}

bool write_all(FILE *f, const std::string &s) {
    return s.empty() || fwrite(s.data(), 1, s.size(), f) == s.size();
}

}  // namespace

int tvxlog_to_msg(const char *src, const char *dst, int side, int name_items) {
    if (!src || !dst || !src[0] || !dst[0] || (side != 0 && side != 1)) return TVXLOG_ERR_ARG;

    FILE *in = fopen(src, "rb");
    if (!in) return TVXLOG_ERR_SOURCE;
    log_reader reader(side == 1);
    std::string cur;
    char buf[65536];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, in)) > 0) {
        for (size_t i = 0; i < got; i++) {
            if (buf[i] == '\n') {
                reader.line(cur);
                cur.clear();
            } else {
                cur += buf[i];
            }
        }
    }
    const bool failed = ferror(in) != 0;
    fclose(in);
    if (failed) return TVXLOG_ERR_SOURCE;
    if (!cur.empty()) reader.line(cur);
    reader.end();

    // One definition per distinct message; names "S1F1", "S1F1_2", ...
    std::map<std::string, int> per_sf;
    std::vector<std::string> texts;
    uint32_t most = 0;
    for (const message &m : reader.messages) {
        char sf[24];
        snprintf(sf, sizeof sf, "S%dF%d", m.stream, m.function);
        int nth = ++per_sf[sf];
        std::string name = sf;
        if (nth > 1) name += "_" + std::to_string(nth);
        if (name.size() > kNameMax) continue;
        std::string text = definition(m, name, name_items != 0);
        if (text.empty()) continue;
        texts.push_back(text);
        if (m.root >= 0) {
            uint32_t v = most_values(m.pool, m.root);
            if (v > most) most = v;
        }
    }

    FILE *out = fopen(dst, "wbx");
    if (!out) return errno == EEXIST ? TVXLOG_ERR_EXISTS : TVXLOG_ERR_WRITE;
    bool ok = true;
    if (most > kArrayDefault) {
        char a[32];
        snprintf(a, sizeof a, "$ARRAY %u\r\n", static_cast<unsigned>(most));
        ok = write_all(out, a);
    }
    for (const std::string &t : texts) ok = ok && write_all(out, t);
    // On the disk before it is reported made: the caller may put it in
    // place of an older file.
    ok = fflush(out) == 0 && fsync(fileno(out)) == 0 && ok;
    ok = fclose(out) == 0 && ok;
    if (!ok) {
        remove(dst);
        return TVXLOG_ERR_WRITE;
    }
    return static_cast<int>(texts.size());
}
