// The window registry with stand-in run panels, message trees and windows.
#include "gui_test_util.h"
#include "host_standin.h"
#include "s_formset.h"
#include "s_info.h"
#include "s_main.h"

#include <QMenu>
#include <QTest>

#include <memory>

using namespace guitest;

namespace {

// Stands in for a run panel or a message tree: leaves its slot when it closes.
class TformStandIn : public TformSlotted {
public:
    // Set only by the message-tree factory in init; it picks which table FormClose gives the slot
    // back to, so a tree never frees a panel slot of the same number.
    bool tree = false;

protected:
    void FormActivate() override { OpenOnce(); }
    void FormClose(TCloseAction &Action) override {
        ClosedNow();
        if (tree)
            formInfo->FreeMsgTreeSlot(Slot);
        else
            formInfo->FreePanelSlot(Slot);
        Action = caFree;
    }
};

// A plain window that registers and leaves as every form does.
class TformPlain : public TformBase {
protected:
    void FormActivate() override { OpenOnce(); }
    // Closing leaves the form alive: windowListHolds128 closes forms[3] and still deletes it with
    // the rest, so this must not set caFree.
    void FormClose(TCloseAction &) override { ClosedNow(); }
};

// What the form sets did, in order.
std::string g_steps;
void makeA() { g_steps += "+a"; }
void freeA() { g_steps += "-a"; }
void makeB() { g_steps += "+b"; }
void freeB() { g_steps += "-b"; }

// The captions of the main window's Windows menu, in menu order; the tests read the registry's
// window list through it.
QStringList menuCaptions() {
    QStringList out;
    for (QAction *a : formMain->menuWindows->actions())
        out << a->text();
    return out;
}

}  // namespace

class RegistryTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        BridgeInstall();
        formInfo = new TformInfo;
        CreateForm(formMain);
        formInfo->PanelFactory = [] {
            TformStandIn *f;
            return CreateForm(f);
        };
        formInfo->MsgTreeFactory = [] {
            TformStandIn *f;
            CreateForm(f);
            f->tree = true;
            return f;
        };
    }
    // formInfo is nulled before the posted deferred deletes are flushed, so forms destroyed by
    // that flush find no registry. No closed form carries over into the next test.
    void cleanup() {
        delete formMain;
        delete formInfo;
        formInfo = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void definitionFileNames() {
        formInfo->SetDefinitionFileNames();
        QCOMPARE(formInfo->CommandFile, std::string("command.txt"));
        QCOMPARE(formInfo->PropertyFile, std::string("property.txt"));
        QCOMPARE(formInfo->ConstantFile, std::string("constant.txt"));
        QCOMPARE(formInfo->VariableFile, std::string("variable.txt"));
        QCOMPARE(formInfo->MsgVarFile, std::string("msgvar.txt"));
        QCOMPARE(formInfo->PuLibFile, std::string("pulib.prl"));
        QCOMPARE(formInfo->AutoPrjFile, std::string("autoprj.prl"));
        QCOMPARE(formInfo->AutoPrjText, std::string("autoprj.txt"));
    }

    // The panel of project id p sits in slot p: an id that is taken or no
    // run project id is refused.
    void panelSlotIsTheProjectId() {
        // The ids are opened out of order to show that the slot follows the id, not the order of
        // opening.
        for (int i : {3, 0, 7, 1, 2, 4, 5, 6}) {
            QCOMPARE(formInfo->OpenPanel(i), i);
            QCOMPARE(formInfo->Panel(i)->PrjId, i);
            QCOMPARE(formInfo->Panel(i)->Slot, i);
        }
        // 3 is already taken; 8 and -1 lie outside the ids 0 to 7 that were accepted above.
        QCOMPARE(formInfo->OpenPanel(3), -1);
        QCOMPARE(formInfo->OpenPanel(8), -1);
        QCOMPARE(formInfo->OpenPanel(-1), -1);
        QCOMPARE(formInfo->PanelCount(), 8);
        // A closed panel's id opens again in its own slot.
        formInfo->Panel(5)->close();
        formInfo->Panel(2)->close();
        QCOMPARE(formInfo->PanelCount(), 6);
        // Reopening 5 fills only slot 5; slot 2 stays empty until its own id is opened.
        QCOMPARE(formInfo->OpenPanel(5), 5);
        QCOMPARE(formInfo->Panel(2), nullptr);
        // fsNormal must clear the stays-on-top flag on an open panel.
        formInfo->SetPanelsStyle(fsNormal);
        QVERIFY(!(formInfo->Panel(0)->windowFlags() & Qt::WindowStaysOnTopHint));
        formInfo->CloseAllPanels();
        QCOMPARE(formInfo->PanelCount(), 0);
    }

    void seventeenthTreeIsRefusedAndTreesCloseByOwner() {
        TformPlain *a, *b;
        CreateForm(a);
        CreateForm(b);
        // Even slots belong to a and odd slots to b, so closing a's trees must empty exactly the
        // eight even slots.
        for (int i = 0; i < 16; i++)
            QCOMPARE(formInfo->OpenMsgTree(i % 2 ? b : a), i);
        QCOMPARE(formInfo->OpenMsgTree(a), -1);
        for (int i = 0; i < 16; i++)
            formInfo->MsgTree(i)->show();
        formInfo->CloseMsgTrees(a);
        for (int i = 0; i < 16; i++) {
            if (i % 2)
                QCOMPARE(formInfo->MsgTree(i)->OwnerPanel, (TformBase *)b);
            else
                QVERIFY(formInfo->MsgTree(i) == nullptr);
        }
        // The 17th open was refused at -1, but after the close slot 0 is free and is handed out
        // again.
        QCOMPARE(formInfo->OpenMsgTree(a), 0);
        delete a;
        delete b;
    }

    // With 128 windows listed, one more opens but is in no Windows menu;
    // closing a listed one frees its entry for the next.
    void windowListHolds128() {
        // There are 130 entries: 129 windows are shown now and the last one is made after forms[3]
        // closes. The final loop deletes all 130, including the closed forms[3].
        std::vector<TformPlain *> forms(130);
        for (int i = 0; i < 129; i++) {
            CreateForm(forms[(size_t)i]);
            forms[(size_t)i]->setWindowTitle(QString("w%1").arg(i));
            forms[(size_t)i]->show();
        }
        QVERIFY(forms[128]->isVisible());
        QCOMPARE(forms[128]->Tag, 1);
        QStringList menu = menuCaptions();
        QCOMPARE(menu.size(), 128);
        // The accelerator letter is 65 plus the entry index: index 0 gives 'A' and index 1 gives
        // 'B'. The 129th window would have had QChar(193), which the menu must not contain.
        QCOMPARE(menu[0], QString("w0(&A)"));
        QCOMPARE(menu[1], QString("w1(&B)"));
        QVERIFY(!menu.contains(QString("w128(&") + QChar(65 + 128) + ")"));
        forms[3]->close();
        QCOMPARE(menuCaptions().size(), 127);
        CreateForm(forms[129]);
        forms[129]->setWindowTitle("late");
        forms[129]->show();
        // The late window takes the freed entry 3, so its letter is 65+3, giving 'D', and not a
        // new index at the end.
        QCOMPARE(formInfo->WindowAt(3), (TformBase *)forms[129]);
        QCOMPARE(menuCaptions()[3], QString("late(&D)"));
        for (TformPlain *f : forms)
            delete f;
        // Deleting a window also takes it out of the list, so the menu ends empty.
        QCOMPARE(menuCaptions().size(), 0);
    }

    void removingAnUnlistedWindowChangesNothing() {
        TformPlain *listed, *unlisted;
        CreateForm(listed);
        CreateForm(unlisted);
        listed->setWindowTitle("listed");
        listed->show();
        QStringList before = menuCaptions();
        // unlisted was never shown, so removing it must leave the menu and entry 0 as they were.
        formInfo->RemoveWindow(unlisted);
        QCOMPARE(menuCaptions(), before);
        QCOMPARE(formInfo->WindowAt(0), (TformBase *)listed);
        delete listed;
        delete unlisted;
    }

    void ownedWindowsCloseByOwner() {
        TformPlain *owner1, *owner2;
        CreateForm(owner1);
        CreateForm(owner2);
        std::vector<TformPlain *> owned(4);
        for (size_t i = 0; i < owned.size(); i++) {
            CreateForm(owned[i]);
            owned[i]->show();
            // owned[0] and owned[1] go to owner1, owned[2] and owned[3] to owner2.
            formInfo->AddOwnedWindow(i < 2 ? owner1->Handle() : owner2->Handle(), owned[i]);
        }
        QCOMPARE(formInfo->OwnedCount(), 4);
        // Removing an entry does not hide the window: owned[3] stays visible below.
        formInfo->RemoveOwnedWindow(owned[3]);
        QCOMPARE(formInfo->OwnedCount(), 3);
        // Only owner1's two windows are hidden and dropped, which leaves the one entry for
        // owned[2].
        formInfo->CloseOwnedWindows(owner1->Handle());
        QVERIFY(!owned[0]->isVisible());
        QVERIFY(!owned[1]->isVisible());
        QVERIFY(owned[2]->isVisible());
        QVERIFY(owned[3]->isVisible());
        QCOMPARE(formInfo->OwnedCount(), 1);
        // The table is full at 128: a further window is simply not entered.
        for (int i = 0; i < 130; i++)
            formInfo->AddOwnedWindow(owner1->Handle(), owned[0]);
        // Duplicates are accepted while there is room: one entry plus 127 of the 130 adds reaches
        // 128, and the last three adds are dropped.
        QCOMPARE(formInfo->OwnedCount(), 128);
        for (TformPlain *f : owned)
            delete f;
        // Deleting the forms clears every entry, including the many duplicates of owned[0].
        QCOMPARE(formInfo->OwnedCount(), 0);
        delete owner1;
        delete owner2;
    }

    void commandPalettes() {
        TformPlain *palette;
        CreateForm(palette);
        palette->show();
        formInfo->SetCmdTreeOpen(4, 1);
        formInfo->SetCmdTreeWindow(4, palette);
        QCOMPARE(formInfo->IsCmdTreeOpen(4), 1);
        QCOMPARE(formInfo->IsCmdTreeOpen(40), 0);
        formInfo->SetCmdTreesStyle(fsNormal);
        QVERIFY(!(palette->windowFlags() & Qt::WindowStaysOnTopHint));
        formInfo->CloseCmdTrees();
        QVERIFY(!palette->isVisible());
        // Marking the palette closed also drops its window, so CmdTreeWindow(4) reads null.
        formInfo->SetCmdTreeOpen(4, 0);
        QCOMPARE(formInfo->CmdTreeWindow(4), (TformBase *)nullptr);
        delete palette;
    }

    // One slot per run-panel slot and kind; a slot lets go of its window
    // when the window is destroyed, with no word to the registry; no slot
    // outside the panels and kinds.
    void testWindowSlots() {
        struct Case {
            int prj;
            ToolKind kind;
        } cases[] = {{0, ToolKind::ProtocolTest}, {0, ToolKind::Search}, {7, ToolKind::Scenario},
                     {3, ToolKind::Aging},        {3, ToolKind::Sequence}};
        std::vector<TformPlain *> forms;
        for (const Case &c : cases) {
            forms.push_back(MakeForm<TformPlain>());
            formInfo->SetTestWindow(c.prj, c.kind, forms.back());
        }
        for (size_t i = 0; i < forms.size(); i++)
            QCOMPARE(formInfo->TestWindow(cases[i].prj, cases[i].kind), (TformBase *)forms[i]);
        // These prj and kind pairs were never set, so they must read null, not a neighbour's
        // window.
        QVERIFY(formInfo->TestWindow(7, ToolKind::Aging) == nullptr);
        QVERIFY(formInfo->TestWindow(1, ToolKind::ProtocolTest) == nullptr);
        // -1 and kPanels lie on either side of the panel range; the set is ignored and the read
        // gives null.
        for (int prj : {-1, TformInfo::kPanels}) {
            formInfo->SetTestWindow(prj, ToolKind::Aging, forms[0]);
            QVERIFY(formInfo->TestWindow(prj, ToolKind::Aging) == nullptr);
        }
        // kToolKinds and -1 lie outside the kinds and are handled the same way.
        formInfo->SetTestWindow(0, ToolKind(kToolKinds), forms[0]);
        QVERIFY(formInfo->TestWindow(0, ToolKind(kToolKinds)) == nullptr);
        QVERIFY(formInfo->TestWindow(0, ToolKind(-1)) == nullptr);

        delete forms[2];
        QVERIFY(formInfo->TestWindow(7, ToolKind::Scenario) == nullptr);
        // Destroying forms[2] clears only its own slot; Aging of project 3 is untouched.
        QCOMPARE(formInfo->TestWindow(3, ToolKind::Aging), (TformBase *)forms[3]);
        // Passing nullptr clears the slot by hand.
        formInfo->SetTestWindow(3, ToolKind::Aging, nullptr);
        QVERIFY(formInfo->TestWindow(3, ToolKind::Aging) == nullptr);
        for (size_t i = 0; i < forms.size(); i++)
            if (i != 2)
                delete forms[i];
        for (const Case &c : cases)
            QVERIFY(formInfo->TestWindow(c.prj, c.kind) == nullptr);
    }

    // A panel opens a kind through the maker set for it; a kind without
    // one opens nothing, and a maker taken away opens nothing again.
    void testWindowMakersByKind() {
        TformPlain *made = MakeForm<TformPlain>();
        std::vector<std::pair<ToolKind, TestHost *>> calls;
        HostStandIn host;
        formInfo->SetTestWindowFactory(ToolKind::Aging, [&](TestHost &p) {
            calls.push_back({ToolKind::Aging, &p});
            return made;
        });
        // This maker returns null: OpenTestWindow then gives null, but the call is still recorded.
        formInfo->SetTestWindowFactory(ToolKind::Scenario, [&](TestHost &p) -> TformBase * {
            calls.push_back({ToolKind::Scenario, &p});
            return nullptr;
        });
        QCOMPARE(formInfo->OpenTestWindow(ToolKind::Aging, host), (TformBase *)made);
        QVERIFY(formInfo->OpenTestWindow(ToolKind::Scenario, host) == nullptr);
        // Kinds with no maker, and the kind past the end, open nothing and call nothing; the count
        // of 2 below proves it.
        for (ToolKind k : {ToolKind::ProtocolTest, ToolKind::Sequence, ToolKind::Search, ToolKind(kToolKinds)})
            QVERIFY(formInfo->OpenTestWindow(k, host) == nullptr);
        QCOMPARE((int)calls.size(), 2);
        QVERIFY(calls[0].first == ToolKind::Aging && calls[0].second == &host);
        QVERIFY(calls[1].first == ToolKind::Scenario && calls[1].second == &host);
        // Setting the maker to nullptr removes it; the call count stays at 2.
        formInfo->SetTestWindowFactory(ToolKind::Aging, nullptr);
        QVERIFY(formInfo->OpenTestWindow(ToolKind::Aging, host) == nullptr);
        QCOMPARE((int)calls.size(), 2);
        delete made;
    }

    // The folders' form sets: made in the order handed in, freed in the
    // reverse order, each once however often it was handed in.
    void formSetsInOrderAndBack() {
        g_steps.clear();
        RegisterFormSet(makeB, freeB);
        RegisterFormSet(makeA, freeA);
        // Handing in B again adds nothing: creation gives "+b+a", not "+b+a+b".
        RegisterFormSet(makeB, freeB);
        CreateRegisteredForms();
        QCOMPARE(g_steps, std::string("+b+a"));
        DestroyRegisteredForms();
        QCOMPARE(g_steps, std::string("+b+a-a-b"));
        // A set with only a freer (or only a maker) runs its half.
        RegisterFormSet(nullptr, freeA);
        g_steps.clear();
        CreateRegisteredForms();
        DestroyRegisteredForms();
        QCOMPARE(g_steps, std::string("+b+a-a-a-b"));
    }
};

QTEST_MAIN(RegistryTest)
#include "registry_test.moc"
