// The Qt base: the Shift-JIS helper pair, the bridge between platform
// windows and the main thread, the dialog service and the form
// conventions. It links the base alone.
#include "builders.h"
#include "gui_test_util.h"
#include "printing.h"
#include "strgrid.h"
#include "tvxplat.h"
#include "typing.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QInputDialog>
#include <QScreen>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <memory>
#include <set>
#include <thread>

using namespace guitest;

namespace {

// A form that records what reaches its handlers.
class TformProbe : public TformBase {
public:
    std::vector<std::string> events;
    tvx_thid wndproc_thread = 0;
    int opens = 0;
    int activations = 0;

protected:
    void FormCreate() override { events.push_back("create"); }
    void FormOpen() override { opens++; }
    void FormActivate() override {
        activations++;
        if (OpenOnce())
            events.push_back("open");
    }
    void FormClose(TCloseAction &) override {
        events.push_back("close");
        ClosedNow();
    }
    tvx_lresult WndProc(uint32_t message, tvx_wparam wParam, tvx_lparam) override {
        wndproc_thread = plat_thread_id();
        if (message == 3000) {
            // A modal box while the sender waits: other sends still get through.
            MessageBoxSjis(this, "待ってください", nullptr, mbOK, miNone);
            return 7;
        }
        return (tvx_lresult)(wParam * 2);
    }
};

// A form that takes a place at its opening, as the windows beside their
// opener do.
class TformPlaced : public TformBase {
public:
    bool place_at_opening = false;
    QPoint at;

protected:
    void FormOpen() override {
        if (!place_at_opening)
            return;
        SetLeft(at.x());
        SetTop(at.y());
    }
};

std::string rectText(const QRect &r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

}  // namespace

class BaseTest : public QObject {
    Q_OBJECT
    // The window list as the hooks see it.
    std::vector<TformBase *> listed;

private slots:
    void initTestCase() {
        BridgeInstall();
        FormHooks &hooks = FormHooksNow();
        hooks.add_window = [this](TformBase *w) { listed.push_back(w); };
        hooks.remove_window = [this](TformBase *w) { listed.erase(std::remove(listed.begin(), listed.end(), w), listed.end()); };
        hooks.forget = hooks.remove_window;
    }
    void cleanupTestCase() {
        FormHooksNow() = FormHooks();
        BridgeUninstall();
    }

    void sjisRoundTrip() {
        struct Case {
            const char *sjis;
            const char16_t *utf16;
        } cases[] = {
            {"処理状況", u"処理状況"},
            {"ﾌﾟﾛｼﾞｪｸﾄ", u"ﾌﾟﾛｼﾞｪｸﾄ"},
            {"ＭＳ 明朝", u"ＭＳ 明朝"},
            {"表示\\x", u"表示\\x"},  // 0x5C as the second byte of 表
            {"ascii 123", u"ascii 123"},
            {"", u""},
        };
        for (const Case &c : cases) {
            QString q = FromSjis(c.sjis);
            QCOMPARE(q, QString::fromUtf16(c.utf16));
            QCOMPARE(ToSjis(q), std::string(c.sjis));
        }
        QCOMPARE(FromSjis((const char *)nullptr), QString());
        // A cut pair and a character Shift-JIS cannot hold are replaced, not dropped.
        QCOMPARE(FromSjis("a\x82"), QString::fromUtf16(u"a\uFFFD"));
        QCOMPARE(ToSjis(QString::fromUtf16(u"a\u00E9b")), std::string("a?b"));
    }

    // Names between Qt and the system go through the platform's lookup:
    // Qt gets the disk's name (its UTF-8 form, its letter case), the
    // system the Shift-JIS name as the file stands, one copied from
    // Windows under raw Shift-JIS bytes included; a name Shift-JIS cannot
    // hold is refused, and so is a current folder named so.
    void fileNamesThroughThePlatform() {
        ScratchDir dir;
        const std::string root = dir.Path();
        QVERIFY(QDir().mkpath(QString::fromStdString(root) + QString::fromUtf8(u8"/資料")));
        WriteFile(root + u8"/資料/Memo.TXT", "m");
        WriteFile(root + u8"/資料/" + "\x8b\x8c.pro", "raw");  // 旧.pro in Shift-JIS bytes
        const std::string folder = root + "/資料";
        struct Case {
            std::string asked;
            QString qt;             // PathFromSjis
            std::string resolved;   // ResolvedName
        } cases[] = {
            {folder + "/memo.txt", QString::fromStdString(root) + QString::fromUtf8(u8"/資料/Memo.TXT"),
             folder + "/Memo.TXT"},
            {folder + "\\MEMO.txt", QString::fromStdString(root) + QString::fromUtf8(u8"/資料/Memo.TXT"),
             folder + "/Memo.TXT"},
            {folder + "/旧.PRO", QString(), folder + "/旧.pro"},
            {folder + "/new.txt", QString::fromStdString(root) + QString::fromUtf8(u8"/資料/new.txt"),
             folder + "/new.txt"},
        };
        for (const Case &c : cases) {
            if (!c.qt.isEmpty()) {
                QCOMPARE(PathFromSjis(c.asked), c.qt);
                std::string back;
                QVERIFY(PathToSjis(c.qt, &back));
                QCOMPARE(back, c.resolved);
            }
            QVERIFY2(ResolvedName(c.asked) == c.resolved, (ResolvedName(c.asked) + " " + c.resolved).c_str());
        }
        // Qt cannot name it to remove it.
        QVERIFY(plat_remove((folder + "/旧.pro").c_str()) == 0);
        const QString korean = QString::fromStdString(root) + QString::fromUtf8(u8"/홈");
        std::string out = "kept";
        QVERIFY(!PathToSjis(korean + "/x", &out));
        QVERIFY(QDir().mkpath(korean));
        QVERIFY(plat_set_current_folder((root + "/資料").c_str()) == 0);
        QCOMPARE(CurrentFolder(), folder);
        QVERIFY(QDir::setCurrent(korean));
        QCOMPARE(CurrentFolder(), std::string());
    }

    // Whole characters: a two-byte character is never split, its second
    // byte (0x5C in 表 and 十) is never read as a character of its own, and
    // a lead byte with nothing after it counts alone.
    void sjisCharacters() {
        const std::string hyo = "\x95\x5C";  // 表
        const std::string ju = "\x8F\x5C";   // 十
        const std::string kana = "\xB1";      // ｱ, one byte
        struct {
            std::string text;
            std::vector<size_t> sizes;  // SjisCharSize at each character start
        } steps[] = {
            {"a" + hyo + "b", {1, 2, 1}},
            {hyo + ju, {2, 2}},
            {kana + hyo, {1, 2}},
            {"x\x95", {1, 1}},  // a lead byte that ends the text
            {"", {}},
        };
        for (const auto &c : steps) {
            std::vector<size_t> got;
            for (size_t i = 0; i < c.text.size(); i += SjisCharSize(c.text, i))
                got.push_back(SjisCharSize(c.text, i));
            QCOMPARE(got, c.sizes);
        }

        struct {
            std::string text;
            size_t max;
            std::string cut;
        } cuts[] = {
            {"a" + hyo + "b", 0, ""},
            {"a" + hyo + "b", 1, "a"},
            {"a" + hyo + "b", 2, "a"},  // not a with half of 表
            {"a" + hyo + "b", 3, "a" + hyo},
            {"a" + hyo + "b", 4, "a" + hyo + "b"},
            {hyo + ju, 3, hyo},
            {kana + kana + kana, 2, kana + kana},
            {"ab\x95", 3, "ab\x95"},  // fits as it stands
            {"abc\x95", 3, "abc"},
        };
        for (const auto &c : cuts)
            QCOMPARE(CutSjis(c.text, c.max), c.cut);

        struct {
            std::string text, needle;
            size_t at;
        } finds[] = {
            {hyo + "\\", "\\", 2},    // the 0x5C of 表 is no match
            {ju + hyo, "\\\x95", std::string::npos},  // nor the start of a match
            {ju + hyo, hyo, 2},
            {kana + "\\", "\\", 1},
        };
        for (const auto &c : finds)
            QCOMPARE(SjisFind(c.text, c.needle), c.at);

        // A buffer takes the text up to a NUL in it, whole characters only.
        char buf[4];
        CopyToBuffer(buf, sizeof buf, "ab" + hyo);
        QCOMPARE(std::string(buf), std::string("ab"));
        CopyToBuffer(buf, sizeof buf, std::string("a\0b", 3));
        QCOMPARE(std::string(buf), std::string("a"));
        QCOMPARE(CutForBuffer("x" + hyo + "yz", 3), "x" + hyo);

        // The edit box pair and the byte limit, on the same characters.
        QLineEdit edit;
        SetEditText(&edit, "a" + hyo + ju);
        QCOMPARE(edit.text(), QString::fromUtf16(u"a表十"));
        QCOMPARE(EditText(&edit), "a" + hyo + ju);
        QCOMPARE(SjisLength(&edit), 5);
        LimitSjisBytes(&edit, 4);
        SetEditText(&edit, ju + "a" + hyo);
        QCOMPARE(EditText(&edit), ju + "a");
        QTest::keyClicks(&edit, "bc");
        QCOMPARE(EditText(&edit), ju + "ab");
    }

    // What the system can store of a text: a character as Shift-JIS reads
    // it back, one without a Shift-JIS form left out.
    void sjisStorableForms() {
        using namespace std::string_literals;
        struct {
            std::u16string text, kept;
        } cases[] = {
            {u"Müller € 😀", u"Mller  "},
            {u"〜", u"～"},            // WAVE DASH: 0x8160 reads back as FULLWIDTH TILDE
            {u"¥100", u"\\100"},      // YEN SIGN: 0x5C
            {u"−‖", u"－∥"},          // MINUS SIGN, DOUBLE VERTICAL LINE
            {u"漢字ｶﾀｶﾅ①ⅰ≒～", u"漢字ｶﾀｶﾅ①ⅰ≒～"},
            {u"a\0b"s, u"ab"},         // a NUL would end the text
            {u"a\xD800" u"b\xDE00"s, u"ab"},  // surrogates without their pair
            {u"", u""},
        };
        for (const auto &c : cases) {
            const QString text = QString::fromStdU16String(c.text), kept = QString::fromStdU16String(c.kept);
            QCOMPARE(SjisStorable(text), kept);
            QCOMPARE(SjisCanHold(text), text == kept);
            QVERIFY(SjisCanHold(kept));
        }
        QCOMPARE(ToSjis(SjisStorable(QString::fromUtf16(u"〜"))), std::string("\x81\x60"));
        // Every Shift-JIS text is storable as FromSjis gives it.
        QVERIFY(SjisCanHold(FromSjis("処理状況ﾌﾟﾛｼﾞｪｸﾄ\x81\x60\x87\x40\xFA\x40")));
    }

    // The input guard, installed with the application object: each kind of
    // edit a window uses, each way text comes into it, shows what the
    // system stores and hands on the same text.
    void inputGuardKeepsWhatIsStored() {
        struct Entry {
            QWidget *input;
            std::function<QString()> shown;
            std::function<std::string()> stored;  // the text the field hands on
        };
        struct Field {
            const char *name;
            std::function<Entry(QWidget &host)> open;
        };
        TStringGrid *grid = nullptr;
        const Field fields[] = {
            {"line edit",
             [](QWidget &host) {
                 QLineEdit *e = new QLineEdit(&host);
                 return Entry{e, [e] { return e->text(); }, [e] { return EditText(e); }};
             }},
            {"editable combo box",
             [](QWidget &host) {
                 QComboBox *c = new QComboBox(&host);
                 c->setEditable(true);
                 return Entry{c->lineEdit(), [c] { return c->currentText(); }, [c] {
                                  QTest::keyClick(c->lineEdit(), Qt::Key_Return);  // takes the text as an item
                                  return c->count() == 1 ? ToSjis(c->itemText(0)) : std::string("no item");
                              }};
             }},
            {"input dialog",
             [](QWidget &host) {
                 QInputDialog *d = new QInputDialog(&host);
                 d->setInputMode(QInputDialog::TextInput);
                 d->show();
                 QLineEdit *e = d->findChild<QLineEdit *>();
                 return Entry{e, [e] { return e ? e->text() : QString("none"); },
                              [d] { return ToSjis(d->textValue()); }};
             }},
            {"plain text edit",
             [](QWidget &host) {
                 QPlainTextEdit *e = new QPlainTextEdit(&host);
                 return Entry{e, [e] { return e->toPlainText(); }, [e] { return ToSjis(e->toPlainText()); }};
             }},
            {"rich text edit",
             [](QWidget &host) {
                 QTextEdit *e = new QTextEdit(&host);
                 return Entry{e, [e] { return e->toPlainText(); }, [e] { return ToSjis(e->toPlainText()); }};
             }},
            {"grid cell editor",
             [&grid](QWidget &host) {
                 grid = new TStringGrid(&host);
                 grid->SetColCount(2);
                 grid->SetRowCount(2);
                 grid->SetEditorMode(true);
                 host.show();
                 grid->edit(grid->model()->index(1, 1));
                 QLineEdit *e = grid->viewport()->findChild<QLineEdit *>();
                 return Entry{e, [e] { return e ? e->text() : QString("none"); }, [e, g = grid] {
                                  // Return commits the cell, by a posted call.
                                  QTest::keyClick(e, Qt::Key_Return);
                                  QCoreApplication::sendPostedEvents();
                                  return g->Cell(1, 1);
                              }};
             }},
        };
        for (const Field &f : fields) {
            for (const EntryWay &way : kEntryWays) {
                const QByteArray what = QByteArray(f.name) + ", " + way.name;
                QWidget host;
                host.resize(300, 200);
                Entry entry = f.open(host);
                QVERIFY2(entry.input, what.constData());
                if (QAbstractScrollArea *area = qobject_cast<QAbstractScrollArea *>(entry.input))
                    area->setGeometry(0, 0, 300, 200);
                host.show();
                way.enter(entry.input, ForeignText());
                QVERIFY2(entry.shown() == KeptText(), (what + ": " + entry.shown().toUtf8()).constData());
                const std::string stored = entry.stored();
                QVERIFY2(stored == KeptSjis(), (what + ": " + FromSjis(stored).toUtf8()).constData());
            }
        }
    }

    // The caret stays after the characters it was after; one undo takes
    // back the paste and what the guard left out of it; limited bytes
    // count what is stored; a read-only view keeps what code puts in.
    void inputGuardCaretUndoAndViews() {
        QLineEdit line;
        line.show();
        line.setText("ab");
        line.setCursorPosition(1);
        PasteText(&line, QString::fromUtf16(u"ü〜x€"));
        QCOMPARE(line.text(), QString::fromUtf16(u"a～xb"));
        QCOMPARE(line.cursorPosition(), 3);
        QVERIFY(line.isModified());
        QTest::keyClick(&line, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(line.text(), QString("ab"));
        QTest::keyClick(&line, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(line.text(), QString::fromUtf16(u"a～xb"));

        QPlainTextEdit text;
        text.show();
        text.setPlainText("ab\ncd");
        QVERIFY(!text.document()->isModified());
        QTextCursor c = text.textCursor();
        c.setPosition(1);
        text.setTextCursor(c);
        PasteText(&text, QString::fromUtf16(u"ü〜\nx😀"));
        QCOMPARE(text.toPlainText(), QString::fromUtf16(u"a～\nxb\ncd"));
        QCOMPARE(text.textCursor().position(), 4);
        QTest::keyClick(&text, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(text.toPlainText(), QString("ab\ncd"));
        QTest::keyClick(&text, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(text.toPlainText(), QString::fromUtf16(u"a～\nxb\ncd"));

        // 4 bytes: 漢字 fit, the left-out ü takes none.
        QLineEdit limited;
        limited.show();
        LimitSjisBytes(&limited, 4);
        PasteText(&limited, QString::fromUtf16(u"ü漢字x"));
        QCOMPARE(limited.text(), QString::fromUtf16(u"漢字"));

        // A text put into a grid cell by code is stored as the cell shows it.
        TStringGrid grid;
        grid.SetColCount(2);
        grid.SetRowCount(2);
        const QString typed = QString::fromUtf16(u"Mü〜");
        QVERIFY(grid.model()->setData(grid.model()->index(1, 1), typed));
        QCOMPARE(grid.Cell(1, 1), std::string("M\x81\x60"));

        QPlainTextEdit view;
        view.setReadOnly(true);
        view.show();
        const QString foreign = QString::fromUtf16(u"Müller");
        view.appendPlainText(foreign);
        QCOMPARE(view.toPlainText(), foreign);
    }

    // A library thread's send runs the handler on the main thread while the
    // sender blocks, also while the main thread sits in a real modal box.
    void sendsFromThreadsRunOnTheMainThread() {
        TformProbe *probe;
        CreateForm(probe);
        tvx_thid main_thread = plat_thread_id();
        std::atomic<tvx_lresult> first{0}, second{0};
        std::atomic<bool> second_done{false};
        std::thread t2;
        // Once the box is up, a second thread sends; when its send has
        // completed, the box is closed.
        QTimer poll;
        poll.setInterval(5);
        connect(&poll, &QTimer::timeout, this, [&] {
            QWidget *box = QApplication::activeModalWidget();
            if (!box)
                return;
            if (!t2.joinable())
                t2 = std::thread([&] {
                    second.store(plat_send(probe->Handle(), 1, 21, 0));
                    second_done.store(true);
                });
            if (second_done.load())
                box->close();
        });
        poll.start();
        std::thread t1([&] { first.store(plat_send(probe->Handle(), 3000, 0, 0)); });
        QVERIFY(WaitUntil([&] { return first.load() != 0; }, 10000));
        poll.stop();
        t1.join();
        if (t2.joinable())
            t2.join();
        QCOMPARE(first.load(), (tvx_lresult)7);
        QCOMPARE(second.load(), (tvx_lresult)42);
        QCOMPARE(probe->wndproc_thread, main_thread);
        delete probe;
    }

    // While the main thread waits on a platform mutex held by a thread that
    // sends to it, the send is served: no deadlock.
    void mainThreadServesSendsWhileItWaitsOnAMutex() {
        TformProbe *probe;
        CreateForm(probe);
        plat_mutex *m = plat_mutex_create();
        std::atomic<bool> held{false};
        std::atomic<tvx_lresult> got{0};
        std::thread t([&] {
            plat_mutex_lock(m, PLAT_INFINITE);
            held.store(true);
            got.store(plat_send(probe->Handle(), 5, 4, 0));
            plat_mutex_unlock(m);
        });
        while (!held.load())
            QThread::msleep(1);
        QCOMPARE(plat_mutex_lock(m, 5000), (int)PLAT_WAIT_OK);
        plat_mutex_unlock(m);
        t.join();
        QCOMPARE(got.load(), (tvx_lresult)8);
        plat_mutex_destroy(m);
        delete probe;
    }

    // A send to a form that is gone returns 0 at once.
    void sendToADestroyedFormReturnsZero() {
        TformProbe *probe;
        CreateForm(probe);
        tvx_hwnd h = probe->Handle();
        delete probe;
        std::atomic<tvx_lresult> r{-1};
        std::thread t([&] { r.store(plat_send(h, 1, 5, 0)); });
        t.join();
        QCOMPARE(r.load(), (tvx_lresult)0);
    }

    void formConventions() {
        int style = fsStayOnTop;
        FormHooksNow().form_style = [&style] { return style; };
        TformProbe *probe;
        CreateForm(probe);
        QVERIFY(probe->Handle());
        QCOMPARE(probe->FormStyle(), fsStayOnTop);
        style = fsNormal;
        QCOMPARE(probe->events, std::vector<std::string>{"create"});
        QCOMPARE(probe->Tag, 0);
        probe->show();
        QCOMPARE(probe->Tag, 1);
        QCOMPARE(listed, std::vector<TformBase *>{probe});
        probe->close();
        QCOMPARE(probe->Tag, 0);
        QVERIFY(listed.empty());
        // Shown again: the open-time part runs again.
        probe->show();
        QCOMPARE(probe->events, (std::vector<std::string>{"create", "open", "close", "open"}));
        probe->close();
        probe->SetFormStyle(fsStayOnTop);
        QVERIFY(probe->windowFlags() & Qt::WindowStaysOnTopHint);
        probe->SetFormStyle(fsNormal);
        QVERIFY(!(probe->windowFlags() & Qt::WindowStaysOnTopHint));
        probe->SetCaption("処理状況");
        QCOMPARE(probe->windowTitle(), QString::fromUtf16(u"処理状況"));
        QCOMPARE(probe->Caption(), std::string("処理状況"));
        // A form destroyed while listed leaves the list.
        probe->show();
        QCOMPARE(listed.size(), (size_t)1);
        delete probe;
        QVERIFY(listed.empty());
        FormHooksNow().form_style = nullptr;
    }

    // One FormOpen per opening and one FormActivate per activation by the
    // user, whatever the window system does on showing and however late; the
    // closing of the form's own box gives none, and the form is busy while
    // it is open; a change of form style gives neither and leaves the
    // activation where it was. Run offscreen, and on a real display with
    // and without a window manager.
    void activationRule() {
        TformProbe *probe, *other;
        CreateForm(probe);
        CreateForm(other);
        other->move(500, 300);
        other->show();
        QVERIFY(WaitUntil([&] { return other->activations == 1; }, 2000));
        probe->show();
        QCOMPARE(probe->opens, 1);
        QCOMPARE(probe->activations, 1);
        // The window system's own activation of the new window comes late, if at all.
        WaitServing(400);
        QCOMPARE(probe->opens, 1);
        QCOMPARE(probe->activations, 1);

        // Where showing did not activate it (no window manager), it is
        // activated as just opened: still the opening's activation.
        probe->activateWindow();
        QVERIFY(WaitUntil([&] { return probe->isActiveWindow(); }, 3000));
        WaitServing(100);
        QCOMPARE(probe->activations, 1);

        // Its own real box, with no parent given: owned by the active form,
        // on top; Enter closes it.
        QWidget *box_owner = nullptr;
        bool on_top = false, busy_inside = false;
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, this, [&] {
            QWidget *box = QApplication::activeModalWidget();
            if (!box || !box->isVisible())
                return;
            box_owner = box->parentWidget();
            on_top = box->windowFlags() & Qt::WindowStaysOnTopHint;
            busy_inside = probe->IsBusy();
            QTest::keyClick(box, Qt::Key_Return);
        });
        poll.start();
        QCOMPARE(MessageBoxSjis(nullptr, "箱", nullptr, mbOK, miNone), (int)mrOk);
        poll.stop();
        QCOMPARE(box_owner, (QWidget *)probe);
        QVERIFY(on_top);
        QVERIFY(busy_inside);
        QVERIFY(!probe->IsBusy());
        WaitServing(400);
        QCOMPARE(probe->opens, 1);
        QCOMPARE(probe->activations, 1);

        // The user goes to another window and comes back: one activation each.
        other->activateWindow();
        QVERIFY(WaitUntil([&] { return other->isActiveWindow(); }, 3000));
        WaitServing(100);
        int other_before = other->activations;
        probe->activateWindow();
        QVERIFY(WaitUntil([&] { return probe->isActiveWindow(); }, 3000));
        WaitServing(200);
        QCOMPARE(probe->activations, 2);
        QCOMPARE(other->activations, other_before);

        // Closed and opened again: a new opening.
        probe->close();
        probe->show();
        QCOMPARE(probe->opens, 2);
        QCOMPARE(probe->activations, 3);
        WaitServing(400);
        QCOMPARE(probe->opens, 2);
        QCOMPARE(probe->activations, 3);
        // A busy window manager gives the other window its activation (the
        // closing's) after the reopening, and the reopened window its own
        // seconds later: still the opening's. Without a window manager the
        // test gives them so; where the window system activated the
        // reopened window itself, they are the user's: one activation.
        const bool system_activates = !qEnvironmentVariableIsSet("XVFB_SESSION_NO_WM");
        other->activateWindow();
        QVERIFY(WaitUntil([&] { return other->isActiveWindow(); }, 3000));
        WaitServing(2000);
        probe->activateWindow();
        QVERIFY(WaitUntil([&] { return probe->isActiveWindow(); }, 3000));
        WaitServing(200);
        QCOMPARE(probe->opens, 2);
        QCOMPARE(probe->activations, system_activates ? 4 : 3);

        // A change of form style, of the active window or another: no
        // opening, no activation, and the active window stays active.
        probe->SetFormStyle(fsStayOnTop);
        probe->SetFormStyle(fsNormal);
        WaitServing(200);
        QCOMPARE(probe->opens, 2);
        QCOMPARE(probe->activations, system_activates ? 4 : 3);
        QVERIFY(probe->isActiveWindow());
        QVERIFY(!(probe->windowFlags() & Qt::WindowStaysOnTopHint));
        other->activateWindow();
        QVERIFY(WaitUntil([&] { return other->isActiveWindow(); }, 3000));
        WaitServing(100);
        other_before = other->activations;
        probe->SetFormStyle(fsStayOnTop);
        WaitServing(400);
        QCOMPARE(probe->opens, 2);
        QCOMPARE(probe->activations, system_activates ? 4 : 3);
        QVERIFY(probe->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(other->isActiveWindow());
        QCOMPARE(other->activations, other_before);
        // No activation is left waiting: the user's next one counts.
        probe->activateWindow();
        QVERIFY(WaitUntil([&] { return probe->isActiveWindow(); }, 3000));
        WaitServing(200);
        QCOMPARE(probe->activations, system_activates ? 5 : 4);
        QCOMPARE(probe->opens, 2);
        delete probe;
        delete other;
    }

    // A place the program asks for (before the showing or at the opening)
    // keeps the whole frame on the screen's available area: moved left and
    // up just as far as needed, and never above or left of the area. A
    // frame place put back with SetBounds stays where it was, however
    // often. Run offscreen, and on a real display with and without a
    // window manager.
    void placesKeepTheFrameOnScreen() {
        const QRect a = QGuiApplication::primaryScreen()->availableGeometry();
        enum Where { Asked, AtRight, AtBottom, AtCorner, AtTopLeft };
        struct Case {
            const char *name;
            QPoint at;
            Where where;
        } cases[] = {
            {"inside", a.topLeft() + QPoint(40, 30), Asked},
            {"past the right edge", QPoint(a.right() - 100, a.top() + 30), AtRight},
            {"past the bottom", QPoint(a.left() + 40, a.bottom() - 60), AtBottom},
            {"past both", QPoint(a.right() - 10, a.bottom() - 10), AtCorner},
            {"above and left", a.topLeft() - QPoint(50, 40), AtTopLeft},
        };
        auto placed = [&](const Case &c, const QRect &r) {
            switch (c.where) {
            case Asked: return r.topLeft() == c.at;
            case AtRight: return r.right() == a.right() && r.top() == c.at.y();
            case AtBottom: return r.bottom() == a.bottom() && r.left() == c.at.x();
            case AtCorner: return r.bottomRight() == a.bottomRight();
            case AtTopLeft: return r.topLeft() == a.topLeft();
            }
            return false;
        };
        struct Shown {
            const Case *c;
            bool at_opening;
            TformPlaced *f;
        };
        std::vector<Shown> shown;
        for (bool at_opening : {false, true})
            for (const Case &c : cases) {
                TformPlaced *f;
                CreateForm(f);
                f->resize(300, 200);
                if (at_opening) {
                    f->at = c.at;
                    f->place_at_opening = true;
                } else {
                    f->SetLeft(c.at.x());
                    f->SetTop(c.at.y());
                }
                f->show();
                shown.push_back({&c, at_opening, f});
            }
        // Past the opening, and any frame that comes late.
        WaitServing(2000);
        WaitUntil([&] {
            for (const Shown &s : shown)
                if (!placed(*s.c, s.f->frameGeometry()))
                    return false;
            return true;
        }, 4000);
        for (const Shown &s : shown) {
            const std::string what = std::string(s.c->name) + (s.at_opening ? " at the opening: " : " before showing: ") +
                                     rectText(s.f->frameGeometry());
            QVERIFY2(placed(*s.c, s.f->frameGeometry()), what.c_str());
            QVERIFY2(a.contains(s.f->frameGeometry()), what.c_str());
            delete s.f;
        }

        // A frame place read and put back: no creeping by the title bar.
        TformProbe *probe;
        CreateForm(probe);
        probe->SetBounds(a.left() + 200, a.top() + 150, 320, 240);
        probe->show();
        QVERIFY(WaitUntil([&] { return probe->frameGeometry().topLeft() == a.topLeft() + QPoint(200, 150); }, 4000));
        WaitServing(1800);  // past the opening
        const QPoint frame = probe->frameGeometry().topLeft();
        QCOMPARE(frame, a.topLeft() + QPoint(200, 150));
        for (int round = 1; round <= 3; round++) {
            probe->SetBounds(probe->x(), probe->y(), probe->width(), probe->height() + 10);
            QVERIFY(WaitUntil([&] { return probe->height() == 240 + 10 * round; }, 2000));
            WaitServing(300);
            QCOMPARE(probe->frameGeometry().topLeft(), frame);
        }
        delete probe;
    }

    // The room below the main bar: a frame the room holds is kept below the
    // bar; one it cannot hold (a bar of normal height and a tall frame, or
    // a bar that fills the screen, as a maximised one does) lies wholly on
    // the screen's available area instead, at its asked place where that
    // fits. RoomBelowBar without a frame size takes the window's own (the
    // dialogs' check of a shown box).
    void roomBelowTheBar() {
        QScreen *scr = QGuiApplication::primaryScreen();
        const QRect a = scr->availableGeometry();
        QWidget bar(nullptr, Qt::Window | Qt::FramelessWindowHint);
        FormHooksNow().main_window = [&bar] { return &bar; };
        struct Unhook {
            ~Unhook() { FormHooksNow().main_window = nullptr; }
        } unhook;
        enum Where { BelowBar, AtBottom, Asked };
        struct Case {
            const char *name;
            bool full_bar;  // else 100 lines high
            int top;        // asked, from the area's top
            int height;     // of the client area
            Where where;
        } cases[] = {
            {"fits below the bar", false, 0, 200, BelowBar},
            {"fits below the bar, asked low", false, a.height() - 50, 200, AtBottom},
            {"taller than the room", false, 40, a.height() - 80, Asked},
            {"bar fills the screen", true, 120, 36, Asked},
            {"bar fills the screen, asked low", true, a.height() - 10, 200, AtBottom},
        };
        for (bool full : {false, true}) {
            const int bar_height = full ? a.height() : 100;
            bar.setGeometry(a.x(), a.y(), a.width(), bar_height);
            bar.show();
            QVERIFY(WaitUntil([&] { return FrameNow(&bar).height() == bar_height; }, 3000));
            std::vector<std::pair<const Case *, std::unique_ptr<TformPlaced>>> shown;
            for (const Case &c : cases) {
                if (c.full_bar != full)
                    continue;
                TformPlaced *f;
                CreateForm(f);
                f->resize(300, c.height);
                f->SetLeft(a.left() + 40);
                f->SetTop(a.top() + c.top);
                f->show();
                shown.emplace_back(&c, f);
            }
            WaitServing(2000);  // past the opening
            for (auto &s : shown) {
                const Case &c = *s.first;
                const QRect r = s.second->frameGeometry();
                const std::string what = std::string(c.name) + ": " + rectText(r);
                QVERIFY2(a.contains(r), what.c_str());
                switch (c.where) {
                case BelowBar: QVERIFY2(r.top() == a.top() + bar_height, what.c_str()); break;
                case AtBottom: QVERIFY2(r.bottom() == a.bottom(), what.c_str()); break;
                case Asked: QVERIFY2(r.top() == a.top() + c.top, what.c_str()); break;
                }
                QVERIFY2(r.left() == a.left() + 40, what.c_str());
                QVERIFY2(RoomBelowBar(s.second.get(), scr).contains(r), what.c_str());
            }
            bar.hide();
        }
    }

    // A busy guard nests; a form is not busy once its guards are gone.
    void busyGuardNests() {
        TformProbe *probe;
        CreateForm(probe);
        QVERIFY(!probe->IsBusy());
        {
            TformBase::BusyGuard outer(probe);
            QVERIFY(probe->IsBusy());
            {
                TformBase::BusyGuard inner(probe);
                QVERIFY(probe->IsBusy());
            }
            QVERIFY(probe->IsBusy());
        }
        QVERIFY(!probe->IsBusy());
        delete probe;
    }

    // The input box: scripted (request and answer as the script sees them)
    // and real (typed text and Enter).
    void inputBox() {
        {
            DialogScript script;
            script.Input("検索語");
            std::string value = "初期";
            QVERIFY(InputBox(nullptr, "検索", "文字列を入力:", value));
            QCOMPARE(value, std::string("検索語"));
            QCOMPARE(script.asked.size(), (size_t)1);
            QCOMPARE((int)script.asked[0].kind, (int)DialogRequest::Input);
            QCOMPARE(script.asked[0].caption, std::string("検索"));
            QCOMPARE(script.asked[0].text, std::string("文字列を入力:"));
            QCOMPARE(script.asked[0].initial, std::string("初期"));
            script.InputCancel();
            QVERIFY(!InputBox(nullptr, "検索", "文字列を入力:", value));
            QCOMPARE(value, std::string("検索語"));
            QVERIFY(script.AllAnswered());
        }
        QString seen;
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, this, [&] {
            QWidget *box = QApplication::activeModalWidget();
            QLineEdit *edit = box ? box->findChild<QLineEdit *>() : nullptr;
            if (!edit || !box->isVisible())
                return;
            poll.stop();
            seen = edit->text();
            edit->selectAll();
            QTest::keyClicks(edit, "42");
            QTest::keyClick(edit, Qt::Key_Return);
        });
        poll.start();
        std::string value = "10";
        QVERIFY(InputBox(nullptr, "回数", "回数:", value));
        QCOMPARE(seen, QString("10"));
        QCOMPARE(value, std::string("42"));
    }

    // Dialogs asked for on another thread are shown on the main thread
    // while the asking thread waits.
    void dialogsFromAnotherThreadRunOnTheMainThread() {
        DialogScript script;
        tvx_thid main_thread = plat_thread_id();
        std::vector<tvx_thid> seen_on;
        script.Other(DialogRequest::Input, [&](DialogRequest &r) {
            seen_on.push_back(plat_thread_id());
            r.result = mrOk;
            r.value = "x";
        });
        script.Other(DialogRequest::OpenFile, [&](DialogRequest &r) {
            seen_on.push_back(plat_thread_id());
            r.result = mrOk;
            r.path = "/tmp/a.prj";
        });
        script.Other(DialogRequest::Message, [&](DialogRequest &r) {
            seen_on.push_back(plat_thread_id());
            r.result = mrYes;
        });
        std::atomic<bool> done{false};
        std::string value, path;
        bool input_ok = false, file_ok = false;
        int answer = 0;
        std::thread t([&] {
            input_ok = InputBox(nullptr, "c", "p", value);
            file_ok = OpenFileDialog(nullptr, "c", "all|*.*", "", path);
            answer = MessageBoxSjis(nullptr, "q", nullptr, mbYesNo, miQuestion);
            done.store(true);
        });
        QVERIFY(WaitUntil([&] { return done.load(); }, 10000));
        t.join();
        QVERIFY(input_ok && file_ok);
        QCOMPARE(value, std::string("x"));
        QCOMPARE(path, std::string("/tmp/a.prj"));
        QCOMPARE(answer, (int)mrYes);
        QCOMPARE(seen_on, (std::vector<tvx_thid>{main_thread, main_thread, main_thread}));
    }

    // Row ranges, row insertion and deletion, a row's texts, the cell
    // rectangle and the edit signal of the string grid.
    void gridRowsRangesAndEdits() {
        TStringGrid grid;
        grid.resize(400, 300);
        grid.SetColCount(3);
        grid.SetRowCount(6);
        grid.SetFixedRows(1);
        grid.SetFixedCols(1);
        for (int r = 0; r < 6; r++)
            grid.SetRowTexts(r, {std::to_string(r), "a" + std::to_string(r), "b" + std::to_string(r)});
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));

        int first = -1, last = -1;
        QVERIFY(!grid.SelectedRows(first, last));
        grid.SetRangeSelect(true);
        grid.SelectRows(4, 2);
        QVERIFY(grid.SelectedRows(first, last));
        QCOMPARE(first, 2);
        QCOMPARE(last, 4);
        QCOMPARE(grid.Row(), 2);
        // The headings are never selected; the range is clipped to the grid.
        grid.SelectRows(0, 99);
        QVERIFY(grid.SelectedRows(first, last));
        QCOMPARE(first, 1);
        QCOMPARE(last, 5);
        // A click and a shift-click select a range, as the user does it.
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.CellRect(1, 2).center() - grid.viewport()->pos());
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ShiftModifier,
                          grid.CellRect(2, 3).center() - grid.viewport()->pos());
        QVERIFY(grid.SelectedRows(first, last));
        QCOMPARE(first, 2);
        QCOMPARE(last, 3);

        grid.InsertRows(2, 2);
        QCOMPARE(grid.RowCount(), 8);
        QCOMPARE(grid.RowTexts(2), (std::vector<std::string>{"", "", ""}));
        QCOMPARE(grid.Cell(1, 4), std::string("a2"));
        grid.DeleteRows(2, 2);
        QCOMPARE(grid.RowCount(), 6);
        QCOMPARE(grid.Cell(1, 2), std::string("a2"));
        grid.DeleteRows(4, 10);  // clipped
        QCOMPARE(grid.RowCount(), 4);
        grid.InsertRows(4, 1);   // appends
        QCOMPARE(grid.RowCount(), 5);
        grid.InsertRows(9, 1);   // outside: nothing
        QCOMPARE(grid.RowCount(), 5);
        grid.SetRowTexts(1, {"x"});
        QCOMPARE(grid.RowTexts(1), (std::vector<std::string>{"x", "", ""}));
        QVERIFY(grid.RowTexts(9).empty());

        // The rectangle of a cell lies where the cell is drawn, in the grid's own coordinates.
        QRect r = grid.CellRect(2, 1);
        QVERIFY(!r.isEmpty());
        QCOMPARE(grid.childAt(r.center()), grid.viewport());
        QCOMPARE(grid.indexAt(r.center() - grid.viewport()->pos()).column(), 2);
        QCOMPARE(grid.indexAt(r.center() - grid.viewport()->pos()).row(), 1);
        QVERIFY(grid.CellRect(3, 1).isEmpty());
        QVERIFY(grid.CellRect(0, 99).isEmpty());

        // Edited in place by the user: the signal; set by code: none.
        std::vector<std::pair<int, int>> edited;
        connect(&grid, &TStringGrid::CellEdited, this, [&](int c, int row) { edited.push_back({c, row}); });
        grid.SetCell(1, 1, "code");
        QVERIFY(edited.empty());
        grid.SetRangeSelect(false);
        grid.SetEditorMode(true);
        grid.setCurrentIndex(grid.model()->index(2, 1));
        grid.edit(grid.model()->index(2, 1));
        QLineEdit *editor = grid.findChild<QLineEdit *>();
        QVERIFY(editor);
        editor->setText(FromSjis("新しい"));
        QTest::keyClick(editor, Qt::Key_Return);
        // The view commits the editor's text from its queue.
        QVERIFY(WaitUntil([&] { return grid.Cell(1, 2) == "新しい"; }, 2000));
        QCOMPARE(edited, (std::vector<std::pair<int, int>>{{1, 2}}));
    }

    // A text printed to a PDF file: pages end at form feeds.
    void textPrintsToPdf() {
        struct Case {
            const char *text;
            std::vector<int> lines;  // lines of each page
        } cases[] = {
            {"a\nb\n\f\nc\n\f\n", {2, 1}},
            {"one\n", {1}},
            {"\f\n\f\n", {}},
            {"日本語\tタブ\n", {1}},
        };
        for (const Case &c : cases) {
            std::vector<QStringList> pages = TextPages(c.text);
            std::vector<int> lines;
            for (const QStringList &p : pages)
                lines.push_back((int)p.size());
            QCOMPARE(lines, c.lines);
        }
        ScratchDir dir;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(dir.File("out.pdf")));
        QVERIFY(PrintTextPages(printer, "ﾍｯﾀﾞ\n行1\n\f\n次の頁\n\f\n最後\n"));
        std::string pdf = ReadFile(dir.File("out.pdf"));
        QVERIFY(pdf.rfind("%PDF", 0) == 0);
        size_t pages = 0;
        for (size_t at = pdf.find("/Type /Page"); at != std::string::npos; at = pdf.find("/Type /Page", at + 1))
            if (pdf.compare(at, 12, "/Type /Pages") != 0)
                pages++;
        QCOMPARE(pages, (size_t)3);

        // Through the print dialog of the service: cancelled prints nothing.
        DialogScript script;
        script.Other(DialogRequest::Print, [](DialogRequest &r) { r.result = mrCancel; });
        QVERIFY(!PrintTextDialog(nullptr, "x\n"));
        QVERIFY(script.AllAnswered());
        QWidget w;
        w.resize(100, 50);
        printer.setOutputFileName(QString::fromStdString(dir.File("shot.pdf")));
        QVERIFY(PrintHardCopy(printer, &w));
        QVERIFY(ReadFile(dir.File("shot.pdf")).rfind("%PDF", 0) == 0);
    }

    // A check item built here keeps its check until its handler sets it.
    void menuItemBuilder() {
        QMenu menu;
        int calls = 0;
        QAction *plain = MakeMenuItem(&menu, "開く(&O)", [&] { calls++; });
        QAction *check = nullptr;
        check = MakeMenuItem(&menu, "表示(&V)", [&] { check->setChecked(!check->isChecked()); }, mcOn);
        QAction *stays = MakeMenuItem(&menu, "固定", {}, mcOff);
        QCOMPARE(plain->text(), QString::fromUtf16(u"開く(&O)"));
        QVERIFY(!plain->isCheckable());
        plain->trigger();
        QCOMPARE(calls, 1);
        QVERIFY(check->isChecked());
        check->trigger();
        QVERIFY(!check->isChecked());
        check->trigger();
        QVERIFY(check->isChecked());
        stays->trigger();
        QVERIFY(!stays->isChecked());
        // Widths fitted to the text: a Japanese caption is wider than as many ASCII letters.
        QPushButton *b = MakeButton(nullptr, "ﾌﾟﾛｼﾞｪｸﾄ構成画面");
        QVERIFY(TextWidth(b, "ﾌﾟﾛｼﾞｪｸﾄ構成画面") > 0);
        QVERIFY(TextWidth(b, "構成画面") > TextWidth(b, "abcd"));
        QVERIFY(FittedWidth(b, "構成画面") > TextWidth(b, "構成画面"));
        delete b;
    }

    // Qt's own dialogs speak Japanese once its texts are loaded.
    void qtTextsInJapanese() {
        QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), QString("Look in:"));
        QVERIFY(LoadQtJapanese());
        QVERIFY(LoadQtJapanese());
        for (const char *text : {"Look in:", "File &name:"}) {
            QString shown = QCoreApplication::translate("QFileDialog", text);
            QVERIFY2(shown != QString(text), text);
            QVERIFY(std::any_of(shown.begin(), shown.end(), [](QChar c) { return c.unicode() >= 0x3000; }));
        }
    }

    // A modal form is driven by the script; an unscripted one fails the
    // test (checked through the failure hook without failing this test).
    void modalFormsAndBoxesGoThroughTheService() {
        TformProbe *probe;
        CreateForm(probe);
        {
            DialogScript script;
            script.Form([](TformBase *f) {
                QVERIFY(f->isVisible());
                QVERIFY(f->IsModal());
                f->SetModalResult(mrYes);
            });
            QCOMPARE(probe->ShowModal(), (int)mrYes);
            QCOMPARE(probe->Tag, 0);
            QVERIFY(!probe->isVisible());
            script.Button(mrNo);
            QVERIFY(!AskYesNo(nullptr, "続けますか？"));
            QCOMPARE(script.Messages(), std::vector<std::string>{"続けますか？"});
            QCOMPARE(script.asked.back().caption, ApplicationTitle());
            QCOMPARE(script.asked.back().buttons, (int)mbYesNo);
        }
        std::vector<std::string> unanswered;
        SetDialogHandler([](DialogRequest &) { return false; });
        SetDialogFailureHook([&](const DialogRequest &r) { unanswered.push_back(r.text); });
        QCOMPARE(MessageBoxSjis(nullptr, "質問", nullptr, mbYesNo, miQuestion), (int)mrNo);
        QCOMPARE(probe->ShowModal(), (int)mrCancel);
        QVERIFY(!probe->isVisible());
        std::string path;
        QVERIFY(!OpenFileDialog(nullptr, "", "all|*.*", "", path));
        QCOMPARE(unanswered.size(), (size_t)3);
        SetDialogHandler(nullptr);
        SetDialogFailureHook(nullptr);
        delete probe;
    }

    // The font dialog hands back the family and colour chosen; a family
    // whose name Shift-JIS cannot hold is refused with a box naming it,
    // and the caller's font and colour stay as they were.
    void fontDialogRefusesAFamilyShiftJisCannotHold() {
        struct Case {
            const char *what;
            QString family;
            bool taken;
        } cases[] = {
            {"a Japanese family", QString::fromUtf8(u8"ＭＳ ゴシック"), true},
            {"a Latin family", QString("Monospace"), true},
            {"a Korean family", QString::fromUtf8(u8"맑은 고딕"), false},
        };
        for (const Case &c : cases) {
            DialogScript script;
            script.Other(DialogRequest::Font, [&c](DialogRequest &r) {
                r.font = QFont(c.family, 17);
                r.font.setBold(true);
                r.colour = QColor(1, 2, 3);
                r.result = mrOk;
            });
            if (!c.taken)
                script.Button(mrOk);
            const QFont before("IPAGothic", 9);
            QFont font = before;
            QColor colour(200, 100, 50);
            QCOMPARE(FontDialog(nullptr, font, colour), c.taken);
            QVERIFY2(script.AllAnswered(), c.what);
            if (c.taken) {
                QVERIFY2(script.Messages().empty(), c.what);
                QCOMPARE(font.family(), c.family);
                QCOMPARE(font.pointSize(), 17);
                QVERIFY(font.bold());
                QCOMPARE(colour, QColor(1, 2, 3));
            } else {
                QCOMPARE(script.asked.back().wide_text,
                         c.family + FromSjis(" には Shift-JIS で表せない文字があるため、使用できません。"));
                QCOMPARE(font, before);
                QCOMPARE(font.family(), QString("IPAGothic"));
                QCOMPARE(colour, QColor(200, 100, 50));
            }
        }
    }

    // A real file dialog: the Windows filter lists the files of its
    // pattern in any letter case, and only those; the chosen path comes back.
    void fileDialogFilterMatchesAnyCase() {
        ScratchDir dir;
        for (const char *name : {"a.prj", "B.PRJ", "c.Prj", "d.txt", "prj"})
            WriteFile(dir.File(name), "");
        std::set<QString> listed;
        QString filters;
        int last_rows = -1, polls = 0;
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            QFileDialog *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            QFileSystemModel *model = dialog ? dialog->findChild<QFileSystemModel *>() : nullptr;
            if (!model)
                return;
            QModelIndex root = model->index(QString::fromStdString(dir.Path()));
            if (model->canFetchMore(root))
                model->fetchMore(root);
            // The folder is read in the background: wait until it stops growing.
            int rows = model->rowCount(root);
            bool settled = rows == last_rows && (rows >= 3 || ++polls > 30);
            last_rows = rows;
            if (!settled)
                return;
            for (int i = 0; i < model->rowCount(root); i++)
                listed.insert(model->index(i, 0, root).data().toString());
            filters = dialog->nameFilters().join(";;");
            // As the user does: the name typed in, then Open.
            dialog->findChild<QLineEdit *>("fileNameEdit")->setText("B.PRJ");
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
            poll.stop();
        });
        poll.start(100);
        std::string path;
        QVERIFY(OpenFileDialog(nullptr, "開く", "Project file name(*.prj)|*.PRJ", dir.Path(), path));
        QCOMPARE(filters, QString("Project file name(*.prj) (*.PRJ)"));
        QCOMPARE(listed, (std::set<QString>{"a.prj", "B.PRJ", "c.Prj"}));
        QCOMPARE(path, dir.File("B.PRJ"));
    }
};

QTEST_MAIN(BaseTest)
#include "base_test.moc"
