// The command property editor: the one window in which a command of the
// program language is composed or changed before a program editor inserts it
// (project 8). It holds the command as an edit_cmd record, shows its caption
// and name in ED_cmd and its properties in the grid SG, one row each; the
// value of the selected row is edited in place (an edit box, or a drop-down
// list for enumerations), and a double-click on the edit box opens the
// picker that the property's check type names (s_propdlg.cpp).
//
// A value is stored by the property's check type when its row is left
// (notices, the variable question, or a refusal that keeps the row);
// CheckValues before an insert names the property and its range. An edit box
// left unchanged stores nothing, so a value shown cut with ",,," stays
// whole; a changed one is stored whole. Pickers write into the selected row
// (SetPropValue, SetPropText) or into the row they were opened for
// (CurrentTarget, SetPropValueAt), and an answer for a row or command that
// is gone is dropped. The string input's answer is stored as a typed value
// of the row would be (a literal stays a literal).
//
// A line inserted from the record reads back from its saved program file
// with the same texts and kinds: the core takes message, item and message-id
// kinds from the editor kind where the property has none, writes literal
// texts of the string editors in quotes (an empty one as "\"\""), a comment
// without them and an item position as a number; a DEF_VAR line defines its
// variable with the type it names.
//
// The picker of a row: the integer-variable picker (program unit 0) for
// integer values, the string input (with its variable button) for texts; for
// an item's value the one its type asks (text: the string input; number: the
// integer-variable picker; list: nothing); the colour dialog for a colour
// ("0x" and six hexadecimal digits of the COLORREF); the message item tree
// for an item name (its pick fills the count and a variable named after the
// item). Typed-only rows open nothing, and a cancel stores nothing.
//
// The window reaches the main windows only through hooks (the configuration
// window's PropWindowCloser).
#ifndef S_PROP_H
#define S_PROP_H

#include "dialogs.h"
#include "formbase.h"
#include "s_pick.h"
#include "s_seltyp.h"
#include "tvxcore.h"

#include <functional>
#include <string>

class QComboBox;
class QLineEdit;
class QTimer;
class QWindow;
class TStringGrid;
struct StringInput;

// Which command an item picked in the message tree is for.
enum TItemPickMode {
    ipNone = 0,
    ipByPosition = 1,  // PUT_ITEM_P, GET_ITEM_P: the item's position goes to property 3 too
    ipByName = 2,      // PUT_ITEM_S, GET_ITEM_S
    ipReceive = 3,     // DESIG_RECV: the item's name alone
};

class TformProp : public TformBase {
    Q_OBJECT
public:
    static const int kPrjId = 8;
    static const int kGridRows = 1025;
    static const int kRowHeight = 16;
    static const int kHelpContextNone = -1;
    // The refusal of a bad value, here and in the picker dispatch.
    static const char kBadValue[];

    TformProp();
    ~TformProp() override;

    // The command being composed; its buffers belong to tvxcore and are
    // freed before every refill.
    edit_cmd Record;
    int PrjId = kPrjId;
    int PuNo = 0;
    // The current command and where the palette found it.
    int CurrentCmdId = -1;
    int Chapter = -1, Section = -1;
    // Values longer than this are shown cut, with ",,," after them.
    int TextLimit = 0;
    TItemPickMode ItemPickMode = ipNone;

    // Components.
    QLineEdit *ED_cmd;
    TStringGrid *SG;
    // The in-place editor over the value cell (one of the two, or none).
    QLineEdit *EditBox = nullptr;
    QComboBox *ComboBox = nullptr;
    QTimer *Timer1;

    // The palette: the command to build on the next WM_FORM_SETUP (0).
    void SetCmdInfo(int chapter, int section, int cmd_id);
    // The current command id while a command is loaded, else -1.
    int GetCurrentCmdId() const;
    bool CommandLoaded() const { return loaded_; }
    // A program editor: copies a line of a program into the record (freed
    // first); the result of API_get_cmd_pu_tab. WM_FORM_SETUP (3) shows it.
    int LoadLine(int prj, int pu, int line);

    // Shows the command: mode 0 builds the current command with its
    // default values, mode 3 shows the record as it is.
    void ShowCommand(int mode);
    // Stores the open edit box's text by the row's check type; nonzero
    // when the text is refused (the box stays open on its row).
    int StoreAndCheck();
    // The check before a program editor inserts or replaces; nonzero =
    // refused (the message shown).
    int CheckValues();

    // Pickers: the selected row takes the text (and the value kind).
    void SetPropValue(const char *text, int kind);
    void SetPropText(const char *text);
    // A picker that answers later ties its answer to the row it opened
    // for; an answer whose row or command is gone is dropped.
    struct Target {
        int row = -1;
        unsigned serial = 0;
    };
    Target CurrentTarget() const;
    bool SetPropValueAt(const Target &t, const char *text, int kind);
    bool SetPropTextAt(const Target &t, const char *text);
    // Grid row of the in-place editor, -1 when none (property row - 1).
    int SelectedRow() const { return in_row_; }

    // Starts editing a grid row (a click, or a move with the keys); false
    // when the open editor's text was refused and the row stays.
    bool SelectRow(int row);

    // The item tree's pick (WM_PROP_ITEM): name buffer (at least 64
    // bytes), format code, element size, data length, upper and lower
    // counts; returns the format code, -1 when nothing is picked. Set to
    // the message tree picker's GetSelection.
    std::function<int(char *, int *, int *, int *, int *, int *)> ItemPick;
    // Opens the message item tree for the selected row (check type 22):
    // the requesting window, project and prototype message name.
    std::function<void(tvx_hwnd, int, const std::string &)> ShowItemTree;

    // Double-click on the edit box: opens what the check type names.
    void ED_cmdDblClick();
    // The picker, string input or file choice of a check type, opened on
    // the selected row with the edit box's text (s_propdlg.cpp).
    void OpenPicker(int check_type, const std::string &edit);
    // The integer-variable picker (PU 0) for the selected row.
    void PickIntegerVariable(const std::string &text);
    // The string input, with the variable button for mode 1; its answer
    // is stored as a typed value of the row.
    void InputString(int mode, const std::string &text);
    // The string input in file mode on text: false when cancelled or empty
    // (the message shown), else text and its value kind. open says whether
    // its dialog takes a file that does not exist yet.
    bool PickFile(const char *filter, OpenKind open, std::string &text, int &kind);
    // The row a picker is opened for, as the pickers write into it.
    PropTarget RowTarget();

    // The program editors and the configuration window: the windows this
    // one is kept above while it is open.
    static bool ServedWindow(const QWindow *w);

    // The open-time work (text limit, id look-ups); runs once per opening,
    // whatever comes first: the showing, an activation or WM_FORM_SETUP.
    void PrepareOpen();

    // Looked-up ids.
    int IdDefVar = -1, IdPutItemS = -1, IdGetItemS = -1, IdPutItemP = -1, IdGetItemP = -1,
        IdDesigRecv = -1, IdAddMsgItem = -1;
    int PropVarList = -1, PropPuName = -1, PropLabel = -1, PropSubName = -1, PropColor = -1;
    int DtExpression = -1;

protected:
    void FormCreate() override;
    void FormOpen() override;
    void FormClose(TCloseAction &Action) override;
    tvx_lresult WndProc(uint32_t message, tvx_wparam wParam, tvx_lparam lParam) override;
    std::vector<uint32_t> HandledMessages() const override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void closeEditor(bool keep_text);
    void openEditor(int row);
    void placeEditor();
    void fitSizes();
    void propItem();
    void comboChosen(int index);
    // Stores text with a kind into property i: buffer grown, cell and
    // (for the in-place row) edit box updated.
    void storeValue(int i, const std::string &text, int kind);
    void setCellValue(int i, const std::string &text);
    void setPropText(int i, const std::string &text);
    void setPropInt(int i, int32_t v);
    int propInt(int i) const;
    std::string propText(int i) const;
    bool isCmd(int id) const { return id >= 0 && Record.cmd_id == id && loaded_; }
    bool SameRow(const Target &at) const;
    // The edit box takes text while it is still over the row at; false
    // when it is not.
    bool setEditBoxAt(const Target &at, const std::string &text);
    void PickVariable(const std::string &text, TVarFilter filter);
    // The string input on the row's text, for the row.
    StringInput RowStringInput(const std::string &text);
    TVarFilter ExpressionFilter(int row) const;
    void ItemValue(const std::string &text);
    void notice(const std::string &text);
    // "Is the text a variable?" with Yes and No; true for Yes.
    bool askVariable(const std::string &text, int icon);
    int refuse(const char *text, bool beep);
    bool keyMove(int key);
    std::string cellText(const std::string &value) const;
    void moveTo(int row);
    bool numericOk(const std::string &text) const;

    bool loaded_ = false;
    bool placed_ = false;
    bool prepared_ = false;
    int in_row_ = -1;
    std::string start_text_;
    unsigned serial_ = 1;
    bool ignore_combo_ = false;
    QWidget *stale_ = nullptr;
};

extern TformProp *formProp;

#endif
