/*
 * A names dialog for a user-made project, shown modal or modeless. SetParam fills both fields and
 * keeps the filter and folder for the browse button. OK checks that neither name is empty, stores
 * them through WithFileExtension with .prj and .pro, and sets Result to 0. GetResult hands the
 * names back only in that case. Each first activation resets Result to -1, so a dialog closed by
 * Cancel or by its frame reports -1.
 */
#include "s_manprj.h"

#include "builders.h"
#include "dialogs.h"
#include "s_lib.h"
#include "s_main.h"
#include "sjis.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TformManPrj *formManPrj = nullptr;

bool BrowseProjectName(QWidget *parent, const std::string &filter, const std::string &folder, std::string &name) {
    std::string path;
    // Only the file name is kept: the folder picked in the save dialog is dropped, and Folder
    // stays as SetParam gave it.
    if (!SaveFileDialog(parent, nullptr, filter.c_str(), folder, path))
        return false;
    name = FileNameOf(path);
    return true;
}

TformManPrj::TformManPrj() {
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    SetCaption("ユーザ作成プロジェクト名入力");
    QWidget *body = new QWidget(this);
    QVBoxLayout *v = new QVBoxLayout(body);
    v->addWidget(new QLabel(FromSjis("ﾌﾟﾛｼﾞｪｸﾄ名とﾌﾟﾛｸﾞﾗﾑﾌｧｲﾙ名を入力してください。"), body));
    QGridLayout *g = new QGridLayout;
    EDT_prj = new QLineEdit(body);
    EDT_main = new QLineEdit(body);
    BTN_ref = MakeButton(body, "参照");
    g->addWidget(new QLabel(FromSjis("ﾌﾟﾛｼﾞｪｸﾄ名"), body), 0, 0);
    g->addWidget(EDT_prj, 0, 1);
    g->addWidget(BTN_ref, 0, 2);
    g->addWidget(new QLabel(FromSjis("ﾌﾟﾛｸﾞﾗﾑ名"), body), 1, 0);
    g->addWidget(EDT_main, 1, 1);
    v->addLayout(g);
    AddButtonRow(v, body, {{&BTN_ok, "編集"}, {&BTN_cancel, "ｷｬﾝｾﾙ"}});
    setCentralWidget(body);
    resize(420, 150);
    connect(BTN_ok, &QPushButton::clicked, this, &TformManPrj::BTN_okClick);
    connect(BTN_ref, &QPushButton::clicked, this, &TformManPrj::BTN_refClick);
    connect(BTN_cancel, &QPushButton::clicked, this, &TformManPrj::BTN_cancelClick);
    connect(EDT_prj, &QLineEdit::returnPressed, this, &TformManPrj::BTN_okClick);
    connect(EDT_main, &QLineEdit::returnPressed, this, &TformManPrj::BTN_okClick);
}

void TformManPrj::SetParam(const std::string &project, const std::string &filter, const std::string &folder,
                           const std::string &program) {
    PrjName = project;
    Filter = filter;
    Folder = folder;
    ProgName = program;
    EDT_prj->setText(FromSjis(project));
    EDT_main->setText(FromSjis(program));
}

int TformManPrj::GetResult(std::string &project, std::string &folder, std::string &program) const {
    // Any value but 0 means the dialog was not confirmed with both names; it gives -1 and leaves
    // the three outputs untouched.
    if (Result != 0)
        return -1;
    project = PrjName;
    folder = Folder;
    program = ProgName;
    return 0;
}

void TformManPrj::FormActivate() {
    if (!OpenOnce())
        return;
    // Set-up runs only when OpenOnce lets it. Result starts at -1 so that closing without OK reads
    // as not confirmed.
    Result = -1;
    EDT_prj->setFocus();
}

void TformManPrj::FormClose(TCloseAction &) { ClosedNow(); }

void TformManPrj::BTN_okClick() {
    std::string project = ToSjis(EDT_prj->text());
    std::string program = ToSjis(EDT_main->text());
    // Both names are required. An empty one shows a message and leaves the dialog open with Result
    // unchanged.
    if (project.empty() || program.empty()) {
        ShowMessage("両方の名前を入力してください。");
        return;
    }
    PrjName = WithFileExtension(project, ".prj");
    ProgName = WithFileExtension(program, ".pro");
    Result = 0;
    // Result is already 0 when the modal result ends a modal loop, so a caller calling GetResult
    // afterwards gets the names. A modeless dialog has no loop to end, so it is closed here.
    SetModalResult(mrOk);
    if (!IsModal())
        close();
}

void TformManPrj::BTN_refClick() {
    std::string name;
    if (BrowseProjectName(this, Filter, Folder, name))
        EDT_prj->setText(FromSjis(name));
}

void TformManPrj::BTN_cancelClick() {
    // Result stays at the -1 set on activation, so GetResult reports the dialog as not confirmed.
    SetModalResult(mrCancel);
    if (!IsModal())
        close();
}

// Return and Enter confirm as OK does from whichever widget has focus; every other key goes to the
// base class's handling.
void TformManPrj::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        BTN_okClick();
        return;
    }
    TformBase::keyPressEvent(event);
}
