// Driver traffic log: the text of one logged message, the line-event text,
// and the log queue the link threads feed and the driver log thread drains.
#ifndef TVX_TRAFFIC_LOG_H
#define TVX_TRAFFIC_LOG_H

#include "tvxtypes.h"

#include <string>
#include <vector>

// Entry types.
enum {
    TLOG_RECV = 0,        // message received
    TLOG_SEND = 1,        // message sent
    TLOG_CTRL_RECV = 2,   // HSMS control message received
    TLOG_CTRL_SEND = 3,   // HSMS control message sent
    TLOG_LINE_RECV = 4,   // SECS-I line event received
    TLOG_LINE_SEND = 5    // SECS-I line event sent
};

// Format mask bits (setting flags 0 to 4 of a channel).
enum {
    TLOG_FMT_CODE = 0x01,
    TLOG_FMT_HEAD = 0x02,
    TLOG_FMT_ITEM = 0x04,
    TLOG_FMT_LIST = 0x08,
    TLOG_FMT_HEX = 0x10
};

// Record kinds.
enum { TLOG_KIND_TRAFFIC = 1, TLOG_KIND_TEXT = 2 };

// One queued record; data is a private k_malloc'd copy, freed by the log
// thread (or by the queue when the record is overwritten or left over).
struct log_rec {
    int kind;
    int type;
    int mask;
    int three;   // always 3
    int ch;
    void *data;
    int length;
};

#define TLOG_QUEUE_SIZE 32768
#define TLOG_INDENT 15

// How one traffic entry is written.
struct traffic_fmt {
    int type;        // TLOG_RECV .. TLOG_CTRL_SEND
    int mask;        // TLOG_FMT_*
    int ch;          // channel number shown
    bool secs1;      // the channel is a SECS-I channel
    bool hex_ints;   // setting flag 5: integers in hex
    bool ch_log;     // CH_LOG switch: the channel file gets the entry
};

// Lines of one traffic entry, by destination.
struct traffic_lines {
    std::vector<std::string> file;     // the channel's traffic log file
    std::vector<std::string> syslog;   // the system log
};

// Formats one entry (msg: header and body, len bytes) with the given stamp
// ("MM.DD HH:NN:SS.CC"). Never reads past msg + len.
TVX_EXPORT void traffic_format(const traffic_fmt &f, const char *stamp,
                               const unsigned char *msg, int len, traffic_lines *out);

// Body lines alone (the bytes after the header).
TVX_EXPORT void traffic_body_lines(const unsigned char *body, int len, bool list_form,
                                   bool hex_ints, std::vector<std::string> *out);

// Text of a SECS-I line event: "%s CH=%d %s - %s " with the event name
// padded to 8 and the seconds and tenths since the previous event.
TVX_EXPORT std::string traffic_line_event_text(const char *stamp, int ch, int type,
                                               const char *event, long elapsed_ms);

// Name of an HSMS SType for the control line ("" for 10 and above).
TVX_EXPORT const char *traffic_stype_name(int stype);

// ---- Queue and log thread (used by the manager and the link threads) ----

// Queues a message (header and body) as a traffic entry of channel ch.
TVX_EXPORT void drvlog_put_traffic(int ch, int type, const void *msg, int len);
// Queues a SECS-I line event ("ENQ", "EOT", "ACK", "NAK", "TXT(n)").
TVX_EXPORT void drvlog_put_line_event(int ch, int type, const char *event);
// Notes the start time for the line-event intervals of channel ch.
TVX_EXPORT void drvlog_mark_line_start(int ch);
// Starts the driver log thread unless it runs; its id (0 on failure).
TVX_EXPORT tvx_thid drvlog_start(void);
TVX_EXPORT tvx_thid drvlog_thread_id(void);
// Wakes the log thread (it ends when the driver is at full stop).
TVX_EXPORT void drvlog_wake(void);
// Number of records waiting in the queue (0 without a queue).
TVX_EXPORT int drvlog_queue_count(void);

#endif
