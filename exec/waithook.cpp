// Wait-message hook: a window armed for a project is told when a program
// unit of the project stores a received message that matches its trigger.
// Arming runs on the GUI thread, matching and release on PU threads.
#include "exec_int.h"
#include "recvmgr.h"
#include "tvxplat.h"

#include <mutex>
#include <string>

namespace {

// One armed trigger. item_count is 0, 1 or 2, and the filled name/value pairs always occupy the
// lowest slots.
struct wait_msg {
    tvx_hwnd window;
    uint32_t message;
    uint8_t stream;
    uint8_t function;
    int item_count;
    std::string name[2], value[2];
};

// hook_lock guards every read and write of hook_tab, which holds one heap trigger per project
// slot, or null when that project is not armed.
std::mutex hook_lock;
wait_msg *hook_tab[PRJ_RUN_MAX];

}  // namespace

// Re-arming reuses the project's existing entry and overwrites it. A pair whose name or value is
// null or empty is dropped, so a lone second pair lands in slot 0. A missing or unparsable sxfy
// disarms the project as well as failing.
extern "C" int XAPI_set_wait_msg(tvx_hwnd window, uint32_t message, int prj, const char *sxfy,
                                 const char *name1, const char *value1, const char *name2,
                                 const char *value2) {
    if (prj < 0 || prj >= PRJ_RUN_MAX)
        return -1;
    std::lock_guard<std::mutex> lk(hook_lock);
    int stream = 0, function = 0;
    if (!sxfy || get_sxfy_from_str(sxfy, &stream, &function) < 0) {
        // A refused arming leaves nothing armed.
        delete hook_tab[prj];
        hook_tab[prj] = nullptr;
        return -1;
    }
    if (!hook_tab[prj])
        hook_tab[prj] = new wait_msg();
    wait_msg *w = hook_tab[prj];
    w->window = window;
    w->message = message;
    w->stream = (uint8_t)stream;
    w->function = (uint8_t)function;
    w->item_count = 0;
    const char *pairs[2][2] = {{name1, value1}, {name2, value2}};
    for (auto &p : pairs) {
        if (!p[0] || !p[0][0] || !p[1] || !p[1][0])
            continue;
        w->name[w->item_count] = p[0];
        w->value[w->item_count] = p[1];
        w->item_count++;
    }
    // Empties the slots past item_count so that no string from an earlier arming stays in the
    // entry.
    for (int i = w->item_count; i < 2; i++)
        w->name[i].clear(), w->value[i].clear();
    return 0;
}

// Takes a copy of the trigger under the lock, then does the matching and plat_send without holding
// hook_lock, so arming and release are not held up by the send.
int check_wait_msg(int prj, int pu, int def_slot, const unsigned char *msg, int msg_len) {
    if (prj < 0 || prj >= PRJ_RUN_MAX || !msg || msg_len < MSG_HEAD_LEN)
        return -1;
    wait_msg w;
    {
        std::lock_guard<std::mutex> lk(hook_lock);
        if (!hook_tab[prj])
            return -1;
        w = *hook_tab[prj];
    }
    // Bytes 2 and 3 can be read because msg_len was checked against MSG_HEAD_LEN. The top bit of
    // the stream byte is left out of the comparison.
    if ((msg[2] & 0x7F) != w.stream || msg[3] != w.function)
        return -1;
    const smsg_info *def = get_smsg_info_ptr_by_ix(prj, pu, def_slot);
    // Every armed item must be found by name in the definition at def_slot and be locatable in
    // that definition's message before its value is tested. The first failure refuses the match.
    // With no items, stream and function alone decide.
    for (int i = 0; i < w.item_count; i++) {
        const item_info *it = def && def->item_count > 0 ? item_by_name(def, w.name[i].c_str())
                                                         : nullptr;
        if (!it || API_get_item_addr_by_pos(def->msg, def->msg_len, it->item_no, nullptr, nullptr,
                                            nullptr, nullptr) != 0)
            return -1;
        if (!item_value_matches(it, msg, msg_len, w.value[i].c_str(), true))
            return -1;
    }
    // The window is told with both parameters 0, only once all tests have passed.
    plat_send(w.window, w.message, 0, 0);
    return 0;
}

void wait_hook_release(int prj) {
    if (prj < 0 || prj >= PRJ_RUN_MAX)
        return;
    std::lock_guard<std::mutex> lk(hook_lock);
    delete hook_tab[prj];
    hook_tab[prj] = nullptr;
}
