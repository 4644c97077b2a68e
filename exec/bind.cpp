// Command procedure binding: the engine's table of procedure names and the
// 256 run-time slots, one per command id.
#include "exec_int.h"
#include "cmd_procs.h"
#include "tvxcustom.h"

#include <strings.h>

// In the order the command groups are documented; each group's rows are
// added with its procedures.
extern "C" const cmd_proc_entry proc_name_tab[] = {
    // project and program units
    {"SIM_start_prj", SIM_start_prj, 384},
    {"SIM_stop_prj", SIM_stop_prj, 386},
    {"SIM_def_pu", SIM_def_pu, 94},
    {"SIM_start_pu", SIM_start_pu, 96},
    {"SIM_stop_pu", SIM_stop_pu, 98},
    {"SIM_stop_all", SIM_stop_all, 100},
    {"SIM_pause_pu", SIM_pause_pu, 102},
    {"SIM_resume_pu", SIM_resume_pu, 104},
    // flow control
    {"SIM_label", SIM_label, 110},
    {"SIM_goto", SIM_goto, 112},
    {"SIM_ifgoto", SIM_ifgoto, 114},
    {"SIM_if_msg_goto", SIM_if_msg_goto, 116},
    {"SIM_if", SIM_if, 120},
    {"SIM_elseif", SIM_elseif, 122},
    {"SIM_else", SIM_else, 124},
    {"SIM_endif", SIM_endif, 126},
    {"SIM_switch", SIM_switch, 130},
    {"SIM_casev", SIM_casev, 132},
    {"SIM_switch_msg_id", SIM_switch_msg_id, 134},
    {"SIM_casem_id", SIM_casem_id, 136},
    {"SIM_switch_msg_name", SIM_switch_msg_name, 138},
    {"SIM_casem_name", SIM_casem_name, 140},
    {"SIM_else_case", SIM_else_case, 142},
    {"SIM_break", SIM_break, 144},
    {"SIM_case_end", SIM_case_end, 146},
    {"SIM_subroutine", SIM_subroutine, 150},
    {"SIM_call", SIM_call, 152},
    {"SIM_ifcall", SIM_ifcall, 154},
    {"SIM_return", SIM_return, 156},
    {"SIM_loop", SIM_loop, -1},
    {"SIM_next", SIM_next, -1},
    {"SIM_break_loop", SIM_break_loop, -1},
    // mutex, delay, beep, comment
    {"SIM_make_mutex", SIM_make_mutex, 160},
    {"SIM_get_mutex", SIM_get_mutex, 162},
    {"SIM_rls_mutex", SIM_rls_mutex, 164},
    {"SIM_delay", SIM_delay, 168},
    {"SIM_beep", SIM_beep, 170},
    {"SIM_comment", SIM_comment, 172},
    // operator dialogs
    {"SIM_ope_panel", SIM_ope_panel, 178},
    {"SIM_wait_req", SIM_wait_req, 180},
    {"SIM_inpch", SIM_inpch, 184},
    {"SIM_show_msg", SIM_show_msg, 186},
    {"SIM_out_log", SIM_out_log, 188},
    {"SIM_choice_yn", SIM_choice_yn, 190},
    {"SIM_choice_ync", SIM_choice_ync, 192},
    {"SIM_select_item", SIM_select_item, 194},
    {"SIM_enter_check", SIM_enter_check, 196},
    {"SIM_input_data", SIM_input_data, 198},
    {"SIM_input_fname", SIM_input_fname, 200},
    // console panel
    {"SIM_open_con", SIM_open_con, 204},
    {"SIM_close_con", SIM_close_con, 206},
    {"SIM_reset_con", SIM_reset_con, 208},
    {"SIM_make_btn", SIM_make_btn, 210},
    {"SIM_make_lamp", SIM_make_lamp, 212},
    {"SIM_make_label", SIM_make_label, 214},
    {"SIM_make_text", SIM_make_text, 216},
    {"SIM_control_obj", SIM_control_obj, 218},
    {"SIM_change_capt", SIM_change_capt, 220},
    {"SIM_get_text", SIM_get_text, 222},
    {"SIM_get_btn", SIM_get_btn, 224},
    // channels
    {"SIM_open", SIM_open, 230},
    {"SIM_close", SIM_close, 232},
    {"SIM_send", SIM_send, 236},
    {"SIM_send_recv", SIM_send_recv, 238},
    {"SIM_receive", SIM_receive, 240},
    {"SIM_desig_recv", SIM_desig_recv, 242},
    {"SIM_ch_check", SIM_ch_check, 246},
    // message editing
    {"SIM_set_msg", SIM_set_msg, 252},
    {"SIM_put_sybt", SIM_put_sybt, 256},
    {"SIM_put_item_s", SIM_put_item_s, 258},
    {"SIM_put_item_p", SIM_put_item_p, 260},
    {"SIM_get_head", SIM_get_head, 264},
    {"SIM_get_dvid", SIM_get_dvid, 266},
    {"SIM_get_w_bit", SIM_get_w_bit, 268},
    {"SIM_get_stream", SIM_get_stream, 270},
    {"SIM_get_function", SIM_get_function, 272},
    {"SIM_get_sybt", SIM_get_sybt, 274},
    {"SIM_get_item_s", SIM_get_item_s, 276},
    {"SIM_get_item_p", SIM_get_item_p, 278},
    {"SIM_get_item_code", SIM_get_item_code, 280},
    {"SIM_def_msg", SIM_def_msg, 284},
    {"SIM_def_msg_end", SIM_def_msg_end, 286},
    {"SIM_add_msg_item", SIM_add_msg_item, 288},
    // declarations
    {"SIM_def_var", SIM_def_var, 292},
    {"SIM_def_mvar", SIM_def_mvar, 294},
    // variables and strings
    {"SIM_set", SIM_set, 300},
    {"SIM_inc", SIM_inc, 300},
    {"SIM_dec", SIM_dec, 300},
    {"SIM_str_to_int", SIM_str_to_int, 308},
    {"SIM_str_to_float", SIM_str_to_float, 310},
    {"SIM_str_length", SIM_str_length, 312},
    {"SIM_format", SIM_format, 314},
    {"SIM_format_time", SIM_format_time, 316},
    {"SIM_merge_str", SIM_merge_str, 318},
    {"SIM_separate_str", SIM_separate_str, 320},
    {"SIM_space_pad", SIM_space_pad, 322},
    {"SIM_copy_data", SIM_copy_data, 326},
    {"SIM_copy_str", SIM_copy_str, 328},
    // files
    {"SIM_fopen", SIM_fopen, 334},
    {"SIM_fclose", SIM_fclose, 336},
    {"SIM_fread", SIM_fread, 338},
    {"SIM_fwrite", SIM_fwrite, 340},
    {"SIM_fgets", SIM_fgets, 342},
    {"SIM_fputs", SIM_fputs, 344},
    {"SIM_fprintf", SIM_fprintf, 346},
    {"SIM_rewind", SIM_rewind, 348},
    {"SIM_fseek", SIM_fseek, 350},
    {"SIM_f_exist", SIM_f_exist, 354},
    {"SIM_f_delete", SIM_f_delete, 356},
    {"SIM_f_rename", SIM_f_rename, 358},
    {"SIM_f_set_ext", SIM_f_set_ext, 364},
    {"SIM_f_copy", SIM_f_copy, 360},
    {"SIM_f_size", SIM_f_size, 362},
    // report file
    {"SIM_rep_file", SIM_rep_file, 368},
    {"SIM_rep_msg", SIM_rep_msg, 370},
    // mailslots
    {"SIM_msopen", SIM_msopen, 374},
    {"SIM_msclose", SIM_msclose, 376},
    {"SIM_msread", SIM_msread, 378},
    {"SIM_mswrite", SIM_mswrite, 380},
    // the start and stop rows again (the first ones match first), outside programs
    {"SIM_start_prj", SIM_start_prj, 384},
    {"SIM_stop_prj", SIM_stop_prj, 386},
    {"SIM_application", SIM_application, 390},
    // custom commands
    {"SIM_custom_1", x_custom_1, -1},
    {"SIM_custom_2", x_custom_2, -1},
    {"SIM_custom_3", x_custom_3, -1},
    {"SIM_custom_4", x_custom_4, -1},
    {"SIM_custom_5", x_custom_5, -1},
    {"SIM_custom_6", x_custom_6, -1},
    {"SIM_custom_7", x_custom_7, -1},
    {"SIM_custom_8", x_custom_8, -1},
    {"SIM_custom_9", x_custom_9, -1},
    {"SIM_custom_10", x_custom_10, -1},
    {"SIM_custom_11", x_custom_11, -1},
    {"SIM_custom_12", x_custom_12, -1},
    {"SIM_custom_13", x_custom_13, -1},
    {"SIM_custom_14", x_custom_14, -1},
    {"SIM_custom_15", x_custom_15, -1},
    {"SIM_custom_16", x_custom_16, -1},
    {nullptr, nullptr, -1},
};

// One slot per position in cmd_id_tab, so the index is the command's position and not its
// cmd_info_tab row. XAPI_make_proc_ptr fills the slots.
cmd_proc_slot cmd_proc_tab[CMD_MAX];

// Every slot holds this procedure until XAPI_make_proc_ptr binds a real one, so a command with no
// bound procedure logs a line and returns 0, and the program unit goes on.
extern "C" int cmd_no_proc(int, prj_blk *, int, int, int, void **) {
    Kprintf("    ??????? cmd_no_proc executed ");
    return 0;
}

// Looks up a procedure by name, ignoring case, so "sim_goto" finds SIM_goto. The rows are searched
// top to bottom and the first match wins, so the second SIM_start_prj and SIM_stop_prj rows are
// never returned. A null name or an unknown name gives XAPI_NO_PROC and leaves *help_id as it was.
extern "C" cmd_proc XAPI_fetch_cmd_proc_ptr(const char *name, int *help_id) {
    if (!name)
        return XAPI_NO_PROC;
    // The row with a null name ends the table, so every row before it is searched.
    for (const cmd_proc_entry *e = proc_name_tab; e->name; e++) {
        if (strcasecmp(e->name, name) == 0) {
            // help_id is optional. A row such as SIM_loop or a custom command hands back its -1.
            if (help_id)
                *help_id = e->help_id;
            return e->proc;
        }
    }
    // The caller must test for XAPI_NO_PROC. XAPI_make_proc_ptr keeps cmd_no_proc in the slot when
    // it gets this.
    return XAPI_NO_PROC;
}

// Rebuilds every binding from scratch, so calling it again gives the same table. All slots first
// get cmd_no_proc. Then each position i of cmd_id_tab names a cmd_info_tab row, that row's
// function name is looked up, and a match goes into slot i. The first loop resets only proc, so a
// help_id from an earlier binding stays in a slot that now gets no match. Always returns 0.
extern "C" int XAPI_make_proc_ptr(void) {
    for (auto &s : cmd_proc_tab)
        s.proc = cmd_no_proc;
    for (int i = 0; i < CMD_MAX; i++) {
        // 0xFFFF ends the id list. Positions after it keep cmd_no_proc even if more ids follow.
        uint16_t slot = cmd_id_tab[i];
        if (slot == 0xFFFF)
            break;
        // A row number at or past CMD_MAX is read as having no info, so out-of-range rows are
        // never read.
        const cmd_info *ci = slot < CMD_MAX ? cmd_info_tab[slot] : nullptr;
        // A command with no info or no function name is skipped, and its slot stays at
        // cmd_no_proc.
        if (!ci || !ci->function)
            continue;
        // help is read only when the lookup matched, because the lookup writes it only then.
        int help = 0;
        cmd_proc p = XAPI_fetch_cmd_proc_ptr(ci->function, &help);
        // A name missing from proc_name_tab leaves both the proc and the help_id of slot i
        // unchanged.
        if (p != XAPI_NO_PROC) {
            cmd_proc_tab[i].proc = p;
            cmd_proc_tab[i].help_id = help;
        }
    }
    return 0;
}
