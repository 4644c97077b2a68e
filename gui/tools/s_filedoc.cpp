/*
 * Implements the file chores a document window shares: a trimmed name kept in the name box, a
 * bounded history file in the home folder, and Open, Reopen, Save and Save As built on the
 * window's Load and Store callbacks. Any path that would replace the rows first passes MayClose,
 * whose Yes answer runs Save and counts only if Modified was cleared. Saved is the common end of a
 * load or store that went through, so the history, the flag and the name change together.
 */
#include "s_filedoc.h"

#include "dialogs.h"
#include "s_hist.h"
#include "s_lib.h"
#include "sjis.h"
#include "strgrid.h"

#include <QLineEdit>

const char *const kAskSaveSequence = "ｼｰｹﾝｽが変更されています。\n保存しますか？";

TFileDoc::TFileDoc(QWidget *owner, QLineEdit *nameBox, const FileDocKind &kind)
    : History((size_t)kind.historyMax), owner_(owner), name_box_(nameBox), kind_(kind) {}

// The box text is converted to Shift JIS and trimmed, so a box of blanks reads as empty and Save
// then goes to Save As.
std::string TFileDoc::Name() const { return TrimBlanks(ToSjis(name_box_->text())); }

void TFileDoc::SetName(const std::string &path) { name_box_->setText(FromSjis(path)); }

void TFileDoc::SetHome(const std::string &home) { HistPath = JoinPath(home, kind_.historyFile, '\\'); }

// The count ReadHistoryFile gives is both stored and returned; Reopen treats zero or less as no
// history.
int TFileDoc::LoadHistory() { return HistCount = ReadHistoryFile(owner_, HistPath, History.data(), kind_.historyMax); }

void TFileDoc::AddHistory(const std::string &path) {
    std::vector<std::string> lines = PutFirstInHistory(History.data(), kind_.historyMax, kind_.historyScan,
                                                       kind_.historyKeep, path, kind_.historyNoCase);
    // The count follows the merged lines that are written back, not historyMax.
    HistCount = (int)lines.size();
    WriteOwnFile(owner_, HistPath, lines);
}

void TFileDoc::Saved(const std::string &path) {
    AddHistory(path);
    Modified = false;
    SetName(path);
}

void TFileDoc::PutCell(TStringGrid &grid, int col, int row, const std::string &text) {
    // An unchanged text returns here, so retyping the same answer leaves Modified as it was.
    if (grid.Cell(col, row) == text)
        return;
    grid.SetCell(col, row, text);
    Modified = true;
}

bool TFileDoc::MayClose() {
    // The lambda is the Yes branch: a Save cancelled in its dialog or a failed Store leaves
    // Modified set, so it reports false and the window stays.
    return !Modified || ClosingGoesOn(AskToSave(owner_, kAskSaveSequence, [this] {
                            Save();
                            return !Modified;
                        }));
}

void TFileDoc::Open() {
    if (!MayClose())
        return;
    std::string path;
    if (!OpenFileDialog(owner_, nullptr, kind_.filter, Name(), path))
        return;
    Load(path);
}

void TFileDoc::Reopen() {
    if (LoadHistory() <= 0) {
        ShowMessage("既に開いたﾌｧｲﾙの履歴がありません。");
        return;
    }
    // A save on the way puts its file first in the history.
    if (!MayClose())
        return;
    int pick = PickFromHistory(History.data(), HistCount, kind_.historyCaption);
    // A negative pick or an empty history line loads nothing.
    if (pick < 0 || History[(size_t)pick].empty())
        return;
    std::string path = History[(size_t)pick];  // the history changes while it loads
    Load(path);
}

void TFileDoc::Save() {
    std::string name = Name();
    if (name.empty()) {
        SaveAs();
        return;
    }
    // Only a store that returns 0 beeps; a failed one has already shown its box.
    if (Store(name) == 0)
        SoundBeep(1, 1);
}

void TFileDoc::SaveAs() {
    std::string path;
    if (!SaveFileDialog(owner_, nullptr, kind_.filter, Name(), path))
        return;
    if (!HasExtension(path))
        path += kind_.extension;
    Store(path);
}
