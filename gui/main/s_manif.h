// The operator-dialog broker: a hidden form to which the engine's program
// units send their requests (WM_MANIF_REQ). It books them in 64 slots and
// passes the run-panel kinds (13 title and send part, 14 send or reply
// request, 15 transaction line) to the project's run panel.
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
    void FreeRequest(int slot);
    // Closes the dialogs of every slot of the project and frees the slots.
    void CancelOwnerRequests(int prj);
    void SetDialogsStyle(int style);
    const Slot &SlotAt(int slot) const { return slots_[slot]; }
    int SlotsInUse() const;

    // A kind-14 request nobody will take: flag 0, second word 0, answered.
    static void AnswerNothing(ui_request *r);

protected:
    tvx_lresult WndProc(uint32_t message, tvx_wparam wParam, tvx_lparam lParam) override;
    std::vector<uint32_t> HandledMessages() const override;

private:
    void request(int kind, ui_request *r);
    void panelRequest14(ui_request *r);
    Slot slots_[kSlots];
};

extern TformManIf *formManIf;

#endif
