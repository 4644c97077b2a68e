// Program files: the line form ("<FMT-1>") and the detailed form
// ("<FMT-ORG>") read into a program file slot's command table, the line
// form written, and the program editor's undo files.
#include "defint.h"
#include "progint.h"
#include "tvxplat.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Size of each piece that read_line asks fgets for; it is also the smallest width split hands to
// the field splitter.
const int kLineMax = 16384;
// Size of the item array handed to the splitter, so one split line gives at most this many fields.
const int kFieldsMax = 40;
const int kPathMax = 1024;
const char *kSizeOver = "    !! Program size over ( max=%d steps )";
const char *kUndefined = "%d行目COMMAND/CUSTOM %s は未定義です。";
const char *kNotPu = "     %s file is not pu file\n";

// A negative structural id stands for a command that is not defined, and no id ever matches it.
// Every command test in this file goes through here.
bool is_cmd(int id, int structural) { return structural >= 0 && id == structural; }

// Takes the string by value and lower-cases the copy in place, so the caller's text is left as it
// was.
std::string lower(std::string s) {
    upper_to_lower_str(&s[0]);
    return s;
}

// Line of a text file without its line end, whatever its length (a long
// initial value list is one line); false at the end of the file.
bool read_line(FILE *f, std::string *out) {
    // Two bytes over kLineMax leave room for the line end and fgets' terminator within a single
    // piece.
    char buf[kLineMax + 2];
    out->clear();
    bool any = false;
    // A line longer than one piece is read in several pieces, and each piece is appended to out
    // until the piece that holds the line end.
    while (fgets(buf, sizeof buf, f)) {
        any = true;
        size_t n = strlen(buf);
        bool ended = n && buf[n - 1] == '\n';
        out->append(buf, n);
        // A short piece without its line end: the file's end (or a zero
        // byte, which ends the line's text).
        if (ended || n + 1 < sizeof buf)
            break;
    }
    // Only a read that got no bytes at all means the end of the file; a last line without a line
    // end still returns true.
    if (!any)
        return false;
    size_t n = out->size();
    // Strips every trailing CR and LF, so CRLF files and stray carriage returns both give bare
    // text.
    while (n && ((*out)[n - 1] == '\r' || (*out)[n - 1] == '\n'))
        n--;
    out->resize(n);
    return true;
}

// Copies the text into a zero-terminated buffer because trim works on C text in place. A zero byte
// inside the text ends the result there.
std::string trimmed(const std::string &s) {
    std::vector<char> b(s.begin(), s.end());
    b.push_back(0);
    trim(b.data());
    return b.data();
}

// Splits a line: mode 3 keeps double quotes, "//" is text.
std::vector<std::string> split(const std::string &line, const char *seps, int mode) {
    // The C splitter takes a zero-terminated buffer, so the line is copied into one first.
    std::vector<char> b(line.begin(), line.end());
    b.push_back(0);
    char *items[kFieldsMax] = {};
    // The width is never below the line's length plus its terminator. A line longer than kLineMax
    // gets its own length as the width.
    int width = (int)line.size() + 1 > kLineMax ? (int)line.size() + 1 : kLineMax;
    int n = get_field_item_common(mode, b.data(), items, seps, kFieldsMax, width);
    std::vector<std::string> out;
    for (int i = 0; i < n; i++)
        out.push_back(trimmed(items[i]));
    // Each field has been copied and trimmed into a std::string by now, so the splitter's items
    // can be released.
    free_item_mem(items, n);
    return out;
}

// A null path is treated as empty. The path is cut to 256 bytes into a zeroed buffer, then decoded
// in place.
std::string decoded(const char *path) {
    char buf[kPathMax] = {};
    copy_text_cut(buf, path ? path : "", 256);
    API_decode_file_name(buf);
    return buf;
}

// Tells a number field's literal from a variable name by its first character. For example "-3" and
// "\"5\"" are literals, while "x" and "+3" are names.
bool digit_or_sign(const std::string &s) {
    return !s.empty() && (s[0] == '"' || (s[0] >= '0' && s[0] <= '9') || s[0] == '-');
}

bool is_prop(int id, int named) { return named >= 0 && id == named; }

// Editor kinds of numbers whose empty field the line reader takes as no
// value, as an absent one: the writer writes nothing for them.
bool empty_field_no_value(int cmd_type) {
    switch (cmd_type) {
    case M_WIN_INT:
    case M_WIN_FLO:
    case M_WIN_AREA:
    case M_WIN_COLOR:
    case M_WIN_INT_LIT:
    case M_WIN_FLO_LIT:
        return true;
    default:
        return false;
    }
}

// An argument that such an empty field gives back as no value at all (a
// number, not an enumeration, which holds no text).
bool empty_is_no_number(const pu_cmd_arg *a) {
    // True only for the plain number kinds above, when the property is not an enumeration and its
    // data type is in range and passes the character-type check.
    return empty_field_no_value(a->cmd_type) && !API_ck_enum_prp(a->prop_id) && a->dtype < DT_COUNT &&
           API_char_type_check(a->dtype) != 0;
}

// A comparison code of the detailed form: a number with a caption.
bool condition_code_ok(const std::string &text) {
    // Accepts one to three digits that name a member of the condition enumeration. "12" passes if
    // 12 is a member; "1a", "1234" and "" fail.
    std::string t = trimmed(text);
    if (t.empty() || t.size() > 3)
        return false;
    for (char ch : t)
        if (ch < '0' || ch > '9')
            return false;
    return prop_enum_has(p_condition, atoi(t.c_str()));
}

// Gives an argument its value from a text: a text for text arguments, a
// one-element value area parsed from it otherwise (absent: none).
void set_value(pu_cmd_arg *a, const std::string &text, bool absent) {
    // Text arguments get their own duplicated copy, with count set to the length (narrowed to 16
    // bits). This happens even when the argument is absent, so a text argument always holds a
    // value.
    if (arg_holds_text(a)) {
        a->value = k_strdup(text.c_str());
        a->count = (int16_t)text.size();
        return;
    }
    // An absent number keeps the null value and the zero count that k_calloc gave it.
    if (absent)
        return;
    a->value = make_data_area(a->dtype, 1);
    make_data_value(a->dtype, text.c_str(), a->value, 0);
    a->count = 1;
}

// Reads a data type id from an argument: text is looked up by its unquoted name, and a number is
// taken from the value's first byte. It gives 0 when there is no argument or no value.
int arg_dtype_value(const pu_cmd_arg *a) {
    if (!a || !a->value)
        return 0;
    if (arg_holds_text(a))
        return API_get_data_type_id(unquoted_text((const char *)a->value).c_str());
    return *(const uint8_t *)a->value;
}

// Gives the element count from an argument: text goes through s_atoi and a number is loaded by its
// data type. It gives 1 when there is no argument or no value.
int arg_count_value(const pu_cmd_arg *a) {
    if (!a || !a->value)
        return 1;
    if (arg_holds_text(a))
        return s_atoi((const char *)a->value);
    return (int)load_int(a->dtype, a->value);
}

// The variable definition's values (property 3 of DEF_VAR).
void def_var_from_line(int prj, pu_cmd *c, pu_cmd_arg *a, const std::string &values) {
    // Name, type and count come from arguments 0 to 2 of the same command, so they must already be
    // parsed when property 3 is read. Missing ones fall back to "", 0 and 1.
    std::string name = c->argc > 0 ? unquoted_text(arg_text(c, 0)) : "";
    int dtype = c->argc > 1 ? arg_dtype_value(c->args[1]) : 0;
    int n = c->argc > 2 ? arg_count_value(c->args[2]) : 1;
    def_var_arg(prj, a, name.c_str(), dtype, n, values.c_str(), "変数");
}

// Per-load state that parse_plain, the detailed reader and finish_load share. multi only leads to
// a warning at the end and does not stop the load.
struct reader {
    int prj, fid;
    std::string path;       // as the caller passed it
    bool multi = false;     // a name defined twice
};

// EMPTY lines are skipped by every caller. UNDEFINED is an unknown keyword, and BAD is a value
// that was rejected.
enum parse_result { PARSE_OK, PARSE_EMPTY, PARSE_UNDEFINED, PARSE_BAD };

// One line of the line form; step is the line's index in the table.
parse_result parse_plain(reader &r, const std::string &raw, int step, int file_line, pu_cmd **out) {
    *out = nullptr;
    std::string line = trimmed(raw);
    if (line.empty())
        return PARSE_EMPTY;
    uint32_t flags = 0;
    // A leading "**" marks a commented-out line: it is flagged and the rest is parsed as usual. A
    // bare "**" counts as empty.
    if (line.compare(0, 2, "**") == 0) {
        flags = PU_CMD_COMMENTOUT;
        line = trimmed(line.substr(2));
        if (line.empty())
            return PARSE_EMPTY;
    }
    std::string keyword;
    std::vector<std::string> fields;
    if (line.compare(0, 2, "//") == 0) {
        // A comment's text is the whole rest of the line.
        keyword = "COMMENT";
        std::string rest = trimmed(line.substr(2));
        if (!rest.empty())
            fields.push_back(rest);
    } else {
        // Mode 3 keeps double quotes, so a quoted comma stays inside its field.
        fields = split(line, ",", 3);
        if (fields.empty())
            return PARSE_EMPTY;
        // The first field holds the keyword and the first argument, parted by a blank. "goto L1,
        // 3" gives keyword "goto" and fields ["L1","3"]; "end" gives no fields; "foo,1" gives an
        // empty first field before "1".
        std::string first = fields[0];
        size_t sp = first.find_first_of(" \t");
        keyword = first.substr(0, sp);
        if (sp != std::string::npos)
            fields[0] = trimmed(first.substr(sp + 1));
        else if (fields.size() == 1)
            fields.clear();
        else
            fields[0].clear();  // an empty first argument before the others
    }
    int id = API_get_cmd_id_by_name(keyword.c_str());
    const cmd_info *ci = get_cmd_info(id);
    if (!ci) {
        Kprintf(kUndefined, file_line, keyword.c_str());
        return PARSE_UNDEFINED;
    }
    // Only the first EDIT_CMD_PRP_MAX properties are read. Fields past the command's property
    // count are ignored.
    int n = ci->prp_qty > EDIT_CMD_PRP_MAX ? EDIT_CMD_PRP_MAX : ci->prp_qty;
    pu_cmd *c = (pu_cmd *)k_calloc(sizeof(pu_cmd));
    c->flags = flags;
    c->cmd_id = ci->cmd_id;
    c->check_type = ci->kind;
    c->argc = (uint8_t)n;
    // out is set before the arguments are filled in, so on PARSE_BAD the caller frees the partly
    // built command.
    if (n)
        c->args = (pu_cmd_arg **)k_calloc(n * (int)sizeof(pu_cmd_arg *));
    *out = c;
    for (int i = 0; i < n; i++) {
        const cmd_prp *e = ci->prp[i];
        pu_cmd_arg *a = (pu_cmd_arg *)k_calloc(sizeof(pu_cmd_arg));
        c->args[i] = a;
        a->prop_id = e->prop_id;
        int dt = get_prop_dtype(e->prop_id);
        a->dtype = (uint8_t)(dt < 0 ? 0 : dt);
        a->cmd_type = e->cmd_type;
        a->ref_kind = (uint8_t)get_prp_ref_kind(e->prop_id, e->val_var_flag);
        // Fields missing at the end of the line leave their properties absent.
        bool absent = i >= (int)fields.size();
        std::string text = absent ? "" : fields[i];
        int t = e->cmd_type;
        if (text.empty() && empty_field_no_value(t))
            absent = true;
        // Enumeration properties are stored as literals. An unknown condition name is rejected,
        // and other enumerations store whatever API_get_prop_enum_val gives for the text.
        if (API_ck_enum_prp(e->prop_id)) {
            if (is_prop(e->prop_id, p_condition) && !trimmed(text).empty() &&
                prop_enum_index(e->prop_id, text.c_str()) < 0) {
                Kprintf("   !!! %s program line=%d condition %s is no comparison", r.path.c_str(),
                        file_line, text.c_str());
                return PARSE_BAD;
            }
            a->ref_kind = REF_LITERAL;
            if (arg_holds_text(a)) {
                set_value(a, text, absent);
            } else {
                a->value = make_data_area(a->dtype, 1);
                store_int(a->dtype, a->value, 0, API_get_prop_enum_val(e->prop_id, text.c_str()));
                a->count = 1;
            }
            continue;
        }
        switch (t) {
        case M_WIN_INT:
        case M_WIN_FLO:
        case M_WIN_AREA:
        case M_WIN_COLOR:
            // A present field that is not a literal becomes a variable reference. Otherwise a
            // default variable kind is turned into a literal, so "5" is never taken for a name.
            if (!absent && !digit_or_sign(text))
                a->ref_kind = REF_VARIABLE;
            else if (a->ref_kind == REF_VARIABLE)
                a->ref_kind = REF_LITERAL;
            set_value(a, text, absent);
            break;
        case M_WIN_INT_LIT:
        case M_WIN_FLO_LIT:
            a->ref_kind = REF_LITERAL;
            set_value(a, text, absent);
            break;
        // An unquoted string field names a variable; a quoted one keeps the property's default
        // kind.
        case M_WIN_STR:
            if (!text.empty() && text[0] != '"')
                a->ref_kind = REF_VARIABLE;
            set_value(a, text, false);
            break;
        case M_WIN_STR_LIT:
        case M_WIN_VAR_LIST:
        case M_WIN_FORMAT:
            // An empty literal, list or format is stored as "\"\"", so the argument always holds a
            // text.
            set_value(a, text.empty() ? "\"\"" : text, false);
            break;
        case M_WIN_VAR_LMT:
            set_value(a, text, absent);
            break;
        case M_WIN_EXPRESSION:
            a->ref_kind = REF_EXPRESSION;
            set_value(a, text, false);
            break;
        case M_WIN_PU_NAME:
        case M_WIN_LABEL:
        case M_WIN_SUBROUTINE: {
            // A PU name is kept as written, while labels and subroutine names lose their quotes
            // before they are stored and registered.
            std::string v = t == M_WIN_PU_NAME ? text : unquoted_text(text.c_str());
            set_value(a, v, false);
            bool defining = is_cmd(c->cmd_id, c_def_pu) || is_cmd(c->cmd_id, c_label_id) ||
                            is_cmd(c->cmd_id, c_subr);
            // The first argument of DEF_PU, LABEL or SUBROUTINE registers its name at this step.
            // When the registration fails, the name is logged as multi-defined with a 1-based step
            // and the load goes on.
            if (i == 0 && defining &&
                !register_definition(r.prj, r.fid, step, c->cmd_id, v.c_str(), "variable")) {
                std::string nm = unquoted_text(v.c_str());
                if (is_cmd(c->cmd_id, c_def_pu))
                    Kprintf("    !!! step=%d PU name %s multi-defined", step + 1, nm.c_str());
                else if (is_cmd(c->cmd_id, c_label_id))
                    Kprintf("    !!! step=%d LABEL %s multi-defined", step + 1, nm.c_str());
                else
                    Kprintf("    !!! step = %d SUBROUTINE %s multi-defined", step + 1, nm.c_str());
                r.multi = true;
            }
            break;
        }
        case M_WIN_SMSG:
        case M_WIN_SMSG_VAR:
        case M_WIN_SMSG_DEF:
            a->ref_kind = REF_MSG_NAME;
            set_value(a, text, false);
            break;
        case M_WIN_SMSG_ID:
            a->ref_kind = REF_MSG_ID;
            set_value(a, unquoted_text(text.c_str()), false);
            break;
        case M_WIN_ISET_LIST: {
            std::string v = unquoted_text(text.c_str());
            // Item positions must be plain digits once quotes and blanks are stripped. "\"2\""
            // becomes the int32 literal 2, while "a" or "" rejects the line.
            if (is_cmd(c->cmd_id, c_put_item_p) || is_cmd(c->cmd_id, c_get_item_p)) {
                std::string num = trimmed(v);
                bool ok = !num.empty();
                for (char ch : num)
                    ok = ok && ch >= '0' && ch <= '9';
                if (!ok) {
                    Kprintf("   !!! %s program line=%d PUT_ITEM_P or GET_ITEM_P item position must "
                            "be numeric value(1,2,..) ",
                            r.path.c_str(), file_line);
                    return PARSE_BAD;
                }
                a->ref_kind = REF_LITERAL;
                a->dtype = DT_INT32;
                set_value(a, num, false);
            } else {
                a->ref_kind = REF_ITEM_NAME;
                set_value(a, v, false);
            }
            break;
        }
        case M_WIN_P_VDATA:
            if (!text.empty() && text[0] != '"') {
                a->ref_kind = REF_VARIABLE;
            } else if (p_vdata >= 0 && a->prop_id == p_vdata && c->argc > 2) {
                std::string msg = unquoted_text(arg_text(c, 1));
                int dt2 = -1;
                if (is_cmd(c->cmd_id, c_put_item_s))
                    dt2 = API_get_item_dt_by_name(r.prj, msg.c_str(),
                                                  unquoted_text(arg_text(c, 2)).c_str());
                else if (is_cmd(c->cmd_id, c_put_item_p) && c->args[2] && c->args[2]->value)
                    dt2 = API_get_item_dt_by_pos(r.prj, msg.c_str(), arg_count_value(c->args[2]));
                if (dt2 >= 0)
                    a->dtype = (uint8_t)dt2;
            }
            set_value(a, text, false);
            break;
        case M_WIN_P_DATA:
            def_var_from_line(r.prj, c, a, text);
            break;
        case M_WIN_FILE_ANY:
        case M_WIN_FILE_REP:
        case M_WIN_FILE_PRJ:
        case M_WIN_FILE_EXE: {
            // The file-name check decides the reference kind, and a negative result becomes kind
            // 0.
            int k = API_ck_file_name_var(text.c_str());
            a->ref_kind = (uint8_t)(k < 0 ? 0 : k);
            set_value(a, text, false);
            break;
        }
        default:
            a->ref_kind = REF_VARIABLE;
            if (absent || text.empty()) {
                Kprintf(" no variable name : file =%d pc=%d prp=%d", r.fid + 1, step + 1, i + 1);
                text = "VAR???";
            }
            set_value(a, text, false);
            break;
        }
        // A message variable is known from its definition on, as the
        // detailed reader has it.
        if (i == 0 && is_cmd(c->cmd_id, c_def_msg_var) &&
            !register_definition(r.prj, r.fid, step, c->cmd_id, text.c_str(), "variable")) {
            Kprintf("    !!! step=%d MSG var %s multi-defined", step + 1,
                    unquoted_text(text.c_str()).c_str());
            r.multi = true;
        }
    }
    return PARSE_OK;
}

// Reads up to the marker line; false (logged) when there is none.
bool skip_to_marker(FILE *f, const char *m1, const char *m2, int *file_line, const char *path) {
    // Fields are split on commas and equals signs, and only the first one is compared, ignoring
    // case. file_line counts every line read, so later messages give real file line numbers.
    std::string line;
    while (read_line(f, &line)) {
        (*file_line)++;
        std::vector<std::string> fields = split(trimmed(line), ",=", 0);
        if (!fields.empty() &&
            (same_text_nocase(fields[0].c_str(), m1) || same_text_nocase(fields[0].c_str(), m2)))
            return true;
    }
    Kprintf(kNotPu, path);
    API_err_beep();
    return false;
}

// Opens a program file and reads up to its marker; null when either fails
// (logged, the slot emptied).
FILE *open_for_load(reader &r, const char *path, std::string *dec, const char *m1, const char *m2,
                    int *file_line) {
    // The order matters: the slot's block must exist, the file must open and the table must be
    // ready before the marker is looked for. A missing block returns null without any log.
    Kprintf("<<  load_program_file : prj=%d  fid=%d file=%s >>", r.prj + 1, r.fid + 1, path);
    *dec = decoded(path);
    prj_blk *p = prog_block(r.prj, r.fid);
    if (!p)
        return nullptr;
    // Program slot 0 alone has API_copy_local_var run for it, before the file is opened.
    if (r.fid == 0)
        API_copy_local_var(r.prj, 0);
    FILE *f = plat_fopen_plain(dec->c_str());
    if (!f) {
        Kprintf("    pu file %s not opened\n", path);
        API_err_beep();
        return nullptr;
    }
    ensure_pu_tab(p, r.fid);
    *file_line = 0;
    if (!skip_to_marker(f, m1, m2, file_line, path)) {
        fclose(f);
        API_delete_edit_pu_info(r.prj, r.fid);
        return nullptr;
    }
    return f;
}

// On failure, what the partial load defined and edited in this slot is deleted and -1 is returned.
// On success, the decoded path, its file stamp and a cleared unloaded flag are recorded; a
// duplicate name only adds a warning and still returns 0.
int finish_load(reader &r, const std::string &dec, bool ok) {
    prj_blk *p = prj_block(r.prj);
    if (!ok) {
        API_err_beep();
        // What the lines read before the fault defined goes with them.
        API_delete_prog_info(r.prj, r.fid);
        API_delete_edit_pu_info(r.prj, r.fid);
        return -1;
    }
    API_set_pu_prog_file(r.prj, r.fid, dec.c_str());
    API_get_fstamp(dec.c_str(), &p->prog_stamps[r.fid]);
    p->prog_unloaded[r.fid] = 0;
    if (r.multi)
        Kprintf("   !!! Error detected : please check program ");
    return 0;
}

// Appends a parsed line to the table; false (logged) when it is full.
bool store(prj_blk *p, int fid, pu_cmd *c) {
    // A full table frees the command it was given, so the caller only has to stop.
    if (p->line_count[fid] >= PROG_LINE_MAX) {
        Kprintf(kSizeOver, PROG_LINE_MAX);
        API_free_a_cmd(c);
        return false;
    }
    p->cmd_tab[fid][p->line_count[fid]++] = c;
    return true;
}

// ---- writing ----------------------------------------------------------------

// A number written so that it reads back equal.
std::string number_text(int dtype, const void *v) {
    // Whole numbers print exactly with %d or %u, and the 64-bit ones are copied out first so the
    // value needs no alignment.
    char buf[DT_TEXT_OUT] = {};
    switch (dtype) {
    case DT_INT8:
    case DT_INT16:
    case DT_INT32:
    case DT_BOOLEAN:
        snprintf(buf, sizeof buf, "%d", (int)load_int(dtype, v));
        break;
    case DT_UINT8:
    case DT_UINT16:
    case DT_UINT32:
        snprintf(buf, sizeof buf, "%u", (unsigned)load_int(dtype, v));
        break;
    case DT_INT64: {
        int64_t x;
        memcpy(&x, v, 8);
        snprintf(buf, sizeof buf, "%lld", (long long)x);
        break;
    }
    case DT_UINT64:
        data_to_string(DT_UINT64, buf, v);
        break;
    case DT_FLOAT: {
        float x;
        memcpy(&x, v, 4);
        // "%#f" is tried first, then %g with more and more digits until atof reads the same float
        // back. For 0.1f "0.100000" already matches; for 1e-7f "0.000000" does not, and precision
        // 1 gives "1e-07".
        snprintf(buf, sizeof buf, "%#f", (double)x);
        for (int prec = 1; (float)atof(buf) != x && prec <= 9 && std::isfinite(x); prec++)
            snprintf(buf, sizeof buf, "%.*g", prec, (double)x);
        break;
    }
    case DT_DOUBLE: {
        double x;
        memcpy(&x, v, 8);
        snprintf(buf, sizeof buf, "%#f", x);
        // Seventeen significant digits are enough to read any IEEE double back exactly. Non-finite
        // values skip the loop and keep the %#f text.
        for (int prec = 1; atof(buf) != x && prec <= 17 && std::isfinite(x); prec++)
            snprintf(buf, sizeof buf, "%.*g", prec, x);
        break;
    }
    default:
        return "";
    }
    return buf;
}


// Whether a string list's reader takes an element back as it stands: one
// item of the value text, the same text once its quotes are stripped.
bool element_reads_back(const std::string &e) {
    // Quotes and commas never come back whole. Otherwise ",z" and its terminator are appended, and
    // the element reads back only if the splitter returns exactly itself followed by "z".
    if (e.find_first_of("\",") != std::string::npos)
        return false;
    std::vector<char> line(e.begin(), e.end());
    const char *next = ",z";
    line.insert(line.end(), next, next + 3);
    char *items[3] = {};
    int n = get_field_item(line.data(), items, ",", 3, (int)line.size() + 1);
    bool same = n == 2 && unquoted_text(items[0]) == e && strcmp(items[1], "z") == 0;
    free_item_mem(items, n);
    return same;
}

// One element of a string list as its value text carries it: as it stands
// when the reader takes it back so, else its decoded text with the bytes
// the reader would take for something else (a backslash, a quote, a comma,
// a line end, a blank at either end, a leading sign, a range, a comment, a
// lone lead byte) written as "\x" escapes, which the run time decodes.
std::string list_element_text(const std::string &e) {
    // Elements that already read back, and empty ones, are written unchanged; escaping is kept for
    // the rest.
    if (e.empty() || element_reads_back(e))
        return e;
    std::vector<char> d(e.size() + 1, 0);
    API_str_decode(d.data(), e.c_str());
    std::string t(d.data());
    std::string out;
    for (size_t i = 0; i < t.size(); i++) {
        unsigned char c = (unsigned char)t[i];
        // A lead byte with a trail byte after it is copied as a pair, so its trail byte is never
        // escaped on its own.
        if (kanji_ck(c) && i + 1 < t.size()) {
            out.append(t, i, 2);
            i++;
            continue;
        }
        bool edge = i == 0 || i + 1 == t.size();
        // A doubled '.' or '/' has its first byte escaped. For example "a//b" is written as
        // "a\x2f/b", which breaks up the range or comment.
        bool twice = i + 1 < t.size() && t[i + 1] == (char)c;
        if (c < 0x20 || kanji_ck(c) || c == '\\' || c == '"' || c == ',' ||
            ((c == ' ' || c == '\t') && edge) || (c == '+' && i == 0) ||
            ((c == '.' || c == '/') && twice)) {
            char b[8];
            snprintf(b, sizeof b, "\\x%02x", c);
            out += b;
        } else {
            out += (char)c;
        }
    }
    return out;
}

// Initial values of a DEF_VAR line, in one pair of double quotes.
std::string def_var_text(const pu_cmd *c, const pu_cmd_arg *a) {
    // The type and count come from arguments 1 and 2. The count is limited by the elements
    // actually stored, and a text value is written back in one pair of quotes.
    int dtype = c->argc > 1 ? arg_dtype_value(c->args[1]) : 0;
    int n = c->argc > 2 ? arg_count_value(c->args[2]) : 1;
    if (arg_holds_text(a))
        return "\"" + unquoted_text((const char *)a->value) + "\"";
    if (n > a->count)
        n = a->count;
    std::string s;
    int len = get_dt_length(dtype);
    if (dtype == DT_STRLIST) {
        // An empty element before a later one is written as "", which
        // keeps its place (a list's reader passes over an empty item).
        const strlist_elem *e = (const strlist_elem *)a->value;
        // last is the final non-empty element. Empty elements after it are written as nothing, so
        // ["a","",""] gives "a,,".
        int last = n - 1;
        while (last >= 0 && unquoted_text(e[last].text ? e[last].text : "").empty())
            last--;
        for (int i = 0; i < n; i++) {
            std::string t = unquoted_text(e[i].text ? e[i].text : "");
            s += (i ? "," : "") + (t.empty() && i < last ? "\"\"" : list_element_text(t));
        }
        return "\"" + s + "\"";
    }
    // Number elements sit get_dt_length bytes apart in the value area and are joined with commas.
    for (int i = 0; i < n; i++) {
        if (i)
            s += ",";
        s += number_text(dtype, (const char *)a->value + (size_t)i * (size_t)len);
    }
    return "\"" + s + "\"";
}

// A text written without quotes: quoted when it holds a comma, which the
// reader would take for the end of the argument.
std::string comma_safe(const std::string &t) {
    // For example a,b is written "a,b" in quotes. A text already wrapped in quotes is left as it
    // is.
    if (!ck_char(t.c_str(), ','))
        return t;
    if (t.size() >= 2 && t.front() == '"' && t.back() == '"')
        return t;
    return "\"" + t + "\"";
}

// The variables each unit of a program file defines with DEF_VAR and their
// data types: a line's variable is looked up where its unit sees it.
struct unit_vars {
    std::vector<int> starts;                       // first line of each unit
    std::vector<std::map<std::string, int>> types;  // upper-cased name -> type

    // Quotes and any index part are dropped and the name is upper-cased, so "\"buf[3]\"" and "BUF"
    // share the key "BUF".
    static std::string key(std::string name) {
        name = unquoted_text(name.c_str());
        const char *b = ck_char(name.c_str(), '[');
        if (b)
            name.resize((size_t)(b - name.c_str()));
        lower_to_upper_str(&name[0]);
        return name;
    }

    unit_vars(int prj, int fid) {
        prj_blk *p = prog_block(prj, fid);
        starts.push_back(0);
        types.emplace_back();
        for (int i = 0; p && p->cmd_tab[fid] && i < p->line_count[fid]; i++) {
            const pu_cmd *c = p->cmd_tab[fid][i];
            if (!c)
                continue;
            if (is_cmd(c->cmd_id, c_def_pu) && i > 0) {
                starts.push_back(i);
                types.emplace_back();
            }
            if (is_cmd(c->cmd_id, c_def_var) && c->argc > 1)
                types.back()[key(arg_text(c, 0))] = arg_dtype_value(c->args[1]);
        }
    }

    // The type the unit of line step gives the name, else the project's
    // view (program unit 0); -1 when neither knows it.
    int type_of(int prj, int step, const std::string &name) const {
        // upper_bound finds the unit with the last start at or before step. With starts {0,10,25},
        // step 12 and step 10 both land in unit 1, because a unit's DEF_PU line belongs to it.
        size_t u = (size_t)(std::upper_bound(starts.begin(), starts.end(), step) - starts.begin());
        if (u > 0) {
            auto it = types[u - 1].find(key(name));
            if (it != types[u - 1].end())
                return it->second;
        }
        return API_get_var_data_type(prj, 0, name.c_str());
    }
};

// Builds one argument's text for the line form, choosing by reference kind first and then by
// property and data type.
std::string arg_out(int prj, const pu_cmd *c, int i, const unit_vars &uv, int step) {
    const pu_cmd_arg *a = c->args[i];
    if (!a)
        return "";
    const char *text = a->value && arg_holds_text(a) ? (const char *)a->value : nullptr;
    // An expression the detailed form gave as a literal (kind 0) reads back
    // from the line form as an expression: written as one, a text keeps
    // its quotes.
    int kind = a->ref_kind;
    if (kind == REF_LITERAL && is_prop(a->prop_id, p_expre_id) && text)
        kind = REF_EXPRESSION;
    switch (kind) {
    case REF_ITEM_NAME:
        return comma_safe(unquoted_text(text));
    // Kind 1 is written unquoted, like names and message references.
    case 1:
    case REF_NAME:
    case REF_MSG_NAME:
    case REF_MSG_ID:
        return unquoted_text(text);
    case REF_VARIABLE: {
        // No name is written "", as the reader gives it back; a number's
        // empty field reads back as no value, so it is written empty.
        std::string v = unquoted_text(text);
        if (v.empty() && !empty_is_no_number(a))
            return "\"\"";
        return v;
    }
    case REF_EXPRESSION: {
        // The expression's form follows the type of the variable named by argument 0. A string or
        // string-list target keeps its stored text with quotes; any other target is written
        // unquoted.
        int vt = uv.type_of(prj, step, unquoted_text(arg_text(c, 0)));
        if (vt == DT_STRING || vt == DT_STRLIST)
            return text ? text : "";
        return unquoted_text(text);
    }
    default:
        break;
    }
    if (!a->value)
        return "";
    int p = a->prop_id;
    // DEF_VAR's property 3 is the initial value list, written as one quoted text.
    if (i == 3 && is_cmd(c->cmd_id, c_def_var))
        return def_var_text(c, a);
    // (an item position is a number, written below)
    if (text && (is_prop(p, p_pu_name_id) || is_prop(p, p_label_id) || is_prop(p, p_sub_name_id) ||
                 is_prop(p, p_expre_id) || is_prop(p, p_psmsg_id) || is_prop(p, p_piname_id) ||
                 is_prop(p, p_psmsgid_id)))
        return unquoted_text(text);
    if (is_prop(p, p_vdata) || is_prop(p, p_comment))
        return comma_safe(text ? text : "");
    // A stored enumeration is written as the name of the value in its first byte.
    if (API_ck_enum_prp(p) && !text)
        return API_get_prop_enum_name(p, *(const uint8_t *)a->value);
    if (is_prop(p, p_color) && !text) {
        char buf[32];
        // Colors are written as six hex digits, so 255 becomes "0x0000ff".
        snprintf(buf, sizeof buf, "0x%06x", (unsigned)load_int(DT_UINT32, a->value));
        return buf;
    }
    switch (a->dtype) {
    case DT_CHAR:
    case DT_STRING:
    case DT_SMSG:
    case DT_SMSGID:
        return "\"" + unquoted_text(text) + "\"";
    case DT_T_DATA:
        return "\"" + unquoted_text(text) + "\"";
    case DT_EXPRESSION:
        return text ? text : "";
    default:
        break;
    }
    if (!text) {
        std::string s = number_text(a->dtype, a->value);
        if (!s.empty())
            return s;
    }
    // Nothing above could write the value: it is logged and written empty.
    Kprintf("??????");
    return "";
}

// The first argument (from 1) that the reader would not split back from
// a written line as it was written, 0 when each comes back whole.
int split_back(const std::string &body, const std::vector<std::string> &texts) {
    // The assembled line is split again as the reader would split it, and the keyword is cut from
    // the first field before each field is compared with its trimmed text.
    std::vector<std::string> f = split(trimmed(body), ",", 3);
    if (!f.empty()) {
        size_t sp = f[0].find_first_of(" \t");
        f[0] = sp == std::string::npos ? "" : trimmed(f[0].substr(sp + 1));
    }
    for (size_t i = 0; i < texts.size() || i < f.size(); i++) {
        std::string want = i < texts.size() ? trimmed(texts[i]) : "<none>";
        std::string got = i < f.size() ? f[i] : "";
        if (got != want)
            return (int)(i < texts.size() ? i : texts.size() - 1) + 1;
    }
    return 0;
}

// An argument without a value written as the zero of its type.
std::string zero_out(int prj, const pu_cmd *c, int i, const unit_vars &uv, int step) {
    // The argument's value is pointed at static zero bytes wide enough for any number number_text
    // writes. Copies of the argument, of the pointer array and of the command are used so the real
    // command is never changed.
    static const uint64_t zero[2] = {};
    pu_cmd_arg z = *c->args[i];
    z.value = (void *)zero;
    z.count = 1;
    std::vector<pu_cmd_arg *> args(c->args, c->args + c->argc);
    args[(size_t)i] = &z;
    pu_cmd copy = *c;
    copy.args = args.data();
    return arg_out(prj, &copy, i, uv, step);
}

// One line of the line form; level: the indent in steps of two blanks.
// bad (when given) gets the first argument the reader could not take back
// as written, 0 when there is none.
std::string line_out(int prj, const pu_cmd *c, int level, const unit_vars &uv, int step,
                     int *bad = nullptr) {
    if (bad)
        *bad = 0;
    const cmd_info *ci = get_cmd_info(c->cmd_id);
    std::string name = lower(ci ? ci->name : "???");
    std::string s;
    // A commented-out line starts with "**" and no indent, and comment lines are never indented.
    if (c->flags & PU_CMD_COMMENTOUT)
        s = "**";
    else if (!is_cmd(c->cmd_id, c_comment))
        s = std::string((size_t)level * 2, ' ');
    if (is_cmd(c->cmd_id, c_comment)) {
        std::string t = c->argc > 0 && c->args[0] && c->args[0]->value && arg_holds_text(c->args[0])
                            ? unquoted_text((const char *)c->args[0]->value)
                            : "";
        // Trailing blanks are dropped, and an empty comment is written as a bare "//".
        while (!t.empty() && (t.back() == ' ' || t.back() == '\t'))
            t.pop_back();
        return s + "//" + (t.empty() ? "" : " " + t);
    }
    std::string kw;
    // Definitions get the keyword and two blanks. Other commands are padded to 16 columns after
    // four blanks, so "goto" becomes "    goto" followed by blanks up to column 20.
    if (is_cmd(c->cmd_id, c_subr) || is_cmd(c->cmd_id, c_label_id) || is_cmd(c->cmd_id, c_def_pu)) {
        kw = name + "  ";
    } else {
        kw = name + " ";
        if (kw.size() < 16)
            kw.append(16 - kw.size(), ' ');
        kw = "    " + kw;
    }
    if (c->argc == 0) {
        // A command with no arguments is written as its keyword alone, without trailing blanks.
        while (!kw.empty() && kw.back() == ' ')
            kw.pop_back();
        return s + kw;
    }
    std::vector<std::string> texts;
    int last = -1;
    for (int i = 0; i < c->argc; i++) {
        // The reader trims every field: a text goes out trimmed, so that it
        // reads back as written (an enumeration's name is looked up).
        std::string t = arg_out(prj, c, i, uv, step);
        texts.push_back(c->args[i] && API_ck_enum_prp(c->args[i]->prop_id) ? t : trimmed(t));
        if (!texts.back().empty())
            last = i;
    }
    for (int i = 0; i < c->argc; i++) {
        // An empty field before a later one reads back as a number's zero,
        // save where it reads back as no value.
        if (texts[(size_t)i].empty() && i < last && c->args[i] && !c->args[i]->value &&
            !arg_holds_text(c->args[i]) && !empty_is_no_number(c->args[i]))
            texts[(size_t)i] = zero_out(prj, c, i, uv, step);
    }
    // Arguments are joined with ", "; the reader trims the blank away again.
    std::string body = kw;
    for (int i = 0; i < c->argc; i++)
        body += (i ? ", " : "") + texts[(size_t)i];
    if (bad)
        *bad = split_back(body, texts);
    return s + body;
}

bool opens_block(int id) {
    // ELSE and ELSEIF are in both lists: they step back one level before they are written and
    // indent again after.
    return is_cmd(id, c_if_id) || is_cmd(id, c_elseif_id) || is_cmd(id, c_else_id) ||
           is_cmd(id, c_sw_var_id) || is_cmd(id, c_sw_msgid_id) || is_cmd(id, c_sw_msgname_id) ||
           is_cmd(id, c_case_var_id) || is_cmd(id, c_case_msgid_id) ||
           is_cmd(id, c_case_msgname_id) || is_cmd(id, c_other_case_id);
}

bool closes_block(int id) {
    // BREAK also ends an indent level, like the ends of a CASE and an IF.
    return is_cmd(id, c_case_end_id) || is_cmd(id, c_endif_id) || is_cmd(id, c_break) ||
           is_cmd(id, c_else_id) || is_cmd(id, c_elseif_id);
}

}  // namespace

// Writes text to path in one piece (plat_write_file); the old file becomes
// its backup.
int save_text_file(const char *path, const std::string &text, const char *backup_ext) {
    // had records whether an old file existed, so the backup message only appears when there was
    // something to back up and the backup name is a different path.
    std::string bak = backup_name(path, backup_ext);
    bool had = plat_is_regular_file(path);
    if (plat_write_file(path, text.data(), text.size(), bak.c_str()) != 0)
        return -1;
    if (had && plat_path(bak.c_str()) != plat_path(path))
        Kprintf("    Backup file %s ==> %s ", path, bak.c_str());
    return 0;
}

int API_load_prog_file(int prj, int fid, const char *path) {
    // Looks for the first form marker only to choose a reader; the chosen reader then opens the
    // file again and reads past the marker itself.
    std::string dec = decoded(path);
    FILE *f = plat_fopen_plain(dec.c_str());
    if (!f) {
        Kprintf("    pu file %s not opened\n", path);
        API_err_beep();
        return -1;
    }
    std::string line;
    int form = 0;
    while (!form && read_line(f, &line)) {
        std::string t = trimmed(line);
        if (same_text_nocase(t.c_str(), "TALVEX_PROG") || same_text_nocase(t.c_str(), "<FMT-ORG>"))
            form = 2;
        else if (same_text_nocase(t.c_str(), "TALVEX_PROGPL") ||
                 same_text_nocase(t.c_str(), "<FMT-1>"))
            form = 1;
    }
    fclose(f);
    if (!form) {
        Kprintf(kNotPu, path);
        API_err_beep();
        return -1;
    }
    return form == 1 ? API_load_prog_file_plain(prj, fid, path)
                     : API_load_prog_file_detail(prj, fid, path);
}

int API_load_prog_file_plain(int prj, int fid, const char *path) {
    // Each line's step is the table's current count, so a name is registered at the index where
    // its command is stored.
    reader r{prj, fid, path ? path : ""};
    std::string dec;
    int file_line = 0;
    FILE *f = open_for_load(r, r.path.c_str(), &dec, "TALVEX_PROGPL", "<FMT-1>", &file_line);
    if (!f)
        return -1;
    prj_blk *p = prj_block(prj);
    bool ok = true;
    std::string line;
    while (ok && read_line(f, &line)) {
        file_line++;
        pu_cmd *c = nullptr;
        parse_result res = parse_plain(r, line, p->line_count[fid], file_line, &c);
        if (res == PARSE_EMPTY)
            continue;
        // The first undefined or rejected line stops the load, and finish_load then discards
        // everything this load stored.
        if (res != PARSE_OK) {
            API_free_a_cmd(c);
            ok = false;
            break;
        }
        ok = store(p, fid, c);
    }
    fclose(f);
    return finish_load(r, dec, ok);
}

int API_load_prog_file_detail(int prj, int fid, const char *path) {
    reader r{prj, fid, path ? path : ""};
    std::string dec;
    int file_line = 0;
    FILE *f = open_for_load(r, r.path.c_str(), &dec, "TALVEX_PROG", "<FMT-ORG>", &file_line);
    if (!f)
        return -1;
    prj_blk *p = prj_block(prj);
    bool ok = true;
    std::string line;
    int errors = 0;
    while (ok && read_line(f, &line)) {
        file_line++;
        // Header lines are either "CMD,x,name,count[,flags]" or ":name,count[,flags]". Other lines
        // with two or more fields are skipped, and so are shorter lines.
        std::vector<std::string> h = split(trimmed(line), ",=", 3);
        if (h.size() < 2)
            continue;
        std::string name;
        int n = 0;
        uint32_t flags = 0;
        bool cmd_head = h[0] == "CMD" && h.size() >= 4;
        if (cmd_head) {
            name = h[2];
            n = s_atoi(h[3].c_str());
            flags = h.size() > 4 ? (uint32_t)s_atoi(h[4].c_str()) : 0;
        } else if (h[0].size() > 1 && h[0][0] == ':') {
            name = trimmed(h[0].substr(1));
            n = s_atoi(h[1].c_str());
            flags = h.size() > 2 ? (uint32_t)s_atoi(h[2].c_str()) : 0;
        } else {
            continue;
        }
        const cmd_info *ci = get_cmd_info(API_get_cmd_id_by_name(name.c_str()));
        if (!ci) {
            Kprintf(kUndefined, file_line, name.c_str());
            ok = false;
            break;
        }
        // Only a CMD header sets the number of property lines that follow; a ":" header uses every
        // property of the command.
        int argc = cmd_head ? n : ci->prp_qty;
        if (argc < 0 || argc > ci->prp_qty || argc > EDIT_CMD_PRP_MAX) {
            Kprintf("%d行目 %s は間違っています。", file_line, line.c_str());
            ok = false;
            break;
        }
        int step = p->line_count[fid];
        pu_cmd *c = (pu_cmd *)k_calloc(sizeof(pu_cmd));
        // Of the header's flags, only the break and comment-out bits are kept.
        c->flags = flags & (PU_CMD_BREAK | PU_CMD_COMMENTOUT);
        c->cmd_id = ci->cmd_id;
        c->check_type = ci->kind;
        c->argc = (uint8_t)argc;
        if (argc)
            c->args = (pu_cmd_arg **)k_calloc(argc * (int)sizeof(pu_cmd_arg *));
        bool jump = is_cmd(c->cmd_id, c_cjump_id) || is_cmd(c->cmd_id, c_ifcall_id);
        bool branch = is_cmd(c->cmd_id, c_if_id) || is_cmd(c->cmd_id, c_elseif_id);
        // For CJUMP or IFCALL with a count of 5, and for IF or ELSEIF with a count of 4, the
        // second property line is read and dropped. The slot it would take is filled from the line
        // after it.
        bool skip_once = (jump && n == 5) || (branch && n == 4);
        for (int j = 0; ok && j < argc; j++) {
            std::string pl;
            if (!read_line(f, &pl)) {
                Kprintf("%d行目 %s は間違っています。", file_line, "EOF");
                ok = false;
                break;
            }
            file_line++;
            if (j == 1 && skip_once) {
                skip_once = false;
                j--;
                continue;
            }
            std::vector<std::string> fl = split(trimmed(pl), ",", 3);
            // A property line is "property,kind[,value[,values]]". Its property name must be known
            // and it needs at least two fields.
            int pid = fl.size() >= 2 ? src_prop_id(fl[0].c_str()) : -1;
            if (pid < 0) {
                Kprintf("%d行目 %s は間違っています。", file_line, pl.c_str());
                ok = false;
                break;
            }
            pu_cmd_arg *a = (pu_cmd_arg *)k_calloc(sizeof(pu_cmd_arg));
            c->args[j] = a;
            a->prop_id = (uint8_t)pid;
            a->dtype = (uint8_t)get_prop_dtype(pid);
            a->cmd_type = ci->prp[j]->cmd_type;
            const std::string &k = fl[1];
            // The kind is either a number or a letter matched without case. "V" gives 4 and "12"
            // gives 12, while an unknown letter gives 0.
            static const struct { char letter; int kind; } kinds[] = {
                {'L', 0}, {'R', 1}, {'E', 2}, {'V', 4}, {'G', 16}, {'M', 32}, {'T', 64}, {'I', 128}};
            if (!k.empty() && k[0] >= '0' && k[0] <= '9') {
                a->ref_kind = (uint8_t)s_atoi(k.c_str());
            } else {
                a->ref_kind = 0;
                for (const auto &kk : kinds)
                    if (!k.empty() && lower_to_upper((unsigned char)k[0]) == kk.letter)
                        a->ref_kind = (uint8_t)kk.kind;
            }
            bool absent = fl.size() < 3;
            std::string text = absent ? "" : fl[2];
            // DEF_VAR's values come from the fourth field when there is one, which is the text
            // after the value field.
            if (j == 3 && is_cmd(c->cmd_id, c_def_var)) {
                def_var_from_line(prj, c, a, fl.size() > 3 ? fl[3] : text);
                continue;
            }
            if (j == 0 && (is_cmd(c->cmd_id, c_def_pu) || is_cmd(c->cmd_id, c_def_msg_var) ||
                           is_cmd(c->cmd_id, c_label_id) || is_cmd(c->cmd_id, c_subr)) &&
                !register_definition(prj, fid, step, c->cmd_id, text.c_str(), "variable")) {
                std::string nm = unquoted_text(text.c_str());
                const char *what = "    !!! SUBROUTINE %s multi-defined";
                if (is_cmd(c->cmd_id, c_def_pu))
                    what = "    !!! PU name %s multi-defined";
                else if (is_cmd(c->cmd_id, c_def_msg_var))
                    what = "    !!! MSG var %s multi-defined";
                else if (is_cmd(c->cmd_id, c_label_id))
                    what = "    !!! LABEL %s multi-defined";
                Kprintf(what, nm.c_str());
                r.multi = true;
            }
            // An absent text argument still gets "\"\"", while an absent number keeps no value.
            set_value(a, absent && arg_holds_text(a) ? "\"\"" : text, absent);
            if (is_prop(pid, p_condition) && !absent && !condition_code_ok(text)) {
                Kprintf("%d行目 %s は間違っています。", file_line, pl.c_str());
                ok = false;
            }
        }
        // The first rejected line frees its command and ends the load, so errors is never more
        // than 1.
        if (!ok) {
            API_free_a_cmd(c);
            errors++;
            break;
        }
        ok = store(p, fid, c);
    }
    fclose(f);
    if (ok)
        Kprintf("    load prj=%d fid=%d no. of commands = %d OK", prj + 1, fid + 1, p->line_count[fid]);
    else
        Kprintf("    load prj=%d fid=%d  Error=%d", prj + 1, fid + 1, errors ? errors : 1);
    return finish_load(r, dec, ok);
}

int API_save_prog_file(int prj, int fid, const char *path) {
    return API_save_prog_file_plain(prj, fid, path);
}

int API_save_prog_file_plain(int prj, int fid, const char *path) {
    // The whole file is built in memory first. One line the reader could not take back aborts the
    // save before anything is written, so the file on disk stays as it was.
    plat_clear_save_error();
    prj_blk *p = prog_block(prj, fid);
    if (!p || !path)
        return -1;
    Kprintf("<<  PU=%d File=%s Save start >>", fid + 1, path);
    std::string out = plat_format("//----- FILE NAME = %s ------------------\r\n\r\n<FMT-1>\r\n", path);
    int level = 0;
    unit_vars uv(prj, fid);
    for (int i = 0; i < p->line_count[fid] && p->cmd_tab[fid]; i++) {
        const pu_cmd *c = p->cmd_tab[fid][i];
        if (!c)
            continue;
        bool off = (c->flags & PU_CMD_COMMENTOUT) != 0;
        // Commented-out lines neither open nor close an indent level.
        if (!off && closes_block(c->cmd_id) && level > 0)
            level--;
        int bad = 0;
        std::string line = line_out(prj, c, level, uv, i, &bad);
        if (bad) {
            Kprintf("    !! file %s : step %d property %d cannot be written : %s", path, i + 1, bad,
                    line.c_str());
            API_err_beep();
            return -1;
        }
        out += line + "\r\n";
        if (!off && opens_block(c->cmd_id))
            level++;
    }
    // The old file is kept with the ".old" extension; see save_text_file.
    if (save_text_file(path, out, ".old") != 0) {
        Kprintf("    !! file %s : could not write", path);
        API_err_beep();
        return -1;
    }
    API_set_pu_prog_file(prj, fid, path);
    API_get_fstamp(path, &p->prog_stamps[fid]);
    Kprintf("    Save pu no.=%d no. of commands = %d OK", fid + 1, p->line_count[fid]);
    return 0;
}

int API_save_undo_cmd(int prj, int fid, int first, int count, const char *path) {
    FILE *f = path ? plat_fopen(path, "wb") : nullptr;
    if (!f) {
        Kprintf("   Can not save undo_file %s ", path ? path : "");
        return -1;
    }
    unit_vars uv(prj, fid);
    bool ok = true;
    for (int i = first < 0 ? 0 : first; i < first + count; i++) {
        const pu_cmd *c = line_at(prj, fid, i);
        if (!c)
            break;
        std::string l = line_out(prj, c, 0, uv, i) + "\r\n";
        // Once a write fails, ok stays false but the remaining lines are still written; the result
        // only reports the failure.
        ok = ok && fwrite(l.data(), 1, l.size(), f) == l.size();
    }
    ok = fclose(f) == 0 && ok;
    if (!ok) {
        Kprintf("   Can not save undo_file %s ", path);
        return -1;
    }
    return 0;
}

// Inserts up to count lines from an undo file, each one after the line restored before it. It
// returns how many were restored.
int API_restore_undo_cmd(int prj, int fid, int line, int count, const char *path) {
    prj_blk *p = prog_block(prj, fid);
    FILE *f = p && path ? plat_fopen_plain(path) : nullptr;
    if (!f)
        return -1;
    ensure_pu_tab(p, fid);
    reader r{prj, fid, path};
    int at = line < 0 ? 0 : line;
    int restored = 0;
    std::string text;
    for (int k = 0; k < count && read_line(f, &text); k++) {
        if (p->line_count[fid] >= PROG_LINE_MAX) {
            Kprintf(kSizeOver, PROG_LINE_MAX);
            break;
        }
        pu_cmd *c = nullptr;
        // The insert position is the step for definitions. Messages show the table's line count
        // where a file line number would be.
        parse_result res = parse_plain(r, text, at, p->line_count[fid], &c);
        // Unlike a file load, an undefined keyword skips only its own line. A rejected value or a
        // full table stops the restore.
        if (res == PARSE_EMPTY || res == PARSE_UNDEFINED)
            continue;
        if (res != PARSE_OK) {
            API_free_a_cmd(c);
            break;
        }
        // put_line_at gives the index the line went to, so the next line goes directly after it.
        at = put_line_at(p, fid, at, c) + 1;
        restored++;
    }
    fclose(f);
    return restored;
}

void init_prog_file_tab(int prj) {
    prj_blk *p = prj_block(prj);
    if (p)
        memset(p->prog_files, 0, sizeof p->prog_files);
}

void free_prog_file_tab(int prj) {
    // Frees the program file entry of every program slot in the project.
    for (int i = 0; i < PRJ_PU_MAX; i++)
        API_free_a_prog_file_tab(prj, i);
}

void API_free_a_prog_file_tab(int prj, int fid) {
    prj_blk *p = prog_block(prj, fid);
    if (p)
        k_free_ptr((void **)&p->prog_files[fid]);
}
