// tvxcomm: the SECS-I / HSMS communication driver.
// Every export is C linkage; strings are Shift-JIS.
#ifndef TVXCOMM_H
#define TVXCOMM_H

#include "tvxtypes.h"
#include "tvxmsg.h"

#include <stdarg.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifndef TVX_API
#define TVX_API TVX_EXPORT
#endif

/* ==== Driver interface and request queue =============================== */

/* ==== Communication definition file ==================================== */

/* ==== Channel configuration and setting flags ========================== */

/* ==== Traffic log and driver log thread ================================ */

/* CH_LOG switch: on, every traffic entry also goes to "ch%d_log.log". */
TVX_API int TVX_set_ch_log_flag(int on);   /* returns on */
TVX_API int TVX_get_ch_log_flag(void);
/* Title, then rows of 16 bytes "%04x : " "%02x " with "- " after the
   eighth byte, to the system log. */
TVX_API void E_hex_dump(const char *title, const void *data, int length);
/* Formats the text and discards it; kept for callers that expect it. */
TVX_API void L_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
TVX_API void ClosePrintfLog(void);

#ifdef __cplusplus
}
#endif

#endif
