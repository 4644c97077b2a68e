// Where the program puts its windows, on a 1280 x 1024 display with a
// window manager: every window it opens (the main block's windows and
// dialogs, the operator dialogs, the editors and their pickers, a run
// panel's windows and the scenario test's dialogs) opens with its whole
// frame on the screen and its top at or below the bar frame's bottom; the
// log window's frame stays where it was however often the configuration
// window opens and closes; the message tree's frame starts at the bar's
// frame bottom; the scenario and sequence windows that the run panels of
// slots 0 to 3 open beside themselves keep their whole frame on the screen
// (moved left just as far as needed); Enter in the history picker opens the
// entry picked. Each function runs in a process of its own
// (places_screen_test.functions).
// Pictures: <build>/screenshots/places-*.png.
#include "screen_fixture.h"
#include "window_tour.h"
#include "s_carea.h"
#include "s_cmdtre.h"
#include "s_consol.h"
#include "s_dedit.h"
#include "s_expres.h"
#include "s_labset.h"
#include "s_mgitem.h"
#include "s_midset.h"
#include "s_msgdef.h"
#include "s_msgset.h"
#include "s_msgvar.h"
#include "s_mtrset.h"
#include "s_prconf.h"
#include "s_predit.h"
#include "s_prop.h"
#include "s_puname.h"
#include "s_sche2.h"
#include "s_sche3.h"
#include "s_sche4_up.h"
#include "s_search.h"
#include "s_seltyp.h"
#include "s_sexpr.h"
#include "s_sfile.h"
#include "s_sfmt.h"
#include "s_slabel.h"
#include "s_smexpr.h"
#include "s_strin.h"
#include "s_subset.h"
#include "s_varlst.h"
#include "s_varset.h"
#include "s_vshow.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>

#include <functional>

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

// The windows a test opens, each looked at once its frame has settled: the
// whole frame on the screen's available area, its top at or below the bar
// frame's bottom. What is wrong is gathered, named by window.
class Placements {
public:
    void Look(QWidget *w, const std::string &name) {
        looked_++;
        if (!w || !w->isVisible()) {
            wrong_.push_back(name + ": not shown");
            return;
        }
        if (!settled(w)) {
            wrong_.push_back(name + ": no frame came to rest");
            return;
        }
        const QRect f = FrameNow(w);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const int bar = FrameNow(formMain).bottom() + 1;
        if (f.top() < bar || !area.contains(f))
            wrong_.push_back(name + ": frame " + text(f) + ", bar bottom " + std::to_string(bar));
    }
    bool Clean() const { return wrong_.empty(); }
    std::string Report() const {
        std::string all = std::to_string(wrong_.size()) + " of " + std::to_string(looked_) + " windows misplaced:";
        for (const std::string &w : wrong_)
            all += "\n  " + w;
        return all;
    }

private:
    std::vector<std::string> wrong_;
    int looked_ = 0;
};

// A picker's settings for a project, the rest as they default.
template <class P>
P forProject(int prj) {
    P pick;
    pick.prj = prj;
    return pick;
}

// Messages for the windows of a message's items: one with an item.
const char *const kItemMessages =
    "ARE_YOU_THERE S1F1 W\n\\\n"
    "ON_LINE_DATA S1F2 E\n<L\n>\n\\\n"
    "STATUS_REQ S1F3 W\n<L\n  <U4[4] svid = 1>\n>\n\\\n"
    "STATUS_DATA S1F4 E\n<L\n>\n\\\n";

// A program unit that opens the operation console and waits for it.
const char *const kConsoleProgram =
    "DEF_PU  main, \"con\", @error\n"
    "DEF_VAR b, INT32, 1, \"0\"\n"
    "OPEN_CON \"placed\", 1\n"
    "MAKE_BTN 1, \"ok\", 0, 14729376, 0, 1\n"
    "GET_BTN b\n";

}  // namespace

class PlacesScreenTest : public QObject {
    Q_OBJECT
    PanelHome env_;
    DialogScript *script_ = nullptr;

    QRect area() const { return QGuiApplication::primaryScreen()->availableGeometry(); }
    // After a tour: every modal form came, every frame stood in its place,
    // every dialog asked for was answered.
    void verdict(const WindowTour &tour, const Placements &s) {
        QVERIFY2(tour.Missing.empty(), tour.Missing.empty() ? "" : tour.Missing.front().c_str());
        QVERIFY2(s.Clean(), s.Report().c_str());
        QVERIFY(script_->AllAnswered());
    }
    int barBottom() const { return FrameNow(formMain).bottom() + 1; }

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
        QVERIFY(!tree->frameGeometry().intersects(FrameNow(formMain)));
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

    // The main block's windows and dialogs, the operator dialogs and the
    // editors the bar opens: each frame whole on the screen, below the bar.
    // Among them the start-project window of easy-menu choice 2.
    void mainWindowsOpenBelowTheBar() {
        DialogScript &script = *script_;
        Placements s;
        WindowTour tour(script, env_, [&](QWidget *w, const std::string &name) {
            s.Look(w, name);
            if (name == "regprj-easymenu")
                PanelHome::Shot({}, "places-regauto.png");
        });
        tour.MainWindows();
        tour.Editors();
        tour.RequestDialogs();
        verdict(tour, s);
    }

    // A project opened for editing: the configuration window, the program
    // editor, a chapter's palette, the property editor and the display
    // modes, every picker a property row opens, the save dialogs and the
    // message's item tree.
    void editingWindowsOpenBelowTheBar() {
        DialogScript &script = *script_;
        Placements s;
        WindowTour tour(script, env_, [&](QWidget *w, const std::string &name) { s.Look(w, name); });
        const std::string prj = env_.WriteProject("e", 0, "DEF_PU  main, \"e\", @e\nLABEL  top\n", "AUTO", kItemMessages);
        script.File(DialogRequest::OpenFile, prj);
        formMain->menuPEdit->trigger();
        QVERIFY(WaitUntil([] { return formPrjConf->Tag == 1 && formPrjConf->isVisible(); }, 5000));
        s.Look(formPrjConf, "project configuration");
        TformEditorBase *e = formPrjConf->Editors[0];
        QVERIFY(e);
        s.Look(e, "program editor");
        formMain->TabConMouseDown(0);
        auto *palette = dynamic_cast<TformCmdTree *>(formInfo->CmdTreeWindow(0));
        QVERIFY(palette);
        s.Look(palette, "command palette");
        QTreeWidgetItem *label = nullptr;
        for (QTreeWidgetItemIterator it(palette->treeview); *it && !label; ++it)
            if (ToSjis((*it)->text(0)).compare(0, 8, "LABEL - ") == 0)
                label = *it;
        QVERIFY(label);
        palette->treeview->setCurrentItem(label);
        palette->treeviewClick();
        s.Look(formProp, "property editor");
        if (auto *pe = dynamic_cast<TformProgEdit *>(e))
            tour.Modal("display modes", [pe] { pe->BTN_viewClick(); });

        const int id = formPrjConf->PrjId;
        tour.Modal("label picker", [id] { ChooseLabel({id, 0, ""}); });
        tour.Modal("subroutine picker", [id, e] { ShowSubrSet(e, id, "", PropTarget()); });
        tour.Modal("program unit picker", [id] { ChoosePuName({id, ""}); });
        tour.Modal("defined message picker", [id] { ChooseDefinedMessage(forProject<MsgDefPick>(id)); });
        tour.Modal("message picker", [id] { ChooseMessage(forProject<MsgPick>(id)); });
        tour.Modal("message variable picker", [id] { ChooseMessageVariable(forProject<MsgPick>(id)); });
        tour.Modal("message id picker", [id] { ChooseMessageId({id, ""}); });
        tour.Modal("variable picker", [id] { ChooseVariable({id, 0, ""}); });
        tour.Modal("variable list picker", [id] { ChooseVariableList({id, 0, ""}); });
        bool built = false;
        script.Form([&](TformBase *f) {
            s.Look(f, "expression builder");
            static_cast<TformExpres *>(f)->ShowVarInfo("a");
            s.Look(formVShow, "variable properties beside the builder");
            built = true;
            f->close();
        });
        ChooseExpression(forProject<ExpressionPick>(id));
        QVERIFY(built);
        tour.Modal("string input", [id] { EnterString(forProject<StringInput>(id)); });
        tour.Modal("placement cell", [] { ChoosePlacement(); });
        tour.Modal("type beside the editor", [e] { ChooseTypeBeside(e); });
        std::string prj_name = prj, msg_name = env_.home->File("e/e.msg");
        tour.Modal("project save names", [&] { formInfo->SaveNamesDialog(&prj_name, msg_name); });
        tour.Modal("message save name", [&] { formInfo->SaveNamesDialog(nullptr, msg_name); });
        TformMsgItem::ShowMsgTree(nullptr, id, "STATUS_REQ");
        s.Look(formMsgTreeSet, "item tree of a message");
        formMsgTreeSet->close();
        formProp->close();
        formPrjConf->Modified = 0;
        formPrjConf->close();
        verdict(tour, s);
    }

    // A run panel and what it opens: the message tree and item editor, the
    // four test windows, the scenario window's search window (at top 0
    // by its creation and by a "src.cnf" of top 0), its notes and step
    // dialogs, and the operation console of a running program unit.
    void panelWindowsOpenBelowTheBar() {
        DialogScript &script = *script_;
        Placements s;
        WindowTour tour(script, env_, [&](QWidget *w, const std::string &name) { s.Look(w, name); });
        TformPanel *p = env_.OpenPanel(0, env_.WriteProject("w", 0, "DEF_PU  main, \"w\", @e\n", "AUTO", kItemMessages));
        QVERIFY(p);
        s.Look(p, "run panel");
        QVERIFY(WaitUntil([&] { return p->LB2->count() > 0; }, 5000));
        p->LB2->setCurrentRow(0);
        p->LB2DblClick();
        s.Look(formInfo->MsgTree(0), "message tree");
        formInfo->MsgTree(0)->close();
        formInfo->ItemEditorWindow(p->PrjId, p, "STATUS_REQ");
        s.Look(formDEdit, "item editor");
        formDEdit->close();
        const struct {
            const char *name;
            QAction *TformPanel::*item;
            ToolKind kind;
        } tools[] = {
            {"protocol faults", &TformPanel::menuPTest, ToolKind::ProtocolTest},
            {"aging", &TformPanel::menuAging, ToolKind::Aging},
            {"sequence", &TformPanel::menuManual2, ToolKind::Sequence},
            {"scenario", &TformPanel::menuSeq2, ToolKind::Scenario},
        };
        for (const auto &t : tools) {
            (p->*t.item)->trigger();
            s.Look(formInfo->TestWindow(0, t.kind), t.name);
        }
        auto *scenario = dynamic_cast<TformSendSche3 *>(formInfo->TestWindow(0, ToolKind::Scenario));
        QVERIFY(scenario);
        // The search window: first without "src.cnf" (top 0 by its
        // creation), then with one that it wrote with a top of 0.
        QFile::remove(QString::fromStdString(env_.home->File("src.cnf")));
        for (const char *round : {"search window", "search window at its saved top 0"}) {
            scenario->menuSearchClick();
            TformBase *search = formInfo->TestWindow(0, ToolKind::Search);
            s.Look(search, round);
            if (std::string(round) == "search window")
                PanelHome::Shot({}, "places-search.png");
            if (search)
                search->close();
            WaitServing(20);
            WriteFile(env_.home->File("src.cnf"), "0\r\n500\r\n");
        }
        tour.Modal("scenario notes", [scenario] { scenario->menuUpdateClick(); });
        const int id = p->PrjId;
        tour.Modal("step expression", [id] { EnterStepExpression(forProject<StepExprPick>(id)); });
        tour.Modal("step message condition", [id] { EnterMsgCondition(forProject<MsgCondPick>(id)); });
        tour.Modal("step label", [] { ChooseStepLabel({{"a", "b"}, "a"}); });
        tour.Modal("step file", [id] { ChooseStepFile(forProject<StepFilePick>(id)); });
        tour.Modal("step format", [id] { EnterStepFormat(forProject<StepFormatPick>(id)); });
        for (const auto &t : tools)
            if (TformBase *w = formInfo->TestWindow(0, t.kind))
                w->close();
        p->close();

        TformPanel *c = env_.OpenPanel(1, env_.WriteProject("con", 0, kConsoleProgram));
        QVERIFY(c);
        c->menuRunClick();
        QVERIFY(WaitUntil([] { return formConsole && formConsole->WaitPending(); }, 10000));
        s.Look(formConsole, "operation console");
        formConsole->close();
        QVERIFY(WaitUntil([&] { return c->StopPending == 0 && c->BTN_run->isEnabled(); }, 5000));
        c->close();
        verdict(tour, s);
    }
};

QTEST_MAIN(PlacesScreenTest)
#include "places_screen_test.moc"
