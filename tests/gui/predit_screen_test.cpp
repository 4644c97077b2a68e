// The program editor on a real display with a window manager: a project
// opened for editing from the main window shows its program to the right
// of the configuration window, below the main window's bar; a chapter tab
// opens its palette. The picture goes to <build>/screenshots/predit.png.
#include "panel_fixture.h"
#include "s_cmdtre.h"
#include "s_info.h"
#include "s_main.h"
#include "s_prconf.h"
#include "s_predit.h"
#include "strgrid.h"
#include "tvxcore.h"

#include <QAction>
#include <QGuiApplication>
#include <QScreen>
#include <QTabBar>
#include <QTest>

using namespace guitest;

class ProgEditScreenTest : public QObject {
    Q_OBJECT
    PanelHome env_;

private slots:
    void init() {
        env_.Init();
    }
    void cleanup() { env_.Cleanup(); }

    void editorAndPaletteOnScreen() {
        DialogScript script;
        QVERIFY(env_.Start(script, PanelHome::LoopbackCommDef(PanelHome::LoopbackPort())));
        std::string prj = env_.WriteProject("p", 0,
                                            "DEF_PU  main, \"screen unit\"\n"
                                            "LABEL  top, \"start\"\n"
                                            "    set             @n, 1, \"count\"\n"
                                            "    if              @n, =, 1\n"
                                            "      beep            1000, 100, 1\n"
                                            "    endif\n"
                                            "**    beep            2000, 100, 1\n"
                                            "// the comment line is long enough to run on over the command column\n"
                                            "    goto            top\n",
                                            "AUTO", "ARE_YOU_THERE S1F1 W\n\\\n");
        QCOMPARE(API_dll_mmain((env_.home->File("p") + "/p.msg").c_str(), 0), 0);
        script.File(DialogRequest::OpenFile, prj);
        formMain->menuPEdit->trigger();
        auto *e = dynamic_cast<TformProgEdit *>(formPrjConf->Editors[0]);
        QVERIFY(e);
        QVERIFY(QTest::qWaitForWindowExposed(e));
        QCOMPARE(e->Tag, 1);
        QCOMPARE(e->SG->Cell(0, 7), std::string("****"));
        formMain->TabConMouseDown(0);
        TformBase *palette = formInfo->CmdTreeWindow(0);
        QVERIFY(palette && QTest::qWaitForWindowExposed(palette));
        QTest::qWait(800);
        // The editor stands to the right of the configuration window and
        // below the main window's bar.
        QVERIFY(e->frameGeometry().left() >= formPrjConf->frameGeometry().width() - 1);
        QVERIFY(e->frameGeometry().top() >= formMain->frameGeometry().bottom() - 1);
        QVERIFY(palette->frameGeometry().top() >= formMain->frameGeometry().bottom() - 1);
        QDir().mkpath(TVX_BUILD_DIR "/screenshots");
        QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(TVX_BUILD_DIR "/screenshots/predit.png"));
        QVERIFY(script.AllAnswered());
    }
};

QTEST_MAIN(ProgEditScreenTest)
#include "predit_screen_test.moc"
