/*
 * Carries platform-layer sends into the Qt main thread. BridgeInstall creates a SendServer and
 * registers a wake hook that posts at most one serve event at a time; handling that event runs
 * plat_serve_sends. A private bridge window answers kRunOnMain by calling the std::function whose
 * address arrives in wparam, and that is how BridgeRunOnMain and the beep hook run code on the
 * main thread. BridgeUninstall removes the hooks, destroys the window and serves what is left
 * before the server is deleted.
 */
#include "bridge.h"

#include "tvxplat.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <atomic>

namespace {

const QEvent::Type kServeEvent = QEvent::Type(QEvent::User + 1);
const uint32_t kRunOnMain = 0x7F01;  // private number of the bridge's own window

// Lives on the main thread; each posted event serves the queued sends.
class SendServer : public QObject {
public:
    // Merges wakes, so any number of them between two servings posts a single event.
    std::atomic<bool> pending{false};

    bool event(QEvent *e) override {
        if (e->type() != kServeEvent)
            return QObject::event(e);
        // Cleared before serving, so a wake that arrives during plat_serve_sends posts a new event
        // instead of being lost.
        pending.store(false);
        plat_serve_sends();
        return true;
    }

    void wake() {
        if (!pending.exchange(true))
            QCoreApplication::postEvent(this, new QEvent(kServeEvent));
    }
};

SendServer *g_server = nullptr;
tvx_thid g_main_thread = 0;
tvx_hwnd g_bridge_window = nullptr;

}  // namespace

void BridgeInstall() {
    if (g_server)
        return;
    g_server = new SendServer;
    g_main_thread = plat_thread_id();
    SendServer *server = g_server;
    plat_set_wake_hook(g_main_thread, [server] { server->wake(); });
    g_bridge_window = plat_window_create([](uint32_t message, tvx_wparam wp, tvx_lparam) -> tvx_lresult {
        if (message != kRunOnMain)
            return 0;
        (*reinterpret_cast<const std::function<void()> *>(wp))();
        return 1;
    }, {kRunOnMain});
    plat_set_beep_hook([](int, int duration_ms) {
        BridgeRunOnMain([] { QApplication::beep(); });
        // The sleep runs on the beeping thread after the beep has been carried to the main thread,
        // so only the caller waits out the duration.
        plat_sleep(duration_ms);
    });
    // Sends may already be waiting.
    server->wake();
}

void BridgeUninstall() {
    if (!g_server)
        return;
    plat_set_beep_hook(nullptr);
    plat_set_wake_hook(g_main_thread, nullptr);
    plat_window_destroy(g_bridge_window);
    g_bridge_window = nullptr;
    // Runs after the wake hook is gone, so sends still queued are served once while no new serve
    // event can be posted to the server being deleted.
    plat_serve_sends();
    delete g_server;
    g_server = nullptr;
}

bool BridgeInstalled() { return g_bridge_window != nullptr; }

// False for every thread before install, since g_main_thread is still 0.
bool BridgeOnMainThread() { return g_main_thread != 0 && plat_thread_id() == g_main_thread; }

void BridgeRunOnMain(const std::function<void()> &fn) {
    if (BridgeOnMainThread()) {
        fn();
        return;
    }
    if (g_bridge_window)  // no bridge: nothing may touch the GUI from here
        plat_send(g_bridge_window, kRunOnMain, reinterpret_cast<tvx_wparam>(&fn), 0);
}

// Always does at least one pass. Each pass serves sends, processes Qt events for up to 5 ms and
// sleeps 1 ms, so the wait can run past ms by about one pass.
void WaitServing(int ms) {
    QElapsedTimer t;
    t.start();
    for (;;) {
        plat_serve_sends();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 5);
        if (t.elapsed() >= ms)
            break;
        QThread::msleep(1);
    }
}
