/*
 * Picks the file name for a step. ChooseStepFile clears the list, adds the given names, skipping
 * any that differ only in case, and stores the step's text with SetParam before showing the dialog
 * modally. FormOpen puts that text into the edit field and selects its row. Choosing a row copies
 * its text into the field, and confirming stores the field text in current_, which GetResult
 * returns. A browsed path is entered in quotes; a chosen string variable is entered without quotes
 * and confirms at once.
 */
#include "s_sfile.h"

#include "builders.h"
#include "dialogs.h"
#include "s_lib.h"
#include "s_varset.h"
#include "sjis.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Must point at a created dialog before ChooseStepFile runs, which uses it unchecked.
TformSfile *formSfile = nullptr;

TformSfile::TformSfile() {
    SetCaption("ファイル名の選択");
    setWindowFlags(Qt::Dialog);
    QWidget *body = new QWidget(this);
    QVBoxLayout *v = new QVBoxLayout(body);
    QGroupBox *gbList = new QGroupBox(FromSjis("既存ﾌｧｲﾙ名と変数名"), body);
    QVBoxLayout *vl = new QVBoxLayout(gbList);
    lstFile = new QListWidget(gbList);
    vl->addWidget(lstFile);
    v->addWidget(gbList, 1);
    QGroupBox *gbName = new QGroupBox(FromSjis("ﾌｧｲﾙ名"), body);
    QHBoxLayout *hn = new QHBoxLayout(gbName);
    edtFile = new QLineEdit(gbName);
    btnRef = MakeButton(gbName, "ﾌｧｲﾙ参照");
    btnVar = MakeButton(gbName, "変数名");
    hn->addWidget(edtFile, 1);
    hn->addWidget(btnRef);
    hn->addWidget(btnVar);
    v->addWidget(gbName);
    Memo1 = AddHint(body, v, "ﾌｧｲﾙ名を直接ｷｰ入力する場合は\n二重引用符(\")で囲んでください。");
    AddConfirmRow(body, v);
    setCentralWidget(body);
    resize(420, 340);
    // A row change made with the keys copies the row into the field. The click signal is needed as
    // well, because clicking the row that is already current changes no row.
    connect(lstFile, &QListWidget::currentRowChanged, this, [this](int) { lstFileClick(); });
    connect(lstFile, &QListWidget::itemClicked, this, [this](QListWidgetItem *) { lstFileClick(); });
    // A double-click takes the row and confirms in one go.
    connect(lstFile, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *) {
        lstFileClick();
        btnOKClick();
    });
    connect(btnOK, &QPushButton::clicked, this, &TformSfile::btnOKClick);
    connect(btnRef, &QPushButton::clicked, this, &TformSfile::btnRefClick);
    connect(btnVar, &QPushButton::clicked, this, &TformSfile::btnVarClick);
    connect(edtFile, &QLineEdit::returnPressed, this, &TformSfile::btnOKClick);
}

void TformSfile::Clear() { lstFile->clear(); }

// Each listed item is converted back to Shift-JIS and compared without regard to case, so adding n
// names does on the order of n squared comparisons. Each name that is added is written to the log
// as "filename=" followed by the name.
void TformSfile::AddFileName(const std::string &name) {
    for (int i = 0; i < lstFile->count(); i++)
        if (SameNoCase(ToSjis(lstFile->item(i)->text()).c_str(), name.c_str()))
            return;
    lstFile->addItem(FromSjis(name));
    WriteLogLine(("filename=" + name).c_str());
}

void TformSfile::SetParam(const std::string &text, const std::string &filter, int project) {
    current_ = text;
    Filter = filter;
    Project = project;
}

void TformSfile::FormOpen() {
    Tag = 1;
    edtFile->setText(FromSjis(current_));
    // RowOfText gives 0 for text that is not listed, so the first row is selected then.
    int at = RowOfText(lstFile, current_);
    // Signals are blocked so that selecting the row does not run lstFileClick and overwrite the
    // field just set with that row's text.
    lstFile->blockSignals(true);
    lstFile->setCurrentRow(lstFile->count() > 0 ? at : -1);
    lstFile->blockSignals(false);
    edtFile->setFocus();
}

void TformSfile::lstFileClick() {
    if (QListWidgetItem *item = lstFile->currentItem())
        edtFile->setText(item->text());
}

void TformSfile::btnOKClick() {
    // The field text is taken as it stands; quotes are neither added nor checked.
    current_ = ToSjis(edtFile->text());
    Finish(mrOk);
}

// The file dialog starts from the field text with its quotes removed. The chosen path is put back
// in quotes, as a typed name must be, but unlike TformSexpr its backslashes are not doubled.
void TformSfile::btnRefClick() {
    std::string path;
    // fopen may make the file: a new name is taken.
    if (!OpenFileDialog(this, nullptr, "all file(*.*)|*.*", StripQuotes(ToSjis(edtFile->text())), path,
                        OpenKind::MayBeNew))
        return;
    edtFile->setText(FromSjis("\"" + path + "\""));
}

void TformSfile::btnVarClick() {
    VarPick pick;
    pick.prj = Project;
    // Only string variables are offered.
    pick.filter = vfString;
    const std::optional<std::string> name = ChooseVariable(pick);
    if (!name)
        return;
    SetEditText(edtFile, TrimBlanks(*name));
    btnOKClick();
}

// Fills the list, sets the text, filter and project, and then shows the picker; anything other
// than mrOk yields nothing.
std::optional<std::string> ChooseStepFile(const StepFilePick &pick) {
    formSfile->Clear();
    for (const std::string &name : pick.names)
        formSfile->AddFileName(name);
    formSfile->SetParam(pick.text, pick.filter, pick.prj);
    if (formSfile->ShowModal() != mrOk)
        return std::nullopt;
    return formSfile->GetResult();
}
