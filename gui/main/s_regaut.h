// The auto-start registration window: up to 20 project files, each set ON or
// OFF, kept in the core and in "autoprj.prl" in the home folder, written
// after each change (a write that fails says so in a box, and the list is
// read back from the file); starts the selected project or every project
// set ON, each in a run panel. Registered paths are stored relative to the
// home folder.
#ifndef S_REGAUT_H
#define S_REGAUT_H

#include "formbase.h"

#include <string>

class QPushButton;
class QTableWidget;

class TformRegAuto : public TformBase {
    Q_OBJECT
public:
    static const int kGridRows = 21;

    TformRegAuto();

    // 1: opened to run registered projects, 0: to register them.
    int Mode = 1;

    // Components.
    QTableWidget *SG1;
    QPushButton *BTN_reg, *BTN_del, *BTN_auto, *BTN_exec, *BTN_allrun, *BTN_edit, *BTN_cancel, *BTN_help;

    void Fill(int row);
    void BTN_regClick();
    void BTN_delClick();
    void BTN_autoClick();
    void SG1DblClick();
    void BTN_execClick();
    void BTN_allrunClick();
    void BTN_editClick();
    void BTN_cancelClick();
    void BTN_helpClick();
    // Opens a run panel for a registered project file (relative to the
    // home folder) and runs it; -1 when no project id or panel is free.
    int RunRegisteredProject(const std::string &file);

protected:
    void FormCreate() override;
    void FormActivate() override;
    void FormClose(TCloseAction &Action) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void applyEditRule();
    // Writes "autoprj.prl" (SaveListFile); false when it failed.
    bool save();
    int margin_ = 0;
};

extern TformRegAuto *formRegAuto;

#endif
