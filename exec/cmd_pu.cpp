// Project and program-unit commands: DEF_PU.
#include "cmd_procs.h"

CMD_PROC(SIM_def_pu) {
    (void)fid;
    auto text = [&](int j) { return j < argc && argv[j] ? (const char *)argv[j] : ""; };
    pu_cmd *line = current_line(blk, pu);
    if (blk->panel_trace) {
        Kprintf("    1. pu_name = %s", text(0));
        Kprintf("    2. caption = %s", text(1));
        Kprintf("    3. err var = %s", line && line->argc > 2 && line->args[2] && line->args[2]->value
                                           ? (const char *)line->args[2]->value : "");
    }
    Kprintf("--> prj=%s pu=%s start of processing", prj_name_of(blk).c_str(),
            pu_name_of(prj, pu).c_str());
    pu_run_rec *r = run_rec(blk, pu);
    r->err_var.var_ix = -1;
    r->err_var.offset = 0;
    if (line && line->argc > 2 && line->args[2] && line->args[2]->ref_kind == REF_VARIABLE &&
        line->args[2]->res_id != -1) {
        var_view v;
        if (var_runtime(var_by_ix(prj, pu, line->args[2]->res_id), &v)) {
            r->err_var.var_ix = line->args[2]->res_id;
            r->err_var.offset = step_elem_index(2) * v.elen;
        }
    }
    return 0;
}
