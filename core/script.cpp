// Small file utilities: window positions, object colours and window
// switches, the log file check, and the line script with its converter to
// a program in the detailed text form.
#include "defint.h"
#include "tvxplat.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <set>
#include <string>

namespace {

// After a CR: true when only more CRs and then LF or the file's end follow
// (all of them taken, as the line end); else the file is left just after
// that CR.
bool cr_ends_line(FILE *f) {
    long after = ftell(f);
    int d = getc(f);
    while (d == '\r' && after >= 0) d = getc(f);
    if (d == '\n' || d == EOF) return true;
    if (after >= 0) fseek(f, after, SEEK_SET);
    else ungetc(d, f);
    return false;
}

// Reads one line of at most cap - 1 bytes into buf without its line end
// (LF, after any CRs, as the writer drops them all). A longer line is
// handed out in pieces, cut between characters, so nothing is lost. The
// length, or -1 at the end of the file.
int read_text_line(FILE *f, char *buf, int cap) {
    int n = 0;
    bool any = false, full = false, trail = false;
    for (;;) {
        if (n == cap - 1) {
            full = true;
            break;
        }
        int c = getc(f);
        if (c == EOF) break;
        any = true;
        if (c == '\n') break;
        if (c == '\r') {
            if (cr_ends_line(f)) break;
        } else if (!trail && kanji_ck(c)) {
            // A two-byte character that does not fit goes to the next piece.
            if (n + 2 > cap - 1) {
                ungetc(c, f);
                full = true;
                break;
            }
            buf[n++] = (char)c;
            trail = true;
            continue;
        }
        trail = false;
        buf[n++] = (char)c;
    }
    buf[n] = 0;
    if (!any) return -1;
    // A piece that filled the buffer right before the line end takes the
    // line end with it, so no empty line follows.
    if (full) {
        int d = getc(f);
        if (d == '\r') {
            if (!cr_ends_line(f)) ungetc(d, f);
        } else if (d != '\n' && d != EOF) {
            ungetc(d, f);
        }
    }
    return n;
}

// A whole decimal number of the text (blanks around allowed).
bool parse_int(const char *text, long *out) {
    errno = 0;
    char *end = nullptr;
    long v = strtol(text, &end, 10);
    if (end == text || errno != 0) return false;
    while (*end == ' ' || *end == '\t') end++;
    if (*end) return false;
    *out = v;
    return true;
}

// Reads up to count lines of one number each into put(i, value); lines
// that are not a number are passed over. -1 when the file cannot be opened.
template <class Put>
int load_numbers(const char *path, int count, Put put) {
    FILE *f = plat_fopen_plain(path);
    if (!f) return -1;
    char line[256];
    for (int i = 0; i < count && read_text_line(f, line, sizeof line) >= 0; ++i) {
        long v;
        if (parse_int(line, &v)) put(i, v);
    }
    fclose(f);
    return 0;
}

// Writes count lines of one number each; -1 when the file cannot be created.
template <class Get>
int save_numbers(const char *path, int count, Get get) {
    FILE *f = plat_fopen(path, "wb");
    if (!f) return -1;
    for (int i = 0; i < count; ++i) fprintf(f, "%ld\r\n", (long)get(i));
    fclose(f);
    return 0;
}

// ---- The line script ---------------------------------------------------------

const int kLabelLimit = 1000;
const int kCondFields = 10;
const int kCondFieldLen = 64;

bool is_cond_op(char c) { return c == '<' || c == '>' || c == '=' || c == '!'; }

bool is_alpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A label number: digits only, below 1000. 0 good, 1 not digits, 2 too big.
int label_number(const std::string &text, int *out) {
    if (text.empty()) return 1;
    long v = 0;
    for (char c : text) {
        if (!is_digit(c)) return 1;
        if (v < kLabelLimit) v = v * 10 + (c - '0');
    }
    if (v >= kLabelLimit) return 2;
    *out = (int)v;
    return 0;
}

std::string trimmed(const std::string &s) {
    std::string t = s;
    trim(&t[0]);
    t.resize(strlen(t.c_str()));
    return t;
}

// A parsed condition: variable, comparison code, compared value.
struct condition {
    std::string var;
    int code = -1;
    std::string value;
};

// A variable name: letters and digits, or '@' followed by them; the first
// after the '@' is a letter.
bool good_var_name(const std::string &name) {
    size_t i = (!name.empty() && name[0] == '@') ? 1 : 0;
    if (i >= name.size() || !is_alpha(name[i])) return false;
    for (; i < name.size(); ++i)
        if (!is_alpha(name[i]) && !is_digit(name[i])) return false;
    return true;
}

bool parse_condition(const std::string &text, condition *out) {
    // The fields between the operator characters: at most 10 of at most 64.
    int fields = 1, len = 0;
    for (char c : text) {
        if (is_cond_op(c)) {
            if (++fields > kCondFields) return false;
            len = 0;
        } else if (++len > kCondFieldLen) {
            return false;
        }
    }
    size_t at = 0;
    while (at < text.size() && !is_cond_op(text[at])) ++at;
    if (at == text.size()) return false;
    size_t end = at;
    while (end < text.size() && is_cond_op(text[end])) ++end;
    static const char *const ops[] = {"<", "<=", "==", ">=", ">", "!="};
    std::string op = text.substr(at, end - at);
    for (int i = 0; i < 6; ++i)
        if (op == ops[i]) out->code = i;
    out->var = trimmed(text.substr(0, at));
    out->value = trimmed(text.substr(end));
    if (out->code < 0 || !good_var_name(out->var) || out->value.empty()) return false;
    for (char c : out->value)
        if (is_cond_op(c)) return false;
    return true;
}

// The converter's state over one script: the running number of the steps
// and the label numbers defined so far.
struct script_conv {
    FILE *out;
    int step = 0;
    std::set<int> labels;
};

// Converts one script line; -1 (logged) when it cannot be converted, and
// then nothing of the line is written.
int convert_line(script_conv &cv, const char *line) {
    char f[4][SCRIPT_LINE_SIZE];
    API_get_script_field(line, f[0], f[1], f[2], f[3]);
    std::string label = trimmed(f[0]), cond = trimmed(f[1]), action = trimmed(f[2]),
                comment = trimmed(f[3]);

    int label_no = -1;
    if (!label.empty()) {
        int r = label_number(label, &label_no);
        if (r == 1) {
            Kprintf("    !! Label no. error : %s ", label.c_str());
            return -1;
        }
        if (r == 2) {
            Kprintf("    !! Label no. must be less than %d", kLabelLimit - 1);
            return -1;
        }
        if (cv.labels.count(label_no)) {
            Kprintf("    !! Label no. %d multiple defined", label_no);
            return -1;
        }
    }
    condition c;
    if (!cond.empty() && !parse_condition(cond, &c)) {
        Kprintf("    !! condition string error : %s", cond.c_str());
        return -1;
    }
    // The action: "goto" and a label number, or an expression with '='.
    int jump_to = -1;
    bool expression = false;
    if (!action.empty()) {
        size_t blank = action.find_first_of(" \t");
        std::string word = action.substr(0, blank);
        if (same_text_nocase(word.c_str(), "goto")) {
            std::string to = blank == std::string::npos ? "" : trimmed(action.substr(blank));
            if (label_number(to, &jump_to) != 0) {
                Kprintf("    !! goto error : %s", action.c_str());
                return -1;
            }
        } else if (action.find('=') != std::string::npos) {
            expression = true;
        } else {
            Kprintf("    !! action string error : %s", action.c_str());
            return -1;
        }
    }

    FILE *o = cv.out;
    if (!comment.empty()) fprintf(o, "// %s\r\n", comment.c_str());
    if (label_no >= 0) {
        cv.labels.insert(label_no);
        fprintf(o, "    COMMAND=LABEL,%d,0\r\n    PROPERTY=0\r\n\r\n", label_no);
    }
    if (jump_to >= 0 && !cond.empty()) {
        fprintf(o, "    COMMAND=COND_JUMP,%d,0\r\n    PROPERTY=6\r\n", ++cv.step);
        fprintf(o, "    P_VAR,4,%s\r\n    P_DATATYPE,0,3\r\n", c.var.c_str());
        fprintf(o, "    P_CONDITION,0,%d\r\n", c.code);
        fprintf(o, "    P_EXPRESSION,0,\"%s\"\r\n", c.value.c_str());
        fprintf(o, "    P_DATATYPE,0,3\r\n    P_LABEL,0,%d\r\n\r\n", jump_to);
    } else if (jump_to >= 0) {
        fprintf(o, "    COMMAND=JUMP,%d,0\r\n    PROPERTY=1\r\n", ++cv.step);
        fprintf(o, "    P_LABEL,0,%d\r\n\r\n", jump_to);
    } else if (expression) {
        fprintf(o, "    COMMAND=EXPRESSION,%d,0\r\n    PROPERTY=1\r\n", ++cv.step);
        fprintf(o, "    P_EXPRESSION,0,\"%s\"\r\n\r\n", action.c_str());
    }
    return 0;
}

// The line without its line end.
std::string without_line_end(const char *line) {
    std::string s = line;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

}  // namespace

extern "C" {

// ---- Window state files -----------------------------------------------------

int API_save_pos_info(const char *path, const int16_t *records, int count) {
    FILE *f = plat_fopen(path, "wb");
    if (!f) return -1;
    for (int i = 0; i < count; ++i) {
        const int16_t *r = records + i * POS_INFO_WORDS;
        fprintf(f, "%d,%d,%d,%d,%d\r\n", r[1], r[2], r[3], r[4], r[5]);
    }
    fclose(f);
    return 0;
}

int API_load_pos_info(const char *path, int16_t *records, int count) {
    FILE *f = plat_fopen_plain(path);
    if (!f) return 0;
    char line[256];
    for (int i = 0; i < count && read_text_line(f, line, sizeof line) >= 0; ++i) {
        char *items[8] = {};
        int n = get_field_item(line, items, ",", 8, 64);
        int16_t v[5];
        for (int k = 0; k < 5 && k < n; ++k) v[k] = (int16_t)s_atoi(items[k]);
        free_item_mem(items, n);
        int16_t *r = records + i * POS_INFO_WORDS;
        // A size of 0 in the file or in the record: the window keeps its place.
        if (n >= 5 && v[2] != 0 && r[3] != 0) memcpy(r + 1, v, sizeof v);
    }
    fclose(f);
    return 0;
}

int API_save_obj_color(const char *path, const int32_t *values, int count) {
    return save_numbers(path, count, [values](int i) { return values[i]; });
}

int API_load_obj_color(const char *path, int32_t *values, int count) {
    return load_numbers(path, count, [values](int i, long v) { values[i] = (int32_t)v; });
}

int API_save_win_onoff(const char *path, const uint8_t *switches, int count) {
    return save_numbers(path, count, [switches](int i) { return switches[i]; });
}

int API_load_win_onoff(const char *path, uint8_t *switches, int count) {
    return load_numbers(path, count, [switches](int i, long v) { switches[i] = (uint8_t)v; });
}

int API_chk_log_file(const char *path) {
    if (!plat_file_exists(path)) return 0;
    // Another writer of the log holds its lock: the file is busy.
    if (plat_file_lock_held(path)) return -1;
    FILE *f = plat_fopen(path, "ab");
    if (!f) return -1;
    fclose(f);
    return 0;
}

// ---- The line script ---------------------------------------------------------

int API_get_script_field(const char *line, char *label, char *cond, char *action,
                         char *comment) {
    std::string s = without_line_end(line);
    char *out[4] = {label, cond, action, comment};
    size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        size_t comma = i < 3 ? s.find(',', pos) : std::string::npos;
        std::string part;
        if (pos <= s.size()) part = s.substr(pos, comma == std::string::npos ? std::string::npos
                                                                             : comma - pos);
        copy_text_cut(out[i], part.c_str(), SCRIPT_LINE_SIZE);
        pos = comma == std::string::npos ? s.size() + 1 : comma + 1;
    }
    return 0;
}

int API_load_script_file(const char *path, char lines[][SCRIPT_LINE_SIZE], int *count) {
    std::string p = path ? path : "";
    API_decode_file_name(&p[0]);
    p.resize(strlen(p.c_str()));
    memset(lines, 0, sizeof(char[SCRIPT_LINE_SIZE]) * SCRIPT_LINES);
    int n = 0;
    if (FILE *f = plat_fopen_plain(p.c_str())) {
        while (n < SCRIPT_LINES && read_text_line(f, lines[n], SCRIPT_LINE_SIZE) >= 0) ++n;
        fclose(f);
    }
    if (count) *count = n;
    return 0;
}

int API_save_script_file(const char *path, char lines[][SCRIPT_LINE_SIZE], int count) {
    std::string p = path ? path : "";
    API_decode_file_name(&p[0]);
    p.resize(strlen(p.c_str()));
    if (count < 0) count = 0;
    if (count > SCRIPT_LINES) count = SCRIPT_LINES;

    // The script first and whole: a line that fails to convert loses nothing.
    FILE *sf = plat_fopen(p.c_str(), "wb");
    if (!sf) {
        Kprintf("    !! Can not write file : %s", p.c_str());
        return -1;
    }
    // A row that fills its 256 bytes without a zero ends there.
    auto row = [lines](int i) { return std::string(lines[i], strnlen(lines[i], SCRIPT_LINE_SIZE)); };
    for (int i = 0; i < count; ++i) fprintf(sf, "%s\r\n", without_line_end(row(i).c_str()).c_str());
    fclose(sf);

    std::string prog = p;
    size_t dot = first_dot(prog);
    if (dot != std::string::npos) prog.erase(dot);
    prog += "_.pu";
    script_conv cv;
    cv.out = plat_fopen(prog.c_str(), "wb");
    if (!cv.out) {
        Kprintf("    !! Can not write file : %s", prog.c_str());
        return -1;
    }
    fprintf(cv.out, "//----- FILE NAME = %s ------------------\r\nTALVEX_PROG\r\n", prog.c_str());
    int result = 0;
    for (int i = 0; i < count && result == 0; ++i) result = convert_line(cv, row(i).c_str());
    fclose(cv.out);
    return result;
}

}  // extern "C"
