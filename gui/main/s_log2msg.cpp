/*
 * Lets the user pick a communication log and an output name, then has tvxlog_to_msg convert the
 * log into a message file. The converter writes a scratch file beside the output, and only a whole
 * result is renamed over the output. Each activation fills both names from the log window's file.
 * The two "now" buttons leave a choice word in formStart for the easy menu, then close the dialog.
 * Cancel clears that word.
 */
#include "s_log2msg.h"

#include "builders.h"
#include "dialogs.h"
#include "s_lib.h"
#include "s_log.h"
#include "s_main.h"
#include "s_start.h"
#include "sjis.h"
#include "tvxlogconv.h"
#include "tvxplat.h"

#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TformLog2Msg *formLog2Msg = nullptr;

namespace {

// Design size of the client area; the constructor grows it only when the texts need more room.
const int kClientWidth = 371;
const int kClientHeight = 391;

const char *const kMemoLines[] = {
    "　作成したﾒｯｾｰｼﾞﾌｧｲﾙについて次の操作ができます。",
    "　　　　　　　　　　　　　　　　（簡単ﾒﾆｭｰ内の操作です）",
    "　　(1) 「各種定義ファイルを変更する」の中の",
    "　　　　 「ﾒｯｾｰｼﾞ定義ﾌｧｲﾙを作成または変更する」　",
    "　　　　　　　　　　の操作で編集できます。",
    "",
    "    (2) 「ﾌﾟﾛｼﾞｪｸﾄの作成から始める」の中の",
    "　　　　 「ﾒｯｾｰｼﾞﾌｧｲﾙを自動作成し、実行する」　",
    "　　　　　　　　　　の操作でﾒｯｾｰｼﾞの通信ができます。",
    "",
};

// The choice words of the easy menu this dialog asks for.
const int kNoAction = -1;
// Choice words the easy menu reads from formStart->Choice; kNoAction is set on activation and on
// cancel, so a choice is seen only after one of the two "now" buttons.
const int kEditMessages = 4;
const int kCreateAndRun = 7;

// The path with its extension made ".msg".
std::string MsgFileName(const std::string &path) { return WithFileExtension(path, ".msg"); }

// Both ends trimmed, then turned into Shift-JIS bytes, so blanks typed around a name never reach
// the file calls.
std::string Trimmed(const QLineEdit *edit) { return ToSjis(edit->text().trimmed()); }

// The output would be the source: the same name without regard to case,
// or one file under two names.
bool SameFile(const std::string &src, const std::string &dst) {
    // Both names are made whole before the case-blind compare, so a relative and an absolute
    // spelling of one path also match.
    return SameNoCase(AbsoluteFileName("", src).c_str(), AbsoluteFileName("", dst).c_str()) ||
           plat_same_file(src.c_str(), dst.c_str());
}

// Without a start window the choice is dropped silently.
void SetChoice(int choice) {
    if (formStart)
        formStart->Choice = choice;
}

}  // namespace

TformLog2Msg::TformLog2Msg() {
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    SetCaption("通信ﾛｸﾞﾌｧｲﾙからﾒｯｾｰｼﾞﾌｧｲﾙを作成する");
    QWidget *body = new QWidget(this);
    setCentralWidget(body);
    QVBoxLayout *v = new QVBoxLayout(body);
    v->setContentsMargins(8, 6, 8, 5);
    v->setSpacing(2);

    // Each helper appends its widget to the vertical layout, so the order of the calls below is
    // the order on screen.
    auto label = [body, v](const char *text) {
        QLabel *l = new QLabel(FromSjis(text), body);
        v->addWidget(l);
        return l;
    };
    auto button = [](QWidget *parent, const char *text, int w) {
        QPushButton *b = MakeButton(parent, text);
        b->setMinimumWidth(w);
        return b;
    };
    // A row is an edit that takes the spare width and a fixed "reference" button on its right.
    auto fileRow = [&](QLineEdit *&edit, QPushButton *&ref) {
        QHBoxLayout *h = new QHBoxLayout;
        edit = new QLineEdit(body);
        ref = button(body, "参照", 57);
        h->addWidget(edit, 1);
        h->addWidget(ref);
        v->addLayout(h);
        v->addSpacing(4);
    };
    auto combo = [body, v](std::initializer_list<const char *> entries) {
        QComboBox *c = new QComboBox(body);
        for (const char *e : entries)
            c->addItem(FromSjis(e));
        c->setMinimumWidth(150);
        v->addWidget(c, 0, Qt::AlignLeft);
        v->addSpacing(4);
        return c;
    };

    label("元になる通信ﾛｸﾞﾌｧｲﾙ名");
    fileRow(edtSrc, btnRef);
    label("出力ﾒｯｾｰｼﾞﾌｧｲﾙ名(.msg)");
    fileRow(edtDst, btnRef2);
    label("ﾌｧｲﾙ内のﾒｯｾｰｼﾞを送受信したｻｲﾄﾞ (ﾎｽﾄ/装置)");
    cbSide = combo({"ホスト", "装置"});
    label("L以外のｱｲﾃﾑにﾃﾞｰﾀﾀｲﾌﾟと番号の名前の付加選択");
    cbName = combo({"付けない。", "付ける。"});
    QHBoxLayout *go = new QHBoxLayout;
    btnGo = button(body, "実行", 80);
    btnCancel = button(body, "ｷｬﾝｾﾙ", 80);
    go->addStretch();
    go->addWidget(btnGo);
    go->addSpacing(8);
    go->addWidget(btnCancel);
    v->addLayout(go);
    labResult = new QLabel(body);
    v->addWidget(labResult);

    // The group box is stored in btnEdit; it holds the read-only help text and the two buttons
    // that hand a choice to the easy menu.
    btnEdit = new QGroupBox(FromSjis("　引き続きの操作"), body);
    QVBoxLayout *next = new QVBoxLayout(btnEdit);
    next->setContentsMargins(6, 4, 6, 4);
    next->setSpacing(3);
    memoC = new QPlainTextEdit(btnEdit);
    memoC->setReadOnly(true);
    QFont small = memoC->font();
    small.setPointSize(7);
    memoC->setFont(small);
    UseViewFont(memoC);
    QStringList lines;
    for (const char *l : kMemoLines)
        lines << FromSjis(l);
    memoC->setPlainText(lines.join("\n"));
    next->addWidget(memoC, 1);
    QHBoxLayout *now = new QHBoxLayout;
    BitBtn1 = button(btnEdit, "今 編集する", 100);
    edtRun = button(btnEdit, "今 実行する", 100);
    now->addStretch();
    now->addWidget(BitBtn1);
    now->addStretch();
    now->addWidget(edtRun);
    now->addStretch();
    next->addLayout(now);
    v->addWidget(btnEdit, 1);

    // The client area has its design size, or what the texts need in a
    // larger font; the user does not resize it.
    setFixedSize(minimumSizeHint().expandedTo(QSize(kClientWidth, kClientHeight)));

    // Index 0 of each combo is passed as is to the converter: side 0 is the first entry, and 0 for
    // the name option means no names are added.
    cbSide->setCurrentIndex(0);
    cbName->setCurrentIndex(0);

    connect(btnRef, &QPushButton::clicked, this, &TformLog2Msg::btnRefClick);
    connect(btnRef2, &QPushButton::clicked, this, &TformLog2Msg::btnRef2Click);
    connect(btnGo, &QPushButton::clicked, this, &TformLog2Msg::btnGoClick);
    connect(btnCancel, &QPushButton::clicked, this, &TformLog2Msg::btnCancelClick);
    connect(BitBtn1, &QPushButton::clicked, this, &TformLog2Msg::BitBtn1Click);
    connect(edtRun, &QPushButton::clicked, this, &TformLog2Msg::edtRunClick);
}

// Runs on activation, but the fields are refilled only on the first activation of an opening. With
// no log window the source stays empty and the output shows just ".msg", since an empty name only
// gets the extension.
void TformLog2Msg::FormActivate() {
    // Coming back from its own box or file dialog is no activation: what
    // the user chose stays.
    OpenOnce();
    // The log window's file itself, wherever a project made the current
    // folder.
    const std::string log = formLog ? formLog->LogFilePath() : std::string();
    edtSrc->setText(FromSjis(log));
    edtDst->setText(FromSjis(MsgFileName(log)));
    labResult->clear();
    SetChoice(kNoAction);
}

// The next activation counts as a new opening again, so the fields are refilled.
void TformLog2Msg::FormClose(TCloseAction &) {
    ClosedNow();
}

// A relative name in the edit is taken against the main window's last folder (an empty folder when
// there is no main window). The result lands in path only when the dialog returns true.
bool TformLog2Msg::PickFile(bool save, const char *caption, const char *filter, QLineEdit *edit,
                            std::string &path) {
    std::string initial = AbsoluteFileName(formMain ? formMain->LastFolder : std::string(), ToSjis(edit->text()));
    return save ? SaveFileDialog(this, caption, filter, initial, path)
                : OpenFileDialog(this, caption, filter, initial, path);
}

// A new source also resets the output to the source's name with ".msg", discarding any output the
// user picked earlier.
void TformLog2Msg::btnRefClick() {
    std::string path;
    if (!PickFile(false, "ログファイルを開きます。", "Log Files(*.log)|*.LOG|All Files(*.*)|*.*", edtSrc, path))
        return;
    edtSrc->setText(FromSjis(path));
    edtDst->setText(FromSjis(MsgFileName(path)));
}

void TformLog2Msg::btnRef2Click() {
    std::string path;
    if (PickFile(true, "保存メッセージ名を指定します。", "Log Files(*.msg)|*.MSG|All Files(*.*)|*.*", edtDst, path))
        edtDst->setText(FromSjis(path));
}

// The checks run in this order: the source must be given and must exist, and an empty output
// becomes the source's ".msg" name. The output may not be the source, and an existing output needs
// a yes and must be a regular file. Any failed check shows a box and converts nothing.
void TformLog2Msg::btnGoClick() {
    labResult->clear();
    std::string src = Trimmed(edtSrc);
    std::string dst = Trimmed(edtDst);
    int side = cbSide->currentIndex();
    if (src.empty()) {
        ShowMessage("ﾛｸﾞﾌｧｲﾙ名を設定してください。");
        return;
    }
    if (!plat_file_exists(src.c_str())) {
        ShowMessage((src + " ﾌｧｲﾙが見つかりません。").c_str());
        return;
    }
    if (dst.empty())
        dst = ToSjis(FromSjis(MsgFileName(src)).trimmed());
    // Deleting the output for an overwrite would delete the log itself.
    if (SameFile(src, dst)) {
        ShowMessage(("出力ﾌｧｲﾙ " + dst + " は元になるﾛｸﾞﾌｧｲﾙと同じです。").c_str());
        return;
    }
    if (plat_file_exists(dst.c_str())) {
        std::string question = "既にﾌｧｲﾙ " + dst + " が存在します。" + "\n" + "上書きしてもかまいませんか ?";
        if (!AskYesNo(this, question.c_str()))
            return;
        // Only a file is overwritten, and only once its successor is whole.
        if (!plat_is_regular_file(dst.c_str())) {
            ShowMessage("上書きすることができません。");
            return;
        }
    }
    // The converter writes a file that must not exist: the scratch name
    // beside the output, which takes the output's place once converted.
    // The converter takes the disk's names; the platform calls take the
    // system's.
    const std::string scratch = dst + ".$$$";
    // A scratch file left by an earlier run is removed first, because the converter writes only a
    // file that does not yet exist.
    plat_remove(scratch.c_str());
    int result = tvxlog_to_msg(plat_path(src.c_str()).c_str(), plat_path(scratch.c_str()).c_str(), side,
                               cbName->currentIndex());
    // A failed rename counts as a write failure, so labResult reports "not written" even though
    // the conversion succeeded.
    if (result >= 0 && plat_rename(scratch.c_str(), dst.c_str()) != 0)
        result = TVXLOG_ERR_WRITE;
    // After a successful rename the scratch name no longer exists; after a failure this removes
    // the partial output.
    plat_remove(scratch.c_str());
    // A result below zero is an error code: source and argument errors blame the source, every
    // other code blames the output.
    if (result >= 0)
        labResult->setText(FromSjis("OK : " + dst + " created"));
    else if (result == TVXLOG_ERR_SOURCE || result == TVXLOG_ERR_ARG)
        labResult->setText(FromSjis("NG : " + src + " not found"));
    else
        labResult->setText(FromSjis("NG : " + dst + " not written"));
}

// The choice is set before the modal result, so whoever reads the result also sees the choice. A
// dialog shown without ShowModal closes itself.
void TformLog2Msg::chooseAndClose(int choice) {
    SetChoice(choice);
    SetModalResult(mrOk);
    if (!IsModal())
        close();
}

void TformLog2Msg::BitBtn1Click() { chooseAndClose(kEditMessages); }

void TformLog2Msg::edtRunClick() { chooseAndClose(kCreateAndRun); }

// Clears any earlier choice, so a cancel never starts an edit or a run.
void TformLog2Msg::btnCancelClick() {
    SetChoice(kNoAction);
    SetModalResult(mrCancel);
    if (!IsModal())
        close();
}
