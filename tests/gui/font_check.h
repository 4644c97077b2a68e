// The faces a text view draws its lines in: a line holding Japanese and a
// Latin-only line must come in one face and size.
#ifndef GUI_FONT_CHECK_H
#define GUI_FONT_CHECK_H

#include "sjis.h"

#include <QGlyphRun>
#include <QRawFont>
#include <QStringList>
#include <QTextLayout>
#include <QWidget>

#include <set>
#include <string>

namespace guitest {

// A log line with Japanese and one without, both with their time stamps.
inline QStringList MixedLines() {
    return {FromSjis("12.13 16:33:08 CH-1 S1F1 ARE_YOU_THERE"), FromSjis("12.13 16:33:08 CH-1 ﾒｯｾｰｼﾞ 受信しました")};
}

// The face (told by its name table) and pixel size of every run of glyphs
// the view's font makes of the lines.
inline std::set<std::string> DrawnFaces(const QWidget *view, const QStringList &lines) {
    std::set<std::string> faces;
    for (const QString &line : lines) {
        QTextLayout layout(line, view->font());
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        for (const QGlyphRun &run : runs) {
            const QRawFont raw = run.rawFont();
            faces.insert("face " + std::to_string(qHash(raw.fontTable("name"))) + " at " +
                         std::to_string((int)raw.pixelSize()) + " px");
        }
    }
    return faces;
}

inline std::string FacesText(const std::set<std::string> &faces) {
    std::string out;
    for (const std::string &f : faces)
        out += (out.empty() ? "" : ", ") + f;
    return out;
}

}  // namespace guitest

#endif
