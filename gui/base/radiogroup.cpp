#include "radiogroup.h"

#include "sjis.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

TRadioGroup::TRadioGroup(const char *caption, std::initializer_list<const char *> items, QWidget *parent)
    : QGroupBox(FromSjis(caption), parent), group_(new QButtonGroup(this)) {
    QVBoxLayout *v = new QVBoxLayout(this);
    v->setSpacing(2);
    int id = 0;
    for (const char *text : items) {
        QRadioButton *b = new QRadioButton(FromSjis(text), this);
        group_->addButton(b, id++);
        v->addWidget(b);
    }
}

int TRadioGroup::ItemIndex() const { return group_->checkedId(); }

int TRadioGroup::Count() const { return (int)group_->buttons().size(); }

void TRadioGroup::SetItemIndex(int index) {
    if (QAbstractButton *b = group_->button(index)) {
        b->setChecked(true);
        return;
    }
    // Unchecking the checked button needs the group's exclusiveness off.
    if (QAbstractButton *b = group_->checkedButton()) {
        group_->setExclusive(false);
        b->setChecked(false);
        group_->setExclusive(true);
    }
}
