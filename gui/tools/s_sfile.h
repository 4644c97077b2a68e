// The file-name picker of the scenario test: the names already opened by
// the scenario, a typed or browsed name, or a string variable.
#ifndef S_SFILE_H
#define S_SFILE_H

#include "s_stepdlg.h"

#include <string>

class QListWidget;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TformSfile : public TformStepDialog {
    Q_OBJECT
public:
    TformSfile();

    int Project = 0;
    std::string Filter;

    QListWidget *lstFile;
    QLineEdit *edtFile;
    QPlainTextEdit *Memo1;
    QPushButton *btnRef, *btnVar;

    void Clear();
    // Adds a name unless the list holds it (compared without regard to case).
    void AddFileName(const std::string &name);
    void SetParam(const std::string &text, const std::string &filter, int project);
    // The current text: the confirmed name, or the text set.
    std::string GetResult() const { return current_; }

    void lstFileClick();
    void btnOKClick();
    void btnRefClick();
    void btnVarClick();

protected:
    void FormOpen() override;

private:
    std::string current_;
};

extern TformSfile *formSfile;

#endif
