// The check-list dialog of a program unit's request (kind 3).
#ifndef S_CHECK_H
#define S_CHECK_H

#include "s_manif.h"

class QLabel;
class QListWidget;
class QPushButton;

class TformCheck : public TformRequestDialog {
    Q_OBJECT
public:
    TformCheck();

    // The value posted with the answer.
    int PostValue = -1;

    QLabel *Label1, *LAB_title;
    QListWidget *CLB;
    QPushButton *BTN_ok;

    void BTN_okClick();

protected:
    void FormCreate() override;
    void FormActivate() override;
    void FormClose(TCloseAction &Action) override;
    void SetupRequest() override;
};

#endif
