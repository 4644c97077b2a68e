// The manager's SECS-I block split and join, with a stand-in serial link
// that takes every block the manager hands it and confirms it at once.
#include "comm_test_util.h"
#include "tvx_harness.h"
#include "tvxcore.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

using comm_test::fixture;
typedef std::vector<unsigned char> bytes;

std::mutex g_mu;
std::vector<bytes> g_blocks;

std::vector<bytes> blocks_seen() {
    std::lock_guard<std::mutex> lk(g_mu);
    return g_blocks;
}

tvx_thid block_link_start(int ch) {
    return drv_start_channel_thread(ch, [ch]() {
        dvr_tab[ch].flags = DVF_OPEN | DVF_CONNECTED;
        while (!drv_stop_req) {
            drv_rec r;
            if (take_drv_record(&r, nullptr, 50) != 0) continue;
            if (r.code == DRC_CLOSE) break;
            if (r.code == DRC_BLOCK) {
                const unsigned char *p = static_cast<const unsigned char *>(r.data);
                {
                    std::lock_guard<std::mutex> lk(g_mu);
                    g_blocks.emplace_back(p, p + r.len);
                }
                k_free(r.data);   // the record's own copy
                put_mgr_record(ch, DRC_SEND_DONE, 0, r.a1, 0);
            }
        }
        mgr_channel_cleanup(ch);
        dvr_tab[ch].flags = 0;
    });
}

// A received block as the serial link hands it to the manager.
void inject(int ch, int blkno, bool last, int data_len, unsigned char fill, uint32_t sys = 0x10) {
    unsigned char *b = static_cast<unsigned char *>(k_malloc(10 + data_len));
    const unsigned char h[10] = {0x01, 0x02, 0x86, 11, static_cast<unsigned char>((last ? 0x80 : 0) | (blkno >> 8)),
                                 static_cast<unsigned char>(blkno), 0, 0, static_cast<unsigned char>(sys >> 8),
                                 static_cast<unsigned char>(sys)};
    memcpy(b, h, 10);
    memset(b + 10, fill, static_cast<size_t>(data_len));
    put_mgr_record(ch, DRC_RECEIVED, reinterpret_cast<intptr_t>(b), 10 + data_len, 0);
}

class MgrBlocks : public tvx_test::gui_test {
protected:
    void SetUp() override {
        gui_test::SetUp();
        {
            std::lock_guard<std::mutex> lk(g_mu);
            g_blocks.clear();
        }
        drv_set_link_starter(block_link_start);
        ASSERT_EQ(0, TVX_Setup(fixture("comm.def").c_str()));   // channel 1: SECS-I master, 0102
        ch_conf_tab[1].T[3] = 3;   // T4 0.3 s
        ASSERT_EQ(0, TVX_Start());
        ASSERT_EQ(0, TVX_Open(1));
        for (int i = 0; i < 100 && TVX_ck_ch_state(1) != 0; i++) plat_sleep(10);
        ASSERT_EQ(0, TVX_ck_ch_state(1));
    }
    void TearDown() override {
        TVX_Terminate();
        drv_set_link_starter(nullptr);
        gui_test::TearDown();
    }
};

TEST_F(MgrBlocks, SplitIntoBlocksOf254) {
    struct {
        int len;
        std::vector<int> sizes;
    } cases[] = {{600, {254, 254, 112}}, {254, {254}}, {10, {10}}, {498, {254, 254}}, {499, {254, 254, 11}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.len);
        {
            std::lock_guard<std::mutex> lk(g_mu);
            g_blocks.clear();
        }
        bytes msg(static_cast<size_t>(c.len));
        for (int i = 0; i < c.len; i++) msg[static_cast<size_t>(i)] = static_cast<unsigned char>(i * 13 + 1);
        msg[2] = 6;
        msg[3] = 11;
        ASSERT_EQ(0, TVX_Send(1, msg.data(), c.len, nullptr));
        const std::vector<bytes> got = blocks_seen();
        ASSERT_EQ(c.sizes.size(), got.size());
        bytes joined(msg.begin(), msg.begin() + 10);
        for (size_t n = 0; n < got.size(); n++) {
            const bytes &b = got[n];
            ASSERT_EQ(static_cast<size_t>(c.sizes[n]), b.size());
            EXPECT_EQ(0x81, b[0]);   // device id with the master's R-bit
            EXPECT_EQ(0x02, b[1]);
            EXPECT_EQ(n + 1 == got.size() ? 0x80 : 0x00, b[4] & 0x80);
            EXPECT_EQ(n + 1, static_cast<size_t>(((b[4] & 0x7F) << 8) | b[5]));
            EXPECT_TRUE(bytes(b.begin() + 6, b.begin() + 10) == bytes(got[0].begin() + 6, got[0].begin() + 10));
            joined.insert(joined.end(), b.begin() + 10, b.end());
        }
        EXPECT_TRUE(bytes(joined.begin() + 10, joined.end()) == bytes(msg.begin() + 10, msg.end()));
    }
}

TEST_F(MgrBlocks, JoinChecksBlockNumbersAndT4) {
    // Blocks 1 and 2 join into one message with the first block's header.
    inject(1, 1, false, 244, 0xA1, 0x20);
    inject(1, 2, true, 100, 0xA2, 0x20);
    std::vector<unsigned char> buf(1024);
    int len = 0;
    ASSERT_EQ(0, TVX_Recv(1, buf.data(), static_cast<int>(buf.size()), &len, nullptr));
    ASSERT_EQ(10 + 244 + 100, len);
    EXPECT_EQ(0xA1, buf[10]);
    EXPECT_EQ(0xA1, buf[253]);
    EXPECT_EQ(0xA2, buf[254]);
    EXPECT_EQ(0xA2, buf[353]);

    // A wrong block number is logged and dropped; the right one completes.
    inject(1, 1, false, 244, 0xB1, 0x21);
    inject(1, 3, true, 5, 0xB3, 0x21);
    EXPECT_TRUE(g().log.wait_for("CH=1 blkno ERROR rcvd=3(x3), expect=2(x2) ", 2000));
    inject(1, 2, true, 5, 0xB2, 0x21);
    ASSERT_EQ(0, TVX_Recv(1, buf.data(), static_cast<int>(buf.size()), &len, nullptr));
    ASSERT_EQ(10 + 244 + 5, len);
    EXPECT_EQ(0xB2, buf[254]);

    // A later block with no message begun.
    inject(1, 2, true, 5, 0xC2, 0x22);
    EXPECT_TRUE(g().log.wait_for("CH-1 不正ﾌﾞﾛｯｸ番号ﾒｯｾｰｼﾞ受信、捨てます。", 2000));

    // A message whose next block never comes ends by T4.
    inject(1, 1, false, 244, 0xD1, 0x23);
    EXPECT_TRUE(g().log.wait_for("CH-1 T4 timeout expect blkno=2(x2)", 3000));
    // Nothing of the broken messages is left to receive.
    int waiting = 5;
    EXPECT_EQ(0, TVX_RecvCk(1, &waiting));
    EXPECT_EQ(0, waiting);
}

// A block sent again with the same header after its message completed
// (a lost ACK, WBLK_CK off) starts a message of its own: the completed
// message waiting to be received is never joined to, and T4 never frees
// it, so a later send cannot take its slot. The slot dump shows both.
TEST_F(MgrBlocks, ACompletedMessageIsNeverJoinedTo) {
    inject(1, 1, true, 5, 0xE1, 0x30);
    inject(1, 1, true, 5, 0xE1, 0x30);
    for (int i = 0; i < 200 && mgr_slots_used() < 2; i++) plat_sleep(10);
    disp_dvr_info();
    EXPECT_TRUE(g().log.wait_for("    sm_tab : 2 of 512 slots in use", 2000));
    EXPECT_TRUE(g().log.wait_for("flags = x06", 2000));
    plat_sleep(500);   // beyond T4
    EXPECT_FALSE(g().log.contains("blkno ERROR"));
    bytes out(600, 0x55);
    out[2] = 6;
    out[3] = 11;
    ASSERT_EQ(0, TVX_Send(1, out.data(), static_cast<int>(out.size()), nullptr));
    std::vector<unsigned char> buf(1024);
    for (int n = 0; n < 2; n++) {
        int len = 0;
        ASSERT_EQ(0, TVX_Recv(1, buf.data(), static_cast<int>(buf.size()), &len, nullptr));
        ASSERT_EQ(15, len);
        EXPECT_EQ(0xE1, buf[10]);
    }
}

// A later block with no message begun is dropped; S9F0 with its header
// goes out only for a last block, with the channel's switch and setting
// flag 11 both on.
TEST_F(MgrBlocks, S9F0ForAStrayLastBlockFollowsItsSwitches) {
    const struct {
        int sw, flag;
        bool last, sent;
    } cases[] = {{1, 1, true, true}, {1, 1, false, false}, {0, 1, true, false}, {1, 0, true, false}};
    uint32_t sys = 0x60;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sw * 100 + c.flag * 10 + c.last);
        ch_conf_tab[1].s9f0_rsp = static_cast<uint8_t>(c.sw);
        TVX_set_setting_flag(1, SF_S9FX, c.flag);
        {
            std::lock_guard<std::mutex> lk(g_mu);
            g_blocks.clear();
        }
        g().log.reset();
        inject(1, 2, c.last, 5, 0xE2, ++sys);
        // A reply sent behind it shows what the stray block left queued.
        const unsigned char probe[10] = {0, 0, 1, 2, 0, 0, 0, 0, 0, 0x77};
        ASSERT_EQ(0, TVX_Send(1, probe, 10, nullptr));
        EXPECT_TRUE(g().log.contains("CH-1 不正ﾌﾞﾛｯｸ番号ﾒｯｾｰｼﾞ受信、捨てます。"));
        const std::vector<bytes> got = blocks_seen();
        ASSERT_EQ(c.sent ? 2u : 1u, got.size());
        if (c.sent) {
            EXPECT_EQ(bytes({0x81, 0x02, 9, 0, 0x80, 1, 0, 0, static_cast<unsigned char>(sys >> 8),
                             static_cast<unsigned char>(sys)}),
                      got[0]);
        }
        EXPECT_EQ(0x77, got.back().at(9));
    }
}

// System bytes: primaries count 1 .. 32767 and wrap to 1; replies and
// stream 9 keep what the caller gave.
TEST_F(MgrBlocks, SystemBytesOfPrimariesOnly) {
    dvr_tab[1].sysbyte = 32766;
    struct {
        unsigned char stream, function;
        uint32_t want;   // the four system bytes sent
    } cases[] = {
        {1, 1, 0xABCD7FFF}, {1, 3, 0xABCD0001}, {1, 2, 0xABCD1234}, {9, 1, 0xABCD1234}, {0x81, 5, 0xABCD0002},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.function);
        {
            std::lock_guard<std::mutex> lk(g_mu);
            g_blocks.clear();
        }
        unsigned char m[10] = {0, 0, c.stream, c.function, 0, 0, 0xAB, 0xCD, 0x12, 0x34};
        ASSERT_EQ(0, TVX_Send(1, m, 10, nullptr));
        const std::vector<bytes> got = blocks_seen();
        ASSERT_EQ(1u, got.size());
        const bytes &b = got[0];
        EXPECT_EQ(c.want, (uint32_t(b[6]) << 24) | (uint32_t(b[7]) << 16) | (uint32_t(b[8]) << 8) | b[9]);
    }
}

// A plain send with the W-bit arms T3; when it runs out, the first waiting
// receive gets 13 and the primary's system bytes in its length word.
TEST_F(MgrBlocks, ReplyTimeoutOfAPlainSendEndsAReceive) {
    ch_conf_tab[1].T[2] = 3;
    unsigned char m[10] = {0, 0, 0x81, 1, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(0, TVX_Send(1, m, 10, nullptr));
    const bytes sent = blocks_seen().at(0);
    unsigned char buf[64];
    int len = 0;
    EXPECT_EQ(TVX_T3_TIMEOUT, TVX_Recv(1, buf, sizeof buf, &len, nullptr));
    EXPECT_EQ(static_cast<int>((uint32_t(sent[6]) << 24) | (uint32_t(sent[7]) << 16) | (uint32_t(sent[8]) << 8) | sent[9]),
              len);
    EXPECT_TRUE(g().log.wait_for("CH-1 T3 Timeout S1F1 system bytes = ", 1000));
}

// The timer thread's TM_T3_DISPLAY (channel + 8, ticks left) reaches the
// channel's window as WM_T3_TIME (channel, ticks left).
TEST_F(MgrBlocks, ReplyTimerDisplayGoesToTheWindow) {
    set_man_comm_handle(1, g().panel.hwnd());
    g().panel.reset();
    ASSERT_TRUE(plat_post(ID_secs_mgr, TM_T3_DISPLAY, 1 + 8, 7));
    EXPECT_TRUE(g().panel.wait_for(WM_T3_TIME, 2000));
    const auto got = g().panel.messages(WM_T3_TIME);
    set_man_comm_handle(1, nullptr);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(1u, got[0].wparam);
    EXPECT_EQ(7, got[0].lparam);
}

// A link that needs a while to end once asked to close, as an HSMS channel
// that sends Separate.req and waits for its socket thread. At its end it
// notes the status word of the caller it watches, then cleans up.
std::atomic<int *> g_watch{nullptr};
std::atomic<int> g_status_at_end{0};

tvx_thid slow_link_start(int ch) {
    return drv_start_channel_thread(ch, [ch]() {
        dvr_tab[ch].flags = DVF_OPEN | DVF_CONNECTED;
        while (!drv_stop_req && !(dvr_tab[ch].flags & DVF_CLOSE_REQ)) take_drv_record(nullptr, nullptr, 20);
        plat_sleep(2500);
        if (int *st = g_watch) g_status_at_end = __atomic_load_n(st, __ATOMIC_ACQUIRE);
        mgr_channel_cleanup(ch);
        dvr_tab[ch].flags = 0;
    });
}

class MgrStop : public tvx_test::gui_test {
protected:
    void TearDown() override {
        TVX_Terminate();
        drv_set_link_starter(nullptr);
        g_watch = nullptr;
        gui_test::TearDown();
    }
};

// Stopping waits for a slow channel: its caller is answered by its own
// clean-up after it ended, never under it, and no thread is left behind.
TEST_F(MgrStop, SlowChannelEndsBeforeItsWaitsAreAnswered) {
    const int baseline = plat_thread_running_count();
    drv_set_link_starter(slow_link_start);
    ASSERT_EQ(0, TVX_Setup(fixture("comm.def").c_str()));
    ASSERT_EQ(0, TVX_Start());
    ASSERT_EQ(0, TVX_Open(1));
    for (int i = 0; i < 100 && TVX_ck_ch_state(1) != 0; i++) plat_sleep(10);
    int status = 0;
    unsigned char buf[64];
    int len = 0;
    g_watch = &status;
    g_status_at_end = 0;
    ASSERT_EQ(0, TVX_Recv(1, buf, sizeof buf, &len, &status));
    // An open through the queue is answered after the receive is taken.
    ASSERT_EQ(TVX_ALREADY_OPEN, post_driver_request(1, DRQ_OPEN | DRQ_WAIT, nullptr, 0, 0));
    ASSERT_EQ(TVX_PENDING, __atomic_load_n(&status, __ATOMIC_ACQUIRE));
    TVX_Terminate();
    EXPECT_EQ(TVX_PENDING, g_status_at_end.load());
    EXPECT_EQ(TVX_NOT_OPEN, __atomic_load_n(&status, __ATOMIC_ACQUIRE));
    EXPECT_EQ(baseline, plat_thread_running_count()) << "driver threads left behind";
}

}  // namespace
