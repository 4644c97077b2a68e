// The label picker of the scenario test: a list of labels and the
// current label.
#ifndef S_SLABEL_H
#define S_SLABEL_H

#include "formbase.h"

#include <string>

class QListWidget;
class QPushButton;

class TformSlabel : public TformBase {
    Q_OBJECT
public:
    TformSlabel();

    QListWidget *lstLab;
    QPushButton *btnOK, *btnCancel;

    void Clear();
    void AddLabel(const std::string &text);
    void SetCurrent(const std::string &text);
    // The current text: the chosen label, or the text set when nothing
    // was chosen.
    std::string GetResult() const { return current_; }

    void btnOKClick();
    void btnCancelClick();

protected:
    void FormOpen() override;
    void FormClose(TCloseAction &Action) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::string current_;
};

extern TformSlabel *formSlabel;

#endif
