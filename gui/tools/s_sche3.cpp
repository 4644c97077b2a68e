/*
 * The scenario test window's grid, editing buttons and run control. The constructor builds the
 * menus, the run and edit groups and a six-column grid, and wires them to slots. ScenarioHost
 * adapts the window to the StepHost calls that the StepRunner makes. Edits and runs share the
 * runner's position as the current row. Timer1 drives Runner().Tick while a continuous run goes
 * on, and Timer2 drives Runner().DelayTick every 10 ms. FormOpen creates the engine's scenario
 * context of the project and FormClose frees it, so a run needs FormOpen first.
 */
#include "s_sche3.h"

#include "builders.h"
#include "dialogs.h"
#include "s_info.h"
#include "s_lib.h"
#include "s_main.h"
#include "s_sche4_up.h"
#include "s_strin.h"
#include "guimsg.h"
#include "sjis.h"
#include "strgrid.h"
#include "tvxcomm.h"
#include "tvxcore.h"
#include "tvxexec.h"
#include "tvxmsg.h"
#include "tvxplat.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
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
#include <cstdio>
#include <cstring>

namespace {

// The command list's line of each command.
const char *const kCommandHelp[scCommandCount] = {
    "send     [定義msg名][msg変数]    (送信)",
    "receive  [msg変数][SxFy]         (受信 S*F*もあり)",
    "send_rsp [定義msg]               (応答msg送信)",
    "put_msg  [定義msg]               (put_item対象msg)",
    "put_item [item名][変数]          (data item設定)",
    "get_msg  [定義msg][msg変数]      (put_item対象msg)",
    "get_item [item名][変数]          (data item取得)",
    "goto     [label]                 (分岐)",
    "ifgo     [変数 <,=,>,<> 式]  [label]    (条件分岐)",
    "ifmgo    [msg変数 =, <> SxFy][label] (msg条件分岐)",
    "call     [label]                 (ｻﾌﾞﾙｰﾁﾝをCall)",
    "return                           (ｻﾌﾞﾙｰﾁﾝの戻り)",
    "delay    [時間(10ms)]            (時間遅延)",
    "stop                             (停止)",
    "set      [変数=式]               (変数値設定)",
    "strtoint [変数][文字列]          (文字列の数値変換)",
    "format   [変数][編集書式文字列]  (変数の編集)",
    "outlog   [編集書式文字列]        (ﾛｸﾞ出力)",
    "showmsg  [編集書式文字列]        (確認ﾒｯｾｰｼﾞの表示)",
    "inputkey [表示MSG][文字列変数]   (文字列ｷｰ入力)",
    "fopen    [ﾌｧｲﾙ名][r/w]    　     (ﾌｧｲﾙopen read/write)",
    "fgets    [ﾌｧｲﾙ名][文字列変数]    (1行読み出し)",
    "fputs    [ﾌｧｲﾙ名][文字列変数/文字列] (1行書き込み)",
    "fclose   [ﾌｧｲﾙ名]                (ﾌｧｲﾙclose)",
    "loadgo   [ｼﾅﾘｵﾌｧｲﾙ名][label]     (ｼﾅﾘｵﾌﾟﾛｸﾞﾗﾑﾛｰﾄﾞ実行)",
    "exit                             (loadgoﾌﾟﾛｸﾞﾗﾑの終了)",
    "pool_msg [SxFy]                  (受信1次MSG)",
    "check_item [item名][変数]        (data item有無確認)",
};

// Minimum width of each of the six grid columns; the constructor widens a column whenever its
// header text needs more.
const int kDesignWidths[6] = {33, 67, 63, 156, 132, 244};
// Choices for the interval box. cbClockChange trims the text before parsing, so the padding is
// ignored: "   0 " gives interval 0 and "  50" gives 50.
const char *const kClockItems[] = {"   0 ", "   1", "   5", "  10", "  50", " 100", " 500", "1000", "2000"};

}  // namespace

// Written into header row 0 by ClearGrid and measured by the constructor for column widths.
const char *const TformSendSche3::kHeader[6] = {"step", "label", "command", "para-1", "para-2", "comment"};

// ---- The runner's host ------------------------------------------------------------

// The window as the runner's host: boxes, traces and the two clocks; the
// engine's scenario context as the runner calls it.
class ScenarioHost : public StepHost {
public:
    // Holds only a reference; the window owns this host through host_, so the host never outlives
    // it.
    explicit ScenarioHost(TformSendSche3 &w) : w_(w) {}
    void ShowMessage(const std::string &text) override { ::ShowMessage(text.c_str()); }
    void Beep(int kind, int count) override { SoundBeep(kind, count); }
    void TraceToPanel(const std::string &text) override { w_.TraceToPanel(text); }
    void WriteLog(const std::string &text) override { WriteLogLine(text.c_str()); }
    void TraceStep(int row, const std::string &command) override { w_.writeTrace(row, command); }
    std::string FileName() const override { return w_.FileName(); }
    // Timer1 is the step clock whose timeout calls Runner().Tick.
    void StartClock() override { w_.Timer1->start(); }
    void StopClock() override { w_.Timer1->stop(); }
    // Timer2 is the delay clock whose timeout calls Runner().DelayTick every 10 ms.
    void StartDelay() override { w_.Timer2->start(); }
    void StopDelay() override { w_.Timer2->stop(); }
    // A stopped run gives back both the edit buttons and the run buttons; the stop button goes
    // off.
    void RunStopped() override {
        w_.setEditButtons(true);
        w_.setRunButtons(true);
    }
    // Column 2 is selected so the command of the running row is what shows.
    void ShowRow(int row) override { w_.SelectCell(2, row); }
    bool LoadScenario(const std::string &file) override { return w_.loadScenario(file); }
    // On cancel, text is left as it was and false is returned; only a given answer overwrites it.
    bool InputText(const std::string &prompt, std::string &text) override {
        StringInput input;
        input.prj = w_.PrjId;
        input.title = prompt;
        const std::optional<std::string> answer = EnterString(input);
        if (answer)
            text = *answer;
        return answer.has_value();
    }
    // Boxes and dialogs of a step serve the timers: they wait for it.
    void StepBegins() override { busy_.emplace_back(new TformBase::BusyGuard(&w_)); }
    // Releases the most recent guard, so each StepEnds must pair with an earlier StepBegins.
    void StepEnds() override { busy_.pop_back(); }

private:
    TformSendSche3 &w_;
    // One guard for each StepBegins still open, released last in, first out.
    std::vector<std::unique_ptr<TformBase::BusyGuard>> busy_;
};

// ---- The window -------------------------------------------------------------------

TformSendSche3::TformSendSche3() {
    // The host is made before the runner because the runner is given a reference to it. Since
    // host_ is declared first, the runner is also destroyed first.
    host_.reset(new ScenarioHost(*this));
    runner_.reset(new StepRunner(*host_));
    BaseCaption = "シナリオ テスト";
    SetCaption(BaseCaption.c_str());

    QMenuBar *mb = menuBar();
    QMenu *menuFile = mb->addMenu(FromSjis("ﾌｧｲﾙ(&F)"));
    menuOpen = menuFile->addAction(FromSjis("開く(&O)"));
    menuReopen = menuFile->addAction(FromSjis("開きなおす(&R)"));
    menuSave = menuFile->addAction(FromSjis("保存(&S)"));
    menuSaveAs = menuFile->addAction(FromSjis("新規保存(&A)"));
    menuFile->addSeparator();
    menuPrint = menuFile->addAction(FromSjis("印刷(&P)"));
    // Search, help and notes are actions placed directly on the menu bar, not inside a menu.
    menuSearch = mb->addAction(FromSjis("検索(&K)"));
    menuHelp = mb->addAction(FromSjis("ﾍﾙﾌﾟ(&H)"));
    menuUpdate = mb->addAction(FromSjis("特記事項(&U)"));

    QWidget *body = new QWidget(this);
    QVBoxLayout *v = new QVBoxLayout(body);
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(4);

    QGroupBox *gbRun = new QGroupBox(FromSjis("実行操作"), body);
    QHBoxLayout *hr = new QHBoxLayout(gbRun);
    BTN_preset = MakeButton(gbRun, "ﾘｾｯﾄ");
    BTN_cont = MakeButton(gbRun, "実行");
    BTN_Single = MakeButton(gbRun, "ｽﾃｯﾌﾟ");
    btnStop = MakeButton(gbRun, "停止");
    cbClock = new QComboBox(gbRun);
    // Editable so that any interval can be typed; each text change reaches cbClockChange.
    cbClock->setEditable(true);
    for (const char *item : kClockItems)
        cbClock->addItem(FromSjis(item));
    for (QWidget *w : {(QWidget *)BTN_preset, (QWidget *)BTN_cont, (QWidget *)BTN_Single, (QWidget *)btnStop})
        hr->addWidget(w);
    hr->addWidget(new QLabel(FromSjis("実行間隔(ms)"), gbRun));
    hr->addWidget(cbClock);
    hr->addStretch();
    btnTop = MakeButton(gbRun, "ﾄｯﾌﾟへ");
    BTN_close = MakeButton(gbRun, "閉じる");
    hr->addWidget(btnTop);
    hr->addWidget(BTN_close);
    v->addWidget(gbRun);

    QGroupBox *gbEdit = new QGroupBox(FromSjis("ｺﾏﾝﾄﾞ編集ﾎﾞﾀﾝ"), body);
    QVBoxLayout *ve = new QVBoxLayout(gbEdit);
    QHBoxLayout *he1 = new QHBoxLayout;
    he1->addWidget(new QLabel(FromSjis("ｺﾏﾝﾄﾞ選択"), gbEdit));
    cbCmd = new QComboBox(gbEdit);
    cbCmd->setMaxVisibleItems(27);
    // The help lines line up in a fixed-pitch font.
    cbCmd->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    cbCmd->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Keeps the closed box wide enough for a readable part of a help line.
    cbCmd->setMinimumContentsLength(36);
    he1->addWidget(cbCmd, 1);
    he1->addWidget(new QLabel(FromSjis("定義ﾒｯｾｰｼﾞ名"), gbEdit));
    EDT_rmsg = new QLineEdit(gbEdit);
    he1->addWidget(EDT_rmsg);
    ve->addLayout(he1);
    QHBoxLayout *he2 = new QHBoxLayout;
    BTN_add = MakeButton(gbEdit, "追加");
    BTN_ins = MakeButton(gbEdit, "挿入");
    BTN_rep = MakeButton(gbEdit, "置換");
    BTN_del = MakeButton(gbEdit, "削除");
    btnClear = MakeButton(gbEdit, "ｺﾏﾝﾄﾞｸﾘｱ");
    btnAddBlank = MakeButton(gbEdit, "空行追加");
    BTN_reset = MakeButton(gbEdit, "全削除");
    for (QPushButton *b : {BTN_add, BTN_ins, BTN_rep, BTN_del, btnClear, btnAddBlank, BTN_reset})
        he2->addWidget(b);
    he2->addStretch();
    ve->addLayout(he2);
    v->addWidget(gbEdit);

    // The hidden field for the file name; BTN_resetClick clears it. initDoc must run here, before
    // any slot or FormOpen uses Doc.
    EDT_file = new QLineEdit(body);
    EDT_file->hide();
    initDoc();

    // Column 0 (the step number) and row 0 (the titles) are fixed; columns 1-5 hold label,
    // command, para-1, para-2 and comment.
    SG = new TStringGrid(body);
    SG->SetColCount(6);
    SG->SetFixedCols(1);
    SG->SetFixedRows(1);
    SG->SetEditorMode(true);
    // Typing edits a cell; a double-click opens the parameter's picker.
    SG->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    SG->setToolTip(FromSjis("ﾀﾞﾌﾞﾙｸﾘｯｸでｺﾏﾝﾄﾞとﾊﾟﾗﾒｰﾀを設定できます。直接の書き込みも可能です。"));
    int rowH = fontMetrics().height() + 4;
    // The row height is the font height plus 4, but never below 16 pixels.
    SG->SetDefaultRowHeight(rowH < 16 ? 16 : rowH);
    // Each width is the larger of the design width and the text width. Column 2 must fit
    // "check_item", and column 0 must fit " 5000", so numbers up to kLoadRows fit.
    for (int c = 0; c < 6; c++) {
        int w = kDesignWidths[c];
        int text = fontMetrics().horizontalAdvance(FromSjis(kHeader[c])) + 12;
        if (c == 2)  // the longest command name
            text = std::max(text, fontMetrics().horizontalAdvance("check_item") + 12);
        if (c == 0)
            text = std::max(text, fontMetrics().horizontalAdvance(" 5000") + 8);
        SG->SetColWidth(c, std::max(w, text));
    }
    SG->horizontalHeader()->setStretchLastSection(true);
    v->addWidget(SG, 1);
    setCentralWidget(body);

    Timer1 = new QTimer(this);
    // Precise timers keep short intervals close to their millisecond values.
    Timer1->setTimerType(Qt::PreciseTimer);
    Timer2 = new QTimer(this);
    Timer2->setTimerType(Qt::PreciseTimer);

    connect(menuOpen, &QAction::triggered, this, &TformSendSche3::menuOpenClick);
    connect(menuReopen, &QAction::triggered, this, &TformSendSche3::menuReopenClick);
    connect(menuSave, &QAction::triggered, this, &TformSendSche3::menuSaveClick);
    connect(menuSaveAs, &QAction::triggered, this, &TformSendSche3::menuSaveAsClick);
    connect(menuSearch, &QAction::triggered, this, &TformSendSche3::menuSearchClick);
    connect(menuPrint, &QAction::triggered, this, &TformSendSche3::menuPrintClick);
    connect(menuHelp, &QAction::triggered, this, &TformSendSche3::BTN_helpClick);
    connect(menuUpdate, &QAction::triggered, this, &TformSendSche3::menuUpdateClick);
    connect(btnTop, &QPushButton::clicked, this, &TformSendSche3::btnTopClick);
    connect(BTN_preset, &QPushButton::clicked, this, &TformSendSche3::BTN_presetClick);
    connect(BTN_cont, &QPushButton::clicked, this, &TformSendSche3::BTN_contClick);
    connect(BTN_Single, &QPushButton::clicked, this, &TformSendSche3::BTN_SingleClick);
    connect(btnStop, &QPushButton::clicked, this, &TformSendSche3::btnStopClick);
    connect(BTN_close, &QPushButton::clicked, this, [this] { close(); });
    connect(cbClock, &QComboBox::editTextChanged, this, [this](const QString &) { cbClockChange(); });
    connect(BTN_add, &QPushButton::clicked, this, [this] { EditCommandRow(rpAppend); });
    connect(BTN_ins, &QPushButton::clicked, this, [this] { EditCommandRow(rpInsert); });
    connect(BTN_rep, &QPushButton::clicked, this, [this] { EditCommandRow(rpReplace); });
    connect(btnAddBlank, &QPushButton::clicked, this, [this] { EditCommandRow(rpBlankAfter); });
    connect(BTN_del, &QPushButton::clicked, this, &TformSendSche3::BTN_delClick);
    connect(btnClear, &QPushButton::clicked, this, &TformSendSche3::btnClearClick);
    connect(BTN_reset, &QPushButton::clicked, this, &TformSendSche3::BTN_resetClick);
    connect(Timer1, &QTimer::timeout, this, &TformSendSche3::Timer1Timer);
    connect(Timer2, &QTimer::timeout, this, &TformSendSche3::Timer2Timer);
    // Keyboard moves also reach SGClick, not only mouse clicks, so the run position follows the
    // current cell.
    connect(SG->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &, const QModelIndex &) { SGClick(); });
    // Typing into a cell marks the table changed as well, as the buttons,
    // the double-click placements and the pickers do, so that closing asks
    // before steps are lost.
    connect(SG, &TStringGrid::CellEdited, this, [this](int, int row) {
        Doc->Modified = true;
        // Only the edited row is handed to the runner, so typed text counts without a full
        // syncRows.
        Runner().SetRow(row, stepRow(row));
    });
    // Double-clicks on these two widgets are caught in eventFilter.
    cbCmd->installEventFilter(this);
    EDT_rmsg->installEventFilter(this);
    connect(SG, &TStringGrid::CellDblClick, this, [this](int, int) {
        // SGClick runs first so that pos() and CurCol name the clicked cell before the picker
        // opens.
        SGClick();
        SGDblClick();
    });
}

TformSendSche3::~TformSendSche3() {
    // Destroyed with its panel without a close (its close was cancelled):
    // the engine's context goes with it.
    if (Tag == 1 && PrjId >= 0) {
        XAPI_reset_pool(PrjId);
        XAPI_free_sblk(PrjId);
    }
}

void TformSendSche3::FormCreate() {
    // The order matters: CmdNames are filled before the grid is cleared. The minimum width is
    // taken after the layout exists, and the start width is at least the columns' total plus 40.
    SetFormStyle(GetFormStyleSetting());
    RowSetting = kInitialRows;
    InitCommandTable();
    ClearGrid();
    // 10 ms, the unit of the delay command's time.
    Timer2->setInterval(10);
    Renumber();
    min_width_ = minimumSizeHint().width();
    int cols = 0;
    for (int c = 0; c < 6; c++)
        cols += SG->ColWidth(c);
    resize(std::max(min_width_, cols + 40), 520);
}

// Entry i of CmdNames and of cbCmd both stand for command code i, which lets EditCommandRow use
// the box's current index as the code.
void TformSendSche3::InitCommandTable() {
    cbCmd->clear();
    for (int i = 0; i < scCommandCount; i++) {
        CmdNames[i] = StepCommandName(i);
        cbCmd->addItem(FromSjis(kCommandHelp[i]));
    }
    cbCmd->setCurrentIndex(0);
}

void TformSendSche3::FormOpen() {
    OpenOnce();
    SetChannel(Channel);
    Runner().ClearCodes();
    // Interval 0 for the runner goes with Timer1 at 5 ms; the box is set back to its first item
    // with signals blocked, so cbClockChange does not change either value.
    Runner().SetInterval(0);
    Timer1->setInterval(5);
    cbClock->blockSignals(true);
    cbClock->setCurrentIndex(0);
    cbClock->blockSignals(false);
    PlaceBesidePanel();
    Doc->SetHome(formMain ? formMain->HomeDir : std::string("."));
    Doc->LoadHistory();
    UpdateRunButtons();
    Runner().ClearLabels();
    // Builds the engine's context and the runner's codes, and only then places the run at row 1.
    InitContext();
    Runner().SetPos(1);
    SelectCell(2, 1);
    XAPI_reset_pool(PrjId);
    // Opening leaves the table unmodified whatever the steps above touched.
    Doc->Modified = false;
}

bool TformSendSche3::CloseQuery() { return Doc->MayClose(); }

void TformSendSche3::FormClose(TCloseAction &Action) {
    // When the user keeps the window open, nothing is stopped or freed.
    if (!CloseQuery()) {
        Action = caNone;
        return;
    }
    // The runner and the pool are emptied and both clocks stopped before the engine's context is
    // freed, so no tick reaches a freed context.
    Runner().ClearCodes();
    XAPI_reset_pool(PrjId);
    Timer1->stop();
    Timer2->stop();
    Runner().SetMode(StepMode::Stopped);
    XAPI_free_sblk(PrjId);
    Action = caFree;
    ClosedNow();
    if (formInfo) {
        // A search window of the same project closes with this window when its Tag is nonzero.
        TformBase *s = formInfo->TestWindow(PrjId, ToolKind::Search);
        if (s && s->Tag != 0)
            s->close();
    }
}

void TformSendSche3::FormResize() {
    // Only an open window (Tag 1) is held at the width taken in FormCreate; min_width_ 0 turns the
    // check off.
    if (Tag != 1)
        return;
    if (min_width_ > 0 && width() < min_width_)
        resize(min_width_, height());
}

std::vector<uint32_t> TformSendSche3::HandledMessages() const {
    // Must list exactly the messages the switch in WndProc handles.
    return {WM_SCHE_RUN_STATE, WM_TRIGGER_MET, WM_PROP_ITEM};
}

tvx_lresult TformSendSche3::WndProc(uint32_t message, tvx_wparam wParam, tvx_lparam lParam) {
    switch (message) {
    case WM_SCHE_RUN_STATE:
        // Ignored while a run goes on. wParam 1 turns the run buttons on and stop off; any other
        // value turns all four off.
        if (!Runner().Running()) {
            if (wParam == 1) {
                setRunButtons(true);
            } else {
                setRunButtons(false);
                btnStop->setEnabled(false);
            }
        }
        return 0;
    case WM_TRIGGER_MET:
        // Only a pending delay is cut short.
        if (Runner().Running() && Timer2->isActive()) {
            Runner().EndDelay();
            // Restarting Timer2 starts its 10 ms period over from the trigger.
            Timer2->start();
        }
        return 0;
    case WM_PROP_ITEM:
        // The answer of the item picker opened by PickItem.
        ItemPicked();
        return 0;
    default:
        return TformTestWin::WndProc(message, wParam, lParam);
    }
}

bool TformSendSche3::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::MouseButtonDblClick) {
        // A double-click on the command box puts the chosen command into the current row, except
        // while running. Both handled double-clicks are consumed and never reach the widget.
        if (watched == cbCmd && !Runner().Running()) {
            EditCommandRow(rpReplace);
            return true;
        }
        if (watched == EDT_rmsg) {
            EDT_rmsgDblClick();
            return true;
        }
    }
    return TformTestWin::eventFilter(watched, event);
}

// ---- Grid --------------------------------------------------------------------------

std::string TformSendSche3::CellText(int col, int row) const { return TrimBlanks(SG->Cell(col, row)); }

// Columns 1-5 untrimmed, unlike CellText.
std::vector<std::string> TformSendSche3::rowCells(int row) const {
    std::vector<std::string> cells;
    for (int c = 1; c <= 5; c++)
        cells.push_back(SG->Cell(c, row));
    return cells;
}

void TformSendSche3::SelectCell(int col, int row) {
    // The header row 0 and rows past the end are ignored; the column is not checked.
    if (row < 1 || row >= SG->RowCount())
        return;
    QModelIndex i = SG->model()->index(row, col);
    SG->setCurrentIndex(i);
    SG->scrollTo(i);
}

void TformSendSche3::Renumber() {
    // "%4d" pads step numbers to four places, so 7 becomes "   7".
    for (int r = 1; r < SG->RowCount(); r++)
        SG->SetCell(0, r, plat_format("%4d", r));
}

void TformSendSche3::ClearGrid() {
    // RowSetting may have grown beyond kInitialRows, and the grid keeps that size.
    SG->SetRowCount(RowSetting);
    for (int c = 0; c < 6; c++)
        SG->SetCell(c, 0, kHeader[c]);
    Renumber();
    SG->ClearCells(1, 5, 1, SG->RowCount() - 1);
    // This also moves the run position to row 1 through currentChanged and SGClick, unless a run
    // is on.
    SelectCell(1, 1);
}

std::string TformSendSche3::FileName() const { return Doc->Name(); }

void TformSendSche3::SetFileCaption() {
    std::string cap = ChannelCaption();
    // The caption becomes "channel - file", or the channel alone when there is no name.
    if (!FileName().empty())
        cap += " - " + FileName();
    SetCaption(cap.c_str());
}

void TformSendSche3::SetChannel(int ch) {
    Channel = ch;
    SetFileCaption();
}

bool TformSendSche3::SetChannelFromPanel() {
    // Returns whether the panel changed anything; the caption is rebuilt either way.
    bool changed = RefreshFromPanel();
    SetChannel(Channel);
    return changed;
}

// ---- Help --------------------------------------------------------------------------

void TformSendSche3::BTN_helpClick() {
    XAPI_help_window(kHelpContext);
    char line[64];
    // Logs the help context that was opened, e.g. "H-0533=76 ei=0".
    snprintf(line, sizeof line, "H-0533=%d ei=%d", kHelpContext, 0);
    WriteLogLine(line);
}

void TformSendSche3::menuUpdateClick() {
    if (formSche4up)
        formSche4up->ShowModal();
}

// ---- Preparation and run control ------------------------------------------------------

StepRow TformSendSche3::stepRow(int row) const {
    // Raw cells of columns 1-5 in grid order: label, command, para-1, para-2, comment.
    return {SG->Cell(1, row), SG->Cell(2, row), SG->Cell(3, row), SG->Cell(4, row), SG->Cell(5, row)};
}

void TformSendSche3::syncRows() {
    // Grid row r becomes entry r-1; the header row is skipped.
    std::vector<StepRow> rows;
    for (int r = 1; r < SG->RowCount(); r++)
        rows.push_back(stepRow(r));
    Runner().SetRows(rows);
}

void TformSendSche3::Prepare() {
    syncRows();
    // With no current step, row 1 is selected first. A CurCol of 0 (the number column) becomes the
    // command column 2.
    if (pos() == 0)
        SelectCell(CurCol < 1 ? 2 : CurCol, 1);
    Runner().Prepare();
}

void TformSendSche3::InitContext() {
    // Creates the engine's context for the project, channel and window. Labels and codes are then
    // made again, and the call stack is emptied.
    XAPI_init_sblk(PrjId, Channel, HostFlag, Handle());
    Runner().SetProject(PrjId);
    Prepare();
    Runner().ClearCalls();
}

void TformSendSche3::setRunButtons(bool on) {
    BTN_preset->setEnabled(on);
    BTN_cont->setEnabled(on);
    BTN_Single->setEnabled(on);
    // Stop is always the opposite of the three run buttons.
    btnStop->setEnabled(!on);
}

void TformSendSche3::setEditButtons(bool on) {
    for (QPushButton *b : {BTN_add, BTN_ins, BTN_rep, BTN_del, BTN_reset, btnClear, btnAddBlank})
        b->setEnabled(on);
}

void TformSendSche3::UpdateRunButtons() {
    TestHost *p = Host();
    // Without a host or a ready link, every run button is off, stop included.
    if (!p || !p->LinkReady()) {
        setRunButtons(false);
        btnStop->setEnabled(false);
    } else {
        setRunButtons(!Runner().Running());
    }
}

void TformSendSche3::BTN_presetClick() {
    Runner().Reset();
    Prepare();
    // InitContext prepares the rows again after the reset, so the codes match the grid as it now
    // stands.
    InitContext();
    Runner().SetPos(1);
    SelectCell(2, 1);
    setEditButtons(true);
    SoundBeep(1, 1);
}

void TformSendSche3::BTN_contClick() {
    SetChannelFromPanel();
    SetFileCaption();
    // The run button doubles as stop while a continuous run goes on.
    if (Runner().Mode() == StepMode::Continuous) {
        Runner().Stop();
        return;
    }
    // Each continuous run starts with a fresh context. A table without any command row does
    // nothing, and the buttons stay as they were.
    InitContext();
    Prepare();
    if (Runner().LastCommandRow() == 0)
        return;
    setEditButtons(false);
    setRunButtons(false);
    Runner().SetMode(StepMode::Continuous);
    Runner().Run();
    // Run may already have finished or stopped at a box; the clock is started only while the mode
    // is still continuous.
    if (Runner().Mode() == StepMode::Continuous)
        Timer1->start();
}

void TformSendSche3::BTN_SingleClick() {
    Runner().SetMode(StepMode::Single);
    SetChannelFromPanel();
    SetFileCaption();
    if (pos() == 0)
        Runner().SetPos(1);
    setRunButtons(false);
    setEditButtons(false);
    // Only the row texts are refreshed; codes and labels stay from the last Prepare.
    syncRows();
    Runner().Run();
    // A send, receive, delay or jump still under way keeps the buttons off
    // until the timers finish the step.
    if (!Runner().Running()) {
        setRunButtons(true);
        setEditButtons(true);
    }
}

// Cancel is left to the runner, which turns the buttons back on through RunStopped.
void TformSendSche3::btnStopClick() { Runner().Cancel(); }

void TformSendSche3::cbClockChange() {
    bool ok = false;
    // Text that is not an integer is ignored. "  50" sets the runner to 50 and Timer1 to 50 ms;
    // "0" keeps runner interval 0 but runs Timer1 at 1 ms.
    int n = FromSjis(TrimBlanks(ToSjis(cbClock->currentText()))).toInt(&ok);
    if (!ok)
        return;
    Runner().SetInterval(n);
    Timer1->setInterval(n < 1 ? 1 : n);
}

void TformSendSche3::Timer1Timer() {
    // A box or dialog of a step is open: its step is not over yet.
    if (IsBusy())
        return;
    // A panel change may change the channel, and with it the caption.
    if (RefreshFromPanel())
        SetFileCaption();
    int flags = 0, state = 0;
    TVX_get_ch_info(Channel, &flags, &state);
    // The run stops unless the channel's flags include 64 and its state is 3.
    if (!(flags & 64) || state != 3) {
        Runner().Stop();
        return;
    }
    Runner().Tick();
}

void TformSendSche3::Timer2Timer() {
    // Like Timer1, a delay tick waits while a step's box or dialog is open.
    if (IsBusy())
        return;
    Runner().DelayTick();
}

FILE *TformSendSche3::traceFile() const {
    if (!formMain)
        return nullptr;
    // Project 0 traces to SeqFile1, every other project to SeqFile2; with no main form there is no
    // trace.
    return PrjId == 0 ? formMain->SeqFile1 : formMain->SeqFile2;
}

void TformSendSche3::writeTrace(int row, const std::string &cmd) {
    FILE *f = traceFile();
    if (!f)
        return;
    plat_time t;
    plat_local_time(&t);
    // Milliseconds are not padded, e.g. "09:05:07:42 ppos=12 send". Each line is flushed at once.
    fprintf(f, "%02d:%02d:%02d:%d ppos=%d %s\r\n", t.hour, t.minute, t.second, t.millisecond, row, cmd.c_str());
    fflush(f);
}

void TformSendSche3::TraceToPanel(const std::string &text) {
    // Each line carries the file name as a prefix, e.g. "a.SEQ:text"; without a host it is
    // dropped.
    if (TestHost *p = Host())
        p->TraceOut((FileName() + ":" + text).c_str());
}

// ---- Editing -----------------------------------------------------------------------

void TformSendSche3::SGClick() {
    // While running, the cell moves made by ShowRow must not move the run position back.
    if (Runner().Running())
        return;
    QModelIndex i = SG->currentIndex();
    if (!i.isValid())
        return;
    Runner().SetPos(i.row());
    CurCol = i.column();
}

void TformSendSche3::SelectStep(int row) {
    // Row 0 is taken as row 1. A known command puts the cursor on para-1, anything else leaves it
    // on the command.
    if (row == 0)
        row = 1;
    std::string cmd = CellText(2, row);
    bool known = false;
    for (const std::string &n : CmdNames)
        if (n == cmd)
            known = true;
    CurCol = known ? 3 : 2;
    Runner().SetPos(row);
    SelectCell(CurCol, row);
}

void TformSendSche3::SetDefaultParams(int code) {
    // Both parameters are emptied first. Then send gets a para-2 of "@seq_rmsg2", receive and
    // get_msg a para-1 of "@seq_rmsg", and fopen a para-2 of "r".
    SG->SetCell(3, pos(), "");
    SG->SetCell(4, pos(), "");
    if (code == scSend)
        SG->SetCell(4, pos(), "@seq_rmsg2");
    else if (code == scReceive || code == scGetMsg)
        SG->SetCell(3, pos(), "@seq_rmsg");
    else if (code == scFopen)
        SG->SetCell(4, pos(), "r");
}

bool TformSendSche3::growIfLast() {
    // Grows by kGrowRows only when the current row is the last one.
    if (pos() < SG->RowCount() - 1)
        return false;
    RowSetting = SG->RowCount() + kGrowRows;
    SG->SetRowCount(RowSetting);
    Renumber();
    return true;
}

bool TformSendSche3::rowUsed(int row) const {
    // Column 0, the step number, does not count.
    for (int c = 1; c <= 5; c++)
        if (!SG->Cell(c, row).empty())
            return true;
    return false;
}

// Rows from the second-to-last up to from move one row down (columns 1-5).
void TformSendSche3::moveRowsDown(int from) {
    // The old last row is overwritten, and row from keeps its text. E.g. with rows 1-4 and from 2,
    // row 3 goes to 4 and row 2 to 3.
    for (int r = SG->RowCount() - 2; r >= from; r--)
        for (int c = 1; c <= 5; c++)
            SG->SetCell(c, r + 1, SG->Cell(c, r));
}

void TformSendSche3::EditCommandRow(TRowPlacement mode) {
    int code = cbCmd->currentIndex();
    // A bad index or a command with no name changes nothing.
    if (code < 0 || code >= scCommandCount || CmdNames[code].empty())
        return;
    if (pos() == 0)
        Runner().SetPos(1);
    growIfLast();
    Doc->Modified = true;
    if (mode != rpReplace) {
        // Append and blank both move one row down first. E.g. at pos 3, append shifts rows 4 and
        // below down and writes the command into row 4.
        if (mode == rpAppend || mode == rpBlankAfter)
            Runner().SetPos(pos() + 1);
        // A last row that holds text must not fall off the grid.
        if (rowUsed(SG->RowCount() - 1) || pos() >= SG->RowCount() - 1) {
            RowSetting = SG->RowCount() + kGrowRows;
            SG->SetRowCount(RowSetting);
            Renumber();
        }
        moveRowsDown(pos());
        if (mode == rpBlankAfter) {
            SG->ClearCells(1, 5, pos(), pos());
            SelectCell(1, pos());
            return;
        }
    }
    // Replace keeps the label but drops parameters and comment.
    if (mode == rpReplace) {
        SG->SetCell(3, pos(), "");
        SG->SetCell(4, pos(), "");
        SG->SetCell(5, pos(), "");
    }
    SG->SetCell(2, pos(), CmdNames[code]);
    // A new row holds a copy of the row it pushed down, so its label and comment are emptied.
    if (mode == rpAppend || mode == rpInsert) {
        SG->SetCell(1, pos(), "");
        SG->SetCell(5, pos(), "");
    }
    SelectCell(2, pos());
    SetDefaultParams(code);
    // Ends on para-1 of the new command, ready for its picker.
    SelectStep(pos());
}

void TformSendSche3::BTN_delClick() {
    if (pos() < 1)
        return;
    int last = SG->RowCount() - 1;
    // Rows below move up one and the last row is emptied. The row count stays, and pos() now names
    // the step that followed.
    for (int r = pos(); r < last; r++)
        for (int c = 1; c <= 5; c++)
            SG->SetCell(c, r, SG->Cell(c, r + 1));
    SG->ClearCells(1, 5, last, last);
    Doc->Modified = true;
}

void TformSendSche3::btnClearClick() {
    if (pos() < 1)
        return;
    // Only the current row's texts are emptied; no rows move.
    SG->ClearCells(1, 5, pos(), pos());
    Doc->Modified = true;
}

void TformSendSche3::BTN_resetClick() {
    // Nothing happens unless the user confirms and any unsaved table is saved or given up.
    if (!AskYesNo(this, "すべて削除していいですか？") || !Doc->MayClose())
        return;
    ClearGrid();
    Doc->Modified = false;
    EDT_file->clear();
    // The caption loses the file name.
    SetCaption(ChannelCaption().c_str());
}
