// Channel configuration table, setting flags and the configuration exports.
#include "drv_internal.h"
#include "tvxcore.h"

#include <cstddef>
#include <cstring>

// Records cross the C exports below as whole struct copies, so every offset is pinned: the eight
// 16-bit timers T take bytes 5 to 20, ip and svr_name take 32 bytes each, and the record totals
// 104 bytes with no padding.
static_assert(offsetof(ch_conf, flags) == 0, "ch_conf layout");
static_assert(offsetof(ch_conf, kind) == 2, "ch_conf layout");
static_assert(offsetof(ch_conf, dvid_h) == 3, "ch_conf layout");
static_assert(offsetof(ch_conf, dvid_l) == 4, "ch_conf layout");
static_assert(offsetof(ch_conf, T) == 5, "ch_conf layout");
static_assert(offsetof(ch_conf, linktest) == 21, "ch_conf layout");
static_assert(offsetof(ch_conf, baud) == 23, "ch_conf layout");
static_assert(offsetof(ch_conf, port) == 25, "ch_conf layout");
static_assert(offsetof(ch_conf, ip) == 27, "ch_conf layout");
static_assert(offsetof(ch_conf, svr_name) == 59, "ch_conf layout");
static_assert(offsetof(ch_conf, hsms_flags) == 91, "ch_conf layout");
static_assert(offsetof(ch_conf, wblk_ck) == 92, "ch_conf layout");
static_assert(offsetof(ch_conf, dvid_ck) == 93, "ch_conf layout");
static_assert(offsetof(ch_conf, s9f1_rsp) == 94, "ch_conf layout");
static_assert(offsetof(ch_conf, s9f9_rsp) == 95, "ch_conf layout");
static_assert(offsetof(ch_conf, s9f11_rsp) == 96, "ch_conf layout");
static_assert(offsetof(ch_conf, s9f0_rsp) == 97, "ch_conf layout");
static_assert(offsetof(ch_conf, spare) == 98, "ch_conf layout");
static_assert(offsetof(ch_conf, retry) == 99, "ch_conf layout");
static_assert(offsetof(ch_conf, s9f11_size) == 100, "ch_conf layout");
static_assert(sizeof(ch_conf) == 104, "ch_conf layout");

// One configuration row per channel; a row counts as a channel only once CHF_DEFINED is set in its
// flags, which the definition reader does at each END line.
ch_conf ch_conf_tab[DRV_CH_ROWS];
// Per-channel switches indexed by setting number; the definition reader sets a whole column at
// once for its log keys.
std::atomic<int> setting_flag[DRV_CH_ROWS][TVX_SETTING_FLAGS];
std::atomic<tvx_hwnd> ch_window[DRV_CH_ROWS];
std::atomic<int> test_item[DRV_CH_ROWS];
std::atomic<int> test_hsms[DRV_CH_ROWS];
// The leading 100000, 65536 and 3 are the same numbers set_read_defaults gives log_size,
// max_length and log_format before each file read.
drv_globals drv_g = {100000, 65536, 3, {0}, {0}, "", "", "", {{0}}, {{0}}, 0, 0, 0, 0, 0};
std::atomic<int> drv_ch_log{0};

dvr_blk dvr_tab[DRV_CH_ROWS];
std::atomic<tvx_thid> ID_secs_dvr[DRV_CH_ROWS];
std::atomic<tvx_thid> ID_hsms_rcv[DRV_CH_ROWS];

static void *sh_secs;

int check_channel_number(int ch) {
    // Two cases give TVX_BAD_CH: a number drv_ch_ok rejects, and a row never closed by an END line
    // or given CHF_DEFINED.
    if (!drv_ch_ok(ch) || !(ch_conf_tab[ch].flags & CHF_DEFINED)) return TVX_BAD_CH;
    return 0;
}

int drv_log_mask(int ch) {
    if (ch < 0 || ch > TVX_MAX_CH) return 0;
    int mask = 0;
    // Bit i stands for setting flag i, for i from 0 through SF_LOG_HEX, so a nonzero flag 0 alone
    // gives 1.
    for (int i = 0; i <= SF_LOG_HEX; i++)
        if (setting_flag[ch][i]) mask |= 1 << i;
    return mask;
}

// Puts one driver block back to idle: each send and receive slot entry becomes DRV_NO_SLOT, the
// wait tables and saved headers are zeroed, and sending_slot -1 marks that nothing is being sent.
static void reset_block(dvr_blk *b) {
    b->flags = 0;
    b->link_state = 0;
    b->sysbyte = 0;
    b->conf_ch = 0;
    b->conn_serial = 0;
    for (int i = 0; i < DRV_SLOTS; i++) {
        b->send_list[i] = DRV_NO_SLOT;
        b->recv_list[i] = DRV_NO_SLOT;
    }
    memset(b->recv_wait, 0, sizeof b->recv_wait);
    memset(b->send_wait, 0, sizeof b->send_wait);
    memset(b->sendrecv_wait, 0, sizeof b->sendrecv_wait);
    memset(b->saved_head, 0, sizeof b->saved_head);
    b->busy = 0;
    b->sending_slot = -1;
}

void drv_reset_tables(void) {
    // Zeroing the rows clears CHF_DEFINED in each, so check_channel_number refuses every channel
    // until a definition is read or set again.
    memset(ch_conf_tab, 0, sizeof ch_conf_tab);
    for (int ch = 0; ch < DRV_CH_ROWS; ch++) {
        reset_block(&dvr_tab[ch]);
        ring_clear(ch);
    }
}

void set_link_state(int ch, int state) {
    if (ch >= 0 && ch <= TVX_MAX_CH) dvr_tab[ch].link_state = state;
}

int link_state(int ch) {
    return (ch >= 0 && ch <= TVX_MAX_CH) ? dvr_tab[ch].link_state.load() : 0;
}

int notice_ch(int ch) {
    if (!drv_ch_ok(ch)) return ch;
    const ch_conf &c = ch_conf_tab[ch];
    // A channel flagged CHF_OWN_NOTE (the reader sets it on remote channels), or a passive HSMS
    // channel with HSF_DISPCH, takes its own notices.
    if ((c.flags & CHF_OWN_NOTE) || (c.kind == CH_HSMS_PASSIVE && (c.hsms_flags & HSF_DISPCH)))
        return ch;
    // Otherwise notices go to the channel recorded in conf_ch, falling back to ch when drv_ch_ok
    // rejects that number.
    int cfg = dvr_tab[ch].conf_ch;
    return drv_ch_ok(cfg) ? cfg : ch;
}

void drv_notify(int ch, uint32_t message, tvx_wparam wp, tvx_lparam lp) {
    if (ch < 0 || ch > TVX_MAX_CH) return;
    // The handle is loaded once, so the test and the send use the same value; a zero handle drops
    // the notice.
    tvx_hwnd w = ch_window[ch];
    if (w) plat_send(w, message, wp, lp);
}

extern "C" {

// A channel outside 0 .. 10 has no record: nothing is copied.
void TVX_GetChConf(int ch, ch_conf *out) {
    if (ch >= 0 && ch <= TVX_MAX_CH && out) *out = ch_conf_tab[ch];
}

void TVX_SetChConf(int ch, const ch_conf *in) {
    if (ch >= 0 && ch <= TVX_MAX_CH && in) ch_conf_tab[ch] = *in;
}

void get_ch_conf(int ch, ch_conf *out) { TVX_GetChConf(ch, out); }
void set_ch_conf(int ch, const ch_conf *in) { TVX_SetChConf(ch, in); }

void TVX_GetChPara(int kinds[], int flags[]) {
    // Only entries 1 to 9 are written, so each array needs at least 10 elements; entry 0 keeps
    // what the caller put there.
    for (int ch = 1; ch <= 9; ch++) {
        if (kinds) kinds[ch] = ch_conf_tab[ch].flags | ch_conf_tab[ch].kind;
        if (flags) flags[ch] = ch_conf_tab[ch].hsms_flags;
    }
}

void TVX_get_entity(int ch, int *kind, int *hsms_flags) {
    if (ch < 0 || ch > TVX_MAX_CH) return;
    if (kind) *kind = ch_conf_tab[ch].kind;
    if (hsms_flags) *hsms_flags = ch_conf_tab[ch].hsms_flags;
}

int TVX_get_passive_ch(int ch) {
    if (!drv_ch_ok(ch)) return -1;
    const ch_conf &c = ch_conf_tab[ch];
    // Only a remote HSMS channel in general-session mode has a partner: the lowest passive GS
    // channel among 1 to 9 on the same port, e.g. remote 5 and passive 2 both on one port give 2
    // when no lower channel matches.
    if (c.kind != CH_HSMS_REMOTE || !(c.hsms_flags & HSF_GS)) return -1;
    for (int p = 1; p <= 9; p++) {
        const ch_conf &q = ch_conf_tab[p];
        if (q.kind == CH_HSMS_PASSIVE && (q.hsms_flags & HSF_GS) && q.port == c.port) return p;
    }
    return -1;
}

// Rows 0 .. 10 (channel 10 has its own row); other numbers read 0.
int TVX_get_setting_flag(int ch, int n) {
    if (ch < 0 || ch > TVX_MAX_CH || n < 0 || n >= TVX_SETTING_FLAGS) return 0;
    return setting_flag[ch][n];
}

void TVX_set_setting_flag(int ch, int n, int value) {
    if (ch < 0 || ch > TVX_MAX_CH || n < 0 || n >= TVX_SETTING_FLAGS) return;
    setting_flag[ch][n] = value;
}

void TVX_set_allch_setting_flag(int n, int value) {
    if (n < 0 || n >= TVX_SETTING_FLAGS) return;
    for (int ch = 0; ch <= TVX_MAX_CH; ch++) setting_flag[ch][n] = value;
}

int TVX_set_test_item(int ch, int item) {
    if (ch >= 0 && ch <= TVX_MAX_CH) test_item[ch] = item;
    return ch;
}

int TVX_set_test_hsms(int ch, int selector) {
    if (ch >= 0 && ch <= TVX_MAX_CH) test_hsms[ch] = selector;
    return ch;
}

int TVX_get_test_item(int ch, int *item, int *selector) {
    const bool known = ch >= 0 && ch <= TVX_MAX_CH;
    if (item) *item = known ? test_item[ch].load() : 0;
    if (selector) *selector = known ? test_hsms[ch].load() : 0;
    return ch;
}

int set_man_comm_handle(int ch, tvx_hwnd window) {
    if (ch >= 0 && ch <= TVX_MAX_CH) ch_window[ch] = window;
    return ch;
}

void get_man_ch_list(char list[9]) {
    // The reader stores each listed number m at index m, for m from 1 to 8, so a zero byte marks a
    // number not listed; the buffer must hold sizeof drv_g.man_ch bytes.
    if (list) memcpy(list, drv_g.man_ch, sizeof drv_g.man_ch);
}

char *get_ms_name(int n, char *out) {
    if (!out) return out;
    if (n < 0 || n > 7) {
        out[0] = 0;
        return out;
    }
    strcpy(out, drv_g.ms_name[n]);
    return out;
}

// Gives the address, not a copy, so the caller can read or change the global side; per-channel
// sides live in man_side_ch.
int *get_manside(void) { return &drv_g.man_side; }
int TVX_get_hint_flag(void) { return drv_g.hint; }
int TVX_get_max_msg_size(void) { return drv_g.max_length; }
char *TVX_get_log_file(void) { return drv_g.log_file; }

void *set_sh_secs(void *p) {
    sh_secs = p;
    return p;
}

}  // extern "C"
