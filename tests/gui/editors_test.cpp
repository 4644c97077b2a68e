// The variable definition editor and the text editor in a started
// program: storing, replacing and deleting variables in the editing copy,
// the lists by scope, the save with its backup; the text editor's load,
// caret position, Shift-JIS save with CR LF, refusals and close question.
// Each function runs in a process of its own (editors_test.functions).
#include "fifo_guard.h"
#include "panel_fixture.h"
#include "guimsg.h"
#include "radiogroup.h"
#include "s_editor.h"
#include "s_info.h"
#include "s_lib.h"
#include "s_main.h"
#include "s_seltyp.h"
#include "s_varset.h"
#include "s_vedit.h"
#include "size_limit.h"
#include "tvxcore.h"
#include "tvxplat.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace guitest;

#define SCOMPARE(a, b) QCOMPARE(FromSjis(a), FromSjis(b))

namespace {

std::vector<std::string> lines(QListWidget *lb) {
    std::vector<std::string> out;
    for (int i = 0; i < lb->count(); i++)
        out.push_back(ToSjis(lb->item(i)->text()));
    return out;
}

bool has(QListWidget *lb, const std::string &name) {
    for (const std::string &l : lines(lb))
        if (l == name)
            return true;
    return false;
}

bool selectName(QListWidget *lb, const std::string &name) {
    std::vector<std::string> all = lines(lb);
    auto at = std::find(all.begin(), all.end(), name);
    if (at == all.end())
        return false;
    lb->setCurrentRow((int)(at - all.begin()));
    return true;
}

// The value text of a variable as the core gives it.
std::string valueOf(int prj, int pu, const char *name) {
    std::vector<char> view(VAR_VIEW_SIZE, 0);
    if (API_get_var_info(prj, pu, name, view.data()) != 0)
        return "?";
    return view.data() + VAR_VIEW_VALUE;
}

}  // namespace

class EditorsTest : public QObject {
    Q_OBJECT
    PanelHome env_;
    ScratchDir *home_ = nullptr;

    bool start(DialogScript &script) {
        return env_.Start(script, PanelHome::LoopbackCommDef(FreePort()));
    }

    TformVEdit *openVEdit() {
        formVEdit->show();
        return formVEdit;
    }

    void store(TformVEdit *v, const char *name, const char *type, const char *size, const char *value,
               const char *remark = "") {
        v->EDT_name->setText(FromSjis(name));
        v->CB_type->setCurrentIndex(API_get_data_type_id(type));
        v->EDT_size->setText(FromSjis(size));
        v->EDT_value->setText(FromSjis(value));
        v->EDT_remark->setText(FromSjis(remark));
        v->BTN_setClick();
    }

private slots:
    void init() {
        env_.Init();
        home_ = env_.home;
    }
    void cleanup() { env_.Cleanup(); }

    // A variable file that did not read whole at start-up (a line that
    // starts no definition, after the shipped ones): the editor does not
    // open, so no save writes the part that was read over the file; the
    // box says why, and the file and its backup are as they were.
    void variableEditorAfterABrokenFile() {
        DialogScript script;
        UseShippedHome(*home_);
        WriteFile(home_->File("comm.def"), PanelHome::LoopbackCommDef(FreePort()));
        const std::string file = home_->File("variable.txt");
        std::string broken = ReadFile(file);
        const size_t end = broken.rfind("$end");
        QVERIFY(end != std::string::npos);
        broken.insert(end, "not a definition\r\n");
        WriteFile(file, broken);
        CreateAllForms(home_->File("talvex"), {});
        script.Button(mrOk);
        script.Form([](TformBase *form) { form->close(); });  // the easy menu of start-up
        QVERIFY(StartProgram());
        QCOMPARE(formMain->StartupFailed, 1);
        QVERIFY(script.AllAnswered());
        SCOMPARE(script.Messages().back(), std::string(" システムセットアップ-1 に失敗しました。"));

        script.Button(mrOk);
        formMain->menuVarEdit->trigger();
        QVERIFY(script.AllAnswered());
        SCOMPARE(script.Messages().back(),
                 std::string("システムセットアップ-1 に失敗したため、変数定義ﾌｧｲﾙは編集できません。"));
        QVERIFY(!formVEdit->isVisible());
        QCOMPARE(ReadFile(file), broken);
        QVERIFY(!plat_file_exists(home_->File("variable.prv").c_str()));
    }

    // Stored names go to the list of their scope, one entry per name;
    // "K_" names never show; a store that fails keeps the old definition.
    void variablesByScope() {
        DialogScript script;
        QVERIFY(start(script));
        TformVEdit *v = openVEdit();
        SCOMPARE(v->Caption(), std::string("変数定義ファイルの編集"));
        SCOMPARE(ToSjis(v->LAB_type->text()), std::string("(全ﾀｲﾌﾟ)"));
        QCOMPARE(v->CB_type->count(), 14);
        QCOMPARE(v->CB_type->currentIndex(), 5);
        QVERIFY(has(v->LB2, "@error"));

        store(v, "@cnt", "INT32", "1", "5", "counter");
        QVERIFY(has(v->LB2, "@cnt"));
        QCOMPARE(v->LB2->currentItem() ? ToSjis(v->LB2->currentItem()->text()) : std::string(), std::string("@cnt"));
        QVERIFY(!has(v->LB1, "@cnt") && !has(v->LB3, "@cnt"));
        SCOMPARE(valueOf(TformVEdit::kPrjId, 0, "@cnt"), std::string("5"));
        store(v, "@cnt", "INT32", "1", "6", "counter");
        std::vector<std::string> locals = lines(v->LB2);
        QCOMPARE((int)std::count(locals.begin(), locals.end(), std::string("@cnt")), 1);
        SCOMPARE(valueOf(TformVEdit::kPrjId, 0, "@cnt"), std::string("6"));

        struct { const char *name; QListWidget *list; } scopes[] = {
            {"glob_v", v->LB1}, {"#sys_v", v->LB3}, {"@loc_v", v->LB2}};
        for (auto &s : scopes) {
            store(v, s.name, "INT16", "2", "1,2");
            QVERIFY(has(s.list, s.name));
            for (QListWidget *other : {v->LB1, v->LB2, v->LB3})
                if (other != s.list)
                    QVERIFY(!has(other, s.name));
        }
        store(v, "K_hidden", "INT32", "1", "0");
        store(v, "@K_local", "INT32", "1", "0");
        store(v, "K_", "INT32", "1", "0");
        QVERIFY(API_get_var_id(TformVEdit::kPrjId, 0, "K_hidden") != -1);
        QVERIFY(!has(v->LB1, "K_hidden"));
        QVERIFY(has(v->LB2, "@K_local"));
        QVERIFY(has(v->LB1, "K_"));

        // A size the core cannot make: the box, and @cnt as it was.
        script.Button(mrOk);
        store(v, "@cnt", "DOUBLE", "-1", "9");
        SCOMPARE(script.Messages().back(), std::string("@cnt を格納できませんでした。"));
        QVERIFY(has(v->LB2, "@cnt"));
        SCOMPARE(valueOf(TformVEdit::kPrjId, 0, "@cnt"), std::string("6"));
        QCOMPARE(API_get_var_data_type(TformVEdit::kPrjId, 0, "@cnt"), API_get_data_type_id("INT32"));

        // Missing name or size.
        script.Button(mrOk);
        store(v, "  ", "INT32", "1", "0");
        SCOMPARE(script.Messages().back(), std::string("変数名を設定してください。"));
        script.Button(mrOk);
        store(v, "x", "INT32", " ", "0");
        SCOMPARE(script.Messages().back(), std::string("配列ｻｲｽﾞを設定してください。"));

        // Edit fills the fields from the selected variable.
        v->BTN_resetClick();
        QVERIFY(v->EDT_name->text().isEmpty());
        SCOMPARE(ToSjis(v->EDT_size->text()), std::string("1"));
        std::vector<std::string> globals = lines(v->LB1);
        auto at = std::find(globals.begin(), globals.end(), std::string("glob_v"));
        QVERIFY(at != globals.end());
        v->LB1->setCurrentRow((int)(at - globals.begin()));
        v->BTN_editClick();
        SCOMPARE(ToSjis(v->EDT_name->text()), std::string("glob_v"));
        QCOMPARE(v->CB_type->currentIndex(), API_get_data_type_id("INT16"));
        SCOMPARE(ToSjis(v->EDT_size->text()), std::string("2"));
        SCOMPARE(ToSjis(v->EDT_value->text()), std::string("1,2"));

        // Delete: asked, gone, the next line selected.
        int row = v->LB1->currentRow();
        script.Button(mrYes);
        v->BTN_delClick();
        SCOMPARE(script.Messages().back(), std::string("ほんとに glob_v を削除しますか?"));
        QVERIFY(!has(v->LB1, "glob_v"));
        QCOMPARE(v->LB1->currentRow(), std::min(row, v->LB1->count() - 1));
        for (QListWidget *lb : {v->LB1, v->LB2, v->LB3})
            lb->setCurrentRow(-1);
        script.Button(mrOk);
        v->BTN_delClick();
        SCOMPARE(script.Messages().back(), std::string("変数を選択してください。"));
        QVERIFY(script.AllAnswered());
    }

    // "表示ﾀｲﾌﾟ選択": the type choice opens beside the window with the
    // current filter selected; its answer filters the three lists and
    // names the filter; a cancel keeps the filter.
    void typeFilterLists() {
        DialogScript script;
        QVERIFY(start(script));
        TformVEdit *v = openVEdit();
        store(v, "@cnt", "INT32", "1", "5");
        store(v, "@txt", "STRING", "1", "a");
        store(v, "#real", "DOUBLE", "1", "1.5");
        store(v, "glob_s", "STRING", "1", "b");
        struct Case {
            int button;          // radio index chosen, -1 cancel
            int expectPreset;    // radio index selected at the opening
            const char *caption;
            std::vector<std::string> listed, hidden;
        } cases[] = {
            {4, 0, "(文字列)", {"@txt", "glob_s"}, {"@cnt", "#real"}},
            {-1, 4, "(文字列)", {"@txt", "glob_s"}, {"@cnt", "#real"}},
            {2, 4, "(整数)", {"@cnt"}, {"@txt", "glob_s", "#real"}},
            {3, 2, "(実数)", {"#real"}, {"@cnt", "@txt", "glob_s"}},
            {0, 3, "(全ﾀｲﾌﾟ)", {"@cnt", "@txt", "glob_s", "#real"}, {}},
        };
        auto listedAnywhere = [&](const std::string &n) { return has(v->LB1, n) || has(v->LB2, n) || has(v->LB3, n); };
        for (const Case &c : cases) {
            int preset = -1;
            QRect beside;
            script.Form([&](TformBase *f) {
                QCOMPARE(f, (TformBase *)formSelType);
                preset = formSelType->RG->ItemIndex();
                beside = formSelType->geometry();
                if (c.button < 0) {
                    formSelType->RG->SetItemIndex(11);
                    formSelType->BTN_cancelClick();
                } else {
                    formSelType->RG->SetItemIndex(c.button);
                    formSelType->BTN_okClick();
                }
            });
            v->BTN_typeClick();
            QVERIFY(script.AllAnswered());
            QCOMPARE(preset, c.expectPreset);
            QVERIFY(beside.x() >= v->frameGeometry().right());
            SCOMPARE(ToSjis(v->LAB_type->text()), std::string(c.caption));
            for (const std::string &n : c.listed)
                QVERIFY2(listedAnywhere(n), n.c_str());
            for (const std::string &n : c.hidden)
                QVERIFY2(!listedAnywhere(n), n.c_str());
        }
        QVERIFY(has(v->LB2, "@txt") && has(v->LB3, "#real") && has(v->LB1, "glob_s"));
    }

    // Save: No writes nothing; Yes keeps the old file as ".prv" and writes
    // the new one in the home folder, whatever the current folder; the
    // core reads the stored variable from it.
    void saveWritesTheHomeFile() {
        DialogScript script;
        QVERIFY(start(script));
        std::string file = home_->File("variable.txt");
        std::string old = ReadFile(file);
        QVERIFY(!old.empty());
        TformVEdit *v = openVEdit();
        store(v, "@cnt", "INT32", "1", "5");

        script.Button(mrNo);
        v->BTN_saveClick();
        QCOMPARE(ReadFile(file), old);
        QVERIFY(!QFile::exists(QString::fromStdString(home_->File("variable.prv"))));

        QDir::setCurrent("/tmp");
        script.Button(mrYes);
        script.Button(mrOk);
        v->BTN_saveClick();
        QCOMPARE(QDir::currentPath(), QString("/tmp"));
        SCOMPARE(script.Messages().back(), "変数定義ﾌｧｲﾙ" + file + " を更新しました。\n" +
                                               "更新した変数を使用するためには TALVEX.EXEを再起動してください。\n" +
                                               "古いﾌｧｲﾙは " + home_->File("variable.prv") + " にﾊﾞｯｸｱｯﾌﾟされています。");
        QCOMPARE(ReadFile(home_->File("variable.prv")), old);
        std::string now = ReadFile(file);
        QVERIFY(now.find("@cnt") != std::string::npos);

        // The definitions read again, as the next start reads them.
        QDir::setCurrent(QString::fromStdString(home_->Path()));
        QCOMPARE(formInfo->SetupCommandDefinitions(), 0);
        API_free_project(11);
        API_allocate_prj_blk(11);
        API_copy_prj_var(11);
        API_copy_local_var(11, 0);
        SCOMPARE(valueOf(11, 0, "@cnt"), std::string("5"));
        std::vector<std::string> locals = VarNames(11, 0, 100, (int)0x80000000u);
        QVERIFY(std::find(locals.begin(), locals.end(), "@cnt") != locals.end());
        API_free_project(11);
        QVERIFY(script.AllAnswered());
    }

    // Two saves in a row that run out of room part-way: each says it could
    // not update, and the file and its backup keep their bytes (the second
    // try does not take the backup for the first one's leftovers). The next
    // save that fits goes through.
    void variableSavesThatRunOutOfRoom() {
        DialogScript script;
        QVERIFY(start(script));
        const std::string file = home_->File("variable.txt"), backup = home_->File("variable.prv");
        const std::string old = ReadFile(file);
        QVERIFY(old.size() > 300);
        WriteFile(backup, "older\r\n");
        TformVEdit *v = openVEdit();
        store(v, "@cnt", "INT32", "1", "5");
        for (int attempt = 0; attempt < 2; attempt++) {
            script.Button(mrYes);
            script.Button(mrOk);
            {
                FileSizeLimit full(200);
                v->BTN_saveClick();
            }
            SCOMPARE(script.Messages().back(), std::string("!! 更新できませんでした。"));
            QCOMPARE(ReadFile(file), old);
            QCOMPARE(ReadFile(backup), std::string("older\r\n"));
            QVERIFY(!QFile::exists(QString::fromStdString(file + ".$$$")));
        }
        script.Button(mrYes);
        script.Button(mrOk);
        v->BTN_saveClick();
        QCOMPARE(ReadFile(backup), old);
        QVERIFY(ReadFile(file).find("@cnt") != std::string::npos);
        QVERIFY(script.AllAnswered());
    }

    // Closing after a store or a delete that was not written asks under the
    // window's caption: Yes runs the save with its own question (No there,
    // or a save that fails, keeps the window), No closes, Cancel keeps the
    // window and the changed set. Unchanged, a refused store, or saved: no
    // question.
    void closeAsksToSave() {
        DialogScript script;
        QVERIFY(start(script));
        const std::string file = home_->File("variable.txt");
        const std::string old = ReadFile(file);
        const char *const kAsk = "変数定義が変更されています。ﾌｧｲﾙに保存しますか？";
        auto closes = [](TformVEdit *v) {
            v->BTN_cancel->click();
            return !v->isVisible() && v->Tag == 0;
        };

        TformVEdit *v = openVEdit();
        QVERIFY(closes(v));
        v = openVEdit();
        script.Button(mrOk);
        store(v, "@cnt", "DOUBLE", "-1", "9");  // refused by the core: nothing changed
        script.Button(mrOk);
        store(v, "", "INT32", "1", "0");
        QVERIFY(closes(v));
        v = openVEdit();
        store(v, "@cnt", "INT32", "1", "5");
        script.Button(mrNo);
        v->BTN_saveClick();
        script.Button(mrYes);
        script.Button(mrOk);
        v->BTN_saveClick();
        QVERIFY(closes(v));
        QVERIFY(script.AllAnswered());
        QVERIFY(ReadFile(file).find("@cnt") != std::string::npos);
        WriteFile(file, old);

        enum Change { Store, Delete };
        struct Case {
            Change change;
            std::vector<int> answers;  // the close question, then the save's
            bool closes;
            bool written;
        } cases[] = {
            {Store, {mrCancel}, false, false},
            {Store, {mrNo}, true, false},
            {Store, {mrYes, mrNo}, false, false},
            {Store, {mrYes, mrYes, mrOk}, true, true},
            {Delete, {mrCancel}, false, false},
            {Delete, {mrYes, mrYes, mrOk}, true, true},
        };
        for (const Case &c : cases) {
            v = openVEdit();
            if (c.change == Store) {
                store(v, "@added", "INT32", "1", "3");
            } else {
                QVERIFY(selectName(v->LB2, "@error"));
                script.Button(mrYes);
                v->BTN_delClick();
            }
            size_t asked = script.asked.size();
            for (int a : c.answers)
                script.Button(a);
            QCOMPARE(closes(v), c.closes);
            QVERIFY(script.AllAnswered());
            SCOMPARE(script.asked.at(asked).text, std::string(kAsk));
            SCOMPARE(script.asked.at(asked).caption, std::string("変数定義ファイルの編集"));
            QCOMPARE(script.asked.at(asked).buttons, (int)mbYesNoCancel);
            if (c.answers.size() > 1)
                SCOMPARE(script.asked.at(asked + 1).text, std::string("ほんとに変数定義ﾌｧｲﾙを書き換えますか?"));
            const std::string now = ReadFile(file);
            if (!c.written) {
                QCOMPARE(now, old);
            } else if (c.change == Store) {
                QVERIFY(now.find("@added") != std::string::npos);
            } else {
                QVERIFY(old.find("@error") != std::string::npos && now.find("@error") == std::string::npos);
            }
            WriteFile(file, old);
            if (c.closes)
                continue;
            // Kept open with the change, and still asked.
            QCOMPARE(has(v->LB2, "@added"), c.change == Store);
            QCOMPARE(has(v->LB2, "@error"), c.change != Delete);
            script.Button(mrNo);
            QVERIFY(closes(v));
            QVERIFY(script.AllAnswered());
        }
    }

    // Variables saved here are the program's after its next start: not
    // before (the running program keeps what it read), and after a
    // restart the core gives @cnt = 5 and the variable picker lists it.
    void savedVariablesAfterRestart() {
        DialogScript script;
        QVERIFY(start(script));
        TformVEdit *v = openVEdit();
        store(v, "@cnt", "INT32", "1", "5");
        script.Button(mrYes);
        script.Button(mrOk);
        v->BTN_saveClick();
        QVERIFY(script.AllAnswered());
        const int prj = 11;
        auto copied = [&] {
            API_free_project(prj);
            API_allocate_prj_blk(prj);
            API_copy_prj_var(prj);
            API_copy_local_var(prj, 0);
            return API_get_var_id(prj, 0, "@cnt") != -1;
        };
        QVERIFY(!copied());

        formMain->close();
        WaitServing(20);
        API_free_project(prj);
        DestroyApplicationForms();
        QVERIFY(formMain == nullptr && formVarSet == nullptr);
        CreateAllForms(home_->File("talvex"), {});
        script.Form([](TformBase *form) { form->close(); });  // the easy menu of start-up
        QVERIFY(StartProgram());
        QCOMPARE(formMain->StartupFailed, 0);
        QVERIFY(copied());
        SCOMPARE(valueOf(prj, 0, "@cnt"), std::string("5"));
        bool listed = false;
        script.Form([&](TformBase *f) {
            QCOMPARE(f, (TformBase *)formVarSet);
            listed = has(formVarSet->LB2, "@cnt");
            formVarSet->BTN_cancelClick();
        });
        formVarSet->SetParam(prj, 0, "", 100);
        formVarSet->ShowModal();
        QVERIFY(listed);
        QVERIFY(script.AllAnswered());
        API_free_project(prj);
    }

    // A name that stands but cannot be read to its end opens no editor: a
    // folder (whose reads fail), a socket (which does not open) and a
    // named pipe (never opened: a read would wait for a writer) give the
    // box that names them, and nothing is written at any.
    void textEditorUnreadableFile() {
        DialogScript script;
        QVERIFY(start(script));
        const std::string folder = home_->File("folder.pro");
        QVERIFY(QDir().mkpath(QString::fromStdString(folder)));
        const std::string socket = home_->File("socket.msg");
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_un at = {};
        at.sun_family = AF_UNIX;
        QVERIFY(socket.size() < sizeof at.sun_path);
        memcpy(at.sun_path, socket.c_str(), socket.size());
        QVERIFY(::bind(fd, (sockaddr *)&at, sizeof at) == 0);
        tvx_test::FifoGuard pipe(home_->File("pipe.txt"));
        QVERIFY(pipe.Made());
        for (const std::string &name : {folder, socket, pipe.Path()}) {
            script.File(DialogRequest::OpenFile, name);
            script.Button(mrOk);
            QVERIFY2(OpenTextEditor(nullptr, home_->Path()) == nullptr, name.c_str());
            QVERIFY(script.AllAnswered());
            SCOMPARE(script.Messages().back(), name + " を開くことができません。");
        }
        ::close(fd);
        pipe.Stop();
        QVERIFY2(!pipe.HadToOpen(), "the editor waited on the pipe");
        QVERIFY(tvx_test::IsPipe(pipe.Path()));
        for (QWidget *w : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<TformEditor *>(w));
        QVERIFY(QFileInfo(QString::fromStdString(folder)).isDir());
        QVERIFY(QDir(QString::fromStdString(folder)).isEmpty());
    }

    // A name that does not exist: an empty text at line 1, column 1; two
    // typed lines saved as Shift-JIS with CR LF; closing unchanged asks
    // nothing.
    void textEditorNewFile() {
        DialogScript script;
        QVERIFY(start(script));
        std::string file = home_->File("new.pro");
        script.File(DialogRequest::OpenFile, file);
        QPointer<TformEditor> ed = OpenTextEditor(nullptr, home_->Path());
        QVERIFY(ed);
        QVERIFY(ed->isVisible());
        SCOMPARE(ed->Caption(), std::string("new.pro"));
        QVERIFY(ed->Editor->toPlainText().isEmpty());
        SCOMPARE(ed->PanelText(0), std::string("1"));
        SCOMPARE(ed->PanelText(1), std::string("1"));
        QVERIFY(!ed->Modified());

        ed->Editor->setFocus();
        QTest::keyClicks(ed->Editor, "DEF_PU main");
        QTest::keyClick(ed->Editor, Qt::Key_Return);
        QTest::keyClicks(ed->Editor, "// ");
        ed->Editor->insertPlainText(FromSjis("日本ｶﾅ"));  // as an input method gives it
        QTest::keyClick(ed->Editor, Qt::Key_End);
        SCOMPARE(ed->PanelText(0), std::string("2"));
        SCOMPARE(ed->PanelText(1), std::to_string(FromSjis("// 日本ｶﾅ").size() + 1));
        QVERIFY(ed->Modified());
        QVERIFY(ed->MENU_SaveClick());
        QCOMPARE(QByteArray::fromStdString(ReadFile(file)),
                 QByteArray::fromStdString(std::string("DEF_PU main\r\n") + "// 日本ｶﾅ" + "\r\n"));
        QVERIFY(!ed->Modified());
        ed->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!ed);
        QVERIFY(script.AllAnswered());
        QCOMPARE(script.asked.size(), (size_t)1);
    }

    // "上書き保存" and Save As that run out of room part-way: a box names the
    // file, which keeps its bytes; the window keeps its name and its change.
    void textEditorSaveThatRunsOutOfRoom() {
        DialogScript script;
        QVERIFY(start(script));
        std::string text;
        for (int i = 0; i < 100; i++)
            text += "SET $g_count g_count+" + std::to_string(i) + "\r\n";
        const std::string file = home_->File("a.pro"), other = home_->File("b.pro");
        WriteFile(file, text);
        WriteFile(other, "other\r\n" + text);
        script.File(DialogRequest::OpenFile, file);
        TformEditor *ed = OpenTextEditor(nullptr, home_->Path());
        QVERIFY(ed);
        ed->Editor->appendPlainText("more");
        {
            FileSizeLimit full(500);
            script.Button(mrOk);
            QVERIFY(!ed->MENU_SaveClick());
            SCOMPARE(script.Messages().back(), SaveFailedBox(file, kNoRoomReason));
            script.File(DialogRequest::SaveFile, other);
            script.Button(mrOk);
            ed->MENU_SaveAsClick();
            SCOMPARE(script.Messages().back(), SaveFailedBox(other, kNoRoomReason));
        }
        QCOMPARE(ReadFile(file), text);
        QCOMPARE(ReadFile(other), "other\r\n" + text);
        QVERIFY(!QFile::exists(QString::fromStdString(file + ".$$$")));
        QVERIFY(!QFile::exists(QString::fromStdString(other + ".$$$")));
        QCOMPARE(ed->FileName, file);
        QVERIFY(ed->Modified());
        QVERIFY(ed->MENU_SaveClick());
        QCOMPARE(ReadFile(file), text + "more\r\n");
        QVERIFY(script.AllAnswered());
        ed->close();
    }

    // An existing Shift-JIS file comes back byte for byte; a file that is
    // no Shift-JIS text is refused; a save that fails keeps the text and
    // the window; the close question's answers.
    void textEditorFilesAndClose() {
        DialogScript script;
        QVERIFY(start(script));
        std::string sjis = home_->File("a.msg");
        std::string bytes = std::string("S1F1 W\r\n") + "ﾒｯｾｰｼﾞ 表\r\n" + "\tx\r\n";
        WriteFile(sjis, bytes);
        script.File(DialogRequest::OpenFile, sjis);
        TformEditor *ed = OpenTextEditor(nullptr, home_->Path());
        QVERIFY(ed);
        QCOMPARE(ed->Editor->document()->blockCount(), 3);
        QVERIFY(ed->MENU_SaveClick());
        QCOMPARE(QByteArray::fromStdString(ReadFile(sjis)), QByteArray::fromStdString(bytes));

        std::string bad = home_->File("bin.dat");
        WriteFile(bad, std::string("ab\x80\xff\r\n", 6));
        script.File(DialogRequest::OpenFile, bad);
        script.Button(mrOk);
        QVERIFY(OpenTextEditor(nullptr, home_->Path()) == nullptr);
        SCOMPARE(script.Messages().back(), bad + " はShift-JISのﾃｷｽﾄﾌｧｲﾙではないため編集できません。");

        // Save as into a folder that does not exist: the box names it, the
        // window keeps its file, still modified.
        ed->Editor->appendPlainText("more");
        const std::string nowhere = home_->File("nowhere/b.msg");
        script.File(DialogRequest::SaveFile, nowhere);
        script.Button(mrOk);
        ed->MENU_SaveAsClick();
        SCOMPARE(script.Messages().back(), SaveFailedBox(nowhere, kNoFolderReason));
        QCOMPARE(ed->FileName, sjis);
        SCOMPARE(ed->Caption(), std::string("a.msg"));
        QVERIFY(ed->Modified());

        // A failing save: box, still modified; Yes at close keeps the window.
        ed->Editor->appendPlainText("more");
        ed->FileName = home_->File("nowhere/a.msg");
        script.Button(mrOk);
        QVERIFY(!ed->MENU_SaveClick());
        SCOMPARE(script.Messages().back(), SaveFailedBox(ed->FileName, kNoFolderReason));
        QVERIFY(ed->Modified());
        script.Button(mrYes);
        script.Button(mrOk);
        ed->close();
        QVERIFY(ed->isVisible());
        char ask[512];
        snprintf(ask, sizeof ask, "ﾌｧｲﾙが変更されています。 %s　に保存しますか ?", ed->FileName.c_str());
        SCOMPARE(script.Messages()[script.Messages().size() - 2], std::string(ask));
        // Cancel keeps it; No closes without writing.
        script.Button(mrCancel);
        ed->close();
        QVERIFY(ed->isVisible());
        QPointer<TformEditor> gone(ed);
        script.Button(mrNo);
        ed->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!gone);
        QCOMPARE(QByteArray::fromStdString(ReadFile(sjis)), QByteArray::fromStdString(bytes));
        QVERIFY(script.AllAnswered());
    }
};

QTEST_MAIN(EditorsTest)
#include "editors_test.moc"
