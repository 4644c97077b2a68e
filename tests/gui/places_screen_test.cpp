// Where the program puts its windows, on a 1280 x 1024 display with a
// window manager: the log window's frame stays where it was however often
// the configuration window opens and closes; the message tree's frame
// starts at the bar's frame bottom; the scenario and sequence windows that
// the run panels of slots 0 to 3 open beside themselves keep their whole
// frame on the screen (moved left just as far as needed); Enter in the
// history picker opens the entry picked.
// Pictures: <build>/screenshots/places-*.png.
#include "screen_fixture.h"
#include "s_hist.h"
#include "s_log.h"
#include "s_prconf.h"
#include "s_sche2.h"
#include "s_sche3.h"

#include <QAction>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>

using namespace guitest;

namespace {

std::string text(const QRect &r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

// The window is framed and its frame has stayed put for a moment.
bool settled(QWidget *w) {
    QRect last;
    int still = 0;
    return WaitUntil([&] {
        QRect f = w->frameGeometry();
        still = (f == last && f != w->geometry()) ? still + 1 : 0;
        last = f;
        return still >= 20;
    }, 5000);
}

}  // namespace

class PlacesScreenTest : public QObject {
    Q_OBJECT
    PanelHome env_;
    DialogScript *script_ = nullptr;

    QRect area() const { return QGuiApplication::primaryScreen()->availableGeometry(); }
    int barBottom() const { return formMain->frameGeometry().bottom() + 1; }

private slots:
    // One program for all (it starts once a process).
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QString("xcb"));
        QCOMPARE(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1280, 1024));
        env_.Init();
        script_ = new DialogScript;
        QVERIFY(env_.Start(*script_, PanelHome::LoopbackCommDef(FreePort())));
    }
    void cleanupTestCase() {
        delete script_;
        env_.Cleanup();
    }

    // The configuration window saves the log window's frame at its opening
    // and puts it back at its closing: three rounds leave it in place.
    void logStaysAcrossConfigurations() {
        DialogScript &script = *script_;
        QVERIFY(formLog->isVisible());
        QVERIFY(settled(formLog));
        const QRect log = formLog->frameGeometry();
        const std::string prj = env_.WriteProject("c", 0, "DEF_PU  main, \"c\", @e\n");
        for (int round = 1; round <= 3; round++) {
            script.File(DialogRequest::OpenFile, prj);
            formMain->menuPEdit->trigger();
            QVERIFY(WaitUntil([] { return formPrjConf->Tag == 1 && formPrjConf->isVisible(); }, 5000));
            QVERIFY(settled(formPrjConf));
            formPrjConf->Modified = 0;
            formPrjConf->close();
            QVERIFY(settled(formLog));
            QVERIFY2(formLog->frameGeometry() == log,
                     ("round " + std::to_string(round) + ": " + text(formLog->frameGeometry()) + ", was " + text(log))
                         .c_str());
        }
        PanelHome::Shot({}, "places-log.png");
    }

    // The message tree of the first slot opens with its frame at the bar's
    // frame bottom, its title bar clear of the bar's tool panel.
    void messageTreeBelowTheBar() {
        TformPanel *p = env_.OpenPanel(7, env_.WriteProject("t", 0, kManualSendHost));
        QVERIFY(p);
        QVERIFY(WaitUntil([&] { return p->LB2->count() > 0; }, 5000));
        p->LB2->setCurrentRow(0);
        p->LB2DblClick();
        TformBase *tree = formInfo->MsgTree(0);
        QVERIFY(tree && tree->isVisible());
        QVERIFY(settled(tree));
        QCOMPARE(tree->frameGeometry().top(), barBottom());
        QCOMPARE(tree->frameGeometry().left(), 400);
        QVERIFY(!tree->frameGeometry().intersects(formMain->frameGeometry()));
        PanelHome::Shot({}, "places-msgtree.png");
        p->close();
    }

    // Beside the panel where there is room (frame at the panel frame's
    // right edge, tops level); else moved left until the frame's right
    // edge is the screen's. Each window from each of the four panels.
    void testWindowsOfFourPanelsOnScreen() {
        struct Kind {
            const char *name;
            QAction *TformPanel::*item;
            ToolKind kind;
        } kinds[] = {
            {"scenario", &TformPanel::menuSeq2, ToolKind::Scenario},
            {"sequence", &TformPanel::menuManual2, ToolKind::Sequence},
        };
        for (int slot = 0; slot < 4; slot++) {
            const std::string name = "p" + std::to_string(slot);
            TformPanel *p = env_.OpenPanel(slot, env_.WriteProject(name, slot % 2, "DEF_PU  main, \"p\", @e\n"));
            QVERIFY(p);
            QVERIFY(settled(p));
            for (const Kind &k : kinds) {
                (p->*k.item)->trigger();
                TformBase *w = formInfo->TestWindow(slot, k.kind);
                QVERIFY2(w && w->isVisible(), k.name);
                QVERIFY(settled(w));
                const QRect f = w->frameGeometry(), pf = p->frameGeometry();
                const std::string what = std::string(k.name) + " of slot " + std::to_string(slot) + ": " + text(f) +
                                         " beside " + text(pf);
                QVERIFY2(area().contains(f), what.c_str());
                QVERIFY2(f.top() == pf.top(), what.c_str());
                // Beside the panel, or as far right as the screen lets it.
                const int beside = pf.right() + 1;
                QVERIFY2(f.left() == beside || (f.left() < beside && f.right() == area().right()), what.c_str());
                if (slot == 3)
                    PanelHome::Shot({}, (std::string("places-") + k.name + "-3.png").c_str());
                w->close();
                QVERIFY(WaitUntil([&] { return formInfo->TestWindow(slot, k.kind) == nullptr; }, 3000));
            }
        }
    }

    // The scenario window's "開きなおす": the picker comes with "確定" in
    // the focus, and Enter on the real keyboard opens the newest entry.
    void enterInTheHistoryPickerOpensTheEntry() {
        DialogScript &script = *script_;
        TformPanel *p = env_.OpenPanel(6, env_.WriteProject("h", 0, "DEF_PU  main, \"h\", @e\n"));
        QVERIFY(p);
        p->menuSeq2->trigger();
        auto *w = dynamic_cast<TformSendSche3 *>(formInfo->TestWindow(6, ToolKind::Scenario));
        QVERIFY(w);
        const std::string older = env_.home->File("older.SEQ"), newer = env_.home->File("newer.SEQ");
        WriteFile(older, ",outlog,\"older\",,\r\n");
        WriteFile(newer, ",outlog,\"newer\",,\r\n");
        w->Doc->AddHistory(older);
        w->Doc->AddHistory(newer);  // newest first: newer, older
        QVERIFY(w->EDT_file->text().isEmpty());
        bool entered = false;
        script.Form([&](TformBase *f) {
            QCOMPARE((void *)f, (void *)formHist);
            QCOMPARE(formHist->ListBox1->count(), 2);
            QTRY_VERIFY_WITH_TIMEOUT(formHist->isActiveWindow(), 5000);
            QCOMPARE(QApplication::focusWidget(), (QWidget *)formHist->BTN__ok);
            PanelHome::Shot({}, "places-history.png");
            PressKey("Return");
            QTRY_VERIFY_WITH_TIMEOUT(!formHist->isVisible(), 5000);
            entered = true;
        });
        w->menuReopen->trigger();
        QVERIFY(entered);
        QCOMPARE(formHist->Result, 0);
        QCOMPARE(ToSjis(w->EDT_file->text()), newer);
    }
};

QTEST_MAIN(PlacesScreenTest)
#include "places_screen_test.moc"
