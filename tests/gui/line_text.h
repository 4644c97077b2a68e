// A program line as the core holds it, in one comparable text: the
// command's name, then each property's text and value kind.
#ifndef GUI_LINE_TEXT_H
#define GUI_LINE_TEXT_H

#include "tvxcore.h"

#include <cstring>
#include <string>
#include <vector>

namespace guitest {

// "NAME text/kind, text/kind ..."; "<none>" when there is no such line.
inline std::string LineText(int prj, int pu, int index) {
    edit_cmd c;
    memset(&c, 0, sizeof c);
    if (API_get_cmd_pu_tab(prj, pu, index, &c) != 0)
        return "<none>";
    char name[TVX_CMD_NAME_SIZE] = {};
    API_get_cmd_name(c.cmd_id, name);
    std::string out = name;
    for (int i = 0; i < c.prp_qty; i++)
        out += std::string(i ? ", " : " ") + (c.prp[i].text ? c.prp[i].text : "") + "/" +
               std::to_string(c.prp[i].ref_kind);
    API_free_edit_cmd(&c);
    return out;
}

// Every line of a program unit's program.
inline std::vector<std::string> ProgramText(int prj, int pu) {
    std::vector<std::string> out;
    for (int i = 0; i < API_get_cmd_qty(prj, pu); i++)
        out.push_back(LineText(prj, pu, i));
    return out;
}

}  // namespace guitest

#endif
