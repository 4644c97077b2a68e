#include "s_editors.h"

#include "s_cmdtre.h"
#include "s_cview.h"
#include "s_info.h"
#include "s_prconf.h"
#include "s_predit.h"
#include "s_prop.h"

void CreateEditorForms() {
    CreateForm(formProp);
    if (formPrjConf)
        formPrjConf->EditorFactory = MakeProgramEditor;
    if (formInfo)
        formInfo->CmdTreeFactory = [] {
            TformCmdTree *t;
            return CreateForm(t);
        };
    CreateForm(formCmdView);
    if (formPrjConf)
        formPrjConf->PropWindowCloser = [] {
            if (formProp && formProp->Tag == 1)
                formProp->close();
        };
}

void DestroyEditorForms() {
    delete formCmdView;
    formCmdView = nullptr;
    if (formInfo)
        formInfo->CmdTreeFactory = nullptr;
    if (formPrjConf) {
        formPrjConf->PropWindowCloser = nullptr;
        formPrjConf->EditorFactory = nullptr;
    }
    delete formProp;
    formProp = nullptr;
}
