// Report file of a project: REPORT_FILE opens it, the channel commands and
// the scenario test append one record per message; the closing of an
// open-file slot, shared by FCLOSE and the project's end.
#include "cmd_procs.h"
#include "tvxplat.h"

#include <string.h>

#include <mutex>
#include <string>

namespace {

// Guards the report_file fields of every project: REPORT_FILE sets them,
// the slot closer clears them, record writers read them.
std::mutex report_lock;

// Ids outside 0..PRJ_RUN_MAX-1 give null instead of indexing prj_tab, and every caller here
// returns early on null.
prj_blk *block_of(int prj) {
    return (prj >= 0 && prj < PRJ_RUN_MAX) ? prj_tab[prj] : nullptr;
}

// Records already in a report file: the lines that begin with "S".
int count_records(FILE *in) {
    int size = max_buf_size > 0 ? max_buf_size : 65536;
    std::string buf((size_t)size + 1, '\0');
    int n = 0;
    // fgets returns at most size - 1 bytes, so a long line arrives in pieces; at_start holds only
    // when the previous piece ended in a newline, so only a line's first piece is tested. A header
    // such as "S1F13 -2-> S (...)" counts once, while item lines begin with ',' and never count.
    bool at_start = true;
    while (fgets(&buf[0], size, in)) {
        size_t len = strlen(buf.c_str());
        if (at_start && buf[0] == 'S')
            n++;
        at_start = len > 0 && buf[len - 1] == '\n';
    }
    return n;
}

// One item line of a record; value is the received item's data.
void write_item_line(FILE *f, int prj, int pu, const item_info *it, const unsigned char *data,
                     int len) {
    char caption[8] = "";
    API_make_item_caption(caption, it->code);
    // A one-character caption gets a trailing blank so item lines align: "X" becomes "X ".
    if (strlen(caption) < 2)
        strcat(caption, " ");
    const char *name = it->name && it->name[0] != '&' ? it->name : "";
    // The low two code bits are masked off before the layout is chosen; code 0 prints only the
    // item's len, with no value.
    int code = it->code & 0xFC;
    if (code == 0) {
        fprintf(f, ",%s : %d\r\n", caption, it->len);
        return;
    }
    int size = max_buf_size > 0 ? max_buf_size : 65536;
    char *value = (char *)k_calloc(size);
    if (code == 0x40 || code == 0x44) {
        API_make_value_string(value, code, data, len, " ", size);
        fprintf(f, ",%s : %s[%d], \"%s\"\r\n", caption, name, it->len, value);
    } else {
        // Unit 31 gets no run record here; for another unit with a thread, the thread runs at
        // normal priority while the value string is built, then drops to lowest.
        pu_run_rec *r = pu != 31 ? run_rec(block_of(prj), pu) : nullptr;
        if (r && r->thread_handle)
            plat_thread_set_priority(r->thread_handle, PLAT_PRIO_NORMAL);
        API_make_value_string(value, code, data, len, " ", size);
        if (r && r->thread_handle)
            plat_thread_set_priority(r->thread_handle, PLAT_PRIO_LOWEST);
        fprintf(f, ",%s : %s[%d], %s\r\n", caption, name, it->len, value);
    }
    k_free(value);
}

}  // namespace

const smsg_info *msg_definition(int prj, int pu, const smsg_info *m) {
    if (!m)
        return nullptr;
    if (m->flags & SMSG_F_VALID)
        return m;
    if (m->def_slot == 0xFFFF)
        return nullptr;
    return get_smsg_info_ptr_by_ix(prj, pu, m->def_slot);
}

void write_report_record(int prj, int pu, const smsg_info *m, int ch, int direction) {
    prj_blk *blk = block_of(prj);
    if (!blk || !m || !m->msg || m->msg_len < MSG_HEAD_LEN)
        return;
    int slot;
    {
        // report_lock is released before API_get_fopen because fopen_slot_close takes report_lock
        // after its own API_get_fopen; holding report_lock across the call here would take the two
        // in the opposite order.
        std::lock_guard<std::mutex> lk(report_lock);
        if (!blk->report_file.stream)
            return;
        slot = blk->report_file.slot;
    }
    FILE *f = API_get_fopen(prj, slot);
    if (!f)
        return;
    {
        // The slot may have been closed, or given another file, meanwhile.
        std::lock_guard<std::mutex> lk(report_lock);
        if (blk->report_file.stream != f || blk->report_file.slot != slot) {
            API_rls_fopen_mutex(prj, slot);
            return;
        }
    }
    char stamp[32];
    FormatDateTime(stamp, "MM.DD HH:NN:SS");
    // Example: stream 1, function 13 and channel 2 write "S1F13 -2-> S (stamp)" for a nonzero
    // direction, which the send paths pass, and "S1F13 <-2- R (stamp)" for 0.
    int stream = m->msg[2] & 0x7F, function = m->msg[3];
    if (direction)
        fprintf(f, "S%dF%d -%d-> S (%s)\r\n", stream, function, ch, stamp);
    else
        fprintf(f, "S%dF%d <-%d- R (%s)\r\n", stream, function, ch, stamp);
    fflush(f);
    const smsg_info *def = msg_definition(prj, pu, m);
    if (def) {
        unsigned char *body = m->msg + MSG_HEAD_LEN;
        int body_len = m->msg_len - MSG_HEAD_LEN;
        for (int i = 0; i < def->item_count; i++) {
            const item_info *it = item_at_index(def, i);
            if (!it)
                continue;
            int len = 0, code = 0;
            // Item numbers are 1-based here; an item absent from the body gives null data and is
            // written with length 0.
            const unsigned char *data = API_get_item_ptr(body, body_len, i + 1, &len, &code);
            write_item_line(f, prj, pu, it, data, data ? len : 0);
            fflush(f);
        }
    }
    fflush(f);
    API_rls_fopen_mutex(prj, slot);
}

int fopen_slot_close(int prj, int slot) {
    prj_blk *blk = block_of(prj);
    if (!blk || slot < 0 || slot >= PRJ_FOPEN_MAX || !blk->fopen_file[slot])
        return -1;
    FILE *f = API_get_fopen(prj, slot);
    if (!f)
        return -1;
    {
        std::lock_guard<std::mutex> lk(report_lock);
        // With the stream cleared, a record writer that has not yet passed its first check stops
        // there.
        if (blk->report_file.stream == f)
            blk->report_file.stream = nullptr;
    }
    // Slot and name are cleared before fclose, while the slot mutex is still held.
    blk->fopen_file[slot] = nullptr;
    k_free_ptr((void **)&blk->fopen_name[slot]);
    int rc = fclose(f);
    // The mutex stays: a writer may be waiting on it, and finds no file.
    plat_mutex_unlock(blk->fopen_mutex[slot]);
    return rc;
}

CMD_PROC(SIM_rep_file) {
    (void)fid;
    // Argument 1 receives the slot, or -1 when the file cannot be opened or no slot is free; those
    // failures still return 0.
    if (argc < 2)
        return -1;
    std::string given;
    arg_text(prj, pu, argv, 0, &given);
    // The 1024 spare bytes let API_decode_file_name work in place; the string is then cut back at
    // the terminator.
    std::string name(given.size() + 1024, '\0');
    memcpy(&name[0], given.c_str(), given.size());
    API_decode_file_name(&name[0]);
    name.resize(strlen(name.c_str()));
    int records = 0;
    // An existing file is read to count its records, then reopened for appending; a missing one is
    // created.
    FILE *f = plat_fopen(name.c_str(), "rb");
    if (f) {
        records = count_records(f);
        fclose(f);
        f = plat_fopen(name.c_str(), "ab");
    } else {
        f = plat_fopen(name.c_str(), "wb+");
    }
    int slot = f ? API_add_fopen(prj, f) : -1;
    if (slot < 0) {
        Kprintf("    !! REPORT_FILE : %s %s", name.c_str(),
                f ? "no free file slot" : "can't be opened");
        if (f)
            fclose(f);
        arg_store_int(prj, pu, 1, -1);
        return 0;
    }
    {
        // Only success replaces the report fields; a failed REPORT_FILE keeps any earlier report
        // file.
        std::lock_guard<std::mutex> lk(report_lock);
        blk->report_file.slot = slot;
        blk->report_file.stream = f;
    }
    arg_store_int(prj, pu, 1, slot);
    k_free(blk->fopen_name[slot]);
    blk->fopen_name[slot] = dup_text(name.c_str());
    plat_send(blk->ch_window, WM_REPORT_FILE, (tvx_wparam)name.c_str(), (tvx_lparam)records);
    k_free_ptr((void **)&blk->fopen_name[slot]);
    return 0;
}

CMD_PROC(SIM_rep_msg) {
    (void)prj, (void)blk, (void)fid, (void)pu, (void)argc, (void)argv;
    return 0;
}
