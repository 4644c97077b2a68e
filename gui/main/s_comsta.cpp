/*
 * Shows the state of channels 1 to 8 in a fixed 9-by-5 grid, with row 0 holding the titles.
 * Refresh asks the driver for each channel's kind and flags, its open and state words, and, for
 * SECS-I, its link state and modem lines, then fills the cells. A timer started at opening calls
 * Refresh every second, and FormClose stops it. FormResize puts back the size the window had just
 * after it opened.
 */
#include "s_comsta.h"

#include "builders.h"
#include "sjis.h"
#include "tvxcomm.h"
#include "tvxplat.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

TformCommState *formCommState = nullptr;

namespace {

// The refresh interval, in milliseconds.
const int kRefreshMs = 1000;
// The pixels per character of a column's width.
const int kCharWidth = 8;

// The width in characters and the title of each column, in grid order.
const struct {
    int width;
    const char *title;
} kColumns[TformCommState::kCols] = {
    {5, "CH No."}, {18, "ﾌﾟﾛﾄｺﾙ"}, {7, "OPEN状態"}, {10, "通信状態"}, {27, "制御信号状態"}};

// Names by state number; a state without one reads as state 0.
const char *secsStateName(int state) {
    switch (state) {
    case 1: return "ENQ Rcvd";
    case 2: return "LEN Rcvd";
    case 3: return "TXT Rcvd";
    case 4: return "ENQ Wait(Mult-Blk)";
    case 5: return "ENQ Wait(Retry)";
    case 10: return "ENQ Sent";
    case 11: return "LEN Sent";
    case 12: return "TXT Sent";
    case 13: return "ACK Rcvd";
    default: return "IDLE";
    }
}

// A state outside 0..4 reads as "IDLE".
const char *hsmsStateName(int state) {
    static const char *const kNames[] = {"IDLE", "CONNECT WAIT", "SELECT WAIT", "SELECTED", "DESELECT.RSP Wait"};
    return state >= 0 && state < 5 ? kNames[state] : kNames[0];
}

// Bit 0x80 of the kind marks a defined channel and the low 7 bits give its mode. Flag bit 0x40
// selects GS over SS. For example, kind 0x82 with flag 0x40 gives "HSMS-GS(active)".
std::string protocolName(int kind, int flag) {
    if (!(kind & 0x80))
        return "Not Used";
    const bool gs = (flag & 0x40) != 0;
    switch (kind & 127) {
    case 0: return "SECS(master)";
    case 1: return "SECS(slave)";
    case 2: return gs ? "HSMS-GS(active)" : "HSMS-SS(active)";
    case 3: return gs ? "HSMS-GS(passive)" : "HSMS-SS(passive)";
    case 4: return gs ? "HSMS-GS(remote active)" : "HSMS-SS(remote active)";
    default: return "Not Used";
    }
}

}  // namespace

TformCommState::TformCommState() {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    SetCaption("通信CHの状態表示");
    QWidget *body = new QWidget(this);
    QVBoxLayout *v = new QVBoxLayout(body);
    StringGrid1 = new QTableWidget(kRows, kCols, body);
    StringGrid1->horizontalHeader()->hide();
    StringGrid1->verticalHeader()->hide();
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setSelectionMode(QAbstractItemView::NoSelection);
    StringGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StringGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Columns are sized in characters of 8 pixels: a font that fits them.
    StringGrid1->setWordWrap(false);
    StringGrid1->setTextElideMode(Qt::ElideNone);
    StringGrid1->setStyleSheet("QTableWidget { font-size: 11px; } QTableWidget::item { padding: 0px 1px; }");
    for (int r = 0; r < kRows; r++) {
        StringGrid1->setRowHeight(r, 20);
        for (int c = 0; c < kCols; c++)
            StringGrid1->setItem(r, c, new QTableWidgetItem);
    }
    // The widths add up to 5+18+7+10+27 = 67 characters, or 536 pixels. The grid is therefore 540
    // by 9*20+4 = 184 pixels with its frame.
    int width = 0;
    for (int c = 0; c < kCols; c++)
        width += kColumns[c].width * kCharWidth;
    StringGrid1->setFixedSize(width + 4, kRows * 20 + 4);
    v->addWidget(StringGrid1);
    AddButtonRow(v, body, {{&Btn_Refresh, "Refresh"}, {&BTN_Close, "閉じる"}});
    // The Refresh button stays hidden because the timer does the refreshing.
    Btn_Refresh->hide();
    setCentralWidget(body);
    Timer1 = new QTimer(this);
    Timer1->setInterval(kRefreshMs);
    connect(Timer1, &QTimer::timeout, this, &TformCommState::Refresh);
    connect(BTN_Close, &QPushButton::clicked, this, &TformCommState::BTN_CloseClick);
}

// The first activation of an opening refreshes the grid, starts the timer, fits the window and
// records its size for FormResize.
void TformCommState::FormActivate() {
    if (!OpenOnce())
        return;
    Refresh();
    Timer1->start();
    adjustSize();
    size_ = size();
}

// Any resize after opening is undone. Before the first opening, size_ is invalid and nothing is
// restored.
void TformCommState::FormResize() {
    if (size_.isValid() && size() != size_)
        resize(size_);
}

// A cell that is missing reads as an empty string.
std::string TformCommState::Cells(int col, int row) const {
    QTableWidgetItem *item = StringGrid1->item(row, col);
    return item ? ToSjis(item->text()) : std::string();
}

void TformCommState::setCell(int col, int row, const std::string &text) {
    StringGrid1->item(row, col)->setText(FromSjis(text));
}

// Kinds and flags come indexed by channel number, which matches the grid rows 1 to 8. Column
// widths and titles are set again on every refresh.
void TformCommState::Refresh() {
    int kinds[10] = {}, flags[10] = {};
    TVX_GetChPara(kinds, flags);
    for (int c = 0; c < kCols; c++) {
        StringGrid1->setColumnWidth(c, kColumns[c].width * kCharWidth);
        setCell(c, 0, kColumns[c].title);
    }
    for (int ch = 1; ch < kRows; ch++) {
        setCell(0, ch, plat_format("  %d", ch));
        setCell(1, ch, protocolName(kinds[ch], flags[ch]));
        int open = 0, state = 0;
        TVX_get_ch_info(ch, &open, &state);
        // Bit 0x40 of the open word marks an open channel. A closed channel blanks its link and
        // line columns.
        if (!(open & 0x40)) {
            setCell(2, ch, " close");
            setCell(3, ch, "");
            setCell(4, ch, "");
            continue;
        }
        setCell(2, ch, " open");
        // The low 7 bits are the mode, as in protocolName.
        const int mode = kinds[ch] & 127;
        if (mode == CH_SECS_MASTER || mode == CH_SECS_SLAVE) {
            // The SECS-I status word says only "ready"; the link state
            // comes from the driver's own word.
            setCell(3, ch, secsStateName(TVX_get_link_state(ch)));
            const int modem = TVX_get_comm_modem_status(ch);
            // Bit 0x20 of the modem status is DSR and bit 0x10 is CTS. DTR and RTS are always
            // shown as on.
            std::string lines = (modem & 0x20) ? "DSR=on  " : "DSR=off ";
            lines += (modem & 0x10) ? "CTS=on  " : "CTS=off ";
            setCell(4, ch, lines + "DTR=on RTS=on");
        } else {
            setCell(3, ch, hsmsStateName(state));
            setCell(4, ch, "");
        }
    }
}

void TformCommState::BTN_CloseClick() { close(); }

// Stopping the timer ends the refreshes until the next opening starts it again.
void TformCommState::FormClose(TCloseAction &) {
    Timer1->stop();
    ClosedNow();
}
