// The continuous send test window: its file lines, its editing in a run
// panel's window (the input boxes, the refusals, delete), its files, and
// in a started program against a raw HSMS peer the sends by period and
// count, paused while the link is down. Each function runs in a process of
// its own (aging_test.functions).
#include "grid_cells.h"
#include "gui_test_util.h"
#include "panel_fixture.h"
#include "raw_peer.h"
#include "s_aging.h"
#include "s_info.h"
#include "s_main.h"
#include "s_panel.h"
#include "size_limit.h"
#include "strgrid.h"
#include "tool_fixture.h"
#include "tvxcomm.h"

#include <QAction>
#include <QDir>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

using namespace guitest;

#define SCOMPARE(a, b) QCOMPARE(FromSjis(a), FromSjis(b))

namespace {

const char *const kLimitMessage = "ﾒｯｾｰｼﾞ数が最大登録数に達しました。終了します。";

QStringList texts(const std::vector<std::string> &v) {
    QStringList out;
    for (const std::string &t : v)
        out << FromSjis(t);
    return out;
}

std::vector<std::string> gridRow(TformAging *w, int row) { return GridRow(w->StringGrid1, row); }

}  // namespace

class AgingTest : public QObject {
    Q_OBJECT
    PanelHome env_;

    TformAging *openFrom(TformPanel *p) {
        p->menuAging->trigger();
        WaitServing(10);
        return dynamic_cast<TformAging *>(formInfo->TestWindow(p->PrjId, ToolKind::Aging));
    }

    // The panel's send message name picked, then column 0 of row double-clicked.
    static void addEntry(TformPanel *p, TformAging *w, const char *name, int row) {
        p->LB2->setCurrentRow(LineWith(p->LB2, name));
        p->LB2Click();
        w->StringGrid1DblClick(0, row);
    }

    // A host panel of the manual-send program, loaded (not running).
    TformPanel *hostPanel(DialogScript &script, int port) {
        if (!env_.Start(script, PanelHome::LoopbackCommDef(port)))
            return nullptr;
        return env_.OpenPanel(0, env_.WriteProject("host", 0, kManualSendHost));
    }

    // The host panel running against a raw peer (selected, the program
    // waiting for a send), and its aging window open.
    TformAging *runningWindow(DialogScript &script, std::unique_ptr<RawPeer> &peer, TformPanel *&p) {
        int port = FreePort();
        p = hostPanel(script, port);
        if (!p)
            return nullptr;
        peer.reset(new RawPeer((uint16_t)port));
        p->menuRunClick();
        RawPeer *r = peer.get();
        if (!WaitUntil([&] { return r->selected.load() && p->PendingSend != nullptr; }, 10000))
            return nullptr;
        return openFrom(p);
    }

    // Period and count of a row typed into the input boxes.
    static void typeTiming(DialogScript &script, TformAging *w, int row, const char *period, const char *count) {
        script.Input(period);
        w->StringGrid1DblClick(2, row);
        script.Input(count);
        w->StringGrid1DblClick(3, row);
    }

    static bool stopHost(TformPanel *p) {
        p->menuStopClick();
        return WaitUntil([&] { return p->StopPending == 0 && p->BTN_run->isEnabled(); }, 10000);
    }

    void selectCell(TformAging *w, int col, int row) {
        w->StringGrid1->setCurrentIndex(w->StringGrid1->model()->index(row, col));
    }

private slots:
    void init() { env_.Init(); }
    void cleanup() { env_.Cleanup(); }

    // File lines read into entries, and an entry's line read back.
    void fileLines() {
        struct Case {
            std::string line;
            int result;
            const char *name;
            int on, period, count, channel;
        } cases[] = {
            {"X,ON, 5,1000,1", 1, "X", 1, 5, 1000, 1},
            {"X,on, 5,1000,1", 1, "X", 0, 5, 1000, 1},
            {"X, ON ,7,3,2;a note", 1, "X", 1, 7, 3, 2},
            {" S1F1 ,OFF,0,0,10", 1, "S1F1", 0, 0, 0, 10},
            {"X,ON,214748364,1,1", 1, "X", 1, 214748364, 1, 1},
            {"X,ON,5,1000,1,extra,more", 1, "X", 1, 5, 1000, 1},
            {",ON,5,1000,1", 0, "", 0, 0, 0, 0},
            {"", 0, "", 0, 0, 0, 0},
            {"; only a note", 0, "", 0, 0, 0, 0},
            {"X,ON,abc,1,1", -1, "", 0, 0, 0, 0},
            {"X,ON,-1,1,1", -1, "", 0, 0, 0, 0},
            {"X,ON,1,2.5,1", -1, "", 0, 0, 0, 0},
            {"X,ON,214748365,1,1", -1, "", 0, 0, 0, 0},
            {"X,ON,1,99999999999,1", -1, "", 0, 0, 0, 0},
            {"X,ON,1,1,", -1, "", 0, 0, 0, 0},
            {"X,ON,5", -1, "", 0, 0, 0, 0},
            {"X,ON,5;,1,1", -1, "", 0, 0, 0, 0},
            {"X,ON,1,1,1" + std::string(5000, ' '), -1, "", 0, 0, 0, 0},
        };
        for (const Case &c : cases) {
            TformAging::Entry e;
            e.name = "old";
            int r = TformAging::ParseLine(c.line, e);
            QCOMPARE(r, c.result);
            if (r != 1) {
                QCOMPARE(e.name, std::string("old"));  // untouched
                continue;
            }
            QCOMPARE(e.name, std::string(c.name));
            QCOMPARE(e.on, c.on);
            QCOMPARE(e.period, c.period);
            QCOMPARE(e.count, c.count);
            QCOMPARE(e.channel, c.channel);
            QCOMPARE(e.sent, 0);
            TformAging::Entry back;
            QCOMPARE(TformAging::ParseLine(TformAging::EntryLine(e), back), 1);
            QCOMPARE(back.name, e.name);
            QCOMPARE(back.on, e.on);
            QCOMPARE(back.period, e.period);
            QCOMPARE(back.count, e.count);
            QCOMPARE(back.channel, e.channel);
        }
        TformAging::Entry e;
        e.name = "ARE_YOU_THERE";
        e.on = 1;
        e.period = 5;
        e.count = 1000;
        e.channel = 1;
        QCOMPARE(TformAging::EntryLine(e), std::string("ARE_YOU_THERE,ON, 5,1000,1"));
        e.on = 0;
        QCOMPARE(TformAging::EntryLine(e), std::string("ARE_YOU_THERE,OFF, 5,1000,1"));
    }

    // Opened from the panel's menu: one window, registered, placed and
    // captioned; entries added from the send list, edited through the
    // input boxes (bad numbers refused, old value kept), deleted; closed,
    // the menu item back.
    void editEntries() {
        DialogScript script;
        TformPanel *p = hostPanel(script, FreePort());
        QVERIFY(p);
        QVERIFY(p->menuAging->isEnabled());
        QPointer<TformAging> w = openFrom(p);
        QVERIFY(w && w->isVisible());
        QVERIFY(!p->menuAging->isEnabled());
        QCOMPARE(w->parentWidget(), (QWidget *)p);
        SCOMPARE(w->Caption(), std::string("CH-1 連続送信テスト"));
        QCOMPARE(w->TestFileName, std::string("host"));
        QVERIFY(w->BTN_run->isEnabled());
        QVERIFY(!w->BTN_stop->isEnabled());
        QCOMPARE(texts(gridRow(w, 0)), texts({"CHNO : ﾒｯｾｰｼﾞ名", "  状 態", " 周期(秒)", " 設定回数",
                                                          " 実施回数"}));
        QCOMPARE(w->StringGrid1->RowCount(), 33);
        // The menu's second click raises the same window.
        QCOMPARE(OpenAgingWindow(p), w.data());

        script.Button(mrOk);
        w->BTN_runClick();
        SCOMPARE(script.Messages().back(), std::string("送信対象ﾒｯｾｰｼﾞがありません。"));
        QVERIFY(!w->Timer1->isActive());

        // Nothing picked in the panel: nothing added.
        p->LB2->setCurrentRow(-1);
        p->LB2Click();
        w->StringGrid1DblClick(0, 3);
        QVERIFY(w->Entries[2].name.empty());

        addEntry(p, w, "ARE_YOU_THERE", 3);
        QCOMPARE(texts(gridRow(w, 3)), texts({"CH-1 : ARE_YOU_THERE", " ON ", "     5", "  1000",
                                                          "     0"}));
        QVERIFY(w->Active[2]);
        script.Button(mrOk);
        addEntry(p, w, "ARE_YOU_THERE", 1);
        SCOMPARE(script.Messages().back(), std::string("既に登録済みです。"));
        QVERIFY(w->Entries[0].name.empty());
        // A used row's column 0 is left as it is.
        addEntry(p, w, "STATUS_REQ", 3);
        QCOMPARE(w->Entries[2].name, std::string("ARE_YOU_THERE"));
        // Columns 1..4 of an empty row: nothing.
        for (int c = 1; c <= 4; c++)
            w->StringGrid1DblClick(c, 5);
        QVERIFY(w->Entries[4].name.empty());

        w->StringGrid1DblClick(1, 3);
        SCOMPARE(w->StringGrid1->Cell(1, 3), std::string(" OFF"));
        w->StringGrid1DblClick(1, 3);
        SCOMPARE(w->StringGrid1->Cell(1, 3), std::string(" ON "));

        struct Edit {
            int col;
            const char *typed;
            bool taken;
            int period, count;
        } edits[] = {
            {2, " 12 ", true, 12, 1000},  {3, "3", true, 12, 3},       {2, "abc", false, 12, 3},
            {2, "-1", false, 12, 3},      {3, "1.5", false, 12, 3},    {3, "214748365", false, 12, 3},
            {3, "", false, 12, 3},        {2, "0", true, 0, 3},        {3, "214748364", true, 0, 214748364},
        };
        size_t asked = script.asked.size();
        for (const Edit &e : edits) {
            script.Input(e.typed);
            if (!e.taken)
                script.Button(mrOk);
            w->StringGrid1DblClick(e.col, 3);
            QVERIFY(script.AllAnswered());
            QCOMPARE(w->Entries[2].period, e.period);
            QCOMPARE(w->Entries[2].count, e.count);
        }
        // The boxes as asked: caption, prompt and the value in force.
        SCOMPARE(script.asked[asked].caption, std::string("送信周期の入力"));
        SCOMPARE(script.asked[asked].text, std::string("周期(秒) : "));
        SCOMPARE(script.asked[asked].initial, std::string("5"));
        SCOMPARE(script.asked[asked + 1].caption, std::string("実行したい回数"));
        SCOMPARE(script.asked[asked + 1].text, std::string("回数 : "));
        SCOMPARE(script.asked[asked + 1].initial, std::string("1000"));
        QVERIFY(FromSjis(script.Messages().back()).contains("214748364"));
        // Cancelled: unchanged.
        script.InputCancel();
        w->StringGrid1DblClick(2, 3);
        QCOMPARE(w->Entries[2].period, 0);
        SCOMPARE(w->StringGrid1->Cell(2, 3), std::string("     0"));
        SCOMPARE(w->StringGrid1->Cell(3, 3), std::string(" 214748364"));

        // Delete: only column 0 of a used row; asked first.
        selectCell(w, 1, 3);
        script.Button(mrOk);
        w->BTN_deleteClick();
        SCOMPARE(script.Messages().back(), std::string("削除したいﾒｯｾｰｼﾞ名を選択して下さい。"));
        selectCell(w, 0, 4);
        script.Button(mrOk);
        w->BTN_deleteClick();
        SCOMPARE(script.Messages().back(), std::string("削除したいﾒｯｾｰｼﾞ名を選択して下さい。"));
        selectCell(w, 0, 3);
        script.Button(mrNo);
        w->BTN_deleteClick();
        SCOMPARE(script.Messages().back(), std::string("ほんとに削除しますか？"));
        QCOMPARE(w->Entries[2].name, std::string("ARE_YOU_THERE"));
        script.Button(mrYes);
        w->BTN_deleteClick();
        QVERIFY(w->Entries[2].name.empty());
        QVERIFY(!w->Active[2]);
        QCOMPARE(gridRow(w, 3), std::vector<std::string>(5));
        // Now free, the name can be added again.
        addEntry(p, w, "ARE_YOU_THERE", 1);
        QCOMPARE(w->Entries[0].name, std::string("ARE_YOU_THERE"));

        // The panel's channel pass: own title behind the channel.
        p->UpdateTestWindowCaptions();
        SCOMPARE(w->Caption(), std::string("CH-1 連続メッセージ送信"));

        script.Button(mrNo);  // the entries edited above are not kept
        w->BTN_close->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!w);
        QVERIFY(formInfo->TestWindow(0, ToolKind::Aging) == nullptr);
        QVERIFY(p->menuAging->isEnabled());
        // Opened again, then closed with its panel.
        w = openFrom(p);
        QVERIFY(w && w->Entries[0].name.empty());
        p->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!w);
        QVERIFY(script.AllAnswered());
    }

    // Long message names show whole: the name column fits its longest
    // text in the grid's font and the window widens with it, back to its
    // design width for short names.
    void namesShowWhole() {
        DialogScript script;
        TformPanel *p = hostPanel(script, FreePort());
        QVERIFY(p);
        TformAging *w = openFrom(p);
        QVERIFY(w);
        int design = w->width();
        addEntry(p, w, "ARE_YOU_THERE", 1);
        QCOMPARE(ClippedCells(w->StringGrid1, 0), std::vector<QString>());
        int shown = w->width();
        QVERIFY(shown >= design);

        const std::string longName = "ARE_YOU_THERE_WITH_A_RATHER_LONG_MESSAGE_NAME_40";
        std::string file = env_.home->File("long.tst");
        WriteFile(file, "X,ON, 5,1000,1\r\n" + longName + ",ON, 5,1000,12\r\n");
        script.Button(mrNo);  // the added entry dropped
        script.File(DialogRequest::OpenFile, file);
        w->BTN_openClick();
        QCOMPARE(w->StringGrid1->Cell(0, 2), "CH-12 : " + longName);
        QCOMPARE(ClippedCells(w->StringGrid1, 0), std::vector<QString>());
        QVERIFY(w->width() > shown);
        // The five columns still fit the grid: nothing to scroll sideways.
        WaitServing(20);
        QCOMPARE(w->StringGrid1->horizontalScrollBar()->maximum(), 0);
        PanelHome::Shot({p, w}, "aging_names.png");

        std::string shortFile = env_.home->File("short.tst");
        WriteFile(shortFile, "X,ON, 5,1000,1\r\n");
        script.File(DialogRequest::OpenFile, shortFile);
        w->BTN_openClick();
        QCOMPARE(w->width(), design);
        QVERIFY(script.AllAnswered());
    }

    // A test file that cannot be read (a folder at its name) is not taken:
    // the box, and the entries, the test file name and the change made
    // after the last load stay as they were.
    void unreadFileKeepsTheEntries() {
        DialogScript script;
        TformPanel *p = hostPanel(script, FreePort());
        QVERIFY(p);
        TformAging *w = openFrom(p);
        QVERIFY(w);
        const std::string file = env_.home->File("a.tst");
        WriteFile(file, "ARE_YOU_THERE,ON, 5,1000,1\r\n");
        script.File(DialogRequest::OpenFile, file);
        w->BTN_openClick();
        QCOMPARE(w->TestFileName, file);
        addEntry(p, w, "STATUS_REQ", 2);
        QVERIFY(w->Modified);
        std::vector<std::vector<std::string>> before;
        for (int r = 0; r <= TformAging::kSlots; r++)
            before.push_back(gridRow(w, r));
        QCOMPARE(w->Entries[1].name, std::string("STATUS_REQ"));

        const std::string folder = env_.home->File("dir.tst");
        QVERIFY(QDir().mkpath(QString::fromStdString(folder)));
        script.Button(mrNo);  // the added entry may go
        script.File(DialogRequest::OpenFile, folder);
        script.Button(mrOk);
        w->BTN_openClick();
        QVERIFY(script.AllAnswered());
        SCOMPARE(script.Messages().back(), std::string("指定されたﾃｽﾄﾌｧｲﾙは見つかりません。"));
        QCOMPARE(w->TestFileName, file);
        QCOMPARE(w->Entries[0].name, std::string("ARE_YOU_THERE"));
        QCOMPARE(w->Entries[1].name, std::string("STATUS_REQ"));
        for (int r = 0; r <= TformAging::kSlots; r++)
            QCOMPARE(gridRow(w, r), before[(size_t)r]);
        QVERIFY(w->Modified);
    }

    // Saved and loaded back; the file's own lines; lower-case "on" gives
    // OFF; 40 lines keep 32 entries; lines that hold no entry are skipped
    // and named; a write that fails keeps the old file and says so.
    void testFiles() {
        DialogScript script;
        TformPanel *p = hostPanel(script, FreePort());
        QVERIFY(p);
        TformAging *w = openFrom(p);
        QVERIFY(w);
        addEntry(p, w, "ARE_YOU_THERE", 2);
        addEntry(p, w, "STATUS_REQ", 5);
        script.Input("2");
        w->StringGrid1DblClick(2, 5);
        w->StringGrid1DblClick(1, 5);
        std::string saved = env_.home->File("set.TST.old/set");
        QDir().mkpath(QString::fromStdString(env_.home->File("set.TST.old")));
        script.File(DialogRequest::SaveFile, saved);
        w->BTN_saveClick();
        SCOMPARE(script.asked.back().filter, std::string("test msg files(*.tst)|*.TST"));
        QCOMPARE(script.asked.back().initial, std::string("host"));
        std::string file = saved + ".tst";
        QCOMPARE(ReadFile(file), std::string("ARE_YOU_THERE,ON, 5,1000,1\r\nSTATUS_REQ,OFF, 2,1000,1\r\n"));
        QCOMPARE(w->TestFileName, std::string("host"));

        std::vector<std::vector<std::string>> before;
        for (int r = 0; r <= 33; r++)
            before.push_back(gridRow(w, r));
        // Loaded over other entries: the slots are filled from 0.
        script.File(DialogRequest::OpenFile, file);
        w->BTN_openClick();
        SCOMPARE(script.asked.back().filter, std::string("run test file(*.tst)|*.tst"));
        QCOMPARE(w->TestFileName, file);
        QCOMPARE(w->Entries[0].name, std::string("ARE_YOU_THERE"));
        QCOMPARE(w->Entries[1].name, std::string("STATUS_REQ"));
        QVERIFY(w->Entries[4].name.empty());
        QCOMPARE(texts(gridRow(w, 2)), texts({"CH-1 : STATUS_REQ", " OFF", "     2", "  1000",
                                                          "     0"}));
        // Saved again and compared: the same file.
        script.File(DialogRequest::SaveFile, env_.home->File("again.txt"));
        w->BTN_saveClick();
        QCOMPARE(ReadFile(env_.home->File("again.tst")), ReadFile(file));

        // A name that does not exist asks again; cancel leaves all as it was.
        script.File(DialogRequest::OpenFile, env_.home->File("none.tst"));
        script.Button(mrOk);
        script.File(DialogRequest::OpenFile, "");
        w->BTN_openClick();
        SCOMPARE(script.Messages().back(), std::string("指定されたﾃｽﾄﾌｧｲﾙは見つかりません。"));
        QCOMPARE(w->Entries[1].name, std::string("STATUS_REQ"));

        std::string hand = env_.home->File("hand.tst");
        WriteFile(hand, "X,on, 5,1000,1\r\nY,ON,x,1,1\r\n\r\nZ,ON,-4,1,1\nW,ON, 3, 4, 2\n");
        script.File(DialogRequest::OpenFile, hand);
        script.Button(mrOk);
        w->BTN_openClick();
        QCOMPARE(w->Entries[0].name, std::string("X"));
        QCOMPARE(w->Entries[0].on, 0);
        QCOMPARE(w->Entries[1].name, std::string("W"));
        QCOMPARE(w->Entries[1].channel, 2);
        QVERIFY(w->Entries[2].name.empty());
        QCOMPARE(texts(gridRow(w, 1)), texts({"CH-1 : X", " OFF", "     5", "  1000", "     0"}));
        QCOMPARE(texts(gridRow(w, 2)), texts({"CH-2 : W", " ON ", "     3", "     4", "     0"}));
        std::string skipped = script.Messages().back();
        QVERIFY2(FromSjis(skipped).endsWith(FromSjis("\n行 : 2, 4")), skipped.c_str());
        QVERIFY(skipped.find(hand) != std::string::npos);

        std::string many;
        for (int i = 1; i <= 40; i++)
            many += "M" + std::to_string(i) + ",ON, 1,1," + std::to_string(i % 3) + "\r\n";
        std::string big = env_.home->File("many.tst");
        WriteFile(big, many);
        script.File(DialogRequest::OpenFile, big);
        script.Button(mrOk);
        w->BTN_openClick();
        SCOMPARE(script.Messages().back(), std::string(kLimitMessage));
        QCOMPARE(w->Entries[31].name, std::string("M32"));
        for (int i = 0; i < 32; i++)
            QCOMPARE(w->Entries[i].name, "M" + std::to_string(i + 1));
        SCOMPARE(w->StringGrid1->Cell(0, 32), std::string("CH-2 : M32"));

        // A write that runs out of room part-way: the old file stays, a box
        // names the file.
        std::string kept = ReadFile(file);
        script.File(DialogRequest::SaveFile, file);
        script.Button(mrOk);
        {
            FileSizeLimit full(100);
            w->BTN_saveClick();
        }
        SCOMPARE(script.Messages().back(), SaveFailedBox(file, kNoRoomReason));
        QCOMPARE(ReadFile(file), kept);
        QVERIFY(!QFile::exists(QString::fromStdString(file + ".$$$")));

        // With no test file name the save dialog starts in the last-used
        // folder (line 1 of the history files), not in the dialog folder.
        const std::string last = env_.home->File("last");
        WriteFile(env_.home->File("edt_hist.his"), last + "\r\n");
        formMain->LoadEditHistory();
        QVERIFY(formMain->DialogDir != last);
        w->TestFileName.clear();
        script.File(DialogRequest::SaveFile, "");
        w->BTN_saveClick();
        QCOMPARE(script.asked.back().initial, last + "/");
        QVERIFY(script.AllAnswered());
    }

    // Closing a window whose table was changed since it was opened, read or
    // saved, or opening a file over it, asks about the continuous-send
    // settings under the window's caption: Yes saves as 保存 does and
    // closes or reads the file (a cancelled or failed save keeps the window
    // and its entries), No closes or reads, Cancel keeps the window and its
    // entries. Unchanged, read or saved: no question.
    void closeAsksToSave() {
        DialogScript script;
        TformPanel *p = hostPanel(script, FreePort());
        QVERIFY(p);
        const std::string file = env_.home->File("set.tst");
        const std::string content = "ARE_YOU_THERE,ON, 5,1000,1\r\nX,ON, 5,1000,1\r\n";
        WriteFile(file, content);
        auto closed = [](QPointer<TformAging> &w) {
            w->BTN_close->click();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return w.isNull();
        };
        // The window with the file read into it.
        auto openWithFile = [&]() -> TformAging * {
            TformAging *w = openFrom(p);
            if (!w)
                return nullptr;
            script.File(DialogRequest::OpenFile, file);
            w->BTN_openClick();
            return w->Entries[1].name == "X" ? w : nullptr;
        };

        // Nothing changed; read, or changed and then saved: no question.
        QPointer<TformAging> w = openFrom(p);
        QVERIFY(w);
        QVERIFY(closed(w));
        w = openWithFile();
        QVERIFY(w);
        QVERIFY(closed(w));
        w = openFrom(p);
        addEntry(p, w, "STATUS_REQ", 1);
        script.File(DialogRequest::SaveFile, env_.home->File("first.tst"));
        w->BTN_saveClick();
        QVERIFY(closed(w));
        QCOMPARE(ReadFile(env_.home->File("first.tst")), std::string("STATUS_REQ,ON, 5,1000,1\r\n"));
        QVERIFY(script.AllAnswered());

        // Opening a file over a change asks the same question first.
        const std::string other = env_.home->File("other.tst");
        WriteFile(other, "OTHER,OFF, 3,10,1\r\n");
        enum Change { Add, Switch, Period, Delete };
        enum Act { Close, Open };
        struct Case {
            Change change;
            int answer;
            const char *saveAs;  // Yes: the save dialog's answer, "" cancelled
            bool closes;          // closed, or the other file read
            const char *written;  // what the save wrote
            Act act = Close;
            bool saveFails = false;  // saveAs lies in a folder that does not exist
        } cases[] = {
            {Add, mrCancel, nullptr, false, nullptr},
            {Add, mrNo, nullptr, true, nullptr},
            {Add, mrYes, "add.tst", true,
             "ARE_YOU_THERE,ON, 5,1000,1\r\nX,ON, 5,1000,1\r\nSTATUS_REQ,ON, 5,1000,1\r\n"},
            {Add, mrYes, "gone/add.tst", false, nullptr, Close, true},
            {Switch, mrYes, "switch.tst", true, "ARE_YOU_THERE,OFF, 5,1000,1\r\nX,ON, 5,1000,1\r\n"},
            {Period, mrYes, "", false, nullptr},
            {Delete, mrCancel, nullptr, false, nullptr},
            {Delete, mrNo, nullptr, true, nullptr},
            {Delete, mrYes, "delete.tst", true, "X,ON, 5,1000,1\r\n"},
            {Add, mrCancel, nullptr, false, nullptr, Open},
            {Add, mrNo, nullptr, true, nullptr, Open},
            {Add, mrYes, "open.tst", true,
             "ARE_YOU_THERE,ON, 5,1000,1\r\nX,ON, 5,1000,1\r\nSTATUS_REQ,ON, 5,1000,1\r\n", Open},
            {Add, mrYes, "gone/open.tst", false, nullptr, Open, true},
            {Period, mrYes, "", false, nullptr, Open},
            {Delete, mrNo, nullptr, true, nullptr, Open},
        };
        for (const Case &c : cases) {
            w = openWithFile();
            QVERIFY(w);
            if (c.change == Add) {
                addEntry(p, w, "STATUS_REQ", 3);
            } else if (c.change == Switch) {
                w->StringGrid1DblClick(1, 1);
            } else if (c.change == Period) {
                script.Input("7");
                w->StringGrid1DblClick(2, 1);
            } else {
                selectCell(w, 0, 1);
                script.Button(mrYes);
                w->BTN_deleteClick();
            }
            const std::string caption = w->Caption();
            const std::vector<std::string> shown = gridRow(w, c.change == Add ? 3 : 1);
            size_t asked = script.asked.size();
            script.Button(c.answer);
            if (c.saveAs)
                script.File(DialogRequest::SaveFile, *c.saveAs ? env_.home->File(c.saveAs) : std::string());
            if (c.saveFails)
                script.Button(mrOk);
            if (c.act == Open) {
                if (c.closes)
                    script.File(DialogRequest::OpenFile, other);
                w->BTN_openClick();
            } else {
                QCOMPARE(closed(w), c.closes);
            }
            QVERIFY(script.AllAnswered());
            const DialogRequest &q = script.asked.at(asked);
            SCOMPARE(q.text, std::string(kAgingSaveQuestion));
            SCOMPARE(q.caption, caption);
            QCOMPARE(q.buttons, (int)mbYesNoCancel);
            if (c.written)
                QCOMPARE(ReadFile(env_.home->File(c.saveAs)), std::string(c.written));
            if (c.saveFails)
                SCOMPARE(script.Messages().back(), SaveFailedBox(env_.home->File(c.saveAs), kNoFolderReason));
            QCOMPARE(ReadFile(file), content);
            if (c.act == Open) {
                QCOMPARE(w->TestFileName, c.closes ? other : file);
                QCOMPARE(w->Modified, !c.closes);
            }
            if (c.act == Open && c.closes) {
                QCOMPARE(texts(gridRow(w, 1)), texts({"CH-1 : OTHER", " OFF", "     3", "    10", "     0"}));
                QVERIFY(w->Entries[1].name.empty());
                QVERIFY(closed(w));  // read: nothing to ask
                QVERIFY(script.AllAnswered());
                continue;
            }
            if (c.closes)
                continue;
            // Kept open with the change, and still asked.
            QCOMPARE(gridRow(w, c.change == Add ? 3 : 1), shown);
            script.Button(mrNo);
            QVERIFY(closed(w));
            QVERIFY(script.AllAnswered());
        }
    }

    // Against a raw peer: S1F1 every second three times, S1F3 every two
    // seconds twice; the peer gets exactly those, column 4 shows them.
    void sendsByPeriodAndCount() {
        DialogScript script;
        std::unique_ptr<RawPeer> peer;
        TformPanel *p = nullptr;
        TformAging *w = runningWindow(script, peer, p);
        QVERIFY(w);
        int s1f1 = peer->Count(1, 1);  // the program's own S1F1 at the link's start
        QCOMPARE(s1f1, 1);
        addEntry(p, w, "ARE_YOU_THERE", 1);
        addEntry(p, w, "STATUS_REQ", 2);
        typeTiming(script, w, 1, "1", "3");
        typeTiming(script, w, 2, "2", "2");
        QVERIFY(script.AllAnswered());

        w->BTN_runClick();
        QVERIFY(w->Timer1->isActive());
        QVERIFY(!w->BTN_run->isEnabled());
        QVERIFY(w->BTN_stop->isEnabled());
        QVERIFY(WaitUntil([&] { return w->Entries[0].sent == 3 && w->Entries[1].sent == 2; }, 15000));
        // Counts reached: two more periods of ready link add nothing.
        QTest::qWait(2500);
        QVERIFY(WaitUntil([&] { return peer->Count(1, 1) == s1f1 + 3 && peer->Count(1, 3) == 2; }, 5000));
        QCOMPARE(peer->Count(1, 1), s1f1 + 3);
        QCOMPARE(peer->Count(1, 3), 2);
        SCOMPARE(w->StringGrid1->Cell(4, 1), std::string("     3"));
        SCOMPARE(w->StringGrid1->Cell(4, 2), std::string("     2"));
        // At the start S1F3 found no request (S1F1 took it); both fell due
        // at the second second, and the slot after the last one sent went
        // first.
        std::vector<int> order;
        for (auto &m : peer->Received())
            order.push_back(std::get<1>(m));
        QCOMPARE(order, (std::vector<int>{1, 1, 1, 3, 1, 3}));

        w->BTN_stopClick();
        QVERIFY(!w->Timer1->isActive());
        QVERIFY(w->BTN_run->isEnabled());
        QCOMPARE(w->Entries[0].sent, 3);  // counters stay
        QVERIFY(stopHost(p));
        QVERIFY(script.AllAnswered());
    }

    // With the link down nothing is counted or sent; once the peer is
    // selected again the count goes on to its end. An entry of count 0 is
    // sent once, at the start, and never again.
    void linkDownPauses() {
        DialogScript script;
        std::unique_ptr<RawPeer> peer;
        TformPanel *p = nullptr;
        TformAging *w = runningWindow(script, peer, p);
        QVERIFY(w);
        addEntry(p, w, "ARE_YOU_THERE", 1);
        typeTiming(script, w, 1, "1", "0");
        addEntry(p, w, "STATUS_REQ", 2);
        typeTiming(script, w, 2, "1", "4");
        w->BTN_runClick();
        QCOMPARE(w->Entries[0].sent, 1);
        QCOMPARE(w->Entries[1].sent, 0);  // the one request went to slot 0
        QVERIFY(WaitUntil([&] { return w->Entries[1].sent == 2 && p->PendingSend != nullptr; }, 10000));
        peer->Drop();
        QVERIFY(WaitUntil([&] { return TVX_GetStatus(p->Channel) != 3; }, 5000));
        int sent = w->Entries[1].sent, got = peer->Count(1, 3), ticks = w->Ticks;
        QCOMPARE(sent, 2);
        QTest::qWait(2500);
        QCOMPARE(w->Entries[1].sent, sent);
        QCOMPARE(w->Ticks, ticks);  // no time counted
        QCOMPARE(peer->Count(1, 3), got);
        peer->Reconnect();
        QVERIFY(WaitUntil([&] { return w->Entries[1].sent == 4; }, 15000));
        QVERIFY(WaitUntil([&] { return peer->Count(1, 3) == 4; }, 5000));
        SCOMPARE(w->StringGrid1->Cell(4, 2), std::string("     4"));
        QCOMPARE(w->Entries[0].sent, 1);
        QCOMPARE(peer->Count(1, 1), 2);  // the program's own and the start send
        w->BTN_stopClick();
        QVERIFY(stopHost(p));
        QVERIFY(script.AllAnswered());
    }
};

QTEST_MAIN(AgingTest)
#include "aging_test.moc"
