// The program editor in a started program: a project opened for editing
// from the main window opens its first program in an editor. Lines as the
// grid shows them in every display mode, the edits with their undo records
// and undo files, the clipboard ranges and the size limit, search, the text
// print, saving (also where the file cannot be written), Save As and the
// close question; the command palettes opened from the chapter tabs and the
// display-mode dialog. Each function runs in a process of its own
// (predit_test.functions).
#include "panel_fixture.h"
#include "predit_fixture.h"
#include "sjis_print.h"
#include "guimsg.h"
#include "s_cmdtre.h"
#include "s_cview.h"
#include "s_info.h"
#include "s_main.h"
#include "s_prconf.h"
#include "s_predit.h"
#include "s_prop.h"
#include "radiogroup.h"
#include "strgrid.h"
#include "tvxcore.h"
#include "tvxplat.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

using namespace guitest;


namespace {

// n lines: the unit and n - 1 labels l1, l2 ...
std::string labels(int n) {
    std::string p = "DEF_PU  main, \"unit\"\n";
    for (int i = 1; i < n; i++)
        p += "LABEL  l" + std::to_string(i) + "\n";
    return p;
}

// A command with its defaults and the given value texts, as the property
// editor would hand it over; the properties listed in variables take their
// text as a variable name.
struct Composed {
    edit_cmd rec;
    Composed(const char *name, std::initializer_list<const char *> values, std::initializer_list<int> variables = {}) {
        memset(&rec, 0, sizeof rec);
        if (API_get_edit_cmd_info(API_get_cmd_id_by_name(name), &rec) != 0)
            QTest::qFail("no such command", __FILE__, __LINE__);
        int i = 0;
        for (const char *v : values) {
            edit_prp &p = rec.prp[i++];
            int cap = p.text_size;
            API_ck_realloc((void **)&p.text, &cap, (int)strlen(v) + 1);
            p.text_size = cap;
            strcpy(p.text, v);
        }
        for (int k : variables)
            rec.prp[k].ref_kind = REF_VARIABLE;
    }
    ~Composed() { API_free_edit_cmd(&rec); }
    edit_cmd *operator&() { return &rec; }
};

std::string pad(const std::string &s, size_t n) { return s.size() >= n ? s : s + std::string(n - s.size(), ' '); }

std::vector<std::string> undoFiles(const std::string &folder) {
    std::vector<std::string> out;
    for (const QString &f : QDir(QString::fromStdString(folder)).entryList({"*.und"}, QDir::Files))
        out.push_back(f.toStdString());
    return out;
}

}  // namespace

class ProgEditTest : public QObject {
    Q_OBJECT
    PanelHome env_;
    ScratchDir *home_ = nullptr;
    std::string folder_;

    // A project "p" in a folder of its own with the program; opened for
    // editing from the main window. The editor of its program.
    TformProgEdit *open(DialogScript &script, const std::string &program) {
        if (!env_.Start(script, PanelHome::LoopbackCommDef(FreePort())))
            return nullptr;
        std::string prj = env_.WriteProject("p", 0, program, "AUTO", kEditMessages);
        folder_ = home_->File("p");
        if (API_dll_mmain((folder_ + "/p.msg").c_str(), 0) != 0)
            return nullptr;
        script.File(DialogRequest::OpenFile, prj);
        formMain->menuPEdit->trigger();
        if (formPrjConf->Tag != 1)
            return nullptr;
        auto *e = dynamic_cast<TformProgEdit *>(formPrjConf->Editors[0]);
        return e && e->Tag == 1 ? e : nullptr;
    }

    // A second editor, of program slot 1 of the project ("q.pro").
    TformProgEdit *secondEditor(const std::string &lines) {
        std::string prog = folder_ + "/q.pro";
        WriteFile(prog, Crlf("<FMT-1>\n" + lines));
        if (API_load_prog_file(8, 1, prog.c_str()) != 0)
            return nullptr;
        TformProgEdit *other;
        CreateForm(other);
        other->PrjId = 8;
        other->PrjName = "p";
        other->PuNo = 1;
        other->ProgFileName = prog;
        other->show();
        return other;
    }

    // "q.pro" added to the project through the configuration window, which
    // opens its editor in row 1.
    TformProgEdit *addSecondProgram(DialogScript &script) {
        WriteFile(folder_ + "/q.pro", Crlf("<FMT-1>\nDEF_PU  q, \"q\"\n"));
        script.File(DialogRequest::OpenFile, folder_ + "/q.pro");
        formPrjConf->BTN_new_PUClick();
        return dynamic_cast<TformProgEdit *>(formPrjConf->Editors[1]);
    }

    // The end of the processing log, readable in a failure message.
    std::string logTail() {
        std::string log = env_.LogText();
        return FromSjis(log.substr(log.size() > 2500 ? log.size() - 2500 : 0)).toStdString();
    }

    static std::vector<std::string> row(TformProgEdit *e, int r) {
        return {e->SG->Cell(0, r), e->SG->Cell(1, r), e->SG->Cell(2, r), e->SG->Cell(3, r)};
    }
    static std::string cmdName(int prj, int pu, int line) {
        char name[TVX_CMD_NAME_SIZE] = {};
        API_get_cmd_name(API_get_pu_cmd_id(prj, pu, line), name);
        return name;
    }
    // The first property of every line, as the grid's label column shows
    // it for a label line.
    static std::vector<std::string> column(TformProgEdit *e, int col) {
        std::vector<std::string> out;
        for (int r = 1; r <= e->CmdQty; r++)
            out.push_back(e->SG->Cell(col, r));
        return out;
    }
    static void click(TformProgEdit *e, int r, int c = 2) {
        e->SelectCell(r, c);
        e->SGClick();
    }
    static void range(TformProgEdit *e, int top, int bottom) { e->SG->SelectRows(top, bottom); }

private slots:
    void init() {
        env_.Init();
        home_ = env_.home;
    }
    void cleanup() { env_.Cleanup(); }

    // Step numbers, labels in column 1, indented bodies, "****" on a
    // commented-out line, comment pieces over columns 1-3, ten empty rows;
    // the modes of the one display-mode dialog hold at the next redraw.
    void displayRendersEveryKindOfLine() {
        DialogScript script;
        TformProgEdit *e = open(script, kShowcaseProgram);
        QVERIFY2(e, env_.LogText().c_str());
        QCOMPARE(e->Caption(), "プログラム編集 : p ( " + folder_ + "/p.pro )");
        QCOMPARE(e->CmdQty, 9);
        QCOMPARE(e->SG->RowCount(), 9 + 10);
        QCOMPARE(row(e, 0), (std::vector<std::string>{"ｽﾃｯﾌﾟ", " ﾗﾍﾞﾙ/ｻﾌﾞﾙｰﾁﾝ", " ｺﾏﾝﾄﾞ", " ﾌﾟﾛﾊﾟﾃｨ"}));
        QCOMPARE(row(e, 1), (std::vector<std::string>{"   1", "main", "DEF_PU", "main, \"test unit\", @error"}));
        QCOMPARE(row(e, 2), (std::vector<std::string>{"   2", "top", "LABEL", "top, \"start\""}));
        QCOMPARE(row(e, 3), (std::vector<std::string>{"   3", "", "SET", "@n, 1, \"count\""}));
        QCOMPARE(row(e, 5), (std::vector<std::string>{"   5", "", "  BEEP", "1000, 100, 1"}));
        QCOMPARE(row(e, 6)[2], std::string("ENDIF"));
        QCOMPARE(row(e, 7)[0], std::string("****"));
        QCOMPARE(row(e, 7)[2], std::string("BEEP"));
        std::vector<std::string> c = row(e, 8);
        QCOMPARE(c[1].substr(0, 3), std::string("// "));
        QVERIFY(!c[2].empty());
        // Each piece fits its column in the grid's font.
        for (int col = 1; col <= 2; col++)
            QVERIFY(e->SG->fontMetrics().horizontalAdvance(FromSjis(c[col])) <= e->SG->ColWidth(col));
        QCOMPARE(c[1].substr(3) + c[2] + c[3],
                 std::string("a comment line long enough to spill over into the second and third columns of the grid"));
        QCOMPARE(row(e, 9), (std::vector<std::string>{"   9", "", "GOTO", "top"}));
        QCOMPARE(row(e, 10), (std::vector<std::string>{"", "", "", ""}));

        // Names: "[name]: value", an empty value only its separator.
        formCmdView->SetViewModes(cvName, pvName);
        e->disp_all_cmd_line();
        QCOMPARE(row(e, 3)[3], std::string("[P_VAR]: @n, [P_EXPRESSION]: 1, [P_COMMENT]: \"count\""));
        QCOMPARE(row(e, 9)[3], std::string("[P_LABEL]: top"));
        formCmdView->SetViewModes(cvTitle, pvTitle);
        e->disp_all_cmd_line();
        QCOMPARE(row(e, 3)[2], std::string("代入"));
        QCOMPARE(row(e, 3)[3], std::string("[変数]: @n, [演算式]: 1, [コメント]: \"count\""));

        // An empty last value: only its separator stands. (An empty
        // comment reads back from the file as "\"\"", and is inserted so.)
        Composed unit("DEF_PU", {"u9", "\"t\"", ""});
        click(e, 10);
        e->AppendCommand(&unit);
        formCmdView->SetViewModes(cvName, pvValuesOnly);
        e->R1Click();
        QCOMPARE(row(e, 10), (std::vector<std::string>{"  10", "u9", "DEF_PU", "u9, \"t\", "}));
        formCmdView->SetViewModes(cvName, pvName);
        e->R1Click();
        QCOMPARE(row(e, 10)[3], std::string("[P_PU_NAME]: u9, [P_STRING]: \"t\", "));
        QVERIFY(script.AllAnswered());
    }

    // The display-mode dialog: OK takes the radio groups, Cancel puts them
    // back; the editor redraws only when a mode changed.
    void displayModeDialog() {
        DialogScript script;
        TformProgEdit *e = open(script, kShowcaseProgram);
        QVERIFY(e);
        script.Form([](TformBase *f) {
            auto *v = static_cast<TformCmdView *>(f);
            QCOMPARE(v->RG1->ItemIndex(), 0);
            QCOMPARE(v->RG2->ItemIndex(), 2);
            v->RG1->SetItemIndex(1);
            v->RG2->SetItemIndex(0);
            v->BTN_okClick();
        });
        e->BTN_viewClick();
        QCOMPARE(formCmdView->GetCmdViewMode(), 1);
        QCOMPARE(formCmdView->GetPropViewMode(), 0);
        QCOMPARE(e->SG->Cell(2, 9), std::string("ジャンプ"));
        QCOMPARE(e->SG->Cell(3, 9), std::string("[P_LABEL]: top"));
        script.Form([](TformBase *f) {
            auto *v = static_cast<TformCmdView *>(f);
            v->RG1->SetItemIndex(0);
            v->RG2->SetItemIndex(2);
            v->BTN_cancelClick();
        });
        e->BTN_viewClick();
        QCOMPARE(formCmdView->GetCmdViewMode(), 1);
        QCOMPARE(formCmdView->RG1->ItemIndex(), 1);
        QCOMPARE(formCmdView->RG2->ItemIndex(), 0);
        QCOMPARE(e->SG->Cell(2, 9), std::string("ジャンプ"));

        // A second editor takes the modes last confirmed at its next redraw.
        TformProgEdit *other = secondEditor("DEF_PU  second\n    goto            top\n");
        QVERIFY(other);
        QCOMPARE(other->SG->Cell(2, 2), std::string("ジャンプ"));
        script.Form([](TformBase *f) {
            auto *v = static_cast<TformCmdView *>(f);
            v->RG1->SetItemIndex(0);
            v->RG2->SetItemIndex(0);
            v->BTN_okClick();
        });
        e->BTN_viewClick();
        QCOMPARE(e->SG->Cell(2, 9), std::string("GOTO"));
        QCOMPARE(other->SG->Cell(2, 2), std::string("ジャンプ"));
        other->R1Click();
        QCOMPARE(other->SG->Cell(2, 2), std::string("GOTO"));
        QCOMPARE(other->SG->Cell(3, 2), std::string("[P_LABEL]: top"));
        delete other;
        QVERIFY(script.AllAnswered());
    }

    // Insert, append (also on an empty row, twice), replace (on an empty
    // row it appends), the button delete, the empty comment line and the
    // comment-out toggle, each with its undo; the Save button's colour.
    void editsAndTheirUndo() {
        DialogScript script;
        TformProgEdit *e = open(script, labels(3));  // main, l1, l2
        QVERIFY(e);
        const int P = e->PrjId, U = e->PuNo;
        QCOMPARE(e->IsModified(), 0);
        QColor normal = e->BTN_save->palette().color(QPalette::ButtonText);

        Composed a("LABEL", {"la"});
        click(e, 2);
        e->InsertCommand(&a);  // before l1
        QCOMPARE(column(e, 1), (std::vector<std::string>{"main", "la", "l1", "l2"}));
        QCOMPARE(e->SG->Row(), 3);
        QCOMPARE(e->CurIndex, 2);
        QCOMPARE(e->IsModified(), 1);
        QCOMPARE(e->BTN_save->palette().color(QPalette::ButtonText), QColor(255, 0, 0));
        QCOMPARE(e->UndoAt(0).op, (int)TformProgEdit::opInsert);
        QVERIFY(formPrjConf->LB3->count() == 1);

        Composed b("LABEL", {"lb"});
        e->AppendCommand(&b);  // after l1
        QCOMPARE(column(e, 1), (std::vector<std::string>{"main", "la", "l1", "lb", "l2"}));
        QCOMPARE(e->SG->Row(), 4);

        // On the empty row below: to the end, the selection on the row below it.
        click(e, 9);
        QCOMPARE(e->CurIndex, 5);
        Composed c("LABEL", {"lc"}), d("LABEL", {"ld"});
        e->AppendCommand(&c);
        e->AppendCommand(&d);
        QCOMPARE(column(e, 1), (std::vector<std::string>{"main", "la", "l1", "lb", "l2", "lc", "ld"}));
        QCOMPARE(e->SG->Row(), 8);

        // Replace on an empty row appends; on a line it replaces.
        Composed r("GOTO", {"la"});
        e->ReplaceCommand(&r);
        QCOMPARE(e->CmdQty, 8);
        QCOMPARE(cmdName(P, U, 7), std::string("GOTO"));
        click(e, 3);
        e->ReplaceCommand(&r);
        QCOMPARE(cmdName(P, U, 2), std::string("GOTO"));
        QCOMPARE(e->SG->Cell(3, 3), std::string("la"));
        QCOMPARE(e->UndoAt(0).op, (int)TformProgEdit::opReplace);
        QVERIFY(plat_file_exists(e->UndoAt(0).file.c_str()));

        // The button delete forgets the label the line defined; undo brings
        // the line back.
        click(e, 4);
        e->BTN_deleteClick();
        QCOMPARE(column(e, 1), (std::vector<std::string>{"main", "la", "", "l2", "lc", "ld", ""}));
        QVERIFY(API_src_prj_lab_id(P, (char *)"lb") < 0);
        e->BTN_undoClick();
        QCOMPARE(column(e, 1), (std::vector<std::string>{"main", "la", "", "lb", "l2", "lc", "ld", ""}));
        QCOMPARE(e->SG->Row(), 4);
        e->BTN_undoClick();  // the replace: l1 again, the GOTO gone
        QCOMPARE(column(e, 1), (std::vector<std::string>{"main", "la", "l1", "lb", "l2", "lc", "ld", ""}));
        QCOMPARE(e->CmdQty, 8);
        e->BTN_undoClick();  // the append that the replace on the empty row made
        e->BTN_undoClick();
        e->BTN_undoClick();
        e->BTN_undoClick();
        e->BTN_undoClick();
        QCOMPARE(column(e, 1), (std::vector<std::string>{"main", "l1", "l2"}));
        QCOMPARE(e->UndoDepth(), 0);
        e->BTN_undoClick();  // nothing left
        QCOMPARE(e->CmdQty, 3);

        // An empty comment line after the current one; comment-out twice
        // restores the step number.
        click(e, 2);
        e->BTN_commentClick();
        QCOMPARE(e->CmdQty, 4);
        QCOMPARE(cmdName(P, U, 2), std::string("COMMENT"));
        QCOMPARE(e->SG->Cell(1, 3), std::string("// "));
        click(e, 2);
        e->BTN_disClick();
        QCOMPARE(e->SG->Cell(0, 2), std::string("****"));
        QVERIFY(API_chk_commentout(P, U, 1) != 0);
        e->BTN_disClick();
        QCOMPARE(e->SG->Cell(0, 2), std::string("   2"));
        QVERIFY(API_chk_commentout(P, U, 1) == 0);

        // A good save clears the flag and the undo stack.
        QVERIFY(e->SaveProgram());
        QCOMPARE(e->IsModified(), 0);
        QCOMPARE(e->UndoDepth(), 0);
        QCOMPARE(e->BTN_save->palette().color(QPalette::ButtonText), normal);
        std::vector<std::string> lines = ReadLines(folder_ + "/p.pro");
        QVERIFY(LineIndex(lines, "label  l1") > 0);
        QCOMPARE(LineIndex(lines, "//", LineIndex(lines, "<FMT-1>")), LineIndex(lines, "label  l1") + 1);
        QVERIFY(script.AllAnswered());
    }

    // Seventeen replaces: the first record and its file drop out, sixteen
    // undos give the old lines back in order; a save, a close or the last
    // undo leave no undo file. Two editors made in one second keep their
    // files apart.
    void seventeenReplacesAndTheUndoFiles() {
        DialogScript script;
        TformProgEdit *e = open(script, labels(18));
        QVERIFY(e);
        std::vector<std::string> before = column(e, 1);
        std::vector<std::string> files;
        for (int i = 1; i <= 17; i++) {
            Composed g("GOTO", {"l1"});
            click(e, i + 1);
            e->ReplaceCommand(&g);
            files.push_back(e->UndoAt(0).file);
        }
        QCOMPARE(e->UndoDepth(), 16);
        QVERIFY(!plat_file_exists(files[0].c_str()));
        QCOMPARE(QFileInfo(QString::fromStdString(files[0])).fileName().toStdString(), e->UndoStamp() + "1.und");
        QCOMPARE(undoFiles(e->UndoFolder()).size(), (size_t)16);
        for (int i = 16; i >= 1; i--) {
            e->BTN_undoClick();
            QCOMPARE(e->SG->Cell(1, i + 2), "l" + std::to_string(i + 1));
            QCOMPARE(e->SG->Row(), i + 2);
        }
        QCOMPARE(e->UndoDepth(), 0);
        QCOMPARE(undoFiles(e->UndoFolder()), std::vector<std::string>());
        std::vector<std::string> after = column(e, 1);
        after[1] = before[1];  // the first replace cannot be undone
        QCOMPARE(after, before);
        QCOMPARE(e->SG->Cell(2, 2), std::string("GOTO"));

        // A second editor of this second: its own files; each undoes its own.
        Composed g("GOTO", {"l1"});
        click(e, 3);
        e->ReplaceCommand(&g);
        TformProgEdit *other = secondEditor("DEF_PU  second\nLABEL  q1\n");
        QVERIFY(other);
        QCOMPARE(other->UndoStamp().substr(0, 6), e->UndoStamp().substr(0, 6));
        QCOMPARE(other->CmdQty, 2);
        Composed h("GOTO", {"q1"});
        click(other, 2);
        other->ReplaceCommand(&h);
        QVERIFY(other->UndoAt(0).file != e->UndoAt(0).file);
        QCOMPARE(undoFiles(e->UndoFolder()).size(), (size_t)2);
        other->BTN_undoClick();
        QCOMPARE(other->SG->Cell(1, 2), std::string("q1"));
        QCOMPARE(e->SG->Cell(2, 3), std::string("GOTO"));
        QCOMPARE(API_get_cmd_qty(8, 0), 18);
        e->BTN_undoClick();
        QCOMPARE(e->SG->Cell(1, 3), std::string("l2"));
        QCOMPARE(API_get_cmd_qty(8, 1), 2);

        // Close (No) and save take their files with them.
        other->ReplaceCommand(&h);
        e->ReplaceCommand(&g);
        QCOMPARE(undoFiles(e->UndoFolder()).size(), (size_t)2);
        script.Button(mrNo);
        QVERIFY(other->close());
        QCOMPARE(undoFiles(e->UndoFolder()).size(), (size_t)1);
        QVERIFY(e->SaveProgram());
        QCOMPARE(undoFiles(e->UndoFolder()), std::vector<std::string>());
        QVERIFY(script.AllAnswered());
    }

    // An undo whose saved line does not come back (its file is gone)
    // deletes nothing and says so in the log.
    void lostUndoFileLosesNoLine() {
        DialogScript script;
        TformProgEdit *e = open(script, labels(3));
        QVERIFY(e);
        Composed g("GOTO", {"l1"});
        click(e, 2);
        e->ReplaceCommand(&g);
        QCOMPARE(e->UndoDepth(), 1);
        QVERIFY(plat_remove(e->UndoAt(0).file.c_str()) == 0);
        e->BTN_undoClick();
        QCOMPARE(e->UndoDepth(), 0);
        QCOMPARE(e->CmdQty, 3);
        QCOMPARE(e->SG->Cell(2, 2), std::string("GOTO"));
        QVERIFY(WaitUntil([&] { return env_.LogText().find("0 of 1 lines came back") != std::string::npos; }, 3000));
    }

    // Range delete of 5 undone in place; insert paste of 3 on row 40 of a
    // 10-line program lands at 11-13 and its undo leaves the 10 lines; cut
    // and append paste; a paste that would pass 8192 lines is refused whole.
    void rangesPasteAndTheSizeLimit() {
        DialogScript script;
        TformProgEdit *e = open(script, labels(10));
        QVERIFY(e);
        std::vector<std::string> ten = column(e, 1);

        range(e, 3, 7);
        e->menuDelClick();
        QCOMPARE(e->CmdQty, 5);
        QCOMPARE(column(e, 1), (std::vector<std::string>{"main", "l1", "l7", "l8", "l9"}));
        QCOMPARE(e->UndoAt(0).count, 5);
        e->BTN_undoClick();
        QCOMPARE(column(e, 1), ten);

        range(e, 2, 4);
        e->UpdateEditMenus();
        QVERIFY(e->menuCopy->isEnabled());
        e->menuCopyClick();
        QCOMPARE(API_get_clipboard_qty(), 3);
        QVERIFY(e->menuPaste->isEnabled());
        e->SG->SetRowCount(50);
        click(e, 40);
        e->menuPasteClick();
        QCOMPARE(e->CmdQty, 13);
        std::vector<std::string> got = column(e, 1);
        QCOMPARE(std::vector<std::string>(got.begin() + 10, got.end()), (std::vector<std::string>{"l1", "l2", "l3"}));
        QCOMPARE(e->UndoAt(0).position, 10);
        e->BTN_undoClick();
        QCOMPARE(column(e, 1), ten);

        // Cut two lines, append-paste them after l8.
        range(e, 2, 3);
        e->menuCutClick();
        QCOMPARE(column(e, 1), (std::vector<std::string>{"main", "l3", "l4", "l5", "l6", "l7", "l8", "l9"}));
        click(e, 7);
        e->menuAppendClick();
        QCOMPARE(column(e, 1),
                 (std::vector<std::string>{"main", "l3", "l4", "l5", "l6", "l7", "l8", "l1", "l2", "l9"}));

        // Near the limit: a paste of 3 at 8190 lines changes nothing.
        Composed beep("BEEP", {});
        while (API_get_cmd_qty(e->PrjId, e->PuNo) < 8190)
            API_insert_cmd(e->PrjId, e->PuNo, 10, &beep);
        e->disp_all_cmd_line();
        int depth = e->UndoDepth();
        range(e, 2, 4);
        e->menuCopyClick();
        click(e, 5);
        script.Button(mrOk);
        e->menuPasteClick();
        QCOMPARE(script.Messages().back(), std::string("これ以上のｺﾏﾝﾄﾞを挿入することはできません。"));
        QCOMPARE(API_get_cmd_qty(e->PrjId, e->PuNo), 8190);
        QCOMPARE(e->UndoDepth(), depth);
        // Two more lines fit; then insert is refused too.
        Composed a("LABEL", {"x1"}), b("LABEL", {"x2"}), c("LABEL", {"x3"});
        e->InsertCommand(&a);
        e->InsertCommand(&b);
        QCOMPARE(API_get_cmd_qty(e->PrjId, e->PuNo), 8192);
        script.Button(mrOk);
        e->InsertCommand(&c);
        QCOMPARE(API_get_cmd_qty(e->PrjId, e->PuNo), 8192);
        QVERIFY(script.AllAnswered());
    }

    // Find through the input box from the row numbered as the current
    // index (row 1 at least); a hit makes its row number the current
    // index, so Find next continues below it and an insert lands after
    // it; a miss says so and leaves the selection; without a search text
    // Find next asks for one. The text is one for every editor.
    void findAndFindNext() {
        DialogScript script;
        TformProgEdit *e = open(script, "DEF_PU  main\nLABEL  alpha\nLABEL  beta\n// alpha again\nLABEL  gamma\n");
        QVERIFY(e);
        script.Button(mrOk);
        e->menuNextClick();
        QCOMPARE(script.Messages().back(), std::string("検索文字列を指定してください。"));
        script.InputCancel();
        e->menuDoSrc->trigger();
        QCOMPARE(formPrjConf->SearchText, std::string());
        e->SG->SelectRows(0, 0);
        e->SG->setCurrentIndex(e->SG->model()->index(0, 2));
        script.Input("main");
        e->menuDoSrcClick();
        QCOMPARE(script.asked.back().caption, std::string("検索文字列を指定してください。"));
        QCOMPARE(e->SG->Row(), 1);  // the first line, not past it
        script.Input("alpha");
        e->menuDoSrcClick();
        QCOMPARE(script.asked.back().text, std::string("main"));
        QCOMPARE(script.asked.back().initial, std::string("main"));
        QCOMPARE(formPrjConf->SearchText, std::string("alpha"));
        QCOMPARE(e->SG->Row(), 2);
        QCOMPARE(e->CurIndex, 2);
        e->menuNextClick();
        QCOMPARE(e->SG->Row(), 4);  // the comment line, its pieces joined
        QCOMPARE(e->CurIndex, 4);
        script.Button(mrOk);
        e->menuNextClick();
        QCOMPARE(script.Messages().back(), std::string("終端に達しました。"));
        QCOMPARE(e->SG->Row(), 4);
        QCOMPARE(e->CurIndex, 4);

        // Find starts at the row numbered as the current index: after a
        // click on row 3 ("beta") that is row 2, so "a" is found there.
        click(e, 3);
        QCOMPARE(e->CurIndex, 2);
        script.Input("alpha");
        e->menuDoSrcClick();
        QCOMPARE(e->SG->Row(), 2);
        // From the top again: "beta" found, then an insert lands after it.
        click(e, 1);
        script.Input("beta");
        e->menuDoSrcClick();
        QCOMPARE(e->SG->Row(), 3);
        QCOMPARE(e->CurIndex, 3);
        Composed g("GOTO", {"alpha"});
        e->InsertCommand(&g);
        QCOMPARE(e->SG->Cell(1, 3), std::string("beta"));
        QCOMPARE(e->SG->Cell(2, 4), std::string("GOTO"));
        QCOMPARE(cmdName(e->PrjId, e->PuNo, 3), std::string("GOTO"));
        QCOMPARE(cmdName(e->PrjId, e->PuNo, 2), std::string("LABEL"));
        QVERIFY(script.AllAnswered());
    }

    // Insert, append and replace of a composed line end alike: the
    // configuration window lists a unit the line defines, and a label
    // defined twice is reported in a box. Each duplicate is undone before
    // the next case.
    void composedLinesListUnitsAndReportDoubles() {
        DialogScript script;
        TformProgEdit *e = open(script, labels(4));  // main, l1, l2, l3
        QVERIFY(e);
        QCOMPARE(ListLines(formPrjConf->LB3), (std::vector<std::string>{"main"}));
        struct Case {
            const char *op;
            void (TformProgEdit::*edit)(edit_cmd *);
            int row;  // the line the edit refers to
        } cases[] = {
            {"insert", &TformProgEdit::InsertCommand, 2},
            {"append", &TformProgEdit::AppendCommand, 2},
            {"replace", &TformProgEdit::ReplaceCommand, 3},
        };
        std::vector<std::string> units = {"main"};
        for (const Case &c : cases) {
            const std::string unit = std::string("u_") + c.op;
            Composed pu("DEF_PU", {unit.c_str(), "\"t\""});
            size_t boxes = script.Messages().size();
            click(e, c.row);
            (e->*c.edit)(&pu);
            units.push_back(unit);
            std::vector<std::string> listed = ListLines(formPrjConf->LB3);
            std::sort(listed.begin(), listed.end());
            std::vector<std::string> want = units;
            std::sort(want.begin(), want.end());
            QVERIFY2(listed == want, c.op);
            QVERIFY2(script.Messages().size() == boxes, c.op);  // nothing defined twice

            Composed twice("LABEL", {"l1"});
            click(e, c.row);
            script.Button(mrOk);
            (e->*c.edit)(&twice);
            QVERIFY2(script.AllAnswered(), c.op);
            QCOMPARE(script.Messages().back(), std::string("    !! LABEL l1 が複数回(2)定義されています。"));
            e->BTN_undoClick();
        }
        QVERIFY(script.AllAnswered());
    }

    // The text print: page heads with the file name, 70 lines a page, the
    // page foot, a form feed after each page.
    void printTextPages() {
        DialogScript script;
        TformProgEdit *e = open(script, labels(75));
        QVERIFY(e);
        std::string text = e->PrintText("2026.12.13 06:00:00 ");
        std::vector<std::string> pages;
        size_t start = 0, ff;
        while ((ff = text.find("\f\n", start)) != std::string::npos) {
            pages.push_back(text.substr(start, ff - start));
            start = ff + 2;
        }
        QCOMPARE(pages.size(), (size_t)2);
        QCOMPARE(start, text.size());
        for (size_t p = 0; p < pages.size(); p++) {
            std::vector<std::string> lines;
            std::string cur;
            for (char ch : pages[p]) {
                if (ch == '\n') {
                    lines.push_back(cur);
                    cur.clear();
                } else {
                    cur += ch;
                }
            }
            QCOMPARE(lines[0], std::string());
            QCOMPARE(lines[1], std::string());
            QCOMPARE(lines[2], std::string(100, ' ') + "2026.12.13 06:00:00 ( " + folder_ + "/p.pro )");
            QCOMPARE(lines[3], std::string());
            QCOMPARE(lines[4], std::string(9, ' ') + "ｽﾃｯﾌﾟ " + pad(" ﾗﾍﾞﾙ/ｻﾌﾞﾙｰﾁﾝ", 32) + pad(" ｺﾏﾝﾄﾞ", 32) +
                                   " ﾌﾟﾛﾊﾟﾃｨ");
            // A full page: its 70 lines; one that ends early: filled to 69.
            QCOMPARE(lines.size(), (size_t)(5 + (p == 0 ? 70 : 69) + 2 + 1));
            QCOMPARE(lines.back(), std::string(88, ' ') + "- " + std::to_string(p + 1) + " -");
        }
        QVERIFY(pages[0].find(std::string(10, ' ') + "   1  " + pad("main", 24) + pad("DEF_PU", 22) + "\tmain, \"unit\"") !=
                std::string::npos);
        QVERIFY(pages[0].find("  70  l69") != std::string::npos);
        QVERIFY(pages[1].find("  71  l70") != std::string::npos);
        QVERIFY(pages[1].find("  75  l74") != std::string::npos);

        // To a PDF through the print dialog: two pages; the screen copy one.
        std::string pdf = home_->File("text.pdf"), shot = home_->File("shot.pdf");
        for (const std::string *file : {&pdf, &shot})
            script.Other(DialogRequest::Print, [file](DialogRequest &req) {
                req.printer->setOutputFormat(QPrinter::PdfFormat);
                req.printer->setOutputFileName(QString::fromStdString(*file));
                req.result = mrOk;
            });
        e->menuText->trigger();
        e->menuHCopy->trigger();
        QCOMPARE(PdfPages(pdf), 2);
        QCOMPARE(PdfPages(shot), 1);
        script.Other(DialogRequest::Print, [](DialogRequest &req) { req.result = mrCancel; });
        e->menuTextClick();
        QVERIFY(script.AllAnswered());
    }

    // Save where the file cannot be written: the message, the flag stays,
    // a close with Yes keeps the window. Save As: the new name in the
    // configuration window and its project file; a close with No after a
    // deleted label gives the label back to the project.
    void saveFailuresSaveAsAndClose() {
        DialogScript script;
        TformProgEdit *e = open(script, labels(3));
        QVERIFY(e);
        click(e, 2);
        e->BTN_deleteClick();
        QVERIFY(API_src_prj_lab_id(e->PrjId, (char *)"l1") < 0);
        // The program's folder moved away: no one can write the file.
        QString away = QString::fromStdString(folder_ + "_away");
        QVERIFY(QDir().rename(QString::fromStdString(folder_), away));
        script.Button(mrOk);
        QVERIFY(!e->SaveProgram());
        QCOMPARE(script.Messages().back(), "ﾌﾟﾛｸﾞﾗﾑを" + folder_ + "/p.pro" +
                                               "に保存できませんでした。\n一時ファイルを作成できません。フォルダーがありません。");
        QCOMPARE(e->IsModified(), 1);
        script.Button(mrYes);
        script.Button(mrOk);
        QVERIFY(!e->close());
        QCOMPARE(e->Tag, 1);
        QVERIFY(formPrjConf->Editors[0] == e);
        QVERIFY(QDir().rename(away, QString::fromStdString(folder_)));

        // A second name of the file: refused, the box says why. The same
        // name as its own backup (a save stopped half-way left it) saves.
        const std::string pro = folder_ + "/p.pro", twin = folder_ + "/twin.pro", old = folder_ + "/p.old";
        const std::string text = ReadFile(pro);
        QVERIFY(link(pro.c_str(), twin.c_str()) == 0);
        script.Button(mrOk);
        QVERIFY(!e->SaveProgram());
        QCOMPARE(script.Messages().back(),
                 "ﾌﾟﾛｸﾞﾗﾑを" + pro + "に保存できませんでした。\nハードリンクのあるファイルは保存できません。");
        QCOMPARE(ReadFile(twin), text);
        QVERIFY(QFile::remove(QString::fromStdString(twin)));
        QFile::remove(QString::fromStdString(old));
        QVERIFY(link(pro.c_str(), old.c_str()) == 0);
        QVERIFY(e->SaveProgram());
        QCOMPARE(ReadFile(old), text);
        QVERIFY(ReadFile(pro) != text);
        struct stat st;
        QVERIFY(stat(pro.c_str(), &st) == 0 && st.st_nlink == 1);
        QVERIFY(stat(old.c_str(), &st) == 0 && st.st_nlink == 1);
        QCOMPARE(e->IsModified(), 0);

        // Save As b2.pro: the row, the project file's line, the caption.
        std::string b2 = folder_ + "/b2.pro";
        script.File(DialogRequest::SaveFile, b2);
        e->menuSaveAsClick();
        QCOMPARE(e->IsModified(), 0);
        QCOMPARE(e->ProgFileName, b2);
        QCOMPARE(e->Caption(), "プログラム編集 : p ( " + b2 + " )");
        QCOMPARE(ListLines(formPrjConf->LB1), (std::vector<std::string>{"b2.pro"}));
        script.File(DialogRequest::SaveFile, folder_ + "/p.prj");
        QVERIFY(formPrjConf->BTN_saveClick());
        QVERIFY(LineIndex(ReadLines(folder_ + "/p.prj"), "$PROG_FILE b2.pro") >= 0);
        QVERIFY(LineIndex(ReadLines(b2), "label  l1") < 0);
        QVERIFY(LineIndex(ReadLines(b2), "label  l2") > 0);

        // A Save As that fails names the file it tried (not the current
        // file, which it did not touch); the editor keeps its name and its
        // unsaved change.
        click(e, 1);
        Composed note("LABEL", {"l9"});
        e->AppendCommand(&note);
        std::string b2_text = ReadFile(b2);
        script.File(DialogRequest::SaveFile, folder_ + "/no/such/x.pro");
        script.Button(mrOk);
        e->menuSaveAsClick();
        QCOMPARE(script.Messages().back(), "ﾌﾟﾛｸﾞﾗﾑを" + folder_ + "/no/such/x.pro" +
                                               "に保存できませんでした。\n一時ファイルを作成できません。フォルダーがありません。");
        QCOMPARE(e->ProgFileName, b2);
        QCOMPARE(e->IsModified(), 1);
        QCOMPARE(ReadFile(b2), b2_text);
        e->BTN_undoClick();

        // Delete l2, close with No: the label is back, the file untouched.
        click(e, 2);
        e->BTN_deleteClick();
        QVERIFY(API_src_prj_lab_id(e->PrjId, (char *)"l2") < 0);
        QPointer<TformProgEdit> gone = e;
        script.Button(mrNo);
        QVERIFY(e->close());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!gone);
        QVERIFY(formPrjConf->Editors[0] == nullptr);
        QVERIFY(API_src_prj_lab_id(8, (char *)"l2") >= 0);
        QCOMPARE(API_get_cmd_qty(8, 0), 2);

        // The project reopens with the new name.
        formPrjConf->close();
        QCOMPARE(formMain->OpenEditProject(folder_ + "/p.prj"), 0);
        QCOMPARE(ListLines(formPrjConf->LB1), (std::vector<std::string>{"b2.pro"}));
        auto *again = dynamic_cast<TformProgEdit *>(formPrjConf->Editors[0]);
        QVERIFY(again);
        QCOMPARE(again->ProgramPath(), b2);
        QCOMPARE(again->CmdQty, 2);
        QVERIFY(script.AllAnswered());
    }

    // The configuration window's close asks its changed editors in one
    // round, each once: a Cancel, or a Yes whose save fails, keeps the
    // window, its editors and the property window as they were; No and Yes
    // close them all. The property window outlives the editor whose line
    // it shows and serves the next one.
    void closeAsksTheEditorsInOneRound() {
        DialogScript script;
        TformProgEdit *e = open(script, labels(3));
        QVERIFY(e);
        // A second program with its editor, the project saved with it.
        QPointer<TformProgEdit> q = addSecondProgram(script);
        QVERIFY(q);
        script.File(DialogRequest::SaveFile, folder_ + "/p.prj");
        QVERIFY(formPrjConf->BTN_saveClick());
        // Line 2 of p in the property window; line 3 of p deleted.
        click(e, 2);
        e->SGDblClick();
        QCOMPARE(formProp->Tag, 1);
        QCOMPARE(formProp->GetCurrentCmdId(), API_get_cmd_id_by_name("LABEL"));
        click(e, 3);
        e->BTN_deleteClick();
        QCOMPARE(e->IsModified(), 1);
        const std::string p_text = ReadFile(folder_ + "/p.pro");
        const std::string question = "ﾌﾟﾛｸﾞﾗﾑが変更されています。保存しますか？";
        QPointer<TformProgEdit> pe(e);

        struct {
            int answer;
            bool save_fails;
        } keeps[] = {{mrCancel, false}, {mrYes, true}};
        for (const auto &k : keeps) {
            size_t asked = script.Messages().size();
            QString away = QString::fromStdString(folder_ + "_away");
            if (k.save_fails)
                QVERIFY(QDir().rename(QString::fromStdString(folder_), away));
            script.Button(k.answer);
            if (k.save_fails)
                script.Button(mrOk);
            formPrjConf->BTN_closeClick();
            if (k.save_fails)
                QVERIFY(QDir().rename(away, QString::fromStdString(folder_)));
            QVERIFY(script.AllAnswered());
            QCOMPARE(script.Messages()[asked], question);  // asked once, by the editor
            QCOMPARE(script.Messages().size(), asked + (k.save_fails ? 2 : 1));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(pe && pe->isVisible() && pe->IsModified() == 1);
            QVERIFY(q && q->isVisible());
            QCOMPARE(formPrjConf->Tag, 1);
            QVERIFY(formPrjConf->isVisible());
            QVERIFY(formPrjConf->Editors[0] == e && formPrjConf->Editors[1] == q);
            QCOMPARE(formProp->Tag, 1);
            QVERIFY(!formMain->menuPEdit->isEnabled());
            QCOMPARE(ReadFile(folder_ + "/p.pro"), p_text);
        }
        WaitServing(700);
        QVERIFY(prj_tab[8] != nullptr);  // the project under edit was not let go

        // The editor of p closes alone, its change dropped: the property
        // window keeps its line and serves q, whose own line it then shows.
        script.Button(mrNo);
        QVERIFY(e->close());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!pe);
        QCOMPARE(formProp->Tag, 1);
        QVERIFY(formProp->isVisible());
        QCOMPARE(formProp->GetCurrentCmdId(), API_get_cmd_id_by_name("LABEL"));
        formProp->SelectRow(1);
        formProp->EditBox->setText("q1");
        click(q, 2);
        q->BTN_intsertClick();
        QCOMPARE(q->CmdQty, 2);
        QCOMPARE(q->SG->Cell(1, 2), std::string("q1"));
        click(q, 1);
        q->SGDblClick();
        QCOMPARE(formProp->GetCurrentCmdId(), API_get_cmd_id_by_name("DEF_PU"));

        // No: q's change dropped, everything closes, the slot is let go.
        script.Button(mrNo);
        formPrjConf->BTN_closeClick();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!q);
        QCOMPARE(formPrjConf->Tag, 0);
        QCOMPARE(formProp->Tag, 0);
        QVERIFY(formMain->menuPEdit->isEnabled());
        QVERIFY(WaitUntil([] { return prj_tab[8] == nullptr; }, 3000));

        // Yes: saved, then everything closes.
        QCOMPARE(formMain->OpenEditProject(folder_ + "/p.prj"), 0);
        QPointer<TformProgEdit> again = dynamic_cast<TformProgEdit *>(formPrjConf->Editors[0]);
        QVERIFY(again);
        QCOMPARE(again->CmdQty, 3);
        click(again, 3);
        again->BTN_deleteClick();
        script.Button(mrYes);
        formPrjConf->BTN_closeClick();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!again);
        QCOMPARE(formPrjConf->Tag, 0);
        QVERIFY(LineIndex(ReadLines(folder_ + "/p.pro"), "label  l2") < 0);
        QVERIFY(LineIndex(ReadLines(folder_ + "/p.pro"), "label  l1") > 0);
        QVERIFY(script.AllAnswered());
    }

    // An editor changed while the configuration window's close pauses
    // before it closes the editors: the change is asked about before any
    // editor closes, and Cancel keeps every editor open with it.
    void aChangeWhileEditorsCloseIsAsked() {
        DialogScript script;
        TformProgEdit *e = open(script, labels(3));
        QVERIFY(e);
        QPointer<TformProgEdit> pe(e), q = addSecondProgram(script);
        QVERIFY(q);
        script.File(DialogRequest::SaveFile, folder_ + "/p.prj");
        QVERIFY(formPrjConf->BTN_saveClick());
        QVERIFY(!pe->IsModified() && !q->IsModified());
        // The first thing the close lets run is the pause.
        QTimer::singleShot(0, q, [q] {
            click(q, 1);
            q->BTN_deleteClick();
        });
        script.Button(mrCancel);
        formPrjConf->BTN_closeClick();
        QVERIFY(script.AllAnswered());
        QCOMPARE(script.Messages().back(), std::string("ﾌﾟﾛｸﾞﾗﾑが変更されています。保存しますか？"));
        QCOMPARE(script.asked.back().caption, q->Caption());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(pe && pe->isVisible());
        QVERIFY(q && q->isVisible() && q->IsModified() == 1);
        QCOMPARE(q->CmdQty, 0);
        QVERIFY(formPrjConf->Editors[0] == pe && formPrjConf->Editors[1] == q);
        QCOMPARE(formPrjConf->Tag, 1);
        QVERIFY(formPrjConf->isVisible());
    }

    // Deleting a program whose editor holds a change: the editor asks;
    // Cancel keeps the row, the editor and the other editor's place; No
    // closes the editor and deletes the row, the next editor moving up.
    void deleteRowAsksItsEditor() {
        DialogScript script;
        TformProgEdit *e = open(script, labels(3));
        QVERIFY(e);
        QPointer<TformProgEdit> q = addSecondProgram(script);
        QVERIFY(q);
        click(e, 3);
        e->BTN_deleteClick();
        QCOMPARE(e->IsModified(), 1);
        QPointer<TformProgEdit> pe(e);
        TformPrjConf *c = formPrjConf;
        const QStringList rows = {c->LB1->item(0)->text(), c->LB1->item(1)->text()};
        const int qPu = q->PuNo;
        const std::string question = "ﾌﾟﾛｸﾞﾗﾑが変更されています。保存しますか？";

        c->LB1->setCurrentRow(0);
        script.Button(mrYes);
        script.Button(mrCancel);
        c->BTN_DelPUClick();
        QVERIFY(script.AllAnswered());
        QCOMPARE(script.Messages().back(), question);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(c->LB1->count(), 2);
        QCOMPARE(c->LB1->item(0)->text(), rows[0]);
        QCOMPARE(c->LB1->item(1)->text(), rows[1]);
        QVERIFY(pe && pe->isVisible() && pe->IsModified() == 1);
        QVERIFY(c->Editors[0] == e && c->Editors[1] == q);
        QCOMPARE(e->PuNo, c->RowTable[0]);
        QCOMPARE(q->PuNo, qPu);
        QCOMPARE(API_get_cmd_qty(8, c->RowTable[0]), 2);

        c->LB1->setCurrentRow(0);
        script.Button(mrYes);
        script.Button(mrNo);
        c->BTN_DelPUClick();
        QVERIFY(script.AllAnswered());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!pe);
        QCOMPARE(c->LB1->count(), 1);
        QCOMPARE(c->LB1->item(0)->text(), rows[1]);
        QVERIFY(q && q->isVisible());
        QVERIFY(c->Editors[0] == q && c->Editors[1] == nullptr);
        QCOMPARE(q->PuNo, c->RowTable[0]);
        QCOMPARE(c->Modified, 1);
        c->Modified = 0;
    }

    // End to end: a line replaced and two added, saved; the configuration
    // window closed, the project reopened from the edit history shows the
    // edited lines, and its run writes them.
    void editSaveReopenAndRun() {
        DialogScript script;
        TformProgEdit *e = open(script, "DEF_PU  main, \"e2e\", @error\n"
                                        "DEF_VAR \"id\", INT32, 1, \"0\"\n"
                                        "DEF_VAR \"n\", INT32, 1, \"0\"\n"
                                        "FOPEN \"out.txt\", w, id\n"
                                        "FPUTS id, \"old line\", n\n"
                                        "FCLOSE id\n");
        QVERIFY(e);
        Composed first("FPUTS", {"id", "\"new line\"", "n"}, {0, 2});
        Composed second("FPUTS", {"id", "\"second\"", "n"}, {0, 2});
        Composed third("FPUTS", {"id", "\"third\"", "n"}, {0, 2});
        click(e, 5);
        e->ReplaceCommand(&first);
        e->AppendCommand(&second);
        e->AppendCommand(&third);
        QCOMPARE(e->CmdQty, 8);
        e->BTN_saveClick();
        QCOMPARE(e->IsModified(), 0);
        std::string prj = folder_ + "/p.prj";
        formPrjConf->close();
        QCOMPARE(formPrjConf->Tag, 0);
        QCOMPARE(formMain->EditHist[0], prj);

        QCOMPARE(formMain->OpenEditProject(formMain->EditHist[0]), 0);
        auto *again = dynamic_cast<TformProgEdit *>(formPrjConf->Editors[0]);
        QVERIFY(again && again != e);
        QCOMPARE(again->CmdQty, 8);
        QCOMPARE(again->SG->Cell(3, 5), std::string("id, \"new line\", n"));
        QCOMPARE(again->SG->Cell(3, 6), std::string("id, \"second\", n"));
        QCOMPARE(again->SG->Cell(3, 7), std::string("id, \"third\", n"));
        QCOMPARE(again->SG->Cell(2, 8), std::string("FCLOSE"));

        formPrjConf->BTN_runClick();
        std::string out = folder_ + "/out.txt";
        bool written = WaitUntil([&] { return ReadFile(out) == "new line\r\nsecond\r\nthird\r\n"; }, 15000);
        if (!written)
            qWarning("%s", logTail().c_str());
        QVERIFY(written);
        QVERIFY(script.AllAnswered());
    }

    // The chapter tabs: a palette per chapter, the others hidden; its
    // nodes "name - title"; a click on a command only; closing clears the
    // registry's flag; the configuration window's close closes them.
    void palettesFromTheChapterTabs() {
        DialogScript script;
        TformProgEdit *e = open(script, labels(2));
        QVERIFY(e);
        QVERIFY(formMain->TabCon->count() >= 2);
        formMain->TabConMouseDown(0);
        QCOMPARE(formInfo->IsCmdTreeOpen(0), 1);
        auto *t0 = dynamic_cast<TformCmdTree *>(formInfo->CmdTreeWindow(0));
        QVERIFY(t0 && t0->isVisible());
        char chap[256] = {};
        API_get_chap_name(0, chap);
        QCOMPARE(t0->Caption(), " " + std::string(chap));
        QTreeWidgetItem *root = t0->treeview->topLevelItem(0);
        QCOMPARE(ToSjis(root->text(0)), std::string(chap));
        QVERIFY(root->childCount() > 1);
        QCOMPARE(ToSjis(root->child(0)->child(0)->text(0)), std::string("DEF_PU - プログラムユニット定義"));
        QCOMPARE(ToSjis(root->child(1)->child(0)->text(0)), std::string("LABEL - ラベル"));
        // The tree's width fits its longest text.
        int widest = 0;
        for (QTreeWidgetItemIterator it(t0->treeview); *it; ++it)
            widest = std::max(widest, t0->treeview->visualItemRect(*it).left() +
                                          t0->fontMetrics().horizontalAdvance((*it)->text(0)));
        QVERIFY2(t0->treeview->viewport()->width() >= widest, std::to_string(widest).c_str());

        formMain->TabConMouseDown(1);
        QCOMPARE(formInfo->IsCmdTreeOpen(1), 1);
        QVERIFY(!t0->isVisible());
        QVERIFY(formInfo->CmdTreeWindow(1)->isVisible());
        formMain->TabConMouseDown(0);
        QVERIFY(t0->isVisible());
        QCOMPARE(formInfo->CmdTreeWindow(0), (TformBase *)t0);
        QVERIFY(!formInfo->CmdTreeWindow(1)->isVisible());
        // A window message for the palette changes nothing.
        QCOMPARE((int)plat_send(t0->Handle(), WM_CMDTREE_SHOW, 0, 0), 0);

        QPointer<TformCmdTree> p0 = t0;
        t0->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!p0);
        QCOMPARE(formInfo->IsCmdTreeOpen(0), 0);
        QCOMPARE(formInfo->IsCmdTreeOpen(1), 1);
        formMain->ShowCommandTabs(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(formInfo->IsCmdTreeOpen(1), 0);
        // A tab past the chapters opens nothing.
        formMain->TabConMouseDown(31);
        QCOMPARE(formInfo->IsCmdTreeOpen(31), 0);
        QVERIFY(script.AllAnswered());
    }

    // Window messages: WM_FORM_SETUP 0 redraws from the core, 1 does
    // nothing; WM_FORM_CLOSE closes as the button does.
    void windowMessages() {
        DialogScript script;
        TformProgEdit *e = open(script, labels(2));
        QVERIFY(e);
        Composed a("LABEL", {"direct"});
        API_insert_cmd(e->PrjId, e->PuNo, 2, &a);
        plat_send(e->Handle(), WM_FORM_SETUP, 1, 0);
        QCOMPARE(e->CmdQty, 2);
        plat_send(e->Handle(), WM_FORM_SETUP, 0, 0);
        QCOMPARE(e->CmdQty, 3);
        QCOMPARE(e->SG->Cell(1, 3), std::string("direct"));
        QCOMPARE(e->SG->Row(), 1);
        QPointer<TformProgEdit> p = e;
        plat_send(e->Handle(), WM_FORM_CLOSE, 0, 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!p);
        QVERIFY(formPrjConf->Editors[0] == nullptr);
    }
};

QTEST_MAIN(ProgEditTest)
#include "predit_test.moc"
