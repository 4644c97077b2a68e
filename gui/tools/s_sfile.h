// The file-name picker of the scenario test: the names already opened by
// the scenario, a typed or browsed name, or a string variable.
#ifndef S_SFILE_H
#define S_SFILE_H

#include "formbase.h"

#include <string>

class QListWidget;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TformSfile : public TformBase {
    Q_OBJECT
public:
    TformSfile();

    int Project = 0;
    std::string Filter;

    QListWidget *lstFile;
    QLineEdit *edtFile;
    QPlainTextEdit *Memo1;
    QPushButton *btnOK, *btnCancel, *btnRef, *btnVar;

    void Clear();
    // Adds a name unless the list holds it (compared without regard to case).
    void AddFileName(const std::string &name);
    void SetParam(const std::string &text, const std::string &filter, int project);
    // The current text: the confirmed name, or the text set.
    std::string GetResult() const { return current_; }

    void lstFileClick();
    void btnOKClick();
    void btnCancelClick();
    void btnRefClick();
    void btnVarClick();

protected:
    void FormOpen() override;
    void FormClose(TCloseAction &Action) override;

private:
    std::string current_;
};

extern TformSfile *formSfile;

#endif
