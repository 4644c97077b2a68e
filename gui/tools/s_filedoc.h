// The file chores a document window shares: its file name (shown in a
// hidden edit box), the modified flag, the history of files opened and
// saved, Open, Reopen, Save and Save As, and the save question before the
// window closes. The window gives the load and the store of its rows.
#ifndef S_FILEDOC_H
#define S_FILEDOC_H

#include <functional>
#include <string>
#include <vector>

class QLineEdit;
class QWidget;
class TStringGrid;

// The save question of a changed test table (sequence, scenario, aging).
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
    // Reopen shows the picked name before the load (a failed load leaves it).
    bool nameBeforeReopen;
};

class TFileDoc {
public:
    TFileDoc(QWidget *owner, QLineEdit *nameBox, const FileDocKind &kind);

    // Loads or stores the rows: 0 done; on failure it has shown its box.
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
    // Before the window closes: a changed document asks whether to save it
    // (AskToSave). Yes saves as Save does, No drops the changes. False (the
    // window stays open) on Cancel or when the save did not go through.
    bool MayClose();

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
