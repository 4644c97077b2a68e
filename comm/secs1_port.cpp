// Serial port record of each SECS-I channel: set-up, open, bounded writes,
// close, the comm-event thread and its read callback, the modem status.
#include "secs1.h"
#include "tvxcore.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// Takes up to count received bytes; how many it took.
typedef int (*read_callback)(int ch, int count);

struct serial_port {
    std::atomic<int> state{0};   // negative while open
    int port = 0;
    char device[DRV_NAME_LEN] = {0};
    plat_serial *handle = nullptr;
    std::atomic<tvx_thid> event_thread{0};
    unsigned baud = 0;
    int byte_size = 0, stop_bits = 0, parity = 0, flow = 0;
    int in_queue = 0, out_queue = 0, xon_limit = 0, xoff_limit = 0;
    read_callback on_read = nullptr;
    std::mutex mu;   // handle against the modem status read of other threads
};

serial_port g_port[DRV_CH_ROWS];

void clear(serial_port &p) {
    p.state = 0;
    p.port = 0;
    p.device[0] = 0;
    p.handle = nullptr;
    p.event_thread = 0;
    p.baud = 0;
    p.byte_size = p.stop_bits = p.parity = p.flow = 0;
    p.in_queue = p.out_queue = p.xon_limit = p.xoff_limit = 0;
    p.on_read = nullptr;
}

// Read callback: the bytes go to the channel's ring, then the channel
// thread is told.
int read_to_ring(int ch, int count) {
    serial_port &p = g_port[ch];
    unsigned char buf[DRV_RING_SIZE];
    int took = 0;
    while (count > took) {
        const int want = count - took < DRV_RING_SIZE ? count - took : DRV_RING_SIZE;
        const int n = plat_serial_read(p.handle, buf, want);
        if (n <= 0) break;
        for (int i = 0; i < n; i++) ring_put(ch, buf[i]);
        took += n;
    }
    if (took > 0) post_drv_record(ID_secs_dvr[ch], DRC_BYTES, nullptr, 0, 0, 0, ch);
    return took;
}

// Waits for received bytes until the port is closed. A hang-up is logged
// once; the wait itself keeps it from spinning.
void comm_event_thread(int ch) {
    serial_port &p = g_port[ch];
    bool hung = false;
    for (;;) {
        const int n = plat_serial_wait(p.handle, 200);
        if (n == PLAT_SERIAL_CANCELLED) break;
        if (n == PLAT_SERIAL_HUNGUP) {
            if (!hung) Kprintf("!! CH-%d : %s (%s) hung up", ch, p.device, plat_serial_path(p.handle));
            hung = true;
            continue;
        }
        if (n > 0 && p.on_read(ch, n) > 0) hung = false;
        else if (n > 0) plat_sleep(20);   // announced bytes that cannot be read: no spinning
    }
}

// Port defaults, then the channel's rate and 8N1.
void setup(int ch) {
    serial_port &p = g_port[ch];
    const ch_conf &c = ch_conf_tab[ch];
    p.port = c.port;
    snprintf(p.device, sizeof p.device, p.port > 9 ? "\\\\.\\COM%d" : "COM%d", p.port);
    p.baud = 9600;
    p.byte_size = 8;
    p.flow = 0;
    p.in_queue = p.out_queue = SP_QUEUE_SIZE;
    p.xon_limit = 3072;
    p.xoff_limit = 1024;
    p.baud = c.baud;
    p.byte_size = 8;
    p.parity = 0;
    p.stop_bits = 0;   // one stop bit
    p.on_read = read_to_ring;
}

}  // namespace

void secs_port_reset_all(void) {
    for (serial_port &p : g_port) {
        std::lock_guard<std::mutex> lk(p.mu);
        if (p.state < 0) continue;   // an open port keeps its record until it closes
        clear(p);
    }
}

int secs_port_state(int ch) { return drv_ch_ok(ch) ? g_port[ch].state.load() : 0; }

int secs_port_open(int ch) {
    if (!drv_ch_ok(ch)) return -1;
    serial_port &p = g_port[ch];
    if (p.state < 0) return -1;
    setup(ch);
    std::string why;
    plat_serial *h = plat_serial_open(p.device, p.baud, &why);
    if (!h) {
        Kprintf("!! CH-%d : COM%d cannot be opened : %s", ch, p.port, why.c_str());
        return -1;
    }
    plat_serial_purge(h);
    {
        std::lock_guard<std::mutex> lk(p.mu);
        p.handle = h;
        p.state = -1;
    }
    const tvx_thid id = plat_thread_start([ch]() { comm_event_thread(ch); });
    if (!id) {
        Kprintf("!! CH-%d : COM%d comm-event thread not started", ch, p.port);
        std::lock_guard<std::mutex> lk(p.mu);
        plat_serial_close(h);
        p.handle = nullptr;
        p.state = 0;
        return -1;
    }
    p.event_thread = id;
    plat_serial_dtr(h, true);
    return 0;
}

int secs_port_write(int ch, const void *data, int len) {
    if (!drv_ch_ok(ch)) return SP_NOT_OPEN;
    serial_port &p = g_port[ch];
    if (p.state >= 0 || !p.handle) return SP_NOT_OPEN;
    if (len > p.out_queue) return SP_TOO_LONG;
    return plat_serial_write(p.handle, data, len, SP_WRITE_TIMEOUT_MS) == 0 ? SP_OK : SP_IO_ERROR;
}

int secs_port_close(int ch) {
    if (!drv_ch_ok(ch)) return SP_NOT_OPEN;
    serial_port &p = g_port[ch];
    if (p.state >= 0 || !p.handle) return SP_NOT_OPEN;
    plat_serial_cancel(p.handle);
    const tvx_thid ev = p.event_thread;
    if (ev && !plat_thread_join(ev, 3000)) {
        // Cannot happen with a cancelled wait; the handle is then left to it.
        Kprintf("!! CH-%d : comm-event thread still running", ch);
        return SP_IO_ERROR;
    }
    std::lock_guard<std::mutex> lk(p.mu);
    plat_serial_dtr(p.handle, false);
    plat_serial_purge(p.handle);
    plat_serial_close(p.handle);
    p.handle = nullptr;
    p.event_thread = 0;
    p.state = 0;
    return SP_OK;
}

extern "C" int TVX_get_comm_modem_status(int ch) {
    if (!drv_ch_ok(ch)) return 0;
    serial_port &p = g_port[ch];
    std::lock_guard<std::mutex> lk(p.mu);
    return p.state < 0 && p.handle ? plat_serial_modem(p.handle) : 0;
}
