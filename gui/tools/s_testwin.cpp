#include "s_testwin.h"

#include "s_info.h"
#include "s_main.h"
#include "s_panel.h"

#include <QAction>

#include <cstdio>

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

TformPanel *TformTestWin::Panel() const {
    if (!formInfo || PrjId < 0 || PrjId >= TformInfo::kPanels)
        return nullptr;
    return dynamic_cast<TformPanel *>(formInfo->Panel(PrjId));
}

bool TformTestWin::RefreshFromPanel() {
    TformPanel *p = Panel();
    if (!p)
        return false;
    int ch = 0, side = 0;
    p->GetChannelAndSide(ch, side);
    HostFlag = HostFlagOfSide(side);
    bool changed = ch != Channel;
    Channel = ch;
    return changed;
}

TformPanel *TformTestWin::PlaceBesidePanel() {
    TformPanel *p = Panel();
    if (p) {
        const QRect f = p->frameGeometry();
        SetLeft(f.x() + f.width());
        SetTop(f.y());
    }
    return p;
}

void TformTestWin::ShowFromPanel(TformPanel *panel, TformBase *&slot, QAction *item) {
    item->setEnabled(false);
    setParent(panel, windowFlags() | Qt::Window);
    slot = this;
    int ch = 0, side = 0;
    panel->GetChannelAndSide(ch, side);
    SetContext(panel->PrjId, ch, side);
    if (formMain)
        formMain->RebuildWindowsMenu();
    show();
}
