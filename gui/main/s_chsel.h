// The channel picker of the channel windows: a modal choice of channel 1
// to 8 with a details button. The opener sets the current channel, the
// allow-undefined flag and the position, shows it modally and reads
// GetChosen.
#ifndef S_CHSEL_H
#define S_CHSEL_H

#include "formbase.h"

#include <string>

class QPushButton;
class TRadioGroup;

class TformChSel : public TformBase {
    Q_OBJECT
public:
    TformChSel();

    int CurrentChannel = 1;
    int Answer = 0;
    int AllowUndefined = 0;
    std::string CaptionText;  // empty: the form's own caption
    int PosTop = 0, PosLeft = 0;
    int Kinds[10] = {};       // per channel: mode 0..4, 255 not defined
    int Flags[10] = {};

    TRadioGroup *RG;
    QPushButton *BTN_ok, *BTN_cancel, *BTN_detail;

    void SetCurrentChannel(int ch) { CurrentChannel = ch; }
    // The chosen channel (0 cancelled) with its mode and flag word.
    int GetChosen(int *mode, int *flag) const;

    void BTN_okClick();
    void BTN_cancelClick();
    void BTN_detailClick();

protected:
    void FormCreate() override;
    void FormActivate() override;
    void FormClose(TCloseAction &Action) override;
};

extern TformChSel *formChSel;

#endif
