/*
 * Holds what the channel parameter dialogs share. The constructor zeroes the record copy, sets its
 * S9F11 default and wires Set and Close. The helpers convert between line edits and numbers, with
 * wrapping spin steps, and between ON/OFF lists and option bytes. MarkDefined fills in the record
 * as a change dialog leaves it. ShowChannelParams picks the global SECS-I or HSMS dialog by mode
 * and shows it modally at a given point.
 */
#include "s_chparam.h"

#include "builders.h"
#include "s_lib.h"
#include "s_sthsms.h"
#include "s_stsecs.h"
#include "sjis.h"
#include "tvxplat.h"

#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>
#include <cstring>

namespace {
// The highest id the spin step reaches before it wraps.
const int kIdWrap = 32767;
const int kS9F11Default = 65536;
}

TformChParam::TformChParam(bool change) : change_(change) {
    memset(&Conf, 0, sizeof Conf);
    // The S9F11 limit that the definition file gives a channel without
    // one, so a new channel saved and read back is the same.
    Conf.s9f11_size = kS9F11Default;
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    BTN_Set = MakeButton(this, "確定");
    BTN_Close = MakeButton(this, "閉じる");
    connect(BTN_Set, &QPushButton::clicked, this, [this] { BTN_SetClick(); });
    connect(BTN_Close, &QPushButton::clicked, this, &TformChParam::BTN_CloseClick);
}

void TformChParam::BTN_CloseClick() { close(); }

QComboBox *TformChParam::OnOffList(QWidget *parent) {
    QComboBox *list = new QComboBox(parent);
    list->addItem("OFF");
    list->addItem("ON");
    SetOnEnter(list);
    return list;
}

std::string TformChParam::Text(QLineEdit *edit) { return ToSjis(edit->text()); }

void TformChParam::SetText(QLineEdit *edit, const char *format, int value) {
    edit->setText(FromSjis(plat_format(format, value)));
}

// A text "7fff" stepped +1 gives 32768, which wraps to "0000". A text "0000" stepped -1 gives -1,
// which wraps to "7fff". The parse accepts up to 0xFFFF, so "9000" stepped +1 also wraps to
// "0000".
void TformChParam::StepId(QLineEdit *edit, int step) {
    int id;
    if (!EditTextToHexId(Text(edit), 0xFFFF, id))
        return;
    id += step;
    if (id > kIdWrap)
        id = 0;
    else if (id < 0)
        id = kIdWrap;
    SetText(edit, "%4.4x", id);
}

// The upper bound 2147483646 leaves room for a +1 step without overflow. For example, "0" stepped
// -1 gives -1, which is replaced by below_zero.
void TformChParam::StepCount(QLineEdit *edit, int step, int below_zero) {
    int v;
    if (!EditTextToInt(Text(edit), -2147483647, 2147483646, v))
        return;
    v += step;
    if (v < 0)
        v = below_zero;
    SetText(edit, "%d", v);
}

void TformChParam::SetOnEnter(QWidget *widget) {
    OnEnterKey(widget, [this] { BTN_SetClick(); });
}

void TformChParam::TakeOption(uint8_t &byte, QComboBox *list) {
    // Row 0 ("OFF") stores 0 and row 1 ("ON") stores 1.
    if (list->currentIndex() >= 0)
        byte = (uint8_t)list->currentIndex();
}

// A byte above 1 selects no row, so a later TakeOption leaves that byte as it was.
void TformChParam::ShowOption(QComboBox *list, uint8_t byte) { list->setCurrentIndex(byte <= 1 ? byte : -1); }

// The flags are overwritten, not ORed, so any earlier flag bits of the record are dropped.
void TformChParam::MarkDefined(int mode, int hsms_flags) {
    Conf.kind = (uint8_t)mode;
    Conf.hsms_flags = (uint8_t)hsms_flags;
    Conf.flags = CHF_DEFINED;
    // As the definition file's reader does: a remote channel's notices
    // name the channel itself.
    if (mode == CH_HSMS_REMOTE)
        Conf.flags |= CHF_OWN_NOTE;
}

// The channel and the position are set on the shared dialog before it is shown. Any mode other
// than 0 or 1 opens the HSMS dialog.
void ShowChannelParams(int ch, int mode, const QPoint &pos) {
    TformChParam *dialog;
    if (mode == CH_SECS_MASTER || mode == CH_SECS_SLAVE)
        dialog = formSetSECS;
    else
        dialog = formSetHSMS;
    dialog->Channel = ch;
    dialog->SetLeft(pos.x());
    dialog->SetTop(pos.y());
    dialog->ShowModal();
}
