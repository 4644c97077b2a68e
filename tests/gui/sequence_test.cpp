// The sequence send test window in a started program: opened from the host
// project's run panel (slot 0), its rows edited, checked and stepped, its
// files and history, and continuous runs that send through the panel's
// manual-send request while our equipment project (slot 1) answers over a
// loopback HSMS link and sends the trigger messages. Each function runs in
// a process of its own (sequence_test.functions).
#include "grid_cells.h"
#include "gui_test_util.h"
#include "panel_fixture.h"
#include "guimsg.h"
#include "s_hist.h"
#include "s_info.h"
#include "s_lib.h"
#include "s_main.h"
#include "s_msgdef.h"
#include "s_mtrset.h"
#include "s_panel.h"
#include "s_sche2.h"
#include "strgrid.h"
#include "tool_fixture.h"
#include "tvxcomm.h"
#include "tvxexec.h"
#include "tvxplat.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <string>
#include <vector>

using namespace guitest;

namespace {

const char *const kHostMessages =
    "ARE_YOU_THERE S1F1\n\\\n"
    "STATUS_REQ S1F3\n<L\n>\n\\\n"
    "START_CMD S2F41\n<L\n  <A[2] RCMD = \"GO\">\n>\n\\\n"
    "EVENT S6F11\n<L\n  <U4[4] DATAID = 0>\n  <U4[4] CEID = 0>\n>\n\\\n";

const std::string kEquipMessages = std::string(kHostMessages) +
    "EV10 S6F11\n<L\n  <U4[4] DATAID = 1>\n  <U4[4] CEID = 10>\n>\n\\\n"
    "EV11 S6F11\n<L\n  <U4[4] DATAID = 2>\n  <U4[4] CEID = 11>\n>\n\\\n";

// Host: once linked, one unit receives for ever (the trigger notices come
// from it) while the main unit sends what the operator picks.
const char *const kHostProgram =
    "DEF_PU  main, \"host\", @error\n"
    "DEF_VAR st, INT32, 1, \"0\"\n"
    "DEF_VAR f, INT32, 1, \"0\"\n"
    "OPEN 1\n"
    "LABEL link\n"
    "CH_CHECK 1, st\n"
    "IF st, <>, 0\n"
    "  GOTO link\n"
    "ENDIF\n"
    "START_PU rx\n"
    "LABEL manual\n"
    "WAIT_REQ 0, f, @smsg\n"
    "IF f, =, 1\n"
    "  SEND 1, @smsg\n"
    "ENDIF\n"
    "GOTO manual\n"
    "DEF_PU  rx, \"rx\", @error\n"
    "LABEL r\n"
    "RECEIVE 1, @rmsg\n"
    "GOTO r\n";

// Equipment: the same on channel 2.
std::string equipProgram() {
    std::string out;
    for (const char *line : {"DEF_PU  main, \"equipment\", @error", "DEF_VAR st, INT32, 1, \"0\"",
                             "DEF_VAR f, INT32, 1, \"0\"", "OPEN 2", "LABEL link", "CH_CHECK 2, st",
                             "IF st, <>, 0", "  GOTO link", "ENDIF", "START_PU rx", "LABEL manual",
                             "WAIT_REQ 0, f, @smsg", "IF f, =, 1", "  SEND 2, @smsg", "ENDIF", "GOTO manual",
                             "DEF_PU  rx, \"rx\", @error", "LABEL r", "RECEIVE 2, @rmsg", "GOTO r"})
        out += std::string(line) + "\n";
    return out;
}

struct Row {
    const char *name, *trigger, *item1, *value1, *item2, *value2, *delay, *note;
};

void putRows(TformSendSche2 *w, const std::vector<Row> &rows, int first = 1) {
    int r = first;
    for (const Row &x : rows) {
        const char *cells[] = {x.name, x.trigger, x.item1, x.value1, x.item2, x.value2, x.delay, x.note};
        for (int c = 1; c <= 8; c++)
            w->SG->SetCell(c, r, cells[c - 1]);
        r++;
    }
}

std::vector<std::string> rowTexts(TformSendSche2 *w, int row) {
    std::vector<std::string> out;
    for (int c = 1; c <= 8; c++)
        out.push_back(w->SG->Cell(c, row));
    return out;
}

// The rows 1.. up to the last one with a message name.
std::vector<std::vector<std::string>> gridRows(TformSendSche2 *w) {
    int last = 0;
    for (int r = 1; r < TformSendSche2::kRows; r++)
        if (!w->CellText(1, r).empty())
            last = r;
    std::vector<std::vector<std::string>> out;
    for (int r = 1; r <= last; r++)
        out.push_back(rowTexts(w, r));
    return out;
}

int countLines(QListWidget *lb, const std::string &line) {
    int n = 0;
    for (const std::string &l : ListLines(lb))
        n += l == line;
    return n;
}

}  // namespace

class SequenceTest : public QObject {
    Q_OBJECT
    PanelHome env_;
    TformPanel *host_ = nullptr;
    TformPanel *equip_ = nullptr;

    // The program started, host and equipment opened; with run, both run,
    // are linked and wait in their manual-send requests.
    void start(DialogScript &script, bool run) {
        int port = (int)FreePort();
        QVERIFY(env_.Start(script, PanelHome::LoopbackCommDef(port)));
        host_ = env_.OpenPanel(0, env_.WriteProject("host", 0, kHostProgram, "AUTO", kHostMessages));
        equip_ = env_.OpenPanel(1, env_.WriteProject("equip", 1, equipProgram(), "AUTO", kEquipMessages));
        QVERIFY(host_ && equip_);
        if (!run)
            return;
        host_->menuRunClick();
        equip_->menuRunClick();
        QVERIFY(WaitUntil([this] { return host_->PendingSend && equip_->PendingSend; }, 15000));
        QVERIFY(WaitUntil([this] { return host_->BTN_send->isEnabled(); }, 2000));
    }

    // As the panel's menu item opens it.
    TformSendSche2 *openSequence() {
        if (!host_->menuManual2->isEnabled())
            return nullptr;
        host_->menuManual2->trigger();
        WaitServing(20);
        return dynamic_cast<TformSendSche2 *>(formInfo->TestWindow(host_->PrjId, ToolKind::Sequence));
    }

    // The equipment sends a message of its own through its panel.
    void equipSends(const char *name) {
        QVERIFY(WaitUntil([this] { return equip_->PendingSend != nullptr; }, 5000));
        QCOMPARE(equip_->SendMsgByName(name), 1);
    }

    // Milliseconds until the equipment has received count of the line.
    qint64 untilEquipHas(const std::string &line, int count, int timeout) {
        QElapsedTimer t;
        t.start();
        if (!WaitUntil([&] { return countLines(equip_->LB1, line) >= count; }, timeout))
            return -1;
        return t.elapsed();
    }

private slots:
    void init() { env_.Init(); }
    void cleanup() { env_.Cleanup(); }

    void textHelpers() {
        // Extensions are looked for in the name part; the second byte of
        // 表 is a backslash and separates nothing.
        const std::string hyo = "表";
        QCOMPARE((unsigned char)hyo[1], (unsigned char)0x5C);
        struct {
            std::string path;
            bool ext;
        } names[] = {
            {"a.sch", true},       {"dir.v1/plain", false}, {"dir.v1\\plain", false}, {"C:\\x\\y.SCH", true},
            {"a.b" + hyo + "c", true}, {hyo + ".d/" + hyo, false}, {"plain", false}, {"dir/.hidden", true},
        };
        for (const auto &n : names)
            QVERIFY2(HasExtension(n.path) == n.ext, n.path.c_str());
    }

    // Opening from the panel, the goto rows, the trigger check, delays,
    // stale notices and the editing buttons, without a run.
    void rowsAndSteps() {
        DialogScript script;
        start(script, false);
        TformSendSche2 *w = openSequence();
        QVERIFY(w);
        QCOMPARE(w->Caption(), std::string("CH-1 シーケンス送信テスト"));
        QVERIFY(!host_->menuManual2->isEnabled());
        QCOMPARE(w->TriggerSide, 1);  // a host panel picks the equipment's messages
        QCOMPARE(w->SG->RowCount(), 1024);
        QCOMPARE(w->SG->Cell(0, 1023), std::string("1023"));
        QCOMPARE(w->SG->Cell(0, 7), std::string("  7"));
        QCOMPARE(w->CurRow, 1);
        // No pending send request: the run buttons are off.
        QVERIFY(!w->BTN_cont->isEnabled() && !w->BTN_Single->isEnabled() && !w->BTN_next->isEnabled());

        // FollowGoto on row 3.
        struct {
            const char *name, *target;
            bool noJump;
            int result, row;
            bool beeps;
        } gotos[] = {
            {"$goto", "5", false, 0, 5, false},     {"$GOTO", "1023", false, 0, 1023, false},
            {"$goto", " 1 ", true, 0, 3, false},    {"$Goto", "5", false, 1, 3, false},
            {"S1F1", "5", false, 1, 3, false},      {"$goto", "0", false, -1, 3, false},
            {"$goto", "1024", false, -1, 3, false}, {"$goto", "x", false, -1, 3, false},
            {"$goto", "-2", false, -1, 3, false},   {"$goto", "+2", false, -1, 3, false},
            {"$goto", "", false, -1, 3, true},
        };
        for (const auto &g : gotos) {
            w->SG->SetCell(1, 3, g.name);
            w->SG->SetCell(2, 3, g.target);
            w->SelectRow(3);
            w->RunFlag = 1;
            QCOMPARE(w->FollowGoto(g.noJump), g.result);
            QCOMPARE(w->CurRow, g.row);
            QCOMPARE(w->RunFlag, g.beeps ? 0 : 1);  // only the empty target stops a run itself
        }
        w->RunFlag = 0;

        // The check before a run.
        struct {
            std::vector<Row> rows;
            const char *message;  // nullptr: passes
        } checks[] = {
            {{{"A", "S6F11", "CEID", "10", "", "", "0", ""}}, nullptr},
            {{{"A", "S6F11", "CEID", "", "", "", "0", ""}}, "順番-1 のCLM-4のｱｲﾃﾑ値を設定してください。"},
            {{{"A", "", "", "", "", "", "0", ""}, {"B", "S6F11", "CEID", "1", "RPTID", " ", "", ""}},
             "順番-2 のCLM-6のｱｲﾃﾑ値を設定してください。"},
            // No trigger: item columns are not looked at.
            {{{"A", "", "CEID", "", "", "", "", ""}}, nullptr},
            // The check stops at the first row without a message.
            {{{"A", "", "", "", "", "", "", ""}, {"", "", "", "", "", "", "", ""},
              {"C", "S6F11", "CEID", "", "", "", "", ""}},
             nullptr},
        };
        for (const auto &c : checks) {
            w->ResetGrid();
            putRows(w, c.rows);
            size_t seen = script.Messages().size();
            if (c.message)
                script.Button(mrOk);
            QCOMPARE(w->CheckTriggerRows(), c.message == nullptr);
            if (c.message)
                QCOMPARE(script.Messages().back(), std::string(c.message));
            else
                QCOMPARE(script.Messages().size(), seen);
        }

        // Delays: ticks of 100 ms; a bad delay is a step error that ends the run.
        struct {
            const char *delay;
            int ticks;  // -1: refused
        } delays[] = {{"", 5}, {"0", 5}, {" 3", 30}, {"214748364", 2147483640}, {"abc", -1}, {"-1", -1},
                      {"214748365", -1}, {"1.5", -1}, {"+1", -1}, {"007", 70},
                      {"99999999999999999999", -1}};
        w->ResetGrid();
        putRows(w, {{"A", "", "", "", "", "", "", ""}, {"B", "", "", "", "", "", "", ""}});
        for (const auto &d : delays) {
            w->SelectRow(2);
            w->SG->SetCell(7, 2, d.delay);
            w->RunFlag = 1;
            w->Countdown = -9;
            if (d.ticks < 0)
                script.Button(mrOk);
            QCOMPARE(w->StartDelay(), d.ticks >= 0);
            if (d.ticks >= 0) {
                QCOMPARE(w->Countdown, d.ticks);
                QVERIFY(w->Timer2->isActive());
                QCOMPARE(w->RunFlag, 1);
            } else {
                QCOMPARE(script.Messages().back(), std::string("Step-2 command parameter error"));
                QCOMPARE(w->RunFlag, 0);
                QVERIFY(!w->Timer2->isActive());
                QCOMPARE(w->SG->Cell(7, 2), std::string(d.delay));
            }
        }
        QCOMPARE(w->SG->Cell(7, 2), std::string("99999999999999999999"));
        w->Timer2->stop();

        // A notice is taken only while the current row waits for it.
        w->SG->SetCell(7, 2, "2");
        w->SelectRow(2);
        struct {
            int run;
            bool waiting;
            int countdown;  // after the notice
        } notices[] = {{1, true, 20}, {1, false, 7}, {0, true, 7}};
        for (const auto &n : notices) {
            w->RunFlag = n.run;
            w->TriggerWaiting = n.waiting;
            w->Countdown = 7;
            plat_send(w->Handle(), WM_TRIGGER_MET, 0, 0);
            QCOMPARE(w->Countdown, n.countdown);
            QVERIFY(!w->TriggerWaiting || !n.run);
            w->Timer2->stop();
        }
        // A second notice of the same trigger does not restart the delay.
        w->RunFlag = 1;
        w->TriggerWaiting = true;
        plat_send(w->Handle(), WM_TRIGGER_MET, 0, 0);
        w->Countdown = 3;
        plat_send(w->Handle(), WM_TRIGGER_MET, 0, 0);
        QCOMPARE(w->Countdown, 3);
        w->StopRun();

        // Editing with the panel's selected send message.
        w->ResetGrid();
        std::vector<std::string> list = ListLines(host_->LB2);
        QVERIFY(list.size() >= 3);
        auto pick = [&](int i) {
            host_->LB2->setCurrentRow(i);
            host_->LB2Click();
            return host_->GetSelectedSendMsgName();
        };
        std::string a = pick(0), b = pick(1);
        QVERIFY(!a.empty() && !b.empty() && a != b);
        pick(0);
        w->BTN_add->click();  // empty row 1: written, row 2 current
        QCOMPARE(w->CurRow, 2);
        pick(1);
        w->BTN_add->click();
        QCOMPARE(w->CellText(1, 2), b);
        putRows(w, {{"X", "S6F11", "CEID", "3", "", "", "4", "note"}}, 2);
        w->SelectRow(2);
        pick(0);
        w->BTN_ins->click();  // into an occupied row: the new row is clean
        QCOMPARE(rowTexts(w, 2), (std::vector<std::string>{a, "", "", "", "", "", "", ""}));
        QCOMPARE(rowTexts(w, 3), (std::vector<std::string>{"X", "S6F11", "CEID", "3", "", "", "4", "note"}));
        QCOMPARE(w->CurRow, 3);
        pick(1);
        w->BTN_add->click();  // after the current row
        QCOMPARE(w->CellText(1, 4), b);
        QCOMPARE(w->CellText(7, 4), std::string());
        QCOMPARE(w->CurRow, 4);
        QCOMPARE(w->CellText(1, 3), std::string("X"));
        w->SelectRow(3);
        w->BTN_repClick();
        QCOMPARE(rowTexts(w, 3), (std::vector<std::string>{b, "S6F11", "CEID", "3", "", "", "4", "note"}));
        w->BTN_delClick();
        QCOMPARE(rowTexts(w, 3), std::vector<std::string>(8, ""));
        QCOMPARE(w->CellText(1, 4), b);  // nothing moves up
        // The last row in use: nothing can move down.
        w->SG->SetCell(8, 1023, "kept");
        w->SelectRow(1);
        script.Button(mrOk);
        w->BTN_ins->click();
        QCOMPARE(script.Messages().back(), std::string("これ以上追加できません。"));
        QCOMPARE(w->SG->Cell(8, 1023), std::string("kept"));
        QCOMPARE(w->CellText(1, 1), a);
        // Nothing selected in the panel: nothing happens.
        host_->LB2->setCurrentRow(-1);
        host_->LB2Click();
        w->SelectRow(5);
        w->BTN_add->click();
        w->BTN_repClick();
        QCOMPARE(w->CellText(1, 5), std::string());

        // Next send from row 1022 and 1023 stays in the grid.
        w->ResetGrid();
        w->SG->SetCell(1, 1023, "A");
        w->SelectRow(1022);
        w->BTN_nextClick();  // row 1023 holds a message: sent (no request pending: nothing goes)
        QCOMPARE(w->CurRow, 1023);
        script.Button(mrOk);
        w->BTN_nextClick();
        QCOMPARE(script.Messages().back(), std::string("終端に達しました。"));
        QCOMPARE(w->CurRow, 1023);
        w->SelectRow(1000);
        w->SG->SetCell(1, 1023, "");
        script.Button(mrOk);
        w->BTN_nextClick();  // nothing below
        QCOMPARE(script.Messages().back(), std::string("終端に達しました。"));
        QCOMPARE(w->CurRow, 1000);

        // The pickers want the right cell.
        w->SelectRow(4);
        w->CurCol = 1;
        script.Button(mrOk);
        w->BTN_sxfyClick();
        script.Button(mrOk);
        w->btnItem1Click();
        QCOMPARE(script.Messages().back(), std::string("設定位置をﾎﾟｲﾝﾃｲﾝｸﾞしてください。"));
        // The trigger picker: the equipment's messages of the host project.
        w->CurCol = 2;
        script.Form([](TformBase *f) {
            TformMsgDef *d = dynamic_cast<TformMsgDef *>(f);
            QVERIFY(d);
            QCOMPARE(d->Side(), 1);
            d->EDT_name->setText("EVENT");
            d->BTN_set->click();
        });
        w->BTN_sxfyClick();
        QCOMPARE(w->CellText(2, 4), std::string("S6F11"));
        QCOMPARE(ToSjis(w->EDT_rmsg->text()), std::string("EVENT"));
        // The item tree of that message answers into the current item cell.
        w->SelectRow(4);
        w->CurCol = 5;
        w->btnItem1Click();
        PickTreeItem(2);  // list, DATAID, CEID
        QCOMPARE(w->CellText(5, 4), std::string("CEID"));
        QCOMPARE(w->CellText(3, 4), std::string());

        // Close: the changed rows are dropped (asked first), the slot is
        // free and the menu item back; it opens again.
        QPointer<TformSendSche2> gone(w);
        script.Button(mrNo);
        w->close();
        QVERIFY(WaitUntil([&] { return gone.isNull(); }, 2000));
        QVERIFY(formInfo->TestWindow(0, ToolKind::Sequence) == nullptr);
        QVERIFY(host_->menuManual2->isEnabled());
        TformSendSche2 *again = openSequence();
        QVERIFY(again);
        QCOMPARE(again->CellText(1, 1), std::string());
        QVERIFY(script.AllAnswered());
    }

    // Rows changed by typing, by a picker's answer or by a double-click on a
    // name: "閉じる" asks before they are lost, in a box titled with the
    // window's caption. Yes saves (a cancelled save dialog keeps the
    // window), No drops them, Cancel keeps the window and its rows.
    // Saving, loading and clearing all (the last two after No to the save
    // question) leave nothing to ask about.
    void closeAsksForChangedRows() {
        DialogScript script;
        start(script, false);
        host_->LB2->setCurrentRow(0);
        host_->LB2Click();
        const std::string selected = host_->GetSelectedSendMsgName();
        QVERIFY(!selected.empty());
        auto type = [](TformSendSche2 *w) { QVERIFY(TypeIntoCell(w->SG, 1, 1, "STATUS_REQ")); };
        // putRows sets a row as a loaded table holds it: no change of the user's.
        const std::vector<TableChange<TformSendSche2>> changes = {
            {"typed", type, {"STATUS_REQ", "", "", "", "", "", "", ""}},
            {"trigger picked",
             [&](TformSendSche2 *w) {
                 putRows(w, {{"START_CMD", "", "", "", "", "", "1", ""}});
                 script.Form([](TformBase *f) {
                     TformMsgDef *d = dynamic_cast<TformMsgDef *>(f);
                     QVERIFY(d);
                     d->EDT_name->setText("EVENT");
                     d->BTN_set->click();
                 });
                 DblClickCell(w->SG, 2, 1);
             },
             {"START_CMD", "S6F11", "", "", "", "", "1", ""}},
            {"item picked",
             [](TformSendSche2 *w) {
                 putRows(w, {{"START_CMD", "S6F11", "", "10", "", "", "1", ""}});
                 w->EDT_rmsg->setText("EVENT");
                 DblClickCell(w->SG, 3, 1);
                 PickTreeItem(2);  // list, DATAID, CEID
             },
             {"START_CMD", "S6F11", "CEID", "10", "", "", "1", ""}},
            {"name put by a double-click", [](TformSendSche2 *w) { DblClickCell(w->SG, 1, 1); },
             {selected, "", "", "", "", "", "", ""}},
        };
        CloseAfterEachChange<TformSendSche2>(
            script, [this] { return openSequence(); }, changes,
            [this](int n) { return env_.home->File("case" + std::to_string(n) + ".SCH"); },
            [](TformSendSche2 *w) { return rowTexts(w, 1); });
        if (QTest::currentTestFailed())
            return;

        const std::string kept = env_.home->File("kept.SCH");
        struct Clear {
            const char *name;
            std::function<void(TformSendSche2 *)> act;
        } clears[] = {
            {"saved",
             [&](TformSendSche2 *w) {
                 script.File(DialogRequest::SaveFile, kept);
                 w->menuSaveClick();
             }},
            {"loaded",
             [&](TformSendSche2 *w) {
                 script.Button(mrNo);  // the typed row dropped
                 script.File(DialogRequest::OpenFile, kept);
                 w->menuOpenClick();
             }},
            {"cleared",
             [&](TformSendSche2 *w) {
                 script.Button(mrYes);
                 script.Button(mrNo);
                 w->BTN_resetClick();
             }},
        };
        for (const Clear &c : clears) {
            TformSendSche2 *w = openSequence();
            QVERIFY2(w, c.name);
            type(w);
            c.act(w);
            QVERIFY2(script.AllAnswered(), c.name);
            QPointer<TformSendSche2> alive = w;
            size_t seen = script.asked.size();
            w->close();  // an unscripted question fails the test
            WaitServing(20);
            QVERIFY2(alive.isNull(), c.name);
            QCOMPARE(script.asked.size(), seen);
        }
        QCOMPARE(ReadLines(kept), std::vector<std::string>{"STATUS_REQ,,,,,,,"});

        // Their windows gone, the panels close without a question and are
        // freed (the fixture's cleanup frees no panel).
        const QPointer<TformPanel> host = host_, equip = equip_;
        const size_t seen = script.asked.size();
        host_->close();
        equip_->close();
        host_ = equip_ = nullptr;
        QVERIFY(WaitUntil([&] { return !host && !equip; }, 5000));
        QCOMPARE(script.asked.size(), seen);
    }

    // Typed rows are not lost to "開く", "開きなおす" or "ﾘｾｯﾄ": the save
    // question comes first (Yes, Yes whose save fails or is cancelled, No,
    // Cancel). A save that fails leaves the list untitled, so closing asks
    // for a file again. A file that cannot be read (missing, a folder, a
    // named pipe, which is never opened) or has more rows than the list,
    // or a Save As that cannot be written, leaves name and rows, and
    // "保存" writes to the file the list came from.
    void replacingAsksForChangedRows() {
        DialogScript script;
        start(script, false);
        const std::string other = env_.home->File("other.SCH");
        WriteFile(other, "ARE_YOU_THERE,,,,,,1,\r\n");
        const std::function<void(TformSendSche2 *)> type = [](TformSendSche2 *w) {
            QVERIFY(TypeIntoCell(w->SG, 1, 1, "STATUS_REQ"));
        };
        const std::function<std::vector<std::string>(TformSendSche2 *)> row1 = [](TformSendSche2 *w) {
            return rowTexts(w, 1);
        };
        ReplaceAfterChange<TformSendSche2>(
            script, [this] { return openSequence(); }, type, row1, other,
            {"ARE_YOU_THERE", "", "", "", "", "", "1", ""},
            [this](int n) { return env_.home->File("case" + std::to_string(n) + ".SCH"); });
        if (QTest::currentTestFailed())
            return;

        TformSendSche2 *w = openSequence();
        QVERIFY(w);
        type(w);
        CloseAfterFailedSave<TformSendSche2>(script, w, env_.home->File("closing.SCH"), row1);
        if (QTest::currentTestFailed())
            return;

        w = openSequence();
        QVERIFY(w);
        const std::string named = env_.home->File("named.SCH");
        WriteFile(named, "START_CMD,,,,,,2,first\r\n");
        // A file with a row past the list's 1023.
        std::string rows;
        for (int r = 1; r < TformSendSche2::kRows; r++)
            rows += "M" + std::to_string(r) + ",,,,,,1,\r\n";
        const std::string longer = env_.home->File("longer.SCH");
        WriteFile(longer, rows + "M1024,,,,,,1,\r\n");
        std::vector<UnreadFile> unread =
            MissingAndFolder(env_.home->File("missing.SCH"), env_.home->File("folder.SCH"));
        tvx_test::FifoGuard pipe(env_.home->File("pipe.SCH"));
        QVERIFY(pipe.Made());
        unread.push_back(UnreadPipe(pipe));
        unread.push_back({longer, "File : " + longer + " は 1023 行を超えるため開くことができません。"});
        FailuresKeepTheFile<TformSendSche2>(script, w, named, unread, type, row1);
        QCOMPARE(ToSjis(w->EDT_file->text()), named);

        // 1023 rows and blank lines after them: nothing past the list, the
        // file is taken.
        const std::string full = env_.home->File("full.SCH");
        WriteFile(full, rows + "\r\n \r\n");
        script.File(DialogRequest::OpenFile, full);
        w->menuOpenClick();
        QVERIFY(script.AllAnswered());
        QCOMPARE(w->Doc->Name(), full);
        QCOMPARE(rowTexts(w, TformSendSche2::kRows - 1), (std::vector<std::string>{"M1023", "", "", "", "", "", "1", ""}));
    }

    // Saving with gaps and reading back, the older one-field lines, a
    // missing file, failed writes, extensions and the history.
    void filesAndHistory() {
        DialogScript script;
        start(script, false);
        TformSendSche2 *w = openSequence();
        QVERIFY(w);
        QCOMPARE(w->Doc->HistPath, formMain->HomeDir + "\\man_hist.his");
        putRows(w, {{" ARE_YOU_THERE ", "", "", "", "", "", "", "first"}});
        putRows(w, {{"START_CMD", "S6F11", "CEID", "10", "DATAID", "7", "1", "after 10, then go"}}, 4);
        putRows(w, {{"$goto", "1", "", "", "", "", "", ""}}, 9);
        w->SG->SetCell(7, 6, "5");  // no message: kept in its row
        std::string file = env_.home->File("seq.SCH");
        // The note's blank after its comma would not come back.
        script.Button(mrOk);
        QCOMPARE(w->SaveSchFile(file), -1);
        QCOMPARE(script.Messages().back(),
                 std::string("順番-4 のCLM-8は保存できません。読み込むと \"after 10,then go\" になります。"));
        QVERIFY(!QFile::exists(QString::fromStdString(file)));
        w->SG->SetCell(8, 4, "after 10,then go");
        QCOMPARE(w->SaveSchFile(file), 0);
        QCOMPARE(ReadFile(file), std::string("ARE_YOU_THERE,,,,,,,first\r\n"
                                             ",,,,,,,\r\n,,,,,,,\r\n"
                                             "START_CMD,S6F11,CEID,10,DATAID,7,1,after 10,then go\r\n"
                                             ",,,,,,,\r\n,,,,,,5,\r\n,,,,,,,\r\n,,,,,,,\r\n"
                                             "$goto,1,,,,,,\r\n"));
        QCOMPARE(w->Doc->History[0], file);
        w->ResetGrid();
        QCOMPARE(w->LoadSchFile(file), 0);
        const std::vector<std::string> blank(8, "");
        QCOMPARE(gridRows(w), (std::vector<std::vector<std::string>>{
                                  {"ARE_YOU_THERE", "", "", "", "", "", "0", "first"},
                                  blank,
                                  blank,
                                  {"START_CMD", "S6F11", "CEID", "10", "DATAID", "7", "1", "after 10,then go"},
                                  blank,
                                  {"", "", "", "", "", "", "5", ""},
                                  blank,
                                  blank,
                                  {"$goto", "1", "", "", "", "", "0", ""},
                              }));

        // File lines as the loader reads them.
        struct {
            const char *line;
            std::vector<std::string> row;
        } lines[] = {
            {"S1F1", {"S1F1", "", "", "", "", "", "0", ""}},
            {"S1F1//hello::3", {"S1F1", "", "", "", "", "", "3", "hello"}},
            {" A , S6F11 , CEID , 5 ,,, 2 , n ", {"A", "S6F11", "CEID", "5", "", "", "2", "n"}},
            {"A,,,,,,", {"A", "", "", "", "", "", "0", ""}},
        };
        for (const auto &l : lines) {
            WriteFile(env_.home->File("one.sch"), std::string(l.line) + "\r\n");
            QCOMPARE(w->LoadSchFile(env_.home->File("one.sch")), 0);
            QCOMPARE(rowTexts(w, 1), l.row);
            QCOMPARE(w->CellText(1, 2), std::string());
        }

        // A comma in a column before the note would move the columns after it.
        w->ResetGrid();
        putRows(w, {{"A", "S6F11", "TXT", "x,y", "", "", "0", ""}});
        std::string before = ReadFile(file);
        script.Button(mrOk);
        QCOMPARE(w->SaveSchFile(file), -1);
        QCOMPARE(script.Messages().back(), std::string("順番-1 のCLM-4に \",\" は使えません。"));
        QCOMPARE(ReadFile(file), before);

        // A missing file; a file that cannot be written: a box, no history entry.
        std::vector<std::string> hist(w->Doc->History.begin(), w->Doc->History.begin() + w->Doc->HistCount);
        script.Button(mrOk);
        QCOMPARE(w->LoadSchFile(env_.home->File("none.sch")), -1);
        QCOMPARE(script.Messages().back(), "File : " + env_.home->File("none.sch") + "を開くことができません。");
        QCOMPARE(w->CellText(4, 1), std::string("x,y"));  // the grid is kept
        std::string bad = env_.home->File("no/such/dir/x.sch");
        w->SG->SetCell(4, 1, "xy");
        script.Button(mrOk);
        QCOMPARE(w->SaveSchFile(bad), -1);
        QCOMPARE(script.Messages().back(), SaveFailedBox(bad, kNoFolderReason));
        QCOMPARE(std::vector<std::string>(w->Doc->History.begin(), w->Doc->History.begin() + w->Doc->HistCount), hist);

        // Save as: ".sch" added only when the name part has no extension.
        QDir(QString::fromStdString(env_.home->Path())).mkpath("v1.0");
        struct {
            std::string chosen, saved;
        } names[] = {
            {env_.home->File("v1.0/plain"), env_.home->File("v1.0/plain.sch")},
            {env_.home->File("v1.0/kept.SCH"), env_.home->File("v1.0/kept.SCH")},
            {env_.home->File("v1.0/two.txt"), env_.home->File("v1.0/two.txt")},
        };
        for (const auto &n : names) {
            script.File(DialogRequest::SaveFile, n.chosen);
            w->menuSaveAsClick();
            QCOMPARE(ToSjis(w->EDT_file->text()), n.saved);
            QVERIFY(QFile::exists(QString::fromStdString(n.saved)));
            QCOMPARE(w->Doc->History[0], n.saved);
        }
        // Save goes to the name in the box.
        w->SG->SetCell(1, 2, "B");
        w->menuSaveClick();
        QCOMPARE(ReadLines(names[2].saved).size(), (size_t)2);

        // The history: newest first, one entry per file without regard to
        // case, the previous newest kept, 15 lines at most; a name is merged
        // with the first 14 old entries.
        WriteFile(formMain->HomeDir + "/man_hist.his", "");
        w->Doc->LoadHistory();
        QCOMPARE(w->Doc->HistCount, 0);
        script.Button(mrOk);
        w->menuReopenClick();
        QCOMPARE(script.Messages().back(), std::string("既に開いたﾌｧｲﾙの履歴がありません。"));
        for (int i = 0; i < 20; i++)
            w->Doc->AddHistory("f" + std::to_string(i) + ".sch");
        QCOMPARE(w->Doc->HistCount, 15);
        QCOMPARE(w->Doc->History[0], std::string("f19.sch"));
        QCOMPARE(w->Doc->History[1], std::string("f18.sch"));
        QCOMPARE(w->Doc->History[14], std::string("f5.sch"));
        w->Doc->AddHistory("F10.SCH");
        QCOMPARE(w->Doc->History[0], std::string("F10.SCH"));
        QCOMPARE(w->Doc->History[1], std::string("f19.sch"));
        for (int i = 1; i < w->Doc->HistCount; i++)
            QVERIFY(!SameNoCase(w->Doc->History[i].c_str(), "f10.sch"));
        // f10 was among the 14: f5, the fifteenth, is not taken.
        QCOMPARE(w->Doc->HistCount, 14);
        QCOMPARE(w->Doc->History[13], std::string("f6.sch"));
        std::vector<std::string> onDisk = ReadLines(formMain->HomeDir + "/man_hist.his");
        QCOMPARE(onDisk.size(), (size_t)14);
        QCOMPARE(onDisk[0], std::string("F10.SCH"));
        QCOMPARE(onDisk[13], std::string("f6.sch"));
        QCOMPARE(w->Doc->LoadHistory(), 14);

        // Reopen through the history picker.
        w->Doc->AddHistory(file);
        script.Form([](TformBase *f) {
            TformHist *h = dynamic_cast<TformHist *>(f);
            QVERIFY(h);
            QCOMPARE(h->Caption(), std::string("Auto Sequence Test File"));
            QCOMPARE(h->Count, 15);
            h->ListBox1->setCurrentRow(0);
            h->BTN__okClick();
        });
        w->menuReopenClick();
        QCOMPARE(ToSjis(w->EDT_file->text()), file);
        QCOMPARE(w->CellText(1, 4), std::string("START_CMD"));
        QVERIFY(script.AllAnswered());
    }

    // Long names show whole: a column widens to the texts put into it, by
    // hand or from a file, in the grid's font; a wider window keeps them.
    void namesShowWhole() {
        DialogScript script;
        start(script, false);
        TformSendSche2 *w = openSequence();
        QVERIFY(w);
        const std::string longName = "ARE_YOU_THERE_WITH_A_RATHER_LONG_MESSAGE_NAME_40";
        const std::string longItem = "A_LONG_DATA_ITEM_NAME_OF_THE_TRIGGER";
        putRows(w, {{"ARE_YOU_THERE", "S6F11", longItem.c_str(), "1", "", "", "0", ""}});
        w->SG->SetCell(1, 2, longName);
        for (int c = 1; c <= 8; c++)
            QVERIFY2(ClippedCells(w->SG, c).empty(), std::to_string(c).c_str());

        std::string file = env_.home->File("long.SCH");
        WriteFile(file, "X,,,,,,0,\r\n" + longName + "_2,S6F11," + longItem + "_2,1,,,0,\r\n");
        w->ResetGrid();
        QCOMPARE(w->LoadSchFile(file), 0);
        QCOMPARE(w->CellText(1, 2), longName + "_2");
        for (int c = 1; c <= 8; c++)
            QVERIFY2(ClippedCells(w->SG, c).empty(), std::to_string(c).c_str());
        w->resize(w->width() + 200, w->height());
        WaitServing(20);
        for (int c = 1; c <= 8; c++)
            QVERIFY2(ClippedCells(w->SG, c).empty(), std::to_string(c).c_str());
        PanelHome::Shot({host_, w}, "sequence_names.png");
        QVERIFY(script.AllAnswered());
    }

    // Tables saved through "新規保存(&N)" and opened again through
    // "開く(&O)": what the file carries comes back cell for cell, blank rows
    // in place (a "$goto" still reaches its row); a cell it cannot carry is
    // refused with a box naming its row and column, and nothing is written.
    void tablesRoundTrip() {
        DialogScript script;
        start(script, false);
        TformSendSche2 *w = openSequence();
        QVERIFY(w);
        auto saveAs = [&](const std::string &path, bool refused = false) {
            SaveAsThroughMenu(script, path, refused, [&] { w->menuSaveAsClick(); });
        };
        auto reopen = [&](const std::string &path) {
            script.File(DialogRequest::OpenFile, path);
            w->menuOpenClick();
        };

        putRows(w, {{"A", "", "", "", "", "", "2", "a,b"},
                    {"", "", "", "", "", "", "", ""},
                    {"B", "S6F11", "CEID", "\"1,0\"", "DATAID", "+7", "", "say \"hi"},
                    {"$goto", "3", "", "", "", "", "", "C:\\tmp\\"},
                    {"", "", "", "", "", "", "", "a note alone"},
                    {" 表 ", "", "", "", "", "", " 1 ", "表\\"}});
        std::string good = env_.home->File("good.SCH");
        saveAs(good);
        QCOMPARE(ReadLines(good).size(), (size_t)6);
        w->ResetGrid();
        reopen(good);
        const std::vector<std::string> blank(8, "");
        QCOMPARE(gridRows(w), (std::vector<std::vector<std::string>>{
                                  {"A", "", "", "", "", "", "2", "a,b"},
                                  blank,
                                  {"B", "S6F11", "CEID", "\"1,0\"", "DATAID", "+7", "0", "say \"hi"},
                                  {"$goto", "3", "", "", "", "", "0", "C:\\tmp\\"},
                                  {"", "", "", "", "", "", "", "a note alone"},
                                  {"表", "", "", "", "", "", "1", "表\\"},
                              }));
        // A first row without a message, blank or with a note alone: every
        // row keeps its cells and its place.
        const std::vector<std::vector<Row>> firstBlank = {
            {{"", "", "", "", "", "", "", ""},
             {"A", "S6F11", "CEID", "10", "", "", "1", "n"},
             {"$goto", "2", "", "", "", "", "", ""}},
            {{"", "", "", "", "", "", "", "the title"},
             {"", "", "", "", "", "", "", ""},
             {"B", "", "", "", "", "", "2", ""}},
        };
        const std::vector<std::vector<std::vector<std::string>>> readBack = {
            {blank, {"A", "S6F11", "CEID", "10", "", "", "1", "n"}, {"$goto", "2", "", "", "", "", "0", ""}},
            {{"", "", "", "", "", "", "", "the title"}, blank, {"B", "", "", "", "", "", "2", ""}},
        };
        std::string first = env_.home->File("first.SCH");
        for (size_t i = 0; i < firstBlank.size(); i++) {
            w->ResetGrid();
            putRows(w, firstBlank[i]);
            saveAs(first);
            QCOMPARE(ReadLines(first).size(), firstBlank[i].size());
            w->ResetGrid();
            reopen(first);
            QCOMPARE(gridRows(w), readBack[i]);
        }
        w->ResetGrid();
        reopen(good);

        // The goto still jumps to B.
        w->SelectRow(4);
        QCOMPARE(w->FollowGoto(false), 0);
        QCOMPARE(w->CurRow, 3);
        QCOMPARE(w->CellText(1, w->CurRow), std::string("B"));

        struct Refused {
            const char *name;
            Row row;  // put on row 3, after a message and a blank row
            int col;
            std::string message;
        } refused[] = {
            {"comma", {"B", "S6F11", "TXT", "x,y", "", "", "0", ""}, 4, "順番-3 のCLM-4に \",\" は使えません。"},
            {"blank beside a comma in the note", {"B", "", "", "", "", "", "1", "after 10, then go"}, 8,
             "順番-3 のCLM-8は保存できません。読み込むと \"after 10,then go\" になります。"},
            {"odd quote", {"B", "S6F11", "\"CEID", "5", "", "", "1", "n"}, 3,
             "順番-3 のCLM-3は保存できません。読み込むと \"\"CEID,5,,,1,n\" になります。"},
            {"trailing backslash", {"B", "S6F11", "X", "C:\\tmp\\", "", "", "1", ""}, 4,
             "順番-3 のCLM-4は保存できません。読み込むと \"C:\\tmp\\,\" になります。"},
            {"leading plus", {"+B", "", "", "", "", "", "1", ""}, 1,
             "順番-3 のCLM-1は保存できません。読み込むと \"0\" になります。"},
            {"plus after a parenthesis", {"B", "S6F11", "(x", "+1", "", "", "1", ""}, 4,
             "順番-3 のCLM-4は保存できません。読み込むと \"0\" になります。"},
        };
        std::string kept = env_.home->File("kept.SCH");
        for (const Refused &c : refused) {
            w->ResetGrid();
            putRows(w, {{"A", "", "", "", "", "", "1", ""}, {"", "", "", "", "", "", "", ""}, c.row});
            WriteFile(kept, "keep\r\n");
            std::vector<std::string> hist(w->Doc->History.begin(), w->Doc->History.begin() + w->Doc->HistCount);
            saveAs(kept, true);
            QVERIFY2(script.AllAnswered(), c.name);
            QCOMPARE(script.Messages().back(), c.message);
            QCOMPARE(ReadFile(kept), std::string("keep\r\n"));
            QCOMPARE(std::vector<std::string>(w->Doc->History.begin(), w->Doc->History.begin() + w->Doc->HistCount), hist);
            QCOMPARE(w->CurRow, 3);
            QCOMPARE(w->CurCol, c.col);
        }

        // Cells of the awkward characters at random: each table is saved
        // and reads back the same, or is refused leaving the file as it was.
        std::mt19937 rng(40);
        int saved = 0, refusals = 0;
        RandomRoundTrips(
            script, env_.home->File("fuzz.SCH"), 300,
            [&] {
                w->ResetGrid();
                std::vector<std::vector<std::string>> want((size_t)(1 + rng() % 3));
                for (size_t r = 0; r < want.size(); r++) {
                    for (int c = 1; c <= 8; c++) {
                        std::string t = rng() % 2 ? AwkwardCell(rng) : std::string();
                        w->SG->SetCell(c, (int)r + 1, t);
                        want[r].push_back(TrimBlanks(t));
                    }
                    if (!want[r][0].empty() && want[r][6].empty())
                        want[r][6] = "0";  // the loader's delay of a message row
                }
                return want;
            },
            [&](const std::string &f) { return w->SaveSchFile(f); },
            [&](const std::string &f) { return w->LoadSchFile(f); }, [&](int r) { return rowTexts(w, r); }, saved,
            refusals);
        QVERIFY2(saved > 20 && refusals > 20, (std::to_string(saved) + " saved").c_str());
    }

    // The run: S1F1 with no trigger, S2F41 on S6F11 with CEID 10
    // after 1 s, then back to row 1; saved, reopened from the history and
    // run again; a closed window's trigger reaches no window.
    void runWithTrigger() {
        DialogScript script;
        start(script, true);
        TformSendSche2 *w = openSequence();
        QVERIFY(w);
        QVERIFY(WaitUntil([&] { return w->BTN_cont->isEnabled(); }, 2000));
        putRows(w, {{"ARE_YOU_THERE", "", "", "", "", "", "", ""},
                    {"START_CMD", "S6F11", "CEID", "10", "", "", "1", ""},
                    {"$goto", "1", "", "", "", "", "", ""}});
        const std::string s1f1 = "       <-2- S1F1", s2f41 = "       <-2- S2F41";

        w->SelectRow(1);
        w->BTN_cont->click();
        QCOMPARE(w->RunFlag, 1);
        QVERIFY(!w->BTN_Single->isEnabled() && !w->BTN_next->isEnabled());
        qint64 first = untilEquipHas(s1f1, 1, 5000);
        QVERIFY2(first >= 450, std::to_string(first).c_str());  // half a second at least
        QVERIFY(WaitUntil([&] { return w->TriggerWaiting; }, 2000));
        QCOMPARE(w->CurRow, 2);
        QCOMPARE(w->CellText(7, 1), std::string("0"));  // the empty delay was written

        // CEID 11 is not the trigger; CEID 10 is, and the row goes a second later.
        equipSends("EV11");
        QVERIFY(WaitUntil([&] { return HasLine(host_->LB1, "       <-1- S6F11"); }, 5000));
        QTest::qWait(1300);
        QCOMPARE(countLines(equip_->LB1, s2f41), 0);
        QVERIFY(w->TriggerWaiting);
        equipSends("EV10");
        qint64 after = untilEquipHas(s2f41, 1, 5000);
        QVERIFY2(after >= 850, std::to_string(after).c_str());
        // The goto row waits its half second, then row 1 again.
        QVERIFY(untilEquipHas(s1f1, 2, 5000) >= 0);
        QVERIFY(WaitUntil([&] { return w->TriggerWaiting && w->CurRow == 2; }, 3000));
        // Stopped by the same button: nothing more goes out. The button
        // follows the panel's Send button, which is off while the host's
        // unit is between two send requests.
        QVERIFY(WaitUntil([&] { return w->BTN_cont->isEnabled(); }, 3000));
        w->BTN_cont->click();
        QCOMPARE(w->RunFlag, 0);
        QVERIFY(WaitUntil([&] { return w->BTN_Single->isEnabled(); }, 2000));
        equipSends("EV10");
        QTest::qWait(1500);
        QCOMPARE(countLines(equip_->LB1, s2f41), 1);

        // Saved, closed, reopened, picked from the history: same grid, same run.
        std::string file = env_.home->File("run.SCH");
        script.File(DialogRequest::SaveFile, file);
        w->menuSaveClick();
        std::vector<std::vector<std::string>> saved = gridRows(w);
        QPointer<TformSendSche2> gone(w);
        w->close();
        QVERIFY(WaitUntil([&] { return gone.isNull(); }, 2000));
        w = openSequence();
        QVERIFY(w);
        script.Form([](TformBase *f) {
            TformHist *h = dynamic_cast<TformHist *>(f);
            h->ListBox1->setCurrentRow(0);
            h->BTN__okClick();
        });
        w->menuReopenClick();
        QCOMPARE(gridRows(w), saved);
        QVERIFY(WaitUntil([&] { return w->BTN_cont->isEnabled(); }, 2000));
        w->SelectRow(1);
        w->BTN_cont->click();
        QVERIFY(untilEquipHas(s1f1, 3, 5000) >= 0);
        QVERIFY(WaitUntil([&] { return w->TriggerWaiting; }, 2000));

        // Closed while its trigger is armed: the engine keeps the trigger,
        // its notice goes to a window that is gone and is dropped.
        tvx_hwnd old = w->Handle();
        gone = w;
        w->close();
        QVERIFY(WaitUntil([&] { return gone.isNull(); }, 2000));
        QCOMPARE((int)plat_send(old, WM_TRIGGER_MET, 0, 0), 0);
        int received = countLines(host_->LB1, "       <-1- S6F11");
        equipSends("EV10");
        QVERIFY(WaitUntil([&] { return countLines(host_->LB1, "       <-1- S6F11") > received; }, 5000));
        QTest::qWait(1300);
        QCOMPARE(countLines(equip_->LB1, s2f41), 1);
        QVERIFY(formInfo->TestWindow(0, ToolKind::Sequence) == nullptr);
        QVERIFY(script.AllAnswered());
    }

    // The run buttons follow the panel's Send button; stepping by hand.
    void buttonsAndSingleSend() {
        DialogScript script;
        start(script, true);
        TformSendSche2 *w = openSequence();
        QVERIFY(w);
        QVERIFY(WaitUntil([&] { return w->BTN_cont->isEnabled() && w->BTN_Single->isEnabled(); }, 2000));
        putRows(w, {{"STATUS_REQ", "", "", "", "", "", "", ""},
                    {"$goto", "4", "", "", "", "", "", ""},
                    {"", "", "", "", "", "", "", ""},
                    {"ARE_YOU_THERE", "", "", "", "", "", "", ""}});
        w->SelectRow(1);
        w->BTN_Single->click();
        QVERIFY(untilEquipHas("       <-2- S1F3", 1, 5000) >= 0);
        QCOMPARE(w->CurRow, 1);
        QVERIFY(WaitUntil([&] { return host_->PendingSend != nullptr; }, 3000));
        w->BTN_next->click();  // the goto row: one beep, nothing sent
        QCOMPARE(w->CurRow, 2);
        w->BTN_next->click();  // follows it: row 4 sent
        QVERIFY(untilEquipHas("       <-2- S1F1", 1, 5000) >= 0);
        QCOMPARE(w->CurRow, 4);

        // A run that reaches an empty row ends with the box.
        QVERIFY(WaitUntil([&] { return host_->PendingSend != nullptr; }, 3000));
        w->SelectRow(4);
        script.Button(mrOk);
        w->BTN_cont->click();
        QVERIFY(untilEquipHas("       <-2- S1F1", 2, 5000) >= 0);
        QVERIFY(WaitUntil([&] { return w->RunFlag == 0; }, 3000));
        QCOMPARE(script.Messages().back(), std::string("終端に達しました。"));

        // A run on an empty row, and one with a bad goto.
        w->SelectRow(3);
        script.Button(mrOk);
        w->BTN_cont->click();
        QCOMPARE(script.Messages().back(), std::string("No message specified"));
        w->SG->SetCell(2, 2, "1024");
        w->SelectRow(2);
        script.Button(mrOk);
        w->BTN_cont->click();
        QVERIFY(WaitUntil([&] { return w->RunFlag == 0; }, 3000));
        QCOMPARE(script.Messages().back(), std::string("Step-2 command parameter error"));
        // A trigger the engine refuses.
        putRows(w, {{"STATUS_REQ", "S6", "", "", "", "", "", ""}}, 5);
        w->SelectRow(5);
        script.Button(mrOk);
        w->BTN_cont->click();
        QCOMPARE(script.Messages().back(), std::string("ﾄﾘｶﾞｰ条件設定が間違っています。"));
        QCOMPARE(w->RunFlag, 0);

        // The link goes down: the panel's Send button, and with it the
        // three run buttons, go off.
        equip_->menuStopClick();
        QVERIFY(WaitUntil([&] { return !host_->BTN_send->isEnabled(); }, 5000));
        QVERIFY(WaitUntil([&] { return !w->BTN_cont->isEnabled() && !w->BTN_Single->isEnabled() &&
                                       !w->BTN_next->isEnabled(); }, 700));
        QVERIFY(script.AllAnswered());
    }
};

QTEST_MAIN(SequenceTest)
#include "sequence_test.moc"
