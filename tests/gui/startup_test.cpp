// Start-up and shutdown of the whole program in this process: each test
// function runs in a process of its own (startup_test.functions), since
// the libraries keep their set-up for the life of the process.
#include "fifo_guard.h"
#include "guimsg.h"
#include "link_messages.h"
#include "panel_fixture.h"
#include "program_fixture.h"
#include "s_info.h"
#include "s_lib.h"
#include "s_log.h"
#include "s_main.h"
#include "s_reglib.h"
#include "s_start.h"
#include "tvxcomm.h"
#include "tvxcore.h"
#include "tvxplat.h"

#include <QApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTabBar>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

#include <sys/stat.h>

using namespace guitest;

namespace {

// The easy menu of start-up, closed by its frame.
void closeEasyMenu(TformBase *form) { form->close(); }

const char kRefusedName[] = " には Shift-JIS で表せない文字があるため、使用できません。";

}  // namespace

class StartupTest : public QObject {
    Q_OBJECT
    ScratchDir *home_ = nullptr;
    bool quit_asked_ = false;
    std::vector<std::unique_ptr<tvx_test::FifoGuard>> pipes_;

    // A named pipe, guarded, in place of a file of the home folder.
    void pipeAt(const std::string &name) {
        QFile::remove(QString::fromStdString(home_->File(name)));
        pipes_.emplace_back(new tvx_test::FifoGuard(home_->File(name)));
        QVERIFY2(pipes_.back()->Made(), name.c_str());
    }
    // The pipes a read waited on (their guard had to open the other end),
    // or those no longer there as pipes; empty when none.
    std::string pipesNotLeftAlone() const {
        std::string out;
        for (const auto &p : pipes_) {
            if (p->HadToOpen())
                out += "the program waited on the pipe " + p->Path() + "\n";
            if (!tvx_test::IsPipe(p->Path()))
                out += p->Path() + " is no longer a pipe\n";
        }
        return out;
    }

    void createForms(const std::vector<std::string> &args = {}, const std::string &globals = "") {
        CreateProgramForms(*home_, args, globals);
        connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { quit_asked_ = true; });
    }

    void startUp() { QVERIFY(StartProgram()); }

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
        pipes_.clear();
        delete home_;
    }

    // The start-up lines in order, the windows and switches it sets, and a
    // shutdown that asks nothing while no project runs.
    void startsAndShutsDown() {
        DialogScript script;
        createForms();
        WriteFile(home_->File("log_no.txt"), "3\r\n");
        script.Form(closeEasyMenu);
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
        QCOMPARE(formMain->CommDefFile, home_->File("comm.def"));
        QCOMPARE(formMain->MaxMsgSize, 0x20000);
        QCOMPARE(API_get_max_msg_size(), 0x20000);
        QCOMPARE(formMain->RunHistFile, home_->Path() + "/prj_hist.his");
        QVERIFY(formMain->TabCon->count() > 0);
        QVERIFY(plat_file_exists("seq1.log") && plat_file_exists("seq2.log"));
        QCOMPARE(get_hMain(), formMain->Handle());

        std::vector<std::string> lines = ReadLines(home_->File("talvex.log"));
        int size = LineIndex(lines, "    MAX_MSG_SIZE  = 131072 bytes");
        int home = LineIndex(lines, "    home directory = " + home_->Path());
        int name = LineIndex(lines, "    log file name = talvex.log");
        QVERIFY2(size >= 0 && home > size && name > home, ReadFile(home_->File("talvex.log")).c_str());
        QVERIFY(lines[(size_t)size].size() == 15 + strlen("    MAX_MSG_SIZE  = 131072 bytes"));
        QVERIFY2(LineIndex(lines, "    help_file=" + home_->Path() + "/talvex_v3.chm") >= 0,
                 ReadFile(home_->File("talvex.log")).c_str());
        // The only modal of start-up is the easy menu, closed by its frame.
        QCOMPARE(script.asked.size(), (size_t)1);
        QVERIFY(script.asked[0].form == formStart);
        QCOMPARE(formStart->Choice, -1);

        // Shutdown: nothing to ask, the driver ends, the tables are freed.
        QVERIFY(closeMain());
        QCOMPARE(formMain->ShuttingDown, 1);
        QVERIFY(formMain->SeqFile1 == nullptr);
        QVERIFY(WaitUntil([this] { return quit_asked_; }, 2000) || !formMain->isVisible());
        QCOMPARE(script.asked.size(), (size_t)1);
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
        script.Form(closeEasyMenu);
        startUp();
        QCOMPARE(formLog->LogFileName(), std::string("talvex.log3"));
        QCOMPARE(ReadLines(home_->File("log_no.txt")), std::vector<std::string>{"4"});
        std::vector<std::string> lines = ReadLines(home_->File("talvex.log3"));
        QVERIFY(LineIndex(lines, "    log file name = talvex.log3") > LineIndex(lines, "    home directory = "));
        QCOMPARE(ReadFile(home_->File("talvex.log")), std::string("first instance\r\n"));
        fclose(first);
        QVERIFY(closeMain());
    }

    // The driver's log file, when it is another file, takes over the log;
    // when another holder has it busy, the program ends after a box.
    void driverLogFileTakesOverTheLog() {
        DialogScript script;
        createForms({}, "LOGFILE = drv.log\r\n");
        script.Form(closeEasyMenu);
        startUp();
        QCOMPARE(formMain->StartupFailed, 0);
        QCOMPARE(formLog->LogFileName(), std::string("DRV.LOG"));  // the driver upper-cases its keys' values
        QVERIFY(LineIndex(ReadLines(home_->File("talvex.log")), "    MAX_MSG_SIZE  = ") >= 0);
        std::vector<std::string> lines = ReadLines(home_->File("DRV.LOG"));
        QVERIFY(LineIndex(lines, "    home directory = ") >= 0);
        QVERIFY(LineIndex(lines, "    log file name = DRV.LOG") >= 0);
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
        script.Form(closeEasyMenu);
        startUp();
        QCOMPARE(formLog->LogFileName(), std::string("talvex.log5"));
        QVERIFY(LineIndex(ReadLines(home_->File("talvex.log5")), "    log file name = talvex.log5") >= 0);
        QCOMPARE(ReadFile(home_->File("talvex.log")), std::string());
        fclose(first);
        QVERIFY(closeMain());
    }

    // The built program started as a user starts it, from another folder,
    // with a definition file named on its command line (relative: it
    // stands in the home folder): the driver reads that file, whose
    // LOGFILE takes over the log, not comm.def.
    void builtProgramReadsTheFileNamedOnItsCommandLine() {
        UseShippedHome(*home_);
        WriteFile(home_->File("comm.def"), std::string("LOGFILE = comm.log\r\n") + kFixtureCommDef);
        WriteFile(home_->File("chan.def"), std::string("LOGFILE = chan.log\r\n") + kFixtureCommDef);
        QVERIFY(QFile::link(TVX_PROGRAM, QString::fromStdString(home_->File("talvex"))));
        const QString elsewhere = QString::fromStdString(home_->File("elsewhere"));
        QVERIFY(QDir().mkpath(elsewhere));
        QProcess program;
        program.setWorkingDirectory(elsewhere);
        program.start(QString::fromStdString(home_->File("talvex")), {"chan.def"});
        QVERIFY(program.waitForStarted(10000));
        const std::string log = home_->File("CHAN.LOG");
        const bool named =
            WaitUntil([&] { return LineIndex(ReadLines(log), "    log file name = CHAN.LOG") >= 0; }, 30000);
        program.kill();
        program.waitForFinished(5000);
        QVERIFY2(named, (ReadFile(home_->File("talvex.log")) + ReadFile(log)).c_str());
        QVERIFY(!QFile::exists(QString::fromStdString(home_->File("COMM.LOG"))));
        QVERIFY(QDir(elsewhere).isEmpty());
    }

    // A broken command definition file: the set-up-1 message in the log and
    // in a box, the chapter tabs empty, and closing asks nothing.
    void brokenCommandFileReportsSetup1() {
        DialogScript script;
        createForms();
        WriteFile(home_->File("command.txt"), "BROKEN = command {\r\n    property (\r\n");
        script.Button(mrOk);
        script.Form(closeEasyMenu);  // the easy menu opens all the same
        startUp();
        QCOMPARE(formMain->StartupFailed, 1);
        QCOMPARE(script.Messages(), std::vector<std::string>{" システムセットアップ-1 に失敗しました。"});
        QCOMPARE(formMain->TabCon->count(), 0);
        std::vector<std::string> lines = ReadLines(home_->File("talvex.log"));
        int failed = LineIndex(lines, " システムセットアップ-1 に失敗しました。");
        QVERIFY(failed >= 0);
        QVERIFY(LineIndex(lines, "    log file name = talvex.log") > failed);  // start-up went on
        // Later activations do nothing; closing asks nothing and ends.
        formMain->menuLog->setChecked(false);
        QVERIFY(closeMain());
        QCOMPARE(formMain->ShuttingDown, 0);
        QCOMPARE(script.asked.size(), (size_t)2);
    }

    // Start-up with a file damaged: a set-up failure (its log line and its
    // box), the line logged before it, start-up going on to its end, and
    // the pipes put in never opened nor replaced.
    void setupFails(const std::function<void()> &damage, const std::string &failure, const std::string &box,
                    const std::string &logged) {
        DialogScript script;
        createForms();
        damage();
        script.Button(mrOk);
        script.Form(closeEasyMenu);
        startUp();
        QVERIFY2(pipesNotLeftAlone().empty(), pipesNotLeftAlone().c_str());
        QCOMPARE(formMain->StartupFailed, 1);
        QVERIFY2(script.Messages() == std::vector<std::string>{box}, FromSjis(script.LastMessage()).toUtf8().constData());
        std::vector<std::string> lines = ReadLines(home_->File("talvex.log"));
        const int said = LineIndex(lines, logged);
        QVERIFY2(said >= 0, ReadFile(home_->File("talvex.log")).c_str());
        QVERIFY(LineIndex(lines, failure) > said);
        QVERIFY(LineIndex(lines, "    log file name = talvex.log") > said);  // start-up went on
        QVERIFY(closeMain());
        QVERIFY2(pipesNotLeftAlone().empty(), pipesNotLeftAlone().c_str());
    }

    // The definition set-up failing on a file (a folder standing in for a
    // file that cannot be read or written): set-up failure 1, its box
    // naming the whole file and why on a second line, and the core's log
    // line naming it (logged, else "    ! <file> : <why>") before the
    // failure's.
    void setupFailureNamesTheFile(const std::string &name, const std::function<void()> &damage,
                                  const std::string &reason, const std::string &logged = "") {
        const std::string failure = " システムセットアップ-1 に失敗しました。";
        const std::string named = home_->File(name) + " : " + reason;
        setupFails(damage, failure, failure + "\n" + named, logged.empty() ? "    ! " + named : logged);
    }
    void commandFileThatIsAFolderFailsTheSetup() {
        setupFailureNamesTheFile("command.txt", [this] {
            QFile::remove(QString::fromStdString(home_->File("command.txt")));
            QVERIFY(QDir().mkpath(QString::fromStdString(home_->File("command.txt"))));
        }, kIsAFolderReason);
    }
    // A named pipe is never opened: opened as a file it would hold the
    // start for ever.
    void commandFileThatIsAPipeFailsTheSetup() {
        setupFailureNamesTheFile("command.txt", [this] { pipeAt("command.txt"); }, kNotPlainReason);
    }
    void commandFileWithNoCommandFailsTheSetup() {
        setupFailureNamesTheFile("command.txt", [this] {
            WriteFile(home_->File("command.txt"), "\r\n\r\n");
        }, "コマンドが一つも定義されていません。", "    ! command definition file command.txt defines no command");
    }
    void scratchFileThatCannotBeWrittenFailsTheSetup() {
        setupFailureNamesTheFile("PCONST.TMP", [this] {
            QVERIFY(QDir().mkpath(QString::fromStdString(home_->File("PCONST.TMP"))));
        }, kIsAFolderReason);
    }

    // The driver's log file in a folder that does not exist: a box names
    // the whole file and why, and the log goes on in talvex.log, so no
    // line of the session is lost (the GUI's, the libraries').
    void driverLogFileThatCannotBeOpenedKeepsTheLog() {
        DialogScript script;
        createForms({}, "LOGFILE = nodir/sub/x.log\r\n");
        script.Button(mrOk);
        script.Form(closeEasyMenu);
        startUp();
        QCOMPARE(formMain->StartupFailed, 0);
        const std::string talvex = home_->File("talvex.log");
        QCOMPARE(script.Messages(), std::vector<std::string>{" ログファイル " + home_->File("NODIR/SUB/X.LOG") +
                                                              " を開くことができません。\nフォルダーがありません。\n"
                                                              "処理履歴は " + talvex + " に記録を続けます。"});
        QCOMPARE(formLog->LogFileName(), std::string("NODIR/SUB/X.LOG"));  // as the definition gives it
        WriteLogLine("after the box");
        Kprintf("a library line after the box");
        std::vector<std::string> lines;
        QVERIFY(WaitUntil([&] {
            lines = ReadLines(talvex);
            return LineIndex(lines, "a library line after the box") >= 0;
        }, 3000));
        const int home = LineIndex(lines, "    home directory = ");
        QVERIFY(home > LineIndex(lines, "    MAX_MSG_SIZE  = "));
        QVERIFY(LineIndex(lines, "    log file name = NODIR/SUB/X.LOG") > home);
        QVERIFY(LineIndex(lines, "after the box") > home);
        QVERIFY(!QFileInfo::exists(QString::fromStdString(home_->File("NODIR"))));
        QVERIFY(closeMain());
    }

    // talvex.log cannot be opened (a folder in its place, as a file the
    // user may not write): the log takes the next numbered name, as for a
    // second instance, and a box says so; where that cannot be opened
    // either, each is said and the session is written to no file. Start-up
    // goes on and the view shows the lines.
    void logFileThatCannotBeOpenedIsSaid(bool numbered_too) {
        DialogScript script;
        createForms();
        const std::string talvex = home_->File("talvex.log"), numbered = home_->File("talvex.log1");
        QVERIFY(QDir().mkpath(QString::fromStdString(talvex)));
        if (numbered_too)
            QVERIFY(QDir().mkpath(QString::fromStdString(numbered)));
        script.Button(mrOk);
        if (numbered_too)
            script.Button(mrOk);
        script.Form(closeEasyMenu);
        startUp();
        QCOMPARE(formMain->StartupFailed, 0);
        auto box = [&](const std::string &file) {
            return " ログファイル " + file + " を開くことができません。\n" + kIsAFolderReason +
                   (numbered_too ? "\n処理履歴はファイルに記録されません。" : "\n処理履歴は " + numbered + " に記録を続けます。");
        };
        std::vector<std::string> boxes{box(talvex)};
        if (numbered_too)
            boxes.push_back(box(numbered));
        QCOMPARE(script.Messages(), boxes);
        QVERIFY(WaitUntil([] { return formLog->REView->toPlainText().contains("log file name = talvex.log1"); }, 3000));
        if (!numbered_too)
            QVERIFY(LineIndex(ReadLines(numbered), "    home directory = " + home_->Path()) >= 0);
        QVERIFY(QDir(QString::fromStdString(talvex)).isEmpty());
        QVERIFY(closeMain());
        QCOMPARE(script.Messages(), boxes);
    }
    void logFileThatIsAFolderIsSaid() { logFileThatCannotBeOpenedIsSaid(false); }
    void logFilesThatAreFoldersAreSaid() { logFileThatCannotBeOpenedIsSaid(true); }

    // The communication definition file that is no file (a folder, a named
    // pipe): set-up failure 2 in a box and the driver's line naming the
    // file in the log; start-up goes on, and the pipe is never opened.
    void commDefThatCannotBeReadFailsSetup2(const std::function<void()> &damage) {
        const std::string failure = " システムセットアップ-2 に失敗しました。";
        setupFails(damage, failure, failure,
                   "!! 通信定義ﾌｧｲﾙ : " + home_->File("comm.def") + " がないか、ｴﾗｰを検出しました。");
    }
    void commDefThatIsAFolderFailsSetup2() {
        commDefThatCannotBeReadFailsSetup2([this] {
            QFile::remove(QString::fromStdString(home_->File("comm.def")));
            QVERIFY(QDir().mkpath(QString::fromStdString(home_->File("comm.def"))));
        });
    }
    void commDefThatIsAPipeFailsSetup2() {
        commDefThatCannotBeReadFailsSetup2([this] { pipeAt("comm.def"); });
    }

    // The library list a named pipe: the set-up logs it as a list that
    // cannot be read, with why (never "not found"), and start-up goes on;
    // the first registration that would save it says so once, and nothing
    // is written in its place.
    void libraryListThatIsAPipeIsLeftAlone() {
        DialogScript script;
        createForms();
        pipeAt("pulib.prl");
        script.Form(closeEasyMenu);
        startUp();
        QVERIFY2(pipesNotLeftAlone().empty(), pipesNotLeftAlone().c_str());
        QCOMPARE(formMain->StartupFailed, 0);
        QVERIFY(script.Messages().empty());
        const std::string log = ReadFile(home_->File("talvex.log"));
        const std::string line = "    !! PU library file - pulib.prl";
        QVERIFY2(log.find(line + " can not be read : " + kNotPlainReason) != std::string::npos, log.c_str());
        QVERIFY2(log.find(line + " not found") == std::string::npos, log.c_str());
        script.Form([this, &script](TformBase *) {
            script.Button(mrOk);
            AddLibraryEntries(*home_, {"new", "next"});
        });
        formMain->menuScClick();
        QVERIFY(script.AllAnswered());
        QCOMPARE(script.Messages(),
                 std::vector<std::string>{OwnFileUnreadableText(home_->File("pulib.prl"), kNotPlainReason)});
        QVERIFY(closeMain());
        QCOMPARE(script.Messages().size(), (size_t)1);
        QVERIFY2(pipesNotLeftAlone().empty(), pipesNotLeftAlone().c_str());
    }

    // The log number file a named pipe: read as one that cannot be read
    // (number 1), said once the log window is open, neither written nor
    // removed, whether another instance holds talvex.log or not.
    void logNumberFileThatIsAPipeIsLeftAlone(bool busy) {
        DialogScript script;
        createForms();
        pipeAt("log_no.txt");
        FILE *other = nullptr;
        if (busy) {
            WriteFile(home_->File("talvex.log"), "");
            other = fopen(home_->File("talvex.log").c_str(), "ab");
            QVERIFY(other && plat_file_lock(other));
        }
        script.Button(mrOk);
        script.Form(closeEasyMenu);
        startUp();
        QVERIFY2(pipesNotLeftAlone().empty(), pipesNotLeftAlone().c_str());
        QCOMPARE(formMain->StartupFailed, 0);
        QCOMPARE(formLog->LogFileName(), std::string(busy ? "talvex.log1" : "talvex.log"));
        QCOMPARE(script.Messages(),
                 std::vector<std::string>{OwnFileUnreadableText(home_->File("log_no.txt"), kNotPlainReason)});
        QVERIFY(closeMain());
        QCOMPARE(script.Messages().size(), (size_t)1);
        if (other)
            fclose(other);
        QVERIFY2(pipesNotLeftAlone().empty(), pipesNotLeftAlone().c_str());
    }
    void logNumberFileThatIsAPipeIsLeftAlone() { logNumberFileThatIsAPipeIsLeftAlone(false); }
    void logNumberFileThatIsAPipeIsLeftAloneWhenTheLogIsBusy() { logNumberFileThatIsAPipeIsLeftAlone(true); }

    // The driver's log file a device (LOGFILE = /dev/null throws the
    // traffic away): nothing is said, two channels exchange a message over
    // loopback, the log window shows the traffic, and the device stays.
    void driverLogFileOnADeviceTakesTheTraffic() {
        // Another instance logs to /dev/null as well: a device is not
        // held by one writer.
        FILE *other = fopen("/dev/null", "ab");
        QVERIFY(other && plat_file_lock(other));
        std::unique_ptr<FILE, int (*)(FILE *)> close_other(other, fclose);
        DialogScript script;
        createForms({"pair.def"});
        WriteFile(home_->File("pair.def"), "LOGFILE = /dev/null\r\n" + PanelHome::LoopbackCommDef(FreePort()));
        script.Form(closeEasyMenu);
        startUp();
        QCOMPARE(formMain->StartupFailed, 0);
        QCOMPARE(formLog->LogFileName(), std::string("/DEV/NULL"));  // upper-cased, found without regard to case
        for (int ch : {1, 2})
            QCOMPARE(TVX_Open(ch), 0);
        QVERIFY(WaitUntil([] { return TVX_ck_ch_state(1) == 0 && TVX_ck_ch_state(2) == 0; }, 10000));
        const secs2_items::bytes body = secs2_items::text(0x40, "THROWN AWAY");
        const secs2_items::bytes primary = LinkMessage(6, 11, false, body);
        QCOMPARE(TVX_Send(2, primary.data(), (int)primary.size(), nullptr), 0);
        const secs2_items::bytes got = LinkReceive(1);
        QCOMPARE(secs2_items::bytes(got.begin() + 10, got.end()), body);
        QVERIFY2(WaitUntil([] { return formLog->REView->toPlainText().contains("S6F11"); }, 5000),
                 qPrintable(formLog->REView->toPlainText()));
        QVERIFY(script.AllAnswered());
        QVERIFY(script.Messages().empty());
        TVX_Close(1);
        TVX_Close(2);
        QVERIFY(closeMain());
        QVERIFY(script.Messages().empty());
        struct stat st;
        QVERIFY(stat("/dev/null", &st) == 0 && S_ISCHR(st.st_mode));
    }

    // A log file that is a device (a link to /dev/null here, so a fault
    // would remove or move the link, not the device) is neither moved by
    // 別名で保存 nor removed by 初期化: each says why, and the link stays.
    void logFileOnADeviceIsNeitherMovedNorEmptied() {
        DialogScript script;
        createForms({"pair.def"});
        const std::string link = home_->File("null.log"), to = home_->File("moved.log");
        QVERIFY(symlink("/dev/null", link.c_str()) == 0);
        WriteFile(home_->File("pair.def"), "LOGFILE = null.log\r\n" + PanelHome::LoopbackCommDef(FreePort()));
        script.Form(closeEasyMenu);
        startUp();
        QCOMPARE(formMain->StartupFailed, 0);
        const std::string path = formLog->LogFilePath(), why = plat_errno_text(PLAT_ENOTPLAIN);
        for (int i = 0; i < 3; i++)
            script.Button(mrOk);
        formLog->menuSaveClick();
        formLog->menuInitClick();
        // The answer of the save dialog, as if the file had changed since.
        plat_send(formLog->Handle(), WM_LOG_NEWFILE, 0, (tvx_lparam)to.c_str());
        QVERIFY(script.AllAnswered());
        QCOMPARE(script.Messages(), (std::vector<std::string>{SaveFailedText(path, why),
                                                              WithReason(path + " を空にできません。", why),
                                                              SaveFailedText(to, why)}));
        QVERIFY(!QFileInfo::exists(QString::fromStdString(to)));
        QCOMPARE(QFileInfo(QString::fromStdString(link)).symLinkTarget(), QString("/dev/null"));
        WriteLogLine("after the refusals");
        QVERIFY(closeMain());
        QCOMPARE(QFileInfo(QString::fromStdString(link)).symLinkTarget(), QString("/dev/null"));
    }

    // The first argument names the communication definition file; one that
    // cannot be read is set-up failure 2.
    void argumentNamesTheCommunicationFile() {
        DialogScript script;
        createForms({"missing.def"});
        script.Button(mrOk);
        script.Form(closeEasyMenu);  // the easy menu opens all the same
        startUp();
        QCOMPARE(formMain->CommDefFile, home_->File("missing.def"));  // kept whole
        QCOMPARE(script.Messages(), std::vector<std::string>{" システムセットアップ-2 に失敗しました。"});
        QVERIFY(LineIndex(ReadLines(home_->File("talvex.log")), " システムセットアップ-2 に失敗しました。") >= 0);
        QCOMPARE(formMain->StartupFailed, 1);
        QVERIFY(closeMain());
    }

    // Names from the command line that Shift-JIS cannot hold: the program
    // in a home folder "홈" started by its full path from another folder,
    // and a communication definition file under "설정". A box names the
    // folder or the file; start-up stops there, nothing is written in any
    // folder and the current folder is left as it was.
    void commandLineNamesShiftJisCannotHoldAreRefused() {
        const std::string root = home_->Path();
        const std::string korean_home = root + u8"/홈", korean_def = root + u8"/설정/comm.def";
        const std::string elsewhere = root + "/elsewhere";
        for (const std::string &dir : {korean_home, root + u8"/설정", root + "/plain", elsewhere})
            QVERIFY(QDir().mkpath(QString::fromUtf8(dir.c_str())));
        for (const std::string &dir : {korean_home, root + "/plain"})
            for (const char *name : {"command.txt", "comm.def"})
                WriteFile(dir + "/" + name, "x");
        WriteFile(korean_def, "x");
        struct Case {
            const char *what;
            std::string program;  // as the host names it
            std::vector<std::string> args;
            std::string named;    // what the box names
        } cases[] = {
            {"home folder", korean_home + "/talvex", {}, korean_home},
            {"home folder, a comm.def named", korean_home + "/talvex", {root + "/plain/comm.def"}, korean_home},
            {"comm.def", root + "/plain/talvex", {korean_def}, korean_def},
            {"comm.def given relative", root + "/plain/talvex", {u8"설정/comm.def"}, u8"설정/comm.def"},
        };
        auto tree = [&] {
            QStringList all;
            QDirIterator it(QString::fromStdString(root), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            while (it.hasNext())
                all << it.next();
            all.sort();
            return all;
        };
        const QStringList before = tree();
        for (const Case &c : cases) {
            DialogScript script;
            CreateAllFormsOnHostNames(c.program, c.args);
            QVERIFY(QDir::setCurrent(QString::fromStdString(elsewhere)));
            script.Button(mrOk);
            formMain->show();
            QVERIFY2(WaitUntil([] { return formMain->StartupFailed != 0; }, 15000), c.what);
            QVERIFY2(script.AllAnswered(), c.what);
            QCOMPARE(script.asked.size(), size_t(1));
            QCOMPARE(script.asked.back().wide_text, QString::fromUtf8(c.named.c_str()) + FromSjis(kRefusedName));
            QCOMPARE(formMain->HomeDir, std::string());
            QCOMPARE(QDir::currentPath(), QString::fromStdString(elsewhere));
            QVERIFY(closeMain());
            DestroyApplicationForms();
            QCOMPARE(tree(), before);
        }
    }

    // Closing while a project runs asks; No keeps everything running.
    void closingWithARunningProjectAsks() {
        DialogScript script;
        createForms();
        script.Form(closeEasyMenu);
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
        QVERIFY(LineIndex(ReadLines(home_->File("talvex.log")), "still running") >= 0);
        // Yes goes on with the shutdown.
        script.Button(mrYes);
        QVERIFY(closeMain());
        QCOMPARE(formMain->ShuttingDown, 1);
        QVERIFY(prj_tab[0] == nullptr);  // all tables freed
    }
};

QTEST_MAIN(StartupTest)
#include "startup_test.moc"
