// Character classes, case and trimming helpers, number parsers, escape and
// file-name coders and the editor line checks, with two-byte characters
// whose second byte is a backslash, a double quote or a comma.
#include "tvxcore.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

namespace {

// Checks the tvxcore text helpers with Google Test, mostly as tables of rows that a loop feeds to
// each helper and compares with the expected string or number. The constants above are two-byte
// characters whose second byte equals an ASCII delimiter, so each test can show whether a helper
// treats the pair as one character or acts on its trail byte. In-place helpers run through
// in_place, which copies the input into a padded, zero-filled buffer so any growth or terminator
// stays inside owned memory. The tests share no state and can run in any order.
const std::string kHyo = "表";  // 0x95 0x5C
const std::string kSo = "ソ";   // 0x83 0x5C
const std::string kLeadQuote = "\x83\x22";
const std::string kLeadComma = "\x83\x2C";
// A trail byte of 'a' separates pair-aware case changes, which leave it alone, from byte-wise
// ones, which turn it into 0x41.
const std::string kDi = "ヂ";   // 0x83 0x61: second byte is 'a'

// Runs an in-place helper on a copy with room to spare.
std::string in_place(void (*fn)(char *), const std::string &s) {
    // The vector starts with no terminator; the resize below adds 16 zero bytes that end the
    // string and leave room for helpers that lengthen it, such as double_quoted_str adding two
    // quotes.
    std::vector<char> buf(s.begin(), s.end());
    buf.resize(s.size() + 16, 0);
    fn(buf.data());
    // Building the string stops at the first NUL, so any bytes the helper leaves after its own
    // terminator are ignored.
    return buf.data();
}

TEST(SjisText, CharacterClasses) {
    struct row {
        // After the character, each row holds the expected result of the five checks in column
        // order: 0 means the character passes, 1 that it fails. For example '_' fails n_ck and
        // a_ck but passes an_ck, '@' passes only an_at_ck, and the lead byte 0x95 fails all five.
        int c, n, a, an, an_at, x;
    };
    const row rows[] = {
        {'0', 0, 1, 0, 0, 0}, {'9', 0, 1, 0, 0, 0}, {'A', 1, 0, 0, 0, 0},
        {'F', 1, 0, 0, 0, 0}, {'G', 1, 0, 0, 0, 1}, {'Z', 1, 0, 0, 0, 1},
        {'a', 1, 0, 0, 0, 0}, {'f', 1, 0, 0, 0, 0}, {'g', 1, 0, 0, 0, 1},
        {'z', 1, 0, 0, 0, 1}, {'_', 1, 1, 0, 0, 1}, {'#', 1, 1, 0, 0, 1},
        {'@', 1, 1, 1, 0, 1}, {' ', 1, 1, 1, 1, 1}, {'/', 1, 1, 1, 1, 1},
        {':', 1, 1, 1, 1, 1}, {'`', 1, 1, 1, 1, 1}, {'[', 1, 1, 1, 1, 1},
        {0x95, 1, 1, 1, 1, 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.c);
        EXPECT_EQ(n_ck(r.c), r.n);
        EXPECT_EQ(a_ck(r.c), r.a);
        EXPECT_EQ(an_ck(r.c), r.an);
        EXPECT_EQ(an_at_ck(r.c), r.an_at);
        EXPECT_EQ(x_ck(r.c), r.x);
    }
    // atx gives the value of a hex digit in either case, so 'a' and 'F' give 10 and 15.
    EXPECT_EQ(atx('0'), 0);
    EXPECT_EQ(atx('9'), 9);
    EXPECT_EQ(atx('a'), 10);
    EXPECT_EQ(atx('F'), 15);
    EXPECT_EQ(ck_term('\n'), 0);
    EXPECT_EQ(ck_term('!'), 0);
    EXPECT_EQ(ck_term(-1), 0);
    EXPECT_EQ(ck_term('a'), 1);
    EXPECT_EQ(ck_term(0), 1);
    // A backslash comes back as itself (92); other letters come back as their control code c &
    // 0x1F, so 'A' (0x41) gives 1 and 'n' (0x6E) gives 14.
    EXPECT_EQ(ck_special_ch('\\'), 92);
    EXPECT_EQ(ck_special_ch('n'), 'n' & 0x1F);
    EXPECT_EQ(ck_special_ch('A'), 1);

    struct lead {
        int c, expected;
    };
    // Lead bytes are 0x81..0x9F and 0xE0..0xFC; each bound is paired with its outside neighbour,
    // and 0x5C is never a lead byte.
    const lead leads[] = {{0x40, 0}, {0x80, 0}, {0x81, 1}, {0x9F, 1}, {0xA0, 0}, {0xDF, 0},
                          {0xE0, 1}, {0xFC, 1}, {0xFD, 0}, {0x5C, 0}};
    for (const lead &l : leads) EXPECT_EQ(kanji_ck(l.c), l.expected) << l.c;
    // A plain char holding a lead byte is negative; it is still a lead byte.
    EXPECT_EQ(kanji_ck(kHyo[0]), 1);
}

TEST(SjisText, CaseChanges) {
    // Only 'a'..'z' change; neighbours such as '{' (just after 'z') and '@' (just before 'A') stay
    // as they are.
    EXPECT_EQ(lower_to_upper('a'), 'A');
    EXPECT_EQ(lower_to_upper('z'), 'Z');
    EXPECT_EQ(lower_to_upper('A'), 'A');
    EXPECT_EQ(lower_to_upper('{'), '{');
    EXPECT_EQ(upper_to_lower('Z'), 'z');
    EXPECT_EQ(upper_to_lower('@'), '@');

    // Pair-aware: the second byte of a character is never changed.
    EXPECT_EQ(in_place(lower_to_upper_str, "ab" + kDi + "cd"), "AB" + kDi + "CD");
    EXPECT_EQ(in_place(upper_to_lower_str, "AB" + kSo + "CD"), "ab" + kSo + "cd");
    // A lead byte as the last byte has no trail, so the helper must stop at the terminator instead
    // of skipping it as part of a pair.
    EXPECT_EQ(in_place(lower_to_upper_str, "x\x95"), "X\x95");

    // Byte by byte: to_upper changes every 'a'..'z', trail bytes too.
    char out[32];
    // kDi's trail byte 'a' is upper-cased too, giving 0x83 0x41.
    to_upper(out, ("a" + kDi).c_str());
    EXPECT_EQ(std::string(out), "A\x83\x41");
    char src[] = "MiXeD";
    to_lower(out, src);
    EXPECT_STREQ(out, "mixed");
    // src is expected to be lowered as well, so to_lower changes its source and not only out; a
    // string literal cannot be passed as its source.
    EXPECT_STREQ(src, "mixed");
}

TEST(SjisText, Trimmers) {
    struct row {
        const char *what;
        // The last three columns are the expected results of trim_leader, trim_trail and trim on
        // in.
        std::string in, leader, trail, both;
    };
    // "blanks only" shows trim_trail leaving one blank of "   " while trim_leader and trim empty
    // it. The trail rows end in a pair whose second byte is a backslash, quote or comma, so
    // trimming from the end must still find where the pair starts.
    const row rows[] = {
        {"plain", "  a b \t", "a b \t", "  a b", "a b"},
        {"tabs", "\t\tx\t", "x\t", "\t\tx", "x"},
        {"one blank", " ", "", " ", ""},
        {"blanks only", "   ", "", " ", ""},
        {"empty", "", "", "", ""},
        {"nothing to do", "abc", "abc", "abc", "abc"},
        {"trail backslash", " " + kHyo + " ", kHyo + " ", " " + kHyo, kHyo},
        {"trail quote", "\t" + kLeadQuote + "\t", kLeadQuote + "\t", "\t" + kLeadQuote, kLeadQuote},
        {"trail comma", "  " + kSo + kLeadComma + " ", kSo + kLeadComma + " ",
         "  " + kSo + kLeadComma, kSo + kLeadComma},
        {"newline is not a blank", " a\n ", "a\n ", " a\n", "a\n"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(in_place(trim_leader, r.in), r.leader);
        EXPECT_EQ(in_place(trim_trail, r.in), r.trail);
        // The lambda drops trim's return value so it fits in_place's void(char *) parameter.
        EXPECT_EQ(in_place([](char *s) { trim(s); }, r.in), r.both);
    }
    char s[] = "  x  ";
    // trim returns the pointer it was given.
    EXPECT_EQ(trim(s), s);
}

TEST(SjisText, LineEndsAndPadding) {
    struct row {
        std::string in, out;
    };
    // Every trailing "\n" or "\r\n" is removed, so "abc\n\n" becomes "abc"; a newline inside the
    // text, as in "a\nb", stays.
    const row rows[] = {
        {"abc\n", "abc"}, {"abc\r\n", "abc"}, {"abc\n\n", "abc"}, {"abc", "abc"},
        {"", ""},         {"\n", ""},         {"a\nb", "a\nb"},   {kHyo + "\r\n", kHyo},
    };
    for (const row &r : rows) EXPECT_EQ(in_place(cut_newline, r.in), r.out) << r.in;

    char buf[32] = "ab cd ef";
    // cut_space ends the string at its first blank if that blank lies within the first n bytes:
    // here the blank at index 2 is within 8, so "ab" is left. In buf2 the first blank is at index
    // 4, past 3, so nothing changes.
    cut_space(buf, 8);
    EXPECT_STREQ(buf, "ab");
    char buf2[32] = "abcd ef";
    cut_space(buf2, 3);
    EXPECT_STREQ(buf2, "abcd ef");

    char name[16];
    // Filling with 'Z' first shows that name_cpy writes its own terminator after the padding.
    memset(name, 'Z', sizeof name);
    // name_cpy makes exactly n characters: a short source is padded with blanks ("ab" becomes "ab
    // "), a long one is cut to n.
    name_cpy(name, "ab", 5);
    EXPECT_STREQ(name, "ab   ");
    name_cpy(name, "abcdefgh", 5);
    EXPECT_STREQ(name, "abcde");

    char e[16] = "ab";
    exp_str(e, 5);
    EXPECT_STREQ(e, "ab   ");
    // exp_str only lengthens; asking for 3 leaves the five-character string as it is.
    exp_str(e, 3);
    EXPECT_STREQ(e, "ab   ");

    // space_pad turns the NULs within the first 4 bytes (indexes 1 and 3) into blanks; the NUL at
    // index 5 lies beyond the count and stays, ending the string.
    char pad[6] = {'a', 0, 'b', 0, 'c', 0};
    space_pad(pad, 4);
    EXPECT_EQ(std::string(pad, 6), std::string("a b c\0", 6));
}

TEST(SjisText, DoubleQuotes) {
    struct row {
        const char *what;
        std::string in, stripped;
    };
    // One outer pair is removed only when the string both starts and ends with a real one-byte
    // quote. A lone quote or a quote on one end only is kept. When the final 0x22 is the trail of
    // a pair, the string counts as unquoted.
    const row rows[] = {
        {"two quotes", "\"\"", ""},
        {"quoted", "\"a b\"", "a b"},
        {"leading only", "\"abc", "\"abc"},
        {"trailing only", "abc\"", "abc\""},
        {"one quote", "\"", "\""},
        {"only the outer pair", "\"\"x\"\"", "\"x\""},
        {"closing byte is a trail byte", "\"a" + kLeadQuote, "\"a" + kLeadQuote},
        {"pair before the closing quote", "\"" + kLeadQuote + "\"", kLeadQuote},
        {"backslash trail before the quote", "\"" + kSo + "\"", kSo},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(in_place([](char *s) { strip_double_quote(s); }, r.in), r.stripped);
        EXPECT_EQ(in_place([](char *s) { API_strip_double_quote(s); }, r.in), r.stripped);
        // double_quoted_str is expected to strip any outer pair before adding one, so an already
        // quoted string does not gain a second pair; the two extra bytes fit in in_place's spare
        // room.
        EXPECT_EQ(in_place([](char *s) { double_quoted_str(s); }, r.in), "\"" + r.stripped + "\"");
        char out[64];
        // strcpy_woff copies with the outer quotes removed and returns its destination.
        EXPECT_EQ(strcpy_woff(out, r.in.c_str()), out);
        EXPECT_EQ(std::string(out), r.stripped);
    }
}

TEST(SjisText, SearchAndSplit) {
    // ck_char steps over pairs; scan_char does not.
    std::string s = "a" + kHyo + "\\b";
    // The bytes are 'a', 0x95, 0x5C, '\\', 'b'. ck_char steps over the pair at 1..2 and finds the
    // backslash at 3; scan_char stops at the trail byte at 2.
    EXPECT_EQ(ck_char(s.c_str(), '\\') - s.c_str(), 3);
    EXPECT_EQ(scan_char(s.c_str(), '\\') - s.c_str(), 2);
    std::string q = kLeadQuote + "\"";
    EXPECT_EQ(ck_char(q.c_str(), '"') - q.c_str(), 2);
    const char *abc = "abc";
    // Searching for 0 gives the terminator's address, not a null pointer.
    EXPECT_EQ(ck_char(abc, 0), abc + 3);
    EXPECT_EQ(ck_char(abc, 'z'), nullptr);
    EXPECT_EQ(scan_char(abc, 'z'), nullptr);
    std::string tail = "x\x95";  // a lead byte at the very end
    // The lone lead byte at index 1 makes ck_char step one byte, onto the terminator at index 2,
    // and not past it.
    EXPECT_EQ(ck_char(tail.c_str(), 0), tail.c_str() + 2);

    char c[] = "a.b.c";
    change_char(c, '.', '/');
    EXPECT_STREQ(c, "a/b/c");

    char left[64], right[64];
    char in1[] = "\"key=v=w\"";
    // The outer quotes are removed and the split is made at the first '='; later ones stay in
    // right. Success returns 0, and a missing separator returns -1.
    EXPECT_EQ(separate_str(in1, left, right, '='), 0);
    EXPECT_STREQ(left, "key");
    EXPECT_STREQ(right, "v=w");
    char in2[] = "novalue";
    EXPECT_EQ(separate_str(in2, left, right, '='), -1);
    std::string in3 = kSo + "\\x";
    // kSo's trail byte is not taken as the separator, so the split falls at the real backslash at
    // index 2.
    EXPECT_EQ(separate_str(&in3[0], left, right, '\\'), 0);
    EXPECT_EQ(std::string(left), kSo);
    EXPECT_STREQ(right, "x");
    std::string in4 = "a" + kLeadComma + "b,c";
    EXPECT_EQ(separate_str(&in4[0], left, right, ','), 0);
    EXPECT_EQ(std::string(left), "a" + kLeadComma + "b");
    EXPECT_STREQ(right, "c");

    struct name_row {
        const char *in, *file, *ext;
    };
    // The file part runs up to the first dot and the extension is everything after it. With no dot
    // the extension is three blanks; with a final dot it is empty.
    const name_row names[] = {
        {"prog.pro", "prog", "pro"}, {"noext", "noext", "   "}, {"a.b.c", "a", "b.c"},
        {".rc", "", "rc"},           {"x.", "x", ""},
    };
    for (const name_row &n : names) {
        char f[32], x[32];
        get_file_name(f, n.in);
        get_ext_name(x, n.in);
        EXPECT_STREQ(f, n.file) << n.in;
        EXPECT_STREQ(x, n.ext) << n.in;
    }
}

TEST(SjisText, ByteOrder) {
    unsigned char a[4] = {1, 2, 3, 4}, b[4] = {};
    // The n bytes of the source are written to the destination in reverse order.
    change_byte_order(b, a, 4);
    EXPECT_EQ(std::vector<int>(b, b + 4), (std::vector<int>{4, 3, 2, 1}));
    // Source and destination may be the same; only the first three bytes are reversed, and byte 4
    // keeps its place.
    change_byte_order(a, a, 3);
    EXPECT_EQ(std::vector<int>(a, a + 4), (std::vector<int>{3, 2, 1, 4}));
    unsigned char big[16];
    for (int i = 0; i < 16; i++) big[i] = (unsigned char)i;
    change_byte_order(big, big, 16);
    EXPECT_EQ(big[0], 15);
    EXPECT_EQ(big[15], 0);
    unsigned char d[3] = {9, 9, 9};
    // API_memcpy copies exactly n bytes, so d[2] keeps its 9.
    API_memcpy(d, a, 2);
    EXPECT_EQ(std::vector<int>(d, d + 3), (std::vector<int>{3, 2, 9}));
}

TEST(SjisText, IntegerParsers) {
    struct row {
        const char *in;
        int value;
    };
    // Blanks around the number are skipped; "0x", "x" or "X" selects hex, and parsing stops at the
    // first non-digit ("0x1G" gives 1). A sign applies only to decimal, so "-0x10" gives 0.
    // "0xFFFFFFFF" wraps to -1 in an int.
    const row atoi_rows[] = {
        {" 0x1F ", 31}, {"x10", 16},         {"X1f", 31},    {"0X0a", 10},  {"-12", -12},
        {"+7", 7},      {"12ab", 12},        {"\t42\t", 42}, {"0x", 0},     {"xyz", 0},
        {"", 0},        {"0xFFFFFFFF", -1},  {"0x1G", 1},    {"-0x10", 0},  {"007", 7},
    };
    for (const row &r : atoi_rows) {
        EXPECT_EQ(s_atoi(r.in), r.value) << r.in;
        EXPECT_EQ(API_atoi(r.in), r.value) << r.in;
    }

    // s_atox reads leading hex digits and also upper-cases the string in place, so "1f" becomes
    // "1F"; in h2 parsing stops at 'z', giving 0xFF.
    char h1[] = "1f";
    EXPECT_EQ(s_atox(h1), 31);
    EXPECT_STREQ(h1, "1F");
    char h2[] = "ffz1";
    EXPECT_EQ(s_atox(h2), 255);
    char h3[] = "";
    EXPECT_EQ(s_atox(h3), 0);
    std::string h4 = "ab" + kDi;
    // Parsing stops at kDi's lead byte, and the upper-casing leaves its trail 'a' unchanged.
    EXPECT_EQ(s_atox(&h4[0]), 0xAB);
    EXPECT_EQ(h4, "AB" + kDi);

    // A word starting with t or f in either case gives 1 or 0; anything else is read as a decimal
    // integer, with 0 for non-numbers and the empty string.
    const row bool_rows[] = {{"True", 1}, {"t", 1}, {"FALSE", 0}, {"f", 0},
                             {"5", 5},    {"-2", -2}, {"x", 0},    {"", 0}};
    for (const row &r : bool_rows) EXPECT_EQ(s_atobool(r.in), r.value) << r.in;

    // a3toi reads at most three decimal digits ("12345" gives 123), a2toi at most two and stops at
    // a non-digit, and x2toi reads exactly two hex digits.
    EXPECT_EQ(a3toi("12345"), 123);
    EXPECT_EQ(a3toi("7"), 7);
    EXPECT_EQ(a2toi("7x9"), 7);
    EXPECT_EQ(a2toi("99"), 99);
    EXPECT_EQ(x2toi("aF"), 0xAF);
    EXPECT_EQ(x2toi("0c"), 0x0C);
}

TEST(SjisText, EightByteParser) {
    using Bytes = std::vector<int>;
    struct row {
        const char *in;
        Bytes out;
    };
    // s_a8toi writes a big-endian 8-byte value. Hex with more than 16 digits keeps the last 16:
    // the 17-digit row loses its leading 1. Decimal 256 fills the last two bytes with 0x01 0x00,
    // and negatives are two's complement, so -1 is all 0xFF.
    const row rows[] = {
        {"0x10", {0, 0, 0, 0, 0, 0, 0, 0x10}},
        {"x1234", {0, 0, 0, 0, 0, 0, 0x12, 0x34}},
        {"0Xabc", {0, 0, 0, 0, 0, 0, 0x0A, 0xBC}},
        {"x123456789ABCDEF01", {0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x01}},
        {"256", {0, 0, 0, 0, 0, 0, 1, 0}},
        {" -1 ", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"-9223372036854775808", {0x80, 0, 0, 0, 0, 0, 0, 0}},
        {"4294967296", {0, 0, 0, 1, 0, 0, 0, 0}},
        {"0x", {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const row &r : rows) {
        unsigned char out[8];
        // 0x5A in every byte shows that all eight are written, even for the empty hex "0x".
        memset(out, 0x5A, sizeof out);
        s_a8toi(out, r.in);
        EXPECT_EQ(Bytes(out, out + 8), r.out) << r.in;
    }
    unsigned char b[3] = {0x12, 0x34, 0x56};
    // Each byte takes its own low nibble up and the next byte's high nibble down, so 0x12 0x34
    // gives 0x23, and the last byte's low nibble becomes 0.
    s_shift_r_4(b, 3);
    EXPECT_EQ(Bytes(b, b + 3), (Bytes{0x23, 0x45, 0x60}));
}

TEST(SjisText, StreamFunction) {
    struct row {
        std::string in;
        int result, s, f;  // s, f: -99 when not stored
    };
    // The result is s * 256 + f, for example S1F13 gives 256 + 13 = 269. A stream above 127 or a
    // function above 255 gives -1 but still stores both numbers. Malformed text stores neither.
    // Outer blanks and quotes are removed first, and input longer than 32 bytes ("S" + 29 zeros +
    // "F1" is exactly 32) is refused unread.
    const row rows[] = {
        {"s1f13", 269, 1, 13},
        {"S6F11", 6 * 256 + 11, 6, 11},
        {" \"S2F41\" ", 2 * 256 + 41, 2, 41},
        {"S127F255", 127 * 256 + 255, 127, 255},
        {"S0F0", 0, 0, 0},
        {"S128F1", -1, 128, 1},
        {"S1F256", -1, 1, 256},
        {"S1", -1, -99, -99},
        {"X1F1", -1, -99, -99},
        {"", -1, -99, -99},
        {"S" + std::string(29, '0') + "F1", 1, 0, 1},       // 32 bytes: read
        {"S" + std::string(30, '0') + "F1", -1, -99, -99},  // 33 bytes: refused
    };
    for (const row &r : rows) {
        int s = -99, f = -99;
        EXPECT_EQ(get_sxfy_from_str(r.in.c_str(), &s, &f), r.result) << r.in;
        EXPECT_EQ(s, r.s) << r.in;
        EXPECT_EQ(f, r.f) << r.in;
    }
}

TEST(SjisText, EscapeTable) {
    // The two arrays pair each byte with its escape letter; API_ck_dflt_esc maps byte to letter
    // and API_get_esc_char maps letter to byte.
    const int bytes[] = {0x01, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x22, 0x27, 0x5C};
    const char letters[] = "abtnvfr\"'\\";
    for (int i = 0; i < 10; i++) {
        EXPECT_EQ(API_ck_dflt_esc(bytes[i]), letters[i]);
        EXPECT_EQ(API_get_esc_char(letters[i]), bytes[i]);
    }
    // Bytes and letters outside the table give -1; the bell byte 0x07 therefore has no letter and
    // is written as hex by the encoder.
    EXPECT_EQ(API_ck_dflt_esc(0x07), -1);
    EXPECT_EQ(API_ck_dflt_esc('a'), -1);
    EXPECT_EQ(API_get_esc_char('x'), -1);
    EXPECT_EQ(API_get_esc_char('d'), -1);
}

TEST(SjisText, EscapeCoders) {
    struct row {
        const char *what;
        std::string plain, encoded;
    };
    // Table bytes become their letter escape, and other bytes up to 0x1E become lowercase "\xHH".
    // Byte 0x1F, the high bytes and whole pairs are copied unchanged. Encode returns the encoded
    // length, decode the plain length.
    const row rows[] = {
        {"table, hex and backslash", "\x01\x07\\", "\\a\\x07\\\\"},
        {"controls", "a\tb\nc\rd\x08\x0b\x0c", "a\\tb\\nc\\rd\\b\\v\\f"},
        {"quotes", "q\"'", "q\\\"\\'"},
        {"byte 30 as hex", "\x1e", "\\x1e"},
        {"byte 31 copied", "\x1f", "\x1f"},
        {"high bytes copied", "\xb1\x7f\xa0\xfd", "\xb1\x7f\xa0\xfd"},
        {"trail backslash kept", kHyo + kSo, kHyo + kSo},
        {"trail quote and comma kept", kLeadQuote + kLeadComma, kLeadQuote + kLeadComma},
        {"pair then escape", kSo + "\n", kSo + "\\n"},
        {"empty", "", ""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // Four bytes per input byte covers the longest form, "\xHH", plus one for the terminator.
        std::vector<char> buf(r.plain.size() * 4 + 1);
        EXPECT_EQ(API_str_encode(buf.data(), r.plain.c_str()), (int)r.encoded.size());
        EXPECT_EQ(std::string(buf.data()), r.encoded);
        std::vector<char> back(r.encoded.size() + 1);
        EXPECT_EQ(API_str_decode(back.data(), r.encoded.c_str()), (int)r.plain.size());
        EXPECT_EQ(std::string(back.data()), r.plain);
        // The same in place.
        std::vector<char> io(r.plain.size() * 4 + 1, 0);
        memcpy(io.data(), r.plain.c_str(), r.plain.size());
        // Encoding in place needs the buffer already sized for the growth; the expected output is
        // the same as with separate buffers.
        API_str_encode(io.data(), io.data());
        EXPECT_EQ(std::string(io.data()), r.encoded);
        API_str_decode(io.data(), io.data());
        EXPECT_EQ(std::string(io.data()), r.plain);
    }

    // The decoder also reads "\dNNN" or "\DNNN" as three decimal digits and "\X" with mixed-case
    // hex. An unknown letter, a short number, a final backslash or a backslash before a pair is
    // copied as it stands.
    const row decode_only[] = {
        {"decimal", "A", "\\d065"},
        {"decimal upper D", "B", "\\D066"},
        {"hex upper X and digits", "\xAB", "\\XaB"},
        {"unknown letter", "\\q", "\\q"},
        {"short hex", "\\x4", "\\x4"},
        {"short decimal", "\\d6x", "\\d6x"},
        {"backslash at end", "a\\", "a\\"},
        {"trail backslash is no escape", kSo + "n", kSo + "n"},
        {"backslash before a pair", "\\" + kHyo + "n", "\\" + kHyo + "n"},
        {"lead byte at end", "a\x95", "a\x95"},
    };
    for (const row &r : decode_only) {
        SCOPED_TRACE(r.what);
        std::vector<char> out(r.encoded.size() + 1);
        API_str_decode(out.data(), r.encoded.c_str());
        EXPECT_EQ(std::string(out.data()), r.plain);
    }

    // Every single byte that is no lead byte, and pairs with awkward second
    // bytes, survive a round trip.
    std::string all;
    // The round-trip set is every non-lead byte from 1 to 255 plus pairs whose second byte is a
    // backslash, quote, comma or the control byte 0x01.
    for (int c = 1; c < 256; c++)
        if (!kanji_ck(c)) all += (char)c;
    all += kHyo + kLeadQuote + "\x81\x01" + kSo + kLeadComma;
    std::vector<char> enc(all.size() * 4 + 1), dec(all.size() * 4 + 1);
    API_str_encode(enc.data(), all.c_str());
    API_str_decode(dec.data(), enc.data());
    EXPECT_EQ(std::string(dec.data()), all);
}

TEST(SjisText, FileNameCoders) {
    struct row {
        const char *what;
        std::string plain, encoded;
    };
    // Encoding doubles each backslash that is a real one-byte character; backslashes that are
    // trail bytes of kHyo or kSo are not doubled. Decoding halves them, and both return 0 on
    // success.
    const row rows[] = {
        {"path", "C:\\dir\\file.pro", "C:\\\\dir\\\\file.pro"},
        {"no backslash", "file.pro", "file.pro"},
        {"trail backslash not doubled", "C:\\" + kHyo + "\\" + kSo + ".pro",
         "C:\\\\" + kHyo + "\\\\" + kSo + ".pro"},
        {"empty", "", ""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        char buf[256] = {};
        strcpy(buf, r.plain.c_str());
        EXPECT_EQ(API_encode_file_name(buf), 0);
        EXPECT_EQ(std::string(buf), r.encoded);
        EXPECT_EQ(API_decode_file_name(buf), 0);
        EXPECT_EQ(std::string(buf), r.plain);
    }
    // An existing double backslash is kept; three become four.
    char kept[256] = "\\\\srv\\share";
    API_encode_file_name(kept);
    EXPECT_STREQ(kept, "\\\\srv\\\\share");
    char three[256] = "a\\\\\\b";
    API_encode_file_name(three);
    EXPECT_STREQ(three, "a\\\\\\\\b");
    // Decoding strips the quotes first; a single backslash stays.
    char quoted[256] = "\"C:\\\\a b\\x\"";
    API_decode_file_name(quoted);
    EXPECT_STREQ(quoted, "C:\\a b\\x");
    // A result over 255 bytes is refused and the path left alone.
    std::string longp(200, 'a');
    for (int i = 0; i < 30; i++) longp += "\\b";
    char big[512] = {};
    strcpy(big, longp.c_str());
    EXPECT_EQ(API_encode_file_name(big), -1);
    EXPECT_EQ(std::string(big), longp);
    // 245 letters plus "\\x\\y\\z" make 251 bytes; doubling the three backslashes gives 254,
    // within the limit.
    std::string fits(245, 'a');
    fits += "\\x\\y\\z";
    char ok[512] = {};
    strcpy(ok, fits.c_str());
    EXPECT_EQ(API_encode_file_name(ok), 0);
    EXPECT_EQ(strlen(ok), 254u);
}

TEST(SjisText, VariableAndFileNameChecks) {
    struct row {
        std::string in;
        int var, file;
    };
    // The var column is 0 only for the names shown valid and 1 otherwise. The file column is 4 for
    // names without a quote, colon, dot or backslash, 0 for names with one, and -1 for the empty
    // string. kSo gives 4 because its trail byte is not a backslash.
    const row rows[] = {
        {"abc", 0, 4},
        {"_x1", 0, 4},
        {"#G", 0, 4},
        {"@S", 0, 4},
        {"A[1]", 0, 4},
        {"1abc", 1, 4},
        {"a-b", 1, 4},
        {"a#", 1, 4},
        {"", 1, -1},
        {"\"name\"", 1, 0},
        {"c:x", 1, 0},
        {"a.txt", 1, 0},
        {"dir\\f", 1, 0},
        {kSo, 1, 4},               // trail 0x5C is no backslash
        {kHyo + ".pro", 1, 0},
    };
    for (const row &r : rows) {
        EXPECT_EQ(API_examine_str_var(r.in.c_str()), r.var) << r.in;
        EXPECT_EQ(API_ck_file_name_var(r.in.c_str()), r.file) << r.in;
    }
}

TEST(SjisText, EditHeadLine) {
    struct row {
        const char *in;
        int result;
        const char *name, *sxfy, *w, *e;
    };
    // A head line needs at least a name and an SxFy word, or the result is -1. A W or E flag in
    // either case goes into its own field whatever its position, a missing flag becomes a blank,
    // and an unknown letter such as X is ignored.
    const row rows[] = {
        {"MSG1 S1F1 W", 0, "MSG1", "S1F1", "W", " "},
        {"  M\tS1F2 e  ", 0, "M", "S1F2", " ", "e"},
        {"M S1F3 w E", 0, "M", "S1F3", "w", "E"},
        {"M S1F4", 0, "M", "S1F4", " ", " "},
        {"M S1F5 X", 0, "M", "S1F5", " ", " "},
        {"ONLY", -1, "", "", "", ""},
        {"", -1, "", "", "", ""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.in);
        char name[TVX_EDIT_NAME_SIZE] = "", sxfy[TVX_EDIT_SXFY_SIZE] = "";
        char w[TVX_EDIT_FLAG_SIZE] = "", e[TVX_EDIT_FLAG_SIZE] = "";
        EXPECT_EQ(API_get_edit_head(r.in, name, sxfy, w, e), r.result);
        if (r.result == 0) {
            EXPECT_STREQ(name, r.name);
            EXPECT_STREQ(sxfy, r.sxfy);
            EXPECT_STREQ(w, r.w);
            EXPECT_STREQ(e, r.e);
        }
    }
    // A name that does not fit its buffer is an error, not an overrun.
    std::string longname(TVX_EDIT_NAME_SIZE, 'N');
    char name[TVX_EDIT_NAME_SIZE], sxfy[TVX_EDIT_SXFY_SIZE], w[2], e[2];
    EXPECT_EQ(API_get_edit_head((longname + " S1F1").c_str(), name, sxfy, w, e), -1);
    longname.pop_back();
    EXPECT_EQ(API_get_edit_head((longname + " S1F1").c_str(), name, sxfy, w, e), 0);
    EXPECT_EQ(std::string(name), longname);
}

TEST(SjisText, EditItemLine) {
    struct row {
        std::string in;
        int result;
        std::string code, count, name, value, indent;
    };
    // 0 means the fields were read; 1 marks a text value that is unquoted with a blank or lacks
    // its closing '>'; 255 marks any other shape error. A lone ">" closes a list: it comes back as
    // code ">" with empty fields but keeps its indentation. The value of an unquoted "a" item is
    // wrapped in quotes.
    const row rows[] = {
        {"  <U1[2] NAME=5>", 0, "U1", "2", "NAME", "5", "  "},
        {"<U1 [ 2 ] NAME = 5 >", 0, "U1", "2", "NAME", "5", ""},
        {">", 0, ">", "", "", "", ""},
        {"    >", 0, ">", "", "", "", "    "},
        {"<L[3] LIST>", 0, "L", "3", "LIST", "", ""},
        {"<l", 0, "l", "", "", "", ""},
        {"<L NAME>", 0, "L", "", "NAME", "", ""},
        {"<B[1] N>", 0, "B", "1", "N", "", ""},
        {"<U2[1] =7>", 0, "U2", "1", "", "7", ""},
        {"<A[5] TXT=\"a b\">", 0, "A", "5", "TXT", "\"a b\"", ""},
        {"<a[3] T=abc>", 0, "a", "3", "T", "\"abc\"", ""},
        {"<J[2] T=\"" + kSo + "\">", 0, "J", "2", "T", "\"" + kSo + "\"", ""},
        {"<A[2] T=\"" + kLeadQuote + "\">", 0, "A", "2", "T", "\"" + kLeadQuote + "\"", ""},
        {"<A[5] TXT=a b>", 1, "", "", "", "", ""},
        {"<A[5] TXT=\"a\"", 1, "", "", "", "", ""},
        {"<U1 NAME=5>", 255, "", "", "", "", ""},
        {"<U1[2 NAME=5>", 255, "", "", "", "", ""},
        {"U1[2] N=5", 255, "", "", "", "", ""},
        {"<U1[2] N 5>", 255, "", "", "", "", ""},
        {"<U1[2] N=>", 255, "", "", "", "", ""},
        {"", 255, "", "", "", "", ""},
        // rows whose fields the editor could not write back as they read
        {"<U4[4] \"N = 1>", 255, "", "", "", "", ""},
        {"<I8[16] A\\", 255, "", "", "", "", ""},
        {"<I8[16] A\\ >", 255, "", "", "", "", ""},
        {"<U4[4] \"my name\" = 1>", 255, "", "", "", "", ""},
        {"<U4[4] N = \"1 2\">", 255, "", "", "", "", ""},
        {"<U4[4] N = 1", 255, "", "", "", "", ""},
        {"<U4[4] N = 1> <U4[4] M = 2>", 255, "", "", "", "", ""},
        {"<A[4] N = \"AB\"> x", 255, "", "", "", "", ""},
    };
    // The value buffer is sized at 8 * max_msg_size so the longest value fits in every row.
    std::vector<char> value((size_t)8 * max_msg_size);
    for (const row &r : rows) {
        SCOPED_TRACE(r.in);
        char code[TVX_EDIT_CODE_SIZE], count[TVX_EDIT_COUNT_SIZE], name[TVX_EDIT_NAME_SIZE];
        char indent[TVX_EDIT_INDENT_SIZE];
        int rc = API_get_edit_item(r.in.c_str(), code, count, name, value.data(), indent);
        EXPECT_EQ(rc, r.result);
        if (rc == 0) {
            EXPECT_EQ(std::string(code), r.code);
            EXPECT_EQ(std::string(count), r.count);
            EXPECT_EQ(std::string(name), r.name);
            EXPECT_EQ(std::string(value.data()), r.value);
            EXPECT_EQ(std::string(indent), r.indent);
        }
    }
    // Indentation stops at 255 blanks.
    char code[16], count[32], name[64], indent[256];
    std::string deep = std::string(300, ' ') + ">";
    EXPECT_EQ(API_get_edit_item(deep.c_str(), code, count, name, value.data(), indent), 0);
    EXPECT_EQ(strlen(indent), 255u);
}

// The editor's double-click reads a row and rebuilds it from its fields:
// a row it accepts reads back from its rebuilt form with the same fields,
// and the rebuilt form rebuilds to itself; a row it could not write back
// is refused and never rebuilt.
TEST(SjisText, EditItemRowsRebuildToThemselves) {
    struct row {
        std::string in;
        int result;
        std::string rebuilt;
    };
    // Rebuilding tidies the row: blanks inside brackets and around '=' go, quotes around a plain
    // number go ("1"), an unquoted "a" value gains quotes, a trailing "// note" is dropped, and an
    // empty name leaves "<U4[4] >". "A\\=B" stays one name because its '=' follows a backslash.
    const row rows[] = {
        {"  <U1[2] NAME=5>", 0, "  <U1[2] NAME=5>"},
        {"<U1 [ 2 ] NAME = 5 >", 0, "<U1[2] NAME=5>"},
        {"<B[1] N>", 0, "<B[1] N>"},
        {"<U2[1] =7>", 0, "<U2[1] =7>"},
        {"<U4[8] V = 1,2>", 0, "<U4[8] V=1,2>"},
        {"<U4[4] N = \"1\">", 0, "<U4[4] N=1>"},
        {"<U4[4]>", 0, "<U4[4] >"},
        {"<A[5] TXT=\"a b\">", 0, "<A[5] TXT=\"a b\">"},
        {"<a[3] T=abc>", 0, "<a[3] T=\"abc\">"},
        {"<A[4] T = \"\">", 0, "<A[4] T=\"\">"},
        {"<I8[16] A\\=B = 1>", 0, "<I8[16] A\\=B=1>"},
        {"<J[2] T=\"" + kSo + "\">", 0, "<J[2] T=\"" + kSo + "\">"},
        {"<U4[4] N = 1> // note", 0, "<U4[4] N=1>"},
        {"<U4[4] \"N = 1>", 255, ""},
        {"<I8[16] A\\", 255, ""},
        {"<I8[16] A\\ >", 255, ""},
        {"<U4[4] N = \"1 2\">", 255, ""},
        {"<U4[4] N = 1", 255, ""},
        {"<A[5] TXT=a b>", 1, ""},
        {"<A[4] T=\"a\\\">", 1, ""},
    };
    std::vector<char> value((size_t)8 * max_msg_size), value2(value.size());
    std::vector<char> out(value.size() + 512), out2(out.size());
    for (const row &r : rows) {
        SCOPED_TRACE(r.in);
        char code[TVX_EDIT_CODE_SIZE], count[TVX_EDIT_COUNT_SIZE], name[TVX_EDIT_NAME_SIZE];
        char indent[TVX_EDIT_INDENT_SIZE];
        ASSERT_EQ(API_get_edit_item(r.in.c_str(), code, count, name, value.data(), indent), r.result);
        if (r.result != 0)
            continue;
        // Success is a positive result; only the text written to out is compared.
        ASSERT_GT(API_make_edit_item(indent, code, count, name, value.data(), out.data(), (int)out.size()), 0);
        EXPECT_EQ(std::string(out.data()), r.rebuilt);
        char code2[TVX_EDIT_CODE_SIZE], count2[TVX_EDIT_COUNT_SIZE], name2[TVX_EDIT_NAME_SIZE];
        char indent2[TVX_EDIT_INDENT_SIZE];
        ASSERT_EQ(API_get_edit_item(out.data(), code2, count2, name2, value2.data(), indent2), 0);
        EXPECT_STREQ(code2, code);
        EXPECT_STREQ(count2, count);
        EXPECT_STREQ(name2, name);
        EXPECT_STREQ(value2.data(), value.data());
        EXPECT_STREQ(indent2, indent);
        // Rebuilding from the re-read fields must give the same text, so the rebuilt form is its
        // own fixed point.
        ASSERT_GT(API_make_edit_item(indent2, code2, count2, name2, value2.data(), out2.data(), (int)out2.size()), 0);
        EXPECT_STREQ(out2.data(), out.data());
    }
    // A row that does not fit the caller's buffer is not made.
    char small[8];
    // "<U4[4] NAME=1>" needs 14 characters plus a terminator, more than the 8 bytes given, so the
    // row is refused with -1.
    EXPECT_EQ(API_make_edit_item("", "U4", "4", "NAME", "1", small, sizeof small), -1);
}

TEST(SjisText, DivideComment) {
    char p1[TVX_DIVIDE_PART_SIZE], p2[TVX_DIVIDE_PART_SIZE], p3[TVX_DIVIDE_PART_SIZE];
    // 6 + 0.2 per character: 63 px hold 10, 32 px hold 5.
    API_divide_string_3("\"abcdefghijklmnopqrstuvwxyz\"", 6, 63, 32, 100, p1, p2, p3);
    EXPECT_STREQ(p1, "// abcdefg");
    EXPECT_STREQ(p2, "hijkl");
    EXPECT_STREQ(p3, "mnopqrstuvwxyz");
    // Two-byte characters are never split: 38 px hold 6, 19 px hold 3.
    std::string k = kHyo + kSo + kHyo + kSo;
    // "// " plus kHyo is 5 bytes, and adding kSo would make 7, over 6, so p1 stops there; p2 holds
    // kSo (2 bytes), since another pair would make 4, and p3 takes the rest.
    API_divide_string_3(k.c_str(), 6, 38, 19, 100, p1, p2, p3);
    EXPECT_EQ(std::string(p1), "// " + kHyo);
    EXPECT_EQ(std::string(p2), kSo);
    EXPECT_EQ(std::string(p3), kHyo + kSo);
    // Short text: later parts empty; the third part is bounded.
    API_divide_string_3("ab", 6, 620, 62, 62, p1, p2, p3);
    EXPECT_STREQ(p1, "// ab");
    EXPECT_STREQ(p2, "");
    EXPECT_STREQ(p3, "");
    std::string longtext(1000, 'z');
    API_divide_string_3(longtext.c_str(), 6, 63, 32, 100, p1, p2, p3);
    EXPECT_EQ(strlen(p1), 10u);
    EXPECT_EQ(strlen(p2), 5u);
    // p3 stops at 255 bytes even though far more text remains.
    EXPECT_EQ(strlen(p3), 255u);
}

}  // namespace
