// What the program editor's tests share: a program with every kind of line
// the editor's grid draws differently, and its message file.
#ifndef GUI_PREDIT_FIXTURE_H
#define GUI_PREDIT_FIXTURE_H

namespace guitest {

const char *const kEditMessages = "ARE_YOU_THERE S1F1 W\n\\\nON_LINE_DATA S1F2 E\n<L\n>\n\\\n";

const char *const kShowcaseProgram =
    "DEF_PU  main, \"test unit\", @error\n"
    "LABEL  top, \"start\"\n"
    "    set             @n, 1, \"count\"\n"
    "    if              @n, =, 1\n"
    "      beep            1000, 100, 1\n"
    "    endif\n"
    "**    beep            2000, 100, 1\n"
    "// a comment line long enough to spill over into the second and third columns of the grid\n"
    "    goto            top\n";

}  // namespace guitest

#endif
