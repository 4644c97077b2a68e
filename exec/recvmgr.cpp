// Receive manager: one service thread per opened channel hands each
// received message to one taker (a designated wait, the scenario-test hook,
// a plain wait) or keeps it among the 16 newest unclaimed messages.
#include "exec_int.h"
#include "recvmgr.h"
#include "tvxcomm.h"
#include "tvxplat.h"

#include <string.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <string>

namespace {

const int CH_FIRST = 1, CH_LAST = 8;
const int LOCK_WAIT_MS = 5000;
const int STOP_WAIT_MS = 10000;

// One registered wait. Its table slot owns it from add_request until complete() frees it. The
// caller keeps ownership of the event, the buffer and the out words.
struct rcv_request {
    uint32_t thread_id;
    plat_event *event;
    int32_t timeout_s;
    // Counts down once per idle poll in tick(), and the wait ends with 15 below 1. It is only used
    // when timeout_s is not 0.
    int32_t ticks_left;
    // deliver() may write up to max_msg_size bytes here.
    uint8_t *buffer;
    int32_t *length_out;
    int32_t *result_out;
    int32_t prj;
    int32_t pu;
    int32_t kind;               // 0 plain, 1 designated
    int32_t def_index;
    char *item_value[3];
    // -1 marks an unused condition, and so does a null item_value.
    int32_t item_index[3];
};

// A queued message in an in_use entry owns its k_malloc buffer. The buffer is freed when the
// message is given, pushed out or cleared.
struct rcv_queue_entry {
    int32_t in_use;
    uint8_t *buffer;
    int32_t length;
};

// One run of a channel's service: its own wait table, so that a service
// that CLOSE stopped never touches the table of the next run.
struct service_run {
    // stop is set under rcv_lock by stop_service. ended is set by the service as its very last
    // step, and stop_service polls it without the lock.
    std::atomic<bool> stop{false};
    std::atomic<bool> ended{false};
    rcv_request *table[RCV_WAITS] = {};
    int ch = 0, prj = 0;
};

struct channel_state {
    // Shared so that the thread's lambda keeps its run alive after stop_service or a new start
    // replaces this pointer.
    std::shared_ptr<service_run> run;   // the running service, or none
    // Index 0 holds the newest message. compact_queue keeps in-use entries packed at the front in
    // age order.
    rcv_queue_entry queue[RCV_QUEUE] = {};
};

channel_state chans[CH_LAST + 1];
// Read without the lock. 0 means none or stopping, all ones means ended or failed to start, and
// any other value is the service's thread id. Index 0 is never a channel.
std::atomic<uint32_t> service_word[CH_LAST + 1];
// Recursive, so that helpers called with the lock held may take it again.
std::recursive_mutex rcv_lock;
std::atomic<bool> tables_ready{false};

bool ch_ok(int ch) { return ch >= CH_FIRST && ch <= CH_LAST; }

// Waits for the table lock up to LOCK_WAIT_MS by polling: a plain try-lock
// is what every checking tool sees, unlike the timed one.
bool lock_within(std::recursive_mutex &m, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!m.try_lock()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}

// When the lock is not had within LOCK_WAIT_MS, held stays false and callers skip all table work.
struct rcv_guard {
    bool held;
    rcv_guard() : held(lock_within(rcv_lock, LOCK_WAIT_MS)) {
        if (!held)
            Kprintf("    !! receive table lock time-out");
    }
    ~rcv_guard() {
        if (held)
            rcv_lock.unlock();
    }
};

void free_request(rcv_request *r) {
    for (char *&v : r->item_value)
        k_free_ptr((void **)&v);
    k_free(r);
}

// The result is written before the event is set, so a woken waiter reads it. The slot is emptied
// first, so the freed request is never reached again.
void complete(rcv_request *&slot, int code) {
    rcv_request *r = slot;
    slot = nullptr;
    *r->result_out = code;
    plat_event_set(r->event);
    free_request(r);
}

void deliver(rcv_request *&slot, const uint8_t *msg, int len) {
    // A longer message is cut. With max_msg_size 65536, a 70000-byte message delivers 65536 bytes.
    int n = len < max_msg_size ? len : max_msg_size;
    memcpy(slot->buffer, msg, (size_t)n);
    *slot->length_out = n;
    complete(slot, 0);
}

bool is_primary(const uint8_t *msg, int len) { return len >= MSG_HEAD_LEN && (msg[3] & 1); }

// Whether a designated wait takes the message.
bool designated_takes(const rcv_request *r, const uint8_t *msg, int len) {
    // Only designated waits are considered, and only for primary messages (flag bit 0 of header
    // byte 3).
    if (r->kind != 1 || !is_primary(msg, len))
        return false;
    int slot = -1;
    // The message must resolve to exactly the wait's definition index.
    if (SearchSECSMsg(r->prj, r->pu, msg, len, &slot) < 0 || slot != r->def_index)
        return false;
    const smsg_info *def = get_smsg_info_ptr_by_ix(r->prj, 0, r->def_index);
    int conditions = 0;
    // The conditions are alternatives. With values on items 0 and 2, a match on item 2 alone takes
    // the message. With no values set, the definition match alone is enough.
    for (int i = 0; i < 3; i++) {
        if (r->item_index[i] == -1 || !r->item_value[i])
            continue;
        conditions++;
        if (item_value_matches(item_at_index(def, r->item_index[i]), msg, len, r->item_value[i],
                               false))
            return true;
    }
    return conditions == 0;
}

// The first designated taker, else the lowest plain wait; -1 none.
int find_taker(service_run *run, const uint8_t *msg, int len, bool designated_only) {
    // Designated waits are tried first, in slot order. Plain waits are tried only when
    // designated_only is false.
    for (int i = 0; i < RCV_WAITS; i++)
        if (run->table[i] && designated_takes(run->table[i], msg, len))
            return i;
    if (designated_only)
        return -1;
    for (int i = 0; i < RCV_WAITS; i++)
        if (run->table[i] && run->table[i]->kind == 0)
            return i;
    return -1;
}

void compact_queue(channel_state &c) {
    int k = 0;
    for (int i = 0; i < RCV_QUEUE; i++)
        if (c.queue[i].in_use)
            c.queue[k++] = c.queue[i];
    for (; k < RCV_QUEUE; k++)
        c.queue[k] = rcv_queue_entry();
}

// Offers the queued messages, oldest first, to the waits; the number given.
int match_queued(channel_state &c, service_run *run) {
    if (!run)
        return 0;
    int given = 0;
    // Walks from the back because index 0 is newest, so the oldest is offered first.
    for (int i = RCV_QUEUE - 1; i >= 0; i--) {
        rcv_queue_entry &e = c.queue[i];
        if (!e.in_use)
            continue;
        int t = find_taker(run, e.buffer, e.length, false);
        if (t < 0)
            continue;
        deliver(run->table[t], e.buffer, e.length);
        k_free(e.buffer);
        e = rcv_queue_entry();
        given++;
    }
    compact_queue(c);
    return given;
}

void queue_unclaimed(channel_state &c, const uint8_t *msg, int len) {
    // With all 16 entries in use, a 17th message frees the oldest one at the back before the
    // others shift down.
    rcv_queue_entry &last = c.queue[RCV_QUEUE - 1];
    if (last.in_use)
        k_free(last.buffer);
    for (int i = RCV_QUEUE - 1; i > 0; i--)
        c.queue[i] = c.queue[i - 1];
    rcv_queue_entry &e = c.queue[0];
    // Allocates at least 1 byte, so a zero length still gets a buffer.
    e.buffer = (uint8_t *)k_malloc(len > 0 ? len : 1);
    memcpy(e.buffer, msg, (size_t)len);
    e.length = len;
    e.in_use = 1;
}

// 1 when a plain wait took it (the service pauses), else 0.
int dispatch(channel_state &c, service_run *run, int prj, const uint8_t *msg, int len) {
    // Order of takers: a matching designated wait, then the scenario-test hook for primary
    // messages (0 means it consumed the message), then the lowest plain wait, else the queue.
    int t = find_taker(run, msg, len, true);
    if (t >= 0) {
        deliver(run->table[t], msg, len);
        return 0;
    }
    if (is_primary(msg, len) && XAPI_x_rcvck(prj, (unsigned char *)msg, len) == 0)
        return 0;
    for (int i = 0; i < RCV_WAITS; i++) {
        if (run->table[i] && run->table[i]->kind == 0) {
            deliver(run->table[i], msg, len);
            return 1;
        }
    }
    queue_unclaimed(c, msg, len);
    return 0;
}

void wake(service_run *run, int code, int kind) {
    for (auto &slot : run->table)
        if (slot && (kind == -1 || slot->kind == kind))
            complete(slot, code);
}

// Runs after each idle poll. Waits with timeout_s 0, which includes every plain wait, never
// expire. Expired waits end with 15.
void tick(service_run *run) {
    for (auto &slot : run->table) {
        if (!slot || slot->timeout_s == 0)
            continue;
        if (--slot->ticks_left < 1)
            complete(slot, 15);
    }
}

// Each pass offers queued messages, ends if the project state is -1, then polls. On a received
// message it dispatches under the lock, and pauses after a hand-over.
void service_body(std::shared_ptr<service_run> run) {
    int ch = run->ch, prj = run->prj;
    // Falls back to 65536 bytes when max_msg_size is not positive.
    int size = max_msg_size > 0 ? max_msg_size : 65536;
    uint8_t *buf = (uint8_t *)k_malloc(size);
    channel_state &c = chans[ch];
    while (!run->stop) {
        int given;
        {
            rcv_guard g;
            // Without the lock this pass simply offers nothing.
            given = g.held ? match_queued(c, run.get()) : 0;
        }
        if (given)
            plat_sleep(10);
        if (XAPI_get_prj_state(prj) == -1)
            break;
        int len = 0;
        if (TVX_RecvCk(ch, &len) == 0) {
            plat_sleep(10);
            rcv_guard g;
            if (g.held)
                tick(run.get());
            continue;
        }
        len = 0;
        int rc = TVX_Recv(ch, buf, size, &len, nullptr);
        int pause = 0;
        {
            rcv_guard g;
            // A message received while stopping, or while the lock cannot be had, is dropped.
            if (!g.held || run->stop)
                continue;  // no table to give it to: dropped
            // Only messages with a full header that fit the buffer are dispatched. A good rc with
            // a short or oversized length does nothing.
            if (rc == 0 && len >= MSG_HEAD_LEN && len <= size) {
                if (match_queued(c, run.get()))
                    pause = 10;
                if (dispatch(c, run.get(), prj, buf, len))
                    pause = 5;
            } else if (rc == 13) {
                // Code 13 ends only the plain waits. Any other failing code ends every wait with
                // that code.
                wake(run.get(), 13, 0);
            } else if (rc != 0) {
                wake(run.get(), rc, -1);
            }
        }
        if (pause)
            plat_sleep(pause);
    }
    k_free(buf);
    {
        // Unbounded here, unlike rcv_guard, so remaining waits are always released with -1.
        std::lock_guard<std::recursive_mutex> lk(rcv_lock);
        wake(run.get(), -1, -1);
        // A newer start may already own the channel, so only this run's own entry is cleared.
        if (c.run == run) {
            c.run.reset();
            service_word[ch] = 0xFFFFFFFFu;
        }
    }
    Kprintf("    ( end of recv service CH-%d )", ch);
    // Set last, after the final use of chans, so stop_service returns only once the thread no
    // longer touches the tables.
    run->ended = true;
}

// Stops the channel's service and waits, bounded, for its end; with
// clear_queue also drops the unclaimed messages.
void stop_service(int ch, bool clear_queue) {
    if (!ch_ok(ch))
        return;
    std::shared_ptr<service_run> run;
    {
        std::lock_guard<std::recursive_mutex> lk(rcv_lock);
        channel_state &c = chans[ch];
        run = c.run;
        if (run) {
            wake(run.get(), -1, -1);
            run->stop = true;
            service_word[ch] = 0;
        }
        // The queue is left untouched when no service was running.
        if (clear_queue && run) {
            for (auto &e : c.queue) {
                if (e.in_use)
                    k_free(e.buffer);
                e = rcv_queue_entry();
            }
        }
    }
    if (!run)
        return;
    for (int waited = 0; !run->ended && waited < STOP_WAIT_MS; waited++)
        plat_sleep(1);
}

// Takes ownership of r and frees it on every refusal. On success the queue is offered at once, so
// the event may already be set before this returns.
int add_request(int ch, rcv_request *r) {
    rcv_guard g;
    channel_state &c = chans[ch];
    if (!g.held || !c.run || c.run->stop) {
        free_request(r);
        return -1;
    }
    service_run *run = c.run.get();
    for (int i = 0; i < RCV_WAITS; i++) {
        if (run->table[i])
            continue;
        // The lowest free slot is used. 0 is returned even if match_queued completes the wait
        // right away.
        r->thread_id = plat_thread_id();
        run->table[i] = r;
        match_queued(c, run);
        return 0;
    }
    free_request(r);
    return -1;
}

bool service_running(int ch) {
    uint32_t w = service_word[ch];
    return w != 0 && w != 0xFFFFFFFFu;
}

rcv_request *new_request(int prj, int pu, uint8_t *buffer, int32_t *length_out,
                         int32_t *result_out, plat_event *event) {
    // Zeroed, so kind is 0 (plain), timeout_s is 0 and all item values are null.
    rcv_request *r = (rcv_request *)k_calloc((int)sizeof(rcv_request));
    r->event = event;
    r->buffer = buffer;
    r->length_out = length_out;
    r->result_out = result_out;
    r->prj = prj;
    r->pu = pu;
    r->def_index = -1;
    for (int &x : r->item_index)
        x = -1;
    return r;
}

}  // namespace

bool item_value_matches(const item_info *it, const unsigned char *msg, int msg_len,
                        const char *value, bool nocase) {
    // The item is read from the body that follows the MSG_HEAD_LEN-byte header.
    if (!it || !msg || msg_len < MSG_HEAD_LEN || !value)
        return false;
    int len = 0, code = 0;
    const unsigned char *data = API_get_item_ptr((unsigned char *)msg + MSG_HEAD_LEN,
                                                 msg_len - MSG_HEAD_LEN, it->item_no, &len, &code);
    if (!data)
        return false;
    // Both the definition and the data must be lists (no type bits), or neither. For lists the
    // value text is an element count, so "3" matches a three-element list.
    if ((it->code & 0xFC) == 0 || code == 0) {
        if (code != 0 || (it->code & 0xFC) != 0)
            return false;
        return len == atoi(value);
    }
    int dtype = get_item_data_type(code);
    if (dtype == DT_CHAR) {
        // The text ends at the first NUL within len, and lengths must be equal before any byte is
        // compared.
        std::string got((const char *)data, strnlen((const char *)data, (size_t)len));
        std::string want = value;
        if (got.size() != want.size())
            return false;
        if (!nocase)
            return got == want;
        for (size_t i = 0; i < got.size(); i++) {
            unsigned char a = (unsigned char)got[i], b = (unsigned char)want[i];
            // A kanji lead byte and its follower are compared exactly. Other bytes are compared
            // through toupper.
            if (kanji_ck(a) && i + 1 < got.size()) {
                if (a != b || got[i + 1] != want[i + 1])
                    return false;
                i++;
                continue;
            }
            if (toupper(a) != toupper(b))
                return false;
        }
        return true;
    }
    // Only the first element, of 1 to 8 bytes, is compared. The value text is converted to data,
    // and the message bytes are byte-order converted before the compare.
    int elen = get_dt_length(dtype);
    if (elen <= 0 || elen > 8 || len < elen)
        return false;
    unsigned char want[16] = {}, got[16] = {};
    string_to_data(dtype, want, value);
    copy_BE_LE(dtype, got, data, elen);
    return memcmp(want, got, (size_t)elen) == 0;
}

void init_rcv_tables() {
    // Only the first call clears the service words. Later calls, including rcv_clear_tables, do
    // nothing.
    if (tables_ready.exchange(true))
        return;
    for (int ch = 0; ch <= CH_LAST; ch++)
        service_word[ch] = 0;
}

void start_recv_service(int ch, int prj, int pu) {
    (void)pu;
    if (!ch_ok(ch))
        return;
    // A previous service is stopped, but its unclaimed queue is kept for the new one.
    stop_service(ch, false);  // a service left from before ends first
    auto run = std::make_shared<service_run>();
    run->ch = ch;
    run->prj = prj;
    // The run is published under the lock before the thread starts. The service's first guarded
    // step therefore waits until this function returns.
    std::lock_guard<std::recursive_mutex> lk(rcv_lock);
    chans[ch].run = run;
    tvx_thid id = plat_thread_start([run] { service_body(run); }, 32768);
    if (id == 0) {
        chans[ch].run.reset();
        service_word[ch] = 0xFFFFFFFFu;
        return;
    }
    service_word[ch] = (uint32_t)id;
}

void stop_recv_service(int ch) { stop_service(ch, true); }

void rcv_stop_channel(int ch) { stop_service(ch, false); }

void rcv_clear_tables() { init_rcv_tables(); }

int request_receive(int ch, int prj, int pu, uint8_t *buffer, int32_t *length_out,
                    int32_t *result_out, plat_event *event) {
    // This check is made without the lock. add_request repeats it under the lock.
    if (!ch_ok(ch) || !service_running(ch))
        return -1;
    return add_request(ch, new_request(prj, pu, buffer, length_out, result_out, event));
}

int request_desig_receive(int ch, int prj, int pu, const char *def_name,
                          const char *const item_names[3], const char *const item_values[3],
                          uint8_t *buffer, int32_t *length_out, int32_t *result_out,
                          plat_event *event, int timeout_s) {
    if (!ch_ok(ch) || !service_running(ch) || prj < 0 || prj >= PRJ_RUN_MAX || !prj_tab[prj])
        return -1;
    rcv_request *r = new_request(prj, pu, buffer, length_out, result_out, event);
    r->kind = 1;
    // A negative timeout means none. Each unit of timeout_s gives 100 ticks.
    r->timeout_s = timeout_s > 0 ? timeout_s : 0;
    r->ticks_left = r->timeout_s * 100;
    const char *name = def_name ? def_name : "";
    r->def_index = API_src_smsg_ix(prj, pu, name);
    if (r->def_index == -1) {
        Kprintf("    !! %s not found", name);
        free_request(r);
        return -1;
    }
    // Indices carrying SMSG_LOCAL_BIT are refused.
    if (r->def_index & SMSG_LOCAL_BIT) {
        free_request(r);
        return -1;
    }
    const smsg_info *def = get_smsg_info_ptr_by_ix(prj, pu, r->def_index);
    // Flags must equal SMSG_F_VALID exactly.
    if (!def || def->flags != SMSG_F_VALID) {
        Kprintf("   !! %s is defined message.", name);
        free_request(r);
        return -1;
    }
    // Empty item names are skipped, but an unknown name refuses the whole wait. A name without a
    // value sets an index that designated_takes ignores.
    for (int i = 0; i < 3; i++) {
        if (!item_names || !item_names[i] || !item_names[i][0])
            continue;
        const item_info *it = item_by_name(def, item_names[i]);
        if (!it) {
            Kprintf("   !! Item %s is not found in %s message.", item_names[i], name);
            free_request(r);
            return -1;
        }
        r->item_index[i] = it->index;
        if (item_values && item_values[i] && item_values[i][0])
            r->item_value[i] = dup_text(item_values[i]);
    }
    return add_request(ch, r);
}

// Returns the thread id, 0 or all ones, as in service_word, and 0 for a channel out of range.
extern "C" uint32_t XAPI_get_rcvmgr_thid(int ch) { return ch_ok(ch) ? service_word[ch].load() : 0; }
