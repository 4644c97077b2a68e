// Loaders of comma-separated text files into a string grid: the report
// viewer's and the scenario and sequence test windows'.
#ifndef S_VLIB_H
#define S_VLIB_H

#include <cstdint>
#include <functional>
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
// read (ReadGridFileLines).
int LoadCsvFileToGrid(int mode, TStringGrid *grid, const char *file, int cols, const TGridColumn *table,
                      int rows);
// Every line of a text file as the loaders read it (its line end kept;
// the last one without one counted too). False, and no lines, when the
// file cannot be opened or read to its end (a folder, a read error): what
// was read of it is not the file.
bool ReadGridFileLines(const char *file, std::vector<std::string> &lines);
// Puts line r of a file's lines (ReadGridFileLines) into row r + 1 of a
// grid the caller prepared, never past row rows - 1 (the caller sees to it
// that the lines beyond hold nothing: BlankGridLine): field j (trimmed) in
// column j + 1; a line of one field "text//note::value" gives column 1 the
// text, column 8 the note and column 7 the value ("0" when empty). The
// number of lines put.
int LoadSeqFileToGrid(TStringGrid *grid, const std::vector<std::string> &lines, int rows);
// Whether a line holds nothing but blanks and its line end.
bool BlankGridLine(const std::string &line);

// One line split as the loaders split it: at commas, double quotes kept,
// an empty field a blank.
std::vector<std::string> SplitCsvLine(const std::string &line);
// What LoadSeqFileToGrid puts into columns 1..cols of a row for a line:
// index i holds column i + 1; fewer cells than cols when the line has
// fewer fields, none for a line without any.
std::vector<std::string> SeqLineCells(const std::string &line, int cols);
// The first of cells (columns 1.. of a row) that the file line written for
// them does not give back when LoadSeqFileToGrid reads it and after, when
// given, has undone the writer's escapes: its index, read_back what it
// comes back as; -1 when every cell comes back (trimmed, as read).
int FirstCellNotReadBack(const std::string &line, const std::vector<std::string> &cells, std::string &read_back,
                         const std::function<void(std::vector<std::string> &)> &after = nullptr);
// The box text that refuses such a cell; where names row and column
// ("順番-3 のCLM-4"). A cell cut at one of its commas is told so, any other
// with what it would read back as.
std::string CellRefusalText(const std::string &where, const std::string &cell, const std::string &read_back);

#endif
