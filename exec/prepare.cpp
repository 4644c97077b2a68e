// Preparation of a project: owners of definitions, run-time values of the
// variables, names resolved to indexes, expressions compiled, DEF_VAR
// values and placeholder message definitions, and the PU's run record.
#include "exec_int.h"
#include "tvxplat.h"

#include <string.h>

#include <string>

namespace {

// Command classes of the class table.
enum {
    // Class numbers passed to API_check_cmd_id through in_class; a command id belongs to a class
    // when that check returns 0.
    CLS_DEF_VAR = 1, CLS_SET = 5, CLS_CALL = 8, CLS_IF_CALL = 9, CLS_GOTO = 10,
    CLS_IF_GOTO = 11, CLS_IF_GOTO_MSG = 12, CLS_PU_CMD = 20
};

// The answers of the class table while one preparation runs: each class
// and command id is asked once (the table compares names).
struct class_memo {
    // Each entry is -1 until asked, then 1 for a member or 0 for not; only class numbers below 32
    // and ids below CMD_MAX are kept.
    int8_t answer[32][CMD_MAX];
    class_memo() { memset(answer, -1, sizeof answer); }
};
// Points at the memo of the innermost class_memo_scope on this thread, or is null, in which case
// every in_class call asks API_check_cmd_id.
thread_local class_memo *active_classes = nullptr;

// Saving the outer pointer on entry and restoring it on exit lets scopes nest; copying is deleted
// so the pointer is restored exactly once.
struct class_memo_scope {
    class_memo memo;
    class_memo *outer;
    class_memo_scope() : outer(active_classes) { active_classes = &memo; }
    ~class_memo_scope() { active_classes = outer; }
    class_memo_scope(const class_memo_scope &) = delete;
    class_memo_scope &operator=(const class_memo_scope &) = delete;
};

// Example: inside a scope, the first in_class(CLS_SET, id) asks the table and stores 1 or 0; later
// calls for the same pair read the stored answer.
bool in_class(int cls, int id) {
    class_memo *m = active_classes;
    if (!m || cls < 0 || cls >= 32 || id < 0 || id >= CMD_MAX)
        return API_check_cmd_id(cls, id) == 0;
    int8_t &a = m->answer[cls][id];
    if (a < 0)
        a = API_check_cmd_id(cls, id) == 0 ? 1 : 0;
    return a == 1;
}

// Never returns null. A missing command, an index at or past argc, or a missing argument or value
// gives "". So does a literal whose dtype is below DT_COUNT and is not accepted by
// API_char_type_check. Otherwise the raw value text is returned.
const char *arg_str(const pu_cmd *c, int j) {
    if (!c || j >= c->argc || !c->args[j] || !c->args[j]->value)
        return "";
    const pu_cmd_arg *a = c->args[j];
    if (a->ref_kind == REF_LITERAL && API_char_type_check(a->dtype) != 0 && a->dtype < DT_COUNT)
        return "";
    return (const char *)a->value;
}

// Quotes are stripped in place and the string is cut at the first zero left behind.
std::string unquoted(const char *s) {
    std::string t = s ? s : "";
    strip_double_quote(&t[0]);
    t.resize(strlen(t.c_str()));
    return t;
}

// Name buffer for the look-ups that take a writable name.
struct name_buf {
    // Holds at most 511 bytes of the name plus a zero; longer names are cut, so look-ups see the
    // cut name.
    char b[512];
    explicit name_buf(const std::string &s) {
        size_t n = strnlen(s.c_str(), sizeof b - 1);  // as "%s" into the buffer
        memcpy(b, s.c_str(), n);
        b[n] = 0;
    }
};

// Bit 1 of compiled_flag marks a cblk from do_hcacl_setup; otherwise compiled is a dup_text copy
// freed with k_free. The pointer and flag are cleared so a later call finds nothing left to free.
// This is also the release hook registered below.
void free_arg_prepared(pu_cmd_arg *a) {
    k_free_ptr((void **)&a->index_expr);
    if (a->compiled) {
        if (a->compiled_flag & 1)
            free_cblk((cblk *)a->compiled);
        else
            k_free(a->compiled);
        a->compiled = nullptr;
    }
    a->compiled_flag = 0;
    a->elem_ix = 0;
    a->strlist_elem = 0;
}

// ---- variable passes ---------------------------------------------------------

void free_runtime(var_info *r) {
    // A string list's element count is derived from xsize divided by the element size before the
    // area itself is freed.
    if (r->dtype == DT_STRLIST && r->xvalue)
        API_free_strlist_var(&r->xvalue, r->xsize / (int)sizeof(strlist_elem));
    k_free_ptr(&r->xvalue);
    r->xsize = 0;
}

// Any previous run-time value is freed first. Text types get a zero-filled area of max(count,
// len+1) bytes, with len bounded by count: count 8 and "abc" give 8 bytes holding "abc"; count 2
// and "abcdef" give len 2 and 3 bytes holding "ab"; count 0 gives a one-byte empty text.
void setup_runtime(var_info *r) {
    free_runtime(r);
    if (API_char_type_check(r->dtype) == 0) {
        size_t len = r->value ? strnlen((const char *)r->value, (size_t)(r->count > 0 ? r->count : 0)) : 0;
        int size = r->count > (int)len ? r->count : (int)len + 1;
        if (size < 1)
            size = 1;
        r->xvalue = k_calloc(size);
        if (len)
            memcpy(r->xvalue, r->value, len);
        r->xsize = size;
    } else if (r->dtype == DT_STRLIST) {
        // The element texts go to API_xcopy_strlist_var; the pointer array has at least one slot,
        // so k_calloc never gets a zero size.
        int n = r->count > 0 ? r->count : 0;
        char **items = (char **)k_calloc((n > 0 ? n : 1) * (int)sizeof(char *));
        const strlist_elem *e = (const strlist_elem *)r->value;
        for (int i = 0; e && i < n; i++)
            items[i] = e[i].text;
        API_xcopy_strlist_var(r, items, n);
        k_free(items);
    } else {
        // Other types copy count elements of get_dt_length bytes each; a non-positive length
        // counts as 1, and the area is at least one byte.
        int len = get_dt_length(r->dtype);
        int size = (r->count > 0 ? r->count : 0) * (len > 0 ? len : 1);
        r->xvalue = k_calloc(size > 0 ? size : 1);
        if (r->value && size > 0)
            memcpy(r->xvalue, r->value, (size_t)size);
        r->xsize = size;
    }
}

// Ids are visited in order and the walk stops at the first PRJ_ID_FREE entry, so ids after it are
// not set up. Out-of-range slots, missing records and VAR_PROP_INVALID records are skipped; with
// keep_existing, a record that already has a run-time value keeps it.
void var_pass(uint16_t *idmap, var_info **recs, bool keep_existing) {
    if (!idmap || !recs)
        return;
    for (int id = 0; id < PRJ_VAR_MAX; id++) {
        uint16_t slot = idmap[id];
        if (slot == PRJ_ID_FREE)
            break;
        var_info *r = slot < PRJ_VAR_MAX ? recs[slot] : nullptr;
        if (!r || r->prop_id == VAR_PROP_INVALID)
            continue;
        if (keep_existing && r->xvalue)
            continue;
        setup_runtime(r);
    }
}

void local_var_pass(prj_blk *blk, int prj, int pu) {
    // A PU without its local table gets one from API_copy_local_var, and then every local record
    // is set up afresh.
    if (!blk->pu_lvar_id_tab || !blk->pu_lvar_id_tab[pu])
        API_copy_local_var(prj, pu);
    if (blk->pu_lvar_id_tab && blk->pu_lvar_info_tab)
        var_pass(blk->pu_lvar_id_tab[pu], blk->pu_lvar_info_tab[pu], false);
}

// ---- name passes ----------------------------------------------------------------

void owners_pass(int prj, prj_blk *blk) {
    // Commented lines are included, and the first argument is passed as arg_str returns it, quotes
    // and all, cut to the name_buf size.
    int def_pu = API_get_cmd_id_by_name("DEF_PU");
    int label = API_get_cmd_id_by_name("LABEL");
    int subr = API_get_cmd_id_by_name("SUBROUTINE");
    for (int f = 0; f < PRJ_PU_MAX; f++) {
        if (!blk->cmd_tab[f])
            continue;
        for (int l = 0; l < blk->line_count[f]; l++) {
            pu_cmd *c = blk->cmd_tab[f][l];
            if (!c)
                continue;
            name_buf n(arg_str(c, 0));
            if (c->cmd_id == def_pu)
                API_set_pu_owner(prj, f, l, n.b);
            else if (c->cmd_id == label)
                API_set_lab_owner(prj, f, l, n.b);
            else if (c->cmd_id == subr)
                API_set_subr_owner(prj, f, l, n.b);
        }
    }
}

bool commented(const pu_cmd *c) { return (c->flags & PU_CMD_COMMENTOUT) != 0; }

int pu_name_pass(int prj, prj_blk *blk, int f) {
    // Each uncommented PU command must name a known PU in its first argument, and that id is
    // stored in res_id; only STOP_PU may leave the name empty. Positions in the message are shown
    // 1-based.
    int stop_pu = API_get_cmd_id_by_name("STOP_PU");
    for (int l = 0; l < blk->line_count[f]; l++) {
        pu_cmd *c = blk->cmd_tab[f][l];
        if (!c || commented(c) || !in_class(CLS_PU_CMD, c->cmd_id))
            continue;
        std::string name = unquoted(arg_str(c, 0));
        name_buf n(name);
        int id = API_src_prj_pu_id(prj, n.b);
        if (id < 0) {
            if (c->cmd_id == stop_pu && name.empty())
                continue;
            Kprintf("    !! prj=%d fid=%d pc=%d pu %s not found", prj + 1, f + 1, l + 1,
                    name.c_str());
            return -1;
        }
        if (c->argc > 0 && c->args[0])
            c->args[0]->res_id = id;
    }
    return 0;
}

// Label (kind 0) or subroutine (kind 1) argument index of a line, -1.
int label_arg(const pu_cmd *c) {
    // Classes are tried in this order and the first match decides, so a command in several classes
    // gets the GOTO index.
    if (in_class(CLS_GOTO, c->cmd_id))
        return 0;
    if (in_class(CLS_IF_GOTO, c->cmd_id))
        return 3;
    if (in_class(CLS_IF_GOTO_MSG, c->cmd_id))
        return 4;
    return -1;
}

int subr_arg(const pu_cmd *c) {
    if (in_class(CLS_CALL, c->cmd_id))
        return 0;
    if (in_class(CLS_IF_CALL, c->cmd_id))
        return 3;
    return -1;
}

int label_pass(int prj, prj_blk *blk, int f) {
    // Only checks that each label exists; its index is stored later by value_pass. The first
    // missing label stops the pass with -1.
    for (int l = 0; l < blk->line_count[f]; l++) {
        pu_cmd *c = blk->cmd_tab[f][l];
        if (!c || commented(c))
            continue;
        int j = label_arg(c);
        if (j < 0)
            continue;
        std::string name = unquoted(arg_str(c, j));
        name_buf n(name);
        if (API_src_prj_lab_id(prj, n.b) < 0) {
            Kprintf("    !! prj=%d fid=%d step=%d label %s not found", prj + 1, f + 1, l + 1,
                    name.c_str());
            return -1;
        }
    }
    return 0;
}

int subr_pass(int prj, prj_blk *blk, int f) {
    for (int l = 0; l < blk->line_count[f]; l++) {
        pu_cmd *c = blk->cmd_tab[f][l];
        if (!c || commented(c))
            continue;
        int j = subr_arg(c);
        if (j < 0)
            continue;
        std::string name = unquoted(arg_str(c, j));
        name_buf n(name);
        if (API_src_prj_subr_id(prj, n.b) < 0) {
            Kprintf("    !! prj=%d fid=%d subroutine %s not found", prj + 1, f + 1, name.c_str());
            return -1;
        }
    }
    return 0;
}

// ---- value pass -------------------------------------------------------------------

int set_pass(int prj, int f, int l, pu_cmd *c) {
    reset_calc_ctx(prj, 0);
    if (c->argc < 2 || !c->args[0] || !c->args[1]) {
        Kprintf("    !! fid=%d step=%d - error ", f + 1, l + 1);
        return -1;
    }
    pu_cmd_arg *t = c->args[0];
    std::string target = arg_str(c, 0);
    std::string index;
    // A target has the form name or name[index]; when there is no '[', lb is npos and the substr
    // below keeps the whole text as the name.
    size_t lb = sjis_find(target, '[');
    auto fail = [&]() {
        Kprintf("    !! fid=%d step=%d - error ", f + 1, l + 1);
        return -1;
    };
    if (lb != std::string::npos) {
        size_t rb = sjis_find(target, ']', lb);
        if (rb == std::string::npos) {
            Kprintf("    !! fid=%d step=%d - Need ] char : %s", f + 1, l + 1, target.c_str());
            return fail();
        }
        index = target.substr(lb + 1, rb - lb - 1);
    }
    std::string name = target.substr(0, lb);
    name_buf nb(name);
    trim(nb.b);
    strip_double_quote(nb.b);
    strip_double_quote(nb.b);
    var_info *rec = get_var_info_ptr(prj, 0, nb.b);
    if (!rec) {
        Kprintf("    !! fid=%d step=%d - variable %s not found", f + 1, l + 1, nb.b);
        return fail();
    }
    t->res_id = src_prj_var_ix(prj, 0, nb.b);
    t->elem_ix = 0;
    bool str_target = is_str_type(rec->dtype);
    name_buf ib(index);
    trim(ib.b);
    // An index of at most 9 digits, which atoi reads without overflowing int, becomes a fixed
    // offset: text targets use the number as given, and others scale it by get_dt_length, so "[3]"
    // with a 4-byte type gives 12. Any other index is compiled into the target's compiled block; a
    // compile error there is only logged and the pass goes on.
    if (ib.b[0]) {
        bool digits = true;
        for (const char *p = ib.b; *p; p++)
            if (*p < '0' || *p > '9')
                digits = false;
        if (digits && strlen(ib.b) <= 9) {
            int v = atoi(ib.b);
            int len = get_dt_length(rec->dtype);
            t->elem_ix = str_target ? v : v * (len > 0 ? len : 1);
        } else {
            cblk *b = nullptr;
            if (do_hcacl_setup(prj, 0, ib.b, &b) < 0) {
                Kprintf("    !! fid=%d step=%d - 演算式ｴﾗｰ : %s", f + 1, l + 1, ib.b);
            } else {
                t->compiled = b;
                t->compiled_flag = 1;
            }
        }
    }
    pu_cmd_arg *e = c->args[1];
    const char *expr = arg_str(c, 1);
    // A text target keeps the right-hand side as a dup_text copy with flag 0; other targets
    // compile it, and a compile error fails the line.
    if (str_target) {
        e->compiled = dup_text(expr);
        e->compiled_flag = 0;
        return 0;
    }
    cblk *b = nullptr;
    if (do_hcacl_setup(prj, 0, expr, &b) < 0) {
        Kprintf("    !! fid=%d step=%d - expression error : %s", f + 1, l + 1, expr);
        return fail();
    }
    e->compiled = b;
    e->compiled_flag = 1;
    return 0;
}

int condition_pass(int prj, pu_cmd *c) {
    // The type of the first argument's variable, taken without any index, decides for both
    // operands 0 and 2. Text types keep dup_text copies and others are compiled; a compile failure
    // frees what both operands already hold and returns -1.
    reset_calc_ctx(prj, 0);
    if (c->argc < 3 || !c->args[0] || !c->args[2])
        return -1;
    std::string a = arg_str(c, 0);
    std::string base = a.substr(0, sjis_find(a, '['));
    name_buf nb(base);
    trim(nb.b);
    int dt = API_get_var_data_type(prj, 0, nb.b);
    for (int j : {0, 2}) {
        pu_cmd_arg *arg = c->args[j];
        const char *text = arg_str(c, j);
        if (is_str_type(dt)) {
            arg->compiled = dup_text(text);
            arg->compiled_flag = 0;
            continue;
        }
        cblk *b = nullptr;
        if (do_hcacl_setup(prj, 0, text, &b) < 0) {
            free_arg_prepared(c->args[0]);
            free_arg_prepared(c->args[2]);
            return -1;
        }
        arg->compiled = b;
        arg->compiled_flag = 1;
    }
    return 0;
}

// The type and count a DEF_VAR line declares; false when it declares none.
bool declared_shape(const pu_cmd *c, int *dtype, int32_t *count) {
    // dtype is the first byte of argument 1 and count the first 4 bytes of argument 2; a missing
    // value gives -1 or 0, which then fails the range check.
    if (c->argc < 4 || !c->args[1] || !c->args[2] || !c->args[3])
        return false;
    *dtype = c->args[1]->value ? *(const uint8_t *)c->args[1]->value : -1;
    *count = 0;
    if (c->args[2]->value)
        memcpy(count, c->args[2]->value, 4);
    return *count >= 1 && *count <= VAR_ARRAY_MAX && *dtype >= 0 && *dtype <= DT_STRLIST;
}

// Gives a record the declaration of a DEF_VAR line: its type, count and
// run-time value. The defined value is made anew from the line when the
// shape changes (so no copy reads past it) or when own_value asks.
void declare_var(var_info *r, const pu_cmd *c, int dtype, int32_t count, bool own_value) {
    // DT_CHAR takes max(count, text length+1) bytes: count 4 with "ab" gives 4 bytes, and with
    // "abcdef" gives 7 bytes while count stays 4. DT_STRING takes text length+3 bytes, and its
    // count becomes that size.
    const pu_cmd_arg *init = c->args[3];
    // The old shape is passed to API_redeclare_var_value and is also used to detect a change.
    int old_dtype = r->dtype, old_count = r->count;
    free_runtime(r);
    r->dtype = (uint8_t)dtype;
    if (dtype == DT_CHAR || dtype == DT_STRING) {
        std::string text = init->value ? unquoted((const char *)init->value) : "";
        int size = dtype == DT_CHAR ? (count > (int)text.size() + 1 ? count : (int)text.size() + 1)
                                    : (int)text.size() + 3;
        char *area = (char *)k_calloc(size);
        API_str_decode(area, text.c_str());
        r->xvalue = area;
        r->xsize = size;
        r->count = dtype == DT_CHAR ? count : size;
    } else if (dtype == DT_STRLIST) {
        r->count = count;
        int have = init->count;
        char **items = (char **)k_calloc(count * (int)sizeof(char *));
        const strlist_elem *e = (const strlist_elem *)init->value;
        // Only the first min(count, init->count) elements come from the line; the remaining
        // pointers stay null.
        for (int i = 0; e && i < count && i < have; i++)
            items[i] = e[i].text;
        API_xcopy_strlist_var(r, items, count);
        k_free(items);
    } else {
        int len = get_dt_length(dtype);
        r->count = count;
        r->xvalue = k_calloc(count * len);
        r->xsize = count * len;
        // Numeric elements beyond the line's own count stay zero from k_calloc.
        int have = init->value ? init->count : 0;
        for (int i = 0; i < count && i < have; i++)
            copy_data(dtype, r->xvalue, (const char *)init->value + (size_t)i * len, i);
    }
    if (own_value || r->dtype != old_dtype || r->count != old_count) {
        // the line's value holds its text, or its elements in the declared type
        const void *src = init->value;
        int n = init->value ? init->count : 0;
        if (dtype == DT_CHAR || dtype == DT_STRING) {
            std::string text = src ? unquoted((const char *)src) : "";
            API_redeclare_var_value(r, old_dtype, old_count, text.c_str(), (int)text.size());
        } else {
            API_redeclare_var_value(r, old_dtype, old_count, src, n);
        }
    }
}

int def_var_pass(int prj, int f, int l, pu_cmd *c) {
    std::string name = unquoted(arg_str(c, 0));
    name_buf nb(name);
    int ix = c->argc >= 1 ? src_prj_var_ix(prj, 0, nb.b) : -1;
    var_info *r = ix == -1 ? nullptr : get_var_info_ptr_by_x(prj, 0, ix);
    int dtype = -1;
    int32_t count = 0;
    // A missing record and a line with no valid shape are reported with the same message.
    if (!r || !declared_shape(c, &dtype, &count)) {
        Kprintf("    !! Fid=%d pos=%d Variable %s Definition error", f + 1, l + 1, name.c_str());
        return -1;
    }
    // own_value is true for PU-local variables (VAR_SCOPE_LOCAL set in ix), so their defined value
    // is always rebuilt; others are rebuilt only on a shape change.
    declare_var(r, c, dtype, count, (ix & VAR_SCOPE_LOCAL) != 0);
    return 0;
}

// A program unit's own PU-local variables take the declarations of its
// own lines: the DEF_VAR lines from its DEF_PU line to the next one in its
// program file (the first unit of a file also owns the lines before it).
// The unit's table is a copy of PU 0's, so units that declare one name
// with another type or size each keep their own.
void declare_unit_locals(int prj, prj_blk *blk, int pu) {
    int file = -1, step = -1;
    // Nothing is done when the unit has no owner line, or when its file and step fall outside the
    // command tables.
    if (API_get_pu_owner(prj, &file, &step, pu) < 0 || file < 0 || file >= PRJ_PU_MAX ||
        !blk->cmd_tab[file] || step < 0 || step >= blk->line_count[file])
        return;
    int def_pu = API_get_cmd_id_by_name("DEF_PU");
    pu_cmd **lines = blk->cmd_tab[file];
    int begin = 0;
    for (int l = step - 1; l >= 0 && begin == 0; l--)
        if (lines[l] && lines[l]->cmd_id == def_pu)
            begin = step;
    for (int l = begin; l < blk->line_count[file]; l++) {
        pu_cmd *c = lines[l];
        if (!c)
            continue;
        // The scan ends at the next DEF_PU after the owner line.
        if (l > step && c->cmd_id == def_pu)
            break;
        if (commented(c) || !in_class(CLS_DEF_VAR, c->cmd_id))
            continue;
        name_buf nb(unquoted(arg_str(c, 0)));
        int ix = src_prj_var_ix(prj, 0, nb.b);
        int dtype = -1;
        int32_t count = 0;
        // Only lines naming a PU-local variable with a valid shape are applied, each to the unit's
        // own record from var_info_of.
        if (ix == -1 || !(ix & VAR_SCOPE_LOCAL) || !declared_shape(c, &dtype, &count))
            continue;
        if (var_info *r = var_info_of(blk, pu, ix))
            declare_var(r, c, dtype, count, true);
    }
}

// A name the message text can hold as it is: letters, digits, "_" and
// two-byte characters, at most the 20 bytes a compiled file keeps; so the
// placeholder's text never gets another line or item from it.
bool valid_msg_name(const char *name) {
    // Example: "A1_b" passes and "1A" fails, since a digit may not come first. A lead byte as the
    // last byte fails, and so does an empty name or one longer than SMSG_NAME_LEN bytes.
    size_t n = strlen(name);
    if (n == 0 || n > SMSG_NAME_LEN)
        return false;
    for (size_t i = 0; i < n; i++) {
        unsigned char c = (unsigned char)name[i];
        if (kanji_ck(c)) {
            if (i + 1 >= n)
                return false;
            i++;
            continue;
        }
        bool ok = (c >= '0' && c <= '9' && i > 0) || (c >= 'A' && c <= 'Z') ||
                  (c >= 'a' && c <= 'z') || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

int placeholder_pass(int prj, int f, int l, pu_cmd *c) {
    // The name as DEF_MSG takes it at run time: its quotes are no part of it
    // (the generated receive program writes the name in quotes).
    std::string text = unquoted(arg_str(c, 1));
    const char *name = text.c_str();
    // A message already known under this name needs no placeholder.
    if (API_src_smsg_id(prj, 0, name) >= 0)
        return 0;
    if (!valid_msg_name(name)) {
        Kprintf("    !! prj=%d fid=%d step=%d message name %s error", prj + 1, f + 1, l + 1, name);
        return -1;
    }
    // The placeholder goes to the fixed file "&&msg.msg", overwritten on each call, compiled with
    // API_dll_mmain and then appended to the project's messages. An open or compile failure
    // returns -1, and API_append_secs_msg's result is returned as is.
    FILE *fp = plat_fopen("&&msg.msg", "w");
    if (!fp)
        return -1;
    fprintf(fp, "%s S127fF127\n", name);
    fprintf(fp, "\\\n");
    fclose(fp);
    if (API_dll_mmain("&&msg.msg", 0) != 0)
        return -1;
    return API_append_secs_msg(prj, "&&msg.msg", name);
}

int value_pass(int prj, prj_blk *blk, int f) {
    for (int l = 0; l < blk->line_count[f]; l++) {
        pu_cmd *c = blk->cmd_tab[f][l];
        if (!c)
            continue;
        // Every argument loses its prepared data and its resolved id first, commented lines
        // included, so a commented line is left with nothing prepared.
        for (int j = 0; j < c->argc; j++) {
            if (!c->args[j])
                continue;
            free_arg_prepared(c->args[j]);
            c->args[j]->res_id = -1;
        }
        if (commented(c))
            continue;
        int id = c->cmd_id;
        // SET lines are handled wholly by set_pass and skip the argument walk below.
        if (in_class(CLS_SET, id)) {
            if (set_pass(prj, f, l, c) < 0)
                return -1;
            continue;
        }
        // IF and ELSEIF only prepare their condition; IF_CALL and IF_GOTO also resolve their label
        // or subroutine argument below, then skip their other arguments through if_cmd.
        bool cond = id == c_if_id || id == c_elseif_id || in_class(CLS_IF_CALL, id) ||
                    in_class(CLS_IF_GOTO, id);
        if (cond) {
            if (condition_pass(prj, c) < 0)
                return -1;
            if (id == c_if_id || id == c_elseif_id)
                continue;
        } else if (in_class(CLS_DEF_VAR, id)) {
            if (def_var_pass(prj, f, l, c) < 0)
                return -1;
        } else if (id == c_def_msg) {
            if (placeholder_pass(prj, f, l, c) < 0)
                return -1;
        }
        // Label and subroutine names resolve to indexes here; a missing one returns -1 without a
        // message of its own.
        int lab_j = label_arg(c), sub_j = subr_arg(c);
        bool if_cmd = in_class(CLS_IF_GOTO, id) || in_class(CLS_IF_CALL, id);
        for (int j = 0; j < c->argc; j++) {
            pu_cmd_arg *a = c->args[j];
            if (!a)
                continue;
            std::string text = arg_str(c, j);
            if (in_class(CLS_PU_CMD, id) && j == 0) {
                name_buf n(unquoted(text.c_str()));
                a->res_id = API_src_prj_pu_id(prj, n.b);
                continue;
            }
            if (j == lab_j) {
                name_buf n(unquoted(text.c_str()));
                a->res_id = API_src_prj_lab_ix(prj, n.b);
                if (a->res_id < 0)
                    return -1;
                continue;
            }
            if (j == sub_j) {
                name_buf n(unquoted(text.c_str()));
                a->res_id = API_src_prj_subr_ix(prj, n.b);
                if (a->res_id < 0)
                    return -1;
                continue;
            }
            if (if_cmd)
                continue;
            // Message names and variable references resolve through the PU 0 tables, and the error
            // messages print 1 for pu.
            if (a->ref_kind == REF_MSG_NAME) {
                a->res_id = API_src_smsg_ix(prj, 0, text.c_str());
                if (a->res_id == -1) {
                    Kprintf("    !! prj=%d fid=%d pu=%d Msg variable %s not found", prj + 1, f + 1,
                            1, text.c_str());
                    return -1;
                }
            } else if (a->ref_kind == REF_VARIABLE) {
                a->elem_ix = 0;
                size_t lb = sjis_find(text, '[');
                if (lb == std::string::npos) {
                    name_buf n(text);
                    // An empty text counts as not found.
                    int ix = text.empty() ? -1 : src_prj_var_ix(prj, 0, n.b);
                    if (ix == -1) {
                        Kprintf("    !! prj=%d fid=%d pu=%d Variable %s not found", prj + 1,
                                f + 1, 1, text.c_str());
                        return -1;
                    }
                    a->res_id = ix;
                } else {
                    // For "name[expr]" the name part resolves to res_id, and the text between '['
                    // and a trailing ']' is kept as a dup_text copy in index_expr; "V[i+1]" keeps
                    // "i+1".
                    name_buf n(text.substr(0, lb));
                    int ix = src_prj_var_ix(prj, 0, n.b);
                    if (ix == -1) {
                        Kprintf("    !! Variable %s not found", text.c_str());
                        return -1;
                    }
                    a->res_id = ix;
                    std::string idx = text.substr(lb + 1);
                    if (!idx.empty() && idx.back() == ']')
                        idx.pop_back();
                    a->index_expr = dup_text(idx);
                }
            }
        }
    }
    return 0;
}

}  // namespace

void setup_pu_local_values(int prj, int pu) {
    // Sets up the unit's local records from their defined values, replacing any run-time values
    // already there; an out-of-range project or PU, or missing tables, do nothing.
    prj_blk *blk = prj >= 0 && prj < PRJ_TAB_SIZE ? prj_tab[prj] : nullptr;
    if (blk && pu >= 0 && pu < PRJ_PU_MAX && blk->pu_lvar_id_tab && blk->pu_lvar_info_tab)
        var_pass(blk->pu_lvar_id_tab[pu], blk->pu_lvar_info_tab[pu], false);
}

void free_prepared_values(prj_blk *blk) {
    // Frees the prepared data of every argument of every line, commented or not, without touching
    // res_id.
    for (int f = 0; f < PRJ_PU_MAX; f++) {
        if (!blk->cmd_tab[f])
            continue;
        for (int l = 0; l < blk->line_count[f]; l++) {
            pu_cmd *c = blk->cmd_tab[f][l];
            for (int j = 0; c && j < c->argc; j++)
                if (c->args[j])
                    free_arg_prepared(c->args[j]);
        }
    }
}

namespace {
// Freed commands give their prepared blocks back here.
struct arg_release_setup {
    // The constructor of this file-scope object registers free_arg_prepared during static
    // initialisation.
    arg_release_setup() { API_set_arg_release(free_arg_prepared); }
} arg_release_setup_;
}  // namespace

extern "C" int XAPI_init_exec(int prj, int pu) {
    prj_blk *blk = (prj >= 0 && prj < PRJ_RUN_MAX) ? prj_tab[prj] : nullptr;
    if (!blk || pu < 0 || pu >= PRJ_PU_MAX)
        return -1;
    auto fail = [] {
        API_err_beep();
        return -1;
    };
    reset_calc_ctx(prj, pu);
    // Program file 0 must have a first line; otherwise preparation fails with a beep.
    if (!blk->cmd_tab[0] || blk->line_count[0] < 1 || !blk->cmd_tab[0][0]) {
        Kprintf("There is no program command.");
        return fail();
    }
    // PU 0 prepares the whole project: owners, then global, PU 0 local and shared values, then per
    // file the PU, label, subroutine and value passes, stopping at the first failure with a beep.
    // Other PUs only set up and declare their own locals. On failure, lines already passed keep
    // what was prepared.
    if (pu == 0) {
        // The memo lives until the end of this branch, so every in_class call in these passes
        // shares one set of answers.
        class_memo_scope classes;
        owners_pass(prj, blk);
        var_pass(blk->var_id_tab, blk->var_info_tab, false);
        local_var_pass(blk, prj, 0);
        // Shared variables keep any run-time values they already have.
        var_pass(svar_id_tab, svar_info_tab, true);
        for (int f = 0; f < PRJ_PU_MAX; f++) {
            if (!blk->cmd_tab[f])
                continue;
            if (pu_name_pass(prj, blk, f) < 0 || label_pass(prj, blk, f) < 0 ||
                subr_pass(prj, blk, f) < 0 || value_pass(prj, blk, f) < 0)
                return fail();
        }
        declare_unit_locals(prj, blk, 0);
    } else {
        local_var_pass(blk, prj, pu);
        declare_unit_locals(prj, blk, pu);
    }
    // A fresh zeroed run record, marked PU_ENDED and with no error variable, replaces the PU's
    // previous one; after an earlier failure the old record stays.
    pu_run_rec *r = (pu_run_rec *)k_calloc((int)sizeof(pu_run_rec));
    r->status = PU_ENDED;
    r->err_var.var_ix = -1;
    k_free(blk->pu_run[pu]);
    blk->pu_run[pu] = r;
    return 0;
}
