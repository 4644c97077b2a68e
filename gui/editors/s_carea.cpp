/*
 * Shows a 20-by-4 read-only grid of cells numbered 0 to 79 and records the picked cell in
 * Position. Double-clicking a cell or pressing 設定 stores that cell's number, while 閉じる leaves
 * Position untouched. Either button then ends a modal run with mrOk or mrCancel, or else closes
 * the window. FormOpen sets Position back to -1 when Tag is 0, and FormClose clears Tag.
 * ChoosePlacement runs the picker modally and turns -1 into no value.
 */
#include "s_carea.h"

#include "builders.h"
#include "dialogs.h"
#include "sjis.h"
#include "tvxplat.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cstdio>

TformCArea *formCArea = nullptr;

TformCArea::TformCArea() {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    SetCaption("ｵﾌﾞｼﾞｪｸﾄ配置位置");
    QWidget *body = new QWidget(this);
    QVBoxLayout *v = new QVBoxLayout(body);
    SG = new QTableWidget(kRows, kCols, body);
    SG->horizontalHeader()->hide();
    SG->verticalHeader()->hide();
    SG->horizontalHeader()->setDefaultSectionSize(40);
    SG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SG->setSelectionMode(QAbstractItemView::SingleSelection);
    v->addWidget(SG, 1);
    AddButtonRow(v, body, {{&BTN_ok, "設定"}, {&BTN_quit, "閉じる"}});
    setCentralWidget(body);
    resize(4 * 40 + 60, 420);
    connect(SG, &QTableWidget::cellDoubleClicked, this, &TformCArea::BTN_okClick);
    connect(BTN_ok, &QPushButton::clicked, this, &TformCArea::BTN_okClick);
    connect(BTN_quit, &QPushButton::clicked, this, &TformCArea::BTN_quitClick);
}

void TformCArea::FormCreate() {
    // This form keeps the normal style.
    SetFormStyle(fsNormal);
    for (int r = 0; r < kRows; r++)
        for (int c = 0; c < kCols; c++)
            SG->setItem(r, c, new QTableWidgetItem(FromSjis(plat_format(" %d", r * kCols + c))));
    SG->setCurrentCell(0, 0);
}

void TformCArea::FormOpen() {
    if (Tag == 1)
        return;
    // Tag stays 1 until FormClose, so a reopen without a close keeps the last Position.
    Tag = 1;  // not in the window list
    Position = -1;
}

void TformCArea::FormClose(TCloseAction &) { Tag = 0; }

void TformCArea::BTN_okClick() {
    const int row = SG->currentRow(), col = SG->currentColumn();
    // With no current cell, Position keeps its earlier value.
    if (row >= 0 && col >= 0)
        Position = row * kCols + col;
    if (IsModal())
        SetModalResult(mrOk);
    else
        close();
}

void TformCArea::BTN_quitClick() {
    if (IsModal())
        SetModalResult(mrCancel);
    else
        close();
}

std::optional<int> ChoosePlacement() {
    formCArea->ShowModal();
    // Cancelling does not change Position, so this is nullopt only if Position was still -1.
    if (formCArea->Position == -1)
        return std::nullopt;
    return formCArea->Position;
}
