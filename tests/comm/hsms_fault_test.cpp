// HSMS fault injection: a byte-level loopback peer reads exactly what the
// selection puts on the wire.
#include "hsms_peer.h"

#include <string>

namespace {

using comm_test::bytes;
using comm_test::control;
using comm_test::data_msg;
using comm_test::kDvid;
using comm_test::peer;
using comm_test::sys_of;
using comm_test::wait_answered;

// Builds the 4-byte big-endian length that precedes each HSMS frame: be32(10) gives 00 00 00 0A,
// as compared against the peer's reads below.
bytes be32(uint32_t v) {
    return {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
            static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
}

// Takes a by value so that chained calls such as cat(rsp, {0}) never change their first argument.
bytes cat(bytes a, const bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class HsmsFault : public comm_test::Hsms {
protected:
    // Clears the fault item and selector on every channel before the base teardown, so a selection
    // made in one test cannot shape the traffic of the next.
    void TearDown() override {
        for (int ch = 1; ch <= TVX_MAX_CH; ch++) {
            TVX_set_test_item(ch, 0);
            TVX_set_test_hsms(ch, 0);
        }
        Hsms::TearDown();
    }
    // A fault needs both values: the selector picks the message kind (4 is Linktest.rsp, 5 a
    // primary data message here) and the item picks the change.
    void select_fault(int ch, int selector, int item) {
        TVX_set_test_hsms(ch, selector);
        TVX_set_test_item(ch, item);
    }
    // The expected line is fixed to CH-1, so every fault test here drives channel 1; waits up to 2
    // s for it.
    bool logged(const std::string &name) {
        return g().log.wait_for("CH-1 ---- " + name + " ﾃｽﾄ実施", 2000);
    }
    // Counts matching lines present at the moment of the call without waiting, so callers sleep
    // first when they expect zero.
    int log_count(const std::string &part) {
        int n = 0;
        for (const std::string &l : g().log.lines()) n += l.find(part) != std::string::npos;
        return n;
    }
};

TEST_F(HsmsFault, SplitPrimariesOnGeneralSessionRepliesWhole) {
    plat_socket l = listen_for(1, HSF_ANY_CLIENT | HSF_GS);
    // Timers count 100 ms ticks, so 20 gives T8 2 s; it must outlast the 0.5 s gap between the
    // pieces or the split frame would trip T8.
    ch_conf_tab[1].T[7] = 20;   // T8 2 s: the pieces 0.5 s apart
    peer p;
    ASSERT_NO_FATAL_FAILURE(active_selected(1, l, p));
    select_fault(1, 5, 9);
    // 10 header bytes plus 8 body bytes make 18; framed is then 22 with the length prefix.
    const bytes primary = data_msg(0, 6, 11, 0, {0x41, 0x06, 'a', 'b', 'c', 'd', 'e', 'f'});
    const size_t framed = 4 + primary.size();
    for (int round = 0; round < 2; round++) {   // the selection stays in force
        SCOPED_TRACE(round);
        int st = TVX_PENDING;
        ASSERT_EQ(0, TVX_Send(1, primary.data(), static_cast<int>(primary.size()), &st));
        // The first piece is the prefix plus half the message: 4 + 18 / 2 = 13 bytes.
        const bytes first = p.read_n(4 + primary.size() / 2, 2000);
        const uint32_t t_first = plat_tick_ms();
        ASSERT_EQ(4 + primary.size() / 2, first.size());
        // Nothing within 350 ms proves that the pause falls between the pieces rather than after
        // the frame.
        bytes rest = p.read_n(1, 350);
        EXPECT_TRUE(rest.empty());
        // Reads the remaining 22 - 13 - 0 = 9 bytes.
        rest = cat(rest, p.read_n(framed - first.size() - rest.size(), 2000));
        EXPECT_GE(plat_tick_ms() - t_first, 450u);
        const bytes all = cat(first, rest);
        ASSERT_EQ(framed, all.size());
        EXPECT_EQ(be32(static_cast<uint32_t>(primary.size())), bytes(all.begin(), all.begin() + 4));
        // Only the body, from offset 14 (prefix 4 + header 10), is compared, because the driver
        // fills in the device id and system bytes.
        EXPECT_EQ(bytes(primary.begin() + 10, primary.end()), bytes(all.begin() + 14, all.end()));
        wait_answered(&st);
        EXPECT_EQ(0, st);
    }
    EXPECT_TRUE(logged("1ﾒｯｾｰｼﾞ=複数ﾊﾟｹｯﾄ分割 応答･送信"));
    EXPECT_EQ(2, log_count("1ﾒｯｾｰｼﾞ=複数ﾊﾟｹｯﾄ分割"));

    // A reply is not touched: it comes in one piece at once.
    p.send_frame(data_msg(kDvid, 0x81, 3, 0x5151));
    unsigned char buf[64];
    int len = 0;
    ASSERT_EQ(0, TVX_Recv(1, buf, sizeof buf, &len, nullptr));
    const bytes reply = data_msg(kDvid, 1, 4, 0x5151, {0x01, 0x00});
    ASSERT_EQ(0, TVX_Send(1, reply.data(), static_cast<int>(reply.size()), nullptr));
    // The 12-byte reply must arrive whole within 300 ms, far shorter than the 0.5 s split gap.
    EXPECT_EQ(cat(be32(12), reply), p.read_n(16, 300));
}

TEST_F(HsmsFault, SelectReqChangedOnlyWhereTheItemIsAllowed) {
    struct {
        int item;
        unsigned char byte2;   // header byte 2 of the Select.req the peer gets
        const char *line;
    } cases[] = {{13, 0, nullptr}, {2, 1, "ﾊﾞｲﾄ-4(P) 非ｾﾞﾛ 応答･送信"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.item);
        g().log.reset();
        // Each case defines and opens channel 1 afresh, because selector 1 acts on the Select.req
        // the active side sends on connecting.
        plat_socket l = listen_for(1);
        select_fault(1, 1, c.item);
        open(1);
        peer p;
        ASSERT_TRUE(p.accept_from(l));
        plat_socket_close(l);
        const bytes req = p.read_frame();
        ASSERT_EQ(10u, req.size());
        EXPECT_EQ(1, req[5]);
        EXPECT_EQ(c.byte2, req[2]);
        if (c.line) {
            EXPECT_TRUE(logged(c.line));
            EXPECT_TRUE(g().log.wait_for("---- send head data : ", 1000));
        } else {
            // Leaves time for a log line to show up before asserting that none was written.
            plat_sleep(100);
            EXPECT_EQ(0, log_count("ﾃｽﾄ実施"));
        }
        // Closed so that the next case can define and open the channel again.
        TVX_Close(1);
    }
}

// Linktest.rsp (selector 4) on a single session, item by item: the bytes
// the peer reads after its Linktest.req.
TEST_F(HsmsFault, ResponseItemsOnTheWire) {
    peer p;
    ASSERT_NO_FATAL_FAILURE(passive_selected(1, p));
    const uint32_t sys = 0x01020304;
    const bytes rsp = control(6, sys);
    // Copies the expected Linktest.rsp with one byte changed; with(9, 24) alters the last system
    // byte from 4 to 24.
    auto with = [&rsp](int at, unsigned char v) {
        bytes b = rsp;
        b[static_cast<size_t>(at)] = v;
        return b;
    };
    struct {
        int item;
        bytes wire;
        const char *name;
        const char *dump;
    } cases[] = {
        {2, cat(be32(10), with(2, 1)), "ﾊﾞｲﾄ-4(P) 非ｾﾞﾛ 応答･送信", "---- send head data : "},
        {3, cat(be32(10), with(3, 1)), "ﾊﾞｲﾄ-3 非ｾﾞﾛ 応答･送信", "---- send head data : "},
        {4, cat(be32(10), with(4, 1)), "ﾊﾞｲﾄ-3 非ｾﾞﾛ 応答･送信", "---- send head data : "},
        {18, cat(be32(10), {0xFF, 0xFF, 0, 0, 1, 8, 1, 2, 3, 4}), "未定義Sﾀｲﾌﾟ(=8)   応答･送信", "---- send head data : "},
        {5, cat(be32(10), with(9, 4 + 20)), "違うｼｽﾃﾑﾊﾞｲﾄ 応答", "---- send head data : "},
        {11, cat(be32(10), {0, 0, 0, 0, 0, 6, 1, 2, 3, 4}), "ｾｯｼｮﾝID not 0xffff 応答･送信", "[送信ﾃﾞｰﾀ] : "},
        {12, cat(be32(10), with(5, 1)), "Select.Req 応答･送信", "---- send head data : "},
        {13, cat(be32(10), with(5, 2)), "Select.Rsp 応答･送信", "---- send head data : "},
        {14, cat(be32(10), with(5, 5)), "LinkTest.Req 応答･送信", "---- send head data : "},
        {15, cat(be32(10), rsp), "LinkTest.Rsp 応答･送信", "---- send head data : "},
        {6, cat(be32(9), bytes(rsp.begin(), rsp.begin() + 9)), "10ﾊﾞｲﾄ未満ﾃﾞｰﾀ(9ﾊﾞｲﾄ) 応答･送信", "[送信ﾃﾞｰﾀ] : "},
        {7, cat(be32(11), cat(rsp, {0})), "11ﾊﾞｲﾄ以上ﾃﾞｰﾀ(11ﾊﾞｲﾄ) 応答･送信", "[送信ﾃﾞｰﾀ] : "},
        {1, bytes(), "無応答(T3 or T6 ﾀｲﾑｱｳﾄ)", nullptr},
        {9, cat(be32(10), rsp), "1ﾒｯｾｰｼﾞ=複数ﾊﾟｹｯﾄ分割 応答･送信", nullptr},
        {10, cat(be32(10), rsp), nullptr, nullptr},   // not allowed here: unchanged
        {17, cat(be32(10), rsp), nullptr, nullptr},
        {16, cat(be32(10), rsp), "応答･送信後 ｿｹｯﾄｸﾛｰｽﾞ", nullptr},
    };
    // Every case uses the same link, so order matters: item 16 closes the socket and must come
    // last, and the cases before it must leave the link usable.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.item);
        g().log.reset();
        select_fault(1, 4, c.item);
        // The same system bytes each time, so every expected wire image is built from one rsp.
        p.send_frame(control(5, sys));
        if (c.wire.empty()) {
            // Item 1 withholds the response: no byte within 400 ms.
            EXPECT_TRUE(p.read_n(1, 400).empty());
        } else {
            EXPECT_EQ(c.wire, p.read_n(c.wire.size(), 2000));
        }
        if (c.name) {
            EXPECT_TRUE(logged(c.name));
            if (c.dump) {
                EXPECT_TRUE(g().log.wait_for(c.dump, 1000));
            }
        } else {
            plat_sleep(100);
            EXPECT_EQ(0, log_count("ﾃｽﾄ実施"));
        }
    }
    // The last item closes the link after sending.
    EXPECT_TRUE(p.wait_closed(2000));
}

TEST_F(HsmsFault, PrimaryItemsOversizeAndAppendedS1F1) {
    peer p;
    ASSERT_NO_FATAL_FAILURE(passive_selected(1, p));
    // Traffic and head logging are turned on so the send dumps checked below are written.
    TVX_set_setting_flag(1, SF_TRAFFIC_LOG, 1);
    TVX_set_setting_flag(1, SF_LOG_HEAD, 1);
    const bytes primary = data_msg(0, 0x81, 1, 0);

    // 17: the length announced beyond MAX_LENGTH, then the frame.
    select_fault(1, 5, 17);
    ASSERT_EQ(0, TVX_Send(1, primary.data(), 10, nullptr));
    bytes got = p.read_n(14, 2000);
    ASSERT_EQ(14u, got.size());
    // SetUp sets the maximum to 0x20000 (131072), so the announced length is one more; only the 14
    // bytes of the real frame follow.
    EXPECT_EQ(be32(0x20001), bytes(got.begin(), got.begin() + 4));
    // Offset 6 is message byte 2, the stream with its W bit.
    EXPECT_EQ(0x81, got[6]);
    EXPECT_TRUE(logged("131072ﾊﾞｲﾄを越えるﾒｯｾｰｼﾞ 応答･送信"));
    EXPECT_TRUE(g().log.contains("     msg length = x00020001 bytes"));
    EXPECT_TRUE(g().log.wait_for("[送信ﾃﾞｰﾀ(1部)] : ", 1000));

    // 10: the frame and an S1F1 W with a new system byte number, in one
    // write; the appended header is logged as sent once.
    g().log.reset();
    select_fault(1, 5, 10);
    ASSERT_EQ(0, TVX_Send(1, primary.data(), 10, nullptr));
    // Both frames come from a single write, so they are read back as consecutive frames.
    const bytes m = p.read_frame();
    const bytes s1f1 = p.read_frame(500);
    ASSERT_EQ(10u, m.size());
    ASSERT_EQ(10u, s1f1.size());
    // The appended S1F1 takes the next system byte number; the high half is zero because the
    // caller passed 0.
    EXPECT_EQ(data_msg(kDvid, 0x81, 1, (sys_of(m) & 0xFFFF) + 1), s1f1);
    EXPECT_TRUE(logged("1ﾊﾟｹｯﾄ =複数ﾒｯｾｰｼﾞ 応答･送信"));
    EXPECT_TRUE(g().log.contains("---- S1F1 msg appended"));
    char sybt[32];
    snprintf(sybt, sizeof sybt, "sybt=0000%04x", sys_of(s1f1) & 0xFFFF);
    EXPECT_TRUE(g().log.wait_for(sybt, 2000));
    // Waits before counting, so that a second log line for the same system bytes would already be
    // present.
    plat_sleep(200);
    EXPECT_EQ(1, log_count(sybt));

    // A reply is no primary: untouched.
    g().log.reset();
    // An S1F3 W from the peer; the S1F4 sent back is a reply, which item 10 leaves as it is.
    p.send_frame(data_msg(kDvid, 0x81, 3, 0x77));
    unsigned char buf[32];
    int len = 0;
    ASSERT_EQ(0, TVX_Recv(1, buf, sizeof buf, &len, nullptr));
    const bytes reply = data_msg(kDvid, 1, 4, 0x77);
    ASSERT_EQ(0, TVX_Send(1, reply.data(), 10, nullptr));
    EXPECT_EQ(reply, p.read_frame());
    EXPECT_EQ(0, log_count("ﾃｽﾄ実施"));
}

TEST_F(HsmsFault, T8PauseEndsWhenTheChannelCloses) {
    peer p;
    ASSERT_NO_FATAL_FAILURE(passive_selected(1, p));
    select_fault(1, 4, 8);   // the pause would be T8 + 5 s
    p.send_frame(control(5, 0x99));
    // Only the length and the first 5 header bytes arrive before the pause that item 8 inserts.
    EXPECT_EQ(cat(be32(10), bytes({0xFF, 0xFF, 0, 0, 0})), p.read_n(14, 1000));
    EXPECT_TRUE(logged("T8ﾀｲﾑｱｳﾄ 発生"));
    const uint32_t t0 = plat_tick_ms();
    // The close must cut short a pause of T8 + 5 s, well within the 3 s bound.
    EXPECT_EQ(0, TVX_Close(1));
    EXPECT_LT(plat_tick_ms() - t0, 3000u);
    // Either nothing more arrives or the link is seen to drop.
    EXPECT_TRUE(p.read_n(1, 200).empty() || p.wait_closed(1000));
}

TEST_F(HsmsFault, ItemOneWithholdsDeselectRspOnGeneralSession) {
    peer p;
    ASSERT_NO_FATAL_FAILURE(active_selected(1, listen_for(1, HSF_ANY_CLIENT | HSF_GS), p));
    select_fault(1, 8, 1);
    // A Deselect.req in the channel's own session (device id as session id).
    p.send_frame(control(3, 0x12, kDvid));
    EXPECT_TRUE(p.read_n(1, 400).empty());
    EXPECT_TRUE(logged("無応答(T3 or T6 ﾀｲﾑｱｳﾄ)"));
    // The request itself was taken: the channel is no longer selected.
    for (int i = 0; i < 100 && TVX_ck_ch_state(1) == 0; i++) plat_sleep(10);
    EXPECT_EQ(TVX_NOT_CONNECTED, TVX_ck_ch_state(1));
}

}  // namespace
