// Start-up and shutdown of the whole program in this process: each test
// function runs in a process of its own (startup_test.functions), since
// the libraries keep their set-up for the life of the process.
#include "gui_test_util.h"
#include "s_info.h"
#include "s_lib.h"
#include "s_log.h"
#include "s_main.h"
#include "tvxcomm.h"
#include "tvxcore.h"
#include "tvxplat.h"

#include <QApplication>
#include <QTabBar>
#include <QTest>

#include <algorithm>

using namespace guitest;

namespace {

const char *kDefs[] = {"constant.txt", "property.txt", "variable.txt", "msgvar.txt", "command.txt", "pulib.prl"};

const char *kCommDef =
    "MAX_LENGTH = x20000\r\n"
    "START = 1\r\n"
    "  HSMS = PASSIVE\r\n"
    "  PORT = 5000\r\n"
    "  DVID = 0001\r\n"
    "END\r\n";

// Index of the first line holding part, from start on; -1 when none.
int lineIndex(const std::vector<std::string> &lines, const std::string &part, int start = 0) {
    for (size_t i = (size_t)start; i < lines.size(); i++)
        if (lines[i].find(part) != std::string::npos)
            return (int)i;
    return -1;
}

}  // namespace

class StartupTest : public QObject {
    Q_OBJECT
    ScratchDir *home_ = nullptr;
    bool quit_asked_ = false;

    // A home folder with the fixture definitions and a communication
    // definition file, then the windows of the main block.
    void createForms(const std::vector<std::string> &args = {}, const std::string &globals = "") {
        for (const char *d : kDefs)
            WriteFile(home_->File(d), ReadFile(std::string(TVX_FIXTURES) + "/prog/" + d));
        WriteFile(home_->File("comm.def"), globals + kCommDef);
        CreateApplicationForms(home_->File("talvex"), args);
        connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { quit_asked_ = true; });
    }

    // Shows the main window and waits for the start-up sequence to end.
    void startUp() {
        QDir::setCurrent("/");  // start-up makes the home folder current itself
        formMain->show();
        QVERIFY(WaitUntil([] { return formMain->SeqFile2 != nullptr || formMain->StartupFailed; }, 15000));
    }

    // Closes the main window as the user does; true when it closed.
    bool closeMain() {
        formMain->close();
        WaitServing(20);
        return !formMain->isVisible();
    }

private slots:
    void init() {
        home_ = new ScratchDir;
        BridgeInstall();
    }
    void cleanup() {
        DestroyApplicationForms();
        BridgeUninstall();
        delete home_;
    }

    // The start-up lines in order, the windows and switches it sets, and a
    // shutdown that asks nothing while no project runs.
    void startsAndShutsDown() {
        DialogScript script;
        createForms();
        WriteFile(home_->File("log_no.txt"), "3\r\n");
        startUp();
        QCOMPARE(formMain->StartupFailed, 0);
        QCOMPARE(formMain->HomeDir, home_->Path());
        QCOMPARE(QDir::currentPath().toStdString(), home_->Path());
        QCOMPARE(formMain->windowTitle(), QString::fromUtf16(u" TALVEX SECS/HSMSシミュレータ V-3.0"));
        QCOMPARE(formLog->LogFileName(), std::string("talvex.log"));
        QVERIFY(!plat_file_exists("log_no.txt"));  // a single instance starts numbering again
        QVERIFY(formLog->isVisible());
        QVERIFY(formMain->menuLog->isChecked());
        QVERIFY(!formMain->menuCloseAll->isEnabled());
        QVERIFY(formMain->menuTop->isChecked());
        QVERIFY(formMain->menuLinktest->isChecked());
        QVERIFY(formMain->menuLogDisp->isChecked());
        QCOMPARE(TVX_get_setting_flag(3, 7), 1);
        QCOMPARE(TVX_get_setting_flag(3, 10), 1);
        QCOMPARE(formMain->FormStyleByte, fsStayOnTop);
        QCOMPARE(formMain->CommDefFile, std::string("comm.def"));
        QCOMPARE(formMain->MaxMsgSize, 0x20000);
        QCOMPARE(API_get_max_msg_size(), 0x20000);
        QCOMPARE(formMain->RunHistFile, home_->Path() + "\\prj_hist.his");
        QVERIFY(formMain->TabCon->count() > 0);
        QVERIFY(plat_file_exists("seq1.log") && plat_file_exists("seq2.log"));
        QCOMPARE(get_hMain(), formMain->Handle());

        std::vector<std::string> lines = ReadLines(home_->File("talvex.log"));
        int size = lineIndex(lines, "    MAX_MSG_SIZE  = 131072 bytes");
        int home = lineIndex(lines, "    home directory = " + home_->Path());
        int name = lineIndex(lines, "    log file name = talvex.log");
        QVERIFY2(size >= 0 && home > size && name > home, ReadFile(home_->File("talvex.log")).c_str());
        QVERIFY(lines[(size_t)size].size() == 15 + strlen("    MAX_MSG_SIZE  = 131072 bytes"));
        QVERIFY(script.asked.empty());

        // Shutdown: nothing to ask, the driver ends, the tables are freed.
        QVERIFY(closeMain());
        QCOMPARE(formMain->ShuttingDown, 1);
        QVERIFY(formMain->SeqFile1 == nullptr);
        QVERIFY(WaitUntil([this] { return quit_asked_; }, 2000) || !formMain->isVisible());
        QVERIFY(script.asked.empty());
        QCOMPARE(TVX_GetStatus(1), -1);
    }

    // Another instance holds "talvex.log": the numbered name from
    // "log_no.txt" is used and the number moves on.
    void secondInstanceLogsIntoNumberedFile() {
        DialogScript script;
        createForms();
        WriteFile(home_->File("log_no.txt"), "3\r\n");
        WriteFile(home_->File("talvex.log"), "first instance\r\n");
        FILE *first = fopen(home_->File("talvex.log").c_str(), "ab");
        QVERIFY(plat_file_lock(first));
        startUp();
        QCOMPARE(formLog->LogFileName(), std::string("talvex.log3"));
        QCOMPARE(ReadLines(home_->File("log_no.txt")), std::vector<std::string>{"4"});
        std::vector<std::string> lines = ReadLines(home_->File("talvex.log3"));
        QVERIFY(lineIndex(lines, "    log file name = talvex.log3") > lineIndex(lines, "    home directory = "));
        QCOMPARE(ReadFile(home_->File("talvex.log")), std::string("first instance\r\n"));
        fclose(first);
        QVERIFY(closeMain());
    }

    // The driver's log file, when it is another file, takes over the log;
    // when another holder has it busy, the program ends after a box.
    void driverLogFileTakesOverTheLog() {
        DialogScript script;
        createForms({}, "LOGFILE = drv.log\r\n");
        startUp();
        QCOMPARE(formMain->StartupFailed, 0);
        QCOMPARE(formLog->LogFileName(), std::string("DRV.LOG"));  // the driver upper-cases its keys' values
        QVERIFY(lineIndex(ReadLines(home_->File("talvex.log")), "    MAX_MSG_SIZE  = ") >= 0);
        std::vector<std::string> lines = ReadLines(home_->File("DRV.LOG"));
        QVERIFY(lineIndex(lines, "    home directory = ") >= 0);
        QVERIFY(lineIndex(lines, "    log file name = DRV.LOG") >= 0);
        QVERIFY(closeMain());
    }

    void busyDriverLogFileEndsTheProgram() {
        DialogScript script;
        createForms({}, "LOGFILE = drv.log\r\n");
        WriteFile(home_->File("drv.log"), "");  // found without regard to case
        FILE *holder = fopen(home_->File("drv.log").c_str(), "ab");
        QVERIFY(plat_file_lock(holder));
        script.Button(mrOk);
        startUp();
        QCOMPARE(formMain->StartupFailed, 1);
        QCOMPARE(script.Messages(), std::vector<std::string>{" ログファイル DRV.LOG を開くことができません。"});
        QVERIFY(WaitUntil([this] { return quit_asked_ || !formMain->isVisible(); }, 2000));
        QVERIFY(!formMain->isVisible());
        QVERIFY(!plat_file_exists("seq1.log"));
        fclose(holder);
    }

    // The driver naming "talvex.log" (in any case) does not move a second
    // instance off its numbered file.
    void driverNamingTalvexLogKeepsTheNumberedFile() {
        DialogScript script;
        createForms({}, "LOGFILE = TALVEX.LOG\r\n");
        WriteFile(home_->File("log_no.txt"), "5\r\n");
        WriteFile(home_->File("talvex.log"), "");
        FILE *first = fopen(home_->File("talvex.log").c_str(), "ab");
        QVERIFY(plat_file_lock(first));
        startUp();
        QCOMPARE(formLog->LogFileName(), std::string("talvex.log5"));
        QVERIFY(lineIndex(ReadLines(home_->File("talvex.log5")), "    log file name = talvex.log5") >= 0);
        QCOMPARE(ReadFile(home_->File("talvex.log")), std::string());
        fclose(first);
        QVERIFY(closeMain());
    }

    // A broken command definition file: the set-up-1 message in the log and
    // in a box, the chapter tabs empty, and closing asks nothing.
    void brokenCommandFileReportsSetup1() {
        DialogScript script;
        createForms();
        WriteFile(home_->File("command.txt"), "BROKEN = command {\r\n    property (\r\n");
        script.Button(mrOk);
        startUp();
        QCOMPARE(formMain->StartupFailed, 1);
        QCOMPARE(script.Messages(), std::vector<std::string>{" システムセットアップ-1 に失敗しました。"});
        QCOMPARE(formMain->TabCon->count(), 0);
        std::vector<std::string> lines = ReadLines(home_->File("talvex.log"));
        int failed = lineIndex(lines, " システムセットアップ-1 に失敗しました。");
        QVERIFY(failed >= 0);
        QVERIFY(lineIndex(lines, "    log file name = talvex.log") > failed);  // start-up went on
        // Later activations do nothing; closing asks nothing and ends.
        formMain->menuLog->setChecked(false);
        QVERIFY(closeMain());
        QCOMPARE(formMain->ShuttingDown, 0);
        QCOMPARE(script.asked.size(), (size_t)1);
    }

    // The first argument names the communication definition file; one that
    // cannot be read is set-up failure 2.
    void argumentNamesTheCommunicationFile() {
        DialogScript script;
        createForms({"missing.def"});
        script.Button(mrOk);
        startUp();
        QCOMPARE(formMain->CommDefFile, std::string("missing.def"));
        QCOMPARE(script.Messages(), std::vector<std::string>{" システムセットアップ-2 に失敗しました。"});
        QVERIFY(lineIndex(ReadLines(home_->File("talvex.log")), " システムセットアップ-2 に失敗しました。") >= 0);
        QCOMPARE(formMain->StartupFailed, 1);
        QVERIFY(closeMain());
    }

    // Closing while a project runs asks; No keeps everything running.
    void closingWithARunningProjectAsks() {
        DialogScript script;
        createForms();
        startUp();
        QCOMPARE(formMain->StartupFailed, 0);
        API_allocate_prj_blk(0);
        prj_tab[0]->run_state = 2;
        script.Button(mrNo);
        QVERIFY(!closeMain());
        QCOMPARE(script.Messages(),
                 std::vector<std::string>{"実行中のﾌﾟﾛｼﾞｪｸﾄがあります。\n強制終了しますか？\n"
                                          "(ｱﾌﾟﾘｹｰｼｮﾝｴﾗｰが発生する可能性があります。)"});
        QCOMPARE(formMain->ShuttingDown, 0);
        QVERIFY(formMain->SeqFile1 != nullptr);
        QVERIFY(!quit_asked_);
        WriteLogLine("still running");
        QVERIFY(lineIndex(ReadLines(home_->File("talvex.log")), "still running") >= 0);
        // Yes goes on with the shutdown.
        script.Button(mrYes);
        QVERIFY(closeMain());
        QCOMPARE(formMain->ShuttingDown, 1);
        QVERIFY(prj_tab[0] == nullptr);  // all tables freed
    }
};

QTEST_MAIN(StartupTest)
#include "startup_test.moc"
