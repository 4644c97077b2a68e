// The message-file editor: the messages of one message text file in a list,
// one message at a time taken apart into text lines in a grid, checked by
// compiling, stored into the table of the editing project (9) and written
// back as a message text file.
//
// A file is compiled first when its ".mob" is missing, older (file times
// in 2-second steps) or no compiled file (a folder, a file shorter than the
// compiler's magic), then loaded. The editor takes a file's name (the file
// field, the target of "上書保存") only with a load that went through, or
// for a missing file, which is a new one: a file that did not load is never
// saved over. The list keeps table order ("%3d. "
// numbers, so list line n is message n however many there are). "=> 編集"
// takes a message apart into the grid (row 1 the head line, then its item
// lines); "構文ﾁｪｯｸ" and "格納" compile the grid through the scratch file
// "zz.msg" in the current folder (a scratch file that cannot be written
// stops both with a box naming it); "格納" stores under the name of row 1's
// head line and reports a refused store as an error. The modified flag
// (stored or deleted messages not yet saved) is cleared only by a save that
// worked; Open and closing ask first while it is set, and a close whose save
// fails keeps the window. Sort writes the table in stream and function order
// into the file and reloads it.
#ifndef S_MEDIT_H
#define S_MEDIT_H

#include "dialogs.h"
#include "formbase.h"
#include "tvxcore.h"

#include <string>
#include <vector>

class QLineEdit;
class QListWidget;
class QPushButton;
class TStringGrid;

class TformMEdit : public TformBase {
    Q_OBJECT
public:
    static const int kPrjId = 9;
    static const int kClearRows = 10000;
    static const int kSpareRows = 100;
    static const int kTypeButtons = 15;

    TformMEdit();
    ~TformMEdit() override;

    int PrjId = kPrjId;
    int PrjHeld = 0;
    int Modified = 0;
    int CurRow = 1;
    std::string FileName;
    std::vector<msg_list_entry> MsgList;
    int MsgCount = 0;
    int LineSize = 0;
    // The setting lines of the file the table was loaded from, written
    // first into the scratch text the checks and stores compile.
    std::vector<std::string> Settings;

    QListWidget *LB;
    TStringGrid *SG2;
    QLineEdit *EDT_name, *EDT_mid, *EDT_w, *EDT_eq, *EDT_item, *EDT_file;
    QPushButton *PA[kTypeButtons];
    QPushButton *BTN_edit, *BTN_head, *BTN_add, *BTN_rep, *BTN_del, *BTN_blank, *BTN_check, *BTN_set,
        *BTN_open, *BTN_save, *BTN_saveas, *BTN_sort, *btnDelMsg, *BTN_reset, *BTN_help, *BTN_close;

    // Takes the message file: compiled first when its object file is
    // missing or older, then loaded into project 9. True when the table now
    // stands for the file. A missing file starts a new one when newIfMissing
    // (the table kept as it is); otherwise it, a compile or a load that fails
    // leaves the table and the list as they were.
    bool LoadFile(const std::string &name, bool newIfMissing = true);
    void RefreshList();
    void ClearGrid();

    void LBDblClick();
    void LBKeyDown(int key);
    void BTN_editClick();
    void BTN_headClick();
    void PA_LDblClick(int button);
    void BTN_addClick();
    void BTN_repClick();
    void BTN_delClick();
    void BTN_blankClick();
    void SG2Click();
    void SG2DblClick();
    void BTN_checkClick();
    void BTN_setClick();
    void BTN_openClick();
    // True when the file was written.
    bool BTN_saveClick();
    bool BTN_saveasClick();
    void BTN_sortClick();
    void btnDelMsgClick();
    void BTN_resetClick();
    void EDT_wDblClick();
    void EDT_eqDblClick();
    void BTN_helpClick();

    // Stored or deleted messages not yet saved ask whether to save them
    // (closing, and opening a file over them): Yes saves as 保存 does.
    bool CloseQuery() override;

    // Grid rows as the editor moves them (the grid never grows).
    void InsertRowAfter(int row, const std::string &text);
    void DeleteRow(int row);
    // The text of a grid row (column 1) and of the list line i.
    std::string Row(int row) const;
    std::string ListLine(int i) const;

protected:
    void FormCreate() override;
    void FormActivate() override;
    void FormClose(TCloseAction &Action) override;
    tvx_lresult WndProc(uint32_t message, tvx_wparam wParam, tvx_lparam lParam) override;
    std::vector<uint32_t> HandledMessages() const override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The save question of closing, asked while Modified is set.
    SaveAnswer askOnClose();
    std::string entryName(int i) const;
    void writeRowNumbers();
    int lastUsedRow() const;
    static std::vector<std::string> fileSettings(const std::string &name);
    // Writes the scratch message file; false (box shown) when it cannot.
    bool writeScratch();
    // The item check of Add and Replace: the type symbol, or empty (box shown).
    std::string checkItem();
    bool saveTo(const std::string &name);
    // Closes the editor for good: project 9 freed, menu item enabled.
    void release();
};

extern TformMEdit *formMEdit;

#endif
