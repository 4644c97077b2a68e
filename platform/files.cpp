// Windows-style file names on a POSIX file system: '\' separators, names
// found without regard to ASCII case, folder search with wildcards, and the
// mapping between the system's Shift-JIS names and the host's UTF-8 names.
#include "tvxplat.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Length in bytes of the character at p (a Shift-JIS pair counts as one).
size_t char_len(const unsigned char *p) {
    return (plat_sjis_lead(p[0]) && p[1] != 0) ? 2 : 1;
}

unsigned char ascii_upper(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// The characters at p and q (len bytes each) are equal without regard to
// ASCII case; the bytes of a Shift-JIS pair must match exactly (its second
// byte may look like a letter).
bool same_char(const unsigned char *p, const unsigned char *q, size_t len) {
    if (len == 2)
        return p[0] == q[0] && p[1] == q[1];
    return ascii_upper(*p) == ascii_upper(*q);
}

bool all_ascii(const std::string &s) {
    for (unsigned char c : s)
        if (c >= 0x80)
            return false;
    return true;
}

// One conversion of the whole text; false on any sequence it cannot take.
bool run_iconv(iconv_t cd, const std::string &in, std::string *out) {
    out->clear();
    if (cd == (iconv_t)-1)
        return false;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char *src = const_cast<char *>(in.data());
    size_t left = in.size();
    char buf[1024];
    while (left > 0) {
        char *dst = buf;
        size_t room = sizeof buf;
        size_t r = iconv(cd, &src, &left, &dst, &room);
        out->append(buf, (size_t)(dst - buf));
        if (r == (size_t)-1 && errno != E2BIG)
            return false;
    }
    return true;
}

// A descriptor per thread and direction: iconv's state is not shared.
struct Iconv {
    iconv_t cd;
    Iconv(const char *to, const char *from) : cd(iconv_open(to, from)) {}
    ~Iconv() {
        if (cd != (iconv_t)-1)
            iconv_close(cd);
    }
};

bool to_utf8(const std::string &sjis, std::string *out) {
    thread_local Iconv c("UTF-8", "CP932");
    return run_iconv(c.cd, sjis, out);
}

bool to_cp932(const std::string &utf8, std::string *out) {
    thread_local Iconv c("CP932", "UTF-8");
    return run_iconv(c.cd, utf8, out);
}

bool valid_utf8(const std::string &s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = (unsigned char)s[i];
        size_t n = c < 0x80 ? 0 : (c >= 0xC2 && c <= 0xDF) ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c >= 0xF0 && c <= 0xF4) ? 3 : 9;
        if (n == 9 || i + n >= s.size())
            return false;
        for (size_t k = 1; k <= n; k++)
            if (((unsigned char)s[i + k] & 0xC0) != 0x80)
                return false;
        i += n + 1;
    }
    return true;
}

std::string host_form(const std::string &sjis) {
    if (all_ascii(sjis))
        return sjis;
    std::string out;
    return to_utf8(sjis, &out) ? out : sjis;
}

// Host name to Shift-JIS, character by character, so that one that cannot
// be held is known and shown as "?". Bytes that are no UTF-8 are a name
// written in Shift-JIS and stay as they are.
bool sjis_name(const std::string &host, std::string *out) {
    if (all_ascii(host) || !valid_utf8(host)) {
        *out = host;
        return true;
    }
    std::string back;
    if (to_cp932(host, out) && to_utf8(*out, &back) && back == host)
        return true;
    out->clear();
    bool whole = true;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(host.data());
    size_t i = 0;
    while (i < host.size()) {
        unsigned char c = p[i];
        size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
        std::string ch = host.substr(i, n), sj, back;
        // Only a character that comes back as itself: a one-way mapping
        // (U+00A5 to 0x5C) would name another file.
        if (to_cp932(ch, &sj) && to_utf8(sj, &back) && back == ch) {
            *out += sj;
        } else {
            *out += '?';
            whole = false;
        }
        i += n;
    }
    return whole;
}

// A host path to Shift-JIS. One that is not UTF-8 throughout (a file
// copied from Windows under its Shift-JIS bytes, in a folder named in
// UTF-8) is taken name by name: '/' is never a byte of a character in
// either form.
bool sjis_form(const std::string &host, std::string *out) {
    if (valid_utf8(host))
        return sjis_name(host, out);
    out->clear();
    bool whole = true;
    for (size_t start = 0;;) {
        const size_t slash = host.find('/', start);
        std::string name;
        whole = sjis_name(host.substr(start, slash - start), &name) && whole;
        *out += name;
        if (slash == std::string::npos)
            return whole;
        *out += '/';
        start = slash + 1;
    }
}

bool path_exists(const std::string &p) {
    struct stat st;
    return lstat(p.c_str(), &st) == 0;
}

std::string to_slashes(const char *name) {
    std::string out;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(name);
    while (*p) {
        if (char_len(p) == 2) {
            out += static_cast<char>(p[0]);
            out += static_cast<char>(p[1]);
            p += 2;
        } else {
            out += (*p == '\\') ? '/' : static_cast<char>(*p);
            p++;
        }
    }
    return out;
}

// Byte by byte without regard to ASCII case: right for UTF-8, whose
// multi-byte characters hold no ASCII byte.
bool same_host_name_nocase(const char *a, const char *b) {
    for (; *a && *b; a++, b++)
        if (ascii_upper((unsigned char)*a) != ascii_upper((unsigned char)*b))
            return false;
    return *a == 0 && *b == 0;
}

// The entry of folder dir whose name equals want without regard to case
// (want a host name, or raw Shift-JIS bytes); the smallest in byte order
// when several do. Empty when none.
std::string find_nocase(const std::string &dir, const std::string &want, bool sjis) {
    DIR *d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return std::string();
    std::string best;
    while (struct dirent *e = readdir(d)) {
        bool same = sjis ? plat_same_nocase(e->d_name, want.c_str())
                         : same_host_name_nocase(e->d_name, want.c_str());
        if (same && (best.empty() || best > e->d_name))
            best = e->d_name;
    }
    closedir(d);
    return best;
}

// Wildcard match: '*' any run, '?' one character; no regard to ASCII case.
bool wild_match(const unsigned char *p, const unsigned char *n) {
    while (*p) {
        if (*p == '*') {
            while (*p == '*')
                p++;
            if (!*p)
                return true;
            for (const unsigned char *s = n;; s += char_len(s)) {
                if (wild_match(p, s))
                    return true;
                if (!*s)
                    return false;
            }
        }
        if (!*n)
            return false;
        size_t lp = char_len(p), ln = char_len(n);
        if (*p == '?') {
            p++;
            n += ln;
            continue;
        }
        if (lp != ln || !same_char(p, n, lp))
            return false;
        p += lp;
        n += ln;
    }
    return *n == 0;
}

bool name_matches(const std::string &pattern, const char *name) {
    auto up = [](const std::string &s) { return reinterpret_cast<const unsigned char *>(s.c_str()); };
    if (wild_match(up(pattern), reinterpret_cast<const unsigned char *>(name)))
        return true;
    // As on Windows, a trailing ".*" also matches a name without a dot.
    size_t n = pattern.size();
    if (n >= 2 && pattern.compare(n - 2, 2, ".*") == 0 && std::strchr(name, '.') == nullptr)
        return wild_match(up(pattern.substr(0, n - 2)), reinterpret_cast<const unsigned char *>(name));
    return false;
}

}  // namespace

bool plat_same_nocase(const char *a, const char *b) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(a);
    const unsigned char *q = reinterpret_cast<const unsigned char *>(b);
    while (*p && *q) {
        size_t lp = char_len(p), lq = char_len(q);
        if (lp != lq || !same_char(p, q, lp))
            return false;
        p += lp;
        q += lq;
    }
    return *p == 0 && *q == 0;
}

// Upper-cased ASCII, then unsigned byte order.
bool plat_less_nocase(const std::string &a, const std::string &b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; i++) {
        unsigned char x = ascii_upper(static_cast<unsigned char>(a[i]));
        unsigned char y = ascii_upper(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

std::string plat_path(const char *name) {
    if (!name)
        return std::string();
    const std::string raw = to_slashes(name);
    const std::string host = host_form(raw);
    if (raw.empty() || path_exists(host))
        return host;
    if (host != raw && path_exists(raw))
        return raw;
    // Resolve component by component: its UTF-8 form, the raw bytes, then
    // either without regard to case. Once one is missing the rest take
    // their UTF-8 form (a file about to be created in a folder that exists).
    std::string out;
    size_t pos = 0;
    bool resolving = true;
    if (raw[0] == '/') {
        out = "/";
        pos = 1;
    }
    while (pos <= raw.size()) {
        size_t slash = raw.find('/', pos);
        if (slash == std::string::npos)
            slash = raw.size();
        const std::string comp = raw.substr(pos, slash - pos);
        std::string pick = host_form(comp);
        if (resolving && !comp.empty() && comp != "." && comp != "..") {
            if (path_exists(out + pick)) {
            } else if (pick != comp && path_exists(out + comp)) {
                pick = comp;
            } else {
                // A component kept as given is Shift-JIS bytes: its pairs never fold.
                std::string found = find_nocase(out, pick, pick == comp);
                if (found.empty() && pick != comp)
                    found = find_nocase(out, comp, true);
                if (found.empty())
                    resolving = false;
                else
                    pick = found;
            }
        }
        out += pick;
        if (slash < raw.size())
            out += '/';
        pos = slash + 1;
    }
    return out;
}

std::string plat_name_to_host(const char *name) { return name ? host_form(name) : std::string(); }

bool plat_name_from_host(const char *host, std::string *out) {
    std::string dummy;
    return sjis_form(host ? host : "", out ? out : &dummy);
}

bool plat_current_folder(std::string *out) {
    std::string dir(4096, '\0');
    while (!getcwd(&dir[0], dir.size())) {
        if (errno != ERANGE || dir.size() > (1u << 20))
            return false;
        dir.resize(dir.size() * 2);
    }
    dir.resize(std::strlen(dir.c_str()));
    std::string sjis;
    if (!sjis_form(dir, &sjis))
        return false;
    if (out)
        *out = sjis;
    return true;
}

int plat_set_current_folder(const char *name) {
    if (!name || !*name)
        return -1;
    return chdir(plat_path(name).c_str()) == 0 ? 0 : -1;
}

FILE *plat_fopen(const char *name, const char *mode) {
    if (!name || !mode)
        return nullptr;
    return std::fopen(plat_path(name).c_str(), mode);
}

namespace {

// 0 for a regular file, else the errno that plat_fopen_plain gives.
int not_plain(const struct stat &st) {
    return S_ISREG(st.st_mode) ? 0 : S_ISDIR(st.st_mode) ? EISDIR : PLAT_ENOTPLAIN;
}

}  // namespace

FILE *plat_fopen_plain(const char *name) {
    if (!name) {
        errno = EINVAL;
        return nullptr;
    }
    const std::string host = plat_path(name);
    struct stat st;
    if (stat(host.c_str(), &st) != 0)
        return nullptr;
    int err = not_plain(st);
    if (err) {
        errno = err;
        return nullptr;
    }
    // Not blocking: a pipe put in the file's place since the look cannot
    // hold the open, and the check below refuses it.
    const int fd = open(host.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    err = fstat(fd, &st) != 0 ? errno : not_plain(st);
    if (!err) {
        const int flags = fcntl(fd, F_GETFL);
        if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
            err = errno;
    }
    FILE *f = err ? nullptr : fdopen(fd, "rb");
    if (!f) {
        if (!err)
            err = errno;
        close(fd);
        errno = err;
    }
    return f;
}

bool plat_file_exists(const char *name) {
    if (!name || !*name)
        return false;
    struct stat st;
    return stat(plat_path(name).c_str(), &st) == 0;
}

int plat_remove(const char *name) {
    if (!name || !*name)
        return -1;
    return unlink(plat_path(name).c_str()) == 0 ? 0 : -1;
}

int plat_rename(const char *from, const char *to) {
    if (!from || !to || !*from || !*to)
        return -1;
    return std::rename(plat_path(from).c_str(), plat_path(to).c_str()) == 0 ? 0 : -1;
}

bool plat_is_regular_file(const char *name) {
    if (!name || !*name)
        return false;
    struct stat st;
    return stat(plat_path(name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool plat_file_mtime(const char *name, int64_t *seconds) {
    if (!name || !*name)
        return false;
    struct stat st;
    if (stat(plat_path(name).c_str(), &st) != 0)
        return false;
    if (seconds)
        *seconds = static_cast<int64_t>(st.st_mtime);
    return true;
}

bool plat_file_mtime_ns(const char *name, int64_t *ns) {
    if (!name || !*name)
        return false;
    struct stat st;
    if (stat(plat_path(name).c_str(), &st) != 0)
        return false;
    if (ns)
        *ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

bool plat_file_lock(FILE *f) {
    if (!f)
        return false;
    // A device or a pipe is shared by every writer: nothing to hold.
    struct stat st;
    if (fstat(fileno(f), &st) == 0 && !S_ISREG(st.st_mode))
        return true;
    return flock(fileno(f), LOCK_EX | LOCK_NB) == 0;
}

bool plat_file_lock_held(const char *name) {
    // Looked at by its name first: a pipe is never opened (that would wait).
    if (!plat_is_regular_file(name))
        return false;
    FILE *f = plat_fopen(name, "ab");
    if (!f)
        return false;
    bool held = flock(fileno(f), LOCK_EX | LOCK_NB) != 0;
    fclose(f);  // releases the probe's own lock
    return held;
}

std::vector<std::string> plat_find_files(const char *folder, const char *pattern) {
    std::vector<std::string> out;
    if (!pattern)
        return out;
    std::string dir = (folder && *folder) ? plat_path(folder) : std::string(".");
    DIR *d = opendir(dir.c_str());
    if (!d)
        return out;
    std::string pat = pattern;
    while (struct dirent *e = readdir(d)) {
        std::string name;
        if (!sjis_form(e->d_name, &name) || !name_matches(pat, name.c_str()))
            continue;
        struct stat st;
        std::string full = dir + "/" + e->d_name;
        if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            out.push_back(name);
    }
    closedir(d);
    std::sort(out.begin(), out.end(), plat_less_nocase);
    return out;
}
