// System information: operating-system version, physical memory and the
// files of the loaded libraries.
#include "tvxplat.h"

#include <cstdlib>
#include <cstring>
#include <link.h>
#include <sys/utsname.h>

namespace {

// ASCII digits only, independent of locale.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a decimal number at p (kept within int); p moves past it.
int readNumber(const char *&p) {
    // Digits past the limit are consumed but ignored: "1234567890" gives 123456789.
    long v = 0;
    while (isDigit(*p)) {
        if (v < 100000000)
            v = v * 10 + (*p - '0');
        p++;
    }
    return (int)v;
}

}  // namespace

// "5.15.0-91-generic" gives major 5, minor 15, build 0, rest "91-generic"; missing numbers stay 0.
void plat_split_release(const char *release, plat_os_info *out) {
    if (!out)
        return;
    out->major = out->minor = out->build = 0;
    out->rest.clear();
    const char *p = release ? release : "";
    int *numbers[3] = {&out->major, &out->minor, &out->build};
    for (int i = 0; i < 3 && isDigit(*p); i++) {
        *numbers[i] = readNumber(p);
        // A dot is consumed only when a digit follows, so in "6.x" rest starts at ".x" before the
        // separators are skipped.
        if (i < 2 && *p == '.' && isDigit(p[1]))
            p++;
        else
            break;
    }
    while (*p == '.' || *p == '-' || *p == '+')
        p++;
    out->rest = p;
}

bool plat_os_version(plat_os_info *out) {
    if (!out)
        return false;
    struct utsname u;
    if (uname(&u) != 0)
        return false;
    plat_split_release(u.release, out);
    out->name = u.sysname;
    return true;
}

// meminfo may name another file in the same format; -1 when the file cannot be opened or has no
// MemTotal line with a number.
int64_t plat_memory_total_kb(const char *meminfo) {
    FILE *f = fopen(meminfo ? meminfo : "/proc/meminfo", "r");
    if (!f)
        return -1;
    char line[256];
    int64_t kb = -1;
    while (fgets(line, sizeof line, f)) {
        if (strncmp(line, "MemTotal:", 9) != 0)
            continue;
        const char *p = line + 9;
        while (*p == ' ' || *p == '\t')
            p++;
        if (isDigit(*p))
            kb = strtoll(p, nullptr, 10);
        break;
    }
    fclose(f);
    return kb;
}

namespace {

struct LibrarySearch {
    std::string prefix;
    std::string found;
};

int visitLibrary(struct dl_phdr_info *info, size_t, void *data) {
    LibrarySearch *s = static_cast<LibrarySearch *>(data);
    const char *path = info->dlpi_name;
    // An empty name belongs to the main program and is skipped.
    if (!path || !*path)
        return 0;
    const char *slash = strrchr(path, '/');
    const char *name = slash ? slash + 1 : path;
    size_t n = s->prefix.size();
    // The base name must equal the prefix or continue with a dot: "libfoo.so.1" matches,
    // "libfoo.sox" does not. Returning 1 stops at the first match.
    if (strncmp(name, s->prefix.c_str(), n) != 0 || (name[n] != 0 && name[n] != '.'))
        return 0;
    s->found = path;
    return 1;
}

}  // namespace

std::string plat_loaded_library(const char *name) {
    if (!name || !*name)
        return std::string();
    LibrarySearch s;
    // Returns the loader's path, or empty when no such library is loaded.
    s.prefix = std::string("lib") + name + ".so";
    dl_iterate_phdr(visitLibrary, &s);
    return s.found;
}
