// Message editing commands: copy a message, set system bytes, write and
// read items, read header fields, and build a message definition.
#include "cmd_procs.h"

#include <string.h>

#include <string>
#include <vector>

namespace {

// A max_buf_size of 0 or less falls back to 65536 bytes; every item buffer here is sized from
// this.
int buf_size() { return max_buf_size > 0 ? max_buf_size : 65536; }

void trace_args(prj_blk *blk, int argc, void **argv) {
    // Argument pointers are printed only when the panel's trace is exactly 1.
    if (blk->panel_trace != 1)
        return;
    for (int i = 0; i < argc; i++)
        Kprintf("    argv[%d] = 0x%lx", i, (unsigned long)(uintptr_t)argv[i]);
}

// A prototype whose name starts with '@' is refused by put_item and get_item.
bool is_local_proto(const smsg_info *m) { return m && m->name && m->name[0] == '@'; }

// Text of a source variable argument, or false when it has none.
bool var_text(int prj, int pu, pu_cmd_arg *a, int j, std::string *out) {
    var_view v;
    // res_id gives the variable's index; a variable without a runtime area has no text.
    if (!var_runtime(var_by_ix(prj, pu, a->res_id), &v) || !v.area)
        return false;
    if (v.dtype == DT_STRLIST) {
        // A string list yields one element, chosen by step_elem_index for argument j; an index
        // outside 0..count-1 or an element without text is a failure.
        int e = step_elem_index(j);
        const strlist_elem *el = (const strlist_elem *)v.area;
        if (e < 0 || e >= v.count || !el[e].text)
            return false;
        *out = el[e].text;
        return true;
    }
    // Other types are read as bytes up to the first NUL within count bytes: "AB" in an 8-byte area
    // gives "AB".
    out->assign(v.area, strnlen(v.area, (size_t)v.count));
    return true;
}

// Cut to at most cap bytes (never half a character), padded to pad.
std::string cut_pad(std::string t, int cap, int pad) {
    // sjis_fit gives the length to keep within cap bytes; a negative cap cuts nothing.
    if (cap >= 0 && (int)t.size() > cap)
        t.resize(sjis_fit(t.data(), t.size(), (size_t)cap));
    // Example: "ABCDE" with cap 3 and pad 5 becomes "ABC" and then "ABC  ".
    if ((int)t.size() < pad)
        t.append((size_t)(pad - (int)t.size()), ' ');
    return t;
}

// The value of argument 6 for an item, into the item's value bytes.
int put_item_value(int prj, prj_blk *blk, int pu, smsg_info *target, int pos, int code, int dtype,
                   int len, int min, int max) {
    bool text_item = dtype == DT_CHAR || dtype == DT_STRING;
    // Text items count bytes, so their element size is 1; a type with no known length is also
    // taken as 1 byte per element.
    int elen = text_item ? 1 : get_dt_length(dtype);
    if (elen <= 0)
        elen = 1;
    // With a maximum given the buffer holds max elements, else len bytes: max 4 of a 4-byte type
    // gives 16 bytes.
    int size = max != -1 ? max * elen : len;
    if (size < 0 || size > buf_size())
        return -1;
    pu_cmd *line = current_line(blk, pu);
    // The value is argument 6 (index 5), either a variable reference or literal text.
    pu_cmd_arg *a = line && line->argc > 5 ? line->args[5] : nullptr;
    if (!a)
        return -1;
    std::vector<unsigned char> buf((size_t)size + 8, 0);
    int out_len = size;
    bool from_var = a->ref_kind == REF_VARIABLE;
    var_view v;
    if (from_var) {
        if (!var_runtime(var_by_ix(prj, pu, a->res_id), &v))
            return -1;
        // The variable's type must be accepted for the item's type before anything is converted.
        if (API_ck_item_data_type(dtype, v.dtype, "PUT_ITEM_S") != 0)
            return -1;
    }
    // Text items, and string variables other than DT_CHAR, are copied as text.
    if (text_item || (from_var && is_str_type(v.dtype) && v.dtype != DT_CHAR)) {
        std::string t;
        if (!from_var) {
            t = line_arg_text(blk, pu, 5);
        } else if (!var_text(prj, pu, a, 5, &t)) {
            Kprintf("PUT_ITEM_S : Src variable has no data.");
            return -1;
        }
        // Text over the maximum is first cut to min bytes; the next cut_pad then caps it at size
        // and pads it to min, or to size when min is larger. Example: 12 bytes with max 10 and min
        // 4 leave the first 4 bytes.
        if (max != -1 && (int)t.size() > max)
            t = cut_pad(t, min, 0);
        t = cut_pad(t, size, min <= size ? min : size);
        memcpy(buf.data(), t.data(), t.size());
        // A text item is written with its own length, not size.
        out_len = (int)t.size();
    } else if (!from_var) {
        std::string t = line_arg_text(blk, pu, 5);
        // Literal numbers are comma-separated; at most min of them, and no more than fit in size,
        // are parsed, so a min of 0 parses none and leaves zeros.
        int most = size / elen;
        int limit = min < most ? min : most;
        if (limit > 0) {
            std::vector<char *> fields((size_t)limit, nullptr);
            // Each field comes back allocated and is freed once converted into slot i.
            int got = get_field_item(&t[0], fields.data(), ",", limit, (int)t.size() + 1);
            for (int i = 0; i < got; i++) {
                trim(fields[i]);
                make_data_value(dtype, fields[i], buf.data(), i);
                k_free(fields[i]);
            }
        }
        // Values are built in host order and turned to the message's byte order in place; one-byte
        // types need no swap.
        if (elen > 1)
            copy_BE_LE(dtype, buf.data(), buf.data(), size);
    } else {
        // Variable elements are converted one by one, up to the smaller of the buffer's and the
        // variable's counts; the rest stays zero.
        int n = size / elen < v.count ? size / elen : v.count;
        for (int i = 0; i < n; i++)
            convert_data_value(dtype, buf.data() + (size_t)i * elen, v.dtype,
                               v.area + (size_t)i * v.elen);
        if (elen > 1)
            copy_BE_LE(dtype, buf.data(), buf.data(), size);
    }
    (void)code;
    // out_len is size for numeric items, so unfilled elements are sent as zeros.
    return API_put_a_item_data_by_pos(prj, pu, target->name, pos, buf.data(), out_len);
}

// Header bytes into argument j's variable, with the field's bits kept.
int header_read(int prj, prj_blk *blk, int pu, int fid, void **argv, int j, int offset, int size,
                uint32_t mask) {
    // The field's bytes are first stored into argument j's variable as read.
    if (get_header_field_to_var(prj, blk, pu, fid, argv, 0, j, offset, size) != 0)
        return -1;
    int64_t v = 0;
    // The variable is then read back and masked: a byte 0x86 gives 0x06 with mask 0x7F and 0x80
    // with mask 0x80; an all-ones mask skips this step.
    if (mask != 0xFFFFFFFFu && arg_int(prj, pu, argv, j, &v))
        arg_store_int(prj, pu, j, (int32_t)((uint32_t)v & mask));
    return 0;
}

int get_item(int prj, prj_blk *blk, int fid, int pu, int argc, void **argv, bool by_pos) {
    (void)fid;
    trace_args(blk, argc, argv);
    pu_cmd *line = current_line(blk, pu);
    // The destination is argument 6 (index 5) and must have a runtime area.
    pu_cmd_arg *d = line && line->argc > 5 ? line->args[5] : nullptr;
    var_view v;
    if (!d || !var_runtime(var_by_ix(prj, pu, d->res_id), &v) || !v.area) {
        Kprintf("get_item_s var_ptr = NULL error");
        return -1;
    }
    const smsg_info *proto = argc > 1 ? (const smsg_info *)argv[1] : nullptr;
    if (!argv[0] || !proto || is_local_proto(proto))
        return -1;
    // The message and prototype are looked up by their argument text, not through argv.
    int msg_ix = API_src_smsg_ix(prj, pu, line_arg_text(blk, pu, 0).c_str());
    int proto_ix = API_src_smsg_ix(prj, pu, line_arg_text(blk, pu, 1).c_str());
    // Argument index 3 is the offset into the item (default 0) and index 4 the count wanted
    // (default 1).
    int offset = arg_int_or(prj, pu, argv, 3, 0);
    int count = arg_int_or(prj, pu, argv, 4, 1);
    int size = buf_size();
    std::vector<char> buf((size_t)size + 1, 0);
    int got = 0, rc;
    // By position, argument index 2 is a number; by name, it is the item name's text.
    if (by_pos)
        rc = API_get_item_data_by_item_pos(prj, pu, msg_ix, proto_ix,
                                           arg_int_or(prj, pu, argv, 2, 0), offset, buf.data(),
                                           count, &got);
    else
        rc = API_get_item_data_by_name(prj, pu, msg_ix, proto_ix, line_arg_text(blk, pu, 2).c_str(),
                                       offset, buf.data(), count, &got);
    if (rc < 0)
        return rc;
    // got is kept within 0..size so the copies below cannot read past buf.
    if (got < 0)
        got = 0;
    if (got > size)
        got = size;
    if (v.dtype == DT_STRLIST) {
        int e = step_elem_index(5);
        if (e < 0 || e >= v.count)
            return -1;
        // A string list receives the data in the element chosen for argument index 5.
        store_var_bytes(&v, e, 0, buf.data(), got, true);
    } else if (is_text_type(v.dtype)) {
        // The area grows to hold the whole text and its end mark.
        store_var_bytes(&v, 0, 0, buf.data(), got, false);
    } else {
        // got counts elements of the item (a list gives its count as one
        // 32-bit number): copy their bytes.
        int bytes = got * item_element_bytes(proto, by_pos ? arg_int_or(prj, pu, argv, 2, 0) : 0,
                                           by_pos ? nullptr : line_arg_text(blk, pu, 2).c_str());
        // Example: got 3 of a 2-byte type gives 6 bytes; the copy is further capped by the
        // variable's own count * elen bytes.
        if (bytes > size)
            bytes = size;
        int room = v.count * v.elen;
        memcpy(v.area, buf.data(), (size_t)(bytes < room ? bytes : room));
    }
    return rc;
}

}  // namespace

CMD_PROC(SIM_set_msg) {
    (void)fid, (void)argc;
    smsg_info *dst = (smsg_info *)argv[0];
    const smsg_info *src = argc > 1 ? (const smsg_info *)argv[1] : nullptr;
    if (!dst || !src) {
        Kprintf("!!! message variable name error");
        return -1;
    }
    // A record flagged SMSG_F_VALID is a defined message and cannot be overwritten.
    if (dst->flags & SMSG_F_VALID) {
        Kprintf("!!! Can't put message into %s.", dst->name ? dst->name : "");
        return -1;
    }
    // The old message is freed before the source is checked, so even a failing copy leaves dst
    // empty.
    k_free_ptr((void **)&dst->msg);
    dst->msg_len = 0;
    // A source shorter than MSG_HEAD_LEN has no complete header to copy.
    if (!src->msg || src->msg_len < MSG_HEAD_LEN) {
        Kprintf("!!! Message variable %s has no data.", src->name ? src->name : "");
        return -1;
    }
    set_msg_info(prj, dst, src);
    (void)blk, (void)pu;
    return 0;
}

CMD_PROC(SIM_put_sybt) {
    (void)fid, (void)blk;
    smsg_info *m = (smsg_info *)argv[0];
    if (!m || !m->msg || m->msg_len < MSG_HEAD_LEN || argc < 2) {
        Kprintf("Message variable specified, is vacant.");
        return -1;
    }
    int64_t v = 0;
    // Argument index 1 is truncated to 32 bits and written to header bytes 6..9, the bytes
    // SIM_get_sybt reads.
    arg_int(prj, pu, argv, 1, &v);
    uint32_t value = (uint32_t)v;
    copy_BE_LE(DT_UINT32, m->msg + 6, &value, 4);
    return 0;
}

static int put_item(int prj, prj_blk *blk, int pu, int argc, void **argv, bool by_pos) {
    trace_args(blk, argc, argv);
    smsg_info *target = (smsg_info *)argv[0];
    const smsg_info *proto = argc > 1 ? (const smsg_info *)argv[1] : nullptr;
    if (!target || !proto)
        return -1;
    if (is_local_proto(proto)) {
        Kprintf("   !!! You can't use %s as prototype message", proto->name);
        return -1;
    }
    // The item's layout (code, type, length, min, max, position) is looked up in the prototype
    // named by the text of argument index 1.
    std::string proto_name = line_arg_text(blk, pu, 1);
    int code = 0, dtype = 0, len = 0, min = 0, max = -1, pos = 0;
    if (by_pos) {
        // By position the item number is argument index 2, default 0.
        pos = arg_int_or(prj, pu, argv, 2, 0);
        if (API_get_item_code_by_pos(prj, proto_name.c_str(), pos, &code, &dtype, &len, &min,
                                     &max) < 0) {
            Kprintf("    !! PUT_ITEM_P : msg name or msg item postion error");
            return -1;
        }
    } else if (API_get_item_code_by_name(prj, proto_name.c_str(),
                                         line_arg_text(blk, pu, 2).c_str(), &code, &dtype, &len,
                                         &min, &max, &pos) < 0) {
        Kprintf("    !! PUT_ITEM__S : msg name or msg item name error");
        return -1;
    }
    return put_item_value(prj, blk, pu, target, pos, code, dtype, len, min, max);
}

CMD_PROC(SIM_put_item_s) {
    (void)fid;
    return put_item(prj, blk, pu, argc, argv, false);
}

CMD_PROC(SIM_put_item_p) {
    (void)fid;
    return put_item(prj, blk, pu, argc, argv, true);
}

CMD_PROC(SIM_get_dvid) {
    (void)argc;
    // dvid is header bytes 0..1 with bit 15 dropped.
    return header_read(prj, blk, pu, fid, argv, 1, 0, 2, 0x7FFF);
}

CMD_PROC(SIM_get_w_bit) {
    (void)argc;
    // The W bit and the stream share header byte 2: mask 0x80 keeps the bit, 0x7F the stream.
    return header_read(prj, blk, pu, fid, argv, 1, 2, 1, 0x80);
}

CMD_PROC(SIM_get_stream) {
    (void)argc;
    return header_read(prj, blk, pu, fid, argv, 1, 2, 1, 0x7F);
}

CMD_PROC(SIM_get_function) {
    (void)argc;
    // The function is byte 3 and, below, the system bytes are bytes 6..9, both unmasked.
    return header_read(prj, blk, pu, fid, argv, 1, 3, 1, 0xFFFFFFFFu);
}

CMD_PROC(SIM_get_sybt) {
    (void)argc;
    return header_read(prj, blk, pu, fid, argv, 1, 6, 4, 0xFFFFFFFFu);
}

CMD_PROC(SIM_get_head) {
    (void)argc;
    // Fills argument indices 1..5 in one call; | rather than || runs every read even after a
    // failure, and any -1 makes the result -1.
    return header_read(prj, blk, pu, fid, argv, 1, 0, 2, 0x7FFF) |
           header_read(prj, blk, pu, fid, argv, 2, 2, 1, 0x80) |
           header_read(prj, blk, pu, fid, argv, 3, 2, 1, 0x7F) |
           header_read(prj, blk, pu, fid, argv, 4, 3, 1, 0xFFFFFFFFu) |
           header_read(prj, blk, pu, fid, argv, 5, 6, 4, 0xFFFFFFFFu);
}

CMD_PROC(SIM_get_item_s) { return get_item(prj, blk, fid, pu, argc, argv, false); }

CMD_PROC(SIM_get_item_p) { return get_item(prj, blk, fid, pu, argc, argv, true); }

CMD_PROC(SIM_get_item_code) {
    (void)fid;
    trace_args(blk, argc, argv);
    smsg_info *m = (smsg_info *)argv[0];
    if (!m || !m->msg || argc < 4)
        return -1;
    // Item positions count from 1; a missing or lower position is taken as 1.
    int pos = arg_int_or(prj, pu, argv, 1, 1);
    if (pos < 1)
        pos = 1;
    int len = 0, code = 0;
    // A position the message does not have is not an error: the code is set to -1 and the count to
    // 0.
    if (API_get_item_addr_by_pos(m->msg, m->msg_len, pos, nullptr, nullptr, &len, &code) != 0) {
        arg_store_int(prj, pu, 2, -1);
        arg_store_int(prj, pu, 3, 0);
        return 0;
    }
    int elen = code == 0 ? 1 : API_get_item_len(code);
    arg_store_int(prj, pu, 2, code);
    // For a list (code 0) len is already the element count; otherwise len is bytes, so 8 bytes of
    // a 4-byte type give 2.
    arg_store_int(prj, pu, 3, code == 0 ? len : len / (elen > 0 ? elen : 1));
    return 0;
}

CMD_PROC(SIM_def_msg) {
    (void)fid;
    if (argc < 3)
        return -1;
    // The slot is taken and stored in argument index 0 before the SxFy is checked, so every later
    // failure must give it back.
    int slot = API_get_msg_def_tab(prj);
    if (slot < 0)
        return -1;
    arg_store_int(prj, pu, 0, slot);
    std::string sxfy = line_arg_text(blk, pu, 2);
    int stream = -1, function = -1;
    // When argument index 2 is not SxFy text it is taken as the name of a project variable holding
    // that text; a string list supplies its first element.
    if (get_sxfy_from_str(sxfy.c_str(), &stream, &function) < 0) {
        // The name of a project variable that holds the SxFy text.
        char nb[256];
        snprintf(nb, sizeof nb, "%s", sxfy.c_str());
        int ix = src_prj_var_ix(prj, pu, nb);
        var_view v;
        std::string held;
        if (ix != -1 && var_runtime(var_by_ix(prj, pu, ix), &v) && v.area) {
            if (v.dtype == DT_STRLIST) {
                const strlist_elem *el = (const strlist_elem *)v.area;
                held = v.count > 0 && el[0].text ? el[0].text : "";
            } else if (is_text_type(v.dtype)) {
                held.assign(v.area, strnlen(v.area, (size_t)v.count));
            }
        }
        // stream -1 marks a failed parse and skips the header call below.
        if (held.empty() || get_sxfy_from_str(held.c_str(), &stream, &function) < 0)
            stream = -1;
    }
    int head = stream < 0 ? -1
                          : API_set_msg_def_head(slot, line_arg_text(blk, pu, 1).c_str(), stream,
                                                 function, arg_int_or(prj, pu, argv, 3, 0),
                                                 arg_int_or(prj, pu, argv, 4, 0));
    if (head < 0) {
        if (stream < 0)
            Kprintf("   !!! DEF_MSG - %s : Stream / Function code error", sxfy.c_str());
        // The slot is reset on every failure, so the index already stored in argument 0 no longer
        // names a live definition.
        API_reset_msg_def_tab(slot);
        return -1;
    }
    return 0;
}

CMD_PROC(SIM_add_msg_item) {
    (void)fid;
    if (argc < 5)
        return -1;
    int slot = arg_int_or(prj, pu, argv, 0, -1);
    // The slot must be in range and belong to this project, so one project cannot add to another's
    // definition.
    if (slot < 0 || slot >= MSG_DEF_SLOTS || msg_def_tab[slot].owner != prj)
        return -1;
    // Argument index 2 is an index into the item code table, not the code itself.
    int code = API_get_icode_by_index(arg_int_or(prj, pu, argv, 2, -1));
    if (code < 0)
        return -1;
    int elen = code == 0 ? 1 : API_get_item_len(code);
    int count = arg_int_or(prj, pu, argv, 3, 0);
    int size = buf_size();
    // The product is taken in 64 bits so a large count cannot overflow before the check against
    // the buffer size.
    if (count < 0 || (int64_t)count * elen > size) {
        Kprintf("ADD_MSG_ITEM : item data too long (%d x %d bytes)", count, elen);
        return -1;
    }
    std::vector<unsigned char> buf((size_t)size, 0);
    int dtype = get_item_data_type(code);
    pu_cmd *line = current_line(blk, pu);
    pu_cmd_arg *a = line && line->argc > 4 ? line->args[4] : nullptr;
    if (code == 0) {
        // a list: its element count only
    } else if (!a || a->ref_kind != REF_VARIABLE) {
        std::string t = line_arg_text(blk, pu, 4);
        API_set_item_data_blk(t.c_str(), buf.data(), code, count * elen);
        // The block holds the item's big-endian bytes; the builder takes
        // host-order elements.
        if (elen > 1)
            copy_BE_LE(dtype, buf.data(), buf.data(), count * elen);
    } else {
        var_view v;
        if (!var_runtime(var_by_ix(prj, pu, a->res_id), &v) || !v.area)
            return -1;
        if (is_str_type(v.dtype)) {
            std::string t;
            if (!var_text(prj, pu, a, 4, &t)) {
                Kprintf("ADD_MSG_ITEM : no source data");
                return -1;
            }
            // Text is cut or padded to exactly count bytes, so a short value is space-filled.
            t = cut_pad(t, count, count);
            memcpy(buf.data(), t.data(), t.size() < (size_t)count ? t.size() : (size_t)count);
        } else {
            // Numbers are converted one per element up to the smaller of count and the variable's
            // count; the rest stays zero.
            int n = count < v.count ? count : v.count;
            for (int i = 0; i < n; i++)
                convert_data_value(dtype, buf.data() + (size_t)i * elen, v.dtype,
                                   v.area + (size_t)i * v.elen);
        }
    }
    // The item's length in bytes is elen * count.
    return API_add_msg_item(slot, code, elen * count, 0, buf.data());
}

CMD_PROC(SIM_def_msg_end) {
    (void)fid, (void)blk;
    int slot = argc > 0 ? arg_int_or(prj, pu, argv, 0, -1) : -1;
    if (slot < 0 || slot >= MSG_DEF_SLOTS || msg_def_tab[slot].owner != prj)
        return -1;
    // The definition is added to the project, then the slot is reset whatever the result, so it is
    // free again even after a failure.
    int rc = API_enlist_def_msg(prj, slot);
    API_reset_msg_def_tab(slot);
    return rc;
}

void release_msg_def_slots(int prj) {
    // Resets every slot still owned by prj, such as one taken by DEF_MSG with no DEF_MSG_END.
    for (int i = 0; i < MSG_DEF_SLOTS; i++)
        if (msg_def_tab[i].owner == prj)
            API_reset_msg_def_tab(i);
}

int item_element_bytes(const smsg_info *def, int pos, const char *name) {
    const item_info *it = nullptr;
    // A name, when given, picks the item; otherwise the items are searched in order for the one
    // whose item_no equals pos.
    if (def && name) {
        it = item_by_name(def, name);
    } else if (def) {
        for (int i = 0; i < def->item_count && !it; i++) {
            const item_info *x = item_at_index(def, i);
            if (x && x->item_no == pos)
                it = x;
        }
    }
    // An item not found counts as 1 byte per element.
    if (!it)
        return 1;
    // A list gives its count as one 32-bit number, hence 4 bytes.
    if (it->code == 0)
        return 4;
    int el = API_get_item_len(it->code);
    // A code of unknown length counts as 1 byte.
    return el > 0 ? el : 1;
}
