/*
 * Takes requests that arrive as WM_CONSOLE_REQ messages carrying a console_req pointer; WndProc
 * hands each to request, which dispatches on w[2]. Objects live in the fixed Objs array, whose
 * index is the grid position (slot = row * kColumns + column), and they are looked up by type and
 * id through find. A single click wait is held in wait_cell_, wait_event_ and wait_prj_.
 * CON_GET_BTN fills it, and releaseWait ends it from a click, a newer wait, a project stop,
 * closing or destruction. Timer2 flips BlinkPhase every 500 ms to repaint blinking objects.
 */
#include "s_consol.h"

#include "colorref.h"
#include "dialogs.h"
#include "s_info.h"
#include "s_lib.h"
#include "sjis.h"
#include "tvxmsg.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>

#include <cstdio>
#include <cstring>

TformConsole *formConsole = nullptr;

namespace {

// Cell size in pixels; slot 6 lands at column 2, row 1, so x = 2 * 70 + 2 = 142 and y = 1 * 26 + 2
// = 28.
const int kCellWidth = 70, kCellHeight = 26;
// Colours of a disabled button, and the background of a blinking one; they pass through
// ColorFromRef like the request colours.
const uint32_t kDimBack = 0xF0F0F0, kDimText = 0xC0C0C0;

}  // namespace

// The base handler runs first, and only a left press emits clicked; makeObject connects that
// signal for buttons only.
void TConsolePanel::mousePressEvent(QMouseEvent *event) {
    QLabel::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        emit clicked();
}

TformConsole::TformConsole() {
    SetCaption("操作盤");
    setCentralWidget(new QWidget(this));
    // Wide enough for four columns plus a margin; CON_OPEN later resizes the height to the
    // requested row count.
    resize(kColumns * kCellWidth + 4, kCellHeight + 4);
    Timer2 = new QTimer(this);
    Timer2->setInterval(500);
    connect(Timer2, &QTimer::timeout, this, &TformConsole::Timer2Timer);
}

TformConsole::~TformConsole() {
    // A PU still waiting for a click has its event set with -1 before the form goes; the global is
    // cleared only if it still points here.
    releaseWait(-1);
    if (formConsole == this)
        formConsole = nullptr;
}

std::vector<uint32_t> TformConsole::HandledMessages() const { return {WM_CONSOLE_REQ}; }

void TformConsole::FormCreate() { SetFormStyle(GetFormStyleSetting()); }

void TformConsole::FormActivate() {
    if (!OpenOnce())
        return;
    // A fresh opening starts with no click wait and no last click; the blink timer runs only
    // between opening and FormClose.
    wait_cell_ = nullptr;
    wait_event_ = nullptr;
    LastClick = -1;
    Timer2->start();
}

void TformConsole::FormClose(TCloseAction &Action) {
    // Any waiting PU is released with -1 before closing; the form is hidden, not destroyed, so
    // Objs and their widgets remain.
    releaseWait(-1);
    ClosedNow();
    Timer2->stop();
    Action = caHide;
}

// The answer is in the cell before the event is set.
void TformConsole::releaseWait(int32_t answer) {
    // With no wait pending this does nothing, so it can be called repeatedly.
    if (!wait_cell_)
        return;
    *wait_cell_ = answer;
    plat_event_set(wait_event_);
    // Clearing the pointers after setting the event ends the wait, so a later click cannot write
    // the cell again.
    wait_cell_ = nullptr;
    wait_event_ = nullptr;
    wait_prj_ = -1;
}

void TformConsole::ReleaseProjectWait(int prj) {
    // Only a wait owned by project prj is released; a wait of another project stays pending.
    if (wait_cell_ && wait_prj_ == prj)
        releaseWait(-1);
}

tvx_lresult TformConsole::WndProc(uint32_t message, tvx_wparam, tvx_lparam lParam) {
    // A request with a zero lParam is ignored; the result is 0 in every case.
    if (message == WM_CONSOLE_REQ && lParam)
        request((const console_req *)lParam);
    return 0;
}

int TformConsole::find(int type, int id) const {
    // The first used slot matching both type and id wins, so with duplicate ids the lowest slot is
    // found; -1 when none matches.
    for (int i = 0; i < kSlots; i++)
        if (Objs[i].used && Objs[i].type == type && Objs[i].id == id)
            return i;
    return -1;
}

void TformConsole::paint(int slot, uint32_t background, uint32_t text) {
    QWidget *w = Objs[slot].control;
    if (!w)
        return;
    QPalette pal = w->palette();
    // Edit boxes colour the Base and Text roles, panels the Window and WindowText roles; panel
    // backgrounds show because makeObject turns on autoFillBackground.
    bool edit = Objs[slot].type == otEdit;
    pal.setColor(edit ? QPalette::Base : QPalette::Window, ColorFromRef(background));
    pal.setColor(edit ? QPalette::Text : QPalette::WindowText, ColorFromRef(text));
    w->setPalette(pal);
}

void TformConsole::request(const console_req *r) {
    // w[0] is the project, w[1] the PU and w[2] the operation; the meaning of the later words
    // depends on the operation.
    switch ((int)r->w[2]) {
    case CON_OPEN: {
        const char *caption = (const char *)r->w[3];
        SetCaption(caption ? caption : "");
        OwnerPrj = (int)r->w[0];
        OwnerPu = (int)r->w[1];
        int rows = (int)r->w[4];
        // The row count is clamped to 1..kMaxRows: 0 gives one row and 25 gives 20, while 3 rows
        // make the form 3 * 26 + 4 = 82 pixels high.
        rows = rows < 1 ? 1 : rows > kMaxRows ? kMaxRows : rows;
        resize(width(), rows * kCellHeight + 4);
        // When the owning project has a panel open, the console is placed just right of that
        // panel's frame, with the tops aligned.
        if (formInfo && OwnerPrj >= 0 && OwnerPrj < TformInfo::kPanels)
            if (TformBase *panel = formInfo->Panel(OwnerPrj)) {
                const QRect f = panel->frameGeometry();
                SetLeft(f.x() + f.width());
                SetTop(f.y());
            }
        break;
    }
    case CON_CLOSE:
        close();
        break;
    case CON_RESET:
        // Every widget is deleted and its slot freed; the caption, the size and any pending click
        // wait are left as they are.
        for (Obj &o : Objs) {
            if (!o.used)
                continue;
            o.used = 0;
            delete o.control;
            o.control = nullptr;
        }
        break;
    case CON_MAKE_BTN:
    case CON_MAKE_LAMP:
    case CON_MAKE_LABEL:
    case CON_MAKE_TEXT:
        makeObject(r);
        break;
    case CON_CONTROL: {
        // w[3] is the object type, w[4] its id and w[5] the action passed to control.
        int slot = find((int)r->w[3], (int)r->w[4]);
        if (slot >= 0)
            control(slot, (int)r->w[5]);
        break;
    }
    case CON_CHANGE_CAPT: {
        int slot = find((int)r->w[3], (int)r->w[4]);
        if (slot < 0)
            break;
        Obj &o = Objs[slot];
        // The new colours are stored so that later blinking and re-enabling use them; the
        // Shift-JIS text goes to whichever of an edit box or a label the widget is.
        o.colourA = (uint32_t)r->w[6];
        o.colourB = (uint32_t)r->w[7];
        QString text = FromSjis((const char *)r->w[5]);
        if (QLineEdit *e = qobject_cast<QLineEdit *>(o.control))
            e->setText(text);
        else if (QLabel *l = qobject_cast<QLabel *>(o.control))
            l->setText(text);
        paint(slot, o.colourA, o.colourB);
        break;
    }
    case CON_GET_TEXT: {
        char *buffer = (char *)r->w[4];
        if (!buffer)
            break;
        // The buffer is emptied before the lookup, so a missing edit box reads as an empty string.
        buffer[0] = 0;
        int slot = find(otEdit, (int)r->w[3]);
        QLineEdit *e = slot < 0 ? nullptr : qobject_cast<QLineEdit *>(Objs[slot].control);
        if (!e)
            break;
        // The engine's buffer: at most CON_TEXT_SIZE - 1 bytes, whole characters.
        std::string text = ToSjis(e->text());
        size_t n = plat_sjis_fit(text.c_str(), text.size(), CON_TEXT_SIZE - 1);
        memcpy(buffer, text.c_str(), n);
        // With n at most CON_TEXT_SIZE - 1, the terminator always fits within CON_TEXT_SIZE bytes.
        buffer[n] = 0;
        break;
    }
    case CON_GET_BTN:
        // Closed, the main window has released the wait already.
        if (Tag != 1 || !r->w[3] || !r->w[4])
            break;
        // One wait at a time: the one it replaces goes on with -1.
        releaseWait(-1);
        // The cell, event and project are kept until releaseWait runs; resetting LastClick means
        // only a later click counts.
        wait_cell_ = (int32_t *)r->w[3];
        wait_event_ = (plat_event *)r->w[4];
        wait_prj_ = (int)r->w[0];
        LastClick = -1;
        break;
    default:
        break;
    }
}

void TformConsole::makeObject(const console_req *r) {
    int op = (int)r->w[2];
    // The slot comes from w[5] and must be in 0..kSlots-1. The type is the offset of op from
    // CON_MAKE_BTN, read as otButton..otEdit, and it indexes heights.
    int p = (int)r->w[5];
    if (p < 0 || p >= kSlots)
        return;
    // An occupied slot is refused with a message naming it, and the old object stays.
    if (Objs[p].used) {
        char text[64];
        snprintf(text, sizeof text, "Obj already at %d pos", p);
        ShowMessage(text);
        return;
    }
    Obj &o = Objs[p];
    int type = op - CON_MAKE_BTN;
    int c = p % kColumns, row = p / kColumns;
    int span = (int)r->w[8];
    // The width is w[8] cells plus 64 pixels: span 1 gives 134, and span -1 gives -6, which
    // setGeometry receives as 0.
    int width = span * kCellWidth + 64;
    // Heights by type: button 24, lamp 20, label 16, edit 18 pixels.
    static const int heights[] = {24, 20, 16, 18};
    QString text = FromSjis((const char *)r->w[4]);
    QWidget *parent = centralWidget();
    QWidget *w;
    if (type == otEdit) {
        w = new QLineEdit(text, parent);
    } else {
        TConsolePanel *panel = new TConsolePanel(text, parent);
        panel->setTextFormat(Qt::PlainText);
        panel->setAutoFillBackground(true);
        if (type == otButton) {
            // Outer bevel raised, inner lowered.
            panel->setFrameStyle(QFrame::Box | QFrame::Raised);
            panel->setLineWidth(1);
            panel->setMidLineWidth(0);
            panel->setAlignment(Qt::AlignCenter);
            // The panel pointer is captured so Panel1Click can match it against Objs to find the
            // button's id.
            connect(panel, &TConsolePanel::clicked, this, [this, panel] { Panel1Click(panel); });
        } else if (type == otLamp) {
            panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
            panel->setAlignment(Qt::AlignCenter);
        }
        w = panel;
    }
    // Labels sit 8 pixels lower than the other objects of their row, at offset 10 instead of 2.
    w->setGeometry(c * kCellWidth + 2, row * kCellHeight + (type == otLabel ? 10 : 2), width < 0 ? 0 : width,
                   heights[type]);
    w->setEnabled(true);
    o.used = 1;
    o.control = w;
    o.id = (int)r->w[3];
    o.type = type;
    o.colourA = (uint32_t)r->w[6];
    o.colourB = (uint32_t)r->w[7];
    o.mode = 1;
    paint(p, o.colourA, o.colourB);
    w->show();
}

void TformConsole::control(int slot, int action) {
    Obj &o = Objs[slot];
    // Action 3 deletes the object and frees its slot. 0 disables it, 1 enables it, 2 enables it
    // and makes it blink, and any other value enables it and is stored as the mode. Only buttons
    // are repainted here: 0 and 2 are dimmed, 1 gets its own colours back.
    if (action == 3) {
        delete o.control;
        o.control = nullptr;
        o.used = 0;
        o.mode = 0;
        return;
    }
    if (o.control)
        o.control->setEnabled(action != 0);
    o.mode = action;
    if (o.type != otButton)
        return;
    if (action == 0 || action == 2)
        paint(slot, kDimBack, kDimText);
    else if (action == 1)
        paint(slot, o.colourA, o.colourB);
}

void TformConsole::Panel1Click(QWidget *panel) {
    // The clicked widget is matched by pointer; its id becomes LastClick and goes to a waiting PU,
    // and a click with no wait pending still records LastClick and beeps.
    for (int i = 0; i < kSlots; i++) {
        Obj &o = Objs[i];
        if (!o.used || o.type != otButton || o.control != panel)
            continue;
        LastClick = o.id;
        releaseWait(o.id);
        SoundBeep(1, 1);
        return;
    }
}

void TformConsole::Timer2Timer() {
    // In phase 1 a blinking button shows colourB text on the dim background, and another object
    // shows a colourA background; in phase 0 the button text is colourA, and the other object has
    // a colourB background under colourB text.
    BlinkPhase ^= 1;
    for (int i = 0; i < kSlots; i++) {
        Obj &o = Objs[i];
        if (!o.used || o.mode != 2 || !o.control)
            continue;
        if (o.type == otButton)
            paint(i, kDimBack, BlinkPhase ? o.colourB : o.colourA);
        else
            paint(i, BlinkPhase ? o.colourA : o.colourB, o.colourB);
    }
}

void ForwardConsoleRequest(console_req *r) {
    // Runs for the main window. CON_OPEN shows a closed console (Tag 0), and CON_GET_BTN on a
    // closed console sets the event at once so the caller is not left blocked; the request then
    // goes to the console's handle.
    if (!r || !formConsole)
        return;
    int op = (int)r->w[2];
    if (op == CON_OPEN && formConsole->Tag == 0)
        formConsole->show();
    if (op == CON_GET_BTN && formConsole->Tag == 0 && r->w[4])
        plat_event_set((plat_event *)r->w[4]);
    plat_send(formConsole->Handle(), WM_CONSOLE_REQ, (tvx_wparam)op, (tvx_lparam)r);
}
