// SECS-II item types, value texts, value editing and item access in an
// encoded message.
#include "msg_fixture.h"

#include <cstring>

using namespace msgtest;

namespace {

TEST(msg_item, TypeNamesAndCodes) {
    struct c {
        int code;
        const char *name;
        const char *tag;
        int dtype;
    } cases[] = {
        {0x00, "L", "L_", DT_INT32}, {0x21, "B", "B_", DT_UINT8}, {0x64, "S1", "S1", DT_INT8},
        {0x68, "S2", "S2", DT_INT16}, {0x60, "S8", "S8", DT_INT64}, {0xB0, "U4", "U4", DT_UINT32},
        {0x90, "F", "F_", DT_FLOAT},  {0x80, "D", "D_", DT_DOUBLE}, {0x42, "A", "A_", DT_CHAR},
        {0xFC, "??", "??", 0},
    };
    for (const c &x : cases) {
        SCOPED_TRACE(x.code);
        char out[8];
        get_item_type_name(out, x.code);
        EXPECT_STREQ(out, x.name);
        API_make_item_caption(out, x.code);
        EXPECT_STREQ(out, x.name);
        get_item_type_tag(x.code, out);
        EXPECT_STREQ(out, x.tag);
        EXPECT_EQ(get_item_data_type(x.code), x.dtype);
    }
    struct n {
        const char *name;
        int code;
    } names[] = {{"u4", 0xB0}, {"I1", 0x64}, {"s1", 0x64}, {"e", 0x90}, {"l", 0x00}, {"J", 0x44},
                 {"F4", -1},   {"", -1}};
    // Names match regardless of case and include aliases: I1 and S1 are both 0x64. F4 and an empty
    // name give -1.
    for (const n &x : names) EXPECT_EQ(API_make_item_code(x.name), x.code) << x.name;
    EXPECT_EQ(API_get_item_len(0xB0), 4);
    EXPECT_EQ(API_get_item_len(0x80), 8);
    EXPECT_EQ(API_get_item_len(0x00), 0);
    EXPECT_EQ(API_get_item_len(0xB1), 1);   // exact codes only
    // Indexes 0 to 14 give the 15 item codes; 15 is past the end.
    int codes[15];
    for (int i = 0; i < 15; ++i) codes[i] = API_get_icode_by_index(i);
    EXPECT_EQ(codes[2], 0x24);
    EXPECT_EQ(codes[8], 0x60);
    EXPECT_EQ(codes[14], 0x80);
    EXPECT_EQ(API_get_icode_by_index(15), -1);
    unsigned char b3[] = {1, 2, 3};
    // Bytes are joined most significant first: 01 02 03 gives 0x010203, and no bytes give 0.
    EXPECT_EQ(compute_value2(3, b3), 0x010203);
    EXPECT_EQ(compute_value2(0, b3), 0);
}

struct value_case {
    int code;
    const char *data;   // hex
    const char *text;
};

TEST(msg_item, ValueStrings) {
    value_case cases[] = {
        {0xA8, "01 02", "258"},
        {0x20, "0A FF", "x0a,xff"},
        {0x24, "01 00", "T,F"},
        {0x40, "61 01 62 1E 1F", "a.b.\x1f"},
        {0x64, "FF 7F", "-1,127"},
        {0xA4, "FF", "255"},
        {0x70, "FF FF FF FE", "-2"},
        {0xB0, "FF FF FF FF 00 00 00 01", "4294967295,1"},
        {0x68, "80 00", "-32768"},
        {0x60, "00 00 00 00 00 00 00 10", "x0000000000000010"},
        {0xA0, "FF 00 00 00 00 00 00 01", "xff00000000000001"},
        {0x90, "3F C0 00 00", "1.500000"},
        {0x80, "C0 00 00 00 00 00 00 00", "-2.000000"},
        {0xA8, "01", ""},   // less than one element
    };
    // Values are read big-endian, so 01 02 as U2 is 258. Binary shows as lowercase xNN, 8-byte
    // integers as x plus 16 hex digits, and floats with six decimals. The return value is the
    // text's length.
    for (const value_case &c : cases) {
        SCOPED_TRACE(c.text);
        bytes d = unhex(c.data);
        char buf[128];
        int n = API_make_value_string(buf, c.code, d.data(), (int)d.size(), ",", sizeof buf);
        EXPECT_STREQ(buf, c.text);
        EXPECT_EQ(n, (int)strlen(c.text));
    }
    bytes d = unhex("00 01 00 02 00 03");
    char buf[64];
    // Only the separator's first character is used: ";x" joins with ';'.
    API_make_value_string(buf, 0xA8, d.data(), 6, ";x", sizeof buf);
    EXPECT_STREQ(buf, "1;2;3");
    // The text stops at the buffer's end.
    char small[4];
    // 4 bytes of room take three characters and the terminator, "1,2", so ",3" is dropped.
    API_make_value_string(small, 0xA8, d.data(), 6, ",", sizeof small);
    EXPECT_STREQ(small, "1,2");
    // A two-byte character that does not fit is left out whole.
    bytes kana = {'a', 0x83, 0x65};   // "aテ"
    // With room 3, "a" plus the two-byte character plus the terminator would need 4. The second
    // call gives exactly 4.
    API_make_value_string(small, 0x40, kana.data(), 3, ",", 3);
    EXPECT_STREQ(small, "a");
    API_make_value_string(small, 0x40, kana.data(), 3, ",", sizeof small);
    EXPECT_STREQ(small, "aテ");
    // For a numeric item only the first value comes back; for ASCII the whole text does.
    API_get_a_item_value(0xA8, d.data(), 6, buf, sizeof buf);
    EXPECT_STREQ(buf, "1");
    bytes t = {'a', 'b', 'c'};
    API_get_a_item_value(0x40, t.data(), 3, buf, sizeof buf);
    EXPECT_STREQ(buf, "abc");
}

struct edit_case {
    int code;
    int len;
    const char *text;
    const char *bytes_hex;
};

TEST(msg_item, EditOneValue) {
    edit_case cases[] = {
        {0x20, 1, "x1f", "1F"},      {0x20, 1, "200", "C8"},
        {0x24, 1, "T", "01"},        {0x24, 1, "f", "00"},
        {0x40, 5, "ab", "61 62 20 20 20"}, {0x44, 2, "abcd", "61 62"},
        {0x64, 1, "-1", "FF"},       {0x68, 2, " -2 ", "FF FE"},
        {0xA8, 2, "0x1234", "12 34"}, {0xB0, 4, "4000000000", "EE 6B 28 00"},
        {0x70, 4, "-70000", "FF FE EE 90"}, {0x90, 4, "1.5", "3F C0 00 00"},
        {0x80, 8, "-2", "C0 00 00 00 00 00 00 00"}, {0x60, 8, "x10", "00 00 00 00 00 00 00 10"},
        {0xA0, 8, "-1", "FF FF FF FF FF FF FF FF"},
        // Cut before a two-byte character that does not fit (テ is 83 65).
        {0x40, 3, "aaテ", "61 61 20"}, {0x44, 4, "aaテ", "61 61 83 65"},
    };
    // In the cases, A (0x40) is padded with spaces up to len while 0x44 is cut without padding.
    // Spaces around numbers are ignored, and x or 0x prefixes are read as hex.
    for (const edit_case &c : cases) {
        SCOPED_TRACE(c.text);
        unsigned char out[16];
        // 0xEE marks untouched bytes, so the check below catches any write past the element's len
        // bytes.
        memset(out, 0xEE, sizeof out);
        API_edit_a_item_value(c.code, out, c.len, c.text);
        bytes want = unhex(c.bytes_hex);
        EXPECT_EQ(hex(out, (int)want.size()), hex(want));
        EXPECT_EQ(out[want.size()], 0xEE) << "wrote past the element";
    }
}

// L(2){U4 1,2; A "ab"}
const char *kMsg = "00 00 81 03 00 00 00 00 00 00 01 02 B1 08 00 00 00 01 00 00 00 02 41 02 61 62";

TEST(msg_item, ItemAccessByPosition) {
    bytes m = unhex(kMsg);
    unsigned char *hdr, *data;
    int len, code;
    // The list header sits at offset 10, right after the message header. A list gives no data
    // pointer, its element count as len, and code 0.
    ASSERT_EQ(API_get_item_addr_by_pos(m.data(), (int)m.size(), 1, &hdr, &data, &len, &code), 0);
    EXPECT_EQ(hdr, m.data() + 10);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(len, 2);
    EXPECT_EQ(code, 0);
    // Offsets: list at 10, U4 header at 12 with data at 14, A header at 22 with data at 24.
    ASSERT_EQ(API_get_item_addr_by_pos(m.data(), (int)m.size(), 3, &hdr, &data, &len, &code), 0);
    EXPECT_EQ(data, m.data() + 24);
    EXPECT_EQ(len, 2);
    EXPECT_EQ(code, 0x40);
    // Positions run from 1 to 3 here, so 4 and 0 are refused.
    EXPECT_EQ(API_get_item_addr_by_pos(m.data(), (int)m.size(), 4, &hdr, &data, &len, &code), -1);
    EXPECT_EQ(API_get_item_addr_by_pos(m.data(), (int)m.size(), 0, &hdr, &data, &len, &code), -1);
    EXPECT_EQ(API_get_item_addr_by_pos((unsigned char *)16, 30, 1, &hdr, &data, &len, &code), -1);
    // Cut inside the U4's data: the item is not there.
    EXPECT_EQ(API_get_item_addr_by_pos(m.data(), 20, 2, &hdr, &data, &len, &code), -1);

    unsigned char buf[32];
    memset(buf, 0xEE, sizeof buf);
    // This walker counts from 0, so index 2 is the A item. It is copied with a terminator;
    // otherwise the 0xEE fill would break STREQ.
    ASSERT_EQ(API_get_item_data_by_pos(m.data(), (int)m.size(), 2, buf, &len, &code), 0);
    EXPECT_STREQ((char *)buf, "ab");
    // Numeric data is copied raw, in message byte order.
    ASSERT_EQ(API_get_item_data_by_pos(m.data(), (int)m.size(), 1, buf, &len, &code), 0);
    EXPECT_EQ(hex(buf, 8), "00 00 00 01 00 00 00 02");

    // Positions here count the body's items from 1, starting after the header. Item 2 is the U4:
    // data address 14, 8 bytes.
    unsigned char *p = API_get_item_ptr(m.data() + 10, (int)m.size() - 10, 2, &len, &code);
    EXPECT_EQ(p, m.data() + 14);
    EXPECT_EQ(len, 8);
    p = API_get_item_ptr(m.data() + 10, (int)m.size() - 10, 1, &len, &code);
    EXPECT_EQ(p, m.data() + 11);   // a list: its last length byte
    // 3 body bytes end inside the U4's header, so item 2 is not found.
    EXPECT_EQ(API_get_item_ptr(m.data() + 10, 3, 2, &len, &code), nullptr);

    int nlen = 0;
    // The U4 needs 2 header bytes plus 8 data bytes, so 10 available bytes give 10 and 9 give -1.
    // A list header counts only its own 2 bytes.
    EXPECT_EQ(GetItemLength(m.data() + 12, 10, &nlen, &len), 10);
    EXPECT_EQ(GetItemLength(m.data() + 12, 9, &nlen, &len), -1);
    EXPECT_EQ(GetItemLength(m.data() + 10, 2, &nlen, &len), 2);
    unsigned char zero_len[] = {0x40};   // no length bytes: length 0
    EXPECT_EQ(GetItemLength(zero_len, 1, &nlen, &len), 1);
    EXPECT_EQ(len, 0);
}

TEST(msg_item, ItemListForTheEditors) {
    bytes m = unhex(kMsg);
    item_list *l = nullptr;
    ASSERT_EQ(API_make_msg_item_list(0, nullptr, m.data(), (int)m.size(), &l), 0);
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->qty, 1);
    // Entry text is the type with its count, padded, then a dotted path: 0 for the top list, 0.0
    // and 0.1 for its elements. A list's sub is the child list one level deeper; a data item's sub
    // is its data.
    item_list_entry &top = l->entries[0];
    EXPECT_STREQ(top.text, "L[2]      - 0");
    EXPECT_EQ(top.code, 0);
    item_list *sub = (item_list *)top.sub;
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(sub->qty, 2);
    EXPECT_EQ(sub->depth, 1);
    EXPECT_STREQ(sub->entries[0].text, "U4[8]     - 0.0");
    EXPECT_EQ(sub->entries[0].elem_len, 4);
    EXPECT_EQ(hex((unsigned char *)sub->entries[0].sub, 8), "00 00 00 01 00 00 00 02");
    EXPECT_STREQ(sub->entries[1].text, "A[2]      - 0.1");
    EXPECT_STREQ((char *)sub->entries[1].sub, "ab");
    EXPECT_EQ(sub->entries[1].max, -1);
    API_free_item_list(l);

    // The list claims 3 elements but only one follows, so the build fails and the out pointer is
    // reset. FD is an unknown item code.
    bytes bad = unhex("00 00 01 01 00 00 00 00 00 00 01 03 A5 01 02");
    EXPECT_EQ(API_make_msg_item_list(0, nullptr, bad.data(), (int)bad.size(), &l), -1);
    EXPECT_EQ(l, nullptr);
    bytes badcode = unhex("00 00 01 01 00 00 00 00 00 00 FD 00");
    EXPECT_EQ(API_make_msg_item_list(0, nullptr, badcode.data(), (int)badcode.size(), &l), -1);
}

TEST(msg_item, ValueTextBoundsOnHugeFloats) {
    // One double of 1e308 gives more than 300 characters of text.
    bytes d = unhex("7F E1 CC F3 85 EB C8 A0");
    std::vector<char> buf(40, 'Z');
    // The 32 passed limits the writes even though the buffer holds 40: 31 characters and a
    // terminator, with byte 32 untouched.
    int n = API_make_value_string(buf.data(), 0x80, d.data(), 8, ",", 32);
    EXPECT_EQ(n, 31);
    EXPECT_EQ(buf[31], 0);
    EXPECT_EQ(buf[32], 'Z');
}

}  // namespace
