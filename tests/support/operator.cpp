/*
 * Stands in for the GUI's dialog broker and console in engine tests. Each constructor registers a
 * handler for its request message on the gui window, and each destructor registers null there, so
 * the lambda holding this does not outlive the object. The broker takes the next scripted
 * ui_answer for the request's kind and records a ui_offer. It then writes the answer through the
 * request's word pointers and posts message w[3] to thread w[2]; a held request is posted later by
 * release(). The console records every request, serves CON_GET_TEXT from set_text and keeps a
 * CON_GET_BTN wait open until click(). mu_ guards all state shared with the test thread.
 */
#include "operator.h"

#include <string.h>

#include <chrono>
#include <thread>

namespace tvx_test {

namespace {

// A null word gives an empty string; any other word is read as a NUL-terminated byte string.
std::string text_at(intptr_t w) { return w ? std::string((const char *)w) : std::string(); }

// Copies at most size - 1 bytes and always terminates: a 10-byte answer into a 5-byte field keeps
// 4 bytes plus the NUL. A null target or zero size writes nothing.
void copy_out(intptr_t dst, const std::string &s, size_t size) {
    if (!dst || size == 0)
        return;
    size_t n = s.size() < size - 1 ? s.size() : size - 1;
    memcpy((char *)dst, s.data(), n);
    ((char *)dst)[n] = 0;
}

int32_t *int_at(intptr_t w) { return (int32_t *)w; }

}  // namespace

test_broker::test_broker(gui &g) : g_(g) {
    g_.broker.on(WM_MANIF_REQ, [this](const received &m) -> tvx_lresult {
        take((int)m.wparam, ((ui_request *)m.lparam)->w);
        return 0;
    });
}

test_broker::~test_broker() { g_.broker.on(WM_MANIF_REQ, nullptr); }

// Answers queue per kind in order: the first answer scripted for a kind goes to the first request
// of that kind.
void test_broker::script(int kind, const ui_answer &a) {
    std::lock_guard<std::mutex> lk(mu_);
    answers_[kind].push_back(a);
}

// The held list is swapped out under the lock and posted outside it; each post carries zeros, and
// no answer field is written for these requests.
void test_broker::release() {
    std::vector<std::pair<tvx_thid, uint32_t>> h;
    {
        std::lock_guard<std::mutex> lk(mu_);
        h.swap(held_);
    }
    for (const auto &r : h)
        plat_post(r.first, r.second, 0, 0);
}

int test_broker::held() const {
    std::lock_guard<std::mutex> lk(mu_);
    return (int)held_.size();
}

std::vector<ui_offer> test_broker::offers() const {
    std::lock_guard<std::mutex> lk(mu_);
    return offers_;
}

// Filters a copy taken under the lock, so the lock is taken once.
std::vector<ui_offer> test_broker::offers(int kind) const {
    std::vector<ui_offer> out;
    for (const auto &o : offers())
        if (o.kind == kind)
            out.push_back(o);
    return out;
}

// Runs on the broker's thread inside the engine's send.
void test_broker::take(int kind, intptr_t *w) {
    ui_offer o;
    o.kind = kind;
    memcpy(o.w, w, sizeof o.w);
    // With no scripted answer left for the kind, a default answer is used: value 0, empty text,
    // chosen.
    ui_answer a;
    {
        std::lock_guard<std::mutex> lk(mu_);
        auto &q = answers_[kind];
        if (!q.empty()) {
            a = q.front();
            q.pop_front();
        }
    }
    // Waits outside the lock, so script() and offers() can run meanwhile; an after() still false
    // after 2000 tries of 10 ms lets the answer go on anyway.
    for (int t = 0; a.after && !a.after() && t < 2000; t++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // A held request is recorded with its words only, without prompt or items.
    if (a.hold) {
        std::lock_guard<std::mutex> lk(mu_);
        offers_.push_back(o);
        held_.push_back({(tvx_thid)w[2], (uint32_t)w[3]});
        return;
    }
    bool answer = true;
    switch (kind) {
    // The initial text at word 7 is read before the answer is copied over it into the same buffer.
    case 1:
        o.prompt = text_at(w[4]);
        o.text = text_at(w[7]);
        copy_out(w[7], a.text, UI_ANSWER_SIZE);
        break;
    case 2:
    case 3:
        o.prompt = text_at(w[4]);
        for (intptr_t i = 0; i < w[5]; i++)
            o.items.push_back(text_at(((intptr_t *)w[6])[i]));
        if (kind == 2) {
            *int_at(w[7]) = a.value;
        } else {
            // Each initial flag is read before its slot is overwritten; indexes past the scripted
            // flags get 0.
            for (intptr_t i = 0; i < w[5]; i++) {
                o.flags.push_back(int_at(w[7])[i]);
                int_at(w[7])[i] = (size_t)i < a.flags.size() ? a.flags[(size_t)i] : 0;
            }
        }
        break;
    case 11:
    case 16:
    case 17:
        o.prompt = text_at(w[4]);
        o.value = *int_at(w[5]);
        *int_at(w[5]) = a.value;
        break;
    case 13:
        o.text = text_at(w[5]);
        break;
    case 14:
        o.prompt = text_at(w[5]);
        o.text = text_at(w[8]);
        *int_at(w[6]) = a.value;
        *int_at(w[7]) = 0;
        copy_out(w[8], a.text, UI_NAME_SIZE);
        break;
    case 18:
        o.prompt = text_at(w[4]);
        o.text = text_at(w[5]);
        o.filter = text_at(w[6]);
        *int_at(w[7]) = 1;
        // Word 7 was set to 1 above and goes back to 0, with the name copied, only when the answer
        // is chosen.
        if (a.chosen) {
            copy_out(w[5], a.text, UI_NAME_SIZE);
            *int_at(w[7]) = 0;
        }
        break;
    // Any kind not listed above also lands here and is recorded without a post.
    default:  // 15: a notice, no answer
        answer = false;
        break;
    }
    {
        std::lock_guard<std::mutex> lk(mu_);
        offers_.push_back(o);
    }
    // Every answer is written before it is posted.
    if (answer)
        plat_post((tvx_thid)w[2], (uint32_t)w[3], 0, 0);
}

test_console::test_console(gui &g) : g_(g) {
    // Holds mu_ through the whole switch, so click() never sees a pending event without its result
    // pointer.
    g_.console.on(WM_CONSOLE_REQ, [this](const received &m) -> tvx_lresult {
        console_req *r = (console_req *)m.lparam;
        con_request c;
        c.op = (int)m.wparam;
        memcpy(c.w, r->w, sizeof c.w);
        std::lock_guard<std::mutex> lk(mu_);
        switch (c.op) {
        case CON_OPEN:
            c.text = text_at(r->w[3]);
            break;
        case CON_MAKE_BTN:
        case CON_MAKE_LAMP:
        case CON_MAKE_LABEL:
        case CON_MAKE_TEXT:
            c.text = text_at(r->w[4]);
            break;
        case CON_CHANGE_CAPT:
            c.text = text_at(r->w[5]);
            break;
        // An id never given to set_text gets an empty string.
        case CON_GET_TEXT: {
            auto it = texts_.find((int)r->w[3]);
            copy_out(r->w[4], it == texts_.end() ? "" : it->second, CON_TEXT_SIZE);
            break;
        }
        // A second CON_GET_BTN before click() replaces the pending pair.
        case CON_GET_BTN:
            pending_result_ = int_at(r->w[3]);
            pending_event_ = (plat_event *)r->w[4];
            break;
        default:
            break;
        }
        // Every op is recorded, including those the switch ignores.
        got_.push_back(c);
        return 0;
    });
}

test_console::~test_console() { g_.console.on(WM_CONSOLE_REQ, nullptr); }

void test_console::set_text(int id, const std::string &text) {
    std::lock_guard<std::mutex> lk(mu_);
    texts_[id] = text;
}

std::vector<con_request> test_console::requests() const {
    std::lock_guard<std::mutex> lk(mu_);
    return got_;
}

bool test_console::wait_pending(int timeout_ms) const {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        {
            std::lock_guard<std::mutex> lk(mu_);
            if (pending_event_)
                return true;
        }
        // The pending check comes before the deadline check, so a zero time-out still looks once;
        // otherwise it polls every 2 ms.
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool test_console::click(int id) {
    std::lock_guard<std::mutex> lk(mu_);
    if (!pending_event_)
        return false;
    *pending_result_ = id;
    plat_event_set(pending_event_);
    pending_result_ = nullptr;
    pending_event_ = nullptr;
    return true;
}

}  // namespace tvx_test
