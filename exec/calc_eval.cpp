// Expression evaluation: operator semantics, value loading and conversion,
// the queue evaluator over a parsed postfix list, operand resolution and
// string expressions.
#include "exec_int.h"
#include "calc_queue.h"

#include <math.h>
#include <string.h>

#include <string>

namespace {

// Reported for any token list, operand or operator that cannot be evaluated; shared by the
// evaluator, operand resolution and string setup.
const char *const wrong_expr = "Wrong expression, please check it.";
// 2^64, the modulus that keeps the low 64 bits of an integer-valued double beyond the int64 range.
const double two64 = 18446744073709551616.0;
const double pi = 3.141592653589793;

// True for a byte that can start a variable name: an ASCII letter, '@', '_', '#', or a byte
// kanji_ck accepts; the evaluator sends such tokens to operand resolution instead of decimal
// reading.
bool name_start(char c) {
    unsigned char u = (unsigned char)c;
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || c == '@' || c == '_' ||
           c == '#' || kanji_ck(u);
}

}  // namespace

// ---- Numbers -------------------------------------------------------------------

uint64_t dbl_to_bits64(double v) {
    // NaN and infinities give 0 rather than an undefined integer conversion.
    if (!isfinite(v))
        return 0;
    // The fraction is dropped toward zero first, so -3.7 becomes -3 and returns the two's
    // complement pattern 0xFFFFFFFFFFFFFFFD.
    double t = trunc(v);
    if (t > -9223372036854775808.0 && t < 9223372036854775808.0)
        return (uint64_t)(int64_t)t;
    // Beyond 63 bits: the low 64 bits of the integer value (two's
    // complement for a negative one); fmod is exact.
    double m = fmod(fabs(t), two64);
    // The remainder lies in [0, 2^64); its upper half is converted after subtracting 2^63 and the
    // top bit is added back, so each conversion stays within int64 magnitude.
    uint64_t bits = m >= 9223372036854775808.0
                        ? (uint64_t)(m - 9223372036854775808.0) + 0x8000000000000000ull
                        : (uint64_t)m;
    // Negating the unsigned pattern gives the two's complement of a negative value.
    return t < 0 ? (uint64_t)0 - bits : bits;
}

// Keeps the low 32 bits of the truncated value, so 4294967297.0 gives 1 and 2147483648.0 gives
// INT32_MIN.
int32_t dbl_to_int32(double v) { return (int32_t)(uint32_t)dbl_to_bits64(v); }

// Writes v into dst in dtype's layout and returns true; an unlisted type writes nothing and
// returns false. Integer types receive the low bytes of the truncated value: 300.9 into DT_UINT8
// is 300, stored as 44, and -1.0 into DT_UINT16 is 0xFFFF.
bool store_number_other(int dtype, void *dst, double v) {
    uint64_t b = 0;
    // Floating types keep v as it is; only integer targets need the bit pattern.
    if (dtype != DT_FLOAT && dtype != DT_DOUBLE)
        b = dbl_to_bits64(v);
    switch (dtype) {
    case DT_CHAR:
    case DT_INT8:
    case DT_UINT8: { uint8_t x = (uint8_t)b; memcpy(dst, &x, 1); return true; }
    case DT_INT16:
    case DT_UINT16: { uint16_t x = (uint16_t)b; memcpy(dst, &x, 2); return true; }
    case DT_INT32:
    case DT_UINT32:
    // DT_BOOLEAN is stored as a 4-byte integer, so 2.0 stays 2 rather than becoming 1.
    case DT_BOOLEAN: { uint32_t x = (uint32_t)b; memcpy(dst, &x, 4); return true; }
    case DT_INT64:
    case DT_UINT64: memcpy(dst, &b, 8); return true;
    case DT_FLOAT: { float x = (float)v; memcpy(dst, &x, 4); return true; }
    case DT_DOUBLE: memcpy(dst, &v, 8); return true;
    default: return false;
    }
}

int token_opid(const char *t) {
    if (!t || !t[0])
        return 0x60;
    if (t[0] == ':' && t[1] >= '0' && t[1] <= '7' && !t[2]) {
        // Indexed by the digit: ":5" maps to 15, ":6" to 13 and ":7" to 14, so the table order
        // differs from the digit order.
        static const int codes[8] = {8, 9, 10, 11, 12, 15, 13, 14};
        return codes[t[1] - '0'];
    }
    if (t[0] == '$' && t[1] && !t[2]) {
        if (t[1] >= '0' && t[1] <= '9')
            return 16 + (t[1] - '0');
        if (t[1] == 'A')
            return 26;
        return 0x60;
    }
    // Only one-character tokens are looked up, so "-5" is not the minus operator and reaches
    // decimal reading as a negative number.
    if (t[1] == 0) {
        static const char ops[] = "+-*/&|^%";
        const char *p = strchr(ops, t[0]);
        if (p)
            return (int)(p - ops);
    }
    return 0x60;
}

// Applies binary operation opid to a, the earlier operand, and b, stores the result in *r and
// returns 0; division or remainder by zero and an unknown opid return calc_error's value instead
// and leave *r untouched. Logic and comparison results are 1.0 or 0.0.
int calc_binary(int prj, int pu, int opid, double a, double b, double *r) {
    switch (opid) {
    case 0: *r = a + b; break;
    case 1: *r = a - b; break;
    case 2: *r = a * b; break;
    case 3:
        if (b == 0)
            return calc_error(prj, pu, "Devision error - Divider = 0");
        *r = a / b;
        break;
    // Bitwise operators work on the low 32 bits of each truncated operand, so 5.9 & 3.2 is 5 & 3 =
    // 1.
    case 4: *r = (double)(dbl_to_int32(a) & dbl_to_int32(b)); break;
    case 5: *r = (double)(dbl_to_int32(a) | dbl_to_int32(b)); break;
    case 6: *r = (double)(dbl_to_int32(a) ^ dbl_to_int32(b)); break;
    case 7:
        // calc_remainder reports false for a zero divider; the remainder itself is its own.
        if (!calc_remainder(a, b, r))
            return calc_error(prj, pu, "Devision error - Divider = 0");
        break;
    // 1 only when both operands are nonzero; code 9 gives 1 when either is nonzero.
    case 8: *r = (a == 0 || b == 0) ? 0.0 : 1.0; break;
    case 9: *r = (a == 0 && b == 0) ? 0.0 : 1.0; break;
    case 10: *r = a == b ? 1.0 : 0.0; break;
    // Results of codes 11 to 14: 11 yields 1 for a <= b, 12 for a >= b, 13 for a < b and 14 for a
    // > b; code 15 yields 1 for a != b.
    case 11: *r = b < a ? 0.0 : 1.0; break;
    case 12: *r = a < b ? 0.0 : 1.0; break;
    case 13: *r = b <= a ? 0.0 : 1.0; break;
    case 14: *r = a <= b ? 0.0 : 1.0; break;
    case 15: *r = a == b ? 0.0 : 1.0; break;
    default: return calc_error(prj, pu, wrong_expr);
    }
    return 0;
}

double calc_function(int opid, double x) {
    switch (opid) {
    case 16: {
        // Absolute value of the truncated low 32 bits: -7.9 gives 7, and INT32_MIN is negated as a
        // double so 2147483648 does not overflow.
        int32_t i = dbl_to_int32(x);
        return i < 0 ? -(double)i : (double)i;
    }
    case 17: return sqrt(x);
    case 18: return sin(x * pi / 180.0);
    case 19: return asin(x) * 180.0 / pi;
    case 20: return cos(x * pi / 180.0);
    case 21: return acos(x) * 180.0 / pi;
    case 22: return tan(x * pi / 180.0);
    case 23: return atan(x) * 180.0 / pi;
    case 24: return log(x);
    case 25: return exp(x);
    // Bitwise NOT of the truncated low 32 bits: 5 gives -6.
    case 26: return (double)(~dbl_to_int32(x));
    default: return x;
    }
}

// Builds the accepted prefix in t and lets strtod convert only that, so trailing text is ignored:
// "12.5e3x" gives 12500, "-.5" gives -0.5, and "3e" or "3e+" drops the incomplete exponent and
// gives 3.
double read_decimal(const char *s) {
    // Sign, digits, fraction, exponent; stops at the first other byte.
    const char *p = s;
    std::string t;
    if (*p == '+' || *p == '-')
        t += *p++;
    bool digits = false;
    while (*p >= '0' && *p <= '9') { t += *p++; digits = true; }
    if (*p == '.') {
        t += *p++;
        while (*p >= '0' && *p <= '9') { t += *p++; digits = true; }
    }
    // A sign or point with no digit, such as "-" or ".", yields 0.
    if (!digits)
        return 0.0;
    if (*p == 'e' || *p == 'E') {
        const char *q = p + 1;
        std::string e = "e";
        if (*q == '+' || *q == '-')
            e += *q++;
        // The exponent is appended only when at least one digit follows the e and its sign.
        if (*q >= '0' && *q <= '9') {
            while (*q >= '0' && *q <= '9')
                e += *q++;
            t += e;
        }
    }
    return strtod(t.c_str(), nullptr);
}

// ---- Shared queue reduction ------------------------------------------------------

int reduce_queue(int prj, int pu, qentry *q, int n, double *out) {
    // A ring of live entries; entries only move from head to tail, so the
    // cyclic order is kept and a well-formed list reduces as postfix.
    qentry buf[2 * CALC_SLOTS + 2];
    // buf has room for more than CALC_SLOTS entries, but only the first n serve as the ring; an
    // empty list or one longer than CALC_SLOTS is rejected.
    if (n <= 0 || n > CALC_SLOTS)
        return calc_error(prj, pu, wrong_expr);
    const int cap = n;
    for (int i = 0; i < n; i++)
        buf[i] = q[i];
    int head = 0, count = n;
    // k counts from the head with cap = n; the live count never exceeds cap, so each push after
    // removing entries lands in a freed slot.
    auto at = [&](int k) -> qentry & { return buf[(head + k) % cap]; };
    auto push_tail = [&](const qentry &e) { buf[(head + count) % cap] = e; };
    // Counts consecutive rotations; once it reaches count, every entry has been at the head
    // without a reduction, so evaluation fails instead of looping forever.
    int idle = 0;
    // Stops at two entries since no rule takes fewer than three. Example: 2 3 4 * + rotates 2 to
    // the tail, reduces 3 4 * to 12 at the tail, rotates +, then reduces 2 12 + to 14.
    while (count > 2) {
        if (idle >= count)
            return calc_error(prj, pu, wrong_expr);
        qentry &h = at(0);
        bool reduced = false;
        // A placeholder opens a function: ? x $n becomes one value holding function n of x.
        if (h.kind == QE_PLACE) {
            if (at(1).kind == QE_VALUE && at(2).kind == QE_FUNC) {
                qentry r = at(1);
                r.v = calc_function(at(2).opid, r.v);
                head = (head + 3) % cap;
                count -= 3;
                push_tail(r);
                count++;
                reduced = true;
            }
        } else if (h.kind == QE_VALUE) {
            if (at(1).kind == QE_VALUE && at(2).kind == QE_BINARY) {
                // The result starts as a copy of the left value so it keeps its kind and opid; the
                // head is the left operand, so 3 4 - gives -1.
                qentry r = h;
                if (calc_binary(prj, pu, at(2).opid, h.v, at(1).v, &r.v) < 0)
                    return -1;
                head = (head + 3) % cap;
                count -= 3;
                push_tail(r);
                count++;
                reduced = true;
            }
        }
        if (reduced) {
            idle = 0;
        } else {
            // No rule matched: the head entry moves to the tail unchanged, which keeps the cyclic
            // order.
            qentry e = h;
            head = (head + 1) % cap;
            count--;
            push_tail(e);
            count++;
            idle++;
        }
    }
    // Leftover operators or two values, as in 1 2 with no operator, end here as a wrong
    // expression.
    if (count != 1 || at(0).kind != QE_VALUE)
        return calc_error(prj, pu, wrong_expr);
    *out = at(0).v;
    return 0;
}

// Loads element index of the numeric variable rec into *out through load_number. A non-numeric
// type prints the data type message and resets the calculation context; an index outside
// 0..count-1 or a variable without storage goes through array_access_error. Both cases return
// false.
bool load_var_element(int prj, int pu, var_info *rec, int index, double *out) {
    var_view v;
    if (!var_runtime(rec, &v) || !is_numeric_type(v.dtype)) {
        Kprintf("    expression : Data type error");
        reset_calc_ctx(prj, pu);
        return false;
    }
    if (index < 0 || index >= v.count || !v.area) {
        array_access_error(prj, pu, rec->name, index);
        return false;
    }
    return load_number(v.dtype, v.area, index, out);
}

// ---- Queue evaluator ----------------------------------------------------------------

namespace {

// Takes the parsed list out of the context (the context is empty after).
int take_tokens(calc_ctx *c, std::string *toks) {
    int n = 0;
    // Copies at most CALC_SLOTS texts starting at the ring head, turning a null text into an empty
    // string.
    for (int k = 0; k < c->count && n < CALC_SLOTS; k++) {
        calc_slot &s = c->ring[(c->head + k) % CALC_SLOTS];
        toks[n++] = s.text ? s.text : "";
    }
    clear_ring(c);
    return n;
}

}  // namespace

// Evaluates the context's parsed postfix list and stores the value into result in dtype's layout.
// Tokens become queue entries, names are resolved and loaded as numbers, then reduce_queue folds
// them and store_number writes the value; each failure returns -1. Once the checks below pass, the
// list is consumed even if evaluation fails.
int calc_eval_postfix(int prj, int pu, int dtype, void *result) {
    calc_ctx *c = get_ctx(prj, pu);
    // Checked before the tokens are taken, so a rejected call leaves the list in the context.
    if (!c || prj < 0 || prj >= PRJ_TAB_SIZE || !prj_tab[prj])
        return -1;
    std::string toks[CALC_SLOTS];
    int n = take_tokens(c, toks);
    qentry q[CALC_SLOTS];
    for (int i = 0; i < n; i++) {
        const std::string &t = toks[i];
        int opid = token_opid(t.c_str());
        char f = t.empty() ? 0 : t[0];
        // Codes below 16 are the binary operators.
        if (opid < 16 && opid != 0x60) {
            q[i] = {QE_BINARY, opid, 0.0};
        } else if (f == '?') {
            q[i] = {QE_PLACE, 0x60, 0.0};
        } else if (f == '$') {
            q[i] = {QE_FUNC, opid, 0.0};
        } else if (name_start(f)) {
            std::string name = t;
            int index = 0;
            int ix = -1;
            // The operand is resolved with its index evaluated and range checked before a string
            // target is refused, so a bad name reports its own error first.
            if (resolve_operand(prj, pu, name.c_str(), &ix, &index, true) < 0)
                return -1;
            if (dtype == DT_STRING) {
                Kprintf("    expression : Data type error");
                reset_calc_ctx(prj, pu);
                return -1;
            }
            q[i].kind = QE_VALUE;
            // 0x80 is the opid of every value entry, from names and literals alike.
            q[i].opid = 0x80;
            if (!load_var_element(prj, pu, var_by_ix(prj, pu, ix), index, &q[i].v))
                return -1;
        } else {
            // Everything else is read as a decimal literal; text that does not start with a number
            // yields 0 rather than an error.
            q[i] = {QE_VALUE, 0x80, read_decimal(t.c_str())};
        }
    }
    double v = 0;
    if (reduce_queue(prj, pu, q, n, &v) < 0)
        return -1;
    // A dtype that store_number cannot hold fails only here, after the whole expression was
    // evaluated.
    if (!store_number(dtype, result, v)) {
        Kprintf("    expression : Data type error");
        return -1;
    }
    return 0;
}

// ---- Operand resolution -----------------------------------------------------------

// Splits "name[expr]": the name and the index text (empty without index).
// false when the brackets are not one pair at the end.
bool split_indexed(const char *text, std::string *name, std::string *index, bool *indexed) {
    // Example: "a[i+1]" gives name "a" and index "i+1"; "a[b[1]]" gives index "b[1]" since the
    // last ']' closes it; text without '[' is returned whole with indexed false.
    std::string t = text;
    size_t lb = sjis_find(t, '[');
    *indexed = lb != std::string::npos;
    if (!*indexed) {
        *name = t;
        index->clear();
        return true;
    }
    size_t rb = sjis_rfind(t, ']');
    // A ']' before the '[' or none at all is a malformed operand.
    if (rb == std::string::npos || rb < lb)
        return false;
    *name = t.substr(0, lb);
    *index = t.substr(lb + 1, rb - lb - 1);
    // Only spaces and tabs may follow the closing bracket, so "a[1] x" is refused.
    for (size_t i = rb + 1; i < t.size(); i++)
        if (t[i] != ' ' && t[i] != '\t')
            return false;
    return true;
}

// Finds the variable named by text and its element index, evaluating the index expression
// recursively through calc_int_value; an unindexed name gets index 0. Each failure detected here
// reports the error and resets the context, while a failing index expression returns -1 with
// whatever its own evaluation reported.
int resolve_operand(int prj, int pu, const char *text, int *ix, int *index, bool range_check) {
    std::string name, itext;
    bool indexed = false;
    if (!split_indexed(text, &name, &itext, &indexed)) {
        exec_error(prj, pu, wrong_expr);
        reset_calc_ctx(prj, pu);
        return -1;
    }
    *index = 0;
    if (indexed) {
        int v = 0;
        if (calc_int_value(prj, pu, itext.c_str(), &v) < 0)
            return -1;
        // Negative indexes are refused here; range_check only bounds the index from above.
        if (v < 0) {
            exec_error(prj, pu, wrong_expr);
            reset_calc_ctx(prj, pu);
            return -1;
        }
        *index = v;
    }
    char nbuf[CALC_TEXT_MAX + 1];
    // The name is cut to CALC_TEXT_MAX bytes and trimmed so surrounding spaces do not stop the
    // lookup.
    snprintf(nbuf, sizeof nbuf, "%s", name.c_str());
    trim(nbuf);
    *ix = src_prj_var_ix(prj, pu, nbuf);
    var_info *rec = *ix == -1 ? nullptr : var_by_ix(prj, pu, *ix);
    if (!rec) {
        char msg[CALC_TEXT_MAX + 64];
        snprintf(msg, sizeof msg, "Variable not found or data type error : %s", nbuf);
        exec_error(prj, pu, msg);
        reset_calc_ctx(prj, pu);
        return -1;
    }
    // With range_check the index must be below the element count of the variable's view, so index
    // 10 of a 10-element array fails.
    if (range_check) {
        var_view v;
        var_runtime(rec, &v);
        if (*index >= v.count) {
            char msg[CALC_TEXT_MAX + 64];
            snprintf(msg, sizeof msg, "Array index pointing error。 %s", nbuf);
            exec_error(prj, pu, msg);
            reset_calc_ctx(prj, pu);
            return -1;
        }
    }
    return 0;
}

// Resolves text to its element's address and the variable's data type; when avail is given it
// receives the bytes usable from there. Example: a 10-element array of 4-byte elements at index 3
// gives area+12 and 28 bytes. A string-list element gives its own text pointer and size, 0 without
// text.
int calc_get_operand(int prj, int pu, const char *text, void **addr, int *dtype, int *avail) {
    int ix = -1, index = 0;
    if (resolve_operand(prj, pu, text, &ix, &index, true) < 0)
        return -1;
    var_view v;
    var_runtime(var_by_ix(prj, pu, ix), &v);
    *dtype = v.dtype;
    int left = 0;
    if (v.dtype == DT_STRLIST) {
        strlist_elem *e = &((strlist_elem *)v.area)[index];
        *addr = e->text;
        left = e->text ? e->size : 0;
    } else {
        *addr = v.area + (size_t)index * (size_t)v.elen;
        left = (v.count - index) * v.elen;
    }
    // A negative remaining size is reported as 0.
    if (avail)
        *avail = left > 0 ? left : 0;
    return 0;
}

// Resolves the target first so its dtype and element address are known, then evaluates the
// context's list straight into that element.
int calc_eval_expr(int prj, int pu, const char *var_text) {
    void *addr = nullptr;
    int dtype = -1;
    if (calc_get_operand(prj, pu, var_text, &addr, &dtype) < 0)
        return -1;
    return calc_eval_postfix(prj, pu, dtype, addr);
}

// The context's list is moved aside while the index is parsed and
// evaluated, and put back after.
int calc_int_value(int prj, int pu, const char *text, int *out) {
    calc_ctx *c = get_ctx(prj, pu);
    if (!c)
        return -1;
    int32_t v = 0;
    int rc;
    {
        ring_aside aside(c);
        // The index text is parsed into the emptied context and evaluated as a 32-bit integer; the
        // scope ends before rc is examined, so the outer list is back in place on every path.
        rc = XAPI_calc_setup(prj, pu, 0, text);
        if (rc == 0)
            rc = calc_eval_postfix(prj, pu, DT_INT32, &v);
    }
    // *out is written only on success.
    if (rc < 0)
        return -1;
    *out = v;
    return 0;
}

// ---- Value conversion ------------------------------------------------------------------

extern "C" int convert_data_value(int dst_type, void *dst, int src_type, const void *src) {
    // Converts the value at src from src_type to dst_type at dst and always returns 0. Integer
    // sources become a 64-bit pattern with a signedness flag, floating sources a double; an
    // unlisted source type writes nothing.
    const unsigned char *p = (const unsigned char *)src;
    bool is_float = false;
    double d = 0;
    uint64_t bits = 0;
    bool is_signed = true;
    switch (src_type) {
    // DT_CHAR is read as signed, so byte 0xFF converts to -1.
    case DT_CHAR: bits = (uint64_t)(int64_t)(int8_t)p[0]; break;
    case DT_INT8: bits = (uint64_t)(int64_t)(int8_t)p[0]; break;
    case DT_UINT8: bits = p[0]; is_signed = false; break;
    case DT_INT16: { int16_t v; memcpy(&v, p, 2); bits = (uint64_t)(int64_t)v; break; }
    case DT_UINT16: { uint16_t v; memcpy(&v, p, 2); bits = v; is_signed = false; break; }
    case DT_INT32:
    case DT_BOOLEAN: { int32_t v; memcpy(&v, p, 4); bits = (uint64_t)(int64_t)v; break; }
    case DT_UINT32: { uint32_t v; memcpy(&v, p, 4); bits = v; is_signed = false; break; }
    case DT_INT64: memcpy(&bits, p, 8); break;
    case DT_UINT64: memcpy(&bits, p, 8); is_signed = false; break;
    case DT_FLOAT: { float v; memcpy(&v, p, 4); d = v; is_float = true; break; }
    case DT_DOUBLE: memcpy(&d, p, 8); is_float = true; break;
    default: return 0;
    }
    if (dst_type == DT_FLOAT || dst_type == DT_DOUBLE) {
        // Unsigned sources convert by value, so a UINT64 of all ones becomes about 1.8e19 and not
        // -1.
        double v = is_float ? d : (is_signed ? (double)(int64_t)bits : (double)bits);
        store_number(dst_type, dst, v);
        return 0;
    }
    // Floating sources are truncated toward zero and reduced to their low 64 bits, so 2.9 into
    // DT_INT8 gives 2 and 300.0 gives 44.
    if (is_float)
        bits = dbl_to_bits64(d);
    switch (dst_type) {
    case DT_CHAR:
    case DT_INT8:
    case DT_UINT8: { uint8_t x = (uint8_t)bits; memcpy(dst, &x, 1); break; }
    case DT_INT16:
    case DT_UINT16: { uint16_t x = (uint16_t)bits; memcpy(dst, &x, 2); break; }
    case DT_INT32:
    case DT_UINT32:
    case DT_BOOLEAN: { uint32_t x = (uint32_t)bits; memcpy(dst, &x, 4); break; }
    case DT_INT64:
    case DT_UINT64: memcpy(dst, &bits, 8); break;
    // An unlisted destination writes nothing.
    default: break;
    }
    return 0;
}

// ---- String expressions ------------------------------------------------------------------

extern "C" int XAPI_str_calc_setup(int prj, int pu, int, const char *text, int, int) {
    // Splits text at '+' and fills the context's ring with one slot per piece for
    // get_str_calc_result_n: quoted pieces and names that are no variable become owned decoded
    // copies (kind 0), string variables are borrowed by pointer (kind 1) with their usable size.
    // Each failure frees the split items and returns -1.
    calc_ctx *c = get_ctx(prj, pu);
    if (!c)
        return -1;
    clear_ring(c);
    // Kinds are zeroed in every slot so no stale borrowed mark survives into this setup.
    for (auto &s : c->ring)
        s.kind = 0;
    std::string copy = text ? text : "";
    const int max_pieces = 64;
    // One more entry than the 64 allowed pieces, so an over-long expression shows up in the count.
    char *items[max_pieces + 1] = {};
    int n = get_str_field_item(1, &copy[0], items, "+", max_pieces + 1, 65536);
    // With a message the error goes through calc_error; without one the error was already reported
    // and only the ring is cleared.
    auto fail = [&](const char *msg) {
        free_item_mem(items, n);
        if (msg)
            calc_error(prj, pu, msg);
        else
            clear_ring(c);
        return -1;
    };
    if (n > max_pieces)
        return fail(wrong_expr);
    // An empty expression yields one owned empty string, so the result is "".
    if (n == 0) {
        c->ring[0].text = (char *)k_calloc(1);
        c->ring[0].kind = 0;
        c->count = 1;
        return 0;
    }
    int k = 0;
    for (int i = 0; i < n; i++) {
        // Odd items must be the "+" separators; anything else there ends setup without a message.
        if (i % 2 == 1) {
            if (strcmp(items[i], "+") != 0)
                return fail(nullptr);
            continue;
        }
        const char *piece = items[i];
        calc_slot &s = c->ring[k];
        // A quoted literal: quotes are stripped, the text is cut at its first NUL and decoded into
        // a buffer of that length plus one.
        if (piece[0] == '"') {
            std::string t = piece;
            strip_double_quote(&t[0]);
            t.resize(strlen(t.c_str()));
            s.text = (char *)k_malloc((int)t.size() + 1);
            API_str_decode(s.text, t.c_str());
            s.kind = 0;
            c->count = ++k;
            continue;
        }
        if (strlen(piece) > CALC_TEXT_MAX)
            return fail(wrong_expr);
        std::string name, itext;
        bool indexed = false;
        // An opening bracket with no closing one gets its own message before the general check.
        if (sjis_find(piece, '[') != std::string::npos && sjis_find(piece, ']') == std::string::npos) {
            Kprintf("    needs ] ");
            return fail(nullptr);
        }
        if (!split_indexed(piece, &name, &itext, &indexed))
            return fail(wrong_expr);
        int index = 0;
        // The index is evaluated before it is known whether the name is a variable at all.
        if (indexed && calc_int_value(prj, pu, itext.c_str(), &index) < 0)
            return fail(nullptr);
        char nbuf[CALC_TEXT_MAX + 1];
        snprintf(nbuf, sizeof nbuf, "%s", name.c_str());
        trim(nbuf);
        int dt = API_get_var_data_type(prj, pu, nbuf);
        // A name that is not a variable is kept as literal text, decoded from the whole piece
        // including any brackets.
        if (dt < 0) {
            s.text = (char *)k_malloc((int)strlen(piece) + 1);
            API_str_decode(s.text, piece);
            s.kind = 0;
            c->count = ++k;
            continue;
        }
        if (!is_str_type(dt))
            return fail("    !! variable data type error");
        // Only a string list may be indexed; any other string variable accepts index 0 only.
        if (index < 0 || (dt != DT_STRLIST && index != 0))
            return fail("    !! variable array index error");
        int ix = src_prj_var_ix(prj, pu, nbuf);
        var_view v;
        if (!var_runtime(var_by_ix(prj, pu, ix), &v))
            return fail("    !! variable data type error");
        if (dt == DT_STRLIST) {
            if (XAPI_check_strlst_array_index(prj, pu, ix, index) < 0)
                return fail(nullptr);
            strlist_elem *e = &((strlist_elem *)v.area)[index];
            // An element without text gets an owned empty string, so the borrowed pointer is never
            // null.
            if (!e->text) {
                e->text = (char *)k_calloc(1);
                e->size = 1;
            }
            s.text = e->text;
            s.avail = e->size > 0 ? e->size : 0;
        } else {
            // A plain string variable is borrowed at its storage start with its element count as
            // bound.
            s.text = v.area;
            s.avail = v.count;
        }
        s.kind = 1;
        c->count = ++k;
    }
    free_item_mem(items, n);
    return 0;
}

// Concatenates the slot texts into buf, at most size-1 bytes, and empties the ring, so each setup
// is consumed once. Example: with size 8, "abc" plus "defg" fills 7 bytes and fits, while "abc"
// plus "defgh" needs 8 and fails.
extern "C" int get_str_calc_result_n(int prj, int pu, char *buf, int size) {
    calc_ctx *c = get_ctx(prj, pu);
    if (!c || !buf || size <= 0)
        return -1;
    buf[0] = 0;
    size_t len = 0;
    int rc = 0;
    for (int k = 0; k < c->count; k++) {
        calc_slot &s = c->ring[k];
        if (rc == 0 && s.text) {
            // Borrowed text is bounded by its avail bytes, owned text by size alone; the smaller
            // bound limits strnlen.
            size_t bound = s.kind == 1 ? (size_t)s.avail : (size_t)size;
            size_t n = strnlen(s.text, bound < (size_t)size ? bound : (size_t)size);
            // On overflow the partial result is discarded and later texts are skipped, but the
            // loop goes on so every borrowed pointer is still detached.
            if (len + n >= (size_t)size) {
                Kprintf("    !! string expression : result over %d bytes", size - 1);
                buf[0] = 0;
                rc = -1;
            } else {
                memcpy(buf + len, s.text, n);
                len += n;
                buf[len] = 0;
            }
        }
        if (s.kind == 1)
            s.text = nullptr;  // borrowed
    }
    // Runs after borrowed pointers are nulled, so only owned texts remain in the ring.
    clear_ring(c);
    return rc;
}

extern "C" int get_str_calc_result(int prj, int pu, char *buf) {
    // buf must hold STR_CALC_BUF bytes.
    return get_str_calc_result_n(prj, pu, buf, STR_CALC_BUF);
}
