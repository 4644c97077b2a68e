/*
 * Builds the SECS-I channel parameter dialog and moves one channel's driver record (Conf) in and
 * out of it. FormActivate titles the group with the channel and, on a fresh opening, fills the
 * fields from TVX_GetChConf, or from fixed defaults in the change variant (change_). BTN_SetClick
 * validates every edit, writes the values into the same Conf, and stores it with TVX_SetChConf.
 * Only the set variant closes after storing. Fields left without a selection keep what Conf
 * already held.
 */
#include "s_stsecs.h"

#include "s_lib.h"
#include "sjis.h"
#include "updown.h"
#include "tvxplat.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

TformSetSECS *formSetSECS = nullptr;

namespace {
const int kPorts = 8;
// Index of the last, empty entry in the baud list built below (index 0 is " 38400", index 8 is
// ""); choosing it stores no rate.
const int kBlankBaudRow = 8;
const int kTimerMax = 32767;
const int kRetryMax = 255;
const int kSecsIdMax = 0x7FFF;  // bit 7 of the high byte is not the dialog's
}

TformSetSECS::TformSetSECS() : TformSetSECS(false) {}

TformSetSECS::TformSetSECS(bool change) : TformChParam(change) { build(); }

void TformSetSECS::build() {
    SetCaption("SECS通信ﾊﾟﾗﾒｰﾀ");
    QWidget *body = new QWidget(this);
    QVBoxLayout *v = new QVBoxLayout(body);
    GroupBox1 = new QGroupBox(body);
    QGridLayout *g = new QGridLayout(GroupBox1);
    v->addWidget(GroupBox1);

    auto label = [this](const char *text) { return new QLabel(FromSjis(text), GroupBox1); };
    auto edit = [this] {
        QLineEdit *e = new QLineEdit(GroupBox1);
        e->setFixedWidth(70);
        SetOnEnter(e);
        return e;
    };
    // The DVID arrow steps the edit as a hex id through StepId; every other arrow steps its count
    // through StepCount with 10.
    auto updown = [this](QLineEdit *e, bool id) {
        TUpDown *u = new TUpDown(GroupBox1);
        connect(u, &TUpDown::Clicked, this, [this, e, id](int step) {
            if (id)
                StepId(e, step);
            else
                StepCount(e, step, 10);
        });
        return u;
    };

    ComboBox_MS = new QComboBox(GroupBox1);
    ComboBox_MS->addItem(FromSjis("  Master"));
    ComboBox_MS->addItem(FromSjis("  Slave  "));
    SetOnEnter(ComboBox_MS);
    ComboBox_port = new QComboBox(GroupBox1);
    // Entry i - 1 is COM i, so the list index is always the port number minus one.
    for (int i = 1; i <= kPorts; i++)
        ComboBox_port->addItem(QString("  COM%1").arg(i));
    SetOnEnter(ComboBox_port);
    ComboBox_BAUD = new QComboBox(GroupBox1);
    // The order here is the order BaudRateIndex and BaudRateAt map to and from; kBlankBaudRow must
    // stay the index of the trailing "".
    for (const char *rate : {" 38400", " 19200", " 14400 ", "  9600", "  4800", "  2400", "  1200", "   600", ""})
        ComboBox_BAUD->addItem(FromSjis(rate));
    SetOnEnter(ComboBox_BAUD);

    Edit_DVID = edit();
    Edit_T1 = edit();
    Edit_T2 = edit();
    Edit_T3 = edit();
    Edit_T4 = edit();
    Edit_Retry = edit();
    UpDown1 = updown(Edit_DVID, true);
    UpDown2 = updown(Edit_T1, false);
    UpDown3 = updown(Edit_T2, false);
    UpDown4 = updown(Edit_T3, false);
    UpDown5 = updown(Edit_T4, false);
    UpDown6 = updown(Edit_Retry, false);
    CB_dvidck = OnOffList(GroupBox1);
    CB_s9f1 = OnOffList(GroupBox1);
    CB_S9F9 = OnOffList(GroupBox1);
    CB_dblck = OnOffList(GroupBox1);
    CB_s9f0 = OnOffList(GroupBox1);

    // Column 0 holds captions, column 1 the edits spanning to column 2 for the combos, column 2
    // the arrows; the options restart at row 0 in columns 3 and 4.
    int row = 0;
    g->addWidget(label("M/S"), row, 0);
    g->addWidget(ComboBox_MS, row++, 1, 1, 2);
    g->addWidget(label("ﾎﾟｰﾄ"), row, 0);
    g->addWidget(ComboBox_port, row++, 1, 1, 2);
    g->addWidget(label("ﾎﾞｰﾚｰﾄ"), row, 0);
    g->addWidget(ComboBox_BAUD, row++, 1, 1, 2);
    struct {
        const char *caption;
        QLineEdit *edit;
        TUpDown *spin;
    } counts[] = {{"DVID", Edit_DVID, UpDown1},   {"T1 (x100ms)", Edit_T1, UpDown2}, {"T2 (x100ms)", Edit_T2, UpDown3},
                  {"T3 (x100ms)", Edit_T3, UpDown4}, {"T4 (x100ms)", Edit_T4, UpDown5}, {"RETRY", Edit_Retry, UpDown6}};
    for (auto &c : counts) {
        g->addWidget(label(c.caption), row, 0);
        g->addWidget(c.edit, row, 1);
        g->addWidget(c.spin, row++, 2);
    }
    row = 0;
    struct {
        const char *caption;
        QComboBox *list;
    } options[] = {{"DVID CHECK", CB_dvidck}, {"S9F1", CB_s9f1}, {"S9F9", CB_S9F9}, {"WBLK CHECK", CB_dblck}, {"S9F0", CB_s9f0}};
    for (auto &o : options) {
        g->addWidget(label(o.caption), row, 3);
        g->addWidget(o.list, row++, 4);
    }

    QHBoxLayout *h = new QHBoxLayout;
    h->addStretch();
    BTN_Set->setParent(body);
    BTN_Close->setParent(body);
    h->addWidget(BTN_Set);
    h->addWidget(BTN_Close);
    v->addLayout(h);
    setCentralWidget(body);
}

void TformSetSECS::FormActivate() {
    // When OpenOnce() returns false, nothing is refilled and edits already in the fields stay.
    if (!OpenOnce())
        return;
    // For example, channel 2 gives the title "Channel-2".
    GroupBox1->setTitle(FromSjis(plat_format("Channel-%d", Channel)));
    if (change_)
        fillDefaults();
    else
        fillFromRecord();
}

void TformSetSECS::fillFromRecord() {
    TVX_GetChConf(Channel, &Conf);
    // A kind above CH_SECS_SLAVE has no row and shows no selection, and the stored kind is then
    // left alone by BTN_SetClick.
    ComboBox_MS->setCurrentIndex(Conf.kind <= CH_SECS_SLAVE ? Conf.kind : -1);
    // Only ports 1 to 8 have a row; port 3 selects index 2, and port 0 or 9 selects nothing.
    ComboBox_port->setCurrentIndex(Conf.port >= 1 && Conf.port <= kPorts ? Conf.port - 1 : -1);
    ComboBox_BAUD->setCurrentIndex(BaudRateIndex(Conf.baud));
    // Bit 7 of the high byte is masked out, so dvid_h 0x81 with dvid_l 0x02 shows "0102".
    SetText(Edit_DVID, "%4.4x", (Conf.dvid_h & 0x7F) * 256 + Conf.dvid_l);
    SetText(Edit_T1, "%d", Conf.T[0]);
    SetText(Edit_T2, "%d", Conf.T[1]);
    SetText(Edit_T3, "%d", Conf.T[2]);
    SetText(Edit_T4, "%d", Conf.T[3]);
    SetText(Edit_Retry, "%d", Conf.retry);
    ShowOption(CB_dvidck, Conf.dvid_ck);
    ShowOption(CB_s9f1, Conf.s9f1_rsp);
    ShowOption(CB_S9F9, Conf.s9f9_rsp);
    ShowOption(CB_dblck, Conf.wblk_ck);
    ShowOption(CB_s9f0, Conf.s9f0_rsp);
}

void TformSetSECS::fillDefaults() {
    // Any Mode other than CH_SECS_SLAVE selects the first row.
    ComboBox_MS->setCurrentIndex(Mode == CH_SECS_SLAVE ? 1 : 0);
    ComboBox_port->setCurrentIndex(0);
    ComboBox_BAUD->setCurrentIndex(BaudRateIndex(9600));
    Edit_DVID->setText("0001");
    Edit_T1->setText("5");
    Edit_T2->setText("100");
    Edit_T3->setText("450");
    Edit_T4->setText("450");
    Edit_Retry->setText("3");
    // The four checks take row 1 and S9F0 takes row 0 of its OnOffList.
    for (QComboBox *on : {CB_dvidck, CB_s9f1, CB_S9F9, CB_dblck})
        on->setCurrentIndex(1);
    CB_s9f0->setCurrentIndex(0);
}

void TformSetSECS::BTN_SetClick() {
    // Every value is read before anything is stored.
    int id, t[4], retry;
    // The DVID text is read as hex up to 0x7FFF; any failing field returns here, or at the checks
    // below, with Conf and the driver's record unchanged.
    if (!EditTextToHexId(Text(Edit_DVID), kSecsIdMax, id))
        return;
    QLineEdit *timers[4] = {Edit_T1, Edit_T2, Edit_T3, Edit_T4};
    // Each timer takes 0 to 32767 and the retry count 0 to 255, so the casts below never truncate.
    for (int i = 0; i < 4; i++)
        if (!EditTextToInt(Text(timers[i]), 0, kTimerMax, t[i]))
            return;
    if (!EditTextToInt(Text(Edit_Retry), 0, kRetryMax, retry))
        return;

    // A row without a value keeps the record's port or rate.
    int port = ComboBox_port->currentIndex();
    if (port >= 0)
        Conf.port = (uint16_t)(port + 1);
    int baud = ComboBox_BAUD->currentIndex();
    if (baud >= 0 && baud != kBlankBaudRow)
        Conf.baud = (uint16_t)BaudRateAt(baud);
    // With no row selected, the record's kind is kept.
    if (ComboBox_MS->currentIndex() >= 0)
        Conf.kind = (uint8_t)ComboBox_MS->currentIndex();
    // The high byte keeps its own bit 7 and takes the id's upper bits: id 0x1234 with dvid_h 0x80
    // gives dvid_h 0x92 and dvid_l 0x34.
    Conf.dvid_h = (uint8_t)((Conf.dvid_h & 0x80) | (id / 256));
    Conf.dvid_l = (uint8_t)(id % 256);
    for (int i = 0; i < 4; i++)
        Conf.T[i] = (int16_t)t[i];
    Conf.retry = (uint8_t)retry;
    TakeOption(Conf.dvid_ck, CB_dvidck);
    TakeOption(Conf.s9f1_rsp, CB_s9f1);
    TakeOption(Conf.s9f9_rsp, CB_S9F9);
    TakeOption(Conf.wblk_ck, CB_dblck);
    TakeOption(Conf.s9f0_rsp, CB_s9f0);
    // Only the change variant passes the kind and hsms_flags to MarkDefined, and it does so before
    // the record is stored.
    if (change_)
        MarkDefined(Conf.kind, Conf.hsms_flags);
    TVX_SetChConf(Channel, &Conf);
    // The change variant stays open after storing.
    if (!change_)
        close();
}

void TformSetSECS::FormClose(TCloseAction &) { ClosedNow(); }
