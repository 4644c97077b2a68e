// What the tests of a run panel's sequence and scenario windows share: a
// pick in the item tree, and the save question a changed table asks as its
// window closes or before a file or a reset replaces it.
#ifndef GUI_TOOL_FIXTURE_H
#define GUI_TOOL_FIXTURE_H

#include "fifo_guard.h"
#include "gui_test_util.h"
#include "s_hist.h"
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
const char *const kAgingSaveQuestion = "連続送信の設定が変更されています。\n保存しますか？";

// The cells of a row as a file line holds them.
inline std::string JoinedCells(const std::vector<std::string> &row) {
    std::string line = row.at(0);
    for (size_t c = 1; c < row.size(); c++)
        line += "," + row[c];
    return line;
}

// file in a folder that does not exist beside it: a save there fails.
inline std::string UnwritableTwin(const std::string &file) {
    const size_t slash = file.rfind('/');
    return file.substr(0, slash + 1) + "no such folder" + file.substr(slash);
}

// Picks path in the history picker that is open.
inline void PickHistoryEntry(TformBase *f, const std::string &path) {
    TformHist *h = dynamic_cast<TformHist *>(f);
    QVERIFY(h);
    for (int i = 0; i < h->ListBox1->count(); i++)
        if (ToSjis(h->ListBox1->item(i)->text()) == path) {
            h->ListBox1->setCurrentRow(i);
            h->BTN__okClick();
            return;
        }
    h->BTN_cancelClick();
    QFAIL((path + " not in the history").c_str());
}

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
    if (a.saveChosen)
        QCOMPARE(ReadLines(file), std::vector<std::string>{JoinedCells(row)});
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

// "閉じる" -> Yes on an untitled changed window, its save going into a
// folder that does not exist: the box names the file and the window stays
// untitled with its rows; asked again, Yes brings the save dialog again
// (cancelled), and No closes it.
template <class W>
void CloseAfterFailedSave(DialogScript &script, W *w, const std::string &file,
                          const std::function<std::vector<std::string>(W *)> &row1) {
    QPointer<W> alive = w;
    const std::vector<std::string> row = row1(w);
    const std::string bad = UnwritableTwin(file);
    script.Button(mrYes);
    script.File(DialogRequest::SaveFile, bad);
    script.Button(mrOk);
    w->close();
    WaitServing(20);
    QVERIFY(script.AllAnswered());
    QVERIFY(alive);
    QCOMPARE(script.Messages().back(), SaveFailedBox(bad, kNoFolderReason));
    QCOMPARE(w->Doc->Name(), std::string());
    QCOMPARE(row1(w), row);
    const size_t seen = script.asked.size();
    script.Button(mrYes);
    script.File(DialogRequest::SaveFile, "");
    w->close();
    WaitServing(20);
    QVERIFY(script.AllAnswered());
    QVERIFY(alive);
    QCOMPARE(script.asked.size(), seen + 2);
    QCOMPARE(script.asked[seen + 1].kind, DialogRequest::SaveFile);
    script.Button(mrNo);
    w->close();
    WaitServing(20);
    QVERIFY(alive.isNull());
    QVERIFY(!plat_file_exists(bad.c_str()));
}

// What may take a changed table's place: "開く", "開きなおす" (from the
// history) and "ﾘｾｯﾄ" (after its own question "すべて削除していいですか？").
enum class Replacing { Open, Reopen, Reset };

// Where the save of a Yes goes: written, refused (a folder that does not
// exist; its box answered), or its dialog cancelled.
enum class SaveGoes { Nowhere, Written, Fails, Cancelled };

struct ReplaceAnswer {
    const char *name;
    int button;
    SaveGoes save;
    bool replaced;  // the table is replaced; else it stays as it was
};

const ReplaceAnswer kReplaceAnswers[] = {
    {"yes", mrYes, SaveGoes::Written, true},
    {"yes, save fails", mrYes, SaveGoes::Fails, false},
    {"yes, save cancelled", mrYes, SaveGoes::Cancelled, false},
    {"no", mrNo, SaveGoes::Nowhere, true},
    {"cancel", mrCancel, SaveGoes::Nowhere, false},
};

// Each way of replacing with each answer, in a fresh untitled window (open)
// whose row 1 change changed: the save question comes first, titled with
// the window's caption, before any file is picked. Replaced, row 1 is
// other's (a file whose row 1 reads otherRow) or empty after a reset; else
// rows, name and the modified flag stay and nothing else is asked. file
// gives the n-th file to save to.
template <class W>
void ReplaceAfterChange(DialogScript &script, const std::function<W *()> &open,
                        const std::function<void(W *)> &change,
                        const std::function<std::vector<std::string>(W *)> &row1, const std::string &other,
                        const std::vector<std::string> &otherRow, const std::function<std::string(int)> &file) {
    const struct {
        const char *name;
        Replacing via;
    } vias[] = {{"open", Replacing::Open}, {"reopen", Replacing::Reopen}, {"reset", Replacing::Reset}};
    int n = 0;
    for (const auto &v : vias) {
        for (const ReplaceAnswer &a : kReplaceAnswers) {
            const std::string what = std::string(v.name) + ", " + a.name;
            const std::string saved = file(n++);
            W *w = open();
            QVERIFY2(w, what.c_str());
            QPointer<W> alive = w;
            change(w);
            const std::vector<std::string> changed = row1(w);
            QVERIFY2(w->Doc->Modified && changed != otherRow, what.c_str());
            if (v.via == Replacing::Reopen)
                w->Doc->AddHistory(other);
            const std::string caption = w->Caption();
            const size_t seen = script.asked.size();

            if (v.via == Replacing::Reset)
                script.Button(mrYes);
            script.Button(a.button);
            if (a.save == SaveGoes::Written)
                script.File(DialogRequest::SaveFile, saved);
            else if (a.save == SaveGoes::Fails) {
                script.File(DialogRequest::SaveFile, UnwritableTwin(saved));
                script.Button(mrOk);
            } else if (a.save == SaveGoes::Cancelled)
                script.File(DialogRequest::SaveFile, "");
            if (a.replaced && v.via == Replacing::Open)
                script.File(DialogRequest::OpenFile, other);
            if (a.replaced && v.via == Replacing::Reopen)
                script.Form([other](TformBase *f) { PickHistoryEntry(f, other); });
            if (v.via == Replacing::Open)
                w->menuOpenClick();
            else if (v.via == Replacing::Reopen)
                w->menuReopenClick();
            else
                w->BTN_resetClick();
            WaitServing(10);
            QVERIFY2(script.AllAnswered(), what.c_str());

            const size_t at = seen + (v.via == Replacing::Reset ? 1 : 0);
            QVERIFY2(script.asked.size() > at, what.c_str());
            const DialogRequest &q = script.asked[at];
            QCOMPARE(q.kind, DialogRequest::Message);
            QCOMPARE(q.text, std::string(kSaveQuestion));
            QCOMPARE(q.caption, caption);
            QCOMPARE(q.buttons, (int)mbYesNoCancel);
            if (a.save == SaveGoes::Written)
                QCOMPARE(ReadLines(saved), std::vector<std::string>{JoinedCells(changed)});
            else
                QVERIFY2(!plat_file_exists(saved.c_str()), what.c_str());
            if (a.save == SaveGoes::Fails)
                QCOMPARE(script.Messages().back(), SaveFailedBox(UnwritableTwin(saved), kNoFolderReason));

            if (a.replaced) {
                QCOMPARE(row1(w), v.via == Replacing::Reset ? std::vector<std::string>(changed.size()) : otherRow);
                if (v.via != Replacing::Reset)
                    QCOMPARE(w->Doc->Name(), other);
                QVERIFY2(!w->Doc->Modified, what.c_str());
            } else {
                QCOMPARE(row1(w), changed);
                QCOMPARE(w->Doc->Name(), std::string());
                QVERIFY2(w->Doc->Modified, what.c_str());
                script.Button(mrNo);
            }
            w->close();
            WaitServing(20);
            QVERIFY2(alive.isNull() && script.AllAnswered(), what.c_str());
            if (QTest::currentTestFailed())
                return;
        }
    }
}

// A file that a table window cannot take, and the box that says so; a
// named pipe comes with its guard.
struct UnreadFile {
    std::string path;
    std::string message;
    tvx_test::FifoGuard *pipe = nullptr;
};

inline std::string UnreadBox(const std::string &name) { return "File : " + name + "を開くことができません。"; }

// A missing file, and a folder at a file's name (its reads fail), each with
// its box "File : <name>を開くことができません。".
inline std::vector<UnreadFile> MissingAndFolder(const std::string &missing, const std::string &folder) {
    QDir().mkpath(QString::fromStdString(folder));
    std::vector<UnreadFile> out;
    for (const std::string &f : {missing, folder})
        out.push_back({f, UnreadBox(f)});
    return out;
}

// A named pipe at a file's name, never to be opened (a read would wait for
// a writer): the same box.
inline UnreadFile UnreadPipe(tvx_test::FifoGuard &pipe) { return {pipe.Path(), UnreadBox(pipe.Path()), &pipe}; }

// A window holding named, its row 1 then changed by change: each file it
// cannot take (unread), picked through "開く" or "開きなおす" after No to
// the save question, leaves name, caption, rows and the modified flag as
// they were, its box naming the file, and the file as it was; so does a
// Save As into a folder that does not exist. "上書保存" then writes the
// rows to named. named holds one row.
template <class W>
void FailuresKeepTheFile(DialogScript &script, W *w, const std::string &named, const std::vector<UnreadFile> &unread,
                         const std::function<void(W *)> &change,
                         const std::function<std::vector<std::string>(W *)> &row1) {
    script.File(DialogRequest::OpenFile, named);
    w->menuOpenClick();
    QCOMPARE(w->Doc->Name(), named);
    const std::vector<std::string> loaded = row1(w);
    change(w);
    const std::vector<std::string> changed = row1(w);
    QVERIFY(changed != loaded);
    QVERIFY(w->Doc->Modified);
    const std::string caption = w->Caption();
    std::vector<std::string> bytes;
    for (const UnreadFile &u : unread)
        bytes.push_back(plat_is_regular_file(u.path.c_str()) ? ReadFile(u.path) : std::string());
    for (const UnreadFile &u : unread) {
        for (Replacing via : {Replacing::Open, Replacing::Reopen}) {
            const std::string what = (via == Replacing::Open ? "open " : "reopen ") + u.path;
            script.Button(mrNo);
            if (via == Replacing::Open) {
                script.File(DialogRequest::OpenFile, u.path);
            } else {
                w->Doc->AddHistory(u.path);
                script.Form([u](TformBase *f) { PickHistoryEntry(f, u.path); });
            }
            script.Button(mrOk);
            if (via == Replacing::Open)
                w->menuOpenClick();
            else
                w->menuReopenClick();
            QVERIFY2(script.AllAnswered(), what.c_str());
            QCOMPARE(script.Messages().back(), u.message);
            QCOMPARE(w->Doc->Name(), named);
            QCOMPARE(w->Caption(), caption);
            QCOMPARE(row1(w), changed);
            QVERIFY2(w->Doc->Modified, what.c_str());
        }
    }
    const std::string bad = UnwritableTwin(named);
    script.File(DialogRequest::SaveFile, bad);
    script.Button(mrOk);
    w->menuSaveAsClick();
    QVERIFY(script.AllAnswered());
    QCOMPARE(script.Messages().back(), SaveFailedBox(bad, kNoFolderReason));
    QCOMPARE(w->Doc->Name(), named);
    QCOMPARE(w->Caption(), caption);
    QVERIFY(w->Doc->Modified);

    w->menuSaveClick();
    QCOMPARE(ReadLines(named), std::vector<std::string>{JoinedCells(changed)});
    QVERIFY(!w->Doc->Modified);
    for (size_t i = 0; i < unread.size(); i++) {
        const char *path = unread[i].path.c_str();
        if (tvx_test::FifoGuard *pipe = unread[i].pipe) {
            pipe->Stop();
            QVERIFY2(!pipe->HadToOpen(), path);
            QVERIFY2(tvx_test::IsPipe(path), path);
        }
        if (bytes[i].empty())
            QVERIFY2(!plat_file_exists(path) || !plat_is_regular_file(path), path);
        else
            QVERIFY2(ReadFile(path) == bytes[i], path);
    }
    QVERIFY(!plat_file_exists(bad.c_str()));
}

}  // namespace guitest

#endif
