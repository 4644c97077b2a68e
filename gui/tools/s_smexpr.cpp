#include "s_smexpr.h"

#include "dialogs.h"
#include "s_lib.h"
#include "s_msgdef.h"
#include "s_msgvar.h"
#include "sjis.h"
#include "tvxcore.h"

#include <cstdio>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TformSmsgexpr *formSmsgexpr = nullptr;

TformSmsgexpr::TformSmsgexpr() {
    LabVar->setText(FromSjis("Msg変数名"));
    LabExp->setText(FromSjis("SxFy"));
    btnVar->setText(FromSjis("Msg変数選択"));
    btnExp->setText(FromSjis("SxFx選択"));
    btnFile->hide();
    LabFile->hide();
}

void TformSmsgexpr::SetOperators(int side) {
    Side = side;
    Mode = 0;
    setOperatorList({" = ", " <> "}, 0);
}

void TformSmsgexpr::SetParam(int project, const std::string &text) {
    Project = project;
    VarText.clear();
    ExpText.clear();
    size_t at = text.find('=');
    if (at != std::string::npos) {
        VarText = text.substr(0, at);
        ExpText = text.substr(at + 1);
        selectOperator(" = ");
    } else if ((at = text.find("<>")) != std::string::npos) {
        VarText = text.substr(0, at);
        ExpText = text.substr(at + 2);
        selectOperator(" <> ");
    }
    EDTvar->setText(FromSjis(VarText));
    EDTexp->setText(FromSjis(ExpText));
}

void TformSmsgexpr::btnVarClick() {
    formMsgVar->SetParam(Project, TrimBlanks(ToSjis(EDTvar->text())).c_str());
    formMsgVar->ShowModal();
    char buf[256] = "";
    if (formMsgVar->GetResult(buf, sizeof buf) == 0)
        EDTvar->setText(FromSjis(buf));
}

void TformSmsgexpr::btnExpClick() {
    formMsgDef->SetSide(Side);
    formMsgDef->SetParam(Project, TrimBlanks(ToSjis(EDTexp->text())).c_str());
    formMsgDef->SetMode(0);
    formMsgDef->ShowModal();
    char name[256] = "";
    if (formMsgDef->GetResult(name, sizeof name) != 0)
        return;
    int st = 0, fn = 0;
    if (API_get_sxfy(Project, name, &st, &fn) < 0) {
        ShowMessage(" 受信ﾒｯｾｰｼﾞが見つかりません。");
        return;
    }
    char sxfy[32];
    snprintf(sxfy, sizeof sxfy, "S%dF%d", st, fn);
    EDTexp->setText(FromSjis(sxfy));
}
