// A radio group: a captioned box with one radio button per item, at most
// one selected (ItemIndex -1: none). Item texts are Shift-JIS.
#ifndef TVX_GUI_RADIOGROUP_H
#define TVX_GUI_RADIOGROUP_H

#include <QGroupBox>
#include <initializer_list>
#include <string>
#include <vector>

class QButtonGroup;
class QRadioButton;
class QVBoxLayout;

class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit TRadioGroup(QWidget *parent = nullptr);
    // With its caption and items.
    TRadioGroup(const char *caption, std::initializer_list<const char *> items, QWidget *parent = nullptr);

    void SetCaption(const char *text);
    void Clear();
    void Add(const std::string &text);
    int Count() const { return (int)buttons_.size(); }
    std::string Item(int i) const;
    QRadioButton *Button(int i) const;
    // The selected row, -1 when none; a row outside the items selects none.
    int ItemIndex() const;
    void SetItemIndex(int i);

private:
    QButtonGroup *group_;
    QVBoxLayout *layout_;
    std::vector<QRadioButton *> buttons_;
};

#endif
