// A spin button without an edit of its own: two small arrow buttons that
// step the value of an edit beside them. Clicked(+1) for up, Clicked(-1)
// for down.
#ifndef TVX_GUI_UPDOWN_H
#define TVX_GUI_UPDOWN_H

#include <QWidget>

class QToolButton;

class TUpDown : public QWidget {
    Q_OBJECT
public:
    explicit TUpDown(QWidget *parent = nullptr);
    QToolButton *Up, *Down;

signals:
    void Clicked(int step);
};

#endif
