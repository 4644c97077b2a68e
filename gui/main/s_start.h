// The easy menu: the start screen with sixteen actions in six groups. It is
// shown modally; the main window runs the chosen action (the choice word).
#ifndef S_START_H
#define S_START_H

#include "formbase.h"

#include <QPalette>

class QLineEdit;
class QPushButton;

class TformStart : public TformBase {
    Q_OBJECT
public:
    static const int kItems = 16;

    TformStart();

    // The action chosen: 0-15, or -1. Other windows write it too (the
    // log-to-message dialog asks for an action this way).
    int Choice = -1;
    int Current = -1;
    int Chosen = -1;

    // Components: the item table (index = action number) and the buttons.
    QLineEdit *Items[kItems];
    QPushButton *BTN_start, *BTN_quit;

    int NextIndex(int index) const;
    int PrevIndex(int index) const;
    // Highlights the field (restoring the one before); its index becomes current.
    void Highlight(QLineEdit *field);
    void Choose();
    void BTN_startClick();
    void BTN_quitClick();

protected:
    void FormActivate() override;
    void FormClose(TCloseAction &Action) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int indexOf(QObject *field) const;
    int next_[kItems], prev_[kItems];
    QLineEdit *lit_ = nullptr;
    QPalette lit_palette_;
};

extern TformStart *formStart;

#endif
