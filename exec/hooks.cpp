// Points where the receive manager, the mailslot commands and the
// wait-message hook join the engine's control. Until those units exist
// the engine keeps no such state, so there is nothing to clear or close.
#include "exec_int.h"

#include <atomic>

namespace {
std::atomic<int> exec_state_word{0};
}

void rcv_clear_tables() {}

void rcv_stop_channel(int) {}

void close_project_mailslots(prj_blk *) {}

void wait_hook_release(int) {}

void set_exec_state(int state) { exec_state_word = state; }

int get_exec_state() { return exec_state_word; }
