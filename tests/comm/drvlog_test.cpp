// The driver log thread: the queue, where traffic lines go (system log and
// channel files), switching CH_LOG, line events, overflow and shutdown.
#include "../../comm/traffic_log.h"
#include "drv_internal.h"
#include "tvx_harness.h"
#include "tvxcomm.h"
#include "tvxcore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

typedef std::vector<unsigned char> bytes;

const size_t STAMP_LEN = 17;   // "MM.DD HH:NN:SS.CC"

// Checks the first STAMP_LEN characters against the shape, a digit where it has 9 and the same
// character elsewhere; "01.02 03:04:05.06 CH-1" passes, any shorter string fails.
bool is_stamp(const std::string &s) {
    const char *shape = "99.99 99:99:99.99";
    if (s.size() < STAMP_LEN) return false;
    for (size_t i = 0; i < STAMP_LEN; i++) {
        // The cast to unsigned char keeps isdigit defined for bytes above 127.
        if (shape[i] == '9' ? !isdigit(static_cast<unsigned char>(s[i])) : s[i] != shape[i])
            return false;
    }
    return true;
}

// S1F1 W with one U1 item; the system bytes tell messages apart. SECS-I
// messages carry block bytes, HSMS data frames none.
bytes s1f1(int sysbyte, bool secs1 = false) {
    // The message is 13 bytes, matching len=0013 in the expected lines; the system bytes sit at
    // positions 8 and 9, and the SECS-I block bytes show up as blk=8001.
    const unsigned char blk_h = secs1 ? 0x80 : 0x00, blk_l = secs1 ? 0x01 : 0x00;
    return {0x00, 0x01, 0x81, 0x01, blk_h, blk_l, 0x00, 0x00,
            static_cast<unsigned char>(sysbyte >> 8), static_cast<unsigned char>(sysbyte),
            0xA5, 0x01, 0x07};
}

// Formats the system bytes as eight hex digits with the upper four zero, for example sybt(10)
// gives sybt=0000000a.
std::string sybt(int sysbyte) {
    char buf[32];
    snprintf(buf, sizeof buf, "sybt=0000%04x", sysbyte);
    return buf;
}

std::string read_file(const char *name) {
    FILE *fp = fopen(name, "rb");
    // A file that cannot be opened yields the text "<missing>", so tests can compare absence as a
    // string.
    if (!fp) return "<missing>";
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, fp)) > 0) s.append(buf, n);
    fclose(fp);
    return s;
}

// Lines of a CR LF file with each stamp checked and cut off.
std::vector<std::string> file_lines(const char *name) {
    const std::string s = read_file(name);
    std::vector<std::string> out;
    size_t at = 0;
    while (at < s.size()) {
        const size_t crlf = s.find("\r\n", at);
        // A trailing piece without CR LF is kept with a marker, so a missing terminator fails the
        // comparison instead of vanishing.
        if (crlf == std::string::npos) {
            out.push_back("<no CR LF>" + s.substr(at));
            break;
        }
        std::string line = s.substr(at, crlf - at);
        // The stamp is cut only where present; the seeded line "older" has none.
        if (is_stamp(line)) line = line.substr(STAMP_LEN);
        out.push_back(line);
        at = crlf + 2;
    }
    return out;
}

// Each test runs in its own temporary directory, because channel files named like ch2_log.log are
// written relative to the working directory; channel 1 is a SECS-I master, the others HSMS active,
// all with traffic logging on.
class DrvLog : public tvx_test::gui_test {
protected:
    void SetUp() override {
        gui_test::SetUp();
        ASSERT_NE(nullptr, getcwd(old_cwd_, sizeof old_cwd_));
        strcpy(dir_, "/tmp/tvx-drvlog-XXXXXX");
        ASSERT_NE(nullptr, mkdtemp(dir_));
        ASSERT_EQ(0, chdir(dir_));
        // Clears global tables another test may have left filled before the log thread starts.
        memset(setting_flag, 0, sizeof setting_flag);
        memset(ch_conf_tab, 0, sizeof ch_conf_tab);
        for (int ch = 0; ch <= TVX_MAX_CH; ch++) dvr_tab[ch].conf_ch = 0;
        // stop_thread sets this flag to end the thread, so it is cleared before starting one.
        drv_full_stop = 0;
        TVX_set_ch_log_flag(0);
        for (int ch = 1; ch <= TVX_MAX_CH; ch++) {
            ch_conf_tab[ch].kind = CH_HSMS_ACTIVE;
            setting_flag[ch][SF_TRAFFIC_LOG] = 1;
        }
        ch_conf_tab[1].kind = CH_SECS_MASTER;
        thid_ = drvlog_start();
        ASSERT_NE(0u, thid_);
    }

    void TearDown() override {
        stop_thread();
        TVX_set_ch_log_flag(0);
        memset(setting_flag, 0, sizeof setting_flag);
        memset(ch_conf_tab, 0, sizeof ch_conf_tab);
        for (int ch = 0; ch <= TVX_MAX_CH; ch++) dvr_tab[ch].conf_ch = 0;
        EXPECT_EQ(0, chdir(old_cwd_));
        std::string cmd = std::string("rm -rf ") + dir_;
        EXPECT_EQ(0, system(cmd.c_str()));
        gui_test::TearDown();
    }

    void stop_thread() {
        // The flag is set before the wake, so the woken thread sees it and exits.
        drv_full_stop = 1;
        drvlog_wake();
        if (thid_) {
            EXPECT_TRUE(plat_thread_join(thid_, 10000));
        }
        thid_ = 0;
        // The thread id reads 0 once the log thread has ended.
        EXPECT_EQ(0u, drvlog_thread_id());
    }

    void put(int ch, int type, const bytes &m) {
        drvlog_put_traffic(ch, type, m.data(), static_cast<int>(m.size()));
    }

    // Lines of the system log that hold part.
    std::vector<std::string> syslog_with(const std::string &part) {
        std::vector<std::string> out;
        for (const std::string &l : g().log.lines())
            if (l.find(part) != std::string::npos) out.push_back(l);
        return out;
    }

    char old_cwd_[4096];
    char dir_[64];
    tvx_thid thid_ = 0;
};

TEST_F(DrvLog, HeadOnlyWithoutChLogWritesOneLineAndNoFile) {
    // Header lines only; channel 1 is SECS-I, so the line shows dvid and blk.
    setting_flag[1][SF_LOG_HEAD] = 1;
    put(1, TLOG_RECV, s1f1(1, true));
    ASSERT_TRUE(g().log.wait_for(sybt(1), 5000));
    const std::vector<std::string> got = syslog_with("CH-1");
    ASSERT_EQ(1u, got.size());
    EXPECT_TRUE(is_stamp(got[0]));
    EXPECT_EQ(" CH-1 受 S1F1    len=0013 dvid=0001   WE blk=8001 sybt=00000001",
              got[0].substr(STAMP_LEN));
    // Without CH_LOG no channel file is made.
    EXPECT_EQ("<missing>", read_file("ch1_log.log"));
}

TEST_F(DrvLog, ChLogFileGetsListLinesWithCrLfAndAppends) {
    // A seeded line shows the channel file is appended to, not truncated.
    FILE *fp = fopen("ch2_log.log", "wb");
    ASSERT_NE(nullptr, fp);
    fputs("older\r\n", fp);
    fclose(fp);
    setting_flag[2][SF_LOG_HEAD] = 1;
    TVX_set_ch_log_flag(1);
    put(2, TLOG_SEND, s1f1(5));
    put(2, TLOG_RECV, s1f1(6));
    ASSERT_TRUE(g().log.wait_for(sybt(6), 5000));
    // HSMS lines show sessionID instead of dvid, and the body follows on its own indented line.
    const std::vector<std::string> want = {
        "older",
        " CH-2 送 S1F1    len=0013 sessionID=0001 W  sybt=00000005",
        "               <U1[1]=7>",
        " CH-2 受 S1F1    len=0013 sessionID=0001 W  sybt=00000006",
        "               <U1[1]=7>",
    };
    EXPECT_EQ(want, file_lines("ch2_log.log"));
    // Header only: the system log has the head lines alone.
    EXPECT_EQ(2u, syslog_with("CH-2").size());
    EXPECT_TRUE(syslog_with("<U1[1]=7>").empty());
}

TEST_F(DrvLog, SwitchingChLogOffClosesTheFiles) {
    TVX_set_ch_log_flag(1);
    put(3, TLOG_RECV, s1f1(1));
    ASSERT_TRUE(g().log.wait_for(sybt(1), 5000));
    ASSERT_EQ(2u, file_lines("ch3_log.log").size());
    // Removing the file lets the later check tell whether it is made anew.
    ASSERT_EQ(0, remove("ch3_log.log"));

    // The call returns the new value, 0 here and 1 below.
    EXPECT_EQ(0, TVX_set_ch_log_flag(0));
    EXPECT_EQ(0, TVX_get_ch_log_flag());
    put(4, TLOG_RECV, s1f1(2));
    ASSERT_TRUE(g().log.wait_for(sybt(2), 5000));
    EXPECT_EQ("<missing>", read_file("ch4_log.log"));

    // A file still open would have taken this entry; a closed one is made anew.
    EXPECT_EQ(1, TVX_set_ch_log_flag(1));
    put(3, TLOG_RECV, s1f1(3));
    ASSERT_TRUE(g().log.wait_for(sybt(3), 5000));
    const std::vector<std::string> lines = file_lines("ch3_log.log");
    ASSERT_EQ(2u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find(sybt(3)));
}

TEST_F(DrvLog, ChannelsWithoutFiles) {
    TVX_set_ch_log_flag(1);
    // Channels 9 and 10 get no file even with CH_LOG on; each line goes to the system log once.
    put(9, TLOG_RECV, s1f1(1));
    put(10, TLOG_RECV, s1f1(2));
    ASSERT_TRUE(g().log.wait_for(sybt(2), 5000));
    EXPECT_EQ("<missing>", read_file("ch9_log.log"));
    EXPECT_EQ("<missing>", read_file("ch10_log.log"));
    EXPECT_EQ(1u, syslog_with(sybt(1)).size());
}

TEST_F(DrvLog, EntriesThatAreNotQueued) {
    setting_flag[5][SF_TRAFFIC_LOG] = 0;
    put(5, TLOG_RECV, s1f1(1));   // logging off for the channel
    put(0, TLOG_RECV, s1f1(2));   // no such channel
    put(11, TLOG_RECV, s1f1(3));
    drvlog_put_line_event(5, TLOG_LINE_SEND, "ENQ");   // needs flags 10 and 0
    drvlog_put_line_event(6, TLOG_LINE_SEND, "EOT");   // flag 0 off
    // A count of 0 right after the calls shows they were refused when put, not dropped later.
    EXPECT_EQ(0, drvlog_queue_count());
    put(6, TLOG_RECV, s1f1(4));
    ASSERT_TRUE(g().log.wait_for(sybt(4), 5000));
    EXPECT_TRUE(syslog_with(sybt(1)).empty());
    // " - " appears only in line-event lines, so none was written.
    EXPECT_TRUE(syslog_with(" - ").empty());

    // At full stop nothing more is queued.
    drv_full_stop = 1;
    put(6, TLOG_RECV, s1f1(5));
    EXPECT_EQ(0, drvlog_queue_count());
    drv_full_stop = 0;
}

TEST_F(DrvLog, LineEvents) {
    setting_flag[1][SF_LOG_CODE] = 1;
    // Sets the starting time that the elapsed seconds at the end of each event line are measured
    // from.
    drvlog_mark_line_start(1);
    drvlog_put_line_event(1, TLOG_LINE_SEND, "ENQ");
    drvlog_put_line_event(1, TLOG_LINE_RECV, "TXT(3)");
    ASSERT_TRUE(g().log.wait_for("TXT(3)", 5000));
    const std::vector<std::string> got = syslog_with(" CH=1 ");
    ASSERT_EQ(2u, got.size());
    EXPECT_TRUE(is_stamp(got[0]));
    const std::string enq = " CH=1 送 - ENQ     ";
    const std::string txt = " CH=1 受 - TXT(3)  ";
    ASSERT_EQ(enq, got[0].substr(STAMP_LEN, enq.size()));
    ASSERT_EQ(txt, got[1].substr(STAMP_LEN, txt.size()));
    // Both follow at once: well under a second since the previous event.
    EXPECT_EQ("0.0 (s) ", got[0].substr(STAMP_LEN + enq.size()));
    EXPECT_EQ("0.0 (s) ", got[1].substr(STAMP_LEN + txt.size()));
}

TEST_F(DrvLog, LoggedChannelNumber) {
    // Passive channel 3 serving its connections itself keeps its number;
    // otherwise the configuration channel's number is shown.
    ch_conf_tab[3].kind = CH_HSMS_PASSIVE;
    ch_conf_tab[3].hsms_flags = HSF_ANY_CLIENT | HSF_DISPCH;
    dvr_tab[3].conf_ch = 5;
    ch_conf_tab[4].kind = CH_HSMS_PASSIVE;
    ch_conf_tab[4].hsms_flags = HSF_ANY_CLIENT;
    dvr_tab[4].conf_ch = 6;
    ch_conf_tab[7].kind = CH_HSMS_REMOTE;
    dvr_tab[7].conf_ch = 4;
    put(3, TLOG_RECV, s1f1(1));
    put(4, TLOG_RECV, s1f1(2));
    put(7, TLOG_RECV, s1f1(3));
    ASSERT_TRUE(g().log.wait_for(sybt(3), 5000));
    // Channel 3 has HSF_DISPCH and keeps its number; channel 4 lacks it and shows its
    // configuration channel 6; remote channel 7 shows 4.
    EXPECT_NE(std::string::npos, syslog_with(sybt(1)).at(0).find(" CH-3 "));
    EXPECT_NE(std::string::npos, syslog_with(sybt(2)).at(0).find(" CH-6 "));
    EXPECT_NE(std::string::npos, syslog_with(sybt(3)).at(0).find(" CH-4 "));
}

TEST_F(DrvLog, FullQueueLosesTheOldestRecords) {
    setting_flag[2][SF_LOG_HEAD] = 1;
    // The log thread blocks on its first line while the queue fills.
    g().log.hold(true);
    put(2, TLOG_RECV, s1f1(0));
    // Waits until the thread has taken record 0 and is blocked writing it.
    for (int i = 0; i < 200 && drvlog_queue_count() != 0; i++) plat_sleep(5);
    ASSERT_EQ(0, drvlog_queue_count());
    // Records 1 to 6 and the last one show in the log; the ones between are
    // HSMS frames that are not data (SType 5), which write nothing.
    const int extra = 5, last = TLOG_QUEUE_SIZE + extra;
    bytes quiet = s1f1(0);
    // Byte 5 set to 5 turns the copy into a frame that is not data.
    quiet[5] = 5;
    for (int i = 1; i <= last; i++) {
        if (i <= extra + 1 || i == last) put(2, TLOG_RECV, s1f1(i));
        else put(2, TLOG_RECV, quiet);
    }
    // Of the TLOG_QUEUE_SIZE + 5 records put, the oldest five are lost, leaving record 6 through
    // the last; with the quiet frames writing nothing, the log shows only records 0, 6 and the
    // last.
    EXPECT_EQ(TLOG_QUEUE_SIZE, drvlog_queue_count());
    g().log.hold(false);
    ASSERT_TRUE(g().log.wait_for(sybt(last), 10000));
    const std::vector<std::string> got = syslog_with(" CH-2 ");
    ASSERT_EQ(3u, got.size());
    EXPECT_NE(std::string::npos, got[0].find(sybt(0)));
    EXPECT_NE(std::string::npos, got[1].find(sybt(extra + 1)));
    EXPECT_NE(std::string::npos, got[2].find(sybt(last)));
}

TEST_F(DrvLog, FullStopFreesWhatIsLeftAndARestartWorks) {
    g().log.hold(true);
    put(2, TLOG_RECV, s1f1(0));
    for (int i = 0; i < 200 && drvlog_queue_count() != 0; i++) plat_sleep(5);
    for (int i = 1; i <= 10; i++) put(2, TLOG_RECV, s1f1(i));
    // Record 0 is held by the blocked thread, so exactly the ten new records are queued.
    EXPECT_EQ(10, drvlog_queue_count());
    // Full stop with records still queued: the thread frees them without logging, so record 10
    // never appears.
    drv_full_stop = 1;
    drvlog_wake();
    g().log.hold(false);
    ASSERT_TRUE(plat_thread_join(thid_, 10000));
    thid_ = 0;
    EXPECT_EQ(0u, drvlog_thread_id());
    EXPECT_EQ(0, drvlog_queue_count());
    EXPECT_TRUE(syslog_with(sybt(10)).empty());

    drv_full_stop = 0;
    thid_ = drvlog_start();
    ASSERT_NE(0u, thid_);
    // A second start while the thread runs returns the same id.
    EXPECT_EQ(thid_, drvlog_start());
    put(2, TLOG_RECV, s1f1(11));
    EXPECT_TRUE(g().log.wait_for(sybt(11), 5000));
}

TEST_F(DrvLog, HexDumpRows) {
    unsigned char data[20];
    for (int i = 0; i < 20; i++) data[i] = static_cast<unsigned char>(i * 13);
    g().log.reset();
    // Twenty bytes make two rows: sixteen per row with a dash after the eighth, then the last four
    // at offset 0010 in hex.
    E_hex_dump("header : ", data, 20);
    const std::vector<std::string> got = g().log.lines();
    ASSERT_EQ(3u, got.size());
    const std::vector<std::string> want = {
        "header : ",
        "0000 : 00 0d 1a 27 34 41 4e 5b - 68 75 82 8f 9c a9 b6 c3 ",
        "0010 : d0 dd ea f7 ",
    };
    // The first 15 characters of each log line are skipped before the text is compared.
    for (size_t i = 0; i < want.size(); i++) EXPECT_EQ(want[i], got[i].substr(15)) << i;
}

TEST_F(DrvLog, PrintfLogIsFormattedAndDiscarded) {
    g().log.reset();
    // A string nine times drv_g.max_length is formatted; the call and ClosePrintfLog must leave
    // the system log empty.
    const std::string big(static_cast<size_t>(drv_g.max_length) * 9, 'x');
    L_printf("%s %d", big.c_str(), 7);
    ClosePrintfLog();
    EXPECT_EQ(0u, g().log.count());
}

}  // namespace
