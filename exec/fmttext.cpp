// The format-text builder: a printf-like format applied to a list of
// variables. Each conversion is parsed here and rebuilt for the value
// it is given, so a user's format never reaches printf as written.
#include "exec_int.h"

#include <string.h>

#include <string>

namespace {

// At most this many comma-separated variable names are split from args; each conversion takes the
// next name in order.
const int kMaxNames = 16;
// The scan in make_format_text gives up once a conversion reaches this many bytes without a
// conversion letter, and the whole scanned run is dropped.
const int kSpecMax = 15;    // a conversion with its "%"
// convert_piece formats into a buffer of this many bytes plus a zero, so longer output is cut by
// snprintf; %s text is first shortened to this many bytes at a character boundary.
const int kPieceMax = 255;  // one converted piece

// Appends text to out (size bytes, zero kept), whole characters only.
void append(std::string &out, const char *text, size_t n, int size) {
    // A byte for which kanji_ck is true is taken with the byte after it as one two-byte unit. A
    // unit that would split at n, or would not fit, ends the append, so later text is dropped too.
    // Example: size 4 and out "ab": a two-byte unit needs 2+2+1=5 > 4 and is not added, which
    // keeps room for the zero.
    size_t i = 0;
    while (i < n) {
        size_t u = kanji_ck((unsigned char)text[i]) ? 2 : 1;
        if (i + u > n)
            return;  // half a character
        if (out.size() + u + 1 > (size_t)size)
            return;
        out.append(text + i, u);
        i += u;
    }
}

// resolved is set only after calc_get_operand succeeds; addr, dtype and avail are what that call
// filled in.
struct arg_value {
    bool resolved = false;
    int dtype = -1;
    void *addr = nullptr;
    int avail = 0;      // text types: bytes of the area from addr
};

// One parsed conversion: flags, width and precision as written, the
// conversion letter; bad = something printf must not see.
struct spec {
    std::string flags, width, precision;
    char conv = 0;
    bool bad = false;
};

// s is a whole conversion as scanned by make_format_text, starting with '%' and ending with its
// letter. Example "%-08.3lld": flags "-0", width "8", precision ".3", "ll" skipped, conv 'd'.
spec parse_spec(const std::string &s) {
    spec p;
    size_t i = 1;
    while (i < s.size() && strchr("-+ #0", s[i]))
        p.flags += s[i++];
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
        p.width += s[i++];
    if (i < s.size() && s[i] == '.') {
        p.precision = ".";
        i++;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            p.precision += s[i++];
    }
    // Length modifiers: "I64", "l", "ll", "h"; the value's own width is used.
    while (i < s.size()) {
        if (s.compare(i, 3, "I64") == 0)
            i += 3;
        else if (s[i] == 'l' || s[i] == 'h')
            i++;
        else
            break;
    }
    // After flags, width, precision and modifiers exactly one byte must remain; "%*d" stops at '*'
    // with two bytes left, so it is marked bad and yields an empty piece.
    if (i + 1 != s.size())
        p.bad = true;  // '*', '$', 'n' or anything else
    else
        p.conv = s[i];
    return p;
}

// The value of an argument: integer bits, a double, or a text.
struct value {
    enum { NONE, INT, UINT, REAL, TEXT } kind = NONE;
    long long i = 0;
    unsigned long long u = 0;
    double d = 0;
    std::string text;
};

// A variable's text up to its terminator, never past its area.
std::string bounded_text(const arg_value &a) {
    // A null address gives empty text; otherwise strnlen stops at avail, so an area with no zero
    // yields avail bytes and an avail of 0 yields "".
    if (!a.addr)
        return "";
    const char *t = (const char *)a.addr;
    return std::string(t, strnlen(t, (size_t)a.avail));
}

// The kind comes from the variable's type, not the conversion, except that DT_CHAR under 'c'
// becomes the integer of its first byte (0 for a null address). Unsigned types widen through
// DT_UINT64, signed ones and DT_BOOLEAN through DT_INT64; an unknown type stays NONE and prints
// nothing.
value value_of(const arg_value &a, char conv) {
    value v;
    const unsigned char *p = (const unsigned char *)a.addr;
    switch (a.dtype) {
    case DT_CHAR:
        if (conv == 'c') {
            v.kind = value::INT;
            v.i = p ? p[0] : 0;
        } else {
            v.kind = value::TEXT;
            v.text = bounded_text(a);
        }
        return v;
    case DT_STRING:
    case DT_STRLIST:
        v.kind = value::TEXT;
        v.text = bounded_text(a);
        return v;
    case DT_FLOAT:
    case DT_DOUBLE:
        v.kind = value::REAL;
        load_number(a.dtype, a.addr, 0, &v.d);
        return v;
    case DT_UINT8:
    case DT_UINT16:
    case DT_UINT32:
    case DT_UINT64: {
        v.kind = value::UINT;
        uint64_t x = 0;
        convert_data_value(DT_UINT64, &x, a.dtype, a.addr);
        v.u = x;
        return v;
    }
    case DT_INT8:
    case DT_INT16:
    case DT_INT32:
    case DT_INT64:
    case DT_BOOLEAN: {
        v.kind = value::INT;
        int64_t x = 0;
        convert_data_value(DT_INT64, &x, a.dtype, a.addr);
        v.i = x;
        return v;
    }
    default:
        return v;
    }
}

// The piece of one conversion for one value; empty when it writes
// nothing.
std::string convert_piece(const spec &p, const value &v) {
    // The caller counts the argument as used even when this returns empty.
    if (p.bad || v.kind == value::NONE)
        return "";
    // Only the user's flags, width and precision survive; the length modifier and letter are added
    // below to match the C type actually passed, so format and argument agree in each case.
    std::string fmt = "%" + p.flags + p.width + p.precision;
    char buf[kPieceMax + 1];
    // An INT is reinterpreted as unsigned for u, x, X and c, and a UINT as signed for d; for
    // example -1 under 'x' prints ffffffffffffffff.
    long long i = v.kind == value::UINT ? (long long)v.u : v.i;
    unsigned long long u = v.kind == value::INT ? (unsigned long long)v.i : v.u;
    switch (p.conv) {
    case 'd':
    case 'u':
    case 'x':
    case 'X':
    case 'c':
        if (v.kind == value::TEXT)
            return "";
        // A real under an integer conversion prints the 64-bit pattern dbl_to_bits64 gives, not a
        // rounded number.
        if (v.kind == value::REAL) {
            u = dbl_to_bits64(v.d);
            i = (long long)u;
        }
        if (p.conv == 'd')
            snprintf(buf, sizeof buf, (fmt + "lld").c_str(), i);
        else if (p.conv == 'c')
            snprintf(buf, sizeof buf, (fmt + "c").c_str(), (int)(unsigned char)u);
        else
            snprintf(buf, sizeof buf, (fmt + "ll" + p.conv).c_str(), u);
        return buf;
    case 'e':
    case 'E':
    case 'f': {
        if (v.kind == value::TEXT)
            return "";
        // Integers are converted to double for e, E and f.
        double d = v.kind == value::REAL ? v.d : v.kind == value::UINT ? (double)v.u : (double)v.i;
        snprintf(buf, sizeof buf, (fmt + p.conv).c_str(), d);
        return buf;
    }
    case 's': {
        std::string text;
        if (v.kind == value::TEXT) {
            text = v.text;
        } else {
            // Numbers under 's' are written first with %g, %llu or %lld and then formatted as
            // text.
            char n[64];
            if (v.kind == value::REAL)
                snprintf(n, sizeof n, "%g", v.d);
            else if (v.kind == value::UINT)
                snprintf(n, sizeof n, "%llu", v.u);
            else
                snprintf(n, sizeof n, "%lld", v.i);
            text = n;
        }
        // Text longer than kPieceMax is cut after the last whole character that fits, a kanji_ck
        // lead byte and its follower counting together.
        if (text.size() > kPieceMax) {
            size_t n = 0;
            while (n < text.size()) {
                size_t u = kanji_ck((unsigned char)text[n]) ? 2 : 1;
                if (n + u > kPieceMax)
                    break;
                n += u;
            }
            text.resize(n);
        }
        snprintf(buf, sizeof buf, (fmt + "s").c_str(), text.c_str());
        return buf;
    }
    default:
        return "";
    }
}

}  // namespace

int make_format_text(int prj, int pu, const char *format, const char *args, char *out, int size) {
    // Nothing is written when out is null or size is not positive; otherwise out always ends up
    // zero-terminated.
    if (!out || size <= 0)
        return -1;
    out[0] = 0;
    // A null format is treated as empty; quotes are stripped and the text is decoded with
    // API_str_decode, each result taken up to its first zero.
    std::string fcopy = format ? format : "";
    strip_double_quote(&fcopy[0]);
    fcopy.resize(strlen(fcopy.c_str()));
    std::string fmt(fcopy.size() + 1, '\0');
    API_str_decode(&fmt[0], fcopy.c_str());
    fmt.resize(strlen(fmt.c_str()));

    int rc = 0;
    arg_value argv[kMaxNames];
    int nargs = 0;
    std::string acopy = args ? args : "";
    strip_double_quote(&acopy[0]);
    acopy.resize(strlen(acopy.c_str()));
    trim(&acopy[0]);
    acopy.resize(strlen(acopy.c_str()));
    // A name calc_get_operand cannot find is reported, sets rc to -1 and stops resolving, so it
    // and all later names stay unresolved; formatting still runs and rc is returned along with the
    // text.
    if (!acopy.empty()) {
        char *names[kMaxNames] = {};
        nargs = get_field_item_c(&acopy[0], names, ",", kMaxNames, 65536);
        for (int k = 0; k < nargs; k++) {
            if (rc < 0)
                break;
            trim(names[k]);
            if (calc_get_operand(prj, pu, names[k], &argv[k].addr, &argv[k].dtype,
                                 &argv[k].avail) < 0) {
                Kprintf("var = %s not found", names[k]);
                rc = -1;
                break;
            }
            argv[k].resolved = true;
        }
        free_item_mem(names, nargs);
    }

    std::string result;
    int cur = 0;
    // "%%" emits one '%', a conversion consumes the next argument, and any other byte or two-byte
    // character is copied; append keeps result below size.
    for (size_t i = 0; i < fmt.size();) {
        unsigned char c = (unsigned char)fmt[i];
        if (c == '%' && i + 1 < fmt.size() && fmt[i + 1] == '%') {
            append(result, "%", 1, size);
            i += 2;
            continue;
        }
        if (c == '%') {
            std::string s = "%";
            size_t j = i + 1;
            bool ended = false;
            // The scan ends at the first conversion letter, so modifiers such as "ll" or "I64"
            // pass through, and so does any other byte: in "%n=%d" the run "%n=%d" is one
            // conversion, parse_spec marks it bad, and one argument is consumed with nothing
            // written.
            while (j < fmt.size() && (int)s.size() < kSpecMax) {
                char x = fmt[j++];
                s += x;
                if (strchr("EXcdefsux", x)) {
                    ended = true;
                    break;
                }
            }
            i = j;
            if (!ended)
                continue;  // cut off or too long: nothing
            // When the current argument is unresolved cur does not advance, so this and every
            // later conversion print nothing.
            if (cur < nargs && argv[cur].resolved) {
                spec p = parse_spec(s);
                std::string piece = convert_piece(p, value_of(argv[cur], p.conv));
                append(result, piece.c_str(), piece.size(), size);
                cur++;
            }
            continue;
        }
        // A lead byte at the very end of the format is copied alone.
        size_t u = (kanji_ck(c) && i + 1 < fmt.size()) ? 2 : 1;
        append(result, fmt.c_str() + i, u, size);
        i += u;
    }
    // append never lets result reach size bytes, so result and its zero fit in out.
    memcpy(out, result.c_str(), result.size() + 1);
    return rc;
}
