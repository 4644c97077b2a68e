// The 100 ms timer list, receive rings, driver records and open information.
#include "comm_test_util.h"
#include "tvx_harness.h"
#include "tvxcore.h"

#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

using comm_test::fixture;

// Each test gets a driver set up from comm.def and started, then terminated afterwards, so timers
// and threads do not carry over.
class DriverRunning : public tvx_test::gui_test {
protected:
    void SetUp() override {
        gui_test::SetUp();
        ASSERT_EQ(0, TVX_Setup(fixture("comm.def").c_str()));
        ASSERT_EQ(0, TVX_Start());
    }
    void TearDown() override {
        TVX_Terminate();
        gui_test::TearDown();
    }
};

// What the timer callbacks saw: key -> times fired, and when.
struct fired_log {
    // Every member access takes mu; the stress test reads the maps directly while holding it.
    std::mutex mu;
    std::map<int, int> count;
    std::map<int, int64_t> when;
    void add(int key) {
        std::lock_guard<std::mutex> lock(mu);
        count[key]++;
        // Only the latest firing time is kept, in plat_counter units.
        when[key] = plat_counter();
    }
    int times(int key) {
        std::lock_guard<std::mutex> lock(mu);
        // find rather than operator[], so asking about a key that never fired adds no entry.
        auto it = count.find(key);
        return it == count.end() ? 0 : it->second;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mu);
        count.clear();
        when.clear();
    }
};
// A function-local static, so one log is shared by all tests; that is why each test clears it
// first.
fired_log &fired() {
    static fired_log log;
    return log;
}
void record_cb(tvx_thid, int key, int) { fired().add(key); }

using TimerList = DriverRunning;

// A timer that fires on every tick, counting them.
std::atomic<int> g_probe_ticks{0};
std::atomic<bool> g_probe_on{false};
// Restarts itself with zero ticks while g_probe_on is set, so it fires once per tick and counts
// the ticks.
void probe_cb(tvx_thid thread, int key, int arg) {
    g_probe_ticks++;
    if (g_probe_on) start_timer(thread, 0, key, probe_cb, arg);
}
std::atomic<int> g_ticks_when_fired{-1};
void thirty_cb(tvx_thid, int key, int) {
    // Snapshots the probe's count at the moment the 30-tick timer fires.
    g_ticks_when_fired = g_probe_ticks.load();
    fired().add(key);
}

TEST_F(TimerList, ThirtyTicksFireOnTheThirtyFirstTick) {
    fired().clear();
    g_probe_ticks = 0;
    g_probe_on = true;
    const tvx_thid self = plat_thread_id();
    const int64_t t0 = plat_counter();
    // Started together: the probe counts the ticks that pass before the
    // 30-tick timer fires (it comes first in the chain on the same tick).
    ASSERT_GE(start_timer(self, 30, 1, thirty_cb, 50), 0);
    ASSERT_GE(start_timer(self, 0, 2, probe_cb, 51), 0);
    // Waits at most 500 × 10 ms = 5 s for key 1.
    for (int i = 0; i < 500 && fired().times(1) == 0; i++) plat_sleep(10);
    g_probe_on = false;
    ASSERT_EQ(1, fired().times(1));
    // The 30-tick timer runs before the probe on the tick it fires, so the probe has counted only
    // the 30 earlier ticks.
    EXPECT_EQ(30, g_ticks_when_fired.load());
    const double secs = double(fired().when[1] - t0) / double(plat_counter_frequency());
    // Ticks never come before their 100 ms marks; a loaded machine may be late.
    EXPECT_GE(secs, 3.0);
    // 30 ticks of 100 ms give a lower bound of 3.0 s; 3.4 s is the upper bound, with slack for a
    // loaded machine.
    EXPECT_LE(secs, 3.1 + 0.3);
    // With g_probe_on cleared, the probe fires at most once more and then does not restart.
    plat_sleep(150);   // the probe stops
}

TEST_F(TimerList, CancelMatchesThreadKeyAndArgument) {
    fired().clear();
    const tvx_thid self = plat_thread_id();
    // Three 3-tick timers share one thread and argument; only the cancel matching all three of
    // thread, key and argument removes one, leaving two busy.
    ASSERT_GE(start_timer(self, 3, 10, record_cb, 50), 0);
    ASSERT_GE(start_timer(self, 3, 11, record_cb, 50), 0);
    ASSERT_GE(start_timer(self, 3, 12, record_cb, 50), 0);
    cancel_timer(self, 10, 51);       // other argument
    cancel_timer(self + 1000, 11, 50); // other thread
    cancel_timer(self, 12, 50);       // this one
    EXPECT_EQ(2, timer_busy_count());
    // 700 ms covers the 3 ticks of 100 ms with room to spare.
    plat_sleep(700);
    EXPECT_EQ(1, fired().times(10));
    EXPECT_EQ(1, fired().times(11));
    EXPECT_EQ(0, fired().times(12));
    EXPECT_EQ(0, timer_busy_count());
    EXPECT_TRUE(timer_list_consistent());
}

TEST_F(TimerList, FullListReportsTheStartThatFails) {
    const tvx_thid self = plat_thread_id();
    // 100000 ticks keeps these entries from firing while the test runs, so all DRV_TIMERS entries
    // stay busy.
    for (int i = 0; i < DRV_TIMERS; i++) ASSERT_GE(start_timer(self, 100000, i, record_cb, 60), 0) << i;
    // One more start returns -1 and logs "timer list full"; cancelling every entry must then empty
    // the list and leave it usable.
    EXPECT_EQ(-1, start_timer(self, 5, DRV_TIMERS, record_cb, 60));
    EXPECT_TRUE(g().log.wait_for("timer list full", 2000));
    for (int i = 0; i < DRV_TIMERS; i++) cancel_timer(self, i, 60);
    EXPECT_EQ(0, timer_busy_count());
    EXPECT_TRUE(timer_list_consistent());
    EXPECT_GE(start_timer(self, 1, 0, record_cb, 60), 0);   // usable again
}

TEST_F(TimerList, StartAndCancelUnderRandomLoadKeepTheListConsistent) {
    fired().clear();
    const int threads = 4, per_thread = 400;
    std::atomic<bool> bad_list{false};
    std::vector<std::vector<int>> never_cancelled(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; t++)
        workers.emplace_back([t, &never_cancelled]() {
            std::mt19937 rnd(1234 + t);
            const tvx_thid self = plat_thread_id();
            std::vector<int> live;
            for (int i = 0; i < per_thread; i++) {
                // Keys t*100000+i are unique across threads, since per_thread is far below 100000.
                const int key = t * 100000 + i;
                // Timers of 1 to 4 ticks; only keys that were started are kept, and a random third
                // of them are cancelled at once.
                if (start_timer(self, 1 + int(rnd() % 4), key, record_cb, 70) >= 0) live.push_back(key);
                if (!live.empty() && rnd() % 3 == 0) {
                    const size_t k = rnd() % live.size();
                    cancel_timer(self, live[k], 70);
                    live.erase(live.begin() + long(k));
                }
                if (rnd() % 8 == 0) plat_sleep(1 + int(rnd() % 5));
            }
            never_cancelled[t] = live;
        });
    // While the workers run, the list is checked about 50 times over roughly half a second.
    for (int i = 0; i < 50; i++) {
        if (!timer_list_consistent()) bad_list = true;
        plat_sleep(10);
    }
    for (auto &w : workers) w.join();
    EXPECT_FALSE(bad_list.load());
    // Waits up to a second for the timers still running to fire.
    for (int i = 0; i < 100 && timer_busy_count() > 0; i++) plat_sleep(10);
    EXPECT_EQ(0, timer_busy_count());
    EXPECT_TRUE(timer_list_consistent());
    std::lock_guard<std::mutex> lock(fired().mu);
    // No key may fire twice, and every key a worker kept must have fired exactly once.
    for (auto &kv : fired().count) EXPECT_EQ(1, kv.second) << "key " << kv.first << " fired twice";
    for (auto &keys : never_cancelled)
        for (int key : keys) EXPECT_EQ(1u, fired().count.count(key)) << "key " << key << " never fired";
}

TEST_F(TimerList, ChannelTimerPostsARecordToItsThread) {
    ch_conf c;
    TVX_GetChConf(2, &c);
    // Index 5 is T6; channel 2's conf is changed before the timer starts.
    c.T[5] = 2;   // T6
    TVX_SetChConf(2, &c);
    std::atomic<int> got_code{0}, got_id{-1}, got_ch{0};
    tvx_thid th = plat_thread_start([&]() {
        // Started on the new thread, so the expiry comes back to that thread as a DRC_TIMER record
        // with a1 = 4 and ch = 2; it is polled for up to 20 × 100 ms.
        start_ch_timer(2, 5, 4);
        drv_rec r;
        for (int i = 0; i < 20; i++)
            if (take_drv_record(&r, nullptr, 100) == 0) {
                got_code = r.code;
                got_id = int(r.a1);
                got_ch = r.ch;
                break;
            }
    });
    ASSERT_NE(0u, th);
    ASSERT_TRUE(plat_thread_join(th, 5000));
    EXPECT_EQ(DRC_TIMER, got_code.load());
    EXPECT_EQ(4, got_id.load());
    EXPECT_EQ(2, got_ch.load());
}

TEST_F(TimerList, DriverThreadsGetTheSecondTick) {
    std::atomic<int> ticks{0};
    // The body counts TM_DRV_TICK messages until it has two, waiting at most 3 s per message.
    tvx_thid th = drv_start_channel_thread(6, [&]() {
        plat_msg m;
        while (ticks < 2 && plat_get(&m, 3000))
            if (m.message == TM_DRV_TICK) ticks++;
    });
    ASSERT_NE(0u, th);
    ASSERT_TRUE(plat_thread_join(th, 5000));
    EXPECT_EQ(2, ticks.load());
    // After the body returns, channel 6's slot in ID_secs_dvr reads 0.
    EXPECT_EQ(0u, ID_secs_dvr[6].load());   // cleared when the body returned
}

void no_cb(tvx_thid, int, int) {}

TEST_F(TimerList, NearestReplyTimerIsShownOnceASecond) {
    set_man_comm_handle(3, g().panel.hwnd());
    const tvx_thid self = plat_thread_id();
    // Two reply timers for channel 3 (80 and 50 ticks) and one linktest timer of 20 ticks; only
    // reply timers are candidates for WM_T3_TIME.
    ASSERT_GE(start_timer(self, 80, 0, no_cb, TMA_REPLY(3)), 0);
    ASSERT_GE(start_timer(self, 50, 1, no_cb, TMA_REPLY(3)), 0);   // the nearest
    ASSERT_GE(start_timer(self, 20, 2, no_cb, TMA_LINKTEST), 0);   // not a reply timer
    ASSERT_TRUE(g().panel.wait_for(WM_T3_TIME, 2000));
    auto got = g().panel.messages(WM_T3_TIME);
    // wparam is the channel, and lparam is the nearest reply timer's ticks left: at most 50 and no
    // lower than 38, allowing for ticks spent before the message.
    EXPECT_EQ(3u, got[0].wparam);
    EXPECT_GE(got[0].lparam, 50 - 12);
    EXPECT_LE(got[0].lparam, 50);
    // All three timers are removed, so none stays in the list after the test.
    cancel_timer(self, 0, TMA_REPLY(3));
    cancel_timer(self, 1, TMA_REPLY(3));
    cancel_timer(self, 2, TMA_LINKTEST);
    set_man_comm_handle(3, nullptr);
}

class Rings : public tvx_test::gui_test {
protected:
    void TearDown() override {
        // Resets every channel's ring, window handle and line-monitor flag, so no test sees
        // another's bytes or messages.
        for (int ch = 0; ch < DRV_CH_ROWS; ch++) {
            ring_clear(ch);
            set_man_comm_handle(ch, nullptr);
            TVX_set_setting_flag(ch, SF_LINE_MON, 0);
        }
        gui_test::TearDown();
    }
};

TEST_F(Rings, FullRingKeepsTheNewestBytes) {
    ring_clear(3);
    // DRV_RING_SIZE + 1 bytes go into a full ring: the oldest byte (0) is dropped, the count stays
    // at capacity, and reads return 1 through DRV_RING_SIZE in order.
    for (int i = 0; i <= DRV_RING_SIZE; i++) ring_put(3, static_cast<unsigned char>(i));
    EXPECT_EQ(DRV_RING_SIZE, ring_count(3));
    EXPECT_EQ(0, ring_count(4));
    for (int i = 1; i <= DRV_RING_SIZE; i++) {
        unsigned char c = 0;
        ASSERT_EQ(1, ring_get(3, &c));
        EXPECT_EQ(static_cast<unsigned char>(i), c) << i;
    }
    // An empty ring returns 0 and leaves the output byte untouched.
    unsigned char c = 0xA5;
    EXPECT_EQ(0, ring_get(3, &c));
    EXPECT_EQ(0xA5, c);
    // Channels outside the table do nothing.
    ring_put(11, 1);
    ring_put(-1, 1);
    EXPECT_EQ(0, ring_get(11, &c));
    EXPECT_EQ(0, ring_count(-1));
}

TEST_F(Rings, LineMonitorEchoesReceivedBytes) {
    set_man_comm_handle(2, g().panel.hwnd());
    // Only bytes put after SF_LINE_MON is set are echoed to the panel, so exactly 2 WM_LINE_BYTE
    // messages arrive, each carrying its byte in lparam.
    ring_put(2, 0x11);   // monitor off
    TVX_set_setting_flag(2, SF_LINE_MON, 1);
    ring_put(2, 0x05);
    ring_put(2, 0x04);
    ASSERT_TRUE(g().panel.wait_for(WM_LINE_BYTE, 2000, 2));
    auto got = g().panel.messages(WM_LINE_BYTE);
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(0u, got[0].wparam);
    EXPECT_EQ(0x05, got[0].lparam);
    EXPECT_EQ(0x04, got[1].lparam);
}

TEST(DriverRecords, PostAndTake) {
    std::atomic<int> code{0}, len{0}, ch{0};
    std::atomic<intptr_t> a1{0}, a2{0};
    std::atomic<void *> data{nullptr};
    std::atomic<int> other{0};
    tvx_thid th = plat_thread_start([&]() {
        drv_rec r;
        plat_msg m;
        // A plain message makes take_drv_record return DRV_NOT_RECORD and fills m; the next call
        // returns 0 with the record's fields exactly as posted.
        if (take_drv_record(&r, &m, 3000) == DRV_NOT_RECORD) other = int(m.message);
        if (take_drv_record(&r, &m, 3000) == 0) {
            code = r.code;
            data = r.data;
            len = r.len;
            a1 = r.a1;
            a2 = r.a2;
            ch = r.ch;
        }
    });
    ASSERT_NE(0u, th);
    int payload = 5;
    // The tick is posted first so the thread's first take sees a non-record.
    ASSERT_TRUE(plat_post(th, TM_DRV_TICK, 0, 0));
    ASSERT_TRUE(post_drv_record(th, DRC_BLOCK, &payload, 12, 7, -3, 9));
    ASSERT_TRUE(plat_thread_join(th, 5000));
    EXPECT_EQ(int(TM_DRV_TICK), other.load());
    EXPECT_EQ(DRC_BLOCK, code.load());
    EXPECT_EQ(&payload, data.load());
    EXPECT_EQ(12, len.load());
    EXPECT_EQ(7, a1.load());
    EXPECT_EQ(-3, a2.load());
    EXPECT_EQ(9, ch.load());
    // The thread has ended: nothing is posted.
    EXPECT_FALSE(post_drv_record(th, DRC_BLOCK, nullptr, 0, 0, 0, 1));
    // Thread id 0 is refused as well.
    EXPECT_FALSE(post_drv_record(0, DRC_BLOCK, nullptr, 0, 0, 0, 1));
}

TEST(DriverRecords, ReceivedBlockIsPickedAmongOthers) {
    std::atomic<int> result{-1}, len{0}, left{0};
    tvx_thid th = plat_thread_start([&]() {
        // The close is queued ahead of the block, yet take_received_block returns 1 with the block
        // (len 42) and leaves the close queued.
        plat_sleep(30);   // both records are queued by now
        drv_rec r;
        result = take_received_block(&r);
        len = r.len;
        if (take_drv_record(&r, nullptr, 100) == 0) left = r.code;   // the close
    });
    ASSERT_NE(0u, th);
    post_drv_record(th, DRC_CLOSE, nullptr, 0, 0, 0, 1);
    post_drv_record(th, DRC_RECEIVED, nullptr, 42, 0, 0, 1);
    ASSERT_TRUE(plat_thread_join(th, 5000));
    EXPECT_EQ(1, result.load());
    EXPECT_EQ(42, len.load());
    EXPECT_EQ(DRC_CLOSE, left.load());

    // With nothing queued, take_received_block returns 0, even when given a null record.
    tvx_thid quiet = plat_thread_start([&]() { result = take_received_block(nullptr); });
    ASSERT_TRUE(plat_thread_join(quiet, 5000));
    EXPECT_EQ(0, result.load());
}

TEST(DriverRecords, RecordsBeforeTheReceivedBlockStayQueuedInOrder) {
    // A send and a close ahead of the block must not be lost, and more of
    // them than there are waits must not hide the block.
    const int others = 12;
    std::atomic<int> result{-1}, len{0};
    std::vector<int> after;   // codes (or -message) taken afterwards
    plat_event *queued = plat_event_create(true, false);
    tvx_thid th = plat_thread_start([&]() {
        // The thread does nothing until every record and the tick are queued, so the take sees
        // them all at once.
        plat_event_wait(queued, 5000);
        drv_rec r = {};
        result = take_received_block(&r);
        len = r.len;
        plat_msg m;
        for (;;) {
            // Each wait lasts 50 ms; a record is logged by its code and a message as its negated
            // number, and a zero message ends the loop.
            const int rc = take_drv_record(&r, &m, 50);
            if (rc == 0) after.push_back(r.code);
            else if (m.message) after.push_back(-int(m.message));
            else break;
        }
    });
    ASSERT_NE(0u, th);
    std::vector<int> want;
    for (int i = 0; i < others; i++) {
        // Even i posts DRQ_SEND and odd i DRC_CLOSE, twelve records ahead of the tick and the two
        // blocks.
        const int code = i % 2 ? DRC_CLOSE : DRQ_SEND;
        ASSERT_TRUE(post_drv_record(th, code, nullptr, i, 0, 0, 1));
        want.push_back(code);
    }
    ASSERT_TRUE(plat_post(th, TM_DRV_TICK, 0, 0));
    want.push_back(-int(TM_DRV_TICK));
    ASSERT_TRUE(post_drv_record(th, DRC_RECEIVED, nullptr, 42, 0, 0, 1));
    ASSERT_TRUE(post_drv_record(th, DRC_RECEIVED, nullptr, 43, 0, 0, 1));
    plat_event_set(queued);
    ASSERT_TRUE(plat_thread_join(th, 5000));
    plat_event_destroy(queued);
    EXPECT_EQ(1, result.load());
    EXPECT_EQ(42, len.load());
    // The second block was queued before the others went back.
    want.insert(want.begin(), DRC_RECEIVED);
    // The expected order is the second block (len 43), then the twelve records in posting order,
    // then the tick.
    EXPECT_EQ(want, after);
}

class OpenInfo : public tvx_test::gui_test {};

TEST_F(OpenInfo, LinesForEachKind) {
    // Each channel's open information, taken from comm.def, is checked line by line against its
    // kind.
    ASSERT_EQ(0, TVX_Setup(fixture("comm.def").c_str()));
    struct {
        int ch;
        std::vector<const char *> lines;
    } cases[] = {
        {1, {"*- [ CH=1 SECS ｵｰﾌﾟﾝ情報 ] ------------------*", "    M/S       : MASTER",
             "    DVID      : 0102", "    Baud Rate : 19200", "    Port      : COM2", "    Retry     : 3",
             "    T3        :  450 x 100 ms", "    WBLK_CK   : ON", "    S9F9      : OFF"}},
        {2, {"*- [ CH=2 HSMS ｵｰﾌﾟﾝ情報 ] ------------------*", "    Session   : SS",
             "    Mode      : PASSIVE", "    SessionID : 0a0b", "    Port      : 5000",
             "    IPaddr    : 192.168.1.20", "    T7        :  100 x 100 ms", "    LINKTEST  : 60 sec     ",
             "    S9F9      : ON"}},
        {3, {"*- [ CH=3 HSMS ｵｰﾌﾟﾝ情報 ] ------------------*", "    Session   : GS",
             "    Mode      : ACTIVE", "    Close MSG : Deselect.req", "    SvrAddr   : 127.0.0.1",
             "    S9F11     : ON"}},
        {4, {"*- [ CH=4 HSMS ｵｰﾌﾟﾝ情報 ] ------------------*", "    Mode      : REMOTE ACTIVE",
             "    IPaddr    : 10.0.0.7"}},
    };
    for (auto &c : cases) {
        g().log.reset();
        // log_open_info writes one block for the channel; the wait is for the closing rule line,
        // so every line of the block is logged before it is checked.
        log_open_info(c.ch, c.ch);
        ASSERT_TRUE(g().log.wait_for("*--------------------------------------------*", 2000)) << c.ch;
        for (const char *line : c.lines) EXPECT_TRUE(g().log.contains(line)) << c.ch << ": " << line;
    }
    g().log.reset();
    // Channel 2 uses a single session, so unlike channel 3 its block has no "Close MSG" line.
    log_open_info(2, 2);
    ASSERT_TRUE(g().log.wait_for("*------------", 2000));
    EXPECT_FALSE(g().log.contains("Close MSG"));   // single session: no close line
}

}  // namespace
