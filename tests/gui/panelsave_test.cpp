// The run panel's save items on a running project: the re-save dialog
// refuses a blank project name first and completes a browsed name; the
// project saved into another folder with a new message file names its
// files relative to itself and opens and runs from there; the message
// save writes the message file alone; both message saves that run out of
// room keep the files as they were.
#include "panel_fixture.h"
#include "guimsg.h"
#include "s_expres.h"
#include "s_msgset.h"
#include "s_prop.h"
#include "s_savmsg.h"
#include "size_limit.h"
#include "tvxcore.h"
#include "tvxplat.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace guitest;

namespace {

// Ends after one statement.
const char *kShortProgram =
    "DEF_PU  main, \"short\", @error\n"
    "DEF_VAR n, INT32, 1, \"0\"\n"
    "SET n, n + 1\n";

// The host's lines before the ones the property editor makes: it waits for
// its link.
const char *kHostHead =
    "<FMT-1>\n"
    "DEF_PU  main, \"host\", @error\n"
    "DEF_VAR st, INT32, 1, \"0\"\n"
    "DEF_VAR n, INT32, 1, \"0\"\n"
    "DEF_VAR k, INT32, 1, \"2\"\n"
    "OPEN 1\n"
    "LABEL link\n"
    "CH_CHECK 1, st\n"
    "IF st, <>, 0\n"
    "  GOTO link\n"
    "ENDIF\n";

// Text and kind of each property of a record.
std::vector<std::pair<std::string, int>> values(const edit_cmd &c) {
    std::vector<std::pair<std::string, int>> out;
    for (int i = 0; i < c.prp_qty; i++)
        out.push_back({c.prp[i].text ? c.prp[i].text : "", c.prp[i].ref_kind});
    return out;
}

void showCommand(const char *name) {
    formProp->SetCmdInfo(0, 0, API_get_cmd_id_by_name(name));
    plat_send(formProp->Handle(), WM_FORM_SETUP, 0, 0);
}

}  // namespace

class PanelSaveTest : public QObject {
    Q_OBJECT
    PanelHome env_;

private slots:
    void init() { env_.Init(); }
    void cleanup() { env_.Cleanup(); }

    void saveProjectElsewhereAndRunIt() {
        DialogScript script;
        QVERIFY(env_.Start(script, PanelHome::LoopbackCommDef(FreePort())));
        const std::string orig = env_.WriteProject("orig", 0, kShortProgram);
        TformPanel *p = env_.OpenPanel(0, orig);
        QVERIFY(p);
        QVERIFY(p->menu_save_msg->isEnabled() && p->menu_msgsave->isEnabled());
        QDir(QString::fromStdString(env_.home->Path())).mkpath("other.d");
        const std::string other = env_.home->File("other.d");

        script.Form([&](TformBase *) {
            QCOMPARE(ToSjis(formSavePrj->Edit1->text()), orig);
            QCOMPARE(ToSjis(formSavePrj->Edit2->text()), p->MsgFileName);
            formSavePrj->Edit1->setText(" ");
            formSavePrj->Edit2->setText("");
            script.Button(mrOk);
            formSavePrj->BTN_okClick();
            script.File(DialogRequest::SaveFile, other + "/new");
            formSavePrj->BTN_ref1Click();
            QCOMPARE(ToSjis(formSavePrj->Edit1->text()), other + "/new.prj");
            formSavePrj->Edit2->setText(FromSjis(other + "/new.msg"));
            formSavePrj->BTN_okClick();
        });
        p->menu_save_msg->trigger();
        QVERIFY(script.AllAnswered());
        QCOMPARE(script.Messages().front(), std::string("ﾌﾟﾛｼﾞｪｸﾄﾌｧｲﾙ名を入力してください。"));
        const std::string saved = other + "/new.prj";
        const std::vector<std::string> head = ReadLines(saved);
        QCOMPARE(head.front(), std::string("$PROJ new"));
        QVERIFY(LineIndex(head, "$MSG_FILE new.msg") >= 0);
        QVERIFY(LineIndex(head, "$PROG_FILE ../orig/orig.pro") >= 0);
        QVERIFY(LineIndex(head, "$SIDE 0") >= 0);
        QVERIFY(ReadFile(other + "/new.msg").find("ARE_YOU_THERE") != std::string::npos);
        const std::string log_line = "   " + other + "/new.prj, " + other + "/new.msg を保存しました。";
        QVERIFY(WaitUntil([&] { return env_.LogText().find(log_line) != std::string::npos; }, 3000));
        // The running project keeps its own names.
        char name[256] = "";
        API_get_project_name(0, name);
        QCOMPARE(std::string(name), std::string("orig"));

        // The copy opens and runs from its own folder.
        TformPanel *q = env_.OpenPanel(1, saved);
        QVERIFY(q);
        QCOMPARE(q->Caption(), std::string("CH-1 new(prj=2)"));
        QCOMPARE(ListLines(q->LB2).size(), (size_t)2);
        q->menuRunClick();
        QVERIFY(WaitUntil([&] { return q->StopPending == 0 && q->BTN_run->isEnabled(); }, 10000));
        QVERIFY(env_.LogText().find(": error") == std::string::npos);

        // The message file alone, a relative name in the project's folder.
        script.Form([&](TformBase *) {
            QCOMPARE(ToSjis(formSaveMsg->Edit2->text()), p->MsgFileName);
            formSaveMsg->Edit2->setText("again.msg");
            formSaveMsg->BTN_okClick();
        });
        p->menu_msgsave->trigger();
        QVERIFY(ReadFile(env_.home->File("orig/again.msg")).find("STATUS_DATA") != std::string::npos);
        QVERIFY(WaitUntil([&] { return env_.LogText().find("   again.msg を保存しました。") != std::string::npos; }, 3000));

        // A message file that cannot be written: the box, no log line.
        script.Form([&](TformBase *) {
            formSaveMsg->Edit2->setText(FromSjis(env_.home->File("missing.d/x.msg")));
            formSaveMsg->BTN_okClick();
        });
        script.Button(mrOk);
        p->menu_msgsave->trigger();
        QCOMPARE(script.Messages().back(), SaveFailedBox(env_.home->File("missing.d/x.msg"), kNoFolderReason));
    }

    // "メッセージ保存" and the save of the project with its messages, each
    // running out of room part-way over the project's own files: the box
    // names the message file, which keeps its bytes, as the project file
    // does; no scratch file is left.
    void messageSavesOutOfRoomKeepTheFiles() {
        DialogScript script;
        QVERIFY(env_.Start(script, PanelHome::LoopbackCommDef(FreePort())));
        const std::string prj = env_.WriteProject("orig", 0, kShortProgram);
        TformPanel *p = env_.OpenPanel(0, prj);
        QVERIFY(p);
        const std::string msg = env_.home->File("orig/orig.msg");
        const std::string msg_was = ReadFile(msg), prj_was = ReadFile(prj);
        QVERIFY(!msg_was.empty());
        struct Case {
            const char *what;
            QAction *item;
            TformBase *dialog;
        } cases[] = {{"message save", p->menu_msgsave, formSaveMsg}, {"project and messages", p->menu_save_msg, formSavePrj}};
        for (const Case &c : cases) {
            script.Form([&](TformBase *shown) {
                QCOMPARE(shown, c.dialog);
                static_cast<TformSaveFiles *>(shown)->BTN_okClick();
            });
            script.Button(mrOk);
            {
                FileSizeLimit full(64);
                c.item->trigger();
            }
            QVERIFY2(script.AllAnswered(), c.what);
            QCOMPARE(script.Messages().back(), SaveFailedBox(p->MsgFileName, kNoRoomReason));
            QCOMPARE(ReadFile(msg), msg_was);
            QCOMPARE(ReadFile(prj), prj_was);
            QVERIFY(!QFile::exists(QString::fromStdString(msg + ".$$$")));
        }
    }

    // A SEND whose message is picked and a SET whose expression is built
    // in the property editor's pickers, inserted into a program, saved and
    // read back unchanged; the program runs and its SEND reaches the peer.
    void pickedSendAndBuiltSetRun() {
        DialogScript script;
        QVERIFY(env_.Start(script, PanelHome::LoopbackCommDef(FreePort())));
        const std::string equip_prj = env_.WriteProject("equip", 1, kOnLineEquip);
        QDir(QString::fromStdString(env_.home->Path())).mkpath("host");
        const std::string dir = env_.home->File("host") + "/";
        WriteFile(dir + "host.msg", Crlf(kPanelMessages));
        WriteFile(dir + "head.pro", Crlf(kHostHead));
        const int E = TformProp::kPrjId;
        QVERIFY(API_allocate_prj_blk(E));
        API_copy_prj_var(E);
        QCOMPARE(API_dll_mmain((dir + "host.msg").c_str(), 0), 0);
        QCOMPARE(API_load_secs_msg(E, (dir + "host.msg").c_str(), 0), 0);
        QCOMPARE(API_load_prog_file(E, 0, (dir + "head.pro").c_str()), 0);
        int line = API_get_cmd_qty(E, 0);
        QVERIFY(line > 5);

        // SET n, k+k: the expression built from the lists.
        showCommand("SET");
        QVERIFY(formProp->SelectRow(1));
        formProp->EditBox->setText("n");
        QVERIFY(formProp->SelectRow(2));
        script.Form([](TformBase *) {
            const struct { QListWidget *list; int index; const char *line; } steps[] = {
                {formExpres->LB_3, 2, "k"}, {formExpres->LB_1, 0, "  +"}, {formExpres->LB_3, 2, "k"}};
            for (const auto &s : steps) {
                for (int i = 0; i < s.list->count(); i++)
                    if (ToSjis(s.list->item(i)->text()) == s.line)
                        s.list->setCurrentRow(i);
                formExpres->ListClick(s.index);
                formExpres->BTN_addClick();
            }
            formExpres->BTN_okClick();
        });
        formProp->ED_cmdDblClick();
        QCOMPARE(formProp->CheckValues(), 0);
        const auto set_values = values(formProp->Record);
        QCOMPARE(set_values[1], (std::pair<std::string, int>{"k+k", REF_EXPRESSION}));
        QCOMPARE(API_insert_cmd(E, 0, line, &formProp->Record), line);
        line++;

        // SEND 1, ARE_YOU_THERE: the message picked from the defined list.
        showCommand("SEND");
        QVERIFY(formProp->SelectRow(2));
        script.Form([](TformBase *) {
            formMsgSet->LB1->setCurrentRow(0);
            formMsgSet->ListDblClick(0);
        });
        formProp->ED_cmdDblClick();
        QCOMPARE(formProp->CheckValues(), 0);
        const auto send_values = values(formProp->Record);
        QCOMPARE(send_values[1].first, std::string("ARE_YOU_THERE"));
        QCOMPARE(API_insert_cmd(E, 0, line, &formProp->Record), line);
        line++;
        showCommand("RECEIVE");
        QVERIFY(formProp->SelectRow(2));
        formProp->EditBox->setText("@rmsg");
        QCOMPARE(formProp->CheckValues(), 0);
        QCOMPARE(API_insert_cmd(E, 0, line, &formProp->Record), line);
        formProp->close();

        // Saved and read back: the two lines as they were made.
        QCOMPARE(API_save_prog_file(E, 0, (dir + "host.pro").c_str()), 0);
        QCOMPARE(API_load_prog_file(E, 1, (dir + "host.pro").c_str()), 0);
        // As inserted and as read back from the file: the same.
        auto lineValues = [&](int fid, int l) {
            edit_cmd c;
            memset(&c, 0, sizeof c);
            std::vector<std::pair<std::string, int>> v;
            if (API_get_cmd_pu_tab(E, fid, l, &c) == 0)
                v = values(c);
            API_free_edit_cmd(&c);
            return v;
        };
        for (int l : {line - 2, line - 1}) {
            const auto inserted = lineValues(0, l), back = lineValues(1, l);
            QVERIFY(inserted.size() >= 2 && back.size() == inserted.size());
            // The picked and built properties (SET's empty comment comes
            // back as "\"\"", the file's form of an empty text).
            QCOMPARE(back[0], inserted[0]);
            QCOMPARE(back[1], inserted[1]);
            QCOMPARE(inserted[1].first, l == line - 2 ? set_values[1].first : send_values[1].first);
        }
        QCOMPARE(lineValues(0, line - 2)[1].second, (int)REF_EXPRESSION);
        WriteFile(dir + "host.prj", Crlf("$PROJ host\n$MODE AUTO\n$SIDE 0\n$CHNO 1\n$MSG_FILE host.msg\n"
                                         "$PROG_FILE host.pro\n$END\n"));

        // The run: the picked message reaches the equipment, which answers.
        TformPanel *equip = env_.OpenPanel(1, equip_prj);
        TformPanel *host = env_.OpenPanel(0, dir + "host.prj");
        QVERIFY(host && equip);
        equip->menuRunClick();
        host->menuRunClick();
        QVERIFY(WaitUntil([&] { return HasLine(equip->LB1, "       <-2- S1F1"); }, 15000));
        QVERIFY(WaitUntil([&] { return HasLine(host->LB1, "       <-1- S1F2"); }, 5000));
        QVERIFY(WaitUntil([&] { return host->StopPending == 0 && host->BTN_run->isEnabled(); }, 10000));
        equip->menuStopClick();
        QVERIFY(WaitUntil([&] { return equip->StopPending == 0; }, 10000));
        QVERIFY(env_.LogText().find(": error") == std::string::npos);
    }
};

QTEST_MAIN(PanelSaveTest)
#include "panelsave_test.moc"
