// Points where the scenario test joins the engine's control. Until that
// unit exists the engine keeps no such state.
#include "exec_int.h"

// No scenario context takes a message yet.
extern "C" int XAPI_x_rcvck(int, unsigned char *, int) { return -1; }
