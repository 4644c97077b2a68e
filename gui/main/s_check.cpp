/*
 * Shows the check-list dialog for a program unit's request. SetupRequest fills a checkable list
 * from the request's items, taking each item's start state from a cell array. OK writes the rows'
 * states back into those same cells and then closes the dialog. Every close, by OK or by the
 * frame, replies to the request with PostValue and frees the form.
 */
#include "s_check.h"

#include "builders.h"
#include "s_select.h"
#include "sjis.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The margins and the minimum list width, in pixels.
const int kMargin = 8, kListWidth = 340;

}  // namespace

TformCheck::TformCheck() {
    SetCaption("チェック項目設定");
    QWidget *body = new QWidget(this);
    setCentralWidget(body);
    QVBoxLayout *v = new QVBoxLayout(body);
    v->setContentsMargins(kMargin, 6, kMargin, kMargin);
    v->setSpacing(2);
    Label1 = new QLabel(FromSjis("ﾁｪｯｸしたい項目をﾁｪｯｸして確定をｸﾘｯｸしてください。"), body);
    v->addWidget(Label1);
    LAB_title = new QLabel(body);
    LAB_title->setTextFormat(Qt::PlainText);
    v->addWidget(LAB_title);
    CLB = new QListWidget(body);
    CLB->setMinimumWidth(kListWidth);
    FitHeight(CLB, 8);
    v->addWidget(CLB);
    v->addSpacing(4);
    AddButtonRow(v, body, {{&BTN_ok, "確定"}});
    resize(minimumSizeHint());
    connect(BTN_ok, &QPushButton::clicked, this, &TformCheck::BTN_okClick);
    // Enter in the list or on the button is OK.
    OnEnterKey(CLB, [this] { BTN_okClick(); });
    OnEnterKey(BTN_ok, [this] { BTN_okClick(); });
}

void TformCheck::FormCreate() { SetFormStyle(fsStayOnTop); }

void TformCheck::FormActivate() { OpenOnce(); }

// Word 4 of the request is the prompt, and a null prompt shows an empty title. Word 7 is an int32
// array with one cell per item, where nonzero means checked; a null array leaves every row
// unchecked. PostValue goes back to -1 on each request.
void TformCheck::SetupRequest() {
    PostValue = -1;
    const char *prompt = (const char *)Request->w[4];
    LAB_title->setText(FromSjis(prompt ? prompt : ""));
    CLB->clear();
    std::vector<std::string> items = RequestItems(Request, UI_ITEM_MAX);
    int count = (int)items.size();
    const int32_t *cells = (const int32_t *)Request->w[7];
    for (int i = 0; i < count; i++) {
        QListWidgetItem *item = new QListWidgetItem(FromSjis(items[i]), CLB);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(cells && cells[i] ? Qt::Checked : Qt::Unchecked);
    }
    // The list is 16 pixels an item plus 8 high (more when a larger font
    // needs it) and the form follows it.
    FitHeight(CLB, count * 16 + 8);
    // The form shrinks or grows to the list's new height.
    resize(minimumSizeHint());
}

// Each row is written into its cell as 1 or 0. This happens only while the request is still
// unanswered and the cell array is not null. The reply itself comes from FormClose, which runs
// when the form closes.
void TformCheck::BTN_okClick() {
    if (Request && !Answered())
        if (int32_t *cells = (int32_t *)Request->w[7])
            for (int i = 0; i < CLB->count(); i++)
                cells[i] = CLB->item(i)->checkState() == Qt::Checked ? 1 : 0;
    close();
}

// Closed by its frame, the check cells stay as they came.
void TformCheck::FormClose(TCloseAction &Action) {
    // PostValue was set to -1 by SetupRequest. Once the reply is sent, the form is freed on close.
    if (Request)
        Reply((tvx_wparam)(intptr_t)PostValue);
    ClosedNow();
    Action = caFree;
}
