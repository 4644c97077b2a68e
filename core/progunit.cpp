// Symbol tables of a project: program units, labels and subroutines. The
// three tables share one shape and one implementation.
#include "defint.h"

#include <cstring>
#include <strings.h>

namespace {

enum sym_kind { SYM_PU = 0, SYM_LAB = 1, SYM_SUBR = 2 };

// Names copied out are cut to this many bytes (terminator included).
const int kNameOut = TVX_PU_NAME_SIZE;
// The hash helpers take keys shorter than this.
const int kKeyMax = 64;

struct sym_tab {
    uint16_t **idmap;
    char ***hash;
    pu_info ***recs;
    int32_t *count;
    int size;
    const char *msg_dup;
    const char *msg_full;
    const char *what;   // kind in the too-long line
};

// Fills t with pointers to the block's own fields for the kind, so writes through t change the
// project block. It returns false only for a null block: the arrays it points to may still be
// null, which table_ready checks.
bool table_of(prj_blk *p, int kind, sym_tab *t) {
    if (!p)
        return false;
    switch (kind) {
    case SYM_PU:
        *t = {&p->pu_id_tab, &p->pu_hash_tab, &p->pu_info_tab, &p->pu_count, PRJ_PU_MAX,
              "    !! PU %s は既に登録済みです。", "    !! PU %s は登録できませんでした。", "PU"};
        return true;
    case SYM_LAB:
        *t = {&p->lab_id_tab, &p->lab_hash_tab, &p->lab_info_tab, &p->lab_count, PRJ_LAB_MAX,
              "    !! ﾗﾍﾞﾙ %s は既に登録済みです。", "ﾗﾍﾞﾙ %s は登録できませんでした。", "ﾗﾍﾞﾙ"};
        return true;
    default:
        *t = {&p->subr_id_tab, &p->subr_hash_tab, &p->subr_info_tab, &p->subr_count,
              PRJ_SUBR_MAX, "    !! ｻﾌﾞﾙｰﾁﾝ %s は既に登録済みです。",
              "    !! ｻﾌﾞﾙｰﾁﾝ %s は登録できませんでした。", "ｻﾌﾞﾙｰﾁﾝ"};
        return true;
    }
}

// All three arrays must exist. After term_prj they are gone, and every lookup on that kind is
// refused here.
bool table_ready(const sym_tab &t) { return *t.idmap && *t.hash && *t.recs; }

// Hash slot of a name, -1; the name loses its double quotes in place.
int find_slot(const sym_tab &t, char *name) {
    // The name is stripped of its double quotes in place before the width check, so quotes never
    // count: a quoted AB is measured as AB, two bytes.
    if (!table_ready(t) || !name)
        return -1;
    strip_double_quote(name);
    if (strlen(name) >= (size_t)PRJ_NAME_WIDTH)
        return -1;
    return src_hash_ix(name, *t.hash, t.size);
}

// t is filled even when the name is not found, so callers can index the record array with the slot
// this returns.
int find(int prj, int kind, char *name, sym_tab *t) {
    if (!table_of(prj_block(prj), kind, t))
        return -1;
    return find_slot(*t, name);
}

// Resolves in two steps: the id map gives the hash slot, and the slot gives the record. A free id,
// or a slot at or above size, yields null.
pu_info *record_by_id(const sym_tab &t, int id) {
    if (!table_ready(t) || id < 0 || id >= t.size)
        return nullptr;
    uint16_t slot = (*t.idmap)[id];
    if (slot == PRJ_ID_FREE || slot >= t.size)
        return nullptr;
    return (*t.recs)[slot];
}

// Scans from id 0, so ids are reused lowest first. For example, with ids 0 and 2 taken the next id
// is 1.
int lowest_free_id(const sym_tab &t) {
    if (!table_ready(t))
        return -1;
    for (int id = 0; id < t.size; id++)
        if ((*t.idmap)[id] == PRJ_ID_FREE)
            return id;
    return -1;
}

// Releases the record's name, the record and the hash key of one slot. The id map entry is left
// for the caller to clear.
void free_slot(const sym_tab &t, int slot) {
    pu_info *r = (*t.recs)[slot];
    if (r) {
        k_free_ptr((void **)&r->name);
        k_free_ptr((void **)&(*t.recs)[slot]);
    }
    k_free_ptr((void **)&(*t.hash)[slot]);
}

// Empties a kind's table in place: hash entries and records are zeroed, and every id map entry is
// filled with 0xFF bytes. The arrays stay allocated. It returns -1 only when there is no block.
int init_tab(int prj, int kind) {
    sym_tab t;
    if (!table_of(prj_block(prj), kind, &t))
        return -1;
    if (*t.hash) {
        memset(*t.hash, 0, sizeof(char *) * t.size);
        hash_ix_drop(*t.hash);
    }
    if (*t.recs)
        memset(*t.recs, 0, sizeof(pu_info *) * t.size);
    if (*t.idmap)
        memset(*t.idmap, 0xFF, sizeof(uint16_t) * t.size);
    return 0;
}

// Only proposes an id and reserves nothing. Two calls with no registration between them return the
// same id.
int new_id(int prj, int kind) {
    sym_tab t;
    if (!table_of(prj_block(prj), kind, &t))
        return -1;
    return lowest_free_id(t);
}

// Binds a free id to a new hash slot and stores a heap copy of rec there. It returns the slot, or
// -1 when the id is out of range or taken, the name does not fit or is already present, or the
// hash gives no slot.
int reg_hash(int prj, int kind, int id, char *name, const pu_info *rec) {
    sym_tab t;
    if (!table_of(prj_block(prj), kind, &t) || !table_ready(t) || !rec || !name)
        return -1;
    if (id < 0 || id >= t.size || (*t.idmap)[id] != PRJ_ID_FREE)
        return -1;
    strip_double_quote(name);
    if (!name_fits(t.what, name, PRJ_NAME_WIDTH) || find_slot(t, name) >= 0)
        return -1;
    // get_hash_ix gets a bounded local copy. Names up to 63 bytes pass whole; snprintf cuts a
    // longer one.
    char key[kKeyMax];
    snprintf(key, sizeof key, "%s", name);
    int slot = get_hash_ix(key, PRJ_NAME_WIDTH, *t.hash, t.size);
    if (slot < 0)
        return -1;
    // The copy is shallow, so the record's name pointer passes into the table. From then on
    // free_slot and term_tab free that name with the record.
    pu_info *copy = (pu_info *)k_malloc(sizeof(pu_info));
    *copy = *rec;
    (*t.recs)[slot] = copy;
    (*t.idmap)[id] = (uint16_t)slot;
    (*t.count)++;
    return slot;
}

// Registration. For program units the caller's id is kept when it is free;
// otherwise (and for labels and subroutines) the lowest free id is taken.
int make_sym(int prj, int kind, int want_id, char *name, int owner_file, int owner_step) {
    sym_tab t;
    if (!name || !table_of(prj_block(prj), kind, &t) || !table_ready(t))
        return -1;
    // Stripped once here, so the length check, the duplicate search and reg_hash all see the same
    // text.
    strip_double_quote(name);
    if (!name_fits(t.what, name, PRJ_NAME_WIDTH))
        return -1;
    // A duplicate is reported with the kind's message and fails before any id is chosen.
    if (find_slot(t, name) >= 0) {
        Kprintf(t.msg_dup, name);
        return -1;
    }
    int id = -1;
    // Only program units pass a want_id; labels and subroutines pass -1 and so take the lowest
    // free id. For example, want_id 5 with id 5 in use falls back to the lowest free id, such as
    // 0.
    if (want_id >= 0 && want_id < t.size && (*t.idmap)[want_id] == PRJ_ID_FREE)
        id = want_id;
    else
        id = lowest_free_id(t);
    // No free id is left for this kind, so the table is full.
    if (id < 0) {
        Kprintf(t.msg_full, name);
        return -1;
    }
    pu_info rec;
    // Zeroed first, so fields not set below read 0 in the stored copy.
    memset(&rec, 0, sizeof rec);
    rec.id = (uint16_t)id;
    size_t n = strlen(name);
    // The name gets its own heap copy, which reg_hash's stored record takes over.
    rec.name = (char *)k_malloc((int)n + 1);
    memcpy(rec.name, name, n + 1);
    rec.owner_file = (uint16_t)owner_file;
    rec.owner_step = (uint16_t)owner_step;
    // If reg_hash refuses, no record holds the name copy, so it is freed here.
    if (reg_hash(prj, kind, id, name, &rec) < 0) {
        k_free(rec.name);
        return -1;
    }
    return 0;
}

int src_ix(int prj, int kind, char *name) {
    sym_tab t;
    return find(prj, kind, name, &t);
}

// Returns the id kept in the record, not src_ix's slot. The two differ: the hash chooses a slot,
// and make_sym chooses an id.
int src_id(int prj, int kind, char *name) {
    sym_tab t;
    int slot = find(prj, kind, name, &t);
    if (slot < 0 || !(*t.recs)[slot])
        return -1;
    return (*t.recs)[slot]->id;
}

int get_name(int prj, int kind, int id, char *out) {
    if (!out)
        return -1;
    // Emptied first, so every failure after the null check leaves an empty string. A found name is
    // cut to kNameOut bytes, terminator included.
    out[0] = 0;
    sym_tab t;
    if (!table_of(prj_block(prj), kind, &t))
        return -1;
    pu_info *r = record_by_id(t, id);
    if (!r || !r->name)
        return -1;
    copy_text_cut(out, r->name, kNameOut);
    return 0;
}

// Looks up by name, not by id. As a side effect, the caller's name loses its double quotes in
// place.
int set_owner(int prj, int kind, int owner_file, int owner_step, char *name) {
    sym_tab t;
    int slot = find(prj, kind, name, &t);
    if (slot < 0 || !(*t.recs)[slot])
        return -1;
    (*t.recs)[slot]->owner_file = (uint16_t)owner_file;
    (*t.recs)[slot]->owner_step = (uint16_t)owner_step;
    return 0;
}

// Either output pointer may be null to skip that value.
int get_owner(int prj, int kind, int *owner_file, int *owner_step, int id) {
    sym_tab t;
    if (!table_of(prj_block(prj), kind, &t))
        return -1;
    pu_info *r = record_by_id(t, id);
    if (!r)
        return -1;
    if (owner_file)
        *owner_file = r->owner_file;
    if (owner_step)
        *owner_step = r->owner_step;
    return 0;
}

// A jump's look-up, once a step: the kind's table read in place.
int get_owner_by_ix(int prj, int kind, int *owner_file, int *owner_step, int slot) {
    prj_blk *p = prj_block(prj);
    // slot is a hash slot as returned by src_ix, not an id. The free mark is refused up front, so
    // an unresolved slot can be passed as is.
    if (slot == PRJ_ID_FREE || !p)
        return -1;
    // Same kind choice as table_of: any kind other than 0 or 1 reads the subroutine table.
    uint16_t *idmap = kind == SYM_PU ? p->pu_id_tab : kind == SYM_LAB ? p->lab_id_tab : p->subr_id_tab;
    char **hash = kind == SYM_PU ? p->pu_hash_tab : kind == SYM_LAB ? p->lab_hash_tab : p->subr_hash_tab;
    pu_info **recs = kind == SYM_PU ? p->pu_info_tab : kind == SYM_LAB ? p->lab_info_tab : p->subr_info_tab;
    int size = kind == SYM_PU ? PRJ_PU_MAX : kind == SYM_LAB ? PRJ_LAB_MAX : PRJ_SUBR_MAX;
    if (!idmap || !hash || !recs || slot < 0 || slot >= size || !recs[slot])
        return -1;
    if (owner_file)
        *owner_file = recs[slot]->owner_file;
    if (owner_step)
        *owner_step = recs[slot]->owner_step;
    return 0;
}

void delete_sym(int prj, int kind, char *name) {
    sym_tab t;
    int slot = find(prj, kind, name, &t);
    if (slot < 0)
        return;
    // The id is read before free_slot releases the record, because it is needed afterwards to
    // clear the id map.
    pu_info *r = (*t.recs)[slot];
    int id = r ? r->id : -1;
    free_slot(t, slot);
    // The id is freed only if its map entry still points at this slot.
    if (id >= 0 && id < t.size && (*t.idmap)[id] == slot)
        (*t.idmap)[id] = PRJ_ID_FREE;
}

// Frees each registered entry among the first min(n, size) ids and marks those ids free; the
// arrays themselves stay. It returns n unchanged, and does nothing when any array is null.
int term_tab(uint16_t *idmap, pu_info **recs, char **hash, int n, int size) {
    if (!idmap || !recs || !hash)
        return n;
    // The clamp keeps reads inside the arrays when a caller passes n larger than the capacity.
    int lim = n < size ? n : size;
    for (int id = 0; id < lim; id++) {
        uint16_t slot = idmap[id];
        if (slot == PRJ_ID_FREE || slot >= size)
            continue;
        if (recs[slot]) {
            k_free_ptr((void **)&recs[slot]->name);
            k_free_ptr((void **)&recs[slot]);
        }
        k_free_ptr((void **)&hash[slot]);
        idmap[id] = PRJ_ID_FREE;
    }
    return n;
}

// Empties the entries but keeps the arrays, so the kind can take new registrations afterwards.
void term_def(int prj, int kind) {
    sym_tab t;
    if (!table_of(prj_block(prj), kind, &t))
        return;
    term_tab(*t.idmap, *t.recs, *t.hash, t.size, t.size);
}

// Unlike term_def, it also releases the three arrays and zeroes the count. Afterwards table_ready
// is false, and every call on this kind fails.
void term_prj(int prj, int kind) {
    sym_tab t;
    if (!table_of(prj_block(prj), kind, &t))
        return;
    // Whole table: a program unit registered under the caller's id may lie
    // above the count.
    term_tab(*t.idmap, *t.recs, *t.hash, t.size, t.size);
    k_free_ptr((void **)t.idmap);
    k_free_ptr((void **)t.recs);
    // hash_ix_drop is given the hash array before that array is freed.
    hash_ix_drop(*t.hash);
    k_free_ptr((void **)t.hash);
    *t.count = 0;
}

}  // namespace

// Follows the removal of program file fid. Owner file indexes above fid move down by one to stay
// aligned with the shifted file list; an index equal to fid is left. For example, with fid 2,
// owners 3 and 5 become 2 and 4.
void shift_sym_owners(int prj, int fid) {
    prj_blk *p = prj_block(prj);
    for (int kind : {SYM_PU, SYM_LAB, SYM_SUBR}) {
        sym_tab t;
        if (!table_of(p, kind, &t) || !table_ready(t))
            continue;
        for (int slot = 0; slot < t.size; slot++) {
            pu_info *r = (*t.recs)[slot];
            if (r && r->owner_file > fid)
                r->owner_file--;
        }
    }
    // The unit-to-file indexes live in the block itself, so a null block is checked here; the loop
    // above has already skipped such a block.
    if (!p)
        return;
    for (int id = 0; id < PRJ_PU_MAX; id++)
        if (p->pu_file_ix[id] > fid)
            p->pu_file_ix[id]--;
}

int init_pu_hash_tab(int prj) { return init_tab(prj, SYM_PU); }
int init_lab_hash_tab(int prj) { return init_tab(prj, SYM_LAB); }
int init_subr_hash_tab(int prj) { return init_tab(prj, SYM_SUBR); }

// The name argument is unused; the result is the lowest free id.
int get_prj_new_pu_id(int prj, const char *) { return new_id(prj, SYM_PU); }
int get_prj_new_lab_id(int prj, const char *) { return new_id(prj, SYM_LAB); }
int get_prj_new_subr_id(int prj, const char *) { return new_id(prj, SYM_SUBR); }

int API_src_prj_pu_ix(int prj, char *name) { return src_ix(prj, SYM_PU, name); }
int API_src_prj_lab_ix(int prj, char *name) { return src_ix(prj, SYM_LAB, name); }
int API_src_prj_subr_ix(int prj, char *name) { return src_ix(prj, SYM_SUBR, name); }

int API_src_prj_pu_id(int prj, char *name) { return src_id(prj, SYM_PU, name); }
int API_src_prj_lab_id(int prj, char *name) { return src_id(prj, SYM_LAB, name); }
int API_src_prj_subr_id(int prj, char *name) { return src_id(prj, SYM_SUBR, name); }

int API_make_prj_a_pu(int prj, int id, char *name, int owner_file, int owner_step) {
    return make_sym(prj, SYM_PU, id, name, owner_file, owner_step);
}
// The id argument is ignored: labels and subroutines always get the lowest free id.
int API_make_prj_a_lab(int prj, int, char *name) { return make_sym(prj, SYM_LAB, -1, name, 0, 0); }
int API_make_prj_a_subr(int prj, int, char *name) {
    return make_sym(prj, SYM_SUBR, -1, name, 0, 0);
}

int reg_prj_pu_hash(int prj, int id, char *name, const pu_info *rec) {
    return reg_hash(prj, SYM_PU, id, name, rec);
}
int reg_prj_lab_hash(int prj, int id, char *name, const lab_info *rec) {
    return reg_hash(prj, SYM_LAB, id, name, rec);
}
int reg_prj_subr_hash(int prj, int id, char *name, const subr_info *rec) {
    return reg_hash(prj, SYM_SUBR, id, name, rec);
}

int API_get_pu_name(int prj, int id, char *out) { return get_name(prj, SYM_PU, id, out); }
int API_get_lab_name(int prj, int id, char *out) { return get_name(prj, SYM_LAB, id, out); }
int API_get_subr_name(int prj, int id, char *out) { return get_name(prj, SYM_SUBR, id, out); }

int API_set_pu_owner(int prj, int owner_file, int owner_step, char *name) {
    return set_owner(prj, SYM_PU, owner_file, owner_step, name);
}
int API_set_lab_owner(int prj, int owner_file, int owner_step, char *name) {
    return set_owner(prj, SYM_LAB, owner_file, owner_step, name);
}
int API_set_subr_owner(int prj, int owner_file, int owner_step, char *name) {
    return set_owner(prj, SYM_SUBR, owner_file, owner_step, name);
}

int API_get_pu_owner(int prj, int *owner_file, int *owner_step, int id) {
    return get_owner(prj, SYM_PU, owner_file, owner_step, id);
}
int API_get_lab_owner(int prj, int *owner_file, int *owner_step, int id) {
    return get_owner(prj, SYM_LAB, owner_file, owner_step, id);
}
int API_get_subr_owner(int prj, int *owner_file, int *owner_step, int id) {
    return get_owner(prj, SYM_SUBR, owner_file, owner_step, id);
}
int API_get_lab_owner_by_ix(int prj, int *owner_file, int *owner_step, int slot) {
    return get_owner_by_ix(prj, SYM_LAB, owner_file, owner_step, slot);
}
int API_get_subr_owner_by_ix(int prj, int *owner_file, int *owner_step, int slot) {
    return get_owner_by_ix(prj, SYM_SUBR, owner_file, owner_step, slot);
}

void delete_a_pu(int prj, char *name) { delete_sym(prj, SYM_PU, name); }
void delete_a_lab(int prj, char *name) { delete_sym(prj, SYM_LAB, name); }
void delete_a_subr(int prj, char *name) { delete_sym(prj, SYM_SUBR, name); }

int term_pu_tab(uint16_t *idmap, pu_info **records, char **hash, int n) {
    return term_tab(idmap, records, hash, n, PRJ_PU_MAX);
}
int term_lab_tab(uint16_t *idmap, lab_info **records, char **hash, int n) {
    return term_tab(idmap, records, hash, n, PRJ_LAB_MAX);
}
int term_subr_tab(uint16_t *idmap, subr_info **records, char **hash, int n) {
    return term_tab(idmap, records, hash, n, PRJ_SUBR_MAX);
}

void term_def_pu_info(int prj) { term_def(prj, SYM_PU); }
void term_def_lab_info(int prj) { term_def(prj, SYM_LAB); }
void term_def_subr_info(int prj) { term_def(prj, SYM_SUBR); }

void term_prj_pu_info(int prj) { term_prj(prj, SYM_PU); }
void term_prj_lab_info(int prj) { term_prj(prj, SYM_LAB); }
void term_prj_subr_info(int prj) { term_prj(prj, SYM_SUBR); }
