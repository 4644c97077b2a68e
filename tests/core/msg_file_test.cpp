// Message files: loading compiled files into the message table, appending,
// writing message text back, sorting and the message-variable file.
#include "msg_fixture.h"
#include "size_limit.h"

#include <sys/stat.h>

#include <algorithm>

using namespace msgtest;

namespace {

// Adds nothing to msg_test, so these tests share its setup and helpers under their own fixture
// name.
class msg_file_test : public msg_test {};

// One compile-and-load case: the source text, the name of the message it defines, and the expected
// bytes; what only labels failures through SCOPED_TRACE.
struct load_case {
    const char *what;
    const char *text;
    const char *name;
    const char *encoded;   // hex of the whole encoded message
};

// Each case is compiled and loaded, then its stored message is compared with the expected bytes.
// In the first case, S1F3 W encodes as 81 03, with the W bit set on the stream byte. S1F2 encodes
// as 01 02 because a reply function drops W. <A[10] = "abc"> becomes 41 0A, then 61 62 63, a zero,
// and six blanks to reach 10 bytes. <U2[4..8] = 7> becomes A9 04 00 07 00 00, where the one value
// is zero-padded up to the minimum of 4 bytes.
TEST_F(msg_file_test, CompileLoadGivesEncodedMessages) {
    std::vector<load_case> cases = {
        {"list with U4 and padded A", "MSG1 S1F3 W\n<L\n <U4[8] VID = 1,2>\n <A[10] = \"abc\">\n>\n\\", "MSG1",
         "00 00 81 03 00 00 00 00 00 00 01 02 B1 08 00 00 00 01 00 00 00 02 "
         "41 0A 61 62 63 00 20 20 20 20 20 20"},
        {"W dropped on an even function", "E2 S1F2 W E \\", "E2", "00 00 01 02 00 00 00 00 00 00"},
        {"U2 range with one value", "R S1F1\n<U2[4..8] = 7>\n\\", "R", "00 00 01 01 00 00 00 00 00 00 A9 04 00 07 00 00"},
        {"A range below min padded with blanks", "RA S1F1\n<A[4..8] = \"ab\">\n\\", "RA",
         "00 00 01 01 00 00 00 00 00 00 41 04 61 62 20 20"},
        {"empty list", "EL S2F2\n<L>\n\\", "EL", "00 00 02 02 00 00 00 00 00 00 01 00"},
        {"A without value is blanks", "AB S2F2\n<A[3]>\n\\", "AB", "00 00 02 02 00 00 00 00 00 00 41 03 20 20 20"},
        {"numbers without value are zeros", "NZ S2F2\n<I4[8]>\n\\", "NZ",
         "00 00 02 02 00 00 00 00 00 00 71 08 00 00 00 00 00 00 00 00"},
    };
    for (const load_case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(compile_load(c.text), 0);
        // Both sides go through hex, so the spacing in the expected string does not matter and a
        // mismatch prints readable bytes.
        EXPECT_EQ(hex(msg_of(c.name)), hex(unhex(c.encoded)));
    }
}

// An item longer than 255 bytes needs two length bytes. 0x42 is the A code with a length-byte
// count of 2, and 01 2C is 300. The whole message is 10 header bytes, 3 item-header bytes and 300
// blanks.
TEST_F(msg_file_test, LongItemUsesTwoLengthBytes) {
    ASSERT_EQ(compile_load("LONG S1F1\n<A[300]>\n\\"), 0);
    bytes m = msg_of("LONG");
    ASSERT_EQ(m.size(), 10u + 3u + 300u);
    EXPECT_EQ(hex(bytes(m.begin() + 10, m.begin() + 13)), "42 01 2C");
}

// The list and the unnamed A item get generated names, as the expected "&LM0" and "&AM2" show.
// CNT, a U2 with a byte range of 2..6 and two values, reports len 4 and min/max 1/3, which counts
// values, not bytes.
TEST_F(msg_file_test, ItemRecordsAndGeneratedNames) {
    ASSERT_EQ(compile_load("M S1F1\n<L <U2[2..6] CNT = 1,2> <A[0..4]> >\n\\"), 0);
    int id = API_src_smsg_id(P, 0, "M");
    ASSERT_GE(id, 0);
    EXPECT_EQ(API_get_item_qty(P, "M"), 3);
    struct want {
        int index;
        const char *name;
        int code, len, min, max;
    } wants[] = {{0, "&LM0", 0x00, 2, 0, -1}, {1, "CNT", 0xA8, 4, 1, 3}, {2, "&AM2", 0x40, 0, 0, 4}};
    for (const want &w : wants) {
        SCOPED_TRACE(w.index);
        int code = -9, len = -9, min = -9, max = -9;
        unsigned char data[64] = {0};
        char name[32] = "";
        ASSERT_EQ(API_get_item_info_by_pos(P, id, w.index, &code, &len, &min, &max, data, name), 0);
        EXPECT_STREQ(name, w.name);
        EXPECT_EQ(code, w.code);
        EXPECT_EQ(len, w.len);
        // The list entry's min and max are not checked, so they are compared only for coded items.
        if (code != 0) {
            EXPECT_EQ(min, w.min);
            EXPECT_EQ(max, w.max);
        }
    }
    // Index 3 is one past the three items, so it fails with -1, even with every output pointer
    // null.
    EXPECT_EQ(API_get_item_info_by_pos(P, id, 3, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
    int code, dt, len, min, max, no;
    // The name is given lower-case and in quotes, yet it still finds CNT and returns its code,
    // 0xA8.
    EXPECT_EQ(API_get_item_code_by_name(P, "M", "\"cnt\"", &code, &dt, &len, &min, &max, &no), 0xA8);
    EXPECT_EQ(dt, DT_UINT16);
    EXPECT_EQ(no, 2);
    EXPECT_EQ(API_get_item_dt_by_name(P, "M", "nothing"), -1);
    EXPECT_TRUE(logged("    !! nothing ｱｲﾃﾑはありません。"));
}

// The compiler accepts A twice; the load stops with -1 at the second A. B, read before it, stays
// loaded, while C, after it, is never read. The log names the .MOB file, because the load reads
// the compiled file named after the .msg.
TEST_F(msg_file_test, DuplicateRecordStopsTheLoad) {
    ASSERT_EQ(compile("A S1F1 \\\nB S1F3 \\\nA S1F5 \\\nC S1F7 \\\n"), 0);
    EXPECT_EQ(API_load_secs_msg(P, "m.msg", 0), -1);
    EXPECT_TRUE(logged("!! message name = A is multi-defined error"));
    EXPECT_TRUE(logged("    !! message file load m.MOB error"));
    EXPECT_GE(API_src_smsg_id(P, 0, "B"), 0);
    EXPECT_EQ(API_src_smsg_id(P, 0, "C"), -1);
}

TEST_F(msg_file_test, MissingFileAndMissingProject) {
    EXPECT_EQ(API_load_secs_msg(P, "none.msg", 0), -1);
    EXPECT_TRUE(logged("<<  load message file = none.msg >>"));
    EXPECT_TRUE(logged("file none.MOB open error"));
    // For project number 12, load, append and save each return -1.
    EXPECT_EQ(API_load_secs_msg(12, "none.msg", 0), -1);
    EXPECT_EQ(API_append_secs_msg(12, "none.msg", "X"), -1);
    EXPECT_EQ(API_save_msg_file(12, "x.msg"), -1);
}

// What stands at the compiled file's name and is no compiled file does not
// load, nor append: a folder, or a file too short for the 4-byte magic.
TEST_F(msg_file_test, NoCompiledFileDoesNotLoad) {
    struct no_obj_case {
        const char *what;
        const char *bytes;   // the file's bytes; null: a folder
    } cases[] = {{"a folder", nullptr}, {"an empty file", ""}, {"three bytes", "MFC"}};
    for (const no_obj_case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.bytes) {
            // The file or folder is made at m.MOB, the compiled name the load derives from
            // "m.msg".
            write_text("m.MOB", c.bytes);
        } else {
            ASSERT_EQ(mkdir("m.MOB", 0700), 0);
        }
        EXPECT_EQ(obj_file_loadable("m.MOB"), 0);
        // Clears the log so the checks below see only this case's load.
        g().log.reset();
        EXPECT_EQ(API_load_secs_msg(P, "m.msg", 0), -1);
        EXPECT_TRUE(logged("file m.MOB open error"));
        EXPECT_FALSE(logged("    message file load m.MOB OK"));
        EXPECT_EQ(API_append_secs_msg(P, "m.msg", "X"), -1);
        // Each case removes what it made, because the next case reuses the name m.MOB.
        if (c.bytes) {
            ASSERT_EQ(remove("m.MOB"), 0);
        } else {
            ASSERT_EQ(rmdir("m.MOB"), 0);
        }
    }
    // The magic alone is a compiled file without messages.
    EXPECT_EQ(load_empty_table(), 0);
    // After load_empty_table, m.MOB holds the magic alone, which counts as loadable, while an
    // absent file does not.
    EXPECT_EQ(obj_file_loadable("m.MOB"), 1);
    EXPECT_EQ(obj_file_loadable("none.MOB"), 0);
}

// Covers every item type. It includes $ARRAY, a comment line, B values with and without "0x", an A
// text with escaped quote and backslash plus ';' inside quotes, an empty list, a message with E,
// and an unnamed S2F13 known by its stream and function.
const char *kVaried =
    "$ARRAY 100\n"
    "; all kinds\n"
    "ALL S1F1 W\n"
    "<L\n"
    "  <L\n"
    "    <B[3] BIN = x01,0xff,7>\n"
    "    <T[2] = T,F>\n"
    "    <A[12] TXT = \"a\\\"b;c\\\\d\">\n"
    "    <J[0..6] = \"xy\">\n"
    "  >\n"
    "  <L>\n"
    "  <I1[2] = -1,1>\n"
    "  <I2[2..8] I2V = -300,300>\n"
    "  <I4[4] = -70000>\n"
    "  <I8[8] = -2>\n"
    "  <U1[1] = 255>\n"
    "  <U2[2]>\n"
    "  <U4[8] = 4000000000,1>\n"
    "  <U8[16] = 1,x0102030405060708>\n"
    "  <F[8] = 1.5,-0.25>\n"
    "  <D[8] = 1024.5>\n"
    ">\n"
    "\\\n"
    "SECOND S6F11 E\n<U4[4] CEID = 7>\n\\\n"
    "S2F13\n\\\n";

// Load, save as text, compile that text and load again: every message's bytes, and the E and W
// bits of the records, must come through unchanged.
TEST_F(msg_file_test, LoadSaveCompileLoadKeepsMessages) {
    ASSERT_EQ(compile_load(kVaried), 0);
    std::vector<bytes> before;
    const char *names[] = {"ALL", "SECOND", "S2F13"};
    for (const char *n : names) {
        before.push_back(msg_of(n));
        ASSERT_FALSE(before.back().empty()) << n;
    }
    ASSERT_EQ(API_save_msg_file(P, "saved.msg"), 0);
    // On a compile failure the saved text is printed, so the faulty line can be seen.
    ASSERT_EQ(API_dll_mmain("saved.msg", 0), 0) << read_text("saved.msg");
    ASSERT_EQ(API_load_secs_msg(P, "saved.msg", 0), 0);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(hex(msg_of(names[i])), hex(before[i])) << names[i];
    smsg_info *r = rec_of("SECOND");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->e_bit, 0x80);
    EXPECT_EQ(rec_of("ALL")->w_bit, 0x80);
}

struct round_trip_case {
    const char *what;
    const char *file;   // m.msg or m.sml
    std::string text;
};

// Every message of the project by name, in id order.
std::vector<std::pair<std::string, bytes>> all_messages(int prj) {
    std::vector<std::pair<std::string, bytes>> out;
    // Walks every id below SMSG_MAX and skips ids with no message, so the result lists only live
    // messages in id order.
    for (int id = 0; id < SMSG_MAX; ++id) {
        char nm[80] = {0};
        unsigned char *m = nullptr;
        int len = 0;
        // The bytes are copied out, so the lists taken before and after a reload are compared by
        // value.
        if (API_get_a_msg(prj, id, nm, &m, &len) == 0 && m) out.push_back({nm, bytes(m, m + len)});
    }
    return out;
}

// A compiled text (MSG, or SML whose compiled file is loaded under the MSG
// name) loads, saves, compiles and loads again to the same bytes, and a
// second save writes the same text.
TEST_F(msg_file_test, SaveCompileLoadRoundTrips) {
    // Each text exercises the writer's quoting and number forms, e.g. limits of every integer
    // type, inf and nan, truth values other than 0 and 1, control bytes, and ';' or "//" inside
    // unquoted values.
    std::vector<round_trip_case> cases = {
        {"every item type at its edges", "m.msg",
         "ALL S1F3 W\n<L <B[3] = x00,xff,x7f> <T[4] = T,F,5,255> <A[4] = \"a;b\"> <J[0..3] = \"xy\">"
         " <I1[2] = -128,127> <I2[4] = -32768,32767> <I4[8] = -2147483648,2147483647>"
         " <I8[16] = x8000000000000000,x7fffffffffffffff> <U1[2] = 0,255> <U2[2] = 65535>"
         " <U4[4] = 4294967295> <U8[8] = xffffffffffffffff> <F[16] = 0.1,-0,1e38,inf>"
         " <D[32] = 0.1,-1e-308,-inf,nan> <L> <S2[2..6] R = 1> <A[0..5]> >\n\\\n"},
        {"truth values other than 0 and 1", "m.msg", "T S1F1\n<T[3] V = 5,0,1>\n\\\n"},
        {"control and high bytes in texts", "m.msg",
         "C S1F1\n<L <A[0..9] = \"\\r\\n\\t\\x7f\\xff\\x01;\\\\\"> <J[4] = \"\\x82\\xa0\\x0d\\x0a\"> >\n\\\n"},
        {"comment marks in unquoted text values", "m.msg",
         "U S1F1\n<L <A[20] URL = http://x/y> <A[5] V = a;b> <J[0..8] = c//d;> > ; end\n\\\n"},
        {"SML texts and truth values", "m.sml",
         "Q: S1F3 W <L <A \"x>y\"> <A \"a;b//c\"> <A http://x> <BOOLEAN TRUE FALSE 7>"
         " <U4 1 2 3> <F4 1.5> <F8 -2> <I8 -1> <B 0x01 0xfe>>.\n"
         "S2F4 <L>\n"},
    };
    for (const round_trip_case &c : cases) {
        SCOPED_TRACE(c.what);
        write_text(c.file, c.text);
        ASSERT_EQ(API_dll_mmain(c.file, 0), 0);
        // SML compiles to a .SOB file; renaming it to m.MOB lets the same load call read it.
        if (std::string(c.file) == "m.sml") {
            ASSERT_EQ(rename("m.SOB", "m.MOB"), 0);
        }
        ASSERT_EQ(API_load_secs_msg(P, "m.msg", 0), 0);
        auto before = all_messages(P);
        ASSERT_FALSE(before.empty());
        ASSERT_EQ(API_save_msg_file(P, "s1.msg"), 0);
        ASSERT_EQ(API_dll_mmain("s1.msg", 0), 0) << read_text("s1.msg");
        ASSERT_EQ(API_load_secs_msg(P, "s1.msg", 0), 0);
        auto after = all_messages(P);
        ASSERT_EQ(after.size(), before.size());
        // Names and bytes are compared pair by pair in id order, so a reordered table fails as
        // well as a changed message.
        for (size_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(after[i].first, before[i].first);
            EXPECT_EQ(hex(after[i].second), hex(before[i].second)) << read_text("s1.msg");
        }
        ASSERT_EQ(API_save_msg_file(P, "s2.msg"), 0);
        // A second save of the reloaded table must write identical text, so the text form is
        // stable after one round trip.
        EXPECT_EQ(read_text("s2.msg"), read_text("s1.msg"));
    }
}

// Floats are saved with all their digits.
TEST_F(msg_file_test, FloatValuesSurviveSaveAndCompile) {
    // F[12] holds three 4-byte floats and D[16] two doubles. Values like 0.1 and
    // 0.123456789012345678 change their bits if the saved text drops digits.
    ASSERT_EQ(compile_load("FL S1F1\n<L <F[12] = 1e-7,0.1,-3.25e20> <D[16] = 0.123456789012345678,1e-300> >\n\\\n"), 0);
    bytes before = msg_of("FL");
    ASSERT_EQ(API_save_msg_file(P, "s.msg"), 0);
    ASSERT_EQ(API_dll_mmain("s.msg", 0), 0) << read_text("s.msg");
    ASSERT_EQ(API_load_secs_msg(P, "s.msg", 0), 0);
    EXPECT_EQ(hex(msg_of("FL")), hex(before));
}

// An item emptied by a put is saved as a text that compiles to the same
// message.
TEST_F(msg_file_test, EmptiedItemSurvivesSaveAndCompile) {
    ASSERT_EQ(compile_load("E S1F1\n<L <U4[4] V = 1> <A[3] = \"abc\"> >\n\\"), 0);
    unsigned char none[1] = {0};
    // Positions 2 and 3 are the U4 and the A (position 1 is the list), and each gets zero bytes of
    // data.
    ASSERT_EQ(API_put_a_item_data_by_pos(P, 0, "E", 2, none, 0), 0);
    ASSERT_EQ(API_put_a_item_data_by_pos(P, 0, "E", 3, none, 0), 0);
    bytes before = msg_of("E");
    // After the header, the list still says two elements (01 02), and both items now have length 0
    // (B1 00, 41 00).
    EXPECT_EQ(hex(bytes(before.begin() + 10, before.end())), "01 02 B1 00 41 00");
    ASSERT_EQ(API_save_msg_file(P, "s.msg"), 0);
    std::string text = read_text("s.msg");
    // The emptied items are written with a range starting at 0, so the compiler accepts an item
    // with no value.
    EXPECT_NE(text.find("<U4[0..4] V>"), std::string::npos) << text;
    EXPECT_NE(text.find("<A[0..1]>"), std::string::npos) << text;
    ASSERT_EQ(API_dll_mmain("s.msg", 0), 0) << text;
    ASSERT_EQ(API_load_secs_msg(P, "s.msg", 0), 0);
    EXPECT_EQ(hex(msg_of("E")), hex(before));
}

// The four bytes before the records are skipped whatever they hold.
TEST_F(msg_file_test, MagicIsNotChecked) {
    ASSERT_EQ(compile("M S1F1\n<U1[1] = 5>\n\\"), 0);
    bytes b = read_bytes("m.MOB");
    ASSERT_GT(b.size(), 4u);
    // Overwrites the four magic bytes; both load and append still succeed and give the same
    // message.
    b[0] = 'A', b[1] = 'B', b[2] = 'C', b[3] = 'D';
    write_text("m.MOB", std::string(b.begin(), b.end()));
    ASSERT_EQ(API_load_secs_msg(P, "m.msg", 0), 0);
    // A5 01 05 is the U1 item with one byte, 5.
    EXPECT_EQ(hex(msg_of("M")), "00 00 01 01 00 00 00 00 00 00 A5 01 05");
    ASSERT_EQ(API_append_secs_msg(P, "m.msg", "M"), 0);
    EXPECT_EQ(hex(msg_of("M")), "00 00 01 01 00 00 00 00 00 00 A5 01 05");
}

// Long number lists are written over several lines, each far below the
// compiler's 40000 characters, so that the saved text compiles again.
TEST_F(msg_file_test, LongValueListSurvivesSaveAndCompile) {
    std::string vals;
    // Gives 12000 values cycling 0..255 so they fit B bytes, with a line break after every 1000th
    // value.
    for (int i = 0; i < 12000; ++i) vals += (i ? (i % 1000 ? "," : ",\n") : "") + std::to_string(i % 256);
    // $ARRAY 20000 raises the compiler's value limit above the 12000 values in one item.
    ASSERT_EQ(compile_load("$ARRAY 20000\nBIG S7F3\n<L <B[12000] PP = " + vals + "> <U2[4] = 1,2> >\n\\\n"), 0);
    bytes before = msg_of("BIG");
    // The expected size is 10 header bytes, the list header 2, the B header 3 (two length bytes),
    // 12000 data bytes, and 6 for the U2 (2 header bytes and 4 data bytes).
    ASSERT_EQ(before.size(), 10u + 2 + 3 + 12000 + 6);
    ASSERT_EQ(API_save_msg_file(P, "s.msg"), 0);
    std::string text = read_text("s.msg");
    size_t at = 0, longest = 0;
    // Finds the longest line of the saved text, counting the '\r' of each CRLF as part of the
    // line.
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        if (nl == std::string::npos) nl = text.size();
        longest = std::max(longest, nl - at);
        at = nl + 1;
    }
    EXPECT_LT(longest, 2000u);
    // The first line lets the compiler take 12000 values in one item.
    EXPECT_EQ(text.substr(0, 14), "$ARRAY 12000\r\n");
    ASSERT_EQ(API_dll_mmain("s.msg", 0), 0);
    ASSERT_EQ(API_load_secs_msg(P, "s.msg", 0), 0);
    EXPECT_EQ(hex(msg_of("BIG")), hex(before));
    // The editor's form keeps each item on one line.
    ASSERT_EQ(API_make_edit_fmt(P, "BIG", "ed.tmp"), 0);
    std::string ed = read_text("ed.tmp");
    // Three head lines, then list open, two items and list close: seven newlines in all, however
    // long the B item is.
    EXPECT_EQ(std::count(ed.begin(), ed.end(), '\n'), 3 + 4);
    // The sort's output must also compile back to the same message.
    ASSERT_EQ(API_sort_msg_file(P, "sorted.msg"), 0);
    ASSERT_EQ(API_dll_mmain("sorted.msg", 0), 0);
    ASSERT_EQ(API_load_secs_msg(P, "sorted.msg", 0), 0);
    EXPECT_EQ(hex(msg_of("BIG")), hex(before));
}

// A message of nearly 65535 items fills its item tables up to slot 0xFFFF,
// which must not read as a free entry: every item stays reachable.
TEST_F(msg_file_test, EveryItemOfAHugeMessageIsReachable) {
    const int n = 65000;
    // Raises the message size limit so that a message of 65000 items can be loaded.
    API_set_max_msg_size(1 << 18);
    // Builds a compiled file by hand: the magic, the name "B" padded with 19 blanks, the fixed
    // head bytes, and the item count.
    bytes obj = {'M', 'F', 'C', 'T', 'B'};
    obj.resize(obj.size() + 19, ' ');
    bytes head = {1, 1, ' ', ' ', 0};
    obj.insert(obj.end(), head.begin(), head.end());
    // Appends v as four little-endian bytes.
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) obj.push_back((unsigned char)(v >> (8 * i)));
    };
    u32(n);
    // The first item is a list of n-1 elements, followed by n-1 empty lists, so the message has
    // exactly n items.
    obj.push_back('L'), obj.push_back(' '), u32(n - 1);
    for (int i = 1; i < n; ++i) obj.push_back('L'), obj.push_back(' '), u32(0);
    write_text("h.MOB", std::string(obj.begin(), obj.end()));
    ASSERT_EQ(API_load_secs_msg(P, "h.msg", 0), 0);
    ASSERT_EQ(API_get_item_qty(P, "B"), n);
    int id = API_src_smsg_id(P, 0, "B"), lost = 0;
    for (int i = 0; i < n; ++i) {
        int code = -1, len = -1;
        // Every position is asked for; any item the tables cannot reach counts as lost.
        if (API_get_item_info_by_pos(P, id, i, &code, &len, nullptr, nullptr, nullptr, nullptr) != 0) ++lost;
    }
    EXPECT_EQ(lost, 0);
}

TEST_F(msg_file_test, TextValuesKeepEveryByte) {
    // A zero byte, a lone Shift-JIS lead byte, a pair, a quote and a backslash.
    ASSERT_EQ(compile_load("B S1F1\n<A[9] = \"a\\x00\\x81\\x00ソ\\\"\\\\\">\n\\\n"), 0);
    bytes before = msg_of("B");
    // Skips the 10 header bytes and the 2 item-header bytes. The value keeps its zero bytes, and
    // "ソ" arrives as 83 5C, whose second byte equals '\'. The writer must not turn that byte into
    // an escape. The ninth byte is the zero pad.
    EXPECT_EQ(hex(bytes(before.begin() + 12, before.end())), "61 00 81 00 83 5C 22 5C 00");
    ASSERT_EQ(API_save_msg_file(P, "s.msg"), 0);
    ASSERT_EQ(API_dll_mmain("s.msg", 0), 0) << read_text("s.msg");
    ASSERT_EQ(API_load_secs_msg(P, "s.msg", 0), 0);
    EXPECT_EQ(hex(msg_of("B")), hex(before));
}

TEST_F(msg_file_test, SavedTextForm) {
    ASSERT_EQ(compile_load("X S1F1 W\n<L <U2[2..4] N1 = 3> <A[3] = \"ab\"> <B[1]> >\n\\\nINV S1F2 \\\n"), 0);
    // An invalidated message is no longer found by name and is left out of the saved text.
    API_make_msg_invalid(P, "INV");
    EXPECT_EQ(API_src_smsg_id(P, 0, "INV"), -1);
    ASSERT_EQ(API_save_msg_file(P, "out.msg"), 0);
    // The saved form shows a rule line, the padded head, the list's element count as a comment,
    // the A value with its pad byte escaped as \x00, and a valueless B[1] written as x00.
    EXPECT_EQ(read_text("out.msg"),
              ";---------------------------------------------------------------\r\n"
              "X  S1F1 W  \r\n"
              "    <L                     ; 3\r\n"
              "      <U2[2..4] N1=3>\r\n"
              "      <A[3]  =\"ab\\x00\">\r\n"
              "      <B[1]  =x00>\r\n"
              "    >\r\n"
              "\\\r\n"
              "\r\n");
    ASSERT_EQ(API_make_edit_fmt(P, "X", "ed.tmp"), 0);
    // The editor form puts the function, W and a blank on their own head lines, with no rule and
    // no closing backslash.
    EXPECT_EQ(read_text("ed.tmp"),
              "S1F1\r\nW\r\n \r\n"
              "    <L\r\n"
              "      <U2[2..4] N1=3>\r\n"
              "      <A[3]  =\"ab\\x00\">\r\n"
              "      <B[1]  =x00>\r\n"
              "    >\r\n");
    // An unknown name fails with -1 but still leaves an empty output file.
    EXPECT_EQ(API_make_edit_fmt(P, "NOPE", "ed2.tmp"), -1);
    EXPECT_TRUE(plat_file_exists("ed2.tmp"));
    EXPECT_EQ(read_bytes("ed2.tmp").size(), 0u);
}

TEST_F(msg_file_test, SortWritesByStreamAndFunction) {
    ASSERT_EQ(compile_load("Z S2F1 \\\nY S1F3 \\\nX S1F1 \\\n"), 0);
    ASSERT_EQ(API_sort_msg_file(P, "sorted.msg"), 0);
    // With three messages, the sort sends WM_SORT_TEXTFILE once, naming the list file, with lparam
    // 3, the message count.
    ASSERT_EQ(g().main_window.count(WM_SORT_TEXTFILE), 1);
    tvx_test::received m = g().main_window.messages(WM_SORT_TEXTFILE)[0];
    EXPECT_EQ(m.wtext, "TTTTXX.tmp");
    EXPECT_EQ(m.lparam, 3);
    std::string t = read_text("sorted.msg");
    size_t x = t.find("X  S1F1"), y = t.find("Y  S1F3"), z = t.find("Z  S2F1");
    ASSERT_NE(x, std::string::npos);
    EXPECT_LT(x, y);
    EXPECT_LT(y, z);
    EXPECT_NE(z, std::string::npos);
    // Each list line is a stream_function key zero-padded to three digits, so text order is
    // numeric order. It is followed by the name and the id: X is 2, Y is 1 and Z is 0, because Z
    // was loaded first.
    EXPECT_EQ(read_text("TTTTXX.tmp"), "001_001,X,2\r\n001_003,Y,1\r\n002_001,Z,0\r\n");
}

// A single message needs no ordering, so no WM_SORT_TEXTFILE is sent and the file is still
// written.
TEST_F(msg_file_test, SortOfOneMessageAsksNobody) {
    ASSERT_EQ(compile_load("ONLY S3F1 \\\n"), 0);
    ASSERT_EQ(API_sort_msg_file(P, "sorted.msg"), 0);
    EXPECT_EQ(g().main_window.count(WM_SORT_TEXTFILE), 0);
    EXPECT_NE(read_text("sorted.msg").find("ONLY  S3F1"), std::string::npos);
}

// Every writer of message text that runs out of room part-way leaves the
// file it would replace (and the annotated form's ".old" copy) as they were.
TEST_F(msg_file_test, WritesThatRunOutOfRoomKeepTheOldFile) {
    // Each case sees the same old file and ".old" copy, so any partial write or rename shows up as
    // a changed text.
    ASSERT_EQ(compile_load(kVaried), 0);
    struct full_case {
        const char *what;
        const char *file;
        int (*write)(int, const char *);
    } cases[] = {{"save", "s.msg", API_save_msg_file},
                 {"sort", "s.msg", API_sort_msg_file},
                 {"annotated", "s.msg", API_make_new_msg_file}};
    const std::string old_text = "the file as it was\r\n", older = "its copy as it was";
    for (const full_case &c : cases) {
        SCOPED_TRACE(c.what);
        write_text(c.file, old_text);
        write_text("s.old", older);
        int r;
        {
            // The sort list fits; the message text does not.
            FileSizeLimit full(200);
            // The limit lasts only within the braces, so the retry below has room.
            r = c.write(P, c.file);
        }
        EXPECT_EQ(r, -1);
        EXPECT_EQ(read_text(c.file), old_text);
        EXPECT_EQ(read_text("s.old"), older);
        // No temporary ".$$$" file is left behind after the failed write.
        EXPECT_FALSE(plat_file_exists((std::string(c.file) + ".$$$").c_str()));
        // With room, each writes the messages.
        ASSERT_EQ(c.write(P, c.file), 0);
        EXPECT_NE(read_text(c.file).find("SECOND"), std::string::npos);
    }
}

// The sort writes the messages in the order of the list the main window
// gives back: a list that comes back without every message, or a window
// that could not sort it, leaves the file as it was.
TEST_F(msg_file_test, SortKeepsTheFileWhenTheListComesBackWrong) {
    ASSERT_EQ(compile_load("Z S2F1 \\\nY S1F3 \\\nX S1F1 \\\n"), 0);
    struct answer_case {
        const char *what;
        tvx_test::answer_fn answer;
    } cases[] = {
        {"a line lost", [](const tvx_test::received &m) -> tvx_lresult {
             // Answers with a list that has lost Z's line.
             FILE *f = fopen(m.wtext.c_str(), "wb");
             if (f) fputs("001_001,X,2\r\n001_003,Y,1\r\n", f), fclose(f);
             return 0;
         }},
        {"a line twice", [](const tvx_test::received &m) -> tvx_lresult {
             // Answers with three lines that still lack Z, because X comes twice.
             FILE *f = fopen(m.wtext.c_str(), "wb");
             if (f) fputs("001_001,X,2\r\n001_001,X,2\r\n001_003,Y,1\r\n", f), fclose(f);
             return 0;
         }},
        {"not sorted", [](const tvx_test::received &) -> tvx_lresult { return -1; }},
    };
    for (const answer_case &c : cases) {
        SCOPED_TRACE(c.what);
        write_text("sorted.msg", "kept");
        g().main_window.on(WM_SORT_TEXTFILE, c.answer);
        EXPECT_EQ(API_sort_msg_file(P, "sorted.msg"), -1);
        EXPECT_EQ(read_text("sorted.msg"), "kept");
    }
}

// The annotated form: the old file kept as ".old", a boxed head, a channel
// line wherever the channel changes, each message's head padded to its
// columns, its items, and a closing line and rule.
TEST_F(msg_file_test, AnnotatedFileKeepsTheOldOneAndMarksChannels) {
    ASSERT_EQ(compile_load("X S1F1 W\n<L <U2[2..4] N1 = 3> <A[3] = \"ab\"> >\n\\\n"
                           "Y S6F12\n<B[1] ACK = 0>\n\\\n"
                           "Z S2F13 W\n\\\n"),
              0);
    // Y gets channel bits 0x05 and the E bit. Bits 0 and 2 appear as "$CH = 1,3" before Y, and the
    // default "1,2,3,4,5,6,7,8" line returns before Z because the channel changes again.
    rec_of("Y")->channel = 0x05;
    rec_of("Y")->e_bit = 0x80;
    write_text("new.msg", "what was there");
    write_text("new.old", "an older one");
    ASSERT_EQ(API_make_new_msg_file(P, "new.msg"), 0);
    // The old "new.old" is replaced by the file that stood at new.msg, and the annotated text then
    // takes new.msg's place.
    EXPECT_EQ(read_text("new.old"), "what was there");
    const std::string rule = ";" + std::string(77, '-') + "\r\n";
    EXPECT_EQ(read_text("new.msg"),
              rule + ";   new.msg\r\n" + rule +
                  "$CH = 1,2,3,4,5,6,7,8 \\\r\n"
                  "X                    S1F1      W\r\n"
                  "    <L                     ; 2\r\n"
                  "      <U2[2..4] N1=3>\r\n"
                  "      <A[3]  =\"ab\\x00\">\r\n"
                  "    >\r\n"
                  "    \\\r\n" +
                  rule +
                  "$CH = 1,3\\\r\n"
                  "\r\n"
                  "Y                    S6F12       E\r\n"
                  "    <B[1] ACK=x00>\r\n"
                  "    \\\r\n" +
                  rule +
                  "$CH = 1,2,3,4,5,6,7,8 \\\r\n"
                  "Z                    S2F13     W\r\n"
                  "    \\\r\n" +
                  rule);

    // The name is cut at the first dot of the file's own name.
    ASSERT_EQ(mkdir("v1.d", 0700), 0);
    write_text("v1.d/a.b.msg", "first");
    ASSERT_EQ(API_make_new_msg_file(P, "v1.d/a.b.msg"), 0);
    // "a.b.msg" keeps its copy as "a.old", not "a.b.old", inside the same folder.
    EXPECT_EQ(read_text("v1.d/a.old"), "first");
    EXPECT_NE(read_text("v1.d/a.b.msg").find("Z                    S2F13"), std::string::npos);
    // A Shift-JIS pair whose second byte is '\' ("表" 0x95 0x5C) parts no
    // folder from the name.
    write_text(u8"v1.d/b.表.msg", "second");
    ASSERT_EQ(API_make_new_msg_file(P, "v1.d/b.表.msg"), 0);
    EXPECT_EQ(read_text("v1.d/b.old"), "second");

    // Where the old file cannot be kept, it is not written over.
    ASSERT_EQ(mkdir("kept.old", 0700), 0);
    write_text("kept.old/x", "");
    write_text("kept.msg", "precious");
    EXPECT_EQ(API_make_new_msg_file(P, "kept.msg"), -1);
    EXPECT_EQ(read_text("kept.msg"), "precious");
    EXPECT_TRUE(plat_file_exists("kept.old/x"));

    // A file whose copy name is its own name has no copy to keep: refused,
    // the file untouched.
    for (const char *own : {"keep.old", "v1.d/Keep.OLD"}) {
        SCOPED_TRACE(own);
        write_text(own, "the only copy");
        EXPECT_EQ(API_make_new_msg_file(P, own), -1);
        EXPECT_EQ(read_text(own), "the only copy");
    }

    // For project number 9 the call fails and creates no file.
    EXPECT_EQ(API_make_new_msg_file(9, "other.msg"), -1);
    EXPECT_FALSE(plat_file_exists("other.msg"));
}

// Appending A replaces its bytes under the id A already had. A new name, C, takes the next free
// id, 2, after A and B.
TEST_F(msg_file_test, AppendReplacesAndKeepsTheId) {
    ASSERT_EQ(compile_load("A S1F1\n<U1[1] = 1>\n\\\nB S1F3 \\\n"), 0);
    int id_a = API_src_smsg_id(P, 0, "A");
    write_text("new.msg", "A S1F1\n<U2[2] = 9>\n\\\n");
    ASSERT_EQ(API_dll_mmain("new.msg", 0), 0);
    ASSERT_EQ(API_append_secs_msg(P, "new.msg", "A"), 0);
    EXPECT_TRUE(logged("<<  append message file = new.msg >>"));
    EXPECT_TRUE(logged("    message file append new.MOB OK"));
    EXPECT_EQ(API_src_smsg_id(P, 0, "A"), id_a);
    EXPECT_EQ(hex(msg_of("A")), "00 00 01 01 00 00 00 00 00 00 A9 02 00 09");
    write_text("c.msg", "C S1F5 \\\n");
    ASSERT_EQ(API_dll_mmain("c.msg", 0), 0);
    ASSERT_EQ(API_append_secs_msg(P, "c.msg", "C"), 0);
    EXPECT_EQ(API_src_smsg_id(P, 0, "C"), 2);
}

// An append whose compiled file is missing keeps the definition it would
// have replaced.
TEST_F(msg_file_test, FailedAppendKeepsTheOldDefinition) {
    ASSERT_EQ(compile_load("A S1F1\n<U1[1] = 9>\n\\\n"), 0);
    bytes before = msg_of("A");
    // The missing compiled file fails before anything is removed, so A keeps its old bytes.
    EXPECT_EQ(API_append_secs_msg(P, "gone.msg", "A"), -1);
    EXPECT_TRUE(logged("file gone.MOB open error"));
    EXPECT_EQ(hex(msg_of("A")), hex(before));
}

TEST_F(msg_file_test, ReplacedDefinitionLeavesNoDanglingVariables) {
    // MV and @LV are a global and a local variable. set_msg_info ties both to A's item tables.
    ASSERT_EQ(compile_load("A S1F1\n<L <U1[1] V1 = 7> <U1[1] V2 = 8> >\n\\\n"), 0);
    ASSERT_EQ(API_make_prj_a_mvar(P, 0, "MV", "A"), 0);
    ASSERT_EQ(API_make_prj_a_mvar(P, 0, "@LV", "A"), 0);
    smsg_info *def = rec_of("A"), *mv = rec_of("MV"), *lv = rec_of("@LV");
    ASSERT_TRUE(def && mv && lv);
    set_msg_info(P, mv, def);
    set_msg_info(P, lv, def);
    EXPECT_EQ(mv->items, def->items);
    // The new A swaps V1 and V2 and adds V3. Its four items (the list and three values) must be
    // what each variable now reads through.
    write_text("n.msg", "A S1F3\n<L <U1[1] V2 = 5> <U1[1] V1 = 6> <U2[2] V3 = 9> >\n\\\n");
    ASSERT_EQ(API_dll_mmain("n.msg", 0), 0);
    ASSERT_EQ(API_append_secs_msg(P, "n.msg", "A"), 0);
    smsg_info *nd = rec_of("A");
    ASSERT_NE(nd, nullptr);
    int slot = API_src_smsg_ix(P, 0, "A");
    int vix[2] = {API_src_smsg_ix(P, 0, "MV"), API_src_smsg_ix(P, 0, "@LV")};
    for (int k = 0; k < 2; ++k) {
        smsg_info *v = k ? lv : mv;
        EXPECT_EQ(v->items, nd->items);
        EXPECT_EQ(v->item_count, 4);
        EXPECT_EQ(v->def_slot, slot);
        // The variable is re-made from the new definition: its message
        // matches the layout it reads through.
        EXPECT_EQ(hex(v->msg, v->msg_len), hex(msg_of("A")));
        for (auto want : {std::make_pair("V1", 6), std::make_pair("V2", 5), std::make_pair("V3", 9)}) {
            int val = -1, n = 0;
            ASSERT_EQ(API_get_item_data_by_name(P, 0, vix[k], slot, want.first, 0, &val, 0, &n), 0);
            // V3 is a U2, so 16 bits are compared; V1 and V2 are U1, so 8 bits are compared.
            EXPECT_EQ(want.first[1] == '3' ? (val & 0xFFFF) : (val & 0xFF), want.second) << want.first;
        }
    }
    // A deleted definition detaches its variables.
    delete_a_smsg(P, "A");
    EXPECT_EQ(mv->items, nullptr);
    EXPECT_EQ(mv->def_slot, 0xFFFF);
    EXPECT_EQ(API_get_item_code_by_pos(P, "MV", 1, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
}

// A definition appended under the name of a message variable replaces that
// variable only: the other variables keep the definition they hold.
TEST_F(msg_file_test, AppendOverAVariableLeavesOtherVariablesAlone) {
    ASSERT_EQ(compile_load("A S1F1\n<U1[1] V1 = 1>\n\\\n"), 0);
    ASSERT_EQ(API_make_prj_a_mvar(P, 0, "MV", "A"), 0);
    ASSERT_EQ(API_make_prj_a_mvar(P, 0, "X", "A"), 0);
    smsg_info *def = rec_of("A"), *mv = rec_of("MV");
    set_msg_info(P, mv, def);
    set_msg_info(P, rec_of("X"), def);
    // The appended X replaces the variable X with a plain valid message, whose flags are exactly
    // SMSG_F_VALID. MV must still read A's items.
    write_text("x.msg", "X S2F1\n<L <U2[2] = 5> >\n\\\n");
    ASSERT_EQ(API_dll_mmain("x.msg", 0), 0);
    ASSERT_EQ(API_append_secs_msg(P, "x.msg", "X"), 0);
    ASSERT_NE(rec_of("X"), nullptr);
    EXPECT_EQ(rec_of("X")->flags, (uint32_t)SMSG_F_VALID);
    EXPECT_EQ(mv->items, def->items);
    EXPECT_EQ(mv->item_count, 1);
    EXPECT_EQ(mv->def_slot, API_src_smsg_ix(P, 0, "A"));
}

TEST_F(msg_file_test, MessageVariableFile) {
    // The file has a comment line, GV1, a local @LV1 (the rest of its line ignored), _G2, #G3 and
    // a blank line. $END stops the reading, so "after" is never read.
    write_text("msgvar.txt", "// vars\nGV1\n@LV1 = x\n_G2 {\n#G3\n\n$END\nafter\n");
    ASSERT_EQ(read_msg_var_file("msgvar.txt"), 0);
    EXPECT_TRUE(logged("    SECS Message variable definition start (msgvar.txt)"));
    ASSERT_EQ(gmsg_qty, 3);
    ASSERT_EQ(lmsg_qty, 1);
    EXPECT_STREQ(gmsg_name[0], "GV1");
    EXPECT_STREQ(gmsg_name[2], "#G3");
    EXPECT_STREQ(lmsg_name[0], "@LV1");

    ASSERT_EQ(compile_load("A S1F1 \\\nB S1F3 \\\n"), 0);
    // Global variables take ids after the two messages, so GV1 is 2, _G2 is 3 and #G3 is 4. The
    // local @LV1 is index 0 with SMSG_LOCAL_BIT set.
    EXPECT_EQ(API_src_smsg_id(P, 0, "GV1"), 2);
    EXPECT_EQ(API_src_smsg_id(P, 0, "#G3"), 4);
    EXPECT_EQ(API_src_smsg_id(P, 0, "@LV1"), (int)(0 | SMSG_LOCAL_BIT));
    msg_list_entry list[MSG_LIST_MAX];
    // Kind 2 lists the three globals, kind 4 the one local, and kind 1 the two messages.
    EXPECT_EQ(API_get_msg_list(P, 2, list), 3);
    EXPECT_STREQ(list[1].name, "_G2");
    EXPECT_EQ(API_get_msg_list(P, 4, list), 1);
    EXPECT_EQ(API_get_msg_list(P, 1, list), 2);

    write_text("bad.txt", "OK\n9BAD\nGV\n");
    EXPECT_EQ(read_msg_var_file("bad.txt"), -1);
    EXPECT_TRUE(logged("変数定義ファイル文法エラー : 2 行目"));
    EXPECT_TRUE(logged("[内容] : 9BAD"));
    EXPECT_EQ(read_msg_var_file("none.txt"), -1);
    EXPECT_TRUE(logged("    ! SECS msg var definition file none.txt not opened\n"));

    // A name of 64 bytes or more could never be found: refused where it is
    // read or made, not reported later as a duplicate at the next load.
    const std::string n63(63, 'v'), n64(64, 'w');
    const std::string too_long = "    !! 変数 " + n64 + " の名前は 63 バイト以内にしてください。";
    write_text("long.txt", n63 + "\n" + n64 + "\n");
    g().log.reset();
    EXPECT_EQ(read_msg_var_file("long.txt"), -1);
    EXPECT_TRUE(logged(too_long));
    EXPECT_TRUE(logged("変数定義ファイル文法エラー : 2 行目"));
    EXPECT_EQ(gmsg_qty, 1);
    ASSERT_EQ(compile_load("A S1F1 \\\n"), 0);
    EXPECT_GE(API_src_smsg_id(P, 0, n63.c_str()), 0);
    g().log.reset();
    // Making a variable with a 64-byte name is refused in the same way, with the same log line.
    EXPECT_EQ(API_make_prj_a_mvar(P, 0, n64.c_str(), "A"), -1);
    EXPECT_TRUE(logged(too_long));
}

TEST_F(msg_file_test, LoadStampsTheCompiledFile) {
    ASSERT_EQ(compile_load("A S1F1 \\\n"), 0);
    tvx_ftime t = 0;
    ASSERT_EQ(API_get_fstamp("m.MOB", &t), 0);
    // The load records the compiled file's time stamp in the project.
    EXPECT_EQ(prj_tab[P]->msg_stamp, t);
    API_set_smsg_file_name(P, "m.msg");
    // Because the stamp matches, a project checked right after loading reports no change.
    EXPECT_EQ(API_ck_prj_update(P), 0) << "a project just loaded is unchanged";
    EXPECT_TRUE(logged("    message file load m.MOB OK"));
}

}  // namespace
