// The log window "処理状況": the processing-log file and view, and the two
// log threads (the library log thread takes the libraries' lines and
// acknowledges each; the view thread moves queued lines into the view).
// The log file is the home folder's (a relative name is taken there when
// given). The window's look (place, size, colours, font) lives in the home
// folder's "simlog.cnf": every activation shows what it holds (a value out
// of its range gives way to the default, a place or size beyond the screen
// is fitted onto it), and only a move or resize by the user, a font, colour
// or default chosen write it, and the closing where there is no file yet.
#ifndef S_LOG_H
#define S_LOG_H

#include "formbase.h"
#include "s_lib.h"

#include <QStringList>
#include <cstdio>
#include <string>

class QAction;
class QLabel;
class QMoveEvent;
class QPlainTextEdit;
struct plat_msg;

class TformLog : public TformBase {
    Q_OBJECT
public:
    TformLog();
    ~TformLog() override;

    // Components.
    QPlainTextEdit *REView;
    QLabel *StatusPanel0, *StatusPanel1;
    QAction *menuSave, *menuInit, *menuChLogOn, *menuChLogOff, *menuClose, *menuErase, *menuPartition,
        *menu_AddNotes, *menuFont, *menuColor, *menuDefault;

    void StartLogThread();
    tvx_thid StartLibraryLogThread();
    // A time-stamped line into the log file and the view.
    void AddLine(const char *text);
    // The same without a stamp (library lines come formatted).
    void AddRawLine(const char *text);
    // A name that cannot be opened is said (SayLogFileFailure) and the log
    // goes on in the file it was written to; the name stays as given.
    void ChangeLogFile(const char *name);
    // The box of a log file that could not be opened, once per file: its
    // whole name, why, and where the lines go now.
    void SayLogFileFailure();
    // A log file found unusable before it was to be opened (start-up's
    // look at "talvex.log"), to be said the same way.
    void NoteLogFileFailure(const std::string &path, int error);
    void UpdateChLogMenus();
    void OpenLogFile();
    void CloseLogFile();
    // "simlog.cnf" of the home folder. Loading shows what the file holds
    // and writes nothing; saving writes what the window shows.
    void LoadSettings();
    void SaveSettings();

    // The log file's name as it was given ("talvex.log", a definition
    // file's LOGFILE), and the file itself: the name taken against the
    // home folder when it was given, whatever folder is current later.
    std::string LogFileName() const;
    std::string LogFilePath() const;
    void SetLogFileName(const char *name);
    tvx_thid ViewThreadId() const;
    tvx_thid LibThreadId() const;

    // View state (main thread).
    int PlatformFlag = 0;
    int LineLimit = 3000;
    int TrimCount = 300;
    int ViewLineCount = 0;
    int TotalLineCount = 0;

    // Menu handlers.
    void menuSaveClick();
    void menuInitClick();
    void menuChLogOnClick();
    void menuChLogOffClick();
    void menuEraseClick();
    void menuPartitionClick();
    void menu_AddNotesClick();
    void menuFontClick();
    void menuColorClick();
    void menuDefaultClick();

protected:
    void FormActivate() override;
    void FormClose(TCloseAction &Action) override;
    void FormResize() override;
    void moveEvent(QMoveEvent *event) override;
    tvx_lresult WndProc(uint32_t message, tvx_wparam wParam, tvx_lparam lParam) override;
    std::vector<uint32_t> HandledMessages() const override;

private:
    // What the log threads touch: the log file, its name and the threads'
    // ids. It lives apart from the window, so a thread that outlives the
    // window (its end not seen in time) is left it whole.
    struct Shared;
    static void writeAndQueue(Shared *s, const char *text);
    static void nameLocked(Shared *s, const char *name);
    static void openLocked(Shared *s);
    static FILE *openFileLocked(Shared *s, const std::string &path);
    static void noteFailureLocked(Shared *s, const std::string &path, int error);
    static void closeLocked(Shared *s);
    static void viewThread(Shared *s);
    static void libraryThread(Shared *s);
    // One message of the library log thread; false for one that ends it.
    static bool takeLibraryMessage(Shared *s, const plat_msg &m);
    void appendViewLines(const QStringList &lines);
    void eraseView();
    void applyViewColours();

    // The window's place as "simlog.cnf" keeps it: the frame's top left,
    // the client area's size.
    struct Place {
        int top = 0, left = 0, width = 0, height = 0;
        bool operator==(const Place &o) const;
        bool operator!=(const Place &o) const { return !(*this == o); }
    };
    // The window's look: its place, the view's colours and font.
    struct Look {
        Place place;
        TTextLook text;
    };
    static Look DefaultLook();
    // The look now: the window's place and size, the view's colours and font.
    Look lookNow() const;
    Place placeNow() const;
    // Shows a look; the resizes and moves that brings save nothing.
    void showLook(const Look &look);
    void writeLook(const Look &look);
    // After a move or resize: the place the user gave is kept.
    void keepPlace();
    void FormSettled() override;

    Shared *s_;
    bool setup_done_ = false;
    uint32_t back_colour_ = 0xFFFFFF;
    uint32_t font_colour_ = 0;
    int font_charset_ = 128;
    // What the window was last given to show, and the place it was seen to
    // take then (the program's and the window system's corrections of it
    // are no move of the user's).
    Look shown_;
    Place seen_;
    int showing_ = 0;
    // A save failed: the look the user gave stays for the rest of the run.
    bool keep_own_ = false;
};

extern TformLog *formLog;

#endif
