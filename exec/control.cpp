// Execution control: prepare, start and stop a project, the program-unit
// threads that interpret command lines, and the project-end thread.
#include "exec_int.h"
#include "cmd_procs.h"
#include "tvxcomm.h"
#include "tvxplat.h"

#include <string.h>

#include <atomic>
#include <mutex>
#include <string>
#include <utility>

namespace {

const size_t pu_stack = 32768;

std::atomic<tvx_thid> end_thread_id[PRJ_CTX_ROWS];
std::atomic<tvx_hwnd> manif_window{nullptr};
std::atomic<bool> procs_bound{false};
// The block prepared by mode 0 and not yet started.
std::atomic<prj_blk *> prepared_blk[PRJ_CTX_ROWS];
std::mutex help_lock;
char help_file[128];

prj_blk *block_of(int prj) {
    return (prj >= 0 && prj < PRJ_RUN_MAX) ? prj_tab[prj] : nullptr;
}

// This thread's scratch; a call, so that the loop keeps the address.
__attribute__((noinline)) step_scratch *thread_scratch() { return &step_tls; }

// Any PU of the project but skip still counted as running.
bool any_pu_running(prj_blk *blk, int skip = -1) {
    for (int i = 0; i < PRJ_PU_MAX; i++)
        if (i != skip && pu_is_running(blk, i))
            return true;
    return false;
}

// Whether a unit has not yet marked itself ended. Units ending together each
// mark first and look after, so the last to look sees them all ended; their
// threads may still be finishing, which the end thread waits for.
bool any_pu_unended(prj_blk *blk) {
    for (int i = 0; i < PRJ_PU_MAX; i++) {
        pu_run_rec *r = blk->pu_run[i];
        if (r && r->status.load() != PU_ENDED)
            return true;
    }
    return false;
}

void end_thread_body(int prj, prj_blk *blk);

void start_end_thread(int prj, prj_blk *blk) {
    plat_sleep(1);
    uint32_t was = blk->end_thread.fetch_or(1);
    if (was & 1)
        return;
    tvx_thid id = plat_thread_start([prj, blk] { end_thread_body(prj, blk); }, pu_stack);
    if (id == 0)
        blk->end_thread &= ~1u;
}

void end_thread_body(int prj, prj_blk *blk) {
    end_thread_id[prj] = plat_thread_id();
    // Every unit thread (and a starter) lets go of the record first: the
    // panel may free it at the notices below.
    while (any_pu_running(blk) || blk->live_threads.load() != 0)
        plat_sleep(1);
    blk->run_state = 1;
    Kprintf("    start channel closing");
    for (int ch = 1; ch <= 8; ch++) {
        if (!blk->ch_open[ch])
            continue;
        rcv_stop_channel(ch);
        TVX_Close(ch);
        Kprintf("--> CH-%d Closed", ch);
        blk->ch_open[ch] = 0;
    }
    Kprintf("    start file closing");
    for (int i = 0; i < PRJ_FOPEN_MAX; i++)
        if (blk->fopen_file[i])
            fopen_slot_close(prj, i);
    close_project_mailslots(blk);
    free_user_mutexes(blk);
    release_msg_def_slots(prj);
    int n = blk->pu_count < PRJ_PU_MAX ? blk->pu_count : PRJ_PU_MAX;
    for (int i = 0; i < PRJ_PU_MAX; i++)
        if (blk->pu_run[i] || i < n)
            free_calc_ctx(prj, i);
    free_prepared_values(blk);
    // The record is left alone from the first notice on: the panel may
    // prepare the project again or free it.
    tvx_hwnd panel = blk->panel_window;
    std::string name = prj_name_of(blk);
    blk->end_thread &= ~1u;
    plat_send(panel, WM_EXEC_END, (tvx_wparam)prj, 0);
    Kprintf("--> Project %d - %s : end of project", prj + 1, name.c_str());
    end_thread_id[prj] = 0;
    Kprintf("|_______________________________________________________");
    plat_send(panel, WM_EXEC_END, (tvx_wparam)prj, 0);
}

// An unresolved variable argument that is a plain name found in the PU's
// view with at least one element: its first element, as the operand
// resolution gives it. false leaves the rest (and every error report) to
// that resolution.
bool plain_operand(int prj, int pu, const char *name, void **out, int *ix_out, int *dtype_out) {
    int ix = found_plain_var_ix(prj, pu, name);
    if (ix == -1)
        return false;
    // At least one element within the values (the count var_runtime gives).
    var_info *rec = var_by_ix(prj, pu, ix);
    char *first = quick_elem(rec, 0);
    if (!first)
        return false;
    *out = rec->dtype == DT_STRLIST ? ((strlist_elem *)first)->text : first;
    *ix_out = ix;
    *dtype_out = rec->dtype;
    return true;
}

// What the step loop needs to know of a command id: a line of an IF
// block's structure, SET.
enum : uint8_t { FLOW_IF = 1, FLOW_ELSEIF = 2, FLOW_ELSE = 4, FLOW_ENDIF = 8, FLOW_SET = 16 };
struct flow_table {
    uint8_t of[256] = {};
    flow_table() {
        const std::pair<int, uint8_t> ids[] = {{c_if_id, FLOW_IF}, {c_elseif_id, FLOW_ELSEIF},
                                               {c_else_id, FLOW_ELSE}, {c_endif_id, FLOW_ENDIF},
                                               {c_expression_id, FLOW_SET}};
        for (auto [id, bit] : ids)
            if (id >= 0 && id < 256)
                of[id] |= bit;
    }
};

// Kinds whose argument is the argument's own value.
inline bool direct_kind(unsigned k) {
    const uint32_t low = 1u << REF_LITERAL | 1u << REF_EXPRESSION | 1u << REF_NAME | 1u << 1;
    return k < 32 ? (low >> k) & 1 : k == REF_MSG_ID;
}

// Element index from a byte offset: SET keeps a byte offset in its target.
inline int byte_offset_index(int offset, int elen) { return offset == 0 ? 0 : offset / elen; }

// Resolves argument j of a line, a kind the step loop does not take at
// once, into argv[j]; -1 when a variable cannot be found (the PU ends).
__attribute__((noinline)) int resolve_other_arg(int prj, prj_blk *blk, int pu, pu_cmd_arg *a,
                                                int j, bool is_set, void **argv,
                                                std::string *texts, step_scratch *scratch) {
    int *elem = scratch->elem;
    switch (a->ref_kind) {
    case REF_MSG_NAME:
        argv[j] = a->res_id == -1 ? nullptr : get_smsg_info_ptr_by_ix(prj, pu, a->res_id);
        return 0;
    case REF_ITEM_NAME:
        texts[j] = a->value ? (const char *)a->value : "";
        strip_double_quote(&texts[j][0]);
        texts[j].resize(strlen(texts[j].c_str()));
        argv[j] = &texts[j][0];
        return 0;
    default:
        break;
    }
    const char *name = a->value ? (const char *)a->value : "";
    if (a->res_id == -1) {
        int ix = -1, dt = -1;
        if (plain_operand(prj, pu, name, &argv[j], &ix, &dt)) {
            if (j == 0) {
                scratch->arg0_ix = ix;
                scratch->arg0_dtype = dt;
            }
            return 0;
        }
        void *addr = nullptr;
        dt = -1;
        if (calc_get_operand(prj, pu, name, &addr, &dt) < 0) {
            ShowMsg("    prj=%d pu=%d step=%d, variable %s not defined", prj + 1, pu + 1,
                    blk->pu_run[pu]->pc + 1, name);
            exec_state = 1;
            return -1;
        }
        argv[j] = addr;
        return 0;
    }
    var_info *rec = var_by_ix(prj, pu, a->res_id);
    var_view v;
    if (!var_runtime(rec, &v)) {
        ShowMsg("    prj=%d pu=%d step=%d, variable %s not defined", prj + 1, pu + 1,
                blk->pu_run[pu]->pc + 1, name);
        exec_state = 1;
        return -1;
    }
    int index = a->elem_ix;
    if (is_set && j == 0 && !is_str_type(v.dtype))
        index = byte_offset_index(a->elem_ix, v.elen);
    if (a->index_expr && calc_int_value(prj, pu, a->index_expr, &index) < 0)
        return -1;
    if (index < 0 || index >= v.count || !v.area) {
        array_access_error(prj, pu, rec->name, index);
        return -1;
    }
    elem[j] = index;
    if (v.dtype == DT_STRLIST)
        argv[j] = ((strlist_elem *)v.area)[index].text;
    else
        argv[j] = v.area + (size_t)index * (size_t)v.elen;
    return 0;
}

// Resolves the arguments of a line into argv; -1 when a variable cannot be
// found (the PU ends). Values and a variable's element within its values
// are taken here, the rest by resolve_other_arg.
inline int resolve_args(int prj, prj_blk *blk, int pu, pu_cmd *line, bool is_set, void **argv,
                        std::string *texts, step_scratch *scratch) {
    int *elem = scratch->elem;
    scratch->line = line;
    scratch->arg0_ix = -1;
    scratch->arg0_elem = nullptr;
    int n = line->argc < EDIT_CMD_PRP_MAX ? line->argc : EDIT_CMD_PRP_MAX;
    pu_cmd_arg *const *args = line->args;
    for (int j = 0; j < n; j++) {
        pu_cmd_arg *a = args[j];
        elem[j] = 0;
        argv[j] = nullptr;
        if (!a)
            continue;
        unsigned kind = a->ref_kind;
        if (direct_kind(kind)) {
            argv[j] = a->value;
            continue;
        }
        if (kind == REF_VARIABLE && a->res_id != -1 && !a->index_expr) {
            // An element inside the values: the address straight away.
            var_info *rec = var_by_ix(prj, pu, a->res_id);
            if (rec) {
                int index = a->elem_ix;
                if (is_set && j == 0 && !is_str_type(rec->dtype))
                    index = byte_offset_index(a->elem_ix, elem_len_of(rec->dtype));
                if (char *p = quick_elem(rec, index)) {
                    elem[j] = index;
                    argv[j] = rec->dtype == DT_STRLIST ? ((strlist_elem *)p)->text : p;
                    if (j == 0) {
                        scratch->arg0_elem = p;
                        scratch->arg0_dtype = rec->dtype;
                    }
                    continue;
                }
            }
        }
        if (resolve_other_arg(prj, blk, pu, a, j, is_set, argv, texts, scratch) < 0)
            return -1;
    }
    return 0;
}

void pu_thread_body(int prj, prj_blk *blk, int pu) {
    pu_run_rec *r = blk->pu_run[pu];
    r->thread_id = plat_thread_id();
    void *argv[64] = {};
    std::string texts[EDIT_CMD_PRP_MAX];
    step_scratch *scratch = thread_scratch();
    scratch->blk = blk;
    scratch->pu = pu;
    const flow_table flow;
    // The start-up pause; a stop ends it at once.
    for (int t = 0; t < 100 && blk->run_state != 1 && r->status != PU_ENDED; t += 10)
        plat_sleep(10);
    r->if_level = 0;
    r->if_state[0] = 0;
    if (blk->panel_trace)
        Kprintf("pu=%d pc=%d", pu, r->pc);
    // The line table of the file the unit is in, looked up again when the
    // file changes.
    unsigned tab_fid = PRJ_PU_MAX;
    pu_cmd **tab = nullptr;
    for (;;) {
        if (blk->run_state == 1 || r->status == PU_ENDED)
            break;
        unsigned fid = r->fid, pc = r->pc;
        if (fid != tab_fid) {
            if (fid >= PRJ_PU_MAX)
                break;
            tab_fid = fid;
            tab = blk->cmd_tab[fid];
        }
        if (!tab || (int)pc >= blk->line_count[fid])
            break;
        pu_cmd *line = tab[pc];
        if (!line)
            break;
        if (line->flags & PU_CMD_COMMENTOUT) {
            r->pc++;
            continue;
        }
        int id = line->cmd_id;
        r->cmd_id = (uint16_t)id;
        uint16_t &st = r->if_state[r->if_level % PU_IF_LEVELS];
        unsigned kind = flow.of[id];
        if (st != 0) {
            if (st == 2 && !(kind & (FLOW_IF | FLOW_ELSEIF | FLOW_ELSE | FLOW_ENDIF))) {
                r->pc++;
                continue;
            }
            if (st == 3 && !(kind & (FLOW_IF | FLOW_ENDIF))) {
                r->pc++;
                continue;
            }
            if (st == 1 && (kind & (FLOW_ELSEIF | FLOW_ELSE | FLOW_ENDIF)))
                st = 3;
        }
        // The panel's trace switch as the step begins holds for its lines.
        bool trace = blk->panel_trace != 0;
        if (trace)
            Kprintf("pu=%d pc=%d prperty", pu, r->pc);
        int rc = resolve_args(prj, blk, pu, line, kind & FLOW_SET, argv, texts, scratch);
        if (trace)
            trace_step(blk, pu);
        if (rc == 0) {
            while ((r->status & PU_PAUSED) && !(blk->run_state & 1))
                plat_sleep(10);
            if ((blk->run_state & 1) || r->status == PU_ENDED)
                continue;
            if (trace)
                Kprintf("pu=%d pc=%d start", pu, r->pc);
            cmd_proc proc = cmd_proc_tab[id].proc ? cmd_proc_tab[id].proc : cmd_no_proc;
            rc = proc(prj, blk, r->fid, pu, line->argc, argv);
        }
        if (rc == -1) {
            if (blk->run_state != 1 && r->status != PU_ENDED) {
                char file[256] = "";
                if (blk->prog_files[r->fid])
                    snprintf(file, sizeof file, "%s", blk->prog_files[r->fid]);
                Kprintf("    !!! project=%s pu=%d file=%s pc=%d : error", prj_name_of(blk).c_str(),
                        pu + 1, file, r->pc + 1);
                API_err_beep();
                break;
            }
        }
        if (rc != 1)
            r->pc++;
    }
    r->status = PU_ENDED;
    Kprintf("--> prj=%s pu=%s end of processing", prj_name_of(blk).c_str(),
            pu_name_of(prj, pu).c_str());
    if (!any_pu_unended(blk))
        blk->run_state = 1;
    if (blk->run_state == 1 && end_thread_id[prj] == 0)
        start_end_thread(prj, blk);
    wait_hook_release(prj);
    // Last: the end thread waits for every PU thread to get here, and the
    // block may be freed once the count drops.
    r->thread_id = 0;
    blk->live_threads--;
}

}  // namespace

bool pu_is_running(prj_blk *blk, int pu) {
    pu_run_rec *r = blk->pu_run[pu];
    return r && (r->status.load() != PU_ENDED || r->thread_id.load() != 0);
}

int step_elem_index(int j) {
    return (j >= 0 && j < EDIT_CMD_PRP_MAX) ? step_tls.elem[j] : 0;
}

__thread step_scratch step_tls __attribute__((tls_model("initial-exec")));

int start_pu_thread(int prj, prj_blk *blk, int pu) {
    pu_run_rec *r = blk->pu_run[pu];
    if (!r)
        return -1;
    // One count for the thread, one for this starter until it is done with
    // the record.
    blk->live_threads += 2;
    tvx_thid id = plat_thread_start([prj, blk, pu] { pu_thread_body(prj, blk, pu); }, pu_stack);
    if (id == 0) {
        blk->live_threads -= 2;
        return -1;
    }
    r->thread_handle = id;
    plat_sleep(20);
    plat_thread_set_priority(id, PLAT_PRIO_LOWEST);
    blk->live_threads--;
    return 0;
}

extern "C" {

int XAPI_exec(int prj, int mode) {
    prj_blk *blk = block_of(prj);
    if (!blk)
        return -1;
    switch (mode) {
    case 0: {
        if (any_pu_running(blk) || end_thread_id[prj] != 0 || (blk->end_thread & 1))
            return -1;
        int rc = XAPI_init_exec(prj, 0);
        if (rc == 0) {
            blk->run_state = 1;
            prepared_blk[prj] = blk;
        } else {
            // What the failed preparation compiled goes with it.
            prepared_blk[prj] = nullptr;
            free_prepared_values(blk);
        }
        return rc;
    }
    case 1: {
        if (blk->run_state != 1 || prepared_blk[prj] != blk || any_pu_running(blk) ||
            end_thread_id[prj] != 0 || (blk->end_thread & 1) || !blk->pu_run[0])
            return -1;
        pu_run_rec *r = blk->pu_run[0];
        r->status = PU_RUNNING;
        r->fid = 0;
        r->pc = 0;
        r->call_depth = 0;
        r->switch_depth = 0;
        r->thread_id = 0;
        blk->run_state = 2;
        if (start_pu_thread(prj, blk, 0) < 0) {
            r->status = PU_ENDED;
            blk->run_state = 1;
            prepared_blk[prj] = nullptr;
            free_prepared_values(blk);
            return -1;
        }
        prepared_blk[prj] = nullptr;
        Kprintf("|_____________________________________________________|");
        return 0;
    }
    case 4: {
        uint32_t expected = 2;
        if (!blk->run_state.compare_exchange_strong(expected, 1))
            return -1;
        return 0;
    }
    default:
        return 0;
    }
}

tvx_thid XAPI_get_PU_thid(int prj, int pu) {
    prj_blk *blk = block_of(prj);
    pu_run_rec *r = run_rec(blk, pu);
    return r ? r->thread_id.load() : 0;
}

tvx_thid XAPI_get_thid_end(int prj) {
    return (prj >= 0 && prj < PRJ_CTX_ROWS) ? end_thread_id[prj].load() : 0;
}

void XAPI_init_thid(void) {
    for (auto &t : end_thread_id)
        t = 0;
}

int XAPI_get_prj_state(int prj) {
    // A loaded project that never ran is not running either.
    prj_blk *blk = block_of(prj);
    if (!blk || blk->run_state != 2)
        return -1;
    return 0;
}

int XAPI_get_ch_no(int prj) {
    prj_blk *blk = block_of(prj);
    if (!blk)
        return 0;
    for (int ch = 1; ch <= 8; ch++) {
        if (blk->ch_open[ch] != 1)
            continue;
        int kind = -1, flags = 0;
        TVX_get_entity(ch, &kind, &flags);
        if (kind == CH_HSMS_PASSIVE && (flags & HSF_GS))
            continue;
        return ch;
    }
    return 0;
}

void XAPI_set_panel_handle(int prj, tvx_hwnd window) {
    prj_blk *blk = block_of(prj);
    if (blk)
        blk->ch_window = window;
}

void XAPI_set_ManIF_handle(tvx_hwnd window) { manif_window = window; }

tvx_hwnd XAPI_get_ManIF_handle(void) { return manif_window; }

int XAPI_setup_comm_driver(const char *file) {
    int rc = TVX_Setup(file);
    rc |= TVX_Start();
    rcv_clear_tables();
    return rc;
}

int XAPI_terminate_comm_driver(void) {
    TVX_Terminate();
    return 0;
}

void XAPI_set_main_form_h(tvx_hwnd window) {
    form_main_h = window;
    bool was = procs_bound.exchange(true);
    if (!was) {
        XAPI_make_proc_ptr();
        API_init_msg_def_tab();
    }
}

tvx_hwnd XAPI_get_main_form_h(void) { return form_main_h; }

void XAPI_set_image_form_h(tvx_hwnd window) { form_image_h = window; }

void XAPI_set_tree_view_form_h(tvx_hwnd window) { form_tree_view_h = window; }

void XAPI_set_pu_form_h(int i, tvx_hwnd window) {
    if (i >= 0 && i < PRJ_PU_MAX)
        form_pu_h[i] = window;
}

int XAPI_get_exec_state(void) { return (int)exec_state; }

void XAPI_help_init(const char *path) {
    {
        std::lock_guard<std::mutex> lk(help_lock);
        // At most 127 bytes, never ending on half a two-byte character.
        size_t n = path ? sjis_fit(path, strlen(path), sizeof help_file - 1) : 0;
        if (n)
            memcpy(help_file, path, n);
        help_file[n] = 0;
    }
    plat_help(nullptr, PLAT_HELP_INITIALIZE, 0);
    Kprintf("    help_file=%s", path ? path : "");
}

static void help_call(int command, intptr_t data) {
    char file[sizeof help_file];
    {
        std::lock_guard<std::mutex> lk(help_lock);
        memcpy(file, help_file, sizeof file);
    }
    if (!plat_help(file, command, data))
        Kprintf("    help : %s %d %ld", file, command, (long)data);
}

void XAPI_help_toc(void) { help_call(PLAT_HELP_TOC, 0); }

void XAPI_help_context(int slot) {
    // A slot outside the table has no topic to ask for.
    if (slot < 0 || slot >= CMD_MAX)
        return;
    help_call(PLAT_HELP_CONTEXT, cmd_proc_tab[slot].help_id);
}

void XAPI_help_window(int id) { help_call(PLAT_HELP_CONTEXT, id); }

}  // extern "C"
