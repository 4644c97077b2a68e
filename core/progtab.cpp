// Command tables of a project's program files: making lines from edited
// commands and back, the edit operations, the clipboard, break points and
// comment-out marks, the duplicate-definition check and the indent rule.
#include "defint.h"
#include "progint.h"

#include <cstring>
#include <string>
#include <vector>

pu_cmd *clipboard[CLIP_MAX];
int32_t qty_clip;

namespace {

const int kFieldMax = 256;        // values of a comma list
const char *kSizeOver = "    !! Program size over ( max=%d steps )";

// Structural command ids can be negative, and a negative id never matches, so a line whose id is
// also negative is not taken for that command.
bool is_cmd(int id, int structural) { return structural >= 0 && id == structural; }

// strip_double_quote edits the buffer in place and can end the text early with a terminator, so
// the string is cut back to its C length; a null text gives "".
std::string unquoted(const char *text) {
    std::string s = text ? text : "";
    if (!s.empty()) {
        strip_double_quote(&s[0]);
        s.resize(strlen(s.c_str()));
    }
    return s;
}

// Only the characters are copied; the terminator and the spare bytes come from the zero-filled
// allocation, which is length + 1 + spare bytes long.
char *dup_text(const std::string &s, int spare) {
    char *t = (char *)k_calloc((int)s.size() + 1 + spare);
    memcpy(t, s.c_str(), s.size());
    return t;
}

// A text that begins like a drive path ("C:\...").
bool drive_path(const std::string &s) {
    // A drive letter of either case, then a colon and a backslash: "C:\x" matches, while "C:x" and
    // "1:\x" do not.
    return s.size() >= 3 && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z')) &&
           s[1] == ':' && s[2] == '\\';
}

const char *edit_text(const edit_prp *ep) { return ep->text ? ep->text : ""; }

// Element count of a variable definition: property 2's count word, else
// its text; bounded like a variable's size.
int def_var_count(edit_cmd *edit) {
    // A count word of 0 in property 2's data is rewritten to 1 in place, but the count returned is
    // parsed from property 2's text.
    edit_prp *p2 = &edit->prp[2];
    int n = 0;
    if (p2->data && p2->data_size >= 4) {
        int32_t w;
        memcpy(&w, p2->data, 4);
        if (w == 0) {
            w = 1;
            memcpy(p2->data, &w, 4);
        }
    }
    // A text that parses below 1 gives 1, and one above VAR_ARRAY_MAX gives VAR_ARRAY_MAX, so a
    // variable always gets at least one element.
    n = s_atoi(edit_text(p2));
    if (n < 1)
        n = 1;
    if (n > VAR_ARRAY_MAX)
        n = VAR_ARRAY_MAX;
    return n;
}

// An enumerated value lives in the first byte of its data; a missing block reads as entry 0.
int first_byte(const void *data) { return data ? *(const uint8_t *)data : 0; }

// Entry of an enumerated property that the text names, -1.
int enum_index(int prop_id, const char *text) {
    std::string t = unquoted(text);
    // trim works in place, so the string is cut back to its C length before the empty test; an
    // empty name gives -1 without a lookup.
    trim(&t[0]);
    t.resize(strlen(t.c_str()));
    return t.empty() ? -1 : prop_enum_index(prop_id, t.c_str());
}

// Value of an edited enumerated property: the entry its text names, else
// its data.
int edit_enum_value(const edit_prp *ep) {
    // A text that names an entry wins; otherwise the first byte of the data is used, for example a
    // caption that is no entry name with data byte 2 gives 2.
    int i = enum_index(ep->prop_id, ep->text ? ep->text : "");
    return i >= 0 ? i : first_byte(ep->data);
}

// The variable definition's value argument from the edited command: the
// variable and the argument's values (step 4 of making a line).
void make_def_var_value(int prj, edit_cmd *edit, pu_cmd_arg *a) {
    // Without the values property, nothing is created and the argument stays empty.
    if (edit->prp_qty < 4)
        return;
    std::string name = unquoted(edit_text(&edit->prp[0]));
    int dtype = edit_enum_value(&edit->prp[1]);
    int n = def_var_count(edit);
    const edit_prp *p3 = &edit->prp[3];
    // Other types, and string lists whose per-element lists are absent, are built from property
    // 3's text through def_var_arg.
    if (dtype != DT_STRLIST || !p3->len_list || !p3->str_list) {
        def_var_arg(prj, a, name.c_str(), dtype, n, edit_text(p3), "Variable");
        return;
    }
    a->dtype = DT_STRLIST;
    make_prj_a_var(prj, 0, dtype, get_prp_id_by_dtype(dtype), name.c_str(), n, "Variable", 1);
    var_info *r = get_var_info_ptr(prj, 0, name.c_str());
    void *area = make_data_area(DT_STRLIST, n);
    // Elements are filled up to n and up to the edited list's count; a negative length ends the
    // list, and an empty element keeps the area's initial value.
    for (int i = 0; i < n && i < p3->count; i++) {
        if (p3->len_list[i] < 0)
            break;
        if (p3->len_list[i] == 0 || !p3->str_list[i])
            continue;
        make_data_value(DT_STRLIST, p3->str_list[i], area, i);
        // A variable kept from a definition of another type keeps its area.
        if (r && r->dtype == DT_STRLIST && r->value && i < r->count)
            make_data_value(DT_STRLIST, p3->str_list[i], r->value, i);
    }
    // The argument owns the area; free_arg releases it through free_value_area with this type and
    // count.
    a->value = area;
    a->count = (int16_t)n;
}

// Name of a variable argument without its index ("name[i]" -> "name").
std::string var_base_name(const char *text) {
    // "buf[3]" gives "buf", and a name without a bracket is returned whole (quotes stripped).
    std::string s = unquoted(text);
    size_t b = s.find('[');
    return b == std::string::npos ? s : s.substr(0, b);
}

// A literal text that a program file holds in double quotes and reads
// back with them.
bool quoted_in_file(const edit_prp *ep) {
    // Only these five editor kinds, and only character or string types, qualify; the comment and
    // item-value properties are written without quotes.
    switch (ep->cmd_type) {
    case M_WIN_STR:
    case M_WIN_STR_LIT:
    case M_WIN_VAR_LIST:
    case M_WIN_FORMAT:
    case M_WIN_VAR_LMT:
        break;
    default:
        return false;
    }
    if ((p_comment >= 0 && ep->prop_id == p_comment) || (p_vdata >= 0 && ep->prop_id == p_vdata))
        return false;
    return ep->dtype == DT_CHAR || ep->dtype == DT_STRING;
}

// A literal text that a program file gives back as "\"\"" when it is empty.
bool reads_empty_as_quotes(const edit_prp *ep) {
    return ep->cmd_type == M_WIN_STR_LIT || ep->cmd_type == M_WIN_VAR_LIST || ep->cmd_type == M_WIN_FORMAT;
}

// The value kind of an argument: the property's own kind, else the one its
// editor kind gives (as a program file's line gets it), else the editor's.
int arg_ref_kind(const edit_prp *ep, int cmd_id) {
    // An item position (a number or a variable) keeps the editor's kind.
    if (ep->cmd_type == M_WIN_ISET_LIST && (is_cmd(cmd_id, c_put_item_p) || is_cmd(cmd_id, c_get_item_p)))
        return ep->ref_kind == REF_VARIABLE ? REF_VARIABLE : REF_LITERAL;
    int k = get_prp_ref_kind(ep->prop_id, -1);
    if (k >= 0)
        return k;
    switch (ep->cmd_type) {
    case M_WIN_SMSG:
    case M_WIN_SMSG_VAR:
    case M_WIN_SMSG_DEF:
        return REF_MSG_NAME;
    case M_WIN_SMSG_ID:
        return REF_MSG_ID;
    case M_WIN_ISET_LIST:
        return REF_ITEM_NAME;
    default:
        return ep->ref_kind;
    }
}

// The cases are tried in a fixed order (item position, variable-definition values, variable
// reference, item value, text, number), and each returns as soon as it applies. The kind chosen is
// also written back into the edited property, so the editor and the line agree.
pu_cmd_arg *make_arg(int prj, edit_cmd *edit, int i, int cmd_id) {
    edit_prp *ep = &edit->prp[i];
    pu_cmd_arg *a = (pu_cmd_arg *)k_calloc(sizeof(pu_cmd_arg));
    a->prop_id = ep->prop_id;
    a->ref_kind = (uint8_t)arg_ref_kind(ep, cmd_id);
    ep->ref_kind = a->ref_kind;
    a->dtype = ep->dtype;
    a->cmd_type = ep->cmd_type;
    std::string text = edit_text(ep);
    // The line holds what a program file gives back: a comment without
    // quotes, an item position as a number, a literal text in quotes.
    if (is_cmd(cmd_id, c_comment))
        text = unquoted(text.c_str());
    // A literal item position for the put or get item commands is stored as one 32-bit number, for
    // example "\"3\"" becomes 3, instead of as text.
    if (a->cmd_type == M_WIN_ISET_LIST && a->ref_kind == REF_LITERAL &&
        (is_cmd(cmd_id, c_put_item_p) || is_cmd(cmd_id, c_get_item_p))) {
        a->dtype = DT_INT32;
        a->value = make_data_area(DT_INT32, 1);
        make_data_value(DT_INT32, unquoted(text.c_str()).c_str(), a->value, 0);
        a->count = 1;
        return a;
    }
    // For example, a literal hello becomes "\"hello\"", and a text already in quotes is not quoted
    // twice.
    if (a->ref_kind == REF_LITERAL && quoted_in_file(ep))
        text = "\"" + unquoted(text.c_str()) + "\"";
    // This reaches empty literals that the quoting above left empty, such as non-text types of
    // these kinds.
    if (a->ref_kind == REF_LITERAL && text.empty() && reads_empty_as_quotes(ep))
        text = "\"\"";
    // The data property of a variable definition is built from the whole edited command (name,
    // type, count, values), not from its own text alone.
    if (p_data >= 0 && ep->prop_id == p_data) {
        make_def_var_value(prj, edit, a);
        return a;
    }
    // A variable reference is kept as text, with count set to the text length.
    if (a->ref_kind == REF_VARIABLE) {
        if (!text.empty()) {
            a->value = dup_text(text, 0);
            a->count = (int16_t)text.size();
            std::string base = var_base_name(text.c_str());
            // A definition's own name is defined by its value, with the
            // definition's type.
            bool defined_by_line = i == 0 && is_cmd(cmd_id, c_def_var);
            // A referenced variable that is not yet in the project is created with one element of
            // the property's type; the definition's own name is left for its value argument to
            // create.
            if (!base.empty() && !defined_by_line && src_prj_var_id(prj, 0, base.c_str()) < 0) {
                bool txt = API_char_type_check(ep->dtype) == 0 || ep->dtype == DT_STRLIST;
                make_prj_a_var(prj, 0, ep->dtype, ep->prop_id, base.c_str(), 1,
                               txt ? "文字列変数" : "データ変数", 1);
            }
        }
        return a;
    }
    // Item values are kept as text; for the put-item and message-item commands they are wrapped in
    // quotes, so 5 becomes "\"5\"".
    if (p_vdata >= 0 && ep->prop_id == p_vdata) {
        std::string v = unquoted(text.c_str());
        if (is_cmd(cmd_id, c_put_item_s) || is_cmd(cmd_id, c_put_item_p) ||
            is_cmd(cmd_id, c_add_msg_item))
            v = "\"" + v + "\"";
        a->value = dup_text(v, 0);
        a->count = (int16_t)v.size();
        return a;
    }
    // Names, expressions, formats and variable lists keep the text exactly as edited, while other
    // texts get three spare bytes after the terminator.
    if (arg_holds_text(a)) {
        if (a->ref_kind == REF_NAME || a->ref_kind == REF_EXPRESSION ||
            ep->cmd_type == M_WIN_FORMAT || ep->cmd_type == M_WIN_VAR_LIST) {
            a->value = dup_text(text, 0);
            a->count = (int16_t)text.size();
            return a;
        }
        a->count = (int16_t)text.size();
        // An empty text still gets a four-byte zeroed block, so the value is never null.
        if (text.empty()) {
            a->value = k_calloc(4);
            return a;
        }
        // A drive path is cut to DT_TEXT_AREA, decoded and then encoded again, and count follows
        // the encoded length.
        if (drive_path(text)) {
            char path[DT_TEXT_AREA * 4 + 4] = {};
            copy_text_cut(path, text.c_str(), DT_TEXT_AREA);
            API_decode_file_name(path);
            char enc[sizeof path * 4];
            API_str_encode(enc, path);
            text = enc;
            a->count = (int16_t)text.size();
        }
        a->value = dup_text(text, 3);
        return a;
    }
    // A number: the data when it holds the value as it is (no editor kind,
    // or an enumeration whose text is a caption), else the text parsed.
    a->value = make_data_area(ep->dtype, 1);
    a->count = 1;
    if (API_ck_enum_prp(ep->prop_id))
        store_int(ep->dtype, a->value, 0, edit_enum_value(ep));
    else if (ep->cmd_type == CMD_TYPE_NONE && ep->data)
        copy_data(ep->dtype, a->value, ep->data, 0);
    else
        make_data_value(ep->dtype, text.c_str(), a->value, 0);
    return a;
}

// The definition is registered before the arguments are built and its result is ignored, so a
// duplicate name still yields a line. Properties beyond EDIT_CMD_PRP_MAX are dropped.
pu_cmd *make_line(int prj, int fid, int line, edit_cmd *edit) {
    pu_cmd *c = (pu_cmd *)k_calloc(sizeof(pu_cmd));
    c->cmd_id = edit->cmd_id;
    c->check_type = edit->kind;
    c->attr = edit->attr;
    int n = edit->prp_qty > EDIT_CMD_PRP_MAX ? EDIT_CMD_PRP_MAX : edit->prp_qty;
    c->argc = (uint8_t)n;
    if (n > 0)
        register_definition(prj, fid, line, c->cmd_id, unquoted(edit_text(&edit->prp[0])).c_str(),
                            "変数");
    if (n > 0) {
        c->args = (pu_cmd_arg **)k_calloc(n * (int)sizeof(pu_cmd_arg *));
        for (int i = 0; i < n; i++)
            c->args[i] = make_arg(prj, edit, i, edit->cmd_id);
    }
    return c;
}

// Hook set by API_set_arg_release; free_arg calls it only for arguments that hold a compiled block
// or an index expression.
void (*arg_release)(pu_cmd_arg *) = nullptr;

void free_arg(pu_cmd_arg *a) {
    if (!a)
        return;
    // The hook runs before index_expr is freed, so it still sees both blocks.
    if (arg_release && (a->compiled || a->index_expr))
        arg_release(a);
    k_free_ptr((void **)&a->index_expr);
    // A text value is one block, while a value area is freed by type and element count.
    if (arg_holds_text(a))
        k_free(a->value);
    else
        free_value_area(a->dtype, a->value, a->count);
    k_free(a);
}

// String lists are copied element by element with their own texts, other value areas copy count ×
// element length bytes (a count below 1 counts as 1), and texts are duplicated.
void *copy_value(const pu_cmd_arg *a, int16_t *count) {
    if (!a->value)
        return nullptr;
    bool text = arg_holds_text(a);
    if (!text && a->dtype == DT_STRLIST) {
        int n = a->count > 0 ? a->count : 1;
        strlist_elem *src = (strlist_elem *)a->value;
        strlist_elem *dst = (strlist_elem *)make_data_area(DT_STRLIST, n);
        for (int i = 0; i < n; i++) {
            dst[i].size = src[i].size;
            dst[i].text = src[i].text ? k_strdup(src[i].text) : nullptr;
        }
        return dst;
    }
    if (!text) {
        int n = a->count > 0 ? a->count : 1;
        void *v = make_data_area(a->dtype, n);
        memcpy(v, a->value, (size_t)n * (size_t)get_dt_length(a->dtype));
        return v;
    }
    const char *t = (const char *)a->value;
    // For a non-variable text the copy's count becomes length + 1, so "abc" with count 3 comes
    // back with count 4.
    if (a->ref_kind != REF_VARIABLE)
        *count = (int16_t)(strlen(t) + 1);
    return k_strdup(t);
}

// Program slots run 0..PRJ_PU_MAX-1.
bool slot_ok(int fid) { return fid >= 0 && fid < PRJ_PU_MAX; }

}  // namespace

void API_set_arg_release(void (*release)(pu_cmd_arg *)) { arg_release = release; }

// ---- shared with the program file readers --------------------------------

std::string unquoted_text(const char *text) { return unquoted(text); }

// An empty name is accepted with nothing registered, and so is a command that defines none of the
// four kinds. The name is cut to DT_TEXT_AREA before it is checked for duplicates.
bool register_definition(int prj, int fid, int line, int cmd_id, const char *text,
                         const char *mvar_caption) {
    char name[DT_TEXT_AREA] = {};
    copy_text_cut(name, unquoted(text).c_str(), sizeof name);
    if (!name[0])
        return true;
    if (is_cmd(cmd_id, c_def_pu)) {
        if (API_src_prj_pu_id(prj, name) >= 0)
            return false;
        // A new PU's file index is recorded only when the PU was made (result 0) and its id is not
        // negative.
        int id = get_prj_new_pu_id(prj, name);
        if (API_make_prj_a_pu(prj, id, name, fid, line) == 0 && id >= 0)
            prj_block(prj)->pu_file_ix[id] = fid;
    } else if (is_cmd(cmd_id, c_label_id)) {
        if (API_src_prj_lab_id(prj, name) >= 0)
            return false;
        API_make_prj_a_lab(prj, fid, name);
    } else if (is_cmd(cmd_id, c_subr)) {
        if (API_src_prj_subr_id(prj, name) >= 0)
            return false;
        API_make_prj_a_subr(prj, fid, name);
    } else if (is_cmd(cmd_id, c_def_msg_var)) {
        if (API_src_smsg_id(prj, fid, name) >= 0)
            return false;
        API_make_prj_a_mvar(prj, fid, name, mvar_caption);
    }
    return true;
}


// Text types ignore n: the variable's size is the text length + 3 and count is the length. Other
// types split values at commas into n elements, so an int with n = 3 and "1,2" sets elements 0 and
// 1 and drops any items past n.
void def_var_arg(int prj, pu_cmd_arg *a, const char *name, int dtype, int n, const char *values,
                 const char *caption) {
    if (n < 1)
        n = 1;
    if (n > VAR_ARRAY_MAX)
        n = VAR_ARRAY_MAX;
    a->dtype = (uint8_t)dtype;
    a->ref_kind = REF_LITERAL;
    std::string v = unquoted(values);
    if (API_char_type_check(dtype) == 0) {
        API_make_new_var(prj, name, dtype, (int)v.size() + 3, v.c_str(), caption);
        a->value = dup_text(v, 3);
        a->count = (int16_t)v.size();
        return;
    }
    void *area = make_data_area(dtype, n);
    std::vector<char> line(v.begin(), v.end());
    line.push_back(0);
    char *items[kFieldMax] = {};
    // At most kFieldMax items are taken, and each is freed again by free_item_mem.
    int k = get_field_item(line.data(), items, ",", kFieldMax, DEF_LINE_MAX);
    for (int i = 0; i < k && i < n; i++)
        make_data_value(dtype, items[i], area, i);
    free_item_mem(items, k);
    a->value = area;
    a->count = (int16_t)n;
    API_make_new_var(prj, name, dtype, n, v.c_str(), caption);
}


prj_blk *prog_block(int prj, int fid) {
    prj_blk *p = prj_block(prj);
    return p && slot_ok(fid) ? p : nullptr;
}

// A line must lie below both line_count and PROG_LINE_MAX, and its table must exist.
pu_cmd *line_at(int prj, int fid, int line) {
    prj_blk *p = prog_block(prj, fid);
    if (!p || !p->cmd_tab[fid] || line < 0 || line >= p->line_count[fid] || line >= PROG_LINE_MAX)
        return nullptr;
    return p->cmd_tab[fid][line];
}

// A table always has PROG_LINE_MAX slots; the slots from line_count on stay null.
void ensure_pu_tab(prj_blk *p, int fid) {
    if (!p->cmd_tab[fid])
        p->cmd_tab[fid] = (pu_cmd **)k_calloc(PROG_LINE_MAX * (int)sizeof(pu_cmd *));
}

int put_line_at(prj_blk *p, int fid, int line, pu_cmd *cmd) {
    ensure_pu_tab(p, fid);
    int n = p->line_count[fid];
    if (n >= PROG_LINE_MAX) {
        Kprintf(kSizeOver, PROG_LINE_MAX);
        return -1;
    }
    if (line < 0)
        line = 0;
    if (line > n)
        line = n;
    pu_cmd **t = p->cmd_tab[fid];
    memmove(&t[line + 1], &t[line], sizeof(pu_cmd *) * (size_t)(n - line));
    t[line] = cmd;
    p->line_count[fid] = n + 1;
    return line;
}

// Only literal arguments of a number type hold a value area; every other reference kind, an
// out-of-range type, a text type and the item-value property hold text.
bool arg_holds_text(const pu_cmd_arg *a) {
    return a->ref_kind != REF_LITERAL || a->dtype >= DT_COUNT ||
           API_char_type_check(a->dtype) == 0 || (p_vdata >= 0 && a->prop_id == p_vdata);
}

// Value areas read as "", so a number argument never passes for a name.
const char *arg_text(const pu_cmd *c, int i) {
    if (!c || i >= c->argc || !c->args[i] || !c->args[i]->value || !arg_holds_text(c->args[i]))
        return "";
    return (const char *)c->args[i]->value;
}

bool first_arg_is(const pu_cmd *c, const char *name) {
    return same_text_nocase(unquoted(arg_text(c, 0)).c_str(), name) != 0;
}

pu_cmd *make_cmd_line(int prj, int fid, int line, edit_cmd *edit) {
    return make_line(prj, fid, line, edit);
}

// ---- the table -------------------------------------------------------------

int API_allocate_pu_tab(int prj, int fid) {
    // An existing table is freed with all its lines before a fresh empty one is made; the result
    // is 0, or -1 for an unknown project or slot.
    prj_blk *p = prog_block(prj, fid);
    if (!p)
        return -1;
    if (p->cmd_tab[fid])
        API_delete_edit_pu_info(prj, fid);
    ensure_pu_tab(p, fid);
    return 0;
}

// The lines of every slot are freed, but the tables themselves stay allocated and the definitions
// the lines made stay registered.
void API_init_edit_pu_info(int prj) {
    prj_blk *p = prj_block(prj);
    if (!p)
        return;
    for (int f = 0; f < PRJ_PU_MAX; f++) {
        p->line_count[f] = 0;
        p->cur_line[f] = -1;
        for (int i = 0; p->cmd_tab[f] && i < PROG_LINE_MAX; i++) {
            API_free_a_cmd(p->cmd_tab[f][i]);  // cleared lines are freed, not lost
            p->cmd_tab[f][i] = nullptr;
        }
    }
}

void delete_all_edit_pu_info(int prj) {
    for (int f = 0; f < PRJ_PU_MAX; f++)
        API_delete_edit_pu_info(prj, f);
}

// The result is fid when the slot had no table, 0 once the table is freed, and -1 for a bad
// project or slot. Definitions stay registered.
int API_delete_edit_pu_info(int prj, int fid) {
    prj_blk *p = prog_block(prj, fid);
    if (!p)
        return -1;
    p->line_count[fid] = 0;
    p->cur_line[fid] = -1;
    if (!p->cmd_tab[fid])
        return fid;
    for (int i = 0; i < PROG_LINE_MAX; i++)
        if (p->cmd_tab[fid][i])
            API_free_a_cmd(p->cmd_tab[fid][i]);
    k_free_ptr((void **)&p->cmd_tab[fid]);
    return 0;
}

void API_set_pu_cpos(int prj, int fid, int line) {
    prj_blk *p = prog_block(prj, fid);
    if (p)
        p->cur_line[fid] = line;
}

int API_get_cmd_qty(int prj, int fid) {
    prj_blk *p = prog_block(prj, fid);
    return p ? p->line_count[fid] : 0;
}

// Lines whose check type carries PU_CMD_NO_ID report -1 like a missing line.
int API_get_pu_cmd_id(int prj, int fid, int line) {
    pu_cmd *c = line_at(prj, fid, line);
    if (!c || (c->check_type & PU_CMD_NO_ID))
        return -1;
    return c->cmd_id;
}

// The check type is the result; the command id is returned through id when it is given.
int API_get_cmd_cus_flag(int prj, int fid, int line, int *id) {
    pu_cmd *c = line_at(prj, fid, line);
    if (!c)
        return -1;
    if (id)
        *id = c->cmd_id;
    return c->check_type;
}

// The full test comes before make_line, so no line is built when there is no room. The position is
// clamped first, so the definition is registered at the line the command actually takes.
int API_insert_cmd(int prj, int fid, int line, edit_cmd *edit) {
    prj_blk *p = prog_block(prj, fid);
    if (!p || !edit)
        return -1;
    ensure_pu_tab(p, fid);
    int n = p->line_count[fid];
    if (n >= PROG_LINE_MAX) {
        Kprintf(kSizeOver, PROG_LINE_MAX);
        return -1;
    }
    int at = line < 0 ? 0 : (line > n ? n : line);
    pu_cmd *c = make_line(prj, fid, at, edit);
    at = put_line_at(p, fid, at, c);
    p->cur_line[fid] = at;
    return at;
}

// A line at or past the end is inserted instead of replaced. Only the break-point flag carries
// over to the new line, and the old line's definition is not removed here.
int API_replace_cmd(int prj, int fid, int line, edit_cmd *edit) {
    prj_blk *p = prog_block(prj, fid);
    if (!p || !edit)
        return -1;
    ensure_pu_tab(p, fid);
    if (line < 0)
        line = 0;
    if (line >= p->line_count[fid])
        return API_insert_cmd(prj, fid, line, edit);
    pu_cmd *old = p->cmd_tab[fid][line];
    uint32_t brk = old ? (old->flags & PU_CMD_BREAK) : 0;
    API_free_a_cmd(old);
    p->cmd_tab[fid][line] = nullptr;
    pu_cmd *c = make_line(prj, fid, line, edit);
    c->flags |= brk;
    p->cmd_tab[fid][line] = c;
    p->cur_line[fid] = line;
    return line;
}

// Removes the definition a line makes (DEF_PU, LABEL, SUBROUTINE, DEF_VAR,
// and with msg_var DEF_MSG_VAR).
static void delete_definition(int prj, const pu_cmd *c, bool msg_var) {
    // The name is the first argument, unquoted and cut to DT_TEXT_AREA; an empty name removes
    // nothing.
    char name[DT_TEXT_AREA] = {};
    copy_text_cut(name, unquoted(arg_text(c, 0)).c_str(), sizeof name);
    if (!name[0])
        return;
    int id = c->cmd_id;
    if (is_cmd(id, c_def_pu))
        delete_a_pu(prj, name);
    else if (is_cmd(id, c_label_id))
        delete_a_lab(prj, name);
    else if (is_cmd(id, c_subr))
        delete_a_subr(prj, name);
    else if (is_cmd(id, c_def_var))
        delete_a_var(prj, name);
    else if (msg_var && is_cmd(id, c_def_msg_var))
        delete_a_smsg(prj, name);
}

// After the line's definition is removed and the line freed, the later lines move up one slot and
// the last slot is cleared. The current line becomes the given line even when there was no line
// there, with a negative line giving 0.
int API_delete_cmd(int prj, int fid, int line) {
    prj_blk *p = prog_block(prj, fid);
    if (!p)
        return -1;
    pu_cmd *c = line_at(prj, fid, line);
    if (c) {
        delete_definition(prj, c, false);
        API_free_a_cmd(c);
        pu_cmd **t = p->cmd_tab[fid];
        int n = p->line_count[fid];
        memmove(&t[line], &t[line + 1], sizeof(pu_cmd *) * (size_t)(n - line - 1));
        t[n - 1] = nullptr;
        p->line_count[fid] = n - 1;
    }
    p->cur_line[fid] = line < 0 ? 0 : line;
    return p->cur_line[fid];
}

void API_free_a_cmd(pu_cmd *cmd) {
    if (!cmd)
        return;
    for (int i = 0; i < cmd->argc && cmd->args; i++)
        free_arg(cmd->args[i]);
    k_free(cmd->args);
    k_free(cmd);
}

// The line and each argument are copied field by field, then the values are copied again deeply so
// that the copy owns its own blocks; a null argument stays null.
pu_cmd *copy_a_cmd(const pu_cmd *cmd) {
    if (!cmd)
        return nullptr;
    pu_cmd *c = (pu_cmd *)k_malloc(sizeof(pu_cmd));
    *c = *cmd;
    c->args = nullptr;
    if (cmd->argc && cmd->args) {
        c->args = (pu_cmd_arg **)k_calloc(cmd->argc * (int)sizeof(pu_cmd_arg *));
        for (int i = 0; i < cmd->argc; i++) {
            const pu_cmd_arg *s = cmd->args[i];
            if (!s)
                continue;
            pu_cmd_arg *a = (pu_cmd_arg *)k_malloc(sizeof(pu_cmd_arg));
            *a = *s;
            a->elem_ix = 0;
            // Preparation's blocks belong to the line they were made for.
            a->index_expr = nullptr;
            a->compiled = nullptr;
            a->compiled_flag = 0;
            // copy_value may rewrite the copied count (texts get length + 1).
            a->value = copy_value(s, &a->count);
            c->args[i] = a;
        }
    }
    return c;
}

// ---- line to edited command -----------------------------------------------

namespace {

// The block grows to at least need bytes and its capacity is written back; the first need bytes
// are then zeroed, so earlier contents are not kept.
void *grow(void **block, int32_t *size, int need) {
    int cap = *size;
    API_ck_realloc(block, &cap, need);
    *size = cap;
    memset(*block, 0, (size_t)need);
    return *block;
}

// min reserves extra room, for example 256 bytes for a value the editor may lengthen.
void set_edit_text(edit_prp *ep, const std::string &s, int min) {
    int need = (int)s.size() + 1;
    if (need < min)
        need = min;
    char *t = (char *)grow((void **)&ep->text, &ep->text_size, need);
    memcpy(t, s.c_str(), s.size() + 1);
}

// Frees each text, then both lists, and sets the count to 0 so the lists can be built again.
void free_str_lists(edit_prp *ep) {
    if (ep->str_list)
        for (int k = 0; k < ep->count; k++)
            k_free(ep->str_list[k]);
    k_free_ptr((void **)&ep->str_list);
    k_free_ptr((void **)&ep->len_list);
    ep->count = 0;
}

// Property 3 of a DEF_VAR line: the values of the variable it defines.
void def_var_values(int prj, const pu_cmd *c, edit_cmd *edit) {
    // The type comes from the first byte of argument 1. Text types give the text and its length as
    // the count; string lists give per-element lists plus the joined text in quotes. Numbers come
    // from the project variable when it has the same type, else from the argument; for example 1,
    // 2 and 3 give "1,2,3" with count "3".
    edit_prp *p2 = &edit->prp[2], *p3 = &edit->prp[3];
    const pu_cmd_arg *a = c->args[3];
    int dtype = c->args[1] ? first_byte(c->args[1]->value) : 0;
    std::string name = unquoted(arg_text(c, 0));
    if (API_char_type_check(dtype) == 0) {
        std::string t = a->value ? (const char *)a->value : "";
        set_edit_text(p3, t, 0);
        set_edit_text(p2, std::to_string(t.size()), 0);
        return;
    }
    var_info *r = get_var_info_ptr(prj, 0, name.c_str());
    if (dtype == DT_STRLIST) {
        int n = a->count > 0 ? a->count : 0;
        const strlist_elem *e = (const strlist_elem *)a->value;
        free_str_lists(p3);
        p3->len_list = (int32_t *)k_calloc((n > 0 ? n : 1) * 4);
        p3->str_list = (char **)k_calloc((n > 0 ? n : 1) * (int)sizeof(char *));
        p3->count = n;
        std::string joined;
        for (int i = 0; i < n && e; i++) {
            std::string t = unquoted(e[i].text ? e[i].text : "");
            p3->len_list[i] = (int32_t)t.size();
            p3->str_list[i] = dup_text(t, 3);
            if (i)
                joined += ",";
            joined += t;
        }
        set_edit_text(p3, "\"" + joined + "\"", 0);
        return;
    }
    // The project variable is preferred because its values can change after the line was made.
    const void *src = r && r->value && r->dtype == dtype ? r->value : a->value;
    int n = r && r->value && r->dtype == dtype ? r->count : a->count;
    int len = get_dt_length(dtype);
    if (!src || n < 1 || len < 1)
        return;
    // The data block holds at least 8 bytes even for a single small element.
    void *d = grow(&p3->data, &p3->data_size, n * len > 8 ? n * len : 8);
    memcpy(d, src, (size_t)n * (size_t)len);
    std::string joined;
    for (int i = 0; i < n; i++) {
        char buf[DT_TEXT_OUT];
        data_to_string(dtype, buf, (const char *)src + (size_t)i * (size_t)len);
        if (i)
            joined += ",";
        joined += buf;
    }
    set_edit_text(p3, joined, 0);
    set_edit_text(p2, std::to_string(n), 0);
    int32_t w = n;
    memcpy(grow(&p2->data, &p2->data_size, 8), &w, 4);
}

}  // namespace

// Rebuilds the edited command that make_arg turned into this line. The property's declared type
// wins over the stored one, and a stored kind outside the known set is read as a literal.
int API_get_cmd_pu_tab(int prj, int fid, int line, edit_cmd *edit) {
    pu_cmd *c = line_at(prj, fid, line);
    if (!c || !edit)
        return -1;
    edit->kind = c->check_type;
    edit->cmd_id = c->cmd_id;
    edit->attr = c->attr;
    int n = c->argc > EDIT_CMD_PRP_MAX ? EDIT_CMD_PRP_MAX : c->argc;
    edit->prp_qty = (uint8_t)n;
    for (int i = 0; i < n; i++) {
        const pu_cmd_arg *a = c->args[i];
        edit_prp *ep = &edit->prp[i];
        if (!a) {
            set_edit_text(ep, "", 4);
            continue;
        }
        ep->prop_id = a->prop_id;
        ep->cmd_type = a->cmd_type;
        int dt = get_prop_dtype(a->prop_id);
        ep->dtype = (uint8_t)(dt < 0 ? a->dtype : dt);
        int k = a->ref_kind;
        bool known = k == REF_LITERAL || k == REF_EXPRESSION || k == REF_VARIABLE || k == REF_NAME ||
                     k == REF_MSG_NAME || k == REF_ITEM_NAME || k == REF_MSG_ID;
        ep->ref_kind = (uint8_t)get_prp_ref_kind(a->prop_id, known ? k : REF_LITERAL);
        const char *text = a->value && arg_holds_text(a) ? (const char *)a->value : nullptr;
        // A 32-bit value area on an item-list argument is an item position and is shown as its
        // number.
        if (a->cmd_type == M_WIN_ISET_LIST && a->dtype == DT_INT32 && a->value && !text) {
            // an item position
            ep->ref_kind = REF_LITERAL;
            set_edit_text(ep, std::to_string((int)load_int(DT_INT32, a->value)), 0);
            continue;
        }
        // An enumeration shows its caption and keeps the entry value in a 4-byte data word.
        if (API_ck_enum_prp(a->prop_id) && a->value && !text) {
            int32_t v = (int32_t)load_int(a->dtype, a->value);
            set_edit_text(ep, prop_cap_string(a->prop_id, a->value), 0);
            memcpy(grow(&ep->data, &ep->data_size, 4), &v, 4);
        } else if (a->ref_kind == REF_NAME) {
            set_edit_text(ep, unquoted(text), 0);
        } else if (a->ref_kind == REF_EXPRESSION) {
            set_edit_text(ep, text ? text : "", 0);
        } else if (a->ref_kind == REF_VARIABLE) {
            set_edit_text(ep, text ? text : "", 0);
        } else if (API_char_type_check(ep->dtype) == 0 && ep->dtype != DT_T_DATA &&
                   ep->dtype != DT_EXPRESSION) {
            set_edit_text(ep, text ? text : "", 0);
        } else if (a->value) {
            // The values of a variable definition fill both property 3 and property 2 (the count),
            // so the loop skips the usual handling.
            if (i == 3 && is_cmd(c->cmd_id, c_def_var)) {
                def_var_values(prj, c, edit);
                continue;
            }
            if (text) {
                set_edit_text(ep, text, 256);
                continue;
            }
            int len = get_dt_length(a->dtype);
            void *d = grow(&ep->data, &ep->data_size, len > 8 ? len : 8);
            if (len > 0 && a->dtype != DT_STRLIST)
                memcpy(d, a->value, (size_t)len);
            char buf[DT_TEXT_OUT] = {};
            // A color is shown as six hex digits, so 255 becomes "0x0000ff"; a string list shows
            // only its first element.
            if (p_color >= 0 && a->prop_id == p_color)
                snprintf(buf, sizeof buf, "0x%06x", (unsigned)load_int(DT_UINT32, a->value));
            else if (a->dtype == DT_STRLIST)
                copy_text_cut(buf, ((const strlist_elem *)a->value)->text
                                       ? ((const strlist_elem *)a->value)->text
                                       : "",
                              sizeof buf);
            else
                data_to_string(a->dtype, buf, a->value);
            // An enumeration's caption, when there is one, replaces the number text.
            std::string cap = API_ck_enum_prp(a->prop_id) ? prop_cap_string(a->prop_id, a->value)
                                                          : std::string();
            set_edit_text(ep, cap.empty() ? std::string(buf) : cap, 256);
        } else {
            set_edit_text(ep, "", 4);
        }
    }
    return 0;
}

// ---- flags -----------------------------------------------------------------

namespace {
void set_flag(int prj, int fid, int line, uint32_t flag, bool on) {
    pu_cmd *c = line_at(prj, fid, line);
    if (!c)
        return;
    if (on)
        c->flags |= flag;
    else
        c->flags &= ~flag;
}
}  // namespace

// Flags live on the line itself, so they move with the line on insert, delete and paste; a missing
// line is ignored.
void API_set_break_point(int prj, int fid, int line) { set_flag(prj, fid, line, PU_CMD_BREAK, true); }
void API_reset_break_point(int prj, int fid, int line) {
    set_flag(prj, fid, line, PU_CMD_BREAK, false);
}
// 1 when the line exists and carries a break point.
int API_chk_break_point(int prj, int fid, int line) {
    pu_cmd *c = line_at(prj, fid, line);
    return c && (c->flags & PU_CMD_BREAK) ? 1 : 0;
}
// Only lines below line_count are visited in each slot.
void API_reset_all_break_point(int prj) {
    prj_blk *p = prj_block(prj);
    if (!p)
        return;
    for (int f = 0; f < PRJ_PU_MAX; f++)
        for (int i = 0; i < p->line_count[f]; i++)
            set_flag(prj, f, i, PU_CMD_BREAK, false);
}
void API_set_commentout(int prj, int fid, int line) {
    set_flag(prj, fid, line, PU_CMD_COMMENTOUT, true);
}
void API_reset_commentout(int prj, int fid, int line) {
    set_flag(prj, fid, line, PU_CMD_COMMENTOUT, false);
}
// A comment-out mark reports 2 rather than 1.
int API_chk_commentout(int prj, int fid, int line) {
    pu_cmd *c = line_at(prj, fid, line);
    return c && (c->flags & PU_CMD_COMMENTOUT) ? 2 : 0;
}

// ---- clipboard -------------------------------------------------------------

void init_clipboard(void) {
    // Slots are cleared without being freed, so this suits only a clipboard holding nothing;
    // API_reset_clipboard frees what it holds.
    qty_clip = 0;
    memset(clipboard, 0, sizeof clipboard);
}

void API_reset_clipboard(void) {
    for (int i = 0; i < CLIP_MAX; i++)
        if (clipboard[i]) {
            API_free_a_cmd(clipboard[i]);
            clipboard[i] = nullptr;
        }
    qty_clip = 0;
}

// The clipboard stores a copy, so later edits to the line do not change it; when it is full, the
// limit is logged and -1 returned.
int API_add_clipboard(int prj, int fid, int line) {
    pu_cmd *c = line_at(prj, fid, line);
    if (!c)
        return -1;
    if (qty_clip >= CLIP_MAX) {
        Kprintf(kSizeOver, CLIP_MAX);
        return -1;
    }
    clipboard[qty_clip++] = copy_a_cmd(c);
    return 0;
}

// The result is 0 for a bad project or a negative line, -1 when the lines would not fit, else the
// number of clipboard entries. Pasted lines are copies and register no definitions.
int API_paste_clipboard(int prj, int fid, int line) {
    prj_blk *p = prog_block(prj, fid);
    if (!p || line < 0)
        return 0;
    if (p->line_count[fid] + qty_clip > PROG_LINE_MAX) {
        Kprintf(kSizeOver, PROG_LINE_MAX);
        return -1;
    }
    if (line > p->line_count[fid])
        line = p->line_count[fid];  // lines stay packed; the order is kept
    // Inserting from the last entry back at one position keeps the order: A and B pasted at 2 put
    // B at 2, then A at 2, which pushes B to 3.
    for (int i = qty_clip - 1; i >= 0; i--)
        if (clipboard[i])
            put_line_at(p, fid, line, copy_a_cmd(clipboard[i]));
    return qty_clip;
}

int API_get_clipboard_qty(void) { return qty_clip; }

// ---- program-wide -----------------------------------------------------------

void API_delete_prog_info(int prj, int fid) {
    // Unlike API_delete_edit_pu_info, each line's definition is removed too, message variables
    // included, while the table stays allocated.
    prj_blk *p = prog_block(prj, fid);
    if (!p || !p->cmd_tab[fid])
        return;
    for (int i = 0; i < p->line_count[fid] && i < PROG_LINE_MAX; i++) {
        pu_cmd *c = p->cmd_tab[fid][i];
        if (!c)
            continue;
        delete_definition(prj, c, true);
        API_free_a_cmd(c);
        p->cmd_tab[fid][i] = nullptr;
    }
    p->line_count[fid] = 0;
}

// An expression's property 1, and property 4 of a conditional call or jump, take the type of the
// variable named in property 0. The 8 output bytes are zeroed; integer types are written as 32
// bits and float or double as their own size, while any other type gives -1.
int API_get_data_value_from_cmd_prop(int prj, edit_cmd *edit, int n, void *out) {
    if (!edit || n < 0 || n >= edit->prp_qty || !out)
        return -1;
    int dt = edit->prp[n].dtype;
    if ((n == 1 && is_cmd(edit->cmd_id, c_expression_id)) ||
        (n == 4 && (is_cmd(edit->cmd_id, c_ifcall_id) || is_cmd(edit->cmd_id, c_cjump_id))))
        dt = API_get_var_data_type(prj, 0, var_base_name(edit_text(&edit->prp[0])).c_str());
    const char *t = edit_text(&edit->prp[n]);
    memset(out, 0, 8);
    if (dt >= DT_INT8 && dt <= DT_UINT32) {
        int32_t v = s_atoi(t);
        memcpy(out, &v, 4);
    } else if (dt == DT_FLOAT) {
        float f = (float)atof(t);
        memcpy(out, &f, 4);
    } else if (dt == DT_DOUBLE) {
        double d = atof(t);
        memcpy(out, &d, 8);
    } else {
        return -1;
    }
    return dt;
}

// The count comes from property 2's data word, limited to 0..VAR_ARRAY_MAX, and property 3's text
// is split at commas into that many elements. Even a count of 0 allocates one slot in each list.
void API_setup_strlist(edit_cmd *edit) {
    if (!edit || edit->prp_qty < 4)
        return;
    edit_prp *p2 = &edit->prp[2], *p3 = &edit->prp[3];
    int32_t n = 0;
    if (p2->data && p2->data_size >= 4)
        memcpy(&n, p2->data, 4);
    if (n < 0)
        n = 0;
    if (n > VAR_ARRAY_MAX)
        n = VAR_ARRAY_MAX;
    free_str_lists(p3);
    p3->len_list = (int32_t *)k_calloc((n > 0 ? n : 1) * 4);
    p3->str_list = (char **)k_calloc((n > 0 ? n : 1) * (int)sizeof(char *));
    p3->count = n;
    std::string text = edit_text(p3);
    std::vector<char> line(text.begin(), text.end());
    line.push_back(0);
    char *items[kFieldMax] = {};
    int k = get_field_item(line.data(), items, ",", kFieldMax, DEF_LINE_MAX);
    for (int i = 0; i < k && i < n; i++) {
        p3->len_list[i] = (int32_t)strlen(items[i]);
        p3->str_list[i] = dup_text(items[i], 3);
    }
    free_item_mem(items, k);
}

// Every property slot is released, used or not, and its sizes reset, so the command can be filled
// again.
void API_free_edit_cmd(edit_cmd *edit) {
    if (!edit)
        return;
    for (int i = 0; i < EDIT_CMD_PRP_MAX; i++) {
        edit_prp *ep = &edit->prp[i];
        free_str_lists(ep);
        k_free_ptr(&ep->data);
        k_free_ptr((void **)&ep->text);
        ep->data_size = 0;
        ep->text_size = 0;
    }
}

// Each registered PU, label or subroutine name is counted over all lines whose command is of that
// kind and whose first argument equals the name without regard to case. A count above 1 is
// reported with the name and count. The scan stops at the first slot without a table and at the
// first empty line of a table.
void API_ck_if_double_pu_lab_subr(int prj) {
    prj_blk *p = prj_block(prj);
    if (!p)
        return;
    struct kind {
        int cmd;
        uint16_t *ids;
        pu_info **recs;
        int size;
        const char *msg;
    } kinds[] = {
        {c_def_pu, p->pu_id_tab, p->pu_info_tab, PRJ_PU_MAX, "    !! PU %s が複数回(%d)定義されています。"},
        {c_label_id, p->lab_id_tab, p->lab_info_tab, PRJ_LAB_MAX,
         "    !! LABEL %s が複数回(%d)定義されています。"},
        {c_subr, p->subr_id_tab, p->subr_info_tab, PRJ_SUBR_MAX,
         "    !! SUBROUTINE %s が複数回(%d)定義されています。"},
    };
    for (const kind &k : kinds) {
        if (!k.ids || !k.recs || k.cmd < 0)
            continue;
        for (int id = 0; id < k.size; id++) {
            uint16_t slot = k.ids[id];
            // Free or out-of-range ids and records without a name are skipped.
            if (slot == PRJ_ID_FREE || slot >= k.size || !k.recs[slot] || !k.recs[slot]->name)
                continue;
            const char *name = k.recs[slot]->name;
            int count = 0;
            for (int f = 0; f < PRJ_PU_MAX && p->cmd_tab[f]; f++)
                for (int i = 0; i < PROG_LINE_MAX && p->cmd_tab[f][i]; i++) {
                    const pu_cmd *c = p->cmd_tab[f][i];
                    if (c->cmd_id == k.cmd && first_arg_is(c, name))
                        count++;
                }
            if (count > 1)
                ShowMsg(k.msg, name, count);
        }
    }
}

// Ends of blocks lower the level but never below 0, while the openers of IF, switch and case
// blocks raise it; other commands leave it unchanged.
int indent_step(int cmd_id, int *level) {
    if (is_cmd(cmd_id, c_case_end_id) || is_cmd(cmd_id, c_endif_id) || is_cmd(cmd_id, c_break)) {
        if (*level > 0)
            (*level)--;
    } else if (is_cmd(cmd_id, c_if_id) || is_cmd(cmd_id, c_sw_var_id) ||
               is_cmd(cmd_id, c_sw_msgid_id) || is_cmd(cmd_id, c_sw_msgname_id) ||
               is_cmd(cmd_id, c_case_var_id) || is_cmd(cmd_id, c_case_msgid_id) ||
               is_cmd(cmd_id, c_case_msgname_id) || is_cmd(cmd_id, c_other_case_id)) {
        (*level)++;
    }
    return *level;
}

// These lines are drawn one level left of the lines they close or divide.
bool stands_out(int cmd_id) {
    return is_cmd(cmd_id, c_elseif_id) || is_cmd(cmd_id, c_endif_id) || is_cmd(cmd_id, c_else_id) ||
           is_cmd(cmd_id, c_break) || is_cmd(cmd_id, c_case_end_id);
}

// The level is walked from the top of the file to the line; a commented-out line gets 0 but still
// counts when later lines walk past it. For IF, x, ENDIF, x gets 1 and ENDIF gets 0 because it
// stands out.
int API_get_indent(int prj, int fid, int line) {
    pu_cmd *c = line_at(prj, fid, line);
    if (!c || (c->flags & PU_CMD_COMMENTOUT))
        return 0;
    prj_blk *p = prj_block(prj);
    int level = 0;
    for (int j = 0; j < line; j++) {
        const pu_cmd *e = p->cmd_tab[fid][j];
        // The walk stops at the first empty slot and returns the level reached so far.
        if (!e)
            return level;
        indent_step(e->cmd_id, &level);
    }
    if (stands_out(c->cmd_id) && level > 0)
        level--;
    return level;
}

void API_get_cmd_no_tab(void) {}
int API_ck_var_reg(void) { return 0; }

// The PU's owning file comes from its id, and the line is then found by scanning that file for the
// DEF_PU line with this name. The result is the file, with the line given through line, or -1.
int API_get_pu_location(int prj, char *name, int *line) {
    prj_blk *p = prj_block(prj);
    if (!p || !name || c_def_pu < 0)
        return -1;
    int id = API_src_prj_pu_id(prj, name);
    int fid = 0, step = 0;
    if (id < 0 || API_get_pu_owner(prj, &fid, &step, id) < 0 || !slot_ok(fid) || !p->cmd_tab[fid])
        return -1;
    for (int i = 0; i < p->line_count[fid]; i++) {
        const pu_cmd *c = p->cmd_tab[fid][i];
        if (c && c->cmd_id == c_def_pu && first_arg_is(c, name)) {
            if (line)
                *line = i;
            return fid;
        }
    }
    return -1;
}
