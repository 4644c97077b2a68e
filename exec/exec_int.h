// Engine internals shared by the units of tvxexec.
#ifndef EXEC_INT_H
#define EXEC_INT_H

#include "tvxexec.h"

#include <string.h>

#include <string>

#define PRJ_CTX_ROWS 9          // calculator context rows (project ids 0..8)
#define CALC_SLOTS 64           // postfix tokens of one parse
#define CALC_LEVELS 8           // nesting levels of the compiled evaluator (each
                                // evaluates on a copy on its own stack frame)
#define CALC_TEXT_MAX 255       // bytes of an expression text

// ---- Run-time view of a variable -------------------------------------------

// CHAR, STRING
inline bool is_text_type(int dtype) { return dtype == DT_CHAR || dtype == DT_STRING; }
// CHAR, STRING, STRLIST
inline bool is_str_type(int dtype) { return is_text_type(dtype) || dtype == DT_STRLIST; }
// CHAR .. DOUBLE, BOOLEAN
inline bool is_numeric_type(int dtype) {
    return (dtype >= DT_CHAR && dtype <= DT_DOUBLE) || dtype == DT_BOOLEAN;
}

// The run-time area of a variable and how many elements it holds (bytes
// for CHAR and STRING), bounded by the area actually allocated.
struct var_view {
    var_info *rec = nullptr;
    int dtype = -1;
    char *area = nullptr;
    int count = 0;      // elements; CHAR and STRING: bytes of the area
    int elen = 1;       // bytes of one element (1 for CHAR and STRING)
};
bool var_runtime(var_info *rec, var_view *out);
// The array index check of XAPI_check_array_index on a view already
// looked up: false after the array access error.
bool check_view_index(int prj, int pu, const var_view &v, int byte_offset);
// The variable by scoped slot in a program unit's view of a project
// block; null when none.
inline var_info *var_in_view(const prj_blk *p, int pu, int ix) {
    if (ix == -1 || pu < 0 || pu >= PRJ_PU_MAX)
        return nullptr;
    return var_info_of(p, pu, ix);  // get_var_info_ptr_by_x's answer
}
inline var_info *var_by_ix(int prj, int pu, int ix) {
    return prj >= 0 && prj < PRJ_TAB_SIZE ? var_in_view(prj_tab[prj], pu, ix) : nullptr;
}
// Bytes of one element of a data type as var_runtime counts them (1 for
// CHAR and STRING, a pair for STRLIST).
extern int elem_len_tab[DT_COUNT];
int elem_len_other(int dtype);
inline int elem_len_of(int dtype) {
    return dtype >= 0 && dtype < DT_COUNT ? elem_len_tab[dtype] : elem_len_other(dtype);
}
// The address of element index of a variable when the element lies
// within the values the record holds (the count var_runtime gives); null
// otherwise, and the caller takes the checked path with its reports.
inline char *quick_elem(const var_info *rec, int index) {
    if (!rec || !rec->xvalue || index < 0)
        return nullptr;
    char *area = (char *)rec->xvalue;
    if (is_text_type(rec->dtype))
        return index < rec->xsize ? area + index : nullptr;
    int elen = elem_len_of(rec->dtype);
    if (index >= rec->count || (int64_t)(index + 1) * elen > rec->xsize)
        return nullptr;
    return area + (size_t)index * (size_t)elen;
}
// A name whose look-up key is the name itself upper-cased: letters,
// digits, "_", "@" and "#", shorter than the names a table keeps.
bool is_plain_var_name(const char *name);
// Scoped slot of a name that is_plain_var_name accepts in a program unit's
// view, as src_prj_var_ix finds it (-1 when none). The slot found for a
// name is remembered per thread, and the memo is used only while the table
// still holds that name there.
int plain_var_ix(int prj, int pu, const char *name);
// The same for any name: -1 as well for a name that is not plain.
int found_plain_var_ix(int prj, int pu, const char *name);
// Position of an ASCII byte in a Shift-JIS text, never the second byte of
// a two-byte character; npos when absent. sjis_rfind: the last one.
size_t sjis_find(const std::string &s, char c, size_t from = 0);
size_t sjis_rfind(const std::string &s, char c);
// An owned copy (tvxcore's heap) of a text.
char *dup_text(const std::string &s);
// Two texts equal without regard to ASCII case (Shift-JIS pairs exact).
bool same_text_nocase(const char *a, const char *b);

// ---- Numbers ----------------------------------------------------------------

// The low 64 bits of the value truncated toward zero; NaN and infinities
// give 0. Defined for every double.
uint64_t dbl_to_bits64(double v);
int32_t dbl_to_int32(double v);
// Element i of a numeric area as a double; false for a non-numeric type.
// Inline: every operand of every expression goes through it.
inline bool load_number(int dtype, const void *area, int i, double *out) {
    const unsigned char *p = (const unsigned char *)area;
    switch (dtype) {
    case DT_CHAR:
    case DT_UINT8: *out = p[i]; return true;
    case DT_INT8: *out = (int8_t)p[i]; return true;
    case DT_INT16: { int16_t v; memcpy(&v, p + 2 * i, 2); *out = v; return true; }
    case DT_UINT16: { uint16_t v; memcpy(&v, p + 2 * i, 2); *out = v; return true; }
    case DT_INT32:
    case DT_BOOLEAN: { int32_t v; memcpy(&v, p + 4 * i, 4); *out = v; return true; }
    case DT_UINT32: { uint32_t v; memcpy(&v, p + 4 * i, 4); *out = v; return true; }
    case DT_INT64: { int64_t v; memcpy(&v, p + 8 * i, 8); *out = (double)v; return true; }
    case DT_UINT64: { uint64_t v; memcpy(&v, p + 8 * i, 8); *out = (double)v; return true; }
    case DT_FLOAT: { float v; memcpy(&v, p + 4 * i, 4); *out = v; return true; }
    case DT_DOUBLE: { double v; memcpy(&v, p + 8 * i, 8); *out = v; return true; }
    default: return false;
    }
}
// Stores v into a numeric element by data type (integers by their low
// bits, FLOAT rounded); false for a type that takes no number. DOUBLE and
// an INT32 in range inline, the rest in store_number_other.
bool store_number_other(int dtype, void *dst, double v);
inline bool store_number(int dtype, void *dst, double v) {
    if (dtype == DT_DOUBLE) {
        memcpy(dst, &v, 8);
        return true;
    }
    if (dtype == DT_INT32 && v > -2147483649.0 && v < 2147483648.0) {
        // Truncated toward zero within the type: the low bits as below.
        int32_t x = (int32_t)v;
        memcpy(dst, &x, 4);
        return true;
    }
    return store_number_other(dtype, dst, v);
}
// Element index of a numeric variable as a double when it lies within
// the values the record holds; false otherwise, and the caller takes the
// checked path.
__attribute__((always_inline)) inline bool quick_number(const var_info *rec, int index,
                                                       double *out) {
    if (!rec || !is_numeric_type(rec->dtype))
        return false;
    const char *p = quick_elem(rec, index);
    return p && load_number(rec->dtype, p, 0, out);
}
// Operator (opid 0..15) and function (16..26) semantics. Binary: -1 after
// the division error report, else 0.
int calc_binary(int prj, int pu, int opid, double a, double b, double *r);
// "%" on the operands truncated to 32 bits; false for a divider of 0.
inline bool calc_remainder(double a, double b, double *r) {
    // Within 32 bits the truncation is the plain conversion.
    bool small = a > -2147483649.0 && a < 2147483648.0 && b > -2147483649.0 && b < 2147483648.0;
    int32_t A = small ? (int32_t)a : dbl_to_int32(a), B = small ? (int32_t)b : dbl_to_int32(b);
    if (B == 0)
        return false;
    *r = (B == -1) ? 0.0 : (double)(A % B);
    return true;
}
double calc_function(int opid, double x);
// opid of an operator or function token, 0x60 for a placeholder.
int token_opid(const char *tok);

// ---- Calculator contexts ------------------------------------------------------

struct calc_slot {
    char *text;         // token text, owned (kind 1: borrowed)
    uint8_t kind;
    int avail;          // kind 1: bytes of the borrowed text's area
};

struct cblk;

struct calc_ctx {
    int check_only;
    calc_slot ring[CALC_SLOTS];       // postfix list of the last parse
    int head, tail, count;
    int entries;                      // tokens of the last parse
    int error;
};

// Moves a context's list aside for a nested parse and puts it back at the
// end of the scope (what the nested parse left is freed first).
class ring_aside {
public:
    explicit ring_aside(calc_ctx *c);
    ~ring_aside();
    ring_aside(const ring_aside &) = delete;
    ring_aside &operator=(const ring_aside &) = delete;

private:
    calc_ctx *c_;
    calc_slot saved_[CALC_SLOTS];
    int head_, tail_, count_, entries_;
};

// Contexts by project and PU; get_ctx creates a missing one.
extern calc_ctx *ctx_tab[PRJ_CTX_ROWS][PRJ_PU_MAX];
inline bool ctx_slot_ok(int prj, int pu) {
    return prj >= 0 && prj < PRJ_CTX_ROWS && pu >= 0 && pu < PRJ_PU_MAX;
}
calc_ctx *make_ctx(int prj, int pu);
inline calc_ctx *get_ctx(int prj, int pu) {
    if (ctx_slot_ok(prj, pu) && ctx_tab[prj][pu])
        return ctx_tab[prj][pu];
    return make_ctx(prj, pu);
}
bool get_calc_ctx(int prj, int pu);                 // true when it existed
void reset_calc_ctx(int prj, int pu);
void free_calc_ctx(int prj, int pu);
void clear_ring(calc_ctx *c);
// The calculator error routine: reports text (engine error report unless
// check-only), resets the context, logs the calc error line; -1.
int calc_error(int prj, int pu, const char *text);

// Queue evaluation of the context's list into a result of the data type.
int calc_eval_postfix(int prj, int pu, int dtype, void *result);
int calc_eval_expr(int prj, int pu, const char *var_text);
// Operand text "name" or "name[expr]": element address and data type;
// avail (when given) gets the bytes from the address to the end of the
// text area (CHAR, STRING) or of the element's text block (STRLIST).
int calc_get_operand(int prj, int pu, const char *text, void **addr, int *dtype,
                     int *avail = nullptr);
// The value of an index expression, -1 on failure (the list of the
// context is the same afterwards).
int calc_int_value(int prj, int pu, const char *text, int *out);

// ---- Compiled expressions -----------------------------------------------------

struct centry {
    void *reserved;
    uint8_t opid;
    uint8_t dtype;
    int32_t var_ix;     // scoped slot, -1 none
    double value;
    cblk *index;        // name[expression]
};
struct cblk {
    uint8_t level;
    uint8_t count;
    centry *entries;
    bool postfix;       // an ordinary postfix list: one value left by a stack
    bool chain;         // a value, then pairs of a value and a binary operator
};

int do_hcacl_setup(int prj, int unused, const char *text, cblk **out);
int do_hcalc_go(int prj, int pu, calc_ctx *ctx, int level, int dtype, const cblk *blk,
                void *result);
void free_cblk(cblk *blk);

// ---- Services -----------------------------------------------------------------

int exec_error(int prj, int pu, const char *text);
void trace_step(prj_blk *blk, int pu);
inline pu_run_rec *run_rec(prj_blk *blk, int pu) {
    if (!blk || pu < 0 || pu >= PRJ_PU_MAX)
        return nullptr;
    return blk->pu_run[pu];
}
void set_cmd_result(prj_blk *blk, int prj, int pu, int code, char *text);
void panel_print(prj_blk *blk, const char *text);
void array_access_error(int prj, int pu, const char *var_name, int index);
std::string pu_name_of(int prj, int pu);
std::string prj_name_of(prj_blk *blk);

// ---- Arguments of the current line --------------------------------------------

// The variable of argument j of the PU's current line and the element
// index this step computed for it; false when the argument names none.
bool arg_var(int prj, int pu, int j, var_view *v, int *index);
// The text of argument j: a literal's text (unquote: without one pair of
// enclosing double quotes), or the text of a CHAR, STRING or STRLIST
// element read within its area; false when there is none.
bool arg_text(int prj, int pu, void **argv, int j, std::string *out, bool unquote = true);
// The value of a numeric argument (a literal or a variable element) by its
// data type; false when it has none.
bool arg_int(int prj, int pu, void **argv, int j, int64_t *out);
// Stores a 32-bit result into a numeric element by the variable's data
// type (64-bit types get the pattern with a zero high half, FLOAT and
// DOUBLE the value); false for a type that takes no number.
bool store_int32(int dtype, void *dst, int32_t v);
// Argument j as the text variable a command writes: CHAR, STRING or
// STRLIST; any other is refused with a log line naming the command.
bool text_target(int prj, int pu, int j, const char *cmd, var_view *v, int *index);
// Stores a text result into argument j's variable: a STRLIST at its
// element, any other text variable at the start of its area (re-allocated
// to the text); false (logged) for a variable that is not a text one.
bool store_text_result(int prj, int pu, int j, const char *cmd, const char *text);
// Bytes of text (len bytes) that fit in max bytes without cutting a
// two-byte character.
size_t sjis_fit(const char *text, size_t len, size_t max);

// Arguments of the current line (PU thread). The line's own text of
// argument j, quotes stripped ("" for a number literal).
std::string line_arg_text(prj_blk *blk, int pu, int j);
// A numeric argument's value, dflt when it has none.
int arg_int_or(int prj, int pu, void **argv, int j, int dflt);
// Stores a 32-bit result into argument j's variable element; false when
// argument j is no numeric variable.
bool arg_store_int(int prj, int pu, int j, int32_t value);

// ---- Report file and open-file slots (report.cpp) ---------------------------------

// Appends a record of a message sent (direction 1) or received (0) to the
// project's report file, when it has one.
void write_report_record(int prj, int pu, const smsg_info *m, int ch, int direction);
// Closes an open-file slot of a project (FCLOSE and the project's end): the
// file is closed under the slot's mutex and, when it is the report file,
// reporting ends. The fclose result, or -1 when the slot holds no file or
// its mutex could not be had.
int fopen_slot_close(int prj, int slot);
// The definition that describes a message: a defined message itself, a
// message variable's held definition; null when none.
const smsg_info *msg_definition(int prj, int pu, const smsg_info *m);
// The bytes of one element of an item of a definition, by name (when
// given) or by position from 1, as an item read gives them: 4 for a list
// (its count), else the format's element size; 1 when there is no such item.
int item_element_bytes(const smsg_info *def, int pos, const char *name);

// ---- Format-text builder -------------------------------------------------------

// Builds the text of a format and a comma list of variables into out
// (size bytes, always terminated); 0, or -1 when a variable is missing.
int make_format_text(int prj, int pu, const char *format, const char *args, char *out,
                     int size);

// ---- Execution control and preparation -------------------------------------------

// Starts the thread of a PU whose record is set up; 0 or -1.
int start_pu_thread(int prj, prj_blk *blk, int pu);
// Element index the current step computed for argument j (PU thread).
int step_elem_index(int j);
// What a step worked out for its line, kept by the program unit's own
// thread: the element index of each argument; the variable a plain name in
// the first argument was found as, with its data type; or the element of
// the first argument's variable when it lay within the values, with the
// variable's data type. The library is never loaded at run time, so the
// thread's block is reached without a call; the block is all zeros until
// the thread's first step (no initialiser, so no per-access check either).
struct step_scratch {
    int elem[EDIT_CMD_PRP_MAX];
    pu_cmd *line;           // null until the thread's first step
    int arg0_ix;
    int arg0_dtype;
    char *arg0_elem;
    const prj_blk *blk;     // the unit the thread runs
    int pu;
};
extern __thread step_scratch step_tls __attribute__((tls_model("initial-exec")));
// The variable (scoped slot) that the current step found the plain name
// of line's first argument as, -1 when it found none that way.
inline int step_arg0_var_ix(const pu_cmd *line) {
    const step_scratch &s = step_tls;
    return line && s.line == line ? s.arg0_ix : -1;
}
// The data type of that variable as the step found it: false when the step
// found none that way.
inline bool step_arg0_dtype(const pu_cmd *line, int *dtype) {
    const step_scratch &s = step_tls;
    if (!line || s.line != line || s.arg0_ix == -1)
        return false;
    *dtype = s.arg0_dtype;
    return true;
}
// A PU counts as running while its status says so or its thread has not
// yet ended.
bool pu_is_running(prj_blk *blk, int pu);
// The line at the PU's program counter, null past the table.
inline pu_cmd *current_line(prj_blk *blk, int pu) {
    pu_run_rec *r = run_rec(blk, pu);
    if (!r || r->fid >= PRJ_PU_MAX || !blk->cmd_tab[r->fid] || r->pc >= blk->line_count[r->fid])
        return nullptr;
    return blk->cmd_tab[r->fid][r->pc];
}
// The line a command procedure runs for: the line its step resolved when
// the calling thread runs unit pu of blk (the counter has not moved since),
// else the line at the unit's counter.
inline pu_cmd *step_line(prj_blk *blk, int pu) {
    const step_scratch &s = step_tls;
    if (s.line && s.blk == blk && s.pu == pu)
        return s.line;
    return current_line(blk, pu);
}
// Gives a PU's local variables their initial run-time values.
void setup_pu_local_values(int prj, int pu);
// Frees what preparation made in every argument of every line.
void free_prepared_values(prj_blk *blk);

// Condition compare of operands ia and ib by the code in argument ic:
// 1 true, 0 false, -1 error.
int eval_condition(int prj, int pu, int fid, void **argv, int ia, int dtype, int ic, int ib);
// Whether a comparison's sign satisfies a condition code (0 "<", 1 "<=",
// 2 "=", 3 ">=", 4 ">", 5 "<>").
inline bool relation_holds(int code, int sign) {
    switch (code) {
    case 0: return sign < 0;
    case 1: return sign <= 0;
    case 2: return sign == 0;
    case 3: return sign >= 0;
    case 4: return sign > 0;
    case 5: return sign != 0;
    default: return false;
    }
}
// Data type of the variable named by operand a of the current line, -1.
int condition_dtype(int prj, prj_blk *blk, int pu);
// Pushes the return address and moves to the subroutine of argument j: 1, -1.
int push_call_stack(int prj, int fid, int pu, void **argv, int j);
int hcalc_get_value(int prj, int pu, pu_cmd_arg *a, int *out);

// SWITCH stack (64 levels): push 0, or -1 when full or sw_id is no SWITCH
// command; pop 0 or -1 when empty; match 0 when the top entry has that
// SWITCH id and an equal value (names without regard to case).
int switch_push(prj_blk *blk, int pu, int sw_id, int case_id, uint32_t value, const char *name);
int switch_pop(prj_blk *blk, int pu);
int switch_match(prj_blk *blk, int pu, int sw_id, uint32_t value, const char *name);
// From start: the first line of the CASE id, CASE_END or ELSE_CASE (find
// case), or the first CASE_END (skip block); nested SWITCH blocks are
// passed over whole. 0 with the line, -1 at the end of the file.
int find_case(prj_blk *blk, int fid, int pu, int case_id, int start, int *found);
int skip_block(prj_blk *blk, int fid, int pu, int start, int *found);
// Copies size (1, 2 or 4) bytes of a message's header from offset into the
// variable named by the target argument's text; 0 or -1.
int get_header_field_to_var(int prj, prj_blk *blk, int pu, int fid, void **argv, int msg_arg,
                            int target_arg, int offset, int size);
// The send/receive notice to the dialog broker (kind 15).
void notify_comm_event(int prj, int pu, int ch, int direction, int stream, int function);
// "!! prj=..., pro=..., pu=... pc=... : error ..." shown and logged.
void show_cmd_error(int prj, prj_blk *blk, int fid, int pu, const char *text);
int hcalc_set_value(int prj, int pu, int fid);

// ---- Points where the channel, mailslot and wait-hook units join --------------------

void rcv_clear_tables();
// Stops the receive service of a channel the ending project opened.
void rcv_stop_channel(int ch);
void close_project_mailslots(prj_blk *blk);
// Releases the project's wait-message hook.
void wait_hook_release(int prj);
// Frees the mutexes MAKE_MUTEX made for the project (project end).
void free_user_mutexes(prj_blk *blk);

// Compares a stored received message with the project's trigger and, on a
// match, sends the armed window its message; 0 when it was sent, else -1.
// def_slot: the message's definition (PU-local ones with the top bit).
int check_wait_msg(int prj, int pu, int def_slot, const unsigned char *msg, int msg_len);

#endif
