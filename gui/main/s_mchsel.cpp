/*
 * Lists channels 1 to 8 from the driver's table as radio rows and serves a kind-11 channel request
 * with them. SetupRequest takes the prompt from w[4] and a 32-bit channel cell from w[5], then
 * preselects that channel. OK or Cancel set Answer, and closing writes Answer into the cell and
 * replies once. After BuildChannelList, Kinds[] holds each listed channel's mode, and both OK and
 * details refuse a row whose mode is 255.
 */
#include "s_mchsel.h"

#include "builders.h"
#include "dialogs.h"
#include "radiogroup.h"
#include "s_chparam.h"
#include "s_lib.h"
#include "sjis.h"
#include "tvxcomm.h"

#include <QMainWindow>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

std::string ChannelRowText(int ch, int mode, int flag) {
    // Bit 0x40 of the flag picks the GS name for the HSMS modes; the SECS modes and unused
    // channels ignore it. For example, channel 3 in mode 2 with flag 0x40 gives 3.HSMS-GS(Active).
    const char *gs = (flag & 0x40) ? "GS" : "SS";
    char text[64];
    switch (mode) {
    case 0: snprintf(text, sizeof text, "%d.SECS(Master)", ch); break;
    case 1: snprintf(text, sizeof text, "%d.SECS(Slave)", ch); break;
    case 2: snprintf(text, sizeof text, "%d.HSMS-%s(Active)", ch, gs); break;
    case 3: snprintf(text, sizeof text, "%d.HSMS-%s(Passive)", ch, gs); break;
    case 4: snprintf(text, sizeof text, "%d.HSMS-%s(Remote-Active)", ch, gs); break;
    default: snprintf(text, sizeof text, "%d.(Not Used)", ch); break;
    }
    return text;
}

void BuildChannelList(TRadioGroup *rg, int kinds[10], int flags[10]) {
    TVX_GetChPara(kinds, flags);
    rg->Clear();
    for (int ch = 1; ch <= kListedChannels; ch++) {
        // A channel counts as defined only with bit 0x80 set and a low nibble of 0 to 4. For
        // example, 0x82 becomes mode 2, while 0x02 and 0x85 both become 255. kinds[] is
        // overwritten with the mode, so later lookups read modes, not raw kinds.
        int mode = kinds[ch] & 0x0F;
        if (!(kinds[ch] & 0x80) || mode > 4)
            mode = kModeUndefined;
        kinds[ch] = mode;
        rg->Add(ChannelRowText(ch, mode, flags[ch]));
    }
}

void SelectChannelRow(TRadioGroup *rg, int ch) {
    // Channel 0 selects the first row; 9, 10 and any value outside 1..8 select no row.
    if (ch == 0)
        ch = 1;
    rg->SetItemIndex(ch >= 1 && ch <= kListedChannels ? ch - 1 : -1);
}

TChannelFormParts BuildChannelForm(QMainWindow *form) {
    QWidget *body = new QWidget(form);
    form->setCentralWidget(body);
    QVBoxLayout *v = new QVBoxLayout(body);
    v->setContentsMargins(8, 8, 8, 8);
    TChannelFormParts p;
    p.List = new TRadioGroup(body);
    p.List->SetCaption("チャンネル表");
    v->addWidget(p.List, 1);
    AddButtonRow(v, body, {{&p.Ok, "確 定"}, {&p.Cancel, "ｷｬﾝｾﾙ"}, {&p.Detail, "詳 細"}});
    // The list of eight channels at its design size; a larger font grows it.
    form->resize(256, 250);
    return p;
}

TformMifChSel::TformMifChSel() {
    SetCaption("通信チャンネル選択");
    TChannelFormParts p = BuildChannelForm(this);
    RG = p.List;
    BTN_ok = p.Ok;
    BTN_cancel = p.Cancel;
    BitBtn1 = p.Detail;
    connect(BTN_ok, &QPushButton::clicked, this, &TformMifChSel::BTN_okClick);
    connect(BTN_cancel, &QPushButton::clicked, this, &TformMifChSel::BTN_cancelClick);
    connect(BitBtn1, &QPushButton::clicked, this, &TformMifChSel::BitBtn1Click);
}

void TformMifChSel::FormCreate() {
    SetFormStyle(GetFormStyleSetting());
    CurrentChannel = 1;
    Answer = 0;
}

void TformMifChSel::FormActivate() {
    if (!OpenOnce())
        return;
    Answer = 0;
    BuildChannelList(RG, Kinds, Flags);
    SelectChannelRow(RG, CurrentChannel);
}

void TformMifChSel::SetupRequest() {
    const char *prompt = (const char *)Request->w[4];
    if (prompt && prompt[0])
        SetCaption(prompt);
    int32_t *cell = (int32_t *)Request->w[5];
    // Without a cell the channel is 0, and anything outside 1..10 falls back to 1 with the cell
    // zeroed. Channels 9 and 10 pass this check but have no row, so they leave nothing selected.
    CurrentChannel = cell ? *cell : 0;
    if (CurrentChannel < 1 || CurrentChannel > 10) {
        CurrentChannel = 1;
        if (cell)
            *cell = 0;
    }
    SelectChannelRow(RG, CurrentChannel);
}

void TformMifChSel::BTN_okClick() {
    int row = RG->ItemIndex();
    // No row selected (a channel 9 or 10 came in) counts as not defined.
    if (row < 0 || Kinds[row + 1] == kModeUndefined) {
        MessageBoxSjis(this, "定義されているﾁｬﾝﾈﾙを選択してください。", nullptr, mbOK, miNone);
        return;
    }
    Answer = row + 1;
    close();
}

void TformMifChSel::BTN_cancelClick() {
    Answer = 0;
    close();
}

void TformMifChSel::BitBtn1Click() {
    int row = RG->ItemIndex();
    if (row < 0 || Kinds[row + 1] == kModeUndefined) {
        MessageBoxSjis(this, "このチャンネルは定義されておりません。", nullptr, mbOK, miNone);
        return;
    }
    ShowChannelParams(row + 1, Kinds[row + 1], pos());
}

void TformMifChSel::FormClose(TCloseAction &Action) {
    // Only an unanswered request is answered. Answer goes into the cell before Reply posts: 1..8,
    // or 0 after Cancel or a close by the frame. A dialog that never got its Request writes
    // nothing.
    if (Request && !Answered()) {
        if (int32_t *cell = (int32_t *)Request->w[5])
            *cell = Answer;
        Reply(0);
    }
    ClosedNow();
    Action = caFree;
}
