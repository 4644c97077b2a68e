// Helpers of the HSMS tests: a hand-written peer on one TCP connection,
// frame builders, and the fixture that defines and opens HSMS channels
// with short timers over loopback.
#ifndef TVX_HSMS_PEER_H
#define TVX_HSMS_PEER_H

#include "comm_test_util.h"
#include "tvx_harness.h"
#include "tvxcore.h"

#include <cstring>
#include <vector>

namespace comm_test {

typedef std::vector<unsigned char> bytes;

inline uint16_t free_port() {
    plat_socket l = plat_tcp_listen(0, 1);
    uint16_t p = plat_socket_port(l);
    plat_socket_close(l);
    return p;
}

inline uint32_t loopback() {
    uint32_t a = 0;
    plat_ipv4_parse("127.0.0.1", &a);
    return a;
}

// A hand-written peer on one TCP connection.
class peer {
public:
    ~peer() { plat_socket_close(s_); }
    bool connect(uint16_t port) {
        for (int i = 0; i < 100 && s_ == PLAT_NO_SOCKET; i++) {
            s_ = plat_tcp_connect(loopback(), port, 500);
            if (s_ == PLAT_NO_SOCKET) plat_sleep(20);
        }
        return s_ != PLAT_NO_SOCKET;
    }
    bool accept_from(plat_socket listener) {
        s_ = plat_tcp_accept(listener, 5000);
        return s_ != PLAT_NO_SOCKET;
    }
    void send_raw(const bytes &b) { plat_socket_send(s_, b.data(), static_cast<int>(b.size())); }
    void send_frame(const bytes &msg) {
        const uint32_t n = static_cast<uint32_t>(msg.size());
        unsigned char len[4] = {static_cast<unsigned char>(n >> 24), static_cast<unsigned char>(n >> 16),
                                static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)};
        plat_socket_send(s_, len, 4, msg.data(), static_cast<int>(msg.size()));
    }
    // Exactly n bytes within the time, else what came.
    bytes read_n(size_t n, int timeout_ms) {
        bytes out;
        unsigned char buf[4096];
        const uint32_t end = plat_tick_ms() + static_cast<uint32_t>(timeout_ms);
        while (out.size() < n && static_cast<int32_t>(end - plat_tick_ms()) > 0) {
            size_t want = n - out.size();
            int rc = plat_socket_recv(s_, buf, static_cast<int>(want < sizeof buf ? want : sizeof buf), 20);
            if (rc == 0 || rc == -1) {
                closed_ = true;
                break;
            }
            if (rc > 0) out.insert(out.end(), buf, buf + rc);
        }
        return out;
    }
    // The next frame's message (without its length); empty on time-out.
    bytes read_frame(int timeout_ms = 3000) {
        bytes len = read_n(4, timeout_ms);
        if (len.size() < 4) return bytes();
        const size_t n = (size_t(len[0]) << 24) | (size_t(len[1]) << 16) | (size_t(len[2]) << 8) | len[3];
        return read_n(n, timeout_ms);
    }
    // True when the link drops within the time (frames in between are read).
    bool wait_closed(int timeout_ms) {
        const uint32_t end = plat_tick_ms() + static_cast<uint32_t>(timeout_ms);
        while (!closed_ && static_cast<int32_t>(end - plat_tick_ms()) > 0) read_n(1, 50);
        return closed_;
    }

private:
    plat_socket s_ = PLAT_NO_SOCKET;
    bool closed_ = false;
};

inline bytes control(int stype, uint32_t sys, int sid = 0xFFFF) {
    return {static_cast<unsigned char>(sid >> 8), static_cast<unsigned char>(sid), 0, 0, 0,
            static_cast<unsigned char>(stype), static_cast<unsigned char>(sys >> 24),
            static_cast<unsigned char>(sys >> 16), static_cast<unsigned char>(sys >> 8),
            static_cast<unsigned char>(sys)};
}

inline bytes data_msg(int dvid, int stream, int function, uint32_t sys, const bytes &body = {}) {
    bytes m = {static_cast<unsigned char>(dvid >> 8), static_cast<unsigned char>(dvid),
               static_cast<unsigned char>(stream), static_cast<unsigned char>(function), 0, 0,
               static_cast<unsigned char>(sys >> 24), static_cast<unsigned char>(sys >> 16),
               static_cast<unsigned char>(sys >> 8), static_cast<unsigned char>(sys)};
    m.insert(m.end(), body.begin(), body.end());
    return m;
}

inline uint32_t sys_of(const bytes &m) {
    return m.size() < 10 ? 0 : (uint32_t(m[6]) << 24) | (uint32_t(m[7]) << 16) | (uint32_t(m[8]) << 8) | m[9];
}

const int kDvid = 0x0102;

class Hsms : public tvx_test::gui_test {
protected:
    void SetUp() override {
        gui_test::SetUp();
        baseline_ = plat_thread_running_count();
        ASSERT_EQ(0, TVX_Setup(fixture("comm.def").c_str()));
        drv_g.max_length = 0x20000;
    }
    void TearDown() override {
        TVX_Terminate();
        for (int ch = 1; ch <= TVX_MAX_CH; ch++) set_man_comm_handle(ch, nullptr);
        EXPECT_EQ(baseline_, plat_thread_running_count()) << "driver threads left behind";
        gui_test::TearDown();
    }
    int baseline_ = 0;
    // An HSMS channel with short timers: T3 0.5 s, T5 0.2 s, T6 0.5 s,
    // T7 0.3 s, T8 0.3 s.
    void define(int ch, int kind, uint16_t port, int hsms_flags = HSF_ANY_CLIENT | HSF_DISPCH) {
        ch_conf c;
        memset(&c, 0, sizeof c);
        c.flags = CHF_DEFINED;
        c.kind = static_cast<uint8_t>(kind);
        c.dvid_h = kDvid >> 8;
        c.dvid_l = kDvid & 0xFF;
        c.T[2] = 5;
        c.T[4] = 2;
        c.T[5] = 5;
        c.T[6] = 3;
        c.T[7] = 3;
        c.port = port;
        strcpy(c.svr_name, "127.0.0.1");
        c.hsms_flags = static_cast<uint8_t>(hsms_flags);
        c.s9f11_size = drv_g.max_length;
        TVX_SetChConf(ch, &c);
        set_man_comm_handle(ch, g().panel.hwnd());
    }
    void open(int ch) {
        if (!ID_secs_mgr) {
            ASSERT_EQ(0, TVX_Start());
        }
        ASSERT_EQ(0, TVX_Open(ch));
    }
    bool wait_selected(int ch, int timeout_ms = 5000) {
        for (int i = 0; i < timeout_ms / 10; i++) {
            if (TVX_ck_ch_state(ch) == 0) return true;
            plat_sleep(10);
        }
        return false;
    }
    // Opens a passive channel and selects it from the peer.
    void passive_selected(int ch, peer &p) {
        const uint16_t port = free_port();
        define(ch, CH_HSMS_PASSIVE, port);
        open(ch);
        ASSERT_TRUE(p.connect(port));
        p.send_frame(control(1, 0x11));
        ASSERT_EQ(control(2, 0x11), p.read_frame());
        ASSERT_TRUE(wait_selected(ch));
    }
    // A listener for an active channel, and the channel defined on its port.
    plat_socket listen_for(int ch, int hsms_flags = HSF_ANY_CLIENT | HSF_DISPCH, int backlog = 1) {
        plat_socket l = plat_tcp_listen(0, backlog);
        EXPECT_NE(l, PLAT_NO_SOCKET);
        define(ch, CH_HSMS_ACTIVE, plat_socket_port(l), hsms_flags);
        return l;
    }
    // Opens the active channel, takes its connection on l (then closed) and
    // answers its Select.req, which comes back in *sel.
    void active_selected(int ch, plat_socket l, peer &p, bytes *sel = nullptr) {
        open(ch);
        ASSERT_TRUE(p.accept_from(l));
        plat_socket_close(l);
        bytes req = p.read_frame();
        ASSERT_EQ(10u, req.size());
        if (sel) *sel = req;
        req[5] = 2;
        p.send_frame(req);
        ASSERT_TRUE(wait_selected(ch));
    }
};

}  // namespace comm_test

#endif
