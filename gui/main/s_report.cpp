#include "s_report.h"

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
#include <QFontDatabase>
#include <QFontMetrics>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <cstdio>

const TGridColumn kReportColumns[4] = {
    {4, "番号"},
    {23, "送受信ﾒｯｾｰｼﾞ"},
    {25, "ﾃﾞｰﾀｱｲﾃﾑ名[ﾊﾞｲﾄｻｲｽﾞ]"},
    {64, "ﾃﾞｰﾀｱｲﾃﾑの値"},
};

namespace {

// The desktop's opener stands in for the spreadsheet program.
const char *kOpener = "xdg-open";
const int kPrintLinesMin = 80;

std::string blanks(int n) { return std::string((size_t)n, ' '); }

bool readAll(const std::string &path, std::string &bytes) {
    FILE *f = plat_fopen(path.c_str(), "rb");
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

bool writeAll(const std::string &path, const std::string &bytes) {
    FILE *f = plat_fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

// Pages of a print text: split at form feeds, the line end after a form
// feed belonging to it; an empty tail is no page.
std::vector<QStringList> printPages(const std::string &text) {
    std::vector<QStringList> pages;
    QString all = FromSjis(text);
    QStringList parts = all.split('\f');
    for (int i = 0; i < parts.size(); i++) {
        QString page = parts[i];
        if (i > 0 && page.startsWith('\n'))
            page.remove(0, 1);
        if (page.isEmpty())
            continue;
        if (page.endsWith('\n'))
            page.chop(1);
        pages.push_back(page.split('\n'));
    }
    return pages;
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
    int room = SG->height() / kDefaultRowHeight + 1;
    if (room > RowsLoaded) {
        int shorter = SG->height() - (RowsLoaded + 3) * kDefaultRowHeight;
        if (shorter > 0)
            resize(width(), height() - shorter);
    }
    FormResize();
}

void TformReport::FormClose(TCloseAction &Action) {
    if (formInfo)
        formInfo->RemoveOwnedWindow(this);
    ClosedNow();
    Action = caFree;
}

void TformReport::FormResize() {
    int rest = Panel1->width() - 4 - SG->ColWidth(0) - SG->ColWidth(1) - SG->ColWidth(2);
    if (rest > 0)
        SG->SetColWidth(3, rest);
}

void TformReport::menuExitClick() { close(); }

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
        for (; n < kPageRows - 1; n++)
            out += "\n";
        out += "\n\n";
        out += blanks(88) + "- " + std::to_string(page) + " -" + "\n";
        out += "\f\n";
    }
    return out;
}

void TformReport::menuTextClick() {
    QPrinter printer;
    if (!PrintDialog(this, printer))
        return;
    std::string now = ToSjis(QDateTime::currentDateTime().toString("yyyy.MM.dd hh:mm:ss "));
    std::vector<QStringList> pages = printPages(PrintText(now));
    if (pages.empty())
        return;
    QPainter painter;
    if (!painter.begin(&printer))
        return;
    QRectF area = printer.pageRect(QPrinter::DevicePixel);
    int lines = kPrintLinesMin;
    int widest = 1;
    for (const QStringList &p : pages) {
        lines = std::max(lines, (int)p.size());
        for (const QString &l : p)
            widest = std::max(widest, (int)ToSjis(l).size() + 8);
    }
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    double line_h = area.height() / lines;
    font.setPixelSize(std::max(1, (int)(line_h * 0.8)));
    QFontMetrics fm(font);
    int cell = std::max(1, fm.horizontalAdvance('x'));
    if (cell * widest > area.width())
        font.setPixelSize(std::max(1, (int)(font.pixelSize() * area.width() / (cell * widest))));
    painter.setFont(font);
    for (size_t i = 0; i < pages.size(); i++) {
        if (i > 0)
            printer.newPage();
        for (int l = 0; l < pages[i].size(); l++) {
            QRectF row(0, l * line_h, area.width(), line_h);
            painter.drawText(row, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextExpandTabs, pages[i][l]);
        }
    }
    painter.end();
}

void TformReport::menuHCopyClick() {
    QPrinter printer;
    if (!PrintDialog(this, printer))
        return;
    QPixmap shot = grab();
    QPainter painter;
    if (!painter.begin(&printer))
        return;
    QRectF area = printer.pageRect(QPrinter::DevicePixel);
    QSize size = shot.size().scaled(area.size().toSize(), Qt::KeepAspectRatio);
    painter.drawPixmap(QRect(QPoint(0, 0), size), shot);
    painter.end();
}

void TformReport::menuSaveClick() {
    std::string path;
    if (!SaveFileDialog(this, nullptr, "All files(*.*)|*.*", FileName, path))
        return;
    // The shown file itself: opening it for writing would empty it.
    if (SameNoCase(path.c_str(), FileName.c_str()) || plat_same_file(path.c_str(), FileName.c_str()))
        return;
    if (plat_file_exists(path.c_str()) &&
        MessageBoxSjis(this, "同じ名前のﾌｧｲﾙが存在します。\n書き込みますか？", nullptr, mbYesNo, miQuestion) !=
            mrYes)
        return;
    std::string bytes;
    if (!readAll(FileName, bytes) || !writeAll(path, bytes))
        WriteLogLine(("    !! report file " + FileName + " could not be copied to " + path).c_str());
}

void TformReport::menuExcelClick() {
    std::string csv = WithExtension(FileName, ".csv");
    if (plat_file_exists(csv.c_str())) {
        std::string q = "既にﾌｧｲﾙ " + csv + " が存在します。上書きしますか？";
        if (MessageBoxSjis(this, q.c_str(), nullptr, mbYesNo, miNone) != mrYes)
            return;
        plat_remove(csv.c_str());
    }
    std::string out;
    for (int r = 0; r < SG->RowCount(); r++) {
        if (SG->Cell(1, r).empty() && SG->Cell(2, r).empty())
            break;
        out += SG->Cell(1, r) + "," + SG->Cell(2, r) + "," + SG->Cell(3, r) + "\r\n";
    }
    if (!writeAll(csv, out))
        WriteLogLine(("    !! " + csv + " could not be written").c_str());
    if (formInfo && formInfo->ExcelPath.empty())
        formInfo->ExcelPath = ToSjis(QStandardPaths::findExecutable(kOpener));
    std::string program = formInfo ? formInfo->ExcelPath : std::string();
    if (program.empty()) {
        ShowMessage("Excelﾌﾟﾛｸﾞﾗﾑが見つかりません。");
        return;
    }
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
    form->FileName = file;
    form->show();
    if (formInfo)
        formInfo->AddOwnedWindow(owner, form);
    return form;
}
