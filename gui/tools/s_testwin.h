// The small base of the test windows that a run panel opens (scenario,
// sequence send and aging tests): the project id of the panel, its
// channel, the host flag and the window's own title, to which the channel
// is put in front ("CH-%d " + title).
#ifndef S_TESTWIN_H
#define S_TESTWIN_H

#include "formbase.h"

#include <string>

class QAction;
class TformPanel;

class TformTestWin : public TformBase {
    Q_OBJECT
public:
    using TformBase::TformBase;

    // Set by the opening panel before the window is shown.
    int PrjId = -1;
    int Channel = 0;
    // 1 when the panel's side is the host (side 0), else 0.
    int HostFlag = 0;
    // The window's own title, taken at creation ("シナリオ テスト").
    std::string BaseCaption;

    // Project id, channel and host flag from the panel's channel and side.
    virtual void SetContext(int prj, int channel, int side);
    // Channel := ch and caption "CH-%d " + BaseCaption.
    virtual void SetChannel(int ch);
    // The run panel of PrjId, null when none is open.
    TformPanel *Panel() const;
    // Channel and host flag read again from the panel; true when the
    // channel changed.
    bool RefreshFromPanel();

    // "CH-%d " + BaseCaption for the current channel.
    std::string ChannelCaption() const;

    static int HostFlagOfSide(int side) { return side == 0 ? 1 : 0; }
};

// The per-project entries of TformInfo that a panel's test windows take.
enum TTestSlot { tsScenario, tsSequence, tsAging };
// The entry of the panel's project, null without a panel or a valid id.
TformBase **TestWindowSlot(TformPanel *panel, TTestSlot kind);
// A panel's test window, once per project: when the entry is empty, the
// panel's menu item goes off, the window is made, owned by the panel,
// stored in the entry, given the panel's project, channel and side, the
// Windows menu is rebuilt and the window shown. Null when the entry holds
// a window already.
template <class T>
T *OpenTestWindow(TformPanel *panel, TTestSlot kind, QAction *item);
void ShowTestWindow(TformPanel *panel, TformBase **slot, QAction *item, TformTestWin *window);

template <class T>
T *OpenTestWindow(TformPanel *panel, TTestSlot kind, QAction *item) {
    TformBase **slot = TestWindowSlot(panel, kind);
    if (!slot || *slot)
        return nullptr;
    T *w;
    CreateForm(w);
    ShowTestWindow(panel, slot, item, w);
    return w;
}

#endif
