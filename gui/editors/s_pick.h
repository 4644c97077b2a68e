// What every picker shares: the small modal dialogs that list the names a
// project holds and give one back to their caller.
//
// Calling order: SetParam (each picker's own), SetPropTarget when the
// property editor opens it, ShowModal, then GetResult: -1 cancelled, 0
// chosen (the chosen text copied out).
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
