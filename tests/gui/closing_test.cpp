// Closing with changes in a started program: a run panel asks its test
// windows before it does anything, and the program's close asks every
// window that holds changes before anything ends. A Cancel keeps
// everything as it was; No asks once and closes. Each function runs in a
// process of its own (closing_test.functions).
#include "grid_cells.h"
#include "gui_test_util.h"
#include "panel_fixture.h"
#include "s_MEdit.h"
#include "s_aging.h"
#include "s_editor.h"
#include "s_info.h"
#include "s_main.h"
#include "s_panel.h"
#include "s_prconf.h"
#include "s_sche2.h"
#include "s_sche3.h"
#include "s_steptext.h"
#include "s_vedit.h"
#include "strgrid.h"
#include "tool_fixture.h"
#include "tvxcomm.h"
#include "tvxcore.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace guitest;

#define SCOMPARE(a, b) QCOMPARE(FromSjis(a), FromSjis(b))

namespace {

template <class W>
W *listedWindow() {
    for (int i = 0; i < TformInfo::kWindows; i++)
        if (W *x = dynamic_cast<W *>(formInfo->WindowAt(i)))
            return x;
    return nullptr;
}

// A project window that refuses its close, after it agreed to the
// program's (as one does whose program editor keeps its changes).
class RefusingPrjConf : public TformPrjConf {
public:
    bool refuse = true;
    void FormActivate() override { OpenOnce(); }

protected:
    void FormClose(TCloseAction &Action) override {
        if (refuse)
            Action = caNone;
        else
            ClosedNow();
    }
};

// The scenario window of the panel of project 0, opened as the user does
// and a step filled in; null when it did not open.
TformSendSche3 *changedScenario(TformPanel *p) {
    p->menuSeq2->trigger();
    WaitServing(20);
    TformSendSche3 *s = dynamic_cast<TformSendSche3 *>(formInfo->TestWindow(0, ToolKind::Scenario));
    if (!s)
        return nullptr;
    s->cbCmd->setCurrentIndex(scSend);
    DblClickCell(s->SG, 2, 1);
    return s->Doc->Modified ? s : nullptr;
}

}  // namespace

class ClosingTest : public QObject {
    Q_OBJECT
    PanelHome env_;

    std::string hostProject() { return env_.WriteProject("host", 0, kManualSendHost); }

private slots:
    void init() { env_.Init(); }
    void cleanup() { env_.Cleanup(); }

    // A run panel closed with a changed scenario, sequence or aging table
    // (by its frame, its "閉じる" item or close-all): the window's question
    // comes first, once, titled with its caption. Yes saves and both
    // close; Yes with the save dialog cancelled and Cancel keep the panel,
    // its project and the window with its rows (close-all ends there); No
    // closes both without a second question.
    void panelCloseAsksItsTestWindows() {
        DialogScript script;
        QVERIFY(env_.Start(script, PanelHome::LoopbackCommDef(FreePort())));
        const std::string prj = hostProject();

        struct Kind {
            const char *name;
            ToolKind kind;
            QAction *TformPanel::*item;
            std::function<void(TformPanel *, TformBase *)> change;
            std::function<TStringGrid *(TformBase *)> grid;
            const char *extension;
            std::string saved;  // the file Yes writes
        } kinds[] = {
            {"scenario", ToolKind::Scenario, &TformPanel::menuSeq2,
             [](TformPanel *, TformBase *w) {
                 TformSendSche3 *s = static_cast<TformSendSche3 *>(w);
                 s->cbCmd->setCurrentIndex(scSend);
                 DblClickCell(s->SG, 2, 1);
             },
             [](TformBase *w) { return static_cast<TformSendSche3 *>(w)->SG; }, ".SEQ", ",send,,@seq_rmsg2,\r\n"},
            {"sequence", ToolKind::Sequence, &TformPanel::menuManual2,
             [](TformPanel *, TformBase *w) {
                 QVERIFY(TypeIntoCell(static_cast<TformSendSche2 *>(w)->SG, 1, 1, "STATUS_REQ"));
             },
             [](TformBase *w) { return static_cast<TformSendSche2 *>(w)->SG; }, ".SCH", "STATUS_REQ,,,,,,,\r\n"},
            {"aging", ToolKind::Aging, &TformPanel::menuAging,
             [](TformPanel *p, TformBase *w) {
                 p->LB2->setCurrentRow(LineWith(p->LB2, "STATUS_REQ"));
                 p->LB2Click();
                 static_cast<TformAging *>(w)->StringGrid1DblClick(0, 1);
             },
             [](TformBase *w) { return static_cast<TformAging *>(w)->StringGrid1; }, ".tst",
             "STATUS_REQ,ON, 5,1000,1\r\n"},
        };
        enum Via { Frame, ExitItem, CloseAll };
        struct Case {
            int kind;
            const CloseAnswer &answer;
            Via via;
        };
        std::vector<Case> cases;
        for (int k = 0; k < 3; k++)
            for (const CloseAnswer &a : kCloseAnswers)
                cases.push_back({k, a, k == 1 ? ExitItem : Frame});
        cases.push_back({0, kCloseAnswers[3], CloseAll});  // cancel
        cases.push_back({2, kCloseAnswers[2], CloseAll});  // no

        int n = 0;
        for (const Case &c : cases) {
            const Kind &k = kinds[c.kind];
            const std::string what = std::string(k.name) + ", " + c.answer.name + ", via " + std::to_string(c.via);
            const std::string file = env_.home->File("case" + std::to_string(n++) + k.extension);
            QPointer<TformPanel> p = env_.OpenPanel(0, prj);
            QVERIFY2(p, what.c_str());
            (p->*k.item)->trigger();
            WaitServing(20);
            QPointer<TformBase> w = formInfo->TestWindow(0, k.kind);
            QVERIFY2(w, what.c_str());
            k.change(p, w);
            const std::vector<std::string> row = GridRow(k.grid(w), 1);
            QVERIFY2(row != GridRow(k.grid(w), 2), what.c_str());  // row 1 changed, row 2 still empty
            const std::string caption = w->Caption();

            const size_t seen = script.asked.size();
            script.Button(c.answer.button);
            if (c.answer.button == mrYes)
                script.File(DialogRequest::SaveFile, c.answer.saveChosen ? file : "");
            if (c.via == CloseAll)
                formMain->menuCloseAllClick();
            else if (c.via == ExitItem)
                p->menuExit->trigger();
            else
                p->close();
            QVERIFY2(WaitUntil([&] { return script.AllAnswered(); }, 5000), what.c_str());
            if (!c.answer.staysOpen)
                QVERIFY2(WaitUntil([&] { return !p && !w; }, 5000), what.c_str());
            WaitServing(20);
            // One question (and the save dialog after a Yes), titled with the window's caption.
            QCOMPARE(script.asked.size(), seen + (c.answer.button == mrYes ? 2 : 1));
            const DialogRequest &q = script.asked[seen];
            SCOMPARE(q.text, std::string(k.kind == ToolKind::Aging ? kAgingSaveQuestion : kSaveQuestion));
            SCOMPARE(q.caption, caption);
            QCOMPARE(q.buttons, (int)mbYesNoCancel);
            SCOMPARE(ReadFile(file), std::string(c.answer.saveChosen ? k.saved : ""));
            if (!c.answer.staysOpen) {
                QVERIFY2(prj_tab[0] == nullptr, what.c_str());
                continue;
            }
            // Panel, project and window as they were; close-all has ended.
            QVERIFY2(p && p->isVisible() && w && w->isVisible(), what.c_str());
            QVERIFY2(prj_tab[0] != nullptr, what.c_str());
            QCOMPARE(formInfo->TestWindow(0, k.kind), w.data());
            QCOMPARE(GridRow(k.grid(w), 1), row);
            QCOMPARE(formMain->CloseAllSlot, -1);
            QCOMPARE(p->CloseAfterStop, 0);
            // Asked again the next time, and No closes both.
            script.Button(mrNo);
            p->close();
            QVERIFY2(WaitUntil([&] { return !p && !w; }, 5000), what.c_str());
            QCOMPARE(script.asked.size(), seen + (c.answer.button == mrYes ? 3 : 2));
            QVERIFY(script.AllAnswered());
        }
    }

    // The program closed with a changed message file, text, variable set
    // or scenario table: the window's own question, titled with its
    // caption, before anything ends. Cancel keeps the program running
    // with every window, panel and channel as it was; then No closes the
    // program with that one question. Two changed windows: No for one and
    // Cancel for the other keeps both changed and both are asked again.
    void programCloseAsksEveryChangedWindow() {
        DialogScript script;
        // The message-file editor opened on a file and a message deleted;
        // hidden: then closed with Cancel, which hides it with its changes.
        auto openMessageFile = [&](bool hidden, std::string &question) -> TformBase * {
            const std::string file = env_.home->File("m.msg");
            WriteFile(file, Crlf(kPanelMessages));
            script.File(DialogRequest::OpenFile, file);
            formMain->menu_MsgEdit->trigger();
            TformMEdit *ed = listedWindow<TformMEdit>();
            if (!ed || ed->MsgCount != 4)
                return nullptr;
            ed->LB->setCurrentRow(1);
            script.Button(mrYes);
            ed->btnDelMsgClick();
            question = "ﾒｯｾｰｼﾞが変更されています。ﾌｧｲﾙに保存しますか？";
            if (hidden) {
                script.Button(mrCancel);
                ed->close();
                if (ed->isVisible() || listedWindow<TformMEdit>() != ed)
                    return nullptr;
            }
            return ed;
        };
        auto messageFileChanged = [](TformBase *w) {
            TformMEdit *ed = static_cast<TformMEdit *>(w);
            return ed->Modified == 1 && ed->MsgCount == 3;
        };
        struct Kind {
            const char *name;
            // Opens the window as the user does and changes it; the question it asks.
            std::function<TformBase *(TformPanel *, std::string &)> open;
            // It still shows the change.
            std::function<bool(TformBase *)> changed;
        } kinds[] = {
            {"message file",
             [&](TformPanel *, std::string &question) { return openMessageFile(false, question); },
             messageFileChanged},
            {"message file hidden by its Cancel",
             [&](TformPanel *, std::string &question) { return openMessageFile(true, question); },
             messageFileChanged},
            {"text",
             [&](TformPanel *, std::string &question) -> TformBase * {
                 const std::string file = env_.home->File("notes.txt");
                 WriteFile(file, "first\r\n");
                 script.File(DialogRequest::OpenFile, file);
                 formMain->menuEditor->trigger();
                 TformEditor *ed = listedWindow<TformEditor>();
                 if (!ed)
                     return nullptr;
                 QTest::keyClicks(ed->Editor, "typed");
                 question = "ﾌｧｲﾙが変更されています。 " + file + "　に保存しますか ?";
                 return ed;
             },
             [](TformBase *w) {
                 TformEditor *ed = static_cast<TformEditor *>(w);
                 return ed->Modified() && ed->Editor->toPlainText().contains("typed");
             }},
            {"variables",
             [&](TformPanel *, std::string &question) -> TformBase * {
                 formMain->menuVarEdit->trigger();
                 TformVEdit *v = formVEdit;
                 v->EDT_name->setText("@added");
                 v->CB_type->setCurrentIndex(API_get_data_type_id("INT32"));
                 v->EDT_size->setText("1");
                 v->EDT_value->setText("3");
                 v->BTN_setClick();
                 question = "変数定義が変更されています。ﾌｧｲﾙに保存しますか？";
                 return v;
             },
             [](TformBase *w) {
                 TformVEdit *v = static_cast<TformVEdit *>(w);
                 return v->Modified && LineWith(v->LB2, "@added") >= 0;
             }},
            {"scenario",
             [&](TformPanel *p, std::string &question) -> TformBase * {
                 question = kSaveQuestion;
                 return changedScenario(p);
             },
             [](TformBase *w) {
                 TformSendSche3 *s = static_cast<TformSendSche3 *>(w);
                 return s->Doc->Modified && s->SG->Cell(2, 1) == "send";
             }},
        };

        // The program with a host panel and channel 1 open; null when it
        // did not start.
        std::string project;
        auto start = [&]() -> TformPanel * {
            if (formMain)
                DestroyApplicationForms();
            if (!env_.Start(script, PanelHome::LoopbackCommDef(FreePort())) || TVX_Open(1) != TVX_OK)
                return nullptr;
            if (project.empty())
                project = hostProject();
            return env_.OpenPanel(0, project);
        };
        // The program closed, the questions answered in turn; the questions.
        // Each window is seen when it is asked about: the captions of those
        // asked about while hidden go to unseen.
        std::vector<std::string> unseen;
        auto closeProgram = [&](const std::vector<int> &buttons) {
            const size_t seen = script.asked.size();
            for (int b : buttons)
                script.Other(DialogRequest::Message, [&unseen, b](DialogRequest &r) {
                    r.result = b;
                    for (QWidget *t : QApplication::topLevelWidgets())
                        if (TformBase *f = qobject_cast<TformBase *>(t))
                            if (f->Caption() == r.caption && !f->isVisible())
                                unseen.push_back(r.caption);
                });
            formMain->close();
            WaitServing(20);
            return std::vector<DialogRequest>(script.asked.begin() + (long)seen, script.asked.end());
        };
        // As the application's quit does after the program's close: every
        // window left open closes, asking nothing again.
        auto quitClosesTheRest = [&] {
            const size_t seen = script.asked.size();
            QApplication::closeAllWindows();
            WaitServing(20);
            QCOMPARE(script.asked.size(), seen);
            for (QWidget *w : QApplication::topLevelWidgets())
                QVERIFY(!w->isVisible() || !dynamic_cast<TformBase *>(w));
        };
        auto stillRunning = [&](TformPanel *p, int channel) {
            return formMain->isVisible() && formMain->ShuttingDown == 0 && formMain->SeqFile1 != nullptr &&
                   formInfo->Panel(0) == p && p->isVisible() && prj_tab[0] != nullptr &&
                   TVX_GetStatus(1) == channel;
        };

        for (const Kind &k : kinds) {
            TformPanel *p = start();
            QVERIFY2(p, k.name);
            const int channel = TVX_GetStatus(1);
            QVERIFY(channel != -1);
            std::string question;
            QPointer<TformBase> w = k.open(p, question);
            QVERIFY2(w && k.changed(w), k.name);
            QVERIFY2(script.AllAnswered(), k.name);

            std::vector<DialogRequest> asked = closeProgram({mrCancel});
            QVERIFY2(unseen.empty(), k.name);
            QCOMPARE(asked.size(), (size_t)1);
            SCOMPARE(asked[0].text, question);
            SCOMPARE(asked[0].caption, w->Caption());
            QCOMPARE(asked[0].buttons, (int)mbYesNoCancel);
            QVERIFY2(stillRunning(p, channel), k.name);
            QVERIFY2(w && w->isVisible() && k.changed(w), k.name);

            asked = closeProgram({mrNo});
            QVERIFY2(script.AllAnswered(), k.name);
            QCOMPARE(asked.size(), (size_t)1);
            SCOMPARE(asked[0].text, question);
            QVERIFY2(!formMain->isVisible() && formMain->ShuttingDown == 1, k.name);
            QVERIFY2(WaitUntil([] { return formInfo->PanelCount() == 0; }, 5000), k.name);
            QCOMPARE(TVX_GetStatus(1), -1);
            quitClosesTheRest();
        }

        // Two changed windows: No for the first asked and Cancel for the
        // other keeps both changed; both are asked again, No and No.
        TformPanel *p = start();
        QVERIFY(p);
        const int channel = TVX_GetStatus(1);
        std::string q1, q2;
        const Kind &textKind = kinds[2], &tableKind = kinds[4];
        QPointer<TformBase> text = textKind.open(p, q1), table = tableKind.open(p, q2);
        QVERIFY(text && table && textKind.changed(text) && tableKind.changed(table));
        std::vector<std::string> captions = {text->Caption(), table->Caption()};
        std::sort(captions.begin(), captions.end());
        auto askedCaptions = [](const std::vector<DialogRequest> &asked) {
            std::vector<std::string> out;
            for (const DialogRequest &r : asked)
                out.push_back(r.caption);
            std::sort(out.begin(), out.end());
            return out;
        };
        std::vector<DialogRequest> asked = closeProgram({mrNo, mrCancel});
        QVERIFY(script.AllAnswered());
        QCOMPARE(askedCaptions(asked), captions);
        QVERIFY(stillRunning(p, channel));
        QVERIFY(text && table && textKind.changed(text) && tableKind.changed(table));
        asked = closeProgram({mrNo, mrNo});
        QVERIFY(script.AllAnswered());
        QCOMPARE(askedCaptions(asked), captions);
        QVERIFY(!formMain->isVisible() && formMain->ShuttingDown == 1);
        quitClosesTheRest();

        // The project window refuses after every window agreed: the program
        // runs on and the round has ended, so the window that agreed asks
        // again at its next close.
        p = start();
        QVERIFY(p);
        delete formPrjConf;
        RefusingPrjConf *conf = MakeForm<RefusingPrjConf>();
        formPrjConf = conf;
        conf->show();
        QCOMPARE(conf->Tag, 1);
        text = textKind.open(p, q1);
        QVERIFY(text && textKind.changed(text));
        asked = closeProgram({mrNo});
        QVERIFY(script.AllAnswered());
        QCOMPARE(asked.size(), (size_t)1);
        SCOMPARE(asked[0].caption, text->Caption());
        QVERIFY(stillRunning(p, TVX_GetStatus(1)));
        QVERIFY(conf->isVisible());
        script.Button(mrCancel);
        const size_t seen = script.asked.size();
        text->close();
        QVERIFY(script.AllAnswered());
        QCOMPARE(script.asked.size(), seen + 1);
        SCOMPARE(script.asked[seen].text, q1);
        QVERIFY(text && text->isVisible() && textKind.changed(text));
        conf->refuse = false;
        asked = closeProgram({mrNo});
        QCOMPARE(asked.size(), (size_t)1);
        QVERIFY(!formMain->isVisible() && formMain->ShuttingDown == 1);
        QVERIFY(unseen.empty());
        quitClosesTheRest();
    }

    // Close-all on a running project whose scenario window holds changes:
    // the question comes while the project still runs. Cancel keeps the
    // project running (it still sends), its panels and window, and ends
    // the close-all; No stops it and closes both, and close-all goes on.
    void closeAllAsksBeforeItStops() {
        DialogScript script;
        QVERIFY(env_.Start(script, PanelHome::LoopbackCommDef(FreePort())));
        QPointer<TformPanel> host = env_.OpenPanel(0, hostProject());
        QPointer<TformPanel> equip = env_.OpenPanel(1, env_.WriteProject("equip", 1, kOnLineEquip));
        QVERIFY(host && equip);
        QPointer<TformSendSche3> w = changedScenario(host);
        QVERIFY(w);
        const std::string caption = w->Caption();
        host->menuRunClick();
        equip->menuRunClick();
        QVERIFY(WaitUntil([&] { return HasLine(host->LB1, "       <-1- S1F2"); }, 15000));

        std::string state_asked;
        auto closeAll = [&](int button) {
            const size_t seen = script.asked.size();
            state_asked.clear();
            script.Other(DialogRequest::Message, [&, button](DialogRequest &r) {
                state_asked = host ? host->StateText() : "";
                r.result = button;
            });
            formMain->menuCloseAllClick();
            return seen;
        };

        size_t seen = closeAll(mrCancel);
        WaitServing(400);  // past the panel's close delay
        QVERIFY(script.AllAnswered());
        QCOMPARE(script.asked.size(), seen + 1);
        SCOMPARE(script.asked[seen].text, std::string(kSaveQuestion));
        SCOMPARE(script.asked[seen].caption, caption);
        SCOMPARE(state_asked, std::string(" 実行中 "));
        QVERIFY(host && host->isVisible() && host->BTN_stop->isEnabled() && host->StopPending == 0);
        SCOMPARE(host->StateText(), std::string(" 実行中 "));
        QVERIFY(equip && equip->isVisible() && equip->BTN_stop->isEnabled());
        QVERIFY(w && w->isVisible() && w->Doc->Modified);
        QCOMPARE(formMain->CloseAllSlot, -1);
        QCOMPARE(host->CloseAfterStop, 0);
        // It still sends what the operator picks.
        QVERIFY(WaitUntil([&] { return host->PendingSend != nullptr && host->BTN_send->isEnabled(); }, 5000));
        host->LB2->setCurrentRow(1);
        host->BTN_send->click();
        QVERIFY(WaitUntil([&] { return HasLine(equip->LB1, "       <-2- S1F3"); }, 5000));

        seen = closeAll(mrNo);
        QVERIFY(WaitUntil([&] { return !host && !w && !equip; }, 20000));
        QVERIFY(script.AllAnswered());
        QCOMPARE(script.asked.size(), seen + 1);
        SCOMPARE(script.asked[seen].caption, caption);
        SCOMPARE(state_asked, std::string(" 実行中 "));
        QVERIFY(prj_tab[0] == nullptr && prj_tab[1] == nullptr);
        QVERIFY(WaitUntil([] { return formMain->CloseAllSlot == -1; }, 3000));
    }

    // A project slow to stop (its unit in DELAY 99 loops: each delay about
    // a second that no stop interrupts) closed with a changed scenario
    // window, by close-all or the program's close, No answered: the window
    // closes at once, while the project still runs, so nothing changed
    // after the answer can be given up by it; the panel closes once the
    // project has ended, asking nothing more.
    void agreedWindowsCloseWhileTheProjectStops() {
        DialogScript script;
        std::string project;
        for (bool closeAll : {false, true}) {
            const char *what = closeAll ? "close-all" : "program close";
            if (formMain)
                DestroyApplicationForms();
            QVERIFY2(env_.Start(script, PanelHome::LoopbackCommDef(FreePort())), what);
            if (project.empty())
                project = env_.WriteProject("slow", 0, "DEF_PU  main, \"slow\", @error\nLABEL l\nDELAY 99\nGOTO l\n");
            QPointer<TformPanel> p = env_.OpenPanel(0, project);
            QVERIFY2(p, what);
            QPointer<TformSendSche3> w = changedScenario(p);
            QVERIFY2(w, what);
            const std::string caption = w->Caption();
            p->menuRunClick();
            QVERIFY2(WaitUntil([&] { return XAPI_get_PU_thid(0, 0) != 0; }, 5000), what);
            // Whether the project still ran or stopped when the window closed.
            bool closed = false, running = false;
            QObject::connect(w.data(), &TformBase::Closed, w.data(), [&] {
                closed = true;
                running = p && (p->BTN_stop->isEnabled() || p->StopPending != 0) && prj_tab[0] != nullptr;
            });

            const size_t seen = script.asked.size();
            if (closeAll) {
                script.Button(mrNo);
                formMain->menuCloseAllClick();
                // Closed before anything has waited for the project.
                QVERIFY2(closed && (!w || !w->isVisible()), what);
            } else {
                script.Button(mrYes);  // running projects: end anyway
                script.Button(mrNo);
                formMain->close();
            }
            QVERIFY2(script.AllAnswered(), what);
            QVERIFY2(closed && running, what);
            QVERIFY2(WaitUntil([&] { return !p && !w; }, 10000), what);
            QVERIFY2(prj_tab[0] == nullptr, what);
            const size_t questions = closeAll ? 1 : 2;
            QCOMPARE(script.asked.size(), seen + questions);
            SCOMPARE(script.asked.back().text, std::string(kSaveQuestion));
            SCOMPARE(script.asked.back().caption, caption);
            if (closeAll)
                QVERIFY(WaitUntil([] { return formMain->CloseAllSlot == -1; }, 3000));
            else
                QVERIFY(!formMain->isVisible() && formMain->ShuttingDown == 1);
        }
    }

    // The message-file editor closed by its frame while its own save
    // question is up ("開く" asked it): the close waits for the answer, so
    // the window neither hides under its box nor closes; the answer
    // decides. Cancel keeps the window with its changes; No goes on to the
    // open dialog (cancelled here) with the window still open. The file
    // keeps its bytes.
    void askedWindowClosedWhileItsQuestionIsUp() {
        DialogScript script;
        QVERIFY(env_.Start(script, PanelHome::LoopbackCommDef(FreePort())));
        const std::string file = env_.home->File("m.msg");
        WriteFile(file, Crlf(kPanelMessages));
        script.File(DialogRequest::OpenFile, file);
        formMain->menu_MsgEdit->trigger();
        QPointer<TformMEdit> ed = listedWindow<TformMEdit>();
        QVERIFY(ed && ed->MsgCount == 4);
        ed->LB->setCurrentRow(1);
        script.Button(mrYes);
        ed->btnDelMsgClick();
        QVERIFY(ed->Modified == 1 && ed->MsgCount == 3);

        for (int answer : {mrCancel, mrNo}) {
            const char *what = answer == mrCancel ? "cancel" : "no";
            bool shownWhileAsked = false;
            script.Other(DialogRequest::Message, [&, answer](DialogRequest &r) {
                if (ed)
                    ed->close();
                WaitServing(20);
                shownWhileAsked = ed && ed->isVisible() && ed->Tag == 1;
                r.result = answer;
            });
            if (answer == mrNo)
                script.File(DialogRequest::OpenFile, "");
            const size_t seen = script.asked.size();
            ed->BTN_openClick();
            QVERIFY2(script.AllAnswered(), what);
            QCOMPARE(script.asked.size(), seen + (answer == mrNo ? 2 : 1));
            SCOMPARE(script.asked[seen].text, std::string("ﾒｯｾｰｼﾞが変更されています。ﾌｧｲﾙに保存しますか？"));
            QVERIFY2(shownWhileAsked, what);
            WaitServing(20);
            QVERIFY2(ed && ed->isVisible() && ed->Tag == 1, what);
            QVERIFY2(ed->Modified == 1 && ed->MsgCount == 3, what);
            SCOMPARE(ReadFile(file), Crlf(kPanelMessages));
        }
    }

    // The program's close asks about a run panel's changed scenario window
    // and, while that question is up, the panel's close timer fires (a
    // close-all on a project slow to stop): the panel neither asks the
    // window again nor closes it, and the one answer decides. No: the
    // program ends with both closed; Cancel: everything stays.
    void panelClosedWhileItsWindowIsAsked() {
        DialogScript script;
        const struct {
            const char *name;
            int button;
            bool ends;
        } cases[] = {{"no", mrNo, true}, {"cancel", mrCancel, false}};
        std::string project;
        for (const auto &c : cases) {
            if (formMain)
                DestroyApplicationForms();
            QVERIFY(env_.Start(script, PanelHome::LoopbackCommDef(FreePort())));
            if (project.empty())
                project = hostProject();
            QPointer<TformPanel> p = env_.OpenPanel(0, project);
            QVERIFY2(p, c.name);
            QPointer<TformSendSche3> w = changedScenario(p);
            QVERIFY2(w, c.name);
            const std::string caption = w->Caption();
            bool timer_fired = false;
            script.Other(DialogRequest::Message, [&](DialogRequest &r) {
                r.result = c.button;
                if (!p)
                    return;
                p->CloseAfterStop = 1;
                p->Timer2->start(1);
                timer_fired = WaitUntil([&] { return !p || !p->Timer2->isActive(); }, 3000);
                WaitServing(50);
            });
            const size_t seen = script.asked.size();
            formMain->close();
            WaitServing(50);
            QVERIFY2(timer_fired, c.name);
            QVERIFY2(script.AllAnswered(), c.name);
            QCOMPARE(script.asked.size(), seen + 1);
            SCOMPARE(script.asked[seen].caption, caption);
            if (c.ends) {
                QVERIFY2(WaitUntil([&] { return !p && !w; }, 5000), c.name);
                QVERIFY2(!formMain->isVisible() && formMain->ShuttingDown == 1, c.name);
                QApplication::closeAllWindows();
                WaitServing(20);
                QCOMPARE(script.asked.size(), seen + 1);
                continue;
            }
            QVERIFY2(p && p->isVisible() && w && w->isVisible() && w->Doc->Modified, c.name);
            QVERIFY2(formMain->isVisible() && formMain->ShuttingDown == 0, c.name);
            QCOMPARE(p->CloseAfterStop, 0);
            QVERIFY(prj_tab[0] != nullptr);
        }
    }
};

QTEST_MAIN(ClosingTest)
#include "closing_test.moc"
