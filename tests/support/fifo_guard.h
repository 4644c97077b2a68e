// A named pipe where a file is expected, and its guard. An open of a pipe
// waits for its other end: a reader that opens it as a file waits until
// someone opens it for writing, a writer until someone opens it for
// reading. After a grace the guard opens each end in turn, again and
// again, without waiting itself: a waiting reader's open returns and it
// reads an empty file, a waiting writer's returns and what it writes is
// read away; the guard records that it had to. A test checks HadToOpen()
// and fails saying the program waited on the pipe, instead of hanging.
// SIGPIPE is ignored from the first guard on, so a writer that writes
// after the guard let go gets EPIPE and is not ended.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tvx_test {

// True when a named pipe stands at the path (not followed when a link).
inline bool IsPipe(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

class FifoGuard {
public:
    // Makes the pipe (mode 0600) and starts the guard. Made() tells
    // whether the pipe could be made.
    explicit FifoGuard(std::string path, int grace_ms = 3000) : path_(std::move(path)) {
        signal(SIGPIPE, SIG_IGN);
        made_ = mkfifo(path_.c_str(), 0600) == 0;
        if (made_)
            thread_ = std::thread([this, grace_ms] { watch(grace_ms); });
    }
    // Stops the guard and removes the pipe (its folder can go then).
    ~FifoGuard() {
        Stop();
        if (made_ && IsPipe(path_))
            unlink(path_.c_str());
    }
    FifoGuard(const FifoGuard &) = delete;
    FifoGuard &operator=(const FifoGuard &) = delete;

    const std::string &Path() const { return path_; }
    bool Made() const { return made_; }
    // A reader or a writer was found on the pipe after the grace.
    bool HadToOpen() const { return had_to_; }
    // The guard ends; the pipe stays.
    void Stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

private:
    // Opens one end without waiting; -1 unless it is the pipe that opened
    // (never a file put in its place).
    int openEnd(int flags) const {
        const int fd = open(path_.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
        struct stat st;
        if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode))) {
            close(fd);
            return -1;
        }
        return fd;
    }

    // One round: the writing end opens only while a reader has the pipe
    // open; the reading end always opens, and sees data or a hang-up only
    // when a writer came.
    void round() {
        int fd = openEnd(O_WRONLY);
        if (fd >= 0) {
            had_to_ = true;
            close(fd);
        }
        fd = openEnd(O_RDONLY);
        if (fd < 0)
            return;
        struct pollfd p = {fd, POLLIN, 0};
        char drain[512];
        while (poll(&p, 1, 20) > 0 && (p.revents & (POLLIN | POLLHUP))) {
            had_to_ = true;
            if (read(fd, drain, sizeof drain) <= 0)
                break;
        }
        close(fd);
    }

    void watch(int grace_ms) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (wake_.wait_for(lock, std::chrono::milliseconds(grace_ms), [this] { return stop_; }))
            return;
        while (!wake_.wait_for(lock, std::chrono::milliseconds(10), [this] { return stop_; }))
            if (IsPipe(path_))
                round();
    }

    std::string path_;
    bool made_ = false;
    std::atomic<bool> had_to_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace tvx_test
