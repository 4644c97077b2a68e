// The program's string grid: a table of Shift-JIS texts addressed as
// Cell(column, row), with a row count and a column count. The first
// FixedRows rows and FixedCols columns are headings (drawn as such, never
// edited). Every form that shows a grid of texts uses this one class.
#ifndef TVX_GUI_STRGRID_H
#define TVX_GUI_STRGRID_H

#include <QTableView>

#include <climits>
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
    // The width column col needs to show the texts of rows first_row to
    // last_row (clipped to the grid) whole in the grid's font: the widest
    // text with the cell's margins and grid line; 0 when all are empty.
    int TextFitWidth(int col, int first_row = 0, int last_row = INT_MAX) const;
    int DefaultRowHeight() const;
    void SetDefaultRowHeight(int height);

    // The current (selected) row, -1 when none; SetRow selects a row.
    int Row() const;
    void SetRow(int row);
    int Col() const;

    // Rows as a range: off, one cell is current (the default); on, a click
    // selects a row, shift-click and dragging a range of rows (for copy,
    // cut, deleting and commenting out a range).
    void SetRangeSelect(bool on);
    bool RangeSelect() const { return range_; }
    // The selected rows as one range (from the lowest to the highest
    // selected row); false when no row is selected.
    bool SelectedRows(int &first, int &last) const;
    // Selects the rows first..last (clipped to the grid; the headings are
    // never selected); the current row becomes first.
    void SelectRows(int first, int last);

    // Inserts count empty rows before row at (at == RowCount() appends);
    // deletes count rows from first (clipped to the grid).
    void InsertRows(int at, int count);
    void DeleteRows(int first, int count);
    // The texts of a row, one per column; SetRowTexts sets a row's cells
    // from texts (missing texts empty the cells, extra ones are dropped).
    std::vector<std::string> RowTexts(int row) const;
    void SetRowTexts(int row, const std::vector<std::string> &texts);

    // The rectangle of a cell in the grid's own coordinates, for an editor
    // laid over it as a child of the grid; empty when the cell is outside
    // the grid or scrolled out of view.
    QRect CellRect(int col, int row) const;

    // Cells other than the headings can be edited when on.
    bool EditorMode() const { return editing_; }
    void SetEditorMode(bool on);

signals:
    void CellDblClick(int col, int row);
    // The user changed the text of a cell in place (SetCell does not emit it).
    void CellEdited(int col, int row);

private:
    TStringGridModel *model_;
    int fixed_rows_ = 1;
    int fixed_cols_ = 1;
    bool editing_ = false;
    bool range_ = false;
    friend class TStringGridModel;
};

#endif
