// The project configuration window in a started program: a project
// opened for editing from the main window, the recompile question, the
// program list's delete, add (from the library picker) and save with names
// relative to the project folder, the close question, the editor table
// with stand-in editors, and a run of the saved project in a run panel
// against an equipment project over loopback. Each function runs in a
// process of its own (prconf_test.functions).
#include "panel_fixture.h"
#include "guimsg.h"
#include "s_info.h"
#include "s_lib.h"
#include "s_log.h"
#include "s_main.h"
#include "s_panel.h"
#include "s_prconf.h"
#include "s_report.h"
#include "s_sellib.h"
#include "strgrid.h"
#include "tvxcore.h"
#include "tvxexec.h"
#include "tvxplat.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include <unistd.h>

using namespace guitest;

namespace {

const char *kMessages =
    "S1F3_REQ S1F3 W\n<L\n  <U4[4] SVID = 1001>\n  <U4[4] SVID2 = 1002>\n>\n\\\n"
    "S1F4_RSP S1F4\n<L\n  <U4[4] SV = 7>\n  <U4[4] SV2 = 8>\n>\n\\\n";

// A program of n lines: its unit and n - 1 labels.
std::string program(const std::string &unit, int n) {
    std::string p = "<FMT-1>\nDEF_PU  " + unit + ", \"" + unit + "\"\n";
    for (int i = 1; i < n; i++)
        p += "LABEL " + unit + "_l" + std::to_string(i) + "\n";
    return Crlf(p);
}

std::vector<std::string> items(QListWidget *lb) {
    std::vector<std::string> out;
    for (int i = 0; i < lb->count(); i++)
        out.push_back(ToSjis(lb->item(i)->text()));
    return out;
}

// A program editor stand-in: records what the window asks of it.
class StubEditor : public TformEditorBase {
public:
    static std::vector<StubEditor *> made;
    int modified = 0;
    int saves = 0;
    bool save_fails = false;
    int went_to = -1;
    std::vector<tvx_lparam> setups;
    StubEditor() { made.push_back(this); }
    ~StubEditor() override { made.erase(std::find(made.begin(), made.end(), this)); }
    int IsModified() const override { return modified; }
    void BTN_saveClick() override {
        saves++;
        if (!save_fails)
            modified = 0;
    }
    void GoToLine(int line) override { went_to = line; }

protected:
    void FormActivate() override { OpenOnce(); }
    void FormClose(TCloseAction &Action) override {
        ClosedNow();
        if (formPrjConf)
            formPrjConf->ForgetEditor(PuNo);
        Action = caFree;
    }
    tvx_lresult WndProc(uint32_t message, tvx_wparam wParam, tvx_lparam lParam) override {
        if (message == WM_FORM_SETUP && wParam == 1)
            setups.push_back(lParam);
        return 0;
    }
};
std::vector<StubEditor *> StubEditor::made;

// A message-file editor stand-in: keeps the file name it is set up with.
class MsgEditorStub : public TformBase {
public:
    std::string *file = nullptr;

protected:
    tvx_lresult WndProc(uint32_t message, tvx_wparam wParam, tvx_lparam) override {
        if (message == WM_FORM_SETUP && file)
            *file = reinterpret_cast<const char *>(wParam);
        return 0;
    }
};

// Runs the deletions that closed forms asked for.
void deleted() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Moves a file's time by seconds.
void touch(const std::string &path, int seconds) {
    QFile f(QString::fromStdString(path));
    f.open(QIODevice::ReadWrite);
    f.setFileTime(QDateTime::currentDateTime().addSecs(seconds), QFileDevice::FileModificationTime);
}

}  // namespace

class PrjConfTest : public QObject {
    Q_OBJECT
    PanelHome env_;
    ScratchDir *home_ = nullptr;

    void startUp(DialogScript &script) {
        QVERIFY(env_.Start(script, PanelHome::LoopbackCommDef(FreePort())));
    }

    std::string dir(const std::string &name) {
        QDir(QString::fromStdString(home_->Path())).mkpath(QString::fromStdString(name));
        return home_->File(name);
    }

    // A project folder "p" with its message file (compiled), programs
    // a.pro, b.pro, c.pro of 1, 2 and 3 lines and the project file.
    std::string writeAbc(const std::string &mode = "AUTO") {
        std::string d = dir("p");
        dir("msgs");
        WriteFile(home_->File("msgs/m.msg"), Crlf(kMessages));
        if (API_dll_mmain(home_->File("msgs/m.msg").c_str(), 0) != 0)
            QTest::qFail("the fixture's message file does not compile", __FILE__, __LINE__);
        WriteFile(d + "/a.pro", program("pa", 1));
        WriteFile(d + "/b.pro", program("pb", 2));
        WriteFile(d + "/c.pro", program("pc", 3));
        WriteFile(d + "/abc.prj", Crlf("$PROJ abc\n$MODE " + mode + "\n$SIDE 0\n$CHNO 1\n$MSG_FILE ..\\msgs\\m.msg\n"
                                       "$PROG_FILE a.pro\n$PROG_FILE b.pro\n$PROG_FILE c.pro\n$END\n"));
        return d + "/abc.prj";
    }

    // Opens a project for editing through the main window's menu item.
    void openForEdit(DialogScript &script, const std::string &path) {
        script.File(DialogRequest::OpenFile, path);
        formMain->menuPEdit->trigger();
        QVERIFY2(formPrjConf->Tag == 1, logText().c_str());
    }

    std::string logText() { return env_.LogText(); }

    // Program editors of the window are stand-ins.
    void useStubEditors() {
        formPrjConf->EditorFactory = [](TformPrjConf *) -> TformEditorBase * {
            StubEditor *e;
            return CreateForm(e);
        };
    }

    // Project abc with one of its programs (file) mistyped or missing:
    // the two units that load are saved as $PU_NAME lines.
    void unloadedProgramIsNamedAndKept(const std::string &file, bool missing, const std::string &unit1,
                                       const std::string &unit2) {
        DialogScript script;
        startUp(script);
        useStubEditors();
        std::string prj = writeAbc();
        const std::string bad = home_->File("p/" + file);
        const std::string good = ReadFile(bad);
        if (missing)
            QVERIFY(QFile::remove(QString::fromStdString(bad)));
        else
            WriteFile(bad, Crlf("<FMT-1>\nDEF_PU  px, \"px\"\nRETRUN\n"));
        const std::string named = "ﾌﾟﾛｸﾞﾗﾑ " + bad + " をﾛｰﾄﾞできませんでした。";
        script.File(DialogRequest::OpenFile, prj);
        script.Button(mrOk);
        formMain->menuPEdit->trigger();
        QVERIFY(script.AllAnswered());
        QCOMPARE(script.Messages(), std::vector<std::string>{named});
        QCOMPARE(formPrjConf->Tag, 1);
        TformPrjConf *c = formPrjConf;
        QCOMPARE(items(c->LB1), (std::vector<std::string>{"a.pro", "b.pro", "c.pro"}));
        const int row = file == "a.pro" ? 0 : 1;
        // The first activation opens row 0's editor only when it loaded.
        QCOMPARE(StubEditor::made.size(), (size_t)(row == 0 ? 0 : 1));

        // No editor while the file does not load.
        const size_t editors = StubEditor::made.size();
        c->LB1->setCurrentRow(row);
        script.Button(mrOk);
        c->BTN_EditPUClick();
        QCOMPARE(script.Messages().back(), bad + "を開くことができません。");
        QCOMPARE(StubEditor::made.size(), editors);
        QVERIFY(c->Editors[row] == nullptr);

        script.File(DialogRequest::SaveFile, prj);
        QVERIFY(c->BTN_saveClick());
        QCOMPARE(ReadFile(prj), Crlf("$PROJ abc\n$MODE AUTO\n$SIDE 0\n$CHNO 1\n$MSG_FILE ../msgs/m.msg\n"
                                     "$PROG_FILE a.pro\n$PROG_FILE b.pro\n$PROG_FILE c.pro\n"
                                     "$PU_NAME " + unit1 + "\n$PU_NAME " + unit2 + "\n") +
                                    "$END");

        // Opened to run: the box names it too, and the others run.
        script.Button(mrOk);
        QPointer<TformPanel> panel = env_.OpenPanel(0, prj);
        QVERIFY(script.AllAnswered());
        QCOMPARE(script.Messages().back(), named);
        QVERIFY(panel && panel->isVisible());
        QVERIFY(prj_tab[0] != nullptr);
        QCOMPARE(API_get_prog_unloaded(0, row), 1);

        // Mended: the row's editor opens on what now loads.
        WriteFile(bad, good);
        c->LB1->setCurrentRow(row);
        c->BTN_EditPUClick();
        QCOMPARE(StubEditor::made.size(), editors + 1);
        QVERIFY(c->Editors[row] != nullptr);
        QCOMPARE(API_get_prog_unloaded(8, row), 0);
        QCOMPARE(API_get_cmd_qty(8, row), row + 1);
        QCOMPARE(c->LB3->count(), 3);
        QVERIFY(script.AllAnswered());
        formInfo->CloseAllPanels();
        QVERIFY(WaitUntil([] { return deleted(), formInfo->PanelCount() == 0; }, 5000));
    }

private slots:
    void init() {
        env_.Init();
        home_ = env_.home;
        StubEditor::made.clear();
    }
    void cleanup() { env_.Cleanup(); }

    // The shipped host project opened from the main window: the names,
    // the programs relative to the project folder, the PU names; the main
    // window's items while it is open.
    void openShowsTheProject() {
        DialogScript script;
        startUp(script);
        std::string prj = env_.CopyExample("host");
        openForEdit(script, prj);
        QCOMPARE(formPrjConf->Caption(), std::string("ﾌﾟﾛｼﾞｪｸﾄ構成画面"));
        QCOMPARE(ToSjis(formPrjConf->EDT_prj->text()), std::string("host"));
        QCOMPARE(ToSjis(formPrjConf->EDT_msg->text()), home_->File("examples/host/host.msg"));
        QCOMPARE(items(formPrjConf->LB1), (std::vector<std::string>{"host_main.pro"}));
        QCOMPARE(items(formPrjConf->LB3), (std::vector<std::string>{"main"}));
        QVERIFY(!formMain->menuPEdit->isEnabled());
        QVERIFY(!formMain->BTN_pedit->isEnabled());
        QVERIFY(formMain->TabCon->isVisible());
        QVERIFY(script.AllAnswered());
        QCOMPARE(script.asked.size(), (size_t)1);  // the file dialog only
        if (QGuiApplication::platformName() == "xcb") {
            QTest::qWait(1000);
            QDir().mkpath(TVX_BUILD_DIR "/screenshots");
            QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(TVX_BUILD_DIR "/screenshots/prjconf.png"));
        }
    }

    // The message file newer than its object: the next activation asks
    // once; Yes compiles, No is not asked again when the box closes. A
    // compile error, and a compiled file that cannot be written, each
    // said with its own box.
    void recompileQuestionOnActivation() {
        DialogScript script;
        startUp(script);
        std::string prj = writeAbc();
        std::string msg = home_->File("msgs/m.msg"), obj = home_->File("msgs/m.MOB");
        touch(obj, -60);
        script.File(DialogRequest::OpenFile, prj);
        script.Button(mrNo);  // the first activation asks already
        formMain->menuPEdit->trigger();
        QVERIFY(formPrjConf->Tag == 1);
        QCOMPARE(script.Messages().back(), std::string("ﾒｯｾｰｼﾞﾌｧｲﾙが更新されています。再ｺﾝﾊﾟｲﾙしますか?"));
        QCOMPARE(script.asked.back().icon, (int)miNone);
        // The window system activates the window again as the box closes:
        // no question.
        size_t asked = script.asked.size();
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(formPrjConf, &activate);
        QCOMPARE(script.asked.size(), asked);

        // Activated from another window: asked; Yes leaves a newer object.
        script.Button(mrYes);
        formPrjConf->FormActivate();
        QCOMPARE(script.asked.size(), asked + 1);
        QVERIFY(CompareFileDates(obj.c_str(), msg.c_str()) >= 0);
        formPrjConf->FormActivate();
        QCOMPARE(script.asked.size(), asked + 1);

        // A message file that does not compile.
        WriteFile(msg, "NOT A MESSAGE\r\n");
        touch(msg, 120);
        script.Button(mrYes);
        script.Button(mrOk);
        formPrjConf->FormActivate();
        QCOMPARE(script.Messages().back(), msg + " : msg compile err");
        QVERIFY(script.AllAnswered());

        // A message file that compiles, its compiled file not written (a
        // folder at the compiler's scratch name stands for a folder the
        // user may not write): the box names the compiled file and why.
        WriteFile(msg, Crlf(kMessages));
        touch(msg, 180);
        QVERIFY(QDir().mkpath(QString::fromStdString(obj + ".tmp")));
        script.Button(mrYes);
        script.Button(mrOk);
        formPrjConf->FormActivate();
        QVERIFY(script.AllAnswered());
        QCOMPARE(script.Messages().back(), obj + " を作成できませんでした。\n" + kIsAFolderReason);
        QCOMPARE(script.asked.back().icon, (int)miNone);
    }

    // Delete a (Yes), add d.pro from the library picker, save as
    // "copy.txt": copy.prj lists b, c, d relative to its folder, the rows'
    // programs keep their lines in the core, and the file loads back.
    void deleteAddAndSaveKeepProgramsWhole() {
        DialogScript script;
        startUp(script);
        std::string prj = writeAbc("MANUAL");
        dir("lib");
        WriteFile(home_->File("lib/d.pro"), program("pd", 4));
        API_reg_pu_lib_info("lib/d.pro", "dlib");
        // Opened from the edit history: its opener passes mode 0.
        formMain->AddEditHistory(prj);
        QCOMPARE(formMain->OpenEditProject(prj), 0);
        TformPrjConf *c = formPrjConf;

        c->LB1->setCurrentRow(0);
        script.Button(mrYes);
        c->BTN_DelPUClick();
        QCOMPARE(script.Messages().back(), std::string("ほんとに、ﾌｧｲﾙ名 a.pro をﾌﾟﾛｼﾞｪｸﾄから削除しますか ?"));
        QCOMPARE(items(c->LB1), (std::vector<std::string>{"b.pro", "c.pro"}));
        QCOMPARE(items(c->LB3), (std::vector<std::string>{"pb", "pc"}));
        QCOMPARE(c->Modified, 1);

        // The picker lists the library; its choice is made absolute
        // against the home folder.
        script.Form([this](TformBase *form) {
            TformSelLib *pick = static_cast<TformSelLib *>(form);
            QCOMPARE(pick->SG1->RowCount(), 3);
            QCOMPARE(pick->SG1->Cell(1, 1), std::string("dlib"));
            QCOMPARE(pick->SG1->Cell(2, 1), std::string("lib/d.pro"));
            QCOMPARE(pick->SG1->Cell(0, 1), std::string(" 1."));
            QCOMPARE(pick->SG1->Row(), 1);
            pick->BTB_okClick();
        });
        c->BTN_libClick();
        QCOMPARE(formSelLib->Result, home_->File("lib/d.pro"));
        QCOMPARE(items(c->LB1), (std::vector<std::string>{"b.pro", "c.pro", "../lib/d.pro"}));
        QCOMPARE(c->LB1->currentRow(), 2);
        for (int row = 0; row < 3; row++)
            QCOMPARE(API_get_cmd_qty(8, c->RowTable[row]), row + 2);

        // The same program again is refused.
        script.Form([](TformBase *form) { static_cast<TformSelLib *>(form)->BTB_okClick(); });
        script.Button(mrOk);
        c->BTN_libClick();
        QCOMPARE(script.Messages().back(), "ﾌﾟﾛｸﾞﾗﾑ " + home_->File("lib/d.pro") + " は既に構成に入っています。");
        QCOMPARE(c->LB1->count(), 3);

        // Saved under "copy.txt": "copy.prj", names relative to its folder.
        std::string out = dir("out");
        script.File(DialogRequest::SaveFile, out + "/copy.txt");
        QVERIFY(c->BTN_saveClick());
        QCOMPARE(script.asked.back().initial, home_->File("msgs") + "/abc.prj");
        QVERIFY(!QFile::exists(QString::fromStdString(out + "/copy.txt")));
        QCOMPARE(ReadFile(out + "/copy.prj"),
                 Crlf("$PROJ copy\n$MODE MANUAL\n$SIDE 0\n$CHNO 1\n$MSG_FILE ../msgs/m.msg\n"
                      "$PROG_FILE ../p/b.pro\n$PROG_FILE ../p/c.pro\n$PROG_FILE ../lib/d.pro\n"
                      "$PU_NAME pd\n$PU_NAME pb\n$PU_NAME pc\n") + "$END");
        QCOMPARE(ToSjis(c->EDT_prj->text()), std::string("copy"));
        QCOMPARE(c->Modified, 0);
        QCOMPARE(formMain->EditHist[0], out + "/copy.prj");
        char name[256];
        API_get_prog_file(8, 0, name);
        QCOMPARE(std::string(name), home_->File("p/b.pro"));  // the core keeps absolute names

        // The file loads back the same.
        QCOMPARE(API_load_project_file_head(9, 1, (out + "/copy.prj").c_str()), 0);
        formMain->ExpandProjectFileNames(9, out);
        QCOMPARE(API_load_project_file_content(9), 0);
        for (int i = 0; i < 3; i++) {
            char a[256], b[256];
            API_get_prog_file(9, i, a);
            API_get_prog_file(8, i, b);
            QCOMPARE(std::string(a), std::string(b));
            QCOMPARE(API_get_cmd_qty(9, i), i + 2);
        }
        API_free_project(9);

        // Deleting the only program leaves an empty list, modified even on No.
        for (int i = 0; i < 2; i++) {
            c->LB1->setCurrentRow(0);
            script.Button(mrYes);
            c->BTN_DelPUClick();
        }
        c->Modified = 0;
        c->LB1->setCurrentRow(0);
        script.Button(mrNo);
        c->BTN_DelPUClick();
        QCOMPARE(c->Modified, 1);
        QCOMPARE(items(c->LB1), (std::vector<std::string>{"../lib/d.pro"}));
        script.Button(mrYes);
        c->BTN_DelPUClick();
        QCOMPARE(c->LB1->count(), 0);

        // A failed save keeps the changes marked.
        script.File(DialogRequest::SaveFile, home_->File("missing/x.prj"));
        script.Button(mrOk);
        QVERIFY(!c->BTN_saveClick());
        QCOMPARE(script.Messages().back(), "ﾌﾟﾛｼﾞｪｸﾄを" + home_->File("missing/x.prj") +
                                               "に保存できませんでした。\n一時ファイルを作成できません。フォルダーがありません。");
        QCOMPARE(c->Modified, 1);
        QVERIFY(script.AllAnswered());
        c->Modified = 0;
    }

    // New programs through the file dialog: ".pro" appended, a new file
    // added empty, an unreadable one refused; an empty library picker.
    void newProgramsAndTheEmptyPicker() {
        DialogScript script;
        startUp(script);
        std::string prj = writeAbc();
        openForEdit(script, prj);
        TformPrjConf *c = formPrjConf;
        script.File(DialogRequest::OpenFile, home_->File("p/fresh"));
        c->BTN_new_PUClick();
        QCOMPARE(items(c->LB1).back(), std::string("fresh.pro"));
        QCOMPARE(c->Modified, 1);
        WriteFile(home_->File("p/bad.pro"), "<FMT-1>\r\nNO_SUCH_COMMAND 1\r\n");
        script.File(DialogRequest::OpenFile, home_->File("p/bad.pro"));
        script.Button(mrOk);
        c->BTN_new_PUClick();
        QCOMPARE(script.Messages().back(), home_->File("p/bad.pro") + "を開くことができません。");
        QCOMPARE(c->LB1->count(), 4);

        API_del_all_pu_lib_info();
        script.Form([](TformBase *form) {
            TformSelLib *pick = static_cast<TformSelLib *>(form);
            QCOMPARE(pick->SG1->RowCount(), 2);
            QCOMPARE(pick->SG1->Cell(0, 0), std::string("番号"));
            QCOMPARE(pick->SG1->Cell(1, 1), std::string());
            pick->BTB_okClick();
        });
        c->BTN_libClick();
        QCOMPARE(formSelLib->Result, std::string());
        QCOMPARE(c->LB1->count(), 4);
        script.Form([](TformBase *form) { static_cast<TformSelLib *>(form)->BTN_cancelClick(); });
        c->BTN_libClick();
        QVERIFY(script.AllAnswered());
        c->Modified = 0;
    }

    // Close with changes: Cancel and a cancelled save keep the window, No
    // closes it and project 8 is freed 500 ms later; the main window's
    // shutdown keeps running when the window refuses.
    void closeQuestionAndTheFreedSlot() {
        DialogScript script;
        startUp(script);
        std::string prj = writeAbc();
        openForEdit(script, prj);
        TformPrjConf *c = formPrjConf;
        c->BTN_addPUClick();
        script.Button(mrCancel);
        c->BTN_closeClick();
        QVERIFY(c->isVisible());
        QCOMPARE(c->Tag, 1);
        QCOMPARE(script.Messages().back(), std::string("ﾌﾟﾛｼﾞｪｸﾄが変更されています。保存しますか？"));
        QCOMPARE(script.asked.back().buttons, (int)mbYesNoCancel);
        script.Button(mrYes);
        script.File(DialogRequest::SaveFile, "");
        c->BTN_closeClick();
        QVERIFY(c->isVisible());
        // Shutdown while the window refuses: the program keeps running.
        script.Button(mrCancel);
        formMain->close();
        QVERIFY(formMain->isVisible());
        QCOMPARE(formMain->ShuttingDown, 0);
        QVERIFY(c->isVisible());

        script.Button(mrNo);
        QElapsedTimer t;
        t.start();
        c->BTN_closeClick();
        QVERIFY(!c->isVisible());
        QCOMPARE(c->Tag, 0);
        QVERIFY(prj_tab[8] != nullptr);
        QVERIFY(WaitUntil([] { return prj_tab[8] == nullptr; }, 3000));
        QVERIFY(t.elapsed() >= 450);
        QVERIFY(formMain->menuPEdit->isEnabled());
        QVERIFY(formMain->BTN_pedit->isEnabled());
        QVERIFY(!formMain->TabCon->isVisible());
        QCOMPARE(formMain->EditHist[0], prj);
        QVERIFY(script.AllAnswered());
    }

    // The editor table with stand-in editors: row 0's editor at the first
    // activation, editors moving with their rows, the modified check and
    // save, notices, the PU list's jump, and closing them all.
    void editorTableFollowsTheRows() {
        DialogScript script;
        startUp(script);
        std::string prj = writeAbc();
        useStubEditors();
        openForEdit(script, prj);
        TformPrjConf *c = formPrjConf;
        QCOMPARE(StubEditor::made.size(), (size_t)1);
        QPointer<StubEditor> first = StubEditor::made[0];
        QCOMPARE(first->ProgFileName, home_->File("p/a.pro"));
        QCOMPARE(first->PuNo, 0);
        QCOMPARE(first->PrjId, 8);
        c->LB1->setCurrentRow(2);
        c->LB1DblClick();
        QPointer<StubEditor> third = StubEditor::made[1];
        QCOMPARE(third->PuNo, 2);
        c->LB1DblClick();  // the open editor comes to the front
        QCOMPARE(StubEditor::made.size(), (size_t)2);

        // The PU list: pb's editor opens at the line after its DEF_PU.
        c->LB3->setCurrentRow(1);
        c->LB3DblClick();
        QCOMPARE(StubEditor::made.size(), (size_t)3);
        QCOMPARE(StubEditor::made[2]->PuNo, 1);
        QCOMPARE(StubEditor::made[2]->went_to, 1);
        c->LB3->addItem("ghost");
        c->LB3->setCurrentRow(3);
        script.Button(mrOk);
        c->LB3DblClick();
        QCOMPARE(script.Messages().back(), std::string("ghost not found"));

        // Deleting row 0 closes its editor; the others move up with their rows.
        c->LB1->setCurrentRow(0);
        script.Button(mrYes);
        c->BTN_DelPUClick();
        QVERIFY(WaitUntil([&] { return deleted(), first.isNull(); }, 1000));
        QCOMPARE(c->Editors[1], (TformEditorBase *)third.data());
        QCOMPARE(third->PuNo, 1);

        third->modified = 1;
        QCOMPARE(c->AnyEditorModified(), 1);
        c->NotifyEditors(77);
        QCOMPARE(third->setups, (std::vector<tvx_lparam>{77}));
        // An editor freed without a close leaves the table all the same:
        // no notice reaches it afterwards.
        QPointer<StubEditor> second = dynamic_cast<StubEditor *>(c->Editors[0]);
        QVERIFY(second && second != third);
        delete second.data();
        QVERIFY(c->Editors[0] == nullptr);
        c->NotifyEditors(78);
        QCOMPARE(third->setups, (std::vector<tvx_lparam>{77, 78}));
        // Run with a modified editor: No does nothing.
        script.Button(mrNo);
        c->BTN_runClick();
        QCOMPARE(third->saves, 0);
        c->SaveModifiedEditors();
        QCOMPARE(third->saves, 1);
        QCOMPARE(c->AnyEditorModified(), 0);

        // The message file's box: the message-file editor once at a time.
        std::string got_file;
        c->MsgEditorFactory = [&got_file]() -> TformBase * {
            MsgEditorStub *m;
            CreateForm(m);
            m->file = &got_file;
            return m;
        };
        formMain->menu_MsgEdit->setEnabled(true);
        QTest::mouseDClick(c->EDT_msg, Qt::LeftButton);
        QCOMPARE(got_file, home_->File("msgs/m.msg"));
        QVERIFY(!formMain->menu_MsgEdit->isEnabled());
        script.Button(mrOk);
        QTest::mouseDClick(c->EDT_msg, Qt::LeftButton);
        QCOMPARE(script.Messages().back(), std::string("現在, ﾒｯｾｰｼﾞ編集中です。"));

        c->RenameProgramFile("C.PRO", home_->File("p/c2.pro"));
        QCOMPARE(items(c->LB1), (std::vector<std::string>{"b.pro", "c2.pro"}));

        // Closing closes every editor.
        c->Modified = 0;
        c->BTN_closeClick();
        QVERIFY(WaitUntil([] { return deleted(), StubEditor::made.empty(); }, 2000));
        QVERIFY(script.AllAnswered());
    }

    // A program that does not load (a mistyped command, a file moved
    // away): opened for editing and to run, a box names it; the project
    // window keeps its row, gives it no editor while it does not load,
    // and its save keeps the program's line.
    void aMistypedProgramIsNamedAndKept() { unloadedProgramIsNamedAndKept("b.pro", false, "pa", "pc"); }
    void aMissingFirstProgramIsNamedAndKept() { unloadedProgramIsNamedAndKept("a.pro", true, "pb", "pc"); }

    // Projects made on Windows in a folder named in Japanese (the panel
    // fixture's pair, the equipment's files in another letter case),
    // opened for editing by their Shift-JIS names: the window shows the
    // names as the project file gives them; saved, the project file is the
    // one Windows wrote and heads the edit history; opened again from the
    // history, the same. The folder then holds its names, the compiled
    // messages and the backups, under UTF-8 names.
    void japaneseFolderProjectsSaveAndOpenAgain() {
        DialogScript script;
        startUp(script);
        useStubEditors();
        const std::string dir = env_.WriteJapaneseProjects("DEF_PU  main, \"ホスト\"\n", "DEF_PU  main, \"装置\"\n");
        const std::set<std::string> before = env_.NamesInJapaneseFolder();
        struct {
            const char *prj, *msg, *pro, *onDisk;
            bool host;
        } cases[] = {{"テスト", "テスト.msg", "装置.pro", u8"テスト.prj", true},
                     {"表示", "表示.msg", "ソース.pro", u8"表示.prj", false}};
        for (const auto &k : cases) {
            const std::string prj = dir + "/" + k.prj + ".prj";
            auto shows = [&](TformPrjConf *c) {
                QCOMPARE(ToSjis(c->EDT_prj->text()), std::string(k.prj));
                QCOMPARE(ToSjis(c->EDT_msg->text()), dir + "/" + k.msg);
                QCOMPARE(items(c->LB1), std::vector<std::string>{k.pro});
                QCOMPARE(items(c->LB3), std::vector<std::string>{"main"});
                QCOMPARE(API_get_prog_unloaded(8, 0), 0);
            };
            openForEdit(script, prj);
            shows(formPrjConf);
            script.File(DialogRequest::SaveFile, prj);
            QVERIFY(formPrjConf->BTN_saveClick());
            QCOMPARE(ReadFile(env_.JapaneseFolderOnDisk() + "/" + k.onDisk), PanelHome::JapaneseProjectText(k.host));
            QCOMPARE(formMain->EditHist[0], prj);
            formPrjConf->BTN_closeClick();
            QCOMPARE(formPrjConf->Tag, 0);

            QCOMPARE(formMain->OpenEditProject(formMain->EditHist[0]), 0);
            QCOMPARE(formPrjConf->Tag, 1);
            shows(formPrjConf);
            formPrjConf->BTN_closeClick();
        }
        QVERIFY(script.AllAnswered());
        std::set<std::string> want = before;
        want.insert({u8"テスト.MOB", u8"テスト.MSR", u8"テスト.$rj", u8"表示.MOB", u8"表示.MSR", u8"表示.$rj"});
        QVERIFY(env_.JapaneseFolderHolds(want));
    }

    // "保存して実行" whose save does not go through (the save dialog
    // cancelled, the project file not written, a program not saved): the
    // project does not run, and the window keeps its project's name.
    void saveAndRunStopsWhenASaveFails() {
        DialogScript script;
        startUp(script);
        useStubEditors();
        std::string prj = writeAbc();
        openForEdit(script, prj);
        TformPrjConf *c = formPrjConf;
        QCOMPARE(StubEditor::made.size(), (size_t)1);
        StubEditor *e = StubEditor::made[0];
        const std::string before = ReadFile(prj);
        const int runs = formMain->RunHistCount;
        const std::string question = "ﾌﾟﾛｼﾞｪｸﾄの内容が変更されています。保存して実行しますか ?";
        const std::string unwritable = home_->File("p/a.pro") + "/x.prj";
        enum How { Cancelled, NotWritten, ProgramNotSaved };
        for (How how : {Cancelled, NotWritten, ProgramNotSaved}) {
            const size_t seen = script.Messages().size();
            script.Button(mrYes);
            if (how == ProgramNotSaved) {
                e->modified = 1;
                e->save_fails = true;
            } else {
                c->Modified = 1;
                script.File(DialogRequest::SaveFile, how == Cancelled ? "" : unwritable);
                if (how == NotWritten)
                    script.Button(mrOk);
            }
            c->BTN_runClick();
            QVERIFY(script.AllAnswered());
            const std::vector<std::string> all = script.Messages();
            const std::vector<std::string> boxes(all.begin() + (long)seen, all.end());
            if (how == NotWritten)
                QCOMPARE(boxes, (std::vector<std::string>{question, "ﾌﾟﾛｼﾞｪｸﾄを" + unwritable +
                                                                         "に保存できませんでした。\n一時ファイルを作成できません。"
                                                                         "フォルダーでないものが途中にあります。"}));
            else
                QCOMPARE(boxes, std::vector<std::string>{question});
            QCOMPARE(e->saves, how == ProgramNotSaved ? 1 : 0);
            QCOMPARE(formInfo->PanelCount(), 0);
            QCOMPARE(API_get_free_prj_id(), 0);
            QCOMPARE(formMain->RunHistCount, runs);
            QCOMPARE(ReadFile(prj), before);
            QCOMPARE(c->PrjFileName, prj);
            QCOMPARE(ToSjis(c->EDT_prj->text()), std::string("abc"));
            e->modified = 0;
            c->Modified = 0;
        }
    }

    // Run with unsaved changes, Yes: saved, then run from the saved file
    // in a new panel against the shipped equipment project over loopback;
    // the run's report in the viewer; with 8 panels open no run.
    void runSavesThenRunsTheSavedFile() {
        DialogScript script;
        startUp(script);
        std::string eq = env_.CopyExample("equipment");
        TformSlotted *eqp = formMain->OpenRunPanel(0, eq);
        plat_send(eqp->Handle(), WM_FORM_SETUP, 0, 0);
        eqp->menuRunClick();

        std::string host = env_.CopyExample("host");
        std::string h = FolderOf(host);
        openForEdit(script, host);
        TformPrjConf *c = formPrjConf;
        c->BTN_addPUClick();
        script.Button(mrYes);
        script.File(DialogRequest::SaveFile, h + "/saved.prj");
        c->BTN_runClick();
        QCOMPARE(script.Messages().back(), std::string("ﾌﾟﾛｼﾞｪｸﾄの内容が変更されています。保存して実行しますか ?"));
        QVERIFY(QFile::exists(QString::fromStdString(h + "/saved.prj")));
        TformPanel *hp = dynamic_cast<TformPanel *>(formInfo->Panel(1));
        QVERIFY(hp);
        QCOMPARE(hp->PrjFileName, h + "/saved.prj");
        QCOMPARE(formMain->RunHist[0], h + "/saved.prj");
        QVERIFY(prj_tab[8] != nullptr);  // the edited project keeps its slot
        QVERIFY2(WaitUntil([&] { return hp->RunningDisplay == 0 && hp->LB1->count() >= 9; }, 20000),
                 logText().c_str());
        QCOMPARE(hp->ReportFileName, std::string("host.rep"));

        // That run's report, opened from the main window's menu.
        std::string rep = h + "/host.rep";
        script.File(DialogRequest::OpenFile, rep);
        formMain->menuReport->trigger();
        QCOMPARE(script.asked.back().caption, std::string("レポートファイルを開きます。"));
        QCOMPARE(script.asked.back().filter, std::string("Report file name(*.rep)|*.REP"));
        TformReport *r = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (TformReport *x = dynamic_cast<TformReport *>(w))
                r = x;
        QVERIFY(r);
        QCOMPARE(formInfo->OwnedCount(), 1);
        QCOMPARE(r->RowsLoaded, (int)ReadLines(rep).size());
        QVERIFY(r->SG->Cell(1, 1).rfind("S10F3 -1-> S (", 0) == 0);
        int at = -1;
        for (int row = 1; row < r->SG->RowCount() && at < 0; row++)
            if (r->SG->Cell(1, row).rfind("S1F3 -1-> S (", 0) == 0)
                at = row;
        QVERIFY(at > 0);
        QCOMPARE(r->SG->Cell(1, at + 1), std::string(" "));
        QCOMPARE(r->SG->Cell(2, at + 1), std::string("L  : 2"));
        QCOMPARE(r->SG->Cell(2, at + 2), std::string("U4 : SVID[4]"));
        QCOMPARE(r->SG->Cell(3, at + 2), std::string("1001"));
        QVERIFY(r->SG->Cell(1, at + 4).rfind("S1F4 <-1- R (", 0) == 0);
        QCOMPARE(r->SG->Cell(2, at + 6), std::string("U4 : SV[4]"));
        QCOMPARE(r->SG->Cell(3, at + 6), std::string("25"));
        QCOMPARE(r->SG->Cell(3, at + 7), std::string("50"));
        r->close();
        QCOMPARE(formInfo->OwnedCount(), 0);

        // Eight panels open: no run.
        WriteFile(h + "/idle.pro", Crlf("<FMT-1>\nDEF_PU  idle, \"idle\"\n"));
        WriteFile(h + "/idle.prj", Crlf("$PROJ idle\n$MODE AUTO\n$CHNO 1\n$MSG_FILE host.msg\n"
                                        "$PROG_FILE idle.pro\n$END\n"));
        for (int p = API_get_free_prj_id(); p >= 0; p = API_get_free_prj_id()) {
            TformSlotted *panel = formMain->OpenRunPanel(p, h + "/idle.prj");
            QVERIFY(panel);
            plat_send(panel->Handle(), WM_FORM_SETUP, (tvx_wparam)p, 0);
            QVERIFY(prj_tab[p] != nullptr);
        }
        QCOMPARE(formInfo->PanelCount(), 8);
        script.Button(mrOk);
        c->BTN_runClick();
        QCOMPARE(script.Messages().back(), std::string("! No more project can open"));
        QCOMPARE(formInfo->PanelCount(), 8);
        TformPanel *equipment = static_cast<TformPanel *>(eqp);
        equipment->menuStopClick();
        QVERIFY(WaitUntil([&] { return API_any_active_project() == 0 && equipment->StopPending == 0 &&
                                       equipment->RunningDisplay == 0; },
                          10000));
        QVERIFY(script.AllAnswered());
        formInfo->CloseAllPanels();
        QVERIFY(WaitUntil([] { return deleted(), formInfo->PanelCount() == 0; }, 5000));
    }
};

QTEST_MAIN(PrjConfTest)
#include "prconf_test.moc"
