// The update notes of the scenario test window.
#ifndef S_SCHE4_UP_H
#define S_SCHE4_UP_H

#include "formbase.h"

class QPlainTextEdit;
class QPushButton;

class TformSche4up : public TformBase {
    Q_OBJECT
public:
    TformSche4up();
    QPlainTextEdit *Memo1;
    QPushButton *BTN_ok;

protected:
    void FormOpen() override;
    void FormClose(TCloseAction &Action) override;
};

extern TformSche4up *formSche4up;

#endif
