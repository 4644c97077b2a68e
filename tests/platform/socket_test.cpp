// Loopback TCP sockets: listen, connect, accept, framed sends, reads with
// time-outs, peer close and refused connects.
#include "tvxplat.h"

#include <cerrno>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

// ParseAndText shows the result is the number 0x7F000001. A parse failure is recorded as a test
// failure and 0 is returned.
uint32_t loopback() {
    uint32_t a = 0;
    EXPECT_TRUE(plat_ipv4_parse("127.0.0.1", &a));
    return a;
}

// A connected pair over loopback: [0] the connecting side, [1] accepted.
struct pair {
    // All three handles start as PLAT_NO_SOCKET. A test that closes one itself resets it to this
    // value so the destructor does not close the same socket again.
    plat_socket listener = PLAT_NO_SOCKET, client = PLAT_NO_SOCKET, server = PLAT_NO_SOCKET;
    uint32_t peer = 0;
    pair() {
        // Port 0 lets the system choose a free port, and plat_socket_port reads it back for the
        // connect. Failures are only recorded, so each test checks server before using the pair.
        listener = plat_tcp_listen(0, 5);
        EXPECT_NE(listener, PLAT_NO_SOCKET);
        uint16_t port = plat_socket_port(listener);
        EXPECT_NE(port, 0);
        client = plat_tcp_connect(loopback(), port, 1000);
        EXPECT_NE(client, PLAT_NO_SOCKET);
        // accept fills peer with the connecting side's address, which ConnectAcceptAndNoDelay
        // compares to loopback.
        server = plat_tcp_accept(listener, 1000, &peer);
        EXPECT_NE(server, PLAT_NO_SOCKET);
    }
    ~pair() {
        plat_socket_close(client);
        plat_socket_close(server);
        plat_socket_close(listener);
    }
};

// Reads exactly n bytes (or fewer when the peer closes); 2 s at most.
std::string read_n(plat_socket s, int n) {
    std::string out;
    std::vector<char> buf(65536);
    // Every recv call counts as a try, and each waits at most 10 ms. So 200 tries bound the wait
    // for absent data at about 2 s, and a 300004-byte read in 64 KiB pieces needs only a few
    // tries.
    for (int tries = 0; static_cast<int>(out.size()) < n && tries < 200; tries++) {
        int want = n - static_cast<int>(out.size());
        // Requesting only what is still missing, capped at the buffer size, keeps the read from
        // consuming bytes past n.
        int rc = plat_socket_recv(s, buf.data(), want < 65536 ? want : 65536, 10);
        // 0 means the peer closed and -1 is an error. Other negative values, such as the -2
        // time-out seen in RecvTimesOutThenSeesPeerClose, just retry.
        if (rc == 0 || rc == -1) break;
        if (rc > 0) out.append(buf.data(), static_cast<size_t>(rc));
    }
    return out;
}

TEST(PlatIpv4, ParseAndText) {
    struct {
        const char *text;
        bool ok;
        uint32_t addr;
    } cases[] = {
        {"127.0.0.1", true, 0x7F000001},
        {"192.168.10.200", true, 0xC0A80AC8},
        {"0.0.0.0", true, 0},
        {"256.1.1.1", false, 0},
        {"1.2.3", false, 0},
        {"host", false, 0},
        {"", false, 0},
    };
    for (const auto &c : cases) {
        uint32_t a = 0xDEADBEEF;
        EXPECT_EQ(plat_ipv4_parse(c.text, &a), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(a, c.addr) << c.text;
            char back[16];
            plat_ipv4_text(a, back);
            EXPECT_STREQ(back, c.text);
        }
    }
    // A null text with a null output pointer returns false.
    EXPECT_FALSE(plat_ipv4_parse(nullptr, nullptr));
}

TEST(PlatSocket, ConnectAcceptAndNoDelay) {
    pair p;
    ASSERT_NE(p.server, PLAT_NO_SOCKET);
    EXPECT_EQ(p.peer, 0x7F000001u);
    // getsockopt runs directly on each plat_socket value, so here it is a POSIX descriptor. Both
    // connected ends must have TCP_NODELAY on, and the listener must have SO_REUSEADDR on.
    for (plat_socket s : {p.client, p.server}) {
        int on = 0;
        socklen_t len = sizeof on;
        ASSERT_EQ(getsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, &len), 0);
        EXPECT_NE(on, 0);
    }
    int reuse = 0;
    socklen_t len = sizeof reuse;
    ASSERT_EQ(getsockopt(p.listener, SOL_SOCKET, SO_REUSEADDR, &reuse, &len), 0);
    EXPECT_NE(reuse, 0);
    EXPECT_TRUE(plat_socket_options(p.client, true, 65536, 65536));
}

TEST(PlatSocket, TwoPartSendArrivesWholeAndInOrder) {
    pair p;
    ASSERT_NE(p.server, PLAT_NO_SOCKET);
    // Small frame and one far larger than the socket buffers.
    for (int body : {6, 300000}) {
        std::string head("\x00\x00\x00\x0A", 4);
        std::string data(static_cast<size_t>(body), '\0');
        // Each data byte is i * 7 truncated to a char, so reordered or lost bytes change the
        // content.
        for (int i = 0; i < body; i++) data[static_cast<size_t>(i)] = static_cast<char>(i * 7);
        std::string got;
        std::atomic<bool> done{false};
        // The reader starts before the send because the 300000-byte frame is larger than the
        // socket buffers. Without a reader draining them, the send could not finish.
        tvx_thid reader = plat_thread_start([&] {
            got = read_n(p.server, 4 + body);
            done = true;
        });
        ASSERT_NE(reader, 0u);
        int err = -1, sent = -1;
        // The two-part send returns the total of both parts, sets err to 0, and reports the same
        // total in sent.
        EXPECT_EQ(plat_socket_send(p.client, head.data(), 4, data.data(), body, &err, &sent), 4 + body);
        EXPECT_EQ(err, 0);
        EXPECT_EQ(sent, 4 + body);
        ASSERT_TRUE(plat_thread_join(reader, 10000));
        ASSERT_EQ(got.size(), static_cast<size_t>(4 + body));
        EXPECT_EQ(got.substr(0, 4), head);
        EXPECT_TRUE(got.substr(4) == data) << body;
    }
}

TEST(PlatSocket, RecvTimesOutThenSeesPeerClose) {
    pair p;
    ASSERT_NE(p.server, PLAT_NO_SOCKET);
    char buf[16];
    const uint32_t t0 = plat_tick_ms();
    // With nothing pending, recv returns -2 after its 50 ms limit. The check allows 40 ms for a
    // coarse timer.
    EXPECT_EQ(plat_socket_recv(p.server, buf, sizeof buf, 50), -2);
    EXPECT_GE(plat_tick_ms() - t0, 40u);
    EXPECT_EQ(plat_socket_send(p.client, "ab", 2), 2);
    EXPECT_EQ(plat_socket_recv(p.server, buf, sizeof buf, 1000), 2);
    plat_socket_close(p.client);
    p.client = PLAT_NO_SOCKET;
    EXPECT_EQ(plat_socket_recv(p.server, buf, sizeof buf, 1000), 0);
    // Writing to a closed peer fails without a signal.
    int rc = 0;
    // The first sends after the peer closes may still succeed, so up to 50 are tried until one
    // returns -1.
    for (int i = 0; i < 50 && rc >= 0; i++) rc = plat_socket_send(p.server, buf, 16);
    EXPECT_EQ(rc, -1);
}

TEST(PlatSocket, ShutdownWakesABlockedReader) {
    pair p;
    ASSERT_NE(p.server, PLAT_NO_SOCKET);
    std::atomic<int> rc{-5};
    // The reader blocks in a 5 s recv. Shutdown from this thread after 30 ms must end that recv
    // with 0, and the 2 s join limit proves the reader did not wait out its time.
    tvx_thid reader = plat_thread_start([&] {
        char b[8];
        rc = plat_socket_recv(p.server, b, sizeof b, 5000);
    });
    plat_sleep(30);
    plat_socket_shutdown(p.server);
    ASSERT_TRUE(plat_thread_join(reader, 2000));
    EXPECT_EQ(rc.load(), 0);
    // Nothing goes out of a shut-down socket, and the failure says so.
    int err = 0, sent = -1;
    // After shutdown, the two-part send returns -1 with err set to EPIPE and sent set to 0.
    EXPECT_EQ(plat_socket_send(p.server, "abcd", 4, "ef", 2, &err, &sent), -1);
    EXPECT_EQ(err, EPIPE);
    EXPECT_EQ(sent, 0);
}

TEST(PlatSocket, RefusedAndTimedOutConnects) {
    // A port that was just listening and is closed now refuses.
    plat_socket l = plat_tcp_listen(0, 1);
    ASSERT_NE(l, PLAT_NO_SOCKET);
    uint16_t port = plat_socket_port(l);
    plat_socket_close(l);
    int err = 0;
    EXPECT_EQ(plat_tcp_connect(loopback(), port, 500, &err), PLAT_NO_SOCKET);
    EXPECT_NE(err, 0);
    // Accept with nothing pending is a time-out, not an error.
    l = plat_tcp_listen(0, 1);
    ASSERT_NE(l, PLAT_NO_SOCKET);
    // err is preset to -1, so a 0 afterwards shows accept wrote it.
    err = -1;
    EXPECT_EQ(plat_tcp_accept(l, 20, nullptr, nullptr, &err), PLAT_NO_SOCKET);
    EXPECT_EQ(err, 0);
    // A second listener on the same port fails with an error code.
    plat_socket l2 = plat_tcp_listen(plat_socket_port(l), 1, &err);
    EXPECT_EQ(l2, PLAT_NO_SOCKET);
    EXPECT_NE(err, 0);
    plat_socket_close(l);
}

}  // namespace
