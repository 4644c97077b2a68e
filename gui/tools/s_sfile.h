// The file-name picker of the scenario test: the names already opened by
// the scenario, a typed or browsed name, or a string variable.
#ifndef S_SFILE_H
#define S_SFILE_H

#include "s_stepdlg.h"

#include <optional>
#include <string>
#include <vector>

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

// One opening of the file-name picker.
struct StepFilePick {
    int prj = 0;
    std::vector<std::string> names;  // listed once each, case aside
    std::string text;                // the step's parameter it opens with
    std::string filter = "all files(*.*)|*.*";
};
// Shows the picker modally: the confirmed name, nothing when cancelled.
std::optional<std::string> ChooseStepFile(const StepFilePick &pick);

#endif
