// The safe save: the new text goes to a file of its own beside the file it
// replaces and takes that file's place only when whole. The file a name
// stands for is the one replaced (a symbolic link stays a link), the new
// file keeps the old one's mode and owner, and a failure says why.
#include "tvxplat.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

struct plat_save {
    std::string named;    // host path of the name the caller gave
    std::string target;   // host path of the file it stands for (links followed)
    std::string scratch;  // host path of the new text beside it: a file this save made
    std::string backup;   // host path the old file moves to; empty for none
    bool existed = false;
    struct stat old;      // the target when the save began
    int fd = -1;          // the scratch file
    int write_error = 0;  // errno of the stream's first failed write
    FILE *f = nullptr;    // the caller's stream onto fd
};

namespace {

thread_local std::string save_reason;

const char kNotAFile[] = "同じ名前のフォルダーなど、ファイルでないものがあります。";
const char kBackupNotAFile[] = "バックアップの名前にフォルダーなど、ファイルでないものがあります。";
const char kHardLinks[] = "ハードリンクのあるファイルは保存できません。";
const char kNotWritable[] = "書き込みが許可されていません。";
const char kWriteFailed[] = "書き込みに失敗しました。";
const char kNoScratch[] = "一時ファイルを作成できません。";

// Records why the save failed (for plat_save_error); always false.
bool failed(const std::string &why) {
    save_reason = why;
    return false;
}

// The file a host path stands for: symbolic links followed to the end of
// their chain (the last may name a file not made yet). False, with errno,
// when the chain does not end or a link cannot be read.
bool follow_links(std::string &path) {
    for (int hops = 0; hops < 40; hops++) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        char buf[PATH_MAX];
        ssize_t n = readlink(path.c_str(), buf, sizeof buf);
        if (n < 0)
            return false;
        if (n == static_cast<ssize_t>(sizeof buf)) {
            errno = ENAMETOOLONG;
            return false;
        }
        std::string to(buf, static_cast<size_t>(n));
        // A relative link counts from the folder that holds it.
        size_t slash = path.rfind('/');
        if (!to.empty() && to[0] != '/' && slash != std::string::npos)
            to = path.substr(0, slash + 1) + to;
        path = to;
    }
    errno = ELOOP;
    return false;
}

// Takes a name that nothing holds: base itself, else base followed by a
// short random suffix. take(name) is 0 when it took the name, else an
// errno; only EEXIST moves on. The name taken, or empty with errno set.
template <class Take>
std::string take_free_name(const std::string &base, Take take) {
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 pick(std::random_device{}() ^ static_cast<unsigned>(getpid()));
    std::string name = base;
    for (int tries = 0; tries < 32; tries++) {
        int e = take(name);
        if (e == 0)
            return name;
        if (e != EEXIST) {
            errno = e;
            return std::string();
        }
        name = base;
        for (int i = 0; i < 6; i++)
            name += kChars[pick() % (sizeof kChars - 1)];
    }
    errno = EEXIST;
    return std::string();
}

// A new file made at name (never through a link, never one that was
// there); its descriptor, or -1 with errno.
int create_new(const std::string &name, mode_t mode) {
    return open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

// rename that never replaces what stands at to: 0, or an errno (EEXIST
// when to is taken).
int rename_new(const std::string &from, const std::string &to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the flag: the name is looked at first.
    struct stat st;
    if (lstat(to.c_str(), &st) == 0)
        return EEXIST;
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// The new file at fd gets the old one's owner and group where the user may
// set them, then its mode (a change of owner clears the set-id bits).
bool keep_owner_and_mode(int fd, const struct stat &old) {
    struct stat now;
    if (fstat(fd, &now) != 0)
        return false;
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && fchown(fd, old.st_uid, old.st_gid) != 0) {
        if (errno != EPERM)
            return false;
        // Another user's file: at least its group, when the user is in it.
        if (now.st_gid != old.st_gid && fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0 && errno != EPERM)
            return false;
    }
    return fchmod(fd, old.st_mode & 07777) == 0;
}

// Writes all of data to fd: 0, or an errno.
int write_all(int fd, const char *data, size_t size) {
    while (size) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

// A copy of the file from (whose status is st) as a new file at to, with
// its owner and mode, synced: 0, or an errno and nothing left at to.
int copy_new(const std::string &from, const struct stat &st, const std::string &to) {
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno;
    int out = create_new(to, 0600);
    if (out < 0) {
        int e = errno;
        close(in);
        return e;
    }
    int e = 0;
    char buf[65536];
    for (;;) {
        ssize_t n = read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            e = n < 0 ? errno : 0;
            break;
        }
        if ((e = write_all(out, buf, static_cast<size_t>(n))) != 0)
            break;
    }
    if (e == 0 && (!keep_owner_and_mode(out, st) || fsync(out) != 0))
        e = errno;
    if (close(out) != 0 && e == 0)
        e = errno;
    close(in);
    if (e != 0)
        unlink(to.c_str());
    return e;
}

// The stream writes through these, so a failed write's errno is kept for
// the reason (the stream itself keeps only an error flag). After a failure
// the rest is taken and dropped: glibc's stream, told of a failed write in
// a large fwrite, reads past the caller's data. The save fails either way.
ssize_t stream_write(void *cookie, const char *data, size_t size) {
    plat_save *s = static_cast<plat_save *>(cookie);
    if (s->write_error == 0)
        s->write_error = write_all(s->fd, data, size);
    return static_cast<ssize_t>(size);
}

int stream_seek(void *cookie, off64_t *pos, int whence) {
    off_t at = lseek(static_cast<plat_save *>(cookie)->fd, static_cast<off_t>(*pos), whence);
    if (at < 0)
        return -1;
    *pos = at;
    return 0;
}

// The scratch file stays open until the save has set its mode.
int stream_close(void *) {
    return 0;
}

// The scratch file takes the target's place; with a backup name the old
// file becomes the backup at that moment (a link to it, or the file moved,
// or a copy where no link can reach: another file system), an older backup
// is replaced only then, and everything is put back when the new file
// cannot take its place. False with the reason recorded.
bool put_in_place(const plat_save &s) {
    struct stat old;
    bool exists = lstat(s.target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode))
        return failed(kNotAFile);
    const std::string &bak = s.backup;
    if (!exists || bak.empty()) {
        if (std::rename(s.scratch.c_str(), s.target.c_str()) != 0)
            return failed("ファイルを置き換えられません。" + plat_errno_text(errno));
        return true;
    }
    // An older backup steps aside to a free name; anything but a file at
    // the backup name stays where it is, and so does the old file.
    std::string prev;
    struct stat st;
    if (lstat(bak.c_str(), &st) == 0) {
        if (stat(bak.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return failed(kBackupNotAFile);
        prev = take_free_name(bak + ".$$$", [&](const std::string &name) { return rename_new(bak, name); });
        if (prev.empty())
            return failed("バックアップを作成できません。" + plat_errno_text(errno));
    }
    // A link keeps the old file at its own name too until the new one
    // stands; without links it moves, and across file systems it is copied.
    bool moved = false;
    int e = link(s.target.c_str(), bak.c_str()) == 0 ? 0 : errno;
    if (e != 0 && e != EEXIST) {
        moved = rename_new(s.target, bak) == 0;
        e = moved ? 0 : copy_new(s.target, old, bak);
    }
    if (e != 0) {
        if (!prev.empty())
            std::rename(prev.c_str(), bak.c_str());
        return failed("バックアップを作成できません。" + plat_errno_text(e));
    }
    if (std::rename(s.scratch.c_str(), s.target.c_str()) != 0) {
        e = errno;
        if (moved)
            std::rename(bak.c_str(), s.target.c_str());
        else
            unlink(bak.c_str());
        if (!prev.empty())
            std::rename(prev.c_str(), bak.c_str());
        return failed("ファイルを置き換えられません。" + plat_errno_text(e));
    }
    if (!prev.empty())
        unlink(prev.c_str());
    return true;
}

// Whether the save's backup name is another name of the file it replaces.
bool is_backup_link(const plat_save &s) {
    struct stat bak;
    return !s.backup.empty() && lstat(s.backup.c_str(), &bak) == 0 && bak.st_dev == s.old.st_dev &&
           bak.st_ino == s.old.st_ino;
}

}  // namespace

std::string plat_errno_text(int e) {
    switch (e) {
    case 0:
        return std::string();
    case EACCES:
    case EPERM:
        return "アクセスが許可されていません。";
    case ENOSPC:
    case EDQUOT:
        return "ディスクに空きがありません。";
    case EFBIG:
        return "ファイルが大きすぎます。";
    case EROFS:
        return "読み取り専用のファイルシステムです。";
    case ENOENT:
        return "フォルダーがありません。";
    case ENOTDIR:
        return "フォルダーでないものが途中にあります。";
    case EISDIR:
        return "同じ名前のフォルダーがあります。";
    case ELOOP:
        return "シンボリックリンクが多すぎます。";
    case ENAMETOOLONG:
        return "名前が長すぎます。";
    case EIO:
        return "入出力エラーが起きました。";
    case PLAT_ENOTPLAIN:
        return "通常のファイルではありません。";
    default:
        return plat_format("(エラー %d)", e);
    }
}

std::string plat_save_error() {
    return save_reason;
}

void plat_clear_save_error() {
    save_reason.clear();
}

void plat_set_save_error(int err) {
    save_reason = plat_errno_text(err);
}

plat_save *plat_save_begin(const char *path, const char *backup) {
    save_reason.clear();
    if (!path || !*path) {
        failed("ファイル名がありません。");
        return nullptr;
    }
    auto *s = new plat_save;
    s->named = plat_path(path);
    s->target = s->named;
    bool ok = follow_links(s->target) || failed("シンボリックリンクをたどれません。" + plat_errno_text(errno));
    if (backup && *backup)
        s->backup = plat_path(backup);
    // A backup under the file's own name is no backup.
    if (s->backup == s->named || s->backup == s->target)
        s->backup.clear();
    s->existed = ok && lstat(s->target.c_str(), &s->old) == 0;
    if (s->existed) {
        if (!S_ISREG(s->old.st_mode))
            ok = failed(kNotAFile);
        // Writing a new file would part the names of a hard-linked file; a
        // second name that is this save's own backup is what a save stopped
        // between its two steps leaves, and the save takes it as usual.
        else if (s->old.st_nlink > 1 && !(s->old.st_nlink == 2 && is_backup_link(*s)))
            ok = failed(kHardLinks);
        // Replacing the file takes only the folder's right: the file's own is
        // asked for as well, as writing it in place would.
        else if (faccessat(AT_FDCWD, s->target.c_str(), W_OK, AT_EACCESS) != 0)
            ok = failed(errno == EACCES ? std::string(kNotWritable) : plat_errno_text(errno));
    }
    if (ok) {
        // Readable by the user alone until it gets the old file's mode; a
        // new file gets the usual one (the umask) at once.
        s->scratch = take_free_name(s->target + ".$$$", [&](const std::string &name) {
            s->fd = create_new(name, s->existed ? 0600 : 0666);
            return s->fd < 0 ? errno : 0;
        });
        if (s->scratch.empty())
            ok = failed(kNoScratch + plat_errno_text(errno));
    }
    if (ok && !(s->f = fopencookie(s, "wb", {nullptr, stream_write, stream_seek, stream_close}))) {
        ok = failed(kNoScratch + plat_errno_text(errno));
        close(s->fd);
        unlink(s->scratch.c_str());
    }
    if (!ok) {
        delete s;
        return nullptr;
    }
    return s;
}

FILE *plat_save_file(plat_save *s) {
    return s ? s->f : nullptr;
}

void plat_save_abort(plat_save *s) {
    if (!s)
        return;
    std::fclose(s->f);
    close(s->fd);
    unlink(s->scratch.c_str());
    delete s;
}

int plat_save_commit(plat_save *s) {
    if (!s)
        return -1;
    errno = 0;
    bool ok = (std::fflush(s->f) == 0 && !std::ferror(s->f) && s->write_error == 0) ||
              failed(kWriteFailed + plat_errno_text(s->write_error ? s->write_error : errno));
    std::fclose(s->f);
    if (ok && fsync(s->fd) != 0)
        ok = failed(kWriteFailed + plat_errno_text(errno));
    if (ok && s->existed && !keep_owner_and_mode(s->fd, s->old))
        ok = failed("ファイルの属性を設定できません。" + plat_errno_text(errno));
    if (close(s->fd) != 0 && ok)
        ok = failed(kWriteFailed + plat_errno_text(errno));
    ok = ok && put_in_place(*s);
    if (ok)
        save_reason.clear();
    else
        unlink(s->scratch.c_str());
    delete s;
    return ok ? 0 : -1;
}

int plat_write_file(const char *path, const void *data, size_t size, const char *backup) {
    plat_save *s = plat_save_begin(path, backup);
    if (!s)
        return -1;
    // A failed write is recorded by the stream and reported by the commit.
    if (size)
        std::fwrite(data, 1, size, plat_save_file(s));
    return plat_save_commit(s);
}
