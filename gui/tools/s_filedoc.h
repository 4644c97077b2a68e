// The file chores a document window shares: its file name (shown in a
// hidden edit box), the modified flag, the history of files opened and
// saved, Open, Reopen, Save and Save As, and the save question before the
// window closes or its rows are replaced. The window gives the load and
// the store of its rows. The name changes only with a load or store that
// went through: a failed one leaves the name and the rows as they were.
#ifndef S_FILEDOC_H
#define S_FILEDOC_H

#include <functional>
#include <string>
#include <vector>

class QLineEdit;
class QWidget;
class TStringGrid;

// The save question of a changed test table (sequence, scenario).
extern const char *const kAskSaveSequence;

struct FileDocKind {
    const char *filter;          // of the file dialogs
    const char *extension;       // Save As adds it to a name without one
    const char *historyFile;     // in the home folder
    const char *historyCaption;  // of the reopen list
    int historyMax;              // entries read from the history file
    int historyScan;             // old entries a new name is merged with
    int historyKeep;             // lines the history file keeps
    bool historyNoCase;          // a name differing in ASCII case is the same
};

class TFileDoc {
public:
    TFileDoc(QWidget *owner, QLineEdit *nameBox, const FileDocKind &kind);

    // Loads or stores the rows: 0 done (and Saved called, which shows the
    // name); on failure it has shown its box and kept rows and name.
    std::function<int(const std::string &)> Load, Store;

    bool Modified = false;
    std::vector<std::string> History;
    int HistCount = 0;
    std::string HistPath;

    // The name shown, trimmed.
    std::string Name() const;
    void SetName(const std::string &path);
    // The history file in the home folder.
    void SetHome(const std::string &home);
    // The history file read again; its entry count.
    int LoadHistory();
    // path first in the history, which is written back.
    void AddHistory(const std::string &path);
    // The history box for a saved or loaded file: the name shown, the
    // history, no change left.
    void Saved(const std::string &path);

    // An answer into a cell of the document's grid: a changed text marks
    // the document changed.
    void PutCell(TStringGrid &grid, int col, int row, const std::string &text);
    // Before the window closes or its rows are replaced (open, reopen, a
    // new table): a changed document asks whether to save it (AskToSave).
    // Yes saves as Save does, No drops the changes. False (the window and
    // its rows stay) on Cancel or when the save did not go through.
    bool MayClose();

    // A changed document asks first (MayClose), before the file is picked.
    void Open();
    void Reopen();
    // Save As when the document has no name yet; a beep when it is stored.
    void Save();
    void SaveAs();

private:
    QWidget *owner_;
    QLineEdit *name_box_;
    FileDocKind kind_;
};

#endif
