// Field splitters that cut definition, program and message lines into
// items, and the message-file editor's line parsers built on them.
#include "tvxcore.h"

#include <string.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

// Set from the GUI, read by splitters on any thread.
std::atomic<bool> g_debug{false};

inline unsigned char ub(char c) { return (unsigned char)c; }

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

inline bool is_line_end(char c) { return c == '\r' || c == '\n'; }

struct split_rules {
    int mode;           // 0, 1, 2, 3, 5
    bool str_items;     // get_str_field_item: quotes kept, no sign items
    bool comments;      // "//" ends the line
    bool ranges;        // ".." is an item of its own
    bool trace;
};

// Length of the escape unit at p (p[0] == '\\'): the backslash with the
// byte after it, and for "\x" up to two more bytes. A lead byte after the
// backslash is left to form its own pair.
int escape_len(const char *p, bool ends_line_at_crlf) {
    auto plain = [&](char c) {
        return c != 0 && !kanji_ck(ub(c)) && !(ends_line_at_crlf && is_line_end(c));
    };
    if (!plain(p[1])) return 1;
    int n = 2;
    if (p[1] == 'x')
        while (n < 4 && plain(p[n])) n++;
    return n;
}

int split(const split_rules &r, char *line, char **items, const char *seps, int max_items,
          int max_len) {
    if (!line || !items || max_items <= 0 || max_len <= 0) return 0;
    if (!seps) seps = "";
    const bool crlf_ends = r.mode != 2;
    char *buf = (char *)k_malloc(max_len + 1);
    char *p = line;
    int n = 0;
    bool eol = false;

    if (r.trace) Kprintf("get_str  buf=%s", line);
    while (is_blank(*p)) p++;
    while (n < max_items && *p && !eol) {
        int len = 0;
        bool in_quote = false;
        bool after_slash = false;  // the last unit was a lone '/'
        bool cut = false;          // the field ended at max_len
        while (*p) {
            if (len >= max_len) {
                cut = true;
                break;
            }
            char c = *p;
            if (crlf_ends && is_line_end(c)) {
                eol = true;
                break;
            }
            if (r.trace) Kprintf("%c(0x%02x)", c, ub(c));
            int u = 0;  // bytes of a unit copied as they stand
            if (kanji_ck(ub(c))) {
                if (r.trace) Kprintf("kanji");
                u = p[1] ? 2 : 1;
            } else if (c == '\\') {
                if (r.trace) Kprintf("\\");
                u = escape_len(p, crlf_ends);
            } else if (c == '"') {
                if (r.trace) Kprintf(in_quote ? " \" flag=1 -->0" : " \" flag=0 -->1");
                in_quote = !in_quote;
                u = 1;
            } else if (in_quote) {
                u = 1;
            } else if (c != 0 && strchr(seps, c)) {
                if (c == ',') {
                    p++;
                    if (len == 0 && r.mode == 3) buf[len++] = ' ';
                } else if (len == 0) {
                    buf[len++] = c;
                    p++;
                }
                break;
            } else if (c == '/' && after_slash && r.comments) {
                len--;
                *p = '\n';
                eol = true;
                break;
            } else if (c == '.' && p[1] == '.' && r.ranges) {
                if (len == 0 && max_len >= 2) {
                    buf[len++] = '.';
                    buf[len++] = '.';
                    p += 2;
                }
                if (len > 0) break;
                u = 1;
            } else {
                u = 1;
            }
            if (len + u > max_len) {
                if (len > 0) break;
                // A unit wider than a whole field: keep what fits.
                memcpy(buf, p, (size_t)max_len);
                len = max_len;
                p += u;
                cut = true;
                break;
            }
            memcpy(buf + len, p, (size_t)u);
            len += u;
            p += u;
            after_slash = (u == 1 && c == '/' && !in_quote);
        }
        // A field cut at max_len owns the comma that ends it.
        if (cut && *p == ',' && strchr(seps, ',')) p++;
        buf[len] = 0;
        trim_trail(buf);
        if (buf[0] != 0) {
            if (!r.str_items && (buf[0] == '+' || (r.mode == 1 && buf[0] == '-')) &&
                (n == 0 || (n >= 2 && items[n - 1][0] == '('))) {
                items[n] = (char *)k_malloc(1 + 5);
                strcpy(items[n], "0");
                n++;
            }
            if (n < max_items) {
                if (!r.str_items && r.mode != 3) strip_double_quote(buf);
                size_t l = strlen(buf);
                items[n] = (char *)k_malloc((int)l + 5);
                memcpy(items[n], buf, l + 1);
                n++;
            }
        }
        while (is_blank(*p)) p++;
    }
    k_free(buf);
    return n;
}

split_rules mode_rules(int mode) {
    split_rules r;
    r.mode = mode;
    r.str_items = false;
    r.comments = mode != 3;
    r.ranges = mode == 0 || mode == 1;
    r.trace = false;
    return r;
}

// Copies src into a buffer of size bytes; false when it does not fit.
bool put_text(char *dst, const char *src, size_t size) {
    size_t n = strlen(src);
    if (n >= size) return false;
    memcpy(dst, src, n + 1);
    return true;
}

bool same_nocase(const char *a, const char *b) {
    for (; *a && *b; a++, b++)
        if (lower_to_upper(ub(*a)) != lower_to_upper(ub(*b))) return false;
    return *a == *b;
}

// The fields of an item row of the message-file editor.
struct edit_item {
    std::string indent, code, count, name, value;
    bool operator==(const edit_item &o) const {
        return indent == o.indent && code == o.code && count == o.count && name == o.name &&
               value == o.value;
    }
    // A list's head and a list's end are kept as the row stands.
    bool rebuilt_whole() const { return code == ">" || code[0] == 'L' || code[0] == 'l'; }
};

// The row the editor makes of an item's fields.
std::string edit_item_row(const edit_item &it) {
    std::string row = it.indent + "<" + it.code + "[" + it.count + "] " + it.name;
    if (!it.value.empty()) row += "=" + it.value;
    return row + ">";
}

// Splits an item row into its fields: 0, 1 (an A or J value that is not
// one quoted text before the closing ">"), 255 (syntax).
int parse_edit_item(const char *line, edit_item *out) {
    int ind = 0;
    while (line[ind] == ' ' && ind < TVX_EDIT_INDENT_SIZE - 1) ind++;
    out->indent.assign((size_t)ind, ' ');

    const int max_items = 128;
    // Room for the value with its quotes put back and the zero.
    int max_len = 8 * max_msg_size - 3;
    if (max_len < 1) max_len = 1;
    std::string copy(line);
    char **items = (char **)k_calloc((int)sizeof(char *) * max_items);
    int n = get_msg_field_item(&copy[0], items, "<>[]= \t", max_items, max_len);

    int rc = 255;
    auto is = [&](int i, const char *t) { return i < n && strcmp(items[i], t) == 0; };
    auto fits = [](const char *t, int size) { return strlen(t) < (size_t)size; };
    do {
        if (n == 0) break;
        if (is(0, ">")) {
            out->code = ">";
            rc = 0;
            break;
        }
        if (!is(0, "<") || n < 2 || !fits(items[1], TVX_EDIT_CODE_SIZE)) break;
        out->code = items[1];
        bool list = out->code[0] == 'L' || out->code[0] == 'l';
        int i = 2;
        bool sized = n >= 5 && is(2, "[") && is(4, "]");
        if (!list && !sized) break;
        if (sized) {
            if (!fits(items[3], TVX_EDIT_COUNT_SIZE)) break;
            out->count = items[3];
            i = 5;
        }
        bool has_value = false;
        if (i < n && !(i == n - 1 && is(i, ">"))) {
            if (!is(i, "=")) {
                if (!fits(items[i], TVX_EDIT_NAME_SIZE)) break;
                out->name = items[i];
                i++;
            }
            if (is(i, "=")) {
                // "=" needs a value; a closing ">" is none.
                if (i + 1 >= n || (i + 1 == n - 1 && is(i + 1, ">"))) break;
                out->value = items[i + 1];
                has_value = true;
                i += 2;
            } else if (i < n && !(i == n - 1 && is(i, ">"))) {
                break;
            }
        }
        char k = (char)lower_to_upper(ub(out->code[0]));
        if (has_value && (k == 'A' || k == 'J')) {
            if (!is(i, ">")) {
                rc = 1;
                break;
            }
            std::vector<char> q(out->value.size() + 3, 0);
            memcpy(q.data(), out->value.c_str(), out->value.size());
            double_quoted_str(q.data());
            out->value = q.data();
        }
        // A data item ends at its own ">", with nothing after it.
        if (!list && !(is(i, ">") && i == n - 1)) break;
        rc = 0;
    } while (false);
    free_item_mem(items, n);
    k_free(items);
    return rc;
}

}  // namespace

extern "C" {

int get_field_item_common(int mode, char *line, char **items, const char *separators,
                          int max_items, int max_len) {
    return split(mode_rules(mode), line, items, separators, max_items, max_len);
}

int API_get_field_item_common(int mode, char *line, char **items, const char *separators,
                              int max_items, int max_len) {
    return get_field_item_common(mode, line, items, separators, max_items, max_len);
}

int get_field_item(char *line, char **items, const char *separators, int max_items,
                   int max_len) {
    return get_field_item_common(0, line, items, separators, max_items, max_len);
}

int get_field_item_v(char *line, char **items, const char *separators, int max_items,
                     int max_len) {
    return get_field_item_common(1, line, items, separators, max_items, max_len);
}

int get_msg_field_item(char *line, char **items, const char *separators, int max_items,
                       int max_len) {
    return get_field_item_common(2, line, items, separators, max_items, max_len);
}

int get_field_item_c(char *line, char **items, const char *separators, int max_items,
                     int max_len) {
    return get_field_item_common(5, line, items, separators, max_items, max_len);
}

int get_str_field_item(int flag, char *line, char **items, const char *separators,
                       int max_items, int max_len) {
    split_rules r = mode_rules(0);
    r.str_items = true;
    r.comments = flag == 0;
    r.trace = g_debug.load(std::memory_order_relaxed);
    return split(r, line, items, separators, max_items, max_len);
}

void free_item_mem(char **items, int count) {
    for (int i = 0; i < count; i++)
        if (items[i]) k_free_ptr((void **)&items[i]);
}

void API_set_debug(int flag) { g_debug.store(flag != 0, std::memory_order_relaxed); }

int API_get_edit_head(const char *line, char *name, char *sxfy, char *w, char *e) {
    std::string copy(line);
    char *items[4] = {};
    int n = get_msg_field_item(trim(&copy[0]), items, " \t", 4, 128);
    int rc = -1;
    if (n >= 2 && put_text(name, items[0], TVX_EDIT_NAME_SIZE) &&
        put_text(sxfy, items[1], TVX_EDIT_SXFY_SIZE)) {
        strcpy(w, " ");
        strcpy(e, " ");
        for (int i = 2; i < n; i++) {
            if (same_nocase(items[i], "w")) strcpy(w, items[i]);
            else if (same_nocase(items[i], "e")) strcpy(e, items[i]);
        }
        rc = 0;
    }
    free_item_mem(items, n);
    return rc;
}

int API_get_edit_item(const char *line, char *code, char *count, char *name, char *value,
                      char *indent) {
    code[0] = count[0] = name[0] = value[0] = 0;
    edit_item it;
    int rc = parse_edit_item(line, &it);
    memcpy(indent, it.indent.c_str(), it.indent.size() + 1);
    if (rc != 0) return rc;
    // What the editor rebuilds from the fields must read back as the same
    // fields, so a row never changes from one rebuild to the next.
    edit_item again;
    if (!it.rebuilt_whole() &&
        (parse_edit_item(edit_item_row(it).c_str(), &again) != 0 || !(again == it)))
        return 255;
    strcpy(code, it.code.c_str());
    strcpy(count, it.count.c_str());
    strcpy(name, it.name.c_str());
    strcpy(value, it.value.c_str());
    return 0;
}

int API_make_edit_item(const char *indent, const char *code, const char *count, const char *name,
                       const char *value, char *out, int size) {
    edit_item it;
    it.indent = indent ? indent : "";
    it.code = code ? code : "";
    it.count = count ? count : "";
    it.name = name ? name : "";
    it.value = value ? value : "";
    std::string row = edit_item_row(it);
    if (!out || size <= 0 || (int)row.size() >= size) return -1;
    memcpy(out, row.c_str(), row.size() + 1);
    return (int)row.size();
}

}  // extern "C"
