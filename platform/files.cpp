// Windows-style file names on a POSIX file system: '\' separators, names
// found without regard to ASCII case, folder search with wildcards.
#include "tvxplat.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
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

bool same_name_nocase(const char *a, const char *b) {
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

// The entry of folder dir whose name equals want without regard to case;
// the smallest in byte order when several do. Empty when none.
std::string find_nocase(const std::string &dir, const std::string &want) {
    DIR *d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return std::string();
    std::string best;
    while (struct dirent *e = readdir(d)) {
        if (same_name_nocase(e->d_name, want.c_str()) && (best.empty() || best > e->d_name))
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
    std::string p = to_slashes(name);
    if (p.empty() || path_exists(p))
        return p;
    // Resolve component by component; once one is missing the rest stay
    // as given (a file about to be created in a folder that exists).
    std::string out;
    size_t pos = 0;
    bool resolving = true;
    if (p[0] == '/') {
        out = "/";
        pos = 1;
    }
    while (pos <= p.size()) {
        size_t slash = p.find('/', pos);
        if (slash == std::string::npos)
            slash = p.size();
        std::string comp = p.substr(pos, slash - pos);
        if (resolving && !comp.empty() && comp != "." && comp != "..") {
            if (!path_exists(out + comp)) {
                std::string found = find_nocase(out, comp);
                if (found.empty())
                    resolving = false;
                else
                    comp = found;
            }
        }
        out += comp;
        if (slash < p.size())
            out += '/';
        pos = slash + 1;
    }
    return out;
}

FILE *plat_fopen(const char *name, const char *mode) {
    if (!name || !mode)
        return nullptr;
    return std::fopen(plat_path(name).c_str(), mode);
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
    return f && flock(fileno(f), LOCK_EX | LOCK_NB) == 0;
}

bool plat_file_lock_held(const char *name) {
    if (!plat_file_exists(name))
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
        if (!name_matches(pat, e->d_name))
            continue;
        struct stat st;
        std::string full = dir + "/" + e->d_name;
        if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            out.push_back(e->d_name);
    }
    closedir(d);
    std::sort(out.begin(), out.end(), plat_less_nocase);
    return out;
}
