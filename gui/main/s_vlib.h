// Loaders of comma-separated text files into a string grid: the report
// viewer's and the scenario and sequence test windows'.
#ifndef S_VLIB_H
#define S_VLIB_H

#include <cstdint>
#include <string>
#include <vector>

class TStringGrid;

// A column of a loaded grid: width in characters and heading.
struct TGridColumn {
    int32_t width;
    const char *caption;
};

// Sets the grid to rows rows (editing on for mode 1), empties its cells,
// writes the headings and widths of the first cols columns, then puts line
// r of the file into row r + 1: its number ("%3d") in column 0 and field j
// in column j + 1. The grid grows for a longer file and ends with the
// lines and two more rows. The number of lines, 0 when the file cannot be
// opened.
int LoadCsvFileToGrid(int mode, TStringGrid *grid, const char *file, int cols, const TGridColumn *table,
                      int rows);
// Puts line r of the file into row r + 1 of a grid the caller prepared,
// never past row rows - 1 (lines beyond are logged and not counted): field
// j (trimmed) in column j + 1; a line of one field "text//note::value"
// gives column 1 the text, column 8 the note and column 7 the value ("0"
// when empty). The number of lines put, 0 when the file cannot be opened.
int LoadSeqFileToGrid(TStringGrid *grid, const char *file, int rows);

// One line split as the loaders split it: at commas, double quotes kept,
// an empty field a blank.
std::vector<std::string> SplitCsvLine(const std::string &line);

#endif
