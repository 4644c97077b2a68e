// Small builders of the widgets every form makes from Shift-JIS texts, and
// the width a text takes in a widget's font (widths fitted to the text,
// never a fixed number of pixels a character).
#ifndef TVX_GUI_BUILDERS_H
#define TVX_GUI_BUILDERS_H

#include <QFont>

#include <functional>
#include <initializer_list>
#include <utility>

class QAction;
class QBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QWidget;

QLabel *MakeLabel(QWidget *parent, const char *sjis);
QPushButton *MakeButton(QWidget *parent, const char *sjis);
QLineEdit *MakeEdit(QWidget *parent, const char *sjis = "");
// A row of buttons added to a form's layout, in order: at the row's right
// end, or from its left end.
enum RowAlign { raRight, raLeft };
void AddButtonRow(QBoxLayout *layout, QWidget *parent,
                  std::initializer_list<std::pair<QPushButton **, const char *>> buttons,
                  RowAlign align = raRight);

// A menu item. A check item (mcOff, mcOn) does not toggle itself when
// chosen: its handler sets the check as it decides.
enum MenuCheck { mcNone, mcOff, mcOn };
QAction *MakeMenuItem(QMenu *menu, const char *caption, std::function<void()> handler = {},
                      MenuCheck check = mcNone);

// Return or Enter in the widget runs the handler and goes no further.
void OnEnterKey(QWidget *widget, std::function<void()> handler);

// Pixels the text takes in the widget's font.
int TextWidth(const QWidget *widget, const char *sjis);
// The width of a widget that shows the text (a button, a label, an edit):
// the text's width plus the widget's own margins.
int FittedWidth(const QWidget *widget, const char *sjis);
// Fixes the widget's height at its design height, or at the height its
// contents need in the font used when that is more (a list: its rows).
int FitHeight(QWidget *widget, int design);

// The installed font that has both Latin and Japanese letters.
extern const char *const kViewFontFamily;
// A text view's font (the log, the memos): the family asked where it is
// installed, the Japanese font for the letters it lacks and in its place
// where it is not installed, so a line holding Japanese and a Latin-only
// line come in one face and size. family() stays the one asked (what a
// settings file keeps).
QFont ViewFont(const QFont &asked);
// The view's own font size and style in the Japanese font.
void UseViewFont(QWidget *view);

#endif
