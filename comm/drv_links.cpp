// Channel thread of the SECS-I link. This form has no serial link yet: a
// SECS-I channel cannot be opened (the open answers 1) and no serial port
// is ever open. The HSMS link is in hsms.cpp.
#include "drv_internal.h"
#include "tvxcore.h"

tvx_thid secs_channel_start(int ch) {
    Kprintf("!! CH-%d : SECS-I link not available", ch);
    return 0;
}

extern "C" int TVX_get_comm_modem_status(int) { return 0; }
