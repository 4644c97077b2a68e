#include "s_editors.h"

#include "s_prconf.h"
#include "s_prop.h"

void CreateEditorForms() {
    CreateForm(formProp);
    if (formPrjConf)
        formPrjConf->PropWindowCloser = [] {
            if (formProp && formProp->Tag == 1)
                formProp->close();
        };
}

void DestroyEditorForms() {
    if (formPrjConf)
        formPrjConf->PropWindowCloser = nullptr;
    delete formProp;
    formProp = nullptr;
}
