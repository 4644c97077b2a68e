// The message-file editor in a started program: loading (compiling when
// the object file is older or missing), taking a message apart into the
// grid under its heading row, the row operations, check, store and save
// (the file's settings carried into the text that is checked, no scratch
// file left behind), deleting messages, and what a failure leaves. Each
// function runs in a process of its own (msgedit_test.functions).
#include "panel_fixture.h"
#include "medit_fixture.h"
#include "guimsg.h"
#include "s_MEdit.h"
#include "s_info.h"
#include "s_lib.h"
#include "s_main.h"
#include "size_limit.h"
#include "strgrid.h"
#include "tvxcore.h"
#include "tvxplat.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTest>

using namespace guitest;

// Texts compared as the user reads them, so a failure shows both.
#define SCOMPARE(a, b) QCOMPARE(FromSjis(a), FromSjis(b))

namespace {

const char *kMessages =
    "ARE_YOU_THERE S1F1 W\n\\\n"
    "STATUS_REQ S1F3 W\n<L\n  <U4[4] SVID = 1001>\n  <A[8] MDLN = \"ABCDEFGH\">\n>\n\\\n"
    "STATUS_DATA S1F4 E\n<L\n  <U4[4] SV = 7>\n  <U2[2] SV2 = 8>\n>\n\\\n";

int64_t mtime(const std::string &path) {
    int64_t t = 0;
    return plat_file_mtime(path.c_str(), &t) ? t : -1;
}

// Every message of a message file as its edit text, by name, read through
// a project of its own: the file compiled and loaded into project prj.
std::map<std::string, std::string> messagesOf(const std::string &file, int prj) {
    std::map<std::string, std::string> out;
    if (API_dll_mmain(file.c_str(), 0) != 0)
        return out;
    API_free_project(prj);
    API_allocate_prj_blk(prj);
    if (API_load_secs_msg(prj, file.c_str(), 0) != 0)
        return out;
    std::vector<msg_list_entry> list(MSG_LIST_MAX);
    int n = API_get_msg_list(prj, 1, list.data());
    std::string tmp = file + ".fmt";
    for (int i = 0; i < n; i++) {
        std::string name = list[(size_t)i].name;
        API_make_edit_fmt(prj, name.c_str(), tmp.c_str());
        out[name] = ReadFile(tmp);
    }
    API_free_project(prj);
    return out;
}

}  // namespace

class MsgEditTest : public QObject {
    Q_OBJECT
    PanelHome env_;
    ScratchDir *home_ = nullptr;

    // The program started; an editor opened on file as the main window
    // opens it.
    TformMEdit *open(DialogScript &script, const std::string &file) {
        if (!env_.Start(script, PanelHome::LoopbackCommDef(FreePort())))
            return nullptr;
        TformMEdit *ed;
        CreateForm(ed);
        ed->show();
        plat_send(ed->Handle(), WM_FORM_SETUP, (tvx_wparam)file.c_str(), 0);
        return ed;
    }

    // m.msg with the three messages, opened in an editor.
    TformMEdit *openMessages(DialogScript &script) {
        WriteFile(home_->File("m.msg"), Crlf(kMessages));
        return open(script, home_->File("m.msg"));
    }

    std::vector<std::string> rows(TformMEdit *ed) {
        std::vector<std::string> out;
        for (int r = 1; r < ed->SG2->RowCount(); r++)
            out.push_back(ed->Row(r));
        while (!out.empty() && out.back().empty())
            out.pop_back();
        return out;
    }

    int rowWith(TformMEdit *ed, const std::string &part) {
        for (int r = 1; r < ed->SG2->RowCount(); r++)
            if (ed->Row(r).find(part) != std::string::npos)
                return r;
        return -1;
    }

    void edit(TformMEdit *ed, int entry) {
        ed->LB->setCurrentRow(entry);
        ed->BTN_editClick();
    }

private slots:
    void init() {
        env_.Init();
        home_ = env_.home;
    }
    void cleanup() { env_.Cleanup(); }

    // A file whose object is older: compiled, then loaded; an item value
    // changed in the grid, checked, stored and saved: the saved file gives
    // the new value and every other message as before.
    void editCheckStoreSave() {
        std::string msg = home_->File("m.msg"), obj = home_->File("m.MOB");
        WriteFile(msg, Crlf(kMessages));
        QCOMPARE(API_dll_mmain(msg.c_str(), 0), 0);
        std::map<std::string, std::string> before = messagesOf(msg, 12);
        QCOMPARE(before.size(), (size_t)3);
        QDateTime base = QDateTime::currentDateTime().addSecs(-600);
        SetFileTime(obj, base, 0);
        SetFileTime(msg, base, 10);
        DialogScript script;
        TformMEdit *ed = open(script, home_->File("m.txt"));  // another extension: the .msg of the name
        QVERIFY(ed);
        SCOMPARE(ToSjis(ed->EDT_file->text()), msg);
        QVERIFY(mtime(obj) > mtime(msg));  // compiled again
        QCOMPARE(ed->MsgCount, 3);
        SCOMPARE(ed->ListLine(0), std::string("  1. ARE_YOU_THERE"));
        SCOMPARE(ed->ListLine(1), std::string("  2. STATUS_REQ"));

        edit(ed, 1);
        std::vector<std::string> r = rows(ed);
        QVERIFY(!r.empty());
        SCOMPARE(r[0], std::string("STATUS_REQ S1F3 W  "));
        SCOMPARE(ToSjis(ed->EDT_mid->text()), std::string("S1F3"));
        SCOMPARE(ToSjis(ed->EDT_w->text()), std::string("W"));
        // The item rows are the editable text of the message, unchanged.
        API_make_edit_fmt(TformMEdit::kPrjId, "STATUS_REQ", "fmt.txt");
        std::vector<std::string> fmt = ReadLines(home_->File("fmt.txt"));
        QCOMPARE(std::vector<std::string>(r.begin() + 1, r.end()), std::vector<std::string>(fmt.begin() + 3, fmt.end()));
        SCOMPARE(ed->SG2->Cell(0, 2), std::string("   2"));

        int u4 = ChangeItemValue(ed, script, "SVID", "1001", "258");
        QVERIFY(u4 >= 2);
        QVERIFY2(ToSjis(ed->EDT_item->text()).find("<U4[4] SVID=258>") != std::string::npos, ed->Row(u4).c_str());
        QCOMPARE(ed->Modified, 1);
        QVERIFY(ed->BTN_saveClick());
        QCOMPARE(ed->Modified, 0);
        QVERIFY(script.AllAnswered());

        std::map<std::string, std::string> after = messagesOf(msg, 12);
        QCOMPARE(after.size(), before.size());
        for (auto &m : before)
            if (m.first != "STATUS_REQ")
                SCOMPARE(after[m.first], m.second);
        QVERIFY(after["STATUS_REQ"] != before["STATUS_REQ"]);
        QVERIFY(after["STATUS_REQ"].find("258") != std::string::npos);

        // Closing after the save asks nothing and frees the editing project.
        ed->close();
        QVERIFY(prj_tab[TformMEdit::kPrjId] == nullptr);
    }

    // The message file is a link to a file in another folder: "上書保存"
    // writes that file and the name stays a link to it; nothing is left
    // beside either.
    void saveThroughALinkWritesItsTarget() {
        QVERIFY(QDir(QString::fromStdString(home_->Path())).mkdir("shared"));
        const std::string msg = home_->File("m.msg"), shared = home_->File("shared/m.msg");
        WriteFile(shared, Crlf(kMessages));
        QVERIFY(QFile::link("shared/m.msg", QString::fromStdString(msg)));
        DialogScript script;
        TformMEdit *ed = open(script, msg);
        QVERIFY(ed);
        QCOMPARE(ed->MsgCount, 3);
        edit(ed, 1);
        QVERIFY(ChangeItemValue(ed, script, "SVID", "1001", "258") >= 2);
        QVERIFY(ed->BTN_saveClick());
        QVERIFY(script.AllAnswered());

        const QFileInfo link(QString::fromStdString(msg));
        QVERIFY(link.isSymLink());
        QCOMPARE(link.symLinkTarget(), QFileInfo(QString::fromStdString(shared)).canonicalFilePath());
        QCOMPARE(QDir(QString::fromStdString(home_->File("shared"))).entryList({"m.msg*"}, QDir::AllEntries | QDir::Hidden | QDir::System),
                 QStringList{"m.msg"});
        QCOMPARE(QDir(QString::fromStdString(home_->Path())).entryList({"m.msg*"}, QDir::AllEntries | QDir::Hidden | QDir::System),
                 QStringList{"m.msg"});
        std::map<std::string, std::string> after = messagesOf(shared, 12);
        QCOMPARE(after.size(), (size_t)3);
        QVERIFY(after["STATUS_REQ"].find("258") != std::string::npos);
        QVERIFY(after["STATUS_DATA"].find("SV2") != std::string::npos);
    }

    // An object newer than the text is loaded as it is; a missing object
    // makes a compile; a compiled file that cannot be written (a folder at
    // its name, a full disk) is named, and only errors blame the text; a
    // missing file gives the notice and an empty list, and messages stored
    // then are saved into a new file.
    void objectDatesAndNewFile() {
        std::string msg = home_->File("m.msg"), obj = home_->File("m.MOB");
        WriteFile(msg, Crlf(kMessages));
        QCOMPARE(API_dll_mmain(msg.c_str(), 0), 0);
        // The text now fails to compile: only loading without a compile works.
        WriteFile(msg, Crlf("BROKEN S1F1\n<Q4[4] X = 1>\n\\\n"));
        QDateTime base = QDateTime::currentDateTime().addSecs(-600);
        SetFileTime(msg, base, 0);
        SetFileTime(obj, base, 4);
        DialogScript script;
        TformMEdit *ed = open(script, msg);
        QVERIFY(ed);
        QCOMPARE(ed->MsgCount, 3);
        QVERIFY(script.Messages().empty());

        // Object missing: compiled, and the broken text is reported.
        QFile::remove(QString::fromStdString(obj));
        script.Button(mrOk);
        plat_send(ed->Handle(), WM_FORM_SETUP, (tvx_wparam)msg.c_str(), 0);
        SCOMPARE(script.Messages().back(), msg + " にｴﾗｰが見つかりました。\nｴﾗｰ箇所を訂正してからﾘﾄﾗｲ願います。");

        // A good text whose compiled file cannot be written: the compiled
        // file is named, the text is not blamed. The tests run as root,
        // for whom a read-only folder is still written: a folder standing
        // at the compiled file's name keeps it from being written instead.
        WriteFile(msg, Crlf(kMessages));
        SetFileTime(msg, QDateTime::currentDateTime(), 120);  // newer than the folder
        QVERIFY(QDir().mkdir(QString::fromStdString(obj)));
        script.Button(mrOk);
        plat_send(ed->Handle(), WM_FORM_SETUP, (tvx_wparam)msg.c_str(), 0);
        SCOMPARE(script.Messages().back(), obj + " を作成できませんでした。\n" + kIsAFolderReason);
        QVERIFY(QDir().rmdir(QString::fromStdString(obj)));
        // A folder at the compiler's temporary output beside it: the same
        // box, the folder left as it was.
        const QString tmp = QString::fromStdString(obj + ".tmp");
        QVERIFY(QDir().mkdir(tmp));
        script.Button(mrOk);
        plat_send(ed->Handle(), WM_FORM_SETUP, (tvx_wparam)msg.c_str(), 0);
        SCOMPARE(script.Messages().back(), obj + " を作成できませんでした。\n" + kIsAFolderReason);
        QVERIFY(!QFile::exists(QString::fromStdString(obj)));
        QVERIFY(QDir().rmdir(tmp));
        // Written again, the file loads.
        plat_send(ed->Handle(), WM_FORM_SETUP, (tvx_wparam)msg.c_str(), 0);
        QCOMPARE(ed->MsgCount, 3);

        // On a full disk (an empty file still fits there, the compiled one
        // does not), with the compiled file missing: a good text, short or
        // long enough to fill the write buffer, names the compiled file; a
        // text with errors is still blamed.
        std::string many;
        for (int i = 0; i < 300; i++)
            many += "M" + std::to_string(i) + " S1F1 W\n\\\n";
        const struct {
            const char *what;
            std::string text;
            bool objectNamed;
        } full[] = {
            {"three messages", kMessages, true},
            {"300 messages", many, true},
            {"a broken message among them", std::string(kMessages) + "BROKEN S1F1\n<Q4[4] X = 1>\n\\\n", false},
        };
        for (const auto &c : full) {
            QFile::remove(QString::fromStdString(obj));
            WriteFile(msg, Crlf(c.text));
            script.Button(mrOk);
            {
                FileSizeLimit disk(64);
                plat_send(ed->Handle(), WM_FORM_SETUP, (tvx_wparam)msg.c_str(), 0);
            }
            QVERIFY2(script.AllAnswered(), c.what);
            SCOMPARE(script.Messages().back(),
                     c.objectNamed ? obj + " を作成できませんでした。\nファイルが大きすぎます。"
                                   : msg + " にｴﾗｰが見つかりました。\nｴﾗｰ箇所を訂正してからﾘﾄﾗｲ願います。");
            QVERIFY2(!QFile::exists(QString::fromStdString(obj)), c.what);
            QCOMPARE(ed->MsgCount, 3);
        }

        std::string fresh = home_->File("new.msg");
        script.Button(mrOk);
        plat_send(ed->Handle(), WM_FORM_SETUP, (tvx_wparam)home_->File("new").c_str(), 0);
        SCOMPARE(script.Messages().back(), fresh + " が見つかりません。新規作成になります。");
        QCOMPARE(ed->MsgCount, 0);
        SCOMPARE(ToSjis(ed->EDT_file->text()), fresh);
        // A new message from the head fields and one item.
        API_free_project(TformMEdit::kPrjId);
        API_allocate_prj_blk(TformMEdit::kPrjId);
        ed->EDT_name->setText("HELLO");
        ed->EDT_mid->setText("S2F1");
        ed->EDT_w->setText("W");
        ed->EDT_eq->setText(" ");
        ed->BTN_headClick();
        ed->PA_LDblClick(11);  // U4
        SCOMPARE(ToSjis(ed->EDT_item->text()), std::string("<U4[ 4 ]            = 0 >"));
        ed->SG2->SetRow(1);
        ed->BTN_addClick();
        script.Button(mrOk);
        ed->BTN_setClick();
        SCOMPARE(script.Messages().back(), std::string("格納しました。"));
        QVERIFY(ed->BTN_saveClick());
        std::map<std::string, std::string> saved = messagesOf(fresh, 12);
        QCOMPARE(saved.size(), (size_t)1);
        QVERIFY(saved.count("HELLO"));
        QVERIFY(script.AllAnswered());
    }

    // Row operations of the grid, item templates and the head line.
    void rowOperations() {
        DialogScript script;
        TformMEdit *ed = openMessages(script);
        QVERIFY(ed);
        edit(ed, 2);
        std::vector<std::string> before = rows(ed);
        QCOMPARE(before.size(), (size_t)5);

        // Templates.
        struct { int button; const char *text; } templates[] = {
            {0, "<L"},
            {3, "<A[ 1 ]            = \" \" >"},
            {4, "<J[ 1 ]            = \" \" >"},
            {8, "<S8[ 8 ]            = 0 >"},
            {13, "<F[ 4 ]            = 0 >"},
        };
        for (auto &t : templates) {
            ed->PA_LDblClick(t.button);
            SCOMPARE(ToSjis(ed->EDT_item->text()), std::string(t.text));
        }

        // Add "L" after row 2: the list line and its end.
        ed->EDT_item->setText("  <L");
        ed->SG2->SetRow(2);
        ed->BTN_addClick();
        std::vector<std::string> r = rows(ed);
        QCOMPARE(r.size(), before.size() + 2);
        SCOMPARE(r[2], std::string("  <L"));
        SCOMPARE(r[3], std::string(">"));
        SCOMPARE(r[4], before[2]);
        QCOMPARE(ed->SG2->Row(), 3);

        // A line the parser rejects changes nothing.
        ed->EDT_item->setText("<U4[4] X = ");
        script.Button(mrOk);
        ed->BTN_addClick();
        SCOMPARE(script.Messages().back(), std::string("ﾃﾞｰﾀｱｲﾃﾑを確認してください。"));
        QCOMPARE(rows(ed), r);

        // Replace with the head row selected does nothing.
        ed->EDT_item->setText("<U4[4] X = 1>");
        ed->SG2->SetRow(1);
        ed->BTN_repClick();
        QCOMPARE(rows(ed), r);

        // Delete on row 1 clears the head without moving rows.
        ed->SG2->SetRow(1);
        ed->SG2Click();
        ed->BTN_delClick();
        SCOMPARE(ed->Row(1), std::string());
        SCOMPARE(ed->Row(2), r[1]);
        // Delete on another row moves the rows below it up.
        ed->SG2->SetRow(3);
        ed->SG2Click();
        ed->BTN_delClick();
        SCOMPARE(ed->Row(3), r[3]);
        // Blank line: inserted after the current row.
        ed->SG2->SetRow(3);
        ed->SG2Click();
        ed->BTN_blankClick();
        SCOMPARE(ed->Row(4), std::string());
        SCOMPARE(ed->Row(5), r[4]);

        // The grid never grows: the last row's text falls off.
        int last = ed->SG2->RowCount() - 1;
        ed->SG2->SetCell(1, last, "<U1[1] LAST = 1>");
        ed->InsertRowAfter(2, "x");
        QCOMPARE(ed->SG2->RowCount(), last + 1);
        SCOMPARE(ed->Row(last), std::string());

        // Head lines parsed back into the fields.
        struct { const char *line; const char *name, *mid, *w, *e; } heads[] = {
            {"NAME S1F1 W E", "NAME", "S1F1", "W", "E"},
            {"NAME S1F1", "NAME", "S1F1", " ", " "},
            {"NAME\tS9F9 w e", "NAME", "S9F9", "w", "e"},
        };
        for (auto &h : heads) {
            ed->SG2->SetCell(1, 1, h.line);
            ed->SG2->SetRow(1);
            ed->SG2DblClick();
            SCOMPARE(ToSjis(ed->EDT_name->text()), std::string(h.name));
            SCOMPARE(ToSjis(ed->EDT_mid->text()), std::string(h.mid));
            SCOMPARE(ToSjis(ed->EDT_w->text()), std::string(h.w));
            SCOMPARE(ToSjis(ed->EDT_eq->text()), std::string(h.e));
        }
        ed->SG2->SetCell(1, 1, "ONLYNAME");
        ed->SG2->SetRow(1);
        script.Button(mrOk);
        ed->SG2DblClick();
        SCOMPARE(script.Messages().back(), std::string("1行目のﾒｯｾｰｼﾞ名, ID, W, E 指定を確認願います。"));
        // An item row parsed back; an unquoted text is named.
        struct { const char *row; const char *item; const char *box; } items[] = {
            {"  <U2[2] SV2 = 8>", "  <U2[2] SV2=8>", nullptr},
            {"  <L", "  <L", nullptr},
            {">", ">", nullptr},
            {"<A[4] N = \"AB\" \"CD\">", "<A[4] N = \"AB\" \"CD\">", "文字列を２重引用符で囲んでください"},
            {"<U2[2 N = 1>", "<U2[2 N = 1>", "構文をﾁｪｯｸ願います。"},
            // fields the rebuilt row could not give back: the row stays
            {"<U4[4] \"N = 1>", "<U4[4] \"N = 1>", "構文をﾁｪｯｸ願います。"},
            {"<I8[16] A\\", "<I8[16] A\\", "構文をﾁｪｯｸ願います。"},
        };
        for (auto &i : items) {
            ed->SG2->SetCell(1, 2, i.row);
            ed->SG2->SetRow(2);
            if (i.box)
                script.Button(mrOk);
            ed->SG2DblClick();
            SCOMPARE(ToSjis(ed->EDT_item->text()), std::string(i.item));
            if (i.box)
                SCOMPARE(script.Messages().back(), std::string(i.box));
        }
        // A rebuilt row put back and double-clicked again stays as it is.
        for (const char *row : {"  <U2[2] SV2 = 8>", "<a[3] T = abc>", "<U4[8] V = 1,2> // two"}) {
            ed->SG2->SetCell(1, 2, row);
            ed->SG2->SetRow(2);
            ed->SG2DblClick();
            std::string once = ToSjis(ed->EDT_item->text());
            ed->SG2->SetCell(1, 2, once);
            ed->SG2DblClick();
            SCOMPARE(ToSjis(ed->EDT_item->text()), once);
        }
        // Toggles.
        ed->EDT_w->setText(" w ");
        ed->EDT_wDblClick();
        SCOMPARE(ToSjis(ed->EDT_w->text()), std::string(" "));
        ed->EDT_wDblClick();
        SCOMPARE(ToSjis(ed->EDT_w->text()), std::string("W"));
        ed->EDT_eq->setText("x");
        ed->EDT_eqDblClick();
        SCOMPARE(ToSjis(ed->EDT_eq->text()), std::string("E"));
        // Sort with no file name only says so.
        ed->EDT_file->clear();
        script.Button(mrOk);
        ed->BTN_sortClick();
        SCOMPARE(script.Messages().back(), std::string("ﾌｧｲﾙ名が確定していません。"));
        QVERIFY(script.AllAnswered());
    }

    // 1200 messages: list line 1000 is message 1000; the Del key removes
    // that message from the next save and no other.
    void longListKeepsTableOrder() {
        std::string text;
        for (int i = 1; i <= 1200; i++)
            text += "M" + std::to_string(i) + " S1F" + std::to_string(1 + i % 100) + "\n<U4[4] V = " +
                    std::to_string(i) + ">\n\\\n";
        std::string msg = home_->File("big.msg");
        WriteFile(msg, Crlf(text));
        DialogScript script;
        TformMEdit *ed = open(script, msg);
        QVERIFY(ed);
        QCOMPARE(ed->MsgCount, 1200);
        SCOMPARE(ed->ListLine(99), std::string("100. M100"));
        SCOMPARE(ed->ListLine(100), std::string("101. M101"));
        SCOMPARE(ed->ListLine(999), std::string("1000. M1000"));
        edit(ed, 999);
        SCOMPARE(ToSjis(ed->EDT_name->text()), std::string("M1000"));
        QVERIFY(ed->Row(2).find("1000") != std::string::npos);

        ed->LB->setCurrentRow(999);
        script.Button(mrYes);
        QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QApplication::sendEvent(ed->LB, &del);
        SCOMPARE(script.Messages().back(), std::string("M1000を消去しますか ?"));
        QCOMPARE(ed->MsgCount, 1199);
        QCOMPARE(ed->LB->currentRow(), 999);
        SCOMPARE(ed->ListLine(999), std::string("1000. M1001"));
        QVERIFY(ed->BTN_saveClick());
        std::map<std::string, std::string> saved = messagesOf(msg, 12);
        QCOMPARE(saved.size(), (size_t)1199);
        QVERIFY(!saved.count("M1000"));
        QVERIFY(saved.count("M999") && saved.count("M1001") && saved.count("M1200"));

        // The last entry deleted: the new last is selected.
        ed->LB->setCurrentRow(1198);
        script.Button(mrYes);
        ed->LBKeyDown(Qt::Key_Delete);
        QCOMPARE(ed->LB->currentRow(), 1197);
        SCOMPARE(ed->ListLine(1197), std::string("1198. M1199"));
        QVERIFY(script.AllAnswered());
    }

    // Failures: a scratch file that cannot be written stops check and
    // store; a store that the table refuses and a save that fails keep the
    // modified flag; Open with unsaved messages asks first.
    void failuresKeepTheEdit() {
        DialogScript script;
        TformMEdit *ed = openMessages(script);
        QVERIFY(ed);
        edit(ed, 1);

        // "zz.msg" is a folder: nothing is compiled, the box names the file.
        QVERIFY(QDir(QString::fromStdString(home_->Path())).mkdir("zz.msg"));
        script.Button(mrOk);
        ed->BTN_checkClick();
        SCOMPARE(script.Messages().back(), SaveFailedBox("zz.msg", kFolderAtNameReason));
        script.Button(mrOk);
        ed->BTN_setClick();
        SCOMPARE(script.Messages().back(), SaveFailedBox("zz.msg", kFolderAtNameReason));
        QCOMPARE(ed->Modified, 0);
        QVERIFY(QDir(QString::fromStdString(home_->Path())).rmdir("zz.msg"));

        // Stored under row 1's name, whatever the name field says.
        ed->EDT_name->setText("OTHER");
        ed->SG2->SetCell(1, 1, "RENAMED S1F3 W");
        script.Button(mrOk);
        ed->BTN_setClick();
        SCOMPARE(script.Messages().back(), std::string("格納しました。"));
        QVERIFY(API_src_smsg_id(TformMEdit::kPrjId, 0, "RENAMED") >= 0);
        QVERIFY(API_src_smsg_id(TformMEdit::kPrjId, 0, "OTHER") < 0);
        QCOMPARE(ed->Modified, 1);

        // A save that runs out of room part-way: the file keeps its bytes.
        const std::string msg = home_->File("m.msg"), was = ReadFile(msg);
        ed->EDT_file->setText(FromSjis(msg));
        script.Button(mrOk);
        {
            FileSizeLimit full(64);
            QVERIFY(!ed->BTN_saveClick());
        }
        SCOMPARE(script.Messages().back(), SaveFailedBox(msg, kNoRoomReason));
        QCOMPARE(ReadFile(msg), was);
        QVERIFY(!QFile::exists(QString::fromStdString(msg + ".$$$")));
        QCOMPARE(ed->Modified, 1);

        // A save into a folder that does not exist fails: still modified.
        std::string bad = home_->File("nowhere/m.msg");
        ed->EDT_file->setText(QString::fromStdString(bad));
        script.Button(mrOk);
        QVERIFY(!ed->BTN_saveClick());
        SCOMPARE(script.Messages().back(), SaveFailedBox(bad, kNoFolderReason));
        QCOMPARE(ed->Modified, 1);

        // Open with unsaved messages: the question closing asks, titled
        // with the window's caption; Cancel stops before the dialog.
        script.Button(mrCancel);
        ed->BTN_openClick();
        SCOMPARE(script.Messages().back(), std::string("ﾒｯｾｰｼﾞが変更されています。ﾌｧｲﾙに保存しますか？"));
        SCOMPARE(script.asked.back().caption, ed->Caption());
        QCOMPARE(ed->MsgCount, 4);
        // Closing: Yes with a failing save keeps the window.
        script.Button(mrYes);
        script.Button(mrOk);
        ed->close();
        QVERIFY(ed->isVisible());
        QCOMPARE(ed->Modified, 1);
        // Cancel hides it with everything kept.
        QPointer<TformMEdit> keep(ed);
        script.Button(mrCancel);
        ed->close();
        QVERIFY(keep && !ed->isVisible());
        QCOMPARE(ed->Tag, 1);
        QVERIFY(prj_tab[TformMEdit::kPrjId] != nullptr);
        // No: the editor goes with its project, the menu item comes back.
        formMain->menu_MsgEdit->setEnabled(false);
        ed->show();
        script.Button(mrNo);
        ed->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!keep);
        QVERIFY(prj_tab[TformMEdit::kPrjId] == nullptr);
        QVERIFY(formMain->menu_MsgEdit->isEnabled());
        QVERIFY(script.AllAnswered());
    }

    // "開く" on a file that does not load (a compile error, a file gone
    // since the dialog, an object file that does not read), with and
    // without unsaved messages given up: the name, caption, list and table
    // stay, and "上書保存" writes them to the file they came from.
    void failedOpenKeepsTheFile() {
        const std::string msg = home_->File("m.msg");
        struct Case {
            const char *file;
            const char *text;    // written as the file, nullptr: no file
            const char *object;  // written as its object file, newer
            const char *box;     // after the file name
            bool modified;
        } cases[] = {
            {"broken.msg", "BROKEN S1F1\n<Q4[4] X = 1>\n\\\n", nullptr,
             " にｴﾗｰが見つかりました。\nｴﾗｰ箇所を訂正してからﾘﾄﾗｲ願います。", false},
            {"broken.msg", "BROKEN S1F1\n<Q4[4] X = 1>\n\\\n", nullptr,
             " にｴﾗｰが見つかりました。\nｴﾗｰ箇所を訂正してからﾘﾄﾗｲ願います。", true},
            {"gone.msg", nullptr, nullptr, " が見つかりません。", false},
            {"gone.msg", nullptr, nullptr, " が見つかりません。", true},
            {"badobj.msg", "OTHER S1F1 W\n\\\n", "not an object file", " をﾛｰﾄﾞできません。", true},
        };
        DialogScript script;
        TformMEdit *ed = openMessages(script);
        QVERIFY(ed);
        const QString caption = ed->windowTitle();
        for (const Case &c : cases) {
            WriteFile(msg, Crlf(kMessages));
            QFile::remove(QString::fromStdString(home_->File("m.MOB")));
            plat_send(ed->Handle(), WM_FORM_SETUP, (tvx_wparam)msg.c_str(), 0);
            QCOMPARE(ed->MsgCount, 3);
            if (c.modified) {
                ed->LB->setCurrentRow(0);
                script.Button(mrYes);
                ed->LBKeyDown(Qt::Key_Delete);
                QCOMPARE(ed->Modified, 1);
            }
            const std::string file = home_->File(c.file);
            std::string shown = file;
            if (c.text)
                WriteFile(file, Crlf(c.text));
            if (c.object) {
                std::string obj = home_->File(std::string(c.file, strlen(c.file) - 4) + ".MOB");
                WriteFile(obj, c.object);
                SetFileTime(file, QDateTime::currentDateTime().addSecs(-600), 0);
                shown = obj;
            }
            std::vector<std::string> list;
            for (int i = 0; i < ed->LB->count(); i++)
                list.push_back(ed->ListLine(i));
            const int count = ed->MsgCount, modified = ed->Modified;

            if (c.modified)
                script.Button(mrNo);
            script.File(DialogRequest::OpenFile, file);
            script.Button(mrOk);
            ed->BTN_openClick();
            QVERIFY2(script.AllAnswered(), c.file);
            SCOMPARE(script.Messages().back(), shown + c.box);
            SCOMPARE(ToSjis(ed->EDT_file->text()), msg);
            SCOMPARE(ed->FileName, msg);
            QCOMPARE(ed->windowTitle(), caption);
            QCOMPARE(ed->MsgCount, count);
            QCOMPARE(ed->Modified, modified);
            std::vector<std::string> now;
            for (int i = 0; i < ed->LB->count(); i++)
                now.push_back(ed->ListLine(i));
            QCOMPARE(now, list);
            // The table behind the list is the old one: an entry still edits.
            edit(ed, 0);
            SCOMPARE(ToSjis(ed->EDT_name->text()), c.modified ? std::string("STATUS_REQ") : std::string("ARE_YOU_THERE"));

            QVERIFY(ed->BTN_saveClick());
            std::map<std::string, std::string> saved = messagesOf(msg, 12);
            QCOMPARE(saved.size(), (size_t)count);
            QCOMPARE(saved.count("ARE_YOU_THERE"), (size_t)(c.modified ? 0 : 1));
            if (c.text)
                QCOMPARE(ReadFile(file), Crlf(c.text));
            else
                QVERIFY(!QFile::exists(QString::fromStdString(file)));
        }
        QVERIFY(script.AllAnswered());
    }

    // The first open of a file from the main menu (WM_FORM_SETUP): a file
    // that does not load (a compile error; a folder at its compiled file's
    // name, newer than the text) leaves the editor without a file name, so
    // "上書保存" asks for one and the text keeps its bytes; a compiled file
    // cut short is compiled again and loads; a missing file is a new one
    // under its name.
    void firstOpenTakesTheNameOnlyWithALoad() {
        const char *kBroken = "BROKEN S1F1\n<Q4[4] X = 1>\n\\\n";
        struct Case {
            const char *file;
            const char *text;    // nullptr: no file
            const char *object;  // the compiled file, newer: its bytes, "/" a folder, nullptr none
            const char *box;     // after the file (or object) name; nullptr: none
            bool boxNamesObject;
            int loaded;          // messages listed; -1: the load failed
        } cases[] = {
            {"broken.msg", kBroken, nullptr, " にｴﾗｰが見つかりました。\nｴﾗｰ箇所を訂正してからﾘﾄﾗｲ願います。", false, -1},
            {"dirobj.msg", kMessages, "/", " を作成できませんでした。\n同じ名前のフォルダーがあります。", true, -1},
            {"short.msg", kMessages, "MFC", nullptr, false, 3},
            {"fresh.msg", nullptr, nullptr, " が見つかりません。新規作成になります。", false, 0},
        };
        DialogScript script;
        QVERIFY(env_.Start(script, PanelHome::LoopbackCommDef(FreePort())));
        for (const Case &c : cases) {
            const std::string file = home_->File(c.file);
            const std::string obj = home_->File(std::string(c.file, strlen(c.file) - 4) + ".MOB");
            if (c.text) {
                WriteFile(file, Crlf(c.text));
                SetFileTime(file, QDateTime::currentDateTime().addSecs(-600), 0);
            }
            if (c.object && std::string(c.object) == "/")
                QVERIFY(QDir().mkdir(QString::fromStdString(obj)));
            else if (c.object)
                WriteFile(obj, c.object);
            const std::string text = c.text ? ReadFile(file) : std::string();

            script.File(DialogRequest::OpenFile, file);
            if (c.box)
                script.Button(mrOk);
            formMain->menu_MsgEditClick();
            QVERIFY2(script.AllAnswered(), c.file);
            TformMEdit *ed = formMEdit;
            QVERIFY(ed);
            if (c.box)
                SCOMPARE(script.Messages().back(), (c.boxNamesObject ? obj : file) + c.box);
            if (c.loaded < 0) {
                QVERIFY2(ToSjis(ed->EDT_file->text()).empty(), c.file);
                QVERIFY(ed->FileName.empty());
                QCOMPARE(ed->MsgCount, 0);
                QCOMPARE(ed->LB->count(), 0);
                // "上書保存" asks for a name; cancelled, nothing is written.
                script.File(DialogRequest::SaveFile, "");
                QVERIFY(!ed->BTN_saveClick());
                QVERIFY(script.AllAnswered());
                QCOMPARE(script.asked.back().kind, DialogRequest::SaveFile);
                QCOMPARE(ReadFile(file), text);
            } else {
                SCOMPARE(ToSjis(ed->EDT_file->text()), file);
                SCOMPARE(ed->FileName, file);
                QCOMPARE(ed->MsgCount, c.loaded);
                QVERIFY(ed->BTN_saveClick());
                QCOMPARE(messagesOf(file, 12).size(), (size_t)c.loaded);
            }
            if (c.object && std::string(c.object) == "/")
                QVERIFY(QFileInfo(QString::fromStdString(obj)).isDir());
            // Closed, the next file opens in a first editor again.
            QPointer<TformMEdit> gone(ed);
            ed->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(!gone);
            QVERIFY(formMain->menu_MsgEdit->isEnabled());
        }
        QVERIFY(script.AllAnswered());
    }

    // The grid's heading row stays through every clear and edit; taking a
    // message into the grid and saving leave no scratch "&zz.tmp".
    void headingRowAndNoScratchLeft() {
        std::string msg = home_->File("m.msg");
        DialogScript script;
        TformMEdit *ed = openMessages(script);
        QVERIFY(ed);
        auto heading = [ed] {
            return std::vector<std::string>{ed->SG2->Cell(0, 0), ed->SG2->Cell(1, 0)};
        };
        const std::vector<std::string> want = {"  no.",
                                               " Data Item - <L,   >  or  <ItemSym[ byte size ] iname = value>"};
        QCOMPARE(heading(), want);
        QCOMPARE(ed->SG2->FixedRows(), 1);
        const std::string scratch = home_->File("&zz.tmp");
        edit(ed, 1);
        QCOMPARE(heading(), want);
        QVERIFY(!rows(ed).empty());
        QVERIFY(!QFile::exists(QString::fromStdString(scratch)));
        script.Button(mrYes);
        ed->BTN_resetClick();
        QCOMPARE(heading(), want);
        // A message the table no longer holds: the box, and no scratch file.
        API_make_msg_invalid(TformMEdit::kPrjId, "STATUS_DATA");
        script.Button(mrOk);
        edit(ed, 2);
        QCOMPARE(script.Messages().back(), std::string("ﾒｯｾｰｼﾞが見つかりませんでした。"));
        QVERIFY(!QFile::exists(QString::fromStdString(scratch)));
        edit(ed, 0);
        QVERIFY(ed->BTN_saveClick());
        QVERIFY(!QFile::exists(QString::fromStdString(scratch)));
        QCOMPARE(messagesOf(msg, 12).size(), (size_t)2);
        QVERIFY(script.AllAnswered());
    }

    // A file whose first line widens the values an item may give: a
    // message with 1500 values is checked, stored and saved from the
    // editor, and the saved file gives every message back the same.
    void fileSettingsReachTheCheck() {
        std::string values;
        for (int i = 0; i < 1500; i++)
            values += (i ? "," : "") + std::to_string(i % 256);
        const std::string body = "BIG S6F11 W\n<L\n  <U1[1500] X = " + values + ">\n  <U4[4] N = 7>\n>\n\\\n" +
                                 "SMALL S1F1 W\n\\\n";
        struct Case {
            const char *first;
        } cases[] = {{"$ARRAY 2000"}, {"  $array = 1600"}};
        DialogScript script;
        TformMEdit *ed = nullptr;
        for (const Case &c : cases) {
            std::string msg = home_->File("wide.msg");
            WriteFile(msg, Crlf(std::string(c.first) + "\n" + body));
            std::map<std::string, std::string> before = messagesOf(msg, 12);
            QCOMPARE(before.size(), (size_t)2);
            if (!ed) {
                ed = open(script, msg);
                QVERIFY(ed);
            } else {
                plat_send(ed->Handle(), WM_FORM_SETUP, (tvx_wparam)msg.c_str(), 0);
            }
            QCOMPARE(ed->MsgCount, 2);
            edit(ed, 0);
            SCOMPARE(ToSjis(ed->EDT_name->text()), std::string("BIG"));
            int row = ChangeItemValue(ed, script, "N", "7", "8");
            QVERIFY2(row >= 2, c.first);
            QCOMPARE(ReadLines(home_->File("zz.msg")).front(), std::string(c.first));
            QVERIFY(ed->BTN_saveClick());
            std::map<std::string, std::string> after = messagesOf(msg, 12);
            QCOMPARE(after.size(), before.size());
            SCOMPARE(after["SMALL"], before["SMALL"]);
            std::string big = before["BIG"];
            size_t at = big.find("N=7");
            QVERIFY2(at != std::string::npos, big.c_str());
            big.replace(at, 3, "N=8");
            SCOMPARE(after["BIG"], big);
        }
        // Without the line the compiler keeps its limit: the check fails.
        std::string msg = home_->File("narrow.msg");
        WriteFile(msg, Crlf("SMALL S1F1 W\n\\\n"));
        plat_send(ed->Handle(), WM_FORM_SETUP, (tvx_wparam)msg.c_str(), 0);
        edit(ed, 0);
        ed->SG2->SetCell(1, 2, "<U1[1500] X = " + values + ">");
        script.Button(mrOk);
        ed->BTN_checkClick();
        SCOMPARE(script.Messages().back(), std::string("ｴﾗｰがありました。処理履歴を参照ください。"));
        QCOMPARE(ReadLines(home_->File("zz.msg")).front(), std::string("SMALL S1F1 W  "));
        QVERIFY(script.AllAnswered());
    }

    // "MSG削除" removes every selected message; a failed store into a
    // missing table leaves the flag; sort reloads the file in order.
    void deleteSelectedAndSort() {
        std::string msg = home_->File("m.msg");
        DialogScript script;
        TformMEdit *ed = openMessages(script);
        QVERIFY(ed);
        ed->LB->item(0)->setSelected(true);
        ed->LB->item(2)->setSelected(true);
        script.Button(mrYes);
        ed->btnDelMsgClick();
        QCOMPARE(ed->MsgCount, 1);
        SCOMPARE(ed->ListLine(0), std::string("  1. STATUS_REQ"));
        QCOMPARE(ed->Modified, 1);

        // The store into a table that is gone is an error, never "格納".
        edit(ed, 0);
        API_free_project(TformMEdit::kPrjId);
        script.Button(mrOk);
        ed->BTN_setClick();
        SCOMPARE(script.Messages().back(), std::string("ｴﾗｰがありました。処理履歴を参照ください。"));
        QCOMPARE(ed->Modified, 1);

        // Sort writes the table in stream and function order and reloads
        // it: the messages of another file, then sorted.
        WriteFile(msg, Crlf("B S2F1\n\\\nA S1F5\n\\\nC S1F1\n<U1[1] X = 1>\n\\\n"));
        SetFileTime(msg, QDateTime::currentDateTime(), 4);
        plat_send(ed->Handle(), WM_FORM_SETUP, (tvx_wparam)msg.c_str(), 0);
        SCOMPARE(ed->ListLine(0), std::string("  1. B"));
        script.Button(mrYes);
        ed->BTN_sortClick();
        QCOMPARE(ed->Modified, 0);
        QCOMPARE(ed->MsgCount, 3);
        SCOMPARE(ed->ListLine(0), std::string("  1. C"));
        SCOMPARE(ed->ListLine(1), std::string("  2. A"));
        SCOMPARE(ed->ListLine(2), std::string("  3. B"));
        std::string text = ReadFile(msg);
        QVERIFY(text.find("C  S1F1") < text.find("A  S1F5") && text.find("A  S1F5") < text.find("B  S2F1"));
        QVERIFY(script.AllAnswered());
    }
};

QTEST_MAIN(MsgEditTest)
#include "msgedit_test.moc"
