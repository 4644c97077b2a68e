// Points where the mailslot commands and the scenario test join the
// engine's control. Until those units exist the engine keeps no such state.
#include "exec_int.h"

void close_project_mailslots(prj_blk *) {}

// No scenario context takes a message yet.
extern "C" int XAPI_x_rcvck(int, unsigned char *, int) { return -1; }
