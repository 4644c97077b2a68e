// Program files: both forms read, the line form written so that a saved
// unit reads back the same, undo files, failures and the size limit.
#include "prog_fixture.h"
#include "size_limit.h"

#include <cmath>
#include <filesystem>
#include <vector>

namespace {

using prog_test::prog_fixture;
using prog_test::prog_test;
using def_test::read_bytes;

class progfile_test : public prog_test {
protected:
    // Copies a fixture program into the scratch folder.
    void copy_in(const char *name)
    {
        std::filesystem::copy_file(prog_fixture(name), dir_ + "/" + name,
                                   std::filesystem::copy_options::overwrite_existing);
    }

    // The lines of two slots hold the same commands, flags and values.
    void expect_same_tables(int fa, int fb)
    {
        prj_blk *p = prj_tab[P];
        ASSERT_EQ(p->line_count[fa], p->line_count[fb]);
        for (int i = 0; i < p->line_count[fa]; i++) {
            const pu_cmd *a = p->cmd_tab[fa][i], *b = p->cmd_tab[fb][i];
            SCOPED_TRACE("line " + std::to_string(i) + " " + name_at(fa, i));
            ASSERT_EQ(a->cmd_id, b->cmd_id);
            EXPECT_EQ(a->flags, b->flags);
            EXPECT_EQ(a->check_type, b->check_type);
            ASSERT_EQ(a->argc, b->argc);
            for (int k = 0; k < a->argc; k++) {
                const pu_cmd_arg *x = a->args[k], *y = b->args[k];
                SCOPED_TRACE("argument " + std::to_string(k));
                EXPECT_EQ(x->prop_id, y->prop_id);
                EXPECT_EQ(x->ref_kind, y->ref_kind);
                EXPECT_EQ(x->dtype, y->dtype);
                EXPECT_EQ(x->cmd_type, y->cmd_type);
                ASSERT_EQ(x->count, y->count);
                ASSERT_EQ(x->value == nullptr, y->value == nullptr);
                if (!x->value)
                    continue;
                if (x->ref_kind || API_char_type_check(x->dtype) == 0 || x->prop_id == p_vdata)
                    EXPECT_STREQ((const char *)x->value, (const char *)y->value);
                else if (x->dtype == DT_STRLIST)
                    for (int e = 0; e < x->count; e++)
                        EXPECT_STREQ(((strlist_elem *)x->value)[e].text,
                                     ((strlist_elem *)y->value)[e].text);
                else
                    EXPECT_EQ(0, memcmp(x->value, y->value,
                                        (size_t)x->count * get_dt_length(x->dtype)));
            }
        }
    }

    const pu_cmd_arg *arg_rec(int fid, int line, int i) { return prj_tab[P]->cmd_tab[fid][line]->args[i]; }

    // Empties slots 0 to 2 and reads a file of the given lines into slot 0.
    int load_line(const std::string &lines, const char *file = "in.pro")
    {
        for (int f = 0; f < 3; f++)
            API_delete_edit_pu_info(P, f);
        write(file, lines);
        return API_load_prog_file(P, 0, file);
    }
};

TEST_F(progfile_test, SaveLoadSaveGivesTheSameFileWithItsIndents)
{
    copy_in("unit.pro");
    const std::string original = read_bytes(dir_ + "/unit.pro");
    ASSERT_EQ(API_load_prog_file(P, 0, "unit.pro"), 0);
    EXPECT_EQ(API_get_cmd_qty(P, 0), 37);

    // Values as they were written.
    EXPECT_EQ(arg(0, 5, 0), "first comment, with a comma, and more");
    EXPECT_EQ(API_chk_commentout(P, 0, 12), 2);
    EXPECT_EQ(name_at(0, 12), "SEND");
    EXPECT_EQ(API_chk_commentout(P, 0, 30), 2);
    EXPECT_EQ(name_at(0, 30), "COMMENT");
    const int nums = 6;
    int64_t i64;
    memcpy(&i64, arg_rec(0, nums, 5)->value, 8);
    EXPECT_EQ(i64, -9000000000LL);
    uint64_t u64;
    memcpy(&u64, arg_rec(0, nums, 6)->value, 8);
    EXPECT_EQ(u64, 0xfedcba9876543210ULL);
    float f;
    memcpy(&f, arg_rec(0, nums, 7)->value, 4);
    EXPECT_EQ(f, 1e-07f);
    double d;
    memcpy(&d, arg_rec(0, nums, 8)->value, 8);
    EXPECT_EQ(d, 0.000123456);
    uint32_t colour;
    memcpy(&colour, arg_rec(0, nums, 10)->value, 4);
    EXPECT_EQ(colour, 0x00ff00u);
    var_info *ratio = get_var_info_ptr(P, 0, "ratio");
    ASSERT_NE(ratio, nullptr);
    EXPECT_EQ(((double *)ratio->value)[0], 0.000123456);
    var_info *names = get_var_info_ptr(P, 0, "names");
    ASSERT_NE(names, nullptr);
    EXPECT_STREQ(((strlist_elem *)names->value)[1].text, "\"y\"");

    ASSERT_EQ(API_save_prog_file(P, 0, "unit.pro"), 0);
    EXPECT_EQ(read_bytes(dir_ + "/unit.pro"), original);
    EXPECT_EQ(read_bytes(dir_ + "/unit.old"), original) << "the previous file is the backup";
    EXPECT_TRUE(logged("    Save pu no.=1 no. of commands = 37 OK"));
    EXPECT_FALSE(logged("??????"));

    ASSERT_EQ(API_load_prog_file(P, 1, "unit.pro"), 0);
    ASSERT_EQ(API_save_prog_file(P, 1, "unit.pro"), 0);
    EXPECT_EQ(read_bytes(dir_ + "/unit.pro"), original);
    expect_same_tables(0, 1);
    tvx_ftime t = 0;
    API_get_fstamp("unit.pro", &t);
    EXPECT_EQ(prj_tab[P]->prog_stamps[1], t);
    char out[256];
    EXPECT_EQ(API_get_prog_file(P, 1, out), 0);
    EXPECT_STREQ(out, "unit.pro");
}

TEST_F(progfile_test, TheDetailedFormLoadsToTheTableOfItsLineFormSave)
{
    copy_in("detail.pro");
    ASSERT_EQ(API_load_prog_file(P, 1, "detail.pro"), 0);
    EXPECT_TRUE(logged("    load prj=3 fid=2 no. of commands = 9 OK"));
    EXPECT_EQ(API_chk_commentout(P, 1, 4), 2) << "flags of a CMD head";
    ASSERT_EQ(API_save_prog_file(P, 1, "line.pro"), 0);
    ASSERT_EQ(API_load_prog_file(P, 2, "line.pro"), 0);
    expect_same_tables(1, 2);
}

struct bad_case {
    const char *what;
    const char *text;       // null: no file
    const char *logged;
};

class progfile_bad : public prog_test, public ::testing::WithParamInterface<bad_case> {};

TEST_P(progfile_bad, FailsAndLeavesTheSlotEmpty)
{
    const bad_case &c = GetParam();
    if (c.text)
        write("bad.pro", c.text);
    insert(3, 0, "RETURN", {});
    API_delete_edit_pu_info(P, 3);
    EXPECT_EQ(API_load_prog_file(P, 3, "bad.pro"), -1);
    EXPECT_TRUE(logged(c.logged)) << c.logged;
    EXPECT_EQ(API_get_cmd_qty(P, 3), 0);
    EXPECT_EQ(prj_tab[P]->cmd_tab[3], nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, progfile_bad,
    ::testing::Values(
        bad_case{"missing", nullptr, "    pu file bad.pro not opened\n"},
        bad_case{"no_marker", "just text\r\n", "     bad.pro file is not pu file\n"},
        bad_case{"undefined_keyword", "head\n\n<FMT-1>\n    return\n\n    jump    x\n",
                 "6行目COMMAND/CUSTOM jump は未定義です。"},
        bad_case{"detail_ends_early", "<FMT-ORG>\n:GOTO,1,0\n", "2行目 EOF は間違っています。"},
        bad_case{"detail_unknown_property", "<FMT-ORG>\n:GOTO,1,0\n    P_NONE,0,x\n",
                 "3行目     P_NONE,0,x は間違っています。"},
        bad_case{"condition_no_comparison", "<FMT-1>\n    return\n    if  r, <<, 3\n    endif\n",
                 "   !!! bad.pro program line=3 condition << is no comparison"},
        bad_case{"condition_a_number", "<FMT-1>\n    if  r, 2, 3\n    endif\n",
                 "   !!! bad.pro program line=2 condition 2 is no comparison"},
        bad_case{"detail_condition_outside_the_table",
                 "<FMT-ORG>\n:IF,3,0\n    P_VAR,4,r\n    P_CONDITION,0,9\n    P_EXPRESSION,0,\"3\"\n",
                 "4行目     P_CONDITION,0,9 は間違っています。"},
        bad_case{"detail_condition_no_number",
                 "<FMT-ORG>\n:IF,3,0\n    P_VAR,4,r\n    P_CONDITION,0,GT\n    P_EXPRESSION,0,\"3\"\n",
                 "4行目     P_CONDITION,0,GT は間違っています。"}),
    def_test::row_name<bad_case>);

// What the writer writes, the reader reads: a unit read, written, read
// and written again gives the same file twice and the same table.
TEST_F(progfile_test, WrittenLinesReadBackWhole)
{
    struct {
        const char *what;
        std::vector<std::string> lines;
    } cases[] = {
        {"long_double_list", {"def_var \"d\", DOUBLE, 2000"}},
        {"long_string_list", {"def_var \"s\", STRLIST, 20000"}},
        {"long_int_list", {"def_var \"i\", INT32, 9000, \"1,2,3\""}},
        {"item_name_with_a_comma", {"write a, b, c, \"x,y\""}},
        {"conditions", {"if r, GT, 1", "else_if r, le, 2", "endif"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        API_delete_edit_pu_info(P, 0);
        API_delete_edit_pu_info(P, 1);
        std::string text = "<FMT-1>\r\n";
        for (const std::string &l : c.lines)
            text += l + "\r\n";
        write("in.pro", text);
        ASSERT_EQ(API_load_prog_file(P, 0, "in.pro"), 0);
        ASSERT_EQ(API_get_cmd_qty(P, 0), (int)c.lines.size());
        ASSERT_EQ(API_save_prog_file(P, 0, "one.pro"), 0);
        g().log.reset();
        ASSERT_EQ(API_load_prog_file(P, 1, "one.pro"), 0);
        EXPECT_FALSE(logged("は未定義です。"));
        ASSERT_EQ(API_save_prog_file(P, 1, "two.pro"), 0);
        std::string one = read_bytes(dir_ + "/one.pro"), two = read_bytes(dir_ + "/two.pro");
        EXPECT_EQ(one.substr(one.find("<FMT-1>")), two.substr(two.find("<FMT-1>")));
        expect_same_tables(0, 1);
        if (std::string(c.what) == "item_name_with_a_comma") {
            EXPECT_EQ(arg(1, 0, 3), "x,y");
        }
    }
}

// Lines that once changed on every save and reload: saved once (which may
// write them another way), read, saved again, read and saved a third time,
// the saves are the same bytes and the reads the same commands; a line
// whose text no field of the file can hold is refused at the save, which
// names its step and leaves no file.
TEST_F(progfile_test, SavedLinesReadBackAndSaveTheSameFromTheFirstSaveOn)
{
    struct {
        const char *what;
        std::string line;
        bool refused;
        int arg;            // an argument the first read must have kept ...
        const char *text;   // ... with this text
    } cases[] = {
        {"list value with a quote left open", "def_var l, STRLIST, 2, \"\"a,\"", false, -1, ""},
        {"list element ending in a backslash", "def_var l, STRLIST, 2, \"a\\", false, -1, ""},
        {"list elements with an empty one between", "def_var l, STRLIST, 3, \"p,\"\",q\"", false, -1, ""},
        {"list element with a separator in an escape", "def_var l, STRLIST, 1, \"a\\,b\"", false, -1, ""},
        {"empty first argument", "def_var , CHAR, 1, \"x\"", false, 3, "x"},
        {"empty variable name", "set \"\", 1", false, 1, "1"},
        {"quote inside a variable name", "set a\"b, 1", true, -1, ""},
        {"quote inside a literal name", "def_var a\"b, CHAR, 1, \"x\"", true, -1, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(load_line("<FMT-1>\r\n" + c.line + "\r\n"), 0);
        if (c.arg >= 0) {
            EXPECT_EQ(arg(0, 0, c.arg), c.text);
        }
        std::filesystem::remove(dir_ + "/one.pro");
        g().log.reset();
        if (c.refused) {
            EXPECT_EQ(API_save_prog_file(P, 0, "one.pro"), -1);
            EXPECT_TRUE(g().log.wait_for("    !! file one.pro : step 1 property 1 cannot be written : ", 5000))
                << c.line;
            EXPECT_FALSE(std::filesystem::exists(dir_ + "/one.pro"));
            continue;
        }
        ASSERT_EQ(API_save_prog_file(P, 0, "one.pro"), 0);
        ASSERT_EQ(API_load_prog_file(P, 1, "one.pro"), 0);
        ASSERT_EQ(API_save_prog_file(P, 1, "two.pro"), 0);
        ASSERT_EQ(API_load_prog_file(P, 2, "two.pro"), 0);
        ASSERT_EQ(API_save_prog_file(P, 2, "three.pro"), 0);
        std::string one = read_bytes(dir_ + "/one.pro"), two = read_bytes(dir_ + "/two.pro"),
                    three = read_bytes(dir_ + "/three.pro");
        EXPECT_EQ(one.substr(one.find("<FMT-1>")), two.substr(two.find("<FMT-1>")));
        EXPECT_EQ(two.substr(two.find("<FMT-1>")), three.substr(three.find("<FMT-1>")));
        expect_same_tables(1, 2);
    }
    // A text typed with quotes that would leave its comma outside them.
    for (int f = 0; f < 3; f++)
        API_delete_edit_pu_info(P, f);
    ASSERT_EQ(insert(0, 0, "DEF_VAR", {"s", "STRING", "1", "a\",\"b"}), 0);
    g().log.reset();
    EXPECT_EQ(API_save_prog_file(P, 0, "typed.pro"), -1);
    EXPECT_TRUE(g().log.wait_for("    !! file typed.pro : step 1 property 4 cannot be written : ", 5000));
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/typed.pro"));
}

// Empty arguments: every command written by its name alone and with every
// field empty, and lines with empty numbers among real ones. Read, saved,
// read and saved again, the saves are the same bytes and the reads the
// same lines; an empty number reads back with no value (as an absent one)
// and is written empty again, not as a zero or "". Undo files the same.
TEST_F(progfile_test, EmptyArgumentsSaveTheSameFromTheFirstReadOn)
{
    struct row {
        std::string line;
        const char *first_save;  // the line as the first save writes it, or null
    };
    std::vector<row> rows = {
        {"numbers", "    numbers         , , , , , , , , , , "},
        {"numbers , , , , , , , , , , ", "    numbers         , , , , , , , , , , "},
        {"numbers 1, , -3, , , , , , 1.5, , 0x0000ff",
         "    numbers         1, , -3, , , , , , 1.500000, , 0x0000ff"},
        {"numbers , 200, , , , , , 2.5", "    numbers         , 200, , , , , , 2.500000, , , "},
        {"send , s1", "    send            , s1"},
    };
    for (int id = 0; id < CMD_MAX; id++) {
        const cmd_info *ci = get_cmd_info(id);
        if (!ci)
            continue;
        std::string fields = " ";
        for (int i = 1; i < ci->prp_qty; i++)
            fields += ", ";
        rows.push_back({ci->name, nullptr});
        rows.push_back({ci->name + fields, nullptr});
    }
    ASSERT_GT(rows.size(), 40u);
    auto body = [this](const char *file) {
        std::string t = read_bytes(dir_ + "/" + file);
        return t.substr(t.find("<FMT-1>\r\n") + 9);
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.line);
        ASSERT_EQ(load_line("<FMT-1>\r\n" + r.line + "\r\n"), 0);
        ASSERT_EQ(API_save_prog_file(P, 0, "one.pro"), 0);
        ASSERT_EQ(API_load_prog_file(P, 1, "one.pro"), 0);
        ASSERT_EQ(API_save_prog_file(P, 1, "two.pro"), 0);
        ASSERT_EQ(API_load_prog_file(P, 2, "two.pro"), 0);
        EXPECT_EQ(body("one.pro"), body("two.pro"));
        if (r.first_save) {
            EXPECT_EQ(body("one.pro"), std::string(r.first_save) + "\r\n");
        }
        expect_same_tables(1, 2);
        // An undo file of the line restores it and is written the same.
        ASSERT_EQ(API_save_undo_cmd(P, 1, 0, 1, "x.und"), 0);
        API_delete_edit_pu_info(P, 2);
        ASSERT_EQ(API_restore_undo_cmd(P, 2, 0, 1, "x.und"), 1);
        ASSERT_EQ(API_save_undo_cmd(P, 2, 0, 1, "y.und"), 0);
        EXPECT_EQ(read_bytes(dir_ + "/x.und"), read_bytes(dir_ + "/y.und"));
        expect_same_tables(1, 2);
    }

    // The empty numbers of the first line have no value, whatever their
    // type: not a zero, not a variable without a name.
    ASSERT_EQ(load_line("<FMT-1>\r\nnumbers 1, , -3, , , , , , , , 0x0000ff\r\n"), 0);
    for (int k : {1, 3, 4, 5, 6, 7, 8, 9}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(arg_rec(0, 0, k)->value, nullptr);
        EXPECT_EQ(arg_rec(0, 0, k)->ref_kind, REF_LITERAL);
    }
    EXPECT_EQ(*(const int8_t *)arg_rec(0, 0, 0)->value, 1);
    EXPECT_EQ(*(const int16_t *)arg_rec(0, 0, 2)->value, -3);

    // A number given as a variable without a name (the detailed form can
    // hold one) is written empty, which reads back as no value.
    ASSERT_EQ(load_line("<FMT-ORG>\n:SEND,2,0\n    P_INT32,V,\n    P_SMSG,M,s1\n", "var.org"), 0);
    ASSERT_EQ(arg_rec(0, 0, 0)->ref_kind, REF_VARIABLE);
    ASSERT_EQ(API_save_prog_file(P, 0, "one.pro"), 0);
    EXPECT_EQ(body("one.pro"), "    send            , s1\r\n");
    ASSERT_EQ(API_load_prog_file(P, 1, "one.pro"), 0);
    ASSERT_EQ(API_save_prog_file(P, 1, "two.pro"), 0);
    EXPECT_EQ(body("one.pro"), body("two.pro"));
}

// String list elements that the value text cannot hold as they stand (a
// comma, a quote, blanks at an end, a range, a comment, a sign, a
// backslash at the end) are written as escapes: read back, each element
// means the same text once decoded, as the run time decodes it, and a
// second save writes the same bytes.
TEST_F(progfile_test, ListElementsReadBackAsTheSameDecodedTexts)
{
    const std::vector<std::string> elements = {"a,b", "say \"hi\"", " lead", "trail ", "1..2",
                                               "p//q", "+5", "end\\", "", "\\x41", "kept"};
    int n = (int)elements.size();
    write("in.pro", "<FMT-1>\r\ndef_var l, STRLIST, " + std::to_string(n) + ", \"\"\r\n");
    ASSERT_EQ(API_load_prog_file(P, 0, "in.pro"), 0);
    pu_cmd_arg *a = prj_tab[P]->cmd_tab[0][0]->args[3];
    ASSERT_EQ(a->count, n);
    for (int i = 0; i < n; i++)
        make_data_value(DT_STRLIST, ("\"" + elements[(size_t)i] + "\"").c_str(), a->value, i);
    ASSERT_EQ(API_save_prog_file(P, 0, "one.pro"), 0);
    ASSERT_EQ(API_load_prog_file(P, 1, "one.pro"), 0);
    ASSERT_EQ(API_save_prog_file(P, 1, "two.pro"), 0);
    std::string one = read_bytes(dir_ + "/one.pro"), two = read_bytes(dir_ + "/two.pro");
    EXPECT_EQ(one.substr(one.find("<FMT-1>")), two.substr(two.find("<FMT-1>")));
    const pu_cmd_arg *b = prj_tab[P]->cmd_tab[1][0]->args[3];
    ASSERT_EQ(b->count, n);
    auto decoded = [](const char *text) {
        std::string t = text ? text : "";
        strip_double_quote(&t[0]);
        t.resize(strlen(t.c_str()));
        std::vector<char> out(t.size() + 1, 0);
        API_str_decode(out.data(), t.c_str());
        return std::string(out.data());
    };
    for (int i = 0; i < n; i++) {
        SCOPED_TRACE(elements[(size_t)i]);
        EXPECT_EQ(decoded(((const strlist_elem *)b->value)[i].text),
                  decoded(((const strlist_elem *)a->value)[i].text));
    }
}

// Lines made from edited commands read back from their saved file as they
// were inserted, a comment's text left empty among them.
TEST_F(progfile_test, InsertedLinesWithEmptyTextsReadBackTheSame)
{
    ASSERT_EQ(insert(0, 0, "DEF_PU", {"main", "\"m\""}), 0);
    ASSERT_EQ(insert(0, 1, "LABEL", {"top"}), 1);
    ASSERT_EQ(insert(0, 2, "COMMENT", {""}), 2);
    ASSERT_EQ(insert(0, 3, "COMMENT", {"note"}), 3);
    ASSERT_EQ(insert(0, 4, "COMMENT", {"\"quoted\""}), 4);
    ASSERT_EQ(API_save_prog_file(P, 0, "empty.pro"), 0);
    ASSERT_EQ(API_load_prog_file(P, 1, "empty.pro"), 0);
    expect_same_tables(0, 1);
}

// A text set into a unit's own STRING keeps its quotes in the written
// line, however the first unit's view of the name stands: reloaded (its
// locals read afresh), or holding a number of that name.
TEST_F(progfile_test, ATextSetIntoAUnitsLocalStringIsWrittenQuoted)
{
    write("main.pro", "<FMT-1>\r\ndef_pu  main, \"m\"\r\n    def_var \"@n\", INT32, 1, \"0\"\r\n"
                      "    set @n, 1\r\n");
    write("other.pro", "<FMT-1>\r\ndef_pu  other, \"o\"\r\n    set @t, \"c,d\"\r\n"
                       "    def_var \"@t\", STRING, 1, \"\"\r\n    def_var \"@n\", STRING, 1, \"\"\r\n"
                       "    set @n, \"e,f\"\r\n");
    ASSERT_EQ(API_load_prog_file(P, 0, "main.pro"), 0);
    ASSERT_EQ(API_load_prog_file(P, 1, "other.pro"), 0);
    API_delete_edit_pu_info(P, 0);
    ASSERT_EQ(API_load_prog_file(P, 0, "main.pro"), 0);
    ASSERT_EQ(API_save_prog_file(P, 1, "one.pro"), 0);
    std::string one = read_bytes(dir_ + "/one.pro");
    EXPECT_NE(one.find("    set             @t, \"c,d\"\r\n"), std::string::npos) << one;
    EXPECT_NE(one.find("    set             @n, \"e,f\"\r\n"), std::string::npos) << one;
    ASSERT_EQ(API_save_prog_file(P, 0, "main2.pro"), 0);
    EXPECT_NE(read_bytes(dir_ + "/main2.pro").find("    set             @n, 1\r\n"), std::string::npos);
    ASSERT_EQ(API_load_prog_file(P, 2, "one.pro"), 0);
    EXPECT_EQ(arg(2, 1, 1), "\"c,d\"");
    EXPECT_EQ(arg(2, 4, 1), "\"e,f\"");
}

TEST_F(progfile_test, ANameDefinedTwiceIsLoggedAndTheUnitLoads)
{
    write("twice.pro", "<FMT-1>\r\nlabel  L1\r\n    return\r\nlabel  \"l1\"\r\n");
    ASSERT_EQ(API_load_prog_file(P, 0, "twice.pro"), 0);
    EXPECT_TRUE(logged("    !!! step=3 LABEL l1 multi-defined"));
    EXPECT_TRUE(logged("   !!! Error detected : please check program "));
    EXPECT_EQ(API_get_cmd_qty(P, 0), 3);
    write("twice.org", "<FMT-ORG>\n:SUBROUTINE,1,0\n P_SUB_NAME,G,s\n:SUBROUTINE,1,0\n"
                       " P_SUB_NAME,G,S\n");
    ASSERT_EQ(API_load_prog_file(P, 1, "twice.org"), 0);
    EXPECT_TRUE(logged("    !!! SUBROUTINE S multi-defined"));
}

TEST_F(progfile_test, TheLimitCountsCommandsNotFileLines)
{
    std::string text = "<fmt-1>\r\n";
    for (int i = 0; i < PROG_LINE_MAX; i++)
        text += "    return\r\n\r\n";
    write("full.pro", text);
    ASSERT_EQ(API_load_prog_file(P, 0, "full.pro"), 0) << "a saved unit of 8192 lines loads";
    EXPECT_EQ(API_get_cmd_qty(P, 0), PROG_LINE_MAX);
    ASSERT_EQ(API_save_prog_file(P, 0, "full.pro"), 0);
    API_delete_edit_pu_info(P, 0);
    ASSERT_EQ(API_load_prog_file(P, 0, "full.pro"), 0);

    write("over.pro", text + "    return\r\n");
    g().log.reset();
    EXPECT_EQ(API_load_prog_file(P, 1, "over.pro"), -1);
    EXPECT_TRUE(logged("    !! Program size over ( max=8192 steps )"));
    EXPECT_EQ(prj_tab[P]->cmd_tab[1], nullptr);
}

TEST_F(progfile_test, ASaveThatCannotBeWrittenLeavesTheOldFile)
{
    copy_in("unit.pro");
    const std::string original = read_bytes(dir_ + "/unit.pro");
    ASSERT_EQ(API_load_prog_file(P, 0, "unit.pro"), 0);
    for (int i = 0; i < 400; i++)
        insert(0, 1, "SET", {"$g_count", "g_count+1"});
    int r;
    {
        FileSizeLimit full(4096);
        r = API_save_prog_file(P, 0, "unit.pro");
    }
    EXPECT_EQ(r, -1);
    EXPECT_TRUE(logged("    !! file unit.pro : could not write"));
    EXPECT_EQ(read_bytes(dir_ + "/unit.pro"), original);
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/unit.old"));
    std::vector<std::string> files;
    for (auto &e : std::filesystem::directory_iterator(dir_))
        files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"PCONST.TMP", "unit.pro"})) << "no partial file is left behind";
}

TEST_F(progfile_test, UndoFilesRestoreTheLinesTheyHold)
{
    copy_in("unit.pro");
    ASSERT_EQ(API_load_prog_file(P, 0, "unit.pro"), 0);
    ASSERT_EQ(API_load_prog_file(P, 1, "unit.pro"), 0);
    EXPECT_EQ(API_save_undo_cmd(P, 0, 10, 4, "x.und"), 0);
    EXPECT_EQ(read_bytes(dir_ + "/x.und").substr(0, 29), "    if              @result, ");
    for (int i = 0; i < 4; i++)
        API_delete_cmd(P, 0, 10);
    EXPECT_EQ(API_restore_undo_cmd(P, 0, 10, 4, "x.und"), 4);
    expect_same_tables(0, 1);

    write("y.und", "    return\r\n    nothing   1\r\n\r\n    return\r\n");
    EXPECT_EQ(API_restore_undo_cmd(P, 0, 0, 9, "y.und"), 2) << "the unknown line is skipped";
    EXPECT_EQ(API_get_cmd_qty(P, 0), 39);
    EXPECT_EQ(API_restore_undo_cmd(P, 0, 0, 9, "none.und"), -1);
    EXPECT_EQ(API_get_cmd_qty(P, 0), 39);
    EXPECT_EQ(API_save_undo_cmd(P, 0, 0, 1, "no/such/dir/z.und"), -1);
    EXPECT_TRUE(logged("   Can not save undo_file no/such/dir/z.und "));
}

}  // namespace

// Deleting a program that is not the last moves every later program down
// as a whole: name, commands and the owner of what it defines.
TEST_F(progfile_test, ADeletedProgramTakesOnlyItsOwnLines)
{
    write("a.pro", "<FMT-1>\r\ndef_pu  pa, \"a\"\r\n");
    write("b.pro", "<FMT-1>\r\ndef_pu  pb, \"b\"\r\n    return\r\n");
    write("c.pro", "<FMT-1>\r\nlabel  L1\r\ndef_pu  pc, \"c\"\r\n    return\r\n");
    const char *files[] = {"a.pro", "b.pro", "c.pro"};
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(API_load_prog_file(P, i, files[i]), 0);
    prj_tab[P]->prog_file_count = 3;

    API_delete_prog_info(P, 0);
    API_del_pu_prog_file(P, 0);
    char out[256];
    int line = -1;
    char pa[] = "pa", pc[] = "pc";
    for (int i = 0; i < 2; i++) {
        ASSERT_EQ(API_get_prog_file(P, i, out), 0);
        EXPECT_STREQ(out, files[i + 1]);
        EXPECT_EQ(API_get_cmd_qty(P, i), i + 2);
    }
    EXPECT_EQ(API_get_prog_file(P, 2, out), -1);
    EXPECT_EQ(API_get_cmd_qty(P, 2), 0);
    EXPECT_EQ(API_get_pu_location(P, pa, &line), -1);
    EXPECT_EQ(API_get_pu_location(P, pc, &line), 1);
    EXPECT_EQ(line, 1);
    EXPECT_EQ(prj_tab[P]->prog_file_count, 2);

    // the next program loads into the slot after the last, over nothing
    write("d.pro", "<FMT-1>\r\ndef_pu  pd, \"d\"\r\n");
    ASSERT_EQ(API_load_prog_file(P, 2, "d.pro"), 0);
    EXPECT_EQ(API_get_cmd_qty(P, 1), 3);
    EXPECT_EQ(API_get_cmd_qty(P, 2), 1);
}
