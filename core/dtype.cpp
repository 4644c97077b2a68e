// Data types: the type table, value areas and the conversions between
// texts and values.
#include "defint.h"
#include "tvxplat.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Holds the names of the hashed types at the slots that get_hash picks; term_dt_hash_tab frees
// them.
char *dt_hash_tab[DT_HASH_SIZE];
// Parallel to dt_hash_tab: slot s holds the id, name length and value length of the name stored at
// dt_hash_tab[s].
dt_info dt_info_tab[DT_HASH_SIZE];
// Maps a type id to its slot in the two tables above; 0xFFFF marks an id with no slot.
uint16_t dt_hash_tab_index[DT_HASH_SIZE];

namespace {

// One row of kTypes: the row's index is the type id, and length is the bytes of one value of that
// type.
struct type_entry {
    const char *name;
    int length;
};

// A STRLIST element holds a pointer, so its length is the record's size.
const type_entry kTypes[DT_COUNT] = {
    {"CHAR", 1},        {"INT8", 1},   {"UINT8", 1},   {"INT16", 2},
    {"UINT16", 2},      {"INT32", 4},  {"UINT32", 4},  {"INT64", 8},
    {"UINT64", 8},      {"FLOAT", 4},  {"DOUBLE", 8},  {"BOOLEAN", 4},
    {"STRING", 255},    {"STRLIST", (int)sizeof(strlist_elem)},
    {"T_DATA", 64},     {"FILE", 255}, {"EXPRESSION", 255},
    {"JUDGE", 255},     {"SMSG", 255}, {"SMSGID", 255}, {"L", 0},
    {"B", 1},           {"BOOL", 1},   {"A", 1},       {"J", 1},
    {"S1", 1},          {"S2", 2},     {"S4", 4},      {"S8", 8},
    {"U1", 1},          {"U2", 2},     {"U4", 4},      {"U8", 8},
    {"F", 4},           {"D", 8},
};

const int kServedTypes = 21;   // lengths and names are served for 0..20
const int kHashedTypes = 16;   // names of 0..15 go into dt_hash_tab
const int kKeySize = 64;       // normalised name buffer of the hash tables
// Caps the item pointers and item length that API_set_item_data_blk passes to get_field_item.
const int kMaxFields = 16384;
const int kMaxFieldLen = 16384;

// "< " carries a trailing blank, so get_cond_code matches a lone "<" to nothing.
const char *const kCondStr[6] = {"< ", "<=", "=", ">=", ">", "<>"};

// Set only after every hashed name is in place; while it is false, API_get_data_type_id searches
// kTypes linearly for every id.
bool dt_hash_ready = false;

// Bytes a text store may use for the type, terminating zero included.
int text_capacity(int type) {
    // 0 means the type has no text store, and copy_text then writes nothing.
    switch (type) {
    case DT_CHAR:
    case DT_STRING:
        return DT_TEXT_AREA;
    case DT_T_DATA:
        return 64;
    case DT_FILE:
    case DT_EXPRESSION:
    case DT_JUDGE:
    case DT_SMSG:
    case DT_SMSGID:
    case DT_A:
    case DT_J:
        return 255;
    default:
        return 0;
    }
}

// A cap of 0 leaves dst untouched, so non-text types pass through harmlessly.
void copy_text(char *dst, const char *src, int cap) {
    if (cap > 0)
        copy_text_cut(dst, src, (size_t)cap);
}

// Length of a text stored in a value area of cap bytes (it may lack a zero).
size_t stored_len(const void *value, int cap) {
    // Stops at cap bytes when no zero comes first, so a full area is never read past its end.
    const char *s = (const char *)value;
    size_t n = 0;
    while (n < (size_t)cap && s[n])
        n++;
    return n;
}

std::string unquoted(const char *text) {
    // Quotes are stripped only when they enclose the whole text and there are at least two
    // characters, so a lone `"` stays as it is.
    std::string s = text ? text : "";
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        s = s.substr(1, s.size() - 2);
    return s;
}

// 64-bit value in host order: with a hex prefix the hex digits, else the
// signed decimal value.
void parse64(void *out, const char *text) {
    unsigned char be[8];
    s_a8toi(be, text);
    change_byte_order(out, be, 8);
}

// Element i starts at i*width bytes; the caller must have sized the area for at least i+1
// elements.
void put(void *area, int i, int width, const void *value) {
    memcpy((char *)area + (size_t)i * (size_t)width, value, (size_t)width);
}

// Types 0..11: one number of the type's length (CHAR and BOOLEAN included).
bool is_number(int type) { return type >= DT_CHAR && type <= DT_BOOLEAN; }

// Stores a number parsed by s_atoi at the type's width.
void put_int(int type, void *area, int i, const char *text) {
    store_int(type, area, i, s_atoi(text));
}

// Stores the number written in text into element i: CHAR its first byte,
// the integers through s_atoi (64-bit ones through s_a8toi), the floating
// types their value. false for a type that is no number.
bool put_number(int type, void *area, int i, const char *text) {
    switch (type) {
    case DT_CHAR:
        // A CHAR area is one text of DT_TEXT_AREA bytes, so i picks a byte and indexes past the
        // area are dropped; the call still reports true.
        if (i < DT_TEXT_AREA)
            ((char *)area)[i] = text[0];
        return true;
    case DT_INT64:
    case DT_UINT64: {
        unsigned char v[8];
        parse64(v, text);
        put(area, i, 8, v);
        return true;
    }
    case DT_FLOAT: {
        float f = (float)atof(text);
        put(area, i, 4, &f);
        return true;
    }
    case DT_DOUBLE: {
        double d = atof(text);
        put(area, i, 8, &d);
        return true;
    }
    default:
        // Only INT8..UINT32 and BOOLEAN get here, and store_int writes them at their table lengths
        // of 1, 2 or 4.
        if (!is_number(type))
            return false;
        put_int(type, area, i, text);
        return true;
    }
}

// Normalised name key as the name tables build it: upper case, trimmed.
bool name_key(const char *name, char *key) {
    // Names of kKeySize characters or more are rejected outright, so key always keeps room for its
    // zero.
    if (!name || strlen(name) >= (size_t)kKeySize)
        return false;
    memset(key, 0, kKeySize);
    strcpy(key, name);
    lower_to_upper_str(key);
    trim(key);
    return true;
}

}  // namespace

// ---- Numbers at a type's width -----------------------------------------------

long long load_int(int type, const void *value) {
    // Sign is taken from the type: a UINT16 0xFFFF loads as 65535, an INT16 0xFFFF as -1.
    switch (type) {
    case DT_INT8: { int8_t v; memcpy(&v, value, 1); return v; }
    case DT_INT16: { int16_t v; memcpy(&v, value, 2); return v; }
    case DT_UINT16: { uint16_t v; memcpy(&v, value, 2); return v; }
    case DT_UINT32: { uint32_t v; memcpy(&v, value, 4); return v; }
    case DT_INT32:
    case DT_BOOLEAN: { int32_t v; memcpy(&v, value, 4); return v; }
    // Every type not listed, CHAR and UINT8 included, is read as one unsigned byte.
    default: { uint8_t v; memcpy(&v, value, 1); return v; }  // CHAR, UINT8
    }
}

void store_int(int type, void *area, int i, long long v) {
    // The switch is on the table length, not the type; any length other than 1 or 2 stores the low
    // 32 bits.
    switch (kTypes[type].length) {
    case 1: { uint8_t b = (uint8_t)v; put(area, i, 1, &b); break; }
    case 2: { uint16_t h = (uint16_t)v; put(area, i, 2, &h); break; }
    default: { uint32_t w = (uint32_t)v; put(area, i, 4, &w); break; }
    }
}

// ---- The type table --------------------------------------------------------

int init_dt_hash_tab(void) {
    // Clearing first lets the table be rebuilt without leaking the previous names.
    term_dt_hash_tab();
    for (int id = 0; id < kHashedTypes; id++) {
        // A name already present keeps its first slot and is not inserted again.
        if (src_hash(kTypes[id].name, DT_NAME_WIDTH, dt_hash_tab, DT_HASH_SIZE) >= 0)
            continue;
        int slot = get_hash(kTypes[id].name, DT_NAME_WIDTH, dt_hash_tab, DT_HASH_SIZE);
        if (slot < 0) {
            Kprintf("    !! data type table full : %s", kTypes[id].name);
            // A full table is torn down completely, so a failed build never leaves half the names
            // hashed.
            term_dt_hash_tab();
            return -1;
        }
        dt_info_tab[slot].id = id;
        dt_info_tab[slot].name_len = (int)strlen(kTypes[id].name);
        dt_info_tab[slot].length = kTypes[id].length;
        dt_hash_tab_index[id] = (uint16_t)slot;
    }
    dt_hash_ready = true;
    return 0;
}

void term_dt_hash_tab(void) {
    for (int i = 0; i < DT_HASH_SIZE; i++) {
        k_free_ptr((void **)&dt_hash_tab[i]);
        dt_info_tab[i] = dt_info{0, 0, 0};
        dt_hash_tab_index[i] = 0xFFFF;
    }
    dt_hash_ready = false;
}

int API_get_data_type_id(const char *name) {
    char key[kKeySize];
    if (!name_key(name, key))
        return -1;
    int first = 0;
    // The hash holds only ids below kHashedTypes, so after a miss the linear search starts at
    // kHashedTypes.
    if (dt_hash_ready) {
        int slot = src_hash(key, DT_NAME_WIDTH, dt_hash_tab, DT_HASH_SIZE);
        if (slot >= 0)
            return dt_info_tab[slot].id;
        first = kHashedTypes;
    }
    for (int id = first; id < DT_COUNT; id++) {
        // The key is upper-cased and trimmed: " int32 " finds INT32.
        if (strcmp(key, kTypes[id].name) == 0)
            return id;
    }
    return -1;
}

// Ids from kServedTypes up to DT_COUNT are in kTypes, but they get length 0 here.
int get_dt_length(int id) { return (id >= 0 && id < kServedTypes) ? kTypes[id].length : 0; }

int API_get_dt_length(int id) { return get_dt_length(id); }

const char *API_get_dt_name(int id) { return (id >= 0 && id < kServedTypes) ? kTypes[id].name : ""; }

int API_get_dtype_name(int id, char *out) {
    // An unknown id copies "" and returns -1; out must hold at least 11 bytes for "EXPRESSION".
    strcpy(out, API_get_dt_name(id));
    return (id >= 0 && id < kServedTypes) ? 0 : -1;
}

int API_char_type_check(int id) {
    // Returns 0 for text-like ids (CHAR, STRING, and DT_T_DATA through DT_SMSGID) and 1 for all
    // others.
    if (id == DT_CHAR || id == DT_STRING || (id >= DT_T_DATA && id <= DT_SMSGID))
        return 0;
    return 1;
}

int API_icode_to_dtype(int code) {
    // The low two bits are ignored: code 0x42 masks to 0x40 and gives DT_CHAR, and unknown codes
    // give DT_UINT8.
    switch (code & 0xFC) {
    case 0x00: return DT_INT32;
    case 0x20: return DT_UINT8;
    case 0x24: return DT_UINT8;
    case 0x40: return DT_CHAR;
    case 0x44: return DT_CHAR;
    case 0x60: return DT_INT64;
    case 0x64: return DT_INT8;
    case 0x68: return DT_INT16;
    case 0x70: return DT_INT32;
    case 0x80: return DT_DOUBLE;
    case 0x90: return DT_FLOAT;
    case 0xA0: return DT_UINT64;
    case 0xA4: return DT_UINT8;
    case 0xA8: return DT_UINT16;
    case 0xB0: return DT_UINT32;
    default: return DT_UINT8;
    }
}

const char *get_cond_str(int i) { return (i >= 0 && i < 6) ? kCondStr[i] : "??"; }

int get_cond_code(const char *text) {
    for (int i = 0; i < 6; i++) {
        if (text && strcmp(text, kCondStr[i]) == 0)
            return i;
    }
    // Null or unmatched text gives index 3, which is ">=" in kCondStr.
    return 3;
}

// ---- Value areas -------------------------------------------------------------

void *make_data_area(int type, int count) {
    if (type == DT_CHAR || type == DT_STRING)
        return k_calloc(DT_TEXT_AREA);
    int length = (type >= 0 && type < DT_COUNT) ? kTypes[type].length : 0;
    if (count < 1)
        count = 1;  // element 0 is always there to hold a default
    // Clamps count so count*length cannot overflow an int; a length of 0 (the "L" row) asks
    // k_calloc for 0 bytes.
    if (length > 0 && count > INT_MAX / length)
        count = INT_MAX / length;
    return k_calloc(count * length);
}

int make_data_value(int type, const char *text, void *area, int i) {
    if (!area || i < 0)
        return 0;
    // Quotes are stripped first, so `"12"` and 12 store the same number.
    std::string t = unquoted(text);
    const char *s = t.c_str();
    if (put_number(type, area, i, s))
        return 0;
    if (type == DT_STRLIST) {
        strlist_elem *e = (strlist_elem *)area + i;
        // A STRLIST element keeps its text quoted: ab becomes "ab" in 5 bytes, counting the zero.
        std::string quoted = "\"" + t + "\"";
        int size = (int)quoted.size() + 1;
        // k_realloc on e->text means the element must start null or hold an earlier allocation.
        e->text = (char *)k_realloc(e->text, size);
        e->size = size;
        memcpy(e->text, quoted.c_str(), (size_t)size);
    } else if (type == DT_STRING || type == DT_EXPRESSION) {
        copy_text((char *)area, s, text_capacity(type));
    }
    return 0;
}

int copy_data(int type, void *area, const void *value, int i) {
    if (!area || !value || i < 0)
        return 0;
    if (is_number(type)) {
        // For CHAR, value's first byte goes to byte i of the text area, so indexes past
        // DT_TEXT_AREA are skipped.
        if (type != DT_CHAR || i < DT_TEXT_AREA)
            put(area, i, kTypes[type].length, value);
    } else if (type == DT_STRING || type == DT_T_DATA || type == DT_EXPRESSION ||
               type == DT_SMSG || type == DT_SMSGID) {
        // Always copies into the start of the area; i plays no part for text types.
        copy_text((char *)area, (const char *)value, text_capacity(type));
    }
    return 0;
}

int get_a_data(int type, const void *value, void *out) {
    if (!value || !out)
        return 0;
    if (is_number(type) || type == DT_B || type == DT_S1 || type == DT_U1 || type == DT_F ||
        type == DT_D) {
        memcpy(out, value, (size_t)kTypes[type].length);
    } else if (type == DT_STRING || (type >= DT_T_DATA && type <= DT_JUDGE) || type == DT_A ||
               type == DT_J) {
        int cap = text_capacity(type);
        // At most cap-1 bytes are copied, and then a zero is added, so out needs cap bytes.
        size_t n = stored_len(value, cap - 1);
        memmove(out, value, n);
        ((char *)out)[n] = '\0';
    }
    return 0;
}

void copy_BE_LE(int type, void *dst, const void *src, int n) {
    if (!dst || !src || n <= 0)
        return;
    // Text types are copied unchanged, since byte order means nothing for them.
    if (type == DT_STRING || type == DT_T_DATA || type == DT_EXPRESSION || type == DT_SMSG ||
        type == DT_SMSGID) {
        int cap = text_capacity(type);
        size_t len = stored_len(src, cap - 1);
        memmove(dst, src, len);
        ((char *)dst)[len] = '\0';
        return;
    }
    if (!is_number(type))
        return;
    // Swaps each group of the type's length; for INT32 with n = 10, bytes 0..3 and 4..7 are
    // swapped and bytes 8..9 are left unwritten.
    int group = kTypes[type].length;
    if (group == 1) {
        memmove(dst, src, (size_t)n);
        return;
    }
    for (int g = 0; g + group <= n; g += group)
        change_byte_order((char *)dst + g, (const char *)src + g, group);
}

int data_to_string(int type, char *out, const void *value) {
    out[0] = '\0';
    if (!value)
        return 0;
    int len = 0;
    switch (type) {
    case DT_CHAR:
    case DT_STRING:
    case DT_EXPRESSION:
    case DT_SMSG:
    case DT_SMSGID: {
        // Stops at capacity minus one, so an unterminated area still gives a bounded string.
        std::string text((const char *)value, stored_len(value, text_capacity(type) - 1));
        copy_text(out, text.c_str(), DT_TEXT_OUT);
        return (int)strlen(out);
    }
    case DT_INT8:
    case DT_INT16:
    case DT_INT32:
        len = snprintf(out, DT_TEXT_OUT, "%d", (int)load_int(type, value));
        break;
    case DT_UINT8:
    case DT_UINT16:
    case DT_UINT32:
    case DT_BOOLEAN:
        len = snprintf(out, DT_TEXT_OUT, "%u", (unsigned)load_int(type, value));
        break;
    case DT_INT64: {
        int64_t v;
        memcpy(&v, value, 8);
        len = snprintf(out, DT_TEXT_OUT, "%lld", (long long)v);
        break;
    }
    case DT_UINT64: {
        uint64_t v;
        memcpy(&v, value, 8);
        // Prints the value as 16 hex digits, most significant byte first: 255 gives
        // 0x00000000000000ff.
        len = snprintf(out, DT_TEXT_OUT, "0x");
        for (int shift = 56; shift >= 0; shift -= 8)
            len += snprintf(out + len, (size_t)(DT_TEXT_OUT - len), "%02x",
                            (unsigned)((v >> shift) & 0xFF));
        break;
    }
    case DT_FLOAT:
    case DT_DOUBLE: {
        double d;
        if (type == DT_FLOAT) {
            float f;
            memcpy(&f, value, 4);
            d = f;
        } else {
            memcpy(&d, value, 8);
        }
        // Zero is special-cased as "0.0"; otherwise %#f always keeps the decimal point.
        if (d == 0.0) {
            len = snprintf(out, DT_TEXT_OUT, "0.0");
        } else {
            len = snprintf(out, DT_TEXT_OUT, "%#f", d);
            // %f writes every integer digit, so 1e300 gives over 300 characters and falls back to
            // 17 significant digits.
            if (len >= DT_TEXT_OUT)  // too many digits: the exponent form
                len = snprintf(out, DT_TEXT_OUT, "%#.17g", d);
        }
        break;
    }
    default:
        break;
    }
    return len;
}

int string_to_data(int type, void *value, const char *text) {
    if (!value || !text)
        return 0;
    // Writes element 0 only, and unlike make_data_value it does not strip quotes first.
    if (put_number(type, value, 0, text))
        return 0;
    if (type == DT_STRING || type == DT_EXPRESSION || type == DT_SMSG || type == DT_SMSGID)
        copy_text((char *)value, text, text_capacity(type));
    return 0;
}

int API_string_to_data(int type, void *value, const char *text) {
    return string_to_data(type, value, text);
}

int API_set_item_data_blk(const char *text, void *out, int code, int size) {
    if (!out || size <= 0)
        return 0;
    // For codes 0x40 and 0x44 (DT_CHAR in API_icode_to_dtype), the whole text goes to
    // API_edit_a_item_value as one value.
    if (code == 0x40 || code == 0x44) {
        API_edit_a_item_value(code, (unsigned char *)out, size, text ? text : "");
        return 0;
    }
    // The block is zeroed first, so elements with no matching field stay 0.
    memset(out, 0, (size_t)size);
    int len = API_get_item_len(code);
    if (len <= 0 || !text)
        return 0;
    // Leftover bytes are never written: with size 10 and len 4, two elements are filled and bytes
    // 8..9 stay zero.
    int elements = size / len;
    char *line = (char *)k_malloc((int)strlen(text) + 1);
    strcpy(line, text);
    char **items = (char **)k_calloc((int)sizeof(char *) * kMaxFields);
    // Elements are separated by commas or blanks, as in the message notation.
    int count = get_field_item(line, items, ", \t", kMaxFields, kMaxFieldLen);
    // Fields beyond the block's element count are parsed but dropped.
    for (int k = 0; k < elements && k < count; k++)
        API_edit_a_item_value(code, (unsigned char *)out + (size_t)k * (size_t)len, len, items[k]);
    free_item_mem(items, count);
    k_free(items);
    k_free(line);
    return 0;
}

int API_ck_item_data_type(int item_type, int var_type, const char *name) {
    bool item_text = item_type == DT_CHAR || item_type == DT_STRING;
    bool var_text = var_type == DT_CHAR || var_type == DT_STRING || var_type == DT_STRLIST;
    // Fails only when the variable is a text type and the item is not; every other pairing passes.
    if (!item_text && var_text) {
        Kprintf("    !! %s : ｱｲﾃﾑﾃﾞｰﾀﾀｲﾌﾟ, 変数ﾃﾞｰﾀﾀｲﾌﾟｴﾗｰ", name);
        return -1;
    }
    return 0;
}
