// What the rest of the program uses of the test tools: their long-lived
// forms, made and freed with the program's forms, and the test windows
// that a run panel opens.
#ifndef S_TOOLS_H
#define S_TOOLS_H

class TformPanel;
class TformSendSche2;
class TformSendSche3;

// The step dialogs and notes of the scenario test (and the other tools'
// long-lived forms): made by CreateApplicationForms, freed by
// DestroyApplicationForms.
void CreateToolForms();
void DestroyToolForms();

// The scenario window of a run panel: made, registered in the panel's
// slot of TformInfo and shown; null when the panel has one already.
TformSendSche3 *OpenScenarioWindow(TformPanel *panel);
// The sequence send test window of a run panel: made, registered in the
// panel's slot of TformInfo and shown; null when the panel has one already.
TformSendSche2 *OpenSequenceWindow(TformPanel *panel);
// The aging window of a run panel (s_aging.h): made, registered in the
// panel's aging slot and shown; the open one raised when there is one.
class TformAging;
TformAging *OpenAgingWindow(TformPanel *panel);

#endif
