#include "s_manif.h"

#include "dialogs.h"
#include "guimsg.h"
#include "s_info.h"
#include "s_lib.h"
#include "s_main.h"
#include "S_10Key.h"
#include "S_ANKey.h"
#include "s_check.h"
#include "s_mchsel.h"
#include "s_select.h"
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

void TformManIf::FreeRequest(int slot, const TformBase *dialog) {
    if (slot < 0 || slot >= kSlots)
        return;
    if (dialog && slots_[slot].form != dialog)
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
    case 1:
        OpenInputKeypad(r);
        break;
    case 2:
        openDialog(2, r, MakeForm<TformSelect>(), "    !!! Select : no more resource");
        break;
    case 3:
        openDialog(3, r, MakeForm<TformCheck>(), "    !!! Check : no more resource");
        break;
    case 11:
        OpenChannelSelect(r);
        break;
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
    case 16:
        AskYesNo(r);
        break;
    case 17:
        AskYesNoCancel(r);
        break;
    case 18:
        AskFileName(r);
        break;
    default:
        // Kinds 0, 4-10, 12 and above 18 are ignored.
        break;
    }
}

void TformManIf::reply(ui_request *r, tvx_wparam wParam) {
    plat_post((tvx_thid)r->w[2], (uint32_t)r->w[3], wParam, 0);
}

// Takes a slot for the dialog, shows it (its open-time part runs) and
// hands it the request. No free slot: the request is answered at once as
// cancelled (a text or check cells unchanged, no choice, channel 0), so
// its program unit does not wait for ever.
bool TformManIf::openDialog(int kind, ui_request *r, TformRequestDialog *dialog, const char *refused) {
    int slot = AllocRequest((int)r->w[0], (int)r->w[1], (tvx_thid)r->w[2], kind);
    if (slot < 0) {
        delete dialog;
        WriteLogLine(refused);
        int32_t *cell = (int32_t *)(kind == 2 ? r->w[7] : kind == 11 ? r->w[5] : 0);
        if (cell)
            *cell = kind == 2 ? -1 : 0;
        reply(r, kind == 2 ? (tvx_wparam)-1 : 0);
        return false;
    }
    slots_[slot].form = dialog;
    slots_[slot].dialog = dialog->Handle();
    SoundBeep(1, 1);
    dialog->show();
    plat_send(dialog->Handle(), WM_DIALOG_REQ, (tvx_wparam)slot, (tvx_lparam)r);
    return true;
}

// Kind 1: the keypad for the data type. A type without one (64-bit and
// boolean types, unknown ids) is answered at once, the text unchanged.
void TformManIf::OpenInputKeypad(ui_request *r) {
    int type = (int)r->w[5];
    TformKeypad *keypad = nullptr;
    if ((type >= DT_INT8 && type <= DT_UINT32) || type == DT_FLOAT || type == DT_DOUBLE)
        keypad = MakeForm<Tform10Key>();
    else if (type == DT_CHAR || type == DT_STRING || type == DT_STRLIST)
        keypad = MakeForm<TformANKey>();
    if (!keypad) {
        char line[80];
        snprintf(line, sizeof line, "    !!! Input : no keypad for data type %d", type);
        WriteLogLine(line);
        reply(r, 0);
        return;
    }
    openDialog(1, r, keypad, "    !!! Input : no more resource");
}

void TformManIf::OpenChannelSelect(ui_request *r) {
    openDialog(11, r, MakeForm<TformMifChSel>(), "    !!! Channel : no more resource");
}

// Kinds 16 and 17: a box without icon, the application title as caption.
void TformManIf::AskYesNo(ui_request *r) {
    SoundBeep(1, 1);
    int b = MessageBoxSjis(nullptr, (const char *)r->w[4], nullptr, mbYesNo, miNone);
    if (int32_t *cell = (int32_t *)r->w[5])
        *cell = b == mrYes ? 0 : 1;
    reply(r, 0);
}

void TformManIf::AskYesNoCancel(ui_request *r) {
    SoundBeep(1, 1);
    int b = MessageBoxSjis(nullptr, (const char *)r->w[4], nullptr, mbYesNoCancel, miNone);
    if (int32_t *cell = (int32_t *)r->w[5])
        *cell = b == mrYes ? 0 : b == mrNo ? 1 : 2;
    reply(r, 0);
}

// Kind 18: the open-file dialog in the home folder. The chosen path must
// fit the engine's name buffer; a longer one is refused (flag stays 1).
void TformManIf::AskFileName(ui_request *r) {
    WriteLogLine("do_fname req");
    int32_t *flag = (int32_t *)r->w[7];
    char *name = (char *)r->w[5];
    if (flag)
        *flag = 1;
    const char *filter = (const char *)r->w[6];
    if (!filter || !filter[0])
        filter = "All files(*.*)|*.*";
    std::string home = formMain ? formMain->HomeDir : std::string();
    std::string initial = name && name[0] ? AbsoluteFileName(home, name) : home;
    std::string path;
    // The request does not say whether the program reads or writes the
    // file (the report set-up asks for the file it writes): a new name is
    // taken, and the program sees for itself whether it exists.
    if (OpenFileDialog(nullptr, (const char *)r->w[4], filter, initial, path, OpenKind::MayBeNew) && name) {
        if (path.size() < UI_NAME_SIZE) {
            memcpy(name, path.c_str(), path.size() + 1);
            if (flag)
                *flag = 0;
        } else {
            MessageBoxSjis(nullptr, "ﾌｧｲﾙ名が長すぎます。(255ﾊﾞｲﾄまで)", nullptr, mbOK, miNone);
        }
    }
    reply(r, 0);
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

// ---- Request dialogs ------------------------------------------------------------

TformRequestDialog::TformRequestDialog() : TformBase(formManIf) {}

std::vector<uint32_t> TformRequestDialog::HandledMessages() const { return {WM_DIALOG_REQ, WM_MANIF_CANCEL}; }

tvx_lresult TformRequestDialog::WndProc(uint32_t message, tvx_wparam wParam, tvx_lparam lParam) {
    if (message == WM_DIALOG_REQ) {
        if (!lParam || Request)
            return 0;
        Slot = (int)wParam;
        Request = (ui_request *)lParam;
        SetupRequest();
        return 0;
    }
    if (message == WM_MANIF_CANCEL)
        CancelRequest();
    return 0;
}

void TformRequestDialog::Reply(tvx_wparam wParam) {
    if (answered_)
        return;
    answered_ = true;
    if (Request)
        plat_post((tvx_thid)Request->w[2], (uint32_t)Request->w[3], wParam, 0);
    if (formManIf)
        formManIf->FreeRequest(Slot, this);
}
