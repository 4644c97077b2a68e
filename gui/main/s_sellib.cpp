/*
 * Lists the registered library programs in a three-column grid (number, library name, program
 * file) and returns the chosen file as an absolute path in Result. FormCreate fixes the grid's
 * shape and records the form width and the height outside the grid. Each first activation refills
 * the rows from the engine and sizes the form to them. OK or a double-click takes the selected
 * row's file, and Cancel clears Result. FormResize holds the width.
 */
#include "s_sellib.h"

#include "builders.h"
#include "dialogs.h"
#include "s_lib.h"
#include "s_main.h"
#include "sjis.h"
#include "strgrid.h"
#include "tvxcore.h"
#include "tvxplat.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

TformSelLib *formSelLib = nullptr;

namespace {

// Pixel widths of the columns; their sum plus 40 is the form's first width.
const int kColWidths[3] = {30, 198, 216};
const char *kHeadings[3] = {"番号", " ﾗｲﾌﾞﾗﾘ名", "ﾌﾟﾛｸﾞﾗﾑﾌｧｲﾙ名"};

}  // namespace

TformSelLib::TformSelLib() {
    SetCaption("追加ｼﾅﾘｵﾗｲﾌﾞﾗﾘの選択");
    QWidget *body = new QWidget(this);
    QVBoxLayout *v = new QVBoxLayout(body);
    SG1 = new TStringGrid(body);
    SG1->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->addWidget(SG1);
    AddButtonRow(v, body, {{&BTB_ok, "確定"}, {&BTN_cancel, "ｷｬﾝｾﾙ"}});
    setCentralWidget(body);
    connect(BTB_ok, &QPushButton::clicked, this, &TformSelLib::BTB_okClick);
    connect(BTN_cancel, &QPushButton::clicked, this, &TformSelLib::BTN_cancelClick);
    connect(SG1, &TStringGrid::CellDblClick, this, [this](int, int) { BTB_okClick(); });
    resize(kColWidths[0] + kColWidths[1] + kColWidths[2] + 40, 400);
}

void TformSelLib::FormCreate() {
    SG1->SetColCount(3);
    SG1->SetRowCount(kRows);
    SG1->SetDefaultRowHeight(kRowHeight);
    for (int i = 0; i < 3; i++) {
        SG1->SetColWidth(i, kColWidths[i]);
        SG1->SetCell(i, 0, kHeadings[i]);
    }
    // Both values are taken once here, before any refill. FormResize and FormActivate's height
    // arithmetic depend on them.
    width_ = width();
    other_height_ = height() - SG1->height();
}

void TformSelLib::FormActivate() {
    if (!OpenOnce())
        return;
    // Rows cut off by the last showing come back numbered.
    SG1->SetRowCount(kRows);
    // Rows 1 to 2047 get labels such as " 1.".
    for (int r = 1; r < kRows - 1; r++)
        SG1->SetCell(0, r, plat_format("%2d.", r));
    SG1->ClearCells(1, 2, 1, kEntries);
    int n = 0;
    char file[LIST_TEXT_OUT], name[LIST_TEXT_OUT];
    // Entries are read until the engine returns nonzero or 2048 are taken. Entry n goes to row
    // n+1, below the heading row.
    for (; n < kEntries && API_get_pu_lib_info(n, file, name) == 0; n++) {
        SG1->SetCell(1, n + 1, name);
        SG1->SetCell(2, n + 1, file);
    }
    // The heading row, the entries and one spare row: three entries give 5 rows.
    int rows = n + 2;
    SG1->SetRowCount(rows);
    // At 18 rows or more, the form only grows, to 17 rows of 18 pixels plus the other parts. Below
    // that, 5 rows give a height of 90 + other_height_ + 5.
    if (rows >= kResourceRowHeight) {
        int h = 17 * kResourceRowHeight + other_height_ + 3;
        if (h > height())
            resize(width(), h);
    } else {
        resize(width(), rows * kResourceRowHeight + other_height_ + rows);
    }
    SG1->SetRow(1);
}

void TformSelLib::FormClose(TCloseAction &Action) {
    (void)Action;
    ClosedNow();
}

void TformSelLib::FormResize() {
    if (width_ > 0 && width() != width_)
        resize(width_, height());
}

void TformSelLib::BTB_okClick() {
    int row = SG1->Row();
    // With only the heading row selected the file is empty. It is then resolved against the main
    // window's home folder.
    std::string file = row > 0 ? SG1->Cell(2, row) : std::string();
    std::string home = formMain ? formMain->HomeDir : std::string();
    Result = AbsoluteFileName(home, file);
    // When the form is shown modeless, it is closed here. When modal, only the modal result is
    // set.
    SetModalResult(mrOk);
    if (!IsModal())
        close();
}

void TformSelLib::BTN_cancelClick() {
    Result.clear();
    SetModalResult(mrCancel);
    if (!IsModal())
        close();
}
