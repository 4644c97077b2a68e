// The driver's request queue, driver records between threads and the
// common path of every channel operation.
#include "drv_internal.h"
#include "drv_lock.h"
#include "tvxcore.h"

#include <cstring>
#include <vector>

namespace {

struct req_queue {
    dvr_req *buf = nullptr;
    int cap = 0;
    int count = 0;
    int w = 0;
    int r = 0;
    bool accepting = false;
};

req_queue g_queue;

plat_mutex *queue_mutex() {
    static plat_mutex *m = plat_mutex_create();
    return m;
}

bool lock_queue() { return drv_mutex_lock(queue_mutex(), "request queue"); }

}  // namespace

void req_queue_create(void) {
    if (!lock_queue()) return;
    // DRV_QUEUE_RESERVE slots are added past DRV_QUEUE_CAP. Only internal puts may use them.
    const int total = DRV_QUEUE_CAP + DRV_QUEUE_RESERVE;
    // A buffer that already exists is kept. A second create therefore only resets the indexes and
    // count, which discards any requests still queued, and reopens the queue for puts.
    if (!g_queue.buf) g_queue.buf = static_cast<dvr_req *>(k_calloc(total * int(sizeof(dvr_req))));
    g_queue.cap = total;
    g_queue.count = g_queue.w = g_queue.r = 0;
    g_queue.accepting = true;
    plat_mutex_unlock(queue_mutex());
}

void req_queue_close(void) {
    if (!lock_queue()) return;
    // Only puts check accepting, so requests already queued can still be taken with req_queue_get
    // after a close.
    g_queue.accepting = false;
    plat_mutex_unlock(queue_mutex());
}

void req_queue_free(void) {
    if (!lock_queue()) return;
    g_queue.accepting = false;
    if (g_queue.buf) k_free(g_queue.buf);
    g_queue.buf = nullptr;
    // Resetting count here makes later gets and counts see an empty queue. It also makes them fail
    // while buf is null.
    g_queue.count = g_queue.w = g_queue.r = 0;
    plat_mutex_unlock(queue_mutex());
}

bool req_queue_put(const dvr_req *r, bool internal) {
    if (!lock_queue()) return false;
    // For example, once count reaches DRV_QUEUE_CAP an outside put is refused. An internal put
    // still fits until count reaches cap, which is DRV_QUEUE_CAP + DRV_QUEUE_RESERVE, so records
    // from driver threads are not shut out by a queue filled from outside.
    const int limit = internal ? g_queue.cap : DRV_QUEUE_CAP;
    bool ok = g_queue.buf && g_queue.accepting && g_queue.count < limit;
    if (ok) {
        // The write index wraps to 0 only when it has reached cap, just before it is used. Between
        // calls it may equal cap.
        if (g_queue.w >= g_queue.cap) g_queue.w = 0;
        g_queue.buf[g_queue.w++] = *r;
        g_queue.count++;
    }
    plat_mutex_unlock(queue_mutex());
    return ok;
}

bool req_queue_get(dvr_req *out) {
    if (!lock_queue()) return false;
    // Gets ignore accepting, so a closed queue still drains.
    bool ok = g_queue.buf && g_queue.count > 0;
    if (ok) {
        if (g_queue.r >= g_queue.cap) g_queue.r = 0;
        *out = g_queue.buf[g_queue.r++];
        g_queue.count--;
    }
    plat_mutex_unlock(queue_mutex());
    return ok;
}

int req_queue_count(void) {
    if (!lock_queue()) return 0;
    int n = g_queue.buf ? g_queue.count : 0;
    plat_mutex_unlock(queue_mutex());
    return n;
}

namespace {

// Puts a record of the driver's own threads and wakes the manager. A full
// queue is tried again every 1 ms, waits times, while the manager runs.
bool put_record(int ch, int code, intptr_t a0, intptr_t a1, intptr_t a2, intptr_t a3,
                intptr_t a4, int waits) {
    dvr_req r;
    memset(&r, 0, sizeof r);
    r.ch = static_cast<uint16_t>(ch);
    r.code = static_cast<uint16_t>(code);
    r.arg[0] = a0;
    r.arg[1] = a1;
    r.arg[2] = a2;
    r.arg[3] = a3;
    r.arg[4] = a4;
    // With waits 0 this makes exactly one attempt. With 2000, used by put_mgr_record_wait, it
    // makes up to 2001 attempts with about 1 ms of sleep between them.
    for (int i = 0;; i++) {
        if (req_queue_put(&r, true)) {
            plat_post(ID_secs_mgr, TM_DRV_WAKE, 0, 0);
            return true;
        }
        // Retrying stops early once the manager id is cleared or a stop is requested, since
        // nothing would drain the queue.
        if (i >= waits || !ID_secs_mgr || drv_stop_req) break;
        plat_sleep(1);
    }
    Kprintf("!! request queue full : CH-%d code %d refused", ch, code);
    return false;
}

}  // namespace

bool put_mgr_record(int ch, int code, intptr_t a0, intptr_t a1, intptr_t a2, intptr_t a3,
                    intptr_t a4) {
    return put_record(ch, code, a0, a1, a2, a3, a4, 0);
}

bool put_mgr_record_wait(int ch, int code, intptr_t a0, intptr_t a1, intptr_t a2) {
    return put_record(ch, code, a0, a1, a2, 0, 0, 2000);
}

void drv_complete(const dvr_req *r, int status) {
    // The release store comes before the event is set. This pairs with the acquire load after the
    // wait in post_driver_request, so the waiter reads this status.
    if (r->status) __atomic_store_n(r->status, status, __ATOMIC_RELEASE);
    if (r->event) plat_event_set(static_cast<plat_event *>(r->event));
}

int post_driver_request(int ch, int code, int *status, intptr_t a0, intptr_t a1, intptr_t a2,
                        intptr_t a3, intptr_t a4) {
    int own = TVX_PENDING;
    const bool wait = (code & DRQ_WAIT) != 0;
    // With a null status, the code writes to and waits on the local own.
    if (!status) status = &own;
    const tvx_thid mgr = ID_secs_mgr;
    // With no manager thread, nothing is queued and the failure is reported at once.
    if (!mgr) {
        *status = TVX_FAILURE;
        return TVX_FAILURE;
    }
    dvr_req r;
    memset(&r, 0, sizeof r);
    r.ch = static_cast<uint16_t>(ch);
    r.code = static_cast<uint16_t>(code);
    r.status = status;
    r.arg[0] = a0;
    r.arg[1] = a1;
    r.arg[2] = a2;
    r.arg[3] = a3;
    r.arg[4] = a4;
    // Without DRQ_WAIT, the call returns as soon as the request is queued and the manager is
    // woken. Any result is later written through r.status by drv_complete.
    if (!wait) {
        if (!req_queue_put(&r)) {
            *status = TVX_FAILURE;
            return TVX_FAILURE;
        }
        plat_post(mgr, TM_DRV_WAKE, 0, 0);
        return TVX_OK;
    }
    plat_event *ev = plat_event_create(true, false);
    if (!ev) return TVX_FAILURE;
    r.event = ev;
    *status = TVX_PENDING;
    int result;
    // drv_running is checked only on the waiting path, so the code never starts an unbounded wait
    // when the driver is not running.
    if (!drv_running || !req_queue_put(&r)) {
        result = TVX_FAILURE;
    } else {
        plat_post(mgr, TM_DRV_WAKE, 0, 0);
        // The wait has no timeout. The result is whatever drv_complete stored, read with acquire
        // ordering.
        if (plat_event_wait(ev, PLAT_INFINITE) != PLAT_WAIT_OK) result = TVX_FAILURE;
        else result = __atomic_load_n(status, __ATOMIC_ACQUIRE);
    }
    plat_event_destroy(ev);
    return result;
}

// ---- Driver records ----------------------------------------------------------------

bool post_drv_record(tvx_thid thread, int code, void *data, int len, intptr_t a1, intptr_t a2,
                     int ch) {
    if (!thread) return false;
    // Once posted, the record belongs to the target thread, which frees it in take_drv_record or
    // take_received_block. It is freed here only when the post fails.
    drv_rec *rec = static_cast<drv_rec *>(k_calloc(sizeof(drv_rec)));
    rec->code = code;
    rec->data = data;
    rec->len = len;
    rec->a1 = a1;
    rec->a2 = a2;
    rec->ch = ch;
    if (!plat_post(thread, TM_DRV_RECORD, reinterpret_cast<tvx_wparam>(rec), 0)) {
        k_free(rec);
        return false;
    }
    return true;
}

int take_drv_record(drv_rec *out, plat_msg *msg, int timeout_ms) {
    plat_msg m;
    if (!plat_get(&m, timeout_ms)) {
        // On a timeout the caller's msg is zeroed, so its message field cannot be mistaken for a
        // leftover value.
        if (msg) memset(msg, 0, sizeof *msg);
        return DRV_NOT_RECORD;
    }
    if (msg) *msg = m;
    // A message that is not a record is still consumed. The caller gets it only through msg.
    if (m.message != TM_DRV_RECORD || !m.wparam) return DRV_NOT_RECORD;
    drv_rec *rec = reinterpret_cast<drv_rec *>(m.wparam);
    // The record is copied out and its heap block freed. Any data pointer it carries now belongs
    // to the caller.
    if (out) *out = *rec;
    k_free(rec);
    return 0;
}

// Messages taken while looking for a received block (a send, a close, a
// timer) go back on the thread's queue in their order, so none is lost;
// they do not use up the ten waits.
int take_received_block(drv_rec *out) {
    const size_t k_max_others = 256;
    std::vector<plat_msg> others;
    int got = 0;
    // The loop ends on a received block, on 10 empty polls of 10 ms each (about 100 ms with no
    // messages), or after 256 other messages.
    for (int waits = 0; waits < 10 && !got && others.size() < k_max_others;) {
        plat_msg m;
        if (!plat_get(&m, 10)) {
            waits++;
            continue;
        }
        if (m.message == TM_DRV_RECORD && m.wparam &&
            reinterpret_cast<drv_rec *>(m.wparam)->code == DRC_RECEIVED) {
            drv_rec *rec = reinterpret_cast<drv_rec *>(m.wparam);
            if (out) *out = *rec;
            k_free(rec);
            got = 1;
        } else {
            others.push_back(m);
        }
    }
    const tvx_thid self = plat_thread_id();
    // Other messages are posted back to this thread in the order taken. If a post fails, a
    // record's heap block is freed here.
    for (const plat_msg &m : others)
        if (!plat_post(self, m.message, m.wparam, m.lparam) && m.message == TM_DRV_RECORD)
            k_free(reinterpret_cast<void *>(m.wparam));
    return got;
}
