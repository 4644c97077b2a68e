// The engine's commands in whole projects: SWITCH blocks, conditional
// jumps and calls, program units started, paused, resumed and stopped from
// another program file, project requests to the GUI, outside programs,
// mutexes, delays, and the variable and string commands at their bounds.
#include "exec_int.h"
#include "prj_runner.h"

#include <string.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using tvx_test::engine_test;
using tvx_test::project_run;

// The DEF_PU line that opens the main unit of most projects below; several tests also use @error
// as each unit's own number, an index or a loop counter, set by that unit.
const char *kDefPu = "DEF_PU  main, \"main unit\", @error";

// Scans every engine log line for "!!". On the first hit it records a non-fatal gtest failure that
// carries that line, so the report shows it, and returns true. An empty log gives false. Callers
// wrap the result in EXPECT_FALSE.
bool log_has_bang(const tvx_test::log_thread &log) {
    for (const auto &l : log.lines()) {
        if (l.find("!!") != std::string::npos) {
            ADD_FAILURE() << l;
            return true;
        }
    }
    return false;
}

// Measured on the steady clock, so a change of the system clock cannot skew the timing tests.
// Returns fractional seconds, e.g. 2.53.
double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// ---- definitions ---------------------------------------------------------------------

TEST_F(engine_test, command_definitions_take_the_properties_programs_write) {
    // Each command name with the property ids it must take, in order. An empty list means the
    // command takes no property.
    struct {
        const char *command;
        std::vector<const char *> props;
    } cases[] = {
        {"IF_GOTO", {"P_VAR", "P_CONDITION", "P_EXPRESSION", "P_LABEL"}},
        {"IF_CALL", {"P_VAR", "P_CONDITION", "P_EXPRESSION", "P_SUB_NAME"}},
        {"CASE_MSGID", {"P_SMSGID"}},
        {"SWITCH_MSGID", {"P_SMSG"}},
        {"SWITCH_MSGNAME", {"P_SMSG"}},
        {"CASE_MSGNAME", {"P_SMSG"}},
        {"FORMAT", {"P_STRING", "P_STRING", "P_VAR_LIST"}},
        {"BREAK", {}},
        {"CASE_END", {}},
        {"ELSE_CASE", {}},
    };
    // A missing command gives a negative id. The count is asserted before the loop so prp[i] is
    // never read past the command's properties. The command id is mapped through cmd_id_tab to its
    // cmd_info_tab entry.
    for (const auto &c : cases) {
        int id = API_get_cmd_id_by_name(c.command);
        ASSERT_GE(id, 0) << c.command;
        ASSERT_EQ(API_get_cmd_prp_qty(id), (int)c.props.size()) << c.command;
        const cmd_info *ci = cmd_info_tab[cmd_id_tab[id]];
        for (size_t i = 0; i < c.props.size(); i++)
            EXPECT_EQ(ci->prp[i]->prop_id, API_get_prop_id(c.props[i])) << c.command << " " << i;
    }
    EXPECT_EQ(API_get_cmd_prp_qty(API_get_cmd_id_by_name("DEF_MSG_VAR")), 2);
    // the label of IF_GOTO_MSG is its fifth property
    int msg_goto = API_get_cmd_id_by_name("IF_GOTO_MSG");
    // Asserted so that prp[4] is read only when five properties exist.
    ASSERT_EQ(API_get_cmd_prp_qty(msg_goto), 5);
    EXPECT_EQ(cmd_info_tab[cmd_id_tab[msg_goto]]->prp[4]->prop_id, API_get_prop_id("P_LABEL"));
    for (const char *name : {"SWITCH_VAR", "CASE_VAR", "CASE_END", "ELSE_CASE", "BREAK",
                             "DEF_MSG_VAR", "IF_CALL", "IF_GOTO"})
        EXPECT_GE(API_get_cmd_id_by_name(name), 0) << name;
    // The engine's id constants must equal the ids looked up by name, so code comparing against a
    // constant meets the same command a program line names.
    EXPECT_EQ(c_sw_var_id, API_get_cmd_id_by_name("SWITCH_VAR"));
    EXPECT_EQ(c_else_case, API_get_cmd_id_by_name("ELSE_CASE"));
    EXPECT_EQ(c_def_msg_var, API_get_cmd_id_by_name("DEF_MSG_VAR"));
}

// ---- flow --------------------------------------------------------------------------

TEST_F(engine_test, switch_var_runs_on_into_later_cases_and_passes_over_nested_blocks) {
    // x is 2, y is 2 and z is 7; r holds one flag per reachable body, and r[9] sits in the nested
    // block that must never run.
    project_run p(g(), 0, {{
        kDefPu,
        "DEF_VAR x, INT32, 1, \"2\"",
        "DEF_VAR y, INT8, 1, \"2\"",
        "DEF_VAR z, UINT16, 1, \"7\"",
        "DEF_VAR r, INT32, 10, \"0\"",
        "SWITCH_VAR x",
        "CASE_VAR 1",
        "  SET r[0], 1",
        // a nested block in a case that is passed over: its CASE 2 never
        // answers the outer SWITCH
        "  SWITCH_VAR y",
        "  CASE_VAR 2",
        "    SET r[9], 1",
        "    BREAK",
        "  CASE_END",
        "  BREAK",
        "CASE_VAR 2",
        "  SET r[1], 1",
        // no BREAK: the next CASE tests again and jumps on to ELSE_CASE
        "CASE_VAR 3",
        "  SET r[2], 1",
        "ELSE_CASE",
        "  SET r[3], 1",
        "CASE_END",
        "SET r[4], 1",
        // nothing matches: the ELSE_CASE body
        "SWITCH_VAR z",
        "CASE_VAR 1",
        "  SET r[5], 1",
        "  BREAK",
        "ELSE_CASE",
        "  SET r[6], 1",
        "CASE_END",
        // nothing matches and no ELSE_CASE: straight to CASE_END
        "SWITCH_VAR z",
        "CASE_VAR 8",
        "  SET r[7], 1",
        "CASE_END",
        "SET r[8], 1",
    }});
    ASSERT_TRUE(p.loaded());
    ASSERT_TRUE(p.run());
    // Trace: x=2 skips CASE_VAR 1 and its nested block (r[0], r[9] stay 0). CASE_VAR 2 sets r[1];
    // CASE_VAR 3 does not match and goes on to ELSE_CASE (r[3]); r[4] follows. z=7 reaches
    // ELSE_CASE (r[6]); the second z switch goes to CASE_END, then r[8].
    const double want[] = {0, 1, 0, 1, 1, 0, 1, 0, 1, 0};
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(p.num("r", i), want[i]) << i;
    EXPECT_FALSE(log_has_bang(g().log));
}

// The message file defines ASK as S1F3 with the W reply flag and ANS as S1F4. Each SWITCH then
// meets one matching case among two.
TEST_F(engine_test, switch_on_message_id_and_name) {
    project_run p(g(), 0, {{
        kDefPu,
        "DEF_VAR r, INT32, 6, \"0\"",
        "DEF_MSG_VAR mv, ASK",
        // a primary with the reply bit: stream and function without it
        "SWITCH_MSGID ASK",
        "CASE_MSGID \"s1f1\"",
        "  SET r[0], 1",
        "  BREAK",
        "CASE_MSGID \"s1f3\"",
        "  SET r[1], 1",
        "  BREAK",
        "CASE_END",
        "SWITCH_MSGNAME ANS",
        "CASE_MSGNAME ASK",
        "  SET r[2], 1",
        "  BREAK",
        "CASE_MSGNAME ANS",
        "  SET r[3], 1",
        "  BREAK",
        "CASE_END",
        "SET r[4], 1",
    }}, "ASK S1F3 W\n\\\nANS S1F4\n\\\n");
    ASSERT_TRUE(p.loaded());
    ASSERT_TRUE(p.run());
    // s1f3 matches the second CASE_MSGID (r[1]) and ANS the second CASE_MSGNAME (r[3]); r[4] shows
    // control left both blocks. r[5] is not checked.
    const double want[] = {0, 1, 0, 1, 1};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(p.num("r", i), want[i]) << i;
    EXPECT_FALSE(log_has_bang(g().log));
}

// In each case the faulting line ends the unit, so the SET n, 1 after it never runs. The log names
// the unit's program counter, counted from 1 at the DEF_PU line, e.g. CASE_END as third line gives
// pc=3.
TEST_F(engine_test, switch_faults_end_the_program_unit) {
    struct {
        std::vector<std::string> lines;
        const char *error;
    } cases[] = {
        // CASE_END with nothing on the stack
        {{kDefPu, "DEF_VAR n, INT32, 1, \"0\"", "CASE_END", "SET n, 1"}, "pc=3 : error"},
        // a CASE that matches nothing and finds no later case or end
        {{kDefPu, "DEF_VAR n, INT32, 1, \"0\"", "SWITCH_VAR n", "CASE_VAR 4", "SET n, 1"},
         "pc=4 : error"},
        // a BREAK without a CASE_END after it
        {{kDefPu, "DEF_VAR n, INT32, 1, \"0\"", "BREAK", "SET n, 1"}, "pc=3 : error"},
        // a message variable that holds no message has no id and no name
        {{kDefPu, "DEF_VAR n, INT32, 1, \"0\"", "SWITCH_MSGNAME @smsg", "SET n, 1", "CASE_END"},
         "pc=3 : error"},
        {{kDefPu, "DEF_VAR n, INT32, 1, \"0\"", "SWITCH_MSGID @rmsg", "SET n, 1", "CASE_END"},
         "pc=3 : error"},
        // a text CASE_MSGID cannot read
        {{kDefPu, "DEF_VAR n, INT32, 1, \"0\"", "SWITCH_MSGID ASK", "CASE_MSGID \"s1x3\"",
          "SET n, 1", "CASE_END"},
         "pc=4 : error"},
    };
    // The log is reset and a fresh project built for each case, so a message left by an earlier
    // case cannot satisfy contains. Every case gets the same message file with ASK.
    for (const auto &c : cases) {
        g().log.reset();
        project_run p(g(), 0, {c.lines}, "ASK S1F3 W\n\\\n");
        ASSERT_TRUE(p.loaded()) << c.error;
        ASSERT_TRUE(p.run()) << c.error;
        EXPECT_EQ(p.num("n"), 0) << c.error;
        EXPECT_TRUE(g().log.contains(c.error)) << c.error;
    }
}

// Two units ending at the same moment: whichever looks last sees both
// ended, so the project ends every time.
TEST_F(engine_test, units_ending_together_end_the_project) {
    // Main starts the second unit and spins until it sets go, so both units reach their ends close
    // together. Fifty runs of the same loaded project give many interleavings; a run that never
    // ends fails on its limit.
    project_run p(g(), 0, {{kDefPu, "DEF_VAR go, INT32, 1, \"0\"", "START_PU second", "LABEL w",
                            "IF_GOTO go, =, 0, w"},
                           {"DEF_PU  second, \"s\", @error", "SET go, 1"}});
    ASSERT_TRUE(p.loaded());
    for (int i = 0; i < 50; i++)
        ASSERT_TRUE(p.run(10000)) << "run " << i;
}

TEST_F(engine_test, conditional_jump_and_call) {
    // n climbs from 1; IF_CALL calls count for n = 3, 4 and 5; the first IF_GOTO jumps back while
    // n < 5, so the second one never jumps. GOTO done keeps control out of the subroutine body.
    project_run p(g(), 0, {{
        kDefPu,
        "DEF_VAR n, INT32, 1, \"0\"",
        "DEF_VAR calls, INT32, 1, \"0\"",
        "LABEL top",
        "SET n, n + 1",
        "IF_CALL n, >=, 3, count",
        "IF_GOTO n, <, 5, top",
        "IF_GOTO n, <, 5, top",
        "IF_GOTO_MSG DUMMY, \"item\", =, 1, top",  // no behaviour of its own
        "LOOP",
        "NEXT",
        "BREAK_LOOP",
        "GOTO done",
        "SUBROUTINE count",
        "SET calls, calls + 1",
        "RETURN",
        "LABEL done",
    }});
    ASSERT_TRUE(p.loaded());
    ASSERT_TRUE(p.run());
    // n ends at 5, so IF_GOTO_MSG, LOOP, NEXT and BREAK_LOOP, each met once, sent control nowhere
    // else. calls = 3 is one call for each of n = 3, 4, 5.
    EXPECT_EQ(p.num("n"), 5);
    EXPECT_EQ(p.num("calls"), 3);
    EXPECT_FALSE(log_has_bang(g().log));
}

// ---- program units ---------------------------------------------------------------------

TEST_F(engine_test, program_units_of_another_file_start_pause_resume_and_stop) {
    // The worker lives in the second program file and counts cnt without end; main starts it
    // twice, pauses, resumes and stops it, and takes a snapshot of cnt after each step. The idler
    // never ends by itself, so only STOP_ALL ends the project.
    project_run p(g(), 0, {
        {
            kDefPu,
            "DEF_VAR cnt, INT32, 1, \"0\"",
            "DEF_VAR snap, INT32, 6, \"0\"",
            "START_PU worker",
            "START_PU worker",
            // Until the worker has counted (its thread runs at the lowest
            // priority: on a busy machine it may wait long for a core).
            "LABEL started",
            "DELAY 20",
            "IF cnt, <, 1",
            "GOTO started",
            "ENDIF",
            "PAUSE_PU worker",
            "DELAY 10",
            "SET snap[0], cnt",
            "DELAY 20",
            "SET snap[1], cnt",
            "RESUME_PU worker",
            "LABEL resumed",
            "DELAY 20",
            "IF cnt, <=, snap[1]",
            "GOTO resumed",
            "ENDIF",
            "SET snap[2], cnt",
            "STOP_PU worker",
            "DELAY 10",
            "SET snap[3], cnt",
            // an ended PU is not paused: the project still ends
            "PAUSE_PU worker",
            "DELAY 20",
            "SET snap[4], cnt",
            "START_PU idler",
            "DELAY 10",
            "STOP_ALL",
            "SET snap[5], 1",
        },
        {
            "DEF_PU  worker, \"w\", @error",
            "LABEL wtop",
            "INC cnt",
            "DELAY 1",
            "GOTO wtop",
            "DEF_PU  idler, \"i\", @error",
            "LABEL itop",
            "DELAY 1",
            "GOTO itop",
        },
    });
    // run is given a limit here; it returns true only when the project has ended.
    ASSERT_TRUE(p.loaded());
    ASSERT_TRUE(p.run(40000));  // about a second, but its units wait for a core at the lowest priority
    EXPECT_GT(p.num("snap", 0), 0);
    // Equal snapshots 20 apart show a paused worker does not count; snap[2] > snap[1] shows it
    // counts again after RESUME_PU.
    EXPECT_EQ(p.num("snap", 1), p.num("snap", 0));
    EXPECT_GT(p.num("snap", 2), p.num("snap", 1));
    // No count after STOP_PU, and PAUSE_PU on the ended worker changes nothing.
    EXPECT_EQ(p.num("snap", 4), p.num("snap", 3));
    EXPECT_EQ(p.num("cnt"), p.num("snap", 3));
    EXPECT_EQ(p.num("snap", 5), 0);  // STOP_ALL ends the caller too
    // The second START_PU of a running worker only raises an error popup; the scan looks through
    // every WM_ERR_POPUP message sent to the main window for its text.
    bool box = false;
    for (const auto &m : g().main_window.messages(WM_ERR_POPUP))
        box = box || m.wtext.find("PU name : worker is run state, ignore this command.") !=
                         std::string::npos;
    EXPECT_TRUE(box);
    // The idler was started and then ended by STOP_ALL, which the log line shows.
    EXPECT_TRUE(g().log.contains("--> prj=p0 pu=idler end of processing"));
    EXPECT_FALSE(log_has_bang(g().log));
}

TEST_F(engine_test, two_units_in_one_subroutine_write_only_their_own_elements) {
    // Each unit calls this with its own number in @error: it counts in cnt[i] and formats
    // "i:count" into txt[i]. It reads the first character back as a number and counts a mismatch
    // in bad, so any call that used the other unit's index shows up.
    const std::vector<std::string> work = {
        "SUBROUTINE work",
        "INC cnt[@error]",
        "FORMAT txt[@error], \"%d:%d\", \"@error, cnt[@error]\"",
        "COPY_STR one[@error], txt[@error], 1",
        "STR_TO_INT chk[@error], one[@error]",
        "IF chk[@error], <>, @error",
        "  INC bad",
        "ENDIF",
        "STR_LENGTH len[@error], txt[@error]",
        "RETURN",
    };
    // Main sets @error to 0 before starting the second unit, which sets its own to 1. Main then
    // spins on ready, so both units run work at the same time.
    std::vector<std::string> main = {
        kDefPu,
        "DEF_VAR cnt, INT32, 2, \"0,0\"",
        "DEF_VAR chk, INT32, 2, \"0,0\"",
        "DEF_VAR len, INT32, 2, \"0,0\"",
        "DEF_VAR bad, INT32, 1, \"0\"",
        "DEF_VAR txt, STRLIST, 2, \"\"",
        "DEF_VAR one, STRLIST, 2, \"\"",
        "DEF_VAR ready, INT32, 1, \"0\"",
        "SET @error, 0",
        "START_PU second",
        "LABEL spin",  // both run the subroutine at the same time
        "IF_GOTO ready, =, 0, spin",
        "LABEL top",
        "CALL work",
        "IF_GOTO cnt[0], <, 1000, top",
        "GOTO done",
    };
    // The subroutine goes after main's GOTO done, so main never falls into it. LABEL done ends the
    // file; the second unit, in the other file, calls work by name.
    main.insert(main.end(), work.begin(), work.end());
    main.push_back("LABEL done");
    project_run p(g(), 0, {main,
                           {
                               "DEF_PU  second, \"s\", @error",
                               "SET @error, 1",
                               "SET ready, 1",
                               "LABEL top2",
                               "CALL work",
                               "IF_GOTO cnt[1], <, 1000, top2",
                           }});
    ASSERT_TRUE(p.loaded());
    ASSERT_TRUE(p.run(30000));
    // Both counts reach 1000 and bad stays 0, so neither unit wrote the other's elements. Each txt
    // ends as "i:1000".
    EXPECT_EQ(p.num("cnt", 0), 1000);
    EXPECT_EQ(p.num("cnt", 1), 1000);
    EXPECT_EQ(p.num("bad"), 0);
    EXPECT_EQ(p.text("txt", 0), "0:1000");
    EXPECT_EQ(p.text("txt", 1), "1:1000");
    // STR_LENGTH writes element 0 whatever index its result names
    EXPECT_EQ(p.num("len", 0), 6);
    EXPECT_EQ(p.num("len", 1), 0);
    EXPECT_FALSE(log_has_bang(g().log));
}

// A PU-local name that two units declare with another type, text size or
// element count: each unit has the variable as its own DEF_VAR line gives
// it and writes its values to a file of its own. The declaring line may
// come first in either unit. In the next run the main unit starts afresh
// from its declaration; the restarted unit keeps its variables as they
// were, still of its own type.
TEST_F(engine_test, units_declaring_one_local_name_differently_each_keep_their_own) {
    struct side {
        std::string decl;                 // the DEF_VAR line of @a0
        std::vector<std::string> work;    // what the unit does with it and writes
        std::string expect;               // the file it leaves
        std::string again;                // a restarted unit's file, when it differs
    };
    // A full 400-character STRING value.
    const std::string wide(400, 'w');
    // 5 * 3 = 15. When this is the worker, the restarted unit keeps 15, so its second run writes
    // 45.
    const side i8 = {"DEF_VAR @a0, INT8, 1, \"5\"",
                     {"SET @a0, @a0 * 3", "FPRINTF @fid, \"%d\", \"@a0\", @r"}, "15\r\n", "45\r\n"};
    // 2.5 / 4 = 0.625; on a restarted worker 0.625 / 4 = 0.15625, printed as 0.156 by %.3f.
    const side dbl = {"DEF_VAR @a0, DOUBLE, 1, \"2.5\"",
                      {"SET @a0, @a0 / 4", "FPRINTF @fid, \"%.3f\", \"@a0\", @r"}, "0.625\r\n",
                      "0.156\r\n"};
    const side s4 = {"DEF_VAR @a0, STRING, 4, \"abcd\"",
                     {"STR_LENGTH @n, @a0", "FPUTS @fid, @a0, @r", "FPRINTF @fid, \"%d\", \"@n\", @r"},
                     "abcd\r\n4\r\n", ""};
    const side s400 = {"DEF_VAR @a0, STRING, 400, \"" + wide + "\"",
                       {"STR_LENGTH @n, @a0", "FPUTS @fid, @a0, @r", "FPRINTF @fid, \"%d\", \"@n\", @r"},
                       wide + "\r\n400\r\n", ""};
    // @a0[1] = 1 + 6 = 7 on every run, since @a0[0] is never changed; a side with an empty again
    // writes the same file both runs.
    const side a2 = {"DEF_VAR @a0, INT32, 2, \"1,2\"",
                     {"SET @a0[1], @a0[0] + 6", "FPRINTF @fid, \"%d %d\", \"@a0[0], @a0[1]\", @r"},
                     "1 7\r\n", ""};
    // Only element 0 receives the 3, so @a0[198] stays 0 and @a0[199] = 3 + 9 = 12.
    const side a200 = {"DEF_VAR @a0, INT32, 200, \"3\"",
                       {"SET @a0[199], @a0[0] + 9",
                        "FPRINTF @fid, \"%d %d %d\", \"@a0[0], @a0[198], @a0[199]\", @r"},
                       "3 0 12\r\n", ""};
    const side list = {"DEF_VAR @a0, STRLIST, 2, \"p,q\"",
                       {"FPRINTF @fid, \"%s%s\", \"@a0[0], @a0[1]\", @r"}, "pq\r\n", ""};
    // 3 * 100 = 300, and on a restarted worker 300 * 100 = 30000, which still fits INT16.
    const side i16 = {"DEF_VAR @a0, INT16, 3, \"1,2,3\"",
                      {"SET @a0[2], @a0[2] * 100", "FPRINTF @fid, \"%d %d %d\", \"@a0[0], @a0[1], @a0[2]\", @r"},
                      "1 2 300\r\n", "1 2 30000\r\n"};
    struct row {
        const char *what;
        side main, worker;
    } rows[] = {
        {"INT8 then DOUBLE", i8, dbl},     {"DOUBLE then INT8", dbl, i8},
        {"STRING 4 then 400", s4, s400},   {"STRING 400 then 4", s400, s4},
        {"2 elements then 200", a2, a200}, {"200 elements then 2", a200, a2},
        {"STRLIST then INT16", list, i16}, {"INT16 then STRLIST", i16, list},
    };
    // Builds one unit: head (the DEF_PU line and, for main, START_PU worker), the unit's own @a0
    // declaration, then @fid, @n and @r. It opens its file for writing, runs the work and closes
    // the file.
    auto unit = [](const side &u, const std::vector<std::string> &head, const std::string &file) {
        std::vector<std::string> lines = head;
        lines.push_back(u.decl);
        lines.push_back("DEF_VAR @fid, INT32, 1, \"0\"");
        lines.push_back("DEF_VAR @n, INT32, 1, \"0\"");
        lines.push_back("DEF_VAR @r, INT32, 1, \"0\"");
        lines.push_back("FOPEN \"" + file + "\", w, @fid");
        lines.insert(lines.end(), u.work.begin(), u.work.end());
        lines.push_back("FCLOSE @fid");
        return lines;
    };
    for (const row &c : rows) {
        g().log.reset();
        project_run p(g(), 0,
                      {unit(c.main, {kDefPu, "START_PU worker"}, "main.txt"),
                       unit(c.worker, {"DEF_PU  worker, \"w\", @error"}, "worker.txt")});
        ASSERT_TRUE(p.loaded()) << c.what;
        for (int run = 0; run < 2; run++) {
            // Both files are removed before each run, so read_file sees only what this run wrote.
            std::remove("main.txt");
            std::remove("worker.txt");
            ASSERT_TRUE(p.run()) << c.what << " run " << run;
            // On the second run a worker side with an again text must give that; otherwise the
            // same file as the first run. The main unit always expects its first-run file.
            const std::string &worker = run && !c.worker.again.empty() ? c.worker.again : c.worker.expect;
            EXPECT_EQ(tvx_test::read_file("main.txt"), c.main.expect) << c.what << " run " << run;
            EXPECT_EQ(tvx_test::read_file("worker.txt"), worker) << c.what << " run " << run;
        }
        EXPECT_FALSE(log_has_bang(g().log)) << c.what;
    }
}

// A project-global name is one variable: of two declarations the one
// prepared last gives its type, and its defined value follows, so the next
// run and the editor's view read a value of that type.
TEST_F(engine_test, a_global_declared_twice_takes_the_last_declaration_whole) {
    // Main declares g as INT8 with one element of 5; the never-started other unit declares it as
    // DOUBLE with two elements.
    project_run p(g(), 0, {{kDefPu, "DEF_VAR g, INT8, 1, \"5\""},
                           {"DEF_PU  other, \"o\", @error", "DEF_VAR g, DOUBLE, 2, \"2.5,-1\""}});
    ASSERT_TRUE(p.loaded());
    for (int run = 0; run < 2; run++) {
        ASSERT_TRUE(p.run()) << run;
        EXPECT_EQ(API_get_var_data_type(0, 0, "g"), DT_DOUBLE) << run;
        EXPECT_EQ(p.num("g", 1), -1) << run;
        // API_get_var_info fills VAR_VIEW_SIZE bytes of 64-byte text fields; the test reads field
        // 4 as the element count and field 5 as the values, printed with six decimals.
        std::vector<char> view(VAR_VIEW_SIZE);
        ASSERT_EQ(API_get_var_info(0, 0, "g", view.data()), 0);
        EXPECT_STREQ(view.data() + 4 * 64, "2") << run;          // count
        EXPECT_STREQ(view.data() + 5 * 64, "2.500000,-1.000000") << run;  // values
    }
}

// ---- project requests ----------------------------------------------------------------------

TEST_F(engine_test, start_project_answer_goes_into_one_element_by_its_type) {
    std::string asked;
    // The request arrives as a prj_request pointer in wparam. The handler records the file asked
    // for and writes -1 through result. It then posts TM_PRJ_CREATE_DONE to the thread named in
    // the request.
    g().main_window.on(WM_PRJ_CREATE, [&](const tvx_test::received &m) -> tvx_lresult {
        const prj_request *r = (const prj_request *)m.wparam;
        asked = r->file;
        *r->result = -1;
        plat_post((tvx_thid)r->thread, TM_PRJ_CREATE_DONE, 0, 0);
        return 0;
    });
    project_run p(g(), 0, {{
        kDefPu,
        "DEF_VAR res, INT8, 3, \"5,5,5\"",
        "DEF_VAR after, INT32, 1, \"0\"",
        "START_PRJ \"other.prj\", res[1]",
        "SET after, 1",
    }});
    ASSERT_TRUE(p.loaded());
    ASSERT_TRUE(p.run());
    EXPECT_EQ(asked, "other.prj");
    EXPECT_EQ(p.num("res", 0), 5);
    EXPECT_EQ(p.num("res", 1), -1);
    EXPECT_EQ(p.num("res", 2), 5);
    EXPECT_EQ(p.num("after"), 1);
}

TEST_F(engine_test, stop_project_asks_the_panel_of_that_project) {
    // A receiver registered below as project 1's panel. Its handler counts each STOP request,
    // checks that result was written 0 before asking, then calls XAPI_exec(1, 4) for project 1.
    tvx_test::receiver other_panel("other panel");
    int asked = 0;
    other_panel.on(WM_STOP_REQUEST, [&](const tvx_test::received &m) -> tvx_lresult {
        const prj_request *r = (const prj_request *)m.wparam;
        asked++;
        EXPECT_EQ(*r->result, 0);
        XAPI_exec(1, 4);
        return 0;
    });
    // Project 1 loops without end, so it is running when STOP_PRJ names it as "p1.prj".
    project_run other(g(), 1, {{kDefPu, "LABEL t", "DELAY 1", "GOTO t"}});
    ASSERT_TRUE(other.loaded());
    // Both panel handle setters point project 1 at other_panel, so its stop request goes there and
    // not to the fixture's panel.
    API_set_panel_h(1, other_panel.hwnd());
    XAPI_set_panel_handle(1, other_panel.hwnd());
    ASSERT_EQ(other.prepare(), 0);
    ASSERT_EQ(other.start(), 0);
    project_run p(g(), 0, {{
        kDefPu,
        "DEF_VAR n, INT32, 1, \"0\"",
        "STOP_PRJ \"p1.prj\"",
        "SET n, 1",
        "STOP_PRJ \"nothing.prj\"",
        "SET n, 2",
    }});
    ASSERT_TRUE(p.loaded());
    ASSERT_TRUE(p.run());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(p.num("n"), 1);  // a project that is not open is an error
    // Waits for the second WM_EXEC_END at other_panel, then until XAPI_get_thid_end(1) reports 0.
    EXPECT_TRUE(other_panel.wait_for(WM_EXEC_END, 10000, 2));
    while (XAPI_get_thid_end(1) != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// ---- outside programs --------------------------------------------------------------------

TEST_F(engine_test, application_starts_a_program_with_its_words_and_no_shell) {
    // The argument text "a;touch b" goes to TVX_ARGDUMP, which writes its arguments to args.out.
    std::string line = std::string("APPLICATION \"") + TVX_ARGDUMP + "\", \"a;touch b\"";
    project_run p(g(), 0, {{
        kDefPu,
        "DEF_VAR n, INT32, 1, \"0\"",
        line,
        "APPLICATION \"\", \"x\"",
        "SET n, 1",
        "APPLICATION \"no-such-program-here\", \"x\"",
        "SET n, 2",
    }});
    ASSERT_TRUE(p.loaded());
    ASSERT_TRUE(p.run());
    // APPLICATION with an empty program lets the unit go on (n = 1); an unknown program ends it
    // before n = 2.
    EXPECT_EQ(p.num("n"), 1);
    // The started program runs apart from the project, so its output file is awaited for up to ten
    // seconds.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (access("args.out", F_OK) != 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::ifstream in("args.out");
    std::stringstream got;
    got << in.rdbuf();
    // Split at the space only: "a;touch" and "b" arrive as two words, each on its own line.
    EXPECT_EQ(got.str(), "a;touch\nb\n");
    EXPECT_NE(access("b", F_OK), 0);  // no shell ran the second command

    // The same cases through XAPI_StartProcess directly: 0 for an empty program, -1 for one that
    // cannot be found.
    EXPECT_EQ(XAPI_StartProcess("", "x"), 0);
    EXPECT_EQ(XAPI_StartProcess("no-such-program-here", ""), -1);
    char found[XAPI_PATH_MAX] = "";
    EXPECT_EQ(XAPI_search_file("args.out", found), -1);
}

// ---- mutexes and delays ------------------------------------------------------------------------

TEST_F(engine_test, two_units_count_under_mutex_zero) {
    // Each call adds 1 to n 500 times, with @error as the loop counter. Both n and the scratch
    // word t are shared, so the mutex must cover all three SETs.
    const std::vector<std::string> add = {
        "SUBROUTINE add500",
        "SET @error, 0",
        "LABEL again",
        "GET_MUTEX m",
        // three steps through a shared word: without the mutex counts get lost
        "SET t, n",
        "SET t, t + 1",
        "SET n, t",
        "RLS_MUTEX m",
        "SET @error, @error + 1",
        "IF_GOTO @error, <, 500, again",
        "RETURN",
    };
    // m starts at -1 and MAKE_MUTEX writes the made mutex's id into it.
    std::vector<std::string> main = {
        kDefPu,
        "DEF_VAR m, INT16, 1, \"-1\"",
        "DEF_VAR n, INT32, 1, \"0\"",
        "DEF_VAR t, INT32, 1, \"0\"",
        "DEF_VAR ready, INT32, 1, \"0\"",
        "MAKE_MUTEX m",
        "START_PU second",
        "LABEL spin",  // both count at the same time
        "IF_GOTO ready, =, 0, spin",
        "CALL add500",
        "GOTO done",
    };
    main.insert(main.end(), add.begin(), add.end());
    main.push_back("LABEL done");
    // The second unit sets ready, then calls add500 from main's file while main is released from
    // its spin.
    project_run p(g(), 0, {main, {"DEF_PU  second, \"s\", @error", "SET ready, 1", "CALL add500"}});
    ASSERT_TRUE(p.loaded());
    ASSERT_TRUE(p.run(30000));
    // m = 0 is the first id of a run; n = 1000 = 2 * 500 means no increment was lost.
    EXPECT_EQ(p.num("m"), 0);
    EXPECT_EQ(p.num("n"), 1000);
    EXPECT_FALSE(log_has_bang(g().log));
}

// Seventy runs, more than 64, each make and take one mutex without releasing it. Getting id 0
// every run shows a run starts with the full set again.
TEST_F(engine_test, every_run_starts_with_all_64_mutexes) {
    project_run p(g(), 0, {{
        kDefPu,
        "DEF_VAR m, INT32, 1, \"-1\"",
        "MAKE_MUTEX m",
        "GET_MUTEX m",
    }});
    ASSERT_TRUE(p.loaded());
    for (int run = 0; run < 70; run++) {
        ASSERT_TRUE(p.run()) << run;
        ASSERT_EQ(p.num("m"), 0) << run;
    }
    EXPECT_FALSE(log_has_bang(g().log));

    // within one run the 65th fails and ends the unit
    g().log.reset();
    // A separate project in slot 1 makes mutexes in a loop; k counts the ones made.
    project_run q(g(), 1, {{
        kDefPu,
        "DEF_VAR m, INT32, 1, \"-1\"",
        "DEF_VAR k, INT32, 1, \"0\"",
        "LABEL top",
        "MAKE_MUTEX m",
        "SET k, k + 1",
        "GOTO top",
    }});
    ASSERT_TRUE(q.loaded());
    ASSERT_TRUE(q.run());
    // Ids 0 to 63 make 64 successes, m keeps the last good id 63, and the 65th MAKE_MUTEX logs the
    // message and ends the unit.
    EXPECT_EQ(q.num("k"), 64);
    EXPECT_EQ(q.num("m"), 63);
    EXPECT_TRUE(g().log.contains("all 64 mutexes in use"));
}

TEST_F(engine_test, delay_counts_tens_of_ms_and_a_stop_ends_it_at_a_whole_second) {
    // DELAY 250 counts in tens of milliseconds, 2.5 s; the bounds show DELAY -5 adds no wait.
    project_run p(g(), 0, {{kDefPu, "DELAY 250", "DELAY -5"}});
    ASSERT_TRUE(p.loaded());
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(p.run());
    double took = seconds_since(t0);
    EXPECT_GE(took, 2.5);
    EXPECT_LT(took, 3.5);

    // DELAY 1000 is ten seconds, so the stop lands well inside it and SET n, 1 must never run.
    project_run q(g(), 1, {{kDefPu, "DEF_VAR n, INT32, 1, \"0\"", "DELAY 1000", "SET n, 1"}});
    ASSERT_TRUE(q.loaded());
    // The WM_EXEC_END count is taken before starting, so wait_end waits for two new messages from
    // this run.
    int ends = g().panel.count(WM_EXEC_END);
    ASSERT_EQ(q.prepare(), 0);
    ASSERT_EQ(q.start(), 0);
    auto t1 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // 1.4 s into the delay
    ASSERT_EQ(q.stop(), 0);
    ASSERT_TRUE(q.wait_end(ends + 2));
    double end = seconds_since(t1);
    EXPECT_GE(end, 2.05);  // the second that began at 1.0 s of the delay
    EXPECT_LT(end, 2.9);
    EXPECT_EQ(q.num("n"), 0);
}

TEST_F(engine_test, beep_limits_its_frequency_and_counts) {
    std::vector<std::pair<int, int>> beeps;
    std::mutex mu;
    // The hook is called while the project runs, so the list is guarded by mu; it is locked again
    // below before reading.
    plat_set_beep_hook([&](int f, int ms) {
        std::lock_guard<std::mutex> lk(mu);
        beeps.push_back({f, ms});
    });
    project_run p(g(), 0, {{kDefPu, "BEEP 10, 5, -3", "BEEP 50000, 1, 2", "BEEP 440, 1, 0"}});
    ASSERT_TRUE(p.loaded());
    ASSERT_TRUE(p.run());
    plat_set_beep_hook(nullptr);
    std::lock_guard<std::mutex> lk(mu);
    // Frequency 10 is raised to 37 and 50000 lowered to 32767. The counts shown give one beep for
    // -3, two for 2 and none for 0.
    std::vector<std::pair<int, int>> want = {{37, 5}, {32767, 1}, {32767, 1}};
    // the error beep of an ended unit would add more
    EXPECT_EQ(beeps, want);
}

// ---- variables and strings -----------------------------------------------------------------------

TEST_F(engine_test, string_and_number_commands_give_the_documented_results) {
    project_run p(g(), 0, {{
        kDefPu,
        "DEF_VAR n, INT32, 1, \"5\"",
        "DEF_VAR s, STRING, 1, \"x\"",
        "DEF_VAR f, STRING, 1, \"\"",
        "DEF_VAR g, STRING, 1, \"\"",
        "DEF_VAR h, STRING, 1, \"\"",
        "DEF_VAR l, STRLIST, 3, \"\"",
        "DEF_VAR m, STRING, 1, \"\"",
        "DEF_VAR sp, STRLIST, 4, \"\"",
        "DEF_VAR src, STRING, 1, \"a,b\"",
        "DEF_VAR pad, STRING, 1, \"ab\"",
        "DEF_VAR lng, STRING, 1, \"abcdef\"",
        "DEF_VAR cs, STRING, 1, \"abcdef\"",
        "DEF_VAR cd, STRING, 1, \"\"",
        "DEF_VAR u8, UINT8, 1, \"255\"",
        "DEF_VAR i64, INT64, 1, \"0\"",
        "DEF_VAR d, DOUBLE, 1, \"1.5\"",
        "DEF_VAR ti, INT32, 3, \"0\"",
        "DEF_VAR tl, INT64, 1, \"7\"",
        "DEF_VAR fl, FLOAT, 2, \"2.5,0\"",
        "DEF_VAR il, INT32, 2, \"0,9\"",
        "DEF_VAR len, UINT64, 1, \"99\"",
        "DEF_VAR df, DOUBLE, 1, \"0\"",
        "DEF_VAR ft, CHAR, 40, \"\"",
        "SET l[0], \"a\"",
        "SET l[2], \"c\"",
        "FORMAT f, \"%d-%s\", \"n, s\"",
        "FORMAT g, \"%d %d\", \"n\"",
        "FORMAT h, \"100%%\", \"\"",
        "MERGE_STR m, l, 3",
        "SEPARATE_STR sp, src, 4",
        "SPACE_PAD pad, 5",
        "SPACE_PAD lng, 3",
        "COPY_STR cd, cs[1], 3",
        "INC u8",
        "DEC i64",
        "INC d",
        "STR_TO_INT ti[0], \"  -42abc\"",
        "STR_TO_INT ti[1], \"abc\"",
        "STR_TO_INT ti[2], \"99999999999\"",
        "STR_TO_INT tl, \"-1\"",
        "COPY_DATA il, fl, 2",
        "STR_LENGTH len, \"日本x\"",
        "STR_TO_FLOAT df, \" 2.25e1z\"",
        "FORMAT_TIME ft, \"YYYY/MM/DD 時\"",
    }});
    ASSERT_TRUE(p.loaded());
    ASSERT_TRUE(p.run());
    EXPECT_EQ(p.text("f"), "5-x");
    // The second %d has no value left and prints nothing; %% prints one percent sign.
    EXPECT_EQ(p.text("g"), "5 ");
    EXPECT_EQ(p.text("h"), "100%");
    // The empty l[1] leaves two commas side by side.
    EXPECT_EQ(p.text("m"), "a,,c");
    EXPECT_EQ(p.text("sp", 0), "a");
    EXPECT_EQ(p.text("sp", 1), "b");
    EXPECT_EQ(p.text("sp", 2), "");
    EXPECT_EQ(p.text("sp", 3), "");
    // Padding widens "ab" to 5; a width of 3 never cuts "abcdef".
    EXPECT_EQ(p.text("pad"), "ab   ");
    EXPECT_EQ(p.text("lng"), "abcdef");
    // cs[1] starts the copy at the second character, and 3 characters follow.
    EXPECT_EQ(p.text("cd"), "bcd");
    // UINT8 255 plus one wraps to 0, and INT64 0 minus one is -1; INC leaves the DOUBLE at 1.5.
    EXPECT_EQ(p.num("u8"), 0);
    EXPECT_EQ(p.num("i64"), -1);
    EXPECT_EQ(p.num("d"), 1.5);
    // Leading spaces are skipped and reading stops at the first letter; no digits give 0, and a
    // value past INT32 is held at 2147483647.
    EXPECT_EQ(p.num("ti", 0), -42);
    EXPECT_EQ(p.num("ti", 1), 0);
    EXPECT_EQ(p.num("ti", 2), 2147483647.0);
    EXPECT_EQ(p.num("tl"), 4294967295.0);  // the 32-bit pattern, high half zero
    // The float elements 2.5 and 0 arrive as INT32 2 and 0.
    EXPECT_EQ(p.num("il", 0), 2);
    EXPECT_EQ(p.num("il", 1), 0);
    // Each of the two kanji counts two bytes in this file's encoding, plus one for x: 5.
    EXPECT_EQ(p.num("len"), 5);
    EXPECT_EQ(p.num("df"), 22.5);
    std::string ft = p.text("ft");
    // "YYYY/MM/DD " takes 11 bytes and the two-byte character 時 the last 2: 13.
    ASSERT_EQ(ft.size(), 13u) << ft;
    EXPECT_EQ(ft[4], '/');
    EXPECT_EQ(ft.substr(11), "時");
    EXPECT_FALSE(log_has_bang(g().log));
}

TEST_F(engine_test, format_never_lets_a_users_conversion_reach_printf) {
    // 250 single-byte characters, and 127 kanji of two bytes each, 254 bytes.
    std::string t250(250, 'q');
    std::string kanji;
    for (int i = 0; i < 127; i++)
        kanji += "日";
    project_run p(g(), 0, {{
        kDefPu,
        "DEF_VAR n, INT32, 1, \"42\"",
        "DEF_VAR big, INT64, 1, \"-5000000000\"",
        "DEF_VAR t, STRING, 1, \"" + t250 + "\"",
        "DEF_VAR k, STRING, 1, \"" + kanji + "\"",
        "DEF_VAR r, STRLIST, 6, \"\"",
        "FORMAT r[0], \"a%nb\", \"n\"",
        "FORMAT r[1], \"<%*d>\", \"n, n\"",
        "FORMAT r[2], \"[%s]\", \"n\"",
        "FORMAT r[3], \"%I64d\", \"big\"",
        "FORMAT r[4], \"%s%s%s%s%s%s%s%s\", \"t, t, t, t, t, t, t, t\"",
        "FORMAT r[5], \"xy%s%s%s%s%s\", \"k, k, k, k, k\"",
    }});
    ASSERT_TRUE(p.loaded());
    ASSERT_TRUE(p.run());
    EXPECT_EQ(p.text("r", 0), "a");  // "%nb" never ends: nothing
    EXPECT_EQ(p.text("r", 1), "<>");
    EXPECT_EQ(p.text("r", 2), "[42]");
    EXPECT_EQ(p.text("r", 3), "-5000000000");
    // Eight copies of 250 characters, 2000 bytes, are cut to 1023.
    EXPECT_EQ(p.text("r", 4), std::string(1023, 'q'));
    std::string cut = p.text("r", 5);
    // 2 + 5 * 254 = 1272 bytes; after "xy", 1020 bytes are 510 whole kanji.
    ASSERT_EQ(cut.size(), 1022u);  // 1023 would end on half a character
    EXPECT_EQ(cut.substr(0, 2), "xy");
    EXPECT_EQ(cut.substr(2), (kanji + kanji + kanji + kanji + kanji).substr(0, 1020));
}

TEST_F(engine_test, string_commands_refuse_what_their_targets_cannot_hold) {
    // Each line names a target or size its command must refuse. The unit then ends before after is
    // set, and a and s keep their values. a keeps its three elements.
    struct {
        const char *line;
        const char *log;
    } cases[] = {
        {"FORMAT a, \"%d\", \"n\"", "FORMAT : a is no CHAR, STRING or STRLIST variable"},
        {"MERGE_STR a, l, 2", "MERGE_STR : a is no CHAR, STRING or STRLIST variable"},
        {"COPY_STR a, s, 2", "COPY_STR : a is no CHAR, STRING or STRLIST variable"},
        {"SPACE_PAD a, 9", "SPACE_PAD : a is no CHAR, STRING or STRLIST variable"},
        {"FORMAT_TIME a, \"HH:NN\"", "FORMAT_TIME : a is no CHAR, STRING or STRLIST variable"},
        {"STR_TO_INT s, \"5\"", "STR_TO_INT : s is no number variable"},
        {"COPY_STR s, l[1], 4", "copy_str : source strlist size error"},
        {"COPY_STR l[0], s, 9", "copy_str : source string or char size error"},
        {"COPY_DATA a, a[1], 3", "data_copy : array size error"},
        {"SEPARATE_STR s, s, 2", "separate_str : use STRLIST type as destination"},
        {"SPACE_PAD s, 2147483647", "space_pad : width 2147483647 error"},
    };
    for (const auto &c : cases) {
        g().log.reset();
        project_run p(g(), 0, {{
            kDefPu,
            "DEF_VAR n, INT32, 1, \"7\"",
            "DEF_VAR a, INT32, 3, \"1,2,3\"",
            "DEF_VAR s, STRING, 1, \"abc\"",
            "DEF_VAR l, STRLIST, 2, \"xy,z\"",
            "DEF_VAR after, INT32, 1, \"0\"",
            c.line,
            "SET after, 1",
        }});
        ASSERT_TRUE(p.loaded()) << c.line;
        ASSERT_TRUE(p.run()) << c.line;
        EXPECT_TRUE(g().log.contains(c.log)) << c.line;
        EXPECT_EQ(p.num("after"), 0) << c.line;
        EXPECT_EQ(p.num("a", 0), 1) << c.line;
        EXPECT_EQ(p.num("a", 2), 3) << c.line;
        // The element count of a is read directly, to show a refused command never resized it.
        var_info *a = get_var_info_ptr(0, 0, "a");
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->count, 3) << c.line;
        EXPECT_EQ(p.text("s"), "abc") << c.line;
    }
}

TEST_F(engine_test, string_lists_and_copies_at_their_bounds) {
    // Three characters of two bytes each.
    std::string kanji = "日本語";  // 6 bytes
    project_run p(g(), 0, {{
        kDefPu,
        "DEF_VAR k, STRING, 1, \"" + kanji + "\"",
        "DEF_VAR c, STRING, 1, \"\"",
        "DEF_VAR l, STRLIST, 3, \"\"",
        "DEF_VAR src, STRING, 1, \"  p,q,r,s,t  \"",
        "DEF_VAR big, STRLIST, 20, \"\"",
        "DEF_VAR many, STRING, 1, \"\"",
        "DEF_VAR w, STRING, 1, \"\"",
        "COPY_STR c, k, 3",            // would cut the second character
        "SEPARATE_STR l[1], src, 5",    // the list takes two of them
        "SET many, \"0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19\"",
        "SEPARATE_STR big, many, 20",  // all 20 fields, past the old 16
    }});
    ASSERT_TRUE(p.loaded());
    ASSERT_TRUE(p.run());
    // Three bytes would end inside the second character, so only one whole character is copied.
    EXPECT_EQ(p.text("c"), "日");
    EXPECT_EQ(p.text("l", 0), "");
    // Starting at l[1] of a three-element list leaves room for two fields, p and q. l[0] is left
    // empty, and src is stored back without its outer spaces.
    EXPECT_EQ(p.text("l", 1), "p");
    EXPECT_EQ(p.text("l", 2), "q");
    EXPECT_EQ(p.text("src"), "p,q,r,s,t");
    EXPECT_EQ(p.text("big", 19), "19");
    EXPECT_EQ(p.text("big", 16), "16");
    // The size message is logged, yet the unit goes on, since big is filled afterwards.
    EXPECT_TRUE(g().log.contains("separate_str : strlist array size error."));

    // MERGE_STR fails rather than pass its buffer
    g().log.reset();
    // l[0] holds max_buf_size - 2 spaces and l[1] one. Joined with a comma they make exactly
    // max_buf_size bytes, which MERGE_STR refuses. m keeps "keep" and the unit ends before after
    // is set.
    project_run q(g(), 1, {{
        kDefPu,
        "DEF_VAR l, STRLIST, 2, \"\"",
        "DEF_VAR m, STRING, 1, \"keep\"",
        "DEF_VAR after, INT32, 1, \"0\"",
        "SPACE_PAD l[0], " + std::to_string(max_buf_size - 2),
        "SPACE_PAD l[1], 1",
        "MERGE_STR m, l, 2",
        "SET after, 1",
    }});
    ASSERT_TRUE(q.loaded());
    ASSERT_TRUE(q.run());
    EXPECT_TRUE(g().log.contains("merge_str : the text passes its buffer"));
    EXPECT_EQ(q.text("m"), "keep");
    EXPECT_EQ(q.num("after"), 0);
}

}  // namespace
