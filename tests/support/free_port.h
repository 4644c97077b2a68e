// A loopback TCP port for a listener in a test.
#pragma once

#include "tvxplat.h"

#include <cstdint>
#include <random>

namespace tvx_test {

// A port nothing listens on just now, picked below the kernel's ephemeral
// range: the local port of another test's outgoing connection (taken from
// that range) cannot take it between the pick and the listen.
inline uint16_t free_port() {
    static std::mt19937 rng{std::random_device{}()};
    std::uniform_int_distribution<int> pick(20000, 32000);
    for (int i = 0; i < 500; i++) {
        uint16_t p = static_cast<uint16_t>(pick(rng));
        plat_socket l = plat_tcp_listen(p, 1);
        if (l != PLAT_NO_SOCKET) {
            plat_socket_close(l);
            return p;
        }
    }
    plat_socket l = plat_tcp_listen(0, 1);
    uint16_t p = plat_socket_port(l);
    plat_socket_close(l);
    return p;
}

}  // namespace tvx_test
