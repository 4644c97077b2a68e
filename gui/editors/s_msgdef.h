// The message pickers: defined messages (TformMsgDef, here), message
// variables (TformMsgVar, s_msgvar), both (TformMsgSet, s_msgset) and
// message IDs (TformMsgIDSet, s_midset). One family: TformMsgPicker holds
// the behaviour, a MsgPickerKind row the differences.
#ifndef S_MSGDEF_H
#define S_MSGDEF_H

#include "s_pick.h"

#include <optional>
#include <string>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
struct msg_list_entry;

// Where a list's lines come from.
enum MsgListSource {
    mlNone = 0,
    mlDefined = 1,       // defined messages (API_get_msg_list selector 1)
    mlGlobalVars = 2,    // global message variables (selector 2)
    mlLocalVars = 4,     // PU 0's local message variables (selector 4)
    mlBySide = 100,      // defined messages of the chosen side, filtered by mode
    mlIdsHost = 200,     // "S%dF%d" of host-sent messages
    mlIdsEquipment = 201 // "S%dF%d" of equipment-sent messages
};

// Whose defined messages a defined-message picker lists.
enum TMsgSide { msHost = 0, msEquipment = 1, msBoth = 2 };
// Which of them: every one, primaries only (odd function) or replies only.
enum TMsgDefMode { mdAll = 0, mdPrimaries = 1, mdReplies = 2 };

// One opening of a message picker.
struct MsgPick {
    int prj = 0;
    std::string name;  // the name it opens with
    // The row that a picker restoring the name at its close writes into.
    PropTarget target;
    // The answer is cut to this many bytes, at a whole character.
    size_t max_bytes = 255;
};

struct MsgPickerKind {
    const char *caption;
    const char *edit_hint;
    const char *ok_caption;
    struct {
        const char *group;  // null: the form has no such list
        MsgListSource source;
    } lists[3];             // LB1, LB2, LB3
    bool side_combo;        // cbSide
    bool registers;         // in TformInfo's window list while open
    bool restores_name;     // every close writes the initial name back into the property row
    bool frees_buffers;     // list buffers freed at every close
    const char *open_log;   // log line between the second and third list; null: none
};

class TformMsgPicker : public TformPicker {
    Q_OBJECT
public:
    explicit TformMsgPicker(const MsgPickerKind &kind);
    ~TformMsgPicker() override;

    QLineEdit *Edit;
    QGroupBox *Group[3] = {nullptr, nullptr, nullptr};
    QListWidget *List[3] = {nullptr, nullptr, nullptr};
    QComboBox *cbSide = nullptr;
    QPushButton *BTN_ok, *BTN_cancel;

    // The name the property held at the opening, and its saved copy.
    std::string InitialName;
    std::string SavedName;
    // Entries behind each list's lines.
    int Count[3] = {0, 0, 0};

    void ListClick(int list);
    void ListDblClick(int list);
    void BTN_okClick();
    void BTN_cancelClick();

    // -1 cancelled (buf untouched); 0 with the edit box's text copied.
    int GetResult(char *buf, size_t size) const;
    // Shows the picker modally: the confirmed name, nothing when cancelled.
    std::optional<std::string> Choose(const MsgPick &pick);

protected:
    void FormOpen() override;
    void FormClose(TCloseAction &Action) override;
    virtual void Confirmed() {}
    void FillList(int list);
    const MsgPickerKind &kind_;
    int side_ = 0;  // 0 host, 1 equipment, 2 both
    int mode_ = 0;  // 0 all, 1 primaries only, 2 replies only

private:
    void freeBuffers();
    msg_list_entry *entries_[3] = {nullptr, nullptr, nullptr};
    unsigned char *pairs_[3] = {nullptr, nullptr, nullptr};
};

class TformMsgDef : public TformMsgPicker {
    Q_OBJECT
public:
    TformMsgDef();

    QLineEdit *&EDT_name = Edit;
    QListWidget *&LB1 = List[0];
    QGroupBox *&GB1 = Group[0];
    QPushButton *&BTN_set = BTN_ok;

    void SetParam(int prj, const char *name);
    void SetSide(int side);
    void SetMode(int mode);
    int Side() const { return side_; }
    int Mode() const { return mode_; }
    void cbSideClick();
    // Empties buf first; -1 cancelled, 0 with the chosen name copied.
    int GetResult(char *buf, size_t size) const;
};

extern TformMsgDef *formMsgDef;

// One opening of the defined-message picker.
struct MsgDefPick : MsgPick {
    TMsgSide side = msBoth;
    // Nothing: the mode the last opening had.
    std::optional<TMsgDefMode> mode = mdAll;
};
std::optional<std::string> ChooseDefinedMessage(const MsgDefPick &pick);

#endif
