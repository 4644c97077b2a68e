// Helpers shared by the message modules of tvxcore (not exported).
#ifndef TVX_MSG_INT_H
#define TVX_MSG_INT_H

#include "tvxcore.h"
#include "defint.h"

#include <string>

namespace tvxmsg {

// Deepest list nesting that the walkers and the compiler accept.
constexpr int NEST_MAX = 128;
// Message and message-variable names are searched with this key width:
// a longer name could never be found.
constexpr int MSG_VAR_NAME_WIDTH = 64;
// Key width of message and item names in their hash tables (20 characters).
constexpr int NAME_KEY = SMSG_NAME_LEN + 1;

// Length bytes needed for n (1 up to 255, 2 up to 65535, else 3).
inline int len_bytes(int n) { return n <= 255 ? 1 : (n <= 65535 ? 2 : 3); }

// Writes an item head (format byte and length) at buf[pos]; returns the new
// position, or -1 when it would pass end.
int put_item_head(unsigned char *buf, int pos, int end, int code, int n);

// Element bytes of a format code (code & 0xFC); 1 for an unknown code, 0 for L.
int elem_len_of(int code);
// Row of item_type_tab for code & 0xFC, null when none.
const item_type *type_of(int code);

// Bytes of v (n bytes) that fit in max without cutting a Shift-JIS pair.
int sjis_fit(const unsigned char *v, int n, int max);

// Reverses each element of n bytes in place (big-endian <-> host).
void swap_elems(unsigned char *p, int n, int elem);

// Frees a message record with its name, proto, message and item tables
// (the item tables only when owned, i.e. for a defined message).
void free_smsg_record(smsg_info *rec, bool owns_items, bool owns_name);

// A message variable takes the item tables of def (shared, not copied) and
// slot as the definition it holds.
void hold_items(smsg_info *var, const smsg_info *def, uint16_t slot);

// Message variables of a project whose item tables are those of def:
// cleared (detached) so that they never point at freed records.
void detach_msg_vars(int prj, const smsg_info *def);

// Byte count of a data item as message text: "n", "min..max" for a range;
// an empty item without a range is written "0..elem" (a count of 0 would
// not compile).
std::string item_size_text(int len, int min, int max, int elem);

// Registers names[0..qty) as message variables of kind (SMSG_F_GVAR in the
// project table, SMSG_F_LVAR in PU 0's local table) under the lowest free
// ids from first_id on. 0 done; -1 no free id (overflow logged, the rest
// left out); -2 a name already present when dup_fails (logged), else such
// a name is skipped.
int reg_msg_var_names(int prj, char *const *names, int qty, int kind, int first_id,
                      const char *overflow, bool dup_fails);

// An A or J value as message text with escapes, so that every byte
// survives a compile (a zero byte included).
std::string text_value(const unsigned char *v, int n);

// Values of one item that a message text may give without an "$ARRAY" line.
constexpr int VALUES_DEFAULT = 1024;

// The value part of a data item line up to its end: "\"text\">\n" for A
// and J, else the values joined by "," and ">\n", continued on new lines
// (starting with indent) long before the compiler's line limit; an empty
// indent keeps them on one line (the editor's form, read line by line).
std::string item_value_text(int code, const unsigned char *v, int n, const std::string &indent);

// The "$ARRAY" first line that lets a text give most values in one item;
// empty when the default capacity holds them.
std::string array_line(int most);

// Calls fn(record) for the records of a message table in id order.
template <class F> void each_by_id(uint16_t *ids, smsg_info **recs, F fn) {
    if (!ids || !recs) return;
    for (int id = 0; id < SMSG_MAX; ++id) {
        uint16_t s = ids[id];
        if (s == 0xFFFF || s >= SMSG_MAX || !recs[s]) continue;
        fn(recs[s]);
    }
}

}  // namespace tvxmsg

#endif
