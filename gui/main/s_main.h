// The main window: a bar at the top of the screen. It binds the libraries
// together once, from a one-shot timer that its first activation starts, and
// owns the orderly shutdown; it is the window the libraries send their
// requests to, keeps the recent-file histories and opens projects
// (s_mainprj.cpp: project opening, histories and easy-menu actions). Its
// close asks every listed window that holds changes before anything ends;
// one that keeps them keeps the program running as it was.
//
// The bar's client area is exactly its menu and tool panel. Maximised (the
// stay-on-top style, as at start-up) it spans the screen's width and keeps
// its height; restored it is 614 wide (1024 while the project configuration
// window is open). Other windows start below it: GetWindowTop (s_lib.h) is
// the bottom of its frame as it stands.
//
// A new run panel gets PrjFileName and OpenerSlot (TformSlotted, s_info.h),
// its menuRunClick, menuListClick, menuItemClick and menuHeadClick are
// called, and the bar's display switches are copied to the panel's actions
// by object name (menuLog, menuHex, menuLinktest, menuS9Fx, menuLinkLog).
// The windows of other units (the wizard, the configuration window, the
// log-to-message dialog, the editors) plug into the hooks below; unset,
// their steps do nothing.
#ifndef S_MAIN_H
#define S_MAIN_H

#include "formbase.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QPushButton;
class QTabBar;
class QTimer;
class TformSlotted;

// What the new-project dialogs are given and hand back. Given: the
// proposed names and the folder the files go to (the message file's).
// Handed back: the names (no folder; an extension ".prj" or ".pro" is
// dropped), the run-time execution side and, for automatic creation,
// whether to run at once and the program generator's choices.
struct TNewProjectNames {
    std::string Folder;
    std::string Project;   // project name
    std::string MainProg;  // program names
    std::string RecvProg;
    int Side = 0;          // run-time execution side: 0 host, 1 equipment
    int RunNow = 0;        // automatic creation: 1 run at once, 0 edit
    int Channel = 1;       // default channel 1-8
    int Target = 2;        // messages generated for: 0 host, 1 equipment, 2 both
    int ReportName = 1;    // report file name: 0 asked, 1 project name + ".rep", 2 no report
    int ChannelQuery = 1;  // channel: 0 asked at run time, 1 not asked
    int ReportWrite = 0;   // an existing report file: 0 asked, 1 overwritten, 2 appended to
};

class TformMain : public TformBase {
    Q_OBJECT
public:
    static const int kHist = 16;
    static const int kEditPrj = 8;
    static const int kPus = 64;

    TformMain();
    ~TformMain() override;

    // Set by the main block: the program's own path and the command line
    // arguments after it, as the host names them (its UTF-8 bytes).
    // Start-up takes them into Shift-JIS and refuses a name it cannot hold.
    std::string ProgramPath;
    std::vector<std::string> Args;

    // State that start-up sets and other windows read.
    std::string HomeDir;
    std::string DialogDir;
    // The communication definition file the program started with, whole.
    std::string CommDefFile;
    int MaxMsgSize = 0;
    std::string RunHistFile, EditHistFile;
    int RunHistCount = 0, EditHistCount = 0;
    int LastChannel = 1;
    int StartupFailed = 0;
    int ShuttingDown = 0;
    int WindowHeight = 0;
    int CmdTreeTop = 0;
    int FormStyleByte = fsStayOnTop;
    int CloseAllSlot = -1;
    int PrjToFree = -1;
    bool PrjConfShown = false;  // the project configuration window is open
    bool ShowHints = false;
    FILE *SeqFile1 = nullptr;
    FILE *SeqFile2 = nullptr;

    // Recent-file histories, newest first, and the last-used folder they
    // share (where the report viewer's and the text editor's dialogs open).
    std::string RunHist[kHist], EditHist[kHist];
    std::string LastFolder;

    // The project being edited (project id 8).
    std::string EditPrjName, EditPrjFile, EditMsgFile, EditProgFiles[kPus];
    int EditMode = 0;

    // Windows of their own units plug in here. Unset, their actions do
    // nothing. The creation method (0 automatic, 1 by hand, -1 none):
    std::function<int()> CreationMethodDialog;
    // The new-project dialogs (kind 0 automatic, 1 by hand); false when
    // cancelled.
    std::function<bool(int kind, TNewProjectNames &names)> ProjectNamesDialog;
    // The project configuration window, given the edited project (id 8,
    // the Edit... fields) and its mode.
    std::function<void(int mode)> ProjectConfigWindow;
    // The log-to-message dialog, shown modally; it leaves the easy menu's
    // choice word at -1 or at the action its user asked for.
    std::function<void()> LogToMessageDialog;
    // The editors: a message-file editor made for one file, the variable
    // editor shown, the text editor's action (a file dialog, a window).
    std::function<TformBase *()> MsgEditorFactory;
    std::function<void()> VarEditorWindow;
    std::function<void()> TextEditorAction;

    // Components.
    QWidget *PNLMain, *Panel2;
    QTabBar *TabCon;
    QTimer *Timer1, *Timer2, *Timer3, *TimerFree;
    QPushButton *BTN_menu, *BTN_pcreate, *BTN_pedit, *BTN_popen, *BTN_report;
    QMenu *menuPReopen, *menuPReEdit, *menuWindows;
    QAction *menuPOpen, *menuRegPrj, *menuPCreate, *menuPEdit, *menuCloseAll, *menu_MsgEdit, *menuVarEdit,
        *menuEditor, *menuExit;
    QAction *menuTop, *menuLog, *menuHint;
    QAction *menuLogDisp, *menuLogHex, *menuUndef, *menuLinktest, *menuLinktestLog, *menuS9Fx, *menuLogList,
        *menuLogItem, *menuLogHead, *menuDvId;
    QAction *menuSetting, *menuStat, *B1, *menuReport, *menuSc, *menuLogMsg, *menuRegAuto, *menuRegEdit;
    QAction *menuHHelp, *menuVersion;

    void Timer1Timer();

    // Messages, close-all, window style, switches.
    void menuCloseAllClick();
    void Timer3Timer();
    void TimerFreeTimer();
    void menuTopClick();
    void Timer2Timer();
    void menuLogClick();
    void menuHintClick();
    void RebuildWindowsMenu();
    void WindowsOnClick(int slot);
    // A display or protocol switch (menuLogDisp, menuLogHex, ...).
    void SwitchClick(QAction *item);
    // One of the three log-format items.
    void LogFormatClick(QAction *item);
    void SyncPanelLogMenus();
    // Ticks the log-format item of the format the driver writes for all
    // channels, and the hex item as it writes (at start-up and whenever
    // the menu opens).
    void ShowLogFormat();
    void display_hint(const QString &hint);

    // Opening and creating projects.
    void menuPOpenClick();
    int ReopenRunProject(int index);
    void menuPEditClick();
    int OpenEditProject(const std::string &path);
    int ExpandProjectFileNames(int prj, const std::string &folder);
    void OpenProjectConfig(int mode);
    void ShowCommandTabs(int show);
    // A chapter tab clicked: that chapter's palette opens or comes up, the
    // other palettes hide.
    void TabConMouseDown(int tab);
    void menuPCreateClick();
    // A new project's files: the project file and its programs. Files
    // already at their names wait aside until the new project stands; a
    // creation that stops part-way removes what it wrote and puts them back.
    void AutoCreateProject();
    void ManualCreateProject();
    bool AskProjectNames(int kind, TNewProjectNames &names);
    bool ConfirmOverwrite(const std::string &question);
    int MakeProgramsFromTemplates(const TNewProjectNames &names, const std::string &main_pro,
                                  const std::string &recv_pro);
    void menuHHelpClick();
    void menuReportClick();
    void menuRegPrjClick();
    void menuRegAutoClick();
    void menuScClick();
    void menuVersionClick();
    void menu_MsgEditClick();
    // The variable editor, once per run; refused with a box when the
    // definition files did not load at start-up.
    void menuVarEditClick();
    void menuEditorClick();

    // Histories.
    int LoadRunHistory();
    int LoadEditHistory();
    void AddRunHistory(const std::string &path);
    void AddEditHistory(const std::string &path);
    void BuildRunHistoryMenu();
    void BuildEditHistoryMenu();

    // Easy menu.
    void BTN_menuClick();
    void RunEasyMenuChoice(int choice);
    int PickFromHistory(int kind, const char *caption);
    void menuLogMsgClick();

    // Channel windows: settings of one channel, channel states, the
    // communication set-up.
    void menuSettingClick();
    void menuStatClick();
    void B1Click();

    // The client height of the bar: its menu and its tool panel.
    int BarHeight() const;

    // What other windows change of the main window.
    // The project configuration window is open (editing) or has closed:
    // the editing width or the normal one (when not maximised), the
    // chapter tabs, and the project create/edit menus and buttons.
    void SetEditingMode(bool editing);
    bool EditingMode() const { return PrjConfShown; }
    // The message-definition editor: free to open, or open.
    bool MessageEditorFree() const;
    void SetMessageEditorOpen(bool open);
    void SetCloseAllEnabled(bool enabled);
    void SetLogChecked(bool checked);
    // The registration menus: the project list and the auto-start list.
    void SetProjectListMenuEnabled(bool enabled);
    void SetAutoListMenuEnabled(bool enabled);

    // Opens a run panel for a free project id with the project file;
    // the panel or null.
    TformSlotted *OpenRunPanel(int prj, const std::string &path);

protected:
    void FormCreate() override;
    void FormActivate() override;
    void FormClose(TCloseAction &Action) override;
    void FormResize() override;
    void changeEvent(QEvent *event) override;
    tvx_lresult WndProc(uint32_t message, tvx_wparam wParam, tvx_lparam lParam) override;
    std::vector<uint32_t> HandledMessages() const override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The constructor's steps.
    void buildBody();
    void buildMenus();
    void connectHandlers();

    // The log line and the box (with why on a second line, when given).
    void startupFailure(const char *text, const char *reason = nullptr);
    void resetEditProject();
    int loadEditedProject(const std::string &path);
    int createProject(int kind);
    void prjCreateRequest(tvx_wparam request);
    void stopPanelForCloseAll(int from);
    std::vector<int> windows_map_;
    // The windows' agreement to the program's close, kept to the end of
    // the run: the application's quit closes the windows left open.
    std::unique_ptr<CloseRound> shutdown_round_;
};

extern TformMain *formMain;

// Replaces the extension of a file name in a buffer of size bytes (the text
// after the last "." of the name part, the dot included; appended when the
// name has none). -1 and the buffer unchanged when the result does not fit.
int ReplaceFileExtension(char *name, size_t size, const char *ext);
// The same on a text of any length ("" removes the extension).
std::string WithFileExtension(const std::string &name, const char *ext);

// Creates the windows that live for the whole run, the main window first,
// in the main block's order, then those of the folders registered
// (s_formset.h); DestroyApplicationForms frees them. The names are the
// host's (TformMain::ProgramPath, Args).
void CreateApplicationForms(const std::string &program_path, const std::vector<std::string> &args);
void DestroyApplicationForms();
// The channel windows among them.
void CreateChannelForms();
void DestroyChannelForms();

#endif
