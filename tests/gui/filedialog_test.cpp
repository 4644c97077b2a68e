// The real file dialogs in a started program, driven as a user drives
// them: names Shift-JIS cannot hold refused with a box, the dialog coming
// again. Each function runs in a process of its own
// (filedialog_test.functions).
#include "file_dialog_hand.h"
#include "panel_fixture.h"
#include "s_editor.h"
#include "s_MEdit.h"
#include "tvxplat.h"

#include <QDirIterator>
#include <QPointer>
#include <QTest>

using namespace guitest;

#define SCOMPARE(a, b) QCOMPARE(FromSjis(a), FromSjis(b))

namespace {

// The text editor open on name; null when there is none.
TformEditor *editorOn(const std::string &name) {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (TformEditor *e = qobject_cast<TformEditor *>(w))
            if (e->isVisible() && e->FileName == name)
                return e;
    return nullptr;
}

// Every name under folder that holds a "?".
QStringList questionMarks(const std::string &folder) {
    QStringList out;
    QDirIterator it(QString::fromStdString(folder), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileName().contains('?'))
            out << it.filePath();
    }
    return out;
}

}  // namespace

class FileDialogTest : public QObject {
    Q_OBJECT
    PanelHome env_;

    std::string home(const std::string &name) { return env_.home->File(name); }
    QString qhome() { return QString::fromStdString(env_.home->Path()); }

private slots:
    void initTestCase() { LoadQtJapanese(); }
    void init() { env_.Init(); }
    void cleanup() { env_.Cleanup(); }

    // A chosen name with a character Shift-JIS cannot hold, in an open
    // dialog that takes a new name, one that needs a file that exists, and
    // a save dialog: a box names it, the dialog comes again in the folder
    // it was in, and no file or folder with "?" in its name appears.
    void namesShiftJisCannotHoldAreRefused() {
        DialogScript script;
        QVERIFY(env_.Start(script, PanelHome::LoopbackCommDef(FreePort())));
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
            const char *then;      // typed the second time (nullptr: cancelled)
            std::function<void()> check;
        } cases[] = {
            {"a new text's name", DialogRequest::OpenFile, qhome(), u8"Müller.txt", u8"Müller.txt", false, {},
             [] { formMain->menuEditorClick(); }, "Mueller.txt",
             [&] {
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
                 QVERIFY(!formMEdit);
                 QVERIFY(formMain->menu_MsgEdit->isEnabled());
             }},
            {"save as in a folder", DialogRequest::SaveFile, cafe, "x.txt", u8"café", false,
             [&] {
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
            if (c.exists)
                WriteFile((c.folder + "/" + QString::fromUtf8(c.name)).toStdString(), "");
            if (c.setup)
                c.setup();
            QVERIFY2(script.AllAnswered(), c.what);
            const size_t seen = script.asked.size();
            FileDialogHand hand;
            script.Real(c.kind);
            script.Button(mrOk);
            hand.Type(QString::fromUtf8(c.name), c.folder);
            if (c.then)
                hand.Type(QString::fromUtf8(c.then));
            else
                hand.Cancel();
            c.act();
            QVERIFY2(WaitUntil([&] { return hand.Done(); }, 5000), c.what);
            QVERIFY2(script.AllAnswered(), c.what);
            QVERIFY2(hand.unexpected == 0 && hand.qt_boxes.isEmpty(), c.what);
            // One request, then the box naming the name; the dialog again
            // in the same folder.
            QVERIFY2(script.asked.size() == seen + 2, c.what);
            const DialogRequest &box = script.asked[seen + 1];
            QVERIFY2(box.kind == DialogRequest::Message && box.icon == miError, c.what);
            QVERIFY2(box.wide_text.contains(QString::fromUtf8(c.refused)), qPrintable(box.wide_text));
            QVERIFY2(hand.visits.size() == 2, c.what);
            QVERIFY2(QDir(hand.visits[1].folder) == QDir(c.folder), qPrintable(hand.visits[1].folder));
            if (c.check)
                c.check();
            QVERIFY2(!QTest::currentTestFailed(), c.what);
            WaitServing(10);
        }
        QCOMPARE(questionMarks(env_.home->Path()), QStringList());
        QVERIFY(!QDir(qhome() + "/caf?").exists());
    }
};

QTEST_MAIN(FileDialogTest)
#include "filedialog_test.moc"
