// The small base of the test windows that a run panel opens (protocol
// faults, scenario, sequence send and aging tests): the project id of the
// panel, its channel, the host flag and the window's own title, to which
// the channel is put in front ("CH-%d " + title). The window reaches its
// panel only through the panel's TestHost.
#ifndef S_TESTWIN_H
#define S_TESTWIN_H

#include "formbase.h"
#include "s_testhost.h"

#include <string>

class TformTestWin : public TformBase, public PanelTool {
    Q_OBJECT
public:
    explicit TformTestWin(QWidget *parent = nullptr);
    ~TformTestWin() override;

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
    TestHost *Host() const;
    // That panel's window (to place the window beside it), null when none.
    TformBase *PanelWindow() const;
    // Channel and host flag read again from the panel; true when the
    // channel changed.
    bool RefreshFromPanel();
    // The panel's channel changed: the caption follows it.
    void PanelChannelChanged(int channel) override { SetChannel(channel); }
    // Frame beside frame: right of the panel, tops level (moved left where
    // the screen ends, as the base keeps every frame on it). The panel's
    // window, null when none is open.
    TformBase *PlaceBesidePanel();

    // "CH-%d " + BaseCaption for the current channel.
    std::string ChannelCaption() const;

    static int HostFlagOfSide(int side) { return side == 0 ? 1 : 0; }

    // Opens the window from a run panel: the panel's menu item of kind
    // taken, the window owned by the panel (destroyed with it, not kept
    // above it) and entered in the kind's slot of TformInfo, project id,
    // channel and host flag from the panel, the main window's Windows menu
    // rebuilt, then shown. The window gives the slot, the ownership and
    // the menu item back when it closes or is destroyed.
    void ShowFromPanel(TestHost &panel, ToolKind kind);

private:
    void releasePanel();
    ToolKind kind_ = ToolKind::ProtocolTest;
    bool holding_ = false;
};

#endif
