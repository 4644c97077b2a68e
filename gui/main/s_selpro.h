// Choice of a new protocol for a channel; opens the matching change dialog.
#ifndef S_SELPRO_H
#define S_SELPRO_H

#include "formbase.h"

class QPushButton;
class TRadioGroup;

class TformSelProt : public TformBase {
    Q_OBJECT
public:
    TformSelProt();

    // Set by the opener before showing.
    int Channel = 1;

    TRadioGroup *RG;
    QPushButton *BTN_ok, *BTN_cancel;

    void BTN_okClick();
    void BTN_cancelClick();

protected:
    void FormActivate() override;
    void FormClose(TCloseAction &Action) override;
};

extern TformSelProt *formSelProt;

#endif
