// The display-mode dialog of the program editors: how a command is shown
// (by name or by title) and how its properties are (by name, by title or
// values only). One dialog for the whole run, so the modes confirmed last
// hold for every program editor's next redraw.
#ifndef S_CVIEW_H
#define S_CVIEW_H

#include "formbase.h"

class QPushButton;
class TRadioGroup;

// How a program editor shows a command, and its properties; the values are
// the radio buttons' indexes.
enum TCmdViewMode { cvName = 0, cvTitle = 1 };
enum TPropViewMode { pvName = 0, pvTitle = 1, pvValuesOnly = 2 };

class TformCmdView : public TformBase {
    Q_OBJECT
public:
    TformCmdView();

    // The confirmed modes.
    TCmdViewMode GetCmdViewMode() const { return cmd_mode_; }
    TPropViewMode GetPropViewMode() const { return prop_mode_; }
    // Sets both modes and the radio groups (before showing the dialog).
    void SetViewModes(TCmdViewMode cmd_mode, TPropViewMode prop_mode);

    TRadioGroup *RG1, *RG2;
    QPushButton *BTN_ok, *BTN_cancel;

    void BTN_okClick();
    void BTN_cancelClick();

protected:
    void FormCreate() override;
    void FormOpen() override;
    void FormClose(TCloseAction &Action) override;

private:
    // The radio groups' choice as modes.
    void takeModes();

    TCmdViewMode cmd_mode_ = cvName;
    TPropViewMode prop_mode_ = pvValuesOnly;
};

extern TformCmdView *formCmdView;

#endif
