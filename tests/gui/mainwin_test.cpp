// The main window as the user and the libraries use it: recent-file
// histories, opening projects into run panels, the libraries' requests,
// close-all, the window style, the switches and the easy menu. Each test
// function runs in a process of its own (mainwin_test.functions). Run
// panels are stand-ins that record what the main window asks of them.
#include "fifo_guard.h"
#include "program_fixture.h"
#include "guimsg.h"
#include "s_help.h"
#include "s_hist.h"
#include "s_info.h"
#include "s_lib.h"
#include "s_log.h"
#include "s_start.h"
#include "tvxcomm.h"
#include "tvxcore.h"
#include "tvxexec.h"
#include "tvxmsg.h"
#include "tvxplat.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QLabel>
#include <QListWidget>
#include <QStatusTipEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <atomic>
#include <set>

using namespace guitest;

namespace {

// Takes a project id as loading a project does.
void takeId(int prj) {
    if (!prj_tab[prj])
        API_allocate_prj_blk(prj);
}
void takeAllIds() {
    for (int i = 0; i < 8; i++)
        takeId(i);
}

// A run panel stand-in: keeps the messages it got, answers start requests,
// closes on a stop request with close, and on going away frees its slot
// and tells a running close-all, as a run panel does.
class FakePanel : public TformSlotted {
public:
    struct Closed {
        int slot;
        qint64 at;
    };
    static std::vector<Closed> closed;
    static QElapsedTimer clock;

    std::vector<uint32_t> got;
    tvx_wparam setup_prj = (tvx_wparam)-1;
    std::string log_format;
    QAction *menuLog, *menuHex, *menuLinktest, *menuS9Fx, *menuLinkLog;

    FakePanel() {
        menuLog = item("menuLog");
        menuHex = item("menuHex");
        menuLinktest = item("menuLinktest");
        menuS9Fx = item("menuS9Fx");
        menuLinkLog = item("menuLinkLog");
    }
    ~FakePanel() override {
        closed.push_back({Slot, clock.elapsed()});
        if (formInfo)
            formInfo->FreePanelSlot(Slot);
        if (formMain && formMain->CloseAllSlot != -1)
            plat_send(formMain->Handle(), WM_PRJ_CLOSE_NEXT, 0, 0);
    }
    int runs = 0;
    void menuRunClick() override { runs++; }
    void menuListClick() override { log_format = "list"; }
    void menuItemClick() override { log_format = "item"; }
    void menuHeadClick() override { log_format = "head"; }

protected:
    void FormActivate() override { OpenOnce(); }
    void FormClose(TCloseAction &Action) override {
        ClosedNow();
        Action = caFree;
    }
    tvx_lresult WndProc(uint32_t message, tvx_wparam wParam, tvx_lparam lParam) override {
        got.push_back(message);
        // A run panel loads its project into its id on set-up.
        if (message == WM_FORM_SETUP) {
            setup_prj = wParam;
            takeId((int)wParam);
        }
        if (message == WM_STOP_REQUEST && lParam == 1)
            close();
        if (message == WM_PRJ_CREATE) {
            takeId(PrjId);
            prj_request *req = reinterpret_cast<prj_request *>(wParam);
            *req->result = 0;
            plat_post((tvx_thid)req->thread, TM_PRJ_CREATE_DONE, 0, 0);
        }
        return 0;
    }

private:
    QAction *item(const char *name) {
        QAction *a = new QAction(this);
        a->setObjectName(name);
        a->setCheckable(true);
        return a;
    }
};
std::vector<FakePanel::Closed> FakePanel::closed;
QElapsedTimer FakePanel::clock;

FakePanel *panelAt(int slot) { return static_cast<FakePanel *>(formInfo->Panel(slot)); }

// The panel of a project id, wherever the registry put it.
FakePanel *panelOf(int prj) {
    for (int slot = 0; slot < TformInfo::kPanels; slot++)
        if (formInfo->Panel(slot) && formInfo->Panel(slot)->PrjId == prj)
            return panelAt(slot);
    return nullptr;
}

// A window of the window list, as a keypad or a tree would be.
class ListedWindow : public TformBase {
protected:
    void FormActivate() override { OpenOnce(); }
    void FormClose(TCloseAction &) override { ClosedNow(); }
};

bool staysOnTop(QWidget *w) { return bool(w->windowFlags() & Qt::WindowStaysOnTopHint); }

// A project request as a program unit sends it, from a thread of its own;
// the result and whether TM_PRJ_CREATE_DONE came.
struct StartRequest {
    int32_t result = 99;
    bool done = false;
};
StartRequest sendStartRequest(const char *file) {
    StartRequest r;
    tvx_thid t = plat_thread_start([&r, file] {
        prj_request req = {file, &r.result, (intptr_t)plat_thread_id()};
        plat_send(formMain->Handle(), WM_PRJ_CREATE, (tvx_wparam)&req, 0);
        plat_msg m;
        while (plat_get(&m, 5000))
            if (m.message == TM_PRJ_CREATE_DONE) {
                r.done = true;
                break;
            }
    });
    plat_thread_join(t, 10000);
    return r;
}

// Sends from a library thread and waits for the answer.
void sendFromThread(uint32_t message, tvx_wparam wp, tvx_lparam lp) {
    tvx_thid t = plat_thread_start([=] { plat_send(formMain->Handle(), message, wp, lp); });
    plat_thread_join(t, 10000);
}

}  // namespace

class MainWinTest : public QObject {
    Q_OBJECT
    ScratchDir *home_ = nullptr;

    // Start-up with stand-in run panels; the easy menu of start-up closed.
    // shipped: the shipped definition files and program templates.
    void startUp(DialogScript &script, bool shipped = false) {
        QVERIFY(StartWithPanels<FakePanel>(*home_, script, shipped));
        FakePanel::clock.start();
    }
    std::string logText() { return ReadFile(home_->File("talvex.log")); }
    std::string histFile() { return home_->File("prj_hist.his"); }
    std::string project(const std::string &name) {
        std::string path = home_->File(name);
        WriteFile(path, "");
        return path;
    }

private slots:
    void init() {
        home_ = new ScratchDir;
        BridgeInstall();
        FakePanel::closed.clear();
    }
    void cleanup() { EndProgram(home_); }

    // 20 paths load 16, keyed 1-9 then A...; opening a project puts it
    // first and keeps 15; the same path in other letter case stands once,
    // Japanese names that only look alike stand apart; a missing entry is
    // reported; a file with only its folder line is empty.
    void historiesLoadAddAndShowInTheMenu() {
        std::string hist = "C:\\work\\prj\r\n";
        for (int i = 0; i < 20; i++)
            hist += home_->File("p" + std::to_string(i) + ".prj") + "\r\n";
        WriteFile(home_->File("prj_hist.his"), hist);
        WriteFile(home_->File("edt_hist.his"), "D:\\edit\r\n");
        DialogScript script;
        startUp(script);
        QCOMPARE(formMain->RunHistCount, 16);
        QCOMPARE(formMain->EditHistCount, 0);
        QCOMPARE(formMain->menuPReEdit->actions().size(), 0);
        QCOMPARE(formMain->LastFolder, std::string("D:\\edit"));  // the edit history loads last
        QList<QAction *> items = formMain->menuPReopen->actions();
        QCOMPARE(items.size(), 16);
        QCOMPARE(items[0]->text(), FromSjis(home_->File("p0.prj") + "(&1)"));
        QVERIFY(items[8]->text().endsWith("(&9)"));
        QCOMPARE(items[9]->text(), FromSjis(home_->File("p9.prj") + "(&A)"));
        QVERIFY(items[15]->text().endsWith("(&G)"));

        // Open to run through the menu: the file dialog, then a panel for
        // id 0, first in the history.
        std::string opened = project("Opened.prj");
        script.File(DialogRequest::OpenFile, opened);
        QCOMPARE(formMain->menuPOpen->text(), FromSjis("実行ﾌﾟﾛｼﾞｪｸﾄを開く(&O)"));
        formMain->menuPOpen->trigger();
        QCOMPARE(script.asked.back().caption, std::string("実行プロジェクトファイルを開く"));
        QCOMPARE(script.asked.back().filter, std::string("Project file name(*.prj)|*.PRJ"));
        FakePanel *panel = panelAt(0);
        QVERIFY(panel);
        QCOMPARE(panel->PrjFileName, opened);
        QCOMPARE(panel->setup_prj, (tvx_wparam)0);
        QVERIFY(panel->isVisible());
        QVERIFY(formMain->menuCloseAll->isEnabled());
        std::vector<std::string> lines = ReadLines(histFile());
        QCOMPARE(lines.size(), (size_t)16);
        QCOMPARE(lines[0], std::string("D:\\edit"));
        QCOMPARE(lines[1], opened);
        QCOMPARE(lines[2], home_->File("p0.prj"));
        QCOMPARE(lines[15], home_->File("p13.prj"));
        QVERIFY(ReadFile(histFile()).find(opened + "\r\n") != std::string::npos);
        QCOMPARE(formMain->menuPReopen->actions().size(), 15);

        // The same path in other letter case stands once, in the new spelling.
        std::string upper = home_->File("OPENED.PRJ");
        formMain->AddRunHistory(upper);
        QCOMPARE(formMain->RunHistCount, 14);  // the old entries 0-13 without it
        QCOMPARE(formMain->RunHist[0], upper);
        QCOMPARE(formMain->RunHist[1], home_->File("p0.prj"));
        // A Japanese path is written in Shift-JIS.
        formMain->AddRunHistory("/tmp/データ/表.prj");
        QCOMPARE(ReadLines(histFile())[1], std::string("/tmp/データ/表.prj"));
        QCOMPARE(formMain->menuPReopen->actions()[0]->text(), FromSjis("/tmp/データ/表.prj(&1)"));
        // A path with '&' shows it as itself.
        formMain->AddRunHistory("/tmp/a&b.prj");
        QCOMPARE(formMain->menuPReopen->actions()[0]->text(), QString("/tmp/a&&b.prj(&1)"));

        // A missing entry: the message, no panel.
        script.Button(mrOk);
        QCOMPARE(formMain->ReopenRunProject(0), -1);
        QCOMPARE(script.Messages().back(), std::string("ファイル-/tmp/a&b.prjは見つかりません"));
        QVERIFY(!panelOf(1));
        // An existing one opens in the next panel.
        project("p0.prj");
        QCOMPARE(formMain->ReopenRunProject(3), 0);
        QCOMPARE(panelOf(1)->PrjFileName, home_->File("p0.prj"));
        QCOMPARE(formMain->RunHist[0], home_->File("p0.prj"));
        // Names whose Shift-JIS pairs differ only in a second byte that
        // looks like a letter ("ア" 0x83 0x41, "ヂ" 0x83 0x61) are two.
        formMain->AddRunHistory("/tmp/データ/ア.prj");
        formMain->AddRunHistory("/tmp/データ/ヂ.prj");
        QCOMPARE(formMain->RunHist[0], std::string("/tmp/データ/ヂ.prj"));
        QCOMPARE(formMain->RunHist[1], std::string("/tmp/データ/ア.prj"));
        QCOMPARE(formMain->RunHist[2], home_->File("p0.prj"));
        QVERIFY(script.AllAnswered());
    }

    // The id is looked up again after the dialog: a project started meanwhile
    // keeps its slot; with all ids taken the dialog is not even shown.
    void openToRunTakesTheIdAfterTheDialog() {
        DialogScript script;
        startUp(script);
        std::string path = project("x.prj");
        script.Other(DialogRequest::OpenFile, [path](DialogRequest &r) {
            API_allocate_prj_blk(0);  // a program unit's project took id 0
            r.result = mrOk;
            r.path = path;
        });
        formMain->menuPOpenClick();
        QVERIFY(panelOf(1));
        QCOMPARE(panelOf(1)->setup_prj, (tvx_wparam)1);
        QVERIFY(!panelOf(0));
        takeAllIds();
        script.Button(mrOk);
        formMain->menuPOpenClick();
        QCOMPARE(script.Messages(), std::vector<std::string>{"! No more project can open"});
        QVERIFY(script.AllAnswered());
    }

    // A program unit's start request opens a panel that answers it; with
    // all 8 ids taken the requester reads -1 and the log has the line.
    void startRequestOpensAPanelOrFails() {
        DialogScript script;
        startUp(script);
        std::string path = home_->File("other.prj");
        StartRequest ok = sendStartRequest(path.c_str());
        QCOMPARE(ok.result, 0);
        QVERIFY(ok.done);
        FakePanel *panel = panelAt(0);
        QVERIFY(panel);
        QCOMPARE(panel->PrjFileName, path);
        QCOMPARE(panel->got, std::vector<uint32_t>{WM_PRJ_CREATE});
        QCOMPARE(formMain->RunHistCount, 0);  // the run history is not changed

        takeAllIds();
        std::atomic<int> beeps{0};
        plat_set_beep_hook([&beeps](int, int) { beeps++; });
        StartRequest none = sendStartRequest(path.c_str());
        QCOMPARE(none.result, -1);
        QVERIFY(none.done);
        QVERIFY(beeps > 0);
        QCOMPARE(formInfo->PanelCount(), 1);
        QVERIFY(WaitUntil([this] { return logText().find("    !! Can not create project") != std::string::npos; },
                          3000));
        plat_set_beep_hook(nullptr);
    }

    // Close-all with panels in slots 1 and 5: slot 1 goes, then slot 5
    // about 500 ms later, then the item is disabled; the deferred free of
    // the edited project, asked for meanwhile, does not disturb it.
    void closeAllClosesPanelsInTurn() {
        DialogScript script;
        startUp(script);
        for (int i = 0; i < 6; i++)
            QVERIFY(formMain->OpenRunPanel(i, "p.prj"));
        for (int slot : {0, 2, 3, 4})
            delete panelAt(slot);
        FakePanel::closed.clear();
        QVERIFY(panelAt(1) && panelAt(5));
        API_allocate_prj_blk(8);

        formMain->menuCloseAllClick();
        QCOMPARE(formMain->CloseAllSlot, 1);
        sendFromThread(WM_PRJ_CLOSED, 8, 0);
        qint64 disabled_at = -1;
        QVERIFY(WaitUntil(
            [&] {
                if (disabled_at < 0 && !formMain->menuCloseAll->isEnabled())
                    disabled_at = FakePanel::clock.elapsed();
                return disabled_at >= 0;
            },
            5000));
        QCOMPARE(FakePanel::closed.size(), (size_t)2);
        QCOMPARE(FakePanel::closed[0].slot, 1);
        QCOMPARE(FakePanel::closed[1].slot, 5);
        qint64 gap = FakePanel::closed[1].at - FakePanel::closed[0].at;
        QVERIFY2(gap >= 480 && gap < 1500, std::to_string(gap).c_str());
        qint64 last = disabled_at - FakePanel::closed[1].at;
        QVERIFY2(last >= 480 && last < 1500, std::to_string(last).c_str());
        QCOMPARE(formMain->CloseAllSlot, -1);
        QVERIFY(prj_tab[8] == nullptr);

        // With no panel close-all does nothing.
        formMain->menuCloseAllClick();
        QCOMPARE(formMain->CloseAllSlot, -1);
    }

    // Maximised means stay on top for every window; restoring undoes it.
    void windowStyleFollowsTheMainWindow() {
        DialogScript script;
        startUp(script);
        QVERIFY(formMain->OpenRunPanel(0, "p.prj"));
        ListedWindow *keypad = MakeForm<ListedWindow>();
        keypad->show();
        std::vector<QWidget *> windows{formLog, panelAt(0), keypad};

        formMain->showNormal();
        QVERIFY(WaitUntil([] { return !formMain->menuTop->isChecked(); }, 3000));
        WaitServing(100);
        QCOMPARE(formMain->FormStyleByte, fsNormal);
        for (QWidget *w : windows)
            QVERIFY(!staysOnTop(w));

        formMain->showMaximized();
        QVERIFY(WaitUntil([] { return formMain->menuTop->isChecked(); }, 3000));
        WaitServing(100);
        QCOMPARE(formMain->FormStyleByte, fsStayOnTop);
        for (QWidget *w : windows) {
            QVERIFY(staysOnTop(w));
            QVERIFY(w->isVisible());
        }
        delete keypad;

        // The item back to normal size: 1024 wide while the project
        // configuration window is open, 614 once it has closed.
        formMain->ProjectConfigWindow = [](int) {};
        formMain->OpenProjectConfig(0);
        formMain->menuTop->trigger();
        QVERIFY(!formMain->menuTop->isChecked());
        QVERIFY(WaitUntil([] { return formMain->width() == 1024; }, 3000));
        formMain->ShowCommandTabs(0);  // as the window does when it closes
        sendFromThread(WM_PRJ_CLOSED, 8, 0);
        formMain->menuTop->trigger();
        QVERIFY(formMain->menuTop->isChecked());
        QVERIFY(WaitUntil([] { return formMain->isMaximized(); }, 3000));
        WaitServing(100);
        formMain->menuTop->trigger();
        QVERIFY2(WaitUntil([] { return formMain->width() == 614; }, 3000), std::to_string(formMain->width()).c_str());
        QVERIFY(!formMain->menuTop->isChecked());
    }

    // The log-format group and the switches reach every channel and the
    // open panels; menuLinktestLog switches code 8.
    void switchesReachChannelsAndPanels() {
        DialogScript script;
        startUp(script);
        QVERIFY(formMain->OpenRunPanel(0, "p.prj"));
        FakePanel *panel = panelAt(0);

        formMain->menuLogItem->trigger();
        QVERIFY(formMain->menuLogItem->isChecked() && !formMain->menuLogList->isChecked());
        for (int ch = 1; ch <= 10; ch++) {
            QCOMPARE(TVX_get_setting_flag(ch, 3), 0);
            QCOMPARE(TVX_get_setting_flag(ch, 2), 1);
            QCOMPARE(TVX_get_setting_flag(ch, 1), 0);
        }
        QCOMPARE(panel->log_format, std::string("item"));
        formMain->menuLogHead->trigger();
        QCOMPARE(TVX_get_setting_flag(4, 1), 1);
        QCOMPARE(TVX_get_setting_flag(4, 2), 0);
        QCOMPARE(panel->log_format, std::string("head"));

        struct Case {
            QAction *item;
            int code;
            QAction *panel_item;
        };
        const Case cases[] = {{formMain->menuLogHex, 4, panel->menuHex},
                              {formMain->menuLinktestLog, 8, panel->menuLinkLog},
                              {formMain->menuS9Fx, 11, panel->menuS9Fx},
                              {formMain->menuUndef, 9, nullptr},
                              {formMain->menuLogDisp, 10, panel->menuLog}};
        for (const Case &c : cases) {
            bool was = c.item->isChecked();
            c.item->trigger();
            QCOMPARE(c.item->isChecked(), !was);
            for (int ch = 1; ch <= 10; ch++)
                QCOMPARE(TVX_get_setting_flag(ch, c.code), was ? 0 : 1);
            if (c.panel_item)
                QCOMPARE(c.panel_item->isChecked(), !was);
        }

        // Hints: the long form of a status tip reaches panel 1 of the log
        // window while hints are on.
        bool hints = formMain->menuHint->isChecked();
        if (!hints)
            formMain->menuHint->trigger();
        QVERIFY(formMain->ShowHints);
        QStatusTipEvent tip(FromSjis("short|実行ﾌﾟﾛｼﾞｪｸﾄを開きます。"));
        QApplication::sendEvent(formMain->BTN_popen, &tip);
        QCOMPARE(formLog->StatusPanel1->text(), FromSjis("実行ﾌﾟﾛｼﾞｪｸﾄを開きます。"));
        formMain->menuHint->trigger();
        QVERIFY(!formMain->ShowHints);
        QStatusTipEvent other(QString("other"));
        QApplication::sendEvent(formMain->BTN_popen, &other);
        QCOMPARE(formLog->StatusPanel1->text(), FromSjis("実行ﾌﾟﾛｼﾞｪｸﾄを開きます。"));
    }

    // The libraries' requests: file extension, sorting, and an error text
    // shown as the characters it holds (after the beep, before the send returns).
    void libraryRequests() {
        DialogScript script;
        startUp(script);
        struct Case {
            const char *name, *ext, *want;
        };
        const Case cases[] = {{"a.txt", ".csv", "a.csv"},
                              {"a", ".csv", "a.csv"},
                              {"dir.x\\a", ".csv", "dir.x\\a.csv"},
                              {"dir.x/b.tar.gz", ".rep", "dir.x/b.tar.rep"},
                              {"\x95\x5c.txt", ".csv", "\x95\x5c.csv"}};  // '\' as a second byte
        for (const Case &c : cases) {
            char buf[256] = {};
            strcpy(buf, c.name);
            sendFromThread(WM_FILE_SET_EXT, (tvx_wparam)buf, (tvx_lparam)c.ext);
            QCOMPARE(std::string(buf), std::string(c.want));
        }
        char full[256];
        memset(full, 'n', 250);
        strcpy(full + 250, ".txt");
        std::string before = full;
        sendFromThread(WM_FILE_SET_EXT, (tvx_wparam)full, (tvx_lparam)".longext");
        QCOMPARE(std::string(full), before);
        QVERIFY(WaitUntil([this] { return logText().find("!! file name too long") != std::string::npos; }, 3000));

        // The engine's error notice has no visible effect (no box).
        sendFromThread(WM_EXEC_ERROR, (tvx_wparam)"    !!! error text", 0);
        QVERIFY(script.AllAnswered() && script.Messages().empty());

        WriteFile(home_->File("sort.txt"), "b\r\nC\r\na\r\n");
        std::string sort_path = home_->File("sort.txt");
        sendFromThread(WM_SORT_TEXTFILE, (tvx_wparam)sort_path.c_str(), 3);
        QCOMPARE(ReadLines(sort_path), (std::vector<std::string>{"a", "b", "C"}));

        // The real box, unscripted: plain text, exactly the characters.
        SetDialogHandler(nullptr);
        SetDialogFailureHook(nullptr);
        QString shown;
        Qt::TextFormat format = Qt::AutoText;
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            if (QMessageBox *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                shown = box->text();
                format = box->textFormat();
                box->accept();
            }
        });
        poll.start(20);
        std::atomic<int> beeps{0};
        plat_set_beep_hook([&beeps](int, int) { beeps++; });
        tvx_thid t = plat_thread_start([] { ShowMsg("%s", "<b>50%s</b>"); });
        QVERIFY(plat_thread_join(t, 10000));
        QCOMPARE(shown, QString("<b>50%s</b>"));
        QCOMPARE(format, Qt::PlainText);
        QVERIFY(beeps > 0);
        plat_set_beep_hook(nullptr);
    }

    // The easy menu's keys, its highlight, a choice by frame, and item 1
    // with no history and with one.
    void easyMenuKeysAndHistoryChoice() {
        DialogScript script;
        startUp(script);
        QCOMPARE(formStart->Choice, -1);
        script.Form([](TformBase *) {
            QCOMPARE(formStart->Current, 1);
            QLineEdit *opening = formStart->Items[1];
            QPalette own = opening->palette();
            QTest::keyClick(opening, Qt::Key_Up);
            QTest::keyClick(formStart->Items[0], Qt::Key_Up);
            QCOMPARE(formStart->Current, 14);
            QCOMPARE(formStart->Items[14]->text(), FromSjis(" ログファイルから通信メッセージ定義ファイルを作る"));
            QCOMPARE(formStart->Items[14]->palette().color(QPalette::Text), QColor(Qt::white));
            QCOMPARE(formStart->Items[14]->palette().color(QPalette::Base),
                     formStart->palette().color(QPalette::Active, QPalette::Highlight));
            QVERIFY(formStart->Items[1]->palette().color(QPalette::Text) != QColor(Qt::white) ||
                    own.color(QPalette::Text) == QColor(Qt::white));
            QTest::keyClick(formStart->Items[14], Qt::Key_Tab);  // Tab moves as Down
            QCOMPARE(formStart->Current, 15);
            QTest::keyClick(formStart->Items[15], Qt::Key_Down);  // wraps to the first
            QCOMPARE(formStart->Current, 0);
            QTest::keyClick(formStart->Items[0], Qt::Key_X);  // other keys do nothing
            QCOMPARE(formStart->Current, 0);
            formStart->close();  // by the frame: nothing runs
        });
        formMain->BTN_menuClick();
        QCOMPARE(formStart->Choice, -1);
        QVERIFY(formMain->isVisible());

        // Item 1 with no history.
        script.Form([](TformBase *) { QTest::keyClick(formStart->Items[1], Qt::Key_Return); });
        script.Button(mrOk);
        formMain->BTN_menuClick();
        QCOMPARE(formStart->Choice, 1);
        QCOMPARE(script.Messages().back(), std::string("以前開いたﾌﾟﾛｼﾞｪｸﾄはありません。"));

        // With one entry: the picker, OK untouched reopens entry 0.
        std::string path = project("one.prj");
        WriteFile(histFile(), "C:\\x\r\n" + path + "\r\n");
        script.Form([](TformBase *) { QTest::mouseDClick(formStart->Items[1], Qt::LeftButton); });
        script.Form([](TformBase *form) {
            QVERIFY(form == formHist);
            QCOMPARE(formHist->Caption(), std::string("実行プロジェクトファイルを開く"));
            QCOMPARE(formHist->ListBox1->count(), 1);
            formHist->BTN__ok->click();
        });
        formMain->BTN_menuClick();
        QVERIFY(panelAt(0));
        QCOMPARE(panelAt(0)->PrjFileName, path);
        QCOMPARE(panelAt(0)->setup_prj, (tvx_wparam)0);
        QVERIFY(script.AllAnswered());

        // The edit history's picker: its own caption; a double click picks.
        WriteFile(home_->File("edt_hist.his"), "C:\\x\r\n/e/one.prj\r\n/e/two.prj\r\n");
        script.Form([](TformBase *) {
            QCOMPARE(formHist->Caption(), std::string("編集プロジェクトファイルを開く"));
            QCOMPARE(formHist->ListBox1->count(), 2);
            formHist->ListBox1->setCurrentRow(1);
            emit formHist->ListBox1->itemDoubleClicked(formHist->ListBox1->item(1));
        });
        QCOMPARE(formMain->PickFromHistory(1, "Open Project To Edit"), 1);
        QVERIFY(script.AllAnswered());

        // Item 14: the log-to-message dialog, then the action its user asked
        // for (here: open a project to run) as soon as it has closed.
        int asks = 0;
        formMain->LogToMessageDialog = [&asks] { formStart->Choice = asks; };
        script.Form([](TformBase *) {
            QTest::mouseClick(formStart->Items[14], Qt::LeftButton);
            formStart->BTN_start->click();
        });
        script.File(DialogRequest::OpenFile, "");
        formMain->BTN_menuClick();
        QVERIFY(script.AllAnswered());
        QCOMPARE(script.asked.back().caption, std::string("実行プロジェクトファイルを開く"));
        asks = -1;  // closed without a request: nothing more
        size_t seen = script.asked.size();
        formMain->menuLogMsgClick();
        QCOMPARE(script.asked.size(), seen);
    }

    // Every choice of the easy menu, picked in the menu, and what it opens:
    // a file dialog (its caption and filter), a modal form or a window (its
    // caption). 7 and 8 go on from their file dialog to their name dialog.
    void easyMenuChoicesOpenTheirActions() {
        DialogScript script;
        startUp(script);
        WriteFile(histFile(), "/r\r\n" + project("run.prj") + "\r\n");
        WriteFile(home_->File("edt_hist.his"), "/e\r\n" + project("edit.prj") + "\r\n");
        std::string msg = home_->File("pick.msg");
        WriteFile(msg, "A S1F1 W\r\n\\\r\n");
        QDir(QString::fromStdString(home_->Path())).mkdir("talvex_v3");
        WriteFile(home_->File("talvex_v3/24.html"), "<html><body><p>page 24</p></body></html>");
        const std::string projects = "|Project file name(*.prj)|*.PRJ";
        const std::string messages = "|Message file name(*.msg)|*.MSG";
        struct Row {
            int choice;
            std::vector<std::string> opens;
        } rows[] = {
            {0, {"file 実行プロジェクトファイルを開く" + projects}},
            {1, {"form 実行プロジェクトファイルを開く"}},
            {2, {"window 開始プロジェクトの登録と実行"}},
            {3, {"form 通信環境定義ファイルの再定義"}},
            {4, {"file メッセージファイルを開く|Message file name(*.msg)|*.msg"}},
            {5, {"window 変数定義ファイルの編集"}},
            {6, {"form 通信チャンネル選択"}},
            {7, {"file 通信メッセージファイル名を選択してください。" + messages, "form 自動作成プロジェクト名入力"}},
            {8, {"file 通信メッセージファイル名を選択してください。" + messages, "form ユーザ作成プロジェクト名入力"}},
            {9, {"file 編集プロジェクトファイルを開く|Project name(*.prj)|*.prj"}},
            {10, {"form 編集プロジェクトファイルを開く"}},
            {11, {"form ｼﾅﾘｵﾗｲﾌﾞﾗﾘの登録"}},
            {12, {"file レポートファイルを開きます。|Report file name(*.rep)|*.REP"}},
            {13, {"file |Program File(*.pro)|*.PRO|Message File(*.msg)|*.MSG|Config File(*.def)|*.DEF|"
                  "Project File(*.prj)|*.PRJ|All Files(*.*)|*.*"}},
            {14, {"form 通信ﾛｸﾞﾌｧｲﾙからﾒｯｾｰｼﾞﾌｧｲﾙを作成する"}},
            {15, {"window ﾍﾙﾌﾟ"}},
        };
        auto shownForms = [] {
            std::set<TformBase *> out;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (TformBase *f = qobject_cast<TformBase *>(w))
                    if (f->isVisible())
                        out.insert(f);
            return out;
        };
        for (const Row &row : rows) {
            std::vector<std::string> opened;
            int choice = row.choice;
            script.Form([choice](TformBase *) {
                QTest::mouseClick(formStart->Items[choice], Qt::LeftButton);
                formStart->BTN_start->click();
                QCOMPARE(formStart->Choice, choice);
            });
            // File dialogs are cancelled, but one that leads to a name dialog
            // gets a message file; forms close unanswered.
            for (size_t i = 0; i < row.opens.size(); i++) {
                bool more = i + 1 < row.opens.size();
                if (row.opens[i].rfind("file ", 0) == 0)
                    script.Other(DialogRequest::OpenFile, [&opened, more, msg](DialogRequest &r) {
                        opened.push_back("file " + r.caption + "|" + r.filter);
                        r.result = more ? mrOk : mrCancel;
                        r.path = more ? msg : std::string();
                    });
                else if (row.opens[i].rfind("form ", 0) == 0)
                    script.Form([&opened](TformBase *f) { opened.push_back("form " + f->Caption()); });
            }
            std::set<TformBase *> before = shownForms();
            formMain->BTN_menuClick();
            // Windows shown without a modal loop (help comes a moment later).
            WaitUntil([&] { return shownForms().size() > before.size(); }, choice == 15 ? 3000 : 50);
            for (TformBase *f : shownForms())
                if (!before.count(f)) {
                    opened.push_back("window " + f->Caption());
                    f->close();
                }
            QVERIFY2(script.AllAnswered(), std::to_string(choice).c_str());
            QCOMPARE(opened, row.opens);
        }
        QCOMPARE(formHelp->Page, home_->Path() + "/talvex_v3/24.html");
    }

    // The picker: OK untouched gives 0, Cancel -1, a double click the row;
    // a caller that fills fewer entries sees only those.
    void historyPickerResults() {
        DialogScript script;
        startUp(script);
        for (int i = 0; i < TformHist::kEntries; i++)
            formHist->Entries[i] = "old" + std::to_string(i);
        formHist->Count = 16;
        script.Form([](TformBase *) { formHist->BTN_cancel->click(); });
        formHist->ShowModal();
        QCOMPARE(formHist->Result, -1);

        formHist->Count = 10;
        script.Form([](TformBase *) {
            QCOMPARE(formHist->ListBox1->count(), 10);
            formHist->ListBox1->setCurrentRow(3);
            QTest::keyClick(formHist->ListBox1, Qt::Key_Return);
        });
        formHist->ShowModal();
        QCOMPARE(formHist->Result, 3);

        script.Form([](TformBase *) { formHist->BTN__ok->click(); });
        formHist->ShowModal();
        QCOMPARE(formHist->Result, 0);
    }

    // Opening for editing: project 8 loaded with its names made absolute
    // against the project's folder, the edit history, a missing file.
    void editProjectLoadsWithAbsoluteNames() {
        DialogScript script;
        startUp(script);
        QDir(QString::fromStdString(home_->Path())).mkpath("proj/sub");
        std::string dir = home_->File("proj");
        WriteFile(dir + "/m.msg", "A S1F1 \\\r\n");
        WriteFile(dir + "/sub/u.pro", "<FMT-1>\r\ndef_pu  main, \"main unit\"\r\n    return\r\n");
        WriteFile(dir + "/demo.prj", "$PROJ demo\r\n$MODE MANUAL\r\n$SIDE 1\r\n$CHNO 3\r\n$MSG_FILE m.msg\r\n"
                                     "$PROG_FILE sub\\u.pro\r\n$PU_NAME main\r\n$END");
        QCOMPARE(formMain->OpenEditProject(dir + "/demo.prj"), 0);
        QVERIFY(script.asked.size() == 1);  // only the easy menu of start-up
        QCOMPARE(formMain->EditMsgFile, dir + "/m.msg");
        QCOMPARE(formMain->EditProgFiles[0], dir + "/sub/u.pro");
        QCOMPARE(formMain->EditPrjName, std::string("demo"));
        QCOMPARE(formMain->EditMode, 1);  // the project's own mode (MANUAL), not the opener's 0
        QVERIFY(prj_tab[8] != nullptr);
        QCOMPARE(QDir::currentPath().toStdString(), dir);
        QCOMPARE(formMain->EditHist[0], dir + "/demo.prj");
        QCOMPARE(ReadLines(home_->File("edt_hist.his")).size(), (size_t)2);

        // Opened again right after its configuration window closed: the
        // pending free of the old project 8 does not hit the new one.
        sendFromThread(WM_PRJ_CLOSED, 8, 0);
        QCOMPARE(formMain->OpenEditProject(dir + "/demo.prj"), 0);
        WaitServing(800);
        QVERIFY(prj_tab[8] != nullptr);

        script.Button(mrOk);
        QCOMPARE(formMain->OpenEditProject(dir + "/gone.prj"), -1);
        QCOMPARE(script.Messages().back(), "ファイル-" + dir + "/gone.prjは見つかりません");
        WriteFile(dir + "/bad.prj", "not a project\r\n");
        script.Button(mrOk);
        QCOMPARE(formMain->OpenEditProject(dir + "/bad.prj"), -1);
        QCOMPARE(script.Messages().back(), "ﾌﾟﾛｼﾞｪｸﾄ " + dir + "/bad.prj を開くことはできません。");
    }

    // Automatic creation: every existing program file is asked about before
    // any is deleted, and they go only once the project file is saved; then
    // the programs are generated from the templates and the project opens
    // in the configuration window, or runs at once in a panel.
    void autoCreationWritesTheProjectAndItsPrograms() {
        DialogScript script;
        startUp(script, true);
        std::string msg = home_->File("tool.msg");
        WriteFile(msg, "ARE_YOU_THERE S1F1 W\r\n\\\r\nON_LINE_DATA S1F2 E\r\n<L\r\n>\r\n\\\r\n");
        std::string main_pro = home_->Path() + "/tool_main.pro", recv_pro = home_->Path() + "/tool_recv.pro";
        std::string prj_path = home_->Path() + "/tool.prj";
        TNewProjectNames answer;
        answer.Project = "tool.prj";  // an extension the dialog leaves is dropped
        answer.MainProg = "tool_main";
        answer.RecvProg = "tool_recv";
        answer.Side = 1;
        answer.Channel = 3;
        answer.Target = 1;
        TNewProjectNames asked;
        formMain->ProjectNamesDialog = [&](int kind, TNewProjectNames &n) {
            if (kind != 0)
                return false;
            asked = n;
            std::string folder = n.Folder;
            n = answer;
            n.Folder = folder;
            return true;
        };
        std::vector<int> configured;
        formMain->ProjectConfigWindow = [&configured](int mode) { configured.push_back(mode); };
        auto attempt = [&](std::vector<int> answers) {
            WriteFile(plat_path(main_pro.c_str()), "old main");
            WriteFile(plat_path(recv_pro.c_str()), "old recv");
            script.File(DialogRequest::OpenFile, msg);
            for (int a : answers)
                script.Button(a);
            formMain->AutoCreateProject();
            QVERIFY(script.AllAnswered());
        };
        auto file = [](const std::string &p) { return ReadFile(plat_path(p.c_str())); };

        // Yes on the first, Cancel on the second: both files stay, no project.
        attempt({mrYes, mrCancel});
        QCOMPARE(script.asked[script.asked.size() - 3].caption,
                 std::string("通信メッセージファイル名を選択してください。"));
        QCOMPARE(script.asked[script.asked.size() - 3].filter, std::string("Message file name(*.msg)|*.MSG"));
        QCOMPARE(asked.Project, std::string("tool"));
        QCOMPARE(asked.MainProg, std::string("tool_main"));
        QCOMPARE(asked.RecvProg, std::string("tool_recv"));
        QCOMPARE(asked.Folder, home_->Path());
        QCOMPARE(script.Messages()[0], "PUﾌｧｲﾙ " + main_pro + " が存在します。\n既存のﾌｧｲﾙを消去してもよろしいですか？");
        QCOMPARE(file(main_pro), std::string("old main"));
        QCOMPARE(file(recv_pro), std::string("old recv"));
        QVERIFY(!plat_file_exists(prj_path.c_str()));

        // The project file cannot be written (its folder is missing): the files stay.
        answer.Project = "missing/tool";
        attempt({mrYes, mrYes, mrOk});
        QCOMPARE(script.Messages().back(), "Failed in saving " + home_->Path() + "/missing/tool.prj");
        QCOMPARE(file(main_pro), std::string("old main"));
        QCOMPARE(file(recv_pro), std::string("old recv"));
        QVERIFY(configured.empty());
        answer.Project = "tool";

        // Yes on both: the project file, the generated programs, the
        // configuration window with the project's mode.
        attempt({mrYes, mrYes});
        std::string prj = file(prj_path);
        QVERIFY2(prj.find("$MSG_FILE " + msg) != std::string::npos, prj.c_str());
        QVERIFY(prj.find("tool_main.pro") != std::string::npos);
        QVERIFY(prj.find("tool_recv.pro") != std::string::npos);
        // Generated for the equipment: it sends S1F2 and answers S1F1.
        QVERIFY(file(main_pro).find("ON_LINE_DATA") != std::string::npos);
        QVERIFY(file(main_pro).find("ARE_YOU_THERE") == std::string::npos);
        QVERIFY(file(recv_pro).find("S1F1") != std::string::npos);
        QVERIFY2(configured == std::vector<int>{formMain->EditMode}, logText().c_str());
        QCOMPARE(formMain->EditPrjFile, prj_path);
        QCOMPARE(formMain->EditPrjName, std::string("tool"));
        QCOMPARE(formMain->EditProgFiles[1], recv_pro);
        QVERIFY(formMain->TabCon->isVisibleTo(formMain));
        QVERIFY(!formMain->menuPCreate->isEnabled() && !formMain->BTN_pedit->isEnabled());
        QCOMPARE(FakePanel::closed.size(), (size_t)0);
        QVERIFY(!panelAt(0));

        // The written project loads with both programs.
        QCOMPARE(API_load_project_file_head(0, 1, prj_path.c_str()), 0);
        QCOMPARE(API_load_project_file_content(0), 0);
        char name[256] = "";
        QCOMPARE(API_get_pu_name(0, 0, name), 0);
        QCOMPARE(std::string(name), std::string("main"));
        QCOMPARE(API_get_pu_name(0, 1, name), 0);
        QCOMPARE(std::string(name), std::string("recv"));
        QCOMPARE(API_get_exec_side(0), 1);
        API_free_project(0);

        // Run at once: the programs exist now and are asked about again;
        // a panel opens the new project, it is first in the run history
        // and the panel runs it.
        answer.RunNow = 1;
        script.File(DialogRequest::OpenFile, msg);
        script.Button(mrYes);
        script.Button(mrYes);
        formMain->AutoCreateProject();
        QVERIFY(script.AllAnswered());
        QVERIFY(panelAt(0));
        QCOMPARE(panelAt(0)->PrjFileName, prj_path);
        QCOMPARE(panelAt(0)->setup_prj, (tvx_wparam)0);
        QCOMPARE(panelAt(0)->runs, 1);
        QCOMPARE(formMain->RunHist[0], prj_path);

        // Without the templates: the error, and no configuration window.
        QFile::remove(QString::fromStdString(home_->File("pro_main.org")));
        answer.RunNow = 0;
        configured.clear();
        std::atomic<int> beeps{0};
        plat_set_beep_hook([&beeps](int, int) { beeps++; });
        script.File(DialogRequest::OpenFile, msg);
        script.Button(mrYes);
        script.Button(mrYes);
        script.Button(mrOk);
        formMain->AutoCreateProject();
        plat_set_beep_hook(nullptr);
        QVERIFY(script.AllAnswered());
        QCOMPARE(script.Messages().back(), std::string("   !!! 通信ﾌﾟﾛｸﾞﾗﾑを作成できませんでした。"));
        QVERIFY(beeps > 0);
        QVERIFY(configured.empty());

        // Cancelled names end before anything is compiled or asked.
        formMain->ProjectNamesDialog = [](int, TNewProjectNames &) { return false; };
        size_t seen = script.asked.size();
        script.File(DialogRequest::OpenFile, msg);
        formMain->AutoCreateProject();
        QCOMPARE(script.asked.size(), seen + 1);
    }

    // Creation by hand names only the main program, generates nothing and
    // opens the configuration window; the method dialog chooses the way;
    // without the dialogs the actions do nothing.
    void manualCreationNamesOnlyTheMainProgram() {
        DialogScript script;
        startUp(script, true);
        std::string msg = home_->File("hand.msg");
        WriteFile(msg, "ARE_YOU_THERE S1F1 W\r\n\\\r\n");
        std::string main_pro = home_->Path() + "/hand_prog.pro";
        formMain->CreationMethodDialog = nullptr;
        formMain->ProjectNamesDialog = nullptr;
        formMain->RunEasyMenuChoice(8);  // no dialogs: nothing at all
        formMain->menuPCreateClick();
        QVERIFY(script.asked.size() == 1);  // only the easy menu of start-up

        int method = 1;
        formMain->CreationMethodDialog = [&method] { return method; };
        TNewProjectNames asked;
        formMain->ProjectNamesDialog = [&asked](int kind, TNewProjectNames &n) {
            if (kind != 1)
                return false;
            asked = n;
            n.Project = "hand.prj";
            n.MainProg = "hand_prog.pro";
            return true;
        };
        std::vector<int> configured;
        formMain->ProjectConfigWindow = [&configured](int mode) { configured.push_back(mode); };
        WriteFile(plat_path(main_pro.c_str()), "old");
        script.File(DialogRequest::OpenFile, msg);
        script.Button(mrYes);
        formMain->menuPCreateClick();
        QVERIFY(script.AllAnswered());
        QCOMPARE(asked.MainProg, std::string("hand_main"));
        QCOMPARE(script.Messages().back(), "PU File" + main_pro + " が存在します。\n既存のﾌｧｲﾙを消去してもよろしいですか？");
        QVERIFY(!plat_file_exists(main_pro.c_str()));  // deleted, nothing generated
        std::string prj = ReadFile(plat_path((home_->Path() + "\\hand.prj").c_str()));
        QVERIFY2(prj.find("hand_prog.pro") != std::string::npos, prj.c_str());
        QCOMPARE(configured.size(), (size_t)1);
        QCOMPARE(formMain->EditPrjName, std::string("hand"));
        QCOMPARE(formMain->EditProgFiles[0], main_pro);
        QVERIFY(formMain->EditProgFiles[1].empty());

        // The method dialog's -1 does nothing.
        method = -1;
        size_t seen = script.asked.size();
        formMain->menuPCreateClick();
        QCOMPARE(script.asked.size(), seen);
    }

    // Help: a topic page, a missing one shows the contents; one that is a
    // named pipe is not opened, and the log says why it was not shown.
    void helpShowsPagesBesideTheHelpFile() {
        DialogScript script;
        startUp(script);
        QDir(QString::fromStdString(home_->Path())).mkdir("talvex_v3");
        WriteFile(home_->File("talvex_v3/index.html"), "<html><body><h1>Contents</h1></body></html>");
        WriteFile(home_->File("talvex_v3/24.html"), "<html><body><p>\x91\x80\x8d\xec</p></body></html>");
        QCOMPARE(HelpPagePath((home_->Path() + "\\talvex_v3.chm").c_str(), PLAT_HELP_CONTEXT, 24),
                 home_->Path() + "/talvex_v3/24.html");
        formMain->RunEasyMenuChoice(15);
        QVERIFY(WaitUntil([] { return formHelp && formHelp->isVisible(); }, 3000));
        QVERIFY(formHelp->Browser->toPlainText().contains(FromSjis("操作")));
        XAPI_help_window(99);
        QVERIFY(WaitUntil([] { return formHelp->Browser->toPlainText().contains("Contents"); }, 3000));
        formMain->menuHHelp->trigger();
        QCOMPARE(formHelp->Page, home_->Path() + "/talvex_v3/index.html");

        tvx_test::FifoGuard pipe(home_->File("talvex_v3/31.html"));
        QVERIFY(pipe.Made());
        XAPI_help_window(31);
        const std::string line = "    !! help page " + pipe.Path() + " can not be read : " + kNotPlainReason;
        const bool logged =
            WaitUntil([&] { return ReadFile(home_->File("talvex.log")).find(line) != std::string::npos; }, 5000);
        QVERIFY2(!pipe.HadToOpen(), "the help waited on the pipe");
        QVERIFY2(logged, ReadFile(home_->File("talvex.log")).c_str());
        QCOMPARE(formHelp->Page, home_->Path() + "/talvex_v3/index.html");
        QVERIFY(tvx_test::IsPipe(pipe.Path()));
    }
};

QTEST_MAIN(MainWinTest)
#include "mainwin_test.moc"
