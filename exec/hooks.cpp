// Where the mailslot commands join the engine's control. Until that unit
// exists the engine keeps no such state.
#include "exec_int.h"

void close_project_mailslots(prj_blk *) {}
