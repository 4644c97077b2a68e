// Serial ports for the SECS-I link: termios, raw 8N1, no flow control,
// held exclusively; non-blocking I/O with bounded waits.
#include "tvxplat.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

// Handle returned by plat_serial_open and freed only by plat_serial_close; fd is the non-blocking
// terminal, wake is polled next to it by every wait, and path is the resolved device that
// plat_serial_path hands out.
struct plat_serial {
    int fd = -1;
    int wake = -1;   // eventfd: set by plat_serial_cancel
    std::string path;
};

namespace {

struct rate {
    unsigned baud;
    speed_t code;
};

// Only exact entries are accepted: 9600 maps to B9600, while a rate not listed here, such as
// 14400, makes plat_serial_open fail before the device is touched.
const rate k_rates[] = {{50, B50},       {75, B75},       {110, B110},       {134, B134},
                        {150, B150},     {200, B200},     {300, B300},       {600, B600},
                        {1200, B1200},   {1800, B1800},   {2400, B2400},     {4800, B4800},
                        {9600, B9600},   {19200, B19200}, {38400, B38400},   {57600, B57600},
                        {115200, B115200}, {230400, B230400}};

// Linear search; *code is written only on a match.
bool rate_code(unsigned baud, speed_t *code) {
    for (const rate &r : k_rates) {
        if (r.baud == baud) {
            *code = r.code;
            return true;
        }
    }
    return false;
}

// Builds "path: what", adding the system text for err in parentheses; err 0 leaves the parentheses
// out.
std::string fail(const std::string &path, const char *what, int err) {
    std::string s = path + ": " + what;
    if (err) {
        s += " (";
        s += strerror(err);
        s += ")";
    }
    return s;
}

// "COMn" after an optional "\\.\" prefix: n, else 0.
int com_number(const char *name) {
    // The four-character device prefix is skipped, so the prefixed and bare forms of a name give
    // the same number.
    if (strncmp(name, "\\\\.\\", 4) == 0) name += 4;
    if (strncasecmp(name, "COM", 3) != 0) return 0;
    name += 3;
    // The first digit must be 1 to 9, so "COM0" and "COM01" both give 0.
    if (*name < '1' || *name > '9') return 0;
    int n = 0;
    for (; *name; name++) {
        // Any non-digit, as in "COM1x", gives 0; checking n before multiplying keeps it at most
        // 999999, so a seventh digit gives 0 instead of overflowing.
        if (*name < '0' || *name > '9' || n > 99999) return 0;
        n = n * 10 + (*name - '0');
    }
    return n;
}

// Waits on the port and its wake event; revents of each.
int poll2(const plat_serial *p, short events, int timeout_ms, short *port_ev, short *wake_ev) {
    struct pollfd f[2];
    f[0].fd = p->fd;
    f[0].events = events;
    f[0].revents = 0;
    f[1].fd = p->wake;
    f[1].events = POLLIN;
    f[1].revents = 0;
    int rc;
    do {
        // An interrupted poll is started again with the full timeout.
        rc = poll(f, 2, timeout_ms);
    } while (rc < 0 && errno == EINTR);
    *port_ev = rc > 0 ? f[0].revents : 0;
    *wake_ev = rc > 0 ? f[1].revents : 0;
    return rc;
}

// Zero-timeout poll: true while the eventfd counter is nonzero; nothing in this file reads the
// counter back, so one cancel is seen by every later wait.
bool cancelled(const plat_serial *p) {
    struct pollfd f;
    f.fd = p->wake;
    f.events = POLLIN;
    f.revents = 0;
    return poll(&f, 1, 0) > 0;
}

}  // namespace

// Absolute paths go to plat_path; "COMn" uses the variable TVX_COMn when it is set and non-empty,
// else the zero-based tty, e.g. "COM3" gives "/dev/ttyS2"; anything else gives an empty string.
std::string plat_serial_device(const char *name) {
    if (!name || !*name) return std::string();
    if (name[0] == '/') return plat_path(name);
    const int n = com_number(name);
    if (n <= 0) return std::string();
    char var[32];
    snprintf(var, sizeof var, "TVX_COM%d", n);
    const char *env = getenv(var);
    if (env && *env) return env;
    char dev[32];
    snprintf(dev, sizeof dev, "/dev/ttyS%d", n - 1);
    return dev;
}

// Returns nullptr on any failure with the reason in *why; why may be null, in which case dummy
// absorbs the text. Each failure after open closes fd first.
plat_serial *plat_serial_open(const char *name, unsigned baud, std::string *why) {
    std::string dummy;
    std::string &err = why ? *why : dummy;
    const std::string path = plat_serial_device(name);
    if (path.empty()) {
        err = std::string(name ? name : "") + ": not a serial port name";
        return nullptr;
    }
    speed_t code;
    if (!rate_code(baud, &code)) {
        err = fail(path, ("baud rate " + std::to_string(baud) + " not supported").c_str(), 0);
        return nullptr;
    }
    // O_NONBLOCK keeps open from waiting on carrier and lets reads return at once; O_NOCTTY keeps
    // the port from becoming the controlling terminal.
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        err = fail(path, "cannot open", errno);
        return nullptr;
    }
    if (!isatty(fd)) {
        close(fd);
        err = fail(path, "not a terminal", 0);
        return nullptr;
    }
    // Held exclusively: TIOCEXCL refuses further opens (except for root),
    // the lock refuses a second holder whoever it is.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // errno is saved first because close may change it.
        const int e = errno;
        close(fd);
        err = fail(path, "in use", e);
        return nullptr;
    }
    ioctl(fd, TIOCEXCL);
    struct termios t;
    if (tcgetattr(fd, &t) != 0) {
        const int e = errno;
        close(fd);
        err = fail(path, "cannot read the line settings", e);
        return nullptr;
    }
    // Raw mode, then 8 data bits, no parity, one stop bit, CLOCAL to ignore modem lines for open
    // and read, CREAD to enable the receiver; XON/XOFF off so those bytes pass as data.
    cfmakeraw(&t);
    t.c_cflag &= ~(CSIZE | CSTOPB | PARENB | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    // VMIN and VTIME 0: a read returns whatever is queued, possibly nothing.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, code);
    cfsetospeed(&t, code);
    struct termios back;
    // tcsetattr reports success if any change took, so the speed is read back and compared; when
    // only the comparison fails e is 0 and the message has no parentheses.
    if (tcsetattr(fd, TCSANOW, &t) != 0 || tcgetattr(fd, &back) != 0 || cfgetospeed(&back) != code) {
        const int e = errno;
        close(fd);
        err = fail(path, ("baud rate " + std::to_string(baud) + " refused by the device").c_str(), e);
        return nullptr;
    }
    const int wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake < 0) {
        const int e = errno;
        close(fd);
        err = fail(path, "no wake event", e);
        return nullptr;
    }
    // Drops bytes queued before the line was configured.
    tcflush(fd, TCIOFLUSH);
    plat_serial *p = new plat_serial;
    p->fd = fd;
    p->wake = wake;
    p->path = path;
    return p;
}

void plat_serial_close(plat_serial *p) {
    if (!p) return;
    tcflush(p->fd, TCIOFLUSH);
    ioctl(p->fd, TIOCNXCL);   // the next holder may open it again
    close(p->fd);
    close(p->wake);
    delete p;
}

const char *plat_serial_path(const plat_serial *p) { return p ? p->path.c_str() : ""; }

// Cancellation is checked before data, so a pending cancel wins even with bytes queued. Returns
// the queued byte count, 0 on time-out or poll failure, or PLAT_SERIAL_HUNGUP.
int plat_serial_wait(plat_serial *p, int timeout_ms) {
    if (!p) return PLAT_SERIAL_CANCELLED;
    short ev = 0, wev = 0;
    const uint32_t start = plat_tick_ms();
    const int rc = poll2(p, POLLIN, timeout_ms, &ev, &wev);
    if (wev) return PLAT_SERIAL_CANCELLED;
    if (rc <= 0) return 0;
    int queued = 0;
    if ((ev & POLLIN) && ioctl(p->fd, FIONREAD, &queued) == 0 && queued > 0) return queued;
    // POLLIN with nothing queued is counted as a hang-up too.
    if (ev & (POLLHUP | POLLERR | POLLNVAL | POLLIN)) {
        // Hung up (or a read would fail): the rest of the time is waited
        // on the wake event alone, so a caller that polls never spins.
        int left = timeout_ms;
        if (timeout_ms >= 0) {
            // Unsigned tick difference survives wrap-around; e.g. timeout 500 with 120 spent
            // leaves 380 ms. A negative timeout stays negative and waits on the wake event without
            // limit.
            const int spent = static_cast<int>(plat_tick_ms() - start);
            left = spent >= timeout_ms ? 0 : timeout_ms - spent;
        }
        struct pollfd f;
        f.fd = p->wake;
        f.events = POLLIN;
        f.revents = 0;
        int w;
        do {
            w = poll(&f, 1, left);
        } while (w < 0 && errno == EINTR);
        return w > 0 ? PLAT_SERIAL_CANCELLED : PLAT_SERIAL_HUNGUP;
    }
    return 0;
}

void plat_serial_cancel(plat_serial *p) {
    if (!p) return;
    const uint64_t one = 1;
    // A failed write needs no handling: it can only fail when the counter is already nonzero, so
    // the event is set either way.
    ssize_t rc = write(p->wake, &one, sizeof one);
    (void)rc;
}

// Returns bytes read, 0 when nothing is queued, -5 on a bad argument or read error.
int plat_serial_read(plat_serial *p, void *buf, int size) {
    if (!p || size < 0) return -5;
    for (;;) {
        const ssize_t n = read(p->fd, buf, static_cast<size_t>(size));
        if (n >= 0) return static_cast<int>(n);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        return -5;
    }
}

// Returns 0 once all len bytes are written, -5 on error, time-out, cancel or hang-up; bytes
// written before a failure stay sent.
int plat_serial_write(plat_serial *p, const void *data, int len, int timeout_ms) {
    if (!p || len < 0) return -5;
    const unsigned char *b = static_cast<const unsigned char *>(data);
    const uint32_t start = plat_tick_ms();
    int done = 0;
    while (done < len) {
        const ssize_t n = write(p->fd, b + done, static_cast<size_t>(len - done));
        if (n > 0) {
            done += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return -5;
        // The timeout covers the whole call, not each chunk; a negative timeout_ms fails at the
        // first full buffer.
        const int spent = static_cast<int>(plat_tick_ms() - start);
        if (spent >= timeout_ms) return -5;
        short ev = 0, wev = 0;
        const int rc = poll2(p, POLLOUT, timeout_ms - spent, &ev, &wev);
        if (wev && cancelled(p)) return -5;
        // An error without room to write ends the call; with POLLOUT also set, the next write
        // reports it instead.
        if (rc > 0 && (ev & (POLLHUP | POLLERR | POLLNVAL)) && !(ev & POLLOUT)) return -5;
    }
    return 0;
}

// Packs the input lines as CTS 0x10, DSR 0x20, RI 0x40, CD 0x80; CTS and CD up gives 0x90.
int plat_serial_modem(plat_serial *p) {
    if (!p) return 0;
    int m = 0;
    if (ioctl(p->fd, TIOCMGET, &m) != 0) return 0;   // no modem lines (a pseudo-terminal)
    int bits = 0;
    if (m & TIOCM_CTS) bits |= 0x10;
    if (m & TIOCM_DSR) bits |= 0x20;
    if (m & TIOCM_RI) bits |= 0x40;
    if (m & TIOCM_CD) bits |= 0x80;
    return bits;
}

void plat_serial_dtr(plat_serial *p, bool on) {
    if (!p) return;
    int bit = TIOCM_DTR;
    // A line without modem control refuses this; that is no error.
    ioctl(p->fd, on ? TIOCMBIS : TIOCMBIC, &bit);
}

// Discards unread input and unsent output.
void plat_serial_purge(plat_serial *p) {
    if (p) tcflush(p->fd, TCIOFLUSH);
}
