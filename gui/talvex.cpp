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
#include "tvxplat.h"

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
    // The command line holds the host's names; the system's are Shift-JIS.
    // One Shift-JIS cannot hold keeps "?" and is not found.
    std::vector<std::string> args(argc > 0 ? argc : 1);
    for (int i = 0; i < argc; i++)
        plat_name_from_host(argv[i], &args[i]);
    std::string program = args.front();
    args.erase(args.begin());
    CreateApplicationForms(program, args);
    formMain->show();
    int rc = app.exec();
    DestroyApplicationForms();
    BridgeUninstall();
    return rc;
}
