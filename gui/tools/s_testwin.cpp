/*
 * Binds a test window to the run panel of its project. The panel's channel and side set the
 * caption and the host flag. ShowFromPanel claims the panel's menu item, the TformInfo slot and
 * the ownership, and releasePanel hands all three back. The Closed signal and the destructor both
 * call releasePanel, and holding_ makes the release run at most once.
 */
#include "s_testwin.h"

#include "s_info.h"
#include "s_main.h"

#include <cstdio>

TformTestWin::TformTestWin(QWidget *parent) : TformBase(parent) {
    connect(this, &TformBase::Closed, this, [this] { releasePanel(); });
}

TformTestWin::~TformTestWin() { releasePanel(); }

void TformTestWin::SetContext(int prj, int channel, int side) {
    PrjId = prj;
    Channel = channel;
    HostFlag = HostFlagOfSide(side);
}

std::string TformTestWin::ChannelCaption() const {
    char head[32];
    snprintf(head, sizeof head, "CH-%d ", Channel);
    return head + BaseCaption;
}

void TformTestWin::SetChannel(int ch) {
    Channel = ch;
    SetCaption(ChannelCaption().c_str());
}

TestHost *TformTestWin::Host() const {
    // The panel is looked up through TformInfo on every call, so a closed panel, or one that is
    // not a TestHost, gives null.
    return formInfo ? dynamic_cast<TestHost *>(formInfo->Panel(PrjId)) : nullptr;
}

TformBase *TformTestWin::PanelWindow() const {
    TestHost *host = Host();
    return host ? host->HostWindow() : nullptr;
}

bool TformTestWin::RefreshFromPanel() {
    TestHost *host = Host();
    if (!host)
        return false;
    int ch = 0, side = 0;
    host->GetChannelAndSide(ch, side);
    HostFlag = HostFlagOfSide(side);
    // Channel is overwritten either way; only the result tells the caller whether the caption
    // needs redoing.
    bool changed = ch != Channel;
    Channel = ch;
    return changed;
}

TformBase *TformTestWin::PlaceBesidePanel() {
    TformBase *p = PanelWindow();
    if (p) {
        const QRect f = p->frameGeometry();
        SetLeft(f.x() + f.width());
        SetTop(f.y());
    }
    return p;
}

void TformTestWin::ShowFromPanel(TestHost &panel, ToolKind kind) {
    kind_ = kind;
    holding_ = true;
    panel.TakeTestItem(kind);
    TformBase *owner = panel.HostWindow();
    setParent(owner, windowFlags() | Qt::Window);
    int ch = 0, side = 0;
    panel.GetChannelAndSide(ch, side);
    SetContext(panel.HostPrjId(), ch, side);
    if (formInfo) {
        formInfo->SetTestWindow(PrjId, kind, this);
        formInfo->AddOwnedWindow(owner->Handle(), this);
    }
    if (formMain)
        formMain->RebuildWindowsMenu();
    show();
}

void TformTestWin::releasePanel() {
    if (!holding_)
        return;
    holding_ = false;
    if (formInfo) {
        // The slot is cleared only while it still names this window, so a newer window of the same
        // kind keeps its entry.
        if (formInfo->TestWindow(PrjId, kind_) == this)
            formInfo->SetTestWindow(PrjId, kind_, nullptr);
        formInfo->RemoveOwnedWindow(this);
    }
    if (TestHost *host = Host())
        host->ReleaseTestItem(kind_);
}
