// The subroutine-name picker. A new one for each opening, freed when it
// closes; on confirm it stores the name into the property row itself.
#ifndef S_SUBSET_H
#define S_SUBSET_H

#include "s_labset.h"

class TformSubrSet : public TformNamePicker {
    Q_OBJECT
public:
    explicit TformSubrSet(QWidget *owner = nullptr);
    static const int kNameBuffer = 64;

    QLineEdit *&ED_subr = Edit;
    QListWidget *&LB1 = List;

    void SetParam(int prj, const char *text);

protected:
    void FormClose(TCloseAction &Action) override;
};

// Opens a new subroutine picker owned by owner on the project's names with
// the initial text; a confirmed name goes into target. Returns when the
// picker has closed (it is freed after).
void ShowSubrSet(QWidget *owner, int prj, const char *text, const PropTarget &target);

#endif
