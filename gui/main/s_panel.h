// The run panel: the window through which the operator drives one open
// project. It loads the project, starts and stops it, shows whether it runs
// and whether its channel is linked, answers the engine's send and reply
// requests from its send list, lists the transactions, and carries the
// channel's log switches, the memo and the menus of the project.
//
// Its units: s_panel.cpp (creation, loading, running, closing),
// s_panelreq.cpp (engine requests, manual sending, the send and transaction
// lists) and s_panelview.cpp (display and log switches, memo, menus, the
// send list's look, "pnlsnd.cnf").
//
// The panel of project id p sits in TformInfo slot p, and its test windows
// in the same index of their kind's slots; it offers them TestHost
// (s_testhost.h) and opens them through the makers registered per ToolKind.
// A close asks the panel's test windows about their changes first, and so
// does a stop request that closes the panel (close-all), before it stops;
// one that keeps them refuses the close with everything as it was, its
// project running (a close-all ends there). When all agree they close at
// once, before the project's end is awaited: nothing the answers gave up
// stays open to be changed again. A panel frees its project only
// once the project has ended: a close while a stop is on its way is
// refused; at shutdown it waits up to kEndWaitMs for the end, and a
// project still running then is logged and never freed. A
// stop reaches the engine before the panel answers the send and reply
// requests it holds.
//
// The save items save the running project again: "ﾌﾟﾛｼﾞｪｸﾄとﾒｯｾｰｼﾞの保存" writes
// the message file and a project file that names its message and program
// files relative to its own folder (with the project's side and mode), so a
// copy saved into another folder opens and runs; "ﾒｯｾｰｼﾞの保存" writes the
// message file alone; names typed without a folder lie in the project's
// folder.
#ifndef S_PANEL_H
#define S_PANEL_H

#include "s_info.h"
#include "s_lib.h"
#include "s_testhost.h"
#include "tvxcore.h"
#include "tvxexec.h"

#include <memory>
#include <string>
#include <vector>

class QAction;
class QGroupBox;
class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTimer;

class TformPanel : public TformSlotted, public TestHost {
    Q_OBJECT
public:
    static const int kMemoMax = 1000;
    static const int kMemoCut = 100;
    static const int kListMax = 100;
    static const int kEndWaitMs = 10000;

    TformPanel();
    ~TformPanel() override;

    // PrjFileName and OpenerSlot (TformSlotted) are set by the opener; PrjId
    // and Slot come from TformInfo.OpenPanel.

    // State.
    std::string MsgFileName;
    std::string PuNames[PRJ_PU_MAX];
    std::string ProgFileNames[PRJ_PU_MAX];
    int Channel = 1;
    int Side = 0;
    int RespMode = 0;
    int PrjMode = 0;
    int RunningDisplay = 0;
    int StopPending = 0;
    int CloseAfterStop = 0;
    int BlinkPhase = 0;
    int StopBlinkPhase = 0;
    // Send list and requests.
    msg_list_entry *SendList = nullptr;
    int SendCount = 0;
    int SelectedIndex = -1;
    int SavedIndex = -1;
    ui_request *PendingSend = nullptr;
    ui_request *PendingReply = nullptr;
    // Transaction list.
    std::string ReportFileName;
    int FirstRecord = 0;
    int LinesDeleted = 0;
    int LinesCounted = 0;
    int LinesShown = 0;
    // Memo line table.
    int MemoCount = 0;
    uint16_t MemoLen[kMemoMax] = {};

    // Components.
    QPushButton *BTN_run, *BTN_stop, *BTN_send, *BTN_reset, *BTN_help;
    QLabel *labState, *ST_lamp;
    QGroupBox *GB1, *GB2;
    QListWidget *LB1, *LB2;
    QPlainTextEdit *MEMO;
    QStatusBar *SB;
    QLabel *SBPanel[3];
    QTimer *Timer1, *Timer2, *Timer3;
    QMenu *menuFile, *menuExec, *menuComm, *menuDisp, *menuTest, *popupLB2;
    QAction *menu_save_msg, *menu_msgsave, *menuRepFile, *menuExit;
    QAction *menuRun, *menuStop;
    QAction *menuHost, *menuEquip, *menuAuto, *menuMan;
    QAction *menuLog, *menuLinkLog, *menuList, *menuItem, *menuHead, *menuHex, *menuCode, *menuLinktest,
        *menuS9Fx, *menuTrace, *menuTrans, *menuMemoOnOff, *menuFlash, *menuManPan, *menuMemoErase,
        *menuClear;
    QAction *menuPTest, *menuAging, *menuManual2, *menuSeq2, *menuManual;
    QAction *menuListStruct, *menuListItem, *menuFont, *menuColor, *menuDefault;

    // Loading and running.
    int LoadProject();
    void ExpandProjectPaths();
    void ResetProjectNames();
    void menuRunClick();
    void menuStopClick();
    void CloseProjectConsole();
    void menuExitClick();
    void ShowStoppedState();
    void ShowWaitBlink(int flag);
    void Timer1Timer();
    void Timer2Timer();
    void Timer3Timer();
    // True while the panel takes send and reply requests (running, no stop).
    bool AcceptsRequests() const { return RunningDisplay == 1 && StopPending == 0; }
    // True when the panel closed on a project it could not stop in time.
    bool ProjectLive() const;
    // True once any panel closed on such a project (nothing may free it).
    static bool AnyProjectLive();

    // Requests, sending and the transaction list.
    void BTN_sendClick();
    void BTN_resetClick();
    void GetChannelAndSide(int &channel, int &side) const override;
    int LoadSendMsgList();
    void FillSendList();
    void CancelPendingRequests();
    void NotifyScenarioWindow(int flag);
    // What the panel offers its test windows.
    int HostPrjId() const override { return PrjId; }
    bool LinkReady() const override;
    int SendMsgByName(const char *name) override;
    std::string GetSelectedSendMsgName() const override;
    std::string MessageFileName() const override { return MsgFileName; }
    void TraceOut(const char *text) override;
    TformBase *HostWindow() override { return this; }
    void TakeTestItem(ToolKind kind) override;
    void ReleaseTestItem(ToolKind kind) override;
    void LB2Click();
    void LB2DblClick();
    void menuListStructClick();
    void menuListItemClick();
    void LB1DblClick();
    void menuClearClick();
    void CountTransactionLine();

    // Switches, memo and menus.
    void SetChannelFlag(QAction *item, int code);
    void menuListClick();
    void menuItemClick();
    void menuHeadClick();
    void menuTraceClick();
    void menuFlashClick();
    void ShowChannelFlags();
    // Ticks the log-format item of the format the driver writes for the
    // panel's channel, and the hex item as it writes (in ShowChannelFlags
    // and whenever the menu opens).
    void ShowLogFormat();
    void ApplyChannelFlags();
    void menuHostClick();
    void menuEquipClick();
    void menuAutoClick();
    void menuManClick();
    void ShowSideAndMode();
    void AddMemoLine(const char *text);
    void ClearMemo();
    void menuManPanClick();
    void ShowSendPanel();
    void HideSendPanel();
    void LoadSendListStyle();
    void SaveSendListStyle();
    void menuFontClick();
    void menuColorClick();
    void menuDefaultClick();
    void menuRepFileClick();
    // The re-save of the project and its messages, and of the messages
    // alone, under the names the save dialogs ask.
    void menu_save_msgClick();
    void menu_msgsaveClick();
    // Saves the project file under path naming msg as its message file,
    // both relative to path's folder; 0 or the core's error.
    int SaveProjectAs(const std::string &path, const std::string &msg);
    // A typed file name as a path: relative names lie in the project's folder.
    std::string SavePath(const std::string &typed) const;
    // The test window of a kind, through the maker its folder set.
    void OpenTestWindow(ToolKind kind);
    // The test menu's item of a kind; null for a kind without one.
    QAction *MenuItemOf(ToolKind kind) const;
    void UpdateTestWindowCaptions();
    void BTN_helpClick();

    // A text of the status bar (panels 0..2), Shift-JIS.
    std::string StatusText(int panel) const;
    std::string StateText() const;

protected:
    void FormActivate() override;
    void FormClose(TCloseAction &Action) override;
    void FormResize() override;
    tvx_lresult WndProc(uint32_t message, tvx_wparam wParam, tvx_lparam lParam) override;
    std::vector<uint32_t> HandledMessages() const override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The list colour of the form resource.
    static const uint32_t kDefaultListColour = 12582911;
    // The send list's look as "pnlsnd.cnf" keeps it.
    TTextLook sendListLook() const;
    void showSendListLook(const TTextLook &look);
    // A channel text: format with one %d.
    // A send-list entry's name: "" when it has none.
    static std::string entryName(const msg_list_entry &e);

    // The constructor's steps.
    void buildBody();
    void buildMenus();
    void connectHandlers();

    void setupOnFormSetup();
    void setupOnPrjCreate(prj_request *start);
    void engineRequest(int kind, ui_request *r);
    void transactionLine(ui_request *r);
    void answer(ui_request *&r, int flag, const char *name);
    void layoutSendPart();
    void placeHelpButton();
    void placeStateLabel(int gap);
    void setLabState(const char *text, const QColor &back);
    void setStatus(int panel, const std::string &text);
    // Caption "CH-<channel> " + tail; the tail is kept for a new channel.
    void setChannelCaption(const std::string &tail);
    // Channel := the engine's channel in use, with the captions, when it
    // has one; false when it has none (the channel stays).
    bool followEngineChannel();
    bool waitForEnd(int ms);
    // Its test windows asked about their changes: true when all agreed,
    // and then they have closed. A refusal keeps them all open and ends a
    // close-all.
    bool closeTestWindows();
    void setSideChecks(bool host);
    QAction *testMenuItem(ToolKind kind, const char *caption);
    // The open test window of a kind, null when none.
    TformBase *testWindow(ToolKind kind) const;

    struct Saved {
        int sendX, resetX, gb2X, gb1X, runX, stopX, labX;
        int sendW, resetW, gb2W, gb1W;
        int width, height, gb1Left, gb1Height, memoWidth, memoTop;
    } saved_{};
    QWidget *body_ = nullptr;
    QAction *test_items_[kToolKinds] = {};
    bool activated_ = false;
    bool project_live_ = false;   // a project still runs that could not be stopped
    std::string caption_tail_;    // the caption after "CH-%d ", once loaded
};

#endif
