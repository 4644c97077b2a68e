// Log lines through the GUI's log thread, and the main window's message box.
#include "tvx_harness.h"
#include "tvxcore.h"
#include "tvxmsg.h"
#include "tvxplat.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

using tvx_test::gui;
using tvx_test::gui_test;
using tvx_test::library_state;

namespace {

// Milliseconds to wait for a thread to end or a line to arrive.
const int kWait = 5000;

// "MM.DD HH:NN:SS " with values in range.
bool stamp_ok(const std::string &line) {
    if (line.size() < 15)
        return false;
    // Each '9' in the template stands for a digit; every other character must match exactly.
    const char *shape = "99.99 99:99:99 ";
    for (int i = 0; i < 15; i++) {
        if (shape[i] == '9' ? !isdigit((unsigned char)line[i]) : line[i] != shape[i])
            return false;
    }
    int mo = std::stoi(line.substr(0, 2)), d = std::stoi(line.substr(3, 2));
    int h = std::stoi(line.substr(6, 2)), mi = std::stoi(line.substr(9, 2));
    int s = std::stoi(line.substr(12, 2));
    // Seconds up to 60 allow a leap second; the hour and minute are only bounded above because the
    // shape already rules out negatives.
    return mo >= 1 && mo <= 12 && d >= 1 && d <= 31 && h < 24 && mi < 60 && s <= 60;
}

using tvx_test::heap_allocs;
using tvx_test::heap_frees;

// Takes every message left in the calling thread's queue.
std::vector<plat_msg> drain() {
    std::vector<plat_msg> out;
    plat_msg m;
    // Passing true removes each message as it is read, so the queue is empty afterwards.
    while (plat_peek(&m, true))
        out.push_back(m);
    return out;
}

}  // namespace

// Eight threads print 500 lines each; every line must be in the log as soon as its Kprintf
// returns, appear once, carry a valid stamp and its sender's id, and keep its thread's order.
TEST_F(gui_test, ManyThreadsEveryLineOnceStampedInOrderAndTakenBeforeReturn) {
    const int kThreads = 8, kLines = 500;
    std::atomic<int> not_taken{0};
    std::vector<tvx_thid> ids(kThreads);
    for (int t = 0; t < kThreads; t++) {
        ids[t] = plat_thread_start([this, t, &not_taken] {
            for (int i = 0; i < kLines; i++) {
                char text[32];
                snprintf(text, sizeof text, "worker %d line %04d", t, i);
                Kprintf("%s", text);
                // Checked right after the call: Kprintf is expected to return only once the log
                // thread has the line.
                if (!g().log.contains(text))
                    not_taken++;
            }
        });
        ASSERT_NE(0u, ids[t]);
    }
    for (tvx_thid id : ids)
        ASSERT_TRUE(plat_thread_join(id, 50000));

    EXPECT_EQ(0, not_taken.load()) << "a Kprintf returned before the log thread had its line";
    std::vector<tvx_test::log_thread::line> got = g().log.entries();
    ASSERT_EQ((size_t)(kThreads * kLines), got.size());
    std::set<std::string> seen;
    std::vector<int> next(kThreads, 0);
    for (const auto &l : got) {
        ASSERT_TRUE(stamp_ok(l.text)) << l.text;
        // The first 15 bytes are the stamp "MM.DD HH:NN:SS ", so the body starts at 15.
        std::string body = l.text.substr(15);
        EXPECT_TRUE(seen.insert(body).second) << "twice: " << body;
        int t = -1, i = -1;
        ASSERT_EQ(2, sscanf(body.c_str(), "worker %d line %d", &t, &i)) << body;
        ASSERT_TRUE(t >= 0 && t < kThreads);
        EXPECT_EQ(ids[t], l.sender) << "sender id of " << body;
        // Lines from one thread must arrive in the order that thread printed them.
        EXPECT_EQ(next[t], i) << "out of order for worker " << t;
        next[t] = i + 1;
    }
}

TEST_F(gui_test, OtherThreadMessagesStayQueuedAcrossAPrint) {
    // Leftover messages from earlier are removed so only the two posted below can remain.
    drain();
    tvx_thid self = plat_thread_id();
    ASSERT_TRUE(plat_post(self, TM_MANIF_REPLY, 11, 22));
    ASSERT_TRUE(plat_post(self, TM_PRJ_CREATE_DONE, 33, 44));
    Kprintf("between %d", 1);
    Tprintf("and %d", 2);
    EXPECT_TRUE(g().log.contains("between 1"));
    EXPECT_TRUE(g().log.contains("and 2"));

    std::vector<plat_msg> left = drain();
    // The prints must take only their own acknowledgements and leave both posted messages in their
    // posted order.
    ASSERT_EQ(2u, left.size()) << "only the acknowledgements are taken";
    EXPECT_EQ((uint32_t)TM_MANIF_REPLY, left[0].message);
    EXPECT_EQ(11u, left[0].wparam);
    EXPECT_EQ(22, left[0].lparam);
    EXPECT_EQ((uint32_t)TM_PRJ_CREATE_DONE, left[1].message);
}

TEST_F(gui_test, AMessageArrivingDuringTheWaitStaysQueued) {
    // While held, the log thread does not acknowledge, so the printer stays inside Kprintf.
    g().log.hold(true);
    std::atomic<bool> printed{false};
    std::vector<plat_msg> left;
    tvx_thid printer = plat_thread_start([&] {
        Kprintf("slow line");
        printed = true;
        left = drain();
    });
    plat_sleep(50);  // the printer is now waiting for its acknowledgement
    ASSERT_FALSE(printed.load());
    // A different message posted to the waiting printer must not be taken as its acknowledgement.
    ASSERT_TRUE(plat_post(printer, TM_MANIF_REPLY, 5, 6));
    plat_sleep(20);
    EXPECT_FALSE(printed.load()) << "the operator answer was taken as the acknowledgement";
    g().log.hold(false);
    ASSERT_TRUE(plat_thread_join(printer, kWait));
    // After the print finishes, the posted message must still be in the printer's queue.
    ASSERT_EQ(1u, left.size());
    EXPECT_EQ((uint32_t)TM_MANIF_REPLY, left[0].message);
    EXPECT_EQ(5u, left[0].wparam);
}

TEST_F(gui_test, TprintfHasNoStampAndKprintfHasOne) {
    Tprintf("plain %s", "line");
    Kprintf("stamped %s", "line");
    std::vector<std::string> lines = g().log.lines();
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("plain line", lines[0]);
    EXPECT_TRUE(stamp_ok(lines[1])) << lines[1];
    EXPECT_EQ("stamped line", lines[1].substr(15));
}

// API_set_platform 0 makes Kprintf wait for the log thread, 1 lets it return at once; the log is
// held to tell the two apart within 200 ms.
TEST_F(gui_test, PlatformZeroWaitsForTheLogThreadAndOneDoesNot) {
    struct row {
        int flag;
        bool returns_while_held;
    } rows[] = {{0, false}, {1, true}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.flag);
        g().log.reset();
        API_set_platform(r.flag);
        g().log.hold(true);
        std::atomic<bool> returned{false};
        tvx_thid printer = plat_thread_start([&returned] {
            Kprintf("held line");
            returned = true;
        });
        bool ended_while_held = plat_thread_join(printer, 200);
        EXPECT_EQ(r.returns_while_held, ended_while_held);
        EXPECT_EQ(r.returns_while_held, returned.load());
        g().log.hold(false);
        // After the hold is lifted, the printer ends and the line reaches the log in both modes.
        EXPECT_TRUE(plat_thread_join(printer, kWait));
        EXPECT_TRUE(g().log.wait_for("held line", kWait));
    }
}

TEST(LogHandoff, NothingIsAllocatedBeforeALogThreadIsRegistered) {
    library_state saved;
    // With no log thread and result_disp_flag 0, Kprintf and Tprintf return without allocating
    // anything.
    K_LogThr = 0;
    result_disp_flag = 0;
    int64_t a0 = heap_allocs();
    Kprintf("dropped %d", 1);
    Tprintf("dropped %d", 2);
    EXPECT_EQ(a0, heap_allocs());

    // Registered as "no log thread": the block is made and freed at once.
    EXPECT_EQ(0u, set_log_THID(0));
    // Registering, even thread 0, sets result_disp_flag to 1.
    EXPECT_EQ(1, result_disp_flag);
    int64_t f0 = heap_frees();
    a0 = heap_allocs();
    Kprintf("dropped %d", 3);
    // Once registered as "no log thread", each print makes one block and frees it, so allocations
    // and frees rise by one each.
    EXPECT_EQ(a0 + 1, heap_allocs());
    EXPECT_EQ(f0 + 1, heap_frees());
}

// A leaving log thread clears the registration only while it names that
// thread, in one step with the check.
TEST(LogHandoff, ClearTakesOnlyTheThreadAskedFor) {
    library_state saved;
    const struct {
        tvx_thid held, asked;
        int result;
        tvx_thid after;
    } cases[] = {
        {41, 41, 0, 0},    // its own: cleared
        {41, 42, -1, 41},  // another: kept
        {41, 0, -1, 41},   // no thread asked for
        {0, 41, -1, 0},    // none held
        {0, 0, -1, 0},
    };
    for (const auto &c : cases) {
        // clear_log_THID returns 0 and clears only when the id asked for is nonzero and equals the
        // one held; otherwise it returns -1 and the held id stays.
        set_log_THID(c.held);
        EXPECT_EQ(c.result, clear_log_THID(c.asked)) << c.held << " " << c.asked;
        EXPECT_EQ(c.after, get_log_THID()) << c.held << " " << c.asked;
        EXPECT_EQ(1, result_disp_flag);
    }

    // The old thread leaves while a new one registers: whichever comes
    // first, the new one stays registered.
    const tvx_thid old_id = 51, new_id = 52;
    const int kRounds = 2000;
    std::atomic<int> round{-1};
    std::atomic<int> left{-1};
    std::thread leaver([&] {
        for (int r = 0; r < kRounds; r++) {
            // The leaver waits for the round number, so each of its clears belongs to one round.
            while (round.load() != r)
                std::this_thread::yield();
            clear_log_THID(old_id);
            left.store(r);
        }
    });
    int lost = 0;
    for (int r = 0; r < kRounds; r++) {
        set_log_THID(old_id);
        round.store(r);
        set_log_THID(new_id);
        while (left.load() != r)
            std::this_thread::yield();
        // A lost round means the old thread's clear wiped out the new registration.
        lost += get_log_THID() != new_id;
    }
    leaver.join();
    EXPECT_EQ(0, lost);
}

TEST(LogHandoff, ALogThreadThatIsGoneNeitherHangsNorLeaks) {
    library_state saved;
    // Platform 0 makes Kprintf wait for an acknowledgement that no thread here will send.
    API_set_platform(0);

    // Gone before the post.
    tvx_thid ended = plat_thread_start([] {});
    ASSERT_TRUE(plat_thread_join(ended, kWait));
    set_log_THID(ended);
    int64_t a0 = heap_allocs(), f0 = heap_frees();
    Kprintf("into the void");
    // A post to an ended thread must not block, and the text block must be freed, so allocations
    // and frees grow by the same amount.
    EXPECT_EQ(heap_allocs() - a0, heap_frees() - f0);

    // Takes the line and ends without acknowledging it.
    tvx_thid rogue = plat_thread_start([] {
        plat_msg m;
        if (plat_wait_msg(TM_LOG_TEXT, &m, kWait))
            x_free_mem((void *)m.wparam);
    });
    set_log_THID(rogue);
    a0 = heap_allocs();
    f0 = heap_frees();
    Kprintf("never acknowledged");
    EXPECT_TRUE(plat_thread_join(rogue, kWait));
    EXPECT_EQ(heap_allocs() - a0, heap_frees() - f0);
    // Empties the queue of anything the failed hand-offs left behind.
    drain();
}

TEST(LogHandoff, TheLogThreadPrintingFindsItsLineInItsQueue) {
    library_state saved;
    API_set_platform(0);
    std::atomic<tvx_thid> me{0};
    std::string found;
    tvx_thid sender = 0;
    tvx_thid log = plat_thread_start([&] {
        // Waits until the main thread has registered it as the log thread.
        while (me.load() == 0)
            plat_sleep(1);
        Kprintf("from the log thread");  // must not wait for itself
        plat_msg m;
        // The line comes back as TM_LOG_TEXT with the text in wparam and the sender's id in
        // lparam, and the text is freed here.
        if (plat_peek(&m, true) && m.message == TM_LOG_TEXT) {
            found = (const char *)m.wparam;
            sender = (tvx_thid)m.lparam;
            x_free_mem((void *)m.wparam);
        }
    });
    set_log_THID(log);
    me = log;
    ASSERT_TRUE(plat_thread_join(log, kWait));
    EXPECT_EQ(log, sender);
    ASSERT_GE(found.size(), 15u);
    EXPECT_EQ("from the log thread", found.substr(15));
}

TEST(LogHandoff, ALongLineIsCutToTheBlock) {
    library_state saved;
    gui g;
    // The log block is four times the message size: 64 gives 256 bytes.
    ASSERT_EQ(64, API_set_max_msg_size(64));
    ASSERT_EQ(256, max_buf_size);
    std::string long_text(1000, 'x');
    // 'E' sits at index 239 because 15 stamp bytes plus 240 text bytes fill the 255 characters a
    // 256-byte block holds with its terminator.
    long_text[239] = 'E';
    Kprintf("%s", long_text.c_str());
    Tprintf("%s", long_text.c_str());
    std::vector<std::string> lines = g.log.lines();
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(255u, lines[0].size());
    EXPECT_TRUE(stamp_ok(lines[0]));
    EXPECT_EQ(long_text.substr(0, 240), lines[0].substr(15));
    // Tprintf has no stamp, so all 255 characters are text.
    EXPECT_EQ(long_text.substr(0, 255), lines[1]);
}

TEST(LogHandoff, MessageSizeSetsTheLogBlockSize) {
    library_state saved;
    EXPECT_EQ(8192, API_set_max_msg_size(8192));
    EXPECT_EQ(8192, max_msg_size);
    EXPECT_EQ(32768, max_buf_size);
    EXPECT_EQ(8192, API_get_max_msg_size());
    // Sizes whose block size cannot be formed are refused and change nothing.
    for (int bad : {0, -1, 0x7FFFFFFF / 4 + 1}) {
        EXPECT_EQ(-1, API_set_max_msg_size(bad)) << bad;
        EXPECT_EQ(8192, max_msg_size);
        EXPECT_EQ(32768, max_buf_size);
    }
}

TEST(LogHandoff, ClearLogPostsToTheLogThreadOnly) {
    library_state saved;
    K_LogThr = 0;
    // With no log thread registered, ClearLog has no one to post to.
    ClearLog();  // nobody to tell: nothing happens
    gui g;
    ClearLog();
    // Kprintf waits for an acknowledgement that the log thread sends after taking the clear, so
    // the count below is settled.
    Kprintf("after clear");  // its acknowledgement comes after the clear was taken
    EXPECT_EQ(1, g.log.clears());
}

TEST(LogHandoff, ShowMsgReachesTheMainWindowOnlyOnceItIsSet) {
    library_state saved;
    gui::options opt;
    // The main window is created but not registered, so ShowMsg has no target yet.
    opt.set_main = false;
    gui g(opt);
    int64_t a0 = heap_allocs();
    ShowMsg("before %d", 1);
    EXPECT_EQ(a0, heap_allocs());
    EXPECT_EQ(0, g.main_window.count(WM_ERR_POPUP));

    // API_set_hMain returns the handle it was given.
    EXPECT_EQ(g.main_window.hwnd(), API_set_hMain(g.main_window.hwnd()));
    int64_t f0 = heap_frees();
    ShowMsg("エラー %d", 2);
    // The send is synchronous: the window has it when ShowMsg returns.
    std::vector<tvx_test::received> got = g.main_window.messages(WM_ERR_POPUP);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ("エラー 2", got[0].wtext);
    EXPECT_EQ(0, got[0].lparam);
    EXPECT_EQ(heap_frees() - f0, 1) << "the text block is freed after the send";

    std::string long_text(2000, 'm');
    ShowMsg("%s", long_text.c_str());
    got = g.main_window.messages(WM_ERR_POPUP);
    ASSERT_EQ(2u, got.size());
    // A text longer than the block is cut to its first 1023 characters.
    EXPECT_EQ(long_text.substr(0, 1023), got[1].wtext);
}
