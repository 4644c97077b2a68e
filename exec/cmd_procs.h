// The command procedures of the engine, one source file per command group.
#ifndef CMD_PROCS_H
#define CMD_PROCS_H

#include "exec_int.h"

#define CMD_PROC(name) int name(int prj, prj_blk *blk, int fid, int pu, int argc, void **argv)

// Project and program units, outside programs (cmd_pu.cpp)
CMD_PROC(SIM_start_prj);
CMD_PROC(SIM_stop_prj);
CMD_PROC(SIM_def_pu);
CMD_PROC(SIM_start_pu);
CMD_PROC(SIM_stop_pu);
CMD_PROC(SIM_stop_all);
CMD_PROC(SIM_pause_pu);
CMD_PROC(SIM_resume_pu);
CMD_PROC(SIM_application);
// Flow control (cmd_flow.cpp)
CMD_PROC(SIM_label);
CMD_PROC(SIM_goto);
CMD_PROC(SIM_if);
CMD_PROC(SIM_elseif);
CMD_PROC(SIM_else);
CMD_PROC(SIM_endif);
CMD_PROC(SIM_subroutine);
CMD_PROC(SIM_call);
CMD_PROC(SIM_return);
CMD_PROC(SIM_ifgoto);
CMD_PROC(SIM_if_msg_goto);
CMD_PROC(SIM_ifcall);
CMD_PROC(SIM_switch);
CMD_PROC(SIM_casev);
CMD_PROC(SIM_switch_msg_id);
CMD_PROC(SIM_casem_id);
CMD_PROC(SIM_switch_msg_name);
CMD_PROC(SIM_casem_name);
CMD_PROC(SIM_else_case);
CMD_PROC(SIM_break);
CMD_PROC(SIM_case_end);
CMD_PROC(SIM_loop);
CMD_PROC(SIM_next);
CMD_PROC(SIM_break_loop);
// Mutex, delay, beep (cmd_sync.cpp)
CMD_PROC(SIM_make_mutex);
CMD_PROC(SIM_get_mutex);
CMD_PROC(SIM_rls_mutex);
CMD_PROC(SIM_delay);
CMD_PROC(SIM_beep);
// Comment and declarations (cmd_decl.cpp)
CMD_PROC(SIM_comment);
CMD_PROC(SIM_def_var);
CMD_PROC(SIM_def_mvar);
// Variables and strings (cmd_var.cpp)
CMD_PROC(SIM_set);
CMD_PROC(SIM_inc);
CMD_PROC(SIM_dec);
CMD_PROC(SIM_str_to_int);
CMD_PROC(SIM_str_to_float);
CMD_PROC(SIM_str_length);
CMD_PROC(SIM_format);
CMD_PROC(SIM_format_time);
CMD_PROC(SIM_merge_str);
CMD_PROC(SIM_separate_str);
CMD_PROC(SIM_space_pad);
CMD_PROC(SIM_copy_data);
CMD_PROC(SIM_copy_str);
// Channels (cmd_chan.cpp)
CMD_PROC(SIM_open);
CMD_PROC(SIM_close);
CMD_PROC(SIM_send);
CMD_PROC(SIM_send_recv);
CMD_PROC(SIM_receive);
CMD_PROC(SIM_desig_recv);
CMD_PROC(SIM_ch_check);
// Message editing (cmd_msg.cpp)
CMD_PROC(SIM_set_msg);
CMD_PROC(SIM_put_sybt);
CMD_PROC(SIM_put_item_s);
CMD_PROC(SIM_put_item_p);
CMD_PROC(SIM_get_head);
CMD_PROC(SIM_get_dvid);
CMD_PROC(SIM_get_w_bit);
CMD_PROC(SIM_get_stream);
CMD_PROC(SIM_get_function);
CMD_PROC(SIM_get_sybt);
CMD_PROC(SIM_get_item_s);
CMD_PROC(SIM_get_item_p);
CMD_PROC(SIM_get_item_code);
CMD_PROC(SIM_def_msg);
CMD_PROC(SIM_def_msg_end);
CMD_PROC(SIM_add_msg_item);
// The first "@TIME" item of a message takes the current time.
void fill_time_items(int prj, smsg_info *m);
// Releases the message-definition build slots a project still holds.
void release_msg_def_slots(int prj);
// Report file (report.cpp)
CMD_PROC(SIM_rep_file);
CMD_PROC(SIM_rep_msg);

// ---- Operator dialogs, console, files and mailslots ---------------------------

// Stores n bytes and a zero into a variable: a STRLIST element gets a
// block of exactly n + 1 bytes; any other variable gets them at the byte
// offset, its area grown when smaller (made exactly offset + n + 1 bytes
// when exact).
void store_var_bytes(var_view *v, int index, int offset, const char *data, int n, bool exact);
// Argument j's text, unquoted ("" when it has none).
std::string text_arg(int prj, int pu, void **argv, int j);
// Test seam: the pause between MS_OPEN's tries in ms (< 0: 10 s).
void mslot_test_retry(int ms);
// The PU's thread id for answers.
tvx_thid pu_thread_of(prj_blk *blk, int pu);

CMD_PROC(SIM_ope_panel);
CMD_PROC(SIM_wait_req);
CMD_PROC(SIM_inpch);
CMD_PROC(SIM_show_msg);
CMD_PROC(SIM_out_log);
CMD_PROC(SIM_choice_yn);
CMD_PROC(SIM_choice_ync);
CMD_PROC(SIM_select_item);
CMD_PROC(SIM_enter_check);
CMD_PROC(SIM_input_data);
CMD_PROC(SIM_input_fname);
CMD_PROC(SIM_open_con);
CMD_PROC(SIM_close_con);
CMD_PROC(SIM_reset_con);
CMD_PROC(SIM_make_btn);
CMD_PROC(SIM_make_lamp);
CMD_PROC(SIM_make_label);
CMD_PROC(SIM_make_text);
CMD_PROC(SIM_control_obj);
CMD_PROC(SIM_change_capt);
CMD_PROC(SIM_get_text);
CMD_PROC(SIM_get_btn);
CMD_PROC(SIM_fopen);
CMD_PROC(SIM_fclose);
CMD_PROC(SIM_fread);
CMD_PROC(SIM_fwrite);
CMD_PROC(SIM_fgets);
CMD_PROC(SIM_fputs);
CMD_PROC(SIM_fprintf);
CMD_PROC(SIM_rewind);
CMD_PROC(SIM_fseek);
CMD_PROC(SIM_f_exist);
CMD_PROC(SIM_f_delete);
CMD_PROC(SIM_f_rename);
CMD_PROC(SIM_f_set_ext);
CMD_PROC(SIM_f_copy);
CMD_PROC(SIM_f_size);
CMD_PROC(SIM_msopen);
CMD_PROC(SIM_msclose);
CMD_PROC(SIM_msread);
CMD_PROC(SIM_mswrite);

#endif
