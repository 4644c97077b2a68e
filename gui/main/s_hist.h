// The history picker: a small modal list of recent files. The caller fills
// the entries and the count, sets the caption, shows it modally and reads
// Result (the index picked, -1 for none).
#ifndef S_HIST_H
#define S_HIST_H

#include "formbase.h"

#include <string>
#include <vector>

class QListWidget;
class QPushButton;

class TformHist : public TformBase {
    Q_OBJECT
public:
    static const int kEntries = 16;

    TformHist();

    std::string Entries[kEntries];
    int Count = 0;
    int Index = 0;
    int Result = -1;

    // Components.
    QListWidget *ListBox1;
    QPushButton *BTN__ok, *BTN_cancel;

    void BTN__okClick();
    void BTN_cancelClick();
    void ListBox1Click();
    void ListBox1DblClick();

protected:
    void FormActivate() override;
    void FormClose(TCloseAction &Action) override;
};

extern TformHist *formHist;

// Shows formHist with the first count entries and the caption; the index
// picked, or -1 (cancelled, nothing picked, or no picker).
int PickFromHistory(const std::string *entries, int count, const char *caption);

// Up to max lines of a history file into entries (max of them; the rest
// cleared); how many were read, 0 without the file or when it cannot be
// read (ReadOwnFile: said once, owned by owner, and left alone).
int ReadHistoryFile(QWidget *owner, const std::string &file, std::string *entries, int max);
// Puts name first among entries (max of them): after it come the old
// entries among the first scan up to the first empty one that are not name
// (ASCII case ignored when nocase), at most keep entries in all; the rest
// are cleared. The entries kept, in order.
std::vector<std::string> PutFirstInHistory(std::string *entries, int max, int scan, int keep,
                                           std::string name, bool nocase);

#endif
