// The search window on a real display with a window manager: owned by its
// scenario window, a transient for it, above it whatever the user clicks
// (in either style of the program's forms), on top, and closed with it.
// Picture: <build>/screenshots/owned-search.png.
#include "panel_fixture.h"
#include "screen_fixture.h"
#include "s_info.h"
#include "s_main.h"
#include "s_panel.h"
#include "s_sche3.h"
#include "s_search.h"
#include "sjis.h"

#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QTest>
#include <QWindow>

using namespace guitest;

namespace {

const char kProgram[] = "DEF_PU  main, \"p\", @error\n";

// The window a window is a transient for, as the window manager reads it;
// 0 when none.
unsigned long transientFor(QWidget *w) {
    const std::string out = RunProgram("xprop", {"-id", QString::number(WindowId(w)), "WM_TRANSIENT_FOR"});
    const size_t at = out.find("# 0x");
    return at == std::string::npos ? 0 : std::stoul(out.substr(at + 2), nullptr, 16);
}

// Framed by the window manager and past its opening.
bool framed(TformBase *w) {
    return WaitUntil([w] { return w->isVisible() && !w->Opening() && FrameNow(w) != w->geometry(); }, 10000);
}

}  // namespace

class OwnedScreenTest : public QObject {
    Q_OBJECT
    PanelHome env_;

private slots:
    void init() { env_.Init(); }
    void cleanup() { env_.Cleanup(); }

    // The panel clicked on its title bar, then ﾄｯﾌﾟへ in the scenario
    // window clicked, as a user does: each time the clicked window is
    // active and the search window still above its scenario window.
    void searchStaysAboveItsScenarioWindow() {
        DialogScript script;
        QVERIFY(env_.Start(script, PanelHome::LoopbackCommDef(FreePort())));
        TformPanel *p = env_.OpenPanel(0, env_.WriteProject("p", 0, kProgram));
        QVERIFY(p);
        QVERIFY(framed(p));
        const struct {
            const char *what;
            int style;
        } cases[] = {{"forms on top", fsStayOnTop}, {"forms normal", fsNormal}};
        for (const auto &c : cases) {
            if (formMain->FormStyleByte != c.style)
                formMain->menuTopClick();
            QCOMPARE(formMain->FormStyleByte, c.style);
            p->menuSeq2->trigger();
            QPointer<TformSendSche3> w = dynamic_cast<TformSendSche3 *>(formInfo->TestWindow(0, ToolKind::Scenario));
            QVERIFY2(w, c.what);
            QVERIFY2(framed(w), c.what);
            w->menuSearchClick();
            QPointer<TformSearch> s = dynamic_cast<TformSearch *>(formInfo->TestWindow(0, ToolKind::Search));
            QVERIFY2(s, c.what);
            QVERIFY2(framed(s), c.what);
            script.Button(mrOk);  // not in the empty table
            s->cbTxt->setEditText(FromSjis("語"));
            s->btnGoClick();
            QCOMPARE(transientFor(s), WindowId(w));
            QVERIFY2(KeptAbove(s), c.what);

            const QRect bar = FrameNow(p);
            const QPoint title(bar.left() + bar.width() / 3, bar.top() + (p->geometry().top() - bar.top()) / 2);
            const struct {
                const char *what;
                QWidget *window;
                QPoint at;
            } clicks[] = {{"the panel's title bar", p, title},
                          {"ﾄｯﾌﾟへ", w, w->btnTop->mapToGlobal(w->btnTop->rect().center())}};
            for (const auto &k : clicks) {
                const QString what = QString(c.what) + ", " + FromSjis(k.what) + " clicked";
                for (QWidget *over : {(QWidget *)w, (QWidget *)s})
                    QVERIFY2(over == k.window || !FrameNow(over).contains(k.at), qPrintable(what + ": covered"));
                ClickAt(k.at);
                QVERIFY2(WaitUntil([&] { return QGuiApplication::focusWindow() == k.window->windowHandle(); }, 5000),
                         qPrintable(what + ": not active"));
                QTest::qWait(800);
                QVERIFY2(Above(s, w), qPrintable(what + ": the search window is under its scenario window"));
            }
            if (c.style == fsStayOnTop)
                PanelHome::Shot({}, "owned-search.png");

            w->close();
            QVERIFY2(WaitUntil([&] { return !w && !s; }, 5000), c.what);
            QVERIFY(formInfo->TestWindow(0, ToolKind::Search) == nullptr);
        }
        QVERIFY(script.AllAnswered());
    }
};

QTEST_MAIN(OwnedScreenTest)
#include "owned_screen_test.moc"
