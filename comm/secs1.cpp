// SECS-I link: the channel thread runs the block transfer byte by byte
// (line bid, length, block, checksum, ACK/NAK, T1, T2, retries, contention)
// and the line test items. Whole blocks go to and come from the manager.
#include "secs1.h"
#include "traffic_log.h"
#include "tvxcore.h"

#include <cstring>

namespace {

enum : unsigned char { ENQ = 0x05, EOT = 0x04, ACK = 0x06, NAK = 0x15 };

// Link states.
enum { ST_IDLE = 0, ST_WAIT_LEN = 1, ST_RECV_BLOCK = 2, ST_RECV_CKSM = 3, ST_WAIT_EOT = 10,
       ST_WAIT_ACK = 12 };

// Timer kinds (T1, T2). The id given to the timer list also carries a
// generation, so that an expiry already posted when the timer was
// cancelled is told from the running timer's.
enum { TK_T1 = 0, TK_T2 = 1 };
#define TID(kind, gen) ((kind) + 16 * (gen))

struct secs_ch {
    // Pending block, copied from the manager's record.
    unsigned char block[256];
    int block_len = 0;
    intptr_t slot = 0;
    bool pending = false;
    bool may_send = false;
    int retry = 0;
    unsigned short cksum = 0;   // of the pending block
    // Block being received.
    unsigned char rbuf[256];
    int rlen = 0;        // announced length
    int rcount = 0;      // bytes taken
    unsigned sum = 0;
    int ck_count = 0;
    unsigned char ck[2] = {0};
    unsigned char last_head[10] = {0};
    bool have_last = false;
    bool enq_pending = false;
    bool close_req = false;
    // Timers.
    int gen[2] = {0, 0};
    bool running[2] = {false, false};
};

secs_ch g_s[DRV_CH_ROWS];

const ch_conf &conf(int ch) { return ch_conf_tab[ch]; }
int state(int ch) { return link_state(ch); }
void set_state(int ch, int st) { set_link_state(ch, st); }

bool ending(int ch) {
    return drv_stop_req || g_s[ch].close_req || (dvr_tab[ch].flags & DVF_CLOSE_REQ);
}

// ---- Timers -------------------------------------------------------------------------

void timer_start(int ch, int kind) {
    secs_ch &s = g_s[ch];
    if (s.running[kind]) cancel_ch_timer(ch, TID(kind, s.gen[kind]));
    s.gen[kind] = (s.gen[kind] + 1) & 0xFFFF;
    s.running[kind] = true;
    start_ch_timer(ch, kind, TID(kind, s.gen[kind]));   // T1 is timer 0, T2 timer 1
}

void timer_cancel(int ch, int kind) {
    secs_ch &s = g_s[ch];
    if (!s.running[kind]) return;
    cancel_ch_timer(ch, TID(kind, s.gen[kind]));
    s.running[kind] = false;
}

// The kind of a timer record that belongs to a running timer, else -1.
int timer_fired(int ch, int id) {
    secs_ch &s = g_s[ch];
    const int kind = id & 15;
    if ((kind != TK_T1 && kind != TK_T2) || !s.running[kind] || id != TID(kind, s.gen[kind])) return -1;
    s.running[kind] = false;
    return kind;
}

// ---- Line ---------------------------------------------------------------------------

void line_event(int ch, bool sent, const char *name) {
    drvlog_put_line_event(ch, sent ? TLOG_LINE_SEND : TLOG_LINE_RECV, name);
}

// Bytes to the line; each goes to the window under setting flag 13.
int line_write(int ch, const unsigned char *p, int n) {
    const int rc = secs_port_write(ch, p, n);
    if (rc != SP_OK) {
        Kprintf("!! CH-%d : SECS write error %d (%d bytes)", ch, rc, n);
        return rc;
    }
    if (setting_flag[ch][SF_LINE_MON])
        for (int i = 0; i < n; i++) drv_notify(ch, WM_LINE_BYTE, 1, p[i]);
    return rc;
}

void send_code(int ch, unsigned char c, const char *name) {
    line_write(ch, &c, 1);
    line_event(ch, true, name);
}

int block_number(const unsigned char *h) { return ((h[4] & 0x7F) << 8) | h[5]; }

void txt_event(int ch, bool sent, const unsigned char *h) {
    char t[24];
    snprintf(t, sizeof t, "TXT(%d)", block_number(h));
    line_event(ch, sent, t);
}

// ---- Test items ---------------------------------------------------------------------

struct test_line {
    int item;
    const char *text;
    bool once;
};

const test_line k_tests[] = {
    {1, "CH-%d SECS 通信ﾃｽﾄ 送信T1ﾀｲﾑｱｳﾄﾃｽﾄ実施 st=%d", false},
    {2, "CH-%d SECS 通信ﾃｽﾄ 送信T1ﾀｲﾑｱｳﾄ・ﾘﾄﾗｲﾃｽﾄ実施 st=%d", true},
    {3, "CH-%d SECS 通信ﾃｽﾄ EOT応答T2ﾀｲﾑｱｳﾄﾃｽﾄ実施 st=%d", false},
    {4, "CH-%d SECS 通信ﾃｽﾄ EOT応答T2ﾀｲﾑｱｳﾄ・ﾘﾄﾗｲﾃｽﾄ実施 st=%d", true},
    {5, "CH-%d SECS 通信ﾃｽﾄ ACK応答T2ﾀｲﾑｱｳﾄﾃｽﾄ実施 st=%d", false},
    {6, "CH-%d SECS 通信ﾃｽﾄ ACK応答T2ﾀｲﾑｱｳﾄ・ﾘﾄﾗｲﾃｽﾄ実施 st=%d", true},
    {7, "CH-%d SECS 通信ﾃｽﾄ NAK応答ﾃｽﾄ実施 st=%d", false},
    {8, "CH-%d SECS 通信ﾃｽﾄ NAK応答・ﾘﾄﾗｲﾃｽﾄ実施 st=%d", true},
    {9, "CH-%d SECS 通信ﾃｽﾄ CKSMｴﾗｰ発生,NAK応答期待ﾃｽﾄ実施 st=%d", false},
    {10, "CH-%d SECS 通信ﾃｽﾄ CKSMｴﾗｰ発生,NAK応答期待・ﾘﾄﾗｲﾃｽ実施 st=%d", true},
    {13, "CH-%d SECS 通信ﾃｽﾄ ENQ衝突ﾃｽﾄ実施 st=%d", true},
    {14, "CH-%d SECS 通信ﾃｽﾄ 無応答T2ﾀｲﾑｱｳﾄﾃｽﾄ実施 st=%d", false},
};

// When the channel's test item is a or b, its step comes: the item's line
// with the link state, a one-shot item is cleared and the window told.
// Returns the item, or 0.
int test_step(int ch, int a, int b, int c = -1, int d = -1) {
    const int item = test_item[ch];
    if (item <= 0 || (item != a && item != b && item != c && item != d)) return 0;
    for (const test_line &t : k_tests) {
        if (t.item != item) continue;
        Kprintf(t.text, ch, state(ch));
        if (t.once) {
            test_item[ch] = 0;
            drv_notify(ch, WM_COMM_TEST_DONE, static_cast<tvx_wparam>(ch), 0);
        }
    }
    return item;
}

// ---- Sending ------------------------------------------------------------------------

void send_finished(int ch, int status) {
    secs_ch &s = g_s[ch];
    s.pending = false;
    put_mgr_record_wait(ch, DRC_SEND_DONE, status, s.slot, 0);
}

void bid(int ch) {
    send_code(ch, ENQ, "ENQ");
    timer_start(ch, TK_T2);
    set_state(ch, ST_WAIT_EOT);
}

void start_sending(int ch) {
    secs_ch &s = g_s[ch];
    unsigned sum = 0;
    for (int i = 0; i < s.block_len; i++) sum += s.block[i];
    s.cksum = static_cast<unsigned short>(sum);
    s.retry = 0;
    s.may_send = false;
    bid(ch);
}

// A retry after T2 or NAK: the bid again, or the end of the send with 4.
void retry_or_fail(int ch, const char *over_text) {
    secs_ch &s = g_s[ch];
    s.retry++;
    if (s.retry > conf(ch).retry) {
        Kprintf(over_text, ch);
        set_state(ch, ST_IDLE);
        send_finished(ch, TVX_RETRY_OVER);
        return;
    }
    bid(ch);
}

// The peer's EOT: length, block and checksum.
void send_block(int ch) {
    secs_ch &s = g_s[ch];
    unsigned char out[1 + 254 + 2];
    const int n = s.block_len;
    out[0] = static_cast<unsigned char>(n);
    memcpy(out + 1, s.block, static_cast<size_t>(n));
    if (test_step(ch, 1, 2)) {
        line_write(ch, out, n);   // the block less its last byte, no checksum
        txt_event(ch, true, s.block);
        drv_pause(ch, conf(ch).T[0] * 100);
    } else {
        line_write(ch, out, n + 1);
        txt_event(ch, true, s.block);
        unsigned char ck[2] = {static_cast<unsigned char>(s.cksum >> 8), static_cast<unsigned char>(s.cksum)};
        if (test_step(ch, 9, 10)) ck[0]++;
        line_write(ch, ck, 2);
    }
    timer_start(ch, TK_T2);
    set_state(ch, ST_WAIT_ACK);
}

// ---- Receiving ----------------------------------------------------------------------

// The peer's ENQ in the idle state: EOT, unless a test item withholds it.
void answer_enq(int ch) {
    if (test_step(ch, 14, 3, 4, 13)) {
        set_state(ch, ST_IDLE);
        return;
    }
    send_code(ch, EOT, "EOT");
    timer_start(ch, TK_T2);
    set_state(ch, ST_WAIT_LEN);
}

void empty_ring(int ch) {
    unsigned char c;
    while (ring_get(ch, &c)) {
    }
}

void block_complete(int ch) {
    secs_ch &s = g_s[ch];
    const unsigned got = (unsigned(s.ck[0]) << 8) | s.ck[1];
    const unsigned want = s.sum & 0xFFFF;
    if (got != want) {
        const int bn = s.rlen >= 10 ? block_number(s.rbuf) : 0;
        Kprintf("CH-%d SECS recv CKSM error st=%d rcvd=x%x, expect=x%x blkno=%d(x%x)", ch, state(ch), got,
                want, bn, bn);
        E_hex_dump("rcvd data = ", s.rbuf, s.rlen);
        send_code(ch, NAK, "NAK");
        set_state(ch, ST_IDLE);
        return;
    }
    txt_event(ch, false, s.rbuf);
    if (test_step(ch, 5, 6)) {
        // no answer
    } else if (test_step(ch, 7, 8)) {
        send_code(ch, NAK, "NAK");
    } else {
        send_code(ch, ACK, "ACK");
    }
    if (!conf(ch).wblk_ck || !s.have_last || memcmp(s.last_head, s.rbuf, 10) != 0) {
        memcpy(s.last_head, s.rbuf, 10);
        s.have_last = true;
        void *copy = k_malloc(s.rlen);
        memcpy(copy, s.rbuf, static_cast<size_t>(s.rlen));
        if (!put_mgr_record_wait(ch, DRC_RECEIVED, reinterpret_cast<intptr_t>(copy), s.rlen, 0)) k_free(copy);
    } else {
        E_hex_dump("<--2重ﾌﾞﾛｯｸ検出, 廃棄しました。", s.rbuf, 10);
    }
    set_state(ch, ST_IDLE);
}

// One received byte by the link state.
void on_byte(int ch, unsigned char c) {
    secs_ch &s = g_s[ch];
    switch (state(ch)) {
    case ST_IDLE:
        if (c == ENQ) {
            line_event(ch, false, "ENQ");
            answer_enq(ch);
        }
        break;
    case ST_WAIT_LEN:
        timer_cancel(ch, TK_T2);
        if (c < 10 || c == 255) {
            empty_ring(ch);
            set_state(ch, ST_IDLE);
            break;
        }
        s.rlen = c;
        s.rcount = 0;
        s.sum = 0;
        timer_start(ch, TK_T1);
        set_state(ch, ST_RECV_BLOCK);
        break;
    case ST_RECV_BLOCK:
        timer_cancel(ch, TK_T1);
        s.rbuf[s.rcount++] = c;
        s.sum += c;
        // The rest that is already there.
        while (s.rcount < s.rlen && ring_get(ch, &c)) {
            s.rbuf[s.rcount++] = c;
            s.sum += c;
        }
        if (s.rcount >= s.rlen) {
            s.ck_count = 0;
            set_state(ch, ST_RECV_CKSM);
        }
        timer_start(ch, TK_T1);
        break;
    case ST_RECV_CKSM:
        timer_cancel(ch, TK_T1);
        s.ck[s.ck_count++] = c;
        if (s.ck_count < 2) timer_start(ch, TK_T1);
        else block_complete(ch);
        break;
    case ST_WAIT_EOT:
        if (c == EOT) {
            timer_cancel(ch, TK_T2);
            line_event(ch, false, "EOT");
            send_block(ch);
        } else if (c == ENQ) {
            line_event(ch, false, "ENQ");
            if (conf(ch).kind == CH_SECS_SLAVE) {
                // The slave gives up its bid; its block stays pending and
                // is bid again once the master's block is taken.
                timer_cancel(ch, TK_T2);
                set_state(ch, ST_IDLE);
                s.enq_pending = true;
            }
        }
        break;
    case ST_WAIT_ACK:
        if (c == ACK) {
            timer_cancel(ch, TK_T2);
            line_event(ch, false, "ACK");
            set_state(ch, ST_IDLE);
            send_finished(ch, TVX_OK);
        } else if (c == NAK) {
            timer_cancel(ch, TK_T2);
            line_event(ch, false, "NAK");
            retry_or_fail(ch, "CH-%d 送信 NAK受信ﾘﾄﾗｲｵｰﾊﾞｰｴﾗｰ発生");
        }
        break;
    default:
        set_state(ch, ST_IDLE);
        break;
    }
    if (state(ch) == ST_IDLE) s.may_send = true;
}

void handle_bytes(int ch) {
    secs_ch &s = g_s[ch];
    if (s.enq_pending) {
        s.enq_pending = false;
        answer_enq(ch);
        if (state(ch) == ST_IDLE) s.may_send = true;
    }
    unsigned char c;
    while (!s.enq_pending && ring_get(ch, &c)) on_byte(ch, c);
}

// ---- Records ------------------------------------------------------------------------

void on_timer(int ch, int id) {
    const int kind = timer_fired(ch, id);
    if (kind < 0) return;
    const int n = notice_ch(ch);
    char text[160];
    snprintf(text, sizeof text, kind == TK_T1 ? "CH-%d T1 ﾀｲﾑｱｳﾄが発生しました。" : "CH-%d T2 ﾀｲﾑｱｳﾄが発生しました。", n);
    bool logged = false;
    switch (state(ch)) {
    case ST_WAIT_LEN:
        strcat(text, "(recv-wait len)");
        set_state(ch, ST_IDLE);
        break;
    case ST_RECV_BLOCK:
    case ST_RECV_CKSM: {
        const bool cksm = state(ch) == ST_RECV_CKSM;
        empty_ring(ch);
        send_code(ch, NAK, "NAK");
        set_state(ch, ST_IDLE);
        if (cksm) strcat(text, "(recv wait cksm)");
        break;
    }
    case ST_WAIT_EOT:
    case ST_WAIT_ACK:
        strcat(text, "(send)");
        Kprintf("%s", text);
        logged = true;
        retry_or_fail(ch, "CH-%d 送信 T2ﾘﾄﾗｲｵｰﾊﾞｰｴﾗｰ発生");
        break;
    default:
        set_state(ch, ST_IDLE);
        break;
    }
    if (!logged) Kprintf("%s", text);
    g_s[ch].may_send = true;
}

void handle_record(int ch, const drv_rec &r) {
    secs_ch &s = g_s[ch];
    switch (r.code) {
    case DRC_BLOCK:
        // The record owns its copy of the block: freed here on every path.
        if (s.pending) {   // one block at a time; the manager never sends two
            put_mgr_record_wait(ch, DRC_SEND_DONE, TVX_NO_SEND_SLOT, r.a1, 0);
        } else if (!r.data || r.len < 10 || r.len > 254 || !(dvr_tab[ch].flags & DVF_CONNECTED)) {
            put_mgr_record_wait(ch, DRC_SEND_DONE, TVX_NOT_CONNECTED, r.a1, 0);
        } else {
            memcpy(s.block, r.data, static_cast<size_t>(r.len));
            s.block_len = r.len;
            s.slot = r.a1;
            s.pending = true;
            s.may_send = true;
        }
        if (r.data) k_free(r.data);
        break;
    case DRC_CLOSE:
        s.close_req = true;
        break;
    case DRC_TIMER:
        on_timer(ch, static_cast<int>(r.a1));
        break;
    case DRC_BYTES:
        handle_bytes(ch);
        break;
    default:
        break;
    }
}

void channel_thread(int ch) {
    secs_ch &s = g_s[ch];
    s = secs_ch();
    drvlog_mark_line_start(ch);
    ring_clear(ch);
    dvr_tab[ch].conf_ch = static_cast<uint8_t>(ch);
    set_state(ch, ST_IDLE);
    dvr_tab[ch].flags = DVF_OPEN;
    // Without its port the channel stays open but never reads as connected.
    const bool port_ok = secs_port_open(ch) == 0;
    if (port_ok) dvr_tab[ch].flags |= DVF_CONNECTED;
    log_open_info(ch, ch);
    drv_notify(ch, WM_HSMS_STATE, static_cast<tvx_wparam>(ch), port_ok ? 3 : 0);
    while (!ending(ch)) {
        if (s.enq_pending || ring_count(ch) > 0) {
            handle_bytes(ch);
        } else if (s.pending && s.may_send && state(ch) == ST_IDLE) {
            start_sending(ch);
        } else {
            drv_rec r;
            if (take_drv_record(&r, nullptr, 200) == 0) handle_record(ch, r);
        }
    }
    timer_cancel(ch, TK_T1);
    timer_cancel(ch, TK_T2);
    if (port_ok) secs_port_close(ch);
    // What is still queued: blocks are answered, the rest dropped.
    plat_msg m;
    while (plat_peek(&m, true)) {
        if (m.message != TM_DRV_RECORD || !m.wparam) continue;
        drv_rec *r = reinterpret_cast<drv_rec *>(m.wparam);
        if (r->code == DRC_BLOCK) {
            put_mgr_record_wait(ch, DRC_SEND_DONE, TVX_NOT_OPEN, r->a1, 0);
            if (r->data) k_free(r->data);
        }
        k_free(r);
    }
    if (s.pending) send_finished(ch, TVX_NOT_OPEN);
    mgr_channel_cleanup(ch);
    plat_sleep(500);
    set_state(ch, ST_IDLE);
    dvr_tab[ch].flags = 0;
}

}  // namespace

tvx_thid secs_channel_start(int ch) {
    if (!drv_ch_ok(ch)) return 0;
    return drv_start_channel_thread(ch, [ch]() { channel_thread(ch); });
}
