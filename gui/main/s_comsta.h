// The channel-state window: protocol, open state, link state and modem lines
// of channels 1 to 8, refreshed every second. SECS-I link states come
// through TVX_get_link_state.
#ifndef S_COMSTA_H
#define S_COMSTA_H

#include "formbase.h"

#include <QSize>
#include <string>

class QPushButton;
class QTableWidget;
class QTimer;

class TformCommState : public TformBase {
    Q_OBJECT
public:
    static const int kRows = 9;
    static const int kCols = 5;

    TformCommState();

    QTableWidget *StringGrid1;
    QPushButton *BTN_Close, *Btn_Refresh;
    QTimer *Timer1;

    // The text of a cell (Shift-JIS), row 0 the titles.
    std::string Cells(int col, int row) const;
    void Refresh();
    void BTN_CloseClick();

protected:
    void FormActivate() override;
    void FormClose(TCloseAction &Action) override;
    void FormResize() override;

private:
    void setCell(int col, int row, const std::string &text);
    QSize size_;
};

extern TformCommState *formCommState;

#endif
