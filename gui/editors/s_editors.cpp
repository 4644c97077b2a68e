/*
 * Creates the editor windows that last the whole run, each into its global pointer, and installs
 * the callbacks through which formPrjConf, formInfo, formMain and formProp reach them. Each hook
 * on a main-block window is set only when that window exists. DestroyEditorForms clears the hooks
 * before freeing the windows they call into, and frees those windows in the reverse of their
 * creation order. formProp is created first and freed last, so the hooks later set on it always
 * find it. RegisterEditorForms passes both functions to RegisterFormSet.
 */
#include "s_editors.h"

#include "s_MEdit.h"
#include "s_carea.h"
#include "s_cmdtre.h"
#include "s_cview.h"
#include "s_dedit.h"
#include "s_editor.h"
#include "s_expres.h"
#include "s_formset.h"
#include "s_info.h"
#include "s_labset.h"
#include "s_main.h"
#include "s_mgitem.h"
#include "s_midset.h"
#include "s_msgset.h"
#include "s_msgtre.h"
#include "s_msgvar.h"
#include "s_mtrset.h"
#include "s_prconf.h"
#include "s_predit.h"
#include "s_prop.h"
#include "s_puname.h"
#include "s_savmsg.h"
#include "s_seltyp.h"
#include "s_strin.h"
#include "s_varlst.h"
#include "s_vedit.h"
#include "s_vshow.h"


void CreateEditorForms() {
    CreateForm(formProp);
    if (formPrjConf)
        formPrjConf->EditorFactory = MakeProgramEditor;
    if (formInfo)
        formInfo->CmdTreeFactory = [] {
            TformCmdTree *t;
            return CreateForm(t);
        };
    if (formPrjConf)
        formPrjConf->PropWindowCloser = [] {
            if (formProp && formProp->Tag == 1)
                formProp->close();
        };
    CreateForm(formMsgSet);
    CreateForm(formMsgIDSet);
    CreateForm(formCmdView);
    CreateForm(formSavePrj);
    CreateForm(formSaveMsg);
    CreateForm(formCArea);
    CreateForm(formMsgDef);
    CreateForm(formMsgVar);
    CreateForm(formSelType);
    CreateForm(formVarList);
    CreateForm(formExpres);
    CreateForm(formVarSet);
    CreateForm(formVShow);
    CreateForm(formStrIn);
    CreateForm(formLabSet);
    CreateForm(formPuName);
    CreateForm(formDEdit);
    CreateForm(formVEdit);
    CreateForm(formMsgItem);
    CreateForm(formMsgTreeSet);
    formProp->ItemPick = [](char *name, int *code, int *size, int *len, int *upper, int *lower) {
        // Gives -1 when the tree selection window does not exist.
        return formMsgTreeSet ? formMsgTreeSet->GetSelection(name, code, size, len, upper, lower) : -1;
    };
    formProp->ShowItemTree = [](tvx_hwnd asker, int prj, const std::string &name) {
        TformMsgItem::ShowMsgTree(asker, prj, name.c_str());
    };
    if (formInfo) {
        formInfo->MsgTreeFactory = [] {
            TformMsgTree *tree;
            return CreateForm(tree);
        };
        formInfo->ItemEditorWindow = [](int prj, TformBase *panel, const std::string &name) {
            formDEdit->Open(prj, panel, name);
        };
        // A non-null prj picks the project-save dialog, which also takes and returns the project
        // file name; otherwise only the message name is used. The names are written back only when
        // the dialog's Result is 0, so false leaves the caller's strings unchanged.
        formInfo->SaveNamesDialog = [](std::string *prj, std::string &msg) {
            TformSaveFiles *dialog = prj ? static_cast<TformSaveFiles *>(formSavePrj) : formSaveMsg;
            if (prj)
                dialog->PrjFile = *prj;
            dialog->MsgFile = msg;
            dialog->ShowModal();
            if (dialog->Result != 0)
                return false;
            if (prj)
                *prj = dialog->PrjFile;
            msg = dialog->MsgFile;
            return true;
        };
    }
    auto messageEditor = []() -> TformBase * {
        TformMEdit *editor;
        return CreateForm(editor);
    };
    if (formPrjConf)
        formPrjConf->MsgEditorFactory = messageEditor;
    if (formMain) {
        formMain->MsgEditorFactory = messageEditor;
        // Reuses the one variable editor with the fixed kPrjId and PU 0.
        formMain->VarEditorWindow = [] {
            formVEdit->PrjId = TformVEdit::kPrjId;
            formVEdit->PuNo = 0;
            formVEdit->show();
            formVEdit->raise();
        };
        formMain->TextEditorAction = [] { OpenTextEditor(formMain, formMain->LastFolder); };
    }
}

void DestroyEditorForms() {
    // The hooks go first, so nothing can call into a window after it is freed.
    if (formMain) {
        formMain->MsgEditorFactory = nullptr;
        formMain->VarEditorWindow = nullptr;
        formMain->TextEditorAction = nullptr;
    }
    if (formInfo) {
        formInfo->MsgTreeFactory = nullptr;
        formInfo->ItemEditorWindow = nullptr;
        formInfo->SaveNamesDialog = nullptr;
    }
    FreeForm(formMsgTreeSet);
    FreeForm(formMsgItem);
    FreeForm(formVEdit);
    FreeForm(formDEdit);
    FreeForm(formPuName);
    FreeForm(formLabSet);
    FreeForm(formStrIn);
    FreeForm(formVShow);
    FreeForm(formVarSet);
    FreeForm(formExpres);
    FreeForm(formVarList);
    FreeForm(formSelType);
    FreeForm(formMsgVar);
    FreeForm(formMsgDef);
    FreeForm(formCArea);
    FreeForm(formSaveMsg);
    FreeForm(formSavePrj);
    FreeForm(formCmdView);
    FreeForm(formMsgIDSet);
    FreeForm(formMsgSet);
    if (formInfo)
        formInfo->CmdTreeFactory = nullptr;
    if (formPrjConf) {
        formPrjConf->MsgEditorFactory = nullptr;
        formPrjConf->PropWindowCloser = nullptr;
        formPrjConf->EditorFactory = nullptr;
    }
    // Freed last, after formPrjConf's hooks that reach it are cleared.
    FreeForm(formProp);
}

void RegisterEditorForms() { RegisterFormSet(CreateEditorForms, DestroyEditorForms); }
