/*
 * Help pages are shown in a QTextBrowser whose link following is taken over: a relative link is
 * resolved against the folder of the current page and loaded through ShowPage. HelpInstall hooks
 * the platform's help calls, maps each to a page file with HelpPagePath and opens it on the main
 * thread, creating the form on first use; a page that cannot be read is only logged.
 */
#include "s_help.h"

#include "bridge.h"
#include "s_lib.h"
#include "sjis.h"
#include "tvxplat.h"

#include <QTextBrowser>
#include <QUrl>

#include <cerrno>

TformHelp *formHelp = nullptr;

TformHelp::TformHelp() {
    SetCaption("ﾍﾙﾌﾟ");
    Browser = new QTextBrowser(this);
    // The browser does not follow links itself, so the anchorClicked handler loads each as a
    // Shift-JIS file; absolute links and links clicked with no page shown do nothing.
    Browser->setOpenLinks(false);
    setCentralWidget(Browser);
    resize(640, 520);
    connect(Browser, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
        if (url.isRelative() && !Page.empty())
            ShowPage(JoinPath(FolderOf(Page), ToSjis(url.path())));
    });
}

bool TformHelp::ShowPage(const std::string &path) {
    FILE *f = plat_fopen_plain(path.c_str());
    if (!f)
        return false;
    std::string bytes;
    char buf[4096];
    size_t n;
    // The whole file is read in 4096-byte chunks; Page changes only after the file has opened.
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        bytes.append(buf, n);
    fclose(f);
    Page = ResolvedName(path);
    Browser->setHtml(FromSjis(bytes));
    return true;
}

void TformHelp::FormActivate() { OpenOnce(); }

void TformHelp::FormClose(TCloseAction &) { ClosedNow(); }

std::string HelpPagePath(const char *help_file, int command, intptr_t data) {
    std::string file = help_file ? help_file : "";
    std::string folder = FolderOf(file);
    std::string base = BaseNameOf(file);
    // A help file with no folder part looks in "./" plus its base name; a context request with
    // data 1200 tries "<dir>1200.html" before index.html.
    std::string dir = JoinPath(folder.empty() ? std::string(".") : folder, base) + "/";
    std::string contents = dir + "index.html";
    if (command == PLAT_HELP_CONTEXT) {
        std::string topic = dir + std::to_string((long long)data) + ".html";
        if (plat_file_exists(topic.c_str()))
            return topic;
    }
    return contents;
}

void HelpInstall() {
    plat_set_help_hook([](const char *file, int command, intptr_t data) {
        // Only the contents and context commands are handled; any other help command is ignored.
        if (command != PLAT_HELP_TOC && command != PLAT_HELP_CONTEXT)
            return;
        std::string page = HelpPagePath(file, command, data);
        BridgeRunOnMain([page] {
            if (!formHelp)
                CreateForm(formHelp);
            // errno is cleared so that a failing ShowPage leaves the open error. ENOENT and
            // ENOTDIR are logged as not found, other errors with their text.
            errno = 0;
            if (!formHelp->ShowPage(page)) {
                const int err = errno;
                const bool missing = err == ENOENT || err == ENOTDIR;
                WriteLogLine(("    !! help page " + page +
                              (missing ? " not found" : " can not be read : " + plat_errno_text(err))).c_str());
                return;
            }
            formHelp->show();
            formHelp->raise();
        });
    });
}

void HelpUninstall() {
    plat_set_help_hook(nullptr);
    // Clearing formHelp after deleting it lets a later request create a fresh form through
    // CreateForm.
    delete formHelp;
    formHelp = nullptr;
}
