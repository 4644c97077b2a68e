// The auto-start list and the program-unit library list: pairs of texts in
// exported tables, stored as text files of two lines per entry.
#include "defint.h"
#include "tvxplat.h"

#include <cerrno>
#include <cstring>
#include <string>

// Entries sit packed at the front of each table with null after them: reg fills the first null
// slot and del shifts later entries down, so every loop that stops at the first null sees them
// all.
list_entry *auto_info_tab[AUTO_INFO_MAX];
list_entry *lib_info_tab[LIB_INFO_MAX];
// Counters, one row of LIB_NO_ROWS per table column, set to 1 by init_list.
int32_t auto_no_tab[LIB_NO_ROWS][AUTO_INFO_MAX];
int32_t lib_no_tab[LIB_NO_ROWS][LIB_INFO_MAX];

namespace {

const int kPopupSize = 1024;   // text of WM_ERR_POPUP, terminator included

struct list_def {
    list_entry **tab;
    int size;
    // Bounds the characters one fgets call in read_text_line may take from the list file.
    int line_max;
    const char *save_failed;
    const char *load_start;
    const char *not_found;
    const char *not_read;   // name and reason
};

const list_def kAuto = {auto_info_tab, AUTO_INFO_MAX, 65536,
                        "    ! Failed in auto start registration file. (%s) ",
                        "    Auto start file setup start (%s)",
                        "    ! Project auto start file - %s not found.",
                        "    ! Project auto start file - %s can not be read : %s"};
const list_def kLib = {lib_info_tab, LIB_INFO_MAX, 16384,
                       "    ! Failed in library registration file. (%s) ",
                       "    Library setup start (%s)", "    !! PU library file - %s not found.",
                       "    !! PU library file - %s can not be read : %s"};

// Does nothing without a main window; longer text is cut to fit kPopupSize.
void popup(const std::string &text) {
    if (!form_main_h)
        return;
    char block[kPopupSize];
    copy_text_cut(block, text.c_str(), sizeof block);
    plat_send(form_main_h, WM_ERR_POPUP, (tvx_wparam)block, 0);
}

// Null slots are passed over; k_free_ptr also nulls the slot itself, so the table never keeps a
// freed pointer.
void free_entry(list_entry **e) {
    if (!*e)
        return;
    k_free((*e)->first);
    k_free((*e)->second);
    k_free_ptr((void **)e);
}

// Null texts are stored as empty strings, so first and second are never null for save, get and the
// name comparisons.
list_entry *new_entry(const char *first, const char *second) {
    list_entry *e = (list_entry *)k_calloc(sizeof(list_entry));
    e->first = k_strdup(first ? first : "");
    e->second = k_strdup(second ? second : "");
    return e;
}

bool in_list(const list_def &l, int n) { return n >= 0 && n < l.size; }

// Gives 0 on success; -1 for a null first, a first already listed (compared ignoring case) or a
// full table, the last two with a popup.
int reg(const list_def &l, const char *first, const char *second) {
    if (!first)
        return -1;
    for (int i = 0; i < l.size && l.tab[i]; i++)
        if (same_text_nocase(l.tab[i]->first, first)) {
            popup(plat_format("ﾌﾟﾛｸﾞﾗﾑﾌｧｲﾙ %s は既に登録されています。", first));
            return -1;
        }
    for (int i = 0; i < l.size; i++)
        if (!l.tab[i]) {
            l.tab[i] = new_entry(first, second);
            return 0;
        }
    popup("ﾌﾟﾛｸﾞﾗﾑﾌｧｲﾙ 登録が満杯です。 登録できません。");
    return -1;
}

void del_all(const list_def &l) {
    for (int i = 0; i < l.size && l.tab[i]; i++)
        free_entry(&l.tab[i]);
}

// Example with size 4 holding A B C: del(1) frees B and leaves A C null null, keeping the entries
// packed.
int del(const list_def &l, int n) {
    if (!in_list(l, n))
        return -1;
    free_entry(&l.tab[n]);
    for (int i = n; i < l.size - 1; i++)
        l.tab[i] = l.tab[i + 1];
    l.tab[l.size - 1] = nullptr;
    return 0;
}

// A null out is skipped; text is cut to LIST_TEXT_OUT.
void copy_out(char *out, const char *text) {
    if (out)
        copy_text_cut(out, text ? text : "", LIST_TEXT_OUT);
}

// Gives -1 for an index out of range or an empty slot.
int get(const list_def &l, int n, char *first, char *second) {
    if (!in_list(l, n) || !l.tab[n])
        return -1;
    copy_out(first, l.tab[n]->first);
    copy_out(second, l.tab[n]->second);
    return 0;
}

// Each entry becomes two CRLF-ended lines, first then second; an entry (a.prg, x) gives
// "a.prg\r\nx\r\n", and an empty list writes an empty file.
int save(const list_def &l, const char *path) {
    std::string text;
    for (int i = 0; i < l.size && l.tab[i]; i++)
        text += std::string(l.tab[i]->first) + "\r\n" + l.tab[i]->second + "\r\n";
    // A list that cannot be written whole leaves the old file as it was.
    if (!path || plat_write_file(path, text.data(), text.size()) != 0) {
        Kprintf(l.save_failed, path ? path : "");
        return -1;
    }
    return 0;
}

// One line without its line end; false at the end of the file or when
// the read fails (ferror, errno kept).
bool read_text_line(FILE *f, std::string &buf, int max) {
    // fgets reads at most max + 1 characters, so a line of max characters with a single newline
    // ends in one read.
    buf.assign((size_t)max + 2, '\0');
    if (!fgets(&buf[0], max + 2, f))
        return false;
    // Drops the zero fill that follows the terminator fgets wrote.
    buf.resize(strlen(buf.c_str()));
    // Both CRLF and LF line ends are stripped, so files of either kind load.
    while (!buf.empty() && (buf.back() == '\n' || buf.back() == '\r'))
        buf.pop_back();
    return true;
}

// A file that is there but cannot be read (a folder, a pipe), or whose
// read fails part way, gives an empty list.
int load(const list_def &l, const char *path) {
    // A null path is handled as a missing file: err is ENOENT, so the "not found" line is logged.
    const char *name = path ? path : "";
    Kprintf(l.load_start, name);
    // Emptied before opening, so any failed load leaves an empty list, never the old one.
    del_all(l);
    FILE *f = path ? plat_fopen_plain(path) : nullptr;
    if (!f) {
        const int err = path ? errno : ENOENT;
        if (file_not_there(err))
            Kprintf(l.not_found, name);
        else
            Kprintf(l.not_read, name, plat_errno_text(err).c_str());
        return -1;
    }
    std::string first, second;
    // Stops after l.size entries and ignores later lines; a file ending after a first line leaves
    // that entry's second empty.
    for (int i = 0; i < l.size && read_text_line(f, first, l.line_max); i++) {
        l.tab[i] = new_entry(first.c_str(), "");
        if (!read_text_line(f, second, l.line_max))
            break;
        k_free(l.tab[i]->second);
        l.tab[i]->second = k_strdup(second.c_str());
    }
    // A failed read that left errno at 0 still counts as an error through EIO, so the partial list
    // is discarded.
    const int err = ferror(f) ? (errno ? errno : EIO) : 0;
    fclose(f);
    if (err) {
        del_all(l);
        Kprintf(l.not_read, name, plat_errno_text(err).c_str());
        return -1;
    }
    return 0;
}

// Only the low 24 bits choose the row, e.g. 0x01000002 gives row 2; the mask also clears the sign
// bit, so a negative row cannot index before the table.
int32_t *lib_row(int row) {
    int r = row & 0xFFFFFF;
    return r < LIB_NO_ROWS ? lib_no_tab[r] : nullptr;
}

// Capacity is at least 128 and the text length plus one; the whole buffer is zeroed before
// copying, so the text is always terminated.
char *grow_text(edit_prp *ep, const std::string &s) {
    int cap = ep->text_size;
    API_ck_realloc((void **)&ep->text, &cap, (int)s.size() + 1 > 128 ? (int)s.size() + 1 : 128);
    ep->text_size = cap;
    memset(ep->text, 0, (size_t)cap);
    memcpy(ep->text, s.c_str(), s.size());
    return ep->text;
}

// Empties the slots (without freeing) and sets the numbers to 1.
void init_list(const list_def &l, int32_t *numbers, int n) {
    memset(l.tab, 0, sizeof(list_entry *) * (size_t)l.size);
    for (int i = 0; i < n; i++)
        numbers[i] = 1;
}

}  // namespace

void API_init_prj_auto_info(void) {
    // The two-dimensional counter table is set as one flat run through its first element.
    init_list(kAuto, &auto_no_tab[0][0], LIB_NO_ROWS * AUTO_INFO_MAX);
}
int API_reg_prj_auto_info(const char *project_file, const char *setting) {
    return reg(kAuto, project_file, setting);
}
void API_del_all_prj_auto_info(void) { del_all(kAuto); }
int API_del_prj_auto_info(int n) { return del(kAuto, n); }
int API_get_prj_auto_info(int n, char *project_file, char *setting) {
    return get(kAuto, n, project_file, setting);
}
// Replaces only the second text; a null setting is stored as empty.
int API_set_prj_auto_info(int n, const char *setting) {
    if (!in_list(kAuto, n) || !auto_info_tab[n])
        return -1;
    k_free(auto_info_tab[n]->second);
    auto_info_tab[n]->second = k_strdup(setting ? setting : "");
    return 0;
}
int API_save_prj_auto(const char *path) { return save(kAuto, path); }
int API_load_prj_auto(const char *path) { return load(kAuto, path); }

void API_init_pu_lib_info(void) { init_list(kLib, &lib_no_tab[0][0], LIB_NO_ROWS * LIB_INFO_MAX); }
int API_reg_pu_lib_info(const char *program_file, const char *lib_name) {
    return reg(kLib, program_file, lib_name);
}
void API_del_all_pu_lib_info(void) { del_all(kLib); }
int API_del_pu_lib_info(int n) { return del(kLib, n); }
int API_get_pu_lib_info(int n, char *program_file, char *lib_name) {
    return get(kLib, n, program_file, lib_name);
}
int API_save_pu_lib(const char *path) { return save(kLib, path); }
int API_load_pu_lib(const char *path) { return load(kLib, path); }

// out needs room for LIB_INFO_MAX values.
int API_get_lib_no_tab(int row, int32_t *out) {
    int32_t *r = lib_row(row);
    if (!r || !out)
        return -1;
    memcpy(out, r, sizeof(int32_t) * LIB_INFO_MAX);
    return 0;
}
// Gives -1 for a bad row or column.
int API_get_lib_no(int row, int n) {
    int32_t *r = lib_row(row);
    return r && n >= 0 && n < LIB_INFO_MAX ? r[n] : -1;
}
// Gives the counter after incrementing it.
int API_bump_lib_no(int row, int n) {
    int32_t *r = lib_row(row);
    if (!r || n < 0 || n >= LIB_INFO_MAX)
        return -1;
    return ++r[n];
}
// The first argument is not used; the row's counters go back to 1.
int API_reset_lib_no(int, int row) {
    int32_t *r = lib_row(row);
    if (!r)
        return -1;
    for (int i = 0; i < LIB_INFO_MAX; i++)
        r[i] = 1;
    return 0;
}

// edit is cleared before the lookup checks, so a failed lookup still returns a zeroed command.
int API_get_edit_lib_info(int row, int n, edit_cmd *edit) {
    int32_t *r = lib_row(row);
    if (!edit)
        return -1;
    memset(edit, 0, sizeof *edit);
    if (!r || n < 0 || n >= LIB_INFO_MAX || !lib_info_tab[n])
        return -1;
    edit->kind = 4;
    edit->cmd_id = (uint8_t)n;
    edit->attr = (int16_t)r[n];
    edit->prp_qty = 2;
    // Property 0 carries the entry's second text, property 1 its first text as a file name.
    edit_prp *p0 = &edit->prp[0], *p1 = &edit->prp[1];
    p0->prop_id = (uint8_t)src_prop_id("P_STRING");
    p0->dtype = DT_STRING;
    p0->ref_kind = REF_LITERAL;
    grow_text(p0, lib_info_tab[n]->second);
    p1->prop_id = (uint8_t)src_prop_id("P_FILE_NAME");
    p1->dtype = DT_STRING;
    p1->ref_kind = REF_LITERAL;
    // The file name is cut to 255 characters, decoded in place and encoded again into a buffer
    // four times that size before being stored.
    char path[256] = {};
    copy_text_cut(path, lib_info_tab[n]->first, sizeof path);
    API_decode_file_name(path);
    char enc[sizeof path * 4];
    API_str_encode(enc, path);
    grow_text(p1, enc);
    return 0;
}

// The comparison ignores case and the first match wins; a null name or no match gives -1.
int API_src_lib_by_name(const char *lib_name) {
    for (int i = 0; lib_name && i < LIB_INFO_MAX && lib_info_tab[i]; i++)
        if (same_text_nocase(lib_info_tab[i]->second, lib_name))
            return i;
    return -1;
}
