// A captioned group of radio buttons with an item index, as the forms'
// radio groups are used: ItemIndex is the checked entry, -1 when none.
#ifndef TVX_GUI_RADIOGROUP_H
#define TVX_GUI_RADIOGROUP_H

#include <QGroupBox>
#include <initializer_list>

class QButtonGroup;

class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    // Caption and entries are Shift-JIS.
    TRadioGroup(const char *caption, std::initializer_list<const char *> items, QWidget *parent = nullptr);
    int ItemIndex() const;
    // An index outside the entries checks none.
    void SetItemIndex(int index);
    int Count() const;

private:
    QButtonGroup *group_;
};

#endif
