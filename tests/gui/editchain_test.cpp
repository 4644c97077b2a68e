// The editing chain as a user drives it in a started program: commands
// picked from the chapter palettes, their values set in the property
// editor (typed, chosen in drop-downs, or answered by the pickers), then
// inserted, appended or put in place of a line by the program editor;
// a program unit built this way is saved, reopened for editing and run.
// Each function runs in a process of its own (editchain_test.functions).
#include "panel_fixture.h"
#include "predit_fixture.h"
#include "sjis_print.h"
#include "line_text.h"
#include "guimsg.h"
#include "s_cmdtre.h"
#include "s_expres.h"
#include "s_info.h"
#include "s_labset.h"
#include "s_lib.h"
#include "s_main.h"
#include "s_prconf.h"
#include "s_predit.h"
#include "s_prop.h"
#include "s_strin.h"
#include "strgrid.h"
#include "tvxcore.h"
#include "tvxplat.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <cstring>

using namespace guitest;


namespace {

// A click on the command's node in its chapter's palette (the chapter
// tabs opened in turn until one holds it); false when no palette has it or
// the property editor did not take it.
bool fromPalette(const char *name) {
    const std::string head = std::string(name) + " - ";
    for (int ch = 0; ch < formMain->TabCon->count(); ch++) {
        formMain->TabConMouseDown(ch);
        auto *tree = dynamic_cast<TformCmdTree *>(formInfo->CmdTreeWindow(ch));
        if (!tree || !tree->isVisible())
            continue;
        for (QTreeWidgetItemIterator it(tree->treeview); *it; ++it) {
            if (ToSjis((*it)->text(0)).compare(0, head.size(), head) != 0)
                continue;
            tree->treeview->setCurrentItem(*it);
            tree->treeviewClick();
            return formProp->Tag == 1 && formProp->GetCurrentCmdId() == API_get_cmd_id_by_name(name);
        }
    }
    return false;
}

// Typed into the row's edit box (stored when the row is left).
void type(int row, const char *sjis) {
    QVERIFY(formProp->SelectRow(row));
    QVERIFY(formProp->EditBox);
    formProp->EditBox->setText(FromSjis(sjis));
}

// The row's drop-down set to the entry with this text.
void choose(int row, const char *entry) {
    QVERIFY(formProp->SelectRow(row));
    QVERIFY(formProp->ComboBox);
    QTRY_VERIFY_WITH_TIMEOUT(!formProp->Timer1->isActive(), 5000);  // the new list's own events are over
    int k = formProp->ComboBox->findText(FromSjis(entry));
    QVERIFY(k >= 0);
    formProp->ComboBox->setCurrentIndex(k);
    QCOMPARE(formProp->SG->Cell(1, row), std::string(entry));
}

// The line of a list whose text, without blanks, is line: selected.
void pick(QListWidget *lb, const std::string &line) {
    for (int i = 0; i < lb->count(); i++)
        if (TrimBlanks(ToSjis(lb->item(i)->text())) == line) {
            lb->setCurrentRow(i);
            return;
        }
    QFAIL(("no line " + line).c_str());
}

std::string text(int i) { return formProp->Record.prp[i].text ? formProp->Record.prp[i].text : ""; }
int kind(int i) { return formProp->Record.prp[i].ref_kind; }

std::vector<std::string> gridRow(TformProgEdit *e, int r) {
    return {e->SG->Cell(1, r), e->SG->Cell(2, r), e->SG->Cell(3, r)};
}

}  // namespace

class EditChainTest : public QObject {
    Q_OBJECT
    PanelHome env_;
    std::string prj_;

    // A project "p" with the given program, opened for editing from the
    // main window; the editor of its program.
    TformProgEdit *open(DialogScript &script, const std::string &lines) {
        if (!env_.Start(script, PanelHome::LoopbackCommDef(FreePort())))
            return nullptr;
        prj_ = env_.WriteProject("p", 0, lines, "AUTO", kEditMessages);
        if (API_dll_mmain((env_.home->File("p") + "/p.msg").c_str(), 0) != 0)
            return nullptr;
        script.File(DialogRequest::OpenFile, prj_);
        formMain->menuPEdit->trigger();
        if (formPrjConf->Tag != 1)
            return nullptr;
        auto *e = dynamic_cast<TformProgEdit *>(formPrjConf->Editors[0]);
        return e && e->Tag == 1 ? e : nullptr;
    }

    // The grid row made current, as a click on its command cell.
    static void at(TformProgEdit *e, int row) {
        e->SelectCell(row, 2);
        e->SGClick();
    }

    std::string logTail() {
        std::string log = env_.LogText();
        return FromSjis(log.substr(log.size() > 2500 ? log.size() - 2500 : 0)).toStdString();
    }

private slots:
    void init() { env_.Init(); }
    void cleanup() { env_.Cleanup(); }

    // The editor's three buttons on the property editor's command: insert
    // before the current line, append after it, replace it. A closed
    // property editor gives nothing; values that fail its check are
    // refused with the notice and a beep, and nothing changes.
    void insertAppendReplaceFromTheEditor() {
        DialogScript script;
        int beeps = 0;
        plat_set_beep_hook([&beeps](int, int) { beeps++; });
        TformProgEdit *e = open(script, "DEF_PU  main, \"unit\"\nLABEL  l1\nLABEL  l2\n");
        QVERIFY(e);
        const int P = e->PrjId;
        QCOMPARE(e->CmdQty, 3);

        // closed: the buttons do nothing
        QCOMPARE(formProp->Tag, 0);
        at(e, 2);
        e->BTN_intsertClick();
        e->BTN_appendClick();
        e->BTN_strikeoverClick();
        QCOMPARE(e->CmdQty, 3);
        QCOMPARE(e->IsModified(), 0);

        // insert before line 2
        QVERIFY(fromPalette("LABEL"));
        type(1, "ins");
        at(e, 2);
        e->BTN_intsertClick();
        QCOMPARE(e->CmdQty, 4);
        QCOMPARE(LineText(P, 0, 1), std::string("LABEL ins/16, \"\"/0"));
        QCOMPARE(gridRow(e, 2)[0], std::string("ins"));
        QCOMPARE(gridRow(e, 3)[0], std::string("l1"));
        QCOMPARE(e->IsModified(), 1);

        // append after the current line (line 4, "l2"): at the end
        QVERIFY(fromPalette("GOTO"));
        type(1, "ins");
        at(e, 4);
        e->BTN_appendClick();
        QCOMPARE(e->CmdQty, 5);
        QCOMPARE(gridRow(e, 5), (std::vector<std::string>{"", "GOTO", "ins"}));
        // append after a line in the middle
        at(e, 1);
        e->BTN_appendClick();
        QCOMPARE(e->CmdQty, 6);
        QCOMPARE(gridRow(e, 2), (std::vector<std::string>{"", "GOTO", "ins"}));
        QCOMPARE(gridRow(e, 3)[0], std::string("ins"));

        // replace line 3 ("ins") with a SET
        QVERIFY(fromPalette("SET"));
        type(1, "x");
        script.Button(mrOk);  // "x" is not registered yet
        type(2, "1");
        QVERIFY(script.AllAnswered());
        at(e, 3);
        e->BTN_strikeoverClick();
        QCOMPARE(e->CmdQty, 6);
        QCOMPARE(gridRow(e, 3)[1], std::string("SET"));
        QCOMPARE(LineText(P, 0, 2), std::string("SET x/4, 1/2, \"\"/0"));
        QCOMPARE(gridRow(e, 4)[0], std::string("l1"));
        // replace on an empty row appends
        at(e, 9);
        e->BTN_strikeoverClick();
        QCOMPARE(e->CmdQty, 7);
        QCOMPARE(LineText(P, 0, 6), std::string("SET x/4, 1/2, \"\"/0"));

        // a value out of its range: refused with the range and the
        // notice, a beep, and nothing inserted
        const std::vector<std::string> before = ProgramText(P, 0);
        QVERIFY(fromPalette("DEF_VAR"));
        type(1, "arr");
        type(3, "0");
        QVERIFY(formProp->SelectRow(1));
        beeps = 0;
        script.Button(mrOk);
        script.Button(mrOk);
        at(e, 2);
        e->BTN_intsertClick();
        QVERIFY(script.AllAnswered());
        const std::vector<std::string> boxes = script.Messages();
        QVERIFY(boxes.size() >= 2);
        const std::string range = "Item-3プロパティの値が間違っています。\n範囲は 1 ～ ";
        QCOMPARE(boxes[boxes.size() - 2].substr(0, range.size()), range);
        QCOMPARE(boxes.back(), std::string("ｺﾏﾝﾄﾞﾌﾟﾛﾊﾟﾃｨの設定を行って下さい。"));
        QCOMPARE(beeps, 1);
        QCOMPARE(ProgramText(P, 0), before);
        QCOMPARE(e->CmdQty, 7);
        plat_set_beep_hook(nullptr);
    }

    // A new program unit built from the palettes, the property editor and
    // its pickers: it counts to three and then shows its text. Saved, the
    // project reopened for editing gives the same lines; run in a run panel
    // the text is shown once, with the counter at 3.
    void newUnitBuiltSavedReopenedAndRun() {
        DialogScript script;
        TformProgEdit *e = open(script, "");
        QVERIFY(e);
        const int P = e->PrjId;
        QCOMPARE(e->CmdQty, 0);

        // DEF_PU: the unit
        QVERIFY(fromPalette("DEF_PU"));
        QVERIFY(formProp->isVisible());
        type(1, "main");
        type(2, "\"counting\"");
        type(3, "@error");
        script.Button(mrOk);  // the error variable is not registered: a notice
        at(e, 1);
        e->BTN_intsertClick();
        QCOMPARE(e->CmdQty, 1);

        // DEF_VAR n, INT32 from the drop-down
        QVERIFY(fromPalette("DEF_VAR"));
        type(1, "n");
        choose(2, "CHAR");
        choose(2, "INT32");
        type(4, "0");
        QVERIFY(formProp->SelectRow(1));
        e->BTN_appendClick();
        QCOMPARE(e->CmdQty, 2);
        QVERIFY(API_get_var_id(P, 0, "n") >= 0);

        // LABEL top
        QVERIFY(fromPalette("LABEL"));
        type(1, "top");
        e->BTN_appendClick();

        // SET n through the expression builder: n + 1
        QVERIFY(fromPalette("SET"));
        type(1, "n");
        QVERIFY(formProp->SelectRow(2));
        script.Form([](TformBase *f) {
            QCOMPARE(f, (TformBase *)formExpres);
            QCOMPARE(formExpres->Filter, 11);  // n is a number
            pick(formExpres->LB_3, "n");
            formExpres->ListClick(2);
            formExpres->BTN_addClick();
            pick(formExpres->LB_1, "+");
            formExpres->ListClick(0);
            formExpres->BTN_addClick();
            formExpres->ED_e->setText(formExpres->ED_e->text() + "1");
            formExpres->BTN_okClick();
        });
        formProp->ED_cmdDblClick();
        QVERIFY(script.AllAnswered());
        QCOMPARE(text(1), std::string("n+1"));
        QCOMPARE(kind(1), (int)REF_EXPRESSION);
        e->BTN_appendClick();

        // IF_GOTO n < 3, back to top through the label picker
        QVERIFY(fromPalette("IF_GOTO"));
        type(1, "n");
        choose(2, "< ");
        type(3, "3");
        QVERIFY(formProp->SelectRow(4));
        script.Form([](TformBase *f) {
            QCOMPARE(f, (TformBase *)formLabSet);
            pick(formLabSet->LB1, "top");
            formLabSet->ListDblClick();
        });
        formProp->ED_cmdDblClick();
        QVERIFY(script.AllAnswered());
        QCOMPARE(text(3), std::string("top"));
        QCOMPARE(kind(3), (int)REF_NAME);
        e->BTN_appendClick();

        // SHOW_MSG with its text from the string input
        QVERIFY(fromPalette("SHOW_MSG"));
        QVERIFY(formProp->SelectRow(1));
        script.Form([](TformBase *f) {
            QCOMPARE(f, (TformBase *)formStrIn);
            formStrIn->EDT_str->setText(FromSjis("\"数え終わり\""));
            formStrIn->BTN_okClick();
        });
        formProp->ED_cmdDblClick();
        QVERIFY(script.AllAnswered());
        QCOMPARE(text(0), std::string("\"数え終わり\""));
        QCOMPARE(kind(0), (int)REF_LITERAL);
        e->BTN_appendClick();

        QCOMPARE(e->CmdQty, 6);
        const std::vector<std::string> built = ProgramText(P, 0);
        const std::vector<std::string> expected = {
            "DEF_PU main/16, \"counting\"/0, @error/4",
            "DEF_VAR n/4, INT32/0, 1/0, 0/0",
            "LABEL top/16, \"\"/0",
            "SET n/4, n+1/2, \"\"/0",
            "IF_GOTO n/4, < /0, 3/2, top/16",
            "SHOW_MSG \"数え終わり\"/0",
        };
        QCOMPARE(built, expected);
        std::vector<std::vector<std::string>> shown;
        for (int r = 1; r <= 6; r++)
            shown.push_back(gridRow(e, r));

        // saved; the configuration closed; reopened from the edit history
        e->BTN_saveClick();
        QCOMPARE(e->IsModified(), 0);
        formPrjConf->close();
        QCOMPARE(formPrjConf->Tag, 0);
        QCOMPARE(formProp->Tag, 0);
        QCOMPARE(formMain->EditHist[0], prj_);
        QCOMPARE(formMain->OpenEditProject(formMain->EditHist[0]), 0);
        auto *again = dynamic_cast<TformProgEdit *>(formPrjConf->Editors[0]);
        QVERIFY(again && again != e);
        QCOMPARE(ProgramText(again->PrjId, 0), expected);
        for (int r = 1; r <= 6; r++)
            QCOMPARE(gridRow(again, r), shown[(size_t)(r - 1)]);

        // run: the text once, the counter at 3 while it is shown
        int counter = -1, runPrj = -1;
        script.Other(DialogRequest::Message, [&](DialogRequest &r) {
            for (int s = 0; s < 64; s++)
                if (auto *panel = dynamic_cast<TformPanel *>(formInfo->Panel(s)))
                    runPrj = panel->PrjId;
            // the running value of the project's variable
            if (const void *v = get_var_xdata_ptr(runPrj, 0, "n"))
                memcpy(&counter, v, sizeof counter);
            r.result = mrOk;
        });
        const size_t asked = script.asked.size();
        formPrjConf->BTN_runClick();
        bool shownOnce = WaitUntil([&] { return script.AllAnswered(); }, 15000);
        if (!shownOnce)
            qWarning("%s", logTail().c_str());
        QVERIFY(shownOnce);
        QVERIFY(runPrj >= 0 && runPrj != P);
        QCOMPARE(counter, 3);
        // the unit ends after its one box
        QVERIFY2(WaitUntil([this] { return env_.LogText().find("pu=main end of processing") != std::string::npos; },
                           15000),
                 logTail().c_str());
        std::vector<std::string> boxes;
        for (size_t k = asked; k < script.asked.size(); k++)
            if (script.asked[k].kind == DialogRequest::Message)
                boxes.push_back(script.asked[k].text);
        QCOMPARE(boxes, std::vector<std::string>{"数え終わり"});
    }
};

QTEST_MAIN(EditChainTest)
#include "editchain_test.moc"
