// The channel windows with the program started and the driver live: the
// SECS-I and HSMS parameter dialogs on the driver's records, the channel
// picker and its details, the redefinition of a channel and the saving of
// the communication definition file, and the channel-state window over a
// pty pair (SECS-I) and loopback (HSMS). Each test function runs in a
// process of its own (chanwin_test.functions). Pictures of the windows go
// to <build>/screenshots.
#include "program_fixture.h"
#include "../support/pty_pair.h"
#include "drv_internal.h"
#include "radiogroup.h"
#include "s_cghsms.h"
#include "s_cgsecs.h"
#include "s_chsel.h"
#include "s_comsta.h"
#include "s_conf.h"
#include "s_help.h"
#include "s_lib.h"
#include "s_log.h"
#include "s_mchsel.h"
#include "s_selpro.h"
#include "s_sthsms.h"
#include "s_stsecs.h"
#include "size_limit.h"
#include "tvxcomm.h"
#include "tvxexec.h"
#include "tvxplat.h"
#include "updown.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <cstdlib>
#include <cstring>
#include <memory>

#include <sys/stat.h>

using namespace guitest;

namespace {

ch_conf record(int ch) {
    ch_conf c;
    memset(&c, 0xEE, sizeof c);
    TVX_GetChConf(ch, &c);
    return c;
}

bool sameRecord(const ch_conf &a, const ch_conf &b) { return memcmp(&a, &b, sizeof a) == 0; }

// The window's picture; on a real display also the whole screen, frames
// and captions included ("screen-" + name).
void shoot(QWidget *w, const char *name) {
    QDir().mkpath(TVX_BUILD_DIR "/screenshots");
    w->grab().save(QString(TVX_BUILD_DIR "/screenshots/") + name);
    if (QGuiApplication::platformName() == "xcb") {
        QTest::qWait(300);
        QGuiApplication::primaryScreen()->grabWindow(0).save(QString(TVX_BUILD_DIR "/screenshots/screen-") + name);
    }
}

std::string text(QLineEdit *e) { return ToSjis(e->text()); }

const char *const kConversion = "' is not a valid integer value";

}  // namespace

class ChanWinTest : public QObject {
    Q_OBJECT
    ScratchDir *home_ = nullptr;
    uint16_t port_ = 0;

    // Channels: 1 SECS-I master on COM9 at 57600 baud, 2 SECS-I slave at
    // 2400 baud, 3 HSMS passive, 4 HSMS active towards 3, 6 HSMS-GS active
    // closing with Deselect; 5, 7 and 8 undefined.
    std::string commDef() {
        const std::string p = std::to_string(port_);
        return "MAX_LENGTH = x20000\r\nLINKLOG = ON\r\n"
               "START = 1\r\n  SECS = MASTER\r\n  PORT = COM9\r\n  DVID = 0102\r\n  BAUD = 57600\r\n"
               "  T1 = 2\r\n  T2 = 5\r\n  T3 = 30\r\n  T4 = 10\r\n  RETRY = 3\r\n  WBLK_CK = ON\r\nEND\r\n"
               "START = 2\r\n  SECS = SLAVE\r\n  PORT = COM2\r\n  DVID = 7fff\r\n  BAUD = 2400\r\n"
               "  T1 = 5\r\n  T2 = 100\r\n  T3 = 450\r\n  T4 = 450\r\n  RETRY = 3\r\nEND\r\n"
               "START = 3\r\n  HSMS = PASSIVE\r\n  PORT = " + p + "\r\n  DVID = 0001\r\n  T3 = 45\r\n"
               "  T5 = 10\r\n  T6 = 5\r\n  T7 = 100\r\n  T8 = 5\r\n  LINKTIME = 60\r\n  S9F9_RSP = ON\r\nEND\r\n"
               "START = 4\r\n  HSMS = ACTIVE\r\n  PORT = " + p + "\r\n  DVID = 0001\r\n  SVRNAME = 127.0.0.1\r\n"
               "  T3 = 45\r\n  T5 = 10\r\n  T6 = 5\r\n  T7 = 100\r\n  T8 = 5\r\nEND\r\n"
               "START = 6\r\n  HSMS = ACTIVE\r\n  SESSION = GS\r\n  CLOSE = DESELECT\r\n  PORT = 6000\r\n"
               "  DVID = 0a0b\r\n  SVRNAME = 10.1.2.3\r\n  T3 = 45\r\nEND\r\n";
    }

    void startUp(DialogScript &script) {
        port_ = FreePort();
        WriteFile(home_->File("chan.def"), commDef());
        CreateProgramForms(*home_, {home_->File("chan.def")});
        script.Form([](TformBase *f) { f->close(); });  // the easy menu of start-up
        QVERIFY(StartProgram());
        QCOMPARE(formMain->StartupFailed, 0);
    }

    void openChannel(int ch) {
        QCOMPARE(TVX_Open(ch), 0);
        QVERIFY(WaitUntil([ch] { return TVX_GetStatus(ch) != -1; }, 3000));
    }

private slots:
    void init() {
        home_ = new ScratchDir;
        BridgeInstall();
    }
    void cleanup() {
        for (int ch = 1; ch <= 8; ch++)
            TVX_Close(ch);
        formMain->close();
        WaitServing(20);
        DestroyApplicationForms();
        BridgeUninstall();
        unsetenv("TVX_COM9");
        delete home_;
    }

    // The SECS-I dialog shows the record; Set without changes leaves it
    // byte-identical (a port and a rate without a row included); a chosen
    // rate is stored; the id wraps; a value its field cannot hold or that is
    // no number is refused and nothing is stored.
    void secsDialogShowsAndStores() {
        DialogScript script;
        startUp(script);
        const ch_conf before1 = record(1), before2 = record(2);

        script.Form([&](TformBase *f) {
            TformSetSECS *d = static_cast<TformSetSECS *>(f);
            QCOMPARE(d->Caption(), std::string("SECS通信ﾊﾟﾗﾒｰﾀ"));
            QCOMPARE(ToSjis(d->GroupBox1->title()), std::string("Channel-1"));
            QCOMPARE(d->ComboBox_MS->currentIndex(), 0);
            QCOMPARE(d->ComboBox_port->currentIndex(), -1);  // COM9 has no row
            QCOMPARE(d->ComboBox_BAUD->currentIndex(), -1);  // 57600 neither
            QCOMPARE(text(d->Edit_DVID), std::string("0102"));
            QCOMPARE(text(d->Edit_T2), std::string("5"));
            QCOMPARE(d->CB_dblck->currentIndex(), 1);
            QCOMPARE(d->CB_S9F9->currentIndex(), 0);
            shoot(d, "setsecs.png");
            d->BTN_SetClick();
        });
        ShowChannelParams(1, 0, QPoint(0, 0));
        QVERIFY(sameRecord(before1, record(1)));
        QVERIFY(formSetSECS->isHidden());
        QCOMPARE(formSetSECS->Tag, 0);

        // Channel 2: the 2400 row; the blank row keeps the rate; 1200 stored.
        script.Form([&](TformBase *f) {
            TformSetSECS *d = static_cast<TformSetSECS *>(f);
            QCOMPARE(d->ComboBox_BAUD->currentIndex(), 5);
            QCOMPARE(d->ComboBox_MS->currentIndex(), 1);
            QCOMPARE(text(d->Edit_DVID), std::string("7fff"));
            QTest::mouseClick(d->UpDown1->Up, Qt::LeftButton);
            QCOMPARE(text(d->Edit_DVID), std::string("0000"));
            QTest::mouseClick(d->UpDown1->Down, Qt::LeftButton);
            QCOMPARE(text(d->Edit_DVID), std::string("7fff"));
            d->Edit_T1->setText("-1");
            QTest::mouseClick(d->UpDown2->Up, Qt::LeftButton);
            QCOMPARE(text(d->Edit_T1), std::string("0"));
            QTest::mouseClick(d->UpDown2->Down, Qt::LeftButton);
            QCOMPARE(text(d->Edit_T1), std::string("10"));
            d->Edit_T1->setText("5");
            d->ComboBox_BAUD->setCurrentIndex(8);
            d->BTN_SetClick();
        });
        ShowChannelParams(2, 1, QPoint(0, 0));
        QVERIFY(sameRecord(before2, record(2)));

        script.Form([&](TformBase *f) {
            TformSetSECS *d = static_cast<TformSetSECS *>(f);
            QCOMPARE(d->ComboBox_BAUD->itemText(6), QString("  1200"));
            d->ComboBox_BAUD->setCurrentIndex(6);
            d->ComboBox_port->setCurrentIndex(3);
            // Refused, one after the other; the dialog stays open.
            struct {
                QLineEdit *edit;
                const char *bad, *good;
            } cases[] = {{d->Edit_T3, "70000", "450"}, {d->Edit_T4, "abc", "450"}, {d->Edit_Retry, "256", "3"},
                         {d->Edit_T2, "-1", "100"},    {d->Edit_DVID, "8000", "7fff"}};
            for (auto &c : cases) {
                c.edit->setText(c.bad);
                d->BTN_SetClick();
                QVERIFY(d->isVisible());
                QVERIFY(sameRecord(before2, record(2)));
                c.edit->setText(c.good);
            }
            QTest::keyClick(d->Edit_T1, Qt::Key_Return);  // Enter acts as Set
        });
        for (int i = 0; i < 5; i++)
            script.Button(mrOk);
        ShowChannelParams(2, 1, QPoint(0, 0));
        std::vector<std::string> boxes = script.Messages();
        QCOMPARE(boxes.size(), (size_t)5);
        QCOMPARE(boxes[0], std::string("'70000") + kConversion);
        QCOMPARE(boxes[1], std::string("'abc") + kConversion);
        ch_conf after = record(2);
        QCOMPARE((int)after.baud, 1200);
        QCOMPARE((int)after.port, 4);
        after.baud = before2.baud;
        after.port = before2.port;
        QVERIFY(sameRecord(before2, after));
        QVERIFY(script.AllAnswered());
    }

    // The HSMS dialog by mode: passive with the client row, active with the
    // server row, the disconnect-message row only for a GS session that is
    // not passive; emptied client address means any client; a typed one is
    // stored; a port the definition file refuses and an over-long address
    // are refused.
    void hsmsDialogShowsAndStores() {
        DialogScript script;
        startUp(script);
        const ch_conf before3 = record(3), before6 = record(6);

        script.Form([&](TformBase *f) {
            TformSetHSMS *d = static_cast<TformSetHSMS *>(f);
            QCOMPARE(d->Caption(), std::string("HSMS通信ﾊﾟﾗﾒｰﾀ"));
            QCOMPARE(ToSjis(d->GroupBox1->title()), std::string("Channel-3  SS Session"));
            QCOMPARE(text(d->Edit_Mode), std::string("Passive"));
            QVERIFY(d->Edit_Host->isHidden());
            QVERIFY(!d->Edit_IP->isHidden());
            QCOMPARE(d->Label_IP->text(), QString("Client IP"));
            QCOMPARE(text(d->Edit_IP), std::string("any"));
            QVERIFY(d->CB_msg->isHidden());
            QCOMPARE(text(d->Edit_Port), std::to_string(port_));
            QCOMPARE(text(d->Edit_DVID), std::string("0001"));
            QCOMPARE(text(d->Edit_LinkTest), std::string("60"));
            shoot(d, "sethsms.png");
            d->BTN_SetClick();
        });
        ShowChannelParams(3, 3, QPoint(0, 0));
        QVERIFY(sameRecord(before3, record(3)));
        QCOMPARE(formSetHSMS->Tag, 0);

        // A client address typed: stored, any-client cleared; refusals first.
        script.Form([&](TformBase *f) {
            TformSetHSMS *d = static_cast<TformSetHSMS *>(f);
            d->Edit_Port->setText("80");
            d->BTN_SetClick();
            d->Edit_Port->setText("70000");
            d->BTN_SetClick();
            d->Edit_Port->setText(QString::number(port_));
            d->Edit_IP->setText("192.168.100.2000");
            d->BTN_SetClick();
            d->Edit_LinkTest->setText("40000");
            d->Edit_IP->setText(" 10.0.0.9 ");
            d->BTN_SetClick();
            QVERIFY(sameRecord(before3, record(3)));
            d->Edit_LinkTest->setText("60");
            d->BTN_SetClick();
        });
        for (int i = 0; i < 4; i++)
            script.Button(mrOk);
        ShowChannelParams(3, 3, QPoint(0, 0));
        QCOMPARE(script.Messages().size(), (size_t)4);
        QCOMPARE(script.Messages()[2], std::string("'192.168.100.2000' is not a valid address"));
        ch_conf c = record(3);
        QCOMPARE(std::string(c.ip), std::string("10.0.0.9"));
        QCOMPARE(c.hsms_flags & HSF_ANY_CLIENT, 0);
        QCOMPARE(c.hsms_flags & HSF_DISPCH, HSF_DISPCH);  // bytes not shown stay

        // Emptied again: any client.
        script.Form([&](TformBase *f) {
            TformSetHSMS *d = static_cast<TformSetHSMS *>(f);
            QCOMPARE(text(d->Edit_IP), std::string("10.0.0.9"));
            d->Edit_IP->clear();
            d->BTN_SetClick();
        });
        ShowChannelParams(3, 3, QPoint(0, 0));
        QCOMPARE(record(3).hsms_flags & HSF_ANY_CLIENT, HSF_ANY_CLIENT);

        // GS active: the server row and the disconnect-message row, which
        // keeps the Deselect bit; off, it clears it.
        script.Form([&](TformBase *f) {
            TformSetHSMS *d = static_cast<TformSetHSMS *>(f);
            QCOMPARE(ToSjis(d->GroupBox1->title()), std::string("Channel-6  GS Session"));
            QCOMPARE(text(d->Edit_Mode), std::string("Active"));
            QVERIFY(!d->Edit_Host->isHidden());
            QVERIFY(d->Edit_IP->isHidden());
            QCOMPARE(text(d->Edit_Host), std::string("10.1.2.3"));
            QVERIFY(!d->CB_msg->isHidden());
            QCOMPARE(d->CB_msg->currentIndex(), 1);
            QCOMPARE(text(d->Edit_DVID), std::string("0a0b"));
            d->BTN_SetClick();
        });
        ShowChannelParams(6, 2, QPoint(0, 0));
        QVERIFY(sameRecord(before6, record(6)));
        script.Form([&](TformBase *f) {
            TformSetHSMS *d = static_cast<TformSetHSMS *>(f);
            d->CB_msg->setCurrentIndex(0);
            d->Edit_Host->setText("host-b");
            d->BTN_SetClick();
        });
        ShowChannelParams(6, 2, QPoint(0, 0));
        c = record(6);
        QCOMPARE(c.hsms_flags & HSF_DESELECT, 0);
        QCOMPARE(std::string(c.svr_name), std::string("host-b"));

        // SS active: no disconnect-message row.
        script.Form([&](TformBase *f) {
            TformSetHSMS *d = static_cast<TformSetHSMS *>(f);
            QVERIFY(d->CB_msg->isHidden());
            QCOMPARE(ToSjis(d->GroupBox1->title()), std::string("Channel-4  SS Session"));
            d->close();
        });
        ShowChannelParams(4, 2, QPoint(0, 0));
        QVERIFY(script.AllAnswered());
    }

    // The channel picker lists the channels as the program units' dialog
    // does; the opener's allow-undefined flag decides over an undefined
    // row; details open the parameter dialog of the chosen channel, and
    // refuse an undefined one. The settings menu refuses an undefined
    // channel and opens the dialog by the kind; the program units' channel
    // dialog opens the same dialogs.
    void pickerListsAndOpensDetails() {
        DialogScript script;
        startUp(script);
        script.Form([&](TformBase *f) {
            TformChSel *d = static_cast<TformChSel *>(f);
            QCOMPARE(d->Caption(), std::string("通信チャンネル選択"));
            QCOMPARE(d->RG->Count(), 8);
            QCOMPARE(d->RG->Item(0), std::string("1.SECS(Master)"));
            QCOMPARE(d->RG->Item(2), std::string("3.HSMS-SS(Passive)"));
            QCOMPARE(d->RG->Item(4), std::string("5.(Not Used)"));
            QCOMPARE(d->RG->Item(5), std::string("6.HSMS-GS(Active)"));
            QCOMPARE(d->RG->ItemIndex(), 0);  // the last chosen channel, 1 after start-up
            QCOMPARE(d->pos(), QPoint(100, GetWindowTop()));
            d->RG->SetItemIndex(4);
            d->BTN_detailClick();
            d->BTN_okClick();  // refused: not defined
            QVERIFY(d->isVisible());
            d->RG->SetItemIndex(1);
            d->BTN_detailClick();  // SECS-I dialog of channel 2, this window hidden meanwhile
            d->RG->SetItemIndex(2);
            d->BTN_okClick();
        });
        script.Button(mrOk);
        script.Button(mrOk);
        script.Form([&](TformBase *f) {
            QVERIFY(f == formSetSECS);
            QCOMPARE(formSetSECS->Channel, 2);
            QVERIFY(formChSel->isHidden());
            f->close();
        });
        script.Form([&](TformBase *f) {
            QVERIFY(f == formSetHSMS);
            QCOMPARE(formSetHSMS->Channel, 3);
            f->close();
        });
        QVERIFY(formMain->menuSetting->isEnabled());
        formMain->menuSetting->trigger();
        QCOMPARE(script.Messages()[0], std::string("このチャンネルは定義されておりません。"));
        QCOMPARE(script.Messages()[1], std::string("定義されているﾁｬﾝﾈﾙを選択してください。"));
        QCOMPARE(formMain->LastChannel, 3);
        QVERIFY(script.AllAnswered());

        // The next time (the easy menu's action) the picker opens on
        // channel 3; cancel does nothing.
        script.Form([&](TformBase *f) {
            TformChSel *d = static_cast<TformChSel *>(f);
            QCOMPARE(d->RG->ItemIndex(), 2);
            d->BTN_cancelClick();
        });
        formMain->RunEasyMenuChoice(6);
        QCOMPARE(formChSel->GetChosen(nullptr, nullptr), 0);
        QVERIFY(script.AllAnswered());

        // The program units' channel dialog: details of channel 1.
        TformMifChSel *mif;
        CreateForm(mif);
        mif->show();
        QVERIFY(mif->BitBtn1->isEnabled());
        mif->RG->SetItemIndex(0);
        script.Form([&](TformBase *f) {
            QVERIFY(f == formSetSECS);
            QCOMPARE(formSetSECS->Channel, 1);
            f->close();
        });
        mif->BitBtn1Click();
        QVERIFY(script.AllAnswered());
        mif->close();
        WaitServing(20);
    }

    // The change dialogs open on defaults, not on the driver's record, mark
    // the record defined (a remote channel's notices naming the channel, as
    // the definition file's reader does) and stay open after Set.
    void changeDialogsStartFromDefaults() {
        DialogScript script;
        startUp(script);
        // Protocol row of channel ch, then the change dialog driven.
        auto choose = [&](int ch, int row, std::function<void(TformBase *)> drive) {
            script.Form([row](TformBase *f) {
                TformSelProt *d = static_cast<TformSelProt *>(f);
                d->RG->SetItemIndex(row);
                d->BTN_okClick();
            });
            script.Form(drive);
            formSelProt->Channel = ch;
            formSelProt->ShowModal();
        };
        choose(7, 1, [&](TformBase *f) {
            QVERIFY(f == formChgSECS);
            TformSetSECS *d = formChgSECS;
            QCOMPARE(d->ComboBox_MS->currentIndex(), 1);
            QCOMPARE(d->ComboBox_port->currentIndex(), 0);
            QCOMPARE(d->ComboBox_BAUD->currentText(), QString("  9600"));
            QCOMPARE(text(d->Edit_DVID), std::string("0001"));
            const char *want[] = {"5", "100", "450", "450", "3"};
            QLineEdit *edits[] = {d->Edit_T1, d->Edit_T2, d->Edit_T3, d->Edit_T4, d->Edit_Retry};
            for (int i = 0; i < 5; i++)
                QCOMPARE(text(edits[i]), std::string(want[i]));
            QComboBox *on[] = {d->CB_dvidck, d->CB_s9f1, d->CB_S9F9, d->CB_dblck};
            for (QComboBox *c : on)
                QCOMPARE(c->currentIndex(), 1);
            QCOMPARE(d->CB_s9f0->currentIndex(), 0);
            d->BTN_SetClick();
            QVERIFY(d->isVisible());
            d->BTN_CloseClick();
        });
        ch_conf c = record(7);
        QCOMPARE((int)c.flags, CHF_DEFINED);
        QCOMPARE((int)c.kind, CH_SECS_SLAVE);
        QCOMPARE((int)c.port, 1);
        QCOMPARE((int)c.baud, 9600);
        QCOMPARE((int)c.T[2], 450);
        QCOMPARE((int)c.retry, 3);
        QCOMPARE((int)c.wblk_ck, 1);
        QCOMPARE((int)c.s9f0_rsp, 0);

        choose(8, 4, [&](TformBase *f) {
            TformChgHSMS *d = formChgHSMS;
            QVERIFY(f == d);
            QCOMPARE(text(d->Edit_Mode), std::string("Remote/Active"));
            QCOMPARE(text(d->Edit_IP), std::string("127.0.0.1"));
            QVERIFY(d->CB_msg->isHidden());
            d->BTN_SetClick();
            d->close();
        });
        c = record(8);
        QCOMPARE((int)c.flags, CHF_DEFINED | CHF_OWN_NOTE);
        QCOMPARE((int)c.kind, CH_HSMS_REMOTE);
        QCOMPARE(std::string(c.ip), std::string("127.0.0.1"));
        QCOMPARE((int)c.port, 5000);

        choose(7, 5, [&](TformBase *f) {
            TformChgHSMS *d = static_cast<TformChgHSMS *>(f);
            QCOMPARE(text(d->Edit_IP), std::string("any"));
            QVERIFY(d->CB_msg->isHidden());  // GS, but passive
            d->BTN_SetClick();
            d->close();
        });
        c = record(7);
        QCOMPARE((int)c.flags, CHF_DEFINED);
        QCOMPARE((int)c.kind, CH_HSMS_PASSIVE);
        QCOMPARE((int)c.hsms_flags, HSF_GS | HSF_ANY_CLIENT);
        QVERIFY(script.AllAnswered());
        QVERIFY(formSelProt->isHidden());
    }

    // Redefinition: an open channel is refused; channel 5 becomes HSMS-GS
    // active at once; the set-up is saved as "comm2" with the header-only
    // format, both boxes and no hints, and reads back the same.
    void redefineAndSave() {
        DialogScript script;
        startUp(script);
        openChannel(3);
        TformConf *conf = formConf;
        script.Form([&](TformBase *f) {
            QVERIFY(f == conf);
            QCOMPARE(conf->Caption(), std::string("通信環境定義ファイルの再定義"));
            QCOMPARE(conf->pos(), QPoint(0, GetWindowTop()));
            QCOMPARE(conf->RG1->ItemIndex(), 0);
            // As chan.def sets the driver: link-test log on, no hints.
            QVERIFY(!conf->RB1->isChecked() && conf->Rb2->isChecked() && !conf->RB3->isChecked());
            QCOMPARE(conf->EDT_max->text(), QString("131072"));
            QCOMPARE(ToSjis(conf->EDT_fname->text()), formLog->LogFileName());
            shoot(conf, "conf.png");

            conf->BTN_chchgClick();  // channel 3 is open
            QCOMPARE(conf->LastChannel, 3);
            conf->BTN_chchgClick();  // channel 5: a new protocol
            QCOMPARE(conf->LastChannel, 5);
            QVERIFY(conf->isVisible());

            conf->RG1->SetItemIndex(2);
            conf->RB1->setChecked(true);
            conf->Rb2->setChecked(true);
            conf->RB3->setChecked(false);
            QCOMPARE(conf->LogFlags(), 4 + 8 + 32);
            conf->RB3->setChecked(true);
            QCOMPARE(conf->LogFlags(), 4 + 8 + 16 + 32);
            conf->RB3->setChecked(false);
            conf->EDT_max->setText("256");
            conf->BTN_saveClick();  // refused before the driver hears of it
            conf->EDT_max->setText("x");
            conf->BTN_saveClick();
            conf->EDT_max->setText("131072");
            conf->BTN_saveClick();
            conf->BTN_helpClick();
            QVERIFY(WaitUntil([] { return formHelp && formHelp->Page.find("/talvex_v3/32.html") != std::string::npos; },
                              3000));
            conf->BTN_cancelClick();
        });
        script.Form([&](TformBase *f) {  // the picker, to the right of the window
            TformChSel *d = static_cast<TformChSel *>(f);
            QCOMPARE(d->pos().x(), conf->x() + conf->frameGeometry().width());
            QCOMPARE(d->RG->ItemIndex(), 0);
            d->RG->SetItemIndex(2);
            d->BTN_okClick();
        });
        script.Button(mrOk);  // in use
        script.Form([&](TformBase *f) {
            TformChSel *d = static_cast<TformChSel *>(f);
            d->RG->SetItemIndex(4);
            d->BTN_okClick();  // undefined channels allowed here
        });
        script.Form([&](TformBase *f) {
            TformSelProt *d = static_cast<TformSelProt *>(f);
            QCOMPARE(d->Caption(), std::string("CH-5 - プロトコル変更"));
            QCOMPARE(d->RG->Count(), 7);
            QCOMPARE(d->RG->Item(0), std::string("SECS-I　Master"));
            QVERIFY(conf->isHidden());
            shoot(d, "selprot.png");
            d->RG->SetItemIndex(6);
            d->BTN_okClick();
        });
        script.Form([&](TformBase *f) {
            QVERIFY(f == formChgHSMS);
            TformChgHSMS *d = formChgHSMS;
            QCOMPARE(d->Channel, 5);
            QCOMPARE(text(d->Edit_Mode), std::string("Active"));
            QCOMPARE(ToSjis(d->GroupBox1->title()), std::string("Channel-5  GS Session"));
            QCOMPARE(text(d->Edit_Port), std::string("5000"));
            QCOMPARE(text(d->Edit_T6), std::string("50"));
            QCOMPARE(text(d->Edit_LinkTest), std::string("150"));
            QVERIFY(!d->CB_msg->isHidden());
            QCOMPARE(d->CB_msg->currentIndex(), 0);
            QCOMPARE(d->CB_s9f0->currentIndex(), 0);
            QCOMPARE(d->CB_s9f9->currentIndex(), 1);
            shoot(d, "chghsms.png");
            d->Edit_Port->setText("5005");
            d->BTN_SetClick();
            QVERIFY(d->isVisible());  // a change dialog stays open
            d->BTN_CloseClick();
        });
        script.Button(mrOk);
        script.Button(mrOk);
        script.File(DialogRequest::SaveFile, home_->File("comm2"));
        QDir(QString::fromStdString(home_->Path())).mkdir("talvex_v3");
        WriteFile(home_->File("talvex_v3/32.html"), "<html><body>32</body></html>");
        QVERIFY(formMain->B1->isEnabled());
        formMain->B1->trigger();
        QVERIFY(script.AllAnswered());
        std::vector<std::string> boxes = script.Messages();
        QCOMPARE(boxes.size(), (size_t)3);
        QCOMPARE(boxes[0], std::string("このﾁｬﾝﾈﾙは使用中です。変更できません。"));
        QCOMPARE(boxes[1], std::string("'256") + kConversion);
        const DialogRequest &save = script.asked.back();
        QCOMPARE(save.filter, std::string("Config file name(*.def)|*.DEF"));
        QCOMPARE(save.initial, home_->File("chan.def"));

        ch_conf c5 = record(5);
        QCOMPARE((int)c5.flags, CHF_DEFINED);
        QCOMPARE((int)c5.kind, CH_HSMS_ACTIVE);
        QCOMPARE((int)c5.hsms_flags, HSF_GS);
        QCOMPARE((int)c5.port, 5005);
        QCOMPARE(std::string(c5.svr_name), std::string("127.0.0.1"));
        QCOMPARE((int)c5.T[2], 450);
        QCOMPARE((int)c5.linktest, 150);

        const std::string saved = ReadFile(home_->File("comm2.def"));
        for (const char *line : {"LOGFMT = HEAD\r\n", "LOGFMT = HEX\r\n", "LINKLOG = ON\r\n", "HINT = OFF\r\n",
                                 "MAX_LENGTH = 131072\r\n", "START = 5\r\n  HSMS = ACTIVE\r\n  SESSION = GS\r\n"})
            QVERIFY2(saved.find(line) != std::string::npos, line);
        QVERIFY(saved.find("LOGFMT = LIST") == std::string::npos);
        QVERIFY(ReadFile(home_->File("talvex.log")).find("    " + home_->File("comm2.def") + " saving OK") !=
                std::string::npos);

        // Read back: every channel as it was.
        ch_conf before[TVX_MAX_CH + 1];
        for (int ch = 1; ch <= TVX_MAX_CH; ch++)
            before[ch] = record(ch);
        TVX_Close(3);
        TVX_Terminate();
        QCOMPARE(XAPI_setup_comm_driver(home_->File("comm2.def").c_str()), 0);
        for (int ch = 1; ch <= TVX_MAX_CH; ch++)
            QVERIFY2(sameRecord(before[ch], record(ch)), std::to_string(ch).c_str());
        QCOMPARE(TVX_get_setting_flag(2, SF_LOG_HEAD), 1);
        QCOMPARE(TVX_get_setting_flag(2, SF_LOG_HEX), 1);
    }

    // A save over the definition file that runs out of room part-way (the
    // disk full from the save dialog's answer to the box) leaves the file
    // as it was, and a box says the save failed.
    void saveThatRunsOutOfRoomKeepsTheFile() {
        DialogScript script;
        startUp(script);
        const std::string def = home_->File("chan.def");
        std::unique_ptr<FileSizeLimit> full;
        script.Form([&](TformBase *f) {
            TformConf *conf = static_cast<TformConf *>(f);
            conf->RG1->SetItemIndex(2);
            script.Other(DialogRequest::SaveFile, [&](DialogRequest &r) {
                QCOMPARE(r.initial, def);
                r.result = mrOk;
                r.path = def;
                full.reset(new FileSizeLimit(100));
            });
            script.Other(DialogRequest::Message, [&](DialogRequest &r) {
                full.reset();
                r.result = mrOk;
            });
            conf->BTN_saveClick();
            full.reset();
            conf->BTN_cancelClick();
        });
        formMain->B1->trigger();
        QVERIFY(script.AllAnswered());
        QCOMPARE(script.Messages(), std::vector<std::string>{SaveFailedBox(def, kNoRoomReason)});
        QCOMPARE(ReadFile(def), commDef());
        QVERIFY(!QFile::exists(QString::fromStdString(def + ".$$$")));
    }

    // The definition file is a link to a shared file in another folder:
    // the save writes the shared file, which keeps its mode, and the name
    // stays a link to it; nothing is left beside either.
    void saveThroughALinkWritesItsTarget() {
        DialogScript script;
        startUp(script);
        const std::string def = home_->File("chan.def"), shared = home_->File("shared/comm.def");
        QVERIFY(QDir(QString::fromStdString(home_->Path())).mkdir("shared"));
        WriteFile(shared, commDef());
        QVERIFY(QFile::setPermissions(QString::fromStdString(shared), QFile::ReadOwner | QFile::WriteOwner));
        QVERIFY(QFile::remove(QString::fromStdString(def)));
        QVERIFY(QFile::link("shared/comm.def", QString::fromStdString(def)));
        script.Form([&](TformBase *f) {
            TformConf *conf = static_cast<TformConf *>(f);
            conf->RG1->SetItemIndex(2);
            script.File(DialogRequest::SaveFile, def);
            conf->BTN_saveClick();
            conf->BTN_cancelClick();
        });
        formMain->B1->trigger();
        QVERIFY(script.AllAnswered());
        QVERIFY(script.Messages().empty());

        const QFileInfo link(QString::fromStdString(def));
        QVERIFY(link.isSymLink());
        QCOMPARE(link.symLinkTarget(), QFileInfo(QString::fromStdString(shared)).canonicalFilePath());
        const std::string saved = ReadFile(shared);
        QVERIFY2(saved.find("; TAL_VEX config file : " + def + "\r\n") != std::string::npos, saved.c_str());
        QVERIFY(saved.find("LOGFMT = HEAD\r\n") != std::string::npos);
        struct stat st;
        QCOMPARE(stat(shared.c_str(), &st), 0);
        QCOMPARE((int)(st.st_mode & 07777), 0600);
        QCOMPARE(QDir(QString::fromStdString(home_->File("shared"))).entryList({"comm.def*"}, QDir::AllEntries | QDir::Hidden | QDir::System),
                 QStringList{"comm.def"});
        QCOMPARE(QDir(QString::fromStdString(home_->Path())).entryList({"chan.def*"}, QDir::AllEntries | QDir::Hidden | QDir::System),
                 QStringList{"chan.def"});
    }

    // SECS-I on a pty pair and HSMS over loopback: protocol, open state,
    // link state and modem lines; a state without a name reads as state 0;
    // a closed channel reads " close" at the next refresh.
    void channelStatesOfLiveChannels() {
        DialogScript script;
        startUp(script);
        tvx_test::pty_pair pty;
        QVERIFY(pty.ok());
        setenv("TVX_COM9", pty.slave().c_str(), 1);
        openChannel(1);
        openChannel(3);
        openChannel(4);
        QVERIFY(WaitUntil([] { return TVX_GetStatus(3) == 3 && TVX_GetStatus(4) == 3; }, 5000));

        formMain->menuStat->trigger();
        TformCommState *w = formCommState;
        QVERIFY(w->isVisible());
        QCOMPARE(w->Caption(), std::string("通信CHの状態表示"));
        QVERIFY(w->Btn_Refresh->isHidden());
        const char *titles[] = {"CH No.", "ﾌﾟﾛﾄｺﾙ", "OPEN状態", "通信状態", "制御信号状態"};
        for (int c = 0; c < 5; c++)
            QCOMPARE(w->Cells(c, 0), std::string(titles[c]));
        struct {
            int row;
            const char *cells[5];
        } rows[] = {{1, {"  1", "SECS(master)", " open", "IDLE", "DSR=off CTS=off DTR=on RTS=on"}},
                    {2, {"  2", "SECS(slave)", " close", "", ""}},
                    {3, {"  3", "HSMS-SS(passive)", " open", "SELECTED", ""}},
                    {4, {"  4", "HSMS-SS(active)", " open", "SELECTED", ""}},
                    {5, {"  5", "Not Used", " close", "", ""}},
                    {6, {"  6", "HSMS-GS(active)", " close", "", ""}}};
        for (auto &r : rows)
            for (int c = 0; c < 5; c++)
                QCOMPARE(w->Cells(c, r.row), std::string(r.cells[c]));
        QTest::qWait(50);
        shoot(w, "commstate.png");

        // Link states by number (the SECS-I channel is at rest, the HSMS
        // one is put back at once).
        struct {
            int ch, state;
            const char *name;
        } states[] = {{1, 13, "ACK Rcvd"}, {1, 10, "ENQ Sent"}, {1, 4, "ENQ Wait(Mult-Blk)"}, {1, 7, "IDLE"},
                      {1, 14, "IDLE"},     {3, 4, "DESELECT.RSP Wait"}, {3, 5, "IDLE"}};
        for (auto &s : states) {
            const int old = link_state(s.ch);
            set_link_state(s.ch, s.state);
            w->Refresh();
            set_link_state(s.ch, old);
            QCOMPARE(w->Cells(3, s.ch), std::string(s.name));
        }

        QCOMPARE(TVX_Close(1), 0);
        QVERIFY(WaitUntil([w] { return w->Cells(2, 1) == " close"; }, 2500));
        QCOMPARE(w->Cells(3, 1), std::string());
        QCOMPARE(w->Cells(4, 1), std::string());
        w->BTN_CloseClick();
        QVERIFY(!w->Timer1->isActive());
        QCOMPARE(w->Tag, 0);
    }
};

QTEST_MAIN(ChanWinTest)
#include "chanwin_test.moc"
