// Step dialogs of the scenario test for a condition or an assignment
// ("variable operator expression") and, derived from it, for a message
// condition ("message variable = SxFy").
#ifndef S_SEXPR_H
#define S_SEXPR_H

#include "s_stepdlg.h"

#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// What the step's operator is: " = " of an assignment, or one of the six
// comparisons of a condition (SetOperators' mode).
enum TStepExprKind { ekAssign = 0, ekCompare = 1 };

class TformSexpr : public TformStepDialog {
    Q_OBJECT
public:
    TformSexpr();

    int Project = 0;
    TStepExprKind Mode = ekAssign;
    // -1 cancelled, 0 confirmed.
    int Result = -1;
    // The two texts as set or confirmed.
    std::string VarText, ExpText;

    // Components.
    QLabel *LabVar, *LabExp, *LabFile;
    QLineEdit *EDTvar, *EDTexp;
    QComboBox *cbKind;
    QPushButton *btnVar, *btnExp, *btnFile;

    // A condition: the six comparisons, " = " selected; an assignment:
    // " = " alone.
    void SetOperators(TStepExprKind mode);
    // Splits text at its operator into the two texts (untrimmed).
    virtual void SetParam(int project, const std::string &text);
    // Variable + selected operator (with its blanks) + expression.
    std::string GetResult() const;
    // Shows the dialog modally as set: GetResult when confirmed, nothing
    // when cancelled.
    std::optional<std::string> Answer();

    virtual void btnVarClick();
    virtual void btnExpClick();
    void btnFileClick();
    void btnOKClick();
    void btnCancelClick() override;

protected:
    void FormOpen() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void setOperatorList(const std::vector<const char *> &ops, int selected);
    // Selects the operator item whose text is op.
    void selectOperator(const char *op);
};

extern TformSexpr *formSexpr;

// One opening of the assignment or condition dialog.
struct StepExprPick {
    int prj = 0;
    TStepExprKind kind = ekAssign;
    std::string text;  // the step's parameter it opens with
};
// Shows the dialog modally: the confirmed parameter, nothing when
// cancelled.
std::optional<std::string> EnterStepExpression(const StepExprPick &pick);

#endif
