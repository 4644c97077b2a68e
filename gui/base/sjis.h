// The one conversion pair between the system's Shift-JIS texts and Qt.
// Never build a QString from a const char* any other way: Qt reads UTF-8.
#ifndef TVX_GUI_SJIS_H
#define TVX_GUI_SJIS_H

#include <QString>
#include <cstddef>
#include <string>

class QLineEdit;

// Shift-JIS bytes (NUL-terminated; null gives an empty text) to a QString.
// A byte sequence that is no Shift-JIS character becomes U+FFFD.
QString FromSjis(const char *text);
QString FromSjis(const std::string &text);
// A QString to Shift-JIS bytes; a character Shift-JIS cannot hold becomes '?'.
std::string ToSjis(const QString &text);

// What the system can store of a text: each character as Shift-JIS reads
// it back (one with a second Unicode form reads back as the other: U+301C
// WAVE DASH as U+FF5E, U+00A5 YEN SIGN as U+005C), a character with no
// Shift-JIS form (or a NUL) left out. FromSjis of Shift-JIS characters is
// always storable.
QString SjisStorable(const QString &text);
// Whether text comes back unchanged through Shift-JIS: SjisStorable(text) == text.
bool SjisCanHold(const QString &text);
// The input guard: every editable line edit (those of combo boxes, spin
// boxes, input boxes and item editors too) and every editable plain or
// rich text edit of the application keeps only SjisStorable of what is
// typed, pasted, dropped or committed by an input method, the caret kept
// in place and a left-out character answered with a beep, so that what an
// edit shows is what is stored. Installed on the application object when
// it is made; a second call does nothing.
void InstallSjisGuard();

// File names between Qt and the system, through the platform's one mapping
// (Shift-JIS inside, the host's UTF-8 names outside). A path from Qt (a file
// dialog, the program's folder) in Shift-JIS; false when a character of it
// has no Shift-JIS form (the system cannot hold the name).
bool PathToSjis(const QString &path, std::string *out);
// A Shift-JIS name as Qt names that file on this disk (found as the
// platform finds it: without regard to case, or under raw Shift-JIS bytes).
QString PathFromSjis(const std::string &name);
// A Shift-JIS name as it stands on the disk (its letter case found), in
// Shift-JIS.
std::string ResolvedName(const std::string &name);
// The current folder in Shift-JIS; empty when it cannot be held.
std::string CurrentFolder();

// Bytes of the character that starts at text[at]: 2 for a lead byte with a
// byte after it (whatever that byte is, 0x5C included), else 1.
size_t SjisCharSize(const std::string &text, size_t at);
// The byte offset of the first match of needle in text that starts on a
// character boundary, or npos; case kept exact.
size_t SjisFind(const std::string &text, const std::string &needle);
// The longest head of text of at most max bytes, whole characters.
std::string CutSjis(const std::string &text, size_t max);
// What a buffer of max + 1 bytes takes of text: up to a NUL in it, cut
// before a character that does not fit whole.
std::string CutForBuffer(const std::string &text, size_t max);
// Copies text into buf of size bytes, NUL included, as CutForBuffer cuts it.
void CopyToBuffer(char *buf, size_t size, const std::string &text);

// The text of an edit box in Shift-JIS, and setting one.
std::string EditText(const QLineEdit *edit);
void SetEditText(QLineEdit *edit, const std::string &text);
// Bytes of the edit box's text in Shift-JIS.
int SjisLength(QLineEdit *edit);
// The edit box takes no more than max bytes: typed, pasted or set text
// beyond them is cut at a whole character.
void LimitSjisBytes(QLineEdit *edit, int max);

#endif
