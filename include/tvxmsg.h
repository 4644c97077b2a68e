// Window and thread message numbers between the libraries and the GUI.
#ifndef TVXMSG_H
#define TVXMSG_H

// Window messages (WM_USER + 1000 upward).
#define WM_REPORT_FILE       2025
#define WM_EXEC_END          2027
#define WM_CONSOLE_REQ       2030
#define WM_PANEL_APPLY_FLAGS 2031
#define WM_ERR_POPUP         2036
#define WM_EXEC_ERROR        2040   // to the main window
#define WM_PANEL_LINE        2040   // to a run panel
#define WM_TRIGGER_MET       2042
#define WM_MANIF_CANCEL      2049
#define WM_MANIF_REQ         2055
#define WM_COMM_TEST_DONE    2056
#define WM_T3_TIME           2057
#define WM_MEMO_TEXT         2058
#define WM_HSMS_STATE        2059
#define WM_LINE_BYTE         2060
#define WM_PRJ_CREATE        2061
#define WM_STOP_REQUEST      2062
#define WM_FILE_SET_EXT      2063
#define WM_SORT_TEXTFILE     2064

// Thread messages.
#define TM_MANIF_REPLY       2055
#define TM_PRJ_CREATE_DONE   2061
#define TM_LOG_TEXT          3024
#define TM_LOG_END           3027
#define TM_LOG_CLEAR         3028
#define TM_LOG_TEXT_KEEP     3029

// Inside the communication driver.
#define TM_DRV_WAKE          4024
#define TM_DRV_RECORD        28672
#define TM_DRV_TICK          28673
#define TM_DRVLOG_STOP       28674
#define TM_T3_DISPLAY        28675

#endif
