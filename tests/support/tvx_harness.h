// The GUI side for library tests: a library log thread and the windows the
// libraries send to (main window, run panel, dialog broker, console), each
// on a thread of its own, recording what arrives and answering as scripted.
// Texts are Shift-JIS bytes, as the libraries write them.
#ifndef TVX_HARNESS_H
#define TVX_HARNESS_H

#include "tvxcore.h"
#include "tvxplat.h"
#include "tvxtypes.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tvx_test {

// Blocks allocated and freed through tvxcore's heap since the start.
inline int64_t heap_allocs() {
    int64_t a = 0;
    k_heap_counts(&a, nullptr);
    return a;
}
inline int64_t heap_frees() {
    int64_t f = 0;
    k_heap_counts(nullptr, &f);
    return f;
}
// Blocks of tvxcore's heap not yet freed.
inline int64_t live_blocks() { return heap_allocs() - heap_frees(); }

// A library log thread: takes TM_LOG_TEXT lines, keeps each one, frees the
// block with x_free_mem and posts the acknowledgement to the sender.
class log_thread {
public:
    struct line {
        std::string text;
        tvx_thid sender;
    };

    log_thread();
    ~log_thread();
    log_thread(const log_thread &) = delete;
    log_thread &operator=(const log_thread &) = delete;

    tvx_thid id() const { return id_; }
    std::vector<std::string> lines() const;
    std::vector<line> entries() const;
    size_t count() const;
    bool contains(const std::string &part) const;
    // Waits until a line holding part has arrived; false on time-out.
    bool wait_for(const std::string &part, int timeout_ms) const;
    // Number of TM_LOG_CLEAR messages taken.
    int clears() const;
    // Forgets the lines kept so far.
    void reset();
    // While held, the thread takes no further line (senders keep waiting).
    void hold(bool on);

private:
    void run();

    tvx_thid id_ = 0;
    mutable std::mutex mu_;
    mutable std::condition_variable cv_;
    std::vector<line> lines_;
    int clears_ = 0;
    bool held_ = false;
};

// One message a window got, with the texts it carried copied during the call.
struct received {
    uint32_t message = 0;
    tvx_wparam wparam = 0;
    tvx_lparam lparam = 0;
    std::string wtext;   // text of the first parameter, when it carries one
    std::string ltext;   // text of the second parameter, when it carries one
    std::vector<int32_t> words;  // 32-bit words the first parameter points to
};

// The scripted answer to one message number; runs on the window's thread
// inside the send, after the message is recorded.
typedef std::function<tvx_lresult(const received &msg)> answer_fn;

// A platform window owned by a harness thread. Every message is recorded;
// an answer set with on() gives the result (0 without one).
class receiver {
public:
    explicit receiver(const char *name);
    ~receiver();
    receiver(const receiver &) = delete;
    receiver &operator=(const receiver &) = delete;

    tvx_hwnd hwnd() const { return hwnd_; }
    tvx_thid thread() const { return thread_; }
    const std::string &name() const { return name_; }

    void on(uint32_t message, answer_fn answer);
    // What to copy from the parameters of a message number: texts of the
    // first and second parameter, and the number of 32-bit words the first
    // parameter points to.
    void copy(uint32_t message, bool wtext, bool ltext, int words = 0);

    std::vector<received> messages() const;
    std::vector<received> messages(uint32_t message) const;
    int count(uint32_t message) const;
    // Waits until at least n messages of the number have arrived.
    bool wait_for(uint32_t message, int timeout_ms, int n = 1) const;
    void reset();

private:
    struct copy_rule {
        bool wtext = false, ltext = false;
        int words = 0;
    };
    tvx_lresult handle(uint32_t message, tvx_wparam wp, tvx_lparam lp);

    std::string name_;
    tvx_hwnd hwnd_ = nullptr;
    tvx_thid thread_ = 0;
    mutable std::mutex mu_;
    mutable std::condition_variable cv_;
    std::vector<received> got_;
    std::map<uint32_t, answer_fn> answers_;
    std::map<uint32_t, copy_rule> rules_;
};

// A fresh folder under /tmp for one test, removed with all it holds when
// the object goes.
class scratch_dir {
public:
    explicit scratch_dir(const char *prefix = "tvx");
    ~scratch_dir();
    scratch_dir(const scratch_dir &) = delete;
    scratch_dir &operator=(const scratch_dir &) = delete;

    const std::string &dir() const { return dir_; }
    std::string path(const std::string &name) const { return dir_ + "/" + name; }
    // Writes text as the file's bytes; returns the file's path.
    std::string write(const std::string &name, const std::string &text) const;
    // The file's bytes, or "<none>" when it does not exist.
    std::string read(const std::string &name) const;

private:
    std::string dir_;
};

// Sorts a text file's lines in place as the main window does for
// WM_SORT_TEXTFILE: without regard to ASCII case, then by unsigned bytes;
// written back with CR LF. false when the file cannot be read or written.
bool sort_text_file(const char *name);

// The whole GUI side. Construction starts the log thread and registers it
// (set_log_THID, API_set_platform(0)), creates the windows and gives the
// main window to API_set_hMain; destruction undoes all of it and leaves the
// library without a log thread or main window.
class gui {
public:
    struct options {
        bool register_log = true;
        bool set_main = true;
        int platform_flag = 0;
    };
    gui();
    explicit gui(const options &opt);
    ~gui();
    gui(const gui &) = delete;
    gui &operator=(const gui &) = delete;

    log_thread log;
    // WM_ERR_POPUP, WM_SORT_TEXTFILE (answered by sorting the file),
    // WM_EXEC_ERROR, WM_PRJ_CREATE (recorded only: a test that starts
    // projects scripts its answer), WM_CONSOLE_REQ (handed to the console
    // within the send), WM_FILE_SET_EXT (answered by changing the extension).
    receiver main_window{"main"};
    // WM_EXEC_END, WM_PANEL_LINE, WM_REPORT_FILE, WM_STOP_REQUEST, channel
    // notices (the text of WM_MEMO_TEXT is in the second parameter).
    receiver panel{"panel"};
    // WM_MANIF_REQ, WM_MANIF_CANCEL.
    receiver broker{"broker"};
    // WM_CONSOLE_REQ.
    receiver console{"console"};
};

// Library state a test must leave as it found it: the log registration,
// the platform flag, the message sizes. Taken at construction, put back at
// destruction (the main window handle goes back to none).
class library_state {
public:
    library_state();
    ~library_state();

private:
    tvx_thid log_thid_;
    int disp_flag_;
    int platform_flag_;
    int max_msg_;
    int max_buf_;
};

// A fixture with the GUI side up for every test.
class gui_test : public ::testing::Test {
protected:
    void SetUp() override { gui_.reset(new gui()); }
    void TearDown() override { gui_.reset(); }
    gui &g() { return *gui_; }

private:
    library_state saved_;
    std::unique_ptr<gui> gui_;
};

}  // namespace tvx_test

#endif
