/*
 * Builds and edits the item tree of one message. Free functions turn item data into display text
 * and typed text back into item bytes. TformMsgTreeCommon takes a message's name, data and
 * item_list from a WM_MSGTREE_SHOW record, owns that list, and rebuilds a QTreeWidget from it
 * whenever a view option changes, tagging each node with its item position. TformMsgTree adds an
 * edit row: a double click loads an item's value, Set encodes it and sends WM_ITEM_CHANGED to its
 * own handle, and handling that stores the bytes, reloads the message and list, refreshes the
 * owner panel and rebuilds.
 */
#include "s_msgtre.h"

#include "builders.h"
#include "dialogs.h"
#include "guimsg.h"
#include "s_lib.h"
#include "s_panel.h"
#include "sjis.h"
#include "tvxmsgtree.h"
#include "tvxplat.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

namespace {

// Data role holding each node's item position; the root holds -1.
const int kPosRole = Qt::UserRole + 1;
const int kCodeA = 64;
const int kCodeJ = 68;
const int kCodeBoolean = 36;
// At most this many leading characters of a boolean value are rewritten.
const int kBooleanScan = 4096;
// Upper bound on the height that Rebuild fits the window to.
const int kMaxHeight = 500;

// Text codes take a length-padded string; every other code goes through value strings.
bool IsText(int code) { return code == kCodeA || code == kCodeJ; }

// Eight bytes per byte of the largest message, with 8 as the floor when the API answers 0 or less;
// a maximum of 100 gives 800.
int LineBufferSize() {
    int n = API_get_max_msg_size() * 8;
    return n > 0 ? n : 8;
}

}  // namespace

// ---- Value texts -------------------------------------------------------------------

std::string ItemSizeLabel(int code, int lower, int upper) {
    // Counts are scaled by element length, and upper -1 means a fixed size. Lower 2, upper 5 and
    // length 4 give "[8..20] ".
    int el = API_get_item_len(code);
    char buf[64];
    if (upper == -1)
        snprintf(buf, sizeof buf, "[%d] ", lower * el);
    else
        snprintf(buf, sizeof buf, "[%d..%d] ", lower * el, upper * el);
    return buf;
}

std::string ItemValueText(int code, const unsigned char *data, int len, const char *sep, int size) {
    // A size below 1 gives an empty text without calling the API.
    if (size < 1)
        return std::string();
    std::vector<char> buf((size_t)size + 1, 0);
    if (IsText(code))
        API_get_a_item_value(code, data, len, buf.data(), size);
    else
        API_make_value_string(buf.data(), code, data, len, sep, size);
    // The last byte is forced to 0, so the text ends even if the API filled all size bytes.
    buf[(size_t)size] = 0;
    return buf.data();
}

std::vector<unsigned char> EncodeItemValue(const ItemEditInfo &item, const std::string &text) {
    // Text is cut to upper unless upper is -1, then padded with blanks to lower. With lower 4 and
    // upper 8, "ab" becomes "ab  " and "abcdefghij" becomes "abcdefgh".
    if (IsText(item.code)) {
        std::string t = text;
        if (item.upper != -1 && (int)t.size() > item.upper)
            t.resize((size_t)std::max(item.upper, 0));
        if ((int)t.size() < item.lower)
            t.append((size_t)(item.lower - (int)t.size()), ' ');
        // One extra byte leaves room for the API's terminator, which is then dropped by the
        // resize.
        std::vector<unsigned char> out(t.size() + 1, 0);
        API_edit_a_item_value(item.code, out.data(), (int)t.size(), t.c_str());
        out.resize(t.size());
        return out;
    }
    // Eight spare bytes past item.len are given to the API and trimmed off; a negative len counts
    // as 0.
    std::vector<unsigned char> out((size_t)std::max(item.len, 0) + 8, 0);
    API_set_item_data_blk(text.c_str(), out.data(), item.code, item.len);
    out.resize((size_t)std::max(item.len, 0));
    return out;
}

// ---- The common tree -----------------------------------------------------------------

TformMsgTreeCommon::TformMsgTreeCommon() {
    // One headerless column; every view option starts checked.
    TV = new QTreeWidget(this);
    TV->setHeaderHidden(true);
    TV->setColumnCount(1);
    menuFile = menuBar()->addMenu(FromSjis("ﾌｧｲﾙ(&F)"));
    menuExit = menuFile->addAction(FromSjis("閉じる(&X)"));
    menuView = menuBar()->addMenu(FromSjis("表示(&V)"));
    auto option = [this](const char *text) {
        QAction *a = menuView->addAction(FromSjis(text));
        a->setCheckable(true);
        a->setChecked(true);
        return a;
    };
    menuAll = option("全展開表示(&D)");
    menuName = option("ｱｲﾃﾑ名付き(&N)");
    menuArray = option("配列付き(&A)");
    menuTree = option("階層ﾚﾍﾞﾙ付き(&L)");
    menuValue = option("ﾃﾞｰﾀ値付き(&V)");
    menuItem = menuBar()->addAction(FromSjis("ｱｲﾃﾑ選択(&I)"));
    popupTV = new QMenu(this);
    menuShowPos = popupTV->addAction(FromSjis("位置表示(&P)"));
    menuRefSet = popupTV->addAction(FromSjis("ｱｲﾃﾑ値参照/設定(&S)"));
    // The popup opens at the clicked point, mapped from viewport to screen coordinates.
    TV->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TV, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { popupTV->exec(TV->viewport()->mapToGlobal(at)); });
    connect(TV, &QTreeWidget::itemClicked, this, [this] { TVClick(); });
    // Listening to current changes too keeps SelectedPos right when the selection moves by
    // keyboard.
    connect(TV, &QTreeWidget::currentItemChanged, this, [this] { TVClick(); });
    connect(menuExit, &QAction::triggered, this, [this] { close(); });
    connect(menuAll, &QAction::triggered, this, &TformMsgTreeCommon::menuAllClick);
    // Each view toggle rebuilds the tree keeping the window height.
    connect(menuName, &QAction::triggered, this, [this] { Rebuild(true); });
    for (QAction *a : {menuArray, menuTree, menuValue})
        connect(a, &QAction::triggered, this, [this] { Rebuild(true); });
    // NodeTexts keeps the text of the first kNodeTexts positions.
    NodeTexts.resize(kNodeTexts);
}

TformMsgTreeCommon::~TformMsgTreeCommon() { FreeList(); }

// List is nulled after freeing, so a later FreeList, as in the destructor after a close, frees
// nothing twice.
void TformMsgTreeCommon::FreeList() {
    if (List)
        API_free_item_list(List);
    List = nullptr;
}

// A null record is ignored. The previous list is freed before the new one is taken over, and the
// record's pointers are copied, not the record.
void TformMsgTreeCommon::TakeRecord(tvx_wparam wParam, tvx_lparam) {
    const msgtree_show *r = reinterpret_cast<const msgtree_show *>(wParam);
    if (!r)
        return;
    FreeList();
    MsgName = r->name ? r->name : "";
    Data = r->data;
    DataLen = (int)r->len;
    List = r->list;
    SetCaption(("メッセージ構造表示 - " + MsgName).c_str());
}

void TformMsgTreeCommon::StoreItemData(const unsigned char *data, int len) {
    // Tree positions count from 0 while this call takes SelectedPos + 1.
    API_put_a_item_data_by_pos(PrjId, 0, MsgName.c_str(), SelectedPos + 1, data, len);
    char name[72] = {};
    unsigned char *msg = nullptr;
    int msg_len = 0;
    // If the message cannot be re-read, Data and List stay as they were.
    if (API_get_a_msg(PrjId, MsgNo, name, &msg, &msg_len) != 0)
        return;
    Data = msg;
    DataLen = msg_len;
    item_list *list = nullptr;
    // The new list replaces the old only when the build succeeds; a failed build's list is freed.
    if (API_make_msg_item_list(PrjId, MsgName.c_str(), msg, msg_len, &list) == 0) {
        FreeList();
        List = list;
    } else if (list) {
        API_free_item_list(list);
    }
}

// Walks every node in order and returns the first whose position matches; nullptr when none does.
QTreeWidgetItem *TformMsgTreeCommon::NodeAt(int pos) const {
    QTreeWidgetItemIterator it(TV);
    for (; *it; ++it)
        if (NodePos(*it) == pos)
            return *it;
    return nullptr;
}

int TformMsgTreeCommon::NodePos(const QTreeWidgetItem *node) const {
    // A null node gives -1, the same as the root.
    return node ? node->data(0, kPosRole).toInt() : -1;
}

std::string TformMsgTreeCommon::NodeText(int pos) const {
    QTreeWidgetItem *n = NodeAt(pos);
    return n ? ToSjis(n->text(0)) : std::string();
}

void TformMsgTreeCommon::TVClick() {
    QTreeWidgetItem *n = TV->currentItem();
    // With no current item, SelectedPos keeps its last value.
    if (n)
        SelectedPos = NodePos(n);
}

// Expands or collapses every node, the root included.
void TformMsgTreeCommon::menuAllClick() {
    bool all = menuAll->isChecked();
    QTreeWidgetItemIterator it(TV);
    for (; *it; ++it)
        (*it)->setExpanded(all);
}

// Recursive, so positions come out in pre-order. A LIST holding a and b, followed by c, numbers
// LIST 0, a 1, b 2, c 3. NodeCount counts the nodes for the height fit, and one value buffer is
// shared by all nodes.
void TformMsgTreeCommon::addEntries(QTreeWidgetItem *parent, const item_list *list, int &counter,
                                    QTreeWidgetItem *&selected, std::vector<char> &value) {
    if (!list || !list->entries)
        return;
    for (int i = 0; i < list->qty; i++) {
        const item_list_entry &e = list->entries[i];
        NodeCount++;
        char caption[32] = {};
        API_make_item_caption(caption, e.code);
        std::string text = caption;
        bool isList = e.code == 0;
        if (menuArray->isChecked()) {
            char size[64];
            // A LIST shows its entry count; other items show scaled bounds, or one size when max
            // is -1 or 0. Min 1, max 10 and element length 2 give "[2..20]".
            if (isList)
                snprintf(size, sizeof size, "[%d]", e.len);
            else if (e.max != -1 && e.max != 0)
                snprintf(size, sizeof size, "[%d..%d]", e.min * e.elem_len, e.max * e.elem_len);
            else
                snprintf(size, sizeof size, "[%d]", e.min * e.elem_len);
            text += size;
        }
        if (!isList && menuName->isChecked())
            text += std::string(" ") + (e.name ? e.name : "");
        if (!isList && menuValue->isChecked()) {
            value[0] = 0;
            // value[0] is reset first, so a failed conversion shows an empty value rather than the
            // previous node's.
            API_make_value_string(value.data(), e.code, (const unsigned char *)e.sub, e.len, ", ", (int)value.size());
            text += " = \"" + std::string(value.data()) + "\"";
        }
        QTreeWidgetItem *node = new QTreeWidgetItem(parent, QStringList(FromSjis(text)));
        int pos = counter++;
        // Every node, shown or not in NodeTexts, carries its position for NodeAt and TVClick.
        node->setData(0, kPosRole, pos);
        // Positions past the table are shown, not kept.
        if (pos < kNodeTexts)
            NodeTexts[(size_t)pos] = text;
        if (pos == SelectedPos)
            selected = node;
        // For a LIST entry, sub points to the child item_list; for other entries it holds the
        // item's data.
        if (isList && e.len > 0) {
            addEntries(node, (const item_list *)e.sub, counter, selected, value);
            node->setExpanded(menuAll->isChecked());
        }
    }
}

void TformMsgTreeCommon::Rebuild(bool keepHeight) {
    // NodeCount starts at 1 to count the root added below.
    LineSize = LineBufferSize();
    NodeCount = 1;
    TV->clear();
    QTreeWidgetItem *root = new QTreeWidgetItem(TV, QStringList(FromSjis(MsgName)));
    root->setData(0, kPosRole, -1);
    int counter = 0;
    // SelectedPos -1 selects the root; otherwise the node with the same position is found during
    // the build.
    QTreeWidgetItem *selected = SelectedPos == -1 ? root : nullptr;
    std::vector<char> value((size_t)LineSize + 1, 0);
    addEntries(root, List, counter, selected, value);
    root->setExpanded(menuAll->isChecked());
    if (selected) {
        // Blocked so the selection change does not run TVClick in the middle of the rebuild.
        QSignalBlocker block(TV);
        TV->setCurrentItem(selected);
    }
    if (!keepHeight && FitHeight()) {
        // Twelve pixels per node plus frame. Ten nodes with a 60-pixel margin give 11 * 12 + 24 +
        // 60 + 1 = 217, capped at kMaxHeight.
        int h = std::min((NodeCount + 1) * 12 + 24 + treeMargin_ + 1, kMaxHeight);
        resize(width(), h);
    }
}

// ---- The tree of a run panel -------------------------------------------------------------

TformMsgTree::TformMsgTree() {
    QWidget *body = new QWidget(this);
    setCentralWidget(body);
    QVBoxLayout *v = new QVBoxLayout(body);
    v->setContentsMargins(4, 4, 4, 4);
    v->addWidget(TV, 1);
    v->addWidget(new QLabel(FromSjis("LIST以外のｱｲﾃﾑをﾀﾞﾌﾞﾙｸﾘｯｸすると"), body));
    v->addWidget(new QLabel(FromSjis("その値を変更できます。"), body));
    LAB_item = new QLabel(body);
    v->addWidget(LAB_item);
    QHBoxLayout *h = new QHBoxLayout;
    EDT_val = new QLineEdit(body);
    BTN_set = MakeButton(body, "設定");
    BTN_quit = MakeButton(body, "閉じる");
    h->addWidget(EDT_val, 1);
    h->addWidget(BTN_set);
    h->addWidget(BTN_quit);
    v->addLayout(h);
    // The menu bar's items keep their state and stay hidden here.
    menuBar()->hide();
    resize(360, 300);
    // Enter in the value box acts as Set.
    OnEnterKey(EDT_val, [this] { BTN_setClick(); });
    connect(TV, &QTreeWidget::itemDoubleClicked, this, [this] { TVDblClick(); });
    // The popup's reference/set entry does the same as a double click.
    connect(menuRefSet, &QAction::triggered, this, &TformMsgTree::TVDblClick);
    connect(BTN_set, &QPushButton::clicked, this, &TformMsgTree::BTN_setClick);
    connect(BTN_quit, &QPushButton::clicked, this, &TformMsgTree::BTN_quitClick);
}

// These two messages are routed to WndProc.
std::vector<uint32_t> TformMsgTree::HandledMessages() const { return {WM_MSGTREE_SHOW, WM_ITEM_CHANGED}; }

tvx_lresult TformMsgTree::WndProc(uint32_t message, tvx_wparam wParam, tvx_lparam lParam) {
    // A new record is built with the fitted height; a changed item keeps the height the user has.
    if (message == WM_MSGTREE_SHOW) {
        TakeRecord(wParam, lParam);
        Rebuild(false);
    } else if (message == WM_ITEM_CHANGED) {
        // wParam carries the encoded bytes and lParam their count, as BTN_setClick sends them.
        StoreItemData(reinterpret_cast<const unsigned char *>(wParam), (int)lParam);
        // The panel's send list is reloaded only when the owner is a TformPanel.
        if (TformPanel *panel = dynamic_cast<TformPanel *>(OwnerPanel))
            panel->LoadSendMsgList();
        Rebuild(true);
    }
    return 0;
}

void TformMsgTree::FormActivate() {
    // Everything below runs only when OpenOnce returns true, so reactivating an open tree keeps
    // its edit row.
    if (!OpenOnce())
        return;
    LineSize = LineBufferSize();
    LAB_item->clear();
    EDT_val->clear();
    // The height not taken by the tree is measured once here and added by Rebuild when it fits the
    // height.
    treeMargin_ = height() - TV->height();
    // Windows cascade by slot, and a negative slot counts as 0: slot 2 is placed at left 460 and
    // 40 pixels below the top.
    SetLeft(400 + 30 * std::max(Slot, 0));
    SetTop(GetWindowTop() + 20 * std::max(Slot, 0));
}

void TformMsgTree::TVDblClick() {
    // The root, at position -1, has no item to edit.
    if (SelectedPos == -1)
        return;
    std::vector<unsigned char> data((size_t)API_get_max_msg_size() + 1, 0);
    char name[32] = {};
    ItemEditInfo it;
    if (API_get_item_info_by_pos(PrjId, MsgNo, SelectedPos, &it.code, &it.len, &it.lower, &it.upper, data.data(),
                                 name) < 0) {
        MessageBoxSjis(this, "指定ｱｲﾃﾑの変更ができません。", nullptr, mbOK, miNone);
        return;
    }
    // Items with code 0 are LISTs, which hold other items instead of a value.
    if (it.code == 0) {
        MessageBoxSjis(this, "LISTｱｲﾃﾑは変更できません。", nullptr, mbOK, miNone);
        return;
    }
    char caption[32] = {};
    API_make_item_caption(caption, it.code);
    LAB_item->setText(FromSjis(std::string(caption) + ItemSizeLabel(it.code, it.lower, it.upper) + name));
    std::string value = ItemValueText(it.code, data.data(), it.len, ", ", LineSize);
    // The value goes into the box only when ConfirmLongItemText returns 0.
    if (ConfirmLongItemText(value) == 0)
        EDT_val->setText(FromSjis(value));
    // Item keeps the code and bounds that BTN_setClick encodes with.
    Item = it;
    EDT_val->setFocus();
}

void TformMsgTree::BTN_setClick() {
    std::string text = TrimBlanks(ToSjis(EDT_val->text()));
    // Text items pass unchecked; every other item needs a non-empty value.
    if (!IsText(Item.code)) {
        if (text.empty()) {
            MessageBoxSjis(this, "値を入力してください。", nullptr, mbOK, miNone);
            return;
        }
        // For boolean items, T and F of either case become 1 and 0, so "T, f" becomes "1, 0".
        if (Item.code == kCodeBoolean)
            for (size_t i = 0; i < text.size() && i < (size_t)kBooleanScan; i++) {
                if (text[i] == 'T' || text[i] == 't') text[i] = '1';
                else if (text[i] == 'F' || text[i] == 'f') text[i] = '0';
            }
        // The value has to start with a sign, a digit or x/X.
        char c = text[0];
        if (!(c == '+' || c == '-' || (c >= '0' && c <= '9') || c == 'x' || c == 'X')) {
            MessageBoxSjis(this, "入力ﾃﾞｰﾀが間違っています。", nullptr, mbOK, miNone);
            return;
        }
    }
    std::vector<unsigned char> data = EncodeItemValue(Item, text);
    // Sent to this form's own handle, so the store happens in WndProc.
    plat_send(Handle(), WM_ITEM_CHANGED, (tvx_wparam)data.data(), (tvx_lparam)data.size());
}

void TformMsgTree::BTN_quitClick() { close(); }

void TformMsgTree::FormClose(TCloseAction &Action) {
    FreeList();
    // The slot is given back so another tree can take its cascade position.
    if (formInfo)
        formInfo->FreeMsgTreeSlot(Slot);
    ClosedNow();
    // caFree asks for the form to be deleted once it closes.
    Action = caFree;
}
