// The protocol fault window of a run panel: one SECS-I fault, or an HSMS
// moment and a fault that suits it, handed to the communication driver for
// the panel's channel.
//
// The driver's selection (TVX_get_test_item) is the one record of a fault
// in force: the window reads it when it opens and again when the driver
// reports that a one-shot SECS-I fault fired (WM_COMM_TEST_DONE, passed on
// by the run panel). So a reopened window offers "解　除" for a fault still
// set, with its timing and row chosen, and a fired one-shot fault reads as
// cleared. A kind with no timing entries, or a channel outside 1..10, gets
// empty lists and sets nothing.
#ifndef S_PTEST_H
#define S_PTEST_H

#include "s_testwin.h"

#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class TformTest : public TformTestWin {
    Q_OBJECT
public:
    static const int kChannels = 10;
    static const int kHelpContext = 64;

    TformTest();

    struct Timing {
        const char *caption;
        int moment;
    };
    // The timing entries of an HSMS channel of this kind (2 Active,
    // 3 Passive, 4 Remote-Active); empty for every other kind, and for
    // the kinds the flavour has no entries for.
    static std::vector<Timing> TimingEntries(int kind, bool gs);
    // The HSMS fault codes offered at a moment (1..8), in list order;
    // empty for a moment outside the flavour.
    static std::vector<int> HsmsCodes(int moment, bool gs);
    // The caption of an HSMS fault code, size text of code 17 from maxSize.
    static std::string HsmsCaption(int code, int maxSize);
    static std::string SecsCaption(int code);
    static const int kSecsCount = 13;

    int Kind = 0;
    bool Gs = false;
    int TimingIndex = 0;
    int ListIndex = -1;
    // The driver's selection for the channel as last read (ReadFault):
    // the fault code in force (0 none) and the HSMS moment.
    int SetCode = 0;
    int SetMoment = 0;
    // The choices shown last, per channel (index 1..10).
    int RemTiming[kChannels + 1] = {};
    int RemIndex[kChannels + 1] = {};

    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6;
    QLineEdit *EDIT_ch, *EDIT_type;
    QComboBox *ComboBox1;
    QListWidget *ListBox1;
    QPushButton *BTN_Setting, *BTN_Reset, *BTN_Close, *BTN_help;

    bool IsSecs() const { return Kind == 0 || Kind == 1; }
    bool IsHsms() const { return Kind >= 2 && Kind <= 4; }
    // The channel is one of the driver's 1..10.
    bool ChannelValid() const { return Channel >= 1 && Channel <= kChannels; }

    // Reads the channel's fault code and moment from the driver, the one
    // record of a fault in force (a one-shot fault that fired reads 0).
    void ReadFault();
    bool FaultSet() const { return ChannelValid() && SetCode != 0; }

    void ShowTestList();
    void FillTimingBox();
    void FillFaultList();
    void ComboBox1Change();
    void BTN_SettingClick();
    void BTN_ResetClick();
    void UpdateButtons();

    // WM_COMM_TEST_DONE (passed on by the panel): the driver's record is
    // read again and the buttons follow it.
    tvx_lresult WndProc(uint32_t message, tvx_wparam wParam, tvx_lparam lParam) override;
    std::vector<uint32_t> HandledMessages() const override;
    // The fault window stays on the channel it was opened for.
    void PanelChannelChanged(int) override {}

protected:
    void FormOpen() override;
    void FormClose(TCloseAction &Action) override;

private:
    std::vector<Timing> timings_;
    std::vector<int> codes_;
    bool filling_ = false;
};

#endif
