// The command procedures of the engine, one source file per command group.
#ifndef CMD_PROCS_H
#define CMD_PROCS_H

#include "exec_int.h"

#define CMD_PROC(name) int name(int prj, prj_blk *blk, int fid, int pu, int argc, void **argv)

// Project and program units (cmd_pu.cpp)
CMD_PROC(SIM_def_pu);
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
// Comment and declarations (cmd_decl.cpp)
CMD_PROC(SIM_comment);
CMD_PROC(SIM_def_var);
// Variables and strings (cmd_var.cpp)
CMD_PROC(SIM_set);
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

#endif
