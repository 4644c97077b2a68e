// Reading and writing the resolved arguments of a command line by their
// data types, for the dialog, console, file and mailslot commands.
#include "cmd_procs.h"

#include <stdlib.h>
#include <string.h>

namespace {

// Data type of argument j's value: the variable's own type, or the
// literal's; -1 when unknown.
int arg_dtype(int prj, prj_blk *blk, int pu, int j, bool *is_var) {
    *is_var = false;
    pu_cmd *line = current_line(blk, pu);
    if (!line || j < 0 || j >= line->argc || !line->args[j])
        return -1;
    pu_cmd_arg *a = line->args[j];
    if (a->ref_kind == REF_VARIABLE) {
        var_view v;
        if (!var_runtime(var_by_ix(prj, pu, a->res_id), &v))
            return -1;
        *is_var = true;
        return v.dtype;
    }
    return a->dtype;
}

}  // namespace

int32_t arg_int(int prj, prj_blk *blk, int pu, void **argv, int j) {
    if (!argv[j])
        return 0;
    bool var = false;
    int dt = arg_dtype(prj, blk, pu, j, &var);
    if (dt < 0)
        return 0;
    if (dt == DT_STRLIST || API_char_type_check(dt) == 0) {
        std::string t = (const char *)argv[j];
        strip_double_quote(&t[0]);
        return (int32_t)strtol(t.c_str(), nullptr, 0);
    }
    int32_t v = 0;
    convert_data_value(DT_INT32, &v, dt, argv[j]);
    return v;
}

void put_int(int prj, prj_blk *blk, int pu, void **argv, int j, int32_t value) {
    if (!argv[j])
        return;
    bool var = false;
    int dt = arg_dtype(prj, blk, pu, j, &var);
    if (var && is_numeric_type(dt) && dt != DT_CHAR)
        convert_data_value(dt, argv[j], DT_INT32, &value);
}

std::string arg_text(void **argv, int argc, int j) {
    if (j < 0 || j >= argc || !argv[j])
        return "";
    std::string t = (const char *)argv[j];
    strip_double_quote(&t[0]);
    t.resize(strlen(t.c_str()));
    return t;
}

bool arg_var(int prj, prj_blk *blk, int pu, int j, var_view *v, int *index) {
    pu_cmd *line = current_line(blk, pu);
    if (!line || j < 0 || j >= line->argc || !line->args[j] ||
        line->args[j]->ref_kind != REF_VARIABLE)
        return false;
    if (!var_runtime(var_by_ix(prj, pu, line->args[j]->res_id), v))
        return false;
    *index = step_elem_index(j);
    return true;
}

void store_var_bytes(var_view *v, int index, int offset, const char *data, int n, bool exact) {
    var_info *rec = v->rec;
    if (n < 0)
        n = 0;
    if (v->dtype == DT_STRLIST) {
        if (index < 0 || index >= v->count || !v->area)
            return;
        strlist_elem *el = &((strlist_elem *)v->area)[index];
        el->text = (char *)k_realloc(el->text, n + 1);
        memcpy(el->text, data, (size_t)n);
        el->text[n] = 0;
        el->size = n + 1;
        return;
    }
    if (offset < 0)
        return;
    int need = offset + n + 1;
    int old = rec->xvalue ? rec->xsize : 0;
    if (exact || old < need) {
        rec->xvalue = k_realloc(rec->xvalue, need);
        if (old < need)
            memset((char *)rec->xvalue + old, 0, (size_t)(need - old));
        rec->xsize = need;
    }
    memcpy((char *)rec->xvalue + offset, data, (size_t)n);
    ((char *)rec->xvalue)[offset + n] = 0;
    v->area = (char *)rec->xvalue;
}

tvx_thid pu_thread_of(prj_blk *blk, int pu) {
    pu_run_rec *r = run_rec(blk, pu);
    return r ? r->thread_id.load() : 0;
}

bool same_text_nocase(const char *a, const char *b) {
    std::string x = a ? a : "", y = b ? b : "";
    lower_to_upper_str(&x[0]);
    lower_to_upper_str(&y[0]);
    return x == y;
}
