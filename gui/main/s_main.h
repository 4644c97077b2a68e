// The main window: a bar at the top of the screen. It binds the libraries
// together once, from a one-shot timer that its first activation starts,
// and owns the orderly shutdown.
#ifndef S_MAIN_H
#define S_MAIN_H

#include "formbase.h"

#include <cstdio>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QTabBar;
class QTimer;

class TformMain : public TformBase {
    Q_OBJECT
public:
    TformMain();
    ~TformMain() override;

    // Set by the main block: the program's own path and the command line
    // arguments after it.
    std::string ProgramPath;
    std::vector<std::string> Args;

    // State that start-up sets and other windows read.
    std::string HomeDir;
    std::string DialogDir;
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
    bool ShowHints = false;
    FILE *SeqFile1 = nullptr;
    FILE *SeqFile2 = nullptr;

    // Components.
    QWidget *PNLMain;
    QTabBar *TabCon;
    QTimer *Timer1;
    QMenu *menuWindows;
    QAction *menuExit, *menuCloseAll, *menuTop, *menuLog, *menuHint, *menuLinktest, *menuLogDisp;

    void Timer1Timer();
    void menuTopClick();
    void menuLogClick();
    void RebuildWindowsMenu();
    void WindowsOnClick(int slot);

protected:
    void FormCreate() override;
    void FormActivate() override;
    void FormClose(TCloseAction &Action) override;

private:
    void startupFailure(const char *text);
    std::vector<int> windows_map_;
};

extern TformMain *formMain;

// Creates the windows that live for the whole run, the main window first,
// in the main block's order; DestroyApplicationForms frees them.
void CreateApplicationForms(const std::string &program_path, const std::vector<std::string> &args);
void DestroyApplicationForms();

#endif
