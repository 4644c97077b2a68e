// The run panel's save dialogs: a project file and a message file
// (TformSavePrj, here) or a message file only (TformSaveMsg, s_savmsg).
// One family: TformSaveFiles holds the behaviour, a SaveFilesKind row the
// differences. The caller sets the names, shows the dialog modally and,
// when Result is 0, reads the names as typed.
#ifndef S_SAVPRJ_H
#define S_SAVPRJ_H

#include "formbase.h"

#include <string>

class QLineEdit;
class QPushButton;

struct SaveFilesKind {
    const char *caption;
    const char *lines[2];     // the explanation above the edit boxes
    bool project;             // Edit1 for the project file
    const char *ref2_caption; // the message file's browse button
    const char *msg_filter;
    bool registers;           // in TformInfo's window list while open
};

class TformSaveFiles : public TformBase {
    Q_OBJECT
public:
    explicit TformSaveFiles(const SaveFilesKind &kind);

    QLineEdit *Edit1 = nullptr, *Edit2;
    QPushButton *BTN_ok, *BTN_cancel, *BTN_ref1 = nullptr, *BTN_ref2;

    std::string PrjFile;
    std::string MsgFile;
    int Result = -1;

    void BTN_okClick();
    void BTN_cancelClick();
    void BTN_ref1Click();
    void BTN_ref2Click();

protected:
    void FormOpen() override;
    void FormClose(TCloseAction &Action) override;

private:
    void browse(QLineEdit *edit, const char *filter, const char *ext);
    const SaveFilesKind &kind_;
};

class TformSavePrj : public TformSaveFiles {
    Q_OBJECT
public:
    TformSavePrj();
};

extern TformSavePrj *formSavePrj;

#endif
