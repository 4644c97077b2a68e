// Texts of the scenario test's step language: the escaped fields of the
// scenario file and the format parameter.
#ifndef S_STEPTEXT_H
#define S_STEPTEXT_H

#include <string>

// A comment, an outlog/showmsg format or a format's second parameter as the
// scenario file stores it: every "," as "\s".
std::string SeqEscape(const std::string &text);
// The stored form read back: every "\s" or "\S" that starts a character
// (never the second byte of a Shift-JIS character) becomes ",".
std::string SeqUnescape(const std::string &text);
// A format parameter split into its quoted format and its variable list:
// "\"n=%d\",@n" gives "\"n=%d\"" and "@n"; a text without a double quote
// gives the empty quoted format and the whole trimmed text.
void SplitFormat(const std::string &text, std::string &format, std::string &list);
// A label cell holding "//" comments its row out: no label, no step.
bool IsCommentLabel(const std::string &label);

#endif
