// Hand-offs between two threads: a ping-pong over the platform layer's
// thread messages (plat_post / plat_get) and over its events, beside the
// same ping-pong over a plain mutex and condition variable, in one run.
#include "tvxplat.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <vector>

namespace {

const int kRounds = 20000;

double now_us() { return plat_counter() * 1e6 / plat_counter_frequency(); }

struct stats {
    double median_us, p99_us;
};

// Times kRounds calls of round(); each is one hand-off there and one back.
stats time_rounds(const std::function<void()> &round) {
    std::vector<double> us;
    us.reserve(kRounds);
    for (int i = 0; i < kRounds; i++) {
        const double a = now_us();
        round();
        us.push_back(now_us() - a);
    }
    std::sort(us.begin(), us.end());
    return {us[us.size() / 2], us[us.size() * 99 / 100]};
}

stats posts() {
    const tvx_thid me = plat_thread_id();
    tvx_thid echo = plat_thread_start([me] {
        plat_msg m;
        while (plat_get(&m) && m.message != 0) plat_post(me, m.message, 0, 0);
    });
    plat_msg m;
    stats s = time_rounds([&] {
        plat_post(echo, 1, 0, 0);
        plat_get(&m);
    });
    plat_post(echo, 0, 0, 0);
    plat_thread_join(echo, 5000);
    return s;
}

stats events() {
    plat_event *ping = plat_event_create(false, false);
    plat_event *pong = plat_event_create(false, false);
    bool stop = false;
    tvx_thid echo = plat_thread_start([&] {
        for (;;) {
            plat_event_wait(ping, PLAT_INFINITE);
            if (stop) break;
            plat_event_set(pong);
        }
    });
    stats s = time_rounds([&] {
        plat_event_set(ping);
        plat_event_wait(pong, PLAT_INFINITE);
    });
    stop = true;
    plat_event_set(ping);
    plat_thread_join(echo, 5000);
    plat_event_destroy(ping);
    plat_event_destroy(pong);
    return s;
}

// The reference: one mutex, one condition variable per direction.
stats plain() {
    std::mutex m;
    std::condition_variable to_echo, to_main;
    int ball = 0;   // 1: with the echo thread, 2: back, 3: stop
    tvx_thid echo = plat_thread_start([&] {
        std::unique_lock<std::mutex> lk(m);
        for (;;) {
            to_echo.wait(lk, [&] { return ball == 1 || ball == 3; });
            if (ball == 3) break;
            ball = 2;
            to_main.notify_one();
        }
    });
    stats s = time_rounds([&] {
        std::unique_lock<std::mutex> lk(m);
        ball = 1;
        to_echo.notify_one();
        to_main.wait(lk, [&] { return ball == 2; });
    });
    {
        std::lock_guard<std::mutex> lk(m);
        ball = 3;
    }
    to_echo.notify_one();
    plat_thread_join(echo, 5000);
    return s;
}

}  // namespace

int main() {
    printf("Hand-offs between two threads, %d round trips each (one hand-off there, one back)\n", kRounds);
    const stats ref = plain();
    const struct {
        const char *name;
        stats s;
    } rows[] = {{"thread messages", posts()}, {"events", events()}};
    printf("%-16s median %6.1f us  p99 %7.1f us\n", "plain cond. var.", ref.median_us, ref.p99_us);
    for (const auto &r : rows)
        printf("%-16s median %6.1f us  p99 %7.1f us | ratio (median / plain) %.2f\n", r.name, r.s.median_us,
               r.s.p99_us, ref.median_us > 0 ? r.s.median_us / ref.median_us : 0.0);
    return 0;
}
