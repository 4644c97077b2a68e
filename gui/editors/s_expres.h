// The expression builder: an expression of the program language from lists
// of operators, functions and variables, with an optional result variable.
#ifndef S_EXPRES_H
#define S_EXPRES_H

#include "s_varset.h"

#include <optional>
#include <string>

class QLabel;

class TformExpres : public TformPicker {
    Q_OBJECT
public:
    TformExpres();

    QLineEdit *ED_a, *ED_e;
    QLabel *Label1;
    QListWidget *LB_1, *LB_2;
    TVarLists Vars;
    QListWidget *&LB_3 = Vars.LB[0];
    QListWidget *&LB_4 = Vars.LB[1];
    QListWidget *&LB_5 = Vars.LB[2];
    QListWidget *&LB_6 = Vars.LB[3];
    QComboBox *&CB1 = Vars.CB1;
    QGroupBox *GRB_func;
    QPushButton *BTN_result, *BTN_add, *BTN_ok, *BTN_cancel, *BTN_type;

    int Filter = vfAll;
    int ExprOnly = 1;
    std::string ResultVar;
    std::string Expression;
    // Where a double click on a variable goes: 0 the result variable, 1
    // the expression.
    int DblClickTarget = 1;

    void SetParam(int prj, int pu, int filter, int expr_only, const char *result_var, const char *expr);
    // -1 cancelled; 0 with both texts copied whole.
    int GetResult(std::string &result_var, std::string &expr) const;
    // The same into fixed buffers, each cut to its size.
    int GetResult(char *result_var, size_t result_size, char *expr, size_t expr_size) const;

    // List 0..5 is LB_1..LB_6.
    void ListClick(int list);
    void ListDblClick(int list);
    void BTN_addClick();
    void BTN_resultClick();
    void BTN_okClick();
    void BTN_cancelClick();
    void BTN_typeClick();
    void CB1Change();
    void ShowVarInfo(const std::string &name);

protected:
    void FormOpen() override;
    void FormClose(TCloseAction &Action) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QListWidget *list(int i) const;
    // The selected line of the first of lists from..5 with one, trimmed.
    std::string firstSelected(int from) const;
};

extern TformExpres *formExpres;

// One opening of the expression builder, expression only.
struct ExpressionPick {
    int prj = 0;
    int pu = 0;
    TVarFilter filter = vfAll;
    std::string expr;  // the expression it opens with
    // The answer is cut to this many bytes, at a whole character.
    size_t max_bytes = std::string::npos;
};
// Shows the builder modally: the confirmed expression, nothing when
// cancelled.
std::optional<std::string> ChooseExpression(const ExpressionPick &pick);

#endif
