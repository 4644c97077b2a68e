// Block lists of the block editors: runs of DEF_VAR, DEF_MSG_VAR or SET,
// CASE_VAR, CASE_MSGID / CASE_MSGNAME and PUT_ITEM_S / GET_ITEM_S lines of
// an edit program read into plain lists, and runs replaced by the lines
// built from edited lists.
#include "defint.h"
#include "progint.h"

#include <string.h>

#include <string>

namespace {

char *k_text(const std::string &s) {
    char *t = (char *)k_calloc((int)s.size() + 1);
    memcpy(t, s.c_str(), s.size());
    return t;
}

const pu_cmd_arg *arg_of(const pu_cmd *c, int i) {
    return c && i < c->argc && c->args ? c->args[i] : nullptr;
}

// Argument i as text, double quotes stripped; a value area as its first
// element's text; "" when absent.
std::string arg_string(const pu_cmd *c, int i) {
    const pu_cmd_arg *a = arg_of(c, i);
    if (!a || !a->value) return std::string();
    std::string s;
    if (arg_holds_text(a)) {
        s = (const char *)a->value;
    } else if (a->dtype != DT_STRLIST) {
        char buf[DT_TEXT_OUT];
        data_to_string(a->dtype, buf, a->value);
        s = buf;
    }
    strcpy_woff(&s[0], s.c_str());
    s.resize(strlen(s.c_str()));
    return s;
}

// Argument i as a number (0 when absent).
int32_t arg_number(const pu_cmd *c, int i) {
    const pu_cmd_arg *a = arg_of(c, i);
    if (!a || !a->value) return 0;
    if (arg_holds_text(a)) return s_atoi((const char *)a->value);
    char buf[DT_TEXT_OUT];
    data_to_string(a->dtype, buf, a->value);
    return s_atoi(buf);
}

// Calls take(c) for each line of the run of cmd_id that starts at line;
// the number of entries taken (take answers whether it made one).
template <class Take>
int scan_run(int prj, int pu, int line, int cmd_id, Take take) {
    int n = 0;
    if (cmd_id < 0) return 0;
    for (int l = line; n < BLK_LIST_MAX; ++l) {
        const pu_cmd *c = line_at(prj, pu, l);
        if (!c || c->cmd_id != cmd_id) break;
        if (take(c, n)) ++n;
    }
    return n;
}

// ---- Replacing a run ----------------------------------------------------------

// What one property of a new line gets: a text, a 32-bit number or a byte
// (text "%d" as well, since a numeric property may be parsed from its text),
// and the reference kind the list kind names (-1: none).
struct prop_value {
    std::string text;
    bool with_data = false;     // the text also goes into the data block
    bool number = false;
    int32_t value = 0;
    int ref_kind = -1;

    static prop_value of_text(const std::string &t, int ref = -1) {
        prop_value v;
        v.text = t;
        v.with_data = true;
        v.ref_kind = ref;
        return v;
    }
    static prop_value text_only(const std::string &t) {
        prop_value v;
        v.text = t;
        return v;
    }
    static prop_value of_number(int32_t n) {
        prop_value v;
        v.number = true;
        v.value = n;
        v.text = std::to_string(n);
        return v;
    }
};

void put_block(void **block, int32_t *size, const void *data, int n) {
    int cap = *size;
    API_ck_realloc(block, &cap, n);
    *size = cap;
    memset(*block, 0, (size_t)cap);
    memcpy(*block, data, (size_t)n);
}

// Editor kinds of properties that name a variable (read as variable
// references by the program file reader too): where a list kind names no
// reference kind, such a property is a variable reference, so a SET line
// keeps its target as a variable.
bool variable_editor(int kind) {
    return kind == M_WIN_INT_VAR || kind == M_WIN_STR_VAR || kind == M_WIN_FLO_VAR ||
           kind == M_WIN_VAR || kind == M_WIN_STRLIST || kind == M_WIN_NUM_VAR;
}

void set_prop(edit_prp *ep, const edit_prp &tmpl, const prop_value &v) {
    ep->prop_id = tmpl.prop_id;
    ep->dtype = tmpl.dtype;
    ep->cmd_type = tmpl.cmd_type;
    if (v.ref_kind >= 0) ep->ref_kind = (uint8_t)v.ref_kind;
    else if (variable_editor(tmpl.cmd_type)) ep->ref_kind = REF_VARIABLE;
    else ep->ref_kind = tmpl.ref_kind;
    put_block((void **)&ep->text, &ep->text_size, v.text.c_str(), (int)v.text.size() + 1);
    if (v.number) {
        // At least 8 bytes, so a value of any numeric type reads inside it.
        char data[8] = {};
        memcpy(data, &v.value, 4);
        put_block(&ep->data, &ep->data_size, data, 8);
    } else if (v.with_data) {
        put_block(&ep->data, &ep->data_size, v.text.c_str(), (int)v.text.size() + 1);
    }
}

// Deletes the run of cmd_id at line (only the lines for which listed()
// holds; the others stay and the scan goes on over them), then inserts n
// lines of props properties each, built by value(entry, property) and
// finished by finish(edited command, entry).
template <class Listed, class Value, class Finish>
int replace_run(int prj, int pu, int line, int cmd_id, int props, int n, Listed listed,
                Value value, Finish finish) {
    prj_blk *p = prog_block(prj, pu);
    if (!p || !p->cmd_tab[pu]) return -1;
    edit_cmd tmpl;
    if (cmd_id < 0 || API_get_edit_cmd_info(cmd_id, &tmpl) != 0) return -1;
    if (props > tmpl.prp_qty) props = tmpl.prp_qty;
    if (n > BLK_LIST_MAX) n = BLK_LIST_MAX;
    int count = p->line_count[pu];
    if (line < 0) line = 0;
    if (line > count) line = count;

    // A list that would overfill the table changes nothing.
    int gone = 0;
    for (int at = line; at < count; ++at) {
        const pu_cmd *c = line_at(prj, pu, at);
        if (!c || c->cmd_id != cmd_id) break;
        if (listed(c)) ++gone;
    }
    if (count - gone + n > PROG_LINE_MAX) {
        Kprintf("    !! Program size over ( max=%d steps )", PROG_LINE_MAX);
        API_free_edit_cmd(&tmpl);
        return -1;
    }
    int at = line;
    for (int k = 0; k < count; ++k) {
        const pu_cmd *c = line_at(prj, pu, at);
        if (!c || c->cmd_id != cmd_id) break;
        if (listed(c)) API_delete_cmd(prj, pu, at);
        else ++at;
    }
    int result = 0;
    for (int i = 0; i < n && result == 0; ++i) {
        edit_cmd e;
        memset(&e, 0, sizeof e);
        e.kind = CMD_KIND_COMMAND;
        e.cmd_id = (uint8_t)cmd_id;
        e.prp_qty = (uint8_t)props;
        for (int j = 0; j < props; ++j) set_prop(&e.prp[j], tmpl.prp[j], value(i, j));
        finish(&e, i);
        if (API_insert_cmd(prj, pu, line + i, &e) < 0) result = -1;
        API_free_edit_cmd(&e);
    }
    API_free_edit_cmd(&tmpl);
    return result;
}

bool any_line(const pu_cmd *) { return true; }
void as_built(edit_cmd *, int) {}

// ---- The variable block -------------------------------------------------------

void fill_var_entry(var_blk_entry *e, const pu_cmd *c) {
    e->name = k_text(arg_string(c, 0));
    e->dtype = (uint8_t)arg_number(c, 1);
    e->count = arg_number(c, 2);
    e->caption = k_text(arg_string(c, 4));
    const pu_cmd_arg *a = arg_of(c, 3);
    int dtype = e->dtype;
    if (API_char_type_check(dtype) == 0 || !a || !a->value || arg_holds_text(a)) {
        std::string t = arg_string(c, 3);
        e->value = k_text(t);
        e->value_text = k_text(t);
        return;
    }
    int n = e->count < 1 ? 1 : e->count;
    if (n > a->count) n = a->count > 0 ? a->count : 1;
    std::string joined;
    if (a->dtype == DT_STRLIST) {
        // The element texts: their pointers belong to the line.
        const strlist_elem *el = (const strlist_elem *)a->value;
        for (int i = 0; i < n; ++i) {
            std::string t = el[i].text ? el[i].text : "";
            strip_double_quote(&t[0]);
            if (i) joined += ", ";
            joined += t.c_str();
        }
        e->value = k_text(joined);
    } else {
        // The area's own type gives its element size (the line's type word
        // says the same for every line the readers and editors make).
        int len = get_dt_length(a->dtype);
        e->value = k_calloc(n * len);
        memcpy(e->value, a->value, (size_t)n * (size_t)len);
        for (int i = 0; i < n; ++i) {
            char buf[DT_TEXT_OUT];
            data_to_string(a->dtype, buf, (const char *)a->value + (size_t)i * (size_t)len);
            if (i) joined += ", ";
            joined += buf;
        }
    }
    int size = max_buf_size > (int)joined.size() ? max_buf_size : (int)joined.size() + 1;
    e->value_text = (char *)k_calloc(size);
    memcpy(e->value_text, joined.c_str(), joined.size());
}

// ---- The item block -------------------------------------------------------------

// The run's key: the first line's message variable and item.
struct item_key {
    std::string a1, a2;
    bool set = false;
    bool matches(const pu_cmd *c) {
        std::string b1 = arg_string(c, 0), b2 = arg_string(c, 1);
        if (!set) {
            a1 = b1;
            a2 = b2;
            set = true;
        }
        return same_text_nocase(a1.c_str(), b1.c_str()) && same_text_nocase(a2.c_str(), b2.c_str());
    }
};

int cmd_id_of(const char *name) { return API_get_cmd_id_by_name(name); }

template <class T>
void clear_list(T *list) {
    if (list) memset(list, 0, sizeof(T) * BLK_LIST_MAX);
}

}  // namespace

extern "C" {

// ---- Variable block -------------------------------------------------------------

int API_get_var_blk_list(int prj, int pu, int line, var_blk_entry *list) {
    clear_list(list);
    if (!list) return 0;
    int n = scan_run(prj, pu, line, c_def_var, [list](const pu_cmd *c, int i) {
        fill_var_entry(&list[i], c);
        return true;
    });
    for (int i = 0; i < n; ++i) Kprintf("i=%d name=%s", i, list[i].name);
    return n;
}

void API_rls_var_blk(var_blk_entry *list, int n) {
    for (int i = 0; list && i < n && i < BLK_LIST_MAX; ++i) {
        k_free_ptr((void **)&list[i].name);
        k_free_ptr(&list[i].value);
        k_free_ptr((void **)&list[i].value_text);
        k_free_ptr((void **)&list[i].caption);
    }
}

int API_update_var_blk(int prj, int pu, int line, const var_blk_entry *list, int n) {
    // One name defined as two data types is refused before anything changes.
    auto name_of = [list](int i) {
        std::string t = list[i].name ? list[i].name : "";
        strip_double_quote(&t[0]);
        t.resize(strlen(t.c_str()));
        return t;
    };
    for (int i = 0; list && i < n && i < BLK_LIST_MAX; ++i)
        for (int k = 0; k < i; ++k)
            if (list[i].dtype != list[k].dtype && !name_of(i).empty() &&
                same_text_nocase(name_of(i).c_str(), name_of(k).c_str())) {
                Kprintf("    !! variable %s is defined as two data types", list[i].name);
                return -1;
            }
    // Every property a literal: a name taken as a variable reference would
    // make a variable of the name's own type before the definition does.
    auto value = [list](int i, int j) {
        const var_blk_entry &e = list[i];
        prop_value v;
        switch (j) {
        case 0: v = prop_value::of_text(e.name ? e.name : ""); break;
        case 1: v = prop_value::of_number(e.dtype); break;
        case 2: v = prop_value::of_number(e.count); break;
        case 3: v = prop_value::text_only(e.value_text ? e.value_text : ""); break;
        default: v = prop_value::of_text(e.caption ? e.caption : ""); break;
        }
        v.ref_kind = REF_LITERAL;
        return v;
    };
    // A string list's values are made from its value text.
    auto finish = [list](edit_cmd *e, int i) {
        if (list[i].dtype == DT_STRLIST) API_setup_strlist(e);
    };
    return replace_run(prj, pu, line, c_def_var, 5, list ? n : 0, any_line, value, finish);
}

// ---- Two-text blocks: DEF_MSG_VAR and SET -------------------------------------

int API_get_cmd2_blk_list(int prj, int pu, int line, int cmd_id, cmd2_blk_entry *list) {
    clear_list(list);
    if (!list) return 0;
    return scan_run(prj, pu, line, cmd_id, [list](const pu_cmd *c, int i) {
        list[i].arg1 = k_text(arg_string(c, 0));
        list[i].arg2 = k_text(arg_string(c, 1));
        return true;
    });
}

int API_update_cmd2_blk(int prj, int pu, int line, int cmd_id, const cmd2_blk_entry *list,
                        int n) {
    return replace_run(prj, pu, line, cmd_id, 2, list ? n : 0, any_line, [list](int i, int j) {
        const char *t = j == 0 ? list[i].arg1 : list[i].arg2;
        return prop_value::of_text(t ? t : "");
    }, as_built);
}

int API_get_mvar_blk_list(int prj, int pu, int line, cmd2_blk_entry *list) {
    return API_get_cmd2_blk_list(prj, pu, line, cmd_id_of("DEF_MSG_VAR"), list);
}

void API_rls_mvar_blk(cmd2_blk_entry *list, int n) {
    for (int i = 0; list && i < n && i < BLK_LIST_MAX; ++i) {
        k_free_ptr((void **)&list[i].arg1);
        k_free_ptr((void **)&list[i].arg2);
    }
}

int API_update_mvar_blk(int prj, int pu, int line, const cmd2_blk_entry *list, int n) {
    return API_update_cmd2_blk(prj, pu, line, cmd_id_of("DEF_MSG_VAR"), list, n);
}

int API_get_exp_blk_list(int prj, int pu, int line, cmd2_blk_entry *list) {
    return API_get_cmd2_blk_list(prj, pu, line, cmd_id_of("SET"), list);
}

int API_update_exp_blk(int prj, int pu, int line, const cmd2_blk_entry *list, int n) {
    return API_update_cmd2_blk(prj, pu, line, cmd_id_of("SET"), list, n);
}

// ---- CASE_VAR block -------------------------------------------------------------

int API_get_casev_blk_list(int prj, int pu, int line, casev_blk_entry *list) {
    clear_list(list);
    if (!list) return 0;
    return scan_run(prj, pu, line, c_case_var_id, [list](const pu_cmd *c, int i) {
        list[i].value = arg_number(c, 0);
        list[i].arg2 = k_text(arg_string(c, 1));
        list[i].arg3 = k_text(arg_string(c, 2));
        return true;
    });
}

void API_rls_casev_blk(casev_blk_entry *list, int n) {
    for (int i = 0; list && i < n && i < BLK_LIST_MAX; ++i) {
        k_free_ptr((void **)&list[i].arg2);
        k_free_ptr((void **)&list[i].arg3);
    }
}

int API_update_casev_blk(int prj, int pu, int line, const casev_blk_entry *list, int n) {
    return replace_run(prj, pu, line, c_case_var_id, 3, list ? n : 0, any_line,
                       [list](int i, int j) {
                           if (j == 0) return prop_value::of_number(list[i].value);
                           const char *t = j == 1 ? list[i].arg2 : list[i].arg3;
                           return prop_value::of_text(t ? t : "");
                       }, as_built);
}

// ---- CASE message block ---------------------------------------------------------

int API_get_casem_blk_list(int prj, int pu, int line, int by_name, casem_blk_entry *list) {
    clear_list(list);
    if (!list) return 0;
    int id = by_name ? c_case_msgname_id : c_case_msgid_id;
    return scan_run(prj, pu, line, id, [list](const pu_cmd *c, int i) {
        list[i].arg1 = k_text(arg_string(c, 0));
        list[i].arg2 = k_text(arg_string(c, 1));
        list[i].arg3 = k_text(arg_string(c, 2));
        return true;
    });
}

void API_rls_casem_blk(casem_blk_entry *list, int n) {
    for (int i = 0; list && i < n && i < BLK_LIST_MAX; ++i) {
        k_free_ptr((void **)&list[i].arg1);
        k_free_ptr((void **)&list[i].arg2);
        k_free_ptr((void **)&list[i].arg3);
    }
}

int API_update_casem_blk(int prj, int pu, int line, int by_name, const casem_blk_entry *list,
                         int n) {
    int id = by_name ? c_case_msgname_id : c_case_msgid_id;
    return replace_run(prj, pu, line, id, 3, list ? n : 0, any_line, [list](int i, int j) {
        const char *t = j == 0 ? list[i].arg1 : (j == 1 ? list[i].arg2 : list[i].arg3);
        return prop_value::of_text(t ? t : "");
    }, as_built);
}

// ---- Item blocks: PUT_ITEM_S and GET_ITEM_S ------------------------------------

int API_get_cmd3_blk_list(int prj, int pu, int line, int cmd_id, cmd3_blk_entry *list) {
    clear_list(list);
    if (!list) return 0;
    item_key key;
    return scan_run(prj, pu, line, cmd_id, [list, &key](const pu_cmd *c, int i) {
        if (!key.matches(c)) return false;
        cmd3_blk_entry &e = list[i];
        e.arg1 = k_text(arg_string(c, 0));
        e.arg2 = k_text(arg_string(c, 1));
        e.arg3 = k_text(arg_string(c, 2));
        e.arg4 = arg_number(c, 3);
        e.arg5 = arg_number(c, 4);
        e.arg6 = k_text(arg_string(c, 5));
        return true;
    });
}

int API_update_cmd3_blk(int prj, int pu, int line, int cmd_id, const cmd3_blk_entry *list,
                        int n) {
    // The lines that the get listed: those with the key of the run's first
    // line; lines of other items stay where they are.
    item_key key;
    auto listed = [&key](const pu_cmd *c) { return key.matches(c); };
    return replace_run(prj, pu, line, cmd_id, 6, list ? n : 0, listed, [list](int i, int j) {
        const cmd3_blk_entry &e = list[i];
        switch (j) {
        case 0: return prop_value::of_text(e.arg1 ? e.arg1 : "", REF_VARIABLE);
        case 1: return prop_value::of_text(e.arg2 ? e.arg2 : "", REF_VARIABLE);
        case 2: return prop_value::of_text(e.arg3 ? e.arg3 : "", REF_LITERAL);
        case 3: return prop_value::of_number(e.arg4);
        case 4: return prop_value::of_number(e.arg5);
        default: return prop_value::of_text(e.arg6 ? e.arg6 : "", REF_VARIABLE);
        }
    }, as_built);
}

void API_rls_iput_blk(cmd3_blk_entry *list, int n) {
    for (int i = 0; list && i < n && i < BLK_LIST_MAX; ++i) {
        k_free_ptr((void **)&list[i].arg1);
        k_free_ptr((void **)&list[i].arg2);
        k_free_ptr((void **)&list[i].arg3);
        k_free_ptr((void **)&list[i].arg6);
    }
}

void API_rls_iget_blk(cmd3_blk_entry *list, int n) { API_rls_iput_blk(list, n); }

int API_get_iput_blk_list(int prj, int pu, int line, cmd3_blk_entry *list) {
    return API_get_cmd3_blk_list(prj, pu, line, c_put_item_s, list);
}

int API_update_iput_blk(int prj, int pu, int line, const cmd3_blk_entry *list, int n) {
    return API_update_cmd3_blk(prj, pu, line, c_put_item_s, list, n);
}

int API_get_iget_blk_list(int prj, int pu, int line, cmd3_blk_entry *list) {
    return API_get_cmd3_blk_list(prj, pu, line, c_get_item_s, list);
}

int API_update_iget_blk(int prj, int pu, int line, const cmd3_blk_entry *list, int n) {
    return API_update_cmd3_blk(prj, pu, line, c_get_item_s, list, n);
}

}  // extern "C"
