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
/* Counters of heap requests (k_malloc, k_calloc, k_realloc, API_malloc,
   API_realloc) and releases, for tests. */
TVX_API void k_heap_counts(int64_t *allocs, int64_t *frees);
/* Test seam: the next count heap requests of k_malloc, k_calloc and
   k_realloc fail; retries pause pause_ms meanwhile (< 0: the normal pause). */
TVX_API void k_heap_test_fail(int count, int pause_ms);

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

/* Data type ids (the index in the type table). 0..19 are the types of
   properties, constants and variables; 20..34 the SECS-II item names. */
enum {
    DT_CHAR = 0, DT_INT8 = 1, DT_UINT8 = 2, DT_INT16 = 3, DT_UINT16 = 4,
    DT_INT32 = 5, DT_UINT32 = 6, DT_INT64 = 7, DT_UINT64 = 8, DT_FLOAT = 9,
    DT_DOUBLE = 10, DT_BOOLEAN = 11, DT_STRING = 12, DT_STRLIST = 13,
    DT_T_DATA = 14, DT_FILE = 15, DT_EXPRESSION = 16, DT_JUDGE = 17,
    DT_SMSG = 18, DT_SMSGID = 19, DT_L = 20, DT_B = 21, DT_BOOL = 22,
    DT_A = 23, DT_J = 24, DT_S1 = 25, DT_S2 = 26, DT_S4 = 27, DT_S8 = 28,
    DT_U1 = 29, DT_U2 = 30, DT_U4 = 31, DT_U8 = 32, DT_F = 33, DT_D = 34
};
#define DT_COUNT 35
/* Value area of CHAR and STRING, terminating zero included. */
#define DT_TEXT_AREA 256
/* Size of an out buffer of data_to_string. */
#define DT_TEXT_OUT 256
#define DT_HASH_SIZE 16
#define DT_NAME_WIDTH 16

/* One element of a STRLIST value area: the size of the text block and the
   k_malloc'd block holding the text in double quotes. */
typedef struct strlist_elem {
    int32_t size;
    char *text;
} strlist_elem;

/* Record of a data type name in dt_hash_tab (same slot in dt_info_tab). */
typedef struct dt_info {
    int id;
    int name_len;
    int length;
} dt_info;

TVX_API extern char *dt_hash_tab[DT_HASH_SIZE];
TVX_API extern dt_info dt_info_tab[DT_HASH_SIZE];
/* id -> slot in dt_hash_tab, 0xFFFF when free. */
TVX_API extern uint16_t dt_hash_tab_index[DT_HASH_SIZE];

TVX_API int init_dt_hash_tab(void);   /* 0, or -1 when a name cannot be entered */
TVX_API void term_dt_hash_tab(void);

TVX_API int API_get_data_type_id(const char *name);   /* 0..34, -1 unknown */
TVX_API int get_dt_length(int id);                    /* 0 outside 0..20 */
TVX_API int API_get_dt_length(int id);
TVX_API const char *API_get_dt_name(int id);          /* "" outside 0..20 */
TVX_API int API_get_dtype_name(int id, char *out);    /* 0, or -1 with out "" */
TVX_API int API_char_type_check(int id);              /* 0 character type, else 1 */
TVX_API int API_icode_to_dtype(int code);
TVX_API const char *get_cond_str(int i);
TVX_API int get_cond_code(const char *text);

/* Value areas. A text store never writes past the type's text capacity
   (DT_TEXT_AREA for CHAR and STRING, the type length otherwise). */
TVX_API void *make_data_area(int type, int count);
TVX_API int make_data_value(int type, const char *text, void *area, int i);
TVX_API int copy_data(int type, void *area, const void *value, int i);
TVX_API int get_a_data(int type, const void *value, void *out);
TVX_API void copy_BE_LE(int type, void *dst, const void *src, int n);
/* out holds DT_TEXT_OUT bytes. */
TVX_API int data_to_string(int type, char *out, const void *value);
TVX_API int string_to_data(int type, void *value, const char *text);
TVX_API int API_string_to_data(int type, void *value, const char *text);
TVX_API int API_set_item_data_blk(const char *text, void *out, int code, int size);
TVX_API int API_ck_item_data_type(int item_type, int var_type, const char *name);

/* Date and time text; out needs strlen(pattern) + 1 bytes. */
struct plat_time;
TVX_API void FormatDateTime(char *out, const char *pattern);
TVX_API void FormatDateTimeExt(char *out, const char *pattern);
/* The same over a given time. */
TVX_API void format_date_time_at(char *out, const char *pattern, const struct plat_time *t);
TVX_API void format_date_time_ext_at(char *out, const char *pattern, const struct plat_time *t);

TVX_API void API_timer_start(void);
/* out gets "    ===> label : time = seconds"; holds strlen(label) + 64 bytes. */
TVX_API void API_timer_stop(const char *label, char *out);
TVX_API void API_beep(int count, int ms);
TVX_API void API_err_beep(void);
TVX_API void hex_dump(const char *title, const void *data, int n);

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
