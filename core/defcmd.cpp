// Command definitions: the command file, the command and chapter tables,
// the command class table and the edited command.
#include "defint.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <string>

// Loads command and custom definition files into global tables and answers look-ups on them.
// def_reg_name places a name in cmd_hash_tab, and its cmd_info goes into cmd_info_tab at the same
// slot. cmd_id_tab maps the sequential command id to that slot, and get_cmd_info checks the slot's
// cmd_id against the id before returning it. read_cmd_def_file drives read_cmds, which opens
// chapters and sections and hands each command block through read_block, prop_line and arg_line to
// register_cmd. A command load clears all tables first, a custom load appends after the last used
// id, and any failure clears both commands and chapters.
char *cmd_hash_tab[CMD_MAX];
cmd_info *cmd_info_tab[CMD_MAX];
uint16_t cmd_id_tab[CMD_MAX];
cmd_chap *cmd_chap_tab[CMD_CHAP_MAX];

// Each id stays -1 until setup_struct_cmd_id finds a command with the matching name in
// STRUCT_CMDS. clear_cmds sets it back to -1.
int c_def_pu = -1, c_subr = -1, c_def_var = -1, c_def_msg_var = -1, c_label_id = -1,
    c_jump_id = -1, c_cjump_id = -1, c_expression_id = -1, c_call_id = -1, c_ifcall_id = -1,
    c_elsecall_id = -1, c_sw_var_id = -1, c_sw_msgid_id = -1, c_sw_msgname_id = -1,
    c_case_var_id = -1, c_case_msgid_id = -1, c_case_msgname_id = -1, c_case_end_id = -1,
    c_other_case_id = -1, c_if_id = -1, c_elseif_id = -1, c_else_id = -1, c_endif_id = -1,
    c_put_item_s = -1, c_put_item_p = -1, c_get_item_s = -1, c_get_item_p = -1,
    c_add_msg_item = -1, c_def_msg = -1, c_desig_recv = -1, c_else_case = -1, c_comment = -1,
    c_break = -1;

namespace {

const char CMD_SEPARATORS[] = " ,={}()\t";

// A name's position in this list is the value stored as a property's cmd_type, so reordering the
// list changes what stored types mean.
const char *const M_WIN_NAMES[M_WIN_COUNT] = {
    "M_WIN_INT",      "M_WIN_INT_LIT",  "M_WIN_INT_VAR",    "M_WIN_STR",
    "M_WIN_STR_LIT",  "M_WIN_STR_VAR",  "M_WIN_FLO",        "M_WIN_FLO_LIT",
    "M_WIN_FLO_VAR",  "M_WIN_VAR",      "M_WIN_VAR_LMT",    "M_WIN_VAR_LIST",
    "M_WIN_STRLIST",  "M_WIN_EXPRESSION", "M_WIN_PU_NAME",  "M_WIN_LABEL",
    "M_WIN_SUBROUTINE", "M_WIN_FORMAT", "M_WIN_SMSG",       "M_WIN_SMSG_VAR",
    "M_WIN_SMSG_DEF", "M_WIN_SMSG_ID",  "M_WIN_ISET_LIST",  "M_WIN_P_VDATA",
    "M_WIN_P_DATA",   "M_WIN_NUM_VAR",  "M_WIN_FILE_ANY",   "M_WIN_FILE_REP",
    "M_WIN_FILE_PRJ", "M_WIN_FILE_EXE", "M_WIN_AREA",       "M_WIN_COLOR",
};

struct struct_cmd {
    int *id;
    const char *name;
};

// A name the file does not define leaves its variable at -1, because API_get_cmd_id_by_name
// returns -1 for it.
const struct_cmd STRUCT_CMDS[] = {
    {&c_def_pu, "DEF_PU"},           {&c_subr, "SUBROUTINE"},
    {&c_def_var, "DEF_VAR"},         {&c_def_msg_var, "DEF_MSG_VAR"},
    {&c_label_id, "LABEL"},          {&c_jump_id, "GOTO"},
    {&c_cjump_id, "IF_GOTO"},        {&c_expression_id, "SET"},
    {&c_call_id, "CALL"},            {&c_ifcall_id, "IF_CALL"},
    {&c_elsecall_id, "ELSECALL"},    {&c_sw_var_id, "SWITCH_VAR"},
    {&c_sw_msgid_id, "SWITCH_MSGID"}, {&c_sw_msgname_id, "SWITCH_MSGNAME"},
    {&c_case_var_id, "CASE_VAR"},    {&c_case_msgid_id, "CASE_MSGID"},
    {&c_case_msgname_id, "CASE_MSGNAME"}, {&c_case_end_id, "CASE_END"},
    {&c_other_case_id, "OTHER_CASE"}, {&c_if_id, "IF"},
    {&c_elseif_id, "ELSE_IF"},       {&c_else_id, "ELSE"},
    {&c_endif_id, "ENDIF"},          {&c_put_item_s, "PUT_ITEM_S"},
    {&c_put_item_p, "PUT_ITEM_P"},   {&c_get_item_s, "GET_ITEM_S"},
    {&c_get_item_p, "GET_ITEM_P"},   {&c_add_msg_item, "ADD_MSG_ITEM"},
    {&c_def_msg, "DEF_MSG"},         {&c_desig_recv, "DESIG_RECV"},
    {&c_else_case, "ELSE_CASE"},     {&c_comment, "COMMENT"},
    {&c_break, "BREAK"},
};

// Command class table, searched in this order.
struct cmd_class {
    int cls;
    // Name slots past the listed ones are null, and in_class skips them.
    const char *names[5];
    // Handed back through the flag pointer of API_get_ck_type_from_cmdid.
    int flag;
};

// GOTO, IF_GOTO and IF_GOTO_MSG appear both in class 0 and in classes 10 to 12.
// API_get_ck_type_from_cmdid answers 0 for them, because that is the first row that matches.
// API_check_cmd_id accepts them for either class.
const cmd_class CMD_CLASSES[] = {
    {0, {"GOTO", "IF_GOTO", "IF_GOTO_MSG"}, 0},
    {1, {"DEF_VAR"}, 1},
    {3, {"DEF_PU"}, 0},
    {2, {"LABEL"}, 0},
    {4, {"DEF_MSG_VAR"}, 1},
    {5, {"SET"}, 1},
    {6, {"CASE_VAR"}, 0},
    {7, {"CASE_MSGID"}, 0},
    {8, {"CALL"}, 0},
    {9, {"IF_CALL"}, 0},
    {10, {"GOTO"}, 0},
    {11, {"IF_GOTO"}, 0},
    {12, {"IF_GOTO_MSG"}, 0},
    {13, {"CASE_MSGNAME"}, 0},
    {14, {"PUT_ITEM_S"}, 1},
    {15, {"PUT_ITEM_P"}, 1},
    {16, {"GET_ITEM_S"}, 1},
    {17, {"GET_ITEM_P"}, 1},
    {18, {"SUBROUTINE"}, 0},
    {19, {"COMMENT"}, 0},
    {20, {"START_PU", "STOP_PU", "PAUSE_PU", "RESUME_PU"}, 0},
    {21, {"DESIG_RECV"}, 1},
};

bool in_class(const cmd_class &c, const char *name)
{
    // Names are compared without regard to case.
    for (const char *n : c.names)
        if (n && strcasecmp(n, name) == 0)
            return true;
    return false;
}

void free_cmd_prp(cmd_prp *e)
{
    if (!e)
        return;
    k_free(e->prp_name);
    k_free(e->prop_capt);
    if (e->data) {
        int dt = get_prop_dtype(e->prop_id);
        // Literal string lists are released through free_value_area. Variable references and every
        // other value are a single block released with k_free.
        if (e->val_var_flag == 0 && dt == DT_STRLIST)
            free_value_area(dt, e->data, 1);
        else
            k_free(e->data);
    }
    k_free(e);
}

void free_cmd(cmd_info *c)
{
    if (!c)
        return;
    k_free(c->class_name);
    k_free(c->caption);
    k_free(c->name);
    k_free(c->function);
    for (int i = 0; i < c->prp_qty; i++)
        free_cmd_prp(c->prp[i]);
    k_free(c);
}

void clear_cmds()
{
    for (int i = 0; i < CMD_MAX; i++) {
        free_cmd(cmd_info_tab[i]);
        cmd_info_tab[i] = nullptr;
        k_free_ptr(reinterpret_cast<void **>(&cmd_hash_tab[i]));
        // 0xFFFF marks an unused command id. first_free_id and the command trace both stop at the
        // first one.
        cmd_id_tab[i] = 0xFFFF;
    }
    // Removing the commands also resets every structural command id.
    for (const struct_cmd &s : STRUCT_CMDS)
        *s.id = -1;
}

void clear_chaps()
{
    for (int i = 0; i < CMD_CHAP_MAX; i++) {
        cmd_chap *c = cmd_chap_tab[i];
        if (!c)
            continue;
        k_free(c->name);
        for (int s = 0; s < CMD_SECT_MAX; s++)
            k_free(c->sect_name[s]);
        k_free(c);
        cmd_chap_tab[i] = nullptr;
    }
}

int first_free_id()
{
    // register_cmd hands out ids contiguously, so the first unused id follows all the used ones.
    // Returns CMD_MAX when every id is taken.
    int id = 0;
    while (id < CMD_MAX && cmd_id_tab[id] != 0xFFFF)
        id++;
    return id;
}

int first_free_chap()
{
    int i = 0;
    while (i < CMD_CHAP_MAX && cmd_chap_tab[i])
        i++;
    return i;
}

int m_win_index(const char *name)
{
    for (int i = 0; i < M_WIN_COUNT; i++)
        if (strcasecmp(M_WIN_NAMES[i], name) == 0)
            return i;
    return -1;
}

// A text kept as a default: length + 3 bytes, at least min_size.
void keep_text(cmd_prp *e, const char *text, int min_size = 0)
{
    // "ab" gives a zeroed 5-byte block. An empty text with min_size 4 gives 4 bytes, because 0 + 3
    // is below 4. The zero fill supplies the terminator.
    int n = static_cast<int>(strlen(text)) + 3;
    if (n < min_size)
        n = min_size;
    e->data = k_calloc(n);
    memcpy(e->data, text, strlen(text));
    e->length = n;
}

// Reading state carried across one file: the id the next command takes, and the chapter and
// section that new commands are filed under.
struct reader {
    def_file *df = nullptr;
    int mode = CMD_KIND_COMMAND;
    int next_id = 0;
    int chap = -1;      // open chapter, -1 none
    int sect = -1;      // open section of the open chapter
};

void grammar_error(const def_file *df)
{
    def_file_error(df, "コマンド/カスタム定義ファイル文法エラー : %d 行目", nullptr);
}

// Property line of a command block; 0 good, -1 error (logged).
int prop_line(const def_file *df, cmd_info *c)
{
    const char *label = df->item[0];
    size_t ll = strlen(label);
    // The label must be at least two bytes long, end in ':' and pass an_ck on its first byte. The
    // colon is dropped from the stored name, so "count:" becomes "count".
    if (ll < 2 || label[ll - 1] != ':' || an_ck(static_cast<unsigned char>(label[0])) != 0) {
        Kprintf("%s プロパティ名が間違っています。", label);
        return -1;
    }
    int pid = src_prop_id(df->item[1]);
    const prop_info *p = get_prop_info(pid);
    if (!p) {
        Kprintf("%s プロパティ名が間違っています。", df->item[1]);
        return -1;
    }
    if (c->prp_qty >= CMD_PRP_MAX) {
        Kprintf("プロパティの数が制限値(%d)を越えました。", CMD_PRP_MAX);
        return -1;
    }
    cmd_prp *e = static_cast<cmd_prp *>(k_calloc(sizeof(cmd_prp)));
    e->prp_name = k_strdup(std::string(label, ll - 1).c_str());
    e->prop_id = p->prop_id;
    // Items after the label are the property name, then an optional caption (an empty one falls
    // back to the property's caption), an optional value, an optional M_WIN name and optional
    // flags.
    const char *capt = df->n > 2 && df->item[2][0] ? df->item[2] : p->caption;
    e->prop_capt = k_strdup(capt ? capt : "");
    int dt = p->dtype;
    bool text_type = API_char_type_check(dt) == 0;
    if (df->n > 3) {
        const char *v = df->item[3];
        bool var = API_examine_str_var(v) == 0;
        // A message-type value or a variable name is kept as text and marked as a reference. Only
        // a variable of another type also gets a variable defined through make_def_a_var.
        if (dt == DT_SMSG || var) {
            keep_text(e, v);
            e->val_var_flag = REF_VARIABLE;
            if (var && dt != DT_SMSG)
                make_def_a_var(dt, p->prop_id, v, 1, e->prop_capt);
        } else if (!text_type) {
            e->data = def_value_area(dt, v);
            e->length = get_dt_length(dt);
        } else {
            keep_text(e, v);
        }
    } else if (!text_type) {
        if (p->dflt) {
            e->data = make_data_area(dt, 1);
            copy_data(dt, e->data, p->dflt, 0);
            e->length = get_dt_length(dt);
        }
    } else {
        // no default at all: an empty block of 4 bytes
        keep_text(e, p->dflt ? static_cast<const char *>(p->dflt) : "", p->dflt ? 0 : 4);
    }
    e->cmd_type = CMD_TYPE_NONE;
    if (df->n > 4) {
        int k = m_win_index(df->item[4]);
        // An unknown name is logged but does not fail the line; the type stays CMD_TYPE_NONE.
        if (k < 0)
            Kprintf("   !!! line-%d - %s not defined", df->line_no, df->item[4]);
        else
            e->cmd_type = static_cast<uint8_t>(k);
    }
    e->flags = df->n > 5 ? static_cast<uint8_t>(atoi(df->item[5])) : 0;
    c->prp[c->prp_qty++] = e;
    return 0;
}

// "arg:" line; 0 good, -1 unknown label.
int arg_line(const def_file *df, cmd_info *c)
{
    // Arguments index the properties read so far, so this line must come after the whole property
    // list. "all" takes every property in order, and "none" leaves no arguments.
    c->argn = 0;
    if (df->n == 2 && strcasecmp(df->item[1], "all") == 0) {
        for (int i = 0; i < c->prp_qty; i++)
            c->arg[c->argn++] = static_cast<uint8_t>(i);
        return 0;
    }
    if (df->n == 2 && strcasecmp(df->item[1], "none") == 0)
        return 0;
    // Each name is matched to a property without regard to case. A name may repeat. An unknown
    // name, or more than CMD_PRP_MAX arguments, fails the line.
    for (int k = 1; k < df->n; k++) {
        int found = -1;
        for (int i = 0; i < c->prp_qty && found < 0; i++)
            if (same_text_nocase(c->prp[i]->prp_name, df->item[k]))
                found = i;
        if (found < 0 || c->argn >= CMD_PRP_MAX)
            return -1;
        c->arg[c->argn++] = static_cast<uint8_t>(found);
    }
    return 0;
}

// Stages of a command block.
enum stage {
    // A block runs "property (", its property lines, ")", "method (", "function:", "arg:", ")",
    // then any lines up to "}". Each stage accepts only the lines listed for it.
    ST_PROP_HEAD, ST_PROP, ST_METHOD_HEAD, ST_FUNCTION, ST_ARG, ST_METHOD_END, ST_TAIL
};

bool is_open_line(const def_file *df, const char *word)
{
    return df->n == 2 && def_file_kw(df, 0, word) && strcmp(df->item[1], "(") == 0;
}

// Registers a finished block; 0, or -1 (logged).
int register_cmd(reader &r, cmd_info *c)
{
    // -2 means that no id is left or, as the log says, that the hash table is full. Any negative
    // slot then reports the name as a duplicate and raises a grammar error.
    int slot = r.next_id < CMD_MAX ? def_reg_name(c->name, CMD_NAME_WIDTH, cmd_hash_tab, CMD_MAX) : -2;
    if (slot == -2)
        Kprintf("command/custom %s hash table overflow", c->name);
    if (slot < 0) {
        def_file_error(r.df, "コマンド/カスタム名が重複してます。 : %d 行目", c->name);
        grammar_error(r.df);
        return -1;
    }
    c->cmd_id = static_cast<uint8_t>(r.next_id);
    c->kind = static_cast<uint8_t>(r.mode);
    // Commands read before any $chapter or $section line get CMD_NO_CHAP.
    c->chap_id = r.chap < 0 ? CMD_NO_CHAP : static_cast<uint8_t>(r.chap);
    c->sect_id = r.sect < 0 ? CMD_NO_CHAP : static_cast<uint8_t>(r.sect);
    cmd_info_tab[slot] = c;
    cmd_id_tab[r.next_id++] = static_cast<uint16_t>(slot);
    // The open section's command count grows by one for each command filed under it.
    if (r.chap >= 0 && r.sect >= 0)
        cmd_chap_tab[r.chap]->sect_cmd_qty[r.sect]++;
    return 0;
}

// A command block after its head line; 0, or -1 (logged).
int read_block(reader &r, const char *name)
{
    def_file *df = r.df;
    cmd_info *c = static_cast<cmd_info *>(k_calloc(sizeof(cmd_info)));
    c->class_name = k_strdup(name);
    c->name = k_strdup(name);
    stage st = ST_PROP_HEAD;
    int rc;
    bool prop_err = false;
    bool name_seen = false;
    // A handled line continues the loop. Every rejected line breaks out of the switch and then out
    // of the loop into the failure path, which frees the unfinished command.
    while ((rc = def_file_next(df)) > 0) {
        const char *kw = df->item[0];
        switch (st) {
        case ST_PROP_HEAD:
        case ST_METHOD_HEAD:
            if (is_open_line(df, st == ST_PROP_HEAD ? "property" : "method")) {
                st = st == ST_PROP_HEAD ? ST_PROP : ST_FUNCTION;
                continue;
            }
            Kprintf("%s 予期しないパラメータを検出しました。", df->line);
            break;
        case ST_PROP:
            if (df->n == 1) {
                if (strcmp(kw, ")") == 0) {
                    st = ST_METHOD_HEAD;
                    continue;
                }
                Kprintf("プロパティのフォーマットエラーです。");
            } else if (strcasecmp(kw, "caption:") == 0) {
                if (!c->caption) {
                    c->caption = k_strdup(df->item[1]);
                    continue;
                }
                Kprintf("%s CAPTIONが二重に記述されています。", df->line);
            } else if (strcasecmp(kw, "name:") == 0) {
                // accepted once; the command keeps its block name
                if (!name_seen) {
                    name_seen = true;
                    continue;
                }
                Kprintf("%s NAMEが二重に記述されています。", df->line);
            } else if (prop_line(df, c) == 0) {
                continue;
            }
            prop_err = true;
            break;
        case ST_FUNCTION:
            if (df->n == 2 && strcasecmp(kw, "function:") == 0) {
                c->function = k_strdup(df->item[1]);
                st = ST_ARG;
                continue;
            }
            Kprintf("メソッドのパラメータ名エラーです。");
            break;
        case ST_ARG:
            if (df->n >= 2 && strcasecmp(kw, "arg:") == 0 && arg_line(df, c) == 0) {
                st = ST_METHOD_END;
                continue;
            }
            Kprintf("メソッドのパラメータ名エラーです。");
            break;
        case ST_METHOD_END:
            if (df->n == 1 && strcmp(kw, ")") == 0) {
                st = ST_TAIL;
                continue;
            }
            Kprintf("メソッドのパラメータ名エラーです。");
            break;
        case ST_TAIL:
            if (df->n == 1 && strcmp(kw, "}") == 0) {
                if (register_cmd(r, c) == 0)
                    return 0;
                free_cmd(c);
                return -1;
            }
            // Lines between the method's ")" and "}" are skipped.
            continue;
        }
        break;
    }
    if (prop_err)
        Kprintf("ERROR END\n");
    // def_file_next gives 0 at end of file. A negative value is a read failure and logs nothing
    // more here.
    if (rc == 0)
        Kprintf("予期しないEOFを検出しました。中止します。");
    free_cmd(c);
    return -1;
}

// Closes the open chapter's bookkeeping and opens a new chapter.
int open_chapter(reader &r, const char *name)
{
    // Chapters take the lowest free slot. Opening one resets the section, so the commands that
    // follow have none until a $section line appears.
    int i = first_free_chap();
    if (i >= CMD_CHAP_MAX) {
        def_file_error(r.df, "チャプタの数が制限値(32)を越えました。 : %d 行目", nullptr);
        return -1;
    }
    cmd_chap *c = static_cast<cmd_chap *>(k_calloc(sizeof(cmd_chap)));
    c->name = k_strdup(name);
    c->chap_id = static_cast<uint8_t>(i);
    c->kind = static_cast<uint8_t>(r.mode);
    cmd_chap_tab[i] = c;
    r.chap = i;
    r.sect = -1;
    return 0;
}

int open_section(reader &r, const char *name)
{
    // A section needs an open chapter.
    if (r.chap < 0) {
        grammar_error(r.df);
        return -1;
    }
    cmd_chap *c = cmd_chap_tab[r.chap];
    if (c->sect_qty >= CMD_SECT_MAX) {
        def_file_error(r.df, "セクションの数が制限値(32)を越えました。 : %d 行目", nullptr);
        return -1;
    }
    int s = c->sect_qty++;
    c->sect_name[s] = k_strdup(name);
    c->sect_kind[s] = static_cast<uint8_t>(r.mode);
    // The section starts at the id the next command will take: with 12 commands read, top_cmd_id
    // is 12. At the id limit it is held at CMD_MAX - 1.
    c->top_cmd_id[s] = static_cast<uint8_t>(r.next_id < CMD_MAX ? r.next_id : CMD_MAX - 1);
    r.sect = s;
    return 0;
}

int read_cmds(reader &r)
{
    def_file *df = r.df;
    const char *own = r.mode == CMD_KIND_CUSTOM ? "custom" : "command";
    const char *other = r.mode == CMD_KIND_CUSTOM ? "command" : "custom";
    int rc;
    while ((rc = def_file_next(df)) > 0) {
        // Returns 0 at the end marker. Reaching end of file without one returns the 0 from
        // def_file_next, which the caller also takes as success.
        if (def_file_is_end(df))
            return 0;
        if (df->n == 2 && def_file_kw(df, 0, "$chapter")) {
            if (open_chapter(r, df->item[1]))
                return -1;
        } else if (df->n == 2 && def_file_kw(df, 0, "$section")) {
            if (open_section(r, df->item[1]))
                return -1;
        } else if (def_file_is_head(df, own)) {
            // Names of CMD_NAME_WIDTH bytes or more are rejected before registration.
            if (strlen(df->item[0]) >= CMD_NAME_WIDTH) {
                grammar_error(df);
                return -1;
            }
            std::string name = df->item[0];
            if (read_block(r, name.c_str()))
                return -1;
        } else if (def_file_is_head(df, other)) {
            def_file_error(df, r.mode == CMD_KIND_CUSTOM ? "CUSTOMの定義エラーです。: %d 行目"
                                                         : "COMMANDの定義エラーです。: %d 行目",
                           nullptr);
            return -1;
        } else {
            grammar_error(df);
            return -1;
        }
    }
    return rc;
}

} // namespace

const char *get_m_win_name(int kind)
{
    return kind >= 0 && kind < M_WIN_COUNT ? M_WIN_NAMES[kind] : nullptr;
}

// ---- set-up and teardown ---------------------------------------------------

void init_cmd_hash_tab(void)
{
    clear_cmds();
    clear_chaps();
}

int read_cmd_def_file(const char *path, int mode)
{
    // Any mode other than CMD_KIND_CUSTOM is read as a command file.
    if (mode != CMD_KIND_CUSTOM)
        mode = CMD_KIND_COMMAND;
    // Only a command load starts from empty tables. A custom load keeps the existing commands and
    // appends ids after them through first_free_id.
    if (mode == CMD_KIND_COMMAND)
        init_cmd_hash_tab();
    def_file *df = def_file_open_or_say(path, CMD_SEPARATORS, 16,
                                        "    ! command definition file %s not openned\n");
    if (!df)
        return -1;
    reader r;
    r.df = df;
    r.mode = mode;
    r.next_id = first_free_id();
    int rc = read_cmds(r);
    def_file_close(df);
    // A command file without commands would leave every program unreadable.
    if (rc == 0 && mode == CMD_KIND_COMMAND && r.next_id == 0) {
        Kprintf("    ! command definition file %s defines no command", path);
        note_setup_fault(whole_path(path) + " : コマンドが一つも定義されていません。");
        rc = -1;
    }
    // A failure clears every command and chapter. When a custom file fails, this includes those
    // from the earlier command load.
    if (rc) {
        clear_chaps();
        clear_cmds();
        return -1;
    }
    // Structural ids are resolved only after a command load.
    if (mode == CMD_KIND_COMMAND)
        setup_struct_cmd_id();
    return 0;
}

void setup_struct_cmd_id(void)
{
    for (const struct_cmd &s : STRUCT_CMDS)
        *s.id = API_get_cmd_id_by_name(s.name);
}

void free_all_command_tab(void)
{
    clear_cmds();
}

void free_all_chapter_tab(void)
{
    clear_chaps();
}

// ---- look-ups --------------------------------------------------------------

int src_cmd_id(const char *name)
{
    // Returns the hash slot, not the command id. Names of 64 bytes or more are rejected.
    if (!name || strlen(name) >= 64)
        return -1;
    return src_hash(name, CMD_NAME_WIDTH, cmd_hash_tab, CMD_MAX);
}

cmd_info *get_cmd_info(int id)
{
    if (id < 0 || id >= CMD_MAX || cmd_id_tab[id] >= CMD_MAX)
        return nullptr;
    cmd_info *c = cmd_info_tab[cmd_id_tab[id]];
    // The slot's cmd_id must equal id, so an id mapped to a slot that now holds another command
    // gives nullptr.
    return c && c->cmd_id == id ? c : nullptr;
}

int API_get_cmd_id_by_name(const char *name)
{
    int ix = src_cmd_id(name);
    if (ix < 0 || !cmd_info_tab[ix])
        return -1;
    return cmd_info_tab[ix]->cmd_id;
}

int API_get_cmd_name(int id, char *out)
{
    const cmd_info *c = get_cmd_info(id);
    if (!c) {
        strcpy(out, "???");
        return -1;
    }
    strcpy(out, c->name);
    return 0;
}

int API_get_cmd_caption(int id, char *out)
{
    const cmd_info *c = get_cmd_info(id);
    if (!c)
        return -1;
    copy_text_cut(out, c->caption ? c->caption : "???", TVX_CMD_CAPTION_SIZE);
    return 0;
}

int API_get_cmd_prp_qty(int id)
{
    const cmd_info *c = get_cmd_info(id);
    return c ? c->prp_qty : -1;
}

int API_check_cmd_id(int cls, int id)
{
    const cmd_info *c = get_cmd_info(id);
    if (!c)
        return -1;
    for (const cmd_class &row : CMD_CLASSES)
        if (row.cls == cls && in_class(row, c->name))
            return 0;
    return -1;
}

int API_get_ck_type_from_cmdid(int id, int *flag)
{
    const cmd_info *c = get_cmd_info(id);
    if (c)
        for (const cmd_class &row : CMD_CLASSES)
            if (in_class(row, c->name)) {
                if (flag)
                    *flag = row.flag;
                return row.cls;
            }
    return -1;
}

int API_get_prp_attr(int id, int n)
{
    const cmd_info *c = get_cmd_info(id);
    // An unknown command or an out-of-range index gives 0, the same result as a property without
    // flags.
    if (!c || n < 0 || n >= c->prp_qty)
        return 0;
    return c->prp[n]->flags;
}

// ---- properties of a command -----------------------------------------------

// Copies a default into out: the text, or the value at its type's width.
static void copy_default(int dt, void *out, const void *value, bool text)
{
    // Text types and references copy up to and including the terminator. String lists copy
    // nothing. Other types copy their type length, capped at 8 bytes.
    if (text || API_char_type_check(dt) == 0) {
        const char *t = static_cast<const char *>(value);
        memcpy(out, t, strlen(t) + 1);
    } else if (dt != DT_STRLIST) {
        int len = get_dt_length(dt);
        memcpy(out, value, len > 8 ? 8 : len);
    }
}

int API_get_cmd_prp_val(int id, int i, void *out, prop_info **prop, int *kind)
{
    const cmd_info *c = get_cmd_info(id);
    // out must be non-null, because its first byte is cleared even when the look-up fails. Returns
    // the property's data type, or -1.
    static_cast<char *>(out)[0] = 0;
    if (prop)
        *prop = nullptr;
    if (kind)
        *kind = 0;
    if (!c || i < 0 || i >= c->prp_qty)
        return -1;
    const cmd_prp *e = c->prp[i];
    prop_info *p = get_prop_info(e->prop_id);
    if (prop)
        *prop = p;
    if (!p)
        return -1;
    // Stored data wins over the property's default. A reference is copied as its text whatever the
    // type, and only stored data sets kind.
    if (e->data) {
        if (kind)
            *kind = e->val_var_flag;
        copy_default(p->dtype, out, e->data, e->val_var_flag != 0);
    } else if (p->dflt) {
        copy_default(p->dtype, out, p->dflt, false);
    }
    return p->dtype;
}

int API_get_cmd_prp_info(int id, int i, char *caption_out, char *text_out)
{
    caption_out[0] = 0;
    text_out[0] = 0;
    const cmd_info *c = get_cmd_info(id);
    if (!c || i < 0 || i >= c->prp_qty)
        return 0;
    const cmd_prp *e = c->prp[i];
    const prop_info *p = get_prop_info(e->prop_id);
    // The caption comes from the command's own caption first, then the property's, and is
    // otherwise empty. Returns 0 even for an unknown command, with both outputs left empty.
    const char *capt = e->prop_capt && *e->prop_capt ? e->prop_capt : (p && p->caption ? p->caption : "");
    strcpy(caption_out, capt);
    std::string t = prp_value_string(e);
    memcpy(text_out, t.c_str(), t.size() + 1);
    return 0;
}

void prp_value_text(const cmd_prp *e, char *out)
{
    std::string t = prp_value_string(e);
    memcpy(out, t.c_str(), t.size() + 1);
}

int prp_value_text_len(const cmd_prp *e)
{
    // Includes the terminator, so this is the buffer size prp_value_text needs.
    return static_cast<int>(prp_value_string(e).size()) + 1;
}

// ---- traces ----------------------------------------------------------------

void print_command_tab(void)
{
    Kprintf("----- command table -----------------------\n");
    // Walks ids until the first unused one, or the first one that get_cmd_info rejects.
    for (int id = 0; id < CMD_MAX && cmd_id_tab[id] != 0xFFFF; id++) {
        const cmd_info *c = get_cmd_info(id);
        if (!c)
            break;
        Kprintf("(%d) class_name : %s  (x=0x%x)\n", id, c->class_name, cmd_id_tab[id]);
        Kprintf("    caption :  %s  ", c->caption ? c->caption : "");
        Kprintf(" name : %s\n", c->name);
        Kprintf("    cmd_id :  %d   chap_id=%d   sect_id = %d   prp_qty=%d\n", c->cmd_id, c->chap_id,
                c->sect_id, c->prp_qty);
        for (int i = 0; i < c->prp_qty; i++) {
            const cmd_prp *e = c->prp[i];
            Kprintf("    prp_name : %s  prp_id: %d  ", e->prp_name, e->prop_id);
            Kprintf("    val_var_flag : %d\n", e->val_var_flag);
            Kprintf("    cmd_type     : %d\n", e->cmd_type);
            Kprintf("    prop_capt: %s  %s\n", e->prop_capt, prp_value_string(e).c_str());
        }
        Kprintf("    function : %s   argn = %d\n", c->function ? c->function : "", c->argn);
        for (int k = 0; k < c->argn; k++)
            Kprintf("      arg%d : %s\n", k, c->prp[c->arg[k]]->prp_name);
    }
}

void print_chaper_section(void)
{
    Kprintf("----- CHAPTER & SECTION information ---------");
    for (int i = 0; i < CMD_CHAP_MAX; i++) {
        const cmd_chap *c = cmd_chap_tab[i];
        if (!c)
            continue;
        Kprintf("(%d) chapter name = %s chap_id=%d sect_qty=%d\n", i, c->name, c->chap_id, c->sect_qty);
        for (int s = 0; s < c->sect_qty; s++) {
            Kprintf("  (%d) sect_name = %s\n", s, c->sect_name[s]);
            Kprintf("      top_cmd_id = %d  no. of cmd = %d\n", c->top_cmd_id[s], c->sect_cmd_qty[s]);
        }
    }
}

// ---- the edited command ----------------------------------------------------

// Grows a block of ep to at least need bytes (and min bytes) and clears it.
static void *edit_block(void **block, int32_t *size, int need, int min)
{
    // A need of 10 with a min of 128 gives a block of at least 128 bytes, all of them zeroed.
    if (need < min)
        need = min;
    int cap = *size;
    API_ck_realloc(block, &cap, need);
    *size = cap;
    memset(*block, 0, need);
    return *block;
}

int API_get_edit_cmd_info(int id, edit_cmd *edit)
{
    // The whole edit record is cleared first, so a failure leaves it zeroed.
    memset(edit, 0, sizeof(*edit));
    const cmd_info *c = get_cmd_info(id);
    if (!c)
        return -1;
    if (c->prp_qty > EDIT_CMD_PRP_MAX) {
        Kprintf("    !! command %s : %d properties, more than %d can be edited", c->name, c->prp_qty,
                EDIT_CMD_PRP_MAX);
        return -1;
    }
    edit->kind = c->kind;
    edit->cmd_id = c->cmd_id;
    edit->prp_qty = static_cast<uint8_t>(c->prp_qty);
    for (int i = 0; i < c->prp_qty; i++) {
        const cmd_prp *e = c->prp[i];
        const prop_info *p = get_prop_info(e->prop_id);
        edit_prp *ep = &edit->prp[i];
        int dt = p ? p->dtype : 0;
        ep->prop_id = e->prop_id;
        ep->cmd_type = e->cmd_type;
        ep->dtype = static_cast<uint8_t>(dt);
        void **text = reinterpret_cast<void **>(&ep->text);
        // A reference fills only the text block, with its name; the data block stays empty.
        if (e->data && e->val_var_flag) {
            ep->ref_kind = e->val_var_flag;
            const char *t = static_cast<const char *>(e->data);
            int n = static_cast<int>(strlen(t)) + 1;
            memcpy(edit_block(text, &ep->text_size, n, 128), t, n);
            continue;
        }
        const void *value = e->data ? e->data : (p ? p->dflt : nullptr);
        // A stored value gets a data block of its own length, but at least 8 bytes, so a stored
        // 4-byte value gets 8. A default, or no value at all, gets 128. Text grows the block to
        // fit its terminator.
        int dsize = e->data ? (e->length > 8 ? e->length : 8) : 128;
        bool is_text = API_char_type_check(dt) == 0;
        if (value && is_text) {
            int n = static_cast<int>(strlen(static_cast<const char *>(value))) + 1;
            if (dsize < n)
                dsize = n;
        }
        void *data = edit_block(&ep->data, &ep->data_size, dsize, dsize);
        if (value) {
            if (is_text)
                memcpy(data, value, strlen(static_cast<const char *>(value)) + 1);
            else if (dt != DT_STRLIST)
                memcpy(data, value, get_dt_length(dt) > 8 ? 8 : get_dt_length(dt));
        }
        // The text block always holds the display form built from the data block, even when no
        // value was copied.
        std::string cap = prop_cap_string(e->prop_id, data);
        int n = static_cast<int>(cap.size()) + 1;
        memcpy(edit_block(text, &ep->text_size, n, 128), cap.c_str(), n);
    }
    return 0;
}
