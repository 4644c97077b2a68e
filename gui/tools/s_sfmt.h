// The format dialog of the scenario test: a quoted format and the list of
// variables its % conversions take.
#ifndef S_SFMT_H
#define S_SFMT_H

#include "s_stepdlg.h"

#include <optional>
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

// One opening of the format dialog.
struct StepFormatPick {
    int prj = 0;
    std::string text;  // the step's parameter it opens with
};
// Shows the dialog modally: the confirmed parameter, nothing when
// cancelled.
std::optional<std::string> EnterStepFormat(const StepFormatPick &pick);

#endif
