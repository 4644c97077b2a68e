// Channel commands, receive manager, report file and message editing end to
// end: two projects of ours in one process, a host on channel 1 (HSMS
// active) and an equipment on channel 2 (HSMS passive), over loopback from
// the shipped sample communication definition file; the shipped example
// projects among them.
#include "exec_int.h"
#include "prj_runner.h"
#include "recvmgr.h"
#include "tvxcomm.h"

#include <string.h>

#include <chrono>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using tvx_test::engine_test;
using tvx_test::project_run;
using tvx_test::read_file;
using tvx_test::loaded_project;
using tvx_test::exec_ends;
using tvx_test::wait_exec_ends;

class chan_test : public engine_test {
protected:
    void SetUp() override {
        engine_test::SetUp();
        ASSERT_EQ(tvx_test::setup_sample_comm(30), 0);
        g().broker.on(WM_MANIF_REQ, [this](const tvx_test::received &m) -> tvx_lresult {
            if (m.wparam == 15 && m.lparam) {
                const ui_request *r = (const ui_request *)m.lparam;
                std::lock_guard<std::mutex> lk(mu_);
                notices_.push_back({(int)r->w[0], (int)r->w[4], (int)r->w[5], (int)r->w[6],
                                    (int)r->w[7]});
            }
            return 0;
        });
    }
    void TearDown() override {
        XAPI_terminate_comm_driver();
        engine_test::TearDown();
    }
    struct notice {
        int prj, ch, dir, stream, function;
    };
    std::vector<notice> notices() {
        std::lock_guard<std::mutex> lk(mu_);
        return notices_;
    }
    // Channel, direction, stream and function of one project's notices.
    std::vector<std::vector<int>> notices_of(int prj) {
        std::vector<std::vector<int>> v;
        for (const notice &n : notices())
            if (n.prj == prj)
                v.push_back({n.ch, n.dir, n.stream, n.function});
        return v;
    }

private:
    std::mutex mu_;
    std::vector<notice> notices_;
};

// The host's kind-15 notices of one run of the example projects: channel,
// direction, stream and function; the equipment's are their mirror on
// channel 2.
const std::vector<std::vector<int>> kHostNotices = {{1, 1, 10, 3}, {1, 1, 1, 1},  {1, 0, 1, 2},
                                                    {1, 1, 1, 3},  {1, 0, 1, 4},  {1, 1, 2, 17},
                                                    {1, 0, 2, 18}, {1, 1, 2, 41}, {1, 0, 2, 42}};

std::vector<std::vector<int>> equipment_notices(const std::vector<std::vector<int>> &host) {
    std::vector<std::vector<int>> eq;
    for (auto n : host)
        eq.push_back({2, 1 - n[1], n[2], n[3]});
    return eq;
}

// The host's report file after one run of the example projects.
std::string host_report_pattern() {
    std::string t = " \\(\\d\\d\\.\\d\\d \\d\\d:\\d\\d:\\d\\d\\)\r\n";
    return "S10F3 -1-> S" + t + ",L  : 2\r\n,B  : TID\\[1\\], x00\r\n,A  : TEXT\\[5\\], \"HELLO\"\r\n" +
           "S1F1 -1-> S" + t +
           "S1F2 <-1- R" + t + ",L  : 2\r\n,A  : MDLN\\[6\\], \"TALVEX\"\r\n"
           ",A  : SOFTREV\\[4\\], \"V3\\.0\"\r\n" +
           "S1F3 -1-> S" + t + ",L  : 2\r\n,U4 : SVID\\[4\\], 1001\r\n"
           ",U4 : SVID2\\[4\\], 1002\r\n" +
           "S1F4 <-1- R" + t + ",L  : 2\r\n,U4 : SV\\[4\\], 25\r\n,U4 : SV2\\[4\\], 50\r\n" +
           "S2F17 -1-> S" + t +
           "S2F18 <-1- R" + t + ",A  : TIME\\[16\\], \"2026121301000000\"\r\n" +
           "S2F41 -1-> S" + t + ",L  : 2\r\n,A  : RCMD\\[5\\], \"START\"\r\n,L  : 0\r\n" +
           "S2F42 <-1- R" + t + ",L  : 2\r\n,B  : HCACK\\[1\\], x00\r\n,L  : 0\r\n";
}

// Loads the equipment (1) and the host (0), starts both, waits for the
// host's end and stops the equipment.
void run_host_against_equipment(tvx_test::gui &g, const std::string &host_prj, const std::string &eq_prj) {
    loaded_project eq(g, 1, eq_prj);
    loaded_project host(g, 0, host_prj);
    ASSERT_TRUE(eq.ok);
    ASSERT_TRUE(host.ok);
    ASSERT_EQ(XAPI_exec(1, 0), 0);
    ASSERT_EQ(XAPI_exec(1, 1), 0);
    ASSERT_EQ(XAPI_exec(0, 0), 0);
    ASSERT_EQ(XAPI_exec(0, 1), 0);
    bool host_ended = wait_exec_ends(g, 0, 2, 20000);
    EXPECT_TRUE(host_ended);
    if (!host_ended)
        for (const auto &l : g.log.lines())
            ADD_FAILURE() << l;
    EXPECT_EQ(exec_ends(g, 1), 0) << "the equipment runs until it is stopped";
    ASSERT_EQ(XAPI_exec(1, 4), 0);
    EXPECT_TRUE(wait_exec_ends(g, 1, 2, 10000));
}

void expect_no_error_lines(tvx_test::gui &g) {
    for (const auto &l : g.log.lines()) {
        EXPECT_EQ(l.find("cmd_no_proc"), std::string::npos) << l;
        EXPECT_EQ(l.find("!!"), std::string::npos) << l;
    }
}

// The shipped example projects, run twice in one process: the
// host sends its primaries and ends, the equipment's generated receive
// program answers until the equipment is stopped. The host's report file
// holds every message sent and received, the second run's after the
// first's.
TEST_F(chan_test, example_host_and_equipment_run_against_each_other) {
    tvx_test::copy_example("host");
    tvx_test::copy_example("equipment");
    for (int run = 0; run < 2; run++) {
        SCOPED_TRACE(run);
        g().panel.reset();
        g().log.reset();
        ASSERT_NO_FATAL_FAILURE(run_host_against_equipment(g(), "host.prj", "equipment.prj"));
        auto reps = g().panel.messages(WM_REPORT_FILE);
        ASSERT_EQ(reps.size(), 1u);
        EXPECT_EQ(reps[0].lparam, run == 0 ? 0 : 9);  // the records already there
        expect_no_error_lines(g());
        std::string one = host_report_pattern();
        std::string rep = read_file("host.rep");
        EXPECT_TRUE(std::regex_match(rep, std::regex(run == 0 ? one : one + one))) << rep;
    }
    // Kind-15 notices of both runs: host and equipment interleave in time,
    // each in its own order.
    auto twice = [](std::vector<std::vector<int>> v) {
        auto w = v;
        w.insert(w.end(), v.begin(), v.end());
        return w;
    };
    EXPECT_EQ(notices_of(0), twice(kHostNotices));
    EXPECT_EQ(notices_of(1), twice(equipment_notices(kHostNotices)));
}

// The example projects as made on Windows and copied here into a folder
// named in Japanese: the folder and the files under their UTF-8 names,
// the project files naming them in Shift-JIS (some of whose second bytes
// are '\'); the equipment's files differ in letter case from its project
// file. Both load by their full names with the folder current, as the run
// panel opens them, and run against each other; the folder afterwards
// holds the same names and what the run adds, under UTF-8 names.
TEST_F(chan_test, projects_in_a_japanese_folder_run_against_each_other) {
    const std::string host = dir() + "/" + u8"ドキュメント";
    ASSERT_TRUE(std::filesystem::create_directory(host));
    auto copy = [&](const char *example, const std::string &to) {
        std::filesystem::copy_file(tvx_test::shipped_file(std::string("examples/") + example), host + "/" + to);
    };
    copy("host/host.msg", u8"テスト.msg");
    copy("host/host_main.pro", u8"装置.pro");
    copy("equipment/equipment.msg", u8"表示.MSG");
    copy("equipment/equipment_main.pro", u8"ソース.PRO");
    copy("equipment/equipment_recv.pro", u8"予定.Pro");
    std::ofstream(host + "/" + u8"テスト.prj", std::ios::binary)
        << "$PROJ テスト\r\n$MODE AUTO\r\n$SIDE 0\r\n$CHNO 1\r\n$MSG_FILE テスト.msg\r\n"
           "$PROG_FILE 装置.pro\r\n$PU_NAME main\r\n$END";
    std::ofstream(host + "/" + u8"表示.prj", std::ios::binary)
        << "$PROJ 表示\r\n$MODE AUTO\r\n$SIDE 1\r\n$CHNO 2\r\n$MSG_FILE 表示.msg\r\n"
           "$PROG_FILE ソース.pro\r\n$PROG_FILE 予定.pro\r\n$PU_NAME main\r\n$PU_NAME recv\r\n$END";
    std::set<std::string> before;
    for (const auto &e : std::filesystem::directory_iterator(host))
        before.insert(e.path().filename().string());
    std::filesystem::current_path(host);

    ASSERT_NO_FATAL_FAILURE(
        run_host_against_equipment(g(), dir() + "/ドキュメント/テスト.prj", dir() + "/ドキュメント/表示.prj"));
    expect_no_error_lines(g());
    EXPECT_EQ(notices_of(0), kHostNotices);
    EXPECT_EQ(notices_of(1), equipment_notices(kHostNotices));
    std::string rep = read_file(host + "/host.rep");
    EXPECT_TRUE(std::regex_match(rep, std::regex(host_report_pattern()))) << rep;

    std::set<std::string> after;
    for (const auto &e : std::filesystem::directory_iterator(host))
        after.insert(e.path().filename().string());
    // The compiled messages and their lists, the host's report, and the
    // scratch message file of the equipment's DEF_MSG lines.
    std::set<std::string> want = before;
    want.insert({u8"テスト.MOB", u8"テスト.MSR", u8"表示.MOB", u8"表示.MSR", "host.rep", "&&msg.msg", "&&msg.MOB",
                 "&&msg.MSR"});
    EXPECT_EQ(after, want);
}

}  // namespace

// ---- the receive manager on a live channel ------------------------------------------

namespace {

const char *kEvents =
    "EV S6F11 W\n<L\n  <U4[4] DATAID = 0>\n  <U4[4] CEID = 0>\n  <A[3] TXT = \"abc\">\n>\n\\\n"
    "ACK S6F12\n<B[1] ACKC6 = 0>\n\\\n"
    "HELLO S1F1 W\n\\\n";

typedef std::vector<uint8_t> bytes;

bytes header(int stream, int function, bool w, uint32_t sys) {
    return {0, 0, (uint8_t)(stream | (w ? 0x80 : 0)), (uint8_t)function, 0, 0,
            (uint8_t)(sys >> 24), (uint8_t)(sys >> 16), (uint8_t)(sys >> 8), (uint8_t)sys};
}

void put_u4(bytes &b, uint32_t v) {
    b.insert(b.end(), {0xB1, 4, (uint8_t)(v >> 24), (uint8_t)(v >> 16), (uint8_t)(v >> 8),
                       (uint8_t)v});
}

bytes s6f11(uint32_t ceid, const char *txt, uint32_t sys) {
    bytes b = header(6, 11, true, sys);
    b.insert(b.end(), {0x01, 3});
    put_u4(b, sys);  // DATAID tells the messages apart (the driver numbers them)
    put_u4(b, ceid);
    b.push_back(0x41);
    b.push_back((uint8_t)strlen(txt));
    b.insert(b.end(), txt, txt + strlen(txt));
    return b;
}

uint32_t ceid_of(const uint8_t *m) {
    // header, list head, DATAID item, then the CEID item's data
    const uint8_t *d = m + 10 + 2 + 6 + 2;
    return (uint32_t)d[0] << 24 | d[1] << 16 | d[2] << 8 | d[3];
}

uint32_t dataid_of(const uint8_t *m) {
    const uint8_t *d = m + 10 + 2 + 2;
    return (uint32_t)d[0] << 24 | d[1] << 16 | d[2] << 8 | d[3];
}

// One wait of a receive command, as the channel commands hold it.
struct waiter {
    std::vector<uint8_t> buf;
    int32_t len = 0, result = -99;
    plat_event *ev;
    waiter() : buf((size_t)max_msg_size), ev(plat_event_create(true, false)) {}
    ~waiter() { plat_event_destroy(ev); }
    bool done(int ms) { return plat_event_wait(ev, ms) == PLAT_WAIT_OK; }
};

class rcv_test : public chan_test {
protected:
    void SetUp() override {
        chan_test::SetUp();
        prj_.reset(new project_run(g(), 0, {{"DEF_PU main, \"m\", @error", "COMMENT \"\""}},
                                   kEvents));
        ASSERT_TRUE(prj_->loaded());
        prj_tab[0]->run_state = 2;  // running, as far as the services ask
        ASSERT_EQ(TVX_Open(2), 0);
        ASSERT_EQ(TVX_Open(1), 0);
        ASSERT_TRUE(connected());
        start_recv_service(1, 0, 0);
    }
    void TearDown() override {
        stop_recv_service(1);
        TVX_Close(1);
        TVX_Close(2);
        prj_tab[0]->run_state = 1;
        prj_.reset();
        chan_test::TearDown();
    }
    bool connected() {
        for (int i = 0; i < 500; i++) {
            if (TVX_ck_ch_state(1) == 0 && TVX_ck_ch_state(2) == 0)
                return true;
            plat_sleep(10);
        }
        return false;
    }
    // The peer (channel 2) sends to channel 1.
    void peer_send(const bytes &m) { ASSERT_EQ(TVX_Send(2, m.data(), (int)m.size(), nullptr), 0); }
    int plain(waiter &w) { return request_receive(1, 0, 0, w.buf.data(), &w.len, &w.result, w.ev); }
    int desig(waiter &w, const char *item, const char *value, int seconds) {
        const char *names[3] = {item, nullptr, nullptr};
        const char *values[3] = {value, nullptr, nullptr};
        return request_desig_receive(1, 0, 0, "EV", names, values, w.buf.data(), &w.len,
                                     &w.result, w.ev, seconds);
    }
    // Waits until channel 1's service has queued n more messages: none is
    // left in the driver.
    void settle() {
        int len = 0;
        for (int i = 0; i < 300 && TVX_RecvCk(1, &len); i++)
            plat_sleep(10);
        plat_sleep(50);
    }

    std::unique_ptr<project_run> prj_;
};

TEST_F(rcv_test, unclaimed_messages_keep_the_sixteen_newest_in_arrival_order) {
    for (uint32_t i = 1; i <= 17; i++)
        peer_send(s6f11(i, "abc", 100 + i));
    settle();
    std::vector<uint32_t> got;
    for (int i = 0; i < 17; i++) {
        waiter w;
        ASSERT_EQ(plain(w), 0);
        if (!w.done(i < 16 ? 2000 : 200)) {
            // the seventeenth finds nothing: CLOSE ends it below
            EXPECT_EQ(i, 16);
            stop_recv_service(1);
            ASSERT_TRUE(w.done(2000));
            EXPECT_EQ(w.result, -1);
            break;
        }
        ASSERT_EQ(w.result, 0);
        ASSERT_GE(w.len, 26);
        got.push_back(ceid_of(w.buf.data()));
    }
    std::vector<uint32_t> want;
    for (uint32_t i = 2; i <= 17; i++)
        want.push_back(i);
    EXPECT_EQ(got, want);
}

TEST_F(rcv_test, designated_waits_pick_their_primary_and_plain_waits_go_in_slot_order) {
    waiter by_ceid, by_text, by_def, first, second;
    ASSERT_EQ(desig(by_ceid, "CEID", "300", 0), 0);
    ASSERT_EQ(desig(by_text, "TXT", "XYZ", 0), 0);
    ASSERT_EQ(plain(first), 0);
    ASSERT_EQ(plain(second), 0);
    // A secondary carrying the same bytes goes to a plain wait, never to a
    // designated one; CEID 200 and a text in other case neither.
    bytes sec = s6f11(300, "XYZ", 1);
    sec[2] = 6, sec[3] = 12;
    peer_send(sec);
    peer_send(s6f11(200, "xyz", 2));
    peer_send(s6f11(300, "abc", 3));
    peer_send(s6f11(7, "XYZ", 4));
    ASSERT_TRUE(by_ceid.done(3000));
    ASSERT_TRUE(by_text.done(3000));
    ASSERT_TRUE(first.done(3000));
    ASSERT_TRUE(second.done(3000));
    EXPECT_EQ(by_ceid.result, 0);
    EXPECT_EQ(ceid_of(by_ceid.buf.data()), 300u);
    EXPECT_EQ(dataid_of(by_ceid.buf.data()), 3u);
    EXPECT_EQ(dataid_of(by_text.buf.data()), 4u);
    EXPECT_EQ(first.buf[3], 12);   // the secondary, first in the lower slot
    EXPECT_EQ(dataid_of(second.buf.data()), 2u);   // CEID 200
    // With no condition the definition alone decides; a name without a
    // value is left out the same way.
    ASSERT_EQ(desig(by_def, "CEID", nullptr, 0), 0);
    peer_send(s6f11(5, "abc", 9));
    ASSERT_TRUE(by_def.done(3000));
    EXPECT_EQ(dataid_of(by_def.buf.data()), 9u);
    // Refusals: unknown definition or item.
    waiter bad;
    const char *names[3] = {"NOPE", nullptr, nullptr};
    const char *none[3] = {};
    EXPECT_EQ(request_desig_receive(1, 0, 0, "EV", names, none, bad.buf.data(), &bad.len,
                                    &bad.result, bad.ev, 0), -1);
    EXPECT_EQ(request_desig_receive(1, 0, 0, "NOSUCH", none, none, bad.buf.data(), &bad.len,
                                    &bad.result, bad.ev, 0), -1);
    EXPECT_TRUE(g().log.contains("   !! Item NOPE is not found in EV message."));
    EXPECT_TRUE(g().log.contains("    !! NOSUCH not found"));
}

TEST_F(rcv_test, designated_time_out_ends_the_wait_with_15) {
    waiter w;
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(desig(w, "CEID", "999", 2), 0);
    peer_send(s6f11(1, "abc", 1));
    ASSERT_TRUE(w.done(6000));
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(w.result, 15);
    EXPECT_GE(s, 1.9);
    EXPECT_LT(s, 5.0);
}

TEST_F(rcv_test, open_close_cycles_end_each_service_once_and_leave_no_thread) {
    stop_recv_service(1);
    int threads = plat_thread_running_count();
    g().log.reset();
    for (int i = 0; i < 100; i++) {
        start_recv_service(1, 0, 0);
        waiter w;
        ASSERT_EQ(plain(w), 0) << i;
        peer_send(s6f11(i, "abc", i));
        ASSERT_TRUE(w.done(3000)) << i;
        ASSERT_EQ(w.result, 0) << i;
        stop_recv_service(1);
        EXPECT_EQ(XAPI_get_rcvmgr_thid(1), 0xFFFFFFFFu) << i;
    }
    int ends = 0;
    for (const auto &l : g().log.lines())
        ends += l.find("    ( end of recv service CH-1 )") != std::string::npos;
    EXPECT_EQ(ends, 100);
    // A stop returns once the service has ended; its thread may still be
    // returning from its function for a moment.
    for (int i = 0; i < 2000 && plat_thread_running_count() != threads; i++)
        plat_sleep(1);
    EXPECT_EQ(plat_thread_running_count(), threads);
    waiter none;
    EXPECT_EQ(plain(none), -1);  // no service
    start_recv_service(1, 0, 0);
}

}  // namespace

// ---- projects against a peer channel driven by the test -----------------------------

namespace {

// Channel 2 opened by the test as the peer of a project's channel 1.
class peer_test : public chan_test {
protected:
    void SetUp() override {
        chan_test::SetUp();
        ASSERT_EQ(TVX_Open(2), 0);
    }
    void TearDown() override {
        TVX_Close(2);
        chan_test::TearDown();
    }
    void peer_send_msg(const bytes &m) {
        ASSERT_EQ(TVX_Send(2, m.data(), (int)m.size(), nullptr), 0);
    }
    bool peer_connected(int ms = 5000) {
        for (int i = 0; i < ms / 10; i++) {
            if (TVX_ck_ch_state(2) == 0)
                return true;
            plat_sleep(10);
        }
        return false;
    }
    // The next message the peer receives; empty on time-out.
    bytes peer_recv(int ms = 5000) {
        int len = 0;
        for (int i = 0; i < ms / 5 && !TVX_RecvCk(2, &len); i++)
            plat_sleep(5);
        bytes b((size_t)max_msg_size);
        if (TVX_Recv(2, b.data(), (int)b.size(), &len, nullptr) != 0)
            return {};
        b.resize((size_t)len);
        return b;
    }
};

std::vector<std::string> host_head() {
    return {"DEF_PU main, \"host\", @error", "DEF_VAR st, INT32, 1, \"0\"", "OPEN 1",
            "LABEL wait", "CH_CHECK 1, st", "IF st, =, 0", "  GOTO go", "ENDIF", "GOTO wait",
            "LABEL go"};
}

TEST_F(peer_test, trigger_notifies_once_per_matching_message_while_rearmed_from_another_thread) {
    const int pairs = 30;
    std::vector<std::string> prog = host_head();
    for (int i = 0; i < 2 * pairs; i++)
        prog.push_back("RECEIVE 1, @rmsg");
    project_run host(g(), 0, {prog}, kEvents);
    ASSERT_TRUE(host.loaded());
    ASSERT_EQ(host.prepare(), 0);
    ASSERT_EQ(host.start(), 0);
    ASSERT_TRUE(peer_connected());
    // Armed before the first message, then again and again meanwhile.
    ASSERT_EQ(XAPI_set_wait_msg(g().console.hwnd(), WM_TRIGGER_MET, 0, "S6F11", "CEID", "300", "",
                                ""),
              0);
    std::atomic<bool> arming{true};
    std::atomic<int> refused{0};
    std::thread gui([&] {
        while (arming)
            if (XAPI_set_wait_msg(g().console.hwnd(), WM_TRIGGER_MET, 0, "S6F11", "CEID", "300",
                                  "", "") != 0)
                refused++;
    });
    // Paced, so that the unclaimed queue (16) never overflows.
    for (int i = 0; i < pairs; i++) {
        peer_send_msg(s6f11(300, "abc", (uint32_t)i));
        peer_send_msg(s6f11(200, "abc", (uint32_t)i));
        plat_sleep(20);
    }
    bool ended = host.wait_end(2, 20000);
    arming = false;
    gui.join();
    ASSERT_TRUE(ended);
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(g().console.count(WM_TRIGGER_MET), pairs);
    // Released at the PU's end: nothing armed, nothing sent.
    wait_hook_release(0);
    bytes m = s6f11(300, "abc", 1);
    EXPECT_EQ(check_wait_msg(0, 0, 0, m.data(), (int)m.size()), -1);
    // A refused arming disarms.
    EXPECT_EQ(XAPI_set_wait_msg(g().console.hwnd(), WM_TRIGGER_MET, 0, "S6F11", "", "", "", ""), 0);
    EXPECT_EQ(XAPI_set_wait_msg(g().console.hwnd(), WM_TRIGGER_MET, 0, "junk", "", "", "", ""), -1);
    EXPECT_EQ(check_wait_msg(0, 0, 0, m.data(), (int)m.size()), -1);
    EXPECT_EQ(XAPI_set_wait_msg(g().console.hwnd(), WM_TRIGGER_MET, 8, "S6F11", "", "", "", ""), -1);
}

TEST_F(peer_test, built_and_edited_messages_reach_the_peer_byte_for_byte) {
    const char *msgs =
        "FIX8 S2F13 W\n<A[8] TXT = \"x\">\n\\\n"
        "TIMED S2F17 W\n<L\n  <A[16] @TIME = \"YYYYMMDDHHNNSSCC\">\n  <U4[4] N = 5>\n>\n\\\n"
        "MULTI S2F15 W\n<L\n  <U2[2] A = 1>\n  <A[4] B = \"xy\">\n  <U4[4] C = 7>\n>\n\\\n";
    std::vector<std::string> prog = host_head();
    for (const char *l :
         {"DEF_VAR slot, INT32, 1, \"-1\"", "DEF_VAR h, INT32, 5, \"-1\"",
          "DEF_VAR hd, INT32, 1, \"0\"", "DEF_VAR hw, INT32, 1, \"0\"",
          "DEF_VAR hs, INT32, 1, \"0\"", "DEF_VAR hf, INT32, 1, \"0\"",
          "DEF_VAR hb, UINT32, 1, \"0\"", "DEF_VAR txt, CHAR, 16, \"\"", "DEF_VAR tiny, CHAR, 3, \"\"",
          "DEF_VAR code, INT32, 1, \"0\"", "DEF_VAR size, INT32, 1, \"0\"",
          "DEF_MSG slot, BUILT, S7F1, 1, 0", "ADD_MSG_ITEM slot, \"\", 0, 2, \"\"",
          "ADD_MSG_ITEM slot, PPID, 3, 4, \"AB12\"", "ADD_MSG_ITEM slot, LEN, 11, 1, \"77\"",
          "DEF_MSG_END slot", "SEND 1, BUILT",
          "SET_MSG @smsg, FIX8", "PUT_ITEM_S @smsg, FIX8, TXT, 0, 1, \"ABC\"",
          "PUT_SYBT @smsg, 4660", "SEND 1, @smsg",
          "GET_HEAD @smsg, hd, hw, hs, hf, hb", "GET_ITEM_S @smsg, FIX8, TXT, 0, 8, txt",
          "GET_ITEM_S @smsg, FIX8, TXT, 0, 8, tiny", "GET_ITEM_CODE @smsg, 1, code, size", "SEND 1, TIMED",
          // items written by their position (the list is position 1)
          "DEF_VAR big, UINT32, 1, \"70000\"", "DEF_MSG_VAR pm, MULTI", "SET_MSG pm, MULTI",
          "PUT_ITEM_P pm, MULTI, 2, 0, 1, \"513\"", "PUT_ITEM_P pm, MULTI, 3, 0, 1, \"hi\"",
          "PUT_ITEM_P pm, MULTI, 4, 0, 1, big", "SEND 1, pm",
          // The project's end closes channel 1, and the peer can then read
          // nothing more: it ends only once the peer has read all three.
          "RECEIVE 1, @rmsg"})
        prog.push_back(l);
    project_run host(g(), 0, {prog}, msgs);
    ASSERT_TRUE(host.loaded());
    if (host.prepare() != 0)
        for (const auto &l : g().log.lines())
            if (l.find("!") != std::string::npos)
                ADD_FAILURE() << l;
    ASSERT_EQ(host.start(), 0);
    ASSERT_TRUE(peer_connected());
    bytes built = peer_recv();
    bytes fixed = peer_recv();
    bytes timed = peer_recv();
    bytes by_pos = peer_recv();
    peer_send_msg(s6f11(1, "end", 1));
    ASSERT_TRUE(host.wait_end(2, 10000));
    ASSERT_GE(built.size(), 10u);
    EXPECT_EQ(bytes(built.begin() + 2, built.begin() + 4), (bytes{0x87, 1}));
    EXPECT_EQ(bytes(built.begin() + 10, built.end()),
              (bytes{0x01, 0x02, 0x41, 0x04, 'A', 'B', '1', '2', 0xB1, 0x04, 0, 0, 0, 77}));
    ASSERT_GE(fixed.size(), 10u);
    EXPECT_EQ(bytes(fixed.begin() + 10, fixed.end()),
              (bytes{0x41, 0x08, 'A', 'B', 'C', ' ', ' ', ' ', ' ', ' '}));
    EXPECT_EQ(host.num("hw"), 128);
    EXPECT_EQ(host.num("hs"), 2);
    EXPECT_EQ(host.num("hf"), 13);
    EXPECT_EQ(host.num("hb"), 4660);
    EXPECT_EQ(host.text("txt"), "ABC     ");
    EXPECT_EQ(host.text("tiny"), "ABC     ");  // its 3-byte area grown
    EXPECT_EQ(host.num("code"), 0x40);
    EXPECT_EQ(host.num("size"), 8);
    // The @TIME item: today's date in the pattern, the rest untouched.
    ASSERT_GE(timed.size(), 10u + 2 + 18 + 6);
    char today[16];
    FormatDateTime(today, "YYYYMMDD");
    std::string t((const char *)timed.data() + 14, 16);
    EXPECT_EQ(t.substr(0, 8), today) << t;
    for (char c : t)
        EXPECT_TRUE(c >= '0' && c <= '9') << t;
    EXPECT_EQ(timed.back(), 5);
    ASSERT_GE(by_pos.size(), 10u);
    EXPECT_EQ(bytes(by_pos.begin() + 2, by_pos.begin() + 4), (bytes{0x82, 15}));
    EXPECT_EQ(bytes(by_pos.begin() + 10, by_pos.end()),
              (bytes{0x01, 0x03, 0xA9, 0x02, 0x02, 0x01, 0x41, 0x04, 'h', 'i', ' ', ' ', 0xB1,
                     0x04, 0x00, 0x01, 0x11, 0x70}));
    for (const auto &l : g().log.lines())
        EXPECT_EQ(l.find("!!"), std::string::npos) << l;
}

// Message edits that cannot be done end the unit with their text and
// change nothing.
TEST_F(chan_test, message_edits_refuse_empty_messages_small_variables_and_bad_items) {
    const char *msgs = "MULTI S2F15 W\n<L\n  <U2[2] A = 1>\n  <U4[4] C = 7>\n>\n\\\n";
    struct row {
        const char *line;
        const char *log;
    } rows[] = {
        {"GET_DVID @smsg, dv", "Message variable specified, is vacant."},
        {"GET_DVID MULTI, small", "Size of variable is not enough to save data."},
        {"PUT_ITEM_P pm, MULTI, 9, 0, 1, big", "    !! PUT_ITEM_P : msg name or msg item postion error"},
        {"PUT_ITEM_P pm, @rmsg, 2, 0, 1, big", "   !!! You can't use @rmsg as prototype message"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.line);
        g().log.reset();
        project_run p(g(), 0, {{"DEF_PU main, \"m\", @error", "DEF_VAR dv, INT32, 1, \"-9\"",
                                "DEF_VAR small, INT8, 1, \"-9\"", "DEF_VAR big, UINT32, 1, \"5\"",
                                "DEF_VAR after, INT32, 1, \"0\"", "DEF_MSG_VAR pm, MULTI",
                                "SET_MSG pm, MULTI", r.line, "SET after, 1"}},
                      msgs);
        ASSERT_TRUE(p.loaded());
        ASSERT_TRUE(p.run());
        EXPECT_TRUE(g().log.contains(r.log));
        EXPECT_EQ(p.num("after"), 0);
        EXPECT_EQ(p.num("dv"), -9);
        EXPECT_EQ(p.num("small"), -9);
        smsg_info *pm = get_smsg_info_ptr_by_ix(0, 0, API_src_smsg_ix(0, 0, "pm"));
        smsg_info *multi = get_smsg_info_ptr_by_ix(0, 0, API_src_smsg_ix(0, 0, "MULTI"));
        ASSERT_NE(pm, nullptr);
        ASSERT_NE(multi, nullptr);
        ASSERT_EQ(pm->msg_len, multi->msg_len);
        EXPECT_EQ(memcmp(pm->msg, multi->msg, (size_t)pm->msg_len), 0);
    }
}

// A received name read into text variables of every kind, whatever their
// area, and echoed back: the peer gets the whole text each time.
TEST_F(peer_test, received_text_read_into_small_variables_is_echoed_whole) {
    std::string msgs = std::string(kEvents) +
                       "ECHO S6F13\n<L\n  <A[8] N1 = \"x\">\n  <A[8] N2 = \"x\">\n"
                       "  <A[8] N3 = \"x\">\n  <A[8] N4 = \"x\">\n>\n\\\n";
    std::vector<std::string> prog = host_head();
    for (const char *l :
         {"DEF_VAR s, STRING, 1, \"\"", "DEF_VAR c, CHAR, 1, \"\"", "DEF_VAR p, STRING, 1, \"\"",
          "DEF_VAR l, STRLIST, 2, \"a,b\"", "RECEIVE 1, @rmsg",
          "GET_ITEM_S @rmsg, EV, TXT, 0, 8, s", "GET_ITEM_S @rmsg, EV, TXT, 0, 8, c",
          "GET_ITEM_P @rmsg, EV, 4, 0, 8, p", "GET_ITEM_S @rmsg, EV, TXT, 0, 8, l[1]",
          "SET_MSG @smsg, ECHO", "PUT_ITEM_S @smsg, ECHO, N1, 0, 1, s",
          "PUT_ITEM_S @smsg, ECHO, N2, 0, 1, c", "PUT_ITEM_S @smsg, ECHO, N3, 0, 1, p",
          "PUT_ITEM_S @smsg, ECHO, N4, 0, 1, l[1]", "SEND 1, @smsg", "RECEIVE 1, @rmsg"})
        prog.push_back(l);
    project_run host(g(), 0, {prog}, msgs);
    ASSERT_TRUE(host.loaded());
    ASSERT_EQ(host.prepare(), 0);
    ASSERT_EQ(host.start(), 0);
    ASSERT_TRUE(peer_connected());
    peer_send_msg(s6f11(1, "hello   ", 7));
    bytes echo = peer_recv();
    peer_send_msg(s6f11(2, "end", 8));
    ASSERT_TRUE(host.wait_end(2, 10000));
    bytes want = {0x01, 0x04};
    for (int i = 0; i < 4; i++)
        want.insert(want.end(), {0x41, 0x08, 'h', 'e', 'l', 'l', 'o', ' ', ' ', ' '});
    ASSERT_GE(echo.size(), 10u);
    EXPECT_EQ(bytes(echo.begin() + 10, echo.end()), want);
    EXPECT_EQ(host.text("s"), "hello   ");
    EXPECT_EQ(host.text("c"), "hello   ");
    EXPECT_EQ(host.text("p"), "hello   ");
    EXPECT_EQ(host.text("l", 0), "a");
    EXPECT_EQ(host.text("l", 1), "hello   ");
    for (const auto &l : g().log.lines())
        EXPECT_EQ(l.find("!!"), std::string::npos) << l;
}

// Numbers read out of a received message keep every byte of their
// elements, by name and by position, and a list gives its count.
TEST_F(peer_test, received_numbers_read_into_numeric_variables_keep_every_byte) {
    // Both ends with device id 0x8123: a header read keeps its low 15 bits.
    ASSERT_EQ(TVX_Close(2), 0);
    for (int ch : {1, 2}) {
        ch_conf c;
        TVX_GetChConf(ch, &c);
        c.dvid_h = 0x81;
        c.dvid_l = 0x23;
        TVX_SetChConf(ch, &c);
    }
    ASSERT_EQ(TVX_Open(2), 0);
    std::vector<std::string> prog = host_head();
    for (const char *l :
         {"DEF_VAR ce, UINT32, 1, \"0\"", "DEF_VAR cp, INT32, 1, \"0\"", "DEF_VAR n, INT32, 1, \"0\"",
          "DEF_VAR two, UINT32, 2, \"0,0\"", "DEF_VAR dv, INT32, 1, \"-1\"", "RECEIVE 1, @rmsg",
          "GET_DVID @rmsg, dv", "GET_ITEM_S @rmsg, EV, CEID, 0, 1, ce",
          "GET_ITEM_P @rmsg, EV, 3, 0, 1, cp", "GET_ITEM_P @rmsg, EV, 1, 0, 0, n",
          "GET_ITEM_S @rmsg, EV, DATAID, 0, 1, two", "RECEIVE 1, @rmsg"})
        prog.push_back(l);
    project_run host(g(), 0, {prog}, kEvents);
    ASSERT_TRUE(host.loaded());
    ASSERT_EQ(host.prepare(), 0);
    ASSERT_EQ(host.start(), 0);
    ASSERT_TRUE(peer_connected());
    peer_send_msg(s6f11(70000, "abc", 0x01020304));
    peer_send_msg(s6f11(2, "end", 8));
    ASSERT_TRUE(host.wait_end(2, 10000));
    EXPECT_EQ(host.num("ce"), 70000);
    EXPECT_EQ(host.num("cp"), 70000);
    EXPECT_EQ(host.num("n"), 3);
    EXPECT_EQ(host.num("two"), 0x01020304);
    EXPECT_EQ(host.num("dv"), 0x0123);
    for (const auto &l : g().log.lines())
        EXPECT_EQ(l.find("!!"), std::string::npos) << l;
}

// CLOSE of the open channel closes it and ends a wait on it; a defined
// channel that is not open closes as well (the driver answers 0); a
// channel that is not defined is refused with the driver's 2 and its text.
TEST_F(peer_test, close_ends_the_link_and_its_waits_and_refuses_an_undefined_channel) {
    g().panel.copy(WM_PANEL_LINE, true, false);
    std::vector<std::string> prog = host_head();
    for (const char *l :
         {"DEF_VAR r, INT32, 3, \"-9\"", "DEF_VAR state, INT32, 1, \"-9\"",
          "DEF_VAR got, INT32, 1, \"0\"", "START_PU side", "DELAY 30", "SET @error, 77",
          "CLOSE 1", "SET r[0], @error", "CH_CHECK 1, state", "SET @error, 77", "CLOSE 1",
          "SET r[1], @error", "SET @error, 77", "CLOSE 3", "SET r[2], @error"})
        prog.push_back(l);
    std::vector<std::string> side = {"DEF_PU side, \"side\", @error", "RECEIVE 1, @rmsg",
                                     "SET got, 1"};
    project_run host(g(), 0, {prog, side}, kEvents);
    ASSERT_TRUE(host.loaded());
    ASSERT_EQ(host.prepare(), 0);
    ASSERT_EQ(host.start(), 0);
    ASSERT_TRUE(peer_connected());
    ASSERT_TRUE(host.wait_end(2, 10000)) << "the waiting unit ended with the close";
    EXPECT_EQ(host.num("r", 0), 0);
    EXPECT_EQ(host.num("state"), 1) << "not open";
    EXPECT_EQ(host.num("r", 1), 0);
    EXPECT_EQ(host.num("r", 2), 2);
    EXPECT_EQ(host.num("got"), 0);
    bool side_error = false;
    for (const auto &l : g().log.lines())
        side_error = side_error || (l.find("!!! project=") != std::string::npos &&
                                    l.find(" pu=2 ") != std::string::npos &&
                                    l.find(" pc=2 : error") != std::string::npos);
    EXPECT_TRUE(side_error);
    std::vector<std::string> shown;
    for (const auto &m : g().panel.messages(WM_PANEL_LINE))
        if (m.wtext.find("CLOSE") != std::string::npos)
            shown.push_back(m.wtext.substr(9));
    EXPECT_EQ(shown, (std::vector<std::string>{"!! CLOSE : CH-3 error ei = 2"}));
}

TEST_F(peer_test, def_msg_name_leaving_the_folder_is_refused_and_writes_nothing) {
    std::vector<std::string> prog = {"DEF_PU main, \"host\", @error",
                                     "DEF_VAR slot, INT32, 1, \"-1\"",
                                     "DEF_MSG slot, ..\\\\evil, S7F1, 1, 0", "DEF_MSG_END slot"};
    project_run host(g(), 0, {prog}, kEvents);
    ASSERT_TRUE(host.loaded());
    EXPECT_EQ(host.prepare(), -1);
    EXPECT_FALSE(std::ifstream("../evil.msg").good());
    EXPECT_FALSE(std::ifstream("&..\\evil.msg").good());
    EXPECT_FALSE(std::ifstream("../&evil.msg").good());
}

}  // namespace

// ---- retries, the report file's slot -------------------------------------------------

namespace {

TEST_F(chan_test, send_on_a_closed_channel_retries_each_second_until_the_stop) {
    g().panel.copy(WM_PANEL_LINE, true, false);
    project_run p(g(), 0, {{"DEF_PU main, \"m\", @error", "SEND 1, HELLO"}}, kEvents);
    ASSERT_TRUE(p.loaded());
    ASSERT_EQ(p.prepare(), 0);
    ASSERT_EQ(p.start(), 0);
    plat_sleep(5000);
    EXPECT_EQ(p.stop(), 0);
    ASSERT_TRUE(p.wait_end(2, 5000));
    int tries = 0;
    for (const auto &m : g().panel.messages(WM_PANEL_LINE))
        tries += m.wtext.find("!! SEND : CH-1 error ei = 1") != std::string::npos;
    EXPECT_GE(tries, 4);
    EXPECT_LE(tries, 6);
}

TEST_F(peer_test, a_stop_ends_pending_receives_with_minus_one) {
    // One unit in a plain RECEIVE, one in DESIG_RECV without a time limit.
    std::vector<std::string> main_pu = host_head();
    for (const char *l : {"DEF_VAR r, INT32, 1, \"5\"", "START_PU side", "RECEIVE 1, @rmsg",
                          "SET r, @error"})
        main_pu.push_back(l);
    std::vector<std::string> side = {"DEF_PU side, \"side\", @error", "DESIG_RECV 1, @rmsg, 0, EV"};
    project_run host(g(), 0, {main_pu, side}, kEvents);
    ASSERT_TRUE(host.loaded());
    ASSERT_EQ(host.prepare(), 0);
    ASSERT_EQ(host.start(), 0);
    ASSERT_TRUE(peer_connected());
    plat_sleep(300);
    EXPECT_FALSE(host.wait_end(1, 200)) << "both units wait for a message";
    EXPECT_EQ(host.stop(), 0);
    ASSERT_TRUE(host.wait_end(2, 5000));
    EXPECT_EQ(host.num("r"), 5) << "the stopped unit runs no further line";
}

TEST_F(chan_test, records_go_to_the_report_file_only_while_its_slot_holds_it) {
    project_run p(g(), 0, {{"DEF_PU main, \"m\", @error", "COMMENT \"\""}}, kEvents);
    ASSERT_TRUE(p.loaded());
    prj_blk *blk = prj_tab[0];
    smsg_info *ev = get_smsg_info_ptr_by_ix(0, 0, API_src_smsg_ix(0, 0, "EV"));
    ASSERT_NE(ev, nullptr);
    FILE *rep = plat_fopen("r.rep", "wb+");
    ASSERT_NE(rep, nullptr);
    int slot = API_add_fopen(0, rep);
    ASSERT_GE(slot, 0);
    blk->report_file.slot = slot;
    blk->report_file.stream = rep;
    write_report_record(0, 0, ev, 3, 0);
    EXPECT_EQ(fopen_slot_close(0, slot), 0);
    EXPECT_EQ(blk->report_file.stream, nullptr);
    EXPECT_EQ(blk->fopen_file[slot], nullptr);
    // A file opened later in the same slot gets nothing.
    FILE *other = plat_fopen("other.txt", "wb+");
    ASSERT_EQ(API_add_fopen(0, other), slot);
    write_report_record(0, 0, ev, 3, 1);
    EXPECT_EQ(fopen_slot_close(0, slot), 0);
    EXPECT_EQ(fopen_slot_close(0, slot), -1);
    EXPECT_EQ(read_file("other.txt"), "");
    std::string r = read_file("r.rep");
    EXPECT_TRUE(std::regex_match(
        r, std::regex("S6F11 <-3- R \\(\\d\\d\\.\\d\\d \\d\\d:\\d\\d:\\d\\d\\)\r\n,L  : 3\r\n"
                      ",U4 : DATAID\\[4\\], 0\r\n,U4 : CEID\\[4\\], 0\r\n,A  : TXT\\[3\\], \"abc\"\r\n")))
        << r;
}

TEST_F(chan_test, report_file_that_cannot_be_created_takes_no_slot) {
    project_run p(g(), 0, {{"DEF_PU main, \"m\", @error", "DEF_VAR fp, INT32, 1, \"5\"",
                            "REPORT_FILE \"no/such/dir/x.rep\", fp"}},
                  kEvents);
    ASSERT_TRUE(p.loaded());
    ASSERT_TRUE(p.run());
    EXPECT_EQ(p.num("fp"), -1);
    EXPECT_TRUE(g().log.contains("no/such/dir/x.rep"));
    EXPECT_EQ(g().panel.count(WM_REPORT_FILE), 0);
    for (int i = 0; i < PRJ_FOPEN_MAX; i++)
        EXPECT_EQ(prj_tab[0]->fopen_file[i], nullptr);
}

}  // namespace

namespace {

TEST_F(chan_test, channels_outside_one_to_eight_are_refused_with_the_drivers_2) {
    g().panel.copy(WM_PANEL_LINE, true, false);
    project_run p(g(), 0, {{"DEF_PU main, \"m\", @error", "DEF_VAR r, INT32, 5, \"-9\"",
                            "OPEN 9", "SET r[0], @error", "RECEIVE 0, @rmsg", "SET r[1], @error",
                            "SEND 12, HELLO", "SET r[2], @error", "CH_CHECK 9, r[3]",
                            "SET @error, 77", "CLOSE 9", "SET r[4], @error"}},
                  kEvents);
    ASSERT_TRUE(p.loaded());
    ASSERT_TRUE(p.run());
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(p.num("r", i), 2) << i;
    for (const char *text : {"!! OPEN : CH-9 error ei = 2", "!! CLOSE : CH-9 error ei = 2"}) {
        bool shown = false;
        for (const auto &m : g().panel.messages(WM_PANEL_LINE))
            shown = shown || m.wtext.find(text) != std::string::npos;
        EXPECT_TRUE(shown) << text;
    }
}

}  // namespace
