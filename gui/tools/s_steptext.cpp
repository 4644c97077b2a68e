/*
 * Converts step-language text between its stored and edited forms: commas to and from "\s", and a
 * format parameter split into its quoted format and its variable list.
 */
#include "s_steptext.h"

#include "s_lib.h"
#include "sjis.h"

std::string SeqEscape(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (c == ',')
            out += "\\s";
        else
            out += c;
    }
    return out;
}

std::string SeqUnescape(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        // Walking by whole Shift-JIS characters keeps a two-byte character whose second byte is
        // '\\' from starting an escape, even when an 's' follows it.
        const size_t n = SjisCharSize(text, i);
        if (n == 1 && text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 's' || text[i + 1] == 'S')) {
            out += ',';
            i += 2;
            continue;
        }
        out.append(text, i, n);
        i += n;
    }
    return out;
}

void SplitFormat(const std::string &text, std::string &format, std::string &list) {
    format = "\"\"";
    list.clear();
    size_t open = text.find('"');
    if (open == std::string::npos) {
        list = TrimBlanks(text);
        return;
    }
    size_t close = text.find('"', open + 1);
    // An opening quote with no closing quote leaves the empty quoted format and an empty list.
    if (close == std::string::npos)
        return;
    format = text.substr(open, close - open + 1);
    list = TrimBlanks(text.substr(close + 1));
    if (!list.empty() && list[0] == ',')
        list.erase(0, 1);
}

bool IsCommentLabel(const std::string &label) { return label.find("//") != std::string::npos; }
