// The driver's timer list: 100 ms ticks on one thread, which is also the
// driver's one-second clock.
#include "drv_internal.h"
#include "drv_lock.h"
#include "tvxcore.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

struct timer_entry {
    int next;        // next entry of its chain, -1 = end
    // Countdown in 100 ms ticks. start_timer stores the requested count plus one, and tick
    // decrements before it tests. A request of 3 is stored as 4 and fires on the fourth tick, so
    // at least three whole periods pass whatever part of the current one is left.
    int ticks;       // ticks left
    tvx_thid thread;
    int key;
    drv_timer_cb cb;
    // Besides being handed to the callback, arg is one of the three values cancel_timer matches
    // on, and tick compares it with TMA_LINKTEST to choose the countdown reported to the manager.
    int arg;
    bool busy;
};

timer_entry g_tab[DRV_TIMERS];
// Chains are linked through timer_entry::next by table index, and -1 marks an empty chain. The
// tails are kept so that append works without walking the chain.
int g_top = -1, g_top_tail = -1;     // busy chain, in start order
int g_free = -1, g_free_tail = -1;   // free chain
int g_tick_count = 0;
// Counts start_timer calls in progress, including those sleeping while the table is full.
// list_idle treats any such call as pending work, so the shutdown ticks keep running for it.
std::atomic<int> g_starts_waiting{0};
std::atomic<tvx_thid> g_thread{0};

// The mutex is created once, on first use, by the function-local static.
plat_mutex *timer_mutex() {
    static plat_mutex *m = plat_mutex_create();
    return m;
}

bool lock_timers() { return drv_mutex_lock(timer_mutex(), "timer list"); }

void unlock_timers() { plat_mutex_unlock(timer_mutex()); }

// Clears next first, because the entry may still carry a link from the chain it just left. An
// empty chain (tail -1) gets i as its head.
void append(int *head, int *tail, int i) {
    g_tab[i].next = -1;
    if (*tail < 0) *head = i;
    else g_tab[*tail].next = i;
    *tail = i;
}

// Takes entry i (whose predecessor is prev, -1 for the head) out of the busy
// chain and puts it at the end of the free chain.
void release(int prev, int i) {
    // Read before append, which overwrites the entry's next.
    const int next = g_tab[i].next;
    if (prev < 0) g_top = next;
    else g_tab[prev].next = next;
    // Removing the last entry makes its predecessor the tail. If the entry was the only one, prev
    // is -1 and both ends become -1.
    if (g_top_tail == i) g_top_tail = prev;
    g_tab[i].busy = false;
    g_tab[i].cb = nullptr;
    append(&g_free, &g_free_tail, i);
}

// A copy of a fired timer, taken before release puts its slot back on the free chain, where a
// callback's start_timer may reuse it.
struct expired {
    tvx_thid thread;
    int key;
    int arg;
    drv_timer_cb cb;
};

void tick(void) {
    // Among the timers that stay, the one with arg above TMA_LINKTEST and the fewest ticks left.
    // With two such timers at 30 and 12 ticks, reply_ticks ends at 12.
    int reply_arg = -1, reply_ticks = 0;
    if (!lock_timers()) return;
    std::vector<expired> fired;
    int prev = -1;
    // next is saved before release relinks the entry.
    for (int i = g_top; i >= 0;) {
        timer_entry &e = g_tab[i];
        const int next = e.next;
        if (--e.ticks <= 0) {
            fired.push_back({e.thread, e.key, e.arg, e.cb});
            release(prev, i);
        } else {
            if (e.arg > TMA_LINKTEST && (reply_arg < 0 || e.ticks < reply_ticks)) {
                reply_arg = e.arg;
                reply_ticks = e.ticks;
            }
            // prev moves only past entries that stay, so release always gets the true predecessor.
            prev = i;
        }
        i = next;
    }
    // Callbacks run under the lock; they may start and cancel timers.
    for (const expired &x : fired)
        if (x.cb) x.cb(x.thread, x.key, x.arg);
    unlock_timers();

    // Only every tenth 100 ms tick, once a second, goes on to post the notifications below. Only
    // the timer thread counts after timer_list_start has reset the count.
    if (++g_tick_count < 10) return;
    g_tick_count = 0;
    for (int ch = 1; ch <= TVX_MAX_CH; ch++) {
        tvx_thid t = ID_secs_dvr[ch];
        // A channel thread waiting out T5 (DVF_T5_WAIT) gets no second tick.
        if (t && !(dvr_tab[ch].flags & DVF_T5_WAIT)) plat_post(t, TM_DRV_TICK, 0, 0);
        t = ID_hsms_rcv[ch];
        if (t) plat_post(t, TM_DRV_TICK, 0, 0);
    }
    const tvx_thid mgr = ID_secs_mgr;
    if (mgr) {
        // Sent only when some qualifying timer is still counting in this tick.
        if (reply_arg >= 0)
            plat_post(mgr, TM_T3_DISPLAY, static_cast<tvx_wparam>(reply_arg), reply_ticks);
        plat_post(mgr, TM_DRV_TICK, 0, 0);
    }
}

bool list_idle(void) {
    if (g_starts_waiting > 0) return false;
    // A failed lock counts as idle, so the shutdown loop ends instead of ticking on.
    if (!lock_timers()) return true;
    bool idle = g_top < 0;
    unlock_timers();
    return idle;
}

void timer_thread(void) {
    // next is an absolute deadline. The signed 32-bit difference stays correct when plat_tick_ms
    // wraps around.
    uint32_t next = plat_tick_ms() + 100;
    auto wait_tick = [&next]() {
        const int32_t delay = static_cast<int32_t>(next - plat_tick_ms());
        if (delay > 0) plat_sleep(delay);
        else if (delay < -1000) next = plat_tick_ms();   // far behind: start afresh
        next += 100;
    };
    while (!drv_stop_req) {
        wait_tick();
        tick();
    }
    // A few more ticks for the timers of threads that are still closing.
    for (int i = 0; i < 11 && !list_idle(); i++) {
        wait_tick();
        tick();
    }
    g_thread = 0;
}

// Timer of a channel thread: a record to the thread. A Linktest wait is
// dropped once the channel is no longer selected.
void ch_timer_cb(tvx_thid thread, int key, int arg) {
    if (arg == 7 && link_state(key) != 3) return;
    post_drv_record(thread, DRC_TIMER, nullptr, 0, arg, 0, key);
}

// Entry numbers of a chain, 16 to a line.
void print_chain(int head) {
    std::string line;
    int n = 0;
    // Bounded by DRV_TIMERS, so even a looping chain ends.
    for (int i = head; i >= 0 && n < DRV_TIMERS; i = g_tab[i].next, n++) {
        line += std::to_string(i) + " ";
        // Each line is flushed after its 16th entry (n 15, 31, ...).
        if (n % 16 == 15) {
            Kprintf("%s", line.c_str());
            line.clear();
        }
    }
    // The remainder: 20 entries print one line of 16 and one of 4.
    if (!line.empty()) Kprintf("%s", line.c_str());
}

}  // namespace

bool timer_list_start(void) {
    if (!lock_timers()) return false;
    // Clears every busy flag. The loop below then links all slots into the free chain in index
    // order, so the first start_timer gets slot 0.
    memset(g_tab, 0, sizeof g_tab);
    g_top = g_top_tail = -1;
    g_free = g_free_tail = -1;
    for (int i = 0; i < DRV_TIMERS; i++) append(&g_free, &g_free_tail, i);
    g_tick_count = 0;
    unlock_timers();
    // The thread starts only after the table is reset and unlocked. The return is false when it
    // cannot start.
    tvx_thid id = plat_thread_start(timer_thread, 0, PLAT_PRIO_ABOVE);
    g_thread = id;
    return id != 0;
}

bool timer_list_join(int timeout_ms) {
    tvx_thid id = g_thread;
    // True at once when no timer thread runs.
    return !id || plat_thread_join(id, timeout_ms);
}

tvx_thid timer_thread_id(void) { return g_thread; }

int start_timer(tvx_thid thread, int ticks, int key, drv_timer_cb cb, int arg) {
    // Counted before the first lock attempt, so list_idle sees this call even while it sleeps
    // below.
    g_starts_waiting++;
    for (int attempt = 0;; attempt++) {
        if (!lock_timers()) break;
        const int i = g_free;
        if (i >= 0) {
            g_free = g_tab[i].next;
            // Taking the last free slot also resets the free tail, so the next append to the free
            // chain sets its head.
            if (g_free < 0) g_free_tail = -1;
            timer_entry &e = g_tab[i];
            e.ticks = ticks + 1;
            e.thread = thread;
            e.key = key;
            e.cb = cb;
            e.arg = arg;
            e.busy = true;
            append(&g_top, &g_top_tail, i);
            unlock_timers();
            g_starts_waiting--;
            return i;
        }
        unlock_timers();
        // With attempts 0 to 11, a full table gets 12 tries 100 ms apart before the call gives up
        // with -1.
        if (attempt >= 11) break;
        plat_sleep(100);
    }
    g_starts_waiting--;
    Kprintf("!! timer list full : timer not started (key=%d arg=%d)", key, arg);
    return -1;
}

void cancel_timer(tvx_thid thread, int key, int arg) {
    if (!lock_timers()) return;
    int prev = -1;
    // Only the first match in start order is released. Another entry with the same thread, key and
    // arg keeps running.
    for (int i = g_top; i >= 0; prev = i, i = g_tab[i].next) {
        const timer_entry &e = g_tab[i];
        if (e.thread == thread && e.key == key && e.arg == arg) {
            release(prev, i);
            break;
        }
    }
    unlock_timers();
}

int start_ch_timer(int ch, int n, int id) {
    if (!drv_ch_ok(ch) || n < 0 || n > 7) return -1;
    int cfg = dvr_tab[ch].conf_ch;
    if (!drv_ch_ok(cfg)) cfg = ch;
    // The calling thread is the one the timer posts to, and the channel is the key. T[n] is taken
    // as a count of 100 ms ticks.
    return start_timer(plat_thread_id(), ch_conf_tab[cfg].T[n], ch, ch_timer_cb, id);
}

// Matches only a timer started from this same thread.
void cancel_ch_timer(int ch, int id) { cancel_timer(plat_thread_id(), ch, id); }

bool timer_list_consistent(void) {
    if (!lock_timers()) return false;
    // Marks each slot as it is visited, so a slot seen twice, on either chain, fails the check.
    std::vector<int> seen(DRV_TIMERS, 0);
    bool ok = true;
    int n = 0, last = -1;
    for (int i = g_top; i >= 0 && ok; i = g_tab[i].next) {
        // ++n <= DRV_TIMERS stops a looping chain. Every busy-chain entry must have busy set.
        ok = i < DRV_TIMERS && !seen[i] && g_tab[i].busy && ++n <= DRV_TIMERS;
        if (ok) seen[i] = 1;
        last = i;
    }
    // For an empty chain, last stays -1 and must equal a tail of -1.
    ok = ok && last == g_top_tail;
    last = -1;
    for (int i = g_free; i >= 0 && ok; i = g_tab[i].next) {
        ok = i < DRV_TIMERS && !seen[i] && !g_tab[i].busy && ++n <= DRV_TIMERS;
        if (ok) seen[i] = 1;
        last = i;
    }
    // n == DRV_TIMERS means every slot sits on exactly one chain.
    ok = ok && last == g_free_tail && n == DRV_TIMERS;
    unlock_timers();
    return ok;
}

int timer_busy_count(void) {
    if (!lock_timers()) return 0;
    int n = 0;
    // A looping chain stops at DRV_TIMERS + 1.
    for (int i = g_top; i >= 0 && n <= DRV_TIMERS; i = g_tab[i].next) n++;
    unlock_timers();
    return n;
}

void timer_list_print(void) {
    if (!lock_timers()) return;
    Kprintf("----- TIMER_TAB --------------");
    Kprintf("timer_list.top  = %d", g_top);
    Kprintf("timer_list.free = %d", g_free);
    Kprintf("-- busy chain --");
    print_chain(g_top);
    Kprintf("-- free chain --");
    print_chain(g_free);
    unlock_timers();
}
