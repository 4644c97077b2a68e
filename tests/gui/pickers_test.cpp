// The pickers, each driven through its calling protocol (parameters, modal
// show answered by the dialog script, result) on one fixture project: PUs
// in slots 0, 1 and 3, labels and subroutines, messages of both sides with
// named items, global and local message variables (one of 30 characters)
// and variables of several types in every scope.
#include "picker_fixture.h"
#include "radiogroup.h"
#include "s_carea.h"
#include "s_editors.h"
#include "s_expres.h"
#include "s_labset.h"
#include "s_midset.h"
#include "s_msgset.h"
#include "s_msgvar.h"
#include "s_puname.h"
#include "s_savmsg.h"
#include "s_seltyp.h"
#include "s_strin.h"
#include "s_subset.h"
#include "s_varlst.h"
#include "s_vshow.h"
#include "tvxcore.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <cstring>
#include <functional>
#include <optional>

using namespace guitest;

namespace {

// Converts each row to Shift-JIS bytes with ToSjis, so the rows compare against the same byte
// strings the core returns. The vector keeps the list's row order, so comparing it with a whole
// vector checks both the names and their order.
std::vector<std::string> lines(const QListWidget *lb) {
    std::vector<std::string> out;
    for (int i = 0; i < lb->count(); i++)
        out.push_back(ToSjis(lb->item(i)->text()));
    return out;
}

// A linear search that rebuilds the converted rows on every call.
bool listed(const QListWidget *lb, const std::string &line) {
    for (const std::string &l : lines(lb))
        if (l == line)
            return true;
    return false;
}

// Selects the first row whose converted text equals line. QFAIL returns only from this helper, so
// the calling slot keeps running and its later checks may report further failures.
void pick(QListWidget *lb, const std::string &line) {
    for (int i = 0; i < lb->count(); i++)
        if (ToSjis(lb->item(i)->text()) == line) {
            lb->setCurrentRow(i);
            return;
        }
    QFAIL(("no line " + line).c_str());
}

std::string text(const QLineEdit *e) { return ToSjis(e->text()); }

// The text of the last message box the script answered, or empty when none came. The slots use it
// right after a refusal that should raise one message.
std::string lastMessage(const DialogScript &script) {
    const std::vector<std::string> m = script.Messages();
    return m.empty() ? std::string() : m.back();
}

// What the property editor's row received through a picker.
struct RowLog {
    // Each pair holds the text a picker wrote and the value kind it passed with it.
    std::vector<std::pair<std::string, int>> writes;  // kind -1: text only
    // The two callbacks capture this, so the RowLog has to live as long as any picker that still
    // holds the target.
    PropTarget Target() {
        PropTarget t;
        t.SetPropValue = [this](const char *s, int kind) { writes.push_back({s, kind}); };
        t.SetPropText = [this](const char *s) { writes.push_back({s, -1}); };
        return t;
    }
};

}  // namespace

// Every slot works on project P, loaded once in initTestCase, and on the global editor forms.
// State a slot leaves in a form, such as side, mode, Chosen or a caption, carries into later
// openings and later slots.
class PickersTest : public QObject {
    Q_OBJECT

    ScratchDir *home_ = nullptr;

    // Shows form modally; drive runs while it is open.
    void open(DialogScript &script, TformBase *form, const std::function<void()> &drive) {
        // drive runs from the script's form handler once the form is up. ShowModal does not return
        // while the form is open, so a check after open sees the closed form's result fields.
        script.Form([drive](TformBase *) { drive(); });
        form->ShowModal();
    }

private slots:
    // A failed load hands back the name of the step that failed, and QVERIFY2 shows that name as
    // the failure text. The editor forms are created only after the project exists.
    void initTestCase() {
        home_ = new ScratchDir;
        BridgeInstall();
        const std::string failed = LoadPickerProject(*home_);
        QVERIFY2(failed.empty(), failed.c_str());
        CreateEditorForms();
    }

    // Tears down in the reverse order of initTestCase, and checks that destroying the forms also
    // cleared their global pointers.
    void cleanupTestCase() {
        DestroyEditorForms();
        QVERIFY(formLabSet == nullptr && formVarSet == nullptr && formSavePrj == nullptr);
        API_FreeAllInfo();
        BridgeUninstall();
        delete home_;
    }

    // Label picker: quotes and blanks off the initial text; a bad first
    // character is refused and the picker stays; a cancel leaves the
    // caller's buffer; a confirmed name comes back as typed, cut to the
    // caller's buffer at a whole character.
    void labelPicker() {
        DialogScript script;
        // The initial text is wrapped in quotes and blanks, and the edit box is expected to show
        // just L1.
        formLabSet->SetParam(P, 0, "\" L1 \"");
        open(script, formLabSet, [&] {
            // Two OK answers are queued for the two refusals below: the empty name and "9a". Both
            // raise the same first-character message.
            script.Button(mrOk);
            script.Button(mrOk);
            QCOMPARE(text(formLabSet->ED_lab), std::string("L1"));
            // Sorted without regard to case: the fixture made L1, done, Again in that order, and a
            // pure byte order would put "L1" before "done".
            QCOMPARE(lines(formLabSet->LB1), (std::vector<std::string>{"Again", "done", "L1"}));
            formLabSet->ED_lab->setText("");
            formLabSet->BTN_okClick();
            formLabSet->ED_lab->setText("9a");
            formLabSet->BTN_okClick();
            QVERIFY(formLabSet->isVisible());
            QCOMPARE(text(formLabSet->ED_lab), std::string("9a"));
            formLabSet->BTN_cancelClick();
        });
        QCOMPARE(script.Messages(), (std::vector<std::string>{"ﾗﾍﾞﾙ名の頭文字が間違っています。",
                                                              "ﾗﾍﾞﾙ名の頭文字が間違っています。"}));
        // buf starts as "keep" so the check can show that a cancel writes nothing into the
        // caller's buffer.
        char buf[256] = "keep";
        QCOMPARE(formLabSet->GetResult(buf, sizeof buf), -1);
        QCOMPARE(std::string(buf), std::string("keep"));

        open(script, formLabSet, [&] {
            formLabSet->ED_lab->setText("done ");
            formLabSet->BTN_okClick();
        });
        QCOMPARE(formLabSet->GetResult(buf, sizeof buf), 0);
        // The trailing blank typed after the name survives the confirm.
        QCOMPARE(std::string(buf), std::string("done "));
        // A 4-byte buffer holds 3 bytes and the terminator, so "done " comes back as "don".
        char small[4];
        QCOMPARE(formLabSet->GetResult(small, sizeof small), 0);
        QCOMPARE(std::string(small), std::string("don"));

        open(script, formLabSet, [&] {
            pick(formLabSet->LB1, "Again");
            // A double-click confirms the selected line without the OK button.
            formLabSet->ListDblClick();
        });
        QCOMPARE(formLabSet->GetResult(buf, sizeof buf), 0);
        QCOMPARE(std::string(buf), std::string("Again"));
        // Checks that both queued OK answers were used up.
        QVERIFY(script.AllAnswered());
    }

    // The fixed name boxes take whole characters up to their buffer; a
    // two-byte character that would cross the end is left out.
    void editBoxesHoldTheirBuffers() {
        DialogScript script;
        // In Shift-JIS this character takes two bytes.
        const std::string two = "あ";
        struct Case { QLineEdit *edit; size_t max; } cases[] = {
            {formLabSet->ED_lab, 64},
            {formVarSet->ED_var, 92},
            {formVarList->ED_var, 132},
        };
        for (const Case &c : cases) {
            // With max 64, 63 'a' plus a two-byte character would need 65 bytes, so the box keeps
            // only the 63 'a'.
            c.edit->setText(FromSjis(std::string(c.max - 1, 'a') + two));
            QCOMPARE(ToSjis(c.edit->text()), std::string(c.max - 1, 'a'));
            // Plain overflow is cut to exactly max bytes.
            c.edit->setText(FromSjis(std::string(c.max + 10, 'b')));
            QCOMPARE(ToSjis(c.edit->text()), std::string(c.max, 'b'));
        }
        // SetParam's text goes through the same limit: 70 'x' arrive as 64.
        formLabSet->SetParam(P, 0, (std::string(70, 'x')).c_str());
        open(script, formLabSet, [&] { QCOMPARE(text(formLabSet->ED_lab), std::string(64, 'x')); });
    }

    // The subroutine picker is a new window for each opening, freed after;
    // a confirmed name goes into the row it was opened for with value kind
    // 0, and nowhere when no row opened it.
    void subroutinePicker() {
        DialogScript script;
        RowLog row;
        // QPointer turns null when the form is deleted, which lets the test see that each
        // opening's window is freed.
        QPointer<TformSubrSet> first;
        script.Form([&](TformBase *f) {
            // Answers the refusal message that "1st" raises.
            script.Button(mrOk);
            first = static_cast<TformSubrSet *>(f);
            QCOMPARE(first->Caption(), std::string("ｻﾌﾞﾙｰﾁﾝ名の選択・設定"));
            QCOMPARE(text(first->ED_subr), std::string("sub_b"));
            QCOMPARE(lines(first->LB1), (std::vector<std::string>{"SUB_A", "sub_b"}));
            first->ED_subr->setText("1st");
            first->BTN_okClick();
            QVERIFY(first->isVisible());
            // The click copies the line into ED_subr, and the OK that follows confirms that name.
            pick(first->LB1, "SUB_A");
            first->ListClick();
            first->BTN_okClick();
        });
        // The blanks around the initial name are taken off before it reaches ED_subr.
        ShowSubrSet(nullptr, P, "  sub_b ", row.Target());
        QCOMPARE(script.Messages(), (std::vector<std::string>{"変数名の頭文字が間違っています。"}));
        QCOMPARE(row.writes, (std::vector<std::pair<std::string, int>>{{"SUB_A", 0}}));
        // The window is freed by a deferred delete, so it is gone only after the posted
        // DeferredDelete events have been processed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(first.isNull());

        // A cancel writes nothing, and a confirm with a default PropTarget has no row to write to,
        // so the log still holds its one entry afterwards.
        script.Form([&](TformBase *f) { static_cast<TformSubrSet *>(f)->BTN_cancelClick(); });
        ShowSubrSet(nullptr, P, "x", row.Target());
        script.Form([&](TformBase *f) { static_cast<TformSubrSet *>(f)->BTN_okClick(); });
        ShowSubrSet(nullptr, P, "fromTool", PropTarget());
        QCOMPARE(row.writes.size(), (size_t)1);
        // Frees the two windows from these openings before the next slot runs.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // PU names in slot order up to the first free slot; the initial name's
    // line is selected; a cancel gives back exactly the initial text.
    void puNamePicker() {
        DialogScript script;
        formPuName->SetParam(P);
        formPuName->InitialName = " nomatch ";
        open(script, formPuName, [&] {
            // The PU in slot 3 is missing because slot 2 is free and the list stops there.
            QCOMPARE(lines(formPuName->LB), (std::vector<std::string>{"main", "recv"}));
            // An initial name that matches no PU selects no line.
            QCOMPARE(formPuName->LB->selectedItems().size(), 0);
            formPuName->ED_puname->setText("typed");
            formPuName->BTN_cancelClick();
        });
        // A cancel returns InitialName byte for byte, blanks included, and drops the text typed in
        // the box.
        QCOMPARE(formPuName->ChosenName, std::string(" nomatch "));
        formPuName->InitialName = "recv";
        open(script, formPuName, [&] {
            // "recv" is the second line, so row 1 is preselected.
            QCOMPARE(formPuName->LB->currentRow(), 1);
            pick(formPuName->LB, "main");
            formPuName->ListClick();
            formPuName->BTN_okClick();
        });
        QCOMPARE(formPuName->ChosenName, std::string("main"));
        formPuName->InitialName = "";
        open(script, formPuName, [&] { formPuName->BTN_okClick(); });
        QCOMPARE(formPuName->ChosenName, std::string(""));
    }

    // Defined messages by side and filter mode, numbered from 1 without
    // gaps; a line gives its entry's whole name; the side box refills only
    // on a change.
    void definedMessagePicker() {
        DialogScript script;
        // In kMessages, mode 1 keeps the entries marked W and mode 2 the rest; side 0 keeps the
        // entries without E and side 1 those with E. For example, side 1 with mode 2 leaves only
        // EQP_ACK. Numbers restart at 1 inside each filtered list, so in the side 0 case
        // HOST_STATUS_REQ_LONG is number 3.
        struct Case { int side, mode; std::vector<std::string> want; } cases[] = {
            {2, 2, {" 1. HOST_DATA", " 2. EQP_ACK", " 3. HOST_STATUS"}},
            {2, 1, {" 1. HOST_ASK", " 2. EQP_EVENT", " 3. HOST_STATUS_REQ_LONG"}},
            {2, 0, {" 1. HOST_ASK", " 2. HOST_DATA", " 3. EQP_EVENT", " 4. EQP_ACK", " 5. HOST_STATUS_REQ_LONG",
                    " 6. HOST_STATUS"}},
            {0, 0, {" 1. HOST_ASK", " 2. HOST_DATA", " 3. HOST_STATUS_REQ_LONG", " 4. HOST_STATUS"}},
            {1, 2, {" 1. EQP_ACK"}},
        };
        for (const Case &c : cases) {
            formMsgDef->SetSide(c.side);
            formMsgDef->SetMode(c.mode);
            formMsgDef->SetParam(P, "OLD");
            open(script, formMsgDef, [&] {
                QCOMPARE(lines(formMsgDef->LB1), c.want);
                QCOMPARE(formMsgDef->cbSide->currentIndex(), c.side);
                formMsgDef->BTN_cancelClick();
            });
            // Unlike the label picker, a cancel here clears the caller's buffer to an empty
            // string.
            char buf[256] = "keep";
            QCOMPARE(formMsgDef->GetResult(buf, sizeof buf), -1);
            QCOMPARE(std::string(buf), std::string(""));
        }
        formMsgDef->SetSide(2);
        formMsgDef->SetMode(1);
        open(script, formMsgDef, [&] {
            // Choosing the side that is already set does not refill the list, so the marker line
            // stays.
            formMsgDef->LB1->addItem("marker");
            formMsgDef->cbSide->setCurrentIndex(2);
            formMsgDef->cbSideClick();
            QVERIFY(listed(formMsgDef->LB1, "marker"));
            // A real change of side refills the list with side 1 under the kept mode 1.
            formMsgDef->cbSide->setCurrentIndex(1);
            formMsgDef->cbSideClick();
            QCOMPARE(lines(formMsgDef->LB1), (std::vector<std::string>{" 1. EQP_EVENT"}));
            QCOMPARE(formMsgDef->Side(), 1);
            formMsgDef->LB1->setCurrentRow(0);
            formMsgDef->ListDblClick(0);
        });
        char buf[256];
        QCOMPARE(formMsgDef->GetResult(buf, sizeof buf), 0);
        QCOMPARE(std::string(buf), std::string("EQP_EVENT"));
        QCOMPARE(formMsgDef->Side(), 1);  // kept for the next opening
        QCOMPARE(formMsgDef->Mode(), 1);

        formMsgDef->SetSide(2);
        formMsgDef->SetMode(0);
        open(script, formMsgDef, [&] {
            // A click copies the entry's name without its number prefix into EDT_name.
            pick(formMsgDef->LB1, " 5. HOST_STATUS_REQ_LONG");
            formMsgDef->ListClick(0);
            QCOMPARE(text(formMsgDef->EDT_name), std::string("HOST_STATUS_REQ_LONG"));
            formMsgDef->BTN_okClick();
        });
        QCOMPARE(formMsgDef->GetResult(buf, sizeof buf), 0);
        QCOMPARE(std::string(buf), std::string("HOST_STATUS_REQ_LONG"));
    }

    // The message pickers write the initial name back into the property
    // row at their close only when the property editor opened them; an
    // opening by anyone else after that writes nothing.
    void messagePickersWriteOnlyForTheirRow() {
        DialogScript script;
        // All three pickers share the TformMsgPicker fields, so one loop body drives each of them.
        TformMsgPicker *pickers[] = {formMsgDef, formMsgVar, formMsgSet};
        for (TformMsgPicker *f : pickers) {
            RowLog row;
            f->InitialName = "SEND_MSG";
            f->ProjectId = P;
            f->SetPropTarget(row.Target());
            // Even though OTHER is typed and confirmed, the row receives the initial name as text
            // only, with kind -1.
            open(script, f, [&] {
                f->Edit->setText("OTHER");
                f->BTN_okClick();
            });
            QCOMPARE(row.writes, (std::vector<std::pair<std::string, int>>{{"SEND_MSG", -1}}));
            // No SetPropTarget comes before this opening, so the confirm writes nothing and the
            // log stays at one entry.
            f->InitialName = "TOOL";
            open(script, f, [&] { f->BTN_okClick(); });
            QCOMPARE(row.writes.size(), (size_t)1);
        }
    }

    // Message variables: global and local lists each numbered from 1, a
    // 30-character local variable picked whole; a cancel leaves the
    // caller's buffer.
    void messageVariablePicker() {
        DialogScript script;
        formMsgVar->SetParam(P, "g_reply");
        open(script, formMsgVar, [&] {
            QCOMPARE(text(formMsgVar->EDT_name), std::string("g_reply"));
            // The definition file's message variables come first.
            QCOMPARE(lines(formMsgVar->LB2), (std::vector<std::string>{" 1. GMSG", " 2. g_reply", " 3. g_ask"}));
            // NumberedLine builds the list's numbered form of the 30-character name.
            QCOMPARE(lines(formMsgVar->LB3), (std::vector<std::string>{" 1. @LMSG", NumberedLine(2, kLocal30)}));
            formMsgVar->LB2->setCurrentRow(1);
            formMsgVar->ListClick(1);
            QCOMPARE(text(formMsgVar->EDT_name), std::string("g_reply"));
            // A click in the local list clears the selection in the global list, so only one line
            // is selected across the two lists.
            formMsgVar->LB3->setCurrentRow(1);
            formMsgVar->ListClick(2);
            QCOMPARE(formMsgVar->LB2->selectedItems().size(), 0);
            QCOMPARE(text(formMsgVar->EDT_name), std::string(kLocal30));
            formMsgVar->BTN_okClick();
        });
        char buf[256] = "";
        QCOMPARE(formMsgVar->GetResult(buf, sizeof buf), 0);
        QCOMPARE(std::string(buf), std::string(kLocal30));
        // Unlike the defined-message picker, a cancel here keeps the caller's buffer.
        open(script, formMsgVar, [&] { formMsgVar->BTN_cancelClick(); });
        strcpy(buf, "keep");
        QCOMPARE(formMsgVar->GetResult(buf, sizeof buf), -1);
        QCOMPARE(std::string(buf), std::string("keep"));

        formMsgSet->SetParam(P, "");
        open(script, formMsgSet, [&] {
            // LB1 lists all six defined messages, both sides, numbered in file order.
            QCOMPARE(ToSjis(formMsgSet->LB1->item(0)->text()), std::string(" 1. HOST_ASK"));
            QCOMPARE(formMsgSet->LB1->count(), 6);
            formMsgSet->LB1->setCurrentRow(1);
            formMsgSet->ListClick(0);
            // Picking a variable in LB2 clears the message selection in LB1 and puts GMSG in the
            // name box. The double-click on list 1 then confirms it.
            formMsgSet->LB2->setCurrentRow(0);
            formMsgSet->ListClick(1);
            QCOMPARE(formMsgSet->LB1->selectedItems().size(), 0);
            QCOMPARE(text(formMsgSet->EDT_name), std::string("GMSG"));
            formMsgSet->ListDblClick(1);
        });
        QCOMPARE(formMsgSet->GetResult(buf, sizeof buf), 0);
        QCOMPARE(std::string(buf), std::string("GMSG"));
    }

    // Message IDs of each side; a cancel keeps the ID set at the opening, a
    // typed ID is taken even when no list holds it.
    void messageIdPicker() {
        DialogScript script;
        formMsgIDSet->SetParam(P, "S1F1");
        open(script, formMsgIDSet, [&] {
            // Host-side IDs in LB1, E-marked IDs in LB2.
            QCOMPARE(lines(formMsgIDSet->LB1), (std::vector<std::string>{"S1F1", "S1F2", "S1F3", "S1F4"}));
            QCOMPARE(lines(formMsgIDSet->LB2), (std::vector<std::string>{"S6F11", "S6F12"}));
            formMsgIDSet->LB2->setCurrentRow(0);
            formMsgIDSet->ListClick(1);
            QCOMPARE(text(formMsgIDSet->EDT_mid), std::string("S6F11"));
            formMsgIDSet->BTN_cancelClick();
        });
        // The click put S6F11 in the box, but the cancel keeps the ID from the opening.
        QCOMPARE(formMsgIDSet->CurrentId, std::string("S1F1"));
        open(script, formMsgIDSet, [&] {
            formMsgIDSet->EDT_mid->setText("S9F9");
            formMsgIDSet->BTN_okClick();
        });
        QCOMPARE(formMsgIDSet->CurrentId, std::string("S9F9"));
    }

    // Each picker's one call: nothing when the picker is closed without a
    // confirm, the confirmed answer otherwise.
    void oneCallAnswers() {
        DialogScript script;
        // Turns the placement's numeric answer into text so that every row compares strings.
        auto text_of = [](std::optional<int> n) {
            return n ? std::optional<std::string>(std::to_string(*n)) : std::nullopt;
        };
        struct Row {
            const char *name;
            std::function<std::optional<std::string>()> call;
            std::function<void()> confirm;  // runs in the open picker
            std::string answer;
        } rows[] = {
            {"variable", [] { return ChooseVariable({P, 0, " title ", vfString}); },
             [] {
                 // The vfString filter hides the integer "a". The blanks around the initial "
                 // title " are trimmed, so OK returns "title".
                 QVERIFY(!listed(formVarSet->LB1, "a"));
                 formVarSet->BTN_okClick();
             },
             "title"},
            {"label", [] { return ChooseLabel({P, 0, "\"done\""}); }, [] { formLabSet->BTN_okClick(); }, "done"},
            {"defined message", [] { return ChooseDefinedMessage({{P, "", {}}, msEquipment}); },
             [] {
                 // msEquipment keeps only the E-marked messages, numbered from 1.
                 QCOMPARE(lines(formMsgDef->LB1), (std::vector<std::string>{" 1. EQP_EVENT", " 2. EQP_ACK"}));
                 formMsgDef->LB1->setCurrentRow(1);
                 formMsgDef->ListDblClick(0);
             },
             "EQP_ACK"},
            {"message variable", [] { return ChooseMessageVariable({P, "g_ask", {}}); }, [] { formMsgVar->BTN_okClick(); },
             "g_ask"},
            {"message", [] { return ChooseMessage({P, "", {}}); },
             [] {
                 formMsgSet->EDT_name->setText("HOST_DATA");
                 formMsgSet->BTN_okClick();
             },
             "HOST_DATA"},
            {"message id", [] { return ChooseMessageId({P, "S1F1"}); },
             [] {
                 formMsgIDSet->EDT_mid->setText("S9F9");
                 formMsgIDSet->BTN_okClick();
             },
             "S9F9"},
            {"pu name", [] { return ChoosePuName({P, "recv"}); },
             [] {
                 // The initial "recv" is preselected at row 1.
                 QCOMPARE(formPuName->LB->currentRow(), 1);
                 formPuName->BTN_okClick();
             },
             "recv"},
            {"expression", [] { return ChooseExpression({P, 0, vfAll, "a+1"}); },
             [] {
                 // The blanks around the expression are trimmed at OK.
                 formExpres->ED_e->setText(" a + 2 ");
                 formExpres->BTN_okClick();
             },
             "a + 2"},
            {"string",
             [] {
                 StringInput in;
                 in.prj = P;
                 in.text = "abc";
                 return EnterString(in);
             },
             [] {
                 // A string input keeps its blanks.
                 formStrIn->EDT_str->setText(" x ");
                 formStrIn->BTN_okClick();
             },
             " x "},
            {"placement", [&] { return text_of(ChoosePlacement()); },
             [] {
                 // Cell (1, 2) gives 1 * 4 + 2 = 6.
                 formCArea->SG->setCurrentCell(1, 2);
                 formCArea->BTN_okClick();
             },
             "6"},
            {"variable list", [] { return ChooseVariableList({P, 0, "a,b"}); }, [] { formVarList->BTN_okClick(); },
             "a,b"},
        };
        // Each row is called twice. First the handler closes the form without a confirm and the
        // call must return nothing; then the row's confirm runs and the call must return its
        // answer.
        for (const Row &r : rows) {
            script.Form([](TformBase *f) { f->close(); });
            QVERIFY2(!r.call(), r.name);
            // r is captured by reference, and the handler runs inside r.call() in the same loop
            // pass.
            script.Form([&](TformBase *) { r.confirm(); });
            const std::optional<std::string> answer = r.call();
            QVERIFY2(answer, r.name);
            QCOMPARE(*answer, r.answer);
        }
        QVERIFY(script.AllAnswered());
    }

    // What a caller leaves out of the settings starts from the defaults;
    // what it marks as kept stays as the last opening left it; an answer
    // is cut to the caller's size at a whole character.
    void oneCallSettings() {
        DialogScript script;
        MsgDefPick def;
        def.prj = P;
        // Sets the mode explicitly for the first opening.
        def.side = msBoth;
        def.mode = mdPrimaries;
        script.Form([](TformBase *f) { f->close(); });
        QVERIFY(!ChooseDefinedMessage(def));
        // nullopt keeps the mode from the last opening: the form still shows mdPrimaries and its 3
        // lines.
        def.mode = std::nullopt;
        script.Form([](TformBase *f) {
            QCOMPARE(formMsgDef->Mode(), (int)mdPrimaries);
            QCOMPARE(lines(formMsgDef->LB1).size(), (size_t)3);
            f->close();
        });
        QVERIFY(!ChooseDefinedMessage(def));
        const std::string hyo = "\x95\x5C";  // 表
        MsgDefPick fresh;
        fresh.prj = P;
        // "abc" plus a two-byte character is 5 bytes, more than 4. The cut falls at a whole
        // character, so "abc" comes back.
        fresh.max_bytes = 4;
        script.Form([&](TformBase *) {
            QCOMPARE(formMsgDef->Mode(), (int)mdAll);
            QCOMPARE(formMsgDef->Side(), (int)msBoth);
            SetEditText(formMsgDef->EDT_name, "abc" + hyo);
            formMsgDef->BTN_okClick();
        });
        QCOMPARE(ChooseDefinedMessage(fresh), std::optional<std::string>("abc"));

        StringInput titled;
        titled.prj = P;
        titled.title = std::string("入力値");
        titled.var_button = true;
        script.Form([](TformBase *f) {
            QCOMPARE(ToSjis(formStrIn->GroupBox1->title()), std::string("入力値"));
            QVERIFY(formStrIn->BTN_varset->isVisibleTo(formStrIn));
            f->close();
        });
        QVERIFY(!EnterString(titled));
        // A nullopt title keeps the last caption. var_button is left at its default here, and the
        // variable button is hidden.
        StringInput kept;
        kept.prj = P;
        kept.title = std::nullopt;
        script.Form([](TformBase *f) {
            QCOMPARE(ToSjis(formStrIn->GroupBox1->title()), std::string("入力値"));
            QVERIFY(!formStrIn->BTN_varset->isVisibleTo(formStrIn));
            f->close();
        });
        QVERIFY(!EnterString(kept));
        // A default-made StringInput clears the caption to empty, unlike kept, whose title was set
        // to nullopt.
        script.Form([](TformBase *f) {
            QCOMPARE(ToSjis(formStrIn->GroupBox1->title()), std::string(""));
            f->close();
        });
        QVERIFY(!EnterString(StringInput()));

        ExpressionPick expr;
        expr.prj = P;
        // "a" plus the two-byte character fills exactly 3 bytes; the "1" would make it 4, so it is
        // dropped.
        expr.max_bytes = 3;
        script.Form([&](TformBase *) {
            SetEditText(formExpres->ED_e, "a" + hyo + "1");
            formExpres->BTN_okClick();
        });
        QCOMPARE(ChooseExpression(expr), std::optional<std::string>("a" + hyo));
        QVERIFY(script.AllAnswered());
    }

    // The type choice preselects its code's button (INT8 the first time)
    // and keeps the code when cancelled.
    void typeChoice() {
        DialogScript script;
        // Chosen 0 preselects button 5, which is labelled INT8, UINT8.
        QCOMPARE(formSelType->Chosen, 0);
        open(script, formSelType, [&] {
            QCOMPARE(formSelType->RG->ItemIndex(), 5);
            QCOMPARE(formSelType->RG->Item(5), std::string("INT8, UINT8"));
            // Moving the selection and then cancelling leaves Chosen at 0.
            formSelType->RG->SetItemIndex(11);
            formSelType->BTN_cancelClick();
        });
        QCOMPARE(formSelType->Chosen, 0);
        // Code 12 selects button 11, and confirming button 2 gives code 6; the codes do not follow
        // the button order.
        formSelType->Chosen = 12;
        open(script, formSelType, [&] {
            QCOMPARE(formSelType->RG->ItemIndex(), 11);
            formSelType->RG->SetItemIndex(2);
            formSelType->BTN_okClick();
        });
        QCOMPARE(formSelType->Chosen, 6);
        formSelType->Chosen = 9;  // no button: the first is selected
        open(script, formSelType, [&] {
            QCOMPARE(formSelType->RG->ItemIndex(), 0);
            formSelType->BTN_cancelClick();
        });
        QCOMPARE(formSelType->Chosen, 9);
        // Puts Chosen back to the 0 seen at the start of this slot.
        formSelType->Chosen = 0;
    }

    // Filter 8 lists text variables only, in every list; a type choice of
    // every type holds until the next opening. A clicked variable fills
    // the property window beside the picker, which closes with it.
    void variablePicker() {
        DialogScript script;
        formVarSet->SetParam(P, 0, "  title ", 8);
        // Counts the names in all four lists and returns -1 at the first one whose type is not a
        // text type. A positive count means every list holds only text variables and at least one
        // name is listed.
        auto allTexts = [&] {
            int n = 0;
            for (int i = 0; i < 4; i++)
                for (const std::string &name : lines(formVarSet->Lists.LB[i])) {
                    const int dt = API_get_var_data_type(P, 0, name.c_str());
                    if (dt != DT_STRING && dt != DT_STRLIST && dt != DT_CHAR)
                        return -1;
                    n++;
                }
            return n;
        };
        open(script, formVarSet, [&] {
            QCOMPARE(text(formVarSet->ED_var), std::string("title"));
            // Tag 1 with the initial name in its first cell shows that the property window is open
            // for "title" from the start.
            QCOMPARE(formVShow->Tag, 1);
            QCOMPARE(formVShow->Cell(1, 0), std::string("title"));
            QVERIFY(listed(formVarSet->LB1, "title") && listed(formVarSet->LB1, "names"));
            QVERIFY(!listed(formVarSet->LB1, "a"));
            QVERIFY(listed(formVarSet->LB2, "@local_text") && !listed(formVarSet->LB2, "@local_n"));
            QVERIFY(listed(formVarSet->LB3, "#sys_text") && !listed(formVarSet->LB3, "#sys_n"));
            QVERIFY(listed(formVarSet->LB4, "m_text") && !listed(formVarSet->LB4, "m_count"));
            QVERIFY(allTexts() > 0);
            // The type picker's handler is queued before BTN_typeClick opens it. Button 0 is the
            // every-type choice.
            script.Form([](TformBase *) {
                formSelType->RG->SetItemIndex(0);
                formSelType->BTN_okClick();
            });
            formVarSet->BTN_typeClick();
            QVERIFY(listed(formVarSet->LB1, "a") && listed(formVarSet->LB2, "@local_n"));
            QCOMPARE(allTexts(), -1);
            // The type picker opens to the right of the variable picker.
            QVERIFY(formSelType->x() >= formVarSet->x() + formVarSet->width());
            pick(formVarSet->LB1, "names");
            formVarSet->ListClick(0);
            // Column 0 holds the row headings, here row 5's. Column 1 holds the values: the name,
            // the caption "cap" given at creation, and the count 2.
            QCOMPARE(formVShow->Cell(0, 5), std::string("初期値"));
            for (int r = 0; r < 6; r++)
                QVERIFY2(!formVShow->Cell(1, r).empty(), std::to_string(r).c_str());
            QCOMPARE(formVShow->Cell(1, 0), std::string("names"));
            QCOMPARE(formVShow->Cell(1, 1), std::string("cap"));
            QCOMPARE(formVShow->Cell(1, 4), std::string("2"));
            QCOMPARE(text(formVarSet->ED_var), std::string("names"));
            // The combo swaps which list group is shown: index 1 shows the fourth group and hides
            // the third.
            formVarSet->CB1->setCurrentIndex(1);
            QVERIFY(formVarSet->Lists.GRB[3]->isVisibleTo(formVarSet) && !formVarSet->Lists.GRB[2]->isVisibleTo(formVarSet));
            // A pick in LB4 clears the selection left in LB1.
            pick(formVarSet->LB4, "m_count");
            formVarSet->ListClick(3);
            QCOMPARE(text(formVarSet->ED_var), std::string("m_count"));
            QCOMPARE(formVarSet->LB1->selectedItems().size(), 0);
            formVarSet->CB1->setCurrentIndex(0);
            formVarSet->ED_var->setText("9bad");
            // Answers the first-character message that "9bad" raises; the picker stays open.
            script.Button(mrOk);
            formVarSet->BTN_okClick();
            QVERIFY(formVarSet->isVisible());
            formVarSet->ED_var->setText("@local_text");
            formVarSet->BTN_okClick();
        });
        QCOMPARE(lastMessage(script), std::string("変数名の頭文字が間違っています。"));
        QCOMPARE(formVShow->Tag, 0);
        QVERIFY(!formVShow->isVisible());
        char buf[256];
        QCOMPARE(formVarSet->GetResult(buf, sizeof buf), 0);
        QCOMPARE(std::string(buf), std::string("@local_text"));
        // The every-type choice held only for the last opening; filter 8 hides "a" again. With an
        // empty initial name there is nothing to show, so Tag stays 0.
        formVarSet->SetParam(P, 0, "", 8);
        open(script, formVarSet, [&] {
            QVERIFY(!listed(formVarSet->LB1, "a"));
            QCOMPARE(formVShow->Tag, 0);  // nothing to show yet
            formVarSet->BTN_cancelClick();
        });
        strcpy(buf, "keep");
        QCOMPARE(formVarSet->GetResult(buf, sizeof buf), -1);
        QCOMPARE(std::string(buf), std::string("keep"));
    }

    // The list picker adds clicked names with commas; in write mode 0 the
    // confirmed list goes into its row, in write mode 1 only to the caller;
    // a list that would pass its buffer takes no more names.
    void variableListPicker() {
        DialogScript script;
        RowLog row;
        // The fields are set directly instead of through SetParam, and SetPropTarget binds this
        // opening to the row.
        formVarList->ProjectId = P;
        formVarList->PuNo = 0;
        formVarList->Filter = 100;
        formVarList->ListText = " a,b ";
        formVarList->SetPropTarget(row.Target());
        open(script, formVarList, [&] {
            QCOMPARE(text(formVarList->ED_var), std::string("a,b"));
            formVarList->BTN_addClick();  // nothing clicked yet
            QCOMPARE(text(formVarList->ED_var), std::string("a,b"));
            // A click shows the variable in the property window but does not add it; the add
            // button does.
            pick(formVarList->LB1, "title");
            formVarList->ListClick(0);
            QCOMPARE(formVShow->Cell(1, 0), std::string("title"));
            formVarList->BTN_addClick();
            QCOMPARE(text(formVarList->ED_var), std::string("a,b,title"));
            // With a blank list, the double-click puts the name in with no leading comma.
            formVarList->ED_var->setText("  ");
            formVarList->ListDblClick(0);
            QCOMPARE(text(formVarList->ED_var), std::string("title"));
            // 128 'z', a comma and "title" would make 134 bytes, more than the box's 132, so add
            // leaves the text as it is.
            formVarList->ED_var->setText(QString(128, 'z'));
            formVarList->BTN_addClick();
            QCOMPARE(text(formVarList->ED_var), std::string(128, 'z'));
            formVarList->ED_var->setText("title,a");
            formVarList->BTN_okClick();
        });
        QCOMPARE(formVShow->Tag, 0);
        QCOMPARE(row.writes, (std::vector<std::pair<std::string, int>>{{"title,a", -1}}));
        // Result 0 records the confirm; the list went to the row as text only.
        QCOMPARE(formVarList->Result, 0);

        formVarList->ListText = "";
        // In write mode 1 the list goes only to ListText, and the mode falls back to 0 after the
        // close.
        formVarList->WriteMode = 1;
        formVarList->SetPropTarget(row.Target());
        open(script, formVarList, [&] {
            pick(formVarList->LB1, "a");
            formVarList->ListDblClick(0);
            formVarList->BTN_okClick();
        });
        QCOMPARE(formVarList->ListText, std::string("a"));
        QCOMPARE(row.writes.size(), (size_t)1);
        QCOMPARE(formVarList->WriteMode, 0);

        // Modeless from the property editor: an empty list is written too.
        formVarList->ListText = "x";
        formVarList->SetPropTarget(row.Target());
        // Shown modeless, the form reports Result -1 while it is open.
        formVarList->show();
        QCOMPARE(formVarList->Result, -1);
        formVarList->ED_var->setText("");
        formVarList->BTN_okClick();
        QVERIFY(!formVarList->isVisible());
        QCOMPARE(row.writes.back(), (std::pair<std::string, int>{"", -1}));
    }

    // Expression builder: tokens appended at the end, single-character
    // operators spaced; the two refusals; the double-click target.
    void expressionBuilder() {
        DialogScript script;
        // With the fourth argument 1, the result-variable box and its button are hidden; the
        // opening at 951 passes 0 and the box shows.
        formExpres->SetParam(P, 0, 100, 1, "", " ");
        open(script, formExpres, [&] {
            QVERIFY(!formExpres->ED_a->isVisibleTo(formExpres) && !formExpres->BTN_result->isVisibleTo(formExpres));
            // The operator list holds 21 lines and the function list 10.
            QCOMPARE(formExpres->LB_1->count(), 21);
            QCOMPARE(ToSjis(formExpres->LB_1->item(7)->text()), std::string("    ^"));
            QCOMPARE(formExpres->LB_2->count(), 10);
            formExpres->ED_e->setText("");
            // Add with nothing picked leaves the empty expression unchanged.
            formExpres->BTN_addClick();
            QCOMPARE(text(formExpres->ED_e), std::string(""));
            // Answers the empty-expression message.
            script.Button(mrOk);
            formExpres->BTN_okClick();
            QCOMPARE(lastMessage(script), std::string("式がセットされておりません。"));
            // The index given to ListClick names the list: 0 for operators, 1 for functions, 2 for
            // variables. The one-character "&" goes on as " & ", "~" gets only a leading blank,
            // and names and longer operators go on with no blanks.
            struct Step { QListWidget *list; int index; const char *line; const char *after; } steps[] = {
                {formExpres->LB_3, 2, "a", "a"},
                {formExpres->LB_1, 0, "  &", "a & "},
                {formExpres->LB_3, 2, "b", "a & b"},
                {formExpres->LB_1, 0, "  &&", "a & b&&"},
                {formExpres->LB_1, 0, "  >=", "a & b&&>="},
                {formExpres->LB_1, 0, "    ~", "a & b&&>= ~"},
                {formExpres->LB_2, 1, "  sqrt", "a & b&&>= ~sqrt"},
            };
            for (const Step &s : steps) {
                pick(s.list, s.line);
                formExpres->ListClick(s.index);
                formExpres->BTN_addClick();
                QCOMPARE(text(formExpres->ED_e), std::string(s.after));
            }
            // The blanks around the expression are trimmed at OK.
            formExpres->ED_e->setText("  a & b  ");
            formExpres->BTN_okClick();
        });
        std::string rv = "rv", ex;
        QCOMPARE(formExpres->GetResult(rv, ex), 0);
        QCOMPARE(ex, std::string("a & b"));
        // The hidden result box yields an empty name, which overwrites "rv".
        QCOMPARE(rv, std::string(""));
        // small_ex holds 3 bytes and the terminator, so the expression comes back as "a &".
        char small_rv[8], small_ex[4];
        QCOMPARE(formExpres->GetResult(small_rv, sizeof small_rv, small_ex, sizeof small_ex), 0);
        QCOMPARE(std::string(small_ex), std::string("a &"));

        formExpres->SetParam(P, 0, 100, 0, "", "a+1");
        open(script, formExpres, [&] {
            QVERIFY(formExpres->ED_a->isVisibleTo(formExpres));
            // The double-click target starts at 0, moves to 1 when the expression box is clicked,
            // and goes back when ED_a is clicked.
            QCOMPARE(formExpres->DblClickTarget, 0);
            // Answers the message for the missing result-variable name.
            script.Button(mrOk);
            formExpres->BTN_okClick();
            QCOMPARE(lastMessage(script), std::string("結果変数名がセットされておりません。"));
            QTest::mouseClick(formExpres->ED_e, Qt::LeftButton);
            QCOMPARE(formExpres->DblClickTarget, 1);
            QTest::mouseClick(formExpres->ED_a, Qt::LeftButton);
            pick(formExpres->LB_3, "b");
            // With ED_a as the target, the double-click fills ED_a, leaves the expression alone,
            // and shows the variable in the property window.
            formExpres->ListDblClick(2);
            QCOMPARE(text(formExpres->ED_a), std::string("b"));
            QCOMPARE(text(formExpres->ED_e), std::string("a+1"));
            QCOMPARE(formVShow->Tag, 1);
            QCOMPARE(formVShow->Cell(1, 0), std::string("b"));
            // The blanks around the result name are trimmed at OK.
            formExpres->ED_a->setText(" b ");
            formExpres->BTN_okClick();
        });
        QCOMPARE(formVShow->Tag, 0);
        QCOMPARE(formExpres->GetResult(rv, ex), 0);
        QCOMPARE(rv, std::string("b"));
        QCOMPARE(ex, std::string("a+1"));
        // A cancel leaves the caller's strings untouched.
        open(script, formExpres, [&] { formExpres->BTN_cancelClick(); });
        rv = "keep";
        QCOMPARE(formExpres->GetResult(rv, ex), -1);
        QCOMPARE(rv, std::string("keep"));
    }

    // String input: the length in Shift-JIS bytes; the variable button
    // stores the chosen name into the row and reports a cancel; the group
    // caption comes back; the file button's path is stored with doubled
    // backslashes unless it would pass 255 bytes.
    void stringInput() {
        DialogScript script;
        RowLog row;
        formStrIn->ShowVarButton = true;
        formStrIn->ShowFileButton = false;
        formStrIn->SetTitle("入力値");
        formStrIn->SetParam(P, 0, "あい");
        formStrIn->SetPropTarget(row.Target());
        open(script, formStrIn, [&] {
            // The two characters take 4 Shift-JIS bytes; typing "abc" makes it 7.
            QCOMPARE(ToSjis(formStrIn->labLen->text()), std::string("(4)"));
            QCOMPARE(ToSjis(formStrIn->GroupBox1->title()), std::string("入力値"));
            QVERIFY(formStrIn->BTN_varset->isVisibleTo(formStrIn) && !formStrIn->BTN_file->isVisibleTo(formStrIn));
            QTest::keyClicks(formStrIn->EDT_str, "abc");
            QCOMPARE(ToSjis(formStrIn->labLen->text()), std::string("(7)"));
            // This handler answers the variable picker that the var button opens. The picker's
            // filter hides "a", and the double-click confirms "title".
            script.Form([&](TformBase *) {
                QCOMPARE(text(formVarSet->ED_var), std::string("あい"));  // the text at the opening
                QVERIFY(!listed(formVarSet->LB1, "a"));
                pick(formVarSet->LB1, "title");
                formVarSet->ListDblClick(0);
            });
            formStrIn->BTN_varsetClick();
        });
        // The chosen name reaches the row with kind 4. GetResult then reports -1, so the string
        // input closed as cancelled.
        QCOMPARE(row.writes, (std::vector<std::pair<std::string, int>>{{"title", 4}}));
        std::string got = "keep";
        QCOMPARE(formStrIn->GetResult(got), -1);
        QCOMPARE(got, std::string("keep"));
        // After the close the caption is back to the form's own text.
        QCOMPARE(ToSjis(formStrIn->GroupBox1->title()), std::string("文字列"));

        formStrIn->ShowVarButton = false;
        formStrIn->ShowFileButton = true;
        formStrIn->FileFilter = "All files(*.*)|*.*";
        // The file dialog gets the initial path with its quotes removed and each doubled backslash
        // made single.
        formStrIn->SetParam(P, 0, "\"C:\\\\data\\\\in.txt\"");
        open(script, formStrIn, [&] {
            script.File(DialogRequest::OpenFile, "D:\\out\\new.txt");
            formStrIn->BTN_fileClick();
            QCOMPARE(script.asked.back().initial, std::string("C:\\data\\in.txt"));
            QCOMPARE(script.asked.back().filter, std::string("All files(*.*)|*.*"));
            QCOMPARE(text(formStrIn->EDT_str), std::string("D:\\\\out\\\\new.txt"));
            // "C:\" plus 252 'f' is 255 bytes; doubling its one backslash would make 256, so the
            // box keeps the earlier path.
            script.File(DialogRequest::OpenFile, "C:\\" + std::string(252, 'f'));
            formStrIn->BTN_fileClick();
            QCOMPARE(text(formStrIn->EDT_str), std::string("D:\\\\out\\\\new.txt"));
            formStrIn->EDT_str->setText(" keep blanks ");
            formStrIn->BTN_okClick();
        });
        QCOMPARE(formStrIn->GetResult(got), 0);
        QCOMPARE(got, std::string(" keep blanks "));
        // A 6-byte buffer returns " keep", which is 5 bytes.
        char small[6];
        QCOMPARE(formStrIn->GetResult(small, sizeof small), 0);
        QCOMPARE(std::string(small), std::string(" keep"));
        // The file button writes nothing to the row; the log holds only the first opening's entry.
        QCOMPARE(row.writes.size(), (size_t)1);
    }

    // Placement: row * 4 + column of the current cell; closing without
    // "設定" chooses nothing, and each opening starts with nothing.
    void placementPicker() {
        DialogScript script;
        // Each cell shows " " and row * 4 + column, e.g. (19, 3) shows 79 and (5, 2) shows 22. The
        // last case closes without confirming and expects -1.
        struct Case { int row, col, want; bool set; } cases[] = {
            {0, 0, 0, true}, {19, 3, 79, true}, {5, 2, 22, true}, {7, 1, -1, false},
        };
        for (const Case &c : cases) {
            open(script, formCArea, [&] {
                QCOMPARE(formCArea->Position, -1);
                QCOMPARE(ToSjis(formCArea->SG->item(c.row, c.col)->text()), " " + std::to_string(c.row * 4 + c.col));
                formCArea->SG->setCurrentCell(c.row, c.col);
                if (c.set)
                    formCArea->BTN_okClick();
                else
                    formCArea->close();
            });
            QCOMPARE(formCArea->Position, c.want);
        }
    }

    // Save dialogs: the project name is checked first; browsed names get
    // the extension when their name part has none; typed names come back
    // as typed; a cancel leaves the fields.
    void saveDialogs() {
        DialogScript script;
        formSavePrj->PrjFile = "old.prj";
        formSavePrj->MsgFile = "old.msg";
        open(script, formSavePrj, [&] {
            QCOMPARE(text(formSavePrj->Edit1), std::string("old.prj"));
            // Both names are empty, but the project name is reported first.
            formSavePrj->Edit1->setText("   ");
            formSavePrj->Edit2->setText("");
            script.Button(mrOk);
            formSavePrj->BTN_okClick();
            QCOMPARE(lastMessage(script), std::string("ﾌﾟﾛｼﾞｪｸﾄﾌｧｲﾙ名を入力してください。"));
            formSavePrj->Edit1->setText("p");
            script.Button(mrOk);
            formSavePrj->BTN_okClick();
            QCOMPARE(lastMessage(script), std::string("ﾒｯｾｰｼﾞﾌｧｲﾙ名を入力してください。"));
            struct Browse { const char *chosen, *want; } browses[] = {
                {"new", "new.prj"}, {"/w/dir.b/new", "/w/dir.b/new.prj"}, {"C:\\a.b\\x", "C:\\a.b\\x.prj"},
                {"other.txt", "other.txt"},
            };
            for (const Browse &b : browses) {
                script.File(DialogRequest::SaveFile, b.chosen);
                formSavePrj->BTN_ref1Click();
                QCOMPARE(text(formSavePrj->Edit1), std::string(b.want));
            }
            QCOMPARE(script.asked.back().filter, std::string("Project file name(*.prj)|*.prj"));
            // An empty choice leaves the edit as it was.
            script.File(DialogRequest::SaveFile, "");
            formSavePrj->BTN_ref1Click();
            QCOMPARE(text(formSavePrj->Edit1), std::string("other.txt"));
            script.File(DialogRequest::SaveFile, "m");
            formSavePrj->BTN_ref2Click();
            QCOMPARE(text(formSavePrj->Edit2), std::string("m.msg"));
            QCOMPARE(script.asked.back().filter, std::string("Message File name(*.msg)|*.msg"));
            formSavePrj->BTN_cancelClick();
        });
        // A cancel leaves PrjFile as it was, even though the browse changed the edit box.
        QCOMPARE(formSavePrj->Result, -1);
        QCOMPARE(formSavePrj->PrjFile, std::string("old.prj"));
        open(script, formSavePrj, [&] {
            formSavePrj->Edit1->setText(" a.prj ");
            formSavePrj->Edit2->setText(" b.msg");
            formSavePrj->BTN_okClick();
        });
        QCOMPARE(formSavePrj->Result, 0);
        QCOMPARE(formSavePrj->PrjFile, std::string(" a.prj "));
        QCOMPARE(formSavePrj->MsgFile, std::string(" b.msg"));

        formSaveMsg->MsgFile = "cur.msg";
        open(script, formSaveMsg, [&] {
            // The message-only form has no project box.
            QVERIFY(formSaveMsg->Edit1 == nullptr);
            QCOMPARE(ToSjis(formSaveMsg->BTN_ref2->text()), std::string("参照"));
            formSaveMsg->Edit2->setText(" ");
            script.Button(mrOk);
            formSaveMsg->BTN_okClick();
            QCOMPARE(lastMessage(script), std::string("ﾒｯｾｰｼﾞﾌｧｲﾙ名を入力してください。"));
            // The extension is added to the browsed name, and the OK passes it through.
            script.File(DialogRequest::SaveFile, "dir.x/next");
            formSaveMsg->BTN_ref2Click();
            QCOMPARE(script.asked.back().filter, std::string("Message file name(*.msg)|*.MSG"));
            formSaveMsg->BTN_okClick();
        });
        QCOMPARE(formSaveMsg->Result, 0);
        QCOMPARE(formSaveMsg->MsgFile, std::string("dir.x/next.msg"));
    }

    // An activation refills the lists only at the opening: a second
    // activation while open keeps them; the next opening shows the
    // project's current names.
    void listsRefillOncePerOpening() {
        DialogScript script;
        formLabSet->SetParam(P, 0, "");
        open(script, formLabSet, [&] {
            formLabSet->LB1->addItem("marker");
            QEvent activate(QEvent::WindowActivate);
            // The activation is sent straight to the open form; the marker survives, so the lists
            // were not refilled.
            QCoreApplication::sendEvent(formLabSet, &activate);
            QVERIFY(listed(formLabSet->LB1, "marker"));
            formLabSet->BTN_cancelClick();
        });
        // API_make_prj_a_lab takes a writable buffer, as in LoadPickerProject.
        char name[] = "Fresh";
        QVERIFY(API_make_prj_a_lab(P, 0, name) >= 0);
        open(script, formLabSet, [&] {
            QVERIFY(!listed(formLabSet->LB1, "marker"));
            QVERIFY(listed(formLabSet->LB1, "Fresh"));
            formLabSet->BTN_cancelClick();
        });
    }
};

// QTEST_MAIN runs the private slots in declaration order between initTestCase and cleanupTestCase.
// The moc include is needed because this Q_OBJECT class is declared in the .cpp file.
QTEST_MAIN(PickersTest)
#include "pickers_test.moc"
