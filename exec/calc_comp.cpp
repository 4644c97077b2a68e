// Compiled expressions: a parsed list becomes an operation block once, at
// preparation; the block is evaluated every time its line runs.
#include "exec_int.h"
#include "calc_queue.h"

#include <string.h>

#include <string>

namespace {

const char *const wrong_expr = "Wrong expression, please check it.";

bool name_start(char c) {
    unsigned char u = (unsigned char)c;
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || c == '@' || c == '_' ||
           c == '#' || kanji_ck(u);
}

cblk *compile_ring(int prj, int level, int *rc);

// A variable operand: looked up in program unit 0's view; an index text
// is compiled into a nested block.
int compile_var(int prj, const char *text, centry *e) {
    std::string name, itext;
    bool indexed = false;
    if (!split_indexed(text, &name, &itext, &indexed))
        return calc_error(prj, 0, wrong_expr);
    char nbuf[CALC_TEXT_MAX + 1];
    snprintf(nbuf, sizeof nbuf, "%s", name.c_str());
    trim(nbuf);
    int ix = src_prj_var_ix(prj, 0, nbuf);
    if (ix == -1) {
        char msg[CALC_TEXT_MAX + 64];
        snprintf(msg, sizeof msg, "Variable not found or data type error : %s", nbuf);
        exec_error(prj, 0, msg);
        reset_calc_ctx(prj, 0);
        return -1;
    }
    var_info *rec = var_by_ix(prj, 0, ix);
    e->opid = 0x81;
    e->dtype = rec ? rec->dtype : 0;
    e->var_ix = ix;
    e->index = nullptr;
    if (!indexed)
        return 0;
    ring_aside aside(get_ctx(prj, 0));
    int rc = XAPI_calc_setup(prj, 0, 0, itext.c_str());
    if (rc == 0)
        e->index = compile_ring(prj, 1, &rc);
    return rc;
}

cblk *compile_ring(int prj, int level, int *rc) {
    calc_ctx *c = get_ctx(prj, 0);
    int n = c->count;
    cblk *b = (cblk *)k_calloc((int)sizeof(cblk));
    b->level = (uint8_t)level;
    b->count = (uint8_t)n;
    b->entries = (centry *)k_calloc((int)sizeof(centry) * (n > 0 ? n : 1));
    // Take the tokens first: compiling an index parses in this context.
    std::string toks[CALC_SLOTS];
    for (int k = 0; k < n; k++) {
        calc_slot &s = c->ring[(c->head + k) % CALC_SLOTS];
        toks[k] = s.text ? s.text : "";
    }
    clear_ring(c);
    *rc = 0;
    for (int k = 0; k < n; k++) {
        centry *e = &b->entries[k];
        e->var_ix = -1;
        const std::string &t = toks[k];
        int opid = token_opid(t.c_str());
        char f = t.empty() ? 0 : t[0];
        if (opid != 0x60 || f == '?') {
            e->opid = (uint8_t)opid;
        } else if (name_start(f)) {
            if (compile_var(prj, t.c_str(), e) < 0) {
                *rc = -1;
                break;
            }
        } else {
            e->opid = 0x80;
            e->dtype = DT_DOUBLE;
            e->value = read_decimal(t.c_str());
        }
    }
    if (*rc < 0) {
        free_cblk(b);
        return nullptr;
    }
    return b;
}

}  // namespace

void free_cblk(cblk *blk) {
    if (!blk)
        return;
    for (int k = 0; k < blk->count; k++) {
        free_cblk(blk->entries[k].index);
        k_free_ptr(&blk->entries[k].reserved);
    }
    k_free(blk->entries);
    k_free(blk);
}

int do_hcacl_setup(int prj, int, const char *text, cblk **out) {
    *out = nullptr;
    reset_calc_ctx(prj, 0);
    if (XAPI_calc_setup(prj, 0, 0, text) < 0) {
        Kprintf("    !! Expression error : %s", text ? text : "");
        return -1;
    }
    int rc = 0;
    *out = compile_ring(prj, 0, &rc);
    return rc;
}

// Loads a compiled variable operand: looked up by id in the running
// program unit's view, its index block evaluated one level down.
static bool load_centry(int prj, int pu, calc_ctx *ctx, int level, const centry *e, double *out) {
    int32_t index = 0;
    if (e->index && do_hcalc_go(prj, pu, ctx, level + 1, DT_INT32, e->index, &index) < 0)
        return false;
    var_info *rec = var_by_ix(prj, pu, e->var_ix);
    if (!rec) {
        exec_error(prj, pu, "Variable not found or data type error : ?");
        return false;
    }
    var_view v;
    var_runtime(rec, &v);
    if (is_numeric_type(v.dtype) &&
        XAPI_check_array_index(prj, pu, e->var_ix, (int)((int64_t)index * v.elen)) < 0)
        return false;
    if (index < 0)
        return false;
    return load_var_element(prj, pu, rec, index, out);
}

int do_hcalc_go(int prj, int pu, calc_ctx *ctx, int level, int dtype, const cblk *blk,
                void *result) {
    if (level >= CALC_LEVELS || !blk || blk->count == 0)
        return -1;
    qentry q[CALC_SLOTS];
    int n = blk->count;
    for (int k = 0; k < n; k++) {
        const centry *e = &blk->entries[k];
        if (e->opid == 0x81) {
            q[k].kind = QE_VALUE;
            q[k].opid = 0x80;
            if (!load_centry(prj, pu, ctx, level, e, &q[k].v))
                return -1;
        } else if (e->opid >= 0x80) {
            q[k] = {QE_VALUE, 0x80, e->value};
        } else if (e->opid < 16) {
            q[k] = {QE_BINARY, e->opid, 0.0};
        } else if (e->opid <= 26) {
            q[k] = {QE_FUNC, e->opid, 0.0};
        } else {
            q[k] = {QE_PLACE, 0x60, 0.0};
        }
    }
    double v = 0;
    if (reduce_queue(prj, pu, q, n, &v) < 0)
        return -1;
    if (!store_number(dtype, result, v)) {
        Kprintf("    expression : Data type error");
        return -1;
    }
    return 0;
}
