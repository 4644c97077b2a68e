// The GUI's dialog broker and console as engine tests need them: each reads
// the engine's request record, keeps what was offered, writes the scripted
// answer through the record's pointers and then posts TM_MANIF_REPLY, or
// sets the button event. Texts are Shift-JIS bytes.
#ifndef TVX_OPERATOR_H
#define TVX_OPERATOR_H

#include "tvx_harness.h"
#include "tvxexec.h"

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace tvx_test {

// One dialog request as the broker saw it.
struct ui_offer {
    int kind = 0;
    intptr_t w[UI_REQ_WORDS] = {};
    std::string prompt;                 // word 4 (kinds 1, 2, 3, 11, 16, 17, 18); 14: word 5
    std::string text;                   // kind 1: initial text; 13: title; 14, 18: name
    std::string filter;                 // kind 18
    std::vector<std::string> items;     // kinds 2, 3
    std::vector<int> flags;             // kind 3: initial states
    int value = 0;                      // kinds 11, 16, 17: the int on entry
};

// The operator's answer to the next request of a kind.
struct ui_answer {
    std::string text;                   // kind 1: entered text; 14, 18: name
    int value = 0;                      // the int answer; 14: answer flag
    std::vector<int> flags;             // kind 3
    bool chosen = true;                 // kind 18: false = cancelled
    bool hold = false;                  // left unanswered until release()
    // Answered only once this holds (looked at every 10 ms, for at most
    // 20 s): an operator who waits for the link before picking.
    std::function<bool()> after;
};

class test_broker {
public:
    explicit test_broker(gui &g);
    ~test_broker();
    test_broker(const test_broker &) = delete;
    test_broker &operator=(const test_broker &) = delete;

    void script(int kind, const ui_answer &a);
    // Answers the requests held so far, with nothing written.
    void release();
    int held() const;
    std::vector<ui_offer> offers() const;
    std::vector<ui_offer> offers(int kind) const;

private:
    void take(int kind, intptr_t *w);

    gui &g_;
    mutable std::mutex mu_;
    std::map<int, std::deque<ui_answer>> answers_;
    std::vector<ui_offer> offers_;
    std::vector<std::pair<tvx_thid, uint32_t>> held_;
};

// One console request as the console saw it.
struct con_request {
    int op = 0;
    intptr_t w[CON_REQ_WORDS] = {};
    std::string text;                   // the request's text word
};

class test_console {
public:
    explicit test_console(gui &g);
    ~test_console();
    test_console(const test_console &) = delete;
    test_console &operator=(const test_console &) = delete;

    // Text of a text box, copied out by CON_GET_TEXT.
    void set_text(int id, const std::string &text);
    std::vector<con_request> requests() const;
    // Waits for a pending button wait; false on time-out.
    bool wait_pending(int timeout_ms) const;
    // A click on button id: answers the pending wait, if any; false without one.
    bool click(int id);

private:
    gui &g_;
    mutable std::mutex mu_;
    std::map<int, std::string> texts_;
    std::vector<con_request> got_;
    int32_t *pending_result_ = nullptr;
    plat_event *pending_event_ = nullptr;
};

}  // namespace tvx_test

#endif
