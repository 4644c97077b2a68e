/*
 * Holds the first step of the new-project wizard: a two-choice radio group whose index (0
 * automatic, 1 user-made), or -1, ends in Result. Also holds AskNewProjectNames, which runs the
 * manual or the automatic project dialog modally. That routine copies the dialog's answers into a
 * TNewProjectNames and returns false when either dialog is missing or declines.
 */
#include "s_selmet.h"

#include "builders.h"
#include "dialogs.h"
#include "radiogroup.h"
#include "s_autprj.h"
#include "s_main.h"
#include "s_manprj.h"
#include "sjis.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TformSelMethod *formSelMethod = nullptr;

TformSelMethod::TformSelMethod() {
    // Gives a title bar and a minimize button but no close button, and a fixed size on Windows.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    SetCaption("ﾌﾟﾛｼﾞｪｸﾄ生成");
    QWidget *body = new QWidget(this);
    QVBoxLayout *v = new QVBoxLayout(body);
    v->addWidget(new QLabel(FromSjis("ﾌﾟﾛｼﾞｪｸﾄ生成方法を選択してください。"), body));
    RadioGroup1 = new TRadioGroup("", {"自動生成 ：ﾒｯｾｰｼﾞﾌｧｲﾙから通信できるﾌﾟﾛｼﾞｪｸﾄを自動生成する。",
                                       "ﾕｰｻﾞ生成 ：自分でﾌﾟﾛｸﾞﾗﾐﾝｸﾞするためのﾌﾟﾛｼﾞｪｸﾄを生成する。"},
                                  body);
    v->addWidget(RadioGroup1);
    AddButtonRow(v, body, {{&BTN_ok, "確定"}, {&BTN_cancel, "ｷｬﾝｾﾙ"}});
    setCentralWidget(body);
    connect(BTN_ok, &QPushButton::clicked, this, &TformSelMethod::BTN_okClick);
    connect(BTN_cancel, &QPushButton::clicked, this, &TformSelMethod::BTN_cancelClick);
}

void TformSelMethod::FormActivate() {
    if (!OpenOnce())
        return;
    // Each opening starts on the first choice, with Result at -1 until OK.
    RadioGroup1->SetItemIndex(0);
    Result = -1;
}

void TformSelMethod::FormClose(TCloseAction &) { ClosedNow(); }

void TformSelMethod::BTN_okClick() {
    Result = RadioGroup1->ItemIndex();
    SetModalResult(mrOk);
    if (!IsModal())
        close();
}

void TformSelMethod::BTN_cancelClick() {
    Result = -1;
    SetModalResult(mrCancel);
    if (!IsModal())
        close();
}

bool AskNewProjectNames(int kind, TNewProjectNames &names) {
    // The folder is names.Folder, else the main window's dialog folder, else empty.
    std::string folder = !names.Folder.empty() ? names.Folder : formMain ? formMain->DialogDir : std::string();
    std::string project, main_prog, recv_prog;
    if (kind == 1) {
        if (!formManPrj)
            return false;
        formManPrj->SetParam("", "Project name(*.prj)|*.PRJ", folder, "");
        formManPrj->ShowModal();
        // On a nonzero result, names is left untouched.
        if (formManPrj->GetResult(project, folder, main_prog) != 0)
            return false;
    } else {
        if (!formAutoPrj)
            return false;
        // The proposed names go in. The report, channel, side and channel-number answers come back
        // straight into names' own fields.
        formAutoPrj->SetParam(names.Project, "Project name(*.prj)|*.prj", names.RecvProg, names.MainProg,
                              names.ReportName, names.ChannelQuery, names.ReportWrite, names.Target, folder);
        formAutoPrj->ShowModal();
        int result = formAutoPrj->GetResult(project, folder, names.ReportName, names.ChannelQuery,
                                            names.ReportWrite, names.Target, names.Side, names.Channel,
                                            recv_prog, main_prog);
        // Only 0 and 1 count as success, and that value is kept in RunNow.
        if (result != 0 && result != 1)
            return false;
        names.RunNow = result;
        names.RecvProg = recv_prog;
    }
    // Both kinds end here. The folder the dialogs return stays local.
    names.Project = project;
    names.MainProg = main_prog;
    return true;
}
