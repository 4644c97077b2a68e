/*
 * Turns Shift-JIS texts into Qt widgets, menu actions and key handlers, converting each text with
 * FromSjis, and sizes widgets and fonts to the text they show. The width helpers build on one
 * another: FittedWidth adds the style's margins to TextWidth. FitHeight measures a list's rows
 * rather than its size hint. ViewFont and UseViewFont both rely on kViewFontFamily as the face
 * that supplies Japanese letters.
 */
#include "builders.h"

#include "sjis.h"

#include <QAbstractItemView>
#include <QAction>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>

QLabel *MakeLabel(QWidget *parent, const char *sjis) { return new QLabel(FromSjis(sjis), parent); }

QPushButton *MakeButton(QWidget *parent, const char *sjis) { return new QPushButton(FromSjis(sjis), parent); }

QLineEdit *MakeEdit(QWidget *parent, const char *sjis) { return new QLineEdit(FromSjis(sjis), parent); }

// Creates the buttons in list order and writes each into the pointer paired with it, so callers
// get their member pointers filled. raRight puts a stretch before the buttons; raLeft leaves the
// trailing space free.
void AddButtonRow(QBoxLayout *layout, QWidget *parent,
                  std::initializer_list<std::pair<QPushButton **, const char *>> buttons, RowAlign align) {
    QHBoxLayout *h = new QHBoxLayout;
    if (align == raRight)
        h->addStretch();
    for (const auto &b : buttons) {
        *b.first = MakeButton(parent, b.second);
        h->addWidget(*b.first);
    }
    layout->addLayout(h);
}

QAction *MakeMenuItem(QMenu *menu, const char *caption, std::function<void()> handler, MenuCheck check) {
    QAction *a = menu->addAction(FromSjis(caption));
    if (check != mcNone) {
        a->setCheckable(true);
        a->setChecked(check == mcOn);
    }
    // The action is the connection's context, so the slot goes away with it. handler is copied
    // into the lambda, and an empty one leaves only the check undo.
    QObject::connect(a, &QAction::triggered, a, [a, handler](bool checked) {
        // Qt has toggled the check already: undo it, the handler decides.
        if (a->isCheckable())
            a->setChecked(!checked);
        if (handler)
            handler();
    });
    return a;
}

namespace {
// Parented to the watched widget, so the filter is deleted along with it.
class EnterKeyFilter : public QObject {
public:
    EnterKeyFilter(QObject *owner, std::function<void()> handler) : QObject(owner), handler_(std::move(handler)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::KeyPress) {
            int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // Returning true consumes the key, so the widget itself never sees Return or
                // Enter. Every other event passes through unchanged.
                handler_();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> handler_;
};
}  // namespace

void OnEnterKey(QWidget *widget, std::function<void()> handler) {
    widget->installEventFilter(new EnterKeyFilter(widget, std::move(handler)));
}

int TextWidth(const QWidget *widget, const char *sjis) {
    return QFontMetrics(widget->font()).horizontalAdvance(FromSjis(sjis));
}

int FittedWidth(const QWidget *widget, const char *sjis) {
    // The style's own margins around a text of the kind of widget.
    const QStyle *style = widget->style();
    int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, widget);
    // Labels and other widgets get 4 pixels. For a button, a style giving a button margin of 6 and
    // a frame of 2 adds 2*(6+2)+4 = 20. An edit adds twice the frame plus 8.
    int margins = 4;
    if (qobject_cast<const QPushButton *>(widget))
        margins = 2 * (style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, widget) + frame) + 4;
    else if (qobject_cast<const QLineEdit *>(widget))
        margins = 2 * frame + 8;
    return TextWidth(widget, sjis) + margins;
}

int FitHeight(QWidget *widget, int design) {
    int need = widget->minimumSizeHint().height();
    // For a list, the need is the sum of its rows' size hints plus the frame on both sides. An
    // empty or model-less list needs only the frame. For example, 3 rows of 18 with frame 1 need
    // 56, which wins over a design height of 40.
    if (QAbstractItemView *view = qobject_cast<QAbstractItemView *>(widget)) {
        need = 0;
        for (int r = 0; view->model() && r < view->model()->rowCount(view->rootIndex()); r++)
            need += view->sizeHintForRow(r);
        need += 2 * view->frameWidth();
    }
    int h = need > design ? need : design;
    widget->setFixedHeight(h);
    return h;
}

const char *const kViewFontFamily = "IPAGothic";

// Keeps the asked family first and falls back to kViewFontFamily for missing letters. With an
// empty family, or when the asked one is that font, the list holds kViewFontFamily alone.
QFont ViewFont(const QFont &asked) {
    QFont font = asked;
    QString family = asked.family();
    if (family.isEmpty() || family == kViewFontFamily)
        font.setFamilies({kViewFontFamily});
    else
        font.setFamilies({family, kViewFontFamily});
    return font;
}

// Replaces the whole family list with the Japanese font, keeping the view's size and style.
void UseViewFont(QWidget *view) {
    QFont font = view->font();
    font.setFamilies({kViewFontFamily});
    view->setFont(font);
}
