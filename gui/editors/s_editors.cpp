#include "s_editors.h"

#include "s_dedit.h"
#include "s_info.h"
#include "s_mgitem.h"
#include "s_msgtre.h"
#include "s_mtrset.h"
#include "s_prconf.h"
#include "s_prop.h"
#include "s_vedit.h"

void CreateEditorForms() {
    CreateForm(formProp);
    if (formPrjConf)
        formPrjConf->PropWindowCloser = [] {
            if (formProp && formProp->Tag == 1)
                formProp->close();
        };
    CreateForm(formDEdit);
    CreateForm(formVEdit);
    CreateForm(formMsgItem);
    CreateForm(formMsgTreeSet);
    formProp->ItemPick = [](char *name, int *code, int *size, int *len, int *upper, int *lower) {
        return formMsgTreeSet ? formMsgTreeSet->GetSelection(name, code, size, len, upper, lower) : -1;
    };
    formProp->ShowItemTree = [](tvx_hwnd asker, int prj, const std::string &name) {
        TformMsgItem::ShowMsgTree(asker, prj, name.c_str());
    };
    if (formInfo)
        formInfo->MsgTreeFactory = [] {
            TformMsgTree *tree;
            return CreateForm(tree);
        };
}

void DestroyEditorForms() {
    if (formInfo)
        formInfo->MsgTreeFactory = nullptr;
    delete formMsgTreeSet;
    formMsgTreeSet = nullptr;
    delete formMsgItem;
    formMsgItem = nullptr;
    delete formVEdit;
    formVEdit = nullptr;
    delete formDEdit;
    formDEdit = nullptr;
    if (formPrjConf)
        formPrjConf->PropWindowCloser = nullptr;
    delete formProp;
    formProp = nullptr;
}
