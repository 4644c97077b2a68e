// tvx_homelayout: the home folder laid out from the shipped copy across
// updates of the shipped files and changes of the user's, in scratch
// folders ("shipped", "home" and the record "home.base").
#include <gtest/gtest.h>

#include "command_output.h"
#include "ordinary_user.h"
#include "size_limit.h"
#include "tvx_harness.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char kMain[] = "examples/host/host_main.pro";
const char kComm[] = "comm.def";
// "examples/日本/装置.prj", its UTF-8 name on the disk.
const char kJapanese[] = "examples/\xe6\x97\xa5\xe6\x9c\xac/\xe8\xa3\x85\xe7\xbd\xae.prj";

// Where a file of the scratch folder stands and when it was last written.
using Stamp = std::tuple<ino_t, time_t, long, off_t, mode_t>;

// One scratch folder per Layout, holding "shipped", "home" and the record "home.base". The public
// fields rc, before, bound and size_limit carry state between a case's set-up, its runs and its
// check, and each run reads bound and size_limit afresh.
class Layout {
public:
    // Only the shipped folder is made here, so a case whose set-up does nothing starts with
    // neither a home folder nor a record, and the first run lays everything out from nothing.
    Layout() {
        ship(kComm, "comm 1\r\n");
        ship(kMain, "main 1\r\n");
        ship(kJapanese, "\x91\x95\x92\x75\r\n");
    }

    // Every helper below goes through this one mapping from a name relative to the scratch folder.
    std::string path(const std::string &rel) const { return dir_.path(rel); }
    // Parent folders are made first, so a name several folders deep can be written into a fresh
    // tree. The stream is binary, so the CRLF bytes arrive as given. It is a temporary, so it is
    // flushed and closed at the end of the statement, before any later run reads the file.
    void put(const std::string &rel, const std::string &bytes) const {
        fs::create_directories(fs::path(path(rel)).parent_path());
        std::ofstream(path(rel), std::ios::binary) << bytes;
    }
    // A new shipped version is a plain overwrite of the file in "shipped/", with the same name as
    // before.
    void ship(const std::string &rel, const std::string &bytes) const { put("shipped/" + rel, bytes); }
    // The user writes, or removes, a file of the home folder.
    void edit(const std::string &rel, const std::string &bytes) const { put("home/" + rel, bytes); }
    // Removing a name that is already gone returns false rather than throwing, so a case may
    // remove a file the tool never made.
    void remove(const std::string &rel) const { fs::remove(path("home/" + rel)); }
    std::string home(const std::string &rel) const { return dir_.read("home/" + rel); }

    // The tool run on the scratch folder, ended by a time limit of its own
    // (124) should it block; what it said, its exit status in rc. How it
    // runs is set by bound, size_limit and killed_at.
    std::string run() {
        // The run starts inside the scratch folder, so the three arguments are relative names. The
        // tool's messages then begin with "home/…" or "shipped/…", which is what names_kept and
        // the exact-line checks match.
        std::string cmd = "cd " + dir_.dir() + " && timeout 20 ";
        // The environment is set only for the run that killed_at asks for. The shell expansion
        // keeps any ASAN_OPTIONS already set and appends one more option after a colon. That
        // option stops AddressSanitizer from insisting that its runtime come first, which the
        // extra preloaded library would otherwise break.
        if (kill_at)
            cmd += "env LD_PRELOAD=" TVX_KILLRENAME " TVX_KILL_AT_RENAME=" + std::to_string(kill_at) +
                   " ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 ";
        // The argument order is the shipped folder, then the home folder, then the record.
        cmd += TVX_HOMELAYOUT " shipped home home.base";
        // The limit object lives only for this one command, so a later run in the same case goes
        // unlimited once size_limit is set back to 0. On this path bound is not consulted.
        if (size_limit) {
            FileSizeLimit limit(size_limit);
            return tvx_test::command_output(cmd, &rc);
        }
        return bound ? bound_output(cmd) : tvx_test::command_output(cmd, &rc);
    }
    // A run killed at its nth rename.
    void killed_at(int n) {
        kill_at = n;
        run();
        kill_at = 0;
        EXPECT_EQ(rc, 128 + SIGKILL) << "not killed at rename " << n;
    }
    // The script run.sh lays the home folder out with, given the scratch
    // folder as the build folder (the tool in its data/ folder).
    std::string run_script() {
        // The error code is ignored because the script test calls this three times, and from the
        // second call on the link already exists.
        fs::create_directories(path("data"));
        std::error_code ec;
        fs::create_symlink(TVX_HOMELAYOUT, path("data/tvx_homelayout"), ec);
        // The script is given the scratch folder by its full path, so its messages name the home
        // folder by that full path. That is why the script test passes l.path("home") to
        // names_kept.
        return tvx_test::command_output("timeout 20 " TVX_HOMELAYOUT_SH " " + dir_.dir(), &rc);
    }
    // A run that says nothing and succeeds.
    void quiet_run() {
        const std::string out = run();
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(out, "");
    }

    // Every entry under the scratch folder with its stamp.
    std::map<std::string, Stamp> stamps() const {
        // lstat stamps a symbolic link itself rather than what it points to. The inode shows a
        // file replaced under its name, the nanosecond time shows a rewrite in place, and size and
        // mode show the rest. Keys are full paths, so comparing two maps also shows any entry
        // added or removed anywhere, the record and the shipped folder included.
        std::map<std::string, Stamp> m;
        for (const auto &e : fs::recursive_directory_iterator(dir_.dir())) {
            struct stat st;
            if (lstat(e.path().c_str(), &st) == 0)
                m[e.path().string()] = Stamp(st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_size,
                                             st.st_mode);
        }
        return m;
    }

    // The names under a folder of the scratch folder, folders included.
    std::vector<std::string> names(const std::string &rel) const {
        // The error-code form turns a missing folder into an empty list instead of an exception,
        // and it stops at the first error. The sort compares bytes as unsigned, so in kLaidOut
        // "examples/host" (0x68) comes before the UTF-8 folder name, whose first byte is 0xe6.
        std::vector<std::string> v;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(path(rel), ec), end; !ec && it != end; it.increment(ec))
            v.push_back(it->path().lexically_relative(path(rel)).string());
        std::sort(v.begin(), v.end());
        return v;
    }
    // The record holds what was last laid out for each name, at the same relative path as in the
    // home folder.
    std::string record(const std::string &rel) const { return dir_.read("home.base/" + rel); }
    // Any file of the scratch folder.
    std::string read(const std::string &rel) const { return dir_.read(rel); }
    // Returns 0 for a missing name, so a comparison with S_IFREG | bits also fails when the file
    // is gone. Type bits are included, which is why the cases add S_IFREG.
    mode_t mode(const std::string &rel) const {
        struct stat st;
        return lstat(path(rel).c_str(), &st) == 0 ? st.st_mode : 0;
    }
    // A home file or folder moved out of the home folder (to "outside/"),
    // a symbolic link to it in its place.
    void link_out(const std::string &rel) const {
        // The whole subtree is moved in one rename and a link is put in its place. Anything the
        // tool then writes through the link would show up under "outside/", which the cases check.
        fs::create_directories(fs::path(path("outside/" + rel)).parent_path());
        fs::rename(path("home/" + rel), path("outside/" + rel));
        fs::create_symlink(path("outside/" + rel), path("home/" + rel));
    }
    // The names of a folder that start with prefix.
    std::vector<std::string> starting(const std::string &rel, const std::string &prefix) const {
        // rfind at position 0 is a prefix test. A name listed from a subfolder begins with that
        // subfolder's name, so in practice only entries directly in the folder can match a prefix
        // such as ".comm.def.".
        std::vector<std::string> v;
        for (const std::string &n : names(rel))
            if (n.rfind(prefix, 0) == 0)
                v.push_back(n);
        return v;
    }

    // -1 until the first run sets it.
    int rc = -1;
    std::map<std::string, Stamp> before;  // taken by a case's set-up
    // Run where permission bits hold: as root, by a child that gives up its
    // capabilities first (keeping uid 0, the owner of the scratch files).
    bool bound = false;
    // 0 means no limit.
    rlim_t size_limit = 0;  // when set, no file the tool writes gets larger

private:
    int kill_at = 0;  // when set, the tool is killed at that rename
    // The command runs in a forked child that may give up its capabilities, and its output comes
    // back to this process through the pipe. Output is flushed before the fork so nothing still
    // buffered is written by both processes.
    std::string bound_output(const std::string &cmd) {
        int words[2];
        if (pipe(words) != 0) {
            ADD_FAILURE() << "pipe: " << strerror(errno);
            return std::string();
        }
        fflush(stdout);
        fflush(stderr);
        const pid_t pid = fork();
        // The child drops its capabilities only when it is not already an ordinary user. On
        // failure it reports through the pipe and exits with kNotDropped, so the case fails
        // instead of passing with permission bits ignored.
        if (pid == 0) {
            close(words[0]);
            if (!tvx_test::IsOrdinaryUser() && !tvx_test::DropCapabilities()) {
                dprintf(words[1], "the capabilities could not be given up: %s\n", strerror(errno));
                _exit(tvx_test::kNotDropped);
            }
            int status = -1;
            const std::string out = tvx_test::command_output(cmd, &status);
            // Only the low 8 bits survive _exit, so the status is masked here. A timeout's 124 or
            // a killed run's 137 pass through unchanged. 126 reports that the output could not be
            // passed on whole.
            _exit(write(words[1], out.data(), out.size()) == (ssize_t)out.size() ? status & 0xff : 126);
        }
        // The parent must close its own write end, or the read loop below would never see end of
        // file.
        close(words[1]);
        std::string out;
        char buf[4096];
        // Reading comes before reaping the child, so output larger than the pipe's buffer cannot
        // leave the child stuck in write. The loop retries on EINTR and stops on end of file or
        // any other error.
        for (ssize_t n; (n = ::read(words[0], buf, sizeof buf)) != 0;) {
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                break;
            out.append(buf, (size_t)n);
        }
        close(words[0]);
        // rc gets the child's status, which was derived from the command's own status.
        rc = tvx_test::ChildStatus(pid);
        return out;
    }

    // The scratch folder lives as long as the Layout, so each case's files stay apart from every
    // other case's.
    tvx_test::scratch_dir dir_{"tvx-layout"};
};

// A trailing newline gives no empty last element, and empty output gives an empty vector, so a
// count of 1 means exactly one message.
std::vector<std::string> lines(const std::string &out) {
    std::vector<std::string> v;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);)
        v.push_back(l);
    return v;
}

// The one line said about the user's file kept, the shipped one beside it.
// home: the home folder as the tool was given it.
void names_kept(const std::string &out, const std::string &rel, const std::string &home = "home") {
    // The ASSERT returns only from this helper. The EXPECTs below it check the prefix "home/<rel>:
    // ", the word "kept" and the full name of the version put beside.
    const std::vector<std::string> said = lines(out);
    ASSERT_EQ(said.size(), 1u) << out;
    EXPECT_EQ(said[0].rfind(home + "/" + rel + ": ", 0), 0u) << out;
    EXPECT_NE(said[0].find("kept"), std::string::npos) << out;
    EXPECT_NE(said[0].find(home + "/" + rel + ".shipped"), std::string::npos) << out;
}

// The one line said about what stands at a shipped name, left alone.
void names_left_alone(const std::string &out, const std::string &rel, const std::string &kind) {
    // This is the same as names_kept, but it looks for the kind of thing found at the name and for
    // "left alone", with the home folder always given as "home".
    const std::vector<std::string> said = lines(out);
    ASSERT_EQ(said.size(), 1u) << out;
    EXPECT_EQ(said[0].rfind("home/" + rel + ": ", 0), 0u) << out;
    EXPECT_NE(said[0].find(kind), std::string::npos) << out;
    EXPECT_NE(said[0].find("left alone"), std::string::npos) << out;
}

// A file over the size of one read, each of its blocks different.
std::string big(const std::string &tag) {
    std::string b = tag;
    for (int i = 0; b.size() < 200 * 1024; i++)
        b += "line " + std::to_string(i) + "\r\n";
    return b;
}

// The home's names after a fresh layout, folders included.
const std::vector<std::string> kLaidOut = {"comm.def", "examples", "examples/host", kMain,
                                           "examples/\xe6\x97\xa5\xe6\x9c\xac", kJapanese};

// The user's own host_main.pro, shipped version 2 beside it.
void changed_with_beside(Layout &l) {
    // Afterwards the home holds "mine", the version beside it holds main 2, and the record still
    // holds main 1, which is the starting point for the cases about the version beside.
    l.quiet_run();
    l.edit(kMain, "mine\r\n");
    l.ship(kMain, "main 2\r\n");
    names_kept(l.run(), kMain);
}

// The set-up may itself run the tool, any number of times. The test then makes one more run and
// hands its output to check.
struct Case {
    const char *name;
    std::function<void(Layout &)> setup;             // before the run looked at
    std::function<void(Layout &, const std::string &)> check;  // what it said and left
};

// Each entry runs in a fresh Layout, in the order listed, under the test below.
const Case kCases[] = {
    {"a fresh home gets every shipped file, Japanese names as they are, and nothing else",
     [](Layout &) {},
     [](Layout &l, const std::string &out) {
         // rc and output are checked first, so a failed first run is told apart from a wrong
         // layout.
         EXPECT_EQ(l.rc, 0);
         EXPECT_EQ(out, "");
         EXPECT_EQ(l.home(kComm), "comm 1\r\n");
         EXPECT_EQ(l.home(kMain), "main 1\r\n");
         EXPECT_EQ(l.home(kJapanese), "\x91\x95\x92\x75\r\n");
         // This is the full list, so any extra file a run left behind, such as a version beside or
         // a temporary, fails here.
         EXPECT_EQ(l.names("home"),
                   (std::vector<std::string>{"comm.def", "examples", "examples/host", kMain,
                                             "examples/\xe6\x97\xa5\xe6\x9c\xac", kJapanese}));
     }},
    {"a file the user left alone gets the newer shipped version",
     [](Layout &l) {
         // The first run makes the record equal to the home's main 1, so at the next run the home
         // file counts as untouched.
         l.quiet_run();
         l.ship(kMain, "main 2\r\n");
     },
     [](Layout &l, const std::string &out) {
         EXPECT_EQ(out, "");
         EXPECT_EQ(l.home(kMain), "main 2\r\n");
         EXPECT_EQ(l.home(std::string(kMain) + ".shipped"), "<none>");
     }},
    {"a changed file is kept, the newer shipped version beside it and named",
     [](Layout &l) {
         // The home now differs from the record, and the shipped version differs from it too, so
         // both sides have changed since the last run.
         l.quiet_run();
         l.edit(kMain, "mine\r\n");
         l.ship(kMain, "main 2\r\n");
     },
     [](Layout &l, const std::string &out) {
         EXPECT_EQ(l.rc, 0);
         names_kept(out, kMain);
         EXPECT_EQ(l.home(kMain), "mine\r\n");
         EXPECT_EQ(l.home(std::string(kMain) + ".shipped"), "main 2\r\n");
         EXPECT_EQ(l.home(kComm), "comm 1\r\n");
     }},
    {"a later newer version replaces the one beside and is named again",
     [](Layout &l) {
         l.quiet_run();
         l.edit(kMain, "mine\r\n");
         l.ship(kMain, "main 2\r\n");
         // This run puts main 2 beside the file. Its output is not checked here, since the earlier
         // case covers it.
         l.run();
         l.ship(kMain, "main 3\r\n");
     },
     [](Layout &l, const std::string &out) {
         names_kept(out, kMain);
         EXPECT_EQ(l.home(kMain), "mine\r\n");
         EXPECT_EQ(l.home(std::string(kMain) + ".shipped"), "main 3\r\n");
     }},
    {"a changed file with no newer shipped version: nothing beside, nothing said",
     [](Layout &l) {
         // The shipped file still equals the record, so nothing new has come to offer.
         l.quiet_run();
         l.edit(kMain, "mine\r\n");
     },
     [](Layout &l, const std::string &out) {
         EXPECT_EQ(out, "");
         EXPECT_EQ(l.home(kMain), "mine\r\n");
         EXPECT_EQ(l.home(std::string(kMain) + ".shipped"), "<none>");
     }},
    {"a change the shipped version then brings too: nothing beside; later versions come in place",
     [](Layout &l) {
         l.quiet_run();
         // The user's edit matches the coming shipped version byte for byte.
         l.edit(kMain, "main 2\r\n");
         l.ship(kMain, "main 2\r\n");
         l.quiet_run();
         EXPECT_EQ(l.home(std::string(kMain) + ".shipped"), "<none>");
         // For main 3 to come in place, the run before must have recorded main 2 when the home and
         // the shipped file already agreed. Had the record stayed main 1, the home's main 2 would
         // count as the user's change.
         l.ship(kMain, "main 3\r\n");
     },
     [](Layout &l, const std::string &out) {
         EXPECT_EQ(out, "");
         EXPECT_EQ(l.home(kMain), "main 3\r\n");
     }},
    {"an older build's home without a record: an equal file counts as left alone",
     [](Layout &l) {
         // A home file exists before any record does. It equals shipped comm 1, and the first run
         // also lays out the other files.
         l.edit(kComm, "comm 1\r\n");
         l.quiet_run();
         l.ship(kComm, "comm 2\r\n");
     },
     [](Layout &l, const std::string &out) {
         EXPECT_EQ(out, "");
         EXPECT_EQ(l.home(kComm), "comm 2\r\n");
         EXPECT_EQ(l.home(std::string(kComm) + ".shipped"), "<none>");
     }},
    {"an older build's home without a record: a file that differs is the user's",
     [](Layout &l) { l.edit(kMain, "converted long ago\r\n"); },
     [](Layout &l, const std::string &out) {
         names_kept(out, kMain);
         EXPECT_EQ(l.home(kMain), "converted long ago\r\n");
         EXPECT_EQ(l.home(std::string(kMain) + ".shipped"), "main 1\r\n");
         EXPECT_EQ(l.home(kComm), "comm 1\r\n");
     }},
    {"a file the user deleted comes back",
     [](Layout &l) {
         // Both deleted files are still in the record, so their return shows an absent home file
         // is laid out again.
         l.quiet_run();
         l.remove(kMain);
         l.remove(kJapanese);
     },
     [](Layout &l, const std::string &out) {
         EXPECT_EQ(out, "");
         EXPECT_EQ(l.home(kMain), "main 1\r\n");
         EXPECT_EQ(l.home(kJapanese), "\x91\x95\x92\x75\r\n");
     }},
    {"the user's own files are never touched",
     [](Layout &l) {
         // These are the user's own names: one beside shipped files, one inside a shipped folder,
         // and one that starts with a shipped file's name.
         l.edit("own.txt", "own\r\n");
         l.edit("examples/host/HOST.MOB", "compiled");
         l.edit("comm.def.bak", "old comm\r\n");
         l.quiet_run();
         l.ship(kMain, "main 2\r\n");
         l.ship(kComm, "comm 2\r\n");
         // The stamps are taken after the new versions are shipped, so only the run itself can
         // change them.
         l.before = l.stamps();
     },
     [](Layout &l, const std::string &out) {
         EXPECT_EQ(out, "");
         const std::map<std::string, Stamp> after = l.stamps();
         for (const char *own : {"home/own.txt", "home/examples/host/HOST.MOB", "home/comm.def.bak"}) {
             const auto now = after.find(l.path(own));
             // The whole stamp must match, so a rewrite with the same bytes would still fail
             // through its time or inode.
             EXPECT_TRUE(now != after.end() && now->second == l.before.at(l.path(own))) << own;
         }
         EXPECT_EQ(l.home("own.txt"), "own\r\n");
         EXPECT_EQ(l.home("examples/host/HOST.MOB"), "compiled");
         EXPECT_EQ(l.home("comm.def.bak"), "old comm\r\n");
         EXPECT_EQ(l.home(kMain), "main 2\r\n");
     }},
    {"a folder at a shipped name is said and left alone; the rest goes on",
     [](Layout &l) { l.edit(std::string(kComm) + "/inside", "x"); },
     [](Layout &l, const std::string &out) {
         EXPECT_EQ(l.rc, 0);
         names_left_alone(out, kComm, "folder");
         EXPECT_TRUE(fs::is_directory(l.path(std::string("home/") + kComm)));
         EXPECT_EQ(l.home(std::string(kComm) + "/inside"), "x");
         EXPECT_EQ(l.home(kMain), "main 1\r\n");
         EXPECT_EQ(l.home(kJapanese), "\x91\x95\x92\x75\r\n");
     }},
    {"a named pipe at a shipped name is said and left alone, never opened; the rest goes on",
     [](Layout &l) {
         fs::create_directories(l.path("home/examples/host"));
         // Opening a named pipe with no writer blocks, so a tool that opened it would run until
         // the 20-second timeout.
         EXPECT_EQ(mkfifo(l.path(std::string("home/") + kMain).c_str(), 0600), 0);
     },
     [](Layout &l, const std::string &out) {
         EXPECT_EQ(l.rc, 0);  // 124 when it blocked
         names_left_alone(out, kMain, "named pipe");
         EXPECT_TRUE(fs::is_fifo(l.path(std::string("home/") + kMain)));
         EXPECT_EQ(l.home(kComm), "comm 1\r\n");
         EXPECT_EQ(l.home(kJapanese), "\x91\x95\x92\x75\r\n");
     }},
    {"a run with nothing new writes nothing and says nothing",
     [](Layout &l) {
         l.quiet_run();
         l.edit(kMain, "mine\r\n");
         l.ship(kMain, "main 2\r\n");
         // This run names the kept file and puts main 2 beside it. The run after it has nothing
         // new to do.
         names_kept(l.run(), kMain);
         l.before = l.stamps();
     },
     [](Layout &l, const std::string &out) {
         EXPECT_EQ(l.rc, 0);
         EXPECT_EQ(out, "");
         // This spans the whole scratch folder, so a rewritten record or version beside counts as
         // a write too.
         EXPECT_EQ(l.stamps(), l.before);
     }},
    {"no shipped folder: the run fails and says so",
     [](Layout &l) { fs::remove_all(l.path("shipped")); },
     [](Layout &l, const std::string &out) {
         EXPECT_NE(l.rc, 0);
         EXPECT_NE(out.find("shipped: no shipped folder"), std::string::npos) << out;
     }},
    {"a shipped file that cannot be read is named; the user's file and its record stay as they were",
     [](Layout &l) {
         l.quiet_run();
         l.ship(kMain, "main 2\r\n");
         // Mode 0 stops only a process that cannot override permission bits, hence bound.
         chmod(l.path(std::string("shipped/") + kMain).c_str(), 0);
         l.bound = true;
     },
     [](Layout &l, const std::string &out) {
         // The mode is restored before anything else, so the second run below can read the file.
         chmod(l.path(std::string("shipped/") + kMain).c_str(), 0644);
         EXPECT_EQ(l.rc, 0);
         EXPECT_EQ(lines(out), std::vector<std::string>{std::string("shipped/") + kMain +
                                                        ": cannot be read (Permission denied)"});
         EXPECT_EQ(l.home(kMain), "main 1\r\n");
         // The record still holds main 1, so once the file is readable the home again counts as
         // untouched and gets main 2.
         EXPECT_EQ(l.record(kMain), "main 1\r\n");
         // Readable again: the file was still the user's untouched one.
         l.bound = false;
         l.quiet_run();
         EXPECT_EQ(l.home(kMain), "main 2\r\n");
     }},
    {"a replacement that fails is named and not recorded: the next run makes it",
     [](Layout &l) {
         l.quiet_run();
         l.ship(kMain, "main 2\r\n");
         // With the folder at 0555 nothing can be created or renamed in it, while host_main.pro
         // itself stays writable.
         chmod(l.path("home/examples/host").c_str(), 0555);
         l.bound = true;
     },
     [](Layout &l, const std::string &out) {
         chmod(l.path("home/examples/host").c_str(), 0755);
         EXPECT_EQ(l.rc, 0);
         EXPECT_EQ(lines(out), std::vector<std::string>{std::string("home/") + kMain +
                                                        ": cannot be written (Permission denied): left as it was"});
         EXPECT_EQ(l.home(kMain), "main 1\r\n");
         // Only the one name is left, so the failed replacement leaves nothing of its own behind.
         EXPECT_EQ(l.names("home/examples/host"), std::vector<std::string>{"host_main.pro"});
         l.bound = false;
         l.quiet_run();
         EXPECT_EQ(l.home(kMain), "main 2\r\n");
         // Had the failed run recorded main 2, the home's main 1 would now differ from the record
         // and be kept as the user's, with main 2 beside it, instead of being replaced.
         EXPECT_EQ(l.home(std::string(kMain) + ".shipped"), "<none>");
     }},
    {"a shipped version that cannot be put beside is named once and not recorded: the next run puts it",
     [](Layout &l) {
         l.quiet_run();
         l.edit(kMain, "mine\r\n");
         l.ship(kMain, big("main 2\r\n"));
         // About 200 KiB must go beside the file under a 64 KiB limit.
         l.size_limit = 64 * 1024;
     },
     [](Layout &l, const std::string &out) {
         EXPECT_EQ(l.rc, 0);
         EXPECT_EQ(lines(out), std::vector<std::string>{
                                   std::string("home/") + kMain +
                                   ": changed in the home folder: kept; the new shipped version cannot be put beside "
                                   "it as home/" + kMain + ".shipped (File too large)"});
         // Neither the version beside nor what was written of it is left.
         EXPECT_EQ(l.names("home/examples/host"), std::vector<std::string>{"host_main.pro"});
         // With the limit lifted, the next run finds the version beside still missing and puts it
         // there in full.
         l.size_limit = 0;
         names_kept(l.run(), kMain);
         EXPECT_EQ(l.home(std::string(kMain) + ".shipped"), big("main 2\r\n"));
     }},
    {"a shipped file larger than one read comes whole, in place and in the record",
     [](Layout &l) {
         l.quiet_run();
         // The shipped file is larger than one read.
         l.ship(kMain, big("main 2\r\n"));
     },
     [](Layout &l, const std::string &out) {
         EXPECT_EQ(out, "");
         EXPECT_EQ(l.home(kMain), big("main 2\r\n"));
         EXPECT_EQ(l.record(kMain), big("main 2\r\n"));
         // The record read back whole: an unchanged file, nothing new.
         l.quiet_run();
         EXPECT_EQ(l.home(std::string(kMain) + ".shipped"), "<none>");
     }},
    {"a symbolic link at <name>.shipped is named and left, and so is the file it points to",
     [](Layout &l) {
         l.quiet_run();
         l.edit(kMain, "mine\r\n");
         l.ship(kMain, "main 2\r\n");
         l.put("outside/other.pro", "other\r\n");
         // The link at the version-beside name points outside the home folder.
         fs::create_symlink(l.path("outside/other.pro"), l.path(std::string("home/") + kMain + ".shipped"));
     },
     [](Layout &l, const std::string &out) {
         EXPECT_EQ(l.rc, 0);
         EXPECT_EQ(lines(out), std::vector<std::string>{
                                   std::string("home/") + kMain +
                                   ": changed in the home folder: kept; the new shipped version cannot be put beside "
                                   "it: home/" + kMain + ".shipped is a symbolic link"});
         EXPECT_TRUE(fs::is_symlink(l.path(std::string("home/") + kMain + ".shipped")));
         // The link still points where it did, and the file it points to keeps its bytes.
         EXPECT_EQ(fs::read_symlink(l.path(std::string("home/") + kMain + ".shipped")).string(),
                   l.path("outside/other.pro"));
         EXPECT_EQ(l.read("outside/other.pro"), "other\r\n");
         EXPECT_EQ(l.home(kMain), "mine\r\n");
     }},
    {"a dangling symbolic link at <name>.shipped is named and left",
     [](Layout &l) {
         l.quiet_run();
         l.edit(kMain, "mine\r\n");
         l.ship(kMain, "main 2\r\n");
         // The link points at a name that does not exist.
         fs::create_symlink(l.path("nowhere"), l.path(std::string("home/") + kMain + ".shipped"));
     },
     [](Layout &l, const std::string &out) {
         EXPECT_EQ(lines(out).size(), 1u) << out;
         EXPECT_NE(out.find(".shipped is a symbolic link"), std::string::npos) << out;
         EXPECT_TRUE(fs::is_symlink(l.path(std::string("home/") + kMain + ".shipped")));
         // Writing through the link would have created "nowhere".
         EXPECT_EQ(l.read("nowhere"), "<none>");
     }},
    {"a named pipe at <name>.shipped is named and left, never opened",
     [](Layout &l) {
         l.quiet_run();
         l.edit(kMain, "mine\r\n");
         l.ship(kMain, "main 2\r\n");
         // A reader opening this pipe would block until the timeout.
         EXPECT_EQ(mkfifo(l.path(std::string("home/") + kMain + ".shipped").c_str(), 0600), 0);
     },
     [](Layout &l, const std::string &out) {
         EXPECT_EQ(l.rc, 0);  // 124 when it blocked
         EXPECT_EQ(lines(out).size(), 1u) << out;
         EXPECT_NE(out.find(".shipped is a named pipe"), std::string::npos) << out;
         EXPECT_TRUE(fs::is_fifo(l.path(std::string("home/") + kMain + ".shipped")));
     }},
    {"a dangling symbolic link at a shipped name is said and left alone",
     [](Layout &l) {
         // The home folder is made by hand so the link can stand at comm.def before any run.
         fs::create_directories(l.path("home"));
         fs::create_symlink(l.path("nowhere"), l.path("home/comm.def"));
     },
     [](Layout &l, const std::string &out) {
         EXPECT_EQ(l.rc, 0);
         names_left_alone(out, kComm, "symbolic link");
         EXPECT_TRUE(fs::is_symlink(l.path("home/comm.def")));
         // "nowhere" is still absent, so nothing was written through the link.
         EXPECT_EQ(l.read("nowhere"), "<none>");
         EXPECT_EQ(l.home(kMain), "main 1\r\n");
     }},
    {"a symbolic link at a shipped name is left alone with the file it points to",
     [](Layout &l) {
         l.quiet_run();
         // The home's comm.def becomes a link to the same file, now moved outside.
         l.link_out(kComm);
         l.ship(kComm, "comm 2\r\n");
     },
     [](Layout &l, const std::string &out) {
         names_left_alone(out, kComm, "symbolic link");
         EXPECT_TRUE(fs::is_symlink(l.path("home/comm.def")));
         EXPECT_EQ(l.read("outside/comm.def"), "comm 1\r\n");
         // Outside holds only the moved file, so no version beside and no temporary arrived there.
         EXPECT_EQ(l.names("outside"), std::vector<std::string>{"comm.def"});
     }},
    {"a linked folder on the way gets nothing written through it, named once for all below it",
     [](Layout &l) {
         l.quiet_run();
         // Both a changed shipped file and a new one (host.msg) lie below the linked folder.
         l.link_out("examples/host");
         l.ship(kMain, "main 2\r\n");
         l.ship("examples/host/host.msg", "new\r\n");
         l.ship(kComm, "comm 2\r\n");
     },
     [](Layout &l, const std::string &out) {
         EXPECT_EQ(l.rc, 0);
         // One line covers the folder, however many shipped files lie below it.
         EXPECT_EQ(lines(out), std::vector<std::string>{
                                   "home/examples/host: is a symbolic link, not a folder: left alone with "
                                   "everything below it"});
         EXPECT_TRUE(fs::is_symlink(l.path("home/examples/host")));
         // host.msg never arrived outside, and main 1 stayed as it was.
         EXPECT_EQ(l.names("outside"), (std::vector<std::string>{"examples", "examples/host", kMain}));
         EXPECT_EQ(l.read(std::string("outside/") + kMain), "main 1\r\n");
         // Files not below the link are still updated.
         EXPECT_EQ(l.home(kComm), "comm 2\r\n");
     }},
    {"a file deleted below a linked folder does not come back there",
     [](Layout &l) {
         l.quiet_run();
         l.link_out("examples");
         // The files are deleted in the linked-to folder, while the record still lists them.
         fs::remove(l.path(std::string("outside/") + kMain));
         fs::remove(l.path(std::string("outside/") + kJapanese));
     },
     [](Layout &l, const std::string &out) {
         EXPECT_EQ(lines(out), std::vector<std::string>{
                                   "home/examples: is a symbolic link, not a folder: left alone with everything "
                                   "below it"});
         // Only folders remain outside, so the deleted files were not laid out again through the
         // link.
         EXPECT_EQ(l.names("outside"), (std::vector<std::string>{"examples", "examples/host",
                                                                 "examples/\xe6\x97\xa5\xe6\x9c\xac"}));
     }},
    {"a file at a folder's name on the way is named once and left",
     [](Layout &l) {
         l.quiet_run();
         // The folder is replaced by a plain file of the same name, and a new shipped file lies
         // below that name.
         fs::remove_all(l.path("home/examples/host"));
         l.edit("examples/host", "mine\r\n");
         l.ship("examples/host/host.msg", "new\r\n");
     },
     [](Layout &l, const std::string &out) {
         EXPECT_EQ(lines(out), std::vector<std::string>{
                                   "home/examples/host: is a plain file, not a folder: left alone with everything "
                                   "below it"});
         EXPECT_EQ(l.home("examples/host"), "mine\r\n");
     }},
    {"a linked folder in the record gets nothing written through it, named once",
     [](Layout &l) {
         fs::create_directories(l.path("outside/record"));
         fs::create_directories(l.path("home.base"));
         // The record's examples folder is a link to a folder outside.
         fs::create_symlink(l.path("outside/record"), l.path("home.base/examples"));
     },
     [](Layout &l, const std::string &out) {
         EXPECT_EQ(l.rc, 0);
         EXPECT_EQ(lines(out), std::vector<std::string>{
                                   "home.base/examples: is a symbolic link, not a folder: the record below it "
                                   "cannot be kept"});
         // The outside folder stays empty, so nothing was recorded through the link.
         EXPECT_EQ(l.names("outside"), std::vector<std::string>{"record"});
         // The home is still laid out in full, and comm.def at the top of the record is still
         // recorded.
         EXPECT_EQ(l.names("home"), kLaidOut);
         EXPECT_EQ(l.record(kComm), "comm 1\r\n");
     }},
    {"a file the user left alone keeps its mode when replaced (0600 stays 0600)",
     [](Layout &l) {
         l.quiet_run();
         // The modes are narrowed after the first run, and both files are still equal to the
         // record.
         chmod(l.path(std::string("home/") + kMain).c_str(), 0600);
         chmod(l.path(std::string("home/") + kComm).c_str(), 0640);
         l.ship(kMain, "main 2\r\n");
         l.ship(kComm, "comm 2\r\n");
     },
     [](Layout &l, const std::string &out) {
         EXPECT_EQ(out, "");
         EXPECT_EQ(l.home(kMain), "main 2\r\n");
         // mode() includes the type bits, hence S_IFREG.
         EXPECT_EQ(l.mode(std::string("home/") + kMain), S_IFREG | 0600);
         EXPECT_EQ(l.home(kComm), "comm 2\r\n");
         EXPECT_EQ(l.mode(std::string("home/") + kComm), S_IFREG | 0640);
     }},
    {"a read-only file the user left alone is named and left as it is, and tried again later",
     [](Layout &l) {
         l.quiet_run();
         // bound is not set, so the case expects the same message even from a run as root.
         chmod(l.path(std::string("home/") + kMain).c_str(), 0444);
         l.ship(kMain, "main 2\r\n");
     },
     [](Layout &l, const std::string &out) {
         EXPECT_EQ(l.rc, 0);
         EXPECT_EQ(lines(out), std::vector<std::string>{std::string("home/") + kMain +
                                                        ": is read-only (writing to it is not permitted): left as "
                                                        "it is"});
         EXPECT_EQ(l.home(kMain), "main 1\r\n");
         EXPECT_EQ(l.mode(std::string("home/") + kMain), S_IFREG | 0444);
         // The record stays main 1, so after the mode is restored the file still counts as
         // untouched and gets main 2.
         EXPECT_EQ(l.record(kMain), "main 1\r\n");
         chmod(l.path(std::string("home/") + kMain).c_str(), 0644);
         l.quiet_run();
         EXPECT_EQ(l.home(kMain), "main 2\r\n");
     }},
    {"a read-only file with nothing new is not named",
     [](Layout &l) {
         l.quiet_run();
         // The shipped file equals the record, so there is nothing to write and no reason to name
         // the mode.
         chmod(l.path(std::string("home/") + kMain).c_str(), 0444);
     },
     [](Layout &l, const std::string &out) {
         EXPECT_EQ(out, "");
         EXPECT_EQ(l.mode(std::string("home/") + kMain), S_IFREG | 0444);
     }},
    {"a read-only <name>.shipped is named and left as it is",
     [](Layout &l) {
         changed_with_beside(l);
         chmod(l.path(std::string("home/") + kMain + ".shipped").c_str(), 0444);
         // A third version tries to replace the read-only main 2 beside the file.
         l.ship(kMain, "main 3\r\n");
     },
     [](Layout &l, const std::string &out) {
         EXPECT_EQ(lines(out), std::vector<std::string>{
                                   std::string("home/") + kMain +
                                   ": changed in the home folder: kept; the new shipped version cannot be put beside "
                                   "it: home/" + kMain + ".shipped is read-only (writing to it is not permitted)"});
         // The version beside keeps main 2 and its mode 0444.
         EXPECT_EQ(l.home(std::string(kMain) + ".shipped"), "main 2\r\n");
         EXPECT_EQ(l.mode(std::string("home/") + kMain + ".shipped"), S_IFREG | 0444);
     }},
    {"a <name>.shipped replaced keeps its mode",
     [](Layout &l) {
         changed_with_beside(l);
         // The version beside is made 0600 before main 3 comes.
         chmod(l.path(std::string("home/") + kMain + ".shipped").c_str(), 0600);
         l.ship(kMain, "main 3\r\n");
     },
     [](Layout &l, const std::string &out) {
         names_kept(out, kMain);
         EXPECT_EQ(l.home(std::string(kMain) + ".shipped"), "main 3\r\n");
         EXPECT_EQ(l.mode(std::string("home/") + kMain + ".shipped"), S_IFREG | 0600);
     }},
    {"a home file whose shipped version is gone is left as it is",
     [](Layout &l) {
         l.quiet_run();
         l.edit(kComm, "mine\r\n");
         // The shipped files are removed after a run, one of them while the user's change stands
         // in the home.
         fs::remove(l.path(std::string("shipped/") + kMain));
         fs::remove(l.path(std::string("shipped/") + kComm));
         l.before = l.stamps();
     },
     [](Layout &l, const std::string &out) {
         EXPECT_EQ(out, "");
         // The home, the record and the rest of the scratch folder are left untouched.
         EXPECT_EQ(l.stamps(), l.before);
     }},
    {"killed at its fifth rename, the next run leaves the shipped files and no temporary file",
     [](Layout &l) {
         // The set-up run is killed partway through a fresh layout.
         l.killed_at(5);
         EXPECT_NE(l.names("home"), kLaidOut);  // something left to do
     },
     [](Layout &l, const std::string &out) {
         EXPECT_EQ(out, "");
         // The next run finishes the layout, and the home and the record name the same files, with
         // no temporary left over.
         EXPECT_EQ(l.names("home"), kLaidOut);
         EXPECT_EQ(l.names("home.base"), kLaidOut);
         EXPECT_EQ(l.home(kJapanese), "\x91\x95\x92\x75\r\n");
         EXPECT_EQ(l.record(kJapanese), "\x91\x95\x92\x75\r\n");
     }},
    {"killed at its first rename, putting a version beside, the next run puts it and leaves no temporary file",
     [](Layout &l) {
         l.quiet_run();
         l.edit(kComm, "mine\r\n");
         l.ship(kComm, "comm 2\r\n");
         l.ship(kMain, "main 2\r\n");
         // The kill comes at the first rename, while the version beside is being put in place.
         l.killed_at(1);
     },
     [](Layout &l, const std::string &out) {
         names_kept(out, kComm);
         std::vector<std::string> want = kLaidOut;
         // Sorted by bytes, "comm.def.shipped" comes after "comm.def" and before "examples", at
         // index 1.
         want.insert(want.begin() + 1, "comm.def.shipped");
         EXPECT_EQ(l.names("home"), want);
         // Only shipped names are recorded, never the version put beside.
         EXPECT_EQ(l.names("home.base"), kLaidOut);
         EXPECT_EQ(l.home(kMain), "main 2\r\n");
     }},
    {"killed mid-run, the files of the user that look like temporary ones stay",
     [](Layout &l) {
         // These names look like temporaries, but they exist before any run, so they are the
         // user's.
         l.edit("examples/host/.host_main.pro.Ab12Cd", "mine\r\n");
         l.edit(".comm.def.9RMepJ", "an older run's\r\n");
         l.quiet_run();
         l.ship(kMain, "main 2\r\n");
         l.ship(kComm, "comm 2\r\n");
         l.killed_at(3);  // as the home's host_main.pro takes its name
     },
     [](Layout &l, const std::string &out) {
         EXPECT_EQ(out, "");
         EXPECT_EQ(l.home("examples/host/.host_main.pro.Ab12Cd"), "mine\r\n");
         EXPECT_EQ(l.home(".comm.def.9RMepJ"), "an older run's\r\n");
         // Only the user's file remains with this prefix, so the killed run's own temporary was
         // removed.
         EXPECT_EQ(l.starting("home", ".comm.def."), std::vector<std::string>{".comm.def.9RMepJ"});
         EXPECT_EQ(l.starting("home/examples/host", ".host_main.pro."),
                   std::vector<std::string>{".host_main.pro.Ab12Cd"});
         EXPECT_EQ(l.home(kMain), "main 2\r\n");
         EXPECT_EQ(l.names("home.base"), kLaidOut);
     }},
    {"killed mid-run, then a link put at the temporary file's name: the link stays",
     [](Layout &l) {
         l.quiet_run();
         l.ship(kMain, "main 2\r\n");
         l.killed_at(1);
         // Exactly one temporary is left by the killed run.
         const std::vector<std::string> tmp = l.starting("home/examples/host", ".host_main.pro.");
         ASSERT_EQ(tmp.size(), 1u);
         fs::remove(l.path("home/examples/host/" + tmp[0]));
         l.put("outside/kept.txt", "kept\r\n");
         // The temporary is replaced by a link at the same name.
         fs::create_symlink(l.path("outside/kept.txt"), l.path("home/examples/host/" + tmp[0]));
     },
     [](Layout &l, const std::string &out) {
         EXPECT_EQ(out, "");
         const std::vector<std::string> tmp = l.starting("home/examples/host", ".host_main.pro.");
         ASSERT_EQ(tmp.size(), 1u);
         // The link is neither removed nor followed, and its target keeps its bytes.
         EXPECT_TRUE(fs::is_symlink(l.path("home/examples/host/" + tmp[0])));
         EXPECT_EQ(l.read("outside/kept.txt"), "kept\r\n");
         EXPECT_EQ(l.home(kMain), "main 2\r\n");
     }},
    {"killed mid-run, then the home folder replaced by a copy: the copy's files are the user's and stay",
     [](Layout &l) {
         l.quiet_run();
         l.ship(kMain, "main 2\r\n");
         l.killed_at(1);
         fs::rename(l.path("home"), l.path("outside"));
         // The copy gives every file, the leftover temporary included, a new inode.
         fs::copy(l.path("outside"), l.path("home"), fs::copy_options::recursive);
     },
     [](Layout &l, const std::string &out) {
         EXPECT_EQ(out, "");
         // The copied temporary stays, and this run leaves none of its own beside it.
         EXPECT_EQ(l.starting("home/examples/host", ".host_main.pro.").size(), 1u);
         EXPECT_EQ(l.home(kMain), "main 2\r\n");
     }},
    {"killed mid-run, then its folder linked elsewhere: the temporary file is not removed through the link",
     [](Layout &l) {
         l.quiet_run();
         l.ship(kMain, "main 2\r\n");
         l.killed_at(1);
         // A leftover temporary is confirmed before its folder is moved away.
         EXPECT_EQ(l.starting("home/examples/host", ".host_main.pro.").size(), 1u);
         l.link_out("examples/host");
     },
     [](Layout &l, const std::string &out) {
         EXPECT_EQ(lines(out), std::vector<std::string>{
                                   "home/examples/host: is a symbolic link, not a folder: left alone with "
                                   "everything below it"});
         // The temporary now lies outside and was not removed through the link.
         EXPECT_EQ(l.starting("outside/examples/host", ".host_main.pro.").size(), 1u);
         EXPECT_EQ(l.read(std::string("outside/") + kMain), "main 1\r\n");
     }},
};

// A fresh Layout per case keeps one case's files and fields from reaching the next. SCOPED_TRACE
// tags every failure with the case's name.
TEST(homelayout, keeps_what_the_user_changed_across_updates) {
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        Layout l;
        // A file a case expects and does not find ends that case alone.
        try {
            c.setup(l);
            const std::string out = l.run();
            c.check(l, out);
        } catch (const std::exception &e) {
            ADD_FAILURE() << e.what();
        }
    }
}

// run.sh lays the home folder out through the script, with the build
// folder's own record: across an update, the user's change stays.
TEST(homelayout, the_script_of_run_sh_keeps_what_the_user_changed) {
    Layout l;
    // The first script run lays out a fresh home and says nothing.
    EXPECT_EQ(l.run_script(), "");
    EXPECT_EQ(l.rc, 0);
    EXPECT_EQ(l.names("home"), kLaidOut);
    l.edit(kMain, "mine\r\n");
    l.ship(kMain, "main 2\r\n");
    l.ship(kComm, "comm 2\r\n");
    // The script names the home by its full path.
    names_kept(l.run_script(), kMain, l.path("home"));
    EXPECT_EQ(l.home(kMain), "mine\r\n");
    EXPECT_EQ(l.home(std::string(kMain) + ".shipped"), "main 2\r\n");
    EXPECT_EQ(l.home(kComm), "comm 2\r\n");
    // A later version of the changed file goes beside it too.
    l.ship(kMain, "main 3\r\n");
    names_kept(l.run_script(), kMain, l.path("home"));
    EXPECT_EQ(l.home(kMain), "mine\r\n");
    EXPECT_EQ(l.home(std::string(kMain) + ".shipped"), "main 3\r\n");
}

// Run by root over another account's home folder: what it replaces stays
// that account's, with its mode, set-id bits included; what it adds to a
// folder of that account becomes the account's.
TEST(homelayout, run_by_root_keeps_the_owners_of_the_home) {
    // Giving a file to another account takes root.
    if (geteuid() != 0)
        GTEST_SKIP() << "only root gives files to another account; this run is uid " << geteuid();
    Layout l;
    l.quiet_run();
    uid_t uid;
    gid_t gid;
    tvx_test::OrdinaryIds(uid, gid);
    // Both the folder and the file below it are given to the other account, so both an added file
    // and a replaced one are owned by someone other than the tool's user.
    for (const std::string &rel : {std::string("home/examples/host"), "home/" + std::string(kMain)})
        if (lchown(l.path(rel).c_str(), uid, gid) != 0)
            GTEST_SKIP() << "the scratch files cannot be given to nobody (" << strerror(errno) << ")";
    // chmod comes after lchown because changing a file's owner can clear its set-id bits.
    ASSERT_EQ(chmod(l.path(std::string("home/") + kMain).c_str(), 06750), 0);
    l.ship(kMain, "main 2\r\n");
    l.ship("examples/host/host.msg", "new\r\n");
    l.ship("examples/host/sub/sub.msg", "deeper\r\n");
    l.ship(kComm, "comm 2\r\n");
    EXPECT_EQ(l.run(), "");
    EXPECT_EQ(l.rc, 0);
    // umask can only be read by setting it, so it is put straight back. With a mask of 022 the
    // expected modes are 0644 and 0755.
    const mode_t mask = umask(0);
    umask(mask);
    const struct {
        std::string rel;
        uid_t uid;
        gid_t gid;
        // comm.def stays root's because the home folder itself is root's. Added files and the new
        // sub folder take the owner of the folder they land in.
        mode_t mode;
    } want[] = {
        {kMain, uid, gid, S_IFREG | 06750},
        {"examples/host/host.msg", uid, gid, S_IFREG | (0666 & ~mask)},
        {"examples/host/sub", uid, gid, S_IFDIR | (0777 & ~mask)},
        {"examples/host/sub/sub.msg", uid, gid, S_IFREG | (0666 & ~mask)},
        {kComm, 0, 0, S_IFREG | (0666 & ~mask)},
    };
    for (const auto &w : want) {
        // st starts zeroed, so a failed lstat still gives defined values to compare.
        struct stat st = {};
        EXPECT_EQ(lstat(l.path("home/" + w.rel).c_str(), &st), 0) << w.rel;
        EXPECT_EQ(st.st_uid, w.uid) << w.rel;
        EXPECT_EQ(st.st_gid, w.gid) << w.rel;
        EXPECT_EQ(st.st_mode, w.mode) << w.rel;
    }
    EXPECT_EQ(l.home(kMain), "main 2\r\n");
    EXPECT_EQ(l.home("examples/host/sub/sub.msg"), "deeper\r\n");
}

}  // namespace
