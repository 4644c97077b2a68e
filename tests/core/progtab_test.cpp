// Command tables: inserting, replacing, deleting, the clipboard, flags, the
// indent rule, the duplicate check and lines back to edited commands.
#include "prog_fixture.h"

#include <vector>

namespace {

using prog_test::prog_test;
using def_test::live_blocks;

class progtab_test : public prog_test {
protected:
    // Five SET lines a1..a5 in slot 0.
    void five_lines()
    {
        for (const char *v : {"$a1", "$a2", "$a3", "$a4", "$a5"})
            insert(0, API_get_cmd_qty(P, 0), "SET", {v, "1"});
    }
    // SET's variable is read back without its '$', as the expected lists ("top", "a1") show.
    std::vector<std::string> first_args(int fid)
    {
        std::vector<std::string> out;
        for (int i = 0; i < API_get_cmd_qty(P, fid); i++)
            out.push_back(arg(fid, i, 0));
        return out;
    }
};

TEST_F(progtab_test, InsertAtMinusOneTakesLineZeroAndMovesTheRestDown)
{
    EXPECT_EQ(insert(0, -1, "SET", {"$first", "1"}), 0);
    EXPECT_EQ(API_get_cmd_qty(P, 0), 1);
    EXPECT_EQ(prj_tab[P]->cur_line[0], 0);

    five_lines();
    EXPECT_EQ(insert(0, -1, "SET", {"$top", "2"}), 0);
    EXPECT_EQ(first_args(0),
              (std::vector<std::string>{"top", "first", "a1", "a2", "a3", "a4", "a5"}));
    // Any line past the end appends. With 7 lines, 99 gives index 7, and slot 8 stays null because
    // lines are kept packed.
    EXPECT_EQ(insert(0, 99, "SET", {"$end", "3"}), 7) << "beyond the last line appends";
    EXPECT_EQ(API_get_cmd_qty(P, 0), 8);
    EXPECT_EQ(prj_tab[P]->cmd_tab[0][8], nullptr) << "lines stay packed";
}

TEST_F(progtab_test, ReplaceDeleteAndFlagsOutsideTheLines)
{
    five_lines();
    API_set_break_point(P, 0, 2);
    API_set_commentout(P, 0, 2);
    edit ed;
    make_edit(ed, "SET", {"$b3", "7"});
    EXPECT_EQ(API_replace_cmd(P, 0, 2, &ed.e), 2);
    EXPECT_EQ(API_chk_break_point(P, 0, 2), 1) << "the break point stays";
    EXPECT_EQ(API_chk_commentout(P, 0, 2), 0) << "the comment-out mark does not";
    EXPECT_EQ(arg(0, 2, 0), "b3");

    EXPECT_EQ(API_replace_cmd(P, 0, 40, &ed.e), 5) << "where no line is, it appends";
    EXPECT_EQ(API_get_cmd_qty(P, 0), 6);

    // Out-of-range deletes return their argument (50) or 0 (for -3) but remove nothing; the count
    // stays 6. Only the delete at 0 removes a line, a1.
    EXPECT_EQ(API_delete_cmd(P, 0, 50), 50);
    EXPECT_EQ(API_get_cmd_qty(P, 0), 6) << "a delete outside the lines deletes nothing";
    EXPECT_EQ(API_delete_cmd(P, 0, -3), 0);
    EXPECT_EQ(API_get_cmd_qty(P, 0), 6);
    EXPECT_EQ(API_delete_cmd(P, 0, 0), 0);
    EXPECT_EQ(first_args(0), (std::vector<std::string>{"a2", "b3", "a4", "a5", "b3"}));

    API_set_commentout(P, 0, 1);
    // A set comment-out mark reads back as 2, while a set break point reads 1.
    EXPECT_EQ(API_chk_commentout(P, 0, 1), 2);
    API_reset_commentout(P, 0, 1);
    EXPECT_EQ(API_chk_commentout(P, 0, 1), 0);
    // A break point past the last line is not kept.
    API_set_break_point(P, 0, 30);
    EXPECT_EQ(API_chk_break_point(P, 0, 30), 0);
    EXPECT_EQ(API_chk_break_point(P, 5, 0), 0) << "a slot without a table";
}

TEST_F(progtab_test, BreakPointsClearOneLineOrEveryLineAndLeaveTheCommentOutMarks)
{
    five_lines();
    // Two RETURN lines in slot 3 let the reset of every break point be checked beyond slot 0.
    insert(3, 0, "RETURN", {});
    insert(3, 1, "RETURN", {});
    for (int line : {0, 2, 4})
        API_set_break_point(P, 0, line);
    API_set_break_point(P, 3, 1);
    API_set_commentout(P, 0, 2);

    API_reset_break_point(P, 0, 2);
    EXPECT_EQ(API_chk_break_point(P, 0, 2), 0);
    EXPECT_EQ(API_chk_commentout(P, 0, 2), 2) << "only the break point goes";
    EXPECT_EQ(API_chk_break_point(P, 0, 0), 1);
    EXPECT_EQ(API_chk_break_point(P, 0, 4), 1);
    API_reset_break_point(P, 0, 30);   // no line there: nothing
    API_reset_break_point(P, 5, 0);    // no table there: nothing

    API_reset_all_break_point(P);
    for (int line = 0; line < 5; line++)
        EXPECT_EQ(API_chk_break_point(P, 0, line), 0) << line;
    EXPECT_EQ(API_chk_break_point(P, 3, 1), 0) << "every slot";
    EXPECT_EQ(API_chk_commentout(P, 0, 2), 2);
    EXPECT_EQ(first_args(0), (std::vector<std::string>{"a1", "a2", "a3", "a4", "a5"}));
}

TEST_F(progtab_test, TheCurrentLineAndTheKindAndIdOfALine)
{
    five_lines();
    API_set_pu_cpos(P, 0, 3);
    EXPECT_EQ(prj_tab[P]->cur_line[0], 3);
    // A current line of -1 is accepted and leaves the lines as they are.
    API_set_pu_cpos(P, 0, -1);
    EXPECT_EQ(prj_tab[P]->cur_line[0], -1);
    EXPECT_EQ(API_get_cmd_qty(P, 0), 5) << "the lines stay";

    // The -7 sentinel shows that the call writes the id.
    int id = -7;
    EXPECT_EQ(API_get_cmd_cus_flag(P, 0, 1, &id), CMD_KIND_COMMAND);
    EXPECT_EQ(id, cmd("SET"));

    // A library call line: its kind has bit 4, so it reads as no command.
    edit lib;
    // Library entry 1 is turned into an edited command and inserted. Its kind reads as 4, its id
    // as 1, and as a command id it gives -1.
    ASSERT_EQ(API_get_edit_lib_info(0, 1, &lib.e), 0);
    ASSERT_EQ(API_insert_cmd(P, 0, 5, &lib.e), 5);
    id = -7;
    EXPECT_EQ(API_get_cmd_cus_flag(P, 0, 5, &id), 4);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(API_get_pu_cmd_id(P, 0, 5), -1);
    EXPECT_EQ(API_get_pu_cmd_id(P, 0, 1), cmd("SET"));
}

// The value an editor reads out of a property: by the property's own type,
// or for SET's value by the type of the variable it is set into.
TEST_F(progtab_test, NumericValueOfAnEditedProperty)
{
    // The two variables give SET's value a DOUBLE and an INT16 type to take.
    insert(0, 0, "DEF_VAR", {"\"ratio\"", "DOUBLE", "1", "\"0\""});
    insert(0, 1, "DEF_VAR", {"\"small\"", "INT16", "1", "\"0\""});
    // NUMBERS: INT8, UINT8, INT16, UINT16, UINT32, INT64, UINT64, FLOAT,
    // DOUBLE, BOOLEAN, COLOR
    const std::vector<const char *> numbers = {"-5",   "200",     "-300", "65000", "123456", "7",
                                               "7",    "0.25",    "-1.5e-3", "1",  "9"};
    struct row {
        const char *cmd;
        std::vector<const char *> texts;
        int n;
        int dtype;     // the answer
        // Each row names the property, the data type expected back (-1 for none) and the value the
        // first bytes must hold.
        double value;  // what the 8 bytes hold, read as that type
    } rows[] = {
        {"NUMBERS", numbers, 0, DT_INT8, -5},
        {"NUMBERS", numbers, 3, DT_UINT16, 65000},
        {"NUMBERS", numbers, 4, DT_UINT32, 123456},
        {"NUMBERS", numbers, 7, DT_FLOAT, 0.25},
        {"NUMBERS", numbers, 8, DT_DOUBLE, -1.5e-3},
        {"NUMBERS", numbers, 5, -1, 0},   // INT64: no 8-byte integers
        {"NUMBERS", numbers, 9, -1, 0},   // BOOLEAN
        {"NUMBERS", numbers, 11, -1, 0},  // no such property
        {"SET", {"$ratio", "2.5"}, 1, DT_DOUBLE, 2.5},
        {"SET", {"$small", "-12"}, 1, DT_INT16, -12},
        {"SET", {"$nothing_of_that_name", "3"}, 1, -1, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.cmd) + " property " + std::to_string(r.n));
        edit ed;
        make_edit(ed, r.cmd, r.texts);
        unsigned char out[8];
        // The 0xA5 prefill shows which bytes were written. The integer rows read 4 bytes as int32,
        // so INT8 -5 and UINT16 65000 must be written out across all four bytes.
        memset(out, 0xA5, sizeof out);
        ASSERT_EQ(API_get_data_value_from_cmd_prop(P, &ed.e, r.n, out), r.dtype);
        if (r.dtype < 0)
            continue;
        int32_t i32;
        float f;
        double d;
        memcpy(&i32, out, 4);
        memcpy(&f, out, 4);
        memcpy(&d, out, 8);
        double got = r.dtype == DT_DOUBLE ? d : r.dtype == DT_FLOAT ? (double)f : (double)i32;
        // FLOAT is compared after rounding the expected value to float, as 4 bytes cannot hold a
        // double.
        EXPECT_EQ(got, r.dtype == DT_FLOAT ? (double)(float)r.value : r.value);
    }
}

TEST_F(progtab_test, PasteOfThreeAtLineTwoOfFiveGivesEightInClipboardOrder)
{
    five_lines();
    API_reset_clipboard();
    for (int line : {4, 0, 2})
        EXPECT_EQ(API_add_clipboard(P, 0, line), 0);
    EXPECT_EQ(API_add_clipboard(P, 0, 9), -1);
    EXPECT_EQ(API_get_clipboard_qty(), 3);
    prj_tab[P]->cur_line[0] = 1;
    EXPECT_EQ(API_paste_clipboard(P, 0, 2), 3);
    EXPECT_EQ(first_args(0),
              (std::vector<std::string>{"a1", "a2", "a5", "a1", "a3", "a3", "a4", "a5"}));
    EXPECT_EQ(prj_tab[P]->cur_line[0], 1) << "paste leaves the current line";
    // A paste at -1 adds nothing. Only then do the 3 appended lines land at indices 8..10 of an
    // 11-line slot.
    EXPECT_EQ(API_paste_clipboard(P, 0, -1), 0);
    EXPECT_EQ(API_paste_clipboard(P, 0, 40), 3) << "beyond the last line: appended in order";
    std::vector<std::string> all = first_args(0);
    EXPECT_EQ(std::vector<std::string>(all.begin() + 8, all.end()),
              (std::vector<std::string>{"a5", "a1", "a3"}));

    // The pasted lines are copies of their own: freeing the originals and
    // the clipboard leaves them whole.
    API_delete_edit_pu_info(P, 0);
    API_paste_clipboard(P, 1, 0);
    API_reset_clipboard();
    EXPECT_EQ(first_args(1), (std::vector<std::string>{"a5", "a1", "a3"}));
    EXPECT_EQ(API_get_clipboard_qty(), 0);
}

TEST_F(progtab_test, TheTableStopsAt8192Lines)
{
    edit ed;
    make_edit(ed, "RETURN", {});
    // 8191 lines are inserted, one below the limit.
    for (int i = 0; i < PROG_LINE_MAX - 1; i++)
        ASSERT_EQ(API_insert_cmd(P, 0, i, &ed.e), i);
    API_reset_clipboard();
    API_add_clipboard(P, 0, 0);
    API_add_clipboard(P, 0, 1);
    g().log.reset();
    // Pasting two would give 8193 lines, so the whole paste is refused and no part of it goes in.
    EXPECT_EQ(API_paste_clipboard(P, 0, 0), -1) << "two more would pass the limit";
    EXPECT_EQ(API_get_cmd_qty(P, 0), PROG_LINE_MAX - 1);
    EXPECT_EQ(API_insert_cmd(P, 0, 5, &ed.e), 5);
    EXPECT_EQ(API_insert_cmd(P, 0, 5, &ed.e), -1) << "the 8193rd line";
    // A replace past the end appends, so at the limit it fails too.
    EXPECT_EQ(API_replace_cmd(P, 0, PROG_LINE_MAX + 3, &ed.e), -1);
    EXPECT_EQ(API_get_cmd_qty(P, 0), PROG_LINE_MAX);
    EXPECT_TRUE(logged("    !! Program size over ( max=8192 steps )"));
    API_reset_clipboard();
}

TEST_F(progtab_test, NamesDefinedTwiceAreShown)
{
    insert(0, 0, "DEF_PU", {"main", "\"m\""});
    insert(0, 1, "LABEL", {"L1"});
    insert(1, 0, "DEF_PU", {"second", "\"s\""});
    insert(1, 1, "LABEL", {"L1"});
    insert(1, 2, "LABEL", {"L2"});
    insert(1, 3, "SUBROUTINE", {"S1"});
    // Labels count once per name across the project: L1 and L2 make 2.
    EXPECT_EQ(prj_tab[P]->lab_count, 2) << "the second L1 registers nothing";
    // The duplicate check pops up one error, for L1 defined twice.
    API_ck_if_double_pu_lab_subr(P);
    std::vector<tvx_test::received> got = g().main_window.messages(WM_ERR_POPUP);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].wtext, "    !! LABEL L1 が複数回(2)定義されています。");

    int line = -1;
    char name[] = "second";
    EXPECT_EQ(API_get_pu_location(P, name, &line), 1);
    EXPECT_EQ(line, 0);
    char none[] = "none";
    EXPECT_EQ(API_get_pu_location(P, none, &line), -1);
}

struct indent_case {
    const char *what;
    // Each line is a command name; "**" marks a line as commented out.
    std::vector<const char *> lines;   // "**" before a name: commented out
    std::vector<int> indents;
};

class indent_test : public prog_test, public ::testing::WithParamInterface<indent_case> {};

TEST_P(indent_test, LevelOfEachLine)
{
    const indent_case &c = GetParam();
    for (size_t i = 0; i < c.lines.size(); i++) {
        const char *n = c.lines[i];
        bool off = strncmp(n, "**", 2) == 0;
        if (off)
            n += 2;
        std::initializer_list<const char *> none = {};
        // Commands that need properties get fixed ones. Every other command is inserted with none.
        if (!strcmp(n, "IF") || !strcmp(n, "ELSE_IF"))
            insert(0, (int)i, n, {"$v", "EQ", "1"});
        else if (!strcmp(n, "SWITCH_VAR"))
            insert(0, (int)i, n, {"$v"});
        else if (!strcmp(n, "CASE_VAR"))
            insert(0, (int)i, n, {"1"});
        else if (!strcmp(n, "SET"))
            insert(0, (int)i, n, {"$v", "1"});
        else
            insert(0, (int)i, n, none);
        // The mark is set after the insert, on the line just made.
        if (off)
            API_set_commentout(P, 0, (int)i);
    }
    std::vector<int> got;
    for (size_t i = 0; i < c.lines.size(); i++)
        got.push_back(API_get_indent(P, 0, (int)i));
    EXPECT_EQ(got, c.indents);
}

// The cases below show the rule. IF and SWITCH_VAR raise the lines after them, ELSE and ELSE_IF
// return to their IF's level, case bodies sit two levels in, and a commented-out line is 0 without
// changing the others.
INSTANTIATE_TEST_SUITE_P(
    Cases, indent_test,
    ::testing::Values(
        indent_case{"if_else", {"IF", "SET", "ELSE", "SET", "ENDIF"}, {0, 1, 0, 1, 0}},
        indent_case{"switch_one_case",
                    {"SWITCH_VAR", "CASE_VAR", "SET", "BREAK", "CASE_END", "SET"},
                    {0, 1, 2, 1, 0, 0}},
        indent_case{"nested", {"IF", "IF", "SET", "ELSE_IF", "ENDIF", "ENDIF"}, {0, 1, 2, 1, 1, 0}},
        indent_case{"commented_out_line_is_zero", {"IF", "**SET", "SET", "ENDIF"}, {0, 0, 1, 0}}),
    def_test::row_name<indent_case>);

TEST_F(progtab_test, ALineGoesBackToTheEditedCommandItWasMadeFrom)
{
    insert(0, 0, "IF", {"$g_count", "GT", "g_count+1"});
    insert(0, 1, "NUMBERS", {"-5", "200", "-300", "65000", "4000000000", "-9000000000",
                             "0x00000000000000ff", "0.25", "0.000123456", "1", "0x00ff00"});
    edit back;
    ASSERT_EQ(API_get_cmd_pu_tab(P, 0, 0, &back.e), 0);
    EXPECT_STREQ(back.e.prp[0].text, "g_count");
    EXPECT_EQ(back.e.prp[0].ref_kind, REF_VARIABLE);
    EXPECT_STREQ(back.e.prp[1].text, "GT");
    EXPECT_EQ(*(int32_t *)back.e.prp[1].data, 2);
    EXPECT_STREQ(back.e.prp[2].text, "g_count+1");
    EXPECT_EQ(back.e.prp[2].ref_kind, REF_EXPRESSION);

    // Made again from what came back, the line is the same.
    ASSERT_EQ(API_insert_cmd(P, 0, 2, &back.e), 2);
    EXPECT_EQ(*(uint8_t *)prj_tab[P]->cmd_tab[0][2]->args[1]->value, 2) << "the enumeration";

    edit nums;
    ASSERT_EQ(API_get_cmd_pu_tab(P, 0, 1, &nums.e), 0);
    std::vector<std::string> texts;
    for (int i = 0; i < nums.e.prp_qty; i++)
        texts.push_back(nums.e.prp[i].text);
    // Rebuilt texts print FLOAT and DOUBLE with six decimals, so 0.000123456 reads "0.000123"
    // while its data keeps every digit.
    EXPECT_EQ(texts, (std::vector<std::string>{"-5", "200", "-300", "65000", "4000000000",
                                                "-9000000000", "0x00000000000000ff", "0.250000",
                                                "0.000123", "1", "0x00ff00"}));
    double d = 0;
    memcpy(&d, nums.e.prp[8].data, 8);
    EXPECT_EQ(d, 0.000123456) << "the data keeps every digit";
    EXPECT_EQ(API_get_cmd_pu_tab(P, 0, 9, &nums.e), -1);

    // A drive path is kept in its encoded form, backslashes doubled once.
    insert(0, 3, "WRITE", {"C:\\tmp\\a.txt", "\"x\"", "S1F1", "ITEM"});
    // Single backslashes are doubled once on insert, and a path already doubled is left as it is.
    EXPECT_EQ(arg(0, 3, 0), "C:\\\\tmp\\\\a.txt");
    insert(0, 4, "WRITE", {"C:\\\\tmp\\\\a.txt", "\"x\"", "S1F1", "ITEM"});
    EXPECT_EQ(arg(0, 4, 0), "C:\\\\tmp\\\\a.txt") << "an encoded path stays as it is";
}

TEST_F(progtab_test, DefinitionsComeAndGoWithTheirLines)
{
    insert(0, 0, "DEF_PU", {"main", "\"m\""});
    insert(0, 1, "LABEL", {"top"});
    insert(0, 2, "SUBROUTINE", {"sub"});
    // DEF_VAR makes ratio a DOUBLE array of 2 from the text "0.5,1.25".
    insert(0, 3, "DEF_VAR", {"\"ratio\"", "DOUBLE", "2", "\"0.5,1.25\""});
    char main_pu[] = "main", top[] = "top", sub[] = "sub";
    EXPECT_EQ(API_src_prj_pu_id(P, main_pu), 0);
    EXPECT_GE(API_src_prj_lab_id(P, top), 0);
    EXPECT_GE(API_src_prj_subr_id(P, sub), 0);
    var_info *r = get_var_info_ptr(P, 0, "ratio");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->dtype, DT_DOUBLE);
    ASSERT_EQ(r->count, 2);
    EXPECT_EQ(((double *)r->value)[1], 1.25);

    edit back;
    ASSERT_EQ(API_get_cmd_pu_tab(P, 0, 3, &back.e), 0);
    // The values come back printed with six decimals, joined by a comma.
    EXPECT_STREQ(back.e.prp[3].text, "0.500000,1.250000");
    EXPECT_STREQ(back.e.prp[2].text, "2");

    // Deleting the LABEL line removes the label from the project.
    EXPECT_EQ(API_delete_cmd(P, 0, 1), 1);
    EXPECT_EQ(API_src_prj_lab_id(P, top), -1);
    // Freeing the slot's lines also drops its unit, subroutine and variable, and leaves no count
    // or indent behind.
    API_delete_prog_info(P, 0);
    EXPECT_EQ(API_get_cmd_qty(P, 0), 0) << "no count over freed lines";
    EXPECT_EQ(API_src_prj_pu_id(P, main_pu), -1);
    EXPECT_EQ(API_src_prj_subr_id(P, sub), -1);
    EXPECT_EQ(get_var_info_ptr(P, 0, "ratio"), nullptr);
    EXPECT_EQ(API_get_indent(P, 0, 0), 0);
}

TEST_F(progtab_test, ADefinitionNamedAsAVariableTakesItsOwnType)
{
    // The property editor hands the defined name over as a variable name:
    // the definition's type holds, never the name property's own.
    struct Case {
        const char *name, *type, *value;
        int dtype;
    } cases[] = {{"$count", "INT32", "7", DT_INT32},
                 {"$ratio", "DOUBLE", "0.5", DT_DOUBLE},
                 {"$text", "STRING", "\"abc\"", DT_STRING}};
    int line = 0;
    for (const Case &c : cases) {
        ASSERT_EQ(insert(0, line, "DEF_VAR", {c.name, c.type, "1", c.value}), line) << c.name;
        line++;
        // c.name + 1 skips the '$'. The variable takes the DEF_VAR type, not the type of the name
        // property.
        var_info *r = get_var_info_ptr(P, 0, c.name + 1);
        ASSERT_NE(r, nullptr) << c.name;
        EXPECT_EQ(r->dtype, c.dtype) << c.name;
        EXPECT_EQ(API_get_var_data_type(P, 0, c.name + 1), c.dtype) << c.name;
    }
    EXPECT_EQ(*(int32_t *)get_var_info_ptr(P, 0, "count")->value, 7);
    EXPECT_STREQ((const char *)get_var_info_ptr(P, 0, "text")->value, "abc");
    // a variable used before its definition is made one by the use
    ASSERT_EQ(insert(0, line, "SET", {"$later", "1"}), line);
    EXPECT_NE(get_var_info_ptr(P, 0, "later"), nullptr);
}

TEST_F(progtab_test, ClearingEveryUnitFreesItsLines)
{
    // The baseline is taken after slot 0's table exists, so only the lines and variables made
    // later must be freed.
    API_allocate_pu_tab(P, 0);
    int64_t before = live_blocks();
    five_lines();
    insert(4, 0, "RETURN", {});
    // Every slot loses its lines and its current line (-1), but the tables stay allocated.
    API_init_edit_pu_info(P);
    EXPECT_EQ(API_get_cmd_qty(P, 0), 0);
    EXPECT_EQ(prj_tab[P]->cur_line[4], -1);
    EXPECT_NE(prj_tab[P]->cmd_tab[4], nullptr) << "the tables stay";
    API_delete_edit_pu_info(P, 4);
    // five_lines created the variables a1..a5 through SET, and they must go too before the counts
    // match.
    for (const char *v : {"a1", "a2", "a3", "a4", "a5"})
        API_delete_a_var(P, v);
    EXPECT_EQ(live_blocks(), before);
}

TEST_F(progtab_test, StringListsGoByTheirOwnCount)
{
    int64_t before = live_blocks();
    {
        edit ed;
        make_edit(ed, "DEF_VAR", {"\"names\"", "STRLIST", "3", "a,bb,ccc,dddd"});
        int32_t n = 3;
        // The list count comes from the data of property 2, not from its text.
        memcpy(ed.e.prp[2].data, &n, 4);
        API_setup_strlist(&ed.e);
        ASSERT_EQ(ed.e.prp[3].count, 3);
        // From "a,bb,ccc,dddd" with count 3, three lists are made; the third, "ccc", has length 3.
        EXPECT_EQ(ed.e.prp[3].len_list[2], 3);
        EXPECT_STREQ(ed.e.prp[3].str_list[1], "bb");

        // A count of 1000000 is cut to VAR_ARRAY_MAX, and a negative count gives no list.
        n = 1000000;
        memcpy(ed.e.prp[2].data, &n, 4);
        API_setup_strlist(&ed.e);
        EXPECT_EQ(ed.e.prp[3].count, VAR_ARRAY_MAX) << "bounded like a variable's size";
        n = -4;
        memcpy(ed.e.prp[2].data, &n, 4);
        API_setup_strlist(&ed.e);
        EXPECT_EQ(ed.e.prp[3].count, 0);
        n = 2;
        memcpy(ed.e.prp[2].data, &n, 4);
        API_setup_strlist(&ed.e);
        // The count text says otherwise: the lists made are what is freed.
        strcpy(ed.e.prp[2].text, "9");
        ASSERT_EQ(API_insert_cmd(P, 0, 0, &ed.e), 0);
        var_info *r = get_var_info_ptr(P, 0, "names");
        ASSERT_NE(r, nullptr);
        // The stored element keeps its quotes: "bb" becomes "\"bb\"".
        EXPECT_STREQ(((strlist_elem *)r->value)[1].text, "\"bb\"");
        API_delete_edit_pu_info(P, 0);
        API_delete_a_var(P, "names");
    }
    EXPECT_EQ(live_blocks(), before);
}

}  // namespace
