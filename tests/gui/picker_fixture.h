// The project the picker tests open their pickers on, as project 8: PUs in
// slots 0, 1 and 3, labels and subroutines, messages of both sides with
// named items, global and local message variables (one of 30 characters)
// and variables of several types in every scope.
#ifndef GUI_PICKER_FIXTURE_H
#define GUI_PICKER_FIXTURE_H

#include "gui_test_util.h"
#include "tvxcore.h"

#include <cstring>
#include <string>
#include <vector>

namespace guitest {

const int P = 8;
const char *const kLocal30 = "@local_message_var_of_30_chars";

const char *const kMessages =
    "HOST_ASK S1F1 W\n\\\n"
    "HOST_DATA S1F2\n<L\n  <A[0..20] text = \"x\">\n  <U4[4] count = 1>\n>\n\\\n"
    "EQP_EVENT S6F11 E W\n\\\n"
    "EQP_ACK S6F12 E\n\\\n"
    "HOST_STATUS_REQ_LONG S1F3 W\n\\\n"
    "HOST_STATUS S1F4\n\\\n";

// Loads the definition files of a folder (the test fixtures' by default)
// and builds the project in home; the step that failed, or an empty text.
inline std::string LoadPickerProject(const ScratchDir &home,
                                     const std::string &fx = std::string(TVX_FIXTURES) + "/prog/") {
    if (API_SetupPropCmd((fx + "constant.txt").c_str(), (fx + "property.txt").c_str(), (fx + "variable.txt").c_str(),
                         (fx + "msgvar.txt").c_str(), (fx + "command.txt").c_str(), (fx + "pulib.prl").c_str()) != 0)
        return "definitions";
    if (!API_allocate_prj_blk(P))
        return "project";
    API_copy_prj_var(P);
    API_copy_local_var(P, 0);
    WriteFile(home.File("fix.msg"), kMessages);
    if (API_dll_mmain(home.File("fix.msg").c_str(), 0) != 0 || API_load_secs_msg(P, home.File("fix.msg").c_str(), 0) != 0)
        return "messages";
    API_setup_msg_item_var(P);
    const struct { int slot; const char *name; } pus[] = {{0, "main"}, {1, "recv"}, {3, "far"}};
    for (const auto &pu : pus) {
        std::vector<char> n(pu.name, pu.name + strlen(pu.name) + 1);
        if (API_make_prj_a_pu(P, pu.slot, n.data(), pu.slot, 0) < 0)
            return pu.name;
    }
    for (const char *l : {"L1", "done", "Again"}) {
        std::vector<char> n(l, l + strlen(l) + 1);
        if (API_make_prj_a_lab(P, 0, n.data()) < 0)
            return l;
    }
    for (const char *s : {"sub_b", "SUB_A"}) {
        std::vector<char> n(s, s + strlen(s) + 1);
        if (API_make_prj_a_subr(P, 0, n.data()) < 0)
            return s;
    }
    for (const char *m : {"g_reply", "g_ask", kLocal30})
        if (API_make_prj_a_mvar(P, 0, m, "") != 0)
            return m;
    const struct { const char *name; int dtype; int count; const char *values; } vars[] = {
        {"a", DT_INT32, 1, "0"},        {"b", DT_INT32, 1, "0"},        {"title", DT_STRING, 1, "abc"},
        {"names", DT_STRLIST, 2, "x,y"}, {"ratio", DT_DOUBLE, 1, "1.5"}, {"@local_text", DT_STRING, 1, "t"},
        {"@local_n", DT_INT16, 1, "0"}, {"#sys_text", DT_STRING, 1, "s"}, {"#sys_n", DT_INT32, 1, "0"},
    };
    for (const auto &v : vars)
        if (API_make_new_var(P, v.name, v.dtype, v.count, v.values, "cap") != 0)
            return v.name;
    return std::string();
}

}  // namespace guitest

#endif
