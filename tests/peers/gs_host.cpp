// A host of our own for the driver tests, run as a program of its own:
// reads the definition file argv[1] and opens the HSMS channels argv[2..]
// one after the other, each once it is selected; then on each channel sends
// S1F1 W and takes its reply, and answers the peer's primary. Exit 0 when
// every exchange went as expected, else 1 (the reason on stderr).
#include "tvxcomm.h"
#include "tvxplat.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

bool wait_selected(int ch) {
    for (int i = 0; i < 1000; i++) {
        if (TVX_ck_ch_state(ch) == 0) return true;
        plat_sleep(10);
    }
    return false;
}

// Waits up to 10 s for an asynchronous request's status.
int answer_of(int *status) {
    for (int i = 0; i < 1000 && __atomic_load_n(status, __ATOMIC_ACQUIRE) == TVX_PENDING; i++) plat_sleep(10);
    return __atomic_load_n(status, __ATOMIC_ACQUIRE);
}

int fail(const char *what, int ch, int rc) {
    fprintf(stderr, "gs_host: CH-%d %s (%d)\n", ch, what, rc);
    TVX_Terminate();
    return 1;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) return 2;
    if (TVX_Setup(argv[1]) != 0 || TVX_Start() != 0) return fail("set-up", 0, -1);
    std::vector<int> chs;
    for (int i = 2; i < argc; i++) chs.push_back(atoi(argv[i]));
    for (int ch : chs) {
        const int rc = TVX_Open(ch);
        if (rc != 0) return fail("open", ch, rc);
        if (!wait_selected(ch)) return fail("not selected", ch, TVX_ck_ch_state(ch));
    }
    for (int ch : chs) {
        // S1F1 W with the channel number as its one byte.
        const unsigned char s1f1[13] = {0, 0, 0x81, 1, 0, 0, 0, 0, 0, 0, 0x21, 0x01,
                                        static_cast<unsigned char>(ch)};
        unsigned char reply[64];
        int len = 0, st = TVX_PENDING;
        TVX_SendRecv(ch, s1f1, sizeof s1f1, reply, sizeof reply, &len, &st);
        if (answer_of(&st) != 0) return fail("send and wait", ch, st);
        if (len != 13 || reply[2] != 1 || reply[3] != 2 || reply[12] != ch + 0x10)
            return fail("reply", ch, len);
    }
    for (int ch : chs) {
        unsigned char in[64];
        int len = 0, st = TVX_PENDING;
        TVX_Recv(ch, in, sizeof in, &len, &st);
        if (answer_of(&st) != 0 || len < 10) return fail("receive", ch, st);
        in[2] &= 0x7F;
        in[3]++;
        if (TVX_Send(ch, in, len, nullptr) != 0) return fail("answer", ch, -1);
    }
    plat_sleep(200);   // the peer reads the last answer before the link goes
    TVX_Terminate();
    return 0;
}
