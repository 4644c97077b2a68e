// Finds the texts a form cuts off: every label, button, check box, radio
// button, group box title and tree row shown in the form is measured in
// its own font and compared with the room the style gives the text inside
// the widget; the cells of a table likewise on request, and the scroll
// bars a form shows.
#ifndef GUI_LAYOUT_CHECK_H
#define GUI_LAYOUT_CHECK_H

#include "sjis.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QScrollBar>
#include <QStyleOption>
#include <QTableView>
#include <QTreeView>
#include <QTextDocument>

#include <functional>
#include <string>
#include <vector>

namespace guitest {

// The size a text takes on screen: its widest line and its lines' height.
inline QSize TextExtent(const QFontMetrics &fm, const QString &text, bool mnemonic) {
    return fm.size(mnemonic ? Qt::TextShowMnemonic : 0, text);
}

inline std::string ClipDescription(const QWidget *w, const QString &text, const QSize &need, const QRect &room) {
    std::string what = w->metaObject()->className();
    if (!w->objectName().isEmpty())
        what += " " + w->objectName().toStdString();
    return what + " \"" + text.toStdString() + "\" needs " + std::to_string(need.width()) + "x" +
           std::to_string(need.height()) + ", has " + std::to_string(room.width()) + "x" +
           std::to_string(room.height());
}

// The room inside a button for its text, as the style lays it out.
inline QRect ButtonTextRoom(const QAbstractButton *b) {
    QStyle *style = b->style();
    if (const QPushButton *pb = qobject_cast<const QPushButton *>(b)) {
        QStyleOptionButton opt;
        opt.initFrom(pb);
        opt.text = pb->text();
        opt.icon = pb->icon();
        opt.iconSize = pb->iconSize();
        if (pb->isFlat())
            opt.features |= QStyleOptionButton::Flat;
        QRect r = style->subElementRect(QStyle::SE_PushButtonContents, &opt, pb);
        if (!pb->icon().isNull())
            r.setLeft(r.left() + pb->iconSize().width() + 4);
        return r;
    }
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    if (qobject_cast<const QRadioButton *>(b))
        return style->subElementRect(QStyle::SE_RadioButtonContents, &opt, b);
    return style->subElementRect(QStyle::SE_CheckBoxContents, &opt, b);
}

// Descriptions of the texts of form (and its child widgets shown with it)
// that do not fit the widget showing them; empty when everything fits.
inline std::vector<std::string> ClippedTexts(const QWidget *form) {
    std::vector<std::string> out;
    for (const QWidget *w : form->findChildren<const QWidget *>()) {
        if (!w->isVisibleTo(form) || w->width() <= 0)
            continue;
        const QFontMetrics fm(w->font());
        if (const QLabel *l = qobject_cast<const QLabel *>(w)) {
            QString text = l->text();
            if (text.isEmpty() || l->wordWrap() || !l->pixmap().isNull())
                continue;
            if (l->textFormat() == Qt::RichText || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
                QTextDocument doc;
                doc.setDefaultFont(l->font());
                doc.setHtml(text);
                text = doc.toPlainText();
            }
            QSize need = TextExtent(fm, text, false);
            QRect room = l->contentsRect();
            int m = l->margin();
            room.adjust(m, m, -m, -m);
            if (l->indent() > 0)
                room.setLeft(room.left() + l->indent());
            if (need.width() > room.width() || fm.height() > room.height())
                out.push_back(ClipDescription(l, text, need, room));
        } else if (const QAbstractButton *b = qobject_cast<const QAbstractButton *>(w)) {
            if (b->text().isEmpty() || !(qobject_cast<const QPushButton *>(b) || qobject_cast<const QCheckBox *>(b) ||
                                         qobject_cast<const QRadioButton *>(b)))
                continue;
            QSize need = TextExtent(fm, b->text(), true);
            QRect room = ButtonTextRoom(b);
            if (need.width() > room.width() || fm.height() > room.height())
                out.push_back(ClipDescription(b, b->text(), need, room));
        } else if (const QListWidget *list = qobject_cast<const QListWidget *>(w)) {
            // Rows at least as high as the style makes a row for the text
            // alone (the first row stands for all: a list's rows share their
            // height); a style sheet of the list must not squeeze it.
            if (list->count() == 0)
                continue;
            QListWidgetItem *item = list->item(0);
            QStyleOptionViewItem opt;
            opt.font = item->font();
            opt.fontMetrics = QFontMetrics(opt.font);
            opt.text = item->text();
            opt.features = QStyleOptionViewItem::HasDisplay;
            opt.rect = QRect(0, 0, 10000, 1000);
            QSize need = QApplication::style()->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), nullptr);
            QRect row = list->visualItemRect(item);
            if (row.height() < need.height())
                out.push_back(ClipDescription(list, item->text(), need, row));
        } else if (const QTreeView *tree = qobject_cast<const QTreeView *>(w)) {
            // Each row shown, its indentation, icon and text as the style
            // lays out an item: inside its column and the view.
            const QAbstractItemModel *model = tree->model();
            QStyle *style = tree->style();
            const int icon = style->pixelMetric(QStyle::PM_SmallIconSize, nullptr, tree);
            std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
                for (int r = 0; model && r < model->rowCount(parent); r++) {
                    if (tree->isRowHidden(r, parent))
                        continue;
                    QModelIndex i = model->index(r, 0, parent);
                    QStyleOptionViewItem opt;
                    opt.initFrom(tree);
                    opt.font = tree->font();
                    opt.fontMetrics = QFontMetrics(opt.font);
                    opt.text = i.data(Qt::DisplayRole).toString();
                    opt.features = QStyleOptionViewItem::HasDisplay;
                    opt.icon = qvariant_cast<QIcon>(i.data(Qt::DecorationRole));
                    if (!opt.icon.isNull()) {
                        opt.features |= QStyleOptionViewItem::HasDecoration;
                        opt.decorationSize = tree->iconSize().isValid() ? tree->iconSize() : QSize(icon, icon);
                    }
                    opt.rect = QRect(0, 0, 10000, 1000);
                    QSize need = style->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), tree);
                    QRect row = tree->visualRect(i);
                    QRect room(row.left(), row.top(), std::min(row.right() + 1, tree->viewport()->width()) - row.left(),
                               row.height());
                    if (need.width() > room.width() || need.height() > room.height())
                        out.push_back(ClipDescription(tree, opt.text, need, room));
                    if (tree->isExpanded(i))
                        walk(i);
                }
            };
            walk(QModelIndex());
        } else if (const QGroupBox *g = qobject_cast<const QGroupBox *>(w)) {
            if (g->title().isEmpty())
                continue;
            QStyleOptionGroupBox opt;
            opt.initFrom(g);
            opt.text = g->title();
            opt.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
            if (g->isCheckable())
                opt.subControls |= QStyle::SC_GroupBoxCheckBox;
            opt.textAlignment = g->alignment();
            opt.lineWidth = 1;
            // The style places the title in a rectangle of the text's size:
            // it must lie inside the box.
            QRect label = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
            if (!g->rect().contains(label))
                out.push_back(ClipDescription(g, g->title(), label.size(), label.intersected(g->rect())));
        }
    }
    return out;
}

// The cells of a table's rows in view whose text does not fit the part of
// their column inside the view: cut by the column or by the view's edge.
inline std::vector<std::string> ClippedCells(const QTableView *table) {
    std::vector<std::string> out;
    const QAbstractItemModel *model = table->model();
    const QFontMetrics fm(table->font());
    const int margin = 2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1);
    const int view = table->viewport()->width();
    int first = table->rowAt(0), last = table->rowAt(table->viewport()->height() - 1);
    if (first < 0)
        return out;
    if (last < 0)
        last = model->rowCount() - 1;
    for (int r = first; r <= last; r++)
        for (int c = 0; c < model->columnCount(); c++) {
            if (table->isColumnHidden(c))
                continue;
            QString text = model->index(r, c).data(Qt::DisplayRole).toString();
            if (text.isEmpty())
                continue;
            int left = table->columnViewportPosition(c);
            int right = std::min(left + table->columnWidth(c), view);
            QRect room(std::max(left, 0), table->rowViewportPosition(r), right - std::max(left, 0), table->rowHeight(r));
            QSize need(fm.horizontalAdvance(text) + margin, fm.height());
            if (need.width() > room.width())
                out.push_back(ClipDescription(table, text, need, room) + " (row " + std::to_string(r) + ", column " +
                              std::to_string(c) + ")");
        }
    return out;
}

// The scroll areas of form (itself included) that show a scroll bar of the
// given orientations.
inline std::vector<std::string> ScrollBarsShown(const QWidget *form, Qt::Orientations which) {
    std::vector<std::string> out;
    std::vector<const QAbstractScrollArea *> areas;
    if (const QAbstractScrollArea *self = qobject_cast<const QAbstractScrollArea *>(form))
        areas.push_back(self);
    for (const QAbstractScrollArea *a : form->findChildren<const QAbstractScrollArea *>())
        areas.push_back(a);
    for (const QAbstractScrollArea *a : areas) {
        if (!a->isVisibleTo(form) && a != form)
            continue;
        std::string what = a->metaObject()->className();
        if ((which & Qt::Horizontal) && a->horizontalScrollBar()->isVisible())
            out.push_back(what + ": a horizontal scroll bar, range " + std::to_string(a->horizontalScrollBar()->maximum()));
        if ((which & Qt::Vertical) && a->verticalScrollBar()->isVisible())
            out.push_back(what + ": a vertical scroll bar, range " + std::to_string(a->verticalScrollBar()->maximum()));
    }
    return out;
}

}  // namespace guitest

#endif
