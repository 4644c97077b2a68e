/*
 * Turns the expression dialog into a message condition dialog. The constructor relabels the
 * inherited widgets and hides the file row. SetOperators offers " = " and " <> " and keeps the
 * side, and SetParam splits the step's text at those operators. The overridden pickers choose a
 * message variable and a defined message; the message's name is turned into an SxFy text through
 * API_get_sxfy. EnterMsgCondition then uses the inherited Answer, so confirming and cancelling
 * work as in TformSexpr.
 */
#include "s_smexpr.h"

#include "dialogs.h"
#include "s_lib.h"
#include "s_msgdef.h"
#include "s_msgvar.h"
#include "sjis.h"
#include "tvxcore.h"

#include <cstdio>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TformSmsgexpr *formSmsgexpr = nullptr;

// The base constructor has already built and connected every widget; its lambdas and event filter
// call the virtual picker methods, so the overrides below are reached without new connections.
TformSmsgexpr::TformSmsgexpr() {
    LabVar->setText(FromSjis("Msg変数名"));
    LabExp->setText(FromSjis("SxFy"));
    btnVar->setText(FromSjis("Msg変数選択"));
    btnExp->setText(FromSjis("SxFx選択"));
    btnFile->hide();
    LabFile->hide();
}

void TformSmsgexpr::SetOperators(int side) {
    Side = side;
    // Mode is set to assign, but this class's own SetParam does the splitting, so Mode has no
    // effect on it here.
    Mode = ekAssign;
    setOperatorList({" = ", " <> "}, 0);
}

// '=' is searched first: "M=S1F2" gives "M", "S1F2" and " = ". A text without '=' is split at
// "<>". With neither, both texts stay empty and " = " stays selected.
void TformSmsgexpr::SetParam(int project, const std::string &text) {
    Project = project;
    VarText.clear();
    ExpText.clear();
    size_t at = text.find('=');
    if (at != std::string::npos) {
        VarText = text.substr(0, at);
        ExpText = text.substr(at + 1);
        selectOperator(" = ");
    } else if ((at = text.find("<>")) != std::string::npos) {
        VarText = text.substr(0, at);
        ExpText = text.substr(at + 2);
        selectOperator(" <> ");
    }
    EDTvar->setText(FromSjis(VarText));
    EDTexp->setText(FromSjis(ExpText));
}

void TformSmsgexpr::btnVarClick() {
    MsgPick pick;
    pick.prj = Project;
    pick.name = TrimBlanks(EditText(EDTvar));
    // Unlike the base picker, the chosen name is put in untrimmed.
    if (const std::optional<std::string> name = ChooseMessageVariable(pick))
        SetEditText(EDTvar, *name);
}

// The chosen message name is turned into a stream and a function number. When that fails, a notice
// is shown and the field keeps its text; otherwise st 1 and fn 3 would give "S1F3".
void TformSmsgexpr::btnExpClick() {
    MsgDefPick pick;
    pick.prj = Project;
    pick.name = TrimBlanks(EditText(EDTexp));
    pick.side = static_cast<TMsgSide>(Side);
    const std::optional<std::string> name = ChooseDefinedMessage(pick);
    if (!name)
        return;
    int st = 0, fn = 0;
    if (API_get_sxfy(Project, name->c_str(), &st, &fn) < 0) {
        ShowMessage(" 受信ﾒｯｾｰｼﾞが見つかりません。");
        return;
    }
    char sxfy[32];
    snprintf(sxfy, sizeof sxfy, "S%dF%d", st, fn);
    EDTexp->setText(FromSjis(sxfy));
}

// Must run with formSmsgexpr created; it sets the operators and the side before splitting the
// text.
std::optional<std::string> EnterMsgCondition(const MsgCondPick &pick) {
    formSmsgexpr->SetOperators(pick.side);
    formSmsgexpr->SetParam(pick.prj, pick.text);
    return formSmsgexpr->Answer();
}
