// TCP stream sockets over IPv4 for the HSMS link.
#include "tvxplat.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// err is optional; a null pointer skips the store.
void set_err(int *err, int value) {
    if (err) *err = value;
}

// Disables Nagle's algorithm so short messages leave at once; failure is ignored.
void no_delay(int fd) {
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Waits for the events on fd; 1 ready, 0 time-out, -1 failure.
int wait_fd(int fd, short events, int timeout_ms) {
    // Interrupted polls are retried with the full timeout; a negative timeout waits without limit.
    struct pollfd p;
    p.fd = fd;
    p.events = events;
    p.revents = 0;
    for (;;) {
        int rc = poll(&p, 1, timeout_ms);
        if (rc < 0 && errno == EINTR) continue;
        return rc < 0 ? -1 : (rc > 0 ? 1 : 0);
    }
}

}  // namespace

bool plat_ipv4_parse(const char *text, uint32_t *addr) {
    if (!text) return false;
    struct in_addr a;
    if (inet_pton(AF_INET, text, &a) != 1) return false;
    if (addr) *addr = ntohl(a.s_addr);
    return true;
}

void plat_ipv4_text(uint32_t addr, char *out) {
    snprintf(out, 16, "%u.%u.%u.%u", (addr >> 24) & 0xFF, (addr >> 16) & 0xFF, (addr >> 8) & 0xFF,
             addr & 0xFF);
}

// Binds every local interface; port 0 lets the system choose, readable with plat_socket_port.
// SO_REUSEADDR lets a restarted listener rebind while old connections linger.
plat_socket plat_tcp_listen(uint16_t port, int backlog, int *err) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        set_err(err, errno);
        return PLAT_NO_SOCKET;
    }
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    struct sockaddr_in sa;
    memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_ANY);
    sa.sin_port = htons(port);
    if (bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0 || listen(fd, backlog) != 0) {
        set_err(err, errno);
        close(fd);
        return PLAT_NO_SOCKET;
    }
    set_err(err, 0);
    return fd;
}

// 0 for an invalid socket or a failed lookup.
uint16_t plat_socket_port(plat_socket s) {
    struct sockaddr_in sa;
    socklen_t len = sizeof sa;
    if (s < 0 || getsockname(s, reinterpret_cast<sockaddr *>(&sa), &len) != 0) return 0;
    return ntohs(sa.sin_port);
}

// On time-out returns PLAT_NO_SOCKET with *err 0; a poll or accept failure sets *err. Peer address
// and port come back in host order.
plat_socket plat_tcp_accept(plat_socket listener, int timeout_ms, uint32_t *peer_addr,
                            uint16_t *peer_port, int *err) {
    set_err(err, 0);
    int rc = wait_fd(listener, POLLIN, timeout_ms);
    if (rc <= 0) {
        if (rc < 0) set_err(err, errno);
        return PLAT_NO_SOCKET;
    }
    struct sockaddr_in sa;
    socklen_t len = sizeof sa;
    int fd = accept4(listener, reinterpret_cast<sockaddr *>(&sa), &len, SOCK_CLOEXEC);
    if (fd < 0) {
        // A connection that went away before accept reads as a time-out.
        if (errno != EAGAIN && errno != ECONNABORTED && errno != EINTR) set_err(err, errno);
        return PLAT_NO_SOCKET;
    }
    no_delay(fd);
    if (peer_addr) *peer_addr = ntohl(sa.sin_addr.s_addr);
    if (peer_port) *peer_port = ntohs(sa.sin_port);
    return fd;
}

// The socket starts non-blocking so the connect can be bounded by timeout_ms.
plat_socket plat_tcp_connect(uint32_t addr, uint16_t port, int timeout_ms, int *err) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        set_err(err, errno);
        return PLAT_NO_SOCKET;
    }
    struct sockaddr_in sa;
    memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(addr);
    sa.sin_port = htons(port);
    int rc = connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
    if (rc != 0 && errno == EINPROGRESS) {
        // A negative timeout is treated as 0, so only a connection already complete by the poll
        // succeeds.
        int w = wait_fd(fd, POLLOUT, timeout_ms < 0 ? 0 : timeout_ms);
        // Stays ETIMEDOUT when the wait ends without the socket becoming writable.
        int so_err = ETIMEDOUT;
        if (w > 0) {
            socklen_t len = sizeof so_err;
            // SO_ERROR holds the outcome of the background connect; 0 means connected.
            if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &so_err, &len) != 0) so_err = errno;
        } else if (w < 0) {
            so_err = errno;
        }
        rc = so_err ? -1 : 0;
        // errno carries the outcome into the shared failure path below.
        errno = so_err;
    }
    if (rc != 0) {
        set_err(err, errno);
        close(fd);
        return PLAT_NO_SOCKET;
    }
    // Back to blocking once connected.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    no_delay(fd);
    set_err(err, 0);
    return fd;
}

// Every option is tried even after one fails; true only when all succeed. A buffer size of 0 or
// less keeps the default.
bool plat_socket_options(plat_socket s, bool keepalive, int send_buf, int recv_buf) {
    bool ok = true;
    int on = keepalive ? 1 : 0;
    ok = setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) == 0 && ok;
    if (send_buf > 0) ok = setsockopt(s, SOL_SOCKET, SO_SNDBUF, &send_buf, sizeof send_buf) == 0 && ok;
    if (recv_buf > 0) ok = setsockopt(s, SOL_SOCKET, SO_RCVBUF, &recv_buf, sizeof recv_buf) == 0 && ok;
    return ok;
}

// Sends the unsent tail of a then b, where skip counts bytes already sent across both: alen 10,
// blen 20, skip 14 sends b from byte 4, 16 bytes. Returns bytes sent, 0 when it would block or
// nothing is left, -1 with *err on failure.
int plat_socket_send_nb(plat_socket s, const void *a, int alen, const void *b, int blen, int skip,
                        int *err) {
    struct iovec iov[2];
    int n = 0;
    // The parts from byte skip on.
    const char *pa = static_cast<const char *>(a), *pb = static_cast<const char *>(b);
    if (!pa || alen < 0) alen = 0;
    if (!pb || blen < 0) blen = 0;
    if (skip < alen) {
        iov[n++] = {const_cast<char *>(pa + skip), static_cast<size_t>(alen - skip)};
        skip = 0;
    } else {
        skip -= alen;
    }
    if (skip < blen) iov[n++] = {const_cast<char *>(pb + skip), static_cast<size_t>(blen - skip)};
    set_err(err, 0);
    if (n == 0) return 0;
    struct msghdr mh;
    memset(&mh, 0, sizeof mh);
    mh.msg_iov = iov;
    mh.msg_iovlen = static_cast<size_t>(n);
    for (;;) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
        ssize_t rc = sendmsg(s, &mh, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (rc >= 0) return static_cast<int>(rc);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        set_err(err, errno);
        return -1;
    }
}

int plat_socket_wait_send(plat_socket s, int timeout_ms) { return wait_fd(s, POLLOUT, timeout_ms); }

int plat_socket_send(plat_socket s, const void *a, int alen, const void *b, int blen, int *err,
                     int *sent) {
    // Null or negative parts count as empty, matching plat_socket_send_nb.
    const int all = (a && alen > 0 ? alen : 0) + (b && blen > 0 ? blen : 0);
    int total = 0;
    while (total < all) {
        const int n = plat_socket_send_nb(s, a, alen, b, blen, total, err);
        if (n < 0) {
            if (sent) *sent = total;
            return -1;
        }
        total += n;
        // A wait time-out just loops to another try; only a poll failure ends the call.
        if (total < all && wait_fd(s, POLLOUT, 1000) < 0) {
            set_err(err, errno);
            if (sent) *sent = total;
            return -1;
        }
    }
    set_err(err, 0);
    if (sent) *sent = total;
    return total;
}

// Returns bytes read, 0 when the peer closed its side, -2 on time-out, nothing ready or size 0 or
// less, -1 with *err on failure.
int plat_socket_recv(plat_socket s, void *buf, int size, int timeout_ms, int *err) {
    set_err(err, 0);
    if (size <= 0) return -2;
    int w = wait_fd(s, POLLIN, timeout_ms);
    if (w == 0) return -2;
    if (w < 0) {
        set_err(err, errno);
        return -1;
    }
    for (;;) {
        ssize_t rc = recv(s, buf, static_cast<size_t>(size), MSG_DONTWAIT);
        if (rc >= 0) return static_cast<int>(rc);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return -2;
        set_err(err, errno);
        return -1;
    }
}

void plat_socket_shutdown(plat_socket s) {
    // Ends both directions while keeping the descriptor until plat_socket_close.
    if (s >= 0) shutdown(s, SHUT_RDWR);
}

void plat_socket_close(plat_socket s) {
    if (s >= 0) close(s);
}
