// What the tests of a run panel's sequence and scenario windows share: a
// pick in the item tree, and the save question a changed table asks as its
// window closes.
#ifndef GUI_TOOL_FIXTURE_H
#define GUI_TOOL_FIXTURE_H

#include "gui_test_util.h"
#include "s_mtrset.h"

#include <QPointer>
#include <QTreeWidget>

#include <functional>
#include <string>
#include <vector>

namespace guitest {

// Picks the item at pos of the item tree that is open; the tree closes.
inline void PickTreeItem(int pos) {
    TformMsgTreeSet *t = formMsgTreeSet;
    QVERIFY(t && t->isVisible());
    QTreeWidgetItem *n = t->NodeAt(pos);
    QVERIFY(n);
    t->TV->setCurrentItem(n);
    t->TVClick();
    t->TVDblClick();
    QVERIFY(!t->isVisible());
}

const char *const kSaveQuestion = "ｼｰｹﾝｽが変更されています。\n保存しますか？";

// An answer to the save question.
struct CloseAnswer {
    const char *name;
    int button;
    bool saveChosen;  // Yes: the save dialog answered with a file (else cancelled)
    bool staysOpen;
};

const CloseAnswer kCloseAnswers[] = {
    {"yes", mrYes, true, false},
    {"yes, save cancelled", mrYes, false, true},
    {"no", mrNo, false, false},
    {"cancel", mrCancel, false, true},
};

// A change to row 1 of a freshly opened window with a table: its name,
// the change, and row 1 afterwards.
template <class W>
struct TableChange {
    const char *name;
    std::function<void(W *)> change;
    std::vector<std::string> after;
};

// "閉じる" on an untitled window whose table changed to row (its row 1, the
// only one): the save question comes, titled with the window's caption, and
// is answered as a says. Saved, file holds row alone (cells joined by ",");
// else nothing is written. A window that stays open still shows row (shown
// gives its row 1) and is then closed with No.
inline void CloseAnswering(DialogScript &script, TformBase *w, const CloseAnswer &a, const std::string &file,
                           const std::vector<std::string> &row,
                           const std::function<std::vector<std::string>()> &shown) {
    const std::string caption = w->Caption();
    QPointer<TformBase> alive = w;
    const size_t seen = script.asked.size();
    script.Button(a.button);
    if (a.button == mrYes)
        script.File(DialogRequest::SaveFile, a.saveChosen ? file : "");
    w->close();
    WaitServing(20);
    QVERIFY(script.AllAnswered());
    QVERIFY(script.asked.size() > seen);
    const DialogRequest &q = script.asked[seen];
    QCOMPARE(q.kind, DialogRequest::Message);
    QCOMPARE(q.text, std::string(kSaveQuestion));
    QCOMPARE(q.caption, caption);
    QCOMPARE(q.buttons, (int)mbYesNoCancel);
    QCOMPARE(alive.isNull(), !a.staysOpen);
    std::string line = row.at(0);
    for (size_t c = 1; c < row.size(); c++)
        line += "," + row[c];
    if (a.saveChosen)
        QCOMPARE(ReadLines(file), std::vector<std::string>{line});
    else
        QVERIFY(!plat_file_exists(file.c_str()));
    if (a.staysOpen) {
        QCOMPARE(shown(), row);
        script.Button(mrNo);
        alive->close();
        WaitServing(20);
        QVERIFY(alive.isNull());
    }
}

// Each change, in a window open gives, with each answer of kCloseAnswers;
// file gives the n-th file to save to, row1 a window's row 1.
template <class W>
void CloseAfterEachChange(DialogScript &script, const std::function<W *()> &open,
                          const std::vector<TableChange<W>> &changes, const std::function<std::string(int)> &file,
                          const std::function<std::vector<std::string>(W *)> &row1) {
    int n = 0;
    for (const TableChange<W> &c : changes) {
        for (const CloseAnswer &a : kCloseAnswers) {
            const std::string what = std::string(c.name) + ", " + a.name;
            W *w = open();
            QVERIFY2(w, what.c_str());
            c.change(w);
            QVERIFY2(script.AllAnswered(), what.c_str());
            QVERIFY2(row1(w) == c.after, what.c_str());
            CloseAnswering(script, w, a, file(n++), c.after, [&] { return row1(w); });
            QVERIFY2(!QTest::currentTestFailed(), what.c_str());
        }
    }
}

}  // namespace guitest

#endif
