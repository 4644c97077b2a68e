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

/* Character classes: 0 when the byte belongs to the class, else 1. */
TVX_API int n_ck(int c);
TVX_API int a_ck(int c);
TVX_API int an_ck(int c);
TVX_API int an_at_ck(int c);
TVX_API int x_ck(int c);
TVX_API int atx(int c);
TVX_API int ck_term(int c);
TVX_API int ck_special_ch(int c);
/* 1 for a Shift-JIS lead byte, else 0. */
TVX_API int kanji_ck(int c);

/* Case, trimming and copying. */
TVX_API int lower_to_upper(int c);
TVX_API int upper_to_lower(int c);
TVX_API void lower_to_upper_str(char *s);
TVX_API void upper_to_lower_str(char *s);
TVX_API void to_upper(char *dst, const char *src);
TVX_API void to_lower(char *dst, char *src);
TVX_API void trim_leader(char *s);
TVX_API void trim_trail(char *s);
TVX_API char *trim(char *s);
TVX_API void cut_space(char *s, int n);
TVX_API void name_cpy(char *dst, const char *src, int n);
TVX_API void exp_str(char *s, int n);
TVX_API void space_pad(char *s, int n);
TVX_API void cut_newline(char *s);
TVX_API char *strip_double_quote(char *s);
/* s needs room for two more bytes. */
TVX_API char *double_quoted_str(char *s);
TVX_API char *strcpy_woff(char *dst, const char *src);
TVX_API char *ck_char(const char *s, int c);
TVX_API char *scan_char(const char *s, int c);
TVX_API void change_char(char *s, int from, int to);
TVX_API int separate_str(char *s, char *left, char *right, int c);
TVX_API void get_file_name(char *dst, const char *src);
TVX_API void get_ext_name(char *dst, const char *src);
TVX_API void change_byte_order(void *dst, const void *src, int n);
TVX_API void API_memcpy(void *dst, const void *src, int n);
TVX_API char *API_strip_double_quote(char *s);

/* Numbers. */
TVX_API int s_atoi(const char *s);
TVX_API int API_atoi(const char *s);
TVX_API int s_atox(char *s);
TVX_API int s_atobool(const char *s);
/* out8: 8 bytes, big-endian. */
TVX_API void s_a8toi(unsigned char *out8, const char *s);
TVX_API void s_shift_r_4(unsigned char *buf, int n);
/* stream * 256 + function, or -1. */
TVX_API int get_sxfy_from_str(const char *s, int *stream, int *function);
TVX_API int a3toi(const char *s);
TVX_API int a2toi(const char *s);
TVX_API int x2toi(const char *s);

/* Field splitters: items[0..max_items-1] receive k_malloc'd fields of at
   most max_len bytes; the result is the number stored. The line may be
   changed (a comment start is overwritten). */
TVX_API int get_field_item(char *line, char **items, const char *separators,
                           int max_items, int max_len);
TVX_API int get_field_item_v(char *line, char **items, const char *separators,
                             int max_items, int max_len);
TVX_API int get_msg_field_item(char *line, char **items, const char *separators,
                               int max_items, int max_len);
TVX_API int get_field_item_c(char *line, char **items, const char *separators,
                             int max_items, int max_len);
TVX_API int get_field_item_common(int mode, char *line, char **items,
                                  const char *separators, int max_items,
                                  int max_len);
TVX_API int API_get_field_item_common(int mode, char *line, char **items,
                                      const char *separators, int max_items,
                                      int max_len);
TVX_API int get_str_field_item(int flag, char *line, char **items,
                               const char *separators, int max_items,
                               int max_len);
TVX_API void free_item_mem(char **items, int count);

/* Escapes (dst may equal src; dst needs 4 bytes per source byte + 1). */
TVX_API int API_str_encode(char *dst, const char *src);
TVX_API int API_str_decode(char *dst, const char *src);
/* In place; path is a buffer of at least 256 bytes. */
TVX_API void API_encode_file_name(char *path);
TVX_API void API_decode_file_name(char *path);

/* Files. */
TVX_API int API_ck_file_exist(const char *path);
TVX_API int API_rename_file(const char *path, const char *ext);

/* Checks for the editors. */
TVX_API int API_examine_str_var(const char *name);
TVX_API int API_ck_file_name_var(const char *text);
TVX_API int API_get_edit_head(const char *line, char *name, char *sxfy,
                              char *w, char *e);
TVX_API int API_get_edit_item(const char *line, char *code, char *count,
                              char *name, char *value, int *indent);
TVX_API void API_divide_string_3(const char *text, int w, int width1,
                                 int width2, int width3, char *part1,
                                 char *part2, char *part3);
TVX_API void API_set_debug(int flag);

/* ==== Name hash tables ================================================= */

/* Open-addressing table of slots, each null or a k_calloc'd record of
   width bytes that starts with the normalised name. */
TVX_API int make_hash_size(int n);
/* Insert: the new record's slot, or -1 when full (no duplicate check). */
TVX_API int get_hash(const char *name, int width, char **slots, int size);
/* Find: the slot holding the normalised name, or -1. */
TVX_API int src_hash(const char *name, int width, char **slots, int size);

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
