// Pseudo-terminal pairs for serial tests: the slave side is the port our
// code opens by name; the test works the master side as the far end of the
// line. A relay joins two masters back to back, so two of our ports talk
// over real ttys, and keeps what went each way.
#ifndef TVX_PTY_PAIR_H
#define TVX_PTY_PAIR_H

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace tvx_test {

typedef std::vector<unsigned char> bytes;

inline uint32_t now_ms() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<uint32_t>(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

class pty_pair {
public:
    pty_pair() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        char name[128];
        if (ptsname_r(master_, name, sizeof name) != 0) return;
        name_ = name;
        // Held open for the pair's life, so the master never reads as hung up
        // while our port is closed; raw, so nothing is echoed before it opens.
        keep_ = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        struct termios t;
        if (keep_ >= 0 && tcgetattr(keep_, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(keep_, TCSANOW, &t);
        }
    }
    ~pty_pair() {
        hang_up();
        if (keep_ >= 0) close(keep_);
    }
    pty_pair(const pty_pair &) = delete;
    pty_pair &operator=(const pty_pair &) = delete;

    bool ok() const { return master_ >= 0 && keep_ >= 0; }
    const std::string &slave() const { return name_; }
    int master() const { return master_; }
    // Closes the master: the far end hangs up.
    void hang_up() {
        if (master_ >= 0) close(master_);
        master_ = -1;
    }
    void write(const bytes &b) {
        size_t done = 0;
        const uint32_t end = now_ms() + 2000;
        while (master_ >= 0 && done < b.size() && static_cast<int32_t>(end - now_ms()) > 0) {
            const ssize_t n = ::write(master_, b.data() + done, b.size() - done);
            if (n > 0) done += static_cast<size_t>(n);
            else wait(POLLOUT, 10);
        }
    }
    void write(unsigned char c) { write(bytes{c}); }
    // Up to n bytes within the time (fewer on time-out).
    bytes read_n(size_t n, int timeout_ms) {
        bytes out;
        const uint32_t end = now_ms() + static_cast<uint32_t>(timeout_ms);
        while (master_ >= 0 && out.size() < n) {
            const int left = static_cast<int32_t>(end - now_ms());
            if (left <= 0) break;
            unsigned char buf[512];
            const size_t want = n - out.size() < sizeof buf ? n - out.size() : sizeof buf;
            const ssize_t got = ::read(master_, buf, want);
            if (got > 0) out.insert(out.end(), buf, buf + got);
            else wait(POLLIN, left < 20 ? left : 20);
        }
        return out;
    }
    // One byte, or -1 on time-out.
    int read_byte(int timeout_ms) {
        bytes b = read_n(1, timeout_ms);
        return b.empty() ? -1 : b[0];
    }
    // True when nothing arrives within the time.
    bool quiet(int ms) { return read_n(1, ms).empty(); }

private:
    void wait(short ev, int ms) {
        struct pollfd p = {master_, ev, 0};
        poll(&p, 1, ms);
    }
    int master_ = -1;
    int keep_ = -1;
    std::string name_;
};

// Copies bytes between two masters both ways; what went each way is kept
// with the time it passed.
class pty_relay {
public:
    struct chunk {
        int dir;   // 0: a to b, 1: b to a
        uint32_t ms;
        bytes data;
    };
    pty_relay(pty_pair &a, pty_pair &b) : a_(a), b_(b), t_([this]() { run(); }) {}
    ~pty_relay() {
        stop_ = true;
        t_.join();
    }
    // Every byte that went one way, in order.
    bytes sent(int dir) const {
        std::lock_guard<std::mutex> lk(mu_);
        bytes out;
        for (const chunk &c : log_)
            if (c.dir == dir) out.insert(out.end(), c.data.begin(), c.data.end());
        return out;
    }
    void clear() {
        std::lock_guard<std::mutex> lk(mu_);
        log_.clear();
    }

private:
    void run() {
        while (!stop_) {
            struct pollfd p[2] = {{a_.master(), POLLIN, 0}, {b_.master(), POLLIN, 0}};
            if (poll(p, 2, 20) <= 0) continue;
            for (int i = 0; i < 2; i++) {
                if (!(p[i].revents & POLLIN)) continue;
                unsigned char buf[1024];
                const ssize_t n = ::read(p[i].fd, buf, sizeof buf);
                if (n <= 0) continue;
                bytes data(buf, buf + n);
                {
                    std::lock_guard<std::mutex> lk(mu_);
                    log_.push_back({i, now_ms(), data});
                }
                (i == 0 ? b_ : a_).write(data);
            }
            if ((p[0].revents | p[1].revents) & (POLLHUP | POLLERR)) usleep(5000);
        }
    }
    pty_pair &a_, &b_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mu_;
    std::vector<chunk> log_;
    std::thread t_;
};

}  // namespace tvx_test

#endif
