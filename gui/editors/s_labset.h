// The name pickers of the program structure: labels (TformLabSet, here),
// subroutines (TformSubrSet, s_subset) and program units (TformPuName,
// s_puname). One family: TformNamePicker holds the behaviour, a
// NamePickerKind row the differences.
#ifndef S_LABSET_H
#define S_LABSET_H

#include "s_pick.h"

#include <optional>
#include <string>

class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class TListTarget;

struct NamePickerKind {
    const char *caption;
    const char *group;         // caption of the list's group; null: none
    const char *ok_caption;
    int buffer;                // name buffer in bytes, NUL included
    bool trim_on_open;         // blanks and controls off the initial text
    const char *bad_initial;   // refusal of a bad first character; null: no check
    void (*fill)(int prj, const TListTarget &list);
    // Confirm: 0 result flag for GetResult, 1 stored into the property
    // row (value kind 0), 2 the chosen name field.
    int answer;
};

class TformNamePicker : public TformPicker {
    Q_OBJECT
public:
    explicit TformNamePicker(const NamePickerKind &kind, QWidget *parent = nullptr);

    QGroupBox *GroupBox = nullptr;
    QLineEdit *Edit;
    QListWidget *List;
    QPushButton *BTN_ok, *BTN_cancel;

    // Name buffer of the fixed-size pickers, the chosen-name field of the
    // others.
    std::string Name;

    void ListClick();
    void ListDblClick();
    void BTN_okClick();
    void BTN_cancelClick();

protected:
    void FormOpen() override;
    void FormClose(TCloseAction &Action) override;
    virtual void Opened() {}
    const NamePickerKind &kind_;
};

class TformLabSet : public TformNamePicker {
    Q_OBJECT
public:
    TformLabSet();
    static const int kNameBuffer = 65;

    QLineEdit *&ED_lab = Edit;
    QListWidget *&LB1 = List;

    // The PU number is kept and not used: every label of the project is
    // listed.
    void SetParam(int prj, int pu, const char *text);
    // -1 cancelled (buf untouched); 0 with the name copied into buf.
    int GetResult(char *buf, size_t size) const;
};

extern TformLabSet *formLabSet;

// One opening of the label picker.
struct LabelPick {
    int prj = 0;
    int pu = 0;
    std::string name;  // the name it opens with, quotes taken off
};
// Shows the picker modally: the confirmed name, nothing when cancelled.
std::optional<std::string> ChooseLabel(const LabelPick &pick);

#endif
