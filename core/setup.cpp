// Definition set-up and teardown of the library, the chapter and section
// getters of the command palette, facades, settings and the log number.
#include "defint.h"
#include "tvxplat.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

// Window handles shared with the rest of the program; setup_prop_cmd sets the first three back to
// nullptr at the start of every set-up.
tvx_hwnd form_main_h;
tvx_hwnd form_image_h;
tvx_hwnd form_tree_view_h;
tvx_hwnd form_pu_h[PRJ_PU_MAX];
uint32_t exec_state;

namespace {

// Name of the intermediate file passed to make_const_var_file together with the constant file, and
// then read back by read_var_def_file with flag 1.
const char *kConstTmp = "PCONST.TMP";
const char *kLogNoFile = "log_no.txt";
// Size of the buffer for the counter's first line; fgets reads at most this many bytes.
const int kLogNoRead = 1024;
// Capacity given to copy_text_cut, so every out buffer passed to the name getters must hold at
// least 256 bytes.
const int kNameOut = 256;

// Why the last set-up failed when a file was the cause; kept by the set-up's
// own thread only.
std::string setup_error;
// True only while API_SetupPropCmd runs on this thread, so note_setup_fault ignores reports made
// outside a set-up.
thread_local bool setup_running = false;

// Gives nullptr for an index outside 0..CMD_CHAP_MAX-1; inside that range it gives whatever the
// table holds, which may also be null.
const cmd_chap *chapter(int chap) {
    return chap >= 0 && chap < CMD_CHAP_MAX ? cmd_chap_tab[chap] : nullptr;
}

int setup_prop_cmd(const char *constant_file, const char *property_file, const char *variable_file,
                   const char *msgvar_file, const char *command_file, const char *pulib_file) {
    term_dt_hash_tab();
    init_dt_hash_tab();
    form_main_h = nullptr;
    form_image_h = nullptr;
    form_tree_view_h = nullptr;
    term_def_var_info();
    init_var_hash_tab();
    API_reset_clipboard();
    init_clipboard();
    // Each of these four steps depends on the one before it, so the first failure returns -1 at
    // once and the later files are not read.
    if (read_const_def_file(constant_file) != 0 ||
        make_const_var_file(kConstTmp, constant_file) != 0 ||
        read_prop_def_file(property_file) != 0 || read_var_def_file(kConstTmp, 1) != 0)
        return -1;
    // These three results are combined with |= so every read runs even after one fails; if any is
    // nonzero, r is nonzero (for example 1 | 2 gives 3) and the PU library is not loaded.
    int r = read_var_def_file(variable_file, 0);
    r |= read_msg_var_file(msgvar_file);
    r |= read_cmd_def_file(command_file, CMD_KIND_COMMAND);
    if (r == 0) {
        // The PU library is reset and reloaded, and the variables backed up, only after every
        // definition file has been read without error.
        API_del_all_pu_lib_info();
        API_init_pu_lib_info();
        API_load_pu_lib(pulib_file);
        API_backup_var_info();
    }
    return r;
}

}  // namespace

// Only the first fault of a set-up is kept; later reports are dropped until API_SetupPropCmd
// clears the text again.
void note_setup_fault(const std::string &text) {
    if (setup_running && setup_error.empty())
        setup_error = text;
}

// The pointer refers to setup_error's own buffer and can change with the next set-up; after a
// successful set-up the text is empty.
const char *API_get_setup_error(void) { return setup_error.c_str(); }

int API_SetupPropCmd(const char *constant_file, const char *property_file,
                     const char *variable_file, const char *msgvar_file, const char *command_file,
                     const char *pulib_file) {
    setup_error.clear();
    setup_running = true;
    int r = setup_prop_cmd(constant_file, property_file, variable_file, msgvar_file, command_file,
                           pulib_file);
    setup_running = false;
    // A fault noted by a step that still returned 0 overall is not reported.
    if (r == 0)
        setup_error.clear();
    return r;
}

// Frees each project slot 0..PRJ_TAB_SIZE-1 first, then the shared tables, so no project outlives
// the definitions it uses.
void API_FreeAllInfo(void) {
    for (int i = 0; i < PRJ_TAB_SIZE; i++)
        API_free_project(i);
    free_all_const_tab();
    free_all_command_tab();
    term_def_var_info();
    free_all_property_tab();
    free_all_chapter_tab();
    term_dt_hash_tab();
    free_msg_var_names();
    API_reset_clipboard();
    API_del_all_pu_lib_info();
    API_del_all_prj_auto_info();
}

// A chapter without a name gives an empty string; -1 is returned for a bad chapter index or a null
// out.
int API_get_chap_name(int chap, char *out) {
    const cmd_chap *c = chapter(chap);
    if (!c || !out)
        return -1;
    copy_text_cut(out, c->name ? c->name : "", kNameOut);
    return 0;
}

int API_get_sect_name(int chap, int sect, char *out) {
    const cmd_chap *c = chapter(chap);
    // The section index is checked against both the chapter's own count and the array bound
    // CMD_SECT_MAX.
    if (!c || !out || sect < 0 || sect >= c->sect_qty || sect >= CMD_SECT_MAX)
        return -1;
    copy_text_cut(out, c->sect_name[sect] ? c->sect_name[sect] : "", kNameOut);
    return 0;
}

int API_get_sect_qty(int chap) {
    const cmd_chap *c = chapter(chap);
    // An invalid chapter gives 0, the same value as a chapter without sections.
    return c ? c->sect_qty : 0;
}

// Gives the first command id of the section, or -1 for bad indexes; count is optional and is
// written only when non-null.
int API_get_sect_top_cmd_id(int chap, int sect, int *count) {
    const cmd_chap *c = chapter(chap);
    if (!c || sect < 0 || sect >= c->sect_qty || sect >= CMD_SECT_MAX)
        return -1;
    if (count)
        *count = c->sect_cmd_qty[sect];
    return c->top_cmd_id[sect];
}

int API_get_cmd_chap_id(int id, int *chap, int *sect) {
    // The id is range-checked before get_cmd_info is called; chap and sect are optional outputs.
    const cmd_info *c = id >= 0 && id < CMD_MAX ? get_cmd_info(id) : nullptr;
    if (!c)
        return -1;
    if (chap)
        *chap = c->chap_id;
    if (sect)
        *sect = c->sect_id;
    return 0;
}

void API_show_cmd_list(void) {
    Kprintf("_____ ｺﾏﾝﾄﾞID一覧表 _____");
    // The listing stops at the first id that has no info, so ids after a gap are not shown.
    for (int id = 0; id < CMD_MAX; id++) {
        const cmd_info *c = get_cmd_info(id);
        if (!c)
            break;
        Kprintf("%3d. %s", id, c->class_name ? c->class_name : "");
    }
    Kprintf("_________________________");
}

int API_get_var_id(int prj, int pu, const char *name) { return src_prj_var_id(prj, pu, name); }

void API_delete_a_var(int prj, const char *name) { delete_a_var(prj, name); }

void API_free_item_mem(char **items, int count) { free_item_mem(items, count); }

// An unknown project, for which prj_block gives null, is ignored without an error.
void API_set_panel_h(int prj, tvx_hwnd window) {
    prj_blk *p = prj_block(prj);
    if (p)
        p->panel_window = window;
}

void API_set_panel_trace(int prj, int flag) {
    prj_blk *p = prj_block(prj);
    if (p)
        p->panel_trace = flag;
}

void API_fmt_double(char *out, int width, const double *value) {
    if (!out)
        return;
    out[0] = 0;
    if (width < 1 || !value)
        return;
    // "%#f" always prints a decimal point and six decimals; for example 3.5 becomes "3.500000", 8
    // characters.
    std::string s = plat_format("%#f", *value);
    // A text longer than width is cut to width-1 characters; with width 6, "3.500000" becomes
    // "3.500".
    if ((int)s.size() > width)
        s.resize((size_t)width - 1);
    memcpy(out, s.c_str(), s.size() + 1);
}

void API_atof(const char *text, double *value) {
    if (value)
        *value = text ? atof(text) : 0.0;
}

// 0 when no path is given or no file is there; -1 when the file cannot be opened for appending or
// a lock on it is held. Mode "ab" does not truncate the file.
int API_ck_log_file_busy(const char *path) {
    if (!path || !plat_file_exists(path))
        return 0;
    FILE *f = plat_fopen(path, "ab");
    if (!f)
        return -1;
    fclose(f);
    return plat_file_lock_held(path) ? -1 : 0;
}

// A file that is there but cannot be read is left as it is: 1, as for none.
int API_get_log_file_no(void) {
    // The first line is read as the number to return, and n+1 is written back with CR LF. A file
    // holding "7" returns 7 and then holds "8"; when there is no file, 1 is returned and 2 is
    // written.
    int n = 1;
    FILE *f = plat_fopen_plain(kLogNoFile);
    if (!f && !file_not_there(errno))
        return n;
    if (f) {
        char buf[kLogNoRead + 1] = {};
        if (fgets(buf, sizeof buf, f))
            n = atoi(buf);
        const bool failed = ferror(f) != 0;
        fclose(f);
        // After a read error the file is not rewritten.
        if (failed)
            return 1;
    }
    // A failed write is not reported; n is still returned, so the next call may give the same
    // number again.
    f = plat_fopen(kLogNoFile, "wb");
    if (f) {
        fprintf(f, "%d\r\n", n + 1);
        fclose(f);
    }
    return n;
}
