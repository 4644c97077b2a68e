// The SECS-II body walker: events of well-formed bodies, every kind of
// malformed body, and a fuzz run over random and mutated bodies.
#include "../../comm/secs2walk.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

typedef std::vector<unsigned char> bytes;

// Events of a walk as text: "B2@0" (type, count, depth), "/0" (list end),
// "!n" (error n), "." (done).
std::string walk_events(const bytes &body) {
    // Each call to secs2_walk_next yields one event; the 10000-step guard turns a walk that never
    // ends into a " (no end)" suffix instead of a hung test.
    secs2_walk w;
    secs2_walk_init(&w, body.data(), body.size());
    std::string s;
    secs2_item it;
    for (int guard = 0; guard < 10000; guard++) {
        const int r = secs2_walk_next(&w, &it);
        // The separator goes in before every event but the first, so a body that fails at once
        // reads just "!1" and one U1 item reads "U11@0 .".
        if (!s.empty()) s += ' ';
        if (r == SECS2_DONE) return s + ".";
        // The error number is read from the walker itself, so "!5" means w.error was 5 when
        // SECS2_ERROR came back.
        if (r == SECS2_ERROR) return s + "!" + std::to_string(w.error);
        if (r == SECS2_LIST_END) {
            // A list end shows the depth of the list it closes: in "L2@0 L1@1 U22@2 /1 B0@1 /0",
            // "/1" closes the inner list and "/0" the outer one.
            s += "/" + std::to_string(it.depth);
            continue;
        }
        // Item text is type name, element count, '@', depth; e.g. 0xA9 0x04 with four data bytes
        // gives "U22": four bytes of two-byte elements make a count of 2.
        s += std::string(secs2_type_name(it.code)) + std::to_string(it.count) + "@" +
             std::to_string(it.depth);
    }
    return s + " (no end)";
}

// Builds `levels` one-element list headers (0x01 0x01) ending in an empty list, so the innermost
// list sits at depth `levels`. For example, nested(2) is 01 01 01 01 01 00 and walks as L1@0 L1@1
// L0@2.
bytes nested(int levels) {
    bytes b;
    for (int i = 0; i < levels; i++) {
        b.push_back(0x01);
        b.push_back(0x01);
    }
    b.push_back(0x01);
    b.push_back(0x00);
    return b;
}

// One table row: events holds the exact expected event text.
struct walk_case {
    const char *name;
    bytes body;
    const char *events;   // null: the case is handed to the open check
};

// Compares each case's walk text exactly, or hands it to open_check when events is null;
// SCOPED_TRACE puts the case name on any failure.
template <size_t N, typename Check>
void expect_walks(const walk_case (&cases)[N], Check open_check) {
    for (const walk_case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string got = walk_events(c.body);
        if (c.events) EXPECT_EQ(c.events, got);
        else open_check(got);
    }
}

TEST(Secs2Walk, EventsOfBodies) {
    // The low two bits of a format byte give the number of length bytes that follow (0x41 one,
    // 0x43 three, 0x40 none, read as length 0); the length counts data bytes, except for lists
    // where it counts child items.
    const walk_case cases[] = {
        {"empty body", {}, "."},
        {"one U1", {0xA5, 0x01, 0x07}, "U11@0 ."},
        {"zero length bytes read as length 0", {0x40}, "A0@0 ."},
        {"empty list closes at once", {0x01, 0x00}, "L0@0 /0 ."},
        {"nested lists close in order",
         {0x01, 0x02, 0x01, 0x01, 0xA9, 0x04, 0, 1, 0, 2, 0x21, 0x00},
         "L2@0 L1@1 U22@2 /1 B0@1 /0 ."},
        {"two top-level items", {0x25, 0x01, 0x01, 0x41, 0x02, 'o', 'k'}, "T1@0 A2@0 ."},
        {"two length bytes", [] {
             // 0x01 0x2C is big-endian 300, and resize appends the 300 data bytes that length
             // promises.
             bytes b = {0x42, 0x01, 0x2C};
             b.resize(3 + 300, 'x');
             return b;
         }(), "A300@0 ."},
        {"three length bytes", {0x43, 0x00, 0x00, 0x02, 'h', 'i'}, "A2@0 ."},
        {"every numeric type",
         {0x65, 1, 0, 0x69, 2, 0, 0, 0x71, 4, 0, 0, 0, 0, 0x61, 8, 0, 0, 0, 0, 0, 0, 0, 0,
          0xB1, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0xA1, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0x91, 4, 0, 0, 0, 0,
          0x81, 8, 0, 0, 0, 0, 0, 0, 0, 0},
         "S11@0 S21@0 S41@0 S81@0 U42@0 U81@0 E1@0 D1@0 ."},
        {"deepest nesting allowed", nested(SECS2_MAX_DEPTH - 1), nullptr},
    };
    // The depth limit is a header constant, so the deepest allowed nesting only has to finish with
    // "." and report no error.
    expect_walks(cases, [](const std::string &got) {
        EXPECT_EQ('.', got.back());
        EXPECT_EQ(std::string::npos, got.find('!'));
    });
}

TEST(Secs2Walk, MalformedBodiesStopWithTheirError) {
    // Errors come after every item that was whole: a list promising 2 children with data for 1
    // reports L2 and U11 before "!5", and a count of 0xFFFFFF is reported as is until the data
    // runs out.
    const walk_case cases[] = {
        {"one length byte missing", {0x42, 0x01}, "!1"},
        {"all length bytes missing", {0x43}, "!1"},
        {"data past the end", {0x41, 0x05, 'a', 'b'}, "!2"},
        {"list count past the data", {0x01, 0x02, 0xA5, 0x01, 0x01}, "L2@0 U11@1 !5"},
        {"unknown format code 0x48", {0x49, 0x01, 0x00}, "!3"},
        {"unknown format code 0x0c", {0x0D, 0x00}, "!3"},
        {"too deep", nested(SECS2_MAX_DEPTH), nullptr},
        {"U2 with an odd byte count", {0xA9, 0x03, 0, 1, 2}, "!6"},
        {"error after good items", {0x01, 0x02, 0xA5, 0x01, 0x07, 0x41, 0x09, 'x'},
         "L2@0 U11@1 !2"},
        {"huge list count with little data", {0x03, 0xFF, 0xFF, 0xFF, 0x21, 0x00}, "L16777215@0 B0@1 !5"},
    };
    // The too-deep walk's events depend on SECS2_MAX_DEPTH, so only its last event is checked,
    // against SECS2_ERR_DEPTH.
    expect_walks(cases, [](const std::string &got) {
        EXPECT_EQ("!" + std::to_string(SECS2_ERR_DEPTH), got.substr(got.rfind(' ') + 1));
    });
}

TEST(Secs2Walk, EndStateIsSticky) {
    // After an error the walker keeps returning SECS2_ERROR with the same error code; a fresh
    // secs2_walk_init on the same struct starts a new walk, and SECS2_DONE also repeats.
    const bytes bad = {0x41, 0x09};
    secs2_walk w;
    secs2_walk_init(&w, bad.data(), bad.size());
    secs2_item it;
    EXPECT_EQ(SECS2_ERROR, secs2_walk_next(&w, &it));
    EXPECT_EQ(SECS2_ERROR, secs2_walk_next(&w, &it));
    EXPECT_EQ(SECS2_ERR_DATA, w.error);

    const bytes good = {0x21, 0x00};
    secs2_walk_init(&w, good.data(), good.size());
    EXPECT_EQ(SECS2_ITEM, secs2_walk_next(&w, &it));
    EXPECT_EQ(SECS2_DONE, secs2_walk_next(&w, &it));
    EXPECT_EQ(SECS2_DONE, secs2_walk_next(&w, &it));
}

// Re-encodes what a walk reported; a body the walker accepts must come
// back byte for byte, and every item must lie inside the body.
void check_walk(const bytes &body) {
    // Exact-size heap copy, so that a read past the end is caught by the
    // address sanitizer.
    std::vector<unsigned char> *heap = new std::vector<unsigned char>(body);
    // Item data pointers are compared against this heap block, not against `body`.
    const unsigned char *start = heap->data();
    secs2_walk w;
    secs2_walk_init(&w, start, heap->size());
    bytes again;
    int lists = 0, ends = 0, r = 0;
    secs2_item it;
    // Steps past this bound count as a walk that did not end; the slack over twice the body size
    // leaves room for list ends down to the full depth.
    const size_t limit = body.size() * 2 + 2 * SECS2_MAX_DEPTH + 2;
    size_t steps = 0;
    for (; steps < limit; steps++) {
        r = secs2_walk_next(&w, &it);
        if (r != SECS2_ITEM && r != SECS2_LIST_END) break;
        if (r == SECS2_LIST_END) {
            ends++;
            continue;
        }
        ASSERT_LT(it.offset, body.size());
        ASSERT_GE(it.depth, 0);
        ASSERT_LT(it.depth, SECS2_MAX_DEPTH);
        // The format byte is written back, followed by nlen length bytes, most significant first:
        // a length of 300 with nlen 2 gives 0x01 0x2C.
        const int nlen = it.format & 3;
        again.push_back(static_cast<unsigned char>(it.format));
        for (int i = nlen - 1; i >= 0; i--)
            again.push_back(static_cast<unsigned char>(it.length >> (8 * i)));
        // Code 0 is a list: it carries no data, and its children come as separate items that
        // rebuild its content.
        if (it.code == 0) {
            lists++;
            ASSERT_EQ(nullptr, it.data);
            continue;
        }
        ASSERT_GE(it.data, start);
        ASSERT_LE(it.data + it.length, start + body.size());
        // Data must be a whole number of elements, e.g. a U2 item of 4 bytes, never 3.
        ASSERT_EQ(0u, it.length % it.elem_size);
        again.insert(again.end(), it.data, it.data + it.length);
    }
    ASSERT_LT(steps, limit) << "walk did not end";
    // On success every opened list must have been closed and the rebuilt bytes must equal the
    // body; on an error only a nonzero error code is required.
    if (r == SECS2_DONE) {
        EXPECT_EQ(lists, ends);
        EXPECT_EQ(body, again);
    } else {
        ASSERT_EQ(SECS2_ERROR, r);
        EXPECT_NE(SECS2_OK, w.error);
    }
    delete heap;
}

bytes sample_body() {
    // One list of three (a two-byte B item, a list holding a 3-character A item and a two-element
    // U2 item, an 8-byte 0x81 item) followed by an empty top-level list.
    return {0x01, 0x03, 0x21, 0x02, 0x01, 0xFF, 0x01, 0x02, 0x41, 0x03, 'a', 'b', 'c',
            0xA9, 0x04, 0x01, 0x02, 0x03, 0x04, 0x81, 0x08, 0x40, 0, 0, 0, 0, 0, 0, 0,
            0x01, 0x00};
}

TEST(Secs2Walk, FuzzRandomBodies) {
    // Fixed seeds make every failing body reproducible.
    std::mt19937 rng(20261212);
    // Format bytes drawn mostly from real codes, so walks go deep.
    const unsigned char formats[] = {0x01, 0x01, 0x21, 0x25, 0x41, 0x45, 0x65, 0x69, 0x71, 0x61,
                                     0xA5, 0xA9, 0xB1, 0xA1, 0x91, 0x81, 0x02, 0x03, 0x00};
    for (int iter = 0; iter < 20000; iter++) {
        // Bodies are 0 to 47 bytes long, the empty body included.
        bytes b(rng() % 48);
        for (unsigned char &c : b) {
            // A quarter of the bytes are random, a quarter are real format codes, and half are 0
            // to 3, which serve as short lengths and empty lists.
            const unsigned roll = rng() % 4;
            c = roll == 0 ? static_cast<unsigned char>(rng())
                          : roll == 1 ? formats[rng() % sizeof formats]
                                      : static_cast<unsigned char>(rng() % 4);
        }
        check_walk(b);
        // Stops at the first fatal failure so one bad body does not bury the log under thousands
        // of repeats.
        if (HasFatalFailure()) return;
    }
}

TEST(Secs2Walk, FuzzMutatedBodies) {
    std::mt19937 rng(7);
    const bytes base = sample_body();
    // The unmutated body must first walk cleanly and come back byte for byte.
    check_walk(base);
    for (int iter = 0; iter < 20000; iter++) {
        bytes b = base;
        const int edits = 1 + static_cast<int>(rng() % 3);
        for (int e = 0; e < edits; e++) {
            // Each edit overwrites a byte, flips one bit, deletes a byte, or truncates the body at
            // `at`; edits stop once the body is empty.
            const unsigned what = rng() % 4;
            if (b.empty()) break;
            const size_t at = rng() % b.size();
            if (what == 0) b[at] = static_cast<unsigned char>(rng());
            else if (what == 1) b[at] ^= static_cast<unsigned char>(1u << (rng() % 8));
            else if (what == 2) b.erase(b.begin() + static_cast<long>(at));
            else b.resize(at);
        }
        check_walk(b);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
