/*
 * Keeps the program's registries of open windows in fixed slot arrays. Project panels are indexed
 * by project id, and message trees take the first free slot. Command trees are per chapter, owned
 * windows are keyed by an owner handle, and the window list backs the main window's windows menu.
 * Panels and message trees come from factory functions set elsewhere, and the windows give their
 * slots back through FreePanelSlot and FreeMsgTreeSlot. The constructor connects the form hooks
 * for adding, removing and forgetting windows, the destructor clears them, and Forget removes a
 * window from every array at once.
 */
#include "s_info.h"

#include "s_main.h"
#include "tvxcore.h"

TformInfo *formInfo = nullptr;

void TformInfo::SetDefinitionFileNames() {
    // Bare file names, passed as they stand to API_SetupPropCmd.
    CommandFile = "command.txt";
    PropertyFile = "property.txt";
    ConstantFile = "constant.txt";
    VariableFile = "variable.txt";
    MsgVarFile = "msgvar.txt";
    PuLibFile = "pulib.prl";
    AutoPrjFile = "autoprj.prl";
    AutoPrjText = "autoprj.txt";
}

int TformInfo::SetupCommandDefinitions() {
    // The argument order is constant, property, variable, message-variable, command, then PU
    // library; any non-negative result counts as read.
    int r = API_SetupPropCmd(ConstantFile.c_str(), PropertyFile.c_str(), VariableFile.c_str(), MsgVarFile.c_str(),
                             CommandFile.c_str(), PuLibFile.c_str());
    DefinitionsRead = r >= 0;
    return r;
}

void TformInfo::rebuildMenu() {
    // The menu is rebuilt only while the main form exists; otherwise the call does nothing.
    if (formMain)
        formMain->RebuildWindowsMenu();
}

int TformInfo::OpenPanel(int prj_id) {
    // Returns -1 when there is no factory, the id is out of range, the slot is taken or the
    // factory gives null; both Slot and PrjId are the project id.
    if (!PanelFactory || !valid(prj_id, kPanels) || panels_[prj_id])
        return -1;
    TformSlotted *panel = PanelFactory();
    if (!panel)
        return -1;
    panels_[prj_id] = panel;
    panel->Slot = prj_id;
    panel->PrjId = prj_id;
    rebuildMenu();
    return prj_id;
}

void TformInfo::CloseAllPanels() {
    // This only asks each panel to close; the slots are freed later through FreePanelSlot or
    // Forget.
    for (int i = 0; i < kPanels; i++)
        if (panels_[i])
            panels_[i]->close();
}

void TformInfo::FreePanelSlot(int slot) {
    if (!valid(slot, kPanels))
        return;
    panels_[slot] = nullptr;
    rebuildMenu();
}

void TformInfo::SetPanelsStyle(int style) {
    for (TformSlotted *p : panels_)
        if (p)
            p->SetFormStyle(style);
}

int TformInfo::PanelCount() const {
    int n = 0;
    for (TformSlotted *p : panels_)
        n += p != nullptr;
    return n;
}

int TformInfo::OpenMsgTree(TformBase *owner) {
    if (!MsgTreeFactory)
        return -1;
    // Takes the first free slot, and the tree records its owner so that CloseMsgTrees can close
    // all trees of one panel; -1 when every slot is full or the factory gives null.
    for (int i = 0; i < kMsgTrees; i++) {
        if (trees_[i])
            continue;
        TformSlotted *tree = MsgTreeFactory();
        if (!tree)
            return -1;
        trees_[i] = tree;
        tree->Slot = i;
        tree->OwnerPanel = owner;
        return i;
    }
    return -1;
}

void TformInfo::CloseMsgTrees(TformBase *owner) {
    for (TformSlotted *t : trees_)
        if (t && t->OwnerPanel == owner)
            t->close();
}

void TformInfo::FreeMsgTreeSlot(int slot) {
    if (valid(slot, kMsgTrees))
        trees_[slot] = nullptr;
}

void TformInfo::SetMsgTreesStyle(int style) {
    for (TformSlotted *t : trees_)
        if (t)
            t->SetFormStyle(style);
}

int TformInfo::IsCmdTreeOpen(int chapter) const {
    // A chapter out of range reads as not open.
    return valid(chapter, kCmdTrees) ? cmd_trees_[chapter].open : 0;
}

void TformInfo::SetCmdTreeOpen(int chapter, int flag) {
    if (!valid(chapter, kCmdTrees))
        return;
    cmd_trees_[chapter].open = flag;
    // Marking a chapter closed also drops its window; marking it open keeps the window until
    // SetCmdTreeWindow sets one.
    if (flag == 0)
        cmd_trees_[chapter].window = nullptr;
}

void TformInfo::SetCmdTreeWindow(int chapter, TformBase *window) {
    if (valid(chapter, kCmdTrees))
        cmd_trees_[chapter].window = window;
}

TformBase *TformInfo::CmdTreeWindow(int chapter) const {
    return valid(chapter, kCmdTrees) ? cmd_trees_[chapter].window : nullptr;
}

void TformInfo::CloseCmdTrees() {
    for (CmdTree &c : cmd_trees_)
        if (c.window)
            c.window->close();
}

void TformInfo::SetCmdTreesStyle(int style) {
    for (CmdTree &c : cmd_trees_)
        if (c.window)
            c.window->SetFormStyle(style);
}

void TformInfo::AddOwnedWindow(tvx_hwnd owner, TformBase *window) {
    // The first free entry is used; when all are used the window is not recorded.
    for (Owned &o : owned_) {
        if (o.used)
            continue;
        o.used = 1;
        o.window = window;
        o.owner = owner;
        return;
    }
}

void TformInfo::RemoveOwnedWindow(TformBase *window) {
    for (Owned &o : owned_) {
        // Every matching entry is freed, not only the first.
        if (o.used && o.window == window) {
            o.used = 0;
            o.window = nullptr;
        }
    }
}

void TformInfo::CloseOwnedWindows(tvx_hwnd owner) {
    for (Owned &o : owned_) {
        if (!o.used || o.owner != owner)
            continue;
        // The entry is freed before close, so if closing reaches RemoveOwnedWindow or Forget, the
        // window is not found again.
        TformBase *w = o.window;
        o.used = 0;
        o.window = nullptr;
        if (w)
            w->close();
    }
}

std::vector<TformBase *> TformInfo::OwnedWindows(tvx_hwnd owner) const {
    std::vector<TformBase *> out;
    for (const Owned &o : owned_)
        if (o.used && o.owner == owner && o.window)
            out.push_back(o.window);
    return out;
}

int TformInfo::OwnedCount() const {
    int n = 0;
    for (const Owned &o : owned_)
        n += o.used;
    return n;
}

void TformInfo::AddWindow(TformBase *window) {
    // The first empty place is used; with no place left nothing is added and the menu is not
    // rebuilt. Adding the same window twice takes two places.
    for (TformBase *&w : windows_) {
        if (w)
            continue;
        w = window;
        rebuildMenu();
        return;
    }
}

void TformInfo::RemoveWindow(TformBase *window) {
    // Only the first matching place is cleared.
    for (TformBase *&w : windows_) {
        if (w == window) {
            w = nullptr;
            rebuildMenu();
            return;
        }
    }
}

std::vector<TformBase *> TformInfo::ListedWindows() const {
    std::vector<TformBase *> out;
    for (TformBase *w : windows_)
        if (w)
            out.push_back(w);
    return out;
}

TformBase *TformInfo::TestWindow(int prj, ToolKind kind) const {
    int k = (int)kind;
    return valid(prj, kPanels) && valid(k, kToolKinds) ? test_windows_[prj][k].data() : nullptr;
}

void TformInfo::SetTestWindow(int prj, ToolKind kind, TformBase *window) {
    int k = (int)kind;
    if (valid(prj, kPanels) && valid(k, kToolKinds))
        test_windows_[prj][k] = window;
}

void TformInfo::SetTestWindowFactory(ToolKind kind, TestWindowMaker make) {
    int k = (int)kind;
    if (valid(k, kToolKinds))
        test_makers_[k] = std::move(make);
}

TformBase *TformInfo::OpenTestWindow(ToolKind kind, TestHost &panel) const {
    int k = (int)kind;
    // Null when the kind is out of range or no maker was set for it.
    return valid(k, kToolKinds) && test_makers_[k] ? test_makers_[k](panel) : nullptr;
}

TformInfo::TformInfo() {
    FormHooks &hooks = FormHooksNow();
    // The hooks point at this object, and the destructor resets them to null so they cannot reach
    // a destroyed TformInfo.
    hooks.add_window = [this](TformBase *w) { AddWindow(w); };
    hooks.remove_window = [this](TformBase *w) { RemoveWindow(w); };
    hooks.forget = [this](TformBase *w) { Forget(w); };
}

TformInfo::~TformInfo() {
    FormHooks &hooks = FormHooksNow();
    hooks.add_window = nullptr;
    hooks.remove_window = nullptr;
    hooks.forget = nullptr;
}

void TformInfo::Forget(TformBase *window) {
    // The menu is rebuilt only when the window was a panel or in the window list, the two arrays
    // whose other changes also rebuild it.
    bool listed = false;
    for (TformSlotted *&p : panels_)
        if (p == window) {
            p = nullptr;
            listed = true;
        }
    for (TformSlotted *&t : trees_)
        if (t == window)
            t = nullptr;
    for (CmdTree &c : cmd_trees_)
        if (c.window == window)
            c.window = nullptr;
    for (Owned &o : owned_)
        if (o.used && o.window == window) {
            o.used = 0;
            o.window = nullptr;
        }
    for (TformBase *&w : windows_)
        if (w == window) {
            w = nullptr;
            listed = true;
        }
    if (listed)
        rebuildMenu();
}
