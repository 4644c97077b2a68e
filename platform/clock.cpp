// Local time, counters and the beep and help hooks.
#include "tvxplat.h"

#include <mutex>

#include <time.h>

namespace {

// Counts per second of plat_counter: 100 ns steps keep products with
// small factors far from overflow.
const int64_t counter_hz = 10000000;

// A hook that the GUI sets and any thread calls: the call runs on a copy
// taken under the lock, so a hook may be replaced meanwhile.
template <class F>
struct hook_box {
    std::mutex lock;
    F fn;
    F get() {
        std::lock_guard<std::mutex> lk(lock);
        return fn;
    }
    void set(F f) {
        std::lock_guard<std::mutex> lk(lock);
        fn = std::move(f);
    }
};

hook_box<std::function<void(int, int)>> &beep_hook() {
    static auto *h = new hook_box<std::function<void(int, int)>>;
    return *h;
}

hook_box<std::function<void(const char *, int, intptr_t)>> &help_hook() {
    static auto *h = new hook_box<std::function<void(const char *, int, intptr_t)>>;
    return *h;
}

}  // namespace

void plat_local_time(plat_time *out) {
    if (!out)
        return;
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    time_t secs = ts.tv_sec;
    struct tm tm;
    localtime_r(&secs, &tm);
    out->year = tm.tm_year + 1900;
    out->month = tm.tm_mon + 1;
    out->day = tm.tm_mday;
    out->hour = tm.tm_hour;
    out->minute = tm.tm_min;
    out->second = tm.tm_sec > 59 ? 59 : tm.tm_sec;  // no leap second
    out->millisecond = static_cast<int>(ts.tv_nsec / 1000000);
    out->weekday = tm.tm_wday;  // 0 = Sunday
}

int64_t plat_counter() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * counter_hz + ts.tv_nsec / (1000000000 / counter_hz);
}

int64_t plat_counter_frequency() { return counter_hz; }

uint32_t plat_tick_ms() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec / 1000000);
    return static_cast<uint32_t>(ms);  // wraps like a 32-bit tick count
}

void plat_beep(int frequency, int duration_ms) {
    auto hook = beep_hook().get();
    if (hook)
        hook(frequency, duration_ms);
}

void plat_set_beep_hook(std::function<void(int frequency, int duration_ms)> hook) {
    beep_hook().set(std::move(hook));
}

bool plat_help(const char *file, int command, intptr_t data) {
    auto hook = help_hook().get();
    if (!hook)
        return false;
    hook(file ? file : "", command, data);
    return true;
}

void plat_set_help_hook(std::function<void(const char *file, int command, intptr_t data)> hook) {
    help_hook().set(std::move(hook));
}
