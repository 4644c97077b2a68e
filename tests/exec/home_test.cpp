// The shipped data as a whole: the converted definition files set
// up without an error line, every command is bound to its procedure, the
// generator's command templates fit the command definitions, and programs
// generated from the example projects' messages load and prepare. (The
// examples run against each other in the channel tests.)
#include "exec_int.h"
#include "operator.h"
#include "prj_runner.h"
#include "tvxcomm.h"

#include <string.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using tvx_test::gui_test;

using tvx_test::shipped_file;

// Texts of the definition readers' errors: a line holding one is a fault
// of the shipped files.
const char *const kErrorTexts[] = {
    "!!",     "エラー",   "間違って", "予期しない", "重複",       "登録されておりません",
    "違います", "二重に", "越えました", "not open", "not defined", "overflow",
};

bool error_line(const std::string &l) {
    for (const char *t : kErrorTexts)
        if (l.find(t) != std::string::npos)
            return true;
    return false;
}

// The shipped definitions read in a scratch folder, with the
// log of the set-up kept.
class home_test : public gui_test {
protected:
    void SetUp() override {
        gui_test::SetUp();
        char tmpl[] = "/tmp/tvx-home-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        setup_result_ = API_SetupPropCmd(shipped_file("constant.txt").c_str(), shipped_file("property.txt").c_str(),
                                         shipped_file("variable.txt").c_str(), shipped_file("msgvar.txt").c_str(),
                                         shipped_file("command.txt").c_str(), shipped_file("pulib.prl").c_str());
        setup_log_ = g().log.lines();
        XAPI_init_thid();
        XAPI_make_proc_ptr();
    }
    void TearDown() override {
        API_FreeAllInfo();
        std::filesystem::current_path(old_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        gui_test::TearDown();
    }
    int setup_result_ = -99;
    std::vector<std::string> setup_log_;
    std::string dir_, old_;
};

TEST_F(home_test, definitions_set_up_without_an_error_line) {
    EXPECT_EQ(setup_result_, 0);
    for (const auto &l : setup_log_)
        EXPECT_FALSE(error_line(l)) << l;
    struct named {
        const char *name;
        int id;
    };
    for (const named &s : {named{"DEF_PU", c_def_pu}, {"SUBROUTINE", c_subr}, {"DEF_VAR", c_def_var},
                           {"DEF_MSG_VAR", c_def_msg_var}, {"LABEL", c_label_id}, {"GOTO", c_jump_id},
                           {"IF_GOTO", c_cjump_id}, {"SET", c_expression_id}, {"CALL", c_call_id},
                           {"IF_CALL", c_ifcall_id}, {"SWITCH_VAR", c_sw_var_id},
                           {"SWITCH_MSGID", c_sw_msgid_id}, {"SWITCH_MSGNAME", c_sw_msgname_id},
                           {"CASE_VAR", c_case_var_id}, {"CASE_MSGID", c_case_msgid_id},
                           {"CASE_MSGNAME", c_case_msgname_id}, {"CASE_END", c_case_end_id},
                           {"IF", c_if_id}, {"ELSE_IF", c_elseif_id}, {"ELSE", c_else_id},
                           {"ENDIF", c_endif_id}, {"PUT_ITEM_S", c_put_item_s},
                           {"PUT_ITEM_P", c_put_item_p}, {"GET_ITEM_S", c_get_item_s},
                           {"GET_ITEM_P", c_get_item_p}, {"ADD_MSG_ITEM", c_add_msg_item},
                           {"DEF_MSG", c_def_msg}, {"DESIG_RECV", c_desig_recv},
                           {"ELSE_CASE", c_else_case}, {"COMMENT", c_comment}, {"BREAK", c_break}}) {
        EXPECT_GE(s.id, 0) << s.name;
        EXPECT_EQ(s.id, API_get_cmd_id_by_name(s.name)) << s.name;
    }
    // No procedure, not defined.
    EXPECT_EQ(c_elsecall_id, -1);
    EXPECT_EQ(c_other_case_id, -1);
    for (const named &p : {named{"P_PU_NAME", p_pu_name_id}, {"P_LABEL", p_label_id},
                           {"P_SUB_NAME", p_sub_name_id}, {"P_EXPRESSION", p_expre_id},
                           {"P_SMSG", p_psmsg_id}, {"P_INAME", p_piname_id}, {"P_SMSGID", p_psmsgid_id},
                           {"P_VDATA", p_vdata}, {"P_DATA", p_data}, {"P_DATATYPE", p_data_type},
                           {"P_CONDITION", p_condition}, {"P_COMMENT", p_comment}, {"P_COLOR", p_color}})
        EXPECT_GE(p.id, 0) << p.name;
    // A property per basic data type, and the kinds the templates write.
    for (const char *name : {"P_CHAR", "P_INT8", "P_UINT8", "P_INT16", "P_UINT16", "P_INT32", "P_UINT32",
                             "P_DOUBLE", "P_BOOLEAN", "P_STRING", "P_STRLIST", "P_VAR", "P_ON_OFF",
                             "P_FILE_NAME", "P_VAR_LIST", "P_SIDE"})
        EXPECT_GE(API_get_prop_id(name), 0) << name;
    // The enumerations carry their captions.
    EXPECT_STREQ(API_get_prop_enum_name(API_get_prop_id("P_CONDITION"), 5), "<>");
    EXPECT_STREQ(API_get_prop_enum_name(API_get_prop_id("P_DATATYPE"), 12), "STRING");
    EXPECT_NE(API_ck_enum_prp(API_get_prop_id("P_ON_OFF")), 0);
}

// The auto-start list names the example host, not started by itself; the
// library list is there and empty.
TEST_F(home_test, start_up_lists) {
    ASSERT_EQ(API_load_prj_auto(shipped_file("autoprj.prl").c_str()), 0);
    char file[1024] = "", setting[1024] = "";
    ASSERT_EQ(API_get_prj_auto_info(0, file, setting), 0);
    EXPECT_STREQ(file, "examples/host/host.prj");
    EXPECT_STREQ(setting, "OFF");
    EXPECT_TRUE(std::filesystem::exists(shipped_file(file)));
    EXPECT_EQ(API_get_prj_auto_info(1, file, setting), -1);
    API_del_all_prj_auto_info();
    EXPECT_EQ(API_load_pu_lib(shipped_file("pulib.prl").c_str()), 0);
    EXPECT_EQ(API_get_pu_lib_info(0, file, setting), -1);
}

// Every command of the file, by id.
std::vector<const cmd_info *> commands() {
    std::vector<const cmd_info *> v;
    for (int i = 0; i < CMD_MAX; i++) {
        uint16_t slot = cmd_id_tab[i];
        if (slot == 0xFFFF)
            break;
        if (slot < CMD_MAX && cmd_info_tab[slot])
            v.push_back(cmd_info_tab[slot]);
    }
    return v;
}

std::string upper(std::string s) {
    for (char &c : s)
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 32);
    return s;
}

TEST_F(home_test, binding_is_whole) {
    ASSERT_EQ(setup_result_, 0);
    std::vector<const cmd_info *> cmds = commands();
    ASSERT_FALSE(cmds.empty());
    std::map<std::string, int> used;  // procedure -> commands naming it
    for (const cmd_info *c : cmds) {
        ASSERT_NE(c->function, nullptr) << c->name;
        EXPECT_NE(XAPI_fetch_cmd_proc_ptr(c->function, nullptr), XAPI_NO_PROC) << c->name;
        EXPECT_NE(cmd_proc_tab[c->cmd_id].proc, (cmd_proc)cmd_no_proc) << c->name;
        used[upper(c->function)]++;
    }
    // One command per procedure, the custom ones included.
    std::set<std::string> names;
    for (const cmd_proc_entry *e = proc_name_tab; e->name; e++)
        names.insert(upper(e->name));
    for (const std::string &n : names)
        EXPECT_EQ(used[n], 1) << n;
    EXPECT_EQ(used.size(), names.size());
    EXPECT_EQ(cmds.size(), names.size());
}

// The property counts the generator's templates write (the detailed reader
// reads as many property lines as the definition has). WAIT_REQ's fourth
// template line, a channel, has no property: the reader passes over it.
TEST_F(home_test, command_definitions_fit_the_generator_templates) {
    ASSERT_EQ(setup_result_, 0);
    const std::map<std::string, int> written = {
        {"DEF_PU", 3},        {"SET", 3},           {"GOTO", 1},        {"LABEL", 2},
        {"COMMENT", 1},       {"CASE_MSGNAME", 1},  {"SET_MSG", 2},     {"PUT_SYBT", 2},
        {"SUBROUTINE", 2},    {"CALL", 1},          {"RETURN", 0},      {"BREAK", 0},
        {"CASE_END", 0},      {"SEND", 2},          {"CASE_MSGID", 1},  {"SELECT_ITEM", 22},
        {"IF_GOTO", 4},       {"SWITCH_MSGID", 1},  {"SWITCH_MSGNAME", 1}, {"IF", 3},
        {"ELSE_IF", 3},       {"ELSE", 0},          {"ENDIF", 0},       {"ELSE_CASE", 0},
        {"FORMAT", 3},        {"DEF_MSG", 5},       {"DEF_MSG_END", 1}, {"OPE_PANEL", 3},
        {"WAIT_REQ", 3},      {"INPUT_FILE_NAME", 4}, {"FSET_EXT", 2},  {"FEXIST", 2},
        {"FDELETE", 1},       {"CHOICE_YNC", 2},    {"REPORT_FILE", 2}, {"INPUT_DATA", 4},
        {"FPUTS", 3},         {"STOP_PU", 1},
    };
    for (const auto &w : written) {
        const cmd_info *c = get_cmd_info(API_get_cmd_id_by_name(w.first.c_str()));
        ASSERT_NE(c, nullptr) << w.first;
        EXPECT_EQ(c->prp_qty, w.second) << w.first;
    }
}

// Every command written by its name alone and with every field empty, in
// the line form: read, saved, read and saved again, the two saves are the
// same bytes (an empty number stays empty, not "" and then 0). An item
// position must be a number: those lines are refused with the reader's
// message.
TEST_F(home_test, lines_with_empty_arguments_save_the_same_from_the_first_read_on) {
    ASSERT_EQ(setup_result_, 0);
    const int P = 0;
    ASSERT_NE(API_allocate_prj_blk(P), nullptr);
    auto body = [](const char *file) {
        std::string t = tvx_test::read_file(file);
        size_t at = t.find("<FMT-1>\r\n");
        return at == std::string::npos ? t : t.substr(at + 9);
    };
    std::vector<const cmd_info *> cmds = commands();
    ASSERT_GT(cmds.size(), 100u);
    for (const cmd_info *c : cmds) {
        std::string fields = " ";
        for (int i = 1; i < c->prp_qty; i++)
            fields += ", ";
        for (const std::string &line : {std::string(c->name), c->name + fields}) {
            SCOPED_TRACE(line);
            for (int f = 0; f < 2; f++)
                API_delete_edit_pu_info(P, f);
            tvx_test::write_text_file("in.pro", "<FMT-1>\n    " + line + "\n");
            g().log.reset();
            if (c->cmd_id == c_put_item_p || c->cmd_id == c_get_item_p) {
                EXPECT_EQ(API_load_prog_file(P, 0, "in.pro"), -1);
                EXPECT_TRUE(g().log.contains("   !!! in.pro program line=2 PUT_ITEM_P or GET_ITEM_P item "
                                             "position must be numeric value(1,2,..) "));
                continue;
            }
            ASSERT_EQ(API_load_prog_file(P, 0, "in.pro"), 0);
            ASSERT_EQ(API_save_prog_file(P, 0, "one.pro"), 0);
            ASSERT_EQ(API_load_prog_file(P, 1, "one.pro"), 0);
            ASSERT_EQ(API_save_prog_file(P, 1, "two.pro"), 0);
            EXPECT_EQ(body("one.pro"), body("two.pro"));
        }
    }
}

}  // namespace

// ---- the example projects ------------------------------------------------------------

namespace {

using tvx_test::engine_test;

using tvx_test::copy_example;
using tvx_test::read_file;

struct example {
    const char *name;
    int side;   // the main program's side and the receive program's mode
};
const example kExamples[] = {{"host", 0}, {"equipment", 1}};

// Main and receive programs generated from each example's messages with
// the shipped insert files load and prepare.
TEST_F(engine_test, generated_programs_of_both_examples_load_and_prepare) {
    for (const example &ex : kExamples) {
        SCOPED_TRACE(ex.name);
        copy_example(ex.name);
        ASSERT_TRUE(tvx_test::load_project(g(), 0, std::string(ex.name) + ".prj"));
        std::string main_pro = std::string("gen_") + ex.name + "_main.pro";
        std::string recv_pro = std::string("gen_") + ex.name + "_recv.pro";
        ASSERT_EQ(API_make_main_program(0, 1, ex.side, 2, 1, 2, main_pro.c_str(),
                                        shipped_file("pro_main.org").c_str(), ex.name),
                  0);
        ASSERT_EQ(API_make_recv_program(0, ex.side, recv_pro.c_str(), shipped_file("pro_recv.org").c_str()), 0);
        // In place of the example's own programs.
        for (int fid = 0; fid < 2; fid++) {
            API_delete_prog_info(0, fid);
            API_delete_edit_pu_info(0, fid);
        }
        g().log.reset();
        ASSERT_EQ(API_load_prog_file(0, 0, main_pro.c_str()), 0);
        ASSERT_EQ(API_load_prog_file(0, 1, recv_pro.c_str()), 0);
        EXPECT_EQ(XAPI_exec(0, 0), 0);
        for (const auto &l : g().log.lines())
            EXPECT_EQ(l.find("!!"), std::string::npos) << l;
        // Never started: the preparation is given back as a project end does.
        free_prepared_values(prj_tab[0]);
        // The main program sends the messages of its side.
        std::string text = read_file(main_pro);
        EXPECT_EQ(text.find("    P_SMSG,32,SV_REQ\r\n") != std::string::npos, ex.side == 0);
        EXPECT_EQ(text.find("    P_SMSG,32,SV_DATA\r\n") != std::string::npos, ex.side == 1);
        API_free_project(0);
    }
}

// Replaces the programs of slots 0 and 1 by two files of the current folder.
void load_programs(int prj, const char *main_pro, const char *recv_pro) {
    for (int fid = 0; fid < 2; fid++) {
        API_delete_prog_info(prj, fid);
        API_delete_edit_pu_info(prj, fid);
    }
    ASSERT_EQ(API_load_prog_file(prj, 0, main_pro), 0);
    ASSERT_EQ(API_load_prog_file(prj, 1, recv_pro), 0);
}

// Generated programs at work: the host runs the generator's main and
// receive programs made with the shipped insert files; the operator picks
// its messages one after the other on the panel and the example equipment
// answers. The report set-up deletes the old report, asks for a title and
// writes it first; the stop ends the host while it waits for the next pick.
TEST_F(engine_test, generated_host_programs_run_against_the_example_equipment) {
    copy_example("host");
    copy_example("equipment");
    ASSERT_EQ(tvx_test::setup_sample_comm(30), 0);
    tvx_test::test_broker broker(g());
    tvx_test::write_text_file("host.rep", "old report\n");
    const char *picks[] = {"TERMINAL", "ARE_YOU_THERE", "SV_REQ", "DATE_REQ", "RCMD_START"};
    {
        tvx_test::loaded_project eq(g(), 1, "equipment.prj");
        tvx_test::loaded_project host(g(), 0, "host.prj");
        ASSERT_TRUE(eq.ok);
        ASSERT_TRUE(host.ok);
        ASSERT_EQ(API_make_main_program(0, 1, 0, 1, 1, 1, "gen_main.pro",
                                        shipped_file("pro_main.org").c_str(), "host"),
                  0);
        ASSERT_EQ(API_make_recv_program(0, 0, "gen_recv.pro", shipped_file("pro_recv.org").c_str()), 0);
        load_programs(0, "gen_main.pro", "gen_recv.pro");
        tvx_test::ui_answer title;
        title.text = "run 1";
        broker.script(1, title);
        for (const char *p : picks) {
            tvx_test::ui_answer a;
            a.text = p;
            // The first pick once the host's link is up: a send before it
            // is refused, and a busy machine may be slower than the picks.
            if (p == picks[0])
                a.after = [] { return TVX_ck_ch_state(1) == 0 && TVX_ck_ch_state(2) == 0; };
            broker.script(14, a);
        }
        tvx_test::ui_answer wait;
        wait.hold = true;
        broker.script(14, wait);
        ASSERT_EQ(XAPI_exec(1, 0), 0);
        ASSERT_EQ(XAPI_exec(1, 1), 0);
        ASSERT_EQ(XAPI_exec(0, 0), 0);
        ASSERT_EQ(XAPI_exec(0, 1), 0);
        // Every pick sent and every reply taken by the host's receive unit.
        auto host_notices = [&] {
            std::vector<std::vector<int>> v;
            for (const auto &o : broker.offers(15))
                if (o.w[0] == 0)
                    v.push_back({(int)o.w[5], (int)o.w[6], (int)o.w[7]});
            return v;
        };
        for (int i = 0; i < 2000 && (broker.held() < 1 || host_notices().size() < 9); i++)
            plat_sleep(10);
        EXPECT_EQ(broker.held(), 1);
        auto seen = host_notices();
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, (std::vector<std::vector<int>>{{0, 1, 2}, {0, 1, 4}, {0, 2, 18}, {0, 2, 42},
                                                       {1, 1, 1}, {1, 1, 3}, {1, 2, 17}, {1, 2, 41},
                                                       {1, 10, 3}}));
        ASSERT_EQ(XAPI_exec(0, 4), 0);
        broker.release();
        EXPECT_TRUE(tvx_test::wait_exec_ends(g(), 0, 2, 10000));
        EXPECT_EQ(tvx_test::exec_ends(g(), 1), 0);
    }
    XAPI_terminate_comm_driver();
    for (const auto &l : g().log.lines()) {
        EXPECT_EQ(l.find("cmd_no_proc"), std::string::npos) << l;
        EXPECT_EQ(l.find("!!"), std::string::npos) << l;
    }
    // The operator's panel, the title question and the picks.
    EXPECT_EQ(broker.offers(13).size(), 1u);
    ASSERT_EQ(broker.offers(1).size(), 1u);
    EXPECT_EQ(broker.offers(1)[0].prompt, "レポートのタイトルを入力してください。");
    EXPECT_EQ(broker.offers(14).size(), 6u);
    // The title first, then a record per message; the old report is gone.
    std::string rep = read_file("host.rep");
    EXPECT_EQ(rep.rfind("// run 1", 0), 0u) << rep;
    EXPECT_EQ(rep.find("old report"), std::string::npos);
    std::vector<std::string> heads;
    std::istringstream lines(rep);
    for (std::string l; std::getline(lines, l);)
        if (l.size() > 1 && l[0] == 'S' && l[1] >= '0' && l[1] <= '9')
            heads.push_back(l.substr(0, l.find(" (")));
    std::sort(heads.begin(), heads.end());
    EXPECT_EQ(heads, (std::vector<std::string>{"S10F3 -1-> S", "S1F1 -1-> S", "S1F2 <-1- R",
                                               "S1F3 -1-> S", "S1F4 <-1- R", "S2F17 -1-> S",
                                               "S2F18 <-1- R", "S2F41 -1-> S", "S2F42 <-1- R"}));
}

// The shipped receive program of the equipment is the generator's output
// for its messages, saved in the line form.
TEST_F(engine_test, shipped_receive_program_is_the_generated_one) {
    copy_example("equipment");
    ASSERT_TRUE(tvx_test::load_project(g(), 0, "equipment.prj"));
    ASSERT_EQ(API_make_recv_program(0, 1, "gen.pro", shipped_file("pro_recv.org").c_str()), 0);
    API_delete_prog_info(0, 1);
    API_delete_edit_pu_info(0, 1);
    ASSERT_EQ(API_load_prog_file(0, 1, "gen.pro"), 0);
    ASSERT_EQ(API_save_prog_file(0, 1, "equipment_recv.pro"), 0);
    std::string shipped = read_file(shipped_file("examples/equipment/equipment_recv.pro"));
    std::string made = read_file("equipment_recv.pro");
    EXPECT_EQ(made, shipped);
    if (made != shipped)
        std::filesystem::copy_file("equipment_recv.pro", "/tmp/equipment_recv.generated",
                                   std::filesystem::copy_options::overwrite_existing);
    API_free_project(0);
}

}  // namespace

// ---- the line form with the shipped definitions ------------------------------------

namespace {

using tvx_test::engine_test;
using tvx_test::project_run;

// The texts of one argument over the lines of a program slot that hold a
// given command.
std::vector<std::string> texts_of(int prj, int fid, const char *cmd, int arg) {
    std::vector<std::string> v;
    int id = API_get_cmd_id_by_name(cmd);
    for (int i = 0; i < API_get_cmd_qty(prj, fid); i++) {
        const pu_cmd *c = prj_tab[prj]->cmd_tab[fid][i];
        if (c->cmd_id == id && arg < c->argc && c->args[arg] && c->args[arg]->value)
            v.push_back((const char *)c->args[arg]->value);
    }
    return v;
}

// A generated main program saved in the line form and read back keeps its
// expressions: the report name and the title keep their quotes, numbers
// compared with numeric variables come back as numbers.
TEST_F(engine_test, generated_expressions_survive_the_line_form) {
    tvx_test::copy_example("host");
    ASSERT_TRUE(tvx_test::load_project(g(), 0, "host.prj"));
    ASSERT_EQ(API_make_main_program(0, 1, 0, 1, 1, 0, "gen.pro", shipped_file("pro_main.org").c_str(),
                                    "host"),
              0);
    API_delete_prog_info(0, 0);
    API_delete_edit_pu_info(0, 0);
    ASSERT_EQ(API_load_prog_file(0, 0, "gen.pro"), 0);
    const std::vector<std::string> sets = {"chno", "\"1\"", "@chno", "chno", "@buff", "\"host.rep\"",
                                           "@buff", "\" \"", "@buff", "\"// \"+@buff"};
    auto pairs = [](int fid) {
        std::vector<std::string> v, var = texts_of(0, fid, "SET", 0), expr = texts_of(0, fid, "SET", 1);
        for (size_t i = 0; i < var.size() && i < expr.size(); i++) {
            v.push_back(var[i]);
            v.push_back(expr[i]);
        }
        return v;
    };
    EXPECT_EQ(pairs(0), sets);
    ASSERT_EQ(API_save_prog_file(0, 0, "line.pro"), 0);
    std::string text = tvx_test::read_file("line.pro");
    EXPECT_NE(text.find("    set             @buff, \"host.rep\", \"ﾚﾎﾟｰﾄﾌｧｲﾙ名\"\r\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("    set             @buff, \"// \"+@buff, \"\"\r\n"), std::string::npos);
    EXPECT_NE(text.find("    if_goto         @fp_exist, =, 0, setup_rep_new\r\n"), std::string::npos);
    ASSERT_EQ(API_load_prog_file(0, 1, "line.pro"), 0);
    std::vector<std::string> back = sets;
    back[1] = "1";  // a number for a numeric variable
    EXPECT_EQ(pairs(1), back);
    EXPECT_EQ(texts_of(0, 1, "IF_GOTO", 2), (std::vector<std::string>{"0", "0", "2"}));
}

// A message variable defined in a line-form program is known from its
// definition on: the program prepares and runs with it; a second definition
// of the name is reported.
TEST_F(engine_test, line_form_defines_message_variables) {
    project_run p(g(), 0, {{
        "DEF_PU main, \"m\", @error",
        "DEF_VAR s, INT32, 1, \"0\"",
        "DEF_MSG_VAR mv, DUMMY",
        "SET_MSG mv, DUMMY",
        "GET_STREAM mv, s",
    }});
    ASSERT_TRUE(p.loaded());
    char name[] = "mv";
    EXPECT_GE(API_src_smsg_id(0, 0, name), 0);
    EXPECT_FALSE(g().log.contains("multi-defined"));
    ASSERT_TRUE(p.run());
    EXPECT_EQ(p.num("s"), 1);
    project_run twice(g(), 1, {{"DEF_PU main, \"m\", @error", "DEF_MSG_VAR mv, DUMMY",
                               "DEF_MSG_VAR mv, DUMMY"}});
    EXPECT_TRUE(g().log.contains("    !!! step=3 MSG var mv multi-defined"));
}

}  // namespace
