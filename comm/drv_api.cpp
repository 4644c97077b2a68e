// Exported life cycle and channel operations of the driver.
#include "drv_internal.h"
#include "secs1.h"
#include "traffic_log.h"
#include "tvxcore.h"

#include <cstring>
#include <memory>

std::atomic<int> drv_running{0};
std::atomic<int> drv_stop_req{0};
std::atomic<int> drv_full_stop{0};
std::atomic<tvx_thid> ID_secs_mgr{0};

namespace {

bool is_secs(int ch) { return ch_conf_tab[ch].kind <= CH_SECS_SLAVE; }

// Link state as the status calls give it: an open SECS-I channel is ready
// (3) once its port is open, else 0.
int status_of(int ch) {
    if (!is_secs(ch)) return link_state(ch);
    return (dvr_tab[ch].flags & DVF_CONNECTED) ? 3 : 0;
}

// Result of a check, also written to an asynchronous caller's status.
int refuse(int rc, int *status) {
    if (status) *status = rc;
    return rc;
}

bool driver_threads_left(void) { return ID_secs_mgr || channel_threads_left() || timer_thread_id(); }

// A new run may begin only when every thread of the last one has ended:
// they use the tables and message slots that set-up and start reset.
// Waits up to 3 s (serving sends meanwhile); false, logged, when one is
// still running.
bool last_run_ended(const char *who) {
    for (int waited = 0; driver_threads_left(); waited += 10) {
        if (waited >= 3000) {
            Kprintf("!! %s : driver thread still running", who);
            return false;
        }
        plat_serve_sends();
        plat_sleep(10);
    }
    return true;
}

}  // namespace

extern "C" {

int TVX_Setup(const char *file) {
    if (drv_running || !last_run_ended("TVX_Setup")) {
        Kprintf("TVX_Setup() active_flag = busy");
        return TVX_BUSY;
    }
    drv_reset_tables();
    secs_port_reset_all();
    char name[DRV_NAME_LEN];
    const char *given = (file && *file) ? file : "COMM.def";
    if (strlen(given) > DRV_NAME_LEN - 1) {
        Kprintf("!! 通信定義ﾌｧｲﾙ : %s がないか、ｴﾗｰを検出しました。", given);
        return TVX_FAILURE;
    }
    strcpy(name, given);
    if (read_comm_conf_file(name) != 0) {
        Kprintf("!! 通信定義ﾌｧｲﾙ : %s がないか、ｴﾗｰを検出しました。", name);
        return TVX_FAILURE;
    }
    return TVX_OK;
}

int TVX_Start(void) {
    if (drv_running) return TVX_OK;
    if (!last_run_ended("TVX_Start")) return TVX_BUSY;
    drv_stop_req = 0;
    drv_full_stop = 0;
    drv_running = 1;
    if (!drvlog_thread_id()) drvlog_start();
    req_queue_create();
    // Shared with the manager: one that is slow to start still sets a live
    // event after the wait below has given up.
    std::shared_ptr<plat_event> ready(plat_event_create(true, false), plat_event_destroy);
    tvx_thid id = plat_thread_start([ready]() { mgr_main(ready.get()); });
    if (!id) {
        req_queue_free();
        drv_running = 0;
        Kprintf("!! TVX_Start : manager thread not started");
        return TVX_FAILURE;
    }
    ID_secs_mgr = id;
    plat_event_wait(ready.get(), 5000);
    return TVX_OK;
}

void TVX_Terminate(void) {
    const tvx_thid mgr = ID_secs_mgr;
    if (!drv_running && !mgr) return;
    drv_running = 0;
    drv_stop_req = 1;
    if (mgr) plat_post(mgr, TM_DRV_WAKE, 0, 0);
    drvlog_wake();
    // The manager closes the open channels, waits for their threads and
    // answers what is queued. A closing channel may send a notice to a
    // window of this thread: the waits here serve it, or the channel could
    // not end.
    if (mgr && !plat_thread_join(mgr, MGR_STOP_WAIT_MS + 5000))
        Kprintf("!! TVX_Terminate : manager thread still running");
    for (int i = 0; i < 100 && channel_threads_left(); i++) {
        plat_serve_sends();
        plat_sleep(10);
    }
    if (channel_threads_left()) Kprintf("!! TVX_Terminate : channel thread still running");
    if (!timer_list_join(3000)) Kprintf("!! TVX_Terminate : timer thread still running");
    const tvx_thid log_thread = drvlog_thread_id();
    drv_full_stop = 1;
    drvlog_wake();
    if (log_thread && !plat_thread_join(log_thread, 3000))
        Kprintf("!! TVX_Terminate : driver log thread still running");
    plat_sleep(10);
}

void TVX_Terminate_all(void) {
    drv_full_stop = 1;
    TVX_Terminate();
}

int TVX_ck_ch_state(int ch) {
    if (check_channel_number(ch)) return TVX_BAD_CH;
    const int flags = dvr_tab[ch].flags;
    if (!(flags & DVF_OPEN)) return TVX_NOT_OPEN;
    if (!(flags & DVF_CONNECTED)) return TVX_NOT_CONNECTED;
    const int kind = ch_conf_tab[ch].kind;
    if ((kind != CH_HSMS_ACTIVE && kind != CH_HSMS_PASSIVE) || link_state(ch) == 3) return TVX_OK;
    return TVX_NOT_CONNECTED;
}

int TVX_Open(int ch) {
    if (check_channel_number(ch)) return TVX_BAD_CH;
    if ((dvr_tab[ch].flags & DVF_OPEN) || ID_secs_dvr[ch]) return TVX_ALREADY_OPEN;
    return post_driver_request(ch, DRQ_OPEN | DRQ_WAIT, nullptr, 0, 0);
}

int TVX_Close(int ch) {
    if (check_channel_number(ch)) return TVX_BAD_CH;
    return post_driver_request(ch, DRQ_CLOSE | DRQ_WAIT, nullptr, 0, 0);
}

int TVX_Send(int ch, const void *msg, int len, int *status) {
    int rc = TVX_ck_ch_state(ch);
    if (rc) return refuse(rc, status);
    if (!msg || len < 10) return refuse(TVX_FAILURE, status);
    if (status) {
        *status = TVX_PENDING;
        return post_driver_request(ch, DRQ_SEND, status, reinterpret_cast<intptr_t>(msg), len);
    }
    return post_driver_request(ch, DRQ_SEND | DRQ_WAIT, nullptr, reinterpret_cast<intptr_t>(msg), len);
}

int TVX_Recv(int ch, void *buf, int size, int *len, int *status) {
    int rc = TVX_ck_ch_state(ch);
    if (rc) return refuse(rc, status);
    if (!buf || size < 0) return refuse(TVX_FAILURE, status);
    const intptr_t b = reinterpret_cast<intptr_t>(buf), l = reinterpret_cast<intptr_t>(len);
    if (status) {
        *status = TVX_PENDING;
        return post_driver_request(ch, DRQ_RECV, status, b, size, l);
    }
    return post_driver_request(ch, DRQ_RECV | DRQ_WAIT, nullptr, b, size, l);
}

int TVX_SendRecv(int ch, const void *msg, int len, void *reply, int size, int *reply_len,
                 int *status) {
    int rc = TVX_ck_ch_state(ch);
    if (rc) return refuse(rc, status);
    if (!msg || len < 10 || !reply || size < 0) return refuse(TVX_FAILURE, status);
    if (reply_len) *reply_len = 0;
    const intptr_t m = reinterpret_cast<intptr_t>(msg), r = reinterpret_cast<intptr_t>(reply),
                   rl = reinterpret_cast<intptr_t>(reply_len);
    if (status) {
        *status = TVX_PENDING;
        return post_driver_request(ch, DRQ_SENDRECV, status, m, len, r, size, rl);
    }
    return post_driver_request(ch, DRQ_SENDRECV | DRQ_WAIT, nullptr, m, len, r, size, rl);
}

int TVX_RecvCk(int ch, int *len) {
    if (len) *len = 0;
    if (TVX_ck_ch_state(ch)) return 0;
    // The manager changes the list meanwhile: each entry is read whole.
    for (int i = 0; i < DRV_SLOTS - 1; i++) {
        const int slot = __atomic_load_n(&dvr_tab[ch].recv_list[i], __ATOMIC_ACQUIRE);
        if (slot == DRV_NO_SLOT) continue;
        if (len) *len = mgr_slot_length(slot);
        return 1;
    }
    return 0;
}

int TVX_GetStatus(int ch) {
    if (!drv_ch_ok(ch) || !(dvr_tab[ch].flags & DVF_OPEN)) return -1;
    return status_of(ch);
}

void TVX_get_ch_info(int ch, int *flags, int *state) {
    if (!drv_ch_ok(ch)) return;
    if (flags) *flags = dvr_tab[ch].flags;
    if (state) *state = status_of(ch);
}

int TVX_get_link_state(int ch) {
    if (!drv_ch_ok(ch) || !(dvr_tab[ch].flags & DVF_OPEN)) return -1;
    return link_state(ch);
}

void disp_dvr_info(void) {
    if (!drv_running) {
        Kprintf("Driver not ready");
    } else {
        timer_list_print();
        mgr_print_slots();
        for (int ch = 1; ch <= TVX_MAX_CH; ch++)
            Kprintf("    CH-%d flags = x%04x link state = %d", ch, dvr_tab[ch].flags.load(),
                    link_state(ch));
    }
    PrintMalloc();
}

void x_free_mem(void *p) { k_free(p); }

void TVX_print_dvr_thid(void) {
    Kprintf("    ID_secs_mgr = %x", ID_secs_mgr.load());
    for (int ch = 1; ch <= 9; ch++) {
        if (ID_secs_dvr[ch]) Kprintf("    CH-%d ID_secs_dvr = %x", ch, ID_secs_dvr[ch].load());
        if (ID_hsms_rcv[ch]) Kprintf("    CH-%d ID_hsms_rcv = %x", ch, ID_hsms_rcv[ch].load());
        if (secs_port_state(ch)) Kprintf("    CH-%d COMM_dcb    = %x", ch, secs_port_state(ch));
    }
}

}  // extern "C"
