/*
 * Shows a communication report file, read as CSV into a string grid. OpenReportViewer creates the
 * window, sets FileName and registers it with the info window under its owner. The first
 * activation loads the file, widens the columns and shortens the window to fit the rows loaded,
 * and FormResize gives the last column the remaining width. The menus save a byte copy of the
 * file, print a paged text built from the grid or a hard copy of the screen, and write columns 1
 * to 3 to a ".csv" file that the desktop opener is then started on. Closing removes the window
 * from the info window and frees it.
 */
#include "s_report.h"

#include "printing.h"

#include "dialogs.h"
#include "s_info.h"
#include "s_lib.h"
#include "s_main.h"
#include "sjis.h"
#include "strgrid.h"
#include "tvxexec.h"
#include "tvxplat.h"

#include <QAction>
#include <QDateTime>
#include <QMenuBar>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

// The width and heading of each of the 4 grid columns, passed to LoadCsvFileToGrid.
const TGridColumn kReportColumns[4] = {
    {4, "番号"},
    {23, "送受信ﾒｯｾｰｼﾞ"},
    {25, "ﾃﾞｰﾀｱｲﾃﾑ名[ﾊﾞｲﾄｻｲｽﾞ]"},
    {64, "ﾃﾞｰﾀｱｲﾃﾑの値"},
};

namespace {

// The desktop's opener stands in for the spreadsheet program.
const char *kOpener = "xdg-open";

std::string blanks(int n) { return std::string((size_t)n, ' '); }

// Reads the whole file in 64 KiB chunks. It is false when the file does not open or a read error
// occurs, and bytes may then hold only part of the file.
bool readAll(const std::string &path, std::string &bytes) {
    FILE *f = plat_fopen_plain(path.c_str());
    if (!f)
        return false;
    bytes.clear();
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        bytes.append(buf, n);
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

}  // namespace

TformReport::TformReport() {
    SetCaption("通信履歴レポート");
    QMenu *file = menuBar()->addMenu(FromSjis("ﾌｧｲﾙ(&F)"));
    menuSave = file->addAction(FromSjis("別名で保存(&S)"));
    QMenu *print = file->addMenu(FromSjis("印刷(&P)"));
    menuPrint = print->menuAction();
    menuText = print->addAction(FromSjis("ﾃｷｽﾄ形式印刷(&T)"));
    menuHCopy = print->addAction(FromSjis("画面ﾊｰﾄﾞｺﾋﾟｰ(&H)"));
    file->addSeparator();
    menuExit = file->addAction(FromSjis("閉じる(&X)"));
    QMenu *tools = menuBar()->addMenu(FromSjis("ﾂｰﾙ(&T)"));
    menuExcel = tools->addAction(FromSjis("Excel起動(&E)"));
    connect(menuSave, &QAction::triggered, this, &TformReport::menuSaveClick);
    connect(menuText, &QAction::triggered, this, &TformReport::menuTextClick);
    connect(menuHCopy, &QAction::triggered, this, &TformReport::menuHCopyClick);
    connect(menuExit, &QAction::triggered, this, &TformReport::menuExitClick);
    connect(menuExcel, &QAction::triggered, this, &TformReport::menuExcelClick);

    Panel1 = new QWidget(this);
    QVBoxLayout *v = new QVBoxLayout(Panel1);
    v->setContentsMargins(0, 0, 0, 0);
    SG = new TStringGrid(Panel1);
    SG->SetColCount(kCols);
    SG->SetDefaultRowHeight(kDefaultRowHeight);
    SG->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->addWidget(SG);
    setCentralWidget(Panel1);
    resize(960, 600);
}

void TformReport::FormActivate() {
    if (!OpenOnce())
        return;
    SetCaption(("通信レポートファイル - " + FileName).c_str());
    RowsLoaded = LoadCsvFileToGrid(2, SG, FileName.c_str(), kCols, kReportColumns, kFirstRows);
    // Every column but the last (which takes the rest) widens to its
    // longest text in the grid's font.
    for (int c = 0; c < kCols - 1; c++)
        SG->SetColWidth(c, std::max(SG->ColWidth(c), SG->TextFitWidth(c)));
    // When the grid has room for more rows than were loaded, the window is shortened so the grid
    // keeps RowsLoaded + 3 row heights. For example, 10 loaded rows leave the grid 13 row heights
    // tall.
    int room = SG->height() / kDefaultRowHeight + 1;
    if (room > RowsLoaded) {
        int shorter = SG->height() - (RowsLoaded + 3) * kDefaultRowHeight;
        if (shorter > 0)
            resize(width(), height() - shorter);
    }
    // Called here so the last column takes the remaining width after the first three columns were
    // widened.
    FormResize();
}

void TformReport::FormClose(TCloseAction &Action) {
    // The report is removed from the info window's owned windows before caFree lets it be deleted.
    if (formInfo)
        formInfo->RemoveOwnedWindow(this);
    ClosedNow();
    Action = caFree;
}

void TformReport::FormResize() {
    // The panel width minus 4 and the first three columns' widths. Column 3 is changed only when
    // something remains.
    int rest = Panel1->width() - 4 - SG->ColWidth(0) - SG->ColWidth(1) - SG->ColWidth(2);
    if (rest > 0)
        SG->SetColWidth(3, rest);
}

void TformReport::menuExitClick() { close(); }

// Builds one page per kPageRows data rows. It stops at the first row whose columns 1 and 2 are
// both empty, so an empty report gives an empty string. Each page starts with the time and file
// name, then the grid's heading row, and ends with the centered page number and a form feed.
std::string TformReport::PrintText(const std::string &now) const {
    auto empty = [this](int r) { return SG->Cell(1, r).empty() && SG->Cell(2, r).empty(); };
    std::string out;
    int r = 1, page = 0;
    while (r < SG->RowCount() && !empty(r)) {
        page++;
        out += "\n\n\n";
        out += blanks(100) + now + "( " + FileName + " )" + "\n\n";
        out += blanks(9) + PadRight(SG->Cell(0, 0), 6) + PadRight(SG->Cell(1, 0), 28) +
               PadRight(SG->Cell(2, 0), 28) + SG->Cell(3, 0) + "\n";
        int n = 0;
        for (; n < kPageRows && r < SG->RowCount() && !empty(r); n++, r++)
            out += blanks(10) + PadRight(SG->Cell(0, r), 6) + PadRight(SG->Cell(1, r), 36) +
                   PadRight(SG->Cell(2, r), 32) + "\t" + SG->Cell(3, r) + "\n";
        // A short last page is padded with empty lines before its footer.
        for (; n < kPageRows - 1; n++)
            out += "\n";
        out += "\n\n";
        out += blanks(88) + "- " + std::to_string(page) + " -" + "\n";
        out += "\f\n";
    }
    return out;
}

void TformReport::menuTextClick() {
    // The trailing space separates the time from the file name in each page header.
    std::string now = ToSjis(QDateTime::currentDateTime().toString("yyyy.MM.dd hh:mm:ss "));
    PrintTextDialog(this, PrintText(now));
}

void TformReport::menuHCopyClick() { PrintHardCopyDialog(this); }

void TformReport::menuSaveClick() {
    std::string path;
    if (!SaveFileDialog(this, nullptr, "All files(*.*)|*.*", FileName, path))
        return;
    // The shown file itself: opening it for writing would empty it.
    if (SameNoCase(path.c_str(), FileName.c_str()) || plat_same_file(path.c_str(), FileName.c_str()))
        return;
    // An existing file at the chosen path is overwritten only after Yes.
    if (plat_file_exists(path.c_str()) &&
        MessageBoxSjis(this, "同じ名前のﾌｧｲﾙが存在します。\n書き込みますか？", nullptr, mbYesNo, miQuestion) !=
            mrYes)
        return;
    // The copy stands whole or not at all: a file of that name keeps its
    // bytes when the copy fails.
    std::string bytes;
    // The write is tried only when the whole source file was read. A plat_write_file result of 0
    // means success.
    const bool read = readAll(FileName, bytes);
    if (read && plat_write_file(path.c_str(), bytes.data(), bytes.size()) == 0)
        return;
    // When the read failed, no platform error text goes into the box.
    WriteLogLine(("    !! report file " + FileName + " could not be copied to " + path).c_str());
    ShowSaveFailed(this, path, read ? plat_save_error() : std::string());
}

void TformReport::menuExcelClick() {
    std::string csv = WithExtension(FileName, ".csv");
    if (plat_file_exists(csv.c_str())) {
        std::string q = "既にﾌｧｲﾙ " + csv + " が存在します。上書きしますか？";
        if (MessageBoxSjis(this, q.c_str(), nullptr, mbYesNo, miNone) != mrYes)
            return;
    }
    std::string out;
    // Writes rows from row 0, so the heading row is included. Columns 1 to 3 are joined with
    // commas and lines end in CR LF; the number column is left out. The export stops at the first
    // row whose columns 1 and 2 are both empty.
    for (int r = 0; r < SG->RowCount(); r++) {
        if (SG->Cell(1, r).empty() && SG->Cell(2, r).empty())
            break;
        out += SG->Cell(1, r) + "," + SG->Cell(2, r) + "," + SG->Cell(3, r) + "\r\n";
    }
    // The old file is replaced only by a whole new one; without it there
    // is nothing to open.
    if (plat_write_file(csv.c_str(), out.data(), out.size()) != 0) {
        WriteLogLine(("    !! " + csv + " could not be written").c_str());
        ShowSaveFailed(this, csv, plat_save_error());
        return;
    }
    // The opener is looked up only while no program path is stored. A path found once is kept in
    // the info window for later exports.
    if (formInfo && formInfo->ExcelPath.empty()) {
        // The opener's path as the system names it; one Shift-JIS cannot
        // hold is refused by name.
        const QString found = QStandardPaths::findExecutable(kOpener);
        if (!found.isEmpty() && !PathToSjis(found, &formInfo->ExcelPath)) {
            formInfo->ExcelPath.clear();
            ShowNameRefused(this, found);
            return;
        }
    }
    std::string program = formInfo ? formInfo->ExcelPath : std::string();
    if (program.empty()) {
        ShowMessage("Excelﾌﾟﾛｸﾞﾗﾑが見つかりません。");
        return;
    }
    // The file name is passed as one quoted argument built by QuoteCommandArg.
    if (XAPI_StartProcess(program.c_str(), QuoteCommandArg(csv).c_str()) != 0)
        ShowMessage("Excelの起動ができませんでした。");
}

std::string QuoteCommandArg(const std::string &arg) {
    std::string out = "\"";
    size_t slashes = 0;
    for (size_t i = 0; i < arg.size(); i++) {
        unsigned char c = (unsigned char)arg[i];
        if (plat_sjis_lead(c) && i + 1 < arg.size()) {
            out.append(arg, i, 2);
            i++;
            slashes = 0;
            continue;
        }
        if (c == '\\') {
            slashes++;
        } else if (c == '"') {
            out.append(slashes + 1, '\\');
            slashes = 0;
        } else {
            slashes = 0;
        }
        out += (char)c;
    }
    out.append(slashes, '\\');
    return out + "\"";
}

TformReport *OpenReportViewer(const std::string &file, tvx_hwnd owner) {
    TformReport *form;
    CreateForm(form);
    // FileName must be set before show(), because the first activation loads that file.
    form->FileName = file;
    form->show();
    if (formInfo)
        formInfo->AddOwnedWindow(owner, form);
    return form;
}
