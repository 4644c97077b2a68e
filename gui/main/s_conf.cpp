/*
 * Lets the user rewrite the communication definition file. An opening loads the log file name, log
 * format, flags, hint setting and maximum message size the driver is using. Save checks the
 * maximum length and hands the basic parameters to the driver. It then asks for a .def path and
 * saves the configuration, logging OK or the error. Channel redefinition picks a channel through
 * the channel picker and opens the protocol selector, but only for a channel that is not in use.
 */
#include "s_conf.h"

#include "builders.h"
#include "dialogs.h"
#include "radiogroup.h"
#include "s_chsel.h"
#include "s_lib.h"
#include "s_log.h"
#include "s_main.h"
#include "s_selpro.h"
#include "sjis.h"
#include "tvxcomm.h"
#include "tvxcore.h"
#include "tvxexec.h"
#include "tvxplat.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

TformConf *formConf = nullptr;

namespace {

// The help context passed to XAPI_help_window.
const int kHelpContext = 32;
// The lengths the definition file's reader accepts.
const int kMaxLengthMin = 257;
// INT_MAX / 8 is the largest MAX_LENGTH this dialog accepts.
const int kMaxLengthMax = INT_MAX / 8;

// The name with ext appended when its name part has none.
std::string withExtension(const std::string &name, const char *ext) {
    // The name is copied into a zero-filled buffer with room for ext and a terminator. Name plus
    // ext is returned only when ReplaceFileExtension succeeds and yields exactly that text; any
    // other result keeps the name as typed.
    std::vector<char> buf(name.begin(), name.end());
    buf.resize(name.size() + strlen(ext) + 1, 0);
    if (ReplaceFileExtension(buf.data(), buf.size(), ext) == 0 && buf.data() == name + ext)
        return name + ext;
    return name;
}

}  // namespace

TformConf::TformConf() {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    SetCaption("通信環境定義ファイルの再定義");
    QWidget *body = new QWidget(this);
    QVBoxLayout *v = new QVBoxLayout(body);
    auto label = [body](const char *text) { return new QLabel(FromSjis(text), body); };

    QHBoxLayout *file = new QHBoxLayout;
    EDT_fname = new QLineEdit(body);
    EDT_fname->setMinimumWidth(260);
    BTN_ref = MakeButton(body, "参照");
    file->addWidget(label("LOGFILE"));
    file->addWidget(EDT_fname);
    file->addWidget(BTN_ref);
    v->addLayout(file);

    RG1 = new TRadioGroup(body);
    RG1->SetCaption("基本形式");
    for (const char *row : {"リスト構造形式", "アイテムリスト形式", "ヘダー表示のみ"})
        RG1->Add(row);
    v->addWidget(RG1);
    RB1 = new QCheckBox(FromSjis("16進形式出力も含める"), body);
    Rb2 = new QCheckBox(FromSjis("リンクテストログを含める"), body);
    RB3 = new QCheckBox(FromSjis("ヒントを表示する"), body);
    for (QCheckBox *b : {RB1, Rb2, RB3})
        v->addWidget(b);

    QHBoxLayout *max = new QHBoxLayout;
    EDT_max = new QLineEdit(body);
    EDT_max->setFixedWidth(100);
    max->addWidget(label("MAX_LENGTH"));
    max->addWidget(EDT_max);
    max->addWidget(label("ﾊﾞｲﾄ"));
    max->addStretch();
    v->addLayout(max);

    for (const char *note : {"上の設定情報は即時反映されることはありません。", "ファイルに保存されるだけです。",
                             "ただし、ﾁｬﾝﾈﾙ再定義の設定は即時反映されます。"})
        v->addWidget(label(note));

    AddButtonRow(v, body,
                 {{&BTN_save, "ﾌｧｲﾙに保存"}, {&BTN_cancel, "ｷｬﾝｾﾙ"}, {&BTN_chchg, "ﾁｬﾝﾈﾙ再定義"}, {&BTN_help, "ﾍﾙﾌﾟ"}},
                 raLeft);
    setCentralWidget(body);

    connect(BTN_ref, &QPushButton::clicked, this, &TformConf::BTN_refClick);
    connect(BTN_save, &QPushButton::clicked, this, &TformConf::BTN_saveClick);
    connect(BTN_cancel, &QPushButton::clicked, this, &TformConf::BTN_cancelClick);
    connect(BTN_chchg, &QPushButton::clicked, this, &TformConf::BTN_chchgClick);
    connect(BTN_help, &QPushButton::clicked, this, &TformConf::BTN_helpClick);
}

void TformConf::FormActivate() {
    if (!OpenOnce())
        return;
    // The dialog opens at the left edge, at the top given by GetWindowTop.
    SetLeft(0);
    SetTop(GetWindowTop());
    EDT_fname->setText(FromSjis(formLog ? formLog->LogFileName() : std::string()));
    // The settings the driver works with, so that a save keeps what the
    // user did not change.
    const int format = LogFormatFlag(0);
    // The list format maps to row 0 and the item format to row 1. Any other value maps to row 2,
    // header only.
    RG1->SetItemIndex(format == SF_LOG_LIST ? 0 : format == SF_LOG_ITEM ? 1 : 2);
    RB1->setChecked(TVX_get_setting_flag(0, SF_LOG_HEX) != 0);
    Rb2->setChecked(TVX_get_setting_flag(0, SF_LINKLOG) != 0);
    RB3->setChecked(TVX_get_hint_flag() == 1);
    EDT_max->setText(QString::number(API_get_max_msg_size()));
}

// Rows 0, 1 and 2 give 1, 2 and 4, and no row gives 0. Hex adds 8, hints add 16 and the link-test
// log adds 32. For example, row 1 with hex and link log gives 2+8+32 = 42.
int TformConf::LogFlags() const {
    static const int kFormats[3] = {1, 2, 4};
    const int row = RG1->ItemIndex();
    int flags = row >= 0 && row < 3 ? kFormats[row] : 0;
    if (RB1->isChecked())
        flags += 8;
    if (RB3->isChecked())
        flags += 16;
    if (Rb2->isChecked())
        flags += 32;
    return flags;
}

void TformConf::BTN_refClick() {
    // A relative name stands in the home folder, as the log window takes it.
    const std::string initial = AbsoluteFileName(HomeFolder(), ToSjis(EDT_fname->text()));
    std::string path;
    // A cancelled file dialog leaves the text as it was.
    if (!SaveFileDialog(this, nullptr, "Log file name(*.log)|*.LOG", initial, path))
        return;
    EDT_fname->setText(FromSjis(withExtension(path, ".log")));
}

// A MAX_LENGTH outside 257..INT_MAX/8 stops the save before anything reaches the driver. The basic
// parameters are set before the file dialog, so cancelling that dialog still leaves them set in
// the driver.
void TformConf::BTN_saveClick() {
    int max_length;
    if (!EditTextToInt(ToSjis(EDT_max->text()), kMaxLengthMin, kMaxLengthMax, max_length))
        return;
    TVX_set_basic_para(ToSjis(EDT_fname->text()).c_str(), LogFlags(), max_length);
    std::string path;
    // The file dialog starts at the main window's definition file, or at "comm.def" when there is
    // no main window.
    const std::string initial = formMain ? formMain->CommDefFile : std::string("comm.def");
    if (!SaveFileDialog(this, nullptr, "Config file name(*.def)|*.DEF", initial, path))
        return;
    path = withExtension(path, ".def");
    // A result of 0 means the file was saved.
    if (TVX_save_config(path.c_str()) == 0) {
        WriteLogLine(("    " + path + " saving OK").c_str());
        return;
    }
    // The driver left the old file as it was.
    WriteLogLine(("    !! " + path + " saving Error").c_str());
    ShowSaveFailed(this, path, plat_save_error());
}

void TformConf::BTN_cancelClick() { close(); }

void TformConf::BTN_chchgClick() {
    // The picker opens to the right of this window with channel 1 preselected. Undefined channels
    // are allowed, so a new channel can be defined. A choice of 0 means cancelled.
    formChSel->PosTop = y();
    formChSel->PosLeft = x() + frameGeometry().width();
    formChSel->SetCurrentChannel(1);
    formChSel->AllowUndefined = 1;
    formChSel->ShowModal();
    const int ch = formChSel->GetChosen(nullptr, nullptr);
    if (ch == 0)
        return;
    // The chosen channel is remembered even when it turns out to be in use.
    LastChannel = ch;
    // Any status other than -1 refuses the change.
    if (TVX_GetStatus(ch) != -1) {
        MessageBoxSjis(this, "このﾁｬﾝﾈﾙは使用中です。変更できません。", nullptr, mbOK, miNone);
        return;
    }
    // This dialog is hidden while the modal protocol selector is open and shown again after it.
    hide();
    formSelProt->Channel = ch;
    formSelProt->SetLeft(pos().x());
    formSelProt->SetTop(pos().y());
    formSelProt->ShowModal();
    show();
}

void TformConf::BTN_helpClick() { XAPI_help_window(kHelpContext); }

void TformConf::FormClose(TCloseAction &) { ClosedNow(); }
