// The program's own files stay in its home folder whatever folder a
// project made current: the log window's and the run panel's settings,
// the wizard's choices, and the communication definition file the program
// started with. Each test function runs in a process of its own
// (homefiles_test.functions).
#include "panel_fixture.h"
#include "s_autprj.h"
#include "s_conf.h"
#include "s_hist.h"
#include "s_lib.h"
#include "s_log.h"
#include "s_selmet.h"
#include "s_start.h"
#include "s_svdir.h"
#include "sjis.h"
#include "tvxplat.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <sys/stat.h>

using namespace guitest;

namespace {

const char kRefused[] = " には Shift-JIS で表せない文字があるため、使用できません。";

// A font that the dialog gives back: family and size.
DialogScript::Answer chosenFont(const QString &family, int size) {
    return [family, size](DialogRequest &r) {
        r.font = QFont(family, size);
        r.result = mrOk;
    };
}

// What the log window shows, as its settings file keeps it: frame place,
// size, colours and font.
std::string logLook() {
    const QFont f = formLog->REView->font();
    const QPalette p = formLog->REView->palette();
    const QRect frame = formLog->frameGeometry();
    QString look = QString("%1,%2 %3x%4 back %5 text %6 %7 %8")
                       .arg(frame.left())
                       .arg(frame.top())
                       .arg(formLog->width())
                       .arg(formLog->height())
                       .arg(p.color(QPalette::Base).name(), p.color(QPalette::Text).name(), f.family())
                       .arg(f.pointSize());
    if (f.bold())
        look += " bold";
    if (f.italic())
        look += " italic";
    return look.toStdString();
}

// The log window shows the look once its opening is over (the window
// system's late reports of it included).
bool logShows(const std::string &look) {
    return WaitUntil([&] { return formLog->isVisible() && !formLog->Opening() && logLook() == look; }, 8000);
}

// The file's inode: a save puts a new file in place, so an unchanged
// inode means the file was not written.
ino_t inodeOf(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A window activated as the user clicks it.
bool activate(QWidget *w) {
    w->activateWindow();
    const bool active = WaitUntil([w] { return w->isActiveWindow(); }, 3000);
    WaitServing(150);
    return active;
}

}  // namespace

class HomeFilesTest : public QObject {
    Q_OBJECT
    PanelHome env_;

    std::string home(const std::string &name) const { return env_.home->File(name); }
    bool exists(const std::string &path) const { return QFile::exists(QString::fromStdString(path)); }
    // Line i of a file of the home folder; empty when it has none.
    std::string lineOf(const std::string &name, size_t i) const {
        const std::vector<std::string> lines = ReadLines(home(name));
        return i < lines.size() ? lines[i] : std::string();
    }

    // 通信環境's ﾌｧｲﾙに保存, saved as offered: the name offered.
    std::string commSaveOffers(DialogScript &script) {
        std::string offered;
        script.Form([&](TformBase *f) {
            TformConf *conf = static_cast<TformConf *>(f);
            script.Other(DialogRequest::SaveFile, [&](DialogRequest &r) {
                offered = r.initial;
                r.path = r.initial;
                r.result = mrOk;
            });
            conf->BTN_saveClick();
            conf->BTN_cancelClick();
        });
        formMain->B1->trigger();
        return offered;
    }

private slots:
    void init() { env_.Init(); }
    void cleanup() { env_.Cleanup(); }

    // With a project in a folder of its own opened (its folder current),
    // the log window's and run panel's settings and the wizard's choices
    // are written in the home folder and read from there at the next
    // start; 通信環境 offers the definition file the program started with,
    // named on the command line relative to the home folder or not named.
    void ownFilesStayInTheHomeFolder() {
        DialogScript script;
        const std::string def = PanelHome::LoopbackCommDef(FreePort());
        WriteFile(home("chan.def"), def);
        QVERIFY(env_.Start(script, def, {"chan.def"}));
        QCOMPARE(formMain->CommDefFile, home("chan.def"));
        TformPanel *p = env_.OpenPanel(0, env_.WriteProject("p", 0, "DEF_PU  main, \"p\", @error\n"));
        QVERIFY(p);
        QCOMPARE(CurrentFolder(), home("p"));

        // The log window's font, saved at once.
        script.Other(DialogRequest::Font, chosenFont("Monospace", 13));
        formLog->menuFontClick();
        QCOMPARE(lineOf("simlog.cnf", 8), std::string("13"));
        // The run panel's send list look.
        script.Other(DialogRequest::Font, chosenFont("Monospace", 11));
        p->menuFont->trigger();
        QCOMPARE(lineOf("pnlsnd.cnf", 4), std::string("11"));
        // The wizard reads its last choices from the home folder and keeps
        // the new ones there.
        WriteFile(home("a_opt.opt"), "3\r\n1\r\n0\r\n2\r\n1\r\n2\r\n");
        int shown = -1;
        script.Form([&](TformBase *) {
            shown = formAutoPrj->ComboBox1->currentIndex();
            formAutoPrj->ComboBox1->setCurrentIndex(2);
            formAutoPrj->BTN_okClick();
        });
        TNewProjectNames names;
        names.Project = "n";
        names.MainProg = "m";
        names.RecvProg = "r";
        QVERIFY(AskNewProjectNames(0, names));
        QCOMPARE(shown, 3);
        QCOMPARE(ReadFile(home("a_opt.opt")), std::string("2\r\n1\r\n0\r\n2\r\n1\r\n2\r\n"));
        // 通信環境 offers the file the program read, and writes it.
        QCOMPARE(commSaveOffers(script), home("chan.def"));
        QVERIFY(ReadFile(home("chan.def")).find("; TAL_VEX config file : " + home("chan.def")) != std::string::npos);
        QVERIFY(script.AllAnswered());
        QVERIFY(script.Messages().empty());

        // Closing the log window writes its settings again.
        QVERIFY(QFile::remove(QString::fromStdString(home("simlog.cnf"))));
        formLog->close();
        QVERIFY(exists(home("simlog.cnf")));
        CloseProgram();
        for (const char *own : {"simlog.cnf", "pnlsnd.cnf", "a_opt.opt", "comm.def", "chan.def"})
            QVERIFY2(!exists(home("p/") + own), own);

        // The next start reads them from the home folder, whatever folder
        // the start is made from; with no name given, comm.def is offered.
        QVERIFY(env_.Start(script, def));
        QCOMPARE(formLog->REView->font().pointSize(), 13);
        QCOMPARE(lineOf("simlog.cnf", 7), std::string("Monospace"));
        QCOMPARE(formMain->CommDefFile, home("comm.def"));
        p = env_.OpenPanel(0, home("p/p.prj"));
        QVERIFY(p);
        QCOMPARE(p->LB2->font().pointSize(), 11);
        QCOMPARE(commSaveOffers(script), home("comm.def"));
        QVERIFY(!exists(home("p/comm.def")));
        QVERIFY(script.AllAnswered());
    }

    // The log window through the program's start and the window system's
    // activations: a full simlog.cnf is what the window shows, and stays
    // the same file through the start and three rounds of another
    // window's activation and the log window's, while a project whose
    // folder holds a simlog.cnf of its own is current. A move by the user
    // is kept: the next activation leaves the window there, the file holds
    // the place and the next start shows it there.
    void logWindowKeepsItsLookThroughActivations() {
        DialogScript script;
        const std::string cnf = "300\r\n500\r\n520\r\n420\r\n255\r\n65280\r\n128\r\nIPAGothic\r\n14\r\n2\r\n";
        const std::string look = "500,300 520x420 back #ff0000 text #00ff00 IPAGothic 14 bold";
        WriteFile(home("simlog.cnf"), cnf);
        const ino_t written = inodeOf(home("simlog.cnf"));
        const std::string def = PanelHome::LoopbackCommDef(FreePort());
        QVERIFY(env_.Start(script, def));
        QVERIFY2(logShows(look), logLook().c_str());
        QCOMPARE(ReadFile(home("simlog.cnf")), cnf);

        TformPanel *p = env_.OpenPanel(0, env_.WriteProject("p", 0, "DEF_PU  main, \"p\", @error\n"));
        QVERIFY(p);
        QCOMPARE(CurrentFolder(), home("p"));
        const std::string other = "100\r\n50\r\n300\r\n200\r\n0\r\n255\r\n128\r\nMonospace\r\n8\r\n0\r\n";
        WriteFile(home("p/simlog.cnf"), other);
        for (int round = 1; round <= 3; round++) {
            QVERIFY(activate(p));
            QVERIFY(activate(formLog));
            QVERIFY2(logShows(look), logLook().c_str());
            QCOMPARE(ReadFile(home("simlog.cnf")), cnf);
        }
        // Loading never wrote it.
        QCOMPARE(inodeOf(home("simlog.cnf")), written);

        // Moved by the user: the window system moves the frame.
        formLog->windowHandle()->setFramePosition(QPoint(560, 340));
        QVERIFY(WaitUntil([] { return formLog->frameGeometry().topLeft() == QPoint(560, 340); }, 3000));
        const std::string moved = "560,340 520x420 back #ff0000 text #00ff00 IPAGothic 14 bold";
        QVERIFY(activate(p));
        QVERIFY(activate(formLog));
        QVERIFY2(logShows(moved), logLook().c_str());
        QCOMPARE(lineOf("simlog.cnf", 0), std::string("340"));
        QCOMPARE(lineOf("simlog.cnf", 1), std::string("560"));
        QCOMPARE(ReadFile(home("p/simlog.cnf")), other);

        CloseProgram();
        const std::string kept = ReadFile(home("simlog.cnf"));
        QVERIFY(env_.Start(script, def));
        QVERIFY2(logShows(moved), logLook().c_str());
        QCOMPARE(ReadFile(home("simlog.cnf")), kept);
        QVERIFY(script.AllAnswered());
    }

    // With a project in another folder current, the log window's file is
    // still the one start-up opened in the home folder (the definition
    // file's LOGFILE, given relative): 別名で保存 saves it under the name
    // given and the log goes on in a new file of its name; 初期化 empties
    // it and the next line goes there; a file of that name in the
    // project's folder is left alone. 通信環境 shows the name as given,
    // its 参照 starts at the home's file, and a saved definition file
    // keeps LOGFILE as it was written.
    void logFileStaysAtHome() {
        DialogScript script;
        QVERIFY(env_.Start(script, "LOGFILE = traffic.log\r\n" + PanelHome::LoopbackCommDef(FreePort())));
        QCOMPARE(formLog->LogFileName(), std::string("TRAFFIC.LOG"));
        TformPanel *p = env_.OpenPanel(0, env_.WriteProject("p", 0, "DEF_PU  main, \"p\", @error\n"));
        QVERIFY(p);
        QCOMPARE(CurrentFolder(), home("p"));
        auto holds = [this](const std::string &name, const char *line) {
            return ReadFile(home(name)).find(line) != std::string::npos;
        };
        auto saveAs = [&](const std::string &name) {
            script.Form([&, name](TformBase *f) {
                TformSaveDir *d = static_cast<TformSaveDir *>(f);
                d->Edit1->setText(FromSjis(home(name)));
                d->BTN_okClick();
            });
            formLog->menuSaveClick();
        };

        // The project's folder has no file of the name, then one of the user's.
        const std::string users = "the user's own file\r\n";
        struct Round {
            const char *line, *to, *after, *init;
            bool users_file;
        } rounds[] = {{"first line", "first.log", "after the first save", "after the first init", false},
                      {"second line", "second.log", "after the second save", "after the second init", true}};
        for (const Round &r : rounds) {
            if (r.users_file)
                WriteFile(home("p/TRAFFIC.LOG"), users);
            WriteLogLine(r.line);
            QVERIFY(holds("TRAFFIC.LOG", r.line));
            saveAs(r.to);
            QVERIFY(script.AllAnswered());
            QVERIFY(script.Messages().empty());
            QVERIFY2(holds(r.to, r.line), r.to);
            QVERIFY(!holds("TRAFFIC.LOG", r.line));
            WriteLogLine(r.after);
            QVERIFY(holds("TRAFFIC.LOG", r.after));
            QVERIFY(!holds(r.to, r.after));

            script.Button(mrYes);
            formLog->menuInitClick();
            QCOMPARE(script.Messages(), std::vector<std::string>{"ﾛｸﾞﾌｧｲﾙを空にしますか？"});
            script.asked.clear();
            QVERIFY(!holds("TRAFFIC.LOG", r.after));
            WriteLogLine(r.init);
            QVERIFY(holds("TRAFFIC.LOG", r.init));
        }
        QCOMPARE(ReadFile(home("p/TRAFFIC.LOG")), users);
        QVERIFY(!exists(home("p/first.log")) && !exists(home("p/second.log")));

        std::string shown, offered;
        script.Form([&](TformBase *f) {
            TformConf *conf = static_cast<TformConf *>(f);
            shown = ToSjis(conf->EDT_fname->text());
            script.Other(DialogRequest::SaveFile, [&](DialogRequest &r) {
                offered = r.initial;
                r.result = mrCancel;
            });
            conf->BTN_refClick();
            script.File(DialogRequest::SaveFile, home("saved.def"));
            conf->BTN_saveClick();
            conf->BTN_cancelClick();
        });
        formMain->B1->trigger();
        QVERIFY(script.AllAnswered());
        QCOMPARE(shown, std::string("TRAFFIC.LOG"));
        QCOMPARE(offered, home("TRAFFIC.LOG"));
        std::string logfile;
        for (const std::string &l : ReadLines(home("saved.def")))
            if (l.rfind("LOGFILE", 0) == 0)
                logfile = l;
        QVERIFY2(logfile.find("TRAFFIC.LOG") != std::string::npos, logfile.c_str());
        QVERIFY2(logfile.find('/') == std::string::npos, logfile.c_str());
    }

    // A project opened from the easy menu at start-up (its run history)
    // makes its own folder current before start-up's last step: the trace
    // files are made in the home folder all the same, and the project's
    // files of those names are left as they were.
    void traceFilesAtHomeAfterAProjectFromTheEasyMenu() {
        DialogScript script;
        const std::string prj = env_.WriteProject("p", 0, "DEF_PU  main, \"p\", @error\n");
        WriteFile(home("p/seq1.log"), "the project's first\r\n");
        WriteFile(home("p/seq2.log"), "the project's second\r\n");
        WriteFile(home("prj_hist.his"), home("p") + "\r\n" + prj + "\r\n");
        QVERIFY(env_.Start(script, PanelHome::LoopbackCommDef(FreePort()), {}, [](DialogScript &s) {
            s.Form([](TformBase *) { QTest::keyClick(formStart->Items[1], Qt::Key_Return); });
            s.Form([](TformBase *form) {
                QVERIFY(form == formHist);
                formHist->BTN__ok->click();
            });
        }));
        QVERIFY(script.AllAnswered());
        TformPanel *p = dynamic_cast<TformPanel *>(formInfo->Panel(0));
        QVERIFY(p);
        QCOMPARE(p->PrjFileName, prj);
        QCOMPARE(CurrentFolder(), home("p"));
        QCOMPARE(ReadFile(home("p/seq1.log")), std::string("the project's first\r\n"));
        QCOMPARE(ReadFile(home("p/seq2.log")), std::string("the project's second\r\n"));
        QVERIFY(exists(home("seq1.log")) && exists(home("seq2.log")));
        fputs("trace one", formMain->SeqFile1);
        fputs("trace two", formMain->SeqFile2);
        fflush(formMain->SeqFile1);
        fflush(formMain->SeqFile2);
        QCOMPARE(ReadFile(home("seq1.log")), std::string("trace one"));
        QCOMPARE(ReadFile(home("seq2.log")), std::string("trace two"));
    }

    // A font family whose name Shift-JIS cannot hold: a box names it, the
    // font stays as it was and no settings file takes a "?" name.
    void fontFamilyShiftJisCannotHoldIsRefused() {
        DialogScript script;
        QVERIFY(env_.Start(script, PanelHome::LoopbackCommDef(FreePort())));
        TformPanel *p = env_.OpenPanel(0, env_.WriteProject("p", 0, "DEF_PU  main, \"p\", @error\n"));
        QVERIFY(p);
        const QString korean = QString::fromUtf8(u8"맑은 고딕");
        struct Case {
            const char *window;
            std::function<void()> choose;
            std::function<QFont()> font;
            std::string file;
        } cases[] = {
            {"log", [] { formLog->menuFontClick(); }, [] { return formLog->REView->font(); }, home("simlog.cnf")},
            {"panel", [p] { p->menuFont->trigger(); }, [p] { return p->LB2->font(); }, home("pnlsnd.cnf")},
        };
        for (const Case &c : cases) {
            const QFont before = c.font();
            const std::string saved = ReadFile(c.file);
            script.Other(DialogRequest::Font, chosenFont(korean, 15));
            script.Button(mrOk);
            c.choose();
            QVERIFY2(script.AllAnswered(), c.window);
            QCOMPARE(script.asked.back().wide_text, korean + FromSjis(kRefused));
            QCOMPARE(c.font(), before);
            QCOMPARE(ReadFile(c.file), saved);
            QVERIFY2(saved.find('?') == std::string::npos, c.window);
        }
        CloseProgram();
        for (const Case &c : cases)
            QVERIFY2(ReadFile(c.file).find('?') == std::string::npos, c.window);
    }
};

QTEST_MAIN(HomeFilesTest)
#include "homefiles_test.moc"
