/*
 * The modal data-type choice of the variable lists: radio button i stands for filter code
 * kSelTypeCodes[i]. FormOpen selects the button of Chosen, falling back to the first when none
 * matches. OK writes the selected button's code back, and a cancel leaves Chosen unchanged.
 * ChooseTypeBeside places the form beside its caller and returns Chosen.
 */
#include "s_seltyp.h"

#include "builders.h"
#include "dialogs.h"
#include "radiogroup.h"
#include "s_pick.h"

#include <QPushButton>
#include <QVBoxLayout>

TformSelType *formSelType = nullptr;

// The thirteenth code has no button, so a Chosen of vfUnlisted opens on the first button. Example:
// Chosen 11 (vfNumeric) selects button 1.
const int kSelTypeCodes[13] = {vfAll, vfNumeric, vfInteger, vfReal, vfString, vfInt8, vfInt16,
                                vfInt32, vfInt64, vfFloat, vfDouble, vfStrList, vfUnlisted};

TformSelType::TformSelType() {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    SetCaption("ﾃﾞｰﾀﾀｲﾌﾟ選択");
    QWidget *body = new QWidget(this);
    QVBoxLayout *v = new QVBoxLayout(body);
    RG = new TRadioGroup("", {"全て対象", "数 値", "整 数", "実 数", "文 字", "INT8, UINT8", "INT16, UINT16",
                              "INT32, UINT32", "INT64, UINT64", "FLOAT(32ﾋﾞｯﾄ)", "DOUBLE（64ﾋﾞｯﾄ)",
                              "STRLIST(文字列ﾘｽﾄ)"},
                         body);
    v->addWidget(RG);
    AddButtonRow(v, body, {{&BTN_ok, "確定"}, {&BTN_cancel, "ｷｬﾝｾﾙ"}});
    SetHint(BTN_ok, "選択を決定します。");
    SetHint(BTN_cancel, "操作をｷｬﾝｾﾙします。");
    setCentralWidget(body);
    connect(BTN_ok, &QPushButton::clicked, this, &TformSelType::BTN_okClick);
    connect(BTN_cancel, &QPushButton::clicked, this, &TformSelType::BTN_cancelClick);
}

void TformSelType::FormOpen() {
    // When OpenOnce returns false, nothing is reset.
    if (!OpenOnce())
        return;
    Saved = Chosen;
    int index = 0;
    for (int i = 0; i < kSelTypeButtons; i++)
        if (kSelTypeCodes[i] == Chosen) {
            index = i;
            break;
        }
    RG->SetItemIndex(index);
}

void TformSelType::FormClose(TCloseAction &) { ClosedNow(); }

void TformSelType::BTN_okClick() {
    int i = RG->ItemIndex();
    // With no valid selection (for example -1), Chosen keeps its value.
    if (i >= 0 && i < kSelTypeButtons)
        Chosen = kSelTypeCodes[i];
    if (IsModal())
        SetModalResult(mrOk);
    else
        close();
}

void TformSelType::BTN_cancelClick() {
    if (IsModal())
        SetModalResult(mrCancel);
    else
        close();
}

// Chosen is read whether the user confirmed or cancelled, since a cancel does not touch it.
// Example: a caller frame at x 100 and 300 wide puts the form's left edge at 400.
int ChooseTypeBeside(QWidget *caller, std::optional<int> start) {
    if (start)
        formSelType->Chosen = *start;
    const QRect frame = caller->frameGeometry();
    formSelType->SetLeft(frame.x() + frame.width());
    formSelType->SetTop(frame.y());
    formSelType->ShowModal();
    return formSelType->Chosen;
}
