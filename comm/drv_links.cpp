// Channel threads of the SECS-I and HSMS links. This form has no link code
// yet: a channel cannot be opened (the open answers 1) and no serial port
// is ever open.
#include "drv_internal.h"
#include "tvxcore.h"

tvx_thid secs_channel_start(int ch) {
    Kprintf("!! CH-%d : SECS-I link not available", ch);
    return 0;
}

tvx_thid hsms_channel_start(int ch) {
    Kprintf("!! CH-%d : HSMS link not available", ch);
    return 0;
}

extern "C" int TVX_get_comm_modem_status(int) { return 0; }
