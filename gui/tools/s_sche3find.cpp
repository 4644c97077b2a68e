// The scenario window's cell search and the way back to the top.
#include "s_sche3.h"

#include "dialogs.h"
#include "s_info.h"
#include "s_search.h"
#include "sjis.h"
#include "strgrid.h"

#include <QAction>
#include <QTimer>

// Opens only for a valid panel index, so the index passed to SetTestWindow lies in [0, kPanels);
// the search form is registered as this project's Search window.
void TformSendSche3::menuSearchClick() {
    if (!formInfo || PrjId < 0 || PrjId >= TformInfo::kPanels)
        return;
    TformSearch *s;
    CreateForm(s);
    s->SetOwner(this);
    s->PrjId = PrjId;
    formInfo->SetTestWindow(PrjId, ToolKind::Search, s);
    // The menu item stays disabled while the search form is open; SearchClosed, called when that
    // form closes, enables it again.
    menuSearch->setEnabled(false);
    s->show();
}

void TformSendSche3::btnTopClick() {
    Runner().SetPos(1);
    CurCol = 1;
    SelectCell(1, 1);
}

void TformSendSche3::FindText(const std::string &text, int &found_col, int &found_row) {
    if (Timer1->isActive() || Runner().Running())
        return;
    int row = pos() < 1 ? 1 : pos();
    int col = CurCol < 1 ? 1 : CurCol;
    // When the last hit is the current cell, the search starts one cell further on, so pressing
    // search again finds the next match instead of the same one; column 5 wraps to column 1 of the
    // next row.
    if (found_col == col && found_row == row) {
        if (++col > 5) {
            col = 1;
            row++;
        }
    }
    for (int r = row; r < SG->RowCount(); r++) {
        for (int c = r == row ? col : 1; c <= 5; c++) {
            if (SjisFind(SG->Cell(c, r), text) != std::string::npos) {
                Runner().SetPos(r);
                CurCol = c;
                SelectCell(c, r);
                found_col = c;
                found_row = r;
                return;
            }
        }
    }
    // There is no wrap to the top; with no match the selection goes back to the current cell and
    // found_col/found_row keep their old values.
    SelectCell(CurCol, pos());
    ShowMessage((text + " がみつかりませんでした。").c_str());
}

void TformSendSche3::SearchClosed() { menuSearch->setEnabled(true); }
