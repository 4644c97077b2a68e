// Scenario test: message and item operations, the pool of received
// primaries, the receive hook, receives and sends (program unit 31).
#include "scenario.h"
#include "cmd_procs.h"
#include "tvxcomm.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

namespace {

#define POOL_MAX 64

// One project's pool: while active, received messages of its stream and function are copied into a
// ring; windex is the next slot written, rindex the next handed out, count how many are held.
// XAPI_free_sblk does not touch it.
struct pool_rec {
    int active, stream, function, count, windex, rindex;
    unsigned char *buffers[POOL_MAX];
    int lengths[POOL_MAX];
};
pool_rec sblk_pool[PRJ_RUN_MAX];

// active, stream and function are left for the caller to set.
void empty_pool(pool_rec &p) {
    for (int i = 0; i < POOL_MAX; i++) {
        k_free_ptr((void **)&p.buffers[i]);
        p.lengths[i] = 0;
    }
    p.count = p.windex = p.rindex = 0;
}

// A message variable or definition of PU 31 by name; -1 when none.
int find_msg(int prj, const char *name, smsg_info **rec) {
    *rec = nullptr;
    // A null, empty or too long name, or an index without a record, gives -1 with rec null.
    if (!name || !*name || !scn_fits("message name", name, SCN_NAME_MAX))
        return -1;
    int ix = API_src_smsg_ix(prj, SCN_PU, name);  // PU-local ones have the top bit
    if (ix == -1)
        return -1;
    *rec = get_smsg_info_ptr_by_ix(prj, SCN_PU, ix);
    if (!*rec)
        return -1;
    return ix;
}

uint16_t identify(int prj, const unsigned char *msg, int len) {
    int slot = -1;
    // 0xFFFF means no definition matched, which msg_definition reads as none.
    return SearchSECSMsg(prj, SCN_PU, msg, len, &slot) >= 0 && slot >= 0 ? (uint16_t)slot
                                                                         : 0xFFFF;
}

// A received message into the receive target, with its notice and report
// record (inside the lock).
void deliver(sblk *b, const unsigned char *msg, int len) {
    smsg_info *r = b->rcv_rec;
    if (!r)
        return;
    // The buffer is replaced only when missing or shorter, with two spare bytes; a longer one is
    // reused, with msg_len holding the new length.
    if (!r->msg || r->msg_len < len) {
        k_free(r->msg);
        r->msg = (unsigned char *)k_malloc(len + 2);
    }
    memcpy(r->msg, msg, (size_t)len);
    r->msg_len = len;
    // Example: header bytes 2 and 3 of 0x81 and 0x0D give S1F13 with w_bit set.
    r->stream = msg[2] & 0x7F;
    r->function = msg[3];
    r->w_bit = msg[2] & 0x80;
    r->def_slot = identify(b->prj, r->msg, len);
    // State 2 marks the armed receive as done; XAPI_x_rcvend_ck returns it.
    b->rcv_state = 2;
    notify_comm_event(b->prj, SCN_PU, b->ch, 0, r->stream, r->function);
    write_report_record(b->prj, SCN_PU, r, b->ch, 0);
}

// Puts an int into one element of an item type, big-endian.
void put_element(int dtype, int32_t v, unsigned char *out, int elen) {
    unsigned char tmp[16] = {0};
    convert_data_value(dtype, tmp, DT_INT32, &v);
    if (elen > 1)
        change_byte_order(out, tmp, elen);
    else
        out[0] = tmp[0];
}

// A text for a text item: cut to the minimum count when the item has a
// maximum and the text is longer, padded with blanks to the minimum.
std::string fit_item_text(std::string t, int min, int max) {
    // With min 4 and max 10, "abcdef" becomes "abcd" and "ab" becomes "ab  "; with max -1 nothing
    // is cut, but a short text is still padded.
    if (max != -1 && min >= 0 && (int)t.size() > min)
        t.resize((size_t)min);
    if (min > (int)t.size())
        t.append((size_t)(min - (int)t.size()), ' ');
    return t;
}

// The variable that an item read fills, once a read message is selected;
// null (logged) otherwise.
var_info *read_target(const sblk *b, int prj, const char *variable) {
    if (b->get_ix == -1 || !b->get_rec) {
        Kprintf("!! get_item : needs get_msg command");
        return nullptr;
    }
    var_info *v = scn_var(prj, variable);
    if (!v)
        Kprintf("!! \"%s\" variable not found", variable ? variable : "");
    return v;
}

}  // namespace

// ---- Messages and items ----------------------------------------------------------------------

extern "C" int XAPI_x_get_msg(int prj, const char *name) {
    sblk *b = scn_ctx(prj);
    if (!b)
        return -1;
    // A failed lookup clears the read selection, whereas XAPI_x_put_msg keeps the old write
    // selection on failure.
    b->get_ix = find_msg(prj, name, &b->get_rec);
    if (b->get_ix == -1) {
        b->get_rec = nullptr;
        Kprintf("!! \"%s\" message variable not found", name ? name : "");
        return -1;
    }
    return 0;
}

extern "C" int XAPI_x_put_msg(int prj, const char *name) {
    sblk *b = scn_ctx(prj);
    if (!b)
        return -1;
    smsg_info *r;
    int ix = find_msg(prj, name, &r);
    if (ix == -1) {
        Kprintf("!! \"%s\" message not found", name ? name : "");
        return -1;
    }
    b->put_ix = ix;
    b->put_rec = r;
    return 0;
}

extern "C" int XAPI_x_get_item(int prj, const char *item, const char *variable) {
    sblk *b = scn_ctx(prj);
    var_info *v = b ? read_target(b, prj, variable) : nullptr;
    if (!v)
        return -1;
    int size = max_buf_size > 0 ? max_buf_size : 65536;
    std::vector<unsigned char> buf((size_t)size, 0);
    int len = 0;
    int rc = API_get_item_data_by_name(prj, SCN_PU, b->get_ix, b->get_rec->def_slot,
                                       item ? item : "", 0, buf.data(), size, &len);
    if (rc != 0) {
        Kprintf("!! \"%s\" data item not found", item ? item : "");
        return rc;
    }
    if (len < 0)
        len = 0;
    if (len > size)
        len = size;
    // Text variables take len bytes as they are.
    if (is_text_type(v->dtype)) {
        scn_store_text(v, (const char *)buf.data(), (size_t)len);
        return 0;
    }
    // len counts the item's elements: copy their bytes.
    int bytes = len * item_element_bytes(msg_definition(prj, SCN_PU, b->get_rec), 0, item ? item : "");
    if (bytes > size)
        bytes = size;
    int room = v->xvalue && v->xsize > 0 ? v->xsize : 0;
    memcpy(v->xvalue, buf.data(), (size_t)(bytes < room ? bytes : room));
    return 0;
}

extern "C" int XAPI_x_check_item(int prj, const char *item, const char *variable) {
    sblk *b = scn_ctx(prj);
    var_info *v = b ? read_target(b, prj, variable) : nullptr;
    if (!v)
        return -1;
    // The target must be a 4-byte INT32 or UINT32 variable; it receives 1 when the selected
    // message's definition has the item, else 0, also when there is no definition.
    if ((v->dtype != DT_INT32 && v->dtype != DT_UINT32) || !v->xvalue || v->xsize < 4) {
        Kprintf("!! \"%s\" variable data type ", variable);
        return -1;
    }
    const smsg_info *def = msg_definition(prj, SCN_PU, b->get_rec);
    int32_t has = def && item && item_by_name(def, item) ? 1 : 0;
    memcpy(v->xvalue, &has, 4);
    return 0;
}

extern "C" int XAPI_x_put_item(int prj, const char *item, const char *value) {
    sblk *b = scn_ctx(prj);
    if (!b)
        return -1;
    if (b->put_ix == -1 || !b->put_rec) {
        Kprintf("!! put_item : needs put_msg command");
        return -1;
    }
    const char *msg = b->put_rec->name ? b->put_rec->name : "";
    int code = 0, dtype = 0, len = 0, min = 0, max = -1, pos = 0;
    // The item is looked up by name in the message selected by put_msg: its type, len, text bounds
    // (max -1 when there is none) and position.
    if (!item || API_get_item_code_by_name(prj, msg, item, &code, &dtype, &len, &min, &max, &pos) <
                     0) {
        Kprintf("!! item \"%s\" not found in \"%s\" message", item ? item : "", msg);
        return -1;
    }
    std::string val = value ? value : "";
    if (val.empty() || !scn_fits("value", value, SCN_NAME_MAX))
        return -1;
    int size = max_buf_size > 0 ? max_buf_size : 65536;
    std::vector<unsigned char> data((size_t)size, 0);
    int elen = get_dt_length(dtype);
    if (elen < 1)
        elen = 1;
    // the item's other elements keep their values
    const item_info *it = item_by_name(b->put_rec, item);
    if (it && it->value && it->bufsize > 0)
        memcpy(data.data(), it->value, (size_t)(it->bufsize < size ? it->bufsize : size));
    bool text_item = dtype == DT_CHAR || dtype == DT_STRING;
    bool number = !val.empty() && (isdigit((unsigned char)val[0]) || val[0] == '+' || val[0] == '-');
    int n = 0;
    // A quoted value for a CHAR or STRING item is unquoted and fitted to the item's bounds.
    if (val[0] == '"' && text_item) {
        std::string t = fit_item_text(scn_unquote(val), min, max);
        n = (int)(t.size() < (size_t)size ? t.size() : (size_t)size);
        memcpy(data.data(), t.data(), (size_t)n);
    } else if (val[0] == '"') {
        put_element(dtype, atoi(scn_unquote(val).c_str()), data.data(), elen);
        n = elen;
    } else if (dtype == DT_CHAR || !number) {
        var_info *v = scn_var(prj, val.c_str());
        if (!v || API_ck_item_data_type(dtype, v->dtype, "PUT_ITEM_S") != 0)
            return -1;
        if (is_str_type(v->dtype)) {
            const char *t = v->xvalue ? (const char *)v->xvalue : "";
            std::string s(t, v->xvalue ? strnlen(t, (size_t)v->xsize) : 0);
            // A list contributes only its first element's text.
            if (v->dtype == DT_STRLIST) {
                const strlist_elem *e = v->xvalue && v->xsize >= (int)sizeof(strlist_elem)
                                            ? (const strlist_elem *)v->xvalue : nullptr;
                s = e && e->text ? std::string(e->text, strnlen(e->text, (size_t)e->size)) : "";
            }
            s = fit_item_text(scn_unquote(s), min, max);
            n = (int)(s.size() < (size_t)size ? s.size() : (size_t)size);
            memcpy(data.data(), s.data(), (size_t)n);
        } else {
            // A numeric variable needs one whole element of its own type; it is converted to the
            // item type and byte-reordered as put_element does, as one element.
            int vlen = get_dt_length(v->dtype);
            if (!v->xvalue || vlen < 1 || v->xsize < vlen)
                return -1;
            unsigned char tmp[16] = {0};
            convert_data_value(dtype, tmp, v->dtype, v->xvalue);
            if (elen > 1)
                change_byte_order(data.data(), tmp, elen);
            else
                data[0] = tmp[0];
            n = elen;
        }
    } else {
        // A numeric literal fills the first element, and n is the item's len when positive, else
        // one element's length.
        put_element(dtype, (int32_t)strtol(val.c_str(), nullptr, 10), data.data(), elen);
        n = len > 0 ? len : elen;
    }
    return API_put_a_item_data_by_pos(prj, SCN_PU, msg, pos, data.data(), n);
}

// Returns 1 or 0 as the message's SxFy matches or not, 0 also without a context, and -1 on error.
extern "C" int XAPI_x_ifmgo(int prj, const char *condition) {
    if (!scn_ctx(prj))
        return 0;
    std::string c = condition ? condition : "";
    if (!scn_fits("condition", c.c_str(), SCN_NAME_MAX))
        return -1;
    std::string left, right;
    int code = scn_split_condition(c.c_str(), &left, &right);
    if (code < 0)
        return -1;
    smsg_info *r;
    if (find_msg(prj, left.c_str(), &r) == -1) {
        Kprintf("!! \"%s\" message variable not found", left.c_str());
        return -1;
    }
    int s = 0, f = 0;
    // The right side must be under 33 characters and parse as SxFy.
    if (right.size() >= 33 || get_sxfy_from_str(right.c_str(), &s, &f) < 0) {
        Kprintf("!! SxFy error");
        return -1;
    }
    // Taken from the message data when it holds a header, else from its stored fields, and
    // compared as stream * 256 + function: S1F13 is 269.
    int have = r->msg && r->msg_len >= MSG_HEAD_LEN ? (r->msg[2] & 0x7F) * 256 + r->msg[3]
                                                    : r->stream * 256 + r->function;
    // Only "=" (code 2) and "<>" (code 5) are accepted.
    if (code == 2)
        return have == s * 256 + f ? 1 : 0;
    if (code == 5)
        return have != s * 256 + f ? 1 : 0;
    Kprintf("!! condition expression error");
    return -1;
}

// ---- Pool, receives and sends ------------------------------------------------------------------

extern "C" int XAPI_get_sxfy_from_str(const char *text, int *stream, int *function) {
    // Both outputs are zeroed first, so they read 0 after any failure.
    if (stream)
        *stream = 0;
    if (function)
        *function = 0;
    // Texts of 33 bytes or more are refused, which keeps the copy inside t's 40 bytes.
    if (!text || strlen(text) >= 33)
        return -1;
    char t[40];
    strcpy(t, text);
    trim(t);
    strip_double_quote(t);
    lower_to_upper_str(t);
    // After trimming, unquoting and upper-casing, an empty text returns 0.
    if (!t[0])
        return 0;
    char *f = strchr(t, 'F');
    if (t[0] != 'S' || !f)
        return -1;
    *f = 0;
    // Each part is "*", which leaves it 0, or a decimal number in range: stream 0 to 127, function
    // 0 to 255.
    auto part = [](const char *p, int top, int *out) {
        std::string s = p;
        s = trim(&s[0]);
        if (s == "*")
            return true;
        if (s.empty() || !isdigit((unsigned char)s[0]))
            return false;
        long v = strtol(s.c_str(), nullptr, 10);
        if (v < 0 || v > top)
            return false;
        *out = (int)v;
        return true;
    };
    int s = 0, fn = 0;
    if (!part(t + 1, 127, &s) || !part(f + 1, 255, &fn))
        return -1;
    if (stream)
        *stream = s;
    if (function)
        *function = fn;
    // Example: "s1f13" becomes "S1F13" and returns 1 * 256 + 13 = 269; "S*F*" returns 0.
    return s * 256 + fn;
}

extern "C" int XAPI_set_pool_msg(int prj, const char *sxfy) {
    int s = 0, f = 0;
    // The id and SxFy are checked before the guard is taken; a new pool drops every message the
    // old one held.
    if (prj < 0 || prj >= PRJ_RUN_MAX || XAPI_get_sxfy_from_str(sxfy, &s, &f) < 0)
        return -1;
    scn_guard g;
    pool_rec &p = sblk_pool[prj];
    empty_pool(p);
    p.stream = s;
    p.function = f;
    p.active = 1;
    Kprintf("*scenario test : pool_msg  S%dF%d (prj=%d)", s, f, prj);
    return 0;
}

extern "C" void XAPI_reset_pool(int prj) {
    if (prj < 0 || prj >= PRJ_RUN_MAX)
        return;
    scn_guard g;
    // Held messages are freed and pooling stops.
    empty_pool(sblk_pool[prj]);
    sblk_pool[prj].active = 0;
}

extern "C" int XAPI_x_receive(int prj, const char *name, int stream, int function) {
    if (!scn_ctx(prj))
        return -1;
    smsg_info *r;
    int ix = find_msg(prj, name, &r);
    if (ix == -1) {
        Kprintf("!! \"%s\" msg variable not found", name ? name : "");
        return -1;
    }
    // Set under the guard because XAPI_x_rcvck reads them under it; the context is fetched again
    // inside. rcv_stream 0 accepts any message.
    scn_guard g;
    sblk *b = scn_ctx(prj);
    b->rcv_ix = ix;
    b->rcv_rec = r;
    b->rcv_stream = stream;
    b->rcv_function = function;
    b->rcv_state = 1;
    return 0;
}

// Returns 0 when the pool or the armed receive took the message, and -1 otherwise.
extern "C" int XAPI_x_rcvck(int prj, unsigned char *msg, int len) {
    if (prj < 0 || prj >= PRJ_RUN_MAX || !msg || len < MSG_HEAD_LEN)
        return -1;
    {
        scn_guard g;
        if (!scn_ctx(prj))
            return -1;
    }
    // The pause is taken outside the guard, after a first check; the context is looked up again
    // afterwards, since it may have been freed meanwhile.
    plat_sleep(20);
    scn_guard g;
    sblk *b = scn_ctx(prj);
    if (!b)
        return -1;
    int s = msg[2] & 0x7F, f = msg[3];
    pool_rec &p = sblk_pool[prj];
    // Matching messages go to the pool first, even with a receive armed, while fewer than POOL_MAX
    // are held; once the pool is full they fall through to the receive.
    if (p.active && s == p.stream && f == p.function && p.count < POOL_MAX) {
        // windex wraps to 0 after the last slot, and the slot's old buffer is freed before the
        // copy replaces it.
        if (p.windex >= POOL_MAX)
            p.windex = 0;
        unsigned char *copy = (unsigned char *)k_malloc(len + 2);
        memcpy(copy, msg, (size_t)len);
        k_free(p.buffers[p.windex]);
        p.buffers[p.windex] = copy;
        p.lengths[p.windex] = len;
        p.windex++;
        p.count++;
        return 0;
    }
    // An armed receive takes any message when its stream is 0, else only an exact stream and
    // function.
    if (b->rcv_state == 1 && b->rcv_rec &&
        (b->rcv_stream == 0 || (s == b->rcv_stream && f == b->rcv_function))) {
        deliver(b, msg, len);
        return 0;
    }
    return -1;
}

// Returns the receive state (1 armed and waiting, 2 received, 0 after XAPI_x_clr_rcv), or -1
// without a context.
extern "C" int XAPI_x_rcvend_ck(int prj) {
    if (!scn_ctx(prj))
        return -1;
    scn_guard g;
    sblk *b = scn_ctx(prj);
    pool_rec *p = prj < PRJ_RUN_MAX ? &sblk_pool[prj] : nullptr;
    // a pooled message goes only to an armed receive
    if (p && p->active && p->count > 0 && b->rcv_state == 1 && b->rcv_rec) {
        // One held message per call, the oldest at rindex (which wraps like windex), is delivered
        // and freed; the receive's own stream and function are not checked against it.
        if (p->rindex >= POOL_MAX)
            p->rindex = 0;
        int i = p->rindex;
        if (p->buffers[i])
            deliver(b, p->buffers[i], p->lengths[i]);
        k_free_ptr((void **)&p->buffers[i]);
        p->lengths[i] = 0;
        p->rindex++;
        p->count--;
    }
    return b->rcv_state;
}

extern "C" void XAPI_x_clr_rcv(int prj) {
    scn_guard g;
    // Only the state is cleared; the receive target stays set.
    if (sblk *b = scn_ctx(prj))
        b->rcv_state = 0;
}

extern "C" int XAPI_x_send_recv(int prj, const char *name, const char *reply_name) {
    sblk *b = scn_ctx(prj);
    if (!b)
        return -1;
    // One send per context at a time: while the status is -1, the driver still owns reply_buf,
    // reply_len and the status word.
    if (__atomic_load_n(&b->send_status, __ATOMIC_ACQUIRE) == -1) {
        Kprintf("!! scenario test : a send is still in progress");
        return -1;
    }
    smsg_info *m;
    int ix = find_msg(prj, name, &m);
    if (ix == -1) {
        Kprintf("!! \"%s\" msg not found", name ? name : "");
        return -1;
    }
    smsg_info *reply = nullptr;
    int rix = -1;
    if (reply_name && *reply_name) {
        rix = find_msg(prj, reply_name, &reply);
        if (rix == -1) {
            Kprintf("!! \"%s\" msg variable not found", reply_name);
            return -1;
        }
    }
    if (!m->msg || m->msg_len < MSG_HEAD_LEN) {
        Kprintf("!!! Message variable %s has no data.", name);
        return -1;
    }
    b->send_ix = ix;
    b->send_rec = m;
    b->reply_ix = rix;
    b->reply_rec = reply;
    // Time items are filled in just before the send.
    fill_time_items(prj, m);
    b->reply_len = 0;
    int size = max_msg_size > 0 ? max_msg_size : 65536;
    // size matches the reply buffer allocated by XAPI_alloc_sblk; reply_len and send_status are
    // passed by address for the driver to fill in.
    int rc = TVX_SendRecv(b->ch, m->msg, m->msg_len, b->reply_buf, size, &b->reply_len,
                          &b->send_status);
    // Only an accepted send (rc 0) is notified and recorded; the reply is handled later by
    // XAPI_x_send_rproc.
    if (rc == 0) {
        notify_comm_event(prj, SCN_PU, b->ch, 1, m->msg[2] & 0x7F, m->msg[3]);
        write_report_record(prj, SCN_PU, m, b->ch, 1);
    }
    return rc;
}

extern "C" int XAPI_x_send_check(int prj) {
    sblk *b = scn_ctx(prj);
    // Returns -1 both without a context and while the send is pending; XAPI_x_send_rproc accepts
    // only 0.
    return b ? __atomic_load_n(&b->send_status, __ATOMIC_ACQUIRE) : -1;
}

extern "C" int XAPI_x_send_rproc(int prj) {
    sblk *b = scn_ctx(prj);
    if (!b)
        return -1;
    int size = max_msg_size > 0 ? max_msg_size : 65536;
    int len = b->reply_len;
    // The reply is used only with status 0 and a length from MSG_HEAD_LEN up to the buffer size.
    if (__atomic_load_n(&b->send_status, __ATOMIC_ACQUIRE) != 0 || len < MSG_HEAD_LEN ||
        len > size) {
        Kprintf("!! scenario test : no reply received");
        return -1;
    }
    const unsigned char *rep = b->reply_buf;
    notify_comm_event(prj, SCN_PU, b->ch, 0, rep[2] & 0x7F, rep[3]);
    smsg_info *r = b->reply_rec;
    if (!r)
        return 0;  // no reply variable named: nothing is stored
    // The reply variable gets an exact-size copy, with stream, function, W bit and definition slot
    // set as deliver sets them.
    k_free(r->msg);
    r->msg = (unsigned char *)k_malloc(len);
    memcpy(r->msg, rep, (size_t)len);
    r->msg_len = len;
    r->stream = rep[2] & 0x7F;
    r->function = rep[3];
    r->w_bit = rep[2] & 0x80;
    r->def_slot = identify(prj, r->msg, len);
    write_report_record(prj, SCN_PU, r, b->ch, 0);
    return 0;
}

extern "C" int XAPI_x_send_reply(int prj, const char *name) {
    sblk *b = scn_ctx(prj);
    if (!b)
        return -1;
    unsigned char head[MSG_HEAD_LEN];
    {
        // The header is copied under the guard because deliver replaces the received message under
        // it.
        scn_guard g;
        if (!b->rcv_rec || !b->rcv_rec->msg || b->rcv_rec->msg_len < MSG_HEAD_LEN) {
            Kprintf("!! no received message available");
            return -1;
        }
        memcpy(head, b->rcv_rec->msg, MSG_HEAD_LEN);
    }
    smsg_info *reply = nullptr;
    if (!name || !*name) {
        // With no name, the reply is the first message of this side with the same stream and the
        // next function modulo 256: a received S1F13 picks an S1F14.
        std::vector<int> slots(SMSG_MAX);
        int n = API_src_msg_by_sf(prj, b->side, head[2] & 0x7F, (head[3] + 1) & 0xFF,
                                  slots.data());
        prj_blk *blk = prj_tab[prj];
        if (n > 0 && blk && blk->smsg_info_tab)
            reply = blk->smsg_info_tab[slots[0]];
    } else if (find_msg(prj, name, &reply) == -1) {
        Kprintf("!! \"%s\" msg not found", name);
        return -1;
    }
    int rc = -1;
    if (!reply || !reply->msg || reply->msg_len < MSG_HEAD_LEN) {
        Kprintf("!! no reply message found");
    } else {
        fill_time_items(prj, reply);
        // Bytes 6 to 9 of the received header are copied into the reply before it is sent.
        memcpy(reply->msg + 6, head + 6, 4);
        rc = TVX_Send(b->ch, reply->msg, reply->msg_len, nullptr);
        if (rc == 0) {
            notify_comm_event(prj, SCN_PU, b->ch, 1, reply->msg[2] & 0x7F, reply->msg[3]);
            write_report_record(prj, SCN_PU, reply, b->ch, 1);
        } else {
            Kprintf("!! send_reply : CH-%d error ei = %d", b->ch, rc);
        }
    }
    // Whatever the result, the received message is released, so another reply needs a new receive.
    scn_guard g;
    b->rcv_ix = -1;
    b->rcv_rec = nullptr;
    return rc == 0 ? 0 : -1;
}
