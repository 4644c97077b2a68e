// The variable picker and the expression builder on a real X display with a
// window manager: the property window opens beside the picker that showed
// it (its frame's left edge at the picker frame's right edge), the lists
// are filled once per opening whatever activations the window manager
// sends, and closing the picker closes the property window. Pictures:
// <build>/screenshots/pickers_varset.png and pickers_expres.png.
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

        formExpres->move(60, 120);
        formExpres->SetParam(P, 0, 100, 0, "a", "b + 1");
        script.Form([&](TformBase *) {
            QVERIFY(QTest::qWaitForWindowExposed(formExpres));
            QVERIFY(QTest::qWaitForWindowExposed(formVShow));
            QTRY_COMPARE(formVShow->frameGeometry().left(), formExpres->frameGeometry().right() + 1);
            QCOMPARE(formVShow->Cell(1, 0), std::string("a"));
            shot("pickers_expres.png");
            formExpres->BTN_okClick();
        });
        formExpres->ShowModal();
        QVERIFY(!formVShow->isVisible());
        std::string rv, ex;
        QCOMPARE(formExpres->GetResult(rv, ex), 0);
        QCOMPARE(ex, std::string("b + 1"));
    }
};

QTEST_MAIN(PickersScreenTest)
#include "pickers_screen_test.moc"
