// Symbol tables of a project: program units, labels and subroutines, run
// through one table of the three families.
#include "tvx_harness.h"
#include "tvxcore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tvx_test::gui_test;

namespace {

const int kPrj = 2;

int make_pu(int prj, char *name) {
    return API_make_prj_a_pu(prj, get_prj_new_pu_id(prj, name), name, 0, 0);
}

// One row per symbol table, holding that table's API entry points, so each test body runs
// unchanged over program units, labels and subroutines.
struct family {
    const char *what;
    // Capacity of the table; ids run from 0 to size-1.
    int size;
    int (*make)(int, char *);
    int (*src_id)(int, char *);
    int (*src_ix)(int, char *);
    int (*get_name)(int, int, char *);
    void (*del)(int, char *);
    int (*set_owner)(int, int, int, char *);
    int (*get_owner)(int, int *, int *, int);
    const char *dup_msg;   // with "%s" replaced by the name
    // The log line expected when a registration is refused because the table is full.
    const char *full_msg;
};

// The order is pu, label, subroutine. Tests that index kFamilies[k] pair it with arrays of kinds,
// insert functions and hash tables in the same order, so reordering rows means reordering those
// arrays too. The label and subroutine makers pass 0 as their second argument.
const family kFamilies[] = {
    {"pu", PRJ_PU_MAX, make_pu, API_src_prj_pu_id, API_src_prj_pu_ix, API_get_pu_name,
     delete_a_pu, API_set_pu_owner, API_get_pu_owner, "    !! PU %s は既に登録済みです。",
     "    !! PU %s は登録できませんでした。"},
    {"label", PRJ_LAB_MAX, [](int p, char *n) { return API_make_prj_a_lab(p, 0, n); },
     API_src_prj_lab_id, API_src_prj_lab_ix, API_get_lab_name, delete_a_lab, API_set_lab_owner,
     API_get_lab_owner, "    !! ﾗﾍﾞﾙ %s は既に登録済みです。", "ﾗﾍﾞﾙ %s は登録できませんでした。"},
    {"subroutine", PRJ_SUBR_MAX, [](int p, char *n) { return API_make_prj_a_subr(p, 0, n); },
     API_src_prj_subr_id, API_src_prj_subr_ix, API_get_subr_name, delete_a_subr,
     API_set_subr_owner, API_get_subr_owner, "    !! ｻﾌﾞﾙｰﾁﾝ %s は既に登録済みです。",
     "    !! ｻﾌﾞﾙｰﾁﾝ %s は登録できませんでした。"},
};

// Replaces only the first "%s" in fmt. A format without one makes find return npos, and replace
// then throws std::out_of_range.
std::string with_name(const char *fmt, const std::string &name) {
    std::string s(fmt);
    s.replace(s.find("%s"), 2, name);
    return s;
}

// Copies the name into a writable, NUL-terminated buffer because the makers take char* and may
// rewrite the text in place, as the quote test shows. The caller's std::string stays untouched.
int make(const family &f, const std::string &name) {
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back(0);
    return f.make(kPrj, buf.data());
}

// Same copying as make, for look-ups by name; -1 means the name is not registered.
int id_of(const family &f, const std::string &name) {
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back(0);
    return f.src_id(kPrj, buf.data());
}

std::string name_of(const family &f, int id) {
    char out[256] = "garbage";
    if (f.get_name(kPrj, id, out) != 0) {
        EXPECT_STREQ(out, "") << "out is emptied on failure";
        return "<none>";
    }
    return out;
}

class SymbolTables : public gui_test {
protected:
    void SetUp() override {
        gui_test::SetUp();
        // An ASSERT in SetUp stops the test before its body when slot kPrj cannot be allocated.
        ASSERT_NE(API_allocate_prj_blk(kPrj), nullptr);
    }
    void TearDown() override {
        // Freeing the project releases every table the test filled, so each test starts from an
        // empty block.
        API_free_project(kPrj);
        gui_test::TearDown();
    }
};

TEST_F(SymbolTables, FillToCapacityThenRefuseWithMessage) {
    for (const family &f : kFamilies) {
        SCOPED_TRACE(f.what);
        // Ids follow insertion order: the name "n<i>" must get id i.
        for (int i = 0; i < f.size; i++)
            ASSERT_EQ(make(f, "n" + std::to_string(i)), 0) << i;
        // Samples about eight ids, looking them up in upper case. With a size of 64 the step is 8,
        // so ids 0, 8, ..., 56 are checked.
        for (int i = 0; i < f.size; i += f.size / 8)
            EXPECT_EQ(id_of(f, "N" + std::to_string(i)), i);
        // The first name past capacity, e.g. "n64" for a size of 64. It must be refused, logged
        // with the family's full message, and never become findable.
        std::string extra = "n" + std::to_string(f.size);
        EXPECT_EQ(make(f, extra), -1);
        EXPECT_TRUE(g().log.contains(with_name(f.full_msg, extra)));
        EXPECT_EQ(id_of(f, extra), -1);
        EXPECT_EQ(name_of(f, f.size - 1), "n" + std::to_string(f.size - 1));
        // An id equal to size lies outside the table, so get_name fails.
        EXPECT_EQ(name_of(f, f.size), "<none>") << "id beyond the table";
    }
    // Each table ends exactly at its capacity, so the refused extra registration did not raise its
    // count.
    EXPECT_EQ(prj_tab[kPrj]->pu_count, PRJ_PU_MAX);
    EXPECT_EQ(prj_tab[kPrj]->lab_count, PRJ_LAB_MAX);
    EXPECT_EQ(prj_tab[kPrj]->subr_count, PRJ_SUBR_MAX);
}

TEST_F(SymbolTables, NamesAreFoundWithoutRegardToCaseOrBlanks) {
    for (const family &f : kFamilies) {
        SCOPED_TRACE(f.what);
        // The stored name keeps its mixed case. Look-ups fold case, trim surrounding blanks and
        // tabs, and drop enclosing quotes.
        ASSERT_EQ(make(f, "Main_Loop"), 0);
        int id = id_of(f, "Main_Loop");
        ASSERT_GE(id, 0);
        for (const char *spelling : {"main_loop", "MAIN_LOOP", "  Main_Loop\t", "\"mAIN_lOOP\""})
            EXPECT_EQ(id_of(f, spelling), id) << spelling;
        // Neither a prefix nor a longer name matches, so the whole name is compared.
        EXPECT_EQ(id_of(f, "Main_Loo"), -1);
        EXPECT_EQ(id_of(f, "Main_Loop2"), -1);

        // a second registration in any case is refused and logged
        EXPECT_EQ(make(f, "MAIN_LOOP"), -1);
        // The refused call leaves the first registration's spelling and id in place, and takes no
        // id of its own.
        EXPECT_TRUE(g().log.contains(with_name(f.dup_msg, "MAIN_LOOP")));
        EXPECT_EQ(name_of(f, id), "Main_Loop");
        EXPECT_EQ(name_of(f, id + 1), "<none>");
    }
}

TEST_F(SymbolTables, QuotesAreStrippedFromTheCallersText) {
    for (const family &f : kFamilies) {
        SCOPED_TRACE(f.what);
        // These are arrays, not literals, because make and src_ix write the text back to the
        // caller with its quotes removed.
        char name[] = "\"Quoted\"";
        ASSERT_EQ(f.make(kPrj, name), 0);
        EXPECT_STREQ(name, "Quoted");
        char look[] = "\"quoted\"";
        // src_ix answers a hash slot, not an id, so only its sign is checked.
        int slot = f.src_ix(kPrj, look);
        EXPECT_GE(slot, 0);
        EXPECT_STREQ(look, "quoted");
        EXPECT_EQ(name_of(f, id_of(f, "QUOTED")), "Quoted");
    }
}

// A name of 32 bytes or more could never be found: it is refused where it
// is made, by the registration and by the insert step alike.
TEST_F(SymbolTables, NamesOf32BytesOrMoreAreRefused) {
    // The kind word that appears in the length message, listed in kFamilies order.
    const char *kinds[] = {"PU", "ﾗﾍﾞﾙ", "ｻﾌﾞﾙｰﾁﾝ"};
    // Low-level insert functions, called further down with the make path bypassed.
    int (*reg[])(int, int, char *, const pu_info *) = {reg_prj_pu_hash, reg_prj_lab_hash, reg_prj_subr_hash};
    for (int k = 0; k < 3; ++k) {
        const family &f = kFamilies[k];
        SCOPED_TRACE(f.what);
        // n31 is 31 bytes and must be accepted. n32 (32 bytes) and n33 (33 bytes) share a 31-byte
        // prefix and differ after it, so the logged name shows whether the whole text is reported.
        std::string n31(31, 'a'), n32 = std::string(31, 'b') + "1", n33 = std::string(31, 'b') + "12";
        ASSERT_EQ(make(f, n31), 0);
        EXPECT_GE(id_of(f, n31), 0);
        // The quoted n32 is 34 bytes. The expected message names it without its quotes, so the
        // quotes are stripped before the length is reported.
        for (const std::string &n : {n32, n33, "\"" + n32 + "\""}) {
            // The log is cleared so contains() can only match this attempt's line.
            g().log.reset();
            EXPECT_EQ(make(f, n), -1) << n;
            EXPECT_TRUE(g().log.contains(std::string("    !! ") + kinds[k] + " " + n32.substr(0, 31) +
                                         (n == n33 ? "12" : "1") + " の名前は 31 バイト以内にしてください。"))
                << n;
        }
        std::vector<char> buf(n32.begin(), n32.end());
        buf.push_back(0);
        // A zeroed record is inserted directly under id 7. It must be refused, leaving both id 1
        // and id 7 empty.
        pu_info rec = {};
        rec.id = 7;
        EXPECT_EQ(reg[k](kPrj, 7, buf.data(), &rec), -1);
        EXPECT_EQ(name_of(f, 1), "<none>");
        EXPECT_EQ(name_of(f, 7), "<none>");
    }
    // Only each family's 31-byte name was counted.
    EXPECT_EQ(prj_tab[kPrj]->pu_count, 1);
    EXPECT_EQ(prj_tab[kPrj]->lab_count, 1);
    EXPECT_EQ(prj_tab[kPrj]->subr_count, 1);
}

// Names that share their first seven bytes all start their search at one
// slot. Whatever registrations, deletions and re-registrations went before,
// a look-up answers the slot that walking the probe sequence finds.
TEST_F(SymbolTables, LookupsAnswerAsTheProbeSequenceThroughChanges) {
    // Pointers to each block's hash-array pointer, in kFamilies order. They are dereferenced
    // inside check, so every check reads the array the block holds at that moment.
    char **const *hashes[] = {&prj_tab[kPrj]->pu_hash_tab, &prj_tab[kPrj]->lab_hash_tab,
                              &prj_tab[kPrj]->subr_hash_tab};
    for (int k = 0; k < 3; k++) {
        const family &f = kFamilies[k];
        SCOPED_TRACE(f.what);
        std::vector<std::string> names;
        // There are size+8 names: the first size fill the table, and the last 8 take freed slots
        // later.
        for (int i = 0; i < f.size + 8; i++)
            names.push_back("chain_n" + std::to_string(i));
        auto check = [&](const char *stage, int expect_found) {
            SCOPED_TRACE(stage);
            int found = 0;
            for (const std::string &n : names) {
                // Each name is tried as stored and as "  CHAIN_N<i>". The second form must reach
                // the same slot through case folding and blank trimming.
                for (std::string spelling : {n, "  CHAIN_N" + n.substr(7)}) {
                    std::vector<char> buf(spelling.begin(), spelling.end());
                    buf.push_back(0);
                    // src_hash walks the probe sequence over the raw table. src_ix must answer the
                    // same slot, or -1 wherever the walk finds nothing.
                    int walked = src_hash(buf.data(), PRJ_NAME_WIDTH, *hashes[k], f.size);
                    ASSERT_EQ(f.src_ix(kPrj, buf.data()), walked) << spelling;
                    // Only the stored spelling is counted, so each name present adds exactly one.
                    found += walked >= 0 && spelling == n;
                }
            }
            EXPECT_EQ(found, expect_found);
        };
        check("empty", 0);
        for (int i = 0; i < f.size; i++)
            ASSERT_EQ(make(f, names[i]), 0) << names[i];
        check("full", f.size);
        // Deletes names 0, 3, 6, and so on. With a size of 64 that is 22 names, equal to (64 + 2)
        // / 3.
        for (int i = 0; i < f.size; i += 3) {
            std::vector<char> buf(names[i].begin(), names[i].end());
            buf.push_back(0);
            f.del(kPrj, buf.data());
        }
        int deleted = (f.size + 2) / 3;
        check("every third deleted", f.size - deleted);
        // the freed slots fill again, with other names first
        for (int i = f.size; i < f.size + 8 && i - f.size < deleted; i++)
            ASSERT_EQ(make(f, names[i]), 0) << names[i];
        // The smaller of deleted and 8: how many extra names the loop above put into freed slots.
        int extra = deleted < 8 ? deleted : 8;
        // Re-registers deleted names until the table is full again. With a size of 64, 42 names
        // remain and 8 extras went in, so i/3 runs from 0 to 13 and 14 more names bring the total
        // back to 64.
        for (int i = 0; i < f.size && f.size - deleted + extra + i / 3 < f.size; i += 3)
            ASSERT_EQ(make(f, names[i]), 0) << names[i];
        check("refilled", f.size);
    }
}

TEST_F(SymbolTables, DeleteFreesTheIdForTheNextRegistration) {
    for (const family &f : kFamilies) {
        SCOPED_TRACE(f.what);
        // These get ids 0, 1 and 2 in order.
        for (const char *n : {"a", "b", "c"}) ASSERT_EQ(make(f, n), 0);
        std::vector<char> b = {'B', 0};
        // Deleting by "B" shows that deletion matches names without regard to case.
        f.del(kPrj, b.data());
        EXPECT_EQ(id_of(f, "b"), -1);
        EXPECT_EQ(name_of(f, 1), "<none>");
        std::vector<char> missing = {'z', 0};
        f.del(kPrj, missing.data());  // nothing happens
        // c keeps id 2 after the deletion, so ids are not compacted.
        EXPECT_EQ(id_of(f, "c"), 2);
        ASSERT_EQ(make(f, "d"), 0);
        EXPECT_EQ(id_of(f, "d"), 1) << "lowest free id reused";
        ASSERT_EQ(make(f, "b"), 0) << "the deleted name can be registered again";
        // Ids 0 to 2 are in use again, so the re-registered name gets id 3.
        EXPECT_EQ(id_of(f, "b"), 3);
    }
}

TEST_F(SymbolTables, OwnersBySlotNameAndId) {
    for (const family &f : kFamilies) {
        SCOPED_TRACE(f.what);
        ASSERT_EQ(make(f, "first"), 0);
        ASSERT_EQ(make(f, "second"), 0);
        char name[] = "SECOND";
        // set_owner finds the record by name, here spelled in upper case, and stores 7 and 123.
        // get_owner reads them back in that order.
        ASSERT_EQ(f.set_owner(kPrj, 7, 123, name), 0);
        char missing[] = "third";
        EXPECT_EQ(f.set_owner(kPrj, 1, 1, missing), -1);
        int file = -1, step = -1;
        ASSERT_EQ(f.get_owner(kPrj, &file, &step, 1), 0);
        EXPECT_EQ(file, 7);
        EXPECT_EQ(step, 123);
        // Id 0 ("first") was never given an owner and reads back zeros.
        ASSERT_EQ(f.get_owner(kPrj, &file, &step, 0), 0);
        EXPECT_EQ(file, 0);
        EXPECT_EQ(step, 0);
        EXPECT_EQ(f.get_owner(kPrj, &file, &step, 5), -1) << "free id";
    }
    // After the loop, the label and the subroutine "second" both carry 7 and 123. The by-slot
    // getters take the hash slot from src_ix instead of an id.
    char lab[] = "second";
    int slot = API_src_prj_lab_ix(kPrj, lab);
    ASSERT_GE(slot, 0);
    int file = -1, step = -1;
    EXPECT_EQ(API_get_lab_owner_by_ix(kPrj, &file, &step, slot), 0);
    EXPECT_EQ(step, 123);
    char subr[] = "second";
    slot = API_src_prj_subr_ix(kPrj, subr);
    EXPECT_EQ(API_get_subr_owner_by_ix(kPrj, &file, &step, slot), 0);
    EXPECT_EQ(file, 7);
    EXPECT_EQ(API_get_lab_owner_by_ix(kPrj, &file, &step, 0xFFFF), -1);
    EXPECT_EQ(API_get_subr_owner_by_ix(kPrj, &file, &step, 0xFFFF), -1);
}

TEST_F(SymbolTables, ProgramUnitKeepsTheIdItWasGiven) {
    char name[] = "unit5";
    // Registers the unit under the given id 5 rather than under the next free id.
    ASSERT_EQ(API_set_pu_name(kPrj, 5, name), 0);
    EXPECT_EQ(API_get_puid_by_name(kPrj, name), 5);
    char out[256];
    ASSERT_EQ(API_get_pu_name_by_id(kPrj, 5, out), 0);
    EXPECT_STREQ(out, "unit5");
    // The lowest free id is still 0, so the ids below 5 stay unused.
    EXPECT_EQ(API_get_free_puid(kPrj), 0);

    char other[] = "other";
    EXPECT_EQ(API_set_pu_name(kPrj, 5, other), -1) << "id taken";
    char again[] = "UNIT5";
    // The duplicate check folds case, and id 6 stays free.
    EXPECT_EQ(API_set_pu_name(kPrj, 6, again), -1) << "name taken";
    EXPECT_EQ(API_get_pu_name(kPrj, 6, out), -1);
    // PRJ_PU_MAX is one past the last valid id.
    EXPECT_EQ(API_set_pu_name(kPrj, PRJ_PU_MAX, other), -1);

    // deleting by name frees exactly the id it had
    delete_a_pu(kPrj, name);
    EXPECT_EQ(API_get_pu_name(kPrj, 5, out), -1);
    EXPECT_EQ(API_set_pu_name(kPrj, 5, other), 0);
}

TEST(SymbolTablesNoProject, EveryOperationFails) {
    const int prj = 12;
    // No test allocates slot 12, so every call below meets a missing block.
    ASSERT_EQ(prj_tab[prj], nullptr);
    char name[] = "x";
    char out[256] = "keep";
    int f = 0, s = 0;
    EXPECT_EQ(API_make_prj_a_pu(prj, 0, name, 0, 0), -1);
    EXPECT_EQ(API_make_prj_a_lab(prj, 0, name), -1);
    EXPECT_EQ(API_src_prj_subr_id(prj, name), -1);
    EXPECT_EQ(get_prj_new_lab_id(prj, name), -1);
    // A failing name getter still empties out, which held "keep".
    EXPECT_EQ(API_get_pu_name(prj, 0, out), -1);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(API_get_subr_owner(prj, &f, &s, 0), -1);
    EXPECT_EQ(API_set_lab_owner(prj, 1, 1, name), -1);
    // Project indexes outside 0..PRJ_TAB_SIZE-1 are refused as well.
    EXPECT_EQ(API_src_prj_pu_ix(-1, name), -1);
    EXPECT_EQ(API_src_prj_pu_ix(PRJ_TAB_SIZE, name), -1);
    // These void calls only have to return without touching the missing block.
    delete_a_lab(prj, name);
    term_prj_subr_info(prj);
}

TEST(SymbolTablesMemory, TermFreesEveryRecordEvenAfterReuse) {
    const int prj = 11;
    // live_blocks counts open allocations, so comparing it before and after catches any record the
    // free leaves behind.
    int64_t before = tvx_test::live_blocks();
    ASSERT_NE(API_allocate_prj_blk(prj), nullptr);
    // many delete / register rounds push the count past the table size
    for (int round = 0; round < 3; round++) {
        // pu_count is not lowered by deletion, so each round of PRJ_PU_MAX registrations keeps
        // raising it.
        for (int i = 0; i < PRJ_PU_MAX; i++) {
            std::string n = "p" + std::to_string(i);
            std::vector<char> b(n.begin(), n.end());
            b.push_back(0);
            ASSERT_EQ(make_pu(prj, b.data()), 0);
            ASSERT_EQ(API_make_prj_a_lab(prj, 0, b.data()), 0);
        }
        for (int i = 0; i < PRJ_PU_MAX; i += 2) {
            std::string n = "p" + std::to_string(i);
            std::vector<char> b(n.begin(), n.end());
            b.push_back(0);
            delete_a_pu(prj, b.data());
            delete_a_lab(prj, b.data());
        }
        for (int i = 1; i < PRJ_PU_MAX; i += 2) {
            std::string n = "p" + std::to_string(i);
            std::vector<char> b(n.begin(), n.end());
            b.push_back(0);
            delete_a_pu(prj, b.data());
            delete_a_lab(prj, b.data());
        }
    }
    char keep[] = "kept";
    ASSERT_EQ(make_pu(prj, keep), 0);
    // The count now exceeds the table's capacity, yet freeing must release each record exactly
    // once.
    EXPECT_GT(prj_tab[prj]->pu_count, PRJ_PU_MAX);
    API_free_project(prj);
    EXPECT_EQ(prj_tab[prj], nullptr);
    EXPECT_EQ(tvx_test::live_blocks(), before) << "blocks left behind";

    // a unit registered under a high id with a count of 1
    before = tvx_test::live_blocks();
    ASSERT_NE(API_allocate_prj_blk(prj), nullptr);
    char high[] = "high";
    // Id 40 lies above a count of 1, so the free has to check id slots beyond the first pu_count.
    ASSERT_EQ(API_set_pu_name(prj, 40, high), 0);
    EXPECT_EQ(prj_tab[prj]->pu_count, 1);
    API_free_project(prj);
    EXPECT_EQ(tvx_test::live_blocks(), before) << "the unit above the count is freed too";
}

}  // namespace
