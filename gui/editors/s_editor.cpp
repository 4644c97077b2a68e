/*
 * Gives each text file its own editor window. OpenTextEditor asks for a path, creates a window,
 * sends it WM_FORM_SETUP to place it, and loads the file through OpenFile; if the file is refused,
 * the window is deleted. OpenFile reads the bytes, drops the CR of each CR LF and one final line
 * end, and refuses a file it cannot read or that does not survive a Shift-JIS round trip. saveTo
 * converts back, ends every line with CR LF, and clears the modified flag only when the write
 * succeeds. Closing goes through CloseQuery and frees the window, and the first two status panels
 * show the caret's line and column.
 */
#include "s_editor.h"

#include "builders.h"
#include "dialogs.h"
#include "guimsg.h"
#include "s_lib.h"
#include "s_main.h"
#include "sjis.h"
#include "tvxplat.h"

#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTextBlock>

#include <cstdio>

namespace {

const char *const kUntitled = "無題.txt";
// Description and pattern pairs, each part separated by "|".
const char *const kFilter =
    "Program File(*.pro)|*.PRO|Message File(*.msg)|*.MSG|Config File(*.def)|*.DEF|Project File(*.prj)|*.PRJ|"
    "All Files(*.*)|*.*";

// The lines of a file's bytes (CR LF or LF ends; a last line without an
// end counts), joined by LF.
std::string LinesOf(const std::string &bytes) {
    // Example: "a\r\nb\n" gives "a\nb", and "a\r\n\r\n" gives "a\n", so only one final line end is
    // dropped. A CR that is not followed by LF is kept.
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); i++) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            continue;
        out += bytes[i];
    }
    if (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

}  // namespace

TformEditor::TformEditor() {
    SetCaption(kUntitled);
    FileName = kUntitled;
    resize(640, 480);
    Editor = new QPlainTextEdit(this);
    Editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    UseViewFont(Editor);
    Editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Editor->setTabChangesFocus(false);
    setCentralWidget(Editor);
    StatusBar1 = new QStatusBar(this);
    setStatusBar(StatusBar1);
    // Three panels are made; ShowCaretPos writes only the first two.
    for (int i = 0; i < 3; i++) {
        Panels[i] = new QLabel(StatusBar1);
        Panels[i]->setMinimumWidth(50);
        StatusBar1->addWidget(Panels[i]);
    }

    QMenu *file = menuBar()->addMenu(FromSjis("ﾌｧｲﾙ(&F)"));
    MENU_New = file->addAction(FromSjis("新規作成(&F)"));
    MENU_Open = file->addAction(FromSjis("ﾌｧｲﾙを開く(&O)"));
    MENU_Save = file->addAction(FromSjis("上書き保存(&S)"));
    MENU_SaveAs = file->addAction(FromSjis("名前を付けて保存(&A)"));
    file->addSeparator();
    MENU_Close = file->addAction(FromSjis("閉じる(&C)"));
    QMenu *edit = menuBar()->addMenu(FromSjis("編集(&E)"));
    MENU_Cut = edit->addAction(FromSjis("切取り(&T)"));
    MENU_Copy = edit->addAction(FromSjis("ｺﾋﾟｰ(&C)"));
    MENU_Paste = edit->addAction(FromSjis("貼付け(&P)"));
    MENU_Delete = edit->addAction(FromSjis("削除(&D)"));
    PopupMenu1 = new QMenu(this);
    PopupMenu1->addAction(MENU_Cut);
    PopupMenu1->addAction(MENU_Copy);
    PopupMenu1->addAction(MENU_Paste);
    // The custom policy replaces the default context menu with the cut, copy and paste popup.
    Editor->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Editor, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PopupMenu1->exec(Editor->mapToGlobal(at)); });

    connect(MENU_New, &QAction::triggered, this, &TformEditor::MENU_NewClick);
    connect(MENU_Open, &QAction::triggered, this, &TformEditor::MENU_OpenClick);
    connect(MENU_Save, &QAction::triggered, this, [this] { MENU_SaveClick(); });
    connect(MENU_SaveAs, &QAction::triggered, this, &TformEditor::MENU_SaveAsClick);
    connect(MENU_Close, &QAction::triggered, this, &TformEditor::MENU_CloseClick);
    connect(MENU_Cut, &QAction::triggered, Editor, &QPlainTextEdit::cut);
    connect(MENU_Copy, &QAction::triggered, Editor, &QPlainTextEdit::copy);
    connect(MENU_Paste, &QAction::triggered, Editor, &QPlainTextEdit::paste);
    connect(MENU_Delete, &QAction::triggered, this, [this] { Editor->textCursor().removeSelectedText(); });
    connect(Editor, &QPlainTextEdit::cursorPositionChanged, this, &TformEditor::ShowCaretPos);
    // Mouse presses reach a QPlainTextEdit through its viewport, so that widget is watched as well
    // as the editor itself.
    Editor->installEventFilter(this);
    Editor->viewport()->installEventFilter(this);
}

std::vector<uint32_t> TformEditor::HandledMessages() const { return {WM_FORM_SETUP}; }

// OpenTextEditor sends this before the file is loaded, placing the window at the left edge and the
// shared window top.
tvx_lresult TformEditor::WndProc(uint32_t message, tvx_wparam, tvx_lparam) {
    if (message == WM_FORM_SETUP) {
        SetLeft(0);
        SetTop(GetWindowTop());
    }
    return 0;
}

// Refreshes the caret position on these events as well as on cursor moves; the event is always
// passed on.
bool TformEditor::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::FocusIn:
        ShowCaretPos();
        break;
    default:
        break;
    }
    return TformBase::eventFilter(watched, event);
}

bool TformEditor::Modified() const { return Editor->document()->isModified(); }

// An index outside 0 to 2 gives an empty string.
std::string TformEditor::PanelText(int i) const { return i >= 0 && i < 3 ? ToSjis(Panels[i]->text()) : std::string(); }

bool TformEditor::OpenFile(const std::string &name) {
    std::string text;
    FILE *f = plat_fopen_plain(name.c_str());
    // A name that stands but does not read to its end (a folder, a pipe, a
    // read error) is not taken: a save would write what was read over it.
    bool unread = !f && plat_file_exists(name.c_str());
    // When the file cannot be opened and does not exist, text stays empty and the window starts as
    // a new text under that name.
    if (f) {
        std::string bytes;
        char buf[65536];
        size_t n;
        // Reads in 64 KiB chunks; ferror tells a read error from the end of the file.
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            bytes.append(buf, n);
        unread = ferror(f) != 0;
        fclose(f);
        text = LinesOf(bytes);
    }
    if (unread) {
        std::string msg = name + " を開くことができません。";
        MessageBoxSjis(this, msg.c_str(), nullptr, mbOK, miError);
        return false;
    }
    // A save writes the text back through Shift-JIS: a file that does not
    // come back byte for byte would be changed where nobody edited it.
    if (ToSjis(FromSjis(text)) != text || text.find('\0') != std::string::npos) {
        std::string msg = name + " はShift-JISのﾃｷｽﾄﾌｧｲﾙではないため編集できません。";
        MessageBoxSjis(this, msg.c_str(), nullptr, mbOK, miError);
        return false;
    }
    // FileName, caption and text change only after both checks pass.
    FileName = name;
    SetCaption(FileNameOf(name).c_str());
    Editor->setPlainText(FromSjis(text));
    // Clears the flag so that loading alone does not make CloseQuery ask to save.
    Editor->document()->setModified(false);
    ShowCaretPos();
    return true;
}

void TformEditor::ShowCaretPos() {
    QTextCursor c = Editor->textCursor();
    int line = c.blockNumber() + 1;
    // Both values are 1-based; the column is the offset within the current block.
    int col = c.position() - c.block().position() + 1;
    Panels[0]->setText(QString::number(line));
    Panels[1]->setText(QString::number(col));
}

bool TformEditor::MENU_SaveClick() { return saveTo(FileName); }

// Example: "a\nb" is written as "a\r\nb\r\n", and an empty text writes zero bytes. The reserve
// adds room for about one CR per 16 characters.
bool TformEditor::saveTo(const std::string &path) {
    std::string text = ToSjis(Editor->toPlainText());
    std::string out;
    out.reserve(text.size() + text.size() / 16 + 2);
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    if (!text.empty())
        out += "\r\n";
    // Written beside the file, which it replaces only when whole.
    if (plat_write_file(path.c_str(), out.data(), out.size()) != 0) {
        MessageBoxSjis(this, SaveFailedText(path, plat_save_error()).c_str(), nullptr, mbOK, miError);
        return false;
    }
    // On a failed write the earlier return keeps FileName, the caption and the modified flag as
    // they were.
    if (path != FileName) {
        FileName = path;
        SetCaption(FileNameOf(path).c_str());
    }
    Editor->document()->setModified(false);
    return true;
}

void TformEditor::MENU_SaveAsClick() {
    std::string path;
    if (SaveFileDialog(this, nullptr, kFilter, FileName, path))
        saveTo(path);
}

// New and Open both run the file dialog from the main window's last folder and open another
// window; this one stays as it is.
void TformEditor::MENU_NewClick() { OpenTextEditor(this, formMain ? formMain->LastFolder : std::string()); }

void TformEditor::MENU_OpenClick() { MENU_NewClick(); }

void TformEditor::MENU_CloseClick() { close(); }

void TformEditor::FormActivate() {
    if (!OpenOnce())
        return;
    SetLeft(0);
    SetTop(GetWindowTop());
    ShowCaretPos();
}

// An unchanged text closes without asking. The save's result is passed on, so a failed save keeps
// the window open.
bool TformEditor::CloseQuery() {
    if (!Modified())
        return true;
    char msg[1024];
    snprintf(msg, sizeof msg, "ﾌｧｲﾙが変更されています。 %s　に保存しますか ?", FileName.c_str());
    // A save that fails keeps the window and its text.
    return ClosingGoesOn(AskToSave(this, msg, [this] { return MENU_SaveClick(); }));
}

// CloseQuery is run here too; caNone keeps the window, and caFree deletes it on close.
void TformEditor::FormClose(TCloseAction &Action) {
    if (!CloseQuery()) {
        Action = caNone;
        return;
    }
    ClosedNow();
    Action = caFree;
}

// The editor is shown only after its file is loaded; a refused file deletes the new window and
// gives null.
TformEditor *OpenTextEditor(QWidget *parent, const std::string &folder) {
    std::string path;
    // A name that does not exist is a new text, saved under it later.
    if (!OpenFileDialog(parent, nullptr, kFilter, folder, path, OpenKind::MayBeNew))
        return nullptr;
    TformEditor *editor;
    CreateForm(editor);
    plat_send(editor->Handle(), WM_FORM_SETUP, 0, 0);
    if (!editor->OpenFile(path)) {
        delete editor;
        return nullptr;
    }
    editor->show();
    return editor;
}
