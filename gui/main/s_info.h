// The registry of run-time windows: definition file names, run-panel,
// message-tree, command-palette and test-window slots, owned windows and
// the window list behind the main window's Windows menu. Main thread only.
#ifndef S_INFO_H
#define S_INFO_H

#include "formbase.h"
#include "s_testhost.h"

#include <QPointer>

#include <functional>
#include <string>
#include <vector>

// A window that the registry creates in a slot: a run panel (slot and
// project id) or a message tree (slot and owning panel).
class TformSlotted : public TformBase {
public:
    using TformBase::TformBase;
    int Slot = -1;
    int PrjId = -1;
    TformBase *OwnerPanel = nullptr;
    // Run panels: the project file and the slot copy that the opener stores.
    std::string PrjFileName;
    int OpenerSlot = -1;
    // Message trees: the message's number in the project's table.
    int MsgNo = -1;
    // Run-panel handlers the main window calls (start; log formats).
    virtual void menuRunClick() {}
    virtual void menuListClick() {}
    virtual void menuItemClick() {}
    virtual void menuHeadClick() {}
};

// A command palette: the registry keeps one per chapter.
class TformChapter : public TformBase {
public:
    using TformBase::TformBase;
    virtual void SetChapter(int chapter) = 0;
    // Called by the opener once the new palette is shown.
    virtual void AfterShow() {}
};

class TformInfo {
public:
    static const int kPanels = 8;
    static const int kMsgTrees = 16;
    static const int kCmdTrees = 32;
    static const int kOwned = 128;
    static const int kWindows = 128;

    // The registry is the forms' window list while it lives.
    TformInfo();
    ~TformInfo();
    TformInfo(const TformInfo &) = delete;
    TformInfo &operator=(const TformInfo &) = delete;

    // Definition files, by bare name (opened in the current folder).
    std::string CommandFile, PropertyFile, ConstantFile, VariableFile, MsgVarFile, PuLibFile,
        AutoPrjFile, AutoPrjText;
    // The program that opens the report viewer's exports, once found.
    std::string ExcelPath;

    // Makes the run panels and message trees; set by their units.
    std::function<TformSlotted *()> PanelFactory;
    std::function<TformSlotted *()> MsgTreeFactory;
    // Opens the item value editor on a message of a run panel's project,
    // owned by that panel; set by its unit.
    std::function<void(int prj, TformBase *panel, const std::string &name)> ItemEditorWindow;
    // The run panel's save dialog (set by its unit): shows the names in
    // prj and msg (prj null: the message file alone) and gives back the
    // names typed; false when cancelled.
    std::function<bool(std::string *prj, std::string &msg)> SaveNamesDialog;
    // Makes a command palette (set by its unit; unset, the chapter tabs
    // open nothing).
    std::function<TformChapter *()> CmdTreeFactory;

    void SetDefinitionFileNames();
    // tvxcore reads the definition files; negative on failure.
    int SetupCommandDefinitions();
    // The last set-up read every definition file whole: until then the
    // variables held are not the definition file's.
    bool DefinitionsRead = false;

    // The panel of project id p takes slot p; -1 when it is taken or p is
    // no run project id.
    int OpenPanel(int prj_id);
    void CloseAllPanels();
    void FreePanelSlot(int slot);
    void SetPanelsStyle(int style);
    int PanelCount() const;
    TformSlotted *Panel(int slot) const { return valid(slot, kPanels) ? panels_[slot] : nullptr; }

    int OpenMsgTree(TformBase *owner);
    void CloseMsgTrees(TformBase *owner);
    void FreeMsgTreeSlot(int slot);
    void SetMsgTreesStyle(int style);
    TformSlotted *MsgTree(int slot) const { return valid(slot, kMsgTrees) ? trees_[slot] : nullptr; }

    int IsCmdTreeOpen(int chapter) const;
    void SetCmdTreeOpen(int chapter, int flag);
    void SetCmdTreeWindow(int chapter, TformBase *window);
    TformBase *CmdTreeWindow(int chapter) const;
    void CloseCmdTrees();
    void SetCmdTreesStyle(int style);

    void AddOwnedWindow(tvx_hwnd owner, TformBase *window);
    void RemoveOwnedWindow(TformBase *window);
    void CloseOwnedWindows(tvx_hwnd owner);
    // The windows owned by owner, in table order.
    std::vector<TformBase *> OwnedWindows(tvx_hwnd owner) const;
    int OwnedCount() const;

    void AddWindow(TformBase *window);
    void RemoveWindow(TformBase *window);
    TformBase *WindowAt(int slot) const { return valid(slot, kWindows) ? windows_[slot] : nullptr; }
    // The windows of the window list, in its order.
    std::vector<TformBase *> ListedWindows() const;

    // The test windows of the run panels, one of each kind per panel slot
    // (the project id); a slot lets go of its window when it is destroyed.
    TformBase *TestWindow(int prj, ToolKind kind) const;
    void SetTestWindow(int prj, ToolKind kind, TformBase *window);
    // The makers of the test windows that a run panel opens from its test
    // menu, one per kind (set by their folder). A maker opens the window
    // for the panel and returns it, or null when it opens none.
    typedef std::function<TformBase *(TestHost &panel)> TestWindowMaker;
    void SetTestWindowFactory(ToolKind kind, TestWindowMaker make);
    // The kind's maker run for a panel: null when none is set.
    TformBase *OpenTestWindow(ToolKind kind, TestHost &panel) const;

    // The last protocol fault code and HSMS moment set per channel (1..10).
    int TestItem[11] = {};
    int TestMoment[11] = {};

    // A form being destroyed leaves every table, so none keeps a pointer to it.
    void Forget(TformBase *window);

private:
    static bool valid(int i, int n) { return i >= 0 && i < n; }
    void rebuildMenu();

    TformSlotted *panels_[kPanels] = {};
    TformSlotted *trees_[kMsgTrees] = {};
    struct CmdTree {
        int open = 0;
        TformBase *window = nullptr;
    } cmd_trees_[kCmdTrees];
    struct Owned {
        int used = 0;
        TformBase *window = nullptr;
        tvx_hwnd owner = nullptr;
    } owned_[kOwned];
    TformBase *windows_[kWindows] = {};
    QPointer<TformBase> test_windows_[kPanels][kToolKinds];
    TestWindowMaker test_makers_[kToolKinds];
};

extern TformInfo *formInfo;

#endif
