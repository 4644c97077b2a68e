// What the scenario test's step dialogs share: the confirm and cancel row,
// the read-only hint under the fields, closing with a modal result, and
// hiding (not freeing) on close.
#ifndef S_STEPDLG_H
#define S_STEPDLG_H

#include "formbase.h"

#include <string>

class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

class TformStepDialog : public TformBase {
    Q_OBJECT
public:
    QPushButton *btnOK = nullptr, *btnCancel = nullptr;

    virtual void btnCancelClick();

protected:
    // "確定" and "ｷｬﾝｾﾙ" at the right of a row; Cancel is connected here,
    // the dialog connects its own confirm.
    void AddConfirmRow(QWidget *body, QVBoxLayout *v);
    // A read-only note about three lines high.
    QPlainTextEdit *AddHint(QWidget *body, QVBoxLayout *v, const char *sjis);
    // Sets the modal result and closes the dialog when it shows.
    void Finish(int result);
    // The row holding exactly this text, else 0.
    static int RowOfText(const QListWidget *list, const std::string &text);

    void FormClose(TCloseAction &Action) override;
};

#endif
