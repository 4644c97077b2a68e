// Window messages between the program's own windows.
#ifndef TVX_GUI_GUIMSG_H
#define TVX_GUI_GUIMSG_H

#define WM_LOG_NEWFILE 2033   // to the log window: wParam 0 go ahead / 1 cancelled, lParam new name
#define WM_LOG_STOP    2034   // to the log window: end both log threads
#define WM_LOG_TAKEN   2035   // taken by the log window and ignored
#define WM_PRJ_CLOSED  2041   // to the main window: the configuration window closed (wParam project id)

#define WM_FORM_SETUP     2024   // to a run panel: wParam project id
#define WM_FORM_CLOSE     2027   // to a program editor: close as the Close button does
#define WM_SCHE_RUN_STATE 2031   // to a scenario-test window: wParam = lParam = 1 or 0
#define WM_ITEM_CHANGED   2033   // to a value editor: wParam the item's new data, lParam its length
#define WM_CMDTREE_SHOW   2037   // to a command palette: taken and ignored
#define WM_PROP_ITEM      2048   // to the window that asked for an item pick: read the pick now
#define WM_MSGTREE_SHOW   2053   // to a message-tree window: wParam the msgtree_show record (tvxmsgtree.h)
#define WM_ENGINE_REQUEST 2055   // broker to run panel: wParam kind, lParam the ui_request
#define WM_DIALOG_REQ     2055   // broker to a request dialog: wParam slot, lParam the ui_request
#define WM_PRJ_CLOSE_NEXT 2062   // run panel to the main window while it closes all

#endif
