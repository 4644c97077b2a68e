// The property editor with the program editor in a started program: a SEND
// composed in the property editor, its message typed, inserted and saved;
// the project opened for editing again; a double-click on the line shows
// the same values and kinds.
#include "panel_fixture.h"
#include "predit_fixture.h"
#include "guimsg.h"
#include "s_main.h"
#include "s_prconf.h"
#include "s_predit.h"
#include "s_prop.h"
#include "strgrid.h"
#include "tvxcore.h"
#include "tvxplat.h"

#include <QLineEdit>
#include <QTest>

using namespace guitest;

// Holds one fixture, env_, which init and cleanup reset around each test, so each test starts from
// a fresh home.
class PropEditTest : public QObject {
    Q_OBJECT
    PanelHome env_;

    // A form with no command yet (id -1) is shown first; then it gets the command's id by name and
    // WM_FORM_SETUP is sent to its handle.
    static void compose(const char *name) {
        if (formProp->GetCurrentCmdId() == -1)
            formProp->show();
        formProp->SetCmdInfo(0, 0, API_get_cmd_id_by_name(name));
        plat_send(formProp->Handle(), WM_FORM_SETUP, 0, 0);
    }
    // A null text pointer reads as an empty string, so comparisons never dereference null.
    static std::string text(int i) { return formProp->Record.prp[i].text ? formProp->Record.prp[i].text : ""; }
    static int kind(int i) { return formProp->Record.prp[i].ref_kind; }

private slots:
    void init() { env_.Init(); }
    void cleanup() { env_.Cleanup(); }

    void composedLinesReopenTheSame() {
        DialogScript script;
        QVERIFY(env_.Start(script, PanelHome::LoopbackCommDef(FreePort())));
        std::string prj = env_.WriteProject("p", 0, "DEF_PU  main, \"unit\"\n", "AUTO", kEditMessages);
        std::string folder = env_.home->File("p");
        QCOMPARE(API_dll_mmain((folder + "/p.msg").c_str(), 0), 0);
        // The scripted answer to the open-file dialog is the project just written, so the menu
        // below opens that project in the program editor.
        script.File(DialogRequest::OpenFile, prj);
        formMain->menuPEdit->trigger();
        auto *e = dynamic_cast<TformProgEdit *>(formPrjConf->Editors[0]);
        QVERIFY(e);

        compose("SEND");
        // SelectRow indices run one ahead of Record.prp: row 1's "1" is read back as text(0), and
        // row 2's message name as text(1).
        formProp->SelectRow(1);
        formProp->EditBox->setText("1");
        formProp->SelectRow(2);
        formProp->EditBox->setText("ARE_YOU_THERE");
        e->SelectCell(2, 2);
        e->SGClick();
        e->BTN_intsertClick();
        // Two commands: the project's DEF_PU line and the inserted SEND.
        QCOMPARE(e->CmdQty, 2);

        e->BTN_saveClick();
        QCOMPARE(e->IsModified(), 0);
        formPrjConf->close();
        QCOMPARE(formProp->Tag, 0);

        QCOMPARE(formMain->OpenEditProject(prj), 0);
        auto *again = dynamic_cast<TformProgEdit *>(formPrjConf->Editors[0]);
        QVERIFY(again && again->CmdQty == 2);
        again->SelectCell(2, 2);
        again->SGDblClick();
        QCOMPARE(formProp->Tag, 1);
        QCOMPARE(formProp->GetCurrentCmdId(), API_get_cmd_id_by_name("SEND"));
        QCOMPARE(text(1), std::string("ARE_YOU_THERE"));
        QCOMPARE(kind(1), (int)REF_MSG_NAME);
        QCOMPARE(text(0), std::string("1"));
        // Fails if the open-file answer scripted above was never asked for.
        QVERIFY(script.AllAnswered());
    }
};

QTEST_MAIN(PropEditTest)
#include "propedit_test.moc"
