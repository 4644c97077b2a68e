// The log window "処理状況": the processing-log file and view, and the two
// log threads (the library log thread takes the libraries' lines and
// acknowledges each; the view thread moves queued lines into the view).
#ifndef S_LOG_H
#define S_LOG_H

#include "formbase.h"

#include <QStringList>
#include <atomic>
#include <cstdio>
#include <string>

class QAction;
class QLabel;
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
    void ChangeLogFile(const char *name);
    void UpdateChLogMenus();
    void OpenLogFile();
    void CloseLogFile();
    void LoadSettings();
    void SaveSettings();

    std::string LogFileName() const;
    void SetLogFileName(const char *name);
    tvx_thid ViewThreadId() const { return view_thid_.load(); }
    tvx_thid LibThreadId() const { return lib_thid_.load(); }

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
    tvx_lresult WndProc(uint32_t message, tvx_wparam wParam, tvx_lparam lParam) override;
    std::vector<uint32_t> HandledMessages() const override;

private:
    void writeAndQueue(const char *text);
    void openLocked();
    void closeLocked();
    void viewThread();
    void libraryThread();
    // One message of the library log thread; false for one that ends it.
    bool takeLibraryMessage(const plat_msg &m);
    void appendViewLines(const QStringList &lines);
    void eraseView();
    void applyViewColours();

    std::string log_file_name_;  // under the info queue's mutex
    FILE *log_file_ = nullptr;   // under the info queue's mutex
    std::atomic<tvx_thid> view_thid_{0}, lib_thid_{0};
    std::atomic<bool> view_ready_{false}, lib_running_{false};
    bool setup_done_ = false;
    uint32_t back_colour_ = 0xFFFFFF;
    uint32_t font_colour_ = 0;
    int font_charset_ = 128;
};

extern TformLog *formLog;

#endif
