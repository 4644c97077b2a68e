// The display-mode dialog of the program editors: how a command is shown
// (by name or by title) and how its properties are (by name, by title or
// values only). One dialog for the whole run, so the modes confirmed last
// hold for every program editor's next redraw.
#ifndef S_CVIEW_H
#define S_CVIEW_H

#include "formbase.h"

class QPushButton;
class TRadioGroup;

class TformCmdView : public TformBase {
    Q_OBJECT
public:
    TformCmdView();

    // The confirmed modes: command 0 name, 1 title; property 0 name,
    // 1 title, 2 no name.
    int GetCmdViewMode() const { return cmd_mode_; }
    int GetPropViewMode() const { return prop_mode_; }
    // Sets both modes and the radio groups (before showing the dialog).
    void SetViewModes(int cmd_mode, int prop_mode);

    TRadioGroup *RG1, *RG2;
    QPushButton *BTN_ok, *BTN_cancel;

    void BTN_okClick();
    void BTN_cancelClick();

protected:
    void FormCreate() override;
    void FormOpen() override;
    void FormClose(TCloseAction &Action) override;

private:
    int cmd_mode_ = 0;
    int prop_mode_ = 2;
};

extern TformCmdView *formCmdView;

#endif
