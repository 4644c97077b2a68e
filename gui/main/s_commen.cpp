/*
 * Provides the note entry of the log window. An opening clears the memo and focuses it. Set writes
 * each memo line into the log as one Shift-JIS line and leaves the memo as it is. Clear empties
 * the memo, and Line appends a divider text that is written only on the next Set. The destructor
 * clears the global pointer when it points at this form.
 */
#include "s_commen.h"

#include "builders.h"
#include "s_lib.h"
#include "s_log.h"
#include "sjis.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TformComnt *formComnt = nullptr;

TformComnt::TformComnt() {
    SetCaption("処理履歴への注釈入力");
    setToolTip(FromSjis("ﾛｸﾞﾌｧｲﾙに挿入記録したいｺﾒﾝﾄをｷｰﾎﾞｰﾄﾞから入力して下さい。"));
    QWidget *body = new QWidget(this);
    QVBoxLayout *v = new QVBoxLayout(body);
    QGroupBox *group = new QGroupBox(FromSjis("入力欄"), body);
    QVBoxLayout *g = new QVBoxLayout(group);
    Memo1 = new QPlainTextEdit(group);
    UseViewFont(Memo1);
    g->addWidget(Memo1);
    v->addWidget(group);
    AddButtonRow(v, body,
                 {{&BTN_set, "確　定"}, {&BTN_close, "閉じる"}, {&BTN_clear, "消　去"}, {&BTN_line, "仕切り線"}},
                 raLeft);
    setCentralWidget(body);
    connect(BTN_set, &QPushButton::clicked, this, &TformComnt::BTN_setClick);
    connect(BTN_close, &QPushButton::clicked, this, [this] { close(); });
    connect(BTN_clear, &QPushButton::clicked, this, &TformComnt::BTN_clearClick);
    connect(BTN_line, &QPushButton::clicked, this, &TformComnt::BTN_lineClick);
    resize(480, 260);
    // The window size is fixed at this point.
    setFixedSize(size());  // resizing restores the size
}

// Clearing the pointer keeps other code from reaching a destroyed form through it.
TformComnt::~TformComnt() {
    if (formComnt == this)
        formComnt = nullptr;
}

// OpenOnce lets only the first activation of an opening clear the memo, so focus coming back keeps
// the text.
void TformComnt::FormActivate() {
    if (!OpenOnce())
        return;
    Memo1->clear();
    Memo1->setFocus();
}

// For example, "a\n\nb\n" splits into "a", "", "b", "" and writes three lines, the middle one
// empty. An empty memo splits into one empty string, which is dropped, so nothing is written.
void TformComnt::BTN_setClick() {
    QStringList lines = Memo1->toPlainText().split('\n');
    // The memo's last line break leaves no line of its own.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    for (const QString &l : lines)
        WriteLogLine(ToSjis(l).c_str());
}

void TformComnt::BTN_clearClick() { Memo1->clear(); }

void TformComnt::BTN_lineClick() {
    Memo1->appendPlainText(FromSjis("<---------------------------------------------------------->"));
}

// The form stays open until it is closed. Nothing is written when it closes.
void TformComnt::FormClose(TCloseAction &) { ClosedNow(); }
