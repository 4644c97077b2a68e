// Run-time services: report record extract, header field copies, the
// send/receive notice, index checks and result codes.
#include "exec_int.h"
#include "fifo_guard.h"
#include "prj_runner.h"

#include <string.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

using tvx_test::engine_test;
using tvx_test::project_run;

// Returns the file's raw bytes; an unreadable file gives an empty string.
std::string read_all(const char *name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(engine_test, fetch_specified_record_copies_one_record_or_nothing) {
    // A record is a line starting with S or /S together with the lines starting with ',' directly
    // after it. "noise" and the ",4" after it belong to no record. n counts records from 0, and
    // output lines end in CR LF.
    tvx_test::write_text_file("r.rep",
                              "S1F1 W a\n,1\n,2\nS1F2 b\n/S2F3 c\n,3\nnoise\n,4\nS9F9 d\n");
    struct {
        int n;
        const char *text;
    } cases[] = {
        {0, "S1F1 W a\r\n,1\r\n,2\r\n"},
        {1, "S1F2 b\r\n"},
        {2, "/S2F3 c\r\n,3\r\n"},
        {3, "S9F9 d\r\n"},
    };
    for (const auto &c : cases) {
        remove("out.txt");
        EXPECT_EQ(XAPI_fetch_specified_rec(0, "r.rep", "out.txt", c.n), 0) << c.n;
        EXPECT_EQ(read_all("out.txt"), c.text) << c.n;
    }
    remove("out.txt");
    // A record number past the last record, or a missing report, gives -1 and creates no output
    // file.
    EXPECT_EQ(XAPI_fetch_specified_rec(0, "r.rep", "out.txt", 4), -1);
    EXPECT_EQ(XAPI_fetch_specified_rec(0, "missing.rep", "out.txt", 0), -1);
    EXPECT_FALSE(std::ifstream("out.txt").good());
}

// The report viewer's record fetch given a named pipe for the report:
// nothing fetched, at once, and the pipe left as it was.
TEST_F(engine_test, fetch_specified_record_from_a_pipe_answers_at_once) {
    tvx_test::FifoGuard pipe(dir() + "/p.rep");
    ASSERT_TRUE(pipe.Made());
    EXPECT_EQ(XAPI_fetch_specified_rec(0, "p.rep", "out.txt", 0), -1);
    // The pipe guard is stopped before HadToOpen is checked.
    pipe.Stop();
    EXPECT_FALSE(pipe.HadToOpen()) << "the fetch waited on the pipe";
    EXPECT_TRUE(tvx_test::IsPipe(pipe.Path()));
    EXPECT_FALSE(std::ifstream("out.txt").good());
}

TEST_F(engine_test, send_receive_notice_reaches_the_broker_as_kind_15) {
    g().broker.copy(WM_MANIF_REQ, false, false);
    std::vector<intptr_t> words;
    g().broker.on(WM_MANIF_REQ, [&](const tvx_test::received &m) -> tvx_lresult {
        const ui_request *r = (const ui_request *)m.lparam;
        words.assign(r->w, r->w + 8);
        return 0;
    });
    // The six arguments go into w[0], w[1], w[4], w[5], w[6] and w[7], with w[2] set to 0 and w[3]
    // to TM_MANIF_REPLY, all sent under wparam 15. The live scenario test reads w[0], w[1] and
    // w[5] to w[7] as project, unit, direction, stream and function.
    notify_comm_event(2, 3, 4, 1, 6, 11);
    ASSERT_EQ(g().broker.count(WM_MANIF_REQ), 1);
    EXPECT_EQ(g().broker.messages(WM_MANIF_REQ)[0].wparam, 15u);
    EXPECT_EQ(words, (std::vector<intptr_t>{2, 3, 0, TM_MANIF_REPLY, 4, 1, 6, 11}));
}

TEST_F(engine_test, index_checks_refuse_negatives_and_the_count) {
    project_run p(g(), 0, {{"DEF_PU  main, \"\", @error", "DEF_VAR a, INT32, 3, \"1,2,3\"",
                            "DEF_VAR l, STRLIST, 2, \"\""}});
    ASSERT_TRUE(p.loaded());
    ASSERT_EQ(p.prepare(), 0);
    int a = src_prj_var_ix(0, 0, "a"), l = src_prj_var_ix(0, 0, "l");
    // The index is a byte offset: a holds three INT32 values, so 8 is the last element and 12 is
    // one past the end. The log names that element index 12 / 4 = 3. The STRLIST index counts
    // elements, so 2 equals the count and is refused.
    EXPECT_EQ(XAPI_check_array_index(0, 0, a, 8), 0);
    EXPECT_EQ(XAPI_check_array_index(0, 0, a, 12), -1);
    EXPECT_EQ(XAPI_check_array_index(0, 0, a, -4), -1);
    EXPECT_EQ(XAPI_check_strlst_array_index(0, 0, l, 1), 0);
    EXPECT_EQ(XAPI_check_strlst_array_index(0, 0, l, 2), -1);
    EXPECT_EQ(XAPI_check_strlst_array_index(0, 0, l, -1), -1);
    EXPECT_EQ(XAPI_check_array_index(7, 0, a, 0), -1);
    EXPECT_TRUE(g().log.contains("var=a[3] array access error"));
}

TEST_F(engine_test, result_codes_go_to_the_units_error_variable_by_its_type) {
    project_run p(g(), 0, {{"DEF_PU  main, \"\", e[1]", "DEF_VAR e, INT16, 3, \"5,5,5\""}});
    ASSERT_TRUE(p.loaded());
    g().panel.copy(WM_PANEL_LINE, true, false);
    ASSERT_TRUE(p.run());
    prj_blk *blk = prj_tab[0];
    char *text = (char *)k_malloc(8);
    strcpy(text, "failed");
    // The unit's error variable is e[1], of type INT16: 0x12345 is stored as its low 16 bits,
    // 0x2345, while e[0] and e[2] keep 5. The text becomes the unit's err_text and one panel line,
    // read after its first 9 characters.
    set_cmd_result(blk, 0, 0, 0x12345, text);
    EXPECT_EQ(p.num("e", 0), 5);
    EXPECT_EQ(p.num("e", 1), 0x2345);
    EXPECT_EQ(p.num("e", 2), 5);
    EXPECT_STREQ(blk->pu_run[0]->err_text, "failed");
    auto lines = g().panel.messages(WM_PANEL_LINE);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].wtext.substr(9), "failed");
    // A zero result with a null text clears the element to 0 and err_text to an empty string.
    set_cmd_result(blk, 0, 0, 0, nullptr);
    EXPECT_EQ(p.num("e", 1), 0);
    EXPECT_STREQ(blk->pu_run[0]->err_text, "");
}

}  // namespace
