// Receive rings of the serial channels, channel and socket thread start,
// and the open information logged when a channel opens.
#include "drv_internal.h"
#include "drv_lock.h"
#include "tvxcore.h"

namespace {

// w and r are the next write and read positions and count is the number of bytes held. Both
// indexes wrap modulo DRV_RING_SIZE.
struct byte_ring {
    int w, r, count;
    unsigned char buf[DRV_RING_SIZE];
};

// Rings are indexed by channel 0 to TVX_MAX_CH, as ring_ch_ok allows, so DRV_CH_ROWS must be
// larger than TVX_MAX_CH.
byte_ring g_rings[DRV_CH_ROWS];

plat_mutex *ring_mutex() {
    static plat_mutex *m = plat_mutex_create();
    return m;
}

bool lock_rings() { return drv_mutex_lock(ring_mutex(), "receive ring"); }

bool ring_ch_ok(int ch) { return ch >= 0 && ch <= TVX_MAX_CH; }

// Records still queued for a thread whose body has returned (a close
// posted as it ended on a stop): freed, with the data they own.
void drop_queued_records(void) {
    plat_msg m;
    // Only the codes DRC_RECEIVED, DRQ_SEND and DRC_BLOCK have their data freed along with the
    // record.
    while (plat_peek(&m, true)) {
        if (m.message != TM_DRV_RECORD || !m.wparam) continue;
        drv_rec *r = reinterpret_cast<drv_rec *>(m.wparam);
        if (r->data && (r->code == DRC_RECEIVED || r->code == DRQ_SEND || r->code == DRC_BLOCK)) k_free(r->data);
        k_free(r);
    }
}

// Body of a channel or socket thread: runs once its id is stored, and
// clears the id when it returns.
tvx_thid start_owned_thread(std::atomic<tvx_thid> *slot, std::function<void()> body) {
    // The go event holds the new thread until its id is stored in the slot. The body therefore
    // never runs before the slot names it.
    plat_event *go = plat_event_create(true, false);
    if (!go) return 0;
    tvx_thid id = plat_thread_start([slot, body, go]() {
        plat_event_wait(go, PLAT_INFINITE);
        plat_event_destroy(go);
        const tvx_thid self = plat_thread_id();
        body();
        tvx_thid expected = self;
        // The slot is cleared only if it still holds this thread's id, so a newer thread already
        // stored there is left alone.
        slot->compare_exchange_strong(expected, 0);
        drop_queued_records();
        // A close waiting for this thread is answered without delay.
        if (const tvx_thid mgr = ID_secs_mgr) plat_post(mgr, TM_DRV_WAKE, 0, 0);
    });
    // The thread never started, so the event it would have destroyed is destroyed here.
    if (!id) {
        plat_event_destroy(go);
        return 0;
    }
    *slot = id;
    plat_event_set(go);
    return id;
}

const char *on_off(int v) { return v ? "ON" : "OFF"; }

}  // namespace

void ring_clear(int ch) {
    if (!ring_ch_ok(ch) || !lock_rings()) return;
    g_rings[ch].w = g_rings[ch].r = g_rings[ch].count = 0;
    plat_mutex_unlock(ring_mutex());
}

void ring_put(int ch, unsigned char c) {
    if (!ring_ch_ok(ch) || !lock_rings()) return;
    byte_ring &g = g_rings[ch];
    // For example, when a ring holds DRV_RING_SIZE bytes, r moves past the oldest byte. count
    // falls by one and then rises again, so it stays at DRV_RING_SIZE.
    if (g.count >= DRV_RING_SIZE) {   // full: the oldest byte goes
        g.r = (g.r + 1) % DRV_RING_SIZE;
        g.count--;
    }
    g.buf[g.w] = c;
    g.w = (g.w + 1) % DRV_RING_SIZE;
    g.count++;
    plat_mutex_unlock(ring_mutex());
    // The line-monitor notice is sent only when the SF_LINE_MON flag is set, after the ring lock
    // is released.
    if (setting_flag[ch][SF_LINE_MON]) drv_notify(ch, WM_LINE_BYTE, 0, c);
}

int ring_get(int ch, unsigned char *c) {
    if (!ring_ch_ok(ch) || !lock_rings()) return 0;
    byte_ring &g = g_rings[ch];
    int got = 0;
    // On an empty ring the return value is 0 and *c is left unchanged.
    if (g.count > 0) {
        if (c) *c = g.buf[g.r];
        g.r = (g.r + 1) % DRV_RING_SIZE;
        g.count--;
        got = 1;
    }
    plat_mutex_unlock(ring_mutex());
    return got;
}

int ring_count(int ch) {
    if (!ring_ch_ok(ch) || !lock_rings()) return 0;
    int n = g_rings[ch].count;
    plat_mutex_unlock(ring_mutex());
    return n;
}

tvx_thid drv_start_channel_thread(int ch, std::function<void()> body) {
    if (!ring_ch_ok(ch)) return 0;
    return start_owned_thread(&ID_secs_dvr[ch], std::move(body));
}

tvx_thid drv_start_socket_thread(int ch, std::function<void()> body) {
    if (!ring_ch_ok(ch)) return 0;
    return start_owned_thread(&ID_hsms_rcv[ch], std::move(body));
}

void drv_pause(int ch, int ms) {
    // The unsigned subtraction survives tick wraparound. For example, start 0xFFFFFFF0 and now
    // 0x10 give 32 ms elapsed.
    const uint32_t start = plat_tick_ms();
    // The pause ends early on a driver stop or on a close request for this channel. Otherwise it
    // sleeps in 10 ms steps until ms have passed.
    while (!drv_stop_req && !(ring_ch_ok(ch) && (dvr_tab[ch].flags & DVF_CLOSE_REQ)) &&
           static_cast<int>(plat_tick_ms() - start) < ms)
        plat_sleep(10);
}

void log_open_info(int ch, int cfg_ch) {
    if (!ring_ch_ok(cfg_ch)) return;
    const ch_conf &c = ch_conf_tab[cfg_ch];
    // Every kind at or above CH_HSMS_ACTIVE is logged as HSMS, and every kind below it as SECS.
    if (c.kind >= CH_HSMS_ACTIVE) {
        const bool gs = (c.hsms_flags & HSF_GS) != 0;
        Kprintf("*- [ CH=%d HSMS ｵｰﾌﾟﾝ情報 ] ------------------*", ch);
        Kprintf("    Session   : %s", gs ? "GS" : "SS");
        Kprintf("    Mode      : %s", c.kind == CH_HSMS_ACTIVE    ? "ACTIVE"
                                      : c.kind == CH_HSMS_PASSIVE ? "PASSIVE"
                                                                  : "REMOTE ACTIVE");
        // The two id bytes are printed as hex, high byte first.
        Kprintf("    SessionID : %02x%02x", c.dvid_h, c.dvid_l);
        if (gs)
            Kprintf("    Close MSG : %s",
                    (c.hsms_flags & HSF_DESELECT) ? "Deselect.req" : "Separate.req");
        Kprintf("    Port      : %u", c.port);
        // An active channel logs its server name, while other modes log the IP address. Both are
        // cut at 32 characters.
        if (c.kind == CH_HSMS_ACTIVE) Kprintf("    SvrAddr   : %.32s", c.svr_name);
        else Kprintf("    IPaddr    : %.32s", c.ip);
        // Timer Tn is stored at T[n-1]. HSMS logs T3 and T5 to T8, and SECS logs T1 to T4.
        Kprintf("    T3        : %4d x 100 ms", c.T[2]);
        for (int t = 5; t <= 8; t++) Kprintf("    T%d        : %4d x 100 ms", t, c.T[t - 1]);
        Kprintf("    LINKTEST  : %d sec     ", c.linktest);
    } else {
        Kprintf("*- [ CH=%d SECS ｵｰﾌﾟﾝ情報 ] ------------------*", ch);
        Kprintf("    M/S       : %s", c.kind == CH_SECS_SLAVE ? "SLAVE" : "MASTER");
        Kprintf("    DVID      : %02x%02x", c.dvid_h, c.dvid_l);
        Kprintf("    Baud Rate : %u", c.baud);
        Kprintf("    Port      : COM%d", c.port);
        Kprintf("    Retry     : %d", c.retry);
        for (int t = 1; t <= 4; t++) Kprintf("    T%d        : %4d x 100 ms", t, c.T[t - 1]);
    }
    Kprintf("    WBLK_CK   : %s", on_off(c.wblk_ck));
    Kprintf("    DVID_CK   : %s", on_off(c.dvid_ck));
    Kprintf("    S9F0      : %s", on_off(c.s9f0_rsp));
    Kprintf("    S9F1      : %s", on_off(c.s9f1_rsp));
    Kprintf("    S9F9      : %s", on_off(c.s9f9_rsp));
    Kprintf("    S9F11     : %s", on_off(c.s9f11_rsp));
    Kprintf("*--------------------------------------------*");
}
