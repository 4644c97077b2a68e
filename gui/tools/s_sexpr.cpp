/*
 * Edits a step parameter of the form variable, operator, expression. EnterStepExpression first
 * fills the operator box with SetOperators and then splits the step's text into VarText and
 * ExpText with SetParam; that order matters, because SetParam selects an operator by its text.
 * Answer then shows the dialog modally: FormOpen copies the two texts into the fields and sets
 * Result to -1. Only btnOKClick reads the fields back and sets Result to 0, so a dialog closed any
 * other way yields nothing. A double-click on either field opens the same picker as its button.
 */
#include "s_sexpr.h"

#include "builders.h"
#include "dialogs.h"
#include "s_lib.h"
#include "s_expres.h"
#include "s_varset.h"
#include "sjis.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>

// Must point at a created dialog before EnterStepExpression runs, which uses it unchecked.
TformSexpr *formSexpr = nullptr;

namespace {
// The comparison items in combo-box order, each with its blanks, which GetResult puts into the
// result as they stand; index 2, " = ", is what SetOperators selects for a condition.
const char *const kCompare[] = {" < ", " <= ", " = ", " >= ", " > ", " <> "};
// A built expression longer than this is cut, at a whole character.
const size_t kExpressionMax = 8191;
}  // namespace

TformSexpr::TformSexpr() {
    SetCaption("set ｺﾏﾝﾄﾞ入力設定");
    setWindowFlags(Qt::Dialog);
    QWidget *body = new QWidget(this);
    QVBoxLayout *v = new QVBoxLayout(body);
    QGridLayout *g = new QGridLayout;
    LabVar = new QLabel(FromSjis("変数名"), body);
    LabExp = new QLabel(FromSjis("式 (変数名, 値または式)"), body);
    EDTvar = new QLineEdit(body);
    EDTexp = new QLineEdit(body);
    cbKind = new QComboBox(body);
    btnVar = MakeButton(body, "変数選択");
    btnExp = MakeButton(body, "式設定入力");
    g->addWidget(LabVar, 0, 0);
    g->addWidget(LabExp, 0, 2);
    g->addWidget(EDTvar, 1, 0);
    g->addWidget(cbKind, 1, 1);
    g->addWidget(EDTexp, 1, 2);
    g->addWidget(btnVar, 2, 0);
    g->addWidget(btnExp, 2, 2);
    g->setColumnStretch(0, 1);
    g->setColumnStretch(2, 2);
    v->addLayout(g);
    QHBoxLayout *hf = new QHBoxLayout;
    btnFile = MakeButton(body, "ﾌｧｲﾙ名参照");
    LabFile = new QLabel(FromSjis("ﾌｧｲﾙ名の '\\'文字は'\\\\'と入力してください。"), body);
    hf->addWidget(btnFile);
    hf->addWidget(LabFile, 1);
    v->addLayout(hf);
    // AddConfirmRow creates btnOK and btnCancel, so the connect to btnOK below must come after
    // this call.
    AddConfirmRow(body, v);
    setCentralWidget(body);
    resize(520, 150);

    connect(btnVar, &QPushButton::clicked, this, [this] { btnVarClick(); });
    connect(btnExp, &QPushButton::clicked, this, [this] { btnExpClick(); });
    connect(btnFile, &QPushButton::clicked, this, &TformSexpr::btnFileClick);
    connect(btnOK, &QPushButton::clicked, this, &TformSexpr::btnOKClick);
    // Return in either field confirms the same way the confirm button does.
    connect(EDTvar, &QLineEdit::returnPressed, this, &TformSexpr::btnOKClick);
    // Lets eventFilter turn a double-click on either field into its picker.
    EDTvar->installEventFilter(this);
    EDTexp->installEventFilter(this);
    connect(EDTexp, &QLineEdit::returnPressed, this, &TformSexpr::btnOKClick);
}

// The double-click is consumed (true is returned) so the field does not also handle it. The picker
// methods are virtual, so in TformSmsgexpr the message pickers open instead. Every other event
// goes on to TformBase.
bool TformSexpr::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::MouseButtonDblClick && (watched == EDTvar || watched == EDTexp)) {
        if (watched == EDTvar)
            btnVarClick();
        else
            btnExpClick();
        return true;
    }
    return TformBase::eventFilter(watched, event);
}

// Replaces all items with ops, converted from Shift-JIS, and selects index selected, which must
// lie inside ops.
void TformSexpr::setOperatorList(const std::vector<const char *> &ops, int selected) {
    cbKind->clear();
    for (const char *op : ops)
        cbKind->addItem(FromSjis(op));
    cbKind->setCurrentIndex(selected);
}

void TformSexpr::selectOperator(const char *op) {
    // findText matches the whole item, blanks included, so op must be given as " <= " and not
    // "<=". When nothing matches, the selection made by setOperatorList stays.
    int i = cbKind->findText(FromSjis(op));
    if (i >= 0)
        cbKind->setCurrentIndex(i);
}

void TformSexpr::SetOperators(TStepExprKind mode) {
    Mode = mode;
    if (mode == ekCompare)
        setOperatorList({kCompare[0], kCompare[1], kCompare[2], kCompare[3], kCompare[4], kCompare[5]}, 2);
    else
        setOperatorList({" = "}, 0);
}

// In compare mode each operator of kSplit is searched over the whole text in table order, and the
// first one found decides the split. For "a<=5", "<=" is found at 1, so VarText is "a", ExpText is
// "5", and " <= " is selected. When no operator is found, both texts stay empty and the selection
// is unchanged. In assign mode the text is split at its first '='.
void TformSexpr::SetParam(int project, const std::string &text) {
    Project = project;
    VarText.clear();
    ExpText.clear();
    if (!text.empty()) {
        if (Mode == ekCompare) {
            // Two-character operators first, so "<=" is not read as "<".
            static const struct {
                const char *op;
                const char *item;
            } kSplit[] = {{"<=", " <= "}, {">=", " >= "}, {"<>", " <> "}, {"<", " < "}, {"=", " = "}, {">", " > "}};
            for (const auto &s : kSplit) {
                size_t at = text.find(s.op);
                if (at == std::string::npos)
                    continue;
                VarText = text.substr(0, at);
                ExpText = text.substr(at + strlen(s.op));
                selectOperator(s.item);
                break;
            }
        } else {
            size_t at = text.find('=');
            if (at != std::string::npos) {
                VarText = text.substr(0, at);
                ExpText = text.substr(at + 1);
            }
        }
    }
    EDTvar->setText(FromSjis(VarText));
    EDTexp->setText(FromSjis(ExpText));
}

// For VarText "a", operator " <= " and ExpText "5" this gives "a <= 5".
std::string TformSexpr::GetResult() const { return VarText + ToSjis(cbKind->currentText()) + ExpText; }

std::optional<std::string> TformSexpr::Answer() {
    ShowModal();
    if (Result == -1)
        return std::nullopt;
    return GetResult();
}

// Tag is 1 while the dialog is open; TformStepDialog::FormClose sets it back to 0. The fields are
// refilled from the stored texts, so edits left over from a cancelled opening are dropped.
void TformSexpr::FormOpen() {
    Tag = 1;
    Result = -1;
    EDTvar->setText(FromSjis(VarText));
    EDTexp->setText(FromSjis(ExpText));
    EDTvar->setFocus();
}

// The picker starts from the trimmed field text. The chosen name is trimmed before it replaces the
// field, and a cancelled picker leaves the field as it was.
void TformSexpr::btnVarClick() {
    VarPick pick;
    pick.prj = Project;
    pick.name = TrimBlanks(EditText(EDTvar));
    if (const std::optional<std::string> name = ChooseVariable(pick))
        SetEditText(EDTvar, TrimBlanks(*name));
}

// The expression goes to the picker untrimmed, limited to kExpressionMax bytes.
void TformSexpr::btnExpClick() {
    ExpressionPick pick;
    pick.prj = Project;
    pick.expr = EditText(EDTexp);
    pick.max_bytes = kExpressionMax;
    if (const std::optional<std::string> expr = ChooseExpression(pick))
        SetEditText(EDTexp, *expr);
}

// Replaces the whole expression with the chosen path in double quotes, with each backslash doubled
// as the label asks: a\b becomes "a\\b".
void TformSexpr::btnFileClick() {
    std::string path;
    // The name may be one of a file the scenario writes.
    if (!OpenFileDialog(this, nullptr, "all file(*.*)|*.*", "", path, OpenKind::MayBeNew))
        return;
    std::string doubled;
    for (char c : path) {
        doubled += c;
        if (c == '\\')
            doubled += '\\';
    }
    EDTexp->setText(FromSjis("\"" + doubled + "\""));
}

// The texts are stored in Shift-JIS before Finish closes the dialog, so GetResult can read them
// after the modal loop ends.
void TformSexpr::btnOKClick() {
    VarText = ToSjis(EDTvar->text());
    ExpText = ToSjis(EDTexp->text());
    Result = 0;
    Finish(mrOk);
}

// Overrides the base cancel so that Result also marks the dialog as cancelled for Answer.
void TformSexpr::btnCancelClick() {
    Result = -1;
    Finish(mrCancel);
}

std::optional<std::string> EnterStepExpression(const StepExprPick &pick) {
    formSexpr->SetOperators(pick.kind);
    formSexpr->SetParam(pick.prj, pick.text);
    return formSexpr->Answer();
}
