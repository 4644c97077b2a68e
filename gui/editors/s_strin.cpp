/*
 * Runs the single-line string input as one shared form: callers fill it through EnterString, which
 * sets the buttons, title, initial text and property target, shows it modally and reads the answer
 * back with GetResult. FormOpen loads Text into the edit, shows only the requested buttons and
 * starts the length timer; confirm copies the edit back into Text. The variable button hands over
 * to the variable picker and leaves the input itself unanswered. The group caption read at
 * creation is put back at every close, so a custom title lasts for one opening only.
 */
#include "s_strin.h"

#include "builders.h"
#include "dialogs.h"
#include "s_lib.h"
#include "s_varset.h"
#include "sjis.h"
#include "tvxcore.h"
#include "tvxplat.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

// EnterString dereferences this global, so it must be created before the first call.
TformStrIn *formStrIn = nullptr;

TformStrIn::TformStrIn() {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    SetCaption("文字列入力画面");
    QWidget *body = new QWidget(this);
    QVBoxLayout *v = new QVBoxLayout(body);
    GroupBox1 = new QGroupBox(FromSjis("文字列"), body);
    QHBoxLayout *g = new QHBoxLayout(GroupBox1);
    EDT_str = new QLineEdit(GroupBox1);
    SetHint(EDT_str, "ｷｰ入力してください。");
    labLen = new QLabel(GroupBox1);
    labLen->setMinimumWidth(48);
    g->addWidget(EDT_str, 1);
    g->addWidget(labLen);
    v->addWidget(GroupBox1);
    AddButtonRow(v, body, {{&BTN_varset, "変数選択へ"}, {&BTN_file, "ﾌｧｲﾙ参照"}, {&BTN_ok, "確定"},
                           {&BTN_cancel, "ｷｬﾝｾﾙ"}});
    SetHint(BTN_ok, kHintOk);
    SetHint(BTN_cancel, kHintCancel);
    SetHint(BTN_varset, "変数名選択画面に移ります。");
    setCentralWidget(body);
    resize(520, 110);
    Timer1 = new QTimer(this);
    // textEdited fires only for user typing, so this 50 ms poll also refreshes the count after
    // programmatic changes such as the file button's SetEditText.
    Timer1->setInterval(50);
    connect(Timer1, &QTimer::timeout, this, &TformStrIn::ShowLength);
    connect(EDT_str, &QLineEdit::textEdited, this, &TformStrIn::ShowLength);
    connect(EDT_str, &QLineEdit::returnPressed, this, &TformStrIn::BTN_okClick);
    connect(BTN_ok, &QPushButton::clicked, this, &TformStrIn::BTN_okClick);
    connect(BTN_cancel, &QPushButton::clicked, this, &TformStrIn::BTN_cancelClick);
    connect(BTN_varset, &QPushButton::clicked, this, &TformStrIn::BTN_varsetClick);
    connect(BTN_file, &QPushButton::clicked, this, &TformStrIn::BTN_fileClick);
}

void TformStrIn::FormCreate() { saved_caption_ = ToSjis(GroupBox1->title()); }

void TformStrIn::SetParam(int prj, int pu, const char *text) {
    ProjectId = prj;
    PuNo = pu;
    // A null text opens with an empty line instead of failing.
    Text = text ? text : "";
}

int TformStrIn::GetResult(std::string &text) const {
    if (Result == 0)
        text = Text;
    return Result;
}

int TformStrIn::GetResult(char *buf, size_t size) const {
    if (Result == 0)
        CopyToBuffer(buf, size, Text);
    return Result;
}

void TformStrIn::FormOpen() {
    if (!OpenOnce())
        return;
    // Starts as cancelled, so any close other than confirm reports -1.
    Result = -1;
    SetEditText(EDT_str, Text);
    ShowLength();
    EDT_str->setFocus();
    BTN_varset->setVisible(ShowVarButton);
    BTN_file->setVisible(ShowFileButton);
    GroupBox1->setTitle(FromSjis(Title));
    Timer1->start();
}

void TformStrIn::FormClose(TCloseAction &) {
    ClosedNow();
    GroupBox1->setTitle(FromSjis(saved_caption_));
    Timer1->stop();
    DropPropTarget();
}

void TformStrIn::ShowLength() {
    labLen->setText(FromSjis(plat_format("(%d)", SjisLength(EDT_str))));
}

void TformStrIn::BTN_okClick() {
    Text = EditText(EDT_str);
    Confirm();
}

void TformStrIn::BTN_cancelClick() { Cancel(); }

void TformStrIn::BTN_varsetClick() {
    BusyGuard busy(this);
    // The input itself answers -1, so EnterString returns nullopt; the chosen variable goes
    // straight into the property target instead.
    Result = -1;
    VarPick pick;
    pick.prj = ProjectId;
    pick.pu = PuNo;
    pick.name = Text;
    pick.filter = vfString;
    hide();
    if (const std::optional<std::string> name = ChooseVariable(pick))
        WritePropValue(*name, REF_VARIABLE);
    show();
    Cancel();
}

void TformStrIn::BTN_fileClick() {
    BusyGuard busy(this);
    std::string path;
    // The dialog starts from the current text with its quotes removed and decoded, so a previously
    // stored path can be reopened.
    const std::string initial = DecodeFileName(StripQuotes(EditText(EDT_str)));
    if (!OpenFileDialog(this, nullptr, FileFilter.c_str(), initial, path, FileKind))
        return;
    std::string stored;
    // When the encoded name does not fit, only the log hears of it and the edit keeps its old
    // text.
    if (!EncodeFileName(path, stored)) {
        WriteLogLine(("   !! ﾌｧｲﾙ名が長すぎます(255ﾊﾞｲﾄまで) : " + path).c_str());
        return;
    }
    SetEditText(EDT_str, stored);
}

std::optional<std::string> EnterString(const StringInput &input) {
    formStrIn->ShowVarButton = input.var_button;
    formStrIn->ShowFileButton = input.file_button;
    formStrIn->FileFilter = input.file_filter;
    formStrIn->FileKind = input.file_kind;
    // The default title is an empty string, which still replaces the caption; only nullopt keeps
    // the Title set by an earlier opening.
    if (input.title)
        formStrIn->SetTitle(input.title->c_str());
    formStrIn->SetParam(input.prj, input.pu, input.text.c_str());
    formStrIn->SetPropTarget(input.target);
    formStrIn->ShowModal();
    std::string text;
    // Any result other than 0, including the -1 left by the variable button, becomes nullopt.
    if (formStrIn->GetResult(text) != 0)
        return std::nullopt;
    return text;
}
