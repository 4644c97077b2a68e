// The real file dialogs in a started program, driven as a user drives
// them: a new name typed into the open dialogs of the windows that make
// the file (and refused by those that need one that exists), and names
// Shift-JIS cannot hold refused with a box, the dialog coming again. Each
// function runs in a process of its own (filedialog_test.functions).
#include "file_dialog_hand.h"
#include "panel_fixture.h"
#include "s_aging.h"
#include "s_editor.h"
#include "s_log2msg.h"
#include "s_MEdit.h"
#include "s_prconf.h"
#include "s_regaut.h"
#include "s_reglib.h"
#include "s_sexpr.h"
#include "s_sfile.h"
#include "s_strin.h"
#include "tvxplat.h"

#include <QDirIterator>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

using namespace guitest;

// Both sides go through FromSjis before QCOMPARE, so the program's std::string values are
// compared, and printed on failure, as QStrings.
#define SCOMPARE(a, b) QCOMPARE(FromSjis(a), FromSjis(b))

namespace {

// Asks for a file name, then writes a line into the file chosen.
const char *kWriter =
    "DEF_PU  main, \"writer\", @error\n"
    "DEF_VAR fname, STRING, 256, \"\"\n"
    "DEF_VAR fr, INT32, 1, \"7\"\n"
    "DEF_VAR id, INT32, 1, \"0\"\n"
    "DEF_VAR n, INT32, 1, \"0\"\n"
    "INPUT_FILE_NAME \"出力ファイル\", fname, \"\", fr\n"
    "FOPEN fname, w, id\n"
    "FPUTS id, \"written\", n\n"
    "FCLOSE id\n";

// The text editor open on name; null when there is none.
TformEditor *editorOn(const std::string &name) {
    // Only visible top-level editors count, so one that was closed but not yet deleted is not
    // found. When two match, the first in Qt's top-level list is returned.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (TformEditor *e = qobject_cast<TformEditor *>(w))
            if (e->isVisible() && e->FileName == name)
                return e;
    return nullptr;
}

// Every name under folder that holds a "?".
QStringList questionMarks(const std::string &folder) {
    QStringList out;
    // Hidden entries and every subfolder are walked, so a "?" anywhere below folder is caught, in
    // a file name or a folder name. "." and ".." are skipped.
    QDirIterator it(QString::fromStdString(folder), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        // Only the entry's own name is tested, so a folder named with "?" is listed once, not
        // again through each path below it.
        if (it.fileName().contains('?'))
            out << it.filePath();
    }
    return out;
}

}  // namespace

class FileDialogTest : public QObject {
    Q_OBJECT
    PanelHome env_;

    // Path of name inside the started program's home folder, as a std::string for the program's
    // own calls.
    std::string home(const std::string &name) { return env_.home->File(name); }
    QString qhome() { return QString::fromStdString(env_.home->Path()); }

private slots:
    // Runs once before all functions. The open-dialog checks later look for the Japanese button
    // text "開く".
    void initTestCase() { LoadQtJapanese(); }
    // init and cleanup run around each test function, so each function starts with a fresh env_.
    void init() { env_.Init(); }
    void cleanup() { env_.Cleanup(); }

    // A name that does not exist typed into each open dialog: taken where
    // the window makes the file (or says itself that it is missing), and
    // refused by the dialog where the window needs a file that exists. The
    // dialog reads "開く" either way.
    void openDialogsTakeANewNameWhereTheFileIsMade() {
        DialogScript script;
        QVERIFY(env_.Start(script, PanelHome::LoopbackCommDef(FreePort())));
        const std::string prj = env_.WriteProject("p", 0, "DEF_PU  main, \"p\", @e\n");
        // The scripted answer gives the project editor prj, so the project window is up before its
        // 追加 case runs.
        script.File(DialogRequest::OpenFile, prj);
        formMain->menuPEdit->trigger();
        QVERIFY(formPrjConf->Tag == 1);
        // A host panel with its aging window started is needed by the aging case. WaitServing lets
        // the program's events run.
        TformPanel *panel = env_.OpenPanel(0, env_.WriteProject("host", 0, kManualSendHost));
        QVERIFY(panel);
        panel->menuAging->trigger();
        WaitServing(10);
        TformAging *aging = dynamic_cast<TformAging *>(formInfo->TestWindow(0, ToolKind::Aging));
        QVERIFY(aging);
        // A second panel holds kWriter for the running-program case, so PanelCount is 2 from here
        // on.
        TformPanel *writer = env_.OpenPanel(1, env_.WriteProject("writer", 0, kWriter));
        QVERIFY(writer);
        // Every scripted answer has been used, so the first case starts with nothing queued.
        QVERIFY(script.AllAnswered());

        // Set by the 新規作成 case's setup. QPointer reads null if that editor is deleted.
        QPointer<TformEditor> first;
        std::string agingFile;
        // Points at the loop's current hand, so the aging case can queue a second step. It is
        // reset after the loop because each h dies with its iteration.
        FileDialogHand *hand = nullptr;
        struct Case {
            const char *what;
            const char *typed;  // under the home folder, not there
            bool takesNew;      // else the dialog refuses it, and is cancelled
            std::function<void()> setup;                     // before the dialog is let through
            std::function<void(const std::string &)> act;    // shows it; scripts what follows
            std::function<void(const std::string &)> check;  // afterwards
        } cases[] = {
            {"追加 of the project window", "p/fresh.pro", true, {},
             [](const std::string &) { formPrjConf->BTN_new_PUClick(); },
             [](const std::string &) {
                 TformPrjConf *c = formPrjConf;
                 // The added project is the last row of LB1, and its editor is at the same index
                 // in Editors.
                 const int row = c->LB1->count() - 1;
                 SCOMPARE(ToSjis(c->LB1->item(row)->text()), std::string("fresh.pro"));
                 QVERIFY(c->Editors[row] && c->Editors[row]->isVisible());
                 QCOMPARE(c->Modified, 1);
                 // Cleared so the project window holds no pending change during the later cases.
                 c->Modified = 0;
             }},
            {"the main menu's text editor", "memo.txt", true, {},
             [](const std::string &) { formMain->menuEditorClick(); },
             [](const std::string &path) {
                 QPointer<TformEditor> ed = editorOn(path);
                 QVERIFY(ed);
                 QVERIFY(ed->Editor->toPlainText().isEmpty());
                 ed->Editor->setPlainText("abc");
                 QVERIFY(ed->MENU_SaveClick());
                 // The save ends each line with CRLF: "abc" is read back as "abc\r\n".
                 QCOMPARE(ReadFile(path), std::string("abc\r\n"));
                 ed->close();
             }},
            {"新規作成 of a text editor", "memo2.txt", true,
             [&] {
                 // old.txt is made and opened through the script, so 新規作成 has an editor to start
                 // from. The check then proves the new editor is a different window and the first
                 // still holds old.txt.
                 WriteFile(home("old.txt"), "x\r\n");
                 script.File(DialogRequest::OpenFile, home("old.txt"));
                 first = OpenTextEditor(nullptr, env_.home->Path());
             },
             [&](const std::string &) {
                 QVERIFY(first);
                 first->MENU_NewClick();
             },
             [&](const std::string &path) {
                 QPointer<TformEditor> ed = editorOn(path);
                 QVERIFY(ed && ed != first);
                 QVERIFY(ed->Editor->toPlainText().isEmpty());
                 SCOMPARE(first->FileName, home("old.txt"));
                 ed->close();
                 first->close();
             }},
            {"the main menu's message-file editor", "new.msg", true, {},
             [&](const std::string &) {
                 // mrOk answers the program's own box saying the typed file is missing and will be
                 // new.
                 script.Button(mrOk);
                 formMain->menu_MsgEditClick();
             },
             [&](const std::string &path) {
                 // The box names the full typed path, which the editor then shows and holds.
                 SCOMPARE(script.LastMessage(), path + " が見つかりません。新規作成になります。");
                 QVERIFY(formMEdit && formMEdit->isVisible());
                 SCOMPARE(EditText(formMEdit->EDT_file), path);
                 SCOMPARE(formMEdit->FileName, path);
                 formMEdit->close();
             }},
            {"開く of the aging window", "new.tst", true, [&] { agingFile = aging->TestFileName; },
             [&](const std::string &) {
                 // Its own box, and the dialog again: cancelled.
                 script.Button(mrOk);
                 // The dialog takes new.tst, then the aging window shows its box and the dialog
                 // again. That second dialog is let through too, and a Cancel is queued for it.
                 // The result is two visits and an unchanged TestFileName, recorded as agingFile
                 // in setup.
                 script.Real(DialogRequest::OpenFile);
                 hand->Cancel();
                 aging->BTN_openClick();
             },
             [&](const std::string &) {
                 SCOMPARE(script.LastMessage(), std::string("指定されたﾃｽﾄﾌｧｲﾙは見つかりません。"));
                 QCOMPARE(hand->visits.size(), (size_t)2);
                 QCOMPARE(aging->TestFileName, agingFile);
             }},
            {"ﾌｧｲﾙ参照 of the string input", "out.txt", true,
             [] {
                 // The string input is set to accept a new file, with an all-files filter, before
                 // its button is pressed.
                 formStrIn->FileFilter = "All files(*.*)|*.*";
                 formStrIn->FileKind = OpenKind::MayBeNew;
                 formStrIn->SetParam(0, 0, "");
             },
             [](const std::string &) { formStrIn->BTN_fileClick(); },
             [](const std::string &path) { SCOMPARE(EditText(formStrIn->EDT_str), path); }},
            {"ﾌｧｲﾙ参照 of the scenario's file step", "step.txt", true, {},
             [](const std::string &) { formSfile->btnRefClick(); },
             [](const std::string &path) { SCOMPARE(ToSjis(formSfile->edtFile->text()), "\"" + path + "\""); }},
            {"ﾌｧｲﾙ名参照 of the expression builder", "expr.txt", true, {},
             [](const std::string &) { formSexpr->btnFileClick(); },
             [](const std::string &path) { SCOMPARE(EditText(formSexpr->EDTexp), "\"" + path + "\""); }},
            {"a running program's file-name request", "written.txt", true, {},
             [&](const std::string &path) {
                 writer->menuRunClick();
                 // Success here is the program writing "written" into the typed file within 15 s,
                 // so the case has no check.
                 QVERIFY(WaitUntil([&] { return ReadFile(path).find("written") != std::string::npos; }, 15000));
             },
             {}},
            {"開く of the message-file editor", "other.msg", false,
             [&] {
                 // The message editor is opened on held.msg, which is never written, with its
                 // not-found box answered. 開く then refuses other.msg, and FileName must stay
                 // held.msg.
                 script.File(DialogRequest::OpenFile, home("held.msg"));
                 script.Button(mrOk);
                 formMain->menu_MsgEditClick();
             },
             [](const std::string &) { formMEdit->BTN_openClick(); },
             [&](const std::string &) {
                 SCOMPARE(formMEdit->FileName, home("held.msg"));
                 formMEdit->close();
             }},
            {"the main menu's project to run", "none.prj", false, {},
             [](const std::string &) { formMain->menuPOpenClick(); },
             [](const std::string &) { QCOMPARE(formInfo->PanelCount(), 2); }},
            {"the main menu's report viewer", "none.rep", false, {},
             [](const std::string &) { formMain->menuReportClick(); }, {}},
            {"参照 of the library registration", "none.pro", false, {},
             [](const std::string &) { formRegLib->BTN_referClick(); },
             [](const std::string &) { QVERIFY(formRegLib->EDT_fname->text().isEmpty()); }},
            {"追加 of the auto-start registration", "none2.prj", false, {},
             [](const std::string &) { formRegAuto->BTN_regClick(); }, {}},
            {"参照 of the log conversion", "none.log", false, {},
             [](const std::string &) { formLog2Msg->btnRefClick(); }, {}},
            {"the run panel's report file", "none2.rep", false, {},
             [&](const std::string &) { panel->menuRepFileClick(); },
             [&](const std::string &) { QCOMPARE(panel->ReportFileName, std::string()); }},
        };
        for (const Case &c : cases) {
            const std::string path = home(c.typed);
            // A fresh hand for each case. The next OpenFile request goes to the real dialog, where
            // the name is typed in the home folder. For refusing windows, a Cancel is queued for
            // the dialog that comes back after Qt's box.
            FileDialogHand h;
            hand = &h;
            if (c.setup)
                c.setup();
            QVERIFY2(script.AllAnswered(), c.what);
            // Index of the first request this case makes, used to pick it out of script.asked.
            const size_t seen = script.asked.size();
            script.Real(DialogRequest::OpenFile);
            h.Type(FromSjis(c.typed), qhome());
            if (!c.takesNew)
                h.Cancel();
            c.act(path);
            // Done once every queued step has run and none is pending in the hand's deferred call.
            QVERIFY2(WaitUntil([&] { return h.Done(); }, 5000), c.what);
            QVERIFY2(script.AllAnswered(), c.what);
            QVERIFY2(h.unexpected == 0, c.what);
            QVERIFY2(script.asked.size() > seen, c.what);
            const DialogRequest &asked = script.asked[seen];
            QVERIFY2(asked.kind == DialogRequest::OpenFile, c.what);
            // The service records whether the window asked for a file that may be new or one that
            // exists; this must match takesNew.
            QVERIFY2(asked.open_kind == (c.takesNew ? OpenKind::MayBeNew : OpenKind::Existing), c.what);
            QVERIFY2(!h.visits.empty(), c.what);
            QVERIFY2(h.visits[0].accept == QFileDialog::AcceptOpen, c.what);
            QVERIFY2(h.visits[0].button.contains(QString::fromUtf8(u8"開く")), c.what);
            if (c.takesNew) {
                QVERIFY2(h.visits[0].mode == QFileDialog::AnyFile, c.what);
                QVERIFY2(h.qt_boxes.isEmpty(), c.what);
            } else {
                // Qt's box names the file; the dialog stays until cancelled.
                QVERIFY2(h.visits[0].mode == QFileDialog::ExistingFile, c.what);
                // One Qt box naming the typed name, two visits (the refused one and the cancelled
                // one), and no file made.
                QVERIFY2(h.qt_boxes.size() == 1 && h.qt_boxes[0].contains(FromSjis(c.typed)), c.what);
                QVERIFY2(h.visits.size() == 2, c.what);
                QVERIFY2(!plat_file_exists(path.c_str()), c.what);
            }
            if (c.check)
                c.check(path);
            // QVERIFY inside a case's lambda returns only from that lambda, so the loop would go
            // on. The failure is caught here, labelled with the case.
            QVERIFY2(!QTest::currentTestFailed(), c.what);
            WaitServing(10);
        }
        hand = nullptr;
        formInfo->CloseAllPanels();
        QVERIFY(WaitUntil([] {
            // Posted deferred deletions are delivered on each poll, so closed panels are really
            // gone and the count can reach 0.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return formInfo->PanelCount() == 0;
        }, 10000));
    }

    // A chosen name with a character Shift-JIS cannot hold, in an open
    // dialog that takes a new name, one that needs a file that exists, and
    // a save dialog: a box names it, the dialog comes again in the folder
    // it was in, and no file or folder with "?" in its name appears.
    void namesShiftJisCannotHoldAreRefused() {
        DialogScript script;
        QVERIFY(env_.Start(script, PanelHome::LoopbackCommDef(FreePort())));
        // A folder whose name holds "é", which Shift-JIS cannot hold. It is made first so the user
        // can go there.
        const QString cafe = qhome() + QString::fromUtf8(u8"/café");
        QVERIFY(QDir().mkpath(cafe));
        QPointer<TformEditor> plain;
        struct Case {
            const char *what;
            DialogRequest::Kind kind;
            QString folder;        // where the user goes
            const char *name;      // typed (UTF-8)
            const char *refused;   // what the box must name (UTF-8)
            bool exists;           // the file is there
            std::function<void()> setup;
            std::function<void()> act;
            // With then set, the dialog must come back and take the second name; with nullptr, it
            // is cancelled.
            const char *then;      // typed the second time (nullptr: cancelled)
            std::function<void()> check;
        } cases[] = {
            {"a new text's name", DialogRequest::OpenFile, qhome(), u8"Müller.txt", u8"Müller.txt", false, {},
             [] { formMain->menuEditorClick(); }, "Mueller.txt",
             [&] {
                 // Müller.txt must not open an editor under its lossy "M?ller.txt" form. The
                 // second typing, Mueller.txt, must give a working editor that saves.
                 QVERIFY(!editorOn(home("M?ller.txt")));
                 QPointer<TformEditor> ed = editorOn(home("Mueller.txt"));
                 QVERIFY(ed);
                 QVERIFY(ed->MENU_SaveClick());
                 QVERIFY(plat_file_exists(home("Mueller.txt").c_str()));
                 ed->close();
             }},
            {"a project to run that exists", DialogRequest::OpenFile, qhome(), u8"Müller.prj", u8"Müller.prj", true, {},
             [] { formMain->menuPOpenClick(); }, nullptr,
             [] { QCOMPARE(formInfo->PanelCount(), 0); }},
            {"a new message file in a folder", DialogRequest::OpenFile, cafe, "x.msg", u8"café", false, {},
             [] { formMain->menu_MsgEditClick(); }, nullptr,
             [] {
                 // No message editor exists, and the menu is usable again after the refusal.
                 QVERIFY(!formMEdit);
                 QVERIFY(formMain->menu_MsgEdit->isEnabled());
             }},
            {"save as in a folder", DialogRequest::SaveFile, cafe, "x.txt", u8"café", false,
             [&] {
                 // A plain editor is opened so that its save-as can be refused and cancelled. Its
                 // file name and contents must be unchanged.
                 WriteFile(home("plain.txt"), "p\r\n");
                 script.File(DialogRequest::OpenFile, home("plain.txt"));
                 plain = OpenTextEditor(nullptr, env_.home->Path());
             },
             [&] {
                 QVERIFY(plain);
                 plain->MENU_SaveAsClick();
             },
             nullptr,
             [&] {
                 SCOMPARE(plain->FileName, home("plain.txt"));
                 QCOMPARE(ReadFile(home("plain.txt")), std::string("p\r\n"));
                 plain->close();
             }},
        };
        for (const Case &c : cases) {
            // For the case that needs an existing file, an empty one is made under the UTF-8 name,
            // so only the name itself can be refused.
            if (c.exists)
                WriteFile((c.folder + "/" + QString::fromUtf8(c.name)).toStdString(), "");
            if (c.setup)
                c.setup();
            QVERIFY2(script.AllAnswered(), c.what);
            const size_t seen = script.asked.size();
            FileDialogHand hand;
            // One real dialog of the case's kind, and mrOk queued for the program's refusal box.
            script.Real(c.kind);
            script.Button(mrOk);
            hand.Type(QString::fromUtf8(c.name), c.folder);
            // The second Type has no folder, so it acts where the dialog came back, which
            // visits[1] checks.
            if (c.then)
                hand.Type(QString::fromUtf8(c.then));
            else
                hand.Cancel();
            c.act();
            QVERIFY2(WaitUntil([&] { return hand.Done(); }, 5000), c.what);
            QVERIFY2(script.AllAnswered(), c.what);
            // No Qt box: the refusal must come from the program through the service.
            QVERIFY2(hand.unexpected == 0 && hand.qt_boxes.isEmpty(), c.what);
            // One request, then the box naming the name; the dialog again
            // in the same folder.
            QVERIFY2(script.asked.size() == seen + 2, c.what);
            // The message after the file request must be an error naming the refused name or
            // folder.
            const DialogRequest &box = script.asked[seen + 1];
            QVERIFY2(box.kind == DialogRequest::Message && box.icon == miError, c.what);
            QVERIFY2(box.wide_text.contains(QString::fromUtf8(c.refused)), qPrintable(box.wide_text));
            QVERIFY2(hand.visits.size() == 2, c.what);
            // The dialog must return in the folder the user went to, not the one it first opened
            // in.
            QVERIFY2(QDir(hand.visits[1].folder) == QDir(c.folder), qPrintable(hand.visits[1].folder));
            if (c.check)
                c.check();
            QVERIFY2(!QTest::currentTestFailed(), c.what);
            WaitServing(10);
        }
        // After all cases, no lossy "?" name exists anywhere under home, and no "caf?" folder was
        // made for café.
        QCOMPARE(questionMarks(env_.home->Path()), QStringList());
        QVERIFY(!QDir(qhome() + "/caf?").exists());
    }

    // A new name is taken only in a folder that exists: a box names the
    // folder and the dialog comes again; nothing is opened or made.
    void aNewNameNeedsItsFolder() {
        DialogScript script;
        QVERIFY(env_.Start(script, PanelHome::LoopbackCommDef(FreePort())));
        const size_t seen = script.asked.size();
        FileDialogHand hand;
        script.Real(DialogRequest::OpenFile);
        script.Button(mrOk);
        // A relative name whose folder 無い does not exist. The program must refuse it with a box,
        // and the queued Cancel closes the dialog that comes back.
        hand.Type(QString::fromUtf8(u8"無い/新規.txt"), qhome());
        hand.Cancel();
        formMain->menuEditorClick();
        QVERIFY(WaitUntil([&] { return hand.Done(); }, 5000));
        QVERIFY(script.AllAnswered());
        QCOMPARE(script.asked.size(), seen + 2);
        const DialogRequest &box = script.asked[seen + 1];
        QCOMPARE(box.kind, DialogRequest::Message);
        // The box text is compared exactly, with the full path of the missing folder.
        SCOMPARE(box.text, "フォルダ " + home("無い") + " が見つかりません。");
        QCOMPARE(hand.visits.size(), 2);
        QVERIFY(!editorOn(home("無い/新規.txt")));
        // Neither an editor nor the folder was made for the refused name.
        QVERIFY(!QDir(qhome() + QString::fromUtf8(u8"/無い")).exists());
    }
};

// QTEST_MAIN makes the application and runs the slots. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(FileDialogTest)
#include "filedialog_test.moc"
