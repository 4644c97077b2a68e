// SECS-I link over real ttys: pseudo-terminal pairs whose slave side is
// the channel's COM port. A byte-level peer on the master side checks what
// goes on the line; a relay joins two masters for two of our channels.
// T1 0.2 s, T2 0.5 s, RETRY 3.
#include "comm_test_util.h"
#include "pty_pair.h"
#include "secs1.h"
#include "tvx_harness.h"
#include "tvxcore.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using comm_test::fixture;
using comm_test::wait_answered;
using tvx_test::bytes;
using tvx_test::pty_pair;
using tvx_test::pty_relay;

// The four SECS-I handshake bytes; blocks_in skips exactly these where a length byte could stand.
const unsigned char ENQ = 0x05, EOT = 0x04, ACK = 0x06, NAK = 0x15;

// Sums every byte of the block and keeps the low 16 bits; for the header of block(1, 1, 1, true,
// 0x10), 01 02 01 01 80 01 00 00 00 10, the sum is 0x96.
unsigned short cksum(const bytes &b) {
    unsigned s = 0;
    for (unsigned char c : b) s += c;
    return static_cast<unsigned short>(s);
}

// A block on the line: length, block, checksum (high byte first).
bytes framed(const bytes &block, int ck_delta = 0) {
    // The length byte is block.size() cut to 8 bits, so blocks must stay at 254 bytes or fewer;
    // ck_delta builds a wrong checksum on purpose, e.g. framed(blk, 1) sends 00 97 for a block
    // whose sum is 0x96.
    bytes out;
    out.push_back(static_cast<unsigned char>(block.size()));
    out.insert(out.end(), block.begin(), block.end());
    const unsigned short ck = static_cast<unsigned short>(cksum(block) + ck_delta);
    out.push_back(static_cast<unsigned char>(ck >> 8));
    out.push_back(static_cast<unsigned char>(ck));
    return out;
}

// A block header and body: device 0102, stream and function, block number.
bytes block(int stream, int function, int blkno, bool last, uint32_t sys, const bytes &body = {}) {
    // Byte 4 holds the E-bit (0x80) and the upper bits of the block number, byte 5 its low 8 bits,
    // bytes 6 to 9 the system bytes high first; messages for TVX_Send are built as block 0 with no
    // E-bit, yet the round-trip test expects the delivered reply to read block 1 with the E-bit.
    bytes b = {0x01, 0x02, static_cast<unsigned char>(stream), static_cast<unsigned char>(function),
               static_cast<unsigned char>((last ? 0x80 : 0) | (blkno >> 8)), static_cast<unsigned char>(blkno),
               static_cast<unsigned char>(sys >> 24), static_cast<unsigned char>(sys >> 16),
               static_cast<unsigned char>(sys >> 8), static_cast<unsigned char>(sys)};
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// The blocks in a stream of line bytes: control characters between blocks
// are skipped; each block's length, data and checksum are taken.
struct line_block {
    bytes data;
    unsigned short ck;
};
// A control byte is passed over; any other byte is read as a length n followed by n data bytes and
// two checksum bytes, so 05 04 0A, ten bytes, C1 C2, 06 yields one ten-byte block with checksum
// 0xC1C2.
std::vector<line_block> blocks_in(const bytes &line) {
    std::vector<line_block> out;
    size_t i = 0;
    while (i < line.size()) {
        const unsigned char c = line[i];
        if (c == ENQ || c == EOT || c == ACK || c == NAK) {
            i++;
            continue;
        }
        // A block cut off by the end of the capture ends the walk, so only whole blocks come back.
        if (i + 1 + c + 2 > line.size()) break;
        line_block b;
        b.data.assign(line.begin() + i + 1, line.begin() + i + 1 + c);
        b.ck = static_cast<unsigned short>((line[i + 1 + c] << 8) | line[i + 2 + c]);
        out.push_back(b);
        i += 1 + c + 2;
    }
    return out;
}

// Each test builds its channels with define, then open; TearDown stops everything and checks the
// thread count is back where SetUp found it.
class Secs1 : public tvx_test::gui_test {
protected:
    void SetUp() override {
        gui_test::SetUp();
        // Counted before the definition file is loaded, so every thread a test causes must be gone
        // by TearDown.
        baseline_ = plat_thread_running_count();
        ASSERT_EQ(0, TVX_Setup(fixture("comm.def").c_str()));
    }
    void TearDown() override {
        // Terminating first stops the channels before their window handles, COM variables and test
        // items are cleared.
        TVX_Terminate();
        for (int ch = 1; ch <= TVX_MAX_CH; ch++) set_man_comm_handle(ch, nullptr);
        // Only the COM numbers recorded in coms_ are unset, so a later test cannot open a stale
        // pseudo-terminal path.
        for (int com : coms_) unsetenv(("TVX_COM" + std::to_string(com)).c_str());
        for (int ch = 1; ch <= TVX_MAX_CH; ch++) TVX_set_test_item(ch, 0);
        EXPECT_EQ(baseline_, plat_thread_running_count()) << "driver threads left behind";
        gui_test::TearDown();
    }
    // A SECS-I channel on COM<com>, that is the given device.
    void define(int ch, int kind, int com, const std::string &device) {
        // Zeroing leaves every field not set below at 0; timer values are tenths of a second, so
        // T1 0.2 s, T2 0.5 s, T3 3 s, T4 1 s.
        ch_conf c;
        memset(&c, 0, sizeof c);
        c.flags = CHF_DEFINED;
        c.kind = static_cast<uint8_t>(kind);
        c.dvid_h = 0x01;
        c.dvid_l = 0x02;
        c.T[0] = 2;
        c.T[1] = 5;
        c.T[2] = 30;
        c.T[3] = 10;
        c.baud = 9600;
        c.port = static_cast<uint16_t>(com);
        c.retry = 3;
        TVX_SetChConf(ch, &c);
        // The port number reaches a device only through TVX_COM<com>, overwritten so a reused
        // number points at this test's device.
        setenv(("TVX_COM" + std::to_string(com)).c_str(), device.c_str(), 1);
        coms_.push_back(com);
        // Sends the channel's window messages (state, line bytes, test notices) to the panel the
        // tests inspect.
        set_man_comm_handle(ch, g().panel.hwnd());
        TVX_set_setting_flag(ch, SF_TRAFFIC_LOG, 1);
        TVX_set_setting_flag(ch, SF_LOG_CODE, 1);
    }
    void open(int ch, bool ready = true) {
        // The manager is started on the first open only; a failed ASSERT here returns from open,
        // not from the test.
        if (!ID_secs_mgr) {
            ASSERT_EQ(0, TVX_Start());
        }
        ASSERT_EQ(0, TVX_Open(ch));
        // Up to 300 × 10 ms = 3 s for DVF_OPEN, then as long again for the ready state; ready
        // false skips that wait for a channel that may never be ready.
        for (int i = 0; i < 300 && (dvr_tab[ch].flags & DVF_OPEN) == 0; i++) plat_sleep(10);
        if (ready) {
            for (int i = 0; i < 300 && TVX_ck_ch_state(ch) != 0; i++) plat_sleep(10);
            ASSERT_EQ(0, TVX_ck_ch_state(ch));
        }
    }
    // Peer side of a bid: ENQ from us, EOT back, the block read whole.
    bytes take_block(pty_pair &p, bool answer = true) {
        // Returns the block and its two checksum bytes without the length byte, so a 13-byte block
        // gives 15 bytes; empty means no ENQ within 3 s or no length within 2 s. With answer false
        // the caller sends ACK or NAK itself.
        if (p.read_byte(3000) != ENQ) return bytes();
        p.write(EOT);
        const int n = p.read_byte(2000);
        if (n < 0) return bytes();
        bytes b = p.read_n(static_cast<size_t>(n) + 2, 2000);
        if (answer) p.write(ACK);
        return b;
    }
    // Peer side of a block to us: ENQ, wait for EOT, the framed block.
    bool give_block(pty_pair &p, const bytes &framed_block) {
        // Fails only if EOT does not come within 2 s; the channel's answer to the block is left
        // for the caller to read.
        p.write(ENQ);
        if (p.read_byte(2000) != EOT) return false;
        p.write(framed_block);
        return true;
    }
    int log_count(const std::string &part) {
        int n = 0;
        // Each line counts once, however often the part occurs in it.
        for (const std::string &l : g().log.lines()) n += l.find(part) != std::string::npos;
        return n;
    }
    int baseline_ = 0;
    std::vector<int> coms_;
};

TEST_F(Secs1, TwoChannelsBackToBackMultiBlockRoundTrip) {
    pty_pair a, b;
    ASSERT_TRUE(a.ok() && b.ok());
    // The relay joins the two master sides, so channel 1 on a and channel 2 on b talk to each
    // other while it records each side's bytes.
    pty_relay relay(a, b);
    define(1, CH_SECS_MASTER, 21, a.slave());
    define(2, CH_SECS_SLAVE, 22, b.slave());
    open(1);
    open(2);
    bool state3 = false;
    // Waits up to 2 s for WM_HSMS_STATE with channel 1 and state 3.
    for (int i = 0; i < 200 && !state3; i++) {
        for (const auto &m : g().panel.messages(WM_HSMS_STATE)) state3 = state3 || (m.wparam == 1 && m.lparam == 3);
        if (!state3) plat_sleep(10);
    }
    EXPECT_TRUE(state3);

    // S1F3 W of 600 bytes: a binary item of 587 bytes.
    bytes primary = block(0x81, 3, 0, false, 0);
    // 0x22 and the length bytes 02 4B open a binary item of 0x024B = 587 bytes; 10 header + 3 +
    // 587 make 600.
    primary.insert(primary.end(), {0x22, 0x02, 0x4B});
    for (int i = 0; i < 587; i++) primary.push_back(static_cast<unsigned char>(i * 7 + 3));
    ASSERT_EQ(600u, primary.size());

    // The slave answers with S1F4 carrying the primary's system bytes.
    bytes got(1024);
    int got_len = 0, rst = TVX_PENDING;
    // The receive is posted before the send, so rst stays TVX_PENDING until the primary arrives.
    ASSERT_EQ(0, TVX_Recv(2, got.data(), static_cast<int>(got.size()), &got_len, &rst));
    unsigned char reply[256];
    int reply_len = 0;
    int sst = TVX_PENDING;
    ASSERT_EQ(0, TVX_SendRecv(1, primary.data(), 600, reply, sizeof reply, &reply_len, &sst));
    wait_answered(&rst);
    ASSERT_EQ(0, rst);
    ASSERT_EQ(600, got_len);
    EXPECT_EQ(bytes(primary.begin() + 10, primary.end()), bytes(got.begin() + 10, got.begin() + 600));
    // The reply keeps the received header, so it carries the primary's system bytes; only stream
    // and function become S1F4, and 0x41 0x03 'abc' is a 3-byte ASCII item, 15 bytes in all.
    bytes answer(got.begin(), got.begin() + 10);
    answer[2] = 1;
    answer[3] = 4;
    answer.insert(answer.end(), {0x41, 0x03, 'a', 'b', 'c'});
    ASSERT_EQ(0, TVX_Send(2, answer.data(), static_cast<int>(answer.size()), nullptr));
    wait_answered(&sst);
    ASSERT_EQ(0, sst);
    ASSERT_EQ(15, reply_len);
    // What channel 1 receives differs from what channel 2 sent only in the device id and block
    // bytes.
    bytes expect = answer;
    expect[0] = 0x01;   // the slave's device id, no R-bit
    expect[1] = 0x02;
    expect[4] = 0x80;   // one block, the last
    expect[5] = 0x01;
    EXPECT_EQ(expect, bytes(reply, reply + 15));

    // On the line: lengths FE FE 70, blocks 1 to 3, E-bit on the last,
    // the checksum high byte first.
    const std::vector<line_block> sent = blocks_in(relay.sent(0));
    ASSERT_EQ(3u, sent.size());
    const int sizes[] = {254, 254, 112};
    for (size_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        ASSERT_EQ(static_cast<size_t>(sizes[i]), sent[i].data.size());
        EXPECT_EQ(static_cast<int>(i + 1), sent[i].data[5]);
        EXPECT_EQ(i == 2 ? 0x80 : 0x00, sent[i].data[4]);
        EXPECT_EQ(cksum(sent[i].data), sent[i].ck);
    }
    EXPECT_EQ(0x81, sent[0].data[0]);   // the master's R-bit
    const std::vector<line_block> back = blocks_in(relay.sent(1));
    ASSERT_EQ(1u, back.size());
    EXPECT_EQ(15u, back[0].data.size());

    // Line events in the traffic log.
    for (const char *ev : {"CH=1 送 - ENQ", "CH=1 受 - EOT", "CH=1 送 - TXT(3)", "CH=1 受 - ACK",
                           "CH=2 受 - ENQ", "CH=2 送 - EOT", "CH=2 受 - TXT(1)", "CH=2 送 - ACK",
                           "CH=1 受 - TXT(1)"})
        EXPECT_TRUE(g().log.wait_for(ev, 2000)) << ev;
}

// The link-state word reads -1 while the channel is closed, 0 at rest and
// the sender's wait for EOT (10) between the bids.
TEST_F(Secs1, PeerThatNeverAnswersGetsFourBidsThenFour) {
    pty_pair p;
    ASSERT_TRUE(p.ok());
    define(1, CH_SECS_MASTER, 23, p.slave());
    EXPECT_EQ(-1, TVX_get_link_state(1));
    open(1);
    EXPECT_EQ(0, TVX_get_link_state(1));
    bytes msg = block(1, 1, 0, false, 0);
    int st = TVX_PENDING;
    ASSERT_EQ(0, TVX_Send(1, msg.data(), 10, &st));
    std::vector<uint32_t> at;
    // RETRY 3 means one bid and three retries, four ENQs in all, each after the T2 wait for EOT.
    for (int i = 0; i < 4; i++) {
        ASSERT_EQ(ENQ, p.read_byte(2000)) << i;
        at.push_back(plat_tick_ms());
        if (i == 0) {
            // The link thread sets its state right after it has written the ENQ.
            int state = TVX_get_link_state(1);
            // Polls up to 300 ms, since the state changes only after the ENQ is already on the
            // line.
            for (int k = 0; k < 30 && state != 10; k++) {
                plat_sleep(10);
                state = TVX_get_link_state(1);
            }
            EXPECT_EQ(10, state);
        }
    }
    // T2 is 0.5 s; 400 ms leaves slack for the time between reads.
    for (size_t i = 1; i < at.size(); i++) EXPECT_GE(at[i] - at[i - 1], 400u) << i;
    wait_answered(&st);
    EXPECT_EQ(TVX_NO_SEND_SLOT, st);
    EXPECT_TRUE(p.quiet(300));
    EXPECT_TRUE(g().log.wait_for("CH-1 送信 T2ﾘﾄﾗｲｵｰﾊﾞｰｴﾗｰ発生", 2000));
    EXPECT_TRUE(g().log.contains("CH-1 T2 ﾀｲﾑｱｳﾄが発生しました。(send)"));
    EXPECT_EQ(0, TVX_get_link_state(1));
    EXPECT_EQ(0, TVX_Close(1));
    EXPECT_EQ(-1, TVX_get_link_state(1));
    EXPECT_EQ(-1, TVX_get_link_state(0));
    EXPECT_EQ(-1, TVX_get_link_state(11));
}

TEST_F(Secs1, PeerThatNaksEveryBlockGetsItRetryPlusOneTimes) {
    pty_pair p;
    ASSERT_TRUE(p.ok());
    define(1, CH_SECS_MASTER, 24, p.slave());
    open(1);
    bytes msg = block(1, 1, 0, false, 0, {0x41, 0x01, 'z'});
    int st = TVX_PENDING;
    ASSERT_EQ(0, TVX_Send(1, msg.data(), 13, &st));
    bytes first;
    // Each of the four tries, the first and the three retries, must be the same block and checksum
    // byte for byte.
    for (int i = 0; i < 4; i++) {
        bytes b = take_block(p, false);
        ASSERT_EQ(13u + 2, b.size()) << i;
        if (i == 0) first = b;
        EXPECT_EQ(first, b);
        p.write(NAK);
    }
    wait_answered(&st);
    EXPECT_EQ(TVX_RETRY_OVER, st);
    // Also pins TVX_RETRY_OVER's numeric value, 4.
    EXPECT_EQ(4, st);
    EXPECT_TRUE(p.quiet(300));
    EXPECT_TRUE(g().log.wait_for("CH-1 送信 NAK受信ﾘﾄﾗｲｵｰﾊﾞｰｴﾗｰ発生", 2000));
    // The line is free again: the next send goes.
    ASSERT_EQ(0, TVX_Send(1, msg.data(), 13, &st));
    EXPECT_EQ(15u, take_block(p).size());
    wait_answered(&st);
    EXPECT_EQ(0, st);
}

TEST_F(Secs1, ReceivingDropsShortLengthAndNaksBadChecksum) {
    pty_pair p;
    ASSERT_TRUE(p.ok());
    define(1, CH_SECS_MASTER, 25, p.slave());
    // Line monitoring posts each line byte as WM_LINE_BYTE: wparam 0 received, 1 sent, lparam the
    // byte.
    TVX_set_setting_flag(1, SF_LINE_MON, 1);
    open(1);
    // Length byte 9: dropped, no NAK. Each byte reaches the window.
    ASSERT_TRUE(give_block(p, framed(bytes(9, 0x11))));
    EXPECT_TRUE(p.quiet(400));
    const auto mon = g().panel.messages(WM_LINE_BYTE);
    ASSERT_GE(mon.size(), 2u);
    EXPECT_EQ(0u, mon[0].wparam);   // received
    EXPECT_EQ(ENQ, mon[0].lparam);
    EXPECT_EQ(1u, mon[1].wparam);   // sent
    EXPECT_EQ(EOT, mon[1].lparam);
    TVX_set_setting_flag(1, SF_LINE_MON, 0);
    // No length after EOT: T2, no NAK; a block that stops: T1, NAK.
    p.write(ENQ);
    EXPECT_EQ(EOT, p.read_byte(1000));
    EXPECT_TRUE(p.quiet(800));
    EXPECT_TRUE(g().log.wait_for("CH-1 T2 ﾀｲﾑｱｳﾄが発生しました。(recv-wait len)", 1000));
    p.write(ENQ);
    EXPECT_EQ(EOT, p.read_byte(1000));
    // A length of 20 with only 3 data bytes stalls between characters, so T1 (0.2 s) ends it and a
    // NAK goes back.
    p.write(bytes{20, 1, 2, 3});
    EXPECT_EQ(NAK, p.read_byte(1000));
    EXPECT_TRUE(g().log.wait_for("CH-1 T1 ﾀｲﾑｱｳﾄが発生しました。", 1000));
    // A bad checksum: NAK and the error line.
    const bytes blk = block(1, 1, 1, true, 0x10);
    ASSERT_TRUE(give_block(p, framed(blk, 1)));
    EXPECT_EQ(NAK, p.read_byte(2000));
    char line[128];
    const unsigned ck = cksum(blk);
    // %x gives lowercase hex without padding; for a sum of 0x96 the line reads rcvd=x97,
    // expect=x96.
    snprintf(line, sizeof line, "CH-1 SECS recv CKSM error st=3 rcvd=x%x, expect=x%x blkno=1(x1)", ck + 1, ck);
    EXPECT_TRUE(g().log.wait_for(line, 2000)) << line;
    EXPECT_TRUE(g().log.contains("rcvd data = "));
    int len = 0;
    // The NAKed block is not queued for receiving.
    EXPECT_EQ(0, TVX_RecvCk(1, &len));
    // The good block then goes through once.
    ASSERT_TRUE(give_block(p, framed(blk)));
    EXPECT_EQ(ACK, p.read_byte(2000));
    unsigned char buf[64];
    ASSERT_EQ(0, TVX_Recv(1, buf, sizeof buf, &len, nullptr));
    EXPECT_EQ(blk, bytes(buf, buf + len));
}

TEST_F(Secs1, NakTestWithDuplicateCheckDeliversOnce) {
    pty_pair p;
    ASSERT_TRUE(p.ok());
    define(1, CH_SECS_MASTER, 26, p.slave());
    // With wblk_ck on, the repeated block below is acknowledged, logged as a duplicate and not
    // queued again.
    ch_conf_tab[1].wblk_ck = 1;
    open(1);
    // Item 8 answers the next block with NAK once, then clears itself and posts WM_COMM_TEST_DONE.
    TVX_set_test_item(1, 8);
    const bytes blk = block(6, 11, 1, true, 0x33, {0x41, 0x02, 'o', 'k'});
    ASSERT_TRUE(give_block(p, framed(blk)));
    EXPECT_EQ(NAK, p.read_byte(2000));
    EXPECT_TRUE(g().panel.wait_for(WM_COMM_TEST_DONE, 2000));
    EXPECT_EQ(0, test_item[1].load());
    EXPECT_TRUE(g().log.contains("CH-1 SECS 通信ﾃｽﾄ NAK応答・ﾘﾄﾗｲﾃｽﾄ実施 st=3"));
    // The repeat: acknowledged and dropped as a duplicate.
    ASSERT_TRUE(give_block(p, framed(blk)));
    EXPECT_EQ(ACK, p.read_byte(2000));
    EXPECT_TRUE(g().log.wait_for("<--2重ﾌﾞﾛｯｸ検出, 廃棄しました。", 2000));
    unsigned char buf[64];
    int len = 0;
    ASSERT_EQ(0, TVX_Recv(1, buf, sizeof buf, &len, nullptr));
    EXPECT_EQ(blk, bytes(buf, buf + len));
    // Gives any second copy time to be queued before the count is read.
    plat_sleep(100);
    EXPECT_EQ(0, TVX_RecvCk(1, &len));
    const auto done = g().panel.messages(WM_COMM_TEST_DONE);
    ASSERT_EQ(1u, done.size());
    EXPECT_EQ(1u, done[0].wparam);
    EXPECT_EQ(0, done[0].lparam);
}

TEST_F(Secs1, BothBidAtOnceTheSlaveYields) {
    pty_pair a, b;
    ASSERT_TRUE(a.ok() && b.ok());
    define(1, CH_SECS_MASTER, 27, a.slave());
    define(2, CH_SECS_SLAVE, 28, b.slave());
    open(1);
    open(2);
    // Both ENQs are on the line before either side sees the other's.
    const bytes m1 = block(6, 11, 0, false, 0, {0x41, 0x01, 'M'});
    const bytes m2 = block(6, 11, 0, false, 0, {0x41, 0x01, 'S'});
    int s1 = TVX_PENDING, s2 = TVX_PENDING;
    // Both sends start before any relay exists, so each ENQ sits unanswered on its own
    // pseudo-terminal.
    ASSERT_EQ(0, TVX_Send(1, m1.data(), 13, &s1));
    ASSERT_EQ(0, TVX_Send(2, m2.data(), 13, &s2));
    ASSERT_EQ(ENQ, a.read_byte(2000));
    ASSERT_EQ(ENQ, b.read_byte(2000));
    {
        // With both ENQs read off by hand, each side is now handed the other's ENQ, as if they
        // crossed on the line.
        pty_relay relay(a, b);
        a.write(ENQ);   // the slave's ENQ reaches the master
        b.write(ENQ);   // and the master's the slave
        wait_answered(&s1);
        wait_answered(&s2);
        EXPECT_EQ(0, s1);
        EXPECT_EQ(0, s2);
        unsigned char buf[64];
        int len = 0;
        ASSERT_EQ(0, TVX_Recv(2, buf, sizeof buf, &len, nullptr));
        EXPECT_EQ(13, len);
        EXPECT_EQ('M', buf[12]);
        ASSERT_EQ(0, TVX_Recv(1, buf, sizeof buf, &len, nullptr));
        EXPECT_EQ(13, len);
        EXPECT_EQ('S', buf[12]);
        // The slave answered EOT before its own block went.
        const bytes slave_line = relay.sent(1);
        ASSERT_FALSE(slave_line.empty());
        EXPECT_EQ(EOT, slave_line[0]);
    }
    EXPECT_EQ(0, log_count("送信 T2ﾘﾄﾗｲｵｰﾊﾞｰｴﾗｰ"));
}

TEST_F(Secs1, MissingDeviceLeavesTheChannelOpenButNotReady) {
    // A path that does not exist: the channel opens but never becomes ready, hence ready false.
    define(1, CH_SECS_MASTER, 29, "/dev/tvx-missing-port");
    open(1, false);
    EXPECT_TRUE(g().log.wait_for("/dev/tvx-missing-port: cannot open", 2000));
    EXPECT_TRUE(g().log.contains("COM29"));
    bytes msg = block(1, 1, 0, false, 0);
    // Send, receive and state check all refuse with TVX_NOT_CONNECTED while the port is not open.
    EXPECT_EQ(TVX_NOT_CONNECTED, TVX_Send(1, msg.data(), 10, nullptr));
    unsigned char buf[16];
    int len = 0;
    EXPECT_EQ(TVX_NOT_CONNECTED, TVX_Recv(1, buf, sizeof buf, &len, nullptr));
    EXPECT_EQ(TVX_NOT_CONNECTED, TVX_ck_ch_state(1));
    EXPECT_EQ(0, TVX_GetStatus(1));
    int flags = 0, state = -1;
    TVX_get_ch_info(1, &flags, &state);
    EXPECT_EQ(DVF_OPEN, flags & (DVF_OPEN | DVF_CONNECTED));
    EXPECT_EQ(0, state);
    EXPECT_EQ(0, TVX_get_comm_modem_status(1));
    const bytes big(SP_QUEUE_SIZE + 1, 0);
    // The length passed is 1, so only the not-open state can cause the error, not the buffer size.
    EXPECT_EQ(SP_NOT_OPEN, secs_port_write(1, big.data(), 1));
    EXPECT_EQ(SP_NOT_OPEN, secs_port_close(1));
    EXPECT_EQ(0, TVX_Close(1));
    // GetStatus reads 0 while open without a port and -1 once closed.
    EXPECT_EQ(-1, TVX_GetStatus(1));

    // On a pseudo-terminal the open succeeds; it has no modem lines.
    pty_pair p;
    ASSERT_TRUE(p.ok());
    define(2, CH_SECS_SLAVE, 30, p.slave());
    open(2);
    EXPECT_EQ(3, TVX_GetStatus(2));
    EXPECT_EQ(0, TVX_get_comm_modem_status(2));
    // On an open port a write longer than SP_QUEUE_SIZE is refused and nothing reaches the line.
    EXPECT_EQ(SP_TOO_LONG, secs_port_write(2, big.data(), SP_QUEUE_SIZE + 1));
    EXPECT_TRUE(p.quiet(100));
    g().log.reset();
    TVX_print_dvr_thid();
    EXPECT_TRUE(g().log.wait_for("    CH-2 COMM_dcb    = ffffffff", 2000));
    EXPECT_EQ(0, TVX_Close(2));
    EXPECT_EQ(0, secs_port_state(2));
}

TEST_F(Secs1, HungUpPeerIsLoggedOnceAndCloseStaysBounded) {
    pty_pair p;
    ASSERT_TRUE(p.ok());
    define(1, CH_SECS_MASTER, 31, p.slave());
    open(1);
    // Hanging up the master side makes the channel log a hang-up, and 700 ms later it is still
    // logged once.
    p.hang_up();
    EXPECT_TRUE(g().log.wait_for("hung up", 2000));
    plat_sleep(700);
    EXPECT_EQ(1, log_count("hung up"));
    // A send cannot go anywhere: it fails by the retries, and close ends.
    bytes msg = block(1, 1, 0, false, 0);
    int st = TVX_PENDING;
    ASSERT_EQ(0, TVX_Send(1, msg.data(), 10, &st));
    // With T2 0.5 s and four bids the send takes seconds, so the wait is 6 s.
    wait_answered(&st, 6000);
    EXPECT_EQ(TVX_NO_SEND_SLOT, st);
    const uint32_t t0 = plat_tick_ms();
    EXPECT_EQ(0, TVX_Close(1));
    // Close must end within 3 s with the peer gone and leave the channel's driver thread id at
    // zero.
    EXPECT_LT(plat_tick_ms() - t0, 3000u);
    EXPECT_EQ(0u, ID_secs_dvr[1].load());
}

// Channels from a hand-written definition file, the way a user sets them
// up; then the driver is stopped and started again in the same process
// and the same ports open again.
TEST_F(Secs1, DefinitionFileChannelsTalkAndReopenAfterRestart) {
    pty_pair a, b;
    ASSERT_TRUE(a.ok() && b.ok());
    pty_relay relay(a, b);
    // Each START = n ... END section defines channel n; COM5 and COM6 reach the pseudo-terminals
    // through the variables set below.
    comm_test::temp_file def("START = 1\r\n  SECS = MASTER\r\n  PORT = COM5\r\n  DVID = 0102\r\n"
                             "  BAUD = 19200\r\n  T1 = 2\r\n  T2 = 5\r\n  T3 = 30\r\n  T4 = 10\r\n"
                             "  RETRY = 2\r\nEND\r\n"
                             "START = 2\r\n  SECS = SLAVE\r\n  PORT = COM6\r\n  DVID = 0102\r\n"
                             "  BAUD = 19200\r\n  T1 = 2\r\n  T2 = 5\r\n  T3 = 30\r\n  T4 = 10\r\n"
                             "  RETRY = 2\r\nEND\r\n");
    setenv("TVX_COM5", a.slave().c_str(), 1);
    setenv("TVX_COM6", b.slave().c_str(), 1);
    coms_.push_back(5);
    coms_.push_back(6);
    ASSERT_EQ(0, TVX_Setup(def.path()));
    // The second round runs after TVX_Terminate, so open calls TVX_Start again when ID_secs_mgr
    // reads zero, on the same definitions and ports.
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        open(1);
        open(2);
        const bytes primary = block(0x81, 1, 0, false, 0);
        unsigned char got[32], reply[32];
        int got_len = 0, rst = TVX_PENDING, reply_len = 0, sst = TVX_PENDING;
        ASSERT_EQ(0, TVX_Recv(2, got, sizeof got, &got_len, &rst));
        ASSERT_EQ(0, TVX_SendRecv(1, primary.data(), 10, reply, sizeof reply, &reply_len, &sst));
        wait_answered(&rst);
        ASSERT_EQ(0, rst);
        ASSERT_EQ(10, got_len);
        EXPECT_EQ(0x81, got[0]);   // the master's R-bit
        bytes answer(got, got + 10);
        answer[2] = 1;
        answer[3] = 2;
        // The reply keeps the primary's system bytes, so channel 1's SendRecv takes it as its
        // answer.
        ASSERT_EQ(0, TVX_Send(2, answer.data(), 10, nullptr));
        wait_answered(&sst);
        ASSERT_EQ(0, sst);
        EXPECT_EQ(10, reply_len);
        EXPECT_EQ(2, reply[3]);
        EXPECT_TRUE(g().log.contains("    Port      : COM5"));
        EXPECT_TRUE(g().log.contains("    M/S       : SLAVE"));
        EXPECT_TRUE(g().log.contains("    Baud Rate : 19200"));
        TVX_Terminate();
        // Both ports are closed after Terminate, so the next round can open the same
        // pseudo-terminals.
        EXPECT_EQ(0, secs_port_state(1));
        EXPECT_EQ(0, secs_port_state(2));
    }
}

// The test items: each one's step, line and whether it fires once.
TEST_F(Secs1, TestItemsChangeTheirStep) {
    // Where an item acts: on our send, on a peer's ENQ, or on a peer's block.
    enum step { SENDING, ENQ_IN, BLOCK_IN };
    struct {
        int item;
        step at;
        const char *line;   // without "CH-1 SECS 通信ﾃｽﾄ "
        bool once;
    } cases[] = {
        {1, SENDING, "送信T1ﾀｲﾑｱｳﾄﾃｽﾄ実施 st=10", false},
        {2, SENDING, "送信T1ﾀｲﾑｱｳﾄ・ﾘﾄﾗｲﾃｽﾄ実施 st=10", true},
        {3, ENQ_IN, "EOT応答T2ﾀｲﾑｱｳﾄﾃｽﾄ実施 st=0", false},
        {4, ENQ_IN, "EOT応答T2ﾀｲﾑｱｳﾄ・ﾘﾄﾗｲﾃｽﾄ実施 st=0", true},
        {5, BLOCK_IN, "ACK応答T2ﾀｲﾑｱｳﾄﾃｽﾄ実施 st=3", false},
        {6, BLOCK_IN, "ACK応答T2ﾀｲﾑｱｳﾄ・ﾘﾄﾗｲﾃｽﾄ実施 st=3", true},
        {7, BLOCK_IN, "NAK応答ﾃｽﾄ実施 st=3", false},
        {8, BLOCK_IN, "NAK応答・ﾘﾄﾗｲﾃｽﾄ実施 st=3", true},
        {9, SENDING, "CKSMｴﾗｰ発生,NAK応答期待ﾃｽﾄ実施 st=10", false},
        {10, SENDING, "CKSMｴﾗｰ発生,NAK応答期待・ﾘﾄﾗｲﾃｽ実施 st=10", true},
        {13, ENQ_IN, "ENQ衝突ﾃｽﾄ実施 st=0", true},
        {14, ENQ_IN, "無応答T2ﾀｲﾑｱｳﾄﾃｽﾄ実施 st=0", false},
        {11, ENQ_IN, nullptr, false},   // no step: nothing changes
        {11, BLOCK_IN, nullptr, false},
        {11, SENDING, nullptr, false},
    };
    // Each case takes a fresh pseudo-terminal and a new COM number from 40 up, so no case reopens
    // another's port.
    int com = 40;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.item);
        pty_pair p;
        ASSERT_TRUE(p.ok());
        g().panel.reset();
        g().log.reset();
        define(1, CH_SECS_MASTER, com++, p.slave());
        open(1);
        TVX_set_test_item(1, c.item);
        const bytes blk = block(1, 1, 1, true, 0x44, {0x41, 0x01, 'q'});
        const bytes good = framed(blk);
        const bytes msg = block(1, 1, 0, false, 0, {0x41, 0x01, 'q'});
        int st = TVX_PENDING;
        if (c.at == ENQ_IN) {
            p.write(ENQ);
            // Items with a line keep the channel silent after the peer's ENQ; item 11 answers EOT
            // as usual.
            if (c.line) EXPECT_TRUE(p.quiet(300));
            else EXPECT_EQ(EOT, p.read_byte(1000));
        } else if (c.at == BLOCK_IN) {
            ASSERT_TRUE(give_block(p, good));
            // Items 5 and 6 never answer the block, so the 300 ms read returns -1; items 7 and 8
            // answer NAK; the rest ACK.
            const int answer = p.read_byte(c.item == 5 || c.item == 6 ? 300 : 1000);
            EXPECT_EQ(c.item == 5 || c.item == 6 ? -1 : (c.item == 7 || c.item == 8) ? NAK : ACK, answer);
        } else {
            ASSERT_EQ(0, TVX_Send(1, msg.data(), 13, &st));
            ASSERT_EQ(ENQ, p.read_byte(2000));
            p.write(EOT);
            // Items 1 and 2 stop the block early: the length and 12 of the 13 block bytes, no
            // checksum, then the bid again after T2.
            const bool short_block = c.item == 1 || c.item == 2;
            const bytes line = p.read_n(1 + 13 + 2, short_block ? 400 : 800);
            ASSERT_GE(line.size(), 1u);
            EXPECT_EQ(13, line[0]);
            if (short_block) {
                EXPECT_EQ(13u, line.size());   // the length and 12 block bytes, no checksum
                EXPECT_EQ(ENQ, p.read_byte(1500));   // T2 then: the bid again
            } else {
                ASSERT_EQ(16u, line.size());
                const bytes sent_blk(line.begin() + 1, line.begin() + 14);
                const unsigned short ck = cksum(sent_blk);
                // Items 9 and 10 raise the checksum's high byte by one, cut to 8 bits; item 11
                // sends it unchanged.
                EXPECT_EQ(static_cast<unsigned char>((ck >> 8) + (c.item == 11 ? 0 : 1)), line[14]);
                EXPECT_EQ(static_cast<unsigned char>(ck), line[15]);
            }
        }
        if (c.line) {
            EXPECT_TRUE(g().log.wait_for(std::string("CH-1 SECS 通信ﾃｽﾄ ") + c.line, 2000));
            // A one-shot item is cleared after its line, before the notice.
            if (c.once) EXPECT_TRUE(g().panel.wait_for(WM_COMM_TEST_DONE, 2000));
            else EXPECT_EQ(0, g().panel.count(WM_COMM_TEST_DONE));
            // A one-shot item reads 0 after acting; a standing item keeps its number.
            EXPECT_EQ(c.once ? 0 : c.item, test_item[1].load());
        } else {
            // Item 11 has no step: it stays set and logs no test line.
            EXPECT_EQ(11, test_item[1].load());
            EXPECT_EQ(0, log_count("通信ﾃｽﾄ"));
        }
        TVX_set_test_item(1, 0);
        EXPECT_EQ(0, TVX_Close(1));
        // A send still under way, as in the early-stop cases, is answered once the channel closes.
        if (c.at == SENDING) wait_answered(&st);   // a send still under way ends with the channel
    }
}

}  // namespace
