// The program-unit name picker: the names of the project's PU slots in
// slot order. The caller sets InitialName, shows it and reads ChosenName
// (the initial name again when cancelled).
#ifndef S_PUNAME_H
#define S_PUNAME_H

#include "s_labset.h"

class TformPuName : public TformNamePicker {
    Q_OBJECT
public:
    TformPuName();

    QLineEdit *&ED_puname = Edit;
    QListWidget *&LB = List;

    std::string InitialName;
    std::string &ChosenName = Name;

    void SetParam(int prj) { ProjectId = prj; }

protected:
    void FormOpen() override;
    void Opened() override;
    void FormClose(TCloseAction &Action) override;
};

extern TformPuName *formPuName;

#endif
