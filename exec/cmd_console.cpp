// Console panel commands: requests to the GUI's console window through the
// main window, answered within the send, and the button wait.
#include "cmd_procs.h"
#include "tvxplat.h"

#include <string.h>

#include <string>

namespace {

// Text words travel in 128-byte buffers, unquoted.
struct con_text {
    char b[128];
    con_text(int prj, int pu, void **argv, int j) {
        std::string t = text_arg(prj, pu, argv, j);
        // at most 127 bytes, never ending on half a two-byte character
        size_t n = sjis_fit(t.c_str(), t.size(), sizeof b - 1);
        memcpy(b, t.c_str(), n);
        b[n] = 0;
    }
};

// Returns a zeroed request with words 0 to 2 set to the project, the PU and the sub-code. Every
// other word stays 0 unless the caller fills it.
console_req *new_con(int prj, int pu, int op) {
    console_req *r = (console_req *)k_calloc((int)sizeof(console_req));
    r->w[0] = prj;
    r->w[1] = pu;
    r->w[2] = op;
    return r;
}

// Sends the request to the main form with the sub-code as wparam and frees it as soon as the send
// returns. Any pointers the request carries, such as a con_text buffer, must stay alive until
// after this call.
void send_con(console_req *r) {
    plat_send(XAPI_get_main_form_h(), WM_CONSOLE_REQ, (tvx_wparam)r->w[2], (tvx_lparam)r);
    k_free(r);
}

// Sub-codes 3 to 6: id, caption, position, back colour, text colour, width.
int send_panel_request(int op, int prj, int pu, void **argv) {
    con_text capt(prj, pu, argv, 1);
    console_req *r = new_con(prj, pu, op);
    r->w[3] = arg_int_or(prj, pu, argv, 0, 0);
    // The caption's address is valid only while capt is in scope, which covers the whole send.
    r->w[4] = (intptr_t)capt.b;
    r->w[5] = arg_int_or(prj, pu, argv, 2, 0);
    r->w[6] = arg_int_or(prj, pu, argv, 3, 0);
    r->w[7] = arg_int_or(prj, pu, argv, 4, 0);
    r->w[8] = arg_int_or(prj, pu, argv, 5, 0);
    send_con(r);
    return 0;
}

}  // namespace

CMD_PROC(SIM_open_con) {
    (void)blk;
    (void)argc;
    (void)fid;
    // The title comes from argument 0 and goes into word 3. Argument 1 is an int that defaults to
    // 0.
    con_text title(prj, pu, argv, 0);
    console_req *r = new_con(prj, pu, CON_OPEN);
    r->w[3] = (intptr_t)title.b;
    r->w[4] = arg_int_or(prj, pu, argv, 1, 0);
    send_con(r);
    return 0;
}

CMD_PROC(SIM_close_con) {
    (void)blk, (void)fid, (void)argc, (void)argv;
    send_con(new_con(prj, pu, CON_CLOSE));
    return 0;
}

CMD_PROC(SIM_reset_con) {
    (void)blk, (void)fid, (void)argc, (void)argv;
    send_con(new_con(prj, pu, CON_RESET));
    return 0;
}

CMD_PROC(SIM_make_btn) {
    (void)blk, (void)fid, (void)argc;
    return send_panel_request(CON_MAKE_BTN, prj, pu, argv);
}

CMD_PROC(SIM_make_lamp) {
    (void)blk, (void)fid, (void)argc;
    return send_panel_request(CON_MAKE_LAMP, prj, pu, argv);
}

CMD_PROC(SIM_make_label) {
    (void)blk, (void)fid, (void)argc;
    return send_panel_request(CON_MAKE_LABEL, prj, pu, argv);
}

CMD_PROC(SIM_make_text) {
    (void)blk, (void)fid, (void)argc;
    return send_panel_request(CON_MAKE_TEXT, prj, pu, argv);
}

CMD_PROC(SIM_control_obj) {
    (void)blk;
    (void)argc;
    (void)fid;
    // Arguments 0 to 2 go into words 3 to 5 in order, and each missing one is 0.
    console_req *r = new_con(prj, pu, CON_CONTROL);
    for (int k = 0; k < 3; k++)
        r->w[3 + k] = arg_int_or(prj, pu, argv, k, 0);
    send_con(r);
    return 0;
}

CMD_PROC(SIM_change_capt) {
    (void)blk;
    (void)argc;
    (void)fid;
    // Here the caption is argument 2 and lands in word 5. It sits between two int arguments before
    // it and two after it.
    con_text capt(prj, pu, argv, 2);
    console_req *r = new_con(prj, pu, CON_CHANGE_CAPT);
    r->w[3] = arg_int_or(prj, pu, argv, 0, 0);
    r->w[4] = arg_int_or(prj, pu, argv, 1, 0);
    r->w[5] = (intptr_t)capt.b;
    r->w[6] = arg_int_or(prj, pu, argv, 3, 0);
    r->w[7] = arg_int_or(prj, pu, argv, 4, 0);
    send_con(r);
    return 0;
}

CMD_PROC(SIM_get_text) {
    (void)blk;
    (void)fid, (void)argc;
    var_view v;
    int index = 0;
    // Argument 1 must be a variable to receive the text; otherwise nothing is sent and the command
    // fails with -1.
    if (!arg_var(prj, pu, 1, &v, &index)) {
        Kprintf("GET_TEXT var_ptr = NULL error");
        return -1;
    }
    // A zeroed buffer that the console fills during the send.
    char *text = (char *)k_calloc(CON_TEXT_SIZE);
    console_req *r = new_con(prj, pu, CON_GET_TEXT);
    r->w[3] = arg_int_or(prj, pu, argv, 0, 0);
    r->w[4] = (intptr_t)text;
    send_con(r);
    // The last byte is forced to zero so that strlen stops inside the buffer even when the console
    // fills all CON_TEXT_SIZE bytes.
    text[CON_TEXT_SIZE - 1] = 0;
    store_var_bytes(&v, index, 0, text, (int)strlen(text), true);
    k_free(text);
    return 0;
}

CMD_PROC(SIM_get_btn) {
    (void)argv; (void)blk;
    (void)fid, (void)argc;
    // The variable reads -1 until the wait ends. If the console never writes id, -1 is stored
    // again afterwards.
    arg_store_int(prj, pu, 0, -1);
    // The console writes an int; the variable takes it by its own type.
    int32_t id = -1;
    // Unlike send_con, this request and id must outlive plat_send: the proc blocks on ev with no
    // timeout, and frees r and stores id only after the event is signalled.
    plat_event *ev = plat_event_create(true, false);
    console_req *r = new_con(prj, pu, CON_GET_BTN);
    r->w[3] = (intptr_t)&id;
    r->w[4] = (intptr_t)ev;
    plat_send(XAPI_get_main_form_h(), WM_CONSOLE_REQ, CON_GET_BTN, (tvx_lparam)r);
    plat_event_wait(ev, PLAT_INFINITE);
    plat_event_destroy(ev);
    k_free(r);
    arg_store_int(prj, pu, 0, id);
    return 0;
}
