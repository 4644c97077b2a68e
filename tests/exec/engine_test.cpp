// The engine end to end: the shipped definitions and the binding, whole
// projects run from program files without a window, errors that end a
// program unit, and the project's run state through XAPI_exec.
#include "exec_int.h"
#include "operator.h"
#include "prj_runner.h"
#include "tvxcustom.h"

#include <string.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using tvx_test::engine_test;
using tvx_test::project_run;

// Goes through the log's lines and stops at the first one holding "!!", the mark the engine puts
// on problem lines. It reports that line through ADD_FAILURE so the failing text appears in the
// test output, then returns true. Callers wrap it in EXPECT_FALSE, so a clean log passes and a
// dirty one fails with the line shown.
bool log_has_bang(const tvx_test::log_thread &log) {
    for (const auto &l : log.lines()) {
        if (l.find("!!") != std::string::npos) {
            ADD_FAILURE() << l;
            return true;
        }
    }
    return false;
}

TEST_F(engine_test, shipped_definitions_read_cleanly_and_every_command_is_bound) {
    // Read again with the log watched.
    g().log.reset();
    // The definitions come from the build's shipped directory, the converted copy that the
    // datafile tests check line by line against data/.
    std::string home = TVX_SHIPPED;
    // The six definition files are read in one call; 0 means the read went through. The log was
    // reset just before, so any "!!" line checked next comes from this read alone.
    ASSERT_EQ(API_SetupPropCmd((home + "/constant.txt").c_str(), (home + "/property.txt").c_str(),
                               (home + "/variable.txt").c_str(), (home + "/msgvar.txt").c_str(),
                               (home + "/command.txt").c_str(), (home + "/pulib.prl").c_str()),
              0);
    EXPECT_FALSE(log_has_bang(g().log));
    // Fills cmd_proc_tab from the names in the command definitions. The loop below reads that
    // table, so it has to run first.
    XAPI_make_proc_ptr();
    int commands = 0;
    // Walks the command id table until CMD_MAX or the first 0xFFFF entry, which ends the used
    // part. Each id must have its info row, and the procedure at the same index must be something
    // other than cmd_no_proc.
    for (int i = 0; i < CMD_MAX && cmd_id_tab[i] != 0xFFFF; i++) {
        commands++;
        const cmd_info *ci = cmd_info_tab[cmd_id_tab[i]];
        ASSERT_NE(ci, nullptr);
        // The command's name and function text go into the message, so an unbound command can be
        // found in command.txt.
        EXPECT_NE(cmd_proc_tab[i].proc, cmd_no_proc) << ci->name << " " << ci->function;
    }
    // Without this, an empty id table would pass the loop above without checking anything.
    EXPECT_GT(commands, 0);
    // A negative id means the name is unknown. These are the flow and definition commands the
    // project tests below rely on.
    for (const char *name : {"DEF_PU", "LABEL", "GOTO", "IF", "ELSE_IF", "ELSE", "ENDIF", "SET",
                             "CALL", "SUBROUTINE", "RETURN", "COMMENT", "DEF_VAR", "CUSTOM_1",
                             "CUSTOM_16"})
        EXPECT_GE(API_get_cmd_id_by_name(name), 0) << name;
    // Property counts as programs write them.
    EXPECT_EQ(API_get_cmd_prp_qty(API_get_cmd_id_by_name("IF")), 3);
    EXPECT_EQ(API_get_cmd_prp_qty(API_get_cmd_id_by_name("SET")), 3);
    EXPECT_EQ(API_get_cmd_prp_qty(API_get_cmd_id_by_name("DEF_PU")), 3);
    EXPECT_EQ(API_get_cmd_prp_qty(API_get_cmd_id_by_name("LABEL")), 2);
    EXPECT_EQ(API_get_cmd_prp_qty(API_get_cmd_id_by_name("SUBROUTINE")), 2);
    // Comparison captions of the condition property.
    int cond = API_get_prop_id("P_CONDITION");
    ASSERT_GE(cond, 0);
    for (int i = 0; i < 6; i++)
        EXPECT_STREQ(API_get_prop_enum_name(cond, i), get_cond_str(i)) << i;
}

// The procedure table against the documented one: the rows built so far in
// their order, and the rows still to come from the later command groups.
TEST(binding, procedure_table_follows_the_documented_rows) {
    // One row per procedure name. help is the viewer topic, and -1 means the row has no topic.
    struct row {
        const char *name;
        int help;
    };
    // SIM_start_prj and SIM_stop_prj appear twice, near the top and near the end, and SIM_set,
    // SIM_inc and SIM_dec share topic 300. The table below has to repeat exactly these rows.
    const std::vector<row> documented = {
        {"SIM_start_prj", 384}, {"SIM_stop_prj", 386}, {"SIM_def_pu", 94}, {"SIM_start_pu", 96},
        {"SIM_stop_pu", 98}, {"SIM_stop_all", 100}, {"SIM_pause_pu", 102}, {"SIM_resume_pu", 104},
        {"SIM_label", 110}, {"SIM_goto", 112}, {"SIM_ifgoto", 114}, {"SIM_if_msg_goto", 116},
        {"SIM_if", 120}, {"SIM_elseif", 122}, {"SIM_else", 124}, {"SIM_endif", 126},
        {"SIM_switch", 130}, {"SIM_casev", 132}, {"SIM_switch_msg_id", 134},
        {"SIM_casem_id", 136}, {"SIM_switch_msg_name", 138}, {"SIM_casem_name", 140},
        {"SIM_else_case", 142}, {"SIM_break", 144}, {"SIM_case_end", 146},
        {"SIM_subroutine", 150}, {"SIM_call", 152}, {"SIM_ifcall", 154}, {"SIM_return", 156},
        {"SIM_loop", -1}, {"SIM_next", -1}, {"SIM_break_loop", -1}, {"SIM_make_mutex", 160},
        {"SIM_get_mutex", 162}, {"SIM_rls_mutex", 164}, {"SIM_delay", 168}, {"SIM_beep", 170},
        {"SIM_comment", 172}, {"SIM_ope_panel", 178}, {"SIM_wait_req", 180}, {"SIM_inpch", 184},
        {"SIM_show_msg", 186}, {"SIM_out_log", 188}, {"SIM_choice_yn", 190},
        {"SIM_choice_ync", 192}, {"SIM_select_item", 194}, {"SIM_enter_check", 196},
        {"SIM_input_data", 198}, {"SIM_input_fname", 200}, {"SIM_open_con", 204},
        {"SIM_close_con", 206}, {"SIM_reset_con", 208}, {"SIM_make_btn", 210},
        {"SIM_make_lamp", 212}, {"SIM_make_label", 214}, {"SIM_make_text", 216},
        {"SIM_control_obj", 218}, {"SIM_change_capt", 220}, {"SIM_get_text", 222},
        {"SIM_get_btn", 224}, {"SIM_open", 230}, {"SIM_close", 232}, {"SIM_send", 236},
        {"SIM_send_recv", 238}, {"SIM_receive", 240}, {"SIM_desig_recv", 242},
        {"SIM_ch_check", 246}, {"SIM_set_msg", 252}, {"SIM_put_sybt", 256},
        {"SIM_put_item_s", 258}, {"SIM_put_item_p", 260}, {"SIM_get_head", 264},
        {"SIM_get_dvid", 266}, {"SIM_get_w_bit", 268}, {"SIM_get_stream", 270},
        {"SIM_get_function", 272}, {"SIM_get_sybt", 274}, {"SIM_get_item_s", 276},
        {"SIM_get_item_p", 278}, {"SIM_get_item_code", 280}, {"SIM_def_msg", 284},
        {"SIM_def_msg_end", 286}, {"SIM_add_msg_item", 288}, {"SIM_def_var", 292},
        {"SIM_def_mvar", 294}, {"SIM_set", 300}, {"SIM_inc", 300}, {"SIM_dec", 300},
        {"SIM_str_to_int", 308}, {"SIM_str_to_float", 310}, {"SIM_str_length", 312},
        {"SIM_format", 314}, {"SIM_format_time", 316}, {"SIM_merge_str", 318},
        {"SIM_separate_str", 320}, {"SIM_space_pad", 322}, {"SIM_copy_data", 326},
        {"SIM_copy_str", 328}, {"SIM_fopen", 334}, {"SIM_fclose", 336}, {"SIM_fread", 338},
        {"SIM_fwrite", 340}, {"SIM_fgets", 342}, {"SIM_fputs", 344}, {"SIM_fprintf", 346},
        {"SIM_rewind", 348}, {"SIM_fseek", 350}, {"SIM_f_exist", 354}, {"SIM_f_delete", 356},
        {"SIM_f_rename", 358}, {"SIM_f_set_ext", 364}, {"SIM_f_copy", 360}, {"SIM_f_size", 362},
        {"SIM_rep_file", 368}, {"SIM_rep_msg", 370}, {"SIM_msopen", 374}, {"SIM_msclose", 376},
        {"SIM_msread", 378}, {"SIM_mswrite", 380}, {"SIM_start_prj", 384},
        {"SIM_stop_prj", 386}, {"SIM_application", 390},
        {"SIM_custom_1", -1}, {"SIM_custom_2", -1}, {"SIM_custom_3", -1}, {"SIM_custom_4", -1},
        {"SIM_custom_5", -1}, {"SIM_custom_6", -1}, {"SIM_custom_7", -1}, {"SIM_custom_8", -1},
        {"SIM_custom_9", -1}, {"SIM_custom_10", -1}, {"SIM_custom_11", -1},
        {"SIM_custom_12", -1}, {"SIM_custom_13", -1}, {"SIM_custom_14", -1},
        {"SIM_custom_15", -1}, {"SIM_custom_16", -1},
    };
    // Fixes the row count, so an edit to the list shows here before the order check runs.
    ASSERT_EQ(documented.size(), 138u);
    // Rows whose procedures the later command groups bring.
    const std::set<std::string> to_come = {
    };
    std::vector<row> expected;
    for (const auto &r : documented)
        if (!to_come.count(r.name))
            expected.push_back(r);
    size_t n = 0;
    // proc_name_tab ends at an entry whose name is null. The ASSERT_LT stops the walk before
    // indexing past expected when the table has extra rows.
    for (const cmd_proc_entry *e = proc_name_tab; e->name; e++, n++) {
        ASSERT_LT(n, expected.size()) << e->name;
        EXPECT_STREQ(e->name, expected[n].name);
        EXPECT_EQ(e->help_id, expected[n].help) << e->name;
    }
    // Catches a table that is shorter than the list.
    EXPECT_EQ(n, expected.size());

    // The sentinel shows whether the lookup wrote its help out-parameter.
    int help = 12345;
    // The lower-case "sim_SET" still finds SIM_set, so the name match ignores case, and the
    // out-parameter gets its topic, 300.
    EXPECT_NE(XAPI_fetch_cmd_proc_ptr("sim_SET", &help), XAPI_NO_PROC);
    EXPECT_EQ(help, 300);
    help = 12345;
    // An unknown name gives XAPI_NO_PROC and leaves the sentinel untouched, so the help id is
    // written only on a hit.
    EXPECT_EQ(XAPI_fetch_cmd_proc_ptr("SIM_nothing", &help), XAPI_NO_PROC);
    EXPECT_EQ(help, 12345);
    // Custom rows bind to the x_custom_ functions and report -1, their row's "no topic".
    EXPECT_EQ(XAPI_fetch_cmd_proc_ptr("SIM_custom_16", &help), (cmd_proc)x_custom_16);
    EXPECT_EQ(help, -1);
}

TEST_F(engine_test, help_requests_reach_the_viewer_hook_with_the_slot_context) {
    struct call {
        std::string file;
        int command;
        intptr_t data;
    };
    std::vector<call> calls;
    // The hook captures calls by reference. That is why it is cleared before the test returns.
    plat_set_help_hook([&](const char *file, int command, intptr_t data) {
        calls.push_back({file, command, data});
    });
    // No help file has been set yet, but the call still reaches the hook: with an empty path and
    // SET's topic, 300.
    XAPI_help_context(API_get_cmd_id_by_name("SET"));  // before any file: an empty path
    // Setting the file produces one PLAT_HELP_INITIALIZE call of its own, the second recorded
    // call, and logs the help_file line checked below.
    XAPI_help_init("/home/x/talvex_v3.chm");
    XAPI_help_context(API_get_cmd_id_by_name("SET"));
    // CUSTOM_3's row has no topic, so the context call passes -1.
    XAPI_help_context(API_get_cmd_id_by_name("CUSTOM_3"));
    XAPI_help_toc();
    // The window call passes its number straight through as the data.
    XAPI_help_window(236);
    // Clears the hook before the vector it captures goes out of scope.
    plat_set_help_hook(nullptr);
    // Six calls: one per help call above, the init included.
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0].file, "");
    EXPECT_EQ(calls[0].data, 300);
    EXPECT_EQ(calls[1].command, PLAT_HELP_INITIALIZE);
    EXPECT_EQ(calls[2].file, "/home/x/talvex_v3.chm");
    EXPECT_EQ(calls[2].command, PLAT_HELP_CONTEXT);
    EXPECT_EQ(calls[2].data, 300);
    EXPECT_EQ(calls[3].data, -1);
    EXPECT_EQ(calls[4].command, PLAT_HELP_TOC);
    EXPECT_EQ(calls[5].data, 236);
    EXPECT_TRUE(g().log.contains("    help_file=/home/x/talvex_v3.chm"));
    // Sets the help file back to empty, so later tests start as the first call here did.
    XAPI_help_init("");
}

TEST_F(engine_test, driver_set_up_and_termination_through_the_engine) {
    std::string def = std::string(TVX_FIXTURES) + "/comm.def";
    // comm.def from the fixtures sets up the driver, and the terminate that follows succeeds.
    EXPECT_EQ(XAPI_setup_comm_driver(def.c_str()), 0);
    EXPECT_EQ(XAPI_terminate_comm_driver(), 0);
    // A missing file: the set-up's failure shows in the result.
    EXPECT_NE(XAPI_setup_comm_driver("no-such-comm.def"), 0);
    EXPECT_EQ(XAPI_terminate_comm_driver(), 0);
    // No project, no channel; handles are stored for the project only.
    EXPECT_EQ(XAPI_get_ch_no(0), 0);
    // The panel handle is kept only with a loaded project, so unit 0 of project 3 still has no
    // thread id.
    XAPI_set_panel_handle(3, g().panel.hwnd());
    EXPECT_EQ(XAPI_get_PU_thid(3, 0), 0u);
    // The ManIF handle is global: what is set is read back.
    XAPI_set_ManIF_handle(g().broker.hwnd());
    EXPECT_EQ(XAPI_get_ManIF_handle(), g().broker.hwnd());
    // After the thread ids are reset, the end id of slot 0 reads 0.
    XAPI_init_thid();
    EXPECT_EQ(XAPI_get_thid_end(0), 0u);
}

// ---- whole projects ----------------------------------------------------------------

const char *kDefPu = "DEF_PU  main, \"main unit\", @error";

TEST_F(engine_test, if_blocks_run_exactly_one_branch_with_ifs_in_passed_over_branches) {
    // Slot 0 with one program file. x is 2, and r starts with six zeros.
    project_run p(g(), 0, {{
        kDefPu,
        "DEF_VAR x, INT32, 1, \"2\"",
        "DEF_VAR r, INT32, 6, \"0\"",
        // IF false, ELSE_IF true, ELSE: only the ELSE_IF branch.
        "IF x, =, 1",
        "  SET r[0], 10",
        "  IF x, =, 2",
        "    SET r[5], 99",
        "  ENDIF",
        "ELSE_IF x, =, 2",
        "  SET r[0], 20",
        "  IF x, >, 5",
        "    SET r[5], 98",
        "  ELSE",
        "    SET r[1], 21",
        "  ENDIF",
        "ELSE",
        "  SET r[0], 30",
        "ENDIF",
        // IF true, ELSE passed over up to its ENDIF.
        "IF x, <>, 0",
        "  SET r[2], 1",
        "ELSE",
        "  SET r[2], 2",
        "  IF x, =, 2",
        "    SET r[5], 97",
        "  ENDIF",
        "ENDIF",
        // A stray ENDIF at level 0 does nothing.
        "ENDIF",
        "IF x, < , 3",
        "  SET r[3], r[3] + 1",
        "ENDIF",
        "IF x, >=, 3",
        "ELSE",
        "  SET r[4], 4",
        "ENDIF",
    }});
    ASSERT_TRUE(p.loaded());
    // run() prepares and starts the project and waits for its end.
    ASSERT_TRUE(p.run());
    // Each run of this one-unit project posts two WM_EXEC_END notices to the panel. Later tests
    // count 4 after two runs and add 2 per run.
    EXPECT_EQ(g().panel.count(WM_EXEC_END), 2);
    // With x = 2, the first IF is false and ELSE_IF x = 2 takes its branch: r[0] = 20, and its
    // inner IF x > 5 falls to ELSE, so r[1] = 21. r[5] stays 0 because the IFs inside passed-over
    // branches are skipped with them. The stray ENDIF does nothing, x < 3 gives r[3] = 1, and the
    // empty true branch of x >= 3 is false here, so its ELSE sets r[4] = 4.
    EXPECT_EQ(p.num("r", 0), 20);
    EXPECT_EQ(p.num("r", 1), 21);
    EXPECT_EQ(p.num("r", 2), 1);
    EXPECT_EQ(p.num("r", 3), 1);
    EXPECT_EQ(p.num("r", 4), 4);
    EXPECT_EQ(p.num("r", 5), 0);
    EXPECT_TRUE(g().log.contains("end of processing"));
    EXPECT_FALSE(log_has_bang(g().log));
}

// Numbers with an exponent read whole in a program; a condition that is
// none of the comparisons fails the load with its line.
TEST_F(engine_test, exponents_in_programs_and_conditions_outside_the_table) {
    {
        // d[0] = 1000 + 0.15 = 1000.15. For d[1], "a-1" reads as a minus 1 rather than as a name,
        // so 2000 - 5 - 1 = 1994. Then 1000.15 > 1000.1 sets d[2].
        project_run p(g(), 0, {{
            kDefPu,
            "DEF_VAR d, DOUBLE, 3, \"0,0,0\"",
            "DEF_VAR a, INT32, 1, \"5\"",
            "SET d[0], 1e3 + 1.5e-1",
            "SET d[1], 2E+3 - a-1",
            "IF d[0], >, 1000.1",
            "  SET d[2], 1",
            "ENDIF",
        }});
        ASSERT_TRUE(p.loaded());
        ASSERT_TRUE(p.run());
        EXPECT_DOUBLE_EQ(p.num("d", 0), 1000.15);
        EXPECT_DOUBLE_EQ(p.num("d", 1), 1994);
        EXPECT_EQ(p.num("d", 2), 1);
    }
    for (const char *cond : {"<<", "=<", "9"}) {
        SCOPED_TRACE(cond);
        // The log is reset per case, so a message from an earlier case cannot satisfy the check.
        g().log.reset();
        project_run p(g(), 0, {{kDefPu, "DEF_VAR r, INT32, 1, \"0\"",
                                std::string("IF r, ") + cond + ", 3", "ENDIF"}});
        EXPECT_FALSE(p.loaded());
        EXPECT_TRUE(g().log.contains(std::string("p0_0.pro program line=4 condition ") + cond +
                                     " is no comparison"));
    }
}

// A condition's variable is found by name at every step: once the name is
// gone from the table (invalidated while the unit waits for the operator),
// the next pass over the same IF line ends the unit as an unknown name.
TEST_F(engine_test, a_variable_name_gone_between_steps_is_not_found_again) {
    // The broker gives each request of kind 16 the scripted answer. With hold set, the request is
    // kept unanswered until release(), so the unit stands still at that step.
    tvx_test::test_broker broker(g());
    tvx_test::ui_answer wait;
    wait.hold = true;
    broker.script(16, wait);
    project_run p(g(), 0, {{
        kDefPu,
        "DEF_VAR v, INT32, 1, \"1\"",
        "DEF_VAR n, INT32, 1, \"0\"",
        "DEF_VAR yn, INT32, 1, \"0\"",
        "LABEL top",
        "IF v, =, 1",
        "  INC n",
        "ENDIF",
        "CHOICE_YN \"go on?\", yn",
        "GOTO top",
    }});
    ASSERT_TRUE(p.loaded());
    // exec_state is global and is set back to 0 below, so the error state read at the end comes
    // from this run alone.
    exec_state = 0;
    ASSERT_EQ(p.prepare(), 0);
    ASSERT_EQ(p.start(), 0);
    // Polls for up to ten seconds, 1000 × 10 ms, until the unit is held at CHOICE_YN after its
    // first pass.
    for (int i = 0; i < 1000 && broker.held() < 1; i++)
        plat_sleep(10);
    ASSERT_EQ(broker.held(), 1);
    // v leaves the variable table while the unit waits, before it loops back to the same IF line.
    API_make_var_invalid(p.prj(), "v");
    broker.release();
    ASSERT_TRUE(p.wait_end());
    // A single request shows that the second pass ended at the IF before reaching CHOICE_YN again.
    // n keeps the 1 from the first pass.
    EXPECT_EQ(broker.offers(16).size(), 1u) << "the unit ended at the second IF";
    EXPECT_EQ(p.num("n"), 1);
    bool box = false;
    // The error popup numbers from one: slot 0 is prj=1. step=6 is the IF line, counting DEF_PU as
    // step 1.
    for (const auto &m : g().main_window.messages(WM_ERR_POPUP))
        box = box || m.wtext.find("prj=1 pu=1 step=6, variable v not defined") != std::string::npos;
    EXPECT_TRUE(box);
    // The unit's error leaves the exec state at 1. Reset it so the following tests start from 0.
    EXPECT_EQ(XAPI_get_exec_state(), 1);
    exec_state = 0;
}

TEST_F(engine_test, conditions_on_text_variables_compare_the_joined_texts) {
    // s is "abc". "abc" >= "abd" is false and <= is true. l[1] + "c" gives "abc", which is equal.
    // l[1] is "ab", so <> is false and the ELSE sets r[3].
    project_run p(g(), 0, {{
        kDefPu,
        "DEF_VAR s, STRING, 1, \"abc\"",
        "DEF_VAR l, STRLIST, 2, \"\"",
        "DEF_VAR r, INT32, 4, \"0\"",
        "SET l[1], \"ab\"",
        "IF s, >=, \"abd\"",
        "  SET r[0], 1",
        "ENDIF",
        "IF s, <=, \"abd\"",
        "  SET r[1], 1",
        "ENDIF",
        "IF s, =, l[1] + \"c\"",
        "  SET r[2], 1",
        "ENDIF",
        "IF l[1], <>, \"ab\"",
        "ELSE",
        "  SET r[3], 1",
        "ENDIF",
    }});
    ASSERT_TRUE(p.loaded());
    ASSERT_TRUE(p.run());
    EXPECT_EQ(p.num("r", 0), 0);
    EXPECT_EQ(p.num("r", 1), 1);
    EXPECT_EQ(p.num("r", 2), 1);
    EXPECT_EQ(p.num("r", 3), 1);
    EXPECT_FALSE(log_has_bang(g().log));
}

TEST_F(engine_test, set_on_numeric_text_and_list_targets) {
    // 7 / 2 yields 3.5, which INT32 stores as 3 and DOUBLE keeps. With i = 2, u[2] = 1 - 2 = -1
    // wraps to 255 in UINT8, and 300 becomes 300 - 256 = 44. SET s[2] overwrites "abcdef" from
    // offset 2 and drops the rest, giving "abXY". l[k+1] is l[2], and l[0] stays empty.
    project_run p(g(), 0, {{
        kDefPu,
        "DEF_VAR n, INT32, 1, \"0\"",
        "DEF_VAR d, DOUBLE, 1, \"0\"",
        "DEF_VAR u, UINT8, 3, \"1,2,3\"",
        "DEF_VAR i, INT32, 1, \"2\"",
        "DEF_VAR s, STRING, 1, \"abcdef\"",
        "DEF_VAR t, STRING, 1, \"cd\"",
        "DEF_VAR w, STRING, 1, \"\"",
        "DEF_VAR l, STRLIST, 3, \"\"",
        "DEF_VAR k, INT32, 1, \"1\"",
        "SET n, 7 / 2",
        "SET d, 7 / 2",
        "SET u[i], u[0] - 2",
        "SET u[1], 300",
        "SET w, \"ab\" + t",
        "SET s[2], \"XY\"",
        "SET l[1], \"日本\" + t",
        "SET l[k+1], w + \"!\"",
    }});
    ASSERT_TRUE(p.loaded());
    ASSERT_TRUE(p.run());
    EXPECT_EQ(p.num("n"), 3);
    EXPECT_EQ(p.num("d"), 3.5);
    EXPECT_EQ(p.num("u", 2), 255);
    EXPECT_EQ(p.num("u", 1), 44);
    EXPECT_EQ(p.text("w"), "abcd");
    EXPECT_EQ(p.text("s"), "abXY");
    EXPECT_EQ(p.text("l", 0), "");
    EXPECT_EQ(p.text("l", 1), "日本cd");
    EXPECT_EQ(p.text("l", 2), "abcd!");
    EXPECT_FALSE(log_has_bang(g().log));
}

// SET into an element at a constant index of every numeric width: the
// step finds the element and the command stores the value the calculator
// gives, truncated to the element's type; operands at computed indexes
// and left-to-right chains read the elements set before them.
TEST_F(engine_test, set_into_elements_of_every_numeric_width) {
    // Every array starts from its given initial values, and i = 1 picks the second element of
    // each.
    project_run p(g(), 0, {{
        kDefPu,
        "DEF_VAR i, INT32, 1, \"1\"",
        "DEF_VAR a8, INT8, 3, \"0,0,0\"",
        "DEF_VAR u16, UINT16, 3, \"0,0,0\"",
        "DEF_VAR a32, INT32, 4, \"1,2,3,4\"",
        "DEF_VAR a64, INT64, 2, \"0,0\"",
        "DEF_VAR u64, UINT64, 2, \"0,0\"",
        "DEF_VAR f, FLOAT, 2, \"0,0\"",
        "DEF_VAR d, DOUBLE, 3, \"0,1.5,0\"",
        "DEF_VAR r, INT32, 3, \"0,0,0\"",
        "SET a8[2], 0 - 5",
        "SET u16[1], 70000",
        "SET a32[3], a32[i] + a32[i + 1] * 2",
        "SET a64[1], 0 - 1",
        "SET u64[1], 0 - 1",
        "SET f[1], 1 / 3",
        "SET d[2], d[i] + 0.25",
        "SET r[0], a32[3] - a32[0] - 1",
        "SET r[1], a8[2] * u16[1] % 1000",
        "SET r[2], d[2] * 4 + a32[i + 2] / 2",
    }});
    ASSERT_TRUE(p.loaded());
    ASSERT_TRUE(p.run());
    // a8[2] keeps -5, and the untouched a8[1] stays 0.
    EXPECT_EQ(p.num("a8", 2), -5);
    EXPECT_EQ(p.num("a8", 1), 0);
    // 70000 wraps in UINT16 to 70000 - 65536 = 4464.
    EXPECT_EQ(p.num("u16", 1), 70000 % 65536);
    EXPECT_EQ(p.num("u16", 2), 0);
    EXPECT_EQ(p.num("a32", 3), 8);  // (2 + 3) * 2, left to right
    EXPECT_EQ(p.num("a64", 1), -1);
    // 0 - 1 wraps to 2^64 - 1 in UINT64. It is compared after being read back as a double.
    EXPECT_EQ(p.num("u64", 1), 18446744073709551615.0);
    // 1 / 3 is stored with FLOAT's precision, so the expected value goes through float too.
    EXPECT_EQ(p.num("f", 1), (double)(1.0f / 3.0f));
    // d[i] is d[1] = 1.5, plus 0.25.
    EXPECT_EQ(p.num("d", 2), 1.75);
    // a32[3] (8) - a32[0] (1) - 1 = 6, evaluated left to right.
    EXPECT_EQ(p.num("r", 0), 6);
    // -5 * 4464 = -22320. Its remainder by 1000 keeps the sign of the dividend, -320, just as C++
    // % does.
    EXPECT_EQ(p.num("r", 1), (-5 * 4464) % 1000);
    EXPECT_EQ(p.num("r", 2), 11);  // (1.75 * 4 + 8) / 2 = 7.5
    EXPECT_FALSE(log_has_bang(g().log));
}

// Builds a unit whose subroutine calls itself while n < depth. Each level adds 1 to n, and the
// return to the main line adds 1000. The CALL from the main line counts as the first level.
std::vector<std::string> recursion(int depth) {
    return {
        kDefPu,
        "DEF_VAR n, INT32, 1, \"0\"",
        "DEF_VAR limit, INT32, 1, \"" + std::to_string(depth) + "\"",
        "CALL down",
        "SET n, n + 1000",
        "GOTO finish",
        "SUBROUTINE down",
        "SET n, n + 1",
        "IF n, <, limit",
        "  CALL down",
        "ENDIF",
        "RETURN",
        "LABEL finish",
    };
}

TEST_F(engine_test, recursive_call_takes_64_levels_and_the_65th_ends_the_project) {
    {
        // 64 levels: level k sets n = k, and the 64th stops calling, so n = 64 + 1000 = 1064.
        project_run p(g(), 0, {recursion(64)});
        ASSERT_TRUE(p.loaded());
        ASSERT_TRUE(p.run());
        EXPECT_EQ(p.num("n"), 1064);
        EXPECT_FALSE(g().log.contains("stack overflow"));
    }
    g().log.reset();
    g().panel.reset();
    // With a limit of 65, level 64 still finds n < limit. Its CALL, the 65th, overflows the stack,
    // the unit ends there and the +1000 never runs, leaving n = 64.
    project_run p(g(), 0, {recursion(65)});
    ASSERT_TRUE(p.loaded());
    ASSERT_TRUE(p.run());
    EXPECT_EQ(p.num("n"), 64);
    EXPECT_TRUE(g().log.contains("prj=1 pu=1 fid=1 stack overflow"));
    // pc=10 is the inner "CALL down" line of the program.
    EXPECT_TRUE(g().log.contains("    !!! project=p0 pu=1 file=p0_0.pro pc=10 : error"));
}

TEST_F(engine_test, arithmetic_faults_end_the_program_unit_with_their_lines) {
    // Each case is an erroring line placed sixth in the program, followed by SET n, 77. n staying
    // 5 shows that the unit ended at the fault. With i = 2, the logged indexes are the computed
    // ones: i - 5 = -3, i * 1000 = 2000, 0 - i = -2.
    struct {
        const char *line;
        const char *log;
    } cases[] = {
        {"SET n, 1 / 0", "Devision error - Divider = 0"},
        {"SET n, 7 % 0", "Devision error - Divider = 0"},
        {"SET n, a[3]", "var=a[3] array access error"},
        {"SET n, a[i - 5]", "var=a[-3] array access error"},
        {"SET a[3], 1", "var=a[3] array access error"},
        {"SET a[i+1], 1", "var=a[3] array access error"},
        {"SET a[i-3], 1", "var=a[-1] array access error"},
        {"SET n, s + 1", "    expression : Data type error"},
        {"SET s[i*1000], \"y\"", "var=s[2000] array access error"},
        {"SET s[0-i], \"y\"", "var=s[-2] array access error"},
    };
    for (const auto &c : cases) {
        // Log and panel are reset per case, so a message from an earlier case cannot satisfy the
        // check.
        g().log.reset();
        g().panel.reset();
        project_run p(g(), 0, {{
            kDefPu,
            "DEF_VAR n, INT32, 1, \"5\"",
            "DEF_VAR a, INT32, 3, \"1,2,3\"",
            "DEF_VAR i, INT32, 1, \"2\"",
            "DEF_VAR s, STRING, 1, \"x\"",
            c.line,
            "SET n, 77",
        }});
        ASSERT_TRUE(p.loaded()) << c.line;
        ASSERT_TRUE(p.run()) << c.line;
        EXPECT_EQ(p.num("n"), 5) << c.line;
        EXPECT_TRUE(g().log.contains(c.log)) << c.line;
        EXPECT_TRUE(g().log.contains("pc=6 : error")) << c.line;
    }
    // The calculator's report reaches the main window with project and PU.
    g().main_window.copy(WM_EXEC_ERROR, false, true, 2);
    g().main_window.reset();
    {
        project_run p(g(), 1, {{kDefPu, "DEF_VAR n, INT32, 1, \"5\"", "SET n, n / 0"}});
        ASSERT_TRUE(p.loaded());
        ASSERT_TRUE(p.run());
        auto errs = g().main_window.messages(WM_EXEC_ERROR);
        ASSERT_EQ(errs.size(), 1u);
        EXPECT_EQ(errs[0].words, (std::vector<int32_t>{1, 0}));
        EXPECT_EQ(errs[0].ltext, "Devision error - Divider = 0");
        EXPECT_TRUE(g().log.contains("   !!! prj=2 pu=1 pc=3: Devision error - Divider = 0"));
    }
    g().log.reset();
    // The most negative INT32 modulo -1 yields 0 and logs no error line.
    project_run p(g(), 0, {{
        kDefPu,
        "DEF_VAR n, INT32, 1, \"5\"",
        "DEF_VAR m, INT32, 1, \"-2147483648\"",
        "SET n, m % (0-1)",
    }});
    ASSERT_TRUE(p.loaded());
    ASSERT_TRUE(p.run());
    EXPECT_EQ(p.num("n"), 0);
    EXPECT_FALSE(log_has_bang(g().log));
}

TEST_F(engine_test, exec_modes_follow_the_project_state) {
    // The loop tells the log once it has counted to 1000; its variable is
    // read only once the unit has ended.
    project_run p(g(), 0, {{
        kDefPu,
        "DEF_VAR n, INT32, 1, \"0\"",
        "LABEL top",
        "SET n, n + 1",
        "IF n, =, 1000",
        "  CUSTOM_16",
        "ENDIF",
        "GOTO top",
    }});
    // Before preparation, start and stop are both refused with -1.
    ASSERT_TRUE(p.loaded());
    // fresh: nothing to start or stop
    EXPECT_EQ(p.start(), -1);
    EXPECT_EQ(p.stop(), -1);
    // Mode 2 returns 0 on this fresh project. The empty slot 5 gives -1 for mode 0.
    EXPECT_EQ(XAPI_exec(0, 2), 0);
    EXPECT_EQ(XAPI_exec(5, 0), -1);
    // -1 while not prepared or running. 0 once started.
    EXPECT_EQ(XAPI_get_prj_state(0), -1);
    // prepared
    ASSERT_EQ(p.prepare(), 0);
    EXPECT_EQ(p.stop(), -1);
    ASSERT_EQ(p.start(), 0);
    // running
    EXPECT_EQ(XAPI_get_prj_state(0), 0);
    EXPECT_EQ(p.start(), -1);
    EXPECT_EQ(p.prepare(), -1);
    // CUSTOM_16 logs when n reaches 1000, which shows the loop is running before it is stopped.
    // The wait is up to ten seconds.
    EXPECT_TRUE(g().log.wait_for("CUSTOM-16 command", 10000));
    EXPECT_NE(XAPI_get_PU_thid(0, 0), 0u);
    // stopping
    EXPECT_EQ(p.stop(), 0);
    EXPECT_EQ(p.stop(), -1);
    EXPECT_EQ(p.start(), -1);
    // Waits for the panel to have the run's two end notices.
    ASSERT_TRUE(p.wait_end(2));
    // ended: the loop stopped at a step
    double n = p.num("n");
    EXPECT_GE(n, 1000);
    // n is unchanged 30 ms later, so the unit no longer steps.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(p.num("n"), n);
    EXPECT_EQ(XAPI_get_PU_thid(0, 0), 0u);
    // An ended project needs a new preparation before it can start.
    EXPECT_EQ(p.start(), -1);  // not prepared since its run
    EXPECT_EQ(p.stop(), -1);
    // a new run begins with a preparation
    ASSERT_EQ(p.prepare(), 0);
    EXPECT_EQ(p.num("n"), 0);
    ASSERT_EQ(p.start(), 0);
    EXPECT_EQ(p.stop(), 0);
    // Four end notices in all across the two runs.
    ASSERT_TRUE(p.wait_end(4));
    EXPECT_EQ(g().panel.count(WM_EXEC_END), 4);
}

// A project is freed only once no thread of it is left: a free while it
// runs, or right after its stop, is refused with a line naming it, and a
// free that goes through leaves the end notices to come.
TEST_F(engine_test, free_right_after_a_stop_waits_for_the_end_or_is_refused) {
    // An endless unit, so the project is still running whenever a free is tried.
    const std::vector<std::string> loop = {kDefPu, "LABEL top", "GOTO top"};
    const char *refused = "    !! project p0 is still running : not freed";
    {
        project_run p(g(), 0, {loop});
        ASSERT_TRUE(p.loaded());
        ASSERT_EQ(p.prepare(), 0);
        ASSERT_EQ(p.start(), 0);
        g().log.reset();
        // Freeing a running project is refused with -1 and a log line. The slot keeps the project,
        // still in state 0.
        EXPECT_EQ(API_free_project(0), -1);
        EXPECT_TRUE(g().log.contains(refused));
        ASSERT_NE(prj_tab[0], nullptr);
        EXPECT_EQ(XAPI_get_prj_state(0), 0);
        EXPECT_EQ(p.stop(), 0);
        ASSERT_TRUE(p.wait_end(2));
        // Only after the end notices does the free go through and empty the slot.
        EXPECT_EQ(API_free_project(0), 0);
        EXPECT_EQ(prj_tab[0], nullptr);
    }
    // A hundred stops each followed at once by a free, on four projects in
    // turn so that the waits for their ends overlap; a refused project is
    // freed once its notices have come, before its slot is loaded again.
    const int slots = 4;
    // For each slot, the count of end notices the panel must have before that slot is touched
    // again.
    int want[slots];
    for (int s = 0; s < slots; s++) {
        // project_run writes p<s>.prj and its program files. The project is freed at once, so the
        // loop below reloads it from those files.
        project_run files(g(), s, {loop});  // writes p<s>.prj and its files
        ASSERT_TRUE(files.loaded());
        EXPECT_EQ(API_free_project(s), 0);
        want[s] = tvx_test::exec_ends(g(), s);
    }
    for (int i = 0; i < 100; i++) {
        SCOPED_TRACE(i);
        // Slots are used in turn, so each slot's wait for its ends overlaps with the runs of the
        // other three.
        int s = i % slots;
        std::string name = "p" + std::to_string(s);
        // Waits up to 30 s for the notices of this slot's previous run.
        ASSERT_TRUE(tvx_test::wait_exec_ends(g(), s, want[s], 30000));
        // A free refused in the previous round left the project in the slot. It is freed now that
        // its notices are in.
        if (prj_tab[s]) {
            ASSERT_EQ(API_free_project(s), 0);
        }
        ASSERT_TRUE(tvx_test::load_project(g(), s, name + ".prj"));
        // Modes 0, 1 and then 4 take the project through a run to the stop that the free follows
        // at once.
        ASSERT_EQ(XAPI_exec(s, 0), 0);
        ASSERT_EQ(XAPI_exec(s, 1), 0);
        g().log.reset();
        ASSERT_EQ(XAPI_exec(s, 4), 0);
        // The free right after the stop either is refused, with the line naming the project and
        // the slot kept, or goes through with the slot emptied.
        if (API_free_project(s) != 0) {
            EXPECT_TRUE(g().log.contains("    !! project " + name + " is still running : not freed"));
            ASSERT_NE(prj_tab[s], nullptr);
        } else {
            EXPECT_EQ(prj_tab[s], nullptr);
        }
        // Every run brings two more end notices, whether or not its free went through.
        want[s] += 2;
    }
    // Drains the last run of each slot and frees whatever is still loaded.
    for (int s = 0; s < slots; s++) {
        ASSERT_TRUE(tvx_test::wait_exec_ends(g(), s, want[s], 30000));
        if (prj_tab[s]) {
            EXPECT_EQ(API_free_project(s), 0);
        }
        EXPECT_EQ(prj_tab[s], nullptr);
    }
}

// A message file that does not compile fails every open of its project
// with the compiler's error and leaves no object file; once mended, it
// compiles and the project runs.
TEST_F(engine_test, message_file_with_an_error_fails_every_open_until_mended) {
    const std::vector<std::string> prog = {kDefPu, "DEF_VAR n, INT32, 1, \"0\"",
                                           "SET_MSG @smsg, TERMINAL", "SET n, 1"};
    // The TERMINAL message's U1 item has the value abc, which the message compiler reports as a
    // format error. The mended text below is the same without that item.
    const std::string bad =
        "TERMINAL S10F3 W\n<L\n  <B[1] TID = 0>\n  <A[4] TEXT = \"xyz\">\n  <U1[1] = abc>\n>\n\\\n";
    // A second open fails the same way, so a failed compile leaves nothing behind that a later
    // open would take up.
    for (int open = 0; open < 2; open++) {
        SCOPED_TRACE(open);
        g().log.reset();
        project_run p(g(), 0, {prog}, bad);
        EXPECT_FALSE(p.loaded());
        EXPECT_TRUE(g().log.contains("Format       error ---")) << open;
        // Neither the object file nor its .tmp file is left after a failed compile.
        EXPECT_TRUE(tvx_test::read_file("p0.MOB").empty());
        EXPECT_TRUE(tvx_test::read_file("p0.MOB.tmp").empty());
    }
    g().log.reset();
    project_run p(g(), 0, {prog}, "TERMINAL S10F3 W\n<L\n  <B[1] TID = 0>\n  <A[4] TEXT = \"xyz\">\n>\n\\\n");
    ASSERT_TRUE(p.loaded());
    // A successful open leaves the compiled p0.MOB.
    EXPECT_FALSE(tvx_test::read_file("p0.MOB").empty());
    ASSERT_TRUE(p.run());
    EXPECT_EQ(p.num("n"), 1);
    EXPECT_FALSE(log_has_bang(g().log));
}

// n steps by step until it reaches to. The subroutine adds each n to sum, and a[n % 4] counts the
// residues.
std::vector<std::string> summing(int to, int step) {
    return {
        kDefPu,
        "DEF_VAR n, INT32, 1, \"0\"",
        "DEF_VAR sum, INT64, 1, \"0\"",
        "DEF_VAR a, INT32, 4, \"0,0,0,0\"",
        "LABEL top",
        "SET n, n + " + std::to_string(step),
        "SET a[n % 4], a[n % 4] + 1",
        "CALL add",
        "IF n, <, " + std::to_string(to),
        "  GOTO top",
        "ENDIF",
        "GOTO done",
        "SUBROUTINE add",
        "SET sum, sum + n",
        "RETURN",
        "LABEL done",
    };
}

TEST_F(engine_test, projects_run_side_by_side_without_sharing_state) {
    // p0 sums 1 to 20000. p1 sums 3, 6, ... 30000, which is 3 times 1 to 10000.
    project_run p0(g(), 0, {summing(20000, 1)});
    project_run p1(g(), 1, {summing(30000, 3)});
    ASSERT_TRUE(p0.loaded());
    ASSERT_TRUE(p1.loaded());
    ASSERT_EQ(p0.prepare(), 0);
    ASSERT_EQ(p1.prepare(), 0);
    ASSERT_EQ(p0.start(), 0);
    ASSERT_EQ(p1.start(), 0);
    // Both projects end: two notices each make 4 on the shared panel, within 20 s.
    ASSERT_TRUE(g().panel.wait_for(WM_EXEC_END, 20000, 4));
    EXPECT_TRUE(p0.wait_end(4));
    // 20000 × 20001 / 2. Every step of p0 lands in exactly one of the four counters.
    EXPECT_EQ(p0.num("sum"), 20000.0 * 20001 / 2);
    EXPECT_EQ(p1.num("sum"), 3.0 * 10000 * 10001 / 2);
    EXPECT_EQ(p0.num("a", 0) + p0.num("a", 1) + p0.num("a", 2) + p0.num("a", 3), 20000);
    // 3k is divisible by 4 only when k is, which happens 2500 times for k from 1 to 10000.
    EXPECT_EQ(p1.num("a", 0), 2500);
    EXPECT_FALSE(log_has_bang(g().log));
}

TEST_F(engine_test, preparation_refuses_what_would_fail_at_run_time) {
    // Each program loads, but its preparation fails with the logged reason, and a start after that
    // is refused. Both 0 and 16385 elements are refused as definitions, and an empty file has no
    // command.
    struct {
        std::vector<std::string> lines;
        const char *log;
    } cases[] = {
        {{kDefPu, "GOTO nowhere"}, "label nowhere not found"},
        {{kDefPu, "CALL nothing"}, "subroutine nothing not found"},
        {{kDefPu, "SET nosuch, 1"}, "variable nosuch not found"},
        {{kDefPu, "DEF_VAR n, INT32, 1, \"0\"", "SET n, 1 +"}, "expression error : 1 +"},
        {{kDefPu, "DEF_VAR n, INT32, 1, \"0\"", "SET n, sin(1) sin(2)"}, "expression error"},
        {{kDefPu, "DEF_VAR n, INT32, 1, \"0\"", "SET n[1, 1"}, "Need ] char"},
        {{kDefPu, "DEF_VAR n, INT32, 0, \"0\""}, "Definition error"},
        {{kDefPu, "DEF_VAR n, INT32, 16385, \"0\""}, "Definition error"},
        {{}, "There is no program command."},
    };
    for (const auto &c : cases) {
        g().log.reset();
        project_run p(g(), 0, {c.lines});
        ASSERT_TRUE(p.loaded()) << c.log;
        EXPECT_EQ(p.prepare(), -1) << c.log;
        EXPECT_TRUE(g().log.contains(c.log)) << c.log;
        EXPECT_EQ(p.start(), -1) << c.log;
    }
}

TEST_F(engine_test, commented_lines_custom_commands_and_trace) {
    // "**SET n, 5" is not run, so n ends at 1. The "//" line is a comment even with a comma in it.
    project_run p(g(), 0, {{
        kDefPu,
        "DEF_VAR n, INT32, 1, \"0\"",
        "**SET n, 5",
        "CUSTOM_16",
        "// a comment, with a comma",
        "SET n, n + 1",
    }});
    ASSERT_TRUE(p.loaded());
    // Trace is switched on for slot 0 before the run, so the steps are logged.
    API_set_panel_trace(0, 1);
    ASSERT_TRUE(p.run());
    EXPECT_EQ(p.num("n"), 1);
    EXPECT_TRUE(g().log.contains("CUSTOM-16 command"));
    EXPECT_TRUE(g().log.contains("|___ step =    6  SET  prj=p0  pu=main "));
    EXPECT_FALSE(g().log.contains("step =    3"));
    EXPECT_TRUE(g().log.contains("--> prj=p0 pu=main start of processing"));
    EXPECT_TRUE(g().log.contains("--> Project 1 - p0 : end of project"));
}

}  // namespace

namespace {

// A preparation that is never run gives back what it compiled once the
// project is freed: after a failure and after a success alike, no heap block
// of it is left.
TEST_F(engine_test, preparation_never_run_leaves_no_block) {
    // One preparation fails on an unknown name. The other succeeds and compiles an indexed
    // operand.
    struct {
        const char *last_line;
        int result;
    } cases[] = {{"SET nothing, 1", -1}, {"SET x, x[x - 1] * 2", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.last_line);
        int64_t before = 0;
        // Blocks are counted after the first round. The second round must then return to exactly
        // that count, with the project freed as p leaves the inner scope.
        for (int round = 0; round < 2; round++) {
            {
                project_run p(g(), 0, {{
                    "DEF_PU main, \"m\", @error",
                    "DEF_VAR x, INT32, 1, \"0\"",
                    "SET x, x + 1",
                    "IF x, =, 2",
                    "ENDIF",
                    c.last_line,
                }});
                ASSERT_TRUE(p.loaded());
                EXPECT_EQ(p.prepare(), c.result);
            }
            // The first round leaves what stays for the process (log set-up).
            if (round == 0)
                before = tvx_test::live_blocks();
        }
        EXPECT_EQ(tvx_test::live_blocks(), before);
    }
}

}  // namespace
