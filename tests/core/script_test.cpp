// Window state files, the log file check, and the line script with its
// converter, with the GUI's log thread taking the error lines.
#include "tvx_harness.h"
#include "tvxcore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

using tvx_test::gui_test;

namespace {

// Time limit handed to each log wait; error lines arrive on another thread, so a test waits for
// its line instead of reading the log at once.
const int kWait = 5000;

// Each test gets its own scratch folder in tmp_, and the helpers below resolve plain names inside
// it, so files never leak between tests.
class ScriptFiles : public gui_test {
protected:
    std::string path(const std::string &name) const { return tmp_.path(name); }
    void write(const std::string &name, const std::string &text) const { tmp_.write(name, text); }
    std::string read(const std::string &name) const { return tmp_.read(name); }
    // Saves the lines as a script named name; the result of the save.
    int save_script(const std::string &name, const std::vector<std::string> &lines) {
        // The save takes a fixed block of SCRIPT_LINES rows of SCRIPT_LINE_SIZE bytes, so the
        // buffer is sized to match and zeroed, leaving every unused row an empty string.
        std::vector<char> buf(SCRIPT_LINES * SCRIPT_LINE_SIZE, 0);
        // Views the flat buffer as an array of rows, the parameter type the save expects.
        char(*rows)[SCRIPT_LINE_SIZE] = reinterpret_cast<char(*)[SCRIPT_LINE_SIZE]>(buf.data());
        for (size_t i = 0; i < lines.size(); ++i)
            snprintf(rows[i], SCRIPT_LINE_SIZE, "%s", lines[i].c_str());
        // Only the first lines.size() rows are saved; the call gives 0 on success and -1 on any
        // failure, as the tests below check.
        return API_save_script_file(path(name).c_str(), rows, (int)lines.size());
    }
    // Expected first two lines of every converted program: a comment with the program's full path,
    // then the TALVEX_PROG line, both ending in CR LF.
    std::string head(const std::string &prog) const {
        return "//----- FILE NAME = " + path(prog) + " ------------------\r\nTALVEX_PROG\r\n";
    }
    tvx_test::scratch_dir tmp_{"tvx-script"};
    // dir_ is declared after tmp_, so it is bound only once the scratch folder exists.
    const std::string &dir_ = tmp_.dir();
};

// ---- The script converter -----------------------------------------------------

TEST_F(ScriptFiles, ConvertsLabelConditionalGotoGotoAndExpression) {
    // Each line is label, condition, action and comment. In the expected program, labels become
    // LABEL commands carrying their own number; every other command gets a running number starting
    // at 1 (COND_JUMP 1, JUMP 2, EXPRESSION 3). "GOTO" is accepted in upper case, and a comment is
    // written as "// text" before its command.
    const std::vector<std::string> script = {
        "10,,,loop start",
        ",cnt < 5,goto 20,",
        ",,GOTO 10,back",
        "20,@total>=100,total = total + cnt,",
    };
    // One save writes two files: the script itself with CR LF line ends, and the program beside
    // it.
    ASSERT_EQ(save_script("run.scr", script), 0);
    EXPECT_EQ(read("run.scr"),
              "10,,,loop start\r\n,cnt < 5,goto 20,\r\n,,GOTO 10,back\r\n"
              "20,@total>=100,total = total + cnt,\r\n");
    // The program is named by the script's name up to its dot, plus "_.pu", so run.scr gives
    // run_.pu. On the last line the condition "@total>=100" is dropped because its action is an
    // expression, not a goto.
    EXPECT_EQ(read("run_.pu"), head("run_.pu") +
                                   "// loop start\r\n"
                                   "    COMMAND=LABEL,10,0\r\n"
                                   "    PROPERTY=0\r\n"
                                   "\r\n"
                                   "    COMMAND=COND_JUMP,1,0\r\n"
                                   "    PROPERTY=6\r\n"
                                   "    P_VAR,4,cnt\r\n"
                                   "    P_DATATYPE,0,3\r\n"
                                   "    P_CONDITION,0,0\r\n"
                                   "    P_EXPRESSION,0,\"5\"\r\n"
                                   "    P_DATATYPE,0,3\r\n"
                                   "    P_LABEL,0,20\r\n"
                                   "\r\n"
                                   "// back\r\n"
                                   "    COMMAND=JUMP,2,0\r\n"
                                   "    PROPERTY=1\r\n"
                                   "    P_LABEL,0,10\r\n"
                                   "\r\n"
                                   "    COMMAND=LABEL,20,0\r\n"
                                   "    PROPERTY=0\r\n"
                                   "\r\n"
                                   "    COMMAND=EXPRESSION,3,0\r\n"
                                   "    PROPERTY=1\r\n"
                                   "    P_EXPRESSION,0,\"total = total + cnt\"\r\n"
                                   "\r\n");
}

TEST_F(ScriptFiles, ComparisonCodesAndRunningNumbersStartAfreshPerSave) {
    struct row {
        const char *cond;
        int code;
    };
    // Operators map to codes in this order: < 0, <= 1, == 2, >= 3, > 4, != 5. Spaces around the
    // condition, capitals and a leading '@' on the variable are all accepted.
    const row rows[] = {{"a<1", 0}, {"a<=1", 1}, {"a==1", 2}, {" A1 >= 1 ", 3}, {"@b>1", 4}, {"@b!=x", 5}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.cond);
        // Each condition is saved alone in a fresh save. Every program therefore shows COND_JUMP
        // 1, which proves the running number restarts at 1 on each save. The target label 1 is
        // never defined, and the save still succeeds.
        ASSERT_EQ(save_script("c.txt", {std::string(",") + r.cond + ",goto 1,"}), 0);
        std::string prog = read("c_.pu");
        EXPECT_NE(prog.find("    COMMAND=COND_JUMP,1,0\r\n"), std::string::npos);
        EXPECT_NE(prog.find("    P_CONDITION,0," + std::to_string(r.code) + "\r\n"), std::string::npos);
    }
    // A condition with an expression action: the expression alone.
    ASSERT_EQ(save_script("e.txt", {",a<1,x=1,", ",,,only a comment", ""}), 0);
    EXPECT_EQ(read("e_.pu"), head("e_.pu") +
                                 "    COMMAND=EXPRESSION,1,0\r\n    PROPERTY=1\r\n"
                                 "    P_EXPRESSION,0,\"x=1\"\r\n\r\n"
                                 "// only a comment\r\n");
}

TEST_F(ScriptFiles, BadLinesFailWithTheirMessageAndTheProgramKeepsWhatCameBefore) {
    struct row {
        const char *line, *message;
    };
    // Labels must be digits only, at most 999, and unique. A condition needs exactly one of the
    // six operators, a letter-and-digit variable that starts with a letter, and a value on each
    // side. A goto needs a number of at most 999. An action that is neither a goto nor an
    // expression is refused.
    const row rows[] = {
        {"1a,,,", "    !! Label no. error : 1a "},
        {"-3,,,", "    !! Label no. error : -3 "},
        {"1000,,,", "    !! Label no. must be less than 999"},
        {"5,,,", "    !! Label no. 5 multiple defined"},
        {",a=1,goto 5,", "    !! condition string error : a=1"},
        {",a!1,goto 5,", "    !! condition string error : a!1"},
        {",a<>1,goto 5,", "    !! condition string error : a<>1"},
        {",1a<1,goto 5,", "    !! condition string error : 1a<1"},
        {",a_b<1,goto 5,", "    !! condition string error : a_b<1"},
        {",<1,goto 5,", "    !! condition string error : <1"},
        {",a<,goto 5,", "    !! condition string error : a<"},
        {",a<b<c,goto 5,", "    !! condition string error : a<b<c"},
        {",,goto x,", "    !! goto error : goto x"},
        {",,goto,", "    !! goto error : goto"},
        {",,goto 1000,", "    !! goto error : goto 1000"},
        {",,print x,", "    !! action string error : print x"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.line);
        // The first line defines label 5, which makes "5,,," a duplicate and gives "goto 5" an
        // existing target. The last line must never reach the program.
        std::vector<std::string> script = {"5,,x=1,", r.line, ",,y=2,"};
        EXPECT_EQ(save_script("bad.scr", script), -1);
        EXPECT_TRUE(g().log.wait_for(r.message, kWait));
        // The script keeps every line; the program stops before the bad one.
        EXPECT_EQ(read("bad.scr"), "5,,x=1,\r\n" + std::string(r.line) + "\r\n,,y=2,\r\n");
        // The program holds only the commands of the lines before the bad one; the converter stops
        // at the first error and keeps what it had written.
        EXPECT_EQ(read("bad_.pu"), head("bad_.pu") +
                                       "    COMMAND=LABEL,5,0\r\n    PROPERTY=0\r\n\r\n"
                                       "    COMMAND=EXPRESSION,1,0\r\n    PROPERTY=1\r\n"
                                       "    P_EXPRESSION,0,\"x=1\"\r\n\r\n");
    }
    // A label number of 999 and a long condition field at its limit are good.
    std::string name64(64, 'v');
    // Label 999 is the upper bound and is still accepted.
    EXPECT_EQ(save_script("ok.scr", {"999,,,", "," + name64 + "<1,goto 999,"}), 0);
    // The variable is one character longer (65), and that alone makes the save fail, since
    // undefined goto targets are accepted elsewhere.
    EXPECT_EQ(save_script("long.scr", {"," + name64 + "v<1,goto 1,"}), -1);
}

TEST_F(ScriptFiles, ProgramIsNamedByTheFileNamePartUpToItsFirstDot) {
    // The dot in the folder name must not affect the program name; only the file name's part up to
    // its first dot counts, so my.script.txt gives my_.pu, not a_.pu.
    ASSERT_EQ(mkdir(path("a.b").c_str(), 0700), 0);
    ASSERT_EQ(save_script("a.b/my.script.txt", {",,x=1,"}), 0);
    EXPECT_NE(read("a.b/my_.pu"), "<none>");
    // An empty script still writes both files: an empty script and a program holding only the
    // header. A name with no dot is used whole.
    ASSERT_EQ(save_script("noext", {}), 0);
    EXPECT_EQ(read("noext_.pu"), head("noext_.pu"));
    EXPECT_EQ(read("noext"), "");
}

TEST_F(ScriptFiles, ARowThatFillsItsBytesEndsThere) {
    std::vector<char> buf(SCRIPT_LINES * SCRIPT_LINE_SIZE, 0);
    char(*rows)[SCRIPT_LINE_SIZE] = reinterpret_cast<char(*)[SCRIPT_LINE_SIZE]>(buf.data());
    // Row 0 is filled to its last byte with no NUL terminator, so the row's size alone has to end
    // the line.
    memset(rows[0], 'a', SCRIPT_LINE_SIZE);
    memcpy(rows[0], ",,,", 3);
    strcpy(rows[1], ",,x=1,");
    ASSERT_EQ(API_save_script_file(path("full.scr").c_str(), rows, 2), 0);
    // Three bytes are taken by ",,,", leaving SCRIPT_LINE_SIZE - 3 bytes of 'a' as the comment
    // field, which both files must carry whole.
    std::string comment(SCRIPT_LINE_SIZE - 3, 'a');
    EXPECT_EQ(read("full.scr"), ",,," + comment + "\r\n,,x=1,\r\n");
    EXPECT_EQ(read("full_.pu"), head("full_.pu") + "// " + comment +
                                    "\r\n    COMMAND=EXPRESSION,1,0\r\n    PROPERTY=1\r\n"
                                    "    P_EXPRESSION,0,\"x=1\"\r\n\r\n");
}

TEST_F(ScriptFiles, SaveToAFolderThatIsMissingFails) {
    // The folder "nowhere" is never made, so the script cannot be written; the log names its full
    // path.
    EXPECT_EQ(save_script("nowhere/s.scr", {",,x=1,"}), -1);
    EXPECT_TRUE(g().log.wait_for("    !! Can not write file : " + path("nowhere/s.scr"), kWait));
}

TEST_F(ScriptFiles, FieldsSplitAtTheFirstThreeCommas) {
    struct row {
        const char *line, *label, *cond, *action, *comment;
    };
    // The fields split at the first three commas only, so later commas stay in the comment. A
    // trailing CR LF or LF is dropped, missing fields come back empty, and multibyte text passes
    // through unchanged.
    const row rows[] = {
        {"1,a<2,goto 3,note, with comma\r\n", "1", "a<2", "goto 3", "note, with comma"},
        {"7", "7", "", "", ""},
        {",,x=1\n", "", "", "x=1", ""},
        {"", "", "", "", ""},
        {"表,,,コメント", "表", "", "", "コメント"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.line);
        char f[4][SCRIPT_LINE_SIZE];
        // The 'z' fill makes any field the call did not set and terminate show up as a wrong
        // string.
        memset(f, 'z', sizeof f);
        EXPECT_EQ(API_get_script_field(r.line, f[0], f[1], f[2], f[3]), 0);
        EXPECT_STREQ(f[0], r.label);
        EXPECT_STREQ(f[1], r.cond);
        EXPECT_STREQ(f[2], r.action);
        EXPECT_STREQ(f[3], r.comment);
    }
}

TEST_F(ScriptFiles, LoadReadsUpTo100LinesAndSplitsLongOnes) {
    // The 'q' fill shows that the load clears rows it does not fill.
    std::vector<char> buf(SCRIPT_LINES * SCRIPT_LINE_SIZE, 'q');
    char(*rows)[SCRIPT_LINE_SIZE] = reinterpret_cast<char(*)[SCRIPT_LINE_SIZE]>(buf.data());
    int n = -1;
    // Missing: 0, no lines, and the old contents are cleared.
    EXPECT_EQ(API_load_script_file(path("none.scr").c_str(), rows, &n), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(rows[0][0], 0);
    EXPECT_EQ(rows[99][255], 0);

    // A 255-byte line ends with its line end; a longer one goes on in a
    // second piece; a two-byte character is never cut.
    std::string exact(255, 'a'), longer(300, 'b'), kanji = std::string(254, 'c') + "表x";
    // Row limit traced: the 255-byte line fits exactly. The 300-byte line becomes 255 + 45 bytes.
    // The character after 254 'c's would cross the 255-byte limit, so it moves whole into the next
    // row. "last" has no line end and is still read, which gives 7 rows.
    write("s.scr", "1,,x=1,\r\n" + exact + "\r\n" + longer + "\n" + kanji + "\r\nlast");
    // The name is given with a backslash separator and in capitals, and the load still finds
    // s.scr.
    EXPECT_EQ(API_load_script_file((dir_ + "\\S.SCR").c_str(), rows, &n), 0);
    ASSERT_EQ(n, 7);
    EXPECT_STREQ(rows[0], "1,,x=1,");
    EXPECT_EQ(std::string(rows[1]), exact);
    EXPECT_EQ(std::string(rows[2]), longer.substr(0, 255));
    EXPECT_EQ(std::string(rows[3]), longer.substr(255));
    EXPECT_EQ(std::string(rows[4]), std::string(254, 'c'));
    EXPECT_EQ(std::string(rows[5]), "表x");
    EXPECT_STREQ(rows[6], "last");

    std::string many;
    // 120 lines are written, but the load stops after 100, so row 99 holds line "99".
    for (int i = 0; i < 120; ++i) many += std::to_string(i) + ",,,\r\n";
    write("many.scr", many);
    EXPECT_EQ(API_load_script_file(path("many.scr").c_str(), rows, &n), 0);
    EXPECT_EQ(n, 100);
    EXPECT_STREQ(rows[99], "99,,,");
}

// Line ends of any number of CRs before the LF (or the file's end) are
// line ends: a script read, saved, read and saved again gives the same
// rows and the same file, whatever CRs its lines ended with.
TEST_F(ScriptFiles, LinesEndingInSeveralCarriageReturnsReadBackTheSame) {
    // "5,,x=5," is 7 bytes, plus 248 gives 255, so this line fills a row exactly.
    const std::string full = "5,,x=5," + std::string(248, 'c');  // fills a row
    struct {
        const char *what;
        std::string bytes;   // one line as the file holds it
        std::string row;     // the row it reads as
    } cases[] = {
        {"two CRs", "1,,x=1,c\r\r\n", "1,,x=1,c"},
        {"three CRs", "2,,x=2,\r\r\r\n", "2,,x=2,"},
        {"a CR inside", "3,,x=3,a\rb\r\n", "3,,x=3,a\rb"},
        {"a full row before two CRs", full + "\r\r\n", full},
        {"CRs at the end of the file", "4,,x=4,d\r\r", "4,,x=4,d"},
    };
    std::vector<char> buf(SCRIPT_LINES * SCRIPT_LINE_SIZE, 0), again(buf.size(), 0);
    char(*rows)[SCRIPT_LINE_SIZE] = reinterpret_cast<char(*)[SCRIPT_LINE_SIZE]>(buf.data());
    char(*rows2)[SCRIPT_LINE_SIZE] = reinterpret_cast<char(*)[SCRIPT_LINE_SIZE]>(again.data());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A final line is added only when the case ends in LF; the case without one ends the file
        // with its CRs.
        write("in.scr", "0,,x=0,first\r\n" + c.bytes + (c.bytes.back() == '\n' ? "9,,x=9,last\r\n" : ""));
        int n = -1, n2 = -1;
        ASSERT_EQ(API_load_script_file(path("in.scr").c_str(), rows, &n), 0);
        // Three rows when the final line follows, otherwise two.
        ASSERT_EQ(n, c.bytes.back() == '\n' ? 3 : 2);
        // Only CRs directly before the LF or the end of the file are dropped; a CR inside the line
        // is kept, and CRs after a full row do not open a new row.
        EXPECT_EQ(std::string(rows[1]), c.row);
        // Save, load, then save again: the rows and the two saved files must match, so the save
        // writes lines the load reads back unchanged.
        ASSERT_EQ(API_save_script_file(path("one.scr").c_str(), rows, n), 0);
        ASSERT_EQ(API_load_script_file(path("one.scr").c_str(), rows2, &n2), 0);
        ASSERT_EQ(n2, n);
        for (int i = 0; i < n; ++i)
            EXPECT_STREQ(rows2[i], rows[i]) << i;
        ASSERT_EQ(API_save_script_file(path("two.scr").c_str(), rows2, n2), 0);
        EXPECT_EQ(read("two.scr"), read("one.scr"));
    }
}

// ---- Window state files -----------------------------------------------------

TEST_F(ScriptFiles, WindowPositionsSaveFiveValuesAndLoadOnlyWhereBothSizesAreSet) {
    // Each record has POS_INFO_WORDS words. Word 0 is never written, so the 9s are left out and
    // each line holds words 1 to 5.
    int16_t saved[3][POS_INFO_WORDS] = {{9, 10, 20, 300, 400, 1}, {9, -5, 0, 0, 50, 0}, {9, 1, 2, 3, 4, 5}};
    ASSERT_EQ(API_save_pos_info(path("pos.txt").c_str(), &saved[0][0], 3), 0);
    EXPECT_EQ(read("pos.txt"), "10,20,300,400,1\r\n-5,0,0,50,0\r\n1,2,3,4,5\r\n");

    // Record i takes line i only when both its own word 3 and the line's third number are nonzero;
    // otherwise it keeps all its words.
    int16_t rec[4][POS_INFO_WORDS] = {
        {7, 0, 0, 1, 0, 0},   // takes line 1
        {7, 0, 0, 1, 0, 0},   // line 2 has a third number of 0: kept
        {7, 8, 8, 0, 8, 8},   // its own value is 0: kept
        {7, 6, 6, 6, 6, 6},   // no line for it
    };
    ASSERT_EQ(API_load_pos_info(path("pos.txt").c_str(), &rec[0][0], 4), 0);
    const int16_t want[4][POS_INFO_WORDS] = {
        {7, 10, 20, 300, 400, 1}, {7, 0, 0, 1, 0, 0}, {7, 8, 8, 0, 8, 8}, {7, 6, 6, 6, 6, 6}};
    EXPECT_EQ(memcmp(rec, want, sizeof want), 0);

    // Short lines are passed over; a missing file is no error.
    write("short.txt", "1,2,3,4\r\n11,12,13,14,15,16\r\n");
    int16_t two[2][POS_INFO_WORDS] = {{0, 0, 0, 1, 0, 0}, {0, 0, 0, 1, 0, 0}};
    ASSERT_EQ(API_load_pos_info(path("short.txt").c_str(), &two[0][0], 2), 0);
    EXPECT_EQ(two[0][1], 0);
    EXPECT_EQ(two[1][1], 11);
    EXPECT_EQ(two[1][5], 15);
    // A missing position file gives 0, unlike the colour and switch loads below.
    EXPECT_EQ(API_load_pos_info(path("gone.txt").c_str(), &two[0][0], 2), 0);
    EXPECT_EQ(API_save_pos_info(path("no/dir.txt").c_str(), &two[0][0], 2), -1);
}

TEST_F(ScriptFiles, ColoursAndSwitchesRoundTripOneNumberALine) {
    const int32_t colours[3] = {0x00FF8040, 0, -1};
    ASSERT_EQ(API_save_obj_color(path("col.txt").c_str(), colours, 3), 0);
    // 0x00FF8040 is 255 * 65536 + 128 * 256 + 64 = 16744512, and values are written as signed
    // decimal, so -1 stays -1.
    EXPECT_EQ(read("col.txt"), "16744512\r\n0\r\n-1\r\n");
    int32_t back[4] = {5, 5, 5, 5};
    // Four values are asked for from three lines, so back[3] keeps its 5.
    ASSERT_EQ(API_load_obj_color(path("col.txt").c_str(), back, 4), 0);
    EXPECT_EQ(back[0], 0x00FF8040);
    EXPECT_EQ(back[1], 0);
    EXPECT_EQ(back[2], -1);
    EXPECT_EQ(back[3], 5);

    const uint8_t on[3] = {1, 0, 200};
    ASSERT_EQ(API_save_win_onoff(path("sw.txt").c_str(), on, 3), 0);
    // The switches are unsigned bytes, so 200 is written as 200.
    EXPECT_EQ(read("sw.txt"), "1\r\n0\r\n200\r\n");
    uint8_t sw[3] = {9, 9, 9};
    // Only two values are read although the file holds three.
    ASSERT_EQ(API_load_win_onoff(path("sw.txt").c_str(), sw, 2), 0);
    EXPECT_EQ(sw[0], 1);
    EXPECT_EQ(sw[1], 0);
    EXPECT_EQ(sw[2], 9);

    // A line that is not a number leaves its value alone.
    write("mixed.txt", "12\nred\n\n34");
    int32_t mixed[4] = {1, 2, 3, 4};
    ASSERT_EQ(API_load_obj_color(path("mixed.txt").c_str(), mixed, 4), 0);
    EXPECT_EQ(mixed[0], 12);
    EXPECT_EQ(mixed[1], 2);
    EXPECT_EQ(mixed[2], 3);
    EXPECT_EQ(mixed[3], 34);

    // For colours and switches, a missing file or a folder that does not exist gives -1.
    EXPECT_EQ(API_load_obj_color(path("gone.txt").c_str(), back, 1), -1);
    EXPECT_EQ(API_load_win_onoff(path("gone.txt").c_str(), sw, 1), -1);
    EXPECT_EQ(API_save_obj_color(path("no/c.txt").c_str(), colours, 1), -1);
    EXPECT_EQ(API_save_win_onoff(path("no/s.txt").c_str(), on, 1), -1);
}

TEST_F(ScriptFiles, LogFileCheck) {
    // Missing: usable, and the check creates nothing.
    EXPECT_EQ(API_chk_log_file(path("talvex.log").c_str()), 0);
    EXPECT_EQ(read("talvex.log"), "<none>");
    write("talvex.log", "old line\r\n");
    EXPECT_EQ(API_chk_log_file(path("talvex.log").c_str()), 0);
    EXPECT_EQ(read("talvex.log"), "old line\r\n");
    // Held by a writer of the log: busy.
    FILE *writer = fopen(path("talvex.log").c_str(), "ab");
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(plat_file_lock(writer));
    EXPECT_EQ(API_chk_log_file(path("talvex.log").c_str()), -1);
    // Closing the handle drops the lock, so the file is usable again.
    fclose(writer);
    EXPECT_EQ(API_chk_log_file(path("talvex.log").c_str()), 0);
    // Something that exists and cannot be appended to.
    ASSERT_EQ(mkdir(path("dir.log").c_str(), 0700), 0);
    EXPECT_EQ(API_chk_log_file(path("dir.log").c_str()), -1);
}

}  // namespace
