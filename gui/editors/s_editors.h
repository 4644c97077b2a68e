// The long-lived windows of the editors: made once by the main block (in
// its order) and freed at the end.
#ifndef S_EDITORS_H
#define S_EDITORS_H

void CreateEditorForms();
void DestroyEditorForms();

#endif
