// The scenario test window in a started program: steps written into its
// grid, stored in and read from scenario files, run step by step and
// continuously against the host project of panel slot 0 while our
// equipment project in slot 1 answers over a loopback HSMS link; the step
// dialogs and the search window. Each function runs in a process of its
// own (scenario_test.functions).
#include "grid_cells.h"
#include "gui_test_util.h"
#include "panel_fixture.h"
#include "s_info.h"
#include "s_lib.h"
#include "s_main.h"
#include "s_panel.h"
#include "s_hist.h"
#include "s_mgitem.h"
#include "s_msgdef.h"
#include "s_msgvar.h"
#include "s_mtrset.h"
#include "s_strin.h"
#include "s_varset.h"
#include "s_sche3.h"
#include "s_search.h"
#include "s_sexpr.h"
#include "s_sfile.h"
#include "s_sfmt.h"
#include "s_slabel.h"
#include "s_smexpr.h"
#include "s_steptext.h"
#include "size_limit.h"
#include "strgrid.h"
#include "tool_fixture.h"
#include "tvxcomm.h"
#include "tvxcore.h"
#include "tvxexec.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QTreeWidget>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include <string>
#include <vector>

using namespace guitest;

namespace {

const char *const kMessages =
    "ARE_YOU_THERE S1F1 W\n\\\n"
    "ON_LINE_DATA S1F2 E\n<L\n>\n\\\n"
    "STATUS_REQ S1F3 W\n<L\n>\n\\\n"
    "STATUS_DATA S1F4 E\n<L\n  <U4[4] SV = 1>\n>\n\\\n";

// The host: two PU-local integers for the steps, its channel kept open.
const char *const kHostProgram =
    "DEF_PU  main, \"host\", @error\n"
    "DEF_VAR @n, INT32, 1, \"0\"\n"
    "DEF_VAR @m, INT32, 1, \"0\"\n"
    "DEF_VAR s, STRING, 1, \"\"\n"
    "OPEN 1\n"
    "LABEL hold\n"
    "DELAY 10\n"
    "GOTO hold\n";

// The equipment answers every S1F3 with STATUS_DATA (same system bytes).
const char *const kEquipProgram =
    "DEF_PU  main, \"equipment\", @error\n"
    "DEF_VAR fn, INT32, 1, \"0\"\n"
    "DEF_VAR sb, UINT32, 1, \"0\"\n"
    "OPEN 2\n"
    "LABEL loop\n"
    "RECEIVE 2, @rmsg\n"
    "GET_FUNCTION @rmsg, fn\n"
    "IF fn, =, 3\n"
    "  GET_SYBT @rmsg, sb\n"
    "  SET_MSG @smsg, STATUS_DATA\n"
    "  PUT_SYBT @smsg, sb\n"
    "  SEND 2, @smsg\n"
    "ENDIF\n"
    "GOTO loop\n";

struct Row {
    const char *label, *cmd, *p1, *p2, *comment;
};

void putRows(TformSendSche3 *w, const std::vector<Row> &rows, int first = 1) {
    int r = first;
    for (const Row &x : rows) {
        w->SG->SetCell(1, r, x.label);
        w->SG->SetCell(2, r, x.cmd);
        w->SG->SetCell(3, r, x.p1);
        w->SG->SetCell(4, r, x.p2);
        w->SG->SetCell(5, r, x.comment);
        r++;
    }
}

std::vector<std::string> rowTexts(TformSendSche3 *w, int row) {
    std::vector<std::string> out;
    for (int c = 1; c <= 5; c++)
        out.push_back(w->SG->Cell(c, row));
    return out;
}

std::vector<std::string> memoLines(TformPanel *p) {
    std::vector<std::string> out;
    for (QTextBlock b = p->MEMO->document()->begin(); b.isValid(); b = b.next())
        out.push_back(ToSjis(b.text()));
    return out;
}

bool hasLine(const std::vector<std::string> &lines, const std::string &line) {
    for (const std::string &l : lines)
        if (l == line)
            return true;
    return false;
}

// The lines of text that contain what, in order.
std::vector<std::string> linesWith(const std::string &text, const std::string &what) {
    std::vector<std::string> out;
    size_t at = 0;
    while ((at = text.find(what, at)) != std::string::npos) {
        size_t b = text.rfind('\n', at);
        b = b == std::string::npos ? 0 : b + 1;
        size_t e = text.find_first_of("\r\n", at);
        out.push_back(text.substr(b, e - b));
        at = e == std::string::npos ? text.size() : e;
    }
    return out;
}

// Drives a message picker: double-clicks the first line of any of its
// lists whose text holds what; a failure when none does.
void pickLine(TformBase *f, const char *what) {
    TformMsgPicker *d = dynamic_cast<TformMsgPicker *>(f);
    QVERIFY2(d, what);
    for (int k = 0; k < 3; k++)
        for (int i = 0; d->List[k] && i < d->List[k]->count(); i++)
            if (d->List[k]->item(i)->text().contains(QString::fromUtf8(what))) {
                d->List[k]->setCurrentRow(i);
                d->ListDblClick(k);
                return;
            }
    QFAIL((std::string(what) + " not offered").c_str());
}

// The same in the defined-message picker after its side combo switched to
// side (0 host, 1 equipment, 2 both).
void pickOnSide(TformBase *f, int side, const char *what) {
    TformMsgDef *d = dynamic_cast<TformMsgDef *>(f);
    QVERIFY2(d, what);
    d->cbSide->setCurrentIndex(side);
    d->cbSideClick();
    pickLine(f, what);
}

}  // namespace

class ScenarioTest : public QObject {
    Q_OBJECT
    PanelHome env_;
    TformPanel *host_ = nullptr;
    TformPanel *equip_ = nullptr;

    // The program started, host and equipment opened; with run, both run
    // and are linked.
    void startLinked(DialogScript &script, bool run = true) {
        int port = (int)FreePort();
        QVERIFY(env_.Start(script, PanelHome::LoopbackCommDef(port)));
        host_ = env_.OpenPanel(0, env_.WriteProject("host", 0, kHostProgram, "AUTO", kMessages));
        equip_ = env_.OpenPanel(1, env_.WriteProject("equip", 1, kEquipProgram, "AUTO", kMessages));
        QVERIFY(host_ && equip_);
        if (!run)
            return;
        host_->menuMemoOnOff->setChecked(true);
        host_->menuRunClick();
        equip_->menuRunClick();
        QVERIFY(WaitUntil([] {
                    int f1 = 0, s1 = 0, f2 = 0, s2 = 0;
                    TVX_get_ch_info(1, &f1, &s1);
                    TVX_get_ch_info(2, &f2, &s2);
                    return (f1 & 64) && s1 == 3 && (f2 & 64) && s2 == 3;
                }, 15000));
    }

    // As the panel's menu "ｼﾅﾘｵﾃｽﾄ(&S)" opens it (the host's panel unless
    // another is given).
    TformSendSche3 *openScenario(TformPanel *panel = nullptr) {
        TformPanel *p = panel ? panel : host_;
        if (!p->menuSeq2->isEnabled())
            return nullptr;
        p->menuSeq2->trigger();
        WaitServing(20);
        return dynamic_cast<TformSendSche3 *>(formInfo->TestWindow(p->PrjId, ToolKind::Scenario));
    }

    std::string seqFile(const std::string &name) { return env_.home->File(name); }

private slots:
    void init() { env_.Init(); }
    void cleanup() { env_.Cleanup(); }

    // Escapes, Shift-JIS aware search and unescape, and the format split.
    void textHelpers() {
        const std::string hyo = "表";  // second byte 0x5C
        QCOMPARE((unsigned char)hyo[1], (unsigned char)0x5C);
        struct {
            std::string stored, read;
        } unescape[] = {
            {"a\\s b", "a, b"},
            {"\\S\\s", ",,"},
            {hyo + "s", hyo + "s"},               // "\" of 表 starts no escape
            {hyo + "\\s", hyo + ","},
            {"x\\", "x\\"},
            {"\\t", "\\t"},
        };
        for (const auto &c : unescape)
            QCOMPARE(SeqUnescape(c.stored), c.read);
        QCOMPARE(SeqEscape("a, b,"), std::string("a\\s b\\s"));
        QCOMPARE(SeqUnescape(SeqEscape("n=%d, m=" + hyo + ",")), "n=%d, m=" + hyo + ",");

        struct {
            std::string text, needle;
            size_t at;
        } finds[] = {
            {hyo, "\\", std::string::npos},
            {"a" + hyo + "\\", "\\", 3},
            {"S1F3", "s1f3", std::string::npos},
            {"xS1F3", "S1F3", 1},
            {"abc", "", 0},
        };
        for (const auto &c : finds)
            QCOMPARE(SjisFind(c.text, c.needle), c.at);

        struct {
            std::string text, format, list;
        } splits[] = {
            {"\"n=%d\",@n", "\"n=%d\"", "@n"},
            {"\"n=%d\" , @n, @m", "\"n=%d\"", " @n, @m"},
            {"@s", "\"\"", "@s"},
            {"  @a, @b ", "\"\"", "@a, @b"},
            {"\"open", "\"\"", ""},
            {"\"\",@s", "\"\"", "@s"},
        };
        for (const auto &c : splits) {
            std::string f, l;
            SplitFormat(c.text, f, l);
            QCOMPARE(f, c.format);
            QCOMPARE(l, c.list);
        }
    }

    // Saving and loading: escapes, dropped tail rows, the backup, a backup
    // that cannot be made, history order and the reopen picker.
    void filesAndHistory() {
        DialogScript script;
        startLinked(script, false);
        TformSendSche3 *w = openScenario();
        QVERIFY(w);
        QCOMPARE(w->Caption(), std::string("CH-1 シナリオ テスト"));
        QVERIFY(!host_->menuSeq2->isEnabled());
        QCOMPARE(formInfo->TestWindow(0, ToolKind::Scenario), (TformBase *)w);

        putRows(w, {{"top", "outlog", "\"n=%d, x\",@n", "", "a, b"},
                    {"", "set", "s = \"a,b\"", "", ""},
                    {"", "", "", "", ""},
                    {"", "format", "s", "\"%d,%d\",@n,@m", " c "},
                    {"tail", "", "", "", "only a label"}});
        std::string t1 = seqFile("t1.SEQ");
        QCOMPARE(w->SaveSeqFile(t1), 0);
        QCOMPARE(ReadLines(t1), (std::vector<std::string>{"top,outlog,\"n=%d\\s x\"\\s@n,,a\\s b",
                                                          ",set,s = \"a,b\",,",
                                                          ",,,,",
                                                          ",format,s,\"%d\\s%d\"\\s@n\\s@m, c "}));
        QCOMPARE(w->Caption(), "CH-1 シナリオ テスト - " + t1);
        QVERIFY(!w->Doc->Modified);
        // The panel's project run again makes the caption again: the file stays in it.
        host_->menuRunClick();
        QCOMPARE(w->Caption(), "CH-1 シナリオ テスト - " + t1);
        host_->menuStopClick();
        QVERIFY(WaitUntil([&] { return host_->StopPending == 0 && host_->BTN_run->isEnabled(); }, 10000));

        // Read back: escaped fields come back, a quoted comma stays.
        QCOMPARE(w->LoadSeqFile(t1), 0);
        QCOMPARE(rowTexts(w, 1), (std::vector<std::string>{"top", "outlog", "\"n=%d, x\",@n", "", "a, b"}));
        QCOMPARE(rowTexts(w, 2), (std::vector<std::string>{"", "set", "s = \"a,b\"", "", ""}));
        QCOMPARE(rowTexts(w, 4), (std::vector<std::string>{"", "format", "s", "\"%d,%d\",@n,@m", "c"}));
        QCOMPARE(w->SG->RowCount(), 4 + 50);
        QCOMPARE(w->SG->Cell(0, 53), std::string("  53"));

        // Saving over the file leaves the old contents in t1.bak, an older
        // backup replaced.
        WriteFile(seqFile("t1.bak"), "stale");
        std::string before = ReadFile(t1);
        w->SG->SetCell(5, 1, "changed");
        QCOMPARE(w->SaveSeqFile(t1), 0);
        QCOMPARE(ReadFile(seqFile("t1.bak")), before);
        QVERIFY(ReadFile(t1).find("changed") != std::string::npos);

        // A save that runs out of room part-way: a box, the file and its
        // backup as they were, the table still modified.
        const std::string saved = ReadFile(t1);
        w->SG->SetCell(5, 1, "changed twice");
        w->Doc->Modified = true;
        script.Button(mrOk);
        int result;
        {
            FileSizeLimit full(10);
            result = w->SaveSeqFile(t1);
        }
        QCOMPARE(result, -1);
        QCOMPARE(script.Messages().back(), SaveFailedBox(t1, kNoRoomReason));
        QCOMPARE(ReadFile(t1), saved);
        QCOMPARE(ReadFile(seqFile("t1.bak")), before);
        QVERIFY(!QFile::exists(QString::fromStdString(t1 + ".$$$")));
        QVERIFY(w->Doc->Modified);

        // A folder with a dot: the backup rule looks at the file name only.
        QDir(QString::fromStdString(env_.home->Path())).mkpath("v1.2");
        std::string plain = seqFile("v1.2/plain");
        WriteFile(plain, "old\r\n");
        QCOMPARE(w->SaveSeqFile(plain), 0);
        QCOMPARE(ReadFile(plain + ".bak"), std::string("old\r\n"));

        // Save as: a name without extension gets ".seq", looked for in the
        // file-name part only.
        script.File(DialogRequest::SaveFile, seqFile("v1.2/noext"));
        w->menuSaveAsClick();
        QCOMPARE(w->FileName(), seqFile("v1.2/noext.seq"));
        QVERIFY(plat_file_exists(seqFile("v1.2/noext.seq").c_str()));

        // The backup cannot be made: a box names the file, nothing is lost
        // and the table stays modified.
        QDir(QString::fromStdString(env_.home->Path())).mkpath("t2.bak/inside");
        std::string t2 = seqFile("t2.SEQ");
        WriteFile(t2, "keep\r\n");
        w->Doc->Modified = true;
        script.Button(mrOk);
        QCOMPARE(w->SaveSeqFile(t2), -1);
        QCOMPARE(script.Messages().back(), SaveFailedBox(t2, kFolderAtBackupReason));
        QCOMPARE(ReadFile(t2), std::string("keep\r\n"));
        QVERIFY(w->Doc->Modified);

        // A file that does not exist: the box, the grid untouched.
        std::string row1 = w->SG->Cell(2, 1);
        script.Button(mrOk);
        QCOMPARE(w->LoadSeqFile(seqFile("none.SEQ")), -1);
        QCOMPARE(script.Messages().back(), "File : " + seqFile("none.SEQ") + "を開くことができません。");
        QCOMPARE(w->SG->Cell(2, 1), row1);

        // Ten different files: the history keeps the nine newest; saving
        // one again moves it to the top once.
        std::vector<std::string> names;
        for (int i = 0; i < 10; i++) {
            names.push_back(seqFile("h" + std::to_string(i) + ".SEQ"));
            QCOMPARE(w->SaveSeqFile(names.back()), 0);
        }
        std::vector<std::string> want;
        for (int i = 9; i >= 1; i--)
            want.push_back(names[(size_t)i]);
        QCOMPARE(ReadLines(env_.home->File("seq_hist.his")), want);
        QCOMPARE(w->SaveSeqFile(names[5]), 0);
        QCOMPARE(w->SaveSeqFile(names[5]), 0);
        std::vector<std::string> hist = ReadLines(env_.home->File("seq_hist.his"));
        QCOMPARE(hist.front(), names[5]);
        QCOMPARE((int)std::count(hist.begin(), hist.end(), names[5]), 1);
        // The scan takes the old entries 0..7, the duplicate among them.
        QCOMPARE(hist, (std::vector<std::string>{names[5], names[9], names[8], names[7], names[6], names[4],
                                                 names[3], names[2]}));

        // Reopen: the picker offers the history; the third entry loads.
        script.Form([&](TformBase *f) {
            TformHist *h = dynamic_cast<TformHist *>(f);
            QVERIFY(h);
            QCOMPARE(h->Caption(), std::string("Scenario program file"));
            QCOMPARE(h->ListBox1->count(), 8);
            h->ListBox1->setCurrentRow(2);
            h->BTN__okClick();
        });
        w->menuReopenClick();
        QCOMPARE(w->FileName(), hist[2]);

        // Clear all: asked, grid empty, caption without the file.
        script.Button(mrYes);
        w->BTN_resetClick();
        QCOMPARE(w->SG->Cell(2, 1), std::string());
        QCOMPARE(w->Caption(), std::string("CH-1 シナリオ テスト"));
        QVERIFY(w->FileName().empty());

        // Closing with changes: Cancel keeps the window, No closes it and
        // the panel's menu item comes back.
        w->SG->SetCell(2, 1, "stop");
        w->Doc->Modified = true;
        QPointer<TformSendSche3> alive = w;
        script.Button(mrCancel);
        w->close();
        QVERIFY(alive && alive->isVisible());
        script.Button(mrNo);
        w->close();
        WaitServing(20);
        QVERIFY(!alive);
        QVERIFY(formInfo->TestWindow(0, ToolKind::Scenario) == nullptr);
        QVERIFY(host_->menuSeq2->isEnabled());
        QVERIFY(sblk_tab[0] == nullptr);

        // The panel closes with a changed table: Cancel keeps the panel and
        // the window; No closes both, the window's engine context too.
        w = openScenario();
        QVERIFY(w);
        QVERIFY(sblk_tab[0] != nullptr);
        alive = w;
        QPointer<TformPanel> panel = host_;
        w->Doc->Modified = true;
        script.Button(mrCancel);
        host_->close();
        WaitServing(20);
        QVERIFY(alive && alive->isVisible() && panel && panel->isVisible());
        script.Button(mrNo);
        host_->close();
        QVERIFY(WaitUntil([&] { return !alive && !panel; }, 3000));
        QVERIFY(sblk_tab[0] == nullptr);
        QVERIFY(formInfo->TestWindow(0, ToolKind::Scenario) == nullptr);
        QVERIFY(script.AllAnswered());
    }

    // Tables saved through "新規保存(&A)" and opened again through
    // "開く(&O)": what the file carries comes back cell for cell, blank rows
    // in place; a cell it cannot carry is refused with a box naming its row
    // and column, selected, and nothing is written.
    void tablesRoundTrip() {
        DialogScript script;
        startLinked(script, false);
        TformSendSche3 *w = openScenario();
        QVERIFY(w);
        auto saveAs = [&](const std::string &path, bool refused = false) {
            SaveAsThroughMenu(script, path, refused, [&] { w->menuSaveAsClick(); });
        };
        auto reopened = [&](const std::string &path, size_t rows) {
            script.File(DialogRequest::OpenFile, path);
            w->menuOpenClick();
            std::vector<std::vector<std::string>> out;
            for (size_t r = 1; r <= rows + 1; r++)
                out.push_back(rowTexts(w, (int)r));
            return out;
        };
        auto trimmed = [](const std::vector<Row> &rows) {
            std::vector<std::vector<std::string>> out;
            for (const Row &x : rows)
                out.push_back({TrimBlanks(x.label), TrimBlanks(x.cmd), TrimBlanks(x.p1), TrimBlanks(x.p2),
                               TrimBlanks(x.comment)});
            out.push_back({"", "", "", "", ""});
            return out;
        };

        const std::vector<Row> carried = {
            {"top", "outlog", "\"n=%d, m=%d\",@n,@m", "", "both, counted"},
            {"", "", "", "", ""},
            {"//off", "set", "s = \"a,b\"", "", "a quoted comma"},
            {"", "format", "s", "\"%s,%s\",@a,@b", "C:\\tmp\\"},
            {"", "fopen", "\"C:\\src\\a.txt\"", "r", "say \"hi"},
            {"", "", "", "", ""},
            {"", "ifgo", "@n > 1", "+top", "a \\ b"},
            {"", "showmsg", "\"" "表" ",\"", "", "表\\"},
            {"", "stop", " padded ", "", "  kept, trimmed  "},
        };
        std::string good = seqFile("good.SEQ");
        saveAs(good);
        QVERIFY(!w->Doc->Modified);
        QCOMPARE(reopened(good, 0), trimmed({}));
        putRows(w, carried);
        w->Doc->Modified = true;
        saveAs(good);
        QVERIFY(!w->Doc->Modified);
        QCOMPARE(ReadLines(good).size(), carried.size());
        w->ClearGrid();
        QCOMPARE(reopened(good, carried.size()), trimmed(carried));

        // A first row without a command, blank or with a label and comment
        // alone: every row keeps its cells and its place.
        const std::vector<Row> firstBlank[] = {
            {{"", "", "", "", ""}, {"top", "send", "STATUS_REQ", "@seq_rmsg2", "first"}, {"", "stop", "", "", ""}},
            {{"//head", "", "", "", "the title"}, {"", "", "", "", ""}, {"", "stop", "", "", "end"}},
        };
        for (const std::vector<Row> &table : firstBlank) {
            w->ClearGrid();
            putRows(w, table);
            saveAs(good);
            QCOMPARE(ReadLines(good).size(), table.size());
            w->ClearGrid();
            QCOMPARE(reopened(good, table.size()), trimmed(table));
        }

        // A table grown past the 5000 rows a file opens with comes back
        // whole, its last step included.
        {
            std::string big;
            for (int r = 1; r <= 5100; r++)
                big += ",outlog,\"" + std::to_string(r) + "\",,\r\n";
            std::string path = seqFile("big.SEQ");
            WriteFile(path, big);
            script.File(DialogRequest::OpenFile, path);
            w->menuOpenClick();
            QVERIFY(w->SG->RowCount() > 5100);
            QCOMPARE(rowTexts(w, 5100), (std::vector<std::string>{"", "outlog", "\"5100\"", "", ""}));
            QCOMPARE(w->SaveSeqFile(path), 0);
            QCOMPARE(ReadFile(path), big);
            w->ClearGrid();
        }

        struct Refused {
            const char *name;
            Row row;  // put on row 3, after a step and a blank row
            std::string message;
        } refused[] = {
            {"comma", {"", "inputkey", "lot, then OK", "s", "ask"}, "step-3 のpara-1に \",\" は使えません。"},
            {"command comma", {"", "send,x", "", "", ""}, "step-3 のcommandに \",\" は使えません。"},
            {"typed \\s", {"", "stop", "", "", "see C:\\src\\x"},
             "step-3 のcommentは保存できません。読み込むと \"see C:,rc\\x\" になります。"},
            {"typed \\s in a format", {"", "outlog", "\"dir C:\\src\"", "", ""},
             "step-3 のpara-1は保存できません。読み込むと \"\"dir C:,rc\"\" になります。"},
            {"odd quote", {"", "set", "s = \"x", "", "note"},
             "step-3 のpara-1は保存できません。読み込むと \"s = \"x,,note\" になります。"},
            {"trailing backslash", {"", "fopen", "C:\\tmp\\", "w", ""},
             "step-3 のpara-1は保存できません。読み込むと \"C:\\tmp\\,w\" になります。"},
            {"leading plus", {"+top", "stop", "", "", ""}, "step-3 のlabelは保存できません。読み込むと \"0\" になります。"},
            {"plus after a parenthesis", {"", "ifgo", "(@n > 1)", "+x", ""},
             "step-3 のpara-2は保存できません。読み込むと \"0\" になります。"},
            {"line break", {"", "stop", "", "", "two\nlines"},
             "step-3 のcommentは保存できません。読み込むと \"two\" になります。"},
        };
        std::string kept = seqFile("kept.SEQ");
        for (const Refused &c : refused) {
            w->ClearGrid();
            putRows(w, {{"", "set", "@n = 1", "", ""}, {"", "", "", "", ""}, c.row});
            w->Doc->Modified = true;
            WriteFile(kept, "keep\r\n");
            saveAs(kept, true);
            QVERIFY2(script.AllAnswered(), c.name);
            QCOMPARE(script.Messages().back(), c.message);
            QCOMPARE(ReadFile(kept), std::string("keep\r\n"));
            QVERIFY(!plat_file_exists(seqFile("kept.bak").c_str()));
            QVERIFY(w->Doc->Modified);
            QCOMPARE(w->Runner().Pos(), 3);
            QCOMPARE(w->SG->currentIndex().row(), 3);
        }
        // Nothing of a refused table is written, even to a new file.
        saveAs(seqFile("new.SEQ"), true);
        QVERIFY(!plat_file_exists(seqFile("new.SEQ").c_str()));

        // Cells of the awkward characters at random: each table is saved
        // and reads back the same, or is refused leaving the file as it was.
        std::mt19937 rng(40);
        const char *const cmds[] = {"outlog", "showmsg", "format", "set", "send", "", "stop"};
        auto cell = [&] { return AwkwardCell(rng); };
        int saved = 0, refusals = 0;
        RandomRoundTrips(
            script, seqFile("fuzz.SEQ"), 300,
            [&] {
                w->ClearGrid();
                std::vector<std::vector<std::string>> want((size_t)(1 + rng() % 3));
                for (size_t r = 0; r < want.size(); r++) {
                    std::vector<std::string> x = {cell(), cmds[rng() % (sizeof cmds / sizeof *cmds)], cell(),
                                                  cell(), cell()};
                    // The rows up to the last command are stored.
                    if (r + 1 == want.size() && TrimBlanks(x[1]).empty())
                        x[1] = "stop";
                    for (int c = 1; c <= 5; c++)
                        w->SG->SetCell(c, (int)r + 1, x[(size_t)c - 1]);
                    for (const std::string &t : x)
                        want[r].push_back(TrimBlanks(t));
                }
                return want;
            },
            [&](const std::string &f) { return w->SaveSeqFile(f); },
            [&](const std::string &f) { return w->LoadSeqFile(f); }, [&](int r) { return rowTexts(w, r); }, saved,
            refusals);
        QVERIFY2(saved > 20 && refusals > 20, (std::to_string(saved) + " saved").c_str());
    }

    // Steps placed by a double-click or by a picker's answer: "閉じる" asks
    // before they are lost, in a box titled with the window's caption. Yes
    // saves (a cancelled save dialog keeps the window), No drops them,
    // Cancel keeps the window and its steps. Closing the program asks for
    // each changed table, each box titled with its own window's caption.
    void closeAsksForPlacedSteps() {
        DialogScript script;
        startLinked(script, false);
        const std::string other = seqFile("other.SEQ");
        WriteFile(other, ",stop,,,\r\n");
        // putRows sets a row as a loaded table holds it: no change of the user's.
        const std::vector<TableChange<TformSendSche3>> changes = {
            {"command placed",
             [](TformSendSche3 *w) {
                 w->cbCmd->setCurrentIndex(scSend);
                 DblClickCell(w->SG, 2, 1);
             },
             {"", "send", "", "@seq_rmsg2", ""}},
            {"condition picked",
             [&](TformSendSche3 *w) {
                 putRows(w, {{"", "ifgo", "", "end", ""}});
                 script.Form([](TformBase *f) {
                     TformSexpr *d = dynamic_cast<TformSexpr *>(f);
                     QVERIFY(d);
                     d->EDTvar->setText("@n");
                     d->cbKind->setCurrentIndex(3);
                     d->EDTexp->setText("1");
                     d->btnOKClick();
                 });
                 DblClickCell(w->SG, 3, 1);
             },
             {"", "ifgo", "@n >= 1", "end", ""}},
            {"scenario file picked",
             [&](TformSendSche3 *w) {
                 putRows(w, {{"", "loadgo", "", "", ""}});
                 script.File(DialogRequest::OpenFile, other);
                 DblClickCell(w->SG, 3, 1);
             },
             {"", "loadgo", other, "", ""}},
            {"item picked",
             [](TformSendSche3 *w) {
                 putRows(w, {{"", "put_item", "", "@n", ""}});
                 w->EDT_rmsg->setText("STATUS_DATA");
                 DblClickCell(w->SG, 3, 1);
                 PickTreeItem(1);
             },
             {"", "put_item", "SV", "@n", ""}},
        };
        CloseAfterEachChange<TformSendSche3>(
            script, [this] { return openScenario(); }, changes,
            [this](int n) { return seqFile("case" + std::to_string(n) + ".SEQ"); },
            [](TformSendSche3 *w) { return rowTexts(w, 1); });
        if (QTest::currentTestFailed())
            return;

        // Closing the program with two changed tables: one box each, titled
        // with the caption of the window that asks.
        TformSendSche3 *named = openScenario();
        TformSendSche3 *untitled = openScenario(equip_);
        QVERIFY(named && untitled);
        QCOMPARE(named->SaveSeqFile(seqFile("named.SEQ")), 0);
        for (TformSendSche3 *w : {named, untitled}) {
            w->cbCmd->setCurrentIndex(scStop);
            DblClickCell(w->SG, 2, 1);
        }
        std::vector<std::string> captions = {named->Caption(), untitled->Caption()};
        QVERIFY(captions[0] != captions[1]);
        size_t seen = script.asked.size();
        script.Button(mrNo);
        script.Button(mrNo);
        formMain->close();
        QVERIFY(WaitUntil([] { return formInfo->PanelCount() == 0; }, 5000));
        QVERIFY(script.AllAnswered());
        std::vector<std::string> asked;
        for (size_t i = seen; i < script.asked.size(); i++) {
            QCOMPARE(script.asked[i].text, std::string(kSaveQuestion));
            asked.push_back(script.asked[i].caption);
        }
        std::sort(asked.begin(), asked.end());
        std::sort(captions.begin(), captions.end());
        QCOMPARE(asked, captions);
    }

    // A placed step is not lost to "開く", "開きなおす" or "ﾘｾｯﾄ": the save
    // question comes first (Yes, Yes whose save fails or is cancelled, No,
    // Cancel). A save that fails leaves the table untitled, so closing asks
    // for a file again. A file that cannot be read (missing, a folder, a
    // named pipe, which is never opened), or a Save As that cannot be
    // written, leaves name, caption and steps, and "保存" writes to the
    // file the table came from.
    void replacingAsksForPlacedSteps() {
        DialogScript script;
        startLinked(script, false);
        const std::string other = seqFile("other.SEQ");
        WriteFile(other, ",stop,,,\r\n");
        const std::function<void(TformSendSche3 *)> place = [](TformSendSche3 *w) {
            w->cbCmd->setCurrentIndex(scSend);
            DblClickCell(w->SG, 2, 1);
        };
        const std::function<std::vector<std::string>(TformSendSche3 *)> row1 = [](TformSendSche3 *w) {
            return rowTexts(w, 1);
        };
        ReplaceAfterChange<TformSendSche3>(
            script, [this] { return openScenario(); }, place, row1, other, {"", "stop", "", "", ""},
            [this](int n) { return seqFile("case" + std::to_string(n) + ".SEQ"); });
        if (QTest::currentTestFailed())
            return;

        TformSendSche3 *w = openScenario();
        QVERIFY(w);
        place(w);
        CloseAfterFailedSave<TformSendSche3>(script, w, seqFile("closing.SEQ"), row1);
        if (QTest::currentTestFailed())
            return;

        w = openScenario();
        QVERIFY(w);
        const std::string named = seqFile("named.SEQ");
        WriteFile(named, "top,delay,5,,first\r\n");
        std::vector<UnreadFile> unread = MissingAndFolder(seqFile("missing.SEQ"), seqFile("folder.SEQ"));
        tvx_test::FifoGuard pipe(seqFile("pipe.SEQ"));
        QVERIFY(pipe.Made());
        unread.push_back(UnreadPipe(pipe));
        FailuresKeepTheFile<TformSendSche3>(script, w, named, unread, place, row1);
        QCOMPARE(w->Caption(), "CH-1 シナリオ テスト - " + named);
    }

    // The steps written with the edit buttons, saved as t1.SEQ, stepped,
    // then run: three S1F3 answered, the outlog lines, the stop notice
    // and the step trace; reopened from the history and run again.
    void runAgainstEquipment() {
        DialogScript script;
        startLinked(script);
        TformSendSche3 *w = openScenario();
        QVERIFY(w);
        QCOMPARE(w->Caption(), std::string("CH-1 シナリオ テスト"));
        QVERIFY(WaitUntil([&] { return w->BTN_cont->isEnabled(); }, 5000));
        QVERIFY(!w->btnStop->isEnabled());

        struct Step {
            int code;
            const char *label, *p1, *p2;
        } steps[] = {
            {scSend, "loop", "", ""},
            {scGetMsg, "", "", ""},
            {scCheckItem, "", "", "@m"},
            {scIfgo, "", "@m <> 1", "err"},
            {scOutlog, "", "\"n=%d\",@n", ""},
            {scSet, "", "@n = @n + 1", ""},
            {scIfgo, "", "@n < 3", "loop"},
            {scStop, "", "", ""},
            {scStop, "err", "", ""},
        };
        bool first = true;
        for (const Step &s : steps) {
            w->cbCmd->setCurrentIndex(s.code);
            (first ? w->BTN_ins : w->BTN_add)->click();
            first = false;
            w->SG->SetCell(1, w->Runner().Pos(), s.label);
            w->SG->SetCell(3, w->Runner().Pos(), s.p1);
            w->SG->SetCell(4, w->Runner().Pos(), s.p2);
        }
        QVERIFY(w->Doc->Modified);
        // The conditions, the format, the assignment and the jump labels
        // again through their step dialogs.
        auto pick = [&](int col, int row, std::function<void(TformBase *)> drive) {
            w->SelectCell(col, row);
            script.Form(drive);
            w->SGDblClick();
        };
        // The messages through the message pickers; the checked item from
        // the tree of the defined reply, named in "定義ﾒｯｾｰｼﾞ名".
        pick(3, 1, [](TformBase *f) { pickLine(f, "STATUS_REQ"); });
        pick(4, 1, [](TformBase *f) { pickLine(f, "@seq_rmsg2"); });
        pick(3, 2, [](TformBase *f) { pickLine(f, "@seq_rmsg2"); });
        QCOMPARE(ToSjis(w->EDT_rmsg->text()), std::string("@seq_rmsg2"));
        script.Form([](TformBase *f) { pickOnSide(f, 1, "STATUS_DATA"); });
        w->EDT_rmsgDblClick();
        QCOMPARE(ToSjis(w->EDT_rmsg->text()), std::string("STATUS_DATA"));
        w->SelectCell(3, 3);
        w->SGDblClick();
        PickTreeItem(1);
        QVERIFY(script.AllAnswered());
        auto condition = [&](int row, const char *var, int op, const char *exp) {
            pick(3, row, [=](TformBase *f) {
                TformSexpr *d = dynamic_cast<TformSexpr *>(f);
                d->EDTvar->setText(var);
                d->cbKind->setCurrentIndex(op);
                d->EDTexp->setText(exp);
                d->btnOKClick();
            });
        };
        auto label = [&](int col, int row, int entry) {
            pick(col, row, [=](TformBase *f) {
                TformSlabel *d = dynamic_cast<TformSlabel *>(f);
                d->lstLab->setCurrentRow(entry);
                d->btnOKClick();
            });
        };
        condition(4, "@m", 5, "1");  // " <> "
        label(4, 4, 1);              // err
        pick(3, 5, [](TformBase *f) {
            TformSformat *d = dynamic_cast<TformSformat *>(f);
            d->EDT_fmt->setText("\"n=%d\"");
            d->EDT_varlist->setText("@n");
            d->btnOKClick();
        });
        condition(6, "@n", 0, "@n + 1");
        condition(7, "@n", 0, "3");  // " < "
        label(4, 7, 0);              // loop
        QVERIFY(script.AllAnswered());
        std::string t1 = seqFile("t1.SEQ");
        script.File(DialogRequest::SaveFile, t1);
        w->menuSaveAsClick();
        QCOMPARE(w->FileName(), t1);
        QCOMPARE(ReadLines(t1), (std::vector<std::string>{
                                    "loop,send,STATUS_REQ,@seq_rmsg2,", ",get_msg,@seq_rmsg2,,",
                                    ",check_item,SV,@m,", ",ifgo,@m <> 1,err,", ",outlog,\"n=%d\"\\s@n,,",
                                    ",set,@n = @n + 1,,", ",ifgo,@n < 3,loop,", ",stop,,,", "err,stop,,,"}));

        // Step: the send row stays current, the run buttons stay off, until
        // the reply is processed.
        w->BTN_presetClick();
        QCOMPARE(w->Runner().Pos(), 1);
        w->BTN_Single->click();
        QCOMPARE(w->Runner().Pos(), 1);
        QVERIFY(!w->BTN_Single->isEnabled());
        QVERIFY(w->btnStop->isEnabled());
        QVERIFY(WaitUntil([&] { return w->Runner().Pos() == 2 && w->BTN_Single->isEnabled(); }, 5000));
        QCOMPARE(w->Runner().Mode(), StepMode::Stopped);
        QVERIFY(!w->btnStop->isEnabled());
        w->BTN_Single->click();
        QCOMPARE(w->Runner().Pos(), 3);
        w->BTN_Single->click();
        QCOMPARE(w->Runner().Pos(), 4);
        QVERIFY(get_var_info_ptr(0, 31, "@m"));

        // The whole run from row 1.
        std::string trace = env_.home->File("seq1.log");
        size_t traced = ReadLines(trace).size();
        w->BTN_presetClick();
        script.Button(mrOk);  // the stop notice
        w->BTN_cont->click();
        QVERIFY(WaitUntil([&] { return !w->Runner().Running() && script.AllAnswered(); }, 15000));
        QCOMPARE(script.Messages().back(), t1 + " : step=8 stopped ");
        QVERIFY(WaitUntil([&] { return env_.LogText().find("step=8 stopped") != std::string::npos; }, 3000));
        std::string log = env_.LogText();
        std::vector<std::string> outs = linesWith(log, "*** outlog : ");
        QCOMPARE((int)outs.size(), 3);
        for (int i = 0; i < 3; i++)
            QVERIFY2(outs[(size_t)i].find("*** outlog : n=" + std::to_string(i)) != std::string::npos, outs[(size_t)i].c_str());
        QVERIFY(log.find("--- " + t1 + " - step=8 stopped ") != std::string::npos);
        QVERIFY(hasLine(memoLines(host_), t1 + ":*** outlog : n=2"));
        QVERIFY(hasLine(memoLines(host_), t1 + ":step=8 stopped "));
        QVERIFY(WaitUntil([&] { return (int)ListLines(equip_->LB1).size() >= 8; }, 3000));
        int s1f3 = 0;
        for (const std::string &l : ListLines(equip_->LB1))
            s1f3 += l == "       <-2- S1F3";
        QCOMPARE(s1f3, 4);  // one stepped, three in the run

        // One trace line per executed row, in order.
        std::vector<std::string> lines = ReadLines(trace);
        QVERIFY(lines.size() >= traced + 22);
        std::vector<int> want;
        for (int n = 0; n < 3; n++)
            for (int r = 1; r <= 7; r++)
                want.push_back(r);
        want.push_back(8);
        const char *names[] = {"", "send", "get_msg", "check_item", "ifgo", "outlog", "set", "ifgo", "stop"};
        for (size_t i = 0; i < want.size(); i++) {
            const std::string &l = lines[lines.size() - want.size() + i];
            int hh, nn, ss, zz, row;
            char cmd[32] = "";
            QCOMPARE(sscanf(l.c_str(), "%d:%d:%d:%d ppos=%d %31s", &hh, &nn, &ss, &zz, &row, cmd), 6);
            QCOMPARE(row, want[i]);
            QCOMPARE(std::string(cmd), std::string(names[row]));
        }
        PanelHome::Shot({host_, w}, "scenario.png");

        // Closed and reopened from its history: the same run, the same lines.
        w->close();
        WaitServing(20);
        QVERIFY(formInfo->TestWindow(0, ToolKind::Scenario) == nullptr);
        w = openScenario();
        QVERIFY(w);
        script.Form([](TformBase *f) { dynamic_cast<TformHist *>(f)->BTN__okClick(); });
        w->menuReopenClick();
        QCOMPARE(w->FileName(), t1);
        QVERIFY(WaitUntil([&] { return w->BTN_cont->isEnabled(); }, 5000));
        script.Button(mrOk);
        w->BTN_cont->click();
        QVERIFY(WaitUntil([&] { return !w->Runner().Running() && script.AllAnswered(); }, 15000));
        QVERIFY(WaitUntil([&] { return linesWith(env_.LogText(), "step=8 stopped").size() >= 2; }, 3000));
        outs = linesWith(env_.LogText(), "*** outlog : ");
        QCOMPARE((int)outs.size(), 6);
        for (int i = 0; i < 3; i++)
            QVERIFY(outs[(size_t)i + 3].find("*** outlog : n=" + std::to_string(i)) != std::string::npos);

        // The panel closes its scenario and search windows.
        w->menuSearchClick();
        QPointer<TformBase> search = formInfo->TestWindow(0, ToolKind::Search);
        QVERIFY(search);
        QVERIFY(!w->menuSearch->isEnabled());
        QPointer<TformSendSche3> scen = w;
        host_->menuStopClick();
        // The engine's receive service may sit in a driver receive that
        // only the channel's close ends (its bounded wait is 10 s).
        QVERIFY(WaitUntil([&] { return host_->StopPending == 0; }, 25000));
        host_->close();
        QVERIFY(WaitUntil([&] { return !scen && !search; }, 3000));
        QVERIFY(formInfo->TestWindow(0, ToolKind::Search) == nullptr);
    }

    // Errors end the run on the failing row with their box and panel
    // trace; no row runs while the box is open.
    void errorsEndTheRun() {
        DialogScript script;
        startLinked(script);
        TformSendSche3 *w = openScenario();
        QVERIFY(w);
        QVERIFY(WaitUntil([&] { return w->BTN_cont->isEnabled(); }, 5000));
        std::string trace = env_.home->File("seq1.log");
        struct Case {
            const char *name;
            std::vector<Row> rows;
            int row;
            std::string message;
        };
        std::vector<std::string> callLabels;
        for (int i = 0; i < 34; i++)
            callLabels.push_back("c" + std::to_string(i));
        std::vector<Row> callRows;
        for (int i = 0; i < 34; i++)
            callRows.push_back({callLabels[(size_t)i].c_str(), "call", i + 1 < 34 ? callLabels[(size_t)i + 1].c_str() : "c0", "", ""});
        std::vector<Case> cases = {
            {"goto", {{"", "set", "@n = 1", "", ""}, {"", "delay", "1", "", ""}, {"//x", "goto", "nowhere", "", ""},
                      {"", "goto", "nowhere", "", ""}, {"x", "stop", "", "", ""}},
             4, "!! step-4  command = goto - label not found error"},
            {"comment label", {{"", "goto", "x", "", ""}, {"//x", "stop", "", "", ""}}, 1,
             "!! step-1  command = goto - label not found error"},
            {"call", callRows, 33, "!! step-33  command = call - stack overflow error"},
            {"return", {{"", "return", "", "", ""}}, 1, "!! step-1  command = return - stack underflow error"},
            {"delay", {{"", "set", "@n = 0", "", ""}, {"", "delay", "@n", "", ""}}, 2,
             "!! step-2  command = delay - delay time error"},
            {"delay 0", {{"", "delay", "0", "", ""}}, 1, "!! step-1  command = delay - delay time error"},
            {"send", {{"", "send", "NO_SUCH", "@seq_rmsg2", ""}}, 1, "!! step-1  command = send - send error"},
            {"receive", {{"", "receive", "@seq_rmsg", "S1", ""}}, 1,
             "!! step-1  command = receive - receive parameter-2 error"},
            {"outlog", {{"", "outlog", "\"\",nothing", "", ""}}, 1,
             "!! step-1  command = outlog - !! outlog command error"},
        };
        for (const Case &c : cases) {
            script.Button(mrYes);
            w->BTN_resetClick();
            putRows(w, c.rows);
            w->BTN_presetClick();
            size_t traced = ReadLines(trace).size();
            bool seenBox = false;
            script.Other(DialogRequest::Message, [&](DialogRequest &r) {
                seenBox = true;
                QCOMPARE(w->Runner().Mode(), StepMode::Stopped);
                QVERIFY(!w->Timer1->isActive());
                size_t n = ReadLines(trace).size();
                WaitServing(40);  // timers and sends are served here
                QCOMPARE(ReadLines(trace).size(), n);
                r.result = mrOk;
            });
            w->BTN_cont->click();
            QVERIFY2(WaitUntil([&] { return seenBox && !w->Runner().Running(); }, 5000), c.name);
            QCOMPARE(script.Messages().back(), c.message);
            QCOMPARE(w->Runner().Pos(), c.row);
            QVERIFY(hasLine(memoLines(host_), ":" + c.message));
            QVERIFY(ReadLines(trace).size() > traced);
            QVERIFY(w->BTN_cont->isEnabled() && !w->btnStop->isEnabled());
        }

        // Past the last command row: the end of the program.
        script.Button(mrYes);
        w->BTN_resetClick();
        putRows(w, {{"", "set", "@n = 1", "", ""}, {"", "unknown", "", "", ""}});
        w->BTN_presetClick();
        script.Button(mrOk);
        w->BTN_cont->click();
        QVERIFY(WaitUntil([&] { return !w->Runner().Running() && script.AllAnswered(); }, 5000));
        QCOMPARE(script.Messages().back(), std::string("!! End of program"));
        QVERIFY(hasLine(memoLines(host_), ":ppos=3 stopped "));
        std::vector<std::string> lines = ReadLines(trace);
        QVERIFY(lines.back().find("ppos=2 unknown") != std::string::npos);

        // The grid's very last row run with its advance: the end of the
        // sequence, the current row back on 1.
        script.Button(mrYes);
        w->BTN_resetClick();
        int last = w->SG->RowCount() - 1;
        putRows(w, {{"", "set", "@n = 1", "", ""}}, last);
        w->BTN_presetClick();
        w->SelectCell(2, last);
        script.Button(mrOk);
        w->BTN_cont->click();
        QVERIFY(WaitUntil([&] { return !w->Runner().Running() && script.AllAnswered(); }, 5000));
        QCOMPARE(script.Messages().back(), std::string("!! step-1  command = set -  End of the sequence"));
        QCOMPARE(w->Runner().Pos(), 1);

        // A typed "send " (trailing blank) is no command after preparation.
        putRows(w, {{"", "send ", "STATUS_REQ", "@seq_rmsg2", ""}, {"", "stop", "", "", ""}});
        w->BTN_presetClick();
        script.Button(mrOk);
        w->BTN_cont->click();
        QVERIFY(WaitUntil([&] { return !w->Runner().Running() && script.AllAnswered(); }, 5000));
        QCOMPARE(script.Messages().back(), std::string(" : step=2 stopped "));
        lines = ReadLines(trace);
        QVERIFY(lines[lines.size() - 2].find("ppos=1 send") != std::string::npos);
        QVERIFY(script.AllAnswered());
    }

    // pool_msg S1F1, then three receives: the three S1F1 that the
    // equipment sent before go to them oldest first, each answered with
    // its own system bytes.
    void receivePoolAndReply() {
        DialogScript script;
        int port = (int)FreePort();
        QVERIFY(env_.Start(script, PanelHome::LoopbackCommDef(port)));
        const char *equip =
            "DEF_PU  main, \"equipment\", @error\n"
            "DEF_VAR sb, UINT32, 1, \"0\"\n"
            "DEF_VAR r1, UINT32, 1, \"0\"\n"
            "DEF_VAR r2, UINT32, 1, \"0\"\n"
            "DEF_VAR r3, UINT32, 1, \"0\"\n"
            "DEF_VAR f3, INT32, 1, \"0\"\n"
            "OPEN 2\n"
            "RECEIVE 2, @rmsg\n"
            "GET_SYBT @rmsg, sb\n"
            "SET_MSG @smsg, STATUS_DATA\n"
            "PUT_SYBT @smsg, sb\n"
            "SEND 2, @smsg\n"
            "SEND 2, ARE_YOU_THERE\n"
            "SEND 2, ARE_YOU_THERE\n"
            "SEND 2, ARE_YOU_THERE\n"
            "RECEIVE 2, @rmsg\n"
            "GET_SYBT @rmsg, r1\n"
            "RECEIVE 2, @rmsg\n"
            "GET_SYBT @rmsg, r2\n"
            "RECEIVE 2, @rmsg\n"
            "GET_SYBT @rmsg, r3\n"
            "GET_FUNCTION @rmsg, f3\n"
            "LABEL hold\n"
            "DELAY 10\n"
            "GOTO hold\n";
        host_ = env_.OpenPanel(0, env_.WriteProject("host", 0, kHostProgram, "AUTO", kMessages));
        equip_ = env_.OpenPanel(1, env_.WriteProject("equip", 1, equip, "AUTO", kMessages));
        QVERIFY(host_ && equip_);
        host_->menuRunClick();
        equip_->menuRunClick();
        TformSendSche3 *w = openScenario();
        QVERIFY(w);
        QVERIFY(WaitUntil([&] { return w->BTN_cont->isEnabled(); }, 15000));
        putRows(w, {{"", "pool_msg", "S1F1", "", ""},
                    {"", "send", "STATUS_REQ", "@seq_rmsg2", ""},
                    {"", "delay", "30", "", ""},
                    {"again", "receive", "@seq_rmsg", "S1F1", ""},
                    {"", "send_rsp", "ON_LINE_DATA", "", ""},
                    {"", "set", "@n = @n + 1", "", ""},
                    {"", "ifgo", "@n < 3", "again", ""},
                    {"", "stop", "", "", ""}});
        w->BTN_presetClick();
        script.Button(mrOk);
        w->BTN_cont->click();
        QVERIFY(WaitUntil([&] { return !w->Runner().Running() && script.AllAnswered(); }, 15000));
        QCOMPARE(script.Messages().back(), std::string(" : step=8 stopped "));
        auto num = [](const char *name) {
            var_info *v = get_var_info_ptr(1, 0, name);
            uint32_t x = 0;
            if (v && v->xvalue)
                memcpy(&x, v->xvalue, 4);
            return x;
        };
        QVERIFY(WaitUntil([&] { return num("f3") == 2; }, 5000));
        // On the wire: the three S1F1 as the equipment sent them, and the
        // host's three S1F2 with the same system bytes in the same order,
        // which the equipment took as its replies.
        auto sybts = [&](const char *ch, const char *sf) {
            std::vector<uint32_t> out;
            for (const std::string &l : linesWith(env_.LogText(), std::string(ch) + " ")) {
                size_t at = l.find("sybt=");
                if (l.find(sf) != std::string::npos && at != std::string::npos)
                    out.push_back((uint32_t)strtoul(l.c_str() + at + 5, nullptr, 16));
            }
            return out;
        };
        QVERIFY(WaitUntil([&] { return sybts("CH-1", " S1F2 ").size() == 3; }, 3000));
        std::vector<uint32_t> sent = sybts("CH-2", " S1F1 ");
        QCOMPARE((int)sent.size(), 3);
        QCOMPARE(sybts("CH-1", " S1F1 "), sent);
        QCOMPARE(sybts("CH-1", " S1F2 "), sent);
        QCOMPARE(sybts("CH-2", " S1F2 "), sent);
        QCOMPARE((std::vector<uint32_t>{num("r1"), num("r2"), num("r3")}), sent);
        QVERIFY(env_.LogText().find("*scenario test : pool_msg  S1F1 (prj=0)") != std::string::npos);
    }

    // loadgo runs another scenario from a label and exit comes back after
    // the loadgo; a missing label or caller stops the run.
    void loadgoAndExit() {
        DialogScript script;
        startLinked(script);
        TformSendSche3 *w = openScenario();
        QVERIFY(w);
        QVERIFY(WaitUntil([&] { return w->BTN_cont->isEnabled(); }, 5000));
        std::string cwd = QDir::currentPath().toStdString();
        WriteFile(cwd + "/sub.SEQ", ",set,@n = 99,,\r\nL2,set,@n = @n + 1,,\r\n,exit,,,\r\n");
        putRows(w, {{"", "set", "@n = 10", "", ""},
                    {"", "loadgo", "sub.SEQ", "l2", ""},
                    {"", "outlog", "\"back n=%d\",@n", "", ""},
                    {"", "stop", "", "", ""}});
        std::string main = seqFile("main.SEQ");
        QCOMPARE(w->SaveSeqFile(main), 0);
        w->BTN_presetClick();
        script.Button(mrOk);
        w->BTN_cont->click();
        QVERIFY(WaitUntil([&] { return !w->Runner().Running() && script.AllAnswered(); }, 5000));
        QCOMPARE(script.Messages().back(), main + " : step=4 stopped ");
        QVERIFY(WaitUntil([&] { return env_.LogText().find("*** outlog : back n=11") != std::string::npos; }, 3000));
        QCOMPARE(w->FileName(), main);
        QCOMPARE(w->Runner().LoadDepth(), 0);
        QCOMPARE(ReadLines(env_.home->File("seq_hist.his")).front(), main);

        // inputkey asks with its prompt and stores the answer; the run
        // goes on after the dialog.
        putRows(w, {{"", "inputkey", "name?", "s", ""},
                    {"", "outlog", "\"\",s", "", ""},
                    {"", "inputkey", "again?", "s", ""},
                    {"", "outlog", "\"[%s]\",s", "", ""},
                    {"", "stop", "", "", ""}});
        w->EDT_file->clear();
        w->BTN_presetClick();
        script.Form([](TformBase *f) {
            TformStrIn *d = dynamic_cast<TformStrIn *>(f);
            QVERIFY(d);
            QVERIFY(!d->BTN_varset->isVisible());
            d->EDT_str->setText("typed");
            d->BTN_okClick();
        });
        script.Form([](TformBase *f) { dynamic_cast<TformStrIn *>(f)->BTN_cancelClick(); });
        script.Button(mrOk);
        w->BTN_cont->click();
        QVERIFY(WaitUntil([&] { return !w->Runner().Running() && script.AllAnswered(); }, 5000));
        QVERIFY(WaitUntil([&] { return env_.LogText().find("*** outlog : [typed]") != std::string::npos; }, 3000));
        QVERIFY(env_.LogText().find("*** outlog : typed") != std::string::npos);
        QCOMPARE(w->SaveSeqFile(main), 0);  // main.SEQ as the next part expects it
        putRows(w, {{"", "set", "@n = 10", "", ""},
                    {"", "loadgo", "sub.SEQ", "l2", ""},
                    {"", "outlog", "\"back n=%d\",@n", "", ""},
                    {"", "stop", "", "", ""},
                    {"", "", "", "", ""}});
        QCOMPARE(w->SaveSeqFile(main), 0);

        // A label the loaded file lacks: the loaded file stays, row 1.
        w->SG->SetCell(4, 2, "nolabel");
        w->BTN_presetClick();
        script.Button(mrOk);
        w->BTN_cont->click();
        QVERIFY(WaitUntil([&] { return !w->Runner().Running() && script.AllAnswered(); }, 5000));
        QCOMPARE(script.Messages().back(),
                 std::string("!! step-1  command = loadgo - scenario file : sub.SEQ label nolabel not found error"));
        QCOMPARE(w->FileName(), std::string("sub.SEQ"));
        QCOMPARE(w->Runner().Pos(), 1);
        QVERIFY(!w->Timer1->isActive());

        // A scenario that cannot be found: both boxes after the stop.
        putRows(w, {{"", "loadgo", "gone.SEQ", "", ""}});
        w->BTN_presetClick();
        script.Button(mrOk);
        script.Button(mrOk);
        w->BTN_cont->click();
        QVERIFY(WaitUntil([&] { return !w->Runner().Running() && script.AllAnswered(); }, 5000));
        std::vector<std::string> boxes = script.Messages();
        QCOMPARE(boxes[boxes.size() - 2], std::string("File : gone.SEQを開くことができません。"));
        QCOMPARE(boxes.back(), std::string("!! step-1  command = loadgo - gone.SEQprogram not found"));

        // A scenario that cannot be read (a folder at its name): the same
        // boxes; the table and its name stay the caller's.
        QVERIFY(QDir().mkpath(QString::fromStdString(cwd + "/dir.SEQ")));
        putRows(w, {{"", "loadgo", "dir.SEQ", "", ""}});
        const std::string caller = w->FileName();
        w->BTN_presetClick();
        script.Button(mrOk);
        script.Button(mrOk);
        w->BTN_cont->click();
        QVERIFY(WaitUntil([&] { return !w->Runner().Running() && script.AllAnswered(); }, 5000));
        boxes = script.Messages();
        QCOMPARE(boxes[boxes.size() - 2], std::string("File : dir.SEQを開くことができません。"));
        QCOMPARE(boxes.back(), std::string("!! step-1  command = loadgo - dir.SEQprogram not found"));
        QCOMPARE(w->FileName(), caller);
        QCOMPARE(rowTexts(w, 1), (std::vector<std::string>{"", "loadgo", "dir.SEQ", "", ""}));

        // exit whose caller is gone: an error, the run stops.
        QCOMPARE(w->LoadSeqFile(main), 0);
        w->SG->SetCell(4, 2, "L2");
        w->BTN_presetClick();
        bool removed = false;
        script.Button(mrOk);
        script.Button(mrOk);
        // Remove main.SEQ while sub runs: exit cannot reload it.
        w->SG->SetCell(2, 3, "stop");
        w->SG->SetCell(3, 3, "");
        QCOMPARE(w->SaveSeqFile(main), 0);
        WriteFile(cwd + "/sub.SEQ", "L2,delay,20,,\r\n,exit,,,\r\n");
        w->BTN_cont->click();
        QVERIFY(WaitUntil([&] { return w->FileName() == "sub.SEQ"; }, 3000));
        removed = plat_remove(main.c_str()) == 0;
        QVERIFY(removed);
        QVERIFY(WaitUntil([&] { return !w->Runner().Running() && script.AllAnswered(); }, 5000));
        boxes = script.Messages();
        QCOMPARE(boxes[boxes.size() - 2], "File : " + main + "を開くことができません。");
        QCOMPARE(boxes.back(), "!! step-2  command = exit - " + main + "program not found");
        QCOMPARE(w->Runner().Mode(), StepMode::Stopped);
        QVERIFY(!w->Timer1->isActive());
    }

    // A single step over a delay goes on with the row after it, as a step
    // over a jump does; "停止" ends a step's wait and its delay clock, so
    // the next step neither polls the stopped send nor ends the stopped
    // delay.
    void stepAndStop() {
        DialogScript script;
        startLinked(script);
        TformSendSche3 *w = openScenario();
        QVERIFY(w);
        QVERIFY(WaitUntil([&] { return w->BTN_cont->isEnabled(); }, 5000));
        putRows(w, {{"", "delay", "5", "", ""},
                    {"", "set", "@n = 7", "", ""},
                    {"", "set", "@n = 8", "", ""},
                    {"", "stop", "", "", ""},
                    {"", "send", "ARE_YOU_THERE", "@seq_rmsg2", "never answered"},
                    {"", "goto", "tgt", "", ""},
                    {"tgt", "set", "@n = 9", "", ""},
                    {"", "stop", "", "", ""},
                    {"", "delay", "1", "", ""},
                    {"", "receive", "@seq_rmsg", "S9F9", "never sent"},
                    {"", "set", "@n = 11", "", ""},
                    {"", "stop", "", "", ""}});
        w->BTN_presetClick();
        auto n = [] {
            var_info *v = get_var_info_ptr(0, 31, "@n");
            int32_t x = -1;
            if (v && v->xvalue)
                memcpy(&x, v->xvalue, 4);
            return x;
        };
        auto idle = [&] {
            return !w->Runner().Running() && w->BTN_Single->isEnabled() && w->BTN_add->isEnabled() &&
                   !w->btnStop->isEnabled();
        };

        // The delay row: the buttons stay off while it counts, then the set
        // after it runs in the same step.
        w->BTN_Single->click();
        QCOMPARE(w->Runner().Mode(), StepMode::Single);
        QVERIFY(w->Timer2->isActive());
        QVERIFY(!w->BTN_Single->isEnabled() && !w->BTN_add->isEnabled());
        QVERIFY(WaitUntil(idle, 3000));
        QCOMPARE(w->Runner().Pos(), 3);
        QCOMPARE(n(), 7);

        // A send that is never answered, stopped: its wait is gone, and the
        // next step (a jump) runs its target instead of waiting for it.
        w->SelectCell(2, 5);
        w->BTN_Single->click();
        QVERIFY(w->Runner().SendWaiting());
        QCOMPARE(w->Runner().Pos(), 5);
        w->btnStop->click();
        QVERIFY(!w->Runner().SendWaiting() && !w->Runner().ReceiveWaiting());
        QVERIFY(!w->Timer1->isActive() && !w->Timer2->isActive());
        QVERIFY(idle());
        w->SelectCell(2, 6);
        w->BTN_Single->click();
        QVERIFY(WaitUntil(idle, 3000));
        QCOMPARE(w->Runner().Pos(), 8);
        QCOMPARE(n(), 9);

        // A delay stopped and at once a step that waits: the stopped delay's
        // clock does not end it and run the row after it.
        w->SelectCell(2, 9);
        w->BTN_Single->click();
        QVERIFY(w->Timer2->isActive());
        w->btnStop->click();
        QVERIFY(!w->Timer2->isActive());
        w->SelectCell(2, 10);
        w->BTN_Single->click();
        QVERIFY(w->Runner().ReceiveWaiting());
        WaitServing(100);
        QCOMPARE(w->Runner().Pos(), 10);
        QCOMPARE(w->Runner().Mode(), StepMode::Single);
        QVERIFY(w->Runner().ReceiveWaiting());
        QCOMPARE(n(), 9);
        w->btnStop->click();
        QVERIFY(idle());
        QVERIFY(script.AllAnswered());
    }

    // The edit buttons: where each mode puts the command, what it keeps,
    // the default parameters and the growth of the grid.
    void editingRows() {
        DialogScript script;
        startLinked(script, false);
        TformSendSche3 *w = openScenario();
        QVERIFY(w);
        auto fill = [&] {
            w->ClearGrid();
            for (int r = 1; r <= 6; r++)
                putRows(w, {{("L" + std::to_string(r)).c_str(), "stop", "a", "b", ("c" + std::to_string(r)).c_str()}}, r);
        };
        struct Case {
            TRowPlacement mode;
            int code;
            int row;                       // where the command lands
            std::vector<std::string> landed;
            std::vector<std::string> below;  // the row after it
        } cases[] = {
            {rpInsert, scSend, 5, {"", "send", "", "@seq_rmsg2", ""}, {"L5", "stop", "a", "b", "c5"}},
            {rpAppend, scReceive, 6, {"", "receive", "@seq_rmsg", "", ""}, {"L6", "stop", "a", "b", "c6"}},
            {rpReplace, scFopen, 5, {"L5", "fopen", "", "r", ""}, {"L6", "stop", "a", "b", "c6"}},
            {rpBlankAfter, scGetMsg, 6, {"", "", "", "", ""}, {"L6", "stop", "a", "b", "c6"}},
            {rpAppend, scGetMsg, 6, {"", "get_msg", "@seq_rmsg", "", ""}, {"L6", "stop", "a", "b", "c6"}},
        };
        for (const Case &c : cases) {
            fill();
            w->SelectCell(3, 5);
            QCOMPARE(w->Runner().Pos(), 5);
            w->Doc->Modified = false;
            w->cbCmd->setCurrentIndex(c.code);
            w->EditCommandRow(c.mode);
            QCOMPARE(rowTexts(w, c.row), c.landed);
            QCOMPARE(rowTexts(w, c.row + 1), c.below);
            QCOMPARE(w->Runner().Pos(), c.row);
            QVERIFY(w->Doc->Modified);
            QCOMPARE(w->SG->RowCount(), 201);
        }

        // The command with its defaults on the last grid row: the grid
        // grows by 50, nothing falls off.
        w->ClearGrid();
        int last = w->SG->RowCount() - 1;
        putRows(w, {{"end", "stop", "", "", "kept"}}, last);
        w->SelectCell(2, last - 1);
        w->cbCmd->setCurrentIndex(scSend);
        w->EditCommandRow(rpInsert);
        QCOMPARE(w->SG->RowCount(), 251);
        QCOMPARE(rowTexts(w, last + 1), (std::vector<std::string>{"end", "stop", "", "", "kept"}));
        QCOMPARE(w->SG->Cell(0, 250), std::string(" 250"));
        w->SelectCell(2, w->SG->RowCount() - 1);
        w->EditCommandRow(rpAppend);
        QCOMPARE(w->SG->RowCount(), 301);
        QCOMPARE(w->SG->Cell(2, 251), std::string("send"));

        // Typing into a cell marks the table modified.
        w->ClearGrid();
        w->Doc->Modified = false;
        QVERIFY(TypeIntoCell(w->SG, 5, 3, "x"));
        QVERIFY(w->Doc->Modified);
        // So closing asks before the typed step is lost; Cancel keeps it.
        QPointer<TformSendSche3> alive = w;
        script.Button(mrCancel);
        w->close();
        QCOMPARE(script.Messages().back(), std::string("ｼｰｹﾝｽが変更されています。\n保存しますか？"));
        QVERIFY(alive && alive->isVisible());
        QCOMPARE(w->SG->Cell(5, 3), std::string("x"));

        // Delete, clear.
        fill();
        w->SelectCell(2, 2);
        w->BTN_delClick();
        QCOMPARE(w->SG->Cell(1, 2), std::string("L3"));
        QCOMPARE(w->SG->Cell(1, 5), std::string("L6"));
        QCOMPARE(w->SG->Cell(1, 6), std::string());
        w->btnClearClick();
        QCOMPARE(rowTexts(w, 2), (std::vector<std::string>{"", "", "", "", ""}));

        // A double-click on the command column writes the chosen command;
        // a parameter of a row without one, or one the command lacks, is
        // refused with its message.
        w->ClearGrid();
        w->SelectCell(2, 3);
        w->cbCmd->setCurrentIndex(scFopen);
        w->SGDblClick();
        QCOMPARE(rowTexts(w, 3), (std::vector<std::string>{"", "fopen", "", "r", ""}));
        QCOMPARE(w->CurCol, 3);
        struct Refusal {
            const char *cmd;
            int col;
            const char *message;  // null: nothing
        } refusals[] = {
            {"", 3, "ｺﾏﾝﾄﾞが設定されていません。ｺﾏﾝﾄﾞを設定してください。"},
            {"sendx", 4, "ｺﾏﾝﾄﾞが設定されていません。ｺﾏﾝﾄﾞを設定してください。"},
            {"stop", 3, "この欄のﾊﾟﾗﾒｰﾀはありません。"},
            {"goto", 4, "この欄のﾊﾟﾗﾒｰﾀはありません。"},
            {"set", 4, "この欄のﾊﾟﾗﾒｰﾀはありません。"},
            {"fopen", 4, nullptr},
            {"pool_msg", 4, nullptr},
            {"check_item", 4, nullptr},
            {"stop", 5, nullptr},
        };
        for (const Refusal &r : refusals) {
            w->SG->SetCell(2, 4, r.cmd);
            w->SG->SetCell(4, 4, "same");
            w->SelectCell(r.col, 4);
            size_t seen = script.asked.size();
            if (r.message)
                script.Button(mrOk);
            w->SGDblClick();
            QCOMPARE(script.asked.size(), seen + (r.message ? 1 : 0));
            if (r.message)
                QCOMPARE(script.Messages().back(), std::string(r.message));
            QCOMPARE(w->SG->Cell(4, 4), std::string("same"));
        }
        QVERIFY(script.AllAnswered());
    }

    // The step dialogs: splitting a text, joining the result, cancelling,
    // and the label and file lists as the grid fills them.
    void stepDialogs() {
        DialogScript script;
        startLinked(script, false);
        TformSendSche3 *w = openScenario();
        QVERIFY(w);
        struct Split {
            TStepExprKind mode;
            std::string text, var, exp, op;
        } splits[] = {
            {ekCompare, "@n<=5", "@n", "5", " <= "},
            {ekCompare, "@n = 5", "@n ", " 5", " = "},
            {ekCompare, "@n<>@m", "@n", "@m", " <> "},
            {ekCompare, "@a>=1", "@a", "1", " >= "},
            {ekCompare, "@a<1", "@a", "1", " < "},
            {ekCompare, "@a>1", "@a", "1", " > "},
            {ekCompare, "nothing", "", "", " = "},
            {ekAssign, "@n = @n + 1", "@n ", " @n + 1", " = "},
            {ekAssign, "@n<=1", "@n<", "1", " = "},
        };
        for (const Split &c : splits) {
            formSexpr->SetOperators(c.mode);
            QCOMPARE(formSexpr->cbKind->count(), c.mode == ekCompare ? 6 : 1);
            formSexpr->SetParam(0, c.text);
            QCOMPARE(formSexpr->VarText, c.var);
            QCOMPARE(formSexpr->ExpText, c.exp);
            QCOMPARE(ToSjis(formSexpr->cbKind->currentText()), c.op);
        }
        struct MSplit {
            std::string text, var, exp, op;
        } msplits[] = {
            {"@seq_rmsg = S1F4", "@seq_rmsg ", " S1F4", " = "},
            {"@seq_rmsg<>S6F11", "@seq_rmsg", "S6F11", " <> "},
            {"@seq_rmsg", "", "", " = "},
        };
        for (const MSplit &c : msplits) {
            formSmsgexpr->SetOperators(1);
            formSmsgexpr->SetParam(0, c.text);
            QCOMPARE(formSmsgexpr->VarText, c.var);
            QCOMPARE(formSmsgexpr->ExpText, c.exp);
            QCOMPARE(ToSjis(formSmsgexpr->cbKind->currentText()), c.op);
        }
        QCOMPARE(formSmsgexpr->Side, 1);

        // ifgo's condition through the dialog: changed and confirmed, then
        // cancelled (the cell unchanged).
        putRows(w, {{"", "ifgo", "@n<3", "top", ""}, {"top", "stop", "", "", ""}, {"//off", "stop", "", "", ""},
                    {"dup", "stop", "", "", ""}});
        w->SelectCell(3, 1);
        script.Form([](TformBase *f) {
            TformSexpr *d = dynamic_cast<TformSexpr *>(f);
            QVERIFY(d && !dynamic_cast<TformSmsgexpr *>(f));
            QCOMPARE(ToSjis(d->EDTvar->text()), std::string("@n"));
            d->cbKind->setCurrentIndex(5);
            d->EDTexp->setText("7");
            d->btnOKClick();
        });
        w->SGDblClick();
        QCOMPARE(w->SG->Cell(3, 1), std::string("@n <> 7"));
        script.Form([](TformBase *f) {
            TformSexpr *d = dynamic_cast<TformSexpr *>(f);
            d->EDTexp->setText("9");
            d->btnCancelClick();
        });
        w->SGDblClick();
        QCOMPARE(w->SG->Cell(3, 1), std::string("@n <> 7"));

        // The label picker lists the labels without "//", selects the
        // current one; confirming with no entry keeps the text.
        w->SelectCell(4, 1);
        script.Form([](TformBase *f) {
            TformSlabel *d = dynamic_cast<TformSlabel *>(f);
            QVERIFY(d);
            QCOMPARE(d->lstLab->count(), 2);
            QCOMPARE(ToSjis(d->lstLab->item(1)->text()), std::string("dup"));
            QCOMPARE(d->lstLab->currentRow(), 0);
            d->lstLab->setCurrentRow(1);
            d->btnOKClick();
        });
        w->SGDblClick();
        QCOMPARE(w->SG->Cell(4, 1), std::string("dup"));
        formSlabel->Clear();
        formSlabel->SetCurrent("kept");
        script.Form([](TformBase *f) { dynamic_cast<TformSlabel *>(f)->btnOKClick(); });
        formSlabel->ShowModal();
        QCOMPARE(formSlabel->GetResult(), std::string("kept"));

        // loadgo's label picker: the labels of the named file; none when
        // the file does not exist.
        WriteFile(seqFile("other.SEQ"), "a1,stop,,,\r\n//b,stop,,,\r\n c2 ,stop,,,\r\nnocomma\r\n");
        putRows(w, {{"", "loadgo", seqFile("other.SEQ").c_str(), "", ""}}, 5);
        w->SelectCell(4, 5);
        script.Form([](TformBase *f) {
            TformSlabel *d = dynamic_cast<TformSlabel *>(f);
            QCOMPARE(d->lstLab->count(), 2);
            QCOMPARE(ToSjis(d->lstLab->item(1)->text()), std::string("c2"));
            d->lstLab->setCurrentRow(1);
            d->btnOKClick();
        });
        w->SGDblClick();
        QCOMPARE(w->SG->Cell(4, 5), std::string("c2"));
        w->SG->SetCell(3, 5, seqFile("missing.SEQ"));
        script.Form([](TformBase *f) {
            QCOMPARE(dynamic_cast<TformSlabel *>(f)->lstLab->count(), 0);
            dynamic_cast<TformSlabel *>(f)->btnOKClick();
        });
        w->SGDblClick();
        QCOMPARE(w->SG->Cell(4, 5), std::string("c2"));

        // outlog's format: split into format and list, joined again.
        putRows(w, {{"", "outlog", "\"n=%d\",@n", "", ""}}, 6);
        w->SelectCell(3, 6);
        script.Form([](TformBase *f) {
            TformSformat *d = dynamic_cast<TformSformat *>(f);
            QVERIFY(d);
            QCOMPARE(ToSjis(d->EDT_fmt->text()), std::string("\"n=%d\""));
            QCOMPARE(ToSjis(d->EDT_varlist->text()), std::string("@n"));
            d->EDT_varlist->setText("@n, @m");
            d->EDT_fmt->setText("\"n=%d m=%d\"");
            d->btnOKClick();
        });
        w->SGDblClick();
        QCOMPARE(w->SG->Cell(3, 6), std::string("\"n=%d m=%d\",@n, @m"));
        script.Form([](TformBase *f) { dynamic_cast<TformSformat *>(f)->btnCancelClick(); });
        w->SGDblClick();
        QCOMPARE(w->SG->Cell(3, 6), std::string("\"n=%d m=%d\",@n, @m"));

        // File names: the fopen names of the grid, once each.
        putRows(w, {{"", "fopen", "\"a.txt\"", "w", ""}, {"", "FOPEN", "\"A.TXT\"", "r", ""},
                    {"//x", "fopen", "\"skip.txt\"", "r", ""}, {"", "fputs", "", "@s", ""}},
                7);
        w->SelectCell(3, 10);
        script.Form([](TformBase *f) {
            TformSfile *d = dynamic_cast<TformSfile *>(f);
            QVERIFY(d);
            QCOMPARE(d->lstFile->count(), 1);
            QCOMPARE(d->lstFile->currentRow(), 0);
            d->lstFileClick();
            QCOMPARE(ToSjis(d->edtFile->text()), std::string("\"a.txt\""));
            d->btnOKClick();
        });
        w->SGDblClick();
        QCOMPARE(w->SG->Cell(3, 10), std::string("\"a.txt\""));
        QVERIFY(env_.LogText().find("filename=\"a.txt\"") != std::string::npos ||
                WaitUntil([&] { return env_.LogText().find("filename=\"a.txt\"") != std::string::npos; }, 2000));
        QVERIFY(script.AllAnswered());
    }

    // The search window: cell by cell from the current cell, the next hit
    // from the last one, a miss; its words and position files.
    void searchWindow() {
        DialogScript script;
        startLinked(script, false);
        WriteFile(env_.home->File("src.cnf"), "900\r\n950\r\n");
        TformSendSche3 *w = openScenario();
        QVERIFY(w);
        putRows(w, {{"", "stop", "", "", ""},
                    {"", "send", "S1F3", "", "表"},
                    {"", "stop", "", "", ""},
                    {"", "stop", "", "xS1F3", ""}});
        w->menuSearchClick();
        TformSearch *s = dynamic_cast<TformSearch *>(formInfo->TestWindow(0, ToolKind::Search));
        QVERIFY(s);
        QCOMPARE(s->Caption(), std::string("シナリオテスト文字列検索（セル単位）"));
        // Top 0 (900 is out of range); the bar fills the screen here, so
        // the window lies over it (searchWindowPlaceOnTheScreen).
        QCOMPARE(s->y(), 0);
        QCOMPARE(s->x(), 500);
        w->SelectCell(1, 1);
        s->cbTxt->setEditText("S1F3");
        s->btnGoClick();
        QCOMPARE(w->Runner().Pos(), 2);
        QCOMPARE(w->CurCol, 3);
        QCOMPARE(s->LastRow, 2);
        s->btnGoClick();
        QCOMPARE(w->Runner().Pos(), 4);
        QCOMPARE(w->CurCol, 4);
        QCOMPARE(s->LastCol, 4);
        script.Button(mrOk);
        s->btnGoClick();
        QCOMPARE(script.Messages().back(), std::string("S1F3 がみつかりませんでした。"));
        QCOMPARE(w->Runner().Pos(), 4);
        // "\" is no part of 表.
        w->SelectCell(1, 1);
        script.Button(mrOk);
        s->cbTxt->setEditText("\\");
        s->btnGoClick();
        QCOMPARE(script.Messages().back(), std::string("\\ がみつかりませんでした。"));
        script.Button(mrOk);
        s->cbTxt->setEditText("xyz");
        s->btnGoClick();
        QCOMPARE(script.Messages().back(), std::string("xyz がみつかりませんでした。"));

        // Words: newest first, no duplicate, case kept, ten at most.
        for (const char *word : {"a", "b", "A", "a", "c", "g", "h", "i", "j", "k", "m"}) {
            script.Button(mrOk);
            s->cbTxt->setEditText(word);
            s->btnGoClick();
        }
        std::vector<std::string> words;
        for (int i = 0; i < s->cbTxt->count(); i++)
            words.push_back(ToSjis(s->cbTxt->itemText(i)));
        QCOMPARE(words, (std::vector<std::string>{"m", "k", "j", "i", "h", "g", "c", "a", "A", "b"}));
        s->move(120, 40);
        s->close();
        WaitServing(20);
        QVERIFY(formInfo->TestWindow(0, ToolKind::Search) == nullptr);
        QVERIFY(w->menuSearch->isEnabled());
        QCOMPARE(ReadLines(env_.home->File("src.his")), words);
        QCOMPARE(ReadLines(env_.home->File("src.cnf")), (std::vector<std::string>{"40", "120"}));
        QVERIFY(script.AllAnswered());
    }

    // The search window's saved place while the bar fills the screen (the
    // offscreen platform maximises it): no room below the bar holds the
    // window, so it opens wholly on the bar's screen at its saved top (900
    // is out of range: 0), and closed, it saves the top it had there.
    void searchWindowPlaceOnTheScreen() {
        DialogScript script;
        startLinked(script, false);
        const QRect area = formMain->screen()->availableGeometry();
        QVERIFY2(FrameNow(formMain).bottom() >= area.bottom(), "the bar does not fill the screen");
        TformSendSche3 *w = openScenario();
        QVERIFY(w);
        struct {
            const char *saved;
            int top;
        } cases[] = {{"120\r\n950\r\n", 120}, {"900\r\n950\r\n", 0}};
        for (const auto &c : cases) {
            WriteFile(env_.home->File("src.cnf"), c.saved);
            w->menuSearchClick();
            QPointer<TformBase> s = formInfo->TestWindow(0, ToolKind::Search);
            QVERIFY(s);
            WaitServing(1800);  // past the opening
            const QRect frame = s->frameGeometry();
            const std::string what = std::string(c.saved) + ": " + std::to_string(frame.x()) + "," +
                                     std::to_string(frame.y()) + " " + std::to_string(frame.width()) + "x" +
                                     std::to_string(frame.height());
            QVERIFY2(area.contains(frame), what.c_str());
            QCOMPARE(frame.top(), c.top);
            QCOMPARE(frame.left(), 500);
            s->close();
            WaitServing(20);
            QVERIFY(formInfo->TestWindow(0, ToolKind::Search) == nullptr);
            QCOMPARE(ReadLines(env_.home->File("src.cnf")),
                     (std::vector<std::string>{std::to_string(c.top), "500"}));
        }
        QVERIFY(script.AllAnswered());
    }

    // The search window opened and closed untouched: it opens at the
    // place "src.cnf" holds and offers every word of "src.his" in order,
    // and both files read back as they were.
    void searchWindowOpenedAndClosedKeepsItsFiles() {
        DialogScript script;
        startLinked(script, false);
        TformSendSche3 *w = openScenario();
        QVERIFY(w);
        const std::vector<std::string> words = {"w1", "w2", "語3", "w4", "w5", "w6", "w7", "w8", "w9", "w10"};
        std::string his;
        for (const std::string &word : words)
            his += word + "\r\n";
        WriteFile(env_.home->File("src.his"), his);
        WriteFile(env_.home->File("src.cnf"), "130\r\n620\r\n");
        w->menuSearchClick();
        QPointer<TformSearch> s = dynamic_cast<TformSearch *>(formInfo->TestWindow(0, ToolKind::Search));
        QVERIFY(s);
        WaitServing(1800);  // past the opening
        QCOMPARE(s->frameGeometry().topLeft(), QPoint(620, 130));
        std::vector<std::string> offered;
        for (int i = 0; i < s->cbTxt->count(); i++)
            offered.push_back(ToSjis(s->cbTxt->itemText(i)));
        QCOMPARE(offered, words);
        s->close();
        WaitServing(20);
        QVERIFY(!s);
        QCOMPARE(ReadFile(env_.home->File("src.his")), his);
        QCOMPARE(ReadFile(env_.home->File("src.cnf")), std::string("130\r\n620\r\n"));
        QVERIFY(script.AllAnswered());
    }

    // A file of the search window that could not be read as the window
    // opened (a folder in its place, said in a box) and that the user
    // then makes readable is left alone by the window's close: its bytes
    // stay, and no second box comes. The other file is saved.
    void searchWindowLeavesAFileItCouldNotReadAlone() {
        DialogScript script;
        startLinked(script, false);
        TformSendSche3 *w = openScenario();
        QVERIFY(w);
        const struct {
            const char *file, *other;
        } cases[] = {{"src.his", "src.cnf"}, {"src.cnf", "src.his"}};
        for (const auto &c : cases) {
            ForgetOwnFiles();  // each case as a run of its own
            const std::string path = env_.home->File(c.file), other = env_.home->File(c.other);
            QFile::remove(QString::fromStdString(path));
            QFile::remove(QString::fromStdString(other));
            QVERIFY(QDir().mkpath(QString::fromStdString(path)));
            const size_t before = script.Messages().size();
            script.Button(mrOk);
            w->menuSearchClick();
            QPointer<TformBase> s = formInfo->TestWindow(0, ToolKind::Search);
            QVERIFY2(s, c.file);
            WaitServing(20);
            const std::string shown = JoinPath(formMain->HomeDir, c.file, '\\');
            QCOMPARE(script.Messages().size(), before + 1);
            QCOMPARE(script.Messages().back(), OwnFileUnreadableText(shown, kIsAFolderReason));
            QVERIFY(QDir().rmdir(QString::fromStdString(path)));
            WriteFile(path, "kept\r\n");
            s->close();
            WaitServing(20);
            QVERIFY2(!s, c.file);
            QCOMPARE(script.Messages().size(), before + 1);
            QCOMPARE(ReadFile(path), std::string("kept\r\n"));
            QVERIFY2(QFile::exists(QString::fromStdString(other)), c.other);
            QVERIFY(QFile::remove(QString::fromStdString(path)));
        }
        QVERIFY(script.AllAnswered());
    }

    // The printed table: a header per 68 rows, each row in its columns,
    // nothing after the last command row.
    void printedPages() {
        DialogScript script;
        startLinked(script, false);
        TformSendSche3 *w = openScenario();
        QVERIFY(w);
        QVERIFY(w->PrintPages("x ").empty());
        for (int r = 1; r <= 70; r++)
            putRows(w, {{"", "stop", "", "", ""}}, r);
        putRows(w, {{"a_long_label_x", "check_item", "SV", "@m", "  note "}}, 2);
        putRows(w, {{"tail", "", "", "", "only"}}, 71);
        std::vector<std::vector<std::string>> pages = w->PrintPages("2026.12.13 06:00:00 ");
        QCOMPARE((int)pages.size(), 2);
        QCOMPARE((int)pages[0].size(), 1 + 68);
        QCOMPARE((int)pages[1].size(), 1 + 2);
        QCOMPARE(pages[0][0], std::string(20, ' ') + "2026.12.13 06:00:00 (  ) page- 1");
        QCOMPARE(pages[1][0], std::string(20, ' ') + "2026.12.13 06:00:00 (  ) page- 2");
        QCOMPARE(pages[0][1], "        1             stop      " + std::string(23, ' ') + " " + std::string(11, ' ') + " ");
        QCOMPARE(pages[0][2], "        2 a_long_label_xcheck_item SV" + std::string(21, ' ') + " @m" + std::string(9, ' ') + " note");
        QCOMPARE(pages[1][2].substr(0, 18), std::string("       70 " + std::string(8, ' ')));

        // Printed through the print dialog: two pages; cancelled: nothing.
        std::string pdf = env_.home->File("seq.pdf");
        script.Other(DialogRequest::Print, [&](DialogRequest &req) {
            req.printer->setOutputFormat(QPrinter::PdfFormat);
            req.printer->setOutputFileName(QString::fromStdString(pdf));
            req.result = mrOk;
        });
        w->menuPrintClick();
        QCOMPARE(PdfPages(pdf), 2);
        plat_remove(pdf.c_str());
        script.Other(DialogRequest::Print, [](DialogRequest &req) { req.result = mrCancel; });
        w->menuPrintClick();
        QVERIFY(!plat_file_exists(pdf.c_str()));
        QVERIFY(script.AllAnswered());
    }

    // A double-click on a parameter opens the picker of its command and
    // column; a cancelled picker leaves the cell; a chosen name goes in.
    void pickersByCommandAndColumn() {
        DialogScript script;
        startLinked(script, false);
        TformSendSche3 *w = openScenario();
        QVERIFY(w);
        enum Kind { MsgDef, MsgVar, VarSet, StrIn, Sexpr, Smexpr, Slabel, Sfile, Sformat };
        struct Case {
            const char *cmd;
            int col;
            Kind kind;
        } cases[] = {
            {"send", 3, MsgDef},     {"pool_msg", 3, MsgDef},   {"send_rsp", 3, MsgDef},
            {"put_msg", 3, MsgDef},  {"receive", 4, MsgDef},    {"receive", 3, MsgVar},
            {"get_msg", 3, MsgVar},  {"send", 4, MsgVar},       {"goto", 3, Slabel},
            {"call", 3, Slabel},     {"ifgo", 4, Slabel},       {"ifmgo", 4, Slabel},
            {"call", 4, Slabel},     {"ifgo", 3, Sexpr},        {"set", 3, Sexpr},
            {"ifmgo", 3, Smexpr},    {"delay", 3, VarSet},      {"strtoint", 3, VarSet},
            {"format", 3, VarSet},   {"strtoint", 4, VarSet},   {"inputkey", 4, VarSet},
            {"fgets", 4, VarSet},    {"fputs", 4, VarSet},      {"put_item", 4, VarSet},
            {"get_item", 4, VarSet}, {"outlog", 3, Sformat},    {"showmsg", 3, Sformat},
            {"format", 4, Sformat},  {"inputkey", 3, StrIn},    {"fopen", 3, Sfile},
            {"fgets", 3, Sfile},     {"fputs", 3, Sfile},       {"fclose", 3, Sfile},
        };
        auto isKind = [](TformBase *f, Kind k) {
            switch (k) {
            case MsgDef: return dynamic_cast<TformMsgDef *>(f) != nullptr;
            case MsgVar: return dynamic_cast<TformMsgVar *>(f) != nullptr;
            case VarSet: return dynamic_cast<TformVarSet *>(f) != nullptr;
            case StrIn: return dynamic_cast<TformStrIn *>(f) != nullptr;
            case Sexpr: return dynamic_cast<TformSexpr *>(f) != nullptr && !dynamic_cast<TformSmsgexpr *>(f);
            case Smexpr: return dynamic_cast<TformSmsgexpr *>(f) != nullptr;
            case Slabel: return dynamic_cast<TformSlabel *>(f) != nullptr;
            case Sfile: return dynamic_cast<TformSfile *>(f) != nullptr;
            case Sformat: return dynamic_cast<TformSformat *>(f) != nullptr;
            }
            return false;
        };
        w->EDT_rmsg->setText("STATUS_DATA");
        for (const Case &c : cases) {
            putRows(w, {{"", c.cmd, "p1", "p2", ""}}, 2);
            w->SelectCell(c.col, 2);
            bool right = false;
            script.Form([&](TformBase *f) {
                right = isKind(f, c.kind);
                f->close();
            });
            w->SGDblClick();
            QVERIFY2(right, (std::string(c.cmd) + " " + std::to_string(c.col)).c_str());
            QCOMPARE(w->SG->Cell(c.col, 2), std::string(c.col == 3 ? "p1" : "p2"));
        }
        QVERIFY(script.AllAnswered());

        // Chosen names go into the cell: the defined S1F3 for send, its
        // SxFy for receive's trigger.
        putRows(w, {{"", "send", "", "@seq_rmsg2", ""}, {"", "receive", "@seq_rmsg", "", ""}}, 3);
        w->SelectCell(3, 3);
        script.Form([](TformBase *f) {
            TformMsgDef *d = dynamic_cast<TformMsgDef *>(f);
            QVERIFY(d);
            for (int k = 0; k < 3; k++) {
                QListWidget *l = d->List[k];
                for (int i = 0; l && i < l->count(); i++)
                    if (l->item(i)->text().contains("STATUS_REQ")) {
                        l->setCurrentRow(i);
                        d->ListDblClick(k);
                        return;
                    }
            }
            QFAIL("STATUS_REQ not offered");
        });
        w->SGDblClick();
        QCOMPARE(w->SG->Cell(3, 3), std::string("STATUS_REQ"));
    }

    // put_item, get_item and check_item take their item from the tree of
    // the defined message (asked for first when none is named): the picked
    // item's name goes into the cell; the root, a generated name and a
    // pick during a run change nothing.
    void itemPickFromTree() {
        DialogScript script;
        startLinked(script, false);
        TformSendSche3 *w = openScenario();
        QVERIFY(w);
        putRows(w, {{"", "put_item", "", "v", ""}, {"", "get_item", "old", "v", ""}, {"", "check_item", "", "@m", ""}});
        auto pickAt = [&](int row, int pos) {
            w->SelectCell(3, row);
            w->SGDblClick();
            QCOMPARE(formMsgTreeSet->MsgName, std::string("STATUS_DATA"));
            PickTreeItem(pos);
        };
        // No message named yet: the defined-message picker comes first.
        script.Form([](TformBase *f) { pickOnSide(f, 1, "STATUS_DATA"); });
        pickAt(1, 1);
        QVERIFY(script.AllAnswered());
        QCOMPARE(ToSjis(w->EDT_rmsg->text()), std::string("STATUS_DATA"));
        for (int row = 1; row <= 3; row++) {
            if (row > 1)
                pickAt(row, 1);
            QCOMPARE(rowTexts(w, row)[2], std::string("SV"));
        }
        QCOMPARE(w->SG->Cell(4, 1), std::string("v"));

        // The list has a generated name: refused with the box.
        putRows(w, {{"", "get_item", "keep", "v", ""}}, 4);
        script.Button(mrOk);
        pickAt(4, 0);
        QCOMPARE(script.Messages().back(), std::string("このｱｲﾃﾑを指定することはできません。"));
        QCOMPARE(w->SG->Cell(3, 4), std::string("keep"));
        // The root: nothing, no box.
        size_t boxes = script.asked.size();
        pickAt(4, -1);
        QCOMPARE(script.asked.size(), boxes);
        QCOMPARE(w->SG->Cell(3, 4), std::string("keep"));
        // A pick that arrives while the scenario runs leaves the grid alone.
        w->SelectCell(3, 4);
        w->SGDblClick();
        QVERIFY(formMsgTreeSet->isVisible());
        formMsgTreeSet->TV->setCurrentItem(formMsgTreeSet->NodeAt(1));
        w->Runner().SetMode(StepMode::Continuous);
        formMsgTreeSet->TVDblClick();
        w->Runner().SetMode(StepMode::Stopped);
        QCOMPARE(w->SG->Cell(3, 4), std::string("keep"));
        QVERIFY(script.AllAnswered());
    }
};

QTEST_MAIN(ScenarioTest)
#include "scenario_test.moc"
