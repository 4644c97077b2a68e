// The editors as the main window and a run panel open them: the main
// menu's message-file, variable and text editor items, and a host run
// panel's message tree and item editor on a running project whose peer is
// a raw HSMS peer of the test, which reads what goes on the wire. Each
// function runs in a process of its own (editpanel_test.functions).
#include "panel_fixture.h"
#include "medit_fixture.h"
#include "raw_peer.h"
#include "guimsg.h"
#include "s_MEdit.h"
#include "s_dedit.h"
#include "s_editor.h"
#include "s_info.h"
#include "s_main.h"
#include "s_msgtre.h"
#include "s_panel.h"
#include "s_vedit.h"
#include "strgrid.h"
#include "tvxcore.h"
#include "tvxplat.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QTest>
#include <QTreeWidget>

using namespace guitest;

#define SCOMPARE(a, b) QCOMPARE(FromSjis(a), FromSjis(b))

namespace {

const char *kHostMessages =
    "ARE_YOU_THERE S1F1 W\n\\\n"
    "STATUS_REQ S1F3 W\n<L\n  <U4[4] SVID = 1001>\n  <A[8] MDLN = \"ABCDEFGH\">\n  <U2[2] N = 7>\n>\n\\\n";

// The equipment of the two-panel run: answers S1F1 and S1F3 with their
// system bytes.
const char *kItemEquipProgram =
    "DEF_PU  main, \"equipment\", @error\n"
    "DEF_VAR fn, INT32, 1, \"0\"\n"
    "DEF_VAR sb, UINT32, 1, \"0\"\n"
    "OPEN 2\n"
    "LABEL loop\n"
    "RECEIVE 2, @rmsg\n"
    "GET_FUNCTION @rmsg, fn\n"
    "GET_SYBT @rmsg, sb\n"
    "IF fn, =, 1\n"
    "  SET_MSG @smsg, ON_LINE_DATA\n"
    "  PUT_SYBT @smsg, sb\n"
    "  SEND 2, @smsg\n"
    "ENDIF\n"
    "IF fn, =, 3\n"
    "  SET_MSG @smsg, STATUS_DATA\n"
    "  PUT_SYBT @smsg, sb\n"
    "  SEND 2, @smsg\n"
    "ENDIF\n"
    "GOTO loop\n";

// The body of the last S<stream>F<function> the peer received; empty
// when none came within the wait.
std::string lastBody(RawPeer &peer, int stream, int function, int ms) {
    std::string body;
    WaitUntil([&] {
        for (auto &m : peer.Received())
            if (std::get<0>(m) == stream && std::get<1>(m) == function)
                body = std::get<2>(m);
        return !body.empty();
    }, ms);
    return body;
}

int rowOf(QListWidget *lb, const std::string &part) {
    for (int i = 0; i < lb->count(); i++)
        if (ToSjis(lb->item(i)->text()).find(part) != std::string::npos)
            return i;
    return -1;
}

}  // namespace

class EditPanelTest : public QObject {
    Q_OBJECT
    PanelHome env_;

private slots:
    void init() { env_.Init(); }
    void cleanup() { env_.Cleanup(); }

    // The main menu's editor items: one message editor at a time (its item
    // off while it is open), the variable editor once per run, any number
    // of text editors.
    void mainMenuOpensTheEditors() {
        DialogScript script;
        QVERIFY(env_.Start(script, PanelHome::LoopbackCommDef(FreePort())));
        for (QAction *a : {formMain->menu_MsgEdit, formMain->menuVarEdit, formMain->menuEditor})
            QVERIFY(a->isEnabled());
        std::string msg = env_.home->File("m.msg");
        WriteFile(msg, Crlf(kHostMessages));

        script.File(DialogRequest::OpenFile, msg);
        formMain->menu_MsgEdit->trigger();
        QVERIFY(formMEdit && formMEdit->isVisible());
        QCOMPARE(formMEdit->MsgCount, 2);
        SCOMPARE(formMEdit->Caption(), std::string("メッセージファイルの編集"));
        QVERIFY(!formMain->menu_MsgEdit->isEnabled());
        SCOMPARE(script.asked[0].caption, std::string("メッセージファイルを開く"));
        SCOMPARE(script.asked[0].filter, std::string("Message file name(*.msg)|*.msg"));
        script.Button(mrOk);
        formMain->menu_MsgEditClick();
        SCOMPARE(script.Messages().back(), std::string("ﾒｯｾｰｼﾞｴﾃﾞｨﾀは使用中です。"));
        QPointer<TformMEdit> ed(formMEdit);
        ed->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!ed);
        QVERIFY(formMain->menu_MsgEdit->isEnabled());
        QVERIFY(formMain->MessageEditorFree());

        formMain->menuVarEdit->trigger();
        QVERIFY(formVEdit->isVisible());
        QVERIFY(!formMain->menuVarEdit->isEnabled());
        formVEdit->close();
        QVERIFY(!formMain->menuVarEdit->isEnabled());

        // The text editor's file dialog opens in the last-used folder (line 1
        // of the history files), as the report viewer's does; so do an
        // editor's own New and Open items.
        std::string last = env_.home->File("last");
        WriteFile(env_.home->File("edt_hist.his"), last + "\r\n");
        formMain->LoadEditHistory();
        QVERIFY(formMain->DialogDir != last);
        std::string text = env_.home->File("notes.txt");
        script.File(DialogRequest::OpenFile, text);
        formMain->menuEditor->trigger();
        QCOMPARE(script.asked.back().initial, last);
        script.File(DialogRequest::OpenFile, text);
        formMain->RunEasyMenuChoice(13);
        QCOMPARE(script.asked.back().initial, last);
        std::vector<TformEditor *> editors;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<TformEditor *>(w) && w->isVisible())
                editors.push_back(qobject_cast<TformEditor *>(w));
        QCOMPARE(editors.size(), (size_t)2);
        script.File(DialogRequest::OpenFile, "");
        editors[0]->MENU_NewClick();
        QCOMPARE(script.asked.back().initial, last);
        script.File(DialogRequest::OpenFile, "");
        editors[0]->MENU_OpenClick();
        QCOMPARE(script.asked.back().initial, last);
        script.File(DialogRequest::OpenFile, "");
        formMain->menuReport->trigger();
        QCOMPARE(script.asked.back().initial, last);
        QVERIFY(script.AllAnswered());
    }

    // The message editor from the main menu on a project's message file
    // whose object is older: compiled and loaded; a U4 value changed by
    // double-click, replaced, checked, stored and saved. The project,
    // opened to run, sends the new value; the other items are as before.
    void editedMessageFileSends() {
        DialogScript script;
        int port = FreePort();
        QVERIFY(env_.Start(script, PanelHome::LoopbackCommDef(port)));
        std::string prj = env_.WriteProject("host", 0, kManualSendHost, "AUTO", kHostMessages);
        std::string msg = env_.home->File("host/host.msg"), obj = env_.home->File("host/host.MOB");
        QCOMPARE(API_dll_mmain(msg.c_str(), 0), 0);
        QDateTime base = QDateTime::currentDateTime().addSecs(-600);
        SetFileTime(obj, base, 0);
        SetFileTime(msg, base, 10);
        int64_t objBefore = 0;
        QVERIFY(plat_file_mtime(obj.c_str(), &objBefore));

        script.File(DialogRequest::OpenFile, msg);
        formMain->menu_MsgEdit->trigger();
        TformMEdit *ed = formMEdit;
        QVERIFY(ed && ed->isVisible());
        int64_t objAfter = 0;
        QVERIFY(plat_file_mtime(obj.c_str(), &objAfter) && objAfter > objBefore);  // compiled again
        QCOMPARE(ed->MsgCount, 2);
        ed->LB->setCurrentRow(1);
        ed->BTN_editClick();
        SCOMPARE(ed->Row(1), std::string("STATUS_REQ S1F3 W  "));
        QVERIFY(ChangeItemValue(ed, script, "SVID", "1001", "258") > 0);
        ed->BTN_save->click();
        QCOMPARE(ed->Modified, 0);
        ed->close();
        QVERIFY(script.AllAnswered());
        QVERIFY(ReadFile(msg).find("258") != std::string::npos);

        // The object compiled at the opening is older than the saved text
        // (an edit takes longer than the 2 s step of file dates): the
        // panel asks to compile again.
        SetFileTime(obj, base, 0);
        script.Button(mrYes);
        TformPanel *host = env_.OpenPanel(0, prj);
        QVERIFY(host);
        QVERIFY(script.AllAnswered());
        SCOMPARE(script.Messages().back(), std::string("ﾒｯｾｰｼﾞﾌｧｲﾙが更新されています。再ｺﾝﾊﾟｲﾙしますか?"));
        RawPeer peer((uint16_t)port);
        host->menuRunClick();
        QVERIFY(WaitUntil([&] { return host->PendingSend != nullptr && host->BTN_send->isEnabled(); }, 10000));
        host->LB2->setCurrentRow(rowOf(host->LB2, "STATUS_REQ"));
        host->BTN_send->click();
        QCOMPARE(QByteArray::fromStdString(lastBody(peer, 1, 3, 10000)),
                 QByteArray("\x01\x03\xB1\x04\x00\x00\x01\x02\x41\x08" "ABCDEFGH" "\xA9\x02\x00\x07", 22));
        host->menuStopClick();
        QVERIFY(WaitUntil([&] { return host->StopPending == 0 && host->BTN_run->isEnabled(); }, 10000));
        QVERIFY(script.AllAnswered());
    }

    // A program file edited in the text editor and saved runs as edited:
    // the line added before the manual-send loop sends S1F3 by itself.
    void textEditedProgramRuns() {
        DialogScript script;
        int port = FreePort();
        QVERIFY(env_.Start(script, PanelHome::LoopbackCommDef(port)));
        std::string prj = env_.WriteProject("host", 0, kManualSendHost, "AUTO", kHostMessages);
        std::string pro = env_.home->File("host/host.pro");
        script.File(DialogRequest::OpenFile, pro);
        TformEditor *ed = OpenTextEditor(nullptr, env_.home->Path());
        QVERIFY(ed);
        QTextCursor at = ed->Editor->document()->find("LABEL manual");
        QVERIFY(!at.isNull());
        at.movePosition(QTextCursor::StartOfBlock);
        ed->Editor->setTextCursor(at);
        QTest::keyClicks(ed->Editor, "SEND 1, STATUS_REQ");
        QTest::keyClick(ed->Editor, Qt::Key_Return);
        QVERIFY(ed->MENU_SaveClick());
        QVERIFY(ReadFile(pro).find("RECEIVE 1, @rmsg\r\nSEND 1, STATUS_REQ\r\nLABEL manual\r\n") != std::string::npos);
        ed->close();

        TformPanel *host = env_.OpenPanel(0, prj);
        QVERIFY(host);
        RawPeer peer((uint16_t)port);
        host->menuRunClick();
        QVERIFY2(WaitUntil([&] {
            for (auto &m : peer.Received())
                if (std::get<0>(m) == 1 && std::get<1>(m) == 3)
                    return true;
            return false;
        }, 10000), "no S1F3 at the peer");
        host->menuStopClick();
        QVERIFY(WaitUntil([&] { return host->StopPending == 0 && host->BTN_run->isEnabled(); }, 10000));
        QVERIFY(script.AllAnswered());
    }

    // Host and equipment panels on loopback: the values set in the host
    // panel's tree reach the equipment project with the next manual send.
    void hostTreeToEquipment() {
        DialogScript script;
        QVERIFY(env_.Start(script, PanelHome::LoopbackCommDef(FreePort())));
        std::string messages = std::string(kHostMessages) + "ON_LINE_DATA S1F2 E\n<L\n>\n\\\n" +
                               "STATUS_DATA S1F4 E\n<L\n>\n\\\n";
        TformPanel *host = env_.OpenPanel(0, env_.WriteProject("host", 0, kManualSendHost, "AUTO", messages));
        TformPanel *equip = env_.OpenPanel(1, env_.WriteProject("equip", 1, kItemEquipProgram, "AUTO", messages));
        QVERIFY(host && equip);
        host->menuRunClick();
        equip->menuRunClick();
        QVERIFY(WaitUntil([&] { return host->PendingSend != nullptr && host->BTN_send->isEnabled(); }, 15000));

        host->LB2->setCurrentRow(rowOf(host->LB2, "STATUS_REQ"));
        host->LB2DblClick();
        TformMsgTree *tree = dynamic_cast<TformMsgTree *>(formInfo->MsgTree(0));
        QVERIFY(tree && tree->isVisible());
        struct { int pos; const char *value; } edits[] = {{1, "258"}, {2, "AB"}};
        for (auto &e : edits) {
            tree->TV->setCurrentItem(tree->NodeAt(e.pos));
            tree->TVClick();
            tree->TVDblClick();
            tree->EDT_val->setText(e.value);
            tree->BTN_setClick();
        }
        host->LB2->setCurrentRow(rowOf(host->LB2, "STATUS_REQ"));
        host->BTN_send->click();
        // The equipment's receive trace of the message as it came.
        std::string block;
        QVERIFY(WaitUntil([&] {
            std::string log = env_.LogText();
            size_t at = log.find("CH-2 受 S1F3");
            block = at == std::string::npos ? std::string() : log.substr(at, 200);
            return block.find("<U2[1]=7>") != std::string::npos;  // the last item written
        }, 10000));
        QVERIFY2(block.find("<U4[1]=258>") != std::string::npos, block.c_str());
        QVERIFY2(block.find("<A[8]=\"AB      \">") != std::string::npos, block.c_str());
        QVERIFY(WaitUntil([&] { return HasLine(equip->LB1, "       <-2- S1F3"); }, 3000));
        for (TformPanel *p : {host, equip})
            p->menuStopClick();
        QVERIFY(WaitUntil([&] { return host->StopPending == 0 && equip->StopPending == 0; }, 25000));
        QVERIFY(script.AllAnswered());
    }

    // A host run panel against a raw peer: values set in the panel's tree
    // go on the wire at the next manual send; the tree keeps its height
    // and selection; the item editor opened from the panel's popup belongs
    // to the panel and closes with it.
    void hostTreeChangesTheWire() {
        DialogScript script;
        int port = FreePort();
        QVERIFY(env_.Start(script, PanelHome::LoopbackCommDef(port)));
        std::string prj = env_.WriteProject("host", 0, kManualSendHost, "AUTO", kHostMessages);
        TformPanel *host = env_.OpenPanel(0, prj);
        QVERIFY(host);
        RawPeer peer((uint16_t)port);
        host->menuRunClick();
        QVERIFY(WaitUntil([&] { return peer.selected.load(); }, 10000));
        QVERIFY(WaitUntil([&] { return host->PendingSend != nullptr && host->BTN_send->isEnabled(); }, 10000));

        int row = rowOf(host->LB2, "STATUS_REQ");
        QVERIFY(row >= 0);
        host->LB2->setCurrentRow(row);
        host->LB2DblClick();
        TformMsgTree *tree = dynamic_cast<TformMsgTree *>(formInfo->MsgTree(0));
        QVERIFY(tree && tree->isVisible());
        QCOMPARE(tree->MsgNo, API_src_smsg_id(0, 0, "STATUS_REQ"));
        QCOMPARE(tree->OwnerPanel, (TformBase *)host);
        int height = tree->height();
        struct { int pos; const char *value; } edits[] = {{1, "258"}, {2, "AB"}};
        for (auto &e : edits) {
            QTreeWidgetItem *node = tree->NodeAt(e.pos);
            QVERIFY(node);
            tree->TV->setCurrentItem(node);
            tree->TVClick();
            tree->TVDblClick();
            tree->EDT_val->setText(e.value);
            QTest::keyClick(tree->EDT_val, Qt::Key_Return);
            QCOMPARE(tree->SelectedPos, e.pos);
            QCOMPARE(tree->TV->currentItem(), tree->NodeAt(e.pos));
            QCOMPARE(tree->height(), height);
        }
        SCOMPARE(tree->NodeText(1), std::string("U4[4] SVID = \"258\""));

        host->LB2->setCurrentRow(rowOf(host->LB2, "STATUS_REQ"));
        QVERIFY(host->BTN_send->isEnabled());
        host->BTN_send->click();
        QVERIFY2(WaitUntil([&] {
            for (auto &m : peer.Received())
                if (std::get<0>(m) == 1 && std::get<1>(m) == 3)
                    return true;
            return false;
        }, 10000), "no S1F3 at the peer");
        std::string body;
        for (auto &m : peer.Received())
            if (std::get<0>(m) == 1 && std::get<1>(m) == 3)
                body = std::get<2>(m);
        QCOMPARE(QByteArray::fromStdString(body),
                 QByteArray("\x01\x03\xB1\x04\x00\x00\x01\x02\x41\x08" "AB      " "\xA9\x02\x00\x07", 22));

        // The item editor from the popup: owned by the panel.
        int owned = formInfo->OwnedCount();
        host->LB2->setCurrentRow(rowOf(host->LB2, "STATUS_REQ"));
        host->menuListItemClick();
        QVERIFY(formDEdit->isVisible());
        QCOMPARE(formInfo->OwnedCount(), owned + 1);
        SCOMPARE(formDEdit->SG->Cell(4, 2), std::string("258"));
        auto cells = [] {
            std::vector<std::string> out;
            for (int r = 0; r < formDEdit->SG->RowCount(); r++)
                for (int c = 0; c < formDEdit->SG->ColCount(); c++)
                    out.push_back(formDEdit->SG->Cell(c, r));
            return out;
        };
        std::vector<std::string> before = cells();
        formDEdit->SG->SetRow(4);
        formDEdit->SGDblClick();
        formDEdit->EDT_val->setText("9");
        formDEdit->BTN_okClick();
        SCOMPARE(formDEdit->SG->Cell(4, 4), std::string("9"));
        SCOMPARE(formDEdit->SG->Cell(4, 3), std::string("AB      "));
        std::vector<std::string> after = cells();
        QCOMPARE(after.size(), before.size());
        for (size_t i = 0; i < after.size(); i++)
            if (i != (size_t)(4 * formDEdit->SG->ColCount() + 4))
                SCOMPARE(after[i], before[i]);

        host->menuStopClick();
        QVERIFY(WaitUntil([&] { return host->StopPending == 0 && host->BTN_run->isEnabled(); }, 10000));
        QPointer<TformMsgTree> t(tree);
        host->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!formDEdit->isVisible());
        QCOMPARE(formDEdit->Tag, 0);
        QVERIFY(!t);
        QVERIFY(script.AllAnswered());
    }
};

QTEST_MAIN(EditPanelTest)
#include "editpanel_test.moc"
