// Shared state and helpers of the driver's threads: channel tables, driver
// states, the request queue, driver records, the 100 ms timer list, receive
// rings and link state. Not part of the exported interface.
#ifndef TVX_DRV_INTERNAL_H
#define TVX_DRV_INTERNAL_H

#include "tvxcomm.h"
#include "tvxplat.h"

#include <atomic>
#include <functional>

// Internal helpers the link code and the tests call across the library
// boundary are visible; nothing in include/ declares them.
#define DRV_API TVX_EXPORT

#define DRV_CH_ROWS (TVX_MAX_CH + 1)   // tables indexed by channel 0 .. 10
#define DRV_NAME_LEN 128

// ---- Driver states -----------------------------------------------------------

DRV_API extern std::atomic<int> drv_running;     // TVX_Start .. TVX_Terminate
DRV_API extern std::atomic<int> drv_stop_req;    // the threads are asked to end
DRV_API extern std::atomic<int> drv_full_stop;   // traffic logging and log thread stop
DRV_API extern std::atomic<tvx_thid> ID_secs_mgr;

// ---- Configuration (definition file, GUI) -----------------------------------

DRV_API extern ch_conf ch_conf_tab[DRV_CH_ROWS];
DRV_API extern std::atomic<int> setting_flag[DRV_CH_ROWS][TVX_SETTING_FLAGS];
DRV_API extern std::atomic<tvx_hwnd> ch_window[DRV_CH_ROWS];   // set_man_comm_handle
DRV_API extern std::atomic<int> test_item[DRV_CH_ROWS];   // SECS-I fault item
DRV_API extern std::atomic<int> test_hsms[DRV_CH_ROWS];   // HSMS fault selector

struct drv_globals {
    int log_size;                 // LOG_SIZE
    int max_length;               // MAX_LENGTH
    int log_format;               // traffic log format word
    char man_ch[9];               // MANCH: entry n = n
    int man_side_ch[DRV_CH_ROWS]; // MANSIDE inside a block
    char log_file[DRV_NAME_LEN];  // LOGFILE
    char xgo_file[DRV_NAME_LEN];  // XGOFILE (kept only)
    char log_svr_all[DRV_NAME_LEN];          // LOGSVRALL (kept only)
    char log_svr_ch[DRV_CH_ROWS][DRV_NAME_LEN]; // LOGSVRCH (kept only)
    char ms_name[8][DRV_NAME_LEN];           // MSNAME1 .. MSNAME8
    int man_side;                 // MANSIDE: 0 host, 1 equipment
    int hint;                     // HINT
    int s9fx;                     // S9FX_RSP
    int basic_flags;              // TVX_set_basic_para, for the writer
    int basic_max_length;
};
DRV_API extern drv_globals drv_g;
// CH_LOG switch (definition file, TVX_set_ch_log_flag).
DRV_API extern std::atomic<int> drv_ch_log;

// True for 1 .. 10.
inline bool drv_ch_ok(int ch) { return ch >= 1 && ch <= TVX_MAX_CH; }
// 2 when the channel is outside 1 .. 10 or not defined, else 0.
DRV_API int check_channel_number(int ch);
// Traffic log format mask of a channel from its setting flags 0 .. 4.
DRV_API int drv_log_mask(int ch);
// Channel tables, run-time blocks and rings back to their set-up state.
DRV_API void drv_reset_tables(void);

// ---- Per-channel run-time block --------------------------------------------------

// dvr_blk.flags
#define DVF_DISCONNECTED 0x0010
#define DVF_SOCKET_UP    0x0020
#define DVF_OPEN         0x0040
#define DVF_CLOSE_REQ    0x0100
#define DVF_CONNECTED    0x0200   // HSMS: line ready
#define DVF_T5_WAIT      0x0400
#define DVF_REMOTE_WAIT  0x1000
#define DVF_SEND_HOLD    0x4000

#define DRV_SLOTS 512       // message slots, all channels
#define DRV_WAITS 64        // waits per table and channel
#define DRV_NO_SLOT 0xFFFF  // empty entry of a send or received list

struct drv_wait {
    uint8_t state;          // 0 free, 1 waiting, 2 sent, waiting for the reply
    uint16_t slot;
    dvr_req req;
};

struct dvr_blk {
    std::atomic<int> flags;       // DVF_*
    std::atomic<int> link_state;  // HSMS link state; SECS-I protocol state
    std::atomic<int> sysbyte;     // system-byte counter 1 .. 32767 (drv_next_sysbyte)
    std::atomic<uint8_t> conf_ch; // channel whose ch_conf serves the link
    std::atomic<int> conn_serial; // HSMS: serial of the current connection, 0 none
    uint16_t send_list[DRV_SLOTS];
    uint16_t recv_list[DRV_SLOTS];
    drv_wait recv_wait[DRV_WAITS];
    drv_wait send_wait[DRV_WAITS];
    drv_wait sendrecv_wait[DRV_WAITS];
    unsigned char saved_head[DRV_WAITS][10];
    int busy;                     // a message is being handed to the line
    int sending_slot;             // -1 none
};
DRV_API extern dvr_blk dvr_tab[DRV_CH_ROWS];
DRV_API extern std::atomic<tvx_thid> ID_secs_dvr[DRV_CH_ROWS];   // channel thread
DRV_API extern std::atomic<tvx_thid> ID_hsms_rcv[DRV_CH_ROWS];   // socket thread

DRV_API void set_link_state(int ch, int state);
// Advances the channel's system-byte counter (1 .. 32767, then 1 again)
// and returns the new value; the manager and the link share it.
DRV_API int drv_next_sysbyte(int ch);
DRV_API int link_state(int ch);

// Starts a channel (or socket) thread for ch: the id is stored in
// ID_secs_dvr[ch] (ID_hsms_rcv[ch]) before the body runs and cleared when
// it returns. 0 when the thread cannot start.
DRV_API tvx_thid drv_start_channel_thread(int ch, std::function<void()> body);
DRV_API tvx_thid drv_start_socket_thread(int ch, std::function<void()> body);

// Link code: starts the channel thread of an open request by kind; the
// result is the thread id, 0 when it cannot start. Defined by the SECS-I
// and HSMS links.
tvx_thid secs_channel_start(int ch);
tvx_thid hsms_channel_start(int ch);
// Shuts every HSMS connection down, so that a call blocked on one returns
// (driver stop).
void hsms_wake_sockets(void);
// Replaces the starter used for every kind (null: back to the links).
// For tests that stand in for a link.
DRV_API void drv_set_link_starter(tvx_thid (*starter)(int ch));

// ---- Driver records between threads ------------------------------------------

// Codes of the driver's own threads.
// On the manager's queue: DRC_RECEIVED {arg[0] data (k_malloc'd, the
// manager frees it), arg[1] length, arg[2] the HSMS connection serial};
// DRC_SEND_DONE {arg[0] status, arg[1] the a1 of the record it answers};
// DRC_TIMER {arg[0] key, arg[1] argument}; DRC_LINKTEST_RESULT {arg[0]}.
// To a channel thread: DRC_BLOCK and DRQ_SEND {data: the block (a copy) or
// the message, k_malloc'd and owned by the record (the taker frees it), len,
// a1: a token to return in DRC_SEND_DONE, a2: HSMS: the serial of the
// connection the message belongs to; it never goes out on another}.
#define DRC_RECEIVED   4025   // frame or block received (data, len)
#define DRC_SEND_DONE  4027   // send finished (status)
#define DRC_TIMER      4029   // a timer expired (key, argument)
#define DRC_BLOCK      4030   // SECS-I block to send
#define DRC_CONNECTED  4031
#define DRC_HANDOVER_END 4032
#define DRC_LINKTEST   4033   // send Linktest.req
#define DRC_LINKTEST_RESULT 4034
#define DRC_CLOSE      4035
#define DRC_BYTES      4036   // SECS-I bytes in the ring
#define DRC_CLEANUP    4037   // on the manager's queue: run the channel clean-up

// The thread-message form of a request (TM_DRV_RECORD, address in wParam).
struct drv_rec {
    int code;
    void *data;
    int len;
    intptr_t a1, a2;
    int ch;
};
#define DRV_NOT_RECORD 65540

// Allocates, fills and posts a record; false (and nothing leaks) when the
// thread is gone.
DRV_API bool post_drv_record(tvx_thid thread, int code, void *data, int len,
                             intptr_t a1, intptr_t a2, int ch);
// Waits for the next thread message: a record is copied out and freed (0),
// any other message gives DRV_NOT_RECORD (*msg holds it when given).
DRV_API int take_drv_record(drv_rec *out, plat_msg *msg = nullptr, int timeout_ms = PLAT_INFINITE);
// Up to 10 waits of 10 ms: 1 as soon as a DRC_RECEIVED record came (copied
// to *out, its data then owned by the caller), else 0. Other messages taken
// meanwhile go back on the thread's queue in their order.
DRV_API int take_received_block(drv_rec *out);

// ---- Request queue -------------------------------------------------------------

#define DRV_QUEUE_CAP 160
// Room kept for the records of the driver's own threads (send finished,
// received, timers), so that callers' requests filling the queue cannot
// crowd out the answer another caller waits for.
#define DRV_QUEUE_RESERVE 352
#define DRV_MUTEX_WAIT 10000

// Creates the queue (empty) and lets it accept records.
DRV_API void req_queue_create(void);
// Refuses further records; what is queued stays for req_queue_get.
DRV_API void req_queue_close(void);
DRV_API void req_queue_free(void);
// false when the queue is full, closed or missing: nothing is dropped.
// Callers' requests take up to DRV_QUEUE_CAP entries; internal records
// (put_mgr_record) also the reserve.
DRV_API bool req_queue_put(const dvr_req *r, bool internal = false);
DRV_API bool req_queue_get(dvr_req *out);
DRV_API int req_queue_count(void);

// Puts a record of the driver's own threads on the queue and wakes the
// manager; false when the queue refused it.
DRV_API bool put_mgr_record(int ch, int code, intptr_t a0, intptr_t a1, intptr_t a2,
                            intptr_t a3 = 0, intptr_t a4 = 0);
// As put_mgr_record, but a full queue is waited on (up to about 2 s, while
// the manager runs) rather than refused at once: for the link threads,
// whose records callers wait for.
DRV_API bool put_mgr_record_wait(int ch, int code, intptr_t a0, intptr_t a1, intptr_t a2);
// Answers a request: writes the status and wakes a waiting caller.
DRV_API void drv_complete(const dvr_req *r, int status);
// The common path of every channel operation.
DRV_API int post_driver_request(int ch, int code, int *status, intptr_t a0, intptr_t a1,
                                intptr_t a2 = 0, intptr_t a3 = 0, intptr_t a4 = 0);

// ---- Timers (100 ms ticks) -----------------------------------------------------------

// Every timer the driver can need at once: reply timers (320), inter-block
// timers (one per message slot), and per channel the link test timer and
// the link's own timers.
#define DRV_TIMERS 1024
#define TMA_BLOCK    2    // inter-block timer of a message slot (key = slot)
#define TMA_LINKTEST 7    // link test timer (key = channel)
#define TMA_REPLY(ch) ((ch) + 8)   // reply timer (key = reply timer entry)

typedef void (*drv_timer_cb)(tvx_thid thread, int key, int arg);

// Starts the timer list and its thread (manager start).
DRV_API bool timer_list_start(void);
// Waits for the timer thread to end (after drv_stop_req); false on time-out.
DRV_API bool timer_list_join(int timeout_ms);
DRV_API tvx_thid timer_thread_id(void);
// Entry index, or -1 (logged) when no entry came free within about 1.1 s.
DRV_API int start_timer(tvx_thid thread, int ticks, int key, drv_timer_cb cb, int arg);
// Cancels the first running timer with this thread, key and argument.
DRV_API void cancel_timer(tvx_thid thread, int key, int arg);
// Timer n (0 = T1 .. 7 = T8) of the channel's configuration channel, for the
// calling channel thread; the expiry posts DRC_TIMER {a1 = id} to it.
DRV_API int start_ch_timer(int ch, int n, int id);
DRV_API void cancel_ch_timer(int ch, int id);
// Consistency of the list: every entry in exactly one chain, no cycle.
DRV_API bool timer_list_consistent(void);
DRV_API int timer_busy_count(void);
DRV_API void timer_list_print(void);

// ---- Receive rings (SECS-I) -----------------------------------------------------------

#define DRV_RING_SIZE 512
DRV_API void ring_clear(int ch);
DRV_API void ring_put(int ch, unsigned char c);
DRV_API int ring_get(int ch, unsigned char *c);
DRV_API int ring_count(int ch);

// Sleeps ms in steps of 10 ms on a channel thread; ends early when the
// driver stops or the channel is asked to close.
DRV_API void drv_pause(int ch, int ms);

// ---- Open information -------------------------------------------------------------

// Logs the configuration of channel cfg_ch as opened on channel ch.
DRV_API void log_open_info(int ch, int cfg_ch);

// ---- Manager ------------------------------------------------------------------------

// Notice channel: the channel itself, or its configuration channel.
DRV_API int notice_ch(int ch);
// Synchronous notice to the channel's window (nothing without one).
DRV_API void drv_notify(int ch, uint32_t message, tvx_wparam wp, tvx_lparam lp);

// How long the manager, stopping, waits for the channel threads to end;
// after MGR_STOP_WAKE_MS it shuts their connections down to wake them.
#define MGR_STOP_WAIT_MS 5000
#define MGR_STOP_WAKE_MS 2000
// How long a close waits for the channel's threads to end (200 x 100 ms).
#define MGR_CLOSE_WAIT_MS 20000
// True while a channel or socket thread of any channel runs.
bool channel_threads_left(void);

// The manager thread's body (TVX_Start); ready is set once the timers run.
void mgr_main(plat_event *ready);

// Message handling of the manager (message slots, waits, reply timers).
// Called on the manager thread only.
void mgr_msg_init(void);
void mgr_on_request(const dvr_req *r);     // DRQ_RECV, DRQ_SEND, DRQ_SENDRECV
void mgr_on_received(const dvr_req *r);    // DRC_RECEIVED
void mgr_on_send_done(const dvr_req *r);   // DRC_SEND_DONE
void mgr_on_timer(const dvr_req *r);       // DRC_TIMER other than the link test
void mgr_on_linktest_result(const dvr_req *r);
// Frees the channel's slots and completes its waits (channel thread end,
// disconnect). Runs at once on the manager thread (or with no manager);
// from any other thread it is queued for the manager as DRC_CLEANUP.
DRV_API void mgr_channel_cleanup(int ch);
// The clean-up itself; manager thread only.
void mgr_cleanup_now(int ch);
// Length of the message in a slot of a received list (0 when free).
int mgr_slot_length(int slot);
// Message slots in use, and a log line for each with its state flags;
// callable on any thread.
DRV_API int mgr_slots_used(void);
void mgr_print_slots(void);
// The log line of a message dropped because its channel is not selected
// (or not open): no one could ever read it. h: its header.
void log_unselected_drop(int ch, const unsigned char *h);

#endif
