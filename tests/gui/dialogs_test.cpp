// The operator dialogs in a started program: a running project whose
// program unit asks every kind of question, and requests sent to the
// broker as a program unit sends them (from a thread of their own that
// counts the answers). Each function runs in a process of its own
// (dialogs_test.functions).
#include "S_10Key.h"
#include "S_ANKey.h"
#include "gui_test_util.h"
#include "panel_fixture.h"
#include "radiogroup.h"
#include "s_check.h"
#include "s_consol.h"
#include "s_lib.h"
#include "s_manif.h"
#include "s_mchsel.h"
#include "s_select.h"
#include "tvxexec.h"
#include "tvxmsg.h"
#include "tvxplat.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

using namespace guitest;

namespace {

const char *kTitle = "TALVEX SECS/HSMSシミュレータ　V-3.0";

// Channel 1 HSMS active, 2 not defined, 3 SECS-I master.
std::string commDef() {
    int port = 20000 + (int)(getpid() % 20000);
    return "MAX_LENGTH = x20000\r\n"
           "START = 1\r\n  HSMS = ACTIVE\r\n  PORT = " + std::to_string(port) +
           "\r\n  SVRNAME = 127.0.0.1\r\n  DVID = 0001\r\n  T5 = 2\r\nEND\r\n"
           "START = 3\r\n  SECS = MASTER\r\n  PORT = COM2\r\n  DVID = 0001\r\nEND\r\n";
}

// A program unit's request from a thread of its own: sent, then every
// TM_MANIF_REPLY counted until the unit is told to stop.
struct Unit {
    ui_request r{};
    std::thread t;
    std::atomic<int> replies{0};
    std::atomic<bool> sent{false}, stop{false};
    std::atomic<intptr_t> wparam{0};
    // An answer cell read the moment the first answer arrives.
    const int32_t *watch = nullptr;
    std::atomic<int32_t> seen{12345};

    void send(int kind, int prj, int pu) {
        r.w[0] = prj;
        r.w[1] = pu;
        t = std::thread([this, kind] {
            r.w[2] = (intptr_t)plat_thread_id();
            r.w[3] = TM_MANIF_REPLY;
            plat_send(XAPI_get_ManIF_handle(), WM_MANIF_REQ, (tvx_wparam)kind, (tvx_lparam)&r);
            sent = true;
            plat_msg m;
            while (!stop)
                if (plat_get(&m, 5) && m.message == TM_MANIF_REPLY) {
                    if (watch && replies == 0)
                        seen = *watch;
                    wparam = (intptr_t)m.wparam;
                    replies++;
                }
        });
    }
    bool answered(int ms = 3000) { return WaitUntil([this] { return replies.load() > 0; }, ms); }
    bool waitSent(int ms = 3000) { return WaitUntil([this] { return sent.load(); }, ms); }
    ~Unit() {
        stop = true;
        if (t.joinable())
            t.join();
    }
};

// The dialog of the request slot owned by (prj, pu), once it is there.
template <class T>
T *dialogOf(int prj, int pu, int ms = 5000) {
    T *found = nullptr;
    WaitUntil([&] {
        for (int i = 0; i < TformManIf::kSlots && !found; i++) {
            const TformManIf::Slot &s = formManIf->SlotAt(i);
            if (s.kind != -1 && s.prj == prj && s.pu == pu)
                found = dynamic_cast<T *>(s.form.data());
        }
        return found != nullptr;
    }, ms);
    return found;
}

void clickCell(QTableWidget *grid, int row, int col) {
    QRect rect = grid->visualItemRect(grid->item(row, col));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rect.center());
}

std::string text(QLineEdit *e) { return ToSjis(e->text()); }

bool memoHas(TformPanel *p, const std::string &part) {
    return ToSjis(p->MEMO->toPlainText()).find(part) != std::string::npos;
}

// Program unit 0 asks every kind of question, then logs the answers.
const char *kAskAll =
    "DEF_PU  main, \"ask\", @error\n"
    "DEF_VAR v, INT32, 3, \"1,2,3\"\n"
    "DEF_VAR sel, INT32, 1, \"3\"\n"
    "DEF_VAR chk, INT32, 2, \"0\"\n"
    "DEF_VAR ch, INT32, 1, \"0\"\n"
    "DEF_VAR yn, INT32, 1, \"7\"\n"
    "DEF_VAR ync, INT32, 1, \"7\"\n"
    "DEF_VAR fname, STRING, 64, \"keep.txt\"\n"
    "DEF_VAR fr, INT32, 1, \"7\"\n"
    "INPUT_DATA \"values\", INT32, 3, v\n"
    "SELECT_ITEM \"pick one\", sel, \"one\", \"two\", \"three\"\n"
    "ENTER_CHECK \"tick\", chk, \"a\", \"b\"\n"
    "INPCH \"channel\", ch\n"
    "CHOICE_YN \"yes?\", yn\n"
    "CHOICE_YNC \"yes or no?\", ync\n"
    "INPUT_FILE_NAME \"title\", fname, \"\", fr\n"
    "OUT_LOG \"r=%d,%d,%d %d %d %d %d %d %d %s %d\", \"v[0], v[1], v[2], sel, chk[0], chk[1], ch, yn, ync, fname, fr\"\n";

// A console request as a program unit's command sends it to the main
// window; words from 3 on.
void con(int prj, int op, std::initializer_list<intptr_t> words = {}) {
    console_req r{};
    r.w[0] = prj;
    r.w[2] = op;
    int i = 3;
    for (intptr_t w : words)
        r.w[i++] = w;
    plat_send(formMain->Handle(), WM_CONSOLE_REQ, (tvx_wparam)op, (tvx_lparam)&r);
}

QColor background(QWidget *w) {
    return w->palette().color(qobject_cast<QLineEdit *>(w) ? QPalette::Base : QPalette::Window);
}
QColor foreground(QWidget *w) {
    return w->palette().color(qobject_cast<QLineEdit *>(w) ? QPalette::Text : QPalette::WindowText);
}

// A click wait of a program unit: its answer cell and event.
struct ButtonWait {
    int32_t cell = 77;
    plat_event *ev = plat_event_create(true, false);
    ~ButtonWait() { plat_event_destroy(ev); }
    void send(int prj) { con(prj, CON_GET_BTN, {(intptr_t)&cell, (intptr_t)ev}); }
    bool released() { return plat_event_wait(ev, 0) == PLAT_WAIT_OK; }
};

}  // namespace

class DialogsTest : public QObject {
    Q_OBJECT
    PanelHome env_;

    bool start(DialogScript &script) { return env_.Start(script, commDef()); }

private slots:
    void init() {
        SetApplicationTitle(kTitle);
        env_.Init();
    }
    void cleanup() { env_.Cleanup(); }

    // A running project asks every kind of question; each dialog shows its
    // texts and the answers reach the project's variables.
    void fixtureProjectAnswersEveryRequest() {
        DialogScript script;
        QVERIFY(start(script));
        TformPanel *p = env_.OpenPanel(0, env_.WriteProject("ask", 0, kAskAll));
        QVERIFY(p);
        script.Button(mrOk);      // OK on a channel that is not defined
        script.Button(mrCancel);  // the yes/no box closed by its frame
        script.Button(mrCancel);  // the yes/no/cancel box closed by its frame
        script.File(DialogRequest::OpenFile, "");
        p->menuRunClick();

        Tform10Key *k = dialogOf<Tform10Key>(0, 0);
        QVERIFY(k);
        QCOMPARE(k->Caption(), std::string("values"));
        QCOMPARE(text(k->Edit1), std::string("1,2,3"));
        QCOMPARE(k->Edit1->selectedText(), QString("1,2,3"));
        QCOMPARE(ToSjis(k->Label1->text()), std::string("(5)"));
        QCOMPARE(ToSjis(k->StringGrid1->item(3, 2)->text()), std::string("  ,"));
        QCOMPARE(k->x(), 500);
        // "4,5,6" on the grid: the first key replaces the selection.
        const int keys[][2] = {{1, 1}, {3, 2}, {1, 2}, {3, 2}, {2, 0}};
        for (const auto &key : keys)
            clickCell(k->StringGrid1, key[0], key[1]);
        QCOMPARE(text(k->Edit1), std::string("4,5,6"));
        QTest::mouseClick(k->BTN_OK, Qt::LeftButton);

        TformSelect *s = dialogOf<TformSelect>(0, 0);
        QVERIFY(s);
        QCOMPARE(s->Caption(), std::string("項目選択"));
        QCOMPARE(ToSjis(s->Label1->text()), std::string("項目を１個選択して確定をｸﾘｯｸしてください。"));
        QCOMPARE(ToSjis(s->RG->title()), std::string("pick one"));
        QCOMPARE(s->RG->Count(), 3);
        QCOMPARE(s->RG->height(), 3 * 18 + 18);
        QCOMPARE(s->RG->ItemIndex(), 2);  // the initial choice 3
        QVERIFY(s->FormStyle() == fsStayOnTop);
        s->RG->Button(1)->click();
        QTest::mouseClick(s->BTN_ok, Qt::LeftButton);
        QVERIFY(WaitUntil([&] { return memoHas(p, "SELECT_ITEM = 2"); }, 3000));

        TformCheck *c = dialogOf<TformCheck>(0, 0);
        QVERIFY(c);
        QCOMPARE(c->Caption(), std::string("チェック項目設定"));
        QCOMPARE(ToSjis(c->Label1->text()), std::string("ﾁｪｯｸしたい項目をﾁｪｯｸして確定をｸﾘｯｸしてください。"));
        QCOMPARE(ToSjis(c->LAB_title->text()), std::string("tick"));
        QCOMPARE(c->CLB->count(), 2);
        QCOMPARE(c->CLB->height(), 2 * 16 + 8);
        QCOMPARE(c->CLB->item(0)->checkState(), Qt::Unchecked);
        c->CLB->item(0)->setCheckState(Qt::Checked);
        QTest::mouseClick(c->BTN_ok, Qt::LeftButton);
        QVERIFY(WaitUntil([&] { return memoHas(p, "ENTER_CHECK =  1  0 "); }, 3000));

        TformMifChSel *m = dialogOf<TformMifChSel>(0, 0);
        QVERIFY(m);
        QCOMPARE(m->Caption(), std::string("channel"));
        QCOMPARE(ToSjis(m->RG->title()), std::string("チャンネル表"));
        QCOMPARE(m->RG->Count(), 8);
        QCOMPARE(m->RG->Item(0), std::string("1.HSMS-SS(Active)"));
        QCOMPARE(m->RG->Item(1), std::string("2.(Not Used)"));
        QCOMPARE(m->RG->Item(2), std::string("3.SECS(Master)"));
        QCOMPARE(m->RG->Item(7), std::string("8.(Not Used)"));
        QCOMPARE(m->RG->ItemIndex(), 0);  // channel 0 is taken as 1
        QVERIFY(m->BitBtn1->isEnabled());  // the details button opens the channel's dialog
        m->RG->Button(1)->click();
        QTest::mouseClick(m->BTN_ok, Qt::LeftButton);
        QCOMPARE(script.Messages().back(), std::string("定義されているﾁｬﾝﾈﾙを選択してください。"));
        QVERIFY(m->isVisible());
        m->RG->Button(2)->click();
        QTest::mouseClick(m->BTN_ok, Qt::LeftButton);

        QVERIFY(WaitUntil([&] { return env_.LogText().find("**[LOG] : r=") != std::string::npos; }, 5000));
        std::string log = env_.LogText();
        QVERIFY2(log.find("**[LOG] : r=4,5,6 2 1 0 3 1 2 keep.txt 1") != std::string::npos, log.c_str());
        QVERIFY(log.find("do_fname req") != std::string::npos);
        QVERIFY(script.AllAnswered());
        // The two boxes: no icon, the application title, the prompt; the
        // file dialog: the title, the default filter, the home folder.
        std::vector<DialogRequest> boxes;
        for (const DialogRequest &r : script.asked)
            if (r.kind != DialogRequest::Message || r.text.find('?') != std::string::npos)
                boxes.push_back(r);
        QCOMPARE(boxes.size(), size_t(3));
        QCOMPARE(boxes[0].text, std::string("yes?"));
        QCOMPARE(boxes[0].buttons, (int)mbYesNo);
        QCOMPARE(boxes[1].buttons, (int)mbYesNoCancel);
        for (int i = 0; i < 2; i++) {
            QCOMPARE(boxes[i].icon, (int)miNone);
            QCOMPARE(boxes[i].caption, std::string(kTitle));
        }
        QCOMPARE(boxes[2].caption, std::string("title"));
        QCOMPARE(boxes[2].filter, std::string("All files(*.*)|*.*"));
        QCOMPARE(boxes[2].initial, formMain->HomeDir + "/keep.txt");
        QVERIFY(WaitUntil([&] { return p->StopPending == 0 && p->BTN_run->isEnabled(); }, 5000));
        QCOMPARE(formManIf->SlotsInUse(), 0);
    }

    // The keypads' keys on a table of cases: the caret and the selection
    // decide where a key goes and what BS and Del take.
    void keypadKeysFollowTheCaret() {
        DialogScript script;
        QVERIFY(start(script));
        struct Case {
            int type;
            const char *initial;
            const char *steps;  // kRC key at row R col C, B BS, D Del, C CLR, cN caret N, sN,L select
            const char *result;
        } cases[] = {
            {DT_INT32, "123", "k12", "5"},            // all selected at opening: replaced
            {DT_INT32, "123", "c1k12", "1523"},       // at the caret
            {DT_INT32, "123", "B", ""},                // BS takes the selection
            {DT_INT32, "123", "c2B", "13"},           // the character before the caret
            {DT_INT32, "123", "c0B", "123"},          // nothing before the start
            {DT_INT32, "123", "Ck00k32", "0,"},       // CLR, then keys
            {DT_STRING, "abc", "c1D", "ac"},          // Del: the character behind
            {DT_STRING, "abcd", "s1,2D", "ad"},       // Del: the selection
            {DT_STRING, "abc", "c3k00k69", "abcA0"},  // the corners of the grid
            {DT_STRING, "", "k58", " "},              // the blank key
        };
        int pu = 0;
        for (const Case &t : cases) {
            std::unique_ptr<Unit> u(new Unit);
            char buffer[UI_ANSWER_SIZE];
            snprintf(buffer, sizeof buffer, "%s", t.initial);
            u->r.w[4] = (intptr_t)"prompt";
            u->r.w[5] = t.type;
            u->r.w[7] = (intptr_t)buffer;
            u->send(1, 0, pu);
            TformKeypad *k = dialogOf<TformKeypad>(0, pu);
            QVERIFY(k);
            pu++;
            for (const char *s = t.steps; *s;) {
                char op = *s++;
                if (op == 'k') {
                    clickCell(k->StringGrid1, s[0] - '0', s[1] - '0');
                    s += 2;
                } else if (op == 'B') {
                    QTest::mouseClick(k->BTN_BS, Qt::LeftButton);
                } else if (op == 'D') {
                    QTest::mouseClick(k->BTN_Del, Qt::LeftButton);
                } else if (op == 'C') {
                    QTest::mouseClick(k->BTN_CLR, Qt::LeftButton);
                } else if (op == 'c') {
                    k->Edit1->setCursorPosition(*s++ - '0');
                } else if (op == 's') {
                    k->Edit1->setSelection(s[0] - '0', s[2] - '0');
                    s += 3;
                }
            }
            QCOMPARE(text(k->Edit1), std::string(t.result));
            char len[16];
            snprintf(len, sizeof len, "(%d)", (int)strlen(t.result));
            QCOMPARE(ToSjis(k->Label1->text()), std::string(len));
            QTest::mouseClick(k->BTN_OK, Qt::LeftButton);
            QVERIFY(u->answered());
            QCOMPARE(std::string(buffer), std::string(t.result));
        }
        QVERIFY(script.asked.empty());
        QCOMPARE(formManIf->SlotsInUse(), 0);
    }

    // The decimal keypad refuses "12.5" with its message and stays open
    // with nothing answered; Cancel answers the initial text. The
    // alphanumeric keypad's grid, captions and place; a long initial text
    // comes back whole from Cancel; a type without a keypad is answered.
    void keypadsRefuseCancelAndDiffer() {
        DialogScript script;
        QVERIFY(start(script));
        Unit dec;
        char buffer[UI_ANSWER_SIZE] = "7";
        dec.r.w[4] = (intptr_t)"decimal";
        dec.r.w[5] = DT_DOUBLE;
        dec.r.w[7] = (intptr_t)buffer;
        dec.send(1, 0, 0);
        QPointer<Tform10Key> k = dialogOf<Tform10Key>(0, 0);
        QVERIFY(k);
        k->Edit1->setText("12.5");
        script.Button(mrOk);
        QTest::mouseClick(k->BTN_OK, Qt::LeftButton);
        QCOMPARE(script.Messages().back(), std::string("10進数文字以外の文字が含まれています。\"12.5\""));
        QVERIFY(k && k->isVisible());
        WaitServing(50);
        QCOMPARE(dec.replies.load(), 0);
        QTest::mouseClick(k->BTN_Cancel, Qt::LeftButton);
        QVERIFY(dec.answered());
        QCOMPARE(std::string(buffer), std::string("7"));
        QVERIFY(WaitUntil([&] { return k.isNull(); }, 2000));

        // Alphanumeric: its own caption, grid and place.
        std::string longText(30000, 'x');
        longText += "end";
        std::vector<char> big(UI_ANSWER_SIZE);
        memcpy(big.data(), longText.c_str(), longText.size() + 1);
        Unit an;
        an.r.w[4] = (intptr_t)"text";
        an.r.w[5] = DT_STRLIST;
        an.r.w[7] = (intptr_t)big.data();
        an.send(1, 0, 1);
        QPointer<TformANKey> a = dialogOf<TformANKey>(0, 1);
        QVERIFY(a);
        QCOMPARE(a->StringGrid1->columnCount(), 10);
        QCOMPARE(a->StringGrid1->rowCount(), 7);
        QCOMPARE(ToSjis(a->StringGrid1->item(0, 0)->text()), std::string(" A"));
        QCOMPARE(ToSjis(a->StringGrid1->item(3, 5)->text()), std::string(" \\"));
        QCOMPARE(ToSjis(a->StringGrid1->item(6, 9)->text()), std::string(" 0"));
        QCOMPARE(ToSjis(a->BTN_Cancel->text()), std::string("ｷｬﾝｾﾙ"));
        QCOMPARE(a->Edit1->text().size(), TformKeypad::kMaxChars);
        QCOMPARE(a->x(), 500);
        QCOMPARE(a->y(), GetWindowTop());
        clickCell(a->StringGrid1, 0, 1);
        QTest::mouseClick(a->BTN_Cancel, Qt::LeftButton);
        QVERIFY(an.answered());
        QCOMPARE(std::string(big.data()), longText);

        // A keypad freshly made has the family's captions.
        {
            std::unique_ptr<Tform10Key> fresh(MakeForm<Tform10Key>());
            QCOMPARE(fresh->Caption(), std::string("10進数値ﾃﾞｰﾀ入力"));
            QCOMPARE(fresh->ErrorPrefix, std::string("10進数文字以外の文字が含まれています。"));
            std::unique_ptr<TformANKey> other(MakeForm<TformANKey>());
            QCOMPARE(other->Caption(), std::string("文字列ﾃﾞｰﾀ入力"));
            QVERIFY(other->BTN_Del && !fresh->BTN_Del);
        }

        // INT64 has no keypad: answered at once, the text unchanged.
        Unit wide;
        char keep[UI_ANSWER_SIZE] = "123";
        wide.r.w[5] = DT_INT64;
        wide.r.w[7] = (intptr_t)keep;
        wide.send(1, 0, 2);
        QVERIFY(wide.answered());
        QCOMPARE(std::string(keep), std::string("123"));
        QVERIFY(env_.LogText().find("    !!! Input : no keypad for data type 7") != std::string::npos);
        QCOMPARE(formManIf->SlotsInUse(), 0);
        QVERIFY(script.AllAnswered());
    }

    // With all 64 slots taken every slot kind is answered at once as
    // cancelled; withdrawing the owner's requests answers each keypad once;
    // a late close never frees a newer request's slot.
    void fullSlotsAnswerAtOnce() {
        DialogScript script;
        QVERIFY(start(script));
        std::vector<std::unique_ptr<Unit>> units;
        std::vector<std::vector<char>> buffers;
        for (int i = 0; i < TformManIf::kSlots; i++) {
            buffers.emplace_back(16, 0);
            units.emplace_back(new Unit);
            units.back()->r.w[5] = DT_INT32;
            units.back()->r.w[7] = (intptr_t)buffers.back().data();
            units.back()->send(1, 1, i);
            QVERIFY(units.back()->waitSent());
        }
        QCOMPARE(formManIf->SlotsInUse(), 64);

        char text[UI_ANSWER_SIZE] = "9";
        int32_t choice = 2, checks[2] = {1, 0}, channel = 3;
        const char *items[] = {"a", "b"};
        Unit kind1, kind2, kind3, kind11;
        kind1.r.w[5] = DT_INT32;
        kind1.r.w[7] = (intptr_t)text;
        for (Unit *u : {&kind2, &kind3}) {
            u->r.w[5] = 2;
            u->r.w[6] = (intptr_t)items;
        }
        kind2.r.w[7] = (intptr_t)&choice;
        kind3.r.w[7] = (intptr_t)checks;
        kind11.r.w[5] = (intptr_t)&channel;
        kind2.watch = &choice;
        kind11.watch = &channel;
        kind1.send(1, 2, 0);
        kind2.send(2, 2, 1);
        kind3.send(3, 2, 2);
        kind11.send(11, 2, 3);
        for (Unit *u : {&kind1, &kind2, &kind3, &kind11})
            QVERIFY(u->answered());
        QCOMPARE(std::string(text), std::string("9"));
        QCOMPARE(choice, -1);
        QCOMPARE(kind2.seen.load(), -1);  // written before the answer was posted
        QCOMPARE(kind11.seen.load(), 0);
        QCOMPARE(kind2.wparam.load(), (intptr_t)-1);
        QCOMPARE(checks[0], 1);
        QCOMPARE(checks[1], 0);
        QCOMPARE(channel, 0);
        QVERIFY(env_.LogText().find("    !!! Check : no more resource") != std::string::npos);

        // The project's requests are withdrawn: each keypad answers once.
        QPointer<TformBase> first = formManIf->SlotAt(0).form.data();
        formManIf->CancelOwnerRequests(1);
        QCOMPARE(formManIf->SlotsInUse(), 0);
        for (auto &u : units)
            QVERIFY(u->answered());
        WaitServing(50);
        for (auto &u : units)
            QCOMPARE(u->replies.load(), 1);
        QVERIFY(WaitUntil([&] { return first.isNull(); }, 2000));

        // A slot freed and taken again is left alone by the old owner.
        QCOMPARE(formManIf->AllocRequest(3, 0, 0, 1), 0);
        Tform10Key stale;
        formManIf->FreeRequest(0, &stale);
        QCOMPARE(formManIf->SlotAt(0).kind, 1);
        formManIf->FreeRequest(0);
        QVERIFY(script.asked.empty());
    }

    // Choice dialogs' edges: initial choices out of range, closing by the
    // frame, an empty check list, channels 0 and 9, texts shown plain.
    void choiceDialogEdges() {
        DialogScript script;
        QVERIFY(start(script));
        const char *items[] = {"A&B", "two", "three"};
        for (int initial : {0, 4}) {
            Unit u;
            int32_t cell = initial;
            u.r.w[4] = (intptr_t)"<b>bold</b> & co";
            u.r.w[5] = 3;
            u.r.w[6] = (intptr_t)items;
            u.r.w[7] = (intptr_t)&cell;
            u.send(2, 0, 0);
            TformSelect *s = dialogOf<TformSelect>(0, 0);
            QVERIFY(s);
            QCOMPARE(s->RG->ItemIndex(), 0);
            QCOMPARE(s->RG->Item(0), std::string("A&B"));
            QCOMPARE(s->RG->title(), QString("<b>bold</b> && co"));
            QCOMPARE(cell, -1);
            QCOMPARE(s->FormStyle(), fsStayOnTop);
            formManIf->SetDialogsStyle(fsNormal);
            QCOMPARE(s->FormStyle(), fsNormal);
            s->close();  // the frame
            QVERIFY(u.answered());
            QCOMPARE(cell, -1);
            QCOMPARE(u.wparam.load(), (intptr_t)-1);
        }

        // Check list: closed by the frame the cells stay; no items, OK
        // writes nothing.
        int32_t cells[3] = {1, 0, 5};
        Unit c1;
        c1.r.w[5] = 3;
        c1.r.w[6] = (intptr_t)items;
        c1.r.w[7] = (intptr_t)cells;
        c1.send(3, 0, 1);
        TformCheck *c = dialogOf<TformCheck>(0, 1);
        QVERIFY(c);
        QCOMPARE(c->CLB->item(2)->checkState(), Qt::Checked);
        c->CLB->item(1)->setCheckState(Qt::Checked);
        c->close();
        QVERIFY(c1.answered());
        QCOMPARE(c1.wparam.load(), (intptr_t)-1);
        QCOMPARE(cells[1], 0);
        QCOMPARE(cells[2], 5);
        Unit c0;
        int32_t none[1] = {7};
        c0.r.w[5] = 0;
        c0.r.w[6] = (intptr_t)items;
        c0.r.w[7] = (intptr_t)none;
        c0.send(3, 0, 2);
        c = dialogOf<TformCheck>(0, 2);
        QVERIFY(c);
        QCOMPARE(c->CLB->count(), 0);
        QTest::mouseClick(c->BTN_ok, Qt::LeftButton);
        QVERIFY(c0.answered());
        QCOMPARE(none[0], 7);

        // Channel 0: row 1 and the cell 0 at once; channel 9: no row, OK
        // refused, Cancel answers 0.
        for (int initial : {0, 9, 12}) {
            Unit u;
            int32_t ch = initial;
            u.r.w[4] = (intptr_t)"";
            u.r.w[5] = (intptr_t)&ch;
            u.send(11, 0, 3);
            TformMifChSel *m = dialogOf<TformMifChSel>(0, 3);
            QVERIFY(m);
            QCOMPARE(m->Caption(), std::string("通信チャンネル選択"));
            if (initial == 9) {
                QCOMPARE(m->RG->ItemIndex(), -1);
                QCOMPARE(ch, 9);
                script.Button(mrOk);
                QTest::mouseClick(m->BTN_ok, Qt::LeftButton);
                QCOMPARE(script.Messages().back(), std::string("定義されているﾁｬﾝﾈﾙを選択してください。"));
                QTest::mouseClick(m->BTN_cancel, Qt::LeftButton);
            } else {
                QCOMPARE(m->RG->ItemIndex(), 0);
                QCOMPARE(ch, 0);
                QTest::mouseClick(m->BTN_ok, Qt::LeftButton);
            }
            QVERIFY(u.answered());
            QCOMPARE(ch, initial == 9 ? 0 : 1);
        }
        QCOMPARE(formManIf->SlotsInUse(), 0);

        // A file name: a path longer than the engine's buffer is refused
        // (flag 1, buffer as it was); a chosen one is copied, flag 0.
        std::string longPath = "/" + std::string(300, 'd') + "/f.txt";
        for (const std::string &path : {longPath, std::string("/data/f.txt")}) {
            Unit u;
            char name[UI_NAME_SIZE] = "old.txt";
            int32_t flag = 5;
            u.r.w[4] = (intptr_t)"pick";
            u.r.w[5] = (intptr_t)name;
            u.r.w[6] = (intptr_t)"Text(*.txt)|*.txt";
            u.r.w[7] = (intptr_t)&flag;
            script.File(DialogRequest::OpenFile, path);
            if (path.size() >= UI_NAME_SIZE)
                script.Button(mrOk);
            u.send(18, 0, 4);
            QVERIFY(u.answered());
            QCOMPARE(script.asked.back().kind == DialogRequest::Message, path.size() >= UI_NAME_SIZE);
            QCOMPARE(std::string(name), path.size() >= UI_NAME_SIZE ? std::string("old.txt") : path);
            QCOMPARE(flag, path.size() >= UI_NAME_SIZE ? 1 : 0);
        }
        QVERIFY(script.AllAnswered());
    }

    // A stop closes every dialog of the project's program units, the one
    // of a keypad holding a bad character too, and releases the console
    // wait; another project's keypad stays open.
    void stopClosesTheProjectsDialogs() {
        DialogScript script;
        QVERIFY(start(script));
        const char *busy =
            "DEF_PU  main, \"m\", @error\n"
            "DEF_VAR v, INT32, 1, \"1\"\n"
            "DEF_VAR s, INT32, 1, \"1\"\n"
            "DEF_VAR c, INT32, 2, \"0\"\n"
            "DEF_VAR ch, INT32, 1, \"1\"\n"
            "DEF_VAR b, INT32, 1, \"0\"\n"
            "START_PU p1\nSTART_PU p2\nSTART_PU p3\nSTART_PU p4\n"
            "INPUT_DATA \"k\", INT32, 1, v\n"
            "LABEL m1\nGOTO m1\n"
            "DEF_PU  p1, \"s\", @error\n"
            "SELECT_ITEM \"s\", s, \"a\", \"b\"\nLABEL l1\nGOTO l1\n"
            "DEF_PU  p2, \"c\", @error\n"
            "ENTER_CHECK \"c\", c, \"a\", \"b\"\nLABEL l2\nGOTO l2\n"
            "DEF_PU  p3, \"h\", @error\n"
            "INPCH \"h\", ch\nLABEL l3\nGOTO l3\n"
            "DEF_PU  p4, \"b\", @error\n"
            "OPEN_CON \"con\", 2\nGET_BTN b\nLABEL l4\nGOTO l4\n";
        const char *other = "DEF_PU  main, \"o\", @error\nDEF_VAR v, INT32, 1, \"1\"\n"
                            "INPUT_DATA \"o\", INT32, 1, v\n";
        TformPanel *p = env_.OpenPanel(0, env_.WriteProject("busy", 0, busy));
        TformPanel *q = env_.OpenPanel(1, env_.WriteProject("other", 0, other));
        QVERIFY(p && q);
        q->menuRunClick();
        QPointer<Tform10Key> theirs = dialogOf<Tform10Key>(1, 0);
        QVERIFY(theirs);
        p->menuRunClick();
        QPointer<Tform10Key> k = dialogOf<Tform10Key>(0, 0);
        QPointer<TformSelect> s = dialogOf<TformSelect>(0, 1);
        QPointer<TformCheck> c = dialogOf<TformCheck>(0, 2);
        QPointer<TformMifChSel> m = dialogOf<TformMifChSel>(0, 3);
        QVERIFY(k && s && c && m);
        QVERIFY(WaitUntil([] { return formConsole->WaitPending(); }, 5000));
        QCOMPARE(formConsole->Tag, 1);
        k->Edit1->setText("1x");
        p->menuStopClick();
        QVERIFY(WaitUntil([&] { return p->StopPending == 0; }, 10000));
        QVERIFY(WaitUntil([&] { return k.isNull() && s.isNull() && c.isNull() && m.isNull(); }, 2000));
        QVERIFY(!formConsole->WaitPending());
        QCOMPARE(formConsole->Tag, 0);
        QVERIFY(theirs && theirs->isVisible());
        QCOMPARE(formManIf->SlotsInUse(), 1);
        QVERIFY(script.asked.empty());
        QVERIFY(env_.LogText().find(": error") == std::string::npos);
        QTest::mouseClick(theirs->BTN_OK, Qt::LeftButton);
        QVERIFY(WaitUntil([&] { return q->StopPending == 0 && q->BTN_run->isEnabled(); }, 5000));
    }

    // The console through the main window: a wait while it is closed is
    // released at once; the grid geometry, colours, a taken position, the
    // control and blink actions, reading an edit box into the engine's
    // buffer, one click wait at a time and its release by a stop.
    void consoleObjectsAndWaits() {
        DialogScript script;
        QVERIFY(start(script));
        TformConsole *c = formConsole;
        QVERIFY(c && c->Tag == 0);
        {
            ButtonWait closed;
            closed.send(0);
            QVERIFY(closed.released());
            QCOMPARE(closed.cell, 77);
            QVERIFY(!c->WaitPending());
        }
        // Set up beside the project's run panel.
        TformPanel *panel = env_.OpenPanel(0, env_.WriteProject("c", 0, "DEF_PU  main, \"c\", @error\n"));
        QVERIFY(panel);
        const int top = FrameNow(formMain).bottom() + 1 + 40;  // below the bar
        panel->move(10, top);
        const int rows[][2] = {{0, 30}, {25, 20 * 26 + 4}, {3, 82}};
        for (const auto &r : rows) {
            con(0, CON_OPEN, {(intptr_t)"panel & co", r[0]});
            QCOMPARE(c->height(), r[1]);
        }
        QCOMPARE(c->Tag, 1);
        QVERIFY(c->isVisible());
        QCOMPARE(c->pos(), QPoint(10 + panel->frameGeometry().width(), top));
        QCOMPARE(c->Caption(), std::string("panel & co"));

        con(0, CON_MAKE_BTN, {2, (intptr_t)"Go", 5, 0x0000FF, 0xFF0000, 1});
        con(0, CON_MAKE_LABEL, {3, (intptr_t)"<b>L</b>", 0, 0xFFFFFF, 0, 0});
        con(0, CON_MAKE_LAMP, {4, (intptr_t)"lamp", 9, 0x00FF00, 0x000000, 0});
        con(0, CON_MAKE_LAMP, {4, (intptr_t)"twin", 3, 0x00FF00, 0x000000, 0});
        con(0, CON_MAKE_TEXT, {5, (intptr_t)"edit", 2, 0xFFFFFF, 0x000000, 0});
        QWidget *btn = c->Objs[5].control, *label = c->Objs[0].control, *edit = c->Objs[2].control;
        QVERIFY(btn && label && edit);
        QCOMPARE(btn->geometry(), QRect(72, 28, 134, 24));
        QCOMPARE(label->geometry(), QRect(2, 10, 64, 16));
        QCOMPARE(c->Objs[9].control->height(), 20);
        QCOMPARE(edit->height(), 18);
        QCOMPARE(background(btn), QColor(255, 0, 0));
        QCOMPARE(foreground(btn), QColor(0, 0, 255));
        QCOMPARE(qobject_cast<QLabel *>(label)->textFormat(), Qt::PlainText);

        // A taken position, positions off the grid.
        script.Button(mrOk);
        con(0, CON_MAKE_LAMP, {6, (intptr_t)"x", 5, 0, 0, 0});
        QCOMPARE(script.Messages().back(), std::string("Obj already at 5 pos"));
        QCOMPARE(c->Objs[5].type, (int)TformConsole::otButton);
        for (int pos : {80, -1, 1000})
            con(0, CON_MAKE_LAMP, {6, (intptr_t)"x", pos, 0, 0, 0});
        QCOMPARE(script.Messages().size(), size_t(1));

        // Control: the lower of two lamps with one id; a dimmed button.
        con(0, CON_CONTROL, {1, 4, 3});
        QVERIFY(!c->Objs[3].used && c->Objs[9].used);
        con(0, CON_CONTROL, {0, 2, 0});
        QVERIFY(!btn->isEnabled());
        QCOMPARE(background(btn), QColor(0xF0, 0xF0, 0xF0));
        QCOMPARE(foreground(btn), QColor(0xC0, 0xC0, 0xC0));
        con(0, CON_CONTROL, {0, 2, 1});
        QVERIFY(btn->isEnabled());
        QCOMPARE(background(btn), QColor(255, 0, 0));
        // A blinking lamp alternates its colours; enabled again it keeps
        // the last phase.
        QWidget *lamp = c->Objs[9].control;
        con(0, CON_CONTROL, {1, 4, 2});
        std::vector<QColor> seen;
        for (int i = 0; i < 2; i++) {
            c->Timer2Timer();
            seen.push_back(background(lamp));
        }
        QVERIFY(seen[0] != seen[1]);
        QVERIFY(seen[0] == QColor(0, 255, 0) || seen[1] == QColor(0, 255, 0));
        con(0, CON_CONTROL, {1, 4, 1});
        c->Timer2Timer();
        QCOMPARE(background(lamp), seen[1]);
        con(0, CON_CHANGE_CAPT, {0, 2, (intptr_t)"Stop", 0x00FF00, 0x000000});
        QCOMPARE(qobject_cast<QLabel *>(btn)->text(), QString("Stop"));
        QCOMPARE(background(btn), QColor(0, 255, 0));

        // Reading an edit box: at most 1023 bytes, whole characters.
        std::string two;
        for (int i = 0; i < 1000; i++)
            two += "あ";
        qobject_cast<QLineEdit *>(edit)->setText(FromSjis(two));
        std::vector<char> buffer(CON_TEXT_SIZE + 16, 'z');
        con(0, CON_GET_TEXT, {5, (intptr_t)buffer.data()});
        QCOMPARE(strlen(buffer.data()), size_t(1022));
        QCOMPARE(std::string(buffer.data()), two.substr(0, 1022));
        QCOMPARE(buffer[CON_TEXT_SIZE], 'z');
        con(0, CON_GET_TEXT, {99, (intptr_t)buffer.data()});
        QCOMPARE(buffer[0], '\0');

        // One wait at a time: a new one releases the pending one with -1.
        ButtonWait first, second;
        first.send(0);
        QVERIFY(c->WaitPending() && !first.released());
        second.send(0);
        QVERIFY(first.released());
        QCOMPARE(first.cell, -1);
        QTest::mouseClick(btn, Qt::LeftButton);
        QVERIFY(second.released());
        QCOMPARE(second.cell, 2);
        QCOMPARE(c->LastClick, 2);
        QTest::mouseClick(btn, Qt::LeftButton);  // no wait: only the beep
        QCOMPARE(second.cell, 2);

        // A stop of project 2 releases its wait though project 0 set up.
        ButtonWait other;
        other.send(2);
        c->ReleaseProjectWait(0);
        QVERIFY(!other.released());
        c->ReleaseProjectWait(2);
        QVERIFY(other.released());
        QCOMPARE(other.cell, -1);
        // Closing answers -1; the objects stay; a wait sent while closed
        // is released by the main window and never recorded.
        ButtonWait last;
        last.send(0);
        con(0, CON_CLOSE);
        QVERIFY(last.released());
        QCOMPARE(last.cell, -1);
        QCOMPARE(c->Tag, 0);
        QVERIFY(c->Objs[5].used);
        {
            ButtonWait late;
            late.send(0);
            QVERIFY(late.released());
            QVERIFY(!c->WaitPending());
        }
        con(0, CON_RESET);
        for (const TformConsole::Obj &o : c->Objs)
            QVERIFY(!o.used);
        QVERIFY(script.AllAnswered());
    }
};

QTEST_MAIN(DialogsTest)
#include "dialogs_test.moc"
