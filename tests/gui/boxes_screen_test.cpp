// Boxes that a user meets on the way through the main window's dialogs,
// on a real display with a window manager and real clicks: a history entry
// whose file has gone, and the new-project dialog's OK with an empty name
// while the main window is not on top. Each box is the window manager's
// top window and closes with Enter on the keyboard, and the program goes
// on as before. Screenshots land in <build>/screenshots/box-*.png.
#include "screen_fixture.h"
#include "s_hist.h"
#include "s_log.h"
#include "s_manprj.h"
#include "s_start.h"

#include <QFile>
#include <QFileDialog>
#include <QScreen>
#include <QTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

using namespace guitest;

namespace {

QPoint centreOf(QWidget *w) { return w->mapToGlobal(w->rect().center()); }

}  // namespace

class BoxesScreenTest : public QObject {
    Q_OBJECT
    PanelHome env_;

private slots:
    void init() { env_.Init(); }
    // The program shut down as the user closes it, so the next function
    // starts it again in this process.
    void cleanup() {
        if (formMain) {
            formMain->close();
            WaitServing(20);
        }
        env_.Cleanup();
    }

    // The easy menu's "run a project opened before", the picker's OK
    // clicked on an entry whose file was deleted since.
    void missingHistoryFile() {
        QVERIFY(QGuiApplication::platformName() == "xcb");
        DialogScript script;
        QVERIFY(env_.Start(script, PanelHome::LoopbackCommDef(FreePort())));
        QVERIFY(WaitUntil([] { return formMain->isMaximized() && formMain->menuTop->isChecked(); }, 3000));
        std::string gone = env_.WriteProject("gone", 0, "DEF_PU  main, \"g\", @e\n");
        formMain->AddRunHistory(gone);
        QVERIFY(QFile::remove(QString::fromStdString(gone)));
        WaitServing(300);
        SetDialogHandler(nullptr);
        SetDialogFailureHook(nullptr);

        BoxWatcher box("box-history.png");
        box.AddStep([] { return formHist->isVisible() && formHist->isActiveWindow(); },
                    [] {
                        PanelHome::Shot({}, "box-history-picker.png");
                        ClickAt(centreOf(formHist->BTN__ok));
                    });
        box.Run([] { formMain->RunEasyMenuChoice(1); });
        QVERIFY(box.pressed);
        QCOMPARE(box.text, FromSjis(("ファイル-" + gone + "は見つかりません").c_str()));
        // Asked over the bar, the box stays below it, whole on the screen.
        QVERIFY2(box.frame.top() >= FrameNow(formMain).bottom() + 1,
                 qPrintable(QString("box frame top %1").arg(box.frame.top())));
        QVERIFY(formMain->screen()->availableGeometry().contains(box.frame));
        QVERIFY(box.box_id != 0);
        QCOMPARE(box.top_id, box.box_id);
        QVERIFY(!formHist->isVisible());
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(formInfo->Panel(0), (TformSlotted *)nullptr);
    }

    // The new-project dialog over a main window of the normal style, OK
    // clicked with the project name empty: the box, then the dialog again
    // for the name.
    void emptyProjectName() {
        QVERIFY(QGuiApplication::platformName() == "xcb");
        DialogScript script;
        QVERIFY(env_.Start(script, PanelHome::LoopbackCommDef(FreePort())));
        QVERIFY(WaitUntil([] { return formMain->isMaximized(); }, 3000));
        formMain->menuTop->trigger();
        QVERIFY(WaitUntil([] { return !formMain->isMaximized() && !formMain->menuTop->isChecked(); }, 3000));
        formLog->activateWindow();  // another window above the main window
        WaitServing(500);
        SetDialogHandler(nullptr);
        SetDialogFailureHook(nullptr);

        formManPrj->SetParam("", "Project file(*.prj)|*.prj", env_.home->Path(), "main");
        BoxWatcher box("box-newproject.png");
        box.AddStep([] { return formManPrj->isVisible() && formManPrj->isActiveWindow(); },
                    [] { ClickAt(centreOf(formManPrj->BTN_ok)); });
        bool back = false;
        QTimer after;
        after.setInterval(100);
        connect(&after, &QTimer::timeout, this, [&] {
            // The box closed by Enter: the dialog is the active window again.
            if (!box.pressed || QApplication::activeModalWidget() != formManPrj || !formManPrj->isActiveWindow())
                return;
            after.stop();
            back = true;
            PanelHome::Shot({}, "box-newproject-after.png");
            ClickAt(centreOf(formManPrj->BTN_cancel));
        });
        after.start();
        box.Run([] { formManPrj->ShowModal(); });
        QVERIFY(box.pressed);
        QCOMPARE(box.text, FromSjis("両方の名前を入力してください。"));
        QVERIFY(box.box_id != 0);
        QCOMPARE(box.top_id, box.box_id);
        QVERIFY(back);
        QVERIFY(!formManPrj->isVisible());
        std::string project, folder, program;
        QCOMPARE(formManPrj->GetResult(project, folder, program), -1);
    }

    // A file dialog asked by a small window at the screen's right edge
    // just below the bar: centred over it, the dialog would run over the
    // bar and off the screen; its whole frame stays below the bar, on the
    // screen.
    void fileDialogBelowTheBar() {
        QVERIFY(QGuiApplication::platformName() == "xcb");
        DialogScript script;
        QVERIFY(env_.Start(script, PanelHome::LoopbackCommDef(FreePort())));
        QVERIFY(WaitUntil([] { return formMain->isMaximized() && formMain->menuTop->isChecked(); }, 3000));
        WaitServing(300);
        SetDialogHandler(nullptr);
        SetDialogFailureHook(nullptr);
        const QRect area = formMain->screen()->availableGeometry();
        QVERIFY(WaitUntil([] { return formMain->frameGeometry().height() > formMain->height(); }, 3000));
        const int barBottom = FrameNow(formMain).bottom() + 1;

        QWidget owner;
        owner.resize(200, 60);
        owner.move(area.right() + 1 - 220, barBottom);
        owner.show();
        QVERIFY(WaitUntil([&] { return owner.frameGeometry().height() > owner.height(); }, 3000));

        QRect frame;
        int steady = 0;
        QTimer poll;
        poll.setInterval(100);
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!d || !d->isVisible() || d->frameGeometry().height() <= d->height())
                return;
            // Read once the window manager has left it in one place.
            steady = d->frameGeometry() == frame ? steady + 1 : 0;
            frame = d->frameGeometry();
            if (steady < 5)
                return;
            poll.stop();
            PanelHome::Shot({}, "box-file-dialog.png");
            d->reject();
        });
        poll.start();
        QTimer deadline;
        deadline.setSingleShot(true);
        connect(&deadline, &QTimer::timeout, [] {
            if (QWidget *m = QApplication::activeModalWidget())
                m->close();
        });
        deadline.start(20000);
        std::string path;
        QVERIFY(!OpenFileDialog(&owner, "開く", "*.SEQ", "", path));
        QVERIFY2(frame.isValid(), "no file dialog seen");
        QVERIFY2(frame.top() >= barBottom, qPrintable(QString("frame top %1, bar bottom %2").arg(frame.top()).arg(barBottom)));
        QVERIFY2(area.contains(frame), qPrintable(QString("frame %1,%2 %3x%4").arg(frame.x()).arg(frame.y())
                                                      .arg(frame.width()).arg(frame.height())));
    }
};

QTEST_MAIN(BoxesScreenTest)
#include "boxes_screen_test.moc"
