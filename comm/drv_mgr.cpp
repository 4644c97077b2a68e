// The manager thread: takes requests and events from the request queue,
// opens and closes channels, runs the link test timer and hands the
// message requests to the message handling.
#include "drv_internal.h"
#include "tvxcore.h"

namespace {

tvx_thid (*g_starter)(int ch) = nullptr;

tvx_thid link_start(int ch) {
    if (g_starter) return g_starter(ch);
    switch (ch_conf_tab[ch].kind) {
    case CH_SECS_MASTER:
    case CH_SECS_SLAVE:
        return secs_channel_start(ch);
    case CH_HSMS_ACTIVE:
    case CH_HSMS_PASSIVE:
    case CH_HSMS_REMOTE:
        return hsms_channel_start(ch);
    default:
        return 0;
    }
}

bool ch_is_open(int ch) {
    return (dvr_tab[ch].flags & DVF_OPEN) || ID_secs_dvr[ch] != 0;
}

bool is_hsms(int ch) { return ch_conf_tab[ch].kind >= CH_HSMS_ACTIVE; }

void linktest_timer_cb(tvx_thid, int key, int arg) {
    put_mgr_record(key, DRC_TIMER, key, arg, 0);
}

void arm_linktest(int ch) {
    const int secs = ch_conf_tab[ch].linktest;
    start_timer(plat_thread_id(), secs ? secs * 10 : 200, ch, linktest_timer_cb, TMA_LINKTEST);
}

void on_linktest_timer(int ch) {
    if (!drv_ch_ok(ch) || !ch_is_open(ch)) return;
    if (link_state(ch) == 3 && setting_flag[ch][SF_LINKTEST] && ch_conf_tab[ch].linktest)
        post_drv_record(ID_secs_dvr[ch], DRC_LINKTEST, nullptr, 0, 0, 0, ch);
    arm_linktest(ch);
}

void mgr_open(const dvr_req &r) {
    const int ch = r.ch;
    int status;
    if (check_channel_number(ch)) {
        status = TVX_NOT_OPEN;
    } else if (ch_is_open(ch)) {
        status = TVX_ALREADY_OPEN;
    } else {
        status = link_start(ch) ? TVX_OK : TVX_NOT_OPEN;
        if (status == TVX_OK && is_hsms(ch)) arm_linktest(ch);
    }
    drv_complete(&r, status);
}

// Asks the channel thread to end and waits for it and its socket thread
// (at most 200 x 100 ms).
void close_channel(int ch) {
    if (!ch_is_open(ch)) return;
    cancel_timer(plat_thread_id(), ch, TMA_LINKTEST);
    dvr_tab[ch].flags |= DVF_CLOSE_REQ;
    post_drv_record(ID_secs_dvr[ch], DRC_CLOSE, nullptr, 0, 0, 0, ch);
    plat_sleep(30);
    for (int i = 0; i < 200 && (ID_secs_dvr[ch] || ID_hsms_rcv[ch]); i++) plat_sleep(100);
}

void mgr_close(const dvr_req &r) {
    if (drv_ch_ok(r.ch)) close_channel(r.ch);
    drv_complete(&r, TVX_OK);
}

bool threads_left(int ch) { return ID_secs_dvr[ch] || ID_hsms_rcv[ch]; }

// A record taken while stopping: callers are answered (close 0, the rest
// 20); the channel threads' send results and clean-ups are served so that
// a closing channel can end; received data is dropped.
void shutdown_dispatch(const dvr_req &r) {
    const int code = r.code & ~DRQ_WAIT;
    if (code >= DRQ_OPEN && code <= DRQ_SENDRECV) {
        drv_complete(&r, code == DRQ_CLOSE ? TVX_OK : TVX_FAILURE);
    } else if (code == DRC_RECEIVED) {
        if (r.arg[0]) k_free(reinterpret_cast<void *>(r.arg[0]));
    } else if (code == DRC_SEND_DONE) {
        mgr_on_send_done(&r);
    } else if (code == DRC_CLEANUP && drv_ch_ok(r.ch)) {
        mgr_cleanup_now(r.ch);
    }
}

// At stop: every channel thread is asked to end, and the queue is served
// until they have (bounded: a closing HSMS channel may take its separate
// pause and its socket thread's end). A channel is cleaned up only once
// its threads have ended; one still running is left to its own clean-up.
void mgr_shutdown(void) {
    for (int ch = 1; ch <= TVX_MAX_CH; ch++) {
        if (!ch_is_open(ch)) continue;
        cancel_timer(plat_thread_id(), ch, TMA_LINKTEST);
        dvr_tab[ch].flags |= DVF_CLOSE_REQ;
        post_drv_record(ID_secs_dvr[ch], DRC_CLOSE, nullptr, 0, 0, 0, ch);
    }
    const uint32_t start = plat_tick_ms();
    while (channel_threads_left() && plat_tick_ms() - start < MGR_STOP_WAIT_MS) {
        dvr_req r;
        if (req_queue_get(&r)) {
            shutdown_dispatch(r);
            continue;
        }
        plat_msg m;
        plat_get(&m, 10);
    }
    req_queue_close();
    dvr_req r;
    while (req_queue_get(&r)) shutdown_dispatch(r);
    // Waits still held for any channel are answered too.
    for (int ch = 1; ch <= TVX_MAX_CH; ch++) {
        if (threads_left(ch)) Kprintf("!! CH-%d : channel thread still running at stop", ch);
        else mgr_cleanup_now(ch);
    }
}

void dispatch(const dvr_req &r) {
    const int code = r.code & ~DRQ_WAIT;
    switch (code) {
    case DRQ_OPEN:
        mgr_open(r);
        break;
    case DRQ_CLOSE:
        mgr_close(r);
        break;
    case DRQ_RECV:
    case DRQ_SEND:
    case DRQ_SENDRECV:
        if (!drv_ch_ok(r.ch) || !(dvr_tab[r.ch].flags & DVF_OPEN)) drv_complete(&r, TVX_NOT_OPEN);
        else mgr_on_request(&r);
        break;
    case DRC_RECEIVED:
        mgr_on_received(&r);
        break;
    case DRC_SEND_DONE:
        mgr_on_send_done(&r);
        break;
    case DRC_TIMER:
        if (r.arg[1] == TMA_LINKTEST) on_linktest_timer(static_cast<int>(r.arg[0]));
        else mgr_on_timer(&r);
        break;
    case DRC_LINKTEST_RESULT:
        mgr_on_linktest_result(&r);
        break;
    case DRC_CLEANUP:
        if (drv_ch_ok(r.ch)) mgr_cleanup_now(r.ch);
        break;
    default:
        break;
    }
}

}  // namespace

bool channel_threads_left(void) {
    for (int ch = 1; ch <= TVX_MAX_CH; ch++)
        if (threads_left(ch)) return true;
    return false;
}

void drv_set_link_starter(tvx_thid (*starter)(int ch)) { g_starter = starter; }

// Runs until stop is requested; ready is set once the timers run.
void mgr_main(plat_event *ready) {
    timer_list_start();
    for (int ch = 0; ch <= TVX_MAX_CH; ch++) {
        dvr_tab[ch].busy = 0;
        dvr_tab[ch].sending_slot = -1;
    }
    mgr_msg_init();
    plat_event_set(ready);
    while (!drv_stop_req) {
        dvr_req r;
        if (req_queue_get(&r)) {
            dispatch(r);
            continue;
        }
        plat_msg m;
        if (!plat_get(&m, 1000)) continue;
        if (m.message == TM_T3_DISPLAY) {
            const int ch = static_cast<int>(m.wparam) - 8;
            drv_notify(ch, WM_T3_TIME, static_cast<tvx_wparam>(ch), m.lparam);
        }
    }
    mgr_shutdown();
    ID_secs_mgr = 0;
    req_queue_free();
    drv_running = 0;
}
