// The log-to-message dialog: picks a communication log and a message file
// name, has tvxlogconv convert the one into the other (beside an existing
// output, which the result replaces only when whole), and can ask the main
// window (through the easy menu's choice word) to edit the result or to
// create and run a project from it.
#ifndef S_LOG2MSG_H
#define S_LOG2MSG_H

#include "formbase.h"

#include <string>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TformLog2Msg : public TformBase {
    Q_OBJECT
public:
    TformLog2Msg();

    // Components.
    QLineEdit *edtSrc, *edtDst;
    QPushButton *btnRef, *btnRef2, *btnGo, *btnCancel, *BitBtn1, *edtRun;
    QComboBox *cbSide, *cbName;
    QLabel *labResult;
    QGroupBox *btnEdit;
    QPlainTextEdit *memoC;

    void btnRefClick();
    void btnRef2Click();
    void btnGoClick();
    void BitBtn1Click();
    void edtRunClick();
    void btnCancelClick();

protected:
    void FormActivate() override;
    void FormClose(TCloseAction &Action) override;

private:
    void chooseAndClose(int choice);
    // A file dialog of this form, starting from the main window's last-used
    // folder and the edit's name.
    bool PickFile(bool save, const char *caption, const char *filter, QLineEdit *edit, std::string &path);
};

extern TformLog2Msg *formLog2Msg;

#endif
