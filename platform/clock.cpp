// Local time, counters and the beep hook.
#include "tvxplat.h"

#include <mutex>

#include <time.h>

namespace {

// Counts per second of plat_counter: 100 ns steps keep products with
// small factors far from overflow.
const int64_t counter_hz = 10000000;

std::mutex &beep_lock() {
    static std::mutex *m = new std::mutex;
    return *m;
}

std::function<void(int, int)> &beep_hook() {
    static auto *h = new std::function<void(int, int)>;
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
    std::function<void(int, int)> hook;
    {
        std::lock_guard<std::mutex> lk(beep_lock());
        hook = beep_hook();
    }
    if (hook)
        hook(frequency, duration_ms);
}

void plat_set_beep_hook(std::function<void(int frequency, int duration_ms)> hook) {
    std::lock_guard<std::mutex> lk(beep_lock());
    beep_hook() = std::move(hook);
}
