/*
 * Builds a "result variable = expression" line by typing or by picking from six lists: operators,
 * functions and Vars' four variable lists. A caller sets the context with SetParam, runs ShowModal
 * and reads GetResult, which copies the strings only when Result is 0; FormOpen sets Result to -1.
 * A click in one list clears the selection in the others and shows information for a variable. A
 * double click either appends to the expression or sets the result variable, depending on which
 * edit was last clicked. ChooseExpression is the expression-only use of the one dialog.
 */
#include "s_expres.h"

#include "builders.h"
#include "dialogs.h"
#include "s_lib.h"
#include "s_seltyp.h"
#include "s_vshow.h"
#include "sjis.h"

#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TformExpres *formExpres = nullptr;

namespace {
const char kListHint[] = "ﾀﾞﾌﾞﾙｸﾘｯｸすると式に追加されます。";
// Each entry is listed with two leading spaces, and some have more; TrimBlanks removes them before
// a pick is used.
const char *const kOperators[] = {"(",  ")",  "+", "-",  "*", "/", "%",  "  ^", "&",  "|",  "<>",
                                  ">=", ">", "<=", "<", "=", "&&", "||", "  ~", "[", "]"};
const char *const kFunctions[] = {"abs", "sqrt", "sin", "asin", "cos", "acos", "tan", "atan", "log", "exp"};

QListWidget *listIn(QGroupBox *group) {
    QVBoxLayout *g = new QVBoxLayout(group);
    QListWidget *l = new QListWidget(group);
    SetHint(l, kListHint);
    g->addWidget(l);
    return l;
}
}  // namespace

TformExpres::TformExpres() {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    SetCaption("演算式の設定");
    QWidget *body = new QWidget(this);
    QVBoxLayout *v = new QVBoxLayout(body);
    QHBoxLayout *top = new QHBoxLayout;
    ED_a = new QLineEdit(body);
    ED_a->setFixedWidth(88);
    Label1 = new QLabel("=", body);
    ED_e = new QLineEdit(body);
    SetHint(ED_e, "式です。ｷｰ入力もできます。");
    top->addWidget(ED_a);
    top->addWidget(Label1);
    top->addWidget(ED_e, 1);
    v->addLayout(top);
    QHBoxLayout *fixed = new QHBoxLayout;
    QGroupBox *ops = new QGroupBox(FromSjis("演算子"), body);
    LB_1 = listIn(ops);
    for (const char *op : kOperators)
        LB_1->addItem(FromSjis(std::string("  ") + op));
    GRB_func = new QGroupBox(FromSjis("関数名"), body);
    LB_2 = listIn(GRB_func);
    for (const char *fn : kFunctions)
        LB_2->addItem(FromSjis(std::string("  ") + fn));
    fixed->addWidget(ops);
    fixed->addWidget(GRB_func);
    QHBoxLayout *lists = new QHBoxLayout;
    lists->addLayout(fixed, 1);
    QVBoxLayout *varSide = new QVBoxLayout;
    static const char *const captions[4] = {"ﾌﾟﾛｼﾞｪｸﾄ・ｸﾞﾛｰﾊﾞﾙ変数", "PU内ﾛｰｶﾙ変数", "ｼｽﾃﾑ定数・変数",
                                            "ﾒｯｾｰｼﾞｱｲﾃﾑ変数"};
    // Adds the four variable lists to varSide; list(2) to list(5) are Vars.LB[0] to Vars.LB[3].
    Vars.Build(body, varSide, captions, kListHint);
    lists->addLayout(varSide, 3);
    v->addLayout(lists, 1);
    AddButtonRow(v, body,
                 {{&BTN_type, "ﾀｲﾌﾟ選択"}, {&BTN_result, "結果変数設定"}, {&BTN_add, "式追加"}, {&BTN_ok, "確定"},
                  {&BTN_cancel, "ｷｬﾝｾﾙ"}});
    SetHint(BTN_add, "選択されている要素を式に追加します。");
    SetHint(BTN_ok, "式を確定します。");
    SetHint(BTN_cancel, kHintCancel);
    SetHint(BTN_type, "ﾘｽﾄに表示する変数のﾃﾞｰﾀﾀｲﾌﾟを指定します。");
    setCentralWidget(body);
    setFixedWidth(820);
    resize(820, 420);
    for (int i = 0; i < 6; i++) {
        connect(list(i), &QListWidget::itemClicked, this, [this, i] { ListClick(i); });
        connect(list(i), &QListWidget::itemDoubleClicked, this, [this, i] { ListDblClick(i); });
    }
    // Mouse presses in the two edits set DblClickTarget: 0 for the result edit, 1 for the
    // expression.
    ED_a->installEventFilter(this);
    ED_e->installEventFilter(this);
    connect(CB1, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &TformExpres::CB1Change);
    connect(BTN_add, &QPushButton::clicked, this, &TformExpres::BTN_addClick);
    connect(BTN_result, &QPushButton::clicked, this, &TformExpres::BTN_resultClick);
    connect(BTN_ok, &QPushButton::clicked, this, &TformExpres::BTN_okClick);
    connect(BTN_cancel, &QPushButton::clicked, this, &TformExpres::BTN_cancelClick);
    connect(BTN_type, &QPushButton::clicked, this, &TformExpres::BTN_typeClick);
}

QListWidget *TformExpres::list(int i) const { return i == 0 ? LB_1 : i == 1 ? LB_2 : Vars.LB[i - 2]; }

// A null string is stored as empty.
void TformExpres::SetParam(int prj, int pu, int filter, int expr_only, const char *result_var, const char *expr) {
    ProjectId = prj;
    PuNo = pu;
    Filter = filter;
    ExprOnly = expr_only;
    ResultVar = result_var ? result_var : "";
    Expression = expr ? expr : "";
}

int TformExpres::GetResult(std::string &result_var, std::string &expr) const {
    if (Result == 0) {
        result_var = ResultVar;
        expr = Expression;
    }
    return Result;
}

// The same as the string form, copying into caller buffers of the given sizes through
// CopyToBuffer.
int TformExpres::GetResult(char *result_var, size_t result_size, char *expr, size_t expr_size) const {
    if (Result == 0) {
        CopyToBuffer(result_var, result_size, ResultVar);
        CopyToBuffer(expr, expr_size, Expression);
    }
    return Result;
}

void TformExpres::FormOpen() {
    if (!OpenOnce())
        return;
    Result = -1;
    // With ExprOnly set, the result edit, "=" and its button are hidden, and double clicks start
    // out aimed at the expression.
    const bool with_result = ExprOnly == 0;
    ED_a->setVisible(with_result);
    Label1->setVisible(with_result);
    BTN_result->setVisible(with_result);
    DblClickTarget = ExprOnly ? 1 : 0;
    Vars.Fill(ProjectId, PuNo, Filter);
    Vars.ShowByCombo();
    SetEditText(ED_e, Expression);
    if (with_result) {
        SetEditText(ED_a, ResultVar);
        if (!ResultVar.empty())
            ShowVarInfo(ResultVar);
    }
}

void TformExpres::FormClose(TCloseAction &) {
    CloseVarInfo();
    DropPropTarget();
    ClosedNow();
}

bool TformExpres::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == ED_a)
            DblClickTarget = 0;
        else if (watched == ED_e)
            DblClickTarget = 1;
    }
    return TformPicker::eventFilter(watched, event);
}

void TformExpres::ShowVarInfo(const std::string &name) { ShowVarInfoBeside(1, ProjectId, PuNo, name); }

// Clearing the other lists leaves one selection, which firstSelected then finds.
void TformExpres::ListClick(int i) {
    for (int k = 0; k < 6; k++)
        if (k != i)
            list(k)->clearSelection();
    if (i >= 2) {
        const std::string line = TrimBlanks(SelectedLine(list(i)));
        if (!line.empty())
            ShowVarInfo(line);
    }
}

// Operator and function picks always append. Variables append when the expression was last
// clicked, otherwise they set the result; for example, with ExprOnly 0 and the result edit last
// clicked, a double-clicked variable becomes the result.
void TformExpres::ListDblClick(int i) {
    ListClick(i);
    if (i < 2 || DblClickTarget == 1) {
        BTN_addClick();
        if (i >= 2)
            ED_e->setFocus();
    } else {
        BTN_resultClick();
        ED_a->setFocus();
    }
}

// Scans from list index from; the first list with a selected line wins, and its line is trimmed.
std::string TformExpres::firstSelected(int from) const {
    for (int i = from; i < 6; i++) {
        const std::string line = SelectedLine(list(i));
        if (!line.empty())
            return TrimBlanks(line);
    }
    return std::string();
}

void TformExpres::BTN_addClick() {
    const std::string token = firstSelected(0);
    if (token.empty())
        return;
    // The token is passed through SpaceOperator before it is appended.
    SetEditText(ED_e, EditText(ED_e) + SpaceOperator(token));
}

void TformExpres::BTN_resultClick() {
    // Only the variable lists (index 2 and up) can give the result name.
    const std::string name = firstSelected(2);
    if (!name.empty())
        SetEditText(ED_a, name);
}

void TformExpres::BTN_okClick() {
    const std::string result_var = TrimBlanks(EditText(ED_a));
    const std::string expr = TrimBlanks(EditText(ED_e));
    // A result name is required only when ExprOnly is 0; the members change only after both checks
    // pass.
    if (result_var.empty() && ExprOnly == 0) {
        MessageBoxSjis(this, "結果変数名がセットされておりません。", nullptr, mbOK, miNone);
        return;
    }
    if (expr.empty()) {
        MessageBoxSjis(this, "式がセットされておりません。", nullptr, mbOK, miNone);
        return;
    }
    ResultVar = result_var;
    Expression = expr;
    Confirm();
}

void TformExpres::BTN_cancelClick() { Cancel(); }

// Refills the variable lists with the chosen type, but Filter itself is not changed, so the next
// FormOpen uses SetParam's value.
void TformExpres::BTN_typeClick() {
    BusyGuard busy(this);
    Vars.Fill(ProjectId, PuNo, ChooseTypeBeside(this));
}

void TformExpres::CB1Change() { Vars.ShowByCombo(); }

// Runs the dialog in expression-only mode with no result variable. Gives nullopt unless it was
// confirmed, and otherwise the expression passed through CutSjis with max_bytes.
std::optional<std::string> ChooseExpression(const ExpressionPick &pick) {
    formExpres->SetParam(pick.prj, pick.pu, pick.filter, 1, "", pick.expr.c_str());
    formExpres->ShowModal();
    std::string result_var, expr;
    if (formExpres->GetResult(result_var, expr) != 0)
        return std::nullopt;
    return CutSjis(expr, pick.max_bytes);
}
