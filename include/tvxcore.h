// tvxcore: core runtime, data model, message, program and project files.
// Every export is C linkage; strings are Shift-JIS.
#ifndef TVXCORE_H
#define TVXCORE_H

#include "tvxtypes.h"
#include "tvxmsg.h"

#include <stdarg.h>

#ifdef __cplusplus
#include <atomic>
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
/* The log thread cleared only while it is thread_id, in one step: 0 when
   cleared, -1 when another thread (or none) is registered. */
TVX_API int clear_log_THID(tvx_thid thread_id);
TVX_API int API_set_platform(int flag);
TVX_API int API_get_platform(void);
TVX_API tvx_hwnd API_set_hMain(tvx_hwnd window);
/* The window given to API_set_hMain, null when none. */
TVX_API tvx_hwnd get_hMain(void);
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

/* Escape table lookups: byte -> letter, letter -> byte; -1 when absent. */
TVX_API int API_ck_dflt_esc(int c);
TVX_API int API_get_esc_char(int c);
/* Escapes (dst may equal src; dst needs 4 bytes per source byte + 1).
   Result: the length written. */
TVX_API int API_str_encode(char *dst, const char *src);
TVX_API int API_str_decode(char *dst, const char *src);
/* In place; path is a buffer of at least 256 bytes. Encoding returns -1 and
   leaves the path alone when the result would exceed 255 bytes; else 0. */
TVX_API int API_encode_file_name(char *path);
TVX_API int API_decode_file_name(char *path);

/* Files. */
TVX_API int API_ck_file_exist(const char *path);
TVX_API int API_rename_file(const char *path, const char *ext);

/* Checks for the editors. */
TVX_API int API_examine_str_var(const char *name);
TVX_API int API_ck_file_name_var(const char *text);
/* Buffer sizes (with the zero) for the editor line parsers; longer
   fields are a syntax error. value holds 8 * max_msg_size bytes. */
#define TVX_EDIT_NAME_SIZE 64
#define TVX_EDIT_SXFY_SIZE 32
#define TVX_EDIT_FLAG_SIZE 2
#define TVX_EDIT_CODE_SIZE 16
#define TVX_EDIT_COUNT_SIZE 32
#define TVX_EDIT_INDENT_SIZE 256
#define TVX_DIVIDE_PART_SIZE 256
/* name TVX_EDIT_NAME_SIZE, sxfy TVX_EDIT_SXFY_SIZE, w and e
   TVX_EDIT_FLAG_SIZE. 0, or -1. */
TVX_API int API_get_edit_head(const char *line, char *name, char *sxfy,
                              char *w, char *e);
/* indent receives the leading blanks as text. 0, 1 (A/J value not one
   quoted text), 255 (syntax). */
TVX_API int API_get_edit_item(const char *line, char *code, char *count,
                              char *name, char *value, char *indent);
/* The item row the message-file editor makes of an item's fields
   ("<code[count] name=value>" after the indent; without "=" when the value
   is empty). Its length, or -1 when it does not fit in size bytes. */
TVX_API int API_make_edit_item(const char *indent, const char *code, const char *count,
                               const char *name, const char *value, char *out, int size);
/* Each part buffer holds TVX_DIVIDE_PART_SIZE bytes. */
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
   (DT_TEXT_AREA for CHAR and STRING, the type length otherwise) and never
   splits a two-byte character. A count below 1 makes one element. */
TVX_API void *make_data_area(int type, int count);
TVX_API int make_data_value(int type, const char *text, void *area, int i);
TVX_API int copy_data(int type, void *area, const void *value, int i);
/* A text is copied up to its type's capacity: out holds DT_TEXT_AREA bytes. */
TVX_API int get_a_data(int type, const void *value, void *out);
TVX_API void copy_BE_LE(int type, void *dst, const void *src, int n);
/* out holds DT_TEXT_OUT bytes; the result is the text's length. */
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

/* Definition file reader shared by the constant, property, command,
   variable and message-variable readers. Lines of at most DEF_LINE_MAX
   bytes (CR LF or LF) are trimmed and split with get_field_item; lines
   without items (empty, comment) are skipped. */
#include <stdio.h>
#define DEF_LINE_MAX 16384
#define DEF_ITEM_MAX 256

typedef struct def_file {
    FILE *fp;
    char *path;                     /* k_malloc'd whole path, for fault lines */
    int line_no;                    /* number of the current line, from 1 */
    int max_items;                  /* at most DEF_ITEM_MAX */
    const char *separators;
    int n;                          /* items of the current line */
    char *item[DEF_ITEM_MAX];       /* k_malloc'd fields of the current line */
    char line[DEF_LINE_MAX + 1];    /* the current line, trimmed, no line end */
    char work[DEF_LINE_MAX + 1];    /* the splitter's copy */
} def_file;

/* Opens path for reading; null, with errno, when it cannot be opened or is
   a folder (EISDIR) (nothing logged). */
TVX_API def_file *def_file_open(const char *path, const char *separators, int max_items);
/* Next line with items: 1; end of file: 0; a line longer than DEF_LINE_MAX
   or a read error: -1 after logging it (a read error with the file's whole
   path and the reason). */
TVX_API int def_file_next(def_file *df);
/* 1 when item i exists and equals word without regard to case. */
TVX_API int def_file_kw(const def_file *df, int i, const char *word);
/* 1 when the line is "$end" (any case). */
TVX_API int def_file_is_end(const def_file *df);
/* 1 for a block head NAME = TYPE { (exactly four items); with a non-null
   type the third item must equal it without regard to case. */
TVX_API int def_file_is_head(const def_file *df, const char *type);
/* Logs format (holding one %d for the line number), then "[内容] : %s"
   with content, or with the line when content is null. */
TVX_API void def_file_error(const def_file *df, const char *format, const char *content);
/* Frees the current items, closes the file and frees df (null is ignored). */
TVX_API void def_file_close(def_file *df);

#define PROP_MAX 64
#define PROP_NAME_WIDTH 32
#define PROP_CAP_MAX 16             /* caption slots (CAP0: .. CAP15:) */
#define PROP_RANGE_LIST_MAX 16

/* range_f bits */
#define PRP_RANGE_LIST 0x01         /* set: list of values; clear: low..high */
#define OPT_EXPRESSION 0x02
#define OPT_VARIABLE 0x04
#define OPT_LAST_OUTPUT 0x08

/* Value kinds of a command's property argument (get_prp_ref_kind). */
#define REF_LITERAL 0
#define REF_EXPRESSION 2
#define REF_VARIABLE 4
#define REF_NAME 16                 /* PU, label or subroutine name */
#define REF_MSG_NAME 32
#define REF_ITEM_NAME 64
#define REF_MSG_ID 128

typedef struct prop_info {
    uint8_t dtype;
    uint8_t prop_id;
    uint8_t range_f;
    uint8_t const_id;               /* always 0 */
    char *name;
    char *caption;
    int32_t num;                    /* 2 for a pair, n for a list, 0 without range */
    void *val;                      /* range values, or null */
    void *dflt;                     /* one-element default, or null */
    char **cap;                     /* PROP_CAP_MAX caption slots, or null */
} prop_info;

TVX_API extern char *prop_hash_tab[PROP_MAX];
TVX_API extern prop_info *prop_info_tab[PROP_MAX];
TVX_API extern uint16_t prop_id_tab[PROP_MAX];       /* id -> slot, 0xFFFF */

/* Named property ids, -1 when the file lacks them. */
TVX_API extern int p_pu_name_id, p_label_id, p_sub_name_id, p_expre_id,
    p_psmsg_id, p_piname_id, p_psmsgid_id, p_vdata, p_data, p_data_type,
    p_condition, p_comment, p_color;

TVX_API void init_prop_hash_tab(void);
/* Reads the property file; 0 good, -1 bad (every property freed). */
TVX_API int read_prop_def_file(const char *path);
/* Frees every property, tracing the slots to "abc.log". */
TVX_API void free_all_property_tab(void);

TVX_API int src_prop_ix(const char *name);           /* slot or -1 */
TVX_API int src_prop_id(const char *name);           /* id or -1 */
TVX_API int API_get_prop_id(const char *name);
TVX_API prop_info *get_prop_info(int id);            /* null for an unused id */
TVX_API int get_prop_dtype(int id);                  /* -1 for an unused id */
/* out: TVX_PROP_NAME_SIZE bytes. */
#define TVX_PROP_NAME_SIZE PROP_NAME_WIDTH
TVX_API int API_get_prop_name(int id, char *out);
TVX_API int get_prp_id_by_dtype(int dtype);          /* 0 when none */

/* 0 yes, -1 no. */
TVX_API int API_check_generic_prp(int id);
TVX_API int API_check_expres_prp(int id);
TVX_API int API_check_smsg_prp(int id);
TVX_API int API_check_item_name_prp(int id);
TVX_API int API_check_smsgid_prp(int id);
TVX_API int get_prp_ref_kind(int id, int dflt);

TVX_API int API_ck_enum_prp(int id);
TVX_API const char *API_get_prop_enum_name(int id, int i);
TVX_API int API_get_prop_enum_val(int id, const char *text);

/* value: the value at its type's width, or the text for text types.
   out of API_get_prop_cap holds the longest caption + 1 and at least 64
   bytes; prop_cap_len gives the exact need. */
TVX_API void API_get_prop_cap(char *out, int id, const void *value);
TVX_API int prop_cap_len(int id, const void *value);
TVX_API int API_get_prp_index(int id, const void *value);
/* Choice i of a range: list[i] or low + i, stored at the type's width in
   out (8 bytes, cleared first); 0, or -1 without such a choice. */
TVX_API int API_get_real_val_for_prp_index(int id, int i, void *out);
/* The same into *block re-allocated to 8 bytes (size 8); text types: the
   first range text (size = its length + 1). */
TVX_API int API_get_prp_value_from_index(int id, int i, void **block, int *size);
TVX_API int API_set_prp_value(int id, void **block, int *size, const char *text);
TVX_API int API_chk_prp_value(int id, const void *value);
/* out: 64 bytes + 24 per list value suffice. */
TVX_API int API_get_prp_range_str(int id, char *out);

/* ==== Constant definitions ============================================= */

#define CONST_MAX 128
#define CONST_NAME_WIDTH 32

typedef struct const_info {
    uint8_t dtype;
    uint8_t const_id;
    char *name;
    char *caption;
    void *val;                      /* one-element value area */
} const_info;

TVX_API extern char *const_hash_tab[CONST_MAX];
TVX_API extern const_info *const_info_tab[CONST_MAX];
TVX_API extern uint16_t const_id_tab[CONST_MAX];     /* id -> slot, 0xFFFF */

/* Reads the constant file after clearing the tables; 0 good, -1 bad. */
TVX_API int read_const_def_file(const char *path);
/* Writes the constants as a variable definition file ("PCONST.TMP"); 0, or
   -1 with a scratch file that cannot be made or written logged with its
   whole path and the reason. */
TVX_API int make_const_var_file(const char *tmp_path, const char *const_path);
TVX_API int src_const_ix(const char *name);          /* slot or -1 */
TVX_API int get_const_dtype(int id);                 /* -1 for an unused id */
TVX_API const_info *get_const_info(const char *name);
/* Copies the named constant into element i of area; -1 (logged) when it is
   unknown or not of type dtype. */
TVX_API int copy_const_value(const char *name, int dtype, void *area, int i);
TVX_API void free_all_const_tab(void);
TVX_API void print_const_tab(void);

/* ==== Command definitions and the edited command ======================= */

#define CMD_MAX 256
#define CMD_NAME_WIDTH 32
#define CMD_PRP_MAX 64
#define CMD_CHAP_MAX 32
#define CMD_SECT_MAX 32
#define CMD_NO_CHAP 255             /* chapter / section id outside any */
#define CMD_KIND_COMMAND 1
#define CMD_KIND_CUSTOM 2
#define CMD_TYPE_NONE 255           /* no editor kind */
#define M_WIN_COUNT 32

/* Editor kinds (cmd_type). */
enum {
    M_WIN_INT, M_WIN_INT_LIT, M_WIN_INT_VAR, M_WIN_STR, M_WIN_STR_LIT,
    M_WIN_STR_VAR, M_WIN_FLO, M_WIN_FLO_LIT, M_WIN_FLO_VAR, M_WIN_VAR,
    M_WIN_VAR_LMT, M_WIN_VAR_LIST, M_WIN_STRLIST, M_WIN_EXPRESSION,
    M_WIN_PU_NAME, M_WIN_LABEL, M_WIN_SUBROUTINE, M_WIN_FORMAT, M_WIN_SMSG,
    M_WIN_SMSG_VAR, M_WIN_SMSG_DEF, M_WIN_SMSG_ID, M_WIN_ISET_LIST,
    M_WIN_P_VDATA, M_WIN_P_DATA, M_WIN_NUM_VAR, M_WIN_FILE_ANY,
    M_WIN_FILE_REP, M_WIN_FILE_PRJ, M_WIN_FILE_EXE, M_WIN_AREA, M_WIN_COLOR
};
/* Name of an editor kind, null outside 0..31. */
TVX_API const char *get_m_win_name(int kind);

typedef struct cmd_prp {
    uint8_t flags;                  /* the number on the line; nonzero: a value is required */
    uint8_t prop_id;
    uint8_t val_var_flag;           /* 0 value, 4 text (variable or message name) */
    uint8_t cmd_type;               /* editor kind, CMD_TYPE_NONE */
    char *prp_name;
    char *prop_capt;
    int32_t length;                 /* bytes of data */
    void *data;                     /* value area or text, or null */
} cmd_prp;

typedef struct cmd_info {
    char *class_name;
    char *caption;
    char *name;
    uint8_t kind;                   /* CMD_KIND_... */
    uint8_t cmd_id;
    uint8_t chap_id;
    uint8_t sect_id;
    int32_t prp_qty;
    cmd_prp *prp[CMD_PRP_MAX];
    char *function;                 /* engine procedure name */
    int32_t argn;
    uint8_t arg[CMD_PRP_MAX];       /* property index of each argument */
} cmd_info;

typedef struct cmd_chap {
    char *name;
    uint8_t chap_id;
    uint8_t sect_qty;
    uint8_t kind;
    char *sect_name[CMD_SECT_MAX];
    uint16_t sect_cmd_qty[CMD_SECT_MAX];
    uint8_t sect_kind[CMD_SECT_MAX];
    uint8_t top_cmd_id[CMD_SECT_MAX];
} cmd_chap;

TVX_API extern char *cmd_hash_tab[CMD_MAX];
TVX_API extern cmd_info *cmd_info_tab[CMD_MAX];
TVX_API extern uint16_t cmd_id_tab[CMD_MAX];         /* id -> slot, 0xFFFF */
TVX_API extern cmd_chap *cmd_chap_tab[CMD_CHAP_MAX];

/* Structural command ids, -1 when the command file lacks them. */
TVX_API extern int c_def_pu, c_subr, c_def_var, c_def_msg_var, c_label_id,
    c_jump_id, c_cjump_id, c_expression_id, c_call_id, c_ifcall_id,
    c_elsecall_id, c_sw_var_id, c_sw_msgid_id, c_sw_msgname_id,
    c_case_var_id, c_case_msgid_id, c_case_msgname_id, c_case_end_id,
    c_other_case_id, c_if_id, c_elseif_id, c_else_id, c_endif_id,
    c_put_item_s, c_put_item_p, c_get_item_s, c_get_item_p, c_add_msg_item,
    c_def_msg, c_desig_recv, c_else_case, c_comment, c_break;

TVX_API void init_cmd_hash_tab(void);
/* mode CMD_KIND_COMMAND or CMD_KIND_CUSTOM; 0 good, -1 bad (the chapters
   and every command freed). A good command file sets the structural ids. */
TVX_API int read_cmd_def_file(const char *path, int mode);
TVX_API void setup_struct_cmd_id(void);
TVX_API void free_all_command_tab(void);
TVX_API void free_all_chapter_tab(void);

TVX_API int src_cmd_id(const char *name);            /* slot or -1 */
TVX_API cmd_info *get_cmd_info(int id);              /* null for an unused id */
TVX_API int API_get_cmd_id_by_name(const char *name);
/* Output sizes, terminator included: a command name needs
   TVX_CMD_NAME_SIZE bytes, a caption TVX_CMD_CAPTION_SIZE (a longer
   caption is cut at a character's end). */
#define TVX_CMD_NAME_SIZE CMD_NAME_WIDTH
#define TVX_CMD_CAPTION_SIZE 256
TVX_API int API_get_cmd_name(int id, char *out);
TVX_API int API_get_cmd_caption(int id, char *out);
TVX_API int API_get_cmd_prp_qty(int id);
/* Command class table (0..21); 0 when the command is in the class. */
TVX_API int API_check_cmd_id(int cls, int id);
TVX_API int API_get_ck_type_from_cmdid(int id, int *flag);
/* Attribute byte (flags) of property n of a command; 0 when undefined. */
TVX_API int API_get_prp_attr(int id, int n);

/* out: a text of the entry's length, or a value (8 bytes) */
TVX_API int API_get_cmd_prp_val(int id, int i, void *out, prop_info **prop, int *kind);
/* Buffers of at least 256 bytes (the longer caption or value text + 1). */
TVX_API int API_get_cmd_prp_info(int id, int i, char *caption_out, char *text_out);
/* Text of a command's property value; needs prp_value_text_len bytes. */
TVX_API void prp_value_text(const cmd_prp *e, char *out);
TVX_API int prp_value_text_len(const cmd_prp *e);

TVX_API void print_command_tab(void);
TVX_API void print_chaper_section(void);

/* The command being edited (one line of a program). */
#define EDIT_CMD_PRP_MAX 24

typedef struct edit_prp {
    uint8_t prop_id;
    uint8_t ref_kind;               /* REF_... */
    uint8_t dtype;
    uint8_t cmd_type;               /* editor kind */
    int32_t text_size;              /* capacity of text */
    char *text;
    int32_t data_size;              /* capacity of data */
    void *data;
    int32_t count;                  /* string list of a variable definition */
    int32_t *len_list;
    char **str_list;
} edit_prp;

typedef struct edit_cmd {
    uint8_t kind;                   /* check type */
    uint8_t cmd_id;
    int16_t attr;                   /* kept for the program editor */
    uint8_t prp_qty;
    edit_prp prp[EDIT_CMD_PRP_MAX];
} edit_cmd;

/* Fills edit with the command's defaults; 0, or -1 (logged, edit cleared)
   for an unused id or a command of more than EDIT_CMD_PRP_MAX properties. */
TVX_API int API_get_edit_cmd_info(int id, edit_cmd *edit);

/* ==== Projects and the project table =================================== */

#include <stdio.h>

/* Project ids: the table has 16 slots; projects that run use 0..7, the
   GUI's editing projects 8..15. */
#define PRJ_TAB_SIZE 16
#define PRJ_RUN_MAX 8
#define PRJ_PU_MAX 64          /* program units and program files */
#define PRJ_LAB_MAX 1024
#define PRJ_SUBR_MAX 1024
#define PRJ_VAR_MAX 16384      /* every variable table */
#define PRJ_MSG_MAX 8192       /* message tables */
#define PRJ_FOPEN_MAX 64       /* open-file and mailslot slots */
#define PRJ_MUTEX_MAX 64       /* MAKE_MUTEX numbers 0..63 */
#define PRJ_CH_MAX 9           /* channels 0..8 */
#define PRJ_NAME_WIDTH 32      /* key width of PU, label, subroutine, variable names */
#define PRJ_ID_FREE 0xFFFF     /* free entry of an id map */

/* Last-write time of a file, nanoseconds (plat_file_mtime_ns). */
typedef int64_t tvx_ftime;

struct plat_mutex;
struct pu_cmd;      /* a command line of a program file */
struct smsg_info;   /* a message definition or message variable */
struct pu_run_rec;  /* the engine's run record of a program unit */
struct pu_info;
struct var_info;

/* One open project. */
typedef struct prj_blk {
    std::atomic<uint32_t> end_thread;   /* engine: bit 1 while the project-end thread runs */
    uint32_t mode;              /* 1 MANUAL, 0 AUTO */
    int32_t exec_side;          /* "$SIDE" of the project file */
    tvx_hwnd panel_window;      /* run panel */
    int32_t panel_trace;        /* nonzero: the engine traces every step */
    char *project_name;
    char *project_file;
    char *msg_file;
    tvx_ftime msg_stamp;        /* compiled message file when loaded */
    int32_t pu_count;
    char *pu_name[PRJ_PU_MAX];  /* engine's PU names for error boxes */
    int32_t pu_file_ix[PRJ_PU_MAX];
    int32_t prog_file_count;
    char *prog_files[PRJ_PU_MAX];
    tvx_ftime prog_stamps[PRJ_PU_MAX];
    /* 1: the slot's file did not load with the project (its name is kept,
       its table is empty) until a load of the slot goes through */
    uint8_t prog_unloaded[PRJ_PU_MAX];
    uint8_t channel;            /* "$CHNO" */

    /* program units: id map, name hash, records by hash slot */
    uint16_t *pu_id_tab;
    char **pu_hash_tab;
    struct pu_info **pu_info_tab;
    int32_t subr_count;
    uint16_t *subr_id_tab;
    char **subr_hash_tab;
    struct pu_info **subr_info_tab;
    int32_t lab_count;
    uint16_t *lab_id_tab;
    char **lab_hash_tab;
    struct pu_info **lab_info_tab;

    /* project-global variables */
    uint16_t *var_id_tab;
    char **var_hash_tab;
    struct var_info **var_info_tab;
    /* PU-local template (not bound to a PU yet) */
    uint16_t *lvar_id_tab;
    char **lvar_hash_tab;
    struct var_info **lvar_info_tab;
    /* per-PU local variables: arrays of PRJ_PU_MAX table pointers */
    uint16_t **pu_lvar_id_tab;
    char ***pu_lvar_hash_tab;
    struct var_info ***pu_lvar_info_tab;

    /* message table (PRJ_MSG_MAX once allocated) and per-PU local tables */
    int32_t msg_capacity;
    uint16_t *smsg_id_tab;
    char **smsg_hash_tab;
    struct smsg_info **smsg_info_tab;
    uint16_t *lsmsg_id_tab[PRJ_PU_MAX];
    char **lsmsg_hash_tab[PRJ_PU_MAX];
    struct smsg_info **lsmsg_info_tab[PRJ_PU_MAX];

    /* command tables of the program files */
    int32_t line_count[PRJ_PU_MAX];
    int32_t cur_line[PRJ_PU_MAX];         /* -1 for none */
    struct pu_cmd **cmd_tab[PRJ_PU_MAX];  /* 8192 lines each */

    /* engine run state */
    std::atomic<uint32_t> run_state;      /* 2 running, 1 stopped */
    /* engine: threads that may still touch the block (program units, the
       end thread, a starter); the block is not freed while nonzero */
    std::atomic<int32_t> live_threads;
    struct pu_run_rec *pu_run[PRJ_PU_MAX];
    uint16_t ch_open[PRJ_CH_MAX];

    /* open-file slots */
    char *fopen_name[PRJ_FOPEN_MAX];
    FILE *fopen_file[PRJ_FOPEN_MAX];
    struct {
        int32_t slot;                     /* open-file slot of the report file */
        FILE *stream;                     /* null while the project has none */
    } report_file;
    struct plat_mutex *fopen_mutex[PRJ_FOPEN_MAX];

    /* open-mailslot slots */
    char *msopen_name[PRJ_FOPEN_MAX];
    intptr_t msopen_handle[PRJ_FOPEN_MAX];  /* 0 when free */
    struct plat_mutex *msopen_mutex[PRJ_FOPEN_MAX];

    tvx_hwnd ch_window;         /* engine: window of the project's channels */
    int32_t side;               /* API_set_side */
    int32_t resp_mode;          /* API_set_resp */

    /* engine: the mutexes MAKE_MUTEX made, by number; freed at the end of
       every run */
    struct plat_mutex *user_mutex[PRJ_MUTEX_MAX];
} prj_blk;

TVX_API extern prj_blk *prj_tab[PRJ_TAB_SIZE];

/* Every operation takes the project id first and fails on a free slot or
   an id outside 0..PRJ_TAB_SIZE-1. */
TVX_API void API_init_prj_info(void);
TVX_API int API_get_free_prj_id(void);               /* lowest free 0..7, -1 */
TVX_API void API_set_prj_busy(void);
TVX_API prj_blk *API_allocate_prj_blk(int prj);      /* null for a bad id */
TVX_API prj_blk *API_allocate_prj_smsg_blk(int prj);
/* 0, or -1 (logged) while a thread of the project lives or is starting:
   the block stays. A free slot: 0. */
TVX_API int API_free_project(int prj);
TVX_API void API_set_chno(int prj, int ch);
TVX_API int API_get_chno(int prj);
/* Names are copied out into buffers of at least 256 bytes. */
TVX_API void API_set_smsg_file_name(int prj, const char *name);
TVX_API int API_get_smsg_file_name(int prj, char *out);
TVX_API void API_set_project_name(int prj, const char *name);
TVX_API int API_get_project_name(int prj, char *out);
TVX_API int API_get_pu_name_by_id(int prj, int id, char *out);
TVX_API int API_get_puid_by_name(int prj, char *name);
TVX_API int API_get_free_puid(int prj);
TVX_API int API_set_pu_name(int prj, int id, char *name);
TVX_API int API_set_pu_prog_file(int prj, int i, const char *name);
TVX_API int API_set_prog_file(int prj, int i, const char *name);
TVX_API void API_set_prog_name(int prj, int i, const char *name);
TVX_API int API_get_pu_prog_file(int prj, int pu, char *out);
TVX_API int API_get_prog_file(int prj, int i, char *out);
TVX_API int API_get_prog_name(int prj, int i, char *out);
TVX_API void API_del_pu_prog_file(int prj, int i);
TVX_API void API_set_side(int prj, int side);
TVX_API void API_set_resp(int prj, int mode);
TVX_API void API_set_exec_side(int prj, int side);
TVX_API int API_get_exec_side(int prj);
TVX_API int API_get_prj_mode(int prj);
TVX_API int API_src_prjid_by_file_name(const char *path);
TVX_API int API_any_active_project(void);
TVX_API int API_ck_prj_update(int prj);

/* ==== Program units, labels and subroutines ============================ */

/* One symbol: a program unit, a label or a subroutine. */
typedef struct pu_info {
    uint8_t flags;
    uint16_t id;
    char *name;                 /* owned, without double quotes */
    uint16_t owner_file;        /* PU: program file; label/subroutine: PU */
    uint16_t owner_step;        /* line of the defining command */
} pu_info;
typedef pu_info lab_info;
typedef pu_info subr_info;

/* Names passed as char* lose their surrounding double quotes in place. */
TVX_API int init_pu_hash_tab(int prj);
TVX_API int init_lab_hash_tab(int prj);
TVX_API int init_subr_hash_tab(int prj);
TVX_API int get_prj_new_pu_id(int prj, const char *name);
TVX_API int get_prj_new_lab_id(int prj, const char *name);
TVX_API int get_prj_new_subr_id(int prj, const char *name);
TVX_API int API_src_prj_pu_ix(int prj, char *name);     /* hash slot, -1 */
TVX_API int API_src_prj_lab_ix(int prj, char *name);
TVX_API int API_src_prj_subr_ix(int prj, char *name);
TVX_API int API_src_prj_pu_id(int prj, char *name);     /* id, -1 */
TVX_API int API_src_prj_lab_id(int prj, char *name);
TVX_API int API_src_prj_subr_id(int prj, char *name);
TVX_API int API_make_prj_a_pu(int prj, int id, char *name, int owner_file, int owner_step);
TVX_API int API_make_prj_a_lab(int prj, int pu, char *name);
TVX_API int API_make_prj_a_subr(int prj, int pu, char *name);
TVX_API int reg_prj_pu_hash(int prj, int id, char *name, const pu_info *rec);
TVX_API int reg_prj_lab_hash(int prj, int id, char *name, const lab_info *rec);
TVX_API int reg_prj_subr_hash(int prj, int id, char *name, const subr_info *rec);
/* out: TVX_PU_NAME_SIZE bytes (the name is cut at a character's end). */
#define TVX_PU_NAME_SIZE 256
TVX_API int API_get_pu_name(int prj, int id, char *out);
TVX_API int API_get_lab_name(int prj, int id, char *out);
TVX_API int API_get_subr_name(int prj, int id, char *out);
TVX_API int API_set_pu_owner(int prj, int owner_file, int owner_step, char *name);
TVX_API int API_set_lab_owner(int prj, int owner_file, int owner_step, char *name);
TVX_API int API_set_subr_owner(int prj, int owner_file, int owner_step, char *name);
TVX_API int API_get_pu_owner(int prj, int *owner_file, int *owner_step, int id);
TVX_API int API_get_lab_owner(int prj, int *owner_file, int *owner_step, int id);
TVX_API int API_get_subr_owner(int prj, int *owner_file, int *owner_step, int id);
TVX_API int API_get_lab_owner_by_ix(int prj, int *owner_file, int *owner_step, int slot);
TVX_API int API_get_subr_owner_by_ix(int prj, int *owner_file, int *owner_step, int slot);
TVX_API void delete_a_pu(int prj, char *name);
TVX_API void delete_a_lab(int prj, char *name);
TVX_API void delete_a_subr(int prj, char *name);
TVX_API int term_pu_tab(uint16_t *idmap, pu_info **records, char **hash, int n);
TVX_API int term_lab_tab(uint16_t *idmap, lab_info **records, char **hash, int n);
TVX_API int term_subr_tab(uint16_t *idmap, subr_info **records, char **hash, int n);
TVX_API void term_def_pu_info(int prj);
TVX_API void term_def_lab_info(int prj);
TVX_API void term_def_subr_info(int prj);
TVX_API void term_prj_pu_info(int prj);
TVX_API void term_prj_lab_info(int prj);
TVX_API void term_prj_subr_info(int prj);

/* ==== Variables and the variable definition file ======================= */

#define VAR_SCOPE_LOCAL 0x80000000u
#define VAR_SCOPE_SYSTEM 0x40000000u
#define VAR_SCOPE_MASK 0xC0000000u
#define VAR_IX_MASK 0x3FFF
#define VAR_PROP_INVALID 255
#define VAR_ARRAY_MAX 16384     /* largest "size:" of the definition file */

/* One variable. */
typedef struct var_info {
    uint8_t prop_id;            /* property kind; VAR_PROP_INVALID when invalidated */
    uint8_t const_flag;         /* read in the constant pass */
    uint8_t attr;
    uint8_t dtype;
    int32_t id;                 /* scope bits | index */
    char *name;
    char *caption;
    int32_t count;              /* elements; text types: bytes of the text area */
    void *value;
    int32_t xsize;              /* run-time area */
    void *xvalue;
} var_info;

/* Library templates: global, PU-local ("@"), system ("#"), system backup. */
TVX_API extern char *var_hash_tab[PRJ_VAR_MAX];
TVX_API extern uint16_t var_id_tab[PRJ_VAR_MAX];
TVX_API extern var_info *var_info_tab[PRJ_VAR_MAX];
TVX_API extern char *lvar_hash_tab[PRJ_VAR_MAX];
TVX_API extern uint16_t lvar_id_tab[PRJ_VAR_MAX];
TVX_API extern var_info *lvar_info_tab[PRJ_VAR_MAX];
TVX_API extern char *svar_hash_tab[PRJ_VAR_MAX];
TVX_API extern uint16_t svar_id_tab[PRJ_VAR_MAX];
TVX_API extern var_info *svar_info_tab[PRJ_VAR_MAX];
TVX_API extern char *xvar_hash_tab[PRJ_VAR_MAX];
TVX_API extern uint16_t xvar_id_tab[PRJ_VAR_MAX];
TVX_API extern var_info *xvar_info_tab[PRJ_VAR_MAX];

/* Editor view of API_get_var_info. */
#define VAR_VIEW_NAME 0
#define VAR_VIEW_CAPTION 64
#define VAR_VIEW_PROP 128
#define VAR_VIEW_DTYPE 192
#define VAR_VIEW_COUNT 256
#define VAR_VIEW_VALUE 320
#define VAR_VIEW_VALUE_SIZE 65536
#define VAR_VIEW_SIZE 65856

/* pu -1: the project's PU-local template. A name pointer below 256 is no
   name. Look-ups answer scoped slots (scope bits | hash slot). */
TVX_API uint32_t get_var_scope(const char *name);
TVX_API int init_var_hash_tab(void);
TVX_API int get_def_new_var_id(const char *name);
TVX_API int get_prj_new_var_id(int prj, int pu, const char *name);
TVX_API int src_def_var_id(const char *name);
TVX_API int src_prj_var_ix(int prj, int pu, const char *name);
TVX_API int src_prj_var_id(int prj, int pu, const char *name);
TVX_API var_info *get_var_info_ptr(int prj, int pu, const char *name);
TVX_API var_info *get_var_info_ptr_by_x(int prj, int pu, int ix);
/* The name key (upper-cased, trimmed) that the name table holds at a
   scoped slot of a view; null when the slot is empty. */
TVX_API const char *get_var_key_by_x(int prj, int pu, int ix);
TVX_API void *API_get_var_data_ptr(int prj, int pu, const char *name);
TVX_API void *get_var_xdata_ptr(int prj, int pu, const char *name);
TVX_API void *get_var_xaddr(int prj, int pu, int ix, int *dtype);
TVX_API int get_var_size(int prj, int pu, const char *name);
TVX_API int API_get_var_data_type(int prj, int pu, const char *name);
TVX_API void *realloc_var_area(int prj, int pu, const char *name, int dtype, int n);
TVX_API void *realloc_var_xarea(int prj, int pu, const char *name, int unused, int size);
TVX_API int make_def_a_var(int dtype, int prop, const char *name, int count, const char *caption);
TVX_API int make_prj_a_var(int prj, int pu, int dtype, int prop, const char *name, int count,
                           const char *caption, int attr);
TVX_API int reg_def_var_hash(const char *name, const var_info *rec);
TVX_API int reg_prj_var_hash(int prj, int pu, const char *name, const var_info *rec);
TVX_API void delete_a_var(int prj, const char *name);
TVX_API int term_var_tab(uint16_t *idmap, var_info **records, char **hash, int n);
TVX_API void term_def_var_info(void);
TVX_API void term_prj_var_info(int prj);
TVX_API void API_copy_prj_var(int prj);
TVX_API void API_copy_local_var(int prj, int pu);
TVX_API void API_copy_lvar_from_pu0(int prj, int pu);
/* A declaration gave a record another type or count: its defined value,
   freed as old_dtype and old_count made it, becomes an area of the record's
   type and count holding the first n elements of src (text types: up to n
   bytes of a text). */
TVX_API void API_redeclare_var_value(var_info *r, int old_dtype, int old_count, const void *src,
                                     int n);
/* Frees the PU-local variable table of one program unit (1..63). */
TVX_API void API_free_pu_lvar(int prj, int pu);
TVX_API void API_backup_var_info(void);
TVX_API void API_restore_var_info(void);
TVX_API int API_get_var_name(int prj, int pu, int filter, int id, char *out, int mode);
/* out: VAR_VIEW_SIZE bytes. */
TVX_API int API_get_var_info(int prj, int pu, const char *name, char *out);
TVX_API int API_make_new_var(int prj, const char *name, int dtype, int count,
                             const char *values, const char *caption);
TVX_API void API_make_var_invalid(int prj, const char *name);
TVX_API void API_xcopy_strlist_var(var_info *rec, char **items, int n);
TVX_API void API_free_strlist_var(void **area, int n);
TVX_API int API_save_var_def_file(int prj, const char *path, const char *backup);
/* pass 1: the constants' scratch file, 0: the variable file. 0 or -1. */
TVX_API int read_var_def_file(const char *path, int pass);

/* ==== Program command tables and edit operations ====================== */

#define PROG_LINE_MAX 8192      /* command lines of a program file slot */
#define CLIP_MAX 8192           /* clipboard entries */
#define PU_CMD_BREAK 0x01       /* pu_cmd.flags: break point */
#define PU_CMD_COMMENTOUT 0x02  /* pu_cmd.flags: commented out */
#define PU_CMD_NO_ID 0x04       /* pu_cmd.check_type bit: API_get_pu_cmd_id answers -1 */

/* One argument of a command line (one property value). */
typedef struct pu_cmd_arg {
    uint8_t prop_id;
    uint8_t ref_kind;           /* REF_..., or 1 (written like 16) */
    uint8_t dtype;
    uint8_t cmd_type;           /* the property's editor kind */
    int32_t res_id;             /* resolved id or index (preparation), -1 none */
    int16_t count;              /* 1 for a value area; text length for a text */
    void *value;                /* text, value area made by make_data_area, or null */
    intptr_t engine_word;       /* the engine's argument handling */
    int32_t elem_ix;            /* cached element index; cleared in every copy */
    char *index_expr;           /* index expression text when not constant */
    void *compiled;             /* calculator block or operand text */
    uint8_t compiled_flag;      /* 1: compiled is a calculator block */
    int32_t strlist_elem;       /* element of a STRLIST variable */
} pu_cmd_arg;

/* One command line. */
typedef struct pu_cmd {
    uint32_t flags;             /* PU_CMD_BREAK, PU_CMD_COMMENTOUT */
    uint8_t check_type;         /* the command's kind */
    uint8_t cmd_id;
    int16_t attr;               /* the edited command's attribute word */
    uint8_t argc;
    pu_cmd_arg **args;          /* argc pointers, null when argc is 0 */
    uint32_t reserved;
} pu_cmd;

TVX_API extern pu_cmd *clipboard[CLIP_MAX];
TVX_API extern int32_t qty_clip;

/* Every operation takes the project id and a program file slot 0..63; a
   line is 0-based. A bad project, slot or line changes nothing. */
TVX_API int API_allocate_pu_tab(int prj, int fid);
TVX_API void API_init_edit_pu_info(int prj);
TVX_API void delete_all_edit_pu_info(int prj);
TVX_API int API_delete_edit_pu_info(int prj, int fid);
TVX_API void API_set_pu_cpos(int prj, int fid, int line);
TVX_API int API_get_cmd_qty(int prj, int fid);
TVX_API int API_get_pu_cmd_id(int prj, int fid, int line);
TVX_API int API_get_cmd_cus_flag(int prj, int fid, int line, int *id);
/* Insert: a negative line inserts at line 0; a line beyond the last
   appends. The line, or -1 when the table holds PROG_LINE_MAX lines
   ("    !! Program size over ( max=%d steps )" logged). */
TVX_API int API_insert_cmd(int prj, int fid, int line, edit_cmd *edit);
/* Replace: a negative line is 0; where no line is, the line is appended.
   The line, or -1 as for insert. */
TVX_API int API_replace_cmd(int prj, int fid, int line, edit_cmd *edit);
TVX_API int API_delete_cmd(int prj, int fid, int line);
TVX_API void API_free_a_cmd(pu_cmd *cmd);
/* What the engine's preparation attaches to an argument (compiled block,
   index text) is given back through this release whenever the argument is
   freed, so a prepared project can be freed or edited without a run. */
TVX_API void API_set_arg_release(void (*release)(pu_cmd_arg *arg));
/* Deep copy of a line (values duplicated, cached element index cleared). */
TVX_API pu_cmd *copy_a_cmd(const pu_cmd *cmd);
TVX_API int API_get_cmd_pu_tab(int prj, int fid, int line, edit_cmd *edit);
TVX_API void API_set_break_point(int prj, int fid, int line);
TVX_API void API_reset_break_point(int prj, int fid, int line);
TVX_API int API_chk_break_point(int prj, int fid, int line);
TVX_API void API_reset_all_break_point(int prj);
TVX_API void API_set_commentout(int prj, int fid, int line);
TVX_API void API_reset_commentout(int prj, int fid, int line);
TVX_API int API_chk_commentout(int prj, int fid, int line);   /* 2 when set */
TVX_API void init_clipboard(void);
TVX_API void API_reset_clipboard(void);
/* 0, or -1 when there is no such line or the clipboard is full. */
TVX_API int API_add_clipboard(int prj, int fid, int line);
/* Lines pasted, -1 when they would pass PROG_LINE_MAX (nothing pasted). */
TVX_API int API_paste_clipboard(int prj, int fid, int line);
TVX_API int API_get_clipboard_qty(void);
TVX_API void API_delete_prog_info(int prj, int fid);
/* out: 8 bytes. The data type, -1. */
TVX_API int API_get_data_value_from_cmd_prop(int prj, edit_cmd *edit, int n, void *out);
TVX_API void API_setup_strlist(edit_cmd *edit);
TVX_API void API_free_edit_cmd(edit_cmd *edit);
TVX_API void API_ck_if_double_pu_lab_subr(int prj);
TVX_API int API_get_indent(int prj, int fid, int line);
TVX_API void API_get_cmd_no_tab(void);
TVX_API int API_ck_var_reg(void);
/* Program file slot of the unit's DEF_PU line and its line, or -1. */
TVX_API int API_get_pu_location(int prj, char *name, int *line);

/* ==== Block lists of the block editors ================================= */

/* Every list is an array of BLK_LIST_MAX entries of the caller; a get
   clears them all and fills from index 0. Texts and blocks are k_calloc'd
   and belong to the list until it is released. */
#define BLK_LIST_MAX 8192

/* A DEF_VAR line. */
typedef struct var_blk_entry {
    uint8_t dtype;
    char *name;
    int32_t count;
    void *value;                /* count elements; a character type: the text */
    char *value_text;           /* the elements as text, joined by ", " */
    char *caption;
} var_blk_entry;

/* A DEF_MSG_VAR or SET line. */
typedef struct cmd2_blk_entry {
    char *arg1;
    char *arg2;
} cmd2_blk_entry;

/* A CASE_VAR line. */
typedef struct casev_blk_entry {
    int32_t value;
    char *arg2;
    char *arg3;
} casev_blk_entry;

/* A CASE_MSGID or CASE_MSGNAME line. */
typedef struct casem_blk_entry {
    char *arg1;
    char *arg2;
    char *arg3;
} casem_blk_entry;

/* A PUT_ITEM_S or GET_ITEM_S line. */
typedef struct cmd3_blk_entry {
    char *arg1;
    char *arg2;
    char *arg3;
    char *arg6;
    int32_t arg4;
    int32_t arg5;
} cmd3_blk_entry;

/* pu is the program file slot of the edit program. A get returns the
   number of entries (0 without a project or edit program); a replace
   deletes the run at line and inserts the list's lines there: 0, or -1
   when the project, its edit program or the command is missing or the
   table is full. */
TVX_API int API_get_var_blk_list(int prj, int pu, int line, var_blk_entry *list);
TVX_API void API_rls_var_blk(var_blk_entry *list, int n);
TVX_API int API_update_var_blk(int prj, int pu, int line, const var_blk_entry *list, int n);
TVX_API int API_get_mvar_blk_list(int prj, int pu, int line, cmd2_blk_entry *list);
TVX_API void API_rls_mvar_blk(cmd2_blk_entry *list, int n);
TVX_API int API_update_mvar_blk(int prj, int pu, int line, const cmd2_blk_entry *list, int n);
TVX_API int API_get_exp_blk_list(int prj, int pu, int line, cmd2_blk_entry *list);
TVX_API int API_update_exp_blk(int prj, int pu, int line, const cmd2_blk_entry *list, int n);
TVX_API int API_get_casev_blk_list(int prj, int pu, int line, casev_blk_entry *list);
TVX_API void API_rls_casev_blk(casev_blk_entry *list, int n);
TVX_API int API_update_casev_blk(int prj, int pu, int line, const casev_blk_entry *list, int n);
/* by_name nonzero: CASE_MSGNAME, else CASE_MSGID. */
TVX_API int API_get_casem_blk_list(int prj, int pu, int line, int by_name, casem_blk_entry *list);
TVX_API void API_rls_casem_blk(casem_blk_entry *list, int n);
TVX_API int API_update_casem_blk(int prj, int pu, int line, int by_name,
                                 const casem_blk_entry *list, int n);
TVX_API int API_get_iput_blk_list(int prj, int pu, int line, cmd3_blk_entry *list);
TVX_API void API_rls_iput_blk(cmd3_blk_entry *list, int n);
TVX_API int API_update_iput_blk(int prj, int pu, int line, const cmd3_blk_entry *list, int n);
TVX_API int API_get_iget_blk_list(int prj, int pu, int line, cmd3_blk_entry *list);
TVX_API void API_rls_iget_blk(cmd3_blk_entry *list, int n);
TVX_API int API_update_iget_blk(int prj, int pu, int line, const cmd3_blk_entry *list, int n);
/* The shared two-text and item implementations, by command id. */
TVX_API int API_get_cmd2_blk_list(int prj, int pu, int line, int cmd_id, cmd2_blk_entry *list);
TVX_API int API_update_cmd2_blk(int prj, int pu, int line, int cmd_id,
                                const cmd2_blk_entry *list, int n);
TVX_API int API_get_cmd3_blk_list(int prj, int pu, int line, int cmd_id, cmd3_blk_entry *list);
TVX_API int API_update_cmd3_blk(int prj, int pu, int line, int cmd_id,
                                const cmd3_blk_entry *list, int n);

/* ==== Program generation =============================================== */

/* Main program (detailed form) for the project: side 0 host, 1 equipment,
   else both; report_mode 0 asks the report file name, 1 takes
   report_name + ".rep", 2 keeps none; chok 1 jumps to main_chok after the
   head; exist_mode 0 asks before overwriting, 1 deletes, 2 keeps. The
   insert file is copied in after the head. 0, or -1 when the project does
   not exist or a file cannot be opened (a missing insert file leaves the
   output file empty). */
TVX_API int API_make_main_program(int prj, int chno, int side, int report_mode, int chok,
                                  int exist_mode, const char *out_file, const char *insert_file,
                                  const char *report_name);
/* Receive program answering the project's messages: mode 0 host, 1
   equipment, 2 both (chosen at run time by comm_side). Also copied to "a.a"
   in the current folder. 0 or -1 as above. */
TVX_API int API_make_recv_program(int prj, int mode, const char *out_file, const char *insert_file);

/* ==== Program files ===================================================== */

TVX_API int API_load_prog_file(int prj, int fid, const char *path);
TVX_API int API_load_prog_file_plain(int prj, int fid, const char *path);
TVX_API int API_load_prog_file_detail(int prj, int fid, const char *path);
TVX_API int API_save_prog_file(int prj, int fid, const char *path);
TVX_API int API_save_prog_file_plain(int prj, int fid, const char *path);
/* Writes count lines from first in the line form: 0, or -1 when the file
   cannot be written ("   Can not save undo_file %s " logged). */
TVX_API int API_save_undo_cmd(int prj, int fid, int first, int count, const char *path);
/* Inserts up to count lines of the file from line on: the number of lines
   inserted, or -1 when the file cannot be opened. */
TVX_API int API_restore_undo_cmd(int prj, int fid, int line, int count, const char *path);
TVX_API void init_prog_file_tab(int prj);
TVX_API void free_prog_file_tab(int prj);
TVX_API void API_free_a_prog_file_tab(int prj, int fid);

/* ==== Project files ===================================================== */

TVX_API int API_save_project_file(int prj, int side, int mode, const char *path);
TVX_API int API_save_new_project(int prj, const char *path, const char *msg_file,
                                 const char *name);
TVX_API int API_load_project_file_head(int prj, int unused, const char *path);
/* A program that does not load keeps its file name in its slot, marked
   (API_get_prog_unloaded), so a save of the project keeps its line. */
TVX_API int API_load_project_file_content(int prj);
/* 1 when program slot fid names a file that did not load with the
   project, else 0. */
TVX_API int API_get_prog_unloaded(int prj, int fid);

/* ==== Open-file slots =================================================== */

#define FOPEN_WAIT_MS 30000
TVX_API int API_add_fopen(int prj, FILE *file);
TVX_API int API_erase_fopen(int prj, FILE *file);
/* The file with the slot's mutex held, or null (also when the wait runs out). */
TVX_API FILE *API_get_fopen(int prj, int slot);
TVX_API void API_rls_fopen_mutex(int prj, int slot);
TVX_API int API_src_fopen_file(int prj, const char *name);
/* Test seam: the wait of API_get_fopen in ms (< 0: the normal wait). */
TVX_API void fopen_test_wait(int ms);
TVX_API FILE *API_fopen(const char *path, const char *mode);
TVX_API int API_fclose(FILE *file);
TVX_API char *API_fgets(char *buffer, int size, FILE *file);

/* ==== Auto-start and program-unit library lists ========================= */

#define AUTO_INFO_MAX 20
#define LIB_INFO_MAX 64
#define LIB_NO_ROWS 64
#define LIST_TEXT_OUT 256       /* out buffers of the list getters */

typedef struct list_entry {
    char *first;                /* project file / program file */
    char *second;               /* start setting / library name */
} list_entry;

TVX_API extern list_entry *auto_info_tab[AUTO_INFO_MAX];
TVX_API extern list_entry *lib_info_tab[LIB_INFO_MAX];
TVX_API extern int32_t auto_no_tab[LIB_NO_ROWS][AUTO_INFO_MAX];
TVX_API extern int32_t lib_no_tab[LIB_NO_ROWS][LIB_INFO_MAX];

TVX_API void API_init_prj_auto_info(void);
TVX_API int API_reg_prj_auto_info(const char *project_file, const char *setting);
TVX_API void API_del_all_prj_auto_info(void);
TVX_API int API_del_prj_auto_info(int n);
/* Outs: LIST_TEXT_OUT bytes each (longer texts are cut). */
TVX_API int API_get_prj_auto_info(int n, char *project_file, char *setting);
TVX_API int API_set_prj_auto_info(int n, const char *setting);
TVX_API int API_save_prj_auto(const char *path);
TVX_API int API_load_prj_auto(const char *path);

TVX_API void API_init_pu_lib_info(void);
TVX_API int API_reg_pu_lib_info(const char *program_file, const char *lib_name);
TVX_API void API_del_all_pu_lib_info(void);
TVX_API int API_del_pu_lib_info(int n);
TVX_API int API_get_pu_lib_info(int n, char *program_file, char *lib_name);
TVX_API int API_save_pu_lib(const char *path);
TVX_API int API_load_pu_lib(const char *path);
/* A row is the low 24 bits of the row argument; rows outside the table
   are refused (-1, nothing copied). out: LIB_INFO_MAX numbers. */
TVX_API int API_get_lib_no_tab(int row, int32_t *out);
TVX_API int API_get_lib_no(int row, int n);
TVX_API int API_bump_lib_no(int row, int n);
TVX_API int API_reset_lib_no(int unused, int row);
TVX_API int API_get_edit_lib_info(int row, int n, edit_cmd *edit);
/* Library entry with that library name (no case), -1. */
TVX_API int API_src_lib_by_name(const char *lib_name);

/* ==== Definition set-up and library entry =============================== */

TVX_API extern tvx_hwnd form_main_h;
TVX_API extern tvx_hwnd form_image_h;
TVX_API extern tvx_hwnd form_tree_view_h;
TVX_API extern tvx_hwnd form_pu_h[PRJ_PU_MAX];
TVX_API extern uint32_t exec_state;

TVX_API int API_SetupPropCmd(const char *constant_file, const char *property_file,
                             const char *variable_file, const char *msgvar_file,
                             const char *command_file, const char *pulib_file);
/* Why the last API_SetupPropCmd failed when a file was the cause (one
   that cannot be opened, read or written, a folder at its name, a command
   file that defines no command): "<whole path> : <reason>", Shift-JIS.
   Empty when the last set-up succeeded or failed on a file's content
   (those lines are logged). */
TVX_API const char *API_get_setup_error(void);
TVX_API void API_FreeAllInfo(void);
/* Name outs: at least 256 bytes. */
TVX_API int API_get_chap_name(int chap, char *out);
TVX_API int API_get_sect_name(int chap, int sect, char *out);
TVX_API int API_get_sect_qty(int chap);
TVX_API int API_get_sect_top_cmd_id(int chap, int sect, int *count);
TVX_API int API_get_cmd_chap_id(int id, int *chap, int *sect);
TVX_API void API_show_cmd_list(void);
TVX_API int API_get_var_id(int prj, int pu, const char *name);
TVX_API void API_delete_a_var(int prj, const char *name);
TVX_API void API_free_item_mem(char **items, int count);
TVX_API void API_set_panel_h(int prj, tvx_hwnd window);
TVX_API void API_set_panel_trace(int prj, int flag);
/* out holds at least width bytes (one when width is below 1, which gives
   an empty text). */
TVX_API void API_fmt_double(char *out, int width, const double *value);
TVX_API void API_atof(const char *text, double *value);
TVX_API int API_ck_log_file_busy(const char *path);
TVX_API int API_get_log_file_no(void);

/* ==== Program file stamps ============================================== */

/* Last-write time of a file (nanoseconds); 0, or -1 when it cannot be opened. */
TVX_API int API_get_fstamp(const char *path, tvx_ftime *stamp);
/* 0 when the file's last-write time equals stamp, 1 when it differs,
   -1 when the file cannot be opened. */
TVX_API int API_cmp_fstamp(const char *path, tvx_ftime stamp);

/* ==== Message definition table and message variables =================== */
#define SMSG_MAX        8192    /* message definitions per project */
#define SMSG_PU_MAX     64      /* local message tables, one per program unit */
#define SMSG_NAME_LEN   20      /* name width in a compiled file */
#define SMSG_F_VALID    1       /* defined message */
#define SMSG_F_GVAR     2       /* global message variable */
#define SMSG_F_LVAR     4       /* PU-local message variable */
#define SMSG_F_INVALID  16      /* invalidated */
#define SMSG_LOCAL_BIT  0x80000000u   /* scoped index / id of a PU-local one */

typedef struct item_info item_info;

/* One message definition or message variable. */
typedef struct smsg_info {
    uint32_t flags;
    uint16_t def_slot;          /* variables: slot of the definition held */
    uint16_t id;
    char *name;                 /* owned */
    char *proto;                /* variables: declared definition name */
    uint8_t stream;             /* without the reply bit */
    uint8_t function;
    uint8_t w_bit;              /* 0x80: reply expected */
    uint8_t e_bit;              /* 0x80: sent by the equipment */
    unsigned char *msg;         /* encoded message, owned */
    int32_t msg_len;            /* header included */
    uint8_t channel;            /* 0: any */
    int32_t item_count;
    int32_t item_hash_size;
    item_info **items;          /* by item hash slot */
    uint16_t *item_ids;         /* item index -> hash slot, 0xFFFF free */
    char **item_hash;           /* item names, key width 20 */
} smsg_info;

/* Message list entry for the GUI. The name field holds the longest name
   of a message or message variable the core accepts, with its NUL. */
#define MSG_LIST_NAME_SIZE 64
typedef struct msg_list_entry {
    uint32_t id;
    char name[MSG_LIST_NAME_SIZE];
    uint8_t stream;
    uint8_t function;           /* bit 0: primary */
    unsigned char *msg;
    int32_t msg_len;
} msg_list_entry;
#define MSG_LIST_MAX SMSG_MAX   /* entries a list buffer must hold */

/* Item name list entry (API_get_item_name_list). */
typedef struct item_name_entry {
    char *name;                 /* owned */
    int32_t code;
    int32_t dtype;
    int32_t len;                /* bytes */
    unsigned char *value;       /* owned, len + 1 bytes (lists: 4) */
} item_name_entry;

/* Message-variable names of the definition file. */
TVX_API extern char *gmsg_name[SMSG_MAX];
TVX_API extern char *lmsg_name[SMSG_MAX];
TVX_API extern int gmsg_qty;
TVX_API extern int lmsg_qty;

TVX_API int API_src_smsg_ix(int prj, int pu, const char *name);
TVX_API int API_src_smsg_id(int prj, int pu, const char *name);
TVX_API int get_smsg_var_flag(const char *name);
TVX_API uint16_t *get_smsg_id_tab_ptr(int prj, int pu, int kind);
TVX_API smsg_info **get_smsg_info_tab_ptr(int prj, int pu, int kind);
TVX_API smsg_info *get_smsg_info_ptr_by_ix(int prj, int pu, int ix);
TVX_API int reg_smsg_hash(int prj, int pu, const char *name, const smsg_info *rec);
TVX_API int get_prj_new_mvar_id(int prj, int pu, int kind);
TVX_API int API_make_prj_a_mvar(int prj, int pu, const char *name, const char *proto);
TVX_API int API_copy_prj_mvar(int prj);
TVX_API void API_copy_lmvar_from_pu0(int prj, int pu);
/* name_out: at least 65 bytes. */
TVX_API int API_get_a_msg(int prj, int id, char *name_out, unsigned char **msg, int *msg_len);
TVX_API int API_get_sxfy(int prj, const char *name, int *stream, int *function);
TVX_API int API_get_item_qty(int prj, const char *name);
/* entries: MSG_LIST_MAX entries. */
TVX_API int API_get_msg_list(int prj, int kind, msg_list_entry *entries);
TVX_API int API_get_msg_list_by_ch(int prj, int ch, msg_list_entry *entries);
TVX_API int API_get_msg_list_by_ch_side(int prj, int ch, int side, msg_list_entry *entries);
/* pairs: 2 bytes per pair, room for SMSG_MAX pairs. */
TVX_API int API_get_msgid_list(int prj, int side, unsigned char *pairs);
/* slots: room for SMSG_MAX. */
TVX_API int API_src_msg_by_sf(int prj, int side, int stream, int function, int *slots);
/* data: room for max_msg_size bytes + 1; name_out: 21 bytes. */
TVX_API int API_get_item_info_by_pos(int prj, int id, int index, int *code, int *len,
                                     int *min, int *max, unsigned char *data, char *name_out);
/* The lock of messages' encoded bytes (recursive): item writes take it; a
   sender copies a message under it, so it sends wholly old or new values. */
TVX_API void API_lock_msg_data(void);
TVX_API void API_unlock_msg_data(void);
TVX_API int API_put_a_item_data_by_pos(int prj, int pu, const char *name, int pos,
                                       const unsigned char *data, int nbytes);
TVX_API int API_get_item_name_list(int prj, int id, item_name_entry *entries, int max);
TVX_API int API_get_all_msg_item_list(int prj, item_name_entry *entries, int max);
TVX_API void free_item_name_list(item_name_entry *entries, int n);
TVX_API int API_reg_item_name_as_var(int prj, int n, item_name_entry *entries);
TVX_API int API_setup_msg_item_var(int prj);
TVX_API void API_make_msg_invalid(int prj, const char *name);
TVX_API void delete_a_smsg(int prj, const char *name);
TVX_API void term_smsg_tab(int prj);
TVX_API void API_free_all_smsg_tab(int prj);
TVX_API int API_init_all_smsg_tab(void);
TVX_API void API_print_msg_info(int prj);
TVX_API void print_smsg_info(int prj, int pu);

/* ==== Message items and the encoded message ============================ */
#define MSG_HEAD_LEN 10         /* device id, stream, function, block, system */

typedef struct item_type {
    const char *name;
    uint8_t code;               /* format code, length bits clear */
    uint8_t elem_len;
    uint8_t item_id;
    uint8_t dtype;
} item_type;
/* Ends with a row of code 0xFF. */
TVX_API extern const item_type item_type_tab[];

/* Item record of a defined message (shared with its message variables). */
struct item_info {
    char *name;                 /* owned, at most 20 characters */
    uint16_t index;             /* 0-based, message order */
    int32_t item_no;            /* position from 1 */
    uint8_t code;
    int32_t len;                /* list: elements; data: value bytes */
    int32_t count;
    int32_t min;
    int32_t max;                /* -1: single count */
    unsigned char *value;       /* owned, bufsize + 1 bytes */
    int32_t bufsize;
};

typedef struct item_list item_list;
typedef struct item_list_entry {
    uint8_t code;
    int32_t elem_len;
    int32_t len;                /* list: elements; data: bytes */
    int32_t min;
    int32_t max;
    char *text;
    char *name;
    void *sub;                  /* list: item_list*; data: value copy */
    int32_t spare[3];
} item_list_entry;
struct item_list {
    int32_t qty;
    int32_t depth;
    item_list_entry *entries;
};

/* out: at least 3 bytes. */
TVX_API void get_item_type_name(char *out, int code);
TVX_API void API_make_item_caption(char *out, int code);
TVX_API int get_item_code_by_type_name(const char *name);
TVX_API int API_make_item_code(const char *name);
TVX_API void get_item_type_tag(int code, char *out);
TVX_API int get_item_data_type(int code);
TVX_API int API_get_item_len(int code);
TVX_API int API_get_icode_by_index(int i);
TVX_API int compute_value2(int n, const unsigned char *bytes);
/* Steps over one item of an encoded body: its total size (header and
   data), or -1 when it does not fit in avail bytes. */
TVX_API int item_step(const unsigned char *item, int avail, int *nlen, int *len);
/* body: after the header, body_len bytes; null when pos is absent. */
TVX_API unsigned char *API_get_item_ptr(unsigned char *body, int body_len, int pos,
                                        int *len, int *code);
TVX_API int API_get_item_addr_by_pos(unsigned char *msg, int msg_len, int pos,
                                     unsigned char **hdr, unsigned char **data,
                                     int *len, int *code);
/* buf: room for msg_len + 1 bytes. */
TVX_API int API_get_item_data_by_pos(const unsigned char *msg, int msg_len, int index,
                                     unsigned char *buf, int *len, int *code);
/* Text of all elements, at most size - 1 bytes; the text length. */
TVX_API int API_make_value_string(char *buf, int code, const unsigned char *data,
                                  int len, const char *sep, int size);
TVX_API char *API_get_a_item_value(int code, const unsigned char *data, int len,
                                   char *buf, int size);
/* One element from text into out (len bytes for A and J). */
TVX_API void API_edit_a_item_value(int code, unsigned char *out, int len, const char *text);
TVX_API void set_msg_info(int prj, smsg_info *var, const smsg_info *def);
/* Item record of a definition by index (0-based, message order) or by name
   (quotes stripped, looked up in its item-name hash); null when none. */
TVX_API item_info *item_at_index(const smsg_info *r, int index);
TVX_API item_info *item_by_name(const smsg_info *r, const char *item);
TVX_API int API_get_item_code_by_name(int prj, const char *msg, const char *item,
                                      int *code, int *dtype, int *len, int *min,
                                      int *max, int *item_no);
TVX_API int API_get_item_dt_by_name(int prj, const char *msg, const char *item);
TVX_API int API_get_item_code_by_pos(int prj, const char *msg, int pos, int *code,
                                     int *dtype, int *len, int *min, int *max);
TVX_API int API_get_item_dt_by_pos(int prj, const char *msg, int pos);
TVX_API int API_put_item_data_by_name(int prj, int pu, int var_ix, int def_slot,
                                      const char *item, int offset,
                                      const void *data, int n);
TVX_API int API_get_item_data_by_name(int prj, int pu, int var_ix, int def_slot,
                                      const char *item, int offset, void *data,
                                      int n, int *out_len);
TVX_API int API_put_item_data_by_item_pos(int prj, int pu, int var_ix, int def_slot,
                                          int pos, int offset, const void *data, int n);
TVX_API int API_get_item_data_by_item_pos(int prj, int pu, int var_ix, int def_slot,
                                          int pos, int offset, void *data, int n,
                                          int *out_len);
TVX_API int API_make_msg_item_list(int prj, const char *msg, const unsigned char *body,
                                   int len, item_list **list);
TVX_API void API_free_item_list(item_list *list);
/* Trace dump of an item list and its sub-lists (null is ignored). */
TVX_API void print_item_list(const item_list *list);

/* ==== Identifying a received message =================================== */
/* 0 exact, 1 partial, -1 none; slot: project table slot or -1. */
TVX_API int SearchSECSMsg(int prj, int unused, const unsigned char *msg, int msg_len, int *slot);
TVX_API int CompareMsgStruct(const unsigned char *rcv, int rcv_len,
                             const unsigned char *def, int def_len);
/* Step to the next item (depth first), or -1 when it does not fit in avail. */
TVX_API int GetItemLength(const unsigned char *item, int avail, int *nlen, int *len);
TVX_API int SearchSxFySECSMsg(int prj, int unused, const unsigned char *msg, int msg_len,
                              int *slot);

/* ==== Message definition buffer ======================================== */
#define MSG_DEF_SLOTS 16
#define MSG_DEF_NAMES 32768

typedef struct msg_def {
    char *name;
    uint8_t stream;
    uint8_t function;
    uint8_t w_flag;
    uint8_t e_flag;
    int32_t count;
    int32_t pos;                /* write position in buf, 10 at start */
    unsigned char *buf;         /* max_buf_size bytes */
    char **names;               /* MSG_DEF_NAMES item names, null: unnamed */
    int32_t size;               /* bytes of buf */
} msg_def;

typedef struct msg_def_slot {
    int32_t owner;              /* -1 free */
    msg_def *def;
} msg_def_slot;
TVX_API extern msg_def_slot msg_def_tab[MSG_DEF_SLOTS];

TVX_API void API_init_msg_def_tab(void);
TVX_API int API_get_msg_def_tab(int owner);
TVX_API void API_reset_msg_def_tab(int slot);
TVX_API int API_set_msg_def_head(int slot, const char *name, int stream, int function,
                                 int w, int e);
/* data: n bytes of host-order elements (lists: none). */
TVX_API int API_add_msg_item(int slot, int code, int n, int unused, const void *data);
TVX_API int API_enlist_def_msg(int prj, int slot);
TVX_API void API_print_name(int slot);

/* ==== Message compiler and compiled message file ======================= */
/* 0 success, 1 failure (logged): no message text, or errors in it;
   MCOMP_NOT_WRITTEN: the compiled file could not be written (its folder
   takes no new file, a folder stands at its name, the disk is full), the
   text showing no error so far as it was read; the reason is in
   plat_save_error(). Every nonzero result is a failure and leaves an older
   compiled file as it was. */
#define MCOMP_NOT_WRITTEN 2
TVX_API int API_dll_mmain(const char *path, int done_line);
TVX_API void set_mcomp_list_flag(int flag);
/* out: strlen(path) + 5 bytes (a path without a "." gets ".MSR"). */
TVX_API void make_msg_file_name(char *out, const char *path);
/* Compiled file of a message file: the name after the last '/' or '\' up
   to its first '.', plus ".MOB" (".SOB" when sml), in the same folder (the
   platform's file calls find it without regard to case). -1 when out is
   too small. */
TVX_API int get_obj_file_name(char *out, int size, const char *msg_path, int sml);
/* 1 when obj is a compiled file the loader can take: a file (not a folder)
   holding at least the 4-byte magic; else 0. */
TVX_API int obj_file_loadable(const char *obj);

/* ==== Message files: load, append, save, sort ========================== */
TVX_API int API_load_secs_msg(int prj, const char *path, int keep_unnamed);
TVX_API int API_append_secs_msg(int prj, const char *path, const char *name);
TVX_API int API_save_msg_file(int prj, const char *path);
TVX_API int API_sort_msg_file(int prj, const char *path);
TVX_API int API_make_edit_fmt(int prj, const char *name, const char *path);
TVX_API int API_make_new_msg_file(int prj, const char *path);
/* Message-variable definition file: fills gmsg_name / lmsg_name. */
TVX_API int read_msg_var_file(const char *path);
TVX_API void free_msg_var_names(void);

/* ==== Window state files and the line script =========================== */
/* A window position record: six 16-bit values; its file line holds the
   five after the first ("%d,%d,%d,%d,%d"). */
#define POS_INFO_WORDS 6
/* A line script: up to 100 lines of at most 255 characters, each
   "label,condition,action,comment". */
#define SCRIPT_LINES 100
#define SCRIPT_LINE_SIZE 256

/* records: count records of POS_INFO_WORDS values. Save: 0, or -1 when the
   file cannot be created. Load: a line of five numbers goes into its
   record when both its third number and the record's fourth value (the
   same field) are not 0; 0 also for a missing file. */
TVX_API int API_save_pos_info(const char *path, const int16_t *records, int count);
TVX_API int API_load_pos_info(const char *path, int16_t *records, int count);
/* One "%d" line per value; 0, or -1 when the file cannot be created or
   opened. Lines that are not a number leave their value alone. */
TVX_API int API_save_obj_color(const char *path, const int32_t *values, int count);
TVX_API int API_load_obj_color(const char *path, int32_t *values, int count);
TVX_API int API_save_win_onoff(const char *path, const uint8_t *switches, int count);
TVX_API int API_load_win_onoff(const char *path, uint8_t *switches, int count);
/* 0 when the file does not exist or can be appended to; -1 when it exists
   and cannot (another writer holds it). */
TVX_API int API_chk_log_file(const char *path);
/* Clears all SCRIPT_LINES lines and reads up to that many; *count gets the
   number read. 0, also for a missing file. */
TVX_API int API_load_script_file(const char *path, char lines[][SCRIPT_LINE_SIZE], int *count);
/* Writes the script and beside it the converted program (the script's
   name up to its first '.', plus "_.pu"). 0, or -1 when a file cannot be
   created or a line cannot be converted (the program keeps the lines
   converted before it). */
TVX_API int API_save_script_file(const char *path, char lines[][SCRIPT_LINE_SIZE], int count);
/* Splits a line at its first three commas (line end removed); each out
   buffer holds SCRIPT_LINE_SIZE bytes; absent fields are empty. 0. */
TVX_API int API_get_script_field(const char *line, char *label, char *cond, char *action,
                                 char *comment);

#ifdef __cplusplus
}

/* The variable table of a view and scope: system variables in the
   library's table; PU-local ones in the unit's own table (pu -1: the
   project's template); the others in the project's table. All null when
   the table is not there. Inline, since every step of a running program
   reads its variables through it. */
struct var_table_ref {
    uint16_t *idmap;
    char **hash;
    var_info **recs;
    bool ok() const { return idmap && hash && recs; }
};
inline var_table_ref var_table_of(const prj_blk *p, int pu, uint32_t scope) {
    if (!p)
        return {nullptr, nullptr, nullptr};
    if (scope & VAR_SCOPE_SYSTEM)
        return {svar_id_tab, svar_hash_tab, svar_info_tab};
    if (scope & VAR_SCOPE_LOCAL) {
        if (pu == -1)
            return {p->lvar_id_tab, p->lvar_hash_tab, p->lvar_info_tab};
        if (pu < 0 || pu >= PRJ_PU_MAX || !p->pu_lvar_id_tab || !p->pu_lvar_hash_tab ||
            !p->pu_lvar_info_tab)
            return {nullptr, nullptr, nullptr};
        return {p->pu_lvar_id_tab[pu], p->pu_lvar_hash_tab[pu], p->pu_lvar_info_tab[pu]};
    }
    return {p->var_id_tab, p->var_hash_tab, p->var_info_tab};
}
/* The record at a scoped slot in a project block's view. */
inline var_info *var_info_of(const prj_blk *p, int pu, int ix) {
    var_table_ref t = var_table_of(p, pu, (uint32_t)ix & VAR_SCOPE_MASK);
    return t.ok() ? t.recs[ix & VAR_IX_MASK] : nullptr;
}
/* What get_var_info_ptr_by_x answers. */
inline var_info *var_info_at(int prj, int pu, int ix) {
    if (prj < 0 || prj >= PRJ_TAB_SIZE)
        return nullptr;
    return var_info_of(prj_tab[prj], pu, ix);
}
/* What get_var_key_by_x answers. */
inline const char *var_key_at(int prj, int pu, int ix) {
    if (prj < 0 || prj >= PRJ_TAB_SIZE)
        return nullptr;
    var_table_ref t = var_table_of(prj_tab[prj], pu, (uint32_t)ix & VAR_SCOPE_MASK);
    return t.ok() ? t.hash[ix & VAR_IX_MASK] : nullptr;
}
#endif

#endif
