// Shared by the scenario-test units: the context lock and look-up.
#ifndef SCENARIO_H
#define SCENARIO_H

#include "exec_int.h"
#include "tvxplat.h"

#define SCN_PU 31               // the pseudo program unit of the scenario test
#define SCN_NAME_MAX 1023       // names and expressions
#define SCN_OPERAND_MAX 255     // comparison operands
#define SCN_TEXT_MAX 8191       // formatted texts

// Holds the lock of the contexts, the pool and the receive words. A
// waiting thread keeps serving sends to its windows.
class scn_guard {
public:
    scn_guard();
    ~scn_guard();
    scn_guard(const scn_guard &) = delete;
    scn_guard &operator=(const scn_guard &) = delete;
};

// The context of a project id, null when none.
sblk *scn_ctx(int prj);
// A text that is too long for its buffer: logged, false.
bool scn_fits(const char *what, const char *text, size_t max);
// Grows a CHAR or STRING variable's area to n + 1 bytes when smaller and
// stores the n bytes and a zero.
void scn_store_text(var_info *v, const char *text, size_t n);
// The variable of PU 31 by name, null when none.
var_info *scn_var(int prj, const char *name);
// The PU-31 text of a text, trimmed and without one pair of double quotes.
std::string scn_unquote(const std::string &text);

// Splits a condition "left op right" (parts trimmed): the operator code
// 0 "<", 1 "<=", 2 "=", 3 ">=", 4 ">", 5 "<>", or -1.
int scn_split_condition(const char *cond, std::string *left, std::string *right);

#endif
