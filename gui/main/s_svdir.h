// The file-name prompt of the log window's save-as: answers the window
// that asked with WM_LOG_NEWFILE when it closes.
#ifndef S_SVDIR_H
#define S_SVDIR_H

#include "formbase.h"

class QLabel;
class QLineEdit;
class QPushButton;

class TformSaveDir : public TformBase {
    Q_OBJECT
public:
    TformSaveDir();
    ~TformSaveDir() override;

    // Set by the caller before ShowModal.
    std::string Filter;
    tvx_hwnd AnswerWindow = nullptr;
    std::string FileName;  // proposed in, chosen out
    std::string Info1, Info2;
    // After closing: 0 go ahead, 1 cancelled.
    int Cancelled = 1;

    QLineEdit *Edit1;
    QLabel *Label1, *Label2;
    QPushButton *BTN_ok, *BTN_ref, *BTN_cancel;

    void BTN_okClick();
    void BTN_refClick();
    void BTN_cancelClick();

protected:
    void FormActivate() override;
    void FormClose(TCloseAction &Action) override;
};

extern TformSaveDir *formSaveDir;

#endif
