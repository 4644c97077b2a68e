// Property definitions: the property file and the operations on values.
#include "def_fixture.h"

#include <cstring>

using def_test::fixture;
using def_test::live_blocks;
using def_test::read_bytes;

namespace {

// Fixture that loads const.txt and then prop.txt before each test. The constants must come first,
// because property ranges name constants and take their values from them (see the P_LIMIT bounds
// and the "unknown constant" bad case).
class PropDefs : public def_test::def_test {
protected:
    void SetUp() override
    {
        def_test::def_test::SetUp();
        ASSERT_EQ(read_const_def_file(fixture("const.txt").c_str()), 0);
        ASSERT_EQ(read_prop_def_file(fixture("prop.txt").c_str()), 0);
    }

    // Resolves a property name to its id through API_get_prop_id. After free_all_property_tab, or
    // after reading a file without that name, the result is -1.
    static int id(const char *name) { return API_get_prop_id(name); }

    // Returns the display text API_get_prop_cap gives for an int32 value. The buffer is first
    // filled with 'x' so that the returned string reflects only what the call wrote.
    static std::string cap(const char *prop, int32_t v)
    {
        char out[256];
        memset(out, 'x', sizeof out);
        API_get_prop_cap(out, id(prop), &v);
        return out;
    }
};

// Each row compares the parsed record with the fixture file. "p_mode" resolves to the record whose
// stored name is "P_MODE", as API_get_prop_name(9) shows, so name lookup ignores case.
TEST_F(PropDefs, GoodFileFillsTheTable)
{
    struct row {
        const char *name;
        int id;
        int dtype;
        int range_f;
        int num;
        const char *caption;
    } rows[] = {
        {"P_PU_NAME", 0, DT_STRING, 0, 0, "PU name"},
        {"P_EXPRESSION", 3, DT_EXPRESSION, OPT_EXPRESSION, 0, "Expression"},
        {"P_INT32", 8, DT_INT32, 0, 2, "Number"},
        {"p_mode", 9, DT_UINT8, PRP_RANGE_LIST, 3, "Mode"},
        {"P_LIMIT", 11, DT_INT32, 0, 2, "Limit"},
        {"P_VAR", 14, DT_INT32, OPT_EXPRESSION | OPT_VARIABLE, 0, "Variable"},
        {"P_BOOLEAN", 16, DT_BOOLEAN, 0, 2, "Flag"},
        {"P_STRLIST", 17, DT_STRLIST, 0, 0, "List"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        prop_info *p = get_prop_info(id(r.name));
        ASSERT_NE(p, nullptr);
        // The id is the order of definition in the file. Id 19 is the first unused one, so the
        // fixture defines ids 0 to 18.
        EXPECT_EQ(p->prop_id, r.id);
        EXPECT_EQ(p->dtype, r.dtype);
        EXPECT_EQ(p->range_f, r.range_f);
        EXPECT_EQ(p->num, r.num);
        EXPECT_EQ(p->const_id, 0);
        EXPECT_STREQ(p->caption, r.caption);
        // The hash slot found by src_prop_ix and the id lookup through get_prop_info must lead to
        // the same record pointer.
        EXPECT_EQ(prop_info_tab[src_prop_ix(r.name)], p);
        EXPECT_EQ(get_prop_dtype(r.id), r.dtype);
    }
    // A slot with no property holds 0xFFFF, and get_prop_info returns null for it.
    EXPECT_EQ(prop_id_tab[19], 0xFFFF);
    EXPECT_EQ(get_prop_info(19), nullptr);

    // a range low..high of constants takes their values
    int32_t lim[2];
    // For a pair range, val holds the two bounds as int32, low then high. Here they are 16 and
    // 200, resolved from the constants.
    memcpy(lim, get_prop_info(id("P_LIMIT"))->val, sizeof lim);
    EXPECT_EQ(lim[0], 16);
    EXPECT_EQ(lim[1], 200);
    // A list range on a UINT8 property stores its three entries as bytes; the count 3 is the num
    // checked in the row above.
    const uint8_t *mode = static_cast<const uint8_t *>(get_prop_info(id("P_MODE"))->val);
    EXPECT_EQ(mode[0], 0);
    EXPECT_EQ(mode[1], 2);
    EXPECT_EQ(mode[2], 4);
    EXPECT_STREQ(static_cast<const char *>(get_prop_info(id("P_STRING"))->dflt), "hello world");
    // A property defined without any CAPn entries has a null cap.
    EXPECT_EQ(get_prop_info(id("P_LEVEL"))->cap, nullptr);
    ASSERT_NE(get_prop_info(id("P_STRLIST"))->dflt, nullptr);
    // A STRLIST default is a strlist_elem whose text keeps the surrounding quotes, as
    // make_data_value builds it.
    EXPECT_STREQ(static_cast<strlist_elem *>(get_prop_info(id("P_STRLIST"))->dflt)->text, "\"abc\"");

    char name[64];
    EXPECT_EQ(API_get_prop_name(9, name), 0);
    EXPECT_STREQ(name, "P_MODE");
    EXPECT_EQ(API_get_prop_name(40, name), -1);
    EXPECT_STREQ(name, "???");
}

// Reading the file sets global ids for well-known property names. Names that the file does not
// define stay at -1.
TEST_F(PropDefs, NamedIdsAndKinds)
{
    EXPECT_EQ(p_pu_name_id, 0);
    EXPECT_EQ(p_label_id, 1);
    EXPECT_EQ(p_sub_name_id, 2);
    EXPECT_EQ(p_expre_id, 3);
    EXPECT_EQ(p_psmsg_id, 4);
    EXPECT_EQ(p_piname_id, 5);
    EXPECT_EQ(p_psmsgid_id, 6);
    EXPECT_EQ(p_color, 7);
    // the fixture lacks these
    EXPECT_EQ(p_vdata, -1);
    EXPECT_EQ(p_data, -1);
    EXPECT_EQ(p_data_type, -1);
    EXPECT_EQ(p_condition, -1);
    EXPECT_EQ(p_comment, -1);

    // Each API_check_*_prp call returns 0 only for its own named property and -1 for every other
    // one. get_prp_ref_kind returns the REF kind of a named property, or passes back the given
    // default (77 here) for an unnamed one.
    struct row {
        const char *name;
        int generic, expres, smsg, item, smsgid, kind;
    } rows[] = {
        {"P_PU_NAME", 0, -1, -1, -1, -1, REF_NAME},
        {"P_LABEL", 0, -1, -1, -1, -1, REF_NAME},
        {"P_SUB_NAME", 0, -1, -1, -1, -1, REF_NAME},
        {"P_EXPRESSION", -1, 0, -1, -1, -1, REF_EXPRESSION},
        {"P_SMSG", -1, -1, 0, -1, -1, REF_MSG_NAME},
        {"P_INAME", -1, -1, -1, 0, -1, REF_ITEM_NAME},
        {"P_SMSGID", -1, -1, -1, -1, 0, REF_MSG_ID},
        {"P_INT32", -1, -1, -1, -1, -1, 77},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        int i = id(r.name);
        EXPECT_EQ(API_check_generic_prp(i), r.generic);
        EXPECT_EQ(API_check_expres_prp(i), r.expres);
        EXPECT_EQ(API_check_smsg_prp(i), r.smsg);
        EXPECT_EQ(API_check_item_name_prp(i), r.item);
        EXPECT_EQ(API_check_smsgid_prp(i), r.smsgid);
        EXPECT_EQ(get_prp_ref_kind(i, 77), r.kind);
    }
    // a missing named property never matches an unused id
    EXPECT_EQ(get_prp_ref_kind(-1, 4), 4);

    // get_prp_id_by_dtype returns the id of the property kept for that type. When no property
    // matches, the result is 0, which is the same value as P_PU_NAME's id.
    EXPECT_EQ(get_prp_id_by_dtype(DT_INT32), id("P_INT32"));
    EXPECT_EQ(get_prp_id_by_dtype(DT_STRING), id("P_STRING"));
    EXPECT_EQ(get_prp_id_by_dtype(DT_BOOLEAN), id("P_BOOLEAN"));
    EXPECT_EQ(get_prp_id_by_dtype(DT_DOUBLE), 18);
    EXPECT_EQ(get_prp_id_by_dtype(DT_UINT16), 0);   // no P_UINT16 in the file
    EXPECT_EQ(get_prp_id_by_dtype(DT_FLOAT), 0);
}

// For each value, this checks the display text, its length with the terminator, and its position.
// Example: P_INT32 has the range 1..5, so value 3 is at position 3 - 1 = 2, has the caption
// "three", and gives a length of 5 + 1 = 6.
TEST_F(PropDefs, DisplayTextOfValues)
{
    struct row {
        const char *prop;
        int32_t value;
        const char *text;
        int index;
    } rows[] = {
        {"P_INT32", 3, "three", 2},    // pair 1..5: caption value - low
        {"P_INT32", 1, "one", 0},
        {"P_INT32", 7, "7", 6},        // no caption 6: the number
        {"P_MODE", 4, "full", 2},      // list: caption of the position
        {"P_MODE", 3, "off", 0},       // absent: position 0
        {"P_BOOLEAN", 1, "yes", 1},
        {"P_LEVEL", 42, "42", -1},     // no captions
        {"P_COLOR", 0xFF, "0x0000ff", -1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.prop) + " " + std::to_string(r.value));
        EXPECT_EQ(cap(r.prop, r.value), r.text);
        // prop_cap_len counts the terminating zero, so a buffer of that length holds the text
        // exactly.
        EXPECT_EQ(prop_cap_len(id(r.prop), &r.value), static_cast<int>(strlen(r.text)) + 1);
        EXPECT_EQ(API_get_prp_index(id(r.prop), &r.value), r.index);
    }
    char out[64];
    double d = 1.25;
    // A double without captions is printed with six decimals, and its position is 0.
    API_get_prop_cap(out, id("P_RATE"), &d);
    EXPECT_STREQ(out, "1.250000");
    EXPECT_EQ(API_get_prp_index(id("P_RATE"), &d), 0);
    // a value too long for 64 bytes in "%#f" takes the exponent form
    d = 1e300;
    // prop_cap_len stays within 64 even for 1e300, so a 64-byte buffer is enough. The printed text
    // shows 17 significant digits.
    EXPECT_LE(prop_cap_len(id("P_RATE"), &d), 64);
    API_get_prop_cap(out, id("P_RATE"), &d);
    EXPECT_STREQ(out, "1.0000000000000001e+300");
    // A large value that still fits keeps the fixed form, here with 12 integer digits.
    d = -123456789012.5;
    API_get_prop_cap(out, id("P_RATE"), &d);
    EXPECT_STREQ(out, "-123456789012.500000");
    // A string property shows the given text itself at position 0. A STRLIST property and an
    // unknown id both produce an empty text.
    API_get_prop_cap(out, id("P_STRING"), "some text");
    EXPECT_STREQ(out, "some text");
    EXPECT_EQ(API_get_prp_index(id("P_STRING"), "x"), 0);
    API_get_prop_cap(out, id("P_STRLIST"), "x");
    EXPECT_STREQ(out, "");
    API_get_prop_cap(out, 40, "x");
    EXPECT_STREQ(out, "");
}

TEST_F(PropDefs, Enumerations)
{
    int i32 = id("P_INT32");
    EXPECT_NE(API_ck_enum_prp(i32), 0);
    EXPECT_EQ(API_ck_enum_prp(id("P_LEVEL")), 0);
    EXPECT_STREQ(API_get_prop_enum_name(i32, 2), "three");
    EXPECT_STREQ(API_get_prop_enum_name(i32, 5), "??");
    EXPECT_STREQ(API_get_prop_enum_name(i32, 16), "??");
    EXPECT_STREQ(API_get_prop_enum_name(id("P_LEVEL"), 0), "??");
    // The caption lookup trims blanks and ignores case: "  Four " gives position 3. An unknown
    // caption gives 0, which cannot be told apart from the first position.
    EXPECT_EQ(API_get_prop_enum_val(i32, "  Four "), 3);
    EXPECT_EQ(API_get_prop_enum_val(i32, "FIVE"), 4);
    EXPECT_EQ(API_get_prop_enum_val(i32, "six"), 0);
}

// The value at a position is written in the property's own width. P_INT32 at position 2 is 1 + 2 =
// 3, and P_MODE at position 1 is the list entry 2.
TEST_F(PropDefs, ChoicesByIndex)
{
    uint8_t v[8];
    EXPECT_EQ(API_get_real_val_for_prp_index(id("P_INT32"), 2, v), 0);
    int32_t x;
    memcpy(&x, v, 4);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(API_get_real_val_for_prp_index(id("P_MODE"), 1, v), 0);
    EXPECT_EQ(v[0], 2);
    EXPECT_EQ(v[1], 0);
    // Position 3 is past the three-entry list, and P_VAR has no range at all, so both calls return
    // -1.
    EXPECT_EQ(API_get_real_val_for_prp_index(id("P_MODE"), 3, v), -1);
    EXPECT_EQ(API_get_real_val_for_prp_index(id("P_VAR"), 0, v), -1);

    void *block = nullptr;
    int size = 0;
    // A new block is allocated with size 8 for an INT32. P_LIMIT starts at 16, so position 4 gives
    // 16 + 4 = 20. The caller must free the block with k_free.
    EXPECT_EQ(API_get_prp_value_from_index(id("P_LIMIT"), 4, &block, &size), 0);
    EXPECT_EQ(size, 8);
    memcpy(&x, block, 4);
    EXPECT_EQ(x, 20);
    EXPECT_EQ(API_get_prp_value_from_index(id("P_MODE"), 9, &block, &size), -1);
    k_free(block);
}

// API_set_prp_value parses the text by the property's type into the block and returns that type.
// The same block variable is passed to every call and freed once at the end.
TEST_F(PropDefs, SetValueFromText)
{
    void *block = nullptr;
    int size = 0;
    EXPECT_EQ(API_set_prp_value(id("P_INT32"), &block, &size, " 0x1F "), DT_INT32);
    EXPECT_EQ(size, 8);
    int32_t x;
    memcpy(&x, block, 4);
    EXPECT_EQ(x, 31);
    // "300" in a UINT8 property keeps only its low byte, 300 & 0xFF = 44. The list 0, 2, 4 is not
    // checked here.
    EXPECT_EQ(API_set_prp_value(id("P_MODE"), &block, &size, "300"), DT_UINT8);
    EXPECT_EQ(static_cast<uint8_t *>(block)[0], 300 & 0xFF);
    EXPECT_EQ(static_cast<uint8_t *>(block)[1], 0);
    EXPECT_EQ(API_set_prp_value(id("P_RATE"), &block, &size, "2.25"), DT_DOUBLE);
    double d;
    memcpy(&d, block, 8);
    EXPECT_EQ(d, 2.25);
    // An SMSG value is stored as its text: "S1F1" plus the terminator fits in the 8-byte block.
    EXPECT_EQ(API_set_prp_value(id("P_SMSG"), &block, &size, "S1F1"), DT_SMSG);
    EXPECT_EQ(size, 8);
    EXPECT_STREQ(static_cast<char *>(block), "S1F1");
    EXPECT_EQ(API_set_prp_value(40, &block, &size, "1"), -1);
    k_free(block);
}

// Rows hold int64 so that one field serves every width. The call reads the value through the
// property's type, so P_BIG's 0xFFFFFFFF passes the check against its range 0..4294967295.
TEST_F(PropDefs, CheckValues)
{
    struct row {
        const char *prop;
        int64_t value;
        int result;
    } rows[] = {
        {"P_INT32", 0, -1}, {"P_INT32", 1, 0},   {"P_INT32", 5, 0},   {"P_INT32", 6, -1},
        {"P_INT32", -1, -1},
        {"P_MODE", 2, 0},   {"P_MODE", 3, -1},   {"P_LEVEL", 100, 0}, {"P_LEVEL", 101, -1},
        {"P_BIG", 0xFFFFFFFF, 0},                // unsigned compare
        {"P_VAR", -12345, 0},                    // no range: any value
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.prop) + " " + std::to_string(r.value));
        EXPECT_EQ(API_chk_prp_value(id(r.prop), &r.value), r.result);
    }
    // P_RATE's range is 0.5..2.5: the top bound 2.5 is inside, and 2.6 is not.
    double d = 2.5;
    EXPECT_EQ(API_chk_prp_value(id("P_RATE"), &d), 0);
    d = 2.6;
    EXPECT_EQ(API_chk_prp_value(id("P_RATE"), &d), -1);
    // An empty expression fails the check while an empty string passes it, and a null value
    // pointer returns 0.
    EXPECT_EQ(API_chk_prp_value(id("P_EXPRESSION"), ""), -1);
    EXPECT_EQ(API_chk_prp_value(id("P_SMSG"), "S1F1"), 0);
    EXPECT_EQ(API_chk_prp_value(id("P_STRING"), ""), 0);
    EXPECT_EQ(API_chk_prp_value(id("P_INT32"), nullptr), 0);
}

// With a range, the sentence is written and 0 is returned: a pair prints low and high, and a list
// prints its values. Without a range, the call returns -1 and empties the buffer, which started as
// "junk".
TEST_F(PropDefs, RangeTexts)
{
    struct row {
        const char *prop;
        int result;
        const char *text;
    } rows[] = {
        {"P_LEVEL", 0, "範囲は 0 ～ 100 です"},
        {"P_LIMIT", 0, "範囲は 16 ～ 200 です"},
        {"P_BIG", 0, "範囲は 0 ～ 4294967295 です"},
        {"P_MODE", 0, "取りうる値は 0, 2, 4"},
        {"P_RATE", 0, "範囲は 0.500000 ～ 2.500000 です"},
        {"P_VAR", -1, ""},
        {"P_STRING", -1, ""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.prop);
        char out[256] = "junk";
        EXPECT_EQ(API_get_prp_range_str(id(r.prop), out), r.result);
        EXPECT_STREQ(out, r.text);
    }
}

// Very large doubles in a range text use the short exponent form (1e+300), while 0.5 keeps six
// decimals. The text stays under 64 bytes for a pair, plus 24 bytes per list value.
TEST_F(PropDefs, RangeTextOfLargeDoublesFitsItsBuffer)
{
    std::string file = "P_HUGE = DOUBLE {\n CAPTION: huge\n RANGE: -1e300..2.5e300\n}\n"
                       "P_HUGES = DOUBLE {\n CAPTION: huges\n RANGE: 1e20,0.5,-3e299\n}\n";
    // Reading another file replaces the table loaded in SetUp, as OnlyEndIsAnEmptyGoodFile shows.
    ASSERT_EQ(read_prop_def_file(write("p.txt", file).c_str()), 0);
    struct row {
        const char *prop;
        const char *text;
        size_t room;  // 64 bytes, and 24 more per list value
    } rows[] = {
        {"P_HUGE", "範囲は -1e+300 ～ 2.5e+300 です", 64},
        {"P_HUGES", "取りうる値は 1e+20, 0.500000, -3e+299", 64 + 3 * 24},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.prop);
        // The buffer is larger than the allowed room and filled with 'z', so the length check
        // measures the written text and not the buffer size.
        std::vector<char> out(r.room + 64, 'z');
        ASSERT_EQ(API_get_prp_range_str(API_get_prop_id(r.prop), out.data()), 0);
        EXPECT_STREQ(out.data(), r.text);
        EXPECT_LT(strlen(out.data()), r.room);
    }
}

// The slot is taken before freeing, because the name lookup fails afterwards.
TEST_F(PropDefs, FreeAllTracesTheSlots)
{
    int slot = src_prop_ix("P_INT32");
    free_all_property_tab();
    EXPECT_EQ(API_get_prop_id("P_INT32"), -1);
    EXPECT_EQ(p_label_id, -1);
    std::string trace = read_bytes("abc.log");
    char head[64];
    snprintf(head, sizeof head, "prop_hash_tab[%d] = 0x", slot);
    size_t at = trace.find(head);
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(trace.find("\r\nname=P_INT32\r\n", at), std::string::npos);
    // The trace has two CRLF lines per property, the slot line and the name line. With 19
    // properties (ids 0 to 18) that makes 38 newlines.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'), 2 * 19);
}

// "$End" with blanks around it is a complete file with no properties. Reading it clears the
// earlier table and resets the named ids to -1.
TEST_F(PropDefs, OnlyEndIsAnEmptyGoodFile)
{
    EXPECT_EQ(read_prop_def_file(write("p.txt", "\n  $End  \n").c_str()), 0);
    EXPECT_EQ(API_get_prop_id("P_INT32"), -1);
    EXPECT_EQ(prop_id_tab[0], 0xFFFF);
    EXPECT_EQ(p_pu_name_id, -1);
}

// A 600-character default is kept whole for both STRING and EXPRESSION, even though the element
// length of these types is 255.
TEST_F(PropDefs, LongTextDefaultIsKeptWhole)
{
    std::string text(600, 'a');
    std::string file = "P_LONG = STRING {\n CAPTION: long\n DEFAULT: " + text +
                       "\n}\nP_EXPR = EXPRESSION {\n CAPTION: e\n DEFAULT: " + text + "\n}\n";
    ASSERT_EQ(read_prop_def_file(write("p.txt", file).c_str()), 0);
    EXPECT_EQ(static_cast<const char *>(get_prop_info(API_get_prop_id("P_LONG"))->dflt), text);
    EXPECT_EQ(static_cast<const char *>(get_prop_info(API_get_prop_id("P_EXPR"))->dflt), text);
}

// A bad-file case: its name, the text appended after one good property, and the log lines expected
// one after another.
struct bad_case {
    const char *what;
    const char *text;
    std::vector<std::string> lines;   // expected log lines, in order
};

// gtest prints only the case name when a parameterized row fails.
void PrintTo(const bad_case &c, std::ostream *os)
{
    *os << c.what;
}

// This fixture reads only the constants, so the table holds nothing but what each bad file
// defines.
class PropBadFiles : public def_test::def_test, public ::testing::WithParamInterface<bad_case> {};

// The first error makes the read return -1. Everything read so far, including P_GOOD, is freed:
// its name is gone, slot 0 is empty, and the live block count is back to its earlier value.
TEST_P(PropBadFiles, FirstErrorEndsTheReadingAndFreesAll)
{
    ASSERT_EQ(read_const_def_file(fixture("const.txt").c_str()), 0);
    const bad_case &c = GetParam();
    std::string good = "P_GOOD = INT32 {\n CAPTION: good\n RANGE: 1..3\n CAP0: a\n DEFAULT: 2\n}\n";
    std::string path = write("bad.txt", good + c.text);
    int64_t before = live_blocks();
    EXPECT_EQ(read_prop_def_file(path.c_str()), -1);
    std::vector<std::string> got = log();
    auto it = std::search(got.begin(), got.end(), c.lines.begin(), c.lines.end());
    EXPECT_NE(it, got.end()) << "missing: " << c.lines.front();
    EXPECT_EQ(API_get_prop_id("P_GOOD"), -1);
    EXPECT_EQ(prop_id_tab[0], 0xFFFF);
    EXPECT_EQ(live_blocks(), before);
}

const bad_case kBadProp[] = {
    {"line outside a block", "\n// c\nP_X = INT32\n",
     {"プロパティ 定義エラーです。: 9 行目", "[内容] : P_X = INT32"}},
    {"unknown data type", "P_X = WORD {\n", {"WORD データタイプエラーが検出されました。"}},
    {"end of file in a block", "P_X = INT32 {\n CAPTION: x\n",
     {"予期しないEOFを検出しました。中止します。"}},
    {"unknown keyword", "P_X = INT32 {\n COLOUR: red\n}\n",
     {"COLOUR: 予期しないパラメータを検出しました。"}},
    {"caption index 20", "P_X = INT32 {\n CAP20: x\n}\n", {"CAP20: プロパティ・パラメータ名エラー"}},
    {"caption index 16", "P_X = INT32 {\n CAP16: x\n}\n", {"CAP16: プロパティ・パラメータ名エラー"}},
    {"unknown option", "P_X = INT32 {\n OPT: OPT_VARIABLE OPT_FAST\n}\n",
     {"OPT_FAST プロパティ・オプション名エラー"}},
    {"no caption", "P_X = INT32 {\n RANGE: 1..2\n}\n", {"Property P_X の設定が間違っています。"}},
    {"bad range", "P_X = INT32 {\n CAPTION: x\n RANGE: 1 2 3\n}\n",
     {"Property P_X の設定が間違っています。"}},
    {"list of 17", "P_X = INT32 {\n CAPTION: x\n RANGE: 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17\n}\n",
     {"Property P_X の設定が間違っています。"}},
    {"caption given twice", "P_X = INT32 {\n CAPTION: x\n CAP1: a\n cap1: b\n}\n",
     {"Property P_X の設定が間違っています。"}},
    {"name twice", "p_good = INT32 {\n CAPTION: x\n}\n",
     {"プロパティ名が重複してます。 : 9 行目", "[内容] : p_good"}},
    {"unknown constant", "P_X = INT32 {\n CAPTION: x\n RANGE: 0..K_NONE\n}\n",
     {"定数 K_NONE が登録されておりません。"}},
    {"constant of another type", "P_X = INT32 {\n CAPTION: x\n RANGE: K_RATE,1\n}\n",
     {"定数 K_RATE のデータタイプと違います。"}},
    {"text constant of another type", "P_X = SMSG {\n CAPTION: x\n RANGE: K_NAME\n}\n",
     {"定数 K_NAME のデータタイプと違います。"}},
};

INSTANTIATE_TEST_SUITE_P(Rows, PropBadFiles, ::testing::ValuesIn(kBadProp), def_test::row_name<bad_case>);

TEST_F(PropDefs, FullTableAndMissingFile)
{
    std::string text;
    for (int i = 0; i <= PROP_MAX; i++)
        text += "P_" + std::to_string(i) + " = INT8 {\n CAPTION: c\n}\n";
    EXPECT_EQ(read_prop_def_file(write("full.txt", text).c_str()), -1);
    EXPECT_TRUE(logged("プロパティ名が重複してます。 : 195 行目"));
    EXPECT_TRUE(logged("[内容] : P_64"));
    text.resize(text.find("P_64"));
    ASSERT_EQ(read_prop_def_file(write("full.txt", text).c_str()), 0);
    EXPECT_EQ(get_prop_dtype(63), DT_INT8);

    // A file that cannot be opened logs the start line and then the not-opened line, and the read
    // returns -1.
    EXPECT_EQ(read_prop_def_file("no-such-property.txt"), -1);
    EXPECT_TRUE(logged("    Property definition start (no-such-property.txt)"));
    EXPECT_TRUE(logged("    ! property definition file no-such-property.txt not openned\n"));
}

}  // namespace
