// The operation console of a running project on a real (virtual) X
// display: a program unit lays out a label, a button, a blinking lamp and
// an edit box, is refused a second object at a taken position, waits for
// the button and reads the edit box. The picture lands in
// <build>/screenshots/console.png.
#include "gui_test_util.h"
#include "panel_fixture.h"
#include "s_consol.h"
#include "tvxexec.h"

#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <unistd.h>

#include <set>

using namespace guitest;

namespace {

const char *kConsoleProgram =
    "DEF_PU  main, \"con\", @error\n"
    "DEF_VAR b, INT32, 1, \"0\"\n"
    "DEF_VAR t, STRING, 2048, \"\"\n"
    "DEF_VAR n, INT32, 1, \"0\"\n"
    "OPEN_CON \"操作盤テスト\", 3\n"
    "MAKE_LABEL 1, \"ラベル\", 0, 15790320, 128, 0\n"
    "MAKE_BTN 2, \"押す\", 5, 14729376, 0, 1\n"
    "MAKE_LAMP 3, \"ランプ\", 4, 65280, 0, 0\n"
    "MAKE_TEXT 4, \"\", 8, 16777215, 0, 2\n"
    "CONTROL_OBJ 1, 3, 2\n"
    "MAKE_LAMP 9, \"dup\", 5, 0, 0, 0\n"
    "GET_BTN b\n"
    "GET_TEXT 4, t\n"
    "STR_LENGTH n, t\n"
    "OUT_LOG \"b=%d n=%d\", \"b, n\"\n";

}  // namespace

class ConsoleScreenTest : public QObject {
    Q_OBJECT
    PanelHome env_;

private slots:
    void init() { env_.Init(); }
    void cleanup() { env_.Cleanup(); }

    void consoleSession() {
        QVERIFY(qgetenv("DISPLAY").size() > 0);
        DialogScript script;
        QVERIFY(env_.Start(script, "MAX_LENGTH = x20000\r\nSTART = 1\r\n  HSMS = PASSIVE\r\n  PORT = " +
                                       std::to_string(20000 + getpid() % 20000) + "\r\nEND\r\n"));
        TformPanel *p = env_.OpenPanel(0, env_.WriteProject("con", 0, kConsoleProgram));
        QVERIFY(p);
        script.Button(mrOk);  // the second object at 5
        p->menuRunClick();
        TformConsole *c = formConsole;
        QVERIFY(WaitUntil([&] { return c->WaitPending(); }, 10000));
        QCOMPARE(script.Messages(), std::vector<std::string>{"Obj already at 5 pos"});
        QCOMPARE(c->Caption(), std::string("操作盤テスト"));
        QTRY_COMPARE(c->height(), 82);  // the window manager answers a resize later
        QCOMPARE(c->Objs[5].control->geometry(), QRect(72, 28, 134, 24));
        QCOMPARE(c->Objs[0].control->geometry(), QRect(2, 10, 64, 16));
        QCOMPARE(c->Objs[4].mode, 2);
        std::string two;
        for (int i = 0; i < 1000; i++)
            two += "あ";
        QLineEdit *edit = qobject_cast<QLineEdit *>(c->Objs[8].control);
        QVERIFY(edit);
        edit->setText(FromSjis(two));
        edit->setCursorPosition(0);

        // The lamp blinks between its colours A and B every 500 ms.
        QTest::qWait(800);
        QDir().mkpath(TVX_BUILD_DIR "/screenshots");
        QImage one = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        QVERIFY(one.save(TVX_BUILD_DIR "/screenshots/console.png"));
        QPoint inside = c->Objs[4].control->mapToGlobal(QPoint(3, 3));
        std::set<QRgb> lampColours;
        for (int i = 0; i < 10; i++) {
            lampColours.insert(QGuiApplication::primaryScreen()->grabWindow(0).toImage().pixel(inside) & 0xFFFFFF);
            QTest::qWait(150);
        }
        QCOMPARE(lampColours, (std::set<QRgb>{0x000000, 0x00FF00}));
        // The button is drawn in its colour A (0x00E0C0A0: blue E0, green C0, red A0).
        QRect btn(c->Objs[5].control->mapToGlobal(QPoint(0, 0)), c->Objs[5].control->size());
        QCOMPARE(QColor(one.pixel(btn.topLeft() + QPoint(6, 4))), QColor(0xA0, 0xC0, 0xE0));

        QTest::mouseClick(c->Objs[5].control, Qt::LeftButton);
        QVERIFY(WaitUntil([&] { return env_.LogText().find("**[LOG] : b=") != std::string::npos; }, 5000));
        std::string log = env_.LogText();
        QVERIFY2(log.find("**[LOG] : b=2 n=1022") != std::string::npos, log.c_str());
        QVERIFY(WaitUntil([&] { return p->StopPending == 0 && p->BTN_run->isEnabled(); }, 5000));
    }
};

QTEST_MAIN(ConsoleScreenTest)
#include "console_screen_test.moc"
