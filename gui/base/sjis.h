// The one conversion pair between the system's Shift-JIS texts and Qt.
// Never build a QString from a const char* any other way: Qt reads UTF-8.
#ifndef TVX_GUI_SJIS_H
#define TVX_GUI_SJIS_H

#include <QString>
#include <string>

// Shift-JIS bytes (NUL-terminated; null gives an empty text) to a QString.
// A byte sequence that is no Shift-JIS character becomes U+FFFD.
QString FromSjis(const char *text);
QString FromSjis(const std::string &text);
// A QString to Shift-JIS bytes; a character Shift-JIS cannot hold becomes '?'.
std::string ToSjis(const QString &text);

#endif
