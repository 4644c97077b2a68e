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

// Whether the entries form an ordinary postfix list: every operator finds
// two values before it, every function a placeholder and a value, and one
// value is left. Such a list reduces in the queue exactly as on a stack.
bool is_postfix(const cblk *b) {
    enum { VAL, PLACE };
    uint8_t stack[CALC_SLOTS];
    int depth = 0;
    for (int k = 0; k < b->count; k++) {
        int op = b->entries[k].opid;
        if (op >= 0x80) {
            stack[depth++] = VAL;
        } else if (op < 16) {
            if (depth < 2 || stack[depth - 1] != VAL || stack[depth - 2] != VAL)
                return false;
            depth--;
        } else if (op <= 26) {
            if (depth < 2 || stack[depth - 1] != VAL || stack[depth - 2] != PLACE)
                return false;
            stack[--depth - 1] = VAL;
        } else {
            stack[depth++] = PLACE;
        }
    }
    return depth == 1 && stack[0] == VAL;
}

// Whether the entries are a value followed by pairs of a value and a binary
// operator: a left to right chain, reduced with one running value.
bool is_chain(const cblk *b) {
    if (b->count < 3 || b->count % 2 == 0 || b->entries[0].opid < 0x80)
        return false;
    for (int k = 1; k < b->count; k += 2)
        if (b->entries[k].opid < 0x80 || b->entries[k + 1].opid >= 16)
            return false;
    return true;
}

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
    b->postfix = is_postfix(b);
    b->chain = is_chain(b);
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

// Loads element index of a compiled variable operand, looked up by id in
// the running program unit's view.
static bool load_checked(int prj, int pu, var_info *rec, int32_t index, double *out);
static inline bool load_indexed(int prj, int pu, const centry *e, int32_t index, double *out) {
    var_info *rec = var_by_ix(prj, pu, e->var_ix);
    // An element inside the values: nothing to report on the way.
    if (quick_number(rec, index, out))
        return true;
    return load_checked(prj, pu, rec, index, out);
}

// The same load with every check and its report.
static __attribute__((noinline)) bool load_checked(int prj, int pu, var_info *rec, int32_t index,
                                                   double *out) {
    if (!rec) {
        exec_error(prj, pu, "Variable not found or data type error : ?");
        return false;
    }
    var_view v;
    var_runtime(rec, &v);
    if (is_numeric_type(v.dtype) &&
        !check_view_index(prj, pu, v, (int)((int64_t)index * v.elen)))
        return false;
    if (index < 0)
        return false;
    if (!is_numeric_type(v.dtype)) {
        Kprintf("    expression : Data type error");
        reset_calc_ctx(prj, pu);
        return false;
    }
    if (index >= v.count || !v.area) {
        array_access_error(prj, pu, rec->name, index);
        return false;
    }
    return load_number(v.dtype, v.area, index, out);
}

// Loads a compiled variable operand, its index block evaluated one level
// down.
static __attribute__((noinline)) bool load_centry_at(int prj, int pu, calc_ctx *ctx, int level,
                                                      const centry *e, double *out) {
    int32_t index = 0;
    if (do_hcalc_go(prj, pu, ctx, level + 1, DT_INT32, e->index, &index) < 0)
        return false;
    return load_indexed(prj, pu, e, index, out);
}
static inline bool load_centry(int prj, int pu, calc_ctx *ctx, int level, const centry *e,
                               double *out) {
    if (e->index)
        return load_centry_at(prj, pu, ctx, level, e, out);
    return load_indexed(prj, pu, e, 0, out);
}

// A postfix block evaluated where nothing on the way can be reported:
// every operand an element within its variable's values (an index block
// evaluated the same way), no division by zero. true with the value;
// false leaves the block, with nothing reported or written, to the
// checked evaluation below, which gives the same value and every report.
static bool quick_block(const prj_blk *p, int pu, int level, const cblk *blk, double *out);

// A variable operand with an index block.
static __attribute__((noinline)) bool quick_indexed(const prj_blk *p, int pu, int level,
                                                    const centry *e, double *out) {
    int32_t index = 0;
    double x;
    if (level + 1 >= CALC_LEVELS || !e->index->postfix || e->index->count == 0 ||
        !quick_block(p, pu, level + 1, e->index, &x) || !store_number(DT_INT32, &index, x))
        return false;
    return quick_number(var_in_view(p, pu, e->var_ix), index, out);
}
__attribute__((always_inline)) static inline bool quick_operand(const prj_blk *p, int pu,
                                                                int level, const centry *e,
                                                                double *out) {
    if (e->index)
        return quick_indexed(p, pu, level, e, out);
    return quick_number(var_in_view(p, pu, e->var_ix), 0, out);
}
__attribute__((always_inline)) static inline bool quick_entry(const prj_blk *p, int pu,
                                                              int level, const centry *e,
                                                              double *out) {
    if (e->opid == 0x80) {
        *out = e->value;
        return true;
    }
    return quick_operand(p, pu, level, e, out);
}
// a op b for a binary operator; false for a division by zero, which is
// the checked evaluation's to report.
static inline bool quick_binary(int pu, unsigned op, double *a, double b) {
    if (op == 0)
        *a = *a + b;
    else if (op == 1)
        *a = *a - b;
    else if (op == 2)
        *a = *a * b;
    else if (op == 7)
        return calc_remainder(*a, b, a);
    else if (op == 3 && b == 0)
        return false;
    else
        calc_binary(-1, pu, (int)op, *a, b, a);
    return true;
}
// Any other postfix list, on a stack.
static __attribute__((noinline)) bool quick_stack(const prj_blk *p, int pu, int level,
                                                  const cblk *blk, double *out) {
    const centry *e = blk->entries, *end = e + blk->count;
    double stack[CALC_SLOTS];
    double *sp = stack;
    for (; e != end; ++e) {
        unsigned op = e->opid;
        if (op >= 0x80) {
            if (!quick_entry(p, pu, level, e, sp++))
                return false;
        } else if (op < 16) {
            double b = *--sp;
            if (!quick_binary(pu, op, &sp[-1], b))
                return false;
        } else if (op <= 26) {
            double x = *--sp;
            sp[-1] = calc_function((int)op, x);
        } else {
            *sp++ = 0.0;
        }
    }
    *out = stack[0];
    return true;
}
// A lone operand is taken at once; a chain (a value, then pairs of a value
// and an operator) reduces on one running value where the stack's bottom
// would be.
__attribute__((always_inline)) static inline bool quick_dispatch(const prj_blk *p, int pu,
                                                                 int level, const cblk *blk,
                                                                 double *out) {
    const centry *e = blk->entries;
    if (blk->count == 1)
        return quick_entry(p, pu, level, e, out);
    if (!blk->chain)
        return quick_stack(p, pu, level, blk, out);
    const centry *end = e + blk->count;
    double a, b;
    if (!quick_entry(p, pu, level, e, &a))
        return false;
    for (e++; e != end; e += 2)
        if (!quick_entry(p, pu, level, e, &b) || !quick_binary(pu, e[1].opid, &a, b))
            return false;
    *out = a;
    return true;
}
static bool quick_block(const prj_blk *p, int pu, int level, const cblk *blk, double *out) {
    return quick_dispatch(p, pu, level, blk, out);
}

// The value of a block with every check and report on the way, through
// the queue (a lone operand loaded as it is); -1 after a failed load or
// operation.
static __attribute__((noinline)) int checked_value(int prj, int pu, calc_ctx *ctx, int level,
                                                   const cblk *blk, double *out) {
    int n = blk->count;
    double v = 0;
    if (n == 1 && blk->postfix) {
        // A lone operand: its value.
        const centry *e = &blk->entries[0];
        if (e->opid == 0x80)
            v = e->value;
        else if (!load_centry(prj, pu, ctx, level, e, &v))
            return -1;
    } else {
        qentry q[CALC_SLOTS];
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
        if (reduce_queue(prj, pu, q, n, &v) < 0)
            return -1;
    }
    *out = v;
    return 0;
}

int do_hcalc_go(int prj, int pu, calc_ctx *ctx, int level, int dtype, const cblk *blk,
                void *result) {
    if (level >= CALC_LEVELS || !blk || blk->count == 0)
        return -1;
    double v = 0;
    bool quick = blk->postfix && prj >= 0 && prj < PRJ_TAB_SIZE &&
                 quick_dispatch(prj_tab[prj], pu, level, blk, &v);
    if (!quick && checked_value(prj, pu, ctx, level, blk, &v) < 0)
        return -1;
    if (!store_number(dtype, result, v)) {
        Kprintf("    expression : Data type error");
        return -1;
    }
    return 0;
}
