// Message handling of the manager thread: message slots, waits, reply
// timers. This form has no message slots yet: message requests are
// refused with 20 and received frames are dropped.
#include "drv_internal.h"
#include "tvxcore.h"

void mgr_msg_init(void) {}

void mgr_on_request(const dvr_req *r) { drv_complete(r, TVX_FAILURE); }

void mgr_on_received(const dvr_req *r) {
    if (r->arg[0]) k_free(reinterpret_cast<void *>(r->arg[0]));
}

void mgr_on_send_done(const dvr_req *) {}

void mgr_on_timer(const dvr_req *) {}

void mgr_on_linktest_result(const dvr_req *) {}

static void complete_waits(drv_wait *waits) {
    for (int i = 0; i < DRV_WAITS; i++) {
        if (waits[i].state) drv_complete(&waits[i].req, TVX_NOT_OPEN);
        waits[i].state = 0;
    }
}

void mgr_channel_cleanup(int ch) {
    if (!drv_ch_ok(ch)) return;
    dvr_blk &b = dvr_tab[ch];
    for (int i = 0; i < DRV_SLOTS; i++) b.send_list[i] = b.recv_list[i] = DRV_NO_SLOT;
    complete_waits(b.recv_wait);
    complete_waits(b.send_wait);
    complete_waits(b.sendrecv_wait);
    b.busy = 0;
    b.sending_slot = -1;
}

int mgr_slot_length(int) { return 0; }
