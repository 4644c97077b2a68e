// Project, program-unit and process commands.
#include "cmd_procs.h"
#include "tvxplat.h"

#include <string.h>

#include <mutex>
#include <string>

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
    // Resets the error variable to none. It is recorded only when argument 2 names a resolved
    // variable that has a runtime view: its index, and the byte offset of its element (element
    // index times element length).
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

// ---- program units ------------------------------------------------------------

namespace {

// START_PU runs one at a time per project.
std::mutex start_lock[PRJ_CTX_ROWS];

// The PU a PU command names: its prepared id, the calling PU when the
// line names none.
int target_pu(prj_blk *blk, int pu) {
    pu_cmd *line = current_line(blk, pu);
    // If the line or its argument is missing, or the argument was left unresolved (-1), the
    // command acts on the calling PU.
    if (!line || line->argc < 1 || !line->args[0] || line->args[0]->res_id == -1)
        return pu;
    return line->args[0]->res_id;
}

}  // namespace

CMD_PROC(SIM_start_pu) {
    (void)fid, (void)argc;
    const char *name = argv[0] ? (const char *)argv[0] : "";
    if (blk->panel_trace)
        Kprintf("    1. pu_name = %s", name);
    pu_cmd *line = current_line(blk, pu);
    // The PU is found by argument 0's resolved id. Its text serves only the trace and the message.
    int id = line && line->argc > 0 && line->args[0] ? line->args[0]->res_id : -1;
    if (id < 0 || id >= PRJ_PU_MAX)
        return -1;
    // The lock is held to the end, so two START_PUs of one project never start the same PU twice.
    std::lock_guard<std::mutex> lk(start_lock[prj]);
    if (blk->run_state != 2)
        return 0;  // the project is stopping: nothing starts
    if (pu_is_running(blk, id)) {
        std::string n = name;
        strip_double_quote(&n[0]);
        ShowMsg("    PU name : %s is run state, ignore this command.", n.c_str());
        return 0;
    }
    int rc = 0;
    // A PU other than 0 with no run record yet first gets its local variables copied from PU 0 and
    // its execution set up. PU 0 is never set up here.
    if (!blk->pu_run[id] && id != 0) {
        API_copy_lvar_from_pu0(prj, id);
        API_copy_lmvar_from_pu0(prj, id);
        rc = XAPI_init_exec(prj, id);
        if (rc < 0)
            return -1;
    }
    pu_run_rec *r = blk->pu_run[id];
    if (!r)
        return -1;
    int owner_file = 0, owner_step = 0;
    if (API_get_pu_owner(prj, &owner_file, &owner_step, id) < 0)
        return -1;
    // Execution starts at the owner file and step reported for the PU, with empty call and switch
    // stacks.
    r->fid = (uint16_t)owner_file;
    r->pc = (uint16_t)owner_step;
    r->call_depth = 0;
    r->switch_depth = 0;
    // The status is set before the thread starts. A failed start marks it ended again.
    r->status = PU_RUNNING;
    if (start_pu_thread(prj, blk, id) < 0) {
        r->status = PU_ENDED;
        return -1;
    }
    const uint16_t *seq = blk->pu_lvar_id_tab ? blk->pu_lvar_id_tab[31] : nullptr;
    Kprintf("ppj->lvar_id_tab[PU_SEQ] = %lx", (unsigned long)(uintptr_t)seq);
    Kprintf("PU_SEQ=%d MAX_PU=%d", 31, PRJ_PU_MAX);
    return rc;
}

CMD_PROC(SIM_stop_pu) {
    (void)prj, (void)fid, (void)argc, (void)argv;
    pu_run_rec *r = run_rec(blk, target_pu(blk, pu));
    if (r)
        r->status = PU_ENDED;
    return 0;
}

CMD_PROC(SIM_stop_all) {
    (void)prj, (void)fid, (void)pu, (void)argc, (void)argv;
    // Marks the project as stopping and ends PU 0; the run records of the other PUs are not
    // changed here.
    blk->run_state = 1;
    if (blk->pu_run[0])
        blk->pu_run[0]->status = PU_ENDED;
    return 0;
}

CMD_PROC(SIM_pause_pu) {
    (void)prj, (void)fid, (void)argc, (void)argv;
    pu_run_rec *r = run_rec(blk, target_pu(blk, pu));
    if (!r)
        return 0;
    // Only a running PU is paused; one that has ended stays ended.
    uint16_t s = r->status.load();
    // compare_exchange_weak reloads s when it fails, so the loop retries only while the PU still
    // runs, paused or not. A PU already paused stays as it is, since s | PU_PAUSED equals s.
    while ((s & ~PU_PAUSED) == PU_RUNNING && !r->status.compare_exchange_weak(s, s | PU_PAUSED)) {
    }
    return 0;
}

CMD_PROC(SIM_resume_pu) {
    (void)prj, (void)fid, (void)argc, (void)argv;
    pu_run_rec *r = run_rec(blk, target_pu(blk, pu));
    // Clears the pause bit whatever the status, so resuming a PU that is not paused changes
    // nothing.
    if (r)
        r->status.fetch_and((uint16_t)~PU_PAUSED);
    return 0;
}

// ---- projects ---------------------------------------------------------------------

namespace {

// The decoded project file name of argument 0; false when it has none.
bool project_file_arg(int prj, int pu, void **argv, char *out, size_t size) {
    std::string text;
    if (!arg_text(prj, pu, argv, 0, &text))
        return false;
    // The text is cut at a whole character to fit size - 1 bytes, then decoded in place.
    snprintf(out, size, "%.*s", (int)sjis_fit(text.c_str(), text.size(), size - 1), text.c_str());
    API_decode_file_name(out);
    return true;
}

bool stopping(prj_blk *blk, int pu) {
    pu_run_rec *r = run_rec(blk, pu);
    // Any of these means the caller should stop waiting: bit 1 of run_state, a missing run record,
    // or an ended PU.
    return (blk->run_state & 1) || !r || r->status == PU_ENDED;
}

}  // namespace

CMD_PROC(SIM_start_prj) {
    (void)fid, (void)argc;
    char file[256];
    if (!project_file_arg(prj, pu, argv, file, sizeof file))
        return -1;
    // answer stays -1 when there is no live main window or nothing sets it.
    int32_t answer = -1;
    prj_request req = {file, &answer, (intptr_t)plat_thread_id()};
    tvx_hwnd main = XAPI_get_main_form_h();
    if (main && plat_window_alive(main)) {
        plat_send(main, WM_PRJ_CREATE, (tvx_wparam)&req, 0);
        // Every other message that reaches this thread meanwhile is dropped.
        plat_msg m;
        // Waits in 100 ms steps for the thread message TM_PRJ_CREATE_DONE. It stops early when
        // this PU stops or the main window goes, and answer is kept as it then stands.
        for (;;) {
            if (plat_get(&m, 100) && m.hwnd == nullptr && m.message == TM_PRJ_CREATE_DONE)
                break;
            if (stopping(blk, pu) || !plat_window_alive(main))
                break;
        }
    }
    var_view v;
    int index = 0;
    // The answer goes into argument 1's variable when one is given. A non-numeric variable is only
    // logged, and START_PRJ still returns 0.
    if (arg_var(prj, pu, 1, &v, &index) &&
        !store_int32(v.dtype, v.area + (size_t)index * v.elen, answer))
        Kprintf("    !!! START_PRJ : result variable %s is no number",
                v.rec && v.rec->name ? v.rec->name : "");
    return 0;
}

CMD_PROC(SIM_stop_prj) {
    (void)blk, (void)fid, (void)argc;
    char file[256];
    if (!project_file_arg(prj, pu, argv, file, sizeof file))
        return -1;
    // The target project is looked up by file name. An unknown id or an empty entry fails with -1
    // before anything is sent.
    int target = API_src_prjid_by_file_name(file);
    if (target < 0 || target >= PRJ_TAB_SIZE || !prj_tab[target])
        return -1;
    int32_t answer = 0;
    prj_request req = {file, &answer, (intptr_t)plat_thread_id()};
    // answer is read as soon as plat_send returns, so whatever the panel has set by then is the
    // result.
    plat_send(prj_tab[target]->panel_window, WM_STOP_REQUEST, (tvx_wparam)&req, 0);
    // Only 0 and -1 are results of a command here.
    return answer < 0 ? -1 : 0;
}

// ---- outside programs -----------------------------------------------------------

CMD_PROC(SIM_application) {
    (void)blk, (void)fid, (void)argc;
    std::string program, args;
    if (!arg_text(prj, pu, argv, 0, &program))
        return -1;
    arg_text(prj, pu, argv, 1, &args);
    // escapes decoded (never longer than the text)
    std::string p(program.size() + 1, '\0'), a(args.size() + 1, '\0');
    API_str_decode(&p[0], program.c_str());
    API_str_decode(&a[0], args.c_str());
    return XAPI_StartProcess(p.c_str(), a.c_str());
}

extern "C" int XAPI_StartProcess(const char *program, const char *args) {
    // A null or empty program name starts nothing and returns 0.
    if (!program || !*program)
        return 0;
    return plat_spawn(program, args ? args : "") < 0 ? -1 : 0;
}

// The folder that stands for a drive letter here: none.
static bool drive_folder(char, std::string *) { return false; }

extern "C" int XAPI_search_file(const char *name, char *found) {
    if (!name || !*name || !found)
        return -1;
    // Each drive letter from g to z is tried, and a letter with no folder is skipped. The first
    // tree holding name gives the path, cut at a whole character to fit XAPI_PATH_MAX bytes in
    // found. Since drive_folder as shown skips every letter, the search returns -1.
    for (char d = 'g'; d <= 'z'; d++) {
        std::string root, hit;
        if (!drive_folder(d, &root))
            continue;
        if (plat_find_in_tree(root.c_str(), name, &hit)) {
            snprintf(found, XAPI_PATH_MAX, "%.*s",
                     (int)sjis_fit(hit.c_str(), hit.size(), XAPI_PATH_MAX - 1), hit.c_str());
            return 0;
        }
    }
    return -1;
}
