// The scenario window's table file: load, store, and the file menu.
#include "s_sche3.h"

#include "dialogs.h"
#include "s_lib.h"
#include "s_vlib.h"
#include "strgrid.h"
#include "tvxplat.h"

#include <QLineEdit>

#include <algorithm>
#include <cstdio>

namespace {

const char *const kSeqFilter = "Scenario program file(*.SEQ)|*.seq";
const FileDocKind kSeqDoc = {kSeqFilter, ".seq", "seq_hist.his", "Scenario program file", 10, 8, 10, false};

// Whether the field is stored with its commas escaped.
bool escapedPara1(const std::string &cmd) { return SameNoCase(cmd.c_str(), "outlog") || SameNoCase(cmd.c_str(), "showmsg"); }
bool escapedPara2(const std::string &cmd) { return SameNoCase(cmd.c_str(), "format"); }

// A row's cells (label, command, para-1, para-2, comment) as a file line:
// trimmed but the comment, the escaped fields with "\s" for ",".
std::string storedLine(const std::vector<std::string> &cells) {
    const std::string cmd = TrimBlanks(cells[1]);
    std::string p1 = TrimBlanks(cells[2]), p2 = TrimBlanks(cells[3]);
    if (escapedPara1(cmd))
        p1 = SeqEscape(p1);
    if (escapedPara2(cmd))
        p2 = SeqEscape(p2);
    return TrimBlanks(cells[0]) + "," + cmd + "," + p1 + "," + p2 + "," + SeqEscape(cells[4]);
}

// The escapes of a row read from a file undone, as the row shows them.
void unescapeRow(std::vector<std::string> &cells) {
    const std::string cmd = TrimBlanks(cells[1]);
    if (escapedPara1(cmd))
        cells[2] = TrimBlanks(SeqUnescape(TrimBlanks(cells[2])));
    if (escapedPara2(cmd))
        cells[3] = TrimBlanks(SeqUnescape(cells[3]));
    cells[4] = TrimBlanks(SeqUnescape(cells[4]));
}

}  // namespace

void TformSendSche3::initDoc() {
    Doc.reset(new TFileDoc(this, EDT_file, kSeqDoc));
    Doc->Load = [this](const std::string &name) { return LoadSeqFile(name); };
    Doc->Store = [this](const std::string &name) { return SaveSeqFile(name); };
}

int TformSendSche3::LoadSeqFile(const std::string &name) {
    std::vector<std::string> lines;
    if (!ReadGridFileLines(name.c_str(), lines)) {
        showOpenFailure(name);
        return -1;
    }
    takeLines(name, lines);
    return 0;
}

void TformSendSche3::showOpenFailure(const std::string &name) {
    ShowMessage(("File : " + name + "を開くことができません。").c_str());
}

void TformSendSche3::takeLines(const std::string &name, const std::vector<std::string> &lines) {
    ClearGrid();
    // A table grown past the usual rows while editing comes back whole.
    int rows = std::max(kLoadRows, (int)lines.size() + 1);
    SG->SetRowCount(rows);
    int n = LoadSeqFileToGrid(SG, lines, rows);
    for (int r = 1; r <= n; r++) {
        std::vector<std::string> cells = rowCells(r);
        unescapeRow(cells);
        for (int c = 3; c <= 5; c++)
            SG->SetCell(c, r, cells[(size_t)c - 1]);
    }
    RowSetting = n + kGrowRows;
    SG->SetRowCount(RowSetting);
    Renumber();
    Prepare();
    Doc->Saved(name);
    SetFileCaption();
}

int TformSendSche3::SaveSeqFile(const std::string &name) {
    int last = 0;
    for (int r = 1; r < SG->RowCount(); r++)
        if (!CellText(2, r).empty())
            last = r;
    std::string text;
    for (int r = 1; r <= last; r++) {
        std::vector<std::string> cells = rowCells(r);
        std::string line = storedLine(cells), back;
        // A cell the line cannot carry (a "," the file does not escape, an
        // odd '"', a trailing "\", a typed "\s", a leading "+") would come
        // back changed: refused before anything is written.
        int c = FirstCellNotReadBack(line, cells, back, unescapeRow);
        if (c >= 0) {
            Runner().SetPos(r);
            CurCol = c + 1;
            SelectCell(c + 1, r);
            ShowMessage(CellRefusalText(plat_format("step-%d の", r) + kHeader[c + 1], cells[(size_t)c], back).c_str());
            return -1;
        }
        text += line + "\r\n";
    }
    // The new text takes the file's place only when written whole; the old
    // file becomes the ".bak" then, and a failed save leaves both as they were.
    std::string bak = WithExtension(name, ".bak");
    if (plat_write_file(name.c_str(), text.data(), text.size(), bak.c_str()) != 0) {
        SoundBeep(2, 2);
        ShowMessage(SaveFailedText(name, plat_save_error()).c_str());
        return -1;
    }
    Doc->Saved(name);
    SetFileCaption();
    return 0;
}

void TformSendSche3::menuOpenClick() {
    if (!Runner().Running())
        Doc->Open();
}

void TformSendSche3::menuReopenClick() {
    if (!Runner().Running())
        Doc->Reopen();
}

void TformSendSche3::menuSaveClick() { Doc->Save(); }

void TformSendSche3::menuSaveAsClick() { Doc->SaveAs(); }

// Loads a scenario for loadgo or exit; one that cannot be read stops the
// run before its boxes are shown, and leaves the table and its name.
bool TformSendSche3::loadScenario(const std::string &file) {
    std::vector<std::string> lines;
    if (ReadGridFileLines(file.c_str(), lines)) {
        takeLines(file, lines);
        return true;
    }
    Runner().Stop();
    showOpenFailure(file);
    return false;
}
