// The item value editor: every item of one message of a running project
// in a grid; the value of a non-list item is changed in the project's
// message at once and the run panel's send list reloaded.
#ifndef S_DEDIT_H
#define S_DEDIT_H

#include "formbase.h"
#include "s_msgtre.h"

#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class TStringGrid;

class TformDEdit : public TformBase {
    Q_OBJECT
public:
    static const int kCreatedRows = 5000;

    TformDEdit();

    // Context, set by the opener before showing.
    int PrjId = -1;
    TformBase *OwnerPanel = nullptr;
    std::string MsgName;
    int MsgNo = -1;
    int ItemCount = 0;
    // Window state.
    int CurItem = -1;
    ItemEditInfo Item;
    int LineSize = 0;

    TStringGrid *SG;
    QLabel *LAB_item;
    QLineEdit *EDT_val;
    QPushButton *BTN_ok, *BTN_close;

    // The run panel's opener: context from the panel's project and the
    // named message, registered as the panel's owned window, shown.
    // False (nothing shown) when the message is not defined.
    bool Open(int prj, TformBase *panel, const std::string &name);

    void Fill();
    void SGDblClick();
    void BTN_okClick();
    void BTN_closeClick();

protected:
    void FormCreate() override;
    void FormActivate() override;
    void FormClose(TCloseAction &Action) override;
    tvx_lresult WndProc(uint32_t message, tvx_wparam wParam, tvx_lparam lParam) override;
    std::vector<uint32_t> HandledMessages() const override;

private:
    void showRowValue(int row, int code, const unsigned char *data, int len);
    int createdHeight_ = 0;
    int gridTop_ = 0;
};

extern TformDEdit *formDEdit;

#endif
