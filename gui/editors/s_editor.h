// The plain text editor: one file per window, any number of windows. The
// text is Shift-JIS on disk and is written back with CR LF line ends. A file
// that would not come back byte for byte through Shift-JIS is refused; a
// failed save says so and keeps the window, its text and the file as it was.
#ifndef S_EDITOR_H
#define S_EDITOR_H

#include "formbase.h"

#include <string>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QStatusBar;

class TformEditor : public TformBase {
    Q_OBJECT
public:
    TformEditor();

    std::string FileName;

    QPlainTextEdit *Editor;
    QStatusBar *StatusBar1;
    QLabel *Panels[3];
    QAction *MENU_New, *MENU_Open, *MENU_Save, *MENU_SaveAs, *MENU_Close;
    QAction *MENU_Cut, *MENU_Copy, *MENU_Paste, *MENU_Delete;
    QMenu *PopupMenu1;

    // Takes the file: its lines when it exists, else an empty text. A file
    // that stands but cannot be read to its end (a folder, a read error) or
    // is not Shift-JIS text is refused with a box: false, nothing taken.
    bool OpenFile(const std::string &name);
    void ShowCaretPos();
    // Writes every line with CR LF; false (box shown) when it cannot.
    bool MENU_SaveClick();
    // The file takes the chosen name only when the text was written there.
    void MENU_SaveAsClick();
    void MENU_NewClick();
    void MENU_OpenClick();
    void MENU_CloseClick();

    bool Modified() const;
    // A changed text asks whether to save it: Yes saves as 保存 does.
    bool CloseQuery() override;
    // The status bar panel's text (Shift-JIS).
    std::string PanelText(int i) const;

protected:
    void FormActivate() override;
    void FormClose(TCloseAction &Action) override;
    tvx_lresult WndProc(uint32_t message, tvx_wparam wParam, tvx_lparam lParam) override;
    std::vector<uint32_t> HandledMessages() const override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The text written to path, which becomes the file's name.
    bool saveTo(const std::string &path);
};

// The text-editor action: a file dialog (from folder), then a new editor
// on the chosen file, shown. Null when cancelled or refused.
TformEditor *OpenTextEditor(QWidget *parent, const std::string &folder);

#endif
