// Command definitions: the command file, the class table and the edited
// command.
#include "def_fixture.h"

#include <cstring>

using def_test::fixture;
using def_test::live_blocks;
using def_test::read_bytes;

namespace {

// Reads the constant and property files first, since command lines name properties such as P_INT32
// and P_VAR. The log is reset afterwards so each test sees only lines from reading commands.
class CmdDefs : public def_test::def_test {
protected:
    void SetUp() override
    {
        def_test::def_test::SetUp();
        ASSERT_EQ(read_const_def_file(fixture("const.txt").c_str()), 0);
        ASSERT_EQ(read_prop_def_file(fixture("prop.txt").c_str()), 0);
        g().log.reset();
    }

    // Reads the fixture command file as ordinary commands; gives 0 or -1.
    int load() { return read_cmd_def_file(fixture("command.txt").c_str(), CMD_KIND_COMMAND); }
    // Reads a command file of this text.
    int read_text(const std::string &text, int kind = CMD_KIND_COMMAND)
    {
        // Each call rewrites c.txt in the scratch folder, so a later read in the same test never
        // sees the earlier text.
        return read_cmd_def_file(write("c.txt", text).c_str(), kind);
    }
};

// Ids follow the order of the file from 0. Lookup by name ignores case, so "set" finds id 3, and
// each command's class name equals its name.
TEST_F(CmdDefs, TablesOfTheFixture)
{
    ASSERT_EQ(load(), 0);
    struct row {
        const char *name;
        int id, chap, sect, prp_qty;
        const char *caption, *function;
        std::vector<int> args;
    } rows[] = {
        {"BEEP", 0, 255, 255, 1, "Beep", "SIM_beep", {0}},
        {"GOTO", 1, 0, 0, 1, "Jump", "SIM_goto", {0}},
        {"IF_GOTO", 2, 0, 0, 3, "Conditional jump", "SIM_if_goto", {2, 0, 1}},
        {"set", 3, 0, 1, 4, "Set", "SIM_set", {0, 1, 2, 3}},
        {"Comment", 4, 1, 255, 1, "Comment", "SIM_comment", {}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(API_get_cmd_id_by_name(r.name), r.id);
        cmd_info *c = get_cmd_info(r.id);
        ASSERT_NE(c, nullptr);
        // cmd_info_tab is indexed by the name's hash slot and points at the same record as the id
        // lookup.
        EXPECT_EQ(cmd_info_tab[src_cmd_id(r.name)], c);
        EXPECT_EQ(c->kind, CMD_KIND_COMMAND);
        EXPECT_EQ(c->chap_id, r.chap);
        EXPECT_EQ(c->sect_id, r.sect);
        EXPECT_EQ(c->prp_qty, r.prp_qty);
        EXPECT_EQ(API_get_cmd_prp_qty(r.id), r.prp_qty);
        EXPECT_STREQ(c->function, r.function);
        EXPECT_STREQ(c->class_name, c->name);
        char out[256];
        EXPECT_EQ(API_get_cmd_caption(r.id, out), 0);
        EXPECT_STREQ(out, r.caption);
        // arg gives, in call order, the property index for each argument: IF_GOTO passes property
        // 2 first, then 0 and 1. Comment has one property and no argument.
        ASSERT_EQ(c->argn, static_cast<int>(r.args.size()));
        for (size_t k = 0; k < r.args.size(); k++)
            EXPECT_EQ(c->arg[k], r.args[k]) << "arg " << k;
    }
    char out[256];
    // Names come back as stored, here in lower case, even though the lookups above used upper
    // case.
    EXPECT_EQ(API_get_cmd_name(2, out), 0);
    EXPECT_STREQ(out, "if_goto");
    EXPECT_EQ(API_get_cmd_name(5, out), -1);
    EXPECT_STREQ(out, "???");
    EXPECT_EQ(API_get_cmd_caption(5, out), -1);
    EXPECT_EQ(API_get_cmd_prp_qty(5), -1);
    EXPECT_EQ(cmd_id_tab[5], 0xFFFF);

    // property entries of IF_GOTO
    cmd_info *c = get_cmd_info(2);
    // IF_GOTO's first property refers to a variable, with cnt as its default text.
    EXPECT_STREQ(c->prp[0]->prp_name, "var");
    EXPECT_EQ(c->prp[0]->prop_id, API_get_prop_id("P_VAR"));
    EXPECT_EQ(c->prp[0]->val_var_flag, REF_VARIABLE);
    EXPECT_EQ(c->prp[0]->cmd_type, M_WIN_VAR);
    EXPECT_STREQ(static_cast<char *>(c->prp[0]->data), "cnt");
    EXPECT_STREQ(c->prp[1]->prop_capt, "Mode");       // caption "" -> the property's
    EXPECT_EQ(c->prp[1]->val_var_flag, 0);
    EXPECT_EQ(*static_cast<uint8_t *>(c->prp[1]->data), 4);
    EXPECT_EQ(c->prp[2]->flags, 1);
    // API_get_prp_attr returns a property's flags, and 0 for an index or command id that does not
    // exist.
    EXPECT_EQ(API_get_prp_attr(2, 2), 1);
    EXPECT_EQ(API_get_prp_attr(2, 1), 0);
    EXPECT_EQ(API_get_prp_attr(2, 3), 0);
    EXPECT_EQ(API_get_prp_attr(9, 0), 0);

    // the variable-name defaults became definition variables
    EXPECT_GE(src_def_var_id("cnt"), 0);
    // The variable names given as defaults, cnt and MY_VAR, became definition variables while the
    // file was read.
    EXPECT_GE(src_def_var_id("MY_VAR"), 0);
}

TEST_F(CmdDefs, ChaptersAndSections)
{
    ASSERT_EQ(load(), 0);
    // Two chapters are read; slot 2 stays null after them.
    ASSERT_NE(cmd_chap_tab[0], nullptr);
    ASSERT_NE(cmd_chap_tab[1], nullptr);
    EXPECT_EQ(cmd_chap_tab[2], nullptr);
    const cmd_chap *flow = cmd_chap_tab[0];
    EXPECT_STREQ(flow->name, "Flow");
    EXPECT_EQ(flow->sect_qty, 2);
    EXPECT_EQ(flow->kind, CMD_KIND_COMMAND);
    EXPECT_STREQ(flow->sect_name[0], "Jumps");
    // Jumps begins at GOTO (id 1) and holds GOTO and IF_GOTO; Values begins at set (id 3) and
    // holds one command.
    EXPECT_EQ(flow->top_cmd_id[0], 1);
    EXPECT_EQ(flow->sect_cmd_qty[0], 2);
    EXPECT_STREQ(flow->sect_name[1], "Values");
    EXPECT_EQ(flow->top_cmd_id[1], 3);
    EXPECT_EQ(flow->sect_cmd_qty[1], 1);
    EXPECT_STREQ(cmd_chap_tab[1]->name, "Misc");
    EXPECT_EQ(cmd_chap_tab[1]->sect_qty, 0);

    g().log.reset();
    // Every logged line but the heading ends in "\n", as the expected texts show.
    print_chaper_section();
    std::vector<std::string> expect = {
        "----- CHAPTER & SECTION information ---------",
        "(0) chapter name = Flow chap_id=0 sect_qty=2\n",
        "  (0) sect_name = Jumps\n",
        "      top_cmd_id = 1  no. of cmd = 2\n",
        "  (1) sect_name = Values\n",
        "      top_cmd_id = 3  no. of cmd = 1\n",
        "(1) chapter name = Misc chap_id=1 sect_qty=0\n",
    };
    EXPECT_EQ(log(), expect);
}

// Each structural id is the id of the command filling that role in the file, or -1 when none is
// defined.
TEST_F(CmdDefs, StructuralIds)
{
    ASSERT_EQ(load(), 0);
    EXPECT_EQ(c_jump_id, 1);
    EXPECT_EQ(c_cjump_id, 2);
    EXPECT_EQ(c_expression_id, 3);
    EXPECT_EQ(c_comment, 4);
    EXPECT_EQ(c_if_id, -1);
    EXPECT_EQ(c_def_var, -1);
    // a failing file takes them back
    ASSERT_EQ(read_text("junk\n"), -1);
    // A failed read sets them back to -1.
    EXPECT_EQ(c_jump_id, -1);
}

TEST_F(CmdDefs, TraceOfTheTable)
{
    ASSERT_EQ(load(), 0);
    g().log.reset();
    // A "|" is appended to each line so trailing spaces are compared with the fixture trace too.
    print_command_tab();
    std::string got;
    for (const std::string &l : log())
        got += l + "|\n";
    EXPECT_EQ(got, read_bytes(fixture("command.trace")));
}

// An undefined editor kind is logged with its file line and leaves the property at CMD_TYPE_NONE;
// the file still loads.
TEST_F(CmdDefs, UnknownEditorKindLoadsWithALogLine)
{
    ASSERT_EQ(load(), 0);
    EXPECT_TRUE(logged("   !!! line-56 - M_WIN_BOGUS not defined"));
    EXPECT_EQ(get_cmd_info(4)->prp[0]->cmd_type, CMD_TYPE_NONE);
}

// The value getter returns the data type, fills out with the value and reports the property record
// and reference kind. The text shows the value's caption where one is defined, so BEEP's 3 reads
// as three.
TEST_F(CmdDefs, PropertyValuesAndTexts)
{
    ASSERT_EQ(load(), 0);
    struct row {
        int id, i;
        const char *caption, *text;
        int dtype, kind;
    } rows[] = {
        {0, 0, "Number", "three", DT_INT32, 0},      // property default 3, pair captions
        {1, 0, "Target", "", DT_STRING, 0},
        {2, 0, "Variable", "cnt", DT_INT32, REF_VARIABLE},
        {2, 1, "Mode", "full", DT_UINT8, 0},         // list captions
        {3, 1, "Expression", "DT_expression ", DT_EXPRESSION, 0},
        {3, 2, "Level", "0", DT_UINT16, 0},          // "" given: value 0
        {3, 3, "Rate", "1.5", DT_DOUBLE, 0},         // property default
        {4, 0, "Note", "", DT_STRING, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::to_string(r.id) + "/" + std::to_string(r.i));
        char capt[256], text[256];
        EXPECT_EQ(API_get_cmd_prp_info(r.id, r.i, capt, text), 0);
        EXPECT_STREQ(capt, r.caption);
        EXPECT_STREQ(text, r.text);
        char out[256];
        prop_info *p = nullptr;
        int kind = -1;
        EXPECT_EQ(API_get_cmd_prp_val(r.id, r.i, out, &p, &kind), r.dtype);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->dtype, r.dtype);
        EXPECT_EQ(kind, r.kind);
    }
    char out[16];
    prop_info *p;
    int kind;
    // BEEP's value area holds the int32 3.
    API_get_cmd_prp_val(0, 0, out, &p, &kind);
    int32_t v;
    memcpy(&v, out, 4);
    EXPECT_EQ(v, 3);
    API_get_cmd_prp_val(2, 0, out, &p, &kind);
    EXPECT_STREQ(out, "cnt");
    // IF_GOTO has three properties, so index 3 gives -1 and a null property pointer.
    EXPECT_EQ(API_get_cmd_prp_val(2, 3, out, &p, &kind), -1);
    EXPECT_EQ(p, nullptr);

    char capt[16] = "x", text[16] = "y";
    // An unknown command still returns 0, with both texts emptied.
    EXPECT_EQ(API_get_cmd_prp_info(9, 0, capt, text), 0);
    EXPECT_STREQ(capt, "");
    EXPECT_STREQ(text, "");
}

// Every entry's data block holds the length it records, so a consumer may
// copy that many bytes.
TEST_F(CmdDefs, EntryDataHoldsItsRecordedLength)
{
    // A recorded length can exceed the text it holds (14 bytes for "hello world"), so a consumer
    // copies length bytes rather than strlen.
    const char *text = "NOTE = command {\n"
                       "    property (\n"
                       "        caption: Note\n"
                       "        where: P_LABEL\n"           // text, no default anywhere
                       "        text: P_STRING\n"           // the property's default
                       "        label: P_LABEL \"\" \"L1\"\n"   // given on the line
                       "        count: P_INT32\n"
                       "    )\n"
                       "    method (\n"
                       "        function: SIM_note\n"
                       "        arg: all\n"
                       "    )\n"
                       "}\n"
                       "$end\n";
    ASSERT_EQ(read_text(text), 0);
    const cmd_info *c = get_cmd_info(0);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->prp_qty, 4);
    const int lengths[] = {4, 14, 5, 4};
    for (int i = 0; i < c->prp_qty; i++) {
        SCOPED_TRACE(c->prp[i]->prp_name);
        const cmd_prp *e = c->prp[i];
        ASSERT_NE(e->data, nullptr);
        EXPECT_EQ(e->length, lengths[i]);
        std::vector<char> copy(static_cast<size_t>(e->length));
        memcpy(copy.data(), e->data, copy.size());
        // The label without any default gets its 4 recorded bytes, all zero.
        if (i == 0) {
            EXPECT_EQ(copy, std::vector<char>(4, 0));
        }
    }
    EXPECT_STREQ(static_cast<char *>(c->prp[1]->data), "hello world");
    EXPECT_STREQ(static_cast<char *>(c->prp[2]->data), "L1");
}

// Argument labels match without regard to the case of letters only: the
// second bytes of "テ" (0x83 0x65) and "ウ" (0x83 0x45) differ.
TEST_F(CmdDefs, ArgumentLabelsKeepTwoByteCharactersApart)
{
    // Only the single-byte A is folded to a; the two-byte characters are compared byte by byte, so
    // Aウ matches only property 1 and Aテ only property 0.
    const char *text = "PAIR = command {\n"
                       "    property (\n"
                       "        aテ: P_INT32\n"
                       "        aウ: P_INT32\n"
                       "    )\n"
                       "    method (\n"
                       "        function: SIM_pair\n"
                       "        arg: Aウ, Aテ\n"
                       "    )\n"
                       "}\n"
                       "$end\n";
    ASSERT_EQ(read_text(text), 0);
    const cmd_info *c = get_cmd_info(0);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->argn, 2);
    EXPECT_EQ(c->arg[0], 1);
    EXPECT_EQ(c->arg[1], 0);
}

// The edited command copies each property's default into blocks the caller owns; each text and
// data block is given back with k_free.
TEST_F(CmdDefs, EditedCommandFromTheDefaults)
{
    ASSERT_EQ(load(), 0);
    edit_cmd e;
    ASSERT_EQ(API_get_edit_cmd_info(2, &e), 0);
    EXPECT_EQ(e.kind, CMD_KIND_COMMAND);
    EXPECT_EQ(e.cmd_id, 2);
    EXPECT_EQ(e.prp_qty, 3);
    // variable-name default: kept as text with reference kind 4
    EXPECT_EQ(e.prp[0].prop_id, API_get_prop_id("P_VAR"));
    EXPECT_EQ(e.prp[0].ref_kind, REF_VARIABLE);
    EXPECT_EQ(e.prp[0].dtype, DT_INT32);
    EXPECT_EQ(e.prp[0].cmd_type, M_WIN_VAR);
    EXPECT_STREQ(e.prp[0].text, "cnt");
    // The text buffer for the variable name is at least 128 bytes.
    EXPECT_GE(e.prp[0].text_size, 128);
    // value default: 8-byte data and its caption
    EXPECT_EQ(e.prp[1].ref_kind, 0);
    EXPECT_EQ(e.prp[1].cmd_type, M_WIN_INT_LIT);
    ASSERT_GE(e.prp[1].data_size, 8);
    EXPECT_EQ(static_cast<uint8_t *>(e.prp[1].data)[0], 4);
    EXPECT_STREQ(e.prp[1].text, "full");
    EXPECT_STREQ(e.prp[2].text, "");
    EXPECT_EQ(e.prp[2].cmd_type, M_WIN_LABEL);
    // Entries past prp_qty stay null.
    EXPECT_EQ(e.prp[3].text, nullptr);
    for (int i = 0; i < e.prp_qty; i++) {
        k_free(e.prp[i].text);
        k_free(e.prp[i].data);
    }

    // a line without default takes the property's default
    ASSERT_EQ(API_get_edit_cmd_info(0, &e), 0);
    // BEEP's one property has no default on its line, so the property's own default 3 and its
    // caption three are used.
    ASSERT_GE(e.prp[0].data_size, 8);
    int32_t v;
    memcpy(&v, e.prp[0].data, 4);
    EXPECT_EQ(v, 3);
    EXPECT_STREQ(e.prp[0].text, "three");
    EXPECT_EQ(e.prp[0].cmd_type, CMD_TYPE_NONE);
    k_free(e.prp[0].text);
    k_free(e.prp[0].data);

    // For an undefined id the call fails and leaves prp_qty at 0.
    EXPECT_EQ(API_get_edit_cmd_info(7, &e), -1);
    EXPECT_EQ(e.prp_qty, 0);

    // no default anywhere: a cleared 128-byte data block
    std::string text = "V = command {\n property (\n caption: v\n v: P_VAR\n s: P_SMSG\n )\n"
                       " method (\n function: SIM_v\n arg: all\n )\n}\n";
    // With no default anywhere, P_VAR gets a cleared 128-byte block with the text "0", and P_SMSG
    // an empty text.
    ASSERT_EQ(read_text(text), 0);
    ASSERT_EQ(API_get_edit_cmd_info(0, &e), 0);
    ASSERT_GE(e.prp[0].data_size, 128);
    EXPECT_EQ(memcmp(e.prp[0].data, std::string(128, '\0').data(), 128), 0);
    EXPECT_STREQ(e.prp[0].text, "0");
    EXPECT_EQ(e.prp[1].ref_kind, 0);
    EXPECT_STREQ(static_cast<char *>(e.prp[1].data), "");
    for (int i = 0; i < e.prp_qty; i++) {
        k_free(e.prp[i].text);
        k_free(e.prp[i].data);
    }
}

TEST_F(CmdDefs, EditedCommandRefusesMoreThanItHolds)
{
    // Builds one property more than an edited command can hold; the definition reader itself
    // accepts them all.
    std::string text = "BIG = command {\n property (\n caption: big\n";
    for (int i = 0; i < EDIT_CMD_PRP_MAX + 1; i++)
        text += " p" + std::to_string(i) + ": P_INT32\n";
    text += " )\n method (\n function: SIM_big\n arg: all\n )\n}\n";
    ASSERT_EQ(read_text(text), 0);
    EXPECT_EQ(API_get_cmd_prp_qty(0), EDIT_CMD_PRP_MAX + 1);
    EXPECT_EQ(get_cmd_info(0)->argn, EDIT_CMD_PRP_MAX + 1);
    edit_cmd e;
    // Filled with non-zero bytes so the check sees that a refused call clears prp_qty and the
    // first text pointer.
    memset(&e, 0x5A, sizeof e);
    EXPECT_EQ(API_get_edit_cmd_info(0, &e), -1);
    EXPECT_TRUE(logged("    !! command BIG : 25 properties, more than 24 can be edited"));
    EXPECT_EQ(e.prp_qty, 0);
    EXPECT_EQ(e.prp[0].text, nullptr);
}

// A caption longer than the output size is cut at the end of a character,
// never in the middle of a two-byte one.
TEST_F(CmdDefs, LongCaptionIsCutToTheOutputSize)
{
    // Two one-byte characters come first and two-byte ones after, so whole characters end at even
    // lengths. n is TVX_CMD_CAPTION_SIZE - 2 because one more two-byte character would leave no
    // room for the terminator.
    std::string caption = "xy";
    while (caption.size() < TVX_CMD_CAPTION_SIZE + 10)
        caption += "\x83\x52";  // one two-byte character
    ASSERT_EQ(read_text("LONG = command {\n property (\n caption: " + caption +
                        "\n )\n method (\n function: SIM_x\n arg: none\n )\n}\n"),
              0);
    char out[TVX_CMD_CAPTION_SIZE + 64];
    memset(out, 'Z', sizeof out);
    EXPECT_EQ(API_get_cmd_caption(0, out), 0);
    size_t n = strlen(out);
    EXPECT_EQ(n, (size_t)TVX_CMD_CAPTION_SIZE - 2) << "xy and 126 whole characters: the 127th would pass 255";
    EXPECT_EQ(std::string(out), caption.substr(0, n));
    // The byte after the terminator is still Z, so the call wrote nothing beyond it.
    EXPECT_EQ(out[n + 1], 'Z') << "nothing written past the terminator";
}

// A file of property-less commands named as given.
std::string plain_commands(const std::vector<std::string> &names)
{
    // Each command has an empty property part and a method with no arguments, which is enough for
    // the reader to accept it.
    std::string t;
    for (const std::string &n : names)
        t += n + " = command {\n property (\n )\n method (\n function: SIM_x\n arg: none\n )\n}\n";
    return t;
}

// The class comes from the command name. A name outside the class table gives -1 and leaves the
// flag as it was, so BEEP keeps the 9 it was handed.
TEST_F(CmdDefs, ClassTable)
{
    std::vector<std::string> names = {"GOTO", "IF_GOTO", "IF_GOTO_MSG", "DEF_VAR", "DEF_PU",
                                      "LABEL", "DEF_MSG_VAR", "SET", "CASE_VAR", "CASE_MSGID",
                                      "CALL", "IF_CALL", "CASE_MSGNAME", "PUT_ITEM_S",
                                      "PUT_ITEM_P", "GET_ITEM_S", "GET_ITEM_P", "SUBROUTINE",
                                      "COMMENT", "START_PU", "STOP_PU", "PAUSE_PU", "RESUME_PU",
                                      "DESIG_RECV", "BEEP"};
    ASSERT_EQ(read_text(plain_commands(names)), 0);
    struct row {
        const char *name;
        int cls, flag;
    } rows[] = {
        {"GOTO", 0, 0},         {"IF_GOTO", 0, 0},      {"IF_GOTO_MSG", 0, 0},
        {"DEF_VAR", 1, 1},      {"DEF_PU", 3, 0},       {"LABEL", 2, 0},
        {"DEF_MSG_VAR", 4, 1},  {"SET", 5, 1},          {"CASE_VAR", 6, 0},
        {"CASE_MSGID", 7, 0},   {"CALL", 8, 0},         {"IF_CALL", 9, 0},
        {"CASE_MSGNAME", 13, 0}, {"PUT_ITEM_S", 14, 1}, {"PUT_ITEM_P", 15, 1},
        {"GET_ITEM_S", 16, 1},  {"GET_ITEM_P", 17, 1},  {"SUBROUTINE", 18, 0},
        {"COMMENT", 19, 0},     {"START_PU", 20, 0},    {"STOP_PU", 20, 0},
        {"PAUSE_PU", 20, 0},    {"RESUME_PU", 20, 0},   {"DESIG_RECV", 21, 1},
        {"BEEP", -1, 9},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        int id = API_get_cmd_id_by_name(r.name);
        ASSERT_GE(id, 0);
        int flag = 9;
        EXPECT_EQ(API_get_ck_type_from_cmdid(id, &flag), r.cls);
        EXPECT_EQ(flag, r.flag);
        if (r.cls >= 0) {
            EXPECT_EQ(API_check_cmd_id(r.cls, id), 0);
        }
        // Checks each command against a class it does not belong to: class 5 for all but SET,
        // which is in class 5, so class 6 for it.
        EXPECT_EQ(API_check_cmd_id(r.cls == 5 ? 6 : 5, id), -1);
    }
    // the later rows of one name
    EXPECT_EQ(API_check_cmd_id(10, API_get_cmd_id_by_name("GOTO")), 0);
    // GOTO, IF_GOTO and IF_GOTO_MSG also belong to classes 10, 11 and 12 respectively, and only to
    // their own.
    EXPECT_EQ(API_check_cmd_id(11, API_get_cmd_id_by_name("IF_GOTO")), 0);
    EXPECT_EQ(API_check_cmd_id(12, API_get_cmd_id_by_name("IF_GOTO_MSG")), 0);
    EXPECT_EQ(API_check_cmd_id(10, API_get_cmd_id_by_name("IF_GOTO")), -1);
    EXPECT_EQ(API_check_cmd_id(0, 200), -1);
    // An unknown id gives -1, even with a null flag pointer.
    EXPECT_EQ(API_get_ck_type_from_cmdid(200, nullptr), -1);
}

// A custom file adds to the table: X1 takes the next id, 5, and its chapter the next slot, 2,
// while earlier ids stay.
TEST_F(CmdDefs, CustomFileAddsToTheCommandFile)
{
    ASSERT_EQ(load(), 0);
    std::string text = "$chapter Custom\nX1 = custom {\n property (\n caption: x\n )\n"
                       " method (\n function: x_custom_1\n arg: none\n )\n}\n";
    ASSERT_EQ(read_text(text, CMD_KIND_CUSTOM), 0);
    EXPECT_EQ(API_get_cmd_id_by_name("GOTO"), 1);
    EXPECT_EQ(API_get_cmd_id_by_name("X1"), 5);
    EXPECT_EQ(get_cmd_info(5)->kind, CMD_KIND_CUSTOM);
    EXPECT_EQ(get_cmd_info(5)->chap_id, 2);
    EXPECT_EQ(cmd_chap_tab[2]->kind, CMD_KIND_CUSTOM);
}

TEST_F(CmdDefs, ReadAndFreeLeaveNoBlocks)
{
    // Reading and then freeing the command, chapter and variable tables brings the live block
    // count back to where it was.
    int64_t before = live_blocks();
    ASSERT_EQ(load(), 0);
    free_all_command_tab();
    free_all_chapter_tab();
    term_def_var_info();
    init_var_hash_tab();
    EXPECT_EQ(live_blocks(), before);
}

// One malformed file. mode is passed as the kind to read_cmd_def_file, and lines must appear in
// the log consecutively and in this order.
struct bad_case {
    const char *what;
    int mode;
    const char *text;
    std::vector<std::string> lines;   // expected log lines, in order
};

// gtest prints a failing parameter through this, showing its description instead of its raw bytes.
void PrintTo(const bad_case &c, std::ostream *os)
{
    *os << c.what;
}

class CmdBadFiles : public def_test::def_test, public ::testing::WithParamInterface<bad_case> {};

const char kGoodBlock[] = "$chapter A\n$section B\nOK = command {\n property (\n caption: ok\n"
                          " a: P_INT32\n )\n method (\n function: SIM_ok\n arg: a\n )\n}\n";

// The blocks counted after the constant and property files must all be given back; the OK command
// and its chapter, read before the error, are freed too.
TEST_P(CmdBadFiles, FirstErrorEndsTheReadingAndFreesAll)
{
    ASSERT_EQ(read_const_def_file(fixture("const.txt").c_str()), 0);
    ASSERT_EQ(read_prop_def_file(fixture("prop.txt").c_str()), 0);
    const bad_case &c = GetParam();
    std::string path = write("bad.txt", std::string(kGoodBlock) + c.text);
    int64_t before = live_blocks();
    EXPECT_EQ(read_cmd_def_file(path.c_str(), c.mode), -1);
    std::vector<std::string> got = log();
    auto it = std::search(got.begin(), got.end(), c.lines.begin(), c.lines.end());
    EXPECT_NE(it, got.end()) << "missing: " << c.lines.front();
    EXPECT_EQ(API_get_cmd_id_by_name("OK"), -1);
    EXPECT_EQ(cmd_id_tab[0], 0xFFFF);
    EXPECT_EQ(cmd_chap_tab[0], nullptr);
    EXPECT_EQ(live_blocks(), before);
}

const bad_case kBadCmd[] = {
    {"grammar error", 1, "\nsomething else\n",
     {"コマンド/カスタム定義ファイル文法エラー : 14 行目", "[内容] : something else"}},
    {"custom block in the command file", 1, "X = custom {\n",
     {"COMMANDの定義エラーです。: 13 行目", "[内容] : X = custom {"}},
    {"command block in a custom file", 2, "",
     {"CUSTOMの定義エラーです。: 3 行目", "[内容] : OK = command {"}},
    {"no property part", 1, "X = command {\n method (\n",
     {"method ( 予期しないパラメータを検出しました。"}},
    {"no method part", 1, "X = command {\n property (\n )\n function: f\n",
     {"function: f 予期しないパラメータを検出しました。"}},
    {"caption twice", 1, "X = command {\n property (\n caption: a\n caption: b\n",
     {"caption: b CAPTIONが二重に記述されています。", "ERROR END\n"}},
    {"name twice", 1, "X = command {\n property (\n name: a\n NAME: b\n",
     {"NAME: b NAMEが二重に記述されています。", "ERROR END\n"}},
    {"label without colon", 1, "X = command {\n property (\n a P_INT32\n",
     {"a プロパティ名が間違っています。", "ERROR END\n"}},
    {"label starting with a sign", 1, "X = command {\n property (\n -a: P_INT32\n",
     {"-a: プロパティ名が間違っています。"}},
    {"unknown property", 1, "X = command {\n property (\n a: P_NONE\n",
     {"P_NONE プロパティ名が間違っています。", "ERROR END\n"}},
    {"one-item line", 1, "X = command {\n property (\n a:\n",
     {"プロパティのフォーマットエラーです。", "ERROR END\n"}},
    {"arg before function", 1, "X = command {\n property (\n )\n method (\n arg: all\n",
     {"メソッドのパラメータ名エラーです。"}},
    {"unknown argument label", 1,
     "X = command {\n property (\n a: P_INT32\n )\n method (\n function: f\n arg: a b\n",
     {"メソッドのパラメータ名エラーです。"}},
    {"closing without arg", 1, "X = command {\n property (\n )\n method (\n function: f\n )\n",
     {"メソッドのパラメータ名エラーです。"}},
    {"end of file in a block", 1, "X = command {\n property (\n )\n",
     {"予期しないEOFを検出しました。中止します。"}},
    {"name given twice", 1,
     "ok = command {\n property (\n )\n method (\n function: f\n arg: none\n )\n}\n",
     {"コマンド/カスタム名が重複してます。 : 20 行目", "[内容] : ok",
      "コマンド/カスタム定義ファイル文法エラー : 20 行目"}},
};

// Rows are named from their what text, with non-alphanumeric characters turned into underscores.
INSTANTIATE_TEST_SUITE_P(Rows, CmdBadFiles, ::testing::ValuesIn(kBadCmd), def_test::row_name<bad_case>);

TEST_F(CmdDefs, ErrorsOfTheShape)
{
    // a section needs an open chapter
    EXPECT_EQ(read_text("$section S\n"), -1);
    EXPECT_TRUE(logged("コマンド/カスタム定義ファイル文法エラー : 1 行目"));

    std::string text;
    // One chapter past CMD_CHAP_MAX fails at the first chapter over the limit, the 33rd line, and
    // leaves the chapter table empty.
    for (int i = 0; i <= CMD_CHAP_MAX; i++)
        text += "$chapter C" + std::to_string(i) + "\n";
    EXPECT_EQ(read_text(text), -1);
    EXPECT_TRUE(logged("チャプタの数が制限値(32)を越えました。 : 33 行目"));
    EXPECT_EQ(cmd_chap_tab[0], nullptr);

    text = "$chapter C\n";
    // The first line opens the chapter, so the first section over the limit is the 34th line.
    for (int i = 0; i <= CMD_SECT_MAX; i++)
        text += "$section S" + std::to_string(i) + "\n";
    EXPECT_EQ(read_text(text), -1);
    EXPECT_TRUE(logged("セクションの数が制限値(32)を越えました。 : 34 行目"));

    // 64 properties fit, the 65th is refused
    text = "X = command {\n property (\n";
    // Exactly CMD_PRP_MAX properties are accepted; one more fails.
    for (int i = 0; i < CMD_PRP_MAX; i++)
        text += " p" + std::to_string(i) + ": P_INT32\n";
    std::string full = text + " )\n method (\n function: f\n arg: all\n )\n}\n";
    ASSERT_EQ(read_text(full), 0);
    EXPECT_EQ(API_get_cmd_prp_qty(0), CMD_PRP_MAX);
    text += " p64: P_INT32\n";
    EXPECT_EQ(read_text(text), -1);
    EXPECT_TRUE(logged("プロパティの数が制限値(64)を越えました。"));

    // 256 commands fit, the 257th is refused
    std::vector<std::string> names;
    // CMD_MAX + 1 commands overflow the name hash at C256. Cutting the text just before C256's
    // block leaves CMD_MAX commands, which load with the last one at id 255.
    for (int i = 0; i <= CMD_MAX; i++)
        names.push_back("C" + std::to_string(i));
    std::string many = plain_commands(names);
    EXPECT_EQ(read_text(many), -1);
    EXPECT_TRUE(logged("command/custom C256 hash table overflow"));
    EXPECT_TRUE(logged("[内容] : C256"));
    many.resize(many.find("C256 ="));
    ASSERT_EQ(read_text(many), 0);
    EXPECT_EQ(API_get_cmd_id_by_name("C255"), 255);

    // A missing file fails and also empties the table read before it.
    EXPECT_EQ(read_cmd_def_file("no-such-command.txt", CMD_KIND_COMMAND), -1);
    EXPECT_EQ(API_get_cmd_id_by_name("C255"), -1);
}

// A command file that defines no command fails, its chapters dropped with
// it: every program would be unreadable. A custom file may define none.
TEST_F(CmdDefs, ACommandFileWithoutCommandsFails)
{
    // Each row loads the fixture first. A failing command file drops the fixture's commands and
    // chapters, while a custom file without customs keeps them.
    struct row {
        const char *what;
        std::string text;
        int kind, result;
    } rows[] = {
        {"empty", "", CMD_KIND_COMMAND, -1},
        {"chapter and section only", "$chapter C\n$section S\n$end\n", CMD_KIND_COMMAND, -1},
        {"custom file without customs", "// none\n$end\n", CMD_KIND_CUSTOM, 0},
    };
    // The log names the file by its full path in the scratch folder.
    const std::string line = "    ! command definition file " + dir_ + "/c.txt defines no command";
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(load(), 0);
        g().log.reset();
        EXPECT_EQ(read_text(r.text, r.kind), r.result);
        EXPECT_EQ(logged(line), r.result != 0);
        char out[256];
        EXPECT_EQ(API_get_chap_name(0, out), r.result ? -1 : 0);
        EXPECT_EQ(API_get_cmd_id_by_name("BEEP") >= 0, r.result == 0) << "the commands read before";
    }
}

}  // namespace
