/*
 * Backs TStringGrid with a private table model that stores every cell as Shift-JIS bytes and
 * converts to QString only when the view reads or writes a cell. The grid's public methods forward
 * to the model, and the model emits Qt's model signals so attached views repaint and keep their
 * selection in step. Through friendship the model reads the grid's fixed_rows_, fixed_cols_ and
 * editing_ to paint headings and decide editability, so each setter of those fields calls
 * refresh() afterwards. The public API takes (column, row), while Qt indexes are (row, column),
 * and every call here swaps the order accordingly.
 */
#include "strgrid.h"

#include "sjis.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPalette>
#include <QStyle>

#include <algorithm>
#include <utility>

// A row's vector may be shorter than cols_ or empty; a cell beyond it reads as empty, and the row
// gets full width only when one of its cells first gets a non-empty text.
class TStringGridModel : public QAbstractTableModel {
public:
    explicit TStringGridModel(TStringGrid *grid) : QAbstractTableModel(grid), grid_(grid) {}

    // A valid parent would be a cell, and cells have no children, so the model stays a flat table.
    int rowCount(const QModelIndex &parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : (int)rows_.size();
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : cols_;
    }

    // With the defaults of one fixed row and one fixed column, (row 0, column 3) and (row 5,
    // column 0) are headings, while (row 1, column 1) is not.
    bool fixed(const QModelIndex &index) const {
        return index.row() < grid_->fixed_rows_ || index.column() < grid_->fixed_cols_;
    }

    // Display and edit roles both return the stored text, so an editor opens with exactly what the
    // cell shows.
    QVariant data(const QModelIndex &index, int role) const override {
        if (!index.isValid())
            return QVariant();
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return FromSjis(cell(index.column(), index.row()));
        if (role == Qt::BackgroundRole && fixed(index))
            return QApplication::palette().button();
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        return QVariant();
    }

    // Only the edit role is accepted; display-role writes are refused with false.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override {
        if (!index.isValid() || role != Qt::EditRole)
            return false;
        // The cell shows what it stores: no "?" for a character Shift-JIS
        // cannot hold (the input guard keeps them out of the editor).
        std::string text = ToSjis(SjisStorable(value.toString()));
        // An unchanged text still returns true, so the view treats the edit as accepted, but
        // nothing is stored and CellEdited is not emitted.
        if (text == cell(index.column(), index.row()))
            return true;
        set(index.column(), index.row(), text);
        // Emitted after set() has stored the text, so a handler that reads Cell() sees the new
        // value; SetCell goes straight to set() and so never reaches this line.
        emit grid_->CellEdited(index.column(), index.row());
        return true;
    }

    // Re-read by the view after refresh(), which is why SetEditorMode and the fixed-count setters
    // call it.
    Qt::ItemFlags flags(const QModelIndex &index) const override {
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (grid_->editing_ && !fixed(index))
            f |= Qt::ItemIsEditable;
        return f;
    }

    // Cells outside the grid or beyond a row's storage return a function-local static empty
    // string, so the reference stays valid; a reference to a stored cell lasts only until that row
    // is resized or removed.
    const std::string &cell(int col, int row) const {
        static const std::string empty;
        if (row < 0 || row >= (int)rows_.size() || col < 0 || col >= cols_)
            return empty;
        const std::vector<std::string> &r = rows_[(size_t)row];
        return (size_t)col < r.size() ? r[(size_t)col] : empty;
    }

    // Out-of-range cells are ignored. An empty text for a cell with no storage returns early
    // without a signal, so clearing never allocates storage.
    void set(int col, int row, const std::string &text) {
        if (row < 0 || row >= (int)rows_.size() || col < 0 || col >= cols_)
            return;
        std::vector<std::string> &r = rows_[(size_t)row];
        if ((size_t)col >= r.size()) {
            if (text.empty())
                return;
            r.resize((size_t)cols_);
        }
        r[(size_t)col] = text;
        QModelIndex i = index(row, col);
        emit dataChanged(i, i);
    }

    // Bounds are clipped to the grid first: for a two-column grid, clear(1, 1, 1, 99) on 30 rows
    // empties column 1 of rows 1 to 29. One dataChanged covers the whole clipped rectangle.
    void clear(int c0, int c1, int r0, int r1) {
        if (c0 < 0) c0 = 0;
        if (r0 < 0) r0 = 0;
        if (c1 >= cols_) c1 = cols_ - 1;
        if (r1 >= (int)rows_.size()) r1 = (int)rows_.size() - 1;
        if (c0 > c1 || r0 > r1)
            return;
        for (int r = r0; r <= r1; r++) {
            std::vector<std::string> &row = rows_[(size_t)r];
            for (int c = c0; c <= c1 && (size_t)c < row.size(); c++)
                row[(size_t)c].clear();
        }
        emit dataChanged(index(r0, c0), index(r1, c1));
    }

    // Negative counts become 0. The resize sits between the begin and end calls, so views and the
    // selection model drop or add rows in step; dropped rows lose their texts.
    void setRows(int n) {
        if (n < 0)
            n = 0;
        int old = (int)rows_.size();
        if (n > old) {
            beginInsertRows(QModelIndex(), old, n - 1);
            rows_.resize((size_t)n);
            endInsertRows();
        } else if (n < old) {
            beginRemoveRows(QModelIndex(), n, old - 1);
            rows_.resize((size_t)n);
            endRemoveRows();
        }
    }

    // On shrinking, each row vector is cut inside the removal bracket, so no row keeps text past
    // the new last column. On growing, rows keep their short vectors until set() widens them.
    void setCols(int n) {
        if (n < 0)
            n = 0;
        if (n > cols_) {
            beginInsertColumns(QModelIndex(), cols_, n - 1);
            cols_ = n;
            endInsertColumns();
        } else if (n < cols_) {
            beginRemoveColumns(QModelIndex(), n, cols_ - 1);
            cols_ = n;
            for (std::vector<std::string> &r : rows_)
                if (r.size() > (size_t)n)
                    r.resize((size_t)n);
            endRemoveColumns();
        }
    }

    // at may equal the row count to append; a negative or too-large at, or a count of 0 or less,
    // does nothing.
    void insertRows(int at, int count) {
        if (at < 0 || at > (int)rows_.size() || count <= 0)
            return;
        beginInsertRows(QModelIndex(), at, at + count - 1);
        rows_.insert(rows_.begin() + at, (size_t)count, std::vector<std::string>());
        endInsertRows();
    }

    // A negative first uses up part of count (first -2 with count 5 removes rows 0 to 2), then
    // count is clipped to the end (10 rows, first 8, count 5 removes rows 8 and 9).
    void deleteRows(int first, int count) {
        if (first < 0) {
            count += first;
            first = 0;
        }
        if (first >= (int)rows_.size() || count <= 0)
            return;
        if (first + count > (int)rows_.size())
            count = (int)rows_.size() - first;
        beginRemoveRows(QModelIndex(), first, first + count - 1);
        rows_.erase(rows_.begin() + first, rows_.begin() + first + count);
        endRemoveRows();
    }

    // Tells views that every cell may have changed, so backgrounds and flags are asked again; an
    // empty grid has no valid corner index, so nothing is emitted.
    void refresh() {
        if (!rows_.empty() && cols_ > 0)
            emit dataChanged(index(0, 0), index((int)rows_.size() - 1, cols_ - 1));
    }

private:
    // The owning view, which is also the model's QObject parent.
    TStringGrid *grid_;
    // Rows keep no storage until a cell of theirs gets a text.
    std::vector<std::vector<std::string>> rows_;
    // Kept separately because row vectors may be shorter than the column count.
    int cols_ = 0;
};

// The model is a child of the grid and is destroyed with it. Headers are hidden because headings
// are drawn as ordinary cells. Editing stays off until SetEditorMode turns it on, and a
// double-click is re-emitted as CellDblClick with the column first.
TStringGrid::TStringGrid(QWidget *parent) : QTableView(parent), model_(new TStringGridModel(this)) {
    setModel(model_);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    connect(this, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex &i) { emit CellDblClick(i.column(), i.row()); });
}

// Defined here because TStringGridModel is a complete type only in this file.
TStringGrid::~TStringGrid() = default;

int TStringGrid::RowCount() const { return model_->rowCount(); }

void TStringGrid::SetRowCount(int rows) { model_->setRows(rows); }

int TStringGrid::ColCount() const { return model_->columnCount(); }

void TStringGrid::SetColCount(int cols) { model_->setCols(cols); }

// refresh() makes the view repaint heading backgrounds and re-read which cells are editable.
void TStringGrid::SetFixedRows(int n) {
    fixed_rows_ = n;
    model_->refresh();
}

void TStringGrid::SetFixedCols(int n) {
    fixed_cols_ = n;
    model_->refresh();
}

const std::string &TStringGrid::Cell(int col, int row) const { return model_->cell(col, row); }

void TStringGrid::SetCell(int col, int row, const std::string &text) { model_->set(col, row, text); }

void TStringGrid::ClearCells(int first_col, int last_col, int first_row, int last_row) {
    model_->clear(first_col, last_col, first_row, last_row);
}

// first_row below 0 starts at row 0 and last_row is clipped to the last row; if the range holds
// only empty texts, or the column lies outside the grid, the result is 0.
int TStringGrid::TextFitWidth(int col, int first_row, int last_row) const {
    const QFontMetrics fm(font());
    int widest = 0;
    last_row = std::min(last_row, RowCount() - 1);
    for (int r = std::max(first_row, 0); r <= last_row; r++) {
        const std::string &text = Cell(col, r);
        if (!text.empty())
            widest = std::max(widest, fm.horizontalAdvance(FromSjis(text)));
    }
    if (widest == 0)
        return 0;
    // The style draws a cell's text inside a margin on either side; the
    // grid line takes a pixel of the column, and one more covers the
    // fractions the text's layout may add.
    int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    // Worked case: a widest text of 100 px and a style margin of 2 give a margin of 3, so 100 + 6
    // + 1 for the grid line + 1 = 108.
    return widest + 2 * margin + (showGrid() ? 1 : 0) + 1;
}

int TStringGrid::DefaultRowHeight() const { return verticalHeader()->defaultSectionSize(); }

// The minimum is lowered first so the header's minimum section size does not hold the row height
// above the one given.
void TStringGrid::SetDefaultRowHeight(int height) {
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(height);
}

int TStringGrid::Row() const { return currentIndex().isValid() ? currentIndex().row() : -1; }

void TStringGrid::SetRow(int row) {
    if (row < 0 || row >= RowCount()) {
        setCurrentIndex(QModelIndex());
        return;
    }
    // The current column is kept if it lies outside the headings. Otherwise the first non-heading
    // column is used, or column 0 when every column is a heading; with one fixed column and no
    // current cell (Col() is -1), column 1 is chosen.
    int col = Col() >= fixed_cols_ ? Col() : (fixed_cols_ < ColCount() ? fixed_cols_ : 0);
    setCurrentIndex(model_->index(row, col));
}

int TStringGrid::Col() const { return currentIndex().isValid() ? currentIndex().column() : -1; }

// The selection is cleared before the mode changes, so a multi-row range is not carried into
// single-cell mode.
void TStringGrid::SetRangeSelect(bool on) {
    range_ = on;
    clearSelection();
    setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    setSelectionMode(on ? QAbstractItemView::ContiguousSelection : QAbstractItemView::SingleSelection);
}

// Only the lowest and highest selected rows are taken, so a selection with gaps is reported as one
// span including them; first and last are left untouched when false is returned.
bool TStringGrid::SelectedRows(int &first, int &last) const {
    QModelIndexList rows = selectionModel()->selectedIndexes();
    int lo = -1, hi = -1;
    for (const QModelIndex &i : rows) {
        if (lo < 0 || i.row() < lo)
            lo = i.row();
        if (i.row() > hi)
            hi = i.row();
    }
    if (lo < 0)
        return false;
    first = lo;
    last = hi;
    return true;
}

// Reversed bounds are swapped, then clipped below the headings and to the last row. The selection
// is cleared before the emptiness check, so an empty range leaves nothing selected.
void TStringGrid::SelectRows(int first, int last) {
    if (first > last)
        std::swap(first, last);
    if (first < fixed_rows_)
        first = fixed_rows_;
    if (last >= RowCount())
        last = RowCount() - 1;
    clearSelection();
    if (first > last || ColCount() == 0)
        return;
    int col = fixed_cols_ < ColCount() ? fixed_cols_ : 0;
    // NoUpdate moves the current cell without touching the selection, which ClearAndSelect then
    // sets to the whole rows, column 0 through the last column.
    selectionModel()->setCurrentIndex(model_->index(first, col), QItemSelectionModel::NoUpdate);
    QItemSelection sel(model_->index(first, 0), model_->index(last, ColCount() - 1));
    selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
}

void TStringGrid::InsertRows(int at, int count) { model_->insertRows(at, count); }

void TStringGrid::DeleteRows(int first, int count) { model_->deleteRows(first, count); }

// Includes column 0, so the vector holds ColCount() texts; a row outside the grid gives an empty
// vector.
std::vector<std::string> TStringGrid::RowTexts(int row) const {
    std::vector<std::string> out;
    if (row < 0 || row >= RowCount())
        return out;
    for (int c = 0; c < ColCount(); c++)
        out.push_back(Cell(c, row));
    return out;
}

// Each column is set, so texts missing from the vector empty their cells; a row outside the grid
// is ignored by set().
void TStringGrid::SetRowTexts(int row, const std::vector<std::string> &texts) {
    for (int c = 0; c < ColCount(); c++)
        SetCell(c, row, (size_t)c < texts.size() ? texts[(size_t)c] : std::string());
}

QRect TStringGrid::CellRect(int col, int row) const {
    if (row < 0 || row >= RowCount() || col < 0 || col >= ColCount())
        return QRect();
    // visualRect is in viewport coordinates; adding the viewport's offset inside the grid gives
    // coordinates for a child of the grid.
    QRect r = visualRect(model_->index(row, col));
    if (r.isEmpty() || !viewport()->rect().intersects(r))
        return QRect();
    return r.translated(viewport()->pos());
}

// Callers may replace the edit triggers afterwards; the message editor does. refresh() makes the
// view pick up the new editable flags.
void TStringGrid::SetEditorMode(bool on) {
    editing_ = on;
    setEditTriggers(on ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed
                       : QAbstractItemView::NoEditTriggers);
    model_->refresh();
}
