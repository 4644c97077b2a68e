// The program's string grid: a table of Shift-JIS texts addressed as
// Cell(column, row), with a row count and a column count. The first
// FixedRows rows and FixedCols columns are headings (drawn as such, never
// edited). Every form that shows a grid of texts uses this one class.
#ifndef TVX_GUI_STRGRID_H
#define TVX_GUI_STRGRID_H

#include <QTableView>

#include <string>
#include <vector>

class TStringGridModel;

class TStringGrid : public QTableView {
    Q_OBJECT
public:
    explicit TStringGrid(QWidget *parent = nullptr);
    ~TStringGrid() override;

    int RowCount() const;
    // New rows are empty; rows cut off are dropped with their texts.
    void SetRowCount(int rows);
    int ColCount() const;
    void SetColCount(int cols);
    int FixedRows() const { return fixed_rows_; }
    int FixedCols() const { return fixed_cols_; }
    void SetFixedRows(int n);
    void SetFixedCols(int n);

    // The text of a cell; empty outside the grid.
    const std::string &Cell(int col, int row) const;
    // Sets a cell; a cell outside the grid is left alone.
    void SetCell(int col, int row, const std::string &text);
    // Empties every cell of the rows and columns given (clipped to the grid).
    void ClearCells(int first_col, int last_col, int first_row, int last_row);

    int ColWidth(int col) const { return columnWidth(col); }
    void SetColWidth(int col, int width) { setColumnWidth(col, width); }
    int DefaultRowHeight() const;
    void SetDefaultRowHeight(int height);

    // The current (selected) row, -1 when none; SetRow selects a row.
    int Row() const;
    void SetRow(int row);
    int Col() const;

    // Cells other than the headings can be edited when on.
    bool EditorMode() const { return editing_; }
    void SetEditorMode(bool on);

signals:
    void CellDblClick(int col, int row);

private:
    TStringGridModel *model_;
    int fixed_rows_ = 1;
    int fixed_cols_ = 1;
    bool editing_ = false;
    friend class TStringGridModel;
};

#endif
