// Driver life cycle, channel operations and the request queue.
#include "comm_test_util.h"
#include "tvx_harness.h"
#include "tvxcore.h"

#include <cstring>
#include <thread>
#include <vector>

namespace {

using comm_test::fake_link_start;
using comm_test::fake_log;
using comm_test::fixture;

class Driver : public tvx_test::gui_test {
protected:
    void SetUp() override {
        gui_test::SetUp();
        // Taken before any driver thread starts, so TearDown can compare against it after
        // TVX_Terminate and the harness's own threads do not count.
        baseline_ = plat_thread_running_count();
        drv_set_link_starter(fake_link_start);
        // Channels opened by the fake starter come up open but not connected unless a test changes
        // this before its open.
        fake_log().flags_on_open = DVF_OPEN;
        // Clears the per-channel counters left by earlier tests, so a check such as one close on
        // channel 2 counts only this test's closes.
        for (int ch = 0; ch < DRV_CH_ROWS; ch++) fake_log().linktests[ch] = fake_log().closes[ch] = 0;
    }
    void TearDown() override {
        // Terminate runs before the starter is removed, and before the baseline check, so every
        // driver thread has had its chance to end.
        TVX_Terminate();
        drv_set_link_starter(nullptr);
        EXPECT_EQ(baseline_, plat_thread_running_count()) << "driver threads left behind";
        gui_test::TearDown();
    }
    void start() {
        // Set-up reads the channel table from the fixture file; TVX_Start is only called once that
        // has returned 0.
        ASSERT_EQ(0, TVX_Setup(fixture("comm.def").c_str()));
        ASSERT_EQ(0, TVX_Start());
    }
    int baseline_ = 0;
};

TEST_F(Driver, StartServesRequestsAndTerminateLeavesNoThread) {
    start();
    // A nonzero manager id shows the manager thread is running; terminate must set it back to
    // zero.
    EXPECT_NE(0u, ID_secs_mgr.load());
    // The queue takes requests as soon as TVX_Start has returned.
    EXPECT_EQ(0, TVX_Close(1));
    TVX_Terminate();
    EXPECT_EQ(0u, ID_secs_mgr.load());
    EXPECT_EQ(0, drv_running.load());
    EXPECT_EQ(baseline_, plat_thread_running_count());
    TVX_Terminate();   // a second call does nothing
    // Set-up and start again after a terminate.
    start();
    EXPECT_EQ(0, TVX_Close(2));
}

TEST_F(Driver, ChannelChecks) {
    start();
    struct {
        int ch;
        int want;
    } cases[] = {{0, TVX_BAD_CH}, {11, TVX_BAD_CH}, {-1, TVX_BAD_CH}, {5, TVX_BAD_CH}, {10, TVX_BAD_CH}};
    for (auto &c : cases) {
        EXPECT_EQ(c.want, TVX_Open(c.ch)) << c.ch;
        EXPECT_EQ(c.want, TVX_Close(c.ch)) << c.ch;
        EXPECT_EQ(c.want, TVX_ck_ch_state(c.ch)) << c.ch;
        EXPECT_EQ(-1, TVX_GetStatus(c.ch)) << c.ch;
    }
    // Status and length start at values the calls must overwrite, so the checks prove the driver
    // writes them.
    int status = 77;
    char msg[10] = {0};
    // Channel 1 is in range but never opened here, so the send is refused as not open and the same
    // code lands in status.
    EXPECT_EQ(TVX_NOT_OPEN, TVX_Send(1, msg, 10, &status));
    EXPECT_EQ(TVX_NOT_OPEN, status);
    int len = 99;
    // A receive check on a channel that is not open returns 0 and reports a length of zero.
    EXPECT_EQ(0, TVX_RecvCk(1, &len));
    EXPECT_EQ(0, len);
}

TEST_F(Driver, SetupWhileRunningIsRefused) {
    start();
    ch_conf before;
    TVX_GetChConf(2, &before);
    // Set-up is refused while the driver runs before any file is read, so a null name is enough;
    // channel 2's configuration is then compared byte for byte to show nothing changed.
    EXPECT_EQ(TVX_BUSY, TVX_Setup(nullptr));
    EXPECT_TRUE(g().log.wait_for("TVX_Setup() active_flag = busy", 2000));
    ch_conf after;
    TVX_GetChConf(2, &after);
    EXPECT_EQ(0, memcmp(&before, &after, sizeof before));
}

TEST_F(Driver, OpenAndCloseThroughTheChannelThread) {
    start();
    EXPECT_EQ(0, TVX_Open(2));
    // The channel thread id is already stored when TVX_Open returns.
    EXPECT_NE(0u, ID_secs_dvr[2].load());
    EXPECT_EQ(TVX_ALREADY_OPEN, TVX_Open(2));
    // Open can return before the channel thread sets DVF_OPEN, so this polls up to 100 times 10
    // ms, about one second.
    for (int i = 0; i < 100 && !(dvr_tab[2].flags & DVF_OPEN); i++) plat_sleep(10);
    EXPECT_EQ(0, TVX_GetStatus(2));   // HSMS, link state 0
    int flags = 0, state = -5;
    // state starts at -5 so that reading 0 proves the call wrote it.
    TVX_get_ch_info(2, &flags, &state);
    EXPECT_EQ(DVF_OPEN, flags);
    EXPECT_EQ(0, state);

    // Open but not connected: refused before the queue, status written too.
    int status = 77, len = 5;
    char msg[16] = {0}, buf[16];
    EXPECT_EQ(TVX_NOT_CONNECTED, TVX_Send(2, msg, sizeof msg, &status));
    EXPECT_EQ(TVX_NOT_CONNECTED, status);
    status = 77;
    EXPECT_EQ(TVX_NOT_CONNECTED, TVX_Recv(2, buf, sizeof buf, &len, &status));
    EXPECT_EQ(TVX_NOT_CONNECTED, status);
    // A null status pointer is accepted; the result code alone reports the refusal.
    EXPECT_EQ(TVX_NOT_CONNECTED, TVX_SendRecv(2, msg, sizeof msg, buf, sizeof buf, &len, nullptr));

    // Only channels opened from here on come up connected; the value is put back below so channel
    // 2 reopens unconnected.
    fake_log().flags_on_open = DVF_OPEN | DVF_CONNECTED;
    EXPECT_EQ(0, TVX_Open(1));
    for (int i = 0; i < 100 && !(dvr_tab[1].flags & DVF_OPEN); i++) plat_sleep(10);
    EXPECT_EQ(3, TVX_GetStatus(1));   // SECS-I with its port open reads 3
    fake_log().flags_on_open = DVF_OPEN;

    EXPECT_EQ(0, TVX_Close(2));
    EXPECT_EQ(0u, ID_secs_dvr[2].load());
    // The fake link counted exactly one close for channel 2.
    EXPECT_EQ(1, fake_log().closes[2].load());
    EXPECT_EQ(-1, TVX_GetStatus(2));
    EXPECT_EQ(TVX_NOT_OPEN, TVX_ck_ch_state(2));
    // Close cleared the thread id, so the same channel can be opened again.
    EXPECT_EQ(0, TVX_Open(2));   // opens again
}

TEST_F(Driver, FailedThreadStartAnswersNotOpen) {
    // With this starter no channel thread starts, and open answers not open for each channel
    // tried.
    drv_set_link_starter(comm_test::failing_link_start);
    start();
    EXPECT_EQ(TVX_NOT_OPEN, TVX_Open(1));
    EXPECT_EQ(TVX_NOT_OPEN, TVX_Open(3));
}

TEST_F(Driver, TerminateClosesOpenChannels) {
    start();
    for (int ch = 1; ch <= 4; ch++) ASSERT_EQ(0, TVX_Open(ch)) << ch;
    TVX_Terminate();
    for (int ch = 1; ch <= 4; ch++) {
        EXPECT_EQ(0u, ID_secs_dvr[ch].load()) << ch;
        // Terminate waits for the channel threads, which clear their flags as they end.
        EXPECT_EQ(0, dvr_tab[ch].flags.load()) << ch;
    }
    EXPECT_EQ(baseline_, plat_thread_running_count());
    // Once the manager is gone requests fail with TVX_FAILURE rather than a channel result.
    EXPECT_EQ(TVX_FAILURE, TVX_Open(1));   // manager gone
}

TEST_F(Driver, AsynchronousRequestIsCompleted) {
    fake_log().flags_on_open = DVF_OPEN | DVF_CONNECTED;
    start();
    ASSERT_EQ(0, TVX_Open(1));
    // A state check of 0 means open and connected here; polled up to about one second.
    for (int i = 0; i < 100 && TVX_ck_ch_state(1) != 0; i++) plat_sleep(10);
    ASSERT_EQ(0, TVX_ck_ch_state(1));
    // Nothing arrives on the stand-in link: the receive is answered at the
    // latest when the channel closes.
    unsigned char buf[64];
    int status = 77, len = 5;
    // The receive is queued and returns 0 at once; status is already changed from 77 and is
    // written again by the channel thread when the request completes.
    EXPECT_EQ(0, TVX_Recv(1, buf, sizeof buf, &len, &status));
    EXPECT_NE(77, status);
    EXPECT_EQ(0, TVX_Close(1));
    // status is written by another thread, hence the atomic acquire load; up to 200 times 10 ms
    // are allowed.
    for (int i = 0; i < 200 && __atomic_load_n(&status, __ATOMIC_ACQUIRE) == TVX_PENDING; i++)
        plat_sleep(10);
    EXPECT_NE(TVX_PENDING, status);
    // A receive completed by the close must not report success.
    EXPECT_NE(TVX_OK, status);
    // Too short to be a message: refused before the queue.
    ASSERT_EQ(0, TVX_Open(1));
    for (int i = 0; i < 100 && TVX_ck_ch_state(1) != 0; i++) plat_sleep(10);
    // Nine zero bytes, refused as too short before any request is queued.
    unsigned char msg[9] = {0};
    status = 77;
    EXPECT_EQ(TVX_FAILURE, TVX_Send(1, msg, sizeof msg, &status));
    EXPECT_EQ(TVX_FAILURE, status);
}

TEST_F(Driver, LinkTestTimerAsksTheChannelThread) {
    start();
    ch_conf c;
    TVX_GetChConf(2, &c);
    // One-second link test interval; the setting flag below enables the link test for channel 2.
    c.linktest = 1;   // seconds
    TVX_SetChConf(2, &c);
    TVX_set_setting_flag(2, SF_LINKTEST, 1);
    ASSERT_EQ(0, TVX_Open(2));
    // Link state 3 lets the timer send link tests; state 2 below stops them.
    set_link_state(2, 3);
    // Two link tests within about three seconds require the timer to be armed again after the
    // first.
    for (int i = 0; i < 300 && fake_log().linktests[2] < 2; i++) plat_sleep(10);
    EXPECT_GE(fake_log().linktests[2].load(), 2);   // and armed again
    // Not selected: no link test.
    set_link_state(2, 2);
    // The 150 ms wait lets a link test already under way be counted; the 1200 ms wait is longer
    // than the one-second interval.
    plat_sleep(150);
    const int seen = fake_log().linktests[2];
    plat_sleep(1200);
    EXPECT_EQ(seen, fake_log().linktests[2].load());
}

TEST_F(Driver, ConcurrentCallersAreAllAnswered) {
    start();
    ASSERT_EQ(0, TVX_Open(3));
    std::atomic<int> bad{0}, done{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 12; t++)
        callers.emplace_back([&, t]() {
            for (int i = 0; i < 30; i++) {
                // Odd threads close channel 1, which is not open and answers 0; even threads open
                // channel 3, already open, answering TVX_ALREADY_OPEN: 12 threads times 30 calls,
                // 360 requests.
                int rc = (t % 2) ? TVX_Close(1) : TVX_Open(3);
                if (rc != 0 && rc != TVX_ALREADY_OPEN) bad++;
            }
            done++;
        });
    for (auto &th : callers) th.join();
    EXPECT_EQ(12, done.load());
    EXPECT_EQ(0, bad.load());
}

TEST_F(Driver, CallersWaitingAtTerminateAreAnswered) {
    start();
    std::atomic<int> finished{0}, refused{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 8; t++)
        callers.emplace_back([&]() {
            // Each caller repeats its close until it is refused with TVX_FAILURE, which happens
            // once terminate has removed the manager.
            for (;;) {
                int rc = TVX_Close(1);
                if (rc == TVX_FAILURE) {
                    refused++;
                    break;
                }
            }
            finished++;
        });
    // Gives the callers time to be inside requests when terminate starts.
    plat_sleep(50);
    TVX_Terminate();
    // Up to 500 times 10 ms for all eight callers to see the refusal.
    for (int i = 0; i < 500 && finished < 8; i++) plat_sleep(10);
    EXPECT_EQ(8, finished.load());
    EXPECT_EQ(8, refused.load());
    for (auto &th : callers) th.join();
}

// A channel thread held up beyond every wait of the stop (as one stuck in a
// call that nothing wakes): set-up and start of a new run wait for it, then
// refuse with the busy result, since the thread still works on the driver's
// tables; once it has ended the driver starts again.
std::atomic<bool> g_release{false};

// Starter whose channel thread ignores the stop: it keeps taking records with 20 ms waits until
// g_release is set, then cleans up the channel and clears its flags.
tvx_thid stuck_link_start(int ch) {
    return drv_start_channel_thread(ch, [ch]() {
        dvr_tab[ch].flags = DVF_OPEN;
        while (!g_release) take_drv_record(nullptr, nullptr, 20);
        mgr_channel_cleanup(ch);
        dvr_tab[ch].flags = 0;
    });
}

TEST_F(Driver, RestartWaitsForEveryThreadOfTheLastRun) {
    // g_release is a namespace-scope static, so it is reset in case an earlier run left it set.
    g_release = false;
    drv_set_link_starter(stuck_link_start);
    start();
    ASSERT_EQ(0, TVX_Open(2));
    TVX_Terminate();
    // Terminate gives up waiting for the stuck thread and logs it.
    EXPECT_TRUE(g().log.wait_for("!! TVX_Terminate : channel thread still running", 1000));
    EXPECT_EQ(TVX_BUSY, TVX_Setup(fixture("comm.def").c_str()));
    EXPECT_TRUE(g().log.wait_for("!! TVX_Setup : driver thread still running", 1000));
    EXPECT_EQ(TVX_BUSY, TVX_Start());
    // The refused start leaves no manager thread.
    EXPECT_EQ(0u, ID_secs_mgr.load());
    g_release = true;
    drv_set_link_starter(fake_link_start);
    // The stuck thread now sees g_release within one 20 ms wait and ends, so this set-up and start
    // succeed.
    start();
    EXPECT_EQ(0, TVX_Open(2));
}

TEST_F(Driver, WithoutManagerRequestsFail) {
    int status = 77;
    // With no manager thread the request fails at once and the failure is also written to status;
    // a waiting close is refused the same way.
    EXPECT_EQ(TVX_FAILURE, post_driver_request(1, DRQ_SEND, &status, 0, 0));
    EXPECT_EQ(TVX_FAILURE, status);
    EXPECT_EQ(TVX_FAILURE, post_driver_request(1, DRQ_CLOSE | DRQ_WAIT, nullptr, 0, 0));
}

// Drives the queue functions directly, without a fixture, so no manager thread may be running.
TEST(RequestQueue, FullQueueRefusesAndDropsNothing) {
    ASSERT_EQ(0u, ID_secs_mgr.load());
    req_queue_create();
    dvr_req r;
    memset(&r, 0, sizeof r);
    for (int i = 0; i < DRV_QUEUE_CAP; i++) {
        r.ch = static_cast<uint16_t>(i);
        ASSERT_TRUE(req_queue_put(&r)) << i;
    }
    r.ch = 999;
    // A put beyond DRV_QUEUE_CAP is refused and the count stays at the capacity.
    EXPECT_FALSE(req_queue_put(&r));
    EXPECT_EQ(DRV_QUEUE_CAP, req_queue_count());
    // The driver's own records still get in, up to the reserve.
    dvr_req own = r;
    for (int i = 0; i < DRV_QUEUE_RESERVE; i++) {
        own.ch = static_cast<uint16_t>(DRV_QUEUE_CAP + i);
        // Records put with the second argument true may use DRV_QUEUE_RESERVE slots beyond the
        // capacity; one more is refused.
        ASSERT_TRUE(req_queue_put(&own, true)) << i;
    }
    EXPECT_FALSE(req_queue_put(&own, true));
    dvr_req out;
    // Records come out in the order they went in, checked through the ch field.
    for (int i = 0; i < DRV_QUEUE_CAP + DRV_QUEUE_RESERVE; i++) {
        ASSERT_TRUE(req_queue_get(&out));
        EXPECT_EQ(i, out.ch);
    }
    for (int i = 0; i < DRV_QUEUE_CAP; i++) {
        r.ch = static_cast<uint16_t>(i);
        ASSERT_TRUE(req_queue_put(&r)) << i;
    }
    // Half out, more in: the ring wraps and keeps its order.
    for (int i = 0; i < 100; i++) {
        ASSERT_TRUE(req_queue_get(&out));
        EXPECT_EQ(i, out.ch);
    }
    // After 100 gets and 100 more puts the queue is at capacity again with its indices wrapped;
    // with a capacity of 256 the gets below yield 100 to 355 in order.
    for (int i = DRV_QUEUE_CAP; i < DRV_QUEUE_CAP + 100; i++) {
        r.ch = static_cast<uint16_t>(i);
        ASSERT_TRUE(req_queue_put(&r)) << i;
    }
    for (int i = 100; i < DRV_QUEUE_CAP + 100; i++) {
        ASSERT_TRUE(req_queue_get(&out));
        EXPECT_EQ(i, out.ch);
    }
    // A get on the empty queue returns false.
    EXPECT_FALSE(req_queue_get(&out));
    req_queue_close();
    // Once closed the queue refuses puts; after free both put and get fail.
    EXPECT_FALSE(req_queue_put(&r));
    req_queue_free();
    EXPECT_FALSE(req_queue_get(&out));
    EXPECT_FALSE(req_queue_put(&r));
}

}  // namespace
