// A started program with run panels: the home folder's definition files,
// a communication definition, projects written into folders of their own
// and opened as the open action opens them, and pictures of windows.
#ifndef GUI_PANEL_FIXTURE_H
#define GUI_PANEL_FIXTURE_H

#include "gui_test_util.h"
#include "program_fixture.h"
#include "guimsg.h"
#include "s_autprj.h"
#include "s_info.h"
#include "s_main.h"
#include "s_panel.h"
#include "s_selmet.h"
#include "tvxplat.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QScreen>


#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace guitest {

// Host: waits for the link, S1F1 and its reply, then sends what the
// operator picks (WAIT_REQ mode 0), for ever.
inline const char *const kManualSendHost =
    "DEF_PU  main, \"host\", @error\n"
    "DEF_VAR st, INT32, 1, \"0\"\n"
    "DEF_VAR f, INT32, 1, \"0\"\n"
    "OPEN 1\n"
    "LABEL link\n"
    "CH_CHECK 1, st\n"
    "IF st, <>, 0\n"
    "  GOTO link\n"
    "ENDIF\n"
    "SEND 1, ARE_YOU_THERE\n"
    "RECEIVE 1, @rmsg\n"
    "LABEL manual\n"
    "WAIT_REQ 0, f, @smsg\n"
    "IF f, =, 1\n"
    "  SEND 1, @smsg\n"
    "ENDIF\n"
    "GOTO manual\n";

// Equipment: answers S1F1 with S1F2 and takes every other message.
inline const char *const kOnLineEquip =
    "DEF_PU  main, \"equipment\", @error\n"
    "DEF_VAR fn, INT32, 1, \"0\"\n"
    "OPEN 2\n"
    "LABEL loop\n"
    "RECEIVE 2, @rmsg\n"
    "GET_FUNCTION @rmsg, fn\n"
    "IF fn, =, 1\n"
    "  SEND 2, ON_LINE_DATA\n"
    "ENDIF\n"
    "GOTO loop\n";

const char *const kPanelMessages =
    "ARE_YOU_THERE S1F1 W\n\\\n"
    "ON_LINE_DATA S1F2 E\n<L\n>\n\\\n"
    "STATUS_REQ S1F3 W\n<L\n>\n\\\n"
    "STATUS_DATA S1F4 E\n<L\n>\n\\\n";

// Text with CR LF line ends.
inline std::string Crlf(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

inline std::vector<std::string> ListLines(QListWidget *lb) {
    std::vector<std::string> out;
    for (int i = 0; i < lb->count(); i++)
        out.push_back(ToSjis(lb->item(i)->text()));
    return out;
}

// The first line of a list holding part; -1 when none.
inline int LineWith(QListWidget *lb, const std::string &part) {
    const std::vector<std::string> lines = ListLines(lb);
    for (size_t i = 0; i < lines.size(); i++)
        if (lines[i].find(part) != std::string::npos)
            return (int)i;
    return -1;
}

inline bool HasLine(QListWidget *lb, const std::string &line) {
    for (const std::string &l : ListLines(lb))
        if (l == line)
            return true;
    return false;
}

class PanelHome {
public:
    ScratchDir *home = nullptr;

    // Before each test function: the home folder and the bridge.
    void Init() {
        home = new ScratchDir;
        BridgeInstall();
    }
    void Cleanup() {
        DestroyApplicationForms();
        BridgeUninstall();
        delete home;
        home = nullptr;
    }

    // The communication definition of a loopback HSMS link on a port
    // (FreePort): channel 1 listens, channel 2 connects. T6 and T7 are
    // given: unset they expire at once, and a busy machine then loses the
    // selection (and the first message sent on it).
    static std::string LoopbackCommDef(int port) {
        return "MAX_LENGTH = x20000\r\n"
               "START = 1\r\n  HSMS = PASSIVE\r\n  PORT = " + std::to_string(port) +
               "\r\n  DVID = 0001\r\n  T3 = 30\r\n  T6 = 50\r\n  T7 = 100\r\nEND\r\n"
               "START = 2\r\n  HSMS = ACTIVE\r\n  PORT = " + std::to_string(port) +
               "\r\n  SVRNAME = 127.0.0.1\r\n  DVID = 0001\r\n  T5 = 2\r\n  T6 = 50\r\n  T7 = 100\r\nEND\r\n";
    }

    // The program started on the home folder with commDef as "comm.def"
    // and a command line of args; the easy menu that start-up opens is
    // answered by easyMenu (it scripts the menu and what its choice
    // opens, and the boxes before it), else closed by its frame; before
    // runs once the home folder's files are written (to damage one).
    // False when start-up failed.
    bool Start(DialogScript &script, const std::string &commDef, const std::vector<std::string> &args = {},
               const std::function<void(DialogScript &)> &easyMenu = nullptr,
               const std::function<void()> &before = nullptr) {
        if (easyMenu)
            easyMenu(script);
        else
            script.Form([](TformBase *form) { form->close(); });
        UseShippedHome(*home);
        WriteFile(home->File("comm.def"), commDef);
        if (before)
            before();
        CreateAllForms(home->File("talvex"), args);
        QDir::setCurrent("/");
        formMain->show();
        bool started = WaitUntil([] { return formMain->SeqFile2 != nullptr || formMain->StartupFailed; }, 15000);
        script.asked.clear();  // the tests count the dialogs after start-up
        return started && formMain->StartupFailed == 0;
    }

    // The text of a project file naming <name>.msg and <name>.pro beside it.
    static std::string ProjectText(const std::string &name, int side, const std::string &mode = "AUTO") {
        return Crlf("$PROJ " + name + "\n$MODE " + mode + "\n$SIDE " + std::to_string(side) + "\n$CHNO 1\n$MSG_FILE " +
                    name + ".msg\n$PROG_FILE " + name + ".pro\n$END\n");
    }

    // A project in a folder of its own: project file, message file, one
    // program file (its line form without the head).
    std::string WriteProject(const std::string &name, int side, const std::string &program,
                             const std::string &mode = "AUTO", const std::string &messages = kPanelMessages) {
        QDir(QString::fromStdString(home->Path())).mkpath(QString::fromStdString(name));
        std::string dir = home->File(name) + "/";
        WriteFile(dir + name + ".msg", Crlf(messages));
        WriteFile(dir + name + ".pro", Crlf("<FMT-1>\n" + program));
        WriteFile(dir + name + ".prj", ProjectText(name, side, mode));
        return dir + name + ".prj";
    }

    // Two projects as made on Windows and copied into the folder
    // "ドキュメント" of the home folder: the folder and the files under their
    // UTF-8 names, the project files naming them in Shift-JIS, CR LF.
    // "テスト.prj" (side 0, hostProgram in "装置.pro", messages "テスト.msg");
    // "表示.prj" (side 1, equipProgram in "ソース.pro", messages "表示.msg"),
    // whose files stand as "表示.MSG" and "ソース.PRO": Windows found them
    // without regard to case. The folder's name in Shift-JIS.
    static std::string JapaneseProjectText(bool host) {
        return host ? "$PROJ テスト\r\n$MODE AUTO\r\n$SIDE 0\r\n$CHNO 1\r\n$MSG_FILE テスト.msg\r\n"
                      "$PROG_FILE 装置.pro\r\n$PU_NAME main\r\n$END"
                    : "$PROJ 表示\r\n$MODE AUTO\r\n$SIDE 1\r\n$CHNO 1\r\n$MSG_FILE 表示.msg\r\n"
                      "$PROG_FILE ソース.pro\r\n$PU_NAME main\r\n$END";
    }
    std::string WriteJapaneseProjects(const std::string &hostProgram, const std::string &equipProgram) {
        const std::string dir = JapaneseFolderOnDisk() + "/";
        QDir().mkpath(QString::fromStdString(dir));
        WriteFile(dir + u8"テスト.msg", Crlf(kPanelMessages));
        WriteFile(dir + u8"装置.pro", Crlf("<FMT-1>\n" + hostProgram));
        WriteFile(dir + u8"テスト.prj", JapaneseProjectText(true));
        WriteFile(dir + u8"表示.MSG", Crlf(kPanelMessages));
        WriteFile(dir + u8"ソース.PRO", Crlf("<FMT-1>\n" + equipProgram));
        WriteFile(dir + u8"表示.prj", JapaneseProjectText(false));
        return home->File("ドキュメント");
    }
    // The folder as the disk names it (UTF-8), and the names in it as bytes.
    std::string JapaneseFolderOnDisk() const { return home->File(u8"ドキュメント"); }
    std::set<std::string> NamesInJapaneseFolder() const {
        std::set<std::string> out;
        for (const auto &e : std::filesystem::directory_iterator(JapaneseFolderOnDisk()))
            out.insert(e.path().filename().string());
        return out;
    }
    // The folder holds exactly the names given; what it holds is printed
    // when not.
    bool JapaneseFolderHolds(const std::set<std::string> &want) const {
        const std::set<std::string> got = NamesInJapaneseFolder();
        if (got != want)
            for (const std::string &n : got)
                qWarning("in the folder: %s", n.c_str());
        return got == want;
    }

    // A shipped example project copied into examples/<name> of the home
    // folder; its project file.
    std::string CopyExample(const std::string &name) {
        QDir(QString::fromStdString(home->Path())).mkpath(QString::fromStdString("examples/" + name));
        std::string to = home->File("examples/" + name);
        QDir from(QString(TVX_SHIPPED "/examples/") + QString::fromStdString(name));
        for (const QString &f : from.entryList(QDir::Files))
            WriteFile(to + "/" + ToSjis(f), ReadFile(ToSjis(from.filePath(f))));
        return to + "/" + name + ".prj";
    }

    // As the open action does: a panel for the project id, its file name,
    // shown, then WM_FORM_SETUP.
    TformPanel *OpenPanel(int prj, const std::string &file) {
        int slot = formInfo->OpenPanel(prj);
        if (slot < 0)
            return nullptr;
        QPointer<TformPanel> p = dynamic_cast<TformPanel *>(formInfo->Panel(slot));
        p->PrjFileName = file;
        p->OpenerSlot = slot;
        p->show();
        plat_send(p->Handle(), WM_FORM_SETUP, (tvx_wparam)prj, 0);
        WaitServing(10);
        return p;
    }

    std::string LogText() const { return ReadFile(home->File("talvex.log")); }

    // A picture of the windows: the screen on a real display, else the
    // windows side by side, into <build>/screenshots.
    static void Shot(const std::vector<QWidget *> &windows, const char *name) {
        QTest::qWait(600);
        QDir().mkpath(TVX_BUILD_DIR "/screenshots");
        QString path = QString(TVX_BUILD_DIR "/screenshots/") + name;
        if (QGuiApplication::platformName() == "xcb") {
            QGuiApplication::primaryScreen()->grabWindow(0).save(path);
            return;
        }
        int w = 0, h = 0;
        for (QWidget *x : windows) {
            w += x->width();
            h = std::max(h, x->height());
        }
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter painter(&img);
        int at = 0;
        for (QWidget *x : windows) {
            painter.drawPixmap(at, 0, x->grab());
            at += x->width();
        }
        img.save(path);
    }
};

// The new project's names window of the wizard answered with 編集 after
// its channel choice is set to channel index (the index it showed first
// into *shown); true when the names were taken.
inline bool NewProjectByWizard(DialogScript &script, int channel, int *shown = nullptr) {
    script.Form([channel, shown](TformBase *) {
        if (shown)
            *shown = formAutoPrj->ComboBox1->currentIndex();
        formAutoPrj->ComboBox1->setCurrentIndex(channel);
        formAutoPrj->BTN_okClick();
    });
    TNewProjectNames names;
    names.Project = "n";
    names.MainProg = "m";
    names.RecvProg = "r";
    return AskNewProjectNames(0, names);
}

}  // namespace guitest

#endif
