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

using namespace guitest;

namespace {

void shot(const char *name) {
    QTest::qWait(400);
    QDir().mkpath(TVX_BUILD_DIR "/screenshots");
    QGuiApplication::primaryScreen()->grabWindow(0).save(QString(TVX_BUILD_DIR "/screenshots/") + name);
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
            QTRY_COMPARE(formVShow->frameGeometry().left(), formVarSet->frameGeometry().right() + 1);
            QCOMPARE(formVShow->frameGeometry().top(), formVarSet->frameGeometry().top());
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
                if (at.beside) {
                    QTRY_COMPARE(formVShow->frameGeometry().left(), beside);
                } else {
                    QTRY_COMPARE(formVShow->frameGeometry().right(), area.right());
                    QVERIFY(formVShow->frameGeometry().left() < beside);
                }
                QVERIFY(area.contains(formVShow->frameGeometry()));
                QCOMPARE(formVShow->frameGeometry().top(), formExpres->frameGeometry().top());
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
