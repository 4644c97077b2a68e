#include "s_vlib.h"

#include "s_lib.h"
#include "strgrid.h"
#include "tvxcore.h"
#include "tvxplat.h"

#include <cstdio>
#include <cstring>
#include <functional>

namespace {

const int kPixelsPerChar = 8;
const int kReadChunk = 10000;

// One whole line of any length (its line end included); false at the end.
bool readLine(FILE *f, std::string &line) {
    line.clear();
    char buf[kReadChunk];
    while (API_fgets(buf, sizeof buf, f)) {
        line += buf;
        if (!line.empty() && line.back() == '\n')
            return true;
    }
    return !line.empty();
}


// Fields as columns 1.. of a row of cols columns: field j in column j + 1,
// fields past the last column joined to it with ",".
std::vector<std::string> fieldsToCells(const std::vector<std::string> &fields, int cols, bool trim) {
    std::vector<std::string> cells;
    if (cols < 1)
        return cells;
    for (size_t j = 0; j < fields.size(); j++) {
        std::string text = trim ? TrimBlanks(fields[j]) : fields[j];
        if ((int)j < cols)
            cells.push_back(text);
        else
            cells.back() += "," + text;
    }
    return cells;
}

// Field j into column j + 1; fields past the grid's last column join it
// with ",".
void putFields(TStringGrid *grid, int row, const std::vector<std::string> &fields, bool trim) {
    std::vector<std::string> cells = fieldsToCells(fields, grid->ColCount() - 1, trim);
    for (size_t j = 0; j < cells.size(); j++)
        grid->SetCell((int)j + 1, row, cells[j]);
}

// The single field of an older sequence line: "text//note::value" gives column 1
// the text, column 8 the note and column 7 the value.
void putSeqLine(std::vector<std::string> &cells, const std::string &field) {
    std::string s = field, note, value;
    size_t p = s.find("//");
    if (p != std::string::npos) {
        size_t q = s.find("::", p + 2);
        if (q == std::string::npos) {
            note = s.substr(p + 2);
        } else {
            note = s.substr(p + 2, q - p - 2);
            value = s.substr(q + 2);
        }
        s = s.substr(0, p);
    }
    value = TrimBlanks(value);
    cells.assign(cells.size(), std::string());
    const std::string texts[] = {TrimBlanks(s), value.empty() ? "0" : value, TrimBlanks(note)};
    const size_t at[] = {0, 6, 7};
    for (int i = 0; i < 3; i++)
        if (at[i] < cells.size())
            cells[at[i]] = texts[i];
}

}  // namespace

std::vector<std::string> SplitCsvLine(const std::string &line) {
    std::vector<std::string> out;
    if (line.empty())
        return out;
    std::vector<char> buf(line.begin(), line.end());
    buf.push_back(0);
    // Every field holds at least one byte or one comma, so these bounds
    // take the whole line whatever its length.
    int max_items = (int)line.size() + 2;
    int max_len = (int)line.size() + 1;
    std::vector<char *> items((size_t)max_items, nullptr);
    int n = API_get_field_item_common(3, buf.data(), items.data(), ",", max_items, max_len);
    for (int i = 0; i < n; i++)
        out.push_back(items[(size_t)i] ? items[(size_t)i] : "");
    API_free_item_mem(items.data(), n);
    return out;
}

int LoadCsvFileToGrid(int mode, TStringGrid *grid, const char *file, int cols, const TGridColumn *table,
                      int rows) {
    grid->SetRowCount(rows);
    grid->SetEditorMode(mode == 1);
    grid->ClearCells(0, cols - 1, 0, rows - 1);
    for (int i = 0; i < cols && i < grid->ColCount(); i++) {
        grid->SetColWidth(i, table[i].width * kPixelsPerChar);
        grid->SetCell(i, 0, table[i].caption);
    }
    std::vector<std::string> text;
    if (!ReadGridFileLines(file, text))
        return 0;
    std::vector<std::vector<std::string>> lines;
    for (const std::string &line : text)
        lines.push_back(SplitCsvLine(line));
    int n = (int)lines.size();
    // Every line is shown, however many the caller expected.
    if (n + 2 > grid->RowCount())
        grid->SetRowCount(n + 2);
    for (int r = 0; r < n; r++) {
        grid->SetCell(0, r + 1, plat_format("%3d", r + 1));
        putFields(grid, r + 1, lines[(size_t)r], false);
    }
    grid->SetRowCount(n + 2);
    return n;
}

std::vector<std::string> SeqLineCells(const std::string &line, int cols) {
    std::vector<std::string> fields = SplitCsvLine(line);
    if (fields.size() >= 2)
        return fieldsToCells(fields, cols, true);
    std::vector<std::string> cells;
    if (fields.size() == 1 && cols >= 1) {
        cells.resize((size_t)cols);
        putSeqLine(cells, fields[0]);
    }
    return cells;
}

int FirstCellNotReadBack(const std::string &line, const std::vector<std::string> &cells, std::string &read_back,
                         const std::function<void(std::vector<std::string> &)> &after) {
    std::vector<std::string> read = SeqLineCells(line, (int)cells.size());
    read.resize(cells.size());
    if (after)
        after(read);
    for (size_t c = 0; c < cells.size(); c++) {
        if (read[c] != TrimBlanks(cells[c])) {
            read_back = read[c];
            return (int)c;
        }
    }
    return -1;
}

std::string CellRefusalText(const std::string &where, const std::string &cell, const std::string &read_back) {
    // Cut at one of its commas: the comma is what the line cannot carry.
    for (size_t p = cell.find(','); p != std::string::npos; p = cell.find(',', p + 1))
        if (TrimBlanks(cell.substr(0, p)) == read_back)
            return where + "に \",\" は使えません。";
    return where + "は保存できません。読み込むと \"" + read_back + "\" になります。";
}

bool ReadGridFileLines(const char *file, std::vector<std::string> &lines) {
    lines.clear();
    FILE *f = plat_fopen_plain(file);
    if (!f)
        return false;
    std::string line;
    while (readLine(f, line))
        lines.push_back(line);
    bool whole = !ferror(f);
    fclose(f);
    if (!whole)
        lines.clear();
    return whole;
}

bool BlankGridLine(const std::string &line) { return line.find_first_not_of(" \t\r\n") == std::string::npos; }

int LoadSeqFileToGrid(TStringGrid *grid, const std::vector<std::string> &lines, int rows) {
    if (rows > grid->RowCount())
        rows = grid->RowCount();
    int r = 0;
    for (const std::string &line : lines) {
        if (r + 1 >= rows)
            break;
        std::vector<std::string> cells = SeqLineCells(line, grid->ColCount() - 1);
        for (size_t j = 0; j < cells.size(); j++)
            grid->SetCell((int)j + 1, r + 1, cells[j]);
        r++;
    }
    return r;
}
