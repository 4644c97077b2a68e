// tvxcomm: the SECS-I / HSMS communication driver.
// Every export is C linkage; strings are Shift-JIS.
#ifndef TVXCOMM_H
#define TVXCOMM_H

#include "tvxtypes.h"
#include "tvxmsg.h"

#include <stdarg.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifndef TVX_API
#define TVX_API TVX_EXPORT
#endif

/* ==== Channel configuration and setting flags ========================= */

#define TVX_MAX_CH 10           /* channels 1 to 10 */
#define TVX_SETTING_FLAGS 20    /* setting flags per channel row */

/* ch_conf.flags */
#define CHF_DEFINED   0x0080    /* the channel's END line was read */
#define CHF_OWN_NOTE  0x0800    /* notices name the channel itself */

/* ch_conf.kind */
#define CH_SECS_MASTER 0
#define CH_SECS_SLAVE  1
#define CH_HSMS_ACTIVE 2
#define CH_HSMS_PASSIVE 3
#define CH_HSMS_REMOTE 4

/* ch_conf.hsms_flags */
#define HSF_ANY_CLIENT 0x80     /* CLIENT = ANY */
#define HSF_GS         0x40     /* SESSION = GS */
#define HSF_DESELECT   0x20     /* CLOSE = DESELECT */
#define HSF_DISPCH     0x01     /* DISPCH = PASSIVE */

/* Setting flag numbers. */
#define SF_LOG_CODE    0
#define SF_LOG_HEAD    1
#define SF_LOG_ITEM    2
#define SF_LOG_LIST    3
#define SF_LOG_HEX     4
#define SF_HEX_INTS    5
#define SF_LINKTEST    7
#define SF_LINKLOG     8
#define SF_RECV_LOG    9
#define SF_TRAFFIC_LOG 10
#define SF_S9FX        11
#define SF_NO_HOLD     12
#define SF_LINE_MON    13
#define SF_READER_ON   15

#pragma pack(push, 1)
/* One channel's configuration: 104 bytes, field order and widths fixed
   (the GUI copies it whole). Timers are 100 ms ticks. */
typedef struct ch_conf {
    uint16_t flags;         /*   0 */
    uint8_t kind;           /*   2 */
    uint8_t dvid_h;         /*   3 device / session id, high byte */
    uint8_t dvid_l;         /*   4 low byte */
    int16_t T[8];           /*   5 T1 .. T8 */
    int16_t linktest;       /*  21 link test interval, seconds */
    uint16_t baud;          /*  23 */
    uint16_t port;          /*  25 COM number or TCP port */
    char ip[32];            /*  27 remote peer / the one allowed client */
    char svr_name[32];      /*  59 server of an active channel */
    uint8_t hsms_flags;     /*  91 HSF_* */
    uint8_t wblk_ck;        /*  92 */
    uint8_t dvid_ck;        /*  93 */
    uint8_t s9f1_rsp;       /*  94 */
    uint8_t s9f9_rsp;       /*  95 */
    uint8_t s9f11_rsp;      /*  96 */
    uint8_t s9f0_rsp;       /*  97 */
    uint8_t spare;          /*  98 */
    uint8_t retry;          /*  99 */
    int32_t s9f11_size;     /* 100 */
} ch_conf;
#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(ch_conf) == 104, "ch_conf is 104 bytes");
#endif

TVX_API void TVX_GetChConf(int ch, ch_conf *out);
TVX_API void TVX_SetChConf(int ch, const ch_conf *in);
TVX_API void get_ch_conf(int ch, ch_conf *out);
TVX_API void set_ch_conf(int ch, const ch_conf *in);
TVX_API void TVX_GetChPara(int kinds[], int flags[]);
TVX_API void TVX_get_entity(int ch, int *kind, int *hsms_flags);
TVX_API int TVX_get_passive_ch(int ch);
TVX_API int TVX_get_setting_flag(int ch, int n);
TVX_API void TVX_set_setting_flag(int ch, int n, int value);
TVX_API void TVX_set_allch_setting_flag(int n, int value);
TVX_API int TVX_set_test_item(int ch, int item);
TVX_API int TVX_set_test_hsms(int ch, int selector);
/* The channel's fault selection in force: its test item (0 none) and HSMS
   selector; a channel outside the table reads 0 and 0. Result: the channel. */
TVX_API int TVX_get_test_item(int ch, int *item, int *selector);
TVX_API int set_man_comm_handle(int ch, tvx_hwnd window);
TVX_API void get_man_ch_list(char list[9]);
TVX_API char *get_ms_name(int n, char *out);
TVX_API int *get_manside(void);
TVX_API int TVX_get_hint_flag(void);
TVX_API int TVX_get_max_msg_size(void);
TVX_API char *TVX_get_log_file(void);
TVX_API void *set_sh_secs(void *p);
TVX_API int TVX_get_comm_modem_status(int ch);

/* ==== Communication definition file ==================================== */

/* 0 read and applied; 1 the file cannot be opened or a line is wrong. */
TVX_API int read_comm_conf_file(char *file);
/* Kept for the writer. log_flags: 0x01 LIST, 0x02 ITEM, 0x04 HEAD, 0x08 HEX,
   0x10 hint on, 0x20 link events logged (LINKLOG); a read file sets them. */
TVX_API void TVX_set_basic_para(const char *log_file, int log_flags, int max_length);
/* 0 written; -1 the file cannot be written whole, and an existing one is
   left as it was. */
TVX_API int TVX_save_config(const char *file);

/* ==== Driver interface and request queue ================================ */

/* Result codes. */
#define TVX_OK            0
#define TVX_NOT_OPEN      1
#define TVX_BAD_CH        2
#define TVX_NOT_CONNECTED 3
#define TVX_NO_SEND_SLOT  4
/* A send that was not taken: on SECS-I its blocks were NAKed (or went
   unanswered) past RETRY. The same value as TVX_NO_SEND_SLOT: a send that
   gets no answer ends alike. */
#define TVX_RETRY_OVER    4
#define TVX_NO_RECV_SLOT  5
#define TVX_ALREADY_OPEN  6
#define TVX_BUSY          8
#define TVX_T3_TIMEOUT    13
#define TVX_FAILURE       20
#define TVX_TOO_LONG      21
#define TVX_PENDING       (-1)

/* Request codes; DRQ_WAIT marks a caller that waits. */
#define DRQ_OPEN      4045
#define DRQ_CLOSE     4046
#define DRQ_RECV      4047
#define DRQ_SEND      4048
#define DRQ_SENDRECV  4049
#define DRQ_WAIT      0x8000

/* A request on the driver's queue (natural layout, pointer-sized words).
   arg: send {msg, len}; receive {buf, size, int *len};
   send and wait {msg, len, reply, size, int *reply_len}. */
typedef struct dvr_req {
    uint16_t ch;
    uint16_t code;
    int *status;
    void *event;            /* plat_event of a waiting caller, else null */
    intptr_t arg[5];
} dvr_req;

TVX_API int TVX_Setup(const char *file);
TVX_API int TVX_Start(void);
TVX_API void TVX_Terminate(void);
TVX_API void TVX_Terminate_all(void);

TVX_API int TVX_Open(int ch);
TVX_API int TVX_Close(int ch);
TVX_API int TVX_Send(int ch, const void *msg, int len, int *status);
TVX_API int TVX_Recv(int ch, void *buf, int size, int *len, int *status);
TVX_API int TVX_SendRecv(int ch, const void *msg, int len, void *reply, int size,
                         int *reply_len, int *status);
TVX_API int TVX_RecvCk(int ch, int *len);
TVX_API int TVX_ck_ch_state(int ch);
TVX_API int TVX_GetStatus(int ch);
TVX_API void TVX_get_ch_info(int ch, int *flags, int *state);
/* The link-state word of an open channel (SECS-I protocol state, HSMS
   link state); -1 when the channel is closed or out of range. */
TVX_API int TVX_get_link_state(int ch);

TVX_API void disp_dvr_info(void);
/* Frees a block of driver memory handed to a caller (through k_free). */
TVX_API void x_free_mem(void *p);
TVX_API void TVX_print_dvr_thid(void);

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
