// Text of the traffic log: head, control, list and item lines, the hex
// dump, where each line goes, malformed bodies, and line-event texts.
#include "../../comm/secs2walk.h"
#include "../../comm/traffic_log.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

typedef std::vector<unsigned char> bytes;
typedef std::vector<std::string> lines;

// Passed as the time stamp to every call, and it opens each head line verbatim; the fuzz test
// relies on that when it checks that the first syslog line starts with it.
const char *const STAMP = "12.12 18:30:05.25";

// List-form lines start at 15 spaces and each list level adds 2, so ind(19) is an item inside two
// lists.
std::string ind(int n) {
    return std::string(static_cast<size_t>(n), ' ');
}

// S6F11 W, every item type, nested lists, an empty A and an empty list.
bytes nested_message(bool secs1) {
    // The 10-byte header: on SECS-I, 0x80 0x01 gives the R letter and dvid=0001, 0x86 gives S6
    // with W, 0x0B gives F11, and 0x80 0x01 gives the E letter and blk=8001; on HSMS the same two
    // leading bytes of 0x00 0x01 give sessionID=0001 and the PType and SType bytes are 0.
    bytes m;
    if (secs1)
        m = {0x80, 0x01, 0x86, 0x0B, 0x80, 0x01, 0x00, 0x00, 0x00, 0x07};
    else
        m = {0x00, 0x01, 0x86, 0x0B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07};
    // The format byte's low two bits count the length bytes, so 0x41 is an A with a one-byte
    // length; the 0x01 inside the A value shows as a point ("AB.CD"), and S2 with 2 bytes is one
    // value while S1 with 2 bytes is two.
    const bytes body = {
        0x01, 0x05,                                            // L[5]
        0x21, 0x02, 0x01, 0xFF,                                // B
        0x25, 0x02, 0x01, 0x00,                                // T
        0x41, 0x05, 'A', 'B', 0x01, 'C', 'D',                  // A
        0x01, 0x0C,                                            // L[12]
        0x45, 0x02, 0x41, 0x42,                                // J
        0x65, 0x02, 0xFF, 0x05,                                // S1
        0x69, 0x02, 0xFF, 0xFE,                                // S2
        0x71, 0x04, 0xFF, 0xFE, 0x79, 0x60,                    // S4
        0x61, 0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFD,   // S8
        0xA5, 0x01, 0xC8,                                      // U1
        0xA9, 0x04, 0x01, 0x02, 0xFF, 0xFF,                    // U2
        0xB1, 0x04, 0xEE, 0x6B, 0x28, 0x00,                    // U4
        0xA1, 0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,   // U8
        0x91, 0x04, 0x3F, 0xC0, 0x00, 0x00,                    // E
        0x81, 0x08, 0xC0, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,   // D
        0x41, 0x00,                                            // empty A
        0x01, 0x00,                                            // L[0]
    };
    // 10 header bytes plus 92 body bytes make 102, the value the head line prints as len=0102.
    m.insert(m.end(), body.begin(), body.end());
    return m;
}

// List form: each item in angle brackets, every list's closing ">" at the list's own indent, B and
// J with only the first byte prefixed by x, and an empty A shown as "<A >".
const lines k_list_lines = {
    ind(15) + "<L[5]",
    ind(17) + "<B[2]=x01 ff>",
    ind(17) + "<T[2]=T F>",
    ind(17) + "<A[5]=\"AB.CD\">",
    ind(17) + "<L[12]",
    ind(19) + "<J[2]=x41 42>",
    ind(19) + "<S1[2]=-1 5>",
    ind(19) + "<S2[1]=-2>",
    ind(19) + "<S4[1]=-100000>",
    ind(19) + "<S8[1]=-3>",
    ind(19) + "<U1[1]=200>",
    ind(19) + "<U2[2]=258 65535>",
    ind(19) + "<U4[1]=4000000000>",
    ind(19) + "<U8[1]=18446744073709551615>",
    ind(19) + "<E[1]=1.500000>",
    ind(19) + "<D[1]=-2.250000>",
    ind(19) + "<A >",
    ind(17) + ">",
    ind(17) + "<L[0]",
    ind(17) + ">",
    ind(15) + ">",
};

// Item form drops the list lines and puts every leaf at indent 15, prefixes each byte with x,
// shows the empty A as "A[0]=", and gives the empty list no line at all, so 15 lines against 21.
const lines k_item_lines = {
    ind(15) + "B[2]=x01 xff",
    ind(15) + "T[2]=T F",
    ind(15) + "A[5]=\"AB.CD\"",
    ind(15) + "J[2]=x41 x42",
    ind(15) + "S1[2]=-1 5",
    ind(15) + "S2[1]=-2",
    ind(15) + "S4[1]=-100000",
    ind(15) + "S8[1]=-3",
    ind(15) + "U1[1]=200",
    ind(15) + "U2[2]=258 65535",
    ind(15) + "U4[1]=4000000000",
    ind(15) + "U8[1]=18446744073709551615",
    ind(15) + "E[1]=1.500000",
    ind(15) + "D[1]=-2.250000",
    ind(15) + "A[0]=",
};

// 送 marks a send and 受 a receive, the function is padded to a fixed width ("S6F11   "), and len is
// the whole message length in decimal, header included.
const char *const k_secs1_head =
    "12.12 18:30:05.25 CH-1 送 S6F11   len=0102 dvid=0001  RWE blk=8001 sybt=00000007";
const char *const k_hsms_head =
    "12.12 18:30:05.25 CH-2 受 S6F11   len=0102 sessionID=0001 W  sybt=00000007";

// Each call fills a fresh traffic_lines, so both outputs start empty.
traffic_lines run(const traffic_fmt &f, const bytes &m) {
    traffic_lines out;
    traffic_format(f, STAMP, m.data(), static_cast<int>(m.size()), &out);
    return out;
}

lines join(std::initializer_list<lines> parts) {
    lines all;
    for (const lines &p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST(TrafficFormat, NestedMessageInListAndItemForm) {
    // Fields in order: entry type, mask, channel (shown as CH-1), SECS-I header, integers in hex,
    // and ch_log; with ch_log false nothing goes to the file.
    traffic_fmt f = {TLOG_SEND, TLOG_FMT_LIST | TLOG_FMT_ITEM, 1, true, false, false};
    const bytes m = nested_message(true);
    ASSERT_EQ(102u, m.size());
    traffic_lines out = run(f, m);
    // Head line first, then all list lines, then all item lines.
    EXPECT_EQ(join({{k_secs1_head}, k_list_lines, k_item_lines}), out.syslog);
    EXPECT_TRUE(out.file.empty());

    f = {TLOG_RECV, TLOG_FMT_LIST, 2, false, false, false};
    out = run(f, nested_message(false));
    EXPECT_EQ(join({{k_hsms_head}, k_list_lines}), out.syslog);
}

TEST(TrafficFormat, IntegersInHexWithSettingFlag5) {
    // Only the fifth field differs from the first test.
    const traffic_fmt f = {TLOG_SEND, TLOG_FMT_LIST | TLOG_FMT_ITEM, 1, true, true, false};
    const traffic_lines out = run(f, nested_message(true));
    const lines list_hex = {
        ind(19) + "<S1[2]=xff x05>",     ind(19) + "<S2[1]=xfffe>",
        ind(19) + "<S4[1]=xfffe7960>",   ind(19) + "<S8[1]=xfffffffffffffffd>",
        ind(19) + "<U1[1]=xc8>",         ind(19) + "<U2[2]=x0102 xffff>",
        ind(19) + "<U4[1]=xee6b2800>",   ind(19) + "<U8[1]=xffffffffffffffff>",
    };
    // Hex form changes only the text of each line, never how many lines there are.
    ASSERT_EQ(1 + k_list_lines.size() + k_item_lines.size(), out.syslog.size());
    // Index 0 is the head, 1 to 6 are L[5], B, T, A, L[12] and J, so the eight integer lines are 7
    // to 14; the hex width follows the item size, e.g. four digits for S2.
    for (size_t i = 0; i < list_hex.size(); i++) EXPECT_EQ(list_hex[i], out.syslog[7 + i]);
    // Floats, Booleans and bytes keep their forms.
    EXPECT_EQ(ind(19) + "<E[1]=1.500000>", out.syslog[15]);
    EXPECT_EQ(ind(17) + "<B[2]=x01 ff>", out.syslog[2]);
    // Item lines B, T, A, J, S1 come before S2, hence 5 past the list lines.
    EXPECT_EQ(ind(15) + "S2[1]=xfffe", out.syslog[1 + k_list_lines.size() + 5]);
}

TEST(TrafficFormat, ControlLines) {
    struct ctrl_case {
        bool secs1;
        int type;
        bytes msg;
        const char *line;
    } cases[] = {
        {false, TLOG_CTRL_RECV, {0xFF, 0xFF, 0x00, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x05},
         "12.12 18:30:05.25 CH-3 受 sessionID=ffff P=0 S=2 (Select.Rsp  status=1) len=0010 sybt=00000005"},
        {false, TLOG_CTRL_SEND, {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x09},
         "12.12 18:30:05.25 CH-3 送 sessionID=ffff P=0 S=5 (Linktest.Req)  len=0010 sybt=00000009"},
        {false, TLOG_CTRL_SEND, {0x00, 0x01, 0x00, 0x00, 0x00, 0x09, 0x12, 0x34, 0x56, 0x78},
         "12.12 18:30:05.25 CH-3 送 sessionID=0001 P=0 S=9 (Separate.Req)  len=0010 sybt=12345678"},
        {false, TLOG_CTRL_RECV, {0xFF, 0xFF, 0x00, 0x00, 0x01, 0x0C, 0x00, 0x00, 0x00, 0x01},
         "12.12 18:30:05.25 CH-3 受 sessionID=ffff P=1 S=12   len=0010 sybt=00000001"},
        {true, TLOG_CTRL_RECV, {0x00, 0x07, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x01},
         "12.12 18:30:05.25 CH-3 受 dvid=0007 P=0 S=7 (Rejetct)       len=0010 sybt=00000001"},
    };
    for (const ctrl_case &c : cases) {
        SCOPED_TRACE(c.line);
        // For control entries the HEAD and HEX bits change nothing: one line only.
        traffic_fmt f = {c.type, TLOG_FMT_HEAD | TLOG_FMT_HEX, 3, c.secs1, false, false};
        traffic_lines out = run(f, c.msg);
        EXPECT_EQ(lines{c.line}, out.syslog);
        EXPECT_TRUE(out.file.empty());
        // With ch_log the same single line goes to both outputs.
        f.ch_log = true;
        out = run(f, c.msg);
        EXPECT_EQ(lines{c.line}, out.file);
        EXPECT_EQ(lines{c.line}, out.syslog);
    }
}

TEST(TrafficFormat, WhereTheLinesGo) {
    // S1F1 W with one U1 item.
    const bytes m = {0x00, 0x01, 0x81, 0x01, 0x80, 0x01, 0x00, 0x00, 0x00, 0x02, 0xA5, 0x01, 0x07};
    // Byte 0 is 0x00, so the R letter is a space; 0x81 gives S1 with W, and 0x80 0x01 gives E and
    // blk=8001.
    const std::string H = "12.12 18:30:05.25 CH-4 受 S1F1    len=0013 dvid=0001   WE blk=8001 sybt=00000002";
    const std::string L = ind(15) + "<U1[1]=7>";
    const std::string I = ind(15) + "U1[1]=7";
    const lines X = {ind(15) + "0000 : 00 01 81 01 80 01 00 00 00 02 \"..........\"",
                     ind(15) + "0010 : a5 01 07 " + ind(21) + "\"\xa5..\""};
    struct dest_case {
        int mask;
        bool ch_log;
        lines file;
        lines sys;
    } cases[] = {
        {TLOG_FMT_HEAD, false, {}, {H}},
        {TLOG_FMT_LIST, false, {}, {H, L}},
        {TLOG_FMT_ITEM, false, {}, {H, I}},
        {TLOG_FMT_LIST | TLOG_FMT_ITEM, false, {}, {H, L, I}},
        {0, false, {}, {H}},
        {TLOG_FMT_CODE, false, {}, {H}},
        {TLOG_FMT_HEAD | TLOG_FMT_LIST, false, {}, {H}},
        {TLOG_FMT_HEAD, true, {H, L}, {H}},
        {TLOG_FMT_ITEM, true, {H, L, I}, {H, L, I}},
        {TLOG_FMT_LIST, true, {H, L}, {H, L}},
        {TLOG_FMT_HEAD | TLOG_FMT_HEX, false, {}, join({{H}, X})},
        {TLOG_FMT_LIST | TLOG_FMT_HEX, true, join({{H, L}, X}), join({{H, L}, X})},
    };
    for (const dest_case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mask " << c.mask << " ch_log " << c.ch_log);
        // Per the cases below: HEAD keeps the body off syslog even with LIST set, a mask of 0 or
        // CODE alone still gives the head, ch_log sends the list form to the file even when only
        // HEAD or ITEM is set, and HEX appends the dump after the other lines.
        const traffic_fmt f = {TLOG_RECV, c.mask, 4, true, false, c.ch_log};
        const traffic_lines out = run(f, m);
        EXPECT_EQ(c.file, out.file);
        EXPECT_EQ(c.sys, out.syslog);
    }
}

TEST(TrafficFormat, HeaderOnlyAndNonDataFrames) {
    // No W bit and SType 0; the last four bytes print in hex as sybt=00000100, and len=0010 is the
    // bare header.
    const bytes head_only = {0x00, 0x01, 0x01, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00};
    traffic_fmt f = {TLOG_SEND, TLOG_FMT_LIST | TLOG_FMT_ITEM, 5, false, false, true};
    traffic_lines out = run(f, head_only);
    const std::string h = "12.12 18:30:05.25 CH-5 送 S1F14   len=0010 sessionID=0001    sybt=00000100";
    EXPECT_EQ(lines{h}, out.file);
    EXPECT_EQ(lines{h}, out.syslog);

    // On HSMS a data entry whose SType is not 0 writes nothing.
    bytes not_data = head_only;
    // Byte 5 is the SType on HSMS.
    not_data[5] = 5;
    out = run(f, not_data);
    EXPECT_TRUE(out.file.empty());
    EXPECT_TRUE(out.syslog.empty());

    // Shorter than a header: the missing bytes read as 0.
    const bytes stub = {0x00, 0x01, 0x81, 0x01};
    f.ch_log = false;
    // Only four bytes are passed: len=0004 reports what was given, while the zero-read bytes yield
    // sybt=00000000.
    out = run(f, stub);
    EXPECT_EQ(lines{"12.12 18:30:05.25 CH-5 送 S1F1    len=0004 sessionID=0001 W  sybt=00000000"},
              out.syslog);
}

TEST(TrafficFormat, MalformedBodiesGiveTheErrorLine) {
    // HSMS S6F11 without W; the expected lines below leave out the head.
    const bytes head = {0x00, 0x00, 0x06, 0x0B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01};
    const std::string E = "Data Item Error";
    struct bad_case {
        const char *name;
        bytes body;
        lines list;
        lines item;
    } cases[] = {
        {"data past the end", {0x41, 0x05, 'a', 'b'}, {ind(15) + E}, {ind(15) + E}},
        {"length bytes cut off", {0x01, 0x01, 0x42, 0x01},
         {ind(15) + "<L[1]", ind(17) + E}, {ind(15) + E}},
        {"unknown format code", {0x01, 0x02, 0xA5, 0x01, 0x07, 0x4D, 0x00},
         {ind(15) + "<L[2]", ind(17) + "<U1[1]=7>", ind(17) + E}, {ind(15) + "U1[1]=7", ind(15) + E}},
        {"list runs out of data", {0x01, 0x03, 0x25, 0x01, 0x01},
         {ind(15) + "<L[3]", ind(17) + "<T[1]=T>", ind(17) + E}, {ind(15) + "T[1]=T", ind(15) + E}},
        {"U4 of 3 bytes", {0xB1, 0x03, 1, 2, 3}, {ind(15) + E}, {ind(15) + E}},
    };
    for (const bad_case &c : cases) {
        SCOPED_TRACE(c.name);
        bytes m = head;
        m.insert(m.end(), c.body.begin(), c.body.end());
        // The third-to-last field is false, so these are HSMS headers.
        const traffic_fmt f = {TLOG_RECV, TLOG_FMT_LIST | TLOG_FMT_ITEM, 1, false, false, false};
        const traffic_lines out = run(f, m);
        ASSERT_FALSE(out.syslog.empty());
        // Each case compares everything after the head line: list-form lines first, then item-form
        // lines. Items already decoded still print, and the error line takes the depth where
        // decoding stopped, e.g. inside L[1] at 17. In the second case, 0x42 asks for two length
        // bytes and only one remains.
        EXPECT_EQ(join({c.list, c.item}), lines(out.syslog.begin() + 1, out.syslog.end()));
    }

    // Lists nested too deep end in the error line at the depth reached.
    bytes deep = head;
    // 70 lists of one element each, nested one inside another.
    for (int i = 0; i < 70; i++) {
        deep.push_back(0x01);
        deep.push_back(0x01);
    }
    lines list;
    // The third argument picks list form (true) or item form (false).
    traffic_body_lines(deep.data() + 10, static_cast<int>(deep.size()) - 10, true, false, &list);
    // 64 list lines at indices 0 to 63, then the error line one level deeper at index 64, so the
    // walk gives up after 64 nested lists.
    ASSERT_EQ(65u, list.size());
    EXPECT_EQ(ind(15 + 2 * 63) + "<L[1]", list[63]);
    EXPECT_EQ(ind(15 + 2 * 64) + E, list[64]);
}

TEST(TrafficFormat, LongValueRunsWrap) {
    bytes body = {0xA5, 20};
    for (int i = 0; i < 20; i++) body.push_back(static_cast<unsigned char>(i));
    lines out;
    traffic_body_lines(body.data(), static_cast<int>(body.size()), true, false, &out);
    // 16 values per line; the next line's indent of 23 is 15 plus the 8 characters of "<U1[20]=",
    // so the values line up.
    EXPECT_EQ((lines{ind(15) + "<U1[20]=0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15",
                     ind(23) + "16 17 18 19>"}),
              out);

    // Text runs of 64 bytes; a Shift-JIS pair is not cut.
    bytes text = {0x41, 66};
    text.insert(text.end(), 63, 'a');
    text.push_back(0x82);
    text.push_back(0xA0);
    text.push_back('b');
    out.clear();
    traffic_body_lines(text.data(), static_cast<int>(text.size()), false, false, &out);
    // The first run stops at 63 bytes, because byte 64 is the 0x82 lead whose pair would be cut;
    // the next line's indent of 21 is 15 plus the 6 characters of "A[66]=", and each run gets its
    // own quotes.
    EXPECT_EQ((lines{ind(15) + "A[66]=\"" + std::string(63, 'a') + "\"",
                     ind(21) + "\"\x82\xa0" "b\""}),
              out);
}

TEST(TrafficFormat, TextKeepsOnlyWholeShiftJisPairs) {
    // A lead byte takes a control byte or a NUL only as itself: both show
    // as points, so no raw line end, NUL or half pair reaches the log.
    struct text_case {
        const char *name;
        bytes value;
        const char *shown;
    } cases[] = {
        {"pair", {'a', 0x82, 0xA0, 'b'}, "\"a\x82\xa0" "b\""},
        {"lead before a line end", {0x81, 0x0A, 'x'}, "\"..x\""},
        {"lead before a NUL", {0x9F, 0x00, 'y'}, "\"..y\""},
        {"lead before DEL", {0xE0, 0x7F}, "\"..\""},
        {"lead at the end", {'z', 0x83}, "\"z.\""},
        {"two leads", {0x88, 0x88, 0x9F}, "\"\x88\x88.\""},
    };
    for (const text_case &c : cases) {
        SCOPED_TRACE(c.name);
        // One length byte, so each value here must stay under 256 bytes.
        bytes body = {0x41, static_cast<unsigned char>(c.value.size())};
        body.insert(body.end(), c.value.begin(), c.value.end());
        lines out;
        traffic_body_lines(body.data(), static_cast<int>(body.size()), false, false, &out);
        const std::string want =
            ind(15) + "A[" + std::to_string(c.value.size()) + "]=" + c.shown;
        EXPECT_EQ(lines{want}, out);
    }
}

TEST(TrafficFormat, LineEventTexts) {
    struct ev_case {
        int type;
        const char *event;
        long ms;
        const char *text;
    } cases[] = {
        {TLOG_LINE_SEND, "ENQ", 1234, "12.12 18:30:05.25 CH=1 送 - ENQ     1.2 (s) "},
        {TLOG_LINE_RECV, "TXT(1)", 0, "12.12 18:30:05.25 CH=1 受 - TXT(1)  0.0 (s) "},
        {TLOG_LINE_RECV, "EOT", 65499, "12.12 18:30:05.25 CH=1 受 - EOT     65.4 (s) "},
        {TLOG_LINE_SEND, "TXT(244)", 50, "12.12 18:30:05.25 CH=1 送 - TXT(244)0.0 (s) "},
    };
    for (const ev_case &c : cases)
        EXPECT_EQ(c.text, traffic_line_event_text(STAMP, 1, c.type, c.event, c.ms));
}

TEST(TrafficFormat, STypeNames) {
    EXPECT_STREQ("(Data)        ", traffic_stype_name(0));
    EXPECT_STREQ("(Select.Rsp ", traffic_stype_name(2));
    EXPECT_STREQ("(Undefine)    ", traffic_stype_name(8));
    EXPECT_STREQ("(Separate.Req)", traffic_stype_name(9));
    // A code past 9, or below 0, gives an empty name, which is why P=1 S=12 in the control test
    // has only blanks there.
    EXPECT_STREQ("", traffic_stype_name(10));
    EXPECT_STREQ("", traffic_stype_name(-1));
}

// Mutated copies of the nested message in every format: no read past the
// message (exact-size heap copies for the sanitizer build), a head line
// first, and a body that ends early ends in the error line.
TEST(TrafficFormat, FuzzMutatedMessages) {
    // A fixed seed makes every run try the same messages.
    std::mt19937 rng(31337);
    const bytes base = nested_message(true);
    for (int iter = 0; iter < 5000; iter++) {
        bytes m = base;
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits && !m.empty(); e++) {
            const size_t at = rng() % m.size();
            // Four edits: a new random byte, one flipped bit, a deleted byte, or a cut at the
            // position; a cut can empty the message, which ends the edit loop.
            switch (rng() % 4) {
            case 0: m[at] = static_cast<unsigned char>(rng()); break;
            case 1: m[at] ^= static_cast<unsigned char>(1u << (rng() % 8)); break;
            case 2: m.erase(m.begin() + static_cast<long>(at)); break;
            default: m.resize(at); break;
            }
        }
        const bool secs1 = rng() % 2 == 0;
        // A nonzero SType on HSMS writes nothing, which would fail the non-empty check below.
        if (!secs1 && m.size() > 5) m[5] = 0;   // keep it a data frame
        // The mask takes any value below 32 and the channel runs from 1 to 8.
        const traffic_fmt f = {static_cast<int>(rng() % 2), static_cast<int>(rng() % 32),
                               1 + static_cast<int>(rng() % 8), secs1, rng() % 2 == 0,
                               rng() % 2 == 0};
        // A vector's capacity can exceed its size; a heap block of exactly the message size lets
        // the sanitizer catch any read past the last byte.
        unsigned char *heap = new unsigned char[m.size()];
        std::copy(m.begin(), m.end(), heap);
        traffic_lines out;
        traffic_format(f, STAMP, heap, static_cast<int>(m.size()), &out);
        delete[] heap;
        ASSERT_FALSE(out.syslog.empty());
        // find returning 0 means the line starts with STAMP.
        ASSERT_EQ(0u, out.syslog[0].find(STAMP));
        if (f.ch_log) {
            // at(0) throws when the file output is empty, so this also checks that the file got a
            // first line.
            ASSERT_EQ(out.syslog[0], out.file.at(0));
        }
        for (const std::string &l : out.syslog) {
            ASSERT_EQ(std::string::npos, l.find('\n'));
            ASSERT_EQ(std::string::npos, l.find('\0'));
        }
        // Only when the list form is the last thing on syslog: HEAD keeps the body off and HEX
        // would append dump lines after it; an item-form run that follows also ends in the error
        // line on a bad body.
        if (m.size() > 10 && (f.mask & TLOG_FMT_LIST) && !(f.mask & (TLOG_FMT_HEAD | TLOG_FMT_HEX))) {
            secs2_walk w;
            secs2_walk_init(&w, m.data() + 10, m.size() - 10);
            secs2_item it;
            int r;
            // secs2_walk_next returns a positive value for each item and stops with 0 or
            // SECS2_ERROR; its result checks the formatter's error line independently.
            while ((r = secs2_walk_next(&w, &it)) > 0) {
            }
            const bool says_error = out.syslog.back().find("Data Item Error") != std::string::npos;
            ASSERT_EQ(r == SECS2_ERROR, says_error);
        }
    }
}

}  // namespace
