// Scenario-test exports called as the scenario-test window calls them, on
// a prepared project: variables, conditions, texts, files, items, the
// context's life and its rulings.
#include "exec_int.h"
#include "prj_runner.h"

#include <dirent.h>
#include <string.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using tvx_test::engine_test;
using tvx_test::project_run;

// Three messages: PUTS carries a two-byte U2 item V2, TXT carries an 8-byte text item T8 and a U4
// item N, and S1F1_REQ has no body. No S1F2 is defined, which is what the unanswerable-reply test
// depends on.
const char *kMsgs =
    "PUTS S1F3 W\n<U2[2] V2 = 0>\n\\\n"
    "TXT S1F5 W\n<L\n  <A[8] T8 = \"\">\n  <U4[4] N = 9>\n>\n\\\n"
    "S1F1_REQ S1F1 W\n\\\n";

// The initial values are what the tests read back. i8 "-1" reads as 255 and i16 "-2" as 65534,
// @loc is restored to 4 by a new context, u8 gives a 4-byte non-text area, and fname names the
// file used by the file test.
const std::vector<std::string> kProgram = {
    "DEF_PU main, \"scn\", @error",
    "DEF_VAR i8, INT8, 1, \"-1\"",
    "DEF_VAR i16, INT16, 1, \"-2\"",
    "DEF_VAR i32, INT32, 1, \"-5\"",
    "DEF_VAR @loc, INT32, 1, \"4\"",
    "DEF_VAR n1, INT32, 1, \"1\"",
    "DEF_VAR u32, UINT32, 1, \"0\"",
    "DEF_VAR u8, UINT8, 4, \"0,0,0,0\"",
    "DEF_VAR s, STRING, 1, \"abc\"",
    "DEF_VAR fname, STRING, 1, \"var.txt\"",
    "COMMENT \"\"",
};

// Counts the entries of /proc/self/fd, including "." and ".." and the descriptor of the listing
// itself, so only the difference between two calls means anything. It returns 0 if the directory
// cannot be opened.
int open_fds() {
    int n = 0;
    DIR *d = opendir("/proc/self/fd");
    while (d && readdir(d))
        n++;
    if (d)
        closedir(d);
    return n;
}

// Returns the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string read_file(const char *name) {
    std::ifstream f(name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Each test starts with project 0 loaded and prepared from kProgram, and a scenario context
// already created. The tests read and write the variables of unit 31, the unit that holds the
// context's variables.
class scn_test : public engine_test {
protected:
    void SetUp() override {
        engine_test::SetUp();
        prj_.reset(new project_run(g(), 0, {kProgram}, kMsgs));
        ASSERT_TRUE(prj_->loaded());
        ASSERT_EQ(prj_->prepare(), 0);
        // Every XAPI_x_ export below needs this context; a non-null sblk_tab[0] shows it was made.
        ASSERT_EQ(XAPI_init_sblk(0, 1, 0, nullptr), 0);
        ASSERT_NE(sblk_tab[0], nullptr);
    }
    void TearDown() override {
        // The pool outlives the context (see the end of the no-context test), so it is emptied
        // separately; the project is dropped only after both.
        XAPI_free_sblk(0);
        XAPI_reset_pool(0);
        prj_.reset();
        engine_test::TearDown();
    }
    // Lines stay in the log until g().log.reset(), so a line logged by an earlier call also
    // satisfies a later wait.
    bool logged(const std::string &part) { return g().log.wait_for(part, 2000); }
    // Copies the first four bytes of the unit-31 variable. It returns 0 when the variable or its
    // value is absent, so 0 alone does not show that the variable exists.
    int32_t int_of(const char *name) {
        var_info *v = get_var_info_ptr(0, 31, name);
        int32_t x = 0;
        if (v && v->xvalue)
            memcpy(&x, v->xvalue, 4);
        return x;
    }
    // strnlen bounded by xsize keeps a text that fills its whole area without a terminating zero
    // from being read past its end.
    std::string text_of(const char *name) {
        var_info *v = get_var_info_ptr(0, 31, name);
        return v && v->xvalue ? std::string((const char *)v->xvalue, strnlen((const char *)v->xvalue, (size_t)v->xsize)) : "<none>";
    }
    // Held by a pointer so TearDown can release the project at a chosen point, after the context
    // and the pool.
    std::unique_ptr<project_run> prj_;
};

TEST_F(scn_test, variable_values_and_conversions) {
    // i8 and i16 holding -1 and -2 come back as 255 and 65534, so narrow values read unsigned. A
    // quoted name still names the variable, "42abc" yields its leading digits 42, and an unknown
    // name or a text variable yields 0.
    struct {
        const char *text;
        int want;
    } vals[] = {{"i8", 255}, {"\"i16\"", 65534}, {"i32", -5}, {"42abc", 42},
                {"nothing", 0}, {"s", 0}};
    for (const auto &c : vals)
        EXPECT_EQ(XAPI_x_get_var_val(0, c.text), c.want) << c.text;

    // str_to_int: digits, a text variable, refused targets
    EXPECT_EQ(XAPI_x_str_to_int(0, "i32", " \"123\" "), 0);
    // Spaces and quotes around the digits are accepted.
    EXPECT_EQ(int_of("i32"), 123);
    ASSERT_EQ(XAPI_x_put_str_val(0, "s", "\"77\""), 0);
    // The source may also be a text variable, whose text is converted.
    EXPECT_EQ(XAPI_x_str_to_int(0, "i32", "s"), 0);
    EXPECT_EQ(int_of("i32"), 77);
    // Only the signed i32 target is accepted here: a UINT32 and a STRING target are both refused,
    // and the logged error names both operands.
    EXPECT_EQ(XAPI_x_str_to_int(0, "u32", "5"), -1);
    EXPECT_TRUE(logged("!! \"5\" or \"u32\" variable data type error"));
    EXPECT_EQ(XAPI_x_str_to_int(0, "s", "5"), -1);
    EXPECT_EQ(XAPI_x_put_str_val(0, "i32", "x"), -1);

    // a longer text grows the area
    std::string big(300, 'x');
    // 300 bytes do not fit the area that "abc" started with; text_of returning all of them shows
    // that the area and its xsize grew.
    EXPECT_EQ(XAPI_x_put_str_val(0, "s", big.c_str()), 0);
    EXPECT_EQ(text_of("s"), big);

    // assignments
    EXPECT_EQ(XAPI_x_seq_calc(0, "i32 = 3 + 4"), 0);
    EXPECT_EQ(int_of("i32"), 7);
    // A refused assignment is logged and changes nothing; after the 1106-byte expression i32 still
    // holds the 7 from the valid assignment.
    EXPECT_EQ(XAPI_x_seq_calc(0, "= 5"), -1);
    EXPECT_TRUE(logged("!! \"= 5\" no variable for answer"));
    EXPECT_EQ(XAPI_x_seq_calc(0, "zz = 1"), -1);
    EXPECT_TRUE(logged("!! \"zz\" variable not found"));
    std::string long_expr = "i32 = " + std::string(1100, '1');
    EXPECT_EQ(XAPI_x_seq_calc(0, long_expr.c_str()), -1);
    EXPECT_TRUE(logged("longer than 1023 bytes"));
    EXPECT_EQ(int_of("i32"), 7);
}

TEST_F(scn_test, a_new_context_starts_from_the_unit_values) {
    // @loc is a context variable: freeing the context removes it, and a new context restores its
    // DEF_VAR value of 4. i32 is a project variable and keeps 11 across contexts.
    ASSERT_EQ(XAPI_x_seq_calc(0, "@loc = 9"), 0);
    ASSERT_EQ(XAPI_x_seq_calc(0, "i32 = 11"), 0);
    EXPECT_EQ(int_of("@loc"), 9);
    // the same context keeps what the steps stored
    EXPECT_EQ(XAPI_x_get_var_val(0, "@loc"), 9);
    XAPI_free_sblk(0);
    EXPECT_EQ(get_var_info_ptr(0, 31, "@loc"), nullptr);
    ASSERT_EQ(XAPI_init_sblk(0, 1, 0, nullptr), 0);
    EXPECT_EQ(int_of("@loc"), 4);
    EXPECT_EQ(int_of("i32"), 11);  // project variables are the project's
    // recreating over a live context does the same
    ASSERT_EQ(XAPI_x_seq_calc(0, "@loc = 5"), 0);
    // Calling init_sblk again over a live context replaces that context, so @loc is back to 4.
    ASSERT_EQ(XAPI_init_sblk(0, 1, 0, nullptr), 0);
    EXPECT_EQ(int_of("@loc"), 4);
}

TEST_F(scn_test, conditions) {
    // ifgo returns 1 for true, 0 for false and -1 for a malformed condition. Only = <> < <= >= >
    // are accepted, while "=<" and "==" are refused. A missing operand, a missing operator or an
    // unknown variable gives -1. Parentheses are allowed, "01" equals 1, i8 compares as 255, and
    // text compares by content with the literal on either side.
    ASSERT_EQ(XAPI_x_put_str_val(0, "s", "abc"), 0);
    struct {
        const char *cond;
        int want;
    } cases[] = {
        {"i32 = -5", 1},     {"i32 <> -5", 0},   {"i32 <> 3", 1},     {"i32 < 0", 1},
        {"i32 <= -5", 1},    {"i32 >= -4", 0},   {"i32 > -6", 1},     {"(i32) = (-5)", 1},
        {"n1 = 01", 1},      {"i32 =< 3", -1},   {"i32 == 3", -1},    {"i32 3", -1},
        {"= 3", -1},         {"i32 =", -1},      {"nothing = 3", -1}, {"i8 = 255", 1},
        {"s = \"abc\"", 1},  {"s < \"abd\"", 1}, {"s <> \"abc\"", 0}, {"\"abc\" = s", 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(XAPI_x_ifgo(0, c.cond), c.want) << c.cond;
    // A 300-digit operand makes the condition malformed (-1) rather than simply false.
    std::string long_operand = "i32 = " + std::string(300, '1');
    EXPECT_EQ(XAPI_x_ifgo(0, long_operand.c_str()), -1);
}

TEST_F(scn_test, formats_and_outlog) {
    // The format is a quoted printf-style literal and the third argument is a comma list of
    // variables; the target must be a text variable.
    EXPECT_EQ(XAPI_x_format(0, "s", "\"v=%d\"", "i32"), 0);
    EXPECT_EQ(text_of("s"), "v=-5");
    EXPECT_EQ(XAPI_x_format(0, "i32", "\"v\"", ""), -1);
    EXPECT_TRUE(logged("!! \"i32\" variable type error"));
    EXPECT_EQ(XAPI_x_format(0, "zz", "\"v\"", ""), -1);

    // The buffer is filled with 'Z' beyond XAPI_OUTLOG_SIZE so that any write past the limit shows
    // up.
    std::vector<char> out(XAPI_OUTLOG_SIZE + 16, 'Z');
    EXPECT_EQ(XAPI_x_outlog(0, "\"n=%d\"", "n1", out.data()), 0);
    EXPECT_STREQ(out.data(), "n=1");
    // An empty format prints the listed text variable as it is, here the "v=-5" stored by the
    // format above. With an integer variable (i32) it fails.
    EXPECT_EQ(XAPI_x_outlog(0, "\"\"", "s", out.data()), 0);
    EXPECT_STREQ(out.data(), "v=-5");
    EXPECT_EQ(XAPI_x_outlog(0, "\"\"", "zz", out.data()), -1);
    // On failure the caller's buffer is set to an empty string.
    EXPECT_STREQ(out.data(), "");
    EXPECT_EQ(XAPI_x_outlog(0, "\"\"", "i32", out.data()), -1);

    // a text longer than the caller's buffer is cut to 4095 bytes and a zero
    std::string big(6000, 'q');
    ASSERT_EQ(XAPI_x_put_str_val(0, "s", big.c_str()), 0);
    std::fill(out.begin(), out.end(), 'Z');
    EXPECT_EQ(XAPI_x_outlog(0, "\"\"", "s", out.data()), 0);
    EXPECT_EQ(strlen(out.data()), (size_t)XAPI_OUTLOG_SIZE - 1);
    // The untouched byte at XAPI_OUTLOG_SIZE proves that nothing was written beyond the limit.
    EXPECT_EQ(out[XAPI_OUTLOG_SIZE], 'Z');
    // a formatted text over 8191 bytes is refused
    std::string fmt = "\"" + std::string(4500, 'x'), list;
    ASSERT_EQ(XAPI_x_put_str_val(0, "s", std::string(250, 'q').c_str()), 0);
    for (int i = 0; i < 16; i++) {
        fmt += "%s";
        list += i ? ",s" : "s";
    }
    fmt += "\"";
    EXPECT_EQ(XAPI_x_format(0, "s", fmt.c_str(), list.c_str()), -1);
    EXPECT_TRUE(logged("formatted text longer than 8191 bytes"));
}

TEST_F(scn_test, file_slots) {
    EXPECT_EQ(XAPI_x_fopen(0, "\"out.txt\"", "w"), 0);
    // Open names are matched ignoring ASCII case: "OUT.TXT" collides with the open "out.txt", and
    // "Out.txt" below writes to the same slot.
    EXPECT_EQ(XAPI_x_fopen(0, "\"OUT.TXT\"", "r"), -1);
    EXPECT_TRUE(logged("!! \"\"OUT.TXT\"\" file multiple open error"));
    EXPECT_GE(XAPI_x_fputs(0, "\"out.txt\"", "\"abc\""), 0);
    ASSERT_EQ(XAPI_x_put_str_val(0, "s", "x y"), 0);
    EXPECT_GE(XAPI_x_fputs(0, "\"Out.txt\"", "s"), 0);
    EXPECT_EQ(XAPI_x_fputs(0, "\"out.txt\"", "i32"), -1);
    EXPECT_TRUE(logged("!! variable \"i32\" is not string type"));
    EXPECT_EQ(XAPI_x_fgets(0, "\"out.txt\"", "s"), -1);
    EXPECT_TRUE(logged("!! \"out.txt\" file not opened for reading"));
    EXPECT_EQ(XAPI_x_fclose(0, "\"out.txt\""), 0);
    // A slot that was closed once cannot be closed again.
    EXPECT_EQ(XAPI_x_fclose(0, "\"out.txt\""), -1);
    EXPECT_EQ(read_file("out.txt"), "abc\r\nx y\r\n");

    // Japanese names that differ only in a second byte that looks like a
    // letter ("ア" 0x83 0x41, "ヂ" 0x83 0x61) are two files, each under its
    // UTF-8 name.
    EXPECT_EQ(XAPI_x_fopen(0, "\"ア.txt\"", "w"), 0);
    EXPECT_EQ(XAPI_x_fopen(0, "\"ヂ.txt\"", "w"), 0);
    EXPECT_GE(XAPI_x_fputs(0, "\"ア.txt\"", "\"a\""), 0);
    EXPECT_GE(XAPI_x_fputs(0, "\"ヂ.txt\"", "\"ji\""), 0);
    EXPECT_EQ(XAPI_x_fclose(0, "\"ア.txt\""), 0);
    EXPECT_EQ(XAPI_x_fclose(0, "\"ヂ.txt\""), 0);
    EXPECT_EQ(read_file(u8"ア.txt"), "a\r\n");
    EXPECT_EQ(read_file(u8"ヂ.txt"), "ji\r\n");

    // a name from a text variable; CR LF lines read without their ends
    tvx_test::write_text_file("var.txt", "abc\n\nlast");
    // The name comes from the text variable fname. An empty mode opens the file for reading, so
    // the write below is refused.
    EXPECT_EQ(XAPI_x_fopen(0, "fname", ""), 0);
    EXPECT_EQ(XAPI_x_fputs(0, "fname", "\"no\""), -1);
    EXPECT_TRUE(logged("!! \"var.txt\" file not opened for writing"));
    // fgets returns the length of the line it read. An empty line and end of file both give 0 and
    // an empty text, so 0 alone does not mark the end of the file.
    struct {
        int n;
        const char *text;
    } lines[] = {{3, "abc"}, {0, ""}, {4, "last"}, {0, ""}};
    for (const auto &l : lines) {
        EXPECT_EQ(XAPI_x_fgets(0, "fname", "s"), l.n);
        EXPECT_EQ(text_of("s"), l.text);
    }
    EXPECT_EQ(XAPI_x_fgets(0, "fname", "i32"), -1);
    // The name variable must be a text variable; an integer variable is refused.
    EXPECT_EQ(XAPI_x_fopen(0, "i32", "r"), -1);
    EXPECT_TRUE(logged("!! \"i32\" file name error or variable error"));
    EXPECT_EQ(XAPI_x_fopen(0, "\"missing.txt\"", "r"), -1);
    EXPECT_TRUE(logged("!! file \"missing.txt\" could not opened"));
    EXPECT_EQ(XAPI_x_fclose(0, "fname"), 0);

    // 32 slots; the 33rd open fails and keeps no file open
    for (int i = 0; i < 32; i++) {
        std::string n = "\"f" + std::to_string(i) + ".txt\"";
        ASSERT_EQ(XAPI_x_fopen(0, n.c_str(), "w"), 0) << i;
    }
    // The count is taken with all 32 slots open, so an equal count after the refused 33rd open
    // shows that no descriptor was left behind.
    int fds = open_fds();
    EXPECT_EQ(XAPI_x_fopen(0, "\"f32.txt\"", "w"), -1);
    EXPECT_TRUE(logged("!! no more file can not be opened"));
    EXPECT_EQ(open_fds(), fds);
    // freeing the context closes every slot
    XAPI_free_sblk(0);
    // After the free, the 32 file descriptors are gone, and with no context the open fails.
    EXPECT_EQ(open_fds(), fds - 32);
    EXPECT_EQ(XAPI_x_fopen(0, "\"f1.txt\"", "w"), -1);
}

TEST_F(scn_test, items_of_messages) {
    // get_item and check_item need a prior get_msg, and put_item needs a prior put_msg.
    EXPECT_EQ(XAPI_x_get_item(0, "T8", "s"), -1);
    EXPECT_TRUE(logged("!! get_item : needs get_msg command"));
    EXPECT_EQ(XAPI_x_check_item(0, "T8", "i32"), -1);
    EXPECT_EQ(XAPI_x_put_item(0, "V2", "1"), -1);
    EXPECT_TRUE(logged("!! put_item : needs put_msg command"));
    EXPECT_EQ(XAPI_x_put_msg(0, "NONE"), -1);
    EXPECT_TRUE(logged("!! \"NONE\" message not found"));
    EXPECT_EQ(XAPI_x_get_msg(0, "@none"), -1);
    EXPECT_TRUE(logged("!! \"@none\" message variable not found"));

    // m points at the stored PUTS bytes, so each put_item is seen directly in m->msg.
    smsg_info *m = get_smsg_info_ptr_by_ix(0, 31, API_src_smsg_ix(0, 31, "PUTS"));
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(XAPI_x_put_msg(0, "PUTS"), 0);
    // V2 sits at bytes 12 and 13, big-endian: 258 is 0x0102, giving 1 and 2. The length stays 14
    // (a 10-byte header, 1 format byte, 1 length byte and 2 data bytes). A failing put leaves the
    // previous bytes, 0 and 1 from n1.
    struct {
        const char *value;
        int rc;
        uint8_t hi, lo;
    } puts[] = {{"258", 0, 1, 2}, {"\"5\"", 0, 0, 5}, {"n1", 0, 0, 1}, {"zz", -1, 0, 1},
                {"s", -1, 0, 1},  {"", -1, 0, 1}};
    for (const auto &p : puts) {
        EXPECT_EQ(XAPI_x_put_item(0, "V2", p.value), p.rc) << p.value;
        ASSERT_EQ(m->msg_len, 14);
        EXPECT_EQ(m->msg[12], p.hi) << p.value;
        EXPECT_EQ(m->msg[13], p.lo) << p.value;
    }
    EXPECT_EQ(XAPI_x_put_item(0, "NOPE", "1"), -1);
    EXPECT_TRUE(logged("!! item \"NOPE\" not found in \"PUTS\" message"));

    // a text item of count 8: cut and padded
    ASSERT_EQ(XAPI_x_put_msg(0, "TXT"), 0);
    // T8 is a text item of count 8: "abc" is padded with spaces to 8 bytes, and "abcdefghijkl" is
    // cut to "abcdefgh".
    EXPECT_EQ(XAPI_x_put_item(0, "T8", "\"abc\""), 0);
    smsg_info *txt = get_smsg_info_ptr_by_ix(0, 31, API_src_smsg_ix(0, 31, "TXT"));
    ASSERT_NE(txt, nullptr);
    // items are read from a received message
    auto receive_txt = [&] {
        // Arms a receive for any SxFy, hands the TXT bytes to rcvck as if they had arrived, and
        // sees state 2 (received) before clearing. get_item then reads exactly what put_item
        // wrote.
        ASSERT_EQ(XAPI_x_receive(0, "@seq_rmsg", 0, 0), 0);
        EXPECT_EQ(XAPI_x_rcvck(0, txt->msg, txt->msg_len), 0);
        EXPECT_EQ(XAPI_x_rcvend_ck(0), 2);
        XAPI_x_clr_rcv(0);
    };
    receive_txt();
    ASSERT_EQ(XAPI_x_get_msg(0, "@seq_rmsg"), 0);
    EXPECT_EQ(XAPI_x_get_item(0, "T8", "s"), 0);
    EXPECT_EQ(text_of("s"), "abc     ");
    EXPECT_EQ(XAPI_x_put_item(0, "T8", "\"abcdefghijkl\""), 0);
    receive_txt();
    EXPECT_EQ(XAPI_x_get_item(0, "T8", "s"), 0);
    EXPECT_EQ(text_of("s"), "abcdefgh");
    // a non-text variable takes no more than its area
    EXPECT_EQ(XAPI_x_get_item(0, "T8", "u8"), 0);
    var_info *u8 = get_var_info_ptr(0, 31, "u8");
    ASSERT_EQ(u8->xsize, 4);
    EXPECT_EQ(memcmp(u8->xvalue, "abcd", 4), 0);
    EXPECT_EQ(XAPI_x_get_item(0, "NOPE", "s"), -1);
    EXPECT_TRUE(logged("!! \"NOPE\" data item not found"));

    // check_item writes 1 when the item exists and 0 when it does not, returning 0 both times. Its
    // target must be an integer variable.
    EXPECT_EQ(XAPI_x_check_item(0, "N", "i32"), 0);
    EXPECT_EQ(int_of("i32"), 1);
    EXPECT_EQ(XAPI_x_check_item(0, "ABSENT", "i32"), 0);
    EXPECT_EQ(int_of("i32"), 0);
    EXPECT_EQ(XAPI_x_check_item(0, "N", "s"), -1);
    EXPECT_TRUE(logged("!! \"s\" variable data type "));

    struct {
        const char *cond;
        int want;
    } conds[] = {{"TXT = S1F5", 1}, {"TXT <> S1F5", 0}, {"TXT = s1f3", 0},
                 {"TXT <> \"S1F3\"", 1}, {"@seq_rmsg = S1F5", 1}, {"TXT < S1F5", -1}, {"TXT = S1X", -1},
                 {"@none = S1F1", -1}};
    for (const auto &c : conds)
        EXPECT_EQ(XAPI_x_ifmgo(0, c.cond), c.want) << c.cond;
    EXPECT_TRUE(logged("!! condition expression error"));
    EXPECT_TRUE(logged("!! SxFy error"));

    // a number read into an integer keeps every byte of its element
    ASSERT_EQ(XAPI_x_put_msg(0, "PUTS"), 0);
    // A received 258 read back into i32 shows that both bytes of the U2 element are kept.
    EXPECT_EQ(XAPI_x_put_item(0, "V2", "258"), 0);
    ASSERT_EQ(XAPI_x_receive(0, "@seq_rmsg", 0, 0), 0);
    EXPECT_EQ(XAPI_x_rcvck(0, m->msg, m->msg_len), 0);
    EXPECT_EQ(XAPI_x_rcvend_ck(0), 2);
    XAPI_x_clr_rcv(0);
    ASSERT_EQ(XAPI_x_get_msg(0, "@seq_rmsg"), 0);
    EXPECT_EQ(XAPI_x_get_item(0, "V2", "i32"), 0);
    EXPECT_EQ(int_of("i32"), 258);
}

TEST_F(scn_test, sxfy_texts_pool_words_and_no_context_answers) {
    struct {
        const char *text;
        int want, s, f;
    } cases[] = {{"S3F1", 769, 3, 1},   {"s3f1", 769, 3, 1}, {"\"S3F1\"", 769, 3, 1},
                 {"", 0, 0, 0},         {"S*F*", 0, 0, 0},   {"S1F*", 256, 1, 0},
                 {"S128F1", -1, 0, 0},  {"S1F256", -1, 0, 0}, {"F1S1", -1, 0, 0},
                 {"S1", -1, 0, 0},      {"SxF1", -1, 0, 0}};
    for (const auto &c : cases) {
        int s = 9, f = 9;
        EXPECT_EQ(XAPI_get_sxfy_from_str(c.text, &s, &f), c.want) << c.text;
        EXPECT_EQ(s, c.s) << c.text;
        EXPECT_EQ(f, c.f) << c.text;
    }
    EXPECT_EQ(XAPI_set_pool_msg(0, "S6F11"), 0);
    EXPECT_TRUE(logged("*scenario test : pool_msg  S6F11 (prj=0)"));
    // Pooling needs a full SxFy and a valid project. reset_pool is called with 8 and -1 only to
    // show that it returns for project numbers outside the table.
    EXPECT_EQ(XAPI_set_pool_msg(0, "S6"), -1);
    EXPECT_EQ(XAPI_set_pool_msg(8, "S6F11"), -1);
    XAPI_reset_pool(8);
    XAPI_reset_pool(-1);

    // every export without a context
    XAPI_free_sblk(0);
    EXPECT_EQ(sblk_tab[0], nullptr);
    char out[XAPI_OUTLOG_SIZE] = "x";
    EXPECT_EQ(XAPI_x_seq_calc(0, "i32 = 1"), -1);
    EXPECT_EQ(XAPI_x_get_var_val(0, "i32"), 0);
    EXPECT_EQ(XAPI_x_str_to_int(0, "i32", "1"), 0);
    EXPECT_EQ(XAPI_x_put_str_val(0, "s", "1"), -1);
    EXPECT_EQ(XAPI_x_ifgo(0, "i32 = -5"), 0);
    EXPECT_EQ(XAPI_x_format(0, "s", "\"a\"", ""), -1);
    EXPECT_EQ(XAPI_x_outlog(0, "\"a\"", "", out), -1);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(XAPI_x_get_msg(0, "TXT"), -1);
    EXPECT_EQ(XAPI_x_put_msg(0, "TXT"), -1);
    EXPECT_EQ(XAPI_x_get_item(0, "T8", "s"), -1);
    EXPECT_EQ(XAPI_x_check_item(0, "T8", "i32"), -1);
    EXPECT_EQ(XAPI_x_put_item(0, "T8", "1"), -1);
    EXPECT_EQ(XAPI_x_ifmgo(0, "TXT = S1F5"), 0);
    EXPECT_EQ(XAPI_x_receive(0, "@seq_rmsg", 0, 0), -1);
    EXPECT_EQ(XAPI_x_rcvend_ck(0), -1);
    XAPI_x_clr_rcv(0);
    EXPECT_EQ(XAPI_x_send_recv(0, "PUTS", ""), -1);
    EXPECT_EQ(XAPI_x_send_check(0), -1);
    EXPECT_EQ(XAPI_x_send_rproc(0), -1);
    EXPECT_EQ(XAPI_x_send_reply(0, ""), -1);
    // Header bytes: byte 2 is the stream with the W bit 0x80 (0x86 is S6 with W), byte 3 is the
    // function, and bytes 6 to 9 are the system bytes.
    unsigned char m[10] = {0, 0, 0x86, 11, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(XAPI_x_rcvck(0, m, 10), -1);
    // the pool needs no context
    EXPECT_EQ(XAPI_set_pool_msg(0, "S6F11"), 0);
}

TEST_F(scn_test, receive_words_and_unanswerable_replies) {
    // A receive into an unknown message variable fails, and a reply with nothing received fails.
    EXPECT_EQ(XAPI_x_receive(0, "@nothing", 0, 0), -1);
    EXPECT_TRUE(logged("!! \"@nothing\" msg variable not found"));
    EXPECT_EQ(XAPI_x_send_reply(0, ""), -1);
    EXPECT_TRUE(logged("!! no received message available"));
    ASSERT_EQ(XAPI_x_receive(0, "@seq_rmsg", 1, 1), 0);
    // rcvend_ck reports 1 while a receive is armed and waiting, 2 once it has received, and 0
    // after clr_rcv. rcvck returns -1 for a message the armed receive does not want, or when
    // nothing is armed.
    EXPECT_EQ(XAPI_x_rcvend_ck(0), 1);
    unsigned char s1f3[10] = {0, 0, 0x81, 3, 0, 0, 0, 0, 0, 7};
    EXPECT_EQ(XAPI_x_rcvck(0, s1f3, 10), -1);  // not the SxFy the receive wants
    unsigned char s1f1[10] = {0, 0, 0x81, 1, 0, 0, 1, 2, 3, 4};
    EXPECT_EQ(XAPI_x_rcvck(0, s1f1, 10), 0);
    EXPECT_EQ(XAPI_x_rcvend_ck(0), 2);
    XAPI_x_clr_rcv(0);
    EXPECT_EQ(XAPI_x_rcvend_ck(0), 0);
    EXPECT_EQ(XAPI_x_rcvck(0, s1f1, 10), -1);  // nothing armed
    // no S1F2 is defined: logged, nothing sent, -1, the message is answered
    g().log.reset();
    EXPECT_EQ(XAPI_x_send_reply(0, ""), -1);
    EXPECT_TRUE(logged("!! no reply message found"));
    // Even though the reply failed, the received message is released (no record, index -1), so a
    // second reply finds nothing to answer. No channel error is logged because nothing was sent.
    EXPECT_EQ(sblk_tab[0]->rcv_rec, nullptr);
    EXPECT_EQ(sblk_tab[0]->rcv_ix, -1);
    EXPECT_EQ(XAPI_x_send_reply(0, ""), -1);
    EXPECT_TRUE(logged("!! no received message available"));
    EXPECT_FALSE(g().log.contains("CH-1 error"));
}

TEST_F(scn_test, pool_keeps_64_and_passes_the_65th_on) {
    ASSERT_EQ(XAPI_set_pool_msg(0, "S6F11"), 0);
    auto ev = [](int n) {
        // S6F11 without the W bit; the last byte numbers the message for the checks below.
        return std::vector<unsigned char>{0, 0, 6, 11, 0, 0, 0, 0, 0, (unsigned char)n};
    };
    for (int i = 1; i <= 64; i++) {
        auto m = ev(i);
        ASSERT_EQ(XAPI_x_rcvck(0, m.data(), 10), 0) << i;
    }
    auto m65 = ev(65);
    // Only 64 messages fit in the pool; the 65th is refused here with -1.
    EXPECT_EQ(XAPI_x_rcvck(0, m65.data(), 10), -1);  // back to the receive manager
    ASSERT_EQ(XAPI_x_receive(0, "@seq_rmsg", 6, 11), 0);
    EXPECT_EQ(XAPI_x_rcvck(0, m65.data(), 10), 0);   // to the armed receive
    // r is the record behind @seq_rmsg; every later receive fills this same record, so the checks
    // keep reading r.
    smsg_info *r = sblk_tab[0]->rcv_rec;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(XAPI_x_rcvend_ck(0), 2);
    EXPECT_EQ(r->msg[9], 65);
    XAPI_x_clr_rcv(0);
    // with no receive armed the pool keeps its messages
    EXPECT_EQ(XAPI_x_rcvend_ck(0), 0);
    // then oldest first, whatever the receive waits for
    for (int i = 1; i <= 3; i++) {
        ASSERT_EQ(XAPI_x_receive(0, "@seq_rmsg", 1, 1), 0);
        EXPECT_EQ(XAPI_x_rcvend_ck(0), 2);
        EXPECT_EQ(r->msg[9], i);
        XAPI_x_clr_rcv(0);
    }
    // a shorter message leaves the variable with the shorter length
    EXPECT_EQ(r->msg_len, 10);
    unsigned char longer[14] = {0, 0, 1, 1, 0, 0, 0, 0, 0, 9, 0xA5, 2, 1, 2};
    ASSERT_EQ(XAPI_x_receive(0, "@seq_rmsg", 0, 0), 0);
    EXPECT_EQ(XAPI_x_rcvck(0, longer, 14), 0);
    EXPECT_EQ(r->msg_len, 14);
    // Messages 4 to 64 (61 of them) are still pooled; the reset empties the pool before the last
    // receive.
    XAPI_reset_pool(0);
    ASSERT_EQ(XAPI_x_receive(0, "@seq_rmsg", 0, 0), 0);
    auto m = ev(7);
    EXPECT_EQ(XAPI_x_rcvck(0, m.data(), 10), 0);
    EXPECT_EQ(r->msg_len, 10);
    EXPECT_EQ(XAPI_x_rcvend_ck(0), 2);
}

// A project with a program unit 31 of its own gets no context.
class scn_pu31_test : public engine_test {};

// 32 units take every unit number from 0 to 31, including 31, the unit the context needs. The
// context is refused with a log line and sblk_tab[0] stays null. Project 3 was never loaded, so it
// is refused as well.
TEST_F(scn_pu31_test, project_of_32_units_gets_no_context) {
    std::vector<std::vector<std::string>> programs;
    for (int i = 0; i < 32; i++)
        programs.push_back({"DEF_PU p" + std::to_string(i) + ", \"u\", @error", "COMMENT \"\""});
    project_run prj(g(), 0, programs, kMsgs);
    ASSERT_TRUE(prj.loaded());
    ASSERT_EQ(prj_tab[0]->pu_count, 32);
    EXPECT_EQ(XAPI_init_sblk(0, 1, 0, nullptr), -1);
    EXPECT_TRUE(g().log.wait_for("!! scenario test : PU 31 is used by the project", 2000));
    EXPECT_EQ(sblk_tab[0], nullptr);
    EXPECT_EQ(XAPI_x_put_str_val(0, "s", "1"), -1);
    EXPECT_EQ(XAPI_init_sblk(3, 1, 0, nullptr), -1);  // no project there
}

}  // namespace
