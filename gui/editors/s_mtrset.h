// The item tree picker: the items of a prototype message as a tree; a
// double-click (or "ｱｲﾃﾑ選択") reports the pick to the window that asked,
// which reads it with GetSelection while the message is still held. The
// report is WM_PROP_ITEM, sent synchronously before the picker closes; an
// asker whose window has gone gets nothing.
#ifndef S_MTRSET_H
#define S_MTRSET_H

#include "s_msgtre.h"

class TformMsgTreeSet : public TformMsgTreeCommon {
    Q_OBJECT
public:
    static const int kPickNameSize = 21;

    TformMsgTreeSet();

    tvx_hwnd Requester = nullptr;
    // The last pick.
    char PickName[kPickNameSize] = {};
    int PickCode = -1, PickElemSize = 0, PickLen = 0, PickUpper = -1, PickLower = 0;

    // Refreshes the pick from the selected node; copies the trimmed item
    // name (name: kPickNameSize bytes at least) and the rest (each may be
    // null). The format code, or -1 when no item node is selected.
    int GetSelection(char *name, int *code, int *elem_size, int *data_len, int *upper, int *lower);
    int SelectedPos() const;

    void TVDblClick();
    void menuItemClick();
    void menuShowPosClick();

protected:
    void FormCreate() override;
    void FormActivate() override;
    void FormClose(TCloseAction &Action) override;
    tvx_lresult WndProc(uint32_t message, tvx_wparam wParam, tvx_lparam lParam) override;
    std::vector<uint32_t> HandledMessages() const override;

private:
    void refreshPick();
};

extern TformMsgTreeSet *formMsgTreeSet;

#endif
