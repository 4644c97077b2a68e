#include "sjis.h"

#include "tvxplat.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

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
// bytes), skips skip bytes of the input (0: one UTF-16 character, a
// surrogate pair whole) and sets *lost.
std::string convert(Converter &c, const char *in, size_t len, const char *bad, size_t bad_len,
                    size_t skip, bool *lost = nullptr) {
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
        if (lost)
            *lost = true;
        size_t n = skip;
        if (n == 0) {
            const unsigned char *u = reinterpret_cast<const unsigned char *>(src);
            bool pair = left >= 4 && (u[1] & 0xFC) == 0xD8 && (u[3] & 0xFC) == 0xDC;
            n = pair ? 4 : 2;
        }
        n = n < left ? n : left;
        src += n;
        left -= n;
        iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

// The storable form of text (SjisStorable); *dropped set when a character
// was left out.
QString storable(const QString &text, bool *dropped) {
    const char16_t *p = reinterpret_cast<const char16_t *>(text.utf16());
    std::string bytes = convert(toSjis(), reinterpret_cast<const char *>(p), (size_t)text.size() * 2, "", 0, 0, dropped);
    // A NUL would end the text wherever the system keeps it.
    size_t before = bytes.size();
    bytes.erase(std::remove(bytes.begin(), bytes.end(), '\0'), bytes.end());
    if (bytes.size() != before)
        *dropped = true;
    return FromSjis(bytes);
}

// The common head and tail of a text and its storable form: the one span
// between them is what changes.
void changedSpan(const QString &text, const QString &kept, qsizetype &head, qsizetype &tail) {
    head = 0;
    while (head < text.size() && head < kept.size() && text[head] == kept[head])
        head++;
    tail = 0;
    while (tail < text.size() - head && tail < kept.size() - head &&
           text[text.size() - 1 - tail] == kept[kept.size() - 1 - tail])
        tail++;
}

// A line edit's text made storable after a change (a paste, a drop; keys
// and input-method commits come in storable): the change is taken back
// (undo) and made again with what can be stored of it, so that one undo
// takes it back whole; the caret stays after the same characters. Without
// an undo (a text set by code), the changed span is replaced.
void keepStorable(QLineEdit *edit) {
    static bool busy = false;  // the undo and the insert change the text again
    if (busy)
        return;
    const QString text = edit->text();
    bool dropped = false;
    const QString kept = storable(text, &dropped);
    if (kept == text)
        return;
    busy = true;
    qsizetype head, tail;
    changedSpan(text, kept, head, tail);
    const int caret = edit->cursorPosition();
    int at = caret;
    if (caret > head) {
        bool unused = false;
        at = caret >= text.size() - tail ? caret - (int)(text.size() - kept.size())
                                         : (int)(head + storable(text.mid(head, caret - head), &unused).size());
    }
    QString before = text;
    if (edit->isUndoAvailable()) {
        edit->undo();
        before = edit->text();
        changedSpan(before, text, head, tail);
    }
    edit->setSelection((int)head, (int)(before.size() - head - tail));
    bool unused = false;
    edit->insert(storable(text.mid(head, text.size() - head - tail), &unused));
    if (edit->text() != kept) {
        // A validator or an input mask would not take it as an edit.
        edit->setText(kept);
        edit->setModified(true);
    }
    edit->setCursorPosition(at);
    busy = false;
    if (dropped)
        QApplication::beep();
}

// A file dialog's edits are left as typed: they name the disk's files, and
// a chosen name Shift-JIS cannot hold is refused whole, in a box that
// names it.
bool inFileDialog(const QWidget *w) { return qobject_cast<const QFileDialog *>(w->window()) != nullptr; }

// Whether w takes text: an editable line edit or text edit.
bool takesText(const QWidget *w) {
    if (inFileDialog(w))
        return false;
    if (const QLineEdit *e = qobject_cast<const QLineEdit *>(w))
        return !e->isReadOnly();
    if (const QPlainTextEdit *p = qobject_cast<const QPlainTextEdit *>(w))
        return !p->isReadOnly();
    if (const QTextEdit *t = qobject_cast<const QTextEdit *>(w))
        return !t->isReadOnly();
    return false;
}

// The document of a text edit; null for any other widget.
QTextDocument *documentOf(const QWidget *w) {
    if (const QPlainTextEdit *p = qobject_cast<const QPlainTextEdit *>(w))
        return p->document();
    if (const QTextEdit *t = qobject_cast<const QTextEdit *>(w))
        return t->document();
    return nullptr;
}

// The guard of a text edit's document: the range each change adds is
// noted (contentsChange) and made storable once the change is whole
// (contentsChanged), in the edit block of the change, so one undo takes
// back both. A read-only edit (a log, a viewer) is left as it is.
class DocumentGuard : public QObject {
public:
    DocumentGuard(QTextDocument *doc, QWidget *edit) : QObject(doc), doc_(doc), edit_(edit) {
        connect(doc, &QTextDocument::contentsChange, this, &DocumentGuard::note);
        connect(doc, &QTextDocument::contentsChanged, this, &DocumentGuard::fix);
    }

private:
    QTextDocument *doc_;
    QPointer<QWidget> edit_;
    int from_ = -1, to_ = -1;
    bool fixing_ = false;

    bool editable() const { return takesText(edit_) && documentOf(edit_) == doc_; }

    void note(int pos, int removed, int added) {
        if (fixing_)
            return;
        if (from_ >= 0) {
            // The range noted before, where this change moves it.
            auto move = [pos, removed, added](int x) {
                return x < pos ? x : x >= pos + removed ? x + added - removed : pos;
            };
            from_ = std::min(move(from_), pos);
            to_ = std::max(move(to_), pos + added);
        } else {
            from_ = pos;
            to_ = pos + added;
        }
    }

    void fix() {
        if (fixing_ || from_ < 0)
            return;
        int from = from_, to = std::min(to_, doc_->characterCount() - 1);
        from_ = to_ = -1;
        if (from >= to || !editable())
            return;
        QTextCursor c(doc_);
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        const QString text = c.selectedText();
        // Each run between the document's own marks (paragraph and line
        // separators, frame marks, objects) is made storable on its own.
        struct Change {
            int at, length;
            QString with;
        };
        std::vector<Change> changes;
        bool dropped = false;
        qsizetype start = 0;
        for (qsizetype i = 0; i <= text.size(); i++) {
            char16_t u = i < text.size() ? text[i].unicode() : 0x2029;
            if (u != 0x2029 && u != 0x2028 && u != 0xFDD0 && u != 0xFDD1 && u != 0xFFFC)
                continue;
            const QString run = text.mid(start, i - start);
            const QString kept = storable(run, &dropped);
            if (kept != run) {
                qsizetype head, tail;
                changedSpan(run, kept, head, tail);
                changes.push_back({(int)(from + start + head), (int)(run.size() - head - tail),
                                   kept.mid(head, kept.size() - head - tail)});
            }
            start = i + 1;
        }
        if (changes.empty())
            return;
        fixing_ = true;
        c.joinPreviousEditBlock();
        for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
            c.setPosition(it->at);
            c.setPosition(it->at + it->length, QTextCursor::KeepAnchor);
            if (it->with.isEmpty())
                c.removeSelectedText();
            else
                c.insertText(it->with);
        }
        c.endEditBlock();
        fixing_ = false;
        if (dropped)
            QApplication::beep();
    }
};

const char kGuarded[] = "tvxSjisGuarded";

// Puts the guard on an edit the first time one of its events is seen.
void guard(QWidget *w) {
    if (inFileDialog(w))
        return;
    if (QLineEdit *edit = qobject_cast<QLineEdit *>(w)) {
        if (edit->property(kGuarded).isValid())
            return;
        edit->setProperty(kGuarded, true);
        // textChanged comes after textEdited: every slot sees the text made
        // storable last.
        QObject::connect(edit, &QLineEdit::textChanged, edit, [edit] { keepStorable(edit); });
        return;
    }
    QTextDocument *doc = documentOf(w);
    // The document's own mark: an edit given another document is guarded again.
    if (!doc || doc->property(kGuarded).isValid())
        return;
    doc->setProperty(kGuarded, true);
    new DocumentGuard(doc, w);
}

// A key or an input method's commit whose text Shift-JIS cannot hold whole
// is given to the edit again with what can be stored of it (a key with
// nothing left is not given), before the edit takes it: no undo step and
// no signal ever sees the text that cannot be stored. True when event was
// replaced.
bool replaceInput(QWidget *w, QEvent *event) {
    bool dropped = false;
    if (event->type() == QEvent::KeyPress) {
        QKeyEvent *key = static_cast<QKeyEvent *>(event);
        const QString text = key->text();
        // Control keys (and their NUL) are keys, not text.
        if (text.isEmpty() || text[0].unicode() < 0x20 || text[0].unicode() == 0x7F)
            return false;
        const QString kept = storable(text, &dropped);
        if (kept == text)
            return false;
        if (!kept.isEmpty()) {
            QKeyEvent again(key->type(), key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
                            key->nativeModifiers(), kept, key->isAutoRepeat(), key->count());
            QCoreApplication::sendEvent(w, &again);
        }
    } else {
        QInputMethodEvent *input = static_cast<QInputMethodEvent *>(event);
        const QString kept = storable(input->commitString(), &dropped);
        if (kept == input->commitString())
            return false;
        QInputMethodEvent again(input->preeditString(), input->attributes());
        again.setCommitString(kept, input->replacementStart(), input->replacementLength());
        QCoreApplication::sendEvent(w, &again);
    }
    event->accept();
    if (dropped)
        QApplication::beep();
    return true;
}

// The application's event filter: an edit is guarded when it is polished
// (before it is first shown), or at the first focus, key or input-method
// event that reaches it; keys and input-method commits are made storable
// on their way in, and whatever else changes an edit's text (pasting,
// dropping, its own menu) is made storable after the change.
class SjisGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        switch (event->type()) {
        case QEvent::Polish:
        case QEvent::FocusIn:
            if (watched->isWidgetType())
                guard(static_cast<QWidget *>(watched));
            break;
        case QEvent::KeyPress:
        case QEvent::InputMethod:
            if (watched->isWidgetType()) {
                QWidget *w = static_cast<QWidget *>(watched);
                guard(w);
                if (takesText(w))
                    return replaceInput(w, event);
            }
            break;
        default:
            break;
        }
        return false;
    }
};

}  // namespace

QString FromSjis(const char *text) {
    if (!text)
        return QString();
    static const char replacement[2] = {'\xFD', '\xFF'};  // U+FFFD, little-endian
    std::string u = convert(toUtf16(), text, strlen(text), replacement, 2, 1);
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(u.data()), (qsizetype)(u.size() / 2));
}

QString FromSjis(const std::string &text) { return FromSjis(text.c_str()); }

QString SjisStorable(const QString &text) {
    bool dropped = false;
    return storable(text, &dropped);
}

bool SjisCanHold(const QString &text) { return SjisStorable(text) == text; }

void InstallSjisGuard() {
    static QPointer<QCoreApplication> on;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || on == app)
        return;
    on = app;
    app->installEventFilter(new SjisGuard(app));
}

// Every application object of the program and of the tests gets the guard
// as it is made.
Q_COREAPP_STARTUP_FUNCTION(InstallSjisGuard)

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
        std::string text = ToSjis(SjisStorable(edit->text()));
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
