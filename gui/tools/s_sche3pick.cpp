// The scenario window's pickers: what a double-click on a cell opens, and
// the answer into that cell.
#include "s_sche3.h"

#include "dialogs.h"
#include "s_lib.h"
#include "s_mgitem.h"
#include "s_msgdef.h"
#include "s_msgvar.h"
#include "s_mtrset.h"
#include "s_sexpr.h"
#include "s_sfile.h"
#include "s_sfmt.h"
#include "s_slabel.h"
#include "s_smexpr.h"
#include "s_strin.h"
#include "s_varset.h"
#include "sjis.h"
#include "strgrid.h"
#include "tvxcore.h"

#include <QComboBox>
#include <QLineEdit>

namespace {

// What a double-click on a parameter cell opens.
enum PickKind {
    pkNoParam,     // "no parameter" message
    pkNothing,     // nothing happens
    pkDefMsg,      // defined message, side inverted, mode by the command
    pkMsgVar,      // message variable
    pkItem,        // message item of EDT_rmsg's message
    pkLabel,
    pkCondition,   // ifgo
    pkMsgCond,     // ifmgo
    pkAssign,      // set
    pkIntVar,
    pkStrVar,
    pkFormat,
    pkPrompt,      // inputkey's prompt
    pkFile,
    pkScenario,    // loadgo's file
    pkSxFy,        // receive's trigger
    pkItemVar,     // variable typed by the item
    pkFileLabel,   // label of loadgo's file
};

// The pickers of one command: what column 3 (para-1) and column 4 (para-2) open on double-click.
struct PickRow {
    PickKind para1, para2;
    TMsgDefMode msgMode;  // defined-message picker mode of para-1
};

// Indexed by the code CommandCode returns, the command's index in CmdNames, so the rows must
// follow that order.
const PickRow kPickers[scCommandCount] = {
    {pkDefMsg, pkMsgVar, mdPrimaries},  // send
    {pkMsgVar, pkSxFy, mdAll},          // receive
    {pkDefMsg, pkNoParam, mdReplies},   // send_rsp
    {pkDefMsg, pkNoParam, mdAll},       // put_msg
    {pkItem, pkItemVar, mdAll},         // put_item
    {pkMsgVar, pkNoParam, mdAll},       // get_msg
    {pkItem, pkItemVar, mdAll},         // get_item
    {pkLabel, pkNoParam, mdAll},        // goto
    {pkCondition, pkLabel, mdAll},      // ifgo
    {pkMsgCond, pkLabel, mdAll},        // ifmgo
    {pkLabel, pkLabel, mdAll},          // call
    {pkNoParam, pkNoParam, mdAll},      // return
    {pkIntVar, pkNoParam, mdAll},       // delay
    {pkNoParam, pkNoParam, mdAll},      // stop
    {pkAssign, pkNoParam, mdAll},       // set
    {pkIntVar, pkStrVar, mdAll},        // strtoint
    {pkStrVar, pkFormat, mdAll},        // format
    {pkFormat, pkNoParam, mdAll},       // outlog
    {pkFormat, pkNoParam, mdAll},       // showmsg
    {pkPrompt, pkStrVar, mdAll},        // inputkey
    {pkFile, pkNothing, mdAll},         // fopen
    {pkFile, pkStrVar, mdAll},          // fgets
    {pkFile, pkStrVar, mdAll},          // fputs
    {pkFile, pkNoParam, mdAll},         // fclose
    {pkScenario, pkFileLabel, mdAll},   // loadgo
    {pkNoParam, pkNoParam, mdAll},      // exit
    {pkDefMsg, pkNothing, mdPrimaries}, // pool_msg
    {pkItem, pkNothing, mdAll},         // check_item
};

// A picked name longer than this is cut, at a whole character.
const size_t kAnswerMax = 8191;

// The side whose messages this window sends, and the other one.
TMsgSide ownSide(int host_flag) { return host_flag ? msHost : msEquipment; }
TMsgSide otherSide(int host_flag) { return host_flag ? msEquipment : msHost; }

}  // namespace

// Exact, case-sensitive match against CmdNames; an empty or unknown cell gives -1.
int TformSendSche3::CommandCode(const std::string &name) const {
    for (int i = 0; i < scCommandCount; i++)
        if (CmdNames[i] == name)
            return i;
    return -1;
}

void TformSendSche3::SGDblClick() {
    if (Runner().Running() || pos() < 1 || CurCol < 2)
        return;
    // The command column takes the name chosen in cbCmd, moves the selection to para-1 and fills
    // in that command's default parameters.
    if (CurCol == 2) {
        int code = cbCmd->currentIndex();
        if (code < 0 || code >= scCommandCount)
            return;
        SG->SetCell(2, pos(), CmdNames[code]);
        Doc->Modified = true;
        CurCol = 3;
        SelectCell(3, pos());
        SetDefaultParams(code);
        return;
    }
    // The comment column has no picker.
    if (CurCol == 5)
        return;
    int code = CommandCode(CellText(2, pos()));
    if (code < 0) {
        ShowMessage("ｺﾏﾝﾄﾞが設定されていません。ｺﾏﾝﾄﾞを設定してください。");
        return;
    }
    const PickRow &row = kPickers[code];
    // Column 3 uses para-1's picker, column 4 para-2's.
    PickKind kind = CurCol == 3 ? row.para1 : row.para2;
    switch (kind) {
    case pkNoParam:
        ShowMessage("この欄のﾊﾟﾗﾒｰﾀはありません。");
        break;
    case pkNothing:
        break;
    case pkLabel:
        PickLabel();
        break;
    case pkFileLabel:
        PickFileLabel(CellText(3, pos()));
        break;
    case pkCondition:
        PickExpression(ekCompare);
        break;
    case pkAssign:
        PickExpression(ekAssign);
        break;
    case pkMsgCond:
        PickMsgCondition(otherSide(HostFlag));
        break;
    case pkFormat:
        PickFormat();
        break;
    case pkFile:
        PickFile();
        break;
    case pkScenario:
        pickIntoCell([&](const std::string &cell) -> std::optional<std::string> {
            std::string path;
            if (!OpenFileDialog(this, nullptr, "scenario file(*.seq)|*.SEQ", cell, path))
                return std::nullopt;
            return path;
        });
        break;
    case pkDefMsg:
        // put_msg also copies the picked message name into EDT_rmsg, which the item pickers of
        // later steps read.
        PickDefinedMessage(ownSide(HostFlag), row.msgMode);
        if (code == scPutMsg)
            EDT_rmsg->setText(FromSjis(CellText(3, pos())));
        break;
    case pkMsgVar:
        PickMessageVariable();
        if (code == scGetMsg)
            EDT_rmsg->setText(FromSjis(CellText(3, pos())));
        break;
    case pkSxFy:
        PickTriggerSxFy();
        break;
    case pkIntVar:
        PickVariable(vfInteger);
        break;
    case pkStrVar:
        PickVariable(vfString);
        break;
    // The item's data type in EDT_rmsg's message picks the variables offered: -1 gives all, 0
    // gives strings, any other value numerics; without both a message and an item name, all
    // variables are offered.
    case pkItemVar: {
        std::string msg = TrimBlanks(EditText(EDT_rmsg)), item = CellText(3, pos());
        TVarFilter filter = vfAll;
        if (!msg.empty() && !item.empty()) {
            int dt = API_get_item_dt_by_name(PrjId, msg.c_str(), item.c_str());
            filter = dt == -1 ? vfAll : dt == 0 ? vfString : vfNumeric;
        }
        PickVariable(filter);
        break;
    }
    case pkPrompt:
        PickPrompt();
        break;
    case pkItem:
        PickItem();
        break;
    default:
        break;
    }
}

// Nothing is written when ask returns no answer; an answer goes through Doc->PutCell into the cell
// that was selected when the picker opened.
void TformSendSche3::pickIntoCell(const std::function<std::optional<std::string>(const std::string &)> &ask) {
    // The cell of the opening: the picker's loop may move the selection.
    int row = pos(), col = CurCol;
    if (const std::optional<std::string> answer = ask(SG->Cell(col, row)))
        Doc->PutCell(*SG, col, row, *answer);
}

void TformSendSche3::PickDefinedMessage(TMsgSide side, TMsgDefMode mode) {
    pickIntoCell([&](const std::string &cell) {
        MsgDefPick pick;
        pick.prj = PrjId;
        pick.name = TrimBlanks(cell);
        pick.side = side;
        pick.mode = mode;
        pick.max_bytes = kAnswerMax;
        return ChooseDefinedMessage(pick);
    });
}

void TformSendSche3::PickMessageVariable() {
    pickIntoCell([&](const std::string &cell) {
        MsgPick pick;
        pick.prj = PrjId;
        pick.name = TrimBlanks(cell);
        pick.max_bytes = kAnswerMax;
        return ChooseMessageVariable(pick);
    });
}

void TformSendSche3::PickVariable(TVarFilter filter) {
    pickIntoCell([&](const std::string &cell) -> std::optional<std::string> {
        VarPick pick;
        pick.prj = PrjId;
        // Double quotes are dropped from the cell before it becomes the picker's starting name,
        // and the chosen name is trimmed.
        for (char c : cell)
            if (c != '"')
                pick.name += c;
        pick.filter = filter;
        if (const std::optional<std::string> name = ChooseVariable(pick))
            return TrimBlanks(*name);
        return std::nullopt;
    });
}

// Offers the other side's primary messages and turns the pick into its stream and function, e.g.
// stream 6, function 11 gives "S6F11"; when the lookup fails, a message is shown and the cell is
// left unchanged.
void TformSendSche3::PickTriggerSxFy() {
    pickIntoCell([&](const std::string &cell) -> std::optional<std::string> {
        MsgDefPick pick;
        pick.prj = PrjId;
        pick.name = TrimBlanks(cell);
        pick.side = otherSide(HostFlag);
        pick.mode = mdPrimaries;
        pick.max_bytes = kAnswerMax;
        const std::optional<std::string> name = ChooseDefinedMessage(pick);
        if (!name)
            return std::nullopt;
        int st = 0, fn = 0;
        if (API_get_sxfy(PrjId, name->c_str(), &st, &fn) < 0) {
            ShowMessage(" 受信ﾄﾘｶﾞｰﾒｯｾｰｼﾞが見つかりません。");
            return std::nullopt;
        }
        return "S" + std::to_string(st) + "F" + std::to_string(fn);
    });
}

void TformSendSche3::PickPrompt() {
    pickIntoCell([&](const std::string &cell) {
        StringInput input;
        input.prj = PrjId;
        input.text = cell;
        input.title = std::string("問合せﾒｯｾｰｼﾞを入力してください。");
        return EnterString(input);
    });
}

// When EDT_rmsg is empty, the message is asked for first; the tree's answer comes later through
// ItemPicked, not through pickIntoCell.
void TformSendSche3::PickItem() {
    if (TrimBlanks(EditText(EDT_rmsg)).empty())
        EDT_rmsgDblClick();
    TformMsgItem::ShowMsgTree(Handle(), PrjId, EditText(EDT_rmsg).c_str());
}

// Writes into whatever cell is current when the answer arrives; item names beginning with '&' are
// refused.
void TformSendSche3::ItemPicked() {
    // No cell changes under a running scenario.
    if (Runner().Running() || !formMsgTreeSet || pos() < 1 || pos() >= SG->RowCount() || CurCol < 1 || CurCol > 5)
        return;
    char name[TformMsgTreeSet::kPickNameSize] = {};
    if (formMsgTreeSet->GetSelection(name, nullptr, nullptr, nullptr, nullptr, nullptr) == -1)
        return;
    if (name[0] == '&') {
        ShowMessage("このｱｲﾃﾑを指定することはできません。");
        return;
    }
    Doc->PutCell(*SG, CurCol, pos(), name);
}

void TformSendSche3::EDT_rmsgDblClick() {
    MsgDefPick pick;
    pick.prj = PrjId;
    pick.name = TrimBlanks(EditText(EDT_rmsg));
    pick.side = ownSide(HostFlag);
    pick.max_bytes = kAnswerMax;
    if (const std::optional<std::string> name = ChooseDefinedMessage(pick))
        SetEditText(EDT_rmsg, *name);
}

// Labels come from column 1 of every row, skipping empty and comment labels.
void TformSendSche3::PickLabel() {
    StepLabelPick pick;
    for (int r = 1; r < SG->RowCount(); r++) {
        std::string label = CellText(1, r);
        if (!label.empty() && !IsCommentLabel(label))
            pick.labels.push_back(label);
    }
    showLabelPicker(pick);
}

// Reads up to 9999 lines of the file named in para-1; a label is the trimmed text before the first
// comma found from the second character on, and lines without such a comma are skipped. An empty
// name or an unreadable file opens the picker with no labels.
void TformSendSche3::PickFileLabel(const std::string &file) {
    StepLabelPick pick;
    std::vector<std::string> lines;
    if (!file.empty() && ReadTextLines(file, lines, 9999)) {
        for (const std::string &l : lines) {
            std::string t = TrimBlanks(l);
            size_t comma = t.find(',', 1);
            if (t.empty() || comma == std::string::npos)
                continue;
            std::string label = TrimBlanks(t.substr(0, comma));
            if (!IsCommentLabel(label))
                pick.labels.push_back(label);
        }
    }
    showLabelPicker(pick);
}

// The cell's text is passed to the picker as the current label.
void TformSendSche3::showLabelPicker(StepLabelPick &pick) {
    pickIntoCell([&](const std::string &cell) {
        pick.current = cell;
        return ChooseStepLabel(pick);
    });
}

void TformSendSche3::PickExpression(TStepExprKind kind) {
    pickIntoCell([&](const std::string &cell) { return EnterStepExpression({PrjId, kind, cell}); });
}

void TformSendSche3::PickMsgCondition(TMsgSide side) {
    pickIntoCell([&](const std::string &cell) { return EnterMsgCondition({PrjId, side, cell}); });
}

// Offers para-1 of every fopen row that is not a comment, so fgets, fputs and fclose choose among
// the names opened in this table; repeated names are not merged.
void TformSendSche3::PickFile() {
    StepFilePick pick;
    pick.prj = PrjId;
    for (int r = 1; r < SG->RowCount(); r++) {
        std::string p1 = CellText(3, r);
        if (SameNoCase(CellText(2, r).c_str(), "fopen") && !IsCommentLabel(CellText(1, r)) && !p1.empty())
            pick.names.push_back(p1);
    }
    pickIntoCell([&](const std::string &cell) {
        pick.text = cell;
        return ChooseStepFile(pick);
    });
}

void TformSendSche3::PickFormat() {
    pickIntoCell([&](const std::string &cell) { return EnterStepFormat({PrjId, cell}); });
}
