// The program editor on a real display with a window manager: a project
// opened for editing from the main window shows its program to the right
// of the configuration window, below the main window's bar, at least as
// wide as its design with its last column taking the rest of the grid; a
// chapter tab opens its palette, and a command picked there shows in the
// property editor, which stays above the editor and the configuration
// window when they are clicked. The pictures go to
// <build>/screenshots/predit*.png.
#include "layout_check.h"
#include "panel_fixture.h"
#include "predit_fixture.h"
#include "screen_fixture.h"
#include "s_cmdtre.h"
#include "s_info.h"
#include "s_main.h"
#include "s_prconf.h"
#include "s_predit.h"
#include "s_prop.h"
#include "strgrid.h"
#include "tvxcore.h"

#include <QAction>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>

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
        QVERIFY(env_.Start(script, PanelHome::LoopbackCommDef(FreePort())));
        std::string prj = env_.WriteProject("p", 0, kShowcaseProgram, "AUTO", kEditMessages);
        QCOMPARE(API_dll_mmain((env_.home->File("p") + "/p.msg").c_str(), 0), 0);
        script.File(DialogRequest::OpenFile, prj);
        formMain->menuPEdit->trigger();
        auto *e = dynamic_cast<TformProgEdit *>(formPrjConf->Editors[0]);
        QVERIFY(e);
        QVERIFY(QTest::qWaitForWindowExposed(e));
        QCOMPARE(e->Tag, 1);
        QCOMPARE(e->SG->Cell(0, 7), std::string("****"));
        // The windows settle (the window manager frames and places them)
        // before the user clicks a tab.
        WaitUntil([&] { return formPrjConf->frameGeometry().top() == e->frameGeometry().top(); }, 5000);
        QTest::qWait(500);
        formMain->TabConMouseDown(0);
        TformBase *palette = formInfo->CmdTreeWindow(0);
        QVERIFY(palette && QTest::qWaitForWindowExposed(palette));
        // A command picked in the palette: the property editor shows it.
        auto *tree = dynamic_cast<TformCmdTree *>(palette);
        QVERIFY(tree);
        QTreeWidgetItem *label = nullptr;
        for (QTreeWidgetItemIterator it(tree->treeview); *it && !label; ++it)
            if (ToSjis((*it)->text(0)).compare(0, 8, "LABEL - ") == 0)
                label = *it;
        QVERIFY(label);
        tree->treeview->setCurrentItem(label);
        tree->treeviewClick();
        QVERIFY(QTest::qWaitForWindowExposed(formProp));
        QCOMPARE(formProp->GetCurrentCmdId(), API_get_cmd_id_by_name("LABEL"));
        QTest::qWait(800);
        // The editor stands to the right of the configuration window (frame
        // borders may meet), moved left where the screen ends; so does the
        // palette.
        QString where = QString("editor %1,%2 conf %3x%4 at %5,%6 main bottom %7")
                            .arg(e->frameGeometry().left())
                            .arg(e->frameGeometry().top())
                            .arg(formPrjConf->frameGeometry().width())
                            .arg(formPrjConf->frameGeometry().height())
                            .arg(formPrjConf->frameGeometry().left())
                            .arg(formPrjConf->frameGeometry().top())
                            .arg(formMain->frameGeometry().bottom());
        QDir().mkpath(TVX_BUILD_DIR "/screenshots");
        QGuiApplication::primaryScreen()->grabWindow(0).save(TVX_BUILD_DIR "/screenshots/predit.png");
        QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // Beside it, or moved left just enough that its frame ends at the
        // screen's right edge.
        QVERIFY2(e->frameGeometry().left() >= formPrjConf->geometry().right() - 8 ||
                     e->frameGeometry().right() == screen.right(),
                 qPrintable(where));
        // Where the room beside the configuration window is narrower than
        // the editor's design width the editor keeps that width; moving it
        // onto the screen is the placement's part.
        const int frame = e->frameGeometry().width() - e->width();
        const int room = screen.right() + 1 - e->frameGeometry().left() - frame;
        where += QString(" width %1 design %2 room %3").arg(e->width()).arg(e->DesignWidth()).arg(room);
        QVERIFY2(e->width() >= std::min(e->DesignWidth(), screen.width() - frame), qPrintable(where));
        if (room >= e->DesignWidth())
            QVERIFY2(e->frameGeometry().right() <= screen.right(), qPrintable(where));
        // The last column takes the rest of the grid: the lines in view
        // show whole, without a horizontal scroll bar (a comment's last
        // piece holds the rest of the comment, however long).
        std::vector<std::string> cut;
        for (const std::string &c : ClippedCells(e->SG))
            if (c.find("(row 8, column 3)") == std::string::npos)
                cut.push_back(c);
        QVERIFY2(cut.empty(), cut.empty() ? "" : cut.front().c_str());
        QVERIFY(ScrollBarsShown(e, Qt::Horizontal).empty());
        QHeaderView *head = e->SG->horizontalHeader();
        QCOMPARE(head->sectionViewportPosition(3) + head->sectionSize(3), e->SG->viewport()->width());
        // Narrower by hand: the last column still ends at the grid's edge.
        const int wide = e->width();
        e->resize(wide - 120, e->height());
        QVERIFY(WaitUntil([&] {
            return e->width() == wide - 120 &&
                   head->sectionViewportPosition(3) + head->sectionSize(3) == e->SG->viewport()->width();
        }, 3000));
        QVERIFY(ScrollBarsShown(e, Qt::Horizontal).empty());
        e->resize(wide, e->height());
        QVERIFY(WaitUntil([&] { return e->width() == wide; }, 3000));
        where += QString(" palette %1-%2 conf bottom %3").arg(palette->frameGeometry().top()).arg(palette->frameGeometry().bottom()).arg(formPrjConf->geometry().bottom());
        QVERIFY2(palette->frameGeometry().top() >= 80, qPrintable(where));
        QVERIFY(palette->frameGeometry().bottom() <= screen.bottom());
        // The property editor stands on the screen and stays on top.
        QVERIFY(screen.contains(formProp->frameGeometry()));
        QVERIFY(formProp->windowFlags() & Qt::WindowStaysOnTopHint);

        // Over the editor's grid, and the editor brought to the front (it
        // stays on top too, by the form style setting): a double-click on
        // a line brings the property editor with the line to the front.
        const QPoint over = e->mapToGlobal(e->SG->geometry().center());
        formProp->SetLeft(over.x() - 40);
        formProp->SetTop(over.y() - 20);
        QVERIFY(WaitUntil([&] { return formProp->frameGeometry().contains(over - QPoint(30, 10)); }, 5000));
        e->raise();
        e->activateWindow();
        auto inFront = [](QWidget *w) {
            return QGuiApplication::topLevelAt(formProp->mapToGlobal(formProp->rect().center())) == w->windowHandle();
        };
        QVERIFY2(WaitUntil([&] { return inFront(e); }, 5000), "the editor is not in front");
        e->SelectCell(9, 2);
        e->SGDblClick();
        QCOMPARE(formProp->GetCurrentCmdId(), API_get_cmd_id_by_name("GOTO"));
        QVERIFY2(WaitUntil([&] { return inFront(formProp); }, 5000), "the property editor stays behind the editor");
        QGuiApplication::primaryScreen()->grabWindow(0).save(TVX_BUILD_DIR "/screenshots/predit_prop.png");

        // A real click on "挿入" puts the line in; the property editor stays
        // above the editor. A click on the configuration window's title
        // leaves it above that window too. First the editor whole on the
        // screen, the property editor over its grid but clear of its buttons.
        e->SetLeft(screen.right() + 1 - e->frameGeometry().width());
        formProp->SetLeft(e->frameGeometry().left() + 20);
        QVERIFY(WaitUntil([&] { return e->frameGeometry().right() <= screen.right(); }, 5000));
        QVERIFY(WaitUntil([&] { return formProp->frameGeometry().left() == e->frameGeometry().left() + 20; }, 5000));
        QVERIFY(formProp->frameGeometry().right() < e->mapToGlobal(e->BTN_intsert->geometry().topLeft()).x());
        QTest::qWait(800);
        const int lines = e->CmdQty;
        ClickAt(e->BTN_intsert->mapToGlobal(e->BTN_intsert->rect().center()));
        // User input is taken here (the waits of the program leave it out).
        QTRY_COMPARE_WITH_TIMEOUT(e->CmdQty, lines + 1, 5000);
        QTest::qWait(800);
        QVERIFY2(Above(formProp, e), "after an insert the property editor is behind the editor");
        const QRect conf = formPrjConf->frameGeometry();
        ClickAt(QPoint(conf.left() + conf.width() / 3, conf.top() + (formPrjConf->geometry().top() - conf.top()) / 2));
        QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::focusWindow() == formPrjConf->windowHandle(), 5000);
        QTest::qWait(800);
        QGuiApplication::primaryScreen()->grabWindow(0).save(TVX_BUILD_DIR "/screenshots/predit_stack.png");
        QVERIFY2(Above(formProp, formPrjConf), "after a click there the property editor is behind the configuration window");
        QVERIFY2(Above(formProp, e), "the property editor is behind the editor");
        QVERIFY(script.AllAnswered());
    }
};

QTEST_MAIN(ProgEditScreenTest)
#include "predit_screen_test.moc"
