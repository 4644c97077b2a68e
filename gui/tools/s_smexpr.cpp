#include "s_smexpr.h"

#include "dialogs.h"
#include "s_lib.h"
#include "sjis.h"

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

void TformSmsgexpr::btnVarClick() {}

void TformSmsgexpr::btnExpClick() {}
