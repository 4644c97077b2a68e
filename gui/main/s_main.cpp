#include "s_main.h"

#include "bridge.h"
#include "dialogs.h"
#include "s_commen.h"
#include "s_info.h"
#include "s_lib.h"
#include "s_log.h"
#include "s_manif.h"
#include "s_panel.h"
#include "s_simfs.h"
#include "s_svdir.h"
#include "sjis.h"
#include "tvxcomm.h"
#include "tvxcore.h"
#include "tvxexec.h"
#include "tvxplat.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenuBar>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cstring>

TformMain *formMain = nullptr;

namespace {

const int kMainWidth = 614;
const int kToolPanelHeight = 27;
const int kStartupDelayMs = 1000;
const int kPollMs = 10;
const int kShutdownPauseMs = 300;
const char *kLogFile = "talvex.log";

bool sameNameNoCase(const char *a, const char *b) {
    for (; *a && *b; a++, b++) {
        unsigned char x = (unsigned char)*a, y = (unsigned char)*b;
        if (x >= 'a' && x <= 'z') x = (unsigned char)(x - 32);
        if (y >= 'a' && y <= 'z') y = (unsigned char)(y - 32);
        if (x != y)
            return false;
    }
    return *a == *b;
}

}  // namespace

TformMain::TformMain() {
    setAttribute(Qt::WA_QuitOnClose, true);
    PNLMain = new QWidget(this);
    QVBoxLayout *v = new QVBoxLayout(PNLMain);
    v->setContentsMargins(0, 0, 0, 0);
    TabCon = new QTabBar(PNLMain);
    v->addWidget(TabCon);
    setCentralWidget(PNLMain);

    QMenu *file = menuBar()->addMenu(FromSjis("ﾌｧｲﾙ(&F)"));
    menuCloseAll = file->addAction(FromSjis("全実行ﾌﾟﾛｼﾞｪｸﾄを閉じる(&Q)"));
    file->addSeparator();
    menuExit = file->addAction(FromSjis("ｼﾐｭﾚｰﾀを終了する(&X)"));
    connect(menuExit, &QAction::triggered, this, [this] { close(); });
    QMenu *view = menuBar()->addMenu(FromSjis("表示(&V)"));
    menuTop = view->addAction(FromSjis("画面を１番上に表示(&T)"));
    menuTop->setCheckable(true);
    // The handlers toggle the check themselves.
    connect(menuTop, &QAction::triggered, this, [this](bool checked) {
        menuTop->setChecked(!checked);
        menuTopClick();
    });
    menuLog = view->addAction(FromSjis("ﾛｸﾞ表示ON/OFF(&O)"));
    menuLog->setCheckable(true);
    connect(menuLog, &QAction::triggered, this, [this](bool checked) {
        menuLog->setChecked(!checked);
        menuLogClick();
    });
    menuHint = view->addAction(FromSjis("ﾋﾝﾄ表示ON/OFF(&N)"));
    menuHint->setCheckable(true);
    connect(menuHint, &QAction::triggered, this, [this](bool checked) { ShowHints = checked; });
    QMenu *comm = menuBar()->addMenu(FromSjis("通信(&C)"));
    menuLogDisp = comm->addAction(FromSjis("全CH通信履歴ﾛｸﾞ表示ON/OFF(&C)"));
    menuLogDisp->setCheckable(true);
    menuLinktest = comm->addAction(FromSjis("ﾘﾝｸﾃｽﾄ実行ON/OFF(&L)"));
    menuLinktest->setCheckable(true);
    connect(menuLogDisp, &QAction::triggered, this, [](bool checked) { TVX_set_allch_setting_flag(10, checked); });
    connect(menuLinktest, &QAction::triggered, this, [](bool checked) { TVX_set_allch_setting_flag(7, checked); });
    menuWindows = menuBar()->addMenu(FromSjis("ｳｲﾝﾄﾞｳｽﾞ(&W)"));

    Timer1 = new QTimer(this);
    Timer1->setInterval(kStartupDelayMs);
    connect(Timer1, &QTimer::timeout, this, &TformMain::Timer1Timer);
}

TformMain::~TformMain() {
    if (formMain == this)
        formMain = nullptr;
}

void TformMain::FormCreate() {
    PNLMain->setFixedHeight(kToolPanelHeight);
    move(0, 0);
    resize(kMainWidth, menuBar()->sizeHint().height() + kToolPanelHeight);
    TabCon->hide();
    WindowHeight = frameGeometry().height();
    FormStyleByte = fsStayOnTop;
    SetFormStyle(FormStyleByte);
    ShuttingDown = 0;
}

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

void TformMain::startupFailure(const char *text) {
    WriteLogLine(text);
    MessageBoxSjis(this, text, nullptr, mbOK, miError);
    API_err_beep();
    StartupFailed = 1;
}

void TformMain::Timer1Timer() {
    Timer1->stop();
    char line[1024];

    // 1. Stay on top, as the menu item does.
    menuTopClick();

    // 2. The home folder is the program's folder, and the current folder.
    QString program = FromSjis(ProgramPath);
    QString dir = QFileInfo(program).path();
    if (program.isEmpty() || !program.contains('/'))
        dir = QCoreApplication::applicationDirPath();
    dir = QDir::cleanPath(QDir::current().absoluteFilePath(dir));
    HomeDir = ToSjis(dir);
    DialogDir = HomeDir;
    QDir::setCurrent(dir);

    // 3. The log file: "talvex.log", or numbered when another instance has it.
    int n = API_get_log_file_no();
    std::string log_name = kLogFile;
    if (API_ck_log_file_busy(kLogFile) != 0)
        log_name += std::to_string(n);
    else
        plat_remove("log_no.txt");
    formLog->SetLogFileName(log_name.c_str());

    // 4.
    LastChannel = 1;
    CmdTreeTop = frameGeometry().height();

    // 5-7. Definition file names, the log threads, the log window.
    formInfo->SetDefinitionFileNames();
    formLog->StartLogThread();
    formLog->show();
    menuLog->setChecked(true);
    menuCloseAll->setEnabled(false);

    // 8. The definition files.
    if (formInfo->SetupCommandDefinitions() < 0)
        startupFailure(" システムセットアップ-1 に失敗しました。");
    else
        FillChapterNameList(TabCon);

    // 9. The communication driver.
    CommDefFile = Args.empty() ? "comm.def" : Args[0];
    if (XAPI_setup_comm_driver(CommDefFile.c_str()) != 0)
        startupFailure(" システムセットアップ-2 に失敗しました。");

    // 10. The largest message size.
    MaxMsgSize = TVX_get_max_msg_size();
    API_set_max_msg_size(MaxMsgSize);
    snprintf(line, sizeof line, "    MAX_MSG_SIZE  = %d bytes", MaxMsgSize);
    WriteLogLine(line);

    // 11. The driver's log file. Its name "talvex.log" keeps the name of
    // step 3, so a second instance stays on its numbered file.
    const char *drv_log = TVX_get_log_file();
    std::string drv_name = drv_log ? drv_log : "";
    if (!sameNameNoCase(drv_name.c_str(), kLogFile)) {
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
    XAPI_init_thid();

    // 14. The recent-file histories (read by the history menus).
    RunHistFile = HomeDir + "\\" + "prj_hist.his";
    EditHistFile = HomeDir + "\\" + "edt_hist.his";

    // 15-16. Hints, link test and communication log display for all channels.
    ShowHints = TVX_get_setting_flag(1, 15) != 0;
    menuHint->setChecked(ShowHints);
    menuLinktest->setChecked(true);
    TVX_set_allch_setting_flag(7, 1);
    menuLogDisp->setChecked(true);
    TVX_set_allch_setting_flag(10, 1);

    // 17-18. Help, and the main window for the engine.
    std::string help = ToSjis(QDir::currentPath()) + "\\talvex_v3.chm";
    XAPI_help_init(help.c_str());
    XAPI_set_main_form_h(Handle());

    // 19-21.
    menuHint->setChecked(TVX_get_hint_flag() == 1);
    ShowHints = menuHint->isChecked();
    snprintf(line, sizeof line, "    log file name = %s", formLog->LogFileName().c_str());
    WriteLogLine(line);
    formLog->UpdateChLogMenus();

    // 22. (The easy menu opens here once it exists.)
    show();

    // 23. The scenario trace files.
    SeqFile1 = plat_fopen("seq1.log", "wb");
    if (!SeqFile1) {
        ShowMessage("I/O error: seq1.log");
        return;
    }
    SeqFile2 = plat_fopen("seq2.log", "wb");
    if (!SeqFile2)
        ShowMessage("I/O error: seq2.log");
}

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
    ShuttingDown = 1;
    // (The project configuration window is closed and waited for here once it exists.)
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
    // Nothing is freed under the threads of a project that still runs.
    if (!TformPanel::AnyProjectLive())
        API_FreeAllInfo();
    PrintMalloc();
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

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
        resize(kMainWidth, height());
    }
}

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
    CreateForm(formSaveDir);
    CreateForm(formManIf);
}

void DestroyApplicationForms() {
    XAPI_set_ManIF_handle(nullptr);
    delete formManIf;
    delete formSaveDir;
    delete formComnt;
    delete formLog;
    delete formMain;
    delete formInfo;
    formInfo = nullptr;
}
