// The windows of a started program (PanelHome::Start), opened one after
// the other as a user opens them: each is handed to a look while it is
// open, then closed. The layout test looks at their texts, the places test
// at their frames.
#ifndef GUI_WINDOW_TOUR_H
#define GUI_WINDOW_TOUR_H

#include "panel_fixture.h"
#include "S_10Key.h"
#include "S_ANKey.h"
#include "s_autprj.h"
#include "s_cghsms.h"
#include "s_cgsecs.h"
#include "s_chparam.h"
#include "s_check.h"
#include "s_commen.h"
#include "s_comsta.h"
#include "s_editor.h"
#include "s_help.h"
#include "s_hist.h"
#include "s_log.h"
#include "s_log2msg.h"
#include "s_manprj.h"
#include "s_mchsel.h"
#include "s_MEdit.h"
#include "s_regaut.h"
#include "s_reglib.h"
#include "s_report.h"
#include "s_select.h"
#include "s_sellib.h"
#include "s_selmet.h"
#include "s_selpro.h"
#include "s_svdir.h"
#include "s_vedit.h"
#include "tvxexec.h"

#include <QApplication>
#include <QDir>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace guitest {

// The first open window of class T.
template <class T>
T *OpenWindow() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (T *t = dynamic_cast<T *>(w))
            if (t->isVisible())
                return t;
    return nullptr;
}

// A request of kind 2 or 3 with its item texts and answer cells, as a
// program unit fills it; the answer goes to a thread that never reads it.
struct Request {
    ui_request r{};
    std::vector<const char *> items;
    int32_t cells[8] = {};

    Request(const char *prompt, std::vector<const char *> texts) : items(std::move(texts)) {
        r.w[4] = (intptr_t)prompt;
        r.w[5] = (intptr_t)items.size();
        r.w[6] = (intptr_t)items.data();
        r.w[7] = (intptr_t)cells;
    }
};

class WindowTour {
public:
    using Look = std::function<void(QWidget *, const std::string &)>;

    WindowTour(DialogScript &script, PanelHome &env, Look look) : script_(script), env_(env), look_(std::move(look)) {}

    // The names of the modal forms that never came.
    std::vector<std::string> Missing;

    // A modal form that open shows: looked at, then closed unanswered.
    void Modal(const std::string &name, const std::function<void()> &open) {
        // Shared: an answer left unused when the form never came may run later.
        auto seen = std::make_shared<bool>(false);
        Look look = look_;
        script_.Form([look, name, seen](TformBase *f) {
            look(f, name);
            *seen = true;
            f->close();
        });
        open();
        if (!*seen)
            Missing.push_back(name);
    }

    // The log window and the windows and dialogs of the bar's menus and
    // the easy menu (the channel parameter dialogs of channels 1 and 3 at
    // the screen's corner).
    void MainWindows() {
        auto modal = [this](const std::string &name, const std::function<void()> &open) { Modal(name, open); };
        look_(formLog, "log");
        modal("easymenu", [] { formMain->BTN_menuClick(); });
        formMain->RunEasyMenuChoice(2);
        look_(formRegAuto, "regprj-easymenu");
        formRegAuto->close();
        formMain->menuStatClick();
        look_(formCommState, "commstate");
        formCommState->close();
        modal("conf", [] { formMain->B1Click(); });
        modal("chsel", [] { formMain->menuSettingClick(); });
        modal("sethsms", [] { ShowChannelParams(1, 3, QPoint(0, 0)); });
        modal("setsecs", [] { ShowChannelParams(3, 0, QPoint(0, 0)); });
        modal("selprot", [] { formSelProt->ShowModal(); });
        formChgHSMS->Channel = 2;
        modal("chghsms", [] { formChgHSMS->ShowModal(); });
        formChgSECS->Channel = 2;
        modal("chgsecs", [] { formChgSECS->ShowModal(); });

        // History picker with a long entry, the new-project dialogs.
        formHist->Entries[0] = env_.home->File("a/project.prj");
        formHist->Entries[1] = env_.home->File("b/project.prj");
        formHist->Count = 2;
        modal("hist", [] { formHist->ShowModal(); });
        modal("selmethod", [] { formSelMethod->ShowModal(); });
        formManPrj->SetParam("p.prj", "Project file(*.prj)|*.prj", env_.home->Path(), "main.pro");
        modal("manprj", [] { formManPrj->ShowModal(); });
        formAutoPrj->SetParam("p.prj", "Project file(*.prj)|*.prj", "recv.pro", "main.pro", 1, 1, 1, 2,
                              env_.home->Path());
        modal("autoprj", [] { formAutoPrj->ShowModal(); });
        formSaveDir->Filter = "Project file(*.prj)|*.prj";
        formSaveDir->FileName = env_.home->File("p.prj");
        formSaveDir->Info1 = "ﾌﾟﾛｼﾞｪｸﾄﾌｧｲﾙ";
        formSaveDir->Info2 = "保存先";
        modal("savedir", [] { formSaveDir->ShowModal(); });
        modal("comment", [] { formLog->menu_AddNotesClick(); });

        // Registration lists, the library picker, the log converter.
        modal("reglib", [] { formMain->menuScClick(); });
        formMain->menuRegAutoClick();
        look_(formRegAuto, "regauto");
        formRegAuto->close();
        WaitServing(20);
        formMain->menuRegPrjClick();
        look_(formRegAuto, "regprj");
        formRegAuto->close();
        modal("sellib", [] { formSelLib->ShowModal(); });
        modal("log2msg", [] { formLog2Msg->ShowModal(); });
        modal("about", [] { formMain->menuVersionClick(); });

        // The help pages and a report file.
        QDir(QString::fromStdString(env_.home->Path())).mkpath("talvex_v3");
        WriteFile(env_.home->File("talvex_v3/index.html"), "<html><body>TALVEX</body></html>");
        formMain->menuHHelpClick();
        look_(formHelp, "help");
        if (formHelp)
            formHelp->close();
        std::string report = env_.home->File("a.rep");
        WriteFile(report, "S1F3 -1-> S (07.15 10:23:45)\r\n,L  : 2\r\n,U4 : SVID[4], 1001\r\n");
        script_.File(DialogRequest::OpenFile, report);
        formMain->menuReportClick();
        closeAfterLook<TformReport>("report");
    }

    // The bar's editors: a message file, the variables, a text file.
    void Editors() {
        const std::string msg = env_.home->File("m.msg");
        WriteFile(msg, Crlf(kPanelMessages));
        script_.File(DialogRequest::OpenFile, msg);
        formMain->menu_MsgEditClick();
        closeAfterLook<TformMEdit>("medit");
        formMain->menuVarEditClick();
        look_(formVEdit, "vedit");
        formVEdit->close();
        const std::string txt = env_.home->File("t.txt");
        WriteFile(txt, "text\r\n");
        script_.File(DialogRequest::OpenFile, txt);
        formMain->menuEditorClick();
        closeAfterLook<TformEditor>("editor");
    }

    // The operator dialogs the broker opens for a running program unit,
    // each on its request.
    void RequestDialogs() {
        Request select("送信するメッセージを選んでください",
                       {"S1F1 Are You There", "S1F13 Establish Communication", "S2F41 ﾎｽﾄｺﾏﾝﾄﾞ送信"});
        Request check("確認する項目", {"ﾛｰﾄﾞﾎﾟｰﾄ 1", "ﾛｰﾄﾞﾎﾟｰﾄ 2"});
        int32_t channel = 1;
        ui_request chsel{};
        chsel.w[4] = (intptr_t) "";
        chsel.w[5] = (intptr_t)&channel;
        ui_request keys{};
        char answer[UI_ANSWER_SIZE] = "12";
        keys.w[4] = (intptr_t) "ﾛｯﾄ番号";
        keys.w[7] = (intptr_t)answer;
        struct Dialog {
            const char *name;
            TformRequestDialog *form;
            ui_request *request;
        } dialogs[] = {
            {"select", MakeForm<TformSelect>(), &select.r},
            {"check", MakeForm<TformCheck>(), &check.r},
            {"mifchsel", MakeForm<TformMifChSel>(), &chsel},
            {"10key", MakeForm<Tform10Key>(), &keys},
            {"ankey", MakeForm<TformANKey>(), &keys},
        };
        for (Dialog &d : dialogs) {
            d.form->show();
            plat_send(d.form->Handle(), WM_DIALOG_REQ, (tvx_wparam)-1, (tvx_lparam)d.request);
            look_(d.form, d.name);
            d.form->close();
            WaitServing(20);
        }
    }

private:
    // The window of class T that the step before opened: looked at (null
    // when none came), then closed.
    template <class T>
    void closeAfterLook(const std::string &name) {
        T *w = OpenWindow<T>();
        look_(w, name);
        if (w)
            w->close();
    }

    DialogScript &script_;
    PanelHome &env_;
    Look look_;
};

}  // namespace guitest

#endif
