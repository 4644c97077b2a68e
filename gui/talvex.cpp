// The main block of the program: creates the windows that live for the
// whole run, the main window first, and runs the message loop. It calls
// no library; the main window binds them together on its first activation.
// The editors' and the test tools' forms join the main block's through
// their registration.
#include "bridge.h"
#include "dialogs.h"
#include "s_editors.h"
#include "s_main.h"
#include "s_tools.h"

#include <QApplication>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const char *title = "TALVEX SECS/HSMSシミュレータ　V-3.0";
    SetApplicationTitle(title);
    // Qt's own dialogs speak the program's language.
    LoadQtJapanese();
    BridgeInstall();
    RegisterEditorForms();
    RegisterToolForms();
    // The command line as the host names it: start-up takes its names into
    // Shift-JIS, with a box for one that cannot be held.
    const std::string program = argc > 0 ? argv[0] : "";
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    CreateApplicationForms(program, args);
    formMain->show();
    int rc = app.exec();
    DestroyApplicationForms();
    BridgeUninstall();
    return rc;
}
