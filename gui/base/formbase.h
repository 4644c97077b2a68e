// The base of every form of the program. It carries the form conventions
// once: the open flag (Tag), the form style (stay on top or normal), the
// top edge below the main window, registration in TformInfo, a platform
// window handle whose messages reach WndProc on the main thread, and the
// handler names of the forms (FormCreate, FormActivate, FormClose,
// FormResize, WndProc) mapped from Qt's events.
//
// A form builds its UI in code in its constructor and is created with
// CreateForm, which applies the current form style and runs FormCreate:
//
//   class TformNote : public TformBase {
//   public:
//       TformNote() { /* widgets */ }
//   protected:
//       void FormActivate() override { if (OpenOnce()) { /* first show */ } }
//       void FormClose(TCloseAction &) override { ClosedNow(); }
//   };
//   TformNote *formNote;
//   CreateForm(formNote);
#ifndef TVX_GUI_FORMBASE_H
#define TVX_GUI_FORMBASE_H

#include "tvxtypes.h"

#include <QMainWindow>
#include <string>
#include <vector>

enum TCloseAction { caNone, caHide, caFree };

// Form styles of GetFormStyleSetting.
const int fsNormal = 0;
const int fsStayOnTop = 3;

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

    // The platform window of this form (made when the form is created).
    tvx_hwnd Handle() const { return handle_; }

    void SetFormStyle(int style);
    int FormStyle() const { return style_; }

    // Caption in Shift-JIS.
    void SetCaption(const char *text);
    std::string Caption() const;

    // Geometry of the frame, as the forms state it.
    void SetBounds(int left, int top, int width, int height);
    void SetTop(int top);
    void SetLeft(int left);

    // Shows the form modally (through the dialog service); its ModalResult.
    int ShowModal();

    // Runs the creation part: form style, platform window, FormCreate.
    void DoCreate();

signals:
    // The form has closed (its close was accepted).
    void Closed();

protected:
    virtual void FormCreate() {}
    // Every activation; the open-time part guards itself with OpenOnce().
    virtual void FormActivate() {}
    virtual void FormClose(TCloseAction &Action) { (void)Action; }
    virtual void FormResize() {}
    // Messages sent to Handle(); runs on the main thread. Unhandled: 0.
    virtual tvx_lresult WndProc(uint32_t message, tvx_wparam wParam, tvx_lparam lParam);
    // The numbers WndProc handles; sends of others return 0 without waking
    // the main thread. Empty: every number reaches WndProc.
    virtual std::vector<uint32_t> HandledMessages() const { return {}; }

    // Open-time part of an activation: when Tag is not 1, sets it, adds the
    // form to TformInfo's window list and returns true.
    bool OpenOnce();
    // Close-time part: Tag 0, the form leaves TformInfo's window list.
    void ClosedNow();

    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    friend int RunModalForm(TformBase *form);
    tvx_hwnd handle_ = nullptr;
    int style_ = fsNormal;
    bool modal_ = false;
    bool created_ = false;
};

// Creates a form of class T into its global reference.
template <class T>
T *CreateForm(T *&ref) {
    ref = new T();
    ref->DoCreate();
    return ref;
}

#endif
