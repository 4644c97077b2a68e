// A stand-in for a run panel as its test windows see it: a fixed channel
// and side, and counts of the menu items taken and released per kind.
#ifndef GUI_HOST_STANDIN_H
#define GUI_HOST_STANDIN_H

#include "s_testhost.h"

#include <string>

namespace guitest {

class HostStandIn : public TestHost {
public:
    int prj = 0, channel = 3, side = 0;
    TformBase *window = nullptr;
    int taken[kToolKinds] = {}, released[kToolKinds] = {};

    int HostPrjId() const override { return prj; }
    void GetChannelAndSide(int &c, int &s) const override {
        c = channel;
        s = side;
    }
    bool LinkReady() const override { return true; }
    int SendMsgByName(const char *) override { return 0; }
    std::string GetSelectedSendMsgName() const override { return ""; }
    std::string MessageFileName() const override { return ""; }
    void TraceOut(const char *) override {}
    TformBase *HostWindow() override { return window; }
    void TakeTestItem(ToolKind kind) override { taken[(int)kind]++; }
    void ReleaseTestItem(ToolKind kind) override { released[(int)kind]++; }
};

}  // namespace guitest

#endif
