// The message picker over defined messages, global and local message
// variables.
#ifndef S_MSGSET_H
#define S_MSGSET_H

#include "s_msgdef.h"

class TformMsgSet : public TformMsgPicker {
    Q_OBJECT
public:
    TformMsgSet();

    QLineEdit *&EDT_name = Edit;
    QListWidget *&LB1 = List[0];
    QListWidget *&LB2 = List[1];
    QListWidget *&LB3 = List[2];
    QPushButton *&BTN_set = BTN_ok;

    void SetParam(int prj, const char *name) {
        ProjectId = prj;
        InitialName = name ? name : "";
    }
};

extern TformMsgSet *formMsgSet;

std::optional<std::string> ChooseMessage(const MsgPick &pick);

#endif
