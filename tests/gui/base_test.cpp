// The Qt base: the Shift-JIS helper pair, the bridge between platform
// windows and the main thread, the dialog service and the form conventions.
#include "gui_test_util.h"
#include "s_info.h"
#include "s_main.h"
#include "tvxplat.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QTimer>
#include <QTest>

#include <atomic>
#include <set>
#include <thread>

using namespace guitest;

namespace {

// A form that records what reaches its handlers.
class TformProbe : public TformBase {
public:
    std::vector<std::string> events;
    tvx_thid wndproc_thread = 0;
    int activations = 0;

protected:
    void FormCreate() override { events.push_back("create"); }
    void FormActivate() override {
        activations++;
        if (OpenOnce())
            events.push_back("open");
    }
    void FormClose(TCloseAction &) override {
        events.push_back("close");
        ClosedNow();
    }
    tvx_lresult WndProc(uint32_t message, tvx_wparam wParam, tvx_lparam) override {
        wndproc_thread = plat_thread_id();
        if (message == 3000) {
            // A modal box while the sender waits: other sends still get through.
            MessageBoxSjis(this, "待ってください", nullptr, mbOK, miNone);
            return 7;
        }
        return (tvx_lresult)(wParam * 2);
    }
};

}  // namespace

class BaseTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        BridgeInstall();
        formInfo = new TformInfo;
    }
    void cleanupTestCase() {
        delete formInfo;
        formInfo = nullptr;
        BridgeUninstall();
    }

    void sjisRoundTrip() {
        struct Case {
            const char *sjis;
            const char16_t *utf16;
        } cases[] = {
            {"処理状況", u"処理状況"},
            {"ﾌﾟﾛｼﾞｪｸﾄ", u"ﾌﾟﾛｼﾞｪｸﾄ"},
            {"ＭＳ 明朝", u"ＭＳ 明朝"},
            {"表示\\x", u"表示\\x"},  // 0x5C as the second byte of 表
            {"ascii 123", u"ascii 123"},
            {"", u""},
        };
        for (const Case &c : cases) {
            QString q = FromSjis(c.sjis);
            QCOMPARE(q, QString::fromUtf16(c.utf16));
            QCOMPARE(ToSjis(q), std::string(c.sjis));
        }
        QCOMPARE(FromSjis((const char *)nullptr), QString());
        // A cut pair and a character Shift-JIS cannot hold are replaced, not dropped.
        QCOMPARE(FromSjis("a\x82"), QString::fromUtf16(u"a\uFFFD"));
        QCOMPARE(ToSjis(QString::fromUtf16(u"a\u00E9b")), std::string("a?b"));
    }

    // A library thread's send runs the handler on the main thread while the
    // sender blocks, also while the main thread sits in a real modal box.
    void sendsFromThreadsRunOnTheMainThread() {
        TformProbe *probe;
        CreateForm(probe);
        tvx_thid main_thread = plat_thread_id();
        std::atomic<tvx_lresult> first{0}, second{0};
        std::atomic<bool> second_done{false};
        std::thread t2;
        // Once the box is up, a second thread sends; when its send has
        // completed, the box is closed.
        QTimer poll;
        poll.setInterval(5);
        connect(&poll, &QTimer::timeout, this, [&] {
            QWidget *box = QApplication::activeModalWidget();
            if (!box)
                return;
            if (!t2.joinable())
                t2 = std::thread([&] {
                    second.store(plat_send(probe->Handle(), 1, 21, 0));
                    second_done.store(true);
                });
            if (second_done.load())
                box->close();
        });
        poll.start();
        std::thread t1([&] { first.store(plat_send(probe->Handle(), 3000, 0, 0)); });
        QVERIFY(WaitUntil([&] { return first.load() != 0; }, 10000));
        poll.stop();
        t1.join();
        if (t2.joinable())
            t2.join();
        QCOMPARE(first.load(), (tvx_lresult)7);
        QCOMPARE(second.load(), (tvx_lresult)42);
        QCOMPARE(probe->wndproc_thread, main_thread);
        delete probe;
    }

    // While the main thread waits on a platform mutex held by a thread that
    // sends to it, the send is served: no deadlock.
    void mainThreadServesSendsWhileItWaitsOnAMutex() {
        TformProbe *probe;
        CreateForm(probe);
        plat_mutex *m = plat_mutex_create();
        std::atomic<bool> held{false};
        std::atomic<tvx_lresult> got{0};
        std::thread t([&] {
            plat_mutex_lock(m, PLAT_INFINITE);
            held.store(true);
            got.store(plat_send(probe->Handle(), 5, 4, 0));
            plat_mutex_unlock(m);
        });
        while (!held.load())
            QThread::msleep(1);
        QCOMPARE(plat_mutex_lock(m, 5000), (int)PLAT_WAIT_OK);
        plat_mutex_unlock(m);
        t.join();
        QCOMPARE(got.load(), (tvx_lresult)8);
        plat_mutex_destroy(m);
        delete probe;
    }

    // A send to a form that is gone returns 0 at once.
    void sendToADestroyedFormReturnsZero() {
        TformProbe *probe;
        CreateForm(probe);
        tvx_hwnd h = probe->Handle();
        delete probe;
        std::atomic<tvx_lresult> r{-1};
        std::thread t([&] { r.store(plat_send(h, 1, 5, 0)); });
        t.join();
        QCOMPARE(r.load(), (tvx_lresult)0);
    }

    void formConventions() {
        TformMain *saved = formMain;
        formMain = nullptr;
        TformProbe *probe;
        CreateForm(probe);
        QCOMPARE(probe->events, std::vector<std::string>{"create"});
        QCOMPARE(probe->Tag, 0);
        probe->show();
        QCOMPARE(probe->Tag, 1);
        QCOMPARE(formInfo->WindowAt(0), (TformBase *)probe);
        probe->close();
        QCOMPARE(probe->Tag, 0);
        QCOMPARE(formInfo->WindowAt(0), (TformBase *)nullptr);
        // Shown again: the open-time part runs again.
        probe->show();
        QCOMPARE(probe->events, (std::vector<std::string>{"create", "open", "close", "open"}));
        probe->close();
        probe->SetFormStyle(fsStayOnTop);
        QVERIFY(probe->windowFlags() & Qt::WindowStaysOnTopHint);
        probe->SetFormStyle(fsNormal);
        QVERIFY(!(probe->windowFlags() & Qt::WindowStaysOnTopHint));
        probe->SetCaption("処理状況");
        QCOMPARE(probe->windowTitle(), QString::fromUtf16(u"処理状況"));
        QCOMPARE(probe->Caption(), std::string("処理状況"));
        delete probe;
        formMain = saved;
    }

    // A modal form is driven by the script; an unscripted one fails the
    // test (checked through the failure hook without failing this test).
    void modalFormsAndBoxesGoThroughTheService() {
        TformProbe *probe;
        CreateForm(probe);
        {
            DialogScript script;
            script.Form([](TformBase *f) {
                QVERIFY(f->isVisible());
                QVERIFY(f->IsModal());
                f->SetModalResult(mrYes);
            });
            QCOMPARE(probe->ShowModal(), (int)mrYes);
            QCOMPARE(probe->Tag, 0);
            QVERIFY(!probe->isVisible());
            script.Button(mrNo);
            QVERIFY(!AskYesNo(nullptr, "続けますか？"));
            QCOMPARE(script.Messages(), std::vector<std::string>{"続けますか？"});
            QCOMPARE(script.asked.back().caption, ApplicationTitle());
            QCOMPARE(script.asked.back().buttons, (int)mbYesNo);
        }
        std::vector<std::string> unanswered;
        SetDialogHandler([](DialogRequest &) { return false; });
        SetDialogFailureHook([&](const DialogRequest &r) { unanswered.push_back(r.text); });
        QCOMPARE(MessageBoxSjis(nullptr, "質問", nullptr, mbYesNo, miQuestion), (int)mrNo);
        QCOMPARE(probe->ShowModal(), (int)mrCancel);
        QVERIFY(!probe->isVisible());
        std::string path;
        QVERIFY(!OpenFileDialog(nullptr, "", "all|*.*", "", path));
        QCOMPARE(unanswered.size(), (size_t)3);
        SetDialogHandler(nullptr);
        SetDialogFailureHook(nullptr);
        delete probe;
    }

    // A real file dialog: the Windows filter lists the files of its
    // pattern in any letter case, and only those; the chosen path comes back.
    void fileDialogFilterMatchesAnyCase() {
        ScratchDir dir;
        for (const char *name : {"a.prj", "B.PRJ", "c.Prj", "d.txt", "prj"})
            WriteFile(dir.File(name), "");
        std::set<QString> listed;
        QString filters;
        int last_rows = -1, polls = 0;
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            QFileDialog *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            QFileSystemModel *model = dialog ? dialog->findChild<QFileSystemModel *>() : nullptr;
            if (!model)
                return;
            QModelIndex root = model->index(QString::fromStdString(dir.Path()));
            if (model->canFetchMore(root))
                model->fetchMore(root);
            // The folder is read in the background: wait until it stops growing.
            int rows = model->rowCount(root);
            bool settled = rows == last_rows && (rows >= 3 || ++polls > 30);
            last_rows = rows;
            if (!settled)
                return;
            for (int i = 0; i < model->rowCount(root); i++)
                listed.insert(model->index(i, 0, root).data().toString());
            filters = dialog->nameFilters().join(";;");
            // As the user does: the name typed in, then Open.
            dialog->findChild<QLineEdit *>("fileNameEdit")->setText("B.PRJ");
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
            poll.stop();
        });
        poll.start(100);
        std::string path;
        QVERIFY(OpenFileDialog(nullptr, "開く", "Project file name(*.prj)|*.PRJ", dir.Path(), path));
        QCOMPARE(filters, QString("Project file name(*.prj) (*.PRJ)"));
        QCOMPARE(listed, (std::set<QString>{"a.prj", "B.PRJ", "c.Prj"}));
        QCOMPARE(path, dir.File("B.PRJ"));
    }
};

QTEST_MAIN(BaseTest)
#include "base_test.moc"
