// The message condition dialog of the scenario test: a message variable,
// " = " or " <> ", and an SxFy.
#ifndef S_SMEXPR_H
#define S_SMEXPR_H

#include "s_msgdef.h"
#include "s_sexpr.h"

class TformSmsgexpr : public TformSexpr {
    Q_OBJECT
public:
    TformSmsgexpr();

    int Side = 0;

    // " = " and " <> ", " = " selected; keeps the side flag.
    void SetOperators(int side);
    // Split at the first "=", else at "<>".
    void SetParam(int project, const std::string &text) override;

    void btnVarClick() override;
    void btnExpClick() override;
};

extern TformSmsgexpr *formSmsgexpr;

// One opening of the message condition dialog.
struct MsgCondPick {
    int prj = 0;
    // Whose defined messages its SxFy picker lists.
    TMsgSide side = msHost;
    std::string text;  // the step's parameter it opens with
};
// Shows the dialog modally: the confirmed parameter, nothing when
// cancelled.
std::optional<std::string> EnterMsgCondition(const MsgCondPick &pick);

#endif
