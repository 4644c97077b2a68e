// Bounds-checked walk over a SECS-II item body.
#include "secs2walk.h"

namespace {

// One row per item type: code is the format byte with its two length-count bits cleared, elem the
// bytes per element, 0 for a list.
struct type_row {
    int code;
    int elem;
    const char *name;
};

// Item types by format code, with the names the traffic log shows.
const type_row k_types[] = {
    {0x00, 0, "L"},  {0x20, 1, "B"},  {0x24, 1, "T"},  {0x40, 1, "A"},
    {0x44, 1, "J"},  {0x64, 1, "S1"}, {0x68, 2, "S2"}, {0x70, 4, "S4"},
    {0x60, 8, "S8"}, {0xA4, 1, "U1"}, {0xA8, 2, "U2"}, {0xB0, 4, "U4"},
    {0xA0, 8, "U8"}, {0x90, 4, "E"},  {0x80, 8, "D"},
};

const type_row *find_type(int code) {
    for (const type_row &r : k_types)
        if (r.code == code) return &r;
    return nullptr;
}

// Storing the code makes every later secs2_walk_next call return SECS2_ERROR at its first check.
int fail(secs2_walk *w, int error) {
    w->error = error;
    return SECS2_ERROR;
}

}  // namespace

int secs2_elem_size(int code) {
    const type_row *r = find_type(code);
    return r ? r->elem : -1;
}

const char *secs2_type_name(int code) {
    const type_row *r = find_type(code);
    return r ? r->name : nullptr;
}

void secs2_walk_init(secs2_walk *w, const void *body, size_t len) {
    w->start = static_cast<const unsigned char *>(body);
    w->pos = w->start;
    // A null body gets end equal to start, so the first step answers SECS2_DONE.
    w->end = w->start ? w->start + len : w->start;
    w->depth = 0;
    w->error = SECS2_OK;
}

int secs2_walk_next(secs2_walk *w, secs2_item *out) {
    if (w->error != SECS2_OK) return SECS2_ERROR;

    // A list whose elements have all been given closes before anything else.
    if (w->depth > 0 && w->left[w->depth - 1] == 0) {
        w->depth--;
        *out = secs2_item();
        out->depth = w->depth;
        out->offset = static_cast<size_t>(w->pos - w->start);
        return SECS2_LIST_END;
    }
    if (w->pos >= w->end) return w->depth > 0 ? fail(w, SECS2_ERR_LIST) : SECS2_DONE;

    const size_t avail = static_cast<size_t>(w->end - w->pos);
    const int format = w->pos[0];
    const int nlen = format & 0x03;
    // avail is at least 1 here, so avail - 1 counts the bytes after the format byte; format 0x43
    // with two bytes left asks for three length bytes and fails.
    if (avail - 1 < static_cast<size_t>(nlen)) return fail(w, SECS2_ERR_LENGTH_BYTES);
    uint32_t length = 0;
    for (int i = 1; i <= nlen; i++) length = (length << 8) | w->pos[i];

    const int code = format & 0xFC;
    const type_row *type = find_type(code);
    if (!type) return fail(w, SECS2_ERR_FORMAT);

    secs2_item item;
    item.format = format;
    item.code = code;
    item.depth = w->depth;
    item.length = length;
    item.elem_size = type->elem;
    item.offset = static_cast<size_t>(w->pos - w->start);
    item.data = nullptr;

    const unsigned char *after_head = w->pos + 1 + nlen;
    // A list takes no data bytes: its length becomes the count its elements are checked against.
    if (code == 0x00) {
        if (w->depth >= SECS2_MAX_DEPTH) return fail(w, SECS2_ERR_DEPTH);
        item.count = length;
        if (w->depth > 0) w->left[w->depth - 1]--;
        w->left[w->depth++] = length;
        w->pos = after_head;
    } else {
        const size_t room = static_cast<size_t>(w->end - after_head);
        if (length > room) return fail(w, SECS2_ERR_DATA);
        // Example: format 0xA9 (U2, one length byte) with length 6 gives count 3; length 5 fails
        // here.
        if (length % static_cast<uint32_t>(type->elem) != 0) return fail(w, SECS2_ERR_ELEMENT);
        item.count = length / static_cast<uint32_t>(type->elem);
        item.data = after_head;
        if (w->depth > 0) w->left[w->depth - 1]--;
        w->pos = after_head + length;
    }
    *out = item;
    return SECS2_ITEM;
}
