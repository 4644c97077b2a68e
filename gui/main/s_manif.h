// The operator-dialog broker: a hidden form to which the engine's program
// units send their requests (WM_MANIF_REQ). It books them in 64 slots and
// passes the run-panel kinds (13 title and send part, 14 send or reply
// request, 15 transaction line) to the project's run panel; its request
// dialogs are the keypads (S_10Key, S_ANKey), s_select, s_check, s_mchsel
// and the operation console (s_consol).
//
// Every request is answered exactly once, the answer written before the
// post. What cannot be opened (a data type without a keypad, all 64 slots
// taken) is answered at once as cancelled, with a log line; a send or reply
// request that no running panel can take is answered at once with nothing
// chosen. A withdrawn request (WM_MANIF_CANCEL, a stop) closes a keypad as
// Cancel does; a dialog frees only its own slot. Answers stay inside the
// engine's buffers and never end on half a two-byte character. A stop closes
// the console when its project set it up and releases with -1 a button wait
// of its program units; a new wait releases the pending one.
#ifndef S_MANIF_H
#define S_MANIF_H

#include "formbase.h"
#include "tvxexec.h"

#include <QPointer>

class TformManIf : public TformBase {
    Q_OBJECT
public:
    static const int kSlots = 64;

    struct Slot {
        int kind = -1;               // -1 free
        int prj = 0;
        int pu = 0;
        tvx_hwnd dialog = nullptr;   // window of the dialog opened for it
        tvx_thid reply_thread = 0;
        QPointer<TformBase> form;
    };

    TformManIf();
    ~TformManIf() override;

    // Lowest free slot with its owner and kind; -1 when all are in use.
    int AllocRequest(int prj, int pu, tvx_thid reply_thread, int kind);
    // Frees the slot; given a dialog, only while the slot is still that
    // dialog's (a late close leaves a newer request's slot alone).
    void FreeRequest(int slot, const TformBase *dialog = nullptr);
    // Closes the dialogs of every slot of the project and frees the slots.
    void CancelOwnerRequests(int prj);
    void SetDialogsStyle(int style);
    const Slot &SlotAt(int slot) const { return slots_[slot]; }
    int SlotsInUse() const;

    // A kind-14 request nobody will take: flag 0, second word 0, answered.
    static void AnswerNothing(ui_request *r);

    // Request kinds handled here.
    void OpenInputKeypad(ui_request *r);
    void OpenChannelSelect(ui_request *r);
    void AskYesNo(ui_request *r);
    void AskYesNoCancel(ui_request *r);
    void AskFileName(ui_request *r);

protected:
    tvx_lresult WndProc(uint32_t message, tvx_wparam wParam, tvx_lparam lParam) override;
    std::vector<uint32_t> HandledMessages() const override;

private:
    void request(int kind, ui_request *r);
    void panelRequest14(ui_request *r);
    bool openDialog(int kind, ui_request *r, class TformRequestDialog *dialog, const char *refused);
    static void reply(ui_request *r, tvx_wparam wParam);
    Slot slots_[kSlots];
};

// A dialog that answers one operator request for the broker: created by
// it (owned by it), set up by WM_DIALOG_REQ, closed by WM_MANIF_CANCEL,
// answered once when it closes.
class TformRequestDialog : public TformBase {
    Q_OBJECT
public:
    TformRequestDialog();

    int Slot = -1;
    ui_request *Request = nullptr;

    // True once the answer has been posted (or there was nothing to answer).
    bool Answered() const { return answered_; }

protected:
    // WM_DIALOG_REQ: Slot and Request are stored; set the dialog up.
    virtual void SetupRequest() = 0;
    // WM_MANIF_CANCEL: the owner's request is withdrawn; close.
    virtual void CancelRequest() { close(); }
    // Posts TM_MANIF_REPLY with wParam to the waiting thread (the answer
    // is written before) and frees this dialog's slot; only once.
    void Reply(tvx_wparam wParam);

    tvx_lresult WndProc(uint32_t message, tvx_wparam wParam, tvx_lparam lParam) override;
    std::vector<uint32_t> HandledMessages() const override;

private:
    bool answered_ = false;
};

extern TformManIf *formManIf;

#endif
