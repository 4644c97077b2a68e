// The bridge between the platform layer's windows and Qt's event loop.
// A library thread's send to a window owned by the main thread wakes the
// Qt loop, which runs the handler on the main thread while the sender
// blocks. The main thread keeps serving such sends while it waits itself:
// in modal boxes (nested Qt loops) and in WaitServing.
//
// Re-entry: a box, a modal form or WaitServing serves pending sends and
// fires timers, so a form's WndProc and timer handlers can run inside that
// form's own handler. Leave your state whole before a box, a modal form or
// a wait; hold a TformBase::BusyGuard across it, and let timer handlers
// that must not run then check IsBusy() (formbase.h).
#ifndef TVX_GUI_BRIDGE_H
#define TVX_GUI_BRIDGE_H

#include <functional>

// Installs the wake hook for the calling (main) thread and the beep hook.
// Call once, after the QApplication exists.
void BridgeInstall();
// Removes the hooks (before the QApplication goes).
void BridgeUninstall();
// True on the thread that installed the bridge.
bool BridgeOnMainThread();
// True while the bridge is installed.
bool BridgeInstalled();
// Runs fn on the main thread and returns when it has run; from the main
// thread it runs at once. Safe while the main thread waits in the platform
// layer (mutexes, sends), since it travels as a platform send.
void BridgeRunOnMain(const std::function<void()> &fn);
// Waits ms milliseconds on the main thread, serving sends and Qt events
// (user input excluded) meanwhile: the polling waits of start-up and shutdown.
void WaitServing(int ms);

#endif
