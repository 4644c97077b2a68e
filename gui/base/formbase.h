// The base of every form of the program. It carries the form conventions
// once: the open flag (Tag), the form style (stay on top or normal), the
// top edge below the main window, registration in the window list, a
// platform window handle whose messages reach WndProc on the main thread,
// and the handler names of the forms (FormCreate, FormOpen, FormActivate,
// FormClose, FormResize, WndProc) mapped from Qt's events.
//
// A form builds its UI in code in its constructor and is made with
// CreateForm (or MakeForm), which makes its platform window, applies the
// current form style and runs FormCreate; no form exists without them:
//
//   class TformNote : public TformBase {
//   public:
//       TformNote() { /* widgets */ }
//   protected:
//       void FormOpen() override { OpenOnce(); /* look-ups, lists */ }
//       void FormClose(TCloseAction &) override { ClosedNow(); }
//   };
//   TformNote *formNote;
//   CreateForm(formNote);
//
// Opening and activation. FormOpen runs once per opening (the first show
// after creation or after the form was closed or hidden), inside show(),
// whatever the window manager does. FormActivate runs once per activation
// by the user: the opening counts as one (it follows FormOpen at once), the
// window system's first activation of the new window is not another however
// late it comes (without a window manager none comes, and the first one the
// user gives it is taken for it), a change of form style is none (a shown
// window changes it in place), and the return from the form's own box,
// dialog or modal form is none.
//
// Re-entry. A box, a modal form or WaitServing serves pending sends and
// fires timers, so WndProc and timer handlers of this very form can run
// inside its handler: leave your state whole before a box, a modal form or
// a wait. A handler that does so holds a BusyGuard; a timer handler that
// must not run then checks IsBusy().
#ifndef TVX_GUI_FORMBASE_H
#define TVX_GUI_FORMBASE_H

#include "tvxtypes.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <string>
#include <utility>
#include <vector>

enum TCloseAction { caNone, caHide, caFree };

// Form styles of GetFormStyleSetting.
const int fsNormal = 0;
const int fsStayOnTop = 3;

class QScreen;
class QTimer;
class TformBase;

// What the base needs of the program around it, set by the program's own
// blocks (the window registry, the main window); unset, a form registers
// nowhere, has the normal style and boxes without a form fall back to no
// owner.
struct FormHooks {
    std::function<void(TformBase *)> add_window;     // open: into the window list
    std::function<void(TformBase *)> remove_window;  // closed: out of it
    std::function<void(TformBase *)> forget;         // destroyed: out of every table
    std::function<int()> form_style;                 // the style new forms take
    std::function<QWidget *()> main_window;          // owner of last resort
};
FormHooks &FormHooksNow();

// Where a frame asked at `at` goes to lie whole in `area`: moved left and up
// just enough; a frame larger than the area keeps its top left corner on it.
QPoint IntoArea(const QPoint &at, const QSize &frame, const QRect &area);
// The frame of a top-level window as the window system has it now. A
// widget's own frameGeometry() keeps the frame's margins it learnt at its
// last move or resize, so it lags a change the window manager makes later
// (a bar maximised loses its bottom border).
QRect FrameNow(const QWidget *window);
// The room a frame of `window` may take on `screen`: the screen's available
// area below the main bar's frame while the bar is shown at the top of that
// screen (its top in the upper half), else the available area; the bar's
// own room is the whole area. Where the room below the bar cannot hold a
// frame of `frame`'s height (a bar maximised, or grown over the screen),
// the whole available area: the window lies over the bar rather than off
// the screen. An empty `frame` stands for the window's frame as it is now.
QRect RoomBelowBar(const QWidget *window, const QScreen *screen, QSize frame = QSize());

template <class T, class... A>
T *MakeForm(A &&...args);
template <class T>
T *CreateForm(T *&ref);

class TformBase : public QMainWindow {
    Q_OBJECT
public:
    explicit TformBase(QWidget *parent = nullptr);
    ~TformBase() override;

    // Open flag: 1 while the window is open, 0 when closed.
    int Tag = 0;
    // Result of a modal showing; setting it through SetModalResult closes
    // a modal form.
    int ModalResult = 0;
    void SetModalResult(int result);
    bool IsModal() const { return modal_; }

    // The platform window of this form.
    tvx_hwnd Handle() const { return handle_; }

    void SetFormStyle(int style);
    int FormStyle() const { return style_; }

    // Makes the form a window owned by owner, before it is shown: it stays
    // above owner whatever is clicked there (on X11 a transient for it) and
    // goes when owner is destroyed; its flags and style stay as they were.
    void SetOwner(TformBase *owner);

    // Caption in Shift-JIS.
    void SetCaption(const char *text);
    std::string Caption() const;

    // Geometry as the forms state it: left and top are the frame's (its
    // title bar included, under a window manager), width and height the
    // client area's. The frame is kept whole in the room below the main bar
    // (OnScreen), once its size is known. A form that asks no place opens
    // where the window manager puts it, moved into that room once framed.
    void SetBounds(int left, int top, int width, int height);
    void SetTop(int top);
    void SetLeft(int left);
    // Where a frame of that size asked at `at` goes: moved left and up just
    // enough to lie whole in the room of the screen under `at` (or the
    // nearest one), and not above or left of it: the room is the available
    // area below the main bar, or the whole area where that cannot hold the
    // frame (RoomBelowBar).
    QPoint OnScreen(const QPoint &at, const QSize &frame) const;
    // True from the opening until the window system's late reports of it
    // are over (the frame wait): the size the form asks meanwhile is kept
    // against an older one the window system reports late.
    bool Opening() const { return opening_size_; }
    // True for a short while after the program moved or resized the
    // window: what the window system reports meanwhile (its own
    // corrections among it) is the program's doing, not the user's.
    bool Settling() const;

    // Shows the form modally (through the dialog service); its ModalResult.
    int ShowModal();
    // fn at once; while the form is being shown (its opening's handlers run
    // inside show(), before the window system has the window), once show()
    // has handed the window over: a box raised before that keeps the new
    // window from the window system for as long as it is open, and the
    // opening's place is lost meanwhile.
    void WhenShown(std::function<void()> fn);

    // Before the form closes, by its own FormClose or with others (a
    // CloseRound): true when closing loses nothing the user made (nothing
    // changed, saved, or the changes given up). A form that holds changes
    // asks here (AskToSave) and closes only on true.
    virtual bool CloseQuery() { return true; }

    // True while a handler of this form waits in a box, a modal form or a
    // wait (it holds a BusyGuard).
    bool IsBusy() const { return busy_ > 0; }
    // True while the form's save question is open (a BusyGuard made for
    // it lives): until it is answered the form is neither closed nor asked
    // again from elsewhere.
    bool QuestionOpen() const { return question_ > 0; }
    class BusyGuard {
    public:
        // question: for the form's save question.
        explicit BusyGuard(TformBase *form, bool question = false);
        ~BusyGuard();
        BusyGuard(const BusyGuard &) = delete;
        BusyGuard &operator=(const BusyGuard &) = delete;

    private:
        QPointer<TformBase> form_;
        bool question_;
    };

signals:
    // The form has closed (its close was accepted).
    void Closed();

protected:
    virtual void FormCreate() {}
    // Once per opening (see above).
    virtual void FormOpen() {}
    // Once per activation by the user (see above).
    virtual void FormActivate() {}
    virtual void FormClose(TCloseAction &Action) { (void)Action; }
    virtual void FormResize() {}
    // Once the window has settled after the program's last move or resize.
    virtual void FormSettled() {}
    // Messages sent to Handle(); runs on the main thread. Unhandled: 0.
    virtual tvx_lresult WndProc(uint32_t message, tvx_wparam wParam, tvx_lparam lParam);
    // The numbers WndProc handles; sends of others return 0 without waking
    // the main thread. Empty: every number reaches WndProc.
    virtual std::vector<uint32_t> HandledMessages() const { return {}; }

    // Open-time registration: when Tag is not 1, sets it, enters the form
    // into the window list and returns true.
    bool OpenOnce();
    // Close-time part: Tag 0, the form leaves the window list.
    void ClosedNow();

    void setVisible(bool visible) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    template <class T, class... A>
    friend T *MakeForm(A &&...args);
    template <class T>
    friend T *CreateForm(T *&ref);
    friend int RunModalForm(TformBase *form);
    friend class OwnDialogScope;
    // Makes the platform window, applies the form style, runs FormCreate.
    void create();
    void placeFrame();
    // The client size that lets the frame lie whole in the room of the
    // screen at `at` (below the main bar where it is shown there).
    QSize fittedSize(const QPoint &at, const QSize &client) const;
    // The program moves or resizes the window now.
    void notePut();
    // A place is asked (or the frame is to be kept in the room) and not
    // put yet.
    bool placeAsked() const;
    void forgetPlace();
    bool keepAskedSize(QResizeEvent *event);
    static const int kNoPlace = -100000;
    int want_left_ = kNoPlace, want_top_ = kNoPlace;
    bool into_room_ = false;
    bool fit_size_ = false;
    QTimer *settle_timer_ = nullptr;
    bool opening_size_ = false;
    QSize asked_size_;
    bool size_asked_again_ = false;
    bool frame_wait_over_ = false;
    tvx_hwnd handle_ = nullptr;
    int style_ = fsNormal;
    bool modal_ = false;
    bool created_ = false;
    bool opened_ = false;
    // The activation that belongs to the opening has not come yet.
    bool opening_activation_ = false;
    int busy_ = 0;
    int question_ = 0;
    int own_dialogs_ = 0;
    int showing_ = 0;
    std::vector<std::function<void()>> when_shown_;
};

// Forms about to close together: a run panel's test windows, the
// program's windows at its end. Each is asked in turn (CloseQuery); while
// the round lives, a form that agreed closes without a second question.
class CloseRound {
public:
    CloseRound();
    ~CloseRound();
    CloseRound(const CloseRound &) = delete;
    CloseRound &operator=(const CloseRound &) = delete;

    // True when every form agreed. False at the first that refuses, or
    // whose save question is open elsewhere: the agreements of this call
    // are withdrawn, so nothing is closed and the forms asked before are
    // asked again next time.
    bool Ask(const std::vector<TformBase *> &forms);
    // True while a round holds the agreement of window.
    static bool Agreed(const QWidget *window);

private:
    std::vector<QPointer<TformBase>> agreed_;
};

// For the dialog service: while it lives, a box, dialog or modal form of
// owner is open; the owner's activation that its closing brings is none.
class OwnDialogScope {
public:
    explicit OwnDialogScope(QWidget *owner);
    ~OwnDialogScope();
    OwnDialogScope(const OwnDialogScope &) = delete;
    OwnDialogScope &operator=(const OwnDialogScope &) = delete;

private:
    class QPointerHolder;
    QPointerHolder *owner_;
};

// Makes a form of class T: the one way a form comes to exist.
template <class T, class... A>
T *MakeForm(A &&...args) {
    T *form = new T(std::forward<A>(args)...);
    form->create();
    return form;
}

// Makes a form of class T into its global reference.
// Makes a form of class T into its global reference (set before its
// FormCreate runs).
template <class T>
T *CreateForm(T *&ref) {
    ref = new T();
    ref->create();
    return ref;
}

// Frees a form made by CreateForm and clears its global reference, so a
// second free finds nothing.
template <class T>
void FreeForm(T *&ref) {
    delete ref;
    ref = nullptr;
}

#endif
