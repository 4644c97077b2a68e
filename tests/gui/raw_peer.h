// An HSMS peer of the tests on the active side of a loopback link: it
// selects, answers linktests and every primary that wants a reply (with
// the next function, header only), and keeps what data messages it
// receives. The link can be dropped and taken up again.
#ifndef GUI_RAW_PEER_H
#define GUI_RAW_PEER_H

#include "tvxplat.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace guitest {

class RawPeer {
public:
    explicit RawPeer(uint16_t port) : port_(port) { thread_ = std::thread([this] { run(); }); }
    ~RawPeer() {
        stop_ = true;
        thread_.join();
    }
    RawPeer(const RawPeer &) = delete;
    RawPeer &operator=(const RawPeer &) = delete;

    // True from the select response until the link is dropped.
    std::atomic<bool> selected{false};
    // (stream, function, body) of each data message received.
    std::vector<std::tuple<int, int, std::string>> Received() {
        std::lock_guard<std::mutex> hold(lock_);
        return received_;
    }
    int Count(int stream, int function) {
        int n = 0;
        for (auto &m : Received())
            if (std::get<0>(m) == stream && std::get<1>(m) == function)
                n++;
        return n;
    }
    // Closes the connection and stays away until Reconnect.
    void Drop() { down_ = true; }
    void Reconnect() { down_ = false; }
    // True while the peer holds no connection.
    bool Disconnected() const { return !connected_; }

private:
    bool readAll(plat_socket s, unsigned char *buf, int n) {
        int got = 0;
        while (got < n && !stop_ && !down_) {
            int r = plat_socket_recv(s, buf + got, n - got, 50);
            if (r == -2)
                continue;  // nothing yet
            if (r <= 0)
                return false;
            got += r;
        }
        return got == n;
    }
    void frame(plat_socket s, const unsigned char head[10]) {
        unsigned char out[14] = {0, 0, 0, 10};
        memcpy(out + 4, head, 10);
        plat_socket_send(s, out, 14);
    }
    void serve(plat_socket s) {
        const unsigned char select[10] = {0xFF, 0xFF, 0, 0, 0, 1, 0, 0, 0, 1};
        frame(s, select);
        unsigned char len[4], head[10];
        while (!stop_ && !down_) {
            if (!readAll(s, len, 4) || !readAll(s, head, 10))
                break;
            uint32_t n = (uint32_t)len[0] << 24 | (uint32_t)len[1] << 16 | (uint32_t)len[2] << 8 | len[3];
            std::string body(n - 10, '\0');
            if (n > 10 && !readAll(s, (unsigned char *)&body[0], (int)n - 10))
                break;
            int stype = head[5];
            if (stype == 2) {
                selected = true;
            } else if (stype == 5) {
                unsigned char rsp[10];
                memcpy(rsp, head, 10);
                rsp[5] = 6;
                frame(s, rsp);
            } else if (stype == 0) {
                int stream = head[2] & 0x7F, function = head[3];
                {
                    std::lock_guard<std::mutex> hold(lock_);
                    received_.emplace_back(stream, function, body);
                }
                if ((head[2] & 0x80) && function % 2 == 1) {
                    unsigned char rsp[10];
                    memcpy(rsp, head, 10);
                    rsp[2] = (unsigned char)stream;
                    rsp[3] = (unsigned char)(function + 1);
                    frame(s, rsp);
                }
            }
        }
    }
    void run() {
        while (!stop_) {
            if (down_) {
                plat_sleep(20);
                continue;
            }
            plat_socket s = plat_tcp_connect(0x7F000001u, port_, 500);
            if (s < 0) {
                plat_sleep(100);
                continue;
            }
            connected_ = true;
            serve(s);
            plat_socket_close(s);
            selected = false;
            connected_ = false;
        }
    }

    uint16_t port_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> down_{false};
    std::atomic<bool> connected_{false};
    std::mutex lock_;
    std::vector<std::tuple<int, int, std::string>> received_;
    std::thread thread_;
};

}  // namespace guitest

#endif
