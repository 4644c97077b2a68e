// Mailslot commands and the project's open-mailslot slots: a program unit
// creates a mailslot and reads what other processes write into it, or
// opens another one and writes into it.
#include "cmd_procs.h"
#include "tvxplat.h"

#include <string.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace {

// MS_WAIT_MS bounds how long get_msopen waits for a slot's mutex. MS_BUF is the read buffer; one
// byte of it is kept for the terminating zero, so at most 65535 message bytes come back.
#define MS_WAIT_MS 1000
#define MS_BUF 65536

// Pause between MS_OPEN's tries in ms. Only mslot_test_retry changes it, and it is read on each
// try, so a change takes effect at the next wait.
std::atomic<int> retry_ms{10000};

// Slots of a project are taken and freed one at a time.
std::mutex ms_lock[PRJ_RUN_MAX];

prj_blk *ms_block(int prj) { return (prj >= 0 && prj < PRJ_RUN_MAX) ? prj_tab[prj] : nullptr; }

// A slot counts as open only when it has both a handle and a mutex. An id outside
// 0..PRJ_FOPEN_MAX-1, or a null block, is never open.
bool ms_slot(prj_blk *p, int id) {
    return p && id >= 0 && id < PRJ_FOPEN_MAX && p->msopen_handle[id] && p->msopen_mutex[id];
}

// Code 0 reports success with no text. Any other code reports -1 with a message holding word and
// code, in a 64-byte block handed to set_cmd_result.
int ms_result(int prj, prj_blk *blk, int pu, const char *word, int code) {
    if (code == 0) {
        set_cmd_result(blk, prj, pu, 0, nullptr);
        return 0;
    }
    char *text = (char *)k_malloc(64);
    snprintf(text, 64, "    !! %s : mailslot error ei = %d", word, code);
    set_cmd_result(blk, prj, pu, -1, text);
    return -1;
}

bool stopped(prj_blk *blk) { return blk->run_state == 1; }

}  // namespace

extern "C" {

// Takes the first slot with no handle and gives it a fresh mutex, destroying any mutex left there,
// then returns its index. Returns -1 for a bad project, a zero handle or a full table.
int add_msopen(int prj, intptr_t handle) {
    prj_blk *p = ms_block(prj);
    if (!p || !handle)
        return -1;
    std::lock_guard<std::mutex> lk(ms_lock[prj]);
    for (int i = 0; i < PRJ_FOPEN_MAX; i++) {
        if (p->msopen_handle[i])
            continue;
        p->msopen_handle[i] = handle;
        if (p->msopen_mutex[i])
            plat_mutex_destroy(p->msopen_mutex[i]);
        p->msopen_mutex[i] = plat_mutex_create();
        return i;
    }
    return -1;
}

// Frees the first slot holding this handle value and destroys its mutex. The handle itself is not
// closed here.
int erase_msopen(int prj, intptr_t handle) {
    prj_blk *p = ms_block(prj);
    if (!p || !handle)
        return -1;
    std::lock_guard<std::mutex> lk(ms_lock[prj]);
    for (int i = 0; i < PRJ_FOPEN_MAX; i++) {
        if (p->msopen_handle[i] != handle)
            continue;
        p->msopen_handle[i] = 0;
        if (p->msopen_mutex[i])
            plat_mutex_destroy(p->msopen_mutex[i]);
        p->msopen_mutex[i] = nullptr;
        return 0;
    }
    return -1;
}

// On success the slot's mutex stays locked for the caller, who must call rls_msopen_mutex with the
// same id when done. An abandoned mutex counts as taken.
intptr_t get_msopen(int prj, int id) {
    prj_blk *p = ms_block(prj);
    if (!ms_slot(p, id))
        return 0;
    int r = plat_mutex_lock(p->msopen_mutex[id], MS_WAIT_MS);
    // A wait that runs out gives no handle: its owner still uses it.
    if (r != PLAT_WAIT_OK && r != PLAT_WAIT_ABANDONED)
        return 0;
    return p->msopen_handle[id];
}

void rls_msopen_mutex(int prj, int id) {
    prj_blk *p = ms_block(prj);
    if (ms_slot(p, id))
        plat_mutex_unlock(p->msopen_mutex[id]);
}

// Compares without case against the stored names. SIM_msopen stores the full mailslot path, so
// name must carry the same prefix.
int src_msopen_mslot(int prj, const char *name) {
    prj_blk *p = ms_block(prj);
    if (!p || !name)
        return -1;
    for (int i = 0; i < PRJ_FOPEN_MAX; i++)
        if (p->msopen_name[i] && same_text_nocase(p->msopen_name[i], name))
            return i;
    return -1;
}

}  // extern "C"

void mslot_test_retry(int ms) { retry_ms = ms < 0 ? 10000 : ms; }

// Closes every open handle of the project and clears its slot, name and mutex. It does not take
// the slot mutexes while doing so.
void close_project_mailslots(prj_blk *blk) {
    for (int i = 0; i < PRJ_FOPEN_MAX; i++) {
        if (!blk->msopen_handle[i])
            continue;
        plat_mslot_close(blk->msopen_handle[i]);
        blk->msopen_handle[i] = 0;
        k_free_ptr((void **)&blk->msopen_name[i]);
        if (blk->msopen_mutex[i])
            plat_mutex_destroy(blk->msopen_mutex[i]);
        blk->msopen_mutex[i] = nullptr;
    }
}

CMD_PROC(SIM_msopen) {
    (void)argc;
    (void)fid;
    std::string name = text_arg(prj, pu, argv, 0);
    int mode = arg_int_or(prj, pu, argv, 1, 0);
    // Example: name abc gives the path \\.\mailslot\abc.
    std::string path = "\\\\.\\mailslot\\" + name;
    Kprintf("   msopen mslot name=%s  %s", name.c_str(), mode == 0 ? "read mode" : "write mode");
    plat_mslot h = 0;
    // Mode 1 opens a mailslot that another process created, and keeps trying until it opens or the
    // project stops. Any other mode creates one here to read from.
    if (mode == 1) {
        while (!stopped(blk)) {
            h = plat_mslot_open(path.c_str());
            if (h)
                break;
            Kprintf("    ? mailslot %s が開けません。", name.c_str());
            Kprintf("    10秒後ﾘﾄﾗｲします。");
            // The pause is cut into 10 ms sleeps so a stop is seen within about 10 ms; with
            // retry_ms at 10000 that is 1000 sleeps.
            for (int k = 0; k < retry_ms / 10 && !stopped(blk); k++)
                plat_sleep(10);
        }
    } else {
        h = plat_mslot_create(path.c_str());
    }
    if (!h)
        return ms_result(prj, blk, pu, "MS_OPEN", 1);
    // When no slot is free the handle is closed again, so nothing stays open without a slot.
    int slot = add_msopen(prj, h);
    if (slot < 0) {
        plat_mslot_close(h);
        return ms_result(prj, blk, pu, "MS_OPEN", 1);
    }
    k_free(blk->msopen_name[slot]);
    blk->msopen_name[slot] = dup_text(path);
    // The slot index goes back into argument 2. It is the id that MS_CLOSE, MS_READ and MS_WRITE
    // take as argument 0.
    arg_store_int(prj, pu, 2, slot);
    return ms_result(prj, blk, pu, "MS_OPEN", 0);
}

CMD_PROC(SIM_msclose) {
    (void)argc;
    (void)fid;
    int id = arg_int_or(prj, pu, argv, 0, 0);
    // If the id is not open, or its mutex stays held past MS_WAIT_MS, MS_CLOSE does nothing and
    // still returns 0.
    intptr_t h = get_msopen(prj, id);
    if (!h)
        return 0;
    plat_mslot_close(h);
    k_free_ptr((void **)&blk->msopen_name[id]);
    // The mutex is released first, because erase_msopen destroys it next.
    rls_msopen_mutex(prj, id);
    erase_msopen(prj, h);
    return 0;
}

CMD_PROC(SIM_msread) {
    (void)fid, (void)argc;
    int id = arg_int_or(prj, pu, argv, 0, 0);
    intptr_t h = get_msopen(prj, id);
    if (!h)
        return ms_result(prj, blk, pu, "MS_READ", 1);
    std::vector<char> buf(MS_BUF, 0);
    int code = 0;
    // Polls every 100 ms until a message waits. If the project stops first, code stays 0 and no
    // variable is written.
    while (!stopped(blk)) {
        int size = -1, waiting = 0;
        if (!plat_mslot_info(h, &size, &waiting)) {
            Kprintf("    GetMailSlotInfo err");
            code = 4;
            break;
        }
        if (!waiting) {
            plat_sleep(100);
            continue;
        }
        // A message that does not fit is taken off and refused.
        int n = plat_mslot_read(h, buf.data(), MS_BUF - 1);
        if (n < 0) {
            code = 4;
            break;
        }
        // n is at most MS_BUF - 1, so the zero always fits.
        buf[(size_t)n] = 0;
        // Argument 2 gets the byte count. Argument 1's variable gets the bytes plus a zero,
        // starting at its element's byte offset.
        arg_store_int(prj, pu, 2, n);
        var_view v;
        int index = 0;
        if (arg_var(prj, pu, 1, &v, &index))
            store_var_bytes(&v, index, index * v.elen, buf.data(), n, false);
        break;
    }
    rls_msopen_mutex(prj, id);
    return ms_result(prj, blk, pu, "MS_READ", code);
}

CMD_PROC(SIM_mswrite) {
    (void)fid, (void)argc;
    int id = arg_int_or(prj, pu, argv, 0, 0);
    int len = arg_int_or(prj, pu, argv, 2, 0);
    intptr_t h = get_msopen(prj, id);
    if (!h)
        return ms_result(prj, blk, pu, "MS_WRITE", 1);
    // Never more than the data argument holds.
    var_view v;
    int index = 0;
    std::string literal;
    const char *data = argc > 1 ? (const char *)argv[1] : nullptr;
    int64_t avail = 0;
    if (arg_var(prj, pu, 1, &v, &index)) {
        // For a STRLIST, the text of argument 1 bounds the length. For any other variable it is
        // the bytes from the element to the end; for example, an INT16 array of 10 at index 4
        // gives 12 bytes.
        avail = v.dtype == DT_STRLIST ? (data ? (int64_t)strlen(data) : 0)
                                      : (int64_t)(v.count - index) * v.elen;
    } else if (data) {
        literal = text_arg(prj, pu, argv, 1);
        data = literal.c_str();
        avail = (int64_t)literal.size();
    }
    // No data, a negative len or a len above avail refuses the write with code 3. A len of 0 with
    // data is passed on.
    bool ok = data && len >= 0 && len <= avail && plat_mslot_write(h, data, len);
    rls_msopen_mutex(prj, id);
    return ms_result(prj, blk, pu, "MS_WRITE", ok ? 0 : 3);
}
