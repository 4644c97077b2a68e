// The format dialog of the scenario test: a quoted format and the list of
// variables its % conversions take.
#ifndef S_SFMT_H
#define S_SFMT_H

#include "s_stepdlg.h"

#include <string>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TformSformat : public TformStepDialog {
    Q_OBJECT
public:
    TformSformat();

    int Project = 0;
    int Result = -1;

    QLineEdit *EDT_fmt, *EDT_varlist;
    QPlainTextEdit *Memo1;
    QPushButton *btnSetVar;

    void SetParam(int project, const std::string &text);
    // Format + "," + variable list.
    std::string GetResult() const;

    void btnOKClick();
    void btnSetVarClick();

protected:
    void FormOpen() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::string format_, list_;
};

extern TformSformat *formSformat;

#endif
