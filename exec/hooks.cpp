// Where the scenario test joins the receive manager. Until it exists no
// scenario context takes a message.
#include "exec_int.h"

extern "C" int XAPI_x_rcvck(int, unsigned char *, int) { return -1; }
