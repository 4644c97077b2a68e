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
// rest goes on. Nothing is opened before it is known to be a plain file,
// and nothing is written that would stay the same. Files that are not
// shipped are never touched.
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
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

void say(const fs::path &p, const std::string &text) {
    printf("%s: %s\n", p.c_str(), text.c_str());
    fflush(stdout);
}

const char *kind_name(fs::file_type t) {
    switch (t) {
    case fs::file_type::directory:
        return "a folder";
    case fs::file_type::fifo:
        return "a named pipe";
    case fs::file_type::symlink:
        return "a symbolic link";
    case fs::file_type::socket:
        return "a socket";
    case fs::file_type::block:
        return "a block device";
    case fs::file_type::character:
        return "a character device";
    default:
        return "something else";
    }
}

enum class Found { none, plain, other, error };

// What stands at p, without following a link; why holds the kind or the
// error when it is no plain file.
Found look(const fs::path &p, std::string &why) {
    std::error_code ec;
    fs::file_status st = fs::symlink_status(p, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) {
        why = ec.message();
        return Found::error;
    }
    if (st.type() == fs::file_type::not_found)
        return Found::none;
    if (st.type() == fs::file_type::regular)
        return Found::plain;
    why = kind_name(st.type());
    return Found::other;
}

// The bytes of a plain file; a file that turned into something else since
// it was looked at is not read (and a pipe does not block the open).
bool read_plain(const fs::path &p, std::string &out, std::string &why) {
    int fd = open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = strerror(errno);
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = "not a plain file";
        close(fd);
        return false;
    }
    out.clear();
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            why = strerror(errno);
            close(fd);
            return false;
        }
        if (n == 0)
            break;
        out.append(buf, (size_t)n);
    }
    close(fd);
    return true;
}

mode_t file_mode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Writes bytes as p through a new file beside it, so p is either the old
// file or the whole new one; makes the folders on the way.
bool write_plain(const fs::path &p, const std::string &bytes, std::string &why) {
    std::error_code ec;
    fs::create_directories(p.parent_path(), ec);
    if (ec) {
        why = "its folder cannot be made (" + ec.message() + ")";
        return false;
    }
    std::string tmp = (p.parent_path() / ("." + p.filename().string() + ".XXXXXX")).string();
    int fd = mkstemp(&tmp[0]);
    if (fd < 0) {
        why = strerror(errno);
        return false;
    }
    bool ok = fchmod(fd, file_mode()) == 0;
    for (size_t done = 0; ok && done < bytes.size();) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += ok ? (size_t)n : 0;
    }
    if (!ok)
        why = strerror(errno);
    if (close(fd) != 0 && ok) {
        why = strerror(errno);
        ok = false;
    }
    if (ok && rename(tmp.c_str(), p.c_str()) != 0) {
        why = strerror(errno);
        ok = false;
    }
    if (!ok)
        unlink(tmp.c_str());
    return ok;
}

struct Layout {
    fs::path shipped, home, record;
    bool recording = true;

    // The shipped version last put in place for rel, when one is recorded.
    bool recorded(const fs::path &rel, std::string &bytes) const {
        std::string why;
        return recording && look(record / rel, why) == Found::plain && read_plain(record / rel, bytes, why);
    }

    void keep_record(const fs::path &rel, const std::string &bytes, bool had, const std::string &old) {
        std::string why;
        if (!recording || (had && old == bytes))
            return;
        if (look(record / rel, why) == Found::other || !write_plain(record / rel, bytes, why))
            say(record / rel, "the record cannot be kept (" + why + ")");
    }

    void file(const fs::path &rel) {
        const fs::path s_path = shipped / rel, h_path = home / rel;
        std::string s, h, b, why;
        if (!read_plain(s_path, s, why)) {
            say(s_path, "cannot be read (" + why + ")");
            return;
        }
        const bool had = recorded(rel, b);
        switch (look(h_path, why)) {
        case Found::error:
            say(h_path, "cannot be looked at (" + why + "): left alone");
            return;
        case Found::other:
            say(h_path, std::string("is ") + why + ", not a plain file: left alone");
            return;
        case Found::none:
            if (!write_plain(h_path, s, why)) {
                say(h_path, "cannot be written (" + why + ")");
                return;
            }
            keep_record(rel, s, had, b);
            return;
        case Found::plain:
            break;
        }
        if (!read_plain(h_path, h, why)) {
            say(h_path, "cannot be read (" + why + "): left alone");
            return;
        }
        if (had ? h == b : h == s) {
            // Left alone by the user since it was put there.
            if (h != s && !write_plain(h_path, s, why)) {
                say(h_path, "cannot be written (" + why + "): left as it was");
                return;
            }
            keep_record(rel, s, had, b);
            return;
        }
        // The user's own version: kept whatever comes.
        if (h == s || (had && b == s)) {
            keep_record(rel, s, had, b);
            return;
        }
        fs::path beside = h_path;
        beside += ".shipped";
        std::string old;
        switch (look(beside, why)) {
        case Found::error:
        case Found::other:
            say(h_path, "changed in the home folder: kept; the new shipped version cannot be put beside it: " +
                            beside.string() + " is " + why);
            return;
        case Found::plain:
            if (read_plain(beside, old, why) && old == s)
                break;
            [[fallthrough]];
        case Found::none:
            if (!write_plain(beside, s, why)) {
                say(h_path, "changed in the home folder: kept; the new shipped version cannot be put beside it as " +
                                beside.string() + " (" + why + ")");
                return;
            }
            break;
        }
        say(h_path, "changed in the home folder: kept; the new shipped version is beside it: " + beside.string());
        keep_record(rel, s, had, b);
    }
};

}  // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: %s SHIPPED HOME RECORD\n", argv[0]);
        return 2;
    }
    Layout l{argv[1], argv[2], argv[3]};
    std::error_code ec;
    if (!fs::is_directory(l.shipped, ec)) {
        fprintf(stderr, "%s: no shipped folder (build first)\n", l.shipped.c_str());
        return 1;
    }
    fs::create_directories(l.home, ec);
    if (ec || !fs::is_directory(l.home, ec)) {
        fprintf(stderr, "%s: the home folder cannot be made (%s)\n", l.home.c_str(),
                ec ? ec.message().c_str() : "something else stands there");
        return 1;
    }
    fs::create_directories(l.record, ec);
    if (ec || !fs::is_directory(l.record, ec)) {
        say(l.record, "the record cannot be kept (" + (ec ? ec.message() : std::string("not a folder")) +
                          "): every file that differs from the shipped one counts as changed");
        l.recording = false;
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
    return 0;
}
