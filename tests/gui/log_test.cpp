// The log window with its two log threads, its file, menus and dialogs.
#include "font_check.h"
#include "gui_test_util.h"
#include "guimsg.h"
#include "s_clist.h"
#include "s_commen.h"
#include "s_info.h"
#include "s_lib.h"
#include "s_log.h"
#include "s_main.h"
#include "s_malloc.h"
#include "s_svdir.h"
#include "tvxcomm.h"
#include "tvxcore.h"
#include "tvxplat.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <map>
#include <new>
#include <thread>

using namespace guitest;

namespace {

int viewLines() { return formLog->REView->document()->blockCount() - (formLog->REView->document()->isEmpty() ? 1 : 0); }

std::string viewLine(int n) { return ToSjis(formLog->REView->document()->findBlockByNumber(n).text()); }

// Lines of the log file that hold part.
std::vector<std::string> fileLinesWith(const std::string &part) {
    std::vector<std::string> out;
    for (const std::string &l : ReadLines(formLog->LogFileName()))
        if (l.find(part) != std::string::npos)
            out.push_back(l);
    return out;
}

// A line as a library hands it to the library log thread: a block of
// tvxcore's heap that the log thread frees.
char *libraryText(const char *text) {
    char *block = static_cast<char *>(k_malloc((int)strlen(text) + 1));
    strcpy(block, text);
    return block;
}

// Takes the acknowledgements left in the calling thread's queue.
void dropAcknowledgements() {
    plat_msg m;
    while (plat_wait_msg(TM_LOG_TEXT, &m, 0)) {
    }
}

// The log window and its threads made anew, as the test case starts them.
void restartLogWindow() {
    if (!formLog)
        CreateForm(formLog);
    formLog->SetLogFileName("talvex.log");
    formLog->StartLogThread();
    formLog->show();
}

// Holds the info queue's mutex from a thread of its own, as a library
// thread inside a write does: taken when it is made, let go once the
// window's end has begun (tvxcore names no log thread) and then() has run.
class QueueHolder {
public:
    explicit QueueHolder(std::function<void()> then) {
        t_ = std::thread([this, then] {
            InfoQueueLock();
            held_ = true;
            for (int i = 0; i < 10000 && get_log_THID() != 0; i++)
                plat_sleep(1);
            then();
            InfoQueueUnlock();
        });
        while (!held_.load())
            plat_sleep(1);
    }
    ~QueueHolder() { Join(); }
    void Join() {
        if (t_.joinable())
            t_.join();
    }

private:
    std::atomic<bool> held_{false};
    std::thread t_;
};

// While one lives, a block given back with delete is filled with junk
// first: a thread that reads what its owner freed then reads junk at
// once, not the values that happened to stay in place.
std::atomic<bool> g_fill_freed{false};

class FillFreedBlocks {
public:
    FillFreedBlocks() { g_fill_freed = true; }
    ~FillFreedBlocks() { g_fill_freed = false; }
    FillFreedBlocks(const FillFreedBlocks &) = delete;
    FillFreedBlocks &operator=(const FillFreedBlocks &) = delete;
};

bool stamped(const std::string &line) {
    // "MM.DD HH:NN:SS "
    if (line.size() < 15)
        return false;
    const char *shape = "99.99 99:99:99 ";
    for (int i = 0; i < 15; i++) {
        if (shape[i] == '9' ? !isdigit((unsigned char)line[(size_t)i]) : line[(size_t)i] != shape[i])
            return false;
    }
    return true;
}

}  // namespace

// new and delete on malloc and free, so that delete can fill a freed
// block. The address sanitizer keeps and watches freed blocks itself.
#ifndef __SANITIZE_ADDRESS__
void *operator new(std::size_t n) {
    if (void *p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void *p) noexcept {
    if (p && g_fill_freed.load()) {
        // Volatile: a fill just before free is otherwise left out.
        volatile unsigned char *b = static_cast<unsigned char *>(p);
        for (size_t i = 0, n = malloc_usable_size(p); i < n; i++)
            b[i] = 0xA5;
    }
    std::free(p);
}

void operator delete(void *p, std::size_t) noexcept { operator delete(p); }
#endif

class LogTest : public QObject {
    Q_OBJECT
    ScratchDir *dir_ = nullptr;

private slots:
    void initTestCase() {
        dir_ = new ScratchDir;
        BridgeInstall();
        formInfo = new TformInfo;
        CreateForm(formMain);
        formMain->HomeDir = dir_->Path();  // as start-up sets it: the settings file lives there
        CreateForm(formLog);
        CreateForm(formComnt);
        CreateForm(formSaveDir);
        formLog->SetLogFileName("talvex.log");
        formLog->StartLogThread();
        QVERIFY(formLog->ViewThreadId() != 0);
        QVERIFY(formLog->LibThreadId() != 0);
        QCOMPARE(get_log_THID(), formLog->LibThreadId());
        formLog->show();
    }
    // A test that ended the log threads leaves them running again.
    void cleanup() {
        if (!formLog || formLog->LibThreadId() == 0 || formLog->ViewThreadId() == 0)
            restartLogWindow();
    }
    void cleanupTestCase() {
        DestroyApplicationForms();
        BridgeUninstall();
        delete dir_;
    }

    void windowAndMenus() {
        QCOMPARE(formLog->windowTitle(), QString::fromUtf16(u"処理状況"));
        QCOMPARE(formLog->Tag, 1);
        QCOMPARE(API_get_platform(), 0);
        QCOMPARE(formLog->LineLimit, 3000);
        QCOMPARE(formLog->TrimCount, 300);
        QCOMPARE(formLog->menuSave->text(), QString::fromUtf16(u"現処理履歴ﾌｧｲﾙを別名で保存する(&S)"));
        QCOMPARE(formLog->menuDefault->text(), QString::fromUtf16(u"ﾃﾞﾌｫﾙﾄに戻す(&R)"));
        QVERIFY(plat_file_lock_held("talvex.log"));  // the writer holds the lock
    }

    // 8 library threads x 500 lines: each line once in the file, each
    // thread's lines in order, each sender held until its line is written.
    void libraryThreadsLines() {
        const int kThreads = 8, kLines = 500;
        std::vector<std::thread> ts;
        std::atomic<int> done{0};
        for (int t = 0; t < kThreads; t++)
            ts.emplace_back([t, &done] {
                plat_thread_id();
                for (int i = 0; i < kLines; i++)
                    Kprintf("lib-thread %d line %d", t, i);
                done++;
            });
        QVERIFY(WaitUntil([&] { return done.load() == kThreads; }, 30000));
        for (std::thread &t : ts)
            t.join();
        std::map<int, int> next;
        int total = 0;
        for (const std::string &l : fileLinesWith("lib-thread ")) {
            QVERIFY(stamped(l));
            int t = -1, i = -1;
            QCOMPARE(sscanf(l.c_str() + 15, "lib-thread %d line %d", &t, &i), 2);
            QCOMPARE(i, next[t]);
            next[t] = i + 1;
            total++;
        }
        QCOMPARE(total, kThreads * kLines);
        for (int t = 0; t < kThreads; t++)
            QCOMPARE(next[t], kLines);
        // The view took them all, trimmed in blocks of 300.
        QVERIFY(WaitUntil([] { return formLog->TotalLineCount >= kThreads * kLines; }, 10000));
        QCOMPARE(formLog->StatusPanel0->text(), QString::number(formLog->TotalLineCount));
        QCOMPARE(viewLines(), formLog->ViewLineCount);
        QVERIFY(formLog->ViewLineCount <= 3000);
    }

    // The 3001st line removes the 300 oldest at once; the total keeps counting.
    void viewTrimsAt3001() {
        formLog->menuEraseClick();
        QCOMPARE(formLog->StatusPanel0->text(), QString("0"));
        for (int i = 0; i < 3001; i++)
            WriteLogLine(("gui line " + std::to_string(i)).c_str());
        QVERIFY(WaitUntil([] { return formLog->TotalLineCount == 3001; }, 10000));
        QCOMPARE(formLog->ViewLineCount, 2701);
        QCOMPARE(viewLines(), 2701);
        QVERIFY(viewLine(0).find("gui line 300") != std::string::npos);
        QVERIFY(viewLine(2700).find("gui line 3000") != std::string::npos);
        QCOMPARE(formLog->StatusPanel0->text(), QString("3001"));
        WriteLogLine("one more");
        QVERIFY(WaitUntil([] { return formLog->TotalLineCount == 3002; }, 5000));
        QCOMPARE(formLog->StatusPanel0->text(), QString("3002"));
    }

    void keepTextAndClearMessages() {
        static char keep[] = "kept by its sender";
        plat_msg ack{};
        std::thread t([&] {
            plat_post(formLog->LibThreadId(), TM_LOG_TEXT_KEEP, (tvx_wparam)keep, (tvx_lparam)plat_thread_id());
            plat_wait_msg(TM_LOG_TEXT_KEEP, &ack, 5000);
        });
        t.join();
        QCOMPARE(ack.message, (uint32_t)TM_LOG_TEXT_KEEP);
        QCOMPARE(std::string(keep), std::string("kept by its sender"));
        QCOMPARE(fileLinesWith("kept by its sender").size(), (size_t)1);
        ClearLog();
        QVERIFY(WaitUntil([] { return formLog->ViewLineCount == 0; }, 5000));
        QVERIFY(formLog->REView->toPlainText().isEmpty());
    }

    void newFileAnswer() {
        WriteLogLine("before the answer");
        std::string before = ReadFile("talvex.log");
        std::string target = "saved.log";
        plat_send(formLog->Handle(), WM_LOG_NEWFILE, 1, (tvx_lparam)target.c_str());
        QCOMPARE(ReadFile("talvex.log"), before);
        QVERIFY(!plat_file_exists("saved.log"));
        plat_send(formLog->Handle(), WM_LOG_NEWFILE, 0, (tvx_lparam)target.c_str());
        QCOMPARE(ReadFile("saved.log"), before);
        QCOMPARE(ReadFile("talvex.log"), std::string());
        WriteLogLine("after the answer");
        QCOMPARE(fileLinesWith("after the answer").size(), (size_t)1);
    }

    // Save-as to an existing file asks first; after it the old name holds
    // a new empty log.
    void saveAsThroughThePrompt() {
        WriteLogLine("line to keep");
        std::string before = ReadFile("talvex.log");
        WriteFile(dir_->File("old.log"), "old");
        DialogScript script;
        script.Form([&](TformBase *f) {
            TformSaveDir *p = static_cast<TformSaveDir *>(f);
            QCOMPARE(p->windowTitle(), QString::fromUtf16(u"処理履歴ﾛｸﾞﾌｧｲﾙの保存"));
            QCOMPARE(p->Label1->text(), QString::fromUtf16(u"現在の処理履歴ﾛｸﾞﾌｧｲﾙを別ﾌｧｲﾙに保存します。"));
            QCOMPARE(p->Label2->text(), QString::fromUtf16(u"現ﾌｧｲﾙ talvex.log は空になります。"));
            QVERIFY(p->Edit1->text().endsWith(".log"));
            QCOMPARE(p->Edit1->text().size(), 12);  // mmddhhnn.log
            p->Edit1->setText("old.log");
            QTest::keyClick(p->Edit1, Qt::Key_Return);  // Enter acts as OK
            QVERIFY(p->isVisible());                    // No: the prompt stays
            p->BTN_ok->click();
        });
        script.Button(mrNo);
        script.Button(mrYes);
        formLog->menuSaveClick();
        QVERIFY(script.AllAnswered());
        QCOMPARE(script.Messages()[0], std::string("既にﾌｧｲﾙ old.log が存在します。\n上書きしてもかまいませんか ?"));
        QCOMPARE(ReadFile(dir_->File("old.log")), before);
        QCOMPARE(ReadFile("talvex.log"), std::string());
        QCOMPARE(formSaveDir->Tag, 0);
    }

    // A name the log cannot take (no such folder, a folder at the name)
    // keeps the log and the file there, and says so.
    void saveAsThatCannotBeMadeKeepsBoth() {
        WriteLogLine("line to keep");
        std::string before = ReadFile("talvex.log");
        QDir().mkpath(QString::fromStdString(dir_->File("taken.log")));
        DialogScript script;
        script.Form([&](TformBase *f) {
            TformSaveDir *p = static_cast<TformSaveDir *>(f);
            p->Edit1->setText("taken.log");
            p->BTN_ok->click();     // Yes, then "cannot overwrite": the prompt stays
            QVERIFY(p->isVisible());
            p->Edit1->setText("no/such/x.log");
            p->BTN_ok->click();
        });
        script.Button(mrYes);
        script.Button(mrOk);
        script.Button(mrOk);
        formLog->menuSaveClick();
        QVERIFY(script.AllAnswered());
        QCOMPARE(script.Messages()[1], std::string("上書きすることができません。"));
        QCOMPARE(script.Messages()[2], std::string("no/such/x.log を保存できませんでした。"));
        QVERIFY(QFileInfo(QString::fromStdString(dir_->File("taken.log"))).isDir());
        QCOMPARE(ReadFile("talvex.log"), before);
        WriteLogLine("after the failed save");
        QCOMPARE(fileLinesWith("after the failed save").size(), (size_t)1);
        QCOMPARE(fileLinesWith("line to keep").size(), (size_t)1);
    }

    void cancelledPromptChangesNothing() {
        WriteLogLine("stays");
        std::string before = ReadFile("talvex.log");
        DialogScript script;
        script.Form([](TformBase *f) { static_cast<TformSaveDir *>(f)->BTN_cancel->click(); });
        formLog->menuSaveClick();
        QCOMPARE(ReadFile("talvex.log"), before);
    }

    void notesAndPartition() {
        DialogScript script;
        script.Form([](TformBase *f) {
            TformComnt *c = static_cast<TformComnt *>(f);
            QCOMPARE(c->windowTitle(), QString::fromUtf16(u"処理履歴への注釈入力"));
            QVERIFY(c->Memo1->toPlainText().isEmpty());
            c->Memo1->setPlainText(QString::fromUtf16(u"注釈その1\nnote two\n注釈3"));
            c->BTN_set->click();
            QCOMPARE(c->Memo1->toPlainText().count('\n'), 2);  // the memo stays
            c->BTN_line->click();
            QVERIFY(c->Memo1->toPlainText().endsWith("<---------------------------------------------------------->"));
            c->BTN_close->click();
        });
        formLog->menu_AddNotesClick();
        std::vector<std::string> lines = ReadLines("talvex.log");
        QVERIFY(lines.size() >= 3);
        const std::string *last3 = &lines[lines.size() - 3];
        QVERIFY(stamped(last3[0]) && stamped(last3[1]) && stamped(last3[2]));
        QCOMPARE(last3[0].substr(15), std::string("注釈その1"));
        QCOMPARE(last3[1].substr(15), std::string("note two"));
        QCOMPARE(last3[2].substr(15), std::string("注釈3"));
        formLog->menuPartitionClick();
        QCOMPARE(ReadLines("talvex.log").back().substr(15), std::string(60, '_'));
    }

    void initialiseEmptiesTheFile() {
        WriteLogLine("to be dropped");
        DialogScript script;
        script.Button(mrNo);
        formLog->menuInitClick();
        QVERIFY(!ReadFile("talvex.log").empty());
        script.Button(mrYes);
        formLog->menuInitClick();
        QCOMPARE(script.Messages().back(), std::string("ﾛｸﾞﾌｧｲﾙを空にしますか？"));
        QCOMPARE(ReadFile("talvex.log"), std::string());
        WriteLogLine("fresh");
        QCOMPARE(ReadLines("talvex.log").size(), (size_t)1);
    }

    void settingsFile() {
        // Nine lines: ignored.
        WriteFile("simlog.cnf", "10\r\n20\r\n500\r\n400\r\n255\r\n0\r\n128\r\nMono\r\n11\r\n");
        formLog->LoadSettings();
        QVERIFY(formLog->width() != 500);
        WriteFile("simlog.cnf", "10\r\n20\r\n500\r\n400\r\n255\r\n65280\r\n128\r\nMono\r\n11\r\n3\r\n");
        formLog->LoadSettings();
        QCOMPARE(formLog->width(), 500);
        QCOMPARE(formLog->height(), 400);
        QCOMPARE(formLog->REView->palette().color(QPalette::Base), QColor(255, 0, 0));
        QCOMPARE(formLog->REView->palette().color(QPalette::Text), QColor(0, 255, 0));
        QVERIFY(formLog->REView->font().bold() && formLog->REView->font().italic());
        QCOMPARE(formLog->REView->font().pointSize(), 11);
        formLog->SaveSettings();
        std::vector<std::string> lines = ReadLines("simlog.cnf");
        QCOMPARE(lines.size(), (size_t)10);
        QCOMPARE(lines[2], std::string("500"));
        QCOMPARE(lines[4], std::string("255"));
        QCOMPARE(lines[5], std::string("65280"));
        QCOMPARE(lines[9], std::string("3"));
        // Colour dialog: OK applies and saves.
        DialogScript script;
        script.Other(DialogRequest::Colour, [](DialogRequest &r) {
            r.colour = QColor(1, 2, 3);
            r.result = mrOk;
        });
        formLog->menuColorClick();
        QCOMPARE(ReadLines("simlog.cnf")[4], std::to_string(1 | 2 << 8 | 3 << 16));
        script.Button(mrYes);
        formLog->menuDefaultClick();
        lines = ReadLines("simlog.cnf");
        QCOMPARE(lines[4], std::string("16777215"));
        QCOMPARE(lines[5], std::string("0"));
        QCOMPARE(lines[6], std::string("128"));
        QCOMPARE(lines[8], std::string("9"));
        QCOMPARE(lines[9], std::string("0"));
        QCOMPARE(formLog->width(), 410);
    }

    void channelLogMenus() {
        TVX_set_ch_log_flag(1);
        formLog->UpdateChLogMenus();
        QVERIFY(formLog->menuChLogOff->isEnabled());
        QVERIFY(!formLog->menuChLogOn->isEnabled());
        formLog->menuChLogOffClick();
        QCOMPARE(TVX_get_ch_log_flag(), 0);
        QVERIFY(formLog->menuChLogOn->isEnabled());
        QVERIFY(!formLog->menuChLogOff->isEnabled());
        formLog->menuChLogOnClick();
        QCOMPARE(TVX_get_ch_log_flag(), 1);
        formLog->UpdateChLogMenus();
        QVERIFY(formLog->menuChLogOff->isEnabled());
        QVERIFY(!formLog->menuChLogOn->isEnabled());
    }

    void fontDialogAppliesAndSaves() {
        DialogScript script;
        script.Other(DialogRequest::Font, [](DialogRequest &r) {
            r.font = QFont("IPAGothic", 14);
            r.font.setItalic(true);
            r.colour = QColor(0, 0, 255);
            r.result = mrOk;
        });
        formLog->menuFontClick();
        QCOMPARE(formLog->REView->font().pointSize(), 14);
        std::vector<std::string> lines = ReadLines("simlog.cnf");
        QCOMPARE(lines[5], std::to_string(255 << 16));  // blue as 0x00BBGGRR
        QCOMPARE(lines[8], std::string("14"));
        QCOMPARE(lines[9], std::string("1"));
        // Cancelled: nothing changes.
        script.Other(DialogRequest::Font, [](DialogRequest &r) { r.result = mrCancel; });
        formLog->menuFontClick();
        QCOMPARE(formLog->REView->font().pointSize(), 14);
    }

    // However its font is set, the view draws a line holding Japanese and a
    // Latin-only line in one face and size, and the settings file keeps the
    // family asked; the notes memo too.
    void oneFaceForJapaneseAndLatinLines() {
        DialogScript script;
        auto pick = [&script](const char *family, int size) {
            script.Other(DialogRequest::Font, [=](DialogRequest &r) {
                r.font = QFont(FromSjis(family), size);
                r.result = mrOk;
            });
            formLog->menuFontClick();
        };
        struct {
            const char *how;
            std::function<void()> set;
            std::string family;  // kept in the settings file
        } ways[] = {
            {"the default appearance",
             [&] {
                 script.Button(mrYes);
                 formLog->menuDefaultClick();
             },
             "ＭＳ 明朝"},
            {"the settings file",
             [] {
                 WriteFile("simlog.cnf", "72\r\n614\r\n410\r\n668\r\n16777215\r\n0\r\n128\r\nＭＳ ゴシック\r\n"
                                         "11\r\n0\r\n");
                 formLog->LoadSettings();
                 formLog->SaveSettings();
             },
             "ＭＳ ゴシック"},
            {"a font picked that is not installed", [&] { pick("ＭＳ Ｐ明朝", 10); }, "ＭＳ Ｐ明朝"},
            {"the Japanese font picked", [&] { pick("IPAGothic", 12); }, "IPAGothic"},
        };
        for (const auto &w : ways) {
            w.set();
            const std::set<std::string> faces = DrawnFaces(formLog->REView, MixedLines());
            QVERIFY2(faces.size() == 1, (std::string(w.how) + ": " + FacesText(faces)).c_str());
            QCOMPARE(ReadLines("simlog.cnf")[7], w.family);
        }
        const std::set<std::string> faces = DrawnFaces(formComnt->Memo1, MixedLines());
        QVERIFY2(faces.size() == 1, FacesText(faces).c_str());
    }

    // Closed and opened again: works, but stays out of the Windows menu.
    void secondOpeningIsNotListed() {
        QVERIFY(formInfo->WindowAt(0) == formLog);
        formMain->menuLog->setChecked(true);
        formLog->close();
        QCOMPARE(formLog->Tag, 0);
        QVERIFY(!formMain->menuLog->isChecked());
        QVERIFY(formInfo->WindowAt(0) == nullptr);
        formLog->show();
        QCOMPARE(formLog->Tag, 1);
        QVERIFY(formInfo->WindowAt(0) == nullptr);
        QVERIFY(formMain->menuWindows->actions().isEmpty());
        WriteLogLine("still logging");
        QCOMPARE(fileLinesWith("still logging").size(), (size_t)1);
    }

    void saveAsWithoutAFile() {
        formLog->SetLogFileName("never_written.log");
        DialogScript script;
        script.Button(mrOk);
        formLog->menuSaveClick();
        QCOMPARE(script.Messages(), std::vector<std::string>{"Log file not created yet."});
        formLog->SetLogFileName("talvex.log");
    }

    // Lines that reach the library log thread after it was told to end (it
    // is still inside a line's write, held at the queue's mutex) are written
    // and acknowledged: no line is dropped and no sender waits for a thread
    // that has ended. tvxcore then names no log thread.
    void linesAfterTheStopAreAnswered() {
        dropAcknowledgements();
        const tvx_thid lib = formLog->LibThreadId(), view = formLog->ViewThreadId(), self = plat_thread_id();
        InfoQueueLock();
        QVERIFY(plat_post(lib, TM_LOG_TEXT, (tvx_wparam)libraryText("posted before the stop"), (tvx_lparam)self));
        plat_send(formLog->Handle(), WM_LOG_STOP, 0, 0);
        QVERIFY(plat_post(lib, TM_LOG_TEXT, (tvx_wparam)libraryText("posted after the stop"), (tvx_lparam)self));
        InfoQueueUnlock();
        QVERIFY(plat_thread_join(lib, 5000));
        QVERIFY(plat_thread_join(view, 5000));
        plat_msg ack{};
        QVERIFY(plat_wait_msg(TM_LOG_TEXT, &ack, 0));
        QVERIFY2(plat_wait_msg(TM_LOG_TEXT, &ack, 0), "the line posted after the stop was not acknowledged");
        QCOMPARE(fileLinesWith("posted before the stop").size(), (size_t)1);
        QCOMPARE(fileLinesWith("posted after the stop").size(), (size_t)1);
        QCOMPARE(get_log_THID(), (tvx_thid)0);
        QCOMPARE(formLog->LibThreadId(), (tvx_thid)0);
    }

    // The window's end while the library log thread still writes a line:
    // a holder of the queue's mutex keeps it inside the write until the end
    // has begun and the view thread is gone (or a second has passed). The
    // line reaches the file, its sender is answered, and nothing is left
    // queued once the window is gone.
    void endWhileALibraryLineIsWritten() {
        dropAcknowledgements();
        const tvx_thid lib = formLog->LibThreadId(), view = formLog->ViewThreadId();
        const std::string file = formLog->LogFileName();
        QueueHolder holder([view] {
            for (int i = 0; i < 1000 && plat_thread_alive(view); i++)
                plat_sleep(1);
        });
        QVERIFY(plat_post(lib, TM_LOG_TEXT, (tvx_wparam)libraryText("written at the window's end"),
                          (tvx_lparam)plat_thread_id()));
        delete formLog;
        holder.Join();
        QCOMPARE(formLog, (TformLog *)nullptr);
        plat_msg ack{};
        QVERIFY(plat_wait_msg(TM_LOG_TEXT, &ack, 5000));
        int found = 0;
        for (const std::string &l : ReadLines(file))
            found += l == "written at the window's end";
        QCOMPARE(found, 1);
        TInfoEntry e;
        int left = InfoQueueGet(e);
        if (left == 0)
            SafeFreeMem(e.data);
        QVERIFY2(left == 1, "a line was queued after the queue's last drain");
    }

    // The window's end while the library log thread is held inside a write
    // past the end's wait for it: the thread keeps what it touches (the
    // file, the queue, its state) and a note in the log says so; let go,
    // it writes its line into the file, answers its sender and ends.
    // Held until the window is wholly gone (what it freed filled with
    // junk), the thread writes its line and one posted after the end into
    // the kept file: nothing it touches was freed with the window.
    void aThreadOutlivingTheWindowKeepsItsFile() {
        dropAcknowledgements();
        const std::string file = formLog->LogFileName();
        auto count = [&](const std::string &text) {
            int n = 0;
            for (const std::string &l : ReadLines(file))
                n += l == text;
            return n;
        };
        auto acknowledged = [](int lines) {
            plat_msg ack{};
            for (int i = 0; i < lines; i++)
                if (!plat_wait_msg(TM_LOG_TEXT, &ack, 5000))
                    return false;
            return true;
        };

        // Let go a second past the end's 5 s wait for the thread, while the
        // end waits for the queue to write its note.
        tvx_thid lib = formLog->LibThreadId();
        {
            QueueHolder holder([] { plat_sleep(6000); });
            QVERIFY(plat_post(lib, TM_LOG_TEXT, (tvx_wparam)libraryText("written after the window's end"),
                              (tvx_lparam)plat_thread_id()));
            delete formLog;
            QCOMPARE(formLog, (TformLog *)nullptr);
        }
        QVERIFY(acknowledged(1));
        QVERIFY(WaitUntil([&] { return !plat_thread_alive(lib); }, 5000));
        QCOMPARE(count("written after the window's end"), 1);
        int noted = 0;
        for (const std::string &l : ReadLines(file))
            noted += stamped(l) && l.find("!! log thread did not end within 5000 ms") != std::string::npos;
        QCOMPARE(noted, 1);

        // Held until the window's end has returned (bounded, so an end
        // that waits for the queue cannot hang the test).
        restartLogWindow();
        lib = formLog->LibThreadId();
        std::atomic<bool> let_go{false};
        {
            QueueHolder holder([&] {
                for (int i = 0; i < 20000 && !let_go.load(); i++)
                    plat_sleep(1);
            });
            QVERIFY(plat_post(lib, TM_LOG_TEXT, (tvx_wparam)libraryText("held past the window's end"),
                              (tvx_lparam)plat_thread_id()));
            {
                FillFreedBlocks junk;
                delete formLog;
            }
            QCOMPARE(formLog, (TformLog *)nullptr);
            const bool posted = plat_post(lib, TM_LOG_TEXT, (tvx_wparam)libraryText("posted after the window's end"),
                                          (tvx_lparam)plat_thread_id());
            let_go = true;
            QVERIFY(posted);
        }
        QVERIFY(acknowledged(2));
        QVERIFY(WaitUntil([&] { return !plat_thread_alive(lib); }, 5000));
        QCOMPARE(count("held past the window's end"), 1);
        QCOMPARE(count("posted after the window's end"), 1);
    }
};

QTEST_MAIN(LogTest)
#include "log_test.moc"
