/*
 * A protocol-test settings window for one channel: it shows the channel and its protocol, then
 * lists the SECS fault items, or for HSMS channels a timing choice whose moment selects the list
 * of fault codes. Setting hands the chosen item to the driver (for HSMS the moment first), and
 * Reset clears it with code 0. The driver's record, read back by ReadFault, decides which button
 * is enabled and which timing and row are shown, and a WM_COMM_TEST_DONE message refreshes that.
 * RemTiming and RemIndex keep each channel's last timing and row between openings, and filling_
 * keeps the timing box's change handler quiet while the lists are rebuilt.
 */
#include "s_ptest.h"

#include "builders.h"
#include "s_info.h"
#include "s_lib.h"
#include "s_main.h"
#include "sjis.h"
#include "tvxcomm.h"
#include "tvxcore.h"
#include "tvxexec.h"
#include "tvxplat.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// List row i stands for SECS code i + 1, as BTN_SettingClick and UpdateButtons both assume.
const char *const kSecsFaults[TformTest::kSecsCount] = {
    "T1 ﾀｲﾑｱｳﾄ",        "T1 ﾀｲﾑｱｳﾄ・ﾘﾄﾗｲ",   "T2 EOTﾀｲﾑｱｳﾄ", "T2 EOTﾀｲﾑｱｳﾄ・ﾘﾄﾗｲ",  "T2 ACKﾀｲﾑｱｳﾄ",
    "T2 ACKﾀｲﾑｱｳﾄ・ﾘﾄﾗｲ", "NAK応答",           "NAK応答・ﾘﾄﾗｲ", "ﾁｪｯｸｻﾑｴﾗｰ",          "ﾁｪｯｸｻﾑｴﾗｰ・ﾘﾄﾗｲ",
    "無応答(T3応答ﾀｲﾑｱｳﾄ)", "T4 ﾏﾙﾁﾌﾞﾛｯｸﾀｲﾑｱｳﾄ", "ｸﾛｽﾄｰｸ(ENQ衝突)"};

// Indexed by code - 1 for codes 1 to 21; HsmsCodes gives codes in display order, so a list row
// reaches its code only through codes_.
const int kHsmsCount = 21;
// Code 17 is made with the size text in front.
const char *const kHsmsFaults[kHsmsCount] = {
    "無応答(T3 or T6 ﾀｲﾑｱｳﾄ)",
    "ﾊﾞｲﾄ-2 非ｾﾞﾛ 応答･送信",
    "ﾊﾞｲﾄ-3 非ｾﾞﾛ 応答･送信",
    "ﾊﾞｲﾄ-4(P) 非ｾﾞﾛ 応答･送信",
    "違うｼｽﾃﾑﾊﾞｲﾄ 応答",
    "10ﾊﾞｲﾄ未満ﾃﾞｰﾀ(9ﾊﾞｲﾄ) 応答･送信",
    "11ﾊﾞｲﾄ以上ﾃﾞｰﾀ(11ﾊﾞｲﾄ) 応答･送信",
    "T8ﾀｲﾑｱｳﾄ 発生",
    "1ﾒｯｾｰｼﾞ=複数ﾊﾟｹｯﾄ分割 応答･送信",
    "1ﾊﾟｹｯﾄ =複数ﾒｯｾｰｼﾞ 応答･送信",
    "ｾｯｼｮﾝID not 0xffff 応答･送信",
    "Select.Req 応答･送信",
    "Select.Rsp 応答･送信",
    "LinkTest.Req 応答･送信",
    "LinkTest.Rsp 応答･送信",
    "応答･送信後 ｿｹｯﾄｸﾛｰｽﾞ",
    "ﾊﾞｲﾄ長を越えるﾒｯｾｰｼﾞ応答･送信",
    "未定義Sﾀｲﾌﾟ(=8)   応答･送信",
    "Deselect.Req 応答･送信",
    "Deselect.Rsp 応答･送信",
    "ｾｯｼｮﾝID = 0xffff 応答･送信"};

// Each timing pairs a caption with the moment number passed to the driver; the Active and Passive
// tables differ only in their first entry (moment 1 or 2).
const TformTest::Timing kActive[] = {{"Select.Req   送信時", 1},
                                     {"LinkTest.Req 送信時", 3},
                                     {"LinkTest.Rsp 応答時", 4},
                                     {"Text Data    送信時", 5},
                                     {"Text Data    応答時", 6}};
const TformTest::Timing kPassive[] = {{"Select.Rsp   応答時", 2},
                                      {"LinkTest.Req 送信時", 3},
                                      {"LinkTest.Rsp 応答時", 4},
                                      {"Text Data    送信時", 5},
                                      {"Text Data    応答時", 6}};
const TformTest::Timing kDeselect[] = {{"Deselect.Req 送信時", 7}, {"Dselectt.Rsp 応答時", 8}};

// Channel 3 with "---- test reset----" logs "CH-3 ---- test reset----".
void setLog(int ch, const std::string &text) {
    WriteLogLine((plat_format("CH-%d ", ch) + text).c_str());
}

}  // namespace

// Active channels always get kActive; Passive gets kPassive only without gs and Remote only with
// gs, and any other kind gets an empty list, so FillFaultList shows no items. With gs the two
// deselect timings follow, giving 7 entries instead of 5.
std::vector<TformTest::Timing> TformTest::TimingEntries(int kind, bool gs) {
    std::vector<Timing> out;
    const Timing *base = nullptr;
    if (kind == CH_HSMS_ACTIVE)
        base = kActive;
    else if (kind == CH_HSMS_PASSIVE && !gs)
        base = kPassive;
    else if (kind == CH_HSMS_REMOTE && gs)
        base = kPassive;
    if (!base)
        return out;
    // Each base table holds exactly five entries.
    out.assign(base, base + 5);
    if (gs)
        out.insert(out.end(), kDeselect, kDeselect + 2);
    return out;
}

// Without gs the moments 7 and 8 give empty lists; with gs code 21 is added to moments 1 to 4, 7
// and 8, and codes 19 and 20 to moments 2, 4, 6 and 8. Order is display order, e.g. 18 follows 4.
std::vector<int> TformTest::HsmsCodes(int moment, bool gs) {
    if (!gs) {
        switch (moment) {
        case 1: case 3: return {2, 3, 4, 18, 6, 7, 8, 9, 11, 16};
        case 2: case 4: return {1, 2, 3, 4, 18, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16};
        case 5: return {4, 18, 6, 17, 8, 9, 10, 16};
        case 6: return {1, 4, 18, 5, 6, 17, 8, 9, 10, 12, 13, 14, 15, 16};
        default: return {};
        }
    }
    switch (moment) {
    case 1: case 3: case 7: return {2, 3, 4, 18, 6, 7, 8, 9, 11, 21, 16};
    case 2: case 4: case 8: return {1, 2, 3, 4, 18, 5, 6, 7, 8, 9, 11, 21, 12, 13, 14, 15, 19, 20, 16};
    case 5: return {4, 18, 6, 17, 8, 9, 10, 16};
    case 6: return {1, 4, 18, 5, 6, 17, 8, 9, 10, 12, 13, 14, 15, 19, 20, 16};
    default: return {};
    }
}

// An out-of-range code gives an empty caption. For code 17 a size of 131072 gives "128K " before
// the caption; a size not in the switch, e.g. 100000, is printed as "100000" with no space after
// it.
std::string TformTest::HsmsCaption(int code, int maxSize) {
    if (code < 1 || code > kHsmsCount)
        return std::string();
    if (code != 17)
        return kHsmsFaults[code - 1];
    char size[32];
    switch (maxSize) {
    case 65536: snprintf(size, sizeof size, "64K "); break;
    case 131072: snprintf(size, sizeof size, "128K "); break;
    case 262144: snprintf(size, sizeof size, "256K "); break;
    case 524288: snprintf(size, sizeof size, "512K "); break;
    case 1048576: snprintf(size, sizeof size, "1024K "); break;
    default: snprintf(size, sizeof size, "%d", maxSize); break;
    }
    return size + std::string(kHsmsFaults[code - 1]);
}

std::string TformTest::SecsCaption(int code) {
    return code >= 1 && code <= kSecsCount ? kSecsFaults[code - 1] : std::string();
}

TformTest::TformTest() {
    BaseCaption = "プロトコルテスト設定";
    SetCaption(BaseCaption.c_str());
    QWidget *body = new QWidget(this);
    QVBoxLayout *v = new QVBoxLayout(body);
    QGridLayout *g = new QGridLayout;
    Label1 = new QLabel(FromSjis("対象Ch"), body);
    EDIT_ch = new QLineEdit(body);
    EDIT_ch->setReadOnly(true);
    Label2 = new QLabel(FromSjis("ﾌﾟﾛﾄｺﾙ"), body);
    EDIT_type = new QLineEdit(body);
    EDIT_type->setReadOnly(true);
    g->addWidget(Label1, 0, 0);
    g->addWidget(EDIT_ch, 0, 1);
    g->addWidget(Label2, 0, 2);
    g->addWidget(EDIT_type, 0, 3);
    v->addLayout(g);
    Label3 = new QLabel(FromSjis("ﾃｽﾄ実行ﾀｲﾐﾝｸﾞ選択"), body);
    ComboBox1 = new QComboBox(body);
    v->addWidget(Label3);
    v->addWidget(ComboBox1);
    Label4 = new QLabel(FromSjis("ﾃｽﾄ項目選択"), body);
    ListBox1 = new QListWidget(body);
    v->addWidget(Label4);
    v->addWidget(ListBox1, 1);
    Label5 = new QLabel(body);
    Label6 = new QLabel(body);
    v->addWidget(Label5);
    v->addWidget(Label6);
    AddButtonRow(v, body,
                 {{&BTN_Setting, "設　定"}, {&BTN_Reset, "解　除"}, {&BTN_Close, "閉じる"}, {&BTN_help, "ﾍﾙﾌﾟ"}},
                 raLeft);
    setCentralWidget(body);
    resize(380, 420);
    connect(ComboBox1, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int) { ComboBox1Change(); });
    connect(BTN_Setting, &QPushButton::clicked, this, &TformTest::BTN_SettingClick);
    connect(BTN_Reset, &QPushButton::clicked, this, &TformTest::BTN_ResetClick);
    connect(BTN_Close, &QPushButton::clicked, this, [this] { close(); });
    connect(BTN_help, &QPushButton::clicked, this, [] { XAPI_help_window(kHelpContext); });
}

void TformTest::FormOpen() {
    SetFormStyle(GetFormStyleSetting());
    // Only when OpenOnce returns true is the window set up again; otherwise just the form style is
    // applied.
    if (!OpenOnce())
        return;
    SetChannel(Channel);
    PlaceBesidePanel();
    ListBox1->clear();
    ListBox1->setCurrentRow(-1);
    Label3->hide();
    ComboBox1->hide();
    EDIT_ch->setText(FromSjis(" " + std::to_string(Channel)));
    // With an invalid channel Kind stays -1 and Gs false; -1 matches none of the HSMS kinds below.
    Kind = -1;
    Gs = false;
    if (ChannelValid()) {
        int flags = 0;
        TVX_get_entity(Channel, &Kind, &flags);
        // Gs decides whether the deselect timings and codes 19 to 21 appear.
        Gs = (flags & HSF_GS) != 0;
    }
    ReadFault();
    Label5->setText(FromSjis("ﾃｽﾄ実行ﾀｲﾐﾝｸﾞとﾃｽﾄ項目を"));
    Label6->setText(FromSjis("選択し設定ﾎﾞﾀﾝをｸﾘｯｸして下さい。"));
    const char *type = " ????";
    if (IsSecs()) {
        Label5->setText(FromSjis("ﾃｽﾄ項目を選択し"));
        Label6->setText(FromSjis("設定ﾎﾞﾀﾝをｸﾘｯｸして下さい。"));
        type = " SECS";
    } else if (Kind == CH_HSMS_ACTIVE) {
        type = " HSMS(Active)";
    } else if (Kind == CH_HSMS_PASSIVE) {
        type = " HSMS(Passive)";
    } else if (Kind == CH_HSMS_REMOTE) {
        type = " HSMS(Remote-Active)";
    }
    EDIT_type->setText(FromSjis(type));
    // ShowTestList may then replace this 0 with the channel's remembered timing.
    TimingIndex = 0;
    ShowTestList();
    UpdateButtons();
}

void TformTest::FormClose(TCloseAction &Action) {
    ClosedNow();
    Action = caFree;
}

void TformTest::ShowTestList() {
    // Clearing and refilling the timing box fires currentIndexChanged; without this flag
    // ComboBox1Change would store -1 or 0 in RemTiming and rebuild the list mid-fill.
    filling_ = true;
    ListBox1->clear();
    codes_.clear();
    timings_.clear();
    ComboBox1->clear();
    if (IsSecs()) {
        Label3->hide();
        ComboBox1->hide();
        for (int i = 0; i < kSecsCount; i++)
            ListBox1->addItem(FromSjis(kSecsFaults[i]));
    } else if (IsHsms() && ChannelValid()) {
        Label3->show();
        ComboBox1->show();
        FillTimingBox();
        int rem = RemTiming[Channel];
        // A remembered timing out of range keeps the first entry chosen by FillTimingBox.
        if (rem >= 0 && rem < (int)timings_.size()) {
            TimingIndex = rem;
            ComboBox1->setCurrentIndex(rem);
        }
        FillFaultList();
        int idx = RemIndex[Channel];
        // A remembered row beyond the rebuilt list selects nothing.
        if (idx >= 0 && idx < ListBox1->count())
            ListBox1->setCurrentRow(idx);
    }
    filling_ = false;
}

void TformTest::FillTimingBox() {
    ComboBox1->clear();
    timings_ = TimingEntries(Kind, Gs);
    for (const Timing &t : timings_)
        ComboBox1->addItem(FromSjis(t.caption));
    TimingIndex = 0;
    // An empty list leaves the box at -1 while TimingIndex is 0; FillFaultList then fails its
    // range check and lists nothing.
    ComboBox1->setCurrentIndex(timings_.empty() ? -1 : 0);
}

void TformTest::FillFaultList() {
    ListBox1->clear();
    codes_.clear();
    if (TimingIndex < 0 || TimingIndex >= (int)timings_.size())
        return;
    codes_ = HsmsCodes(timings_[(size_t)TimingIndex].moment, Gs);
    // Read once per fill; only code 17's caption uses it.
    int maxSize = API_get_max_msg_size();
    for (int code : codes_)
        ListBox1->addItem(FromSjis(HsmsCaption(code, maxSize)));
}

void TformTest::ComboBox1Change() {
    if (filling_)
        return;
    // currentIndex is -1 for an emptied box, which leaves the fault list empty.
    TimingIndex = ComboBox1->currentIndex();
    if (ChannelValid())
        RemTiming[Channel] = TimingIndex;
    FillFaultList();
}

void TformTest::BTN_SettingClick() {
    ListIndex = ListBox1->currentRow();
    // With no row chosen nothing is sent and the buttons stay as they were.
    if (ListIndex < 0 || !ChannelValid())
        return;
    // The row is remembered before the protocol checks, so it is kept even when a check below
    // returns.
    RemIndex[Channel] = ListIndex;
    if (IsSecs()) {
        if (ListIndex >= kSecsCount)
            return;
        // Row 0 becomes code 1, the first SECS caption.
        int code = ListIndex + 1;
        if (formInfo)
            formInfo->TestItem[Channel] = code;
        setLog(Channel, "---- SECSﾌﾟﾛﾄｺﾙﾃｽﾄ " + SecsCaption(code) + " 設定");
        TVX_set_test_item(Channel, code);
    } else if (IsHsms()) {
        // Stale indexes, e.g. a row chosen before the timing list was rebuilt, send nothing.
        if (TimingIndex < 0 || TimingIndex >= (int)timings_.size() || ListIndex >= (int)codes_.size())
            return;
        const Timing &t = timings_[(size_t)TimingIndex];
        int code = codes_[(size_t)ListIndex];
        if (formInfo) {
            formInfo->TestItem[Channel] = code;
            formInfo->TestMoment[Channel] = t.moment;
        }
        setLog(Channel, std::string("---- HSMSﾌﾟﾛﾄｺﾙﾃｽﾄ ") + t.caption + ":" +
                            HsmsCaption(code, API_get_max_msg_size()) + " 設定");
        // The moment first, so the driver never pairs the new code with an old moment.
        TVX_set_test_hsms(Channel, t.moment);
        TVX_set_test_item(Channel, code);
        RemTiming[Channel] = TimingIndex;
    }
    UpdateButtons();
}

void TformTest::BTN_ResetClick() {
    if (!ChannelValid())
        return;
    setLog(Channel, "---- test reset----");
    // Code 0 clears the item; UpdateButtons then reads the driver's record back rather than
    // assuming it.
    TVX_set_test_item(Channel, 0);
    UpdateButtons();
}

void TformTest::ReadFault() {
    SetCode = 0;
    SetMoment = 0;
    if (ChannelValid())
        TVX_get_test_item(Channel, &SetCode, &SetMoment);
}

// The buttons follow the driver's record; a fault in force is shown in
// the lists: its timing and its row.
void TformTest::UpdateButtons() {
    ReadFault();
    bool set = FaultSet();
    BTN_Reset->setEnabled(set);
    // Exactly one of the two buttons is enabled: a new fault can be set only when none is in
    // force.
    BTN_Setting->setEnabled(!set);
    if (!set)
        return;
    if (IsSecs()) {
        // SECS code n shows as row n - 1, matching the mapping used when it was set.
        if (SetCode >= 1 && SetCode <= ListBox1->count())
            ListBox1->setCurrentRow(SetCode - 1);
        return;
    }
    if (!IsHsms())
        return;
    int timing = -1;
    // A moment missing from this channel's timings, e.g. 7 without gs, selects nothing.
    for (size_t i = 0; i < timings_.size(); i++)
        if (timings_[i].moment == SetMoment)
            timing = (int)i;
    if (timing < 0)
        return;
    if (timing != ComboBox1->currentIndex() || timing != TimingIndex) {
        // The rebuild runs under filling_ so the change handler does not overwrite RemTiming a
        // second time.
        filling_ = true;
        ComboBox1->setCurrentIndex(timing);
        TimingIndex = timing;
        FillFaultList();
        filling_ = false;
    }
    RemTiming[Channel] = timing;
    for (size_t i = 0; i < codes_.size(); i++)
        if (codes_[i] == SetCode) {
            RemIndex[Channel] = (int)i;
            ListBox1->setCurrentRow((int)i);
        }
}

// Only WM_COMM_TEST_DONE is claimed; WndProc answers it with a refresh and passes every other
// message to TformTestWin.
std::vector<uint32_t> TformTest::HandledMessages() const { return {WM_COMM_TEST_DONE}; }

tvx_lresult TformTest::WndProc(uint32_t message, tvx_wparam wParam, tvx_lparam lParam) {
    if (message == WM_COMM_TEST_DONE) {
        UpdateButtons();
        return 0;
    }
    return TformTestWin::WndProc(message, wParam, lParam);
}
