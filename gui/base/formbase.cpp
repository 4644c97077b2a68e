#include "formbase.h"

#include "dialogs.h"
#include "sjis.h"
#include "tvxplat.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace {

// The window that last took the focus, boxes and dialogs of the dialog
// service counted as their owner's and popups left out: what a form's
// activation comes from. A form's activation that comes from itself is
// none (the window manager activating a window just opened, or giving it
// back after its own box).
QPointer<QWindow> g_last_top;
bool g_tracking = false;
const int kFrameWaitMs = 1500;
const int kFrameLookMs = 50;
const int kLateFrameLookMs = 100, kLateFrameWaitMs = 5000;
// How long the window system's reports after the program's move or resize
// are taken for its answer.
const int kSettleMs = 800;
// The close rounds alive, innermost last.
std::vector<CloseRound *> g_rounds;

// The screen under a place, or the one nearest to it.
QScreen *screenNear(const QPoint &at) {
    QScreen *scr = QGuiApplication::screenAt(at);
    long best = -1;
    for (QScreen *s : scr ? QList<QScreen *>() : QGuiApplication::screens()) {
        const QRect g = s->geometry();
        const long dx = at.x() < g.left() ? g.left() - at.x() : at.x() > g.right() ? at.x() - g.right() : 0;
        const long dy = at.y() < g.top() ? g.top() - at.y() : at.y() > g.bottom() ? at.y() - g.bottom() : 0;
        if (best < 0 || dx * dx + dy * dy < best) {
            best = dx * dx + dy * dy;
            scr = s;
        }
    }
    return scr;
}

bool isFormWindow(QWindow *w) {
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->windowHandle() == w)
            return qobject_cast<TformBase *>(top) != nullptr;
    return false;
}

// Forms note themselves when activated; other windows (boxes, Qt's own
// dialogs) are noted here.
void trackFocus() {
    if (g_tracking || !qApp)
        return;
    g_tracking = true;
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, qApp, [](QWindow *w) {
        if (!w || w->type() == Qt::Popup || w->type() == Qt::ToolTip || isFormWindow(w))
            return;
        g_last_top = w;
    });
}

}  // namespace

CloseRound::CloseRound() { g_rounds.push_back(this); }

CloseRound::~CloseRound() { g_rounds.erase(std::find(g_rounds.begin(), g_rounds.end(), this)); }

bool CloseRound::Ask(const std::vector<TformBase *> &forms) {
    // A box serves events: a form may go while another is asked.
    const std::vector<QPointer<TformBase>> asked(forms.begin(), forms.end());
    const size_t before = agreed_.size();
    for (const QPointer<TformBase> &f : asked) {
        if (!f || Agreed(f))
            continue;
        if (f->QuestionOpen() || !f->CloseQuery()) {
            agreed_.resize(before);
            return false;
        }
        agreed_.push_back(f);
    }
    return true;
}

bool CloseRound::Agreed(const QWidget *window) {
    for (const CloseRound *r : g_rounds)
        for (const QPointer<TformBase> &f : r->agreed_)
            if (f && f.data() == window)
                return true;
    return false;
}

FormHooks &FormHooksNow() {
    static FormHooks hooks;
    return hooks;
}

class OwnDialogScope::QPointerHolder {
public:
    QPointer<QWidget> owner;
};

OwnDialogScope::OwnDialogScope(QWidget *owner) : owner_(new QPointerHolder) {
    owner_->owner = owner ? owner->window() : nullptr;
    if (TformBase *f = qobject_cast<TformBase *>(owner_->owner.data()))
        f->busy_++;
}

OwnDialogScope::~OwnDialogScope() {
    if (QWidget *w = owner_->owner.data()) {
        if (TformBase *f = qobject_cast<TformBase *>(w))
            f->busy_--;
        // The focus goes back to the owner: no activation by the user.
        if (w->windowHandle())
            g_last_top = w->windowHandle();
    }
    delete owner_;
}

TformBase::TformBase(QWidget *parent) : QMainWindow(parent) {
    setAttribute(Qt::WA_QuitOnClose, false);
    trackFocus();
}

TformBase::~TformBase() {
    if (handle_)
        plat_window_destroy(handle_);
    if (FormHooksNow().forget)
        FormHooksNow().forget(this);
}

void TformBase::create() {
    if (created_)
        return;
    created_ = true;
    QPointer<TformBase> self(this);
    handle_ = plat_window_create(
        [self](uint32_t message, tvx_wparam wp, tvx_lparam lp) -> tvx_lresult {
            return self ? self->WndProc(message, wp, lp) : 0;
        },
        HandledMessages());
    SetFormStyle(FormHooksNow().form_style ? FormHooksNow().form_style() : fsNormal);
    FormCreate();
}

tvx_lresult TformBase::WndProc(uint32_t, tvx_wparam, tvx_lparam) { return 0; }

void TformBase::SetModalResult(int result) {
    ModalResult = result;
    if (modal_ && result != mrNone)
        close();
}

void TformBase::SetFormStyle(int style) {
    style_ = style;
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, style == fsStayOnTop);
    if (flags == windowFlags())
        return;
    // Qt's change of a window's flags hides and shows it again: a window
    // manager would pass the activation to another window and back (or
    // not), and offscreen Qt would activate it. A shown window changes its
    // style in place: no opening, no activation.
    if (isVisible() && windowHandle()) {
        overrideWindowFlags(flags);
        windowHandle()->setFlags(flags);
        return;
    }
    setWindowFlags(flags);
}

void TformBase::SetOwner(TformBase *owner) {
    // Qt gives a window with a parent its transient parent whatever its
    // type, but tells the X11 window manager (WM_TRANSIENT_FOR) only for a
    // dialog's: a plain window's owner goes under it at the owner's click.
    setParent(owner, (windowFlags() & ~Qt::WindowType_Mask) | (owner ? Qt::Dialog : Qt::Window));
}

void TformBase::SetCaption(const char *text) { setWindowTitle(FromSjis(text)); }

std::string TformBase::Caption() const { return ToSjis(windowTitle()); }

void TformBase::SetBounds(int left, int top, int width, int height) {
    // Sized first, to fit the room of the place (a size kept from a larger
    // screen): the place then keeps the new frame on the screen.
    const QSize fitted = fittedSize(QPoint(left, top), QSize(width, height));
    if (fitted != size())
        notePut();
    resize(fitted);
    fit_size_ = true;
    want_left_ = left;
    want_top_ = top;
    placeFrame();
}

QSize TformBase::fittedSize(const QPoint &at, const QSize &client) const {
    // The frame's margins once it is framed; none before.
    const QSize margins = frameGeometry().size() - geometry().size();
    const QScreen *scr = screenNear(at);
    if (!scr)
        return client;
    // A tiny frame asks for the room below the bar whenever there is one.
    const QRect room = RoomBelowBar(this, scr, QSize(1, 1));
    return client.boundedTo(room.size() - margins).expandedTo(minimumSize());
}

void TformBase::notePut() {
    if (!settle_timer_) {
        settle_timer_ = new QTimer(this);
        settle_timer_->setSingleShot(true);
        connect(settle_timer_, &QTimer::timeout, this, [this] { FormSettled(); });
    }
    settle_timer_->start(kSettleMs);
}

bool TformBase::Settling() const { return settle_timer_ && settle_timer_->isActive(); }

// Qt's move() places the frame once the window manager has framed the
// window; before that it places the client area. The place asked for is
// kept and put right once the frame is known.
void TformBase::SetTop(int top) {
    want_top_ = top;
    placeFrame();
}

void TformBase::SetLeft(int left) {
    want_left_ = left;
    placeFrame();
}

QPoint TformBase::OnScreen(const QPoint &at, const QSize &frame) const {
    QScreen *scr = screenNear(at);
    if (!scr)
        return at;
    return IntoArea(at, frame, RoomBelowBar(this, scr, frame));
}

QRect FrameNow(const QWidget *window) {
    const QWindow *handle = window->windowHandle();
    return handle && window->isVisible() ? handle->frameGeometry() : window->frameGeometry();
}

QRect RoomBelowBar(const QWidget *window, const QScreen *screen, QSize frame) {
    if (!screen)
        return QRect();
    const QRect area = screen->availableGeometry();
    const FormHooks &hooks = FormHooksNow();
    const QWidget *bar = hooks.main_window ? hooks.main_window() : nullptr;
    if (!bar || bar == window || !bar->isVisible() || bar->isMinimized())
        return area;
    // The bar on this screen, at its top (the user may drag it elsewhere).
    const QRect bar_frame = FrameNow(bar);
    if (!bar_frame.intersects(area) || bar_frame.top() >= area.center().y())
        return area;
    QRect room = area;
    room.setTop(std::max(area.top(), bar_frame.bottom() + 1));
    if (frame.isEmpty() && window)
        frame = FrameNow(window).size();
    return room.isEmpty() || room.height() < frame.height() ? area : room;
}

QPoint IntoArea(const QPoint &at, const QSize &frame, const QRect &area) {
    return QPoint(std::max(area.left(), std::min(at.x(), area.left() + area.width() - frame.width())),
                  std::max(area.top(), std::min(at.y(), area.top() + area.height() - frame.height())));
}

void TformBase::placeFrame() {
    QPoint at(want_left_ == kNoPlace ? frameGeometry().x() : want_left_,
              want_top_ == kNoPlace ? frameGeometry().y() : want_top_);
    bool framed = frameGeometry() != geometry();
    // Shown but not framed yet: the frame is waited for.
    if (isVisible() && !framed && !frame_wait_over_)
        return;
    // A maximised or full-screen window is the window manager's to place.
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) {
        forgetPlace();
        return;
    }
    // A size asked with the place fits the room, the frame's margins known.
    if (fit_size_) {
        const QSize fitted = fittedSize(at, size());
        if (fitted != size()) {
            notePut();
            resize(fitted);
        }
    }
    at = OnScreen(at, frameGeometry().size());
    if (frameGeometry().topLeft() != at) {
        notePut();
        move(at);
    }
    // Framed and past the opening, the frame is where it was put. During
    // the opening the window system may still put it elsewhere (Qt's own
    // geometry is its guess till then): the place is held and looked at
    // again.
    if (isVisible() && frame_wait_over_ && framed)
        forgetPlace();
}

bool TformBase::placeAsked() const { return want_left_ != kNoPlace || want_top_ != kNoPlace || into_room_; }

void TformBase::forgetPlace() {
    want_left_ = want_top_ = kNoPlace;
    into_room_ = false;
    fit_size_ = false;
}

int TformBase::ShowModal() { return RunModalForm(this); }

TformBase::BusyGuard::BusyGuard(TformBase *form, bool question) : form_(form), question_(question) {
    if (!form_)
        return;
    form_->busy_++;
    form_->question_ += question_;
}

TformBase::BusyGuard::~BusyGuard() {
    if (!form_)
        return;
    form_->busy_--;
    form_->question_ -= question_;
}

bool TformBase::OpenOnce() {
    if (Tag == 1)
        return false;
    Tag = 1;
    if (FormHooksNow().add_window)
        FormHooksNow().add_window(this);
    return true;
}

void TformBase::ClosedNow() {
    Tag = 0;
    if (FormHooksNow().remove_window)
        FormHooksNow().remove_window(this);
}

void TformBase::closeEvent(QCloseEvent *event) {
    // Its save question is open: the answer decides, not this close.
    if (question_ > 0) {
        event->ignore();
        return;
    }
    TCloseAction action = caHide;
    FormClose(action);
    if (action == caNone) {
        event->ignore();
        return;
    }
    event->accept();
    opened_ = false;
    emit Closed();
    if (action == caFree)
        deleteLater();
}

void TformBase::setVisible(bool visible) {
    if (!visible) {
        QMainWindow::setVisible(false);
        return;
    }
    showing_++;
    QMainWindow::setVisible(true);
    if (--showing_ > 0)
        return;
    std::vector<std::function<void()>> due;
    due.swap(when_shown_);
    for (const std::function<void()> &fn : due)
        fn();
}

void TformBase::WhenShown(std::function<void()> fn) {
    if (showing_ > 0)
        when_shown_.push_back(std::move(fn));
    else
        fn();
}

void TformBase::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    if (opened_ || event->spontaneous())
        return;
    opened_ = true;
    frame_wait_over_ = false;
    opening_size_ = true;
    asked_size_ = QSize();
    size_asked_again_ = false;
    // No place asked: where the window manager puts the frame, kept in the
    // room below the bar.
    into_room_ = !placeAsked();
    // The frame comes with no event of its own: looked for a few times.
    QPointer<TformBase> self(this);
    for (int ms = kFrameLookMs; ms < kFrameWaitMs; ms += kFrameLookMs)
        QTimer::singleShot(ms, this, [self] {
            if (self && self->placeAsked())
                self->placeFrame();
        });
    QTimer::singleShot(kFrameWaitMs, this, [self] {
        if (!self)
            return;
        // No frame came (no window manager, or a busy one): the place as
        // it is asked; a frame that comes late is still put there.
        self->frame_wait_over_ = true;
        self->opening_size_ = false;
        if (!self->placeAsked())
            return;
        self->placeFrame();
        for (int ms = kLateFrameLookMs; ms <= kLateFrameWaitMs; ms += kLateFrameLookMs)
            QTimer::singleShot(ms, self, [self, ms] {
                if (!self || !self->placeAsked())
                    return;
                if (self->frameGeometry() != self->geometry())
                    self->placeFrame();
                if (ms == kLateFrameWaitMs)
                    self->forgetPlace();
            });
    });
    FormOpen();
    // The opening is the window's activation: the window system's first
    // activation of it after the showing is the opening's, however late it
    // comes (a window manager's, offscreen Qt's). Without a window manager
    // none comes, and the first the user gives it is taken for it.
    if (!isVisible())
        return;
    if (windowHandle())
        g_last_top = windowHandle();
    opening_activation_ = true;
    FormActivate();
}

void TformBase::hideEvent(QHideEvent *event) {
    QMainWindow::hideEvent(event);
    if (!event->spontaneous())
        opened_ = false;
}

void TformBase::resizeEvent(QResizeEvent *event) {
    QMainWindow::resizeEvent(event);
    if (keepAskedSize(event))
        return;
    FormResize();
}

// A window manager frames a new window at the size it was mapped with and
// may report that size after a resize the form asked meanwhile; a move
// made then (the frame's placing) would ask for the old size again, and
// win. So during the opening, the size the form asked last is asked once
// more when the window system reports another.
bool TformBase::keepAskedSize(QResizeEvent *event) {
    if (!opening_size_ || windowState() != Qt::WindowNoState)
        return false;
    if (!event->spontaneous()) {
        if (event->size() != asked_size_)
            size_asked_again_ = false;
        asked_size_ = event->size();
        return false;
    }
    if (!asked_size_.isValid() || event->size() == asked_size_ || size_asked_again_)
        return false;
    size_asked_again_ = true;
    notePut();
    resize(asked_size_);  // its own event runs FormResize
    return true;
}

bool TformBase::event(QEvent *event) {
    if (event->type() == QEvent::WindowActivate) {
        QWindow *me = windowHandle();
        bool from_self = (me && g_last_top == me) || opening_activation_;
        opening_activation_ = false;
        g_last_top = me;
        if (opened_ && isVisible() && !from_self && busy_ == 0)
            FormActivate();
    }
    return QMainWindow::event(event);
}
