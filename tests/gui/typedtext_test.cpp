// Text that Shift-JIS cannot hold whole, entered into the windows of a
// started program as a user enters it (typed, committed by an input method,
// pasted, dropped): each field shows what the system stores of it, and the
// window's save writes exactly that. One window per data row, the same
// steps for each; each row runs in a process of its own
// (typedtext_test.functions).
#include "panel_fixture.h"
#include "predit_fixture.h"
#include "typing.h"
#include "guimsg.h"
#include "s_MEdit.h"
#include "s_editor.h"
#include "s_main.h"
#include "s_prconf.h"
#include "s_predit.h"
#include "s_prop.h"
#include "s_sche3.h"
#include "s_vedit.h"
#include "strgrid.h"
#include "tvxcore.h"
#include "tvxplat.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <algorithm>
#include <functional>

using namespace guitest;

namespace {

// The lines of a file holding part, without their line ends.
std::vector<std::string> linesWith(const std::string &path, const std::string &part) {
    // Keeps file order and matches part anywhere in a line; the result is empty when no line holds
    // part.
    std::vector<std::string> out;
    for (const std::string &l : ReadLines(path))
        if (l.find(part) != std::string::npos)
            out.push_back(l);
    return out;
}

// The first of them, "none" when there is none.
std::string lineWith(const std::string &path, const std::string &part) {
    std::vector<std::string> lines = linesWith(path, part);
    // Returning "none" instead of an empty string makes a missing line show up readably when
    // saved() is compared with want.
    return lines.empty() ? std::string("none") : lines[0];
}

// The message text written into the scenario window's project; the panel is opened on that
// project.
const char *const kScenarioMessages = "ARE_YOU_THERE S1F1 W\n\\\nON_LINE_DATA S1F2 E\n<L\n>\n\\\n";

}  // namespace

// Each data row picks one Window: the program is started, prepare runs once, then each entry way
// gets a fresh Field, ForeignText is entered into it, the field must show KeptText and saved()
// must return want exactly.
class TypedTextTest : public QObject {
    Q_OBJECT
    PanelHome env_;

    // One field of a window, fresh for one way of entry.
    struct Field {
        // Null when the field could not be set up; the test then fails, naming the way.
        QWidget *input = nullptr;
        std::function<QString()> shown;
        // Saves through the window; the part of the file that holds the
        // text, and what it must be.
        std::function<std::string()> saved;
        // Built from KeptSjis, so it holds the Shift-JIS bytes the system keeps, not the typed
        // text.
        std::string want;
    };
    struct Window {
        const char *tag;
        // What the window needs in the started program.
        std::function<bool(DialogScript &)> prepare;
        // Called once per entry way with way = 0..3; several windows use way to keep each way's
        // file or variable apart (t0.txt … t3.txt, v0 … v3).
        std::function<Field(DialogScript &, int way)> field;
    };

    // Set by prepare and read by field; only the pointer of the row's own window is ever set.
    TformSendSche3 *scenario_ = nullptr;
    TformProgEdit *program_ = nullptr;
    TformMEdit *messages_ = nullptr;

    // Rebuilt on each call; the lambdas capture this, so a Window is only valid while the test
    // object lives.
    std::vector<Window> windows() {
        const std::string kept = KeptSjis();
        return {
            {"textEditor", [](DialogScript &) { return true; },
             [this, kept](DialogScript &script, int way) {
                 // A file per way, so one way's save cannot pass on text left by another.
                 const std::string file = env_.home->File("t" + std::to_string(way) + ".txt");
                 script.File(DialogRequest::OpenFile, file);
                 TformEditor *ed = OpenTextEditor(nullptr, env_.home->Path());
                 if (!ed)
                     return Field();
                 // The editor's save must write exactly the kept bytes followed by one CRLF.
                 return Field{ed->Editor, [ed] { return ed->Editor->toPlainText(); },
                              [ed, file] {
                                  ed->MENU_SaveClick();
                                  return ReadFile(file);
                              },
                              kept + "\r\n"};
             }},
            {"scenarioComment",
             [this](DialogScript &) {
                 TformPanel *p = env_.OpenPanel(0, env_.WriteProject("host", 0, "DEF_PU  main\n", "AUTO", kScenarioMessages));
                 if (!p)
                     return false;
                 // WaitServing gives the scenario window time to appear before it is looked up by
                 // project id.
                 p->menuSeq2->trigger();
                 WaitServing(20);
                 scenario_ = dynamic_cast<TformSendSche3 *>(formInfo->TestWindow(p->PrjId, ToolKind::Scenario));
                 return scenario_ != nullptr;
             },
             [this, kept](DialogScript &, int way) {
                 TformSendSche3 *w = scenario_;
                 // Cleared for each way, then row 1 gets "stop" in column 2, so the saved row
                 // reads ",stop,,," followed by the comment in column 5.
                 w->ClearGrid();
                 w->SG->SetCell(2, 1, "stop");
                 const QModelIndex cell = w->SG->model()->index(1, 5);
                 w->SG->setCurrentIndex(cell);
                 w->SG->edit(cell);
                 // Null if the cell's editor is not an index widget; the test then fails on
                 // f.input.
                 QLineEdit *editor = qobject_cast<QLineEdit *>(w->SG->indexWidget(cell));
                 const std::string file = env_.home->File("s" + std::to_string(way) + ".seq");
                 return Field{editor, [editor] { return editor->text(); },
                              [w, editor, file] {
                                  // Return commits the cell (by a posted call); the
                                  // file, and the cell as the file reads back.
                                  QTest::keyClick(editor, Qt::Key_Return);
                                  // Without delivering the posted commit, the cell would still be
                                  // empty when the file is saved.
                                  QCoreApplication::sendPostedEvents();
                                  if (w->SaveSeqFile(file) != 0 || w->LoadSeqFile(file) != 0)
                                      return std::string("not saved and loaded");
                                  // Checks both the file and the cell after reloading, e.g.
                                  // ",stop,,,<kept>\r\n|<kept>".
                                  return ReadFile(file) + "|" + w->SG->Cell(5, 1);
                              },
                              ",stop,,," + kept + "\r\n|" + kept};
             }},
            {"programComment",
             [this](DialogScript &script) {
                 std::string prj = env_.WriteProject("p", 0, "DEF_PU  main, \"unit\"\n", "AUTO", kEditMessages);
                 // The open answer is queued before the menu action that asks for the project
                 // file.
                 script.File(DialogRequest::OpenFile, prj);
                 formMain->menuPEdit->trigger();
                 program_ = dynamic_cast<TformProgEdit *>(formPrjConf->Editors[0]);
                 return program_ != nullptr;
             },
             [this, kept](DialogScript &, int way) {
                 if (formProp->GetCurrentCmdId() == -1)
                     formProp->show();
                 // The property form is set to the COMMENT command, set up, and row 1 selected;
                 // its EditBox is the field.
                 formProp->SetCmdInfo(0, 0, API_get_cmd_id_by_name("COMMENT"));
                 plat_send(formProp->Handle(), WM_FORM_SETUP, 0, 0);
                 formProp->SelectRow(1);
                 QLineEdit *box = formProp->EditBox;
                 if (!box)
                     return Field();
                 // Cleared so each way starts from an empty box.
                 box->clear();
                 const std::string file = env_.home->File("p/p.pro");
                 return Field{box, [box] { return box->text(); },
                              [this, file, way] {
                                  // Inserted after the unit's head line, saved:
                                  // one comment line more, each as the first.
                                  program_->SelectCell(2, 1);
                                  program_->SGClick();
                                  program_->BTN_intsertClick();
                                  program_->BTN_saveClick();
                                  std::vector<std::string> lines = linesWith(file, "// ");
                                  // Every way inserts one more comment, so after way 2 there must
                                  // be 3 "// " lines, all equal; anything else returns the whole
                                  // file as the failure text.
                                  if (lines.size() != (size_t)way + 1 ||
                                      std::count(lines.begin(), lines.end(), lines[0]) != (long)lines.size())
                                      return std::string("not one line more: ") + ReadFile(file);
                                  return lines[0];
                              },
                              "// " + kept};
             }},
            {"messageItem",
             [this](DialogScript &) {
                 // One S1F3 message whose MDLN length already equals KeptSjis().size(), written
                 // with CRLF ends.
                 WriteFile(env_.home->File("m.msg"),
                           Crlf("STATUS_REQ S1F3 W\n<L\n  <A[" + std::to_string(KeptSjis().size()) +
                                "] MDLN = \"ABCDEFGH\">\n>\n\\\n"));
                 TformMEdit *ed;
                 CreateForm(ed);
                 ed->show();
                 std::string file = env_.home->File("m.msg");
                 plat_send(ed->Handle(), WM_FORM_SETUP, (tvx_wparam)file.c_str(), 0);
                 messages_ = ed;
                 // Prepare succeeds only when the editor reads exactly one message.
                 return ed->MsgCount == 1;
             },
             [this, kept](DialogScript &script, int) {
                 TformMEdit *ed = messages_;
                 ed->LB->setCurrentRow(0);
                 ed->BTN_editClick();
                 int row = -1;
                 // Searches from row 2 for the first row naming MDLN.
                 for (int r = 2; r < ed->SG2->RowCount() && row < 0; r++)
                     if (ed->Row(r).find("MDLN") != std::string::npos)
                         row = r;
                 if (row < 0)
                     return Field();
                 ed->SG2->SetRow(row);
                 ed->SG2Click();
                 ed->SG2DblClick();
                 // The value between the quotes emptied, the caret between them.
                 QLineEdit *item = ed->EDT_item;
                 QString text = item->text();
                 // First and last quote: e.g. MDLN = "ABCDEFGH" becomes MDLN = "" with the caret
                 // between, so every way enters inside the quotes.
                 int open = (int)text.indexOf('"'), close = (int)text.lastIndexOf('"');
                 if (open < 0 || close <= open)
                     return Field();
                 item->setText(text.left(open + 1) + text.mid(close));
                 item->setCursorPosition(open + 1);
                 const std::string file = env_.home->File("m.msg");
                 return Field{item,
                              [item] {
                                  QString t = item->text();
                                  // Shows only the text between the first and last quote, for
                                  // comparison with KeptText.
                                  return t.mid(t.indexOf('"') + 1, t.lastIndexOf('"') - t.indexOf('"') - 1);
                              },
                              [ed, row, &script, file] {
                                  ed->BTN_repClick();
                                  // An OK is queued before check and another before set, each
                                  // answering a box that comes from then on.
                                  script.Button(mrOk);
                                  ed->BTN_checkClick();
                                  script.Button(mrOk);
                                  ed->BTN_setClick();
                                  // Unless set reports "格納しました。" and save succeeds, the last
                                  // message becomes the failure text.
                                  if (script.LastMessage() != "格納しました。" || !ed->BTN_saveClick())
                                      return script.LastMessage();
                                  return lineWith(file, "MDLN");
                              },
                              "      <A[" + std::to_string(kept.size()) + "] MDLN=\"" + kept + "\">"};
             }},
            {"variableRemark",
             [](DialogScript &) {
                 formVEdit->show();
                 return true;
             },
             [this, kept](DialogScript &script, int way) {
                 TformVEdit *v = formVEdit;
                 const std::string name = "v" + std::to_string(way);
                 v->EDT_name->setText(FromSjis(name));
                 // A one-element INT32 of value 0, so only the remark carries the entered text.
                 v->CB_type->setCurrentIndex(API_get_data_type_id("INT32"));
                 v->EDT_size->setText("1");
                 v->EDT_value->setText("0");
                 v->EDT_remark->clear();
                 const std::string file = env_.home->File("variable.txt");
                 return Field{v->EDT_remark, [v] { return v->EDT_remark->text(); },
                              [v, &script, file, name] {
                                  v->BTN_setClick();
                                  // Queued after set and before save, so they answer boxes that
                                  // come from then on.
                                  script.Button(mrYes);
                                  script.Button(mrOk);
                                  v->BTN_saveClick();
                                  // The caption line after the variable's head.
                                  std::vector<std::string> lines = ReadLines(file);
                                  for (size_t i = 0; i + 1 < lines.size(); i++)
                                      if (lines[i].rfind(name + " ", 0) == 0)
                                          return lines[i + 1];
                                  return std::string("none");
                              },
                              "        caption:    \"" + kept + "\""};
             }},
        };
    }

private slots:
    // Runs before each data row, so every window starts from a fresh home.
    void init() { env_.Init(); }
    void cleanup() { env_.Cleanup(); }

    // windows() is built here only for its tags and count.
    void enteredTextIsStoredAsShown_data() {
        QTest::addColumn<int>("window");
        const std::vector<Window> all = windows();
        for (size_t i = 0; i < all.size(); i++)
            QTest::newRow(all[i].tag) << (int)i;
    }

    void enteredTextIsStoredAsShown() {
        QFETCH(int, window);
        const Window w = windows()[(size_t)window];
        DialogScript script;
        // The program is started with a loopback comm definition on a free port.
        QVERIFY(env_.Start(script, PanelHome::LoopbackCommDef(FreePort())));
        QVERIFY(w.prepare(script));
        int n = 0;
        // n is the way index passed to field.
        for (const EntryWay &way : kEntryWays) {
            Field f = w.field(script, n++);
            QVERIFY2(f.input, way.name);
            f.input->setFocus();
            way.enter(f.input, ForeignText());
            // On failure, names the way and shows what the field holds.
            QVERIFY2(f.shown() == KeptText(), (QByteArray(way.name) + ": " + f.shown().toUtf8()).constData());
            const std::string saved = f.saved();
            // saved is converted from Shift-JIS only for the failure text.
            QVERIFY2(saved == f.want, (QByteArray(way.name) + ": " + FromSjis(saved).toUtf8()).constData());
        }
        // Every answer queued by the windows must have been used.
        QVERIFY(script.AllAnswered());
    }
};

QTEST_MAIN(TypedTextTest)
#include "typedtext_test.moc"
