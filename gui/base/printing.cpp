/*
 * Prints Shift-JIS text and window snapshots through Qt. TextPages converts the text and splits it
 * at form feeds into pages of lines. PrintTextPages picks one fixed-width font size for every
 * page, from the longest page (at least kPrintLinesMin lines) and the widest line, then draws each
 * line in its own row. PrintHardCopy scales a grab of the window to fit the page. The *Dialog
 * forms run PrintDialog first and return false when it is cancelled.
 */
#include "printing.h"

#include "dialogs.h"
#include "sjis.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QWidget>

#include <algorithm>

namespace {

// A page holds at least this many lines: short texts print at the size of
// a full page.
const int kPrintLinesMin = 80;

}  // namespace

std::vector<QStringList> TextPages(const std::string &sjis) {
    std::vector<QStringList> pages;
    QStringList parts = FromSjis(sjis).split('\f');
    for (int i = 0; i < parts.size(); i++) {
        QString page = parts[i];
        if (i > 0 && page.startsWith('\n'))
            page.remove(0, 1);
        if (page.isEmpty())
            continue;
        // Without this chop, split would add an empty last line: "a\nb\n" gives two lines, not
        // three.
        if (page.endsWith('\n'))
            page.chop(1);
        pages.push_back(page.split('\n'));
    }
    return pages;
}

bool PrintTextPages(QPrinter &printer, const std::string &sjis) {
    std::vector<QStringList> pages = TextPages(sjis);
    if (pages.empty())
        return true;
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    QRectF area = printer.pageRect(QPrinter::DevicePixel);
    int lines = kPrintLinesMin;
    int widest = 1;
    // widest counts Shift-JIS bytes plus 8, so a double-byte character takes two fixed-width
    // cells.
    for (const QStringList &p : pages) {
        lines = std::max(lines, (int)p.size());
        for (const QString &l : p)
            widest = std::max(widest, (int)ToSjis(l).size() + 8);
    }
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // For example, an 800 px page over 80 lines gives a line_h of 10 and an 8 px font.
    double line_h = area.height() / lines;
    font.setPixelSize(std::max(1, (int)(line_h * 0.8)));
    QFontMetrics fm(font);
    int cell = std::max(1, fm.horizontalAdvance('x'));
    // Only the font shrinks, in proportion; line_h stays. With cell 5, widest 100 and a 400 px
    // width, 8 px becomes 8*400/500 = 6 px.
    if (cell * widest > area.width())
        font.setPixelSize(std::max(1, (int)(font.pixelSize() * area.width() / (cell * widest))));
    painter.setFont(font);
    bool ok = true;
    for (size_t i = 0; i < pages.size(); i++) {
        // When newPage fails, no further pages print, but the painter is still ended below.
        if (i > 0 && !printer.newPage()) {
            ok = false;
            break;
        }
        for (int l = 0; l < pages[i].size(); l++) {
            QRectF row(0, l * line_h, area.width(), line_h);
            painter.drawText(row, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextExpandTabs, pages[i][l]);
        }
    }
    return painter.end() && ok;
}

bool PrintTextDialog(QWidget *parent, const std::string &sjis) {
    QPrinter printer;
    if (!PrintDialog(parent, printer))
        return false;
    return PrintTextPages(printer, sjis);
}

bool PrintHardCopy(QPrinter &printer, QWidget *window) {
    QPixmap shot = window->grab();
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    QRectF area = printer.pageRect(QPrinter::DevicePixel);
    // Keeps the aspect ratio: an 800x600 grab on a 400x400 area prints at 400x300.
    QSize size = shot.size().scaled(area.size().toSize(), Qt::KeepAspectRatio);
    painter.drawPixmap(QRect(QPoint(0, 0), size), shot);
    return painter.end();
}

bool PrintHardCopyDialog(QWidget *window) {
    QPrinter printer;
    if (!PrintDialog(window, printer))
        return false;
    return PrintHardCopy(printer, window);
}
