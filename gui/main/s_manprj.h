// The wizard's names dialog for a user-made project: project and program
// file names.
#ifndef S_MANPRJ_H
#define S_MANPRJ_H

#include "formbase.h"

#include <string>

class QLineEdit;
class QPushButton;

class TformManPrj : public TformBase {
    Q_OBJECT
public:
    TformManPrj();

    QLineEdit *EDT_prj, *EDT_main;
    QPushButton *BTN_ref, *BTN_ok, *BTN_cancel;

    std::string PrjName, Filter, Folder, ProgName;
    int Result = -1;

    void SetParam(const std::string &project, const std::string &filter, const std::string &folder,
                  const std::string &program);
    // Nonzero when the dialog was not confirmed; else 0 with the names
    // (".prj" and ".pro" as extensions) and the folder.
    int GetResult(std::string &project, std::string &folder, std::string &program) const;
    void BTN_okClick();
    void BTN_refClick();
    void BTN_cancelClick();

protected:
    void FormActivate() override;
    void FormClose(TCloseAction &Action) override;
    void keyPressEvent(QKeyEvent *event) override;
};

extern TformManPrj *formManPrj;

// The save dialog of the wizard's "参照": the chosen file's name without
// its folder; false when cancelled.
bool BrowseProjectName(QWidget *parent, const std::string &filter, const std::string &folder, std::string &name);

#endif
