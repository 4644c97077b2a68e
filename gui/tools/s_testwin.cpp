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

TformBase **TestWindowSlot(TformPanel *panel, TTestSlot kind) {
    if (!panel || !formInfo || panel->PrjId < 0 || panel->PrjId >= TformInfo::kPanels)
        return nullptr;
    switch (kind) {
    case tsScenario: return &formInfo->Sche3[panel->PrjId];
    case tsSequence: return &formInfo->Seq2[panel->PrjId];
    case tsAging: return &formInfo->Aging[panel->PrjId];
    }
    return nullptr;
}

void ShowTestWindow(TformPanel *panel, TformBase **slot, QAction *item, TformTestWin *window) {
    if (item)
        item->setEnabled(false);
    window->setParent(panel, window->windowFlags() | Qt::Window);
    *slot = window;
    int ch = 0, side = 0;
    panel->GetChannelAndSide(ch, side);
    window->SetContext(panel->PrjId, ch, side);
    if (formMain)
        formMain->RebuildWindowsMenu();
    window->show();
}
