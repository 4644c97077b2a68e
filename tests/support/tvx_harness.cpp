/*
 * Implements the harness's GUI side. The log thread and each receiver run on threads of their own,
 * and their constructors wait on a start handshake so the thread id and window handle are live
 * before anyone posts to them. The log thread keeps each line, frees or keeps the block as the
 * message kind says, and acknowledges the sender. A receiver records each message, copies its
 * texts during the send and then runs any scripted answer. library_state restores the library
 * globals a test may change.
 */
#include "tvx_harness.h"

#include "tvxcore.h"
#include "tvxmsg.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace tvx_test {

namespace {

// Private thread message that ends a harness thread.
const uint32_t kQuit = 0x7FFF0001;

// Read once, on the first call; later changes to TVX_TEST_LOG are not seen.
bool echo_log() {
    static const bool on = getenv("TVX_TEST_LOG") != nullptr;
    return on;
}

// Only a to z change; bytes of 0x80 and up, Shift-JIS included, stay as they are.
std::string upper_ascii(const std::string &s) {
    std::string u = s;
    for (char &c : u) {
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');
    }
    return u;
}

// Replaces the extension of the name part (the "." included) by ext, or
// appends ext when the name part has no "."; never splits a two-byte
// character. The result is cut to fit a 256-byte buffer.
void set_extension(char *name, const char *ext) {
    // A lead byte with a byte after it skips that trail byte, so a trail byte equal to a backslash
    // is not taken as a separator; each separator forgets earlier dots. Example: "d.x\f" with
    // ".csv" gives "d.x\f.csv", and "d\a.b.txt" gives "d\a.b.csv".
    const unsigned char *s = (const unsigned char *)name;
    int name_start = 0, dot = -1;
    for (int i = 0; s[i]; i++) {
        if (plat_sjis_lead(s[i]) && s[i + 1]) {
            i++;
            continue;
        }
        if (s[i] == '\\' || s[i] == '/' || s[i] == ':') {
            name_start = i + 1;
            dot = -1;
        } else if (s[i] == '.') {
            dot = i;
        }
    }
    std::string out(name, dot >= name_start && dot >= 0 ? (size_t)dot : strlen(name));
    out += ext;
    // 255 bytes plus the terminator fill the caller's 256-byte buffer; longer results lose their
    // tail.
    if (out.size() > 255)
        out.resize(255);
    memcpy(name, out.c_str(), out.size() + 1);
}

}  // namespace

// ---- log_thread ---------------------------------------------------------------

log_thread::log_thread() {
    // The handshake state lives on this frame; the wait below keeps it alive until the thread has
    // set started.
    std::mutex start_mu;
    std::condition_variable start_cv;
    bool started = false;
    id_ = plat_thread_start([this, &start_mu, &start_cv, &started] {
        {
            // Notified under the lock: the waiter owns the condition variable.
            std::lock_guard<std::mutex> lock(start_mu);
            started = true;
            start_cv.notify_all();
        }
        run();
    });
    std::unique_lock<std::mutex> lock(start_mu);
    start_cv.wait(lock, [&] { return started; });
}

log_thread::~log_thread() {
    // Released first: a held run() blocks on the condition variable, never reads TM_LOG_END, and
    // the join would hang.
    hold(false);
    plat_post(id_, TM_LOG_END, 0, 0);
    plat_thread_join(id_, PLAT_INFINITE);
}

void log_thread::run() {
    for (;;) {
        plat_msg m;
        if (!plat_get(&m, PLAT_INFINITE))
            continue;
        switch (m.message) {
        case TM_LOG_TEXT:
        case TM_LOG_TEXT_KEEP: {
            {
                std::unique_lock<std::mutex> lock(mu_);
                cv_.wait(lock, [this] { return !held_; });
            }
            const char *text = (const char *)m.wparam;
            tvx_thid sender = (tvx_thid)m.lparam;
            {
                std::lock_guard<std::mutex> lock(mu_);
                lines_.push_back(line{text ? text : "", sender});
            }
            cv_.notify_all();
            if (echo_log())
                fprintf(stderr, "[log] %s\n", text ? text : "");
            // TM_LOG_TEXT hands the block to this thread, which frees it only after its text was
            // copied; TM_LOG_TEXT_KEEP leaves it to the sender. Either way the acknowledgement
            // repeats the message number.
            if (m.message == TM_LOG_TEXT) {
                x_free_mem((void *)m.wparam);
                plat_post(sender, TM_LOG_TEXT, 0, 0);
            } else {
                plat_post(sender, TM_LOG_TEXT_KEEP, 0, 0);
            }
            break;
        }
        case TM_LOG_CLEAR: {
            std::lock_guard<std::mutex> lock(mu_);
            clears_++;
            break;
        }
        case TM_LOG_END:
            return;
        default:
            break;
        }
    }
}

std::vector<std::string> log_thread::lines() const {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<std::string> out;
    out.reserve(lines_.size());
    for (const line &l : lines_)
        out.push_back(l.text);
    return out;
}

std::vector<log_thread::line> log_thread::entries() const {
    std::lock_guard<std::mutex> lock(mu_);
    return lines_;
}

size_t log_thread::count() const {
    std::lock_guard<std::mutex> lock(mu_);
    return lines_.size();
}

bool log_thread::contains(const std::string &part) const {
    std::lock_guard<std::mutex> lock(mu_);
    for (const line &l : lines_) {
        if (l.text.find(part) != std::string::npos)
            return true;
    }
    return false;
}

// Checked before any wait and over every kept line, so a line kept earlier answers at once; call
// reset first to wait only for new ones.
bool log_thread::wait_for(const std::string &part, int timeout_ms) const {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
        for (const line &l : lines_) {
            if (l.text.find(part) != std::string::npos)
                return true;
        }
        return false;
    });
}

int log_thread::clears() const {
    std::lock_guard<std::mutex> lock(mu_);
    return clears_;
}

void log_thread::hold(bool on) {
    {
        std::lock_guard<std::mutex> lock(mu_);
        held_ = on;
    }
    cv_.notify_all();
}

void log_thread::reset() {
    std::lock_guard<std::mutex> lock(mu_);
    lines_.clear();
    clears_ = 0;
}

// ---- receiver -----------------------------------------------------------------

receiver::receiver(const char *name) : name_(name) {
    std::mutex start_mu;
    std::condition_variable start_cv;
    bool started = false;
    thread_ = plat_thread_start([this, &start_mu, &start_cv, &started] {
        // Created on this thread; the handle is set under the lock before started, so hwnd() is
        // valid once the constructor returns.
        tvx_hwnd w = plat_window_create(
            [this](uint32_t message, tvx_wparam wp, tvx_lparam lp) { return handle(message, wp, lp); });
        {
            std::lock_guard<std::mutex> lock(start_mu);
            hwnd_ = w;
            started = true;
            start_cv.notify_all();
        }
        for (;;) {
            plat_msg m;
            if (plat_get(&m, PLAT_INFINITE) && m.message == kQuit)
                break;
        }
        plat_window_destroy(w);
    });
    std::unique_lock<std::mutex> lock(start_mu);
    start_cv.wait(lock, [&] { return started; });
}

receiver::~receiver() {
    plat_post(thread_, kQuit, 0, 0);
    plat_thread_join(thread_, PLAT_INFINITE);
}

void receiver::on(uint32_t message, answer_fn answer) {
    std::lock_guard<std::mutex> lock(mu_);
    answers_[message] = std::move(answer);
}

void receiver::copy(uint32_t message, bool wtext, bool ltext, int words) {
    std::lock_guard<std::mutex> lock(mu_);
    copy_rule &r = rules_[message];
    r.wtext = wtext;
    r.ltext = ltext;
    r.words = words;
}

// Texts and words are copied while the sender's pointers are still valid, words taking exactly the
// rule's count of 32-bit words. The answer is copied out under the lock and run after it is
// released, so it may call on() or messages() on this receiver without deadlock.
tvx_lresult receiver::handle(uint32_t message, tvx_wparam wp, tvx_lparam lp) {
    received r;
    r.message = message;
    r.wparam = wp;
    r.lparam = lp;
    answer_fn answer;
    {
        std::lock_guard<std::mutex> lock(mu_);
        auto rule = rules_.find(message);
        if (rule != rules_.end()) {
            if (rule->second.wtext && wp)
                r.wtext = (const char *)wp;
            if (rule->second.ltext && lp)
                r.ltext = (const char *)lp;
            if (rule->second.words > 0 && wp)
                r.words.assign((const int32_t *)wp, (const int32_t *)wp + rule->second.words);
        }
        got_.push_back(r);
        auto a = answers_.find(message);
        if (a != answers_.end())
            answer = a->second;
    }
    cv_.notify_all();
    return answer ? answer(r) : 0;
}

std::vector<received> receiver::messages() const {
    std::lock_guard<std::mutex> lock(mu_);
    return got_;
}

std::vector<received> receiver::messages(uint32_t message) const {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<received> out;
    for (const received &r : got_) {
        if (r.message == message)
            out.push_back(r);
    }
    return out;
}

int receiver::count(uint32_t message) const {
    std::lock_guard<std::mutex> lock(mu_);
    return (int)std::count_if(got_.begin(), got_.end(),
                              [&](const received &r) { return r.message == message; });
}

// Counts every message of the number since the last reset: with two recorded already, n = 3 waits
// for one more.
bool receiver::wait_for(uint32_t message, int timeout_ms, int n) const {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
        int c = 0;
        for (const received &r : got_) {
            if (r.message == message)
                c++;
        }
        return c >= n;
    });
}

void receiver::reset() {
    std::lock_guard<std::mutex> lock(mu_);
    got_.clear();
}

// ---- scratch_dir ------------------------------------------------------------------

scratch_dir::scratch_dir(const char *prefix) {
    std::string tmpl = std::string("/tmp/") + prefix + "-XXXXXX";
    // mkdtemp fills in the X's in place; on failure the test fails but dir_ still holds the
    // template.
    if (!mkdtemp(&tmpl[0]))
        ADD_FAILURE() << "mkdtemp " << tmpl;
    dir_ = tmpl;
}

scratch_dir::~scratch_dir() {
    std::error_code ec;
    // The error_code form keeps the destructor from throwing; a failure is reported to the running
    // test.
    std::filesystem::remove_all(dir_, ec);
    if (ec)
        ADD_FAILURE() << "cannot remove " << dir_;
}

std::string scratch_dir::write(const std::string &name, const std::string &text) const {
    std::string p = path(name);
    // Binary mode writes the bytes unchanged, line ends included; the path is returned even when
    // opening fails.
    FILE *f = fopen(p.c_str(), "wb");
    if (!f) {
        ADD_FAILURE() << "cannot write " << p;
        return p;
    }
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    return p;
}

std::string scratch_dir::read(const std::string &name) const {
    FILE *f = fopen(path(name).c_str(), "rb");
    if (!f)
        return "<none>";
    std::string s;
    for (int c; (c = fgetc(f)) != EOF;)
        s += (char)c;
    fclose(f);
    return s;
}

// ---- sort_text_file -------------------------------------------------------------

bool sort_text_file(const char *name) {
    FILE *f = plat_fopen(name, "rb");
    if (!f)
        return false;
    std::vector<std::string> lines;
    std::string cur;
    bool open_line = false;
    // Splits at LF, dropping one CR before it; a last line without LF is kept only when it has
    // bytes, so a final line end adds no empty line. Example: "b\r\nA\r\na" gives b, A, a.
    for (int c; (c = fgetc(f)) != EOF;) {
        if (c == '\n') {
            if (!cur.empty() && cur.back() == '\r')
                cur.pop_back();
            lines.push_back(cur);
            cur.clear();
            open_line = false;
        } else {
            cur += (char)c;
            open_line = true;
        }
    }
    if (open_line)
        lines.push_back(cur);
    fclose(f);
    // Each line keeps at most its first 256 bytes, and is sorted and written that way.
    for (std::string &l : lines) {
        if (l.size() > 256)
            l.resize(256);
    }
    // stable_sort keeps lines that differ only in ASCII case in file order: b, A, a becomes A, a,
    // b, each written back with CR LF.
    std::stable_sort(lines.begin(), lines.end(), [](const std::string &a, const std::string &b) {
        std::string ua = upper_ascii(a), ub = upper_ascii(b);
        return std::lexicographical_compare(
            ua.begin(), ua.end(), ub.begin(), ub.end(),
            [](char x, char y) { return (unsigned char)x < (unsigned char)y; });
    });
    f = plat_fopen(name, "wb");
    if (!f)
        return false;
    for (const std::string &l : lines) {
        fwrite(l.data(), 1, l.size(), f);
        fputs("\r\n", f);
    }
    return fclose(f) == 0;
}

// ---- gui ------------------------------------------------------------------------

gui::gui() : gui(options()) {}

gui::gui(const options &opt) {
    // Every rule and answer is set before API_set_hMain hands the window to the library, so no
    // early message misses its rule; WM_EXEC_ERROR copies two words and the second parameter's
    // text.
    main_window.copy(WM_ERR_POPUP, true, false);
    main_window.copy(WM_SORT_TEXTFILE, true, false);
    main_window.copy(WM_EXEC_ERROR, false, true, 2);
    main_window.copy(WM_FILE_SET_EXT, true, true);
    main_window.on(WM_SORT_TEXTFILE, [](const received &m) -> tvx_lresult {
        sort_text_file((const char *)m.wparam);
        return 0;
    });
    main_window.on(WM_FILE_SET_EXT, [](const received &m) -> tvx_lresult {
        set_extension((char *)m.wparam, (const char *)m.lparam);
        return 0;
    });
    // Members are built before this body runs, so the console window already exists; the request
    // is sent on within the main window's own send.
    tvx_hwnd console_hwnd = console.hwnd();
    main_window.on(WM_CONSOLE_REQ, [console_hwnd](const received &m) -> tvx_lresult {
        return plat_send(console_hwnd, WM_CONSOLE_REQ, m.wparam, m.lparam);
    });
    panel.copy(WM_PANEL_LINE, true, false);
    panel.copy(WM_REPORT_FILE, true, false);
    panel.copy(WM_MEMO_TEXT, false, true);

    // Without register_log the log thread still runs, but the library is not told of it nor given
    // a platform flag.
    if (opt.register_log) {
        set_log_THID(log.id());
        API_set_platform(opt.platform_flag);
    }
    if (opt.set_main)
        API_set_hMain(main_window.hwnd());
}

gui::~gui() {
    // The library forgets this GUI before its threads go.
    API_set_hMain(nullptr);
    K_LogThr = 0;
    result_disp_flag = 0;
}

// ---- library_state --------------------------------------------------------------

library_state::library_state()
    : log_thid_(K_LogThr), disp_flag_(result_disp_flag), platform_flag_(platform),
      max_msg_(max_msg_size), max_buf_(max_buf_size) {}

// Each captured global goes back; the main window handle is set to none, not restored.
library_state::~library_state() {
    API_set_hMain(nullptr);
    K_LogThr = log_thid_;
    result_disp_flag = disp_flag_;
    platform = platform_flag_;
    max_msg_size = max_msg_;
    max_buf_size = max_buf_;
}

}  // namespace tvx_test
