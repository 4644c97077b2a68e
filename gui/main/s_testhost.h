// What a run panel and the test windows it opens offer each other. The
// panel opens a test window through the maker its folder registered for
// the window's kind (TformInfo::SetTestWindowFactory); from then on the
// window reaches the panel only through TestHost, and the panel the window
// only through PanelTool and the registry's slot of that kind.
#ifndef S_TESTHOST_H
#define S_TESTHOST_H

#include <string>

class TformBase;

// The kinds of test window a run panel keeps, one slot of each per panel,
// in the order of the panel's test menu. The search window belongs to the
// scenario window; it has a slot but no menu item. Count stays last: it is
// the number of kinds.
enum class ToolKind { ProtocolTest, Aging, Sequence, Scenario, Search, Count };
const int kToolKinds = (int)ToolKind::Count;

class TestHost {
public:
    // The project id of the panel: the slot of its test windows.
    virtual int HostPrjId() const = 0;
    // The panel's channel and side (0 host, 1 equipment).
    virtual void GetChannelAndSide(int &channel, int &side) const = 0;
    // True while the panel takes a message to send.
    virtual bool LinkReady() const = 0;
    // Sends the send-list message of that name; 0 when nothing was sent.
    virtual int SendMsgByName(const char *name) = 0;
    // The send-list entry selected in the panel; "" when none.
    virtual std::string GetSelectedSendMsgName() const = 0;
    // The project's message file as the panel names it.
    virtual std::string MessageFileName() const = 0;
    // A line of the panel's memo, shown while the memo is on.
    virtual void TraceOut(const char *text) = 0;
    // The panel's window: the owner of its test windows, and their place.
    virtual TformBase *HostWindow() = 0;
    // The panel's menu item of a kind, taken (off) by the window it opened
    // and released (on) when that window leaves.
    virtual void TakeTestItem(ToolKind kind) = 0;
    virtual void ReleaseTestItem(ToolKind kind) = 0;

protected:
    ~TestHost() = default;
};

// What a run panel asks of a test window it opened.
class PanelTool {
public:
    // The panel's channel changed.
    virtual void PanelChannelChanged(int channel) = 0;

protected:
    ~PanelTool() = default;
};

#endif
