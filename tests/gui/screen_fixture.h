// Pieces of the tests on a real X display with a window manager: the
// window manager's stacking order, real clicks and keys through xdotool,
// and a watcher that answers the next message box as a user does.
#ifndef GUI_SCREEN_FIXTURE_H
#define GUI_SCREEN_FIXTURE_H

#include "panel_fixture.h"

#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <string>

namespace guitest {

// The standard output of a program run to its end. A program that is not
// installed, hangs or fails fails the test, named (tools/setup.sh installs
// every one the tests start).
inline std::string RunProgram(const QString &program, const QStringList &args) {
    QProcess p;
    // Window names come in UTF-8 whatever the user's locale (in the C
    // locale xwininfo leaves out a name it cannot print).
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C.UTF-8");
    p.setProcessEnvironment(env);
    p.start(program, args);
    QString fault;
    if (!p.waitForStarted(10000))
        fault = program + " could not be started (" + p.errorString() + "): is it installed? tools/setup.sh installs it";
    else if (!p.waitForFinished(10000))
        fault = program + " " + args.join(' ') + " did not finish";
    else if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        fault = program + " " + args.join(' ') + " failed (" + QString::number(p.exitCode()) +
                "): " + QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    if (!fault.isEmpty()) {
        QTest::qFail(qPrintable(fault), __FILE__, __LINE__);
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(1000);
        }
        return std::string();
    }
    return p.readAllStandardOutput().toStdString();
}

// The last window of the window manager's stacking order (the topmost).
inline unsigned long TopWindow() {
    std::string out = RunProgram("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
    size_t at = out.rfind("0x");
    return at == std::string::npos ? 0 : std::stoul(out.substr(at), nullptr, 16);
}

// The X window of a top-level widget, as the window manager lists it.
inline unsigned long WindowId(QWidget *w) { return (unsigned long)w->windowHandle()->winId(); }

// The window manager keeps the window above the normal ones (stay on top).
inline bool KeptAbove(QWidget *w) {
    return RunProgram("xprop", {"-id", QString::number(WindowId(w)), "_NET_WM_STATE"}).find("_NET_WM_STATE_ABOVE") !=
           std::string::npos;
}

// Where a window stands in the window manager's stacking order (0 at the
// bottom), -1 when it is not listed.
inline int StackPlace(QWidget *w) {
    std::string out = RunProgram("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
    unsigned long id = WindowId(w);
    int place = 0;
    for (size_t at = out.find("0x"); at != std::string::npos; at = out.find("0x", at + 2), place++)
        if (std::stoul(out.substr(at), nullptr, 16) == id)
            return place;
    return -1;
}

// upper stands above lower in the window manager's stacking order.
inline bool Above(QWidget *upper, QWidget *lower) {
    int u = StackPlace(upper), l = StackPlace(lower);
    return u >= 0 && l >= 0 && u > l;
}

inline void ClickAt(const QPoint &global) {
    RunProgram("xdotool", {"mousemove", "--sync", QString::number(global.x()), QString::number(global.y()), "click", "1"});
}

// A key pressed on the real keyboard, to whichever window has the focus.
inline void PressKey(const char *key) { RunProgram("xdotool", {"key", key}); }

// Watches for the next message box of the program while the test runs the
// action that shows it; once the box has been up for a moment, it notes
// whether the box is the window manager's top window, takes the screen's
// picture and presses Enter on the real keyboard. Before the box, steps
// may drive other windows (each step runs once its condition holds).
class BoxWatcher : public QObject {
public:
    struct Step {
        std::function<bool()> ready;
        std::function<void()> act;
    };
    explicit BoxWatcher(const char *shot) : shot_(shot) {}

    void AddStep(std::function<bool()> ready, std::function<void()> act) { steps_.push_back({ready, act}); }

    // Starts watching; the action shows the box (and may wait in it).
    void Run(const std::function<void()> &action) {
        QTimer poll;
        poll.setInterval(100);
        connect(&poll, &QTimer::timeout, this, [this, &poll] {
            if (next_ < steps_.size()) {
                if (steps_[next_].ready()) {
                    Step s = steps_[next_++];
                    s.act();
                }
                return;
            }
            QMessageBox *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || ++seen_ < 5)
                return;
            poll.stop();
            text = box->text();
            frame = box->frameGeometry();
            box_id = WindowId(box);
            top_id = TopWindow();
            PanelHome::Shot({}, shot_);
            PressKey("Return");
            pressed = true;
        });
        // A window that never comes must not hang the test: give up and
        // close what is modal.
        QTimer deadline;
        deadline.setInterval(20000);
        connect(&deadline, &QTimer::timeout, this, [] {
            if (QWidget *w = QApplication::activeModalWidget())
                w->close();
        });
        poll.start();
        deadline.start();
        action();
        poll.stop();
    }

    QString text;
    QRect frame;  // the box's frame when it was answered
    unsigned long box_id = 0, top_id = 0;
    bool pressed = false;

private:
    const char *shot_;
    std::vector<Step> steps_;
    size_t next_ = 0;
    int seen_ = 0;
};

}  // namespace guitest

#endif
