// The main window bar and the windows below it on a real display with a
// window manager: the bar spans the screen maximised and keeps its height,
// the log window and the run panels stay clear of it, the configuration
// window and the first run panel open with their frames at the bar's frame
// bottom so the tool row and the chapter tabs stay reachable, the open
// windows are kept above while the bar is maximised and not while it is
// restored, and a box without an owner is the top window and closes with
// Enter.
// Screenshots land in <build>/screenshots/bar-*.png.
#include "screen_fixture.h"
#include "radiogroup.h"
#include "s_chsel.h"
#include "s_lib.h"
#include "s_log.h"
#include "s_prconf.h"

#include <QMenuBar>
#include <QTabBar>

using namespace guitest;

class BarScreenTest : public QObject {
    Q_OBJECT
    PanelHome env_;

private slots:
    void init() { env_.Init(); }
    void cleanup() { env_.Cleanup(); }

    void barAndWindowsBelowIt() {
        QVERIFY(QGuiApplication::platformName() == "xcb");
        DialogScript script;
        QVERIFY(env_.Start(script, PanelHome::LoopbackCommDef(FreePort())));
        QVERIFY(WaitUntil([] { return formMain->isMaximized() && formMain->menuTop->isChecked(); }, 3000));
        WaitServing(500);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QRect bar = FrameNow(formMain);
        // Screen-wide (a window manager may put the frame's thin borders
        // just off the screen).
        QVERIFY2(bar.left() <= screen.left() && bar.right() >= screen.right() && formMain->width() >= screen.width() - 4,
                 (std::to_string(bar.x()) + " " + std::to_string(bar.width())).c_str());
        QCOMPARE(formMain->height(), formMain->BarHeight());
        QVERIFY2(bar.height() < 120, std::to_string(bar.height()).c_str());
        QCOMPARE(GetWindowTop(), bar.y() + bar.height());

        TformPanel *p0 = env_.OpenPanel(0, env_.WriteProject("h", 0, "DEF_PU  main, \"h\", @e\n"));
        TformPanel *p1 = env_.OpenPanel(1, env_.WriteProject("e", 1, "DEF_PU  main, \"e\", @e\n"));
        QVERIFY(p0 && p1);
        WaitServing(800);
        // The main window's menus in use: the windows stay clear of the bar.
        formMain->activateWindow();
        WaitServing(300);
        bar = FrameNow(formMain);
        for (QWidget *w : std::vector<QWidget *>{formLog, p0, p1}) {
            QVERIFY(w->isVisible());
            QVERIFY2(!bar.intersects(w->frameGeometry()), (ToSjis(w->windowTitle()) + " " + std::to_string(w->frameGeometry().y()) + " " + std::to_string(w->geometry().y()) + " bar " + std::to_string(bar.y()) + "+" + std::to_string(bar.height())).c_str());
        }
        QCOMPARE(p0->frameGeometry().y(), bar.y() + bar.height());
        PanelHome::Shot({}, "bar-maximised.png");

        // Unchecked: the normal size, the bar's height.
        formMain->menuTop->trigger();
        QVERIFY(WaitUntil([] { return !formMain->isMaximized() && formMain->width() == 614; }, 3000));
        QCOMPARE(formMain->height(), formMain->BarHeight());
        WaitServing(500);  // the window manager frames the restored bar
        PanelHome::Shot({}, "bar-normal.png");
        // The open windows took the normal style as they stand: the window
        // manager keeps them above no more.
        const std::vector<QWidget *> open{formMain, formLog, p0, p1};
        for (QWidget *w : open)
            QVERIFY2(WaitUntil([w] { return !KeptAbove(w); }, 3000), qPrintable(w->windowTitle()));

        // The configuration window at the bar's frame bottom, the chapter
        // tabs reachable by a real click.
        script.File(DialogRequest::OpenFile, env_.WriteProject("c", 0, "DEF_PU  main, \"c\", @e\n"));
        formMain->menuPEdit->trigger();
        QVERIFY(WaitUntil([] { return formPrjConf->Tag == 1 && formPrjConf->isVisible(); }, 5000));
        WaitServing(800);
        bar = FrameNow(formMain);
        QCOMPARE(formMain->width(), 1024);
        QCOMPARE(formPrjConf->frameGeometry().y(), bar.y() + bar.height());
        QVERIFY(formMain->TabCon->isVisible() && formMain->TabCon->count() > 1);
        QRect tab = formMain->TabCon->tabRect(1);
        PanelHome::Shot({}, "bar-config.png");
        ClickAt(formMain->TabCon->mapToGlobal(tab.center()));
        // User input is taken here (the waits of the program leave it out).
        QTRY_COMPARE_WITH_TIMEOUT(formMain->TabCon->currentIndex(), 1, 3000);
        formPrjConf->Modified = 0;
        formPrjConf->close();

        // The channel picker of the communication menu: its frame at the
        // bar's frame bottom too; the parameter dialog of the channel
        // chosen there takes the picker's place, frame and all.
        int picker_top = -1, params_top = -1;
        auto frameTop = [](TformBase *f) {
            const int bottom = FrameNow(formMain).bottom() + 1;
            WaitUntil([&] { return f->frameGeometry().y() == bottom && f->frameGeometry() != f->geometry(); }, 3000);
            return f->frameGeometry().y() - bottom;
        };
        script.Form([&](TformBase *f) {
            picker_top = frameTop(f);
            static_cast<TformChSel *>(f)->RG->SetItemIndex(0);
            static_cast<TformChSel *>(f)->BTN_okClick();
        });
        script.Form([&](TformBase *f) {
            params_top = frameTop(f);
            f->close();
        });
        formMain->menuSettingClick();
        QCOMPARE(params_top, 0);
        QCOMPARE(picker_top, 0);

        // A box asked for without an owner while the stay-on-top bar and
        // a normal window are open: the top window, closed by Enter.
        formMain->menuTop->trigger();
        QVERIFY(WaitUntil([] { return formMain->isMaximized(); }, 3000));
        for (QWidget *w : open)
            QVERIFY2(WaitUntil([w] { return KeptAbove(w); }, 3000), qPrintable(w->windowTitle()));
        p0->activateWindow();
        WaitServing(500);
        // A real box: the script stands aside for it.
        SetDialogHandler(nullptr);
        SetDialogFailureHook(nullptr);
        BoxWatcher box("bar-box.png");
        int answer = 0;
        box.Run([&] { answer = MessageBoxSjis(nullptr, "'4x5' is not a valid integer value", nullptr, mbOK, miError); });
        QCOMPARE(answer, (int)mrOk);
        QVERIFY(box.pressed);
        QVERIFY(box.box_id != 0);
        QCOMPARE(box.top_id, box.box_id);
        QVERIFY(script.AllAnswered());
    }
};

QTEST_MAIN(BarScreenTest)
#include "bar_screen_test.moc"
