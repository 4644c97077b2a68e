// Recursive owned mutexes and manual/auto-reset events.
#include "tvxplat.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Runs body on a platform thread and waits for it.
template <class F>
void on_other_thread(F body) {
    // A thread id of 0 means the start failed. A failed ASSERT here returns only from this helper,
    // and the calling test goes on.
    tvx_thid t = plat_thread_start(body);
    ASSERT_NE(t, 0u);
    ASSERT_TRUE(plat_thread_join(t, 10000));
}

TEST(PlatMutex, RecursiveOwnershipAndTimeout) {
    plat_mutex *m = plat_mutex_create();
    // The owner locks twice with a zero time-out, so two unlocks are needed before another thread
    // can take the mutex.
    ASSERT_EQ(plat_mutex_lock(m, 0), PLAT_WAIT_OK);
    ASSERT_EQ(plat_mutex_lock(m, 0), PLAT_WAIT_OK);  // same owner again

    int other = -1;
    bool other_unlock = true;
    on_other_thread([&] {
        // Unlock from a thread that is not the owner returns false and leaves the count unchanged.
        // The 20 ms lock that follows must time out.
        other_unlock = plat_mutex_unlock(m);  // not the owner
        other = plat_mutex_lock(m, 20);
    });
    EXPECT_FALSE(other_unlock);
    EXPECT_EQ(other, PLAT_WAIT_TIMEOUT);

    EXPECT_TRUE(plat_mutex_unlock(m));
    // Still held once: the other thread must still time out.
    on_other_thread([&] { other = plat_mutex_lock(m, 0); });
    EXPECT_EQ(other, PLAT_WAIT_TIMEOUT);

    EXPECT_TRUE(plat_mutex_unlock(m));
    // The third unlock has nothing left to release, so it fails. Another thread can then lock and
    // unlock the mutex.
    EXPECT_FALSE(plat_mutex_unlock(m));  // no longer held
    on_other_thread([&] {
        other = plat_mutex_lock(m, 0);
        other_unlock = plat_mutex_unlock(m);
    });
    EXPECT_EQ(other, PLAT_WAIT_OK);
    EXPECT_TRUE(other_unlock);
    plat_mutex_destroy(m);
}

TEST(PlatMutex, WaiterGetsMutexWhenOwnerReleases) {
    plat_mutex *m = plat_mutex_create();
    ASSERT_EQ(plat_mutex_lock(m, 0), PLAT_WAIT_OK);
    std::atomic<int> res{-1};
    tvx_thid t = plat_thread_start([&] {
        res = plat_mutex_lock(m, 10000);
        plat_mutex_unlock(m);
    });
    plat_sleep(20);
    // After 20 ms the waiter is still blocked. Its result comes only once the owner unlocks.
    EXPECT_EQ(res.load(), -1);  // still waiting
    EXPECT_TRUE(plat_mutex_unlock(m));
    ASSERT_TRUE(plat_thread_join(t, 10000));
    EXPECT_EQ(res.load(), PLAT_WAIT_OK);
    plat_mutex_destroy(m);
}

TEST(PlatMutex, MutexLeftByEndedThreadIsAbandonedOnce) {
    plat_mutex *m = plat_mutex_create();
    // Held twice by a thread that ends without unlocking.
    on_other_thread([&] {
        plat_mutex_lock(m, 0);
        plat_mutex_lock(m, 0);
    });
    // The ended thread held the mutex twice. The next lock returns PLAT_WAIT_ABANDONED and gives
    // the caller a count of 1, so one unlock succeeds and the next fails. A later lock returns OK
    // again.
    EXPECT_EQ(plat_mutex_lock(m, 0), PLAT_WAIT_ABANDONED);
    EXPECT_TRUE(plat_mutex_unlock(m));   // the new owner holds it once
    EXPECT_FALSE(plat_mutex_unlock(m));
    EXPECT_EQ(plat_mutex_lock(m, 0), PLAT_WAIT_OK);  // abandoned only once
    EXPECT_TRUE(plat_mutex_unlock(m));
    plat_mutex_destroy(m);
}

TEST(PlatMutex, BlockedWaiterWakesWhenOwnerEnds) {
    plat_mutex *m = plat_mutex_create();
    // locked is manual-reset and tells the main thread the owner holds the mutex before the waiter
    // starts. finish keeps the owner alive, holding the lock, until the main thread sets it.
    plat_event *locked = plat_event_create(true, false);
    plat_event *finish = plat_event_create(true, false);
    tvx_thid owner = plat_thread_start([&] {
        plat_mutex_lock(m, 0);
        plat_event_set(locked);
        plat_event_wait(finish, 10000);
    });
    ASSERT_EQ(plat_event_wait(locked, 10000), PLAT_WAIT_OK);
    std::atomic<int> res{-1};
    tvx_thid waiter = plat_thread_start([&] {
        // The waiter blocks for up to 10 s. When the owner thread ends still holding the mutex,
        // the waiter wakes with PLAT_WAIT_ABANDONED well before that limit, owns the mutex once,
        // and unlocks it.
        res = plat_mutex_lock(m, 10000);
        if (res == PLAT_WAIT_ABANDONED)
            plat_mutex_unlock(m);
    });
    // The 20 ms sleep lets the waiter block before the owner ends, so the test covers a waiter
    // that was already waiting.
    plat_sleep(20);
    plat_event_set(finish);
    ASSERT_TRUE(plat_thread_join(owner, 10000));
    ASSERT_TRUE(plat_thread_join(waiter, 10000));
    EXPECT_EQ(res.load(), PLAT_WAIT_ABANDONED);
    plat_mutex_destroy(m);
    plat_event_destroy(locked);
    plat_event_destroy(finish);
}

TEST(PlatMutex, GuardsACounterAcrossThreads) {
    plat_mutex *m = plat_mutex_create();
    long counter = 0;  // plain: only the mutex protects it
    const int per_thread = 5000;
    tvx_thid ids[4];
    for (tvx_thid &id : ids) {
        id = plat_thread_start([&] {
            // Four threads each add 5000 under PLAT_INFINITE locks. The total equals 20000 only if
            // no increment is lost.
            for (int i = 0; i < per_thread; i++) {
                plat_mutex_lock(m, PLAT_INFINITE);
                counter++;
                plat_mutex_unlock(m);
            }
        });
        ASSERT_NE(id, 0u);
    }
    for (tvx_thid id : ids)
        ASSERT_TRUE(plat_thread_join(id, 30000));
    EXPECT_EQ(counter, 4L * per_thread);
    plat_mutex_destroy(m);
}

TEST(PlatMutex, NullIsRefused) {
    // Null handles are refused: lock and event wait return PLAT_WAIT_FAILED, and unlock returns
    // false.
    EXPECT_EQ(plat_mutex_lock(nullptr, 0), PLAT_WAIT_FAILED);
    EXPECT_FALSE(plat_mutex_unlock(nullptr));
    EXPECT_EQ(plat_event_wait(nullptr, 0), PLAT_WAIT_FAILED);
}

// ---- Events ---------------------------------------------------------------------

TEST(PlatEvent, SignalledStateAcrossWaits) {
    struct event_case {
        bool manual;
        bool initial;
        int first, second;  // results of two waits in a row (no time-out)
    };
    const event_case cases[] = {
        {false, false, PLAT_WAIT_TIMEOUT, PLAT_WAIT_TIMEOUT},
        {false, true, PLAT_WAIT_OK, PLAT_WAIT_TIMEOUT},  // auto-reset: one wait consumes it
        {true, false, PLAT_WAIT_TIMEOUT, PLAT_WAIT_TIMEOUT},
        {true, true, PLAT_WAIT_OK, PLAT_WAIT_OK},  // manual: stays set
    };
    // Each combination is checked with two zero-time-out waits. After that, a set must satisfy one
    // wait for both kinds, and a reset must make a 5 ms wait time out.
    for (const event_case &c : cases) {
        SCOPED_TRACE(testing::Message() << "manual=" << c.manual << " initial=" << c.initial);
        plat_event *e = plat_event_create(c.manual, c.initial);
        EXPECT_EQ(plat_event_wait(e, 0), c.first);
        EXPECT_EQ(plat_event_wait(e, 0), c.second);
        plat_event_set(e);
        EXPECT_EQ(plat_event_wait(e, 0), PLAT_WAIT_OK);
        plat_event_reset(e);
        EXPECT_EQ(plat_event_wait(e, 5), PLAT_WAIT_TIMEOUT);
        plat_event_destroy(e);
    }
}

TEST(PlatEvent, OneSetReleasesOneAutoWaiterButAllManualWaiters) {
    for (bool manual : {false, true}) {
        SCOPED_TRACE(manual ? "manual" : "auto");
        plat_event *e = plat_event_create(manual, false);
        std::atomic<int> woken{0};
        tvx_thid ids[3];
        for (tvx_thid &id : ids) {
            // Three threads wait up to 10 s each. A manual-reset event must wake all three from
            // one set.
            id = plat_thread_start([&] {
                if (plat_event_wait(e, 10000) == PLAT_WAIT_OK)
                    woken++;
            });
        }
        plat_sleep(20);
        plat_event_set(e);
        if (manual) {
            for (tvx_thid id : ids)
                ASSERT_TRUE(plat_thread_join(id, 10000));
            EXPECT_EQ(woken.load(), 3);
        } else {
            // This polls for up to about 1 s until the first auto-reset waiter wakes. The extra 20
            // ms that follows lets a second, wrong wake show before the count is checked.
            for (int i = 0; i < 1000 && woken == 0; i++)
                plat_sleep(1);
            plat_sleep(20);  // give a wrongly woken second waiter time to show
            EXPECT_EQ(woken.load(), 1);
            // Sets do not add up: release the others one at a time.
            for (int k = 2; k <= 3; k++) {
                plat_event_set(e);
                // Before the next set, the loop waits until woken reaches k, so each set finds a
                // blocked waiter to release.
                for (int i = 0; i < 1000 && woken < k; i++)
                    plat_sleep(1);
            }
            for (tvx_thid id : ids)
                ASSERT_TRUE(plat_thread_join(id, 10000));
            EXPECT_EQ(woken.load(), 3);
        }
        plat_event_destroy(e);
    }
}

}  // namespace
