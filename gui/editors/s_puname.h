// The program-unit name picker: the names of the project's PU slots in
// slot order. The caller sets InitialName, shows it and reads ChosenName
// (the initial name again when cancelled).
#ifndef S_PUNAME_H
#define S_PUNAME_H

#include "s_labset.h"

#include <optional>
#include <string>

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

// One opening of the PU-name picker.
struct PuNamePick {
    int prj = 0;
    std::string name;  // the name it opens with, selected when listed
};
// Shows the picker modally: the confirmed name, nothing when cancelled.
std::optional<std::string> ChoosePuName(const PuNamePick &pick);

#endif
