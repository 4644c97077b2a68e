// The continuous send test of a run panel: up to 32 send messages of the
// running project, each sent through the panel at its own period (in seconds
// of ready link) up to its own count. Sets of entries are kept in test files
// (*.tst), one line per entry: "name,ON, 5,1000,1".
//
// A second counts only while the link is ready (TVX_GetStatus 3): while it
// is down no time passes. The start sends every entry set ON once (the send
// counts, and is made even at count 0); due entries then go one per 200 ms
// tick in rotation. A period or count is a whole number from 0 to
// kTenfoldMax: a typed one outside that is refused with a box and the old
// value kept; a file line with one is skipped and its line number shown.
// Only "ON" in upper case reads as on; a 33rd entry of a file is not read. A
// save is written beside its target and then put in its place, so a failed
// save keeps the old file and says so, naming it.
#ifndef S_AGING_H
#define S_AGING_H

#include "s_testwin.h"
#include "s_tools.h"

#include <string>
#include <vector>

class QPushButton;
class QTimer;
class TStringGrid;

class TformAging : public TformTestWin {
    Q_OBJECT
public:
    // Before the table closes or a file replaces it: a changed table asks
    // whether to save it (Yes saves as 保存 does); false when it stays
    // (Cancel, or not saved).
    bool CloseQuery() override;

    static const int kSlots = 32;
    static const int kHelpContext = 68;
    // Longest line a test file may have.
    static const int kLineMax = 5000;
    // Timer ticks (200 ms) to one second.
    static const int kTicksPerSecond = 5;

    struct Entry {
        int channel = 0;
        std::string name;  // empty: a free slot
        int on = 0;
        int period = 0;
        int count = 0;
        int sent = 0;
        int elapsed = 0;
    };

    TformAging();

    Entry Entries[kSlots];
    bool Active[kSlots] = {};
    bool Due[kSlots] = {};
    int Rotation = 0;
    int Ticks = 0;
    std::string TestFileName;
    // The table was changed since it was opened, read or saved: closing
    // asks whether to save it.
    bool Modified = false;

    TStringGrid *StringGrid1;
    QPushButton *BTN_close, *BTN_run, *BTN_stop, *BTN_open, *BTN_save, *BTN_delete, *BTN_help;
    QTimer *Timer1;

    // The grid from the table; one entry's row; its sent column alone.
    void ShowGrid();
    void ShowRow(int slot);
    void ShowSent(int slot);

    void BTN_runClick();
    void BTN_stopClick();
    void Timer1Timer();
    void StringGrid1DblClick(int col, int row);
    void BTN_deleteClick();
    void BTN_openClick();
    // Save dialog and write; Modified cleared when written.
    void BTN_saveClick();
    void BTN_helpClick();

    // The open dialog until an existing file is chosen; false on cancel.
    bool ChooseTestFile(std::string &path);
    // Fills the slots from 0 in file order (the slots are emptied first).
    // Lines that hold no entry are skipped and their numbers shown. The
    // number of entries read, -1 when the file cannot be opened.
    int LoadTestFile(const std::string &path);
    // Writes the used slots; 0, or -1 after a box naming the file (the old
    // file then stays as it was).
    int SaveTestFile(const std::string &path);

    // A file line of an entry, and an entry from a file line: 1 read, 0 a
    // line with no name (skipped quietly), -1 a line that holds no entry.
    static std::string EntryLine(const Entry &e);
    static int ParseLine(const std::string &line, Entry &e);

    // A slot becomes free: its entry and flags cleared.
    void FreeSlot(int slot);
    // The slot holding name, -1 when none.
    int FindName(const std::string &name) const;

protected:
    void FormCreate() override;
    void FormOpen() override;
    void FormClose(TCloseAction &Action) override;
    void FormResize() override;

private:
    // Asks a whole number (0..kTenfoldMax) in an input box; false when
    // cancelled or refused (value then unchanged).
    bool askNumber(const char *caption, const char *prompt, int &value);
    bool sendSlot(int slot);
    void fitNameColumn();
    int design_width_ = 0;
    int base_width_ = 0;       // the window's width with the name column at its design width
    int name_col_width_ = 0;
};

#endif
