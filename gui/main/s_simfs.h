// The form style that the main window imposes on the program's windows.
#ifndef S_SIMFS_H
#define S_SIMFS_H

// The main window's form-style byte := style; every window of TformInfo's
// window list gets that style.
void SetAllFormStyle(int style);

#endif
