// HSMS link: the channel thread (connect, select, linktest, deselect,
// separate, frame checks, T5 to T8) and its socket thread (accept or
// receive). The channel thread owns the connection socket; socket threads
// only read and post what they read.
#include "drv_internal.h"
#include "hsms_fault.h"
#include "traffic_log.h"
#include "tvxcore.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Link states.
enum { HS_NONE = 0, HS_FAILED = 1, HS_NOT_SELECTED = 2, HS_SELECTED = 3, HS_DESELECTING = 4,
       HS_DESELECTED = 5 };
// Control STypes.
enum { ST_DATA = 0, ST_SELECT_REQ = 1, ST_SELECT_RSP = 2, ST_DESELECT_REQ = 3, ST_DESELECT_RSP = 4,
       ST_LINKTEST_REQ = 5, ST_LINKTEST_RSP = 6, ST_REJECT = 7, ST_SEPARATE = 9 };
// Timer ids of the channel thread and their timer index in ch_conf.T.
enum { TID_T6 = 4, TID_T7 = 5, TID_T8 = 6, TID_LINKTEST = 7 };
enum { TIX_T6 = 5, TIX_T7 = 6, TIX_T8 = 7 };

#define READ_CHUNK 65536
// To a remote channel's socket thread: an accepted connection {a1 socket,
// a2 the passive channel}.
#define DRC_HANDOVER 4047

struct hsms_ch {
    std::atomic<int> conn{PLAT_NO_SOCKET};       // connection socket
    std::atomic<int> reader_fd{PLAT_NO_SOCKET};  // socket a socket thread reads
    std::atomic<int> listener{PLAT_NO_SOCKET};
    std::atomic<bool> ending{false};             // socket threads leave
    std::atomic<bool> taken{false};              // remote: a connection is handed to it
    // Guards conn against the driver's stop, which shuts it down from
    // another thread: a descriptor is shut down only while it is ours.
    std::mutex conn_mx;
    // Every connection gets a serial number (g_next_serial); records of
    // the socket threads carry it, so records of a connection that ended
    // are told apart even when the new socket has the old descriptor.
    int cur_serial = -1;
    int closed_serial = -1;
    unsigned char *buf = nullptr;                // receive buffer
    int fill = 0;
    int cap = 0;
    int max_len = 0;                  // MAX_LENGTH when the channel opened
    unsigned char sel_sys[4] = {0};   // last Select.req / Deselect.req
    unsigned char lt_sys[4] = {0};    // last Linktest.req
    bool drop_rest = false;           // the buffer was emptied while cutting frames
};

hsms_ch g_h[DRV_CH_ROWS];
// Serial numbers of connections, unique across channels, so that a send
// stamped with one connection's serial never matches another's.
std::atomic<int> g_next_serial{0};

// The channel whose ch_conf serves the connection.
int cfg_ch(int ch) {
    const int c = dvr_tab[ch].conf_ch;
    return drv_ch_ok(c) ? c : ch;
}

const ch_conf &conf(int ch) { return ch_conf_tab[cfg_ch(ch)]; }

int kind_of(int ch) { return ch_conf_tab[ch].kind; }
bool gs(int ch) { return (ch_conf_tab[ch].hsms_flags & HSF_GS) != 0; }
int flags(int ch) { return dvr_tab[ch].flags.load(); }
void set_flag(int ch, int f) { dvr_tab[ch].flags |= f; }
void clear_flag(int ch, int f) { dvr_tab[ch].flags &= ~f; }

uint32_t be32(const unsigned char *p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Session id of the channel's control messages in a general session: the
// device id of its notice channel (a remote channel's own), the one its
// data messages carry.
int session_id(int ch) {
    const ch_conf &c = ch_conf_tab[notice_ch(ch)];
    return (c.dvid_h << 8) | c.dvid_l;
}

bool stop_or_close(int ch) { return drv_stop_req || (flags(ch) & DVF_CLOSE_REQ); }

// The thread ends on stop or close, but a Deselect.req of ours is first
// answered (or times out with T6).
bool end_condition(int ch) {
    if (drv_stop_req) return true;
    if (!(flags(ch) & DVF_CLOSE_REQ)) return false;
    return link_state(ch) != HS_DESELECTING;
}

void state_notice(int ch, int state) {
    drv_notify(ch, WM_HSMS_STATE, static_cast<tvx_wparam>(ch), state);
}

void dump(const unsigned char *h, int len) { E_hex_dump("[受信ﾃﾞｰﾀ] : ", h, len < 32 ? len : 32); }

void unexpected(int ch) { Kprintf("CH-%d 予期せぬﾒｯｾｰｼを受信しました。", notice_ch(ch)); }

// ---- Sending ------------------------------------------------------------------------

bool log_control(int ch, int stype) {
    return !(stype == ST_LINKTEST_REQ || stype == ST_LINKTEST_RSP) || setting_flag[ch][SF_LINKLOG];
}

// A write that is held up ends at once when the channel closes or the
// driver stops.
bool write_abandoned(int ch) { return drv_stop_req || (flags(ch) & DVF_CLOSE_REQ); }

// How long a frame write may go without the peer taking a byte: T8 (the
// gap allowed between the bytes of one frame), 5 s when T8 is 0.
int write_idle_limit_ms(int ch) {
    const int t8 = conf(ch).T[TIX_T8];
    return t8 > 0 ? t8 * 100 : 5000;
}

// Writes the length and the message on socket s without ever blocking:
// what the socket does not take at once follows in further writes at most
// 3 ms apart. Fails (-1, *err set) on a socket error, when the peer takes
// nothing for the idle limit (ETIMEDOUT), or when the channel closes or
// the driver stops meanwhile (ECANCELED). *sent = the bytes written.
int send_skt_data(int ch, int s, const unsigned char head[4], const unsigned char *msg, int len,
                  int *err, int *sent) {
    const int all = len + 4;
    const int limit = write_idle_limit_ms(ch);
    uint32_t idle_since = plat_tick_ms();
    *sent = 0;
    *err = 0;
    while (*sent < all) {
        const int n = plat_socket_send_nb(s, head, 4, msg, len, *sent, err);
        if (n < 0) return -1;
        if (n > 0) {
            *sent += n;
            idle_since = plat_tick_ms();
            continue;
        }
        if (write_abandoned(ch)) {
            *err = ECANCELED;
            return -1;
        }
        if (static_cast<int>(plat_tick_ms() - idle_since) >= limit) {
            *err = ETIMEDOUT;
            return -1;
        }
        plat_socket_wait_send(s, 3);
    }
    return all;
}

// Every frame the link sends goes out here: the length and the message in
// one bounded write (send_skt_data), unless the fault injection takes it
// over. 0 sent, -1 failed.
int send_skt_msg(int ch, const unsigned char *msg, int len) {
    int faulted = 0;
    if (hsms_fault_send(ch, msg, len, &faulted)) return faulted;
    unsigned char head[4] = {static_cast<unsigned char>(len >> 24), static_cast<unsigned char>(len >> 16),
                             static_cast<unsigned char>(len >> 8), static_cast<unsigned char>(len)};
    if (hsms_write(ch, head, msg, len) != 0) return -1;
    hsms_log_sent(ch, msg, len);
    return 0;
}

// A control request of ours; its system bytes go to sys (when given).
int send_control(int ch, int stype, unsigned char *sys) {
    unsigned char m[10] = {0xFF, 0xFF, 0, 0, 0, static_cast<unsigned char>(stype), 0, 0, 0, 0};
    if (gs(ch) && stype != ST_LINKTEST_REQ && stype != ST_LINKTEST_RSP) {
        const int sid = session_id(ch);
        m[0] = static_cast<unsigned char>(sid >> 8);
        m[1] = static_cast<unsigned char>(sid);
    }
    const int n = drv_next_sysbyte(ch);
    m[8] = static_cast<unsigned char>(n >> 8);
    m[9] = static_cast<unsigned char>(n);
    if (sys) memcpy(sys, m + 6, 4);
    return send_skt_msg(ch, m, 10);
}

// The response to a received request: the request with its SType changed.
int send_response(int ch, const unsigned char *req, int stype) {
    unsigned char m[10];
    memcpy(m, req, 10);
    m[5] = static_cast<unsigned char>(stype);
    return send_skt_msg(ch, m, 10);
}

// ---- Connection ---------------------------------------------------------------------

// Waits up to steps x 10 ms for the channel's socket thread to end.
void wait_socket_thread(int ch, int steps) {
    for (int i = 0; i < steps && ID_hsms_rcv[ch]; i++) plat_sleep(10);
}

// Waits until no socket thread reads s any more (bounded).
void wait_reader_off(int ch, int s) {
    for (int i = 0; i < 500 && g_h[ch].reader_fd == s; i++) plat_sleep(2);
}

// The connection s (serial) becomes the channel's current one.
void set_conn(int ch, int s, int serial) {
    hsms_ch &h = g_h[ch];
    {
        std::lock_guard<std::mutex> lk(h.conn_mx);
        h.conn = s;
    }
    h.cur_serial = serial;
    dvr_tab[ch].conn_serial = serial;
}

void close_conn(int ch) {
    hsms_ch &h = g_h[ch];
    const int s = h.conn;
    if (s == PLAT_NO_SOCKET) return;
    dvr_tab[ch].conn_serial = 0;
    {
        std::lock_guard<std::mutex> lk(h.conn_mx);
        h.conn = PLAT_NO_SOCKET;
    }
    plat_socket_shutdown(s);
    wait_reader_off(ch, s);
    plat_socket_close(s);
    if (h.cur_serial > h.closed_serial) h.closed_serial = h.cur_serial;
    h.cur_serial = -1;
}

// Drops what the socket threads queued for the connection that ended;
// messages from the manager are answered as not sent; other records
// stay queued in their order.
void drain_queue(int ch) {
    std::vector<drv_rec> keep;
    plat_msg m;
    while (plat_peek(&m, true)) {
        if (m.message != TM_DRV_RECORD || !m.wparam) continue;
        drv_rec *r = reinterpret_cast<drv_rec *>(m.wparam);
        const bool stale = (r->code == DRC_RECEIVED || r->code == DRC_HANDOVER_END) &&
                           static_cast<int>(r->a2) <= g_h[ch].closed_serial;
        if (stale) {
            if (r->data) k_free(r->data);
        } else if (r->code == DRQ_SEND) {
            if (r->data) k_free(r->data);
            put_mgr_record_wait(ch, DRC_SEND_DONE, TVX_NO_SEND_SLOT, r->a1, 0);
        } else {
            keep.push_back(*r);
        }
        k_free(r);
    }
    const tvx_thid self = plat_thread_id();
    for (const drv_rec &r : keep) post_drv_record(self, r.code, r.data, r.len, r.a1, r.a2, r.ch);
}

void disconnect(int ch) {
    hsms_ch &h = g_h[ch];
    cancel_ch_timer(ch, TID_LINKTEST);
    h.fill = 0;
    h.drop_rest = true;
    if (h.conn != PLAT_NO_SOCKET) {
        set_link_state(ch, HS_NONE);
        cancel_ch_timer(ch, TID_T6);
        cancel_ch_timer(ch, TID_T7);
        cancel_ch_timer(ch, TID_T8);
        close_conn(ch);
        clear_flag(ch, DVF_SOCKET_UP);
        if (kind_of(ch) == CH_HSMS_ACTIVE) clear_flag(ch, DVF_CONNECTED);
        Kprintf("*----- HSMS CH-%d disconnected --------------*", cfg_ch(ch));
        state_notice(ch, HS_NONE);
    }
    set_flag(ch, DVF_DISCONNECTED);
    mgr_channel_cleanup(ch);
    drv_notify(ch, WM_T3_TIME, static_cast<tvx_wparam>(ch), 0);
    drain_queue(ch);
}

// ---- Socket threads -----------------------------------------------------------------

// Reads the connection until it ends or the channel ends; whatever is read goes
// to the channel thread. Then tells the channel thread it ended.
void read_loop(int ch, int s, int serial) {
    hsms_ch &h = g_h[ch];
    h.reader_fd = s;
    std::vector<unsigned char> tmp(READ_CHUNK);
    while (!h.ending) {
        int err = 0;
        const int n = plat_socket_recv(s, tmp.data(), READ_CHUNK, 100, &err);
        if (n == -2) continue;
        if (n <= 0) break;
        void *data = k_malloc(n);
        memcpy(data, tmp.data(), static_cast<size_t>(n));
        if (!post_drv_record(ID_secs_dvr[ch], DRC_RECEIVED, data, n, s, serial, ch)) {
            k_free(data);
            break;
        }
    }
    post_drv_record(ID_secs_dvr[ch], DRC_HANDOVER_END, nullptr, 0, s, serial, ch);
    h.reader_fd = PLAT_NO_SOCKET;
}

// An open remote channel that waits for a connection and has none.
bool remote_free(int c) {
    return (dvr_tab[c].flags & DVF_REMOTE_WAIT) && ID_hsms_rcv[c] && !g_h[c].taken;
}

// The first remote channel of the port whose address is the peer's (and,
// with free_only, that is free to take a connection), else 0.
int find_remote(int port, uint32_t peer, bool free_only = false) {
    for (int c = 1; c <= TVX_MAX_CH; c++) {
        const ch_conf &r = ch_conf_tab[c];
        uint32_t a;
        if ((r.flags & CHF_DEFINED) && r.kind == CH_HSMS_REMOTE && r.port == port && r.ip[0] &&
            plat_ipv4_parse(r.ip, &a) && a == peer && (!free_only || remote_free(c)))
            return c;
    }
    return 0;
}

// Takes connections on the channel's listener until the channel ends or
// admit(socket, peer, peer's address as text) returns false.
template <class Admit> void accept_loop(int ch, Admit admit) {
    hsms_ch &h = g_h[ch];
    while (!h.ending) {
        uint32_t peer = 0;
        int err = 0;
        const int s = plat_tcp_accept(h.listener, 100, &peer, nullptr, &err);
        if (s == PLAT_NO_SOCKET) {
            if (err) break;
            continue;
        }
        plat_socket_options(s, false, 0, 65536);
        char ip[16];
        plat_ipv4_text(peer, ip);
        if (!admit(s, peer, ip)) break;
    }
}

void reject_conn(int ch, int s, const char *ip) {
    plat_socket_close(s);
    Kprintf("     CH-%d rejected remote ip (%s) connection", ch, ip);
}

// Tells the channel thread of the new connection (served by the
// configuration of channel serving) and reads it until it ends; false when
// the channel thread is gone (the socket is closed then).
bool serve_conn(int ch, int s, intptr_t serving) {
    hsms_ch &h = g_h[ch];
    h.reader_fd = s;
    const int serial = ++g_next_serial;
    if (!post_drv_record(ID_secs_dvr[ch], DRC_CONNECTED, nullptr, serial, s, serving, ch)) {
        h.reader_fd = PLAT_NO_SOCKET;
        plat_socket_close(s);
        return false;
    }
    read_loop(ch, s, serial);
    return true;
}

void accept_thread(int ch) {
    const ch_conf &c = ch_conf_tab[ch];
    accept_loop(ch, [ch, &c](int s, uint32_t peer, const char *ip) {
        const int remote = find_remote(c.port, peer);
        uint32_t own = 0;
        const bool own_client = c.ip[0] && plat_ipv4_parse(c.ip, &own) && own == peer;
        if (!remote && !own_client && !(c.hsms_flags & HSF_ANY_CLIENT)) {
            reject_conn(ch, s, ip);
            return true;
        }
        Kprintf("     remote ip (%s) accepted", ip);
        const int serving = (c.hsms_flags & HSF_DISPCH) || !remote ? ch : remote;
        if (serving != ch) {
            Kprintf("*----- HSMS CH-%d connected ------------------*", serving);
            log_open_info(serving, serving);
        }
        plat_socket_options(s, true, 65536, 0);
        return serve_conn(ch, s, serving);
    });
}

// General session: every accepted connection goes to the first open
// remote channel of the peer that has none yet (a host may hold several
// sessions), whose socket thread waits for it.
void handover_thread(int ch) {
    const ch_conf &c = ch_conf_tab[ch];
    accept_loop(ch, [ch, &c](int s, uint32_t peer, const char *ip) {
        const int remote = find_remote(c.port, peer, true);
        const tvx_thid taker = remote ? ID_hsms_rcv[remote].load() : 0;
        if (!taker) {
            reject_conn(ch, s, ip);
            return true;
        }
        Kprintf("     remote ip (%s) accepted", ip);
        Kprintf("*----- HSMS CH-%d connected ------------------*", remote);
        plat_socket_options(s, true, 65536, 0);
        g_h[remote].taken = true;
        if (!post_drv_record(taker, DRC_HANDOVER, nullptr, 0, s, ch, remote)) {
            g_h[remote].taken = false;
            plat_socket_close(s);
        }
        return true;
    });
}

// Socket thread of a remote channel: serves the connections handed over.
void remote_reader(int ch) {
    hsms_ch &h = g_h[ch];
    while (!h.ending) {
        drv_rec r;
        if (take_drv_record(&r, nullptr, 100) != 0 || r.code != DRC_HANDOVER) continue;
        const int s = static_cast<int>(r.a1);
        if (h.ending) {
            plat_socket_close(s);
            break;
        }
        const bool served = serve_conn(ch, s, r.a2);
        h.taken = false;
        if (!served) break;
    }
    // Connections handed over but not served.
    plat_msg m;
    while (plat_peek(&m, true)) {
        if (m.message != TM_DRV_RECORD || !m.wparam) continue;
        drv_rec *r = reinterpret_cast<drv_rec *>(m.wparam);
        if (r->code == DRC_HANDOVER) plat_socket_close(static_cast<int>(r->a1));
        k_free(r);
    }
}

// Keep-alive and 64 KB buffers; a connection that cannot have them ends.
void active_reader(int ch, int s, int serial) {
    if (plat_socket_options(s, true, 65536, 65536)) {
        read_loop(ch, s, serial);
        return;
    }
    post_drv_record(ID_secs_dvr[ch], DRC_HANDOVER_END, nullptr, 0, s, serial, ch);
    g_h[ch].reader_fd = PLAT_NO_SOCKET;
}

// ---- Frames -----------------------------------------------------------------------------

// 10 bytes; session id, bytes 2 to 4 and SType as the session allows.
bool control_ok(int ch, const unsigned char *h, int len) {
    bool ok = len == 10;
    if (ok) {
        const int sid = (h[0] << 8) | h[1];
        const int st = h[5];
        const bool zero = h[2] == 0 && h[3] == 0 && h[4] == 0;
        if (gs(ch)) {
            const int dvid = session_id(ch);
            ok = ((st == ST_LINKTEST_REQ || st == ST_LINKTEST_RSP) && sid == 0xFFFF) ||
                 (sid == dvid && zero && st < 10 && st != 8);
        } else {
            ok = sid == 0xFFFF && zero && st < 10 && st != 3 && st != 4 && st != 7 && st != 8;
        }
    }
    if (!ok) Kprintf("HSMS CH-%d 不正ﾒｯｾｰｼﾞを受信しました。", notice_ch(ch));
    return ok;
}

bool selected_state(int state) { return state == HS_SELECTED || state == HS_DESELECTING; }

void to_manager(int ch, const unsigned char *h, int len) {
    int target = ch;
    if (kind_of(ch) == CH_HSMS_REMOTE || gs(ch)) {
        for (int c = 1; c <= 9; c++) {
            if ((dvr_tab[c].flags & DVF_OPEN) && ch_conf_tab[c].dvid_h == h[0] &&
                ch_conf_tab[c].dvid_l == h[1]) {
                target = c;
                break;
            }
        }
    }
    // No one can ever read a message of a channel that is not selected:
    // it would only fill the message slots.
    if (target != ch && !((dvr_tab[target].flags & DVF_OPEN) && selected_state(link_state(target)))) {
        log_unselected_drop(target, h);
        return;
    }
    void *data = k_malloc(len);
    memcpy(data, h, static_cast<size_t>(len));
    // A burst of frames may outrun the manager: wait for room rather than
    // lose a message. The connection's serial goes with it, so that what the
    // manager sends about it goes out on this connection or not at all.
    if (put_mgr_record_wait(target, DRC_RECEIVED, reinterpret_cast<intptr_t>(data), len, g_h[ch].cur_serial))
        return;
    k_free(data);
}

// A frame that breaks the protocol: its first bytes are dumped to the log and
// the link drops.
void drop_bad(int ch, const unsigned char *h, int len) {
    dump(h, len);
    disconnect(ch);
}

void now_selected(int ch) {
    set_link_state(ch, HS_SELECTED);
    state_notice(ch, HS_SELECTED);
}

void handle_frame(int ch, const unsigned char *h, int len) {
    const int st = h[5];
    const int state = link_state(ch);
    if (st != ST_DATA && log_control(ch, st)) drvlog_put_traffic(ch, TLOG_CTRL_RECV, h, len);
    const int kind = kind_of(ch);
    if (state == HS_NOT_SELECTED) {
        if (!control_ok(ch, h, len)) {
            cancel_ch_timer(ch, TID_T7);
            drop_bad(ch, h, len);
            return;
        }
        if (kind != CH_HSMS_ACTIVE) {
            if (st != ST_SELECT_REQ) {
                unexpected(ch);
                disconnect(ch);
                return;
            }
            if (send_response(ch, h, ST_SELECT_RSP) != 0) {
                disconnect(ch);
                return;
            }
            cancel_ch_timer(ch, TID_T7);
            now_selected(ch);
            return;
        }
        cancel_ch_timer(ch, TID_T6);
        if (st == ST_SELECT_RSP && memcmp(h + 6, g_h[ch].sel_sys, 4) == 0) {
            now_selected(ch);
            return;
        }
        unexpected(ch);
        drop_bad(ch, h, len);
        return;
    }
    if (state != HS_SELECTED && state != HS_DESELECTING) {
        unexpected(ch);
        drop_bad(ch, h, len);
        return;
    }
    if (st != ST_DATA) {
        if (!control_ok(ch, h, len)) {
            drop_bad(ch, h, len);
            return;
        }
        switch (st) {
        case ST_DESELECT_REQ:
            send_response(ch, h, ST_DESELECT_RSP);
            cancel_ch_timer(ch, TID_LINKTEST);
            g_h[ch].fill = 0;
            g_h[ch].drop_rest = true;
            set_link_state(ch, HS_NOT_SELECTED);
            break;
        case ST_DESELECT_RSP:
            if (state == HS_DESELECTING && memcmp(h + 6, g_h[ch].sel_sys, 4) == 0) {
                cancel_ch_timer(ch, TID_T6);
                set_flag(ch, DVF_CLOSE_REQ);
                set_link_state(ch, HS_DESELECTED);
            }
            break;
        case ST_LINKTEST_REQ:
            if (send_response(ch, h, ST_LINKTEST_RSP) != 0) disconnect(ch);
            break;
        case ST_LINKTEST_RSP:
            if (memcmp(h + 6, g_h[ch].lt_sys, 4) == 0) {
                cancel_ch_timer(ch, TID_LINKTEST);
                put_mgr_record_wait(ch, DRC_LINKTEST_RESULT, 1, 0, 0);
            }
            break;
        case ST_REJECT:
            break;
        case ST_SEPARATE:
            disconnect(ch);
            break;
        default:
            unexpected(ch);
            disconnect(ch);
            break;
        }
        return;
    }
    if (h[4] != 0) {
        Kprintf("HSMS CH-%d 不正ﾒｯｾｰｼﾞを受信しました。", notice_ch(ch));
        drop_bad(ch, h, len);
        return;
    }
    to_manager(ch, h, len);
}

// An over-long frame: S9F11 with its header straight on the socket when
// switched on, then the link is dropped.
void refuse_long_frame(int ch, uint32_t announced) {
    hsms_ch &h = g_h[ch];
    Kprintf("CH-%d %dﾊﾞｲﾄを越える%uﾊﾞｲﾄ長のﾒｯｾｰｼﾞを受信しました。捨てます。", notice_ch(ch),
            h.max_len, announced);
    const int nch = notice_ch(ch);
    if (ch_conf_tab[nch].s9f11_rsp && setting_flag[ch][SF_S9FX]) {
        unsigned char head[10] = {0};
        int have = h.fill - 4;
        for (int i = 0; i < 10 && have < 10; i++) {
            drv_rec r;
            if (!take_received_block(&r)) continue;
            const int room = h.cap - h.fill;
            const int n = r.len < room ? r.len : room;
            if (r.data && n > 0 && static_cast<int>(r.a2) == h.cur_serial) {
                memcpy(h.buf + h.fill, r.data, static_cast<size_t>(n));
                h.fill += n;
            }
            if (r.data) k_free(r.data);
            have = h.fill - 4;
        }
        if (have >= 10) memcpy(head, h.buf + 4, 10);
        unsigned char m[22];
        memcpy(m, head, 10);
        m[0] = ch_conf_tab[nch].dvid_h;
        m[1] = ch_conf_tab[nch].dvid_l;
        m[2] = 9;
        m[3] = 11;
        m[4] = m[5] = 0;
        m[10] = 0x21;
        m[11] = 0x0A;
        memcpy(m + 12, head, 10);
        send_skt_msg(ch, m, 22);
        plat_sleep(1000);
    }
    disconnect(ch);
}

// Appends received bytes and handles every whole frame. Never writes past
// the buffer: frames are at most MAX_LENGTH + 4 bytes and the buffer holds
// more than that.
void on_bytes(int ch, const unsigned char *p, int n) {
    hsms_ch &h = g_h[ch];
    cancel_ch_timer(ch, TID_T8);
    while (n > 0) {
        const int room = h.cap - h.fill;
        const int take = n < room ? n : room;
        if (take <= 0) {   // cannot happen with the buffer's size; never overrun
            disconnect(ch);
            return;
        }
        memcpy(h.buf + h.fill, p, static_cast<size_t>(take));
        h.fill += take;
        p += take;
        n -= take;
        int at = 0;
        h.drop_rest = false;
        while (h.fill - at >= 4) {
            const uint32_t L = be32(h.buf + at);
            if (L < 10) {
                Kprintf("CH-%d 10ﾊﾞｲﾄに満たない%dﾊﾞｲﾄ長のﾒｯｾｰｼﾞを受信しました。捨てます。",
                        notice_ch(ch), static_cast<int>(L));
                disconnect(ch);
                return;
            }
            if (L > static_cast<uint32_t>(h.max_len)) {
                memmove(h.buf, h.buf + at, static_cast<size_t>(h.fill - at));
                h.fill -= at;
                refuse_long_frame(ch, L);
                return;
            }
            if (static_cast<uint32_t>(h.fill - at) < L + 4) break;
            const int conn_before = h.conn;
            handle_frame(ch, h.buf + at + 4, static_cast<int>(L));
            if (h.drop_rest || h.conn != conn_before || (flags(ch) & DVF_DISCONNECTED)) {
                h.fill = 0;
                return;
            }
            at += static_cast<int>(L) + 4;
        }
        if (at > 0) {
            memmove(h.buf, h.buf + at, static_cast<size_t>(h.fill - at));
            h.fill -= at;
        }
    }
    if (h.fill > 0) start_ch_timer(ch, TIX_T8, TID_T8);
}

// ---- Records --------------------------------------------------------------------------

void on_timer(int ch, int id) {
    const int state = link_state(ch);
    if (state == HS_DESELECTING && id == TID_T6) {
        set_link_state(ch, HS_DESELECTED);
        return;
    }
    const int n = notice_ch(ch);
    switch (id) {
    case TID_T6: Kprintf("CH-%d T6 ﾀｲﾑｱｳﾄが発生しました。", n); break;
    case TID_T7: Kprintf("CH-%d T7 ﾀｲﾑｱｳﾄが発生しました。", n); break;
    case TID_T8: Kprintf("CH-%d T8 ﾀｲﾑｱｳﾄが発生しました。", n); break;
    case TID_LINKTEST:
        if (state != HS_SELECTED) return;
        Kprintf("CH-%d Linktest 応答 ﾀｲﾑｱｳﾄが発生しました。", n);
        put_mgr_record_wait(ch, DRC_LINKTEST_RESULT, -1, 0, 0);
        break;
    default: return;
    }
    disconnect(ch);
}

void on_close(int ch) {
    if (gs(ch) && (ch_conf_tab[ch].hsms_flags & HSF_DESELECT) && kind_of(ch) != CH_HSMS_PASSIVE &&
        g_h[ch].conn != PLAT_NO_SOCKET && link_state(ch) == HS_SELECTED) {
        set_link_state(ch, HS_DESELECTING);
        if (send_control(ch, ST_DESELECT_REQ, g_h[ch].sel_sys) != 0) set_link_state(ch, HS_NONE);
        else start_ch_timer(ch, TIX_T6, TID_T6);
    }
    set_flag(ch, DVF_CLOSE_REQ);
}

// A message from the manager: the record owns its copy. It goes out only
// on the connection it was meant for (a2, its serial).
void on_send(int ch, const drv_rec &r) {
    int status = TVX_NO_SEND_SLOT;
    unsigned char *m = static_cast<unsigned char *>(r.data);
    if (m && r.len >= 10 && link_state(ch) == HS_SELECTED && g_h[ch].conn != PLAT_NO_SOCKET &&
        static_cast<int>(r.a2) == g_h[ch].cur_serial) {
        m[4] = m[5] = 0;
        if (send_skt_msg(ch, m, r.len) == 0) status = TVX_OK;
        else disconnect(ch);
    }
    if (m) k_free(m);
    put_mgr_record_wait(ch, DRC_SEND_DONE, status, r.a1, 0);
}

void on_connected(int ch, const drv_rec &r) {
    hsms_ch &h = g_h[ch];
    if (kind_of(ch) == CH_HSMS_ACTIVE) {
        if (send_control(ch, ST_SELECT_REQ, h.sel_sys) != 0) {
            disconnect(ch);
            set_link_state(ch, HS_FAILED);
            clear_flag(ch, DVF_CONNECTED);
            return;
        }
        start_ch_timer(ch, TIX_T6, TID_T6);
        set_link_state(ch, HS_NOT_SELECTED);
        return;
    }
    const int s = static_cast<int>(r.a1);
    if (s == PLAT_NO_SOCKET) return;
    if (h.conn != PLAT_NO_SOCKET && h.conn != s) disconnect(ch);
    set_conn(ch, s, r.len);
    h.fill = 0;
    if (drv_ch_ok(static_cast<int>(r.a2))) dvr_tab[ch].conf_ch = static_cast<uint8_t>(r.a2);
    set_flag(ch, DVF_SOCKET_UP);
    start_ch_timer(ch, TIX_T7, TID_T7);
    set_link_state(ch, HS_NOT_SELECTED);
}

// Bytes, the end of the connection, timers, link test, close and sends.
void handle_record(int ch, const drv_rec &r) {
    hsms_ch &h = g_h[ch];
    switch (r.code) {
    case DRC_CONNECTED:
        on_connected(ch, r);
        break;
    case DRC_RECEIVED:
        if ((flags(ch) & DVF_SOCKET_UP) && static_cast<int>(r.a2) == h.cur_serial && r.data)
            on_bytes(ch, static_cast<const unsigned char *>(r.data), r.len);
        if (r.data) k_free(r.data);
        break;
    case DRC_HANDOVER_END:
        if (static_cast<int>(r.a2) == h.cur_serial) {
            clear_flag(ch, DVF_SOCKET_UP);
            disconnect(ch);
            h.fill = 0;
        }
        break;
    case DRC_TIMER:
        on_timer(ch, static_cast<int>(r.a1));
        break;
    case DRC_LINKTEST:
        if (link_state(ch) == HS_SELECTED && !(flags(ch) & DVF_DISCONNECTED) &&
            send_control(ch, ST_LINKTEST_REQ, h.lt_sys) == 0) {
            start_ch_timer(ch, TIX_T6, TID_LINKTEST);
            put_mgr_record_wait(ch, DRC_LINKTEST_RESULT, 1, 0, 0);
        } else {
            put_mgr_record_wait(ch, DRC_LINKTEST_RESULT, 0, 0, 0);
        }
        break;
    case DRC_CLOSE:
        on_close(ch);
        break;
    case DRQ_SEND:
        on_send(ch, r);
        break;
    default:
        break;
    }
}

// T5 between connection attempts, in 10 ms steps; ends early on stop or close.
void wait_t5(int ch) {
    set_flag(ch, DVF_T5_WAIT);
    const int steps = conf(ch).T[4] * 10;
    for (int i = 0; i < steps && !stop_or_close(ch); i++) plat_sleep(10);
    clear_flag(ch, DVF_T5_WAIT);
}

bool attempt(int ch) {
    hsms_ch &h = g_h[ch];
    const ch_conf &c = ch_conf_tab[ch];
    switch (c.kind) {
    case CH_HSMS_PASSIVE: {
        int err = 0;
        const int l = plat_tcp_listen(c.port, 5, &err);
        if (l == PLAT_NO_SOCKET) {
            Kprintf("     CH-%d failed in binding", ch);
            return false;
        }
        plat_socket_options(l, true, 65536, 0);
        h.listener = l;
        h.ending = false;
        const bool general = (c.hsms_flags & HSF_GS) != 0;
        if (!drv_start_socket_thread(ch, [ch, general]() {
                if (general) handover_thread(ch);
                else accept_thread(ch);
            })) {
            plat_socket_close(l);
            h.listener = PLAT_NO_SOCKET;
            Kprintf("     CH-%d failed in listening", ch);
            return false;
        }
        Kprintf("     CH-%d now listening", ch);
        set_flag(ch, DVF_CONNECTED);
        return true;
    }
    case CH_HSMS_ACTIVE: {
        char name[33];
        memcpy(name, c.svr_name, 32);
        name[32] = 0;
        uint32_t addr = 0;
        int s = PLAT_NO_SOCKET;
        int ms = c.T[4] * 100;
        // The reader of the last connection ends before the next one starts,
        // so the channel's end waits for the only one.
        wait_socket_thread(ch, 100);
        if (plat_ipv4_parse(name, &addr)) s = plat_tcp_connect(addr, c.port, ms < 100 ? 100 : ms);
        if (s == PLAT_NO_SOCKET) {
            Kprintf("     CH-%d failed in connection with %s", ch, name);
            set_link_state(ch, HS_FAILED);
            return false;
        }
        const int serial = ++g_next_serial;
        set_conn(ch, s, serial);
        h.fill = 0;
        h.ending = false;
        set_flag(ch, DVF_CONNECTED | DVF_SOCKET_UP);
        h.reader_fd = s;
        if (!drv_start_socket_thread(ch, [ch, s, serial]() { active_reader(ch, s, serial); })) {
            h.reader_fd = PLAT_NO_SOCKET;
            disconnect(ch);
            return false;
        }
        post_drv_record(plat_thread_id(), DRC_CONNECTED, nullptr, 0, s, ch, ch);
        return true;
    }
    default:   // remote: serves the connections a passive channel hands over
        h.ending = false;
        if (!ID_hsms_rcv[ch]) h.taken = false;
        if (!ID_hsms_rcv[ch] && !drv_start_socket_thread(ch, [ch]() { remote_reader(ch); })) return false;
        set_flag(ch, DVF_REMOTE_WAIT | DVF_CONNECTED);
        return true;
    }
}

void connect_phase(int ch) {
    bool first = true;
    while (!(flags(ch) & DVF_CONNECTED) && !end_condition(ch)) {
        if (link_state(ch) != HS_SELECTED) state_notice(ch, 0);
        clear_flag(ch, DVF_DISCONNECTED);
        if (!first) {
            drv_rec r;
            if (take_drv_record(&r, nullptr, 1000) == 0) {
                if (r.code == DRC_CLOSE) {
                    set_flag(ch, DVF_CLOSE_REQ);
                    continue;
                }
                if (r.code == DRQ_SEND) {
                    if (r.data) k_free(r.data);
                    put_mgr_record_wait(ch, DRC_SEND_DONE, TVX_NO_SEND_SLOT, r.a1, 0);
                    continue;
                }
                if (r.code == DRC_RECEIVED && r.data) k_free(r.data);
            }
        }
        first = false;
        if (end_condition(ch)) break;
        if (!attempt(ch)) wait_t5(ch);
    }
}

void connected_phase(int ch) {
    while (!(flags(ch) & DVF_DISCONNECTED) && !end_condition(ch)) {
        drv_rec r;
        if (take_drv_record(&r, nullptr, 1000) != 0) continue;
        handle_record(ch, r);
    }
}

void disconnect_tail(int ch) {
    hsms_ch &h = g_h[ch];
    mgr_channel_cleanup(ch);
    drv_notify(ch, WM_T3_TIME, static_cast<tvx_wparam>(ch), 0);
    clear_flag(ch, DVF_DISCONNECTED);
    if (h.conn != PLAT_NO_SOCKET) {
        if (!(gs(ch) && (ch_conf_tab[ch].hsms_flags & HSF_DESELECT))) {
            send_control(ch, ST_SEPARATE, nullptr);
            plat_sleep(500);
        }
        cancel_ch_timer(ch, TID_T6);
        cancel_ch_timer(ch, TID_T7);
        cancel_ch_timer(ch, TID_T8);
        cancel_ch_timer(ch, TID_LINKTEST);
        close_conn(ch);
        clear_flag(ch, DVF_SOCKET_UP);
        set_link_state(ch, HS_NONE);
        Kprintf("*----- HSMS CH-%d disconnected --------------*", cfg_ch(ch));
    }
    if (kind_of(ch) == CH_HSMS_ACTIVE) {
        clear_flag(ch, DVF_CONNECTED);
        if (!end_condition(ch)) wait_t5(ch);
    }
}

void channel_thread(int ch) {
    hsms_ch &h = g_h[ch];
    log_open_info(ch, ch);
    dvr_tab[ch].flags = DVF_OPEN;
    set_link_state(ch, HS_NONE);
    dvr_tab[ch].conf_ch = static_cast<uint8_t>(ch);
    set_conn(ch, PLAT_NO_SOCKET, -1);
    dvr_tab[ch].conn_serial = 0;
    h.reader_fd = h.listener = PLAT_NO_SOCKET;
    h.ending = false;
    // MAX_LENGTH x 1.5, and always room for a whole frame of MAX_LENGTH.
    int max = drv_g.max_length > 0 ? drv_g.max_length : 65536;
    if (max > 0x40000000) max = 0x40000000;
    h.max_len = max;
    h.cap = max + max / 2 > max + 4 ? max + max / 2 : max + 4;
    h.buf = static_cast<unsigned char *>(k_malloc(h.cap));
    h.fill = 0;
    while (!end_condition(ch)) {
        connect_phase(ch);
        if (end_condition(ch)) break;
        connected_phase(ch);
        disconnect_tail(ch);
    }
    if (h.conn != PLAT_NO_SOCKET) disconnect_tail(ch);
    h.ending = true;
    wait_socket_thread(ch, 500);
    if (h.listener != PLAT_NO_SOCKET) plat_socket_close(h.listener);
    h.listener = PLAT_NO_SOCKET;
    // Connections handed over but never taken.
    plat_msg m;
    while (plat_peek(&m, true)) {
        if (m.message != TM_DRV_RECORD || !m.wparam) continue;
        drv_rec *r = reinterpret_cast<drv_rec *>(m.wparam);
        if (r->code == DRC_CONNECTED && kind_of(ch) != CH_HSMS_ACTIVE) plat_socket_close(static_cast<int>(r->a1));
        if (r->code == DRC_RECEIVED && r->data) k_free(r->data);
        if (r->code == DRQ_SEND) {
            if (r->data) k_free(r->data);
            put_mgr_record_wait(ch, DRC_SEND_DONE, TVX_NOT_OPEN, r->a1, 0);
        }
        k_free(r);
    }
    mgr_channel_cleanup(ch);
    set_link_state(ch, HS_NONE);
    k_free(h.buf);
    h.buf = nullptr;
    h.cap = h.fill = 0;
    dvr_tab[ch].flags = 0;
}

}  // namespace

int hsms_write(int ch, const unsigned char head[4], const unsigned char *msg, int len) {
    const int s = g_h[ch].conn;
    if (s == PLAT_NO_SOCKET) return -1;
    int err = 0, sent = 0;
    if (send_skt_data(ch, s, head, msg, len, &err, &sent) != len + 4) {
        // The first bytes the failed write still had to send.
        unsigned char rest[4] = {0};
        for (int i = 0; i < 4 && sent + i < len + 4; i++)
            rest[i] = sent + i < 4 ? head[sent + i] : msg[sent + i - 4];
        Kprintf("send() ei=%d err_code=%d data=%02x %02x %02x %02x", -1, err, rest[0], rest[1], rest[2],
                rest[3]);
        Kprintf("CH-%d send_skt_data() ei=%d org_len=%d rlen=%d ", notice_ch(ch), -1, len + 4,
                len + 4 - sent);
        Kprintf("HSMS CH-%d 送信ｴﾗｰが発生しました。", notice_ch(ch));
        Kprintf("error code = %d", err);
        return -1;
    }
    return 0;
}

void hsms_log_sent(int ch, const unsigned char *msg, int len) {
    const int stype = msg[5];
    if (stype == ST_DATA) drvlog_put_traffic(ch, TLOG_SEND, msg, len);
    else if (log_control(ch, stype)) drvlog_put_traffic(ch, TLOG_CTRL_SEND, msg, len);
}

void hsms_drop_link(int ch) {
    const int s = g_h[ch].conn;
    if (s != PLAT_NO_SOCKET) plat_socket_shutdown(s);
}

void hsms_wake_sockets(void) {
    for (int ch = 1; ch <= TVX_MAX_CH; ch++) {
        hsms_ch &h = g_h[ch];
        std::lock_guard<std::mutex> lk(h.conn_mx);
        if (h.conn != PLAT_NO_SOCKET) plat_socket_shutdown(h.conn);
    }
}

tvx_thid hsms_channel_start(int ch) {
    if (!drv_ch_ok(ch)) return 0;
    return drv_start_channel_thread(ch, [ch]() { channel_thread(ch); });
}
