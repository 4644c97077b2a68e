// Variables that the dialog, console, file and mailslot commands write.
#include "cmd_procs.h"

#include <string.h>

// Writes n bytes plus a NUL into a variable: a string-list element gets an owned copy sized n+1,
// with an index outside the list ignored; any other type writes at offset in rec->xvalue.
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
    // The buffer grows to offset+n+1 with new bytes zeroed; exact resizes to that length even when
    // it shrinks, and v->area is repointed since the buffer can move.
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
    // 0 when the PU has no run record.
    return r ? r->thread_id.load() : 0;
}

bool same_text_nocase(const char *a, const char *b) {
    // Null texts compare as empty; both are uppercased copies, so the inputs are not changed.
    std::string x = a ? a : "", y = b ? b : "";
    lower_to_upper_str(&x[0]);
    lower_to_upper_str(&y[0]);
    return x == y;
}

std::string text_arg(int prj, int pu, void **argv, int j) {
    std::string t;
    arg_text(prj, pu, argv, j, &t);
    return t;
}
