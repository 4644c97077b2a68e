// The files the program reads and writes back by itself, kept by a user
// who cannot read them (mode 0200, as a file left by another account):
// each is said once in a box naming it and why, and the action that would
// save it leaves its bytes; the same file readable is updated by the same
// action. As root, such a case runs in a child process that becomes an
// ordinary user before Qt starts (main). Each test function runs in a
// process of its own (ownfiles_test.functions).
#include "ordinary_user.h"
#include "panel_fixture.h"
#include "s_lib.h"
#include "s_log.h"
#include "s_regaut.h"
#include "s_reglib.h"
#include "s_sche2.h"
#include "s_sche3.h"
#include "s_search.h"
#include "sjis.h"
#include "tvxplat.h"

#include <QComboBox>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>

#include <cerrno>
#include <sys/stat.h>

using namespace guitest;

namespace {

const char kProgram[] = "DEF_PU  main, \"p\", @error\n";

ino_t inodeOf(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The lines of a text (CR LF).
std::string linesOf(const std::vector<std::string> &lines) {
    std::string out;
    for (const std::string &l : lines)
        out += l + "\r\n";
    return out;
}

}  // namespace

class OwnFilesTest : public QObject {
    Q_OBJECT
    PanelHome env_;
    DialogScript *script_ = nullptr;
    // The texts of the boxes since the program started.
    std::vector<std::string> said_;

    std::string home(const std::string &name) const { return env_.home->File(name); }

    // A box the run is to show next, answered with OK and recorded.
    void box() {
        script_->Other(DialogRequest::Message, [this](DialogRequest &r) {
            said_.push_back(r.text);
            r.result = mrOk;
        });
    }

    // A project "p", written once (written again, its message file would
    // be newer than the compiled one of the first run).
    std::string project() {
        if (project_.empty())
            project_ = env_.WriteProject("p", 0, kProgram);
        return project_;
    }
    std::string project_;
    TformPanel *openPanel() { return env_.OpenPanel(0, project()); }

    // The scenario window of a run panel, as its menu opens it.
    TformSendSche3 *openScenario(TformPanel *p) {
        p->menuSeq2->trigger();
        WaitServing(20);
        return dynamic_cast<TformSendSche3 *>(formInfo->TestWindow(p->PrjId, ToolKind::Scenario));
    }

    // One file: its name in the home folder, the bytes the user keeps in
    // it, whether the program reads it at start-up (its box comes there),
    // the action that saves it (boxSaid: the file's box comes during the
    // action, which queues it with box()), and what the file holds after
    // the action when it could be read (given what it holds: a line the
    // case cannot know is taken from it), empty for a file removed.
    struct Case {
        const char *file;
        char sep;  // between the home folder and the name, as the program joins them
        std::string bytes;
        bool readAtStart;
        std::function<void(OwnFilesTest &, bool boxSaid)> action;
        std::function<std::string(OwnFilesTest &, const std::string &after)> updated;
    };

    // The case run twice: the file unreadable, then readable.
    void run(const Case &c) {
        QVERIFY2(tvx_test::IsOrdinaryUser(), "a case of an ordinary user runs with permission bits passed over (main)");
        const std::string path = home(c.file);
        // As the program names it in its box.
        const std::string shown = env_.home->Path() + c.sep + c.file;
        const std::string unreadable = OwnFileUnreadableText(shown, plat_errno_text(EACCES));
        const std::string def = PanelHome::LoopbackCommDef(FreePort());
        for (bool readable : {false, true}) {
            const char *what = readable ? "readable" : "unreadable";
            DialogScript script;
            script_ = &script;
            said_.clear();
            ino_t made = 0;
            const bool started = env_.Start(
                script, def, {},
                [&](DialogScript &s) {
                    if (!readable && c.readAtStart)
                        box();
                    s.Form([](TformBase *form) { form->close(); });
                },
                [&] {
                    QFile::remove(QString::fromStdString(path));
                    WriteFile(path, c.bytes);
                    if (!readable)
                        QVERIFY(chmod(path.c_str(), 0200) == 0);
                    made = inodeOf(path);
                });
            QVERIFY2(started, what);
            c.action(*this, !readable && !c.readAtStart);
            CloseProgram();
            script_ = nullptr;
            QVERIFY2(script.AllAnswered(), what);
            int named = 0;
            for (const std::string &text : said_)
                if (text.find(shown) != std::string::npos) {
                    named++;
                    QCOMPARE(text, unreadable);
                }
            QString boxes = QString(what) + ", boxes:";
            for (const std::string &text : said_)
                boxes += "\n" + FromSjis(text);
            QVERIFY2(named == (readable ? 0 : 1), qPrintable(boxes));
            if (readable) {
                const std::string after = ReadFile(path);
                const std::string expected = c.updated(*this, after);
                QCOMPARE(after, expected);
                QCOMPARE(QFile::exists(QString::fromStdString(path)), !expected.empty());
            } else {
                struct stat st;
                QVERIFY(stat(path.c_str(), &st) == 0);
                QCOMPARE((int)(st.st_mode & 0777), 0200);
                QCOMPARE(st.st_ino, made);
                QVERIFY(chmod(path.c_str(), 0600) == 0);
                QCOMPARE(ReadFile(path), c.bytes);
            }
        }
    }

    // 検索 in the scenario window of a project: a new word searched for,
    // the window moved and closed.
    void searchAndClose(bool boxSaid) {
        TformPanel *p = openPanel();
        QVERIFY(p);
        TformSendSche3 *w = openScenario(p);
        QVERIFY(w);
        if (boxSaid)
            box();
        w->menuSearchClick();
        TformSearch *s = dynamic_cast<TformSearch *>(formInfo->TestWindow(0, ToolKind::Search));
        QVERIFY(s);
        box();  // the word is not in the empty table
        s->cbTxt->setEditText(FromSjis("新しい語"));
        s->btnGoClick();
        QCOMPARE(said_.back(), std::string("新しい語 がみつかりませんでした。"));
        s->move(120, 40);
        s->close();
        WaitServing(20);
    }

    // A test table saved under a new name through 新規保存 of its window.
    template <class Window>
    void saveAsNew(Window *w, const std::string &name) {
        QVERIFY(w);
        script_->File(DialogRequest::SaveFile, home(name));
        w->menuSaveAsClick();
        QCOMPARE(ToSjis(w->EDT_file->text()), home(name));
        w->close();
        WaitServing(20);
    }

private slots:
    void init() { env_.Init(); }
    void cleanup() {
        env_.Cleanup();
        tvx_test::OrdinaryUserCaseRan(QTest::currentTestFunction());
    }

    void searchWords() {
        run({"src.his", '\\', "語一\r\nword2\r\n", false,
             [](OwnFilesTest &t, bool boxSaid) { t.searchAndClose(boxSaid); },
             [](OwnFilesTest &, const std::string &) { return linesOf({"新しい語", "語一", "word2"}); }});
    }

    void searchPlace() {
        run({"src.cnf", '\\', "300\r\n600\r\n", false,
             [](OwnFilesTest &t, bool boxSaid) { t.searchAndClose(boxSaid); },
             [](OwnFilesTest &, const std::string &) { return linesOf({"40", "120"}); }});
    }

    void scenarioHistory() {
        run({"seq_hist.his", '\\', "/data/old.seq\r\n", false,
             [](OwnFilesTest &t, bool boxSaid) {
                 TformPanel *p = t.openPanel();
                 QVERIFY(p);
                 if (boxSaid)
                     t.box();
                 t.saveAsNew(t.openScenario(p), "new.seq");
             },
             [](OwnFilesTest &t, const std::string &) { return linesOf({t.home("new.seq"), "/data/old.seq"}); }});
    }

    void sequenceHistory() {
        run({"man_hist.his", '\\', "/data/old.sch\r\n", false,
             [](OwnFilesTest &t, bool boxSaid) {
                 TformPanel *p = t.openPanel();
                 QVERIFY(p);
                 if (boxSaid)
                     t.box();
                 p->menuManual2->trigger();
                 WaitServing(20);
                 t.saveAsNew(dynamic_cast<TformSendSche2 *>(formInfo->TestWindow(p->PrjId, ToolKind::Sequence)),
                             "new.sch");
             },
             [](OwnFilesTest &t, const std::string &) { return linesOf({t.home("new.sch"), "/data/old.sch"}); }});
    }

    // Read by the set-up, which shows no box: the box comes at the first
    // save refused (追加), and the log says why the file was not read.
    void libraryList() {
        run({"pulib.prl", '/', "old.pro\r\nOLD\r\n", false,
             [](OwnFilesTest &t, bool boxSaid) {
                 const std::string log = t.env_.LogText();
                 // The set-up reads it by its name in the home folder.
                 const std::string line = "PU library file - pulib.prl";
                 QVERIFY2(log.find(line + " not found") == std::string::npos, log.c_str());
                 if (boxSaid)
                     QVERIFY2(log.find(line + " can not be read : " + plat_errno_text(EACCES)) != std::string::npos,
                              log.c_str());
                 t.script_->Form([&](TformBase *) {
                     if (boxSaid)
                         t.box();
                     // Added twice: the second refused save says nothing more.
                     AddLibraryEntries(*t.env_.home, {"new", "next"});
                 });
                 formMain->menuScClick();
             },
             [](OwnFilesTest &, const std::string &) {
                 return std::string("old.pro\r\nOLD\r\nnew.pro\r\nnew\r\nnext.pro\r\nnext\r\n");
             }});
    }

    // Read as the registration window opens: said there.
    void autoStartList() {
        run({"autoprj.prl", '/', "old.prj\r\nON\r\n", false,
             [](OwnFilesTest &t, bool boxSaid) {
                 if (boxSaid)
                     t.box();
                 formMain->menuRegPrjClick();
                 QVERIFY(formRegAuto->isVisible());
                 // The log says why the list was not read.
                 const std::string line = "Project auto start file - " + t.home("autoprj.prl");
                 if (boxSaid)
                     QVERIFY2(WaitUntil([&] {
                                  return t.env_.LogText().find(line + " can not be read : " +
                                                               plat_errno_text(EACCES)) != std::string::npos;
                              }, 3000),
                              t.env_.LogText().c_str());
                 QVERIFY(t.env_.LogText().find(line + " not found") == std::string::npos);
                 // Added twice: the second refused save says nothing more.
                 for (const char *name : {"p", "q"}) {
                     t.script_->File(DialogRequest::OpenFile, t.env_.WriteProject(name, 0, kProgram));
                     formRegAuto->BTN_regClick();
                 }
                 formRegAuto->close();
                 WaitServing(20);
             },
             [](OwnFilesTest &, const std::string &) {
                 return std::string("old.prj\r\nON\r\np/p.prj\r\nOFF\r\nq/q.prj\r\nOFF\r\n");
             }});
    }

    // The new-project wizard answered with 編集.
    void wizardOptions() {
        run({"a_opt.opt", '/', "3\r\n1\r\n0\r\n2\r\n1\r\n2\r\n", false,
             [](OwnFilesTest &t, bool boxSaid) {
                 if (boxSaid)
                     t.box();
                 QVERIFY(NewProjectByWizard(*t.script_, 2));
             },
             [](OwnFilesTest &, const std::string &) { return std::string("2\r\n1\r\n0\r\n2\r\n1\r\n2\r\n"); }});
    }

    // The run history, read at start-up: a project opened through 開く.
    void runHistory() {
        run({"prj_hist.his", '/', "/data\r\n/data/old.prj\r\n", true,
             [](OwnFilesTest &t, bool) {
                 t.script_->File(DialogRequest::OpenFile, t.project());
                 formMain->menuPOpenClick();
                 QVERIFY(WaitUntil([] { return formInfo->PanelCount() == 1; }, 5000));
             },
             [](OwnFilesTest &t, const std::string &after) {
                 // Its first line: the folder of the dialogs.
                 return linesOf({after.substr(0, after.find("\r\n")), t.home("p/p.prj"), "/data/old.prj"});
             }});
    }

    // A file read as its window opens, said while the window system is
    // to frame the new window: the box held open as long as a user reads
    // it, the window still lands whole below the main bar (a box raised
    // before the window system has the window kept it from the window
    // manager until the opening's place had lapsed). On a real display
    // with a window manager (ownfiles.boxAtOpening.wm); a folder in each
    // file's place.
    void boxAtOpeningKeepsThePlace() {
        DialogScript script;
        script_ = &script;
        const std::string def = PanelHome::LoopbackCommDef(FreePort());
        QVERIFY(env_.Start(script, def, {}, nullptr, [&] {
            for (const char *name : {"seq_hist.his", "autoprj.prl", "src.his"})
                QVERIFY(QDir().mkpath(QString::fromStdString(home(name))));
        }));
        TformPanel *p = openPanel();
        QVERIFY(p);
        struct {
            const char *what;
            std::function<TformBase *()> open;
        } cases[] = {
            {"scenario window", [&]() -> TformBase * { return openScenario(p); }},
            {"auto-start list", [&]() -> TformBase * {
                 formMain->menuRegPrjClick();
                 return formRegAuto;
             }},
            {"search window", [&]() -> TformBase * {
                 auto *w = dynamic_cast<TformSendSche3 *>(formInfo->TestWindow(p->PrjId, ToolKind::Scenario));
                 if (!w)
                     return nullptr;
                 // Its place at the screen's right edge: the frame is moved left onto it.
                 WriteFile(home("src.cnf"), "0\r\n850\r\n");
                 w->menuSearchClick();
                 return formInfo->TestWindow(p->PrjId, ToolKind::Search);
             }},
        };
        for (const auto &c : cases) {
            bool held = false;
            script.Other(DialogRequest::Message, [&held](DialogRequest &r) {
                WaitServing(7000);
                held = true;
                r.result = mrOk;
            });
            TformBase *w = c.open();
            QVERIFY2(w, c.what);
            QVERIFY2(WaitUntil([&] { return held && w->isVisible() && !w->Opening(); }, 15000), c.what);
            QTest::qWait(300);
            const QRect bar = FrameNow(formMain);
            QRect room = w->screen()->availableGeometry();
            room.setTop(bar.bottom() + 1);
            const QRect frame = FrameNow(w);
            QVERIFY2(room.contains(frame), qPrintable(QString("%1: frame %2,%3 %4x%5 above or beside the room from %6")
                                                           .arg(c.what)
                                                           .arg(frame.left())
                                                           .arg(frame.top())
                                                           .arg(frame.width())
                                                           .arg(frame.height())
                                                           .arg(room.top())));
        }
        QVERIFY(script.AllAnswered());
        script_ = nullptr;
    }

    // The log number, read at start-up: a single instance removes it.
    void logNumber() {
        run({"log_no.txt", '/', "7\r\n", true, [](OwnFilesTest &, bool) {},
             [](OwnFilesTest &, const std::string &) { return std::string(); }});
    }

    // Another instance holds the log file: the number is read and stepped.
    void logNumberWhenTheNameIsBusy() {
        WriteFile(home("talvex.log"), "");
        FILE *other = fopen(home("talvex.log").c_str(), "ab");
        QVERIFY(other && plat_file_lock(other));
        run({"log_no.txt", '/', "7\r\n", true, [](OwnFilesTest &, bool) {},
             [](OwnFilesTest &, const std::string &) { return std::string("8\r\n"); }});
        fclose(other);
    }
};

int main(int argc, char **argv) {
    // Every case but the one on a window manager stands for an ordinary
    // user. As root it goes on in a child that reads copies of the
    // shipped data and of the platform's settings file: the build and
    // source folders may be closed to the ordinary user.
    if (!(argc > 1 && std::string(argv[1]) == "boxAtOpeningKeepsThePlace")) {
        const char *qpa = getenv("QT_QPA_PLATFORM");
        const std::string platform = qpa ? qpa : "", key = "configfile=";
        const size_t config = platform.find(key);
        std::vector<std::pair<std::string, std::string>> copies = {{"TVX_TEST_SHIPPED", ShippedFolder()}};
        if (config != std::string::npos)
            copies.push_back({"TVX_TEST_QPA_CONFIG", platform.substr(config + key.size())});
        // The cases named on the command line (a function, or function:tag).
        std::vector<std::string> asked;
        for (int i = 1; i < argc; ++i)
            if (argv[i][0] != '-')
                asked.push_back(std::string(argv[i]).substr(0, std::string(argv[i]).find(':')));
        const int status = tvx_test::ContinueAsOrdinaryUser("test_gui_ownfiles", copies, asked);
        if (status >= 0)
            return status;
        if (const char *copy = getenv("TVX_TEST_QPA_CONFIG"))
            setenv("QT_QPA_PLATFORM", (platform.substr(0, config + key.size()) + copy).c_str(), 1);
    }
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    OwnFilesTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "ownfiles_test.moc"
