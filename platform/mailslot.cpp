// Mailslots as Unix datagram sockets in a per-user folder, and file
// identity and size.
#include "tvxplat.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The object behind a plat_mslot handle. A reader comes from plat_mslot_create and holds a bound
// socket; a writer comes from plat_mslot_open and holds a connected one. Only a reader fills path,
// dev and ino, which plat_mslot_close uses to recognise the socket file it made.
struct mslot {
    int fd = -1;
    bool reader = false;
    std::string path;
    dev_t dev = 0;
    ino_t ino = 0;
};

// A folder that exists (made 0700 when missing), is no link, is ours and
// open to nobody else.
bool own_folder(const std::string &dir) {
    // EEXIST is accepted here because the checks below decide. lstat makes a symbolic link fail
    // S_ISDIR, and the folder must belong to the effective user with no group or other permission
    // bits.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
        (st.st_mode & 077) != 0)
        return false;
    return true;
}

// The base is XDG_RUNTIME_DIR plus "/talvex" when that variable holds an absolute path, else a
// per-user folder under /tmp. Both the base and its mailslot subfolder must pass own_folder. An
// empty result makes every later step fail.
std::string folder() {
    const char *xdg = getenv("XDG_RUNTIME_DIR");
    std::string base;
    if (xdg && xdg[0] == '/') {
        base = std::string(xdg) + "/talvex";
    } else {
        base = "/tmp/talvex-" + std::to_string((unsigned long)geteuid());
    }
    if (!own_folder(base) || !own_folder(base + "/mailslot"))
        return "";
    return base + "/mailslot";
}

// The name after the "\\.\mailslot\" prefix, when it has one.
std::string bare_name(const char *name) {
    static const char prefix[] = "\\\\.\\mailslot\\";
    size_t n = sizeof prefix - 1;
    if (strncasecmp(name, prefix, n) == 0)
        return name + n;
    return name;
}

// Letters are upper-cased, so names that differ only in ASCII case share one socket file. Every
// byte other than A-Z, 0-9, '_' and '-' becomes %XX; for example "a.b" becomes "A%2EB". The result
// never holds a '/', so it stays inside the folder.
std::string encode(const std::string &name) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < name.size(); i++) {
        unsigned char c = (unsigned char)name[i];
        // Both bytes of a two-byte character stay as they are, encoded.
        if (plat_sjis_lead(c) && i + 1 < name.size()) {
            for (int k = 0; k < 2; k++) {
                unsigned char b = (unsigned char)name[i + k];
                out += '%';
                out += hex[b >> 4];
                out += hex[b & 15];
            }
            i++;
            continue;
        }
        if (c >= 'a' && c <= 'z')
            c = (unsigned char)(c - 'a' + 'A');
        bool plain = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (plain) {
            out += (char)c;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

bool make_addr(const std::string &path, sockaddr_un *a) {
    memset(a, 0, sizeof *a);
    a->sun_family = AF_UNIX;
    // sun_path must hold the path and its terminating zero, so a path that would fill it is
    // refused. The empty path that plat_mslot_path returns on failure is refused here as well.
    if (path.empty() || path.size() >= sizeof a->sun_path)
        return false;
    memcpy(a->sun_path, path.c_str(), path.size() + 1);
    return true;
}

int dgram_socket() { return socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0); }

// A reader is bound at the path: a connect succeeds.
bool live_reader(const sockaddr_un &a) {
    int fd = dgram_socket();
    if (fd < 0)
        return true;  // cannot tell: leave the name alone
    // Only ECONNREFUSED shows that nobody is bound; any other error counts as a live reader.
    bool live = connect(fd, (const sockaddr *)&a, sizeof a) == 0 || errno != ECONNREFUSED;
    close(fd);
    return live;
}

mslot *of(plat_mslot h) { return reinterpret_cast<mslot *>(h); }

}  // namespace

std::string plat_mslot_path(const char *name) {
    if (!name)
        return "";
    std::string dir = folder();
    if (dir.empty())
        return "";
    std::string path = dir + "/" + encode(bare_name(name));
    sockaddr_un a;
    if (!make_addr(path, &a))
        return "";
    return path;
}

plat_mslot plat_mslot_create(const char *name) {
    std::string path = plat_mslot_path(name);
    sockaddr_un a;
    if (!make_addr(path, &a))
        return 0;
    struct stat st;
    // An entry that is not a socket, or one a reader still holds, makes creation fail, so each
    // name has at most one reader.
    if (lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode) || live_reader(a))
            return 0;
        unlink(path.c_str());  // left by a reader that ended without closing
    }
    int fd = dgram_socket();
    if (fd < 0)
        return 0;
    // The lstat after bind records the identity of the socket file this bind made.
    if (bind(fd, (const sockaddr *)&a, sizeof a) != 0 || lstat(path.c_str(), &st) != 0) {
        close(fd);
        return 0;
    }
    mslot *m = new mslot;
    m->fd = fd;
    m->reader = true;
    m->path = path;
    m->dev = st.st_dev;
    m->ino = st.st_ino;
    return reinterpret_cast<plat_mslot>(m);
}

plat_mslot plat_mslot_open(const char *name) {
    sockaddr_un a;
    if (!make_addr(plat_mslot_path(name), &a))
        return 0;
    int fd = dgram_socket();
    if (fd < 0)
        return 0;
    if (connect(fd, (const sockaddr *)&a, sizeof a) != 0) {
        close(fd);
        return 0;
    }
    mslot *m = new mslot;
    m->fd = fd;
    return reinterpret_cast<plat_mslot>(m);
}

bool plat_mslot_info(plat_mslot h, int *next_size, int *waiting) {
    mslot *m = of(h);
    if (next_size)
        *next_size = -1;
    if (waiting)
        *waiting = 0;
    if (!m || !m->reader)
        return false;
    char byte;
    // With MSG_PEEK and MSG_TRUNC, Linux returns the whole datagram's length while the datagram
    // stays queued. An empty queue is still a success, reporting -1 and 0.
    ssize_t n = recv(m->fd, &byte, 1, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK;
    if (next_size)
        *next_size = n > INT32_MAX ? INT32_MAX : (int)n;
    if (waiting)
        *waiting = 1;
    return true;
}

int plat_mslot_read(plat_mslot h, void *buf, int size) {
    mslot *m = of(h);
    if (!m || !m->reader || size < 0)
        return -1;
    // MSG_TRUNC makes n the datagram's real length. A datagram larger than size is still taken off
    // the queue and is reported as -1.
    ssize_t n = recv(m->fd, buf, (size_t)size, MSG_TRUNC | MSG_DONTWAIT);
    if (n < 0 || n > size)
        return -1;
    return (int)n;
}

bool plat_mslot_write(plat_mslot h, const void *data, int len) {
    mslot *m = of(h);
    if (!m || m->reader || len < 0)
        return false;
    // A full queue fails at once instead of blocking, and a partial send counts as a failure.
    ssize_t n = send(m->fd, data, (size_t)len, MSG_DONTWAIT | MSG_NOSIGNAL);
    return n == len;
}

void plat_mslot_close(plat_mslot h) {
    mslot *m = of(h);
    if (!m)
        return;
    if (m->reader) {
        // Only the socket this reader bound, never a later reader's.
        struct stat st;
        if (lstat(m->path.c_str(), &st) == 0 && st.st_dev == m->dev && st.st_ino == m->ino)
            unlink(m->path.c_str());
    }
    close(m->fd);
    delete m;
}

// Both names go through plat_path, and stat follows links, so a link and its target count as the
// same file.
bool plat_same_file(const char *a, const char *b) {
    if (!a || !b)
        return false;
    struct stat sa, sb;
    if (stat(plat_path(a).c_str(), &sa) != 0 || stat(plat_path(b).c_str(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool plat_file_size(const char *name, int64_t *size) {
    struct stat st;
    if (!name || stat(plat_path(name).c_str(), &st) != 0)
        return false;
    if (size)
        *size = (int64_t)st.st_size;
    return true;
}
