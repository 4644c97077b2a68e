// Message trees: one message of a project shown as the tree of its items.
// TformMsgTreeCommon builds the tree (node texts, positions, display
// options) and takes the message; TformMsgTree, opened from a run panel's
// send list, edits the value of one item; the item tree picker (s_mtrset,
// opened by TformMsgItem::ShowMsgTree) picks one.
//
// The run panel's tree and the item value editor (s_dedit, owned by the
// panel that opened it) write an edited value into the project's message and
// reload the panel's send list. Item writes hold the core's message lock
// (API_lock_msg_data), so an engine's send carries wholly old or wholly new
// values.
#ifndef S_MSGTRE_H
#define S_MSGTRE_H

#include "s_info.h"
#include "tvxcore.h"

#include <string>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// What a value editor knows of the item it edits.
struct ItemEditInfo {
    int code = 0;
    int len = 0;
    int lower = 0;
    int upper = -1;
};

// Value texts shared by the tree and the grid value editors.
// The size part of an item's label: "[n] " or "[lo..hi] " in bytes.
std::string ItemSizeLabel(int code, int lower, int upper);
// The value text of an item's data: the string of an "A"/"J" item, the
// elements joined by sep for the others; cut to size - 1 bytes.
std::string ItemValueText(int code, const unsigned char *data, int len, const char *sep, int size);
// Encodes a value text for the item: A/J cut to the upper count and
// padded to the lower one; others through the item encoder at the item's
// length. The encoded bytes.
std::vector<unsigned char> EncodeItemValue(const ItemEditInfo &item, const std::string &text);

class TformMsgTreeCommon : public TformSlotted {
    Q_OBJECT
public:
    static const int kNodeTexts = 131072;

    TformMsgTreeCommon();
    ~TformMsgTreeCommon() override;

    std::string MsgName;
    item_list *List = nullptr;
    const unsigned char *Data = nullptr;
    int DataLen = 0;
    int SelectedPos = 0;
    int NodeCount = 0;
    std::vector<std::string> NodeTexts;
    int LineSize = 0;

    QTreeWidget *TV;
    QMenu *menuFile, *menuView, *popupTV;
    QAction *menuExit, *menuAll, *menuName, *menuArray, *menuTree, *menuValue, *menuItem;
    QAction *menuShowPos, *menuRefSet;

    // Rebuilds the tree from the item list; keepHeight false fits the
    // window's height to the node count.
    void Rebuild(bool keepHeight);
    // The node of a position (-1 the root); null when none.
    QTreeWidgetItem *NodeAt(int pos) const;
    int NodePos(const QTreeWidgetItem *node) const;
    // The text of the node at a position (empty when none).
    std::string NodeText(int pos) const;
    void TVClick();
    void menuAllClick();
    void FreeList();

protected:
    // Takes the message of a WM_MSGTREE_SHOW record (the list now belongs
    // to this window); the caption names it.
    void TakeRecord(tvx_wparam wParam, tvx_lparam lParam);
    // WM_ITEM_CHANGED's common part: the item at the selected position
    // takes the data, the message is read back and its list rebuilt.
    void StoreItemData(const unsigned char *data, int len);
    virtual bool FitHeight() const { return false; }
    int treeMargin_ = 0;

private:
    void addEntries(QTreeWidgetItem *parent, const item_list *list, int &counter, QTreeWidgetItem *&selected,
                    std::vector<char> &value);
};

class TformMsgTree : public TformMsgTreeCommon {
    Q_OBJECT
public:
    TformMsgTree();

    QLabel *LAB_item;
    QLineEdit *EDT_val;
    QPushButton *BTN_set, *BTN_quit;
    ItemEditInfo Item;

    void TVDblClick();
    void BTN_setClick();
    void BTN_quitClick();

protected:
    void FormActivate() override;
    void FormClose(TCloseAction &Action) override;
    tvx_lresult WndProc(uint32_t message, tvx_wparam wParam, tvx_lparam lParam) override;
    std::vector<uint32_t> HandledMessages() const override;
    bool FitHeight() const override { return true; }
};

#endif
