/*
 * Lets the user choose how commands are shown (two modes) and how properties are shown (three
 * modes) with two radio groups. cmd_mode_ and prop_mode_ hold the last confirmed choice. 確 定
 * copies the radios into them, and ｷｬﾝｾﾙ sets the radios back from them. SetViewModes sets both
 * the stored modes and the radios together.
 */
#include "s_cview.h"

#include "builders.h"
#include "dialogs.h"
#include "radiogroup.h"
#include "s_lib.h"
#include "sjis.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TformCmdView *formCmdView = nullptr;

TformCmdView::TformCmdView() {
    SetCaption("表示指定");
    QWidget *body = new QWidget(this);
    QVBoxLayout *v = new QVBoxLayout(body);
    RG1 = new TRadioGroup("ｺﾏﾝﾄﾞ表示指定", {"ｺﾏﾝﾄﾞ名", "ｺﾏﾝﾄﾞ・ﾀｲﾄﾙ"}, body);
    RG2 = new TRadioGroup("ﾌﾟﾛﾊﾟﾃｨ表示指定", {"ﾌﾟﾛﾊﾟﾃｨ名", "ﾌﾟﾛﾊﾟﾃｨ・ﾀｲﾄﾙ", "名前なし"}, body);
    QHBoxLayout *groups = new QHBoxLayout;
    groups->addWidget(RG1);
    groups->addWidget(RG2);
    v->addLayout(groups);
    AddButtonRow(v, body, {{&BTN_ok, "確 定"}, {&BTN_cancel, "ｷｬﾝｾﾙ"}});
    setCentralWidget(body);
    connect(BTN_ok, &QPushButton::clicked, this, &TformCmdView::BTN_okClick);
    connect(BTN_cancel, &QPushButton::clicked, this, &TformCmdView::BTN_cancelClick);
}

void TformCmdView::FormCreate() {
    SetFormStyle(GetFormStyleSetting());
    RG1->SetItemIndex(cvName);
    RG2->SetItemIndex(pvValuesOnly);
    adjustSize();
}

void TformCmdView::SetViewModes(TCmdViewMode cmd_mode, TPropViewMode prop_mode) {
    cmd_mode_ = cmd_mode;
    prop_mode_ = prop_mode;
    RG1->SetItemIndex(cmd_mode);
    RG2->SetItemIndex(prop_mode);
}

void TformCmdView::takeModes() {
    // The cast takes the radio index as the enum value, so the button order must match the mode
    // order.
    cmd_mode_ = static_cast<TCmdViewMode>(RG1->ItemIndex());
    prop_mode_ = static_cast<TPropViewMode>(RG2->ItemIndex());
}

void TformCmdView::FormOpen() {
    if (!OpenOnce())
        return;
    // Runs only when OpenOnce returns true.
    takeModes();
}

void TformCmdView::BTN_okClick() {
    takeModes();
    SetModalResult(mrOk);
    if (!IsModal())
        close();
}

void TformCmdView::BTN_cancelClick() {
    // Undoes any radio changes made since the last confirm or SetViewModes.
    RG1->SetItemIndex(cmd_mode_);
    RG2->SetItemIndex(prop_mode_);
    SetModalResult(mrCancel);
    if (!IsModal())
        close();
}

void TformCmdView::FormClose(TCloseAction &Action) {
    (void)Action;
    ClosedNow();
}
