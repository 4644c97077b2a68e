// Open-addressing name tables: a slot holds null or a record that starts
// with the normalised name.
#include "defint.h"

#include <string.h>

namespace {

const int kKeySize = 64;

// Upper-cased (ASCII letters, never the second byte of a two-byte
// character) and trimmed copy of name.
void make_key(const char *name, char *key) {
    memset(key, 0, kKeySize);
    strncpy(key, name, kKeySize - 1);
    lower_to_upper_str(key);
    trim(key);
}

int key_hash(const char *key, int size) {
    uint32_t sum = 0;
    for (int i = 0; i < 7; i++) sum += (uint32_t)(int32_t)(int8_t)key[i];
    return (int)(sum & (uint32_t)(size - 1));
}

inline int next_slot(int slot, int size) { return (slot + size / 2 - 1) & (size - 1); }

}  // namespace

extern "C" {

int make_hash_size(int n) {
    int size = 4;
    while (size < n && size < (1 << 30)) size <<= 1;
    return size;
}

int get_hash(const char *name, int width, char **slots, int size) {
    if (!name || !slots || size < 1 || width < 1) return -1;
    char key[kKeySize];
    make_key(name, key);
    int start = key_hash(key, size);
    int slot = start;
    while (slots[slot]) {
        slot = next_slot(slot, size);
        if (slot == start) return -1;
    }
    char *rec = (char *)k_calloc(width);
    size_t n = strlen(key);
    if (n > (size_t)width - 1) n = (size_t)width - 1;
    memcpy(rec, key, n);
    slots[slot] = rec;
    return slot;
}

int src_hash(const char *name, int width, char **slots, int size) {
    (void)width;
    if (!name || !slots || size < 1) return -1;
    char key[kKeySize];
    make_key(name, key);
    int start = key_hash(key, size);
    int slot = start;
    do {
        if (slots[slot] && strcmp(slots[slot], key) == 0) return slot;
        slot = next_slot(slot, size);
    } while (slot != start);
    return -1;
}

}  // extern "C"

int name_fits(const char *kind, const char *name, int width) {
    if (name && strlen(name) < (size_t)width) return 1;
    Kprintf("    !! %s %s の名前は %d バイト以内にしてください。", kind, name ? name : "", width - 1);
    return 0;
}
