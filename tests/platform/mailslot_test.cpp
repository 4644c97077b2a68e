// Mailslots: names kept inside the per-user folder, one live reader per
// name, stale sockets replaced, order and bounds of messages, writes that
// never block.
#include "tvxplat.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Each test in a runtime folder of its own.
class mailslot : public ::testing::Test {
protected:
    // Records whether XDG_RUNTIME_DIR was set, and its value, so TearDown can put it back exactly.
    // It then points the variable at a fresh folder. The expected paths below (dir_ +
    // "/talvex/mailslot/") show that the mailslot functions build their paths under this variable.
    void SetUp() override {
        const char *old = getenv("XDG_RUNTIME_DIR");
        had_ = old != nullptr;
        if (had_)
            old_ = old;
        // mkdtemp replaces the six X characters in place, so tmpl must be a writable array. If it
        // fails, the ASSERT ends SetUp and gtest does not run the test body.
        char tmpl[] = "/tmp/tvx-ms-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    }
    // Restores the variable to its value before SetUp, or removes it if it was unset, so later
    // tests see the original environment. It then deletes the whole temporary folder, with any
    // socket files left in it.
    void TearDown() override {
        if (had_)
            setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        std::string cmd = "rm -rf '" + dir_ + "'";
        (void)system(cmd.c_str());
    }
    // dir_ is this test's runtime folder. old_ is meaningful only when had_ is true.
    std::string dir_, old_;
    bool had_ = false;
};

TEST_F(mailslot, names_are_upper_cased_encoded_and_stay_in_the_folder) {
    std::string folder = dir_ + "/talvex/mailslot/";
    struct row {
        const char *name;
        const char *file;
    } rows[] = {
        {"\\\\.\\mailslot\\mbox1", "MBOX1"},
        {"\\\\.\\MAILSLOT\\Mbox1", "MBOX1"},
        {"mbox1", "MBOX1"},
        {"..\\..\\etc", "%2E%2E%5C%2E%2E%5CETC"},
        {"a/b", "A%2FB"},
        {"x_y-z.1", "X_Y-Z%2E1"},
        {"\x83\x61", "%83%61"},  // a two-byte character keeps its second byte
    };
    // Streaming the input name into the message shows which row failed.
    for (const auto &r : rows)
        EXPECT_EQ(plat_mslot_path(r.name), folder + r.file) << r.name;
    // Only plat_mslot_path has been called so far, so the lookup alone must have created the
    // folder, with owner-only mode 0700.
    struct stat st;
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A name whose socket path would not fit is refused, never cut.
    std::string longname(200, 'n');
    // An empty path means refusal. Create and open report it as handle 0, the failure value used
    // by every test here.
    EXPECT_EQ(plat_mslot_path(longname.c_str()), "");
    EXPECT_EQ(plat_mslot_create(longname.c_str()), 0);
    EXPECT_EQ(plat_mslot_open(longname.c_str()), 0);
}

TEST_F(mailslot, a_folder_open_to_others_is_not_used) {
    std::string base = dir_ + "/talvex";
    ASSERT_EQ(mkdir(base.c_str(), 0777), 0);
    // chmod follows mkdir because the process umask can narrow mkdir's mode, and the test needs
    // the folder fully open.
    ASSERT_EQ(chmod(base.c_str(), 0777), 0);
    EXPECT_EQ(plat_mslot_path("m"), "");
    EXPECT_EQ(plat_mslot_create("m"), 0);
}

TEST_F(mailslot, messages_keep_order_and_bounds) {
    // waiting starts at 1, so an info call that left it untouched would fail the check for an
    // empty slot.
    plat_mslot r = plat_mslot_create("box");
    ASSERT_NE(r, 0);
    int size = 0, waiting = 1;
    EXPECT_TRUE(plat_mslot_info(r, &size, &waiting));
    EXPECT_EQ(waiting, 0);
    // Opening "BOX" reaches the slot created as "box" because names are upper-cased before the
    // path is built.
    plat_mslot w = plat_mslot_open("BOX");
    ASSERT_NE(w, 0);
    EXPECT_TRUE(plat_mslot_write(w, "first", 5));
    // A zero-length write is a message of its own. It later reads back with size 0 rather than as
    // nothing waiting.
    EXPECT_TRUE(plat_mslot_write(w, "", 0));
    EXPECT_TRUE(plat_mslot_write(w, "third message", 13));
    char buf[64];
    const char *expect[] = {"first", "", "third message"};
    for (const char *e : expect) {
        // With three messages queued, info still reports waiting as 1, so it acts as a flag, not a
        // count. size gives the length of the next message so a caller can size its buffer.
        ASSERT_TRUE(plat_mslot_info(r, &size, &waiting));
        EXPECT_EQ(waiting, 1);
        EXPECT_EQ(size, (int)strlen(e));
        int n = plat_mslot_read(r, buf, sizeof buf);
        ASSERT_EQ(n, (int)strlen(e));
        EXPECT_EQ(std::string(buf, (size_t)n), e);
    }
    // A message larger than the buffer is taken off and refused.
    EXPECT_TRUE(plat_mslot_write(w, "0123456789", 10));
    EXPECT_TRUE(plat_mslot_write(w, "ok", 2));
    // The 10-byte message does not fit in 4 bytes, so read returns -1. The next read gets "ok",
    // which shows the large message was dropped, not kept for a retry.
    EXPECT_EQ(plat_mslot_read(r, buf, 4), -1);
    EXPECT_EQ(plat_mslot_read(r, buf, sizeof buf), 2);
    // The reader cannot write, the writer cannot read.
    EXPECT_FALSE(plat_mslot_write(r, "x", 1));
    EXPECT_EQ(plat_mslot_read(w, buf, sizeof buf), -1);
    plat_mslot_close(w);
    plat_mslot_close(r);
}

TEST_F(mailslot, one_live_reader_a_stale_socket_is_replaced_and_close_removes_the_name) {
    plat_mslot r = plat_mslot_create("only");
    ASSERT_NE(r, 0);
    // A second create under the same name, in any letter case, returns 0 while the first reader is
    // open.
    EXPECT_EQ(plat_mslot_create("ONLY"), 0);
    std::string path = plat_mslot_path("only");
    plat_mslot_close(r);
    // access returns nonzero when the file is gone, so close removed the socket file. Open then
    // fails because no reader exists.
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    EXPECT_EQ(plat_mslot_open("only"), 0);

    // A socket left behind by a reader that ended without closing.
    int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un a = {};
    a.sun_family = AF_UNIX;
    strcpy(a.sun_path, path.c_str());
    ASSERT_EQ(bind(fd, (sockaddr *)&a, sizeof a), 0);
    close(fd);
    ASSERT_EQ(access(path.c_str(), F_OK), 0);
    // Create succeeds over the stale file, and the one-byte round trip shows the new socket is the
    // live one.
    r = plat_mslot_create("only");
    ASSERT_NE(r, 0);
    plat_mslot w = plat_mslot_open("only");
    ASSERT_NE(w, 0);
    EXPECT_TRUE(plat_mslot_write(w, "x", 1));
    char c;
    EXPECT_EQ(plat_mslot_read(r, &c, 1), 1);
    plat_mslot_close(w);
    plat_mslot_close(r);

    // A file of another kind under the name is left alone.
    FILE *f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_EQ(plat_mslot_create("only"), 0);
    EXPECT_EQ(access(path.c_str(), F_OK), 0);
}

TEST_F(mailslot, a_write_to_a_full_reader_fails_at_once) {
    plat_mslot r = plat_mslot_create("full");
    ASSERT_NE(r, 0);
    plat_mslot w = plat_mslot_open("full");
    ASSERT_NE(w, 0);
    std::string chunk(4096, 'z');
    int written = 0;
    bool failed = false;
    // Fixed 4096-byte messages are written until one fails. The 100000-try cap ends the test even
    // if writes never fail, and a blocking write would hang here instead of returning false.
    for (int i = 0; i < 100000 && !failed; i++) {
        if (plat_mslot_write(w, chunk.data(), (int)chunk.size()))
            written++;
        else
            failed = true;
    }
    EXPECT_TRUE(failed);
    EXPECT_GT(written, 0);
    plat_mslot_close(w);
    // Closing the reader while messages wait loses nothing else.
    plat_mslot_close(r);
    // After the reader closes, its name is gone even with messages still queued, so open returns
    // 0.
    EXPECT_EQ(plat_mslot_open("full"), 0);
}

TEST(file_identity, same_file_and_size) {
    char tmpl[] = "/tmp/tvx-fi-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string d = tmpl;
    std::string a = d + "/a.txt";
    FILE *f = fopen(a.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("12345", f);
    fclose(f);
    int64_t size = 0;
    // plat_file_size returns true and the byte count for an existing file, and false for a missing
    // one.
    EXPECT_TRUE(plat_file_size(a.c_str(), &size));
    EXPECT_EQ(size, 5);
    EXPECT_FALSE(plat_file_size((d + "/none").c_str(), &size));
    // Names that differ only in letter case ("A.TXT") or by a "./" part refer to the same file. A
    // name with no file behind it does not match.
    EXPECT_TRUE(plat_same_file(a.c_str(), (d + "/A.TXT").c_str()));
    EXPECT_TRUE(plat_same_file(a.c_str(), (d + "/./a.txt").c_str()));
    EXPECT_FALSE(plat_same_file(a.c_str(), (d + "/b.txt").c_str()));
    remove(a.c_str());
    rmdir(d.c_str());
}

}  // namespace
