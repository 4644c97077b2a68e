// The test-support GUI side answers the way the GUI does.
#include "ordinary_user.h"
#include "tvx_harness.h"
#include "tvxcore.h"
#include "tvxmsg.h"
#include "tvxplat.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using tvx_test::gui_test;
using tvx_test::received;

namespace {

// An unreadable or missing file reads as "<missing>", which can never equal an expected text.
std::string read_all(const std::string &path) {
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return "<missing>";
    std::string s;
    for (int c; (c = fgetc(f)) != EOF;)
        s += (char)c;
    fclose(f);
    return s;
}

void write_all(const std::string &path, const std::string &text) {
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

}  // namespace

// The input mixes CR LF and bare LF endings and has no ending on its last line; the result has
// every line ending CR LF, "abc" before "Zed" regardless of case, and the line starting with a
// high byte last.
TEST_F(gui_test, SortTextFileSortsLinesWithoutCaseAndWritesCrLf) {
    std::string path = "/tmp/tvx_harness_sort_" + std::to_string(getpid()) + ".tmp";
    write_all(path, "002_001,b,5\r\n001_002,Zed,1\n001_002,abc,2\r\n\xE0\x40,x,9\r\n001_001,X,3");
    // The path travels in wparam; lparam 5 is only checked to come through to the record.
    plat_send(g().main_window.hwnd(), WM_SORT_TEXTFILE, (tvx_wparam)path.c_str(), 5);
    EXPECT_EQ("001_001,X,3\r\n001_002,abc,2\r\n001_002,Zed,1\r\n002_001,b,5\r\n\xE0\x40,x,9\r\n",
              read_all(path));
    std::vector<received> got = g().main_window.messages(WM_SORT_TEXTFILE);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(path, got[0].wtext);
    EXPECT_EQ(5, got[0].lparam);
    remove(path.c_str());
    // Once the file is removed, sort_text_file reports failure instead of creating it.
    EXPECT_FALSE(tvx_test::sort_text_file(path.c_str()));
}

// Rows show that only the last extension of the name part changes, a dot in a folder name is
// ignored, and a name without one gets the extension appended.
TEST_F(gui_test, FileSetExtReplacesTheExtensionOfTheNamePart) {
    struct row {
        const char *name, *ext, *result;
    } rows[] = {
        {"data\\report.txt", ".csv", "data\\report.csv"},
        {"report", ".csv", "report.csv"},
        {"dir.v2\\report", ".csv", "dir.v2\\report.csv"},
        {"a.b.c", ".d", "a.b.d"},
        {"表.txt", ".rep", "表.rep"},  // 表 ends in 0x5C, not a separator
    };
    for (const row &r : rows) {
        char buf[256];
        strcpy(buf, r.name);
        plat_send(g().main_window.hwnd(), WM_FILE_SET_EXT, (tvx_wparam)buf, (tvx_lparam)r.ext);
        EXPECT_STREQ(r.result, buf) << r.name;
    }
}

TEST_F(gui_test, ScriptedAnswersAndConsoleHandOver) {
    int seen_kind = -1;
    // The script records the wparam it was sent and answers 7, which the sender gets back from
    // plat_send.
    g().broker.on(WM_MANIF_REQ, [&seen_kind](const received &m) -> tvx_lresult {
        seen_kind = (int)m.wparam;
        return 7;
    });
    EXPECT_EQ(7, plat_send(g().broker.hwnd(), WM_MANIF_REQ, 16, 0));
    EXPECT_EQ(16, seen_kind);
    // With no script for the message, the send answers 0 but is still recorded.
    EXPECT_EQ(0, plat_send(g().broker.hwnd(), WM_MANIF_CANCEL, 1, 2));  // recorded, no script
    EXPECT_EQ(1, g().broker.count(WM_MANIF_CANCEL));

    g().console.on(WM_CONSOLE_REQ, [](const received &m) -> tvx_lresult { return 100 + (int)m.wparam; });
    // The message goes to the main window's handle but the console's script answers it, 100 + 9 =
    // 109, and both windows record it.
    EXPECT_EQ(109, plat_send(g().main_window.hwnd(), WM_CONSOLE_REQ, 9, 0));
    EXPECT_EQ(1, g().console.count(WM_CONSOLE_REQ));
    EXPECT_EQ(1, g().main_window.count(WM_CONSOLE_REQ));

    // Texts and words are copied during the call.
    int32_t words[2] = {3, 4};
    char text[] = "engine error";
    plat_send(g().main_window.hwnd(), WM_EXEC_ERROR, (tvx_wparam)words, (tvx_lparam)text);
    // Changing both buffers after the call shows the record holds its own copies of the words and
    // the text.
    words[0] = 0;
    strcpy(text, "gone");
    std::vector<received> got = g().main_window.messages(WM_EXEC_ERROR);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ((std::vector<int32_t>{3, 4}), got[0].words);
    EXPECT_EQ("engine error", got[0].ltext);
}

TEST_F(gui_test, KeptTextsAreAcknowledgedAndNotFreed) {
    static char text[] = "kept line";
    // lparam carries the posting thread's id so the log thread knows whom to acknowledge; the text
    // is static because a kept text is not freed.
    ASSERT_TRUE(plat_post(g().log.id(), TM_LOG_TEXT_KEEP, (tvx_wparam)text, (tvx_lparam)plat_thread_id()));
    plat_msg ack;
    ASSERT_TRUE(plat_wait_msg(TM_LOG_TEXT_KEEP, &ack, 5000));
    EXPECT_TRUE(g().log.contains("kept line"));
    EXPECT_STREQ("kept line", text);
}

// A program that stands for an ordinary user (ContinueAsOrdinaryUser), run
// by root: it fails unless its child tells that it ran the cases asked, and
// its scratch folder is gone however the child ends.
namespace {

// How the child ends: telling the asked case, telling another, telling nothing, failing or being
// killed after telling, or waiting until its parent is ended.
enum class ChildEnd { Tells, TellsOther, TellsNothing, FailsAfterTelling, Killed, WaitsForSignal };

struct OrdinaryCase {
    const char *name;
    std::vector<std::string> asked;
    ChildEnd end;
    // Whether the program is expected to exit with status 0 for this case.
    bool passes;
};

// The program's parent side in a process of its own, its temporary folder
// in tmp; its exit status, -1 when it did not end within 20 s.
int RunOrdinaryProgram(const OrdinaryCase &c, const std::string &tmp) {
    // Buffers are flushed before fork so output still pending is not written once by each process.
    fflush(stdout);
    fflush(stderr);
    const pid_t program = fork();
    if (program == 0) {
        // The program takes its temporary folder from TMPDIR, so it lands in tmp, which the test
        // later checks for emptiness.
        setenv("TMPDIR", tmp.c_str(), 1);
        // A non-negative result is the parent side's final status and ends this process with it; a
        // negative result means this process is the child that runs the cases.
        const int status = tvx_test::ContinueAsOrdinaryUser("tvx-ordinary", {}, c.asked);
        if (status >= 0)
            _exit(status);
        // The child that is to run the cases.
        switch (c.end) {
        case ChildEnd::Tells:
            tvx_test::OrdinaryUserCaseRan("first");
            break;
        case ChildEnd::TellsOther:
            tvx_test::OrdinaryUserCaseRan("second");
            break;
        case ChildEnd::TellsNothing:
            break;
        case ChildEnd::FailsAfterTelling:
            tvx_test::OrdinaryUserCaseRan("first");
            _exit(3);
        case ChildEnd::Killed:
            tvx_test::OrdinaryUserCaseRan("first");
            // The child dies by a signal after telling, so it has no exit status of its own.
            raise(SIGKILL);
            break;
        case ChildEnd::WaitsForSignal:
            // Its parent is ended from outside once this is written.
            write_all(std::string(getenv("TMPDIR")) + "/waiting", "");
            for (;;)
                pause();
        }
        _exit(0);
    }
    if (program < 0)
        return -1;
    int status = -1;
    bool told_to_end = false;
    // Polls every 10 ms for up to 20000 ms before giving up.
    for (int ms = 0; ms < 20000; ms += 10) {
        if (c.end == ChildEnd::WaitsForSignal && !told_to_end) {
            // The child's TMPDIR is inside the program's scratch folder.
            std::error_code ec;
            for (std::filesystem::recursive_directory_iterator it(tmp, ec), end; !ec && it != end; it.increment(ec))
                if (it->path().filename() == "waiting" && kill(program, SIGTERM) == 0)
                    told_to_end = true;
        }
        if (waitpid(program, &status, WNOHANG) == program)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        usleep(10000);
    }
    // On timeout the program is killed and reaped so no zombie is left for the next case.
    kill(program, SIGKILL);
    waitpid(program, &status, 0);
    return -1;
}

}  // namespace

TEST(OrdinaryUserProgram, FailsUnlessItsChildRanTheCasesAndLeavesNoScratchFolder) {
    // The check needs a child to watch; when the program runs its cases itself, there is none.
    if (tvx_test::OrdinaryUserKind() == tvx_test::OrdinaryKind::Self)
        GTEST_SKIP() << "run by an ordinary user, a program runs its cases itself: there is no child to check";
    const OrdinaryCase cases[] = {
        {"the case asked is told", {"first"}, ChildEnd::Tells, true},
        {"none asked, one told", {}, ChildEnd::Tells, true},
        {"nothing told", {"first"}, ChildEnd::TellsNothing, false},
        {"none asked, nothing told", {}, ChildEnd::TellsNothing, false},
        {"another case told", {"first"}, ChildEnd::TellsOther, false},
        {"told, then the child fails", {"first"}, ChildEnd::FailsAfterTelling, false},
        {"told, then the child is killed", {"first"}, ChildEnd::Killed, false},
        {"the program is told to end while its child runs", {"first"}, ChildEnd::WaitsForSignal, false},
    };
    for (const OrdinaryCase &c : cases) {
        SCOPED_TRACE(c.name);
        tvx_test::scratch_dir tmp("tvx-ordinary-tmp");
        // 0755 lets the ordinary user enter the folder and create the program's scratch folder
        // inside it.
        chmod(tmp.dir().c_str(), 0755);  // a temporary folder the ordinary user can pass
        const int status = RunOrdinaryProgram(c, tmp.dir());
        if (c.passes)
            EXPECT_EQ(status, 0);
        else
            EXPECT_GT(status, 0);  // -1: it did not end by itself
        // Every case, passing or not, must leave nothing behind in tmp.
        EXPECT_TRUE(std::filesystem::is_empty(tmp.dir())) << "the scratch folder was left in " << tmp.dir();
    }
}
