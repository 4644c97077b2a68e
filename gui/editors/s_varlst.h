// The variable-list picker: builds a comma-separated list of variable names.
// The property editor shows it modeless (ShowVariableList, WriteMode 0: the
// confirmed list goes into the row it was opened for); other callers use
// ChooseVariableList (WriteMode 1, modal). A name that would not fit whole
// in the list is refused.
#ifndef S_VARLST_H
#define S_VARLST_H

#include "s_varset.h"

class TformVarList : public TformVarPicker {
    Q_OBJECT
public:
    TformVarList();
    static const int kNameBuffer = 133;

    QPushButton *BTN_add;

    std::string ListText;
    // The name last clicked, and the name last added.
    std::string SelectedName;
    std::string Name;
    // 0: the confirmed list is written into the property row; 1: kept.
    int WriteMode = 0;

    void ListClick(int i) override;
    void ListDblClick(int i) override;
    void BTN_addClick();
    void BTN_okClick();
    void BTN_cancelClick();

protected:
    void FormOpen() override;
    void FormClose(TCloseAction &Action) override;
};

extern TformVarList *formVarList;

// The list picker takes the settings of the one-name picker, name being
// the list it opens with. Shown modally, the list is kept for the caller:
// the confirmed list, nothing when cancelled.
std::optional<std::string> ChooseVariableList(const VarPick &pick);
// Shown modeless, the confirmed list goes into target.
void ShowVariableList(const VarPick &pick, const PropTarget &target);

#endif
