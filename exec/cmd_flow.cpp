// Flow-control commands: labels and jumps, IF blocks, subroutine calls,
// with the condition compare and the call stack they share.
#include "cmd_procs.h"

#include <string.h>

// Compares operands a and b of the current line by the code in argument
// ic: 1 true, 0 false, -1 error.
int eval_condition(int prj, int pu, int, void **argv, int ia, int dtype, int ic, int ib) {
    prj_blk *blk = prj_tab[prj];
    pu_cmd *line = step_line(blk, pu);
    // An error (-1) when the line is gone, either operand index lies past its arguments, or no
    // compare code was given; callers pass -1 on as a failed command.
    if (!line || ia >= line->argc || ib >= line->argc || !argv[ic])
        return -1;
    // Only the first byte of argument ic counts as the compare code; relation_holds turns it and
    // the three-way sign below into the result.
    int code = *(const uint8_t *)argv[ic];
    pu_cmd_arg *a = line->args[ia], *b = line->args[ib];
    int sign = 0;
    // String types compare the operands' evaluated text; every other type compares them as
    // doubles.
    if (is_str_type(dtype)) {
        std::string va, vb;
        for (int k = 0; k < 2; k++) {
            pu_cmd_arg *x = k == 0 ? a : b;
            // Bit 0 of compiled_flag marks a compiled calculation block, so here only an operand
            // with that bit clear supplies its compiled text; any other operand is evaluated as an
            // empty string.
            const char *text = (x && !(x->compiled_flag & 1) && x->compiled) ? (const char *)x->compiled : "";
            // The buffer is freed on every pass before the error return, so a failing operand does
            // not keep it; a positive rc leaves that side's value empty without failing.
            char *buf = (char *)k_malloc(STR_CALC_BUF);
            int rc = XAPI_str_calc_setup(prj, pu, 0, text, dtype, 0);
            if (rc == 0)
                rc = get_str_calc_result(prj, pu, buf);
            if (rc == 0)
                (k == 0 ? va : vb) = buf;
            k_free(buf);
            if (rc < 0)
                return -1;
        }
        // A byte-wise compare, so "AB" against "AC" gives d < 0 and sign -1; d is folded to -1, 0
        // or 1 because strcmp may return any magnitude.
        int d = strcmp(va.c_str(), vb.c_str());
        sign = d < 0 ? -1 : d > 0 ? 1 : 0;
    } else {
        double va = 0, vb = 0;
        calc_ctx *ctx = get_ctx(prj, pu);
        // Numeric operands must both be compiled calculation blocks (bit 0 set); an operand
        // without one is an error rather than 0.
        if (!a || !b || !(a->compiled_flag & 1) || !(b->compiled_flag & 1))
            return -1;
        // Both sides go through the calculator as DT_DOUBLE, so integer and real operands compare
        // alike: 3 against 2.5 gives sign 1.
        if (do_hcalc_go(prj, pu, ctx, 0, DT_DOUBLE, (cblk *)a->compiled, &va) < 0 ||
            do_hcalc_go(prj, pu, ctx, 0, DT_DOUBLE, (cblk *)b->compiled, &vb) < 0)
            return -1;
        sign = va < vb ? -1 : va > vb ? 1 : 0;
    }
    return relation_holds(code, sign) ? 1 : 0;
}

// Data type of the variable named by operand a of the current line, -1.
int condition_dtype(int prj, prj_blk *blk, int pu) {
    pu_cmd *line = step_line(blk, pu);
    // The type comes from the first argument's source text, so a missing argument or text gives
    // -1, and eval_condition then takes the numeric path.
    if (!line || line->argc < 1 || !line->args[0] || !line->args[0]->value)
        return -1;
    const char *text = (const char *)line->args[0]->value;
    int dtype = -1;
    // step_arg0_dtype reports whether it could give the type itself; only when it could is dtype
    // returned as it stands.
    if (step_arg0_dtype(line, &dtype))
        return dtype;  // a plain name the step has just found
    if (is_plain_var_name(text)) {
        // The step has just found it, when it is to be found.
        int ix = step_arg0_var_ix(line);
        // -1 from the step means no index was recorded, so the name is looked up again among the
        // variables pu can see.
        if (ix == -1)
            ix = plain_var_ix(prj, pu, text);
        var_info *rec = ix == -1 ? nullptr : get_var_info_ptr_by_x(prj, pu, ix);
        return rec ? rec->dtype : -1;
    }
    // Text that is not a plain name is taken as an indexed reference: the part before the first
    // '[' (found with sjis_find, so a double-byte character is not split) names the variable, so
    // "A[2]" looks up "A".
    std::string t = text;
    t = t.substr(0, sjis_find(t, '['));
    char name[512];
    // snprintf keeps at most 511 bytes of the name and always ends it, so an overlong name is cut
    // rather than overrunning the buffer.
    snprintf(name, sizeof name, "%s", t.c_str());
    trim(name);
    int ix = src_prj_var_ix(prj, pu, name);
    var_info *rec = ix == -1 ? nullptr : get_var_info_ptr_by_x(prj, pu, ix);
    return rec ? rec->dtype : -1;
}

int push_call_stack(int prj, int fid, int pu, void **, int j) {
    prj_blk *blk = prj_tab[prj];
    pu_run_rec *r = run_rec(blk, pu);
    pu_cmd *line = current_line(blk, pu);
    // Argument j holds the subroutine's resource id; SIM_call passes 0 and SIM_ifcall 3, past the
    // three condition arguments.
    if (!r || !line || j >= line->argc || !line->args[j])
        return -1;
    int owner_file = 0, owner_step = 0;
    // The resource id resolves to the file and step that own the subroutine; a negative rc from
    // the lookup is passed back unchanged.
    int rc = API_get_subr_owner_by_ix(prj, &owner_file, &owner_step, line->args[j]->res_id);
    if (rc < 0)
        return rc;
    // The frame is written at index call_depth, so the depth must stay below PU_CALL_MAX; the
    // message shows 1-based numbers.
    if (r->call_depth >= PU_CALL_MAX) {
        Kprintf("prj=%d pu=%d fid=%d stack overflow", prj + 1, pu + 1, fid + 1);
        return -1;
    }
    // The return point is pc + 1 so that RETURN resumes at the line after the call instead of
    // running the call again.
    r->call_fid[r->call_depth] = r->fid;
    r->call_pc[r->call_depth] = (uint16_t)(r->pc + 1);
    r->call_depth++;
    r->fid = (uint16_t)owner_file;
    r->pc = (uint16_t)owner_step;
    // Returns 1 after moving fid and pc, as do jump_to_label, SIM_return, next_case and SIM_break;
    // commands that leave pc alone return 0.
    return 1;
}

static int jump_to_label(int prj, prj_blk *blk, int pu, int j) {
    pu_run_rec *r = run_rec(blk, pu);
    pu_cmd *line = step_line(blk, pu);
    if (!r || !line || j >= line->argc || !line->args[j])
        return -1;
    int owner_file = 0, owner_step = 0;
    // As in push_call_stack, but the label's owner is used directly and nothing is saved, so a
    // jump cannot be returned from.
    int rc = API_get_lab_owner_by_ix(prj, &owner_file, &owner_step, line->args[j]->res_id);
    if (rc < 0)
        return rc;
    r->fid = (uint16_t)owner_file;
    r->pc = (uint16_t)owner_step;
    return 1;
}

// if_level indexes a ring of PU_IF_LEVELS states; the modulo keeps any level inside the array.
static uint16_t &if_state(pu_run_rec *r) { return r->if_state[r->if_level % PU_IF_LEVELS]; }

static void if_level_up(pu_run_rec *r) { r->if_level = (uint16_t)((r->if_level + 1) % PU_IF_LEVELS); }

CMD_PROC(SIM_label) { (void)prj, (void)blk, (void)fid, (void)pu, (void)argc, (void)argv; return 0; }

CMD_PROC(SIM_subroutine) { (void)prj, (void)blk, (void)fid, (void)pu, (void)argc, (void)argv; return 0; }

CMD_PROC(SIM_goto) {
    (void)fid, (void)argc, (void)argv;
    return jump_to_label(prj, blk, pu, 0);
}

CMD_PROC(SIM_if) {
    (void)argc;
    pu_run_rec *r = run_rec(blk, pu);
    // States as the IF commands set them: 0 none, 1 a branch has been taken, 2 no branch taken
    // yet, 3 the whole block lies inside an outer branch that was not taken.
    uint16_t st = if_state(r);
    // Inside an outer block still at 2 or 3, the nested IF is marked 3 without evaluating its
    // condition, so ELSEIF and ELSE at its level never turn it to 1.
    if (st == 2 || st == 3) {
        if_level_up(r);
        if_state(r) = 3;
        return 0;
    }
    if_level_up(r);
    // The level is opened as 0 first, so a condition error leaves the new level at 0.
    if_state(r) = 0;
    // Operand a is argument 0, the compare code argument 1 and operand b argument 2; the type
    // follows the variable in argument 0.
    int c = eval_condition(prj, pu, fid, argv, 0, condition_dtype(prj, blk, pu), 1, 2);
    if (c < 0)
        return -1;
    if_state(r) = c ? 1 : 2;
    return 0;
}

CMD_PROC(SIM_elseif) {
    (void)argc;
    pu_run_rec *r = run_rec(blk, pu);
    // Only a block with no branch taken yet (state 2) tests its condition; after a taken branch
    // (1) or inside a skipped block (3) ELSEIF does nothing.
    if (if_state(r) != 2)
        return 0;
    int c = eval_condition(prj, pu, fid, argv, 0, condition_dtype(prj, blk, pu), 1, 2);
    if (c < 0)
        return -1;
    if (c)
        if_state(r) = 1;
    return 0;
}

CMD_PROC(SIM_else) {
    (void)prj, (void)fid, (void)argc, (void)argv;
    pu_run_rec *r = run_rec(blk, pu);
    // ELSE is taken only when no earlier branch was; a state of 1 or 3 is left as it is.
    if (if_state(r) == 2)
        if_state(r) = 1;
    return 0;
}

CMD_PROC(SIM_endif) {
    (void)prj, (void)fid, (void)argc, (void)argv;
    pu_run_rec *r = run_rec(blk, pu);
    // A level still at 0 is not closed, so if_level is not lowered for it.
    if (if_state(r) == 0)
        return 0;
    if_state(r) = 0;
    // if_level is never lowered below 0, even by an ENDIF with no matching IF.
    if (r->if_level > 0)
        r->if_level--;
    return 0;
}

CMD_PROC(SIM_call) {
    (void)blk, (void)argc;
    return push_call_stack(prj, fid, pu, argv, 0);
}

CMD_PROC(SIM_return) {
    (void)argc, (void)argv;
    pu_run_rec *r = run_rec(blk, pu);
    // With no saved frame there is nothing to return to; the message shows 1-based numbers.
    if (r->call_depth == 0) {
        Kprintf("prj=%d pu=%d fid=%d stack underflow", prj + 1, pu + 1, fid + 1);
        return -1;
    }
    r->call_depth--;
    // The saved pc already points past the CALL line, so execution goes on after it.
    r->fid = r->call_fid[r->call_depth];
    r->pc = r->call_pc[r->call_depth];
    return 1;
}

// ---- conditional jump and call ------------------------------------------------------

CMD_PROC(SIM_ifgoto) {
    (void)argc;
    int c = eval_condition(prj, pu, fid, argv, 0, condition_dtype(prj, blk, pu), 1, 2);
    // A false condition returns 0 and an error -1, both without jumping; the label is argument 3,
    // after the condition's three arguments.
    if (c <= 0)
        return c;
    return jump_to_label(prj, blk, pu, 3);
}

CMD_PROC(SIM_ifcall) {
    (void)argc;
    int c = eval_condition(prj, pu, fid, argv, 0, condition_dtype(prj, blk, pu), 1, 2);
    // As in SIM_ifgoto: only a true condition pushes a frame, with the subroutine taken from
    // argument 3.
    if (c <= 0)
        return c;
    return push_call_stack(prj, fid, pu, argv, 3);
}

CMD_PROC(SIM_if_msg_goto) { (void)prj, (void)blk, (void)fid, (void)pu, (void)argc, (void)argv; return 0; }

// ---- SWITCH blocks ----------------------------------------------------------------------

namespace {

// stream * 256 + function of a message record's encoded message; -1 when
// there is none.
int64_t msg_sxfy(const void *arg) {
    const smsg_info *m = (const smsg_info *)arg;
    if (!m || !m->msg || m->msg_len < 10)
        return -1;
    // Bit 7 of byte 2 is masked off, being the bit SIM_get_w_bit reads; stream 1 function 13 gives
    // 1 * 256 + 13 = 269. A message under 10 bytes counts as none.
    return (m->msg[2] & 0x7F) * 256 + m->msg[3];
}

// The name a message record stands for: a defined message's own, a message
// variable's from the definition it holds; null when there is none.
const char *msg_name(int prj, const void *arg) {
    const smsg_info *m = (const smsg_info *)arg;
    if (!m)
        return nullptr;
    // A record flagged exactly SMSG_F_VALID is a defined message and names itself; otherwise
    // def_slot points at the definition it holds, 0xFFFF meaning none.
    if (m->flags == SMSG_F_VALID)
        return m->name;
    if (m->def_slot == 0xFFFF)
        return nullptr;
    const smsg_info *d = get_smsg_info_ptr_by_ix(prj, 0, m->def_slot);
    return d && d->flags == SMSG_F_VALID ? d->name : nullptr;
}

// A CASE that does not match: on to the next line of its kind, ELSE_CASE
// or CASE_END; 1, or -1 when there is none.
int next_case(prj_blk *blk, int pu, int case_id) {
    pu_run_rec *r = run_rec(blk, pu);
    int found = 0;
    // The search starts on the line after the current CASE; on success pc lands on the line found
    // and 1 is returned as for any jump.
    if (find_case(blk, r->fid, pu, case_id, r->pc + 1, &found) < 0)
        return -1;
    r->pc = (uint16_t)found;
    return 1;
}

int case_result(prj_blk *blk, int pu, int sw_id, int case_id, uint32_t value, const char *name) {
    // Zero from switch_match means a match, so execution goes on into the CASE body; any other
    // result moves on to the next line of kind case_id.
    if (switch_match(blk, pu, sw_id, value, name) == 0)
        return 0;
    return next_case(blk, pu, case_id);
}

}  // namespace

CMD_PROC(SIM_switch) {
    (void)fid, (void)argc;
    int64_t v = 0;
    // The value is truncated to 32 bits when pushed, as CASE_V truncates its own before comparing.
    if (!arg_int(prj, pu, argv, 0, &v))
        return -1;
    if (switch_push(blk, pu, c_sw_var_id, c_case_var_id, (uint32_t)v, nullptr) < 0) {
        Kprintf("    !! SWITCH_VAR stack overflow");
        return -1;
    }
    return 0;
}

CMD_PROC(SIM_casev) {
    (void)fid, (void)argc;
    int64_t v = 0;
    if (!arg_int(prj, pu, argv, 0, &v))
        return -1;
    return case_result(blk, pu, c_sw_var_id, c_case_var_id, (uint32_t)v, nullptr);
}

CMD_PROC(SIM_switch_msg_id) {
    (void)prj, (void)fid, (void)argc;
    // The message's stream and function are pushed in the form CASEM_ID builds from its text,
    // stream * 256 + function.
    int64_t v = msg_sxfy(argv[0]);
    if (v < 0)
        return -1;
    if (switch_push(blk, pu, c_sw_msgid_id, c_case_msgid_id, (uint32_t)v, nullptr) < 0) {
        Kprintf("    !! SWITCH_MSGID stack overflow");
        return -1;
    }
    return 0;
}

CMD_PROC(SIM_casem_id) {
    (void)fid, (void)argc;
    // A copy: the line is shared by every PU that runs it.
    std::string text;
    if (!arg_text(prj, pu, argv, 0, &text, false))
        return -1;
    // Quotes are stripped in place on the copy; &text[0] is valid even for an empty string.
    strip_double_quote(&text[0]);
    int stream = 0, function = 0;
    if (get_sxfy_from_str(text.c_str(), &stream, &function) < 0)
        return -1;
    // Stream 6 function 11 gives 6 * 256 + 11 = 1547, the value msg_sxfy gives for such a message.
    return case_result(blk, pu, c_sw_msgid_id, c_case_msgid_id,
                       (uint32_t)(stream * 256 + function), nullptr);
}

CMD_PROC(SIM_switch_msg_name) {
    (void)fid, (void)argc;
    const char *name = msg_name(prj, argv[0]);
    if (!name)
        return -1;
    // Message names match by text, so the number pushed is 0 and CASEM_NAME passes 0 as well.
    if (switch_push(blk, pu, c_sw_msgname_id, c_case_msgname_id, 0, name) < 0) {
        Kprintf("    !! SWITCH_VAR stack overflow");
        return -1;
    }
    return 0;
}

CMD_PROC(SIM_casem_name) {
    (void)fid, (void)argc;
    const char *name = msg_name(prj, argv[0]);
    if (!name)
        return -1;
    return case_result(blk, pu, c_sw_msgname_id, c_case_msgname_id, 0, name);
}

CMD_PROC(SIM_else_case) { (void)prj, (void)blk, (void)fid, (void)pu, (void)argc, (void)argv; return 0; }

CMD_PROC(SIM_break) {
    (void)prj, (void)fid, (void)argc, (void)argv;
    pu_run_rec *r = run_rec(blk, pu);
    int found = 0;
    // skip_block searches from the line after BREAK, and pc lands on the line it finds.
    if (skip_block(blk, r->fid, pu, r->pc + 1, &found) < 0)
        return -1;
    r->pc = (uint16_t)found;
    return 1;
}

CMD_PROC(SIM_case_end) {
    (void)prj, (void)fid, (void)argc, (void)argv;
    // switch_pop's result is the command's result.
    return switch_pop(blk, pu);
}

// ---- loops: no behaviour of their own ------------------------------------------------

CMD_PROC(SIM_loop) { (void)prj, (void)blk, (void)fid, (void)pu, (void)argc, (void)argv; return 0; }

CMD_PROC(SIM_next) { (void)prj, (void)blk, (void)fid, (void)pu, (void)argc, (void)argv; return 0; }

CMD_PROC(SIM_break_loop) { (void)prj, (void)blk, (void)fid, (void)pu, (void)argc, (void)argv; return 0; }
