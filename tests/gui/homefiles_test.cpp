// The program's own files stay in its home folder whatever folder a
// project made current: the log window's and the run panel's settings,
// the wizard's choices, and the communication definition file the program
// started with. Each test function runs in a process of its own
// (homefiles_test.functions).
#include "fifo_guard.h"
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
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QScreen>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <memory>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The log window after its opening and the window system's answers to
// what the program put.
bool logSettled() {
    return WaitUntil([] { return formLog->isVisible() && !formLog->Opening() && !formLog->Settling(); }, 8000);
}

// The log window moved by the user: the window system moves its frame.
bool movedByUser(const QPoint &to) {
    formLog->windowHandle()->setFramePosition(to);
    return WaitUntil([&] { return FrameNow(formLog).topLeft() == to; }, 3000);
}

// Another window activated, then the log window, as the user clicks them;
// the log window settled after what its activation showed.
bool activatedAfter(QWidget *other) { return activate(other) && activate(formLog) && logSettled(); }

// The room a window has on its screen: the available area below the main
// bar's frame where the bar is at the top, however tall the window; the
// whole area only where the bar leaves none (the offscreen platform makes
// the bar fill its screen).
QRect roomOf(const QWidget *w) {
    const QRect area = w->screen()->availableGeometry();
    const QRect bar = FrameNow(formMain);
    QRect room = area;
    if (formMain->isVisible() && bar.intersects(area) && bar.top() < area.center().y())
        room.setTop(bar.bottom() + 1);
    return room.isEmpty() ? area : room;
}

// The log window's frame lies in its room; else a message with both.
bool logInItsRoom(const char *what, std::string &why) {
    const QRect frame = FrameNow(formLog), room = roomOf(formLog);
    why = QString("%1: frame %2,%3 %4x%5 room %6,%7 %8x%9")
              .arg(what)
              .arg(frame.x()).arg(frame.y())
              .arg(frame.width()).arg(frame.height())
              .arg(room.x()).arg(room.y())
              .arg(room.width()).arg(room.height())
              .toStdString();
    return room.contains(frame);
}

// The peak memory of this process, in KB.
long peakKb() {
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

// A settings file of lines (CR LF).
std::string cnfOf(const std::vector<std::string> &lines) {
    std::string out;
    for (const std::string &l : lines)
        out += l + "\r\n";
    return out;
}

const char kLinkedReason[] = "ハードリンクのあるファイルは保存できません。";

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

    // The own files read at the start and at a panel's opening, folders or
    // named pipes in their place.
    void ownFilesLeftAlone(bool pipes) {
        DialogScript script;
        const std::vector<std::string> names = {"simlog.cnf", "prj_hist.his", "pnlsnd.cnf"};
        auto unreadable = [pipes](const std::string &path) {
            return OwnFileUnreadableText(path, pipes ? kNotPlainReason : kIsAFolderReason);
        };
        std::vector<std::unique_ptr<tvx_test::FifoGuard>> guards;
        // The pipes a read waited on (the guard had to open their other end).
        auto waitedOn = [&guards] {
            std::string names;
            for (const auto &g : guards)
                if (g->HadToOpen())
                    names += " " + g->Path();
            return names.empty() ? names : "the program waited on the pipe:" + names;
        };
        // The start says the two it reads, in its order, before the easy menu.
        std::vector<std::string> said;
        auto box = [&said](DialogRequest &r) {
            said.push_back(r.text);
            r.result = mrOk;
        };
        const std::vector<std::string> at_start = {unreadable(home("simlog.cnf")), unreadable(home("prj_hist.his"))};
        const std::string def = PanelHome::LoopbackCommDef(FreePort());
        auto start = [&] {
            said.clear();
            return env_.Start(script, def, {},
                              [&](DialogScript &s) {
                                  s.Other(DialogRequest::Message, box);
                                  s.Other(DialogRequest::Message, box);
                                  s.Form([](TformBase *form) { form->close(); });
                              },
                              [&] {
                                  for (const std::string &n : names) {
                                      if (!pipes)
                                          QVERIFY(QDir().mkpath(QString::fromStdString(home(n))));
                                      else if (guards.size() < names.size())
                                          guards.emplace_back(new tvx_test::FifoGuard(home(n)));
                                  }
                                  for (const auto &g : guards)
                                      QVERIFY2(g->Made(), g->Path().c_str());
                              });
        };
        QVERIFY(start());
        QVERIFY2(waitedOn().empty(), waitedOn().c_str());
        QVERIFY(script.AllAnswered());
        QCOMPARE(said, at_start);
        QVERIFY(logSettled());
        script.Button(mrOk);
        const std::string prj = env_.WriteProject("p", 0, "DEF_PU  main, \"p\", @error\n");
        TformPanel *p = env_.OpenPanel(0, prj);
        QVERIFY(p);
        QVERIFY(WaitUntil([&] { return script.AllAnswered(); }, 3000));
        QCOMPARE(script.Messages(), std::vector<std::string>{unreadable(home("pnlsnd.cnf"))});
        // The log window's activations read its file again: nothing more
        // is said.
        for (int round = 0; round < 3; round++)
            QVERIFY(activatedAfter(p));
        QCOMPARE(script.Messages(), std::vector<std::string>{unreadable(home("pnlsnd.cnf"))});

        const QPoint to = roomOf(formLog).topLeft() + QPoint(50, 20);
        QVERIFY(movedByUser(to));
        QVERIFY(activatedAfter(p));
        QCOMPARE(FrameNow(formLog).topLeft(), to);
        script.Other(DialogRequest::Font, chosenFont("Monospace", 11));
        p->menuFont->trigger();
        QCOMPARE(p->LB2->font().pointSize(), 11);
        formMain->AddRunHistory(prj);
        QCOMPARE(formMain->RunHist[0], prj);
        CloseProgram();
        QVERIFY(script.AllAnswered());
        QCOMPARE(script.Messages().size(), (size_t)1);
        QVERIFY2(waitedOn().empty(), waitedOn().c_str());
        for (const std::string &n : names) {
            if (pipes) {
                QVERIFY2(tvx_test::IsPipe(home(n)), n.c_str());
                continue;
            }
            QVERIFY2(QDir(QString::fromStdString(home(n))).isEmpty(), n.c_str());
            QVERIFY2(QFileInfo(QString::fromStdString(home(n))).isDir(), n.c_str());
        }
        QVERIFY2(env_.LogText().find("can not be written") == std::string::npos, env_.LogText().c_str());
        // The next run, in the same process, says them again.
        QVERIFY(start());
        QVERIFY(script.AllAnswered());
        QCOMPARE(said, at_start);
        QVERIFY2(waitedOn().empty(), waitedOn().c_str());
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
        QVERIFY(NewProjectByWizard(script, 2, &shown));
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

    // Damaged forms of simlog.cnf, through the program's start (the first)
    // and the log window's activations (the others): the window lies on
    // the screen below the bar at a usable size, its text is readable, a
    // value out of its range gives way to the default alone, and neither
    // the start, three activations nor the close write the file. The
    // memory stays that of a start.
    void damagedLogSettingsGiveAUsableWindow() {
        const std::vector<std::string> look = {"255", "65280", "128", "IPAGothic", "14", "2"};
        auto with = [&](std::vector<std::string> place, std::vector<std::string> text) {
            place.insert(place.end(), text.begin(), text.end());
            return cnfOf(place);
        };
        std::string noise;
        for (int i = 0; i < 10; i++)
            noise += std::string("\x01\xff\x80\x00\x7f\xfe", 6) + char('A' + i) + "\r\n";
        const QColor red(255, 0, 0), green(0, 255, 0), white(255, 255, 255), black(0, 0, 0);
        const int fitted = 0;  // the size fills the room
        struct Case {
            const char *what;
            std::string cnf;
            int width, height;
            QColor back, text;
            int size;
            bool bold;
        } cases[] = {
            {"huge numbers", cnfOf({"99999999999", "99999999999", "99999999999", "99999999999", "99999999999",
                                    "99999999999", "99999999999", "IPAGothic", "99999999999", "99999999999"}),
             410, 668, white, black, 9, false},
            {"size of the largest int", with({"300", "500", "2147483647", "2147483647"}, look), 410, 668, red,
             green, 14, true},
            {"only the width huge", with({"300", "500", "32767", "420"}, look), fitted, 420, red, green, 14, true},
            {"zeros", cnfOf(std::vector<std::string>(10, "0")), 410, 668, white, black, 9, false},
            {"only line breaks", cnfOf(std::vector<std::string>(10, "")), 410, 668, white, black, 9, false},
            {"words", cnfOf({"top", "left", "w", "h", "back", "text", "set", "IPAGothic", "size", "style"}), 410,
             668, white, black, 9, false},
            {"random bytes", noise, 410, 668, white, black, 9, false},
            {"equal colours", with({"300", "500", "520", "420"}, {"255", "255", "128", "IPAGothic", "14", "0"}),
             520, 420, white, black, 14, false},
            {"a negative colour", with({"300", "500", "520", "420"}, {"-5", "65280", "128", "IPAGothic", "14", "0"}),
             520, 420, white, green, 14, false},
            {"a text colour past 24 bits",
             with({"300", "500", "520", "420"}, {"255", "33554431", "128", "IPAGothic", "14", "0"}), 520, 420, red,
             black, 14, false},
            {"font size 1000", with({"300", "500", "520", "420"}, {"255", "65280", "128", "IPAGothic", "1000", "2"}),
             520, 420, red, green, 9, true},
            {"font size 0", with({"300", "500", "520", "420"}, {"255", "65280", "128", "IPAGothic", "0", "2"}), 520,
             420, red, green, 9, true},
            {"style 7", with({"300", "500", "520", "420"}, {"255", "65280", "128", "IPAGothic", "14", "7"}), 520,
             420, red, green, 14, false},
            {"larger than the screen", with({"0", "0", "3000", "2500"}, look), fitted, fitted, red, green, 14, true},
            {"too small to use", with({"300", "500", "40", "30"}, look), 410, 668, red, green, 14, true},
        };
        DialogScript script;
        const long before = peakKb();
        const std::string file = home("simlog.cnf");
        // A size Qt falls back to (for a size of 0) that is not the window's
        // default.
        const QFont app_font = QApplication::font();
        QFont other = app_font;
        other.setPointSize(11);
        QApplication::setFont(other);
        bool started = false;
        for (const Case &c : cases) {
            WriteFile(file, c.cnf);
            const ino_t written = inodeOf(file);
            if (!started) {
                QVERIFY(env_.Start(script, PanelHome::LoopbackCommDef(FreePort())));
                started = true;
                // The log says which lines gave way, once in the run.
                const std::string said = "    !! " + file + " : line 1, 2, 3, 4, 5, 6, 7, 9, 10 not valid, default used";
                QVERIFY2(env_.LogText().find(said) != std::string::npos, env_.LogText().c_str());
            } else {
                QVERIFY2(activatedAfter(formMain), c.what);
            }
            for (int round = 0; round <= 3; round++) {
                QVERIFY2(round == 0 ? logSettled() : activatedAfter(formMain), c.what);
                const QRect frame = FrameNow(formLog), room = roomOf(formLog);
                std::string why;
                QVERIFY2(logInItsRoom(c.what, why), why.c_str());
                if (c.width != fitted)
                    QCOMPARE(formLog->width(), c.width);
                else
                    QVERIFY2(frame.width() >= room.width() - 1, c.what);
                if (c.height != fitted)
                    QCOMPARE(formLog->height(), c.height);
                else
                    QVERIFY2(frame.height() >= room.height() - 1, c.what);
                const QPalette pal = formLog->REView->palette();
                QCOMPARE(pal.color(QPalette::Base), c.back);
                QCOMPARE(pal.color(QPalette::Text), c.text);
                const QFont font = formLog->REView->font();
                QCOMPARE(font.pointSize(), c.size);
                QCOMPARE(font.bold(), c.bold);
                QVERIFY2(!font.italic(), c.what);
                QVERIFY2(ReadFile(file) == c.cnf && inodeOf(file) == written, c.what);
            }
            QVERIFY2(peakKb() - before < 512 * 1024, c.what);
        }
        // The user closes the window, then the program.
        formLog->close();
        CloseProgram();
        QApplication::setFont(app_font);
        QCOMPARE(ReadFile(file), cases[std::size(cases) - 1].cnf);
        QVERIFY(script.AllAnswered());
        QVERIFY(script.Messages().empty());
    }

    // The file found at start-up asks a place at the screen's corner and a
    // size larger than the screen: the window is fitted in the room below
    // the bar's frame, filling it (the frame's margins counted once it is
    // framed), through the start and two activations; the file keeps its
    // bytes.
    void largerThanTheScreenAtStartFitsBelowTheBar() {
        DialogScript script;
        const std::string file = home("simlog.cnf");
        const std::string cnf = cnfOf({"0", "0", "3000", "2500", "255", "65280", "128", "IPAGothic", "14", "2"});
        ino_t written = 0;
        QVERIFY(env_.Start(script, PanelHome::LoopbackCommDef(FreePort()), {}, nullptr, [&] {
            WriteFile(file, cnf);
            written = inodeOf(file);
        }));
        QVERIFY(logSettled());
        for (int round = 0; round <= 2; round++) {
            if (round > 0)
                QVERIFY(activatedAfter(formMain));
            std::string why;
            QVERIFY2(logInItsRoom(round == 0 ? "start" : "activation", why), why.c_str());
            const QRect frame = FrameNow(formLog), room = roomOf(formLog);
            QVERIFY2(frame.width() >= room.width() - 1 && frame.height() >= room.height() - 1, why.c_str());
            QCOMPARE(formLog->REView->palette().color(QPalette::Base), QColor(255, 0, 0));
            QCOMPARE(ReadFile(file), cnf);
            QCOMPARE(inodeOf(file), written);
        }
        QVERIFY(script.AllAnswered());
        QVERIFY(script.Messages().empty());
    }

    // A place the program fits onto the screen (right of the screen, and
    // under the bar where a window manager keeps it at the top) is not
    // written; a move by the user is, and a resize alone too, and the next
    // start shows both.
    void fittedPlaceIsWrittenOnlyWhenTheUserMoves() {
        DialogScript script;
        const std::string file = home("simlog.cnf");
        const std::string cnf = cnfOf({"10", "30000", "520", "420", "255", "65280", "128", "IPAGothic", "14", "2"});
        WriteFile(file, cnf);
        const ino_t written = inodeOf(file);
        const std::string def = PanelHome::LoopbackCommDef(FreePort());
        QVERIFY(env_.Start(script, def));
        QVERIFY(logSettled());
        for (int round = 0; round <= 3; round++) {
            if (round > 0)
                QVERIFY(activatedAfter(formMain));
            QVERIFY(roomOf(formLog).contains(FrameNow(formLog)));
            QVERIFY(FrameNow(formLog).left() < 30000);
            QCOMPARE(ReadFile(file), cnf);
            QCOMPARE(inodeOf(file), written);
        }

        // Moved by the user: the window system moves the frame.
        const QPoint to = roomOf(formLog).topLeft() + QPoint(40, 30);
        QVERIFY(movedByUser(to));
        QVERIFY(activatedAfter(formMain));
        QCOMPARE(FrameNow(formLog).topLeft(), to);
        QCOMPARE(lineOf("simlog.cnf", 0), std::to_string(to.y()));
        QCOMPARE(lineOf("simlog.cnf", 1), std::to_string(to.x()));
        QCOMPARE(lineOf("simlog.cnf", 2), std::string("520"));

        // Resized alone.
        formLog->windowHandle()->resize(QSize(480, 360));
        QVERIFY(WaitUntil([] { return formLog->size() == QSize(480, 360); }, 3000));
        QVERIFY(activatedAfter(formMain));
        QCOMPARE(formLog->size(), QSize(480, 360));
        QCOMPARE(lineOf("simlog.cnf", 2), std::string("480"));
        QCOMPARE(lineOf("simlog.cnf", 3), std::string("360"));
        QCOMPARE(lineOf("simlog.cnf", 1), std::to_string(to.x()));

        CloseProgram();
        const std::string kept = ReadFile(file);
        QVERIFY(env_.Start(script, def));
        QVERIFY(logSettled());
        QCOMPARE(FrameNow(formLog).topLeft(), to);
        QCOMPARE(formLog->size(), QSize(480, 360));
        QCOMPARE(ReadFile(file), kept);
        QVERIFY(script.AllAnswered());
        QVERIFY(script.Messages().empty());
    }

    // A look shown at an activation (a new place, then a new size alone),
    // and the window system's correction of it reported within the settle
    // that follows (the frame moved down, the height cut, 300 ms after the
    // look shows): the correction is not the user's, and the file keeps its
    // bytes. A move by the user once settled is written.
    void windowSystemAnswersWhileSettlingAreNotWritten() {
        DialogScript script;
        const std::string file = home("simlog.cnf");
        QVERIFY(env_.Start(script, PanelHome::LoopbackCommDef(FreePort())));
        QVERIFY(logSettled());
        const QPoint corner = roomOf(formLog).topLeft();
        struct Case {
            const char *what;
            bool moves;  // the look's place: else where the window is
            QSize size;
            std::function<void(QWindow *)> answer;
        } cases[] = {
            {"a place corrected", true, QSize(520, 420),
             [](QWindow *w) { w->setFramePosition(w->framePosition() + QPoint(0, 24)); }},
            {"a size corrected", false, QSize(480, 360),
             [](QWindow *w) { w->resize(w->size() - QSize(0, 30)); }},
        };
        for (const Case &c : cases) {
            const QPoint at = c.moves ? corner + QPoint(80, 40) : FrameNow(formLog).topLeft();
            const std::string cnf = cnfOf({std::to_string(at.y()), std::to_string(at.x()),
                                           std::to_string(c.size.width()), std::to_string(c.size.height()), "255",
                                           "65280", "128", "IPAGothic", "14", "2"});
            WriteFile(file, cnf);
            const ino_t written = inodeOf(file);
            QVERIFY2(activate(formMain), c.what);
            formLog->activateWindow();
            QVERIFY2(WaitUntil([&] { return FrameNow(formLog).topLeft() == at && formLog->size() == c.size; }, 3000),
                     c.what);
            WaitServing(300);
            // The widget's own frame changes as its move or resize event runs.
            const QRect shown = formLog->frameGeometry();
            c.answer(formLog->windowHandle());
            QVERIFY2(WaitUntil([&] { return formLog->frameGeometry() != shown; }, 3000), c.what);
            QVERIFY2(logSettled(), c.what);
            QVERIFY2(ReadFile(file) == cnf && inodeOf(file) == written, c.what);
        }
        const QPoint to = corner + QPoint(30, 20);
        QVERIFY(movedByUser(to));
        QVERIFY(WaitUntil([&] { return lineOf("simlog.cnf", 0) == std::to_string(to.y()); }, 3000));
        QCOMPARE(lineOf("simlog.cnf", 1), std::to_string(to.x()));
        QVERIFY(script.AllAnswered());
        QVERIFY(script.Messages().empty());
    }

    // The settings files refuse the save (a second name, as a file the user
    // may not write): the first failed save of each is said, no later one;
    // the log window keeps the place and font the user gave through its
    // activations, and the files keep their bytes.
    void refusedSettingsSavesAreSaidOnce() {
        DialogScript script;
        const std::string log = home("simlog.cnf"), list = home("pnlsnd.cnf");
        const std::string cnf = cnfOf({"300", "500", "520", "420", "255", "65280", "128", "IPAGothic", "14", "2"});
        const std::string lcnf = cnfOf({"16777215", "0", "128", "IPAGothic", "10", "0"});
        const std::string def = PanelHome::LoopbackCommDef(FreePort());
        QVERIFY(env_.Start(script, def, {}, nullptr, [&] {
            WriteFile(log, cnf);
            WriteFile(list, lcnf);
            QVERIFY(link(log.c_str(), home("simlog.second").c_str()) == 0);
            QVERIFY(link(list.c_str(), home("pnlsnd.second").c_str()) == 0);
        }));
        QVERIFY(logSettled());
        TformPanel *p = env_.OpenPanel(0, env_.WriteProject("p", 0, "DEF_PU  main, \"p\", @error\n"));
        QVERIFY(p);
        QCOMPARE(p->LB2->font().pointSize(), 10);

        // Moved: the save is refused and said.
        script.Button(mrOk);
        QPoint to = roomOf(formLog).topLeft() + QPoint(60, 40);
        QVERIFY(movedByUser(to));
        QVERIFY(WaitUntil([&] { return script.AllAnswered(); }, 3000));
        QCOMPARE(script.Messages(), std::vector<std::string>{SaveFailedBox(log, kLinkedReason)});
        for (int round = 0; round < 2; round++) {
            QVERIFY(activatedAfter(p));
            QCOMPARE(FrameNow(formLog).topLeft(), to);
        }
        // Moved again and a font chosen: nothing more is said.
        to += QPoint(20, 10);
        QVERIFY(movedByUser(to));
        script.Other(DialogRequest::Font, chosenFont("Monospace", 12));
        formLog->menuFontClick();
        QVERIFY(activatedAfter(p));
        QCOMPARE(FrameNow(formLog).topLeft(), to);
        QCOMPARE(formLog->REView->font().pointSize(), 12);

        // The send list's look: said at the first save only.
        script.Other(DialogRequest::Font, chosenFont("Monospace", 11));
        script.Button(mrOk);
        p->menuFont->trigger();
        script.Other(DialogRequest::Font, chosenFont("Monospace", 13));
        p->menuFont->trigger();
        QCOMPARE(p->LB2->font().pointSize(), 13);
        QVERIFY(script.AllAnswered());
        QCOMPARE(script.Messages(),
                 (std::vector<std::string>{SaveFailedBox(log, kLinkedReason), SaveFailedBox(list, kLinkedReason)}));
        CloseProgram();
        QCOMPARE(script.Messages().size(), (size_t)2);
        QCOMPARE(ReadFile(log), cnf);
        QCOMPARE(ReadFile(list), lcnf);
    }

    // Files the program reads by itself that cannot be read (a folder in
    // their place stands for a file the user may not read): each is said
    // once, and nothing is written in their place: the log window's
    // settings through its activations, a move and the close, the send list's through a
    // font chosen, the run history through a project opened.
    void unreadableOwnFilesAreLeftAlone() { ownFilesLeftAlone(false); }
    // The same files as named pipes: none is opened (the open would wait
    // for a writer for ever), each is said as no file, and stays a pipe.
    void ownFilesThatArePipesAreLeftAlone() { ownFilesLeftAlone(true); }

    // Damaged forms of pnlsnd.cnf, read as a run panel opens: the send
    // list's text stays readable in a size the font dialog takes, a value
    // out of its range leaves the list's own, and the file is not written.
    void damagedSendListLookStaysReadable() {
        DialogScript script;
        QVERIFY(env_.Start(script, PanelHome::LoopbackCommDef(FreePort())));
        const std::string prj = env_.WriteProject("p", 0, "DEF_PU  main, \"p\", @error\n");
        const std::string file = home("pnlsnd.cnf");
        // The list's own look, with no file.
        TformPanel *p = env_.OpenPanel(0, prj);
        QVERIFY(p);
        const QColor own_back = p->LB2->palette().color(QPalette::Base);
        const QColor own_text = p->LB2->palette().color(QPalette::Text);
        const int own_size = p->LB2->font().pointSize();
        QCOMPARE(own_back, QColor(255, 255, 191));
        QVERIFY(own_text != own_back);
        auto closePanel = [](TformPanel *panel) {
            QPointer<TformPanel> gone = panel;
            panel->close();
            return WaitUntil([&] { return gone.isNull(); }, 3000);
        };
        QVERIFY(closePanel(p));
        const QColor white(255, 255, 255), red(255, 0, 0);
        struct Case {
            const char *what;
            std::vector<std::string> lines;
            QColor back, text;
            int size;  // 0: the list's own
        } cases[] = {
            {"zeros", std::vector<std::string>(6, "0"), own_back, own_text, 0},
            {"only line breaks", std::vector<std::string>(6, ""), own_back, own_text, 0},
            {"random bytes", std::vector<std::string>(6, std::string("\x01\xff\x80\x7f\xfe", 5)), own_back,
             own_text, 0},
            {"negative", std::vector<std::string>(6, "-5"), own_back, own_text, 0},
            {"past the largest int", std::vector<std::string>(6, "2147483648"), own_back, own_text, 0},
            {"equal colours", {"255", "255", "128", "IPAGothic", "12", "0"}, own_back, own_text, 12},
            {"a colour past 24 bits", {"16777216", "255", "128", "IPAGothic", "12", "0"}, own_back, red, 12},
            {"font size 1000", {"16777215", "255", "128", "IPAGothic", "1000", "0"}, white, red, 0},
            {"font size of eleven digits", {"16777215", "255", "128", "IPAGothic", "99999999999", "0"}, white, red, 0},
        };
        for (const Case &c : cases) {
            WriteFile(file, cnfOf(c.lines));
            p = env_.OpenPanel(0, prj);
            QVERIFY2(p, c.what);
            const QPalette pal = p->LB2->palette();
            QVERIFY2(pal.color(QPalette::Base) == c.back, c.what);
            QVERIFY2(pal.color(QPalette::Text) == c.text, c.what);
            QCOMPARE(p->LB2->font().pointSize(), c.size ? c.size : own_size);
            QVERIFY2(ReadFile(file) == cnfOf(c.lines), c.what);
            QVERIFY2(closePanel(p), c.what);
        }
        QVERIFY(script.AllAnswered());
        QVERIFY(script.Messages().empty());
    }

    // The tables' trace at the end of the program goes to the home folder,
    // not to the folder of the project opened last (made current).
    void tablesTraceAtHomeAfterAProjectElsewhere() {
        DialogScript script;
        QVERIFY(env_.Start(script, PanelHome::LoopbackCommDef(FreePort())));
        TformPanel *p = env_.OpenPanel(0, env_.WriteProject("p", 0, "DEF_PU  main, \"p\", @error\n"));
        QVERIFY(p);
        QCOMPARE(CurrentFolder(), home("p"));
        WriteFile(home("p/abc.log"), "the user's own\r\n");
        CloseProgram();
        QCOMPARE(ReadFile(home("p/abc.log")), std::string("the user's own\r\n"));
        QVERIFY2(ReadFile(home("abc.log")).find("prop_hash_tab[") != std::string::npos, ReadFile(home("abc.log")).c_str());
    }
};

QTEST_MAIN(HomeFilesTest)
#include "homefiles_test.moc"
