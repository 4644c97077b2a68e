// Project files: the head (names, mode, side, channel, message file and
// program files) and the content (messages and programs) loaded, and the
// file written with the previous one kept as the ".$rj" backup. A program
// that does not load stays named in its slot, marked as not loaded.
#include "defint.h"
#include "tvxplat.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

const int kLineMax = 16384;

std::string text_or_empty(const char *s) { return s ? s : ""; }

// Head lines shared by both writers; side < 0 writes no "$SIDE" line.
std::string project_text(const prj_blk *p, const char *name, const char *msg_file, int mode,
                         bool with_side, int side) {
    std::string s = plat_format("$PROJ %s\r\n", name ? name : "");
    s += std::string("$MODE ") + (mode == 1 ? "MANUAL\r\n" : "AUTO\r\n");
    if (with_side)
        s += plat_format("$SIDE %d\r\n", side);
    s += plat_format("$CHNO %d\r\n", p->channel);
    s += plat_format("$MSG_FILE %s\r\n", msg_file ? msg_file : "");
    for (int i = 0; i < PRJ_PU_MAX; i++)
        if (p->prog_files[i])
            s += plat_format("$PROG_FILE %s\r\n", p->prog_files[i]);
    for (int i = 0; p->pu_id_tab && i < PRJ_PU_MAX; i++) {
        uint16_t slot = p->pu_id_tab[i];
        if (slot == PRJ_ID_FREE)
            continue;
        const pu_info *r = slot < PRJ_PU_MAX && p->pu_info_tab ? p->pu_info_tab[slot] : nullptr;
        if (!r || !r->name) {
            ShowMsg("    !! pu-%d PU name not assigned", i + 1);
            break;
        }
        s += plat_format("$PU_NAME %s\r\n", r->name);
    }
    s += "$END";
    return s;
}

int write_project(const char *path, const std::string &text) {
    if (!path || save_text_file(path, text, ".$rj") != 0) {
        Kprintf("    !! file %s : could not write", path ? path : "");
        API_err_beep();
        return -1;
    }
    return 0;
}

// One key line: the key and the value (the other fields joined by blanks).
struct key_line {
    std::string key, value;
};

// The value is the rest of the line as written (a file name may hold
// blanks, "\" and ".." steps), without the blanks around it.
bool next_key(FILE *f, key_line *out) {
    static thread_local char buf[kLineMax + 2];
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (fgets(buf, sizeof buf, f)) {
        cut_newline(buf);
        size_t n = strlen(buf);
        while (n && (buf[n - 1] == '\r' || buf[n - 1] == '\n' || blank(buf[n - 1])))
            buf[--n] = 0;
        const char *p = buf;
        while (blank(*p))
            p++;
        if (!*p)
            continue;
        const char *k = p;
        while (*p && !blank(*p))
            p++;
        out->key.assign(k, (size_t)(p - k));
        while (blank(*p))
            p++;
        out->value = p;
        return true;
    }
    return false;
}

bool is_key(const key_line &l, const char *key) { return same_text_nocase(l.key.c_str(), key) != 0; }

// A key line with a value, else false.
bool expect(FILE *f, key_line *l, const char *key) {
    return next_key(f, l) && is_key(*l, key) && !l->value.empty();
}

bool channel_ok(const std::string &value, int *ch) {
    *ch = s_atoi(value.c_str());
    return *ch >= 0 && *ch < PRJ_CH_MAX;
}

bool read_head(int prj, FILE *f) {
    prj_blk *p = prj_block(prj);
    key_line l;
    if (!expect(f, &l, "$PROJ"))
        return false;
    API_set_project_name(prj, l.value.c_str());
    if (!expect(f, &l, "$MODE"))
        return false;
    if (same_text_nocase(l.value.c_str(), "MANUAL"))
        p->mode = 1;
    else if (same_text_nocase(l.value.c_str(), "AUTO"))
        p->mode = 0;
    else
        return false;
    if (!next_key(f, &l) || l.value.empty())
        return false;
    if (is_key(l, "$SIDE")) {
        p->exec_side = s_atoi(l.value.c_str());
        if (!expect(f, &l, "$CHNO"))
            return false;
    } else if (!is_key(l, "$CHNO")) {
        return false;
    }
    int ch = 0;
    if (!channel_ok(l.value, &ch))
        return false;
    p->channel = (uint8_t)ch;
    if (!expect(f, &l, "$MSG_FILE"))
        return false;
    API_set_smsg_file_name(prj, l.value.c_str());
    int k = 0;
    while (next_key(f, &l)) {
        if (is_key(l, "$END"))
            return true;
        if (!is_key(l, "$PROG_FILE"))
            continue;
        if (k >= PRJ_PU_MAX || l.value.empty())
            return false;
        API_allocate_pu_tab(prj, k);
        API_set_pu_prog_file(prj, k, l.value.c_str());
        p->prog_file_count = ++k;
    }
    return false;
}

}  // namespace

int API_save_project_file(int prj, int side, int mode, const char *path) {
    plat_clear_save_error();
    prj_blk *p = prj_block(prj);
    if (!p)
        return -1;
    p->mode = (uint32_t)mode;
    return write_project(path, project_text(p, p->project_name, p->msg_file, mode, true, side));
}

int API_save_new_project(int prj, const char *path, const char *msg_file, const char *name) {
    prj_blk *p = prj_block(prj);
    if (!p)
        return -1;
    return write_project(path, project_text(p, name, msg_file, (int)p->mode, false, 0));
}

int API_load_project_file_head(int prj, int, const char *path) {
    if (prj < 0 || prj >= PRJ_TAB_SIZE || !path)
        return -1;
    FILE *f = plat_fopen_plain(path);
    if (!f)
        return -1;
    if (API_free_project(prj) != 0) {
        fclose(f);
        return -1;
    }
    API_allocate_prj_blk(prj);
    API_copy_prj_var(prj);
    bool ok = read_head(prj, f);
    fclose(f);
    if (!ok) {
        API_free_project(prj);
        Kprintf("    !! project file %s load error", path);
        API_err_beep();
        return -1;
    }
    k_free_ptr((void **)&prj_tab[prj]->project_file);
    prj_tab[prj]->project_file = k_strdup(path);
    Kprintf("    project file load OK");
    return 0;
}

int API_load_project_file_content(int prj) {
    prj_blk *p = prj_block(prj);
    if (!p)
        return -1;
    std::string msg = text_or_empty(p->msg_file);
    char obj[1024] = {};
    bool ok = true;
    if (get_obj_file_name(obj, sizeof obj, msg.c_str(), 0) < 0 || !API_ck_file_exist(obj))
        ok = API_dll_mmain(msg.c_str(), 0) == 0;
    if (ok && API_load_secs_msg(prj, msg.c_str(), 0) != 0) {
        Kprintf("    !! ﾒｯｾｰｼﾞﾌｧｲﾙ %s をﾛｰﾄﾞできませんでした。", msg.c_str());
        ok = false;
    }
    int loaded = 0, failed = 0;
    for (int i = 0; ok && i < p->prog_file_count && i < PRJ_PU_MAX; i++) {
        if (!p->prog_files[i])
            break;
        if (i == 0)
            API_copy_prj_mvar(prj);
        std::string name = p->prog_files[i];
        if (API_load_prog_file(prj, i, name.c_str()) == 0) {
            loaded++;
        } else {
            // The slot keeps the name, marked, with an empty table: the
            // project's next save keeps its line. Its time tells whether
            // the file has changed since (0 while it is missing).
            Kprintf("    !! ﾌﾟﾛｸﾞﾗﾑ %s をﾛｰﾄﾞできませんでした。", name.c_str());
            p->prog_unloaded[i] = 1;
            p->prog_stamps[i] = 0;
            API_get_fstamp(name.c_str(), &p->prog_stamps[i]);
            failed++;
        }
    }
    if (ok && (loaded > 0 || failed == 0)) {
        Kprintf("    project program file load OK");
        return 0;
    }
    API_free_project(prj);
    Kprintf("    !! project file load error");
    API_err_beep();
    return -1;
}

int API_get_prog_unloaded(int prj, int fid) {
    prj_blk *p = prj_block(prj);
    return p && fid >= 0 && fid < PRJ_PU_MAX && p->prog_files[fid] && p->prog_unloaded[fid] ? 1 : 0;
}
