// The program-unit library picker: lists the registered library programs
// and hands back the chosen program file, made absolute against the home
// folder (empty when cancelled).
#ifndef S_SELLIB_H
#define S_SELLIB_H

#include "formbase.h"

#include <string>

class QPushButton;
class TStringGrid;

class TformSelLib : public TformBase {
    Q_OBJECT
public:
    static const int kRows = 2049;
    static const int kEntries = 2048;
    static const int kRowHeight = 16;
    static const int kResourceRowHeight = 18;

    TformSelLib();

    TStringGrid *SG1;
    QPushButton *BTB_ok, *BTN_cancel;
    // The chosen program file, empty when none.
    std::string Result;

    void BTB_okClick();
    void BTN_cancelClick();

protected:
    void FormCreate() override;
    void FormActivate() override;
    void FormClose(TCloseAction &Action) override;
    void FormResize() override;

private:
    int width_ = 0;
    int other_height_ = 0;
};

extern TformSelLib *formSelLib;

#endif
