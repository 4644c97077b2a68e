#include "s_manif.h"

#include "dialogs.h"
#include "guimsg.h"
#include "s_info.h"
#include "s_panel.h"
#include "tvxcore.h"
#include "tvxplat.h"

#include <cstdio>
#include <cstring>
#include <string>

TformManIf *formManIf = nullptr;

namespace {

// The run panel of a project (its slot is the project id).
TformPanel *panelOf(int prj) {
    return formInfo ? dynamic_cast<TformPanel *>(formInfo->Panel(prj)) : nullptr;
}

}  // namespace

TformManIf::TformManIf() {
    SetCaption("ユーザープログラム対話画面");
}

TformManIf::~TformManIf() {
    if (formManIf == this)
        formManIf = nullptr;
}

std::vector<uint32_t> TformManIf::HandledMessages() const { return {WM_MANIF_REQ, WM_MANIF_CANCEL}; }

int TformManIf::AllocRequest(int prj, int pu, tvx_thid reply_thread, int kind) {
    for (int i = 0; i < kSlots; i++) {
        Slot &s = slots_[i];
        if (s.kind != -1)
            continue;
        s.kind = kind;
        s.prj = prj;
        s.pu = pu;
        s.reply_thread = reply_thread;
        s.dialog = nullptr;
        s.form = nullptr;
        return i;
    }
    return -1;
}

void TformManIf::FreeRequest(int slot) {
    if (slot < 0 || slot >= kSlots)
        return;
    slots_[slot].dialog = nullptr;
    slots_[slot].form = nullptr;
    slots_[slot].kind = -1;
}

void TformManIf::CancelOwnerRequests(int prj) {
    for (int i = 0; i < kSlots; i++) {
        Slot &s = slots_[i];
        if (s.kind == -1 || s.prj != prj)
            continue;
        tvx_hwnd dialog = s.dialog;
        FreeRequest(i);
        if (dialog)
            plat_send(dialog, WM_MANIF_CANCEL, 0, 0);
    }
}

void TformManIf::SetDialogsStyle(int style) {
    for (Slot &s : slots_)
        if (s.dialog && s.form)
            s.form->SetFormStyle(style);
}

int TformManIf::SlotsInUse() const {
    int n = 0;
    for (const Slot &s : slots_)
        n += s.kind != -1;
    return n;
}

void TformManIf::AnswerNothing(ui_request *r) {
    if (r->w[6])
        *(int32_t *)r->w[6] = 0;
    if (r->w[7])
        *(int32_t *)r->w[7] = 0;
    plat_post((tvx_thid)r->w[2], (uint32_t)r->w[3], 0, 0);
}

tvx_lresult TformManIf::WndProc(uint32_t message, tvx_wparam wParam, tvx_lparam lParam) {
    if (message == WM_MANIF_REQ) {
        if (lParam)
            request((int)wParam, (ui_request *)lParam);
        return 0;
    }
    if (message == WM_MANIF_CANCEL) {
        for (int i = 0; i < kSlots; i++)
            if (slots_[i].kind != -1 && slots_[i].prj == (int)wParam && slots_[i].pu == (int)lParam)
                FreeRequest(i);
        return 0;
    }
    return 0;
}

void TformManIf::request(int kind, ui_request *r) {
    int prj = (int)r->w[0];
    switch (kind) {
    case 13: {
        QPointer<TformPanel> panel = panelOf(prj);
        if (panel)
            plat_send(panel->Handle(), WM_ENGINE_REQUEST, 13, (tvx_lparam)r);
        plat_post((tvx_thid)r->w[2], (uint32_t)r->w[3], 0, 0);
        break;
    }
    case 14:
        panelRequest14(r);
        break;
    case 15: {
        TformPanel *panel = panelOf(prj);
        if (panel)
            plat_send(panel->Handle(), WM_ENGINE_REQUEST, 15, (tvx_lparam)r);
        break;
    }
    default:
        // The dialog kinds come with their dialogs; others are ignored.
        break;
    }
}

// A send or reply request waits at the run panel. One that no panel will
// take (none, stopped or stopping, no free slot, an unknown mode) is
// answered at once with nothing chosen, so its program unit goes on.
void TformManIf::panelRequest14(ui_request *r) {
    int prj = (int)r->w[0], pu = (int)r->w[1];
    int mode = (int)r->w[4];
    QPointer<TformPanel> panel = panelOf(prj);
    if (!panel || !panel->AcceptsRequests() || (mode != 0 && mode != 1)) {
        AnswerNothing(r);
        return;
    }
    int slot = AllocRequest(prj, pu, (tvx_thid)r->w[2], 14);
    if (slot < 0) {
        AnswerNothing(r);
        return;
    }
    if (mode == 1) {
        char name[256] = "";
        API_get_project_name(prj, name);
        const char *notice = r->w[5] ? (const char *)r->w[5] : "";
        std::string text(strlen(name) + strlen(notice) + 32, '\0');
        snprintf(&text[0], text.size(), "ﾌﾟﾛｼﾞｪｸﾄ %s : %s", name, notice);
        MessageBoxSjis(nullptr, text.c_str(), nullptr, mbOK, miNone);
        // The box ran a loop of its own: the panel may have stopped or gone.
        if (!panel || !panel->AcceptsRequests()) {
            FreeRequest(slot);
            AnswerNothing(r);
            return;
        }
    }
    plat_send(panel->Handle(), WM_ENGINE_REQUEST, 14, (tvx_lparam)r);
}
