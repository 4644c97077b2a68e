// Malformed bodies and compiled files, and a bounded fuzz of the body
// walkers, the compiled-file loader and the compiler (fixed seeds).
#include "msg_fixture.h"

#include <fstream>
#include <random>
#include <sstream>

using namespace msgtest;

namespace {

// Reads TVX_FIXTURES/msg/<name>, dropping empty lines and lines that start with '#'. A file that
// cannot be opened yields no lines, so the callers' count check fails instead of passing.
std::vector<std::string> fixture_lines(const char *name) {
    std::ifstream in(std::string(TVX_FIXTURES) + "/msg/" + name);
    std::vector<std::string> out;
    std::string l;
    while (std::getline(in, l))
        if (!l.empty() && l[0] != '#') out.push_back(l);
    return out;
}

// Every walker over one encoded message; checks that what they hand back
// lies inside the message. Returns the number of items reachable by position.
int walk_all(const bytes &m) {
    int n = (int)m.size();
    std::vector<unsigned char> copy(m);   // walkers take non-const pointers
    unsigned char *p = copy.data();
    int reachable = 0;
    // The address walker counts from 1, and the loop stops at its first refusal. So reachable is
    // the unbroken run of items from position 1, at most 63.
    for (int pos = 1; pos < 64; ++pos) {
        unsigned char *hdr = nullptr, *data = nullptr;
        int len = -1, code = -1;
        if (API_get_item_addr_by_pos(p, n, pos, &hdr, &data, &len, &code) != 0) break;
        ++reachable;
        // Headers must lie past the fixed message header and inside the message. List items come
        // back without a data pointer, so only items with data get the end check.
        EXPECT_GE(hdr, p + MSG_HEAD_LEN);
        EXPECT_LT(hdr, p + n);
        if (data) {
            EXPECT_LE(data + len, p + n);
        }
        // n + 1 bytes hold any item's data plus a terminator. The data walker counts from 0, so
        // pos - 1 is the same item and must succeed wherever the address walker did.
        std::vector<unsigned char> buf(n + 1);
        int l2, c2;
        EXPECT_EQ(API_get_item_data_by_pos(p, n, pos - 1, buf.data(), &l2, &c2), 0);
    }
    int self = CompareMsgStruct(p, n, p, n);
    // Against itself the comparer may say 0 or -1 but not 1. StructureComparison gives 1 for
    // bodies that differ only in lengths.
    EXPECT_NE(self, 1);
    item_list *l = nullptr;
    if (API_make_msg_item_list(0, nullptr, p, n, &l) == 0) API_free_item_list(l);
    if (n > MSG_HEAD_LEN) API_get_item_ptr(p + MSG_HEAD_LEN, n - MSG_HEAD_LEN, 1, nullptr, nullptr);
    return reachable;
}

TEST(msg_malformed, BodyCorpus) {
    std::vector<std::string> lines = fixture_lines("bodies.txt");
    ASSERT_GE(lines.size(), 8u);
    for (const std::string &line : lines) {
        SCOPED_TRACE(line);
        std::stringstream ss(line);
        std::string hexs, reach, list;
        // Corpus lines are the body in hex, the expected reachable count and the expected
        // item-list result, separated by '|'. When the build fails, the out pointer must stay
        // null.
        std::getline(ss, hexs, '|');
        std::getline(ss, reach, '|');
        std::getline(ss, list, '|');
        bytes m = encoded(1, 1, unhex(hexs));
        EXPECT_EQ(walk_all(m), atoi(reach.c_str()));
        item_list *l = nullptr;
        int r = API_make_msg_item_list(0, nullptr, m.data(), (int)m.size(), &l);
        EXPECT_EQ(r, atoi(list.c_str()));
        if (r == 0) {
            API_free_item_list(l);
        } else {
            EXPECT_EQ(l, nullptr);
        }
    }
}

TEST(msg_malformed, DeepNesting) {
    bytes body;
    // Each pass adds 01 01, a list with one length byte and one element, so the 10000 lists nest
    // one inside the next.
    for (int i = 0; i < 10000; ++i) {
        body.push_back(0x01);
        body.push_back(0x01);
    }
    // The innermost 41 00 is an empty ASCII item. Position 10001 reaches it after the lists, with
    // its code reported as 0x40.
    body.push_back(0x41);
    body.push_back(0x00);
    bytes m = encoded(1, 1, body);
    item_list *l = nullptr;
    EXPECT_EQ(API_make_msg_item_list(0, nullptr, m.data(), (int)m.size(), &l), -1);
    EXPECT_EQ(CompareMsgStruct(m.data(), (int)m.size(), m.data(), (int)m.size()), 0);
    unsigned char *hdr, *data;
    int len, code;
    EXPECT_EQ(API_get_item_addr_by_pos(m.data(), (int)m.size(), 10001, &hdr, &data, &len, &code), 0);
    EXPECT_EQ(code, 0x40);
    // A nested list cut short.
    m.resize(m.size() - 1);
    EXPECT_EQ(CompareMsgStruct(m.data(), (int)m.size(), m.data(), (int)m.size()), -1);
}

// Tokens are split on spaces. "text" gives its bytes without the quotes, so it cannot contain
// spaces. name:X gives X padded with spaces or cut to 20 bytes. i32:N gives 4 bytes, least
// significant first. Anything else is one hex byte.
bytes object_bytes(const std::string &spec) {
    bytes out;
    std::stringstream ss(spec);
    std::string tok;
    while (ss >> tok) {
        if (tok[0] == '"') {
            std::string t = tok.substr(1, tok.size() - 2);
            out.insert(out.end(), t.begin(), t.end());
        } else if (tok.rfind("name:", 0) == 0) {
            std::string t = tok.substr(5);
            t.resize(20, ' ');
            out.insert(out.end(), t.begin(), t.end());
        } else if (tok.rfind("i32:", 0) == 0) {
            uint32_t v = (uint32_t)strtol(tok.c_str() + 4, nullptr, 10);
            for (int i = 0; i < 4; ++i) out.push_back((unsigned char)(v >> (8 * i)));
        } else {
            out.push_back((unsigned char)strtoul(tok.c_str(), nullptr, 16));
        }
    }
    return out;
}

class msg_malformed_file : public msg_test {};

TEST_F(msg_malformed_file, CompiledFileCorpus) {
    std::vector<std::string> lines = fixture_lines("objects.txt");
    ASSERT_GE(lines.size(), 15u);
    for (const std::string &line : lines) {
        SCOPED_TRACE(line);
        std::string keep;
        std::string rest = line;
        // An optional "keeps NAME:" prefix names a message that must still be found after the
        // failed load. The file content follows the first '='.
        if (rest.rfind("keeps ", 0) == 0) {
            size_t colon = rest.find(':');
            keep = rest.substr(6, colon - 6);
            rest = rest.substr(colon + 1);
        }
        size_t eq = rest.find('=');
        ASSERT_NE(eq, std::string::npos);
        bytes obj = object_bytes(rest.substr(eq + 1));
        FILE *f = fopen("c.MOB", "wb");
        ASSERT_NE(f, nullptr);
        fwrite(obj.data(), 1, obj.size(), f);
        fclose(f);
        // The log is cleared so logged() sees only this load. c.MOB is the file the loader reads
        // for c.msg.
        g().log.reset();
        EXPECT_EQ(API_load_secs_msg(P, "c.msg", 0), -1);
        EXPECT_TRUE(logged("    !! message file load c.MOB error"));
        if (!keep.empty()) {
            EXPECT_GE(API_src_smsg_id(P, 0, keep.c_str()), 0);
        }
        EXPECT_EQ(API_src_smsg_id(P, 0, "A"), -1);
    }
}

TEST_F(msg_malformed_file, MessageLongerThanTheLimit) {
    API_set_max_msg_size(64);
    // 10 header bytes, 2 for the list and 2 + 40 for each A item make 96 bytes, over the 64 set
    // above. The message compiles but is refused on load.
    ASSERT_EQ(compile("BIG S1F1\n<L <A[40]> <A[40]> >\n\\\n"), 0);
    EXPECT_EQ(API_load_secs_msg(P, "m.msg", 0), -1);
    EXPECT_TRUE(logged("     !! msg BIG : msg length error ( 96 > max=64 bytes)"));
}

// ---- Bounded fuzz ---------------------------------------------------------------

bytes mutate(std::mt19937 &rng, bytes b, size_t keep) {
    // Makes one random change past the first keep bytes, which stay untouched: flip 1 to 4 bits,
    // overwrite a byte, truncate to fewer bytes, or append 1 to 8. With nothing past keep, span is
    // 0, so only appending avoids a modulo by zero.
    int kind = (int)(rng() % 4);
    if (b.size() <= keep) kind = 3;
    size_t span = b.size() - keep;
    switch (kind) {
    case 0:
        for (int i = 0; i < 1 + (int)(rng() % 4); ++i) b[keep + rng() % span] ^= (unsigned char)(1u << (rng() % 8));
        break;
    case 1:
        b[keep + rng() % span] = (unsigned char)rng();
        break;
    case 2:
        b.resize(keep + rng() % span);
        break;
    default:
        for (int i = 0; i < 1 + (int)(rng() % 8); ++i) b.push_back((unsigned char)rng());
        break;
    }
    return b;
}

TEST(msg_fuzz, BodyWalkers) {
    bytes seed = unhex(
        "00 00 81 03 00 00 00 00 00 00 01 04 B1 08 00 00 00 01 00 00 00 02 41 03 61 62 63 "
        "01 02 A5 01 07 01 00 81 08 00 00 00 00 00 00 00 01");
    std::mt19937 rng(20240611u);
    int valid = 0;
    for (int i = 0; i < 4000; ++i) {
        bytes m = mutate(rng, seed, MSG_HEAD_LEN);
        // About one mutant in three gets a second change. The MSG_HEAD_LEN header bytes are never
        // touched.
        if (rng() % 3 == 0) m = mutate(rng, m, MSG_HEAD_LEN);
        walk_all(m);
        if (CompareMsgStruct(m.data(), (int)m.size(), seed.data(), (int)seed.size()) >= 0) ++valid;
    }
    // Some mutations keep the structure (a changed value), most do not.
    EXPECT_GT(valid, 0);
    EXPECT_LT(valid, 4000);
}

class msg_fuzz_file : public msg_test {};

TEST_F(msg_fuzz_file, LoaderOnMutatedFiles) {
    ASSERT_EQ(compile("A S1F1 W\n<L <U4[8] V = 1,2> <A[0..8] T = \"xy\"> <L> >\n\\\n"
                      "B S2F2\n<B[2] = 1,2>\n\\\n"),
              0);
    bytes seed = read_bytes("m.MOB");
    ASSERT_GT(seed.size(), 4u);
    std::mt19937 rng(77u);
    int loaded = 0;
    for (int i = 0; i < 300; ++i) {
        // Keeping 4 bytes leaves the MFCT magic in place (see load_empty_table), so mutations hit
        // only what follows it. Loading z.msg reads z.MOB.
        bytes f = mutate(rng, seed, 4);
        FILE *o = fopen("z.MOB", "wb");
        ASSERT_NE(o, nullptr);
        fwrite(f.data(), 1, f.size(), o);
        fclose(o);
        int r = API_load_secs_msg(P, "z.msg", 0);
        ASSERT_TRUE(r == 0 || r == -1);
        if (r == 0) ++loaded;
        // Whatever was loaded is a well-formed message within the limit.
        msg_list_entry list[64];
        // Whether or not the load succeeded, every message listed on channel 0 must be at least a
        // header long, within the limit and well-formed.
        int n = API_get_msg_list_by_ch(P, 0, list);
        for (int k = 0; k < n && k < 64; ++k) {
            ASSERT_GE(list[k].msg_len, MSG_HEAD_LEN);
            ASSERT_LE(list[k].msg_len, max_msg_size);
            EXPECT_EQ(CompareMsgStruct(list[k].msg, list[k].msg_len, list[k].msg, list[k].msg_len), 0);
        }
    }
    EXPECT_GT(loaded, 0);
}

TEST_F(msg_fuzz_file, CompilerOnMutatedText) {
    std::string seed =
        "$ARRAY 10\nA S1F1 W\n<L <U4[8] V = 1,2> <A[0..8] T = \"x;y\"> <B[2..4] = x01> >\n\\\n"
        "S2F2 // c\n<L <L <F[4] = 1.5> > >\n\\\n";
    std::mt19937 rng(99u);
    // Each failed compile pauses for its error beep: the count stays small.
    for (int i = 0; i < 40; ++i) {
        // keep 0 lets any byte of the text change. A clean compile must always give a file that
        // loads.
        bytes t = mutate(rng, bytes(seed.begin(), seed.end()), 0);
        int r = compile(std::string(t.begin(), t.end()));
        ASSERT_TRUE(r == 0 || r == 1);
        int l = API_load_secs_msg(P, "m.msg", 0);
        // A file that compiled cleanly always loads.
        if (r == 0) {
            EXPECT_EQ(l, 0) << std::string(t.begin(), t.end());
        }
    }
}

}  // namespace
