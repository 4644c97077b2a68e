// The label picker of the scenario test: a list of labels and the
// current label.
#ifndef S_SLABEL_H
#define S_SLABEL_H

#include "s_stepdlg.h"

#include <optional>
#include <string>
#include <vector>

class QListWidget;
class QPushButton;

class TformSlabel : public TformStepDialog {
    Q_OBJECT
public:
    TformSlabel();

    QListWidget *lstLab;
    QPushButton *btnCancel;

    void Clear();
    void AddLabel(const std::string &text);
    void SetCurrent(const std::string &text);
    // The current text: the chosen label, or the text set when nothing
    // was chosen.
    std::string GetResult() const { return current_; }

    void btnOKClick();

protected:
    void FormOpen() override;

private:
    std::string current_;
};

extern TformSlabel *formSlabel;

// One opening of the label picker.
struct StepLabelPick {
    std::vector<std::string> labels;
    std::string current;  // selected when listed
};
// Shows the picker modally: the confirmed label (current when none was
// chosen), nothing when cancelled.
std::optional<std::string> ChooseStepLabel(const StepLabelPick &pick);

#endif
