// Text entered as a user enters it: typed key by key, committed by an input
// method, pasted with Ctrl+V or dropped; and a text that Shift-JIS cannot
// hold whole, with what the system can store of it.
#ifndef GUI_TYPING_H
#define GUI_TYPING_H

#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTest>

#include <string>

namespace guitest {

// One key event per character, carrying its text (QTest::keyClicks sends
// ASCII only: it stops on "ü").
inline void TypeText(QWidget *w, const QString &text) {
    for (qsizetype i = 0; i < text.size();) {
        qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString ch = text.mid(i, n);
        i += n;
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, ch);
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, ch);
        QApplication::sendEvent(w, &release);
    }
}

// An input method's commit of the whole text.
inline void CommitText(QWidget *w, const QString &text) {
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(w, &commit);
}

// The text on the clipboard, Ctrl+V in the widget.
inline void PasteText(QWidget *w, const QString &text) {
    QApplication::clipboard()->setText(text);
    QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
}

// The text dragged in and dropped where the caret stands (on the viewport
// of a text edit).
inline void DropText(QWidget *w, const QString &text) {
    QWidget *target = w;
    if (QAbstractScrollArea *area = qobject_cast<QAbstractScrollArea *>(w))
        target = area->viewport();
    const QPoint at = target->mapFrom(w, w->inputMethodQuery(Qt::ImCursorRectangle).toRect().center());
    QMimeData data;
    data.setText(text);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

struct EntryWay {
    const char *name;
    void (*enter)(QWidget *, const QString &);
};

inline const EntryWay kEntryWays[] = {
    {"typed", TypeText},
    {"input method", CommitText},
    {"pasted", PasteText},
    {"dropped", DropText},
};

// Letters and signs Shift-JIS has no form for, the WAVE DASH that Japanese
// input methods type (Shift-JIS 0x8160, read back as FULLWIDTH TILDE),
// kanji and half-width katakana.
inline QString ForeignText() { return QString::fromUtf16(u"Müller € 😀〜漢字ｶﾀｶﾅ"); }
// What the system stores of it: shown in the edit as it is stored.
inline QString KeptText() { return QString::fromUtf16(u"Mller  ～漢字ｶﾀｶﾅ"); }
inline std::string KeptSjis() { return std::string("Mller  \x81\x60") + "漢字ｶﾀｶﾅ"; }

}  // namespace guitest

#endif
