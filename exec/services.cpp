// Run-time services the command procedures share: error reports, the step
// trace, result codes, panel lines, variable views and index checks.
#include "exec_int.h"
#include "tvxplat.h"

#include <string.h>

#include <string>

namespace {

// Maps a project number to its block, giving nullptr for any number outside 0..PRJ_TAB_SIZE-1 or
// for an empty slot, so callers test the result before use.
prj_blk *block_of(int prj) {
    return (prj >= 0 && prj < PRJ_TAB_SIZE) ? prj_tab[prj] : nullptr;
}

// Element lengths read once from the data type table.
struct elem_lengths {
    // Runs once, through the constant elem_lengths_init below, and fills elem_len_tab for every
    // data type during static initialization, so later lookups need no call into the data type
    // table.
    elem_lengths() {
        for (int t = 0; t < DT_COUNT; t++)
            elem_len_tab[t] = elem_len_other(t);
    }
};

}  // namespace

int elem_len_tab[DT_COUNT];

// Text types count one byte per element and STRLIST elements are strlist_elem records; any type
// whose table length is zero or negative falls back to 1, so dividing a size by the result never
// divides by zero.
int elem_len_other(int dtype) {
    if (is_text_type(dtype))
        return 1;
    if (dtype == DT_STRLIST)
        return (int)sizeof(strlist_elem);
    int n = get_dt_length(dtype);
    return n > 0 ? n : 1;
}

static const elem_lengths elem_lengths_init;

// Accepts a nonempty name made only of letters, digits, '_', '@' and '#' that fits a
// PRJ_NAME_WIDTH buffer with its terminator; with a width of 32, a 31-character name passes and a
// 32-character one fails at its last character.
bool is_plain_var_name(const char *name) {
    size_t n = 0;
    for (; name[n]; n++) {
        unsigned char c = (unsigned char)name[n];
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '@' || c == '#';
        if (!ok || n + 1 >= (size_t)PRJ_NAME_WIDTH)
            return false;
    }
    return n > 0;
}

namespace {

// One cached lookup: the caller's name pointer and its text, the project and unit, the slot found
// and the key that slot held when it was found.
struct name_memo {
    // Null marks an entry that answers nothing.
    const char *text = nullptr;
    int prj = -1, pu = -1, ix = -1;
    char name[PRJ_NAME_WIDTH] = "";
    char key[PRJ_NAME_WIDTH] = "";
};

// Entries are picked by the name pointer's address and each thread has its own array; two names
// that pick the same entry simply overwrite each other.
const int kMemoSize = 64;
// The library is never loaded at run time: the thread's block without a call.
thread_local name_memo memo[kMemoSize] __attribute__((tls_model("initial-exec")));

// Texts equal; the memo's names are short.
inline bool same_short(const char *a, const char *b) {
    // Stops at the first difference or at the end of a; the texts are equal only if both end
    // together.
    while (*a && *a == *b)
        a++, b++;
    return *a == *b;
}

// The memo's slot for name while the table still holds the name there:
// names are unique within a table, so the key still at the slot is the one
// the search would stop at. -1 when the memo does not answer.
inline int memo_ix(name_memo &m, int prj, int pu, const char *name) {
    // A hit needs the same pointer, project, unit and unchanged text; the key is then reread at
    // the cached slot, so a table whose names have shifted makes the entry miss instead of giving
    // a wrong slot.
    if (m.text != name || m.prj != prj || m.pu != pu || !same_short(m.name, name))
        return -1;
    const char *k = var_key_at(prj, pu, m.ix);
    return k && same_short(k, m.key) ? m.ix : -1;
}

// Drops the low four address bits, which aligned strings often share, before reducing to one of
// the 64 entries.
name_memo &memo_of(const char *name) { return memo[((uintptr_t)name >> 4) % kMemoSize]; }

// Searches the table; only a found slot whose key fits the key buffer is cached, and otherwise the
// entry is cleared so the next memo_ix misses. Returns -1 when the name is not found.
int search_and_memo(name_memo &m, int prj, int pu, const char *name) {
    int ix = src_prj_var_ix(prj, pu, name);
    const char *k = ix == -1 ? nullptr : var_key_at(prj, pu, ix);
    if (!k || strlen(k) >= sizeof m.key) {
        m.text = nullptr;
        return ix;
    }
    m.text = name;
    m.prj = prj;
    m.pu = pu;
    m.ix = ix;
    strcpy(m.name, name);
    strcpy(m.key, k);
    return ix;
}

}  // namespace

int plain_var_ix(int prj, int pu, const char *name) {
    name_memo &m = memo_of(name);
    int ix = memo_ix(m, prj, pu, name);
    return ix != -1 ? ix : search_and_memo(m, prj, pu, name);
}

// Like plain_var_ix, but a name that is not plain gets -1 without any table search.
int found_plain_var_ix(int prj, int pu, const char *name) {
    name_memo &m = memo_of(name);
    int ix = memo_ix(m, prj, pu, name);  // the memo holds plain names only
    if (ix != -1)
        return ix;
    return is_plain_var_name(name) ? search_and_memo(m, prj, pu, name) : -1;
}

// Walks Shift JIS text one character at a time: after a lead byte (per kanji_ck) its trail byte is
// skipped, so c is never matched inside a two-byte character. Bytes before from are walked but not
// matched; for "ab[c" and '[' the result is 2.
size_t sjis_find(const std::string &s, char c, size_t from) {
    for (size_t i = 0; i < s.size(); i++) {
        if (i >= from && s[i] == c)
            return i;
        if (kanji_ck((unsigned char)s[i]) && i + 1 < s.size())
            i++;
    }
    return std::string::npos;
}

// Uses the same character walk as sjis_find but keeps the last match, giving npos when c does not
// occur.
size_t sjis_rfind(const std::string &s, char c) {
    size_t found = std::string::npos;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == c)
            found = i;
        if (kanji_ck((unsigned char)s[i]) && i + 1 < s.size())
            i++;
    }
    return found;
}

// The copy includes the terminator and lives in a k_malloc block, which the receiver later
// releases with k_free.
char *dup_text(const std::string &s) {
    char *p = (char *)k_malloc((int)s.size() + 1);
    memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

// A null record yields a default view and false. For text types the count is the byte size; for
// other types it is the smaller of the record's count and the whole elements the area holds, e.g.
// xsize 10, element length 4 and count 5 give count 2. A negative count gives 0.
bool var_runtime(var_info *rec, var_view *out) {
    if (!rec) {
        *out = var_view();
        return false;
    }
    out->rec = rec;
    int dtype = rec->dtype;
    out->dtype = dtype;
    out->area = (char *)rec->xvalue;
    int size = rec->xvalue ? rec->xsize : 0;
    if (size < 0)
        size = 0;
    if (is_text_type(dtype)) {
        out->elen = 1;
        out->count = size;
    } else {
        int elen = elem_len_of(dtype);
        out->elen = elen;
        int n = size / elen;
        out->count = rec->count < n ? (rec->count > 0 ? rec->count : 0) : n;
    }
    return true;
}

std::string prj_name_of(prj_blk *blk) {
    return blk && blk->project_name ? blk->project_name : "";
}

// Prefers the name held in the block; otherwise asks the API through a 256-byte buffer, and a
// failed call gives an empty name.
std::string pu_name_of(int prj, int pu) {
    prj_blk *blk = block_of(prj);
    if (blk && pu >= 0 && pu < PRJ_PU_MAX && blk->pu_name[pu])
        return blk->pu_name[pu];
    char buf[256] = "";
    if (API_get_pu_name(prj, pu, buf) < 0)
        buf[0] = 0;
    return buf;
}

// Logs with one-based project, unit and step numbers, then sends the main form the {prj, pu} pair
// and the text. Always returns -1, so callers can return its result directly.
int exec_error(int prj, int pu, const char *text) {
    pu_run_rec *r = run_rec(block_of(prj), pu);
    int pc = r ? r->pc : 0;
    Kprintf("   !!! prj=%d pu=%d pc=%d: %s", prj + 1, pu + 1, pc + 1, text);
    tvx_hwnd main = XAPI_get_main_form_h();
    if (main) {
        int32_t who[2] = {prj, pu};
        plat_send(main, WM_EXEC_ERROR, (tvx_wparam)who, (tvx_lparam)text);
    }
    return -1;
}

void trace_step(prj_blk *blk, int pu) {
    pu_run_rec *r = run_rec(blk, pu);
    if (!r)
        return;
    char cmd[256] = "";
    API_get_cmd_name(r->cmd_id, cmd);
    // Recovers the project number by scanning the table for blk; it stays -1 when blk is not
    // there.
    int prj = -1;
    for (int i = 0; i < PRJ_TAB_SIZE; i++)
        if (prj_tab[i] == blk)
            prj = i;
    char buf[600];
    snprintf(buf, sizeof buf, "|___ step = %4d  %s  prj=%s  pu=%s ", r->pc + 1, cmd,
             prj_name_of(blk).c_str(), pu_name_of(prj, pu).c_str());
    std::string line = buf;
    // Pads the trace line with underscores to at least 64 characters.
    while (line.size() < 64)
        line += '_';
    Kprintf("%s", line.c_str());
}

// Takes ownership of text and frees it on every path. The code is written through the unit's error
// variable only when it names a numeric element inside the view; the text is kept only for a
// nonzero code.
void set_cmd_result(prj_blk *blk, int prj, int pu, int code, char *text) {
    pu_run_rec *r = run_rec(blk, pu);
    if (!r) {
        k_free(text);
        return;
    }
    if (r->err_var.var_ix != -1) {
        var_info *rec = var_by_ix(prj, pu, r->err_var.var_ix);
        var_view v;
        if (var_runtime(rec, &v) && is_numeric_type(v.dtype) && v.area &&
            r->err_var.offset >= 0 && r->err_var.offset / v.elen < v.count) {
            int32_t c = code;
            convert_data_value(v.dtype, v.area + r->err_var.offset, DT_INT32, &c);
        }
    }
    r->err_text[0] = 0;
    if (code != 0 && text) {
        // Kept whole up to the field, never ending on half a character.
        size_t n = 0, len = strlen(text);
        // Adds whole characters while one more still leaves room for the terminator, so an 8-byte
        // field keeps at most 7 bytes.
        while (n < len) {
            // A lead byte followed by the terminator counts as a single byte.
            size_t u = kanji_ck((unsigned char)text[n]) && text[n + 1] ? 2 : 1;
            if (n + u >= sizeof r->err_text)
                break;
            n += u;
        }
        memcpy(r->err_text, text, n);
        r->err_text[n] = 0;
        panel_print(blk, r->err_text);
    }
    k_free(text);
}

// Sends nothing without a block or a channel window. The text goes out prefixed with the HH:NN:SS
// time.
void panel_print(prj_blk *blk, const char *text) {
    if (!blk || !blk->ch_window)
        return;
    char stamp[16];
    FormatDateTime(stamp, "HH:NN:SS ");
    char line[256];
    snprintf(line, sizeof line, "%s%s", stamp, text ? text : "");
    // never end on half a two-byte character
    size_t n = 0, len = strlen(line);
    // snprintf may cut at 255 bytes between a lead byte and its trail; this walk drops such a lone
    // lead byte.
    while (n < len) {
        size_t u = kanji_ck((unsigned char)line[n]) ? 2 : 1;
        if (n + u > len)
            break;
        n += u;
    }
    line[n] = 0;
    plat_send(blk->ch_window, WM_PANEL_LINE, (tvx_wparam)line, 0);
}

// Only logs; the file name appears only when the unit's file id is below PRJ_PU_MAX and names a
// file, and the step shows as 1 without a run record.
void array_access_error(int prj, int pu, const char *var_name, int index) {
    prj_blk *blk = block_of(prj);
    pu_run_rec *r = run_rec(blk, pu);
    char file[256] = "";
    if (r && blk && r->fid < PRJ_PU_MAX && blk->prog_files[r->fid])
        snprintf(file, sizeof file, "%s", blk->prog_files[r->fid]);
    Kprintf("    !!! prj=%s pu=%s file=%s pc=%d - var=%s[%d] array access error ",
            prj_name_of(blk).c_str(), pu_name_of(prj, pu).c_str(), file, r ? r->pc + 1 : 1,
            var_name ? var_name : "", index);
}

// A negative offset or an index at or past count fails. With element length 4 and count 3, offset
// 12 gives index 3 and fails; a negative offset reports offset/elen, so -8 reports -2.
bool check_view_index(int prj, int pu, const var_view &v, int byte_offset) {
    int index = byte_offset >= 0 ? byte_offset / v.elen : -1;
    if (byte_offset < 0 || index >= v.count) {
        array_access_error(prj, pu, v.rec->name, byte_offset < 0 ? byte_offset / v.elen : index);
        return false;
    }
    return true;
}

// Returns 0 when the byte offset falls inside the variable, and -1 for an unknown project, a
// missing variable or an offset out of range.
extern "C" int XAPI_check_array_index(int prj, int pu, int var_ix, int byte_offset) {
    if (!block_of(prj))
        return -1;
    var_view v;
    if (!var_runtime(var_by_ix(prj, pu, var_ix), &v))
        return -1;
    return check_view_index(prj, pu, v, byte_offset) ? 0 : -1;
}

// Unlike XAPI_check_array_index, index here counts elements, not bytes.
extern "C" int XAPI_check_strlst_array_index(int prj, int pu, int var_ix, int index) {
    if (!block_of(prj))
        return -1;
    var_info *rec = var_by_ix(prj, pu, var_ix);
    var_view v;
    if (!var_runtime(rec, &v))
        return -1;
    if (index < 0 || index >= v.count) {
        array_access_error(prj, pu, rec->name, index);
        return -1;
    }
    return 0;
}

// Copies size bytes (1 to 4) starting at offset in the message into the target variable in reverse
// order: message bytes 0x12 0x34 land as area[0]=0x34 and area[1]=0x12. The target is found from
// the line's argument text, cut at the first '[', trimmed and unquoted.
int get_header_field_to_var(int prj, prj_blk *blk, int pu, int, void **argv, int msg_arg,
                            int target_arg, int offset, int size) {
    const smsg_info *m = (const smsg_info *)argv[msg_arg];
    if (!m || !m->msg || offset < 0 || m->msg_len < offset + size || size < 1 || size > 4) {
        Kprintf("Message variable specified, is vacant.");
        return -1;
    }
    pu_cmd *line = current_line(blk, pu);
    if (!line || target_arg >= line->argc || !line->args[target_arg] ||
        !line->args[target_arg]->value)
        return -1;
    std::string name = (const char *)line->args[target_arg]->value;
    name = name.substr(0, sjis_find(name, '['));
    char nbuf[256];
    snprintf(nbuf, sizeof nbuf, "%s", name.c_str());
    trim(nbuf);
    strip_double_quote(nbuf);
    int ix = src_prj_var_ix(prj, pu, nbuf);
    var_view v;
    if (ix == -1 || !var_runtime(var_by_ix(prj, pu, ix), &v) || !v.area ||
        (int64_t)v.count * v.elen < size) {
        Kprintf("Size of variable is not enough to save data.");
        return -1;
    }
    // Clears the first element, or the whole area when that is smaller, before the bytes are
    // written.
    memset(v.area, 0, (size_t)(v.elen < v.count * v.elen ? v.elen : v.count * v.elen));
    for (int k = 0; k < size; k++)
        v.area[k] = (char)m->msg[offset + size - 1 - k];
    return 0;
}

// Does nothing when there is no broker window; otherwise packs the eight request words, sends them
// with wparam 15 and frees the request once plat_send returns.
void notify_comm_event(int prj, int pu, int ch, int direction, int stream, int function) {
    tvx_hwnd broker = XAPI_get_ManIF_handle();
    if (!broker)
        return;
    ui_request *r = (ui_request *)k_calloc((int)sizeof(ui_request));
    r->w[0] = prj;
    r->w[1] = pu;
    r->w[2] = 0;
    r->w[3] = TM_MANIF_REPLY;
    r->w[4] = ch;
    r->w[5] = direction;
    r->w[6] = stream;
    r->w[7] = function;
    plat_send(broker, WM_MANIF_REQ, 15, (tvx_lparam)r);
    k_free(r);
}

// The same line goes to the message box and to the log, with the step shown as 1 when the unit has
// no run record.
void show_cmd_error(int prj, prj_blk *blk, int fid, int pu, const char *text) {
    pu_run_rec *r = run_rec(blk, pu);
    const char *file = blk && fid >= 0 && fid < PRJ_PU_MAX && blk->prog_files[fid] ? blk->prog_files[fid] : "";
    std::string line = "!! prj=" + prj_name_of(blk) + ", pro=" + file + ", pu=" + pu_name_of(prj, pu) +
                       " pc=" + std::to_string(r ? r->pc + 1 : 1) + " : error " + (text ? text : "");
    ShowMsg("%s", line.c_str());
    Kprintf("%s", line.c_str());
}

// Copies record n (counting from 0) of source into target. A record starts at a line beginning
// with 'S' or '/' and goes on through the following lines that begin with ','; any other line ends
// it. Returns 0 only when a nonempty record was fully written and closed.
extern "C" int XAPI_fetch_specified_rec(int prj, const char *source, const char *target, int n) {
    if (!source || !target || n < 0)
        return -1;
    // A project slot open on source is released at the end when API_get_fopen reports it.
    int slot = block_of(prj) ? API_src_fopen_file(prj, source) : -1;
    if (slot >= 0 && !API_get_fopen(prj, slot))
        slot = -1;
    int rc = -1;
    // The run panel's report viewer asks: a pipe here would hold its window.
    FILE *in = plat_fopen_plain(source);
    if (in) {
        std::string rec;
        int heads = 0;
        bool in_rec = false;
        int size = max_buf_size > 0 ? max_buf_size : 65536;
        std::string buf((size_t)size + 1, '\0');
        // A line longer than size-1 bytes is read in pieces, and each piece is classed by its own
        // first byte.
        while (fgets(&buf[0], size, in)) {
            const char *l = buf.c_str();
            if (l[0] == 'S' || l[0] == '/') {
                heads++;
                // With n = 1, the first header is skipped, the second starts the copied record and
                // the third ends the reading.
                in_rec = heads == n + 1;
                if (heads > n + 1)
                    break;
            } else if (l[0] != ',') {
                in_rec = false;
            }
            if (in_rec)
                rec += l;
        }
        fclose(in);
        if (!rec.empty()) {
            FILE *out = plat_fopen(target, "w");
            if (out) {
                rc = fwrite(rec.data(), 1, rec.size(), out) == rec.size() ? 0 : -1;
                if (fclose(out) != 0)
                    rc = -1;
            }
        }
    }
    if (slot >= 0)
        API_rls_fopen_mutex(prj, slot);
    return rc;
}

// ---- Arguments of the current line ------------------------------------------------

size_t sjis_fit(const char *text, size_t len, size_t max) { return plat_sjis_fit(text, len, max); }

// Succeeds only for an argument that refers to a variable. It uses the slot fixed at preparation,
// or else looks up the name text before any '['. The element index comes from step_elem_index and
// must lie inside the view.
bool arg_var(int prj, int pu, int j, var_view *v, int *index) {
    pu_cmd *line = current_line(block_of(prj), pu);
    if (!line || j < 0 || j >= line->argc || !line->args[j] ||
        line->args[j]->ref_kind != REF_VARIABLE)
        return false;
    pu_cmd_arg *a = line->args[j];
    int ix = a->res_id;
    if (ix == -1 && a->value) {
        // a name the preparation left to the step (resolved by the thread)
        std::string name = (const char *)a->value;
        name = name.substr(0, sjis_find(name, '['));
        char buf[256];
        snprintf(buf, sizeof buf, "%s", name.c_str());
        trim(buf);
        ix = src_prj_var_ix(prj, pu, buf);
    }
    if (!var_runtime(var_by_ix(prj, pu, ix), v) || !v->area)
        return false;
    *index = step_elem_index(j);
    return *index >= 0 && *index < v->count;
}

// A variable argument gives a STRLIST element's text bounded by its size, or text read from the
// element index and bounded by the bytes left. Otherwise the line's own value is used when it is
// text, an expression, or a name-like reference; unquote strips one enclosing pair of double
// quotes.
bool arg_text(int prj, int pu, void **argv, int j, std::string *out, bool unquote) {
    out->clear();
    var_view v;
    int index = 0;
    if (arg_var(prj, pu, j, &v, &index)) {
        if (v.dtype == DT_STRLIST) {
            const strlist_elem *e = &((const strlist_elem *)v.area)[index];
            if (e->text && e->size > 0)
                out->assign(e->text, strnlen(e->text, (size_t)e->size));
            return true;
        }
        if (!is_text_type(v.dtype))
            return false;
        const char *t = v.area + index;
        out->assign(t, strnlen(t, (size_t)(v.count - index)));
        return true;
    }
    pu_cmd *line = current_line(block_of(prj), pu);
    if (!line || j >= line->argc || !line->args[j] || !argv[j])
        return false;
    const pu_cmd_arg *a = line->args[j];
    if (API_char_type_check(a->dtype) != 0 && a->dtype != DT_EXPRESSION &&
        a->ref_kind != REF_NAME && a->ref_kind != REF_MSG_ID && a->ref_kind != REF_ITEM_NAME)
        return false;  // a value area, no text
    *out = (const char *)argv[j];
    if (unquote && out->size() >= 2 && (*out)[0] == '"' && out->back() == '"')
        *out = out->substr(1, out->size() - 2);
    return true;
}

// Converts to INT64. A variable must be numeric; a value not taken from a variable must be a
// numeric type that is not a variable reference.
bool arg_int(int prj, int pu, void **argv, int j, int64_t *out) {
    *out = 0;
    var_view v;
    int index = 0;
    if (arg_var(prj, pu, j, &v, &index)) {
        if (!is_numeric_type(v.dtype))
            return false;
        convert_data_value(DT_INT64, out, v.dtype, v.area + (size_t)index * v.elen);
        return true;
    }
    pu_cmd *line = current_line(block_of(prj), pu);
    if (!line || j >= line->argc || !line->args[j] || !argv[j])
        return false;
    const pu_cmd_arg *a = line->args[j];
    if (a->ref_kind == REF_VARIABLE || !is_numeric_type(a->dtype))
        return false;
    convert_data_value(DT_INT64, out, a->dtype, argv[j]);
    return true;
}

bool store_int32(int dtype, void *dst, int32_t v) {
    switch (dtype) {
    case DT_INT64:
    case DT_UINT64: {
        // The 64-bit targets get the 32-bit pattern zero-extended; other numeric types go through
        // the converter.
        uint64_t x = (uint32_t)v;
        memcpy(dst, &x, 8);
        return true;
    }
    default:
        if (!is_numeric_type(dtype))
            return false;
        convert_data_value(dtype, dst, DT_INT32, &v);
        return true;
    }
}

// Logs only when the variable resolves but is not of a string type; an argument that does not
// resolve returns false without a message.
bool text_target(int prj, int pu, int j, const char *cmd, var_view *v, int *index) {
    if (!arg_var(prj, pu, j, v, index))
        return false;
    if (is_str_type(v->dtype))
        return true;
    Kprintf("    !!! %s : %s is no CHAR, STRING or STRLIST variable", cmd,
            v->rec && v->rec->name ? v->rec->name : "");
    return false;
}

// A STRLIST element's buffer is resized to the text plus its terminator. For other string types
// the whole area is replaced and its size and count become len+1, whatever the element index, so
// views taken earlier point at a released block.
bool store_text_result(int prj, int pu, int j, const char *cmd, const char *text) {
    var_view v;
    int index = 0;
    if (!text_target(prj, pu, j, cmd, &v, &index))
        return false;
    int len = (int)strlen(text);
    if (v.dtype == DT_STRLIST) {
        strlist_elem *e = &((strlist_elem *)v.area)[index];
        e->text = (char *)k_realloc(e->text, len + 1);
        e->size = len + 1;
        memcpy(e->text, text, (size_t)len + 1);
        return true;
    }
    var_info *rec = v.rec;
    rec->xvalue = k_realloc(rec->xvalue, len + 1);
    memcpy(rec->xvalue, text, (size_t)len + 1);
    rec->xsize = len + 1;
    rec->count = len + 1;
    return true;
}

// Returns the argument's raw text without its quotes, and empty for a numeric literal unless it
// belongs to the p_vdata property, which counts only when p_vdata is not negative.
std::string line_arg_text(prj_blk *blk, int pu, int j) {
    pu_cmd *line = current_line(blk, pu);
    if (!line || j < 0 || j >= line->argc || !line->args[j] || !line->args[j]->value)
        return "";
    const pu_cmd_arg *a = line->args[j];
    if (a->ref_kind == REF_LITERAL && API_char_type_check(a->dtype) != 0 && a->dtype < DT_COUNT &&
        !(p_vdata >= 0 && a->prop_id == p_vdata))
        return "";  // a number area, no text
    std::string t = (const char *)a->value;
    strip_double_quote(&t[0]);
    // strip_double_quote works in place on the C string and may shorten it, so the std::string is
    // cut back to the new length.
    t.resize(strlen(t.c_str()));
    return t;
}

// The 64-bit value is narrowed to int; dflt is returned when the argument cannot be read as a
// number.
int arg_int_or(int prj, int pu, void **argv, int j, int dflt) {
    int64_t v = 0;
    return arg_int(prj, pu, argv, j, &v) ? (int)v : dflt;
}

// Writes into the element that the step selects for argument j, and fails for a non-numeric
// variable or an index outside it.
bool arg_store_int(int prj, int pu, int j, int32_t value) {
    var_view v;
    int index = 0;
    return arg_var(prj, pu, j, &v, &index) &&
           store_int32(v.dtype, v.area + (size_t)index * v.elen, value);
}
