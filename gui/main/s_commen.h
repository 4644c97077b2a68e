// The note entry of the log window: writes the memo's lines into the log.
#ifndef S_COMMEN_H
#define S_COMMEN_H

#include "formbase.h"

class QPlainTextEdit;
class QPushButton;

class TformComnt : public TformBase {
    Q_OBJECT
public:
    TformComnt();
    ~TformComnt() override;

    QPlainTextEdit *Memo1;
    QPushButton *BTN_set, *BTN_close, *BTN_clear, *BTN_line;

    void BTN_setClick();
    void BTN_clearClick();
    void BTN_lineClick();

protected:
    void FormActivate() override;
    void FormClose(TCloseAction &Action) override;
};

extern TformComnt *formComnt;

#endif
