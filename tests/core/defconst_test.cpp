// Constant definitions: the constant file, look-ups and the scratch file.
#include "def_fixture.h"

#include <cstring>

using def_test::fixture;
using def_test::live_blocks;
using def_test::read_bytes;

namespace {

// Tests the constant definition reader and what it fills: a by-name table, const_info_tab, and an
// id table, const_id_tab, that maps each id to its slot in const_info_tab. They also cover the
// look-ups get_const_info, get_const_dtype, src_const_ix and copy_const_value. The scratch-file
// tests check that make_const_var_file restates a constant file as variable blocks, and that
// read_var_def_file takes that file back as constant variables once the property file is read.
// Failing files are run as parameter rows, and each must free every block it allocated.
class ConstDefs : public def_test::def_test {};

TEST_F(ConstDefs, GoodFileFillsTheTable)
{
    std::string path = fixture("const.txt");
    ASSERT_EQ(read_const_def_file(path.c_str()), 0);
    // The start line carries the path exactly as it was passed in.
    EXPECT_TRUE(logged("    Constant definition start (" + path + ")"));

    // The names show that look-up ignores case and surrounding spaces: "k_high" finds K_HIGH and "
    // K_NAME " finds K_NAME; ids follow file order from 0.
    struct row {
        const char *name;
        int id;
        int dtype;
        const char *caption;
    } rows[] = {
        {"K_LOW", 0, DT_INT32, "lowest value"},
        {"k_high", 1, DT_INT32, "highest"},
        {" K_NAME ", 2, DT_STRING, "name"},
        {"K_RATE", 3, DT_DOUBLE, "rate"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        const_info *c = get_const_info(r.name);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->const_id, r.id);
        EXPECT_EQ(c->dtype, r.dtype);
        EXPECT_STREQ(c->caption, r.caption);
        EXPECT_EQ(get_const_dtype(r.id), r.dtype);
        // Both tables must agree: the id slot points at the same entry the name look-up returns.
        EXPECT_EQ(const_info_tab[const_id_tab[r.id]], c);
    }
    int32_t low, high;
    // val holds raw bytes: 4 for INT32, 8 for DOUBLE, NUL-ended text for STRING. memcpy reads them
    // without assuming alignment.
    memcpy(&low, get_const_info("K_LOW")->val, 4);
    memcpy(&high, get_const_info("K_HIGH")->val, 4);
    EXPECT_EQ(low, 16);
    EXPECT_EQ(high, 200);
    EXPECT_STREQ(static_cast<const char *>(get_const_info("K_NAME")->val), "abc def");
    double rate;
    memcpy(&rate, get_const_info("K_RATE")->val, 8);
    EXPECT_EQ(rate, 2.5);
    // $end ends the file: the open block after it is never read
    EXPECT_EQ(src_const_ix("K_AFTER"), -1);
    // Id 4 is one past the four constants; an unused id slot holds 0xFFFF and its data type reads
    // as -1.
    EXPECT_EQ(get_const_dtype(4), -1);
    EXPECT_EQ(const_id_tab[4], 0xFFFF);
}

TEST_F(ConstDefs, CopyChecksNameAndType)
{
    ASSERT_EQ(read_const_def_file(fixture("const.txt").c_str()), 0);
    int32_t area[3] = {7, 7, 7};
    // The last argument is an element index, so index 1 writes only area[1] and both neighbours
    // keep 7.
    EXPECT_EQ(copy_const_value("k_high", DT_INT32, area, 1), 0);
    EXPECT_EQ(area[0], 7);
    EXPECT_EQ(area[1], 200);
    EXPECT_EQ(area[2], 7);

    EXPECT_EQ(copy_const_value("K_NONE", DT_INT32, area, 0), -1);
    EXPECT_TRUE(logged("定数 K_NONE が登録されておりません。"));
    EXPECT_EQ(copy_const_value("K_RATE", DT_INT32, area, 0), -1);
    EXPECT_TRUE(logged("定数 K_RATE のデータタイプと違います。"));
    // Neither failed copy (unknown name, or a DOUBLE asked for as INT32) wrote into the area.
    EXPECT_EQ(area[0], 7);
}

struct bad_case {
    const char *what;
    const char *text;
    std::vector<std::string> lines;   // expected log lines, in order
};

// Lets gtest print a row by its label only, not its whole text.
void PrintTo(const bad_case &c, std::ostream *os)
{
    *os << c.what;
}

class ConstBadFiles : public def_test::def_test,
                      public ::testing::WithParamInterface<bad_case> {};

TEST_P(ConstBadFiles, FirstErrorEndsTheReadingAndFreesAll)
{
    const bad_case &c = GetParam();
    std::string path = write("bad.txt", c.text);
    int64_t before = live_blocks();
    EXPECT_EQ(read_const_def_file(path.c_str()), -1);
    std::vector<std::string> got = log();
    // std::search needs the expected lines back to back and in order inside the log.
    auto it = std::search(got.begin(), got.end(), c.lines.begin(), c.lines.end());
    EXPECT_NE(it, got.end()) << "missing: " << c.lines.front();
    // nothing of the file is kept
    EXPECT_EQ(src_const_ix("K_A"), -1);
    EXPECT_EQ(const_id_tab[0], 0xFFFF);
    EXPECT_EQ(live_blocks(), before);
}

// Each text fails at its first error. "$end" inside a block counts as an end of file, and "k_a"
// after "K_A" is a duplicate because names ignore case.
const bad_case kBadConst[] = {
    {"line outside a block", "// head\n\nK_A INT32 {\n",
     {"定数定義ファイル文法エラー : 3 行目", "[内容] : K_A INT32 {"}},
    {"unknown data type", "K_A = NUMBER {\n CAPTION: a\n}\n",
     {"NUMBER データタイプエラーが検出されました。"}},
    {"end of file in a block", "K_A = INT32 {\n CAPTION: a\n",
     {"予期しないEOFを検出しました。中止します。"}},
    {"$end in a block", "K_A = INT32 {\n CAPTION: a\n$end\n",
     {"予期しないEOFを検出しました。中止します。"}},
    {"unknown keyword", "K_A = INT32 {\n CAPTION: a\n SIZE: 1\n}\n",
     {"SIZE: 予期しないパラメータを検出しました。"}},
    {"no caption", "K_A = INT32 {\n VALUE: 1\n}\n", {"定数 } の設定が間違っています。"}},
    {"name given twice", "K_A = INT32 {\n CAPTION: a\n}\nk_a = INT32 {\n CAPTION: b\n}\n",
     {"k_a 定数が二重に記述されています。", "[内容] : k_a"}},
};

// row_name names each instance after its row's label.
INSTANTIATE_TEST_SUITE_P(Rows, ConstBadFiles, ::testing::ValuesIn(kBadConst), def_test::row_name<bad_case>);

TEST_F(ConstDefs, FullTableIsReported)
{
    std::string text;
    // The loop runs 0..CONST_MAX and writes CONST_MAX+1 blocks. As the log shows, K_A128 does not
    // fit, and it is reported with the duplicate message.
    for (int i = 0; i <= CONST_MAX; i++)
        text += "K_A" + std::to_string(i) + " = INT32 {\n CAPTION: c\n VALUE: " + std::to_string(i) + "\n}\n";
    EXPECT_EQ(read_const_def_file(write("full.txt", text).c_str()), -1);
    EXPECT_TRUE(logged("K_A128 定数が二重に記述されています。"));
    // The overflow discards the whole file, K_A0 included.
    EXPECT_EQ(src_const_ix("K_A0"), -1);

    // 128 constants fit
    text.resize(text.find("K_A128"));
    ASSERT_EQ(read_const_def_file(write("full.txt", text).c_str()), 0);
    EXPECT_EQ(get_const_dtype(127), DT_INT32);
}

TEST_F(ConstDefs, MissingFile)
{
    EXPECT_EQ(read_const_def_file("no-such-constant.txt"), -1);
    // The expected log text includes its trailing newline.
    EXPECT_TRUE(logged("    ! const definition file no-such-constant.txt not openned\n"));
}

TEST_F(ConstDefs, ScratchFileRestatesTheConstantsAsVariables)
{
    std::string path = fixture("const.txt");
    // The output path comes first and the source second; the result must match the expected
    // fixture byte for byte.
    ASSERT_EQ(make_const_var_file("PCONST.TMP", path.c_str()), 0);
    EXPECT_EQ(read_bytes("PCONST.TMP"), read_bytes(fixture("pconst.expected")));
}

TEST_F(ConstDefs, ScratchFileReadsBackAsConstantVariables)
{
    ASSERT_EQ(read_const_def_file(fixture("const.txt").c_str()), 0);
    ASSERT_EQ(make_const_var_file("PCONST.TMP", fixture("const.txt").c_str()), 0);
    ASSERT_EQ(read_prop_def_file(fixture("prop.txt").c_str()), 0);
    ASSERT_EQ(read_var_def_file("PCONST.TMP", 1), 0);
    struct row {
        const char *name;
        int dtype;
        const char *prop;
    } rows[] = {
        {"K_LOW", DT_INT32, "P_INT32"},
        {"K_HIGH", DT_INT32, "P_INT32"},
        {"K_NAME", DT_STRING, "P_STRING"},
        {"K_RATE", DT_DOUBLE, "P_DOUBLE"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        int ix = src_def_var_id(r.name);
        ASSERT_GE(ix, 0);
        // The returned id carries bits beyond the table index, so it is masked with VAR_IX_MASK
        // before indexing.
        var_info *v = var_info_tab[ix & VAR_IX_MASK];
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->dtype, r.dtype);
        // Each constant's property is "P_" plus its data type name.
        EXPECT_EQ(v->prop_id, API_get_prop_id(r.prop));
        EXPECT_EQ(v->const_flag, 1);
    }
    int32_t low;
    memcpy(&low, var_info_tab[src_def_var_id("K_LOW") & VAR_IX_MASK]->value, 4);
    EXPECT_EQ(low, 16);
}

TEST_F(ConstDefs, ScratchFileDropsSizeAndStopsAtOtherKeywords)
{
    std::string src = write("c.txt", "K_A = INT32 {\n  caption: a\n  SIZE: 4\n  value: 1\n}\n");
    ASSERT_EQ(make_const_var_file("PCONST.TMP", src.c_str()), 0);
    // INT32 becomes P_INT32, lines end in CR LF with an 8-space indent, and the given SIZE: 4 is
    // written as size 1.
    EXPECT_EQ(read_bytes("PCONST.TMP"),
              "K_A = P_INT32 {\r\n        caption: a\r\n        size:       1\r\n"
              "        value: 1\r\n        }\r\n");

    src = write("c.txt", "K_A = INT32 {\n  caption: a\n  COLOR: 4\n}\n");
    // An unknown keyword, a missing source and an output in a missing folder each return -1.
    EXPECT_EQ(make_const_var_file("PCONST.TMP", src.c_str()), -1);
    EXPECT_EQ(make_const_var_file("PCONST.TMP", "no-such-file.txt"), -1);
    EXPECT_EQ(make_const_var_file("no-such-folder/PCONST.TMP", fixture("const.txt").c_str()), -1);
}

// A caption may be empty: the constant reader, the scratch file and the
// variable reader all take "CAPTION:" with nothing after it.
TEST_F(ConstDefs, EmptyCaptionIsACaptionEverywhere)
{
    // the properties name the fixture's constants
    ASSERT_EQ(read_const_def_file(fixture("const.txt").c_str()), 0);
    ASSERT_EQ(read_prop_def_file(fixture("prop.txt").c_str()), 0);
    std::string src = write("c.txt", "K_E = INT32 {\n  CAPTION:\n  VALUE: 3\n}\nK_Q = INT32 {\n  CAPTION: \"\"\n}\n");
    ASSERT_EQ(read_const_def_file(src.c_str()), 0);
    ASSERT_GE(src_const_ix("K_E"), 0);
    EXPECT_STREQ(const_info_tab[src_const_ix("K_E")]->caption, "");
    EXPECT_STREQ(const_info_tab[src_const_ix("K_Q")]->caption, "");
    ASSERT_EQ(make_const_var_file("PCONST.TMP", src.c_str()), 0);
    ASSERT_EQ(read_var_def_file("PCONST.TMP", 1), 0);
    for (const char *name : {"K_E", "K_Q"}) {
        int ix = src_def_var_id(name);
        ASSERT_GE(ix, 0) << name;
        EXPECT_STREQ(var_info_tab[ix & VAR_IX_MASK]->caption, "") << name;
    }
}

TEST_F(ConstDefs, TraceListsEveryConstant)
{
    ASSERT_EQ(read_const_def_file(fixture("const.txt").c_str()), 0);
    // Clearing the log leaves only the trace lines to count.
    g().log.reset();
    print_const_tab();
    std::vector<std::string> l = log();
    // There are four lines per constant plus one total line: 4*4+1 = 17, so l[11] and l[15] are
    // the value lines of the third and fourth constants.
    ASSERT_EQ(l.size(), 4u * 4 + 1);
    // Only the first 10 characters of the header line are fixed.
    EXPECT_EQ(l[0].substr(0, 10), "(0) K_LOW ");
    EXPECT_EQ(l[1], "    const_id=0x00   data_type=5\n");
    EXPECT_EQ(l[2], "    name=K_LOW     caption=lowest value\n");
    EXPECT_EQ(l[3], "    val : 16\n");
    EXPECT_EQ(l[11], "    val : abc def\n");
    // The double is printed with six decimals.
    EXPECT_EQ(l[15], "    val : 2.500000\n");
    EXPECT_EQ(l[16], "no. of const = 4\n");
}

}  // namespace
