// The project table and the project block: allocation, freeing and the
// accessors of the block's head fields.
#include "defint.h"
#include "tvxplat.h"

#include <cstring>
#include <strings.h>

// One block pointer per project number; null marks a free number. prj_block is the bounds-checked
// reader.
prj_blk *prj_tab[PRJ_TAB_SIZE];

// Null for an out-of-range number or an unused entry. Callers test this first.
prj_blk *prj_block(int prj) {
    if (prj < 0 || prj >= PRJ_TAB_SIZE)
        return nullptr;
    return prj_tab[prj];
}

namespace {

const int kTextOut = 256;  // names and paths copied out, terminator included

// Replaces an owned text by a copy of name cut as a 256-byte buffer cuts it.
void set_text(char **field, const char *name) {
    // Goes through a fixed buffer, so the stored text is cut the same way the getters cut it. A
    // null name stores an empty string, not null.
    char buf[kTextOut];
    buf[0] = 0;
    if (name)
        copy_text_cut(buf, name, kTextOut);
    k_free_ptr((void **)field);
    *field = k_strdup(buf);
}

// Every entry starts as 0xFF bytes, the same fill init_tab uses to mark free ids.
uint16_t *new_id_map(int n) {
    uint16_t *m = (uint16_t *)k_malloc(n * (int)sizeof(uint16_t));
    memset(m, 0xFF, sizeof(uint16_t) * (size_t)n);
    return m;
}

// A zero-filled pointer array, so every entry starts empty.
template <typename T> T **new_ptrs(int n) { return (T **)k_calloc(n * (int)sizeof(T *)); }

// Writes value into the first four bytes of a project variable's storage. Nothing changes when the
// variable is missing or holds less than four bytes.
void set_first_word(int prj, const char *var, int value) {
    var_info *r = get_var_info_ptr(prj, -1, var);
    if (r && r->xvalue && r->xsize >= (int)sizeof(int32_t)) {
        int32_t v = value;
        memcpy(r->xvalue, &v, sizeof v);
    }
}

}  // namespace

void API_init_prj_info(void) {
    for (int i = 0; i < PRJ_RUN_MAX; i++)
        prj_tab[i] = nullptr;
}

// Lowest unused project number below PRJ_RUN_MAX, or -1. Nothing is reserved until
// API_allocate_prj_blk stores a block at that number.
int API_get_free_prj_id(void) {
    for (int i = 0; i < PRJ_RUN_MAX; i++)
        if (!prj_tab[i])
            return i;
    return -1;
}

void API_set_prj_busy(void) {}

// Allocates a zeroed block with every symbol and variable table at full size, then registers it
// under prj. The local-variable tables per unit start as arrays of null pointers.
prj_blk *API_allocate_prj_blk(int prj) {
    if (prj < 0 || prj >= PRJ_TAB_SIZE)
        return nullptr;
    prj_blk *p = (prj_blk *)k_calloc(sizeof(prj_blk));
    p->pu_id_tab = new_id_map(PRJ_PU_MAX);
    p->pu_hash_tab = new_ptrs<char>(PRJ_PU_MAX);
    p->pu_info_tab = new_ptrs<pu_info>(PRJ_PU_MAX);
    p->subr_id_tab = new_id_map(PRJ_SUBR_MAX);
    p->subr_hash_tab = new_ptrs<char>(PRJ_SUBR_MAX);
    p->subr_info_tab = new_ptrs<pu_info>(PRJ_SUBR_MAX);
    p->lab_id_tab = new_id_map(PRJ_LAB_MAX);
    p->lab_hash_tab = new_ptrs<char>(PRJ_LAB_MAX);
    p->lab_info_tab = new_ptrs<pu_info>(PRJ_LAB_MAX);
    p->var_id_tab = new_id_map(PRJ_VAR_MAX);
    p->var_hash_tab = new_ptrs<char>(PRJ_VAR_MAX);
    p->var_info_tab = new_ptrs<var_info>(PRJ_VAR_MAX);
    p->pu_lvar_id_tab = new_ptrs<uint16_t>(PRJ_PU_MAX);
    p->pu_lvar_hash_tab = new_ptrs<char *>(PRJ_PU_MAX);
    p->pu_lvar_info_tab = new_ptrs<var_info *>(PRJ_PU_MAX);
    prj_tab[prj] = p;
    return p;
}

// Needs a block that API_allocate_prj_blk has already made. Of the local message tables, only
// entry 0 is created here.
prj_blk *API_allocate_prj_smsg_blk(int prj) {
    prj_blk *p = prj_block(prj);
    if (!p)
        return nullptr;
    p->msg_capacity = PRJ_MSG_MAX;
    // Tables that exist are kept: allocating over them would lose them.
    if (!p->smsg_id_tab)
        p->smsg_id_tab = new_id_map(PRJ_MSG_MAX);
    if (!p->smsg_hash_tab)
        p->smsg_hash_tab = new_ptrs<char>(PRJ_MSG_MAX);
    if (!p->smsg_info_tab)
        p->smsg_info_tab = new_ptrs<smsg_info>(PRJ_MSG_MAX);
    if (!p->lsmsg_id_tab[0])
        p->lsmsg_id_tab[0] = new_id_map(PRJ_MSG_MAX);
    if (!p->lsmsg_hash_tab[0])
        p->lsmsg_hash_tab[0] = new_ptrs<char>(PRJ_MSG_MAX);
    if (!p->lsmsg_info_tab[0])
        p->lsmsg_info_tab[0] = new_ptrs<smsg_info>(PRJ_MSG_MAX);
    return p;
}

// Refuses with -1 and a message while threads are live or the low bit of end_thread is set. A
// missing block counts as already freed and returns 0.
int API_free_project(int prj) {
    prj_blk *p = prj_block(prj);
    if (!p)
        return 0;
    if (p->live_threads.load() != 0 || (p->end_thread.load() & 1)) {
        Kprintf("    !! project %s is still running : not freed",
                p->project_name ? p->project_name : "");
        return -1;
    }
    // Tables are torn down before the fields they use. The block is freed last, and its number is
    // then released.
    API_free_all_smsg_tab(prj);
    term_prj_subr_info(prj);
    term_prj_pu_info(prj);
    term_prj_lab_info(prj);
    term_prj_var_info(prj);
    delete_all_edit_pu_info(prj);
    k_free_ptr((void **)&p->project_name);
    k_free_ptr((void **)&p->project_file);
    k_free_ptr((void **)&p->msg_file);
    for (int i = 0; i < PRJ_PU_MAX; i++)
        k_free_ptr((void **)&p->prog_files[i]);
    k_free_ptr((void **)&p->pu_lvar_id_tab);
    k_free_ptr((void **)&p->pu_lvar_hash_tab);
    k_free_ptr((void **)&p->pu_lvar_info_tab);
    for (int i = 0; i < PRJ_PU_MAX; i++)
        k_free_ptr((void **)&p->pu_run[i]);
    for (int i = 0; i < PRJ_PU_MAX; i++)
        k_free_ptr((void **)&p->pu_name[i]);
    free_fopen_slots(p);
    k_free(p);
    prj_tab[prj] = nullptr;
    return 0;
}

// Stored in one byte, so values wrap modulo 256: 300 reads back as 44.
void API_set_chno(int prj, int ch) {
    prj_blk *p = prj_block(prj);
    if (p)
        p->channel = (uint8_t)ch;
}

int API_get_chno(int prj) {
    prj_blk *p = prj_block(prj);
    return p ? p->channel : -1;
}

void API_set_smsg_file_name(int prj, const char *name) {
    prj_blk *p = prj_block(prj);
    if (p)
        set_text(&p->msg_file, name);
}

// The copy is cut to 256 bytes, terminator included. A block without a message file reads as an
// empty string with result 0.
int API_get_smsg_file_name(int prj, char *out) {
    prj_blk *p = prj_block(prj);
    if (!p || !out)
        return -1;
    copy_text_cut(out, p->msg_file ? p->msg_file : "", kTextOut);
    return 0;
}

void API_set_project_name(int prj, const char *name) {
    prj_blk *p = prj_block(prj);
    if (p)
        set_text(&p->project_name, name);
}

int API_get_project_name(int prj, char *out) {
    prj_blk *p = prj_block(prj);
    if (!p || !out)
        return -1;
    copy_text_cut(out, p->project_name ? p->project_name : "", kTextOut);
    return 0;
}

int API_get_pu_name_by_id(int prj, int id, char *out) { return API_get_pu_name(prj, id, out); }

int API_get_puid_by_name(int prj, char *name) { return API_src_prj_pu_id(prj, name); }

int API_get_free_puid(int prj) { return get_prj_new_pu_id(prj, nullptr); }

// Only a free id is accepted, and make_sym keeps a free program unit id as asked. So id 3 stays 3,
// while a taken id 3 gives -1 here.
int API_set_pu_name(int prj, int id, char *name) {
    prj_blk *p = prj_block(prj);
    if (!p || !p->pu_id_tab || id < 0 || id >= PRJ_PU_MAX || p->pu_id_tab[id] != PRJ_ID_FREE)
        return -1;
    return API_make_prj_a_pu(prj, id, name, 0, 0);
}

int API_set_pu_prog_file(int prj, int i, const char *name) {
    prj_blk *p = prj_block(prj);
    if (!p || i < 0 || i >= PRJ_PU_MAX)
        return -1;
    // The old name at index i is released before the new copy is stored.
    k_free_ptr((void **)&p->prog_files[i]);
    p->prog_files[i] = k_strdup(name);
    return 0;
}

int API_set_prog_file(int prj, int i, const char *name) { return API_set_pu_prog_file(prj, i, name); }

void API_set_prog_name(int prj, int i, const char *name) { API_set_pu_prog_file(prj, i, name); }

int API_get_prog_file(int prj, int i, char *out) {
    // Emptied before the checks, so an empty or unknown slot leaves an empty string and -1.
    if (out)
        out[0] = 0;
    prj_blk *p = prj_block(prj);
    if (!p || !out || i < 0 || i >= PRJ_PU_MAX || !p->prog_files[i])
        return -1;
    copy_text_cut(out, p->prog_files[i], kTextOut);
    return 0;
}

int API_get_prog_name(int prj, int i, char *out) { return API_get_prog_file(prj, i, out); }

int API_get_pu_prog_file(int prj, int pu, char *out) {
    if (out)
        out[0] = 0;
    prj_blk *p = prj_block(prj);
    if (!p || pu < 0 || pu >= PRJ_PU_MAX)
        return -1;
    // Resolves the unit to its file index through pu_file_ix, then reads that file's name.
    return API_get_prog_file(prj, p->pu_file_ix[pu], out);
}

void API_del_pu_prog_file(int prj, int i) {
    prj_blk *p = prj_block(prj);
    if (!p || i < 0 || i >= PRJ_PU_MAX)
        return;
    // A program moves as a whole: its name with its commands, line count,
    // file time and the owners of what it defines.
    if (p->line_count[i] > 0)
        API_delete_prog_info(prj, i);
    k_free_ptr((void **)&p->prog_files[i]);
    // Kept aside because the shift below overwrites entry i. The table then moves to the last
    // entry.
    pu_cmd **freed_tab = p->cmd_tab[i];
    for (int k = i; k < PRJ_PU_MAX - 1; k++) {
        p->prog_files[k] = p->prog_files[k + 1];
        p->cmd_tab[k] = p->cmd_tab[k + 1];
        p->line_count[k] = p->line_count[k + 1];
        p->cur_line[k] = p->cur_line[k + 1];
        p->prog_stamps[k] = p->prog_stamps[k + 1];
        p->prog_unloaded[k] = p->prog_unloaded[k + 1];
    }
    p->prog_files[PRJ_PU_MAX - 1] = nullptr;
    p->prog_unloaded[PRJ_PU_MAX - 1] = 0;
    // The emptied command table (its lines were freed by API_delete_prog_info)
    // becomes the last slot's.
    p->cmd_tab[PRJ_PU_MAX - 1] = freed_tab;
    p->line_count[PRJ_PU_MAX - 1] = 0;
    p->cur_line[PRJ_PU_MAX - 1] = -1;
    p->prog_stamps[PRJ_PU_MAX - 1] = 0;
    // Owner file indexes and unit file indexes above i drop by one to follow the shift.
    shift_sym_owners(prj, i);
    if (p->prog_file_count > 0)
        p->prog_file_count--;
}

void API_set_side(int prj, int side) {
    prj_blk *p = prj_block(prj);
    if (!p)
        return;
    p->side = side;
    // The value is also written into the comm_side variable, so reading that variable gives the
    // same side.
    set_first_word(prj, "comm_side", side);
}

void API_set_resp(int prj, int mode) {
    prj_blk *p = prj_block(prj);
    if (!p)
        return;
    p->resp_mode = mode;
    set_first_word(prj, "resp_mode", mode);
}

void API_set_exec_side(int prj, int side) {
    prj_blk *p = prj_block(prj);
    if (p)
        p->exec_side = side;
}

int API_get_exec_side(int prj) {
    prj_blk *p = prj_block(prj);
    return p ? p->exec_side : -1;
}

// A missing block gives 0 here, whereas API_get_exec_side gives -1.
int API_get_prj_mode(int prj) {
    prj_blk *p = prj_block(prj);
    return p ? (int)p->mode : 0;
}

// Case-insensitive path match over PRJ_RUN_MAX numbers; the first match wins.
int API_src_prjid_by_file_name(const char *path) {
    if (!path)
        return -1;
    for (int i = 0; i < PRJ_RUN_MAX; i++)
        if (prj_tab[i] && prj_tab[i]->project_file &&
            same_text_nocase(prj_tab[i]->project_file, path))
            return i;
    return -1;
}

int API_any_active_project(void) {
    for (int i = 0; i < PRJ_TAB_SIZE; i++)
        if (prj_tab[i] && prj_tab[i]->run_state == 2)
            return 1;
    return 0;
}

// Checks the message file first, then each program file in index order, and returns the first
// nonzero comparison. It returns 0 when nothing differs or there is no block.
int API_ck_prj_update(int prj) {
    prj_blk *p = prj_block(prj);
    if (!p)
        return 0;
    if (p->msg_file) {
        char obj[1024];
        // If no object file name can be formed for the message file, -1 is returned at once.
        int r = get_obj_file_name(obj, sizeof obj, p->msg_file, 0) < 0
                    ? -1
                    : API_cmp_fstamp(obj, p->msg_stamp);
        if (r)
            return r;
    }
    for (int i = 0; i < PRJ_PU_MAX; i++) {
        if (!p->prog_files[i])
            continue;
        // A program that was missing at the load and still is: unchanged.
        if (p->prog_unloaded[i] && p->prog_stamps[i] == 0 && API_get_fstamp(p->prog_files[i], nullptr) != 0)
            continue;
        // The stamp comparison's result is returned as it is, at the first file that differs.
        int r = API_cmp_fstamp(p->prog_files[i], p->prog_stamps[i]);
        if (r)
            return r;
    }
    return 0;
}
