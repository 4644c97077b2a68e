#include "s_check.h"

#include "builders.h"
#include "s_select.h"
#include "sjis.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace {

const int kMargin = 8, kTop = 44, kButtonHeight = 25;

}  // namespace

TformCheck::TformCheck() {
    SetCaption("チェック項目設定");
    QWidget *body = new QWidget(this);
    setCentralWidget(body);
    Label1 = new QLabel(FromSjis("ﾁｪｯｸしたい項目をﾁｪｯｸして確定をｸﾘｯｸしてください。"), body);
    Label1->setGeometry(kMargin, 6, 340, 16);
    LAB_title = new QLabel(body);
    LAB_title->setGeometry(kMargin, 24, 340, 16);
    LAB_title->setTextFormat(Qt::PlainText);
    CLB = new QListWidget(body);
    CLB->setGeometry(kMargin, kTop, 340, 8);
    BTN_ok = new QPushButton(FromSjis("確定"), body);
    BTN_ok->setGeometry(kMargin + 265, kTop + 8 + 6, 75, kButtonHeight);
    resize(340 + 2 * kMargin, kTop + 8 + 6 + kButtonHeight + kMargin);
    connect(BTN_ok, &QPushButton::clicked, this, &TformCheck::BTN_okClick);
    // Enter in the list or on the button is OK.
    OnEnterKey(CLB, [this] { BTN_okClick(); });
    OnEnterKey(BTN_ok, [this] { BTN_okClick(); });
}

void TformCheck::FormCreate() { SetFormStyle(fsStayOnTop); }

void TformCheck::FormActivate() { OpenOnce(); }

void TformCheck::SetupRequest() {
    PostValue = -1;
    const char *prompt = (const char *)Request->w[4];
    LAB_title->setText(FromSjis(prompt ? prompt : ""));
    CLB->clear();
    std::vector<std::string> items = RequestItems(Request, UI_ITEM_MAX);
    int count = (int)items.size();
    int extra = height() - CLB->height();
    CLB->resize(CLB->width(), count * 16 + 8);
    resize(width(), CLB->height() + extra);
    BTN_ok->move(BTN_ok->x(), CLB->y() + CLB->height() + 6);
    const int32_t *cells = (const int32_t *)Request->w[7];
    for (int i = 0; i < count; i++) {
        QListWidgetItem *item = new QListWidgetItem(FromSjis(items[i]), CLB);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(cells && cells[i] ? Qt::Checked : Qt::Unchecked);
    }
}

void TformCheck::BTN_okClick() {
    if (Request && !Answered())
        if (int32_t *cells = (int32_t *)Request->w[7])
            for (int i = 0; i < CLB->count(); i++)
                cells[i] = CLB->item(i)->checkState() == Qt::Checked ? 1 : 0;
    close();
}

// Closed by its frame, the check cells stay as they came.
void TformCheck::FormClose(TCloseAction &Action) {
    if (Request)
        Reply((tvx_wparam)(intptr_t)PostValue);
    ClosedNow();
    Action = caFree;
}
