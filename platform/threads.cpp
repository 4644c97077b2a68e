// Threads, thread message queues, windows with synchronous sends, mutexes
// and events.
//
// One lock guards the whole state; every thread has a context with its own
// condition variable. A wait loops: try the object, serve the sends queued
// for the thread's windows, sleep on the context's condition variable until
// signalled or the deadline passes. Whatever can satisfy a wait (a post, a
// queued send, a finished send, a set event, a released mutex, a thread's
// end) signals the contexts of the threads that wait for it.
#include "tvxplat.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using steady = std::chrono::steady_clock;

struct thread_ctx;

struct window_rec {
    plat_wndproc proc;
    std::vector<uint32_t> numbers;
    std::shared_ptr<thread_ctx> owner;
    bool alive = true;
};

struct send_rec {
    std::shared_ptr<window_rec> win;
    uint32_t message;
    tvx_wparam wp;
    tvx_lparam lp;
    tvx_lresult result = 0;
    bool done = false;
    thread_ctx *sender;
};

struct thread_ctx {
    tvx_thid id = 0;
    bool ended = false;
    bool started_here = false;
    pid_t tid = 0;
    int priority = PLAT_PRIO_NORMAL;
    std::condition_variable cv;
    std::deque<plat_msg> queue;
    std::deque<send_rec *> sends;           // sends waiting for this thread
    std::vector<plat_mutex *> owned;        // mutexes this thread holds
    std::vector<thread_ctx *> joiners;      // threads waiting for the end
    std::function<void()> wake_hook;
};

}  // namespace

struct plat_mutex {
    thread_ctx *owner = nullptr;
    int count = 0;
    bool abandoned = false;
    std::vector<thread_ctx *> waiters;
};

struct plat_event {
    bool manual = false;
    bool signalled = false;
    std::vector<thread_ctx *> waiters;
};

namespace {

// Never destroyed: thread-exit clean-up may run after static destructors.
struct plat_state {
    std::mutex lock;
    std::unordered_map<tvx_thid, std::shared_ptr<thread_ctx>> threads;
    std::unordered_map<tvx_hwnd, std::shared_ptr<window_rec>> windows;
    tvx_thid next_id = 1;
    uintptr_t next_window = 1;
    std::atomic<int> running{0};
};

plat_state &state() {
    static plat_state *s = new plat_state;
    return *s;
}

void end_thread(const std::shared_ptr<thread_ctx> &ctx);

// Per-thread holder: creates the context on first use and cleans up when
// the thread ends (also for threads not started by the layer).
struct tls_holder {
    std::shared_ptr<thread_ctx> ctx;
    ~tls_holder() {
        if (ctx)
            end_thread(ctx);
    }
};

thread_local tls_holder t_self;

std::shared_ptr<thread_ctx> new_ctx_locked(plat_state &s) {
    auto ctx = std::make_shared<thread_ctx>();
    ctx->id = s.next_id++;
    s.threads[ctx->id] = ctx;
    return ctx;
}

pid_t current_tid() { return static_cast<pid_t>(syscall(SYS_gettid)); }

thread_ctx *self() {
    if (!t_self.ctx) {
        plat_state &s = state();
        std::lock_guard<std::mutex> lk(s.lock);
        t_self.ctx = new_ctx_locked(s);
        t_self.ctx->tid = current_tid();
    }
    return t_self.ctx.get();
}

void notify_all(std::vector<thread_ctx *> &list) {
    for (thread_ctx *c : list)
        c->cv.notify_all();
}

void remove_waiter(std::vector<thread_ctx *> &list, thread_ctx *c) {
    auto it = std::find(list.begin(), list.end(), c);
    if (it != list.end())
        list.erase(it);
}

// Runs the oldest queued send of the calling thread. Called and returns with
// the lock held; the handler runs without it.
bool serve_one(std::unique_lock<std::mutex> &lk, thread_ctx *me) {
    if (me->sends.empty())
        return false;
    send_rec *r = me->sends.front();
    me->sends.pop_front();
    std::shared_ptr<window_rec> win = r->win;
    tvx_lresult res = 0;
    if (win->alive) {
        lk.unlock();
        res = win->proc(r->message, r->wp, r->lp);
        lk.lock();
    }
    r->result = res;
    r->done = true;
    r->sender->cv.notify_all();
    return true;
}

steady::time_point deadline_of(int timeout_ms) {
    if (timeout_ms < 0)
        return steady::time_point::max();
    return steady::now() + std::chrono::milliseconds(timeout_ms);
}

// The common wait: ready() is tried under the lock; between tries queued
// sends are served. Returns true when ready() succeeded, false on time-out.
template <class Ready>
bool wait_loop(std::unique_lock<std::mutex> &lk, thread_ctx *me, int timeout_ms, Ready ready) {
    const steady::time_point until = deadline_of(timeout_ms);
    for (;;) {
        if (ready())
            return true;
        if (serve_one(lk, me))
            continue;
        if (until == steady::time_point::max()) {
            me->cv.wait(lk);
        } else {
            if (steady::now() >= until)
                return false;
            me->cv.wait_until(lk, until);
        }
    }
}

void end_thread(const std::shared_ptr<thread_ctx> &ctx) {
    plat_state &s = state();
    std::unique_lock<std::mutex> lk(s.lock);
    if (ctx->ended)
        return;
    ctx->ended = true;
    s.threads.erase(ctx->id);
    // Its windows are gone.
    for (auto it = s.windows.begin(); it != s.windows.end();) {
        if (it->second->owner == ctx) {
            it->second->alive = false;
            it = s.windows.erase(it);
        } else {
            ++it;
        }
    }
    // Sends still waiting for it complete with 0.
    for (send_rec *r : ctx->sends) {
        r->result = 0;
        r->done = true;
        r->sender->cv.notify_all();
    }
    ctx->sends.clear();
    // Mutexes it holds go to the next waiter as abandoned.
    for (plat_mutex *m : ctx->owned) {
        m->owner = nullptr;
        m->count = 0;
        m->abandoned = true;
        notify_all(m->waiters);
    }
    ctx->owned.clear();
    ctx->queue.clear();
    if (ctx->started_here)
        s.running.fetch_sub(1);
    notify_all(ctx->joiners);
    ctx->wake_hook = nullptr;
}

// A priority hint is a nice value relative to the process's own.
int nice_of(int priority) {
    static const int base = [] {
        errno = 0;
        int n = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
        return errno ? 0 : n;
    }();
    priority = std::max<int>(PLAT_PRIO_LOWEST, std::min<int>(PLAT_PRIO_HIGHEST, priority));
    return std::max(-20, std::min(19, base - 2 * priority));
}

// Best effort: raising a thread above normal needs privileges.
void apply_priority(pid_t tid, int priority) {
    if (tid > 0)
        setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice_of(priority));
}

struct start_rec {
    std::function<void()> body;
    std::shared_ptr<thread_ctx> ctx;
};

void *thread_main(void *arg) {
    std::unique_ptr<start_rec> rec(static_cast<start_rec *>(arg));
    t_self.ctx = rec->ctx;
    {
        // Under the lock, so a priority set meanwhile is not overwritten.
        plat_state &s = state();
        std::lock_guard<std::mutex> lk(s.lock);
        rec->ctx->tid = current_tid();
        apply_priority(rec->ctx->tid, rec->ctx->priority);
    }
    rec->body();
    rec->body = nullptr;
    end_thread(rec->ctx);
    return nullptr;
}

std::shared_ptr<thread_ctx> find_thread_locked(plat_state &s, tvx_thid id) {
    auto it = s.threads.find(id);
    if (it == s.threads.end())
        return nullptr;
    return it->second;
}

}  // namespace

// ---- Threads ---------------------------------------------------------------

tvx_thid plat_thread_start(std::function<void()> body, size_t stack_size, int priority) {
    if (!body)
        return 0;
    plat_state &s = state();
    auto rec = std::make_unique<start_rec>();
    rec->body = std::move(body);
    {
        std::lock_guard<std::mutex> lk(s.lock);
        rec->ctx = new_ctx_locked(s);
        rec->ctx->started_here = true;
        rec->ctx->priority = priority;
    }
    std::shared_ptr<thread_ctx> ctx = rec->ctx;
    const size_t floor = 256 * 1024;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (stack_size > 0)
        pthread_attr_setstacksize(&attr, std::max(stack_size, floor));
    s.running.fetch_add(1);
    pthread_t th;
    int rc = pthread_create(&th, &attr, thread_main, rec.get());
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        end_thread(ctx);
        return 0;
    }
    rec.release();
    return ctx->id;
}

tvx_thid plat_thread_id() { return self()->id; }

bool plat_thread_alive(tvx_thid id) {
    plat_state &s = state();
    std::lock_guard<std::mutex> lk(s.lock);
    return s.threads.count(id) != 0;
}

bool plat_thread_join(tvx_thid id, int timeout_ms) {
    thread_ctx *me = self();
    if (id == me->id)
        return false;
    plat_state &s = state();
    std::unique_lock<std::mutex> lk(s.lock);
    std::shared_ptr<thread_ctx> t = find_thread_locked(s, id);
    if (!t)
        return true;
    t->joiners.push_back(me);
    bool ok = wait_loop(lk, me, timeout_ms, [&] { return t->ended; });
    remove_waiter(t->joiners, me);
    return ok;
}

void plat_thread_set_priority(tvx_thid id, int priority) {
    plat_state &s = state();
    std::lock_guard<std::mutex> lk(s.lock);
    std::shared_ptr<thread_ctx> t = find_thread_locked(s, id);
    if (!t)
        return;
    t->priority = priority;
    apply_priority(t->tid, priority);  // not yet running: applied at its start
}

int plat_thread_running_count() { return state().running.load(); }

void plat_sleep(int ms) {
    if (ms <= 0) {
        sched_yield();
        return;
    }
    struct timespec ts;
    ts.tv_sec = ms / 1000;
    ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    while (nanosleep(&ts, &ts) != 0) {
    }
}

// ---- Mutexes -----------------------------------------------------------------

plat_mutex *plat_mutex_create() { return new plat_mutex; }

void plat_mutex_destroy(plat_mutex *m) {
    if (!m)
        return;
    {
        plat_state &s = state();
        std::lock_guard<std::mutex> lk(s.lock);
        if (m->owner) {
            auto &own = m->owner->owned;
            own.erase(std::remove(own.begin(), own.end(), m), own.end());
        }
    }
    delete m;
}

int plat_mutex_lock(plat_mutex *m, int timeout_ms) {
    if (!m)
        return PLAT_WAIT_FAILED;
    thread_ctx *me = self();
    plat_state &s = state();
    std::unique_lock<std::mutex> lk(s.lock);
    bool abandoned = false;
    m->waiters.push_back(me);
    bool ok = wait_loop(lk, me, timeout_ms, [&] {
        if (m->owner == me) {
            m->count++;
            return true;
        }
        if (m->owner)
            return false;
        m->owner = me;
        m->count = 1;
        me->owned.push_back(m);
        abandoned = m->abandoned;
        m->abandoned = false;
        return true;
    });
    remove_waiter(m->waiters, me);
    if (!ok)
        return PLAT_WAIT_TIMEOUT;
    return abandoned ? PLAT_WAIT_ABANDONED : PLAT_WAIT_OK;
}

bool plat_mutex_unlock(plat_mutex *m) {
    if (!m)
        return false;
    thread_ctx *me = self();
    plat_state &s = state();
    std::lock_guard<std::mutex> lk(s.lock);
    if (m->owner != me)
        return false;
    if (--m->count == 0) {
        m->owner = nullptr;
        me->owned.erase(std::remove(me->owned.begin(), me->owned.end(), m), me->owned.end());
        notify_all(m->waiters);
    }
    return true;
}

// ---- Events ------------------------------------------------------------------

plat_event *plat_event_create(bool manual_reset, bool initial) {
    plat_event *e = new plat_event;
    e->manual = manual_reset;
    e->signalled = initial;
    return e;
}

void plat_event_destroy(plat_event *e) { delete e; }

void plat_event_set(plat_event *e) {
    if (!e)
        return;
    plat_state &s = state();
    std::lock_guard<std::mutex> lk(s.lock);
    e->signalled = true;
    notify_all(e->waiters);
}

void plat_event_reset(plat_event *e) {
    if (!e)
        return;
    plat_state &s = state();
    std::lock_guard<std::mutex> lk(s.lock);
    e->signalled = false;
}

int plat_event_wait(plat_event *e, int timeout_ms) {
    if (!e)
        return PLAT_WAIT_FAILED;
    thread_ctx *me = self();
    plat_state &s = state();
    std::unique_lock<std::mutex> lk(s.lock);
    e->waiters.push_back(me);
    bool ok = wait_loop(lk, me, timeout_ms, [&] {
        if (!e->signalled)
            return false;
        if (!e->manual)
            e->signalled = false;
        return true;
    });
    remove_waiter(e->waiters, me);
    return ok ? PLAT_WAIT_OK : PLAT_WAIT_TIMEOUT;
}

// ---- Thread messages -----------------------------------------------------------

bool plat_post(tvx_thid thread, uint32_t message, tvx_wparam wp, tvx_lparam lp) {
    plat_state &s = state();
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lk(s.lock);
        std::shared_ptr<thread_ctx> t = find_thread_locked(s, thread);
        if (!t)
            return false;
        t->queue.push_back(plat_msg{nullptr, message, wp, lp});
        t->cv.notify_all();
        hook = t->wake_hook;
    }
    if (hook)
        hook();
    return true;
}

bool plat_get(plat_msg *out, int timeout_ms) {
    thread_ctx *me = self();
    plat_state &s = state();
    std::unique_lock<std::mutex> lk(s.lock);
    return wait_loop(lk, me, timeout_ms, [&] {
        if (me->queue.empty())
            return false;
        if (out)
            *out = me->queue.front();
        me->queue.pop_front();
        return true;
    });
}

bool plat_peek(plat_msg *out, bool remove) {
    thread_ctx *me = self();
    plat_state &s = state();
    std::unique_lock<std::mutex> lk(s.lock);
    // Sends are served here too, so a thread that polls cannot block them.
    while (serve_one(lk, me)) {
    }
    if (me->queue.empty())
        return false;
    if (out)
        *out = me->queue.front();
    if (remove)
        me->queue.pop_front();
    return true;
}

bool plat_wait_msg(uint32_t message, plat_msg *out, int timeout_ms) {
    thread_ctx *me = self();
    plat_state &s = state();
    std::unique_lock<std::mutex> lk(s.lock);
    return wait_loop(lk, me, timeout_ms, [&] {
        for (auto it = me->queue.begin(); it != me->queue.end(); ++it) {
            if (it->message == message) {
                if (out)
                    *out = *it;
                me->queue.erase(it);
                return true;
            }
        }
        return false;
    });
}

// ---- Windows -------------------------------------------------------------------

tvx_hwnd plat_window_create(plat_wndproc proc, std::vector<uint32_t> numbers) {
    if (!proc)
        return nullptr;
    thread_ctx *me = self();
    auto w = std::make_shared<window_rec>();
    w->proc = std::move(proc);
    w->numbers = std::move(numbers);
    plat_state &s = state();
    std::lock_guard<std::mutex> lk(s.lock);
    if (me->ended)
        return nullptr;
    w->owner = t_self.ctx;
    // Handles are never reused, so a stale handle cannot reach a new window.
    tvx_hwnd h = reinterpret_cast<tvx_hwnd>(s.next_window++ * 16);
    s.windows[h] = w;
    return h;
}

void plat_window_destroy(tvx_hwnd w) {
    plat_state &s = state();
    std::lock_guard<std::mutex> lk(s.lock);
    auto it = s.windows.find(w);
    if (it == s.windows.end())
        return;
    it->second->alive = false;
    s.windows.erase(it);
}

bool plat_window_alive(tvx_hwnd w) {
    plat_state &s = state();
    std::lock_guard<std::mutex> lk(s.lock);
    return s.windows.count(w) != 0;
}

tvx_lresult plat_send(tvx_hwnd w, uint32_t message, tvx_wparam wp, tvx_lparam lp) {
    thread_ctx *me = self();
    plat_state &s = state();
    std::unique_lock<std::mutex> lk(s.lock);
    auto it = s.windows.find(w);
    if (it == s.windows.end())
        return 0;
    std::shared_ptr<window_rec> win = it->second;
    if (!win->numbers.empty() &&
        std::find(win->numbers.begin(), win->numbers.end(), message) == win->numbers.end())
        return 0;
    thread_ctx *owner = win->owner.get();
    if (owner == me) {
        lk.unlock();
        return win->proc(message, wp, lp);
    }
    if (owner->ended)
        return 0;
    send_rec r;
    r.win = win;
    r.message = message;
    r.wp = wp;
    r.lp = lp;
    r.sender = me;
    owner->sends.push_back(&r);
    owner->cv.notify_all();
    std::function<void()> hook = owner->wake_hook;
    if (hook) {
        lk.unlock();
        hook();
        lk.lock();
    }
    wait_loop(lk, me, PLAT_INFINITE, [&] { return r.done; });
    return r.result;
}

int plat_serve_sends() {
    thread_ctx *me = self();
    plat_state &s = state();
    std::unique_lock<std::mutex> lk(s.lock);
    int n = 0;
    while (serve_one(lk, me))
        n++;
    return n;
}

void plat_set_wake_hook(tvx_thid owner, std::function<void()> hook) {
    plat_state &s = state();
    std::lock_guard<std::mutex> lk(s.lock);
    std::shared_ptr<thread_ctx> t = find_thread_locked(s, owner);
    if (t)
        t->wake_hook = std::move(hook);
}
