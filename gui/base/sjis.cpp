#include "sjis.h"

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
