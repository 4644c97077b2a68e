// HSMS link and the manager's message handling over loopback: a byte-level
// peer checks what goes on the wire, and two channels of our own talk to
// each other. Timers are a few ticks of 100 ms.
#include "comm_test_util.h"
#include "free_port.h"
#include "tvx_harness.h"
#include "tvxcore.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

using comm_test::fixture;
using comm_test::wait_answered;
typedef std::vector<unsigned char> bytes;

using tvx_test::free_port;

uint32_t loopback() {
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
    // Connects from a local address of its own (127.0.0.2 and so on), as a
    // second host would.
    bool connect_from(const char *source, uint16_t port) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, source, &a.sin_addr);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            if (fd >= 0) close(fd);
            return false;
        }
        a.sin_addr.s_addr = htonl(loopback());
        a.sin_port = htons(port);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            close(fd);
            return false;
        }
        s_ = fd;
        return true;
    }
    // A peer that reads nothing more: its window soon shuts.
    void stop_reading() { plat_socket_options(s_, false, 0, 4096); }
    void drop() {
        plat_socket_close(s_);
        s_ = PLAT_NO_SOCKET;
        closed_ = false;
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

bytes control(int stype, uint32_t sys, int sid = 0xFFFF) {
    return {static_cast<unsigned char>(sid >> 8), static_cast<unsigned char>(sid), 0, 0, 0,
            static_cast<unsigned char>(stype), static_cast<unsigned char>(sys >> 24),
            static_cast<unsigned char>(sys >> 16), static_cast<unsigned char>(sys >> 8),
            static_cast<unsigned char>(sys)};
}

bytes data_msg(int dvid, int stream, int function, uint32_t sys, const bytes &body = {}) {
    bytes m = {static_cast<unsigned char>(dvid >> 8), static_cast<unsigned char>(dvid),
               static_cast<unsigned char>(stream), static_cast<unsigned char>(function), 0, 0,
               static_cast<unsigned char>(sys >> 24), static_cast<unsigned char>(sys >> 16),
               static_cast<unsigned char>(sys >> 8), static_cast<unsigned char>(sys)};
    m.insert(m.end(), body.begin(), body.end());
    return m;
}

uint32_t sys_of(const bytes &m) {
    return m.size() < 10 ? 0 : (uint32_t(m[6]) << 24) | (uint32_t(m[7]) << 16) | (uint32_t(m[8]) << 8) | m[9];
}

const int kDvid = 0x0102;

// The S9Fx our side sends about an offending message: error code 10 and the
// offender's header, with its system bytes.
bytes s9_about(int function, const bytes &offender) {
    bytes m = data_msg(kDvid, 9, function, sys_of(offender), {0x21, 0x0A});
    m.insert(m.end(), offender.begin(), offender.begin() + std::min<size_t>(10, offender.size()));
    return m;
}

// A primary of 100 KB (an ASCII item with a 3-byte length).
bytes big_primary() {
    const int n = 100 * 1024;
    bytes body = {0x43, static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 8),
                  static_cast<unsigned char>(n)};
    body.resize(4 + n, 'q');
    return data_msg(0, 6, 11, 0, body);
}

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
    // Selects the passive channel ch, already listening, from peer p.
    void select_from(int ch, peer &p, uint32_t sys) {
        ASSERT_TRUE(p.connect(ch_conf_tab[ch].port));
        p.send_frame(control(1, sys));
        ASSERT_EQ(control(2, sys), p.read_frame());
        ASSERT_TRUE(wait_selected(ch));
    }
    // Queues ten 100 KB sends on ch to a peer that reads nothing: the first
    // fill the socket buffers, a later one is held up in its write. The
    // statuses go to st.
    void stall(int ch, const bytes &m, std::vector<int> &st) {
        st.assign(10, 77);
        for (int &x : st) ASSERT_EQ(0, TVX_Send(ch, m.data(), static_cast<int>(m.size()), &x));
        plat_sleep(500);
    }
    // The peer sends frame; what TVX_Recv on ch then gives (empty when it
    // fails or nothing comes within 10 s; the channel is closed then, which
    // answers the receive before its buffers go).
    bytes received_on(int ch, peer &p, const bytes &frame) {
        p.send_frame(frame);
        unsigned char buf[256];
        int len = 0, st = 77;
        if (TVX_Recv(ch, buf, sizeof buf, &len, &st) != 0) return bytes();
        return answer_of(ch, &st) == 0 ? bytes(buf, buf + len) : bytes();
    }
    // The answer of an asynchronous request on ch, waited for up to 10 s;
    // then the channel is closed, which answers it before its buffers go.
    static int answer_of(int ch, int *st) {
        for (int i = 0; i < 1000 && __atomic_load_n(st, __ATOMIC_ACQUIRE) == TVX_PENDING; i++) plat_sleep(10);
        if (__atomic_load_n(st, __ATOMIC_ACQUIRE) == TVX_PENDING) {
            TVX_Close(ch);
            wait_answered(st);
            return TVX_PENDING;
        }
        return __atomic_load_n(st, __ATOMIC_ACQUIRE);
    }
    // The driver's threads are gone (they may take a moment to return).
    void expect_no_driver_thread() {
        for (int i = 0; i < 100 && plat_thread_running_count() != baseline_; i++) plat_sleep(10);
        EXPECT_EQ(baseline_, plat_thread_running_count());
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

TEST_F(Hsms, PassiveSelectDataLinktestSeparate) {
    peer p;
    passive_selected(2, p);
    bool saw3 = false;
    for (int i = 0; i < 100 && !saw3; i++) {
        for (const auto &m : g().panel.messages(WM_HSMS_STATE)) saw3 = saw3 || (m.wparam == 2 && m.lparam == 3);
        if (!saw3) plat_sleep(10);
    }
    EXPECT_TRUE(saw3);

    // S1F1 W in, S1F2 out with the primary's system bytes.
    p.send_frame(data_msg(kDvid, 0x81, 1, 0x01020304));
    unsigned char buf[256];
    int len = 0;
    ASSERT_EQ(0, TVX_Recv(2, buf, sizeof buf, &len, nullptr));
    ASSERT_EQ(10, len);
    EXPECT_EQ(bytes(buf, buf + 10), data_msg(kDvid, 0x81, 1, 0x01020304));
    bytes reply = data_msg(0, 1, 2, 0x01020304, {0x01, 0x00});
    ASSERT_EQ(0, TVX_Send(2, reply.data(), static_cast<int>(reply.size()), nullptr));
    EXPECT_EQ(data_msg(kDvid, 1, 2, 0x01020304, {0x01, 0x00}), p.read_frame());

    // Our primaries get consecutive system bytes (low two bytes).
    bytes s1f3 = data_msg(0, 1, 3, 0xAABB0000);
    ASSERT_EQ(0, TVX_Send(2, s1f3.data(), 10, nullptr));
    ASSERT_EQ(0, TVX_Send(2, s1f3.data(), 10, nullptr));
    bytes a = p.read_frame(), b = p.read_frame();
    ASSERT_EQ(10u, a.size());
    ASSERT_EQ(10u, b.size());
    EXPECT_EQ(0xAABBu, sys_of(a) >> 16);   // the caller's high bytes stay
    EXPECT_EQ((sys_of(a) & 0xFFFF) + 1, sys_of(b) & 0xFFFF);

    // Linktest is answered with the same system bytes.
    p.send_frame(control(5, 0x7777));
    EXPECT_EQ(control(6, 0x7777), p.read_frame());

    // Separate drops the link; the passive side listens again.
    p.send_frame(control(9, 0x42));
    EXPECT_TRUE(p.wait_closed(2000));
    EXPECT_TRUE(g().log.wait_for("*----- HSMS CH-2 disconnected", 2000));
    bool saw0 = false;
    for (int i = 0; i < 100 && !saw0; i++) {
        const auto st = g().panel.messages(WM_HSMS_STATE);
        saw0 = !st.empty() && st.back().wparam == 2 && st.back().lparam == 0;
        if (!saw0) plat_sleep(10);
    }
    EXPECT_TRUE(saw0);
    for (int i = 0; i < 100 && TVX_ck_ch_state(2) == 0; i++) plat_sleep(10);
    EXPECT_EQ(TVX_NOT_CONNECTED, TVX_ck_ch_state(2));
    peer again;
    ASSERT_TRUE(again.connect(ch_conf_tab[2].port));
    again.send_frame(control(1, 0x12));
    EXPECT_EQ(control(2, 0x12), again.read_frame());
}

TEST_F(Hsms, ActiveSelectsAndMatchesReplies) {
    peer p;
    bytes sel;
    ASSERT_NO_FATAL_FAILURE(active_selected(3, listen_for(3), p, &sel));
    EXPECT_EQ(bytes(sel.begin(), sel.begin() + 8), bytes({0xFF, 0xFF, 0, 0, 0, 1, 0, 0}));

    // Two send-and-waits in flight, answered in the opposite order: each
    // caller gets its own reply.
    bytes primary = data_msg(0, 0x81, 1, 0);
    unsigned char r1[64], r2[64];
    int l1 = 0, l2 = 0, st1 = 77, st2 = 77;
    ASSERT_EQ(0, TVX_SendRecv(3, primary.data(), 10, r1, sizeof r1, &l1, &st1));
    ASSERT_EQ(0, TVX_SendRecv(3, primary.data(), 10, r2, sizeof r2, &l2, &st2));
    bytes q1 = p.read_frame(), q2 = p.read_frame();
    ASSERT_EQ(10u, q1.size());
    ASSERT_EQ(10u, q2.size());
    EXPECT_EQ(sys_of(sel) + 1, sys_of(q1));   // shares the counter with Select.req
    EXPECT_EQ(sys_of(q1) + 1, sys_of(q2));
    p.send_frame(data_msg(kDvid, 1, 2, sys_of(q2), {0x21, 0x01, 0x02}));
    p.send_frame(data_msg(kDvid, 1, 2, sys_of(q1), {0x21, 0x01, 0x01}));
    wait_answered(&st1);
    wait_answered(&st2);
    ASSERT_EQ(0, st1);
    ASSERT_EQ(0, st2);
    ASSERT_EQ(13, l1);
    ASSERT_EQ(13, l2);
    EXPECT_EQ(0x01, r1[12]);
    EXPECT_EQ(0x02, r2[12]);

    // A reply longer than the caller's buffer: 21, nothing copied.
    unsigned char small[11];
    int sl = 0, sst = 77;
    ASSERT_EQ(0, TVX_SendRecv(3, primary.data(), 10, small, sizeof small, &sl, &sst));
    bytes q3 = p.read_frame();
    p.send_frame(data_msg(kDvid, 1, 2, sys_of(q3), {0x21, 0x01, 0x05}));
    wait_answered(&sst);
    EXPECT_EQ(TVX_TOO_LONG, sst);
    EXPECT_EQ(0, sl);

    // A reply with function 0 ends the transaction too.
    unsigned char r0[64];
    int l0 = 0;
    int st0 = 77;
    ASSERT_EQ(0, TVX_SendRecv(3, primary.data(), 10, r0, sizeof r0, &l0, &st0));
    bytes q4 = p.read_frame();
    p.send_frame(data_msg(kDvid, 1, 0, sys_of(q4)));
    wait_answered(&st0);
    EXPECT_EQ(0, st0);
    EXPECT_EQ(10, l0);
}

TEST_F(Hsms, ReplyTimeoutGivesThirteenAndS9F9) {
    for (int s9 : {1, 0}) {
        SCOPED_TRACE(s9);
        plat_socket l = listen_for(3);
        ch_conf_tab[3].s9f9_rsp = 1;
        TVX_set_setting_flag(3, SF_S9FX, s9);
        g().panel.reset();
        peer p;
        ASSERT_NO_FATAL_FAILURE(active_selected(3, l, p));

        bytes primary = data_msg(0, 0x86, 11, 0, {0x41, 0x01, 'x'});
        unsigned char reply[64];
        int rl = 0;
        const uint32_t t0 = plat_tick_ms();
        EXPECT_EQ(TVX_T3_TIMEOUT, TVX_SendRecv(3, primary.data(), 13, reply, sizeof reply, &rl, nullptr));
        EXPECT_GE(plat_tick_ms() - t0, 400u);
        const bytes sent = p.read_frame();
        ASSERT_EQ(13u, sent.size());
        // The reply buffer carries the primary's system bytes.
        uint32_t sys = (uint32_t(reply[0]) << 0) | (uint32_t(reply[1]) << 8) | (uint32_t(reply[2]) << 16) |
                       (uint32_t(reply[3]) << 24);
        EXPECT_EQ(sys_of(sent), sys);
        if (s9) {
            EXPECT_EQ(s9_about(9, sent), p.read_frame());
        } else {
            EXPECT_TRUE(p.read_frame(700).empty());
        }
        EXPECT_TRUE(g().panel.wait_for(WM_MEMO_TEXT, 1000));
        const auto memo = g().panel.messages(WM_MEMO_TEXT);
        ASSERT_FALSE(memo.empty());
        char want[80];
        snprintf(want, sizeof want, "CH-3 T3 Timeout S6F11 system bytes = %08x", sys_of(sent));
        EXPECT_NE(std::string::npos, memo.back().ltext.find(want)) << memo.back().ltext;
        EXPECT_TRUE(g().panel.wait_for(WM_T3_TIME, 1000));
        ASSERT_EQ(0, TVX_Close(3));
    }
}

// Faults of the peer that drop the link, each with its log line.
TEST_F(Hsms, PeerFaultsDropTheLink) {
    struct fault {
        const char *name;
        bool select_first;
        bytes raw;          // bytes the peer writes
        int pause_ms;       // then waits
        bytes raw2;         // and writes
        const char *line;   // log line part
        bool dumped;        // the frame is dumped to the log
    } cases[] = {
        {"nine-byte frame", true, {0, 0, 0, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 0, {},
         "CH-2 10ﾊﾞｲﾄに満たない9ﾊﾞｲﾄ長のﾒｯｾｰｼﾞを受信しました。捨てます。", false},
        {"no select within T7", false, {}, 0, {}, "CH-2 T7 ﾀｲﾑｱｳﾄが発生しました。", false},
        {"frame split beyond T8", true, {0, 0, 0, 10, 0xFF, 0xFF}, 600, {0, 0, 0, 0, 5, 0, 0, 0},
         "CH-2 T8 ﾀｲﾑｱｳﾄが発生しました。", false},
        {"deselect in a single session", true, {0, 0, 0, 10, 0xFF, 0xFF, 0, 0, 0, 3, 0, 0, 0, 9}, 0, {},
         "HSMS CH-2 不正ﾒｯｾｰｼﾞを受信しました。", true},
        {"data before select", false, {0, 0, 0, 10, 1, 2, 0x81, 1, 0, 0, 0, 0, 0, 1}, 0, {},
         "HSMS CH-2 不正ﾒｯｾｰｼﾞを受信しました。", true},
        {"reject in a single session", true, {0, 0, 0, 10, 0xFF, 0xFF, 0, 0, 0, 7, 0, 0, 0, 9}, 0, {},
         "HSMS CH-2 不正ﾒｯｾｰｼﾞを受信しました。", true},
        {"data with a nonzero PType", true, {0, 0, 0, 10, 1, 2, 1, 1, 3, 0, 0, 0, 0, 1}, 0, {},
         "HSMS CH-2 不正ﾒｯｾｰｼﾞを受信しました。", true},
        {"linktest before select", false, {0, 0, 0, 10, 0xFF, 0xFF, 0, 0, 0, 5, 0, 0, 0, 9}, 0, {},
         "CH-2 予期せぬﾒｯｾｰｼを受信しました。", false},
        {"select.rsp once selected", true, {0, 0, 0, 10, 0xFF, 0xFF, 0, 0, 0, 2, 0, 0, 0, 9}, 0, {},
         "CH-2 予期せぬﾒｯｾｰｼを受信しました。", false},
    };
    for (const fault &f : cases) {
        SCOPED_TRACE(f.name);
        g().log.reset();
        peer p;
        if (f.select_first) {
            passive_selected(2, p);
        } else {
            const uint16_t port = free_port();
            define(2, CH_HSMS_PASSIVE, port);
            open(2);
            ASSERT_TRUE(p.connect(port));
        }
        if (!f.raw.empty()) p.send_raw(f.raw);
        if (f.pause_ms) plat_sleep(f.pause_ms);
        if (!f.raw2.empty()) p.send_raw(f.raw2);
        EXPECT_TRUE(p.wait_closed(3000));
        EXPECT_TRUE(g().log.wait_for(f.line, 2000));
        EXPECT_TRUE(g().log.wait_for("*----- HSMS CH-2 disconnected --------------*", 2000));
        EXPECT_EQ(f.dumped, g().log.contains("[受信ﾃﾞｰﾀ] : "));
        ASSERT_EQ(0, TVX_Close(2));
    }
}

// However the bytes of a frame arrive, nothing is read or written past the
// frame: byte by byte, several frames in one write, and an announced length
// above MAX_LENGTH (refused with S9F11 when switched on).
TEST_F(Hsms, FramesAreBoundedHoweverTheyArrive) {
    peer p;
    passive_selected(2, p);
    bytes body(3000, 0);
    body[0] = 0x41;   // A, with a 2-byte length
    body[1] = 0x8B;
    bytes big = data_msg(kDvid, 1, 3, 5, {0x42, 0x0B, 0xB8});
    big.resize(10 + 3 + 3000, 'z');
    bytes framed = {0, 0, static_cast<unsigned char>(big.size() >> 8), static_cast<unsigned char>(big.size())};
    framed.insert(framed.end(), big.begin(), big.end());
    // Two small frames and the big one in one write, then byte by byte.
    bytes two = {0, 0, 0, 10};
    bytes m1 = data_msg(kDvid, 1, 3, 1), m2 = data_msg(kDvid, 1, 3, 2);
    two.insert(two.end(), m1.begin(), m1.end());
    two.insert(two.end(), {0, 0, 0, 10});
    two.insert(two.end(), m2.begin(), m2.end());
    two.insert(two.end(), framed.begin(), framed.end());
    p.send_raw(two);
    for (size_t i = 0; i < 40; i++) p.send_raw({framed[i]});
    p.send_raw(bytes(framed.begin() + 40, framed.end()));
    std::vector<unsigned char> buf(8000);
    const bytes want[] = {m1, m2, big, big};
    for (const bytes &w : want) {
        int len = 0;
        ASSERT_EQ(0, TVX_Recv(2, buf.data(), static_cast<int>(buf.size()), &len, nullptr));
        ASSERT_EQ(static_cast<int>(w.size()), len);
        EXPECT_TRUE(bytes(buf.begin(), buf.begin() + len) == w);
    }

    // Announced MAX_LENGTH + 1: S9F11 with the frame's header, then the drop.
    TVX_set_setting_flag(2, SF_S9FX, 1);
    ch_conf_tab[2].s9f11_rsp = 1;
    const uint32_t n = static_cast<uint32_t>(drv_g.max_length) + 1;
    bytes over = {static_cast<unsigned char>(n >> 24), static_cast<unsigned char>(n >> 16),
                  static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)};
    bytes head = data_msg(kDvid, 0x81, 5, 0x99);
    over.insert(over.end(), head.begin(), head.end());
    over.resize(over.size() + 20000, 0x55);
    p.send_raw(over);
    EXPECT_EQ(s9_about(11, head), p.read_frame());
    EXPECT_TRUE(p.wait_closed(3000));
    char line[160];
    snprintf(line, sizeof line, "CH-2 %dﾊﾞｲﾄを越える%uﾊﾞｲﾄ長のﾒｯｾｰｼﾞを受信しました。捨てます。", drv_g.max_length, n);
    EXPECT_TRUE(g().log.wait_for(line, 2000));
}

// The manager's device id check with its S9F1, stream 9 left unchecked,
// and the length limit with its S9F11.
TEST_F(Hsms, DeviceIdAndLengthChecks) {
    peer p;
    passive_selected(2, p);
    TVX_set_setting_flag(2, SF_S9FX, 1);
    ch_conf_tab[2].s9f1_rsp = 1;
    const bytes bad = data_msg(0x0999, 0x81, 1, 0x31);
    p.send_frame(bad);
    EXPECT_EQ(s9_about(1, bad), p.read_frame());
    EXPECT_TRUE(g().log.wait_for("CH-2 S1F1 received, DeviceID error", 2000));
    int len = 5;
    EXPECT_EQ(0, TVX_RecvCk(2, &len));
    EXPECT_EQ(0, len);
    // Stream 9 is not checked; it waits for TVX_Recv.
    p.send_frame(data_msg(0x0999, 9, 3, 0x32));
    for (int i = 0; i < 200 && !TVX_RecvCk(2, &len); i++) plat_sleep(10);
    EXPECT_EQ(10, len);
    unsigned char buf[64];
    ASSERT_EQ(0, TVX_Recv(2, buf, sizeof buf, &len, nullptr));

    // Longer than the channel's S9F11 limit: refused with S9F11, even with
    // the automatic replies switched off.
    TVX_set_setting_flag(2, SF_S9FX, 0);
    ch_conf_tab[2].s9f11_rsp = 1;
    ch_conf_tab[2].s9f11_size = 20;
    const bytes longer = data_msg(kDvid, 0x86, 11, 0x33, bytes(11, 0));
    p.send_frame(longer);
    EXPECT_EQ(s9_about(11, longer), p.read_frame());
    const bytes fits = data_msg(kDvid, 0x86, 11, 0x34, bytes(10, 0));
    p.send_frame(fits);
    ASSERT_EQ(0, TVX_Recv(2, buf, sizeof buf, &len, nullptr));
    EXPECT_EQ(fits, bytes(buf, buf + len));
}

// Two of our channels face each other: select, traffic both ways, and the
// active side reconnects after the passive side closes and opens again.
TEST_F(Hsms, OwnPassiveAndActiveChannels) {
    const uint16_t port = free_port();
    define(4, CH_HSMS_PASSIVE, port);
    define(5, CH_HSMS_ACTIVE, port);
    open(4);
    open(5);
    ASSERT_TRUE(wait_selected(4));
    ASSERT_TRUE(wait_selected(5));

    auto exchange = [](int from, int to, unsigned char tag) {
        std::atomic<int> served{-1};
        tvx_thid responder = plat_thread_start([&served, to, tag]() {
            unsigned char in[256];
            int len = 0;
            int rc = TVX_Recv(to, in, sizeof in, &len, nullptr);
            if (rc != 0 || len != 13 || in[12] != tag) {
                served = 100 + rc;
                return;
            }
            bytes reply = data_msg(0, 1, 2, sys_of(bytes(in, in + 10)), {0x21, 0x01, static_cast<unsigned char>(tag + 1)});
            served = TVX_Send(to, reply.data(), 13, nullptr);
        });
        bytes primary = data_msg(0, 0x81, 1, 0, {0x21, 0x01, tag});
        unsigned char reply[64];
        int rl = 0;
        EXPECT_EQ(0, TVX_SendRecv(from, primary.data(), 13, reply, sizeof reply, &rl, nullptr));
        EXPECT_TRUE(plat_thread_join(responder, 5000));
        EXPECT_EQ(0, served.load());
        EXPECT_EQ(13, rl);
        EXPECT_EQ(tag + 1, reply[12]);
    };
    exchange(5, 4, 0x10);
    exchange(4, 5, 0x20);

    ASSERT_EQ(0, TVX_Close(4));
    for (int i = 0; i < 300 && TVX_ck_ch_state(5) == 0; i++) plat_sleep(10);
    EXPECT_EQ(TVX_NOT_CONNECTED, TVX_ck_ch_state(5));
    ASSERT_EQ(0, TVX_Open(4));
    ASSERT_TRUE(wait_selected(4, 8000));
    ASSERT_TRUE(wait_selected(5, 8000));
    exchange(5, 4, 0x30);
}

// Active side: no Select.rsp within T6 drops the link, and the channel
// connects again after T5.
TEST_F(Hsms, SelectTimeoutAndReconnect) {
    plat_socket l = listen_for(3, HSF_ANY_CLIENT | HSF_DISPCH, 2);
    ASSERT_NE(l, PLAT_NO_SOCKET);
    open(3);
    peer first;
    ASSERT_TRUE(first.accept_from(l));
    const bytes sel = first.read_frame();
    ASSERT_EQ(10u, sel.size());
    EXPECT_EQ(1, sel[5]);
    EXPECT_TRUE(first.wait_closed(3000));
    EXPECT_TRUE(g().log.wait_for("CH-3 T6 ﾀｲﾑｱｳﾄが発生しました。", 1000));
    peer second;
    ASSERT_TRUE(second.accept_from(l));
    bytes sel2 = second.read_frame();
    ASSERT_EQ(10u, sel2.size());
    EXPECT_NE(sys_of(sel), sys_of(sel2));
    sel2[5] = 2;
    second.send_frame(sel2);
    EXPECT_TRUE(wait_selected(3));
    plat_socket_close(l);
}

// The periodic Linktest: answered, the link stays; unanswered, T6 drops it.
TEST_F(Hsms, PeriodicLinktest) {
    plat_socket l = listen_for(3);
    ch_conf_tab[3].linktest = 1;
    TVX_set_setting_flag(3, SF_LINKTEST, 1);
    peer p;
    ASSERT_NO_FATAL_FAILURE(active_selected(3, l, p));
    bytes lt = p.read_frame(3000);
    ASSERT_EQ(10u, lt.size());
    EXPECT_EQ(bytes({0xFF, 0xFF, 0, 0, 0, 5, 0, 0}), bytes(lt.begin(), lt.begin() + 8));
    lt[5] = 6;
    p.send_frame(lt);
    bytes lt2 = p.read_frame(3000);
    ASSERT_EQ(10u, lt2.size());
    EXPECT_EQ(5, lt2[5]);
    EXPECT_EQ(0, TVX_ck_ch_state(3));
    EXPECT_TRUE(p.wait_closed(3000));
    EXPECT_TRUE(g().log.wait_for("CH-3 Linktest 応答 ﾀｲﾑｱｳﾄが発生しました。", 1000));
}

// A general-session active channel closes with Deselect.req and waits for
// Deselect.rsp, or for T6, before the socket goes; no Separate.req follows.
// With setting flag 7 off the link test timer runs but sends nothing.
TEST_F(Hsms, NoLinktestWithoutItsSettingFlag) {
    plat_socket l = listen_for(3);
    ch_conf_tab[3].linktest = 1;
    TVX_set_setting_flag(3, SF_LINKTEST, 0);
    peer p;
    ASSERT_NO_FATAL_FAILURE(active_selected(3, l, p));
    EXPECT_TRUE(p.read_frame(2500).empty());
    EXPECT_EQ(0, TVX_ck_ch_state(3));
}

TEST_F(Hsms, CloseWithDeselect) {
    for (bool answer : {true, false}) {
        SCOPED_TRACE(answer);
        peer p;
        bytes sel;
        ASSERT_NO_FATAL_FAILURE(active_selected(3, listen_for(3, HSF_GS | HSF_DESELECT), p, &sel));
        EXPECT_EQ(bytes({0x01, 0x02, 0, 0, 0, 1}), bytes(sel.begin(), sel.begin() + 6));   // session id
        std::atomic<int> closed{-1};
        tvx_thid closer = plat_thread_start([&closed]() { closed = TVX_Close(3); });
        bytes des = p.read_frame();
        ASSERT_EQ(10u, des.size());
        EXPECT_EQ(bytes({0x01, 0x02, 0, 0, 0, 3}), bytes(des.begin(), des.begin() + 6));
        plat_sleep(100);
        EXPECT_EQ(-1, closed.load());   // still waiting for the response
        if (answer) {
            des[5] = 4;
            p.send_frame(des);
        }
        EXPECT_TRUE(p.read_frame(1500).empty());   // no Separate.req
        EXPECT_TRUE(p.wait_closed(2000));
        ASSERT_TRUE(plat_thread_join(closer, 5000));
        EXPECT_EQ(0, closed.load());
    }
}

// General session: the passive channel hands each connection to the open
// remote channel of the peer's address; others are turned away.
TEST_F(Hsms, GeneralSessionHandOver) {
    const uint16_t port = free_port();
    define(6, CH_HSMS_PASSIVE, port, HSF_GS);
    ch_conf_tab[6].dvid_h = 0x01;
    ch_conf_tab[6].dvid_l = 0x00;
    define(7, CH_HSMS_REMOTE, port, HSF_GS);
    ch_conf_tab[7].flags |= CHF_OWN_NOTE;
    strcpy(ch_conf_tab[7].ip, "127.0.0.1");
    open(6);
    {
        peer early;   // the remote channel is not open yet
        ASSERT_TRUE(early.connect(port));
        EXPECT_TRUE(early.wait_closed(3000));
        EXPECT_TRUE(g().log.wait_for("     CH-6 rejected remote ip (127.0.0.1) connection", 1000));
    }
    open(7);
    for (int i = 0; i < 200 && !(dvr_tab[7].flags & DVF_REMOTE_WAIT); i++) plat_sleep(10);
    peer p;
    ASSERT_TRUE(p.connect(port));
    EXPECT_TRUE(g().log.wait_for("*----- HSMS CH-7 connected ------------------*", 2000));
    p.send_frame(control(1, 0x51, kDvid));   // the remote channel's own session
    EXPECT_EQ(control(2, 0x51, kDvid), p.read_frame());
    for (int i = 0; i < 200 && TVX_GetStatus(7) != 3; i++) plat_sleep(10);
    EXPECT_EQ(3, TVX_GetStatus(7));
    p.send_frame(control(5, 0x52));
    EXPECT_EQ(control(6, 0x52), p.read_frame());

    p.send_frame(data_msg(kDvid, 0x81, 1, 0x53));
    unsigned char buf[64];
    int len = 0;
    ASSERT_EQ(0, TVX_Recv(7, buf, sizeof buf, &len, nullptr));
    EXPECT_EQ(data_msg(kDvid, 0x81, 1, 0x53), bytes(buf, buf + len));
    bytes reply = data_msg(0, 1, 2, 0x53);
    ASSERT_EQ(0, TVX_Send(7, reply.data(), 10, nullptr));
    EXPECT_EQ(data_msg(kDvid, 1, 2, 0x53), p.read_frame());

    // Deselect from the peer: answered, back to not selected.
    p.send_frame(control(3, 0x54, kDvid));
    EXPECT_EQ(control(4, 0x54, kDvid), p.read_frame());
    for (int i = 0; i < 200 && TVX_GetStatus(7) != 2; i++) plat_sleep(10);
    EXPECT_EQ(2, TVX_GetStatus(7));
    // A control message of another session fails the check.
    p.send_frame(control(1, 0x55, 0x0777));
    EXPECT_TRUE(p.wait_closed(2000));
    EXPECT_TRUE(g().log.wait_for("HSMS CH-7 不正ﾒｯｾｰｼﾞを受信しました。", 1000));
    // The disconnect line names the channel whose configuration served it.
    EXPECT_TRUE(g().log.wait_for("*----- HSMS CH-6 disconnected --------------*", 1000));
}

// A send-and-wait whose answer cannot be handed to it (a reply with a
// wrong device id, or the peer's S9F1) still ends, by T3, never hangs.
TEST_F(Hsms, UndeliverableAnswerEndsTheCallerByT3) {
    peer p;
    ASSERT_NO_FATAL_FAILURE(active_selected(3, listen_for(3), p));
    for (int kind = 0; kind < 2; kind++) {
        SCOPED_TRACE(kind);
        bytes primary = data_msg(0, 0x81, 1, 0);
        unsigned char reply[64];
        int rl = 0, st = 77;
        ASSERT_EQ(0, TVX_SendRecv(3, primary.data(), 10, reply, sizeof reply, &rl, &st));
        const bytes q = p.read_frame();
        ASSERT_EQ(10u, q.size());
        if (kind == 0) {
            p.send_frame(data_msg(0x0555, 1, 2, sys_of(q)));
        } else {
            p.send_frame(s9_about(1, q));
        }
        wait_answered(&st);
        EXPECT_EQ(TVX_T3_TIMEOUT, st);
        EXPECT_EQ(0, rl);
    }
}

// Each reply time-out ends its own send-and-wait, whatever the order of
// the wait entries.
TEST_F(Hsms, EachTimeoutEndsItsOwnCaller) {
    peer p;
    ASSERT_NO_FATAL_FAILURE(active_selected(3, listen_for(3), p));
    bytes primary = data_msg(0, 0x81, 1, 0);
    unsigned char ra[64], rb[64], rc[64];
    int la = 0, lb = 0, lc = 0, sa = 77, sb = 77, sc = 77;
    ASSERT_EQ(0, TVX_SendRecv(3, primary.data(), 10, ra, sizeof ra, &la, &sa));   // wait entry 0
    ASSERT_EQ(0, TVX_SendRecv(3, primary.data(), 10, rb, sizeof rb, &lb, &sb));   // wait entry 1
    const bytes qa = p.read_frame(), qb = p.read_frame();
    p.send_frame(data_msg(kDvid, 1, 2, sys_of(qa)));
    wait_answered(&sa);
    ASSERT_EQ(0, sa);
    plat_sleep(200);
    ASSERT_EQ(0, TVX_SendRecv(3, primary.data(), 10, rc, sizeof rc, &lc, &sc));   // entry 0 again
    wait_answered(&sb);
    EXPECT_EQ(TVX_T3_TIMEOUT, sb);
    EXPECT_EQ(TVX_PENDING, __atomic_load_n(&sc, __ATOMIC_ACQUIRE));   // its T3 runs on
    wait_answered(&sc);
    EXPECT_EQ(TVX_T3_TIMEOUT, sc);
}

// S9F1 for a wrong device id goes out only with both the configuration
// channel's switch and setting flag 11; the message is dropped either way.
// The S9F11 limit applies only while its switch is on.
TEST_F(Hsms, AutomaticS9FollowsItsSwitches) {
    peer p;
    passive_selected(2, p);
    const struct {
        int sw, flag;
        bool sent;
    } cases[] = {{1, 1, true}, {0, 1, false}, {1, 0, false}};
    uint32_t sys = 0x40;
    unsigned char buf[64];
    int len = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sw * 10 + c.flag);
        ch_conf_tab[2].s9f1_rsp = static_cast<uint8_t>(c.sw);
        TVX_set_setting_flag(2, SF_S9FX, c.flag);
        const bytes bad = data_msg(0x0999, 0x81, 1, ++sys);
        p.send_frame(bad);
        const bytes good = data_msg(kDvid, 0x81, 1, ++sys);
        p.send_frame(good);
        ASSERT_EQ(0, TVX_Recv(2, buf, sizeof buf, &len, nullptr));
        EXPECT_EQ(good, bytes(buf, buf + len));
        if (c.sent) {
            EXPECT_EQ(s9_about(1, bad), p.read_frame());
        } else {
            EXPECT_TRUE(p.read_frame(300).empty());
        }
    }
    ch_conf_tab[2].s9f11_rsp = 0;
    ch_conf_tab[2].s9f11_size = 20;
    const bytes longer = data_msg(kDvid, 0x86, 11, ++sys, bytes(11, 0));
    p.send_frame(longer);
    ASSERT_EQ(0, TVX_Recv(2, buf, sizeof buf, &len, nullptr));
    EXPECT_EQ(longer, bytes(buf, buf + len));
    EXPECT_TRUE(p.read_frame(300).empty());
}

// TVX_RecvCk on the caller's thread while the manager takes frames in: a
// message it reports comes with its whole length.
TEST_F(Hsms, RecvCkReportsEachMessageWithItsLength) {
    peer p;
    passive_selected(2, p);
    unsigned char buf[512];
    for (int n : {10, 12, 40, 300}) {
        SCOPED_TRACE(n);
        int waiting = -1;
        EXPECT_EQ(0, TVX_RecvCk(2, &waiting));
        EXPECT_EQ(0, waiting);
        p.send_frame(data_msg(kDvid, 1, 3, static_cast<uint32_t>(n), bytes(static_cast<size_t>(n - 10), 0xA5)));
        int got = 0;
        const uint32_t end = plat_tick_ms() + 3000;
        while (!(got = TVX_RecvCk(2, &waiting)) && static_cast<int32_t>(end - plat_tick_ms()) > 0) plat_sleep(0);
        ASSERT_EQ(1, got);
        EXPECT_EQ(n, waiting);
        int len = 0;
        ASSERT_EQ(0, TVX_Recv(2, buf, sizeof buf, &len, nullptr));
        EXPECT_EQ(n, len);
        EXPECT_EQ(static_cast<uint32_t>(n), sys_of(bytes(buf, buf + 10)));
    }
}

// All 512 message slots held by unclaimed messages: further messages are
// dropped with the overflow line, a send is refused with 4, and every kept
// message is still delivered in order.
TEST_F(Hsms, FullSlotTableIsReportedNeverOverrun) {
    peer p;
    passive_selected(2, p);
    bytes burst;
    for (uint32_t i = 1; i <= 520; i++) {
        burst.insert(burst.end(), {0, 0, 0, 10});
        const bytes m = data_msg(kDvid, 1, 3, i);
        burst.insert(burst.end(), m.begin(), m.end());
    }
    p.send_raw(burst);
    EXPECT_TRUE(g().log.wait_for("!!!! sm_tab over flow", 3000));
    bytes s1f3 = data_msg(0, 1, 3, 0);
    EXPECT_EQ(TVX_NO_SEND_SLOT, TVX_Send(2, s1f3.data(), 10, nullptr));
    unsigned char buf[32];
    for (uint32_t i = 1; i <= 512; i++) {
        int len = 0;
        ASSERT_EQ(0, TVX_Recv(2, buf, sizeof buf, &len, nullptr));
        ASSERT_EQ(i, sys_of(bytes(buf, buf + 10)));
    }
    // What came after the table was full is either dropped or, when it
    // found a free slot later, delivered in order behind the rest.
    int waiting = 0;
    uint32_t last = 512;
    int total = 512;
    plat_sleep(100);
    while (TVX_RecvCk(2, &waiting)) {
        total++;
        int len = 0;
        ASSERT_EQ(0, TVX_Recv(2, buf, sizeof buf, &len, nullptr));
        const uint32_t sys = sys_of(bytes(buf, buf + 10));
        EXPECT_GT(sys, last);
        EXPECT_LE(sys, 520u);
        last = sys;
    }
    EXPECT_LT(total, 520);   // at least one was dropped
    EXPECT_EQ(0, TVX_Send(2, s1f3.data(), 10, nullptr));
    EXPECT_EQ(10u, p.read_frame().size());
}

// Which clients a single-session passive channel takes: any client, its
// own defined client, or the peer of a remote channel on its port (whose
// configuration then serves the link); others are turned away.
TEST_F(Hsms, PassiveAcceptsOnlyAllowedClients) {
    struct {
        const char *name;
        int flags;
        const char *own_ip;
        const char *remote_ip;   // a remote channel 8 on the port
        bool accepted;
    } cases[] = {
        {"any client", HSF_ANY_CLIENT | HSF_DISPCH, "", nullptr, true},
        {"the defined client", 0, "127.0.0.1", nullptr, true},
        {"another defined client", 0, "10.1.2.3", nullptr, false},
        {"the peer of a remote channel", 0, "", "127.0.0.1", true},
        {"a remote channel of another peer", 0, "", "10.1.2.4", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        g().log.reset();
        const uint16_t port = free_port();
        define(2, CH_HSMS_PASSIVE, port, c.flags);
        strcpy(ch_conf_tab[2].ip, c.own_ip);
        memset(&ch_conf_tab[8], 0, sizeof ch_conf_tab[8]);
        if (c.remote_ip) {
            define(8, CH_HSMS_REMOTE, port, 0);
            strcpy(ch_conf_tab[8].ip, c.remote_ip);
            ch_conf_tab[8].T[6] = 50;   // T7 of the remote's configuration
        }
        open(2);
        peer p;
        ASSERT_TRUE(p.connect(port));
        if (c.accepted) {
            EXPECT_TRUE(g().log.wait_for("     remote ip (127.0.0.1) accepted", 2000));
            p.send_frame(control(1, 0x61));
            EXPECT_EQ(control(2, 0x61), p.read_frame());
            if (c.remote_ip) {
                EXPECT_TRUE(g().log.contains("*----- HSMS CH-8 connected ------------------*"));
                EXPECT_EQ(8, dvr_tab[2].conf_ch.load());
            }
        } else {
            EXPECT_TRUE(p.wait_closed(2000));
            EXPECT_TRUE(g().log.wait_for("     CH-2 rejected remote ip (127.0.0.1) connection", 1000));
        }
        ASSERT_EQ(0, TVX_Close(2));
    }
}

// Traffic logging: data received (by the manager) and sent (by the link),
// and control messages, as head lines in the system log.
TEST_F(Hsms, TrafficIsLogged) {
    TVX_set_setting_flag(2, SF_TRAFFIC_LOG, 1);
    for (int f = SF_LOG_CODE; f <= SF_LOG_HEX; f++) TVX_set_setting_flag(2, f, f == SF_LOG_HEAD);
    peer p;
    passive_selected(2, p);
    p.send_frame(data_msg(kDvid, 0x81, 1, 0x01020304));
    unsigned char buf[64];
    int len = 0;
    ASSERT_EQ(0, TVX_Recv(2, buf, sizeof buf, &len, nullptr));
    bytes reply = data_msg(0, 1, 2, 0x01020304);
    ASSERT_EQ(0, TVX_Send(2, reply.data(), 10, nullptr));
    EXPECT_EQ(10u, p.read_frame().size());
    EXPECT_TRUE(g().log.wait_for("CH-2 受 S1F1", 2000));
    EXPECT_TRUE(g().log.wait_for("CH-2 送 S1F2", 2000));
    EXPECT_TRUE(g().log.wait_for("(Select.Req)", 2000));
    EXPECT_TRUE(g().log.wait_for("sybt=01020304", 2000));
}

// ---- Fault injection: a byte-level peer reads exactly what the selection
// puts on the wire.

bytes be32(uint32_t v) {
    return {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
            static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
}

bytes cat(bytes a, const bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class HsmsFault : public Hsms {
protected:
    void TearDown() override {
        for (int ch = 1; ch <= TVX_MAX_CH; ch++) {
            TVX_set_test_item(ch, 0);
            TVX_set_test_hsms(ch, 0);
        }
        Hsms::TearDown();
    }
    void select_fault(int ch, int selector, int item) {
        TVX_set_test_hsms(ch, selector);
        TVX_set_test_item(ch, item);
    }
    bool logged(const std::string &name) {
        return g().log.wait_for("CH-1 ---- " + name + " ﾃｽﾄ実施", 2000);
    }
    int log_count(const std::string &part) {
        int n = 0;
        for (const std::string &l : g().log.lines()) n += l.find(part) != std::string::npos;
        return n;
    }
};

TEST_F(HsmsFault, SplitPrimariesOnGeneralSessionRepliesWhole) {
    plat_socket l = listen_for(1, HSF_ANY_CLIENT | HSF_GS);
    ch_conf_tab[1].T[7] = 20;   // T8 2 s: the pieces 0.5 s apart
    peer p;
    ASSERT_NO_FATAL_FAILURE(active_selected(1, l, p));
    select_fault(1, 5, 9);
    const bytes primary = data_msg(0, 6, 11, 0, {0x41, 0x06, 'a', 'b', 'c', 'd', 'e', 'f'});
    const size_t framed = 4 + primary.size();
    for (int round = 0; round < 2; round++) {   // the selection stays in force
        SCOPED_TRACE(round);
        int st = TVX_PENDING;
        ASSERT_EQ(0, TVX_Send(1, primary.data(), static_cast<int>(primary.size()), &st));
        const bytes first = p.read_n(4 + primary.size() / 2, 2000);
        const uint32_t t_first = plat_tick_ms();
        ASSERT_EQ(4 + primary.size() / 2, first.size());
        bytes rest = p.read_n(1, 350);
        EXPECT_TRUE(rest.empty());
        rest = cat(rest, p.read_n(framed - first.size() - rest.size(), 2000));
        EXPECT_GE(plat_tick_ms() - t_first, 450u);
        const bytes all = cat(first, rest);
        ASSERT_EQ(framed, all.size());
        EXPECT_EQ(be32(static_cast<uint32_t>(primary.size())), bytes(all.begin(), all.begin() + 4));
        EXPECT_EQ(bytes(primary.begin() + 10, primary.end()), bytes(all.begin() + 14, all.end()));
        wait_answered(&st);
        EXPECT_EQ(0, st);
    }
    EXPECT_TRUE(logged("1ﾒｯｾｰｼﾞ=複数ﾊﾟｹｯﾄ分割 応答･送信"));
    EXPECT_EQ(2, log_count("1ﾒｯｾｰｼﾞ=複数ﾊﾟｹｯﾄ分割"));

    // A reply is not touched: it comes in one piece at once.
    p.send_frame(data_msg(kDvid, 0x81, 3, 0x5151));
    unsigned char buf[64];
    int len = 0;
    ASSERT_EQ(0, TVX_Recv(1, buf, sizeof buf, &len, nullptr));
    const bytes reply = data_msg(kDvid, 1, 4, 0x5151, {0x01, 0x00});
    ASSERT_EQ(0, TVX_Send(1, reply.data(), static_cast<int>(reply.size()), nullptr));
    EXPECT_EQ(cat(be32(12), reply), p.read_n(16, 300));
}

TEST_F(HsmsFault, SelectReqChangedOnlyWhereTheItemIsAllowed) {
    struct {
        int item;
        unsigned char byte2;   // header byte 2 of the Select.req the peer gets
        const char *line;
    } cases[] = {{13, 0, nullptr}, {2, 1, "ﾊﾞｲﾄ-4(P) 非ｾﾞﾛ 応答･送信"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.item);
        g().log.reset();
        plat_socket l = listen_for(1);
        select_fault(1, 1, c.item);
        open(1);
        peer p;
        ASSERT_TRUE(p.accept_from(l));
        plat_socket_close(l);
        const bytes req = p.read_frame();
        ASSERT_EQ(10u, req.size());
        EXPECT_EQ(1, req[5]);
        EXPECT_EQ(c.byte2, req[2]);
        if (c.line) {
            EXPECT_TRUE(logged(c.line));
            EXPECT_TRUE(g().log.wait_for("---- send head data : ", 1000));
        } else {
            plat_sleep(100);
            EXPECT_EQ(0, log_count("ﾃｽﾄ実施"));
        }
        TVX_Close(1);
    }
}

// Linktest.rsp (selector 4) on a single session, item by item: the bytes
// the peer reads after its Linktest.req.
TEST_F(HsmsFault, ResponseItemsOnTheWire) {
    peer p;
    ASSERT_NO_FATAL_FAILURE(passive_selected(1, p));
    const uint32_t sys = 0x01020304;
    const bytes rsp = control(6, sys);
    auto with = [&rsp](int at, unsigned char v) {
        bytes b = rsp;
        b[static_cast<size_t>(at)] = v;
        return b;
    };
    struct {
        int item;
        bytes wire;
        const char *name;
        const char *dump;
    } cases[] = {
        {2, cat(be32(10), with(2, 1)), "ﾊﾞｲﾄ-4(P) 非ｾﾞﾛ 応答･送信", "---- send head data : "},
        {3, cat(be32(10), with(3, 1)), "ﾊﾞｲﾄ-3 非ｾﾞﾛ 応答･送信", "---- send head data : "},
        {4, cat(be32(10), with(4, 1)), "ﾊﾞｲﾄ-3 非ｾﾞﾛ 応答･送信", "---- send head data : "},
        {18, cat(be32(10), {0xFF, 0xFF, 0, 0, 1, 8, 1, 2, 3, 4}), "未定義Sﾀｲﾌﾟ(=8)   応答･送信", "---- send head data : "},
        {5, cat(be32(10), with(9, 4 + 20)), "違うｼｽﾃﾑﾊﾞｲﾄ 応答", "---- send head data : "},
        {11, cat(be32(10), {0, 0, 0, 0, 0, 6, 1, 2, 3, 4}), "ｾｯｼｮﾝID not 0xffff 応答･送信", "[送信ﾃﾞｰﾀ] : "},
        {12, cat(be32(10), with(5, 1)), "Select.Req 応答･送信", "---- send head data : "},
        {13, cat(be32(10), with(5, 2)), "Select.Rsp 応答･送信", "---- send head data : "},
        {14, cat(be32(10), with(5, 5)), "LinkTest.Req 応答･送信", "---- send head data : "},
        {15, cat(be32(10), rsp), "LinkTest.Rsp 応答･送信", "---- send head data : "},
        {6, cat(be32(9), bytes(rsp.begin(), rsp.begin() + 9)), "10ﾊﾞｲﾄ未満ﾃﾞｰﾀ(9ﾊﾞｲﾄ) 応答･送信", "[送信ﾃﾞｰﾀ] : "},
        {7, cat(be32(11), cat(rsp, {0})), "11ﾊﾞｲﾄ以上ﾃﾞｰﾀ(11ﾊﾞｲﾄ) 応答･送信", "[送信ﾃﾞｰﾀ] : "},
        {1, bytes(), "無応答(T3 or T6 ﾀｲﾑｱｳﾄ)", nullptr},
        {9, cat(be32(10), rsp), "1ﾒｯｾｰｼﾞ=複数ﾊﾟｹｯﾄ分割 応答･送信", nullptr},
        {10, cat(be32(10), rsp), nullptr, nullptr},   // not allowed here: unchanged
        {17, cat(be32(10), rsp), nullptr, nullptr},
        {16, cat(be32(10), rsp), "応答･送信後 ｿｹｯﾄｸﾛｰｽﾞ", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.item);
        g().log.reset();
        select_fault(1, 4, c.item);
        p.send_frame(control(5, sys));
        if (c.wire.empty()) {
            EXPECT_TRUE(p.read_n(1, 400).empty());
        } else {
            EXPECT_EQ(c.wire, p.read_n(c.wire.size(), 2000));
        }
        if (c.name) {
            EXPECT_TRUE(logged(c.name));
            if (c.dump) {
                EXPECT_TRUE(g().log.wait_for(c.dump, 1000));
            }
        } else {
            plat_sleep(100);
            EXPECT_EQ(0, log_count("ﾃｽﾄ実施"));
        }
    }
    // The last item closes the link after sending.
    EXPECT_TRUE(p.wait_closed(2000));
}

TEST_F(HsmsFault, PrimaryItemsOversizeAndAppendedS1F1) {
    peer p;
    ASSERT_NO_FATAL_FAILURE(passive_selected(1, p));
    TVX_set_setting_flag(1, SF_TRAFFIC_LOG, 1);
    TVX_set_setting_flag(1, SF_LOG_HEAD, 1);
    const bytes primary = data_msg(0, 0x81, 1, 0);

    // 17: the length announced beyond MAX_LENGTH, then the frame.
    select_fault(1, 5, 17);
    ASSERT_EQ(0, TVX_Send(1, primary.data(), 10, nullptr));
    bytes got = p.read_n(14, 2000);
    ASSERT_EQ(14u, got.size());
    EXPECT_EQ(be32(0x20001), bytes(got.begin(), got.begin() + 4));
    EXPECT_EQ(0x81, got[6]);
    EXPECT_TRUE(logged("131072ﾊﾞｲﾄを越えるﾒｯｾｰｼﾞ 応答･送信"));
    EXPECT_TRUE(g().log.contains("     msg length = x00020001 bytes"));
    EXPECT_TRUE(g().log.wait_for("[送信ﾃﾞｰﾀ(1部)] : ", 1000));

    // 10: the frame and an S1F1 W with a new system byte number, in one
    // write; the appended header is logged as sent once.
    g().log.reset();
    select_fault(1, 5, 10);
    ASSERT_EQ(0, TVX_Send(1, primary.data(), 10, nullptr));
    const bytes m = p.read_frame();
    const bytes s1f1 = p.read_frame(500);
    ASSERT_EQ(10u, m.size());
    ASSERT_EQ(10u, s1f1.size());
    EXPECT_EQ(data_msg(kDvid, 0x81, 1, (sys_of(m) & 0xFFFF) + 1), s1f1);
    EXPECT_TRUE(logged("1ﾊﾟｹｯﾄ =複数ﾒｯｾｰｼﾞ 応答･送信"));
    EXPECT_TRUE(g().log.contains("---- S1F1 msg appended"));
    char sybt[32];
    snprintf(sybt, sizeof sybt, "sybt=0000%04x", sys_of(s1f1) & 0xFFFF);
    EXPECT_TRUE(g().log.wait_for(sybt, 2000));
    plat_sleep(200);
    EXPECT_EQ(1, log_count(sybt));

    // A reply is no primary: untouched.
    g().log.reset();
    p.send_frame(data_msg(kDvid, 0x81, 3, 0x77));
    unsigned char buf[32];
    int len = 0;
    ASSERT_EQ(0, TVX_Recv(1, buf, sizeof buf, &len, nullptr));
    const bytes reply = data_msg(kDvid, 1, 4, 0x77);
    ASSERT_EQ(0, TVX_Send(1, reply.data(), 10, nullptr));
    EXPECT_EQ(reply, p.read_frame());
    EXPECT_EQ(0, log_count("ﾃｽﾄ実施"));
}

TEST_F(HsmsFault, T8PauseEndsWhenTheChannelCloses) {
    peer p;
    ASSERT_NO_FATAL_FAILURE(passive_selected(1, p));
    select_fault(1, 4, 8);   // the pause would be T8 + 5 s
    p.send_frame(control(5, 0x99));
    EXPECT_EQ(cat(be32(10), bytes({0xFF, 0xFF, 0, 0, 0})), p.read_n(14, 1000));
    EXPECT_TRUE(logged("T8ﾀｲﾑｱｳﾄ 発生"));
    const uint32_t t0 = plat_tick_ms();
    EXPECT_EQ(0, TVX_Close(1));
    EXPECT_LT(plat_tick_ms() - t0, 3000u);
    EXPECT_TRUE(p.read_n(1, 200).empty() || p.wait_closed(1000));
}

TEST_F(HsmsFault, ItemOneWithholdsDeselectRspOnGeneralSession) {
    peer p;
    ASSERT_NO_FATAL_FAILURE(active_selected(1, listen_for(1, HSF_ANY_CLIENT | HSF_GS), p));
    select_fault(1, 8, 1);
    p.send_frame(control(3, 0x12, kDvid));
    EXPECT_TRUE(p.read_n(1, 400).empty());
    EXPECT_TRUE(logged("無応答(T3 or T6 ﾀｲﾑｱｳﾄ)"));
    // The request itself was taken: the channel is no longer selected.
    for (int i = 0; i < 100 && TVX_ck_ch_state(1) == 0; i++) plat_sleep(10);
    EXPECT_EQ(TVX_NOT_CONNECTED, TVX_ck_ch_state(1));
}

// A peer that stops reading during 100 KB sends: the write that cannot go
// on fails after T8 without a byte taken, with the send error lines, and the
// link drops; every caller is answered.
TEST_F(Hsms, StalledPeerDropsTheLinkAfterT8) {
    peer p;
    passive_selected(2, p);
    p.stop_reading();
    const bytes m = big_primary();
    std::vector<int> st;
    ASSERT_NO_FATAL_FAILURE(stall(2, m, st));
    EXPECT_TRUE(g().log.wait_for("HSMS CH-2 送信ｴﾗｰが発生しました。", 3000));
    char line[32];
    snprintf(line, sizeof line, "error code = %d", ETIMEDOUT);
    EXPECT_TRUE(g().log.wait_for(line, 1000));
    EXPECT_TRUE(g().log.wait_for("*----- HSMS CH-2 disconnected --------------*", 2000));
    int failed = 0;
    for (int &x : st) {
        wait_answered(&x);
        EXPECT_NE(TVX_PENDING, x);
        failed += x == TVX_NO_SEND_SLOT || x == TVX_NOT_OPEN;
    }
    EXPECT_GT(failed, 0);
    for (int i = 0; i < 200 && TVX_ck_ch_state(2) == 0; i++) plat_sleep(10);
    EXPECT_EQ(TVX_NOT_CONNECTED, TVX_ck_ch_state(2));
}

// With a long T8 only a close or a stop ends a held-up write, at once;
// meanwhile the manager serves the other channels. After the stop no
// driver thread is left and the driver runs again in the same process.
TEST_F(Hsms, StalledPeerHoldsUpNoCloseNoOtherChannelAndNoStop) {
    peer q;
    ASSERT_NO_FATAL_FAILURE(active_selected(3, listen_for(3), q));
    peer p;
    passive_selected(2, p);
    ch_conf_tab[2].T[7] = 300;   // T8 30 s
    p.stop_reading();
    const bytes m = big_primary();
    std::vector<int> st;
    ASSERT_NO_FATAL_FAILURE(stall(2, m, st));
    EXPECT_EQ(TVX_PENDING, __atomic_load_n(&st.back(), __ATOMIC_ACQUIRE));

    std::atomic<int> closed{-1};
    std::atomic<uint32_t> close_ms{0};
    tvx_thid closer = plat_thread_start([&closed, &close_ms]() {
        const uint32_t t0 = plat_tick_ms();
        closed = TVX_Close(2);
        close_ms = plat_tick_ms() - t0;
    });
    plat_sleep(50);
    const bytes s1f3 = data_msg(0, 1, 3, 0);
    uint32_t t0 = plat_tick_ms();
    ASSERT_EQ(0, TVX_Send(3, s1f3.data(), 10, nullptr));
    EXPECT_EQ(10u, q.read_frame(3000).size());
    EXPECT_LT(plat_tick_ms() - t0, 1000u) << "the other channel waited for the close";
    ASSERT_TRUE(plat_thread_join(closer, 30000));
    EXPECT_EQ(0, closed.load());
    EXPECT_LT(close_ms.load(), 2000u);
    EXPECT_EQ(-1, TVX_GetStatus(2));
    for (int &x : st) {
        wait_answered(&x);
        EXPECT_NE(TVX_PENDING, x);
    }

    // Open again, stall again, and stop the driver.
    ASSERT_EQ(0, TVX_Open(2));
    peer p2;
    ASSERT_NO_FATAL_FAILURE(select_from(2, p2, 0x21));
    p2.stop_reading();
    ASSERT_NO_FATAL_FAILURE(stall(2, m, st));
    t0 = plat_tick_ms();
    TVX_Terminate();
    EXPECT_LT(plat_tick_ms() - t0, 3000u);
    expect_no_driver_thread();

    ASSERT_EQ(0, TVX_Setup(fixture("comm.def").c_str()));
    drv_g.max_length = 0x20000;
    peer p3;
    passive_selected(2, p3);
    EXPECT_EQ(data_msg(kDvid, 1, 3, 0x31), received_on(2, p3, data_msg(kDvid, 1, 3, 0x31)));
    ASSERT_EQ(0, TVX_Send(2, s1f3.data(), 10, nullptr));
    EXPECT_EQ(10u, p3.read_frame().size());
}

// A peer that draws S9F1 replies (frames of a wrong device id), drops the
// link and selects again, many times: no reply about the old link's
// frames goes out on the new one.
TEST_F(Hsms, RepliesOfADroppedLinkNeverReachTheNextOne) {
    const uint16_t port = free_port();
    define(2, CH_HSMS_PASSIVE, port);
    ch_conf_tab[2].s9f1_rsp = 1;
    TVX_set_setting_flag(2, SF_S9FX, 1);
    open(2);
    for (uint32_t round = 1; round <= 8; round++) {
        SCOPED_TRACE(round);
        peer p;
        ASSERT_NO_FATAL_FAILURE(select_from(2, p, round << 16));
        // Every S9F1 on this link is about a frame of this round.
        for (;;) {
            const bytes f = p.read_frame(round == 1 ? 100 : 300);
            if (f.empty()) break;
            ASSERT_EQ(22u, f.size());
            EXPECT_EQ(round, sys_of(bytes(f.begin() + 12, f.end())) >> 16) << "S9F1 of an earlier link";
        }
        for (uint32_t k = 1; k <= 20; k++) p.send_frame(data_msg(0x0999, 0x81, 1, (round << 16) | k));
        p.drop();
        for (int i = 0; i < 300 && TVX_ck_ch_state(2) == 0; i++) plat_sleep(1);
    }
}

// What the manager sends about a received frame belongs to the frame's
// connection: a frame of a connection that has ended (it reaches the
// manager after the peer dropped and selected again) draws no S9F1 on
// the current one; a frame of the current connection does.
TEST_F(Hsms, AReplyAboutAnOldConnectionsFrameIsNotSent) {
    peer p;
    passive_selected(2, p);
    ch_conf_tab[2].s9f1_rsp = 1;
    TVX_set_setting_flag(2, SF_S9FX, 1);
    const int current = dvr_tab[2].conn_serial;
    ASSERT_GT(current, 0);
    for (int serial : {current - 1, current}) {
        SCOPED_TRACE(serial);
        const bytes bad = data_msg(0x0999, 0x81, 1, static_cast<uint32_t>(serial));
        unsigned char *frame = static_cast<unsigned char *>(k_malloc(10));
        memcpy(frame, bad.data(), 10);
        ASSERT_TRUE(put_mgr_record(2, DRC_RECEIVED, reinterpret_cast<intptr_t>(frame), 10, serial));
        const bytes got = p.read_frame(500);
        if (serial == current) {
            EXPECT_EQ(s9_about(1, bad), got);
        } else {
            EXPECT_TRUE(got.empty());
        }
    }
}

// A general session configured only by a comm.def file, as a user writes
// it: a passive port channel and two remote channels, each with its own
// device id and peer. Each session selects and carries data under its
// remote channel's device id, both ways; data of the port channel's id,
// which no one reads, is dropped without filling the message slots.
TEST_F(Hsms, GeneralSessionFromADefinitionFile) {
    const uint16_t port = free_port();
    const std::string common = "  SESSION = GS\n  PORT = " + std::to_string(port) +
                               "\n  T3 = 5\n  T6 = 5\n  T7 = 30\n  T8 = 5\n";
    comm_test::temp_file def("START = 6\n  HSMS = PASSIVE\n" + common + "  DVID = 0100\nEND\n"
                             "START = 7\n  HSMS = REMOTE\n" + common + "  DVID = 0001\n  IP = 127.0.0.1\nEND\n"
                             "START = 8\n  HSMS = REMOTE\n" + common + "  DVID = 0002\n  IP = 127.0.0.2\nEND\n");
    ASSERT_EQ(0, TVX_Setup(def.path()));
    for (int ch = 6; ch <= 8; ch++) {
        set_man_comm_handle(ch, g().panel.hwnd());
        open(ch);
    }
    for (int ch : {7, 8})
        for (int i = 0; i < 200 && !(dvr_tab[ch].flags & DVF_REMOTE_WAIT); i++) plat_sleep(10);
    peer a, b;
    ASSERT_TRUE(a.connect(port));
    ASSERT_TRUE(b.connect_from("127.0.0.2", port));
    a.send_frame(control(1, 0x71, 0x0001));
    EXPECT_EQ(control(2, 0x71, 0x0001), a.read_frame());
    b.send_frame(control(1, 0x71, 0x0002));
    EXPECT_EQ(control(2, 0x71, 0x0002), b.read_frame());
    for (int ch : {7, 8}) {
        for (int i = 0; i < 200 && TVX_GetStatus(ch) != 3; i++) plat_sleep(10);
        ASSERT_EQ(3, TVX_GetStatus(ch)) << ch;
    }

    struct side {
        int ch;
        int dvid;
        peer *p;
    } sides[] = {{7, 0x0001, &a}, {8, 0x0002, &b}};
    for (const side &x : sides) {
        SCOPED_TRACE(x.ch);
        EXPECT_EQ(data_msg(x.dvid, 0x81, 1, 0x72), received_on(x.ch, *x.p, data_msg(x.dvid, 0x81, 1, 0x72)));
        const bytes reply = data_msg(0, 1, 2, 0x72);
        ASSERT_EQ(0, TVX_Send(x.ch, reply.data(), 10, nullptr));
        EXPECT_EQ(data_msg(x.dvid, 1, 2, 0x72), x.p->read_frame());
    }

    // The replies' slots are freed once the link has confirmed them.
    for (int i = 0; i < 300 && mgr_slots_used() != 0; i++) plat_sleep(10);
    const int used = mgr_slots_used();
    for (uint32_t k = 1; k <= 1000; k++) a.send_frame(data_msg(0x0100, 1, 3, k));
    // After them on the same link.
    EXPECT_EQ(data_msg(0x0001, 1, 3, 0x73), received_on(7, a, data_msg(0x0001, 1, 3, 0x73)));
    EXPECT_TRUE(g().log.contains("CH-6 S1F3 received, channel not selected : dropped"));
    EXPECT_EQ(used, mgr_slots_used());
    const bytes s1f3 = data_msg(0, 1, 3, 0);
    ASSERT_EQ(0, TVX_Send(8, s1f3.data(), 10, nullptr));
    const bytes out = b.read_frame();
    ASSERT_EQ(10u, out.size());
    EXPECT_EQ(0x0002, (out[0] << 8) | out[1]);
}

// Two of our programs over loopback in a general session, each configured
// only by its comm.def: this one holds the passive port channel and two
// remote channels of one host; the other (tvx_gs_host) is that host, with
// two active channels of the remote channels' device ids. Data goes both
// ways on both sessions, each under its own device id.
TEST_F(Hsms, TwoOfOurProgramsInAGeneralSession) {
    const std::string port = std::to_string(free_port());
    const std::string timers = "  T3 = 30\n  T5 = 2\n  T6 = 30\n  T7 = 50\n  T8 = 30\n";
    const std::string gs = "  SESSION = GS\n  PORT = " + port + "\n";
    comm_test::temp_file ours("START = 6\n  HSMS = PASSIVE\n" + gs + "  DVID = 0100\n" + timers + "END\n"
                              "START = 7\n  HSMS = REMOTE\n" + gs + "  DVID = 0001\n  IP = 127.0.0.1\nEND\n"
                              "START = 8\n  HSMS = REMOTE\n" + gs + "  DVID = 0002\n  IP = 127.0.0.1\nEND\n");
    comm_test::temp_file theirs("START = 1\n  HSMS = ACTIVE\n" + gs + "  DVID = 0001\n  SVRNAME = 127.0.0.1\n" +
                                    timers + "END\n"
                                    "START = 2\n  HSMS = ACTIVE\n" + gs + "  DVID = 0002\n  SVRNAME = 127.0.0.1\n" +
                                    timers + "END\n",
                                "host.def");
    ASSERT_EQ(0, TVX_Setup(ours.path()));
    for (int ch = 6; ch <= 8; ch++) open(ch);
    for (int ch : {7, 8})
        for (int i = 0; i < 200 && !(dvr_tab[ch].flags & DVF_REMOTE_WAIT); i++) plat_sleep(10);

    std::string host = TVX_GS_HOST, def = theirs.path(), one = "1", two = "2";
    char *args[] = {&host[0], &def[0], &one[0], &two[0], nullptr};
    pid_t pid = 0;
    ASSERT_EQ(0, posix_spawn(&pid, host.c_str(), nullptr, nullptr, args, environ));

    for (int ch : {7, 8}) {
        SCOPED_TRACE(ch);
        const int dvid = ch - 6;
        // Its S1F1 W; our S1F2.
        unsigned char in[64];
        int len = 0, st = 77;
        ASSERT_EQ(0, TVX_Recv(ch, in, sizeof in, &len, &st));
        ASSERT_EQ(0, answer_of(ch, &st));
        ASSERT_EQ(13, len);
        EXPECT_EQ(data_msg(dvid, 0x81, 1, sys_of(bytes(in, in + 10)), {0x21, 0x01, static_cast<unsigned char>(dvid)}),
                  bytes(in, in + len));
        const bytes reply = data_msg(0, 1, 2, sys_of(bytes(in, in + 10)), {0x21, 0x01, static_cast<unsigned char>(dvid + 0x10)});
        ASSERT_EQ(0, TVX_Send(ch, reply.data(), 13, nullptr));
    }
    for (int ch : {7, 8}) {
        SCOPED_TRACE(ch);
        // Our S1F3 W; its answer.
        const bytes s1f3 = data_msg(0, 0x81, 3, 0, {0x21, 0x01, 0x33});
        unsigned char in[64];
        int len = 0, st = 77;
        ASSERT_EQ(0, TVX_SendRecv(ch, s1f3.data(), 13, in, sizeof in, &len, &st));
        ASSERT_EQ(0, answer_of(ch, &st));
        ASSERT_EQ(13, len);
        EXPECT_EQ(ch - 6, (in[0] << 8) | in[1]);
        EXPECT_EQ(4, in[3]);
    }
    int wstatus = -1;
    for (int i = 0; i < 2000 && waitpid(pid, &wstatus, WNOHANG) == 0; i++) plat_sleep(10);
    if (wstatus == -1) {
        kill(pid, SIGKILL);
        waitpid(pid, &wstatus, 0);
    }
    EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) << "the host program failed";
}

}  // namespace
