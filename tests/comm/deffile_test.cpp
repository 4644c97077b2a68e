// Reading and writing the communication definition file.
#include "comm_test_util.h"
#include "fifo_guard.h"
#include "size_limit.h"
#include "tvx_harness.h"
#include "tvxcore.h"

#include <cstring>
#include <ostream>
#include <unistd.h>

namespace {

using comm_test::fixture;
using comm_test::temp_file;

// The 0xEE fill makes any byte TVX_GetChConf leaves unwritten fail the memcmp in expect_same.
ch_conf conf(int ch) {
    ch_conf c;
    memset(&c, 0xEE, sizeof c);
    TVX_GetChConf(ch, &c);
    return c;
}

// This is the zeroed record the tests build expectations on: defined, with the given kind and an
// S9F11 limit of 65536. Channel 3's expectation overrides that limit with 0x1000.
ch_conf blank(int kind) {
    ch_conf c;
    memset(&c, 0, sizeof c);
    c.flags = CHF_DEFINED;
    c.kind = static_cast<uint8_t>(kind);
    c.s9f11_size = 65536;
    return c;
}

// A SECS-I record with the fixture's T1, T3, T4 and retry count.
ch_conf secs_blank(int kind) {
    ch_conf c = blank(kind);
    // T[t] holds timer T(t+1), so this sets T1 = 5, T3 = 450 and T4 = 100.
    c.T[0] = 5;
    c.T[2] = 450;
    c.T[3] = 100;
    c.retry = 3;
    return c;
}

// An HSMS record with the fixture's timers T3 and T5 to T8.
ch_conf hsms_blank(int kind) {
    ch_conf c = blank(kind);
    // T[4] to T[7] are timers T5 to T8.
    c.T[2] = 45;
    c.T[4] = 10;
    c.T[5] = 5;
    c.T[6] = 100;
    c.T[7] = 5;
    return c;
}

void expect_same(const ch_conf &want, const ch_conf &got, int ch) {
    SCOPED_TRACE("channel " + std::to_string(ch));
    // The fields are compared one by one so a failure names the field. The closing memcmp then
    // catches any other byte, including one conf's 0xEE fill left in place.
    EXPECT_EQ(int(want.flags), int(got.flags));
    EXPECT_EQ(want.kind, got.kind);
    EXPECT_EQ(want.dvid_h, got.dvid_h);
    EXPECT_EQ(want.dvid_l, got.dvid_l);
    // The failure text names the timer from 1, so T[2] reports as "T3".
    for (int t = 0; t < 8; t++) EXPECT_EQ(int(want.T[t]), int(got.T[t])) << "T" << t + 1;
    EXPECT_EQ(int(want.linktest), int(got.linktest));
    EXPECT_EQ(int(want.baud), int(got.baud));
    EXPECT_EQ(int(want.port), int(got.port));
    EXPECT_STREQ(want.ip, got.ip);
    EXPECT_STREQ(want.svr_name, got.svr_name);
    EXPECT_EQ(want.hsms_flags, got.hsms_flags);
    EXPECT_EQ(want.wblk_ck, got.wblk_ck);
    EXPECT_EQ(want.dvid_ck, got.dvid_ck);
    EXPECT_EQ(want.s9f1_rsp, got.s9f1_rsp);
    EXPECT_EQ(want.s9f9_rsp, got.s9f9_rsp);
    EXPECT_EQ(want.s9f11_rsp, got.s9f11_rsp);
    EXPECT_EQ(want.s9f0_rsp, got.s9f0_rsp);
    EXPECT_EQ(want.spare, got.spare);
    EXPECT_EQ(want.retry, got.retry);
    EXPECT_EQ(int(want.s9f11_size), int(got.s9f11_size));
    EXPECT_EQ(0, memcmp(&want, &got, sizeof want));
}

class DefFile : public tvx_test::gui_test {
protected:
    void SetUp() override {
        gui_test::SetUp();
        // The channel log flag is cleared on both sides of each test, so no test sees another's
        // setting. Each test runs TVX_Setup itself.
        TVX_set_ch_log_flag(0);
    }
    void TearDown() override {
        TVX_set_ch_log_flag(0);
        gui_test::TearDown();
    }
};

TEST_F(DefFile, FixtureFillsTheRecords) {
    ASSERT_EQ(0, TVX_Setup(fixture("comm.def").c_str()));

    ch_conf c1 = secs_blank(CH_SECS_MASTER);
    c1.dvid_h = 0x01;
    c1.dvid_l = 0x02;
    c1.T[1] = 30;
    c1.baud = 19200;
    // For a SECS channel, port is the serial port number, here 2 at 19200 baud.
    c1.port = 2;
    c1.wblk_ck = 1;
    c1.dvid_ck = 1;
    c1.s9f1_rsp = 1;
    expect_same(c1, conf(1), 1);

    ch_conf c2 = hsms_blank(CH_HSMS_PASSIVE);
    c2.dvid_h = 0x0a;
    c2.dvid_l = 0x0b;
    c2.linktest = 60;
    c2.port = 5000;
    strcpy(c2.ip, "192.168.1.20");
    c2.hsms_flags = HSF_DISPCH;   // limited to its one client
    c2.s9f9_rsp = 1;
    expect_same(c2, conf(2), 2);

    ch_conf c3 = hsms_blank(CH_HSMS_ACTIVE);
    c3.dvid_h = 0x7f;
    c3.dvid_l = 0xff;
    c3.port = 5001;
    strcpy(c3.svr_name, "127.0.0.1");
    c3.hsms_flags = HSF_GS | HSF_DESELECT;
    c3.s9f0_rsp = 1;
    c3.s9f11_rsp = 1;
    c3.s9f11_size = 0x1000;
    expect_same(c3, conf(3), 3);

    ch_conf c4 = blank(CH_HSMS_REMOTE);   // ACTIVE with an IP line
    c4.flags |= CHF_OWN_NOTE;             // a remote channel names itself
    c4.dvid_l = 0x01;
    c4.T[2] = 45;
    c4.port = 5002;
    strcpy(c4.ip, "10.0.0.7");
    expect_same(c4, conf(4), 4);

    // Channels with no block in the fixture read flags 0, so they are undefined.
    for (int ch = 5; ch <= TVX_MAX_CH; ch++) EXPECT_EQ(0, int(conf(ch).flags)) << ch;

    // Global keys.
    EXPECT_STREQ("TRAFFIC.LOG", TVX_get_log_file());
    EXPECT_EQ(131072, TVX_get_max_msg_size());
    // Both readers agree after a successful read. After a read that fails part-way, only the first
    // one changes.
    EXPECT_EQ(131072, API_get_max_msg_size());
    EXPECT_EQ(1, TVX_get_hint_flag());
    EXPECT_EQ(1, *get_manside());
    // Only bytes 1 and 3 of the nine-byte list are set, holding 1 and 3.
    char list[9];
    get_man_ch_list(list);
    const char want_list[9] = {0, 1, 0, 3, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, memcmp(want_list, list, 9));
    char name[DRV_NAME_LEN];
    // get_ms_name returns the buffer it fills. Channel 1 is named LINE2, and channel 0 has no
    // name.
    EXPECT_STREQ("LINE2", get_ms_name(1, name));
    EXPECT_STREQ("", get_ms_name(0, name));
    // The global log keys set the same flags on every row, row 0 included.
    for (int ch = 0; ch <= TVX_MAX_CH; ch++) {
        SCOPED_TRACE(ch);
        EXPECT_EQ(0, TVX_get_setting_flag(ch, SF_LOG_CODE));
        EXPECT_EQ(0, TVX_get_setting_flag(ch, SF_LOG_HEAD));
        EXPECT_EQ(1, TVX_get_setting_flag(ch, SF_LOG_ITEM));
        EXPECT_EQ(0, TVX_get_setting_flag(ch, SF_LOG_LIST));
        EXPECT_EQ(1, TVX_get_setting_flag(ch, SF_LOG_HEX));
        EXPECT_EQ(1, TVX_get_setting_flag(ch, SF_LINKLOG));
        EXPECT_EQ(1, TVX_get_setting_flag(ch, SF_S9FX));
        EXPECT_EQ(1, TVX_get_setting_flag(ch, SF_READER_ON));
    }
    // The fixture leaves log_format at the mask 2 | 4 | 8, that is 14.
    EXPECT_EQ(2 | 4 | 8, drv_g.log_format);
}

TEST_F(DefFile, SaveAndReadBackGivesTheSameRecords) {
    ASSERT_EQ(0, TVX_Setup(fixture("comm.def").c_str()));
    // Records the fixture does not cover: serial port 10, and a passive
    // channel limited to its client that does not serve connections itself.
    ch_conf c5 = secs_blank(CH_SECS_SLAVE);
    c5.port = 10;
    c5.baud = 9600;
    c5.T[1] = 100;
    // Records stored through the export before the save are written out like the fixture's own.
    TVX_SetChConf(5, &c5);
    ch_conf c6 = blank(CH_HSMS_PASSIVE);
    c6.port = 6000;
    strcpy(c6.ip, "192.168.0.9");
    c6.hsms_flags = HSF_GS;
    TVX_SetChConf(6, &c6);

    ch_conf before[DRV_CH_ROWS];
    // Channels 1 to TVX_MAX_CH are snapshotted after the changes, so the read-back below must
    // reproduce them.
    for (int ch = 1; ch <= TVX_MAX_CH; ch++) before[ch] = conf(ch);
    temp_file out("");
    ASSERT_EQ(0, TVX_save_config(out.path()));

    const std::string text = out.read();
    // The writer gives a block's START line first, indents its keys by two blanks and ends each
    // line with CR LF. It writes CLIENT = DEFINE for a passive channel limited to its client, and
    // COM10 for serial port 10.
    EXPECT_NE(std::string::npos, text.find("START = 2\r\n  HSMS = PASSIVE\r\n"));
    EXPECT_NE(std::string::npos, text.find("  CLIENT = DEFINE\r\n  IP     = 192.168.1.20\r\n"));
    EXPECT_NE(std::string::npos, text.find("  PORT = COM10\r\n"));
    // Every LF must follow a CR. A bare LF is reported with its byte position.
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '\n') {
            ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at " << i;
        }
    }

    ASSERT_EQ(0, TVX_Setup(out.path()));
    for (int ch = 1; ch <= TVX_MAX_CH; ch++) expect_same(before[ch], conf(ch), ch);
    EXPECT_STREQ("TRAFFIC.LOG", TVX_get_log_file());
    EXPECT_EQ(131072, TVX_get_max_msg_size());
    EXPECT_EQ(1, TVX_get_setting_flag(3, SF_LOG_ITEM));
    EXPECT_EQ(1, TVX_get_setting_flag(3, SF_LOG_HEX));
    EXPECT_EQ(1, TVX_get_setting_flag(3, SF_LINKLOG));
    EXPECT_EQ(1, TVX_get_setting_flag(3, SF_S9FX));
}

// What the writer writes reads back to the same configuration: an HSMS
// channel without a port, a bare START/END block and a log file name with
// blanks and double quotes; a second save of the file read back is the
// same file.
TEST_F(DefFile, SavedFileReadsBackAndSavesTheSame) {
    // Doubled quotes inside a quoted value stand for one quote, and the name is upper-cased on
    // reading: "my ""x"" log.txt" gives MY "X" LOG.TXT.
    temp_file in("LOGFILE = \"my \"\"x\"\" log.txt\"\n"
                 "START = 2\n  HSMS = PASSIVE\n  DVID = 0a0b\nEND\n"
                 "START = 5\nEND\n"
                 "START = 7\n  HSMS = REMOTE\n  IP = 10.0.0.7\n  PORT = 5002\nEND\n");
    ASSERT_EQ(0, TVX_Setup(in.path()));
    ch_conf before[DRV_CH_ROWS];
    for (int ch = 1; ch <= TVX_MAX_CH; ch++) before[ch] = conf(ch);
    EXPECT_STREQ("MY \"X\" LOG.TXT", TVX_get_log_file());

    temp_file out("");
    ASSERT_EQ(0, TVX_save_config(out.path()));
    const std::string first = out.read();
    // Channel 2 has no port, so the writer must leave out both forms of port 0; the reader refuses
    // COM0 (see TheFirstBadLineEndsTheRead).
    EXPECT_EQ(std::string::npos, first.find("PORT = 0")) << first;
    EXPECT_EQ(std::string::npos, first.find("COM0")) << first;
    ASSERT_EQ(0, TVX_Setup(out.path())) << first;
    for (int ch = 1; ch <= TVX_MAX_CH; ch++) expect_same(before[ch], conf(ch), ch);
    EXPECT_STREQ("MY \"X\" LOG.TXT", TVX_get_log_file());
    // A second save over the same path, made from the read-back state, must be byte-identical to
    // the first.
    ASSERT_EQ(0, TVX_save_config(out.path()));
    EXPECT_EQ(first, out.read());
}

// The LINKLOG line follows bit 0x20 of the basic parameters, not the
// channels' run-time switch; HINT follows 0x10.
TEST_F(DefFile, WriterFollowsTheBasicParameters) {
    ASSERT_EQ(0, TVX_Setup(fixture("comm.def").c_str()));
    // The mask 0x04 | 0x08 leads to LOGFMT = HEAD and HEX lines. Without 0x10 and 0x20, HINT and
    // LINKLOG are written OFF, even though channel 1's link-log switch is set on the next lines.
    TVX_set_basic_para("new log.txt", 0x04 | 0x08, 4096);
    // Setting SF_LOG_CODE on channel 1 alone still gives a LOGFMT = CODE line, and after the
    // read-back, channel 2 has the flag too.
    TVX_set_setting_flag(1, SF_LOG_CODE, 1);
    TVX_set_setting_flag(1, SF_LINKLOG, 1);
    temp_file out("");
    ASSERT_EQ(0, TVX_save_config(out.path()));
    const std::string text = out.read();
    for (const char *line : {"LOGFILE = \"new log.txt\"\r\n", "LOGFMT = HEAD\r\n", "LOGFMT = HEX\r\n",
                             "LOGFMT = CODE\r\n", "LINKLOG = OFF\r\n", "HINT = OFF\r\n",
                             "CH_LOG = OFF\r\n", "MAX_LENGTH = 4096\r\n", "S9FX_RSP     = ON\r\n"})
        EXPECT_NE(std::string::npos, text.find(line)) << line;
    // Neither the mask nor any channel asked for LIST, so no such line is written.
    EXPECT_EQ(std::string::npos, text.find("LOGFMT = LIST"));
    EXPECT_EQ(0, TVX_Setup(out.path()));
    EXPECT_STREQ("NEW LOG.TXT", TVX_get_log_file());
    EXPECT_EQ(4096, TVX_get_max_msg_size());
    EXPECT_EQ(1, TVX_get_setting_flag(2, SF_LOG_HEAD));
    EXPECT_EQ(1, TVX_get_setting_flag(2, SF_LOG_CODE));
    EXPECT_EQ(0, TVX_get_setting_flag(2, SF_LINKLOG));
}

// Head only with hex and link events, no hints; what the file read back
// sets is what the next save writes, without new basic parameters.
TEST_F(DefFile, LinkLogBitIsWrittenAndReadBack) {
    ASSERT_EQ(0, TVX_Setup(fixture("comm.def").c_str()));
    // Bit 0x20 makes LINKLOG = ON, even though every row's run-time switch is cleared next.
    TVX_set_basic_para("talvex.log", 0x04 | 0x08 | 0x20, 131072);
    TVX_set_allch_setting_flag(SF_LINKLOG, 0);
    temp_file out("");
    ASSERT_EQ(0, TVX_save_config(out.path()));
    const std::string text = out.read();
    for (const char *line : {"LOGFMT = HEAD\r\n", "LOGFMT = HEX\r\n", "LINKLOG = ON\r\n", "HINT = OFF\r\n",
                             "MAX_LENGTH = 131072\r\n"})
        EXPECT_NE(std::string::npos, text.find(line)) << line;
    ASSERT_EQ(0, TVX_Setup(out.path()));
    // Reading LINKLOG = ON sets the switch on the rows, for example on row 4.
    EXPECT_EQ(1, TVX_get_setting_flag(4, SF_LINKLOG));
    temp_file again("");
    ASSERT_EQ(0, TVX_save_config(again.path()));
    const std::string second = again.read();
    // This second save follows only what the file read back set, with no call to
    // TVX_set_basic_para in between. It must still write HEAD, HEX and LINKLOG ON as consecutive
    // lines.
    for (const char *line : {"LOGFMT = HEAD\r\nLOGFMT = HEX\r\nLINKLOG = ON\r\n", "MAX_LENGTH = 131072\r\n"})
        EXPECT_NE(std::string::npos, second.find(line)) << line;
    // HINT = OFF changes nothing on reading; the channel blocks are the same.
    EXPECT_EQ(text.substr(text.find("START")), second.substr(second.find("START")));
}

// A length the reader would refuse is never written: the one in force is.
TEST_F(DefFile, WriterKeepsTheLengthInForceForOneTheReaderRefuses) {
    // The file sets 5000 as the length in force.
    temp_file in("MAX_LENGTH = 5000\n");
    ASSERT_EQ(0, TVX_Setup(in.path()));
    // The writer must refuse each of these and keep 5000. The last one works out to 268435456.
    for (int bad : {256, 0, -1, 0x7FFFFFFF, 0x7FFFFFFF / 8 + 1}) {
        TVX_set_basic_para("x.log", 0x01, bad);
        temp_file out("");
        ASSERT_EQ(0, TVX_save_config(out.path()));
        EXPECT_NE(std::string::npos, out.read().find("MAX_LENGTH = 5000\r\n")) << bad;
        // The saved file must read back without error after each refused value.
        EXPECT_EQ(0, TVX_Setup(out.path())) << bad;
    }
}

TEST_F(DefFile, SaveToAFolderThatDoesNotExistFails) {
    // A save whose target folder is missing returns -1.
    EXPECT_EQ(-1, TVX_save_config("/nonexistent-folder/comm.def"));
}

// A save that runs out of room part-way fails and leaves the file it was
// to replace whole, the name it reads back included; nothing is left beside.
TEST_F(DefFile, SaveThatRunsOutOfRoomKeepsTheOldFile) {
    ASSERT_EQ(0, TVX_Setup(fixture("comm.def").c_str()));
    temp_file out("", "comm.def");
    // A first save gives the whole file, which the failed save must leave unchanged.
    ASSERT_EQ(0, TVX_save_config(out.path()));
    const std::string whole = out.read();
    // The file is over 300 bytes, so the 100-byte limit cuts the next save part-way.
    ASSERT_GT(whole.size(), 300u);
    TVX_set_basic_para("other.log", 0x01, 4096);
    int r;
    {
        // The limit lasts only while full exists, so the block ends before the checks and the
        // later reads and saves are unaffected.
        FileSizeLimit full(100);
        r = TVX_save_config(out.path());
    }
    EXPECT_EQ(-1, r);
    EXPECT_EQ(whole, out.read());
    // No file with ".$$$" appended to the name is left beside the target.
    EXPECT_NE(0, access((std::string(out.path()) + ".$$$").c_str(), F_OK));
    ASSERT_EQ(0, TVX_Setup(out.path()));
    // The kept file still names the old log file, not other.log.
    EXPECT_STREQ("TRAFFIC.LOG", TVX_get_log_file());
}

// Each case holds the file text, the 1-based number of the line that must be refused, and that
// line as it appears in the message, leading blanks kept.
struct bad_case {
    const char *what;
    const char *text;
    int line;
    const char *raw;
};
// Failure reports show the case's label instead of its raw bytes.
void PrintTo(const bad_case &c, std::ostream *os) { *os << c.what; }

// Each file is refused at its given line. DVID is read as hexadecimal, so 10000 means 65536,
// beyond 16 bits. The IP 192.168.100.2000 is 16 characters long, and RETRY 256 does not fit a
// byte.
const bad_case k_bad[] = {
    {"HSMS port below 1024", "START = 2\n  HSMS = ACTIVE\n  PORT = 80\nEND\n", 3, "  PORT = 80"},
    {"HSMS port beyond 16 bits", "START=2\nHSMS=PASSIVE\nPORT=70000\nEND\n", 3, "PORT=70000"},
    {"serial port 11", "START = 1\n  SECS = MASTER\n  PORT = COM11\nEND\n", 3, "  PORT = COM11"},
    {"MAX_LENGTH 200", "MAX_LENGTH = 200\n", 1, "MAX_LENGTH = 200"},
    {"timer before the protocol line", "START = 1\n  T1 = 5\n  SECS = MASTER\nEND\n", 2, "  T1 = 5"},
    {"DVID outside a block", "; head\nDVID = 0001\n", 2, "DVID = 0001"},
    {"DVID beyond 16 bits", "START=1\nSECS=MASTER\nDVID=10000\nEND\n", 3, "DVID=10000"},
    {"baud rate beyond 16 bits", "START=1\nSECS=SLAVE\nBAUD=115200\nEND\n", 3, "BAUD=115200"},
    {"timer beyond its range", "START=2\nHSMS=ACTIVE\nT3=40000\nEND\n", 3, "T3=40000"},
    {"negative timer", "START=2\nHSMS=ACTIVE\nT6=-1\nEND\n", 3, "T6=-1"},
    {"retry beyond a byte", "START=1\nSECS=MASTER\nRETRY=256\nEND\n", 3, "RETRY=256"},
    {"link test beyond its range", "START=2\nHSMS=ACTIVE\nLINKTIME=99999\nEND\n", 3, "LINKTIME=99999"},
    {"channel 11", "START = 11\n", 1, "START = 11"},
    {"unknown key", "START=1\nSECS=MASTER\nSPEED=9600\n", 3, "SPEED=9600"},
    {"IP of 16 characters", "START=4\nHSMS=REMOTE\nIP=192.168.100.2000\n", 3, "IP=192.168.100.2000"},
    {"IP in a SECS block", "START=1\nSECS=MASTER\nIP=1.2.3.4\n", 3, "IP=1.2.3.4"},
    {"second protocol line", "START=1\nSECS=MASTER\nHSMS=ACTIVE\n", 3, "HSMS=ACTIVE"},
    {"unknown role", "START=2\nHSMS=SERVER\n", 2, "HSMS=SERVER"},
    {"unknown log format", "LOGFMT = FANCY\n", 1, "LOGFMT = FANCY"},
    {"switch neither ON nor OFF", "START=1\nSECS=MASTER\nS9F1_RSP=YES\n", 3, "S9F1_RSP=YES"},
    {"S9F11 limit of 9", "START=1\nSECS=MASTER\nMAX_S9F11_SIZE=9\n", 3, "MAX_S9F11_SIZE=9"},
    {"DISPCH value", "START=2\nHSMS=PASSIVE\nDISPCH=BOTH\n", 3, "DISPCH=BOTH"},
    {"session kind", "START=2\nHSMS=PASSIVE\nSESSION=XS\n", 3, "SESSION=XS"},
    {"channel with trailing garbage", "START = 3x\n", 1, "START = 3x"},
    {"timer with trailing garbage", "START=2\nHSMS=ACTIVE\nT3=45s\n", 3, "T3=45s"},
    {"letters for a number", "LOG_SIZE = big\n", 1, "LOG_SIZE = big"},
    {"hexadecimal with garbage", "MAX_LENGTH = x2000g\n", 1, "MAX_LENGTH = x2000g"},
    {"DVID with garbage", "START=2\nHSMS=ACTIVE\nDVID=0x0102\n", 3, "DVID=0x0102"},
};

class DefFileBadLine : public DefFile, public ::testing::WithParamInterface<bad_case> {};

TEST_P(DefFileBadLine, IsReportedWithItsLineNumber) {
    const bad_case &c = GetParam();
    temp_file f(c.text);
    // A single bad line makes the whole setup fail.
    EXPECT_EQ(TVX_FAILURE, TVX_Setup(f.path()));
    char want[512];
    // Two messages are expected: the line message names the file, the line number and the raw
    // line, and the file-level message follows it. Each wait allows 2000 ms.
    snprintf(want, sizeof want, "通信情報定義ﾌｧｲﾙ - %s %d行目 %s が間違っています。", f.path(), c.line,
             c.raw);
    EXPECT_TRUE(g().log.wait_for(want, 2000)) << c.what;
    char failed[512];
    snprintf(failed, sizeof failed, "!! 通信定義ﾌｧｲﾙ : %s がないか、ｴﾗｰを検出しました。", f.path());
    EXPECT_TRUE(g().log.wait_for(failed, 2000)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, DefFileBadLine, ::testing::ValuesIn(k_bad));

TEST_F(DefFile, TheFirstBadLineEndsTheRead) {
    const int before = API_get_max_msg_size();
    temp_file f("MAX_LENGTH = 1000\nSTART = 1\n  SECS = MASTER\n  PORT = COM0\n  BAUD = 1200\nEND\n");
    EXPECT_EQ(TVX_FAILURE, TVX_Setup(f.path()));
    EXPECT_EQ(1000, TVX_get_max_msg_size());      // read before the bad line
    EXPECT_EQ(before, API_get_max_msg_size());    // not passed on
    // The baud is still 0 and the flags show the block was never completed.
    EXPECT_EQ(0, int(conf(1).baud));                  // after it: not read
    EXPECT_EQ(0, int(conf(1).flags));
}

TEST_F(DefFile, NoNameReadsCommDefFoundWithoutRegardToCase) {
    // The file is named comm.def in its own folder, so the working folder is switched there to let
    // a null or empty name find it.
    temp_file f("START=1\nSECS=SLAVE\nEND\n", "comm.def");
    char cwd[4096];
    ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
    ASSERT_EQ(0, chdir(f.dir()));
    const int from_null = TVX_Setup(nullptr);
    const int kind_null = conf(1).kind;
    // A failing read is placed between the two, so the empty name has to read the file again to
    // give CHF_DEFINED.
    TVX_Setup("/nonexistent-folder/x.def");
    const int from_empty = TVX_Setup("");
    const int flags_empty = conf(1).flags;
    // The working folder is restored before the checks, so the tests that follow run from the
    // original folder.
    ASSERT_EQ(0, chdir(cwd));
    EXPECT_EQ(0, from_null);
    EXPECT_EQ(CH_SECS_SLAVE, kind_null);
    EXPECT_EQ(0, from_empty);
    EXPECT_EQ(CHF_DEFINED, flags_empty);
}

TEST_F(DefFile, MissingFileFails) {
    // The reader returns 1 for a file that is missing. It takes a non-const pointer, hence the
    // cast.
    EXPECT_EQ(1, read_comm_conf_file(const_cast<char *>("/nonexistent-folder/x.def")));
    EXPECT_EQ(TVX_FAILURE, TVX_Setup("/nonexistent-folder/x.def"));
    EXPECT_TRUE(g().log.wait_for("/nonexistent-folder/x.def", 2000));
}

// A folder or a named pipe (never opened: the open would wait for a
// writer) is no definition file.
TEST_F(DefFile, NoFileIsNoDefinitionFile) {
    temp_file f("");
    // The named pipe sits in the temporary file's folder, so the pipe goes when that folder is
    // removed.
    tvx_test::FifoGuard pipe(std::string(f.dir()) + "/pipe.def");
    ASSERT_TRUE(pipe.Made());
    for (const std::string &name : {std::string(f.dir()), pipe.Path()}) {
        SCOPED_TRACE(name);
        // A folder and a pipe are both refused the same way as a missing file.
        EXPECT_EQ(1, read_comm_conf_file(const_cast<char *>(name.c_str())));
        EXPECT_EQ(TVX_FAILURE, TVX_Setup(name.c_str()));
        EXPECT_TRUE(g().log.wait_for(name + " がないか、ｴﾗｰを検出しました。", 2000));
    }
    // The pipe is stopped before HadToOpen is checked, so that check covers every read above.
    pipe.Stop();
    EXPECT_FALSE(pipe.HadToOpen()) << "the read waited on the pipe";
    EXPECT_TRUE(tvx_test::IsPipe(pipe.Path()));
}

// field pulls one value out of a record as an int, and want is the value it must give.
struct good_case {
    const char *what;
    const char *text;
    int ch;
    int (*field)(const ch_conf &);
    int want;
};
void PrintTo(const good_case &c, std::ostream *os) { *os << c.what; }

// Worked values: x20 is read as hexadecimal 32, and DVID 0000ABCD splits into 0xAB and 0xCD. A
// block without END leaves the channel undefined (flags 0), and an empty switch value reads as
// off.
const good_case k_good[] = {
    {"lower-case key, blanks, comment", "START = 2\n  HSMS = PASSIVE\n  t3 =  45 ; reply\nEND\n", 2,
     [](const ch_conf &c) { return int(c.T[2]); }, 45},
    {"CR LF lines", "START = 2\r\n  HSMS = PASSIVE\r\n  T3 = 45\r\nEND\r\n", 2,
     [](const ch_conf &c) { return int(c.T[2]); }, 45},
    {"tabs around the value", "START\t=\t1\n\tSECS\t=\tMASTER\n\tBAUD\t=\t9600\nEND\n", 1,
     [](const ch_conf &c) { return int(c.baud); }, 9600},
    {"COM10 as a device name", "START=1\nSECS=MASTER\nPORT=\\\\.\\COM10\nEND\n", 1,
     [](const ch_conf &c) { return int(c.port); }, 10},
    {"COM10 as written", "START=1\nSECS=MASTER\nPORT=COM10\nEND\n", 1,
     [](const ch_conf &c) { return int(c.port); }, 10},
    {"ACTIVE with IP becomes REMOTE", "START=3\nHSMS=ACTIVE\nIP=1.2.3.4\nEND\n", 3,
     [](const ch_conf &c) { return int(c.kind); }, CH_HSMS_REMOTE},
    {"ACTIVE without IP stays ACTIVE", "START=3\nHSMS=ACTIVE\nSVRNAME=1.2.3.4\nEND\n", 3,
     [](const ch_conf &c) { return int(c.kind); }, CH_HSMS_ACTIVE},
    {"block without END", "START=3\nHSMS=ACTIVE\n", 3, [](const ch_conf &c) { return int(c.flags); }, 0},
    {"passive accepts any client", "START=2\nHSMS=PASSIVE\nEND\n", 2,
     [](const ch_conf &c) { return int(c.hsms_flags); }, HSF_ANY_CLIENT | HSF_DISPCH},
    {"DISPCH ACTIVE on a limited passive", "START=2\nHSMS=PASSIVE\nCLIENT=DEFINE\nDISPCH=ACTIVE\nEND\n", 2,
     [](const ch_conf &c) { return int(c.hsms_flags); }, 0},
    {"DISPCH ACTIVE with any client keeps 0x01", "START=2\nHSMS=PASSIVE\nDISPCH=ACTIVE\nEND\n", 2,
     [](const ch_conf &c) { return int(c.hsms_flags); }, HSF_ANY_CLIENT | HSF_DISPCH},
    {"CLIENT on an active channel is skipped", "START=3\nHSMS=ACTIVE\nCLIENT=DEFINE\nEND\n", 3,
     [](const ch_conf &c) { return int(c.hsms_flags); }, 0},
    {"RETRY in an HSMS block is ignored", "START=3\nHSMS=ACTIVE\nRETRY=9\nEND\n", 3,
     [](const ch_conf &c) { return int(c.retry); }, 0},
    {"LINKTIME in a SECS block is ignored", "START=1\nSECS=MASTER\nLINKTIME=30\nEND\n", 1,
     [](const ch_conf &c) { return int(c.linktest); }, 0},
    {"LINKTEST as LINKTIME", "START=2\nHSMS=PASSIVE\nLINKTEST=30\nEND\n", 2,
     [](const ch_conf &c) { return int(c.linktest); }, 30},
    {"hexadecimal S9F11 limit", "START=2\nHSMS=PASSIVE\nMAX_S9F11_SIZE=x20\nEND\n", 2,
     [](const ch_conf &c) { return int(c.s9f11_size); }, 32},
    {"DVID with leading zeros", "START=2\nHSMS=PASSIVE\nDVID=0000ABCD\nEND\n", 2,
     [](const ch_conf &c) { return c.dvid_h * 256 + c.dvid_l; }, 0xABCD},
    {"switch with an empty value", "START=1\nSECS=MASTER\nWBLK_CK=ON\nWBLK_CK=\nEND\n", 1,
     [](const ch_conf &c) { return int(c.wblk_ck); }, 0},
    {"quoted blanks stay", "LOGSVRALL=\"a b\"\nSTART=1\nSECS=MASTER\nEND\n", 1,
     [](const ch_conf &c) { return int(c.flags); }, CHF_DEFINED},
};

class DefFileGoodLine : public DefFile, public ::testing::WithParamInterface<good_case> {};

TEST_P(DefFileGoodLine, IsApplied) {
    const good_case &c = GetParam();
    temp_file f(c.text);
    ASSERT_EQ(0, TVX_Setup(f.path())) << c.what;
    // conf's 0xEE fill means a field the read never set would not give want.
    EXPECT_EQ(c.want, c.field(conf(c.ch))) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, DefFileGoodLine, ::testing::ValuesIn(k_good));

TEST_F(DefFile, ClientOnANonPassiveChannelIsLogged) {
    temp_file f("START=3\nHSMS=ACTIVE\nCLIENT = ANY\nEND\n");
    // CLIENT on an active channel does not fail the read; the line is only logged and skipped.
    ASSERT_EQ(0, TVX_Setup(f.path()));
    EXPECT_TRUE(g().log.wait_for("CH not PASSIVE, ignored cmd line.(CLIENT = ANY)", 2000));
}

TEST_F(DefFile, QuotedValuesKeepBlanksAndQuotes) {
    temp_file f("LOGFILE = \"my \"\"log\"\".txt\" ; comment\n");
    ASSERT_EQ(0, TVX_Setup(f.path()));
    // The comment after the quoted value is dropped, doubled quotes become one, and the whole name
    // is upper-cased.
    EXPECT_STREQ("MY \"LOG\".TXT", TVX_get_log_file());
}

TEST_F(DefFile, ShiftJisFileNamesKeepTheirSecondBytes) {
    // "ｱ" is one byte; "表" is 0x95 0x5C and "ポ" 0x83 0x7C; 0x83 0x61 ("ア")
    // has a second byte in the a..z range that must not be upper-cased.
    temp_file f(std::string("LOGFILE = \x83\x61x.log\n"));
    ASSERT_EQ(0, TVX_Setup(f.path()));
    // The lead byte 0x83 keeps 0x61 as it is, while the ASCII x after it becomes X.
    EXPECT_STREQ("\x83\x61X.LOG", TVX_get_log_file());
}

TEST_F(DefFile, LogFormatLinesAddUp) {
    // LOGFMT lines add up rather than replace one another: this file gives log_format 3, with the
    // CODE and LIST flags on and HEAD off.
    temp_file f("LOGFMT=HEAD\nLOGFMT=CODE\nLOGFMT=LIST\n");
    ASSERT_EQ(0, TVX_Setup(f.path()));
    EXPECT_EQ(1, TVX_get_setting_flag(4, SF_LOG_CODE));
    EXPECT_EQ(0, TVX_get_setting_flag(4, SF_LOG_HEAD));
    EXPECT_EQ(1, TVX_get_setting_flag(4, SF_LOG_LIST));
    EXPECT_EQ(3, drv_g.log_format);
}

// The LOGFILE line of a saved file, line end included ("" when none).
std::string logfile_line(const std::string &file) {
    // The key starts with CR LF, so it matches only where LOGFILE begins a line.
    const std::string key = "\r\nLOGFILE = ";
    const size_t at = file.find(key);
    if (at == std::string::npos) return "";
    const size_t end = file.find("\r\n", at + key.size());
    // This keeps the text from after the CR LF of the key through the line's own CR LF. The length
    // end - at reaches exactly past it.
    return file.substr(at + 2, end == std::string::npos ? std::string::npos : end - at);
}

struct logfile_case {
    // The value is the name TVX_get_log_file must give after the first read.
    const char *what;
    std::string file;   // the file as first read
    std::string value;  // the name it gives
};
void PrintTo(const logfile_case &c, std::ostream *os) { *os << c.what; }

// "表" is 0x95 0x5C; 0xF5 is a lead byte with nothing after it.
const logfile_case k_logfile[] = {
    {"plain", "LOGFILE = talvex.log\r\n", "TALVEX.LOG"},
    {"quote inside", "LOGFILE = \"a\"\"b.log\"\r\n", "A\"B.LOG"},
    {"Shift-JIS second byte 0x5C", "LOGFILE = \"log \x95\x5C\"\r\n", "LOG \x95\x5C"},
    {"damaged: a lead byte last", std::string("LOGFILE=\"\xF5", 10), "\"\xF5"},
    {"quotes not round the whole value", "LOGFILE = \"\"\xF5\"\r\n", "\"\"\xF5\""},
    {"a quoted part, then more", "LOGFILE = \"a\"b.log\r\n", "\"A\"B.LOG"},
    // Not one quoted part: read as before, the outer quotes of the whole
    // value dropped only where the closing one is a byte of its own.
    {"more, then a quoted part", "LOGFILE = a\"b.log\"\r\n", "A\"B.LOG\""},
    {"two quoted parts", "LOGFILE = \"a\" \"b\"\r\n", "A\"\"B"},
    {"two quoted parts, a lead byte last", "LOGFILE = \"a\" \"\xF5\"\r\n", "\"A\"\"\xF5\""},
};

// The suite inherits DefFile's reset of the channel log flag.
class DefFileLogName : public DefFile, public ::testing::WithParamInterface<logfile_case> {};

// Read, save, read, save: the name read back is the name read first and
// both saves write the same LOGFILE line.
TEST_P(DefFileLogName, ReadsBackAsItWasSaved) {
    // Each case is read, saved, read and saved again, and must keep the same name and the same
    // LOGFILE line.
    const logfile_case &c = GetParam();
    temp_file in(c.file);
    ASSERT_EQ(0, TVX_Setup(in.path()));
    EXPECT_EQ(c.value, std::string(TVX_get_log_file()));
    temp_file out("");
    ASSERT_EQ(0, TVX_save_config(out.path()));
    const std::string first = logfile_line(out.read());
    // A saved file must always have a LOGFILE line.
    ASSERT_NE("", first);
    ASSERT_EQ(0, TVX_Setup(out.path())) << first;
    EXPECT_EQ(c.value, std::string(TVX_get_log_file())) << first;
    ASSERT_EQ(0, TVX_save_config(out.path()));
    // The second save writes the same line, so the round trip is stable.
    EXPECT_EQ(first, logfile_line(out.read()));
}

INSTANTIATE_TEST_SUITE_P(Cases, DefFileLogName, ::testing::ValuesIn(k_logfile));

}  // namespace
