// Channel commands, receive manager, report file and message editing end to
// end: two projects of ours in one process, a host on channel 1 (HSMS
// active) and an equipment on channel 2 (HSMS passive), over loopback from
// one communication definition file.
#include "exec_int.h"
#include "prj_runner.h"
#include "tvxcomm.h"

#include <string.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using tvx_test::engine_test;
using tvx_test::project_run;

uint16_t free_port() {
    plat_socket l = plat_tcp_listen(0, 1);
    uint16_t p = plat_socket_port(l);
    plat_socket_close(l);
    return p;
}

const char *kMessages =
    "S1F3_REQ S1F3 W\n<L\n  <U4[4] SVID = 1001>\n  <U4[4] SVID2 = 1002>\n>\n\\\n"
    "S1F4_RSP S1F4\n<L\n  <U4[4] SV = 7>\n  <U4[4] SV2 = 8>\n>\n\\\n"
    "S1F1_REQ S1F1 W\n\\\n"
    "S1F2_RSP S1F2\n<L\n>\n\\\n";

// The driver set up from one comm.def: channel 1 active towards channel 2.
class chan_test : public engine_test {
protected:
    void SetUp() override {
        engine_test::SetUp();
        uint16_t port = free_port();
        std::ostringstream def;
        def << "LOGFILE = \"traffic.log\"\nMAX_LENGTH = x10000\n"
            << "START = 1\n  HSMS = ACTIVE\n  SESSION = SS\n  PORT = " << port
            << "\n  SVRNAME = 127.0.0.1\n  DVID = 0000\n  T3 = 30\n  T5 = 1\n  T6 = 10\n"
               "  T7 = 50\n  T8 = 5\nEND\n"
            << "START = 2\n  HSMS = PASSIVE\n  SESSION = SS\n  PORT = " << port
            << "\n  DVID = 0000\n  T3 = 30\n  T5 = 1\n  T6 = 10\n  T7 = 50\n  T8 = 5\nEND\n";
        tvx_test::write_text_file("comm.def", def.str());
        ASSERT_EQ(XAPI_setup_comm_driver("comm.def"), 0);
        API_set_max_msg_size(TVX_get_max_msg_size());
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
    static std::string read_file(const char *name) {
        std::ifstream f(name, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

private:
    std::mutex mu_;
    std::vector<notice> notices_;
};

const std::vector<std::string> kHost = {
    "DEF_PU main, \"host\", @error",
    "DEF_VAR fp, INT32, 1, \"0\"",
    "DEF_VAR st, INT32, 1, \"0\"",
    "DEF_VAR e1, INT32, 1, \"-9\"",
    "DEF_VAR f1, INT32, 1, \"-9\"",
    "DEF_VAR e2, INT32, 1, \"-9\"",
    "DEF_VAR f2, INT32, 1, \"-9\"",
    "REPORT_FILE \"rep1.rep\", fp",
    "OPEN 1",
    "LABEL wait",
    "CH_CHECK 1, st",
    "IF st, =, 0",
    "  GOTO go",
    "ENDIF",
    "GOTO wait",
    "LABEL go",
    "SEND_RECV 1, S1F3_REQ, @rmsg",
    "SET e1, @error",
    "GET_FUNCTION @rmsg, f1",
    "SEND_RECV 1, S1F1_REQ, @rmsg",
    "SET e2, @error",
    "GET_FUNCTION @rmsg, f2",
    "CLOSE 1",
};

// Answers one primary by its function.
const std::vector<std::string> kAnswer = {
    "RECEIVE 2, @rmsg",
    "GET_FUNCTION @rmsg, f",
    "GET_SYBT @rmsg, sb",
    "IF f, =, 3",
    "  SET_MSG @smsg, S1F4_RSP",
    "ELSE",
    "  SET_MSG @smsg, S1F2_RSP",
    "ENDIF",
    "PUT_SYBT @smsg, sb",
    "SEND 2, @smsg",
};

std::vector<std::string> equipment() {
    std::vector<std::string> p = {
        "DEF_PU main, \"equipment\", @error",
        "DEF_VAR f, INT32, 1, \"0\"",
        "DEF_VAR sb, UINT32, 1, \"0\"",
        "OPEN 2",
    };
    p.insert(p.end(), kAnswer.begin(), kAnswer.end());
    p.insert(p.end(), kAnswer.begin(), kAnswer.end());
    return p;
}

TEST_F(chan_test, host_and_equipment_run_to_their_end_and_the_report_holds_each_message) {
    for (int run = 0; run < 2; run++) {
        g().panel.reset();
        project_run eq(g(), 1, {equipment()}, kMessages);
        project_run host(g(), 0, {kHost}, kMessages);
        for (const auto &l : g().log.lines())
            if (l.find("!") != std::string::npos || l.find("rror") != std::string::npos)
                ADD_FAILURE() << l;
        ASSERT_TRUE(eq.loaded());
        ASSERT_TRUE(host.loaded());
        ASSERT_EQ(eq.prepare(), 0);
        ASSERT_EQ(eq.start(), 0);
        ASSERT_EQ(host.prepare(), 0);
        ASSERT_EQ(host.start(), 0);
        bool ended = g().panel.wait_for(WM_EXEC_END, 20000, 4);
        if (!ended) {
            for (const auto &l : g().log.lines())
                ADD_FAILURE() << l;
        }
        ASSERT_TRUE(ended);
        host.wait_end(4);
        eq.wait_end(4);
        EXPECT_EQ(host.num("e1"), 0);
        EXPECT_EQ(host.num("f1"), 4);
        EXPECT_EQ(host.num("e2"), 0);
        EXPECT_EQ(host.num("f2"), 2);
        auto reps = g().panel.messages(WM_REPORT_FILE);
        ASSERT_EQ(reps.size(), 1u);
        EXPECT_EQ(reps[0].lparam, run == 0 ? 0 : 4);
        EXPECT_EQ(g().panel.count(WM_EXEC_END), 4);

        std::string rep = read_file("rep1.rep");
        std::string t = "\\(\\d\\d\\.\\d\\d \\d\\d:\\d\\d:\\d\\d\\)\r\n";
        std::string one = "S1F3 -1-> S " + t + ",L  : 2\r\n,U4 : SVID\\[4\\], 1001\r\n" +
                          ",U4 : SVID2\\[4\\], 1002\r\n" + "S1F4 <-1- R " + t +
                          ",L  : 2\r\n,U4 : SV\\[4\\], 7\r\n,U4 : SV2\\[4\\], 8\r\n" +
                          "S1F1 -1-> S " + t + "S1F2 <-1- R " + t + ",L  : 0\r\n";
        std::string all = run == 0 ? one : one + one;
        EXPECT_TRUE(std::regex_match(rep, std::regex(all))) << rep;
    }
    // Kind-15 notices of both runs: host and equipment interleave in time,
    // each in its own order.
    std::vector<std::vector<int>> host_seen, eq_seen;
    for (const auto &n : notices())
        (n.prj == 0 ? host_seen : eq_seen).push_back({n.ch, n.dir, n.stream, n.function});
    std::vector<std::vector<int>> host_want = {{1, 1, 1, 3}, {1, 0, 1, 4}, {1, 1, 1, 1},
                                               {1, 0, 1, 2}};
    std::vector<std::vector<int>> eq_want = {{2, 0, 1, 3}, {2, 1, 1, 4}, {2, 0, 1, 1},
                                             {2, 1, 1, 2}};
    auto twice = [](std::vector<std::vector<int>> v) {
        auto w = v;
        w.insert(w.end(), v.begin(), v.end());
        return w;
    };
    EXPECT_EQ(host_seen, twice(host_want));
    EXPECT_EQ(eq_seen, twice(eq_want));
}

}  // namespace
