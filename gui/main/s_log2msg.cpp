#include "s_log2msg.h"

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
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>


TformLog2Msg *formLog2Msg = nullptr;

namespace {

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
const int kEditMessages = 4;
const int kCreateAndRun = 7;

// The path with its extension made ".msg".
std::string MsgFileName(const std::string &path) { return WithFileExtension(path, ".msg"); }

std::string Trimmed(const QLineEdit *edit) { return ToSjis(edit->text().trimmed()); }

// The output would be the source: the same name without regard to case,
// or one file under two names.
bool SameFile(const std::string &src, const std::string &dst) {
    return SameNoCase(AbsoluteFileName("", src).c_str(), AbsoluteFileName("", dst).c_str()) ||
           plat_same_file(src.c_str(), dst.c_str());
}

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
    setFixedSize(kClientWidth, kClientHeight);

    auto label = [body](const char *text, int x, int y, int w) {
        QLabel *l = new QLabel(FromSjis(text), body);
        l->setGeometry(x, y, w, 16);
        return l;
    };
    auto button = [](QWidget *parent, const char *text, int x, int y, int w, int h) {
        QPushButton *b = new QPushButton(FromSjis(text), parent);
        b->setGeometry(x, y, w, h);
        return b;
    };
    auto combo = [body](std::initializer_list<const char *> entries, int y) {
        QComboBox *c = new QComboBox(body);
        for (const char *e : entries)
            c->addItem(FromSjis(e));
        c->setGeometry(8, y, 150, 22);
        return c;
    };

    label("元になる通信ﾛｸﾞﾌｧｲﾙ名", 8, 6, 300);
    edtSrc = new QLineEdit(body);
    edtSrc->setGeometry(8, 22, 292, 22);
    btnRef = button(body, "参照", 306, 21, 57, 24);
    label("出力ﾒｯｾｰｼﾞﾌｧｲﾙ名(.msg)", 8, 48, 300);
    edtDst = new QLineEdit(body);
    edtDst->setGeometry(8, 64, 292, 22);
    btnRef2 = button(body, "参照", 306, 63, 57, 24);
    label("ﾌｧｲﾙ内のﾒｯｾｰｼﾞを送受信したｻｲﾄﾞ (ﾎｽﾄ/装置)", 8, 92, 355);
    cbSide = combo({"ホスト", "装置"}, 108);
    label("L以外のｱｲﾃﾑにﾃﾞｰﾀﾀｲﾌﾟと番号の名前の付加選択", 8, 134, 355);
    cbName = combo({"付けない。", "付ける。"}, 150);
    btnGo = button(body, "実行", 190, 178, 80, 25);
    btnCancel = button(body, "ｷｬﾝｾﾙ", 283, 178, 80, 25);
    labResult = new QLabel(body);
    labResult->setGeometry(8, 205, 355, 16);

    btnEdit = new QGroupBox(FromSjis("　引き続きの操作"), body);
    btnEdit->setGeometry(8, 222, 355, 164);
    memoC = new QPlainTextEdit(btnEdit);
    memoC->setReadOnly(true);
    memoC->setGeometry(6, 18, 343, 114);
    QFont small = memoC->font();
    small.setPointSize(7);
    memoC->setFont(small);
    QStringList lines;
    for (const char *l : kMemoLines)
        lines << FromSjis(l);
    memoC->setPlainText(lines.join("\n"));
    BitBtn1 = button(btnEdit, "今 編集する", 60, 135, 100, 25);
    edtRun = button(btnEdit, "今 実行する", 195, 135, 100, 25);

    cbSide->setCurrentIndex(0);
    cbName->setCurrentIndex(0);

    connect(btnRef, &QPushButton::clicked, this, &TformLog2Msg::btnRefClick);
    connect(btnRef2, &QPushButton::clicked, this, &TformLog2Msg::btnRef2Click);
    connect(btnGo, &QPushButton::clicked, this, &TformLog2Msg::btnGoClick);
    connect(btnCancel, &QPushButton::clicked, this, &TformLog2Msg::btnCancelClick);
    connect(BitBtn1, &QPushButton::clicked, this, &TformLog2Msg::BitBtn1Click);
    connect(edtRun, &QPushButton::clicked, this, &TformLog2Msg::edtRunClick);
}

void TformLog2Msg::FormActivate() {
    // Coming back from its own box or file dialog is no activation: what
    // the user chose stays.
    OpenOnce();
    std::string log = formLog ? formLog->LogFileName() : std::string();
    // The log lies in the home folder, where start-up opened it; the
    // current folder has moved with every project opened since.
    if (formMain && !log.empty())
        log = AbsoluteFileName(formMain->HomeDir, log);
    edtSrc->setText(FromSjis(log));
    edtDst->setText(FromSjis(MsgFileName(log)));
    labResult->clear();
    SetChoice(kNoAction);
}

void TformLog2Msg::FormClose(TCloseAction &) {
    ClosedNow();
}

bool TformLog2Msg::PickFile(bool save, const char *caption, const char *filter, QLineEdit *edit,
                            std::string &path) {
    std::string initial = AbsoluteFileName(formMain ? formMain->DialogDir : std::string(), ToSjis(edit->text()));
    return save ? SaveFileDialog(this, caption, filter, initial, path)
                : OpenFileDialog(this, caption, filter, initial, path);
}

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
        if (plat_remove(dst.c_str()) != 0) {
            ShowMessage("上書きすることができません。");
            return;
        }
    }
    int result = tvxlog_to_msg(plat_path(src.c_str()).c_str(), plat_path(dst.c_str()).c_str(), side,
                               cbName->currentIndex());
    if (result >= 0)
        labResult->setText(FromSjis("OK : " + dst + " created"));
    else
        labResult->setText(FromSjis("NG : " + src + " not found"));
}

void TformLog2Msg::chooseAndClose(int choice) {
    SetChoice(choice);
    SetModalResult(mrOk);
    if (!IsModal())
        close();
}

void TformLog2Msg::BitBtn1Click() { chooseAndClose(kEditMessages); }

void TformLog2Msg::edtRunClick() { chooseAndClose(kCreateAndRun); }

void TformLog2Msg::btnCancelClick() {
    SetChoice(kNoAction);
    SetModalResult(mrCancel);
    if (!IsModal())
        close();
}
