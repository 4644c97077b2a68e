// Operator dialogs and the console, run from programs and answered by the
// test broker and console as the GUI answers them.
#include "exec_int.h"
#include "operator.h"
#include "prj_runner.h"

#include <string.h>

#include <string>
#include <vector>

namespace {

using tvx_test::engine_test;
using tvx_test::project_run;
using tvx_test::test_broker;
using tvx_test::test_console;
using tvx_test::ui_answer;

// Builds a scripted broker answer; value() gives one with empty text.
ui_answer text(const std::string &t, int value = 0) {
    ui_answer a;
    a.text = t;
    a.value = value;
    return a;
}
ui_answer value(int v) { return text("", v); }

const char *kDefPu = "DEF_PU  main, \"main unit\", @error";

bool ends_with(const std::string &s, const std::string &tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Answers are queued per dialog kind (1 INPUT_DATA, 2 SELECT_ITEM, 3 ENTER_CHECK, 17 CHOICE_YNC,
// 11 INPCH, 18 INPUT_FILE_NAME, 14 WAIT_REQ twice, 16 CHOICE_YN); OPE_PANEL (13) gets no scripted
// answer.
TEST_F(engine_test, every_dialog_kind_is_asked_and_its_answer_stored) {
    test_broker broker(g());
    broker.script(1, text("4,5,6"));
    broker.script(2, value(1));
    ui_answer check;
    check.flags = {1, 0};
    broker.script(3, check);
    broker.script(17, value(2));
    broker.script(11, value(7));
    broker.script(18, text("/data/chosen_file.txt"));
    broker.script(14, text("DUMMY", 1));
    broker.script(14, value(0));
    broker.script(16, value(1));
    // The last argument defines two messages, DUMMY as S1F1 W and M2 as S2F4, which WAIT_REQ and
    // @smsg resolve against.
    project_run p(g(), 0, {{
        kDefPu,
        "DEF_VAR arr, INT32, 3, \"1,2,3\"",
        "DEF_VAR sel, INT32, 1, \"0\"",
        "DEF_VAR flags, INT32, 2, \"2,3\"",
        "DEF_VAR yn, INT16, 1, \"9\"",
        "DEF_VAR ch, INT32, 1, \"3\"",
        "DEF_VAR fname, STRING, 8, \"old.txt\"",
        "DEF_VAR fflag, INT32, 1, \"5\"",
        "DEF_VAR wflag, INT32, 1, \"7\"",
        "DEF_VAR yn2, INT32, 1, \"0\"",
        "INPUT_DATA \"enter\", INT32, 3, arr",
        "SELECT_ITEM \"pick\", sel, \"A\", \"\", \"C\"",
        "ENTER_CHECK \"check\", flags, \"X\", \"Y\"",
        "CHOICE_YNC \"sure?\", yn",
        "INPCH \"channel\", ch",
        "INPUT_FILE_NAME \"open\", fname, \"*.txt\", fflag",
        "WAIT_REQ 0, wflag, @smsg",
        "WAIT_REQ 1, wflag, @smsg",
        "OPE_PANEL \"\", ON, 5",
        "SHOW_MSG \"50%s done\"",
        "CHOICE_YN \"ok?\", yn2",
        "OUT_LOG \"first=%d %s\", \"arr[0], fname\"",
    }}, "DUMMY S1F1 W\n\\\nM2 S2F4\n\\\n");
    ASSERT_TRUE(p.loaded());
    ASSERT_TRUE(p.run());
    EXPECT_FALSE(g().log.contains("!!!")) << g().log.lines().back();

    // Expects exactly one offer of a kind; on none it returns an empty offer, so the checks that
    // follow fail instead of indexing an empty vector.
    auto one = [&](int kind) {
        auto o = broker.offers(kind);
        EXPECT_EQ(o.size(), 1u) << kind;
        return o.empty() ? tvx_test::ui_offer() : o[0];
    };
    tvx_test::ui_offer o = one(1);
    EXPECT_EQ(o.prompt, "enter");
    EXPECT_EQ(o.w[5], DT_INT32);
    EXPECT_EQ(o.w[6], 3);
    EXPECT_EQ(o.text, "1,2,3");
    EXPECT_NE(o.w[2], 0);
    EXPECT_EQ(o.w[3], TM_MANIF_REPLY);
    // The answer "4,5,6" is split into the three INT32 elements.
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(p.num("arr", i), 4 + i);

    o = one(2);
    EXPECT_EQ(o.prompt, "pick");
    // The item list ends at the first empty item, so "C" is never offered.
    EXPECT_EQ(o.items, std::vector<std::string>{"A"});
    EXPECT_EQ(p.num("sel"), 1);

    o = one(3);
    EXPECT_EQ(o.items, (std::vector<std::string>{"X", "Y"}));
    // The offered flags differ from the stored 2,3; the scripted answer {1, 0} is what gets
    // stored.
    EXPECT_EQ(o.flags, (std::vector<int>{0, 1}));
    EXPECT_EQ(p.num("flags", 0), 1);
    EXPECT_EQ(p.num("flags", 1), 0);

    o = one(17);
    EXPECT_EQ(o.prompt, "sure?");
    EXPECT_EQ(p.num("yn"), 2);  // an INT16 variable takes the int answer
    o = one(11);
    EXPECT_EQ(o.value, 3);
    EXPECT_EQ(p.num("ch"), 7);

    o = one(18);
    EXPECT_EQ(o.prompt, "open");
    EXPECT_EQ(o.text, "old.txt");
    EXPECT_EQ(o.filter, "*.txt");
    EXPECT_EQ(p.text("fname"), "/data/chosen_file.txt");
    EXPECT_EQ(p.num("fflag"), 0);

    // The first WAIT_REQ answer (text DUMMY, value 1) serves mode 0 and the second (value 0)
    // serves mode 1, which leaves wflag at 0.
    auto waits = broker.offers(14);
    ASSERT_EQ(waits.size(), 2u);
    EXPECT_EQ(waits[0].w[4], 0);
    EXPECT_EQ(waits[0].w[5], 0);
    EXPECT_EQ(waits[1].w[4], 1);
    EXPECT_EQ(waits[1].prompt, " select a reply message and send it.");
    EXPECT_EQ(p.num("wflag"), 0);
    EXPECT_EQ(g().panel.count(WM_PANEL_APPLY_FLAGS), 2);
    // Mode 0 set the message variable to the chosen definition, which mode
    // 1 then offered by name.
    EXPECT_EQ(waits[1].text, "DUMMY");
    // After mode 0, @smsg resolves to DUMMY's definition, S1F1.
    int ix = API_src_smsg_ix(0, 0, "@smsg");
    ASSERT_NE(ix, -1);
    smsg_info *m = get_smsg_info_ptr_by_ix(0, 0, ix);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->stream, 1);
    EXPECT_EQ(m->function, 1);

    o = one(13);
    EXPECT_EQ(o.text, "p0");  // an empty title gives the project name
    EXPECT_EQ(o.w[4], 1);
    // OPE_PANEL's ON arrives as 1 in w[4] and its 5 in w[7].
    EXPECT_EQ(o.w[7], 5);

    EXPECT_TRUE(tvx_test::panel_shows(g(), "SELECT_ITEM = 1"));
    EXPECT_TRUE(tvx_test::panel_shows(g(), "ENTER_CHECK =  1  0 "));
    // A stamped line is 29 characters: an eight-character stamp with colons at positions 2 and 5,
    // followed by the 21-character " ENTER_CHECK =  1  0 ".
    bool stamped = false;
    for (const auto &m : g().panel.messages(WM_PANEL_LINE))
        stamped = stamped || (m.wtext.size() == 9 + 20 && m.wtext[2] == ':' && m.wtext[5] == ':' &&
                              ends_with(m.wtext, " ENTER_CHECK =  1  0 "));
    EXPECT_TRUE(stamped);
    o = one(16);
    EXPECT_EQ(o.prompt, "ok?");
    EXPECT_EQ(p.num("yn2"), 1);
    // OUT_LOG fills its format from the listed variables: arr[0] holds 4 after the input, and
    // fname holds the chosen file.
    EXPECT_TRUE(g().log.contains("  **[LOG] : first=4 /data/chosen_file.txt"));
    EXPECT_TRUE(tvx_test::panel_shows(g(), "first=4 /data/chosen_file.txt"));
    // SHOW_MSG goes to the main window as one error popup, with its %s left as written.
    auto pops = g().main_window.messages(WM_ERR_POPUP);
    ASSERT_EQ(pops.size(), 1u);
    EXPECT_EQ(pops[0].wtext, "50%s done");
}

// Requests the GUI would write or read past the variable are refused
// before anything is asked; the program unit ends.
TEST_F(engine_test, dialogs_refuse_what_would_reach_past_the_variable) {
    // One refused command: its dialog kind, and the log text it must produce.
    struct row {
        const char *line;
        int kind;
        const char *log;   // null: no line expected
    };
    const row rows[] = {
        {"ENTER_CHECK \"c\", one, \"X\", \"Y\"", 3, "ENTER_CHECK : variable one holds fewer than 2 flags"},
        {"INPUT_DATA \"d\", INT32, 4, arr", 1, "INPUT_DATA : variable arr cannot hold 4 elements"},
        {"INPUT_DATA \"d\", INT32, 1, arr[3]", 1, "array access error"},
        {"INPUT_DATA \"d\", DOUBLE, 2, arr", 1, "INPUT_DATA : variable arr cannot hold 2 elements"},
        {"SELECT_ITEM \"s\", one, \"\", \"B\"", 2, nullptr},
        {"WAIT_REQ 0, one, @smsg", 14, nullptr},
        {"WAIT_REQ 0, one, M2", 14, "WAIT_REQ : M2 is no message variable"},
        {"WAIT_REQ 1, one, @smsg", 14, "!!! waitreq : msg = NOT_DEFINED not found"},
    };
    // Each row gets a fresh broker and a cleared log, and frees project 0 at the end so the next
    // row loads anew. The scripted WAIT_REQ answer names an undefined message, which makes the
    // mode 1 row fail in lookup.
    for (const row &r : rows) {
        SCOPED_TRACE(r.line);
        test_broker broker(g());
        broker.script(14, text("NOT_DEFINED", 1));
        g().log.reset();
        project_run p(g(), 0, {{kDefPu, "DEF_VAR one, INT32, 1, \"0\"",
                                "DEF_VAR arr, INT32, 3, \"1,2,3\"", r.line, "SET one, 99"}},
                      "DUMMY S1F1 W\n\\\nM2 S2F4\n\\\n");
        ASSERT_TRUE(p.loaded());
        ASSERT_TRUE(p.run());
        EXPECT_TRUE(g().log.contains("!!! project=")) << "the unit did not end";
        // one never becomes 99 because the unit ends before the SET line.
        EXPECT_NE(p.num("one"), 99);
        if (r.log) {
            EXPECT_TRUE(g().log.contains(r.log));
        }
        // WAIT_REQ rows are not checked for offers.
        if (r.kind != 14) {
            EXPECT_TRUE(broker.offers(r.kind).empty());
        }
        // Only the row that expects a waitreq line may log one.
        if (!r.log || !strstr(r.log, "waitreq")) {
            EXPECT_FALSE(g().log.contains("waitreq"));
        }
        API_free_project(0);
    }
}

// s holds "0123456789", so input at s[10] appends "abcdefgh": 18 characters plus the terminator
// give xsize 19, although s was declared with 16. There is no text from offset 10 on, so the offer
// shows "".
TEST_F(engine_test, input_into_a_text_at_an_offset_grows_its_area) {
    test_broker broker(g());
    broker.script(1, text("abcdefgh"));
    broker.script(1, text("xyz"));
    project_run p(g(), 0, {{kDefPu, "DEF_VAR s, STRING, 16, \"0123456789\"",
                            "DEF_VAR l, STRLIST, 2, \"\"", "INPUT_DATA \"t\", STRING, 1, s[10]",
                            "INPUT_DATA \"t\", STRLIST, 1, l[1]"}});
    ASSERT_TRUE(p.loaded());
    ASSERT_TRUE(p.run());
    var_info *s = get_var_info_ptr(0, 0, "s");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->xsize, 19);
    EXPECT_EQ(std::string((const char *)s->xvalue), "0123456789abcdefgh");
    auto o = broker.offers(1);
    ASSERT_EQ(o.size(), 2u);
    EXPECT_EQ(o[0].text, "");  // the text from the offset on
    // Input into l[1] leaves l[0] empty.
    EXPECT_EQ(p.text("l", 1), "xyz");
    EXPECT_EQ(p.text("l", 0), "");
}

// GET_BTN blocks while b reads -1; the test then clicks button 7, which releases it and stores 7.
TEST_F(engine_test, console_session_builds_reads_and_waits_for_a_button) {
    test_console console(g());
    console.set_text(3, "abc");
    project_run p(g(), 0, {{
        kDefPu,
        "DEF_VAR t, STRING, 256, \"\"",
        "DEF_VAR l, STRLIST, 3, \"\"",
        "DEF_VAR b, INT32, 1, \"0\"",
        "OPEN_CON \"My console\", 5",
        "MAKE_BTN 7, \"Go\", 0, 255, 65280, 1",
        "MAKE_LAMP 1, \"L\", 1, 0, 0, 0",
        "MAKE_LABEL 2, \"lab\", 2, 0, 0, 0",
        "MAKE_TEXT 3, \"txt\", 3, 0, 0, 0",
        "CONTROL_OBJ 1, 1, 1",
        "CHANGE_CAPT 0, 7, \"Stop\", 10, 20",
        "GET_TEXT 3, t",
        "GET_TEXT 3, l[1]",
        "GET_BTN b",
        "CLOSE_CON",
        "RESET_CON",
    }});
    ASSERT_TRUE(p.loaded());
    ASSERT_EQ(p.prepare(), 0);
    ASSERT_EQ(p.start(), 0);
    ASSERT_TRUE(console.wait_pending(10000));
    EXPECT_EQ(p.num("b"), -1);
    EXPECT_TRUE(console.click(7));
    ASSERT_TRUE(p.wait_end());
    EXPECT_EQ(p.num("b"), 7);
    var_info *t = get_var_info_ptr(0, 0, "t");
    ASSERT_NE(t, nullptr);
    // GET_TEXT sizes t to "abc" plus its terminator, 4, not to the declared 256.
    EXPECT_EQ(t->xsize, 4);
    EXPECT_EQ(p.text("t"), "abc");
    EXPECT_EQ(p.text("l", 1), "abc");
    EXPECT_EQ(p.text("l", 0), "");

    auto req = console.requests();
    std::vector<int> ops;
    for (const auto &r : req)
        ops.push_back(r.op);
    EXPECT_EQ(ops, (std::vector<int>{CON_OPEN, CON_MAKE_BTN, CON_MAKE_LAMP, CON_MAKE_LABEL,
                                     CON_MAKE_TEXT, CON_CONTROL, CON_CHANGE_CAPT, CON_GET_TEXT,
                                     CON_GET_TEXT, CON_GET_BTN, CON_CLOSE, CON_RESET}));
    ASSERT_EQ(req.size(), ops.size());
    // Every request carries 0 in w[0] and w[1] and repeats its op code in w[2].
    for (const auto &r : req) {
        EXPECT_EQ(r.w[0], 0);
        EXPECT_EQ(r.w[1], 0);
        EXPECT_EQ(r.w[2], r.op);
    }
    EXPECT_EQ(req[0].text, "My console");
    EXPECT_EQ(req[0].w[4], 5);
    EXPECT_EQ(req[1].text, "Go");
    EXPECT_EQ(req[1].w[3], 7);
    EXPECT_EQ(req[1].w[5], 0);
    EXPECT_EQ(req[1].w[6], 255);
    EXPECT_EQ(req[1].w[7], 65280);
    EXPECT_EQ(req[1].w[8], 1);
    EXPECT_EQ(req[4].text, "txt");
    // CONTROL_OBJ's three arguments arrive in w[3] to w[5].
    EXPECT_EQ(req[5].w[3], 1);
    EXPECT_EQ(req[5].w[4], 1);
    EXPECT_EQ(req[5].w[5], 1);
    EXPECT_EQ(req[6].text, "Stop");  // the quotes are gone
    EXPECT_EQ(req[6].w[3], 0);
    EXPECT_EQ(req[6].w[4], 7);
    // CHANGE_CAPT's 10 and 20 arrive in w[6] and w[7]; w[5] is not checked.
    EXPECT_EQ(req[6].w[6], 10);
    EXPECT_EQ(req[6].w[7], 20);
    EXPECT_EQ(req[7].w[3], 3);
}

TEST_F(engine_test, help_context_of_a_command_slot_and_the_path_limit) {
    std::vector<std::pair<std::string, intptr_t>> calls;
    // Only help-context calls are recorded, each with the help file and its context data.
    plat_set_help_hook([&](const char *file, int command, intptr_t data) {
        if (command == PLAT_HELP_CONTEXT)
            calls.push_back({file, data});
    });
    // 126 ASCII bytes then a two-byte character: cut before it.
    std::string path(126, 'a');
    path += "\x83\x41" "bbbb";
    XAPI_help_init(path.c_str());
    XAPI_help_context(API_get_cmd_id_by_name("FOPEN"));
    XAPI_help_context(API_get_cmd_id_by_name("MS_WRITE"));
    // Ids -1 and CMD_MAX give no context call, which is why only the valid ids are counted below.
    XAPI_help_context(-1);
    XAPI_help_context(CMD_MAX);
    int send = API_get_cmd_id_by_name("SEND");
    // SEND is asked only when the command table knows it, and the expected count follows that.
    if (send >= 0)
        XAPI_help_context(send);
    plat_set_help_hook(nullptr);
    ASSERT_EQ(calls.size(), send >= 0 ? 3u : 2u);
    EXPECT_EQ(calls[0].first, std::string(126, 'a'));
    EXPECT_EQ(calls[0].second, 334);
    EXPECT_EQ(calls[1].second, 380);
    if (send >= 0) {
        EXPECT_EQ(calls[2].second, 236);
    }
    // Resets the help path so the long one is not left set after this test.
    XAPI_help_init("");
}

}  // namespace
