// Channel configuration records, setting flags and the configuration exports.
#include "comm_test_util.h"
#include "tvx_harness.h"

#include <cstddef>
#include <cstring>

namespace {

using comm_test::fixture;

// Each test starts from the fixture definition file, so channels 1 to 4 hold its records: 1 a SECS
// master, 2 an HSMS passive on port 5000, 3 an HSMS active, and 4 a remote channel on port 5002.
class ChConf : public tvx_test::gui_test {
protected:
    void SetUp() override {
        gui_test::SetUp();
        // A failed setup ends the test here, so no check runs on a table that was never filled.
        ASSERT_EQ(0, TVX_Setup(fixture("comm.def").c_str()));
    }
};

TEST_F(ChConf, LayoutIsTheOneTheGuiCopies) {
    // The raw bytes below pin the field positions too. T3 is read at bytes 9 and 10, so the eight
    // 2-byte timers start at byte 5 and end at 21, where linktest begins.
    EXPECT_EQ(104u, sizeof(ch_conf));
    // Offsets the GUI's dialogs read and write.
    EXPECT_EQ(21u, offsetof(ch_conf, linktest));
    EXPECT_EQ(25u, offsetof(ch_conf, port));
    EXPECT_EQ(59u, offsetof(ch_conf, svr_name));
    EXPECT_EQ(91u, offsetof(ch_conf, hsms_flags));
    EXPECT_EQ(99u, offsetof(ch_conf, retry));
    unsigned char raw[104];
    TVX_GetChConf(2, reinterpret_cast<ch_conf *>(raw));
    // Channel 2 gives flags 0x80 in byte 0, its kind in byte 2 and dvid_h 0x0a in byte 3.
    EXPECT_EQ(0x80, raw[0]);
    EXPECT_EQ(CH_HSMS_PASSIVE, raw[2]);
    EXPECT_EQ(0x0a, raw[3]);
    EXPECT_EQ(45, raw[9] | raw[10] << 8);   // T3, little-endian
    EXPECT_EQ(5000, raw[25] | raw[26] << 8);
    // The IP text starts at 27, right after the 2-byte port at 25, and runs up to svr_name at 59.
    EXPECT_STREQ("192.168.1.20", reinterpret_cast<char *>(raw + 27));
}

TEST_F(ChConf, CopiedOutAndBackLeavesTheChannelAsItWas) {
    // Row 0 and undefined rows are included. Reading through the export and writing back must give
    // a record byte-identical to the one the internal getter returns.
    for (int ch = 0; ch <= TVX_MAX_CH; ch++) {
        ch_conf a, b;
        TVX_GetChConf(ch, &a);
        TVX_SetChConf(ch, &a);
        get_ch_conf(ch, &b);
        EXPECT_EQ(0, memcmp(&a, &b, sizeof a)) << ch;
        // This puts the row back through the internal setter, so the loop leaves every row as it
        // found it.
        set_ch_conf(ch, &b);
    }
    ch_conf c;
    TVX_GetChConf(3, &c);
    // T[2] is T3. A change made through the internal setter must be what the export reads next.
    c.T[2] = 99;
    set_ch_conf(3, &c);
    ch_conf d;
    TVX_GetChConf(3, &d);
    EXPECT_EQ(99, int(d.T[2]));
}

TEST_F(ChConf, ChannelsOutsideTheTableAreLeftAlone) {
    ch_conf probe;
    // The 0x5A fill lets the memcmp catch any byte an export writes for a channel outside the
    // table.
    memset(&probe, 0x5A, sizeof probe);
    const ch_conf copy = probe;
    // -1 is below the table and 1000 far above it; 11 is also treated as outside it.
    for (int ch : {-1, 11, 1000}) {
        TVX_GetChConf(ch, &probe);
        TVX_SetChConf(ch, &probe);
        EXPECT_EQ(0, memcmp(&copy, &probe, sizeof probe)) << ch;
        EXPECT_EQ(0, TVX_get_setting_flag(ch, 3)) << ch;
        TVX_set_setting_flag(ch, 3, 1);
        // A channel outside the table has no passive partner, so the lookup gives -1.
        EXPECT_EQ(-1, TVX_get_passive_ch(ch));
    }
    // Flag numbers TVX_SETTING_FLAGS and -1 fall outside the flag row and read 0.
    EXPECT_EQ(0, TVX_get_setting_flag(1, TVX_SETTING_FLAGS));
    EXPECT_EQ(0, TVX_get_setting_flag(1, -1));
    TVX_set_allch_setting_flag(TVX_SETTING_FLAGS, 1);   // ignored
    char name[DRV_NAME_LEN] = "x";
    // The "x" prefill shows the buffer is overwritten with an empty name, not left as it was.
    EXPECT_STREQ("", get_ms_name(8, name));
}

TEST_F(ChConf, ParametersByChannel) {
    int kinds[10], flags[10];
    // The -7 prefill shows which slots TVX_GetChPara leaves untouched; slot 0 keeps it.
    for (int i = 0; i < 10; i++) kinds[i] = flags[i] = -7;
    TVX_GetChPara(kinds, flags);
    EXPECT_EQ(-7, kinds[0]);
    EXPECT_EQ(-7, flags[0]);
    EXPECT_EQ(0x80 | CH_SECS_MASTER, kinds[1]);
    EXPECT_EQ(0x80 | CH_HSMS_PASSIVE, kinds[2]);
    EXPECT_EQ(0x80 | CH_HSMS_ACTIVE, kinds[3]);
    // Each kind value carries the record's flag bits beside the protocol kind. Channel 4 adds
    // CHF_OWN_NOTE, and undefined channel 5 reads 0.
    EXPECT_EQ(CHF_OWN_NOTE | 0x80 | CH_HSMS_REMOTE, kinds[4]);
    EXPECT_EQ(0, kinds[5]);
    EXPECT_EQ(HSF_DISPCH, flags[2]);
    EXPECT_EQ(HSF_GS | HSF_DESELECT, flags[3]);
    int kind = -1, hf = -1;
    // TVX_get_entity gives the bare kind without flag bits, plus the HSMS flags.
    TVX_get_entity(3, &kind, &hf);
    EXPECT_EQ(CH_HSMS_ACTIVE, kind);
    EXPECT_EQ(HSF_GS | HSF_DESELECT, hf);
}

TEST_F(ChConf, PassiveChannelOfARemoteOne) {
    ch_conf remote, passive;
    TVX_GetChConf(4, &remote);
    TVX_GetChConf(2, &passive);
    // A remote channel gets a partner only when both it and the passive channel have HSF_GS and
    // the two share a port. Each step below adds one of these conditions.
    EXPECT_EQ(-1, TVX_get_passive_ch(4));   // single session
    remote.hsms_flags |= HSF_GS;
    TVX_SetChConf(4, &remote);
    EXPECT_EQ(-1, TVX_get_passive_ch(4));   // the passive one is single too
    passive.hsms_flags |= HSF_GS;
    TVX_SetChConf(2, &passive);
    EXPECT_EQ(-1, TVX_get_passive_ch(4));   // other port
    remote.port = passive.port;
    TVX_SetChConf(4, &remote);
    EXPECT_EQ(2, TVX_get_passive_ch(4));
    EXPECT_EQ(-1, TVX_get_passive_ch(2));   // not a remote channel
}

TEST_F(ChConf, SettingFlagsOnEveryRow) {
    // This clears the flag on every row from 0 to TVX_MAX_CH.
    TVX_set_allch_setting_flag(SF_S9FX, 0);
    for (int ch = 0; ch <= TVX_MAX_CH; ch++) EXPECT_EQ(0, TVX_get_setting_flag(ch, SF_S9FX)) << ch;
    ch_conf c;
    TVX_GetChConf(1, &c);
    // The setting flag is apart from the record's s9f1_rsp switch, which keeps the fixture's 1.
    EXPECT_EQ(1, c.s9f1_rsp);   // the channel's own switch stays
    // Only row 10 changes; row 9 keeps its 0.
    TVX_set_setting_flag(10, SF_LINE_MON, 1);
    EXPECT_EQ(1, TVX_get_setting_flag(10, SF_LINE_MON));
    EXPECT_EQ(0, TVX_get_setting_flag(9, SF_LINE_MON));
}

// What the setters stored reads back per channel; a reset of the item
// leaves the selector; channels outside the table read 0 and 0 and keep
// the out-values from holding stale numbers.
TEST_F(ChConf, TestSelectionReadsBack) {
    // Channel 2 stores item 0 with selector 5 and reads back 0 and 5. Channels -1 and TVX_MAX_CH +
    // 1 read 0 and 0, which overwrite the -5 prefill.
    struct {
        int ch, item, selector;   // set (item -1: not set)
        int want_item, want_selector;
    } cases[] = {
        {1, 9, 5, 9, 5},      {TVX_MAX_CH, 18, 6, 18, 6}, {0, 3, 1, 3, 1},
        {2, 0, 5, 0, 5},      {-1, 7, 2, 0, 0},           {TVX_MAX_CH + 1, 7, 2, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ch);
        TVX_set_test_hsms(c.ch, c.selector);
        TVX_set_test_item(c.ch, c.item);
        int item = -5, selector = -5;
        // The return value echoes the channel asked for, even one outside the table.
        EXPECT_EQ(c.ch, TVX_get_test_item(c.ch, &item, &selector));
        EXPECT_EQ(c.want_item, item);
        EXPECT_EQ(c.want_selector, selector);
    }
    // A reset of the item leaves the selector.
    TVX_set_test_item(1, 0);
    int item = -5, selector = -5;
    TVX_get_test_item(1, &item, &selector);
    EXPECT_EQ(0, item);
    EXPECT_EQ(5, selector);
    // Either out-value may be left out.
    TVX_set_test_item(1, 4);
    // A null pointer skips that out-value while the other is still filled.
    TVX_get_test_item(1, nullptr, &selector);
    TVX_get_test_item(1, &item, nullptr);
    EXPECT_EQ(4, item);
    EXPECT_EQ(5, selector);
    // test_item and test_hsms are shared state, so every row is reset for the tests that follow.
    for (int ch = 0; ch <= TVX_MAX_CH; ch++) {
        TVX_set_test_item(ch, 0);
        TVX_set_test_hsms(ch, 0);
    }
}

TEST_F(ChConf, TestSelectionsAndWindows) {
    EXPECT_EQ(3, TVX_set_test_item(3, 9));
    // The setters store into the per-channel atomic arrays that are read here.
    EXPECT_EQ(9, test_item[3].load());
    EXPECT_EQ(3, TVX_set_test_hsms(3, 5));
    EXPECT_EQ(5, test_hsms[3].load());
    EXPECT_EQ(12, TVX_set_test_item(12, 1));   // no table entry, still the channel
    // Once channel 2 has the panel's window as its handle, drv_notify on that channel posts
    // WM_MEMO_TEXT there; the wait allows 2000 ms for it.
    EXPECT_EQ(2, set_man_comm_handle(2, g().panel.hwnd()));
    drv_notify(2, WM_MEMO_TEXT, 2, 0);
    EXPECT_TRUE(g().panel.wait_for(WM_MEMO_TEXT, 2000));
    // Clearing the handle stops later notifications for channel 2 from reaching the panel.
    set_man_comm_handle(2, nullptr);
    TVX_set_test_item(3, 0);
    TVX_set_test_hsms(3, 0);
    int payload = 0;
    // set_sh_secs hands back the pointer it was given.
    EXPECT_EQ(&payload, set_sh_secs(&payload));
}

}  // namespace
