/*
 * Lets the user pick a channel in a modal dialog. FormActivate positions the picker, sets the
 * caption, and fills the list from Kinds and Flags with the current channel selected. It does this
 * once per opening, guarded by Tag, which FormClose clears. OK checks the row and stores channel
 * row+1 in Answer, while Cancel stores 0. Details hides the picker while the chosen channel's
 * parameter dialog is shown.
 */
#include "s_chsel.h"

#include "dialogs.h"
#include "radiogroup.h"
#include "s_chparam.h"
#include "s_lib.h"
#include "s_mchsel.h"
#include "sjis.h"

#include <QPushButton>
#include <QWidget>

TformChSel *formChSel = nullptr;

TformChSel::TformChSel() {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    SetCaption("通信チャンネル選択");
    TChannelFormParts p = BuildChannelForm(this);
    RG = p.List;
    BTN_ok = p.Ok;
    BTN_cancel = p.Cancel;
    BTN_detail = p.Detail;
    connect(BTN_ok, &QPushButton::clicked, this, &TformChSel::BTN_okClick);
    connect(BTN_cancel, &QPushButton::clicked, this, &TformChSel::BTN_cancelClick);
    connect(BTN_detail, &QPushButton::clicked, this, &TformChSel::BTN_detailClick);
}

void TformChSel::FormCreate() {
    CurrentChannel = 1;
    Answer = 0;
    CaptionText.clear();
}

// The Tag guard keeps a reactivation, such as returning from the details dialog, from rebuilding
// the list and moving the selection.
void TformChSel::FormActivate() {
    // The picker keeps its open flag only; it is no entry of the window list.
    if (Tag == 1)
        return;
    Tag = 1;
    SetLeft(PosLeft);
    SetTop(PosTop);
    Answer = 0;
    if (!CaptionText.empty())
        SetCaption(CaptionText.c_str());
    BuildChannelList(RG, Kinds, Flags);
    SelectChannelRow(RG, CurrentChannel);
}

// The mode and flag are written only when Answer is a listed channel, so a cancel leaves them
// untouched.
int TformChSel::GetChosen(int *mode, int *flag) const {
    if (Answer >= 1 && Answer <= kListedChannels) {
        if (mode)
            *mode = Kinds[Answer];
        if (flag)
            *flag = Flags[Answer];
    }
    return Answer;
}

void TformChSel::BTN_okClick() {
    const int row = RG->ItemIndex();
    // No row (a current channel past the list) chooses nothing.
    if (row < 0 || (!AllowUndefined && Kinds[row + 1] == kModeUndefined)) {
        MessageBoxSjis(this, "定義されているﾁｬﾝﾈﾙを選択してください。", nullptr, mbOK, miNone);
        return;
    }
    // Row 0 is channel 1, so Kinds and Flags are indexed by channel number and not by row.
    Answer = row + 1;
    ModalResult = mrOk;
    close();
}

void TformChSel::BTN_cancelClick() {
    Answer = 0;
    ModalResult = mrCancel;
    close();
}

// Details always needs a defined channel, whatever AllowUndefined says. The picker is hidden while
// the modal parameter dialog is open and shown again after it.
void TformChSel::BTN_detailClick() {
    const int row = RG->ItemIndex();
    if (row < 0 || Kinds[row + 1] == kModeUndefined) {
        MessageBoxSjis(this, "このチャンネルは定義されておりません。", nullptr, mbOK, miNone);
        return;
    }
    hide();
    ShowChannelParams(row + 1, Kinds[row + 1], pos());
    show();
}

// Clearing Tag makes the next activation rebuild the list.
void TformChSel::FormClose(TCloseAction &) { Tag = 0; }
