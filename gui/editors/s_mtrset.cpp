/*
 * Runs the item tree picker on the shared tree form. A WM_MSGTREE_SHOW record hands it a message
 * and rebuilds the tree, and WM_ITEM_CHANGED stores an item's data and rebuilds it, keeping the
 * window's height. A double-click or the item menu sends WM_PROP_ITEM to the asking window and
 * then closes. The asker calls GetSelection during that send, which reads the selected position's
 * item info from the core into the Pick fields. Closing frees the list and resets Tag, so the next
 * activation sets the position and line size again.
 */
#include "s_mtrset.h"

#include "guimsg.h"
#include "s_lib.h"
#include "sjis.h"
#include "tvxplat.h"

#include <QAction>
#include <QMenu>
#include <QTreeWidget>

#include <cstring>

TformMsgTreeSet *formMsgTreeSet = nullptr;

TformMsgTreeSet::TformMsgTreeSet() {
    SetCaption("メッセージ構造表示からの選択");
    setCentralWidget(TV);
    resize(360, 420);
    connect(TV, &QTreeWidget::itemDoubleClicked, this, [this] { TVDblClick(); });
    connect(menuItem, &QAction::triggered, this, &TformMsgTreeSet::menuItemClick);
    connect(menuShowPos, &QAction::triggered, this, &TformMsgTreeSet::menuShowPosClick);
}

std::vector<uint32_t> TformMsgTreeSet::HandledMessages() const { return {WM_MSGTREE_SHOW, WM_ITEM_CHANGED}; }

tvx_lresult TformMsgTreeSet::WndProc(uint32_t message, tvx_wparam wParam, tvx_lparam lParam) {
    if (message == WM_MSGTREE_SHOW) {
        TakeRecord(wParam, lParam);
        Rebuild(true);
    } else if (message == WM_ITEM_CHANGED) {
        // wParam carries the data pointer and lParam its length in bytes.
        StoreItemData(reinterpret_cast<const unsigned char *>(wParam), (int)lParam);
        Rebuild(true);
    }
    return 0;
}

void TformMsgTreeSet::FormCreate() { SetFormStyle(fsStayOnTop); }

void TformMsgTreeSet::FormActivate() {
    // Tag 1 marks a finished set-up; FormClose clears it, so each reopening runs this once.
    if (Tag == 1)
        return;
    Tag = 1;
    LineSize = API_get_max_msg_size() * 8;
    SetLeft(0);
    SetTop(18);
}

int TformMsgTreeSet::SelectedPos() const {
    QTreeWidgetItem *n = TV->currentItem();
    // -1 when no node is current.
    return n ? NodePos(n) : -1;
}

void TformMsgTreeSet::refreshPick() {
    int pos = SelectedPos();
    if (pos == -1)
        return;
    // Room for the largest message plus one byte, zero-filled.
    std::vector<unsigned char> data((size_t)API_get_max_msg_size() + 1, 0);
    char name[32] = {};
    int code = 0, len = 0, lower = 0, upper = -1;
    // A failing lookup leaves the last pick as it was.
    if (API_get_item_info_by_pos(PrjId, MsgNo, pos, &code, &len, &lower, &upper, data.data(), name) != 0)
        return;
    // Copies at most kPickNameSize - 1 bytes of the name and ends it, so PickName stays terminated
    // however long the core's name is.
    size_t n = strnlen(name, sizeof PickName - 1);
    memcpy(PickName, name, n);
    PickName[n] = 0;
    PickCode = code;
    PickElemSize = API_get_item_len(code);
    PickLen = len;
    PickUpper = upper;
    PickLower = lower;
}

int TformMsgTreeSet::GetSelection(char *name, int *code, int *elem_size, int *data_len, int *upper, int *lower) {
    if (SelectedPos() == -1)
        return -1;
    refreshPick();
    if (name)
        snprintf(name, kPickNameSize, "%s", TrimBlanks(PickName).c_str());
    if (code) *code = PickCode;
    if (elem_size) *elem_size = PickElemSize;
    if (data_len) *data_len = PickLen;
    if (upper) *upper = PickUpper;
    if (lower) *lower = PickLower;
    return PickCode;
}

void TformMsgTreeSet::TVDblClick() { menuItemClick(); }

void TformMsgTreeSet::menuItemClick() {
    // The asker reads the pick during the send, while the list is held.
    tvx_hwnd to = Requester;
    // Cleared before the send, so a repeated pick without a new request sends nothing.
    Requester = nullptr;
    if (to)
        plat_send(to, WM_PROP_ITEM, 0, 0);
    close();
}

void TformMsgTreeSet::menuShowPosClick() {
    QTreeWidgetItem *n = TV->currentItem();
    if (!n)
        return;
    int pos = NodePos(n);
    // Item positions index NodeTexts, -1 shows the message name, and any other position an empty
    // entry.
    std::string entry = pos >= 0 && pos < kNodeTexts ? NodeTexts[(size_t)pos] : pos == -1 ? MsgName : std::string();
    std::string line1 = "pos = " + std::to_string(pos) + " : " + entry;
    std::string line2 = "    pos = " + std::to_string(pos) + " : " + ToSjis(n->text(0));
    WriteLogLine(line1.c_str());
    WriteLogLine(line2.c_str());
}

void TformMsgTreeSet::FormClose(TCloseAction &Action) {
    FreeList();
    Tag = 0;
    Action = caHide;
}
