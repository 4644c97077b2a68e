// The program as a user starts it, on a real (virtual) X display: the main
// window bar and the log window appear, the start-up lines reach
// "talvex.log", and a second instance in the same folder logs into a
// numbered file. Start-up ends with the easy menu open, at the screen's
// left edge below the bar. The screenshot lands in
// <build>/screenshots/startup.png.
// The about box is drawn first, on its own: <build>/screenshots/about.png.
#include "screen_fixture.h"
#include "s_about.h"

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <set>

using namespace guitest;

namespace {

const char *kDefs[] = {"constant.txt", "property.txt", "variable.txt", "msgvar.txt", "command.txt", "pulib.prl"};

bool fileHas(const std::string &path, const std::string &part) {
    return ReadFile(path).find(part) != std::string::npos;
}

}  // namespace

class ScreenTest : public QObject {
    Q_OBJECT
    QTemporaryDir home_;
    QProcess first_, second_;

    std::string file(const std::string &name) { return home_.path().toStdString() + "/" + name; }

    void start(QProcess &p) {
        p.setWorkingDirectory(home_.path());
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start("./talvex", {});
        QVERIFY(p.waitForStarted(10000));
    }

    // The window whose title starts with title, as xwininfo lists it
    // ("0xID "title": ... WxH+x+y  +X+Y"): its id, its client area on the
    // screen and the client's place in the frame. An empty id when none.
    struct Listed {
        QString id;
        QRect client;
        QPoint in_frame;
    };
    Listed listed(const char *title) {
        const QString tree = QString::fromUtf8(RunProgram("xwininfo", {"-root", "-tree"}).c_str());
        QRegularExpression re("(0x[0-9a-f]+) \"" + QRegularExpression::escape(QString::fromUtf8(title)) +
                              "[^\"]*\".*\\s(\\d+)x(\\d+)([+-]\\d+)([+-]\\d+)\\s+([+-]\\d+)([+-]\\d+)");
        for (const QString &line : tree.split('\n')) {
            QRegularExpressionMatch m = re.match(line);
            if (m.hasMatch())
                return {m.captured(1),
                        QRect(m.captured(6).toInt(), m.captured(7).toInt(), m.captured(2).toInt(), m.captured(3).toInt()),
                        QPoint(m.captured(4).toInt(), m.captured(5).toInt())};
        }
        return {};
    }

    // Top left of the window manager's frame around the window: the
    // client's place on the screen less its place in the frame.
    QPoint frameTopLeft(const char *title) {
        const Listed w = listed(title);
        return w.id.isEmpty() ? QPoint(-9999, -9999) : w.client.topLeft() - w.in_frame;
    }

    // The first row below the window manager's frame around the window:
    // below its client, the frame's bottom border (_NET_FRAME_EXTENTS:
    // left, right, top, bottom).
    int frameBottom(const char *title) {
        const Listed w = listed(title);
        if (w.id.isEmpty())
            return -9999;
        const QString extents = QString::fromUtf8(RunProgram("xprop", {"-id", w.id, "_NET_FRAME_EXTENTS"}).c_str());
        const QStringList borders = extents.section('=', 1).split(',');
        return borders.size() == 4 ? w.client.bottom() + 1 + borders[3].trimmed().toInt() : -9999;
    }

private slots:
    void initTestCase() {
        QVERIFY(qgetenv("DISPLAY").size() > 0);
        for (const char *d : kDefs)
            WriteFile(file(d), ReadFile(std::string(TVX_FIXTURES) + "/prog/" + d));
        WriteFile(file("comm.def"), "MAX_LENGTH = x20000\r\nSTART = 1\r\n  HSMS = PASSIVE\r\n  PORT = 5000\r\nEND\r\n");
        QVERIFY(QFile::link(TVX_BUILD_DIR "/gui/talvex", home_.path() + "/talvex"));
    }
    void cleanupTestCase() {
        for (QProcess *p : {&second_, &first_}) {
            if (p->state() == QProcess::NotRunning)
                continue;
            p->kill();
            p->waitForFinished(5000);
        }
    }

    // The about box, centred on the screen, with every line filled.
    void aboutBoxIsDrawn() {
        TAboutBox *box = nullptr;
        CreateForm(box);
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box));
        QTest::qWait(800);  // the window manager's frame
        QRect frame = box->frameGeometry();
        QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(),
                                                                    frame.height());
        QDir().mkpath(TVX_BUILD_DIR "/screenshots");
        QVERIFY(shot.save(TVX_BUILD_DIR "/screenshots/about.png"));
        QRect screen = QGuiApplication::primaryScreen()->geometry();
        QVERIFY(qAbs(box->geometry().center().x() - screen.center().x()) < 40);
        for (QLabel *l : {box->Lab_Exe, box->Lab_Core, box->Lab_Exec, box->Lab_Comm, box->OS, box->PhysMem})
            QVERIFY2(!l->text().contains("not found") && l->text().size() > 12, qPrintable(l->text()));
        // Text was drawn: the label area holds more than a couple of colours.
        QImage img = box->grab().toImage();
        std::set<QRgb> colours;
        for (int y = 0; y < img.height(); y += 2)
            for (int x = 0; x < img.width(); x += 2)
                colours.insert(img.pixel(x, y));
        QVERIFY(colours.size() > 8);
        delete box;
    }

    void firstInstanceShowsBothWindows() {
        start(first_);
        QVERIFY(WaitUntil([this] { return fileHas(file("talvex.log"), "    log file name = talvex.log"); }, 20000));
        std::vector<std::string> lines = ReadLines(file("talvex.log"));
        std::vector<std::string> wanted = {"    MAX_MSG_SIZE  = 131072 bytes",
                                           "    home directory = " + home_.path().toStdString(),
                                           "    log file name = talvex.log"};
        size_t at = 0;
        for (const std::string &l : lines)
            if (at < wanted.size() && l.find(wanted[at]) != std::string::npos)
                at++;
        QCOMPARE(at, wanted.size());
        QTest::qWait(1500);  // let both windows paint

        QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
        QDir().mkpath(TVX_BUILD_DIR "/screenshots");
        QVERIFY(shot.save(TVX_BUILD_DIR "/screenshots/startup.png"));
        // The log window (left 614, top 72) shows a drawn window, not bare screen.
        QImage img = shot.toImage();
        std::set<QRgb> colours;
        for (int y = 60; y < 300; y += 3)
            for (int x = 600; x < 1020; x += 3)
                colours.insert(img.pixel(x, y));
        QVERIFY(colours.size() > 8);
        // The easy menu (top left) is drawn too: its items and buttons.
        colours.clear();
        for (int y = 60; y < 700; y += 3)
            for (int x = 10; x < 460; x += 3)
                colours.insert(img.pixel(x, y));
        QVERIFY(colours.size() > 8);
        // Its frame, title bar included, starts at the screen's left edge,
        // just below the bar's frame.
        QPoint frame = frameTopLeft("TALVEX  SECS/HSMS");
        QCOMPARE(frame, QPoint(0, frameBottom(" TALVEX SECS/HSMS")));
    }

    void secondInstanceUsesANumberedLog() {
        // The first instance removed "log_no.txt": numbering starts at 1.
        QVERIFY(!QFile::exists(home_.path() + "/log_no.txt"));
        start(second_);
        QVERIFY(WaitUntil([this] { return fileHas(file("talvex.log1"), "    log file name = talvex.log1"); }, 20000));
        QCOMPARE(ReadLines(file("log_no.txt")), std::vector<std::string>{"2"});
        QVERIFY(!fileHas(file("talvex.log"), "talvex.log1"));
        QCOMPARE(first_.state(), QProcess::Running);
    }
};

QTEST_MAIN(ScreenTest)
#include "screen_test.moc"
