// Round trips of TVX_SendRecv over HSMS on loopback, beside a plain TCP
// request/reply loop with the same frame sizes, in one run.
//
//   bench_hsms_roundtrip                 two of our channels face each other
//   bench_hsms_roundtrip HOST PORT       our active channel against an outside
//                                        passive peer that answers every primary
#include "tvxcomm.h"
#include "tvxcore.h"
#include "tvxplat.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// The value also fills the last byte of plain_loop's four-byte length prefix, so both loops answer
// with frames of the same size.
const int kReplyLen = 13;   // S1F2 / S6F12 with one small item

// Throughput and latency of one loop; the latencies are in microseconds.
struct stats {
    double per_sec, median_us, p99_us;
};

// Sorts the samples in place; per_sec counts only the timed round trips but divides by the whole
// loop's seconds, failed rounds included. With 400 samples the median is element 200 and p99
// element 396; with one sample both are element 0.
stats summarise(std::vector<double> &us, double total_s) {
    std::sort(us.begin(), us.end());
    stats s;
    s.per_sec = us.size() / total_s;
    s.median_us = us[us.size() / 2];
    s.p99_us = us[std::min(us.size() - 1, us.size() * 99 / 100)];
    return s;
}

double now_us() { return plat_counter() * 1e6 / plat_counter_frequency(); }

// A primary of len bytes: S6F11 W with one binary item filling the body.
std::vector<unsigned char> primary(int len) {
    // Every byte not overwritten below keeps the filler 0x5A, so the item's body is that filler.
    std::vector<unsigned char> m(static_cast<size_t>(len), 0x5A);
    unsigned char h[10] = {0, 1, 0x86, 11, 0, 0, 0, 0, 0, 0};
    memcpy(m.data(), h, 10);
    // Body length after the ten header bytes and four item-header bytes; for len 24 it is 10,
    // stored big-endian below as 0, 0, 10.
    const int body = len - 14;
    m[10] = 0x23;   // binary, 3 length bytes
    m[11] = static_cast<unsigned char>(body >> 16);
    m[12] = static_cast<unsigned char>(body >> 8);
    m[13] = static_cast<unsigned char>(body);
    return m;
}

// Calls recv with a 5000 ms limit until n bytes have come; a return of -2 is tried again, any
// other return of zero or less gives false.
bool read_exact(plat_socket s, unsigned char *buf, int n) {
    int got = 0;
    while (got < n) {
        int rc = plat_socket_recv(s, buf + got, n - got, 5000);
        if (rc <= 0 && rc != -2) return false;
        if (rc > 0) got += rc;
    }
    return true;
}

// Plain TCP: the client writes length + request in one write, the server
// reads it whole and answers with a reply frame of kReplyLen bytes.
stats plain_loop(int len, int rounds) {
    // Port 0 lets the system choose a free port, read back on the next line.
    plat_socket l = plat_tcp_listen(0, 1);
    const uint16_t port = plat_socket_port(l);
    // Cleared by the server on a short read, which also stops the client's loop before its next
    // round.
    std::atomic<bool> ok{true};
    tvx_thid server = plat_thread_start([&]() {
        plat_socket s = plat_tcp_accept(l, 5000);
        std::vector<unsigned char> buf(static_cast<size_t>(len) + 4);
        // Reply frame: a four-byte big-endian length of kReplyLen followed by the reply message.
        unsigned char reply[4 + kReplyLen] = {0, 0, 0, kReplyLen, 0, 1, 6, 12, 0, 0, 0, 0, 0, 1, 0x21, 0x01, 0};
        for (int i = 0; i < rounds; i++) {
            if (!read_exact(s, buf.data(), 4 + len)) {
                ok = false;
                break;
            }
            // Copies four bytes of the request's message header (offset 6 after the prefix) into
            // the same place of the reply, as the driver responder does.
            memcpy(reply + 10, buf.data() + 10, 4);
            plat_socket_send(s, reply, sizeof reply);
        }
        plat_socket_close(s);
    });
    uint32_t addr = 0;
    plat_ipv4_parse("127.0.0.1", &addr);
    plat_socket c = plat_tcp_connect(addr, port, 2000);
    std::vector<unsigned char> msg = primary(len);
    unsigned char head[4] = {static_cast<unsigned char>(len >> 24), static_cast<unsigned char>(len >> 16),
                             static_cast<unsigned char>(len >> 8), static_cast<unsigned char>(len)};
    unsigned char reply[4 + kReplyLen];
    std::vector<double> us;
    const double t0 = now_us();
    for (int i = 0; i < rounds && ok; i++) {
        const double a = now_us();
        plat_socket_send(c, head, 4, msg.data(), len);
        if (!read_exact(c, reply, sizeof reply)) break;
        us.push_back(now_us() - a);
    }
    const double total = (now_us() - t0) / 1e6;
    plat_thread_join(server, 5000);
    plat_socket_close(c);
    plat_socket_close(l);
    // If no round trip succeeded, one zero sample keeps summarise from indexing an empty vector.
    if (us.empty()) us.push_back(0);
    return summarise(us, total);
}

// TVX_SendRecv on channel `from`; with own_peer a responder thread answers
// on channel `to` with TVX_Recv and TVX_Send.
stats driver_loop(int from, int to, bool own_peer, int len, int rounds, int *failures) {
    // Checked by the responder only between rounds; one blocked in TVX_Recv sees it after that
    // call returns.
    std::atomic<bool> stop{false};
    tvx_thid responder = 0;
    if (own_peer) {
        responder = plat_thread_start([&]() {
            std::vector<unsigned char> in(static_cast<size_t>(len) + 64);
            unsigned char reply[kReplyLen] = {0, 1, 6, 12, 0, 0, 0, 0, 0, 0, 0x21, 0x01, 0};
            for (int i = 0; i < rounds && !stop; i++) {
                int got = 0;
                if (TVX_Recv(to, in.data(), static_cast<int>(in.size()), &got, nullptr) != 0) break;
                // Copies bytes 6 to 9 of the received primary's header into the reply, so each
                // reply carries the same four bytes as the primary it answers.
                memcpy(reply + 6, in.data() + 6, 4);
                TVX_Send(to, reply, kReplyLen, nullptr);
            }
        });
    }
    std::vector<unsigned char> msg = primary(len);
    std::vector<unsigned char> reply(256);
    std::vector<double> us;
    *failures = 0;
    const double t0 = now_us();
    for (int i = 0; i < rounds; i++) {
        int rl = 0;
        const double a = now_us();
        // With status null TVX_SendRecv waits for the reply; up to 256 reply bytes fit the buffer.
        int rc = TVX_SendRecv(from, msg.data(), len, reply.data(), static_cast<int>(reply.size()), &rl, nullptr);
        // Failed round trips are counted and not timed; the loop gives up after the sixth.
        if (rc != 0) {
            ++*failures;
            if (*failures > 5) break;
            continue;
        }
        us.push_back(now_us() - a);
    }
    const double total = (now_us() - t0) / 1e6;
    stop = true;
    if (responder) plat_thread_join(responder, 5000);
    if (us.empty()) us.push_back(0);
    return summarise(us, total);
}

// Polls every 10 ms for about ms milliseconds until TVX_ck_ch_state gives 0, which for an HSMS
// channel needs link state 3.
bool wait_selected(int ch, int ms) {
    for (int i = 0; i < ms / 10; i++) {
        if (TVX_ck_ch_state(ch) == 0) return true;
        plat_sleep(10);
    }
    return false;
}

// Writes the driver's definition to a mkstemp file and returns its path; passive channel 1 is
// written only when both ends are ours, active channel 2 always.
std::string write_def(const char *host, int port, bool own) {
    char name[] = "/tmp/tvxbenchXXXXXX";
    int fd = mkstemp(name);
    std::string text = "MAX_LENGTH = 200000\n";
    char block[512];
    if (own) {
        snprintf(block, sizeof block,
                 "START = 1\n HSMS = PASSIVE\n SESSION = SS\n PORT = %d\n DVID = 0001\n CLIENT = ANY\n"
                 " T3 = 450\n T5 = 10\n T6 = 50\n T7 = 100\n T8 = 50\nEND\n",
                 port);
        text += block;
    }
    snprintf(block, sizeof block,
             "START = 2\n HSMS = ACTIVE\n SESSION = SS\n PORT = %d\n SVRNAME = %s\n DVID = 0001\n"
             " T3 = 450\n T5 = 10\n T6 = 50\n T7 = 100\n T8 = 50\nEND\n",
             port, host);
    text += block;
    if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) perror("write");
    close(fd);
    return name;
}

void print(const char *what, int len, const stats &d, const stats &p) {
    printf("%-6s %7d B  driver: %8.0f rt/s  median %7.1f us  p99 %7.1f us | plain TCP: %8.0f rt/s  "
           "median %7.1f us  p99 %7.1f us | ratio (driver/plain median) %.2f\n",
           what, len, d.per_sec, d.median_us, d.p99_us, p.per_sec, p.median_us, p.p99_us,
           p.median_us > 0 ? d.median_us / p.median_us : 0.0);
}

}  // namespace

int main(int argc, char **argv) {
    const bool own = argc < 3;
    const char *host = own ? "127.0.0.1" : argv[1];
    int port = own ? 0 : atoi(argv[2]);
    if (own) {
        // Takes a free port from the system and releases it for passive channel 1 to listen on.
        plat_socket l = plat_tcp_listen(0, 1);
        port = plat_socket_port(l);
        plat_socket_close(l);
    }
    const std::string def = write_def(host, port, own);
    if (TVX_Setup(def.c_str()) != 0 || TVX_Start() != 0) {
        fprintf(stderr, "driver set-up failed\n");
        return 1;
    }
    unlink(def.c_str());
    if (own && TVX_Open(1) != 0) return 1;
    // Channel 2 must be selected within 10 s, and in own mode channel 1 within 5 s more.
    if (TVX_Open(2) != 0 || !wait_selected(2, 10000) || (own && !wait_selected(1, 5000))) {
        fprintf(stderr, "channels not selected (peer %s:%d)\n", host, port);
        TVX_Terminate();
        return 1;
    }
    printf("HSMS round trips, %s (reply %d bytes)\n", own ? "two of our channels on loopback" : "outside peer",
           kReplyLen);
    struct {
        const char *name;
        int len, rounds;
    } cases[] = {{"small", 24, 3000}, {"100KB", 100 * 1024, 400}};
    for (const auto &c : cases) {
        int failures = 0;
        // A tenth of the rounds first, whose stats are dropped; driver_loop resets failures, so
        // only the timed run's are reported.
        driver_loop(2, 1, own, c.len, c.rounds / 10, &failures);   // warm-up
        stats d = driver_loop(2, 1, own, c.len, c.rounds, &failures);
        // The plain loop always runs on loopback, also when the driver talks to an outside peer.
        stats p = plain_loop(c.len, c.rounds);
        print(c.name, c.len, d, p);
        if (failures) printf("       %d round trips failed\n", failures);
    }
    TVX_Terminate();
    return 0;
}
