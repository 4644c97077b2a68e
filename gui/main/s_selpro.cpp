/*
 * Offers seven protocols for one channel. Each table row tells whether the SECS-I or the HSMS
 * change dialog handles it, and which mode and flags that dialog gets. OK hands those to the
 * chosen dialog and places both change dialogs at this form's position. It then hides this form
 * while the dialog runs modally, and closes it afterwards.
 */
#include "s_selpro.h"

#include "builders.h"
#include "s_cghsms.h"
#include "s_cgsecs.h"
#include "sjis.h"
#include "tvxcomm.h"

#include "radiogroup.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <string>

TformSelProt *formSelProt = nullptr;

namespace {

// The secs field picks the SECS-I dialog over the HSMS one. The flags are passed only to the HSMS
// dialog; HSF_GS marks the GS rows.
struct protocol_row {
    const char *caption;
    bool secs;
    int mode;
    int flags;
};
const protocol_row kRows[] = {
    {"SECS-I　Master", true, CH_SECS_MASTER, 0},
    {"SECS-I　Slave", true, CH_SECS_SLAVE, 0},
    {"HSMS-SS Passive", false, CH_HSMS_PASSIVE, 0},
    {"HSMS-SS Active", false, CH_HSMS_ACTIVE, 0},
    {"HSMS-SS Remote(Active)", false, CH_HSMS_REMOTE, 0},
    {"HSMS-GS Passive", false, CH_HSMS_PASSIVE, HSF_GS},
    {"HSMS-GS Active", false, CH_HSMS_ACTIVE, HSF_GS},
};

}  // namespace

TformSelProt::TformSelProt() {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QWidget *body = new QWidget(this);
    QVBoxLayout *v = new QVBoxLayout(body);
    RG = new TRadioGroup(body);
    RG->SetCaption("変更したいプロトコルを選択してください。");
    for (const protocol_row &r : kRows)
        RG->Add(r.caption);
    v->addWidget(RG);
    AddButtonRow(v, body, {{&BTN_ok, "確定"}, {&BTN_cancel, "ｷｬﾝｾﾙ"}});
    setCentralWidget(body);
    connect(BTN_ok, &QPushButton::clicked, this, &TformSelProt::BTN_okClick);
    connect(BTN_cancel, &QPushButton::clicked, this, &TformSelProt::BTN_cancelClick);
}

void TformSelProt::FormActivate() {
    // Rebuilt on every activation, so the channel set by the opener shows, e.g. "CH-3 - プロトコル変更".
    SetCaption(("CH-" + std::to_string(Channel) + " - プロトコル変更").c_str());
    OpenOnce();
}

void TformSelProt::BTN_okClick() {
    const int row = RG->ItemIndex();
    // Rejects no selection (-1) and any index past the table.
    if (row < 0 || row >= (int)(sizeof kRows / sizeof kRows[0]))
        return;
    const protocol_row &r = kRows[row];
    TformChParam *dialog;
    if (r.secs) {
        // For example, row 5 "HSMS-GS Passive" gives formChgHSMS CH_HSMS_PASSIVE with HSF_GS.
        formChgSECS->Mode = r.mode;
        dialog = formChgSECS;
    } else {
        formChgHSMS->Mode = r.mode;
        formChgHSMS->Flags = r.flags;
        dialog = formChgHSMS;
    }
    for (TformBase *f : {(TformBase *)formChgSECS, (TformBase *)formChgHSMS}) {
        f->SetLeft(pos().x());
        f->SetTop(pos().y());
    }
    dialog->Channel = Channel;
    // The form is hidden while the modal change dialog runs and shown again before it closes.
    hide();
    dialog->ShowModal();
    show();
    close();
}

void TformSelProt::BTN_cancelClick() { close(); }

void TformSelProt::FormClose(TCloseAction &) { ClosedNow(); }
