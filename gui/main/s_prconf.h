// The project configuration window: where the project under edit (project
// id 8) gets its message file and program files, has its messages
// recompiled, is saved and is started in a new run panel. It owns the
// program editors of its project, one per program row. A program that did
// not load with the project keeps its row and its line in the saved
// project file; it gets an editor once its file loads. A run after changes
// follows only saves that went through.
#ifndef S_PRCONF_H
#define S_PRCONF_H

#include "formbase.h"

#include <functional>
#include <string>

class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;

// What the configuration window needs of a program editor.
class TformEditorBase : public TformBase {
    Q_OBJECT
public:
    using TformBase::TformBase;
    // Given before the editor is shown.
    int PrjId = -1;
    std::string PrjName;
    std::string ProgFileName;
    int PuNo = -1;
    // 1 while the program has unsaved changes.
    virtual int IsModified() const = 0;
    virtual void BTN_saveClick() = 0;
    // Moves the command grid to a line.
    virtual void GoToLine(int line) = 0;
};

class TformPrjConf : public TformBase {
    Q_OBJECT
public:
    static const int kPus = 64;
    static const int kEditors = 88;
    static const int kHelpContext = 42;

    TformPrjConf();

    // The project under edit; set by the opener before it shows the window.
    int PrjId = 8;
    int PrjSide = 0;
    int PrjMode = 0;
    std::string PrjName, PrjFileName, MsgFileName;
    std::string PuNames[kPus];
    std::string ProgFileNames[kPus];
    // PU number of each row of LB1, -1 for none; rows and PU numbers are
    // kept equal.
    int RowTable[kPus];
    // The open editor of each row; an editor that goes leaves the table.
    TformEditorBase *Editors[kEditors] = {};
    int Modified = 0;
    int CurrentPu = 0;
    // The search text of the program editors, one for all.
    std::string SearchText;

    // Makes the program editors and the message-file editor (set by their
    // units; without them the edit actions open nothing).
    std::function<TformEditorBase *(TformPrjConf *owner)> EditorFactory;
    std::function<TformBase *()> MsgEditorFactory;
    // Closes the command property window when it is open (set by its unit).
    std::function<void()> PropWindowCloser;

    // Components.
    QGroupBox *GB_prj, *GB_msg, *GB_prog, *GB_pu;
    QLineEdit *EDT_prj, *EDT_msg;
    QListWidget *LB1, *LB3;
    QPushButton *BTN_run, *BTN_close, *BTN_help, *BTN_save, *BTN_compile, *BTN_new_PU, *BTN_DelPU,
        *BTN_EditPU, *BTN_lib;

    // The opener: forgets the program list before it sets the fields.
    void ClearProgramList();
    // Takes the main window's edited project (id 8) and shows the window.
    void ShowEditedProject();

    // Operations of the program editors.
    void UpdatePuList();
    void ForgetEditor(int pu);
    void RenameProgramFile(const std::string &old_name, const std::string &new_name);
    void NotifyEditors(intptr_t value);
    // Asks the open editors in one round, then closes them; false when one
    // keeps its changes, and then none is closed (a change made while they
    // close is asked about with the rest).
    bool CloseEditors();
    int AnyEditorModified();
    void SaveModifiedEditors();
    int GetCurrentPu() const { return CurrentPu; }
    void RunProject();

    // Handlers.
    void BTN_helpClick();
    void BTN_closeClick();
    void BTN_compileClick();
    // True when the project file was written.
    bool BTN_saveClick();
    void BTN_runClick();
    void BTN_new_PUClick();
    void BTN_libClick();
    void BTN_DelPUClick();
    void BTN_EditPUClick();
    void LB1DblClick() { BTN_EditPUClick(); }
    void LB3DblClick();
    void EDT_msgDblClick();
    void BTN_addPUClick() { Modified = 1; }

    // The program list: names relative to the project file's folder.
    void RefreshProgramList();
    int RowCount() const;

    // Every activation; public so that an activation from another window
    // can be given where no window system gives it.
    void FormActivate() override;
    // A changed project asks whether to save it: Yes saves as 保存 does.
    bool CloseQuery() override;

protected:
    void FormCreate() override;
    void FormClose(TCloseAction &Action) override;
    void FormResize() override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool checkAndLoad(const std::string &file);
    void addProgram(const std::string &file);
    // The program file of a row, absolute.
    std::string rowFile(int row) const;
    void selectRow(int row);

    int saved_log_left_ = 0, saved_log_top_ = 0, saved_log_height_ = 0;
    int form_width_ = 0, form_height_ = 0;  // the size recorded at creation
};

extern TformPrjConf *formPrjConf;

#endif
