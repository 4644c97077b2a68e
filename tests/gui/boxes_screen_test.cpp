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
};

QTEST_MAIN(BoxesScreenTest)
#include "boxes_screen_test.moc"
