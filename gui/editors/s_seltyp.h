// The data-type choice of the variable lists: the caller may set Chosen,
// places the form and shows it modally, then reads Chosen (its earlier
// value when cancelled).
#ifndef S_SELTYP_H
#define S_SELTYP_H

#include "formbase.h"

class QPushButton;
class TRadioGroup;

// Filter codes in the order of the choice; the radio group offers the
// first 12.
extern const int kSelTypeCodes[13];
const int kSelTypeButtons = 12;

class TformSelType : public TformBase {
    Q_OBJECT
public:
    TformSelType();

    TRadioGroup *RG;
    QPushButton *BTN_ok, *BTN_cancel;

    // The filter code; 0 at creation.
    int Chosen = 0;
    // Chosen as it was at the opening.
    int Saved = 0;

    void BTN_okClick();
    void BTN_cancelClick();

protected:
    void FormOpen() override;
    void FormClose(TCloseAction &Action) override;
};

extern TformSelType *formSelType;

// Shows the choice with its left edge at the right edge of caller and its
// top at the caller's top; the code chosen (the earlier one when
// cancelled).
int ChooseTypeBeside(QWidget *caller);

#endif
