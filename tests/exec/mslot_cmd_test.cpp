// Mailslot commands between a program unit and another process.
#include "cmd_procs.h"
#include "exec_int.h"
#include "prj_runner.h"

#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

// Passed to posix_spawn so the writer process inherits the XDG_RUNTIME_DIR that SetUp points at
// this test's folder, and so finds the same mailslot files.
extern char **environ;

namespace {

using tvx_test::engine_test;
using tvx_test::panel_shows;
using tvx_test::project_run;

// Each program below starts with this unit definition; a command error sends the unit to @error,
// which ends it before any trailing SET line runs.
const char *kDefPu = "DEF_PU  main, \"main unit\", @error";

// The engine tests with a runtime folder of their own.
class mslot_test : public engine_test {
protected:
    // Saves whatever XDG_RUNTIME_DIR held, then points it at a run folder inside the test dir, so
    // every mailslot path lands there (checked by its prefix in the first test); TearDown puts the
    // old state back.
    void SetUp() override {
        engine_test::SetUp();
        const char *old = getenv("XDG_RUNTIME_DIR");
        had_ = old != nullptr;
        if (had_)
            old_ = old;
        runtime_ = dir() + "/run";
        mkdir(runtime_.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    }
    void TearDown() override {
        // Runs on every teardown, so a retry value set by one test, such as the 30 below, is
        // handled before the next test starts.
        mslot_test_retry(-1);
        // had_ picks between restoring and unsetting, so a variable absent before the test is
        // absent again rather than left set.
        if (had_)
            setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        engine_test::TearDown();
    }
    // old_ holds a value only when had_ is true.
    std::string runtime_, old_;
    bool had_ = false;
};

// Runs the writer program: its exit code, -1 when it did not run.
int write_from_process(const char *name, const char *text) {
    pid_t pid;
    // argv[0] is the program path, then the slot name and the text; the casts drop const because
    // posix_spawn takes char *const[].
    char *args[] = {(char *)TVX_MSLOT_WRITE, (char *)name, (char *)text, nullptr};
    if (posix_spawn(&pid, TVX_MSLOT_WRITE, nullptr, nullptr, args, environ) != 0)
        return -1;
    int status = 0;
    // A failed wait or a child ended by a signal counts as not run, so only a normal exit passes
    // its code through.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Polls every 2 ms until the path exists; returns true at once if it already exists, and false
// once timeout_ms has passed on the steady clock.
bool wait_exists(const std::string &path, int timeout_ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (access(path.c_str(), F_OK) != 0) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The unit opens mbox1 and blocks in MS_READ; the second open, of MBOX1, fails with ei = 1, so id2
// stays -1 and the unit ends before SET, which leaves len at 10.
TEST_F(mslot_test, a_unit_reads_what_another_process_writes) {
    project_run p(g(), 0, {{
        kDefPu,
        "DEF_VAR id, INT32, 1, \"-1\"",
        "DEF_VAR id2, INT32, 1, \"-1\"",
        "DEF_VAR s, STRING, 4, \"\"",
        "DEF_VAR len, INT32, 1, \"0\"",
        "MS_OPEN \"mbox1\", 0, id",
        "MS_READ id, s, len",
        "MS_OPEN \"MBOX1\", 0, id2",
        "SET len, 99",
    }});
    ASSERT_TRUE(p.loaded());
    ASSERT_EQ(p.prepare(), 0);
    ASSERT_EQ(p.start(), 0);
    std::string path = plat_mslot_path("mbox1");
    // Waiting for the slot's file keeps the writer from running before the reader exists.
    ASSERT_TRUE(wait_exists(path, 10000));
    EXPECT_EQ(path.rfind(runtime_ + "/talvex/mailslot/", 0), 0u);
    // The full-form name in upper case reaches the slot opened as mbox1.
    EXPECT_EQ(write_from_process("\\\\.\\mailslot\\MBOX1", "0123456789"), 0);
    ASSERT_TRUE(p.wait_end());
    EXPECT_EQ(p.text("s"), "0123456789");
    EXPECT_EQ(p.num("len"), 10);
    EXPECT_EQ(p.num("id"), 0);
    EXPECT_EQ(p.num("id2"), -1);
    EXPECT_TRUE(g().log.contains("   msopen mslot name=mbox1  read mode"));
    EXPECT_TRUE(panel_shows(g(), "    !! MS_OPEN : mailslot error ei = 1"));
    // The project's end closed the mailslot and removed its name.
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    // With the slot gone, the writer exits with 1.
    EXPECT_EQ(write_from_process("mbox1", "late"), 1);
}

// The unit opens late for writing before any reader exists, so the open fails and is retried; the
// reader is only created once the retry line is logged. MS_WRITE id, data, 5 sends the first five
// bytes of "hello world". MS_CLOSE 9 names no slot this unit opened.
TEST_F(mslot_test, opening_for_writing_waits_for_the_reader) {
    mslot_test_retry(30);
    project_run p(g(), 0, {{
        kDefPu,
        "DEF_VAR id, INT32, 1, \"-1\"",
        "DEF_VAR data, STRING, 16, \"hello world\"",
        "MS_OPEN \"late\", 1, id",
        "MS_WRITE id, data, 5",
        "MS_WRITE id, \"abc\", 3",
        "MS_CLOSE 9",
        "MS_WRITE id, \"abc\", 10",
    }});
    ASSERT_TRUE(p.loaded());
    ASSERT_EQ(p.prepare(), 0);
    ASSERT_EQ(p.start(), 0);
    ASSERT_TRUE(g().log.wait_for("    10秒後ﾘﾄﾗｲします。", 10000));
    EXPECT_TRUE(g().log.contains("    ? mailslot late が開けません。"));
    EXPECT_TRUE(g().log.contains("   msopen mslot name=late  write mode"));
    plat_mslot r = plat_mslot_create("late");
    ASSERT_NE(r, 0);
    ASSERT_TRUE(p.wait_end());
    char buf[64];
    int size = 0, waiting = 0;
    // The reads below get the two writes back as separate messages in write order.
    ASSERT_TRUE(plat_mslot_info(r, &size, &waiting));
    ASSERT_EQ(waiting, 1);
    int n = plat_mslot_read(r, buf, sizeof buf);
    EXPECT_EQ(std::string(buf, n > 0 ? (size_t)n : 0), "hello");
    n = plat_mslot_read(r, buf, sizeof buf);
    EXPECT_EQ(std::string(buf, n > 0 ? (size_t)n : 0), "abc");
    ASSERT_TRUE(plat_mslot_info(r, &size, &waiting));
    EXPECT_EQ(waiting, 0);  // the refused write sent nothing
    EXPECT_TRUE(panel_shows(g(), "    !! MS_WRITE : mailslot error ei = 3"));
    plat_mslot_close(r);
}

// The second MS_CLOSE of the same id raises no error. The reopened slot then waits in MS_READ
// until the test stops the project, and the stop leaves s and len untouched and logs no error.
TEST_F(mslot_test, a_stop_ends_a_waiting_read_and_closing_twice_is_harmless) {
    project_run p(g(), 0, {{
        kDefPu,
        "DEF_VAR id, INT32, 1, \"-1\"",
        "DEF_VAR s, STRING, 4, \"\"",
        "DEF_VAR len, INT32, 1, \"0\"",
        "MS_OPEN \"mbox2\", 0, id",
        "MS_CLOSE id",
        "MS_CLOSE id",
        "MS_OPEN \"mbox2\", 0, id",
        "MS_READ id, s, len",
        "SET len, 99",
    }});
    ASSERT_TRUE(p.loaded());
    ASSERT_EQ(p.prepare(), 0);
    ASSERT_EQ(p.start(), 0);
    std::string path = plat_mslot_path("mbox2");
    ASSERT_TRUE(wait_exists(path, 10000));
    ASSERT_TRUE(g().log.wait_for("msopen mslot name=mbox2", 5000));
    // Gives the unit time to move from the open into the waiting read.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_EQ(p.stop(), 0);
    ASSERT_TRUE(p.wait_end());
    EXPECT_EQ(p.num("len"), 0);
    EXPECT_EQ(p.text("s"), "");
    EXPECT_FALSE(g().log.contains("mailslot error"));
    EXPECT_FALSE(g().log.contains("!!! project="));
    EXPECT_NE(access(path.c_str(), F_OK), 0);
}

// A 65536-byte message against a 4-element STRING: MS_READ refuses it with ei = 4 and leaves s and
// len as they were.
TEST_F(mslot_test, a_message_too_large_for_the_read_buffer_is_refused) {
    project_run p(g(), 0, {{
        kDefPu,
        "DEF_VAR id, INT32, 1, \"-1\"",
        "DEF_VAR s, STRING, 4, \"\"",
        "DEF_VAR len, INT32, 1, \"0\"",
        "MS_OPEN \"big\", 0, id",
        "MS_READ id, s, len",
        "SET len, 99",
    }});
    ASSERT_TRUE(p.loaded());
    ASSERT_EQ(p.prepare(), 0);
    plat_mslot w = 0;
    ASSERT_EQ(p.start(), 0);
    ASSERT_TRUE(wait_exists(plat_mslot_path("big"), 10000));
    w = plat_mslot_open("big");
    ASSERT_NE(w, 0);
    std::string data(65536, 'x');
    ASSERT_TRUE(plat_mslot_write(w, data.data(), (int)data.size()));
    ASSERT_TRUE(p.wait_end());
    // The writing handle stays open until the unit has ended, and is closed only then.
    plat_mslot_close(w);
    EXPECT_TRUE(panel_shows(g(), "    !! MS_READ : mailslot error ei = 4"));
    EXPECT_EQ(p.num("len"), 0);
    EXPECT_EQ(p.text("s"), "");
}

}  // namespace
