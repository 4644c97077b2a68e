// The project table and the head fields of a project block.
#include "tvx_harness.h"
#include "tvxcore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Frees every slot a test used, whatever it left behind.
class Projects : public ::testing::Test {
protected:
    // Freeing an unallocated slot does nothing, so tests need not track which slots they took.
    void TearDown() override {
        for (int i = 0; i < PRJ_TAB_SIZE; i++)
            API_free_project(i);
    }
};

TEST_F(Projects, IdsZeroToFifteenAreAccepted) {
    for (int id = 0; id < PRJ_TAB_SIZE; id++) {
        // A fresh block has no units, every id-table entry set to PRJ_ID_FREE, and no message
        // table.
        prj_blk *p = API_allocate_prj_blk(id);
        ASSERT_NE(p, nullptr) << id;
        EXPECT_EQ(prj_tab[id], p);
        EXPECT_EQ(p->pu_count, 0);
        for (int i = 0; i < PRJ_PU_MAX; i++) ASSERT_EQ(p->pu_id_tab[i], PRJ_ID_FREE);
        for (int i = 0; i < PRJ_LAB_MAX; i++) ASSERT_EQ(p->lab_id_tab[i], PRJ_ID_FREE);
        for (int i = 0; i < PRJ_SUBR_MAX; i++) ASSERT_EQ(p->subr_id_tab[i], PRJ_ID_FREE);
        for (int i = 0; i < PRJ_VAR_MAX; i++) ASSERT_EQ(p->var_id_tab[i], PRJ_ID_FREE);
        EXPECT_EQ(p->smsg_id_tab, nullptr) << "the message table comes later";
    }
    // Indexes outside 0..PRJ_TAB_SIZE-1 get nullptr.
    EXPECT_EQ(API_allocate_prj_blk(PRJ_TAB_SIZE), nullptr);
    EXPECT_EQ(API_allocate_prj_blk(-1), nullptr);
    // an editing project answers like any other
    API_set_project_name(10, "editing");
    char out[256];
    ASSERT_EQ(API_get_project_name(10, out), 0);
    EXPECT_STREQ(out, "editing");
}

TEST_F(Projects, FreeIdIsTheLowestOfTheEightRunSlots) {
    // Only slots 0..PRJ_RUN_MAX-1 are handed out, lowest free first. Once all of them are taken
    // the answer is -1, even though higher slots are free.
    EXPECT_EQ(API_get_free_prj_id(), 0);
    for (int id = 0; id < PRJ_RUN_MAX; id++) ASSERT_NE(API_allocate_prj_blk(id), nullptr);
    EXPECT_EQ(API_get_free_prj_id(), -1) << "slots 8..15 are not handed out";
    API_free_project(3);
    EXPECT_EQ(prj_tab[3], nullptr);
    EXPECT_EQ(API_get_free_prj_id(), 3);
    API_free_project(3);  // a free slot: nothing happens
    EXPECT_EQ(API_get_free_prj_id(), 3);
}

TEST_F(Projects, FreeSlotGivesFailureValues) {
    // Slot 5 is never allocated here. Getters return -1, except the mode and the update check,
    // which return 0.
    const int prj = 5;
    char out[256] = "x";
    EXPECT_EQ(API_get_chno(prj), -1);
    EXPECT_EQ(API_get_smsg_file_name(prj, out), -1);
    EXPECT_EQ(API_get_project_name(prj, out), -1);
    EXPECT_EQ(API_get_exec_side(prj), -1);
    EXPECT_EQ(API_get_prj_mode(prj), 0);
    EXPECT_EQ(API_get_prog_file(prj, 0, out), -1);
    EXPECT_EQ(API_get_pu_prog_file(prj, 0, out), -1);
    EXPECT_EQ(API_set_pu_prog_file(prj, 0, "a.pro"), -1);
    EXPECT_EQ(API_get_free_puid(prj), -1);
    EXPECT_EQ(API_ck_prj_update(prj), 0);
    EXPECT_EQ(API_allocate_prj_smsg_blk(prj), nullptr);
    API_set_project_name(prj, "nobody");
    API_set_side(prj, 128);
    API_del_pu_prog_file(prj, 0);
    // Setters called on a missing slot do not create a block.
    EXPECT_EQ(prj_tab[prj], nullptr);
}

TEST_F(Projects, HeadFields) {
    const int prj = 1;
    prj_blk *p = API_allocate_prj_blk(prj);
    API_set_chno(prj, 4);
    EXPECT_EQ(API_get_chno(prj), 4);
    API_set_exec_side(prj, 1);
    EXPECT_EQ(API_get_exec_side(prj), 1);
    // The mode is written straight into the field, since no setter for it is used here.
    p->mode = 1;
    EXPECT_EQ(API_get_prj_mode(prj), 1);

    char out[256];
    API_set_smsg_file_name(prj, "msg\\a.msg");
    ASSERT_EQ(API_get_smsg_file_name(prj, out), 0);
    EXPECT_STREQ(out, "msg\\a.msg");
    API_set_smsg_file_name(prj, "b.msg");  // replaced, not leaked
    ASSERT_EQ(API_get_smsg_file_name(prj, out), 0);
    EXPECT_STREQ(out, "b.msg");

    // names pass through a 256-byte buffer: cut to 255 bytes, never half a
    // two-byte character
    std::string longname(254, 'n');
    // 254 bytes plus a two-byte character make 256 bytes. A cut at 255 would split the character,
    // so the character is dropped whole and 254 bytes remain.
    longname += "表";
    API_set_project_name(prj, longname.c_str());
    ASSERT_EQ(API_get_project_name(prj, out), 0);
    EXPECT_EQ(std::string(out), std::string(254, 'n'));
}

TEST_F(Projects, MessageTableIsAllocatedOnRequest) {
    prj_blk *p = API_allocate_prj_blk(0);
    // Returns the same block it was given the slot of.
    ASSERT_EQ(API_allocate_prj_smsg_blk(0), p);
    EXPECT_EQ(p->msg_capacity, PRJ_MSG_MAX);
    ASSERT_NE(p->smsg_id_tab, nullptr);
    // Only the first table of lsmsg_id_tab is allocated, with PRJ_MSG_MAX entries each set to
    // PRJ_ID_FREE.
    ASSERT_NE(p->lsmsg_id_tab[0], nullptr);
    EXPECT_EQ(p->lsmsg_id_tab[1], nullptr);
    for (int i = 0; i < PRJ_MSG_MAX; i++) {
        ASSERT_EQ(p->smsg_id_tab[i], PRJ_ID_FREE);
        ASSERT_EQ(p->lsmsg_id_tab[0][i], PRJ_ID_FREE);
    }
    uint16_t *kept = p->smsg_id_tab;
    API_allocate_prj_smsg_blk(0);
    EXPECT_EQ(p->smsg_id_tab, kept) << "an existing table is not dropped";
}

TEST_F(Projects, ProgramFileNames) {
    const int prj = 2;
    prj_blk *p = API_allocate_prj_blk(prj);
    const char *names[] = {"a.pro", "b.pro", "c.pro"};
    // All three setters write into one name table, at entries 0, 1 and 2.
    EXPECT_EQ(API_set_pu_prog_file(prj, 0, names[0]), 0);
    EXPECT_EQ(API_set_prog_file(prj, 1, names[1]), 0);
    API_set_prog_name(prj, 2, names[2]);
    // Entry 63 is the last valid one, and 64 is refused.
    EXPECT_EQ(API_set_prog_file(prj, 63, "last.pro"), 0);
    EXPECT_EQ(API_set_prog_file(prj, 64, "x.pro"), -1);
    p->prog_file_count = 3;

    char out[256] = "x";
    // Entry 5 was never set, so the call returns -1 and empties out.
    EXPECT_EQ(API_get_prog_file(prj, 5, out), -1);
    EXPECT_STREQ(out, "");
    // pu_file_ix maps unit 7 to file entry 2.
    p->pu_file_ix[7] = 2;
    ASSERT_EQ(API_get_pu_prog_file(prj, 7, out), 0);
    EXPECT_STREQ(out, "c.pro");

    p->line_count[1] = 40;
    p->line_count[2] = 50;
    // Deleting entry 1 shifts each later entry down by one: c.pro moves to 1, last.pro moves from
    // 63 to 62, and 63 is left empty. The count drops from 3 to 2.
    API_del_pu_prog_file(prj, 1);
    ASSERT_EQ(API_get_prog_name(prj, 0, out), 0);
    EXPECT_STREQ(out, "a.pro");
    ASSERT_EQ(API_get_prog_file(prj, 1, out), 0);
    EXPECT_STREQ(out, "c.pro");
    EXPECT_EQ(API_get_prog_file(prj, 2, out), -1);
    ASSERT_EQ(API_get_prog_file(prj, 62, out), 0);
    EXPECT_STREQ(out, "last.pro");
    EXPECT_EQ(API_get_prog_file(prj, 63, out), -1);
    // the line counts move with the names
    EXPECT_EQ(p->line_count[1], 50);
    EXPECT_EQ(p->line_count[2], 0);
    EXPECT_EQ(p->prog_file_count, 2);

    // the last entry: only entry 63 is cleared
    API_del_pu_prog_file(prj, 62);
    EXPECT_EQ(API_get_prog_file(prj, 62, out), -1);
    ASSERT_EQ(API_get_prog_file(prj, 1, out), 0);
    EXPECT_STREQ(out, "c.pro");
    API_set_prog_file(prj, 63, "z.pro");
    // Entry 63 has no successor, so nothing shifts.
    API_del_pu_prog_file(prj, 63);
    EXPECT_EQ(API_get_prog_file(prj, 63, out), -1);
    ASSERT_EQ(API_get_prog_file(prj, 0, out), 0);
    EXPECT_STREQ(out, "a.pro");
}

TEST_F(Projects, FindByFileNameAndActivity) {
    // Both files name one path that differs only in letter case. The search answers slot 1, the
    // lower of the two.
    for (int id : {1, 4}) API_allocate_prj_blk(id);
    prj_tab[1]->project_file = (char *)k_malloc(16);
    strcpy(prj_tab[1]->project_file, "C:\\P\\One.prj");
    prj_tab[4]->project_file = (char *)k_malloc(16);
    strcpy(prj_tab[4]->project_file, "c:\\p\\one.PRJ");
    EXPECT_EQ(API_src_prjid_by_file_name("C:\\p\\ONE.prj"), 1);
    EXPECT_EQ(API_src_prjid_by_file_name("two.prj"), -1);
    // "テ" is 0x83 0x65, "ウ" 0x83 0x45: only letters are compared without case.
    k_free(prj_tab[1]->project_file);
    prj_tab[1]->project_file = (char *)k_malloc(16);
    strcpy(prj_tab[1]->project_file, "テ.prj");
    k_free(prj_tab[4]->project_file);
    prj_tab[4]->project_file = (char *)k_malloc(16);
    strcpy(prj_tab[4]->project_file, "ウ.PRJ");
    // The trailing bytes 0x65 and 0x45 differ the way 'e' and 'E' do, so the comparison must step
    // over each two-byte character whole.
    EXPECT_EQ(API_src_prjid_by_file_name("ウ.prj"), 4);
    EXPECT_EQ(API_src_prjid_by_file_name("テ.PRJ"), 1);

    // Only run_state 2 counts as active; 1 does not.
    EXPECT_EQ(API_any_active_project(), 0);
    prj_tab[4]->run_state = 1;
    EXPECT_EQ(API_any_active_project(), 0);
    prj_tab[4]->run_state = 2;
    EXPECT_EQ(API_any_active_project(), 1);
    prj_tab[4]->run_state = 1;
    EXPECT_EQ(API_any_active_project(), 0);
}

TEST_F(Projects, SideAndResponseModeReachTheirVariables) {
    const int prj = 3;
    API_allocate_prj_blk(prj);
    API_set_side(prj, 128);  // no variable yet: the field alone
    EXPECT_EQ(prj_tab[prj]->side, 128);

    // Once comm_side and resp_mode exist with extra areas, set_side and set_resp write into those
    // areas as well as into the block's fields.
    ASSERT_EQ(make_prj_a_var(prj, 0, DT_INT32, 0, "comm_side", 1, "side", 1), 0);
    ASSERT_EQ(make_prj_a_var(prj, 0, DT_INT32, 0, "resp_mode", 1, "resp", 1), 0);
    ASSERT_NE(realloc_var_xarea(prj, 0, "comm_side", 0, 4), nullptr);
    ASSERT_NE(realloc_var_xarea(prj, 0, "resp_mode", 0, 8), nullptr);
    API_set_side(prj, 128);
    API_set_resp(prj, 1);
    EXPECT_EQ(prj_tab[prj]->resp_mode, 1);
    int32_t side = 0, resp = 0;
    memcpy(&side, get_var_xdata_ptr(prj, 0, "comm_side"), 4);
    memcpy(&resp, get_var_xdata_ptr(prj, 0, "resp_mode"), 4);
    EXPECT_EQ(side, 128);
    EXPECT_EQ(resp, 1);
}

TEST(ProjectMemory, FreeingAFilledProjectLeavesNothing) {
    const int prj = 6;
    const int64_t before = tvx_test::live_blocks();
    prj_blk *p = API_allocate_prj_blk(prj);
    ASSERT_NE(p, nullptr);
    API_allocate_prj_smsg_blk(prj);
    API_set_project_name(prj, "filled");
    API_set_smsg_file_name(prj, "f.msg");
    // project_file is set by hand, yet API_free_project must still release it.
    p->project_file = (char *)k_calloc(8);
    API_set_prog_file(prj, 0, "f.pro");
    API_set_prog_file(prj, 9, "g.pro");
    ASSERT_EQ(make_prj_a_var(prj, 0, DT_INT32, 0, "dropped", 4, "replaced by the copy", 1), 0);
    // The copy replaces the variable table, and "dropped" is gone afterward.
    API_copy_prj_var(prj);
    EXPECT_EQ(get_var_info_ptr(prj, 0, "dropped"), nullptr);
    char pu[] = "main", lab[] = "top", subr[] = "sub";
    ASSERT_EQ(API_set_pu_name(prj, 0, pu), 0);
    ASSERT_EQ(API_make_prj_a_lab(prj, 0, lab), 0);
    ASSERT_EQ(API_make_prj_a_subr(prj, 0, subr), 0);
    ASSERT_EQ(make_prj_a_var(prj, 0, DT_STRLIST, 0, "names", 2, "list", 1), 0);
    make_data_value(DT_STRLIST, "one", API_get_var_data_ptr(prj, 0, "names"), 0);
    ASSERT_EQ(make_prj_a_var(prj, 0, DT_STRING, 0, "@text", 10, "local", 1), -1)
        << "no local table before a copy";
    API_copy_local_var(prj, 0);
    ASSERT_EQ(make_prj_a_var(prj, 0, DT_STRING, 0, "@text", 10, "local", 1), 0);
    // A variable made under unit -1, which API_copy_lvar_from_pu0 then copies for unit 2.
    ASSERT_EQ(make_prj_a_var(prj, -1, DT_INT32, 0, "@tmpl", 3, "template", 1), 0);
    API_copy_lvar_from_pu0(prj, 2);
    API_copy_lvar_from_pu0(prj, 2);  // a second preparation replaces the first copy
    ASSERT_NE(realloc_var_xarea(prj, 0, "names", 0, 64), nullptr);
    // A run record attached to unit 3 by hand must be freed with the project.
    p->pu_run[3] = (pu_run_rec *)k_calloc(32);
    API_free_project(prj);
    EXPECT_EQ(prj_tab[prj], nullptr);
    EXPECT_EQ(tvx_test::live_blocks(), before) << "blocks left behind";
}

}  // namespace
