/*
 * A dialog that asks for a project name, the main and recv program names, a default channel, a run
 * side and four radio choices. It ends with 0 (BTN_ok), 1 (BTN_run) or -1 (BTN_cancel).
 * FormActivate sets defaults, then LoadOptions overrides them from a_opt.opt in the home folder,
 * and finish saves the six choices back only when the result is 0 or 1. CheckInput copies the
 * names and sides into fields before any accepted finish, and GetResult hands those fields and the
 * current choices to the caller afterwards.
 */
#include "s_autprj.h"

#include "builders.h"
#include "dialogs.h"
#include "radiogroup.h"
#include "s_chparam.h"
#include "s_lib.h"
#include "s_manprj.h"
#include "sjis.h"
#include "tvxcomm.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>


TformAutoPrj *formAutoPrj = nullptr;

namespace {

const char *kOptionFile = "a_opt.opt";
const int kOptions = 6;
// Channels 1 to 8, listed in ComboBox1 at indexes 0 to 7.
const int kChannels = 8;

}  // namespace

TformAutoPrj::TformAutoPrj() {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    SetCaption("自動作成プロジェクト名入力");
    QWidget *body = new QWidget(this);
    QVBoxLayout *v = new QVBoxLayout(body);
    v->addWidget(new QLabel(FromSjis("ﾌﾟﾛｼﾞｪｸﾄとﾌﾟﾛｸﾞﾗﾑﾌｧｲﾙ名を入力してください。"), body));
    QGridLayout *g = new QGridLayout;
    EDT_prj = new QLineEdit(body);
    EDT_main = new QLineEdit(body);
    EDT_recv = new QLineEdit(body);
    BTN_ref = MakeButton(body, "参照");
    g->addWidget(new QLabel(FromSjis("ﾌﾟﾛｼﾞｪｸﾄ名"), body), 0, 0);
    g->addWidget(EDT_prj, 0, 1);
    g->addWidget(BTN_ref, 0, 2);
    g->addWidget(new QLabel(FromSjis("mainﾌﾟﾛｸﾞﾗﾑ名 "), body), 1, 0);
    g->addWidget(EDT_main, 1, 1);
    g->addWidget(new QLabel(FromSjis("recvﾌﾟﾛｸﾞﾗﾑ名"), body), 2, 0);
    g->addWidget(EDT_recv, 2, 1);
    ComboBox1 = new QComboBox(body);
    for (int ch = 1; ch <= kChannels; ch++)
        ComboBox1->addItem(QString("CH-%1").arg(ch));
    BTN_ck = MakeButton(body, "確認");
    g->addWidget(new QLabel(FromSjis("ﾃﾞﾌｫﾙﾄ通信ﾁｬﾝﾈﾙ"), body), 3, 0);
    g->addWidget(ComboBox1, 3, 1);
    g->addWidget(BTN_ck, 3, 2);
    ComboBox2 = new QComboBox(body);
    ComboBox2->addItem(FromSjis("ホスト側"));
    ComboBox2->addItem(FromSjis("装  置側"));
    g->addWidget(new QLabel(FromSjis("実行時のﾃﾞﾌｫﾙﾄ通信ｻｲﾄﾞ"), body), 4, 0);
    g->addWidget(ComboBox2, 4, 1);
    v->addLayout(g);
    RadioGroup1 = new TRadioGroup("生成対象選択", {"ホスト側だけの通信", "装置側だけの通信", "両方の通信"}, body);
    RadioGroup2 = new TRadioGroup("ﾚﾎﾟｰﾄﾌｧｲﾙ書込指定", {"画面で問合せる", "開始時上書き", "追加書き込み"}, body);
    RadioGroup3 = new TRadioGroup("通信ﾁｬﾝﾈﾙ", {"画面で問合せる", "画面で問合せない"}, body);
    RadioGroup4 = new TRadioGroup("ﾚﾎﾟｰﾄﾌｧｲﾙ名", {"画面で問合せる", "画面で問合せない", "ﾚﾎﾟｰﾄﾌｧｲﾙを作らない"}, body);
    QGridLayout *groups = new QGridLayout;
    groups->addWidget(RadioGroup1, 0, 0);
    groups->addWidget(RadioGroup2, 0, 1);
    groups->addWidget(RadioGroup3, 1, 0);
    groups->addWidget(RadioGroup4, 1, 1);
    v->addLayout(groups);
    AddButtonRow(v, body, {{&BTN_ok, "編集"}, {&BTN_run, "即時実行"}, {&BTN_cancel, "ｷｬﾝｾﾙ"}});
    setCentralWidget(body);

    connect(BTN_ok, &QPushButton::clicked, this, &TformAutoPrj::BTN_okClick);
    connect(BTN_run, &QPushButton::clicked, this, &TformAutoPrj::BTN_runClick);
    connect(BTN_cancel, &QPushButton::clicked, this, &TformAutoPrj::BTN_cancelClick);
    connect(BTN_ref, &QPushButton::clicked, this, &TformAutoPrj::BTN_refClick);
    connect(BTN_ck, &QPushButton::clicked, this, &TformAutoPrj::BTN_ckClick);
    // Enter in the project name acts as BTN_ok, with the same checks.
    connect(EDT_prj, &QLineEdit::returnPressed, this, &TformAutoPrj::BTN_okClick);
}

void TformAutoPrj::FormCreate() { EDT_prj->clear(); }

// The TargetSide stored here is what GetResult reports unless CheckInput runs afterwards.
void TformAutoPrj::SetParam(const std::string &project, const std::string &filter, const std::string &recv,
                            const std::string &main, int report_name, int channel_query, int report_write,
                            int target_side, const std::string &folder) {
    PrjName = project;
    Filter = filter;
    RecvName = recv;
    MainName = main;
    Folder = folder;
    TargetSide = target_side;
    EDT_prj->setText(FromSjis(project));
    EDT_main->setText(FromSjis(main));
    EDT_recv->setText(FromSjis(recv));
    RadioGroup1->SetItemIndex(target_side);
    RadioGroup2->SetItemIndex(report_write);
    RadioGroup3->SetItemIndex(channel_query);
    RadioGroup4->SetItemIndex(report_name);
}

int TformAutoPrj::GetResult(std::string &project, std::string &folder, int &report_name, int &channel_query,
                            int &report_write, int &target_side, int &run_side, int &channel, std::string &recv,
                            std::string &main) const {
    // On any result but 0 or 1 the outputs are left untouched and only the code is returned.
    if (Result != 0 && Result != 1)
        return Result;
    project = PrjName;
    folder = Folder;
    report_name = RadioGroup4->ItemIndex();
    channel_query = RadioGroup3->ItemIndex();
    report_write = RadioGroup2->ItemIndex();
    // target_side comes from TargetSide as CheckInput or SetParam stored it, not from RadioGroup1.
    // channel is the list index plus one, so 1 to 8.
    target_side = TargetSide;
    run_side = RunSide;
    channel = ComboBox1->currentIndex() + 1;
    recv = RecvName;
    main = MainName;
    return Result;
}

void TformAutoPrj::FormActivate() {
    if (!OpenOnce())
        return;
    RadioGroup1->SetItemIndex(2);
    RadioGroup2->SetItemIndex(0);
    RadioGroup3->SetItemIndex(1);
    RadioGroup4->SetItemIndex(1);
    ComboBox1->setCurrentIndex(0);
    ComboBox2->setCurrentIndex(0);
    // Stays -1 until a button finishes, so a form closed any other way reports -1.
    Result = -1;
    EDT_prj->setFocus();
    // Loaded after the defaults, so a valid file overrides them.
    LoadOptions();
}

void TformAutoPrj::FormClose(TCloseAction &) { ClosedNow(); }

void TformAutoPrj::LoadOptions() {
    std::vector<std::string> lines;
    // A file that cannot be read or has fewer than six lines leaves the defaults.
    if (ReadOwnFile(this, HomeFile(kOptionFile), lines, kOptions) != orRead || lines.size() < (size_t)kOptions)
        return;
    // Six whole numbers, each within its choice's range; anything else
    // leaves every choice as it is.
    static const int limits[kOptions] = {kChannels, 2, 2, 3, 3, 3};
    // Line order: channel index, run side, RadioGroup3, RadioGroup4, RadioGroup1, RadioGroup2.
    // Each limit is one past the top index, so "8" on the first line is refused.
    int values[kOptions];
    for (int n = 0; n < kOptions; n++)
        if (!TextToInt(lines[(size_t)n], 0, limits[n] - 1, values[n]))
            return;
    ComboBox1->setCurrentIndex(values[0]);
    ComboBox2->setCurrentIndex(values[1]);
    RadioGroup3->SetItemIndex(values[2]);
    RadioGroup4->SetItemIndex(values[3]);
    RadioGroup1->SetItemIndex(values[4]);
    RadioGroup2->SetItemIndex(values[5]);
}

void TformAutoPrj::SaveOptions() {
    const int values[] = {ComboBox1->currentIndex(), ComboBox2->currentIndex(), RadioGroup3->ItemIndex(),
                          RadioGroup4->ItemIndex(), RadioGroup1->ItemIndex(), RadioGroup2->ItemIndex()};
    std::vector<std::string> lines;
    for (int v : values)
        lines.push_back(std::to_string(v));
    // Writes one number per line, in the order LoadOptions reads them.
    WriteOwnFile(this, HomeFile(kOptionFile), lines);
}

int TformAutoPrj::CheckInput() {
    PrjName = ToSjis(EDT_prj->text());
    MainName = ToSjis(EDT_main->text());
    RecvName = ToSjis(EDT_recv->text());
    TargetSide = RadioGroup1->ItemIndex();
    RunSide = ComboBox2->currentIndex();
    // Target index 2 suits either run side; otherwise it must equal the run side's index, so
    // target 0 with run side 1 is refused. This is checked before the names, so only the first
    // failure is shown.
    if (TargetSide != 2 && TargetSide != RunSide) {
        ShowMessage("実行時の通信ｻｲﾄﾞと生成対象ｻｲﾄﾞが矛盾しています。");
        return -1;
    }
    // All three names are required; text made of spaces counts as given.
    if (PrjName.empty() || MainName.empty() || RecvName.empty()) {
        ShowMessage("名前をすべて入力してください。");
        return -1;
    }
    return 0;
}

void TformAutoPrj::finish(int result) {
    Result = result;
    // Options are saved only for 0 and 1, so cancelling leaves the file as it was.
    if (result >= 0)
        SaveOptions();
    SetModalResult(result >= 0 ? mrOk : mrCancel);
    // A modeless form closes itself, while a modal one ends through the modal result.
    if (!IsModal())
        close();
}

void TformAutoPrj::BTN_okClick() {
    if (CheckInput() == 0)
        finish(0);
}

void TformAutoPrj::BTN_runClick() {
    if (CheckInput() == 0)
        finish(1);
}

void TformAutoPrj::BTN_cancelClick() { finish(-1); }

void TformAutoPrj::BTN_refClick() {
    std::string name;
    // Folder and Filter from SetParam guide the browse, and the edit changes only when a name is
    // chosen.
    if (BrowseProjectName(this, Filter, Folder, name))
        EDT_prj->setText(FromSjis(name));
}

void TformAutoPrj::BTN_ckClick() {
    int ch = ComboBox1->currentIndex() + 1;
    // -1 stays out of the channel-kind range if the call sets nothing.
    int kind = -1;
    TVX_get_entity(ch, &kind, nullptr);
    // A channel that comm.def does not define has a cleared record.
    ch_conf conf;
    memset(&conf, 0, sizeof conf);
    TVX_GetChConf(ch, &conf);
    // Only a channel flagged CHF_DEFINED with a kind from CH_SECS_MASTER to CH_HSMS_REMOTE gets
    // its parameters shown, at the dialog's position.
    if (!(conf.flags & CHF_DEFINED) || kind < CH_SECS_MASTER || kind > CH_HSMS_REMOTE) {
        ShowMessage("このチャンネルは定義されておりません。");
        return;
    }
    ShowChannelParams(ch, kind, pos());
}
