// The scenario test driven as its window drives it, by the test thread in
// place of the GUI thread, against our equipment project over HSMS on
// loopback: host project 0 on channel 1 (active), equipment project 1 on
// channel 2 (passive).
#include "exec_int.h"
#include "prj_runner.h"
#include "tvxcomm.h"

#include <string.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using tvx_test::engine_test;
using tvx_test::project_run;
using tvx_test::read_file;

const char *kMessages =
    "S1F3_REQ S1F3 W\n<L\n  <U4[4] SVID = 1001>\n>\n\\\n"
    "S1F4_RSP S1F4\n<L\n  <U4[4] SV = 7>\n  <U4[4] SV2 = 8>\n>\n\\\n"
    "S1F1_REQ S1F1 W\n\\\n"
    "S1F2_RSP S1F2\n<L\n>\n\\\n"
    "EV1 S6F11\n<L\n  <U4[4] CEID = 1>\n>\n\\\n"
    "EV2 S6F11\n<L\n  <U4[4] CEID = 2>\n>\n\\\n"
    "EV3 S6F11\n<L\n  <U4[4] CEID = 3>\n>\n\\\n";

const std::vector<std::string> kHost = {
    "DEF_PU main, \"host\", @error",
    "DEF_VAR fp, INT32, 1, \"0\"",
    "DEF_VAR v, UINT32, 1, \"0\"",
    "DEF_VAR has, INT32, 1, \"0\"",
    "REPORT_FILE \"scn.rep\", fp",
    "OPEN 1",
    "LABEL hold",
    "DELAY 2",
    "GOTO hold",
};

// Answers S1F3, asks S1F1 (the scenario answers), sends three S6F11.
const std::vector<std::string> kEquipment = {
    "DEF_PU main, \"equipment\", @error",
    "DEF_VAR sb, UINT32, 1, \"0\"",
    "DEF_VAR e2, INT32, 1, \"-9\"",
    "DEF_VAR f2, INT32, 1, \"-9\"",
    "OPEN 2",
    "RECEIVE 2, @rmsg",
    "GET_SYBT @rmsg, sb",
    "SET_MSG @smsg, S1F4_RSP",
    "PUT_SYBT @smsg, sb",
    "SEND 2, @smsg",
    "SEND_RECV 2, S1F1_REQ, @rmsg",
    "SET e2, @error",
    "GET_FUNCTION @rmsg, f2",
    "SEND 2, EV1",
    "SEND 2, EV2",
    "SEND 2, EV3",
    "LABEL hold",
    "DELAY 2",
    "GOTO hold",
};

// An equipment that only keeps its channel open.
const std::vector<std::string> kIdle = {
    "DEF_PU main, \"idle\", @error", "OPEN 2", "LABEL hold", "DELAY 2", "GOTO hold",
};

class scn_live_test : public engine_test {
protected:
    void SetUp() override {
        engine_test::SetUp();
        ASSERT_EQ(tvx_test::setup_sample_comm(2), 0);
        g().broker.on(WM_MANIF_REQ, [this](const tvx_test::received &m) -> tvx_lresult {
            if (m.wparam == 15 && m.lparam) {
                const ui_request *r = (const ui_request *)m.lparam;
                std::lock_guard<std::mutex> lk(mu_);
                notices_.push_back({(int)r->w[0], (int)r->w[1], (int)r->w[5], (int)r->w[6],
                                    (int)r->w[7]});
            }
            return 0;
        });
    }
    void TearDown() override {
        XAPI_free_sblk(0);
        XAPI_reset_pool(0);
        XAPI_terminate_comm_driver();
        engine_test::TearDown();
    }
    bool connected() {
        for (int i = 0; i < 500; i++) {
            if (TVX_ck_ch_state(1) == 0 && TVX_ck_ch_state(2) == 0)
                return true;
            plat_sleep(10);
        }
        return false;
    }
    // Polls an export as the step timer does, serving the test's windows.
    template <typename F>
    int poll(F f, int until, int ms = 5000) {
        int r = f();
        for (int i = 0; r != until && i < ms / 5; i++) {
            plat_sleep(5);
            r = f();
        }
        return r;
    }
    struct notice {
        int prj, pu, dir, stream, function;
    };
    std::vector<notice> notices() {
        std::lock_guard<std::mutex> lk(mu_);
        return notices_;
    }

private:
    std::mutex mu_;
    std::vector<notice> notices_;
};

int32_t int_of(int prj, const char *name, int pu = 31) {
    var_info *v = get_var_info_ptr(prj, pu, name);
    int32_t x = 0;
    if (v && v->xvalue)
        memcpy(&x, v->xvalue, 4);
    return x;
}

TEST_F(scn_live_test, scenario_run_sends_receives_replies_and_pools) {
    project_run eq(g(), 1, {kEquipment}, kMessages);
    project_run host(g(), 0, {kHost}, kMessages);
    ASSERT_TRUE(eq.loaded());
    ASSERT_TRUE(host.loaded());
    ASSERT_EQ(eq.prepare(), 0);
    ASSERT_EQ(eq.start(), 0);
    ASSERT_EQ(host.prepare(), 0);
    ASSERT_EQ(host.start(), 0);
    ASSERT_TRUE(connected());
    ASSERT_TRUE(g().log.wait_for("CH-1 opened", 5000) || TVX_ck_ch_state(1) == 0);

    ASSERT_EQ(XAPI_init_sblk(0, 1, 0, nullptr), 0);
    ASSERT_EQ(XAPI_set_pool_msg(0, "S6F11"), 0);
    // the receive of any message is armed before the equipment asks
    ASSERT_EQ(XAPI_x_receive(0, "@seq_rmsg", 0, 0), 0);

    ASSERT_EQ(XAPI_x_send_recv(0, "S1F3_REQ", "@seq_rmsg2"), 0);
    ASSERT_EQ(poll([] { return XAPI_x_send_check(0); }, 0), 0);
    ASSERT_EQ(XAPI_x_send_rproc(0), 0);
    ASSERT_EQ(XAPI_x_get_msg(0, "@seq_rmsg2"), 0);
    EXPECT_EQ(XAPI_x_get_item(0, "SV", "v"), 0);
    uint32_t v = (uint32_t)int_of(0, "v");
    EXPECT_EQ(v, 7u);
    EXPECT_EQ(XAPI_x_check_item(0, "SV2", "has"), 0);
    EXPECT_EQ(int_of(0, "has"), 1);
    EXPECT_EQ(XAPI_x_ifmgo(0, "@seq_rmsg2 = S1F4"), 1);

    // the equipment's S1F1 reaches the armed receive; the defined S1F2 answers it
    ASSERT_EQ(poll([] { return XAPI_x_rcvend_ck(0); }, 2), 2);
    XAPI_x_clr_rcv(0);
    EXPECT_EQ(XAPI_x_ifmgo(0, "@seq_rmsg = S1F1"), 1);
    ASSERT_EQ(XAPI_x_send_reply(0, ""), 0);

    // three S6F11 pooled before any receive, served oldest first to
    // receives that wait for something else
    for (int want = 1; want <= 3; want++) {
        ASSERT_EQ(XAPI_x_receive(0, "@seq_rmsg", 1, 13), 0);
        ASSERT_EQ(poll([] { return XAPI_x_rcvend_ck(0); }, 2), 2) << want;
        XAPI_x_clr_rcv(0);
        ASSERT_EQ(XAPI_x_get_msg(0, "@seq_rmsg"), 0);
        ASSERT_EQ(XAPI_x_get_item(0, "CEID", "v"), 0);
        EXPECT_EQ(int_of(0, "v"), want);
    }

    // the equipment's S1F1 got our S1F2: its system bytes matched
    for (int i = 0; i < 200 && eq.num("f2") != 2; i++)
        plat_sleep(10);
    EXPECT_EQ(eq.num("e2"), 0);
    EXPECT_EQ(eq.num("f2"), 2);

    XAPI_free_sblk(0);
    host.stop();
    eq.stop();
    host.wait_end(2);
    eq.wait_end(4);

    // the report holds the records of unit 31, in order
    std::string rep = read_file("scn.rep");
    size_t at = 0;
    for (const char *r : {"S1F3 -1-> S", "S1F4 <-1- R", "S1F1 <-1- R", "S1F2 -1-> S",
                          "S6F11 <-1- R", "S6F11 <-1- R", "S6F11 <-1- R"}) {
        size_t f = rep.find(r, at);
        EXPECT_NE(f, std::string::npos) << r << "\n" << rep;
        if (f != std::string::npos)
            at = f + 1;
    }
    std::vector<std::vector<int>> seen;
    for (const auto &n : notices())
        if (n.prj == 0 && n.pu == 31)
            seen.push_back({n.dir, n.stream, n.function});
    std::vector<std::vector<int>> want = {{1, 1, 3}, {0, 1, 4}, {0, 1, 1}, {1, 1, 2},
                                          {0, 6, 11}, {0, 6, 11}, {0, 6, 11}};
    EXPECT_EQ(seen, want);
}

// Primaries as fast as the peer can send them while the GUI's stand-in
// arms receives, polls, resets the pool and frees and re-creates the
// context, also with a send in progress.
TEST_F(scn_live_test, stress_of_hook_and_context_life) {
    project_run eq(g(), 1, {kIdle}, kMessages);
    project_run host(g(), 0, {kHost}, kMessages);
    ASSERT_TRUE(eq.loaded());
    ASSERT_TRUE(host.loaded());
    ASSERT_EQ(eq.prepare(), 0);
    ASSERT_EQ(eq.start(), 0);
    ASSERT_EQ(host.prepare(), 0);
    ASSERT_EQ(host.start(), 0);
    ASSERT_TRUE(connected());

    smsg_info *ev = get_smsg_info_ptr_by_ix(1, 0, API_src_smsg_ix(1, 0, "EV1"));
    ASSERT_NE(ev, nullptr);
    std::vector<unsigned char> msg(ev->msg, ev->msg + ev->msg_len);
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread peer([&] {
        while (!stop) {
            if (TVX_Send(2, msg.data(), (int)msg.size(), nullptr) == 0)
                sent++;
            else
                plat_sleep(1);
        }
    });
    // A failed assertion below leaves the test with the peer stopped, not
    // the process aborted.
    struct peer_stop {
        std::atomic<bool> &stop;
        std::thread &peer;
        ~peer_stop() {
            stop = true;
            if (peer.joinable())
                peer.join();
        }
    } stopper{stop, peer};
    int received = 0, pending_frees = 0;
    for (int round = 0; round < 60; round++) {
        ASSERT_EQ(XAPI_init_sblk(0, 1, 0, nullptr), 0);
        if (round % 3 == 0)
            XAPI_set_pool_msg(0, "S6F11");
        if (round % 2 == 0) {
            // a send that the idle equipment never answers
            ASSERT_EQ(XAPI_x_send_recv(0, "S1F3_REQ", "@seq_rmsg2"), 0);
            if (XAPI_x_send_check(0) == -1)
                pending_frees++;
        }
        for (int k = 0; k < 5; k++) {
            ASSERT_EQ(XAPI_x_receive(0, "@seq_rmsg", k % 2 ? 6 : 0, 11), 0);
            int st = poll([] { return XAPI_x_rcvend_ck(0); }, 2, 100);
            if (st == 2)
                received++;
            XAPI_x_clr_rcv(0);
            if (k == 2)
                XAPI_reset_pool(0);
        }
        XAPI_free_sblk(0);
    }
    stop = true;
    peer.join();
    EXPECT_GT(sent.load(), 0);
    EXPECT_GT(received, 0);
    EXPECT_GT(pending_frees, 0);
    // the freed contexts' sends end with T3; a new context then reaps them
    plat_sleep(2500);
    ASSERT_EQ(XAPI_init_sblk(0, 1, 0, nullptr), 0);
    XAPI_free_sblk(0);
    host.stop();
    eq.stop();
    host.wait_end(2);
    eq.wait_end(2);
}

}  // namespace
