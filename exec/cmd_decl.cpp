// Comment and declaration commands: their work is done at preparation.
#include "cmd_procs.h"

CMD_PROC(SIM_comment) { (void)prj, (void)blk, (void)fid, (void)pu, (void)argc, (void)argv; return 0; }

CMD_PROC(SIM_def_var) { (void)prj, (void)blk, (void)fid, (void)pu, (void)argc, (void)argv; return 0; }

CMD_PROC(SIM_def_mvar) { (void)prj, (void)blk, (void)fid, (void)pu, (void)argc, (void)argv; return 0; }
