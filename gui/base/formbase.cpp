#include "formbase.h"

#include "dialogs.h"
#include "s_info.h"
#include "s_lib.h"
#include "sjis.h"
#include "tvxplat.h"

#include <QCloseEvent>
#include <QEvent>
#include <QPointer>

TformBase::TformBase(QWidget *parent) : QMainWindow(parent) {
    setAttribute(Qt::WA_QuitOnClose, false);
}

TformBase::~TformBase() {
    if (handle_)
        plat_window_destroy(handle_);
    if (formInfo)
        formInfo->Forget(this);
}

void TformBase::DoCreate() {
    if (created_)
        return;
    created_ = true;
    QPointer<TformBase> self(this);
    handle_ = plat_window_create(
        [self](uint32_t message, tvx_wparam wp, tvx_lparam lp) -> tvx_lresult {
            return self ? self->WndProc(message, wp, lp) : 0;
        },
        HandledMessages());
    SetFormStyle(GetFormStyleSetting());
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
    bool top = style == fsStayOnTop;
    if (bool(windowFlags() & Qt::WindowStaysOnTopHint) == top)
        return;
    bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, top);
    if (shown)
        show();  // changing the flags hides a window
}

void TformBase::SetCaption(const char *text) { setWindowTitle(FromSjis(text)); }

std::string TformBase::Caption() const { return ToSjis(windowTitle()); }

void TformBase::SetBounds(int left, int top, int width, int height) {
    move(left, top);
    resize(width, height);
}

void TformBase::SetTop(int top) { move(x(), top); }

void TformBase::SetLeft(int left) { move(left, y()); }

int TformBase::ShowModal() { return RunModalForm(this); }

bool TformBase::OpenOnce() {
    if (Tag == 1)
        return false;
    Tag = 1;
    if (formInfo)
        formInfo->AddWindow(this);
    return true;
}

void TformBase::ClosedNow() {
    Tag = 0;
    if (formInfo)
        formInfo->RemoveWindow(this);
}

void TformBase::closeEvent(QCloseEvent *event) {
    TCloseAction action = caHide;
    FormClose(action);
    if (action == caNone) {
        event->ignore();
        return;
    }
    event->accept();
    emit Closed();
    if (action == caFree)
        deleteLater();
}

void TformBase::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    // The open-time part runs on showing even where the window system does
    // not activate the window (offscreen, no window manager).
    if (Tag != 1 && !event->spontaneous())
        FormActivate();
}

void TformBase::resizeEvent(QResizeEvent *event) {
    QMainWindow::resizeEvent(event);
    FormResize();
}

bool TformBase::event(QEvent *event) {
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return QMainWindow::event(event);
}
