// Message compiler: compiled file bytes for message texts, error lines for
// bad ones, file-level results and the compiled file name.
#include "msg_fixture.h"
#include "size_limit.h"

#include <sys/stat.h>

#include <algorithm>

using namespace msgtest;

namespace {

// Builds the expected bytes of a compiled file, little-endian counts.
struct obj {
    // Every compiled .MOB file starts with these four magic bytes. compiler_test::sml_obj swaps
    // them for the SML ones.
    bytes b = {'M', 'F', 'C', 'T'};
    // Counts are written low byte first. For example, 258 gives 02 01 00 00, and -1, cast to
    // unsigned, gives FF FF FF FF.
    void u32(int v) {
        for (int i = 0; i < 4; ++i) b.push_back((unsigned char)((unsigned)v >> (8 * i)));
    }
    // Cuts s to n bytes or pads it with spaces. For example, text("MSG1", 20) gives 4 letters and
    // 16 spaces.
    void text(const std::string &s, size_t n) {
        for (size_t i = 0; i < n; ++i) b.push_back(i < s.size() ? (unsigned char)s[i] : ' ');
    }
    // A message header is a 20-byte name, then the stream, the function, the E mark, the W mark
    // and a zero byte, then the number of records that follow. That is 29 bytes in all. items
    // counts list and data records alike: "MSG1" with one list and two data items has 3.
    obj &msg(const std::string &name, int s, int f, char e, char w, int items) {
        text(name, 20);
        b.push_back((unsigned char)s);
        b.push_back((unsigned char)f);
        b.push_back((unsigned char)e);
        b.push_back((unsigned char)w);
        b.push_back(0);
        u32(items);
        return *this;
    }
    // A list record is the tag "L " plus its number of direct children.
    obj &list(int n) {
        text("L ", 2);
        u32(n);
        return *this;
    }
    // len is in bytes, and min, max and count are in elements; max is -1 when no range was given.
    // For example, <U4[8] ...> has len 8, min 2 and count 2. The name field is written only when a
    // name is given. The value bytes, big-endian for numbers, follow only when has_value is set.
    obj &data(const std::string &tag, int len, int min, int max, int count, const std::string &name,
              const std::string &value_hex, bool has_value = true) {
        text(tag, 2);
        u32(len);
        u32(min);
        u32(max);
        u32(count);
        b.push_back(name.empty() ? ' ' : 'N');
        b.push_back(has_value ? 'V' : ' ');
        if (!name.empty()) text(name, 20);
        bytes v = unhex(value_hex);
        if (has_value) b.insert(b.end(), v.begin(), v.end());
        return *this;
    }
};

struct compile_case {
    const char *what;
    const char *text;
    obj expected;
};

// Each test inherits the msg_test fixture. Results of its compile are read back from m.MOB, and
// SML results from s.SOB.
class compiler_test : public msg_test {
protected:
    // Compiles text as s.sml; the compiler's result.
    int compile_sml(const std::string &text) {
        write_text("s.sml", text);
        // The second argument of API_dll_mmain is 0 here. ListFileAndObjectNames shows that 1
        // gives an .SOB name instead of .MOB.
        return API_dll_mmain("s.sml", 0);
    }
    // Expected bytes of a compiled SML file.
    static obj sml_obj() {
        obj o;
        o.b = {'M', 'S', 'M', 'L'};
        return o;
    }
};

// Each case compiles its text and compares the whole object file in hex, so a single stray byte
// fails it. Some outcomes can be read off the expected bytes. A[4] "abc" ends with one zero byte
// and no space. A[10] "abc" gets the zero and then six spaces. I2 and I8 are stored with the S2
// and S8 tags, I1 with S1, and E with F. F 1.5 is the big-endian single 3F C0 00 00.
TEST_F(compiler_test, CompiledFileBytes) {
    std::vector<compile_case> cases = {
        {"head alone with W", "S1F1 W\n\\\n", obj().msg("S1F1", 1, 1, ' ', 'W', 0)},
        {"named list with U4 and padded A",
         "MSG1 S1F2\n<L\n  <U4[8] VID = 1,2>\n  <A[10] = \"abc\">\n>\n\\\n",
         obj().msg("MSG1", 1, 2, ' ', ' ', 3).list(2)
             .data("U4", 8, 2, -1, 2, "VID", "00 00 00 01 00 00 00 02")
             .data("A ", 10, 10, -1, 10, "", "61 62 63 00 20 20 20 20 20 20")},
        {"U2 range keeps at most max values", "R S6F11 E\n<U2[4..8] V = 1,2,3,4,5>\n\\",
         obj().msg("R", 6, 11, 'E', ' ', 1).data("U2", 8, 2, 4, 4, "V", "00 01 00 02 00 03 00 04")},
        {"U2 range pads to min", "R S6F11\n<U2[4..8] V = 7>\n\\",
         obj().msg("R", 6, 11, ' ', ' ', 1).data("U2", 4, 2, 4, 2, "V", "00 07 00 00")},
        {"single count drops extra and fills missing", "N S1F3\n<L <U1[3] = 1,2,3,4> <I2[6] = -2> >\n\\",
         obj().msg("N", 1, 3, ' ', ' ', 3).list(2).data("U1", 3, 3, -1, 3, "", "01 02 03")
             .data("S2", 6, 3, -1, 3, "", "FF FE 00 00 00 00")},
        {"A cut to its count", "C S2F1\n<A[4] = \"abcdefg\">\n\\",
         obj().msg("C", 2, 1, ' ', ' ', 1).data("A ", 4, 4, -1, 4, "", "61 62 63 64")},
        {"A one short gets only the zero byte", "C S2F1\n<A[4] = \"abc\">\n\\",
         obj().msg("C", 2, 1, ' ', ' ', 1).data("A ", 4, 4, -1, 4, "", "61 62 63 00")},
        {"A cut before a two-byte character that does not fit", "C S2F1\n<A[3] = \"aaテ\">\n\\",
         obj().msg("C", 2, 1, ' ', ' ', 1).data("A ", 3, 3, -1, 3, "", "61 61 20")},
        {"A range cut before a two-byte character", "C S2F1\n<A[0..3] = \"aaテ\">\n\\",
         obj().msg("C", 2, 1, ' ', ' ', 1).data("A ", 2, 0, 3, 2, "", "61 61")},
        {"J padded", "C S2F1\n<J[5] X = \"ab\">\n\\",
         obj().msg("C", 2, 1, ' ', ' ', 1).data("J ", 5, 5, -1, 5, "X", "61 62 00 20 20")},
        {"A range takes the text's length", "C S2F1\n<A[0..10] X = \"xy\">\n\\",
         obj().msg("C", 2, 1, ' ', ' ', 1).data("A ", 2, 0, 10, 2, "X", "78 79")},
        {"A with comment marks and escapes inside quotes", "C S2F1\n<A[6] = \"a;b//\\x41\">\n\\",
         obj().msg("C", 2, 1, ' ', ' ', 1).data("A ", 6, 6, -1, 6, "", "61 3B 62 2F 2F 41")},
        {"comment marks inside an unquoted A value", "C S2F1\n<L <A[8] URL = http://x> <A[3] V = a;b> > ; c\n\\",
         obj().msg("C", 2, 1, ' ', ' ', 3).list(2).data("A ", 8, 8, -1, 8, "URL", "68 74 74 70 3A 2F 2F 78")
             .data("A ", 3, 3, -1, 3, "V", "61 3B 62")},
        {"unquoted J value over two lines keeps its marks", "C S2F1\n<J[0..9] = a//b;\nc> // c\n\\",
         obj().msg("C", 2, 1, ' ', ' ', 1).data("J ", 7, 0, 9, 7, "", "61 2F 2F 62 3B 20 63")},
        {"comment after a quoted A value and in a number item", "C S2F1\n<L <A[2] = \"ab\" ; c\n> <U1[1] = 1 ; c\n> >\n\\",
         obj().msg("C", 2, 1, ' ', ' ', 3).list(2).data("A ", 2, 2, -1, 2, "", "61 62")
             .data("U1", 1, 1, -1, 1, "", "01")},
        {"items without value", "C S2F1\n<L <U4[8] CNT> <A[3]> >\n\\",
         obj().msg("C", 2, 1, ' ', ' ', 3).list(2).data("U4", 8, 2, -1, 2, "CNT", "", false)
             .data("A ", 3, 3, -1, 3, "", "", false)},
        {"Shift-JIS pairs whose second byte is a backslash", "K S1F1 ; ソ\n<A[2] = \"ソ\"> ; ソ\n\\\n",
         obj().msg("K", 1, 1, ' ', ' ', 1).data("A ", 2, 2, -1, 2, "", "83 5C")},
        {"hexadecimal SxFy", "HX Sx0AF0x10\n\\", obj().msg("HX", 10, 16, ' ', ' ', 0)},
        {"text after the first F is the function", "Q S127fF127\n\\", obj().msg("Q", 127, 0, ' ', ' ', 0)},
        {"comments, E and S words, B values", "; head comment\nC1 S2F3 e S // tail\n<B[2] = x01, 0x0F ; c\n>\n\\",
         obj().msg("C1", 2, 3, 'E', ' ', 1).data("B ", 2, 2, -1, 2, "", "01 0F")},
        {"item names apart only in a two-byte character's second byte (テ 83 65, ウ 83 45)",
         "K S1F1\n<L <U1[1] テ = 1> <U1[1] ウ = 2> >\n\\",
         obj().msg("K", 1, 1, ' ', ' ', 3).list(2).data("U1", 1, 1, -1, 1, "テ", "01")
             .data("U1", 1, 1, -1, 1, "ウ", "02")},
        {"name cut before a two-byte character that does not fit", "Aテテテテテテテテテテ S1F1 \\",
         obj().msg("Aテテテテテテテテテ", 1, 1, ' ', ' ', 0)},
        {"name cut to 20 characters", "ABCDEFGHIJKLMNOPQRSTUVWXYZ S1F1 \\",
         obj().msg("ABCDEFGHIJKLMNOPQRST", 1, 1, ' ', ' ', 0)},
        {"every numeric type",
         "T S9F9\n<L <T[2] = T,F> <S1[1] = -1> <S2[2] = -2> <S4[4] = 3> <S8[8] = -1> <I1[1] = 5>"
         " <I8[8] = x0102030405060708> <U8[8] = 9> <U4[4] = 4294967295> <F[4] = 1.5> <E[4] = -2>"
         " <D[8] = -2> >\n\\",
         obj().msg("T", 9, 9, ' ', ' ', 13).list(12)
             .data("T ", 2, 2, -1, 2, "", "01 00").data("S1", 1, 1, -1, 1, "", "FF")
             .data("S2", 2, 1, -1, 1, "", "FF FE").data("S4", 4, 1, -1, 1, "", "00 00 00 03")
             .data("S8", 8, 1, -1, 1, "", "FF FF FF FF FF FF FF FF").data("S1", 1, 1, -1, 1, "", "05")
             .data("S8", 8, 1, -1, 1, "", "01 02 03 04 05 06 07 08")
             .data("U8", 8, 1, -1, 1, "", "00 00 00 00 00 00 00 09")
             .data("U4", 4, 1, -1, 1, "", "FF FF FF FF").data("F ", 4, 1, -1, 1, "", "3F C0 00 00")
             .data("F ", 4, 1, -1, 1, "", "C0 00 00 00")
             .data("D ", 8, 1, -1, 1, "", "C0 00 00 00 00 00 00 00")},
        {"$ARRAY raises the value capacity", "$ARRAY 2000\nBIG S1F1\n<U1[1500]>\n\\",
         obj().msg("BIG", 1, 1, ' ', ' ', 1).data("U1", 1500, 1500, -1, 1500, "", "", false)},
    };
    for (const compile_case &c : cases) {
        SCOPED_TRACE(c.what);
        // compile returns 0 on success, and every other test expects 1 for a text with errors.
        ASSERT_EQ(compile(c.text), 0);
        EXPECT_EQ(hex(read_bytes("m.MOB")), hex(c.expected.b));
    }
}

TEST_F(compiler_test, ValueCapacityFollowsArrayLine) {
    std::string values;
    for (int i = 0; i < 1100; ++i) values += (i ? ",1" : "1");
    // 1100 values pass the default capacity only with a larger $ARRAY.
    EXPECT_EQ(compile("V S1F1\n<U1[1100] = " + values + ">\n\\"), 1);
    EXPECT_TRUE(logged("-- Line-3 : List array/count Error\n"));
    EXPECT_EQ(compile("$ARRAY 1100\nV S1F1\n<U1[1100] = " + values + ">\n\\"), 0);
    EXPECT_EQ(compile("$ARRAY 40000\nV S1F1\n\\"), 1);
}

struct error_case {
    const char *text;
    std::vector<std::string> lines;   // expected consecutive log lines
};

TEST_F(compiler_test, ErrorLines) {
    std::string nest = "S1F1 ";
    for (int i = 0; i < 130; ++i) nest += "<L ";
    nest += "\\";
    std::vector<error_case> cases = {
        {"1AB S1F1 \\", {"-- Line-1 : Message name error ---\n", "1AB S1F1"}},
        {"X S200F1 \\", {"-- Line-1 : Stream Code  error ---\n"}},
        {"X S1F256 \\", {"-- Line-1 : Func. code   error ---\n"}},
        {"X S1F1 Q \\", {"-- Line-1 : Format       error ---\n"}},
        {"HELLO \\", {"-- Line-1 : Stream Function Error-\n"}},
        {"S1F1 <L <Q1[1]> > \\", {"-- Line-1 : Format       error ---\n", "S1F1 <L <Q1[1]> >",
                                  "    この辺りにｴﾗｰの原因があります。", "    ▲S1F1<L<Q1[1]▲"}},
        {"S1F1 <U4[8 = 1> \\", {"-- Line-1 : Format       error ---\n"}},
        {"S1F1 <U4[4..2] = 1> \\", {"-- Line-1 : Format       error ---\n"}},
        {"S1F1 <U4[2] = 1> \\", {"-- Line-1 : Item Length  error ---\n", "S1F1 <U4[2] = 1>",
                                 "    この辺りにｴﾗｰの原因があります。", "    ▲S1F1<U4[2] = 1▲"}},
        {"S1F1 <> \\", {"-- Line-1 : Item         error ---\n"}},
        {"S1F1 <U4[4] A junk> \\", {"-- Line-1 : Item Name   error  ---\n"}},
        {"S1F1 <B[1] = xZZ> \\", {"-- Line-1 : Hex Data  Error    ---\n"}},
        {"S1F1 <U1[1] = abc> \\", {"-- Line-1 : Format       error ---\n"}},
        {"S1F1 <U1[1] ABCDEFGHIJKLMNOPQRSTU = 1> \\", {"-- Line-1 : Item Name Length Error\n"}},
        {"S1F1 <L <U1[1]> <U1[1]> \\", {"msg not ended correctly-2", "-- Line-1 : Format       error ---\n"}},
        {"S1F1 <L <U1[1]> x > \\", {"item syntax error", "-- Line-1 : \"<\" or \">\" expected\n"}},
        {"S1F1 <U1[1]> <U1[1]> \\", {"-- Line-1 : List Level Error ---\n", "S1F1 <U1[1]> <U1[1]>"}},
        {"S1F1 <L <U1[1] X> <U1[1] x> > \\", {"    !!! S1F1 - item name \"x\" - multi-defined"}},
        {nest.c_str(), {"-- Line-1 : Item Nest Error    ---\n"}},
        {"D S1F1\n<L\n<U1[1] =\n 1>\n>\n<A[1]>\n\\", {"-- Line-7 : List Level Error ---\n"}},
    };
    for (const error_case &c : cases) {
        SCOPED_TRACE(c.text);
        g().log.reset();
        EXPECT_EQ(compile(c.text), 1);
        std::vector<std::string> got = log_lines();
        size_t at = 0;
        while (at < got.size() && got[at] != c.lines[0]) ++at;
        ASSERT_LT(at, got.size()) << "first line missing";
        for (size_t k = 0; k < c.lines.size(); ++k) {
            ASSERT_LT(at + k, got.size());
            EXPECT_EQ(got[at + k], c.lines[k]);
        }
        // Every failing case also logs the summary line with an error count of 1.
        EXPECT_TRUE(logged("    ★ ﾒｯｾｰｼﾞが見つかりませんでした。検出ｴﾗｰ数 = 1"));
        // A failed compile leaves no object file, not even a part of one.
        EXPECT_TRUE(read_bytes("m.MOB").empty());
        // The temporary output file is checked too, so a half-written file left behind would be
        // caught.
        EXPECT_TRUE(read_bytes("m.MOB.tmp").empty());
    }
}

TEST_F(compiler_test, LongLineIsRefusedWithoutTextDump) {
    // The 40010-character value is longer than the 40000-character line limit. The good message
    // after it is still read, since the summary shows 1 message and 1 error.
    std::string text = "L S1F1\n<A[10] = \"" + std::string(40010, 'a') + "\">\n\\\nOK S1F2\n\\\n";
    EXPECT_EQ(compile(text), 1);
    EXPECT_TRUE(logged("-- Line-3 : Msg Line Length error(max 40000 ch)  ---\n"));
    EXPECT_TRUE(logged("    ﾒｯｾｰｼﾞ数 = 1   検出ｴﾗｰ数 = 1  "));
    // The overlong line must not be copied into the log, so every logged line stays under 1000
    // characters.
    for (const std::string &l : log_lines()) EXPECT_LT(l.size(), 1000u);
}

// A bad message does not stop the compiler from reading the others, but
// the compile fails as a whole: no object file is written, and an older
// good one stays as it was.
TEST_F(compiler_test, BadMessageDoesNotStopTheOthers) {
    std::string good = "A1 S1F1 W\n<U1[1] = 1>\n\\\n";
    std::string text = good +
        "BAD S1F3\n<U4[2] = 1>\n\\\n"
        "A2 S1F5\n<A[2] = \"ok\">\n\\\n";
    EXPECT_EQ(compile(text), 1);
    EXPECT_TRUE(logged("    ﾒｯｾｰｼﾞ数 = 2   検出ｴﾗｰ数 = 1  "));
    EXPECT_TRUE(logged("-- Line-6 : Item Length  error ---\n"));
    EXPECT_TRUE(read_bytes("m.MOB").empty());
    EXPECT_EQ(API_load_secs_msg(P, "m.msg", 0), -1);

    // A good compile first creates a known m.MOB. Recompiling the faulty text must leave those
    // bytes untouched. Loading then finds only A1, never the A2 from the failed text.
    ASSERT_EQ(compile(good), 0);
    bytes kept = read_bytes("m.MOB");
    obj want;
    want.msg("A1", 1, 1, ' ', 'W', 1).data("U1", 1, 1, -1, 1, "", "01");
    ASSERT_EQ(hex(kept), hex(want.b));
    EXPECT_EQ(compile(text), 1);
    EXPECT_EQ(read_bytes("m.MOB"), kept);
    EXPECT_TRUE(read_bytes("m.MOB.tmp").empty());
    ASSERT_EQ(API_load_secs_msg(P, "m.msg", 0), 0);
    EXPECT_GE(API_src_smsg_id(P, 0, "A1"), 0);
    EXPECT_EQ(API_src_smsg_id(P, 0, "A2"), -1);
}

// An empty path, a wrong extension, no extension and a missing file each return 1 and log their
// own line. A file holding only a comment also returns 1, reporting zero errors and the
// end-of-compile line.
TEST_F(compiler_test, FileLevelFailures) {
    struct fcase {
        const char *path;
        const char *line;
    } cases[] = {
        {"", "    ★ ﾌｧｲﾙ名を指定してください。"},
        {"m.txt", "    ★ ﾌｧｲﾙ名が正規のものではありません。"},
        {"noext", "    ★ ﾌｧｲﾙ名が正規のものではありません。"},
        {"missing.msg", "    ★ ﾒｯｾｰｼﾞﾌｧｲﾙが見つかりません。"},
    };
    for (const fcase &c : cases) {
        SCOPED_TRACE(c.path);
        g().log.reset();
        EXPECT_EQ(API_dll_mmain(c.path, 0), 1);
        EXPECT_TRUE(logged(c.line));
    }
    write_text("e.msg", "; nothing\n");
    EXPECT_EQ(API_dll_mmain("e.msg", 1), 1);
    EXPECT_TRUE(logged("    ★ ﾒｯｾｰｼﾞが見つかりませんでした。検出ｴﾗｰ数 = 0"));
    EXPECT_TRUE(logged("    ﾒｯｾｰｼﾞｺﾝﾊﾟｲﾙ終了"));
}

// A compiled file that cannot be written (a full disk, a folder at its
// name) fails with its own result, not as errors in the text, names the
// file and the reason, and gives the reason to the caller; an older
// compiled file stays as it was. A text with errors is still result 1.
TEST_F(compiler_test, CompiledFileNotWritten) {
    const std::string no_room = "ファイルが大きすぎます。", folder = "同じ名前のフォルダーがあります。";
    const std::string good = "A1 S1F1 W\n<U1[1] = 1>\n\\\n";
    ASSERT_EQ(compile(good), 0);
    const bytes kept = read_bytes("m.MOB");
    std::string many;
    for (int i = 0; i < 300; ++i) many += "M" + std::to_string(i) + " S1F1 W\n\\\n";
    struct fcase {
        const char *what;
        std::string text;
        int result;
        const char *count_line;
    } cases[] = {
        {"two messages", good + "A2 S1F3\n<A[40] = \"x\">\n\\\n", MCOMP_NOT_WRITTEN,
         "    ﾒｯｾｰｼﾞ数 = 2   検出ｴﾗｰ数 = 0  "},
        {"more than the write buffer", many, MCOMP_NOT_WRITTEN, "    ﾒｯｾｰｼﾞ数 = 300   検出ｴﾗｰ数 = 0  "},
        {"an error among them", many + "BAD S1F3\n<U4[2] = 1>\n\\\n", 1,
         "    ﾒｯｾｰｼﾞ数 = 300   検出ｴﾗｰ数 = 1  "},
    };
    for (const fcase &c : cases) {
        SCOPED_TRACE(c.what);
        write_text("m.msg", c.text);
        g().log.reset();
        int r;
        {
            // The size limit lives only inside this block, so it is lifted before the checks below
            // read or write files.
            FileSizeLimit full(64);
            r = API_dll_mmain("m.msg", 0);
        }
        // A write failure alone gives MCOMP_NOT_WRITTEN. With an error in the text the result
        // stays 1, yet the write error is still logged and plat_save_error stays empty.
        EXPECT_EQ(r, c.result);
        EXPECT_TRUE(logged(c.count_line));
        EXPECT_TRUE(logged("file m.MOB write error"));
        EXPECT_TRUE(logged("    ★ " + dir_ + "/m.MOB : " + no_room));
        EXPECT_EQ(plat_save_error(), c.result == MCOMP_NOT_WRITTEN ? no_room : "")
            << "the reason goes with result 2 only";
        EXPECT_EQ(read_bytes("m.MOB"), kept);
        EXPECT_FALSE(plat_file_exists("m.MOB.tmp"));
    }

    // A folder at the compiled file's name.
    write_text("d.msg", good);
    // A folder named like the output makes opening fail rather than writing. The result, the
    // logged reason and plat_save_error all follow from that.
    ASSERT_EQ(mkdir("d.MOB", 0700), 0);
    g().log.reset();
    EXPECT_EQ(API_dll_mmain("d.msg", 0), MCOMP_NOT_WRITTEN);
    EXPECT_FALSE(plat_file_exists("d.MOB.tmp"));
    EXPECT_TRUE(logged("file d.MOB open error"));
    EXPECT_TRUE(logged("    ★ " + dir_ + "/d.MOB : " + folder));
    EXPECT_EQ(plat_save_error(), folder);
    // A folder at its temporary output's name: the same, the folder kept;
    // the message file is there, and the log does not say otherwise.
    ASSERT_EQ(rmdir("d.MOB"), 0);
    ASSERT_EQ(mkdir("d.MOB.tmp", 0700), 0);
    // Cleared so the folder reason checked below must come from this compile and not the previous
    // one.
    plat_clear_save_error();
    g().log.reset();
    EXPECT_EQ(API_dll_mmain("d.msg", 0), MCOMP_NOT_WRITTEN);
    EXPECT_FALSE(plat_file_exists("d.MOB"));
    EXPECT_TRUE(logged("file d.MOB open error"));
    EXPECT_TRUE(logged("    ★ " + dir_ + "/d.MOB : " + folder));
    EXPECT_FALSE(logged("    ★ ﾒｯｾｰｼﾞﾌｧｲﾙが見つかりません。"));
    EXPECT_EQ(plat_save_error(), folder);
    // A missing message file is still that, and no older reason is left.
    g().log.reset();
    // A missing source file returns 1 and resets plat_save_error to empty. The folder at e.MOB
    // shows that a text error still wins over an unwritable output.
    EXPECT_EQ(API_dll_mmain("missing.msg", 0), 1);
    EXPECT_TRUE(logged("    ★ ﾒｯｾｰｼﾞﾌｧｲﾙが見つかりません。"));
    EXPECT_EQ(plat_save_error(), "");
    EXPECT_EQ(rmdir("d.MOB.tmp"), 0);
    write_text("e.msg", "BAD S1F3\n<U4[2] = 1>\n\\\n");
    ASSERT_EQ(mkdir("e.MOB", 0700), 0);
    EXPECT_EQ(API_dll_mmain("e.msg", 0), 1);
}

TEST_F(compiler_test, ListFileAndObjectNames) {
    ASSERT_EQ(mkdir("sub.d", 0700), 0);
    // The folder's '.' is not the name's.
    write_text("sub.d/Two.msg", "S1F1 \\\n");
    EXPECT_EQ(API_dll_mmain("sub.d/Two.msg", 0), 0);
    // The file is 4 magic bytes plus one 29-byte header, since a message with no name has no
    // items.
    EXPECT_EQ(read_bytes("sub.d/Two.MOB").size(), 4u + 29u);
    EXPECT_TRUE(plat_file_exists("sub.d/Two.MSR"));
    EXPECT_EQ(read_bytes("sub.d/Two.MSR").size(), 0u);

    char out[256];
    // The extension starts at the first '.' after the last '/' or '\\', so "Two.Parts.msg" becomes
    // "Two.MOB". A buffer of 5 cannot hold "a/b.MOB" and gives -1.
    EXPECT_EQ(get_obj_file_name(out, sizeof out, "sub.d\\Two.Parts.msg", 0), 0);
    EXPECT_STREQ(out, "sub.d\\Two.MOB");
    EXPECT_EQ(get_obj_file_name(out, sizeof out, "a/b.msg", 1), 0);
    EXPECT_STREQ(out, "a/b.SOB");
    EXPECT_EQ(get_obj_file_name(out, 5, "a/b.msg", 0), -1);
    // An existing compiled file in another case is the one found.
    write_text("sub.d/low.mob", "MFCT");
    // Only low.mob exists, yet the name is built as LOW.MOB. plat_fopen still opens it, so the
    // lookup ignores letter case.
    EXPECT_EQ(get_obj_file_name(out, sizeof out, "sub.d/LOW.msg", 0), 0);
    EXPECT_STREQ(out, "sub.d/LOW.MOB");
    FILE *f = plat_fopen(out, "rb");
    ASSERT_NE(f, nullptr);
    fclose(f);
    make_msg_file_name(out, "x/y.sml");
    EXPECT_STREQ(out, "x/y.SMR");
}

TEST_F(compiler_test, MessageListingFlag) {
    // The flag is switched back off before asserting, so a failed check cannot leave listing on
    // for later tests.
    set_mcomp_list_flag(1);
    compile("S1F1 W \\\n");
    set_mcomp_list_flag(0);
    EXPECT_TRUE(logged("< S1F1 W >"));
}

// SML has only "/* */" comments; a quoted text may hold ">", ";" and "//".
TEST_F(compiler_test, SmlKind) {
    // SML items take their counts from the values, with min 0 and max equal to the count. For
    // example, <U2 1 2> gives len 4, max 2 and count 2. BOOLEAN is stored as T. A message without
    // a name, such as S1F2, uses its stream and function text as the name.
    std::vector<compile_case> cases = {
        {"comments, W, lists, counts from the values",
         "/* a comment\n spanning lines */\n"
         "ARE: S1F1 W <L <A \"ab\"> <U2 1 2> <BOOLEAN TRUE>>.\n"
         "\n"
         "S1F2 <U4 7>\n",
         sml_obj().msg("ARE", 1, 1, ' ', 'W', 4).list(3).data("A ", 2, 0, 2, 2, "", "61 62")
             .data("U2", 4, 0, 2, 2, "", "00 01 00 02").data("T ", 1, 0, 1, 1, "", "01")
             .msg("S1F2", 1, 2, ' ', ' ', 1).data("U4", 4, 0, 1, 1, "", "00 00 00 07")},
        {"quoted texts holding marks, unquoted text with //",
         "Q: S1F3 <L <A \"x>y\"> <A \"a;b//c\"> /* note */ <A \"<\\\"/*\">>\n"
         "P: S1F5 <A http://x/y>\n",
         sml_obj().msg("Q", 1, 3, ' ', ' ', 4).list(3).data("A ", 3, 0, 3, 3, "", "78 3E 79")
             .data("A ", 6, 0, 6, 6, "", "61 3B 62 2F 2F 63").data("A ", 4, 0, 4, 4, "", "3C 22 2F 2A")
             .msg("P", 1, 5, ' ', ' ', 1).data("A ", 10, 0, 10, 10, "", "68 74 74 70 3A 2F 2F 78 2F 79")},
    };
    for (const compile_case &c : cases) {
        SCOPED_TRACE(c.what);
        g().log.reset();
        EXPECT_EQ(compile_sml(c.text), 0);
        EXPECT_TRUE(logged("***** init_SML_proc()"));
        EXPECT_TRUE(logged("***** term_SML_proc() end"));
        EXPECT_EQ(hex(read_bytes("s.SOB")), hex(c.expected.b));
    }
}

// An SML error shows the line as the user wrote it, with its number.
TEST_F(compiler_test, SmlErrorShowsTheUsersLine) {
    EXPECT_EQ(compile_sml("/* two\nlines */\nOK: S1F1 <U1 1>\nBAD: S1F3 <L <U1 x>>\n"), 1);
    std::vector<std::string> got = log_lines();
    auto at = std::find(got.begin(), got.end(), "-- Line-4 : Format       error ---\n");
    ASSERT_NE(at, got.end());
    ASSERT_NE(at + 1, got.end());
    EXPECT_EQ(at[1], "BAD: S1F3 <L <U1 x>>");
    EXPECT_TRUE(logged("    ﾒｯｾｰｼﾞ数 = 1   検出ｴﾗｰ数 = 1  "));
}

}  // namespace
