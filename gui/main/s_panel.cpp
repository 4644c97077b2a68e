#include "s_panel.h"

#include "s_report.h"

#include "bridge.h"
#include "colorref.h"
#include "dialogs.h"
#include "guimsg.h"
#include "s_consol.h"
#include "s_lib.h"
#include "s_main.h"
#include "s_manif.h"
#include "sjis.h"
#include "tvxcomm.h"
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

const char *kStyleFile = "pnlsnd.cnf";
const uint32_t kDefaultListColour = 12582911;
const int kHelpContext = 56;
const int kNameBuf = 256;     // the engine's name buffer of a kind-14 request
bool g_any_live = false;  // a panel closed on a project still running

std::string fmt(const char *format, int a) {
    char buf[256];
    snprintf(buf, sizeof buf, format, a);
    return buf;
}

// A name from the core: "" when it has none.
std::string entryName(const msg_list_entry &e) { return std::string(e.name, strnlen(e.name, sizeof e.name)); }

QAction *checkItem(QMenu *menu, const char *caption) {
    QAction *a = menu->addAction(FromSjis(caption));
    a->setCheckable(true);
    return a;
}

}  // namespace

TformPanel::TformPanel() {
    SetCaption("ﾌﾟﾛｼﾞｪｸﾄ実行");
    body_ = new QWidget(this);
    setCentralWidget(body_);
    BTN_send = new QPushButton(FromSjis("送信"), body_);
    BTN_send->setGeometry(4, 4, 60, 24);
    BTN_reset = new QPushButton(FromSjis("応答待ち解除"), body_);
    BTN_reset->setGeometry(68, 4, 96, 24);
    BTN_reset->setToolTip(FromSjis("1次ﾒｯｾｰｼﾞに対する応答ﾒｯｾｰｼﾞの選択と送信をｷｬﾝｾﾙできます。(T3ﾀｲﾑｱｳﾄを引き起こさせます。)"));
    BTN_run = new QPushButton(FromSjis("実行"), body_);
    BTN_run->setGeometry(290, 4, 60, 24);
    BTN_stop = new QPushButton(FromSjis("停止"), body_);
    BTN_stop->setGeometry(354, 4, 60, 24);
    labState = new QLabel(body_);
    labState->setGeometry(434, 6, 76, 20);
    labState->setAutoFillBackground(true);
    labState->setAlignment(Qt::AlignCenter);
    ST_lamp = new QLabel(body_);
    ST_lamp->setGeometry(418, 10, 12, 12);
    ST_lamp->setAutoFillBackground(true);
    BTN_help = new QPushButton("?", body_);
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
    QFont mono("Monospace");
    mono.setStyleHint(QFont::TypeWriter);
    LB1->setFont(mono);
    MEMO = new QPlainTextEdit(body_);
    MEMO->setGeometry(4, 236, 552, 90);
    MEMO->setReadOnly(true);

    SB = statusBar();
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
    Timer1->setInterval(500);
    Timer2 = new QTimer(this);
    Timer3 = new QTimer(this);
    Timer3->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, &TformPanel::Timer1Timer);
    connect(Timer2, &QTimer::timeout, this, &TformPanel::Timer2Timer);
    connect(Timer3, &QTimer::timeout, this, &TformPanel::Timer3Timer);

    // Menus. Check items toggle themselves in their handlers.
    auto toggle = [this](QAction *a, std::function<void()> handler) {
        connect(a, &QAction::triggered, this, [a, handler](bool checked) {
            a->setChecked(!checked);
            handler();
        });
    };
    menuFile = menuBar()->addMenu(FromSjis("ﾌｧｲﾙ(&F)"));
    menu_save_msg = menuFile->addAction(FromSjis("ﾌﾟﾛｼﾞｪｸﾄとﾒｯｾｰｼﾞの保存(&S)"));
    menu_msgsave = menuFile->addAction(FromSjis("ﾒｯｾｰｼﾞの保存(&M)"));
    // The save dialogs come with their windows.
    menu_save_msg->setEnabled(false);
    menu_msgsave->setEnabled(false);
    menuRepFile = menuFile->addAction(FromSjis("ﾚﾎﾟｰﾄﾌｧｲﾙ名(&R)"));
    menuRepFile->setVisible(false);
    menuFile->addSeparator();
    menuExit = menuFile->addAction(FromSjis("閉じる(&X)"));
    menuExec = menuBar()->addMenu(FromSjis("実行(&R)"));
    menuRun = menuExec->addAction(FromSjis("実行(&R)"));
    menuStop = menuExec->addAction(FromSjis("停止(&S)"));
    menuComm = menuBar()->addMenu(FromSjis("通信選択(&C)"));
    menuHost = checkItem(menuComm, "ﾎｽﾄｻｲﾄﾞ(&H)");
    menuEquip = checkItem(menuComm, "装置ｻｲﾄﾞ(&E)");
    menuComm->addSeparator();
    menuAuto = checkItem(menuComm, "自動応答(&A)");
    menuMan = checkItem(menuComm, "選択応答(&M)");
    menuDisp = menuBar()->addMenu(FromSjis("表示(&V)"));
    menuLog = checkItem(menuDisp, "通信履歴ﾛｸﾞ表示(&L)");
    menuLinkLog = checkItem(menuDisp, "ﾘﾝｸﾃｽﾄﾛｸﾞ表示(&K)");
    menuDisp->addSeparator();
    menuList = checkItem(menuDisp, "ﾘｽﾄ構造表示(&T)");
    menuItem = checkItem(menuDisp, "ｱｲﾃﾑﾘｽﾄ表示(&I)");
    menuHead = checkItem(menuDisp, "ﾍｯﾀﾞのみ表示(&D)");
    menuHex = checkItem(menuDisp, "16進ﾀﾞﾝﾌﾟ表示(&X)");
    menuCode = checkItem(menuDisp, "制御ｺｰﾄﾞ表示(&C)");
    menuDisp->addSeparator();
    menuLinktest = checkItem(menuDisp, "ﾘﾝｸﾃｽﾄ実行(&N)");
    menuS9Fx = checkItem(menuDisp, "S9Fx応答(&9)");
    // The main window's all-channel switches find these by name.
    menuLog->setObjectName("menuLog");
    menuLinkLog->setObjectName("menuLinkLog");
    menuHex->setObjectName("menuHex");
    menuLinktest->setObjectName("menuLinktest");
    menuS9Fx->setObjectName("menuS9Fx");
    menuTrace = checkItem(menuDisp, "実行ﾄﾚｰｽ(&R)");
    menuTrans = checkItem(menuDisp, "ﾄﾗﾝｻﾞｸｼｮﾝ表示(&A)");
    menuClear = menuDisp->addAction(FromSjis("ﾄﾗﾝｻﾞｸｼｮﾝ消去(&E)"));
    menuMemoOnOff = checkItem(menuDisp, "ﾒﾓ表示(&O)");
    menuMemoErase = menuDisp->addAction(FromSjis("ﾒﾓ消去(&Z)"));
    menuFlash = checkItem(menuDisp, "点滅");
    menuFlash->setVisible(false);
    menuManPan = checkItem(menuDisp, "手動送信ﾊﾟﾈﾙ(&P)");
    menuTest = menuBar()->addMenu(FromSjis("ﾃｽﾄ(&T)"));
    menuPTest = menuTest->addAction(FromSjis("ﾌﾟﾛﾄｺﾙﾃｽﾄ(&P)"));
    menuAging = menuTest->addAction(FromSjis("連続送信ﾃｽﾄ(&A)"));
    menuManual2 = menuTest->addAction(FromSjis("ｼｰｹﾝｽ送信ﾃｽﾄ(&Q)"));
    menuSeq2 = menuTest->addAction(FromSjis("ｼﾅﾘｵﾃｽﾄ(&S)"));
    menuManual = menuTest->addAction(FromSjis("手動送信"));
    menuManual->setVisible(false);
    // The test windows come with their own units.
    for (QAction *a : {menuPTest, menuAging, menuManual2, menuSeq2})
        a->setEnabled(false);
    popupLB2 = new QMenu(this);
    menuListStruct = popupLB2->addAction(FromSjis("ﾒｯｾｰｼﾞ構造表示(&S)"));
    menuListItem = popupLB2->addAction(FromSjis("ﾃﾞｰﾀｱｲﾃﾑ編集(&I)"));
    popupLB2->addSeparator();
    menuFont = popupLB2->addAction(FromSjis("ﾌｫﾝﾄ(&F)"));
    menuColor = popupLB2->addAction(FromSjis("背景色(&C)"));
    menuDefault = popupLB2->addAction(FromSjis("ﾃﾞﾌｫﾙﾄ表示(&D)"));

    connect(BTN_run, &QPushButton::clicked, this, &TformPanel::menuRunClick);
    connect(BTN_stop, &QPushButton::clicked, this, &TformPanel::menuStopClick);
    connect(BTN_send, &QPushButton::clicked, this, &TformPanel::BTN_sendClick);
    connect(BTN_reset, &QPushButton::clicked, this, &TformPanel::BTN_resetClick);
    connect(BTN_help, &QPushButton::clicked, this, &TformPanel::BTN_helpClick);
    connect(menuRun, &QAction::triggered, this, &TformPanel::menuRunClick);
    connect(menuStop, &QAction::triggered, this, &TformPanel::menuStopClick);
    connect(menuExit, &QAction::triggered, this, &TformPanel::menuExitClick);
    connect(menuRepFile, &QAction::triggered, this, &TformPanel::menuRepFileClick);
    connect(menuHost, &QAction::triggered, this, &TformPanel::menuHostClick);
    connect(menuEquip, &QAction::triggered, this, &TformPanel::menuEquipClick);
    connect(menuAuto, &QAction::triggered, this, &TformPanel::menuAutoClick);
    connect(menuMan, &QAction::triggered, this, &TformPanel::menuManClick);
    toggle(menuLog, [this] { SetChannelFlag(menuLog, 10); });
    toggle(menuLinkLog, [this] { SetChannelFlag(menuLinkLog, 8); });
    toggle(menuHex, [this] { SetChannelFlag(menuHex, 4); });
    toggle(menuCode, [this] { SetChannelFlag(menuCode, 0); });
    toggle(menuLinktest, [this] { SetChannelFlag(menuLinktest, 7); });
    toggle(menuS9Fx, [this] { SetChannelFlag(menuS9Fx, 11); });
    connect(menuList, &QAction::triggered, this, &TformPanel::menuListClick);
    connect(menuItem, &QAction::triggered, this, &TformPanel::menuItemClick);
    connect(menuHead, &QAction::triggered, this, &TformPanel::menuHeadClick);
    toggle(menuTrace, [this] { menuTraceClick(); });
    toggle(menuTrans, [this] { menuTrans->setChecked(!menuTrans->isChecked()); });
    toggle(menuMemoOnOff, [this] { menuMemoOnOff->setChecked(!menuMemoOnOff->isChecked()); });
    toggle(menuFlash, [this] { menuFlashClick(); });
    toggle(menuManPan, [this] { menuManPanClick(); });
    connect(menuClear, &QAction::triggered, this, &TformPanel::menuClearClick);
    connect(menuMemoErase, &QAction::triggered, this, &TformPanel::ClearMemo);
    connect(menuListStruct, &QAction::triggered, this, &TformPanel::menuListStructClick);
    connect(menuListItem, &QAction::triggered, this, &TformPanel::menuListItemClick);
    connect(menuFont, &QAction::triggered, this, &TformPanel::menuFontClick);
    connect(menuColor, &QAction::triggered, this, &TformPanel::menuColorClick);
    connect(menuDefault, &QAction::triggered, this, &TformPanel::menuDefaultClick);
    connect(LB2, &QListWidget::itemClicked, this, [this] { LB2Click(); });
    connect(LB2, &QListWidget::itemDoubleClicked, this, [this] { LB2DblClick(); });
    connect(LB2, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { popupLB2->popup(LB2->mapToGlobal(p)); });
    connect(LB1, &QListWidget::itemDoubleClicked, this, [this] { LB1DblClick(); });

    // The list colour of the form resource.
    LB2->setAutoFillBackground(true);
    QPalette pal = LB2->palette();
    pal.setColor(QPalette::Base, ColorFromRef(kDefaultListColour));
    LB2->setPalette(pal);

    resize(560, menuBar()->sizeHint().height() + 330 + SB->sizeHint().height());
    saved_ = {BTN_send->x(), BTN_reset->x(), GB2->x(), GB1->x(), BTN_run->x(), BTN_stop->x(), labState->x(),
              BTN_send->width(), BTN_reset->width(), GB2->width(), GB1->width(),
              width(), height(), GB1->x(), GB1->height(), MEMO->width(), MEMO->y()};
}

TformPanel::~TformPanel() {
    if (SendList)
        API_free(SendList);
}

std::vector<uint32_t> TformPanel::HandledMessages() const {
    return {WM_FORM_SETUP, WM_REPORT_FILE, WM_EXEC_END, WM_PANEL_APPLY_FLAGS, WM_PANEL_LINE, WM_ENGINE_REQUEST,
            WM_T3_TIME, WM_MEMO_TEXT, WM_PRJ_CREATE, WM_STOP_REQUEST};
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
    labState->move(BTN_stop->x() + BTN_stop->width() + gap + 16, labState->y());
    ST_lamp->move(labState->x() - 14, ST_lamp->y());
}

// ---- First activation, set-up and loading ------------------------------------

void TformPanel::FormActivate() {
    if (!OpenOnce())
        return;
    char cap[64];
    snprintf(cap, sizeof cap, "(prj=%d)", PrjId + 1);
    SetCaption((Caption() + cap).c_str());
    if (formMain)
        formMain->SetCloseAllEnabled(true);
    ClearMemo();
    move(Slot * 75, GetWindowTop() + Slot * 20);
    QPalette pal = ST_lamp->palette();
    pal.setColor(QPalette::Window, QColor(0, 255, 0));
    ST_lamp->setPalette(pal);
    BlinkPhase = 0;
    menuFlash->setChecked(true);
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
    std::string host = plat_path(name);
    return ToSjis(QDir::cleanPath(QDir::current().absoluteFilePath(FromSjis(host))));
}

void TformPanel::ExpandProjectPaths() {
    QDir::setCurrent(QFileInfo(FromSjis(plat_path(PrjFileName.c_str()))).absolutePath());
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
    QDir::setCurrent(QFileInfo(FromSjis(plat_path(PrjFileName.c_str()))).absolutePath());
    int r = API_load_project_file_head(PrjId, 1, PrjFileName.c_str());
    char msg[1024] = "";
    if (r == 0) {
        ExpandProjectPaths();
        API_get_smsg_file_name(PrjId, msg);
        if (msg[0]) {
            char obj[1024];
            get_obj_file_name(obj, sizeof obj, msg, 0);
            int d = CompareFileDates(obj, msg);
            if (d == 10 && !plat_file_exists(msg))
                d = 11;  // neither file: the message file is what is missing
            bool compile = d == 10;
            if (d == 11) {
                std::string text(strlen(msg) + 32, '\0');
                snprintf(&text[0], text.size(), "%s file not found", msg);
                MessageBoxSjis(this, text.c_str(), nullptr, mbOK, miNone);
                r = 11;
            } else if (d == -1) {
                compile = MessageBoxSjis(this, "ﾒｯｾｰｼﾞﾌｧｲﾙが更新されています。再ｺﾝﾊﾟｲﾙしますか?", nullptr, mbYesNo,
                                         miNone) == mrYes;
            }
            if (r == 0 && compile && API_dll_mmain(msg, 0) != 0) {
                MessageBoxSjis(this, (std::string(msg) + " : msg compile err").c_str(), nullptr, mbOK, miNone);
                r = -1;
            }
            if (r == 0)
                r = API_load_project_file_content(PrjId);
        }
    }
    if (r != 0) {
        std::string text = "ﾌﾟﾛｼﾞｪｸﾄ " + PrjFileName + "を開くことができません。";
        MessageBoxSjis(this, text.c_str(), nullptr, mbOK, miNone);
        return -1;
    }
    Side = API_get_exec_side(PrjId);
    if (Side == 0)
        menuHost->setChecked(true);
    char name[1024] = "";
    if (API_get_project_name(PrjId, name) != 0 || !msg[0])
        return -1;
    char cap[1200];
    snprintf(cap, sizeof cap, "CH-%d %s(prj=%d)", Channel, name, PrjId + 1);
    SetCaption(cap);
    UpdateTestWindowCaptions();
    MsgFileName = msg;
    API_setup_msg_item_var(PrjId);
    char buf[1024];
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
    API_set_panel_h(PrjId, Handle());
    XAPI_set_panel_handle(PrjId, Handle());
    ShowStoppedState();
    ShowChannelFlags();
}

// The start record of a scenario's START_PRJ.
void TformPanel::setupOnPrjCreate(prj_request *start) {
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
    menuRunClick();
    *result = 0;
    plat_post(waiter, TM_PRJ_CREATE_DONE, 0, 0);
}

// ---- Run and stop -----------------------------------------------------------

void TformPanel::menuRunClick() {
    if (StopPending == 1) {
        MessageBoxSjis(this, "前回の実行が完全に停止するまでもう少しお待ちください。", nullptr, mbOK, miNone);
        return;
    }
    UpdateTestWindowCaptions();
    ClearMemo();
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
    CancelPendingRequests();
    if (formManIf)
        formManIf->CancelOwnerRequests(PrjId);
    BTN_run->setFocus();
}

void TformPanel::ShowWaitBlink(int flag) {
    setStatus(2, "");
    ST_lamp->hide();
    if (flag == 1 && menuFlash->isChecked()) {
        BlinkPhase ^= 1;
        if (BlinkPhase == 1) {
            ST_lamp->show();
            setStatus(2, fmt("CH-%d ", Channel) + "接続待機中");
        }
    }
}

void TformPanel::Timer1Timer() {
    if (!BTN_stop->isEnabled())
        return;
    Channel = XAPI_get_ch_no(PrjId);
    if (Channel == 0)
        return;
    int flags = 0, state = 0;
    TVX_get_ch_info(Channel, &flags, &state);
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

void TformPanel::Timer2Timer() {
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
    while (StopPending && t.elapsed() < ms)
        WaitServing(5);
    return !StopPending;
}

void TformPanel::FormClose(TCloseAction &Action) {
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
    if (BTN_stop->isEnabled())
        menuStopClick();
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
    if (formInfo) {
        formInfo->CloseOwnedWindows(Handle());
        formInfo->CloseMsgTrees(this);
        if (PrjId >= 0 && PrjId < TformInfo::kPanels) {
            for (TformBase *w : {formInfo->Aging[PrjId], formInfo->Seq2[PrjId], formInfo->Sche3[PrjId]})
                if (w && w->Tag != 0)
                    w->close();
        }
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
    if (formMain && formMain->CloseAllSlot != -1)
        plat_send(formMain->Handle(), WM_PRJ_CLOSE_NEXT, 0, 0);
    if (formMain && formInfo && formInfo->PanelCount() == 0)
        formMain->SetCloseAllEnabled(false);
}

bool TformPanel::ProjectLive() const { return project_live_; }

bool TformPanel::AnyProjectLive() { return g_any_live; }

// ---- Window messages ----------------------------------------------------------

tvx_lresult TformPanel::WndProc(uint32_t message, tvx_wparam wParam, tvx_lparam lParam) {
    switch (message) {
    case WM_FORM_SETUP:
        setupOnFormSetup();
        return 0;
    case WM_PRJ_CREATE:
        if (wParam)
            setupOnPrjCreate((prj_request *)wParam);
        return 0;
    case WM_EXEC_END:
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
        if (BTN_stop->isEnabled())
            menuStopClick();
        if (lParam != 0) {
            Timer2->setInterval(200);
            CloseAfterStop = 1;
            Timer2->start();
        }
        return 0;
    case WM_REPORT_FILE:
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
        if (lParam != 0) {
            Timer1->stop();
            setStatus(2, fmt("CH-%d T3 time = ", (int)wParam) + std::to_string((long)lParam / 10));
        } else {
            Timer1->start();
            setStatus(2, "");
        }
        return 0;
    case WM_ENGINE_REQUEST:
        if (lParam)
            engineRequest((int)wParam, (ui_request *)lParam);
        return 0;
    default:
        return 0;
    }
}

// ---- Engine requests -----------------------------------------------------------

void TformPanel::engineRequest(int kind, ui_request *r) {
    if (kind == 13) {
        Channel = XAPI_get_ch_no(PrjId);
        if (r->w[5]) {
            char name[512];
            snprintf(name, sizeof name, "%.400s", (const char *)r->w[5]);
            char cap[600];
            snprintf(cap, sizeof cap, "CH-%d Panel %s (prj=%d)", Channel, name, PrjId + 1);
            SetCaption(cap);
        }
        UpdateTestWindowCaptions();
        if ((r->w[4] == 0 && menuManPan->isChecked()) || (r->w[4] == 1 && !menuManPan->isChecked()))
            menuManPanClick();
        if (menuManPan->isChecked()) {
            if (Side == 0 && !menuHost->isChecked())
                menuHostClick();
            else if (Side != 0 && menuHost->isChecked())
                menuEquipClick();
        }
        placeStateLabel(4);
        ShowChannelFlags();
        return;
    }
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
        if (PendingReply && PendingReply != r) {
            answer(PendingReply, 0, nullptr);
            LB2->setCurrentRow(SavedIndex);
        }
        PendingReply = r;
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
    if (kind == 15)
        transactionLine(r);
}

// Writes the answer words and the name, then wakes the waiting unit and
// frees its broker slot. The record is the engine's: it may be gone once
// the answer is posted.
void TformPanel::answer(ui_request *&r, int flag, const char *name) {
    ui_request *q = r;
    r = nullptr;
    if (!q)
        return;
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
    if (PendingReply) {
        answer(PendingReply, 1, name.c_str());
        BTN_reset->setEnabled(false);
        LB2->setCurrentRow(SavedIndex);
    } else if (PendingSend) {
        answer(PendingSend, 1, name.c_str());
    }
    BTN_send->setEnabled(PendingSend || PendingReply);
    NotifyScenarioWindow(1);
}

int TformPanel::SendMsgByName(const char *name) {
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
    if (PendingReply) {
        answer(PendingReply, 0, nullptr);
        LB2->setCurrentRow(SavedIndex);
        BTN_reset->setEnabled(false);
    }
    if (PendingSend)
        answer(PendingSend, 0, nullptr);
}

std::string TformPanel::GetSelectedSendMsgName() const {
    if (SelectedIndex < 0 || SelectedIndex >= SendCount)
        return "";
    return entryName(SendList[SelectedIndex]);
}

void TformPanel::GetChannelAndSide(int &channel, int &side) const {
    channel = Channel;
    side = Side;
}

void TformPanel::TraceOut(const char *text) {
    if (menuMemoOnOff->isChecked())
        AddMemoLine(text);
}

void TformPanel::NotifyScenarioWindow(int flag) {
    TformBase *w = formInfo && PrjId >= 0 && PrjId < TformInfo::kPanels ? formInfo->Sche3[PrjId] : nullptr;
    if (w)
        plat_send(w->Handle(), WM_SCHE_RUN_STATE, (tvx_wparam)flag, (tvx_lparam)flag);
}

// ---- Send list ----------------------------------------------------------------

int TformPanel::LoadSendMsgList() {
    // Room for every message the core may list.
    if (!SendList)
        SendList = (msg_list_entry *)API_malloc((int)(sizeof(msg_list_entry) * MSG_LIST_MAX));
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
    API_make_msg_item_list(PrjId, name.c_str(), SendList[i].msg, SendList[i].msg_len, &list);
    int slot = formInfo ? formInfo->OpenMsgTree(this) : -1;
    if (slot < 0) {
        MessageBoxSjis(this, "メッセージ構造表示画面を作れません。", nullptr, mbOK, miNone);
        API_free_item_list(list);
        return;
    }
    // The tree window takes the list with WM_MSGTREE_SHOW (its own unit).
    struct {
        item_list *list;
        char name[21];
        unsigned char *msg;
        intptr_t len;
    } rec = {list, {}, SendList[i].msg, SendList[i].msg_len};
    snprintf(rec.name, sizeof rec.name, "%s", name.c_str());
    TformSlotted *tree = formInfo->MsgTree(slot);
    tree->PrjId = PrjId;
    tree->show();
    plat_send(tree->Handle(), WM_MSGTREE_SHOW, 0, (tvx_lparam)&rec);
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
    if (API_get_item_qty(PrjId, name.c_str()) <= 0) {
        MessageBoxSjis(this, "選択されているﾒｯｾｰｼﾞにはﾃﾞｰﾀｱｲﾃﾑはありません。", nullptr, mbOK, miNone);
        return;
    }
    // The item-value editor comes with its own unit.
}

// ---- Transaction list -----------------------------------------------------------

void TformPanel::transactionLine(ui_request *r) {
    if (!menuTrans->isChecked())
        return;
    char line[128];
    int n = (int)r->w[4], s = (int)r->w[6], f = (int)r->w[7];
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
    FirstRecord += LinesCounted;
    LinesCounted = LinesDeleted = LinesShown = 0;
    LB1->clear();
}

void TformPanel::LB1DblClick() {
    if (ReportFileName.empty()) {
        MessageBoxSjis(this, "ﾌｧｲﾙﾒﾆｭｰでﾚﾎﾟｰﾄﾌｧｲﾙ名を指定して下さい。", nullptr, mbOK, miNone);
        return;
    }
    int n = LB1->currentRow() + LinesDeleted;
    if (LB1->currentRow() < 0 || n < LinesDeleted || n >= LinesCounted)
        return;
    std::string extract = ReportFileName;
    size_t slash = extract.find_last_of("/\\");
    size_t dot = extract.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        extract.resize(dot);
    extract += ".$ep";
    if (XAPI_fetch_specified_rec(PrjId, ReportFileName.c_str(), extract.c_str(), n + FirstRecord) == -1) {
        MessageBoxSjis(this, "指定されたﾄﾗﾝｻﾞｸｼｮﾝを開くことができませんでした。", nullptr, mbOK, miNone);
        return;
    }
    OpenReportViewer(extract, Handle());
}

// ---- Switches ----------------------------------------------------------------------

void TformPanel::SetChannelFlag(QAction *item, int code) {
    item->setChecked(!item->isChecked());
    TVX_set_setting_flag(Channel, code, item->isChecked() ? 1 : 0);
}

void TformPanel::menuListClick() {
    menuList->setChecked(true);
    menuItem->setChecked(false);
    menuHead->setChecked(false);
    TVX_set_setting_flag(Channel, 3, 1);
    TVX_set_setting_flag(Channel, 2, 0);
    TVX_set_setting_flag(Channel, 1, 0);
}

void TformPanel::menuItemClick() {
    menuList->setChecked(false);
    menuItem->setChecked(true);
    menuHead->setChecked(false);
    TVX_set_setting_flag(Channel, 3, 0);
    TVX_set_setting_flag(Channel, 2, 1);
    TVX_set_setting_flag(Channel, 1, 0);
}

void TformPanel::menuHeadClick() {
    menuList->setChecked(false);
    menuItem->setChecked(false);
    menuHead->setChecked(true);
    TVX_set_setting_flag(Channel, 3, 0);
    TVX_set_setting_flag(Channel, 2, 0);
    TVX_set_setting_flag(Channel, 1, 1);
}

void TformPanel::menuTraceClick() {
    menuTrace->setChecked(!menuTrace->isChecked());
    API_set_panel_trace(PrjId, menuTrace->isChecked() ? 1 : 0);
}

void TformPanel::menuFlashClick() {
    menuFlash->setChecked(!menuFlash->isChecked());
    if (menuFlash->isChecked() && BTN_stop->isEnabled())
        ShowWaitBlink(1);
    else if (!menuFlash->isChecked())
        ShowWaitBlink(0);
}

void TformPanel::ShowChannelFlags() {
    menuLinkLog->setChecked(TVX_get_setting_flag(Channel, 8) != 0);
    bool list = TVX_get_setting_flag(Channel, 3) != 0, item = !list && TVX_get_setting_flag(Channel, 2) != 0;
    menuList->setChecked(list);
    menuItem->setChecked(item);
    menuHead->setChecked(!list && !item);
    menuHex->setChecked(TVX_get_setting_flag(Channel, 4) != 0);
    menuLog->setChecked(TVX_get_setting_flag(Channel, 10) != 0);
    menuLinktest->setChecked(TVX_get_setting_flag(Channel, 7) != 0);
    menuS9Fx->setChecked(TVX_get_setting_flag(Channel, 11) != 0);
}

void TformPanel::ApplyChannelFlags() {
    TVX_set_setting_flag(Channel, 3, menuList->isChecked());
    TVX_set_setting_flag(Channel, 2, menuItem->isChecked());
    TVX_set_setting_flag(Channel, 1, menuHead->isChecked());
    TVX_set_setting_flag(Channel, 4, menuHex->isChecked());
    TVX_set_setting_flag(Channel, 10, menuLog->isChecked());
}

void TformPanel::setSideChecks(bool host) {
    menuHost->setChecked(host);
    menuEquip->setChecked(!host);
}

void TformPanel::menuHostClick() {
    setSideChecks(true);
    Side = 0;
    LoadSendMsgList();
    API_set_side(PrjId, 0);
    ShowSideAndMode();
}

void TformPanel::menuEquipClick() {
    setSideChecks(false);
    Side = 128;
    LoadSendMsgList();
    API_set_side(PrjId, 128);
    ShowSideAndMode();
}

void TformPanel::menuAutoClick() {
    RespMode = 0;
    menuAuto->setChecked(true);
    menuMan->setChecked(false);
    API_set_resp(PrjId, 0);
    ShowSideAndMode();
}

void TformPanel::menuManClick() {
    RespMode = 1;
    menuAuto->setChecked(false);
    menuMan->setChecked(true);
    API_set_resp(PrjId, 1);
    ShowSideAndMode();
}

void TformPanel::ShowSideAndMode() {
    setStatus(0, Side == 0 ? "ﾎｽﾄｻｲﾄﾞ" : "装置ｻｲﾄﾞ");
    setStatus(1, RespMode == 0 ? "自動応答" : "選択応答");
}

// ---- Memo -----------------------------------------------------------------------

void TformPanel::AddMemoLine(const char *text) {
    if (MemoCount >= kMemoMax) {
        QTextCursor c(MEMO->document());
        c.movePosition(QTextCursor::Start);
        c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, kMemoCut);
        c.removeSelectedText();
        memmove(MemoLen, MemoLen + kMemoCut, sizeof(MemoLen[0]) * (kMemoMax - kMemoCut));
        memset(MemoLen + kMemoMax - kMemoCut, 0, sizeof(MemoLen[0]) * kMemoCut);
        MemoCount -= kMemoCut;
    }
    QString line = FromSjis(text);
    MEMO->appendPlainText(line);
    MemoLen[MemoCount++] = (uint16_t)(line.size() + 2);
}

void TformPanel::ClearMemo() {
    MEMO->clear();
    MemoCount = 0;
    memset(MemoLen, 0, sizeof MemoLen);
}

// ---- Send part --------------------------------------------------------------------

void TformPanel::menuManPanClick() {
    menuManPan->setChecked(!menuManPan->isChecked());
    if (menuManPan->isChecked()) {
        ShowSendPanel();
        LoadSendMsgList();
    } else {
        HideSendPanel();
    }
    layoutSendPart();
}

void TformPanel::ShowSendPanel() {
    const Saved &s = saved_;
    resize(s.width, height());
    BTN_send->setGeometry(s.sendX, BTN_send->y(), s.sendW, BTN_send->height());
    BTN_reset->setGeometry(s.resetX, BTN_reset->y(), s.resetW, BTN_reset->height());
    GB2->setGeometry(s.gb2X, GB2->y(), s.gb2W, GB2->height());
    GB1->setGeometry(s.gb1X, GB1->y(), s.gb1W, GB1->height());
    BTN_run->move(s.runX, BTN_run->y());
    BTN_stop->move(s.stopX, BTN_stop->y());
    labState->move(s.labX, labState->y());
    for (QWidget *w : {(QWidget *)GB2, (QWidget *)BTN_send, (QWidget *)BTN_reset, (QWidget *)LB2})
        w->show();
    menuComm->menuAction()->setVisible(true);
    menuTest->menuAction()->setVisible(true);
}

void TformPanel::HideSendPanel() {
    GB2->hide();
    LB2->hide();
    BTN_reset->hide();
    GB2->resize(0, GB2->height());
    BTN_reset->resize(0, BTN_reset->height());
    BTN_send->resize(0, BTN_send->height());
    menuComm->menuAction()->setVisible(false);
    menuTest->menuAction()->setVisible(false);
    GB1->move(0, GB1->y());
    BTN_run->move(2, BTN_run->y());
    BTN_stop->move(BTN_run->x() + BTN_run->width() + 2, BTN_stop->y());
    placeStateLabel(1);
    resize(GB1->width() + 6, height());
    BTN_reset->setEnabled(false);
    if (RunningDisplay == 1) {
        BTN_run->setEnabled(false);
        BTN_stop->setEnabled(true);
        BTN_send->show();  // width 0: SendMsgByName still answers
    } else {
        BTN_run->setEnabled(true);
        BTN_stop->setEnabled(false);
        BTN_send->hide();
    }
    if (BTN_run->isEnabled())
        BTN_run->setFocus();
}

void TformPanel::layoutSendPart() {
    placeStateLabel(2);
    BTN_help->move(width() - BTN_help->width() - 11, BTN_help->y());
}

void TformPanel::FormResize() {
    if (!activated_)
        return;
    int dw = width() - saved_.width, dh = height() - saved_.height;
    if (dw > 0 && menuManPan->isChecked()) {
        GB2->resize(saved_.gb2W + dw, GB2->height());
        GB1->move(saved_.gb1Left + dw, GB1->y());
        MEMO->resize(saved_.memoWidth + dw, MEMO->height());
    }
    if (dh > 0) {
        GB1->resize(GB1->width(), saved_.gb1Height + dh);
        GB2->resize(GB2->width(), saved_.gb1Height + dh);
        MEMO->move(MEMO->x(), saved_.memoTop + dh);
    }
}

// ---- Send-list appearance ------------------------------------------------------------

void TformPanel::LoadSendListStyle() {
    FILE *f = plat_fopen(kStyleFile, "rb");
    if (!f)
        return;
    std::string lines[6];
    char buf[512];
    int n = 0;
    while (n < 6 && fgets(buf, sizeof buf, f)) {
        std::string l = buf;
        while (!l.empty() && (l.back() == '\n' || l.back() == '\r'))
            l.pop_back();
        lines[n++] = l;
    }
    fclose(f);
    if (n < 6)
        return;
    QPalette pal = LB2->palette();
    pal.setColor(QPalette::Base, ColorFromRef((uint32_t)strtoul(lines[0].c_str(), nullptr, 10)));
    pal.setColor(QPalette::Text, ColorFromRef((uint32_t)strtoul(lines[1].c_str(), nullptr, 10)));
    LB2->setPalette(pal);
    QFont font = LB2->font();
    font.setFamily(FromSjis(lines[3]));
    int size = atoi(lines[4].c_str());
    if (size > 0)
        font.setPointSize(size);
    int style = atoi(lines[5].c_str());
    font.setItalic(style & 1);
    font.setBold(style & 2);
    LB2->setFont(font);
    LB2->setProperty("charset", atoi(lines[2].c_str()));
}

void TformPanel::SaveSendListStyle() {
    FILE *f = plat_fopen(kStyleFile, "wb");
    if (!f)
        return;
    QFont font = LB2->font();
    int style = (font.italic() ? 1 : 0) | (font.bold() ? 2 : 0);
    int charset = LB2->property("charset").isValid() ? LB2->property("charset").toInt() : 128;
    fprintf(f, "%u\r\n%u\r\n%d\r\n%s\r\n%d\r\n%d\r\n", ColorToRef(LB2->palette().color(QPalette::Base)),
            ColorToRef(LB2->palette().color(QPalette::Text)), charset, ToSjis(font.family()).c_str(),
            font.pointSize(), style);
    fclose(f);
}

void TformPanel::menuFontClick() {
    QFont font = LB2->font();
    QColor colour = LB2->palette().color(QPalette::Text);
    if (!FontDialog(this, font, colour))
        return;
    LB2->setFont(font);
    QPalette pal = LB2->palette();
    pal.setColor(QPalette::Text, colour);
    LB2->setPalette(pal);
    SaveSendListStyle();
}

void TformPanel::menuColorClick() {
    QColor colour = LB2->palette().color(QPalette::Base);
    if (!ColourDialog(this, colour))
        return;
    QPalette pal = LB2->palette();
    pal.setColor(QPalette::Base, colour);
    LB2->setPalette(pal);
    SaveSendListStyle();
}

void TformPanel::menuDefaultClick() {
    if (MessageBoxSjis(this, "ほんとにデフォルト表示に戻しますか？", nullptr, mbOKCancel, miNone) != mrOk)
        return;
    QPalette pal = LB2->palette();
    pal.setColor(QPalette::Base, ColorFromRef(kDefaultListColour));
    pal.setColor(QPalette::Text, Qt::black);
    LB2->setPalette(pal);
    LB2->setProperty("charset", 128);
    QFont font(FromSjis("ＭＳ 明朝"));
    font.setPointSize(9);
    LB2->setFont(font);
    SaveSendListStyle();
}

void TformPanel::menuRepFileClick() {
    std::string path;
    std::string initial = formMain ? formMain->DialogDir + "/" + ReportFileName : ReportFileName;
    if (OpenFileDialog(this, nullptr, "Report file name(*.rep)|*.REP", initial, path))
        ReportFileName = path;
}

void TformPanel::UpdateTestWindowCaptions() {
    // The sequence, scenario and aging windows take the channel in their
    // own units; the Windows menu follows the captions.
    if (formMain)
        formMain->RebuildWindowsMenu();
}

void TformPanel::BTN_helpClick() { XAPI_help_window(kHelpContext); }

void TformPanel::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_F1) {
        BTN_helpClick();
        return;
    }
    TformSlotted::keyPressEvent(event);
}
