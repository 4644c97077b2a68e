#include "s_slabel.h"

#include "dialogs.h"
#include "sjis.h"

#include <QHBoxLayout>
#include <QKeyEvent>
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
    QHBoxLayout *h = new QHBoxLayout;
    h->addStretch();
    btnOK = new QPushButton(FromSjis("確定"), body);
    btnCancel = new QPushButton(FromSjis("ｷｬﾝｾﾙ"), body);
    h->addWidget(btnOK);
    h->addWidget(btnCancel);
    v->addLayout(h);
    setCentralWidget(body);
    resize(260, 320);
    connect(btnOK, &QPushButton::clicked, this, &TformSlabel::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TformSlabel::btnCancelClick);
    connect(lstLab, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *) { btnOKClick(); });
    lstLab->installEventFilter(this);
}

bool TformSlabel::eventFilter(QObject *watched, QEvent *event) {
    if (watched == lstLab && event->type() == QEvent::KeyPress) {
        int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            btnOKClick();
            return true;
        }
    }
    return TformBase::eventFilter(watched, event);
}

void TformSlabel::Clear() { lstLab->clear(); }

void TformSlabel::AddLabel(const std::string &text) { lstLab->addItem(FromSjis(text)); }

void TformSlabel::SetCurrent(const std::string &text) { current_ = text; }

void TformSlabel::FormOpen() {
    Tag = 1;
    int at = 0;
    for (int i = 0; i < lstLab->count(); i++)
        if (ToSjis(lstLab->item(i)->text()) == current_) {
            at = i;
            break;
        }
    lstLab->setCurrentRow(lstLab->count() > 0 ? at : -1);
    lstLab->setFocus();
}

void TformSlabel::FormClose(TCloseAction &Action) {
    Tag = 0;
    Action = caHide;
}

void TformSlabel::btnOKClick() {
    // With no entry chosen the current text stays as it was.
    QListWidgetItem *item = lstLab->currentItem();
    if (item)
        current_ = ToSjis(item->text());
    SetModalResult(mrOk);
    if (isVisible())
        close();
}

void TformSlabel::btnCancelClick() {
    SetModalResult(mrCancel);
    if (isVisible())
        close();
}
