// The project's message definition table, message variables, their lists
// and item access by name and position.
#include "tvxcore.h"
#include "msg_int.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

// Names collected for global message variables, read as gmsg_qty entries by API_copy_prj_mvar.
char *gmsg_name[SMSG_MAX];
// Names collected for local ("@") message variables, read as lmsg_qty entries by
// API_copy_prj_mvar.
char *lmsg_name[SMSG_MAX];
int gmsg_qty;
int lmsg_qty;

namespace tvxmsg {

// Frees a definition's item records, their hash keys and the index arrays, then zeroes the counts
// so the record reads as having no items.
static void free_items(smsg_info *rec) {
    if (rec->items) {
        for (int i = 0; i < rec->item_hash_size; ++i) {
            item_info *it = rec->items[i];
            if (!it) continue;
            k_free(it->name);
            k_free(it->value);
            k_free(it);
        }
    }
    if (rec->item_hash)
        for (int i = 0; i < rec->item_hash_size; ++i) k_free(rec->item_hash[i]);
    k_free(rec->items);
    k_free(rec->item_hash);
    k_free(rec->item_ids);
    rec->items = nullptr;
    rec->item_hash = nullptr;
    rec->item_ids = nullptr;
    rec->item_count = 0;
    rec->item_hash_size = 0;
}

// owns_items must be false for message variables, since they share their definition's item arrays.
// The encoded message and proto are always freed.
void free_smsg_record(smsg_info *rec, bool owns_items, bool owns_name) {
    if (!rec) return;
    if (owns_items) free_items(rec);
    if (owns_name) k_free(rec->name);
    k_free(rec->proto);
    k_free(rec->msg);
    k_free(rec);
}

// Calls fn on every message variable record of the project.
template <class F> static void each_msg_var(prj_blk *p, F fn) {
    if (p->smsg_info_tab)
        for (int s = 0; s < SMSG_MAX; ++s) {
            smsg_info *r = p->smsg_info_tab[s];
            if (r && !(r->flags & SMSG_F_VALID)) fn(r);
        }
    for (int pu = 0; pu < PRJ_PU_MAX; ++pu) {
        if (!p->lsmsg_info_tab[pu]) continue;
        for (int s = 0; s < SMSG_MAX; ++s)
            if (p->lsmsg_info_tab[pu][s]) fn(p->lsmsg_info_tab[pu][s]);
    }
}

// Before a definition's items are freed, each other record pointing at the same items array is cut
// loose. This leaves no record holding freed pointers; def_slot 0xFFFF marks "no definition".
void detach_msg_vars(int prj, const smsg_info *def) {
    prj_blk *p = prj_block(prj);
    if (!p || !def || !def->items) return;
    item_info **items = def->items;
    each_msg_var(p, [&](smsg_info *r) {
        if (r == def || r->items != items) return;
        r->items = nullptr;
        r->item_ids = nullptr;
        r->item_hash = nullptr;
        r->item_count = 0;
        r->item_hash_size = 0;
        r->def_slot = 0xFFFF;
    });
}

}  // namespace tvxmsg

using namespace tvxmsg;

namespace {

// Rejects pointer values below 256 and names of MSG_VAR_NAME_WIDTH characters or more.
bool name_ok(const char *name) { return (uintptr_t)name >= 256 && strlen(name) < MSG_VAR_NAME_WIDTH; }

// Local copy of a name without its double quotes.
void unquote(char *out, const char *name) {
    // Names are cut to 64 bytes, so out needs 64 bytes.
    copy_text_cut(out, name, 64);
    strip_double_quote(out);
}

bool is_local_name(const char *name) { return name && name[0] == '@'; }

// Does nothing if the PU's tables already exist. Every id starts as 0xFFFF, meaning free.
void alloc_local_tab(prj_blk *p, int pu) {
    if (p->lsmsg_id_tab[pu]) return;
    p->lsmsg_id_tab[pu] = (uint16_t *)k_malloc(SMSG_MAX * 2);
    memset(p->lsmsg_id_tab[pu], 0xFF, SMSG_MAX * 2);
    p->lsmsg_hash_tab[pu] = (char **)k_calloc(SMSG_MAX * (int)sizeof(char *));
    p->lsmsg_info_tab[pu] = (smsg_info **)k_calloc(SMSG_MAX * (int)sizeof(smsg_info *));
}

bool ensure_tables(int prj) {
    prj_blk *p = prj_block(prj);
    if (!p) return false;
    // API_allocate_prj_smsg_blk may still leave the table null, which is why the pointer is
    // checked again.
    if (!p->smsg_id_tab) API_allocate_prj_smsg_blk(prj);
    return p->smsg_id_tab != nullptr;
}

bool pu_ok(int pu) { return pu >= 0 && pu < PRJ_PU_MAX; }

// The defined message (project table) of a name, null when none.
smsg_info *find_def(int prj, const char *name) {
    int ix = API_src_smsg_ix(prj, 0, name);
    if (ix < 0 || (ix & 0x80000000)) return nullptr;
    return get_smsg_info_ptr_by_ix(prj, 0, ix);
}

// Project-table record or PU 0's local record (for "@" names).
smsg_info *find_any(int prj, int pu, const char *name) {
    int ix = API_src_smsg_ix(prj, pu, name);
    if (ix == -1) return nullptr;
    return get_smsg_info_ptr_by_ix(prj, pu, ix);
}

}  // namespace

// index starts at 0 and follows message order; item_ids maps it to a hash slot in items.
item_info *item_at_index(const smsg_info *r, int index) {
    if (!r || !r->items || !r->item_ids || index < 0 || index >= r->item_count) return nullptr;
    uint16_t slot = r->item_ids[index];
    if (slot == 0xFFFF || slot >= r->item_hash_size) return nullptr;
    return r->items[slot];
}

// Quotes are stripped and the name is looked up in the item hash; null is returned when not found
// or when the name has 64 or more characters.
item_info *item_by_name(const smsg_info *r, const char *item) {
    if (!r || !r->item_hash || !item || strlen(item) >= 64) return nullptr;
    char nm[64];
    unquote(nm, item);
    int s = src_hash(nm, NAME_KEY, r->item_hash, r->item_hash_size);
    if (s < 0) return nullptr;
    return r->items[s];
}

// Names starting with '@' are searched in the PU's local table, and the slot comes back with
// SMSG_LOCAL_BIT set. Other names are searched in the project table and come back as a plain slot.
// -1 means not found or bad input.
int API_src_smsg_ix(int prj, int pu, const char *name) {
    prj_blk *p = prj_block(prj);
    if (!p || !name_ok(name)) return -1;
    char nm[64];
    unquote(nm, name);
    if (is_local_name(nm)) {
        if (!pu_ok(pu) || !p->lsmsg_hash_tab[pu]) return -1;
        int s = src_hash(nm, 64, p->lsmsg_hash_tab[pu], SMSG_MAX);
        return s < 0 ? -1 : (int)(s | SMSG_LOCAL_BIT);
    }
    if (!p->smsg_hash_tab) return -1;
    return src_hash(nm, 64, p->smsg_hash_tab, SMSG_MAX);
}

// Returns the record's id rather than its slot, keeping the local bit for local names.
int API_src_smsg_id(int prj, int pu, const char *name) {
    int ix = API_src_smsg_ix(prj, pu, name);
    if (ix == -1) return -1;
    smsg_info *r = get_smsg_info_ptr_by_ix(prj, pu, ix);
    if (!r) return -1;
    return (ix & 0x80000000) ? (int)(r->id | SMSG_LOCAL_BIT) : r->id;
}

int get_smsg_var_flag(const char *name) { return is_local_name(name) ? SMSG_F_LVAR : SMSG_F_GVAR; }

// kind 2 selects the project table; any other kind selects the PU's local table.
uint16_t *get_smsg_id_tab_ptr(int prj, int pu, int kind) {
    prj_blk *p = prj_block(prj);
    if (!p) return nullptr;
    if (kind == 2) return p->smsg_id_tab;
    return pu_ok(pu) ? p->lsmsg_id_tab[pu] : nullptr;
}

smsg_info **get_smsg_info_tab_ptr(int prj, int pu, int kind) {
    prj_blk *p = prj_block(prj);
    if (!p) return nullptr;
    if (kind == 2) return p->smsg_info_tab;
    return pu_ok(pu) ? p->lsmsg_info_tab[pu] : nullptr;
}

// A negative ix is treated as local and masked down to a slot in the PU's table; a non-negative ix
// indexes the project table.
smsg_info *get_smsg_info_ptr_by_ix(int prj, int pu, int ix) {
    prj_blk *p = prj_block(prj);
    if (!p) return nullptr;
    if (ix < 0) {
        if (!pu_ok(pu) || !p->lsmsg_info_tab[pu]) return nullptr;
        return p->lsmsg_info_tab[pu][ix & 0x3FFF & (SMSG_MAX - 1)];
    }
    if (!p->smsg_info_tab || ix >= SMSG_MAX) return nullptr;
    return p->smsg_info_tab[ix];
}

// Refuses a name that is already present. On success the record is copied shallowly into a new
// allocation, so the table's copy takes over rec's name and proto pointers, and ids[id] records
// the slot. Returns the slot, or -1.
int reg_smsg_hash(int prj, int pu, const char *name, const smsg_info *rec) {
    prj_blk *p = prj_block(prj);
    if (!p || !rec || !name_ok(name)) return -1;
    bool local = is_local_name(name);
    if (local && (!pu_ok(pu) || !p->lsmsg_hash_tab[pu])) return -1;
    if (!local && !p->smsg_hash_tab) return -1;
    char **hash = local ? p->lsmsg_hash_tab[pu] : p->smsg_hash_tab;
    smsg_info **recs = local ? p->lsmsg_info_tab[pu] : p->smsg_info_tab;
    uint16_t *ids = local ? p->lsmsg_id_tab[pu] : p->smsg_id_tab;
    if (src_hash(name, 64, hash, SMSG_MAX) >= 0) return -1;
    // Local ids have their top bit masked off before being range-checked.
    int id = local ? (rec->id & 0x7FFF) : rec->id;
    if (id >= SMSG_MAX) return -1;
    int s = get_hash(name, 64, hash, SMSG_MAX);
    if (s < 0) return -1;
    smsg_info *copy = (smsg_info *)k_malloc(sizeof(smsg_info));
    *copy = *rec;
    recs[s] = copy;
    ids[id] = (uint16_t)s;
    return s;
}

// Returns the lowest free id, or -1 when every id is taken.
int get_prj_new_mvar_id(int prj, int pu, int kind) {
    uint16_t *ids = get_smsg_id_tab_ptr(prj, pu, kind == SMSG_F_LVAR ? 4 : 2);
    if (!ids) return -1;
    for (int i = 0; i < SMSG_MAX; ++i)
        if (ids[i] == 0xFFFF) return i;
    return -1;
}

// Registers a message variable {kind, id, owned name and proto}; the slot,
// or -1 (nothing kept) when the name is present or the table full.
static int reg_mvar(int prj, int pu, const char *name, int kind, int id, const char *proto) {
    smsg_info rec;
    memset(&rec, 0, sizeof rec);
    rec.flags = kind;
    rec.id = (uint16_t)id;
    rec.def_slot = 0xFFFF;
    rec.name = k_strdup(name);
    rec.proto = k_strdup(proto);
    int s = reg_smsg_hash(prj, pu, name, &rec);
    // The copy was not made, so the duplicated strings would otherwise leak.
    if (s < 0) {
        k_free(rec.name);
        k_free(rec.proto);
    }
    return s;
}

int API_make_prj_a_mvar(int prj, int pu, const char *name, const char *proto) {
    prj_blk *p = prj_block(prj);
    // The name must fit in MSG_VAR_NAME_WIDTH; name_fits logs with the given label when it does
    // not.
    if (!p || (uintptr_t)name < 256 || !name_fits("変数", name, MSG_VAR_NAME_WIDTH)) return -1;
    char nm[64];
    unquote(nm, name);
    int kind = get_smsg_var_flag(nm);
    if (!ensure_tables(prj)) return -1;
    // A local ("@") variable needs a valid PU, whose table is created on first use.
    if (kind == SMSG_F_LVAR) {
        if (!pu_ok(pu)) return -1;
        alloc_local_tab(p, pu);
    }
    int id = get_prj_new_mvar_id(prj, pu, kind);
    if (id < 0) {
        Kprintf("変数 %s は登録できませんでした。", nm);
        return -1;
    }
    char pr[64] = "";
    // An invalid proto is dropped and an empty string is stored instead.
    if (proto && name_ok(proto)) unquote(pr, proto);
    if (reg_mvar(prj, pu, nm, kind, id, pr) < 0) {
        Kprintf("変数 %s は登録できませんでした。", nm);
        return -1;
    }
    return 0;
}

// Registers names into the project table or PU 0's local table. Ids are handed out upward from
// first_id, skipping ids already taken, and null names are skipped. A full table logs overflow and
// returns -1. A duplicate name is skipped, or returns -2 when dup_fails is set.
int tvxmsg::reg_msg_var_names(int prj, char *const *names, int qty, int kind, int first_id,
                              const char *overflow, bool dup_fails) {
    prj_blk *p = prj_block(prj);
    if (!p) return -1;
    if (kind == SMSG_F_LVAR) alloc_local_tab(p, 0);
    const uint16_t *ids = kind == SMSG_F_LVAR ? p->lsmsg_id_tab[0] : p->smsg_id_tab;
    if (!ids) return -1;
    int id = first_id < 0 ? 0 : first_id;
    for (int i = 0; i < qty && i < SMSG_MAX; ++i) {
        if (!names[i]) continue;
        while (id < SMSG_MAX && ids[id] != 0xFFFF) ++id;
        if (id >= SMSG_MAX) {
            Kprintf("%s", overflow);
            return -1;
        }
        if (reg_mvar(prj, 0, names[i], kind, id, nullptr) < 0) {
            if (!dup_fails) continue;
            Kprintf("!! message var name = %s is multi-defined error", names[i]);
            return -2;
        }
        ++id;
    }
    return 0;
}

// Always returns 0. Globals are registered first, then locals, and duplicate names are silently
// skipped.
int API_copy_prj_mvar(int prj) {
    if (!prj_block(prj)) {
        Kprintf("prj_tab[%d] not allocated", prj);
        return 0;
    }
    if (!ensure_tables(prj)) return 0;
    reg_msg_var_names(prj, gmsg_name, gmsg_qty, SMSG_F_GVAR, 0, "msg var id overflow", false);
    reg_msg_var_names(prj, lmsg_name, lmsg_qty, SMSG_F_LVAR, 0, "local msg var id overflow", false);
    return 0;
}

// Local records share item arrays, so only their names, protos and messages are freed.
static void free_local_tab(prj_blk *p, int pu) {
    if (p->lsmsg_info_tab[pu])
        for (int s = 0; s < SMSG_MAX; ++s)
            free_smsg_record(p->lsmsg_info_tab[pu][s], false, true);
    if (p->lsmsg_hash_tab[pu])
        for (int s = 0; s < SMSG_MAX; ++s) k_free(p->lsmsg_hash_tab[pu][s]);
    k_free(p->lsmsg_info_tab[pu]);
    k_free(p->lsmsg_hash_tab[pu]);
    k_free(p->lsmsg_id_tab[pu]);
    p->lsmsg_info_tab[pu] = nullptr;
    p->lsmsg_hash_tab[pu] = nullptr;
    p->lsmsg_id_tab[pu] = nullptr;
}

// Replaces a PU's local table with a copy of PU 0's. The id table is copied whole, but the record
// walk stops at the first free id. Copies share item pointers and start with no encoded message.
void API_copy_lmvar_from_pu0(int prj, int pu) {
    prj_blk *p = prj_block(prj);
    if (!p || !pu_ok(pu) || pu == 0 || !p->lsmsg_id_tab[0]) return;
    free_local_tab(p, pu);
    alloc_local_tab(p, pu);
    memcpy(p->lsmsg_id_tab[pu], p->lsmsg_id_tab[0], SMSG_MAX * 2);
    for (int id = 0; id < SMSG_MAX; ++id) {
        uint16_t s = p->lsmsg_id_tab[0][id];
        if (s == 0xFFFF) break;
        smsg_info *src = p->lsmsg_info_tab[0][s];
        if (!src) continue;
        smsg_info *c = (smsg_info *)k_malloc(sizeof(smsg_info));
        *c = *src;
        c->msg = nullptr;
        c->msg_len = 0;
        // Copies own their texts so that a PU 0 record may go first.
        c->name = k_strdup(src->name);
        c->proto = k_strdup(src->proto);
        p->lsmsg_info_tab[pu][s] = c;
        if (p->lsmsg_hash_tab[0][s]) {
            char *h = (char *)k_calloc(64);
            // The key is copied up to 63 characters into a zeroed 64-byte buffer, so it stays
            // terminated.
            memcpy(h, p->lsmsg_hash_tab[0][s], strnlen(p->lsmsg_hash_tab[0][s], 63));
            p->lsmsg_hash_tab[pu][s] = h;
        }
    }
}

// *msg points into the record's own buffer, which a later rebuild or put may replace. name_out
// needs 65 bytes.
int API_get_a_msg(int prj, int id, char *name_out, unsigned char **msg, int *msg_len) {
    prj_blk *p = prj_block(prj);
    if (!p || !p->smsg_id_tab || id < 0 || id >= SMSG_MAX) return -1;
    uint16_t s = p->smsg_id_tab[id];
    if (s == 0xFFFF || !p->smsg_info_tab[s]) return -1;
    smsg_info *r = p->smsg_info_tab[s];
    if (name_out) copy_text_cut(name_out, r->name, 65);
    if (msg) *msg = r->msg;
    if (msg_len) *msg_len = r->msg_len;
    return 0;
}

// Only a definition qualifies; local names and global variables give -1.
int API_get_sxfy(int prj, const char *name, int *stream, int *function) {
    if (!name_ok(name)) return -1;
    char nm[64];
    unquote(nm, name);
    if (is_local_name(nm)) return -1;
    smsg_info *r = find_def(prj, nm);
    if (!r) return -1;
    if (stream) *stream = r->stream;
    if (function) *function = r->function;
    return 0;
}

int API_get_item_qty(int prj, const char *name) {
    // Looks in PU 0's local table for '@' names; list items are included in the count.
    smsg_info *r = find_any(prj, 0, name);
    return r ? r->item_count : -1;
}

static_assert(MSG_LIST_NAME_SIZE == MSG_VAR_NAME_WIDTH, "a list entry holds every accepted name");

// Every entry gets its name, id, stream and function (a picker filters the
// defined messages by the function); the encoded message only when asked.
static void fill_entry(msg_list_entry *e, const smsg_info *r, bool all) {
    copy_text_cut(e->name, r->name, sizeof e->name);
    e->id = r->id;
    e->stream = r->stream;
    e->function = r->function;
    if (!all) return;
    e->msg = r->msg;
    e->msg_len = r->msg_len;
}

// kind 0 or 1 lists defined messages, kind 2 global variables and kind 4 PU 0's local variables.
// Other kinds give 0. entries must have room for every match; the number filled is returned.
int API_get_msg_list(int prj, int kind, msg_list_entry *entries) {
    prj_blk *p = prj_block(prj);
    if (!p || !entries) return 0;
    int n = 0;
    if (kind == 0 || kind == 1 || kind == 2) {
        uint32_t want = kind == 2 ? SMSG_F_GVAR : SMSG_F_VALID;
        each_by_id(p->smsg_id_tab, p->smsg_info_tab, [&](smsg_info *r) {
            if (r->flags & want) fill_entry(&entries[n++], r, false);
        });
    } else if (kind == 4) {
        each_by_id(p->lsmsg_id_tab[0], p->lsmsg_info_tab[0], [&](smsg_info *r) {
            if (r->flags & SMSG_F_LVAR) fill_entry(&entries[n++], r, false);
        });
    }
    return n;
}

// A record with channel 0 matches any ch. A negative side accepts both sides; otherwise e_bit must
// equal side exactly.
static int list_by_ch(int prj, int ch, int side, msg_list_entry *entries) {
    prj_blk *p = prj_block(prj);
    if (!p || !entries) return 0;
    int n = 0;
    each_by_id(p->smsg_id_tab, p->smsg_info_tab, [&](smsg_info *r) {
        if (!(r->flags & SMSG_F_VALID)) return;
        if (r->channel != 0 && r->channel != ch) return;
        if (side >= 0 && r->e_bit != side) return;
        fill_entry(&entries[n++], r, true);
    });
    return n;
}

int API_get_msg_list_by_ch(int prj, int ch, msg_list_entry *entries) {
    return list_by_ch(prj, ch, -1, entries);
}

int API_get_msg_list_by_ch_side(int prj, int ch, int side, msg_list_entry *entries) {
    // Only the 0x80 bit of side is kept, so e_bit is compared with 0 or 0x80.
    return list_by_ch(prj, ch, side & 0x80, entries);
}

// A nonzero side selects records with e_bit set; zero selects records with e_bit clear.
static bool side_of(const smsg_info *r, int side) {
    return side ? r->e_bit != 0 : r->e_bit == 0;
}

// Writes each distinct stream/function pair once, sorted, as two bytes; S1F3 and S1F1 give 01 01
// 01 03. Pairs with stream or function 0 are left out. Returns the number of pairs.
int API_get_msgid_list(int prj, int side, unsigned char *pairs) {
    prj_blk *p = prj_block(prj);
    if (!p || !pairs) return 0;
    std::vector<int> sf;
    each_by_id(p->smsg_id_tab, p->smsg_info_tab, [&](smsg_info *r) {
        if (!(r->flags & SMSG_F_VALID) || !side_of(r, side)) return;
        if (r->stream == 0 || r->function == 0) return;
        sf.push_back(r->stream * 256 + r->function);
    });
    std::sort(sf.begin(), sf.end());
    sf.erase(std::unique(sf.begin(), sf.end()), sf.end());
    for (size_t i = 0; i < sf.size(); ++i) {
        pairs[2 * i] = (unsigned char)(sf[i] >> 8);
        pairs[2 * i + 1] = (unsigned char)sf[i];
    }
    return (int)sf.size();
}

// Fills slots in id order with each definition of the side that has this stream and function;
// slots must have room for them all.
int API_src_msg_by_sf(int prj, int side, int stream, int function, int *slots) {
    prj_blk *p = prj_block(prj);
    if (!p || !slots || !p->smsg_id_tab) return 0;
    int n = 0;
    for (int id = 0; id < SMSG_MAX; ++id) {
        uint16_t s = p->smsg_id_tab[id];
        if (s == 0xFFFF || !p->smsg_info_tab[s]) continue;
        smsg_info *r = p->smsg_info_tab[s];
        if (!(r->flags & SMSG_F_VALID) || !side_of(r, side)) continue;
        if (r->stream == stream && r->function == function) slots[n++] = s;
    }
    return n;
}

// index starts at 0. The name is cut to 21 bytes, min and max are reported only for data items,
// and data is read from the encoded message.
int API_get_item_info_by_pos(int prj, int id, int index, int *code, int *len, int *min, int *max,
                             unsigned char *data, char *name_out) {
    prj_blk *p = prj_block(prj);
    if (!p || !p->smsg_id_tab || id < 0 || id >= SMSG_MAX) return -1;
    uint16_t s = p->smsg_id_tab[id];
    if (s == 0xFFFF || !p->smsg_info_tab[s]) return -1;
    smsg_info *r = p->smsg_info_tab[s];
    item_info *it = item_at_index(r, index);
    if (!it) return -1;
    if (name_out) copy_text_cut(name_out, it->name ? it->name : "", 21);
    if (code) *code = it->code;
    if (len) *len = it->len;
    if (it->code != 0) {
        if (min) *min = it->min;
        if (max) *max = it->max;
    }
    if (it->len > 0 && data && r->msg) {
        int l = 0, c = 0;
        API_get_item_data_by_pos(r->msg, r->msg_len, index, data, &l, &c);
    }
    return 0;
}

// Rebuilds a message's encoded form from its item records; false when it
// would not fit in max_msg_size (the message is then unchanged).
static bool rebuild_msg(smsg_info *r) {
    int size = max_msg_size;
    if (size < MSG_HEAD_LEN) return false;
    unsigned char *w = (unsigned char *)k_calloc(size);
    // The old header is kept when there is one; otherwise stream|w_bit and function go into bytes
    // 2 and 3 and the rest stays zero.
    if (r->msg && r->msg_len >= MSG_HEAD_LEN)
        memcpy(w, r->msg, MSG_HEAD_LEN);
    else
        w[2] = (unsigned char)(r->stream | r->w_bit), w[3] = r->function;
    int pos = MSG_HEAD_LEN;
    for (int i = 0; i < r->item_count && pos >= 0; ++i) {
        item_info *it = item_at_index(r, i);
        if (!it) break;
        pos = put_item_head(w, pos, size, it->code, it->len);
        // A list writes only its head, since its len counts children.
        if (pos < 0 || it->code == 0) continue;
        if (it->len > size - pos) {
            pos = -1;
            break;
        }
        // When bufsize is below len, the bytes beyond it stay zero from the calloc.
        if (it->value) memcpy(w + pos, it->value, std::min(it->len, it->bufsize));
        pos += it->len;
    }
    if (pos < 0) {
        k_free(w);
        return false;
    }
    k_free(r->msg);
    r->msg = (unsigned char *)k_malloc(pos);
    memcpy(r->msg, w, pos);
    r->msg_len = pos;
    k_free(w);
    return true;
}

// A message variable shares its definition's item records: a put changes
// only the item at position pos of its own message (n bytes of data).
static int put_into_var_msg(smsg_info *r, int pos, int code, const unsigned char *data, int n) {
    unsigned char *hdr = nullptr, *old = nullptr;
    int len = 0, c = -1;
    if (API_get_item_addr_by_pos(r->msg, r->msg_len, pos, &hdr, &old, &len, &c) != 0 || c != code)
        return -1;
    // The message is split into the bytes before the item, the old item and the rest. For an item
    // at offset 10 with a one-byte length of 4, after = 10+1+1+4 = 16.
    size_t before = (size_t)(hdr - r->msg);
    size_t after = before + 1 + (hdr[0] & 3) + (size_t)len;
    if (after > (size_t)r->msg_len) return -1;
    size_t rest = (size_t)r->msg_len - after;
    // The new head size follows the new length, so everything after the item may shift.
    int head = 1 + len_bytes(n);
    long long total = (long long)before + head + n + (long long)rest;
    if (total > max_msg_size) return -1;
    unsigned char *m = (unsigned char *)k_malloc((int)total);
    memcpy(m, r->msg, before);
    put_item_head(m, (int)before, (int)total, code, n);
    if (n) memcpy(m + before + head, data, n);
    memcpy(m + before + head + n, r->msg + after, rest);
    k_free(r->msg);
    r->msg = m;
    r->msg_len = (int)total;
    return 0;
}

// Guards the encoded bytes of messages: a writer swaps them, a sender
// copies them, each wholly under the lock.
static std::recursive_mutex msg_data_mutex;

// Paired with API_unlock_msg_data. The mutex is recursive, so a holder may still call functions
// here that lock it.
void API_lock_msg_data(void) { msg_data_mutex.lock(); }

void API_unlock_msg_data(void) { msg_data_mutex.unlock(); }

// pos starts at 1. n is cut to bufsize and to whole elements: U2 with nbytes 5 and bufsize 8 gives
// n 4 and count 2. A variable, having neither SMSG_F_VALID nor SMSG_F_INVALID, only has its own
// message spliced. A definition updates its item record and rebuilds its message, restoring the
// old value, len and count when the rebuild fails.
int API_put_a_item_data_by_pos(int prj, int pu, const char *name, int pos,
                               const unsigned char *data, int nbytes) {
    std::lock_guard<std::recursive_mutex> hold(msg_data_mutex);
    smsg_info *r = find_any(prj, pu, name);
    if (!r || nbytes < 0 || (nbytes > 0 && !data)) return -1;
    item_info *it = item_at_index(r, pos - 1);
    if (!it || it->code == 0 || !it->value) return -1;
    int el = elem_len_of(it->code);
    int n = std::min(nbytes, it->bufsize);
    n -= n % (el ? el : 1);
    if (!(r->flags & (SMSG_F_VALID | SMSG_F_INVALID))) return put_into_var_msg(r, pos, it->code, data, n);
    int old_len = it->len, old_count = it->count;
    std::vector<unsigned char> old(it->value, it->value + it->bufsize);
    memcpy(it->value, data, n);
    it->count = n / (el ? el : 1);
    it->len = n;
    if (!rebuild_msg(r)) {
        memcpy(it->value, old.data(), old.size());
        it->len = old_len;
        it->count = old_count;
        return -1;
    }
    return 0;
}

// A list entry's value holds its child count as a 4-byte host-order int. A data item's value is
// taken from the encoded message when the lengths agree, and from the item record otherwise.
static void name_entry(item_name_entry *e, const item_info *it, const smsg_info *r) {
    e->name = k_strdup(it->name ? it->name : "");
    e->code = it->code;
    e->dtype = API_icode_to_dtype(it->code);
    if (it->code == 0) {
        e->len = 4;
        e->value = (unsigned char *)k_calloc(5);
        int32_t cnt = it->len;
        memcpy(e->value, &cnt, 4);
        return;
    }
    e->len = it->len;
    e->value = (unsigned char *)k_calloc(it->len + 1);
    // The value as the encoded message holds it.
    int l = 0, c = 0;
    // One extra byte leaves room for the null that API_get_item_data_by_pos adds to A and J data.
    std::vector<unsigned char> buf(r->msg_len + 1);
    if (r->msg && API_get_item_data_by_pos(r->msg, r->msg_len, it->index, buf.data(), &l, &c) == 0 &&
        l == it->len)
        memcpy(e->value, buf.data(), l);
    else if (it->value)
        memcpy(e->value, it->value, std::min(it->len, it->bufsize));
}

// Fills up to max entries in message order and returns how many. Each entry owns its name and
// value; release them with free_item_name_list.
int API_get_item_name_list(int prj, int id, item_name_entry *entries, int max) {
    prj_blk *p = prj_block(prj);
    if (!p || !p->smsg_id_tab || id < 0 || id >= SMSG_MAX || !entries) return -1;
    uint16_t s = p->smsg_id_tab[id];
    if (s == 0xFFFF || !p->smsg_info_tab[s]) return -1;
    smsg_info *r = p->smsg_info_tab[s];
    int n = 0;
    for (int i = 0; i < r->item_count && n < max; ++i) {
        item_info *it = item_at_index(r, i);
        if (!it) break;
        name_entry(&entries[n++], it, r);
    }
    return n;
}

// Frees the texts and values of n entries; the array itself is the caller's.
void free_item_name_list(item_name_entry *entries, int n) {
    if (!entries) return;
    for (int i = 0; i < n; ++i) {
        k_free_ptr((void **)&entries[i].name);
        k_free_ptr((void **)&entries[i].value);
    }
}

// Collects each item name once across all definitions, comparing upper-cased. The first occurrence
// in id order wins, and the number of entries is returned.
int API_get_all_msg_item_list(int prj, item_name_entry *entries, int max) {
    prj_blk *p = prj_block(prj);
    if (!p || !p->smsg_id_tab || !entries) return 0;
    int n = 0;
    std::unordered_set<std::string> seen;   // names collected, upper-cased
    for (int id = 0; id < SMSG_MAX && n < max; ++id) {
        uint16_t s = p->smsg_id_tab[id];
        if (s == 0xFFFF || !p->smsg_info_tab[s]) continue;
        smsg_info *r = p->smsg_info_tab[s];
        for (int i = 0; i < r->item_count && n < max; ++i) {
            item_info *it = item_at_index(r, i);
            if (!it) break;
            const char *nm = it->name ? it->name : "";
            std::vector<char> up(nm, nm + strlen(nm) + 1);
            lower_to_upper_str(up.data());
            std::string key(up.data());
            if (seen.insert(key).second) name_entry(&entries[n++], it, r);
        }
    }
    return n;
}

// Creates a variable "m_"+trimmed name for each entry, skipping names that start with '&'. Numeric
// values are converted from wire order with copy_BE_LE; text gets an area of at least
// DT_TEXT_AREA. Returns -1 at the first variable that cannot be created, keeping those made before
// it.
int API_reg_item_name_as_var(int prj, int n, item_name_entry *entries) {
    if (!prj_block(prj) || !entries) return -1;
    for (int i = 0; i < n; ++i) {
        item_name_entry *e = &entries[i];
        if (!e->name || e->name[0] == '&') continue;
        char vn[80] = "m_";
        char nm[64];
        copy_text_cut(nm, e->name, sizeof nm);
        trim(nm);
        strncat(vn, nm, sizeof vn - 3);
        int dl = get_dt_length(e->dtype);
        // The count is in elements when the data type has a size, else in bytes.
        int count = dl > 0 ? e->len / dl : e->len;
        if (make_prj_a_var(prj, 0, e->dtype, get_prp_id_by_dtype(e->dtype), vn, count,
                           "msg item variable", 0) < 0)
            return -1;
        if (e->len <= 0 || !e->value) continue;
        var_info *v = get_var_info_ptr(prj, 0, vn);
        if (!v) continue;
        if (API_char_type_check(e->dtype) != 0) {
            void *area = make_data_area(e->dtype, count);
            copy_BE_LE(e->dtype, area, e->value, count * dl);
            k_free(v->value);
            v->value = area;
            v->count = count;
        } else {
            // Never smaller than a text variable's usual area.
            void *area = k_calloc(e->len + 1 > DT_TEXT_AREA ? e->len + 1 : DT_TEXT_AREA);
            memcpy(area, e->value, e->len);
            k_free(v->value);
            v->value = area;
            v->count = e->len;
        }
    }
    return 0;
}

int API_setup_msg_item_var(int prj) {
    std::vector<item_name_entry> list(SMSG_MAX);
    // At most SMSG_MAX entries are collected.
    int n = API_get_all_msg_item_list(prj, list.data(), SMSG_MAX);
    int r = API_reg_item_name_as_var(prj, n, list.data());
    free_item_name_list(list.data(), n);
    // Returns the number of names exported, or the negative result of registration.
    return r < 0 ? r : n;
}

void API_make_msg_invalid(int prj, const char *name) {
    prj_blk *p = prj_block(prj);
    int ix = API_src_smsg_ix(prj, 0, name);
    if (!p || ix < 0 || (ix & 0x80000000)) return;
    smsg_info *r = p->smsg_info_tab[ix];
    // Only a defined message: a variable's items belong to its definition.
    if (!r || !(r->flags & SMSG_F_VALID)) return;
    // The flag is replaced by SMSG_F_INVALID alone, so the definition stops matching anything that
    // tests SMSG_F_VALID.
    r->flags = SMSG_F_INVALID;
    // '&' replaces the first character of both the record's name and its hash key.
    if (r->name && r->name[0]) r->name[0] = '&';
    if (p->smsg_hash_tab[ix] && p->smsg_hash_tab[ix][0]) p->smsg_hash_tab[ix][0] = '&';
}

// A local name frees PU 0's record and clears its id and key; local records never own items. A
// project record that is a definition (valid or invalidated) owns its items, so variables sharing
// them are detached first.
void delete_a_smsg(int prj, const char *name) {
    prj_blk *p = prj_block(prj);
    if (!p || !name_ok(name)) return;
    int ix = API_src_smsg_ix(prj, 0, name);
    if (ix == -1) return;
    if (ix & 0x80000000) {
        int s = ix & (SMSG_MAX - 1);
        smsg_info *r = p->lsmsg_info_tab[0][s];
        if (r && r->id < SMSG_MAX) p->lsmsg_id_tab[0][r->id & 0x7FFF] = 0xFFFF;
        free_smsg_record(r, false, true);
        p->lsmsg_info_tab[0][s] = nullptr;
        k_free_ptr((void **)&p->lsmsg_hash_tab[0][s]);
        return;
    }
    smsg_info *r = p->smsg_info_tab[ix];
    if (!r) return;
    // An invalidated message still owns its items.
    bool def = (r->flags & (SMSG_F_VALID | SMSG_F_INVALID)) != 0;
    if (def) detach_msg_vars(prj, r);
    if (r->id < SMSG_MAX) p->smsg_id_tab[r->id] = 0xFFFF;
    free_smsg_record(r, def, true);
    p->smsg_info_tab[ix] = nullptr;
    k_free_ptr((void **)&p->smsg_hash_tab[ix]);
}

void term_smsg_tab(int prj) {
    prj_blk *p = prj_block(prj);
    if (!p || !p->smsg_id_tab) return;
    if (p->smsg_info_tab)
        for (int s = 0; s < SMSG_MAX; ++s) {
            smsg_info *r = p->smsg_info_tab[s];
            if (r) free_smsg_record(r, (r->flags & (SMSG_F_VALID | SMSG_F_INVALID)) != 0, true);
        }
    if (p->smsg_hash_tab)
        for (int s = 0; s < SMSG_MAX; ++s) k_free(p->smsg_hash_tab[s]);
    k_free_ptr((void **)&p->smsg_info_tab);
    k_free_ptr((void **)&p->smsg_hash_tab);
    k_free_ptr((void **)&p->smsg_id_tab);
    for (int pu = 0; pu < PRJ_PU_MAX; ++pu) free_local_tab(p, pu);
    p->msg_capacity = 0;
}

void API_free_all_smsg_tab(int prj) { term_smsg_tab(prj); }

// Only clears the pointers and frees nothing, so it must run before any table is allocated.
int API_init_all_smsg_tab(void) {
    for (int i = 0; i < PRJ_TAB_SIZE; ++i) {
        prj_blk *p = prj_tab[i];
        if (!p) continue;
        p->smsg_id_tab = nullptr;
        p->smsg_hash_tab = nullptr;
        p->smsg_info_tab = nullptr;
        for (int pu = 0; pu < PRJ_PU_MAX; ++pu) {
            p->lsmsg_id_tab[pu] = nullptr;
            p->lsmsg_hash_tab[pu] = nullptr;
            p->lsmsg_info_tab[pu] = nullptr;
        }
    }
    return 0;
}

void API_print_msg_info(int prj) {
    prj_blk *p = prj_block(prj);
    if (!p || !p->smsg_id_tab) return;
    int k = 0;
    for (int id = 0; id < SMSG_MAX; ++id) {
        uint16_t s = p->smsg_id_tab[id];
        if (s == 0xFFFF || !p->smsg_info_tab[s]) continue;
        smsg_info *r = p->smsg_info_tab[s];
        Kprintf("---- %3d x=%03x (%d) name=%s adr=%x minfo=%x", k++, s, s, r->name ? r->name : "",
                (unsigned)(uintptr_t)r->msg, (unsigned)(uintptr_t)r);
        Kprintf("     flag = x%02x   id = %d", r->flags, r->id);
        Kprintf("     name = %s  adr=%x   S%dF%d W=x%x E=x%x", r->name ? r->name : "",
                (unsigned)(uintptr_t)r->name, r->stream, r->function, r->w_bit, r->e_bit);
        Kprintf("     msg_len = %d ch_no = %02x", r->msg_len, r->channel);
        Kprintf("     i_qty=%d      hash_size = %d", r->item_count, r->item_hash_size);
        if (r->msg) hex_dump("", r->msg, std::min(r->msg_len, 256));
    }
}

void print_smsg_info(int prj, int pu) {
    prj_blk *p = prj_block(prj);
    if (!p || !pu_ok(pu) || !p->lsmsg_id_tab[pu]) return;
    Kprintf("------ smsg info list ---------------------");
    // Only the first 512 ids are listed.
    for (int id = 0; id < 512; ++id) {
        uint16_t s = p->lsmsg_id_tab[pu][id];
        if (s == 0xFFFF || !p->lsmsg_info_tab[pu][s]) continue;
        Kprintf("-- id=%d name=%s", id, p->lsmsg_info_tab[pu][s]->name);
    }
}

// ---- Message variables and item access -------------------------------------

void set_msg_info(int prj, smsg_info *var, const smsg_info *def) {
    if (!var || !def || var == def) return;
    std::lock_guard<std::recursive_mutex> hold(msg_data_mutex);
    prj_blk *p = prj_block(prj);
    unsigned char *m = nullptr;
    if (def->msg && def->msg_len > 0) {
        m = (unsigned char *)k_malloc(def->msg_len);
        memcpy(m, def->msg, def->msg_len);
    }
    k_free(var->msg);
    var->msg = m;
    var->msg_len = m ? def->msg_len : 0;
    uint16_t slot = def->def_slot;
    if ((def->flags & SMSG_F_VALID) && p && p->smsg_id_tab && def->id < SMSG_MAX)
        slot = p->smsg_id_tab[def->id];
    var->stream = def->stream;
    var->function = def->function;
    var->w_bit = def->w_bit;
    var->e_bit = def->e_bit;
    hold_items(var, def, slot);
}

// Copies pointers only: var shares def's arrays and must not free them, which free_smsg_record
// respects when owns_items is false.
void tvxmsg::hold_items(smsg_info *var, const smsg_info *def, uint16_t slot) {
    var->def_slot = slot;
    var->item_count = def->item_count;
    var->item_hash_size = def->item_hash_size;
    var->items = def->items;
    var->item_ids = def->item_ids;
    var->item_hash = def->item_hash;
}

// Returns the item's code, which is 0 for a list, so only -1 means failure.
int API_get_item_code_by_name(int prj, const char *msg, const char *item, int *code, int *dtype,
                              int *len, int *min, int *max, int *item_no) {
    smsg_info *r = find_any(prj, 0, msg);
    if (!r) {
        Kprintf("    !! ﾒｯｾｰｼﾞは定義されていません。");
        return -1;
    }
    item_info *it = item_by_name(r, item);
    if (!it) {
        Kprintf("    !! %s ｱｲﾃﾑはありません。", item ? item : "");
        return -1;
    }
    if (code) *code = it->code;
    if (dtype) *dtype = API_icode_to_dtype(it->code);
    if (len) *len = it->len;
    if (min) *min = it->min;
    if (max) *max = it->max;
    if (item_no) *item_no = it->item_no;
    return it->code;
}

int API_get_item_dt_by_name(int prj, const char *msg, const char *item) {
    int code = 0, dt = 0;
    if (API_get_item_code_by_name(prj, msg, item, &code, &dt, nullptr, nullptr, nullptr, nullptr) < 0)
        return -1;
    return dt;
}

// pos starts at 1. A variable is checked against its definition through def_slot for the item
// count and min/max. Code and length come from the record's own encoded message, so a spliced
// length is the one reported.
int API_get_item_code_by_pos(int prj, const char *msg, int pos, int *code, int *dtype, int *len,
                             int *min, int *max) {
    smsg_info *r = find_any(prj, 0, msg);
    if (!r) return -1;
    const smsg_info *def = r;
    if (!(r->flags & SMSG_F_VALID)) {
        if (r->def_slot == 0xFFFF) return -1;
        def = get_smsg_info_ptr_by_ix(prj, 0, r->def_slot);
        if (!def) return -1;
    }
    if (pos < 1 || pos > def->item_count || !r->msg) return -1;
    unsigned char *hdr, *data;
    int l = 0, c = 0;
    if (API_get_item_addr_by_pos(r->msg, r->msg_len, pos, &hdr, &data, &l, &c) != 0) return -1;
    item_info *it = item_at_index(def, pos - 1);
    if (code) *code = c;
    if (dtype) *dtype = API_icode_to_dtype(c);
    if (len) *len = l;
    if (min) *min = it ? it->min : 0;
    if (max) *max = it ? it->max : -1;
    return c;
}

int API_get_item_dt_by_pos(int prj, const char *msg, int pos) {
    int code = 0, dt = 0;
    if (API_get_item_code_by_pos(prj, msg, pos, &code, &dt, nullptr, nullptr, nullptr) < 0) return -1;
    return dt;
}

namespace {

// The variable and definition of an item command; null after a logged error.
bool item_cmd_records(int prj, int pu, int var_ix, int def_slot, smsg_info **var, smsg_info **def) {
    prj_blk *p = prj_block(prj);
    if (!p) return false;
    if (def_slot < 0) {
        Kprintf("    !! 指定MSGは定義ﾒｯｾｰｼﾞではありません。");
        return false;
    }
    smsg_info *d = get_smsg_info_ptr_by_ix(prj, pu, def_slot);
    smsg_info *v = get_smsg_info_ptr_by_ix(prj, pu, var_ix);
    if (!d || !v) {
        Kprintf("    !! ﾒｯｾｰｼﾞは定義されていません。");
        return false;
    }
    // The flags must equal SMSG_F_VALID exactly; any extra bit is refused.
    if (d->flags != SMSG_F_VALID) {
        Kprintf("    !! %s MSGは定義ﾒｯｾｰｼﾞではありません。", d->name ? d->name : "");
        return false;
    }
    *var = v;
    *def = d;
    return true;
}

// The item at pos of a variable's message: 0 a data item (its data,
// length, code and element bytes out; offset checked), 1 a list (length
// out), -1 after a logged error.
int item_place(smsg_info *v, int pos, int offset, unsigned char **d, int *len, int *code, int *el) {
    unsigned char *hdr;
    if (!v->msg || API_get_item_addr_by_pos(v->msg, v->msg_len, pos, &hdr, d, len, code) != 0) {
        Kprintf("    !! ﾒｯｾｰｼﾞは定義されていません。");
        return -1;
    }
    if (*code == 0) return 1;
    if (offset < 0 || offset > *len) {
        Kprintf("    !!! offset > item_len error ");
        return -1;
    }
    *el = get_dt_length(API_icode_to_dtype(*code));
    if (*el <= 0) *el = 1;
    return 0;
}

// offset is in bytes and n in elements, clipped to the room after offset; U4 with len 8 and offset
// 4 leaves room for one element. Numeric data is reversed per element into wire order; A and J are
// copied as is. A list is logged and ignored.
int put_item(smsg_info *v, int pos, int offset, const void *data, int n) {
    unsigned char *d = nullptr;
    int len = 0, code = 0, el = 1;
    int k = item_place(v, pos, offset, &d, &len, &code, &el);
    if (k < 0) return -1;
    if (k == 1) {
        Kprintf("    !! LISTｱｲﾃﾑの変更はできません。無視します。");
        return 0;
    }
    int room = (len - offset) / el;
    if (n > room) n = room;
    if (n <= 0 || !data) return 0;
    unsigned char *dst = d + offset;
    memcpy(dst, data, n * el);
    if (code != 0x40 && code != 0x44) swap_elems(dst, n * el, el);
    return 0;
}

// A list returns its child count as a 4-byte int. Otherwise, an n of zero or less, or one larger
// than the room, reads every element after offset, converted from wire order. *out_len receives
// the element count.
int get_item(smsg_info *v, int pos, int offset, void *data, int n, int *out_len) {
    unsigned char *d = nullptr;
    int len = 0, code = 0, el = 1;
    int k = item_place(v, pos, offset, &d, &len, &code, &el);
    if (k < 0) return -1;
    if (k == 1) {
        int32_t cnt = len;
        if (data) memcpy(data, &cnt, 4);
        if (out_len) *out_len = len;
        return 0;
    }
    int room = (len - offset) / el;
    if (n <= 0 || n > room) n = room;
    if (n > 0 && data && d) {
        memcpy(data, d + offset, n * el);
        if (code != 0x40 && code != 0x44) swap_elems((unsigned char *)data, n * el, el);
    }
    if (out_len) *out_len = n;
    return 0;
}

}  // namespace

// The variable of an item command and the item's position: by name when
// item is given, else pos; -1 after a logged error.
static int item_cmd_place(int prj, int pu, int var_ix, int def_slot, const char *item, int pos,
                          smsg_info **var) {
    smsg_info *d;
    if (!item_cmd_records(prj, pu, var_ix, def_slot, var, &d)) return -1;
    // A position must lie in 1..item_count of the definition; a name is checked only against the
    // definition's hash.
    if (d->item_count <= 0 || (!item && (pos < 1 || pos > d->item_count))) {
        Kprintf("    !! %s MSGにはｱｲﾃﾑはありません。", d->name);
        return -1;
    }
    if (!item) return pos;
    item_info *it = item_by_name(d, item);
    if (!it) {
        Kprintf("    !! %s ｱｲﾃﾑはありません。", item);
        return -1;
    }
    return it->item_no;
}

int API_put_item_data_by_name(int prj, int pu, int var_ix, int def_slot, const char *item,
                              int offset, const void *data, int n) {
    smsg_info *v;
    // A null item becomes "", so the lookup goes by name and the 0 position is never used.
    int at = item_cmd_place(prj, pu, var_ix, def_slot, item ? item : "", 0, &v);
    return at < 0 ? -1 : put_item(v, at, offset, data, n);
}

int API_get_item_data_by_name(int prj, int pu, int var_ix, int def_slot, const char *item,
                              int offset, void *data, int n, int *out_len) {
    smsg_info *v;
    int at = item_cmd_place(prj, pu, var_ix, def_slot, item ? item : "", 0, &v);
    return at < 0 ? -1 : get_item(v, at, offset, data, n, out_len);
}

int API_put_item_data_by_item_pos(int prj, int pu, int var_ix, int def_slot, int pos, int offset,
                                  const void *data, int n) {
    smsg_info *v;
    int at = item_cmd_place(prj, pu, var_ix, def_slot, nullptr, pos, &v);
    return at < 0 ? -1 : put_item(v, at, offset, data, n);
}

int API_get_item_data_by_item_pos(int prj, int pu, int var_ix, int def_slot, int pos, int offset,
                                  void *data, int n, int *out_len) {
    smsg_info *v;
    int at = item_cmd_place(prj, pu, var_ix, def_slot, nullptr, pos, &v);
    return at < 0 ? -1 : get_item(v, at, offset, data, n, out_len);
}
