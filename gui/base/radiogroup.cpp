#include "radiogroup.h"

#include "sjis.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

TRadioGroup::TRadioGroup(QWidget *parent) : QGroupBox(parent) {
    group_ = new QButtonGroup(this);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(8, 2, 4, 2);
    layout_->setSpacing(0);
}

namespace {

// Texts from programs are plain: '&' marks no shortcut.
QString plain(const std::string &text) { return FromSjis(text).replace('&', "&&"); }

}  // namespace

void TRadioGroup::SetCaption(const char *text) { setTitle(plain(text ? text : "")); }

TRadioGroup::TRadioGroup(const char *caption, std::initializer_list<const char *> items, QWidget *parent)
    : TRadioGroup(parent) {
    SetCaption(caption);
    for (const char *text : items)
        Add(text);
}

void TRadioGroup::Clear() {
    for (QRadioButton *b : buttons_) {
        group_->removeButton(b);
        delete b;
    }
    buttons_.clear();
}

void TRadioGroup::Add(const std::string &text) {
    QRadioButton *b = new QRadioButton(plain(text), this);
    group_->addButton(b, (int)buttons_.size());
    // At least a line of the font high, however tight the group is made.
    int indicator = b->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, nullptr, b);
    b->setMinimumHeight(std::max(b->fontMetrics().height(), indicator));
    layout_->addWidget(b);
    // Shown at once, not by the layout later: the group's size counts it
    // from here on (a dialog fits itself to its items).
    b->show();
    buttons_.push_back(b);
}

std::string TRadioGroup::Item(int i) const {
    return i >= 0 && i < Count() ? ToSjis(buttons_[i]->text().replace("&&", "&")) : std::string();
}

QRadioButton *TRadioGroup::Button(int i) const { return i >= 0 && i < Count() ? buttons_[i] : nullptr; }

int TRadioGroup::ItemIndex() const { return group_->checkedId(); }

void TRadioGroup::SetItemIndex(int i) {
    if (i >= 0 && i < Count()) {
        buttons_[i]->setChecked(true);
        return;
    }
    // An exclusive group keeps its checked button: lift it for a moment.
    group_->setExclusive(false);
    for (QRadioButton *b : buttons_)
        b->setChecked(false);
    group_->setExclusive(true);
}
