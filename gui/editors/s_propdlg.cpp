// The property editor's double-click on a value: the picker, string input
// or file choice that the row's check type names, and where its answer
// goes. Every answer goes through the row the picker was opened for, so an
// answer whose row or command is gone by then is dropped.
#include "s_prop.h"

#include "dialogs.h"
#include "s_carea.h"
#include "s_expres.h"
#include "s_labset.h"
#include "s_lib.h"
#include "s_midset.h"
#include "s_msgset.h"
#include "s_msgvar.h"
#include "s_puname.h"
#include "s_strin.h"
#include "s_subset.h"
#include "s_varlst.h"
#include "sjis.h"

#include <QLineEdit>
#include <QPointer>

#include <optional>
#include <string>

namespace {
// File filters in the "description|pattern" form that the string input's file choice takes;
// OpenPicker uses kFilesAll for M_WIN_FILE_ANY and the others for their own check types.
const char kFilesAll[] = "All files(*.*)|*.*";
const char kFilesReport[] = "Report file(*.rep)|*.REP";
const char kFilesProject[] = "Project file name(*.prj)|*.PRJ";
const char kFilesProgram[] = "Application file name(*.exe)|*.EXE";
}  // namespace

// Builds the callbacks for a picker that answers later. Both capture the row and serial of this
// moment, so the answer goes through SetPropValueAt or SetPropTextAt and is dropped if the row or
// command has changed. The QPointer turns null when this window is destroyed, so a late answer
// then does nothing.
PropTarget TformProp::RowTarget() {
    QPointer<TformProp> self(this);
    const Target at = CurrentTarget();
    PropTarget t;
    t.SetPropValue = [self, at](const char *text, int kind) {
        if (self)
            self->SetPropValueAt(at, text, kind);
    };
    t.SetPropText = [self, at](const char *text) {
        if (self)
            self->SetPropTextAt(at, text);
    };
    return t;
}

// True only while the current row and serial are still the ones captured in at. A target taken
// with no selected row (row below 1) never matches. Example: a picker opened on row 3 and the user
// moved to row 4 gives false.
bool TformProp::SameRow(const Target &at) const {
    const Target now = CurrentTarget();
    return at.row >= 1 && now.row == at.row && now.serial == at.serial;
}

// Only puts the text into the edit box and does not store it. InputString stores it at once
// through StoreAndCheck; the PU-name and message-id answers are stored when the row is left.
// Returns false once the row is no longer at or there is no edit box.
bool TformProp::setEditBoxAt(const Target &at, const std::string &text) {
    if (!SameRow(at) || !EditBox)
        return false;
    EditBox->setText(FromSjis(text));
    return true;
}

// The target is taken before the modal ChooseVariable, so the name lands on the row the picker was
// opened for. A cancel gives nullopt and stores nothing; a chosen name is stored as a variable
// reference.
void TformProp::PickVariable(const std::string &text, TVarFilter filter) {
    const Target at = CurrentTarget();
    VarPick pick;
    pick.prj = PrjId;
    pick.pu = PuNo;
    pick.name = text;
    pick.filter = filter;
    if (const std::optional<std::string> name = ChooseVariable(pick))
        SetPropValueAt(at, name->c_str(), REF_VARIABLE);
}

// PuNo stays 0 afterwards, so later pickers of this window also list unit 0.
void TformProp::PickIntegerVariable(const std::string &text) {
    PuNo = 0;
    PickVariable(text, vfInteger);
}

// Shared setup of the string input for the selected row: the window's project and unit, the
// starting text, and a target tied to the current row for answers given through the dialog's own
// buttons.
StringInput TformProp::RowStringInput(const std::string &text) {
    StringInput input;
    input.prj = PrjId;
    input.pu = PuNo;
    input.text = text;
    input.title = std::nullopt;  // the title the scenario test set last stays
    input.target = RowTarget();
    return input;
}

// Mode 1 adds the variable button; OpenPicker passes 0 for the literal-only check types. The
// answer is stored only if the edit box is still over the row captured before the dialog opened.
void TformProp::InputString(int mode, const std::string &text) {
    const Target at = CurrentTarget();
    StringInput input = RowStringInput(text);
    input.var_button = mode == 1;
    const std::optional<std::string> answer = EnterString(input);
    // The answer is taken as the row's typed value: a literal stays a
    // literal, a bare name may be a variable.
    if (answer && setEditBoxAt(at, *answer))
        StoreAndCheck();
}

// Opens the string input with both the variable and the file button. On a cancel or a refusal,
// text and kind are left as they came in.
bool TformProp::PickFile(const char *filter, OpenKind open, std::string &text, int &kind) {
    StringInput input = RowStringInput(text);
    input.var_button = true;
    input.file_button = true;
    input.file_filter = filter;
    input.file_kind = open;
    const std::optional<std::string> chosen = EnterString(input);
    if (!chosen)
        return false;
    const std::string &answer = *chosen;
    // For a result of 4, the text becomes a variable only when the unit has a variable of that
    // name, it passes CheckNameSyntax, and the user answers Yes; every other result except -1
    // gives a literal.
    switch (API_ck_file_name_var(answer.c_str())) {
    case -1:
        MessageBoxSjis(this, kBadValue, nullptr, mbOK, miNone);
        return false;
    case 4:
        kind = REF_LITERAL;
        if (API_get_var_id(PrjId, PuNo, answer.c_str()) >= 0 && CheckNameSyntax(answer) == 0 &&
            askVariable(answer, miNone))
            kind = REF_VARIABLE;
        break;
    default:
        kind = REF_LITERAL;
        break;
    }
    text = answer;
    return true;
}

// Narrows the expression picker for grid row 2 (property 1) of SET, or for grid row 4 of any
// command, by the type of the variable that property 0 names in unit 0. Example: SET whose
// property 0 is a DT_STRING variable gives vfString; an unknown name gives vfAll.
TVarFilter TformProp::ExpressionFilter(int row) const {
    const int set_id = API_get_cmd_id_by_name("SET");
    if (!((isCmd(set_id) && row == 2) || row == 4) || Record.prp_qty < 1)
        return vfAll;
    const std::string first = StripQuotes(propText(0));
    const int dt = API_get_var_data_type(PrjId, 0, first.c_str());
    if (dt < 0)
        return vfAll;
    return dt == DT_CHAR || dt == DT_STRING || dt == DT_STRLIST ? vfString : vfNumeric;
}

// Opens the picker the item's type asks for. PUT_ITEM_S looks the item up by message (property 1)
// and item name (property 2); PUT_ITEM_P looks it up by position (property 2 read as a number);
// ADD_MSG_ITEM takes the code from the index in property 2. Any other command, or fewer than three
// properties, opens nothing.
void TformProp::ItemValue(const std::string &text) {
    int code = -1, dt = -1, len = 0, mn = 0, mx = 0, no = 0;
    bool put = false;
    if (isCmd(IdPutItemS) && Record.prp_qty > 2) {
        put = true;
        code = API_get_item_code_by_name(PrjId, StripQuotes(propText(1)).c_str(), StripQuotes(propText(2)).c_str(),
                                         &code, &dt, &len, &mn, &mx, &no);
    } else if (isCmd(IdPutItemP) && Record.prp_qty > 2) {
        put = true;
        code = API_get_item_code_by_pos(PrjId, StripQuotes(propText(1)).c_str(), API_atoi(propText(2).c_str()), &code,
                                        &dt, &len, &mn, &mx);
    } else if (isCmd(IdAddMsgItem) && Record.prp_qty > 2) {
        code = API_get_icode_by_index(API_atoi(propText(2).c_str()));
    } else {
        return;
    }
    // A code of -1 or 0 opens no picker.
    if (code == -1 || code == 0)
        return;
    // For the PUT commands the data type decides (DT_CHAR means text); for ADD_MSG_ITEM, codes 64
    // and 68 count as text.
    const bool text_item = put ? dt == DT_CHAR : (code == 64 || code == 68);
    if (text_item)
        InputString(1, text);
    else
        PickIntegerVariable(text);
}

void TformProp::OpenPicker(int check_type, const std::string &edit) {
    BusyGuard busy(this);
    const Target at = CurrentTarget();
    // A row below 1 means no property row is selected, so nothing opens.
    if (at.row < 1)
        return;
    switch (check_type) {
    case M_WIN_INT:
    case M_WIN_INT_VAR:
        PickIntegerVariable(edit);
        return;
    case M_WIN_STR:
        InputString(1, edit);
        return;
    case M_WIN_STR_LIT:
    case M_WIN_FORMAT:
    case M_WIN_P_DATA:
        InputString(0, edit);
        return;
    case M_WIN_STR_VAR:
        PickVariable(StripQuotes(edit), vfString);
        return;
    case M_WIN_FLO:
        PickVariable(StripQuotes(edit), vfReal);
        return;
    // M_WIN_FLO_VAR lists integer variables and, like M_WIN_NUM_VAR, passes the text with its
    // quotes.
    case M_WIN_FLO_VAR:
        PickVariable(edit, vfInteger);
        return;
    case M_WIN_VAR:
        PickVariable(StripQuotes(edit), vfAll);
        return;
    case M_WIN_STRLIST:
        PickVariable(StripQuotes(edit), vfStrList);
        return;
    case M_WIN_NUM_VAR:
        PickVariable(edit, vfNumeric);
        return;
    // The variable list answers later, through the row target.
    case M_WIN_VAR_LIST: {
        VarPick pick;
        pick.prj = PrjId;
        pick.pu = PuNo;
        pick.name = edit;
        ShowVariableList(pick, RowTarget());
        return;
    }
    case M_WIN_EXPRESSION: {
        ExpressionPick pick;
        pick.prj = PrjId;
        pick.pu = PuNo;
        pick.filter = ExpressionFilter(at.row);
        pick.expr = edit;
        if (const std::optional<std::string> expr = ChooseExpression(pick))
            SetPropValueAt(at, expr->c_str(), REF_EXPRESSION);
        return;
    }
    case M_WIN_PU_NAME:
        // A cancel gives the text back as it was.
        setEditBoxAt(at, ChoosePuName({PrjId, edit}).value_or(edit));
        return;
    case M_WIN_LABEL: {
        LabelPick pick;
        pick.prj = PrjId;
        pick.pu = PuNo;
        pick.name = edit;
        if (const std::optional<std::string> name = ChooseLabel(pick))
            SetPropValueAt(at, name->c_str(), REF_NAME);
        return;
    }
    // The subroutine set answers later, through the row target.
    case M_WIN_SUBROUTINE:
        ShowSubrSet(this, PrjId, edit.c_str(), RowTarget());
        return;
    // All three message pickers share one MsgDefPick; only the defined-message picker is set to
    // both sides. Each stores a confirmed name as a name reference.
    case M_WIN_SMSG:
    case M_WIN_SMSG_VAR:
    case M_WIN_SMSG_DEF: {
        MsgDefPick pick;
        pick.prj = PrjId;
        pick.name = edit;
        pick.target = RowTarget();
        std::optional<std::string> name;
        if (check_type == M_WIN_SMSG) {
            name = ChooseMessage(pick);
        } else if (check_type == M_WIN_SMSG_VAR) {
            name = ChooseMessageVariable(pick);
        } else {
            pick.side = msBoth;
            pick.mode = std::nullopt;  // the mode the test windows set last stays
            name = ChooseDefinedMessage(pick);
        }
        if (name)
            SetPropValueAt(at, name->c_str(), REF_NAME);
        return;
    }
    // Like the PU name: a cancel puts the text back, and nothing is stored until the row is left.
    case M_WIN_SMSG_ID:
        setEditBoxAt(at, ChooseMessageId({PrjId, edit}).value_or(edit));
        return;
    case M_WIN_P_VDATA:
        ItemValue(edit);
        return;
    case M_WIN_FILE_ANY:
    case M_WIN_FILE_REP:
    case M_WIN_FILE_PRJ:
    case M_WIN_FILE_EXE: {
        const char *filter = check_type == M_WIN_FILE_REP   ? kFilesReport
                             : check_type == M_WIN_FILE_PRJ ? kFilesProject
                             : check_type == M_WIN_FILE_EXE ? kFilesProgram
                                                            : kFilesAll;
        // Any file and a report file may be ones the program writes; a
        // project or a program to start is one that exists.
        const OpenKind open =
            check_type == M_WIN_FILE_ANY || check_type == M_WIN_FILE_REP ? OpenKind::MayBeNew : OpenKind::Existing;
        // Starts from the text stored in the property rather than from the edit box's text.
        std::string text = propText(at.row - 1);
        int kind = REF_LITERAL;
        if (PickFile(filter, open, text, kind))
            SetPropValueAt(at, text.c_str(), check_type == M_WIN_FILE_PRJ ? REF_LITERAL : kind);
        return;
    }
    case M_WIN_AREA:
        // The chosen position is stored as a decimal literal.
        if (const std::optional<int> position = ChoosePlacement())
            SetPropValueAt(at, std::to_string(*position).c_str(), REF_LITERAL);
        return;
    // Any other check type opens nothing.
    default:
        return;
    }
}
