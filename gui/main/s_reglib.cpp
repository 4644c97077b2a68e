/*
 * Builds the scenario library window and the grid routines that both registration windows use. The
 * grid routines map rows counted from the heading (row 0) onto the table's 0-based rows. The
 * window's first activation makes the main window's home folder current and fills the grid from
 * the core's library list. Add and delete change the core list and then write "pulib.prl" through
 * SaveListFile; a failed write reloads the list from the file. FormClose restores the folder that
 * was current before.
 */
#include "s_reglib.h"

#include "builders.h"
#include "dialogs.h"
#include "s_info.h"
#include "s_lib.h"
#include "s_main.h"
#include "sjis.h"
#include "tvxcore.h"
#include "tvxexec.h"
#include "tvxplat.h"

#include <QDir>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

TformRegLib *formRegLib = nullptr;

namespace {

// The limit for the text of each cell, cut by plat_sjis_fit.
const size_t kCellMax = 128;
// The pixel height of each row and of the heading.
const int kRowHeight = 20;
const int kFitRows = 18;
const int kHelpContext = 46;

// Creates the item on the first write to a cell. Its flags allow selecting but not editing. Later
// writes only replace the text, converted from Shift-JIS.
void setCell(QTableWidget *grid, int table_row, int col, const std::string &text) {
    QTableWidgetItem *item = grid->item(table_row, col);
    if (!item) {
        item = new QTableWidgetItem;
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        grid->setItem(table_row, col, item);
    }
    item->setText(FromSjis(text));
}

}  // namespace

// ---- Registration grids ----------------------------------------------------------

void SetupListGrid(QTableWidget *grid, const char *const heads[3], const int widths[3]) {
    grid->setColumnCount(3);
    QStringList labels;
    for (int i = 0; i < 3; i++)
        labels << FromSjis(heads[i]);
    grid->setHorizontalHeaderLabels(labels);
    for (int i = 0; i < 3; i++)
        grid->setColumnWidth(i, widths[i]);
    // The vertical header is hidden because column 0 carries the numbers.
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(kRowHeight);
    grid->horizontalHeader()->setFixedHeight(kRowHeight);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // One empty row exists before the first Fill.
    grid->setRowCount(1);
}

// Adds 1 for the heading row, so 4 table rows give 5.
int GridRowCount(const QTableWidget *grid) { return grid->rowCount() + 1; }

// With no current row, currentRow() is -1 and this gives 0, which callers take as no selection.
int GridRow(const QTableWidget *grid) { return grid->currentRow() + 1; }

void SelectGridRow(QTableWidget *grid, int row) {
    if (row >= 1 && row < GridRowCount(grid))
        grid->setCurrentCell(row - 1, 0);
}

// Row 0 (the heading) and rows below it give an empty string, as does a cell that has no item.
std::string GridCell(const QTableWidget *grid, int col, int row) {
    const QTableWidgetItem *item = row >= 1 ? grid->item(row - 1, col) : nullptr;
    return item ? ToSjis(item->text()) : std::string();
}

int FillListGrid(QTableWidget *grid, int max,
                 const std::function<bool(int, std::string &, std::string &)> &entry) {
    // Only columns 1 and 2 are cleared, because column 0 is renumbered after the rows are trimmed.
    for (int r = 0; r < grid->rowCount(); r++)
        for (int col = 1; col <= 2; col++)
            if (QTableWidgetItem *item = grid->item(r, col))
                item->setText(QString());
    int n = 0;
    std::string a, b;
    for (; n < max; n++) {
        a.clear();
        b.clear();
        if (!entry(n, a, b))
            break;
        // The table grows one row at a time as entries arrive.
        if (grid->rowCount() < n + 1)
            grid->setRowCount(n + 1);
        setCell(grid, n, 1, a.substr(0, plat_sjis_fit(a.data(), a.size(), kCellMax)));
        setCell(grid, n, 2, b.substr(0, plat_sjis_fit(b.data(), b.size(), kCellMax)));
    }
    // The row count is trimmed to the entries plus one empty row, which also drops rows left over
    // after a delete. With 3 entries there are 4 table rows, numbered " 1." to " 4.".
    grid->setRowCount(n + 1);
    for (int r = 0; r <= n; r++)
        setCell(grid, r, 0, plat_format("%2d.", r + 1));
    return n;
}

// Example with 3 entries: rows is 5, so the height is 6 row heights plus margin plus 5. At 18 rows
// or more the target is 18 row heights plus margin plus 3, and it is applied only when it is
// taller than the window.
void FitListWindow(TformBase *form, const QTableWidget *grid, int margin) {
    int rows = GridRowCount(grid);
    int row_height = grid->verticalHeader()->defaultSectionSize();
    if (rows < kFitRows) {
        form->resize(form->width(), (rows + 1) * row_height + margin + rows);
        return;
    }
    int height = row_height * kFitRows + margin + 3;
    if (height > form->height())
        form->resize(form->width(), height);
}

// The central widget's hinted height minus the grid's hinted height.
int ListWindowMargin(const TformBase *form, const QTableWidget *grid) {
    const QWidget *body = form->centralWidget();
    return body->sizeHint().height() - grid->sizeHint().height();
}

// The core's list is read back after any failure, including when MayWriteOwnFile refused the
// write. The box naming the platform's error appears only when a write was attempted.
bool SaveListFile(QWidget *owner, const std::string &path, int (*save)(const char *), int (*load)(const char *)) {
    // A list file that cannot be read is not replaced (said once).
    const bool may = MayWriteOwnFile(owner, path);
    if (may && save(path.c_str()) == 0)
        return true;
    if (may)
        ShowSaveFailed(owner, path, plat_save_error());
    load(path.c_str());
    return false;
}

// ---- The window ----------------------------------------------------------------

TformRegLib::TformRegLib() {
    SetCaption("ｼﾅﾘｵﾗｲﾌﾞﾗﾘの登録");
    QWidget *body = new QWidget(this);
    QVBoxLayout *v = new QVBoxLayout(body);
    v->addWidget(new QLabel(FromSjis("ｼﾅﾘｵﾌﾟﾛｸﾞﾗﾑﾌｧｲﾙ名と名前（題名）を入力し、追加してください。"), body));
    v->addWidget(new QLabel(FromSjis("一覧表の行を選択し、削除もできます。"), body));
    v->addWidget(new QLabel(FromSjis("ここで登録されたﾌﾟﾛｸﾞﾗﾑを、後でﾌﾟﾛｼﾞｪｸﾄに組込むことができます。"), body));
    QGridLayout *g = new QGridLayout;
    EDT_name = new QLineEdit(body);
    EDT_fname = new QLineEdit(body);
    BTN_refer = MakeButton(body, "参照");
    g->addWidget(new QLabel(FromSjis("名　前"), body), 0, 0);
    g->addWidget(EDT_name, 0, 1);
    g->addWidget(new QLabel(FromSjis("ﾌｧｲﾙ名"), body), 1, 0);
    g->addWidget(EDT_fname, 1, 1);
    g->addWidget(BTN_refer, 1, 2);
    v->addLayout(g);
    AddButtonRow(v, body, {{&BTN_reg, "追加"}, {&BTN_del, "削除"}, {&BTN_cancel, "閉じる"}, {&BTN_help, "ﾍﾙﾌﾟ"}},
                 raLeft);
    SG1 = new QTableWidget(body);
    static const char *const heads[3] = {"番号", " ﾗｲﾌﾞﾗﾘ名", "ﾌﾟﾛｸﾞﾗﾑﾌｧｲﾙ名"};
    static const int widths[3] = {30, 198, 216};
    SetupListGrid(SG1, heads, widths);
    v->addWidget(SG1, 1);
    setCentralWidget(body);
    resize(480, 420);

    connect(BTN_refer, &QPushButton::clicked, this, &TformRegLib::BTN_referClick);
    connect(BTN_reg, &QPushButton::clicked, this, &TformRegLib::BTN_regClick);
    connect(BTN_del, &QPushButton::clicked, this, &TformRegLib::BTN_delClick);
    connect(BTN_cancel, &QPushButton::clicked, this, &TformRegLib::BTN_cancelClick);
    connect(BTN_help, &QPushButton::clicked, this, &TformRegLib::BTN_helpClick);
}

void TformRegLib::FormCreate() {
    // The window keeps its width (wider when its texts need it in the font
    // used); its height follows the grid.
    setFixedWidth(std::max(width(), minimumSizeHint().width()));
    // Measured after construction so that the layout's size hints are available.
    margin_ = ListWindowMargin(this, SG1);
}

void TformRegLib::FormActivate() {
    if (!OpenOnce())
        return;
    // The previous folder is kept for FormClose. While the window is open, the main window's home
    // folder is current when it is known.
    SavedDir = CurrentFolder();
    if (formMain && !formMain->HomeDir.empty())
        plat_set_current_folder(formMain->HomeDir.c_str());
    // The inputs are cleared at each opening but not between additions.
    EDT_name->clear();
    EDT_fname->clear();
    Fill(1);
}

void TformRegLib::FormClose(TCloseAction &) {
    if (!SavedDir.empty())
        plat_set_current_folder(SavedDir.c_str());
    ClosedNow();
}

void TformRegLib::Fill(int row) {
    // The core gives the program file first and the library name second. The grid shows the name
    // in column 1 and the file in column 2.
    FillListGrid(SG1, kGridRows, [](int i, std::string &name, std::string &file) {
        char prog[LIST_TEXT_OUT] = {}, lib[LIST_TEXT_OUT] = {};
        if (API_get_pu_lib_info(i, prog, lib) != 0)
            return false;
        name = lib;
        file = prog;
        return true;
    });
    FitListWindow(this, SG1, margin_);
    SelectGridRow(SG1, row);
}

// The picked path goes into the file field. The home folder is made current again afterwards,
// whether or not a file was picked.
void TformRegLib::BTN_referClick() {
    std::string path;
    if (OpenFileDialog(this, nullptr, "Program File(*.pro)|*.pro", CurrentFolder(), path))
        EDT_fname->setText(FromSjis(path));
    if (formMain && !formMain->HomeDir.empty())
        plat_set_current_folder(formMain->HomeDir.c_str());
}

void TformRegLib::BTN_regClick() {
    // Both fields are trimmed of surrounding white space, and both must be non-empty.
    std::string name = ToSjis(EDT_name->text().trimmed());
    std::string file = ToSjis(EDT_fname->text().trimmed());
    if (name.empty() || file.empty()) {
        ShowMessage("名前とファイル名の両方をセットしてください。");
        return;
    }
    std::string home = HomeFolder();
    // A relative name is taken as relative to the home folder. An absolute one is stored relative
    // to the home folder.
    std::string rel = RelativeFileName(home, AbsoluteFileName(home, file));
    // A registration the core refuses returns without writing the file or refilling the grid.
    if (API_reg_pu_lib_info(rel.c_str(), name.c_str()) != 0)
        return;
    // The grid still shows the old list here. With 3 entries, GridRowCount is 5 and new_row is 4,
    // the new entry's row after Fill.
    int new_row = GridRowCount(SG1) - 1;
    if (!save())
        new_row = GridRow(SG1);
    Fill(new_row);
}

bool TformRegLib::save() {
    // The info window's library file name when that window exists, otherwise "pulib.prl".
    return SaveListFile(this, HomeFile(formInfo ? formInfo->PuLibFile : "pulib.prl"), API_save_pu_lib,
                        API_load_pu_lib);
}

void TformRegLib::BTN_delClick() {
    int row = GridRow(SG1);
    std::string name = GridCell(SG1, 1, row);
    // No selection or the trailing empty row gives nothing to delete.
    if (row < 1 || name.empty())
        return;
    if (!AskYesNo(this, (name + "ライブラリィを削除してよろしいですか？").c_str()))
        return;
    API_del_pu_lib_info(row - 1);
    save();
    // Selecting the same row number afterwards lands on the entry that followed the deleted one.
    Fill(row);
}

void TformRegLib::BTN_cancelClick() { close(); }

void TformRegLib::BTN_helpClick() { XAPI_help_window(kHelpContext); }

void TformRegLib::keyPressEvent(QKeyEvent *event) {
    if (!OpenHelpOnF1(event, kHelpContext))
        TformBase::keyPressEvent(event);
}
