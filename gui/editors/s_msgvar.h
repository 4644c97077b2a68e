// The message-variable picker: global and local message variables.
#ifndef S_MSGVAR_H
#define S_MSGVAR_H

#include "s_msgdef.h"

class TformMsgVar : public TformMsgPicker {
    Q_OBJECT
public:
    TformMsgVar();

    // The base picker's edit box, second and third lists and groups, and confirm button under this
    // form's names; references, bound at construction.
    QLineEdit *&EDT_name = Edit;
    QListWidget *&LB2 = List[1];
    QListWidget *&LB3 = List[2];
    QGroupBox *&GB2 = Group[1];
    QGroupBox *&GB3 = Group[2];
    QPushButton *&BTN_set = BTN_ok;

    // A null name gives an empty initial name.
    void SetParam(int prj, const char *name) {
        ProjectId = prj;
        InitialName = name ? name : "";
    }
};

extern TformMsgVar *formMsgVar;

std::optional<std::string> ChooseMessageVariable(const MsgPick &pick);

#endif
