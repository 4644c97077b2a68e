/*
 * Creates and frees the tools' long-lived forms and opens the test windows of a run panel. Each
 * opener refuses a second window of its kind for the same project by checking TformInfo's slot. It
 * then builds the form with MakeForm and hands it to ShowFromPanel, which fills that slot. The
 * aging opener raises an already open window instead. CreateToolForms installs the openers as
 * TformInfo's factories, and DestroyToolForms removes them before freeing the forms in reverse
 * order.
 */
#include "s_tools.h"

#include "s_aging.h"
#include "s_formset.h"
#include "s_info.h"
#include "s_ptest.h"
#include "s_sche2.h"
#include "s_sche3.h"
#include "s_sche4_up.h"
#include "s_sexpr.h"
#include "s_sfile.h"
#include "s_sfmt.h"
#include "s_slabel.h"
#include "s_smexpr.h"

namespace {

// The panel's open window of a kind, when it is a T.
template <class T>
T *openOf(TestHost *panel, ToolKind kind) {
    // dynamic_cast gives null when the slot's window is not a T; a missing TformInfo also gives
    // null.
    return formInfo ? dynamic_cast<T *>(formInfo->TestWindow(panel->HostPrjId(), kind)) : nullptr;
}

// A new window of kind T for the panel; null when the panel has one open.
template <class T>
T *openNew(TestHost *panel, ToolKind kind) {
    // A null panel or a missing TformInfo gives null before any form is made.
    if (!panel || !formInfo || formInfo->TestWindow(panel->HostPrjId(), kind))
        return nullptr;
    T *w = MakeForm<T>();
    w->ShowFromPanel(*panel, kind);
    return w;
}

}  // namespace

TformSendSche3 *OpenScenarioWindow(TestHost *panel) { return openNew<TformSendSche3>(panel, ToolKind::Scenario); }

TformSendSche2 *OpenSequenceWindow(TestHost *panel) { return openNew<TformSendSche2>(panel, ToolKind::Sequence); }

TformTest *OpenProtocolTestWindow(TestHost *panel) { return openNew<TformTest>(panel, ToolKind::ProtocolTest); }

TformAging *OpenAgingWindow(TestHost *panel) {
    if (panel) {
        if (TformAging *w = openOf<TformAging>(panel, ToolKind::Aging)) {
            w->raise();
            return w;
        }
    }
    return openNew<TformAging>(panel, ToolKind::Aging);
}

void CreateToolForms() {
    CreateForm(formSexpr);
    CreateForm(formSmsgexpr);
    CreateForm(formSlabel);
    CreateForm(formSfile);
    CreateForm(formSformat);
    CreateForm(formSche4up);
    if (formInfo) {
        // Each lambda passes the address of a referenced panel, so the openers' null-panel checks
        // never fire from here.
        formInfo->SetTestWindowFactory(ToolKind::ProtocolTest, [](TestHost &p) { return OpenProtocolTestWindow(&p); });
        formInfo->SetTestWindowFactory(ToolKind::Aging, [](TestHost &p) { return OpenAgingWindow(&p); });
        formInfo->SetTestWindowFactory(ToolKind::Sequence, [](TestHost &p) { return OpenSequenceWindow(&p); });
        formInfo->SetTestWindowFactory(ToolKind::Scenario, [](TestHost &p) { return OpenScenarioWindow(&p); });
    }
}

void DestroyToolForms() {
    // The factories are cleared before the forms are freed, so TformInfo holds no opener from here
    // on.
    if (formInfo)
        for (ToolKind kind : {ToolKind::ProtocolTest, ToolKind::Aging, ToolKind::Sequence, ToolKind::Scenario})
            formInfo->SetTestWindowFactory(kind, nullptr);
    FreeForm(formSche4up);
    FreeForm(formSformat);
    FreeForm(formSfile);
    FreeForm(formSlabel);
    FreeForm(formSmsgexpr);
    FreeForm(formSexpr);
}

void RegisterToolForms() { RegisterFormSet(CreateToolForms, DestroyToolForms); }
