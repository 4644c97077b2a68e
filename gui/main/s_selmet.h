// The first dialog of the new-project wizard: automatic or user-made.
// Also the wizard's answer to the main window's creation routines.
#ifndef S_SELMET_H
#define S_SELMET_H

#include "formbase.h"

class QPushButton;
class TRadioGroup;
struct TNewProjectNames;

class TformSelMethod : public TformBase {
    Q_OBJECT
public:
    TformSelMethod();

    TRadioGroup *RadioGroup1;
    QPushButton *BTN_ok, *BTN_cancel;
    int Result = -1;

    // 0 automatic, 1 user-made, -1 cancelled.
    int GetResult() const { return Result; }
    void BTN_okClick();
    void BTN_cancelClick();

protected:
    void FormActivate() override;
    void FormClose(TCloseAction &Action) override;
};

extern TformSelMethod *formSelMethod;

// Asks the names of a new project with TformAutoPrj (kind 0) or TformManPrj
// (kind 1); false when cancelled. names brings the proposed program names
// and the folder, and takes the answers.
bool AskNewProjectNames(int kind, TNewProjectNames &names);

#endif
