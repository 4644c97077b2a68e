// The info queue: a ring of entries under its own mutex, through which the
// log window hands lines to its view thread. The same mutex serialises
// every write to the log file.
#ifndef S_CLIST_H
#define S_CLIST_H

#include <cstdint>

struct TInfoEntry {
    intptr_t kind;   // 1 = text
    void *data;      // kind 1: a text from SafeAllocMem
};

const int kInfoQueueCapacity = 10000;

void InfoQueueInit();
// Takes the queue's mutex (see LockGuarded); the platform's wait result.
int InfoQueueLock();
// Takes the queue's mutex within ms at most; PLAT_WAIT_OK when taken.
int InfoQueueLockFor(int ms);
void InfoQueueUnlock();
// 0 stored, 2 full, -1 when the mutex could not be taken.
int InfoQueuePut(const TInfoEntry &entry);
// 0 an entry taken, 1 empty (entry untouched), -1 when the mutex could not be taken.
int InfoQueueGet(TInfoEntry &entry);

#endif
