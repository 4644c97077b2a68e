#include "strgrid.h"

#include "sjis.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QPalette>

class TStringGridModel : public QAbstractTableModel {
public:
    explicit TStringGridModel(TStringGrid *grid) : QAbstractTableModel(grid), grid_(grid) {}

    int rowCount(const QModelIndex &parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : (int)rows_.size();
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : cols_;
    }

    bool fixed(const QModelIndex &index) const {
        return index.row() < grid_->fixed_rows_ || index.column() < grid_->fixed_cols_;
    }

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

    bool setData(const QModelIndex &index, const QVariant &value, int role) override {
        if (!index.isValid() || role != Qt::EditRole)
            return false;
        set(index.column(), index.row(), ToSjis(value.toString()));
        return true;
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override {
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (grid_->editing_ && !fixed(index))
            f |= Qt::ItemIsEditable;
        return f;
    }

    const std::string &cell(int col, int row) const {
        static const std::string empty;
        if (row < 0 || row >= (int)rows_.size() || col < 0 || col >= cols_)
            return empty;
        const std::vector<std::string> &r = rows_[(size_t)row];
        return (size_t)col < r.size() ? r[(size_t)col] : empty;
    }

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

    void refresh() {
        if (!rows_.empty() && cols_ > 0)
            emit dataChanged(index(0, 0), index((int)rows_.size() - 1, cols_ - 1));
    }

private:
    TStringGrid *grid_;
    // Rows keep no storage until a cell of theirs gets a text.
    std::vector<std::vector<std::string>> rows_;
    int cols_ = 0;
};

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

TStringGrid::~TStringGrid() = default;

int TStringGrid::RowCount() const { return model_->rowCount(); }

void TStringGrid::SetRowCount(int rows) { model_->setRows(rows); }

int TStringGrid::ColCount() const { return model_->columnCount(); }

void TStringGrid::SetColCount(int cols) { model_->setCols(cols); }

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

int TStringGrid::DefaultRowHeight() const { return verticalHeader()->defaultSectionSize(); }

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
    int col = Col() >= fixed_cols_ ? Col() : (fixed_cols_ < ColCount() ? fixed_cols_ : 0);
    setCurrentIndex(model_->index(row, col));
}

int TStringGrid::Col() const { return currentIndex().isValid() ? currentIndex().column() : -1; }

void TStringGrid::SetEditorMode(bool on) {
    editing_ = on;
    setEditTriggers(on ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed
                       : QAbstractItemView::NoEditTriggers);
    model_->refresh();
}
