// The channel dialog of a program unit's channel request (kind 11), and
// the channel list that it shares with the channel picker of the channel
// windows.
#ifndef S_MCHSEL_H
#define S_MCHSEL_H

#include "s_manif.h"

#include <string>

class QMainWindow;
class QPushButton;
class TRadioGroup;

// Channels 1..8 are listed; the driver reports 1..9.
const int kListedChannels = 8;
const int kModeUndefined = 255;

// The row text of a channel: "%d." and the mode name, or "%d.(Not Used)"
// for mode 255.
std::string ChannelRowText(int ch, int mode, int flag);
// Reads the driver's channel table into kinds[1..9] and flags[1..9], turns
// kinds[1..8] into modes (0..4, 255 not defined) and lists them in rg.
void BuildChannelList(TRadioGroup *rg, int kinds[10], int flags[10]);
// Selects the row of channel ch (0 is taken as 1); any other channel
// outside the list selects no row.
void SelectChannelRow(TRadioGroup *rg, int ch);

// Lays out a channel form: the titled list and the OK, Cancel and details
// buttons below it, in a body that becomes the window's central widget.
struct TChannelFormParts {
    TRadioGroup *List;
    QPushButton *Ok, *Cancel, *Detail;
};
TChannelFormParts BuildChannelForm(QMainWindow *form);

class TformMifChSel : public TformRequestDialog {
    Q_OBJECT
public:
    TformMifChSel();

    int CurrentChannel = 1;
    int Answer = 0;
    int Kinds[10] = {};
    int Flags[10] = {};

    TRadioGroup *RG;
    QPushButton *BTN_ok, *BTN_cancel, *BitBtn1;

    void BTN_okClick();
    void BTN_cancelClick();
    void BitBtn1Click();

protected:
    void FormCreate() override;
    void FormActivate() override;
    void FormClose(TCloseAction &Action) override;
    void SetupRequest() override;
};

#endif
