// Open-addressing name tables: a slot holds null or a record that starts
// with the normalised name.
#include "defint.h"

#include <string.h>

#include <mutex>
#include <unordered_map>
#include <vector>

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

// ---- Side indexes of the large name tables -------------------------------
//
// An index holds (hash of the key, slot) pairs for one slot array. Every
// slot that holds a key has a pair: the index is built from the table when
// first used, and inserts and keys changed in place add theirs. Pairs whose
// slot no longer holds their key are passed over, so removals need nothing.

namespace {

uint32_t key_fnv(const char *key) {
    uint32_t h = 2166136261u;
    for (const unsigned char *p = (const unsigned char *)key; *p; p++)
        h = (h ^ *p) * 16777619u;
    return h;
}

struct name_ix {
    char **slots = nullptr;
    int size = 0;
    std::vector<uint64_t> ent;   // hash << 32 | (slot + 1); 0 empty
    size_t used = 0;

    void put(uint32_t h, int slot) {
        size_t mask = ent.size() - 1;
        size_t i = h & mask;
        while (ent[i])
            i = (i + 1) & mask;
        ent[i] = (uint64_t)h << 32 | (uint32_t)(slot + 1);
        used++;
    }
    // Pairs of every key in the table, in a capacity that leaves room.
    void build() {
        size_t live = 0;
        for (int s = 0; s < size; s++)
            if (slots[s])
                live++;
        size_t cap = 64;
        while (cap < 4 * (live + 1))
            cap <<= 1;
        ent.assign(cap, 0);
        used = 0;
        for (int s = 0; s < size; s++)
            if (slots[s])
                put(key_fnv(slots[s]), s);
    }
    void add(int slot) {
        if (slot < 0 || slot >= size || !slots[slot])
            return;
        if (2 * (used + 1) > ent.size()) {
            build();  // takes the new key too and drops stale pairs
            return;
        }
        put(key_fnv(slots[slot]), slot);
    }
    // The slot holding key; -1 none; -2 when two slots hold it.
    int find(const char *key) const {
        uint32_t h = key_fnv(key);
        size_t mask = ent.size() - 1;
        int found = -1;
        for (size_t i = h & mask; ent[i]; i = (i + 1) & mask) {
            if ((uint32_t)(ent[i] >> 32) != h)
                continue;
            int s = (int)(uint32_t)ent[i] - 1;
            if (s != found && slots[s] && strcmp(slots[s], key) == 0) {
                if (found >= 0)
                    return -2;
                found = s;
            }
        }
        return found;
    }
};

// Never destroyed: tables may still be freed while the process exits.
std::mutex &ix_lock = *new std::mutex;
std::unordered_map<char **, name_ix> &ix_tab = *new std::unordered_map<char **, name_ix>;

// The index of a slot array, built on first use; call under ix_lock.
name_ix &index_of(char **slots, int size) {
    name_ix &x = ix_tab[slots];
    if (x.slots != slots || x.size != size || x.ent.empty()) {
        x.slots = slots;
        x.size = size;
        x.build();
    }
    return x;
}

}  // namespace

int src_hash_ix(const char *name, char **slots, int size) {
    if (!name || !slots || size < 1) return -1;
    char key[kKeySize];
    make_key(name, key);
    int slot;
    {
        std::lock_guard<std::mutex> g(ix_lock);
        slot = index_of(slots, size).find(key);
    }
    // The same key twice: the probe sequence decides which one answers.
    return slot == -2 ? src_hash(name, PRJ_NAME_WIDTH, slots, size) : slot;
}

int get_hash_ix(const char *name, int width, char **slots, int size) {
    int slot = get_hash(name, width, slots, size);
    if (slot >= 0)
        hash_ix_note(slots, slot, size);
    return slot;
}

void hash_ix_note(char **slots, int slot, int size) {
    if (!slots) return;
    std::lock_guard<std::mutex> g(ix_lock);
    auto it = ix_tab.find(slots);
    if (it == ix_tab.end() || it->second.size != size || it->second.ent.empty())
        return;  // built from the table when first used
    it->second.add(slot);
}

void hash_ix_drop(char **slots) {
    if (!slots) return;
    std::lock_guard<std::mutex> g(ix_lock);
    ix_tab.erase(slots);
}
