// Cell texts for the grids' tests: awkward texts for the files that store
// a grid, round trips of random tables through a window's own files, and
// the cells a grid shows cut.
#ifndef GUI_GRID_CELLS_H
#define GUI_GRID_CELLS_H

#include "gui_test_util.h"
#include "strgrid.h"

#include <QAbstractItemModel>
#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace guitest {

// Up to three pieces of the characters a comma-separated line handles
// specially (comma, quote, backslash, "\s", a leading "+" or "(", blanks,
// a Shift-JIS character whose second byte is a backslash), at random.
inline std::string AwkwardCell(std::mt19937 &rng) {
    static const char *const bits[] = {"a", " ", ",", "\"", "\\", "\\s", "s", "+", "(", "表", "//", "x1"};
    std::string t;
    for (int n = (int)(rng() % 4); n > 0; n--)
        t += bits[rng() % (sizeof bits / sizeof *bits)];
    return t;
}

// A window's "save as" menu run with path chosen in its file dialog; with
// refused, the box that refuses a cell is answered too.
inline void SaveAsThroughMenu(DialogScript &script, const std::string &path, bool refused,
                              const std::function<void()> &menu) {
    script.File(DialogRequest::SaveFile, path);
    if (refused)
        script.Button(mrOk);
    menu();
}

// Round trips of times random tables through a window's own save and
// load: fill puts a table into the window and gives the rows it must read
// back as (from row 1). A save either shows one box (a refusal) and leaves
// the file as it was, or the load gives every row back. saved and refused
// count the two outcomes.
inline void RandomRoundTrips(DialogScript &script, const std::string &file, int times,
                             const std::function<std::vector<std::vector<std::string>>()> &fill,
                             const std::function<int(const std::string &)> &save,
                             const std::function<int(const std::string &)> &load,
                             const std::function<std::vector<std::string>(int)> &row, int &saved, int &refused) {
    saved = refused = 0;
    for (int i = 0; i < times; i++) {
        std::vector<std::vector<std::string>> want = fill();
        std::string before = ReadFile(file);
        if (script.AllAnswered())
            script.Button(mrOk);
        size_t boxes = script.Messages().size();
        if (save(file) != 0) {
            refused++;
            QCOMPARE(script.Messages().size(), boxes + 1);
            QCOMPARE(ReadFile(file), before);
            continue;
        }
        saved++;
        QCOMPARE(load(file), 0);
        for (size_t r = 0; r < want.size(); r++)
            QCOMPARE(row((int)r + 1), want[r]);
    }
}

// The texts of column col that the view shows cut: each text measured in
// the view's font against the room the style gives the text in its cell.
inline std::vector<QString> ClippedCells(const QTableView *view, int col) {
    std::vector<QString> out;
    const QAbstractItemModel *m = view->model();
    const QFontMetrics fm(view->font());
    for (int r = 0; r < m->rowCount(); r++) {
        QModelIndex i = m->index(r, col);
        QString text = m->data(i, Qt::DisplayRole).toString();
        if (text.isEmpty())
            continue;
        QStyleOptionViewItem opt;
        opt.initFrom(view);
        opt.font = view->font();
        opt.fontMetrics = fm;
        opt.text = text;
        opt.features = QStyleOptionViewItem::HasDisplay;
        opt.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        // The cell as the view paints it: its section less the grid line.
        int grid = view->showGrid() ? 1 : 0;
        opt.rect = QRect(0, 0, view->columnWidth(col) - grid, view->rowHeight(r) - grid);
        QRect room = view->style()->subElementRect(QStyle::SE_ItemViewItemText, &opt, view);
        // The style draws the text inside a margin on either side.
        int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        if (fm.horizontalAdvance(text) > room.width() - 2 * margin)
            out.push_back(text);
    }
    return out;
}

// The texts of a grid row, every column.
inline std::vector<std::string> GridRow(const TStringGrid *grid, int row) {
    std::vector<std::string> out;
    for (int c = 0; c < grid->ColCount(); c++)
        out.push_back(grid->Cell(c, row));
    return out;
}

// A double-click on a cell, as the user gives it: the cell scrolled into
// view, clicked, then double-clicked (a view takes a double-click only on
// the cell last pressed).
inline void DblClickCell(QTableView *view, int col, int row) {
    const QModelIndex i = view->model()->index(row, col);
    view->scrollTo(i);
    const QPoint at = view->visualRect(i).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
}

// Text typed into a cell in place and confirmed with Return; false when the
// cell opened no editor or did not take the text.
inline bool TypeIntoCell(QTableView *view, int col, int row, const std::string &text) {
    const QModelIndex i = view->model()->index(row, col);
    view->setCurrentIndex(i);
    view->edit(i);
    QLineEdit *editor = qobject_cast<QLineEdit *>(view->indexWidget(i));
    if (!editor)
        return false;
    editor->setText(FromSjis(text));
    QTest::keyClick(editor, Qt::Key_Return);
    return WaitUntil([&] { return ToSjis(view->model()->data(i).toString()) == text; }, 2000);
}

}  // namespace guitest

#endif
