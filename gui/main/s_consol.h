// The operation console: one panel for the whole program on which program
// units lay out buttons, lamps, labels and edit boxes (4 columns, 20 rows),
// change them, read the edit boxes and wait for a button click. Reached by
// WM_CONSOLE_REQ through the main window.
#ifndef S_CONSOL_H
#define S_CONSOL_H

#include "formbase.h"
#include "tvxexec.h"
#include "tvxplat.h"

#include <QLabel>
#include <QPointer>

class QTimer;

// A button or lamp of the console: a panel that reports clicks.
class TConsolePanel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void clicked();
protected:
    void mousePressEvent(QMouseEvent *event) override;
};

class TformConsole : public TformBase {
    Q_OBJECT
public:
    static constexpr int kSlots = 80;
    static constexpr int kColumns = 4;
    static constexpr int kMaxRows = 20;
    enum { otButton = 0, otLamp = 1, otLabel = 2, otEdit = 3 };

    struct Obj {
        int used = 0;
        QPointer<QWidget> control;
        int type = 0;
        int id = 0;
        uint32_t colourA = 0;  // background (button text while blinking, phase 0)
        uint32_t colourB = 0;  // text
        int mode = 0;          // 1 normal, 0 disabled, 2 blinking
    };

    TformConsole();
    ~TformConsole() override;

    Obj Objs[kSlots];
    // Project and PU of the last set-up.
    int OwnerPrj = -1, OwnerPu = -1;
    int BlinkPhase = 0;
    int LastClick = -1;
    QTimer *Timer2;

    void Panel1Click(QWidget *panel);
    void Timer2Timer();
    // A click wait of the project's PUs is released with -1 (it stopped).
    void ReleaseProjectWait(int prj);
    bool WaitPending() const { return wait_cell_ != nullptr; }

protected:
    void FormCreate() override;
    void FormActivate() override;
    void FormClose(TCloseAction &Action) override;
    tvx_lresult WndProc(uint32_t message, tvx_wparam wParam, tvx_lparam lParam) override;
    std::vector<uint32_t> HandledMessages() const override;

private:
    void request(const console_req *r);
    void makeObject(const console_req *r);
    int find(int type, int id) const;
    void control(int slot, int action);
    void paint(int slot, uint32_t background, uint32_t text);
    void releaseWait(int32_t answer);

    int32_t *wait_cell_ = nullptr;
    plat_event *wait_event_ = nullptr;
    int wait_prj_ = -1;
};

extern TformConsole *formConsole;

// The main window's part of WM_CONSOLE_REQ: shows the console for a set-up,
// releases a click wait at once while it is closed, then passes the
// request on.
void ForwardConsoleRequest(console_req *r);

#endif
