// The manager thread: takes requests and events from the request queue,
// opens and closes channels, runs the link test timer and hands the
// message requests to the message handling.
#include "drv_internal.h"
#include "tvxcore.h"

#include <vector>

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

bool threads_left(int ch) { return ID_secs_dvr[ch] || ID_hsms_rcv[ch]; }

// Closes in progress: the callers waiting for a channel's threads to end.
// The manager serves every other channel meanwhile.
struct closing {
    std::vector<dvr_req> callers;
    uint32_t since = 0;
};
closing g_closing[DRV_CH_ROWS];

void ask_to_close(int ch) {
    cancel_timer(plat_thread_id(), ch, TMA_LINKTEST);
    dvr_tab[ch].flags |= DVF_CLOSE_REQ;
    post_drv_record(ID_secs_dvr[ch], DRC_CLOSE, nullptr, 0, 0, 0, ch);
}

// A close is answered when the channel's threads have ended: 0; when they
// are still running after the close time, 20 (logged), and the channel
// stays open.
void mgr_close(const dvr_req &r) {
    const int ch = r.ch;
    if (!drv_ch_ok(ch) || !ch_is_open(ch)) {
        drv_complete(&r, TVX_OK);
        return;
    }
    closing &c = g_closing[ch];
    if (c.callers.empty()) {
        c.since = plat_tick_ms();
        ask_to_close(ch);
    }
    c.callers.push_back(r);
}

bool closes_pending(void) {
    for (int ch = 1; ch <= TVX_MAX_CH; ch++)
        if (!g_closing[ch].callers.empty()) return true;
    return false;
}

// Answers the closes whose channel has ended or whose time is up; at stop
// (final) every one is answered.
void serve_closes(bool final) {
    for (int ch = 1; ch <= TVX_MAX_CH; ch++) {
        closing &c = g_closing[ch];
        if (c.callers.empty()) continue;
        int status;
        if (!threads_left(ch)) {
            status = TVX_OK;
        } else if (final || plat_tick_ms() - c.since >= MGR_CLOSE_WAIT_MS) {
            Kprintf("!! CH-%d : channel thread did not end at close", ch);
            status = TVX_FAILURE;
        } else {
            continue;
        }
        for (const dvr_req &r : c.callers) drv_complete(&r, status);
        c.callers.clear();
    }
}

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
    for (int ch = 1; ch <= TVX_MAX_CH; ch++)
        if (ch_is_open(ch) && g_closing[ch].callers.empty()) ask_to_close(ch);
    const uint32_t start = plat_tick_ms();
    bool woken = false;
    while (channel_threads_left() && plat_tick_ms() - start < MGR_STOP_WAIT_MS) {
        serve_closes(false);
        // A thread still held up in a socket call is woken by shutting
        // its connection down.
        if (!woken && plat_tick_ms() - start >= MGR_STOP_WAKE_MS) {
            hsms_wake_sockets();
            woken = true;
        }
        dvr_req r;
        if (req_queue_get(&r)) {
            shutdown_dispatch(r);
            continue;
        }
        plat_msg m;
        plat_get(&m, 10);
    }
    serve_closes(true);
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
        serve_closes(false);
        dvr_req r;
        if (req_queue_get(&r)) {
            dispatch(r);
            continue;
        }
        plat_msg m;
        if (!plat_get(&m, closes_pending() ? 10 : 1000)) continue;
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
