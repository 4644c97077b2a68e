// The reduction shared by the queue evaluator and the compiled evaluator,
// and the operand helpers both use.
#ifndef CALC_QUEUE_H
#define CALC_QUEUE_H

#include "exec_int.h"

#include <string>

enum qe_kind : uint8_t { QE_VALUE, QE_BINARY, QE_PLACE, QE_FUNC };

struct qentry {
    uint8_t kind;
    int opid;
    double v;
};

// Reduces n entries (a postfix list) to one value; -1 after the error
// report when the list cannot be reduced or an operation fails.
int reduce_queue(int prj, int pu, qentry *q, int n, double *out);
// Element index of a numeric variable as a double; false after the
// data type or array access error.
bool load_var_element(int prj, int pu, var_info *rec, int index, double *out);
// Decimal reading: sign, digits, fraction, exponent; no hexadecimal.
double read_decimal(const char *s);
// "name" or "name[expr]": false when the brackets are not one pair at the end.
bool split_indexed(const char *text, std::string *name, std::string *index, bool *indexed);
// Resolves an operand text by name in the PU's view, with its index
// evaluated; range_check refuses an index past the count. 0 or -1.
int resolve_operand(int prj, int pu, const char *text, int *ix, int *index, bool range_check);

#endif
