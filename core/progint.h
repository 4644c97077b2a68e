// Internal helpers shared by the command tables and the program files.
#ifndef PROGINT_H
#define PROGINT_H

#include "tvxcore.h"

#include <string>

// The project block when the project exists and fid is a slot 0..63.
prj_blk *prog_block(int prj, int fid);
// Line of a slot, null outside the lines.
pu_cmd *line_at(int prj, int fid, int line);
// Allocates the slot's command table when it has none.
void ensure_pu_tab(prj_blk *p, int fid);
// Inserts a line at line (clamped to 0..count), moving later lines down;
// the line, or -1 (logged) when the table is full.
int put_line_at(prj_blk *p, int fid, int line, pu_cmd *cmd);
// 1 when the argument's value is a text (not a value area).
bool arg_holds_text(const pu_cmd_arg *a);
// Text of argument i, "" when it has none or holds a value area.
const char *arg_text(const pu_cmd *c, int i);
// 1 when argument 0 (quotes stripped) equals name without regard to case.
bool first_arg_is(const pu_cmd *c, const char *name);
// A line made from an edited command, registering what it defines.
pu_cmd *make_cmd_line(int prj, int fid, int line, edit_cmd *edit);

// A variable definition's value argument: creates the project variable
// name of dtype with n elements (text types: room for the text) holding
// values (one pair of quotes stripped; a comma list for the other types)
// and gives the argument the same values.
void def_var_arg(int prj, pu_cmd_arg *a, const char *name, int dtype, int n, const char *values,
                 const char *caption);
// Registers the PU, label, subroutine or message variable that a line of
// cmd_id defines under text (quotes stripped); false when the name exists.
bool register_definition(int prj, int fid, int line, int cmd_id, const char *text,
                         const char *mvar_caption);
// Shared rules of the line writer and reader.
std::string unquoted_text(const char *text);

#endif
