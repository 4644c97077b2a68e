// Name hash tables: key normalisation, the signed 7-byte hash, the odd
// probe step, full tables and look-ups that never stop at an empty slot.
// Expected slots are worked out by hand from the byte values.
#include "tvxcore.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

namespace {

// A table of size slots that frees its records.
struct table {
    explicit table(int size) : slots((size_t)size, nullptr), size(size) {}
    ~table() {
        for (char *&s : slots) k_free_ptr((void **)&s);
    }
    int put(const char *name, int width = 32) { return get_hash(name, width, slots.data(), size); }
    int find(const char *name) { return src_hash(name, 32, slots.data(), size); }
    int used() const {
        int n = 0;
        for (char *s : slots) n += s != nullptr;
        return n;
    }
    std::vector<char *> slots;
    int size;
};

TEST(NameHash, TableSize) {
    struct row {
        int n, size;
    };
    const row rows[] = {{-3, 4},   {0, 4},      {1, 4},      {4, 4},      {5, 8},
                        {8, 8},    {9, 16},     {1000, 1024}, {1024, 1024}, {1025, 2048},
                        {16384, 16384}};
    for (const row &r : rows) EXPECT_EQ(make_hash_size(r.n), r.size) << r.n;
}

TEST(NameHash, KeyIsUpperCasedAndTrimmed) {
    table t(16);
    // 'A' + 'B' + 'C' = 65 + 66 + 67 = 198; 198 & 15 = 6.
    ASSERT_EQ(t.put("abc"), 6);
    EXPECT_STREQ(t.slots[6], "ABC");
    const char *spellings[] = {"abc", "ABC", "aBc", "  abc\t", "\tABC  "};
    for (const char *s : spellings) EXPECT_EQ(t.find(s), 6) << s;
    EXPECT_EQ(t.find("ab"), -1);
    EXPECT_EQ(t.find("abcd"), -1);
    EXPECT_EQ(t.find("a bc"), -1);

    // No duplicate check: a second insert takes the next probe slot,
    // (6 + 16 / 2 - 1) & 15 = 13.
    EXPECT_EQ(t.put(" ABC "), 13);
    EXPECT_EQ(t.find("abc"), 6);
}

TEST(NameHash, BytesAboveSevenBitsCountNegative) {
    struct row {
        const char *what;
        std::string name;
        int size, slot;
    };
    const row rows[] = {
        // 0x95 0x5C: -107 + 92 = -15; -15 & 15 = 1, -15 & 7 = 1, -15 & 63 = 49.
        {"two-byte character", "表", 16, 1},
        {"two-byte character, size 64", "表", 64, 49},
        // 0x83 0x5C 0x41: -125 + 92 + 65 = 32; 32 & 15 = 0.
        {"katakana then letter", "ソa", 16, 0},
        // 0xFF: -1; -1 & 7 = 7.
        {"single high byte", "\xFF", 8, 7},
        // 0xB1 0xB2: -79 + -78 = -157; -157 & 255 = 99.
        {"half-width kana", "\xB1\xB2", 256, 99},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        table t(r.size);
        EXPECT_EQ(t.put(r.name.c_str()), r.slot);
        EXPECT_EQ(t.find(r.name.c_str()), r.slot);
    }
}

TEST(NameHash, SecondBytesOfTwoByteCharactersKeepTheirCase) {
    // "テ" is 0x83 0x65 and "ウ" 0x83 0x45: upper-casing the second byte of
    // the first would make the two names one.
    table t(16);
    int te = t.put("テスト");
    int u = t.put("ウスト");
    ASSERT_GE(te, 0);
    ASSERT_GE(u, 0);
    EXPECT_NE(te, u);
    EXPECT_STREQ(t.slots[te], "テスト");
    EXPECT_EQ(t.find("テスト"), te);
    EXPECT_EQ(t.find("ウスト"), u);
    // letters around them still match in any case
    int mixed = t.put("aテb");
    EXPECT_EQ(t.find("Aテb"), mixed);
    EXPECT_STREQ(t.slots[mixed], "AテB");
}

TEST(NameHash, OnlySevenBytesAreHashed) {
    table t(16);
    // 'A'..'G' = 65 + ... + 71 = 476; 476 & 15 = 12; step 16 / 2 - 1 = 7.
    EXPECT_EQ(t.put("ABCDEFGX"), 12);
    EXPECT_EQ(t.put("abcdefgy"), (12 + 7) & 15);
    EXPECT_EQ(t.put("ABCDEFG"), (12 + 14) & 15);
    EXPECT_EQ(t.find("ABCDEFGY"), 3);
    EXPECT_EQ(t.find("abcdefgx"), 12);
    EXPECT_EQ(t.find("ABCDEFG"), 10);
    EXPECT_EQ(t.find("ABCDEFGZ"), -1);
}

TEST(NameHash, FullTableOfFour) {
    table t(4);
    // 'A' = 65, 'E' = 69, 'I' = 73, 'M' = 77: all & 3 = 1; step 4 / 2 - 1 = 1.
    EXPECT_EQ(t.put("A"), 1);
    EXPECT_EQ(t.put("E"), 2);
    EXPECT_EQ(t.put("I"), 3);
    EXPECT_EQ(t.put("M"), 0);
    EXPECT_EQ(t.put("Q"), -1);
    EXPECT_EQ(t.used(), 4);
    const char *names[] = {"A", "E", "I", "M"};
    for (int i = 0; i < 4; i++) EXPECT_EQ(t.find(names[i]), (i + 1) & 3);
    EXPECT_EQ(t.find("Q"), -1);
}

TEST(NameHash, FindPassesOverEmptySlots) {
    table t(8);
    // 'A' = 65; 65 & 7 = 1; step 8 / 2 - 1 = 3: probes 1, 4, 7, 2, 5, 0, 3, 6.
    EXPECT_EQ(t.find("A"), -1);  // empty table
    EXPECT_EQ(t.put("A"), 1);
    EXPECT_EQ(t.put("A"), 4);
    EXPECT_EQ(t.put("A"), 7);
    // Removing the first two leaves holes before the third.
    k_free_ptr((void **)&t.slots[1]);
    k_free_ptr((void **)&t.slots[4]);
    EXPECT_EQ(t.find("a"), 7);
    // A record at the last probe position is still reached.
    k_free_ptr((void **)&t.slots[7]);
    t.slots[6] = (char *)k_calloc(32);
    strcpy(t.slots[6], "A");
    EXPECT_EQ(t.find("A"), 6);
    // Occupied slots with other names are compared and passed over.
    EXPECT_EQ(t.put("I"), 1);  // 'I' = 73; 73 & 7 = 1
    EXPECT_EQ(t.find("A"), 6);
    // A freed slot is used again.
    EXPECT_EQ(t.put("A"), 4);
}

TEST(NameHash, NameCutToWidth) {
    table t(16);
    // Width 8 keeps 7 bytes: "LONGNAM".
    int slot = t.put("longname12", 8);
    ASSERT_GE(slot, 0);
    EXPECT_STREQ(t.slots[(size_t)slot], "LONGNAM");
    EXPECT_EQ(t.find("LONGNAME12"), -1);
    EXPECT_EQ(t.find("longnam"), slot);
    // A name of 64 bytes or more is cut to 63 before normalising.
    std::string huge(100, 'q');
    int s2 = t.put(huge.c_str(), 128);
    ASSERT_GE(s2, 0);
    EXPECT_EQ(strlen(t.slots[(size_t)s2]), 63u);
    EXPECT_EQ(t.find(std::string(63, 'Q').c_str()), s2);
}

}  // namespace
