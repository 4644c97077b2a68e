/*
 * Serialises calloc and free behind one process-wide mutex taken through LockGuarded; if that lock
 * fails, the allocation or free still runs after a message, with no unlock afterwards.
 */
#include "s_malloc.h"

#include "dialogs.h"
#include "tvxplat.h"

#include <cstdio>
#include <cstdlib>

namespace {

plat_mutex *allocMutex() {
    // Function-local static, so it is created once, on first use, even when the first calls come
    // at the same time.
    static plat_mutex *m = plat_mutex_create();
    return m;
}

}  // namespace

bool LockGuarded(plat_mutex *m, const char *what, int slice_ms) {
    bool noted = false;
    for (;;) {
        int r = plat_mutex_lock(m, slice_ms);
        if (r == PLAT_WAIT_OK || r == PLAT_WAIT_ABANDONED)
            return true;
        // A timeout loops again without limit; any other result ends the wait with false.
        if (r != PLAT_WAIT_TIMEOUT)
            return false;
        // The processing log itself needs these mutexes: note it on stderr.
        if (!noted)
            fprintf(stderr, "talvex: %s mutex busy for %d ms, still waiting\n", what, slice_ms);
        noted = true;
    }
}

void *SafeAllocMem(size_t size) {
    plat_mutex *m = allocMutex();
    bool locked = LockGuarded(m, "allocation");
    if (!locked)
        ShowMessage("AllocMem Mutex Error");
    // A size of 0 becomes 1, so a zero-byte request still gets its own block.
    void *block = calloc(1, size ? size : 1);
    if (locked)
        plat_mutex_unlock(m);
    return block;
}

void SafeFreeMem(void *block) {
    plat_mutex *m = allocMutex();
    bool locked = LockGuarded(m, "allocation");
    if (!locked)
        ShowMessage("FreeMem Mutex Error");
    free(block);
    if (locked)
        plat_mutex_unlock(m);
}
