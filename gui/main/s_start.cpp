/*
 * Builds the easy menu from sixteen read-only line edits used as selectable items, in six boxes
 * with the last item below them. An event filter on each item turns clicks, double-clicks and keys
 * into Highlight and Choose. Highlight recolours one item and makes it current. Choose copies
 * Current into Choice and ends the form with OK. Choice ends as -1 when the form closes without
 * Choose.
 */
#include "s_start.h"

#include "builders.h"
#include "dialogs.h"
#include "sjis.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TformStart *formStart = nullptr;

namespace {

struct ItemText {
    const char *field;
    const char *text;
};

// Each field name becomes the item's object name, and the position in this table is the action
// number.
const ItemText kItemTexts[TformStart::kItems] = {
    {"EDT_start", " プロジェクトファイルを選択して開く"},
    {"EDT_restart", " 最近実行したプロジェクトを開き直す"},
    {"EDT_reg", " 実行プロジェクト登録表を使って開く"},
    {"EDT_conf", " 通信環境定義ファイルを変更する"},
    {"EDT_msg", " メッセージ定義ファイルを作成または変更する"},
    {"EDT_var", " 変数定義ファイルに変数を追加する"},
    {"EDT_chset", " 通信チャンネル情報を設定変更する"},
    {"EDT_auto", " メッセージファイルから自動作成し、実行する"},
    {"EDT_user", " ユーザが自分でプログラムを作成し、実行する"},
    {"EDT_edit", " プロジェクトファイルを選択し、編集する"},
    {"EDT_reedit", " 最近編集したプロジェクトを編集し直す"},
    {"EDT_lib", " シナリオライブラリの登録操作を行う"},
    {"EDT_report", " 通信レポートファイルを見る"},
    {"EDT_text", " テキストエディタを使う"},
    {"EDT_LogMsg", " ログファイルから通信メッセージ定義ファイルを作る"},
    {"EDT_help", " 操作の前にヘルプを見る"},
};

// The groups: caption and the first and last item index.
struct Group {
    const char *caption;
    int first, last;
};
// Items 11 to 14 close the last box, and item 15 (help) is added alone after the boxes.
const Group kGroups[] = {
    {"既存のプロジェクトを開いて実行する", 0, 2},
    {"　各種定義ファイルを変更する", 3, 5},
    {"チャンネル設定変更", 6, 6},
    {"プロジェクトの作成から始める", 7, 8},
    {"　既存のプロジェクトを編集する", 9, 10},
    {"その他の操作", 11, 14},
};

}  // namespace

TformStart::TformStart() {
    SetCaption("TALVEX  SECS/HSMSシミュレータ V-3.0");
    QWidget *body = new QWidget(this);
    QVBoxLayout *v = new QVBoxLayout(body);
    QLabel *header = new QLabel(FromSjis("簡単 メニュー"), body);
    QFont hf = header->font();
    hf.setPointSize(hf.pointSize() + 4);
    hf.setBold(true);
    header->setFont(hf);
    v->addWidget(header);
    v->addWidget(new QLabel(FromSjis("操作項目を選択して開始ボタンをクリックするか、"), body));
    v->addWidget(new QLabel(
        FromSjis("または、操作項目をダブルクリックしてください。　↓、↑、Enterキーも使用できます。"), body));

    for (int i = 0; i < kItems; i++) {
        Items[i] = new QLineEdit(FromSjis(kItemTexts[i].text), body);
        Items[i]->setObjectName(kItemTexts[i].field);
        Items[i]->setReadOnly(true);
        Items[i]->setCursor(Qt::ArrowCursor);
        Items[i]->installEventFilter(this);
        // Down and Tab cycle 0→1→…→15→0.
        next_[i] = i + 1 < kItems ? i + 1 : 0;
        prev_[i] = i > 0 ? i - 1 : kItems - 2;  // Up from the first goes to 14
    }
    for (const Group &g : kGroups) {
        QGroupBox *box = new QGroupBox(FromSjis(g.caption), body);
        QVBoxLayout *gv = new QVBoxLayout(box);
        for (int i = g.first; i <= g.last; i++)
            gv->addWidget(Items[i]);
        v->addWidget(box);
    }
    // The help item goes after the boxes, outside any group.
    v->addWidget(Items[kItems - 1]);

    AddButtonRow(v, body, {{&BTN_start, "開 始"}, {&BTN_quit, "閉じる"}});
    // With autoDefault, Enter on a focused button clicks it.
    BTN_start->setAutoDefault(true);
    BTN_quit->setAutoDefault(true);
    setCentralWidget(body);
    resize(460, 700);
    // The layout's minimum size is applied now rather than at the first
    // show: a resize then would make the position the client area's and
    // put the title bar above the screen.
    layout()->activate();
    // The form starts at the top-left corner of the screen.
    SetLeft(0);
    SetTop(0);

    connect(BTN_start, &QPushButton::clicked, this, &TformStart::BTN_startClick);
    connect(BTN_quit, &QPushButton::clicked, this, &TformStart::BTN_quitClick);
}

// An index outside 0..15 gives -1; the filter passes only indices from indexOf or Current.
int TformStart::NextIndex(int index) const { return index >= 0 && index < kItems ? next_[index] : -1; }

int TformStart::PrevIndex(int index) const { return index >= 0 && index < kItems ? prev_[index] : -1; }

int TformStart::indexOf(QObject *field) const {
    for (int i = 0; i < kItems; i++)
        if (Items[i] == field)
            return i;
    return -1;
}

void TformStart::Highlight(QLineEdit *field) {
    // The old item is restored before the lookup, so an unknown field leaves no item lit and
    // Current at -1.
    if (lit_) {
        lit_->setPalette(lit_palette_);
        lit_ = nullptr;
    }
    int index = indexOf(field);
    if (index < 0) {
        Current = -1;
        return;
    }
    lit_ = field;
    // The palette is saved before the change so the next Highlight can restore it. Base takes the
    // active highlight colour and the text turns white.
    lit_palette_ = field->palette();
    QPalette p = lit_palette_;
    p.setColor(QPalette::Base, p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Text, Qt::white);
    field->setPalette(p);
    field->setFocus();
    Current = index;
}

void TformStart::FormActivate() {
    if (!OpenOnce())
        return;
    // Each opening lights item 1, but the start button takes focus last, so Start or Enter there
    // picks item 1.
    Highlight(Items[1]);
    Chosen = -1;
    BTN_start->setFocus();
}

void TformStart::Choose() {
    // Chosen marks a real choice, so FormClose keeps Choice.
    Chosen = 1;
    Choice = Current;
    SetModalResult(mrOk);
    if (!IsModal())
        close();
}

void TformStart::BTN_startClick() { Choose(); }

void TformStart::BTN_quitClick() {
    Choice = -1;
    SetModalResult(mrCancel);
    if (!IsModal())
        close();
}

void TformStart::FormClose(TCloseAction &) {
    if (Chosen == -1)
        Choice = -1;
    ClosedNow();
}

bool TformStart::eventFilter(QObject *watched, QEvent *event) {
    // Events of objects other than the items go to the base filter.
    int index = indexOf(watched);
    if (index < 0)
        return TformBase::eventFilter(watched, event);
    switch (event->type()) {
    // The press is consumed, so the line edit never places a cursor or starts a selection.
    case QEvent::MouseButtonPress:
        Highlight(Items[index]);
        return true;
    case QEvent::MouseButtonDblClick:
        Highlight(Items[index]);
        Choose();
        return true;
    case QEvent::KeyPress: {
        // Tab moves as Down does, not along Qt's focus chain.
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: Choose(); break;
        case Qt::Key_Tab:
        // Without a current item, movement starts from the item that got the key. Every key press
        // is consumed, including the ones not listed.
        case Qt::Key_Down: Highlight(Items[NextIndex(Current < 0 ? index : Current)]); break;
        case Qt::Key_Up: Highlight(Items[PrevIndex(Current < 0 ? index : Current)]); break;
        default: break;
        }
        return true;
    }
    // Returning false lets the event go on without the base filter.
    case QEvent::ShortcutOverride:
        return false;
    default: return TformBase::eventFilter(watched, event);
    }
}
