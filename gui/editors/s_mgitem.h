// The opener of the item tree picker.
#ifndef S_MGITEM_H
#define S_MGITEM_H

#include "formbase.h"

class TformMsgItem : public TformBase {
    Q_OBJECT
public:
    // Shows the items of the prototype message name (enclosing quotes
    // allowed) of project prj in the picker, which reports a pick to
    // requester as WM_PROP_ITEM. 0 when shown; -1 (box shown where the
    // name is undefined or unreadable) when not.
    static int ShowMsgTree(tvx_hwnd requester, int prj, const char *name);
};

extern TformMsgItem *formMsgItem;

#endif
