// Redefinition of the communication set-up: the driver's basic parameters
// (traffic log file, log format, largest message), saving the whole
// communication definition file, and a new protocol for a channel. A save
// that fails is logged and says so in a box; the old file stays whole.
#ifndef S_CONF_H
#define S_CONF_H

#include "formbase.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class TRadioGroup;

class TformConf : public TformBase {
    Q_OBJECT
public:
    TformConf();

    // The channel of the last redefinition.
    int LastChannel = 1;

    QLineEdit *EDT_fname, *EDT_max;
    TRadioGroup *RG1;
    QCheckBox *RB1, *Rb2, *RB3;
    QPushButton *BTN_ref, *BTN_save, *BTN_cancel, *BTN_chchg, *BTN_help;

    // The log-format flags of the boxes: 1 list, 2 item list, 4 header
    // only, 8 hexadecimal, 16 hints shown, 32 link events logged.
    int LogFlags() const;

    void BTN_refClick();
    void BTN_saveClick();
    void BTN_cancelClick();
    void BTN_chchgClick();
    void BTN_helpClick();

protected:
    void FormActivate() override;
    void FormClose(TCloseAction &Action) override;
};

extern TformConf *formConf;

#endif
