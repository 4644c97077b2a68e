/*
 * Helpers that the step dialogs share. AddConfirmRow creates the confirm and cancel buttons.
 * Finish records the modal result and closes the dialog. FormClose only hides the dialog and
 * clears Tag, so the same instance is reused for each later ShowModal.
 */
#include "s_stepdlg.h"

#include "builders.h"
#include "dialogs.h"
#include "sjis.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

void TformStepDialog::AddConfirmRow(QWidget *body, QVBoxLayout *v) {
    AddButtonRow(v, body, {{&btnOK, "確定"}, {&btnCancel, "ｷｬﾝｾﾙ"}});
    // The call goes through a lambda, so an override of the virtual btnCancelClick runs.
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

QPlainTextEdit *TformStepDialog::AddHint(QWidget *body, QVBoxLayout *v, const char *sjis) {
    QPlainTextEdit *memo = new QPlainTextEdit(body);
    memo->setReadOnly(true);
    UseViewFont(memo);
    memo->setPlainText(FromSjis(sjis));
    // The height is capped at three text lines plus 12 pixels of frame.
    memo->setMaximumHeight(memo->fontMetrics().height() * 3 + 12);
    v->addWidget(memo);
    return memo;
}

void TformStepDialog::Finish(int result) {
    SetModalResult(result);
    // The result is set even when the dialog is not shown, but close is called only when it is
    // visible.
    if (isVisible())
        close();
}

// Items are compared in Shift-JIS, whole and case-sensitive. An empty list also gives 0, so
// callers check count before selecting that row.
int TformStepDialog::RowOfText(const QListWidget *list, const std::string &text) {
    for (int i = 0; i < list->count(); i++)
        if (ToSjis(list->item(i)->text()) == text)
            return i;
    return 0;
}

void TformStepDialog::btnCancelClick() { Finish(mrCancel); }

void TformStepDialog::FormClose(TCloseAction &Action) {
    Tag = 0;
    Action = caHide;
}
