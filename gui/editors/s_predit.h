// The program editor: one program unit's program of the project under
// configuration, as a grid of numbered command lines. Commands come from the
// property editor (insert, append, replace) or are loaded into it by a
// double-click; lines are deleted, commented out, copied, cut and pasted
// through the core's command clipboard; the last sixteen edits can be undone
// (replaced and deleted lines wait in undo files).
//
// One editor per program row of the configuration window, opened to its
// right. Labels, subroutines and units stand in the second column, the
// bodies of blocks are indented, a commented-out line shows "****", and a
// comment line is split over three columns in the grid's font. The display
// modes are the one TformCmdView's (s_cview). Search uses the search text
// the configuration window holds for all editors.
//
// Undo files are named by the editor's creation time and a counter
// ("mmddhhnnss" + n + ".und"), each made new (a name another editor took
// moves the counter on), in the folder that was current when the editor was
// made; a save, the close and the undo itself delete them. An undo whose
// lines do not come back from their file deletes nothing and says so in the
// log. Save, the reload of a close with No and the undo files keep the paths
// of the editor's opening, whatever folder a later run makes current. A
// close with No also takes out of the project what the discarded lines
// defined; a Yes whose save fails keeps the window. A paste that would pass
// kMaxCmds lines is refused whole.
#ifndef S_PREDIT_H
#define S_PREDIT_H

#include "dialogs.h"
#include "s_cview.h"
#include "s_prconf.h"
#include "tvxcore.h"

#include <string>

class QAction;
class QMenu;
class QPushButton;
class TStringGrid;

class TformProgEdit : public TformEditorBase {
    Q_OBJECT
public:
    static const int kMaxCmds = PROG_LINE_MAX;
    static const int kUndoDepth = 16;
    static const int kHelpWindow = 46;
    static const int kHelpMenu = 44;
    static const int kPrintLines = 70;
    // Undo record kinds; bit 7: the record has an undo file.
    enum { opAppend = 0, opInsert = 1, opReplace = 0x82, opDelete = 0x83 };

    TformProgEdit();
    ~TformProgEdit() override;

    // What the configuration window asks of an editor.
    int IsModified() const override { return modified_; }
    void BTN_saveClick() override { SaveProgram(); }
    void GoToLine(int line) override;

    // State.
    int CmdQty = 0;        // command count, refreshed around every operation
    int CurIndex = 0;      // the command the next edit refers to
    edit_cmd WorkCmd;      // the command last fetched
    TCmdViewMode CmdViewMode = cvName;
    TPropViewMode PropViewMode = pvValuesOnly;
    int SavedRow = 1, SavedCol = 2;

    struct UndoRecord {
        int op = 0, index = 0, position = 0, count = 0;
        std::string file;
    };
    int UndoDepth() const { return undo_depth_; }
    const UndoRecord &UndoAt(int i) const { return undo_[i]; }
    // The stamp of this editor's undo files and the folder they go to.
    const std::string &UndoStamp() const { return undo_stamp_; }
    const std::string &UndoFolder() const { return undo_folder_; }
    // The program file, made absolute when the editor opened.
    const std::string &ProgramPath() const { return prog_path_; }

    // Components.
    TStringGrid *SG;
    QPushButton *BTN_intsert, *BTN_append, *BTN_strikeover, *BTN_delete, *BTN_comment, *BTN_dis, *BTN_edit,
        *BTN_undo, *BTN_view, *BTN_save, *BTN_close;
    QMenu *PopupMenu1;
    QAction *menuCut, *menuCopy, *menuPaste, *menuAppend, *menuDel, *menuCommOut;
    QAction *menuSave, *menuSaveAs, *menuText, *menuHCopy, *menuClose, *menuDoSrc, *menuNext, *menuView, *R1,
        *menuHelp;

    // The width at which every column shows at its set width beside the
    // vertical scroll bar.
    int DesignWidth() const { return design_width_; }

    // Display.
    void DispCmdLine(int row);
    void disp_all_cmd_line();
    void RedrawFrom(int index);
    void FitRowCount();

    // Handlers of the window.
    void SGClick();
    void SGDblClick();
    void BTN_viewClick();
    void R1Click() { disp_all_cmd_line(); }
    void menuDoSrcClick();
    void menuNextClick();
    void menuTextClick();
    void menuHCopyClick();
    void BTN_closeClick();
    // Walks rows from start_row (row 1 at least); a hit selects its row
    // and makes the row number the current index. False without one.
    bool SearchText(int start_row);
    // The text print's lines, each page ended by a form feed (now: the
    // time text of the page heads).
    std::string PrintText(const std::string &now) const;

    // Edit operations on the property editor's command.
    void BTN_intsertClick();
    void BTN_appendClick();
    void BTN_strikeoverClick();
    // The same with a command given (the property editor's record).
    void InsertCommand(edit_cmd *cmd);
    void AppendCommand(edit_cmd *cmd);
    void ReplaceCommand(edit_cmd *cmd);
    // The property editor's command when it is open and its values pass
    // its check; null otherwise.
    edit_cmd *CheckPropReady();
    void BTN_deleteClick();
    void BTN_commentClick();
    void BTN_disClick();
    void SendCmdToProp();
    void BTN_undoClick();
    // True when the program file was written.
    bool SaveProgram();
    void menuSaveAsClick();
    void menuCutClick();
    void menuCopyClick();
    void menuPasteClick();
    void menuAppendClick();
    void menuDelClick();
    void menuCommOutClick();
    void SetModified(int flag);
    void UpdateEditMenus();
    void SaveUndo(int op, int index, int count, int position);
    void DoUndo();
    void ClearUndo();

    // The grid selection's rows (the current row when there is no range).
    int SelectionTop() const;
    int SelectionBottom() const;
    // Makes a cell current and selected.
    void SelectCell(int row, int col);

    // A changed program asks whether to save it: Yes saves as 保存 does.
    bool CloseQuery() override;

protected:
    void FormCreate() override;
    void FormOpen() override;
    void FormClose(TCloseAction &Action) override;
    tvx_lresult WndProc(uint32_t message, tvx_wparam wParam, tvx_lparam lParam) override;
    std::vector<uint32_t> HandledMessages() const override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The save question of closing, asked while the program is changed.
    SaveAnswer askOnClose();
    void refreshCount();
    int fetch(int index);
    void setCaptionText();
    void pasteAt(int position);
    void deleteRange(int top, int bottom);
    void toggleCommentOut(int row);
    void afterPropEdit();
    // The edits behind InsertCommand, AppendCommand and ReplaceCommand;
    // false when the line was refused.
    bool insertLine(edit_cmd *cmd);
    bool appendLine(edit_cmd *cmd);
    bool replaceLine(edit_cmd *cmd);
    void fromProp(bool (TformProgEdit::*line)(edit_cmd *), edit_cmd *cmd);
    bool rowHasCommand(int row) const;
    void fitLastColumn();
    std::string newUndoFile();

    int modified_ = 0;
    int design_width_ = 0;
    UndoRecord undo_[kUndoDepth];
    int undo_depth_ = 0;
    std::string undo_stamp_;
    int undo_counter_ = 0;
    std::string undo_folder_;
    std::string prog_path_;
    std::vector<char> caption_buf_, value_buf_;
};

// Makes a program editor for the configuration window.
TformEditorBase *MakeProgramEditor(TformPrjConf *owner);

#endif
