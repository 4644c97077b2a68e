// Scenario test: the context of a project, its variables, formatted texts
// and file slots. Every step runs as program unit 31 of the project.
#include "scenario.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

// One context per project id; XAPI_alloc_sblk sets an entry and XAPI_free_sblk clears it, both
// under scn_guard.
sblk *sblk_tab[SBLK_TAB];

namespace {

plat_mutex *lock_of() {
    // Created once, on the first call, and never destroyed; every scn_guard locks this one mutex.
    static plat_mutex *m = plat_mutex_create();
    return m;
}

// Contexts freed while the driver still owned their reply buffer and
// status word; released once the driver has completed the send.
std::vector<sblk *> orphans;

bool send_pending(const sblk *b) {
    // -1 means TVX_SendRecv has not finished with this context's reply buffer and status word;
    // XAPI_x_send_recv refuses a new send meanwhile.
    return __atomic_load_n(&b->send_status, __ATOMIC_ACQUIRE) == -1;
}

void reap_orphans() {
    // erase shifts the next orphan into position i, so i advances only past orphans still pending;
    // the vector is touched only from XAPI_free_sblk, under the guard.
    for (size_t i = 0; i < orphans.size();) {
        if (send_pending(orphans[i])) {
            i++;
            continue;
        }
        k_free(orphans[i]->reply_buf);
        k_free(orphans[i]);
        orphans.erase(orphans.begin() + (long)i);
    }
}

bool valid_prj(int prj) { return prj >= 0 && prj < PRJ_RUN_MAX && prj_tab[prj]; }

}  // namespace

scn_guard::scn_guard() { plat_mutex_lock(lock_of(), PLAT_INFINITE); }
scn_guard::~scn_guard() { plat_mutex_unlock(lock_of()); }

// Most XAPI_x_ calls read this without the guard and return early on null.
sblk *scn_ctx(int prj) { return prj >= 0 && prj < SBLK_TAB ? sblk_tab[prj] : nullptr; }

bool scn_fits(const char *what, const char *text, size_t max) {
    // With max 1023, a 1023-byte text passes and a 1024-byte one is logged and refused; a null
    // text is refused with the same message.
    if (text && strlen(text) <= max)
        return true;
    Kprintf("!! scenario test : %s longer than %d bytes", what, (int)max);
    return false;
}

void scn_store_text(var_info *v, const char *text, size_t n) {
    // The area is reallocated only when missing or too small, and only then do xsize and count
    // become n + 1: xsize 10 and n 12 give 13 bytes, and a later 3-byte text keeps all 13.
    if (!v->xvalue || v->xsize < (int)n + 1) {
        v->xvalue = k_realloc(v->xvalue, (int)n + 1);
        v->xsize = (int)n + 1;
        v->count = (int)n + 1;
    }
    memcpy(v->xvalue, text, n);
    ((char *)v->xvalue)[n] = 0;
}

var_info *scn_var(int prj, const char *name) {
    // A null or empty name finds nothing without a lookup.
    if (!name || !*name)
        return nullptr;
    return get_var_info_ptr(prj, SCN_PU, name);
}

std::string scn_unquote(const std::string &text) {
    std::string t = text;
    t = trim(&t[0]);
    // Only the outermost pair goes: `  "abc"  ` and `"abc` both give abc, while `abc"` stays as it
    // is.
    if (t.size() >= 2 && t[0] == '"' && t.back() == '"')
        t = t.substr(1, t.size() - 2);
    else if (!t.empty() && t[0] == '"')
        t = t.substr(1);
    return t;
}

namespace {

// The text of a CHAR or STRING variable within its area.
std::string var_text(const var_info *v) {
    if (!v->xvalue || v->xsize <= 0)
        return "";
    const char *t = (const char *)v->xvalue;
    // strnlen bounded by xsize stops at the area's end when it holds no zero byte.
    return std::string(t, strnlen(t, (size_t)v->xsize));
}

std::string trimmed(const std::string &s) {
    std::string t = s;
    return trim(&t[0]);
}

bool starts_number(const std::string &s) {
    return !s.empty() && (isdigit((unsigned char)s[0]) || s[0] == '+' || s[0] == '-');
}

// First element of an integer variable: INT8/UINT8 and INT16/UINT16
// without sign, INT32/UINT32 as stored; false for another type.
bool first_int(const var_info *v, bool with_unsigned, int32_t *out) {
    if (!v->xvalue || v->xsize <= 0)
        return false;
    // With with_unsigned false, only signed types pass. 8- and 16-bit values are read without sign
    // extension, so an INT8 holding -1 gives 255; 32-bit values are copied in host order.
    int t = v->dtype;
    int need = get_dt_length(t);
    if (need <= 0 || v->xsize < need)
        return false;
    if (t == DT_INT8 || (with_unsigned && t == DT_UINT8)) {
        *out = *(const uint8_t *)v->xvalue;
        return true;
    }
    if (t == DT_INT16 || (with_unsigned && t == DT_UINT16)) {
        uint16_t x;
        memcpy(&x, v->xvalue, 2);
        *out = x;
        return true;
    }
    if (t == DT_INT32 || (with_unsigned && t == DT_UINT32)) {
        memcpy(out, v->xvalue, 4);
        return true;
    }
    return false;
}

std::string strip_parens(const std::string &s) {
    std::string t;
    // Every parenthesis anywhere is dropped, not just an outer pair: "(a)" and "a()" both become
    // "a".
    for (char ch : s)
        if (ch != '(' && ch != ')')
            t += ch;
    return trimmed(t);
}

// The variable an operand names ("name" or "name[index]").
var_info *operand_var(int prj, const std::string &part) {
    // sjis_find gives npos when there is no '[', and substr then keeps the whole part, so "x" and
    // "x[3]" both look up x.
    std::string name = part.substr(0, sjis_find(part, '['));
    name = trimmed(name);
    return scn_var(prj, name.c_str());
}

// A text operand: a quoted literal, else the resolver's text.
bool operand_text(int prj, const std::string &part, std::string *out) {
    if (!part.empty() && part[0] == '"') {
        *out = scn_unquote(part);
        return true;
    }
    void *addr = nullptr;
    int dtype = -1, avail = 0;
    // Otherwise calc_get_operand yields an address and an available byte count; the text stops at
    // a zero or after avail bytes, and a null address still succeeds with an empty text.
    if (calc_get_operand(prj, SCN_PU, part.c_str(), &addr, &dtype, &avail) < 0)
        return false;
    out->clear();
    if (addr && avail > 0)
        out->assign((const char *)addr, strnlen((const char *)addr, (size_t)avail));
    return true;
}

bool operand_int(int prj, const std::string &part, int32_t *out) {
    // Literals are read base 10; other operands must name an integer variable, unsigned types
    // included, and only its first element counts.
    if (starts_number(part)) {
        *out = (int32_t)strtol(part.c_str(), nullptr, 10);
        return true;
    }
    var_info *v = operand_var(prj, part);
    return v && first_int(v, true, out);
}

// File-name resolution: a quoted literal or a text variable's text.
bool resolve_file(int prj, const char *arg, std::string *out) {
    if (!arg)
        return false;
    std::string a = trimmed(arg);
    std::string name;
    // A quoted argument is the name itself; anything else must name a text variable holding it.
    // Either one is then unquoted, so a variable holding "a.txt" with its quotes works too.
    if (!a.empty() && a[0] == '"')
        name = a;
    else {
        var_info *v = scn_var(prj, a.c_str());
        if (!v || !is_text_type(v->dtype))
            return false;
        name = var_text(v);
    }
    name = scn_unquote(name);
    if (name.empty() || !scn_fits("file name", name.c_str(), SCN_NAME_MAX))
        return false;
    *out = name;
    return true;
}

// The slot holding a file name (any ASCII case, Shift-JIS pairs exact);
// mode 0: either.
int find_slot(const sblk *b, const std::string &name, char mode) {
    // XAPI_x_fopen refuses a second open of any name already held, so at most one slot matches.
    for (int i = 0; i < SBLK_FILES; i++)
        if (b->file_names[i] && same_text_nocase(b->file_names[i], name.c_str()) &&
            (mode == 0 || b->file_modes[i] == mode))
            return i;
    return -1;
}

void file_error(const char *arg) {
    Kprintf("!! \"%s\" file name error or variable error", arg ? arg : "");
}

// The slot of a file opened for mode ('r' or 'w'); -1 (logged) when the
// name does not resolve or no such slot is open.
int open_slot(int prj, const sblk *b, const char *name, char mode) {
    std::string file;
    if (!resolve_file(prj, name, &file)) {
        file_error(name);
        return -1;
    }
    int i = find_slot(b, file, mode);
    if (i < 0)
        Kprintf("!! \"%s\" file not opened for %s", file.c_str(),
                mode == 'r' ? "reading" : "writing");
    return i;
}

}  // namespace

// Splits "left op right"; the operator code 0..5, or -1.
int scn_split_condition(const char *cond, std::string *left, std::string *right) {
    std::string c = cond ? cond : "";
    // The operator is the whole first run of '=', '<' and '>': "a <= 3" gives left "a", code 1,
    // right "3", while "a == 3" or an empty side gives -1.
    size_t at = c.find_first_of("=<>");
    if (at == std::string::npos)
        return -1;
    size_t end = c.find_first_not_of("=<>", at);
    std::string op = c.substr(at, end == std::string::npos ? std::string::npos : end - at);
    *left = trimmed(c.substr(0, at));
    *right = end == std::string::npos ? "" : trimmed(c.substr(end));
    if (left->empty() || right->empty())
        return -1;
    static const char *ops[] = {"<", "<=", "=", ">=", ">", "<>"};
    for (int i = 0; i < 6; i++)
        if (op == ops[i])
            return i;
    return -1;
}

// ---- Context -----------------------------------------------------------------------------

extern "C" void XAPI_free_sblk(int prj) {
    scn_guard g;
    sblk *b = scn_ctx(prj);
    if (!b)
        return;
    // The entry is cleared before anything is freed, so a later scn_ctx finds no context.
    sblk_tab[prj] = nullptr;
    for (int i = 0; i < SBLK_FILES; i++) {
        if (b->files[i])
            fclose(b->files[i]);
        k_free(b->file_names[i]);
    }
    k_free(b->files);
    k_free(b->file_modes);
    k_free(b->file_names);
    // A block whose send is pending is kept, with its reply buffer, until a later reap_orphans
    // sees its status leave -1.
    if (send_pending(b))
        orphans.push_back(b);  // the driver still writes its reply and status
    else {
        k_free(b->reply_buf);
        k_free(b);
    }
    reap_orphans();
    free_calc_ctx(prj, SCN_PU);
    // The next context starts from program unit 0's values again.
    if (valid_prj(prj))
        API_free_pu_lvar(prj, SCN_PU);
}

extern "C" void XAPI_alloc_sblk(int prj) {
    scn_guard g;
    // The guard is nested: XAPI_init_sblk, XAPI_alloc_sblk and XAPI_free_sblk each take it on the
    // same thread.
    XAPI_free_sblk(prj);
    if (!valid_prj(prj))
        return;
    prj_blk *blk = prj_tab[prj];
    sblk *b = (sblk *)k_calloc((int)sizeof(sblk));
    // Sized like the buffer size XAPI_x_send_recv passes to TVX_SendRecv: max_msg_size, or 65536
    // when that is not positive.
    b->reply_buf = (unsigned char *)k_calloc(max_msg_size > 0 ? max_msg_size : 65536);
    b->file_names = (char **)k_calloc(SBLK_FILES * (int)sizeof(char *));
    b->files = (FILE **)k_calloc(SBLK_FILES * (int)sizeof(FILE *));
    b->file_modes = (char *)k_calloc(SBLK_FILES);
    // Unit 31's local variables and values are set up from unit 0 only when the project has none
    // for it yet.
    if (!blk->pu_lvar_id_tab || !blk->pu_lvar_id_tab[SCN_PU]) {
        API_copy_lvar_from_pu0(prj, SCN_PU);
        setup_pu_local_values(prj, SCN_PU);
        API_copy_lmvar_from_pu0(prj, SCN_PU);
    }
    get_ctx(prj, SCN_PU);
    // Published last, so callers of scn_ctx that skip the guard see either no context or a
    // complete one.
    sblk_tab[prj] = b;
}

extern "C" int XAPI_init_sblk(int prj, int ch, int side, tvx_hwnd) {
    scn_guard g;
    if (!valid_prj(prj)) {
        XAPI_free_sblk(prj);
        return -1;
    }
    // A project with a pu_count of 32 or more already uses unit 31, so the test is refused and any
    // old context freed.
    if (prj_tab[prj]->pu_count > SCN_PU) {
        XAPI_free_sblk(prj);
        Kprintf("!! scenario test : PU 31 is used by the project");
        return -1;
    }
    XAPI_alloc_sblk(prj);
    sblk *b = scn_ctx(prj);
    b->prj = prj;
    b->ch = ch;
    b->side = side;
    // -1 marks no selection; read_target and XAPI_x_put_item check get_ix and put_ix against it.
    // The project id is the result.
    b->get_ix = b->put_ix = b->rcv_ix = b->reply_ix = b->send_ix = -1;
    return prj;
}

// ---- Variables ---------------------------------------------------------------------------

extern "C" int XAPI_x_seq_calc(int prj, const char *text) {
    if (!scn_ctx(prj) || !text)
        return -1;
    // The calculation context is reset on every call, before the text is checked.
    reset_calc_ctx(prj, SCN_PU);
    if (!scn_fits("expression", text, SCN_NAME_MAX))
        return -1;
    std::string t = text;
    size_t eq = t.find('=');
    std::string name = trimmed(t.substr(0, eq));
    // The name is checked first: "= 3" reports no variable for answer, while "abc" without '='
    // reports a calculation error.
    if (name.empty()) {
        Kprintf("!! \"%s\" no variable for answer", text);
        return -1;
    }
    if (eq == std::string::npos) {
        Kprintf("!! calculation error");
        return -1;
    }
    var_info *v = operand_var(prj, name);
    if (!v) {
        Kprintf("!! \"%s\" variable not found", name.c_str());
        return -1;
    }
    std::string expr = trimmed(t.substr(eq + 1));
    // For other types, calc_eval_expr stores the result into the named variable, and its return
    // value is returned.
    if (!is_str_type(v->dtype)) {
        if (XAPI_calc_setup(prj, SCN_PU, 0, expr.c_str()) < 0) {
            Kprintf("!! calculation error");
            return -1;
        }
        return calc_eval_expr(prj, SCN_PU, name.c_str());
    }
    if (XAPI_str_calc_setup(prj, SCN_PU, 0, expr.c_str(), v->dtype, 0) != 0)
        return -1;
    char buf[4096];
    int rc = get_str_calc_result_n(prj, SCN_PU, buf, (int)sizeof buf);
    if (rc != 0)
        return rc;
    size_t len = strlen(buf);
    // Every string type except DT_STRLIST takes the whole result; a list takes it into one
    // element.
    if (v->dtype != DT_STRLIST) {
        scn_store_text(v, buf, len);
        return 0;
    }
    // The index between '[' and ']' of the answer name is evaluated; a list of three elements
    // accepts L[0] to L[2], and L[3] or a missing bracket fails.
    size_t open = sjis_find(name, '['), close = sjis_find(name, ']');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return -1;
    int index = -1;
    if (calc_int_value(prj, SCN_PU, name.substr(open + 1, close - open - 1).c_str(), &index) < 0)
        return -1;
    int n = v->xvalue ? v->xsize / (int)sizeof(strlist_elem) : 0;
    if (index < 0 || index >= n) {
        array_access_error(prj, SCN_PU, v->name ? v->name : "", index);
        return -1;
    }
    strlist_elem *e = &((strlist_elem *)v->xvalue)[index];
    // An element is regrown only when too small, and then to len + 5 bytes.
    if (!e->text || e->size < (int)len + 1) {
        e->text = (char *)k_realloc(e->text, (int)len + 5);
        e->size = (int)len + 5;
    }
    memcpy(e->text, buf, len + 1);
    return rc;
}

extern "C" int XAPI_x_get_var_val(int prj, const char *text) {
    if (!scn_ctx(prj) || !text || !*text)
        return 0;
    // A leading digit marks a literal read by atoi: "12abc" gives 12. Every failure returns 0, the
    // same as a variable holding 0.
    if (isdigit((unsigned char)text[0]))
        return atoi(text);
    if (!scn_fits("variable name", text, SCN_NAME_MAX))
        return 0;
    var_info *v = scn_var(prj, scn_unquote(text).c_str());
    int32_t x = 0;
    // Unsigned and non-integer types yield 0 here.
    return v && first_int(v, false, &x) ? x : 0;
}

extern "C" int XAPI_x_str_to_int(int prj, const char *name, const char *source) {
    if (!scn_ctx(prj))
        return 0;
    var_info *t = scn_var(prj, name);
    // The target must be a non-text variable; without a context 0 is returned, on other errors -1.
    if (!t || is_text_type(t->dtype) || !source)
        return -1;
    if (!scn_fits("text", source, SCN_NAME_MAX))
        return -1;
    std::string s = scn_unquote(source);
    int32_t value = 0;
    // The source is a literal starting with a digit or a text variable whose unquoted content goes
    // to atoi; anything else leaves 0.
    if (!s.empty() && isdigit((unsigned char)s[0]))
        value = atoi(s.c_str());
    else {
        var_info *v = scn_var(prj, s.c_str());
        if (v && is_text_type(v->dtype))
            value = atoi(scn_unquote(var_text(v)).c_str());
    }
    int len = get_dt_length(t->dtype);
    if ((t->dtype != DT_INT8 && t->dtype != DT_INT16 && t->dtype != DT_INT32) || !t->xvalue ||
        t->xsize < len) {
        Kprintf("!! \"%s\" or \"%s\" variable data type error", source, name);
        return -1;
    }
    // The value is cut to the target's width and stored in host order: "300" into an INT8 stores
    // 44, as 300 - 256 = 44.
    if (len == 1)
        *(int8_t *)t->xvalue = (int8_t)value;
    else if (len == 2) {
        int16_t x = (int16_t)value;
        memcpy(t->xvalue, &x, 2);
    } else
        memcpy(t->xvalue, &value, 4);
    return 0;
}

extern "C" int XAPI_x_put_str_val(int prj, const char *name, const char *text) {
    if (!scn_ctx(prj) || !text)
        return -1;
    var_info *v = scn_var(prj, name);
    if (!v || !is_text_type(v->dtype))
        return -1;
    // The text is stored as given, quotes and all.
    scn_store_text(v, text, strlen(text));
    return 0;
}

extern "C" int XAPI_x_ifgo(int prj, const char *condition) {
    // Returns 1 when the condition holds, 0 when it does not or there is no context, and -1 on any
    // error.
    if (!scn_ctx(prj))
        return 0;
    if (!condition || !scn_fits("condition", condition, SCN_NAME_MAX))
        return -1;
    std::string left, right;
    int code = scn_split_condition(condition, &left, &right);
    if (code < 0)
        return -1;
    left = strip_parens(left);
    right = strip_parens(right);
    if (!scn_fits("operand", left.c_str(), SCN_OPERAND_MAX) ||
        !scn_fits("operand", right.c_str(), SCN_OPERAND_MAX))
        return -1;
    // The kind of comparison comes from the first operand naming a variable, left before right; "1
    // = 1" names none and fails.
    var_info *v = operand_var(prj, left);
    if (!v)
        v = operand_var(prj, right);
    if (!v)
        return -1;
    if (is_str_type(v->dtype)) {
        std::string a, b;
        if (!operand_text(prj, left, &a) || !operand_text(prj, right, &b))
            return -1;
        if (!scn_fits("compared text", a.c_str(), SCN_NAME_MAX) ||
            !scn_fits("compared text", b.c_str(), SCN_NAME_MAX))
            return -1;
        // String comparisons pass strcmp's result and the operator code to relation_holds.
        return relation_holds(code, strcmp(a.c_str(), b.c_str())) ? 1 : 0;
    }
    int32_t a = 0, b = 0;
    if (!operand_int(prj, left, &a) || !operand_int(prj, right, &b))
        return -1;
    // Example: "(n) >= 10" with n = 7 gives left n, code 3 and right 10, and -1 goes to
    // relation_holds.
    return relation_holds(code, a < b ? -1 : a > b ? 1 : 0) ? 1 : 0;
}

// ---- Texts -------------------------------------------------------------------------------

namespace {

// make_format_text into out (SCN_TEXT_MAX + 1 bytes); a text that would
// be longer is refused.
int format_text(int prj, const char *format, const char *values, std::vector<char> *out) {
    // One character over the limit, plus the zero, fits, so an overlong text can still be seen and
    // refused by scn_fits.
    out->assign(SCN_TEXT_MAX + 2, 0);
    int rc = make_format_text(prj, SCN_PU, format ? format : "", values ? values : "",
                              out->data(), (int)out->size());
    if (rc == 0 && !scn_fits("formatted text", out->data(), SCN_TEXT_MAX))
        return -1;
    return rc;
}

}  // namespace

extern "C" int XAPI_x_format(int prj, const char *name, const char *format, const char *values) {
    if (!scn_ctx(prj))
        return -1;
    var_info *v = scn_var(prj, name);
    if (!v)
        return -1;
    if (!is_text_type(v->dtype)) {
        Kprintf("!! \"%s\" variable type error", name);
        return -1;
    }
    std::vector<char> buf;
    int rc = format_text(prj, format, values, &buf);
    // The variable changes only when formatting returns 0.
    if (rc == 0)
        scn_store_text(v, buf.data(), strlen(buf.data()));
    return rc;
}

extern "C" int XAPI_x_outlog(int prj, const char *format, const char *values, char *out) {
    // out is emptied first, so each failure leaves it empty; it needs room for XAPI_OUTLOG_SIZE
    // bytes.
    if (out)
        out[0] = 0;
    if (!scn_ctx(prj) || !out)
        return -1;
    std::string text;
    // A format of exactly two quote characters makes values the name of a text variable that is
    // output as is, unformatted.
    if (format && strcmp(format, "\"\"") == 0) {
        std::string name = trimmed(values ? values : "");
        var_info *v = scn_var(prj, name.c_str());
        if (!v) {
            Kprintf("!! \"%s\" variable not found", name.c_str());
            return -1;
        }
        if (!is_text_type(v->dtype)) {
            Kprintf("!! \"%s\" variable type error", name.c_str());
            return -1;
        }
        text = var_text(v);
    } else {
        std::vector<char> buf;
        int rc = format_text(prj, format, values, &buf);
        if (rc != 0)
            return rc;
        text = buf.data();
    }
    // At most XAPI_OUTLOG_SIZE - 1 bytes are kept, leaving room for the zero.
    size_t n = sjis_fit(text.data(), text.size(), XAPI_OUTLOG_SIZE - 1);
    memcpy(out, text.data(), n);
    out[n] = 0;
    return 0;
}

// ---- Files -------------------------------------------------------------------------------

extern "C" int XAPI_x_fopen(int prj, const char *name, const char *mode) {
    sblk *b = scn_ctx(prj);
    if (!b)
        return -1;
    std::string file;
    if (!resolve_file(prj, name, &file)) {
        file_error(name);
        return -1;
    }
    // A name held by any slot, in either mode, is refused; names compare without ASCII case, so
    // "A.TXT" clashes with "a.txt".
    if (find_slot(b, file, 0) >= 0) {
        Kprintf("!! \"%s\" file multiple open error", name);
        return -1;
    }
    // 'w' or 'W' opens with "w", which empties the file; any other mode, null included, opens for
    // reading.
    char m = mode && (mode[0] == 'w' || mode[0] == 'W') ? 'w' : 'r';
    FILE *f = plat_fopen(file.c_str(), m == 'w' ? "w" : "r");
    if (!f) {
        Kprintf("!! file \"%s\" could not opened", file.c_str());
        return -1;
    }
    // The file is opened before a free slot is sought, so with every slot in use it is closed
    // again at once.
    for (int i = 0; i < SBLK_FILES; i++) {
        if (b->file_names[i])
            continue;
        b->file_names[i] = dup_text(file);
        b->files[i] = f;
        b->file_modes[i] = m;
        return 0;
    }
    fclose(f);  // no slot keeps it
    Kprintf("!! no more file can not be opened");
    return -1;
}

extern "C" int XAPI_x_fclose(int prj, const char *name) {
    sblk *b = scn_ctx(prj);
    std::string file;
    if (!b || !resolve_file(prj, name, &file))
        return -1;
    // Either mode matches; an unknown name returns -1 without a log.
    int i = find_slot(b, file, 0);
    if (i < 0)
        return -1;
    if (b->files[i])
        fclose(b->files[i]);
    b->files[i] = nullptr;
    k_free_ptr((void **)&b->file_names[i]);
    b->file_modes[i] = 0;
    return 0;
}

extern "C" int XAPI_x_fgets(int prj, const char *name, const char *variable) {
    sblk *b = scn_ctx(prj);
    if (!b)
        return -1;
    int i = open_slot(prj, b, name, 'r');
    if (i < 0)
        return -1;
    var_info *v = scn_var(prj, variable);
    if (!v) {
        Kprintf("!! variable \"%s\" not found or not string type", variable ? variable : "");
        return -1;
    }
    if (!is_text_type(v->dtype)) {
        Kprintf("!! variable \"%s\" is not string type", variable);
        return -1;
    }
    // fgets gets size - 1, so a line of up to size - 2 characters comes in one call and a longer
    // one continues on the next.
    int size = max_buf_size > 2 ? max_buf_size : 65536;
    std::vector<char> buf((size_t)size, 0);
    // End of file or a read error stores an empty text and returns 0, the same as an empty line.
    if (!fgets(buf.data(), size - 1, b->files[i])) {
        scn_store_text(v, "", 0);
        return 0;
    }
    // The text stops at the first CR or LF: "abc\r\n" stores abc and returns 3.
    size_t n = strcspn(buf.data(), "\r\n");
    scn_store_text(v, buf.data(), n);
    return (int)n;
}

extern "C" int XAPI_x_fputs(int prj, const char *name, const char *source) {
    sblk *b = scn_ctx(prj);
    if (!b)
        return -1;
    int i = open_slot(prj, b, name, 'w');
    if (i < 0)
        return -1;
    std::string text;
    std::string src = trimmed(source ? source : "");
    // A quoted source is written unquoted; anything else must name a text variable.
    if (!src.empty() && src[0] == '"')
        text = scn_unquote(src);
    else {
        var_info *v = scn_var(prj, src.c_str());
        if (!v) {
            Kprintf("!! variable \"%s\" not found", src.c_str());
            return -1;
        }
        if (!is_text_type(v->dtype)) {
            Kprintf("!! variable \"%s\" is not string type", src.c_str());
            return -1;
        }
        text = var_text(v);
    }
    // text mode: a line end is CR LF
    std::string out;
    for (char ch : text) {
        if (ch == '\n')
            out += '\r';
        out += ch;
    }
    // CR LF follows only when the text was written, so "a\nb" goes out as "a\r\nb\r\n"; the first
    // fputs's result is returned.
    int rc = fputs(out.c_str(), b->files[i]);
    if (rc >= 0)
        fputs("\r\n", b->files[i]);
    return rc;
}
