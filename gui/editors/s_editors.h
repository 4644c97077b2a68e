// The editor windows that live for the whole run, made after the main
// block's windows (in the main block's order) and destroyed before them,
// with the hooks by which the main windows reach them.
#ifndef S_EDITORS_H
#define S_EDITORS_H

void CreateEditorForms();
void DestroyEditorForms();
// Hands the two above to the main block (s_formset.h): the program and
// the tests call it before CreateApplicationForms.
void RegisterEditorForms();

#endif
