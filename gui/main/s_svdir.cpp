/*
 * Builds the file-name prompt for saving a log. The caller fills Info1, Info2, FileName, Filter
 * and AnswerWindow before showing it. OK takes the typed name and asks before replacing an
 * existing regular file; the reference button takes a name from the save dialog. Either one sets
 * FileName, clears Cancelled and closes. Every close reports Cancelled and FileName to
 * AnswerWindow with WM_LOG_NEWFILE.
 */
#include "s_svdir.h"

#include "builders.h"
#include "dialogs.h"
#include "guimsg.h"
#include "s_info.h"
#include "s_lib.h"
#include "sjis.h"
#include "tvxplat.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TformSaveDir *formSaveDir = nullptr;

namespace {

// The file-name part of a path: after the last '\', '/' or ':' (never the
// second byte of a Shift-JIS character).
std::string namePart(const std::string &path) {
    // A path with no separator is returned whole; a path ending in one gives "". For example,
    // "C:\logs\a.log" gives "a.log".
    size_t start = 0;
    for (size_t i = 0; i < path.size(); i++) {
        unsigned char c = (unsigned char)path[i];
        // Skipping the trail byte keeps a Shift-JIS character whose second byte is 0x5C from being
        // read as '\'.
        if (plat_sjis_lead(c)) {
            i++;
            continue;
        }
        if (c == '\\' || c == '/' || c == ':')
            start = i + 1;
    }
    return path.substr(start);
}


}  // namespace

TformSaveDir::TformSaveDir() {
    QWidget *body = new QWidget(this);
    QVBoxLayout *v = new QVBoxLayout(body);
    Label1 = new QLabel(body);
    Label2 = new QLabel(body);
    Edit1 = new QLineEdit(body);
    v->addWidget(Label1);
    v->addWidget(Label2);
    v->addWidget(Edit1);
    AddButtonRow(v, body, {{&BTN_ok, "ＯＫ"}, {&BTN_ref, "参 照"}, {&BTN_cancel, "ｷｬﾝｾﾙ"}}, raLeft);
    setCentralWidget(body);
    connect(BTN_ok, &QPushButton::clicked, this, &TformSaveDir::BTN_okClick);
    connect(Edit1, &QLineEdit::returnPressed, this, &TformSaveDir::BTN_okClick);
    connect(BTN_ref, &QPushButton::clicked, this, &TformSaveDir::BTN_refClick);
    connect(BTN_cancel, &QPushButton::clicked, this, &TformSaveDir::BTN_cancelClick);
    resize(420, 150);
    setFixedSize(size());  // resizing restores the size
}

TformSaveDir::~TformSaveDir() {
    // The global is cleared only if it still points at this form.
    if (formSaveDir == this)
        formSaveDir = nullptr;
}

void TformSaveDir::FormActivate() {
    if (!OpenOnce())
        return;
    Label1->setText(FromSjis(Info1));
    Label2->setText(FromSjis(Info2));
    // Only the file name part is offered, so OK yields a bare name, not the proposed folder.
    Edit1->setText(FromSjis(namePart(FileName)));
    // Cancelled is set to 1 here, so a close by the window frame reports a cancel.
    Cancelled = 1;
}

void TformSaveDir::BTN_okClick() {
    std::string name = TrimBlanks(ToSjis(Edit1->text()));
    // A blank entry leaves the dialog open.
    if (name.empty())
        return;
    if (plat_file_exists(name.c_str())) {
        std::string q = "既にﾌｧｲﾙ " + name + " が存在します。\n上書きしてもかまいませんか ?";
        // Answering no keeps the dialog open for another name.
        if (!AskYesNo(this, q.c_str()))
            return;
        // The old file is replaced only when the log takes its name; a
        // folder standing there cannot be.
        if (!plat_is_regular_file(name.c_str())) {
            ShowMessage("上書きすることができません。");
            return;
        }
    }
    FileName = name;
    Cancelled = 0;
    ModalResult = mrOk;
    close();
}

void TformSaveDir::BTN_refClick() {
    std::string path;
    if (!SaveFileDialog(this, Caption().c_str(), Filter.c_str(), FileName, path))
        return;
    FileName = path;
    Cancelled = 0;
    ModalResult = mrOk;
    close();
}

void TformSaveDir::BTN_cancelClick() {
    Cancelled = 1;
    ModalResult = mrCancel;
    close();
}

void TformSaveDir::FormClose(TCloseAction &) {
    // The notice is sent on every close, cancel included; wparam is Cancelled and lparam points
    // into this form's FileName.
    Tag = 0;
    if (AnswerWindow)
        plat_send(AnswerWindow, WM_LOG_NEWFILE, (tvx_wparam)Cancelled, (tvx_lparam)FileName.c_str());
    // The form is then dropped from formInfo's window list.
    if (formInfo)
        formInfo->RemoveWindow(this);
}
