/*
 * Edits one channel's HSMS settings in one of two roles. The live dialog reads and writes the
 * channel's current configuration. The change dialog (change_) starts from fixed defaults for a
 * mode its opener set. build lays out a grid of counts with step buttons and on/off lists.
 * FormActivate fills it from Conf or from defaults, and showRows shows only the rows that fit Mode
 * and Flags. BTN_SetClick checks every field, then writes Conf and passes it to TVX_SetChConf.
 */
#include "s_sthsms.h"

#include "dialogs.h"
#include "s_lib.h"
#include "sjis.h"
#include "updown.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>
#include <cstring>

TformSetHSMS *formSetHSMS = nullptr;

namespace {
// The timers and the link test are stored as int16_t, whose largest value is 32767.
const int kTimerMax = 32767;
const int kPortMin = 1024;   // the definition file's reader refuses lower ports
const int kPortMax = 65535;
// Address texts go into 32-byte fields, so 15 characters leave the rest zero.
const size_t kAddressMax = 15;
const char *kDefaultPeer = "127.0.0.1";

// An address text of at most 15 characters, else the conversion error.
bool addressOk(const std::string &text) {
    // Only the length is checked; any text of up to 15 characters passes.
    if (text.size() <= kAddressMax)
        return true;
    ShowMessage(("'" + text + "' is not a valid address").c_str());
    return false;
}

std::string trimmed(const std::string &text) {
    size_t b = text.find_first_not_of(" \t"), e = text.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : text.substr(b, e - b + 1);
}

void putAddress(char (&field)[32], const std::string &text) {
    // The whole field is zeroed first so that no bytes of an older, longer address remain and the
    // text ends with NUL. Callers check the length with addressOk before this.
    memset(field, 0, sizeof field);
    memcpy(field, text.data(), text.size());
}

// A NUL-terminated text of a 32-byte field, never read past it.
std::string fieldText(const char (&field)[32]) { return std::string(field, strnlen(field, sizeof field)); }

}  // namespace

// The default construction is the live dialog.
TformSetHSMS::TformSetHSMS() : TformSetHSMS(false) {}

TformSetHSMS::TformSetHSMS(bool change) : TformChParam(change) { build(); }

void TformSetHSMS::build() {
    SetCaption("HSMS通信ﾊﾟﾗﾒｰﾀ");
    QWidget *body = new QWidget(this);
    QVBoxLayout *v = new QVBoxLayout(body);
    GroupBox1 = new QGroupBox(body);
    QGridLayout *g = new QGridLayout(GroupBox1);
    v->addWidget(GroupBox1);

    auto label = [this](const char *text) { return new QLabel(FromSjis(text), GroupBox1); };
    auto edit = [this](int width) {
        QLineEdit *e = new QLineEdit(GroupBox1);
        e->setFixedWidth(width);
        SetOnEnter(e);
        return e;
    };
    // Kind 0 steps the hex session ID with StepId; kinds 1 and 2 step a count with StepCount,
    // passing 10 or 0.
    auto updown = [this](QLineEdit *e, int kind) {
        TUpDown *u = new TUpDown(GroupBox1);
        connect(u, &TUpDown::Clicked, this, [this, e, kind](int step) {
            if (kind == 0)
                StepId(e, step);
            else
                StepCount(e, step, kind == 1 ? 10 : 0);
        });
        return u;
    };

    Edit_Mode = edit(110);
    // The mode is only displayed; the dialog never changes Mode.
    Edit_Mode->setReadOnly(true);
    Edit_Port = edit(70);
    Edit_Host = edit(130);
    Edit_IP = edit(130);
    Edit_DVID = edit(70);
    Edit_T3 = edit(70);
    Edit_T5 = edit(70);
    Edit_T6 = edit(70);
    Edit_T7 = edit(70);
    Edit_T8 = edit(70);
    Edit_LinkTest = edit(70);
    UpDown1 = updown(Edit_DVID, 0);
    UpDown2 = updown(Edit_T3, 1);
    UpDown3 = updown(Edit_T5, 1);
    UpDown4 = updown(Edit_T6, 1);
    UpDown5 = updown(Edit_T7, 1);
    UpDown6 = updown(Edit_T8, 1);
    UpDown8 = updown(Edit_LinkTest, 2);
    CB_dvidck = OnOffList(GroupBox1);
    CB_s9f1 = OnOffList(GroupBox1);
    CB_s9f9 = OnOffList(GroupBox1);
    CB_dblck = OnOffList(GroupBox1);
    CB_s9f0 = OnOffList(GroupBox1);
    CB_msg = OnOffList(GroupBox1);
    // These labels are kept because showRows hides them or changes their text.
    Label_Host = label("ｻｰﾊﾞｰIP");
    Label_IP = label("IPｱﾄﾞﾚｽ");
    Label_msg = label("切断MSG");

    int row = 0;
    g->addWidget(label("接続ﾓｰﾄﾞ"), row, 0);
    // Captions sit in column 0. Text rows span columns 1–2, and each count puts its step button in
    // column 2.
    g->addWidget(Edit_Mode, row++, 1, 1, 2);
    g->addWidget(label("ﾎﾟｰﾄ番号"), row, 0);
    g->addWidget(Edit_Port, row++, 1, 1, 2);
    g->addWidget(Label_Host, row, 0);
    g->addWidget(Edit_Host, row++, 1, 1, 2);
    g->addWidget(Label_IP, row, 0);
    g->addWidget(Edit_IP, row++, 1, 1, 2);
    struct {
        const char *caption;
        QLineEdit *edit;
        TUpDown *spin;
    } counts[] = {{"SESSION ID", Edit_DVID, UpDown1},   {"T3 (x100ms)", Edit_T3, UpDown2},
                  {"T5 (x100ms)", Edit_T5, UpDown3},    {"T6 (x100ms)", Edit_T6, UpDown4},
                  {"T7 (x100ms)", Edit_T7, UpDown5},    {"T8 (x100ms)", Edit_T8, UpDown6},
                  {"LINKTEST (sec)", Edit_LinkTest, UpDown8}};
    for (auto &c : counts) {
        g->addWidget(label(c.caption), row, 0);
        g->addWidget(c.edit, row, 1);
        g->addWidget(c.spin, row++, 2);
    }
    // The on/off options start again at row 0, in columns 3 and 4.
    row = 0;
    struct {
        QLabel *caption;
        QComboBox *list;
    } options[] = {{label("DVID CHECK"), CB_dvidck}, {label("S9F1"), CB_s9f1}, {label("S9F9"), CB_s9f9},
                   {label("WBLK CHECK"), CB_dblck},  {label("S9F0"), CB_s9f0}, {Label_msg, CB_msg}};
    for (auto &o : options) {
        g->addWidget(o.caption, row, 3);
        g->addWidget(o.list, row++, 4);
    }

    QHBoxLayout *h = new QHBoxLayout;
    h->addStretch();
    // The base class supplies the Set and Close buttons; here they are moved into this body.
    BTN_Set->setParent(body);
    BTN_Close->setParent(body);
    h->addWidget(BTN_Set);
    h->addWidget(BTN_Close);
    v->addLayout(h);
    setCentralWidget(body);
}

void TformSetHSMS::FormActivate() {
    // The live dialog keeps its open flag only; the change dialog enters
    // the window list.
    if (change_) {
        // The change dialog uses OpenOnce. The live dialog uses Tag as its open flag, set here and
        // cleared in FormClose, so a second activation while it is open refills nothing.
        if (!OpenOnce())
            return;
    } else {
        if (Tag == 1)
            return;
        Tag = 1;
    }
    if (!change_) {
        // Only the live dialog reads the channel. The change dialog keeps the Mode and Flags its
        // opener set, e.g. TformSelProt's chosen row.
        TVX_GetChConf(Channel, &Conf);
        Mode = Conf.kind;
        Flags = Conf.hsms_flags;
    }
    showRows();
    if (change_) {
        Edit_Port->setText("5000");
        Edit_DVID->setText("0001");
        Edit_T3->setText("450");
        Edit_T5->setText("100");
        Edit_T6->setText("50");
        Edit_T7->setText("100");
        Edit_T8->setText("50");
        Edit_LinkTest->setText("150");
        Edit_Host->setText(kDefaultPeer);
        // A remote channel starts with the loopback peer; a passive one starts with "any".
        Edit_IP->setText(Mode == CH_HSMS_REMOTE ? kDefaultPeer : "any");
        for (QComboBox *on : {CB_dvidck, CB_s9f1, CB_s9f9, CB_dblck})
            on->setCurrentIndex(1);
        CB_s9f0->setCurrentIndex(0);
        CB_msg->setCurrentIndex(0);
    } else {
        // Active shows the server name. Remote, or passive without the any-client flag, shows the
        // stored IP. Otherwise it shows "any".
        if (Mode == CH_HSMS_ACTIVE)
            Edit_Host->setText(FromSjis(fieldText(Conf.svr_name)));
        else if (Mode == CH_HSMS_REMOTE || !(Flags & HSF_ANY_CLIENT))
            Edit_IP->setText(FromSjis(fieldText(Conf.ip)));
        else
            Edit_IP->setText("any");
        CB_msg->setCurrentIndex((Flags & HSF_DESELECT) ? 1 : 0);
        SetText(Edit_Port, "%4d", Conf.port);
        // The two ID bytes are shown as four hex digits: dvid_h 0x12 and dvid_l 0x34 give "1234".
        SetText(Edit_DVID, "%4.4x", Conf.dvid_h * 256 + Conf.dvid_l);
        // Each timer's index is its number minus one: T3 is T[2], T5 to T8 are T[4] to T[7].
        SetText(Edit_T3, "%d", Conf.T[2]);
        SetText(Edit_T5, "%d", Conf.T[4]);
        SetText(Edit_T6, "%d", Conf.T[5]);
        SetText(Edit_T7, "%d", Conf.T[6]);
        SetText(Edit_T8, "%d", Conf.T[7]);
        SetText(Edit_LinkTest, "%d", Conf.linktest);
        ShowOption(CB_dvidck, Conf.dvid_ck);
        ShowOption(CB_s9f1, Conf.s9f1_rsp);
        ShowOption(CB_s9f9, Conf.s9f9_rsp);
        ShowOption(CB_dblck, Conf.wblk_ck);
        ShowOption(CB_s9f0, Conf.s9f0_rsp);
    }
    adjustSize();
    // The size after filling is kept, and FormResize snaps back to it.
    size_ = size();
}

// Rows by the working mode and flags.
void TformSetHSMS::showRows() {
    char caption[64];
    // For example, channel 2 with HSF_GS gives "Channel-2  GS Session".
    snprintf(caption, sizeof caption, "Channel-%d%s", Channel, (Flags & HSF_GS) ? "  GS Session" : "  SS Session");
    GroupBox1->setTitle(FromSjis(caption));
    const bool active = Mode == CH_HSMS_ACTIVE, remote = Mode == CH_HSMS_REMOTE;
    Edit_Mode->setText(active ? "Active" : remote ? "Remote/Active" : "Passive");
    Label_Host->setVisible(active);
    Edit_Host->setVisible(active);
    Label_IP->setVisible(!active);
    Edit_IP->setVisible(!active);
    Label_IP->setText(remote ? FromSjis("IPｱﾄﾞﾚｽ") : QString("Client IP"));
    // The disconnect-message row shows only for GS in the active or remote mode.
    const bool msg = (Flags & HSF_GS) && Mode != CH_HSMS_PASSIVE;
    Label_msg->setVisible(msg);
    CB_msg->setVisible(msg);
}

void TformSetHSMS::FormResize() {
    if (size_.isValid() && size() != size_)
        resize(size_);
}

void TformSetHSMS::BTN_SetClick() {
    // Every value is read before anything is stored.
    int port, id, t[5], linktest;
    // Each check returns before any store, so a bad field leaves Conf unchanged. A port of 80 is
    // refused because it is below 1024.
    if (!EditTextToInt(Text(Edit_Port), kPortMin, kPortMax, port))
        return;
    const std::string host = trimmed(Text(Edit_Host)), ip = trimmed(Text(Edit_IP));
    if (Mode == CH_HSMS_ACTIVE && !addressOk(host))
        return;
    // An empty field or "any" in any letter case means any client.
    const bool any = ip.empty() || SameNoCase(ip.c_str(), "any");
    // An address is checked only in the modes that store it.
    if ((Mode == CH_HSMS_REMOTE || (Mode == CH_HSMS_PASSIVE && !any)) && !addressOk(ip))
        return;
    // The session ID is hex, from 0 up to 0xFFFF.
    if (!EditTextToHexId(Text(Edit_DVID), 0xFFFF, id))
        return;
    QLineEdit *timers[5] = {Edit_T3, Edit_T5, Edit_T6, Edit_T7, Edit_T8};
    for (int i = 0; i < 5; i++)
        if (!EditTextToInt(Text(timers[i]), 0, kTimerMax, t[i]))
            return;
    if (!EditTextToInt(Text(Edit_LinkTest), 0, kTimerMax, linktest))
        return;

    int flags = Flags;
    Conf.port = (uint16_t)port;
    if (Mode == CH_HSMS_ACTIVE) {
        putAddress(Conf.svr_name, host);
    } else if (Mode == CH_HSMS_PASSIVE) {
        if (any) {
            flags |= HSF_ANY_CLIENT;
        } else {
            putAddress(Conf.ip, ip);
            flags &= ~HSF_ANY_CLIENT;
        }
    } else if (Mode == CH_HSMS_REMOTE) {
        putAddress(Conf.ip, ip);
    }
    // For example, ID 0x1234 stores dvid_h 0x12 and dvid_l 0x34.
    Conf.dvid_h = (uint8_t)(id / 256);
    Conf.dvid_l = (uint8_t)(id % 256);
    Conf.T[2] = (int16_t)t[0];
    // t[1]..t[4] (T5..T8) go to T[4]..T[7].
    for (int i = 1; i < 5; i++)
        Conf.T[3 + i] = (int16_t)t[i];
    Conf.linktest = (int16_t)linktest;
    TakeOption(Conf.dvid_ck, CB_dvidck);
    TakeOption(Conf.s9f1_rsp, CB_s9f1);
    TakeOption(Conf.s9f9_rsp, CB_s9f9);
    TakeOption(Conf.wblk_ck, CB_dblck);
    TakeOption(Conf.s9f0_rsp, CB_s9f0);
    // The deselect flag is rebuilt from the list and kept only on GS sessions, so SS always clears
    // it.
    flags &= ~HSF_DESELECT;
    if ((flags & HSF_GS) && CB_msg->currentIndex() > 0)
        flags |= HSF_DESELECT;
    Flags = flags;
    Conf.hsms_flags = (uint8_t)flags;
    // Only the change dialog also marks the mode and flags as defined.
    if (change_)
        MarkDefined(Mode, flags);
    TVX_SetChConf(Channel, &Conf);
    // The live dialog closes after storing, while the change dialog stays open.
    if (!change_)
        close();
}

void TformSetHSMS::FormClose(TCloseAction &) {
    // The change dialog leaves the window list. The live dialog clears Tag, so its next activation
    // reloads the channel.
    if (change_)
        ClosedNow();
    else
        Tag = 0;
}
