// Field splitters: every mode, quoting, comments, ranges, sign items,
// two-byte characters and the bounds of the work buffer and item table.
#include "tvx_harness.h"
#include "tvxcore.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

namespace {

using Items = std::vector<std::string>;

// -1 selects get_str_field_item with flag 0, -2 with flag 1.
Items split(int mode, const std::string &text, const char *seps, int max_items = 16,
            int max_len = 64) {
    // The splitters write into the line they are given (the comment test sees its second slash
    // replaced), so they get this private, writable copy.
    std::string line = text;
    // One slot more than max_items is allocated, so any write past the last allowed item lands in
    // a slot the test can check.
    std::vector<char *> items((size_t)max_items + 1, nullptr);
    char sentinel = 0;
    // The extra slot holds the address of a local byte; if it still points there after the call,
    // no item was stored at index max_items.
    items[(size_t)max_items] = &sentinel;
    int n;
    // Negative modes pick get_str_field_item, with flag 0 for -1 and flag 1 for -2; any other mode
    // goes to API_get_field_item_common unchanged.
    if (mode < 0)
        n = get_str_field_item(mode == -1 ? 0 : 1, &line[0], items.data(), seps, max_items,
                               max_len);
    else
        n = API_get_field_item_common(mode, &line[0], items.data(), seps, max_items, max_len);
    // The returned count must never exceed the table size asked for.
    EXPECT_LE(n, max_items);
    EXPECT_EQ(items[(size_t)max_items], &sentinel) << "item table overrun";
    Items out;
    for (int i = 0; i < n; i++) {
        EXPECT_NE(items[(size_t)i], nullptr);
        // max_len counts bytes, not characters, so a two-byte character takes two of them.
        EXPECT_LE((int)strlen(items[(size_t)i]), max_len);
        out.push_back(items[(size_t)i]);
    }
    // free_item_mem must release the first n items and set each slot back to null, which the next
    // loop checks.
    free_item_mem(items.data(), n);
    for (int i = 0; i < n; i++) EXPECT_EQ(items[(size_t)i], nullptr);
    return out;
}

// The command set adds comma and parentheses to the property set, so "SEND(1, 2)" splits on them
// while property lines keep commas as text.
const char *kCmdSeps = " ,={}()\t";
const char *kPropSeps = " ={}\t";

// One row of the table: a label for failure traces, the mode, the input line, the separator set
// and the items expected.
struct split_case {
    const char *what;
    int mode;
    std::string line;
    const char *seps;
    Items expected;
};

// Two-byte characters whose second byte is a backslash; raw pairs whose
// second byte is a double quote or a comma.
const std::string kHyo = "表";          // 0x95 0x5C
// Like kHyo, a two-byte character whose second byte is a backslash, so a splitter that reads it as
// an escape would join or break fields wrongly.
const std::string kSo = "ソ";           // 0x83 0x5C
// The lead byte followed by a double quote byte, used to show that such a trail byte does not open
// or close quoted text.
const std::string kLeadQuote = "\x83\x22";
// The lead byte followed by a comma byte, used to show that such a trail byte is not taken as a
// separator in mode 3.
const std::string kLeadComma = "\x83\x2C";

TEST(FieldSplit, Table) {
    // These asserts stop the table if the literals were not stored as the expected two-byte
    // sequences, since every two-byte case depends on those exact bytes.
    ASSERT_EQ(kHyo, std::string("\x95\x5C"));
    ASSERT_EQ(kSo, std::string("\x83\x5C"));
    // Read across rows, modes differ: only modes 0 and 1 split ".." into its own item; mode 3
    // keeps quotes, keeps "//" as text and gives " " for an empty field; a "0" item goes before a
    // leading "+" in modes 0, 3 and 5, and before "-" only in mode 1, and there also after "("
    // unless "(" is the first item; get_str_field_item keeps quotes and adds no "0".
    const split_case cases[] = {
        // Separators: items of their own, blanks skipped, ',' consumed.
        {"block head", 0, "A = B {", kPropSeps, {"A", "=", "B", "{"}},
        {"no blanks around separators", 0, "NAME=TYPE{", kPropSeps, {"NAME", "=", "TYPE", "{"}},
        {"command args", 0, "SEND(1, 2)", kCmdSeps, {"SEND", "(", "1", "2", ")"}},
        {"leading blanks and tabs", 0, " \t A\tB ", kPropSeps, {"A", "B"}},
        {"empty line", 0, "", kPropSeps, {}},
        {"blanks only", 0, "   ", kPropSeps, {}},
        {"empty between commas dropped", 0, "P,,5", ",", {"P", "5"}},
        {"mode 3 empty between commas", 3, "P,,5", ",", {"P", " ", "5"}},
        {"mode 3 leading comma", 3, ",A", ",", {" ", "A"}},
        {"mode 3 blanks after comma", 3, "a, b ,c", ",", {"a", "b", "c"}},
        // Quotes.
        {"quoted blanks and commas", 0, "X \"a b, c\" Y", kCmdSeps, {"X", "a b, c", "Y"}},
        {"quoted in mode 3 kept", 3, "P,\"a, b\",Q", ",", {"P", "\"a, b\"", "Q"}},
        {"quoted separators", 0, "A=\"x = {y}\"", kPropSeps, {"A", "=", "x = {y}"}},
        {"quoted comment and range", 0, "\"a//b 1..5\" c", kPropSeps, {"a//b 1..5", "c"}},
        {"escaped quote inside quotes", 0, "\"say \\\"hi there\\\"\" d", kPropSeps,
         {"say \\\"hi there\\\"", "d"}},
        {"empty quoted text", 0, "A \"\" B", kPropSeps, {"A", "", "B"}},
        {"quote inside a field", 0, "ab\"c d\"e f", kPropSeps, {"ab\"c d\"e", "f"}},
        // Backslash units.
        {"escaped blank", 0, "a\\ b c", kPropSeps, {"a\\ b", "c"}},
        {"escaped comma", 3, "a\\,b,c", ",", {"a\\,b", "c"}},
        {"hex escape unit", 0, "\\x41=b", kPropSeps, {"\\x41", "=", "b"}},
        {"doubled backslash", 0, "C:\\\\dir\\\\ x", kPropSeps, {"C:\\\\dir\\\\", "x"}},
        // Comments.
        {"comment after fields", 0, "A B // note", kPropSeps, {"A", "B"}},
        {"comment inside a field", 0, "A//x y", kPropSeps, {"A"}},
        {"comment at line start", 0, "// all", kPropSeps, {}},
        {"mode 3 keeps //", 3, "A//x,B", ",", {"A//x", "B"}},
        {"single slash is text", 0, "a/b c", kPropSeps, {"a/b", "c"}},
        // Ranges.
        {"mode 0 range", 0, "1..5", kCmdSeps, {"1", "..", "5"}},
        {"mode 1 range", 1, "1..5", kCmdSeps, {"1", "..", "5"}},
        {"mode 5 no range", 5, "1..5", kCmdSeps, {"1..5"}},
        {"mode 2 no range", 2, "1..5", kCmdSeps, {"1..5"}},
        {"mode 3 no range", 3, "1..5", ",", {"1..5"}},
        {"single dot is text", 0, "1.5", kCmdSeps, {"1.5"}},
        // Sign items.
        {"mode 1 minus first", 1, "-5", kCmdSeps, {"0", "-5"}},
        {"mode 0 minus first", 0, "-5", kCmdSeps, {"-5"}},
        {"plus first in mode 0", 0, "+5", kCmdSeps, {"0", "+5"}},
        {"plus first in mode 5", 5, "+5", kCmdSeps, {"0", "+5"}},
        {"plus first in mode 3", 3, "+5", ",", {"0", "+5"}},
        {"minus after ( not first", 1, "F(-5)", kCmdSeps, {"F", "(", "0", "-5", ")"}},
        {"minus after ( that is first", 1, "(-5)", kCmdSeps, {"(", "-5", ")"}},
        {"minus after other item", 1, "A -5", kCmdSeps, {"A", "-5"}},
        // Line ends.
        {"CR LF ends the line", 0, "A B\r\nC", kPropSeps, {"A", "B"}},
        {"LF ends a field", 5, "AB\nC", kPropSeps, {"AB"}},
        {"mode 2 keeps CR LF", 2, "A\rB C\n", " \t", {"A\rB", "C\n"}},
        {"mode 3 CR ends the line", 3, "A,B\r\n", ",", {"A", "B"}},
        // Two-byte characters: the second byte is never a backslash, quote or
        // separator.
        {"trail backslash before blank", 0, kHyo + " X", kPropSeps, {kHyo, "X"}},
        {"trail backslash before quote", 0, kSo + "\"a b\"", kPropSeps, {kSo + "\"a b\""}},
        {"trail backslash at end", 0, "A=" + kHyo, kPropSeps, {"A", "=", kHyo}},
        {"trail backslash before comment", 0, kSo + "//c", kPropSeps, {kSo}},
        {"trail quote not a quote", 0, "X" + kLeadQuote + " Y", kPropSeps,
         {"X" + kLeadQuote, "Y"}},
        {"trail comma not a separator", 3, "A" + kLeadComma + "B,C", ",",
         {"A" + kLeadComma + "B", "C"}},
        {"trail quote inside quotes", 0, "\"" + kLeadQuote + " x\" y", kPropSeps,
         {kLeadQuote + " x", "y"}},
        {"quoted pair stripped", 0, "\"" + kLeadQuote + "\" Z", kPropSeps, {kLeadQuote, "Z"}},
        {"unclosed quote ending in a pair", 0, "\"a" + kLeadQuote, kPropSeps,
         {"\"a" + kLeadQuote}},
        {"backslash before a pair", 0, "\\" + kHyo + " n", kPropSeps, {"\\" + kHyo, "n"}},
        {"lead byte last in line", 0, "A \x95", kPropSeps, {"A", "\x95"}},
        // get_str_field_item: quotes kept, no sign items, comment by flag.
        {"str pieces", -1, "\"a+b\" + x // c", "+", {"\"a+b\"", "+", "x"}},
        {"str no sign item", -1, "+ \"a\"", "+", {"+", "\"a\""}},
        {"mode 0 sign item for comparison", 0, "+ a", "+", {"0", "+", "a"}},
        {"str flag 1 keeps //", -2, "\"a\" + b//c", "+", {"\"a\"", "+", "b//c"}},
        {"str escaped quote", -1, "\"x\\\"+y\" + z", "+", {"\"x\\\"+y\"", "+", "z"}},
        {"str pair with trail quote", -1, "\"" + kLeadQuote + "+\"+w", "+",
         {"\"" + kLeadQuote + "+\"", "+", "w"}},
    };
    // Every row runs with the split defaults of 16 items and 64 bytes per item.
    for (const split_case &c : cases) {
        // SCOPED_TRACE adds the row's label to any failure inside this iteration.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(split(c.mode, c.line, c.seps), c.expected);
    }
}

// Each wrapper is run on two probe lines: "1..5" shows whether ranges are split and "-5" whether a
// "0" item is put before a leading minus.
TEST(FieldSplit, NamedVariantsPickTheirMode) {
    struct variant {
        const char *what;
        // All four wrappers share this shape: line, item table, separators, max items, max bytes
        // per item.
        int (*fn)(char *, char **, const char *, int, int);
        Items range;   // "1..5"
        Items minus;   // "-5"
    };
    const variant variants[] = {
        {"get_field_item", get_field_item, {"1", "..", "5"}, {"-5"}},
        {"get_field_item_v", get_field_item_v, {"1", "..", "5"}, {"0", "-5"}},
        {"get_msg_field_item", get_msg_field_item, {"1..5"}, {"-5"}},
        {"get_field_item_c", get_field_item_c, {"1..5"}, {"-5"}},
    };
    for (const variant &v : variants) {
        SCOPED_TRACE(v.what);
        for (int k = 0; k < 2; k++) {
            // k = 0 runs the range probe and k = 1 the minus probe, matching the two expected
            // lists in each variant.
            std::string line = k == 0 ? "1..5" : "-5";
            // Zero-initialised so the slots the call does not fill stay null for free_item_mem.
            char *items[8] = {};
            int n = v.fn(&line[0], items, kCmdSeps, 8, 32);
            // The items are copied into strings before free_item_mem releases them.
            Items got(items, items + n);
            EXPECT_EQ(got, k == 0 ? v.range : v.minus);
            free_item_mem(items, n);
        }
    }
    // Mode 2 takes CR LF as text, the others end the line there.
    std::string line = "A\r\nB";
    char *items[4] = {};
    // With a blank as the only separator, CR LF is neither a separator nor a line end in this
    // mode, so the whole line is one item.
    int n = get_msg_field_item(&line[0], items, " ", 4, 16);
    ASSERT_EQ(n, 1);
    EXPECT_STREQ(items[0], "A\r\nB");
    free_item_mem(items, n);
}

// The comment is cut by writing into the caller's buffer, not only by leaving it out of the items.
TEST(FieldSplit, CommentIsCutInTheLine) {
    std::string line = "A B // note";
    char *items[4] = {};
    int n = get_field_item(&line[0], items, kPropSeps, 4, 16);
    EXPECT_EQ(n, 2);
    // In "A B // note" the slashes are at indices 4 and 5; the second is overwritten with '\n'
    // while the first and everything before it stay.
    EXPECT_EQ(line[5], '\n');
    EXPECT_EQ(line.substr(0, 5), "A B /");
    free_item_mem(items, n);

    std::string kept = "A//x";
    // The table can be reused because free_item_mem set every slot it freed back to null.
    n = API_get_field_item_common(3, &kept[0], items, ",", 4, 16);
    // Mode 3 treats "//" as text, so its buffer comes back byte for byte.
    EXPECT_EQ(kept, "A//x");
    free_item_mem(items, n);
}

TEST(FieldSplit, BoundsOfFieldAndItemTable) {
    // A field never holds more than max_len bytes; the rest goes on.
    EXPECT_EQ(split(0, "ABCDEFGHIJ", kPropSeps, 8, 4), (Items{"ABCD", "EFGH", "IJ"}));
    // A two-byte character that would not fit starts the next field.
    EXPECT_EQ(split(0, "AB" + kHyo + "C", kPropSeps, 8, 3), (Items{"AB", kHyo + "C"}));
    // With max_len 5, two of these two-byte characters take 4 bytes; a third would make 6, so it
    // starts the second item.
    EXPECT_EQ(split(0, kSo + kSo + kSo, kPropSeps, 8, 5), (Items{kSo + kSo, kSo}));
    // A long quoted part is cut at max_len too.
    EXPECT_EQ(split(3, "\"abcdef\",g", ",", 8, 4), (Items{"\"abc", "def\"", "g"}));
    // A long line in a small buffer.
    std::string longline(5000, 'x');
    // 5000 bytes cut at 1000 make five full pieces before " y", but only the first 4 fit in the
    // table.
    Items got = split(0, longline + " y", kPropSeps, 4, 1000);
    ASSERT_EQ(got.size(), 4u);
    for (const std::string &s : got) EXPECT_EQ(s, std::string(1000, 'x'));
    // Items beyond max_items are not stored.
    EXPECT_EQ(split(0, "A B C D E", kPropSeps, 3, 8), (Items{"A", "B", "C"}));
    // The sign item takes the last place.
    EXPECT_EQ(split(1, "-5 X", kCmdSeps, 1, 8), (Items{"0"}));
    // "-5" first in mode 1 gives "0" then "-5"; with one slot only the "0" is stored, with two
    // both are.
    EXPECT_EQ(split(1, "-5 X", kCmdSeps, 2, 8), (Items{"0", "-5"}));
    // A range item needs two bytes of room.
    EXPECT_EQ(split(0, "1..5", kCmdSeps, 8, 1), (Items{"1", ".", ".", "5"}));
    // Nothing to do.
    char *items[2] = {};
    std::string line = "A B";
    // A max_items of 0 or a max_len of 0 returns 0 and leaves the table untouched, as the null in
    // items[0] shows.
    EXPECT_EQ(get_field_item(&line[0], items, kPropSeps, 0, 8), 0);
    EXPECT_EQ(get_field_item(&line[0], items, kPropSeps, 2, 0), 0);
    EXPECT_EQ(items[0], nullptr);
}

TEST(FieldSplit, ItemsAreReleasedAndWorkBufferFreed) {
    // Counters of heap calls and live blocks before the split, so the test can show that
    // everything made during it is released.
    const int64_t a0 = tvx_test::heap_allocs(), live0 = tvx_test::live_blocks();
    std::string line = "NAME = TYPE { \"q w\" 1..5 -7 // c";
    char *items[16] = {};
    int n = get_field_item_v(&line[0], items, kCmdSeps, 16, 64);
    // NAME, =, TYPE, {, q w, 1, .., 5 and -7 make 9: mode 1 adds no "0" because the minus follows
    // an ordinary item, and the comment adds none.
    EXPECT_EQ(n, 9);
    // A null in the list is passed over.
    k_free_ptr((void **)&items[2]);
    free_item_mem(items, n);
    for (char *p : items) EXPECT_EQ(p, nullptr);
    // Back to the starting live count means the items and any work buffer the splitter used were
    // all freed.
    EXPECT_EQ(tvx_test::live_blocks(), live0);
    // At least one allocation happened, so the balanced live count is not met trivially.
    EXPECT_GT(tvx_test::heap_allocs() - a0, 0);
}

}  // namespace
