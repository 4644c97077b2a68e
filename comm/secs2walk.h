// Bounds-checked walk over a SECS-II item body.
//
// The walker is given the first byte after the 10-byte message header and
// the end of the data. It never reads at or past the end: a length that runs
// past the end, a format byte whose length bytes are cut off, an unknown
// format code, nesting deeper than SECS2_MAX_DEPTH and a list whose elements
// are missing all end the walk with an error code.
#ifndef TVX_SECS2WALK_H
#define TVX_SECS2WALK_H

#include "tvxtypes.h"

#include <stddef.h>
#include <stdint.h>

#define SECS2_MAX_DEPTH 64

// Results of secs2_walk_next.
enum {
    SECS2_ERROR = -1,   // malformed body; secs2_walk::error tells why
    SECS2_DONE = 0,     // the body is used up, every list complete
    SECS2_ITEM = 1,     // an item (list or data) is in *out
    SECS2_LIST_END = 2  // the list opened at out->depth has all its elements
};

// Error codes.
enum {
    SECS2_OK = 0,
    SECS2_ERR_LENGTH_BYTES,   // the length bytes run past the end
    SECS2_ERR_DATA,           // the data run past the end
    SECS2_ERR_FORMAT,         // format code not a SECS-II item type
    SECS2_ERR_DEPTH,          // lists nested deeper than SECS2_MAX_DEPTH
    SECS2_ERR_LIST,           // the body ends inside a list
    SECS2_ERR_ELEMENT         // data length not a multiple of the element size
};

struct secs2_item {
    int format;                 // the format byte as found
    int code;                   // format code: format & 0xFC
    int depth;                  // 0 for a top-level item
    uint32_t length;            // list: element count; data: byte length
    uint32_t count;             // list: element count; data: element count
    int elem_size;              // bytes per element (0 for a list)
    const unsigned char *data;  // a data item's first byte (null for a list)
    size_t offset;              // offset of the format byte from the body start
};

struct secs2_walk {
    const unsigned char *start;
    const unsigned char *pos;
    const unsigned char *end;
    int depth;                          // open lists
    uint32_t left[SECS2_MAX_DEPTH];     // elements still due in each open list
    int error;
};

TVX_EXTERN_C TVX_EXPORT void secs2_walk_init(secs2_walk *w, const void *body, size_t len);
// Next event of the walk; after SECS2_DONE or SECS2_ERROR it keeps
// answering the same.
TVX_EXTERN_C TVX_EXPORT int secs2_walk_next(secs2_walk *w, secs2_item *out);

// Element bytes of a format code (1 for A, J, B, T; 0 for a list);
// -1 when the code is not a SECS-II item type.
TVX_EXTERN_C TVX_EXPORT int secs2_elem_size(int code);
// Traffic-log name of a format code ("L", "B", "T", "A", "J", "S1" ... "E",
// "D"); null when the code is unknown.
TVX_EXTERN_C TVX_EXPORT const char *secs2_type_name(int code);

#endif
