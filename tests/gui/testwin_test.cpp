// The test-window base against a stand-in run panel: what opening takes
// from the panel (menu item, slot, ownership, context) and what closing or
// destruction gives back, once.
#include "gui_test_util.h"
#include "host_standin.h"
#include "s_info.h"
#include "s_main.h"
#include "s_ptest.h"
#include "s_testwin.h"

#include <QPointer>
#include <QTest>

using namespace guitest;

namespace {

// A stand-in run panel in the registry's panel slots.
class TformHost : public TformSlotted, public HostStandIn {
public:
    int HostPrjId() const override { return PrjId; }
    TformBase *HostWindow() override { return this; }

protected:
    void FormActivate() override { OpenOnce(); }
    void FormClose(TCloseAction &Action) override {
        ClosedNow();
        formInfo->FreePanelSlot(Slot);
        Action = caFree;
    }
};

class TformProbe : public TformTestWin {
public:
    TformProbe() { BaseCaption = "probe"; }

protected:
    void FormOpen() override { OpenOnce(); }
    void FormClose(TCloseAction &Action) override {
        ClosedNow();
        Action = caFree;
    }
};

void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

}  // namespace

class TestWinTest : public QObject {
    Q_OBJECT

    TformHost *openHost(int prj) {
        if (formInfo->OpenPanel(prj) != prj)
            return nullptr;
        return dynamic_cast<TformHost *>(formInfo->Panel(prj));
    }

private slots:
    void init() {
        BridgeInstall();
        formInfo = new TformInfo;
        CreateForm(formMain);
        formInfo->PanelFactory = [] { return MakeForm<TformHost>(); };
    }
    void cleanup() {
        formInfo->CloseAllPanels();
        flushDeletes();
        delete formMain;
        delete formInfo;
        formInfo = nullptr;
        BridgeUninstall();
    }

    // However the window leaves (closed, destroyed, closed and then
    // destroyed), the panel gets its menu item back once, the slot is free
    // and the panel owns the window no more; the context came from the panel.
    void openingTakesAndLeavingGivesBack() {
        enum Leave { Close, Destroy, CloseThenDestroy };
        struct Case {
            const char *name;
            int prj;
            ToolKind kind;
            int side, hostFlag;
            Leave leave;
        } cases[] = {
            {"closed", 2, ToolKind::Aging, 0, 1, Close},
            {"destroyed", 5, ToolKind::Scenario, 1, 0, Destroy},
            {"closed, then destroyed", 0, ToolKind::ProtocolTest, 0, 1, CloseThenDestroy},
            {"last kind", 7, ToolKind::Sequence, 1, 0, Destroy},
        };
        for (const Case &c : cases) {
            TformHost *host = openHost(c.prj);
            QVERIFY2(host, c.name);
            host->side = c.side;
            int owned = formInfo->OwnedCount();
            TformProbe *w = MakeForm<TformProbe>();
            w->ShowFromPanel(*host, c.kind);
            QVERIFY2(w->isVisible(), c.name);
            QCOMPARE(host->taken[(int)c.kind], 1);
            QCOMPARE(host->released[(int)c.kind], 0);
            QCOMPARE(formInfo->TestWindow(c.prj, c.kind), (TformBase *)w);
            QCOMPARE(w->parentWidget(), (QWidget *)host);
            QCOMPARE(formInfo->OwnedCount(), owned + 1);
            QCOMPARE(w->PrjId, c.prj);
            QCOMPARE(w->Channel, 3);
            QCOMPARE(w->HostFlag, c.hostFlag);
            QCOMPARE(w->Host(), (TestHost *)host);
            QCOMPARE(w->PanelWindow(), (TformBase *)host);
            // The other kinds' slots of this panel stay empty.
            for (int k = 0; k < kToolKinds; k++)
                if (k != (int)c.kind)
                    QVERIFY2(formInfo->TestWindow(c.prj, ToolKind(k)) == nullptr, c.name);

            QPointer<TformProbe> alive = w;
            if (c.leave == Close || c.leave == CloseThenDestroy) {
                w->close();
                // Given back at the close, before the window is gone.
                QVERIFY2(alive, c.name);
                QCOMPARE(host->released[(int)c.kind], 1);
                QVERIFY2(formInfo->TestWindow(c.prj, c.kind) == nullptr, c.name);
                QCOMPARE(formInfo->OwnedCount(), owned);
            }
            if (c.leave == Destroy || c.leave == CloseThenDestroy)
                delete alive.data();
            flushDeletes();
            QVERIFY2(!alive, c.name);
            QCOMPARE(host->released[(int)c.kind], 1);
            QCOMPARE(host->taken[(int)c.kind], 1);
            QVERIFY2(formInfo->TestWindow(c.prj, c.kind) == nullptr, c.name);
            QCOMPARE(formInfo->OwnedCount(), owned);
        }
    }

    // A cancelled close keeps everything; the panel going first leaves no
    // call to the gone panel, and its window leaves the slot with it.
    void panelGoneFirst() {
        TformHost *host = openHost(1);
        QVERIFY(host);
        TformProbe *w = MakeForm<TformProbe>();
        w->ShowFromPanel(*host, ToolKind::Aging);
        QPointer<TformProbe> alive = w;
        QPointer<TformHost> panel = host;
        host->close();
        QVERIFY(formInfo->Panel(1) == nullptr);
        QVERIFY(w->Host() == nullptr);
        QVERIFY(w->PanelWindow() == nullptr);
        // The window goes with its owner; nothing reaches the closing panel.
        QCOMPARE(host->released[(int)ToolKind::Aging], 0);
        flushDeletes();
        QVERIFY(!panel && !alive);
        QVERIFY(formInfo->TestWindow(1, ToolKind::Aging) == nullptr);
        QCOMPARE(formInfo->OwnedCount(), 0);
    }

    // The panel's channel: the caption follows it; a read of the panel
    // takes channel and side. The fault window keeps the channel it was
    // opened for.
    void channelFromThePanel() {
        TformHost *host = openHost(3);
        QVERIFY(host);
        TformProbe *w = MakeForm<TformProbe>();
        w->ShowFromPanel(*host, ToolKind::Sequence);
        PanelTool *tool = w;
        tool->PanelChannelChanged(5);
        QCOMPARE(w->Channel, 5);
        QCOMPARE(FromSjis(w->Caption()), FromSjis("CH-5 probe"));

        host->channel = 5;
        host->side = 1;
        QVERIFY(!w->RefreshFromPanel());
        QCOMPARE(w->HostFlag, 0);
        host->channel = 9;
        QVERIFY(w->RefreshFromPanel());
        QCOMPARE(w->Channel, 9);
        delete w;

        TformTest *fault = MakeForm<TformTest>();
        fault->SetChannel(1);
        static_cast<PanelTool *>(fault)->PanelChannelChanged(4);
        QCOMPARE(fault->Channel, 1);
        QCOMPARE(FromSjis(fault->Caption()), FromSjis("CH-1 プロトコルテスト設定"));
        delete fault;
    }
};

QTEST_MAIN(TestWinTest)
#include "testwin_test.moc"
