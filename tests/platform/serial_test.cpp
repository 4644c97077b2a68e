// Serial ports over pseudo-terminals: port names, refusals, exclusive
// hold, raw bytes both ways, bounded writes, cancel and hang-up.
#include "tvxplat.h"
#include "../support/pty_pair.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace {

using tvx_test::bytes;
using tvx_test::pty_pair;

TEST(Serial, PortNames) {
    setenv("TVX_COM3", "/dev/pts/77", 1);
    unsetenv("TVX_COM4");
    unsetenv("TVX_COM12");
    setenv("TVX_COM5", "", 1);
    struct {
        const char *name;
        const char *device;
    } cases[] = {{"COM3", "/dev/pts/77"}, {"com3", "/dev/pts/77"},  {"COM4", "/dev/ttyS3"},
                 {"COM5", "/dev/ttyS4"},  {"\\\\.\\COM12", "/dev/ttyS11"}, {"/dev/ttyUSB0", "/dev/ttyUSB0"},
                 {"COM0", ""},            {"COM", ""},            {"COM1x", ""},
                 {"LPT1", ""},            {"", ""}};
    for (const auto &c : cases) EXPECT_EQ(c.device, plat_serial_device(c.name)) << c.name;
    // The variables are removed again so other tests see the default mapping.
    unsetenv("TVX_COM3");
    unsetenv("TVX_COM5");
}

TEST(Serial, RefusalsNameTheDeviceAndReason) {
    pty_pair p;
    ASSERT_TRUE(p.ok());
    struct {
        const char *name;
        unsigned baud;
        const char *why;
    } cases[] = {{"/dev/tvx-no-such-port", 9600, "/dev/tvx-no-such-port: cannot open"},
                 {"/dev/null", 9600, "/dev/null: not a terminal"},
                 {p.slave().c_str(), 12345, "baud rate 12345 not supported"},
                 {"LPT1", 9600, "LPT1: not a serial port name"}};
    // Each refusal returns nullptr and fills why. Only a substring is matched, so the reason may
    // carry more text than the device and cause shown here.
    for (const auto &c : cases) {
        std::string why;
        EXPECT_EQ(nullptr, plat_serial_open(c.name, c.baud, &why)) << c.name;
        EXPECT_NE(std::string::npos, why.find(c.why)) << why;
    }
}

TEST(Serial, HeldExclusivelyUntilClosed) {
    pty_pair p;
    ASSERT_TRUE(p.ok());
    plat_serial *a = plat_serial_open(p.slave().c_str(), 9600, nullptr);
    ASSERT_NE(nullptr, a);
    // plat_serial_path gives back the device path exactly as it was opened.
    EXPECT_EQ(p.slave(), plat_serial_path(a));
    std::string why;
    // While a is open, a second open of the same device fails, and its reason names the device.
    // After close, the device opens again, even at another rate.
    EXPECT_EQ(nullptr, plat_serial_open(p.slave().c_str(), 9600, &why));
    EXPECT_NE(std::string::npos, why.find(p.slave())) << why;
    plat_serial_close(a);
    plat_serial *b = plat_serial_open(p.slave().c_str(), 19200, nullptr);
    ASSERT_NE(nullptr, b);
    plat_serial_close(b);
}

TEST(Serial, RawBytesBothWays) {
    pty_pair p;
    ASSERT_TRUE(p.ok());
    plat_serial *s = plat_serial_open(p.slave().c_str(), 9600, nullptr);
    ASSERT_NE(nullptr, s);
    // Control characters a cooked line would turn or eat.
    bytes all;
    // All 256 byte values go out with a 1000 ms limit, where 0 means success. The far end must
    // read them back unchanged within 2000 ms, which needs raw mode.
    for (int i = 0; i < 256; i++) all.push_back(static_cast<unsigned char>(i));
    ASSERT_EQ(0, plat_serial_write(s, all.data(), static_cast<int>(all.size()), 1000));
    EXPECT_EQ(all, p.read_n(all.size(), 2000));

    p.write(all);
    bytes got;
    for (int i = 0; i < 100 && got.size() < all.size(); i++) {
        // wait returns the number of bytes ready, or 0 when its 100 ms pass. The loop reads
        // exactly that many and gives up after 100 waits.
        const int n = plat_serial_wait(s, 100);
        ASSERT_GE(n, 0);
        if (n == 0) continue;
        unsigned char buf[512];
        const int r = plat_serial_read(s, buf, n);
        ASSERT_GT(r, 0);
        got.insert(got.end(), buf, buf + r);
    }
    EXPECT_EQ(all, got);
    unsigned char buf[4];
    EXPECT_EQ(0, plat_serial_read(s, buf, 4));   // nothing left: no wait
    // With nothing pending, wait returns 0 once its 20 ms have passed.
    EXPECT_EQ(0, plat_serial_wait(s, 20));
    // No modem lines on a pseudo-terminal; DTR changes are no error.
    EXPECT_EQ(0, plat_serial_modem(s));
    plat_serial_dtr(s, true);
    plat_serial_dtr(s, false);
    plat_serial_close(s);
}

TEST(Serial, WriteThatCannotEndGivesUpInTime) {
    pty_pair p;
    ASSERT_TRUE(p.ok());
    plat_serial *s = plat_serial_open(p.slave().c_str(), 9600, nullptr);
    ASSERT_NE(nullptr, s);
    // The far end never reads: the line fills up and a write must give up.
    bytes big(1 << 20, 0x55);
    // Tick values are uint32_t, so the unsigned difference stays correct across a counter wrap.
    const uint32_t start = plat_tick_ms();
    // A 1 MiB write with a 300 ms limit returns -5. The elapsed time must be at least 250 ms and
    // below 3000 ms, so the write neither quits early nor blocks until the data drains.
    EXPECT_EQ(-5, plat_serial_write(s, big.data(), static_cast<int>(big.size()), 300));
    const uint32_t took = plat_tick_ms() - start;
    EXPECT_GE(took, 250u);
    EXPECT_LT(took, 3000u);
    plat_serial_close(s);
}

TEST(Serial, CancelEndsAWaitAndHangUpNeverSpins) {
    pty_pair p;
    ASSERT_TRUE(p.ok());
    plat_serial *s = plat_serial_open(p.slave().c_str(), 9600, nullptr);
    ASSERT_NE(nullptr, s);
    // A hung-up line reads as such, but only after each whole wait.
    p.hang_up();
    int calls = 0, hung = 0;
    const uint32_t start = plat_tick_ms();
    // Each hung-up wait must still last its full 100 ms, so at most about 4 to 6 calls fit in 400
    // ms. A wait that returned at once would loop far more often and break calls <= 6.
    while (plat_tick_ms() - start < 400) {
        calls++;
        if (plat_serial_wait(s, 100) == PLAT_SERIAL_HUNGUP) hung++;
    }
    EXPECT_GT(hung, 0);
    EXPECT_LE(calls, 6);
    // A cancel from another thread ends a long wait at once.
    std::thread t([s]() {
        plat_sleep(50);
        plat_serial_cancel(s);
    });
    EXPECT_EQ(PLAT_SERIAL_CANCELLED, plat_serial_wait(s, 10000));
    t.join();
    // The cancel stays in effect: a second long wait after the join also returns
    // PLAT_SERIAL_CANCELLED, and a write gives up with -5.
    EXPECT_EQ(PLAT_SERIAL_CANCELLED, plat_serial_wait(s, 10000));
    unsigned char c = 1;
    EXPECT_EQ(-5, plat_serial_write(s, &c, 1, 1000));
    plat_serial_close(s);
}

}  // namespace
