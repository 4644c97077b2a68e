// What the rest of the program uses of the test tools: their long-lived
// forms, made and freed with the program's forms, and the test windows
// that a run panel opens.
#ifndef S_TOOLS_H
#define S_TOOLS_H

class TestHost;
class TformAging;
class TformSendSche2;
class TformSendSche3;
class TformTest;

// The step dialogs and notes of the scenario test (and the other tools'
// long-lived forms), and the makers of the test windows in TformInfo:
// made by CreateApplicationForms, freed by DestroyApplicationForms.
void CreateToolForms();
void DestroyToolForms();
// Hands the two above to the main block (s_formset.h): the program and
// the tests call it before CreateApplicationForms.
void RegisterToolForms();

// The test windows of a run panel, each made, entered in the panel's slot
// of its kind and shown (TformTestWin::ShowFromPanel).
// The scenario window; null when the panel has one already.
TformSendSche3 *OpenScenarioWindow(TestHost *panel);
// The sequence send test window; null when the panel has one already.
TformSendSche2 *OpenSequenceWindow(TestHost *panel);
// The aging window; the open one raised when there is one.
TformAging *OpenAgingWindow(TestHost *panel);
// The protocol fault window; null when the panel has one already.
TformTest *OpenProtocolTestWindow(TestHost *panel);

#endif
