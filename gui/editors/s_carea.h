// The placement picker: one of the 80 numbered cells of a panel's grid.
// The caller shows it modally, then reads Position (-1: none chosen).
#ifndef S_CAREA_H
#define S_CAREA_H

#include "formbase.h"

#include <optional>

class QPushButton;
class QTableWidget;

class TformCArea : public TformBase {
    Q_OBJECT
public:
    TformCArea();
    static const int kCols = 4, kRows = 20;

    QTableWidget *SG;
    QPushButton *BTN_ok, *BTN_quit;
    int Position = -1;

    void BTN_okClick();
    void BTN_quitClick();

protected:
    void FormCreate() override;
    void FormOpen() override;
    void FormClose(TCloseAction &Action) override;
};

extern TformCArea *formCArea;

// Shows the picker modally: the chosen position, nothing when none was.
std::optional<int> ChoosePlacement();

#endif
