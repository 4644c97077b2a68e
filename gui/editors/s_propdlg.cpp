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

#include <cstdio>

namespace {
const char kFilesAll[] = "All files(*.*)|*.*";
const char kFilesReport[] = "Report file(*.rep)|*.REP";
const char kFilesProject[] = "Project file name(*.prj)|*.PRJ";
const char kFilesProgram[] = "Application file name(*.exe)|*.EXE";
// Answer buffers of the pickers that fill a caller's buffer.
const size_t kNameAnswer = 256;
const size_t kWideAnswer = 16384;
}  // namespace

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

bool TformProp::SameRow(const Target &at) const {
    const Target now = CurrentTarget();
    return at.row >= 1 && now.row == at.row && now.serial == at.serial;
}

void TformProp::PickVariable(const std::string &text, int filter, size_t answer) {
    const Target at = CurrentTarget();
    formVarSet->SetParam(PrjId, PuNo, text.c_str(), filter);
    formVarSet->ShowModal();
    std::vector<char> name(answer, 0);
    if (formVarSet->GetResult(name.data(), name.size()) == 0)
        SetPropValueAt(at, name.data(), REF_VARIABLE);
}

void TformProp::PickIntegerVariable(const std::string &text) {
    PuNo = 0;
    PickVariable(text, 6, kNameAnswer);
}

void TformProp::InputString(int mode, const std::string &text) {
    const Target at = CurrentTarget();
    formStrIn->ShowVarButton = mode == 1;
    formStrIn->ShowFileButton = false;
    formStrIn->SetParam(PrjId, PuNo, text.c_str());
    formStrIn->SetPropTarget(RowTarget());
    formStrIn->ShowModal();
    std::string answer;
    if (formStrIn->GetResult(answer) != 0 || !SameRow(at) || !EditBox)
        return;
    // The answer is taken as the row's typed value: a literal stays a
    // literal, a bare name may be a variable.
    EditBox->setText(FromSjis(answer));
    StoreAndCheck();
}

bool TformProp::PickFile(const char *filter, std::string &text, int &kind) {
    formStrIn->ShowVarButton = true;
    formStrIn->ShowFileButton = true;
    formStrIn->FileFilter = filter;
    formStrIn->SetParam(PrjId, PuNo, text.c_str());
    formStrIn->SetPropTarget(RowTarget());
    formStrIn->ShowModal();
    std::string answer;
    if (formStrIn->GetResult(answer) != 0)
        return false;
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

int TformProp::ExpressionFilter(int row) const {
    const int set_id = API_get_cmd_id_by_name("SET");
    if (!((isCmd(set_id) && row == 2) || row == 4) || Record.prp_qty < 1)
        return 100;
    const std::string first = StripQuotes(propText(0));
    const int dt = API_get_var_data_type(PrjId, 0, first.c_str());
    if (dt < 0)
        return 100;
    return dt == DT_CHAR || dt == DT_STRING || dt == DT_STRLIST ? 8 : 11;
}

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
    if (code == -1 || code == 0)
        return;
    const bool text_item = put ? dt == DT_CHAR : (code == 64 || code == 68);
    if (text_item)
        InputString(1, text);
    else
        PickIntegerVariable(text);
}

void TformProp::OpenPicker(int check_type, const std::string &edit) {
    BusyGuard busy(this);
    const Target at = CurrentTarget();
    if (at.row < 1)
        return;
    char answer[kNameAnswer];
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
        PickVariable(StripQuotes(edit), 8, kNameAnswer);
        return;
    case M_WIN_FLO:
        PickVariable(StripQuotes(edit), 7, kNameAnswer);
        return;
    case M_WIN_FLO_VAR:
        PickVariable(edit, 6, kWideAnswer);
        return;
    case M_WIN_VAR:
        PickVariable(StripQuotes(edit), 100, kNameAnswer);
        return;
    case M_WIN_STRLIST:
        PickVariable(StripQuotes(edit), 12, kNameAnswer);
        return;
    case M_WIN_NUM_VAR:
        PickVariable(edit, 11, kWideAnswer);
        return;
    case M_WIN_VAR_LIST:
        formVarList->ProjectId = PrjId;
        formVarList->PuNo = PuNo;
        formVarList->ListText = edit;
        formVarList->Filter = 100;
        formVarList->WriteMode = 0;
        formVarList->SetPropTarget(RowTarget());
        formVarList->show();
        formVarList->raise();
        return;
    case M_WIN_EXPRESSION: {
        formExpres->SetParam(PrjId, PuNo, ExpressionFilter(at.row), 1, "", edit.c_str());
        formExpres->ShowModal();
        std::string result_var, expr;
        if (formExpres->GetResult(result_var, expr) == 0)
            SetPropValueAt(at, expr.c_str(), REF_EXPRESSION);
        return;
    }
    case M_WIN_PU_NAME:
        formPuName->SetParam(PrjId);
        formPuName->InitialName = edit;
        formPuName->ShowModal();
        if (SameRow(at) && EditBox)
            EditBox->setText(FromSjis(formPuName->ChosenName));
        return;
    case M_WIN_LABEL:
        formLabSet->SetParam(PrjId, PuNo, edit.c_str());
        formLabSet->ShowModal();
        if (formLabSet->GetResult(answer, sizeof answer) == 0)
            SetPropValueAt(at, answer, REF_NAME);
        return;
    case M_WIN_SUBROUTINE:
        ShowSubrSet(this, PrjId, edit.c_str(), RowTarget());
        return;
    case M_WIN_SMSG:
    case M_WIN_SMSG_VAR:
    case M_WIN_SMSG_DEF: {
        TformMsgPicker *picker = check_type == M_WIN_SMSG ? (TformMsgPicker *)formMsgSet
                                 : check_type == M_WIN_SMSG_VAR ? (TformMsgPicker *)formMsgVar
                                                                : (TformMsgPicker *)formMsgDef;
        if (check_type == M_WIN_SMSG_DEF)
            formMsgDef->SetSide(2);
        picker->ProjectId = PrjId;
        picker->InitialName = edit;
        picker->SetPropTarget(RowTarget());
        picker->ShowModal();
        const int r = check_type == M_WIN_SMSG_DEF ? formMsgDef->GetResult(answer, sizeof answer)
                                                   : picker->GetResult(answer, sizeof answer);
        if (r == 0)
            SetPropValueAt(at, answer, REF_NAME);
        return;
    }
    case M_WIN_SMSG_ID:
        formMsgIDSet->SetParam(PrjId, edit.c_str());
        formMsgIDSet->ShowModal();
        if (SameRow(at) && EditBox)
            EditBox->setText(FromSjis(formMsgIDSet->CurrentId));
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
        std::string text = propText(at.row - 1);
        int kind = REF_LITERAL;
        if (PickFile(filter, text, kind))
            SetPropValueAt(at, text.c_str(), check_type == M_WIN_FILE_PRJ ? REF_LITERAL : kind);
        return;
    }
    case M_WIN_AREA:
        formCArea->ShowModal();
        if (formCArea->Position != -1) {
            char number[16];
            snprintf(number, sizeof number, "%d", formCArea->Position);
            SetPropValueAt(at, number, REF_LITERAL);
        }
        return;
    default:
        return;
    }
}
