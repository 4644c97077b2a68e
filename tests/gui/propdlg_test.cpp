// The property editor's double-click on a value, on the shipped command
// file and the picker fixture project: each check type opens its picker
// with the row's text, and the answer lands in the row the picker was
// opened for with its value kind; a picker opened by anyone else, or
// answering after the row is gone, writes nothing.
#include "picker_fixture.h"
#include "guimsg.h"
#include "s_carea.h"
#include "s_editors.h"
#include "s_expres.h"
#include "s_labset.h"
#include "s_msgdef.h"
#include "s_msgset.h"
#include "s_prop.h"
#include "s_puname.h"
#include "s_strin.h"
#include "s_subset.h"
#include "s_varlst.h"
#include "tvxplat.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace guitest;

namespace {

std::string text(int i) {
    const edit_prp &ep = formProp->Record.prp[i];
    return ep.text ? ep.text : "";
}
int kind(int i) { return formProp->Record.prp[i].ref_kind; }

void open(const char *name) {
    formProp->SetCmdInfo(0, 0, API_get_cmd_id_by_name(name));
    plat_send(formProp->Handle(), WM_FORM_SETUP, 0, 0);
}

void pick(QListWidget *lb, const std::string &line) {
    for (int i = 0; i < lb->count(); i++)
        if (ToSjis(lb->item(i)->text()) == line) {
            lb->setCurrentRow(i);
            return;
        }
    QFAIL(("no line " + line).c_str());
}

std::string edit() { return formProp->EditBox ? ToSjis(formProp->EditBox->text()) : std::string("<none>"); }

}  // namespace

class PropDlgTest : public QObject {
    Q_OBJECT
    ScratchDir *home_ = nullptr;

    // The row opened and its edit box set to start, then double-clicked.
    void dblClick(int row, const std::string &start) {
        QVERIFY(formProp->SelectRow(row));
        formProp->EditBox->setText(FromSjis(start));
        formProp->ED_cmdDblClick();
    }

private slots:
    void initTestCase() {
        BridgeInstall();
        home_ = new ScratchDir;
        const std::string failed = LoadPickerProject(*home_, std::string(TVX_SHIPPED) + "/");
        QVERIFY2(failed.empty(), failed.c_str());
        API_set_max_msg_size(0x20000);
        CreateEditorForms();
    }

    void cleanupTestCase() {
        DestroyEditorForms();
        API_FreeAllInfo();
        delete home_;
        BridgeUninstall();
    }

    // SET: the expression builder, expression-only, its variable lists
    // filtered by the type of the variable in row 1; the expression is
    // stored with kind 2, a cancel stores nothing.
    void expressionOfASet() {
        DialogScript script;
        open("SET");
        QVERIFY(formProp->SelectRow(1));
        formProp->SetPropValue("title", REF_VARIABLE);
        script.Form([](TformBase *) {
            QCOMPARE(formExpres->ExprOnly, 1);
            QCOMPARE(formExpres->Filter, 8);  // a string variable takes string values
            QCOMPARE(ToSjis(formExpres->ED_e->text()), std::string("x"));
            formExpres->ED_e->setText("");
            const struct { QListWidget *list; int index; const char *line; } steps[] = {
                {formExpres->LB_3, 2, "title"}, {formExpres->LB_1, 0, "  &"}, {formExpres->LB_3, 2, "names"}};
            for (const auto &s : steps) {
                pick(s.list, s.line);
                formExpres->ListClick(s.index);
                formExpres->BTN_addClick();
            }
            formExpres->BTN_okClick();
        });
        dblClick(2, "x");
        QCOMPARE(text(1), std::string("title & names"));
        QCOMPARE(kind(1), (int)REF_EXPRESSION);
        script.Form([](TformBase *) { formExpres->BTN_cancelClick(); });
        formProp->ED_cmdDblClick();
        QCOMPARE(text(1), std::string("title & names"));
        formProp->SetPropValue("a", REF_VARIABLE);
        QVERIFY(formProp->SelectRow(1));
        formProp->SetPropValue("a", REF_VARIABLE);
        script.Form([](TformBase *) {
            QCOMPARE(formExpres->Filter, 11);  // a number
            formExpres->BTN_cancelClick();
        });
        dblClick(2, "1");
        QVERIFY(script.AllAnswered());
    }

    // SEND's message: the message picker's defined list; the chosen name
    // with kind 16. A scenario dialog's opening of the message pickers
    // afterwards leaves SEND as it is.
    void messageOfASendAndAToolsPicker() {
        DialogScript script;
        open("SEND");
        script.Form([](TformBase *) {
            QCOMPARE(ToSjis(formMsgSet->EDT_name->text()), std::string("OLD"));
            pick(formMsgSet->LB1, " 3. EQP_EVENT");
            formMsgSet->ListDblClick(0);
        });
        dblClick(2, "OLD");
        QCOMPARE(text(1), std::string("EQP_EVENT"));
        QCOMPARE(kind(1), (int)REF_NAME);
        QCOMPARE(edit(), std::string("EQP_EVENT"));

        // A stand-in scenario dialog: its own pickers, no row.
        for (TformMsgPicker *f : {(TformMsgPicker *)formMsgDef, (TformMsgPicker *)formMsgSet}) {
            f->ProjectId = P;
            f->InitialName = "TOOL_NAME";
            script.Form([f](TformBase *) {
                f->Edit->setText("HOST_ASK");
                f->BTN_okClick();
            });
            f->ShowModal();
            QCOMPARE(text(1), std::string("EQP_EVENT"));
            QCOMPARE(kind(1), (int)REF_NAME);
            QCOMPARE(edit(), std::string("EQP_EVENT"));
        }
        // Cancelled from the row: the row keeps its value.
        script.Form([](TformBase *) { formMsgSet->BTN_cancelClick(); });
        formProp->ED_cmdDblClick();
        QCOMPARE(text(1), std::string("EQP_EVENT"));
        QVERIFY(script.AllAnswered());
    }

    // The name pickers: a label with kind 16, a subroutine stored by its
    // picker with kind 0, a PU name and a message ID into the edit box.
    void namePickersFromTheirRows() {
        DialogScript script;
        open("GOTO");
        script.Form([](TformBase *) {
            pick(formLabSet->LB1, "done");
            formLabSet->ListDblClick();
        });
        dblClick(1, "\"L1\"");
        QCOMPARE(text(0), std::string("done"));
        QCOMPARE(kind(0), (int)REF_NAME);

        open("CALL");
        script.Form([](TformBase *f) {
            TformSubrSet *s = static_cast<TformSubrSet *>(f);
            QCOMPARE(ToSjis(s->ED_subr->text()), std::string("sub"));
            pick(s->LB1, "SUB_A");
            s->ListDblClick();
        });
        dblClick(1, "sub");
        QCOMPARE(text(0), std::string("SUB_A"));
        QCOMPARE(kind(0), (int)REF_LITERAL);

        open("START_PU");
        script.Form([](TformBase *) {
            pick(formPuName->LB, "recv");
            formPuName->ListDblClick();
        });
        dblClick(1, "main");
        QCOMPARE(edit(), std::string("recv"));
        script.Form([](TformBase *) { formPuName->BTN_cancelClick(); });
        dblClick(1, " typed ");
        QCOMPARE(edit(), std::string(" typed "));
        QCOMPARE(API_get_cmd_id_by_name("START_PU") >= 0, true);
        QVERIFY(script.AllAnswered());
    }

    // The variable list stays open beside the editor; its OK writes into
    // the row it was opened for, and nothing once another command is
    // shown or the editor closed.
    void variableListWritesOnlyItsRow() {
        DialogScript script;
        open("FORMAT");
        int row = -1;
        for (int i = 0; i < formProp->Record.prp_qty; i++)
            if (formProp->Record.prp[i].cmd_type == M_WIN_VAR_LIST)
                row = i + 1;
        QVERIFY(row > 0);
        dblClick(row, "a");
        QVERIFY(formVarList->isVisible());
        pick(formVarList->LB1, "b");
        formVarList->ListDblClick(0);
        formVarList->BTN_okClick();
        QCOMPARE(text(row - 1), std::string("a,b"));

        dblClick(row, "a,b");
        open("GOTO");
        formVarList->ED_var->setText("late");
        formVarList->BTN_okClick();
        QCOMPARE(formProp->Record.prp_qty, 1);
        QCOMPARE(text(0), std::string(""));

        open("FORMAT");
        dblClick(row, "x");
        formProp->close();
        formVarList->BTN_okClick();
        QVERIFY(!formVarList->isVisible());
    }

    // The string input: a typed literal stays literal; its variable
    // button stores the chosen name as a variable and the input reports a
    // cancel.
    void stringInputOfALiteral() {
        DialogScript script;
        open("SET");
        script.Form([](TformBase *) {
            QVERIFY(!formStrIn->BTN_varset->isVisibleTo(formStrIn));
            formStrIn->EDT_str->setText("\"note\"");
            formStrIn->BTN_okClick();
        });
        dblClick(3, "");
        QCOMPARE(text(2), std::string("\"note\""));
        QCOMPARE(kind(2), (int)REF_LITERAL);

        open("STR_TO_INT");
        int row = -1;
        for (int i = 0; i < formProp->Record.prp_qty; i++)
            if (formProp->Record.prp[i].cmd_type == M_WIN_STR)
                row = i + 1;
        QVERIFY(row > 0);
        script.Form([&](TformBase *) {
            QVERIFY(formStrIn->BTN_varset->isVisibleTo(formStrIn));
            script.Form([](TformBase *) {
                pick(formVarSet->LB1, "title");
                formVarSet->ListDblClick(0);
            });
            formStrIn->BTN_varsetClick();
        });
        dblClick(row, "\"abc\"");
        QCOMPARE(text(row - 1), std::string("title"));
        QCOMPARE(kind(row - 1), (int)REF_VARIABLE);
        QVERIFY(script.AllAnswered());
    }
};

QTEST_MAIN(PropDlgTest)
#include "propdlg_test.moc"
