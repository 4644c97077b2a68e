// Model memory: allocations that never fail for the caller (a failed heap
// request is logged and retried after a pause), and the plain GUI helpers.
#include "defint.h"
#include "tvxplat.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const int kMallocPauseMs = 5000;
const int kCallocPauseMs = 15000;
const int kReallocSlack = 100;

std::atomic<int64_t> g_allocs{0};
std::atomic<int64_t> g_frees{0};
std::atomic<int> g_fail_next{0};
std::atomic<int> g_pause_override{-1};

// Set while a thread logs an allocation failure: the log line needs a block
// itself, and a failure of that request must not log again (endless nesting).
thread_local bool t_logging_failure = false;

bool take_forced_failure() {
    int n = g_fail_next.load();
    while (n > 0) {
        if (g_fail_next.compare_exchange_weak(n, n - 1))
            return true;
    }
    return false;
}

size_t heap_size(int size) { return size > 0 ? (size_t)size : 1; }

void retry_pause(int normal_ms) {
    int ms = g_pause_override.load();
    plat_sleep(ms >= 0 ? ms : normal_ms);
}

void count_alloc(void *p) {
    if (p)
        g_allocs.fetch_add(1);
}

void count_free(void *p) {
    if (p)
        g_frees.fetch_add(1);
}

}  // namespace

namespace {

// Runs alloc until it gives a block; each failure is logged with format
// (which may use the size) and followed by a pause.
template <class Alloc> void *with_retry(Alloc alloc, const char *format, int size, int pause_ms) {
    for (;;) {
        void *p = take_forced_failure() ? nullptr : alloc();
        if (p)
            return p;
        if (!t_logging_failure) {
            t_logging_failure = true;
            Kprintf(format, size);
            t_logging_failure = false;
        }
        retry_pause(pause_ms);
    }
}

}  // namespace

void *k_malloc(int size) {
    void *p = with_retry([&] { return malloc(heap_size(size)); }, " !!!!! --- malloc Failed size=%d",
                         size, kMallocPauseMs);
    count_alloc(p);
    return p;
}

void *k_calloc(int size) {
    void *p = with_retry([&] { return calloc(1, heap_size(size)); }, "CALLOC error", size,
                         kCallocPauseMs);
    count_alloc(p);
    return p;
}

void *k_realloc(void *block, int size) {
    size_t want = (size > 0 ? (size_t)size : 0) + kReallocSlack;
    void *p = with_retry([&] { return realloc(block, want); }, " !!!!! --- realloc Failed size=%d",
                         size, kMallocPauseMs);
    if (!block)
        count_alloc(p);
    return p;
}

void k_free(void *block) {
    if (!block)
        return;
    count_free(block);
    free(block);
}

void **k_free_ptr(void **block) {
    if (block && *block) {
        k_free(*block);
        *block = nullptr;
    }
    return block;
}

void x_free_mem(void *block) { k_free(block); }

void API_ck_realloc(void **block, int *capacity, int need) {
    if (*capacity < need) {
        *block = k_realloc(*block, need);
        *capacity = need;
    }
}

char *k_strdup(const char *s) {
    if (!s)
        return nullptr;
    size_t n = strlen(s) + 1;
    char *d = (char *)k_malloc((int)n);
    memcpy(d, s, n);
    return d;
}

void *API_malloc(int size) {
    void *p = calloc(1, heap_size(size));
    count_alloc(p);
    return p;
}

void *API_realloc(void *block, int size) {
    void *p = realloc(block, size > 0 ? (size_t)size : 0);
    if (p && !block)
        count_alloc(p);
    if (!p && block && size <= 0)
        count_free(block);  // realloc to 0 released it
    return p;
}

void API_free(void *block) { k_free(block); }

namespace {

// A "Name:   value kB" field of a /proc status file, in kB; -1 when absent.
long long proc_field_kb(const char *file, const char *name) {
    FILE *f = plat_fopen_plain(file);
    if (!f)
        return -1;
    char line[256];
    long long value = -1;
    size_t len = strlen(name);
    while (fgets(line, sizeof line, f)) {
        if (strncmp(line, name, len) == 0 && line[len] == ':') {
            value = strtoll(line + len + 1, nullptr, 10);
            break;
        }
    }
    fclose(f);
    return value;
}

}  // namespace

void X_MemoryStatus(void) {
    long long total = proc_field_kb("/proc/meminfo", "MemTotal");
    long long avail = proc_field_kb("/proc/meminfo", "MemAvailable");
    int load = 0;
    if (total > 0 && avail >= 0 && avail <= total)
        load = (int)(100 - avail * 100 / total);
    // Free user address space: a 47-bit space less what the process maps.
    long long used = proc_field_kb("/proc/self/status", "VmSize");
    long long space = (1LL << 47) - (used > 0 ? used * 1024 : 0);
    int free_user = space > INT_MAX ? INT_MAX : (int)space;
    Kprintf("Load=%d%% free(user)=%d", load, free_user);
}

void PrintMalloc(void) {}

void k_heap_counts(int64_t *allocs, int64_t *frees) {
    if (allocs)
        *allocs = g_allocs.load();
    if (frees)
        *frees = g_frees.load();
}

void k_heap_test_fail(int count, int pause_ms) {
    g_pause_override.store(pause_ms);
    g_fail_next.store(count > 0 ? count : 0);
}
