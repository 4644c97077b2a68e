// Message trees in a started program: the item tree picker opened for a
// stand-in asker (the pick, the root, quotes, an undefined name, an asker
// that is gone), the run panel's tree that edits one item's value, and the
// grid value editor. Each function runs in a process of its own
// (msgtree_test.functions).
#include "panel_fixture.h"
#include "guimsg.h"
#include "s_dedit.h"
#include "s_info.h"
#include "s_lib.h"
#include "s_mgitem.h"
#include "s_msgtre.h"
#include "s_mtrset.h"
#include "strgrid.h"
#include "tvxcore.h"
#include "tvxplat.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QTest>

using namespace guitest;

#define SCOMPARE(a, b) QCOMPARE(FromSjis(a), FromSjis(b))

namespace {

const int kPrj = 3;
const char *kMessages =
    "ARE_YOU_THERE S1F1 W\n\\\n"
    "STATUS_REQ S1F3 W\n<L\n  <U4[4] SVID = 1001>\n  <A[8] MDLN = \"ABCDEFGH\">\n"
    "  <T[3] FLAGS = 0 0 0>\n  <A[0..8] TXT = \"AB\">\n>\n\\\n";
// Positions of STATUS_REQ's items.
const int kList = 0, kSvid = 1, kMdln = 2, kFlags = 3, kTxt = 4;

// The data of the item at a position of a project's message.
std::string itemData(int prj, const char *msg, int pos) {
    int id = API_src_smsg_id(prj, 0, msg);
    std::vector<unsigned char> d((size_t)API_get_max_msg_size() + 1, 0);
    int code = 0, len = 0, lo = 0, hi = 0;
    char name[32];
    if (API_get_item_info_by_pos(prj, id, pos, &code, &len, &lo, &hi, d.data(), name) != 0)
        return "?";
    return std::string((const char *)d.data(), (size_t)len);
}

// A window that asks for a pick and reads it when told.
struct Asker {
    tvx_hwnd hwnd = nullptr;
    int told = 0;
    int code = -2, elem = 0, len = 0, upper = 0, lower = 0;
    std::string name;
    bool listHeld = false;
    Asker() {
        hwnd = plat_window_create(
            [this](uint32_t m, tvx_wparam, tvx_lparam) -> tvx_lresult {
                if (m != WM_PROP_ITEM)
                    return 0;
                told++;
                char buf[TformMsgTreeSet::kPickNameSize] = {};
                code = formMsgTreeSet->GetSelection(buf, &elem, &elem, &len, &upper, &lower);
                code = formMsgTreeSet->GetSelection(buf, nullptr, &elem, &len, &upper, &lower);
                name = buf;
                listHeld = formMsgTreeSet->List != nullptr;
                return 1;
            },
            {WM_PROP_ITEM});
    }
    ~Asker() {
        if (hwnd)
            plat_window_destroy(hwnd);
    }
};

}  // namespace

class MsgTreeTest : public QObject {
    Q_OBJECT
    PanelHome env_;
    ScratchDir *home_ = nullptr;

    // Started, with the project's messages loaded into project kPrj.
    bool start(DialogScript &script) {
        if (!env_.Start(script, PanelHome::LoopbackCommDef(FreePort())))
            return false;
        std::string msg = home_->File("t.msg");
        WriteFile(msg, Crlf(kMessages));
        if (API_dll_mmain(msg.c_str(), 0) != 0)
            return false;
        API_free_project(kPrj);
        API_allocate_prj_blk(kPrj);
        return API_load_secs_msg(kPrj, msg.c_str(), 0) == 0;
    }

    void select(TformMsgTreeCommon *t, int pos) {
        QTreeWidgetItem *n = t->NodeAt(pos);
        QVERIFY(n);
        t->TV->setCurrentItem(n);
        t->TVClick();
    }

    // A run panel's tree on STATUS_REQ, as the panel opens it.
    TformMsgTree *openTree() {
        TformMsgTree *t;
        CreateForm(t);
        int id = API_src_smsg_id(kPrj, 0, "STATUS_REQ");
        char name[72] = {};
        unsigned char *data = nullptr;
        int len = 0;
        API_get_a_msg(kPrj, id, name, &data, &len);
        item_list *list = nullptr;
        API_make_msg_item_list(kPrj, name, data, len, &list);
        t->PrjId = kPrj;
        t->MsgNo = id;
        t->show();
        struct {
            intptr_t keep;
            const char *name;
            const unsigned char *data;
            intptr_t len;
            item_list *list;
        } rec = {0, name, data, len, list};
        plat_send(t->Handle(), WM_MSGTREE_SHOW, (tvx_wparam)&rec, 0);
        return t;
    }

private slots:
    void init() {
        env_.Init();
        home_ = env_.home;
    }
    void cleanup() { env_.Cleanup(); }

    // The pick reaches the asker while the picker still holds the message;
    // the root and an emptied asker get nothing; quotes are dropped.
    void pickerReportsThePick() {
        DialogScript script;
        QVERIFY(start(script));
        Asker asker;
        QCOMPARE(TformMsgItem::ShowMsgTree(asker.hwnd, kPrj, "\"STATUS_REQ\""), 0);
        TformMsgTreeSet *t = formMsgTreeSet;
        QVERIFY(t && t->isVisible());
        SCOMPARE(t->Caption(), std::string("メッセージ構造表示 - STATUS_REQ"));
        QVERIFY(!t->menuValue->isChecked());
        SCOMPARE(t->NodeText(-1), std::string("STATUS_REQ"));
        SCOMPARE(t->NodeText(kList), std::string("L[4]"));
        SCOMPARE(t->NodeText(kSvid), std::string("U4[4] SVID"));
        SCOMPARE(t->NodeText(kTxt), std::string("A[0..8] TXT"));
        SCOMPARE(t->NodeTexts[kMdln], std::string("A[8] MDLN"));

        select(t, kSvid);
        t->TVDblClick();
        QCOMPARE(asker.told, 1);
        QVERIFY(asker.listHeld);
        SCOMPARE(asker.name, std::string("SVID"));
        QCOMPARE(asker.code, API_make_item_code("U4"));
        QCOMPARE(asker.elem, 4);
        QCOMPARE(asker.len, 4);
        QCOMPARE(asker.upper, -1);
        QCOMPARE(asker.lower, 1);
        QVERIFY(!t->isVisible());
        QCOMPARE(t->Tag, 0);
        QVERIFY(t->List == nullptr);
        // A second pick without a new showing goes nowhere.
        t->menuItemClick();
        QCOMPARE(asker.told, 1);

        // The value option, switched on, is off again at the next showing;
        // with it on the values are in the texts.
        QCOMPARE(TformMsgItem::ShowMsgTree(asker.hwnd, kPrj, "STATUS_REQ"), 0);
        t->menuValue->setChecked(true);
        t->Rebuild(true);
        SCOMPARE(t->NodeText(kSvid), std::string("U4[4] SVID = \"1001\""));
        SCOMPARE(t->NodeText(kFlags), std::string("T[3] FLAGS = \"F,F,F\""));
        QCOMPARE(TformMsgItem::ShowMsgTree(asker.hwnd, kPrj, "STATUS_REQ"), 0);
        QVERIFY(!t->menuValue->isChecked());
        SCOMPARE(t->NodeText(kSvid), std::string("U4[4] SVID"));

        // The root: nothing picked.
        select(t, -1);
        t->TVDblClick();
        QCOMPARE(asker.told, 2);
        QCOMPARE(asker.code, -1);

        // An undefined name: the box, and the picker as it was.
        QCOMPARE(TformMsgItem::ShowMsgTree(asker.hwnd, kPrj, "ARE_YOU_THERE"), 0);
        script.Button(mrOk);
        QCOMPARE(TformMsgItem::ShowMsgTree(asker.hwnd, kPrj, "\"NOPE\""), -1);
        SCOMPARE(script.Messages().back(), std::string("ﾒｯｾｰｼﾞ名 NOPEは定義されていません。"));
        QVERIFY(t->isVisible());
        SCOMPARE(t->MsgName, std::string("ARE_YOU_THERE"));
        QCOMPARE(TformMsgItem::ShowMsgTree(asker.hwnd, kPrj, "\"\""), -1);
        QVERIFY(script.AllAnswered());
    }

    // An asker whose window has gone gets nothing, and nothing breaks.
    void pickerAskerGone() {
        DialogScript script;
        QVERIFY(start(script));
        Asker *asker = new Asker;
        QCOMPARE(TformMsgItem::ShowMsgTree(asker->hwnd, kPrj, "STATUS_REQ"), 0);
        delete asker;
        select(formMsgTreeSet, kMdln);
        formMsgTreeSet->TVDblClick();
        QVERIFY(!formMsgTreeSet->isVisible());
        // The pick itself is still there to read.
        char name[TformMsgTreeSet::kPickNameSize];
        QCOMPARE(formMsgTreeSet->GetSelection(name, nullptr, nullptr, nullptr, nullptr, nullptr), 64);
        SCOMPARE(std::string(name), std::string("MDLN"));
    }

    // "位置表示" logs the position and the texts; the root logs -1 and the
    // name; with no node selected nothing.
    void pickerShowsPositions() {
        DialogScript script;
        QVERIFY(start(script));
        Asker asker;
        QCOMPARE(TformMsgItem::ShowMsgTree(asker.hwnd, kPrj, "STATUS_REQ"), 0);
        TformMsgTreeSet *t = formMsgTreeSet;
        select(t, kMdln);
        t->menuShowPosClick();
        select(t, -1);
        t->menuShowPosClick();
        t->TV->setCurrentItem(nullptr);
        t->menuShowPosClick();
        WriteLogLine("end of positions");
        QVERIFY(WaitUntil([this] { return env_.LogText().find("end of positions") != std::string::npos; }, 5000));
        std::string log = env_.LogText();
        QVERIFY(log.find("pos = 2 : A[8] MDLN") != std::string::npos);
        QVERIFY(log.find("    pos = 2 : A[8] MDLN") != std::string::npos);
        QVERIFY(log.find("pos = -1 : STATUS_REQ") != std::string::npos);
        size_t last = log.find("pos = -1 : STATUS_REQ");
        QVERIFY(log.find("pos =", log.find("    pos = -1", last) + 12) == std::string::npos);
    }

    // The run panel's tree: values of each kind written into the message,
    // refusals, the root and a list; height and selection kept.
    void treeEditsValues() {
        DialogScript script;
        QVERIFY(start(script));
        TformMsgTree *t = openTree();
        SCOMPARE(t->Caption(), std::string("メッセージ構造表示 - STATUS_REQ"));
        QVERIFY(t->menuValue->isChecked());
        QCOMPARE(t->NodeCount, 6);
        int height = t->height();

        struct Case {
            int pos;
            const char *text;
            std::string data;
        } cases[] = {
            {kSvid, "258", std::string("\x00\x00\x01\x02", 4)},
            {kSvid, " x10 ", std::string("\x00\x00\x00\x10", 4)},
            {kMdln, "AB", "AB      "},
            {kMdln, "ABCDEFGHIJ", "ABCDEFGH"},
            {kTxt, "ABCDEFGHIJ", "ABCDEFGH"},
            {kTxt, "Q", "Q"},
            {kFlags, "T F t", std::string("\x01\x00\x01", 3)},
        };
        for (const Case &c : cases) {
            select(t, c.pos);
            t->TVDblClick();
            t->EDT_val->setText(FromSjis(c.text));
            t->BTN_setClick();
            QCOMPARE(QByteArray::fromStdString(itemData(kPrj, "STATUS_REQ", c.pos)), QByteArray::fromStdString(c.data));
            QCOMPARE(t->SelectedPos, c.pos);
            QCOMPARE(t->TV->currentItem(), t->NodeAt(c.pos));
            QCOMPARE(t->height(), height);
        }
        SCOMPARE(t->NodeText(kSvid), std::string("U4[4] SVID = \"16\""));
        select(t, kSvid);
        t->TVDblClick();
        SCOMPARE(ToSjis(t->LAB_item->text()), std::string("U4[4] SVID"));
        SCOMPARE(ToSjis(t->EDT_val->text()), std::string("16"));
        select(t, kTxt);
        t->TVDblClick();
        SCOMPARE(ToSjis(t->LAB_item->text()), std::string("A[0..8] TXT"));

        // Refusals change nothing.
        struct Refusal {
            int pos;
            const char *text;
            const char *box;
        } refusals[] = {
            {kSvid, "abc", "入力ﾃﾞｰﾀが間違っています。"},
            {kSvid, "   ", "値を入力してください。"},
        };
        for (const Refusal &r : refusals) {
            select(t, r.pos);
            t->TVDblClick();
            std::string before = itemData(kPrj, "STATUS_REQ", r.pos);
            t->EDT_val->setText(FromSjis(r.text));
            script.Button(mrOk);
            t->BTN_setClick();
            SCOMPARE(script.Messages().back(), std::string(r.box));
            QCOMPARE(QByteArray::fromStdString(itemData(kPrj, "STATUS_REQ", r.pos)), QByteArray::fromStdString(before));
        }
        select(t, kList);
        script.Button(mrOk);
        t->TVDblClick();
        SCOMPARE(script.Messages().back(), std::string("LISTｱｲﾃﾑは変更できません。"));
        size_t asked = script.asked.size();
        select(t, -1);
        t->TVDblClick();
        QCOMPARE(script.asked.size(), asked);
        QVERIFY(script.AllAnswered());
        t->close();
    }

    // The grid value editor: one row per item; a change rewrites only the
    // edited row's value cell.
    void gridEditsOneCell() {
        DialogScript script;
        QVERIFY(start(script));
        QVERIFY(!formDEdit->Open(kPrj, nullptr, "ARE_YOU_THERE"));
        QVERIFY(formDEdit->Open(kPrj, nullptr, "STATUS_REQ"));
        TStringGrid *g = formDEdit->SG;
        QCOMPARE(g->RowCount(), 6);
        SCOMPARE(formDEdit->Caption(), std::string("STATUS_REQ - メッセージデータアイテム値の設定変更"));
        std::vector<std::vector<std::string>> expect = {
            {"1", "", "L", "4", "4"},
            {"2", "SVID", "U4", "4", "1001"},
            {"3", "MDLN", "A", "8", "ABCDEFGH"},
            {"4", "FLAGS", "T", "3", "F,F,F"},
            {"5", "TXT", "A", "2", "AB"},
        };
        for (int r = 0; r < 5; r++)
            for (int c = 0; c < 5; c++)
                SCOMPARE(g->Cell(c, r + 1), expect[(size_t)r][(size_t)c]);

        g->SetRow(1);
        script.Button(mrOk);
        formDEdit->SGDblClick();
        SCOMPARE(script.Messages().back(), std::string("LISTｱｲﾃﾑは変更できません。"));
        g->SetRow(4);
        formDEdit->SGDblClick();
        SCOMPARE(ToSjis(formDEdit->EDT_val->text()), std::string("F,F,F"));
        SCOMPARE(ToSjis(formDEdit->LAB_item->text()), std::string("T[3] FLAGS"));
        formDEdit->EDT_val->setText("1 0 1");
        formDEdit->BTN_okClick();
        expect[3][4] = "T,F,T";
        g->SetRow(5);
        formDEdit->SGDblClick();
        formDEdit->EDT_val->setText("HELLO");
        formDEdit->BTN_okClick();
        expect[4][4] = "HELLO";
        for (int r = 0; r < 5; r++)
            for (int c = 0; c < 5; c++)
                SCOMPARE(g->Cell(c, r + 1), expect[(size_t)r][(size_t)c]);
        QCOMPARE(QByteArray::fromStdString(itemData(kPrj, "STATUS_REQ", kFlags)), QByteArray("\x01\x00\x01", 3));
        QVERIFY(script.AllAnswered());
        formDEdit->close();
        QCOMPARE(formDEdit->Tag, 0);
    }
};

QTEST_MAIN(MsgTreeTest)
#include "msgtree_test.moc"
