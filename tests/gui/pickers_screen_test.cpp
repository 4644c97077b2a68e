// The variable picker and the expression builder on a real X display with a
// window manager: the property window opens beside the picker that showed
// it (its frame's left edge at the picker frame's right edge, or as far
// right as keeps its frame on the screen), the lists
// are filled once per opening whatever activations the window manager
// sends, and closing the picker closes the property window. Pictures:
// <build>/screenshots/pickers_varset.png, pickers_expres.png and
// pickers_expres_right.png.
#include "picker_fixture.h"
#include "s_editors.h"
#include "s_expres.h"
#include "s_varset.h"
#include "s_vshow.h"

#include <QDir>
#include <QGuiApplication>
#include <QListWidget>
#include <QScreen>
#include <QTest>

#include <functional>

using namespace guitest;

namespace {

void shot(const char *name) {
    QTest::qWait(400);
    QDir().mkpath(TVX_BUILD_DIR "/screenshots");
    QGuiApplication::primaryScreen()->grabWindow(0).save(QString(TVX_BUILD_DIR "/screenshots/") + name);
}

// Waits until the window manager has framed the window and the form has put
// its frame's top left corner at at() (looked at again each time: the
// frame's size is known once framed). A window just shown is framed where
// its client area was asked and is placed a moment later.
bool frameComesTo(QWidget *w, const std::function<QPoint()> &at) {
    return WaitUntil([&] { return w->frameGeometry() != w->geometry() && w->frameGeometry().topLeft() == at(); },
                     5000);
}

int row(QListWidget *lb, const char *text) {
    for (int i = 0; i < lb->count(); i++)
        if (ToSjis(lb->item(i)->text()) == text)
            return i;
    return -1;
}

}  // namespace

class PickersScreenTest : public QObject {
    Q_OBJECT
    ScratchDir *home_ = nullptr;

private slots:
    void initTestCase() {
        home_ = new ScratchDir;
        BridgeInstall();
        const std::string failed = LoadPickerProject(*home_);
        QVERIFY2(failed.empty(), failed.c_str());
        CreateEditorForms();
    }

    void cleanupTestCase() {
        DestroyEditorForms();
        API_FreeAllInfo();
        BridgeUninstall();
        delete home_;
    }

    void propertyWindowBesideItsPicker() {
        DialogScript script;
        formVarSet->move(120, 160);
        formVarSet->SetParam(P, 0, "", 100);
        script.Form([&](TformBase *) {
            QVERIFY(QTest::qWaitForWindowExposed(formVarSet));
            formVarSet->LB1->addItem("marker");
            formVarSet->activateWindow();
            QTest::qWait(300);
            QVERIFY(row(formVarSet->LB1, "marker") >= 0);  // no second fill while open
            formVarSet->LB1->setCurrentRow(row(formVarSet->LB1, "names"));
            formVarSet->ListClick(0);
            QVERIFY(QTest::qWaitForWindowExposed(formVShow));
            const auto besideVarSet = [] {
                return QPoint(formVarSet->frameGeometry().right() + 1, formVarSet->frameGeometry().top());
            };
            frameComesTo(formVShow, besideVarSet);
            QCOMPARE(formVShow->frameGeometry().topLeft(), besideVarSet());
            QCOMPARE(formVShow->Cell(1, 0), std::string("names"));
            shot("pickers_varset.png");
            formVarSet->BTN_cancelClick();
        });
        formVarSet->ShowModal();
        QVERIFY(!formVShow->isVisible());

        // The builder at the left, and with 100 pixels to the screen's
        // right edge: there the property window goes left of where it is
        // asked, just as far as keeps its frame whole on the screen.
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        struct {
            int room;  // to the right of the builder; -1: the builder at 60
            bool beside;
            const char *shot;
        } places[] = {{-1, true, "pickers_expres.png"}, {100, false, "pickers_expres_right.png"}};
        for (const auto &at : places) {
            // The builder's frame width is known once it has been shown.
            formExpres->move(at.room < 0 ? 60 : area.right() + 1 - formExpres->frameGeometry().width() - at.room, 120);
            formExpres->SetParam(P, 0, 100, 0, "a", "b + 1");
            script.Form([&](TformBase *) {
                QVERIFY(QTest::qWaitForWindowExposed(formExpres));
                QVERIFY(QTest::qWaitForWindowExposed(formVShow));
                const int beside = formExpres->frameGeometry().right() + 1;
                const auto place = [&] {
                    const int left = at.beside ? beside : area.right() + 1 - formVShow->frameGeometry().width();
                    return QPoint(left, formExpres->frameGeometry().top());
                };
                frameComesTo(formVShow, place);
                QCOMPARE(formVShow->frameGeometry().topLeft(), place());
                if (!at.beside) {
                    QCOMPARE(formVShow->frameGeometry().right(), area.right());
                    QVERIFY(formVShow->frameGeometry().left() < beside);
                }
                QVERIFY(area.contains(formVShow->frameGeometry()));
                QCOMPARE(formVShow->Cell(1, 0), std::string("a"));
                shot(at.shot);
                formExpres->BTN_okClick();
            });
            formExpres->ShowModal();
            QVERIFY(!formVShow->isVisible());
            std::string rv, ex;
            QCOMPARE(formExpres->GetResult(rv, ex), 0);
            QCOMPARE(ex, std::string("b + 1"));
        }
    }
};

QTEST_MAIN(PickersScreenTest)
#include "pickers_screen_test.moc"
