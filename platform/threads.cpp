// Threads, thread message queues, windows with synchronous sends, mutexes
// and events.
//
// Every thread has a context with its own lock, condition variable and wake
// flag; its message queue and the sends queued for its windows sit behind
// that lock. The shared lock guards only the thread and window tables and
// the state of mutexes and events, and is never held while a thread sleeps
// or is woken. A wait loops: try the object, serve the sends queued for the
// thread's windows, then sleep on the context until woken or the deadline
// passes. Whatever can satisfy a wait (a post, a queued send, a finished
// send, a set event, a released mutex, a thread's end) wakes only the
// threads that wait for it, after it changed the state they check.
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
typedef std::shared_ptr<thread_ctx> ctx_ptr;

struct window_rec {
    plat_wndproc proc;
    std::vector<uint32_t> numbers;
    ctx_ptr owner;
    std::atomic<bool> alive{true};
};

struct send_rec {
    std::shared_ptr<window_rec> win;
    uint32_t message;
    tvx_wparam wp;
    tvx_lparam lp;
    tvx_lresult result = 0;
    bool done = false;      // under the sender's lock
    ctx_ptr sender;
};

struct thread_ctx {
    tvx_thid id = 0;
    bool started_here = false;
    pid_t tid = 0;                          // under the shared lock
    int priority = PLAT_PRIO_NORMAL;        // under the shared lock
    std::vector<plat_mutex *> owned;        // under the shared lock
    bool finished = false;                  // under the shared lock

    // Behind the context's own lock.
    std::mutex m;
    std::condition_variable cv;
    std::atomic<bool> ended{false};         // written under m
    bool woken = false;                     // a wake came since the last sleep
    bool sleeping = false;
    std::deque<plat_msg> queue;
    std::deque<send_rec *> sends;           // sends waiting for this thread
    std::vector<ctx_ptr> joiners;           // threads waiting for the end
    std::shared_ptr<const std::function<void()>> wake_hook;
};

}  // namespace

// Under the shared lock.
struct plat_mutex {
    thread_ctx *owner = nullptr;
    int count = 0;
    bool abandoned = false;
    std::vector<ctx_ptr> waiters;
};

struct plat_event {
    bool manual = false;
    bool signalled = false;
    std::vector<ctx_ptr> waiters;
};

namespace {

// Never destroyed: thread-exit clean-up may run after static destructors.
struct plat_state {
    std::mutex lock;
    std::unordered_map<tvx_thid, ctx_ptr> threads;
    std::unordered_map<tvx_hwnd, std::shared_ptr<window_rec>> windows;
    tvx_thid next_id = 1;
    uintptr_t next_window = 1;
    std::atomic<int> running{0};
};

plat_state &state() {
    static plat_state *s = new plat_state;
    return *s;
}

void end_thread(const ctx_ptr &ctx);

// Per-thread holder: creates the context on first use and cleans up when
// the thread ends (also for threads not started by the layer).
struct tls_holder {
    ctx_ptr ctx;
    ~tls_holder() {
        if (ctx)
            end_thread(ctx);
    }
};

thread_local tls_holder t_self;

ctx_ptr new_ctx_locked(plat_state &s) {
    auto ctx = std::make_shared<thread_ctx>();
    ctx->id = s.next_id++;
    s.threads[ctx->id] = ctx;
    return ctx;
}

pid_t current_tid() { return static_cast<pid_t>(syscall(SYS_gettid)); }

const ctx_ptr &self_ptr() {
    if (!t_self.ctx) {
        plat_state &s = state();
        std::lock_guard<std::mutex> lk(s.lock);
        t_self.ctx = new_ctx_locked(s);
        t_self.ctx->tid = current_tid();
    }
    return t_self.ctx;
}

thread_ctx *self() { return self_ptr().get(); }

// Tells a thread that what it waits for may have changed. Called with the
// context's lock held; true when the thread sleeps: the caller notifies it
// once the lock is released, so that the thread does not wake only to wait
// for the lock.
bool mark_woken(thread_ctx *c) {
    c->woken = true;
    return c->sleeping;
}

void wake(thread_ctx *c) {
    bool sleeping;
    {
        std::lock_guard<std::mutex> g(c->m);
        sleeping = mark_woken(c);
    }
    if (sleeping)
        c->cv.notify_one();
}

void wake_all(const std::vector<ctx_ptr> &list) {
    for (const ctx_ptr &c : list)
        wake(c.get());
}

void remove_waiter(std::vector<ctx_ptr> &list, thread_ctx *c) {
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->get() == c) {
            list.erase(it);
            return;
        }
    }
}

void finish_send(send_rec *r, tvx_lresult result) {
    const ctx_ptr sender = r->sender;    // r may be gone once the lock is released
    bool sleeping;
    {
        std::lock_guard<std::mutex> g(sender->m);
        r->result = result;
        r->done = true;
        sleeping = mark_woken(sender.get());
    }
    if (sleeping)
        sender->cv.notify_one();
}

// Runs the oldest queued send of the calling thread, without any lock held.
bool serve_one(thread_ctx *me) {
    send_rec *r;
    {
        std::lock_guard<std::mutex> g(me->m);
        if (me->sends.empty())
            return false;
        r = me->sends.front();
        me->sends.pop_front();
    }
    tvx_lresult res = 0;
    if (r->win->alive.load())
        res = r->win->proc(r->message, r->wp, r->lp);
    finish_send(r, res);
    return true;
}

steady::time_point deadline_of(int timeout_ms) {
    if (timeout_ms < 0)
        return steady::time_point::max();
    return steady::now() + std::chrono::milliseconds(timeout_ms);
}

// Sleeps until woken (or until the deadline); returns at once when a wake
// came since the last sleep or a send is queued.
void sleep_until_woken(thread_ctx *me, steady::time_point until) {
    std::unique_lock<std::mutex> lk(me->m);
    me->sleeping = true;
    while (!me->woken && me->sends.empty()) {
        if (until == steady::time_point::max()) {
            me->cv.wait(lk);
        } else if (me->cv.wait_until(lk, until) == std::cv_status::timeout) {
            break;
        }
    }
    me->sleeping = false;
    me->woken = false;
}

// The common wait: ready() takes the lock it needs; between tries queued
// sends are served. Returns true when ready() succeeded, false on time-out.
template <class Ready>
bool wait_loop(thread_ctx *me, int timeout_ms, Ready ready) {
    const steady::time_point until = deadline_of(timeout_ms);
    for (;;) {
        if (ready())
            return true;
        if (serve_one(me))
            continue;
        if (until != steady::time_point::max() && steady::now() >= until)
            return false;
        sleep_until_woken(me, until);
    }
}

void end_thread(const ctx_ptr &ctx) {
    plat_state &s = state();
    std::vector<std::shared_ptr<window_rec>> gone;
    std::vector<ctx_ptr> to_wake;
    {
        std::lock_guard<std::mutex> lk(s.lock);
        if (ctx->finished)
            return;
        ctx->finished = true;
        s.threads.erase(ctx->id);
        // Its windows are gone.
        for (auto it = s.windows.begin(); it != s.windows.end();) {
            if (it->second->owner == ctx) {
                it->second->alive = false;
                gone.push_back(it->second);
                it = s.windows.erase(it);
            } else {
                ++it;
            }
        }
        // Mutexes it holds go to the next waiter as abandoned.
        for (plat_mutex *m : ctx->owned) {
            m->owner = nullptr;
            m->count = 0;
            m->abandoned = true;
            to_wake.insert(to_wake.end(), m->waiters.begin(), m->waiters.end());
        }
        ctx->owned.clear();
        if (ctx->started_here)
            s.running.fetch_sub(1);
    }
    std::deque<send_rec *> sends;
    std::vector<ctx_ptr> joiners;
    {
        std::lock_guard<std::mutex> g(ctx->m);
        ctx->ended = true;     // no post or send is queued from here on
        sends.swap(ctx->sends);
        joiners.swap(ctx->joiners);
        ctx->queue.clear();
        ctx->wake_hook = nullptr;
    }
    // Sends still waiting for it complete with 0.
    for (send_rec *r : sends)
        finish_send(r, 0);
    wake_all(to_wake);
    wake_all(joiners);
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
    ctx_ptr ctx;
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

ctx_ptr find_thread(tvx_thid id) {
    plat_state &s = state();
    std::lock_guard<std::mutex> lk(s.lock);
    auto it = s.threads.find(id);
    if (it == s.threads.end())
        return nullptr;
    return it->second;
}

}  // namespace

// ---- Threads ---------------------------------------------------------------

namespace {

// Stack floor: 256 KB; sanitizer builds make every frame larger, so they
// get four times as much.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
const size_t k_stack_floor = 1024 * 1024;
#else
const size_t k_stack_floor = 256 * 1024;
#endif

}  // namespace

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
    ctx_ptr ctx = rec->ctx;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (stack_size > 0)
        pthread_attr_setstacksize(&attr, std::max(stack_size, k_stack_floor));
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
    const ctx_ptr &me = self_ptr();
    if (id == me->id)
        return false;
    ctx_ptr t = find_thread(id);
    if (!t)
        return true;
    {
        std::lock_guard<std::mutex> g(t->m);
        if (t->ended.load())
            return true;
        t->joiners.push_back(me);
    }
    bool ok = wait_loop(me.get(), timeout_ms, [&] { return t->ended.load(); });
    std::lock_guard<std::mutex> g(t->m);
    remove_waiter(t->joiners, me.get());
    return ok;
}

void plat_thread_set_priority(tvx_thid id, int priority) {
    plat_state &s = state();
    std::lock_guard<std::mutex> lk(s.lock);
    auto it = s.threads.find(id);
    if (it == s.threads.end())
        return;
    it->second->priority = priority;
    apply_priority(it->second->tid, priority);  // not yet running: applied at its start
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

namespace {

// Takes the mutex when it is free or the caller's; shared lock held.
bool try_take_locked(plat_mutex *m, thread_ctx *me, bool *abandoned) {
    if (m->owner == me) {
        m->count++;
        return true;
    }
    if (m->owner)
        return false;
    m->owner = me;
    m->count = 1;
    me->owned.push_back(m);
    *abandoned = m->abandoned;
    m->abandoned = false;
    return true;
}

}  // namespace

int plat_mutex_lock(plat_mutex *m, int timeout_ms) {
    if (!m)
        return PLAT_WAIT_FAILED;
    const ctx_ptr &me = self_ptr();
    plat_state &s = state();
    bool abandoned = false;
    {
        std::lock_guard<std::mutex> lk(s.lock);
        if (try_take_locked(m, me.get(), &abandoned))
            return abandoned ? PLAT_WAIT_ABANDONED : PLAT_WAIT_OK;
        m->waiters.push_back(me);
    }
    bool ok = wait_loop(me.get(), timeout_ms, [&] {
        std::lock_guard<std::mutex> lk(s.lock);
        return try_take_locked(m, me.get(), &abandoned);
    });
    {
        std::lock_guard<std::mutex> lk(s.lock);
        remove_waiter(m->waiters, me.get());
    }
    if (!ok)
        return PLAT_WAIT_TIMEOUT;
    return abandoned ? PLAT_WAIT_ABANDONED : PLAT_WAIT_OK;
}

bool plat_mutex_unlock(plat_mutex *m) {
    if (!m)
        return false;
    thread_ctx *me = self();
    plat_state &s = state();
    std::vector<ctx_ptr> to_wake;
    {
        std::lock_guard<std::mutex> lk(s.lock);
        if (m->owner != me)
            return false;
        if (--m->count > 0)
            return true;
        m->owner = nullptr;
        me->owned.erase(std::remove(me->owned.begin(), me->owned.end(), m), me->owned.end());
        to_wake = m->waiters;
    }
    wake_all(to_wake);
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
    std::vector<ctx_ptr> to_wake;
    {
        std::lock_guard<std::mutex> lk(s.lock);
        e->signalled = true;
        to_wake = e->waiters;
    }
    wake_all(to_wake);
}

void plat_event_reset(plat_event *e) {
    if (!e)
        return;
    plat_state &s = state();
    std::lock_guard<std::mutex> lk(s.lock);
    e->signalled = false;
}

namespace {

bool take_event_locked(plat_event *e) {
    if (!e->signalled)
        return false;
    if (!e->manual)
        e->signalled = false;
    return true;
}

}  // namespace

int plat_event_wait(plat_event *e, int timeout_ms) {
    if (!e)
        return PLAT_WAIT_FAILED;
    const ctx_ptr &me = self_ptr();
    plat_state &s = state();
    {
        std::lock_guard<std::mutex> lk(s.lock);
        if (take_event_locked(e))
            return PLAT_WAIT_OK;
        e->waiters.push_back(me);
    }
    bool ok = wait_loop(me.get(), timeout_ms, [&] {
        std::lock_guard<std::mutex> lk(s.lock);
        return take_event_locked(e);
    });
    {
        std::lock_guard<std::mutex> lk(s.lock);
        remove_waiter(e->waiters, me.get());
    }
    return ok ? PLAT_WAIT_OK : PLAT_WAIT_TIMEOUT;
}

// ---- Thread messages -----------------------------------------------------------

bool plat_post(tvx_thid thread, uint32_t message, tvx_wparam wp, tvx_lparam lp) {
    ctx_ptr t = find_thread(thread);
    if (!t)
        return false;
    std::shared_ptr<const std::function<void()>> hook;
    bool sleeping;
    {
        std::lock_guard<std::mutex> g(t->m);
        if (t->ended.load())
            return false;
        t->queue.push_back(plat_msg{nullptr, message, wp, lp});
        sleeping = mark_woken(t.get());
        hook = t->wake_hook;
    }
    if (sleeping)
        t->cv.notify_one();
    if (hook)
        (*hook)();
    return true;
}

bool plat_get(plat_msg *out, int timeout_ms) {
    thread_ctx *me = self();
    return wait_loop(me, timeout_ms, [&] {
        std::lock_guard<std::mutex> g(me->m);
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
    // Sends are served here too, so a thread that polls cannot block them.
    while (serve_one(me)) {
    }
    std::lock_guard<std::mutex> g(me->m);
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
    return wait_loop(me, timeout_ms, [&] {
        std::lock_guard<std::mutex> g(me->m);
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
    const ctx_ptr &me = self_ptr();
    auto w = std::make_shared<window_rec>();
    w->proc = std::move(proc);
    w->numbers = std::move(numbers);
    w->owner = me;
    plat_state &s = state();
    std::lock_guard<std::mutex> lk(s.lock);
    if (me->finished)
        return nullptr;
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
    const ctx_ptr &me = self_ptr();
    std::shared_ptr<window_rec> win;
    {
        plat_state &s = state();
        std::lock_guard<std::mutex> lk(s.lock);
        auto it = s.windows.find(w);
        if (it == s.windows.end())
            return 0;
        win = it->second;
    }
    if (!win->numbers.empty() &&
        std::find(win->numbers.begin(), win->numbers.end(), message) == win->numbers.end())
        return 0;
    thread_ctx *owner = win->owner.get();
    if (owner == me.get())
        return win->proc(message, wp, lp);
    send_rec r;
    r.win = win;
    r.message = message;
    r.wp = wp;
    r.lp = lp;
    r.sender = me;
    std::shared_ptr<const std::function<void()>> hook;
    bool sleeping;
    {
        std::lock_guard<std::mutex> g(owner->m);
        if (owner->ended.load())
            return 0;
        owner->sends.push_back(&r);
        sleeping = mark_woken(owner);
        hook = owner->wake_hook;
    }
    if (sleeping)
        owner->cv.notify_one();   // the window keeps its owner's context
    if (hook)
        (*hook)();
    wait_loop(me.get(), PLAT_INFINITE, [&] {
        std::lock_guard<std::mutex> g(me->m);
        return r.done;
    });
    return r.result;
}

int plat_serve_sends() {
    thread_ctx *me = self();
    int n = 0;
    while (serve_one(me))
        n++;
    return n;
}

void plat_set_wake_hook(tvx_thid owner, std::function<void()> hook) {
    ctx_ptr t = find_thread(owner);
    if (!t)
        return;
    std::lock_guard<std::mutex> g(t->m);
    if (hook)
        t->wake_hook = std::make_shared<const std::function<void()>>(std::move(hook));
    else
        t->wake_hook = nullptr;
}
