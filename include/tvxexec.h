// tvxexec: the execution engine. Binds the command procedures, prepares,
// starts and stops projects, runs program units on threads and evaluates
// expressions. Every export is C linkage; strings are Shift-JIS.
#ifndef TVXEXEC_H
#define TVXEXEC_H

#include "tvxcore.h"
#include "tvxmsg.h"

#ifdef __cplusplus
#include <atomic>
extern "C" {
#endif

/* ==== Command procedures and their binding ============================= */

/* (project id, project record, program file id, PU index, argument count,
   argument vector) -> 0 go on with the next line, 1 the procedure set the
   program counter itself, -1 error (the program unit ends). */
typedef int (*cmd_proc)(int prj, prj_blk *blk, int fid, int pu, int argc, void **argv);

typedef struct cmd_proc_entry {
    const char *name;           /* null ends the table */
    cmd_proc proc;
    int help_id;                /* -1: none */
} cmd_proc_entry;

typedef struct cmd_proc_slot {
    cmd_proc proc;
    int help_id;
} cmd_proc_slot;

TVX_API extern const cmd_proc_entry proc_name_tab[];
TVX_API extern cmd_proc_slot cmd_proc_tab[CMD_MAX];

/* The procedure of a name (any case) with its help id, or -1 cast to a
   procedure when the table has no such name (help_id untouched). */
TVX_API cmd_proc XAPI_fetch_cmd_proc_ptr(const char *name, int *help_id);
#define XAPI_NO_PROC ((cmd_proc)(intptr_t)-1)
/* Binds every command of cmd_id_tab to its procedure; 0. */
TVX_API int XAPI_make_proc_ptr(void);
/* Procedure of every slot that no name bound. */
TVX_API int cmd_no_proc(int prj, prj_blk *blk, int fid, int pu, int argc, void **argv);

/* ==== Program-unit run record ========================================== */

#define PU_CALL_MAX 64
#define PU_SWITCH_MAX 64
#define PU_IF_LEVELS 32
#define PU_ERR_TEXT 256

#define PU_ENDED 1
#define PU_RUNNING 2
#define PU_PAUSED 8             /* bit of status */

typedef struct switch_entry {
    uint8_t sw_id;              /* SWITCH command id */
    uint8_t case_id;            /* the CASE command id that matches it */
    uint32_t value;             /* value, or stream * 256 + function */
    char name[SMSG_NAME_LEN * 4]; /* SWITCH_MSGNAME: the message name */
} switch_entry;

/* Where command result codes go: a variable element by id and data type. */
typedef struct err_var_ref {
    int32_t var_ix;             /* scoped slot; -1 none */
    int32_t offset;             /* byte offset of the element */
} err_var_ref;

typedef struct pu_run_rec {
    tvx_thid thread_handle;
#ifdef __cplusplus
    std::atomic<uint32_t> thread_id;    /* 0 once the thread has ended */
    std::atomic<uint16_t> status;       /* PU_ENDED, PU_RUNNING, | PU_PAUSED */
#else
    uint32_t thread_id;
    uint16_t status;
#endif
    err_var_ref err_var;
    char err_text[PU_ERR_TEXT];         /* the last result text shown */
    uint16_t fid;
    uint16_t pc;
    uint16_t cmd_id;
    uint16_t call_depth;
    uint16_t call_fid[PU_CALL_MAX];
    uint16_t call_pc[PU_CALL_MAX];
    uint16_t switch_depth;
    switch_entry switch_stack[PU_SWITCH_MAX];
    uint16_t if_level;
    uint16_t if_state[PU_IF_LEVELS];
} pu_run_rec;

/* ==== Operator requests ================================================ */

/* A request to the dialog broker (WM_MANIF_REQ): words 0 to 3 are the
   project id, the PU index, the answering thread (0: no answer) and the
   answer's message number; the words after them belong to the kind.
   Pointer-sized words, so that texts and answer pointers travel in them. */
#define UI_REQ_WORDS 9
typedef struct ui_request {
    intptr_t w[UI_REQ_WORDS];
} ui_request;

/* A request to the console (WM_CONSOLE_REQ, first parameter the sub-code):
   words 0 to 2 are the project id, the PU index and the sub-code; the
   words after them belong to the sub-code. Pointer-sized words. */
#define CON_REQ_WORDS 11
#define CON_TEXT_SIZE 1024      /* text buffer of CON_GET_TEXT */
enum {
    CON_OPEN = 0, CON_CLOSE = 1, CON_RESET = 2, CON_MAKE_BTN = 3, CON_MAKE_LAMP = 4,
    CON_MAKE_LABEL = 5, CON_MAKE_TEXT = 6, CON_CONTROL = 7, CON_CHANGE_CAPT = 8,
    CON_GET_TEXT = 9, CON_GET_BTN = 10
};
typedef struct console_req {
    intptr_t w[CON_REQ_WORDS];
} console_req;

/* Buffers a dialog request carries: the kind-1 answer text and the
   kind-14/18 name buffers. */
#define UI_ANSWER_SIZE 65536
#define UI_NAME_SIZE 256
#define UI_ITEM_MAX 20

/* ==== Open-mailslot slots ============================================== */

/* First free slot takes the handle and a new mutex; the slot, or -1. */
TVX_API int add_msopen(int prj, intptr_t handle);
/* Clears the slot of the handle; 0, or -1 when not found. */
TVX_API int erase_msopen(int prj, intptr_t handle);
/* The handle after taking the slot's mutex (1000 ms); 0 for a bad id, a
   free slot or a wait that ran out. */
TVX_API intptr_t get_msopen(int prj, int id);
TVX_API void rls_msopen_mutex(int prj, int id);
/* First slot whose name equals name without regard to case; -1. */
TVX_API int src_msopen_mslot(int prj, const char *name);

/* ==== Project requests ================================================= */

/* With WM_PRJ_CREATE and WM_STOP_REQUEST: the project file name (decoded),
   where the answer goes, and the requesting thread, which waits for
   TM_PRJ_CREATE_DONE after a WM_PRJ_CREATE. Valid during the send only. */
typedef struct prj_request {
    const char *file;
    int32_t *result;
    intptr_t thread;
} prj_request;

/* ==== Execution control ================================================ */

/* mode 0 prepare, 1 start, 4 stop; -1 no project or not allowed. */
TVX_API int XAPI_exec(int prj, int mode);
TVX_API tvx_thid XAPI_get_PU_thid(int prj, int pu);
TVX_API tvx_thid XAPI_get_thid_end(int prj);
TVX_API void XAPI_init_thid(void);
/* -1 when the project is missing or stopped, else 0. */
TVX_API int XAPI_get_prj_state(int prj);
TVX_API int XAPI_get_ch_no(int prj);
TVX_API void XAPI_set_panel_handle(int prj, tvx_hwnd window);
TVX_API void XAPI_set_ManIF_handle(tvx_hwnd window);
TVX_API tvx_hwnd XAPI_get_ManIF_handle(void);
/* TVX_Setup | TVX_Start; 0 when both succeeded. */
TVX_API int XAPI_setup_comm_driver(const char *file);
TVX_API int XAPI_terminate_comm_driver(void);

/* ==== Receive manager ================================================== */

/* The receive service word of a channel: its thread id while it runs, 0
   not started or asked to stop, all bits set once it has ended. */
TVX_API uint32_t XAPI_get_rcvmgr_thid(int ch);
/* Scenario-test hook for a received primary: 0 when it took the message,
   -1 otherwise (no scenario context). */
TVX_API int XAPI_x_rcvck(int prj, unsigned char *msg, int len);
/* Arms the wait-message hook of a project; 0, or -1 for a bad project id or
   SxFy text (the project is then disarmed). */
TVX_API int XAPI_set_wait_msg(tvx_hwnd window, uint32_t message, int prj, const char *sxfy,
                              const char *name1, const char *value1, const char *name2,
                              const char *value2);

/* ==== Scenario test =================================================== */

#define SBLK_FILES 32           /* file slots of a context */
#define SBLK_TAB 16             /* context table: one per project id */

/* The scenario-test context of a project, run as pseudo program unit 31.
   Words in their documented order; pointers where records and buffers
   travel. reply_len and send_status are written by the driver. */
typedef struct sblk {
    int32_t prj;
    int32_t side;               /* reply search: 0 without the equipment mark */
    int32_t ch;                 /* 1..8 */
    int32_t unused;
    int32_t send_ix;            /* -1: none */
    int32_t reply_ix;
    smsg_info *send_rec;
    smsg_info *reply_rec;       /* null: no reply variable named */
    unsigned char *reply_buf;   /* max_msg_size bytes, owned */
    int32_t reply_len;
    int32_t rcv_state;          /* 0 idle, 1 armed, 2 received */
    int32_t rcv_ix;
    smsg_info *rcv_rec;
    int32_t rcv_stream;         /* 0: any message */
    int32_t rcv_function;
    int32_t send_status;        /* -1 until the driver completes the send */
    int32_t put_ix;
    smsg_info *put_rec;
    int32_t get_ix;
    smsg_info *get_rec;
    char **file_names;          /* SBLK_FILES owned names, null: free slot */
    FILE **files;
    char *file_modes;           /* 'r' or 'w' */
} sblk;

/* Context table (null: the project has none). */
TVX_API extern sblk *sblk_tab[SBLK_TAB];

/* Context life. XAPI_init_sblk answers prj, or -1 when no context was made
   (project missing, or program unit 31 is one of the project's own). */
TVX_API int XAPI_init_sblk(int prj, int ch, int side, tvx_hwnd window);
TVX_API void XAPI_alloc_sblk(int prj);
TVX_API void XAPI_free_sblk(int prj);

/* Variables, texts and files. */
TVX_API int XAPI_x_seq_calc(int prj, const char *text);
TVX_API int XAPI_x_get_var_val(int prj, const char *text);
TVX_API int XAPI_x_str_to_int(int prj, const char *name, const char *source);
TVX_API int XAPI_x_put_str_val(int prj, const char *name, const char *text);
TVX_API int XAPI_x_ifgo(int prj, const char *condition);
TVX_API int XAPI_x_format(int prj, const char *name, const char *format, const char *values);
/* out: XAPI_OUTLOG_SIZE bytes. */
#define XAPI_OUTLOG_SIZE 4096
TVX_API int XAPI_x_outlog(int prj, const char *format, const char *values, char *out);
TVX_API int XAPI_x_fopen(int prj, const char *name, const char *mode);
TVX_API int XAPI_x_fclose(int prj, const char *name);
TVX_API int XAPI_x_fgets(int prj, const char *name, const char *variable);
TVX_API int XAPI_x_fputs(int prj, const char *name, const char *source);

/* Messages and items. */
TVX_API int XAPI_x_get_msg(int prj, const char *name);
TVX_API int XAPI_x_put_msg(int prj, const char *name);
TVX_API int XAPI_x_get_item(int prj, const char *item, const char *variable);
TVX_API int XAPI_x_check_item(int prj, const char *item, const char *variable);
TVX_API int XAPI_x_put_item(int prj, const char *item, const char *value);
TVX_API int XAPI_x_ifmgo(int prj, const char *condition);

/* Receives, the pool and sends. */
TVX_API int XAPI_get_sxfy_from_str(const char *text, int *stream, int *function);
TVX_API int XAPI_set_pool_msg(int prj, const char *sxfy);
TVX_API void XAPI_reset_pool(int prj);
TVX_API int XAPI_x_receive(int prj, const char *name, int stream, int function);
TVX_API int XAPI_x_rcvend_ck(int prj);
TVX_API void XAPI_x_clr_rcv(int prj);
TVX_API int XAPI_x_send_recv(int prj, const char *name, const char *reply_name);
TVX_API int XAPI_x_send_check(int prj);
TVX_API int XAPI_x_send_rproc(int prj);
/* 0 when the reply went out, else -1. */
TVX_API int XAPI_x_send_reply(int prj, const char *name);

/* ==== Preparation ====================================================== */

TVX_API int XAPI_init_exec(int prj, int pu);
TVX_API void XAPI_set_main_form_h(tvx_hwnd window);
TVX_API void XAPI_set_image_form_h(tvx_hwnd window);
TVX_API void XAPI_set_tree_view_form_h(tvx_hwnd window);
TVX_API void XAPI_set_pu_form_h(int i, tvx_hwnd window);
TVX_API tvx_hwnd XAPI_get_main_form_h(void);
TVX_API int XAPI_get_exec_state(void);

/* ==== Run-time services ================================================ */

/* 0 when byte_offset / element length is below the element count, else
   the array access error line and -1. */
TVX_API int XAPI_check_array_index(int prj, int pu, int var_ix, int byte_offset);
TVX_API int XAPI_check_strlst_array_index(int prj, int pu, int var_ix, int index);
/* Copies record n + 1 of a report file (no title line) (a line beginning "S" or "/" and
   the "," lines after it) into a new file; 0, or -1 when a file cannot be
   opened or the record is missing (then no file is made). */
TVX_API int XAPI_fetch_specified_rec(int prj, const char *source, const char *target, int n);

/* Starts a program with an argument text (split as a Windows command line,
   no shell) in the current folder; 0 (also for an empty name) or -1. */
TVX_API int XAPI_StartProcess(const char *program, const char *args);
/* Looks for a file on the drives g: to z:; 0 with its path in found
   (XAPI_PATH_MAX bytes), -1 when not found. No folder stands for those
   drives on this system, so the answer is -1. */
#define XAPI_PATH_MAX 260
TVX_API int XAPI_search_file(const char *name, char *found);

/* ==== Calculator ======================================================= */

/* mode 0 parse for use, 1 check only; 0 or -1. */
TVX_API int XAPI_calc_setup(int prj, int pu, int mode, const char *text);
/* Syntax check of "name = expression"; 0 or -1. */
TVX_API int XAPI_ck_expression(int prj, int pu, const char *text);
/* Builds a string expression ("text" + var + ...); 0 or -1. */
TVX_API int XAPI_str_calc_setup(int prj, int pu, int unused, const char *text, int dtype,
                                int unused2);
/* The joined text into buf (65536 bytes); 0, or -1 (logged) when it
   does not fit. */
TVX_API int get_str_calc_result(int prj, int pu, char *buf);
/* The same into a buffer of size bytes. */
TVX_API int get_str_calc_result_n(int prj, int pu, char *buf, int size);
#define STR_CALC_BUF 65536

/* Converts one value between the numeric types (CHAR, INT8 .. DOUBLE,
   BOOLEAN as INT32); other types leave the target alone. 0. */
TVX_API int convert_data_value(int dst_type, void *dst, int src_type, const void *src);

/* ==== Help ============================================================= */

TVX_API void XAPI_help_init(const char *path);
TVX_API void XAPI_help_toc(void);
TVX_API void XAPI_help_context(int slot);
TVX_API void XAPI_help_window(int id);

#ifdef __cplusplus
}
#endif

#endif
