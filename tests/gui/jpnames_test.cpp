// Files and folders with Japanese names as a Japanese desktop names them:
// UTF-8 on the disk, Shift-JIS inside the program. The editors and the test
// windows open their files in such a folder and save them in place (no
// name of their own in Shift-JIS bytes beside them); the program started
// from a Japanese-named folder keeps its history and its start-project
// list there and makes new projects there; a new project whose programs
// cannot be made leaves nothing half-made and takes nothing that was
// there. Each function runs in a process of its own
// (jpnames_test.functions).
#include "panel_fixture.h"
#include "medit_fixture.h"
#include "radiogroup.h"
#include "s_aging.h"
#include "s_autprj.h"
#include "s_editor.h"
#include "s_info.h"
#include "s_main.h"
#include "s_MEdit.h"
#include "s_panel.h"
#include "s_prconf.h"
#include "s_predit.h"
#include "s_regaut.h"
#include "s_reglib.h"
#include "s_sche3.h"
#include "s_selmet.h"
#include "strgrid.h"
#include "tvxcore.h"
#include "tvxplat.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

#include <dirent.h>
#include <sys/stat.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace guitest;

// Texts compared as the user reads them, so a failure shows both.
#define SCOMPARE(a, b) QCOMPARE(FromSjis(a), FromSjis(b))

namespace {

// The names a folder holds, as the disk holds them (bytes).
std::set<std::string> diskNames(const std::string &folder) {
    std::set<std::string> out;
    if (DIR *d = opendir(folder.c_str())) {
        while (dirent *e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                out.insert(e->d_name);
        closedir(d);
    }
    return out;
}

// Names under a folder (its subfolders too) that are no UTF-8 text: a
// name written in Shift-JIS bytes.
std::vector<std::string> namesNotUtf8(const std::string &folder) {
    std::vector<std::string> out;
    for (const std::string &name : diskNames(folder)) {
        const std::string path = folder + "/" + name;
        if (QString::fromUtf8(name.c_str()).toStdString() != name)
            out.push_back(path);
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            for (const std::string &inner : namesNotUtf8(path))
                out.push_back(inner);
    }
    return out;
}

// The names of a set for a failure message, in the user's reading.
QString shown(const std::set<std::string> &names) {
    QStringList out;
    for (const std::string &n : names)
        out << QString::fromUtf8(n.c_str());
    return out.join(", ");
}

std::vector<std::string> gridRow(TformSendSche3 *w, int row) {
    std::vector<std::string> out;
    for (int c = 1; c <= 5; c++)
        out.push_back(w->SG->Cell(c, row));
    return out;
}

// A file in the folder, opened with its window, shown, changed and saved
// in place.
struct InPlace {
    const char *window;
    const char *file;                // its name in the folder (Shift-JIS)
    std::string before, after;       // its bytes (Shift-JIS text)
    std::vector<const char *> made;  // names a window adds beside it (Shift-JIS)
    std::function<void(const std::string &path)> openChangeSave;
};

// A message file as the message-file editor writes it, SVID's value given.
std::string folderMessages(const std::string &svid) {
    const std::string bar = ";" + std::string(63, '-') + "\n";
    return Crlf(bar + "ARE_YOU_THERE  S1F1 W  \n\\\n\n" + bar + "STATUS_REQ  S1F3 W  \n    <L                     ; 2\n" +
                "      <U4[4] SVID=" + svid + ">\n      <A[8] MDLN=\"ABCDEFGH\">\n    >\n\\\n\n" + bar +
                "STATUS_DATA  S1F4   E\n    <L                     ; 1\n      <U4[4] SV=7>\n    >\n\\\n\n");
}

// A program file as the program editor writes it, its lines after the head.
std::string folderProgram(const std::string &path, const std::string &lines) {
    return Crlf("//----- FILE NAME = " + path + " ------------------\n\n<FMT-1>\ndef_pu  dev, \"装置\", @error\n" +
                lines);
}

}  // namespace

class JpNamesTest : public QObject {
    Q_OBJECT
    PanelHome env_;
    ScratchDir *home_ = nullptr;

    // The program started on a home folder "<scratch>/テスト環境/home" (its
    // UTF-8 name on the disk) with the shipped definition files and
    // templates; its Shift-JIS name. Empty when start-up failed.
    std::string startInJapaneseHome(DialogScript &script) {
        const std::string sjis = home_->Path() + "/テスト環境/home";
        const std::string disk = DiskName(sjis);
        if (!QDir().mkpath(QString::fromUtf8(disk.c_str())))
            return std::string();
        size_t n = 0;
        const char *const *defs = DefinitionFiles(&n);
        std::vector<std::string> names(defs, defs + n);
        for (const char *more : {"pro_main.org", "pro_recv.org", "autoprj.prl"})
            names.push_back(more);
        for (const std::string &name : names)
            WriteFile(disk + "/" + name, ReadFile(std::string(TVX_SHIPPED) + "/" + name));
        WriteFile(disk + "/comm.def", PanelHome::LoopbackCommDef(FreePort()));
        script.Form([](TformBase *form) { form->close(); });  // the easy menu of start-up
        CreateAllForms(sjis + "/talvex", {});
        if (!StartProgram() || formMain->StartupFailed != 0)
            return std::string();
        script.asked.clear();
        return sjis;
    }

    // The new-project wizard from the main window's item: automatic, on
    // the message file msg, the names it proposes; yes answers the
    // questions about existing programs; failing: an error box comes last.
    void createProject(DialogScript &script, const std::string &msg, int yes, bool failing = false) {
        script.Form([](TformBase *) {
            formSelMethod->RadioGroup1->SetItemIndex(0);
            formSelMethod->BTN_okClick();
        });
        script.File(DialogRequest::OpenFile, msg);
        script.Form([](TformBase *) { formAutoPrj->BTN_okClick(); });
        for (int i = 0; i < yes; i++)
            script.Button(mrYes);
        if (failing)
            script.Button(mrOk);
        formMain->menuPCreateClick();
    }

private slots:
    void init() {
        env_.Init();
        home_ = env_.home;
    }
    void cleanup() { env_.Cleanup(); }

    // In "ドキュメント": each window opens its file there and shows what it
    // holds, and its save writes the file in place: the file's bytes are
    // the window's text, and the folder holds no name but its own and what
    // the window adds by design (an object file, a backup), each under its
    // UTF-8 name.
    void filesOpenAndSaveInPlace() {
        DialogScript script;
        QVERIFY(env_.Start(script, PanelHome::LoopbackCommDef(FreePort())));
        const std::string docs = home_->Path() + "/ドキュメント";
        QVERIFY(QDir().mkpath(QString::fromUtf8(DiskName(docs).c_str())));
        // A project of the home to run the test windows and to take a program.
        TformPanel *panel = env_.OpenPanel(0, env_.WriteProject("host", 0, kManualSendHost));
        QVERIFY(panel);
        const std::string prj = env_.WriteProject("p", 0, "DEF_PU  main, \"p\"\n", "AUTO", kPanelMessages);
        QCOMPARE(API_dll_mmain((home_->File("p") + "/p.msg").c_str(), 0), 0);

        // The text editor on a file: its name in the caption, its lines
        // shown; a line added and "上書き保存".
        auto textEditor = [&](const char *name, const char *shown, const char *added) {
            return [&, name, shown, added](const std::string &path) {
                script.File(DialogRequest::OpenFile, path);
                QPointer<TformEditor> ed = OpenTextEditor(nullptr, docs);
                QVERIFY(ed);
                SCOMPARE(ed->Caption(), std::string(name));
                QCOMPARE(ed->Editor->toPlainText(), FromSjis(shown));
                ed->Editor->appendPlainText(FromSjis(added));
                ed->MENU_Save->trigger();
                QVERIFY(!ed->Modified());
                ed->close();
            };
        };
        const InPlace cases[] = {
            {"text editor", "メモ.txt", Crlf("一行目\n二行目 ｶﾅ\n"), Crlf("一行目\n二行目 ｶﾅ\n三行目\n"), {},
             textEditor("メモ.txt", "一行目\n二行目 ｶﾅ", "三行目")},
            // A second byte 0x5C ("表", "ソ") is no folder separator.
            {"text editor, 0x5C in the name", "表ソ.txt", Crlf("表\n"), Crlf("表\nソ\n"), {},
             textEditor("表ソ.txt", "表", "ソ")},
            {"message-file editor", "テスト.msg", folderMessages("1001"), folderMessages("2002"),
             {"テスト.MOB", "テスト.MSR"},
             [&](const std::string &path) {
                 // Opened as the main window opens it: no box (a file not
                 // found would say it starts a new one).
                 script.File(DialogRequest::OpenFile, path);
                 formMain->menu_MsgEdit->trigger();
                 TformMEdit *ed = formMEdit;
                 QVERIFY(ed && ed->isVisible());
                 QVERIFY(script.AllAnswered());
                 SCOMPARE(ToSjis(ed->EDT_file->text()), path);
                 QCOMPARE(ed->MsgCount, 3);
                 SCOMPARE(ed->ListLine(1), std::string("  2. STATUS_REQ"));
                 ed->LB->setCurrentRow(1);
                 ed->BTN_editClick();
                 QVERIFY(ChangeItemValue(ed, script, "SVID", "1001", "2002") > 0);
                 QVERIFY(ed->BTN_saveClick());
                 ed->close();
             }},
            {"project window's add, program editor", "装置.pro",
             folderProgram(docs + "/装置.pro", "label  l1, \"\"\nlabel  l2, \"\"\n"),
             folderProgram(docs + "/装置.pro", "label  l2, \"\"\n"), {"装置.old"},
             [&](const std::string &path) {
                 script.File(DialogRequest::OpenFile, prj);
                 formMain->menuPEdit->trigger();
                 QCOMPARE(formPrjConf->Tag, 1);
                 script.File(DialogRequest::OpenFile, path);
                 formPrjConf->BTN_new_PUClick();
                 SCOMPARE(ListLines(formPrjConf->LB1).back(), std::string("../ドキュメント/装置.pro"));
                 // The program as the file has it, not a new empty one.
                 QCOMPARE(API_get_cmd_qty(8, 1), 3);
                 auto *e = dynamic_cast<TformProgEdit *>(formPrjConf->Editors[1]);
                 QVERIFY(e);
                 QCOMPARE(e->CmdQty, 3);
                 e->SelectCell(2, 2);
                 e->SGClick();
                 e->BTN_deleteClick();
                 QCOMPARE(e->CmdQty, 2);
                 QVERIFY(e->SaveProgram());
                 formPrjConf->Modified = 0;
                 QVERIFY(formPrjConf->close());
             }},
            {"scenario window", "シナリオ.seq", Crlf("top,outlog,\"装置\",,最初\n,stop,,,\n"),
             Crlf("top,outlog,\"装置\",,最後\n,stop,,,\n"), {"シナリオ.bak"},
             [&](const std::string &path) {
                 panel->menuSeq2->trigger();
                 WaitServing(20);
                 auto *w = dynamic_cast<TformSendSche3 *>(formInfo->TestWindow(0, ToolKind::Scenario));
                 QVERIFY(w);
                 script.File(DialogRequest::OpenFile, path);
                 w->menuOpenClick();
                 SCOMPARE(w->Doc->Name(), path);
                 QCOMPARE(gridRow(w, 1), (std::vector<std::string>{"top", "outlog", "\"装置\"", "", "最初"}));
                 w->Doc->PutCell(*w->SG, 5, 1, "最後");
                 w->menuSaveClick();
                 QVERIFY(!w->Doc->Modified);
             }},
            {"aging window", "連続.tst", Crlf("ARE_YOU_THERE,ON, 5,1000,1\nSTATUS_REQ,OFF, 2,1000,1\n"),
             Crlf("ARE_YOU_THERE,ON, 5,1000,1\nSTATUS_REQ,ON, 2,1000,1\n"), {},
             [&](const std::string &path) {
                 panel->menuAging->trigger();
                 WaitServing(20);
                 auto *w = dynamic_cast<TformAging *>(formInfo->TestWindow(0, ToolKind::Aging));
                 QVERIFY(w);
                 script.File(DialogRequest::OpenFile, path);
                 w->BTN_openClick();
                 QCOMPARE(w->TestFileName, path);
                 QCOMPARE(w->Entries[1].name, std::string("STATUS_REQ"));
                 QCOMPARE(w->Entries[1].on, 0);
                 w->StringGrid1DblClick(1, 2);  // ON
                 script.File(DialogRequest::SaveFile, path);
                 w->BTN_saveClick();
                 QVERIFY(!w->Modified);
             }},
        };

        // Every file stands in the folder from the start.
        for (const InPlace &c : cases)
            WriteFile(DiskName(docs + "/" + c.file), c.before);
        std::set<std::string> expected = diskNames(DiskName(docs));
        QCOMPARE(expected.size(), sizeof cases / sizeof cases[0]);

        for (const InPlace &c : cases) {
            const std::string path = docs + "/" + c.file;
            c.openChangeSave(path);
            QVERIFY2(!QTest::currentTestFailed(), c.window);
            QVERIFY2(script.AllAnswered(), c.window);
            QCOMPARE(QByteArray::fromStdString(ReadFile(DiskName(path))), QByteArray::fromStdString(c.after));
            for (const char *m : c.made)
                expected.insert(DiskName(m));
            const std::set<std::string> now = diskNames(DiskName(docs));
            QVERIFY2(now == expected, qPrintable(QString(c.window) + ": " + shown(now)));
        }
        QCOMPARE(namesNotUtf8(home_->Path()), std::vector<std::string>());
    }

    // Started from "テスト環境/home": the home folder in Shift-JIS; the
    // wizard makes a project there from a message file of the home (its
    // files under their UTF-8 names, the project naming its programs); the
    // project opened to run goes into the run history; the start-project
    // list shows the shipped entry, takes the new project and is saved.
    void homeInAJapaneseFolder() {
        DialogScript script;
        const std::string home = startInJapaneseHome(script);
        QVERIFY(!home.empty());
        QCOMPARE(formMain->HomeDir, home);
        const std::string disk = DiskName(home);

        WriteFile(DiskName(home + "/装置.msg"), Crlf(kPanelMessages));
        createProject(script, home + "/装置.msg", 0);
        QVERIFY(script.AllAnswered());
        QCOMPARE(formPrjConf->Tag, 1);
        for (const char *made : {"装置.prj", "装置.MOB", "装置_main.pro", "装置_recv.pro"})
            QVERIFY2(ReadFile(DiskName(home + "/" + made)).size() > 0, made);
        const std::vector<std::string> prj = ReadLines(DiskName(home + "/装置.prj"));
        QVERIFY(LineIndex(prj, "$PROG_FILE " + home + "/装置_main.pro") >= 0);
        QVERIFY(LineIndex(prj, "$PROG_FILE " + home + "/装置_recv.pro") >= 0);
        QVERIFY(formPrjConf->close());

        script.File(DialogRequest::OpenFile, home + "/装置.prj");
        formMain->menuPOpenClick();
        QVERIFY(script.AllAnswered());
        QVERIFY(WaitUntil([] { return prj_tab[0] != nullptr && formInfo->PanelCount() == 1; }, 5000));
        const std::vector<std::string> hist = ReadLines(disk + "/prj_hist.his");
        QCOMPARE(hist.size(), (size_t)2);
        SCOMPARE(hist[1], home + "/装置.prj");

        formMain->menuRegAutoClick();
        TformRegAuto *list = formRegAuto;
        QVERIFY(list->isVisible());
        QCOMPARE(GridCell(list->SG1, 1, 1), std::string("examples/host/host.prj"));
        script.File(DialogRequest::OpenFile, home + "/装置.prj");
        list->BTN_regClick();
        QVERIFY(script.AllAnswered());
        SCOMPARE(GridCell(list->SG1, 1, 2), std::string("装置.prj"));
        const std::vector<std::string> saved = ReadLines(disk + "/autoprj.prl");
        QCOMPARE(saved, (std::vector<std::string>{"examples/host/host.prj", "OFF", "装置.prj", "OFF"}));
        list->close();
        QCOMPARE(namesNotUtf8(home_->Path()), std::vector<std::string>());
    }

    // The wizard whose programs cannot be made (a template missing): the
    // error, no configuration window, and the home as it was: nothing of
    // the run is left (no project file, no program cut short) and the
    // files that were there (program files the user agreed to replace, a
    // project file of the name) stand as they were. With the templates the
    // old files are replaced and no copy of them is left aside.
    void creationLeavesNothingHalfMade() {
        DialogScript script;
        const std::string home = startInJapaneseHome(script);
        QVERIFY(!home.empty());
        const std::string disk = DiskName(home);
        const std::string msg = home + "/装置.msg";
        WriteFile(DiskName(msg), Crlf(kPanelMessages));
        QCOMPARE(API_dll_mmain(msg.c_str(), 0), 0);
        // The wizard's own option file, as it keeps it.
        WriteFile(disk + "/a_opt.opt", "0\r\n0\r\n1\r\n1\r\n2\r\n0\r\n");
        const std::string templates[] = {"pro_main.org", "pro_recv.org"};
        const std::string shipped = std::string(TVX_SHIPPED) + "/";
        const char *const files[] = {"装置.prj", "装置_main.pro", "装置_recv.pro"};
        struct {
            const char *name;
            const char *missing;
            bool filesBefore;
        } cases[] = {
            {"nothing there, receive template missing", "pro_recv.org", false},
            {"old files there, main template missing", "pro_main.org", true},
            {"old files there, receive template missing", "pro_recv.org", true},
        };
        for (const auto &c : cases) {
            for (const std::string &t : templates)
                WriteFile(disk + "/" + t, ReadFile(shipped + t));
            QVERIFY(QFile::remove(QString::fromUtf8((disk + "/" + c.missing).c_str())));
            for (const char *f : files) {
                QFile::remove(QString::fromUtf8(DiskName(home + "/" + f).c_str()));
                if (c.filesBefore)
                    WriteFile(DiskName(home + "/" + f), std::string("old ") + f);
            }
            const std::set<std::string> before = diskNames(disk);
            createProject(script, msg, c.filesBefore ? 2 : 0, true);
            QVERIFY2(script.AllAnswered(), c.name);
            SCOMPARE(script.Messages().back(), std::string("   !!! 通信ﾌﾟﾛｸﾞﾗﾑを作成できませんでした。"));
            QVERIFY2(formPrjConf->Tag != 1, c.name);
            const std::set<std::string> after = diskNames(disk);
            QVERIFY2(after == before, qPrintable(QString(c.name) + ": " + shown(after)));
            for (const char *f : files)
                if (c.filesBefore)
                    QCOMPARE(ReadFile(DiskName(home + "/" + f)), std::string("old ") + f);
        }

        for (const std::string &t : templates)
            WriteFile(disk + "/" + t, ReadFile(shipped + t));
        // Beside them by design: the generated programs' backups from their
        // save in the project's form, and the receive program's copy "a.a".
        std::set<std::string> expected = diskNames(disk);
        for (const char *made : {"a.a", "装置_main.old", "装置_recv.old"})
            expected.insert(DiskName(made));
        createProject(script, msg, 2);
        QVERIFY(script.AllAnswered());
        QCOMPARE(formPrjConf->Tag, 1);
        const std::set<std::string> after = diskNames(disk);
        QVERIFY2(after == expected, qPrintable(shown(after)));
        for (const char *f : files)
            QVERIFY(ReadFile(DiskName(home + "/" + f)).find("old ") != 0);
        QVERIFY(formPrjConf->close());
    }
};

QTEST_MAIN(JpNamesTest)
#include "jpnames_test.moc"
