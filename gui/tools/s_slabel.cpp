/*
 * Picks the target label of a step from a list. ChooseStepLabel clears the list, adds the labels,
 * stores the current label and then shows the dialog modally. FormOpen selects the row holding the
 * current label. The confirm button, a double-click or Enter stores the selected item's text in
 * current_, which GetResult returns.
 */
#include "s_slabel.h"

#include "builders.h"
#include "dialogs.h"
#include "sjis.h"

#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TformSlabel *formSlabel = nullptr;

TformSlabel::TformSlabel() {
    SetCaption("GOTO先のラベル選択");
    setWindowFlags(Qt::Dialog);
    QWidget *body = new QWidget(this);
    QVBoxLayout *v = new QVBoxLayout(body);
    lstLab = new QListWidget(body);
    v->addWidget(lstLab, 1);
    AddConfirmRow(body, v);
    setCentralWidget(body);
    resize(260, 320);
    connect(btnOK, &QPushButton::clicked, this, &TformSlabel::btnOKClick);
    connect(lstLab, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *) { btnOKClick(); });
    // Enter in the list confirms, as a double-click does.
    OnEnterKey(lstLab, [this] { btnOKClick(); });
}

void TformSlabel::Clear() { lstLab->clear(); }

void TformSlabel::AddLabel(const std::string &text) { lstLab->addItem(FromSjis(text)); }

void TformSlabel::SetCurrent(const std::string &text) { current_ = text; }

void TformSlabel::FormOpen() {
    Tag = 1;
    // When the current label is not listed, RowOfText gives 0, so the first label is selected and
    // confirming returns it. The current text comes back unchanged only when the list is empty.
    int at = RowOfText(lstLab, current_);
    lstLab->setCurrentRow(lstLab->count() > 0 ? at : -1);
    lstLab->setFocus();
}

void TformSlabel::btnOKClick() {
    // With no entry chosen the current text stays as it was.
    QListWidgetItem *item = lstLab->currentItem();
    if (item)
        current_ = ToSjis(item->text());
    Finish(mrOk);
}

// Must run with formSlabel created; any result other than mrOk yields nothing.
std::optional<std::string> ChooseStepLabel(const StepLabelPick &pick) {
    formSlabel->Clear();
    for (const std::string &label : pick.labels)
        formSlabel->AddLabel(label);
    formSlabel->SetCurrent(pick.current);
    if (formSlabel->ShowModal() != mrOk)
        return std::nullopt;
    return formSlabel->GetResult();
}
