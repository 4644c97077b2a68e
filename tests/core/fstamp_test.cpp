// File stamps and the project's outside-change check.
#include "tvxcore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each test gets a fresh folder made by mkdtemp; TearDown releases project 2 and then removes the
// folder with everything in it.
class Stamps : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        char tmpl[] = "/tmp/tvx-stamp-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        // Project 2 is released here, before the folder goes, even when a test failed part way.
        API_free_project(2);
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    std::string write(const char *name, const char *text) {
        std::string path = dir + "/" + name;
        FILE *f = fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        fputs(text, f);
        fclose(f);
        return path;
    }
    // Moves a file's write time so a change never hides in one clock tick.
    void touch_later(const std::string &path, int seconds) {
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        // t[0] keeps the access time as it was; only t[1], the modification time, is moved
        // forward.
        struct timespec t[2] = {st.st_atim, st.st_mtim};
        t[1].tv_sec += seconds;
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), t, 0), 0);
    }
    static char *heap_text(const std::string &s) {
        // The copy comes from k_malloc and includes the terminating byte; the strings go into the
        // project block.
        char *p = static_cast<char *>(k_malloc(static_cast<int>(s.size()) + 1));
        memcpy(p, s.c_str(), s.size() + 1);
        return p;
    }
};

TEST_F(Stamps, SameFileSameStampChangedFileDiffers) {
    std::string f = write("a.pro", "x");
    tvx_ftime st = 0;
    ASSERT_EQ(API_get_fstamp(f.c_str(), &st), 0);
    EXPECT_EQ(API_cmp_fstamp(f.c_str(), st), 0);
    touch_later(f, 2);
    EXPECT_EQ(API_cmp_fstamp(f.c_str(), st), 1);
    // A missing file gives -1 both when taking a stamp and when comparing one.
    EXPECT_EQ(API_get_fstamp((dir + "/none").c_str(), &st), -1);
    EXPECT_EQ(API_cmp_fstamp((dir + "/none").c_str(), st), -1);
}

TEST_F(Stamps, ProjectUpdateLooksAtCompiledFileAndProgramFiles) {
    prj_blk *p = API_allocate_prj_blk(2);
    ASSERT_NE(p, nullptr);
    std::string msg = write("a.msg", "S1F1\n");
    std::string mob = write("a.mob", "compiled");
    std::string pro = write("b.pro", "<FMT-1>\n");
    p->msg_file = heap_text(msg);
    ASSERT_EQ(API_get_fstamp(mob.c_str(), &p->msg_stamp), 0);
    p->prog_files[5] = heap_text(pro);
    ASSERT_EQ(API_get_fstamp(pro.c_str(), &p->prog_stamps[5]), 0);
    // With the stamps just taken, the check finds no outside change.
    EXPECT_EQ(API_ck_prj_update(2), 0);

    // msg_stamp was taken from the .mob file, not from msg_file, so only the compiled file's time
    // counts here.
    touch_later(msg, 5);  // the text alone does not count
    EXPECT_EQ(API_ck_prj_update(2), 0);
    touch_later(pro, 5);
    EXPECT_NE(API_ck_prj_update(2), 0);
    // Restamping the program file means the next change found can only come from the .mob file.
    ASSERT_EQ(API_get_fstamp(pro.c_str(), &p->prog_stamps[5]), 0);
    touch_later(mob, 5);
    EXPECT_NE(API_ck_prj_update(2), 0);
    ASSERT_EQ(API_get_fstamp(mob.c_str(), &p->msg_stamp), 0);
    EXPECT_EQ(API_ck_prj_update(2), 0);
    // Deleting the program file leaves a stamp with no file to compare it to.
    unlink(pro.c_str());
    EXPECT_NE(API_ck_prj_update(2), 0) << "a program file that is gone is a change";
}

}  // namespace
