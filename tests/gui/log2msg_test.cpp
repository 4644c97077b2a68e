// The log-to-message dialog in the running program: what its activation
// fills in (and what it keeps when the window manager hands the activation
// back after the dialog's own boxes), the checks before a conversion, the
// choice words it leaves for the main window, and, end to end, two of our
// channels exchanging every item type over loopback, the dialog converting
// the host channel's log and the compiled result holding the bytes sent.
// Each test function runs in a process of its own (log2msg_test.functions).
#include "link_messages.h"
#include "program_fixture.h"
#include "../support/secs2_items.h"
#include "s_lib.h"
#include "s_log.h"
#include "s_log2msg.h"
#include "s_info.h"
#include "s_panel.h"
#include "s_start.h"
#include "size_limit.h"
#include "tvxcomm.h"
#include "tvxcore.h"
#include "tvxplat.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <map>
#include <unistd.h>

using namespace guitest;
using secs2_items::bytes;

namespace {

void closeEasyMenu(TformBase *form) { form->close(); }

std::string text(QLineEdit *e) { return ToSjis(e->text()); }
std::string text(QLabel *l) { return ToSjis(l->text()); }

// What the window manager does around a box of the dialog: it takes the
// activation away and gives it back.
void deactivate(QWidget *w) {
    QEvent e(QEvent::WindowDeactivate);
    QApplication::sendEvent(w, &e);
}
void activate(QWidget *w) {
    QEvent e(QEvent::WindowActivate);
    QApplication::sendEvent(w, &e);
}

}  // namespace

class Log2MsgTest : public QObject {
    Q_OBJECT
    ScratchDir *home_ = nullptr;

    // Start-up; shipped: the definition files and program templates that
    // ship, so that projects can be generated.
    void startUp(DialogScript &script, const std::vector<std::string> &args = {}, bool shipped = false) {
        CreateProgramForms(*home_, args);
        if (shipped)
            UseShippedHome(*home_);
        script.Form(closeEasyMenu);
        QVERIFY(StartProgram());
        QCOMPARE(formMain->StartupFailed, 0);
    }

    // The dialog as it looks: the screen under X (frame included), else the
    // window drawn by itself.
    void saveScreenshot(QWidget *f) {
        QDir().mkpath(TVX_BUILD_DIR "/screenshots");
        QPixmap shot;
        if (QGuiApplication::platformName() == "xcb") {
            QVERIFY(QTest::qWaitForWindowExposed(f));
            QTest::qWait(500);
            QRect r = f->frameGeometry();
            shot = f->screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height());
        } else {
            shot = f->grab();
        }
        QVERIFY(shot.save(TVX_BUILD_DIR "/screenshots/log2msg.png"));
    }

    // Shows the dialog from the main window's menu item; drive runs inside.
    void showDialog(DialogScript &script, std::function<void(TformLog2Msg *)> drive) {
        script.Form([drive](TformBase *f) { drive(static_cast<TformLog2Msg *>(f)); });
        formMain->menuLogMsg->trigger();
    }

private slots:
    void init() {
        home_ = new ScratchDir;
        BridgeInstall();
    }
    void cleanup() { EndProgram(home_); }

    // Every showing takes the log window's current log as the source and
    // forgets the last outcome; the components carry the form's texts.
    void activationFillsFromTheLogWindow() {
        DialogScript script;
        startUp(script);
        QVERIFY(formMain->menuLogMsg->isEnabled());
        bool shown = false;
        showDialog(script, [&](TformLog2Msg *f) {
            shown = true;
            QCOMPARE(f->Caption(), std::string("通信ﾛｸﾞﾌｧｲﾙからﾒｯｾｰｼﾞﾌｧｲﾙを作成する"));
            QCOMPARE(f->size(), QSize(371, 391));
            QCOMPARE(text(f->edtSrc), home_->File(formLog->LogFileName()));
            QCOMPARE(text(f->edtDst), home_->File("talvex.msg"));
            QCOMPARE(f->cbSide->count(), 2);
            QCOMPARE(ToSjis(f->cbSide->itemText(1)), std::string("装置"));
            QCOMPARE(ToSjis(f->cbName->itemText(0)), std::string("付けない。"));
            QCOMPARE(f->cbSide->currentIndex(), 0);
            QCOMPARE(f->cbName->currentIndex(), 0);
            QCOMPARE(ToSjis(f->btnEdit->title()), std::string("　引き続きの操作"));
            QStringList memo = f->memoC->toPlainText().split("\n");
            QCOMPARE(memo.size(), 10);
            QCOMPARE(ToSjis(memo[7]), std::string("　　　　 「ﾒｯｾｰｼﾞﾌｧｲﾙを自動作成し、実行する」　"));
            QCOMPARE(formStart->Choice, -1);
            saveScreenshot(f);
            f->labResult->setText("old");
            f->edtSrc->setText("x.log");
            f->btnCancelClick();
        });
        QVERIFY(shown);
        QCOMPARE(formStart->Choice, -1);
        // Opening a project elsewhere moves the current folder; the log
        // stays the home folder's.
        QVERIFY(QDir(QString::fromStdString(home_->Path())).mkdir("prj"));
        QDir::setCurrent(QString::fromStdString(home_->File("prj")));
        showDialog(script, [&](TformLog2Msg *f) {
            QCOMPARE(text(f->edtSrc), home_->File("talvex.log"));
            QCOMPARE(text(f->labResult), std::string());
            f->btnGoClick();
            QCOMPARE(text(f->labResult), "OK : " + home_->File("talvex.msg") + " created");
            f->close();
        });
        QVERIFY(script.AllAnswered());
    }

    // The activation that follows the dialog's own file dialog or box keeps
    // what the user chose there; one from another window fills in anew.
    void ownDialogsKeepTheChosenPaths() {
        DialogScript script;
        startUp(script);
        const std::string picked = home_->File("picked.log");
        showDialog(script, [&](TformLog2Msg *f) {
            script.Other(DialogRequest::OpenFile, [&](DialogRequest &r) {
                QCOMPARE(r.caption, std::string("ログファイルを開きます。"));
                QCOMPARE(r.filter, std::string("Log Files(*.log)|*.LOG|All Files(*.*)|*.*"));
                QCOMPARE(r.initial, home_->File("talvex.log"));
                deactivate(f);
                r.result = mrOk;
                r.path = picked;
            });
            f->btnRefClick();
            activate(f);
            QCOMPARE(text(f->edtSrc), picked);
            QCOMPARE(text(f->edtDst), home_->File("picked.msg"));

            script.Other(DialogRequest::SaveFile, [&](DialogRequest &r) {
                QCOMPARE(r.caption, std::string("保存メッセージ名を指定します。"));
                QCOMPARE(r.filter, std::string("Log Files(*.msg)|*.MSG|All Files(*.*)|*.*"));
                QCOMPARE(r.initial, home_->File("picked.msg"));
                deactivate(f);
                r.result = mrOk;
                r.path = home_->File("out.msg");
            });
            f->btnRef2Click();
            activate(f);
            QCOMPARE(text(f->edtDst), home_->File("out.msg"));

            // A box of its own: the source is missing.
            script.Other(DialogRequest::Message, [&](DialogRequest &r) {
                QCOMPARE(r.text, picked + " ﾌｧｲﾙが見つかりません。");
                deactivate(f);
                r.result = mrOk;
            });
            f->btnGoClick();
            activate(f);
            QCOMPARE(text(f->edtSrc), picked);

            // Another window took the activation: a new showing.
            deactivate(f);
            activate(formMain);
            deactivate(formMain);
            activate(f);
            QCOMPARE(text(f->edtSrc), home_->File("talvex.log"));
            QCOMPARE(text(f->edtDst), home_->File("talvex.msg"));
            f->close();
        });
        QVERIFY(script.AllAnswered());

        // Names without a folder start in the last-used folder (line 1 of
        // the history files), not in the dialog folder.
        const std::string last = home_->File("last");
        WriteFile(home_->File("edt_hist.his"), last + "\r\n");
        formMain->LoadEditHistory();
        QVERIFY(formMain->DialogDir != last);
        showDialog(script, [&](TformLog2Msg *f) {
            f->edtSrc->setText("x.log");
            f->edtDst->setText("y.msg");
            script.File(DialogRequest::OpenFile, "");
            f->btnRefClick();
            QCOMPARE(script.asked.back().initial, last + "/x.log");
            script.File(DialogRequest::SaveFile, "");
            f->btnRef2Click();
            QCOMPARE(script.asked.back().initial, last + "/y.msg");
            f->close();
        });
        QVERIFY(script.AllAnswered());
    }

    // The checks of "実行", in their order, and the outcome line.
    void goChecksBeforeConverting() {
        DialogScript script;
        startUp(script);
        const std::string log = home_->File("a.log");
        const std::string record = "12.13 01:02:03.45 CH-1 送 S1F1    len=0010 sessionID=0001 W  sybt=00000001\r\n";
        WriteFile(log, record);
        showDialog(script, [&](TformLog2Msg *f) {
            auto go = [f](const std::string &src, const std::string &dst) {
                f->edtSrc->setText(FromSjis(src));
                f->edtDst->setText(FromSjis(dst));
                f->btnGoClick();
            };
            script.Button(mrOk);
            go("  ", "x.msg");
            QCOMPARE(script.Messages().back(), std::string("ﾛｸﾞﾌｧｲﾙ名を設定してください。"));

            // An empty output name: the source's name with ".msg".
            go(" " + log + " ", "");
            QCOMPARE(text(f->labResult), "OK : " + home_->File("a.msg") + " created");
            QVERIFY(ReadFile(home_->File("a.msg")).find("S1F1  S1F1 W\r\n") != std::string::npos);

            // The output is the source, by another case or another name:
            // refused before the overwrite question, the log kept.
            QVERIFY(QFile::link(QString::fromStdString(log), QString::fromStdString(home_->File("b.log"))));
            for (const std::string &same : {home_->File("A.LOG"), home_->Path() + "/sub/../a.log", home_->File("b.log")}) {
                script.Button(mrOk);
                go(log, same);
                QVERIFY2(script.Messages().back().find("は元になるﾛｸﾞﾌｧｲﾙと同じです。") != std::string::npos, same.c_str());
                QCOMPARE(ReadFile(log), record);
                QCOMPARE(text(f->labResult), std::string());
            }

            // An existing output: No changes nothing, Yes converts anew.
            WriteFile(home_->File("a.msg"), "keep");
            script.Button(mrNo);
            go(log, home_->File("a.msg"));
            QCOMPARE(script.Messages().back(),
                     "既にﾌｧｲﾙ " + home_->File("a.msg") + " が存在します。\n上書きしてもかまいませんか ?");
            QCOMPARE(ReadFile(home_->File("a.msg")), std::string("keep"));
            QCOMPARE(text(f->labResult), std::string());
            script.Button(mrYes);
            go(log, home_->File("a.msg"));
            QCOMPARE(text(f->labResult), "OK : " + home_->File("a.msg") + " created");
            const std::string converted = ReadFile(home_->File("a.msg"));
            QVERIFY(converted != "keep");

            // Yes, and the disk fills part-way: the old file stays whole and
            // the line says the output was not written.
            script.Button(mrYes);
            {
                FileSizeLimit full(8);
                go(log, home_->File("a.msg"));
            }
            QCOMPARE(text(f->labResult), "NG : " + home_->File("a.msg") + " not written");
            QCOMPARE(ReadFile(home_->File("a.msg")), converted);
            QVERIFY(!QFile::exists(QString::fromStdString(home_->File("a.msg.$$$"))));

            // An output that cannot be deleted.
            QVERIFY(QDir(QString::fromStdString(home_->Path())).mkdir("d.msg"));
            script.Button(mrYes);
            script.Button(mrOk);
            go(log, home_->File("d.msg"));
            QCOMPARE(script.Messages().back(), std::string("上書きすることができません。"));

            // A source the converter cannot read.
            QVERIFY(QDir(QString::fromStdString(home_->Path())).mkdir("e.log"));
            go(home_->File("e.log"), home_->File("e.msg"));
            QCOMPARE(text(f->labResult), "NG : " + home_->File("e.log") + " not found");
            QVERIFY(!QFile::exists(QString::fromStdString(home_->File("e.msg"))));
            f->close();
        });
        QVERIFY(script.AllAnswered());
    }

    // In a folder with a Japanese name (UTF-8 on the disk): the log is read
    // and the message file written there under its own name, first and
    // over itself, and nothing else is left beside them.
    void convertsInAJapaneseFolder() {
        DialogScript script;
        startUp(script);
        const std::string dir = home_->Path() + "/ドキュメント";
        const std::string disk = DiskName(dir);
        QVERIFY(QDir().mkpath(QString::fromUtf8(disk.c_str())));
        const std::string log = dir + "/通信.log", msg = dir + "/通信.msg";
        WriteFile(DiskName(log),
                  "12.13 01:02:03.45 CH-1 送 S1F1    len=0010 sessionID=0001 W  sybt=00000001\r\n");
        showDialog(script, [&](TformLog2Msg *f) {
            f->edtSrc->setText(FromSjis(log));
            f->edtDst->setText(FromSjis(msg));
            f->btnGoClick();
            QCOMPARE(text(f->labResult), "OK : " + msg + " created");
            script.Button(mrYes);
            f->btnGoClick();
            QCOMPARE(text(f->labResult), "OK : " + msg + " created");
            f->close();
        });
        QVERIFY(script.AllAnswered());
        QVERIFY(ReadFile(DiskName(msg)).find("S1F1  S1F1 W\r\n") != std::string::npos);
        QCOMPARE(QDir(QString::fromUtf8(disk.c_str())).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                                 QDir::NoDotAndDotDot),
                 QStringList({QString::fromUtf16(u"通信.log"), QString::fromUtf16(u"通信.msg")}));
    }

    // "今 編集する" and "今 実行する" leave their choice words; the main window
    // runs the automatic creation for 7; closing by the frame asks nothing.
    void choiceWordsReachTheMainWindow() {
        DialogScript script;
        startUp(script);
        // "今 編集する": the message-file editor's open dialog follows (cancelled).
        script.Form([](TformBase *f) { static_cast<TformLog2Msg *>(f)->BitBtn1Click(); });
        script.File(DialogRequest::OpenFile, "");
        formMain->menuLogMsg->trigger();
        QCOMPARE(formStart->Choice, 4);
        QCOMPARE(script.asked.back().caption, std::string("メッセージファイルを開く"));
        formMain->ProjectNamesDialog = [](int, TNewProjectNames &) { return false; };
        size_t seen = script.asked.size();
        script.Form([](TformBase *f) { static_cast<TformLog2Msg *>(f)->edtRunClick(); });
        script.File(DialogRequest::OpenFile, "");  // the creation's message file: cancelled
        formMain->menuLogMsg->trigger();
        QCOMPARE(formStart->Choice, 7);
        QCOMPARE(script.asked.size(), seen + 2);
        QCOMPARE(script.asked.back().caption, std::string("通信メッセージファイル名を選択してください。"));
        showDialog(script, [](TformLog2Msg *f) { f->close(); });
        QCOMPARE(formStart->Choice, -1);
        // The easy menu's item 14 opens the dialog too.
        bool shown = false;
        script.Form([&](TformBase *f) {
            shown = f == formLog2Msg;
            f->close();
        });
        formMain->RunEasyMenuChoice(14);
        QVERIFY(shown);
        QVERIFY(script.AllAnswered());
    }

    // End to end: the host (channel 2, active) and the equipment (channel 1,
    // passive) exchange every item type over loopback; the dialog converts
    // the host channel's log; the compiled file holds the bytes sent.
    void liveExchangeConvertsToTheBytesSent() {
        const uint16_t port = FreePort();
        const std::string chan =
            "  SESSION = SS\r\n  PORT = " + std::to_string(port) +
            "\r\n  DVID = 0001\r\n  T3 = 10\r\n  T5 = 1\r\n  T6 = 5\r\n  T7 = 10\r\n  T8 = 5\r\n";
        WriteFile(home_->File("live.def"), "MAX_LENGTH = x20000\r\nCH_LOG = ON\r\n"
                                           "START = 1\r\n  HSMS = PASSIVE\r\n" + chan + "END\r\n"
                                           "START = 2\r\n  HSMS = ACTIVE\r\n  SVRNAME = 127.0.0.1\r\n" + chan +
                                           "END\r\n");
        DialogScript script;
        startUp(script, {"live.def"}, true);
        for (int ch : {1, 2}) {
            TVX_set_setting_flag(ch, SF_TRAFFIC_LOG, 1);
            QCOMPARE(TVX_Open(ch), 0);
        }
        QVERIFY(WaitUntil([] { return TVX_ck_ch_state(1) == 0 && TVX_ck_ch_state(2) == 0; }, 10000));

        // Primary from one side, its reply from the other: what each side
        // sent, by stream and function.
        std::map<std::string, bytes> sent;
        auto exchange = [&](int from, int stream, int function, const bytes &body, const bytes &reply_body) {
            const int to = 3 - from;
            bytes primary = LinkMessage(stream, function, true, body);
            QCOMPARE(TVX_Send(from, primary.data(), (int)primary.size(), nullptr), 0);
            bytes got = LinkReceive(to);
            QCOMPARE(bytes(got.begin() + 10, got.end()), body);
            bytes reply = LinkMessage(stream, function + 1, false, reply_body, &got[6]);
            QCOMPARE(TVX_Send(to, reply.data(), (int)reply.size(), nullptr), 0);
            bytes back = LinkReceive(from);
            QCOMPARE(bytes(back.begin() + 10, back.end()), reply_body);
            sent["S" + std::to_string(stream) + "F" + std::to_string(function)] = body;
            sent["S" + std::to_string(stream) + "F" + std::to_string(function + 1)] = reply_body;
        };
        using namespace secs2_items;
        exchange(2, 6, 11, every_type_body(), data_item(0x20, {0}));
        exchange(1, 5, 1, list({data_item(0x20, {0x81}), numbers<uint32_t>(0xB0, {7}), text(0x40, "ALARM 7")}),
                 data_item(0x20, {0}));
        exchange(2, 1, 1, {}, list({text(0x40, "MDLN"), text(0x40, "1.0")}));
        QVERIFY(QTest::currentTestFailed() == false);
        const std::string log = home_->File("ch2_log.log");
        QVERIFY(WaitUntil([&] { return ReadFile(log).find("S1F2 ") != std::string::npos; }, 5000));
        QVERIFY(WaitUntil([&] { return ReadFile(home_->File("talvex.log")).find("CH-1 送 S1F2 ") != std::string::npos; }, 5000));

        const std::string msg = home_->File("ch2_log.msg");
        showDialog(script, [&](TformLog2Msg *f) {
            script.File(DialogRequest::OpenFile, log);
            f->btnRefClick();
            QCOMPARE(text(f->edtDst), msg);
            f->cbSide->setCurrentIndex(0);
            f->cbName->setCurrentIndex(1);
            f->btnGoClick();
            QCOMPARE(text(f->labResult), "OK : " + msg + " created");
            // The processing log, both channels' traffic among the other
            // lines, converts into a file that compiles cleanly too.
            f->edtSrc->setText("talvex.log");
            f->edtDst->setText("proc.msg");
            f->btnGoClick();
            QCOMPARE(text(f->labResult), std::string("OK : proc.msg created"));
            f->btnCancelClick();
        });
        QVERIFY(script.AllAnswered());
        QCOMPARE(API_dll_mmain("proc.msg", 0), 0);
        // Both channels' S6F11: the host's own and, as the equipment got it, one with E.
        const std::string proc = ReadFile(home_->File("proc.msg"));
        QVERIFY(proc.find("  S6F11 W E\r\n") != std::string::npos);
        QVERIFY(proc.find("  S6F11 W\r\n") != std::string::npos);

        // The host's log: what the host sent has no E, what it received has.
        QCOMPARE(API_dll_mmain(msg.c_str(), 0), 0);
        const int prj = 11;
        QVERIFY(API_allocate_prj_blk(prj) != nullptr);
        QCOMPARE(API_load_secs_msg(prj, msg.c_str(), 0), 0);
        const std::map<std::string, int> e_bits = {{"S6F11", 0}, {"S6F12", 0x80}, {"S5F1", 0x80},
                                                   {"S5F2", 0},  {"S1F1", 0},     {"S1F2", 0x80}};
        for (const auto &m : sent) {
            int id = API_src_smsg_id(prj, 0, m.first.c_str());
            QVERIFY2(id >= 0, m.first.c_str());
            unsigned char *def = nullptr;
            int len = 0;
            char name[80];
            QCOMPARE(API_get_a_msg(prj, id, name, &def, &len), 0);
            QCOMPARE(bytes(def + 10, def + len), m.second);
            QCOMPARE((int)get_smsg_info_ptr_by_ix(prj, 0, API_src_smsg_ix(prj, 0, m.first.c_str()))->e_bit,
                     e_bits.at(m.first));
        }
        QCOMPARE(API_src_smsg_id(prj, 0, "S6F11_2"), -1);
        API_free_project(prj);

        // "今 実行する": a project made from the file runs as the equipment
        // on channel 1 and answers the host with the bodies it once sent.
        TVX_Close(1);
        QVERIFY(WaitUntil([] { return TVX_ck_ch_state(2) != 0; }, 5000));
        formMain->ProjectNamesDialog = [](int kind, TNewProjectNames &n) {
            n.Project = "fromlog";
            n.Side = 1;
            n.Target = 1;
            n.Channel = 1;
            n.RunNow = 1;
            n.ReportName = 2;
            n.ChannelQuery = 1;
            return kind == 0;
        };
        showDialog(script, [&](TformLog2Msg *f) {
            script.File(DialogRequest::OpenFile, msg);  // the creation's message file
            f->edtRunClick();
        });
        TformPanel *panel = nullptr;
        for (int slot = 0; slot < TformInfo::kPanels && !panel; slot++)
            panel = dynamic_cast<TformPanel *>(formInfo->Panel(slot));
        QVERIFY(panel);
        QVERIFY(QFile::exists(QString::fromStdString(home_->File("fromlog.prj"))));
        QVERIFY(WaitUntil([] { return TVX_ck_ch_state(2) == 0; }, 10000));

        auto ask = [&](int stream, int function, const bytes &body) {
            bytes primary = LinkMessage(stream, function, true, body);
            if (TVX_Send(2, primary.data(), (int)primary.size(), nullptr) != 0)
                return bytes();
            bytes reply = LinkReceive(2);
            return bytes(reply.begin() + 10, reply.end());
        };
        QCOMPARE(ask(6, 11, every_type_body()), sent.at("S6F12"));
        QCOMPARE(ask(1, 1, {}), sent.at("S1F2"));

        // The project's own primary, sent from the run panel's list.
        QVERIFY(WaitUntil([&] { return panel->PendingSend != nullptr && panel->BTN_send->isEnabled(); }, 5000));
        int row = -1;
        for (int i = 0; i < panel->LB2->count(); i++)
            if (panel->LB2->item(i)->text().endsWith("(S5F1)"))
                row = i;
        QVERIFY(row >= 0);
        panel->LB2->setCurrentRow(row);
        panel->BTN_send->click();
        bytes s5f1 = LinkReceive(2);
        QCOMPARE(bytes(s5f1.begin() + 10, s5f1.end()), sent.at("S5F1"));
        bytes s5f2 = LinkMessage(5, 2, false, sent.at("S5F2"), &s5f1[6]);
        QCOMPARE(TVX_Send(2, s5f2.data(), (int)s5f2.size(), nullptr), 0);

        panel->menuStopClick();
        QVERIFY(WaitUntil([&] { return panel->StopPending == 0; }, 10000));
        QVERIFY(ReadFile(home_->File("talvex.log")).find(": error") == std::string::npos);
        TVX_Close(1);
        TVX_Close(2);
    }
};

QTEST_MAIN(Log2MsgTest)
#include "log2msg_test.moc"
