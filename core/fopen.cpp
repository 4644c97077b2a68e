// Open-file slots of a project: files that scenario programs opened, each
// slot with its own mutex, and plain file wrappers for the GUI.
#include "defint.h"
#include "tvxplat.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

std::atomic<int> g_wait_ms{FOPEN_WAIT_MS};

bool slot_ok(int slot) { return slot >= 0 && slot < PRJ_FOPEN_MAX; }

// Slots of a project are taken and freed one at a time, so two threads
// opening at once never share one.
std::mutex slot_lock[PRJ_TAB_SIZE];

}  // namespace

void fopen_test_wait(int ms) { g_wait_ms = ms < 0 ? FOPEN_WAIT_MS : ms; }

int API_add_fopen(int prj, FILE *file) {
    prj_blk *p = prj_block(prj);
    if (!p)
        return -1;
    std::lock_guard<std::mutex> lk(slot_lock[prj]);
    for (int i = 0; i < PRJ_FOPEN_MAX; i++) {
        if (p->fopen_file[i])
            continue;
        p->fopen_file[i] = file;
        if (p->fopen_mutex[i])
            plat_mutex_destroy(p->fopen_mutex[i]);
        p->fopen_mutex[i] = plat_mutex_create();
        return i;
    }
    return -1;
}

int API_erase_fopen(int prj, FILE *file) {
    prj_blk *p = prj_block(prj);
    if (!p || !file)
        return -1;
    std::lock_guard<std::mutex> lk(slot_lock[prj]);
    for (int i = 0; i < PRJ_FOPEN_MAX; i++) {
        if (p->fopen_file[i] != file)
            continue;
        p->fopen_file[i] = nullptr;
        if (p->fopen_mutex[i])
            plat_mutex_destroy(p->fopen_mutex[i]);
        p->fopen_mutex[i] = nullptr;
        return 0;
    }
    return -1;
}

FILE *API_get_fopen(int prj, int slot) {
    prj_blk *p = prj_block(prj);
    if (!p || !slot_ok(slot) || !p->fopen_file[slot] || !p->fopen_mutex[slot])
        return nullptr;
    int r = plat_mutex_lock(p->fopen_mutex[slot], g_wait_ms.load());
    // A wait that runs out gives no file: the owner is still using it.
    if (r != PLAT_WAIT_OK && r != PLAT_WAIT_ABANDONED)
        return nullptr;
    return p->fopen_file[slot];
}

void API_rls_fopen_mutex(int prj, int slot) {
    prj_blk *p = prj_block(prj);
    if (!p || !slot_ok(slot) || !p->fopen_file[slot] || !p->fopen_mutex[slot])
        return;
    plat_mutex_unlock(p->fopen_mutex[slot]);
}

int API_src_fopen_file(int prj, const char *name) {
    prj_blk *p = prj_block(prj);
    if (!p || !name)
        return -1;
    for (int i = 0; i < PRJ_FOPEN_MAX; i++)
        if (p->fopen_name[i] && same_text_nocase(p->fopen_name[i], name))
            return i;
    return -1;
}

FILE *API_fopen(const char *path, const char *mode) { return plat_fopen(path, mode); }

int API_fclose(FILE *file) { return file ? fclose(file) : EOF; }

char *API_fgets(char *buffer, int size, FILE *file) {
    return file ? fgets(buffer, size, file) : nullptr;
}

void free_fopen_slots(prj_blk *p) {
    for (int i = 0; i < PRJ_FOPEN_MAX; i++) {
        if (p->fopen_file[i])
            fclose(p->fopen_file[i]);
        p->fopen_file[i] = nullptr;
        k_free_ptr((void **)&p->fopen_name[i]);
        if (p->fopen_mutex[i])
            plat_mutex_destroy(p->fopen_mutex[i]);
        p->fopen_mutex[i] = nullptr;
        k_free_ptr((void **)&p->msopen_name[i]);
        if (p->msopen_mutex[i])
            plat_mutex_destroy(p->msopen_mutex[i]);
        p->msopen_mutex[i] = nullptr;
    }
    p->report_file.stream = nullptr;
}
