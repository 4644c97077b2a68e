// The message-ID picker: "S%dF%d" of the host's and the equipment's
// messages. The caller sets the current ID, shows it and reads CurrentId
// (unchanged when cancelled).
#ifndef S_MIDSET_H
#define S_MIDSET_H

#include "s_msgdef.h"

class TformMsgIDSet : public TformMsgPicker {
    Q_OBJECT
public:
    TformMsgIDSet();

    QLineEdit *&EDT_mid = Edit;
    QListWidget *&LB1 = List[0];
    QListWidget *&LB2 = List[1];
    QGroupBox *&GroupBox1 = Group[0];
    QGroupBox *&GroupBox2 = Group[1];

    std::string &CurrentId = InitialName;

    void SetParam(int prj, const char *id) {
        ProjectId = prj;
        CurrentId = id ? id : "";
    }

protected:
    void Confirmed() override { CurrentId = EditText(Edit); }
};

extern TformMsgIDSet *formMsgIDSet;

// One opening of the message-ID picker.
struct MsgIdPick {
    int prj = 0;
    std::string id;  // the ID it opens with
};
// Shows the picker modally: the confirmed ID, nothing when cancelled.
std::optional<std::string> ChooseMessageId(const MsgIdPick &pick);

#endif
