// What the channel parameter dialogs share: the channel and its record copy,
// the ON/OFF option lists, the spin steps, Enter as the Set button. A change
// dialog starts from defaults instead of the driver's record. A value that
// its record field or the definition file's reader cannot take is refused
// like a text that is no number, and nothing is stored.
#ifndef S_CHPARAM_H
#define S_CHPARAM_H

#include "formbase.h"
#include "tvxcomm.h"

#include <string>

class QComboBox;
class QPoint;
class QLineEdit;
class QPushButton;

class TformChParam : public TformBase {
    Q_OBJECT
public:
    // Set by the opener before showing.
    int Channel = 1;
    // The record copy; a change dialog keeps it from one use to the next.
    ch_conf Conf;

    QPushButton *BTN_Set, *BTN_Close;

    virtual void BTN_SetClick() = 0;
    void BTN_CloseClick();
    bool IsChangeDialog() const { return change_; }

protected:
    explicit TformChParam(bool change);

    // "OFF", "ON".
    QComboBox *OnOffList(QWidget *parent);
    // Spin steps: an id wraps 32767 <-> 0, shown "%4.4x"; a count below 0
    // becomes below_zero. A text that is no value shows the conversion error.
    void StepId(QLineEdit *edit, int step);
    void StepCount(QLineEdit *edit, int step, int below_zero);
    // Enter in the widget acts as BTN_Set.
    void SetOnEnter(QWidget *widget);

    // The option byte from an ON/OFF list; no row keeps the byte.
    static void TakeOption(uint8_t &byte, QComboBox *list);
    static void ShowOption(QComboBox *list, uint8_t byte);
    static std::string Text(QLineEdit *edit);
    static void SetText(QLineEdit *edit, const char *format, int value);
    // The record as a change dialog leaves it: defined (with the driver's
    // rule for a remote channel), with the mode and the flags given.
    void MarkDefined(int mode, int hsms_flags);

    bool change_;
};

// Shows the parameter dialog of channel ch modally, its frame at pos: mode 0 or 1
// TformSetSECS, any other TformSetHSMS.
void ShowChannelParams(int ch, int mode, const QPoint &pos);

#endif
