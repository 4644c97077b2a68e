// The sequence send test window of a run panel: a grid of send messages,
// one a row, each sent through the panel's pending manual-send request,
// by hand or in a continuous run paced by a 100 ms timer. A row may wait
// for a received message (stream, function and up to two item values,
// reported by the engine with WM_TRIGGER_MET) and then for a delay in
// seconds, or jump to another row ("$goto"). Lists live in *.SCH files.
//
// Only the notice the current row waits for starts its delay (a repeat or
// an earlier row's is ignored); a closed window leaves its trigger armed in
// the engine, whose notice then reaches no window. A delay or goto that is
// no whole number (or a delay too large for the tick count) stops the run
// with "Step-%d command parameter error", checked before the row's trigger
// is armed. Rows are never pushed past row 1023: adding or inserting is
// refused while the last row is in use. A file holds one line per row with
// a message, columns joined by ","; a "," in any column but the note is
// refused at save. A save is written beside its target and then put in its
// place, so a failed one keeps the old file, names it in a box and stays
// out of the history ("man_hist.his", TFileDoc). Every change to a row
// (typing, the edit buttons, a double-click, a picker's answer) marks the
// list changed; loading, saving and "ﾘｾｯﾄ" clear it, and closing a changed
// list, or opening, reopening or clearing over it, asks whether to save it
// first. The "0" a run writes for an empty delay is no change of the
// user's.
#ifndef S_SCHE2_H
#define S_SCHE2_H

#include "s_filedoc.h"
#include "s_testwin.h"
#include "tvxtypes.h"

#include <QColor>

#include <memory>
#include <string>
#include <vector>

class QAction;
class QLineEdit;
class QPushButton;
class QTimer;
class TStringGrid;

class TformSendSche2 : public TformTestWin {
    Q_OBJECT
public:
    static const int kRows = 1024;         // row 0 the headings, 1..1023 sequence rows
    static const int kCols = 9;
    static const int kHelpContext = 72;
    static const int kItemNameMax = 128;

    TformSendSche2();
    ~TformSendSche2() override;

    // Window state.
    int TriggerSide = 0;     // side index of the trigger picker (the other side's messages)
    int CurRow = 0, CurCol = 0;
    // The file, its history (the newest 15, a name differing in ASCII case
    // counted as the same), the modified flag and the open and save
    // handlers.
    std::unique_ptr<TFileDoc> Doc;
    int RunFlag = 0;
    int Countdown = 0;       // Timer2 ticks before the current row is processed
    // A run waits for the current row's trigger notice; other notices
    // (an earlier row's, a repeat) are stale and ignored.
    bool TriggerWaiting = false;
    QColor RunColour;

    // Components.
    QLineEdit *EDT_file, *EDT_rmsg;
    QPushButton *BTN_Single, *BTN_next, *BTN_cont;
    QPushButton *BTN_add, *BTN_ins, *BTN_rep, *BTN_del;
    QPushButton *BTN_sxfy, *btnItem1;
    QPushButton *BTN_reset, *BTN_close, *BTN_help;
    QAction *menuOpen, *menuReopen, *menuSave, *menuSaveAs;
    TStringGrid *SG;
    QTimer *Timer1, *Timer2;

    void SetContext(int prj, int channel, int side) override;

    // Rows.
    std::string CellText(int col, int row) const;  // trimmed
    bool IsGotoRow(int row) const;
    void SelectRow(int row);
    void ResetGrid();
    // The first row from from up to the last whose column 1 is not empty
    // (untrimmed), -1 when none.
    int NextMessageRow(int from) const;

    // Run steps on the current row.
    // 1 no goto row; 0 jumped (or, with noJump, a valid goto); -1 a bad
    // target (an empty one also stops the run with three beeps).
    int FollowGoto(bool noJump);
    void ReportStepError();
    // 0 no trigger; 1 armed, the run waits; -1 refused (the run stops).
    int ArmTrigger();
    int SetTriggerWait();
    // Starts the row's delay; false (step error, run stopped) when the
    // delay is no whole number of seconds.
    bool StartDelay();
    // Arms the current row's trigger, else starts its delay; false when
    // the run stopped.
    bool ProcessRow();
    // Rows from 1 up to the first empty one: an item name without its
    // value is refused with a box naming row and column; true passes.
    bool CheckTriggerRows();
    void StopRun();
    void UpdateRunButtons();

    // Buttons and timers.
    void BTN_contClick();
    void BTN_SingleClick();
    void BTN_nextClick();
    void InsertSendMessage(bool insert);
    void BTN_repClick();
    void BTN_delClick();
    void BTN_resetClick();
    void BTN_sxfyClick();
    void btnItem1Click();
    void BTN_helpClick();
    void SGDblClick(int col, int row);
    void Timer1Timer();
    void Timer2Timer();

    // Files.
    // 0 read; -1 when the file cannot be read to its end, or holds a line
    // past the last row (a box names it; rows and name stay as they were).
    int LoadSchFile(const std::string &path);
    // Rows 1 up to the last one with a text, a blank row as a line of
    // empty cells. 0 written; -1 when a cell cannot be stored as it stands
    // (a box names its row and column, nothing is written) or the file
    // could not be written (a box names it); the history then is left as
    // it was.
    int SaveSchFile(const std::string &path);
    void menuOpenClick();
    void menuReopenClick();
    void menuSaveClick();
    void menuSaveAsClick();
    // A changed list asks whether to save it (TFileDoc::MayClose).
    bool CloseQuery() override;

protected:
    void FormCreate() override;
    void FormOpen() override;
    void FormClose(TCloseAction &Action) override;
    void FormResize() override;
    tvx_lresult WndProc(uint32_t message, tvx_wparam wParam, tvx_lparam lParam) override;
    std::vector<uint32_t> HandledMessages() const override;

private:
    void singleSend();
    void sendRow();
    void setRunColour(const QColor &c);
    void itemPicked();

    int design_width_ = 0;
    int design_grid_width_ = 0;
    int design_col2_ = 0;
    bool flash_ = false;
};

#endif
