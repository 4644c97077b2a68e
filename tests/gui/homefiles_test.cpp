// The program's own files stay in its home folder whatever folder a
// project made current: the log window's and the run panel's settings,
// the wizard's choices, and the communication definition file the program
// started with. Each test function runs in a process of its own
// (homefiles_test.functions).
#include "panel_fixture.h"
#include "s_autprj.h"
#include "s_conf.h"
#include "s_log.h"
#include "s_selmet.h"
#include "sjis.h"
#include "tvxplat.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QTest>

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
