// The shipped home folder as a whole: the converted definition files set
// up without an error line, every command is bound to its procedure, the
// generator's command templates fit the command definitions, and the two
// example projects run against each other over loopback.
#include "exec_int.h"
#include "prj_runner.h"
#include "tvxcomm.h"

#include <string.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using tvx_test::gui_test;

std::string home(const std::string &name) { return std::string(TVX_HOME) + "/" + name; }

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

// The definitions of the converted home read in a scratch folder, with the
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
        setup_result_ = API_SetupPropCmd(home("constant.txt").c_str(), home("property.txt").c_str(),
                                         home("variable.txt").c_str(), home("msgvar.txt").c_str(),
                                         home("command.txt").c_str(), home("pulib.prl").c_str());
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

}  // namespace

// ---- the example projects ------------------------------------------------------------

namespace {

using tvx_test::engine_test;

std::string read_file(const std::string &name) {
    std::ifstream f(name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Copies the files of a converted example folder into the current folder
// (the project files name theirs relative to the project's folder).
void copy_example(const char *name) {
    for (const auto &e : std::filesystem::directory_iterator(home(std::string("examples/") + name)))
        std::filesystem::copy_file(e.path(), e.path().filename(),
                                   std::filesystem::copy_options::overwrite_existing);
}

// Loads an example project from the current folder, as the run panel does.
bool load_example(tvx_test::gui &g, int prj, const char *name) {
    std::string file = std::string(name) + ".prj";
    if (API_load_project_file_head(prj, 0, file.c_str()) != 0 ||
        API_load_project_file_content(prj) != 0)
        return false;
    API_set_panel_h(prj, g.panel.hwnd());
    XAPI_set_panel_handle(prj, g.panel.hwnd());
    return true;
}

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
        ASSERT_TRUE(load_example(g(), 0, ex.name));
        std::string main_pro = std::string("gen_") + ex.name + "_main.pro";
        std::string recv_pro = std::string("gen_") + ex.name + "_recv.pro";
        ASSERT_EQ(API_make_main_program(0, 1, ex.side, 2, 1, 2, main_pro.c_str(),
                                        home("pro_main.org").c_str(), ex.name),
                  0);
        ASSERT_EQ(API_make_recv_program(0, ex.side, recv_pro.c_str(), home("pro_recv.org").c_str()), 0);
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
        // The main program sends the messages of its side.
        std::string text = read_file(main_pro);
        EXPECT_EQ(text.find("    P_SMSG,32,SV_REQ\r\n") != std::string::npos, ex.side == 0);
        EXPECT_EQ(text.find("    P_SMSG,32,SV_DATA\r\n") != std::string::npos, ex.side == 1);
        API_free_project(0);
    }
}

// The WM_EXEC_END notices the run panel got for one project.
int ends_of(tvx_test::gui &g, int prj) {
    int n = 0;
    for (const auto &m : g.panel.messages(WM_EXEC_END))
        n += (int)m.wparam == prj;
    return n;
}

bool wait_ends(tvx_test::gui &g, int prj, int n, int timeout_ms) {
    for (int t = 0; t < timeout_ms; t += 10) {
        if (ends_of(g, prj) >= n && XAPI_get_thid_end(prj) == 0)
            return true;
        plat_sleep(10);
    }
    return false;
}

// A loaded example, stopped and freed at the end whatever happened.
struct loaded_example {
    tvx_test::gui &g;
    int prj;
    bool ok;
    loaded_example(tvx_test::gui &g_, int p, const char *name) : g(g_), prj(p) {
        ok = load_example(g, prj, name);
    }
    ~loaded_example() {
        if (!prj_tab[prj])
            return;
        if (XAPI_exec(prj, 4) == 0 || XAPI_get_thid_end(prj) != 0)
            wait_ends(g, prj, (ends_of(g, prj) / 2 + 1) * 2, 10000);
        API_free_project(prj);
    }
};

uint16_t free_port() {
    plat_socket l = plat_tcp_listen(0, 1);
    uint16_t p = plat_socket_port(l);
    plat_socket_close(l);
    return p;
}

void replace_all(std::string &s, const std::string &from, const std::string &to) {
    for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
        s.replace(at, from.size(), to);
}

// The two examples from the converted home run against each other over
// loopback on the sample comm.def: the host sends its primaries and ends,
// the equipment answers until it is stopped.
TEST_F(engine_test, example_host_and_equipment_run_against_each_other) {
    copy_example("host");
    copy_example("equipment");
    // The sample definition on a free port, retrying a refused connect soon.
    std::string def = read_file(home("comm.def"));
    ASSERT_NE(def.find("PORT = 5000"), std::string::npos);
    replace_all(def, "PORT = 5000", "PORT = " + std::to_string(free_port()));
    replace_all(def, "T5 = 100", "T5 = 2");
    std::ofstream("comm.def", std::ios::binary) << def;
    ASSERT_EQ(XAPI_setup_comm_driver("comm.def"), 0);
    API_set_max_msg_size(TVX_get_max_msg_size());
    {
        loaded_example eq(g(), 1, "equipment");
        loaded_example host(g(), 0, "host");
        ASSERT_TRUE(eq.ok);
        ASSERT_TRUE(host.ok);
        ASSERT_EQ(XAPI_exec(1, 0), 0);
        ASSERT_EQ(XAPI_exec(1, 1), 0);
        ASSERT_EQ(XAPI_exec(0, 0), 0);
        ASSERT_EQ(XAPI_exec(0, 1), 0);
        bool host_ended = wait_ends(g(), 0, 2, 20000);
        EXPECT_TRUE(host_ended);
        EXPECT_EQ(ends_of(g(), 1), 0) << "the equipment runs until it is stopped";
        ASSERT_EQ(XAPI_exec(1, 4), 0);
        EXPECT_TRUE(wait_ends(g(), 1, 2, 10000));
        if (!host_ended)
            for (const auto &l : g().log.lines())
                ADD_FAILURE() << l;
    }
    XAPI_terminate_comm_driver();
    for (const auto &l : g().log.lines()) {
        EXPECT_EQ(l.find("cmd_no_proc"), std::string::npos) << l;
        EXPECT_EQ(l.find("!!"), std::string::npos) << l;
    }
    // One record per message sent and received, in order.
    std::vector<std::string> heads;
    std::istringstream rep(read_file("host.rep"));
    for (std::string l; std::getline(rep, l);)
        if (l.size() > 1 && l[0] == 'S' && l[1] >= '0' && l[1] <= '9')
            heads.push_back(l.substr(0, l.find(" (")));
    EXPECT_EQ(heads, (std::vector<std::string>{"S1F1 -1-> S", "S1F2 <-1- R", "S1F3 -1-> S",
                                               "S1F4 <-1- R", "S2F17 -1-> S", "S2F18 <-1- R",
                                               "S2F41 -1-> S", "S2F42 <-1- R", "S10F3 -1-> S"}));
}

// The shipped receive program of the equipment is the generator's output
// for its messages, saved in the line form.
TEST_F(engine_test, shipped_receive_program_is_the_generated_one) {
    copy_example("equipment");
    ASSERT_TRUE(load_example(g(), 0, "equipment"));
    ASSERT_EQ(API_make_recv_program(0, 1, "gen.pro", home("pro_recv.org").c_str()), 0);
    API_delete_prog_info(0, 1);
    API_delete_edit_pu_info(0, 1);
    ASSERT_EQ(API_load_prog_file(0, 1, "gen.pro"), 0);
    ASSERT_EQ(API_save_prog_file(0, 1, "equipment_recv.pro"), 0);
    std::string shipped = read_file(home("examples/equipment/equipment_recv.pro"));
    std::string made = read_file("equipment_recv.pro");
    EXPECT_EQ(made, shipped);
    if (made != shipped)
        std::filesystem::copy_file("equipment_recv.pro", "/tmp/equipment_recv.generated",
                                   std::filesystem::copy_options::overwrite_existing);
    API_free_project(0);
}

}  // namespace
