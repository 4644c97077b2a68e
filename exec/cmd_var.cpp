// Variable commands: SET.
#include "cmd_procs.h"

#include <string.h>

// Element index of a variable argument: its constant index, or the value
// of its compiled index expression; -1 when that evaluation fails.
int hcalc_get_value(int prj, int pu, pu_cmd_arg *a, int *out) {
    if (!(a->compiled_flag & 1) || !a->compiled) {
        *out = a->elem_ix;
        return 0;
    }
    int32_t v = 0;
    if (do_hcalc_go(prj, pu, get_ctx(prj, pu), 0, DT_INT32, (cblk *)a->compiled, &v) < 0)
        return -1;
    *out = v;
    return 0;
}

// The numeric SET of the current line: target element := expression.
int hcalc_set_value(int prj, int pu, int) {
    prj_blk *blk = prj_tab[prj];
    pu_cmd *line = current_line(blk, pu);
    if (!line || line->argc < 2 || !line->args[0] || !line->args[1])
        return -1;
    pu_cmd_arg *t = line->args[0], *e = line->args[1];
    var_view v;
    if (!var_runtime(var_by_ix(prj, pu, t->res_id), &v))
        return -1;
    int64_t offset = t->elem_ix;
    if ((t->compiled_flag & 1) && t->compiled) {
        int index = 0;
        if (hcalc_get_value(prj, pu, t, &index) < 0)
            return -1;
        offset = (int64_t)index * v.elen;
    }
    if (offset < INT32_MIN || offset > INT32_MAX ||
        XAPI_check_array_index(prj, pu, t->res_id, (int)offset) < 0)
        return -1;
    if (!(e->compiled_flag & 1) || !e->compiled)
        return -1;
    return do_hcalc_go(prj, pu, get_ctx(prj, pu), 0, v.dtype, (cblk *)e->compiled,
                       v.area + offset);
}

static int set_text(int prj, int pu, pu_cmd_arg *t, pu_cmd_arg *e, var_view *v) {
    int index = 0;
    if (hcalc_get_value(prj, pu, t, &index) < 0)
        return -1;
    const char *expr = (e && e->compiled && !(e->compiled_flag & 1)) ? (const char *)e->compiled : "";
    char *buf = (char *)k_malloc(STR_CALC_BUF);
    int rc = XAPI_str_calc_setup(prj, pu, 0, expr, v->dtype, 0);
    if (rc == 0)
        rc = get_str_calc_result(prj, pu, buf);
    if (rc < 0) {
        k_free(buf);
        return -1;
    }
    int len = (int)strlen(buf);
    var_info *rec = v->rec;
    if (v->dtype == DT_STRLIST) {
        if (XAPI_check_strlst_array_index(prj, pu, t->res_id, index) < 0) {
            k_free(buf);
            return -1;
        }
        strlist_elem *el = &((strlist_elem *)v->area)[index];
        if (!el->text || el->size < len + 1) {
            el->text = (char *)k_realloc(el->text, len + 1);
            el->size = len + 1;
        }
        memcpy(el->text, buf, (size_t)len + 1);
    } else {
        // A position inside the text area, as every other index.
        if (index < 0 || index >= v->count) {
            array_access_error(prj, pu, rec->name, index);
            k_free(buf);
            return -1;
        }
        int need = len + 1 + index;
        if (rec->xsize < need || !rec->xvalue) {
            int old = rec->xvalue ? rec->xsize : 0;
            rec->xvalue = k_realloc(rec->xvalue, need);
            memset((char *)rec->xvalue + old, 0, (size_t)(need - old));
            rec->xsize = need;
        }
        memcpy((char *)rec->xvalue + index, buf, (size_t)len + 1);
    }
    k_free(buf);
    return 0;
}

CMD_PROC(SIM_set) {
    (void)argc;
    pu_cmd *line = current_line(blk, pu);
    if (!line || line->argc < 2 || !line->args[0])
        return -1;
    if (blk->panel_trace) {
        trace_step(blk, pu);
        Kprintf("    1. result var= 0x%lx", (unsigned long)(uintptr_t)argv[0]);
        Kprintf("    2. expression= 0x%lx", (unsigned long)(uintptr_t)argv[1]);
        Kprintf("    3. comment   = %s", argc > 2 && argv[2] ? (const char *)argv[2] : "");
    }
    var_view v;
    if (!var_runtime(var_by_ix(prj, pu, line->args[0]->res_id), &v))
        return -1;
    if (is_str_type(v.dtype))
        return set_text(prj, pu, line->args[0], line->args[1], &v);
    int rc = hcalc_set_value(prj, pu, fid);
    if (rc == 0 && blk->panel_trace && argv[0])
        Kprintf("    ==> set result = %d", *(const uint8_t *)argv[0]);
    return rc;
}
