/*
 * Edits the parameter of a format step, which is held as a format and a variable list joined by a
 * comma. SetParam splits the step's text with SplitFormat into format_ and list_. FormOpen copies
 * them into the two fields and sets Result to -1. Confirming copies the fields back and sets
 * Result to 0, and EnterStepFormat returns the joined text only then. A double-click on the list
 * field opens the same variable-list chooser as its button.
 */
#include "s_sfmt.h"

#include "builders.h"
#include "dialogs.h"
#include "s_steptext.h"
#include "s_varlst.h"
#include "sjis.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Must point at a created dialog before EnterStepFormat runs, which uses it unchecked.
TformSformat *formSformat = nullptr;

TformSformat::TformSformat() {
    SetCaption("編集フォーマット設定");
    setWindowFlags(Qt::Dialog);
    QWidget *body = new QWidget(this);
    QVBoxLayout *v = new QVBoxLayout(body);
    QGridLayout *g = new QGridLayout;
    g->addWidget(new QLabel(FromSjis("書式(文字列)"), body), 0, 0);
    EDT_fmt = new QLineEdit(body);
    g->addWidget(EDT_fmt, 0, 1, 1, 2);
    g->addWidget(new QLabel(FromSjis("変数ﾘｽﾄ( % に対応した)"), body), 1, 0);
    EDT_varlist = new QLineEdit(body);
    g->addWidget(EDT_varlist, 1, 1);
    btnSetVar = MakeButton(body, "画面で設定");
    g->addWidget(btnSetVar, 1, 2);
    v->addLayout(g);
    Memo1 = AddHint(body, v, "例)  書式     \"n=%d name=%s\"\n     変数ﾘｽﾄ @n, @name");
    AddConfirmRow(body, v);
    setCentralWidget(body);
    resize(460, 180);
    connect(btnOK, &QPushButton::clicked, this, &TformSformat::btnOKClick);
    connect(btnSetVar, &QPushButton::clicked, this, &TformSformat::btnSetVarClick);
    connect(EDT_fmt, &QLineEdit::returnPressed, this, &TformSformat::btnOKClick);
    // A double-click on the list field is turned into btnSetVarClick by eventFilter.
    EDT_varlist->installEventFilter(this);
}

bool TformSformat::eventFilter(QObject *watched, QEvent *event) {
    if (watched == EDT_varlist && event->type() == QEvent::MouseButtonDblClick) {
        btnSetVarClick();
        return true;
    }
    return TformBase::eventFilter(watched, event);
}

// The texts are split and shown here and shown again by FormOpen, which also undoes edits left
// from a cancelled opening.
void TformSformat::SetParam(int project, const std::string &text) {
    Project = project;
    SplitFormat(text, format_, list_);
    EDT_fmt->setText(FromSjis(format_));
    EDT_varlist->setText(FromSjis(list_));
}

// For the hint's example, format "n=%d name=%s" in quotes and list @n, @name, the result is the
// quoted format, a comma, and then @n, @name.
std::string TformSformat::GetResult() const { return format_ + "," + list_; }

void TformSformat::FormOpen() {
    Tag = 1;
    // Result returns to -1 on each opening; only btnOKClick sets it to 0.
    Result = -1;
    EDT_fmt->setText(FromSjis(format_));
    EDT_varlist->setText(FromSjis(list_));
    EDT_fmt->setFocus();
}

void TformSformat::btnOKClick() {
    format_ = ToSjis(EDT_fmt->text());
    list_ = ToSjis(EDT_varlist->text());
    Result = 0;
    Finish(mrOk);
}

void TformSformat::btnSetVarClick() {
    VarPick pick;
    pick.prj = Project;
    // The whole list text goes to the chooser untrimmed, and a confirmed list replaces it.
    pick.name = EditText(EDT_varlist);
    if (const std::optional<std::string> list = ChooseVariableList(pick))
        SetEditText(EDT_varlist, *list);
}

// The result is judged by Result, not by ShowModal's return. The base cancel does not touch
// Result, so it stays at the -1 that FormOpen set.
std::optional<std::string> EnterStepFormat(const StepFormatPick &pick) {
    formSformat->SetParam(pick.prj, pick.text);
    formSformat->ShowModal();
    if (formSformat->Result != 0)
        return std::nullopt;
    return formSformat->GetResult();
}
