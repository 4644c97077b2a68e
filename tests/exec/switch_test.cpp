// The SWITCH stack services and the scans for CASE lines, over command
// definitions of their own (the SWITCH commands come with a later group).
#include "exec_int.h"
#include "prj_runner.h"

#include <string.h>

#include <string>

namespace {

using tvx_test::engine_test;

// Builds one command definition: the name, a caption equal to the name, the given property lines
// (each must end in a newline), and a method calling SIM_comment with arg all.
std::string command(const char *name, const char *props) {
    return std::string(name) + " = command {\n    property (\n        caption: \"" + name +
           "\"\n" + props + "    )\n    method (\n        function: SIM_comment\n" +
           "        arg: all\n    )\n}\n";
}

class switch_test : public engine_test {
protected:
    void SetUp() override {
        engine_test::SetUp();
        // The seven definitions are joined and closed by "$end". Only the SWITCH and CASE commands
        // carry a property, so the other three take no operand.
        std::string cmds = command("SWITCH_VAR", "        var: P_VAR \"v\" \"\" M_WIN_VAR 1\n") +
                           command("SWITCH_MSGNAME", "        msg: P_STRING \"m\" \"\" M_WIN_STR_LIT\n") +
                           command("CASE_VAR", "        val: P_INT32 \"v\" 0 M_WIN_INT_LIT 1\n") +
                           command("CASE_MSGNAME", "        msg: P_STRING \"m\" \"\" M_WIN_STR_LIT\n") +
                           command("ELSE_CASE", "") + command("CASE_END", "") +
                           command("BREAK", "") + "$end\n";
        tvx_test::write_text_file("cmds.txt", cmds);
        std::string home = TVX_SHIPPED;
        ASSERT_EQ(API_SetupPropCmd((home + "/constant.txt").c_str(),
                                   (home + "/property.txt").c_str(),
                                   (home + "/variable.txt").c_str(),
                                   (home + "/msgvar.txt").c_str(), "cmds.txt",
                                   (home + "/pulib.prl").c_str()),
                  0);
        // The command ids are looked up from the definitions just loaded, so a negative id means
        // the command file was not taken.
        ASSERT_GE(c_sw_var_id, 0);
        ASSERT_GE(c_case_end_id, 0);
        blk_ = API_allocate_prj_blk(0);
        // The trailing numbers are command positions, counted from 0 after the header, that the
        // scans below expect. The SWITCH_MSGNAME at 9 opens a block that never reaches a CASE_END.
        tvx_test::write_text_file("s.pro",
                                  "<FMT-1>\n"
                                  "SWITCH_VAR x\n"       // 0
                                  "CASE_VAR 1\n"         // 1
                                  "SWITCH_VAR y\n"       // 2
                                  "CASE_VAR 1\n"         // 3
                                  "CASE_END\n"           // 4
                                  "BREAK\n"              // 5
                                  "CASE_VAR 2\n"         // 6
                                  "ELSE_CASE\n"          // 7
                                  "CASE_END\n"           // 8
                                  "SWITCH_MSGNAME m\n"   // 9
                                  "CASE_VAR 3\n");       // 10: no CASE_END
        ASSERT_EQ(API_load_prog_file(0, 0, "s.pro"), 0);
        ASSERT_EQ(API_get_cmd_qty(0, 0), 11);
        // Gives index 0 a zeroed run record before any stack call, so the first pop and match in
        // the stack test fail as on an empty stack.
        blk_->pu_run[0] = (pu_run_rec *)k_calloc((int)sizeof(pu_run_rec));
    }
    void TearDown() override {
        API_free_project(0);
        engine_test::TearDown();
    }
    prj_blk *blk_ = nullptr;
};

TEST_F(switch_test, case_scans_pass_over_nested_blocks) {
    // block picks skip_block, else find_case for CASE_VAR; found is the expected index, or
    // negative when the call must fail.
    struct {
        bool block;
        int start, found;
    } cases[] = {
        {false, 2, 6},   // the nested SWITCH at 2 is passed over whole
        {false, 7, 7},   // ELSE_CASE
        {false, 8, 8},   // CASE_END
        {false, 3, 3},   // a CASE of the same kind
        {true, 1, 8},    // the first CASE_END of the block, nested ones passed over
        {true, 5, 8},
        {false, 10, 10},
        {false, 11, -1}, // past the end of the file
        {true, 9, -1},   // a nested block without CASE_END
    };
    for (const auto &c : cases) {
        // -7 is never a valid index, so a success that writes nothing cannot pass by chance.
        int found = -7;
        int rc = c.block ? skip_block(blk_, 0, 0, c.start, &found)
                         : find_case(blk_, 0, 0, c_case_var_id, c.start, &found);
        if (c.found < 0) {
            // On failure only the return code is checked, not found.
            EXPECT_EQ(rc, -1) << c.start;
        } else {
            EXPECT_EQ(rc, 0) << c.start;
            EXPECT_EQ(found, c.found) << c.start;
        }
    }
}

TEST_F(switch_test, stack_keeps_values_and_a_copy_of_the_name) {
    EXPECT_EQ(switch_pop(blk_, 0), -1);
    EXPECT_EQ(switch_match(blk_, 0, c_sw_var_id, 1, nullptr), -1);
    // A push whose first id is not a SWITCH command is refused.
    EXPECT_EQ(switch_push(blk_, 0, c_case_end_id, c_case_var_id, 1, nullptr), -1);
    ASSERT_EQ(switch_push(blk_, 0, c_sw_var_id, c_case_var_id, 7, nullptr), 0);
    EXPECT_EQ(switch_match(blk_, 0, c_sw_var_id, 7, nullptr), 0);
    EXPECT_EQ(switch_match(blk_, 0, c_sw_var_id, 8, nullptr), -1);
    char name[32];
    strcpy(name, "S1F1_Req");
    ASSERT_EQ(switch_push(blk_, 0, c_sw_msgname_id, c_case_msgname_id, 0, name), 0);
    // The caller's buffer is overwritten after the push, yet the next match still finds
    // "S1F1_Req". The stack therefore kept its own copy, and compares it ignoring case.
    strcpy(name, "other");
    EXPECT_EQ(switch_match(blk_, 0, c_sw_msgname_id, 0, "s1f1_REQ"), 0);
    EXPECT_EQ(switch_match(blk_, 0, c_sw_msgname_id, 0, "other"), -1);
    // Only the top entry is matched: value 7 lies below the message-name entry until the pop.
    EXPECT_EQ(switch_match(blk_, 0, c_sw_var_id, 7, nullptr), -1);
    EXPECT_EQ(switch_pop(blk_, 0), 0);
    EXPECT_EQ(switch_match(blk_, 0, c_sw_var_id, 7, nullptr), 0);
    // One entry is already on the stack, so pushing i = 1 … PU_SWITCH_MAX-1 fills it exactly. The
    // top value is then PU_SWITCH_MAX-1, which the match of 63 checks.
    for (int i = 1; i < PU_SWITCH_MAX; i++)
        ASSERT_EQ(switch_push(blk_, 0, c_sw_var_id, c_case_var_id, i, nullptr), 0) << i;
    EXPECT_EQ(switch_push(blk_, 0, c_sw_var_id, c_case_var_id, 99, nullptr), -1);
    EXPECT_EQ(switch_match(blk_, 0, c_sw_var_id, 63, nullptr), 0);
}

}  // namespace
