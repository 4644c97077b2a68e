/*
 * Runs the save dialog family from a SaveFilesKind row. The constructor lays out the explanation
 * lines, an optional project-file row and the message-file row. FormOpen copies PrjFile and
 * MsgFile into the boxes. OK refuses a blank box, copies the texts back and sets Result to 0. The
 * browse buttons fill a box from a save-file dialog, adding the extension when the name has none.
 */
#include "s_savprj.h"

#include "builders.h"
#include "dialogs.h"
#include "s_lib.h"
#include "s_pick.h"
#include "sjis.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TformSavePrj *formSavePrj = nullptr;

namespace {
// The project kind has the project box and does not register, so it keeps its open state in Tag
// directly.
const SaveFilesKind kPrjKind = {
    "ﾌﾟﾛｼﾞｪｸﾄの再保存",
    {"現在のﾌﾟﾛｼﾞｪｸﾄ情報を別名で保存します。", "ﾌﾟﾛｼﾞｪｸﾄ名( .PRJ)とﾒｯｾｰｼﾞ名( .MSG)を入力してください。"},
    true, "参照2", "Message File name(*.msg)|*.msg", false,
};
const char kPrjMissing[] = "ﾌﾟﾛｼﾞｪｸﾄﾌｧｲﾙ名を入力してください。";
const char kMsgMissing[] = "ﾒｯｾｰｼﾞﾌｧｲﾙ名を入力してください。";
}  // namespace

// kind_ is a reference, so the kind row must outlive the form, as the file-scope rows do. Without
// a project row, Edit1 and BTN_ref1 stay null, and the other methods test Edit1.
TformSaveFiles::TformSaveFiles(const SaveFilesKind &kind) : kind_(kind) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    SetCaption(kind.caption);
    QWidget *body = new QWidget(this);
    QVBoxLayout *v = new QVBoxLayout(body);
    for (const char *line : kind.lines)
        v->addWidget(new QLabel(FromSjis(line), body));
    QGridLayout *g = new QGridLayout;
    int row = 0;
    if (kind.project) {
        g->addWidget(new QLabel(FromSjis("ﾌﾟﾛｼﾞｪｸﾄﾌｧｲﾙ名"), body), row, 0);
        Edit1 = new QLineEdit(body);
        g->addWidget(Edit1, row, 1);
        BTN_ref1 = MakeButton(body, "参照1");
        g->addWidget(BTN_ref1, row, 2);
        connect(BTN_ref1, &QPushButton::clicked, this, &TformSaveFiles::BTN_ref1Click);
        row++;
    }
    g->addWidget(new QLabel(FromSjis("ﾒｯｾｰｼﾞﾌｧｲﾙ名"), body), row, 0);
    Edit2 = new QLineEdit(body);
    g->addWidget(Edit2, row, 1);
    BTN_ref2 = MakeButton(body, kind.ref2_caption);
    g->addWidget(BTN_ref2, row, 2);
    g->setColumnStretch(1, 1);
    v->addLayout(g);
    if (kind.project)
        v->addWidget(new QLabel(FromSjis("変更されたﾒｯｾｰｼﾞﾃﾞｰﾀはそのままの値で保存されます。"), body));
    AddButtonRow(v, body, {{&BTN_ok, "確定"}, {&BTN_cancel, "ｷｬﾝｾﾙ"}});
    setCentralWidget(body);
    resize(520, 10);
    connect(BTN_ref2, &QPushButton::clicked, this, &TformSaveFiles::BTN_ref2Click);
    connect(BTN_ok, &QPushButton::clicked, this, &TformSaveFiles::BTN_okClick);
    connect(BTN_cancel, &QPushButton::clicked, this, &TformSaveFiles::BTN_cancelClick);
}

void TformSaveFiles::FormOpen() {
    // While Tag is 1, a repeated FormOpen resets nothing, so the typed text stays.
    if (Tag == 1)
        return;
    if (kind_.registers)
        OpenOnce();
    else
        Tag = 1;
    // Reset so that a close without OK reads as a cancel.
    Result = -1;
    if (Edit1)
        SetEditText(Edit1, PrjFile);
    SetEditText(Edit2, MsgFile);
}

void TformSaveFiles::FormClose(TCloseAction &) {
    if (kind_.registers)
        ClosedNow();
    else
        Tag = 0;
}

void TformSaveFiles::BTN_okClick() {
    // The project box is checked first, and only the trimmed text counts as blank; the stored
    // names keep their blanks as typed.
    if (Edit1 && TrimBlanks(EditText(Edit1)).empty()) {
        MessageBoxSjis(this, kPrjMissing, nullptr, mbOK, miNone);
        return;
    }
    if (TrimBlanks(EditText(Edit2)).empty()) {
        MessageBoxSjis(this, kMsgMissing, nullptr, mbOK, miNone);
        return;
    }
    if (Edit1)
        PrjFile = EditText(Edit1);
    MsgFile = EditText(Edit2);
    Result = 0;
    if (IsModal())
        SetModalResult(mrOk);
    else
        close();
}

void TformSaveFiles::BTN_cancelClick() {
    if (IsModal())
        SetModalResult(mrCancel);
    else
        close();
}

// A cancelled dialog leaves the box unchanged. It starts from the box's current text.
void TformSaveFiles::browse(QLineEdit *edit, const char *filter, const char *ext) {
    std::string path;
    if (!SaveFileDialog(this, nullptr, filter, EditText(edit), path))
        return;
    // No extension on the name part (a folder's dot does not count).
    if (WithExtension(path, "") == path)
        path += ext;
    SetEditText(edit, path);
}

void TformSaveFiles::BTN_ref1Click() {
    // Only the project kind has this row.
    if (Edit1)
        browse(Edit1, "Project file name(*.prj)|*.prj", ".prj");
}

// Both kinds add ".msg", whatever case their filter uses.
void TformSaveFiles::BTN_ref2Click() { browse(Edit2, kind_.msg_filter, ".msg"); }

TformSavePrj::TformSavePrj() : TformSaveFiles(kPrjKind) {}
