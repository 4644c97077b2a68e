// Channel commands: OPEN, CLOSE, SEND, SEND_RECV, RECEIVE, DESIG_RECV and
// CH_CHECK, between the program units and the communication driver.
#include "cmd_procs.h"
#include "recvmgr.h"
#include "tvxcomm.h"
#include "tvxplat.h"

#include <string.h>
#include <strings.h>

#include <string>
#include <vector>

namespace {

// Driver result codes used here: 2 for a channel outside 1..8, 1 for a channel that is not open.
const int DRV_BAD_CHANNEL = 2, DRV_NOT_OPEN = 1;
const int RETRY_PAUSE_MS = 1000;

bool ch_ok(int ch) { return ch >= 1 && ch <= 8; }

// nullptr on success, otherwise an allocated "!! word : CH-n error ei = rc" text passed on with
// the command result.
char *comm_error(int ch, const char *word, int rc) {
    if (rc == 0)
        return nullptr;
    char buf[128];
    snprintf(buf, sizeof buf, "!! %s : CH-%d error ei = %d", word, ch, rc);
    return dup_text(buf);
}

// A failed driver call's text; a line that re-runs because the channel is
// not open waits first, so it does not spin.
char *failed_comm(int ch, const char *word, int rc) {
    char *text = comm_error(ch, word, rc);
    if (rc == DRV_NOT_OPEN)
        plat_sleep(RETRY_PAUSE_MS);
    return text;
}

// A primary that went out: the panel's notice and the report record.
void note_sent(int prj, int pu, int ch, smsg_info *m) {
    // The notice gets direction flag 1 and the S and F numbers, the stream byte with its top bit
    // masked off.
    notify_comm_event(prj, pu, ch, 1, m->msg[2] & 0x7F, m->msg[3]);
    write_report_record(prj, pu, m, ch, 1);
}

int channel_arg(int prj, int pu, void **argv, int argc) {
    // Channel from argument 0, or 0 without arguments, which ch_ok refuses.
    return argc > 0 ? arg_int_or(prj, pu, argv, 0, 0) : 0;
}

// A channel outside 1..8: the driver's "bad channel" with its text.
int refuse_channel(int prj, prj_blk *blk, int pu, int ch, const char *word) {
    set_cmd_result(blk, prj, pu, DRV_BAD_CHANNEL, comm_error(ch, word, DRV_BAD_CHANNEL));
    return DRV_BAD_CHANNEL;
}

// Receive buffers use max_msg_size, or 65536 when it is not positive.
int msg_size() { return max_msg_size > 0 ? max_msg_size : 65536; }

// The received bytes into the message variable, identified by definition.
void store_received(int prj, int pu, smsg_info *var, const uint8_t *msg, int len) {
    // Replaces var's bytes with an owned copy of msg and looks up its definition: a match records
    // the slot and passes the message to check_wait_msg; no match marks def_slot 0xFFFF, and a
    // second lookup may still wake a waiting slot without setting def_slot.
    unsigned char *copy = (unsigned char *)k_malloc(len > 0 ? len : 1);
    memcpy(copy, msg, (size_t)len);
    k_free(var->msg);
    var->msg = copy;
    var->msg_len = len;
    int slot = -1;
    if (SearchSECSMsg(prj, pu, copy, len, &slot) >= 0 && slot >= 0) {
        var->def_slot = (uint16_t)slot;
        check_wait_msg(prj, pu, slot, copy, len);
        return;
    }
    var->def_slot = 0xFFFF;
    if (SearchSxFySECSMsg(prj, pu, copy, len, &slot) >= 0 && slot >= 0)
        check_wait_msg(prj, pu, slot, copy, len);
}

void log_undefined(int ch, const uint8_t *msg, bool desig) {
    // Silent unless the channel's setting flag 9 is set.
    if (TVX_get_setting_flag(ch, 9) == 0)
        return;
    if (desig)
        Kprintf("    <---- S%dF%d undefinede msg received.", msg[2] & 0x7F, msg[3]);
    else
        Kprintf("    <---- S%dF%d undefined or different structure msg received.", msg[2] & 0x7F,
                msg[3]);
}

// Registers a wait through reg and blocks until it completes; the result.
template <typename Reg>
int wait_message(int prj, prj_blk *blk, int pu, int ch, smsg_info *var, bool desig, Reg reg) {
    std::vector<uint8_t> buf((size_t)msg_size());
    if (blk->panel_trace)
        Kprintf("    x_recv : chno=%d", ch);
    plat_event *ev = plat_event_create(true, false);
    int32_t len = 0, result = -1;
    // The registered request fills buf, len and result and signals ev; a nonzero return means
    // nothing was registered and becomes the result without waiting.
    int registered = reg(buf.data(), &len, &result, ev);
    if (registered != 0)
        result = registered;
    else {
        // Waits without timeout; any time limit belongs to the registered request.
        plat_event_wait(ev, -1);
        // The bytes are stored only when the run state is not 1, the receive succeeded, a variable
        // was given and a full header arrived; the result is set in every case.
        if (blk->run_state != 1 && result == 0 && var && len >= MSG_HEAD_LEN) {
            store_received(prj, pu, var, buf.data(), len);
            if (var->def_slot == 0xFFFF)
                log_undefined(ch, buf.data(), desig);
            notify_comm_event(prj, pu, ch, 0, buf[2] & 0x7F, buf[3]);
            // A designated receive writes no report record.
            if (!desig)
                write_report_record(prj, pu, var, ch, 0);
        }
    }
    plat_event_destroy(ev);
    set_cmd_result(blk, prj, pu, result, nullptr);
    return result;
}

}  // namespace

// Writes the current time into the first item named @TIME, case-insensitive, of m's definition,
// formatted by the item's value or by "YYYYMMDDHHNNSSCC" without one, cut or zero-padded to the
// item's length in the message. An invalid project, missing bytes or no definition leave m
// unchanged.
void fill_time_items(int prj, smsg_info *m) {
    if (prj < 0 || prj >= PRJ_RUN_MAX || !prj_tab[prj] || !m || !m->msg ||
        m->msg_len < MSG_HEAD_LEN)
        return;
    const smsg_info *def = msg_definition(prj, 0, m);
    if (!def)
        return;
    for (int i = 0; i < def->item_count; i++) {
        const item_info *it = item_at_index(def, i);
        if (!it || !it->name || strcasecmp(it->name, "@TIME") != 0)
            continue;
        std::string pattern = "YYYYMMDDHHNNSSCC";
        if (it->value && it->bufsize > 0 && it->value[0]) {
            const char *v = (const char *)it->value;
            pattern.assign(v, strnlen(v, (size_t)it->bufsize));
        }
        // Room for a formatted text twice the pattern's length plus slack.
        std::string out(pattern.size() * 2 + 64, '\0');
        FormatDateTimeExt(&out[0], pattern.c_str());
        size_t tlen = strlen(out.c_str());
        int len = 0, code = 0;
        unsigned char *data = API_get_item_ptr(m->msg + MSG_HEAD_LEN, m->msg_len - MSG_HEAD_LEN,
                                               it->item_no, &len, &code);
        // Only an item found in the body with a nonzero code and positive length is written.
        if (data && code != 0 && len > 0) {
            size_t n = tlen < (size_t)len ? tlen : (size_t)len;
            memcpy(data, out.data(), n);
            memset(data + n, 0, (size_t)len - n);
        }
        return;
    }
}

// Opens a channel: its passive partner, when there is one, is opened first with its result unused;
// success marks the channel open, attaches the window handle, starts the receive service and
// prints a panel line. A refused channel or failed open pauses a second before the result is set.
CMD_PROC(SIM_open) {
    (void)fid;
    int ch = channel_arg(prj, pu, argv, argc);
    if (!ch_ok(ch)) {
        plat_sleep(RETRY_PAUSE_MS);
        return refuse_channel(prj, blk, pu, ch, "OPEN");
    }
    int passive = TVX_get_passive_ch(ch);
    if (passive != -1)
        TVX_Open(passive);
    int rc = TVX_Open(ch);
    char *text = nullptr;
    if (rc == 0) {
        blk->ch_open[ch] = 1;
        set_man_comm_handle(ch, blk->ch_window);
        start_recv_service(ch, prj, pu);
        char line[64];
        snprintf(line, sizeof line, "CH-%d opened successfully", ch);
        panel_print(blk, line);
    } else {
        text = comm_error(ch, "OPEN", rc);
        plat_sleep(RETRY_PAUSE_MS);
    }
    set_cmd_result(blk, prj, pu, rc, text);
    return rc;
}

CMD_PROC(SIM_close) {
    (void)fid;
    int ch = channel_arg(prj, pu, argv, argc);
    if (!ch_ok(ch))
        return refuse_channel(prj, blk, pu, ch, "CLOSE");
    int rc = TVX_Close(ch);
    char *text = nullptr;
    if (rc == 0) {
        // Marked closed and its receive service stopped only when the driver closed it.
        blk->ch_open[ch] = 0;
        stop_recv_service(ch);
    } else {
        text = failed_comm(ch, "CLOSE", rc);
    }
    set_cmd_result(blk, prj, pu, rc, text);
    return rc;
}

CMD_PROC(SIM_send) {
    (void)fid;
    int ch = channel_arg(prj, pu, argv, argc);
    smsg_info *m = argc > 1 ? (smsg_info *)argv[1] : nullptr;
    if (!ch_ok(ch))
        return refuse_channel(prj, blk, pu, ch, "SEND");
    if (blk->panel_trace)
        Kprintf("    x_send : chno=%d len=%d", ch, m ? m->msg_len : 0);
    // The bytes are copied under the message lock: an item written
    // meanwhile by another thread goes wholly into this send or the next.
    std::vector<uint8_t> out;
    API_lock_msg_data();
    if (m && m->msg && m->msg_len >= MSG_HEAD_LEN) {
        fill_time_items(prj, m);
        out.assign(m->msg, m->msg + m->msg_len);
    }
    API_unlock_msg_data();
    // No usable bytes returns -1 without setting a command result.
    if (out.empty()) {
        Kprintf("!!! Message variable %s has no data.", m && m->name ? m->name : "");
        return -1;
    }
    int rc = TVX_Send(ch, out.data(), (int)out.size(), nullptr);
    char *text = nullptr;
    if (rc == 0) {
        // What went out, noted without the lock (the notice waits for the GUI).
        smsg_info sent = *m;
        sent.msg = out.data();
        sent.msg_len = (int)out.size();
        note_sent(prj, pu, ch, &sent);
    } else if (blk->run_state != 1) {
        text = failed_comm(ch, "SEND", rc);
    }
    set_cmd_result(blk, prj, pu, rc, text);
    return rc;
}

CMD_PROC(SIM_send_recv) {
    (void)fid;
    int ch = channel_arg(prj, pu, argv, argc);
    smsg_info *m = argc > 1 ? (smsg_info *)argv[1] : nullptr;
    smsg_info *reply = argc > 2 ? (smsg_info *)argv[2] : nullptr;
    if (!ch_ok(ch))
        return refuse_channel(prj, blk, pu, ch, "SEND");
    if (blk->panel_trace)
        Kprintf("    x_sendrecv : chno=%d len=%d", ch, m ? m->msg_len : 0);
    // Both variables must exist and the request must carry a full header before anything is
    // locked.
    if (!m || !m->msg || m->msg_len < MSG_HEAD_LEN || !reply) {
        Kprintf("!!! message variable name error");
        return -1;
    }
    std::vector<uint8_t> buf((size_t)msg_size());
    std::vector<uint8_t> out;
    API_lock_msg_data();
    if (m->msg && m->msg_len >= MSG_HEAD_LEN) {
        fill_time_items(prj, m);
        out.assign(m->msg, m->msg + m->msg_len);
    }
    API_unlock_msg_data();
    if (out.empty()) {
        Kprintf("!!! message variable name error");
        return -1;
    }
    int rlen = 0;
    int rc = TVX_SendRecv(ch, out.data(), (int)out.size(), buf.data(), (int)buf.size(), &rlen, nullptr);
    char *text = nullptr;
    if (rc == 0) {
        smsg_info sent = *m;
        sent.msg = out.data();
        sent.msg_len = (int)out.size();
        note_sent(prj, pu, ch, &sent);
        // The reply is kept only when it has a full header and fits the buffer; its definition
        // slot is looked up, 0xFFFF when none, before it is notified and recorded.
        if (rlen >= MSG_HEAD_LEN && rlen <= (int)buf.size()) {
            unsigned char *copy = (unsigned char *)k_malloc(rlen);
            memcpy(copy, buf.data(), (size_t)rlen);
            k_free(reply->msg);
            reply->msg = copy;
            reply->msg_len = rlen;
            notify_comm_event(prj, pu, ch, 0, copy[2] & 0x7F, copy[3]);
            int slot = -1;
            reply->def_slot = SearchSECSMsg(prj, pu, copy, rlen, &slot) >= 0 && slot >= 0
                                  ? (uint16_t)slot : 0xFFFF;
            write_report_record(prj, pu, reply, ch, 0);
        }
    } else if (blk->run_state != 1) {
        // Failure texts name SEND, as the channel check above does.
        text = failed_comm(ch, "SEND", rc);
    }
    set_cmd_result(blk, prj, pu, rc, text);
    return rc;
}

CMD_PROC(SIM_receive) {
    (void)fid;
    int ch = channel_arg(prj, pu, argv, argc);
    smsg_info *var = argc > 1 ? (smsg_info *)argv[1] : nullptr;
    if (!ch_ok(ch))
        return refuse_channel(prj, blk, pu, ch, "RECEIVE");
    return wait_message(prj, blk, pu, ch, var, false,
                        [&](uint8_t *b, int32_t *len, int32_t *res, plat_event *ev) {
                            // The wait registers an ordinary receive on the channel.
                            return request_receive(ch, prj, pu, b, len, res, ev);
                        });
}

CMD_PROC(SIM_desig_recv) {
    (void)fid;
    int ch = channel_arg(prj, pu, argv, argc);
    smsg_info *var = argc > 1 ? (smsg_info *)argv[1] : nullptr;
    if (!ch_ok(ch))
        return refuse_channel(prj, blk, pu, ch, "DESIG_RECV");
    // Argument 2 is a timeout in seconds passed to the driver, argument 3 a name, and arguments 4
    // to 9 up to three name and value pairs.
    int seconds = argc > 2 ? arg_int_or(prj, pu, argv, 2, 0) : 0;
    std::string name = line_arg_text(blk, pu, 3);
    std::string names[3], values[3];
    const char *np[3] = {}, *vp[3] = {};
    for (int i = 0; i < 3; i++) {
        names[i] = line_arg_text(blk, pu, 4 + 2 * i);
        if (names[i].empty())
            continue;  // the pair is left out
        values[i] = line_arg_text(blk, pu, 5 + 2 * i);
        np[i] = names[i].c_str();
        // An empty value is passed as null while its name is still given.
        vp[i] = values[i].empty() ? nullptr : values[i].c_str();
    }
    return wait_message(prj, blk, pu, ch, var, true,
                        [&](uint8_t *b, int32_t *len, int32_t *res, plat_event *ev) {
                            return request_desig_receive(ch, prj, pu, name.c_str(), np, vp, b, len,
                                                         res, ev, seconds);
                        });
}

CMD_PROC(SIM_ch_check) {
    (void)fid;
    int ch = channel_arg(prj, pu, argv, argc);
    // A channel outside 1..8 reports the bad-channel code without asking the driver.
    int state = ch_ok(ch) ? TVX_ck_ch_state(ch) : DRV_BAD_CHANNEL;
    if (blk->panel_trace)
        Kprintf("sts = %d", state);
    // The state goes into argument 1 when given; the command always returns 0.
    if (argc > 1)
        arg_store_int(prj, pu, 1, state);
    return 0;
}
