// Cases that stand for an ordinary user. As root a file's permission bits
// do not stop a read, so such a case runs in a child process that becomes
// an ordinary user: it takes the ids of the account nobody; where root
// cannot take another account's ids (a user namespace that maps root
// alone), it keeps uid 0 and gives up every capability, so permission bits
// hold for it as for the owner of a file. Run by an ordinary user already,
// the child keeps the ids it has.
//
// The child is forked, never started again from the program's file: the
// build folder may be closed to another account (a clone in a folder only
// its owner can enter), and the child needs nothing of it.
#ifndef TVX_TEST_ORDINARY_USER_H
#define TVX_TEST_ORDINARY_USER_H

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <linux/securebits.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace tvx_test {

// What the child of a case becomes.
enum class OrdinaryKind {
    Self,         // this process is an ordinary user already
    Nobody,       // root: the ids of the account nobody
    Uncapable,    // root that cannot take them: uid 0 without capabilities
};

// The ids of the account that stands for the user (nobody; 65534 where
// there is no such account).
inline void OrdinaryIds(uid_t &uid, gid_t &gid) {
    const struct passwd *pw = getpwnam("nobody");
    uid = pw ? pw->pw_uid : 65534;
    gid = pw ? pw->pw_gid : 65534;
}

// True when permission bits hold for this process: an ordinary user, or
// root without the capability that passes over them.
inline bool IsOrdinaryUser() {
    if (geteuid() != 0)
        return true;
    struct __user_cap_header_struct head = {_LINUX_CAPABILITY_VERSION_3, 0};
    struct __user_cap_data_struct caps[2] = {};
    return syscall(SYS_capget, &head, caps) == 0 && !(caps[0].effective & (1u << CAP_DAC_OVERRIDE));
}

// In this process: nobody's ids, groups included; when refused, errno and
// the call that refused them in *failed.
inline bool TakeNobodysIds(const char **failed = nullptr) {
    uid_t uid;
    gid_t gid;
    OrdinaryIds(uid, gid);
    const char *call = setgroups(0, nullptr) != 0 ? "setgroups"
                       : setgid(gid) != 0          ? "setgid"
                       : setuid(uid) != 0          ? "setuid"
                       : geteuid() != uid          ? "geteuid"
                                                   : nullptr;
    if (failed)
        *failed = call;
    return !call;
}

// In this process: every capability given up for good (nor regained by a
// program it starts), uid 0 kept; errno when refused.
inline bool DropCapabilities() {
    if (prctl(PR_SET_SECUREBITS, SECBIT_NOROOT | SECBIT_NOROOT_LOCKED | SECBIT_NO_SETUID_FIXUP |
                                     SECBIT_NO_SETUID_FIXUP_LOCKED) != 0)
        return false;
    prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    struct __user_cap_header_struct head = {_LINUX_CAPABILITY_VERSION_3, 0};
    struct __user_cap_data_struct none[2] = {};
    return syscall(SYS_capset, &head, none) == 0;
}

// The exit status of a child; -1 when it did not end by itself.
inline int ChildStatus(pid_t pid) {
    if (pid < 0)
        return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    if (WIFSIGNALED(status))
        fprintf(stderr, "the ordinary user's child process ended by signal %d (%s)\n", WTERMSIG(status),
                strsignal(WTERMSIG(status)));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Decided once, by a child that tries nobody's ids; why: why they could
// not be taken.
inline OrdinaryKind OrdinaryUserKind(std::string *why = nullptr) {
    static int kind = -1;
    static std::string reason;
    if (kind < 0) {
        if (IsOrdinaryUser()) {
            kind = (int)OrdinaryKind::Self;
        } else {
            // The child says what refused the ids through a pipe.
            int words[2] = {-1, -1};
            const pid_t pid = pipe(words) == 0 ? fork() : -1;
            if (pid == 0) {
                const char *failed = nullptr;
                if (!TakeNobodysIds(&failed)) {
                    const std::string why = std::string(failed) + ": " + strerror(errno);
                    if (write(words[1], why.data(), why.size()) < 0)
                        _exit(2);
                    _exit(1);
                }
                _exit(0);
            }
            if (pid < 0) {
                reason = std::string("fork: ") + strerror(errno);
            } else {
                close(words[1]);
                words[1] = -1;
                char buf[256];
                ssize_t n;
                while ((n = read(words[0], buf, sizeof buf)) > 0)
                    reason.append(buf, (size_t)n);
                if (ChildStatus(pid) != 0 && reason.empty())
                    reason = "the child that tried them did not end well";
            }
            for (int w : words)
                if (w >= 0)
                    close(w);
            kind = (int)(reason.empty() ? OrdinaryKind::Nobody : OrdinaryKind::Uncapable);
        }
    }
    if (why)
        *why = reason;
    return (OrdinaryKind)kind;
}

// What a case of an ordinary user runs as, for the test's output.
inline std::string OrdinaryUserText() {
    std::string why;
    switch (OrdinaryUserKind(&why)) {
    case OrdinaryKind::Self: {
        const struct passwd *pw = getpwuid(geteuid());
        return "the case runs as this process's user " + std::string(pw ? pw->pw_name : "?") + " (uid " +
               std::to_string(geteuid()) + "), for whom permission bits hold";
    }
    case OrdinaryKind::Nobody: {
        uid_t uid;
        gid_t gid;
        OrdinaryIds(uid, gid);
        return "the case runs as the ordinary user nobody (uid " + std::to_string(uid) + ", gid " +
               std::to_string(gid) + ") in a child process";
    }
    case OrdinaryKind::Uncapable:
        return "the ids of nobody cannot be taken here (" + why +
               "): the case runs in a child process as uid 0 without capabilities, so a file's "
               "permission bits hold for it as for the file's owner";
    }
    return std::string();
}

// In a child process: the ordinary user (OrdinaryUserKind); false, with
// what failed on stderr, when it cannot be.
inline bool BecomeOrdinaryUser() {
    switch (OrdinaryUserKind()) {
    case OrdinaryKind::Self:
        return true;
    case OrdinaryKind::Nobody: {
        const char *failed = nullptr;
        if (TakeNobodysIds(&failed))
            return true;
        fprintf(stderr, "the ids of nobody could not be taken (%s: %s)\n", failed, strerror(errno));
        return false;
    }
    case OrdinaryKind::Uncapable:
        if (DropCapabilities())
            return true;
        fprintf(stderr, "the capabilities could not be given up: %s\n", strerror(errno));
        return false;
    }
    return false;
}

// A file or folder (and what a folder holds) the ordinary user may use as
// its owner: given to nobody when the child takes nobody's ids (a child of
// uid 0 owns root's files already).
inline bool GiveToOrdinaryUser(const std::string &path) {
    if (OrdinaryUserKind() != OrdinaryKind::Nobody)
        return true;
    uid_t uid;
    gid_t gid;
    OrdinaryIds(uid, gid);
    if (lchown(path.c_str(), uid, gid) != 0)
        return false;
    std::error_code ec;
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(path, ec)))
        return true;
    for (std::filesystem::recursive_directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
        if (lchown(it->path().c_str(), uid, gid) != 0)
            return false;
    return !ec;
}

// Exit status of a child that could not become the ordinary user.
const int kNotDropped = 125;

// fn run in a child process as the ordinary user: its result (0 when the
// case held), kNotDropped when the child could not become that user (why
// on stderr), -1 when it died. Only for a process without threads of its
// own. What the case runs as is written to stdout.
inline int RunAsOrdinaryUser(const std::function<int()> &fn) {
    printf("%s\n", OrdinaryUserText().c_str());
    fflush(stdout);
    fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0)
        _exit(BecomeOrdinaryUser() ? fn() : kNotDropped);
    return ChildStatus(pid);
}

// The write end of the pipe on which the child of ContinueAsOrdinaryUser
// tells the cases it ran; -1 in any other process.
inline int &CaseRanPipe() {
    static int fd = -1;
    return fd;
}

// In a program that stands for an ordinary user: the case name ran (call
// it at the end of each case, e.g. from Qt Test's cleanup()).
inline void OrdinaryUserCaseRan(const char *name) {
    if (CaseRanPipe() < 0)
        return;
    const std::string line = std::string(name) + "\n";
    if (write(CaseRanPipe(), line.data(), line.size()) != (ssize_t)line.size())
        fprintf(stderr, "the case %s could not be told to the parent: %s\n", name, strerror(errno));
}

// The cases a child told, read once it has ended (the pipe does not wait).
inline std::vector<std::string> CasesTold(int fd) {
    std::string all;
    fcntl(fd, F_SETFL, O_NONBLOCK);
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        all.append(buf, (size_t)n);
    std::vector<std::string> told;
    for (size_t at = 0, end; (end = all.find('\n', at)) != std::string::npos; at = end + 1)
        told.push_back(all.substr(at, end - at));
    return told;
}

// True when the child told each case asked, or, none asked, any case;
// else what it missed on stderr.
inline bool ToldEachCase(const std::vector<std::string> &told, const std::vector<std::string> &asked) {
    if (asked.empty() && told.empty()) {
        fprintf(stderr, "the ordinary user's child ended without running a case\n");
        return false;
    }
    bool all = true;
    for (const std::string &a : asked)
        if (std::find(told.begin(), told.end(), a) == told.end()) {
            fprintf(stderr, "the ordinary user's child ended without running the case %s\n", a.c_str());
            all = false;
        }
    return all;
}

// A signal that would end this process (interrupt, termination, hang-up)
// is held from Hold() on; once the child is known (PassTo) it is passed on
// to the child instead, so the parent outlives the child and cleans up
// after it. Release() (in the child at once) puts everything back.
class PassSignals {
public:
    PassSignals() {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : kSignals)
            sigaddset(&set, sig);
        sigprocmask(SIG_BLOCK, &set, &old_mask_);
    }
    ~PassSignals() { Release(); }
    PassSignals(const PassSignals &) = delete;
    PassSignals &operator=(const PassSignals &) = delete;

    void PassTo(pid_t child) {
        Child() = child;
        struct sigaction pass = {};
        pass.sa_handler = [](int sig) { kill(Child(), sig); };
        sigemptyset(&pass.sa_mask);
        for (size_t i = 0; i < kCount; ++i)
            sigaction(kSignals[i], &pass, &old_[i]);
        passing_ = true;
        sigprocmask(SIG_SETMASK, &old_mask_, nullptr);
    }
    void Release() {
        if (released_)
            return;
        released_ = true;
        // Held while the handlers go back: none is lost, none passed to
        // a child that is gone.
        sigset_t held;
        sigprocmask(SIG_BLOCK, nullptr, &held);
        for (int sig : kSignals)
            sigaddset(&held, sig);
        sigprocmask(SIG_SETMASK, &held, nullptr);
        if (passing_)
            for (size_t i = 0; i < kCount; ++i)
                sigaction(kSignals[i], &old_[i], nullptr);
        sigprocmask(SIG_SETMASK, &old_mask_, nullptr);
    }

private:
    static pid_t &Child() {
        static pid_t pid = -1;
        return pid;
    }
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
    static constexpr size_t kCount = sizeof kSignals / sizeof kSignals[0];
    sigset_t old_mask_;
    struct sigaction old_[kCount];
    bool passing_ = false, released_ = false;
};

// For main() of a test program whose case stands for an ordinary user,
// before anything else starts (no thread, no window system): as root, the
// program goes on in a child that becomes the ordinary user, in a scratch
// folder of its own. The child gets a copy of each folder named (its path
// in the environment variable given), and its home, temporary and XDG
// folders there. The child tells each case it ran with
// OrdinaryUserCaseRan. The parent waits, removes the scratch folder however
// the child ended (a signal that would end the parent while it waits is
// passed on to the child), and gives the child's exit status; a child that
// ended well without telling that it ran each case asked (or, none asked,
// any case) fails. Returns -1 in the process that is to run the cases (the
// child, or this process when it is an ordinary user already), else the
// status for main to return.
inline int ContinueAsOrdinaryUser(const char *name,
                                  const std::vector<std::pair<std::string, std::string>> &copies,
                                  const std::vector<std::string> &asked = {}) {
    namespace fs = std::filesystem;
    printf("%s\n", OrdinaryUserText().c_str());
    fflush(stdout);
    const bool root = OrdinaryUserKind() != OrdinaryKind::Self;
    std::string base;
    if (root) {
        const char *tmp = getenv("TMPDIR");
        std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name + "-XXXXXX";
        if (!mkdtemp(&tmpl[0])) {
            fprintf(stderr, "no scratch folder for the ordinary user (%s): %s\n", tmpl.c_str(), strerror(errno));
            return 1;
        }
        base = tmpl;
        std::error_code ec;
        for (const auto &c : copies) {
            fs::copy(c.second, base + "/" + c.first, fs::copy_options::recursive, ec);
            if (ec) {
                fprintf(stderr, "%s not copied for the ordinary user: %s\n", c.second.c_str(), ec.message().c_str());
                fs::remove_all(base, ec);
                return 1;
            }
        }
        for (const char *d : {"/home", "/tmp", "/run"})
            fs::create_directory(base + d, ec);
        if (!GiveToOrdinaryUser(base)) {
            fprintf(stderr, "%s not given to the ordinary user: %s\n", base.c_str(), strerror(errno));
            fs::remove_all(base, ec);
            return 1;
        }
        int ran[2] = {-1, -1};
        if (pipe2(ran, O_CLOEXEC) != 0) {
            fprintf(stderr, "no pipe for the ordinary user's child: %s\n", strerror(errno));
            fs::remove_all(base, ec);
            return 1;
        }
        fflush(stderr);
        PassSignals signals;
        const pid_t parent = getpid(), pid = fork();
        if (pid != 0) {
            close(ran[1]);
            int status = -1;
            if (pid < 0) {
                fprintf(stderr, "no child for the ordinary user: %s\n", strerror(errno));
            } else {
                signals.PassTo(pid);
                status = ChildStatus(pid);
            }
            const std::vector<std::string> told = CasesTold(ran[0]);
            close(ran[0]);
            fs::remove_all(base, ec);
            if (ec)
                fprintf(stderr, "%s not removed: %s\n", base.c_str(), ec.message().c_str());
            // A signal that came meanwhile ends this process now.
            signals.Release();
            if (status == 0 && !ToldEachCase(told, asked))
                status = 1;
            return status < 0 ? 1 : status;
        }
        close(ran[0]);
        CaseRanPipe() = ran[1];
        signals.Release();
#if defined(__SANITIZE_ADDRESS__)
        // The leak checker reads its suppressions at its first check: now,
        // while their file can still be reached.
        __lsan_do_recoverable_leak_check();
#endif
        if (!BecomeOrdinaryUser())
            _exit(kNotDropped);
        // Ended with its parent, should that be killed outright (taking
        // the ids clears this setting: it is made after).
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(1);
        for (const auto &c : copies)
            setenv(c.first.c_str(), (base + "/" + c.first).c_str(), 1);
        const std::string home = base + "/home";
        setenv("HOME", home.c_str(), 1);
        setenv("TMPDIR", (base + "/tmp").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        setenv("XDG_STATE_HOME", (home + "/.local/state").c_str(), 1);
        chmod((base + "/run").c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", (base + "/run").c_str(), 1);
    }
    return -1;
}

}  // namespace tvx_test

#endif
