// Preloaded (LD_PRELOAD) into a program a test starts: the program is
// killed (SIGKILL) at its Nth rename, N in TVX_KILL_AT_RENAME; the renames
// before it go through. As a crash or a power cut stops it, nothing of the
// program runs after.
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

int renames = 0;

void count() {
    const char *n = getenv("TVX_KILL_AT_RENAME");
    if (n && ++renames == atoi(n))
        raise(SIGKILL);
}

template <class F>
F next(const char *name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

EXPORT int rename(const char *from, const char *to) {
    count();
    static auto f = next<int (*)(const char *, const char *)>("rename");
    return f(from, to);
}

EXPORT int renameat(int from_dir, const char *from, int to_dir, const char *to) {
    count();
    static auto f = next<int (*)(int, const char *, int, const char *)>("renameat");
    return f(from_dir, from, to_dir, to);
}

EXPORT int renameat2(int from_dir, const char *from, int to_dir, const char *to, unsigned flags) {
    count();
    static auto f = next<int (*)(int, const char *, int, const char *, unsigned)>("renameat2");
    return f(from_dir, from, to_dir, to, flags);
}
