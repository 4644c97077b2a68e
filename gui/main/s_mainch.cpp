// The main window's channel items and the channel windows' life.
#include "s_main.h"

#include "s_cghsms.h"
#include "s_cgsecs.h"
#include "s_chparam.h"
#include "s_chsel.h"
#include "s_comsta.h"
#include "s_conf.h"
#include "s_lib.h"
#include "s_selpro.h"
#include "s_sthsms.h"
#include "s_stsecs.h"

// Creates the channel windows in a fixed order; DestroyChannelForms frees them in exactly the
// reverse order.
void CreateChannelForms() {
    CreateForm(formSetSECS);
    CreateForm(formSetHSMS);
    CreateForm(formChgSECS);
    CreateForm(formChgHSMS);
    CreateForm(formSelProt);
    CreateForm(formConf);
    CreateForm(formChSel);
    CreateForm(formCommState);
}

void DestroyChannelForms() {
    FreeForm(formCommState);
    FreeForm(formChSel);
    FreeForm(formConf);
    FreeForm(formSelProt);
    FreeForm(formChgHSMS);
    FreeForm(formChgSECS);
    FreeForm(formSetHSMS);
    FreeForm(formSetSECS);
}

void TformMain::menuSettingClick() {
    // The picker opens below the bar with the last channel chosen, and channels that are not
    // defined cannot be picked.
    formChSel->SetCurrentChannel(LastChannel);
    formChSel->AllowUndefined = 0;
    formChSel->PosTop = GetWindowTop();
    formChSel->PosLeft = 100;
    formChSel->ShowModal();
    int mode = 0;
    const int ch = formChSel->GetChosen(&mode, nullptr);
    // A result of 0 means no channel was chosen: LastChannel keeps its value and no settings
    // window opens.
    if (ch == 0)
        return;
    LastChannel = ch;
    // Only the low seven bits of the mode are passed on, and the settings window opens at the
    // picker's position.
    ShowChannelParams(ch, mode & 127, formChSel->pos());
}

void TformMain::menuStatClick() {
    formCommState->show();
    formCommState->raise();
}

void TformMain::B1Click() { formConf->ShowModal(); }
