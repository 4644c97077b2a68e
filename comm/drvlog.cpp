// Driver log thread: the log queue that the manager and the link threads
// feed, the thread that formats and writes the traffic log, the channel log
// files, and the small log exports of the driver.
#include "traffic_log.h"

#include "drv_internal.h"
#include "tvxcomm.h"
#include "tvxcore.h"
#include "tvxplat.h"

#include <atomic>
#include <mutex>
#include <stdio.h>
#include <string.h>
#include <string>

namespace {

const int k_queue_wait_ms = 10000;
const int k_log_stack = 32768;
const int k_file_channels = 8;   // channels 1 to 8 get a traffic log file
const int k_max_channel = TVX_MAX_CH;
const char *const k_stamp_pattern = "MM.DD HH:NN:SS.CC";

std::atomic<tvx_thid> g_log_thid{0};
// Set while the log thread winds down, until its id is cleared.
std::atomic<bool> g_log_ending{false};
// Serializes drvlog_start with the log thread's teardown, so a new queue and thread are never set
// up while the old queue is being freed.
std::mutex g_life;
// Per channel, 0 to TVX_MAX_CH: the tick of the last marked line start or line event, which
// drvlog_put_line_event measures its gap from.
std::atomic<uint32_t> g_last_line_ms[k_max_channel + 1];

// The log queue; the mutex outlives every queue so that a put never meets a
// queue being freed.
struct log_queue {
    // A ring of TLOG_QUEUE_SIZE records. write and read are the next slots to use and wrap only
    // when they are next used, so either may equal TLOG_QUEUE_SIZE between calls.
    log_rec *recs;
    int count;
    int write;
    int read;
};
log_queue *g_queue = nullptr;

plat_mutex *queue_mutex() {
    static plat_mutex *m = plat_mutex_create();
    return m;
}

// Only the log thread touches these.
FILE *g_files[k_file_channels + 1];

bool lock_queue() {
    const int r = plat_mutex_lock(queue_mutex(), k_queue_wait_ms);
    // An abandoned mutex still counts as acquired.
    return r == PLAT_WAIT_OK || r == PLAT_WAIT_ABANDONED;
}

// Puts a record; false when there is no queue (the caller keeps the data).
bool queue_put(const log_rec &rec) {
    if (!lock_queue()) return false;
    log_queue *q = g_queue;
    if (!q) {
        plat_mutex_unlock(queue_mutex());
        return false;
    }
    if (q->write >= TLOG_QUEUE_SIZE) q->write = 0;
    if (q->count < TLOG_QUEUE_SIZE) {
        q->count++;
    } else {
        // Full: the oldest record goes, with its data.
        k_free(q->recs[q->write].data);
        // When the ring is full, write points at the oldest record. Example, size 4, count 4,
        // write wrapped to 0: slot 0's data is freed, read becomes 1, the new record goes to slot
        // 0 and write becomes 1.
        q->read = q->write + 1;
        if (q->read >= TLOG_QUEUE_SIZE) q->read = 0;
    }
    // The queue now owns rec.data.
    q->recs[q->write] = rec;
    q->write++;
    plat_mutex_unlock(queue_mutex());
    return true;
}

bool queue_get(log_rec *out) {
    if (!lock_queue()) return false;
    log_queue *q = g_queue;
    bool got = false;
    if (q && q->count > 0) {
        if (q->read >= TLOG_QUEUE_SIZE) q->read = 0;
        *out = q->recs[q->read];
        q->read++;
        q->count--;
        got = true;
    }
    plat_mutex_unlock(queue_mutex());
    return got;
}

void queue_create() {
    if (!lock_queue()) return;
    if (!g_queue) {
        log_queue *q = static_cast<log_queue *>(k_calloc(sizeof(log_queue)));
        q->recs = static_cast<log_rec *>(k_calloc(TLOG_QUEUE_SIZE * sizeof(log_rec)));
        g_queue = q;
    }
    plat_mutex_unlock(queue_mutex());
}

// Frees the queue and every record still on it.
void queue_free() {
    if (!lock_queue()) return;
    log_queue *q = g_queue;
    // The queue is detached under the lock and freed outside it. Later puts find no queue, return
    // false, and their callers free the data.
    g_queue = nullptr;
    plat_mutex_unlock(queue_mutex());
    if (!q) return;
    // Walks count records from read, wrapping. With read 3, count 2 and size 4, slots 3 and 0 are
    // freed.
    for (int i = 0, at = q->read; i < q->count; i++, at++) {
        if (at >= TLOG_QUEUE_SIZE) at = 0;
        k_free(q->recs[at].data);
    }
    k_free(q->recs);
    k_free(q);
}

void put_or_free(const log_rec &rec) {
    // The data always gets one owner: the queue, or this free.
    if (!queue_put(rec)) {
        k_free(rec.data);
        return;
    }
    drvlog_wake();
}

void stamp_now(char *out) {
    FormatDateTimeExt(out, k_stamp_pattern);
}

void close_files() {
    // Index 0 of g_files is never used.
    for (int ch = 1; ch <= k_file_channels; ch++) {
        if (g_files[ch]) {
            fclose(g_files[ch]);
            g_files[ch] = nullptr;
        }
    }
}

FILE *channel_file(int ch) {
    if (ch < 1 || ch > k_file_channels) return nullptr;
    if (!g_files[ch]) {
        char name[32];
        // A relative name opened for appending in binary mode; write_traffic adds "\r\n" itself.
        snprintf(name, sizeof name, "ch%d_log.log", ch);
        // A failed open leaves the slot null, and the next record for that channel tries again.
        g_files[ch] = plat_fopen(name, "ab");
    }
    return g_files[ch];
}

bool full_stop() {
    return drv_full_stop.load() != 0;
}

bool flag_on(int ch, int n) {
    return ch >= 0 && ch <= TVX_MAX_CH && setting_flag[ch][n] != 0;
}

bool is_secs1(int ch) {
    return ch >= 0 && ch <= TVX_MAX_CH && ch_conf_tab[ch].kind <= CH_SECS_SLAVE;
}

// Channel number a traffic entry is logged under: the configuration
// channel, except for a passive channel that serves its connections itself.
int log_channel(int ch) {
    const ch_conf &c = ch_conf_tab[ch];
    if (c.kind == CH_HSMS_PASSIVE && (c.hsms_flags & HSF_DISPCH)) return ch;
    const int cfg = dvr_tab[ch].conf_ch;
    return (cfg >= 1 && cfg <= TVX_MAX_CH) ? cfg : ch;
}

void write_traffic(const log_rec &rec) {
    const bool ch_log = drv_ch_log.load() != 0;
    // Files close as soon as channel logging is off, and are reopened for appending when it comes
    // back on.
    if (!ch_log) close_files();

    traffic_fmt f;
    f.type = rec.type;
    f.mask = rec.mask;
    f.ch = rec.ch;
    f.secs1 = is_secs1(rec.ch);
    f.hex_ints = flag_on(rec.ch, SF_HEX_INTS);
    f.ch_log = ch_log;
    char stamp[32];
    stamp_now(stamp);
    traffic_lines lines;
    traffic_format(f, stamp, static_cast<const unsigned char *>(rec.data), rec.length, &lines);

    if (ch_log && !lines.file.empty()) {
        if (FILE *fp = channel_file(rec.ch)) {
            for (const std::string &l : lines.file) {
                fwrite(l.data(), 1, l.size(), fp);
                fwrite("\r\n", 1, 2, fp);
            }
            // Flushed after each record.
            fflush(fp);
        }
    }
    for (const std::string &l : lines.syslog) Tprintf("%s", l.c_str());
}

void log_thread_body() {
    while (!full_stop()) {
        plat_msg m;
        // The wait for a wake-up message lasts up to 1 s, so the queue is drained at least once a
        // second even without drvlog_wake.
        plat_get(&m, 1000);
        log_rec rec = {};
        // Drains every record. On a full stop it leaves the rest for queue_free.
        while (!full_stop() && queue_get(&rec)) {
            if (rec.kind == TLOG_KIND_TRAFFIC)
                write_traffic(rec);
            else if (rec.kind == TLOG_KIND_TEXT && rec.data)
                Tprintf("%s", static_cast<const char *>(rec.data));
            k_free(rec.data);
        }
    }
    // Set before g_life is taken, so a drvlog_start that sees this id joins the thread instead of
    // returning it.
    g_log_ending.store(true);
    std::lock_guard<std::mutex> lock(g_life);
    queue_free();
    close_files();
    // The id is cleared only after the queue is freed and the files are closed, still under
    // g_life.
    g_log_thid.store(0);
    g_log_ending.store(false);
}

}  // namespace

// ---- Queue and thread ------------------------------------------------------

tvx_thid drvlog_start(void) {
    for (;;) {
        tvx_thid old = 0;
        {
            std::lock_guard<std::mutex> lock(g_life);
            const tvx_thid id = g_log_thid.load();
            if (id == 0) {
                queue_create();
                // The queue exists before the thread runs.
                const tvx_thid started = plat_thread_start(log_thread_body, k_log_stack);
                g_log_thid.store(started);
                // Without a thread, the queue is freed again, so puts fail and their callers free
                // their data.
                if (started == 0) queue_free();
                return started;
            }
            if (!g_log_ending.load()) return id;
            old = id;
        }
        // A thread that is ending: let it finish, then start a new one.
        plat_thread_join(old, 1000);
    }
}

tvx_thid drvlog_thread_id(void) {
    return g_log_thid.load();
}

void drvlog_wake(void) {
    const tvx_thid id = g_log_thid.load();
    // Any message ends the log thread's one-second plat_get wait.
    if (id != 0) plat_post(id, TM_DRVLOG_STOP, 0, 0);
}

int drvlog_queue_count(void) {
    if (!lock_queue()) return 0;
    const int n = g_queue ? g_queue->count : 0;
    plat_mutex_unlock(queue_mutex());
    return n;
}

void drvlog_put_traffic(int ch, int type, const void *msg, int len) {
    // A zero-length message is kept, with a one-byte allocation so that data is never null.
    if (ch < 1 || ch > k_max_channel || !msg || len < 0) return;
    if (full_stop() || !flag_on(ch, SF_TRAFFIC_LOG)) return;
    log_rec rec;
    rec.kind = TLOG_KIND_TRAFFIC;
    rec.type = type;
    rec.mask = drv_log_mask(ch);
    rec.three = 3;
    rec.ch = log_channel(ch);
    rec.data = k_malloc(len > 0 ? len : 1);
    memcpy(rec.data, msg, static_cast<size_t>(len));
    rec.length = len;
    put_or_free(rec);
}

void drvlog_mark_line_start(int ch) {
    if (ch < 0 || ch > k_max_channel) return;
    g_last_line_ms[ch].store(plat_tick_ms());
}

void drvlog_put_line_event(int ch, int type, const char *event) {
    if (ch < 0 || ch > k_max_channel || !event) return;
    if (full_stop() || !flag_on(ch, SF_TRAFFIC_LOG) || !flag_on(ch, SF_LOG_CODE)) return;
    const uint32_t now = plat_tick_ms();
    // The gap since the previous mark or event. Unsigned subtraction survives tick wrap-around:
    // before 1000 and now 1250 give 250.
    const uint32_t before = g_last_line_ms[ch].exchange(now);
    char stamp[32];
    stamp_now(stamp);
    const std::string text =
        traffic_line_event_text(stamp, ch, type, event, static_cast<long>(now - before));
    log_rec rec;
    rec.kind = TLOG_KIND_TEXT;
    rec.type = type;
    rec.mask = 0;
    rec.three = 3;
    rec.ch = ch;
    rec.length = static_cast<int>(text.size());
    // length excludes the terminator, and the copy includes it, so the log thread can print data
    // as a string.
    rec.data = k_malloc(rec.length + 1);
    memcpy(rec.data, text.c_str(), text.size() + 1);
    put_or_free(rec);
}

// ---- Exports -------------------------------------------------------------------

int TVX_set_ch_log_flag(int on) {
    drv_ch_log.store(on);
    return on;
}

int TVX_get_ch_log_flag(void) {
    return drv_ch_log.load();
}

void E_hex_dump(const char *title, const void *data, int length) {
    Kprintf("%s", title ? title : "");
    const unsigned char *p = static_cast<const unsigned char *>(data);
    if (!p) return;
    // 16 bytes a row, prefixed with the hex offset, with "- " after the eighth byte. Length 20
    // gives a full row at 0000 and a 4-byte row at 0010.
    for (int off = 0; off < length; off += 16) {
        std::string row;
        char cell[16];
        snprintf(cell, sizeof cell, "%04x : ", off);
        row += cell;
        for (int i = 0; i < 16 && off + i < length; i++) {
            snprintf(cell, sizeof cell, "%02x ", p[off + i]);
            row += cell;
            if (i == 7) row += "- ";
        }
        Kprintf("%s", row.c_str());
    }
}

void L_printf(const char *format, ...) {
    static plat_mutex *m = plat_mutex_create();
    const int r = plat_mutex_lock(m, 3000);
    if (r != PLAT_WAIT_OK && r != PLAT_WAIT_ABANDONED) return;
    // max_length times 8, or 524288 when max_length is not positive.
    int size = drv_g.max_length * 8;
    if (size <= 0) size = 65536 * 8;
    char *buf = static_cast<char *>(k_malloc(size));
    va_list ap;
    va_start(ap, format);
    vsnprintf(buf, static_cast<size_t>(size), format, ap);
    va_end(ap);
    k_free(buf);
    plat_mutex_unlock(m);
}

void ClosePrintfLog(void) {}
