// Model memory: never-null allocation with logged retries, and its helpers.
#include "tvx_harness.h"
#include "tvxcore.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstring>
#include <string>

using tvx_test::gui_test;

namespace {

using tvx_test::heap_allocs;
using tvx_test::heap_frees;

int count_lines(const std::vector<std::string> &lines, const std::string &part) {
    int n = 0;
    for (const std::string &l : lines)
        n += l.find(part) != std::string::npos;
    return n;
}

// Restores the normal heap behaviour whatever a test left.
struct heap_test_reset {
    ~heap_test_reset() { k_heap_test_fail(0, -1); }
};

}  // namespace

// Passing a null pointer makes k_realloc allocate. The block must then hold at least 100 bytes
// past the request, so 40 gives 140 or more. All 140 bytes are written and checked after growing
// to 4000 (at least 4100 usable), so the slack is kept along with the asked-for bytes.
TEST(Memory, ReallocKeepsContentAndAddsSlack) {
    char *p = (char *)k_realloc(nullptr, 40);
    ASSERT_NE(nullptr, p);
    EXPECT_GE(malloc_usable_size(p), 140u);
    memset(p, 'a', 140);  // the slack is the caller's to use
    p = (char *)k_realloc(p, 4000);
    EXPECT_GE(malloc_usable_size(p), 4100u);
    EXPECT_EQ(std::string(140, 'a'), std::string(p, 140));
    k_free(p);
}

// Each row runs the same check for one allocator. A failing byte streams its index, and both
// blocks go back through API_free.
TEST(Memory, CallocAndApiMallocAreZeroed) {
    struct row {
        const char *name;
        void *(*alloc)(int);
    } rows[] = {{"k_calloc", k_calloc}, {"API_malloc", API_malloc}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        unsigned char *p = (unsigned char *)r.alloc(1000);
        ASSERT_NE(nullptr, p);
        for (int i = 0; i < 1000; i++)
            ASSERT_EQ(0, p[i]) << i;
        API_free(p);
    }
}

// The heap_frees counter proves exactly one block is released. k_free_ptr returns the address of
// the variable it was given and sets that variable to null. A second call on the now-null variable
// frees nothing. So does a plain nullptr passed to k_free_ptr, k_free or x_free_mem.
TEST(Memory, FreePtrClearsTheVariableAndIgnoresNull) {
    void *block = k_malloc(16);
    int64_t f0 = heap_frees();
    EXPECT_EQ(&block, k_free_ptr(&block));
    EXPECT_EQ(nullptr, block);
    EXPECT_EQ(f0 + 1, heap_frees());

    EXPECT_EQ(&block, k_free_ptr(&block));  // already null: nothing freed
    EXPECT_EQ(f0 + 1, heap_frees());
    EXPECT_EQ(nullptr, k_free_ptr(nullptr));
    k_free(nullptr);
    x_free_mem(nullptr);
    EXPECT_EQ(f0 + 1, heap_frees());
}

// API_ck_realloc leaves the block alone while the recorded capacity already covers the need. The
// test checks this with the pointer, the capacity and the allocation counter. For a need of 101
// the capacity becomes exactly 101, but at least 201 bytes are usable. The grown block therefore
// carries the same 100 bytes of slack, and the old 100 bytes of content survive.
TEST(Memory, CkReallocGrowsOnlyBelowTheNeed) {
    int capacity = 100;
    void *block = k_malloc(capacity);
    memset(block, 'q', 100);
    void *before = block;
    int64_t a0 = heap_allocs();
    API_ck_realloc(&block, &capacity, 100);
    EXPECT_EQ(before, block);
    EXPECT_EQ(100, capacity);
    EXPECT_EQ(a0, heap_allocs());

    API_ck_realloc(&block, &capacity, 101);
    EXPECT_EQ(101, capacity);
    EXPECT_GE(malloc_usable_size(block), 201u);
    EXPECT_EQ(std::string(100, 'q'), std::string((char *)block, 100));
    k_free(block);

    // A negative recorded capacity counts as below the need.
    void *fresh = nullptr;
    int neg = -1;
    API_ck_realloc(&fresh, &neg, 8);
    EXPECT_NE(nullptr, fresh);
    EXPECT_EQ(8, neg);
    k_free(fresh);
}

TEST(Memory, ApiReallocKeepsContentWithoutSlack) {
    char *p = (char *)API_realloc(nullptr, 10);
    ASSERT_NE(nullptr, p);
    memcpy(p, "123456789", 10);
    p = (char *)API_realloc(p, 20);
    ASSERT_NE(nullptr, p);
    EXPECT_STREQ("123456789", p);
    // API_realloc of 20 bytes stays below 120 usable bytes, unlike k_realloc, which guarantees
    // request plus 100.
    EXPECT_LT(malloc_usable_size(p), 20u + 100u) << "no slack is added";
    API_free(p);
}

TEST_F(gui_test, FailedHeapRequestsAreLoggedAndRetried) {
    // Declared first so its destructor undoes the forced failures even when an ASSERT below
    // returns early.
    heap_test_reset reset;
    struct row {
        const char *name;
        const char *line;
    } rows[] = {
        {"k_malloc", " !!!!! --- malloc Failed size=48"},
        {"k_calloc", "CALLOC error"},
        {"k_realloc", " !!!!! --- realloc Failed size=48"},
    };
    // Each row allocates a fresh "keep me" block, forces one failure and checks the retried
    // result. The k_realloc row passes that block in, so it must not free it. The other rows free
    // it themselves.
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        g().log.reset();
        char *old = (char *)k_malloc(8);
        memcpy(old, "keep me", 8);
        // Armed right before the call under test, so the setup allocation of old above is not
        // affected.
        k_heap_test_fail(1, 1);
        unsigned char *p;
        if (std::string(r.name) == "k_malloc")
            p = (unsigned char *)k_malloc(48);
        else if (std::string(r.name) == "k_calloc")
            p = (unsigned char *)k_calloc(48);
        else
            p = (unsigned char *)k_realloc(old, 48);
        ASSERT_NE(nullptr, p);
        if (std::string(r.name) == "k_calloc") {
            for (int i = 0; i < 48; i++)
                EXPECT_EQ(0, p[i]);
        }
        if (std::string(r.name) == "k_realloc")
            EXPECT_STREQ("keep me", (char *)p);
        else
            k_free(old);
        std::vector<std::string> lines = g().log.lines();
        ASSERT_EQ(1u, lines.size());
        // The first 15 characters of each log line are skipped and only the rest is compared.
        // Exactly one line per failure is expected.
        EXPECT_EQ(r.line, lines[0].substr(15));
        k_free(p);
    }
}

TEST_F(gui_test, AFailureWhileLoggingAFailureDoesNotNest) {
    heap_test_reset reset;
    // The first failure's log line needs a block; its request fails too,
    // and so do the retries after it. One line is logged, nothing nests.
    k_heap_test_fail(5, 1);
    // Five failures are forced, but only the one logged line about the 32-byte request may appear.
    // No line may mention a size=65536 request.
    void *p = k_malloc(32);
    ASSERT_NE(nullptr, p);
    std::vector<std::string> lines = g().log.lines();
    EXPECT_EQ(1, count_lines(lines, "malloc Failed size=32"));
    EXPECT_EQ(0, count_lines(lines, "size=65536"));
    k_free(p);
}

// Together these two calls log exactly one line. After the 15-character prefix it must parse into
// a load percentage between 0 and 100 and a positive free amount.
TEST_F(gui_test, MemoryStatusLogsLoadAndFreeSpace) {
    X_MemoryStatus();
    PrintMalloc();
    std::vector<std::string> lines = g().log.lines();
    ASSERT_EQ(1u, lines.size());
    int load = -1, free_user = -1;
    ASSERT_EQ(2, sscanf(lines[0].c_str() + 15, "Load=%d%% free(user)=%d", &load, &free_user))
        << lines[0];
    EXPECT_GE(load, 0);
    EXPECT_LE(load, 100);
    EXPECT_GT(free_user, 0);
}
