// Variable and string commands.
#include "cmd_procs.h"

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

// Element index of a variable argument: its constant index, or the value
// of its compiled index expression; -1 when that evaluation fails.
int hcalc_get_value(int prj, int pu, pu_cmd_arg *a, int *out) {
    // Bit 1 of compiled_flag together with a compiled block means an index expression. Otherwise
    // elem_ix is taken as it stands.
    if (!(a->compiled_flag & 1) || !a->compiled) {
        *out = a->elem_ix;
        return 0;
    }
    int32_t v = 0;
    // The expression is evaluated as an INT32, and a failed evaluation gives -1 with out
    // untouched.
    if (do_hcalc_go(prj, pu, get_ctx(prj, pu), 0, DT_INT32, (cblk *)a->compiled, &v) < 0)
        return -1;
    *out = v;
    return 0;
}

// The numeric SET of a line into the target's view: target element :=
// expression.
static int set_number(int prj, int pu, const pu_cmd *line, const var_view &v) {
    if (line->argc < 2 || !line->args[0] || !line->args[1])
        return -1;
    pu_cmd_arg *t = line->args[0], *e = line->args[1];
    // A constant elem_ix serves directly as a byte offset, while an evaluated index is multiplied
    // by the element length; for example, index 3 of an 8-byte type gives 24.
    int64_t offset = t->elem_ix;
    if ((t->compiled_flag & 1) && t->compiled) {
        int index = 0;
        if (hcalc_get_value(prj, pu, t, &index) < 0)
            return -1;
        offset = (int64_t)index * v.elen;
    }
    // The offset must fit an int and pass check_view_index before anything is written.
    if (offset < INT32_MIN || offset > INT32_MAX || !check_view_index(prj, pu, v, (int)offset))
        return -1;
    // The expression must be compiled. Its result is written in the target's data type straight
    // into the area at the offset.
    if (!(e->compiled_flag & 1) || !e->compiled)
        return -1;
    return do_hcalc_go(prj, pu, get_ctx(prj, pu), 0, v.dtype, (cblk *)e->compiled,
                       v.area + offset);
}

// The element index a numeric SET of a target of data type dtype stores
// into when the line is compiled as usual (a constant target index, a
// compiled expression) and its byte offset is a whole element; -1
// otherwise, and the checked path decides.
static int quick_target_index(const pu_cmd *line, int dtype) {
    // Text types, and lines without an expression argument, never take the quick path.
    if (is_str_type(dtype) || line->argc < 2 || !line->args[1])
        return -1;
    const pu_cmd_arg *t = line->args[0], *e = line->args[1];
    // An index expression on the target, or an uncompiled value expression, sends the line to the
    // checked path.
    if (((t->compiled_flag & 1) && t->compiled) || !(e->compiled_flag & 1) || !e->compiled)
        return -1;
    int offset = t->elem_ix;
    if (offset == 0)
        return 0;
    int elen = elem_len_of(dtype);
    // elem_ix is a byte offset here. For an INT32 target, 8 gives element 2, while 6 or a negative
    // offset gives -1.
    return offset < 0 || offset % elen != 0 ? -1 : offset / elen;
}

// The element a numeric SET stores into when it lies within the values and
// the line is as quick_target_index takes it; null otherwise. The element
// the step has just found for the target is that element.
static char *quick_target(var_info *rec, const pu_cmd *line) {
    if (!rec)
        return nullptr;
    int index = quick_target_index(line, rec->dtype);
    // quick_elem decides whether the index lies within the variable's values.
    return index < 0 ? nullptr : quick_elem(rec, index);
}

// The numeric SET of the current line.
int hcalc_set_value(int prj, int pu, int) {
    // Looks the target up anew on each call and always takes the checked path of set_number.
    pu_cmd *line = current_line(prj_tab[prj], pu);
    if (!line || line->argc < 2 || !line->args[0] || !line->args[1])
        return -1;
    var_view v;
    if (!var_runtime(var_by_ix(prj, pu, line->args[0]->res_id), &v))
        return -1;
    return set_number(prj, pu, line, v);
}

static int set_text(int prj, int pu, pu_cmd_arg *t, pu_cmd_arg *e, var_view *v) {
    int index = 0;
    if (hcalc_get_value(prj, pu, t, &index) < 0)
        return -1;
    // When bit 1 of compiled_flag is clear, compiled holds the expression as text. In every other
    // case the empty text is evaluated.
    const char *expr = (e && e->compiled && !(e->compiled_flag & 1)) ? (const char *)e->compiled : "";
    char *buf = (char *)k_malloc(STR_CALC_BUF);
    // The result is set up and then fetched into buf. If either step fails, buf is freed and -1
    // returned.
    int rc = XAPI_str_calc_setup(prj, pu, 0, expr, v->dtype, 0);
    if (rc == 0)
        rc = get_str_calc_result(prj, pu, buf);
    if (rc < 0) {
        k_free(buf);
        return -1;
    }
    int len = (int)strlen(buf);
    var_info *rec = v->rec;
    if (v->dtype == DT_STRLIST) {
        // The index is checked against the list before its element is touched.
        if (XAPI_check_strlst_array_index(prj, pu, t->res_id, index) < 0) {
            k_free(buf);
            return -1;
        }
        strlist_elem *el = &((strlist_elem *)v->area)[index];
        // An element is reallocated only when it has no text or is too small. For example, "abc"
        // needs 4 bytes, and an element of 10 keeps its block.
        if (!el->text || el->size < len + 1) {
            el->text = (char *)k_realloc(el->text, len + 1);
            el->size = len + 1;
        }
        memcpy(el->text, buf, (size_t)len + 1);
    } else {
        // A position inside the text area, as every other index.
        if (index < 0 || index >= v->count) {
            array_access_error(prj, pu, rec->name, index);
            k_free(buf);
            return -1;
        }
        // The text lands at byte index of the area. The area grows to index + len + 1 bytes with
        // the new bytes zeroed; index 3 with "abc" needs 7.
        int need = len + 1 + index;
        if (rec->xsize < need || !rec->xvalue) {
            int old = rec->xvalue ? rec->xsize : 0;
            rec->xvalue = k_realloc(rec->xvalue, need);
            memset((char *)rec->xvalue + old, 0, (size_t)(need - old));
            rec->xsize = need;
        }
        memcpy((char *)rec->xvalue + index, buf, (size_t)len + 1);
    }
    k_free(buf);
    return 0;
}

CMD_PROC(SIM_set) {
    (void)argc;
    pu_cmd *line = step_line(blk, pu);
    if (!line || line->argc < 2 || !line->args[0])
        return -1;
    if (blk->panel_trace) {
        trace_step(blk, pu);
        Kprintf("    1. result var= 0x%lx", (unsigned long)(uintptr_t)argv[0]);
        Kprintf("    2. expression= 0x%lx", (unsigned long)(uintptr_t)argv[1]);
        Kprintf("    3. comment   = %s", argc > 2 && argv[2] ? (const char *)argv[2] : "");
    }
    (void)fid;
    int rc;
    char *dst = nullptr;
    int dtype = -1;
    var_info *rec = nullptr;
    const step_scratch &step = step_tls;
    // The per-thread step scratch is reused only when it was filled for this very line and the
    // line takes the quick path for that type.
    if (step.line == line && step.arg0_elem && quick_target_index(line, step.arg0_dtype) >= 0) {
        // The step found the target's element within its values.
        dst = step.arg0_elem;
        dtype = step.arg0_dtype;
    } else {
        rec = var_by_ix(prj, pu, line->args[0]->res_id);
        dst = quick_target(rec, line);
        dtype = rec ? rec->dtype : -1;
    }
    // With a direct element, the expression is evaluated straight into it. Otherwise the view is
    // fetched, and text targets go to set_text while numbers go to set_number.
    if (dst) {
        rc = do_hcalc_go(prj, pu, get_ctx(prj, pu), 0, dtype, (cblk *)line->args[1]->compiled, dst);
    } else {
        var_view v;
        if (!var_runtime(rec, &v))
            return -1;
        if (is_str_type(v.dtype))
            return set_text(prj, pu, line->args[0], line->args[1], &v);
        rc = set_number(prj, pu, line, v);
    }
    if (rc == 0 && blk->panel_trace && argv[0])
        Kprintf("    ==> set result = %d", *(const uint8_t *)argv[0]);
    return rc;
}

// ---- INC, DEC ---------------------------------------------------------------------

namespace {

// Adds d (+1 or -1) to a numeric element with the width of its data type,
// wrapping around; other types are left alone.
void step_element(int dtype, void *p, int d) {
    switch (dtype) {
    case DT_INT8:
    // Arithmetic in unsigned types of the element's width wraps. An INT8 holding 127 becomes -128
    // after +1, and a UINT8 holding 0 becomes 255 after -1.
    case DT_UINT8: { uint8_t x; memcpy(&x, p, 1); x = (uint8_t)(x + d); memcpy(p, &x, 1); break; }
    case DT_INT16:
    case DT_UINT16: { uint16_t x; memcpy(&x, p, 2); x = (uint16_t)(x + d); memcpy(p, &x, 2); break; }
    case DT_INT32:
    case DT_UINT32: { uint32_t x; memcpy(&x, p, 4); x += (uint32_t)d; memcpy(p, &x, 4); break; }
    case DT_INT64:
    case DT_UINT64: { uint64_t x; memcpy(&x, p, 8); x += (uint64_t)(int64_t)d; memcpy(p, &x, 8); break; }
    // Floating types and any other type fall through unchanged.
    default:
        break;
    }
}

int inc_dec(int prj, int pu, int d, const char *what) {
    var_view v;
    int index = 0;
    if (!arg_var(prj, pu, 0, &v, &index)) {
        Kprintf("    !!! %s - variable errror", what);
        return -1;
    }
    // STRLIST and text variables are left as they are, and the command still returns 0.
    if (v.dtype != DT_STRLIST && !is_text_type(v.dtype))
        step_element(v.dtype, v.area + (size_t)index * v.elen, d);
    return 0;
}

// The numeric result variable of argument 0 at its element; false (logged)
// when it is none.
bool number_target(int prj, int pu, const char *cmd, var_view *v, char **elem) {
    int index = 0;
    if (!arg_var(prj, pu, 0, v, &index))
        return false;
    if (!is_numeric_type(v->dtype)) {
        Kprintf("    !!! %s : %s is no number variable", cmd, v->rec->name ? v->rec->name : "");
        return false;
    }
    *elem = v->area + (size_t)index * v->elen;
    return true;
}

}  // namespace

CMD_PROC(SIM_inc) {
    (void)blk, (void)fid, (void)argc, (void)argv;
    return inc_dec(prj, pu, 1, "INC");
}

CMD_PROC(SIM_dec) {
    (void)blk, (void)fid, (void)argc, (void)argv;
    return inc_dec(prj, pu, -1, "DEC");
}

// ---- conversions ----------------------------------------------------------------------

CMD_PROC(SIM_str_to_int) {
    (void)blk, (void)fid, (void)argc;
    std::string text;
    arg_text(prj, pu, argv, 1, &text);
    // decimal, leading white space and a sign; out-of-range values clamp
    const char *p = text.c_str();
    // Spaces and \t through \r are skipped, and a single sign may follow.
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        p++;
    bool neg = *p == '-';
    if (*p == '-' || *p == '+')
        p++;
    int64_t v = 0;
    // The magnitude is capped at INT32_MAX + 1 inside the loop, so a long run of digits cannot
    // overflow. Parsing stops at the first non-digit, and text with no digits gives 0.
    for (; *p >= '0' && *p <= '9'; p++) {
        v = v * 10 + (*p - '0');
        if (v > (int64_t)INT32_MAX + 1)
            v = (int64_t)INT32_MAX + 1;
    }
    // Negative values reach INT32_MIN at most and positive ones INT32_MAX. So "-99999999999" gives
    // -2147483648 and "3000000000" gives 2147483647.
    v = neg ? -v : (v > INT32_MAX ? INT32_MAX : v);
    var_view t;
    char *elem = nullptr;
    if (!number_target(prj, pu, "STR_TO_INT", &t, &elem))
        return -1;
    store_int32(t.dtype, elem, (int32_t)v);
    return 0;
}

CMD_PROC(SIM_str_to_float) {
    (void)blk, (void)fid, (void)argc;
    std::string text;
    arg_text(prj, pu, argv, 1, &text);
    // atof gives 0.0 for text that is no number. The double is then converted to the target's
    // numeric type.
    double d = atof(text.c_str());
    var_view t;
    char *elem = nullptr;
    if (!number_target(prj, pu, "STR_TO_FLOAT", &t, &elem))
        return -1;
    convert_data_value(t.dtype, elem, DT_DOUBLE, &d);
    return 0;
}

CMD_PROC(SIM_str_length) {
    (void)blk, (void)fid, (void)argc;
    std::string text;
    // The length counts bytes of the text as fetched, not characters.
    arg_text(prj, pu, argv, 1, &text);
    var_view t;
    char *elem = nullptr;
    if (!number_target(prj, pu, "STR_LENGTH", &t, &elem))
        return -1;
    store_int32(t.dtype, t.area, (int32_t)text.size());  // element 0
    return 0;
}

// ---- formatters ---------------------------------------------------------------------------

CMD_PROC(SIM_format) {
    (void)fid, (void)argc;
    var_view v;
    int index = 0;
    if (!arg_var(prj, pu, 0, &v, &index)) {
        Kprintf("x_format var_ptr = NULL error");
        return -1;
    }
    std::string format, names;
    arg_text(prj, pu, argv, 1, &format, false);
    arg_text(prj, pu, argv, 2, &names, false);
    char buf[1024];
    // The text is stored even when make_format_text reports a nonzero code, and that code is what
    // the command returns.
    int rc = make_format_text(prj, pu, format.c_str(), names.c_str(), buf, (int)sizeof buf);
    if (!store_text_result(prj, pu, 0, "FORMAT", buf))
        return -1;
    if (blk->panel_trace)
        Kprintf("rslt = %s", buf);
    return rc;
}

CMD_PROC(SIM_format_time) {
    (void)blk, (void)fid, (void)argc;
    var_view v;
    int index = 0;
    if (!arg_var(prj, pu, 0, &v, &index)) {
        Kprintf("x_format var_ptr = NULL error");
        return -1;
    }
    std::string format;
    arg_text(prj, pu, argv, 1, &format);
    // The text is never longer than its pattern: a pattern of whole
    // characters within the buffer bounds it.
    char buf[256];
    format.resize(sjis_fit(format.c_str(), format.size(), sizeof buf - 1));
    FormatDateTimeExt(buf, format.c_str());
    return store_text_result(prj, pu, 0, "FORMAT_TIME", buf) ? 0 : -1;
}

// ---- string lists and strings ------------------------------------------------------------

namespace {

// The text of a text variable at its element; its capacity in bytes.
char *text_at(var_view *v, int index, int *capacity) {
    // For a STRLIST, capacity is the element's block size, or 0 without text. For CHAR and STRING
    // it is the bytes from index to the end of the area.
    if (v->dtype == DT_STRLIST) {
        strlist_elem *e = &((strlist_elem *)v->area)[index];
        *capacity = e->text ? e->size : 0;
        return e->text;
    }
    *capacity = v->count - index;
    return v->area + index;
}

// Makes room for size bytes at a text variable's element (a STRLIST
// element, or a CHAR or STRING area from index) and returns where the
// text goes.
char *grow_text(var_view *v, int index, int size) {
    if (v->dtype == DT_STRLIST) {
        strlist_elem *e = &((strlist_elem *)v->area)[index];
        // Blocks only grow. The new tail is zeroed, so text already there stays terminated.
        if (!e->text || e->size < size) {
            int old = e->text ? e->size : 0;
            e->text = (char *)k_realloc(e->text, size);
            memset(e->text + old, 0, (size_t)(size - old));
            e->size = size;
        }
        return e->text;
    }
    var_info *rec = v->rec;
    int need = index + size;
    // A CHAR or STRING area grows to index + size bytes. The record's count and the view follow
    // it, so later indexing sees the new length.
    if (rec->xsize < need) {
        int old = rec->xsize;
        rec->xvalue = k_realloc(rec->xvalue, need);
        memset((char *)rec->xvalue + old, 0, (size_t)(need - old));
        rec->xsize = need;
        rec->count = need;
        v->area = (char *)rec->xvalue;
        v->count = need;
    }
    return v->area + index;
}

// Longest text a buffer of n bytes can take (2 GB at most).
const int64_t kTextMax = INT32_MAX - 16;

}  // namespace

CMD_PROC(SIM_merge_str) {
    (void)blk, (void)fid, (void)argc;
    int64_t n = 0;
    arg_int(prj, pu, argv, 2, &n);
    // A count below 1 changes nothing and reports success.
    if (n < 1)
        return 0;
    var_view src;
    int start = 0;
    if (!arg_var(prj, pu, 1, &src, &start)) {
        Kprintf("x_merge_str var_ptr = NULL error");
        return -1;
    }
    // A source other than STRLIST fails with -1 and no message.
    if (src.dtype != DT_STRLIST)
        return -1;
    // The joined text plus its zero must fit max_buf_size, or 65536 bytes when that is not
    // positive.
    size_t cap = max_buf_size > 0 ? (size_t)max_buf_size : 65536;
    std::string out;
    const strlist_elem *e = (const strlist_elem *)src.area;
    // Elements are joined with commas. An element past the list or without text gives an empty
    // field, so "a", none and "c" give "a,,c".
    for (int64_t i = 0; i < n; i++) {
        if (i)
            out += ',';
        int64_t k = start + i;
        if (k < src.count && e[k].text && e[k].size > 0)
            out.append(e[k].text, strnlen(e[k].text, (size_t)e[k].size));
        if (out.size() + 1 > cap) {
            Kprintf("    !!! merge_str : the text passes its buffer of %d bytes", (int)cap);
            return -1;
        }
    }
    // Argument 0 is checked only after the text is built; store_text_result then writes the text
    // there.
    if (!arg_var(prj, pu, 0, &src, &start)) {
        Kprintf("x_merge_str var_ptr = NULL error");
        return -1;
    }
    return store_text_result(prj, pu, 0, "MERGE_STR", out.c_str()) ? 0 : -1;
}

CMD_PROC(SIM_separate_str) {
    (void)blk, (void)fid, (void)argc;
    int64_t n = 0;
    arg_int(prj, pu, argv, 2, &n);
    if (n < 1)
        return 0;
    var_view dst;
    int start = 0;
    if (!arg_var(prj, pu, 0, &dst, &start)) {
        Kprintf("    !!! separate_str : var_ptr = NULL error");
        return -1;
    }
    if (dst.dtype != DT_STRLIST) {
        Kprintf("    !!! separate_str : use STRLIST type as destination");
        return -1;
    }
    // A list shorter than n is only logged; the fields are cut to the room from start below.
    if (dst.count < n)
        Kprintf("    !!! separate_str : strlist array size error.");
    var_view src;
    int sx = 0;
    if (!arg_var(prj, pu, 1, &src, &sx)) {
        Kprintf("x_merge_str var_ptr = NULL error");
        return -1;
    }
    int capacity = 0;
    // Only a CHAR, STRING or STRLIST source gives text to split.
    char *t = is_str_type(src.dtype) ? text_at(&src, sx, &capacity) : nullptr;
    if (!t || capacity <= 0) {
        Kprintf("    !!! separate_str :no string data");
        return -1;
    }
    // Trimmed in place (the trimmed text is never longer).
    size_t len = strnlen(t, (size_t)capacity);
    std::string text(t, len);
    trim(&text[0]);
    text.resize(strlen(text.c_str()));
    // The trimmed text is written back over the source, with a zero copied only when it got
    // shorter.
    memcpy(t, text.c_str(), text.size() + (text.size() < len ? 1 : 0));
    // Up to the fields the list can take, each whole.
    int64_t room = dst.count - start;
    int want = (int)(n < room ? n : room);
    std::vector<char *> fields((size_t)want + 1, nullptr);
    std::string work = text;
    // get_field_item splits a copy at commas into at most want fields; the length passed includes
    // the zero.
    int got = want > 0 ? get_field_item(&work[0], fields.data(), ",", want,
                                        (int)text.size() + 1)
                       : 0;
    strlist_elem *e = (strlist_elem *)dst.area;
    for (int i = 0; i < want; i++) {
        // Elements past the fields found get empty text, so "a,b" into 4 elements gives "a", "b",
        // "", "".
        const char *f = i < got ? fields[(size_t)i] : "";
        int flen = (int)strlen(f);
        strlist_elem &el = e[start + i];
        el.text = (char *)k_realloc(el.text, i < got ? flen + 1 : 3);
        memcpy(el.text, f, (size_t)flen + 1);
        el.size = flen + 1;
    }
    // Frees the field texts that the split allocated.
    free_item_mem(fields.data(), got);
    return 0;
}

CMD_PROC(SIM_space_pad) {
    (void)blk, (void)fid, (void)argc;
    int64_t w = 0;
    arg_int(prj, pu, argv, 1, &w);
    if (w <= 0)
        return 0;
    var_view v;
    int index = 0;
    if (!text_target(prj, pu, 0, "SPACE_PAD", &v, &index))
        return -1;
    int capacity = 0;
    char *t = text_at(&v, index, &capacity);
    int64_t len = t && capacity > 0 ? (int64_t)strnlen(t, (size_t)capacity) : 0;
    // Text already at least w bytes long is left as it is.
    if (len >= w)
        return 0;
    // Keeps index + w + 1 within an int for grow_text.
    if (w > kTextMax - index) {
        Kprintf("    !!! space_pad : width %lld error", (long long)w);
        return -1;
    }
    t = grow_text(&v, index, (int)w + 1);
    // For example, "ab" with w = 5 becomes "ab" and three spaces, with the zero at byte 5.
    memset(t + len, ' ', (size_t)(w - len));
    t[w] = 0;
    return 0;
}

CMD_PROC(SIM_copy_data) {
    (void)blk, (void)fid, (void)argc;
    int64_t n = 0;
    arg_int(prj, pu, argv, 2, &n);
    var_view d, s;
    int di = 0, si = 0;
    // Both ranges must lie inside their variables: n elements from di in the destination and from
    // si in the source. An n of 0 or less copies nothing.
    if (!arg_var(prj, pu, 0, &d, &di) || !arg_var(prj, pu, 1, &s, &si) || n > d.count ||
        n > s.count || di + n > d.count || si + n > s.count) {
        Kprintf("    !!! data_copy : array size error");
        return -1;
    }
    for (int64_t i = 0; i < n; i++)
        convert_data_value(d.dtype, d.area + (size_t)(di + i) * d.elen, s.dtype,
                           s.area + (size_t)(si + i) * s.elen);
    return 0;
}

CMD_PROC(SIM_copy_str) {
    (void)blk, (void)fid, (void)argc;
    int64_t n = 0;
    arg_int(prj, pu, argv, 2, &n);
    if (n < 1)
        return 0;
    var_view s;
    int si = 0;
    if (!arg_var(prj, pu, 1, &s, &si)) {
        Kprintf("    !!! copy_str : var_ptr = NULL error");
        return -1;
    }
    if (!is_str_type(s.dtype)) {
        Kprintf("    !!! copy_str : %s is no CHAR, STRING or STRLIST variable",
                s.rec->name ? s.rec->name : "");
        return -1;
    }
    int capacity = 0;
    const char *t = text_at(&s, si, &capacity);
    // The source must hold n bytes plus a zero from its element. For a STRLIST that is measured by
    // the element's block size; for CHAR or STRING, by the bytes left from index.
    if (s.dtype == DT_STRLIST && (!t || capacity < n + 1)) {
        Kprintf("    !!! copy_str : source strlist size error");
        return -1;
    }
    if (s.dtype != DT_STRLIST && capacity < n + 1) {
        Kprintf("    !!! copy_str : source string or char size error");
        return -1;
    }
    // whole characters only; taken before the destination may move
    std::string piece(t, sjis_fit(t, (size_t)capacity, (size_t)n));
    var_view d;
    int di = 0;
    if (!text_target(prj, pu, 0, "COPY_STR", &d, &di))
        return -1;
    // The destination is grown to n + 1 bytes from its element and gets the piece and a zero. The
    // piece may be shorter than n when the cut falls inside a character.
    char *to = grow_text(&d, di, (int)n + 1);
    memcpy(to, piece.data(), piece.size());
    to[piece.size()] = 0;
    return 0;
}
