// Allocation and release serialised by one process-wide mutex, for memory
// that crosses threads in the GUI (log lines and their queue nodes).
#ifndef S_MALLOC_H
#define S_MALLOC_H

#include <cstddef>

// A zero-filled block of size bytes.
void *SafeAllocMem(size_t size);
void SafeFreeMem(void *block);

struct plat_mutex;
// Takes a mutex of these units: waits up to slice_ms at a time and, when a
// wait runs out, notes it once and keeps waiting, so the guarded data is
// never touched unguarded. Returns false only when the wait failed outright.
const int kMutexWaitMs = 20000;
bool LockGuarded(plat_mutex *m, const char *what, int slice_ms = kMutexWaitMs);

#endif
