// The choose-one dialog of a program unit's request (kind 2).
#ifndef S_SELECT_H
#define S_SELECT_H

#include "s_manif.h"

#include <string>
#include <vector>

class QLabel;
class QPushButton;
class TRadioGroup;

class TformSelect : public TformRequestDialog {
    Q_OBJECT
public:
    TformSelect();

    // 1-based item number; -1 none.
    int Choice = -1;

    QLabel *Label1;
    TRadioGroup *RG;
    QPushButton *BTN_ok;

    void BTN_okClick();

protected:
    void FormCreate() override;
    void FormActivate() override;
    void FormClose(TCloseAction &Action) override;
    void SetupRequest() override;
    void keyPressEvent(QKeyEvent *event) override;
};

// Item texts of a kind 2 or 3 request: count (word 5, cut to 0..limit)
// texts of the array of word 6; a missing text is empty.
std::vector<std::string> RequestItems(const ui_request *r, int limit);

#endif
