// Data types: the type table, value areas and text <-> value conversion.
#include "tvx_harness.h"
#include "tvxcore.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using tvx_test::gui_test;

namespace {

// Expected id, name and element length of one data type.
struct type_row {
    int id;
    const char *name;
    int length;
};

// The rows are in id order, since NameTableHoldsTheFirstSixteenTypes reads kTypeRows[id]. For
// example, FLOAT is row 9 and U4 is row 31.
const type_row kTypeRows[] = {
    {DT_CHAR, "CHAR", 1},       {DT_INT8, "INT8", 1},      {DT_UINT8, "UINT8", 1},
    {DT_INT16, "INT16", 2},     {DT_UINT16, "UINT16", 2},  {DT_INT32, "INT32", 4},
    {DT_UINT32, "UINT32", 4},   {DT_INT64, "INT64", 8},    {DT_UINT64, "UINT64", 8},
    {DT_FLOAT, "FLOAT", 4},     {DT_DOUBLE, "DOUBLE", 8},  {DT_BOOLEAN, "BOOLEAN", 4},
    {DT_STRING, "STRING", 255}, {DT_STRLIST, "STRLIST", (int)sizeof(strlist_elem)},
    {DT_T_DATA, "T_DATA", 64},  {DT_FILE, "FILE", 255},    {DT_EXPRESSION, "EXPRESSION", 255},
    {DT_JUDGE, "JUDGE", 255},   {DT_SMSG, "SMSG", 255},    {DT_SMSGID, "SMSGID", 255},
    {DT_L, "L", 0},             {DT_B, "B", 1},            {DT_BOOL, "BOOL", 1},
    {DT_A, "A", 1},             {DT_J, "J", 1},            {DT_S1, "S1", 1},
    {DT_S2, "S2", 2},           {DT_S4, "S4", 4},          {DT_S8, "S8", 8},
    {DT_U1, "U1", 1},           {DT_U2, "U2", 2},          {DT_U4, "U4", 4},
    {DT_U8, "U8", 8},           {DT_F, "F", 4},            {DT_D, "D", 8},
};

// The cast to unsigned char keeps tolower defined for bytes above 127.
std::string lower(const char *s) {
    std::string l = s;
    for (char &c : l)
        c = (char)tolower((unsigned char)c);
    return l;
}

// Keeps the type name table entered for a test.
struct dt_table {
    // Entering the names must return 0. The destructor clears the table, so later tests start with
    // every slot empty.
    dt_table() { EXPECT_EQ(0, init_dt_hash_tab()); }
    ~dt_table() { term_dt_hash_tab(); }
};

}  // namespace

// Pass 0 looks names up without the hash table and pass 1 with it, and the ids must match. Lookup
// ignores case and the blanks around the name.
TEST(DataTypeTable, NamesIdsAndLengths) {
    for (int pass = 0; pass < 2; pass++) {
        SCOPED_TRACE(pass == 0 ? "without the name table" : "with the name table");
        std::unique_ptr<dt_table> table(pass == 1 ? new dt_table : nullptr);
        for (const type_row &r : kTypeRows) {
            SCOPED_TRACE(r.name);
            EXPECT_EQ(r.id, API_get_data_type_id(r.name));
            EXPECT_EQ(r.id, API_get_data_type_id(lower(r.name).c_str()));
            EXPECT_EQ(r.id, API_get_data_type_id((std::string("  ") + r.name + "\t").c_str()));
            // Only ids up to DT_L have a length and a name. From DT_B on, length is 0, the name is
            // "", and API_get_dtype_name returns -1 with an empty output.
            bool served = r.id <= DT_L;
            EXPECT_EQ(served ? r.length : 0, get_dt_length(r.id));
            EXPECT_EQ(served ? r.length : 0, API_get_dt_length(r.id));
            EXPECT_STREQ(served ? r.name : "", API_get_dt_name(r.id));
            char out[32] = "junk";
            EXPECT_EQ(served ? 0 : -1, API_get_dtype_name(r.id, out));
            EXPECT_STREQ(served ? r.name : "", out);
        }
        // A prefix, an extension, an inner blank and an 80-character name are all rejected with
        // -1.
        for (const char *bad : {"", "INT", "UINT128", "STRINGS", "u 4"})
            EXPECT_EQ(-1, API_get_data_type_id(bad)) << bad;
        EXPECT_EQ(-1, API_get_data_type_id(std::string(80, 'A').c_str()));
        for (int id : {-1, 35, 1000}) {
            EXPECT_EQ(0, get_dt_length(id));
            EXPECT_STREQ("", API_get_dt_name(id));
        }
    }
    // The lookup result is the row position in kTypeRows: U4 is 31 and FLOAT is 9.
    EXPECT_EQ(31, API_get_data_type_id("u4"));
    EXPECT_EQ(9, API_get_data_type_id("Float"));
}

// Only ids 0 to 15, CHAR through FILE, are entered. dt_hash_tab_index maps an id to its slot, and
// src_hash on the name must find that same slot.
TEST(DataTypeTable, NameTableHoldsTheFirstSixteenTypes) {
    {
        dt_table table;
        for (int id = 0; id < 16; id++) {
            SCOPED_TRACE(id);
            int slot = dt_hash_tab_index[id];
            ASSERT_LT(slot, DT_HASH_SIZE);
            ASSERT_NE(nullptr, dt_hash_tab[slot]);
            EXPECT_STREQ(kTypeRows[id].name, dt_hash_tab[slot]);
            EXPECT_EQ(id, dt_info_tab[slot].id);
            EXPECT_EQ((int)strlen(kTypeRows[id].name), dt_info_tab[slot].name_len);
            EXPECT_EQ(kTypeRows[id].length, dt_info_tab[slot].length);
            EXPECT_EQ(slot, src_hash(kTypeRows[id].name, DT_NAME_WIDTH, dt_hash_tab, DT_HASH_SIZE));
        }
        // Entering the names again replaces the table without a leak.
        const int64_t f0 = tvx_test::heap_frees();
        // Entering the table again frees the 16 names already held before it stores new ones.
        EXPECT_EQ(0, init_dt_hash_tab());
        EXPECT_EQ(16, tvx_test::heap_frees() - f0);
    }
    for (int i = 0; i < DT_HASH_SIZE; i++) {
        EXPECT_EQ(nullptr, dt_hash_tab[i]);
        EXPECT_EQ(0xFFFF, dt_hash_tab_index[i]);
    }
}

// Ids 14 to 19, plus CHAR and STRING, count as character types (result 0).
TEST(DataTypeTable, CharacterTypesAndItemCodes) {
    for (int id = 0; id < DT_COUNT; id++) {
        bool text = id == DT_CHAR || id == DT_STRING || (id >= 14 && id <= 19);
        EXPECT_EQ(text ? 0 : 1, API_char_type_check(id)) << id;
    }
    // Codes that share their upper six bits map to the same type: 0x41 acts as 0x40 and 0xB3 acts
    // as 0xB0. Unlisted codes such as 0x10 and 0xFC give DT_UINT8.
    struct {
        int code, type;
    } codes[] = {
        {0x00, DT_INT32}, {0x20, DT_UINT8},  {0x24, DT_UINT8},  {0x40, DT_CHAR},
        {0x44, DT_CHAR},  {0x60, DT_INT64},  {0x64, DT_INT8},   {0x68, DT_INT16},
        {0x70, DT_INT32}, {0x80, DT_DOUBLE}, {0x90, DT_FLOAT},  {0xA0, DT_UINT64},
        {0xA4, DT_UINT8}, {0xA8, DT_UINT16}, {0xB0, DT_UINT32}, {0x41, DT_CHAR},
        {0xB3, DT_UINT32}, {0x10, DT_UINT8}, {0xFC, DT_UINT8},
    };
    for (const auto &c : codes)
        EXPECT_EQ(c.type, API_icode_to_dtype(c.code)) << std::hex << c.code;
}

// Code 0 prints as "< " with a trailing blank. Only the six exact texts parse to their codes;
// anything else, even "<", gives 3.
TEST(DataTypeTable, ComparisonOperators) {
    const char *texts[] = {"< ", "<=", "=", ">=", ">", "<>"};
    for (int i = 0; i < 6; i++) {
        EXPECT_STREQ(texts[i], get_cond_str(i));
        EXPECT_EQ(i, get_cond_code(texts[i]));
    }
    EXPECT_STREQ("??", get_cond_str(-1));
    EXPECT_STREQ("??", get_cond_str(6));
    for (const char *other : {"<", "==", "", "=<", "> "})
        EXPECT_EQ(3, get_cond_code(other)) << "'" << other << "'";
}

// STRING and CHAR areas are 256 bytes whatever the count, and EXPRESSION is 255. Number types take
// count × length, and a count of 0 still gives one element.
TEST(ValueArea, SizesAndZeroFill) {
    struct {
        int type, count, size;
    } rows[] = {
        {DT_STRING, 10, 256}, {DT_CHAR, 1, 256},   {DT_CHAR, 500, 256},
        {DT_INT16, 10, 20},   {DT_INT8, 3, 3},     {DT_DOUBLE, 4, 32},
        {DT_BOOLEAN, 2, 8},   {DT_T_DATA, 2, 128}, {DT_EXPRESSION, 1, 255},
        {DT_STRLIST, 3, 3 * (int)sizeof(strlist_elem)},
        {DT_INT32, 0, 4},  // element 0 is always there
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(API_get_dt_name(r.type));
        SCOPED_TRACE(r.count);
        unsigned char *area = (unsigned char *)make_data_area(r.type, r.count);
        ASSERT_NE(nullptr, area);
        // malloc_usable_size only proves that at least the expected size was allocated.
        size_t usable = malloc_usable_size(area);
        EXPECT_GE(usable, (size_t)r.size);
        for (int i = 0; i < r.size; i++)
            ASSERT_EQ(0, area[i]) << i;
        k_free(area);
    }
}

// Text -> value -> text for every type, through both parsers.
TEST(ValueConversion, RoundTripForEveryType) {
    // Each text is stored, shown, parsed back from the shown text, and compared byte for byte.
    // Examples: INT8 "200" wraps to 200 - 256 = -56, "x1F" is hex 31, and UINT64 is shown as 0x
    // plus 16 hex digits.
    struct row {
        int type;
        const char *text;
        const char *shown;  // data_to_string of the stored value
    } rows[] = {
        {DT_CHAR, "Abc", "A"},
        {DT_INT8, "-128", "-128"},
        {DT_INT8, "127", "127"},
        {DT_INT8, "200", "-56"},
        {DT_UINT8, "255", "255"},
        {DT_UINT8, "0x7f", "127"},
        {DT_INT16, "-32768", "-32768"},
        {DT_UINT16, "65535", "65535"},
        {DT_UINT16, "x1F", "31"},
        {DT_INT32, "-2147483647", "-2147483647"},
        {DT_INT32, " 0x1F ", "31"},
        {DT_UINT32, "0xFFFFFFFF", "4294967295"},
        {DT_UINT32, "123456", "123456"},
        {DT_BOOLEAN, "1", "1"},
        {DT_BOOLEAN, "0", "0"},
        {DT_INT64, "-9223372036854775807", "-9223372036854775807"},
        {DT_INT64, "0x10", "16"},
        {DT_INT64, "-5", "-5"},
        {DT_UINT64, "1", "0x0000000000000001"},
        {DT_UINT64, "0xfedcba9876543210", "0xfedcba9876543210"},
        {DT_UINT64, "X1234", "0x0000000000001234"},
        {DT_FLOAT, "1.5", "1.500000"},
        {DT_FLOAT, "0", "0.0"},
        {DT_FLOAT, "-0.25", "-0.250000"},
        {DT_DOUBLE, "1.5", "1.500000"},
        {DT_DOUBLE, "0.0", "0.0"},
        {DT_DOUBLE, "-12345.125", "-12345.125000"},
        {DT_STRING, "hello 表ソ", "hello 表ソ"},
        {DT_STRING, "", ""},
        {DT_EXPRESSION, "a + b * 2", "a + b * 2"},
        {DT_SMSG, "S1F1_REQ", "S1F1_REQ"},
        {DT_SMSGID, "12", "12"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(API_get_dt_name(r.type)) + " '" + r.text + "'");
        unsigned char value[DT_TEXT_AREA] = {0};
        EXPECT_EQ(0, string_to_data(r.type, value, r.text));
        char shown[DT_TEXT_OUT];
        data_to_string(r.type, shown, value);
        EXPECT_STREQ(r.shown, shown);

        // The shown text parses back to the same value.
        unsigned char again[DT_TEXT_AREA] = {0};
        API_string_to_data(r.type, again, shown);
        EXPECT_EQ(0, memcmp(value, again, sizeof value));

        // make_data_value stores the same value into element 2 of an area.
        unsigned char *area = (unsigned char *)make_data_area(r.type, 4);
        bool text = API_char_type_check(r.type) == 0;
        // Text types and CHAR hold a single value at offset 0. Number types are written at element
        // 2, offset 2 × length.
        int at = (text || r.type == DT_CHAR) ? 0 : 2;
        make_data_value(r.type, (std::string("\"") + r.text + "\"").c_str(), area, at);
        char from_area[DT_TEXT_OUT];
        data_to_string(r.type, from_area, area + at * get_dt_length(r.type));
        // make_data_value keeps no message names.
        bool kept = r.type != DT_SMSG && r.type != DT_SMSGID;
        EXPECT_STREQ(kept ? r.shown : "", from_area);
        k_free(area);
    }
}

// Unknown type 99 and types without a parser leave the area untouched and show an empty text.
TEST(ValueConversion, TypesWithoutAConversionLeaveEverythingAlone) {
    for (int type : std::vector<int>{DT_STRLIST, DT_T_DATA, DT_FILE, DT_JUDGE, DT_L, DT_B, DT_A, DT_U4, DT_D, 99}) {
        SCOPED_TRACE(type);
        unsigned char value[16];
        memset(value, 0xAA, sizeof value);
        string_to_data(type, value, "12");
        for (unsigned char b : value)
            EXPECT_EQ(0xAA, b);
        char out[DT_TEXT_OUT] = "junk";
        data_to_string(type, out, value);
        EXPECT_STREQ("", out);
    }
}

// Each output stays below DT_TEXT_OUT, the returned length equals strlen, bytes past DT_TEXT_OUT
// keep 0x5A, and atof reads back the value within a relative error of 1e-6.
TEST(ValueConversion, LargeDoublesFitTheTextBuffer) {
    for (double d : {1e300, -1.7976931348623157e308, 1e-300, 123456789012345678.0}) {
        char out[DT_TEXT_OUT + 16];
        memset(out, 0x5A, sizeof out);
        int len = data_to_string(DT_DOUBLE, out, &d);
        EXPECT_LT(len, DT_TEXT_OUT);
        EXPECT_EQ((size_t)len, strlen(out));
        for (size_t i = DT_TEXT_OUT; i < sizeof out; i++)
            ASSERT_EQ(0x5A, (unsigned char)out[i]);
        double back = atof(out);
        EXPECT_NEAR(d, back, std::fabs(d) * 1e-6 + 1e-6) << out;
    }
}

// Every text store stops at its type's capacity: guard bytes after it stay.
TEST(ValueConversion, TextStoresNeverPassTheirArea) {
    struct row {
        const char *op;
        int type;
        int cap;
    } rows[] = {
        {"string_to_data", DT_STRING, 256},    {"string_to_data", DT_EXPRESSION, 255},
        {"string_to_data", DT_SMSG, 255},      {"string_to_data", DT_SMSGID, 255},
        {"make_data_value", DT_STRING, 256},   {"make_data_value", DT_EXPRESSION, 255},
        {"copy_data", DT_STRING, 256},         {"copy_data", DT_T_DATA, 64},
        {"copy_data", DT_EXPRESSION, 255},     {"copy_data", DT_SMSG, 255},
        {"copy_data", DT_SMSGID, 255},         {"copy_BE_LE", DT_STRING, 256},
        {"copy_BE_LE", DT_T_DATA, 64},         {"get_a_data", DT_STRING, 256},
        {"get_a_data", DT_T_DATA, 64},         {"get_a_data", DT_A, 255},
    };
    // Guard bytes after the capacity must still hold 0xEE after every store.
    const int kGuard = 64;
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.op) + " " + API_get_dt_name(r.type) + std::to_string(r.type));
        for (int pass = 0; pass < 2; pass++) {
            // A long text, then one whose last fitting place holds a
            // two-byte character: it is left out, never split.
            std::string text = pass == 0 ? std::string(600, 'w')
                                         : std::string((size_t)r.cap - 2, 'w') + "表x";
            // A store keeps cap - 1 bytes plus the terminator. In the second pass, the character
            // at the last place is dropped together with the x after it, leaving only the cap - 2
            // w's.
            std::string expect = pass == 0 ? std::string((size_t)r.cap - 1, 'w')
                                           : std::string((size_t)r.cap - 2, 'w');
            // get_a_data and copy_BE_LE read a stored area: give them one full to the brim.
            std::vector<char> src(text.begin(), text.end());
            src.push_back('\0');
            std::vector<unsigned char> area((size_t)r.cap + kGuard, 0xEE);
            std::string op = r.op;
            if (op == "string_to_data")
                string_to_data(r.type, area.data(), text.c_str());
            else if (op == "make_data_value")
                make_data_value(r.type, text.c_str(), area.data(), 0);
            else if (op == "copy_data")
                copy_data(r.type, area.data(), text.c_str(), 0);
            else if (op == "copy_BE_LE")
                copy_BE_LE(r.type, area.data(), src.data(), (int)text.size());
            else
                get_a_data(r.type, src.data(), area.data());
            // These two read a full source, so only the bound on the written length is checked.
            if (op == "copy_BE_LE" || op == "get_a_data") {
                // The reader stops at the type's capacity whatever follows.
                size_t n = strlen((char *)area.data());
                EXPECT_LT(n, (size_t)r.cap);
            } else {
                EXPECT_EQ(expect, std::string((char *)area.data()));
            }
            for (int i = r.cap; i < r.cap + kGuard; i++)
                ASSERT_EQ(0xEE, area[(size_t)i]) << "overrun at " << i;
        }
    }
}

// The quotes around "-7" are removed, and elements 0 and 2 keep the zeros of the fresh area.
TEST(ValueArea, MakeDataValueStripsQuotesAndFillsElements) {
    int16_t *words = (int16_t *)make_data_area(DT_INT16, 4);
    make_data_value(DT_INT16, "\"-7\"", words, 1);
    make_data_value(DT_INT16, "0x10", words, 3);
    EXPECT_EQ(0, words[0]);
    EXPECT_EQ(-7, words[1]);
    EXPECT_EQ(0, words[2]);
    EXPECT_EQ(16, words[3]);
    k_free(words);

    uint64_t *wide = (uint64_t *)make_data_area(DT_UINT64, 2);
    // UINT64 parses its own 0x-prefixed output, and also plain decimal.
    make_data_value(DT_UINT64, "0x0000000000000010", wide, 1);  // as data_to_string writes it
    EXPECT_EQ(16u, wide[1]);
    make_data_value(DT_UINT64, "42", wide, 0);
    EXPECT_EQ(42u, wide[0]);
    k_free(wide);

    char *chars = (char *)make_data_area(DT_CHAR, 1);
    // CHAR keeps the first character of the text. Index 300 is past the 256-byte area, so nothing
    // is written, and the zero fill ends the text after "xq".
    make_data_value(DT_CHAR, "xyz", chars, 0);
    make_data_value(DT_CHAR, "\"q\"", chars, 1);
    make_data_value(DT_CHAR, "z", chars, 300);  // outside the 256-byte area: nothing
    EXPECT_STREQ("xq", chars);
    k_free(chars);

    // Types that hold no parsed value store nothing.
    unsigned char junk[300];
    memset(junk, 0xAA, sizeof junk);
    for (int type : {DT_T_DATA, DT_FILE, DT_JUDGE, DT_SMSG, DT_L, DT_A})
        make_data_value(type, "text", junk, 0);
    for (unsigned char b : junk)
        ASSERT_EQ(0xAA, b);
}

// Text without quotes is stored with quotes added, and size counts the terminator: "\"abc\"" is 5
// + 1 = 6. Text that is already quoted is kept as it is, and an empty text becomes "\"\"" with
// size 3. The caller frees each text and then the list.
TEST(ValueArea, StrlistElementsHoldQuotedTexts) {
    strlist_elem *list = (strlist_elem *)make_data_area(DT_STRLIST, 3);
    make_data_value(DT_STRLIST, "abc", list, 1);
    ASSERT_NE(nullptr, list[1].text);
    EXPECT_EQ(6, list[1].size);
    EXPECT_STREQ("\"abc\"", list[1].text);
    EXPECT_EQ(nullptr, list[0].text);
    EXPECT_EQ(nullptr, list[2].text);

    make_data_value(DT_STRLIST, "\"a much longer text 表\"", list, 1);
    EXPECT_STREQ("\"a much longer text 表\"", list[1].text);
    EXPECT_EQ((int)strlen(list[1].text) + 1, list[1].size);
    make_data_value(DT_STRLIST, "", list, 2);
    EXPECT_STREQ("\"\"", list[2].text);
    EXPECT_EQ(3, list[2].size);
    for (int i = 0; i < 3; i++)
        k_free(list[i].text);
    k_free(list);
}

// copy_data writes one element at index 2, offset 2 × width, and only for the twelve main number
// types. get_a_data reads one element of the type's width: 1 byte for B, S1 and U1, 4 for F, 8 for
// D, and nothing for STRLIST, L, S2 and U8.
TEST(ValueArea, CopyAndGetMoveExactlyOneElement) {
    struct row {
        int type;
        int width;  // bytes copy_data writes, get_a_data reads (0: none)
        int get_width;
    } rows[] = {
        {DT_CHAR, 1, 1},    {DT_INT8, 1, 1},    {DT_UINT8, 1, 1},  {DT_INT16, 2, 2},
        {DT_UINT16, 2, 2},  {DT_INT32, 4, 4},   {DT_UINT32, 4, 4}, {DT_FLOAT, 4, 4},
        {DT_BOOLEAN, 4, 4}, {DT_INT64, 8, 8},   {DT_UINT64, 8, 8}, {DT_DOUBLE, 8, 8},
        {DT_B, 0, 1},       {DT_S1, 0, 1},      {DT_U1, 0, 1},     {DT_F, 0, 4},
        {DT_D, 0, 8},       {DT_STRLIST, 0, 0}, {DT_FILE, 0, -1},  {DT_JUDGE, 0, -1},
        {DT_L, 0, 0},       {DT_S2, 0, 0},      {DT_U8, 0, 0},
    };
    const unsigned char src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (const row &r : rows) {
        SCOPED_TRACE(r.type);
        unsigned char area[32];
        memset(area, 0xCC, sizeof area);
        copy_data(r.type, area, src, 2);
        for (int i = 0; i < 32; i++) {
            bool inside = r.width > 0 && i >= 2 * r.width && i < 3 * r.width;
            ASSERT_EQ(inside ? src[i - 2 * r.width] : 0xCC, area[i]) << i;
        }
        if (r.get_width < 0)
            continue;  // text types: see the text tests
        unsigned char out[16];
        memset(out, 0xCC, sizeof out);
        get_a_data(r.type, src, out);
        for (int i = 0; i < 16; i++)
            ASSERT_EQ(i < r.get_width ? src[i] : 0xCC, out[i]) << i;
    }
}

// Bytes are reversed within each whole element of the type's length across n bytes, and a trailing
// partial group is left as it was. For example, UINT16 with n = 3 writes 2, 1 and leaves byte 2
// untouched. UINT8 is copied unchanged.
TEST(ValueArea, ByteOrderChangeByGroups) {
    const unsigned char src[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    struct row {
        int type;
        int n;
        std::vector<int> expect;  // -1: untouched
    } rows[] = {
        {DT_UINT8, 3, {1, 2, 3, -1}},
        {DT_INT16, 6, {2, 1, 4, 3, 6, 5, -1}},
        {DT_UINT16, 3, {2, 1, -1, -1}},
        {DT_INT32, 8, {4, 3, 2, 1, 8, 7, 6, 5, -1}},
        {DT_FLOAT, 6, {4, 3, 2, 1, -1, -1}},
        {DT_BOOLEAN, 4, {4, 3, 2, 1, -1}},
        {DT_DOUBLE, 8, {8, 7, 6, 5, 4, 3, 2, 1, -1}},
        {DT_UINT64, 10, {8, 7, 6, 5, 4, 3, 2, 1, -1, -1}},
        {DT_L, 8, {-1, -1}},
        {DT_STRLIST, 8, {-1, -1}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.type);
        unsigned char dst[16];
        memset(dst, 0xCC, sizeof dst);
        copy_BE_LE(r.type, dst, src, r.n);
        for (size_t i = 0; i < r.expect.size(); i++)
            EXPECT_EQ(r.expect[i] < 0 ? 0xCC : r.expect[i], dst[i]) << i;
    }
    // In place, as the callers turn item data around.
    unsigned char both[4] = {0x12, 0x34, 0x56, 0x78};
    copy_BE_LE(DT_UINT32, both, both, 4);
    uint32_t v;
    memcpy(&v, both, 4);
    EXPECT_EQ(0x12345678u, v);
}

// Fields are split by commas or blanks and written as big-endian elements of the code's type
// within size bytes. With 0xA8 (UINT16), 258 becomes 01 02, and an element that does not fit in
// full is left zero.
TEST(ItemData, ListIntoBigEndianElements) {
    struct row {
        const char *text;
        int code;
        int size;
        std::vector<int> expect;
    } rows[] = {
        {"1,2,258", 0xA8, 6, {0, 1, 0, 2, 1, 2}},
        {"1", 0xA8, 6, {0, 1, 0, 0, 0, 0}},          // missing fields stay zero
        {"1,2,3,4", 0xA4, 2, {1, 2, 0xEE}},          // extra fields are not stored
        {"-1,16", 0x70, 8, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x10}},
        {"7", 0xA8, 3, {0, 7, 0, 0xEE}},             // a partial element stays zero
        {"1 0 1", 0x24, 3, {1, 0, 1}},               // blanks separate as commas do
        {" 1,  2\t3 ", 0xA4, 3, {1, 2, 3}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.text);
        unsigned char out[32];
        memset(out, 0xEE, sizeof out);
        EXPECT_EQ(0, API_set_item_data_blk(r.text, out, r.code, r.size));
        for (size_t i = 0; i < r.expect.size(); i++)
            EXPECT_EQ(r.expect[i], out[i]) << i;
    }
    unsigned char untouched[4] = {9, 9, 9, 9};
    // A size of 0 writes nothing.
    API_set_item_data_blk("5", untouched, 0xA4, 0);
    EXPECT_EQ(9, untouched[0]);

    unsigned char ascii[8];
    memset(ascii, 0xEE, sizeof ascii);
    // The ASCII code 0x40 takes the whole text as one value, commas included, and pads it with
    // blanks to size bytes.
    API_set_item_data_blk("AB,C", ascii, 0x40, 5);
    EXPECT_EQ(0, memcmp("AB,C ", ascii, 5));  // one value, padded
    EXPECT_EQ(0xEE, ascii[5]);
}

// A number item against a STRING, CHAR or STRLIST variable fails with -1 and one log line naming
// the variable. Character items, number-to-number pairs and EXPRESSION variables pass, and nothing
// is logged for them.
TEST_F(gui_test, ItemTypeAgainstVariableType) {
    struct row {
        int item, var, result;
    } rows[] = {
        {DT_INT32, DT_STRING, -1}, {DT_UINT8, DT_CHAR, -1},   {DT_DOUBLE, DT_STRLIST, -1},
        {DT_CHAR, DT_STRING, 0},   {DT_STRING, DT_CHAR, 0},   {DT_INT32, DT_INT16, 0},
        {DT_CHAR, DT_INT32, 0},    {DT_FLOAT, DT_EXPRESSION, 0},
    };
    for (const row &r : rows) {
        // The log is cleared for every row, so the count check sees only that row's call.
        g().log.reset();
        EXPECT_EQ(r.result, API_ck_item_data_type(r.item, r.var, "V1")) << r.item << "/" << r.var;
        if (r.result < 0)
            EXPECT_TRUE(g().log.contains("    !! V1 : ｱｲﾃﾑﾃﾞｰﾀﾀｲﾌﾟ, 変数ﾃﾞｰﾀﾀｲﾌﾟｴﾗｰ"));
        else
            EXPECT_EQ(0u, g().log.count());
    }
}
