// Points where the receive manager, the mailslot commands and the
// wait-message hook join the engine's control. Until those units exist
// the engine keeps no such state, so there is nothing to clear or close.
#include "exec_int.h"

void rcv_clear_tables() {}

void rcv_stop_channel(int) {}

void close_project_mailslots(prj_blk *) {}

void wait_hook_release(int) {}
