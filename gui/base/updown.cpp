/*
 * Builds two stacked arrow tool buttons with no margins or gap. Each repeats while held and never
 * takes focus, so the edit beside them keeps the caret; a click emits Clicked(1) for up and
 * Clicked(-1) for down.
 */
#include "updown.h"

#include <QToolButton>
#include <QVBoxLayout>

TUpDown::TUpDown(QWidget *parent) : QWidget(parent) {
    QVBoxLayout *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    Up = new QToolButton(this);
    Up->setArrowType(Qt::UpArrow);
    Down = new QToolButton(this);
    Down->setArrowType(Qt::DownArrow);
    for (QToolButton *b : {Up, Down}) {
        b->setFixedSize(16, 11);
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
        v->addWidget(b);
    }
    connect(Up, &QToolButton::clicked, this, [this] { emit Clicked(1); });
    connect(Down, &QToolButton::clicked, this, [this] { emit Clicked(-1); });
}
