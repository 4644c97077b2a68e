// tvxcore: core runtime, data model, message, program and project files.
// Every export is C linkage; strings are Shift-JIS.
#ifndef TVXCORE_H
#define TVXCORE_H

#include "tvxtypes.h"
#include "tvxmsg.h"

#include <stdarg.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TVX_API TVX_EXPORT

/* ==== Memory and the log hand-off ===================================== */

TVX_API extern tvx_thid K_LogThr;
TVX_API extern int result_disp_flag;
TVX_API extern int platform;
TVX_API extern int max_msg_size;
TVX_API extern int max_buf_size;

TVX_API void *k_malloc(int size);
TVX_API void *k_calloc(int size);
TVX_API void *k_realloc(void *block, int size);
TVX_API void k_free(void *block);
TVX_API void **k_free_ptr(void **block);
TVX_API void x_free_mem(void *block);
TVX_API void API_ck_realloc(void **block, int *capacity, int need);
TVX_API void *API_malloc(int size);
TVX_API void *API_realloc(void *block, int size);
TVX_API void API_free(void *block);
TVX_API void X_MemoryStatus(void);
TVX_API void PrintMalloc(void);
TVX_API int API_set_max_msg_size(int n);
TVX_API int API_get_max_msg_size(void);

TVX_API tvx_thid set_log_THID(tvx_thid thread_id);
TVX_API tvx_thid get_log_THID(void);
TVX_API int API_set_platform(int flag);
TVX_API int API_get_platform(void);
TVX_API tvx_hwnd API_set_hMain(tvx_hwnd window);
TVX_API void Kprintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
TVX_API void Tprintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
TVX_API void output_log_msg(char *text);
TVX_API void ClearLog(void);
TVX_API void ShowMsg(const char *format, ...) __attribute__((format(printf, 1, 2)));

/* ==== Shift-JIS text and field helpers ================================= */

/* ==== Name hash tables ================================================= */

/* ==== Data types, values and conversion ================================ */

/* ==== Property definitions ============================================= */

/* ==== Constant definitions ============================================= */

/* ==== Command definitions and the edited command ======================= */

/* ==== Projects and the project table =================================== */

/* ==== Program units, labels and subroutines ============================ */

/* ==== Variables and the variable definition file ======================= */

/* ==== Message definition table and message variables =================== */

/* ==== Message items and the encoded message ============================ */

/* ==== Identifying a received message =================================== */

/* ==== Message definition buffer ======================================== */

/* ==== Message compiler and compiled message file ======================= */

/* ==== Message files: load, append, save, sort ========================== */

#ifdef __cplusplus
}
#endif

#endif
