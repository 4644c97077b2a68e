// The registration lists, the new-project wizard and the about box, as a
// user reaches them from the main window. Each test function runs in a
// process of its own (reglist_test.functions). Run panels are stand-ins
// that record the set-up and run requests they get.
#include "program_fixture.h"
#include "size_limit.h"
#include "guimsg.h"
#include "radiogroup.h"
#include "s_about.h"
#include "s_autprj.h"
#include "s_sthsms.h"
#include "s_info.h"
#include "s_lib.h"
#include "s_manprj.h"
#include "s_regaut.h"
#include "s_reglib.h"
#include "s_selmet.h"
#include "tvxcomm.h"
#include "tvxcore.h"
#include "tvxplat.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <functional>

using namespace guitest;

namespace {

// A run panel stand-in: takes its project id on set-up and counts runs.
class RunPanel : public TformSlotted {
public:
    int setups = 0;
    int runs = 0;
    void menuRunClick() override { runs++; }

protected:
    void FormActivate() override { OpenOnce(); }
    void FormClose(TCloseAction &Action) override {
        ClosedNow();
        Action = caFree;
    }
    tvx_lresult WndProc(uint32_t message, tvx_wparam wParam, tvx_lparam) override {
        if (message == WM_FORM_SETUP) {
            setups++;
            if (!prj_tab[wParam])
                API_allocate_prj_blk((int)wParam);
        }
        return 0;
    }

public:
    ~RunPanel() override {
        if (formInfo)
            formInfo->FreePanelSlot(Slot);
        if (prj_tab[PrjId])
            API_free_project(PrjId);
    }
};

RunPanel *panelAt(int slot) { return static_cast<RunPanel *>(formInfo->Panel(slot)); }

typedef std::vector<std::pair<std::string, std::string>> Entries;

// The entries of a list file as the core reads it: two lines each, the
// second missing after a last first line.
Entries fileEntries(const std::string &path) {
    std::vector<std::string> lines;
    std::string text = ReadFile(path), line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    Entries out;
    for (size_t i = 0; i < lines.size(); i += 2)
        out.emplace_back(lines[i], i + 1 < lines.size() ? lines[i + 1] : std::string());
    return out;
}

// The entries a registration grid shows, as the file holds them: the
// library grid shows the name before the file.
Entries gridEntries(const QTableWidget *grid, bool name_first) {
    Entries out;
    for (int row = 1; row < GridRowCount(grid) && !GridCell(grid, 1, row).empty(); row++) {
        std::string a = GridCell(grid, 1, row), b = GridCell(grid, 2, row);
        out.emplace_back(name_first ? b : a, name_first ? a : b);
    }
    return out;
}

// The core's list: the library list or the start-project list.
Entries coreEntries(int (*get)(int, char *, char *)) {
    Entries out;
    char a[LIST_TEXT_OUT], b[LIST_TEXT_OUT];
    for (int i = 0; get(i, a, b) == 0; i++)
        out.emplace_back(a, b);
    return out;
}

// The files of the open panels, in slot order.
std::vector<std::string> panelFiles() {
    std::vector<std::string> out;
    for (int slot = 0; slot < TformInfo::kPanels; slot++)
        if (formInfo->Panel(slot))
            out.push_back(formInfo->Panel(slot)->PrjFileName);
    return out;
}

}  // namespace

class RegListTest : public QObject {
    Q_OBJECT
    ScratchDir *home_ = nullptr;

    // shipped: the shipped definition files and program templates.
    void startUp(DialogScript &script, bool shipped = false) {
        QVERIFY(StartWithPanels<RunPanel>(*home_, script, shipped));
    }
    std::string file(const std::string &name) { return home_->File(name); }
    std::string touch(const std::string &name) {
        std::string path = file(name);
        QDir().mkpath(QFileInfo(QString::fromStdString(path)).path());
        WriteFile(path, "");
        return path;
    }
    // Registers a project file in the auto-start window through its file dialog.
    void addAuto(DialogScript &script, const std::string &path) {
        script.File(DialogRequest::OpenFile, path);
        formRegAuto->BTN_regClick();
    }

private slots:
    void init() {
        home_ = new ScratchDir;
        BridgeInstall();
    }
    void cleanup() { EndProgram(home_); }

    // The library list: both names needed; paths stored relative to the
    // home folder with ".." steps; a duplicate in other letter case is
    // refused through the main window's box; "pulib.prl" is exact after
    // each change; deleting asks and keeps the row; the empty row deletes
    // nothing; closing restores the folder.
    void libraryListAddDeleteExact() {
        DialogScript script;
        startUp(script);
        // The fixture's two entries (its file names have two backslashes).
        const std::string two = "lib\\\\two.pro\r\nLIB_TWO\r\n";
        const std::string fixture = "lib\\\\one.pro\r\nLIB_ONE\r\n" + two;
        QCOMPARE(ReadFile(file("pulib.prl")), fixture);
        std::string sub = touch("sub/x.pro");
        QDir outside(QString::fromStdString(home_->Path() + "/.."));
        std::string other = ToSjis(outside.absolutePath()) + "/elsewhere/y.pro";
        QDir::setCurrent("/tmp");

        script.Form([&](TformBase *) {
            TformRegLib *w = formRegLib;
            QCOMPARE(w->Caption(), std::string("ｼﾅﾘｵﾗｲﾌﾞﾗﾘの登録"));
            QCOMPARE(ToSjis(QDir::currentPath()), home_->Path());
            QCOMPARE(GridRowCount(w->SG1), 4);
            QCOMPARE(GridCell(w->SG1, 0, 3), std::string(" 3."));
            QCOMPARE(GridCell(w->SG1, 1, 2), std::string("LIB_TWO"));
            QCOMPARE(GridCell(w->SG1, 2, 2), std::string("lib\\\\two.pro"));
            QCOMPARE(GridRow(w->SG1), 1);

            // Only a name, only a file: the message, nothing added.
            for (auto fields : {std::make_pair("A", ""), std::make_pair("  ", "x.pro")}) {
                script.Button(mrOk);
                w->EDT_name->setText(FromSjis(fields.first));
                w->EDT_fname->setText(FromSjis(fields.second));
                w->BTN_regClick();
                QCOMPARE(script.Messages().back(), std::string("名前とファイル名の両方をセットしてください。"));
            }
            QCOMPARE(ReadFile(file("pulib.prl")), fixture);

            // "参照" fills the file name and leaves the home folder current.
            script.File(DialogRequest::OpenFile, sub);
            w->BTN_referClick();
            QCOMPARE(script.asked.back().filter, std::string("Program File(*.pro)|*.pro"));
            QCOMPARE(script.asked.back().initial, home_->Path());
            QCOMPARE(ToSjis(w->EDT_fname->text()), sub);
            w->EDT_name->setText(FromSjis(" 送信ライブラリ "));
            w->BTN_regClick();
            QCOMPARE(ReadFile(file("pulib.prl")), fixture + "sub/x.pro\r\n送信ライブラリ\r\n");
            QCOMPARE(GridRowCount(w->SG1), 5);
            QCOMPARE(GridRow(w->SG1), 3);
            QCOMPARE(GridCell(w->SG1, 1, 3), std::string("送信ライブラリ"));

            w->EDT_name->setText("Far");
            w->EDT_fname->setText(FromSjis(other));
            w->BTN_regClick();
            QCOMPARE(ReadFile(file("pulib.prl")),
                     fixture + "sub/x.pro\r\n送信ライブラリ\r\n../elsewhere/y.pro\r\nFar\r\n");

            // The same file in other letter case: the core's box, nothing stored.
            script.Button(mrOk);
            w->EDT_name->setText("Again");
            w->EDT_fname->setText("SUB/X.PRO");
            w->BTN_regClick();
            QCOMPARE(script.Messages().back(), std::string("ﾌﾟﾛｸﾞﾗﾑﾌｧｲﾙ SUB/X.PRO は既に登録されています。"));
            QCOMPARE(GridRowCount(w->SG1), 6);

            // Delete row 1: asked with the name; No keeps it, Yes removes it.
            SelectGridRow(w->SG1, 1);
            script.Button(mrNo);
            w->BTN_delClick();
            QCOMPARE(script.Messages().back(), std::string("LIB_ONEライブラリィを削除してよろしいですか？"));
            QCOMPARE(GridRowCount(w->SG1), 6);
            script.Button(mrYes);
            w->BTN_delClick();
            QCOMPARE(ReadFile(file("pulib.prl")),
                     two + "sub/x.pro\r\n送信ライブラリ\r\n../elsewhere/y.pro\r\nFar\r\n");
            QCOMPARE(GridRow(w->SG1), 1);
            QCOMPARE(GridCell(w->SG1, 1, 1), std::string("LIB_TWO"));
            // The empty row after the last entry: nothing asked.
            SelectGridRow(w->SG1, GridRowCount(w->SG1) - 1);
            size_t seen = script.asked.size();
            w->BTN_delClick();
            QCOMPARE(script.asked.size(), seen);
            w->BTN_cancelClick();
        });
        formMain->menuScClick();
        QVERIFY(script.AllAnswered());
        QCOMPARE(formRegLib->Tag, 0);
        QCOMPARE(QDir::currentPath(), QString("/tmp"));
        char prog[LIST_TEXT_OUT], lib[LIST_TEXT_OUT];
        QCOMPARE(API_get_pu_lib_info(2, prog, lib), 0);
        QCOMPARE(std::string(prog), std::string("../elsewhere/y.pro"));
    }

    // A list file that cannot take the change (the disk fills up at its
    // old size, or at once): each change of the library list and of the
    // start-project list says so in a box naming the file, and the grid
    // and the core's list then hold what the file holds; a change over a
    // file at its old size leaves its bytes.
    void listWritesThatFailSaySo() {
        DialogScript script;
        startUp(script);
        const std::string lib = file("pulib.prl"), aut = file("autoprj.prl");
        const std::string failed_lib = SaveFailedBox(lib, kNoRoomReason);
        const std::string failed_aut = SaveFailedBox(aut, kNoRoomReason);
        QVERIFY(fileEntries(lib).size() == 2);

        script.Form([&](TformBase *) {
            TformRegLib *w = formRegLib;
            const std::string before = ReadFile(lib);
            w->EDT_name->setText("NEW");
            w->EDT_fname->setText("new.pro");
            script.Button(mrOk);
            {
                FileSizeLimit full(before.size());
                w->BTN_regClick();
            }
            QCOMPARE(script.LastMessage(), failed_lib);
            QCOMPARE(ReadFile(lib), before);
            QCOMPARE(gridEntries(w->SG1, true), fileEntries(lib));
            QCOMPARE(coreEntries(API_get_pu_lib_info), fileEntries(lib));

            SelectGridRow(w->SG1, 1);
            script.Button(mrYes);
            script.Button(mrOk);
            {
                FileSizeLimit full(0);
                w->BTN_delClick();
            }
            QCOMPARE(script.LastMessage(), failed_lib);
            QCOMPARE(gridEntries(w->SG1, true), fileEntries(lib));
            QCOMPARE(coreEntries(API_get_pu_lib_info), fileEntries(lib));
            w->close();
        });
        formMain->menuScClick();
        QVERIFY(script.AllAnswered());

        WriteFile(aut, "a.prj\r\nOFF\r\nb.prj\r\nON\r\n");
        std::string c = touch("c.prj");
        formMain->menuRegPrjClick();
        TformRegAuto *w = formRegAuto;
        QCOMPARE(gridEntries(w->SG1, false), fileEntries(aut));
        const std::string before = ReadFile(aut);
        script.File(DialogRequest::OpenFile, c);
        script.Button(mrOk);
        {
            FileSizeLimit full(before.size());
            w->BTN_regClick();
        }
        QCOMPARE(script.LastMessage(), failed_aut);
        QCOMPARE(ReadFile(aut), before);
        QCOMPARE(gridEntries(w->SG1, false), fileEntries(aut));
        QCOMPARE(coreEntries(API_get_prj_auto_info), fileEntries(aut));

        // ON/OFF of the first entry, then deleting it.
        const std::function<void()> changes[] = {
            [&] {
                SelectGridRow(w->SG1, 1);
                script.Button(mrOk);
                w->BTN_autoClick();
            },
            [&] {
                SelectGridRow(w->SG1, 1);
                script.Button(mrYes);
                script.Button(mrOk);
                w->BTN_delClick();
            },
        };
        for (const auto &change : changes) {
            WriteFile(aut, before);
            API_load_prj_auto(aut.c_str());
            w->Fill(1);
            {
                FileSizeLimit full(0);
                change();
            }
            QCOMPARE(script.LastMessage(), failed_aut);
            QCOMPARE(gridEntries(w->SG1, false), fileEntries(aut));
            QCOMPARE(coreEntries(API_get_prj_auto_info), fileEntries(aut));
        }
        QVERIFY(script.AllAnswered());
        w->close();
    }

    // The window's height follows the rows below 18 and never shrinks
    // from 18 on; its width stays.
    void listWindowHeightFollowsTheRows() {
        DialogScript script;
        startUp(script);
        script.Form([&](TformBase *) {
            TformRegLib *w = formRegLib;
            int width = w->width();
            int row_height = w->SG1->verticalHeader()->defaultSectionSize();
            int h4 = w->height();  // 2 entries: 4 rows
            w->EDT_name->setText("N");
            w->EDT_fname->setText("n0.pro");
            w->BTN_regClick();
            QCOMPARE(w->height(), h4 + row_height + 1);
            for (int i = 1; i < 20; i++) {
                w->EDT_fname->setText(QString("n%1.pro").arg(i));
                w->BTN_regClick();
            }
            QCOMPARE(GridRowCount(w->SG1), 24);
            int tall = w->height();
            QCOMPARE(tall, h4 + 13 * (row_height + 1));  // 17 rows
            SelectGridRow(w->SG1, 1);
            script.Button(mrYes);
            w->BTN_delClick();
            QCOMPARE(w->height(), tall);  // 23 rows: no shrinking
            QCOMPARE(w->width(), width);
            w->resize(width + 200, w->height());
            QCOMPARE(w->width(), width);
            w->close();
        });
        formMain->menuScClick();
        QVERIFY(script.AllAnswered());
    }

    // The auto-start list: added OFF and relative to the home folder,
    // toggled by the button and by a double click, deleted after the
    // question; "autoprj.prl" exact after each; the menu item is disabled
    // while the window is open.
    void autoStartListAddDeleteToggle() {
        DialogScript script;
        startUp(script);
        std::string a = touch("prj/a.prj"), b = touch("b.prj");
        formMain->menuRegPrjClick();
        TformRegAuto *w = formRegAuto;
        QVERIFY(w->isVisible());
        QCOMPARE(w->Mode, 1);
        QVERIFY(!formMain->menuRegPrj->isEnabled());
        QCOMPARE(GridRowCount(w->SG1), 2);
        QCOMPARE(w->SG1->toolTip(), FromSjis("ON/OFFはﾀﾞﾌﾞﾙｸﾘｯｸで切替できます。"));

        addAuto(script, a);
        QCOMPARE(ReadFile(file("autoprj.prl")), std::string("prj/a.prj\r\nOFF\r\n"));
        addAuto(script, b);
        QCOMPARE(ReadFile(file("autoprj.prl")), std::string("prj/a.prj\r\nOFF\r\nb.prj\r\nOFF\r\n"));
        QCOMPARE(GridRow(w->SG1), 2);
        // Once more in other letter case: refused by the core.
        script.File(DialogRequest::OpenFile, file("B.PRJ"));
        script.Button(mrOk);
        w->BTN_regClick();
        QCOMPARE(script.Messages().back(), std::string("ﾌﾟﾛｸﾞﾗﾑﾌｧｲﾙ B.PRJ は既に登録されています。"));

        SelectGridRow(w->SG1, 1);
        w->BTN_autoClick();
        QCOMPARE(ReadFile(file("autoprj.prl")), std::string("prj/a.prj\r\nON\r\nb.prj\r\nOFF\r\n"));
        QRect cell = w->SG1->visualItemRect(w->SG1->item(0, 2));
        QTest::mouseClick(w->SG1->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(w->SG1->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(GridCell(w->SG1, 2, 1), std::string("OFF"));
        QCOMPARE(ReadFile(file("autoprj.prl")), std::string("prj/a.prj\r\nOFF\r\nb.prj\r\nOFF\r\n"));
        w->SG1DblClick();
        QCOMPARE(ReadFile(file("autoprj.prl")), std::string("prj/a.prj\r\nON\r\nb.prj\r\nOFF\r\n"));
        // The empty row toggles nothing.
        SelectGridRow(w->SG1, 3);
        w->BTN_autoClick();
        QCOMPARE(ReadFile(file("autoprj.prl")), std::string("prj/a.prj\r\nON\r\nb.prj\r\nOFF\r\n"));

        SelectGridRow(w->SG1, 1);
        script.Button(mrYes);
        w->BTN_delClick();
        QCOMPARE(script.Messages().back(), std::string("prj/a.prj削除してもよろしいですか？"));
        QCOMPARE(ReadFile(file("autoprj.prl")), std::string("b.prj\r\nOFF\r\n"));
        QCOMPARE(GridRowCount(w->SG1), 3);

        // "編集" opens the registered project for editing and disables itself.
        QFile::remove(QString::fromStdString(b));
        SelectGridRow(w->SG1, 1);
        script.Button(mrOk);
        w->BTN_editClick();
        QVERIFY(!w->BTN_edit->isEnabled());
        QCOMPARE(script.Messages().back(), "ファイル-" + b + "は見つかりません");

        w->BTN_cancelClick();
        QVERIFY(formMain->menuRegPrj->isEnabled());
        QCOMPARE(w->Tag, 0);
        // Opened again: the list comes from the file.
        API_del_all_prj_auto_info();
        formMain->menuRegAutoClick();
        QCOMPARE(w->Mode, 0);
        QCOMPARE(GridCell(w->SG1, 1, 1), std::string("b.prj"));
        QVERIFY(w->BTN_edit->isEnabled());
        QVERIFY(script.AllAnswered());
    }

    // Run one and run all: three ON with six panels open is refused; with
    // five the first starts at once and the others are asked about; No
    // skips, Cancel stops with the window open; eight panels refuse "実行";
    // no free project id gives the main window's message and no panel.
    void runRegisteredProjects() {
        DialogScript script;
        startUp(script);
        WriteFile(file("autoprj.prl"), "p1.prj\r\nON\r\np2.prj\r\nOFF\r\nsub/p3.prj\r\nON\r\np4.prj\r\nON\r\n");
        formMain->menuRegPrjClick();
        TformRegAuto *w = formRegAuto;
        QCOMPARE(GridRowCount(w->SG1), 6);
        QDir::setCurrent("/tmp");
        for (int i = 0; i < 6; i++) {
            QVERIFY(formMain->OpenRunPanel(i, "busy.prj"));
            API_allocate_prj_blk(i);
        }

        script.Button(mrOk);
        w->BTN_allrunClick();
        QCOMPARE(script.Messages().back(), std::string("全ﾌﾟﾛｼﾞｪｸﾄを実行させる空きがありません。"));
        QCOMPARE(formInfo->PanelCount(), 6);

        // Five open: the first at once, then two questions.
        delete panelAt(5);
        QCOMPARE(formInfo->PanelCount(), 5);
        script.Button(mrYes);
        script.Button(mrYes);
        w->BTN_allrunClick();
        QVERIFY(script.AllAnswered());
        std::vector<std::string> msgs = script.Messages();
        QCOMPARE(msgs[msgs.size() - 2], "*** ﾌﾟﾛｼﾞｪｸﾄ sub/p3.prj を開始しますか？\n"
                                        "  前の開始操作が終了してから \"はい(Y)\" をｸﾘｯｸしてください。");
        QCOMPARE(script.asked.back().buttons, (int)mbYesNoCancel);
        QCOMPARE(formInfo->PanelCount(), 8);
        for (int slot = 5; slot < 8; slot++) {
            QCOMPARE(panelAt(slot)->setups, 1);
            QCOMPARE(panelAt(slot)->runs, 1);
        }
        QCOMPARE(panelAt(5)->PrjFileName, file("p1.prj"));
        QCOMPARE(panelAt(6)->PrjFileName, file("sub/p3.prj"));
        QCOMPARE(formMain->RunHist[0], file("p4.prj"));
        QCOMPARE(ToSjis(QDir::currentPath()), std::string("/tmp"));
        QVERIFY(!w->isVisible());

        // Eight open: "実行" refuses.
        formMain->menuRegPrjClick();
        SelectGridRow(w->SG1, 2);
        script.Button(mrOk);
        w->BTN_execClick();
        QCOMPARE(script.Messages().back(), std::string("これ以上プロジェクトの実行はできません。"));

        // Cancel at the first question: one started, the window stays.
        for (int slot = 2; slot < 8; slot++)
            delete panelAt(slot);
        script.Button(mrCancel);
        w->BTN_allrunClick();
        QCOMPARE(formInfo->PanelCount(), 3);
        QVERIFY(w->isVisible());
        // No skips the second; Yes starts the third.
        script.Button(mrNo);
        script.Button(mrYes);
        w->BTN_allrunClick();
        QCOMPARE(panelFiles(), (std::vector<std::string>{"busy.prj", "busy.prj", file("p1.prj"), file("p1.prj"),
                                                         file("p4.prj")}));

        // "実行" with every project id taken although panels are free: a
        // program unit's project took the last one.
        for (int id = 0; id < 8; id++)
            if (!prj_tab[id])
                API_allocate_prj_blk(id);
        formMain->menuRegPrjClick();
        SelectGridRow(w->SG1, 2);
        script.Button(mrOk);
        w->BTN_execClick();
        QCOMPARE(script.Messages().back(), std::string("! No more project can open"));
        QCOMPARE(formInfo->PanelCount(), 5);
        QVERIFY(script.AllAnswered());
    }

    // The method dialog, and the user-made names: both needed; ".prj" and
    // ".pro" put in place; "参照" takes the chosen file's name only; the
    // whole creation saves the project under the typed name.
    void wizardMethodAndUserMadeNames() {
        DialogScript script;
        startUp(script);
        script.Form([](TformBase *) {
            QCOMPARE(formSelMethod->RadioGroup1->ItemIndex(), 0);
            formSelMethod->BTN_cancelClick();
        });
        formMain->menuPCreateClick();
        QCOMPARE(formSelMethod->GetResult(), -1);

        std::string names_seen;
        script.Form([](TformBase *) {
            formSelMethod->RadioGroup1->SetItemIndex(1);
            formSelMethod->BTN_okClick();
        });
        std::string msg = file("tool.msg");
        WriteFile(msg, "A S1F1 \\\r\n");
        script.File(DialogRequest::OpenFile, msg);
        script.Form([&](TformBase *) {
            TformManPrj *w = formManPrj;
            QCOMPARE(w->Caption(), std::string("ユーザ作成プロジェクト名入力"));
            QCOMPARE(ToSjis(w->EDT_prj->text()), std::string());
            script.Button(mrOk);
            w->EDT_prj->setText("mine.txt");
            w->BTN_okClick();
            QCOMPARE(script.Messages().back(), std::string("両方の名前を入力してください。"));
            QVERIFY(w->isVisible());
            script.File(DialogRequest::SaveFile, "/some/where/picked.prj");
            w->BTN_refClick();
            QCOMPARE(script.asked.back().filter, std::string("Project name(*.prj)|*.PRJ"));
            QCOMPARE(script.asked.back().initial, home_->Path());
            QCOMPARE(ToSjis(w->EDT_prj->text()), std::string("picked.prj"));
            w->EDT_prj->setText("mine.txt");
            w->EDT_main->setText("work");
            QTest::keyClick(w->EDT_main, Qt::Key_Return);
        });
        formMain->menuPCreateClick();
        QVERIFY(script.AllAnswered());
        std::string project, folder, program;
        QCOMPARE(formManPrj->GetResult(project, folder, program), 0);
        QCOMPARE(project, std::string("mine.prj"));
        QCOMPARE(program, std::string("work.pro"));
        QVERIFY(QFile::exists(QString::fromStdString(file("mine.prj"))));
        QVERIFY(ReadFile(file("mine.prj")).find("work.pro") != std::string::npos);

        // Cancelled: nonzero, nothing created.
        script.Form([](TformBase *) { formManPrj->BTN_cancelClick(); });
        TNewProjectNames names;
        QVERIFY(!AskNewProjectNames(1, names));
        QVERIFY(formManPrj->GetResult(project, folder, program) != 0);
    }

    // The automatic names: activation's defaults, the two checks, the
    // option file written on OK and kept on cancel, a damaged option file
    // ignored as a whole, and the answers reaching the creation.
    void wizardAutomaticNamesAndOptions() {
        DialogScript script;
        startUp(script, true);
        const std::string opt = file("a_opt.opt");
        auto defaults = [] {
            TformAutoPrj *w = formAutoPrj;
            return w->ComboBox1->currentIndex() == 0 && w->ComboBox2->currentIndex() == 0 &&
                   w->RadioGroup1->ItemIndex() == 2 && w->RadioGroup2->ItemIndex() == 0 &&
                   w->RadioGroup3->ItemIndex() == 1 && w->RadioGroup4->ItemIndex() == 1;
        };
        // Damaged option files: every choice keeps its default.
        for (const char *damaged : {"8\r\n0\r\n1\r\n1\r\n2\r\n0\r\n", "1\r\n0\r\nx\r\n1\r\n2\r\n0\r\n",
                                    "1\r\n0\r\n1\r\n1\r\n2\r\n", "1\r\n0\r\n1\r\n1.5\r\n2\r\n0\r\n",
                                    "1\r\n-1\r\n1\r\n1\r\n2\r\n0\r\n"}) {
            WriteFile(opt, damaged);
            script.Form([&](TformBase *) {
                QVERIFY2(defaults(), damaged);
                formAutoPrj->BTN_cancelClick();
            });
            TNewProjectNames names;
            QVERIFY(!AskNewProjectNames(0, names));
            QCOMPARE(ReadFile(opt), std::string(damaged));  // cancel leaves it
        }

        WriteFile(opt, "3\n1\n0\n2\n1\n2\n");
        std::string msg = file("tool.msg");
        WriteFile(msg, "A S1F1 \\\r\n");
        script.File(DialogRequest::OpenFile, msg);
        script.Form([&](TformBase *) {
            TformAutoPrj *w = formAutoPrj;
            QCOMPARE(w->ComboBox1->currentIndex(), 3);
            QCOMPARE(w->ComboBox2->currentIndex(), 1);
            QCOMPARE(w->RadioGroup3->ItemIndex(), 0);
            QCOMPARE(w->RadioGroup4->ItemIndex(), 2);
            QCOMPARE(w->RadioGroup1->ItemIndex(), 1);
            QCOMPARE(w->RadioGroup2->ItemIndex(), 2);
            QCOMPARE(ToSjis(w->EDT_prj->text()), std::string("tool"));
            QCOMPARE(ToSjis(w->EDT_main->text()), std::string("tool_main"));
            QCOMPARE(ToSjis(w->EDT_recv->text()), std::string("tool_recv"));
            // Host only with the equipment side at run time: refused.
            w->RadioGroup1->SetItemIndex(0);
            script.Button(mrOk);
            w->BTN_runClick();
            QCOMPARE(script.Messages().back(), std::string("実行時の通信ｻｲﾄﾞと生成対象ｻｲﾄﾞが矛盾しています。"));
            // Both sides: passes the side check; an empty name does not.
            w->RadioGroup1->SetItemIndex(2);
            w->EDT_recv->clear();
            script.Button(mrOk);
            w->BTN_runClick();
            QCOMPARE(script.Messages().back(), std::string("名前をすべて入力してください。"));
            QVERIFY(w->isVisible());
            w->EDT_recv->setText("rx.pro");
            w->EDT_prj->setText("auto1.prj");
            w->BTN_runClick();
        });
        formMain->AutoCreateProject();
        QVERIFY(script.AllAnswered());
        QCOMPARE(ReadFile(opt), std::string("3\r\n1\r\n0\r\n2\r\n2\r\n2\r\n"));
        QVERIFY(QFile::exists(QString::fromStdString(file("auto1.prj"))));
        std::string prj = ReadFile(file("auto1.prj"));
        QVERIFY2(prj.find("rx.pro") != std::string::npos, prj.c_str());
        QVERIFY(prj.find("tool_main.pro") != std::string::npos);
        // Run at once: the programs are generated and the project runs in a panel.
        QVERIFY(QFile::exists(QString::fromStdString(file("rx.pro"))));
        QVERIFY(panelAt(0));
        QCOMPARE(panelAt(0)->PrjFileName, home_->Path() + "/auto1.prj");
        QCOMPARE(panelAt(0)->runs, 1);

        std::string project, folder, recv, main_prog;
        int report_name = -5, query = -5, write = -5, target = -5, side = -5, channel = -5;
        QCOMPARE(formAutoPrj->GetResult(project, folder, report_name, query, write, target, side, channel, recv,
                                        main_prog),
                 1);
        QCOMPARE(project, std::string("auto1.prj"));
        QCOMPARE(folder, home_->Path());
        QCOMPARE(std::vector<int>({report_name, query, write, target, side, channel}),
                 std::vector<int>({2, 0, 2, 2, 1, 4}));
        QCOMPARE(recv, std::string("rx.pro"));
        QCOMPARE(main_prog, std::string("tool_main"));
        TNewProjectNames names;
        names.Project = "p";
        names.MainProg = "m";
        names.RecvProg = "r";
        script.Form([](TformBase *) { formAutoPrj->BTN_okClick(); });
        QVERIFY(AskNewProjectNames(0, names));
        QCOMPARE(names.RunNow, 0);
        QCOMPARE(names.Channel, 4);
        QCOMPARE(names.Side, 1);
        // A cancelled dialog writes no outs.
        script.Form([](TformBase *form) { form->close(); });
        project = "kept";
        QVERIFY(!AskNewProjectNames(0, names));
        QCOMPARE(formAutoPrj->GetResult(project, folder, report_name, query, write, target, side, channel, recv,
                                        main_prog),
                 -1);
        QCOMPARE(project, std::string("kept"));
    }

    // "確認" opens the channel's settings by its kind; an undefined
    // channel (a cleared record) gets the message.
    void wizardChannelCheck() {
        DialogScript script;
        startUp(script);
        script.Form([&](TformBase *) {
            TformAutoPrj *w = formAutoPrj;
            script.Form([](TformBase *form) {
                QCOMPARE(form, (TformBase *)formSetHSMS);
                QCOMPARE(formSetHSMS->Channel, 1);
                form->close();
            });
            w->BTN_ckClick();
            QVERIFY(script.AllAnswered());
            w->ComboBox1->setCurrentIndex(1);
            script.Button(mrOk);
            w->BTN_ckClick();
            QCOMPARE(script.Messages().back(), std::string("このチャンネルは定義されておりません。"));
            w->BTN_cancelClick();
        });
        TNewProjectNames names;
        QVERIFY(!AskNewProjectNames(0, names));
        QVERIFY(script.AllAnswered());
    }

    // The about box: title, version, the times of the program's and the
    // libraries' files, the OS from uname, the memory from /proc/meminfo;
    // the folder is restored after it.
    void aboutBoxShowsFilesOsAndMemory() {
        plat_os_info os;
        os.name = "Linux";
        plat_split_release("6.1.0-18-amd64", &os);
        QCOMPARE(OsVersionText(os), std::string("Linux 6.1 (Build 0: 18-amd64)"));
        os.rest.clear();
        QCOMPARE(OsVersionText(os), std::string("Linux 6.1 (Build 0)"));
        const std::pair<int64_t, const char *> memory[] = {
            {524288, "524,288 KB"}, {999, "999 KB"}, {1000, "1,000 KB"}, {16314368, "16,314,368 KB"}, {0, "0 KB"}};
        for (const auto &m : memory)
            QCOMPARE(MemoryText(m.first), std::string(m.second));
        QCOMPARE(FileTimeText(PathFromSjis(file("none.exe"))), std::string("not found"));
        // A file of a folder with a Japanese name, as the loader names it
        // ("〜" as a Japanese desktop types it has no Shift-JIS form).
        const QString lib = QString::fromStdString(home_->Path()) + QString::fromUtf16(u"/ライブラリ\u301C/libx.so");
        const QFileInfo info(lib);
        QVERIFY(QDir().mkpath(info.path()));
        WriteFile(QFile::encodeName(lib).toStdString(), "x");
        QVERIFY(info.exists());
        QCOMPARE(FileTimeText(lib), ToSjis(info.lastModified().toString("yyyy/MM/dd hh:mm")));

        DialogScript script;
        startUp(script);
        QDir::setCurrent("/tmp");
        script.Form([&](TformBase *form) {
            TAboutBox *box = static_cast<TAboutBox *>(form);
            QCOMPARE(ToSjis(QDir::currentPath()), home_->Path());
            QCOMPARE(box->Caption(), std::string(" ＳＥＣＳ ＆ ＨＳＭＳ通信シミュレータのバージョン情報"));
            QCOMPARE(ToSjis(box->ProgramName->text()), std::string("ＳＥＣＳ ＆ ＨＳＭＳ通信シミュレータ"));
            QCOMPARE(ToSjis(box->Lab_Version->text()), std::string("Version-3.7"));
            QString program = QCoreApplication::applicationFilePath();
            QCOMPARE(box->Lab_Exe->text(),
                     "TALVEX.EXE   : " + QFileInfo(program).lastModified().toString("yyyy/MM/dd hh:mm"));
            const std::pair<QLabel *, const char *> libs[] = {
                {box->Lab_Core, "tvxcore"}, {box->Lab_Exec, "tvxexec"}, {box->Lab_Comm, "tvxcomm"}};
            const char *prefixes[] = {"TVXCORE.DLL : ", "TVXEXEC.DLL    : ", "TVXCOMM.DLL    : "};
            for (int i = 0; i < 3; i++) {
                std::string lib = plat_loaded_library(libs[i].second);
                QVERIFY2(!lib.empty(), libs[i].second);
                const QString host = QFile::decodeName(lib.c_str());
                QCOMPARE(ToSjis(libs[i].first->text()), prefixes[i] + FileTimeText(host));
                QVERIFY(FileTimeText(host) != "not found");
            }
            plat_os_info here;
            QVERIFY(plat_os_version(&here));
            QCOMPARE(ToSjis(box->OS->text()), OsVersionText(here));
            QVERIFY(box->OS->text().startsWith("Linux "));
            QCOMPARE(ToSjis(box->PhysMem->text()), MemoryText(plat_memory_total_kb()));
            QVERIFY(box->PhysMem->text().endsWith(" KB"));
            QCOMPARE(box->size(), QSize(496, 300));
            QTest::keyClick(box, Qt::Key_Escape);
            QVERIFY(!box->isVisible());
        });
        formMain->menuVersionClick();
        QVERIFY(script.AllAnswered());
        QCOMPARE(QDir::currentPath(), QString("/tmp"));
    }

    // The easy menu reaches the windows: 2 the start list, 11 the library
    // list, 7 and 8 the creations.
    void easyMenuOpensTheWindows() {
        DialogScript script;
        startUp(script);
        formMain->RunEasyMenuChoice(2);
        QVERIFY(formRegAuto->isVisible());
        formRegAuto->close();
        script.Form([](TformBase *form) {
            QCOMPARE(form, (TformBase *)formRegLib);
            form->close();
        });
        formMain->RunEasyMenuChoice(11);
        script.File(DialogRequest::OpenFile, "");
        formMain->RunEasyMenuChoice(7);
        QCOMPARE(script.asked.back().caption, std::string("通信メッセージファイル名を選択してください。"));
        script.File(DialogRequest::OpenFile, "");
        formMain->RunEasyMenuChoice(8);
        QVERIFY(script.AllAnswered());
    }
};

QTEST_MAIN(RegListTest)
#include "reglist_test.moc"
