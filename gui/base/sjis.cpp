#include "sjis.h"

#include "tvxplat.h"

#include <QFile>
#include <QLineEdit>
#include <QSignalBlocker>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <mutex>

namespace {

// iconv descriptors are not thread-safe: one per direction, each under a lock.
struct Converter {
    iconv_t cd;
    std::mutex lock;
    Converter(const char *to, const char *from) : cd(iconv_open(to, from)) {}
};

Converter &toUtf16() {
    static Converter c("UTF-16LE", "CP932");
    return c;
}

Converter &toSjis() {
    static Converter c("CP932", "UTF-16LE");
    return c;
}

// Runs one conversion; on a sequence it cannot take, writes bad (bad_len
// bytes) and skips skip bytes of the input.
std::string convert(Converter &c, const char *in, size_t len, const char *bad, size_t bad_len,
                    size_t skip) {
    std::string out;
    if (c.cd == (iconv_t)-1 || len == 0)
        return out;
    std::lock_guard<std::mutex> g(c.lock);
    iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
    char *src = const_cast<char *>(in);
    size_t left = len;
    char buf[1024];
    while (left > 0) {
        char *dst = buf;
        size_t room = sizeof buf;
        size_t r = iconv(c.cd, &src, &left, &dst, &room);
        out.append(buf, (size_t)(dst - buf));
        if (r != (size_t)-1)
            break;
        if (errno == E2BIG)
            continue;
        // EILSEQ or EINVAL (a cut sequence at the end): replace and skip.
        out.append(bad, bad_len);
        size_t n = skip < left ? skip : left;
        src += n;
        left -= n;
        iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

}  // namespace

QString FromSjis(const char *text) {
    if (!text)
        return QString();
    static const char replacement[2] = {'\xFD', '\xFF'};  // U+FFFD, little-endian
    std::string u = convert(toUtf16(), text, strlen(text), replacement, 2, 1);
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(u.data()), (qsizetype)(u.size() / 2));
}

QString FromSjis(const std::string &text) { return FromSjis(text.c_str()); }

std::string ToSjis(const QString &text) {
    const char16_t *p = reinterpret_cast<const char16_t *>(text.utf16());
    return convert(toSjis(), reinterpret_cast<const char *>(p), (size_t)text.size() * 2, "?", 1, 2);
}

bool PathToSjis(const QString &path, std::string *out) {
    std::string dummy;
    return plat_name_from_host(QFile::encodeName(path).constData(), out ? out : &dummy);
}

QString PathFromSjis(const std::string &name) { return QFile::decodeName(plat_path(name.c_str()).c_str()); }

std::string ResolvedName(const std::string &name) {
    std::string out;
    return plat_name_from_host(plat_path(name.c_str()).c_str(), &out) ? out : name;
}

std::string CurrentFolder() {
    std::string dir;
    return plat_current_folder(&dir) ? dir : std::string();
}

size_t SjisCharSize(const std::string &text, size_t at) {
    return plat_sjis_lead((unsigned char)text[at]) && at + 1 < text.size() ? 2 : 1;
}

size_t SjisFind(const std::string &text, const std::string &needle) {
    if (needle.empty())
        return 0;
    for (size_t i = 0; i < text.size(); i += SjisCharSize(text, i))
        if (text.compare(i, needle.size(), needle) == 0)
            return i;
    return std::string::npos;
}

std::string CutSjis(const std::string &text, size_t max) {
    if (text.size() <= max)
        return text;
    size_t at = 0;
    while (at < text.size()) {
        size_t step = SjisCharSize(text, at);
        if (at + step > max)
            break;
        at += step;
    }
    return text.substr(0, at);
}

std::string EditText(const QLineEdit *edit) { return ToSjis(edit->text()); }

void SetEditText(QLineEdit *edit, const std::string &text) { edit->setText(FromSjis(text)); }

std::string CutForBuffer(const std::string &text, size_t max) {
    return CutSjis(text.substr(0, strnlen(text.c_str(), text.size())), max);
}

void CopyToBuffer(char *buf, size_t size, const std::string &text) {
    if (!buf || size == 0)
        return;
    const std::string cut = CutForBuffer(text, size - 1);
    memcpy(buf, cut.data(), cut.size());
    buf[cut.size()] = 0;
}

void LimitSjisBytes(QLineEdit *edit, int max) {
    auto cut = [edit, max] {
        std::string text = ToSjis(edit->text());
        if ((int)text.size() <= max)
            return;
        int caret = edit->cursorPosition();
        QSignalBlocker block(edit);
        edit->setText(FromSjis(CutSjis(text, (size_t)max)));
        edit->setCursorPosition(std::min(caret, (int)edit->text().size()));
    };
    QObject::connect(edit, &QLineEdit::textChanged, edit, cut);
}

int SjisLength(QLineEdit *edit) { return (int)ToSjis(edit->text()).size(); }
