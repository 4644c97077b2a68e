// The SWITCH stack of a program unit and the scans for its CASE lines.
#include "exec_int.h"

#include <strings.h>

namespace {

bool is_switch(int id) {
    return id == c_sw_var_id || id == c_sw_msgid_id || id == c_sw_msgname_id;
}

// Gives the command at line l of program unit fid, or null when fid is out of range, the unit has
// no command table, or l is outside 0..line_count-1. The scans below treat that null as running
// off the unit's end and fail with -1, so a block with no closing line is reported, not read past.
pu_cmd *line_of(prj_blk *blk, int fid, int l) {
    if (fid < 0 || fid >= PRJ_PU_MAX || !blk->cmd_tab[fid] || l < 0 || l >= blk->line_count[fid])
        return nullptr;
    return blk->cmd_tab[fid][l];
}

}  // namespace

// Refuses with -1 when the run record is missing, the stack already holds PU_SWITCH_MAX entries,
// or sw_id is not one of the three switch commands. sw_id and case_id are stored narrowed to
// uint8_t.
int switch_push(prj_blk *blk, int pu, int sw_id, int case_id, uint32_t value, const char *name) {
    pu_run_rec *r = run_rec(blk, pu);
    if (!r || r->switch_depth >= PU_SWITCH_MAX || sw_id < 0 || !is_switch(sw_id))
        return -1;
    switch_entry &e = r->switch_stack[r->switch_depth];
    e.sw_id = (uint8_t)sw_id;
    e.case_id = (uint8_t)case_id;
    e.value = value;
    // The name is copied: the message it came from may change or go.
    snprintf(e.name, sizeof e.name, "%s", name ? name : "");
    r->switch_depth++;
    return 0;
}

int switch_pop(prj_blk *blk, int pu) {
    pu_run_rec *r = run_rec(blk, pu);
    if (!r || r->switch_depth == 0)
        return -1;
    r->switch_depth--;
    return 0;
}

// Compares only against the innermost entry and only when it was pushed by the same switch kind.
// The message-name switch matches its name ignoring case, with a null name read as ""; the other
// kinds match the stored value. An empty stack gives -1.
int switch_match(prj_blk *blk, int pu, int sw_id, uint32_t value, const char *name) {
    pu_run_rec *r = run_rec(blk, pu);
    if (!r || r->switch_depth == 0)
        return -1;
    const switch_entry &e = r->switch_stack[r->switch_depth - 1];
    if (e.sw_id != sw_id)
        return -1;
    if (sw_id == c_sw_msgname_id)
        return strcasecmp(e.name, name ? name : "") == 0 ? 0 : -1;
    return e.value == value ? 0 : -1;
}

// Returns in found the first case-end line at this nesting depth, scanning from start. A nested
// switch line makes it recurse from the next line and resume after that block's end. For example,
// with start 10, a switch at 12 closing at 15 and a case end at 18, found is 18. The unnamed
// parameter is unused.
int skip_block(prj_blk *blk, int fid, int, int start, int *found) {
    for (int l = start;; l++) {
        pu_cmd *c = line_of(blk, fid, l);
        if (!c)
            return -1;
        if (c->cmd_id == c_case_end_id) {
            *found = l;
            return 0;
        }
        if (is_switch(c->cmd_id)) {
            int end = 0;
            if (skip_block(blk, fid, 0, l + 1, &end) < 0)
                return -1;
            l = end;
        }
    }
}

// Stops at whichever comes first, a line with the wanted case_id, a case end or an else-case, so
// the caller reads found's command to tell which. Switch blocks nested inside are passed over
// whole through skip_block, so their CASE lines never match.
int find_case(prj_blk *blk, int fid, int pu, int case_id, int start, int *found) {
    for (int l = start;; l++) {
        pu_cmd *c = line_of(blk, fid, l);
        if (!c)
            return -1;
        int id = c->cmd_id;
        if (id == case_id || id == c_case_end_id || id == c_else_case) {
            *found = l;
            return 0;
        }
        if (is_switch(id)) {
            int end = 0;
            if (skip_block(blk, fid, pu, l + 1, &end) < 0)
                return -1;
            l = end;
        }
    }
}
