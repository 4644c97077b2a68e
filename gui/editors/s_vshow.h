// The variable-property window beside the variable lists: the six
// properties of the variable last clicked. WM_FORM_SETUP with wParam the
// project id and lParam the name (Shift-JIS, NUL-terminated) fills it.
#ifndef S_VSHOW_H
#define S_VSHOW_H

#include "formbase.h"

#include <string>

class QTableWidget;

class TformVShow : public TformBase {
    Q_OBJECT
public:
    TformVShow();

    QTableWidget *SG1;
    // 0 beside the variable picker, 1 the expression builder, 2 the
    // variable-list picker.
    int PlaceMode = 0;
    int ProjectId = 0;
    int PuNo = 0;

    void SetParam(int prj, int pu) {
        ProjectId = prj;
        PuNo = pu;
    }
    // Left edge at the right edge of the form of PlaceMode, top at its top.
    void PlaceWindow();
    std::string Cell(int col, int row) const;

protected:
    void FormOpen() override;
    void FormClose(TCloseAction &Action) override;
    tvx_lresult WndProc(uint32_t message, tvx_wparam wParam, tvx_lparam lParam) override;
    std::vector<uint32_t> HandledMessages() const override;

private:
    static const int kPlaceTries = 40;
    int place_tries_ = 0;
};

extern TformVShow *formVShow;

// Opens the window beside caller (placement mode) when it is not open,
// then shows the properties of name in the project's PU.
void ShowVarInfoBeside(int mode, int prj, int pu, const std::string &name);
// Closes the window when it is open.
void CloseVarInfo();

#endif
