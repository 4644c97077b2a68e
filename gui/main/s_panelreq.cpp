// The run panel: the engine's requests, manual sending, the send list and
// the transaction list.
#include "s_panel.h"

#include "dialogs.h"
#include "guimsg.h"
#include "s_lib.h"
#include "s_main.h"
#include "s_manif.h"
#include "s_report.h"
#include "sjis.h"
#include "tvxcomm.h"
#include "tvxmsgtree.h"
#include "tvxplat.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <cstring>

namespace {

// The size of the engine's name buffer in a kind-14 request: answer writes the chosen name into it
// with snprintf, so a longer name is cut to 255 characters plus the terminator.
const int kNameBuf = 256;  // the engine's name buffer of a kind-14 request

}  // namespace

// ---- Window messages ----------------------------------------------------------

tvx_lresult TformPanel::WndProc(uint32_t message, tvx_wparam wParam, tvx_lparam lParam) {
    // Every handled message, and every unknown one, returns 0; null pointers in a message's
    // parameters are either skipped or read as an empty text.
    switch (message) {
    case WM_FORM_SETUP:
        setupOnFormSetup();
        return 0;
    case WM_PRJ_CREATE:
        if (wParam)
            setupOnPrjCreate((prj_request *)wParam);
        return 0;
    case WM_EXEC_END:
        // The project has ended: run is enabled again, stop and send are disabled, the scenario
        // window gets 0, both blink timers stop, and StopPending is cleared.
        menuRun->setEnabled(true);
        menuStop->setEnabled(false);
        BTN_run->setEnabled(true);
        BTN_stop->setEnabled(false);
        NotifyScenarioWindow(0);
        BTN_send->setEnabled(false);
        ShowStoppedState();
        Timer1->stop();
        Timer3->stop();
        labState->setText(FromSjis(" 停止中 "));
        StopPending = 0;
        return 0;
    case WM_STOP_REQUEST:
        // A stop that closes the panel asks its test windows first: one
        // that keeps its changes keeps the project running. Those that
        // agreed close at once, while the project stops.
        if (lParam != 0 && !closeTestWindows())
            return 0;
        // The stop is made only when a run is on, as the enabled stop button shows. A closing stop
        // then sets CloseAfterStop and runs Timer2 every 200 ms, so the close follows from the
        // timer and not from this message.
        if (BTN_stop->isEnabled())
            menuStopClick();
        if (lParam != 0) {
            Timer2->setInterval(200);
            CloseAfterStop = 1;
            Timer2->start();
        }
        return 0;
    case WM_REPORT_FILE:
        // FirstRecord is the report's record number of the list's first line; LB1DblClick adds it
        // to a row's index.
        ReportFileName = wParam ? (const char *)wParam : "";
        FirstRecord = (int)lParam;
        return 0;
    case WM_PANEL_APPLY_FLAGS:
        ApplyChannelFlags();
        return 0;
    case WM_PANEL_LINE:
        AddMemoLine(wParam ? (const char *)wParam : "");
        return 0;
    case WM_MEMO_TEXT:
        AddMemoLine(lParam ? (const char *)lParam : "");
        return 0;
    case WM_T3_TIME:
        // A nonzero time pauses Timer1 and shows the time divided by 10 in status panel 2, so
        // wParam 2 with lParam 450 reads "CH-2 T3 time = 45". A zero time clears the panel and
        // restarts Timer1.
        if (lParam != 0) {
            Timer1->stop();
            setStatus(2, plat_format("CH-%d T3 time = ", (int)wParam) + std::to_string((long)lParam / 10));
        } else {
            Timer1->start();
            setStatus(2, "");
        }
        return 0;
    case WM_ENGINE_REQUEST:
        if (lParam)
            engineRequest((int)wParam, (ui_request *)lParam);
        return 0;
    case WM_COMM_TEST_DONE:
        // The driver cleared a fault that fired: the fault window reads it again.
        if (TformBase *w = testWindow(ToolKind::ProtocolTest))
            if (w->Tag == 1)
                plat_send(w->Handle(), WM_COMM_TEST_DONE, wParam, lParam);
        return 0;
    default:
        return 0;
    }
}

// ---- Engine requests -----------------------------------------------------------

void TformPanel::engineRequest(int kind, ui_request *r) {
    // Kind 13 sets the panel up for the run. It follows the engine's channel, builds the caption
    // from the name in w[5] (at most 400 characters) with the 1-based project id, and then matches
    // the manual send panel and the side items to the run.
    if (kind == 13) {
        followEngineChannel();
        if (r->w[5]) {
            char tail[600];
            snprintf(tail, sizeof tail, "Panel %.400s (prj=%d)", (const char *)r->w[5], PrjId + 1);
            setChannelCaption(tail);
        }
        UpdateTestWindowCaptions();
        // w[4] 0 wants the manual panel off and 1 wants it on; menuManPanClick toggles it, so it
        // is called only when the state differs.
        if ((r->w[4] == 0 && menuManPan->isChecked()) || (r->w[4] == 1 && !menuManPan->isChecked()))
            menuManPanClick();
        if (menuManPan->isChecked()) {
            // With the manual panel shown, side 0 ticks the host item and any other side ticks the
            // equipment item, each only when it is not already ticked.
            if (Side == 0 && !menuHost->isChecked())
                menuHostClick();
            else if (Side != 0 && menuHost->isChecked())
                menuEquipClick();
        }
        placeStateLabel(4);
        ShowChannelFlags();
        return;
    }
    // Kind 14 is a send request (w[4] 0) or a reply request (any other w[4]). Either one enables
    // the send button and tells the scenario window 1.
    if (kind == 14) {
        BTN_send->setEnabled(true);
        NotifyScenarioWindow(1);
        if (r->w[4] == 0) {
            // A newer request of one mode answers the one it replaces.
            if (PendingSend && PendingSend != r)
                answer(PendingSend, 0, nullptr);
            PendingSend = r;
            return;
        }
        // The replaced reply is declined and the list goes back to its saved row before the new
        // request saves the row again.
        if (PendingReply && PendingReply != r) {
            answer(PendingReply, 0, nullptr);
            LB2->setCurrentRow(SavedIndex);
        }
        PendingReply = r;
        // w[8] names the wanted reply. The first send-list entry that matches it, ignoring case,
        // is selected, and the previous row is kept in SavedIndex. Without a match the selection
        // and SavedIndex stay as they were.
        const char *want = (const char *)r->w[8];
        if (want && want[0]) {
            char name[kNameBuf];
            snprintf(name, sizeof name, "%s", want);
            for (int i = 0; i < SendCount; i++) {
                if (SameNoCase(entryName(SendList[i]).c_str(), name)) {
                    SavedIndex = LB2->currentRow();
                    LB2->setCurrentRow(i);
                    break;
                }
            }
        }
        BTN_reset->setEnabled(true);
        return;
    }
    // Kind 15 is a transaction line; other kinds are ignored.
    if (kind == 15)
        transactionLine(r);
}

// Writes the answer words and the name, then wakes the waiting unit and
// frees its broker slot. The record is the engine's: it may be gone once
// the answer is posted.
void TformPanel::answer(ui_request *&r, int flag, const char *name) {
    // The caller's pointer is cleared first, so a held request is answered only once; answering
    // null does nothing.
    ui_request *q = r;
    r = nullptr;
    if (!q)
        return;
    // The flag goes to *w[6] and *w[7] is zeroed. The project and unit are copied before the post
    // to the thread w[2] (message w[3]), because after the post the record must not be read.
    if (name && q->w[8]) {
        char *buf = (char *)q->w[8];
        snprintf(buf, kNameBuf, "%s", name);
    }
    if (q->w[6])
        *(int32_t *)q->w[6] = flag;
    if (q->w[7])
        *(int32_t *)q->w[7] = 0;
    int prj = (int)q->w[0], pu = (int)q->w[1];
    plat_post((tvx_thid)q->w[2], (uint32_t)q->w[3], 0, 0);
    // The manual-send interface window is told to cancel its entry for this project and unit.
    if (formManIf)
        plat_send(formManIf->Handle(), WM_MANIF_CANCEL, (tvx_wparam)prj, (tvx_lparam)pu);
}

void TformPanel::BTN_sendClick() {
    int i = LB2->currentRow();
    if (i < 0 || i >= SendCount) {
        MessageBoxSjis(this, "送信ﾒｯｾｰｼﾞを選択して下さい。", nullptr, mbOK, miNone);
        return;
    }
    std::string name = entryName(SendList[i]);
    // A held reply comes before a held send: one click answers only one of them, with flag 1 and
    // the selected entry's name.
    if (PendingReply) {
        answer(PendingReply, 1, name.c_str());
        BTN_reset->setEnabled(false);
        LB2->setCurrentRow(SavedIndex);
    } else if (PendingSend) {
        answer(PendingSend, 1, name.c_str());
    }
    // The button stays enabled while the other request is still held.
    BTN_send->setEnabled(PendingSend || PendingReply);
    NotifyScenarioWindow(1);
}

int TformPanel::SendMsgByName(const char *name) {
    // Test windows may send only while the send part shows and a send request is held. Reply
    // requests are never answered here. The result is 1 when a request was answered.
    bool visible = menuManPan->isChecked() || (!BTN_send->isHidden());
    if (!visible || !PendingSend || !name)
        return 0;
    answer(PendingSend, 1, name);
    return 1;
}

void TformPanel::BTN_resetClick() {
    if (!PendingReply)
        return;
    answer(PendingReply, 0, nullptr);
    LB2->setCurrentRow(SavedIndex);
    BTN_reset->setEnabled(false);
    BTN_send->setEnabled(PendingSend != nullptr);
    NotifyScenarioWindow(1);
}

// Both held requests are answered: a send request left held would keep
// its unit, and so the project, from ending.
void TformPanel::CancelPendingRequests() {
    // Each held request is declined with flag 0. A reply also restores the list row and disables
    // reset.
    if (PendingReply) {
        answer(PendingReply, 0, nullptr);
        LB2->setCurrentRow(SavedIndex);
        BTN_reset->setEnabled(false);
    }
    if (PendingSend)
        answer(PendingSend, 0, nullptr);
}

// This uses the last clicked row (SelectedIndex), not the current row.
std::string TformPanel::GetSelectedSendMsgName() const {
    if (SelectedIndex < 0 || SelectedIndex >= SendCount)
        return "";
    return entryName(SendList[SelectedIndex]);
}

// The send button is enabled by a kind-14 request and disabled at the project's end, or after a
// send with nothing left held.
bool TformPanel::LinkReady() const { return BTN_send->isEnabled(); }

void TformPanel::GetChannelAndSide(int &channel, int &side) const {
    channel = Channel;
    side = Side;
}

void TformPanel::TraceOut(const char *text) {
    if (menuMemoOnOff->isChecked())
        AddMemoLine(text);
}

void TformPanel::NotifyScenarioWindow(int flag) {
    if (TformBase *w = testWindow(ToolKind::Scenario))
        plat_send(w->Handle(), WM_SCHE_RUN_STATE, (tvx_wparam)flag, (tvx_lparam)flag);
}

// ---- Send list ----------------------------------------------------------------

int TformPanel::LoadSendMsgList() {
    // Room for every message the core may list.
    if (!SendList)
        SendList = (msg_list_entry *)API_malloc((int)(sizeof(msg_list_entry) * MSG_LIST_MAX));
    // The list is read for channel argument 0 and the panel's side, and only while the project's
    // table entry exists. A negative result from the core counts as an empty list.
    SendCount = prj_tab[PrjId] ? API_get_msg_list_by_ch_side(PrjId, 0, Side, SendList) : 0;
    if (SendCount < 0)
        SendCount = 0;
    FillSendList();
    return SendCount;
}

void TformPanel::FillSendList() {
    LB2->clear();
    if (!SendList)
        return;
    for (int i = 0; i < SendCount; i++) {
        char line[128];
        // Entry 2 named ABC with stream 1 and function 3 reads " 3. ABC - (S1F3)"; the 128-byte
        // line cuts long names.
        snprintf(line, sizeof line, "%2d. %s - (S%dF%d)", i + 1, entryName(SendList[i]).c_str(), SendList[i].stream,
                 SendList[i].function);
        LB2->addItem(FromSjis(line));
    }
}

void TformPanel::LB2Click() { SelectedIndex = LB2->currentRow(); }

void TformPanel::LB2DblClick() {
    SelectedIndex = LB2->currentRow();
    int i = SelectedIndex;
    if (i < 0 || i >= SendCount)
        return;
    item_list *list = nullptr;
    std::string name = entryName(SendList[i]);
    // The item list is freed here when no tree window opens; otherwise it is handed to the tree
    // window with its record, and the name is cut to MSGTREE_NAME_MAX.
    API_make_msg_item_list(PrjId, name.c_str(), SendList[i].msg, SendList[i].msg_len, &list);
    int slot = formInfo ? formInfo->OpenMsgTree(this) : -1;
    if (slot < 0) {
        MessageBoxSjis(this, "メッセージ構造表示画面を作れません。", nullptr, mbOK, miNone);
        API_free_item_list(list);
        return;
    }
    // The tree window takes the list with WM_MSGTREE_SHOW (its own unit).
    std::string shown = name.substr(0, MSGTREE_NAME_MAX);
    msgtree_show rec = {0, shown.c_str(), SendList[i].msg, SendList[i].msg_len, list};
    TformSlotted *tree = formInfo->MsgTree(slot);
    // The tree window takes the panel's project and opener slot, and the entry's id as its message
    // number.
    tree->PrjId = PrjId;
    tree->OpenerSlot = OpenerSlot;
    tree->MsgNo = (int)SendList[i].id;
    tree->show();
    plat_send(tree->Handle(), WM_MSGTREE_SHOW, (tvx_wparam)&rec, 0);
}

void TformPanel::menuListStructClick() {
    if (LB2->currentRow() < 0) {
        MessageBoxSjis(this, "送信ﾒｯｾｰｼﾞを選択して下さい。", nullptr, mbOK, miNone);
        return;
    }
    LB2DblClick();
}

void TformPanel::menuListItemClick() {
    int i = LB2->currentRow();
    if (i < 0 || i >= SendCount) {
        MessageBoxSjis(this, "送信ﾒｯｾｰｼﾞを選択して下さい。", nullptr, mbOK, miNone);
        return;
    }
    std::string name = entryName(SendList[i]);
    // The item editor opens only for a message that has at least one data item.
    if (API_get_item_qty(PrjId, name.c_str()) <= 0) {
        MessageBoxSjis(this, "選択されているﾒｯｾｰｼﾞにはﾃﾞｰﾀｱｲﾃﾑはありません。", nullptr, mbOK, miNone);
        return;
    }
    // Owned by this panel: its close closes the editor too.
    if (formInfo && formInfo->ItemEditorWindow)
        formInfo->ItemEditorWindow(PrjId, this, name);
}

// ---- Transaction list -----------------------------------------------------------

void TformPanel::transactionLine(ui_request *r) {
    // While the transaction item is unticked, lines are neither listed nor counted, so row numbers
    // do not move.
    if (!menuTrans->isChecked())
        return;
    char line[128];
    int n = (int)r->w[4], s = (int)r->w[6], f = (int)r->w[7];
    // w[5] 0 is a received message drawn leftward, for example "       <-3- S6F11"; any other
    // value is a sent one, " S1F1" padded by PadRight to 8 and then "-3->".
    if (r->w[5] == 0) {
        snprintf(line, sizeof line, "       <-%d- S%dF%d", n, s, f);
    } else {
        char head[64];
        snprintf(head, sizeof head, " S%dF%d", s, f);
        std::string t = PadRight(head, 8);
        snprintf(line, sizeof line, "%s-%d->", t.c_str(), n);
    }
    LB1->addItem(FromSjis(line));
    CountTransactionLine();
}

void TformPanel::CountTransactionLine() {
    // LinesCounted counts lines since the last clear, LinesShown the rows in the list, and
    // LinesDeleted the rows dropped from its top. At most kListMax rows are kept. From 28 rows on,
    // the view starts 22 rows above the end: at 101 lines the oldest row goes and row 78 becomes
    // the top.
    LinesCounted++;
    LinesShown++;
    int top = 0;
    if (LinesShown > kListMax) {
        delete LB1->takeItem(0);
        LinesDeleted++;
        LinesShown--;
        top = LinesShown - 22;
    } else if (LinesShown >= 28) {
        top = LinesShown - 22;
    }
    if (top >= 0 && top < LB1->count())
        LB1->scrollToItem(LB1->item(top), QAbstractItemView::PositionAtTop);
}

void TformPanel::menuClearClick() {
    // The clear moves FirstRecord past the cleared lines, so later rows still map to their report
    // records.
    FirstRecord += LinesCounted;
    LinesCounted = LinesDeleted = LinesShown = 0;
    LB1->clear();
}

void TformPanel::LB1DblClick() {
    if (ReportFileName.empty()) {
        MessageBoxSjis(this, "ﾌｧｲﾙﾒﾆｭｰでﾚﾎﾟｰﾄﾌｧｲﾙ名を指定して下さい。", nullptr, mbOK, miNone);
        return;
    }
    // A list row is the line number since the clear plus the rows dropped: with 5 dropped and
    // FirstRecord 10, row 0 fetches record 15.
    int n = LB1->currentRow() + LinesDeleted;
    if (LB1->currentRow() < 0 || n < LinesDeleted || n >= LinesCounted)
        return;
    std::string extract = ReportFileName;
    // The record goes to the report's name with its extension replaced by ".$ep", so "run/rep.log"
    // gives "run/rep.$ep". A dot that lies only in a folder name is kept, so "a.b/rep" gives
    // "a.b/rep.$ep".
    size_t slash = extract.find_last_of("/\\");
    size_t dot = extract.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        extract.resize(dot);
    extract += ".$ep";
    // A result of -1 means the record could not be fetched, and no viewer opens.
    if (XAPI_fetch_specified_rec(PrjId, ReportFileName.c_str(), extract.c_str(), n + FirstRecord) == -1) {
        MessageBoxSjis(this, "指定されたﾄﾗﾝｻﾞｸｼｮﾝを開くことができませんでした。", nullptr, mbOK, miNone);
        return;
    }
    OpenReportViewer(extract, Handle());
}
