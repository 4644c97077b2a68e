// Mutex, delay and beep commands.
#include "cmd_procs.h"
#include "tvxplat.h"

#include <mutex>

namespace {

// MAKE_MUTEX of two PUs must not hand out one number twice.
std::mutex make_lock;

// Returns the mutex numbered by argument 0. It returns null for a number outside
// 0..PRJ_MUTEX_MAX-1 or for a number never made. The read happens under make_lock, the lock
// MAKE_MUTEX holds while filling entries.
plat_mutex *user_mutex(prj_blk *blk, void **argv, int prj, int pu) {
    int64_t n = -1;
    if (!arg_int(prj, pu, argv, 0, &n) || n < 0 || n >= PRJ_MUTEX_MAX)
        return nullptr;
    std::lock_guard<std::mutex> lk(make_lock);
    return blk->user_mutex[n];
}

bool stop_seen(prj_blk *blk, int pu) {
    pu_run_rec *r = run_rec(blk, pu);
    return blk->run_state == 1 || !r || r->status == PU_ENDED;
}

}  // namespace

// Destroys every entry of the table, empty ones included, and sets each to null.
void free_user_mutexes(prj_blk *blk) {
    std::lock_guard<std::mutex> lk(make_lock);
    for (auto &m : blk->user_mutex) {
        plat_mutex_destroy(m);
        m = nullptr;
    }
}

CMD_PROC(SIM_make_mutex) {
    (void)fid, (void)argc, (void)argv;
    var_view v;
    int index = 0;
    if (!arg_var(prj, pu, 0, &v, &index) || !is_numeric_type(v.dtype)) {
        Kprintf("    !!! MAKE_MUTEX : no number variable");
        return -1;
    }
    std::lock_guard<std::mutex> lk(make_lock);
    // The lowest free number wins and is stored into the variable's element as a 32-bit int.
    for (int n = 0; n < PRJ_MUTEX_MAX; n++) {
        if (blk->user_mutex[n])
            continue;
        blk->user_mutex[n] = plat_mutex_create();
        store_int32(v.dtype, v.area + (size_t)index * v.elen, n);
        return 0;
    }
    Kprintf("    !!! MAKE_MUTEX : all %d mutexes in use", PRJ_MUTEX_MAX);
    return -1;
}

CMD_PROC(SIM_get_mutex) {
    (void)fid, (void)argc;
    if (plat_mutex *m = user_mutex(blk, argv, prj, pu))
        plat_mutex_lock(m, 1000);  // a time-out is not reported
    return 0;
}

CMD_PROC(SIM_rls_mutex) {
    (void)fid, (void)argc;
    if (plat_mutex *m = user_mutex(blk, argv, prj, pu))
        plat_mutex_unlock(m);
    return 0;
}

CMD_PROC(SIM_delay) {
    (void)fid, (void)argc;
    int64_t t = 0;
    arg_int(prj, pu, argv, 0, &t);
    if (blk->panel_trace)
        Kprintf("argv[0]=%d", (int)t);
    if (t <= 0)
        return 0;
    if (t > INT32_MAX)
        t = INT32_MAX;
    // t counts hundredths of a second. For example, t = 250 sleeps two whole seconds, checking for
    // a stop after each, then 50 × 10 = 500 ms. The remainder sleep happens even after a stop.
    for (int64_t s = t / 100; s > 0; s--) {
        plat_sleep(1000);
        if (stop_seen(blk, pu))
            break;
    }
    plat_sleep((int)(t % 100) * 10);
    return 0;
}

CMD_PROC(SIM_beep) {
    (void)fid, (void)argc;
    int64_t freq = 0, ms = 0, count = 0;
    arg_int(prj, pu, argv, 0, &freq);
    arg_int(prj, pu, argv, 1, &ms);
    arg_int(prj, pu, argv, 2, &count);
    // A negative count beeps once; a count of 0 beeps none.
    if (count < 0)
        count = 1;
    // Frequency is clamped to 37..32767 and duration to 0..INT32_MAX ms.
    freq = freq < 37 ? 37 : freq > 32767 ? 32767 : freq;
    ms = ms < 0 ? 0 : ms > INT32_MAX ? INT32_MAX : ms;
    for (int64_t i = 0; i < count; i++) {
        plat_beep((int)freq, (int)ms);
        if (stop_seen(blk, pu))
            break;
    }
    return 0;
}
