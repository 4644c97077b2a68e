// SECS-II item types, item encoding, value texts and item access in an
// encoded message.
#include "tvxcore.h"
#include "msg_int.h"
#include "tvxplat.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Each row holds a name, a format code with the low two bits clear, the element size in bytes, a
// further number, and a data type. A row with code 0xFF ends the table. Some codes appear under
// several names (S1/I1 share 0x64, F/E share 0x90), so lookups by code return the earlier row,
// e.g. 0x64 gives "S1".
const item_type item_type_tab[] = {
    {"L", 0x00, 0, 20, DT_INT32},  {"B", 0x20, 1, 21, DT_UINT8},
    {"T", 0x24, 1, 22, DT_UINT8},  {"A", 0x40, 1, 23, DT_CHAR},
    {"J", 0x44, 1, 24, DT_CHAR},   {"S1", 0x64, 1, 25, DT_INT8},
    {"S2", 0x68, 2, 26, DT_INT16}, {"S4", 0x70, 4, 27, DT_INT32},
    {"S8", 0x60, 8, 28, DT_INT64}, {"I1", 0x64, 1, 25, DT_INT8},
    {"I2", 0x68, 2, 26, DT_INT16}, {"I4", 0x70, 4, 27, DT_INT32},
    {"I8", 0x60, 8, 28, DT_INT64}, {"U1", 0xA4, 1, 29, DT_UINT8},
    {"U2", 0xA8, 2, 30, DT_UINT16}, {"U4", 0xB0, 4, 31, DT_UINT32},
    {"U8", 0xA0, 8, 32, DT_UINT64}, {"F", 0x90, 4, 33, DT_FLOAT},
    {"E", 0x90, 4, 33, DT_FLOAT},  {"D", 0x80, 8, 34, DT_DOUBLE},
    {"", 0xFF, 0, 0, 0},
};

// The fifteen distinct codes of item_type_tab in table order, with repeated codes dropped;
// API_get_icode_by_index reads from it.
static const unsigned char editor_codes[15] = {0x00, 0x20, 0x24, 0x40, 0x44, 0x64, 0x68, 0x70,
                                               0x60, 0xA4, 0xA8, 0xB0, 0xA0, 0x90, 0x80};

namespace tvxmsg {

const item_type *type_of(int code) {
    // Clearing the length-byte bits lets callers pass a whole format byte.
    code &= 0xFC;
    for (const item_type *t = item_type_tab; t->code != 0xFF; ++t)
        if (t->code == code) return t;
    return nullptr;
}

// Returns 0 for a list and 1 for an unknown code, so callers that step by element never step by
// zero on an unknown code.
int elem_len_of(int code) {
    const item_type *t = type_of(code);
    return t ? t->elem_len : 1;
}

int put_item_head(unsigned char *buf, int pos, int end, int code, int n) {
    if (n < 0 || n > 0xFFFFFF) return -1;
    int nl = len_bytes(n);
    if (pos < 0 || pos + 1 + nl > end) return -1;
    buf[pos++] = (unsigned char)((code & 0xFC) | nl);
    for (int i = nl - 1; i >= 0; --i) buf[pos++] = (unsigned char)(n >> (8 * i));
    return pos;
}

// Returns how many leading bytes of v fit in max bytes without splitting a two-byte character. A
// lead byte counts as a pair only when a following byte of at least 0x40 exists. For example, n=3
// with a lead at index 1 and max 2 returns 1.
int sjis_fit(const unsigned char *v, int n, int max) {
    int i = 0;
    while (i < n) {
        int u = plat_sjis_lead(v[i]) && i + 1 < n && v[i + 1] >= 0x40 ? 2 : 1;
        if (i + u > max) break;
        i += u;
    }
    return i;
}

// Reverses the byte order inside each elem-sized group in place, turning each element between wire
// order and the reversed order. A trailing partial group is left alone, and elem of 1 or less does
// nothing.
void swap_elems(unsigned char *p, int n, int elem) {
    if (elem <= 1) return;
    for (int i = 0; i + elem <= n; i += elem)
        for (int a = i, b = i + elem - 1; a < b; ++a, --b) {
            unsigned char t = p[a];
            p[a] = p[b];
            p[b] = t;
        }
}

std::string item_size_text(int len, int min, int max, int elem) {
    // Min and max count elements here, so min 1, max 4, elem 2 gives "2..8".
    if (max >= 0) return plat_format("%d..%d", min * elem, max * elem);
    // With no range given, a fixed length prints as itself and a zero length prints as "0..elem".
    return len > 0 ? plat_format("%d", len) : plat_format("0..%d", elem);
}

}  // namespace tvxmsg

using namespace tvxmsg;

void get_item_type_name(char *out, int code) {
    const item_type *t = type_of(code);
    strcpy(out, t ? t->name : "??");
}

void API_make_item_caption(char *out, int code) { get_item_type_name(out, code); }

// Compares case-insensitively and returns the code of the first matching row, so "i1" gives 0x64;
// -1 means no match or a null name.
int get_item_code_by_type_name(const char *name) {
    if (!name) return -1;
    for (const item_type *t = item_type_tab; t->code != 0xFF; ++t)
        if (strcasecmp(t->name, name) == 0) return t->code;
    return -1;
}

int API_make_item_code(const char *name) { return get_item_code_by_type_name(name); }

// Pads one-letter names so every tag has two characters, e.g. 0x00 gives "L_"; out needs three
// bytes.
void get_item_type_tag(int code, char *out) {
    get_item_type_name(out, code);
    if (out[1] == 0) {
        out[1] = '_';
        out[2] = 0;
    }
}

int get_item_data_type(int code) {
    const item_type *t = type_of(code);
    return t ? t->dtype : 0;
}

// Compares the code unmasked, unlike type_of, so a code with length bits set falls through to 1.
int API_get_item_len(int code) {
    for (const item_type *t = item_type_tab; t->code != 0xFF; ++t)
        if (t->code == code) return t->elem_len;
    return 1;
}

// Valid indexes run 0..14, matching editor_codes; anything else gives -1.
int API_get_icode_by_index(int i) {
    if (i < 0 || i >= 15) return -1;
    return editor_codes[i];
}

// Reads up to four bytes big-endian; bytes 01 2C with n=2 give 300, and n=0 gives 0.
int compute_value2(int n, const unsigned char *bytes) {
    int v = 0;
    for (int i = 0; i < n && i < 4; ++i) v = (v << 8) | bytes[i];
    return v;
}

// For a data item, n counts bytes and the step covers the head and the data, which must fit in
// avail. For a list (code 0), n counts child items, which follow as separate items, so the step
// covers the head only. Returns -1 when the head or the data would pass avail.
int item_step(const unsigned char *item, int avail, int *nlen, int *len) {
    if (!item || avail < 1) return -1;
    int nl = item[0] & 3;
    if (1 + nl > avail) return -1;
    int n = compute_value2(nl, item + 1);
    if (nlen) *nlen = nl;
    if (len) *len = n;
    int step = 1 + nl;
    if ((item[0] & 0xFC) != 0) {
        if (n > avail - step) return -1;
        step += n;
    }
    return step;
}

// Finds the item at position pos (from 1) in a body; its offset or -1.
static int find_pos(const unsigned char *body, int body_len, int pos) {
    // Positions are counted in flat depth-first order: a list and each of its children all take a
    // position.
    if (!body || pos < 1) return -1;
    int off = 0, k = 0;
    while (off < body_len) {
        int step = item_step(body + off, body_len - off, nullptr, nullptr);
        if (step < 0) return -1;
        if (++k == pos) return off;
        off += step;
    }
    return -1;
}

// Returns a pointer into body for the item at pos, or null when it is not found. *len receives the
// byte count, or the child count for a list; *code receives the type with its length bits cleared.
unsigned char *API_get_item_ptr(unsigned char *body, int body_len, int pos, int *len, int *code) {
    int off = find_pos(body, body_len, pos);
    if (off < 0) return nullptr;
    int nl = 0, n = 0;
    item_step(body + off, body_len - off, &nl, &n);
    if (len) *len = n;
    if (code) *code = body[off] & 0xFC;
    if ((body[off] & 0xFC) == 0) return body + off + nl;
    return body + off + 1 + nl;
}

int API_get_item_addr_by_pos(unsigned char *msg, int msg_len, int pos, unsigned char **hdr,
                             unsigned char **data, int *len, int *code) {
    // Any msg value below 256 is rejected as not being a pointer.
    if ((uintptr_t)msg < 256 || msg_len < MSG_HEAD_LEN) return -1;
    unsigned char *body = msg + MSG_HEAD_LEN;
    int blen = msg_len - MSG_HEAD_LEN;
    int off = find_pos(body, blen, pos);
    if (off < 0) return -1;
    int nl = 0, n = 0;
    item_step(body + off, blen - off, &nl, &n);
    int c = body[off] & 0xFC;
    if (hdr) *hdr = body + off;
    // Lists and empty items give a null data pointer, while *hdr always points at the format byte.
    if (data) *data = (c != 0 && n > 0) ? body + off + 1 + nl : nullptr;
    if (len) *len = n;
    if (code) *code = c;
    return 0;
}

// index starts at 0 here and becomes position index+1. For A and J items a null is written after
// the data, so buf needs n+1 bytes.
int API_get_item_data_by_pos(const unsigned char *msg, int msg_len, int index, unsigned char *buf,
                             int *len, int *code) {
    unsigned char *hdr = nullptr, *data = nullptr;
    int n = 0, c = 0;
    if (API_get_item_addr_by_pos(const_cast<unsigned char *>(msg), msg_len, index + 1, &hdr, &data,
                                 &n, &c) != 0)
        return -1;
    if (len) *len = n;
    if (code) *code = c;
    if (c != 0 && data && buf) {
        memcpy(buf, data, n);
        if (c == 0x40 || c == 0x44) buf[n] = 0;
    }
    return 0;
}

// Appends text to buf (size bytes) at *pos, cutting at the end.
static void put_text(char *buf, int size, int *pos, const char *text) {
    while (*text && *pos < size - 1) buf[(*pos)++] = *text++;
    // The text is cut rather than overflowing, and the buffer stays null-terminated.
    buf[*pos < size ? *pos : size - 1] = 0;
}

// Text of one element (element bytes in wire order) into tmp.
static void elem_text(int c, const unsigned char *p, char *tmp, int tmp_size) {
    // e holds a byte-reversed copy of the element for the multi-byte numeric cases. Single-byte
    // codes and the 8-byte integer codes print straight from the wire bytes; the 8-byte ones print
    // in hex.
    unsigned char e[8];
    int el = elem_len_of(c);
    memcpy(e, p, el);
    swap_elems(e, el, el);
    switch (c) {
    case 0x20: snprintf(tmp, tmp_size, "x%02x", p[0]); break;
    case 0x24: snprintf(tmp, tmp_size, "%s", p[0] ? "T" : "F"); break;
    case 0x64: snprintf(tmp, tmp_size, "%d", (int)(signed char)p[0]); break;
    case 0xA4: snprintf(tmp, tmp_size, "%u", (unsigned)p[0]); break;
    case 0x68: { int16_t v; memcpy(&v, e, 2); snprintf(tmp, tmp_size, "%d", (int)v); break; }
    case 0xA8: { uint16_t v; memcpy(&v, e, 2); snprintf(tmp, tmp_size, "%u", (unsigned)v); break; }
    case 0x70: { int32_t v; memcpy(&v, e, 4); snprintf(tmp, tmp_size, "%d", (int)v); break; }
    case 0xB0: { uint32_t v; memcpy(&v, e, 4); snprintf(tmp, tmp_size, "%u", (unsigned)v); break; }
    case 0x60:
    case 0xA0: {
        int k = snprintf(tmp, tmp_size, "x");
        for (int i = 0; i < 8 && k < tmp_size; ++i) k += snprintf(tmp + k, tmp_size - k, "%02x", p[i]);
        break;
    }
    case 0x90: { float v; memcpy(&v, e, 4); snprintf(tmp, tmp_size, "%f", (double)v); break; }
    case 0x80: { double v; memcpy(&v, e, 8); snprintf(tmp, tmp_size, "%f", v); break; }
    default: snprintf(tmp, tmp_size, "x%02x", p[0]); break;
    }
}

// Builds display text for an item's data and returns the number of characters written. A and J
// data is copied as is, with bytes up to 30 shown as '.'. Numeric data prints each whole element,
// separated by the first character of sep (default ','); bytes 00 01 01 00 as U2 give "1,256". A
// trailing partial element is skipped.
int API_make_value_string(char *buf, int code, const unsigned char *data, int len, const char *sep,
                          int size) {
    if (!buf || size <= 0) return 0;
    buf[0] = 0;
    if (!data || len <= 0) return 0;
    int c = code & 0xFC, pos = 0;
    if (c == 0x40 || c == 0x44) {
        // A two-byte character that does not fit is left out whole.
        int n = sjis_fit(data, len, size - 1);
        for (; pos < n; ++pos) buf[pos] = data[pos] <= 30 ? '.' : (char)data[pos];
        buf[pos] = 0;
        return pos;
    }
    // Lists have no value text.
    if (c == 0) return 0;
    int el = elem_len_of(c);
    char sp[2] = {sep && sep[0] ? sep[0] : ',', 0};
    char tmp[400];
    for (int i = 0; i + el <= len; i += el) {
        if (i) put_text(buf, size, &pos, sp);
        elem_text(c, data + i, tmp, sizeof tmp);
        put_text(buf, size, &pos, tmp);
    }
    return pos;
}

// Unlike API_make_value_string, numeric items give only their first element. A and J items give
// their whole text.
char *API_get_a_item_value(int code, const unsigned char *data, int len, char *buf, int size) {
    if (!buf || size <= 0) return buf;
    buf[0] = 0;
    if (!data || len <= 0) return buf;
    int c = code & 0xFC;
    if (c == 0x40 || c == 0x44) {
        API_make_value_string(buf, c, data, len, ",", size);
        return buf;
    }
    int el = elem_len_of(c);
    if (c == 0 || len < el) return buf;
    char tmp[400];
    elem_text(c, data, tmp, sizeof tmp);
    copy_text_cut(buf, tmp, size);
    return buf;
}

// Encodes text into out in wire order. A and J text is cut at a character boundary and padded with
// spaces to len. T takes s_atobool's result. F and D are parsed with atof and then byte-reversed.
// Every other type takes the last el bytes of the 8-byte s_a8toi result. Lists are ignored.
void API_edit_a_item_value(int code, unsigned char *out, int len, const char *text) {
    if (!out) return;
    if (!text) text = "";
    int c = code & 0xFC;
    if (c == 0x40 || c == 0x44) {
        // Cut before a two-byte character that does not fit.
        int n = sjis_fit((const unsigned char *)text, (int)strlen(text), len);
        memcpy(out, text, n);
        if (len > n) memset(out + n, ' ', len - n);
        return;
    }
    if (c == 0) return;
    char t[128];
    // The text is cut to 127 characters and trimmed before parsing.
    copy_text_cut(t, text, sizeof t);
    trim(t);
    int el = elem_len_of(c);
    if (c == 0x24) {
        out[0] = (unsigned char)s_atobool(t);
        return;
    }
    if (c == 0x90 || c == 0x80) {
        unsigned char e[8];
        double d = atof(t);
        if (c == 0x90) {
            float f = (float)d;
            memcpy(e, &f, 4);
        } else {
            memcpy(e, &d, 8);
        }
        swap_elems(e, el, el);
        memcpy(out, e, el);
        return;
    }
    unsigned char v8[8];
    s_a8toi(v8, t);
    memcpy(out, v8 + 8 - el, el);
}

// ---- Item list for the editors ---------------------------------------------

namespace {

// A single cursor is shared by every recursion level, so each level continues where its children
// stopped. entries counts items across all levels for the 8192 cap. index counts items in the same
// flat order as the definition's item_ids. failed stops every level.
struct list_builder {
    const unsigned char *body;
    int blen;
    int off = 0;
    int entries = 0;
    int index = 0;          // item index in message order
    const smsg_info *def = nullptr;
    bool failed = false;
};

// A list entry owns its sublist and any other entry owns its value buffer; both are freed along
// with the texts and names.
void free_list(item_list *l) {
    if (!l) return;
    for (int i = 0; i < l->qty; ++i) {
        item_list_entry *e = &l->entries[i];
        k_free(e->text);
        k_free(e->name);
        if (e->code == 0)
            free_list((item_list *)e->sub);
        else
            k_free(e->sub);
    }
    k_free(l->entries);
    k_free(l);
}

// Builds the entries of one level: count items (-1: up to the end).
item_list *build_level(list_builder &b, int count, int depth, std::vector<int> &place) {
    // Deeper nesting fails the whole build rather than recursing further.
    if (depth >= NEST_MAX) {
        Kprintf("msg item code error");
        b.failed = true;
        return nullptr;
    }
    std::vector<item_list_entry> v;
    place.push_back(0);
    // A count of -1 (the top level) reads to the end of the body; otherwise the loop reads exactly
    // count children of the parent list.
    for (int k = 0; count < 0 ? b.off < b.blen : k < count; ++k) {
        int nl = 0, n = 0;
        int step = item_step(b.body + b.off, b.blen - b.off, &nl, &n);
        if (step < 0 || ++b.entries > 8192) {
            Kprintf("msg item code error");
            b.failed = true;
            break;
        }
        int code = b.body[b.off] & 0xFC;
        const item_type *t = type_of(code);
        if (!t) {
            Kprintf("Item code error = %02x", code);
            b.failed = true;
            break;
        }
        item_list_entry e;
        memset(&e, 0, sizeof e);
        e.code = (uint8_t)code;
        e.elem_len = t->elem_len;
        e.len = n;
        e.min = 0;
        e.max = -1;
        // Name, min and max come from the definition's item at the same flat index. Without one,
        // the name stays null, min is 0 and max is -1.
        if (b.def && b.def->item_ids && b.index < b.def->item_count && b.def->items) {
            uint16_t slot = b.def->item_ids[b.index];
            if (slot != 0xFFFF && slot < b.def->item_hash_size && b.def->items[slot]) {
                const item_info *ii = b.def->items[slot];
                e.name = k_strdup(ii->name);
                e.min = ii->min;
                e.max = ii->max;
            }
        }
        b.index++;
        char text[64], head[32];
        // An entry's text is the padded type and length followed by its path of positions, e.g.
        // the second child of the first item reads "U2[4]     - 0.1".
        snprintf(head, sizeof head, "%s[%d]", t->name, n);
        snprintf(text, sizeof text, "%-8s  - ", head);
        std::string s = text;
        for (size_t i = 0; i < place.size(); ++i) {
            snprintf(text, sizeof text, i ? ".%d" : "%d", place[i]);
            s += text;
        }
        e.text = (char *)k_malloc((int)s.size() + 1);
        memcpy(e.text, s.c_str(), s.size() + 1);
        // The data pointer is taken before the cursor moves past the item.
        const unsigned char *data = b.body + b.off + 1 + nl;
        b.off += step;
        if (code == 0) {
            // The list entry is stored before recursing, and the sublist is attached to the stored
            // copy, because e itself is not in the vector.
            v.push_back(e);
            item_list *sub = build_level(b, n, depth + 1, place);
            v.back().sub = sub;
            if (b.failed) break;
        } else {
            unsigned char *val = (unsigned char *)k_malloc(n + 1);
            memcpy(val, data, n);
            val[n] = 0;
            e.sub = val;
            v.push_back(e);
        }
        // The counter for this level advances after the child level has pushed and popped its own
        // counter.
        place.back()++;
    }
    place.pop_back();
    item_list *l = (item_list *)k_calloc(sizeof(item_list));
    l->qty = (int)v.size();
    l->depth = depth;
    // At least one entry is allocated, so entries is not null even for an empty body.
    l->entries = (item_list_entry *)k_calloc((int)(v.size() ? v.size() : 1) * (int)sizeof(item_list_entry));
    if (!v.empty()) memcpy(l->entries, v.data(), v.size() * sizeof(item_list_entry));
    // A failed level is freed together with any sublists built so far, and null goes up to the
    // caller.
    if (b.failed) {
        free_list(l);
        return nullptr;
    }
    return l;
}

}  // namespace

// msg names a message used to fetch item names and ranges. A local index (high bit set), an
// unknown name or a record that is not a definition leaves the list unnamed. body is a whole
// message and its header is skipped. Returns 0 with *list set, or -1.
int API_make_msg_item_list(int prj, const char *msg, const unsigned char *body, int len,
                           item_list **list) {
    if (list) *list = nullptr;
    if (!body || !list || len < MSG_HEAD_LEN) return -1;
    list_builder b;
    b.body = body + MSG_HEAD_LEN;
    b.blen = len - MSG_HEAD_LEN;
    if (msg && prj_block(prj)) {
        int ix = API_src_smsg_ix(prj, 0, msg);
        if (ix >= 0 && !(ix & 0x80000000)) {
            smsg_info *d = get_smsg_info_ptr_by_ix(prj, 0, ix);
            if (d && (d->flags & SMSG_F_VALID)) b.def = d;
        }
    }
    std::vector<int> place;
    item_list *l = build_level(b, -1, 0, place);
    if (!l) return -1;
    *list = l;
    return 0;
}

void API_free_item_list(item_list *list) { free_list(list); }

// Dumps the list recursively; for a data item only its first value byte is printed.
void print_item_list(const item_list *list) {
    if (!list) return;
    Kprintf("<<<< list->qty = %d", list->qty);
    for (int i = 0; i < list->qty; ++i) {
        const item_list_entry *e = &list->entries[i];
        Kprintf("(%d)-----", i);
        Kprintf("    icode=x%02x  size=%d ", e->code, e->len);
        if (e->name) Kprintf("    name=%s", e->name);
        if (e->code == 0)
            print_item_list((const item_list *)e->sub);
        else if (e->sub && e->len > 0)
            Kprintf("    val=%02x", *(const unsigned char *)e->sub);
    }
}
