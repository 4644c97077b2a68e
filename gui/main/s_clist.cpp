/*
 * Implements the info queue as a ring of pointers guarded by one lazily created mutex. Put copies
 * an entry into a node from SafeAllocMem and stores the node's address. Get copies the entry back
 * out and frees the node. Only the entry's fields are copied, never the text its data points to.
 */
#include "s_clist.h"

#include "s_malloc.h"
#include "s_mlist.h"
#include "tvxplat.h"

namespace {

// Until InfoQueueInit the ring has no room: lines reach the file only.
TRing g_ring;

// The mutex is created on first use, so locking works whether or not InfoQueueInit has run.
plat_mutex *queueMutex() {
    static plat_mutex *m = plat_mutex_create();
    return m;
}

}  // namespace

void InfoQueueInit() {
    InfoQueueLock();
    // A second init keeps the existing ring and its entries.
    if (g_ring.capacity == 0)
        RingInit(g_ring, kInfoQueueCapacity);
    InfoQueueUnlock();
}

int InfoQueueLock() { return LockGuarded(queueMutex(), "info queue") ? PLAT_WAIT_OK : PLAT_WAIT_FAILED; }

// An abandoned mutex counts as taken.
int InfoQueueLockFor(int ms) {
    int r = plat_mutex_lock(queueMutex(), ms);
    return r == PLAT_WAIT_ABANDONED ? PLAT_WAIT_OK : r;
}

void InfoQueueUnlock() { plat_mutex_unlock(queueMutex()); }

int InfoQueuePut(const TInfoEntry &entry) {
    if (InfoQueueLock() != PLAT_WAIT_OK)
        return -1;
    TInfoEntry *node = static_cast<TInfoEntry *>(SafeAllocMem(sizeof(TInfoEntry)));
    *node = entry;
    int r = RingPut(g_ring, reinterpret_cast<intptr_t>(node));
    // A node the ring refuses is freed here, so the ring owns only the nodes it stored.
    if (r != 0)
        SafeFreeMem(node);
    InfoQueueUnlock();
    return r;
}

int InfoQueueGet(TInfoEntry &entry) {
    if (InfoQueueLock() != PLAT_WAIT_OK)
        return -1;
    TInfoEntry *node = reinterpret_cast<TInfoEntry *>(RingGet(g_ring));
    int r = 1;
    if (node) {
        entry = *node;
        SafeFreeMem(node);
        r = 0;
    }
    InfoQueueUnlock();
    return r;
}
