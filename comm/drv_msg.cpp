// Message handling of the manager thread: message slots, the send and
// received lists, the callers' waits, system bytes, reply matching, the
// reply timer T3 and the inter-block timer T4, device id checks, the
// automatic stream 9 messages, and SECS-I block split and join.
#include "drv_internal.h"
#include "traffic_log.h"
#include "tvxcore.h"

#include <cstdio>
#include <cstring>

namespace {

// Slot states.
#define SMS_SENDING   0x01
#define SMS_RECEIVING 0x02
#define SMS_COMPLETE  0x04   // received whole, waiting for delivery: never joined to
#define SMS_TIMER     0x08

// Request kinds of a slot.
#define SK_SEND     1
#define SK_SENDRECV 2
#define SK_S9       4

// Wait tables of a channel.
enum wait_table { WT_RECV, WT_SEND, WT_SENDRECV };

#define BLOCK_DATA 244   // data bytes of a full SECS-I block
#define REPLY_TIMERS 320

struct msg_slot {
    int state;
    uint8_t kind;
    int ch;
    uint16_t blocks;              // blocks handed out / joined so far
    unsigned char head[10];       // header of the current block
    unsigned char block[256];     // block being sent (SECS-I)
    int block_len;
    unsigned char *msg;           // whole message
    int len;
    int left;                     // bytes not yet handed out
    int wait;                     // wait index, -1 none
    int serial;                   // HSMS connection the message belongs to
};

struct reply_timer {
    uint8_t used;
    uint8_t kind;                 // 0 send request, 1 send and wait
    uint8_t ch;
    unsigned char head[10];       // the primary's header, R-bit cleared
    int wait;                     // send-and-wait entry (kind 1)
};

msg_slot g_slots[DRV_SLOTS];
std::atomic<int> g_slot_len[DRV_SLOTS];     // read by TVX_RecvCk on other threads
std::atomic<int> g_slot_flags[DRV_SLOTS];   // the state, read by disp_dvr_info
// Uses of each slot: the token a channel thread returns with a send
// result names the slot and its use, so a late result for a message that
// was cleaned up never answers the slot's next message.
unsigned g_slot_use[DRV_SLOTS];
reply_timer g_rt[REPLY_TIMERS];
// Timer keys carry the entry and a count of its timers, so an expiry that
// was queued before its timer ended cannot hit the entry's next use.
unsigned g_slot_tgen[DRV_SLOTS];
unsigned g_rt_gen[REPLY_TIMERS];
#define KEY_BITS 9   // entries below 512

int timer_key(int entry, unsigned gen) { return entry | static_cast<int>((gen & 0x3FFFF) << KEY_BITS); }
int key_entry(int key) { return key & ((1 << KEY_BITS) - 1); }
unsigned key_gen(int key) { return static_cast<unsigned>(key >> KEY_BITS) & 0x3FFFF; }
int block_key(int slot) { return timer_key(slot, g_slot_tgen[slot]); }
int reply_key(int e) { return timer_key(e, g_rt_gen[e]); }
int slot_token(int slot) { return timer_key(slot, g_slot_use[slot]); }

int cfg_of(int ch) {
    const int c = dvr_tab[ch].conf_ch;
    return drv_ch_ok(c) ? c : ch;
}

bool secs1(int ch) { return ch_conf_tab[ch].kind <= CH_SECS_SLAVE; }

uint32_t sys4(const unsigned char *h) {
    return (uint32_t(h[6]) << 24) | (uint32_t(h[7]) << 16) | (uint32_t(h[8]) << 8) | h[9];
}

bool is_reply(const unsigned char *h) { return (h[3] & 1) == 0 && !(h[2] & 0x80); }

drv_wait *wait_tab(int ch, int t) {
    dvr_blk &b = dvr_tab[ch];
    return t == WT_RECV ? b.recv_wait : t == WT_SEND ? b.send_wait : b.sendrecv_wait;
}

void complete_wait(int ch, int t, int w, int status) {
    if (w < 0 || w >= DRV_WAITS) return;
    drv_wait &x = wait_tab(ch, t)[w];
    if (!x.state) return;
    x.state = 0;
    x.slot = DRV_NO_SLOT;
    drv_complete(&x.req, status);
}

// ---- Slots and lists ----------------------------------------------------------

void set_state(int i, int state) {
    g_slots[i].state = state;
    g_slot_flags[i] = state;
}

int take_slot(void) {
    for (int i = 0; i < DRV_SLOTS; i++) {
        if (!g_slots[i].state) {
            g_slot_use[i]++;
            return i;
        }
    }
    Kprintf("!!!! sm_tab over flow\n");
    return -1;
}

void free_slot(int i) {
    if (i < 0 || i >= DRV_SLOTS) return;
    msg_slot &s = g_slots[i];
    if (s.state & SMS_TIMER) cancel_timer(plat_thread_id(), block_key(i), TMA_BLOCK);
    if (s.msg) k_free(s.msg);
    memset(&s, 0, sizeof s);
    s.wait = -1;
    g_slot_len[i] = 0;
    g_slot_flags[i] = 0;
}

// Hands a slot's next block (SECS-I, a copy) or its message (HSMS: the
// buffer itself, whose header stays in the slot) to the channel thread; the
// record owns what it carries, so the slot may be freed (a clean-up) while
// the thread still works on it.
bool post_to_link(int ch, int slot) {
    msg_slot &s = g_slots[slot];
    const bool block = secs1(ch);
    void *data = s.msg;
    int len = s.len;
    if (block) {
        data = k_malloc(s.block_len);
        memcpy(data, s.block, static_cast<size_t>(s.block_len));
        len = s.block_len;
    }
    if (post_drv_record(ID_secs_dvr[ch], block ? DRC_BLOCK : DRQ_SEND, data, len, slot_token(slot), s.serial,
                        ch)) {
        if (!block) s.msg = nullptr;
        return true;
    }
    if (block) k_free(data);
    return false;
}

// Lists are kept packed: used entries first, in order. Only the manager
// writes them; TVX_RecvCk reads the received list on callers' threads, so
// every entry is written whole.
void list_set(uint16_t *list, int i, uint16_t v) { __atomic_store_n(&list[i], v, __ATOMIC_RELEASE); }

bool list_append(uint16_t *list, int slot) {
    for (int i = 0; i < DRV_SLOTS; i++) {
        if (list[i] == DRV_NO_SLOT) {
            list_set(list, i, static_cast<uint16_t>(slot));
            return true;
        }
    }
    return false;
}

void list_remove_at(uint16_t *list, int at) {
    for (int i = at; i < DRV_SLOTS - 1; i++) list_set(list, i, list[i + 1]);
    list_set(list, DRV_SLOTS - 1, DRV_NO_SLOT);
}

// ---- Timers -----------------------------------------------------------------------

void mgr_timer_cb(tvx_thid, int key, int arg) {
    const int ch = arg >= 8 ? arg - 8 : 0;
    put_mgr_record(ch, DRC_TIMER, key, arg, 0);
}

void arm_block_timer(int slot, int ticks) {
    msg_slot &s = g_slots[slot];
    if (s.state & SMS_TIMER) cancel_timer(plat_thread_id(), block_key(slot), TMA_BLOCK);
    g_slot_tgen[slot]++;
    if (start_timer(plat_thread_id(), ticks, block_key(slot), mgr_timer_cb, TMA_BLOCK) >= 0)
        set_state(slot, s.state | SMS_TIMER);
    else
        set_state(slot, s.state & ~SMS_TIMER);
}

void cancel_block_timer(int slot) {
    msg_slot &s = g_slots[slot];
    if (!(s.state & SMS_TIMER)) return;
    cancel_timer(plat_thread_id(), block_key(slot), TMA_BLOCK);
    set_state(slot, s.state & ~SMS_TIMER);
}

void arm_reply_timer(int ch, int kind, const unsigned char *head, int wait) {
    int e = 0;
    while (e < REPLY_TIMERS && g_rt[e].used) e++;
    if (e == REPLY_TIMERS) {
        Kprintf("chn=%d T3 timer table overflow \n", ch);
        return;
    }
    reply_timer &t = g_rt[e];
    t.used = 1;
    t.kind = static_cast<uint8_t>(kind);
    t.ch = static_cast<uint8_t>(ch);
    memcpy(t.head, head, 10);
    t.head[0] &= 0x7F;
    t.wait = wait;
    g_rt_gen[e]++;
    if (start_timer(plat_thread_id(), ch_conf_tab[cfg_of(ch)].T[2], reply_key(e), mgr_timer_cb, TMA_REPLY(ch)) < 0)
        t.used = 0;
}

void end_reply_timer(int e) {
    reply_timer &t = g_rt[e];
    if (!t.used) return;
    cancel_timer(plat_thread_id(), reply_key(e), TMA_REPLY(t.ch));
    const int ch = t.ch;
    memset(&t, 0, sizeof t);
    drv_notify(ch, WM_T3_TIME, static_cast<tvx_wparam>(ch), 0);
}

// ---- Sending ----------------------------------------------------------------------

// Block n of a slot's message into its block buffer (SECS-I).
void build_block(msg_slot &s, int n) {
    const int off = 10 + (n - 1) * BLOCK_DATA;
    int data = s.len - off;
    if (data > BLOCK_DATA) data = BLOCK_DATA;
    if (data < 0) data = 0;
    const bool last = off + data >= s.len;
    memcpy(s.block, s.msg, 10);
    s.block[4] = static_cast<unsigned char>(((n >> 8) & 0x7F) | (last ? 0x80 : 0));
    s.block[5] = static_cast<unsigned char>(n & 0xFF);
    memcpy(s.block + 10, s.msg + off, static_cast<size_t>(data));
    s.block_len = 10 + data;
    memcpy(s.head, s.block, 10);
    s.left = s.len - off - data;
    s.blocks = static_cast<uint16_t>(n);
}

// A new sending slot with a private copy of the message: device id,
// system bytes of a primary, R-bit and first block set; serial names the
// HSMS connection it belongs to. -1 when none free.
int prepare_send(int ch, int kind, int wait, const void *data, int len, int serial) {
    const int i = take_slot();
    if (i < 0) return -1;
    msg_slot &s = g_slots[i];
    set_state(i, SMS_SENDING);
    s.serial = serial;
    s.kind = static_cast<uint8_t>(kind);
    s.ch = ch;
    s.wait = wait;
    s.len = len;
    s.msg = static_cast<unsigned char *>(k_malloc(len));
    memcpy(s.msg, data, static_cast<size_t>(len));
    // The device id the channel's messages are checked against.
    const ch_conf &c = ch_conf_tab[notice_ch(ch)];
    s.msg[0] = c.dvid_h;
    s.msg[1] = c.dvid_l;
    if ((s.msg[3] & 1) && (s.msg[2] & 0x7F) != 9) {
        const int n = drv_next_sysbyte(ch);
        s.msg[8] = static_cast<unsigned char>(n >> 8);
        s.msg[9] = static_cast<unsigned char>(n);
    }
    if (secs1(ch)) {
        if (ch_conf_tab[ch].kind == CH_SECS_MASTER) s.msg[0] |= 0x80;
        else s.msg[0] &= 0x7F;
        build_block(s, 1);
    } else {
        s.msg[4] = s.msg[5] = 0;
        memcpy(s.head, s.msg, 10);
        s.block_len = 0;
        s.left = 0;
        s.blocks = 1;
    }
    return i;
}

void finish_failed(int ch, int slot, int status);

// Hands the next message of the send list to the line unless the channel
// is held or busy.
void start_send(int ch) {
    dvr_blk &b = dvr_tab[ch];
    while (!(b.flags & DVF_SEND_HOLD) && !b.busy && b.send_list[0] != DRV_NO_SLOT) {
        const int slot = b.send_list[0];
        list_remove_at(b.send_list, 0);
        msg_slot &s = g_slots[slot];
        b.busy = 1;
        b.sending_slot = slot;
        const bool posted = post_to_link(ch, slot);
        if (posted && secs1(ch) && (s.block[4] & 0x80) && !setting_flag[ch][SF_NO_HOLD])
            b.flags |= DVF_SEND_HOLD;
        if (!posted) finish_failed(ch, slot, TVX_NOT_OPEN);
    }
}

void complete_slot_wait(const msg_slot &s, int status) {
    if (s.kind == SK_SEND) complete_wait(s.ch, WT_SEND, s.wait, status);
    else if (s.kind == SK_SENDRECV) complete_wait(s.ch, WT_SENDRECV, s.wait, status);
}

void finish_failed(int ch, int slot, int status) {
    dvr_blk &b = dvr_tab[ch];
    b.flags &= ~DVF_SEND_HOLD;
    complete_slot_wait(g_slots[slot], status);
    free_slot(slot);
    b.busy = 0;
    b.sending_slot = -1;
}

// Queues a message for sending; false when no slot is free.
bool queue_send(int ch, int kind, int wait, const void *data, int len, int serial) {
    const int slot = prepare_send(ch, kind, wait, data, len, serial);
    if (slot < 0) return false;
    if (kind == SK_SENDRECV) memcpy(dvr_tab[ch].saved_head[wait], g_slots[slot].msg, 10);
    if (wait >= 0) {
        drv_wait &w = wait_tab(ch, kind == SK_SEND ? WT_SEND : WT_SENDRECV)[wait];
        w.slot = static_cast<uint16_t>(slot);
    }
    if (!list_append(dvr_tab[ch].send_list, slot)) {
        free_slot(slot);
        return false;
    }
    start_send(ch);
    return true;
}

// Automatic stream 9 message about the offending header h: S9F0 is the
// header alone, the others carry the header as a 10-byte binary item. It
// goes out on the connection serial (HSMS) or not at all.
void send_s9(int ch, int function, const unsigned char *h, int serial) {
    unsigned char m[22];
    memcpy(m, h, 10);
    m[2] = 9;
    m[3] = static_cast<unsigned char>(function);
    m[4] = secs1(ch) ? 0x80 : 0;
    m[5] = secs1(ch) ? 1 : 0;
    int len = 10;
    if (function != 0) {
        m[10] = 0x21;
        m[11] = 0x0A;
        memcpy(m + 12, h, 10);
        len = 22;
    }
    queue_send(ch, SK_S9, -1, m, len, serial);
}

bool s9_allowed(int ch, uint8_t sw) { return sw && setting_flag[ch][SF_S9FX]; }

// ---- Delivery -------------------------------------------------------------------------

int find_sendrecv(int ch, const unsigned char *h) {
    const dvr_blk &b = dvr_tab[ch];
    for (int w = 0; w < DRV_WAITS; w++) {
        if (b.sendrecv_wait[w].state != 2) continue;
        const unsigned char *p = b.saved_head[w];
        if ((p[2] & 0x7F) != (h[2] & 0x7F)) continue;
        if (h[3] != 0 && p[3] + 1 != h[3]) continue;
        if (sys4(p) == sys4(h)) return w;
    }
    return -1;
}

// Copies a message into a waiting caller's buffer; the status to complete
// the wait with.
int copy_out(int ch, int t, int w, const msg_slot &s) {
    drv_wait &x = wait_tab(ch, t)[w];
    const int bi = t == WT_RECV ? 0 : 2;
    void *buf = reinterpret_cast<void *>(x.req.arg[bi]);
    const intptr_t size = x.req.arg[bi + 1];
    int *len_out = reinterpret_cast<int *>(x.req.arg[bi + 2]);
    if (!buf || size < s.len) return TVX_TOO_LONG;
    memcpy(buf, s.msg, static_cast<size_t>(s.len));
    if (len_out) *len_out = s.len;
    return TVX_OK;
}

void deliver(int ch) {
    dvr_blk &b = dvr_tab[ch];
    for (int i = 0; i < DRV_SLOTS && b.recv_list[i] != DRV_NO_SLOT;) {
        const int slot = b.recv_list[i];
        const msg_slot &s = g_slots[slot];
        int t = -1, w = -1;
        if (is_reply(s.msg) && (s.msg[2] & 0x7F) != 9) {
            w = find_sendrecv(ch, s.msg);
            if (w >= 0) t = WT_SENDRECV;
        }
        if (t < 0) {
            for (int k = 0; k < DRV_WAITS; k++) {
                if (b.recv_wait[k].state == 1) {
                    t = WT_RECV;
                    w = k;
                    break;
                }
            }
        }
        if (t < 0) {
            i++;
            continue;
        }
        if (t == WT_SENDRECV) {
            // The reply ends its own reply timer.
            for (int e = 0; e < REPLY_TIMERS; e++)
                if (g_rt[e].used && g_rt[e].ch == ch && g_rt[e].kind == 1 && g_rt[e].wait == w)
                    end_reply_timer(e);
        }
        const int status = copy_out(ch, t, w, s);
        // Off the list before the caller wakes: TVX_RecvCk must not show
        // the message it has just taken.
        list_remove_at(b.recv_list, i);
        free_slot(slot);
        complete_wait(ch, t, w, status);
    }
}

// ---- Receiving ------------------------------------------------------------------------

void complete_received(int ch, int slot) {
    msg_slot &s = g_slots[slot];
    dvr_blk &b = dvr_tab[ch];
    b.flags &= ~DVF_SEND_HOLD;
    cancel_block_timer(slot);
    set_state(slot, SMS_RECEIVING | SMS_COMPLETE);
    unsigned char *h = s.msg;
    drvlog_put_traffic(ch, TLOG_RECV, s.msg, s.len);

    const int stream = h[2] & 0x7F;
    // A reply (or S9F1) ends the reply timer of a plain send; the reply of
    // a send-and-wait ends its timer when it is handed over.
    if (is_reply(h) || (stream == 9 && h[3] == 1)) {
        for (int e = 0; e < REPLY_TIMERS; e++) {
            if (g_rt[e].used && g_rt[e].ch == ch && g_rt[e].kind == 0 && sys4(g_rt[e].head) == sys4(h)) {
                end_reply_timer(e);
                break;
            }
        }
    }
    if (stream != 9) {
        const ch_conf &n = ch_conf_tab[notice_ch(ch)];
        const bool ok = secs1(ch) ? ((h[0] & 0x7F) == (n.dvid_h & 0x7F) && h[1] == n.dvid_l)
                                  : (h[0] == n.dvid_h && h[1] == n.dvid_l);
        if (!ok) {
            Kprintf("CH-%d S%dF%d received, DeviceID error", notice_ch(ch), stream, h[3]);
            if (s9_allowed(ch, ch_conf_tab[cfg_of(ch)].s9f1_rsp)) send_s9(ch, 1, h, s.serial);
            free_slot(slot);
            return;
        }
    }
    if (ch_conf_tab[ch].s9f11_rsp && s.len > ch_conf_tab[ch].s9f11_size) {
        send_s9(ch, 11, h, s.serial);
        free_slot(slot);
        return;
    }
    g_slot_len[slot] = s.len;   // before the list shows the slot to TVX_RecvCk
    if (!list_append(b.recv_list, slot)) {
        Kprintf("!!!! CH-%d received list full : message dropped", ch);
        free_slot(slot);
        return;
    }
    deliver(ch);
}

// A free slot taking a received message (its first frame or block) of
// the channel, else -1 with data freed.
int start_received(int ch, unsigned char *data, int len, int serial) {
    const int slot = take_slot();
    if (slot < 0) {
        k_free(data);
        return -1;
    }
    msg_slot &s = g_slots[slot];
    set_state(slot, SMS_RECEIVING);
    s.serial = serial;
    s.ch = ch;
    s.wait = -1;
    s.msg = data;
    s.len = len;
    memcpy(s.head, data, 10);
    return slot;
}

// A frame (HSMS) or block (SECS-I) from the channel thread; data is the
// manager's to free.
void on_received(int ch, unsigned char *data, int len, int serial) {
    if (!data) return;
    if (len < 10 || (secs1(ch) && len > 254)) {
        k_free(data);
        return;
    }
    if (!secs1(ch)) {
        const int slot = start_received(ch, data, len, serial);
        if (slot >= 0) complete_received(ch, slot);
        return;
    }

    const unsigned char *h = data;
    const int blkno = ((h[4] & 0x7F) << 8) | h[5];
    const bool ebit = (h[4] & 0x80) != 0;
    dvr_blk &b = dvr_tab[ch];
    int slot = -1;
    for (int i = 0; i < DRV_SLOTS; i++) {
        const msg_slot &s = g_slots[i];
        if ((s.state & SMS_RECEIVING) && !(s.state & SMS_COMPLETE) && s.ch == ch &&
            (s.head[0] & 0x7F) == (h[0] & 0x7F) &&
            s.head[1] == h[1] && s.head[2] == h[2] && s.head[3] == h[3] && sys4(s.head) == sys4(h)) {
            slot = i;
            break;
        }
    }
    if (slot < 0) {
        if (blkno > 1) {
            Kprintf("CH-%d 不正ﾌﾞﾛｯｸ番号ﾒｯｾｰｼﾞ受信、捨てます。", ch);
            if (ebit && s9_allowed(ch, ch_conf_tab[ch].s9f0_rsp)) send_s9(ch, 0, h, serial);
            b.flags &= ~DVF_SEND_HOLD;
            k_free(data);
            return;
        }
        slot = start_received(ch, data, len, serial);
        if (slot < 0) return;
        g_slots[slot].blocks = 1;
        if (ebit) {
            complete_received(ch, slot);
        } else if ((h[5] & 0xFF) != 0 && (h[5] & 0xFF) != 1) {
            free_slot(slot);
        } else {
            if (!setting_flag[ch][SF_NO_HOLD]) b.flags |= DVF_SEND_HOLD;
            arm_block_timer(slot, ch_conf_tab[cfg_of(ch)].T[3]);
        }
        return;
    }
    msg_slot &s = g_slots[slot];
    cancel_block_timer(slot);
    const int expect = s.blocks + 1;
    if (blkno != expect) {
        Kprintf("CH=%d blkno ERROR rcvd=%d(x%x), expect=%d(x%x) ", ch, blkno, blkno, expect, expect);
        E_hex_dump("header : ", h, 10);
        arm_block_timer(slot, ch_conf_tab[cfg_of(ch)].T[3]);
        k_free(data);
        return;
    }
    s.msg = static_cast<unsigned char *>(k_realloc(s.msg, s.len + len - 10));
    memcpy(s.msg + s.len, data + 10, static_cast<size_t>(len - 10));
    s.len += len - 10;
    memcpy(s.head, h, 10);
    s.blocks = static_cast<uint16_t>(blkno);
    k_free(data);
    if (ebit) complete_received(ch, slot);
    else arm_block_timer(slot, ch_conf_tab[cfg_of(ch)].T[3]);
}

// ---- Timers firing ------------------------------------------------------------------

void on_reply_timeout(int ch, int key) {
    const int e = key_entry(key);
    if (e >= REPLY_TIMERS || key_gen(key) != (g_rt_gen[e] & 0x3FFFF) || !g_rt[e].used || g_rt[e].ch != ch)
        return;
    reply_timer t = g_rt[e];
    memset(&g_rt[e], 0, sizeof g_rt[e]);
    drv_notify(ch, WM_T3_TIME, static_cast<tvx_wparam>(ch), 0);

    char text[160];
    char stamp[32];
    FormatDateTimeExt(stamp, "MM.DD HH:NN:SS.CC");
    stamp[15] = 0;   // cut before the hundredths
    const unsigned char *h = t.head;
    snprintf(text, sizeof text, "%sCH-%d T3 Timeout S%dF%d system bytes = %02x%02x%02x%02x", stamp,
             notice_ch(ch), h[2] & 0x7F, h[3], h[6], h[7], h[8], h[9]);
    drv_notify(ch, WM_MEMO_TEXT, static_cast<tvx_wparam>(ch),
               reinterpret_cast<tvx_lparam>(strlen(text) > 6 ? text + 6 : text));
    Tprintf("%s", text);
    if (s9_allowed(ch, ch_conf_tab[cfg_of(ch)].s9f9_rsp)) send_s9(ch, 9, h, dvr_tab[ch].conn_serial);

    const uint32_t sys = sys4(h);
    dvr_blk &b = dvr_tab[ch];
    if (t.kind == 1) {
        const int w = t.wait;
        if (w >= 0 && w < DRV_WAITS && b.sendrecv_wait[w].state == 2 && sys4(b.saved_head[w]) == sys) {
            drv_wait &x = b.sendrecv_wait[w];
            if (x.req.arg[2] && x.req.arg[3] >= 4) {
                const int v = static_cast<int>(sys);
                memcpy(reinterpret_cast<void *>(x.req.arg[2]), &v, sizeof v);
            }
            complete_wait(ch, WT_SENDRECV, w, TVX_T3_TIMEOUT);
        }
    } else {
        for (int w = 0; w < DRV_WAITS; w++) {
            if (b.recv_wait[w].state != 1) continue;
            if (int *len = reinterpret_cast<int *>(b.recv_wait[w].req.arg[2]))
                *len = static_cast<int>(sys);
            complete_wait(ch, WT_RECV, w, TVX_T3_TIMEOUT);
            break;
        }
    }
}

void on_block_timeout(int key) {
    const int slot = key_entry(key);
    if (key_gen(key) != (g_slot_tgen[slot] & 0x3FFFF)) return;
    msg_slot &s = g_slots[slot];
    if (!(s.state & SMS_TIMER)) return;
    set_state(slot, s.state & ~SMS_TIMER);
    const int ch = s.ch;
    if (s.state & SMS_SENDING) {   // a block held back by a line test
        post_to_link(ch, slot);
        return;
    }
    const int expect = s.blocks + 1;
    Kprintf("CH-%d T4 timeout expect blkno=%d(x%x)", ch, expect, expect);
    dvr_tab[ch].flags &= ~DVF_SEND_HOLD;
    free_slot(slot);
    start_send(ch);
}

int free_wait(const drv_wait *tab) {
    for (int w = 0; w < DRV_WAITS; w++)
        if (!tab[w].state) return w;
    return -1;
}

}  // namespace

int drv_next_sysbyte(int ch) {
    if (ch < 0 || ch > TVX_MAX_CH) return 1;
    std::atomic<int> &c = dvr_tab[ch].sysbyte;
    int cur = c.load(), next;
    do {
        next = cur >= 32767 || cur < 1 ? 1 : cur + 1;
    } while (!c.compare_exchange_weak(cur, next));
    return next;
}

void mgr_msg_init(void) {
    for (int i = 0; i < DRV_SLOTS; i++) {
        if (g_slots[i].msg) k_free(g_slots[i].msg);
        memset(&g_slots[i], 0, sizeof g_slots[i]);
        g_slots[i].wait = -1;
        g_slot_len[i] = 0;
        g_slot_flags[i] = 0;
    }
    memset(g_rt, 0, sizeof g_rt);
}

void mgr_on_request(const dvr_req *r) {
    const int ch = r->ch;
    const int code = r->code & ~DRQ_WAIT;
    dvr_blk &b = dvr_tab[ch];
    if (code == DRQ_RECV) {
        const int w = free_wait(b.recv_wait);
        if (w < 0) {
            drv_complete(r, TVX_NO_RECV_SLOT);
            return;
        }
        b.recv_wait[w].state = 1;
        b.recv_wait[w].slot = DRV_NO_SLOT;
        b.recv_wait[w].req = *r;
        deliver(ch);
        return;
    }
    const bool sr = code == DRQ_SENDRECV;
    drv_wait *tab = sr ? b.sendrecv_wait : b.send_wait;
    const int w = free_wait(tab);
    const int len = static_cast<int>(r->arg[1]);
    if (w < 0 || !r->arg[0] || len < 10) {
        drv_complete(r, w < 0 ? TVX_NO_SEND_SLOT : TVX_FAILURE);
        return;
    }
    tab[w].state = 1;
    tab[w].req = *r;
    tab[w].slot = DRV_NO_SLOT;
    if (!queue_send(ch, sr ? SK_SENDRECV : SK_SEND, w, reinterpret_cast<const void *>(r->arg[0]), len,
                    dvr_tab[ch].conn_serial))
        complete_wait(ch, sr ? WT_SENDRECV : WT_SEND, w, TVX_NO_SEND_SLOT);
}

void mgr_on_received(const dvr_req *r) {
    unsigned char *data = reinterpret_cast<unsigned char *>(r->arg[0]);
    if (!drv_ch_ok(r->ch)) {
        if (data) k_free(data);
        return;
    }
    // A channel that closed meanwhile: no one will read it.
    if (!(dvr_tab[r->ch].flags & DVF_OPEN)) {
        if (data && r->arg[1] >= 10) log_unselected_drop(r->ch, data);
        if (data) k_free(data);
        return;
    }
    on_received(r->ch, data, static_cast<int>(r->arg[1]), static_cast<int>(r->arg[2]));
    start_send(r->ch);
}

void mgr_on_send_done(const dvr_req *r) {
    const int ch = r->ch;
    if (!drv_ch_ok(ch)) return;
    dvr_blk &b = dvr_tab[ch];
    const int slot = b.sending_slot;
    if (slot < 0 || static_cast<int>(r->arg[1]) != slot_token(slot)) return;
    const int status = static_cast<int>(r->arg[0]);
    if (status != 0) {
        finish_failed(ch, slot, status);
        start_send(ch);
        return;
    }
    msg_slot &s = g_slots[slot];
    if (secs1(ch)) {
        if (s.left > 0) {
            build_block(s, s.blocks + 1);
            if (test_item[ch] == 12) {
                Kprintf("CH-%d SECS 通信ﾃｽﾄ ﾏﾙﾁﾌﾞﾛｯｸT4ﾀｲﾑｱｳﾄﾃｽﾄ実施 st=%d", ch, link_state(ch));
                test_item[ch] = 0;
                drv_notify(ch, WM_COMM_TEST_DONE, static_cast<tvx_wparam>(ch), 0);
                arm_block_timer(slot, ch_conf_tab[cfg_of(ch)].T[3] + 20);
            } else if (!post_to_link(ch, slot)) {
                finish_failed(ch, slot, TVX_NOT_OPEN);
            }
            return;
        }
        b.flags &= ~DVF_SEND_HOLD;
        drvlog_put_traffic(ch, TLOG_SEND, s.msg, s.len);
    }
    // The message's header: SECS-I keeps the message; an HSMS message went
    // to the link, its header stays in the slot.
    const unsigned char *head = secs1(ch) ? s.msg : s.head;
    if (s.kind == SK_SEND) {
        complete_wait(ch, WT_SEND, s.wait, TVX_OK);
        if (head[2] & 0x80) arm_reply_timer(ch, 0, head, -1);
    } else if (s.kind == SK_SENDRECV) {
        if (s.wait >= 0 && b.sendrecv_wait[s.wait].state == 1) {
            b.sendrecv_wait[s.wait].state = 2;
            arm_reply_timer(ch, 1, head, s.wait);
        }
    }
    free_slot(slot);
    b.busy = 0;
    b.sending_slot = -1;
    deliver(ch);   // a reply that came before the send was confirmed
    start_send(ch);
}

void mgr_on_timer(const dvr_req *r) {
    const int key = static_cast<int>(r->arg[0]);
    const int arg = static_cast<int>(r->arg[1]);
    if (arg == TMA_BLOCK) on_block_timeout(key);
    else if (arg >= 8 && drv_ch_ok(arg - 8)) on_reply_timeout(arg - 8, key);
}

void mgr_on_linktest_result(const dvr_req *) {}

void mgr_cleanup_now(int ch) {
    if (!drv_ch_ok(ch)) return;
    dvr_blk &b = dvr_tab[ch];
    for (int i = 0; i < DRV_SLOTS; i++) {
        if (b.send_list[i] != DRV_NO_SLOT) free_slot(b.send_list[i]);
        if (b.recv_list[i] != DRV_NO_SLOT) free_slot(b.recv_list[i]);
        list_set(b.send_list, i, DRV_NO_SLOT);
        list_set(b.recv_list, i, DRV_NO_SLOT);
    }
    for (int w = 0; w < DRV_WAITS; w++) {
        complete_wait(ch, WT_RECV, w, TVX_NOT_OPEN);
        complete_wait(ch, WT_SEND, w, TVX_NOT_OPEN);
        complete_wait(ch, WT_SENDRECV, w, TVX_NOT_OPEN);
    }
    for (int i = 0; i < DRV_SLOTS; i++)
        if (g_slots[i].state && g_slots[i].ch == ch) free_slot(i);
    for (int e = 0; e < REPLY_TIMERS; e++) {
        if (!g_rt[e].used || g_rt[e].ch != ch) continue;
        cancel_timer(plat_thread_id(), reply_key(e), TMA_REPLY(ch));
        memset(&g_rt[e], 0, sizeof g_rt[e]);
    }
    b.busy = 0;
    b.sending_slot = -1;
    b.flags &= ~DVF_SEND_HOLD;
}

void mgr_channel_cleanup(int ch) {
    if (!drv_ch_ok(ch)) return;
    const tvx_thid mgr = ID_secs_mgr;
    if (!mgr || mgr == plat_thread_id()) {
        mgr_cleanup_now(ch);
        return;
    }
    put_mgr_record_wait(ch, DRC_CLEANUP, 0, 0, 0);
}

void log_unselected_drop(int ch, const unsigned char *h) {
    Kprintf("CH-%d S%dF%d received, channel not selected : dropped", ch, h[2] & 0x7F, h[3]);
}

int mgr_slots_used(void) {
    int n = 0;
    for (int i = 0; i < DRV_SLOTS; i++)
        if (g_slot_flags[i]) n++;
    return n;
}

void mgr_print_slots(void) {
    Kprintf("    sm_tab : %d of %d slots in use", mgr_slots_used(), DRV_SLOTS);
    for (int i = 0; i < DRV_SLOTS; i++) {
        const int f = g_slot_flags[i];
        if (f) Kprintf("    sm_tab[%d] flags = x%02x", i, f);
    }
}

int mgr_slot_length(int slot) {
    return slot >= 0 && slot < DRV_SLOTS ? g_slot_len[slot].load() : 0;
}
