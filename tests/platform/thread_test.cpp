// Threads, thread message queues and synchronous sends.
#include "tvxplat.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <thread>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Waits until the thread has ended; fails the test if it does not.
void join_or_fail(tvx_thid id) { ASSERT_TRUE(plat_thread_join(id, 10000)) << "thread " << id; }

// plat_thread_id gives a nonzero id that stays the same within a thread. A thread started by the
// layer sees the id that plat_thread_start returned, and a plain std::thread also gets an id of
// its own.
TEST(PlatThread, IdsAreDistinctAndStableForEveryKindOfThread) {
    tvx_thid main_id = plat_thread_id();
    EXPECT_NE(main_id, 0u);
    EXPECT_EQ(plat_thread_id(), main_id);

    std::atomic<tvx_thid> in_plat{0}, in_std{0};
    tvx_thid started = plat_thread_start([&] { in_plat = plat_thread_id(); });
    ASSERT_NE(started, 0u);
    join_or_fail(started);
    EXPECT_EQ(in_plat.load(), started);

    std::thread t([&] { in_std = plat_thread_id(); });
    t.join();
    // The set drops duplicates, so a size of 3 proves all three ids differ.
    std::set<tvx_thid> ids{main_id, started, in_std.load()};
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids.count(0u), 0u);
    // A std::thread that has ended is gone.
    EXPECT_FALSE(plat_thread_alive(in_std));
    EXPECT_FALSE(plat_post(in_std, 1, 0, 0));
}

TEST(PlatThread, QueueExistsBeforeStartReturns) {
    plat_event *go = plat_event_create(true, false);
    std::atomic<uint32_t> got{0};
    // The thread blocks on go before it reads its queue, so the post below happens before its
    // plat_get whatever it has already done.
    tvx_thid t = plat_thread_start([&] {
        plat_event_wait(go, PLAT_INFINITE);
        plat_msg m;
        if (plat_get(&m, 5000))
            got = m.message;
    });
    ASSERT_NE(t, 0u);
    // The thread has not run yet, but the post must already land.
    EXPECT_TRUE(plat_post(t, 777, 1, 2));
    plat_event_set(go);
    join_or_fail(t);
    EXPECT_EQ(got.load(), 777u);
    plat_event_destroy(go);
}

// plat_thread_start takes an optional stack size hint and priority. The running count rises by one
// for each started thread and falls back once they are joined.
TEST(PlatThread, RunningCountAndJoin) {
    int before = plat_thread_running_count();
    plat_event *release = plat_event_create(true, false);
    tvx_thid a = plat_thread_start([&] { plat_event_wait(release, PLAT_INFINITE); }, 32768,
                                   PLAT_PRIO_LOWEST);
    tvx_thid b = plat_thread_start([&] { plat_event_wait(release, PLAT_INFINITE); });
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_GT(b, a);  // ids count upward
    EXPECT_EQ(plat_thread_running_count(), before + 2);
    EXPECT_TRUE(plat_thread_alive(a));
    // A join with a 20 ms timeout returns false while the thread is still blocked on release.
    EXPECT_FALSE(plat_thread_join(a, 20));  // still running: times out
    plat_event_set(release);
    join_or_fail(a);
    join_or_fail(b);
    EXPECT_EQ(plat_thread_running_count(), before);
    EXPECT_FALSE(plat_thread_alive(a));
    EXPECT_TRUE(plat_thread_join(a, 0));  // joining an ended thread succeeds at once
    plat_event_destroy(release);
}

// The array is volatile so its writes are kept. One byte is written every 4096 bytes so that every
// page of the 200 KB is touched, which the thread survives only if its stack is larger than the
// hint.
TEST(PlatThread, SmallStackHintStillGivesAUsableStack) {
    std::atomic<bool> ok{false};
    // A 200 KB frame would overflow the 32 KB the caller asked for.
    tvx_thid t = plat_thread_start(
        [&] {
            volatile char big[200 * 1024];
            for (size_t i = 0; i < sizeof big; i += 4096)
                big[i] = static_cast<char>(i);
            ok = big[4096] == static_cast<char>(4096);
        },
        32768);
    ASSERT_NE(t, 0u);
    join_or_fail(t);
    EXPECT_TRUE(ok);
}

// Reads the calling thread's own nice value: getpriority with PRIO_PROCESS and a kernel thread id
// from SYS_gettid reads that single thread on Linux.
int own_nice() {
    return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
}

// Nice values top out at 19, so a process already above 15 leaves too little room to see a rise.
// The -100 starting values lie outside the nice range, so an unset result fails the comparisons.
TEST(PlatThread, LowerPriorityHintMakesTheThreadNicer) {
    int base = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    if (base > 15)
        GTEST_SKIP() << "process already runs at nice " << base;
    std::atomic<int> started_low{-100}, lowered{-100};
    tvx_thid t = plat_thread_start([&] { started_low = own_nice(); }, 0, PLAT_PRIO_LOWEST);
    join_or_fail(t);
    EXPECT_GT(started_low.load(), base);

    plat_event *set = plat_event_create(true, false);
    t = plat_thread_start([&] {
        plat_event_wait(set, 10000);
        lowered = own_nice();
    });
    // The priority is changed after the thread has started. The thread reads its nice only after
    // set is signalled, so it sees the change.
    plat_thread_set_priority(t, PLAT_PRIO_BELOW);
    plat_event_set(set);
    join_or_fail(t);
    EXPECT_GT(lowered.load(), base);
    plat_event_destroy(set);
}

// ---- Thread messages ------------------------------------------------------------

TEST(PlatQueue, PostGetPeekKeepOrder) {
    // Empties the main thread's queue so that posts left by earlier tests cannot shift the order
    // checked here.
    plat_msg m;
    while (plat_peek(&m, true)) {
    }
    tvx_thid me = plat_thread_id();
    for (uint32_t n = 1; n <= 3; n++)
        ASSERT_TRUE(plat_post(me, n, n * 10, -static_cast<tvx_lparam>(n)));
    // peek with false leaves the message queued, so it is seen again. peek with true removes it,
    // so the following get returns 2.
    ASSERT_TRUE(plat_peek(&m, false));
    EXPECT_EQ(m.message, 1u);
    ASSERT_TRUE(plat_peek(&m, true));
    EXPECT_EQ(m.message, 1u);
    ASSERT_TRUE(plat_get(&m, 0));
    EXPECT_EQ(m.message, 2u);
    EXPECT_EQ(m.wparam, 20u);
    EXPECT_EQ(m.lparam, -2);
    // Posts to a thread carry no window.
    EXPECT_EQ(m.hwnd, nullptr);
    ASSERT_TRUE(plat_get(&m, 0));
    EXPECT_EQ(m.message, 3u);
    // With the queue empty, peek returns false at once and get returns false after its 10 ms.
    EXPECT_FALSE(plat_peek(&m, false));
    EXPECT_FALSE(plat_get(&m, 10));
}

TEST(PlatQueue, FilteredWaitLeavesOthersQueuedInOrder) {
    plat_msg m;
    while (plat_peek(&m, true)) {
    }
    tvx_thid me = plat_thread_id();
    plat_post(me, 2055, 1, 0);
    plat_post(me, 3024, 2, 0);
    plat_post(me, 2055, 3, 0);
    // Takes the first 3024 from the middle of the queue. Both 2055 posts stay queued in posted
    // order, as their wparams 1 then 3 show.
    ASSERT_TRUE(plat_wait_msg(3024, &m, 0));
    EXPECT_EQ(m.wparam, 2u);
    ASSERT_TRUE(plat_get(&m, 0));
    EXPECT_EQ(m.message, 2055u);
    EXPECT_EQ(m.wparam, 1u);
    ASSERT_TRUE(plat_get(&m, 0));
    EXPECT_EQ(m.wparam, 3u);
    // No 3024 is left, so the wait times out after 10 ms.
    EXPECT_FALSE(plat_wait_msg(3024, &m, 10));
}

TEST(PlatQueue, FilteredWaitBlocksUntilTheNumberArrives) {
    tvx_thid me = plat_thread_id();
    plat_msg m;
    while (plat_peek(&m, true)) {
    }
    // Message 10 arrives first, and 20 arrives 20 ms later. The filtered wait must keep blocking
    // past 10 and leave it queued.
    tvx_thid t = plat_thread_start([me] {
        plat_post(me, 10, 0, 0);
        plat_sleep(20);
        plat_post(me, 20, 0, 0);
    });
    ASSERT_TRUE(plat_wait_msg(20, &m, 10000));
    EXPECT_EQ(m.message, 20u);
    ASSERT_TRUE(plat_get(&m, 0));
    EXPECT_EQ(m.message, 10u);
    join_or_fail(t);
}

// 0 is never a thread id, and the large value is not an id of any thread this test started.
TEST(PlatQueue, PostToUnknownThreadFails) {
    EXPECT_FALSE(plat_post(0, 1, 0, 0));
    EXPECT_FALSE(plat_post(0x7ffffff0u, 1, 0, 0));
}

// ---- Windows and sends ------------------------------------------------------------

TEST(PlatWindow, SendOnOwnerThreadRunsAtOnce) {
    // On the owner thread the procedure is called directly: 100 + 20 + 3 = 123.
    tvx_thid me = plat_thread_id();
    std::atomic<tvx_thid> ran_on{0};
    tvx_hwnd w = plat_window_create([&](uint32_t msg, tvx_wparam wp, tvx_lparam lp) {
        ran_on = plat_thread_id();
        return static_cast<tvx_lresult>(msg + wp + lp);
    });
    ASSERT_NE(w, nullptr);
    // Nothing is queued: the owner's event loop is not woken.
    int wakes = 0;
    plat_set_wake_hook(me, [&] { wakes++; });
    EXPECT_EQ(plat_send(w, 100, 20, 3), 123);
    EXPECT_EQ(ran_on.load(), me);
    EXPECT_EQ(wakes, 0);
    plat_set_wake_hook(me, nullptr);
    plat_window_destroy(w);
}

// The sender blocks until the owner runs the procedure, which happens on the main thread: 21 * 2 =
// 42.
TEST(PlatWindow, SendFromOtherThreadRunsOnOwner) {
    tvx_thid me = plat_thread_id();
    std::atomic<tvx_thid> ran_on{0};
    tvx_hwnd w = plat_window_create([&](uint32_t, tvx_wparam wp, tvx_lparam) {
        ran_on = plat_thread_id();
        return static_cast<tvx_lresult>(wp * 2);
    });
    std::atomic<tvx_lresult> res{-1};
    tvx_thid t = plat_thread_start([&] { res = plat_send(w, 5, 21, 0); });
    // The owner serves the send while it waits for the thread to end.
    join_or_fail(t);
    EXPECT_EQ(res.load(), 42);
    EXPECT_EQ(ran_on.load(), me);
    plat_window_destroy(w);
}

TEST(PlatWindow, SendToGoneOrFilteredWindowReturnsZero) {
    std::atomic<int> calls{0};
    auto proc = [&](uint32_t, tvx_wparam, tvx_lparam) {
        calls++;
        return tvx_lresult(7);
    };
    // Only messages the filter admits reach the procedure. 2055 returns 7, while 2056 returns 0
    // without a call, so calls stays at 1.
    tvx_hwnd filtered = plat_window_create(proc, {2040, 2055});
    EXPECT_EQ(plat_send(filtered, 2055, 0, 0), 7);
    EXPECT_EQ(plat_send(filtered, 2056, 0, 0), 0);
    EXPECT_EQ(calls.load(), 1);

    // A destroyed window is no longer alive, and sends to it, or to null, return 0.
    tvx_hwnd gone = plat_window_create(proc);
    plat_window_destroy(gone);
    EXPECT_FALSE(plat_window_alive(gone));
    EXPECT_TRUE(plat_window_alive(filtered));
    EXPECT_EQ(plat_send(gone, 1, 0, 0), 0);
    EXPECT_EQ(plat_send(nullptr, 1, 0, 0), 0);

    // A window whose owner thread has ended.
    std::atomic<tvx_hwnd> orphan{nullptr};
    // The window is never destroyed, but its owner ends. It then counts as not alive, and a send
    // returns 0 without calling the procedure, so calls is still 1.
    tvx_thid t = plat_thread_start([&] { orphan = plat_window_create(proc); });
    join_or_fail(t);
    ASSERT_NE(orphan.load(), nullptr);
    EXPECT_FALSE(plat_window_alive(orphan));
    EXPECT_EQ(plat_send(orphan, 1, 0, 0), 0);
    EXPECT_EQ(calls.load(), 1);
    plat_window_destroy(filtered);
}

// The sender sets quit just before it sends. The 20 ms sleep gives the send time to be queued, and
// then the owner is told to stop. The owner ends with the send unserved, so the send returns 0 and
// the procedure never runs.
TEST(PlatWindow, PendingSendToOwnerThatEndsReturnsZero) {
    plat_event *queued = plat_event_create(true, false);
    plat_event *quit = plat_event_create(true, false);
    std::atomic<tvx_hwnd> w{nullptr};
    std::atomic<int> calls{0};
    // The owner never serves sends: it waits on a plain flag and ends.
    std::atomic<bool> stop{false};
    tvx_thid owner = plat_thread_start([&] {
        w = plat_window_create([&](uint32_t, tvx_wparam, tvx_lparam) {
            calls++;
            return tvx_lresult(1);
        });
        plat_event_set(queued);
        while (!stop)
            plat_sleep(1);
    });
    ASSERT_EQ(plat_event_wait(queued, 10000), PLAT_WAIT_OK);
    std::atomic<tvx_lresult> res{-1};
    tvx_thid sender = plat_thread_start([&] {
        plat_event_set(quit);
        res = plat_send(w, 9, 0, 0);
    });
    ASSERT_EQ(plat_event_wait(quit, 10000), PLAT_WAIT_OK);
    plat_sleep(20);
    stop = true;
    join_or_fail(owner);
    join_or_fail(sender);
    EXPECT_EQ(res.load(), 0);
    EXPECT_EQ(calls.load(), 0);
    plat_event_destroy(queued);
    plat_event_destroy(quit);
}

// The main thread owns w. Destroying w while a send to it waits ends that send with 0 and no call.
TEST(PlatWindow, QueuedSendToWindowDestroyedBeforeServedReturnsZero) {
    std::atomic<int> calls{0};
    tvx_hwnd w = plat_window_create([&](uint32_t, tvx_wparam, tvx_lparam) {
        calls++;
        return tvx_lresult(5);
    });
    plat_event *sending = plat_event_create(true, false);
    std::atomic<tvx_lresult> res{-1};
    tvx_thid t = plat_thread_start([&] {
        plat_event_set(sending);
        res = plat_send(w, 1, 0, 0);
    });
    // Not served yet: this thread only sleeps (a plain sleep serves nothing).
    ASSERT_EQ(plat_event_wait(sending, 10000), PLAT_WAIT_OK);
    plat_sleep(20);
    plat_window_destroy(w);
    join_or_fail(t);
    EXPECT_EQ(res.load(), 0);
    EXPECT_EQ(calls.load(), 0);
    plat_event_destroy(sending);
}

// A peek also serves sends that are waiting, even though it removes nothing. The loop polls for up
// to about 5 s.
TEST(PlatWindow, PollingWithPeekServesSends) {
    std::atomic<tvx_thid> ran_on{0};
    tvx_hwnd w = plat_window_create([&](uint32_t, tvx_wparam, tvx_lparam) {
        ran_on = plat_thread_id();
        return tvx_lresult(8);
    });
    std::atomic<tvx_lresult> res{-1};
    tvx_thid t = plat_thread_start([&] { res = plat_send(w, 1, 0, 0); });
    plat_msg m;
    for (int i = 0; i < 5000 && res.load() != 8; i++) {
        plat_peek(&m, false);
        plat_sleep(1);
    }
    EXPECT_EQ(res.load(), 8);
    EXPECT_EQ(ran_on.load(), plat_thread_id());
    join_or_fail(t);
    plat_window_destroy(w);
}

// Each thread sends 2000 times to the other's window and blocks in each send. Each must serve the
// incoming sends while it waits, or both would block for good.
TEST(PlatWindow, TwoThreadsSendingToEachOtherNeverDeadlock) {
    const int rounds = 2000;
    std::atomic<tvx_hwnd> wa{nullptr}, wb{nullptr};
    plat_event *ready_a = plat_event_create(true, false);
    plat_event *ready_b = plat_event_create(true, false);
    std::atomic<long> sum_a{0}, sum_b{0};
    auto body = [&](std::atomic<tvx_hwnd> &mine, std::atomic<tvx_hwnd> &other, plat_event *my_ready,
                    plat_event *other_ready, std::atomic<long> &sum) {
        mine = plat_window_create([](uint32_t, tvx_wparam wp, tvx_lparam) {
            return static_cast<tvx_lresult>(wp + 1);
        });
        plat_event_set(my_ready);
        plat_event_wait(other_ready, PLAT_INFINITE);
        for (int i = 0; i < rounds; i++)
            sum += plat_send(other, 1, static_cast<tvx_wparam>(i), 0);
        // Keep serving until the other side is done with us.
        plat_msg m;
        // Waiting for 99 keeps serving the other thread's remaining sends until the main thread
        // posts 99 to both.
        plat_wait_msg(99, &m, PLAT_INFINITE);
    };
    tvx_thid a = plat_thread_start([&] { body(wa, wb, ready_a, ready_b, sum_a); });
    tvx_thid b = plat_thread_start([&] { body(wb, wa, ready_b, ready_a, sum_b); });
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    // The procedure returns wp + 1 for wp = 0..1999, so each sum is 1 + 2 + ... + 2000 = 2000 *
    // 2001 / 2 = 2001000.
    const long expect = static_cast<long>(rounds) * (rounds + 1) / 2;
    // Polls for up to 2000 * 5 ms = 10 s before checking the sums.
    for (int i = 0; i < 2000 && (sum_a < expect || sum_b < expect); i++)
        plat_sleep(5);
    EXPECT_EQ(sum_a.load(), expect);
    EXPECT_EQ(sum_b.load(), expect);
    plat_post(a, 99, 0, 0);
    plat_post(b, 99, 0, 0);
    join_or_fail(a);
    join_or_fail(b);
    plat_event_destroy(ready_a);
    plat_event_destroy(ready_b);
}

// The owner is blocked in each of the layer's waits; a send from another
// thread must still be served.
TEST(PlatWindow, SendsServedWhileOwnerWaits) {
    struct wait_case {
        const char *name;
        std::function<void(plat_mutex *, plat_event *)> wait;  // on the owner thread
        std::function<void(tvx_thid, plat_mutex *, plat_event *)> release;  // from the sender
    };
    // In the mutex case the sender holds mx, so the owner's lock blocks until the sender unlocks
    // after its send.
    const wait_case cases[] = {
        {"get", [](plat_mutex *, plat_event *) { plat_msg m; plat_get(&m, 10000); },
         [](tvx_thid owner, plat_mutex *, plat_event *) { plat_post(owner, 1, 0, 0); }},
        {"wait_msg", [](plat_mutex *, plat_event *) { plat_msg m; plat_wait_msg(5, &m, 10000); },
         [](tvx_thid owner, plat_mutex *, plat_event *) { plat_post(owner, 5, 0, 0); }},
        {"event", [](plat_mutex *, plat_event *e) { plat_event_wait(e, 10000); },
         [](tvx_thid, plat_mutex *, plat_event *e) { plat_event_set(e); }},
        {"mutex",
         [](plat_mutex *m, plat_event *) {
             if (plat_mutex_lock(m, 10000) == PLAT_WAIT_OK)
                 plat_mutex_unlock(m);
         },
         [](tvx_thid, plat_mutex *m, plat_event *) { plat_mutex_unlock(m); }},
    };
    for (const wait_case &c : cases) {
        SCOPED_TRACE(c.name);
        plat_mutex *mx = plat_mutex_create();
        plat_event *ev = plat_event_create(false, false);
        plat_event *ready = plat_event_create(true, false);
        plat_event *locked = plat_event_create(true, false);
        std::atomic<tvx_hwnd> w{nullptr};
        std::atomic<tvx_thid> ran_on{0};
        // The owner signals ready once w exists. It enters its wait only after the sender holds
        // mx, so the mutex case really blocks.
        tvx_thid owner = plat_thread_start([&] {
            w = plat_window_create([&](uint32_t, tvx_wparam wp, tvx_lparam) {
                ran_on = plat_thread_id();
                return static_cast<tvx_lresult>(wp + 100);
            });
            plat_event_set(ready);
            plat_event_wait(locked, PLAT_INFINITE);
            c.wait(mx, ev);
        });
        std::atomic<tvx_lresult> res{-1};
        tvx_thid sender = plat_thread_start([&] {
            // A failing ASSERT here returns only from this lambda. The failure is still recorded
            // for the test.
            ASSERT_EQ(plat_mutex_lock(mx, 10000), PLAT_WAIT_OK);
            plat_event_set(locked);
            plat_event_wait(ready, PLAT_INFINITE);
            plat_sleep(10);  // let the owner enter its wait
            // Answered only if the owner serves it from inside c.wait: 5 + 100 = 105.
            res = plat_send(w, 1, 5, 0);
            c.release(owner, mx, ev);
        });
        join_or_fail(sender);
        join_or_fail(owner);
        EXPECT_EQ(res.load(), 105);
        EXPECT_EQ(ran_on.load(), owner);
        plat_mutex_destroy(mx);
        plat_event_destroy(ev);
        plat_event_destroy(ready);
        plat_event_destroy(locked);
    }
}

TEST(PlatWindow, SendsServedWhileOwnerIsItselfSending) {
    // A is blocked sending to B's window while B's handler sends back to A.
    plat_event *ready = plat_event_create(true, false);
    std::atomic<tvx_hwnd> wa{nullptr};
    std::atomic<tvx_lresult> res{-1};
    // The main thread owns wa, which triples wp.
    wa = plat_window_create([](uint32_t, tvx_wparam wp, tvx_lparam) { return static_cast<tvx_lresult>(wp * 3); });
    std::atomic<tvx_hwnd> wb{nullptr};
    tvx_thid b = plat_thread_start([&] {
        wb = plat_window_create([&](uint32_t, tvx_wparam wp, tvx_lparam) {
            // Runs on B while A waits in its send.
            return plat_send(wa, 0, wp, 0) + 1;
        });
        plat_event_set(ready);
        plat_msg m;
        plat_wait_msg(99, &m, PLAT_INFINITE);
    });
    ASSERT_EQ(plat_event_wait(ready, 10000), PLAT_WAIT_OK);
    // B's procedure sends 7 to wa, which the main thread must serve while blocked in this very
    // send. That gives 21, and adding 1 returns 22.
    res = plat_send(wb, 0, 7, 0);
    EXPECT_EQ(res.load(), 22);
    plat_post(b, 99, 0, 0);
    join_or_fail(b);
    plat_window_destroy(wa);
    plat_event_destroy(ready);
}

TEST(PlatWindow, WakeHookCalledAndServeSendsRunsQueued) {
    std::atomic<int> wakes{0};
    plat_event *woken = plat_event_create(false, false);
    tvx_thid me = plat_thread_id();
    // The hook is set on the main thread and counts each time it is called.
    plat_set_wake_hook(me, [&] {
        wakes++;
        plat_event_set(woken);
    });
    tvx_hwnd w = plat_window_create([](uint32_t msg, tvx_wparam, tvx_lparam) { return static_cast<tvx_lresult>(msg); });
    std::atomic<tvx_lresult> res{-1};
    tvx_thid t = plat_thread_start([&] { res = plat_send(w, 31, 0, 0); });
    // An event loop would wake here and serve; the hook fired on the sender.
    int served = 0;
    // plat_sleep serves nothing, so the send stays queued until plat_serve_sends runs it and
    // returns the number served.
    for (int i = 0; i < 1000 && served == 0; i++) {
        if (wakes > 0)
            served = plat_serve_sends();
        else
            plat_sleep(1);
    }
    EXPECT_EQ(served, 1);
    EXPECT_GE(wakes.load(), 1);
    join_or_fail(t);
    EXPECT_EQ(res.load(), 31);
    // With no send pending, nothing is served.
    EXPECT_EQ(plat_serve_sends(), 0);
    plat_set_wake_hook(me, nullptr);
    plat_window_destroy(w);
    plat_event_destroy(woken);
}

// Posts meant for something else wake a waiting thread but do not end its
// wait: it still times out, not before its time, and the posts stay queued
// in their order.
TEST(PlatQueue, UnrelatedPostsDoNotEndAWait) {
    struct wait_case {
        const char *name;
        // Returns true when the wait ended by timeout.
        std::function<bool(plat_mutex *, plat_event *, tvx_thid)> timed_out;  // waits 150 ms
    };
    // None of these is released within 150 ms: the event is never set, the holder keeps mx and
    // stays alive, and 99 is never posted.
    const wait_case cases[] = {
        {"event", [](plat_mutex *, plat_event *e, tvx_thid) { return plat_event_wait(e, 150) == PLAT_WAIT_TIMEOUT; }},
        {"mutex", [](plat_mutex *m, plat_event *, tvx_thid) { return plat_mutex_lock(m, 150) == PLAT_WAIT_TIMEOUT; }},
        {"wait_msg", [](plat_mutex *, plat_event *, tvx_thid) { plat_msg m; return !plat_wait_msg(99, &m, 150); }},
        {"join", [](plat_mutex *, plat_event *, tvx_thid t) { return !plat_thread_join(t, 150); }},
    };
    const tvx_thid me = plat_thread_id();
    for (const wait_case &c : cases) {
        SCOPED_TRACE(c.name);
        plat_mutex *mx = plat_mutex_create();
        plat_event *ev = plat_event_create(false, false);
        plat_event *held = plat_event_create(true, false);
        plat_event *release = plat_event_create(true, false);
        // Holds the mutex and stays alive until released.
        tvx_thid holder = plat_thread_start([&] {
            plat_mutex_lock(mx, 10000);
            plat_event_set(held);
            plat_event_wait(release, 10000);
            plat_mutex_unlock(mx);
        });
        ASSERT_EQ(plat_event_wait(held, 10000), PLAT_WAIT_OK);
        // Posts messages 1 to 5 at about 10 ms apart, all within the 150 ms wait.
        tvx_thid noise = plat_thread_start([me] {
            for (uint32_t n = 1; n <= 5; n++) {
                plat_sleep(10);
                plat_post(me, n, n * 10, 0);
            }
        });
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(c.timed_out(mx, ev, holder));
        const auto waited = std::chrono::steady_clock::now() - start;
        // The posts woke the waiter, but the wait must still last its full time, checked as at
        // least 149 ms.
        EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count(), 149);
        join_or_fail(noise);
        // All five posts stay queued in posted order, each with wparam n*10.
        for (uint32_t n = 1; n <= 5; n++) {
            plat_msg m{};
            ASSERT_TRUE(plat_get(&m, 0)) << "post " << n;
            EXPECT_EQ(m.message, n);
            EXPECT_EQ(m.wparam, static_cast<tvx_wparam>(n * 10));
        }
        // Nothing else is left in the queue.
        EXPECT_FALSE(plat_peek(nullptr, false));
        plat_event_set(release);
        join_or_fail(holder);
        plat_mutex_destroy(mx);
        plat_event_destroy(ev);
        plat_event_destroy(held);
        plat_event_destroy(release);
    }
}

}  // namespace
