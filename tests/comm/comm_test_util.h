// Helpers of the driver core tests: temporary definition files, the
// fixture path, and a stand-in channel thread that follows the link
// threads' contract (sets the open bit, ends on the close record or at
// stop, runs the clean-up and clears its flag word).
#ifndef TVX_COMM_TEST_UTIL_H
#define TVX_COMM_TEST_UTIL_H

#include "drv_internal.h"
#include "tvxcomm.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <string>
#include <vector>

namespace comm_test {

inline std::string fixture(const char *name) { return std::string(TVX_FIXTURES) + "/" + name; }

// A file in a fresh folder of its own; removed with the object.
class temp_file {
public:
    explicit temp_file(const std::string &content, const char *name = "test.def") {
        char dir[] = "/tmp/tvxcommXXXXXX";
        dir_ = mkdtemp(dir) ? dir : "/tmp";
        path_ = dir_ + "/" + name;
        FILE *f = fopen(path_.c_str(), "wb");
        if (f) {
            fwrite(content.data(), 1, content.size(), f);
            fclose(f);
        }
    }
    ~temp_file() {
        remove(path_.c_str());
        rmdir(dir_.c_str());
    }
    const char *path() const { return path_.c_str(); }
    const char *dir() const { return dir_.c_str(); }
    std::string read() const {
        std::string s;
        FILE *f = fopen(path_.c_str(), "rb");
        if (!f) return s;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
        fclose(f);
        return s;
    }

private:
    std::string dir_, path_;
};

// What the stand-in channel threads saw, per channel.
struct fake_link_log {
    std::atomic<int> linktests[DRV_CH_ROWS];
    std::atomic<int> closes[DRV_CH_ROWS];
    std::atomic<int> flags_on_open{DVF_OPEN};
};
inline fake_link_log &fake_log() {
    static fake_link_log log;
    return log;
}

inline tvx_thid fake_link_start(int ch) {
    return drv_start_channel_thread(ch, [ch]() {
        dvr_tab[ch].flags = fake_log().flags_on_open.load();
        for (;;) {
            drv_rec r;
            if (take_drv_record(&r, nullptr, 50) == 0) {
                if (r.code == DRC_CLOSE) {
                    fake_log().closes[ch]++;
                    break;
                }
                if (r.code == DRC_LINKTEST) fake_log().linktests[ch]++;
            }
            if (drv_stop_req) break;
        }
        mgr_channel_cleanup(ch);
        dvr_tab[ch].flags = 0;
    });
}

inline tvx_thid failing_link_start(int) { return 0; }

// Waits up to ms while an asynchronous request's status is still pending.
inline void wait_answered(int *status, int ms = 3000) {
    for (int i = 0; i < ms / 10 && __atomic_load_n(status, __ATOMIC_ACQUIRE) == TVX_PENDING; i++) plat_sleep(10);
}

}  // namespace comm_test

#endif
