// Cases that stand for an ordinary user. As root a file's permission bits
// do not stop a read, so such a case runs in a child process that takes an
// ordinary account's ids (nobody); run by an ordinary user already, the
// child keeps the ids it has.
#ifndef TVX_TEST_ORDINARY_USER_H
#define TVX_TEST_ORDINARY_USER_H

#include <functional>
#include <string>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tvx_test {

// The ids of the account that stands for the user (nobody; 65534 where
// there is no such account).
inline void OrdinaryIds(uid_t &uid, gid_t &gid) {
    const struct passwd *pw = getpwnam("nobody");
    uid = pw ? pw->pw_uid : 65534;
    gid = pw ? pw->pw_gid : 65534;
}

// True when this process is the ordinary user already.
inline bool IsOrdinaryUser() { return geteuid() != 0; }

// A folder the ordinary user may make files in (the folder itself, not
// what it holds). Nothing to do when this process is that user.
inline bool GiveToOrdinaryUser(const std::string &folder) {
    if (IsOrdinaryUser())
        return true;
    uid_t uid;
    gid_t gid;
    OrdinaryIds(uid, gid);
    return chown(folder.c_str(), uid, gid) == 0 && chmod(folder.c_str(), 0700) == 0;
}

// In a child process: the ordinary user's ids, groups included, when root.
inline bool DropToOrdinaryUser() {
    if (IsOrdinaryUser())
        return true;
    uid_t uid;
    gid_t gid;
    OrdinaryIds(uid, gid);
    return setgroups(0, nullptr) == 0 && setgid(gid) == 0 && setuid(uid) == 0 && geteuid() == uid;
}

// The exit status of a child; -1 when it did not end by itself.
inline int ChildStatus(pid_t pid) {
    if (pid < 0)
        return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        ;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Exit status of a child that could not become the ordinary user.
const int kNotDropped = 125;

// fn run in a child process as the ordinary user: its result (0 when the
// case held), kNotDropped when the ids could not be taken, -1 when the
// child died. Only for a process without threads of its own.
inline int RunAsOrdinaryUser(const std::function<int()> &fn) {
    const pid_t pid = fork();
    if (pid == 0)
        _exit(DropToOrdinaryUser() ? fn() : kNotDropped);
    return ChildStatus(pid);
}

// A program run as the ordinary user, with this process's environment
// but for the runtime folder (root's is not the user's); its exit status
// as RunAsOrdinaryUser gives it.
inline int ExecAsOrdinaryUser(const std::vector<std::string> &args) {
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (!DropToOrdinaryUser())
            _exit(kNotDropped);
        unsetenv("XDG_RUNTIME_DIR");
        execv(argv[0], argv.data());
        _exit(127);
    }
    return ChildStatus(pid);
}

}  // namespace tvx_test

#endif
