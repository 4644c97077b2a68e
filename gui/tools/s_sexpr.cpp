#include "s_sexpr.h"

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

TformSexpr *formSexpr = nullptr;

namespace {
const char *const kCompare[] = {" < ", " <= ", " = ", " >= ", " > ", " <> "};
}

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
    btnVar = new QPushButton(FromSjis("変数選択"), body);
    btnExp = new QPushButton(FromSjis("式設定入力"), body);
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
    btnFile = new QPushButton(FromSjis("ﾌｧｲﾙ名参照"), body);
    LabFile = new QLabel(FromSjis("ﾌｧｲﾙ名の '\\'文字は'\\\\'と入力してください。"), body);
    hf->addWidget(btnFile);
    hf->addWidget(LabFile, 1);
    v->addLayout(hf);
    AddConfirmRow(body, v);
    setCentralWidget(body);
    resize(520, 150);

    connect(btnVar, &QPushButton::clicked, this, [this] { btnVarClick(); });
    connect(btnExp, &QPushButton::clicked, this, [this] { btnExpClick(); });
    connect(btnFile, &QPushButton::clicked, this, &TformSexpr::btnFileClick);
    connect(btnOK, &QPushButton::clicked, this, &TformSexpr::btnOKClick);
    connect(EDTvar, &QLineEdit::returnPressed, this, &TformSexpr::btnOKClick);
    EDTvar->installEventFilter(this);
    EDTexp->installEventFilter(this);
    connect(EDTexp, &QLineEdit::returnPressed, this, &TformSexpr::btnOKClick);
}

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

void TformSexpr::setOperatorList(const std::vector<const char *> &ops, int selected) {
    cbKind->clear();
    for (const char *op : ops)
        cbKind->addItem(FromSjis(op));
    cbKind->setCurrentIndex(selected);
}

void TformSexpr::selectOperator(const char *op) {
    int i = cbKind->findText(FromSjis(op));
    if (i >= 0)
        cbKind->setCurrentIndex(i);
}

void TformSexpr::SetOperators(int mode) {
    Mode = mode;
    if (mode == 1)
        setOperatorList({kCompare[0], kCompare[1], kCompare[2], kCompare[3], kCompare[4], kCompare[5]}, 2);
    else
        setOperatorList({" = "}, 0);
}

void TformSexpr::SetParam(int project, const std::string &text) {
    Project = project;
    VarText.clear();
    ExpText.clear();
    if (!text.empty()) {
        if (Mode == 1) {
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

std::string TformSexpr::GetResult() const { return VarText + ToSjis(cbKind->currentText()) + ExpText; }

void TformSexpr::FormOpen() {
    Tag = 1;
    Result = -1;
    EDTvar->setText(FromSjis(VarText));
    EDTexp->setText(FromSjis(ExpText));
    EDTvar->setFocus();
}

void TformSexpr::btnVarClick() {
    formVarSet->SetParam(Project, 0, TrimBlanks(ToSjis(EDTvar->text())).c_str(), 100);
    formVarSet->ShowModal();
    char buf[256] = "";
    if (formVarSet->GetResult(buf, sizeof buf) == 0)
        EDTvar->setText(FromSjis(TrimBlanks(buf)));
}

void TformSexpr::btnExpClick() {
    formExpres->SetParam(Project, 0, 100, 1, "", ToSjis(EDTexp->text()).c_str());
    formExpres->ShowModal();
    std::vector<char> var(256), expr(8192);
    if (formExpres->GetResult(var.data(), var.size(), expr.data(), expr.size()) == 0)
        EDTexp->setText(FromSjis(expr.data()));
}

void TformSexpr::btnFileClick() {
    std::string path;
    if (!OpenFileDialog(this, nullptr, "all file(*.*)|*.*", "", path))
        return;
    std::string doubled;
    for (char c : path) {
        doubled += c;
        if (c == '\\')
            doubled += '\\';
    }
    EDTexp->setText(FromSjis("\"" + doubled + "\""));
}

void TformSexpr::btnOKClick() {
    VarText = ToSjis(EDTvar->text());
    ExpText = ToSjis(EDTexp->text());
    Result = 0;
    Finish(mrOk);
}

void TformSexpr::btnCancelClick() {
    Result = -1;
    Finish(mrCancel);
}
