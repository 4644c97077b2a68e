// Messages through the driver's calls in a running program: a message of
// our own side built, and one taken from a channel.
#ifndef GUI_LINK_MESSAGES_H
#define GUI_LINK_MESSAGES_H

#include "../support/secs2_items.h"
#include "gui_test_util.h"
#include "tvxcomm.h"

#include <cstring>

namespace guitest {

// A message with a header of our own side (the driver sets device and
// system bytes of a primary).
inline secs2_items::bytes LinkMessage(int stream, int function, bool w, const secs2_items::bytes &body,
                                      const unsigned char *sys = nullptr) {
    secs2_items::bytes m = {0, 0, static_cast<unsigned char>(stream | (w ? 0x80 : 0)),
                            static_cast<unsigned char>(function), 0, 0, 0, 0, 0, 0};
    if (sys)
        memcpy(&m[6], sys, 4);
    m.insert(m.end(), body.begin(), body.end());
    return m;
}

// Waits for a message on a channel and takes it; ten bytes 0xFF when none
// comes within 5 s.
inline secs2_items::bytes LinkReceive(int ch) {
    int len = 0;
    if (!WaitUntil([&] { return TVX_RecvCk(ch, &len) == 1; }, 5000))
        return secs2_items::bytes(10, 0xFF);
    secs2_items::bytes buf((size_t)len + 16);
    int got = 0;
    if (TVX_Recv(ch, buf.data(), (int)buf.size(), &got, nullptr) != 0)
        return secs2_items::bytes(10, 0xFF);
    buf.resize((size_t)got);
    return buf;
}

}  // namespace guitest

#endif
