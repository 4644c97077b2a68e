// The dialog service: every message box, question, input box, file, font
// and colour dialog and every modal form goes through here, so tests can
// answer them. Texts are Shift-JIS, as everywhere in the program.
//
// Every entry runs on the main thread: called from another thread, the
// dialog is shown there while the caller waits. Every box and dialog is
// owned by the window given, else the active form, else the main window;
// it is stay-on-top when its owner is, and it is raised above every other
// window while it is open. Its closing brings its owner no FormActivate.
//
// While a box is open the main thread serves pending sends and fires
// timers: see formbase.h on re-entry.
#ifndef TVX_GUI_DIALOGS_H
#define TVX_GUI_DIALOGS_H

#include <QColor>
#include <QFont>
#include <functional>
#include <string>

class QPrinter;
class QWidget;
class TformBase;

// Results, numbered as the original platform numbers them.
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
                    mrYes = 6, mrNo = 7 };
enum TMsgButtons { mbOK, mbOKCancel, mbYesNo, mbYesNoCancel, mbYesCancel };
enum TMsgIcon { miNone, miInformation, miWarning, miError, miQuestion };
// What an open dialog takes: only a file that exists, or also a name that
// does not (the caller makes that file, or says itself that it is missing).
enum class OpenKind { Existing, MayBeNew };

// One request as the service sees it; a test handler reads the request
// part and writes the answer part.
struct DialogRequest {
    enum Kind { Message, OpenFile, SaveFile, Font, Colour, Form, Print, Input };
    Kind kind = Message;
    // Request.
    std::string text;     // message text; Input: the prompt
    QString wide_text;    // Message: the text as shown when it holds what
                          // Shift-JIS cannot (text has "?" there)
    std::string caption;  // caption (the application title when empty)
    std::string filter;   // file dialogs: "text|pattern|text|pattern"
    std::string initial;  // file dialogs: initial path; Input: initial text
    OpenKind open_kind = OpenKind::Existing;  // file dialogs: what it takes (SaveFile: MayBeNew)
    int buttons = mbOK;
    int icon = miNone;
    TformBase *form = nullptr;  // Form: the form, shown and modal
    QPrinter *printer = nullptr;  // Print: the printer the handler sets up
    // Answer.
    int result = mrNone;        // Message: the button; Form: left to the form
    std::string path;           // file dialogs, when result is mrOk
    std::string value;          // Input: the text entered, when result is mrOk
    QFont font;                 // Font: in and out
    QColor colour;              // Font (text colour) and Colour: in and out
    bool show_real = false;     // tests: the real dialog or box is shown instead
};

// A test installs a handler: it answers a request and returns true, or
// returns false for a request it did not expect; setting show_real lets
// the request through to the real dialog or box. The failure hook hears of
// every unanswered request (an unscripted modal fails the test).
typedef std::function<bool(DialogRequest &)> DialogHandler;
void SetDialogHandler(DialogHandler handler);
void SetDialogFailureHook(std::function<void(const DialogRequest &)> hook);

// Loads Qt's own Japanese texts (file dialogs, buttons of boxes) into the
// application; false when they are not installed.
bool LoadQtJapanese();

// The application title, the default caption of message boxes.
void SetApplicationTitle(const char *title);
std::string ApplicationTitle();

// A message box; returns the button (mrOk, mrYes, ...). From another thread
// the box is shown on the main thread and the caller waits.
int MessageBoxSjis(QWidget *parent, const char *text, const char *caption, int buttons, int icon);
// A box whose text holds characters Shift-JIS cannot (a name the system
// refuses); shown as it is.
int MessageBoxText(QWidget *parent, const QString &text, const char *caption, int buttons, int icon);
// The box for a file or folder name the system cannot hold: it names it.
void ShowNameRefused(QWidget *parent, const QString &name);
// An OK box with the application title, as ShowMessage does.
void ShowMessage(const char *text);
// The answer to the save question a window asks before its changes are lost.
enum class SaveAnswer {
    Saved,      // Yes, and the save went through
    Dropped,    // No: the changes are given up
    Cancelled,  // Cancel, or the box closed: the window stays as it is
    NotSaved    // Yes, but the save did not go through: the window stays
};
// The save question before a window's changes are lost: the window shown
// (a hidden or minimised one too) and raised, then the question (Yes, No,
// Cancel) in a box titled with the window's caption; Yes runs save, which
// tells whether it went through. A window that agreed in a close round
// alive (CloseRound) is not asked again: No. One whose question is open
// already is not asked a second time: Cancel.
SaveAnswer AskToSave(QWidget *window, const char *question, const std::function<bool()> &save,
                     int icon = miQuestion);
// Closing goes on after that answer: saved, or the changes given up.
inline bool ClosingGoesOn(SaveAnswer a) { return a == SaveAnswer::Saved || a == SaveAnswer::Dropped; }
// Yes/No question; true for Yes.
bool AskYesNo(QWidget *parent, const char *text, const char *caption = nullptr);
// An input box: a prompt and one line of text. value is the initial text
// in and the entered text out; true on OK.
bool InputBox(QWidget *parent, const char *caption, const char *prompt, std::string &value);
// The window that owns a box or dialog asked for with parent (see above).
QWidget *DialogOwner(QWidget *parent);
// File dialogs; true with path set (Shift-JIS) when the user chose a file.
// The filter is "text|pattern|text|pattern..." as the forms give it. A
// chosen name that Shift-JIS cannot hold is refused with a box naming it
// and the dialog comes again, in the folder it was in.
bool OpenFileDialog(QWidget *parent, const char *caption, const char *filter, const std::string &initial,
                    std::string &path, OpenKind kind = OpenKind::Existing);
bool SaveFileDialog(QWidget *parent, const char *caption, const char *filter, const std::string &initial,
                    std::string &path);
// Font dialog on a font and its colour; true on OK (both updated). A family
// whose name Shift-JIS cannot hold is refused with a box naming it: false,
// both as they were.
bool FontDialog(QWidget *parent, QFont &font, QColor &colour);
// Colour dialog; true on OK.
bool ColourDialog(QWidget *parent, QColor &colour);
// Print dialog on a printer; true on OK (the printer set up as chosen).
bool PrintDialog(QWidget *parent, QPrinter &printer);
// Shows a form modally; returns its ModalResult.
int RunModalForm(TformBase *form);

#endif
