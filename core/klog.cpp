// Log lines handed to the GUI's library log thread, and the message box of
// the main window.
#include "tvxcore.h"
#include "tvxplat.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <mutex>

tvx_thid K_LogThr = 0;
int result_disp_flag = 0;
int platform = 0;
int max_msg_size = 65536;
int max_buf_size = 65536;

namespace {

std::atomic<tvx_hwnd> g_main_window{nullptr};

// Held while K_LogThr changes and while a message is posted to it: once
// set_log_THID returns, nothing more reaches the thread it replaced, so that
// thread can take what is queued for it and end without losing a line.
std::mutex g_log_thread_lock;

const int kStampLen = 15;          // "MM.DD HH:NN:SS "
const int kMinLogBlock = 64;       // room for the stamp whatever max_buf_size says
const int kShowMsgSize = 1024;
const int kAckSliceMs = 500;

int log_block_size() { return max_buf_size < kMinLogBlock ? kMinLogBlock : max_buf_size; }

}  // namespace

int API_set_max_msg_size(int n) {
    if (n < 1 || n > INT_MAX / 4) {
        Kprintf("    !! max message size %d out of range", n);
        return -1;
    }
    max_msg_size = n;
    max_buf_size = 4 * n;
    return n;
}

int API_get_max_msg_size(void) { return max_msg_size; }

tvx_thid set_log_THID(tvx_thid thread_id) {
    std::lock_guard<std::mutex> g(g_log_thread_lock);
    K_LogThr = thread_id;
    result_disp_flag = 1;
    return thread_id;
}

int clear_log_THID(tvx_thid thread_id) {
    std::lock_guard<std::mutex> g(g_log_thread_lock);
    if (thread_id == 0 || K_LogThr != thread_id)
        return -1;
    K_LogThr = 0;
    return 0;
}

tvx_thid get_log_THID(void) {
    std::lock_guard<std::mutex> g(g_log_thread_lock);
    return K_LogThr;
}

int API_set_platform(int flag) {
    platform = flag;
    return flag;
}

int API_get_platform(void) { return platform; }

tvx_hwnd API_set_hMain(tvx_hwnd window) {
    g_main_window.store(window);
    return window;
}

tvx_hwnd get_hMain(void) { return g_main_window.load(); }

void Kprintf(const char *format, ...) {
    if (!result_disp_flag)
        return;
    int size = log_block_size();
    char *block = (char *)k_malloc(size);
    FormatDateTime(block, "MM.DD HH:NN:SS ");
    va_list ap;
    va_start(ap, format);
    vsnprintf(block + kStampLen, (size_t)(size - kStampLen), format, ap);
    va_end(ap);
    output_log_msg(block);
}

void Tprintf(const char *format, ...) {
    if (!result_disp_flag)
        return;
    int size = log_block_size();
    char *block = (char *)k_malloc(size);
    va_list ap;
    va_start(ap, format);
    vsnprintf(block, (size_t)size, format, ap);
    va_end(ap);
    output_log_msg(block);
}

void output_log_msg(char *text) {
    if (!result_disp_flag) {
        k_free(text);
        return;
    }
    tvx_thid self = plat_thread_id();
    tvx_thid log;
    bool posted;
    {
        std::lock_guard<std::mutex> g(g_log_thread_lock);
        log = K_LogThr;
        posted = log != 0 && plat_post(log, TM_LOG_TEXT, (tvx_wparam)text, (tvx_lparam)self);
    }
    if (!posted) {
        k_free(text);  // no log thread, or it is gone: no acknowledgement can come
        return;
    }
    // The log thread printing for itself finds its line in its own queue.
    if (platform || log == self)
        return;
    // Take only the acknowledgement; other thread messages stay queued.
    plat_msg ack;
    while (!plat_wait_msg(TM_LOG_TEXT, &ack, kAckSliceMs)) {
        if (!plat_thread_alive(log))
            return;
    }
}

void ClearLog(void) {
    std::lock_guard<std::mutex> g(g_log_thread_lock);
    if (K_LogThr != 0)
        plat_post(K_LogThr, TM_LOG_CLEAR, 0, 0);
}

void ShowMsg(const char *format, ...) {
    tvx_hwnd window = g_main_window.load();
    if (!window)
        return;
    char *block = (char *)k_malloc(kShowMsgSize);
    va_list ap;
    va_start(ap, format);
    vsnprintf(block, kShowMsgSize, format, ap);
    va_end(ap);
    plat_send(window, WM_ERR_POPUP, (tvx_wparam)block, 0);
    k_free(block);
}
