// The format dialog of the scenario test: a quoted format and the list of
// variables its % conversions take.
#ifndef S_SFMT_H
#define S_SFMT_H

#include "formbase.h"

#include <string>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TformSformat : public TformBase {
    Q_OBJECT
public:
    TformSformat();

    int Project = 0;
    int Result = -1;

    QLineEdit *EDT_fmt, *EDT_varlist;
    QPlainTextEdit *Memo1;
    QPushButton *btnOK, *btnCancel, *btnSetVar;

    void SetParam(int project, const std::string &text);
    // Format + "," + variable list.
    std::string GetResult() const;

    void btnOKClick();
    void btnCancelClick();
    void btnSetVarClick();

protected:
    void FormOpen() override;
    void FormClose(TCloseAction &Action) override;

private:
    std::string format_, list_;
};

extern TformSformat *formSformat;

#endif
