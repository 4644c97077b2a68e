// What every picker shares: the small modal dialogs that list the names a
// project holds and give one back to their caller.
//
// A caller makes one call per picker (ChooseVariable, ChooseLabel,
// ChooseDefinedMessage, EnterString, ...) with the picker's small settings
// struct, whose defaults are the usual opening, and gets the answer or
// nothing when cancelled. The call sets the picker up (its SetParam or
// fields, and the PropTarget when the property editor opens it), shows it
// modally and reads the answer, cut at a whole character where the settings
// give a byte limit. Add a picker's call beside its form, never the set-up,
// ShowModal and result sequence at a caller.
//
// A picker writes into the property editor by itself only through the
// PropTarget the property editor hands it for the row it was opened from;
// other openers (the test tools) leave it empty, and a closed picker forgets
// it.
//
// Families are one class with a row of differences: the name pickers
// (TformNamePicker, s_labset), the message pickers (TformMsgPicker,
// s_msgdef) and the save dialogs (TformSaveFiles, s_savprj). The variable
// pickers and the expression builder share the four variable lists
// (TVarLists, s_varset), the type choice s_seltyp and the property window
// s_vshow beside them. Fixed name boxes take no more than their buffers (64,
// 63, 92 and 132 bytes, whole characters); message list entries hold whole
// names (up to 63 bytes), with id, stream and function for every defined
// message.
#ifndef S_PICK_H
#define S_PICK_H

#include "formbase.h"
#include "sjis.h"

#include <functional>
#include <string>

class QLineEdit;
class QListWidget;
class QWidget;

// The property row a picker was opened for. The property editor makes one
// tied to its row and command; every other opener leaves it empty, and the
// picker then writes nothing into the property editor.
struct PropTarget {
    // Value text with its value kind (0 literal, 2 expression, 4 variable
    // name, 16 message or label name).
    std::function<void(const char *text, int kind)> SetPropValue;
    // Value text only, the row's value kind unchanged.
    std::function<void(const char *text)> SetPropText;
    explicit operator bool() const { return bool(SetPropValue) || bool(SetPropText); }
};

class TformPicker : public TformBase {
    Q_OBJECT
public:
    explicit TformPicker(QWidget *parent = nullptr) : TformBase(parent) {}

    int ProjectId = 0;
    int PuNo = 0;
    // -1 from activation until the user confirms, 0 after.
    int Result = -1;

    // The row to write into; dropped at every close.
    void SetPropTarget(const PropTarget &target) { target_ = target; }
    bool HasPropTarget() const { return bool(target_); }

protected:
    void WritePropValue(const std::string &text, int kind);
    void WritePropText(const std::string &text);
    void DropPropTarget() { target_ = PropTarget(); }
    // Closes the form as confirmed (Result 0) or as cancelled.
    void Confirm();
    void Cancel();

private:
    PropTarget target_;
};

// The common hints.
extern const char kHintEdit[];    // edit boxes
extern const char kHintOk[];      // confirm buttons
extern const char kHintCancel[];  // cancel buttons
extern const char kHintList[];    // lists
void SetHint(QWidget *widget, const char *hint);

// A list line: "%2d. " with the 1-based position, then the name.
std::string NumberedLine(int position, const std::string &name);
// The text without leading and trailing blanks and control characters.
std::string TrimControls(const std::string &text);

// Shift-JIS text of the selected list line; empty when none.
std::string SelectedLine(const QListWidget *list);

#endif
