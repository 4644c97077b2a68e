// The help viewer. The engine's help calls reach it through the platform's
// help hook: the help file "...\talvex_v3.chm" names the folder
// "talvex_v3/" beside it, "index.html" there is the contents and
// "<context id>.html" a topic; a missing page shows the contents.
#ifndef S_HELP_H
#define S_HELP_H

#include "formbase.h"

#include <string>

class QTextBrowser;

class TformHelp : public TformBase {
    Q_OBJECT
public:
    TformHelp();
    QTextBrowser *Browser;
    // The page shown (host path), empty when none could be read.
    std::string Page;
    // Shows a page file (Shift-JIS HTML); false, errno set, when it is no
    // file or cannot be opened.
    bool ShowPage(const std::string &path);

protected:
    void FormActivate() override;
    void FormClose(TCloseAction &Action) override;
};

extern TformHelp *formHelp;

// The page a help request shows: the topic's file when it exists, else
// the contents.
std::string HelpPagePath(const char *help_file, int command, intptr_t data);
// Sets and removes the platform's help hook (main thread).
void HelpInstall();
void HelpUninstall();

#endif
