// The protocol fault window: its timing entries and fault lists per kind
// and flavour, and in a started program, opened from a run panel, a fault
// handed to the driver, reset, and the window's close.
#include "gui_test_util.h"
#include "panel_fixture.h"
#include "drv_internal.h"
#include "s_info.h"
#include "s_main.h"
#include "s_panel.h"
#include "s_ptest.h"
#include "tvxcomm.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <string>
#include <vector>

using namespace guitest;

namespace {

std::vector<std::string> captions(const std::vector<TformTest::Timing> &t) {
    std::vector<std::string> out;
    for (const TformTest::Timing &x : t)
        out.push_back(x.caption);
    return out;
}

std::vector<int> moments(const std::vector<TformTest::Timing> &t) {
    std::vector<int> out;
    for (const TformTest::Timing &x : t)
        out.push_back(x.moment);
    return out;
}

std::vector<std::string> items(QListWidget *lb) { return ListLines(lb); }

}  // namespace

class PtestTest : public QObject {
    Q_OBJECT
    PanelHome env_;

    TformTest *openFrom(TformPanel *p) {
        p->menuPTest->trigger();
        WaitServing(10);
        return p->findChild<TformTest *>();
    }

private slots:
    void init() { env_.Init(); }
    void cleanup() { env_.Cleanup(); }

    void timingEntries() {
        const std::vector<std::string> active = {"Select.Req   送信時", "LinkTest.Req 送信時",
                                                 "LinkTest.Rsp 応答時", "Text Data    送信時",
                                                 "Text Data    応答時"};
        std::vector<std::string> passive = active;
        passive[0] = "Select.Rsp   応答時";
        std::vector<std::string> activeGs = active, passiveGs = passive;
        for (auto *v : {&activeGs, &passiveGs}) {
            v->push_back("Deselect.Req 送信時");
            v->push_back("Dselectt.Rsp 応答時");
        }
        struct Case {
            int kind;
            bool gs;
            std::vector<std::string> captions;
            std::vector<int> moments;
        } cases[] = {
            {2, false, active, {1, 3, 4, 5, 6}},
            {3, false, passive, {2, 3, 4, 5, 6}},
            {4, false, {}, {}},
            {2, true, activeGs, {1, 3, 4, 5, 6, 7, 8}},
            {3, true, {}, {}},
            {4, true, passiveGs, {2, 3, 4, 5, 6, 7, 8}},
            {0, false, {}, {}},
            {1, true, {}, {}},
            {-1, false, {}, {}},
            {5, true, {}, {}},
        };
        for (const Case &c : cases) {
            std::vector<TformTest::Timing> t = TformTest::TimingEntries(c.kind, c.gs);
            QCOMPARE(captions(t), c.captions);
            QCOMPARE(moments(t), c.moments);
        }
    }

    void faultLists() {
        struct Case {
            int moment;
            bool gs;
            std::vector<int> codes;
        } cases[] = {
            {1, false, {2, 3, 4, 18, 6, 7, 8, 9, 11, 16}},
            {3, false, {2, 3, 4, 18, 6, 7, 8, 9, 11, 16}},
            {2, false, {1, 2, 3, 4, 18, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16}},
            {4, false, {1, 2, 3, 4, 18, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16}},
            {5, false, {4, 18, 6, 17, 8, 9, 10, 16}},
            {6, false, {1, 4, 18, 5, 6, 17, 8, 9, 10, 12, 13, 14, 15, 16}},
            {7, false, {}},
            {8, false, {}},
            {0, false, {}},
            {7, true, {2, 3, 4, 18, 6, 7, 8, 9, 11, 21, 16}},
            {1, true, {2, 3, 4, 18, 6, 7, 8, 9, 11, 21, 16}},
            {8, true, {1, 2, 3, 4, 18, 5, 6, 7, 8, 9, 11, 21, 12, 13, 14, 15, 19, 20, 16}},
            {4, true, {1, 2, 3, 4, 18, 5, 6, 7, 8, 9, 11, 21, 12, 13, 14, 15, 19, 20, 16}},
            {5, true, {4, 18, 6, 17, 8, 9, 10, 16}},
            {6, true, {1, 4, 18, 5, 6, 17, 8, 9, 10, 12, 13, 14, 15, 19, 20, 16}},
            {9, true, {}},
        };
        for (const Case &c : cases)
            QCOMPARE(TformTest::HsmsCodes(c.moment, c.gs), c.codes);

        struct Size {
            int size;
            const char *caption;
        } sizes[] = {
            {65536, "64K ﾊﾞｲﾄ長を越えるﾒｯｾｰｼﾞ応答･送信"},
            {131072, "128K ﾊﾞｲﾄ長を越えるﾒｯｾｰｼﾞ応答･送信"},
            {262144, "256K ﾊﾞｲﾄ長を越えるﾒｯｾｰｼﾞ応答･送信"},
            {524288, "512K ﾊﾞｲﾄ長を越えるﾒｯｾｰｼﾞ応答･送信"},
            {1048576, "1024K ﾊﾞｲﾄ長を越えるﾒｯｾｰｼﾞ応答･送信"},
            {100000, "100000ﾊﾞｲﾄ長を越えるﾒｯｾｰｼﾞ応答･送信"},
        };
        for (const Size &s : sizes)
            QCOMPARE(TformTest::HsmsCaption(17, s.size), std::string(s.caption));
        QCOMPARE(TformTest::HsmsCaption(9, 65536), std::string("1ﾒｯｾｰｼﾞ=複数ﾊﾟｹｯﾄ分割 応答･送信"));
        QCOMPARE(TformTest::HsmsCaption(21, 65536), std::string("ｾｯｼｮﾝID = 0xffff 応答･送信"));
        QCOMPARE(TformTest::HsmsCaption(22, 65536), std::string());
        QCOMPARE(TformTest::SecsCaption(13), std::string("ｸﾛｽﾄｰｸ(ENQ衝突)"));
        QCOMPARE(TformTest::SecsCaption(14), std::string());
        QCOMPARE(TformTest::SecsCaption(0), std::string());
    }

    // A passive HSMS-SS channel: the fault reaches the driver, moment and
    // code, and the reset takes the code away; the close gives the menu
    // item back.
    void settingReachesDriver() {
        DialogScript script;
        QVERIFY(env_.Start(script, PanelHome::LoopbackCommDef((int)FreePort())));
        TformPanel *p = env_.OpenPanel(1, env_.WriteProject("equip", 1, "DEF_PU  main, \"e\", @error\n"));
        QVERIFY(p);
        QVERIFY(p->menuPTest->isEnabled());
        int owned = formInfo->OwnedCount();
        QPointer<TformTest> w = openFrom(p);
        QVERIFY(w);
        QCOMPARE(formInfo->OwnedCount(), owned + 1);
        QVERIFY(!p->menuPTest->isEnabled());
        QCOMPARE(ToSjis(w->windowTitle()), std::string("CH-1 プロトコルテスト設定"));
        QCOMPARE(ToSjis(w->EDIT_ch->text()), std::string(" 1"));
        QCOMPARE(ToSjis(w->EDIT_type->text()), std::string(" HSMS(Passive)"));
        QCOMPARE(ToSjis(w->Label5->text()), std::string("ﾃｽﾄ実行ﾀｲﾐﾝｸﾞとﾃｽﾄ項目を"));
        QCOMPARE(w->ComboBox1->count(), 5);
        QCOMPARE(ToSjis(w->ComboBox1->itemText(0)), std::string("Select.Rsp   応答時"));
        QCOMPARE((int)items(w->ListBox1).size(), 16);

        // No fault chosen: nothing is set.
        test_item[1] = 0;
        test_hsms[1] = 0;
        w->ListBox1->setCurrentRow(-1);
        w->BTN_Setting->click();
        QCOMPARE(test_item[1].load(), 0);
        QVERIFY(w->BTN_Setting->isEnabled());
        QVERIFY(!w->BTN_Reset->isEnabled());

        w->ComboBox1->setCurrentIndex(3);
        std::vector<std::string> list = items(w->ListBox1);
        QCOMPARE((int)list.size(), 8);
        QCOMPARE(list[5], std::string("1ﾒｯｾｰｼﾞ=複数ﾊﾟｹｯﾄ分割 応答･送信"));
        w->ListBox1->setCurrentRow(5);
        w->BTN_Setting->click();
        QCOMPARE(test_item[1].load(), 9);
        QCOMPARE(test_hsms[1].load(), 5);
        QCOMPARE(formInfo->TestItem[1], 9);
        QCOMPARE(formInfo->TestMoment[1], 5);
        QVERIFY(!w->BTN_Setting->isEnabled());
        QVERIFY(w->BTN_Reset->isEnabled());
        const std::string line = "CH-1 ---- HSMSﾌﾟﾛﾄｺﾙﾃｽﾄ Text Data    送信時:1ﾒｯｾｰｼﾞ=複数ﾊﾟｹｯﾄ分割 応答･送信 設定";
        QVERIFY(WaitUntil([&] { return env_.LogText().find(line) != std::string::npos; }, 3000));

        // Another timing picked while set: the buttons bring the set one back.
        w->ComboBox1->setCurrentIndex(0);
        w->UpdateButtons();
        QCOMPARE(w->ComboBox1->currentIndex(), 3);
        QCOMPARE(w->ListBox1->currentRow(), 5);

        w->BTN_Reset->click();
        QCOMPARE(test_item[1].load(), 0);
        QCOMPARE(test_hsms[1].load(), 5);
        QVERIFY(w->BTN_Setting->isEnabled());
        QVERIFY(!w->BTN_Reset->isEnabled());
        QVERIFY(WaitUntil([&] { return env_.LogText().find("CH-1 ---- test reset----") != std::string::npos; }, 3000));

        w->BTN_Close->click();
        QVERIFY(WaitUntil([&] { return w.isNull(); }, 3000));
        QVERIFY(p->menuPTest->isEnabled());
        QCOMPARE(formInfo->OwnedCount(), owned);
    }

    // A channel the driver does not have: no kind is read, the lists stay
    // empty, and the setting sends nothing.
    void channelOutOfRange() {
        DialogScript script;
        QVERIFY(env_.Start(script, PanelHome::LoopbackCommDef((int)FreePort())));
        for (int ch : {0, 11, -3}) {
            test_item[1] = 77;
            TformTest *w;
            CreateForm(w);
            w->PrjId = -1;
            w->Channel = ch;
            w->show();
            WaitServing(5);
            QCOMPARE(ToSjis(w->EDIT_type->text()), std::string(" ????"));
            QCOMPARE(w->ListBox1->count(), 0);
            QCOMPARE(w->ComboBox1->count(), 0);
            QVERIFY(w->ComboBox1->isHidden());
            w->BTN_Setting->click();
            w->BTN_Reset->click();
            QCOMPARE(test_item[1].load(), 77);
            QCOMPARE(formInfo->TestItem[1], 0);
            QPointer<TformTest> gone = w;
            w->close();
            QVERIFY(WaitUntil([&] { return gone.isNull(); }, 3000));
        }
    }
};

QTEST_MAIN(PtestTest)
#include "ptest_test.moc"
