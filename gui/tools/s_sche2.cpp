/*
 * Implements the sequence send window. The constructor builds the menus, the buttons and a
 * nine-column grid, and hands file opening and saving to TFileDoc through LoadSchFile and
 * SaveSchFile. A run is started by BTN_contClick and moves one row at a time through ProcessRow.
 * ProcessRow either arms the row's trigger and waits for WM_TRIGGER_MET, or it loads Countdown
 * with the row's delay. Timer2 ticks every 100 ms; when Countdown reaches zero, Timer2Timer
 * follows a goto or sends the row, then steps to the next row. CurRow, CurCol, RunFlag,
 * TriggerWaiting and Countdown are shared by the buttons, both timers and WndProc. Timer1 flashes
 * the run button every 500 ms and refreshes the run buttons' enabled states.
 */
#include "s_sche2.h"

#include "builders.h"
#include "dialogs.h"
#include "guimsg.h"
#include "s_filedoc.h"
#include "s_info.h"
#include "s_lib.h"
#include "s_main.h"
#include "s_mgitem.h"
#include "s_msgdef.h"
#include "s_mtrset.h"
#include "s_vlib.h"
#include "sjis.h"
#include "strgrid.h"
#include "tvxcore.h"
#include "tvxexec.h"
#include "tvxplat.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Grid headings. Column 0 holds the row numbers and 1 the send message name. Column 2 is the
// trigger SxFy, 3 and 5 are item names, and 4 and 6 their values. Column 7 is the delay in seconds
// and 8 the note.
const char *const kHeader[TformSendSche2::kCols] = {"順番", " 送信ﾒｯｾｰｼﾞ名", "ﾄﾘｶﾞ-SxFy", "ｱｲﾃﾑ-1", "値",
                                                    "ｱｲﾃﾑ-2", "値", "遅延(sec)", " 注 釈"};
// Starting column widths in pixels. The constructor widens each one to fit its heading text plus
// 12.
const int kDesignWidths[TformSendSche2::kCols] = {31, 105, 65, 66, 64, 64, 62, 60, 108};
const char *const kSchFilter = "Auto sequence file(*.SCH)|*.sch";
// File kind handed to TFileDoc: the dialog filter, the default extension, the history file name
// and the title, followed by the settings that TFileDoc reads.
const FileDocKind kSchDoc = {kSchFilter, ".sch", "man_hist.his", "Auto Sequence Test File", 16, 14, 15, true};
const char *const kEndReached = "終端に達しました。";
const char *const kPointCell = "設定位置をﾎﾟｲﾝﾃｲﾝｸﾞしてください。";

// A row number or a delay: digits only, no sign, lo..hi.
bool wholeNumber(const std::string &text, int lo, int hi, int &value) {
    std::string t = TrimBlanks(text);
    return !t.empty() && isdigit((unsigned char)t[0]) && TextToInt(t, lo, hi, value);
}

}  // namespace

TformSendSche2::TformSendSche2() {
    BaseCaption = "シーケンス送信テスト";
    SetCaption(BaseCaption.c_str());

    QMenu *menuFile = menuBar()->addMenu(FromSjis("ﾌｧｲﾙ(&F)"));
    menuOpen = MakeMenuItem(menuFile, "開く(&O)", [this] { menuOpenClick(); });
    menuReopen = MakeMenuItem(menuFile, "開きなおす(&R)", [this] { menuReopenClick(); });
    menuSave = MakeMenuItem(menuFile, "保存(&S)", [this] { menuSaveClick(); });
    menuSaveAs = MakeMenuItem(menuFile, "新規保存(&N)", [this] { menuSaveAsClick(); });

    QWidget *body = new QWidget(this);
    QVBoxLayout *v = new QVBoxLayout(body);
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(4);

    QGridLayout *names = new QGridLayout;
    names->addWidget(MakeLabel(body, "ﾃｽﾄﾌｧｲﾙ名"), 0, 0);
    EDT_file = MakeEdit(body);
    // TFileDoc owns the open, save and history dialogs, and calls back into this window to read or
    // write the grid.
    Doc.reset(new TFileDoc(this, EDT_file, kSchDoc));
    Doc->Load = [this](const std::string &path) { return LoadSchFile(path); };
    Doc->Store = [this](const std::string &path) { return SaveSchFile(path); };
    names->addWidget(EDT_file, 0, 1);
    names->addWidget(MakeLabel(body, "受信ﾄﾘｶﾞｰﾒｯｾｰｼﾞ名"), 1, 0);
    EDT_rmsg = MakeEdit(body);
    names->addWidget(EDT_rmsg, 1, 1);
    v->addLayout(names);

    QGridLayout *buttons = new QGridLayout;
    QGroupBox *gbRun = new QGroupBox(FromSjis("送信実行"), body);
    QHBoxLayout *hr = new QHBoxLayout(gbRun);
    BTN_Single = MakeButton(gbRun, "送信");
    BTN_next = MakeButton(gbRun, "次送信");
    BTN_cont = MakeButton(gbRun, "連続実行");
    for (QPushButton *b : {BTN_Single, BTN_next, BTN_cont})
        hr->addWidget(b);
    buttons->addWidget(gbRun, 0, 0);
    QGroupBox *gbEdit = new QGroupBox(FromSjis("送信ﾒｯｾｰｼﾞ編集"), body);
    QHBoxLayout *he = new QHBoxLayout(gbEdit);
    BTN_add = MakeButton(gbEdit, "追加");
    BTN_ins = MakeButton(gbEdit, "挿入");
    BTN_rep = MakeButton(gbEdit, "置換");
    BTN_del = MakeButton(gbEdit, "削除");
    for (QPushButton *b : {BTN_add, BTN_ins, BTN_rep, BTN_del})
        he->addWidget(b);
    buttons->addWidget(gbEdit, 0, 1);
    QGroupBox *gbTrig = new QGroupBox(FromSjis("ﾄﾘｶﾞﾒｯｾｰｼﾞ設定"), body);
    QHBoxLayout *ht = new QHBoxLayout(gbTrig);
    BTN_sxfy = MakeButton(gbTrig, "ﾄﾘｶﾞｰSxFx選択");
    btnItem1 = MakeButton(gbTrig, "ﾄﾘｶﾞｰITEM選択");
    ht->addWidget(BTN_sxfy);
    ht->addWidget(btnItem1);
    buttons->addWidget(gbTrig, 1, 0);
    QHBoxLayout *side = new QHBoxLayout;
    BTN_reset = MakeButton(body, "ﾘｾｯﾄ");
    BTN_close = MakeButton(body, "閉じる");
    BTN_help = MakeButton(body, "？");
    side->addStretch();
    for (QPushButton *b : {BTN_reset, BTN_close, BTN_help})
        side->addWidget(b);
    buttons->addLayout(side, 1, 1, Qt::AlignBottom);
    v->addLayout(buttons);

    SG = new TStringGrid(body);
    SG->SetColCount(kCols);
    SG->SetFixedCols(1);
    SG->SetFixedRows(1);
    SG->SetEditorMode(true);
    // Typing edits a cell; a double-click opens the column's picker.
    SG->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    // Rows are the font height plus 4 pixels, but never less than 18.
    int rowH = fontMetrics().height() + 4;
    SG->SetDefaultRowHeight(std::max(18, rowH));
    for (int c = 0; c < kCols; c++)
        SG->SetColWidth(c, std::max(kDesignWidths[c], TextWidth(SG, kHeader[c]) + 12));
    v->addWidget(SG, 1);
    setCentralWidget(body);

    // Timer1 (500 ms) drives the flashing and the button refresh. Timer2's 100 ms interval is set
    // in FormCreate, and each of its ticks takes one off Countdown during a run.
    Timer1 = new QTimer(this);
    Timer1->setInterval(500);
    Timer2 = new QTimer(this);
    Timer2->setTimerType(Qt::PreciseTimer);

    connect(BTN_Single, &QPushButton::clicked, this, &TformSendSche2::BTN_SingleClick);
    connect(BTN_next, &QPushButton::clicked, this, &TformSendSche2::BTN_nextClick);
    connect(BTN_cont, &QPushButton::clicked, this, &TformSendSche2::BTN_contClick);
    connect(BTN_add, &QPushButton::clicked, this, [this] { InsertSendMessage(false); });
    connect(BTN_ins, &QPushButton::clicked, this, [this] { InsertSendMessage(true); });
    connect(BTN_rep, &QPushButton::clicked, this, &TformSendSche2::BTN_repClick);
    connect(BTN_del, &QPushButton::clicked, this, &TformSendSche2::BTN_delClick);
    connect(BTN_sxfy, &QPushButton::clicked, this, &TformSendSche2::BTN_sxfyClick);
    connect(btnItem1, &QPushButton::clicked, this, &TformSendSche2::btnItem1Click);
    connect(BTN_reset, &QPushButton::clicked, this, &TformSendSche2::BTN_resetClick);
    connect(BTN_close, &QPushButton::clicked, this, [this] { close(); });
    connect(BTN_help, &QPushButton::clicked, this, &TformSendSche2::BTN_helpClick);
    connect(Timer1, &QTimer::timeout, this, &TformSendSche2::Timer1Timer);
    connect(Timer2, &QTimer::timeout, this, &TformSendSche2::Timer2Timer);
    // Tracks the grid's current cell so that the buttons and pickers act on it. An invalid index
    // leaves the last row and column in place.
    connect(SG->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &now, const QModelIndex &) {
                if (now.isValid()) {
                    CurRow = now.row();
                    CurCol = now.column();
                }
            });
    connect(SG, &TStringGrid::CellDblClick, this, &TformSendSche2::SGDblClick);
    connect(SG, &TStringGrid::CellEdited, this, [this](int, int) { Doc->Modified = true; });
    // A column widens to the texts put into it: no name shows cut.
    connect(SG->model(), &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &a, const QModelIndex &b) {
        for (int c = a.column(); c <= b.column(); c++) {
            int need = SG->TextFitWidth(c, a.row(), b.row());
            if (need > SG->ColWidth(c))
                SG->SetColWidth(c, need);
        }
    });
}

TformSendSche2::~TformSendSche2() = default;

// RunColour is read from the palette before any flashing, so StopRun and Timer1 can restore it.
// The design width is the larger of the layout's minimum hint and all column widths plus 40. It
// and column 2's width become the floors that FormResize keeps.
void TformSendSche2::FormCreate() {
    SetFormStyle(GetFormStyleSetting());
    ResetGrid();
    Timer2->setInterval(100);
    RunColour = BTN_cont->palette().color(QPalette::Active, QPalette::ButtonText);
    int cols = 0;
    for (int c = 0; c < kCols; c++)
        cols += SG->ColWidth(c);
    design_width_ = std::max(minimumSizeHint().width(), cols + 40);
    design_col2_ = SG->ColWidth(2);
    resize(design_width_, 480);
}

void TformSendSche2::SetContext(int prj, int channel, int side) {
    TformTestWin::SetContext(prj, channel, side);
    // The other side's messages trigger: Equipment (1) for a host panel.
    TriggerSide = HostFlag;
}

// Timer1 starts here, so the button states follow the link for as long as the window is open.
void TformSendSche2::FormOpen() {
    OpenOnce();
    SetChannel(Channel);
    PlaceBesidePanel();
    Doc->SetHome(formMain ? formMain->HomeDir : std::string("."));
    UpdateRunButtons();
    Doc->LoadHistory();
    Timer1->start();
    // The grid's own width is known once the window is laid out.
    QTimer::singleShot(0, this, [this] { FormResize(); });
}

bool TformSendSche2::CloseQuery() { return Doc->MayClose(); }

// A refused CloseQuery (for example, cancelling the save question) keeps the window open with
// caNone. Otherwise both timers and the run state are cleared first, so no tick and no late
// trigger notice acts on a window being freed.
void TformSendSche2::FormClose(TCloseAction &Action) {
    if (!CloseQuery()) {
        Action = caNone;
        return;
    }
    Timer1->stop();
    Timer2->stop();
    RunFlag = 0;
    TriggerWaiting = false;
    Action = caFree;
    ClosedNow();
    if (formMain)
        formMain->RebuildWindowsMenu();
}

// A window narrowed below its design width is resized back. For example, with a viewport of 900
// and the other columns summing to 700, column 2 gets 200, unless its text or its design width
// needs more.
void TformSendSche2::FormResize() {
    if (Tag == 0)
        return;
    if (width() < design_width_) {
        resize(design_width_, height());
        return;
    }
    // Column 2 takes up what the window gained in width.
    int others = 0;
    for (int c = 0; c < kCols; c++)
        if (c != 2)
            others += SG->ColWidth(c);
    SG->SetColWidth(2, std::max({design_col2_, SG->TextFitWidth(2), SG->viewport()->width() - others}));
}

std::vector<uint32_t> TformSendSche2::HandledMessages() const { return {WM_TRIGGER_MET, WM_PROP_ITEM}; }

// WM_PROP_ITEM carries the item tree picker's answer; every other message goes to the base window.
tvx_lresult TformSendSche2::WndProc(uint32_t message, tvx_wparam wParam, tvx_lparam lParam) {
    switch (message) {
    case WM_TRIGGER_MET:
        // Only the notice the current row waits for starts its delay.
        if (RunFlag && TriggerWaiting) {
            TriggerWaiting = false;
            StartDelay();
        }
        return 0;
    case WM_PROP_ITEM:
        itemPicked();
        return 0;
    default:
        return TformTestWin::WndProc(message, wParam, lParam);
    }
}

// ---- Rows ---------------------------------------------------------------------------

std::string TformSendSche2::CellText(int col, int row) const {
    if (row < 0 || row >= SG->RowCount())
        return "";
    return TrimBlanks(SG->Cell(col, row));
}

// Only these two exact spellings count; "$Goto" is sent as a message name.
bool TformSendSche2::IsGotoRow(int row) const {
    std::string t = CellText(1, row);
    return t == "$goto" || t == "$GOTO";
}

// The heading row and out-of-range rows are ignored. A current column of 0 (the row numbers)
// becomes column 1.
void TformSendSche2::SelectRow(int row) {
    if (row < 1 || row >= SG->RowCount())
        return;
    int col = CurCol < 1 ? 1 : CurCol;
    QModelIndex i = SG->model()->index(row, col);
    SG->setCurrentIndex(i);
    SG->scrollTo(i);
    CurRow = row;
    CurCol = col;
}

// Rewrites the headings and the row numbers ("  1" to "1023"), clears every data cell and selects
// row 1. The modified flag is not touched here.
void TformSendSche2::ResetGrid() {
    SG->SetRowCount(kRows);
    for (int c = 0; c < kCols; c++)
        SG->SetCell(c, 0, kHeader[c]);
    for (int r = 1; r < kRows; r++)
        SG->SetCell(0, r, plat_format("%3d", r));
    SG->ClearCells(1, kCols - 1, 1, kRows - 1);
    SelectRow(1);
}

int TformSendSche2::NextMessageRow(int from) const {
    for (int r = std::max(from, 1); r < kRows; r++)
        if (!SG->Cell(1, r).empty())
            return r;
    return -1;
}

// ---- Run steps ----------------------------------------------------------------------------

int TformSendSche2::FollowGoto(bool noJump) {
    if (!IsGotoRow(CurRow))
        return 1;
    std::string target = CellText(2, CurRow);
    if (target.empty()) {
        StopRun();
        SoundBeep(200, 3);
        return -1;
    }
    int row = 0;
    if (!wholeNumber(target, 1, kRows - 1, row))
        return -1;
    if (!noJump)
        SelectRow(row);
    return 0;
}

void TformSendSche2::ReportStepError() {
    StopRun();
    SoundBeep(200, 3);
    ShowMessage(plat_format("Step-%d command parameter error", CurRow).c_str());
}

void TformSendSche2::StopRun() {
    Timer2->stop();
    RunFlag = 0;
    TriggerWaiting = false;
    setRunColour(RunColour);
}

// Registers columns 2 to 6 of the current row with the engine, which posts WM_TRIGGER_MET to this
// window when they match. A negative result means the condition was refused.
int TformSendSche2::SetTriggerWait() {
    int r = CurRow;
    return XAPI_set_wait_msg(Handle(), WM_TRIGGER_MET, PrjId, CellText(2, r).c_str(), CellText(3, r).c_str(),
                             CellText(4, r).c_str(), CellText(5, r).c_str(), CellText(6, r).c_str());
}

// Goto rows and rows with no SxFy have no trigger. Timer2 is stopped while waiting, so no
// countdown runs until WndProc sees the notice and calls StartDelay.
int TformSendSche2::ArmTrigger() {
    if (IsGotoRow(CurRow) || CellText(2, CurRow).empty())
        return 0;
    int r = SetTriggerWait();
    Timer2->stop();
    if (r >= 0) {
        TriggerWaiting = true;
        return 1;
    }
    StopRun();
    ShowMessage("ﾄﾘｶﾞｰ条件設定が間違っています。");
    return -1;
}

// Countdown is in 100 ms ticks: "3" gives 30 ticks. "0" gives 5 ticks, so even a zero delay waits
// half a second. The upper bound kTenfoldMax keeps seconds * 10 within the tick count.
bool TformSendSche2::StartDelay() {
    if (CellText(7, CurRow).empty())
        SG->SetCell(7, CurRow, "0");  // not the user's change: the flag stays
    int seconds = 0;
    if (!wholeNumber(CellText(7, CurRow), 0, kTenfoldMax, seconds)) {
        ReportStepError();
        return false;
    }
    Countdown = seconds * 10;
    if (Countdown == 0)
        Countdown = 5;
    Timer2->start();
    return true;
}

bool TformSendSche2::ProcessRow() {
    // A delay that cannot be read stops the run now, not after the
    // trigger came.
    std::string delay = CellText(7, CurRow);
    int seconds = 0;
    if (!delay.empty() && !wholeNumber(delay, 0, kTenfoldMax, seconds)) {
        ReportStepError();
        return false;
    }
    // A refused trigger (-1) has already stopped the run inside ArmTrigger; a return of 1 means
    // the run now waits for the notice.
    int armed = ArmTrigger();
    if (armed == 0)
        return StartDelay();
    return armed > 0;
}

// The scan stops at the first row with no message. Item 1 is checked before item 2, so a row
// missing both values is reported as CLM-4.
bool TformSendSche2::CheckTriggerRows() {
    for (int r = 1; r < kRows && !CellText(1, r).empty(); r++) {
        if (CellText(2, r).empty())
            continue;
        int col = 0;
        if (!CellText(3, r).empty() && CellText(4, r).empty())
            col = 4;
        else if (!CellText(5, r).empty() && CellText(6, r).empty())
            col = 6;
        if (col) {
            char text[128];
            snprintf(text, sizeof text, "順番-%d のCLM-%dのｱｲﾃﾑ値を設定してください。", r, col);
            ShowMessage(text);
            return false;
        }
    }
    return true;
}

// Without a host or a ready link, all three run buttons are disabled. During a run, only the
// continuous button stays usable, so that it can stop the run.
void TformSendSche2::UpdateRunButtons() {
    TestHost *p = Host();
    if (!p || !p->LinkReady()) {
        for (QPushButton *b : {BTN_Single, BTN_next, BTN_cont})
            b->setEnabled(false);
        return;
    }
    BTN_cont->setEnabled(true);
    BTN_Single->setEnabled(!RunFlag);
    BTN_next->setEnabled(!RunFlag);
}

void TformSendSche2::setRunColour(const QColor &c) {
    // Enabled states only: a disabled button keeps its grey text.
    QPalette pal = BTN_cont->palette();
    pal.setColor(QPalette::Active, QPalette::ButtonText, c);
    pal.setColor(QPalette::Inactive, QPalette::ButtonText, c);
    BTN_cont->setPalette(pal);
}

// ---- Buttons and timers ------------------------------------------------------------------

void TformSendSche2::BTN_contClick() {
    if (RunFlag) {
        // The engine keeps a registered trigger; its notice is ignored now.
        StopRun();
        UpdateRunButtons();
        return;
    }
    if (!CheckTriggerRows())
        return;
    if (CurRow == 0)
        SelectRow(1);
    if (CellText(1, CurRow).empty()) {
        ShowMessage("No message specified");
        return;
    }
    RunFlag = 1;
    TriggerWaiting = false;
    UpdateRunButtons();
    ProcessRow();
}

// The short beep sounds even when the window has no host.
void TformSendSche2::sendRow() {
    if (TestHost *p = Host())
        p->SendMsgByName(CellText(1, CurRow).c_str());
    SoundBeep(1, 1);
}

// A busy window skips the tick without decrementing, so the step is put off rather than lost. For
// example, a delay of "2" is sent after 20 ticks (2 s); then the next row is selected and
// processed.
void TformSendSche2::Timer2Timer() {
    if (IsBusy())
        return;
    if (!RunFlag) {
        Timer2->stop();
        return;
    }
    if (--Countdown > 0)
        return;
    // A jump does not send: the target row is processed in turn and sent after its own delay. An
    // empty target leaves Timer2 running with Countdown at 0, so the next tick reaches the
    // end-of-list box.
    int g = FollowGoto(false);
    if (g < 0) {
        ReportStepError();
        return;
    }
    if (g == 0) {
        SoundBeep(1, 1);
        if (!CellText(1, CurRow).empty())
            ProcessRow();
        return;
    }
    // An empty message row ends the run. This is why rows are deleted in place rather than
    // removed.
    if (CellText(1, CurRow).empty()) {
        StopRun();
        SoundBeep(200, 3);
        ShowMessage(kEndReached);
        return;
    }
    sendRow();
    if (CurRow + 1 >= kRows) {
        // The last row was sent: nothing follows it.
        StopRun();
        SoundBeep(200, 3);
        ShowMessage(kEndReached);
        return;
    }
    // If the next row is empty, ProcessRow is skipped, Timer2 keeps running with Countdown at 0,
    // and the next tick ends the run at that row.
    SelectRow(CurRow + 1);
    if (!CellText(1, CurRow).empty())
        ProcessRow();
}

// The colour toggles on each tick, so a running button alternates white text with its own colour
// in a one-second cycle.
void TformSendSche2::Timer1Timer() {
    if (RunFlag) {
        flash_ = !flash_;
        setRunColour(flash_ ? QColor(Qt::white) : RunColour);
    } else {
        flash_ = false;
        setRunColour(RunColour);
    }
    UpdateRunButtons();
}

// Sends the current row once without advancing. A goto row only jumps, with one beep.
void TformSendSche2::singleSend() {
    int g = FollowGoto(false);
    if (g < 0) {
        ReportStepError();
    } else if (g == 0) {
        SoundBeep(1, 1);
    } else if (!CellText(1, CurRow).empty()) {
        sendRow();
    }
}

void TformSendSche2::BTN_SingleClick() {
    if (CurRow == 0)
        SelectRow(1);
    singleSend();
}

// A valid goto on the current row jumps and then sends the target. Otherwise, the selection moves
// to the next row with a message and sends it. If that row is itself a goto, it only beeps
// (noJump), so the following press takes the jump.
void TformSendSche2::BTN_nextClick() {
    if (FollowGoto(false) == 0) {
        singleSend();
        SelectRow(CurRow);
        return;
    }
    if (CurRow + 1 >= kRows) {
        ShowMessage(kEndReached);
        return;
    }
    int next = NextMessageRow(CurRow + 1);
    if (next < 0) {
        SoundBeep(1, 2);
        ShowMessage(kEndReached);
        return;
    }
    SelectRow(next);
    if (FollowGoto(true) == 0)
        SoundBeep(1, 1);
    else
        singleSend();
}

// The name comes from the host's selected send message. An empty current row is filled in place
// and the selection moves down. Otherwise "add" puts the name after the current row and "insert"
// puts it at the current row.
void TformSendSche2::InsertSendMessage(bool insert) {
    TestHost *p = Host();
    std::string name = p ? p->GetSelectedSendMsgName() : std::string();
    if (name.empty())
        return;
    int row = CurRow == 0 ? 1 : CurRow;
    if (CellText(1, row).empty()) {
        SG->SetCell(1, row, name);
        Doc->Modified = true;
        SelectRow(std::min(row + 1, kRows - 1));
        return;
    }
    if (!insert)
        row++;
    // The rows below move down one: the last row must be free for that.
    bool lastUsed = false;
    for (int c = 1; c < kCols; c++)
        lastUsed = lastUsed || !CellText(c, kRows - 1).empty();
    if (row >= kRows || lastUsed) {
        ShowMessage("これ以上追加できません。");
        return;
    }
    // Copies bottom-up so that no row is overwritten before it has moved. For example, inserting
    // at row 3 moves rows 3..1022 to 4..1023, puts the name in row 3 and selects row 4, which
    // holds the old row 3.
    for (int r = kRows - 2; r >= row; r--)
        for (int c = 1; c < kCols; c++)
            SG->SetCell(c, r + 1, SG->Cell(c, r));
    SG->SetCell(1, row, name);
    for (int c = 2; c < kCols; c++)
        SG->SetCell(c, row, "");
    Doc->Modified = true;
    if (insert)
        row++;
    SelectRow(row);
}

// Only the message name changes; the trigger, items and delay of the row stay.
void TformSendSche2::BTN_repClick() {
    TestHost *p = Host();
    std::string name = p ? p->GetSelectedSendMsgName() : std::string();
    if (name.empty())
        return;
    if (CurRow == 0)
        SelectRow(1);
    SG->SetCell(1, CurRow, name);
    Doc->Modified = true;
}

// Clears the row without moving the others, so "$goto" row numbers stay valid. An emptied row ends
// a run when reached.
void TformSendSche2::BTN_delClick() {
    if (CurRow == 0)
        SelectRow(1);
    for (int c = 1; c < kCols; c++)
        SG->SetCell(c, CurRow, "");
    Doc->Modified = true;
}

// After a yes, MayClose may still offer to save or cancel; the grid is cleared only when both
// agree.
void TformSendSche2::BTN_resetClick() {
    BusyGuard busy(this);
    if (AskYesNo(this, "すべて削除していいですか？") && Doc->MayClose()) {
        ResetGrid();
        Doc->Modified = false;
    }
}

// Column 1 replaces the message name and column 2 opens the trigger picker. Columns 3 and 5 open
// the item picker only when the row already has a trigger.
void TformSendSche2::SGDblClick(int col, int row) {
    if (row <= 0 || col <= 0)
        return;
    CurRow = row;
    CurCol = col;
    if (col == 1)
        BTN_repClick();
    else if (col == 2)
        BTN_sxfyClick();
    else if ((col == 3 || col == 5) && !CellText(2, row).empty())
        btnItem1Click();
}

// The row is kept locally because the picker runs its own loop. The chosen name also goes into
// EDT_rmsg, which btnItem1Click later hands to the item tree. For example, stream 6 and function
// 11 are written as "S6F11".
void TformSendSche2::BTN_sxfyClick() {
    if (CurRow == 0 || CurCol != 2) {
        ShowMessage(kPointCell);
        return;
    }
    if (!formMsgDef)
        return;
    BusyGuard busy(this);
    int row = CurRow;  // the picker's loop may move the selection
    MsgDefPick pick;
    pick.prj = PrjId;
    pick.side = static_cast<TMsgSide>(TriggerSide);
    const std::optional<std::string> name = ChooseDefinedMessage(pick);
    if (!name)
        return;
    SetEditText(EDT_rmsg, *name);
    std::string picked = TrimBlanks(*name);
    int st = 0, fn = 0;
    if (picked.empty())
        ShowMessage(" 受信ﾄﾘｶﾞｰﾒｯｾｰｼﾞを選択してください。");
    else if (API_get_sxfy(PrjId, picked.c_str(), &st, &fn) < 0)
        ShowMessage(" 受信ﾄﾘｶﾞｰﾒｯｾｰｼﾞが見つかりません。");
    else
        Doc->PutCell(*SG, 2, row, "S" + std::to_string(st) + "F" + std::to_string(fn));
}

// The tree answers later by posting WM_PROP_ITEM, which reaches itemPicked through WndProc.
void TformSendSche2::btnItem1Click() {
    if (CurRow == 0 || (CurCol != 3 && CurCol != 5)) {
        ShowMessage(kPointCell);
        return;
    }
    TformMsgItem::ShowMsgTree(Handle(), PrjId, TrimBlanks(ToSjis(EDT_rmsg->text())).c_str());
}

// The name is cut at kItemNameMax characters and written to the cell that is current when the
// answer arrives. Names starting with '&' are refused.
void TformSendSche2::itemPicked() {
    if (!formMsgTreeSet)
        return;
    char name[256] = "";
    if (formMsgTreeSet->GetSelection(name, nullptr, nullptr, nullptr, nullptr, nullptr) == -1)
        return;
    std::string item(name, strnlen(name, kItemNameMax));
    // The picker waits for this send: its boxes come after it.
    if (!item.empty() && item[0] == '&') {
        QTimer::singleShot(0, this, [] { ShowMessage("このｱｲﾃﾑを指定することはできません。"); });
        return;
    }
    if (CurRow == 0 || (CurCol != 3 && CurCol != 5)) {
        QTimer::singleShot(0, this, [] { ShowMessage(kPointCell); });
        return;
    }
    Doc->PutCell(*SG, CurCol, CurRow, item);
}

void TformSendSche2::BTN_helpClick() { XAPI_help_window(kHelpContext); }

// ---- Files ----------------------------------------------------------------------------

int TformSendSche2::LoadSchFile(const std::string &path) {
    std::vector<std::string> lines;
    if (!ReadGridFileLines(path.c_str(), lines)) {
        ShowMessage(("File : " + path + "を開くことができません。").c_str());
        return -1;
    }
    // A line past the last row would be lost to the next save.
    for (size_t i = kRows - 1; i < lines.size(); i++)
        if (!BlankGridLine(lines[i])) {
            ShowMessage(plat_format("File : %s は %d 行を超えるため開くことができません。", path.c_str(), kRows - 1)
                            .c_str());
            return -1;
        }
    ResetGrid();
    LoadSeqFileToGrid(SG, lines, kRows);
    for (int r = 1; r < kRows; r++)
        if (!CellText(1, r).empty() && CellText(7, r).empty())
            SG->SetCell(7, r, "0");
    SelectRow(1);
    Doc->Saved(path);
    return 0;
}

int TformSendSche2::SaveSchFile(const std::string &path) {
    // Every row up to the last one holding a text: a blank row between
    // keeps its place, as a run stops there and "$goto" targets are row
    // numbers.
    int last = 0;
    // The inner loop stops once the row has counted. For example, data in rows 1, 2 and 5 gives
    // five lines, and rows 3 and 4 are written as seven commas.
    for (int r = 1; r < kRows; r++)
        for (int c = 1; c < kCols && last < r; c++)
            if (!CellText(c, r).empty())
                last = r;
    std::vector<std::string> lines;
    for (int r = 1; r <= last; r++) {
        std::vector<std::string> cells;
        std::string line;
        for (int c = 1; c < kCols; c++) {
            cells.push_back(SG->Cell(c, r));
            line += (c > 1 ? "," : "") + CellText(c, r);
        }
        // The file has no escape: a cell that would come back otherwise
        // when the loader reads the line is refused before anything is
        // written.
        std::string back;
        // The line is built from trimmed texts, while cells keeps the raw ones for comparison. The
        // returned index is 0-based from column 1, hence c + 1, and the offending cell is
        // selected.
        int c = FirstCellNotReadBack(line, cells, back);
        if (c >= 0) {
            CurCol = c + 1;
            SelectRow(r);
            char where[64];
            snprintf(where, sizeof where, "順番-%d のCLM-%d", r, c + 1);
            ShowMessage(CellRefusalText(where, cells[(size_t)c], back).c_str());
            return -1;
        }
        lines.push_back(line);
    }
    // On failure Doc->Saved is not reached, so the document's name and history keep their old
    // state.
    if (!WriteTextLines(path, lines)) {
        SoundBeep(1, 1);
        ShowMessage(SaveFailedText(path, plat_save_error()).c_str());
        return -1;
    }
    Doc->Saved(path);
    return 0;
}

// Each file command runs under BusyGuard while TFileDoc shows its dialogs.
void TformSendSche2::menuOpenClick() {
    BusyGuard busy(this);
    Doc->Open();
}

void TformSendSche2::menuReopenClick() {
    BusyGuard busy(this);
    Doc->Reopen();
}

void TformSendSche2::menuSaveClick() {
    BusyGuard busy(this);
    Doc->Save();
}

void TformSendSche2::menuSaveAsClick() {
    BusyGuard busy(this);
    Doc->SaveAs();
}
