// The data-type choice of the variable lists: the caller may set Chosen,
// places the form and shows it modally, then reads Chosen (its earlier
// value when cancelled).
#ifndef S_SELTYP_H
#define S_SELTYP_H

#include "formbase.h"

#include <optional>

class QPushButton;
class TRadioGroup;

// Data-type filter codes of the variable lists, as tvxcore's listing
// takes them.
enum TVarFilter {
    vfInt8 = 0,      // INT8, UINT8
    vfInt16 = 1,     // INT16, UINT16
    vfInt32 = 2,     // INT32, UINT32
    vfInt64 = 3,     // INT64, UINT64
    vfFloat = 4,
    vfDouble = 5,
    vfInteger = 6,   // every integer type
    vfReal = 7,      // FLOAT, DOUBLE
    vfString = 8,    // text types
    vfUnlisted = 9,  // the choice's last code, without a button
    vfNumeric = 11,  // integers, reals and BOOLEAN
    vfStrList = 12,
    vfAll = 100,
};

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
// cancelled). It opens on start, or without one on the code it last
// closed with.
int ChooseTypeBeside(QWidget *caller, std::optional<int> start = std::nullopt);

#endif
