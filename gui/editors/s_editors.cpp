#include "s_editors.h"

#include "s_carea.h"
#include "s_cmdtre.h"
#include "s_cview.h"
#include "s_expres.h"
#include "s_info.h"
#include "s_labset.h"
#include "s_midset.h"
#include "s_msgset.h"
#include "s_msgvar.h"
#include "s_prconf.h"
#include "s_predit.h"
#include "s_prop.h"
#include "s_puname.h"
#include "s_savmsg.h"
#include "s_seltyp.h"
#include "s_strin.h"
#include "s_varlst.h"
#include "s_vshow.h"

namespace {
template <class T>
void freeForm(T *&form) {
    delete form;
    form = nullptr;
}
}  // namespace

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
}

void DestroyEditorForms() {
    freeForm(formPuName);
    freeForm(formLabSet);
    freeForm(formStrIn);
    freeForm(formVShow);
    freeForm(formVarSet);
    freeForm(formExpres);
    freeForm(formVarList);
    freeForm(formSelType);
    freeForm(formMsgVar);
    freeForm(formMsgDef);
    freeForm(formCArea);
    freeForm(formSaveMsg);
    freeForm(formSavePrj);
    freeForm(formCmdView);
    freeForm(formMsgIDSet);
    freeForm(formMsgSet);
    if (formInfo)
        formInfo->CmdTreeFactory = nullptr;
    if (formPrjConf) {
        formPrjConf->PropWindowCloser = nullptr;
        formPrjConf->EditorFactory = nullptr;
    }
    freeForm(formProp);
}
