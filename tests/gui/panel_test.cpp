// The run panel and the dialog broker in a started program: projects
// opened as the open action does (OpenPanel, file name, show,
// WM_FORM_SETUP), run by the engine over a loopback HSMS link, and engine
// requests sent to the broker as a program unit sends them. Each function
// runs in a process of its own (panel_test.functions).
#include "font_check.h"
#include "gui_test_util.h"
#include "panel_fixture.h"
#include "guimsg.h"
#include "s_info.h"
#include "s_lib.h"
#include "s_log.h"
#include "s_main.h"
#include "s_manif.h"
#include "s_conf.h"
#include "s_panel.h"
#include "s_report.h"
#include "radiogroup.h"
#include "strgrid.h"
#include "s_regaut.h"
#include "s_reglib.h"
#include "tvxcomm.h"
#include "tvxcore.h"
#include "tvxexec.h"
#include "tvxplat.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QDateTime>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBlock>
#include <QTextDocument>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <unistd.h>

#include <atomic>
#include <thread>

using namespace guitest;

namespace {

// Equipment: answers S1F1 itself; for S1F3 the operator picks the reply
// (WAIT_REQ mode 1, STATUS_DATA offered).
const char *kEquipProgram =
    "DEF_PU  main, \"equipment\", @error\n"
    "DEF_VAR fn, INT32, 1, \"0\"\n"
    "DEF_VAR f, INT32, 1, \"0\"\n"
    "OPEN 2\n"
    "LABEL loop\n"
    "RECEIVE 2, @rmsg\n"
    "GET_FUNCTION @rmsg, fn\n"
    "IF fn, =, 1\n"
    "  SEND 2, ON_LINE_DATA\n"
    "ENDIF\n"
    "IF fn, =, 3\n"
    "  SET_MSG @smsg, STATUS_DATA\n"
    "  WAIT_REQ 1, f, @smsg\n"
    "  IF f, =, 1\n"
    "    SEND 2, @smsg\n"
    "  ENDIF\n"
    "ENDIF\n"
    "GOTO loop\n";

// A program unit's request as the engine sends it, from a thread of its
// own that waits for the answer like a program unit.
struct UnitRequest {
    ui_request r{};
    int32_t flag = -1, second = -1;
    char name[256] = "";
    std::atomic<bool> answered{false};
    std::atomic<bool> done{false};  // the send has returned (and for waits, the answer came)
    std::thread t;

    void send(int kind, int prj, int pu, int mode, const char *default_name = "") {
        snprintf(name, sizeof name, "%s", default_name);
        t = std::thread([=] {
            r.w[0] = prj;
            r.w[1] = pu;
            r.w[2] = (intptr_t)plat_thread_id();
            r.w[3] = TM_MANIF_REPLY;
            r.w[4] = mode;
            r.w[5] = (intptr_t)" select a reply message and send it.";
            r.w[6] = (intptr_t)&flag;
            r.w[7] = (intptr_t)&second;
            r.w[8] = (intptr_t)name;
            plat_send(XAPI_get_ManIF_handle(), WM_MANIF_REQ, (tvx_wparam)kind, (tvx_lparam)&r);
            if (kind == 15) {
                done = true;
                return;
            }
            plat_msg m;
            while (plat_get(&m))
                if (m.message == TM_MANIF_REPLY)
                    break;
            answered = true;
            done = true;
        });
    }
    ~UnitRequest() {
        if (t.joinable())
            t.join();
    }
};

// Counts the sizes the window system reports to a window.
struct SizeReports : QObject {
    int count = 0;
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::Resize && e->spontaneous())
            count++;
        return false;
    }
};

// The window system reports width w for the panel, as a window manager
// does: the window's size changes without the panel asking.
// False when the report did not come.
bool reportWidth(TformPanel *p, SizeReports &reports, int w) {
    const int before = reports.count;
    p->windowHandle()->resize(w, p->windowHandle()->height());
    return WaitUntil([&] { return reports.count > before; }, 3000);
}

}  // namespace

class PanelTest : public QObject {
    Q_OBJECT
    PanelHome env_;
    int port_ = 0;

    void createForms(DialogScript &script) {
        port_ = FreePort();
        QVERIFY(env_.Start(script, PanelHome::LoopbackCommDef(port_)));
    }
    std::string writeProject(const std::string &name, int side, const char *program, const std::string &mode = "AUTO") {
        return env_.WriteProject(name, side, program, mode);
    }
    TformPanel *openPanel(int prj, const std::string &file) { return env_.OpenPanel(prj, file); }
    std::string logText() { return env_.LogText(); }
    void shot(const std::vector<QWidget *> &windows, const char *name) { PanelHome::Shot(windows, name); }

private slots:
    void init() { env_.Init(); }
    void cleanup() { env_.Cleanup(); }

    // Host and equipment over loopback: the link blink, the transaction
    // lines on both sides, manual sending, a reply request with its
    // default, the reset with the peer's T3 count-down, closing refused
    // while running, and the stop.
    void hostAndEquipmentRun() {
        DialogScript script;
        createForms(script);
        TformPanel *host = openPanel(0, writeProject("host", 0, kManualSendHost));
        TformPanel *equip = openPanel(1, writeProject("equip", 1, kEquipProgram));
        QVERIFY(host && equip);
        QCOMPARE(host->Caption(), std::string("CH-1 host(prj=1)"));
        QCOMPARE(host->StateText(), std::string(" 停止中 "));
        QCOMPARE(host->Side, 0);
        QCOMPARE(equip->Side, 128);  // normalised from the file's 1
        QCOMPARE(equip->StatusText(0), std::string("装置ｻｲﾄﾞ"));
        QCOMPARE(ListLines(host->LB2), (std::vector<std::string>{" 1. ARE_YOU_THERE - (S1F1)",
                                                                 " 2. STATUS_REQ - (S1F3)"}));
        QCOMPARE(ListLines(equip->LB2), (std::vector<std::string>{" 1. ON_LINE_DATA - (S1F2)",
                                                                  " 2. STATUS_DATA - (S1F4)"}));

        // The host alone waits for its link: the status blinks.
        host->menuRunClick();
        QCOMPARE(host->StateText(), std::string(" 実行中 "));
        QVERIFY(WaitUntil([&] { return host->StatusText(2) == "CH-1 接続待機中"; }, 3000));
        QVERIFY(WaitUntil([&] { return host->StatusText(2).empty(); }, 3000));
        QVERIFY(WaitUntil([&] { return host->StatusText(2) == "CH-1 接続待機中"; }, 3000));

        equip->menuRunClick();
        QVERIFY(WaitUntil([&] { return HasLine(host->LB1, "       <-1- S1F2"); }, 15000));
        QVERIFY(WaitUntil([&] { return HasLine(host->LB1, " S1F1   -1->"); }, 3000));
        QVERIFY(WaitUntil([&] { return HasLine(equip->LB1, " S1F2   -2->"); }, 5000));
        QVERIFY(WaitUntil([&] { return HasLine(equip->LB1, "       <-2- S1F1"); }, 3000));
        // Linked: the blink has stopped (the status may show a T3 count).
        QVERIFY(WaitUntil([&] { return host->ST_lamp->isHidden() && host->StatusText(2) != "CH-1 接続待機中"; }, 5000));

        // Closing while running is refused.
        script.Button(mrOk);
        host->close();
        QVERIFY(host->isVisible());
        QCOMPARE(script.Messages().back(), std::string("実行中です。停止してから終了してください。"));

        // Manual sending: the host waits in WAIT_REQ mode 0.
        QVERIFY(WaitUntil([&] { return host->PendingSend != nullptr; }, 5000));
        QVERIFY(WaitUntil([&] { return host->BTN_send->isEnabled(); }, 2000));
        host->LB2->setCurrentRow(1);
        script.Button(mrOk);  // the equipment's reply request notice
        host->BTN_send->click();
        QVERIFY(host->PendingSend == nullptr);
        QVERIFY(WaitUntil([&] { return HasLine(equip->LB1, "       <-2- S1F3"); }, 5000));
        QVERIFY(WaitUntil([&] { return HasLine(host->LB1, " S1F3   -1->"); }, 3000));
        equip->move(host->x() + host->frameGeometry().width() + 4, host->y());  // side by side for the picture
        shot({host, equip}, "panels.png");

        // The equipment's reply request: its notice, the default reply
        // preselected, the earlier selection kept for the reset.
        QVERIFY(WaitUntil([&] { return equip->PendingReply != nullptr; }, 5000));
        QCOMPARE(script.Messages().back(), std::string("ﾌﾟﾛｼﾞｪｸﾄ equip :  select a reply message and send it."));
        QCOMPARE(equip->LB2->currentRow(), 1);
        QVERIFY(equip->BTN_reset->isEnabled());
        equip->BTN_reset->click();
        QVERIFY(equip->PendingReply == nullptr);
        QCOMPARE(equip->LB2->currentRow(), -1);
        QVERIFY(!equip->BTN_reset->isEnabled());
        // No reply goes out: the host's reply timer counts down.
        QVERIFY(WaitUntil([&] { return host->StatusText(2).rfind("CH-1 T3 time = ", 0) == 0; }, 3000));
        QVERIFY(!HasLine(host->LB1, "       <-1- S1F4"));

        // Stop the host while it waits in WAIT_REQ: two ends, no error line.
        host->menuStopClick();
        QVERIFY(WaitUntil([&] { return host->StopPending == 0; }, 10000));
        QCOMPARE(host->StateText(), std::string(" 停止中 "));
        QVERIFY(host->BTN_run->isEnabled());
        QVERIFY(logText().find(": error") == std::string::npos);
        QVERIFY(formManIf->SlotsInUse() == 0);
    }

    // The captions name the project's channel from loading on: its file's
    // channel at first, then the channel its units opened. The shipped
    // equipment names and opens channel 2; the fixture's equipment names
    // channel 1 and opens 2. A scenario window opened before the run
    // follows too.
    void captionsNameTheProjectChannel() {
        DialogScript script;
        createForms(script);
        struct Case {
            std::string file, loaded, running;
        } cases[] = {
            {env_.CopyExample("equipment"), "CH-2 equipment(prj=1)", "CH-2 equipment(prj=1)"},
            {writeProject("equip", 1, kEquipProgram), "CH-1 equip(prj=2)", "CH-2 equip(prj=2)"},
        };
        int prj = 0;
        for (const Case &c : cases) {
            TformPanel *p = openPanel(prj, c.file);
            QVERIFY(p);
            QCOMPARE(p->Caption(), c.loaded);
            p->menuSeq2->trigger();
            TformBase *scenario = formInfo->TestWindow(prj, ToolKind::Scenario);
            QVERIFY(scenario);
            QCOMPARE(scenario->Caption(), c.loaded.substr(0, 5) + "シナリオ テスト");
            p->menuRunClick();
            QCOMPARE(p->StateText(), std::string(" 実行中 "));
            QVERIFY2(WaitUntil([&] { return XAPI_get_ch_no(p->PrjId) == 2; }, 5000), logText().c_str());
            QVERIFY(WaitUntil([&] { return p->Caption() == c.running; }, 3000));
            QCOMPARE(scenario->Caption(), c.running.substr(0, 5) + "シナリオ テスト");
            QVERIFY(WaitUntil([&] { return p->StatusText(2) == c.running.substr(0, 5) + "接続待機中"; }, 3000));
            if (prj == 0)
                shot({p, scenario}, "panel_channel.png");
            p->menuStopClick();
            QVERIFY(WaitUntil([&] { return p->StopPending == 0; }, 10000));
            QCOMPARE(p->Caption(), c.running);
            prj++;
        }
    }

    // The log-format items tick the format the driver writes: the main
    // window's at start-up and a panel's at set-up, from LOGFMT; both again
    // when their menu opens after the definition file was read again, in
    // each spelling the file's reader takes.
    void logFormatTicksFollowTheDriver() {
        DialogScript script;
        port_ = FreePort();
        QVERIFY(env_.Start(script, "LOGFMT = ITEM\r\n" + PanelHome::LoopbackCommDef(port_)));
        QMenu *comm = qobject_cast<QMenu *>(formMain->menuLogItem->parent());
        QVERIFY(comm);
        auto mainTick = [] {
            return std::string(formMain->menuLogList->isChecked() ? "list " : "") +
                   (formMain->menuLogItem->isChecked() ? "item " : "") +
                   (formMain->menuLogHead->isChecked() ? "head " : "") +
                   (formMain->menuLogHex->isChecked() ? "hex " : "");
        };
        auto panelTick = [](TformPanel *p) {
            return std::string(p->menuList->isChecked() ? "list " : "") + (p->menuItem->isChecked() ? "item " : "") +
                   (p->menuHead->isChecked() ? "head " : "") + (p->menuHex->isChecked() ? "hex " : "");
        };
        // The redefinition window opens on the same format.
        auto confShows = [&script] {
            std::string shown;
            script.Form([&shown](TformBase *f) {
                TformConf *c = static_cast<TformConf *>(f);
                static const char *const kRows[] = {"list ", "item ", "head "};
                const int row = c->RG1->ItemIndex();
                shown = std::string(row >= 0 && row < 3 ? kRows[row] : "") + (c->RB1->isChecked() ? "hex " : "");
                c->BTN_cancelClick();
            });
            formConf->ShowModal();
            return shown;
        };
        auto openAndClose = [](QMenu *m) {
            m->popup(QPoint(0, 0));
            m->hide();
        };
        QCOMPARE(mainTick(), std::string("item "));
        openAndClose(comm);
        QCOMPARE(mainTick(), std::string("item "));
        QCOMPARE(confShows(), std::string("item "));
        TformPanel *p = openPanel(0, writeProject("f", 0, "DEF_PU  main, \"f\", @error\n"));
        QVERIFY(p);
        QCOMPARE(panelTick(p), std::string("item "));

        struct Case {
            const char *lines, *tick;
        } cases[] = {
            {"LOGFMT = HEAD\r\n", "head "},
            {"LOGFMT = LIST\r\n", "list "},
            {"LOGFMT = ITEM\r\n", "item "},
            {"logfmt = head\n", "head "},
            {"Logfmt=Item   ; items\r\n", "item "},
            {"\tLOGFMT =\tH E A D\r\n", "head "},
            {"LOGFMT = ITEM\r\nLOGFMT = HEX\r\nLOGFMT = CODE\r\n", "item hex "},
            {"LOGFMT = HEX\r\nLOGFMT = HEAD\r\n", "head hex "},
            {"LOGFMT = HEAD\r\nLOGFMT = LIST\r\n", "list "},
            {"LOGFMT = HEAD\r\nLOGFMT = ITEM\r\n", "item "},
            {"LOGFMT = CODE\r\n", "list "},
            {"", "list "},
        };
        std::string file = env_.home->File("comm.def");
        for (const Case &c : cases) {
            WriteFile(file, c.lines + PanelHome::LoopbackCommDef(port_));
            std::vector<char> name(file.begin(), file.end());
            name.push_back(0);
            QCOMPARE(read_comm_conf_file(name.data()), 0);
            openAndClose(comm);
            QVERIFY2(mainTick() == c.tick, c.lines);
            openAndClose(p->menuDisp);
            QVERIFY2(panelTick(p) == c.tick, c.lines);
            QVERIFY2(confShows() == c.tick, c.lines);
        }
    }

    // Stop while a unit waits in WAIT_REQ, each mode, or in DELAY: the stop
    // goes first, then a held request is answered with nothing chosen; the
    // unit ends without its error line and both WM_EXEC_END arrive.
    void stopWhileWaitingInWaitReqOrDelay() {
        {
            DialogScript start;
            createForms(start);
        }
        for (int mode : {0, 1, 2}) {
            DialogScript script;
            std::string step = mode == 2 ? "DELAY 100000" : "WAIT_REQ " + std::to_string(mode) + ", f, @smsg";
            std::string program = "DEF_PU  main, \"w\", @error\nDEF_VAR f, INT32, 1, \"0\"\n"
                                  "LABEL again\n" + step + "\nGOTO again\n";
            std::string name = "w" + std::to_string(mode);
            TformPanel *p = openPanel(mode, writeProject(name, 0, program.c_str()));
            QVERIFY(p);
            if (mode == 1)
                script.Button(mrOk);
            p->menuRunClick();
            if (mode == 2)
                WaitServing(300);
            else
                QVERIFY(WaitUntil([&] { return (mode == 0 ? p->PendingSend : p->PendingReply) != nullptr; }, 5000));
            QCOMPARE(p->StateText(), std::string(" 実行中 "));
            p->menuStopClick();
            QVERIFY(p->PendingSend == nullptr && p->PendingReply == nullptr);
            QVERIFY(WaitUntil([&] { return p->StopPending == 0; }, 10000));
            QCOMPARE(p->StateText(), std::string(" 停止中 "));
            QVERIFY(logText().find(": error") == std::string::npos);
            // A request that meets a stopped panel is answered at once.
            UnitRequest late;
            late.send(14, mode, 0, 0);
            QVERIFY(WaitUntil([&] { return late.answered.load(); }, 3000));
            QCOMPARE(late.flag, 0);
            QCOMPARE(formManIf->SlotsInUse(), 0);
            QPointer<TformPanel> gone = p;
            p->close();
            QVERIFY(WaitUntil([&] { return gone.isNull(); }, 2000));
            QVERIFY(prj_tab[mode] == nullptr);
        }
    }

    // Loading: an older object file asks (No keeps it), a missing one is
    // compiled without asking, a missing message file fails the load and
    // leaves no panel, a program touched after loading is reloaded at the
    // start with its log line.
    void loadingChecksTheMessageObject() {
        DialogScript script;
        createForms(script);
        std::string file = writeProject("a", 0, "DEF_PU  main, \"a\", @error\n");
        std::string dir = env_.home->File("a") + "/";
        TformPanel *p = openPanel(0, file);
        QVERIFY(p);
        QVERIFY(script.asked.empty());
        QVERIFY(plat_file_exists((dir + "a.MOB").c_str()) || plat_file_exists((dir + "a.mob").c_str()));
        p->close();
        WaitServing(20);

        // An object file older than its message file: the question; No.
        std::string obj = plat_file_exists((dir + "a.MOB").c_str()) ? dir + "a.MOB" : dir + "a.mob";
        int64_t t = 0;
        QVERIFY(plat_file_mtime(obj.c_str(), &t));
        {
            QFile f(QString::fromStdString(obj));
            f.open(QIODevice::ReadWrite);
            f.setFileTime(QDateTime::fromSecsSinceEpoch(t - 100), QFileDevice::FileModificationTime);
        }
        script.Button(mrNo);
        p = openPanel(0, file);
        QVERIFY(p);
        QCOMPARE(script.Messages(), std::vector<std::string>{"ﾒｯｾｰｼﾞﾌｧｲﾙが更新されています。再ｺﾝﾊﾟｲﾙしますか?"});
        QVERIFY(prj_tab[0] != nullptr);

        // A program file touched after loading: reloaded at the start.
        {
            QFile f(QString::fromStdString(dir + "a.pro"));
            f.open(QIODevice::ReadWrite);
            f.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
        }
        script.Button(mrNo);  // the reload asks about the old object again
        p->menuRunClick();
        QVERIFY(WaitUntil([&] { return p->StopPending == 0 && p->BTN_run->isEnabled(); }, 5000));
        QVERIFY(WaitUntil([&] { return logText().find("  !!! ﾌﾟﾛｼﾞｪｸﾄの内容が変更されました。読みなおします。") != std::string::npos; }, 3000));
        QPointer<TformPanel> gone = p;
        p->close();
        QVERIFY(WaitUntil([&] { return gone.isNull(); }, 2000));

        // No message file: its message, the load message, no panel.
        std::string bad = writeProject("b", 0, "DEF_PU  main, \"b\", @error\n");
        plat_remove((env_.home->File("b") + "/b.msg").c_str());
        script.Button(mrOk);
        script.Button(mrOk);
        gone = openPanel(2, bad);
        QVERIFY(WaitUntil([&] { return gone.isNull(); }, 2000));
        std::vector<std::string> m = script.Messages();
        QCOMPARE(m[m.size() - 2], env_.home->File("b") + "/b.msg file not found");
        QCOMPARE(m.back(), "ﾌﾟﾛｼﾞｪｸﾄ " + bad + "を開くことができません。");
        QVERIFY(formInfo->Panel(2) == nullptr);

        // A compiled file that cannot be written beside the message file (a
        // folder at the compiler's scratch name stands for a folder the
        // user may not write): said as such, with its whole name and why.
        std::string unwritable = writeProject("c", 0, "DEF_PU  main, \"c\", @error\n");
        QVERIFY(QDir().mkpath(QString::fromStdString(env_.home->File("c") + "/c.MOB.tmp")));
        script.Button(mrOk);
        script.Button(mrOk);
        gone = openPanel(3, unwritable);
        QVERIFY(WaitUntil([&] { return gone.isNull(); }, 2000));
        m = script.Messages();
        QCOMPARE(m[m.size() - 2], env_.home->File("c") + "/c.MOB を作成できませんでした。\n" + kIsAFolderReason);
        QCOMPARE(m.back(), "ﾌﾟﾛｼﾞｪｸﾄ " + unwritable + "を開くことができません。");
    }

    // Projects made on Windows in a folder named in Japanese (the fixture's
    // pair, the equipment's files in another letter case): both open by
    // their Shift-JIS names without a box, take the names as the disk has
    // them, run against each other, and leave the folder with its names and
    // the compiled messages, under UTF-8 names.
    void projectsInAJapaneseFolderRun() {
        DialogScript script;
        createForms(script);
        const std::string dir = env_.WriteJapaneseProjects(kManualSendHost, kOnLineEquip);
        const std::set<std::string> before = env_.NamesInJapaneseFolder();
        TformPanel *host = openPanel(0, dir + "/テスト.prj");
        TformPanel *equip = openPanel(1, dir + "/表示.prj");
        QVERIFY(host && equip);
        QCOMPARE(script.Messages(), std::vector<std::string>{});
        QCOMPARE(host->Caption(), std::string("CH-1 テスト(prj=1)"));
        QCOMPARE(equip->Caption(), std::string("CH-1 表示(prj=2)"));
        QCOMPARE(host->MsgFileName, dir + "/テスト.msg");
        QCOMPARE(host->ProgFileNames[0], dir + "/装置.pro");
        QCOMPARE(equip->MsgFileName, dir + "/表示.MSG");
        QCOMPARE(equip->ProgFileNames[0], dir + "/ソース.PRO");
        QCOMPARE(ListLines(host->LB2), (std::vector<std::string>{" 1. ARE_YOU_THERE - (S1F1)",
                                                                 " 2. STATUS_REQ - (S1F3)"}));

        host->menuRunClick();
        equip->menuRunClick();
        QVERIFY(WaitUntil([&] { return HasLine(host->LB1, "       <-1- S1F2"); }, 15000));
        QVERIFY(WaitUntil([&] { return HasLine(equip->LB1, "       <-2- S1F1"); }, 3000));
        for (TformPanel *p : {host, equip}) {
            p->menuStopClick();
            QVERIFY(WaitUntil([&] { return p->StopPending == 0; }, 10000));
        }
        QVERIFY(logText().find(": error") == std::string::npos);

        std::set<std::string> want = before;
        want.insert({u8"テスト.MOB", u8"テスト.MSR", u8"表示.MOB", u8"表示.MSR"});
        QVERIFY(env_.JapaneseFolderHolds(want));
        QVERIFY(script.AllAnswered());
    }

    // 101 transaction lines keep 100; the first opens the record after the
    // ones already in the report file; a cleared list moves the first
    // record on.
    void transactionListAndReportExtract() {
        DialogScript script;
        createForms(script);
        TformPanel *p = openPanel(0, writeProject("t", 0, "DEF_PU  main, \"t\", @error\n"));
        QVERIFY(p);
        // A report file of 110 records.
        std::string rep;
        for (int i = 0; i < 110; i++)
            rep += "S1F1  record " + std::to_string(i) + "\r\n,item,<A>," + std::to_string(i) + "\r\n";
        std::string rep_file = env_.home->File("t") + "/t.rep";
        WriteFile(rep_file, rep);
        plat_send(p->Handle(), WM_REPORT_FILE, (tvx_wparam)rep_file.c_str(), 0);
        for (int i = 0; i < 101; i++) {
            UnitRequest r;
            r.send(15, 0, 0, 0);
            QVERIFY(WaitUntil([&] { return r.done.load(); }, 3000));
        }
        QCOMPARE(p->LB1->count(), 100);
        QCOMPARE(p->LinesDeleted, 1);
        QCOMPARE(p->LinesCounted, 101);
        p->LB1->setCurrentRow(0);
        p->LB1DblClick();
        std::string extract = env_.home->File("t") + "/t.$ep";
        QCOMPARE(ReadFile(extract), std::string("S1F1  record 1\r\n,item,<A>,1\r\n"));
        // The viewer shows the extract: a field past its last column joins it.
        TformReport *viewer = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (TformReport *r = dynamic_cast<TformReport *>(w))
                if (r->FileName == extract && r->isVisible())
                    viewer = r;
        QVERIFY(viewer);
        QCOMPARE(viewer->SG->Cell(1, 1), std::string("S1F1  record 1"));
        QCOMPARE(viewer->SG->Cell(3, 2), std::string("<A>,1"));
        QCOMPARE(formInfo->OwnedCount(), 1);
        viewer->close();
        QCOMPARE(formInfo->OwnedCount(), 0);

        // The file held 5 records when the list began: line 0 is record 6.
        p->menuClearClick();
        plat_send(p->Handle(), WM_REPORT_FILE, (tvx_wparam)rep_file.c_str(), 5);
        UnitRequest r;
        r.send(15, 0, 0, 0);
        QVERIFY(WaitUntil([&] { return r.done.load(); }, 3000));
        p->LB1->setCurrentRow(0);
        p->LB1DblClick();
        QCOMPARE(ReadFile(extract), std::string("S1F1  record 5\r\n,item,<A>,5\r\n"));
        // A record the file does not hold.
        plat_send(p->Handle(), WM_REPORT_FILE, (tvx_wparam)rep_file.c_str(), 200);
        script.Button(mrOk);
        p->LB1DblClick();
        QCOMPARE(script.Messages().back(), std::string("指定されたﾄﾗﾝｻﾞｸｼｮﾝを開くことができませんでした。"));
        QVERIFY(script.AllAnswered());
    }

    // Log format flags, their re-application, the memo's bound and the
    // send list's appearance in the home folder's "pnlsnd.cnf" (the project made
    // its own folder current), read back from there.
    void switchesMemoAndStyle() {
        DialogScript script;
        createForms(script);
        TformPanel *p = openPanel(0, writeProject("s", 0, "DEF_PU  main, \"s\", @error\n"));
        QVERIFY(p);
        struct Case {
            QAction *item;
            int f3, f2, f1;
        } cases[] = {{p->menuList, 1, 0, 0}, {p->menuItem, 0, 1, 0}, {p->menuHead, 0, 0, 1}};
        for (const Case &c : cases) {
            c.item->trigger();
            QCOMPARE(TVX_get_setting_flag(1, 3), c.f3);
            QCOMPARE(TVX_get_setting_flag(1, 2), c.f2);
            QCOMPARE(TVX_get_setting_flag(1, 1), c.f1);
            QCOMPARE(p->menuList->isChecked() + p->menuItem->isChecked() + p->menuHead->isChecked(), 1);
        }
        // The engine asks for the panel's flags again.
        TVX_set_setting_flag(1, 3, 1);
        TVX_set_setting_flag(1, 1, 0);
        plat_send(p->Handle(), WM_PANEL_APPLY_FLAGS, 0, 0);
        QCOMPARE(TVX_get_setting_flag(1, 3), 0);
        QCOMPARE(TVX_get_setting_flag(1, 1), 1);

        // WM_T3_TIME shows whole seconds.
        plat_send(p->Handle(), WM_T3_TIME, 1, 35);
        QCOMPARE(p->StatusText(2), std::string("CH-1 T3 time = 3"));
        plat_send(p->Handle(), WM_T3_TIME, 1, 0);
        QCOMPARE(p->StatusText(2), std::string(""));

        // 1001 memo lines leave 901.
        for (int i = 0; i < 1001; i++)
            plat_send(p->Handle(), WM_PANEL_LINE, (tvx_wparam)("line " + std::to_string(i)).c_str(), 0);
        QCOMPARE(p->MemoCount, 901);
        QCOMPARE(p->MEMO->document()->blockCount(), 901);
        QCOMPARE(ToSjis(p->MEMO->document()->firstBlock().text()), std::string("line 100"));

        // A bold font saves as style 2 and reads back bold.
        script.Other(DialogRequest::Font, [](DialogRequest &r) {
            r.font.setBold(true);
            r.font.setPointSize(11);
            r.colour = QColor(255, 0, 0);
            r.result = mrOk;
        });
        p->menuFont->trigger();
        std::vector<std::string> lines = ReadLines(env_.home->File("pnlsnd.cnf"));
        QVERIFY(!QFile::exists(QString::fromStdString(env_.home->File("s/pnlsnd.cnf"))));
        QCOMPARE(lines.size(), size_t(6));
        QCOMPARE(lines[1], std::string("255"));
        QCOMPARE(lines[4], std::string("11"));
        QCOMPARE(lines[5], std::string("2"));
        p->LB2->setFont(QFont());
        p->LoadSendListStyle();
        QVERIFY(p->LB2->font().bold());
        QCOMPARE(p->LB2->font().pointSize(), 11);
        // The default appearance asks Yes or Cancel; Cancel keeps the look.
        auto yesCancel = [](int answer) {
            return [answer](DialogRequest &r) {
                QCOMPARE(r.text, std::string("ほんとにデフォルト表示に戻しますか？"));
                QCOMPARE(r.buttons, (int)mbYesCancel);
                r.result = answer;
            };
        };
        script.Other(DialogRequest::Message, yesCancel(mrCancel));
        p->menuDefault->trigger();
        QVERIFY(p->LB2->font().bold());
        // Yes: the default appearance keeps its font name in the file.
        script.Other(DialogRequest::Message, yesCancel(mrYes));
        p->menuDefault->trigger();
        lines = ReadLines(env_.home->File("pnlsnd.cnf"));
        QCOMPARE(lines[0], std::string("12582911"));
        QCOMPARE(lines[3], std::string("ＭＳ 明朝"));
        QCOMPARE(lines[5], std::string("0"));
        // The memo and the send list draw Japanese and Latin in one face.
        for (QWidget *view : {(QWidget *)p->MEMO, (QWidget *)p->LB2}) {
            const std::set<std::string> faces = DrawnFaces(view, MixedLines());
            QVERIFY2(faces.size() == 1, FacesText(faces).c_str());
        }
    }

    // The width the opening lays the panel out for (560 with the send part,
    // the transaction group + 6 without) holds when the window manager,
    // framing the new window, reports the width it was mapped with after
    // the set-up asked another; a width the manager keeps to is not fought
    // over, and once the opening is over a new width is the user's.
    void openingWidthHoldsAgainstLateReports() {
        DialogScript script;
        createForms(script);
        const int wide = 560, narrow = 268 + 6;
        struct Case {
            const char *name, *mode;
            std::vector<int> reports;  // widths the window system reports, in order
            int expected;
            TformPanel *p;
        } cases[] = {
            {"send part, narrow width reported late", "AUTO", {narrow}, wide, nullptr},
            {"no send part, wide width reported late", "MANUAL", {wide}, narrow, nullptr},
            {"manager keeps its own width", "AUTO", {500, 520}, 520, nullptr},
        };
        SizeReports sizes;
        int prj = 0;
        for (Case &c : cases) {
            const std::string name = "w" + std::to_string(prj);
            c.p = openPanel(prj++, writeProject(name, 0, ("DEF_PU  main, \"" + name + "\", @error\n").c_str(), c.mode));
            QVERIFY2(c.p && c.p->Opening(), c.name);
            const bool send_part = std::string(c.mode) == "AUTO";
            QVERIFY2(c.p->menuManPan->isChecked() == send_part && c.p->GB2->isVisible() == send_part, c.name);
            QVERIFY2(c.p->width() == (send_part ? wide : narrow), c.name);
            c.p->installEventFilter(&sizes);
            for (int w : c.reports)
                QVERIFY2(reportWidth(c.p, sizes, w), c.name);
            QVERIFY2(c.p->width() == c.expected, (std::string(c.name) + ": " + std::to_string(c.p->width())).c_str());
            if (c.expected == wide || !send_part) {
                // Laid out for this width: nothing sticks out on the right.
                const std::pair<QWidget *, const char *> right[] = {
                    {c.p->GB1, "GB1"}, {c.p->BTN_stop, "BTN_stop"}, {c.p->labState, "labState"}, {c.p->BTN_help, "BTN_help"}};
                for (const auto &w : right)
                    QVERIFY2(w.first->x() + w.first->width() <= c.p->width(), (std::string(c.name) + ": " + w.second).c_str());
            }
        }
        // Opened: the user's width stays, and the help button keeps to the
        // right edge.
        for (Case &c : cases) {
            QVERIFY2(WaitUntil([&] { return !c.p->Opening(); }, 5000), c.name);
            QVERIFY2(reportWidth(c.p, sizes, 640), c.name);
            QVERIFY2(c.p->width() == 640, c.name);
            QVERIFY2(c.p->BTN_help->x() + c.p->BTN_help->width() + 11 == 640, c.name);
        }
    }

    // The broker: a send request of a project without a panel, and one
    // replaced by a newer one, are answered with nothing chosen; kind 13
    // sets the title and is answered; WM_MANIF_CANCEL frees only its owner.
    void brokerAnswersWhatNoPanelTakes() {
        DialogScript script;
        createForms(script);
        UnitRequest none;
        none.send(14, 5, 0, 0);
        QVERIFY(WaitUntil([&] { return none.answered.load(); }, 3000));
        QCOMPARE(none.flag, 0);

        TformPanel *p = openPanel(0, writeProject("k", 0, "DEF_PU  main, \"k\", @error\n"
                                                            "LABEL l\nGOTO l\n"));
        QVERIFY(p);
        p->menuRunClick();
        UnitRequest first, second;
        first.send(14, 0, 1, 0);
        QVERIFY(WaitUntil([&] { return p->PendingSend != nullptr; }, 3000));
        second.send(14, 0, 2, 0);
        QVERIFY(WaitUntil([&] { return first.answered.load(); }, 3000));
        QCOMPARE(first.flag, 0);
        QVERIFY(WaitUntil([&] { return p->PendingSend == &second.r; }, 3000));
        QCOMPARE(formManIf->SlotsInUse(), 1);
        QCOMPARE(p->SendMsgByName("ARE_YOU_THERE"), 1);
        QVERIFY(WaitUntil([&] { return second.answered.load(); }, 3000));
        QCOMPARE(second.flag, 1);
        QCOMPARE(std::string(second.name), std::string("ARE_YOU_THERE"));
        QCOMPARE(formManIf->SlotsInUse(), 0);

        UnitRequest title;
        title.r.w[5] = 0;
        title.send(13, 0, 0, 1);
        QVERIFY(WaitUntil([&] { return title.answered.load(); }, 3000));
        QVERIFY(p->Caption().find("Panel") != std::string::npos);

        QCOMPARE(formManIf->AllocRequest(2, 5, 0, 1), 0);
        QCOMPARE(formManIf->AllocRequest(2, 6, 0, 1), 1);
        QCOMPARE(formManIf->AllocRequest(3, 5, 0, 1), 2);
        plat_send(formManIf->Handle(), WM_MANIF_CANCEL, 2, 5);
        QCOMPARE(formManIf->SlotAt(0).kind, -1);
        QCOMPARE(formManIf->SlotAt(1).kind, 1);
        formManIf->CancelOwnerRequests(2);
        QCOMPARE(formManIf->SlotAt(1).kind, -1);
        QCOMPARE(formManIf->SlotAt(2).kind, 1);
        formManIf->FreeRequest(2);
        p->menuStopClick();
        QVERIFY(WaitUntil([&] { return p->StopPending == 0; }, 10000));
    }

    // Closing the program with two running panels: each stops its project
    // and waits for its end before the driver ends; everything is freed.
    void shutdownStopsRunningPanels() {
        DialogScript script;
        createForms(script);
        const char *program = "DEF_PU  main, \"w\", @error\nDEF_VAR f, INT32, 1, \"0\"\n"
                              "LABEL again\nWAIT_REQ 0, f, @smsg\nGOTO again\n";
        TformPanel *a = openPanel(0, writeProject("x0", 0, program));
        TformPanel *b = openPanel(1, writeProject("x1", 0, program));
        QVERIFY(a && b);
        a->menuRunClick();
        b->menuRunClick();
        QVERIFY(WaitUntil([&] { return a->PendingSend && b->PendingSend; }, 5000));
        script.Button(mrYes);
        formMain->close();
        QVERIFY(WaitUntil([] { return formInfo->PanelCount() == 0; }, 5000));
        QCOMPARE(formMain->ShuttingDown, 1);
        QVERIFY(prj_tab[0] == nullptr && prj_tab[1] == nullptr);
        QVERIFY(!TformPanel::AnyProjectLive());
        std::string log = logText();
        size_t end1 = log.find("--> Project 1 - x0 : end of project");
        size_t end2 = log.find("--> Project 2 - x1 : end of project");
        QVERIFY2(end1 != std::string::npos && end2 != std::string::npos, log.c_str());
        QVERIFY(log.find(": error") == std::string::npos);
    }

    // The start list runs registered projects in real panels: "全実行" with
    // both set ON starts the equipment at once and the host after the
    // question; they talk over loopback; the list window closes.
    void startListRunsRegisteredProjects() {
        DialogScript script;
        createForms(script);
        writeProject("equip", 1, kEquipProgram);
        writeProject("host", 0, kManualSendHost);
        WriteFile(env_.home->File("autoprj.prl"), "equip/equip.prj\r\nON\r\nhost/host.prj\r\nOFF\r\n");
        formMain->menuRegPrjClick();
        TformRegAuto *list = formRegAuto;
        QVERIFY(list->isVisible());
        SelectGridRow(list->SG1, 2);
        list->BTN_autoClick();
        QCOMPARE(ReadFile(env_.home->File("autoprj.prl")), std::string("equip/equip.prj\r\nON\r\nhost/host.prj\r\nON\r\n"));
        script.Button(mrYes);
        list->BTN_allrunClick();
        QVERIFY(script.AllAnswered());
        QCOMPARE(script.Messages().back().rfind("*** ﾌﾟﾛｼﾞｪｸﾄ host/host.prj を開始しますか？", 0), (size_t)0);
        QVERIFY(!list->isVisible());
        TformPanel *equip = dynamic_cast<TformPanel *>(formInfo->Panel(0));
        TformPanel *host = dynamic_cast<TformPanel *>(formInfo->Panel(1));
        QVERIFY(equip && host);
        QCOMPARE(equip->PrjFileName, env_.home->File("equip/equip.prj"));
        QCOMPARE(equip->StateText(), std::string(" 実行中 "));
        QCOMPARE(host->StateText(), std::string(" 実行中 "));
        QVERIFY(WaitUntil([&] { return HasLine(host->LB1, "       <-1- S1F2"); }, 15000));
        QVERIFY(WaitUntil([&] { return HasLine(equip->LB1, " S1F2   -2->"); }, 5000));
        QCOMPARE(formMain->RunHist[0], env_.home->File("host/host.prj"));
        script.Button(mrYes);
        formMain->close();
        QVERIFY(WaitUntil([] { return formInfo->PanelCount() == 0; }, 5000));
        QVERIFY(logText().find(": error") == std::string::npos);
    }

    // A unit's START_PRJ: the main window opens the other project in a new
    // panel, which loads and runs it, and the unit reads 0; with all eight
    // ids taken it reads -1 and the log has the refusal.
    void startProjectFromAUnit() {
        DialogScript script;
        createForms(script);
        std::string other = writeProject("other", 0, "DEF_PU  main, \"other\", @error\nLABEL t\nDELAY 5\nGOTO t\n");
        std::string go = env_.home->File("go");
        std::string starter_program = "DEF_PU  main, \"starter\", @error\n"
                                      "DEF_VAR r1, INT32, 1, \"9\"\n"
                                      "DEF_VAR r2, INT32, 1, \"9\"\n"
                                      "DEF_VAR e, INT32, 1, \"0\"\n"
                                      "START_PRJ \"" + other + "\", r1\n"
                                      "OUT_LOG \"first start = %d\", \"r1\"\n"
                                      "LABEL w\n"
                                      "FEXIST \"" + go + "\", e\n"
                                      "IF e, =, 0\n"
                                      "  DELAY 2\n"
                                      "  GOTO w\n"
                                      "ENDIF\n"
                                      "START_PRJ \"" + other + "\", r2\n"
                                      "OUT_LOG \"second start = %d\", \"r2\"\n"
                                      "LABEL idle\nDELAY 5\nGOTO idle\n";
        TformPanel *starter = openPanel(0, writeProject("starter", 0, starter_program.c_str()));
        QVERIFY(starter);
        starter->menuRunClick();
        QVERIFY2(WaitUntil([this] { return logText().find("**[LOG] : first start = 0") != std::string::npos; }, 10000),
                 logText().c_str());
        TformPanel *started = dynamic_cast<TformPanel *>(formInfo->Panel(1));
        QVERIFY(started);
        QCOMPARE(started->PrjId, 1);
        QCOMPARE(started->PrjFileName, other);
        QVERIFY(started->isVisible());
        QCOMPARE(started->StateText(), std::string(" 実行中 "));
        QCOMPARE(XAPI_get_prj_state(1), 0);  // the engine runs it
        QVERIFY(XAPI_get_PU_thid(1, 0) != 0);
        QCOMPARE(formMain->RunHistCount, 0);  // a unit's start leaves the history alone

        for (int prj = 2; prj < 8; prj++)
            QVERIFY(API_allocate_prj_blk(prj) != nullptr);
        QCOMPARE(API_get_free_prj_id(), -1);
        WriteFile(go, "");
        QVERIFY2(WaitUntil([this] { return logText().find("**[LOG] : second start = -1") != std::string::npos; }, 10000),
                 logText().c_str());
        QVERIFY(logText().find("    !! Can not create project") != std::string::npos);
        QCOMPARE(formInfo->PanelCount(), 2);
        QCOMPARE(started->StateText(), std::string(" 実行中 "));

        script.Button(mrYes);  // running projects: end anyway
        formMain->close();
        QVERIFY(WaitUntil([] { return formInfo->PanelCount() == 0; }, 10000));
        QVERIFY(logText().find(": error") == std::string::npos);
    }

    // START_PRJ by a name relative to the starting project's folder: a
    // project that is missing reads -1 and leaves the folder current as it
    // was (the next bare file name lands beside the starter); one in a
    // folder below loads by its whole name and runs.
    void startProjectByARelativeName() {
        DialogScript script;
        createForms(script);
        const std::string starter_dir = env_.home->File("starter");
        const std::string starter_program = "DEF_PU  main, \"starter\", @error\n"
                                            "DEF_VAR r0, INT32, 1, \"9\"\n"
                                            "DEF_VAR r1, INT32, 1, \"9\"\n"
                                            "DEF_VAR id, INT32, 1, \"0\"\n"
                                            "START_PRJ \"sub\\missing.prj\", r0\n"
                                            "OUT_LOG \"missing start = %d\", \"r0\"\n"
                                            "FOPEN \"after.txt\", w, id\n"
                                            "FCLOSE id\n"
                                            "START_PRJ \"sub\\other.prj\", r1\n"
                                            "OUT_LOG \"other start = %d\", \"r1\"\n"
                                            "LABEL idle\nDELAY 5\nGOTO idle\n";
        const std::string starter = writeProject("starter", 0, starter_program.c_str());
        QVERIFY(QDir().mkpath(QString::fromStdString(starter_dir + "/sub")));
        const std::string other = starter_dir + "/sub/other.prj";
        WriteFile(starter_dir + "/sub/other.msg", Crlf(kPanelMessages));
        WriteFile(starter_dir + "/sub/other.pro", Crlf("<FMT-1>\nDEF_PU  main, \"other\", @error\nLABEL t\nDELAY 5\nGOTO t\n"));
        WriteFile(other, PanelHome::ProjectText("other", 0));
        TformPanel *p = openPanel(0, starter);
        QVERIFY(p);
        script.Button(mrOk);  // the missing project's box
        p->menuRunClick();
        QVERIFY2(WaitUntil([this] { return logText().find("**[LOG] : other start = ") != std::string::npos; }, 10000),
                 logText().c_str());
        QVERIFY(script.AllAnswered());
        QCOMPARE(script.Messages().back(),
                 "ﾌﾟﾛｼﾞｪｸﾄ " + starter_dir + "/sub/missing.prjを開くことができません。");
        QVERIFY(logText().find("**[LOG] : missing start = -1") != std::string::npos);
        QVERIFY(logText().find("**[LOG] : other start = 0") != std::string::npos);
        QVERIFY(QFile::exists(QString::fromStdString(starter_dir + "/after.txt")));
        QVERIFY(!QFile::exists(QString::fromStdString(starter_dir + "/sub/after.txt")));
        TformPanel *started = dynamic_cast<TformPanel *>(formInfo->Panel(1));
        QVERIFY(started);
        QCOMPARE(started->PrjFileName, other);
        QCOMPARE(started->StateText(), std::string(" 実行中 "));
        QCOMPARE(XAPI_get_prj_state(1), 0);

        script.Button(mrYes);  // running projects: end anyway
        formMain->close();
        QVERIFY(WaitUntil([] { return formInfo->PanelCount() == 0; }, 10000));
    }

    // START_PRJ of projects that do not load, one whose message file is
    // missing and one whose message file does not compile: each box of
    // the failed load is shown with the starting program's folder
    // current (a box's loop serves the other units, whose bare names must
    // stay there).
    void failedStartShowsItsBoxesInTheStartersFolder() {
        DialogScript script;
        createForms(script);
        const std::string starter_dir = env_.home->File("starter");
        const std::string starter = writeProject("starter", 0,
                                                 "DEF_PU  main, \"starter\", @error\n"
                                                 "DEF_VAR r0, INT32, 1, \"9\"\n"
                                                 "DEF_VAR r1, INT32, 1, \"9\"\n"
                                                 "START_PRJ \"nomsg\\nomsg.prj\", r0\n"
                                                 "START_PRJ \"badmsg\\badmsg.prj\", r1\n"
                                                 "OUT_LOG \"first start = %d\", \"r0\"\n"
                                                 "OUT_LOG \"second start = %d\", \"r1\"\n"
                                                 "LABEL idle\nDELAY 5\nGOTO idle\n");
        for (const char *name : {"nomsg", "badmsg"}) {
            const std::string dir = starter_dir + "/" + name + "/";
            QVERIFY(QDir().mkpath(QString::fromStdString(dir)));
            WriteFile(dir + name + ".pro", Crlf("<FMT-1>\nDEF_PU  main, \"x\", @error\n"));
            WriteFile(dir + name + ".prj", PanelHome::ProjectText(name, 0));
        }
        WriteFile(starter_dir + "/badmsg/badmsg.msg", "NOT A MESSAGE\r\n");
        TformPanel *p = openPanel(0, starter);
        QVERIFY(p);
        std::vector<std::pair<std::string, std::string>> boxes;  // text, current folder
        for (int i = 0; i < 4; i++)
            script.Other(DialogRequest::Message, [&boxes](DialogRequest &r) {
                boxes.push_back({r.text, CurrentFolder()});
                r.result = mrOk;
            });
        p->menuRunClick();
        QVERIFY2(WaitUntil([this] { return logText().find("**[LOG] : second start = ") != std::string::npos; }, 10000),
                 logText().c_str());
        QVERIFY(script.AllAnswered());
        const std::string cannot = "ﾌﾟﾛｼﾞｪｸﾄ " + starter_dir;
        const std::vector<std::pair<std::string, std::string>> want = {
            {starter_dir + "/nomsg/nomsg.msg file not found", starter_dir},
            {cannot + "/nomsg/nomsg.prjを開くことができません。", starter_dir},
            {starter_dir + "/badmsg/badmsg.msg : msg compile err", starter_dir},
            {cannot + "/badmsg/badmsg.prjを開くことができません。", starter_dir},
        };
        QCOMPARE(boxes, want);
        QVERIFY(logText().find("**[LOG] : first start = -1") != std::string::npos);
        QVERIFY(logText().find("**[LOG] : second start = -1") != std::string::npos);
        p->menuStopClick();
        QVERIFY(WaitUntil([&] { return p->StopPending == 0; }, 10000));
    }

    // SHOW_MSG of a running unit: the box shows its text as it is, HTML
    // look-alikes and "%s" included, and the unit goes on once it is closed.
    void showMsgShowsTheTextAsItIs() {
        DialogScript script;
        createForms(script);
        TformPanel *p = openPanel(0, writeProject("say", 0, "DEF_PU  main, \"say\", @error\n"
                                                              "SHOW_MSG \"<b>50%s</b>\"\n"
                                                              "OUT_LOG \"after the box\"\n"
                                                              "LABEL l\nDELAY 5\nGOTO l\n"));
        QVERIFY(p);
        script.Button(mrOk);
        p->menuRunClick();
        QVERIFY(WaitUntil([this] { return logText().find("**[LOG] : after the box") != std::string::npos; }, 10000));
        QCOMPARE(script.Messages(), std::vector<std::string>{"<b>50%s</b>"});
        p->menuStopClick();
        QVERIFY(WaitUntil([&] { return p->StopPending == 0; }, 10000));
    }
};

QTEST_MAIN(PanelTest)
#include "panel_test.moc"
