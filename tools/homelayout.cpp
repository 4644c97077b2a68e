// Lays out the home folder from the build's copy of the shipped data and
// keeps what the user changed there. Usage: tvx_homelayout SHIPPED HOME RECORD
//
// RECORD (in the build folder) mirrors the shipped version last put in the
// home folder for each name, in place or beside. For each shipped file:
// - not in the home folder: put there;
// - equal to the record (the user left it alone): replaced when the shipped
//   version differs;
// - different from the record (the user's): kept; a shipped version that
//   differs from the record is put beside it as "<name>.shipped" and named;
// - no record yet (a home folder of an older build): equal to the shipped
//   version counts as left alone, different as the user's.
// Something other than a plain file at a shipped name, or a file that
// cannot be read or written, is named with the reason and left alone; the
// rest goes on. A file whose owner has no write right on it (read-only),
// the home file or "<name>.shipped", is named and left as it is, as the
// program refuses to save over it. Nothing is opened before it is known to
// be a plain file, and nothing is written that would stay the same. Files
// that are not shipped are never touched, nor is a home file whose shipped
// version is gone. Only what is written is recorded: a file left as it was
// is tried again at the next run.
//
// Nothing is written outside HOME and RECORD: below them each name is
// taken one folder at a time, never through a symbolic link. A link, or
// anything but a folder, on the way to a shipped file is named once and
// left alone with everything below it. HOME and RECORD themselves may be
// links.
//
// A file is written as a new file beside it that then takes its name, so
// the name holds the old file or the whole new one. A replaced file keeps
// its mode, and run by root its owner and group too; a new file or folder
// gets the mode the umask leaves, and run by root the owner and group of
// the folder that holds it.
//
// The name of each such temporary file goes into RECORD/.tvx_homelayout.journal
// before the file is made; a run first removes the journalled names that
// still stand as plain files (never through a link) and a finished run
// leaves no journal. Without a record folder nothing is journalled: a
// temporary file of an interrupted run then stays.
// Exit status 1 only when there is no shipped folder or no home folder.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char kJournal[] = ".tvx_homelayout.journal";

void say(const fs::path &p, const std::string &text) {
    printf("%s: %s\n", p.c_str(), text.c_str());
    fflush(stdout);
}

const char *kind_name(mode_t m) {
    switch (m & S_IFMT) {
    case S_IFREG:
        return "a plain file";
    case S_IFDIR:
        return "a folder";
    case S_IFIFO:
        return "a named pipe";
    case S_IFLNK:
        return "a symbolic link";
    case S_IFSOCK:
        return "a socket";
    case S_IFBLK:
        return "a block device";
    case S_IFCHR:
        return "a character device";
    default:
        return "something else";
    }
}

// A descriptor closed when it goes.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0)
            close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

enum class Found { none, plain, other, error };

// What stands at name in the folder dir, never following a link; why holds
// the kind or the error when it is no plain file.
Found look(int dir, const char *name, struct stat &st, std::string &why) {
    if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return Found::none;
        why = strerror(errno);
        return Found::error;
    }
    if (S_ISREG(st.st_mode))
        return Found::plain;
    why = kind_name(st.st_mode);
    return Found::other;
}

// The bytes and status of a plain file; a file that turned into something
// else since it was looked at is not read (and a pipe does not block the
// open).
bool read_plain(int dir, const char *name, std::string &out, struct stat &st, std::string &why) {
    Fd fd(openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        why = strerror(errno);
        return false;
    }
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        why = "not a plain file";
        return false;
    }
    out.clear();
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            why = strerror(errno);
            return false;
        }
        if (n == 0)
            return true;
        out.append(buf, (size_t)n);
    }
}

bool write_all(int fd, const char *data, size_t size) {
    while (size) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            errno = n < 0 ? errno : EIO;
            return false;
        }
        data += n;
        size -= (size_t)n;
    }
    return true;
}

mode_t file_mode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Run by root, the file at fd gets the owner and group given; anyone
// else's files are their own already.
bool give(int fd, uid_t uid, gid_t gid, std::string &why) {
    struct stat st;
    if (geteuid() != 0 || (fstat(fd, &st) == 0 && st.st_uid == uid && st.st_gid == gid))
        return true;
    if (fchown(fd, uid, gid) == 0)
        return true;
    why = std::string("its owner cannot be set (") + strerror(errno) + ")";
    return false;
}

// A folder given by name (HOME or RECORD) and the way to the names below
// it, taken one folder at a time without following a link.
struct Tree {
    fs::path root;
    Fd fd;
    const char *below = "";      // said of a folder on the way that is not one
    std::set<fs::path> named{};  // those said already

    enum class Way { open, missing, blocked, failed };
    enum class Walk { look, make, quiet };

    // The folder rel below the root, opened into out. missing: a folder on
    // the way is not there (made when walk is make; failed then, with why,
    // when it cannot be). blocked: something else than a folder stands on
    // the way, or a folder that cannot be entered: named once unless quiet.
    Way way(const fs::path &rel, Walk walk, Fd &out, std::string &why) {
        Fd cur(fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
        fs::path at;
        for (const fs::path &step : rel) {
            at /= step;
            const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
            int next = openat(cur.get(), step.c_str(), flags);
            if (next < 0 && errno == ENOENT) {
                if (walk != Walk::make)
                    return Way::missing;
                struct stat up;
                const bool made = mkdirat(cur.get(), step.c_str(), 0777) == 0;
                if ((!made && errno != EEXIST) || fstat(cur.get(), &up) != 0) {
                    why = "its folder " + (root / at).string() + " cannot be made (" + strerror(errno) + ")";
                    return Way::failed;
                }
                next = openat(cur.get(), step.c_str(), flags);
                if (next >= 0 && made && !give(next, up.st_uid, up.st_gid, why)) {
                    close(next);
                    why = "its folder " + (root / at).string() + " was made but " + why;
                    return Way::failed;
                }
            }
            if (next < 0) {
                const int e = errno;
                struct stat st;
                std::string what = (e == ELOOP || e == ENOTDIR) && fstatat(cur.get(), step.c_str(), &st,
                                                                            AT_SYMLINK_NOFOLLOW) == 0
                                       ? std::string("is ") + kind_name(st.st_mode) + ", not a folder"
                                       : std::string("cannot be entered (") + strerror(e) + ")";
                if (walk != Walk::quiet && named.insert(at).second)
                    say(root / at, what + ": " + below);
                return Way::blocked;
            }
            cur.reset(next);
        }
        out.reset(fcntl(cur.get(), F_DUPFD_CLOEXEC, 0));
        return Way::open;
    }
};

// The names of the temporary files of a run, in RECORD, so that the next
// run removes those an interrupted run left. Each entry ends with a NUL:
// first "home DEV INO" (the home folder the run laid out), then "H" or "R"
// and a name below HOME or RECORD.
class Journal {
public:
    // Removes what an interrupted run left, then the journal itself; false
    // (said) when it stays in the way.
    bool clean(Tree &home, Tree &record) {
        struct stat st;
        std::string bytes, why;
        switch (look(record.fd.get(), kJournal, st, why)) {
        case Found::none:
            return true;
        case Found::plain:
            if (read_plain(record.fd.get(), kJournal, bytes, st, why))
                break;
            [[fallthrough]];
        default:
            say(record.root / kJournal, "cannot be read (" + why +
                                            "): temporary files of an interrupted run are not looked for, nor "
                                            "are this run's noted");
            return false;
        }
        struct stat h;
        const bool same_home = fstat(home.fd.get(), &h) == 0;
        bool ours = false;
        size_t end;
        for (size_t at = 0; (end = bytes.find('\0', at)) != std::string::npos; at = end + 1) {
            const std::string entry = bytes.substr(at, end - at);
            if (entry.rfind("home ", 0) == 0) {
                ours = same_home && entry == home_entry(h);
                continue;
            }
            if (entry.size() < 2 || (entry[0] == 'H' && !ours) || (entry[0] != 'H' && entry[0] != 'R'))
                continue;
            Tree &t = entry[0] == 'H' ? home : record;
            const fs::path rel = entry.substr(1);
            if (!rel.is_relative() || std::any_of(rel.begin(), rel.end(), [](const fs::path &p) {
                    return p == ".." || p == "." || p.empty();
                }))
                continue;
            Fd dir;
            struct stat tmp;
            if (t.way(rel.parent_path(), Tree::Walk::quiet, dir, why) == Tree::Way::open &&
                look(dir.get(), rel.filename().c_str(), tmp, why) == Found::plain)
                unlinkat(dir.get(), rel.filename().c_str(), 0);
        }
        if (unlinkat(record.fd.get(), kJournal, 0) != 0) {
            say(record.root / kJournal, std::string("cannot be removed (") + strerror(errno) +
                                            "): this run's temporary files are not noted");
            return false;
        }
        return true;
    }

    void start(Tree &home, Tree &record) {
        home_ = &home;
        record_ = &record;
    }

    // A new file of its own for a temporary file beside name in the folder
    // dir of tree t (rel: its name below the tree), its name noted first;
    // its descriptor, or -1 with why.
    int make(Tree &t, int dir, const fs::path &rel, std::string &tmp, std::string &why) {
        static std::mt19937 pick(std::random_device{}());
        static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        if (!open(why))
            return -1;
        for (int tries = 0; tries < 100; tries++) {
            tmp = "." + rel.filename().string() + ".";
            for (int i = 0; i < 6; i++)
                tmp += kChars[pick() % (sizeof kChars - 1)];
            struct stat st;
            if (fstatat(dir, tmp.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
                continue;
            const off_t before = size_;
            if (!add((&t == home_ ? "H" : "R") + (rel.parent_path() / tmp).string())) {
                why = cannot_note(strerror(errno));
                return -1;
            }
            const int fd = openat(dir, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            const int e = errno;
            if (fd >= 0)
                return fd;
            // Not made here: the name is not ours to remove.
            if (fd_.get() >= 0 && ftruncate(fd_.get(), before) == 0)
                size_ = before;
            if (e != EEXIST) {
                why = strerror(e);
                return -1;
            }
        }
        why = "no free name for a temporary file";
        return -1;
    }

    // A finished run leaves no journal.
    void finish() {
        if (fd_.get() < 0)
            return;
        fd_.reset();
        if (unlinkat(record_->fd.get(), kJournal, 0) != 0)
            say(record_->root / kJournal, std::string("cannot be removed (") + strerror(errno) + ")");
    }

private:
    static std::string home_entry(const struct stat &h) {
        return "home " + std::to_string(h.st_dev) + " " + std::to_string(h.st_ino);
    }

    std::string cannot_note(const std::string &why) const {
        return "the temporary file cannot be noted in " + (record_->root / kJournal).string() + " (" + why + ")";
    }

    // The journal made, with the home folder it is for, at the first
    // temporary file; true at once when nothing is noted.
    bool open(std::string &why) {
        if (!record_ || fd_.get() >= 0)
            return true;
        struct stat r, h;
        fd_.reset(openat(record_->fd.get(), kJournal, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        why.clear();
        if (fd_.get() >= 0 && fstat(record_->fd.get(), &r) == 0 && give(fd_.get(), r.st_uid, r.st_gid, why) &&
            fstat(home_->fd.get(), &h) == 0 && add(home_entry(h)))
            return true;
        why = cannot_note(why.empty() ? strerror(errno) : why);
        fd_.reset();
        return false;
    }

    bool add(const std::string &entry) {
        if (fd_.get() < 0)
            return true;
        const std::string e = entry + '\0';
        if (pwrite(fd_.get(), e.data(), e.size(), size_) != (ssize_t)e.size())
            return false;
        size_ += (off_t)e.size();
        return true;
    }

    Tree *home_ = nullptr, *record_ = nullptr;  // record_ null: nothing noted
    Fd fd_;
    off_t size_ = 0;
};

struct Layout {
    fs::path shipped;
    Tree home, record;
    Journal journal;
    bool recording = true;

    // Writes bytes as name in the folder dir of tree t (rel: its name below
    // the tree) through a new file beside it, so the name is either the old
    // file or the whole new one. old: the file it replaces, if any.
    bool put(Tree &t, int dir, const fs::path &rel, const std::string &bytes, const struct stat *old,
             std::string &why) {
        struct stat up;
        if (fstat(dir, &up) != 0) {
            why = strerror(errno);
            return false;
        }
        std::string tmp;
        const int fd = journal.make(t, dir, rel, tmp, why);
        if (fd < 0)
            return false;
        // Written first: a write by anyone but root clears set-id bits; then
        // the owner before the mode, as a change of owner clears them too.
        bool ok = write_all(fd, bytes.data(), bytes.size());
        if (!ok)
            why = strerror(errno);
        ok = ok && give(fd, old ? old->st_uid : up.st_uid, old ? old->st_gid : up.st_gid, why);
        if (ok && fchmod(fd, old ? old->st_mode & 07777 : file_mode()) != 0) {
            why = strerror(errno);
            ok = false;
        }
        if (close(fd) != 0 && ok) {
            why = strerror(errno);
            ok = false;
        }
        if (ok && renameat(dir, tmp.c_str(), dir, rel.filename().c_str()) != 0) {
            why = strerror(errno);
            ok = false;
        }
        if (!ok)
            unlinkat(dir, tmp.c_str(), 0);
        return ok;
    }

    // The shipped version last put in place for rel, when one is recorded.
    bool recorded(const fs::path &rel, std::string &bytes) {
        Fd dir;
        std::string why;
        struct stat st;
        return recording && record.way(rel.parent_path(), Tree::Walk::look, dir, why) == Tree::Way::open &&
               look(dir.get(), rel.filename().c_str(), st, why) == Found::plain &&
               read_plain(dir.get(), rel.filename().c_str(), bytes, st, why);
    }

    void keep_record(const fs::path &rel, const std::string &bytes, bool had, const std::string &old) {
        if (!recording || (had && old == bytes))
            return;
        Fd dir;
        std::string why;
        struct stat st;
        switch (record.way(rel.parent_path(), Tree::Walk::make, dir, why)) {
        case Tree::Way::blocked:
            return;
        case Tree::Way::open: {
            const Found there = look(dir.get(), rel.filename().c_str(), st, why);
            if ((there == Found::none || there == Found::plain) &&
                put(record, dir.get(), rel, bytes, there == Found::plain ? &st : nullptr, why))
                return;
            break;
        }
        default:
            break;
        }
        say(record.root / rel, "the record cannot be kept (" + why + ")");
    }

    void file(const fs::path &rel) {
        const fs::path s_path = shipped / rel, h_path = home.root / rel;
        const std::string name = rel.filename().string();
        std::string s, h, b, why;
        struct stat st;
        if (!read_plain(AT_FDCWD, s_path.c_str(), s, st, why)) {
            say(s_path, "cannot be read (" + why + ")");
            return;
        }
        const bool had = recorded(rel, b);
        Fd dir;
        Found found = Found::none;
        switch (home.way(rel.parent_path(), Tree::Walk::look, dir, why)) {
        case Tree::Way::blocked:
            return;
        case Tree::Way::open:
            found = look(dir.get(), name.c_str(), st, why);
            break;
        default:
            break;
        }
        switch (found) {
        case Found::error:
            say(h_path, "cannot be looked at (" + why + "): left alone");
            return;
        case Found::other:
            say(h_path, "is " + why + ", not a plain file: left alone");
            return;
        case Found::none: {
            const Tree::Way w =
                dir.get() >= 0 ? Tree::Way::open : home.way(rel.parent_path(), Tree::Walk::make, dir, why);
            if (w == Tree::Way::blocked)
                return;
            if (w != Tree::Way::open || !put(home, dir.get(), rel, s, nullptr, why)) {
                say(h_path, "cannot be written (" + why + ")");
                return;
            }
            keep_record(rel, s, had, b);
            return;
        }
        case Found::plain:
            break;
        }
        if (!read_plain(dir.get(), name.c_str(), h, st, why)) {
            say(h_path, "cannot be read (" + why + "): left alone");
            return;
        }
        if (had ? h == b : h == s) {
            // Left alone by the user since it was put there.
            if (h != s) {
                if (!(st.st_mode & S_IWUSR)) {
                    say(h_path, "is read-only (writing to it is not permitted): left as it is");
                    return;
                }
                if (!put(home, dir.get(), rel, s, &st, why)) {
                    say(h_path, "cannot be written (" + why + "): left as it was");
                    return;
                }
            }
            keep_record(rel, s, had, b);
            return;
        }
        // The user's own version: kept whatever comes.
        if (h == s || (had && b == s)) {
            keep_record(rel, s, had, b);
            return;
        }
        const std::string beside = name + ".shipped";
        const fs::path b_path = home.root / rel.parent_path() / beside;
        const std::string cannot = "changed in the home folder: kept; the new shipped version cannot be put beside it";
        std::string old;
        struct stat bst;
        const Found there = look(dir.get(), beside.c_str(), bst, why);
        switch (there) {
        case Found::error:
        case Found::other:
            say(h_path, cannot + ": " + b_path.string() + " is " + why);
            return;
        case Found::plain:
            if (read_plain(dir.get(), beside.c_str(), old, bst, why) && old == s)
                break;
            if (!(bst.st_mode & S_IWUSR)) {
                say(h_path, cannot + ": " + b_path.string() + " is read-only (writing to it is not permitted)");
                return;
            }
            [[fallthrough]];
        case Found::none:
            if (!put(home, dir.get(), rel.parent_path() / beside, s, there == Found::plain ? &bst : nullptr, why)) {
                say(h_path, cannot + " as " + b_path.string() + " (" + why + ")");
                return;
            }
            break;
        }
        say(h_path, "changed in the home folder: kept; the new shipped version is beside it: " + b_path.string());
        keep_record(rel, s, had, b);
    }
};

// The folder at path, made when missing (a link there is followed), opened.
int open_root(const fs::path &path, std::string &why) {
    std::error_code ec;
    fs::create_directories(path, ec);
    const int fd = ec ? -1 : open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        why = ec ? ec.message() : errno == ENOTDIR ? "something else stands there" : strerror(errno);
    return fd;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: %s SHIPPED HOME RECORD\n", argv[0]);
        return 2;
    }
    Layout l;
    l.shipped = argv[1];
    l.home.root = argv[2];
    l.home.below = "left alone with everything below it";
    l.record.root = argv[3];
    l.record.below = "the record below it cannot be kept";
    std::error_code ec;
    if (!fs::is_directory(l.shipped, ec)) {
        fprintf(stderr, "%s: no shipped folder (build first)\n", l.shipped.c_str());
        return 1;
    }
    std::string why;
    l.home.fd.reset(open_root(l.home.root, why));
    if (l.home.fd.get() < 0) {
        fprintf(stderr, "%s: the home folder cannot be made (%s)\n", l.home.root.c_str(), why.c_str());
        return 1;
    }
    l.record.fd.reset(open_root(l.record.root, why));
    if (l.record.fd.get() < 0) {
        say(l.record.root, "the record cannot be kept (" + why +
                               "): every file that differs from the shipped one counts as changed");
        l.recording = false;
    } else if (l.journal.clean(l.home, l.record)) {
        l.journal.start(l.home, l.record);
    }
    std::vector<fs::path> files;
    fs::recursive_directory_iterator it(l.shipped, ec), end;
    for (; !ec && it != end; it.increment(ec))
        if (it->symlink_status(ec).type() == fs::file_type::regular)
            files.push_back(it->path().lexically_relative(l.shipped));
    if (ec) {
        fprintf(stderr, "%s: cannot be listed (%s)\n", l.shipped.c_str(), ec.message().c_str());
        return 1;
    }
    std::sort(files.begin(), files.end());
    for (const fs::path &rel : files)
        l.file(rel);
    l.journal.finish();
    return 0;
}
