/*
 * Builds the main bar window: its menus and tool buttons, and a tab bar hidden at creation. A
 * timer performs the program's startup once, a second after the first activation. The engine's
 * posted messages are served in WndProc. Three timers work from the window's state: one re-applies
 * the window style after size changes, one stops run panels one after another for "close all", and
 * one frees a closed project later. CreateApplicationForms and DestroyApplicationForms create and
 * free every application window, and link formMain's dialog callbacks to them.
 */
#include "s_main.h"

#include "bridge.h"
#include "builders.h"
#include "dialogs.h"
#include "s_commen.h"
#include "s_consol.h"
#include "s_formset.h"
#include "s_info.h"
#include "s_lib.h"
#include "s_log.h"
#include "s_log2msg.h"
#include "s_manif.h"
#include "s_panel.h"
#include "s_prconf.h"
#include "s_sellib.h"
#include "s_autprj.h"
#include "s_manprj.h"
#include "s_regaut.h"
#include "s_reglib.h"
#include "s_selmet.h"
#include "s_simfs.h"
#include "s_svdir.h"
#include "sjis.h"
#include "tvxcomm.h"
#include "tvxcore.h"
#include "tvxexec.h"
#include "tvxplat.h"

#include "guimsg.h"
#include "s_help.h"
#include "s_hist.h"
#include "s_start.h"
#include "tvxmsg.h"

#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTabBar>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>

TformMain *formMain = nullptr;

namespace {

// Bar width when not maximised; kMainWidthEditing is used instead while the project configuration
// window is shown.
const int kMainWidth = 614;
const int kMainWidthEditing = 1024;
// Delay before each step of "close all" and before freeing a closed project.
const int kStepDelayMs = 500;
// Delay before restyling after a resize, so a burst of resize events brings one restyle.
const int kStyleDelayMs = 30;
// Size of the name buffer that WM_FILE_SET_EXT senders pass; the new extension must fit within it.
const size_t kFileNameBuffer = 256;
const int kToolPanelHeight = 27;
const int kStartupDelayMs = 1000;
const int kPollMs = 10;
const int kShutdownPauseMs = 300;
const char *kLogFile = "talvex.log";
const char *kLogNoFile = "log_no.txt";

}  // namespace

TformMain::TformMain() {
    // Closing this window ends the application; FormClose decides whether it may close.
    setAttribute(Qt::WA_QuitOnClose, true);
    FormHooks &hooks = FormHooksNow();
    // Hooks that other forms use to find the main window and the current style; the destructor
    // clears them.
    hooks.form_style = [] { return GetFormStyleSetting(); };
    hooks.main_window = [this]() -> QWidget * { return this; };
    buildBody();
    buildMenus();
    // Timer1 repeats by default, so Timer1Timer stops it first, and startup runs once.
    Timer1 = new QTimer(this);
    Timer1->setInterval(kStartupDelayMs);
    Timer2 = new QTimer(this);
    Timer2->setSingleShot(true);
    // Close-all steps and the deferred free of the edited project have a
    // timer each, so neither loses the other's step.
    Timer3 = new QTimer(this);
    Timer3->setSingleShot(true);
    Timer3->setTimerType(Qt::PreciseTimer);
    TimerFree = new QTimer(this);
    TimerFree->setSingleShot(true);
    TimerFree->setTimerType(Qt::PreciseTimer);
    connectHandlers();

    // An application-wide filter, so eventFilter sees the status tips and tool tips of every
    // window.
    qApp->installEventFilter(this);
}

// The bar: a separator line over the tool panel.
void TformMain::buildBody() {
    QWidget *body = new QWidget(this);
    QVBoxLayout *v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    Panel2 = new QFrame(body);
    static_cast<QFrame *>(Panel2)->setFrameShape(QFrame::HLine);
    Panel2->setFixedHeight(2);
    v->addWidget(Panel2);
    PNLMain = new QWidget(body);
    QHBoxLayout *h = new QHBoxLayout(PNLMain);
    h->setContentsMargins(2, 0, 2, 0);
    h->setSpacing(2);
    BTN_menu = MakeButton(PNLMain, "簡単ﾒﾆｭｰへ");
    h->addWidget(BTN_menu);
    struct Tool {
        QPushButton **button;
        QStyle::StandardPixmap icon;
        const char *hint;
    };
    const Tool tools[] = {
        {&BTN_pcreate, QStyle::SP_FileDialogNewFolder, "ﾌﾟﾛｼﾞｪｸﾄを新規に作成します。"},
        {&BTN_pedit, QStyle::SP_FileDialogContentsView, "編集ﾌﾟﾛｼﾞｪｸﾄを開きます。"},
        {&BTN_popen, QStyle::SP_DialogOpenButton, "実行ﾌﾟﾛｼﾞｪｸﾄを開きます。"},
        {&BTN_report, QStyle::SP_FileDialogDetailedView, "通信ﾚﾎﾟｰﾄを開きます。"},
    };
    // Each tool button is created here and stored through its member pointer, so the tools table
    // alone decides their order and hints.
    for (const Tool &t : tools) {
        QPushButton *b = new QPushButton(PNLMain);
        b->setIcon(style()->standardIcon(t.icon));
        b->setToolTip(FromSjis(t.hint));
        b->setStatusTip(FromSjis(t.hint));
        h->addWidget(b);
        *t.button = b;
    }
    TabCon = new QTabBar(PNLMain);
    h->addWidget(TabCon);
    // Only a click on a tab is handled, not a change of the current tab.
    connect(TabCon, &QTabBar::tabBarClicked, this, &TformMain::TabConMouseDown);
    h->addStretch();
    v->addWidget(PNLMain);
    setCentralWidget(body);
}

// Check items do not toggle themselves: their handlers set the checks.
void TformMain::buildMenus() {
    QMenu *file = menuBar()->addMenu(FromSjis("ﾌｧｲﾙ(&F)"));
    menuPOpen = MakeMenuItem(file, "実行ﾌﾟﾛｼﾞｪｸﾄを開く(&O)");
    menuPReopen = file->addMenu(FromSjis("実行ﾌﾟﾛｼﾞｪｸﾄを開き直す(&R)"));
    menuRegPrj = MakeMenuItem(file, "開始登録ﾌﾟﾛｼﾞｪｸﾄを開く(&A)");
    file->addSeparator();
    menuPCreate = MakeMenuItem(file, "ﾌﾟﾛｼﾞｪｸﾄを新規生成する(&C)");
    menuPEdit = MakeMenuItem(file, "ﾌﾟﾛｼﾞｪｸﾄを編集する(&E)");
    menuPReEdit = file->addMenu(FromSjis("ﾌﾟﾛｼﾞｪｸﾄを再編集する(&B)"));
    file->addSeparator();
    menuCloseAll = MakeMenuItem(file, "全実行ﾌﾟﾛｼﾞｪｸﾄを閉じる(&Q)");
    file->addSeparator();
    menu_MsgEdit = MakeMenuItem(file, "ﾒｯｾｰｼﾞ定義ﾌｧｲﾙを編集する(&M)");
    menuVarEdit = MakeMenuItem(file, "変数定義ﾌｧｲﾙを編集する(&V)");
    menuEditor = MakeMenuItem(file, "簡易ﾃｷｽﾄｴﾃﾞｨﾀ(&Z)");
    file->addSeparator();
    menuExit = MakeMenuItem(file, "ｼﾐｭﾚｰﾀを終了する(&X)");

    QMenu *view = menuBar()->addMenu(FromSjis("表示(&V)"));
    // The mcOff items start unchecked and do not check themselves; each handler flips its own
    // check.
    menuTop = MakeMenuItem(view, "画面を１番上に表示(&T)", [this] { menuTopClick(); }, mcOff);
    menuLog = MakeMenuItem(view, "ﾛｸﾞ表示ON/OFF(&O)", [this] { menuLogClick(); }, mcOff);
    menuHint = MakeMenuItem(view, "ﾋﾝﾄ表示ON/OFF(&N)", [this] { menuHintClick(); }, mcOff);

    QMenu *comm = menuBar()->addMenu(FromSjis("通信(&C)"));
    menuLogDisp = MakeMenuItem(comm, "全CH通信履歴ﾛｸﾞ表示ON/OFF(&C)", [this] { SwitchClick(menuLogDisp); }, mcOff);
    menuLogHex = MakeMenuItem(comm, "全CH通信履歴 16進形式表示(&H)", [this] { SwitchClick(menuLogHex); }, mcOff);
    menuUndef = MakeMenuItem(comm, "未定義MSGﾛｸﾞ表示ON/OFF(&U)", [this] { SwitchClick(menuUndef); }, mcOff);
    menuLinktest = MakeMenuItem(comm, "ﾘﾝｸﾃｽﾄ実行ON/OFF(&L)", [this] { SwitchClick(menuLinktest); }, mcOff);
    menuLinktestLog = MakeMenuItem(comm, "HSMSﾘﾝｸﾃｽﾄMSG表示ON/OFF(&G)", [this] { SwitchClick(menuLinktestLog); }, mcOff);
    menuLinktestLog->setStatusTip(FromSjis("HSMSﾘﾝｸﾃｽﾄﾒｯｾｰｼﾞのﾛｸﾞ表示を切り替えます。"));
    menuS9Fx = MakeMenuItem(comm, "S9Fx通信制御ON/OFF(&F)", [this] { SwitchClick(menuS9Fx); }, mcOff);
    comm->addSeparator();
    // One of three: Qt's exclusive group checks them.
    menuLogList = comm->addAction(FromSjis("全CH通信ﾛｸﾞ形式-ﾘｽﾄ構造(&L)"));
    menuLogItem = comm->addAction(FromSjis("全CH通信ﾛｸﾞ形式-ｱｲﾃﾑ形式(&I)"));
    menuLogHead = comm->addAction(FromSjis("全CH通信ﾛｸﾞ形式-ﾍﾀﾞ-のみ表示(&R)"));
    QActionGroup *formats = new QActionGroup(this);
    for (QAction *a : {menuLogList, menuLogItem, menuLogHead}) {
        a->setCheckable(true);
        formats->addAction(a);
        connect(a, &QAction::triggered, this, [this, a] { LogFormatClick(a); });
    }
    menuLogList->setChecked(true);
    // Each time the menu opens, the format and hex checks are re-read from the driver, so they
    // show its state and not the last click.
    connect(comm, &QMenu::aboutToShow, this, &TformMain::ShowLogFormat);
    menuDvId = MakeMenuItem(comm, "DVID");
    menuDvId->setVisible(false);
    comm->addSeparator();
    menuSetting = MakeMenuItem(comm, "通信条件の参照/設定(&P)");
    menuStat = MakeMenuItem(comm, "通信状態をみる(&S)");
    B1 = MakeMenuItem(comm, "通信環境定義ファイルの再定義(&B)");

    QMenu *tools_menu = menuBar()->addMenu(FromSjis("ﾂｰﾙ(&T)"));
    menuReport = MakeMenuItem(tools_menu, "ﾚﾎﾟｰﾄ表示(&R)");
    menuSc = MakeMenuItem(tools_menu, "ﾌﾟﾛｸﾞﾗﾑのｼﾅﾘｵﾗｲﾌﾞﾗﾘ登録(&S)");
    menuLogMsg = MakeMenuItem(tools_menu, "ﾛｸﾞﾌｧｲﾙから通信定義ﾌｧｲﾙを作成(&M)");
    menuRegAuto = MakeMenuItem(tools_menu, "開始ﾌﾟﾛｼﾞｪｸﾄの登録(&A)");
    menuRegAuto->setVisible(false);
    menuRegEdit = MakeMenuItem(tools_menu, "RegEdit");
    menuRegEdit->setVisible(false);

    menuWindows = menuBar()->addMenu(FromSjis("ｳｲﾝﾄﾞｳｽﾞ(&W)"));
    QMenu *help = menuBar()->addMenu(FromSjis("ﾍﾙﾌﾟ(&H)"));
    menuHHelp = MakeMenuItem(help, "ﾍﾙﾌﾟ(&H)");
    menuVersion = MakeMenuItem(help, "ﾊﾞｰｼﾞｮﾝ情報(&V)");
}

void TformMain::connectHandlers() {
    connect(menuPOpen, &QAction::triggered, this, &TformMain::menuPOpenClick);
    connect(BTN_popen, &QPushButton::clicked, this, &TformMain::menuPOpenClick);
    connect(menuPCreate, &QAction::triggered, this, &TformMain::menuPCreateClick);
    connect(BTN_pcreate, &QPushButton::clicked, this, &TformMain::menuPCreateClick);
    connect(menuPEdit, &QAction::triggered, this, &TformMain::menuPEditClick);
    connect(BTN_pedit, &QPushButton::clicked, this, &TformMain::menuPEditClick);
    connect(menuCloseAll, &QAction::triggered, this, &TformMain::menuCloseAllClick);
    connect(menuLogMsg, &QAction::triggered, this, &TformMain::menuLogMsgClick);
    // Exit goes through close(), so FormClose still asks about running projects and unsaved
    // windows.
    connect(menuExit, &QAction::triggered, this, [this] { close(); });
    connect(menuHHelp, &QAction::triggered, this, &TformMain::menuHHelpClick);
    connect(BTN_menu, &QPushButton::clicked, this, &TformMain::BTN_menuClick);
    connect(menuReport, &QAction::triggered, this, &TformMain::menuReportClick);
    connect(BTN_report, &QPushButton::clicked, this, &TformMain::menuReportClick);
    connect(menuRegPrj, &QAction::triggered, this, &TformMain::menuRegPrjClick);
    connect(menuRegAuto, &QAction::triggered, this, &TformMain::menuRegAutoClick);
    connect(menuSc, &QAction::triggered, this, &TformMain::menuScClick);
    connect(menuVersion, &QAction::triggered, this, &TformMain::menuVersionClick);
    connect(menuSetting, &QAction::triggered, this, &TformMain::menuSettingClick);
    connect(menuStat, &QAction::triggered, this, &TformMain::menuStatClick);
    connect(B1, &QAction::triggered, this, &TformMain::B1Click);

    connect(menu_MsgEdit, &QAction::triggered, this, &TformMain::menu_MsgEditClick);
    connect(menuVarEdit, &QAction::triggered, this, &TformMain::menuVarEditClick);
    connect(menuEditor, &QAction::triggered, this, &TformMain::menuEditorClick);
    connect(Timer1, &QTimer::timeout, this, &TformMain::Timer1Timer);
    connect(Timer2, &QTimer::timeout, this, &TformMain::Timer2Timer);
    connect(Timer3, &QTimer::timeout, this, &TformMain::Timer3Timer);
    connect(TimerFree, &QTimer::timeout, this, &TformMain::TimerFreeTimer);
}

// formMain is cleared only when it still points to this window.
TformMain::~TformMain() {
    qApp->removeEventFilter(this);
    if (formMain == this)
        formMain = nullptr;
    FormHooksNow().form_style = nullptr;
    FormHooksNow().main_window = nullptr;
}

// Bar height is the menu bar plus the separator plus the fixed tool panel; FormCreate fixes the
// window to it.
int TformMain::BarHeight() const {
    return menuBar()->sizeHint().height() + Panel2->sizeHint().height() + kToolPanelHeight;
}

// The tool panel and the window height are fixed, so the user can resize only the width.
void TformMain::FormCreate() {
    // A new run: nothing said yet of the files the program keeps.
    ForgetOwnFiles();
    PNLMain->setFixedHeight(kToolPanelHeight);
    // A bar: its client area is the menu and the tool panel, maximised or not.
    setFixedHeight(BarHeight());
    SetBounds(0, 0, kMainWidth, BarHeight());
    TabCon->hide();
    WindowHeight = frameGeometry().height();
    FormStyleByte = fsStayOnTop;
    SetFormStyle(FormStyleByte);
    ShuttingDown = 0;
}

// Tag is 0 until the first activation, which starts Timer1. Every later activation only rebuilds
// the Windows menu. After a failed startup, activation does nothing.
void TformMain::FormActivate() {
    if (StartupFailed == 1)
        return;
    if (Tag == 1) {
        RebuildWindowsMenu();
        return;
    }
    Tag = 1;
    SetTop(0);
    SetCaption(" TALVEX SECS/HSMSシミュレータ V-3.0");
    API_set_hMain(Handle());
    CloseAllSlot = -1;
    Timer1->start();
}

// Records the failure in the log and a box; with StartupFailed set, activation does nothing and
// closing only quits.
void TformMain::startupFailure(const char *text, const char *reason) {
    WriteLogLine(text);
    MessageBoxSjis(this, WithReason(text, reason ? reason : "").c_str(), nullptr, mbOK, miError);
    API_err_beep();
    StartupFailed = 1;
}

// The startup steps, in order. Steps that return early leave the later steps undone.
void TformMain::Timer1Timer() {
    Timer1->stop();
    char line[1024];

    // 1. Stay on top, as the menu item does.
    menuTopClick();

    // 2. The home folder is the program's folder, and the current folder.
    // Its name, and the communication definition file's from the command
    // line, come from the host: one Shift-JIS cannot hold is refused with
    // a box naming it, before anything is written.
    QString program = QFile::decodeName(ProgramPath.c_str());
    QString dir = QFileInfo(program).path();
    // An empty program path, or one without a '/', gives no folder, so the application's own
    // folder is used instead.
    if (program.isEmpty() || !program.contains('/'))
        dir = QCoreApplication::applicationDirPath();
    dir = QDir::cleanPath(QDir::current().absoluteFilePath(dir));
    std::string comm_def = "comm.def";
    const bool held = PathToSjis(dir, &HomeDir);
    // Refuses the home folder, or the first argument, when it has no Shift-JIS form. The box names
    // the home folder when that failed, else the argument.
    if (!held || (!Args.empty() && !plat_name_from_host(Args[0].c_str(), &comm_def))) {
        ShowNameRefused(this, held ? QFile::decodeName(Args[0].c_str()) : dir);
        HomeDir.clear();
        StartupFailed = 1;
        return;
    }
    QDir::setCurrent(dir);
    DialogDir = HomeDir;

    // 3. The log file: "talvex.log", or numbered when another instance has it.
    int n = API_get_log_file_no();
    std::string log_name = kLogFile;
    // When another instance holds kLogFile, this run logs to kLogFile followed by n; for example n
    // = 2 gives the default name with "2" appended.
    const bool numbered = API_ck_log_file_busy(kLogFile) != 0;
    if (numbered) {
        log_name += std::to_string(n);
        // Not another instance's but one that cannot be opened (a folder,
        // no right): said as the log window opens.
        if (!plat_file_lock_held(kLogFile)) {
            // errno is cleared so that a failed open that sets no errno reports EIO, and the later
            // box always has a reason.
            errno = 0;
            if (FILE *f = plat_fopen(kLogFile, "ab"))
                fclose(f);
            else
                formLog->NoteLogFileFailure(HomeFile(kLogFile), errno ? errno : EIO);
        }
    }
    // The name is set before StartLogThread, so the log threads open the right file from their
    // first line.
    formLog->SetLogFileName(log_name.c_str());

    // 4.
    LastChannel = 1;
    CmdTreeTop = frameGeometry().height();

    // 5-7. Definition file names, the log threads, the log window.
    formInfo->SetDefinitionFileNames();
    // The log thread starts before the log window is shown and before anything is written with
    // WriteLogLine.
    formLog->StartLogThread();
    formLog->show();
    // A log file that cannot be opened is said before anything else.
    formLog->SayLogFileFailure();
    // A number file that cannot be read is said and left alone; else,
    // unless the name was busy, numbering starts again at 1 the next time.
    if (MayWriteOwnFile(this, HomeFile(kLogNoFile)) && !numbered)
        plat_remove(HomeFile(kLogNoFile).c_str());
    menuLog->setChecked(true);
    menuCloseAll->setEnabled(false);

    // 8. The definition files; the box names the file at fault.
    if (formInfo->SetupCommandDefinitions() < 0)
        startupFailure(" システムセットアップ-1 に失敗しました。", API_get_setup_error());
    else
        FillChapterNameList(TabCon);

    // 9. The communication driver.
    // A relative name stands in the home folder; kept whole, so the file
    // is found again whatever folder a project makes current.
    CommDefFile = AbsoluteFileName(HomeDir, comm_def);
    // A failed driver setup shows its box, and the following steps still run.
    if (XAPI_setup_comm_driver(CommDefFile.c_str()) != 0)
        startupFailure(" システムセットアップ-2 に失敗しました。");
    ShowLogFormat();

    // 10. The largest message size.
    MaxMsgSize = TVX_get_max_msg_size();
    API_set_max_msg_size(MaxMsgSize);
    snprintf(line, sizeof line, "    MAX_MSG_SIZE  = %d bytes", MaxMsgSize);
    WriteLogLine(line);

    // 11. The driver's log file. Its name "talvex.log" keeps the name of
    // step 3, so a second instance stays on its numbered file.
    const char *drv_log = TVX_get_log_file();
    std::string drv_name = drv_log ? drv_log : "";
    // A driver log name other than kLogFile (ignoring case) must be free; when another instance
    // has it, the program shows a box and closes. Otherwise the log moves to that file.
    if (!SameNoCase(drv_name.c_str(), kLogFile)) {
        if (API_ck_log_file_busy(drv_name.c_str()) != 0) {
            snprintf(line, sizeof line, " ログファイル %s を開くことができません。", drv_name.c_str());
            MessageBoxSjis(this, line, nullptr, mbOK, miError);
            API_err_beep();
            show();
            StartupFailed = 1;
            close();
            return;
        }
        formLog->ChangeLogFile(drv_name.c_str());
    }

    // 12.
    snprintf(line, sizeof line, "    home directory = %s", HomeDir.c_str());
    WriteLogLine(line);

    // 13. The dialog broker and the engine's project-end thread table.
    XAPI_set_ManIF_handle(formManIf->Handle());
    // The engine's thread table is set up only after the dialog broker's handle is known.
    XAPI_init_thid();

    // 14. The recent-file histories.
    RunHistFile = JoinPath(HomeDir, "prj_hist.his");
    RunHistCount = LoadRunHistory();
    BuildRunHistoryMenu();
    EditHistFile = JoinPath(HomeDir, "edt_hist.his");
    EditHistCount = LoadEditHistory();
    BuildEditHistoryMenu();

    // 15-16. Hints (display_hint shows them), link test and communication
    // log display for all channels.
    ShowHints = TVX_get_setting_flag(1, 15) != 0;
    menuHint->setChecked(ShowHints);
    menuLinktest->setChecked(true);
    // Codes 7 and 10 are the link test and log display switches of kSwitches, turned on for every
    // channel to match their checks.
    TVX_set_allch_setting_flag(7, 1);
    menuLogDisp->setChecked(true);
    TVX_set_allch_setting_flag(10, 1);

    // 17-18. Help, and the main window for the engine.
    std::string help = JoinPath(CurrentFolder(), "talvex_v3.chm");
    XAPI_help_init(help.c_str());
    XAPI_set_main_form_h(Handle());

    // 19-21.
    menuHint->setChecked(TVX_get_hint_flag() == 1);
    ShowHints = menuHint->isChecked();
    snprintf(line, sizeof line, "    log file name = %s", formLog->LogFileName().c_str());
    WriteLogLine(line);
    formLog->UpdateChLogMenus();

    // 22. The easy menu.
    BTN_menuClick();

    // 23. The scenario trace files, in the home folder: a project opened
    // from the easy menu has made its own folder current.
    SeqFile1 = plat_fopen(HomeFile("seq1.log").c_str(), "wb");
    if (!SeqFile1) {
        ShowMessage("I/O error: seq1.log");
        return;
    }
    SeqFile2 = plat_fopen(HomeFile("seq2.log").c_str(), "wb");
    if (!SeqFile2)
        ShowMessage("I/O error: seq2.log");
}

// Closing runs in order: running projects, unsaved windows, the project configuration window, the
// run panels, the driver, then the tables. A refusal at any of the first three sets caNone and
// keeps the program running with nothing changed.
void TformMain::FormClose(TCloseAction &Action) {
    if (StartupFailed == 1) {
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return;
    }
    if (API_any_active_project() != 0 &&
        !AskYesNo(this, "実行中のﾌﾟﾛｼﾞｪｸﾄがあります。\n強制終了しますか？\n(ｱﾌﾟﾘｹｰｼｮﾝｴﾗｰが発生する可能性があります。)")) {
        Action = caNone;
        return;
    }
    // Every window that holds changes is asked before anything ends: one
    // that keeps them keeps the program running, nothing changed. Those
    // that agreed close without a second question, below or when the
    // application quits.
    std::unique_ptr<CloseRound> round(new CloseRound);
    if (!round->Ask(formInfo->ListedWindows())) {
        Action = caNone;
        return;
    }
    shutdown_round_ = std::move(round);
    ShuttingDown = 1;
    // The project configuration window closes first; when it still refuses
    // the program keeps running, and the round ends: the windows that
    // agreed are asked again at their next close.
    if (formPrjConf && formPrjConf->Tag != 0) {
        formPrjConf->close();
        while (formPrjConf->Tag != 0) {
            if (formPrjConf->isVisible()) {
                ShuttingDown = 0;
                shutdown_round_.reset();
                Action = caNone;
                return;
            }
            WaitServing(kPollMs);
        }
    }
    // Run panels close first, each stopping its project and waiting for its
    // end, then the driver ends.
    formInfo->CloseAllPanels();
    XAPI_terminate_comm_driver();
    if (SeqFile1)
        fclose(SeqFile1);
    if (SeqFile2)
        fclose(SeqFile2);
    SeqFile1 = SeqFile2 = nullptr;
    WaitServing(kShutdownPauseMs);
    // Nothing is freed under the threads of a project that still runs. The
    // tables' trace goes to the home folder, not a project's.
    if (!TformPanel::AnyProjectLive()) {
        if (!HomeDir.empty())
            plat_set_current_folder(HomeDir.c_str());
        API_FreeAllInfo();
    }
    PrintMalloc();
    // Quit is queued, so the current close handling finishes before the event loop ends.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

// Flips the check. When on, every form stays on top and the bar is maximised; when off, the bar
// returns to normal style and to the width that fits editing or not.
void TformMain::menuTopClick() {
    bool on = !menuTop->isChecked();
    menuTop->setChecked(on);
    if (on) {
        SetAllFormStyle(fsStayOnTop);
        SetFormStyle(fsStayOnTop);
        showMaximized();
    } else {
        SetAllFormStyle(fsNormal);
        SetFormStyle(fsNormal);
        showNormal();
        resize(PrjConfShown ? kMainWidthEditing : kMainWidth, height());
    }
}

// While editing, the bar widens and shows the command tabs, and the create and edit commands are
// disabled so that only one project is edited at a time.
void TformMain::SetEditingMode(bool editing) {
    PrjConfShown = editing;
    if (!isMaximized())
        resize(editing ? kMainWidthEditing : kMainWidth, height());
    ShowCommandTabs(editing ? 1 : 0);
    for (QAction *a : {menuPCreate, menuPEdit})
        a->setEnabled(!editing);
    menuPReEdit->setEnabled(!editing);
    BTN_pcreate->setEnabled(!editing);
    BTN_pedit->setEnabled(!editing);
}

// The message-editor menu item doubles as the flag: it is disabled while the editor is open.
bool TformMain::MessageEditorFree() const { return menu_MsgEdit->isEnabled(); }

void TformMain::SetMessageEditorOpen(bool open) { menu_MsgEdit->setEnabled(!open); }

void TformMain::SetCloseAllEnabled(bool enabled) { menuCloseAll->setEnabled(enabled); }

void TformMain::SetLogChecked(bool checked) { menuLog->setChecked(checked); }

void TformMain::SetProjectListMenuEnabled(bool enabled) { menuRegPrj->setEnabled(enabled); }

void TformMain::SetAutoListMenuEnabled(bool enabled) { menuRegAuto->setEnabled(enabled); }

// A restored bar is kept at the top of the screen. After startup, each resize restarts Timer2, so
// only the last of several resizes restyles.
void TformMain::FormResize() {
    if (!isMaximized() && y() != 0)
        SetTop(0);
    if (Tag == 1)
        Timer2->start(kStyleDelayMs);
}

void TformMain::changeEvent(QEvent *event) {
    TformBase::changeEvent(event);
    // Maximising or restoring need not change the size the window system reports.
    if (event->type() == QEvent::WindowStateChange && Tag == 1)
        Timer2->start(kStyleDelayMs);
}

// The style follows the window state: maximised means stay on top, restored means normal. Menus,
// panels, trees and dialogs are all given the same style.
void TformMain::Timer2Timer() {
    Timer2->stop();
    int style = isMaximized() ? fsStayOnTop : fsNormal;
    // Maximised, the bar spans the screen: where no window manager does it
    // (the window has no frame of its own), the bar does it itself.
    if (isMaximized() && screen() && frameGeometry() == geometry()) {
        QRect avail = screen()->availableGeometry();
        if (width() < avail.width())
            setGeometry(avail.x(), avail.y(), avail.width(), BarHeight());
    }
    menuTop->setChecked(style == fsStayOnTop);
    SetAllFormStyle(style);
    SetFormStyle(style);
    // A bound, not a fixed width: the window must still shrink when restored.
    Panel2->setMaximumWidth(width() - 4 > 0 ? width() - 4 : 0);
    if (formInfo) {
        formInfo->SetPanelsStyle(style);
        formInfo->SetMsgTreesStyle(style);
        formInfo->SetCmdTreesStyle(style);
        if (formManIf)
            formManIf->SetDialogsStyle(style);
    }
    if (style == fsNormal)
        PNLMain->setFixedHeight(kToolPanelHeight);
    else if (!isMaximized())
        SetTop(0);
    // The windows below the bar start at its frame's bottom.
    if (isVisible())
        WindowHeight = FrameNow(this).bottom() + 1;
}

// Flips the check first, then shows or closes the log window to match. A nonzero Tag means the log
// window is open.
void TformMain::menuLogClick() {
    menuLog->setChecked(!menuLog->isChecked());
    if (!formLog)
        return;
    if (menuLog->isChecked()) {
        if (formLog->Tag == 0)
            formLog->show();
    } else if (formLog->Tag != 0) {
        formLog->close();
    }
}

// Lists the open windows by slot. The first gets the accelerator A, the next B, and so on.
// windows_map_ keeps the slots in menu order.
void TformMain::RebuildWindowsMenu() {
    menuWindows->clear();
    windows_map_.clear();
    if (!formInfo)
        return;
    for (int slot = 0; slot < TformInfo::kWindows; slot++) {
        TformBase *w = formInfo->WindowAt(slot);
        if (!w)
            continue;
        int n = (int)windows_map_.size();
        QString caption = w->windowTitle() + FromSjis("(&") + QChar(char16_t(65 + n)) + FromSjis(")");
        QAction *a = menuWindows->addAction(caption);
        connect(a, &QAction::triggered, this, [this, slot] { WindowsOnClick(slot); });
        windows_map_.push_back(slot);
    }
}

void TformMain::WindowsOnClick(int slot) {
    TformBase *w = formInfo ? formInfo->WindowAt(slot) : nullptr;
    if (!w)
        return;
    if (w->isMinimized())
        w->showNormal();
    w->raise();
    w->activateWindow();
}

// The messages routed to WndProc below; every other message goes to TformBase.
std::vector<uint32_t> TformMain::HandledMessages() const {
    return {WM_ERR_POPUP, WM_PRJ_CLOSED, WM_PRJ_CREATE, WM_PRJ_CLOSE_NEXT, WM_FILE_SET_EXT, WM_SORT_TEXTFILE,
            WM_CONSOLE_REQ};
}

tvx_lresult TformMain::WndProc(uint32_t message, tvx_wparam wParam, tvx_lparam lParam) {
    switch (message) {
    case WM_ERR_POPUP:
        // The sender waits until the box is closed.
        SoundBeep(1, 1);
        MessageBoxSjis(this, reinterpret_cast<const char *>(wParam), nullptr, mbOK, miWarning);
        return 0;
    // The project is freed 500 ms later by TimerFree, not while its closing is still being
    // handled.
    case WM_PRJ_CLOSED:
        PrjConfShown = false;
        PrjToFree = (int)wParam;
        TimerFree->start(kStepDelayMs);
        return 0;
    case WM_PRJ_CREATE:
        prjCreateRequest(wParam);
        return 0;
    // A panel has finished stopping, so the next step of "close all" runs after the step delay.
    case WM_PRJ_CLOSE_NEXT:
        Timer3->start(kStepDelayMs);
        return 0;
    // The name buffer is taken to be kFileNameBuffer bytes. If the extension does not fit, the
    // name stays unchanged and the log says so.
    case WM_FILE_SET_EXT: {
        char *name = reinterpret_cast<char *>(wParam);
        const char *ext = reinterpret_cast<const char *>(lParam);
        if (name && ext && ReplaceFileExtension(name, kFileNameBuffer, ext) < 0) {
            char line[512];
            snprintf(line, sizeof line, "    !! file name too long : %.256s + %.128s", name, ext);
            WriteLogLine(line);
        }
        return 0;
    }
    case WM_SORT_TEXTFILE:
        // The sort's result is returned to the sender as the message result.
        return SortTextFile(reinterpret_cast<const char *>(wParam), (int)lParam);
    case WM_CONSOLE_REQ:
        ForwardConsoleRequest(reinterpret_cast<console_req *>(lParam));
        return 0;
    default: return TformBase::WndProc(message, wParam, lParam);
    }
}

// Replaces the extension in place, or appends one when there is none; returns -1 when the name is
// unterminated within size or the result would not fit. Example: "a.log" with ".msg" finds the dot
// at 1 and gives "a.msg"; "d.x/f" has its dot reset by the '/', so ".msg" is appended.
int ReplaceFileExtension(char *name, size_t size, const char *ext) {
    if (!name || !ext)
        return -1;
    size_t len = strnlen(name, size);
    if (len >= size)
        return -1;
    // The name part starts after the last separator; a '\' that is the
    // second byte of a Shift-JIS character separates nothing.
    size_t dot = len;
    for (size_t i = 0; i < len; i++) {
        unsigned char c = (unsigned char)name[i];
        // Skips the second byte of a Shift-JIS character, so a trail byte equal to '\' or '.' is
        // never taken as a separator or a dot.
        if (plat_sjis_lead(c) && i + 1 < len) {
            i++;
            continue;
        }
        if (c == '/' || c == '\\') {
            dot = len;
        } else if (c == '.') {
            dot = i;
        }
    }
    size_t ext_len = strlen(ext);
    // The new extension plus its terminator must fit after the dot; for example "a.log" in 6 bytes
    // with ".msg" needs 1 + 4 + 1 = 6 bytes.
    if (dot + ext_len + 1 > size)
        return -1;
    memcpy(name + dot, ext, ext_len + 1);
    return 0;
}

std::string WithFileExtension(const std::string &name, const char *ext) {
    // The buffer has room for the whole name plus the extension, so the replacement always fits;
    // the return value is not needed.
    std::vector<char> buf(name.begin(), name.end());
    buf.resize(name.size() + strlen(ext) + 1, 0);
    ReplaceFileExtension(buf.data(), buf.size(), ext);
    return buf.data();
}

// Opens a run panel for the engine's project request. On failure, the requester's result becomes
// -1, and its thread is still posted TM_PRJ_CREATE_DONE.
void TformMain::prjCreateRequest(tvx_wparam request) {
    prj_request *req = reinterpret_cast<prj_request *>(request);
    if (!req)
        return;
    // A negative id means no project slot is free, so no panel is opened.
    int prj = API_get_free_prj_id();
    TformSlotted *panel = nullptr;
    if (prj >= 0)
        panel = OpenRunPanel(prj, req->file ? req->file : "");
    if (!panel) {
        if (req->result)
            *req->result = -1;
        WriteLogLine("    !! Can not create project");
        API_err_beep();
        plat_post((tvx_thid)req->thread, TM_PRJ_CREATE_DONE, 0, 0);
        return;
    }
    // The panel loads and starts the project and answers the requester.
    plat_send(panel->Handle(), WM_PRJ_CREATE, request, 0);
}

// Returns null when there is no info form or no panel at the slot it opened; otherwise the panel
// is shown, and "close all" is enabled.
TformSlotted *TformMain::OpenRunPanel(int prj, const std::string &path) {
    if (!formInfo)
        return nullptr;
    int slot = formInfo->OpenPanel(prj);
    TformSlotted *panel = formInfo->Panel(slot);
    if (!panel)
        return nullptr;
    panel->PrjFileName = path;
    panel->OpenerSlot = slot;
    panel->show();
    menuCloseAll->setEnabled(true);
    return panel;
}

// Sends a stop to the first panel at slot from or later, recording its slot. When no panel is
// left, "close all" ends: its menu item is disabled and the slot reset to -1.
void TformMain::stopPanelForCloseAll(int from) {
    for (int slot = from; slot < TformInfo::kPanels; slot++) {
        TformSlotted *panel = formInfo ? formInfo->Panel(slot) : nullptr;
        if (!panel)
            continue;
        CloseAllSlot = slot;
        plat_send(panel->Handle(), WM_STOP_REQUEST, 0, 1);
        return;
    }
    menuCloseAll->setEnabled(false);
    CloseAllSlot = -1;
}

// Stops the first open panel only. Its WM_PRJ_CLOSE_NEXT starts Timer3, which stops the next
// panel, and so on until the slots run out.
void TformMain::menuCloseAllClick() {
    for (int slot = 0; slot < TformInfo::kPanels; slot++) {
        TformSlotted *panel = formInfo ? formInfo->Panel(slot) : nullptr;
        if (!panel)
            continue;
        CloseAllSlot = slot;
        plat_send(panel->Handle(), WM_STOP_REQUEST, 0, 1);
        return;
    }
}

// A slot of -1 means no "close all" is running, so a late WM_PRJ_CLOSE_NEXT does nothing.
void TformMain::Timer3Timer() {
    Timer3->stop();
    if (CloseAllSlot < 0)
        return;
    int next = CloseAllSlot + 1;
    if (next >= TformInfo::kPanels) {
        CloseAllSlot = -1;
        return;
    }
    stopPanelForCloseAll(next);
}

// A PrjToFree of -1 means nothing is waiting to be freed; it is reset after every tick.
void TformMain::TimerFreeTimer() {
    TimerFree->stop();
    if (PrjToFree >= 0)
        API_free_project(PrjToFree);
    PrjToFree = -1;
}

namespace {

// The display and protocol switches: driver code and the run panels' item.
struct SwitchEntry {
    // A member pointer, so the table can name the menu items before any window exists.
    QAction *TformMain::*item;
    int code;
    const char *panel_item;
};
// Each entry pairs a menu item with its driver flag code and with the name of the matching item in
// run panels; the undefined-message switch has no item in the panels.
const SwitchEntry kSwitches[] = {
    {&TformMain::menuLogDisp, 10, "menuLog"},     {&TformMain::menuLogHex, 4, "menuHex"},
    {&TformMain::menuUndef, 9, nullptr},          {&TformMain::menuLinktest, 7, "menuLinktest"},
    {&TformMain::menuS9Fx, 11, "menuS9Fx"},       {&TformMain::menuLinktestLog, 8, "menuLinkLog"},
};

}  // namespace

// Looks up the clicked item, flips it, and sets the flag on every channel. Open run panels get the
// same check on their own item.
void TformMain::SwitchClick(QAction *item) {
    for (const SwitchEntry &e : kSwitches) {
        if (this->*e.item != item)
            continue;
        bool on = !item->isChecked();
        item->setChecked(on);
        TVX_set_allch_setting_flag(e.code, on ? 1 : 0);
        if (!e.panel_item || !formInfo)
            return;
        for (int slot = 0; slot < TformInfo::kPanels; slot++)
            if (TformSlotted *panel = formInfo->Panel(slot))
                if (QAction *a = panel->findChild<QAction *>(e.panel_item))
                    a->setChecked(on);
        return;
    }
}

// Flags 3, 2 and 1 stand for list, item and header; because the group is exclusive, exactly one of
// them becomes 1.
void TformMain::LogFormatClick(QAction *item) {
    item->setChecked(true);
    TVX_set_allch_setting_flag(3, menuLogList->isChecked() ? 1 : 0);
    TVX_set_allch_setting_flag(2, menuLogItem->isChecked() ? 1 : 0);
    TVX_set_allch_setting_flag(1, menuLogHead->isChecked() ? 1 : 0);
    SyncPanelLogMenus();
}

void TformMain::ShowLogFormat() {
    const int flag = LogFormatFlag(0);
    // Any flag other than list or item shows as header only.
    QAction *item = flag == SF_LOG_LIST ? menuLogList : flag == SF_LOG_ITEM ? menuLogItem : menuLogHead;
    item->setChecked(true);
    menuLogHex->setChecked(TVX_get_setting_flag(0, SF_LOG_HEX) != 0);
}

// Each open run panel gets the same format through its own handler.
void TformMain::SyncPanelLogMenus() {
    if (!formInfo)
        return;
    for (int slot = 0; slot < TformInfo::kPanels; slot++) {
        TformSlotted *panel = formInfo->Panel(slot);
        if (!panel)
            continue;
        if (menuLogHead->isChecked())
            panel->menuHeadClick();
        else if (menuLogItem->isChecked())
            panel->menuItemClick();
        else
            panel->menuListClick();
    }
}

void TformMain::menuHintClick() {
    menuHint->setChecked(!menuHint->isChecked());
    ShowHints = menuHint->isChecked();
}

// Example: the hint "short|long" shows "long"; a hint with no '|' shows whole.
void TformMain::display_hint(const QString &hint) {
    if (!formLog)
        return;
    // The long form: the text after a '|', else the whole hint.
    int bar = hint.indexOf('|');
    formLog->StatusPanel1->setText(bar < 0 ? hint : hint.mid(bar + 1));
}

// With hints on, status tips go to the log window's second status panel. With hints off, tool tips
// are swallowed.
bool TformMain::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::StatusTip && ShowHints)
        display_hint(static_cast<QStatusTipEvent *>(event)->tip());
    else if (event->type() == QEvent::ToolTip && !ShowHints)
        return true;
    return TformBase::eventFilter(watched, event);
}

// formMain comes first, and formInfo before the panels it makes. The callbacks set here let the
// main window open dialogs without knowing them.
void CreateApplicationForms(const std::string &program_path, const std::vector<std::string> &args) {
    CreateForm(formMain);
    formMain->ProgramPath = program_path;
    formMain->Args = args;
    formInfo = new TformInfo;
    formInfo->PanelFactory = [] {
        TformPanel *p;
        return CreateForm(p);
    };
    CreateForm(formLog);
    CreateForm(formComnt);
    CreateForm(formStart);
    CreateForm(formHist);
    CreateForm(formSelLib);
    CreateForm(formPrjConf);
    formMain->ProjectConfigWindow = [](int) { formPrjConf->ShowEditedProject(); };
    CreateForm(formConsole);
    CreateForm(formSaveDir);
    CreateForm(formManIf);
    CreateForm(formLog2Msg);
    formMain->LogToMessageDialog = [] { formLog2Msg->ShowModal(); };
    CreateForm(formRegLib);
    CreateForm(formRegAuto);
    CreateForm(formSelMethod);
    CreateForm(formManPrj);
    CreateForm(formAutoPrj);
    formMain->CreationMethodDialog = [] {
        formSelMethod->ShowModal();
        return formSelMethod->GetResult();
    };
    formMain->ProjectNamesDialog = AskNewProjectNames;
    CreateChannelForms();
    CreateRegisteredForms();
    HelpInstall();
}

// A second call finds nothing left to free.
void DestroyApplicationForms() {
    // Help and the broker's handle are released first; the main window and formInfo are freed
    // last.
    HelpUninstall();
    XAPI_set_ManIF_handle(nullptr);
    DestroyRegisteredForms();
    DestroyChannelForms();
    FreeForm(formLog2Msg);
    FreeForm(formAutoPrj);
    FreeForm(formManPrj);
    FreeForm(formSelMethod);
    FreeForm(formRegAuto);
    FreeForm(formRegLib);
    FreeForm(formManIf);
    FreeForm(formSaveDir);
    FreeForm(formConsole);
    FreeForm(formPrjConf);
    FreeForm(formSelLib);
    FreeForm(formHist);
    FreeForm(formStart);
    FreeForm(formComnt);
    FreeForm(formLog);
    FreeForm(formMain);
    FreeForm(formInfo);
}
