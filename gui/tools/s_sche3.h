// The scenario test window: a grid of steps (label, one of 28 commands, two
// parameters, comment) that the window runs against one running project
// through a StepRunner (s_steprun.h), doing the SECS, variable and file work
// through the engine's scenario context of that project. Its units:
// s_sche3.cpp (the grid, editing and the run), s_sche3file.cpp (scenario
// files, *.SEQ, and the file menu), s_sche3pick.cpp (the pickers of a
// cell), s_sche3print.cpp (the printout), s_sche3find.cpp (the cell search).
//
// A run goes on continuously (up to 10 rows per 1 ms tick at interval 0) or
// step by step; each send or receive is waited for by the step clock, and
// each row is traced to "seq1.log" (project 0) or "seq2.log". A run stops
// before any box it shows, so no row runs while a box is open; a step that
// waits keeps the run buttons off until the wait ends. Labels are registered
// for every labelled row, however many. A new scenario context starts
// from program unit 0's variable values again (the engine's rule).
//
// Files: one line a row, "\s" for the commas of comments and formats; a cell
// the line cannot carry is refused with a box naming its row and column,
// before anything is written. The previous file is kept as ".bak"; a save
// that cannot be written puts it back and keeps the table modified. History:
// "seq_hist.his" (TFileDoc). Every change to a step (typing, the edit
// buttons, a double-click placement, a picker's answer) marks the table
// changed, and closing a changed table, or opening, reopening or clearing
// over it, asks whether to save it first. A file is read whole before it
// takes the table's place: one that cannot be read to its end (opened,
// reopened or loaded by loadgo and exit) leaves the table and its name.
//
// A double-click on a parameter opens the picker of its command and column:
// the editors' message, message-variable, variable and string pickers, or
// the step dialogs. put_item, get_item and check_item take their item name
// from the item tree of the message in "定義ﾒｯｾｰｼﾞ名" (asked for first when
// that is empty); a generated name beginning "&" is refused, and a pick that
// arrives while a run is on changes nothing. inputkey asks through the
// string input.
#ifndef S_SCHE3_H
#define S_SCHE3_H

#include "s_filedoc.h"
#include "s_msgdef.h"
#include "s_seltyp.h"
#include "s_sexpr.h"
#include "s_steprun.h"
#include "s_steptext.h"
#include "s_testwin.h"
#include "s_tools.h"
#include "tvxtypes.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class TStringGrid;
class TformSearch;
struct StepLabelPick;

// Where EditCommandRow puts the command chosen in cbCmd.
enum TRowPlacement {
    rpReplace = -1,    // into the current row: parameters and comment emptied, label kept
    rpAppend = 0,      // into a new row after the current one
    rpInsert = 1,      // into a new row in the current one's place
    rpBlankAfter = 2,  // no command: an empty row after the current one
};

class TformSendSche3 : public TformTestWin {
    Q_OBJECT
public:
    static const int kInitialRows = 201;
    static constexpr int kLoadRows = 5000;
    static constexpr int kGrowRows = 50;
    static const int kStackMax = StepRunner::kStackMax;
    static const int kHelpContext = 76;

    TformSendSche3();
    ~TformSendSche3() override;

    // Window state.
    int RowSetting = kInitialRows;
    int CurCol = 2;      // 2 command, 3 para-1, 4 para-2
    std::string CmdNames[scCommandCount];
    // The file, its history and the modified flag.
    std::unique_ptr<TFileDoc> Doc;

    // The steps' run; its position is the current step row, from 1.
    StepRunner &Runner() { return *runner_; }
    const StepRunner &Runner() const { return *runner_; }

    // Components.
    QAction *menuOpen, *menuReopen, *menuSave, *menuSaveAs, *menuSearch, *menuPrint, *menuHelp, *menuUpdate;
    QPushButton *btnTop, *BTN_preset, *BTN_cont, *BTN_Single, *btnStop, *BTN_close;
    QPushButton *BTN_add, *BTN_ins, *BTN_rep, *BTN_del, *btnClear, *btnAddBlank, *BTN_reset;
    QComboBox *cbClock, *cbCmd;
    QLineEdit *EDT_rmsg, *EDT_file;
    TStringGrid *SG;
    QTimer *Timer1, *Timer2;

    // Step table and files.
    void InitCommandTable();
    void ClearGrid();
    void Renumber();
    // 0 loaded; -1 when the file cannot be read to its end (a box names
    // it; the table and its name stay as they were).
    int LoadSeqFile(const std::string &name);
    // 0 written; -1 when a cell cannot be stored as it stands (a box names
    // its row and column, nothing is written) or the file could not be
    // written (the old contents are back in place and a box names the file).
    int SaveSeqFile(const std::string &name);
    void SetFileCaption();
    // The caption made for the channel keeps the file's name.
    void SetChannel(int ch) override;
    std::string FileName() const;
    void FindText(const std::string &text, int &found_col, int &found_row);
    // The printed lines of the table: one header line per page, then its
    // rows; the pages in order. Empty when no row holds a command.
    std::vector<std::vector<std::string>> PrintPages(const std::string &when);

    void menuOpenClick();
    void menuReopenClick();
    void menuSaveClick();
    void menuSaveAsClick();
    void menuSearchClick();
    // The search window went: its menu item is on again.
    void SearchClosed();
    void menuPrintClick();
    void BTN_helpClick();
    void menuUpdateClick();
    void btnTopClick();

    // Preparation and run control.
    // The grid's rows into the runner, which makes its codes and labels.
    void Prepare();
    void InitContext();
    void TraceToPanel(const std::string &text);
    void UpdateRunButtons();
    void BTN_presetClick();
    void BTN_contClick();
    void BTN_SingleClick();
    void btnStopClick();
    void cbClockChange();
    void Timer1Timer();
    void Timer2Timer();
    bool SetChannelFromPanel();

    // Editing.
    void SGClick();
    void SelectStep(int row);
    void SetDefaultParams(int code);
    void EditCommandRow(TRowPlacement mode);
    void BTN_delClick();
    void btnClearClick();
    void BTN_resetClick();
    void SGDblClick();
    int CommandCode(const std::string &name) const;
    void PickLabel();
    void PickFileLabel(const std::string &file);
    void PickExpression(TStepExprKind kind);
    void PickMsgCondition(TMsgSide side);
    void PickFile();
    void PickFormat();
    void PickDefinedMessage(TMsgSide side, TMsgDefMode mode);
    void PickMessageVariable();
    void PickVariable(TVarFilter filter);
    void PickTriggerSxFy();
    void PickPrompt();
    void EDT_rmsgDblClick();
    // The item tree of EDT_rmsg's message (asked for first when empty);
    // the pick comes back as WM_PROP_ITEM and goes into the current cell.
    void PickItem();
    void ItemPicked();

    // The trimmed text of a cell.
    std::string CellText(int col, int row) const;
    // Selects a cell of the grid.
    void SelectCell(int col, int row);

    // A changed table asks whether to save it (TFileDoc::MayClose).
    bool CloseQuery() override;

protected:
    void FormCreate() override;
    void FormOpen() override;
    void FormClose(TCloseAction &Action) override;
    void FormResize() override;
    tvx_lresult WndProc(uint32_t message, tvx_wparam wParam, tvx_lparam lParam) override;
    std::vector<uint32_t> HandledMessages() const override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setRunButtons(bool on);
    void setEditButtons(bool on);
    // Columns 1-5 of a row as they stand.
    std::vector<std::string> rowCells(int row) const;
    StepRow stepRow(int row) const;
    int pos() const { return runner_->Pos(); }
    // The grid's row texts into the runner (its codes and labels stay).
    void syncRows();
    void writeTrace(int row, const std::string &cmd);
    void moveRowsDown(int from);
    bool growIfLast();
    bool rowUsed(int row) const;
    // Opens a picker with the current cell's text; a confirmed answer
    // goes into that cell.
    void pickIntoCell(const std::function<std::optional<std::string>(const std::string &cell)> &ask);
    void showLabelPicker(StepLabelPick &pick);
    bool loadScenario(const std::string &file);
    // The box of a scenario file that cannot be read.
    void showOpenFailure(const std::string &name);
    // The lines of a file read whole become the table, under its name.
    void takeLines(const std::string &name, const std::vector<std::string> &lines);
    // The file document of *.SEQ tables over LoadSeqFile and SaveSeqFile.
    void initDoc();
    FILE *traceFile() const;

    // Column titles of the grid, step to comment.
    static const char *const kHeader[6];

    friend class ScenarioHost;
    std::unique_ptr<StepHost> host_;
    std::unique_ptr<StepRunner> runner_;
    int min_width_ = 0;
};


#endif
