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

#endif
