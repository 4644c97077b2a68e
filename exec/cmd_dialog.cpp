// Operator dialog commands: requests to the GUI's dialog broker and the
// wait for its answer, the message box and the formatted log line.
#include "cmd_procs.h"
#include "tvxplat.h"

#include <string.h>

#include <string>
#include <vector>

namespace {

// Returns a zeroed request. Words 0 to 3 hold the project, the PU, the PU's thread (or the calling
// thread when pu_thread_of gives 0) and TM_MANIF_REPLY, the message that ask_operator waits for.
ui_request *new_request(int prj, prj_blk *blk, int pu) {
    ui_request *r = (ui_request *)k_calloc((int)sizeof(ui_request));
    tvx_thid t = pu_thread_of(blk, pu);
    r->w[0] = prj;
    r->w[1] = pu;
    r->w[2] = (intptr_t)(t ? t : plat_thread_id());
    r->w[3] = TM_MANIF_REPLY;
    return r;
}

// Sends the request and waits on the PU thread's own queue for the answer;
// every other thread message that arrives meanwhile is dropped.
void ask_operator(int kind, ui_request *r) {
    // The loop has no timeout. It runs until a TM_MANIF_REPLY message is taken from the queue, and
    // a failed plat_get just tries again.
    plat_send(XAPI_get_ManIF_handle(), WM_MANIF_REQ, (tvx_wparam)kind, (tvx_lparam)r);
    plat_msg m;
    for (;;) {
        if (plat_get(&m) && m.message == TM_MANIF_REPLY)
            break;
    }
}

// Arguments from 2 on, in order, while fewer than 20 are taken and the
// text, unquoted, is not empty.
std::vector<std::string> offered_items(int prj, int pu, int argc, void **argv) {
    // The list ends at the first null or empty argument. For arguments 2 to 4 being "A", "" and
    // "C", only "A" is offered.
    std::vector<std::string> items;
    for (int j = 2; j < argc && items.size() < UI_ITEM_MAX; j++) {
        if (!argv[j])
            break;
        std::string t = text_arg(prj, pu, argv, j);
        if (t.empty())
            break;
        items.push_back(t);
    }
    return items;
}

intptr_t *item_array(const std::vector<std::string> &items) {
    // Builds a zeroed table of 64 pointers into the strings of items. The table is valid only
    // while items lives unchanged.
    intptr_t *a = (intptr_t *)k_calloc(64 * (int)sizeof(intptr_t));
    for (size_t i = 0; i < items.size(); i++)
        a[i] = (intptr_t)items[i].c_str();
    return a;
}

// Gives an empty name when the view has no record or the record has no name, so the messages below
// can always print it.
std::string var_name(const var_view &v) { return v.rec && v.rec->name ? v.rec->name : ""; }

// Kinds 16 and 17: a question and an int answer.
int choice(int kind, int prj, prj_blk *blk, int pu, void **argv) {
    // Argument 0 is the question. Argument 1's current value is sent as the initial answer, and
    // after the reply that same argument takes the operator's answer.
    std::string q = text_arg(prj, pu, argv, 0);
    int32_t answer = arg_int_or(prj, pu, argv, 1, 0);
    ui_request *r = new_request(prj, blk, pu);
    r->w[4] = (intptr_t)q.c_str();
    r->w[5] = (intptr_t)&answer;
    ask_operator(kind, r);
    arg_store_int(prj, pu, 1, answer);
    k_free(r);
    return 0;
}

}  // namespace

CMD_PROC(SIM_input_data) {
    (void)argc;
    (void)fid;
    var_view v;
    int index = 0;
    // Argument 3 must be a variable with storage; otherwise the command fails with -1 and prints
    // nothing.
    if (!arg_var(prj, pu, 3, &v, &index) || !v.area)
        return -1;
    int type = arg_int_or(prj, pu, argv, 1, 0);
    int count = arg_int_or(prj, pu, argv, 2, 0);
    std::string prompt = text_arg(prj, pu, argv, 0);
    // Bytes of the variable from the addressed element on.
    int64_t avail = v.dtype == DT_STRLIST ? 0 : (int64_t)(v.count - index) * v.elen;
    // The requested type is a string list, character text, or a numeric type. These cases are
    // exclusive, and a type that is none of them never fits.
    bool list = type == DT_STRLIST, text = !list && API_char_type_check(type) == 0;
    bool numeric = !list && !text && is_numeric_type(type);
    // A list needs a string-list variable, and text needs any other kind of variable. Numbers need
    // count >= 1 and count elements within avail: for example, 8 elements of a 4-byte type need 32
    // bytes, so a variable with 28 bytes left is refused.
    bool fits = list ? v.dtype == DT_STRLIST
                     : v.dtype != DT_STRLIST &&
                           (text || (numeric && count >= 1 &&
                                     (int64_t)count * get_dt_length(type) <= avail));
    if (!fits) {
        Kprintf("    !! INPUT_DATA : variable %s cannot hold %d elements of type %d",
                var_name(v).c_str(), count, type);
        return -1;
    }
    // answer is both the initial text shown and the buffer that the broker returns the edited text
    // in. conv takes one converted number at a time.
    char *answer = (char *)k_calloc(UI_ANSWER_SIZE);
    char *conv = (char *)k_calloc(512);
    // shown is the element count for numbers, or the length of the pre-filled text for lists and
    // text.
    int shown = count;
    if (list) {
        // A list element is shown only when it has text and a positive size. Its length is limited
        // by that size and by the answer buffer.
        const strlist_elem *el = &((const strlist_elem *)v.area)[index];
        if (el->size > 0 && el->text) {
            size_t n = strnlen(el->text, (size_t)el->size);
            if (n >= UI_ANSWER_SIZE)
                n = UI_ANSWER_SIZE - 1;
            memcpy(answer, el->text, n);
            shown = (int)n;
        }
    } else if (text) {
        const char *p = v.area + (size_t)index * v.elen;
        size_t n = strnlen(p, (size_t)avail);
        if (n >= UI_ANSWER_SIZE)
            n = UI_ANSWER_SIZE - 1;
        memcpy(answer, p, n);
        shown = (int)n;
    } else {
        std::string joined;
        const char *p = v.area + (size_t)index * v.elen;
        int len = get_dt_length(type);
        // The current values are joined with commas, so 1, 2 and 3 become "1,2,3". No further
        // element is added once the joined text reaches UI_ANSWER_SIZE - DT_TEXT_OUT bytes.
        for (int k = 0; k < count && joined.size() < UI_ANSWER_SIZE - DT_TEXT_OUT; k++) {
            memset(conv, 0, 512);
            data_to_string(type, conv, p + (size_t)k * len);
            if (k)
                joined += ",";
            joined += conv;
        }
        memcpy(answer, joined.c_str(), joined.size());
    }
    ui_request *r = new_request(prj, blk, pu);
    r->w[4] = (intptr_t)prompt.c_str();
    r->w[5] = type;
    r->w[6] = shown;
    r->w[7] = (intptr_t)answer;
    // Kind 1 sends the prompt, the type, the shown count and the editable answer buffer. The
    // terminator is forced afterwards because the broker may fill the whole buffer.
    ask_operator(1, r);
    answer[UI_ANSWER_SIZE - 1] = 0;
    int n = (int)strlen(answer);
    // The reply is stored by the variable's own type, not by the requested one.
    if (v.dtype == DT_STRLIST) {
        store_var_bytes(&v, index, 0, answer, n, false);
    } else if (API_char_type_check(v.dtype) == 0) {
        store_var_bytes(&v, index, index, answer, n, false);
    } else {
        // One element per field, never past the variable.
        const char *p = answer;
        // Each comma-separated field fills the next element, from the addressed one to the
        // variable's end. Extra fields are dropped, and missing ones leave elements unchanged:
        // with index 0 and four elements, "5,6" sets elements 0 and 1 and keeps 2 and 3.
        for (int k = index; k < v.count; k++) {
            const char *e = strchr(p, ',');
            std::string field(p, e ? (size_t)(e - p) : strlen(p));
            string_to_data(v.dtype, v.area + (size_t)k * v.elen, field.c_str());
            if (!e)
                break;
            p = e + 1;
        }
    }
    k_free(r);
    k_free(conv);
    k_free(answer);
    return 0;
}

CMD_PROC(SIM_select_item) {
    (void)fid;
    // With no items to offer, the command fails before anything is shown.
    std::vector<std::string> items = offered_items(prj, pu, argc, argv);
    if (items.empty())
        return -1;
    std::string prompt = text_arg(prj, pu, argv, 0);
    // Argument 1's value is sent as the preselected item, and that argument then receives the
    // operator's choice.
    int32_t chosen = arg_int_or(prj, pu, argv, 1, 0);
    intptr_t *arr = item_array(items);
    ui_request *r = new_request(prj, blk, pu);
    r->w[4] = (intptr_t)prompt.c_str();
    r->w[5] = (intptr_t)items.size();
    r->w[6] = (intptr_t)arr;
    r->w[7] = (intptr_t)&chosen;
    ask_operator(2, r);
    arg_store_int(prj, pu, 1, chosen);
    if (blk->panel_trace == 1)
        Kprintf("    selected item = %d", chosen);
    // The panel gets the result line on every run. The trace log only adds to it.
    char line[64];
    snprintf(line, sizeof line, "SELECT_ITEM = %d", chosen);
    panel_print(blk, line);
    k_free(r);
    k_free(arr);
    return 0;
}

CMD_PROC(SIM_enter_check) {
    (void)fid;
    std::vector<std::string> items = offered_items(prj, pu, argc, argv);
    if (items.empty())
        return -1;
    int n = (int)items.size();
    var_view v;
    int index = 0;
    // The flags variable, argument 1, must be numeric and not a character type, and it must hold n
    // elements from the addressed one on.
    if (!arg_var(prj, pu, 1, &v, &index) || !v.area || !is_numeric_type(v.dtype) ||
        API_char_type_check(v.dtype) == 0 || index + n > v.count) {
        Kprintf("    !! ENTER_CHECK : variable %s holds fewer than %d flags",
                var_name(v).c_str(), n);
        return -1;
    }
    // The flags travel as ints whatever the variable's element type.
    int32_t flags[UI_ITEM_MAX] = {};
    // Each flag is first cut to its lowest bit and written back, so the variable holds only 0 or 1
    // before the dialog: 3 becomes 1 and 2 becomes 0.
    for (int k = 0; k < n; k++) {
        char *el = v.area + (size_t)(index + k) * v.elen;
        convert_data_value(DT_INT32, &flags[k], v.dtype, el);
        flags[k] &= 1;
        convert_data_value(v.dtype, el, DT_INT32, &flags[k]);
    }
    std::string prompt = text_arg(prj, pu, argv, 0);
    intptr_t *arr = item_array(items);
    ui_request *r = new_request(prj, blk, pu);
    r->w[4] = (intptr_t)prompt.c_str();
    r->w[5] = n;
    r->w[6] = (intptr_t)arr;
    r->w[7] = (intptr_t)flags;
    ask_operator(3, r);
    std::string line = "ENTER_CHECK = ";
    for (int k = 0; k < n; k++) {
        // The operator's flags are converted back into the variable's element type.
        convert_data_value(v.dtype, v.area + (size_t)(index + k) * v.elen, DT_INT32, &flags[k]);
        if (blk->panel_trace == 1)
            Kprintf("    item[%d] = %d", k, flags[k]);
        line += flags[k] ? " 1 " : " 0 ";
    }
    panel_print(blk, line.c_str());
    k_free(r);
    k_free(arr);
    return 0;
}

CMD_PROC(SIM_inpch) {
    (void)argc;
    (void)fid;
    std::string prompt = text_arg(prj, pu, argv, 0);
    // Argument 1 is sent as the initial value and then takes the operator's answer (kind 11).
    int32_t ch = arg_int_or(prj, pu, argv, 1, 0);
    ui_request *r = new_request(prj, blk, pu);
    r->w[4] = (intptr_t)prompt.c_str();
    r->w[5] = (intptr_t)&ch;
    ask_operator(11, r);
    arg_store_int(prj, pu, 1, ch);
    k_free(r);
    return 0;
}

CMD_PROC(SIM_ope_panel) {
    (void)argc;
    (void)fid;
    // An empty title argument is replaced by the project name.
    char *title = (char *)k_calloc(UI_NAME_SIZE);
    snprintf(title, UI_NAME_SIZE, "%s", text_arg(prj, pu, argv, 0).c_str());
    if (!title[0])
        API_get_project_name(prj, title);
    ui_request *r = new_request(prj, blk, pu);
    r->w[4] = arg_int_or(prj, pu, argv, 1, 0);
    r->w[5] = (intptr_t)title;
    // Words 6 and 8 are sent as 0. Arguments 1 and 2 go into words 4 and 7.
    r->w[6] = 0;
    r->w[7] = arg_int_or(prj, pu, argv, 2, 0);
    r->w[8] = 0;
    ask_operator(13, r);
    k_free(r);
    k_free(title);
    return 0;
}

CMD_PROC(SIM_wait_req) {
    (void)fid;
    // The channel window is sent WM_PANEL_APPLY_FLAGS before anything else, even when the command
    // then fails.
    plat_send(blk->ch_window, WM_PANEL_APPLY_FLAGS, 0, 0);
    int mode = arg_int_or(prj, pu, argv, 0, 0);
    int32_t flag = 0, second = 0;
    // Argument 2 is read as the message record itself, not as text.
    smsg_info *msg = argc > 2 ? (smsg_info *)argv[2] : nullptr;
    // Only a message variable takes a definition; a definition given here
    // would share its items with another one.
    if (!msg || !(msg->flags & (SMSG_F_GVAR | SMSG_F_LVAR))) {
        Kprintf("    !! WAIT_REQ : %s is no message variable", msg && msg->name ? msg->name : "");
        return -1;
    }
    char *name = (char *)k_calloc(UI_NAME_SIZE);
    ui_request *r = new_request(prj, blk, pu);
    r->w[4] = mode;
    r->w[6] = (intptr_t)&flag;
    r->w[7] = (intptr_t)&second;
    r->w[8] = (intptr_t)name;
    // In mode 1 the reply name is pre-filled with the name of the definition in def_slot, unless
    // that slot is 0xFFFF, and word 5 carries a fixed prompt. In other modes word 5 stays 0.
    if (mode == 1) {
        if (msg->def_slot != 0xFFFF) {
            smsg_info *def = get_smsg_info_ptr_by_ix(prj, 0, msg->def_slot);
            if (def && def->name)
                snprintf(name, UI_NAME_SIZE, "%s", def->name);
        }
        r->w[5] = (intptr_t)" select a reply message and send it.";
    }
    ask_operator(14, r);
    name[UI_NAME_SIZE - 1] = 0;
    // The flag is stored in argument 1 in every mode, before any lookup.
    arg_store_int(prj, pu, 1, flag);
    int rc = 0;
    // Mode 0 always applies the named definition, while mode 1 applies it only when the flag comes
    // back as 1. A missing or invalid definition gives -1, and only mode 1 logs it.
    if (mode == 0 || (mode == 1 && flag == 1)) {
        int ix = API_src_smsg_ix(prj, pu, name);
        smsg_info *def = ix == -1 ? nullptr : get_smsg_info_ptr_by_ix(prj, pu, ix);
        if (def && (def->flags & SMSG_F_VALID)) {
            set_msg_info(prj, msg, def);
        } else {
            rc = -1;
            if (mode == 1)
                Kprintf("!!! waitreq : msg = %s not found", name);
        }
    }
    k_free(r);
    k_free(name);
    return rc;
}

CMD_PROC(SIM_choice_yn) {
    (void)argc;
    (void)fid;
    // Kind 16 is used here and kind 17 in SIM_choice_ync; both go through choice().
    return choice(16, prj, blk, pu, argv);
}

CMD_PROC(SIM_choice_ync) {
    (void)argc;
    (void)fid;
    return choice(17, prj, blk, pu, argv);
}

CMD_PROC(SIM_input_fname) {
    (void)argc;
    (void)fid;
    // Argument 0 is the title, argument 1 the initial name and also the destination, argument 2
    // the filter and argument 3 the flag.
    std::string title = text_arg(prj, pu, argv, 0);
    std::string filter = text_arg(prj, pu, argv, 2);
    char *name = (char *)k_calloc(UI_NAME_SIZE);
    snprintf(name, UI_NAME_SIZE, "%s", text_arg(prj, pu, argv, 1).c_str());
    int32_t flag = arg_int_or(prj, pu, argv, 3, 0);
    ui_request *r = new_request(prj, blk, pu);
    r->w[4] = (intptr_t)title.c_str();
    r->w[5] = (intptr_t)name;
    r->w[6] = (intptr_t)filter.c_str();
    r->w[7] = (intptr_t)&flag;
    ask_operator(18, r);
    name[UI_NAME_SIZE - 1] = 0;
    arg_store_int(prj, pu, 3, flag);
    var_view v;
    int index = 0;
    // The chosen name is stored only when the flag comes back as 0.
    if (flag == 0 && arg_var(prj, pu, 1, &v, &index))
        store_var_bytes(&v, index, 0, name, (int)strlen(name), false);
    k_free(r);
    k_free(name);
    return 0;
}

CMD_PROC(SIM_show_msg) {
    (void)argc;
    (void)prj, (void)blk, (void)fid, (void)pu;
    std::string text = text_arg(prj, pu, argv, 0);
    // The text is passed as a "%s" argument, so any % in it is printed as it is.
    ShowMsg("%s", text.c_str());
    return 0;
}

CMD_PROC(SIM_out_log) {
    (void)fid;
    // Arguments 0 and 1 are raw texts, and a missing or null one counts as empty.
    const char *format = argc > 0 && argv[0] ? (const char *)argv[0] : "";
    const char *values = argc > 1 && argv[1] ? (const char *)argv[1] : "";
    if (blk->panel_trace) {
        Kprintf(" argv[0] = 0x%lx  str=%s", (unsigned long)(uintptr_t)argv[0], format);
        Kprintf(" argv[1] = 0x%lx  str=%s", (unsigned long)(uintptr_t)argv[1], values);
    }
    char text[256];
    // The text is logged and shown on the panel only when formatting succeeds. make_format_text's
    // code is returned either way.
    int rc = make_format_text(prj, pu, format, values, text, (int)sizeof text);
    if (rc == 0) {
        Kprintf("  **[LOG] : %s", text);
        panel_print(blk, text);
    }
    return rc;
}
