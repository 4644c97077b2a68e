/*
 * Shows the items of a choose-one request as a radio group and answers with the 1-based number of
 * the chosen item. SetupRequest reads the prompt, the items and an optional in/out cell from the
 * request's words, then fills and sizes the group. The OK button or Enter stores the choice, also
 * in that cell, and closes the form. FormClose then replies with Choice, which stays -1 when the
 * form closes any other way.
 */
#include "s_select.h"

#include "builders.h"
#include "radiogroup.h"
#include "s_lib.h"
#include "sjis.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const int kMargin = 8, kListWidth = 320;

}  // namespace

// The count is clamped to 0..limit, so a count of -3 gives no items. A null array or a null entry
// gives an empty text, which keeps the item positions in place.
std::vector<std::string> RequestItems(const ui_request *r, int limit) {
    int count = (int)r->w[5];
    if (count < 0)
        count = 0;
    if (count > limit)
        count = limit;
    const intptr_t *texts = (const intptr_t *)r->w[6];
    std::vector<std::string> items;
    for (int i = 0; i < count; i++)
        items.push_back(texts && texts[i] ? (const char *)texts[i] : "");
    return items;
}

TformSelect::TformSelect() {
    SetCaption("項目選択");
    QWidget *body = new QWidget(this);
    setCentralWidget(body);
    QVBoxLayout *v = new QVBoxLayout(body);
    v->setContentsMargins(kMargin, 6, kMargin, kMargin + 2);
    Label1 = new QLabel(FromSjis("項目を１個選択して確定をｸﾘｯｸしてください。"), body);
    v->addWidget(Label1);
    RG = new TRadioGroup(body);
    RG->setMinimumWidth(kListWidth);
    v->addWidget(RG);
    AddButtonRow(v, body, {{&BTN_ok, "確定"}});
    resize(minimumSizeHint());
    connect(BTN_ok, &QPushButton::clicked, this, &TformSelect::BTN_okClick);
}

void TformSelect::FormCreate() { SetFormStyle(fsStayOnTop); }

void TformSelect::FormActivate() {
    if (!OpenOnce())
        return;
    Choice = -1;
}

void TformSelect::SetupRequest() {
    // Cleared so that an answer left from an earlier request is never replied to this one.
    Choice = -1;
    std::vector<std::string> items = RequestItems(Request, UI_ITEM_MAX);
    int count = (int)items.size();
    const char *prompt = (const char *)Request->w[4];
    RG->SetCaption(prompt ? prompt : "");
    RG->Clear();
    for (const std::string &item : items)
        RG->Add(item);
    // The group is 18 pixels an item plus 18 high (more when a larger font
    // needs it) and the form follows it.
    FitHeight(RG, count * 18 + 18);
    resize(minimumSizeHint());
    RG->SetItemIndex(0);
    // Word 7, when not null, holds a 1-based preselection on entry: 3 with five items selects the
    // third, and 0 or 6 keeps the first. It is then set to -1, so a close without OK leaves it at
    // none.
    int32_t *cell = (int32_t *)Request->w[7];
    if (cell) {
        if (*cell >= 1 && *cell <= count)
            RG->SetItemIndex(*cell - 1);
        *cell = -1;
    }
}

void TformSelect::BTN_okClick() {
    int row = RG->ItemIndex();
    // ItemIndex is 0-based, and the reply is 1-based: index 2 gives 3.
    Choice = row < 0 ? -1 : row + 1;
    // The cell is written only while the request is still unanswered.
    if (Request && !Answered())
        if (int32_t *cell = (int32_t *)Request->w[7])
            *cell = Choice;
    close();
}

void TformSelect::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        BTN_okClick();
        return;
    }
    TformRequestDialog::keyPressEvent(event);
}

// Closed by its frame (or a withdrawn request), the choice stays -1.
void TformSelect::FormClose(TCloseAction &Action) {
    if (Request)
        Reply((tvx_wparam)(intptr_t)Choice);
    ClosedNow();
    Action = caFree;
}
