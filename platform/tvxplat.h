// Platform layer: threads, synchronisation, thread and window messages,
// files, time, beep and Shift-JIS classification. The only code that
// touches POSIX directly.
#ifndef TVXPLAT_H
#define TVXPLAT_H

#include "tvxtypes.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// ---- Threads -------------------------------------------------------------

enum plat_priority { PLAT_PRIO_LOWEST = -2, PLAT_PRIO_BELOW = -1, PLAT_PRIO_NORMAL = 0,
                     PLAT_PRIO_ABOVE = 1, PLAT_PRIO_HIGHEST = 2 };

// Starts a thread; the stack size is a hint (floor 256 KB). The new thread
// has its message queue before this returns. Returns its id, 0 on failure.
tvx_thid plat_thread_start(std::function<void()> body, size_t stack_size = 0,
                           int priority = PLAT_PRIO_NORMAL);
// Id of the calling thread; any thread (also one not started here) gets an
// id and a message queue on first use.
tvx_thid plat_thread_id();
bool plat_thread_alive(tvx_thid id);
// Waits up to timeout_ms (-1 = forever) for the thread to end, serving sends
// meanwhile. true when ended (also for an id that is gone); false for the
// caller's own id.
bool plat_thread_join(tvx_thid id, int timeout_ms);
// Best effort (a nice value relative to the process): lowering always
// works, raising needs privileges.
void plat_thread_set_priority(tvx_thid id, int priority);
// Number of threads started by plat_thread_start that are still running.
int plat_thread_running_count();
// A plain sleep: sends are not served meanwhile. 0 yields.
void plat_sleep(int ms);

#define PLAT_INFINITE (-1)
enum plat_wait_result { PLAT_WAIT_OK = 0, PLAT_WAIT_TIMEOUT = 1, PLAT_WAIT_ABANDONED = 2,
                        PLAT_WAIT_FAILED = 3 };

// Recursive mutex with an owner and time-outs. A waiting thread keeps
// serving sends addressed to its windows. A mutex left by a thread that
// ended goes to the next waiter (PLAT_WAIT_ABANDONED).
struct plat_mutex;
plat_mutex *plat_mutex_create();
void plat_mutex_destroy(plat_mutex *m);
int plat_mutex_lock(plat_mutex *m, int timeout_ms);   // plat_wait_result
bool plat_mutex_unlock(plat_mutex *m);                // false: caller is not the owner

// Manual- or auto-reset event.
struct plat_event;
plat_event *plat_event_create(bool manual_reset, bool initial);
void plat_event_destroy(plat_event *e);
void plat_event_set(plat_event *e);
void plat_event_reset(plat_event *e);
int plat_event_wait(plat_event *e, int timeout_ms);    // plat_wait_result

// ---- Thread messages -------------------------------------------------------

struct plat_msg {
    tvx_hwnd hwnd;       // null for thread messages
    uint32_t message;
    tvx_wparam wparam;
    tvx_lparam lparam;
};

// Posts to a thread's queue; false when the thread is gone.
bool plat_post(tvx_thid thread, uint32_t message, tvx_wparam wp, tvx_lparam lp);
// Blocking get from the caller's queue (serves sends while it waits).
// Returns false on time-out.
bool plat_get(plat_msg *out, int timeout_ms = PLAT_INFINITE);
// Non-blocking; remove = take the message off the queue. Serves queued
// sends first, so a thread that polls does not hold up senders.
bool plat_peek(plat_msg *out, bool remove);
// Waits for the first queued message with this number and takes only it;
// other messages stay queued in their order. false on time-out.
bool plat_wait_msg(uint32_t message, plat_msg *out, int timeout_ms = PLAT_INFINITE);

// ---- Windows and synchronous sends -----------------------------------------

typedef std::function<tvx_lresult(uint32_t message, tvx_wparam wp, tvx_lparam lp)> plat_wndproc;

// Registers a window owned by the calling thread. When numbers is not
// empty, sends of other numbers return 0 without waking the owner.
tvx_hwnd plat_window_create(plat_wndproc proc, std::vector<uint32_t> numbers = {});
void plat_window_destroy(tvx_hwnd w);
bool plat_window_alive(tvx_hwnd w);
// Synchronous send: runs on the owner thread; the caller blocks (serving
// sends to its own windows) until the handler returns. 0 for a window that
// is gone or a number it does not handle.
tvx_lresult plat_send(tvx_hwnd w, uint32_t message, tvx_wparam wp, tvx_lparam lp);
// Serves the sends queued for the calling thread's windows; returns how many.
int plat_serve_sends();
// Called (on the sender's thread) when a send or a post is queued for the
// given owner thread, so an event loop can wake and call plat_serve_sends()
// or take the message. Unset with an empty function.
void plat_set_wake_hook(tvx_thid owner, std::function<void()> hook);

// ---- Files ------------------------------------------------------------------

// Names inside the system are Shift-JIS; this file system's names are
// UTF-8. These are the one place that maps between the two.
//
// Windows-style name to a host path: '\' becomes '/' (never the second byte
// of a Shift-JIS character) and the name takes its UTF-8 form; a component
// that exists under the raw bytes given (a name written in Shift-JIS on this
// disk) is still found, and when the exact name is missing, each component
// is looked up without regard to ASCII case. A component that is no
// Shift-JIS text is kept as it is.
std::string plat_path(const char *name);
// A Shift-JIS text in its UTF-8 form, nothing looked up (bytes that are no
// Shift-JIS character are kept as they are).
std::string plat_name_to_host(const char *name);
// A name read from the system (UTF-8) in Shift-JIS. Bytes that are no UTF-8
// are taken for a name written in Shift-JIS and kept. false when a character
// has no Shift-JIS form that maps back to it (the name cannot be held by the
// system); *out is then the name with such characters as "?" for a log line.
bool plat_name_from_host(const char *host, std::string *out);
// The current folder in Shift-JIS; false when it cannot be read or held.
bool plat_current_folder(std::string *out);
// Changes the current folder; 0 / -1.
int plat_set_current_folder(const char *name);
FILE *plat_fopen(const char *name, const char *mode);
// errno of plat_fopen_plain for a name that is neither a file nor a folder
// (a named pipe, a socket, a device); beyond every errno a system call gives.
#define PLAT_ENOTPLAIN 0x10000
// Opens a file for reading ("rb") only when it is a plain file, and never
// waits: a folder gives EISDIR and anything else that is no regular file
// PLAT_ENOTPLAIN, told by the name without opening it; what stands there
// when it is opened is checked again. Null with errno set.
FILE *plat_fopen_plain(const char *name);
bool plat_file_exists(const char *name);
int plat_remove(const char *name);  // a file; 0 / -1
int plat_rename(const char *from, const char *to);  // 0 / -1; replaces an existing target
// A save that either completes or leaves the old file whole: the new text
// goes to a new file beside the target ("<path>.$$$", or that name with a
// short suffix when something stands there) and takes the target's place
// only once it is written, flushed and synced. A symbolic link is followed:
// the file it stands for is replaced and the link stays. The new file gets
// the old one's mode (and owner and group where the user may set them). A
// file the user may not write, or one with more than one hard link, is
// refused; a second name that is the save's own backup name (what a save
// stopped between its two steps leaves) is not another user of the file.
// With a backup name the old file becomes the backup at the commit (an
// older backup is replaced only then), and is put back if the new file
// cannot take its place.
struct plat_save;
// Null when the scratch file cannot be made (no folder, no right) or the
// target is refused.
plat_save *plat_save_begin(const char *path, const char *backup = nullptr);
FILE *plat_save_file(plat_save *s);
// 0 / -1; frees s. On -1 the target (and any backup) is as it was and the
// scratch file is gone: a write error on the stream, a full disk, or a
// target or backup name held by something other than a file (a folder).
int plat_save_commit(plat_save *s);
void plat_save_abort(plat_save *s);  // drops the scratch file; frees s
// The whole file in one call, the same way.
int plat_write_file(const char *path, const void *data, size_t size, const char *backup = nullptr);
// Why this thread's last save failed, a short Shift-JIS sentence for a box
// ("書き込みが許可されていません。"); empty when it did not fail. Each save
// clears it as it begins.
std::string plat_save_error();
// Clears the reason: a caller whose save fails before the platform's
// begins (nothing to write) leaves no older save's reason behind.
void plat_clear_save_error();
// Records plat_errno_text(err) as this thread's last save reason, for a
// writer that makes its file without plat_save.
void plat_set_save_error(int err);
// The words for a failed call's errno, a short Shift-JIS sentence
// ("アクセスが許可されていません。"); empty for 0.
std::string plat_errno_text(int err);
// True when the name is an existing regular file (not a folder).
bool plat_is_regular_file(const char *name);
// Last write time in seconds since the epoch; false when missing.
bool plat_file_mtime(const char *name, int64_t *seconds);
// Last write time in nanoseconds since the epoch; false when missing.
bool plat_file_mtime_ns(const char *name, int64_t *ns);
// Advisory exclusive lock on an open file (the system log's writer holds
// one); false when another open file holds it. Released when the file is
// closed. A device or a pipe (a log on /dev/null) is shared by every
// writer: true, and nothing is held.
bool plat_file_lock(FILE *f);
// True when the named plain file exists and another open file holds its
// lock; false for anything else, which is not opened.
bool plat_file_lock_held(const char *name);
// Names of the files (not folders) in a folder that match a pattern with
// '*' and '?' (no case; '?' is one character, a Shift-JIS pair included;
// a trailing ".*" also matches a name without a dot), in Shift-JIS; a name
// Shift-JIS cannot hold is left out. Sorted by upper-cased ASCII, then byte
// order. A null or empty folder is the current one.
std::vector<std::string> plat_find_files(const char *folder, const char *pattern);
// Two names are one without regard to ASCII case; a Shift-JIS pair matches
// only itself (its second byte may look like a letter: "ア" 0x83 0x41,
// "ヂ" 0x83 0x61).
bool plat_same_nocase(const char *a, const char *b);
// The order of "without regard to case": ASCII upper-cased, then unsigned
// byte order, the same on every machine.
bool plat_less_nocase(const std::string &a, const std::string &b);

// ---- Time -------------------------------------------------------------------

struct plat_time {
    int year, month, day, hour, minute, second, millisecond, weekday;  // weekday 0 = Sunday
};
void plat_local_time(plat_time *out);
int64_t plat_counter();            // high-resolution counter (monotonic)
int64_t plat_counter_frequency();  // counts per second (10 MHz)
uint32_t plat_tick_ms();           // milliseconds since an arbitrary start

// ---- Processes ------------------------------------------------------------------

// Splits an argument text by the Windows command-line rules: blanks and
// tabs separate, double quotes group (a "" inside quotes is a quote), 2k
// backslashes before a quote give k and the quote groups, 2k+1 give k and
// a quote; other backslashes are text. Second bytes of Shift-JIS
// characters are never taken for a backslash or a quote.
std::vector<std::string> plat_split_command_line(const char *text);
// Starts a program (a Windows-style name; one without a folder is looked
// for in the current folder, then on the PATH) with the words of the
// argument text, in the current folder, without a shell. Not waited for;
// reaped when it ends. The process id, or -1 when it cannot start.
int plat_spawn(const char *program, const char *args);
// Looks for a file or folder name (no case) in a folder and then in its
// subfolders, depth first in name order: names beginning with "." are
// passed over and symbolic links never followed; the current folder is not
// changed. true with the path of the first hit.
bool plat_find_in_tree(const char *folder, const char *name, std::string *found);

// ---- Beep -------------------------------------------------------------------

// A tone; without a hook it does nothing (the GUI sets one).
void plat_beep(int frequency, int duration_ms);
void plat_set_beep_hook(std::function<void(int frequency, int duration_ms)> hook);

// ---- Help ---------------------------------------------------------------------

// Help requests go to a viewer hook that the GUI sets: the help file, the
// command (PLAT_HELP_*) and its datum (a context id). false without a hook.
#define PLAT_HELP_INITIALIZE 0x1C
#define PLAT_HELP_TOC 1
#define PLAT_HELP_CONTEXT 0x0F
bool plat_help(const char *file, int command, intptr_t data);
void plat_set_help_hook(std::function<void(const char *file, int command, intptr_t data)> hook);

// ---- Text ----------------------------------------------------------------------

// printf into a string of the full length.
std::string plat_format(const char *format, ...) __attribute__((format(printf, 1, 2)));

// ---- Shift-JIS -----------------------------------------------------------------

inline bool plat_sjis_lead(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// Bytes of the first len bytes of text that fit in max bytes without
// cutting a two-byte character (a lead byte with a non-NUL follower).
inline size_t plat_sjis_fit(const char *text, size_t len, size_t max) {
    size_t n = 0;
    while (n < len) {
        size_t u = plat_sjis_lead((unsigned char)text[n]) && n + 1 < len && text[n + 1] ? 2 : 1;
        if (n + u > max)
            break;
        n += u;
    }
    return n;
}

// ---- Sockets (TCP, IPv4) -------------------------------------------------------

// A stream socket descriptor; PLAT_NO_SOCKET = none. Every connected socket
// made here has TCP_NODELAY, and every send uses MSG_NOSIGNAL.
typedef int plat_socket;
#define PLAT_NO_SOCKET (-1)

// Dotted IPv4 text to an address in host order; false when not one.
bool plat_ipv4_parse(const char *text, uint32_t *addr);
// Host-order address to "%d.%d.%d.%d" (out holds 16 bytes).
void plat_ipv4_text(uint32_t addr, char *out);
// Listening socket on any local address (SO_REUSEADDR); port 0 takes an
// ephemeral port. PLAT_NO_SOCKET on failure (*err = errno).
plat_socket plat_tcp_listen(uint16_t port, int backlog, int *err = nullptr);
// Local port of a socket (0 when unknown).
uint16_t plat_socket_port(plat_socket s);
// Waits up to timeout_ms for a connection: the new socket (TCP_NODELAY) and
// the peer's address and port; PLAT_NO_SOCKET on time-out (*err = 0) or
// failure (*err = errno).
plat_socket plat_tcp_accept(plat_socket listener, int timeout_ms, uint32_t *peer_addr = nullptr,
                            uint16_t *peer_port = nullptr, int *err = nullptr);
// Connects to a host-order address, waiting at most timeout_ms.
plat_socket plat_tcp_connect(uint32_t addr, uint16_t port, int timeout_ms, int *err = nullptr);
// Keep-alive and buffer sizes (0 = leave as is); false when one fails.
bool plat_socket_options(plat_socket s, bool keepalive, int send_buf, int recv_buf);
// Writes all parts in order as one write where the kernel allows; partial
// writes are continued. Bytes written, or -1 (*err = errno) on failure;
// *sent = the bytes written either way.
int plat_socket_send(plat_socket s, const void *a, int alen, const void *b = nullptr,
                     int blen = 0, int *err = nullptr, int *sent = nullptr);
// One write that never blocks: the parts in order, from byte skip of their
// concatenation on. Bytes written (0 when the socket takes nothing now), or
// -1 (*err = errno) on failure.
int plat_socket_send_nb(plat_socket s, const void *a, int alen, const void *b, int blen, int skip,
                        int *err = nullptr);
// Waits up to timeout_ms until the socket takes bytes: 1 it does, 0 time-out,
// -1 failure.
int plat_socket_wait_send(plat_socket s, int timeout_ms);
// Waits up to timeout_ms for data, then reads what is there (at most
// size): > 0 bytes read; 0 the peer closed; -1 error (*err = errno);
// -2 nothing within the time.
int plat_socket_recv(plat_socket s, void *buf, int size, int timeout_ms, int *err = nullptr);
// Ends both directions; a reader blocked on the socket returns.
void plat_socket_shutdown(plat_socket s);
void plat_socket_close(plat_socket s);

// ---- Serial ports (SECS-I) -------------------------------------------------------

// An open serial port: raw, 8 data bits, no parity, one stop bit, no flow
// control, held exclusively (a second open of the device fails).
struct plat_serial;
#define PLAT_SERIAL_CANCELLED (-1)
#define PLAT_SERIAL_HUNGUP (-2)

// Device of a port name: "COMn" (also "\\.\COMn") is the device named by
// the environment variable TVX_COMn when set, else /dev/ttyS<n-1>; a name
// beginning with '/' is used as it is. Empty for any other name.
std::string plat_serial_device(const char *name);
// Opens the port at the rate. Null when the device is missing, is not a
// terminal, is held already or cannot take the rate; *why is then a line
// naming the device and the reason.
plat_serial *plat_serial_open(const char *name, unsigned baud, std::string *why);
// Purges and closes; no wait may be running on it any more.
void plat_serial_close(plat_serial *p);
const char *plat_serial_path(const plat_serial *p);
// Waits up to timeout_ms for received bytes: their count; 0 none within the
// time; PLAT_SERIAL_CANCELLED after plat_serial_cancel; PLAT_SERIAL_HUNGUP
// when the other end has hung up (returned only after the whole time, so a
// caller that loops never spins).
int plat_serial_wait(plat_serial *p, int timeout_ms);
// Ends the current and every later wait (any thread).
void plat_serial_cancel(plat_serial *p);
// Reads what is there (at most size): the count, 0 when nothing; -5 error.
int plat_serial_read(plat_serial *p, void *buf, int size);
// Writes all bytes within timeout_ms: 0 done; -5 error or not all written
// in time (never waits longer).
int plat_serial_write(plat_serial *p, const void *data, int len, int timeout_ms);
// Modem lines as Windows reports them: 0x10 CTS, 0x20 DSR, 0x40 ring,
// 0x80 carrier; 0 for a line without modem control (a pseudo-terminal).
int plat_serial_modem(plat_serial *p);
// Raises or lowers DTR; a line without modem control ignores it.
void plat_serial_dtr(plat_serial *p, bool on);
// Drops the bytes waiting in both directions.
void plat_serial_purge(plat_serial *p);

// ---- File identity and size ------------------------------------------------------

// True when both names lead to one existing file (same device and inode).
bool plat_same_file(const char *a, const char *b);
// Size in bytes from the file system's status; false when it cannot be read.
bool plat_file_size(const char *name, int64_t *size);

// ---- Mailslots -----------------------------------------------------------------

// Named local datagram endpoints: one reader creates a mailslot, any process
// opens it by name and writes messages, which keep their order and bounds.
// A name is the part after "\\.\mailslot\" (the prefix is optional, any
// case); it is upper-cased (ASCII) and percent-encoded into the per-user
// folder ($XDG_RUNTIME_DIR/talvex/mailslot, else /tmp/talvex-<uid>/mailslot,
// mode 0700 and checked to be ours). A handle is never 0.
typedef intptr_t plat_mslot;
// Creates the reader; fails for a name whose path does not fit and for a
// live reader of the name; a socket left by a dead reader is replaced.
plat_mslot plat_mslot_create(const char *name);
// Opens an existing mailslot for writing; 0 when no reader has it.
plat_mslot plat_mslot_open(const char *name);
// Reader: the size of the next message (-1 none waiting) and whether one
// waits; false when the state cannot be read.
bool plat_mslot_info(plat_mslot h, int *next_size, int *waiting);
// Reader: takes the next message into buf (size bytes); its length, or -1
// on failure or when it does not fit (the message is taken off either way).
int plat_mslot_read(plat_mslot h, void *buf, int size);
// Writer: one message, never blocking; false when it could not be written
// (no reader, reader's queue full, larger than the socket takes).
bool plat_mslot_write(plat_mslot h, const void *data, int len);
// Closes either side; closing a reader removes its name.
void plat_mslot_close(plat_mslot h);
// The socket path of a name (empty when the folder is unusable or the
// path would not fit).
std::string plat_mslot_path(const char *name);

// ---- System information --------------------------------------------------------
// The operating system as uname reports it: its name, the first three
// numbers of the release and the rest of the release with its leading
// '.', '-' and '+' dropped ("6.1.0-18-amd64": 6, 1, 0, "18-amd64").
struct plat_os_info {
    std::string name;
    int major = 0, minor = 0, build = 0;
    std::string rest;
};
bool plat_os_version(plat_os_info *out);
// Splits a release text as above; a number that is missing reads 0.
void plat_split_release(const char *release, plat_os_info *out);
// Total physical memory in KB: MemTotal of a meminfo file (null: the
// system's); -1 when it cannot be read.
int64_t plat_memory_total_kb(const char *meminfo = nullptr);
// Path of the loaded shared library whose file is named "lib<name>.so"
// (a version suffix allowed); empty when none is loaded.
std::string plat_loaded_library(const char *name);

#endif
