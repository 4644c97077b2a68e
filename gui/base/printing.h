// Printing shared by the windows that print: a text in pages (form feeds
// end pages) in a fixed font fitted to the page, and the hard copy of a
// window. The *Dialog forms ask the print dialog first (through the
// dialog service); false when it was cancelled or printing failed.
#ifndef TVX_GUI_PRINTING_H
#define TVX_GUI_PRINTING_H

#include <QStringList>
#include <string>
#include <vector>

class QPrinter;
class QWidget;

// The pages of a Shift-JIS text: split at form feeds (the line end after
// a form feed belongs to it), each page its lines; an empty page is none.
std::vector<QStringList> TextPages(const std::string &sjis);

bool PrintTextPages(QPrinter &printer, const std::string &sjis);
bool PrintTextDialog(QWidget *parent, const std::string &sjis);

bool PrintHardCopy(QPrinter &printer, QWidget *window);
bool PrintHardCopyDialog(QWidget *window);

#endif
