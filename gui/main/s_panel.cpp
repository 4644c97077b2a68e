/*
 * Runs one project in a panel window. LoadProject reads the project head, compiles its message
 * file when the file dates call for it, and loads the content. menuRunClick starts the project in
 * two XAPI_exec steps, 0 then 1, and menuStopClick asks for the stop with step 4. While running,
 * Timer1 polls the engine's channel and link state every 500 ms to drive Send and the wait lamp.
 * During a stop, Timer3 blinks the state label until StopPending clears, and closing waits for
 * that end, leaving a still-running project unfreed.
 */
#include "s_panel.h"

#include "s_report.h"

#include "bridge.h"
#include "builders.h"
#include "colorref.h"
#include "dialogs.h"
#include "guimsg.h"
#include "s_consol.h"
#include "s_lib.h"
#include "s_main.h"
#include "s_manif.h"
#include "sjis.h"
#include "tvxcomm.h"
#include "tvxmsgtree.h"
#include "tvxplat.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <cstring>

namespace {

// Only ever set to true in this code; AnyProjectLive reads it.
bool g_any_live = false;  // a panel closed on a project still running

}  // namespace

TformPanel::TformPanel() {
    SetCaption("ﾌﾟﾛｼﾞｪｸﾄ実行");
    buildBody();
    buildMenus();
    connectHandlers();
    // The list colour of the form resource.
    LB2->setAutoFillBackground(true);
    QPalette pal = LB2->palette();
    pal.setColor(QPalette::Base, ColorFromRef(kDefaultListColour));
    LB2->setPalette(pal);

    // The height is the menu bar, 330 pixels of body and the status bar, so the body keeps its
    // design size whatever fonts the bars use.
    resize(560, menuBar()->sizeHint().height() + 330 + SB->sizeHint().height());
    // The design geometry is read after the resize, so width() and height() are the final window
    // size.
    saved_ = {BTN_send->x(), BTN_reset->x(), GB2->x(), GB1->x(), BTN_run->x(), BTN_stop->x(), labState->x(),
              BTN_send->width(), BTN_reset->width(), GB2->width(), GB1->width(),
              width(), height(), GB1->x(), GB1->height(), MEMO->width(), MEMO->y()};
}

void TformPanel::buildBody() {
    body_ = new QWidget(this);
    setCentralWidget(body_);
    BTN_send = MakeButton(body_, "送信");
    BTN_send->setGeometry(4, 4, 60, 24);
    BTN_reset = MakeButton(body_, "応答待ち解除");
    BTN_reset->setGeometry(68, 4, 96, 24);
    BTN_reset->setToolTip(FromSjis("1次ﾒｯｾｰｼﾞに対する応答ﾒｯｾｰｼﾞの選択と送信をｷｬﾝｾﾙできます。(T3ﾀｲﾑｱｳﾄを引き起こさせます。)"));
    BTN_run = MakeButton(body_, "実行");
    BTN_run->setGeometry(290, 4, 60, 24);
    BTN_stop = MakeButton(body_, "停止");
    BTN_stop->setGeometry(354, 4, 60, 24);
    labState = new QLabel(body_);
    labState->setGeometry(434, 6, 76, 20);
    labState->setAutoFillBackground(true);
    labState->setAlignment(Qt::AlignCenter);
    ST_lamp = new QLabel(body_);
    ST_lamp->setGeometry(418, 10, 12, 12);
    ST_lamp->setAutoFillBackground(true);
    BTN_help = MakeButton(body_, "?");
    BTN_help->setGeometry(532, 4, 24, 24);

    GB2 = new QGroupBox(FromSjis("送信ﾒｯｾｰｼﾞ"), body_);
    GB2->setGeometry(4, 32, 280, 200);
    LB2 = new QListWidget(GB2);
    (new QVBoxLayout(GB2))->addWidget(LB2);
    LB2->setContextMenuPolicy(Qt::CustomContextMenu);
    GB1 = new QGroupBox(FromSjis("ﾄﾗﾝｻﾞｸｼｮﾝ"), body_);
    GB1->setGeometry(288, 32, 268, 200);
    LB1 = new QListWidget(GB1);
    (new QVBoxLayout(GB1))->addWidget(LB1);
    // A fixed-width face lines up the columns of the transaction lines; the style hint lets Qt
    // pick one where no font named Monospace exists.
    QFont mono("Monospace");
    mono.setStyleHint(QFont::TypeWriter);
    LB1->setFont(mono);
    MEMO = new QPlainTextEdit(body_);
    MEMO->setGeometry(4, 236, 552, 90);
    MEMO->setReadOnly(true);
    UseViewFont(MEMO);

    SB = statusBar();
    // The third status panel takes the spare width and carries the channel wait text written by
    // ShowWaitBlink.
    const int widths[3] = {64, 60, 50};
    for (int i = 0; i < 3; i++) {
        SBPanel[i] = new QLabel(SB);
        SBPanel[i]->setMinimumWidth(widths[i]);
        if (i < 2)
            SB->addWidget(SBPanel[i]);
        else
            SB->addWidget(SBPanel[i], 1);
    }

    Timer1 = new QTimer(this);
    // Timer2 keeps Qt's default zero interval, so once started it fires on the next event-loop
    // pass.
    Timer1->setInterval(500);
    Timer2 = new QTimer(this);
    Timer3 = new QTimer(this);
    Timer3->setInterval(500);
}

// Check items do not toggle themselves: their handlers set the checks.
void TformPanel::buildMenus() {
    menuFile = menuBar()->addMenu(FromSjis("ﾌｧｲﾙ(&F)"));
    menu_save_msg = MakeMenuItem(menuFile, "ﾌﾟﾛｼﾞｪｸﾄとﾒｯｾｰｼﾞの保存(&S)", [this] { menu_save_msgClick(); });
    menu_msgsave = MakeMenuItem(menuFile, "ﾒｯｾｰｼﾞの保存(&M)", [this] { menu_msgsaveClick(); });
    menuRepFile = MakeMenuItem(menuFile, "ﾚﾎﾟｰﾄﾌｧｲﾙ名(&R)", [this] { menuRepFileClick(); });
    menuRepFile->setVisible(false);
    menuFile->addSeparator();
    menuExit = MakeMenuItem(menuFile, "閉じる(&X)", [this] { menuExitClick(); });
    menuExec = menuBar()->addMenu(FromSjis("実行(&R)"));
    menuRun = MakeMenuItem(menuExec, "実行(&R)", [this] { menuRunClick(); });
    menuStop = MakeMenuItem(menuExec, "停止(&S)", [this] { menuStopClick(); });
    menuComm = menuBar()->addMenu(FromSjis("通信選択(&C)"));
    menuHost = MakeMenuItem(menuComm, "ﾎｽﾄｻｲﾄﾞ(&H)", [this] { menuHostClick(); }, mcOff);
    menuEquip = MakeMenuItem(menuComm, "装置ｻｲﾄﾞ(&E)", [this] { menuEquipClick(); }, mcOff);
    menuComm->addSeparator();
    menuAuto = MakeMenuItem(menuComm, "自動応答(&A)", [this] { menuAutoClick(); }, mcOff);
    menuMan = MakeMenuItem(menuComm, "選択応答(&M)", [this] { menuManClick(); }, mcOff);
    menuDisp = menuBar()->addMenu(FromSjis("表示(&V)"));
    connect(menuDisp, &QMenu::aboutToShow, this, &TformPanel::ShowLogFormat);
    menuLog = MakeMenuItem(menuDisp, "通信履歴ﾛｸﾞ表示(&L)", [this] { SetChannelFlag(menuLog, 10); }, mcOff);
    menuLinkLog = MakeMenuItem(menuDisp, "ﾘﾝｸﾃｽﾄﾛｸﾞ表示(&K)", [this] { SetChannelFlag(menuLinkLog, 8); }, mcOff);
    menuDisp->addSeparator();
    menuList = MakeMenuItem(menuDisp, "ﾘｽﾄ構造表示(&T)", [this] { menuListClick(); }, mcOff);
    menuItem = MakeMenuItem(menuDisp, "ｱｲﾃﾑﾘｽﾄ表示(&I)", [this] { menuItemClick(); }, mcOff);
    menuHead = MakeMenuItem(menuDisp, "ﾍｯﾀﾞのみ表示(&D)", [this] { menuHeadClick(); }, mcOff);
    menuHex = MakeMenuItem(menuDisp, "16進ﾀﾞﾝﾌﾟ表示(&X)", [this] { SetChannelFlag(menuHex, 4); }, mcOff);
    menuCode = MakeMenuItem(menuDisp, "制御ｺｰﾄﾞ表示(&C)", [this] { SetChannelFlag(menuCode, 0); }, mcOff);
    menuDisp->addSeparator();
    menuLinktest = MakeMenuItem(menuDisp, "ﾘﾝｸﾃｽﾄ実行(&N)", [this] { SetChannelFlag(menuLinktest, 7); }, mcOff);
    menuS9Fx = MakeMenuItem(menuDisp, "S9Fx応答(&9)", [this] { SetChannelFlag(menuS9Fx, 11); }, mcOff);
    // The main window's all-channel switches find these by name.
    menuLog->setObjectName("menuLog");
    menuLinkLog->setObjectName("menuLinkLog");
    menuHex->setObjectName("menuHex");
    menuLinktest->setObjectName("menuLinktest");
    menuS9Fx->setObjectName("menuS9Fx");
    menuTrace = MakeMenuItem(menuDisp, "実行ﾄﾚｰｽ(&R)", [this] { menuTraceClick(); }, mcOff);
    menuTrans = MakeMenuItem(menuDisp, "ﾄﾗﾝｻﾞｸｼｮﾝ表示(&A)", [this] { menuTrans->setChecked(!menuTrans->isChecked()); },
                             mcOff);
    menuClear = MakeMenuItem(menuDisp, "ﾄﾗﾝｻﾞｸｼｮﾝ消去(&E)", [this] { menuClearClick(); });
    menuMemoOnOff = MakeMenuItem(menuDisp, "ﾒﾓ表示(&O)",
                                 [this] { menuMemoOnOff->setChecked(!menuMemoOnOff->isChecked()); }, mcOff);
    menuMemoErase = MakeMenuItem(menuDisp, "ﾒﾓ消去(&Z)", [this] { ClearMemo(); });
    menuFlash = MakeMenuItem(menuDisp, "点滅", [this] { menuFlashClick(); }, mcOff);
    menuFlash->setVisible(false);
    menuManPan = MakeMenuItem(menuDisp, "手動送信ﾊﾟﾈﾙ(&P)", [this] { menuManPanClick(); }, mcOff);
    menuTest = menuBar()->addMenu(FromSjis("ﾃｽﾄ(&T)"));
    // The test windows come with their own units, which set their makers.
    menuPTest = testMenuItem(ToolKind::ProtocolTest, "ﾌﾟﾛﾄｺﾙﾃｽﾄ(&P)");
    menuAging = testMenuItem(ToolKind::Aging, "連続送信ﾃｽﾄ(&A)");
    menuManual2 = testMenuItem(ToolKind::Sequence, "ｼｰｹﾝｽﾃｽﾄ(&S)");
    menuSeq2 = testMenuItem(ToolKind::Scenario, "ｼﾅﾘｵﾃｽﾄ(&S)");
    menuManual = MakeMenuItem(menuTest, "手動送信");
    menuManual->setVisible(false);
    popupLB2 = new QMenu(this);
    menuListStruct = MakeMenuItem(popupLB2, "ﾒｯｾｰｼﾞ構造表示(&S)", [this] { menuListStructClick(); });
    menuListItem = MakeMenuItem(popupLB2, "ﾃﾞｰﾀｱｲﾃﾑ編集(&I)", [this] { menuListItemClick(); });
    popupLB2->addSeparator();
    menuFont = MakeMenuItem(popupLB2, "ﾌｫﾝﾄ(&F)", [this] { menuFontClick(); });
    menuColor = MakeMenuItem(popupLB2, "背景色(&C)", [this] { menuColorClick(); });
    menuDefault = MakeMenuItem(popupLB2, "ﾃﾞﾌｫﾙﾄ表示(&D)", [this] { menuDefaultClick(); });
}

void TformPanel::connectHandlers() {
    connect(BTN_run, &QPushButton::clicked, this, &TformPanel::menuRunClick);
    connect(BTN_stop, &QPushButton::clicked, this, &TformPanel::menuStopClick);
    connect(BTN_send, &QPushButton::clicked, this, &TformPanel::BTN_sendClick);
    connect(BTN_reset, &QPushButton::clicked, this, &TformPanel::BTN_resetClick);
    connect(BTN_help, &QPushButton::clicked, this, &TformPanel::BTN_helpClick);
    connect(Timer1, &QTimer::timeout, this, &TformPanel::Timer1Timer);
    connect(Timer2, &QTimer::timeout, this, &TformPanel::Timer2Timer);
    connect(Timer3, &QTimer::timeout, this, &TformPanel::Timer3Timer);
    connect(LB2, &QListWidget::itemClicked, this, [this] { LB2Click(); });
    connect(LB2, &QListWidget::itemDoubleClicked, this, [this] { LB2DblClick(); });
    connect(LB2, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { popupLB2->popup(LB2->mapToGlobal(p)); });
    connect(LB1, &QListWidget::itemDoubleClicked, this, [this] { LB1DblClick(); });
}

// The name may fill its array with no terminating zero. strnlen stops at the array's size, so a
// name of exactly that length is taken whole.
std::string TformPanel::entryName(const msg_list_entry &e) {
    return std::string(e.name, strnlen(e.name, sizeof e.name));
}

TformPanel::~TformPanel() {
    if (SendList)
        API_free(SendList);
}

std::vector<uint32_t> TformPanel::HandledMessages() const {
    return {WM_FORM_SETUP, WM_REPORT_FILE, WM_EXEC_END, WM_PANEL_APPLY_FLAGS, WM_PANEL_LINE, WM_ENGINE_REQUEST,
            WM_T3_TIME, WM_MEMO_TEXT, WM_PRJ_CREATE, WM_STOP_REQUEST, WM_COMM_TEST_DONE};
}

// ---- Status texts ----------------------------------------------------------

void TformPanel::setStatus(int panel, const std::string &text) { SBPanel[panel]->setText(FromSjis(text)); }

std::string TformPanel::StatusText(int panel) const { return ToSjis(SBPanel[panel]->text()); }

std::string TformPanel::StateText() const { return ToSjis(labState->text()); }

void TformPanel::setLabState(const char *text, const QColor &back) {
    labState->setText(FromSjis(text));
    QPalette pal = labState->palette();
    pal.setColor(QPalette::Window, back);
    pal.setColor(QPalette::WindowText, Qt::black);
    labState->setPalette(pal);
}

void TformPanel::placeStateLabel(int gap) {
    // The label sits 16 pixels plus gap right of Stop, and the lamp 14 pixels left of the label.
    // With Stop at 354 and width 60, a gap of 4 puts the label at 434 and the lamp at 420.
    labState->move(BTN_stop->x() + BTN_stop->width() + gap + 16, labState->y());
    ST_lamp->move(labState->x() - 14, ST_lamp->y());
}

// ---- First activation, set-up and loading ------------------------------------

void TformPanel::FormActivate() {
    if (!OpenOnce())
        return;
    // The caption gets the one-based project number, so PrjId 0 shows (prj=1).
    SetCaption((Caption() + plat_format("(prj=%d)", PrjId + 1)).c_str());
    if (formMain)
        formMain->SetCloseAllEnabled(true);
    ClearMemo();
    // Panels cascade by slot: slot 2 opens 150 pixels right and 40 pixels below the top given by
    // GetWindowTop.
    SetLeft(Slot * 75);
    SetTop(GetWindowTop() + Slot * 20);
    QPalette pal = ST_lamp->palette();
    pal.setColor(QPalette::Window, QColor(0, 255, 0));
    ST_lamp->setPalette(pal);
    BlinkPhase = 0;
    menuFlash->setChecked(true);
    // Whatever the engine holds under PrjId is freed before this panel loads its own project.
    ResetProjectNames();
    menuTrans->setChecked(true);
    BTN_send->setEnabled(false);
    BTN_run->setEnabled(false);
    HideSendPanel();
    Side = 0;
    RespMode = 0;
    setSideChecks(true);
    menuAuto->setChecked(true);
    menuMan->setChecked(false);
    ShowSideAndMode();
    Channel = 1;
    PendingSend = PendingReply = nullptr;
    FirstRecord = LinesDeleted = LinesCounted = LinesShown = 0;
    placeStateLabel(4);
    setLabState("準備中", palette().color(QPalette::Button));
    LoadSendListStyle();
    activated_ = true;
}

void TformPanel::ResetProjectNames() {
    MsgFileName.clear();
    for (int i = 0; i < PRJ_PU_MAX; i++) {
        PuNames[i].clear();
        ProgFileNames[i].clear();
    }
    API_free_project(PrjId);
}

// A name of the project file made a full path against the current folder
// (the project's folder).
static std::string fullPath(const char *name) {
    return AbsoluteFileName(CurrentFolder(), ResolvedName(name));
}

void TformPanel::ExpandProjectPaths() {
    // The project's folder becomes current so the relative names read from the project resolve
    // against it. Each resolved name is written back in full, and empty or unreadable names are
    // left alone.
    plat_set_current_folder(FolderOf(ResolvedName(PrjFileName)).c_str());
    char buf[1024] = "";
    if (API_get_smsg_file_name(PrjId, buf) == 0 && buf[0])
        API_set_smsg_file_name(PrjId, fullPath(buf).c_str());
    for (int i = 0; i < PRJ_PU_MAX; i++) {
        buf[0] = 0;
        if (API_get_prog_file(PrjId, i, buf) == 0 && buf[0])
            API_set_prog_file(PrjId, i, fullPath(buf).c_str());
    }
}

int TformPanel::LoadProject() {
    API_allocate_prj_blk(PrjId);
    // A relative name (a unit's START_PRJ) stands in the folder current
    // when it was given: it is made whole before the project's folder
    // becomes current, and a load that fails puts the folder back.
    const std::string was = CurrentFolder();
    // With an empty base, the name is made whole against the folder that is current now, before
    // the project's folder replaces it.
    PrjFileName = AbsoluteFileName(std::string(), PrjFileName);
    // Restores the folder that was current on entry and yields -1; it serves every failure after
    // the folder changed.
    auto failed = [&] {
        if (!was.empty())
            plat_set_current_folder(was.c_str());
        return -1;
    };
    plat_set_current_folder(FolderOf(ResolvedName(PrjFileName)).c_str());
    int r = API_load_project_file_head(PrjId, 1, PrjFileName.c_str());
    char msg[1024] = "";
    // Why the load failed, shown once the folder is back.
    std::string why;
    if (r == 0) {
        ExpandProjectPaths();
        API_get_smsg_file_name(PrjId, msg);
        if (msg[0]) {
            char obj[1024];
            get_obj_file_name(obj, sizeof obj, msg, 0);
            // The file dates decide what happens. 10 compiles, and -1 asks whether to recompile.
            // 11, or 10 when the message file itself is absent, fails the load as a missing file.
            // Any other result loads without compiling.
            int d = CompareFileDates(obj, msg);
            if (d == 10 && !plat_file_exists(msg))
                d = 11;  // neither file: the message file is what is missing
            bool compile = d == 10;
            if (d == 11) {
                why = std::string(msg) + " file not found";
                r = 11;
            } else if (d == -1) {
                compile = MessageBoxSjis(this, "ﾒｯｾｰｼﾞﾌｧｲﾙが更新されています。再ｺﾝﾊﾟｲﾙしますか?", nullptr, mbYesNo,
                                         miNone) == mrYes;
            }
            // A compile runs only while the load is still good and one is wanted. A nonzero result
            // fails the load with its reason.
            const int compiled = r == 0 && compile ? API_dll_mmain(msg, 0) : 0;
            if (compiled != 0) {
                // A compiled file that could not be written is no fault of the text.
                why = compiled == MCOMP_NOT_WRITTEN ? CompiledNotWrittenText(msg) : std::string(msg) + " : msg compile err";
                r = -1;
            }
            // The content is loaded only when every step before it left r at 0. Without a message
            // file name it is never loaded.
            if (r == 0)
                r = API_load_project_file_content(PrjId);
        }
    }
    if (r != 0) {
        // The folder first: a box's loop serves the other units, whose
        // bare names must not land in the failed project's folder.
        failed();
        if (!why.empty())
            MessageBoxSjis(this, why.c_str(), nullptr, mbOK, miNone);
        std::string text = "ﾌﾟﾛｼﾞｪｸﾄ " + PrjFileName + "を開くことができません。";
        MessageBoxSjis(this, text.c_str(), nullptr, mbOK, miNone);
        return -1;
    }
    Side = API_get_exec_side(PrjId);
    // Only the host check is set here; both set-up paths bring the side menus in line with Side
    // afterwards.
    if (Side == 0)
        menuHost->setChecked(true);
    char name[1024] = "";
    // A project with no message file name fails here silently: the folder goes back, but no box is
    // shown, unlike the failures above.
    if (API_get_project_name(PrjId, name) != 0 || !msg[0])
        return failed();
    // The project's own channel until the engine opens one.
    const int ch = API_get_chno(PrjId);
    // Channels 1 to PRJ_CH_MAX-1 are taken. Any other value keeps the panel's channel, which is 1
    // after activation.
    if (ch >= 1 && ch < PRJ_CH_MAX)
        Channel = ch;
    char tail[1200];
    snprintf(tail, sizeof tail, "%s(prj=%d)", name, PrjId + 1);
    setChannelCaption(tail);
    UpdateTestWindowCaptions();
    MsgFileName = msg;
    API_setup_msg_item_var(PrjId);
    char buf[1024];
    // Names are read in order until the first missing or empty one, so a gap ends the table and
    // later units stay unnamed.
    for (int i = 0; i < PRJ_PU_MAX; i++) {
        buf[0] = 0;
        if (API_get_pu_name(PrjId, i, buf) != 0 || !buf[0])
            break;
        PuNames[i] = buf;
    }
    for (int i = 0; i < PRJ_PU_MAX; i++) {
        buf[0] = 0;
        if (API_get_prog_file(PrjId, i, buf) != 0 || !buf[0])
            break;
        ProgFileNames[i] = buf;
    }
    // The project runs with the programs that loaded.
    ReportUnloadedPrograms(this, PrjId);
    return 0;
}

void TformPanel::setupOnFormSetup() {
    if (LoadProject() != 0) {
        close();
        return;
    }
    if (Side == 0 && !menuHost->isChecked())
        menuHostClick();
    else if (Side != 0 && menuHost->isChecked())
        menuEquipClick();
    PrjMode = API_get_prj_mode(PrjId);
    if (PrjMode == 0) {
        menuManPan->setChecked(false);
        menuManPanClick();
    }
    // The panel's handle is registered with both engine layers; FormClose clears both before
    // freeing the project.
    API_set_panel_h(PrjId, Handle());
    XAPI_set_panel_handle(PrjId, Handle());
    ShowStoppedState();
    ShowChannelFlags();
}

// The start record of a scenario's START_PRJ.
void TformPanel::setupOnPrjCreate(prj_request *start) {
    // The result cell and the waiting thread come from the START_PRJ record. On both paths the
    // result is written before TM_PRJ_CREATE_DONE is posted, so the waiter reads it once woken.
    int32_t *result = start->result;
    tvx_thid waiter = (tvx_thid)start->thread;
    if (LoadProject() != 0) {
        *result = -1;
        WriteLogLine("    !! Can not create project");
        plat_post(waiter, TM_PRJ_CREATE_DONE, 0, 0);
        close();
        return;
    }
    // The side is normalised here too, so the engine runs with the side
    // the panel shows (0 host, 128 equipment).
    if (Side == 0 && !menuHost->isChecked())
        menuHostClick();
    else if (Side != 0 && menuHost->isChecked())
        menuEquipClick();
    API_set_panel_h(PrjId, Handle());
    XAPI_set_panel_handle(PrjId, Handle());
    ShowStoppedState();
    ShowChannelFlags();
    // Unlike a panel opened by the user, a scenario's project starts running at once.
    menuRunClick();
    *result = 0;
    plat_post(waiter, TM_PRJ_CREATE_DONE, 0, 0);
}

// ---- Run and stop -----------------------------------------------------------

void TformPanel::menuRunClick() {
    // StopPending stays 1 from a stop until the project's end arrives, and a run asked for in that
    // time is refused.
    if (StopPending == 1) {
        MessageBoxSjis(this, "前回の実行が完全に停止するまでもう少しお待ちください。", nullptr, mbOK, miNone);
        return;
    }
    UpdateTestWindowCaptions();
    ClearMemo();
    // A project changed since loading is freed, loaded again and re-registered with both layers
    // before the run.
    if (API_ck_prj_update(PrjId) == 1) {
        WriteLogLine("  !!! ﾌﾟﾛｼﾞｪｸﾄの内容が変更されました。読みなおします。");
        API_free_project(PrjId);
        if (LoadProject() != 0) {
            MessageBoxSjis(this, "ﾌﾟﾛｼﾞｪｸﾄを再開できません。閉じます。", nullptr, mbOK, miNone);
            close();
            return;
        }
        API_set_panel_h(PrjId, Handle());
        XAPI_set_panel_handle(PrjId, Handle());
    }
    // Step 0 may refuse the run and leave the panel as it was. Only after it succeeds are the
    // transactions cleared and the controls switched to running.
    if (XAPI_exec(PrjId, 0) != 0)
        return;
    menuClearClick();
    menuRun->setEnabled(false);
    menuStop->setEnabled(true);
    BTN_run->setEnabled(false);
    BTN_stop->setEnabled(true);
    setLabState(" 実行中 ", QColor(0, 255, 0));
    ShowWaitBlink(1);
    RunningDisplay = 1;
    // The side and reply mode go to the project before its units run.
    API_set_side(PrjId, Side);
    API_set_resp(PrjId, RespMode);
    if (XAPI_exec(PrjId, 1) != 0) {
        // Nothing started: no end will come.
        ShowStoppedState();
        return;
    }
    Timer1->start();
}

// The project is told to stop first; then the requests it holds are
// answered, so a woken unit sees the stop and asks nothing more.
void TformPanel::menuStopClick() {
    // Raising StopPending first holds off a new run and a user close until the end arrives.
    StopPending = 1;
    XAPI_exec(PrjId, 4);
    BTN_resetClick();
    ShowStoppedState();
    StopBlinkPhase = 0;
    Timer3->start();
    CloseProjectConsole();
}

// The console closes when this project set it up; a click wait of this
// project's units is released either way.
void TformPanel::CloseProjectConsole() {
    if (!formConsole)
        return;
    if (formConsole->Tag != 0 && formConsole->OwnerPrj == PrjId)
        formConsole->close();
    formConsole->ReleaseProjectWait(PrjId);
}

void TformPanel::ShowStoppedState() {
    Timer1->stop();
    menuRun->setEnabled(true);
    menuStop->setEnabled(false);
    BTN_run->setEnabled(true);
    BTN_stop->setEnabled(false);
    BTN_send->setEnabled(false);
    NotifyScenarioWindow(0);
    setLabState(" 停止中 ", palette().color(QPalette::Button));
    ShowWaitBlink(0);
    RunningDisplay = 0;
    // Stopping also withdraws what the project asked: the panel's pending requests first, then the
    // broker closes this project's dialogs and frees their slots.
    CancelPendingRequests();
    if (formManIf)
        formManIf->CancelOwnerRequests(PrjId);
    BTN_run->setFocus();
}

void TformPanel::ShowWaitBlink(int flag) {
    setStatus(2, "");
    ST_lamp->hide();
    if (flag == 1 && menuFlash->isChecked()) {
        // Each call with flag 1 flips the phase, so at the 500 ms poll the lamp and the waiting
        // text show on every other tick. Flag 0, or blinking switched off, leaves both hidden and
        // the text empty.
        BlinkPhase ^= 1;
        if (BlinkPhase == 1) {
            ST_lamp->show();
            setStatus(2, plat_format("CH-%d ", Channel) + "接続待機中");
        }
    }
}

void TformPanel::Timer1Timer() {
    if (!BTN_stop->isEnabled())
        return;
    // While the engine reports no channel, this tick changes nothing.
    if (!followEngineChannel())
        return;
    int flags = 0, state = 0;
    TVX_get_ch_info(Channel, &flags, &state);
    // Bit 0x40 with state 3 counts as connected: Send follows whether a send or reply is pending,
    // and the lamp stops blinking. Any other state disables Send and keeps the lamp blinking.
    if ((flags & 0x40) && state == 3) {
        BTN_send->setEnabled(PendingSend || PendingReply);
        NotifyScenarioWindow(1);
        ShowWaitBlink(0);
    } else {
        BTN_send->setEnabled(false);
        NotifyScenarioWindow(0);
        ShowWaitBlink(1);
    }
}

void TformPanel::setChannelCaption(const std::string &tail) {
    // The tail is kept so that followEngineChannel can rebuild the caption with a new channel
    // number.
    caption_tail_ = tail;
    SetCaption((plat_format("CH-%d ", Channel) + tail).c_str());
}

bool TformPanel::followEngineChannel() {
    const int ch = XAPI_get_ch_no(PrjId);
    // A channel of 0 leaves Channel as it is and returns false.
    if (ch == 0)
        return false;
    if (ch != Channel) {
        Channel = ch;
        if (!caption_tail_.empty())
            setChannelCaption(caption_tail_);
        UpdateTestWindowCaptions();
    }
    return true;
}

void TformPanel::Timer2Timer() {
    // Timer2 is stopped on entry and restarted only while a close waits for the stop, so each
    // start gives one pass.
    Timer2->stop();
    if (CloseAfterStop) {
        // Closed once the project has ended; until then ask again quietly.
        if (StopPending) {
            Timer2->start();
            return;
        }
        close();
        return;
    }
    if (BTN_run->isEnabled())
        BTN_run->setFocus();
}

// The label alternates while the stop is on its way, until WM_EXEC_END.
void TformPanel::Timer3Timer() {
    if (!StopPending) {
        Timer3->stop();
        StopBlinkPhase = 0;
        labState->setText(FromSjis(" 停止中 "));
        return;
    }
    StopBlinkPhase ^= 1;
    labState->setText(FromSjis(StopBlinkPhase ? "          " : " 停止中 "));
}

void TformPanel::menuExitClick() { close(); }

// Serves sends and events until WM_EXEC_END has come or ms have passed.
bool TformPanel::waitForEnd(int ms) {
    QElapsedTimer t;
    t.start();
    // Each 5 ms WaitServing step lets the end that clears StopPending be handled during the wait.
    while (StopPending && t.elapsed() < ms)
        WaitServing(5);
    return !StopPending;
}

void TformPanel::FormClose(TCloseAction &Action) {
    // During the main window's shutdown both refusals below are skipped, and a running project is
    // stopped and waited for instead.
    bool shutting = formMain && formMain->ShuttingDown == 1;
    if (BTN_stop->isEnabled() && !shutting) {
        MessageBoxSjis(this, "実行中です。停止してから終了してください。", nullptr, mbOK, miNone);
        Action = caNone;
        return;
    }
    if (StopPending && !shutting) {
        MessageBoxSjis(this, "完全に停止するまでもう少しお待ちください。", nullptr, mbOK, miNone);
        Action = caNone;
        return;
    }
    // Its test windows are asked before anything is done: one that keeps
    // its changes keeps the panel, its project and its windows as they
    // are (and ends a close-all here). Those that agreed close at once,
    // before the wait for the project's end.
    if (!closeTestWindows()) {
        Action = caNone;
        return;
    }
    if (BTN_stop->isEnabled())
        menuStopClick();
    // A project still running after kEndWaitMs is logged, and project_live_ then skips
    // unregistering and freeing it below.
    if (StopPending && !waitForEnd(kEndWaitMs)) {
        char line[512];
        char name[256] = "";
        API_get_project_name(PrjId, name);
        snprintf(line, sizeof line, "    !! project %d - %s still running: not freed", PrjId + 1, name);
        WriteLogLine(line);
        project_live_ = true;
        g_any_live = true;
    }
    Timer1->stop();
    Timer2->stop();
    Timer3->stop();
    // The message trees and windows owned by this panel close before the project is freed.
    if (formInfo) {
        formInfo->CloseMsgTrees(this);
        formInfo->CloseOwnedWindows(Handle());
    }
    if (!project_live_) {
        API_set_panel_h(PrjId, nullptr);
        XAPI_set_panel_handle(PrjId, nullptr);
        API_free_project(PrjId);
    }
    ClosedNow();
    Action = caFree;
    // Leaves the slot at once, so the project id can be opened again.
    if (formInfo)
        formInfo->FreePanelSlot(Slot);
    // During a close-all, the main window is told straight away to close the next panel.
    if (formMain && formMain->CloseAllSlot != -1)
        plat_send(formMain->Handle(), WM_PRJ_CLOSE_NEXT, 0, 0);
    if (formMain && formInfo && formInfo->PanelCount() == 0)
        formMain->SetCloseAllEnabled(false);
}

bool TformPanel::closeTestWindows() {
    // The agreements live only as long as this round: the windows close
    // under it, so none is left open whose later changes an old answer
    // would give up.
    if (!formInfo)
        return true;
    CloseRound round;
    if (round.Ask(formInfo->OwnedWindows(Handle()))) {
        formInfo->CloseOwnedWindows(Handle());
        return true;
    }
    // A refused close also cancels a pending close-after-stop. When this panel was the close-all's
    // current one, the close-all ends too.
    CloseAfterStop = 0;
    Timer2->stop();
    if (formMain && formMain->CloseAllSlot == Slot)
        formMain->CloseAllSlot = -1;
    return false;
}

bool TformPanel::ProjectLive() const { return project_live_; }

// True once any panel has been closed on a project that was still running.
bool TformPanel::AnyProjectLive() { return g_any_live; }
