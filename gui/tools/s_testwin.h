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
    // Frame beside frame: right of the panel, tops level (moved left where
    // the screen ends, as the base keeps every frame on it). The panel,
    // null when none is open.
    TformPanel *PlaceBesidePanel();

    // "CH-%d " + BaseCaption for the current channel.
    std::string ChannelCaption() const;

    static int HostFlagOfSide(int side) { return side == 0 ? 1 : 0; }

    // Opens the window from a run panel: the panel's menu item off, the
    // window owned by the panel and entered in its slot of TformInfo,
    // project id, channel and host flag from the panel, the main window's
    // Windows menu rebuilt, then shown.
    void ShowFromPanel(TformPanel *panel, TformBase *&slot, QAction *item);
};

#endif
