// Qt Test failure messages that show Shift-JIS texts (and lists of them)
// readable.
#ifndef GUI_SJIS_PRINT_H
#define GUI_SJIS_PRINT_H

#include "sjis.h"

#include <QByteArray>
#include <QTest>

#include <string>
#include <vector>

namespace QTest {
template <> inline char *toString(const std::string &t) { return qstrdup(FromSjis(t).toUtf8().constData()); }
template <> inline char *toString(const std::vector<std::string> &v) {
    QByteArray out;
    for (const std::string &t : v)
        out += "[" + FromSjis(t).toUtf8() + "]";
    return qstrdup(out.constData());
}
}  // namespace QTest

#endif
