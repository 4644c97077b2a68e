// Window messages between the program's own windows.
#ifndef TVX_GUI_GUIMSG_H
#define TVX_GUI_GUIMSG_H

#define WM_FORM_SETUP  2024   // set-up of a run panel (wParam project id) or an editor
#define WM_LOG_NEWFILE 2033   // to the log window: wParam 0 go ahead / 1 cancelled, lParam new name
#define WM_LOG_STOP    2034   // to the log window: end both log threads
#define WM_LOG_TAKEN   2035   // taken by the log window and ignored
#define WM_PRJ_CLOSED  2041   // to the main window: the configuration window closed (wParam project id)
#define WM_PRJ_CLOSE_NEXT 2062  // to the main window: a panel went while close-all runs

#endif
