#include "dialogs.h"

#include "bridge.h"
#include "formbase.h"
#include "sjis.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QStringList>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>

#include <algorithm>

namespace {

DialogHandler g_handler;
std::function<void(const DialogRequest &)> g_failure;
std::string g_title;

// Hands a request to the test handler; false when there is none or the
// handler lets it through to the real one. An unanswered request is
// reported and answered with Cancel/No.
bool scripted(DialogRequest &req) {
    if (!g_handler)
        return false;
    if (!g_handler(req)) {
        if (g_failure)
            g_failure(req);
        req.result = req.buttons == mbYesNo ? mrNo : mrCancel;
        return true;
    }
    return !req.show_real;
}

// "text|pattern|text|pattern" to Qt's "text (patterns);;..." form.
QString qtFilter(const char *filter) {
    if (!filter || !*filter)
        return QString();
    QStringList parts = FromSjis(filter).split('|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        out << parts[i] + " (" + patterns + ")";
    }
    return out.join(";;");
}

// Runs fn on the main thread: at once there, else carried there through the
// bridge while the caller waits. Without a bridge no other thread may show
// a dialog.
void onMain(const std::function<void()> &fn) {
    if (!qApp || QThread::currentThread() == qApp->thread()) {
        fn();
        return;
    }
    if (!BridgeInstalled())
        qFatal("a dialog was asked for off the main thread without the bridge");
    BridgeRunOnMain(fn);
}

// The room a dialog's frame may take: the available area of its screen
// below the main bar, as the program's own windows keep.
QRect roomBelowBar(QWidget *dialog) {
    QWidget *owner = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    QScreen *scr = dialog->isVisible() ? dialog->screen() : owner ? owner->screen() : QGuiApplication::primaryScreen();
    return RoomBelowBar(dialog, scr);
}

// Before it is shown: a dialog centred over its owner as Qt places it, but
// moved into the room where that would put it over the bar or off the
// screen, and shortened where the room is less than its height. Its frame
// is taken as thick as the owner's (it has none yet).
void placeBelowBar(QWidget *dialog) {
    // A box measures its text only at its showing: asked before, it wraps.
    if (qobject_cast<QMessageBox *>(dialog))
        return;
    const QRect room = roomBelowBar(dialog);
    if (room.isEmpty())
        return;
    QWidget *owner = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    const bool framed = owner && owner->isVisible();
    const QSize margin = framed ? owner->frameGeometry().size() - owner->size() : QSize(0, 0);
    dialog->ensurePolished();
    QSize size = dialog->sizeHint().expandedTo(dialog->minimumSizeHint());
    const QPoint c = framed ? owner->frameGeometry().center() : room.center();
    QRect frame(QPoint(c.x() - (size.width() + margin.width()) / 2, c.y() - (size.height() + margin.height()) / 2),
                size + margin);
    if (room.contains(frame))
        return;
    if (frame.height() > room.height()) {
        size.setHeight(std::max(room.height() - margin.height(), dialog->minimumSizeHint().height()));
        dialog->resize(size);
        frame.setSize(size + margin);
    }
    dialog->move(IntoArea(frame.topLeft(), frame.size(), room));
}

// Once shown: a dialog whose size came only at its showing (a box sizes
// itself then) is moved into the room when the window manager has framed
// it outside.
void keepBelowBar(QPointer<QWidget> d, int tries) {
    if (!d || !d->isVisible())
        return;
    const QRect frame = d->frameGeometry();
    if (frame.size() == d->size() && tries > 0 && QGuiApplication::platformName() == "xcb") {
        QTimer::singleShot(50, d, [d, tries] { keepBelowBar(d, tries - 1); });
        return;
    }
    const QRect room = roomBelowBar(d);
    if (!room.isEmpty() && !room.contains(frame))
        d->move(IntoArea(frame.topLeft(), frame.size(), room));
}

// A box or dialog about to be shown: placed (placeBelowBar), on top of
// every window, raised and given the focus once it is shown.
void onTop(QWidget *dialog) {
    dialog->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    placeBelowBar(dialog);
    QPointer<QWidget> d(dialog);
    QTimer::singleShot(0, dialog, [d] {
        if (d && d->isVisible()) {
            d->raise();
            d->activateWindow();
            keepBelowBar(d, 20);
        }
    });
}

int toResult(QMessageBox::StandardButton b) {
    switch (b) {
    case QMessageBox::Ok: return mrOk;
    case QMessageBox::Yes: return mrYes;
    case QMessageBox::No: return mrNo;
    case QMessageBox::Cancel: return mrCancel;
    default: return mrCancel;
    }
}

bool fileDialogOnMain(DialogRequest::Kind kind, OpenKind open, QWidget *parent, const char *caption,
                      const char *filter, const std::string &initial, std::string &path) {
    DialogRequest req;
    req.kind = kind;
    req.caption = caption ? caption : "";
    req.filter = filter ? filter : "";
    req.initial = initial;
    req.open_kind = open;
    if (scripted(req)) {
        if (req.result != mrOk)
            return false;
        path = req.path;
        return true;
    }
    // The filters' patterns match without regard to case, as on the
    // system the project files come from.
    QWidget *owner = DialogOwner(parent);
    OwnDialogScope scope(owner);
    QFileDialog dialog(owner, FromSjis(caption), PathFromSjis(initial), qtFilter(filter));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (kind == DialogRequest::OpenFile) {
        // A new name is taken where the caller makes the file; the button
        // still reads "open".
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(open == OpenKind::MayBeNew ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    }
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    for (;;) {
        onTop(&dialog);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        const QString chosen = dialog.selectedFiles().first();
        std::string sjis;
        if (!PathToSjis(chosen, &sjis)) {
            // Never turned into "?": refused, and the dialog comes again in
            // the folder it was in.
            ShowNameRefused(owner, chosen);
            continue;
        }
        // A new name is taken only in a folder that exists.
        const QFileInfo info(chosen);
        if (!info.exists() && !info.absoluteDir().exists()) {
            std::string folder;
            PathToSjis(info.absolutePath(), &folder);
            MessageBoxSjis(owner, ("フォルダ " + folder + " が見つかりません。").c_str(), nullptr, mbOK, miError);
            continue;
        }
        path = sjis;
        return true;
    }
}

bool fileDialog(DialogRequest::Kind kind, OpenKind open, QWidget *parent, const char *caption, const char *filter,
                const std::string &initial, std::string &path) {
    bool ok = false;
    onMain([&] { ok = fileDialogOnMain(kind, open, parent, caption, filter, initial, path); });
    return ok;
}

}  // namespace

QWidget *DialogOwner(QWidget *parent) {
    if (parent && parent->window()->isVisible())
        return parent->window();
    QWidget *active = QApplication::activeWindow();
    if (active && active->isVisible())
        return active;
    const FormHooks &hooks = FormHooksNow();
    QWidget *main = hooks.main_window ? hooks.main_window() : nullptr;
    if (main && main->isVisible())
        return main;
    return parent ? parent->window() : nullptr;
}

void SetDialogHandler(DialogHandler handler) { g_handler = std::move(handler); }

void SetDialogFailureHook(std::function<void(const DialogRequest &)> hook) { g_failure = std::move(hook); }

bool LoadQtJapanese() {
    static QTranslator *translator = nullptr;
    if (translator)
        return true;
    QTranslator *t = new QTranslator(qApp);
    if (!t->load(QLocale(QLocale::Japanese, QLocale::Japan), "qtbase", "_",
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    translator = t;
    return true;
}

void SetApplicationTitle(const char *title) { g_title = title ? title : ""; }

std::string ApplicationTitle() { return g_title; }

namespace {

int messageBox(QWidget *parent, const char *text, const QString *wide, const char *caption, int buttons,
               int icon) {
    int result = mrCancel;
    onMain([&] {
        DialogRequest req;
        req.kind = DialogRequest::Message;
        req.text = text ? text : "";
        if (wide)
            req.wide_text = *wide;
        req.caption = caption && *caption ? caption : g_title;
        req.buttons = buttons;
        req.icon = icon;
        if (scripted(req)) {
            result = req.result;
            return;
        }
        QMessageBox::StandardButtons qb = QMessageBox::Ok;
        switch (buttons) {
        case mbOKCancel: qb = QMessageBox::Ok | QMessageBox::Cancel; break;
        case mbYesNo: qb = QMessageBox::Yes | QMessageBox::No; break;
        case mbYesNoCancel: qb = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
        case mbYesCancel: qb = QMessageBox::Yes | QMessageBox::Cancel; break;
        default: break;
        }
        QMessageBox::Icon qi = QMessageBox::NoIcon;
        switch (icon) {
        case miInformation: qi = QMessageBox::Information; break;
        case miWarning: qi = QMessageBox::Warning; break;
        case miError: qi = QMessageBox::Critical; break;
        case miQuestion: qi = QMessageBox::Question; break;
        default: break;
        }
        QWidget *owner = DialogOwner(parent);
        OwnDialogScope scope(owner);
        QMessageBox box(qi, FromSjis(req.caption), wide ? *wide : FromSjis(req.text), qb, owner);
        // Texts come from files and libraries: never read as markup.
        box.setTextFormat(Qt::PlainText);
        onTop(&box);
        result = toResult(QMessageBox::StandardButton(box.exec()));
    });
    return result;
}

}  // namespace

int MessageBoxSjis(QWidget *parent, const char *text, const char *caption, int buttons, int icon) {
    return messageBox(parent, text, nullptr, caption, buttons, icon);
}

int MessageBoxText(QWidget *parent, const QString &text, const char *caption, int buttons, int icon) {
    return messageBox(parent, ToSjis(text).c_str(), &text, caption, buttons, icon);
}

void ShowNameRefused(QWidget *parent, const QString &name) {
    MessageBoxText(parent, name + FromSjis(" には Shift-JIS で表せない文字があるため、使用できません。"), nullptr, mbOK,
                   miError);
}

void ShowMessage(const char *text) { MessageBoxSjis(nullptr, text, nullptr, mbOK, miNone); }

SaveAnswer AskToSave(QWidget *window, const char *question, const std::function<bool()> &save, int icon) {
    window = window->window();
    if (CloseRound::Agreed(window))
        return SaveAnswer::Dropped;
    TformBase *form = qobject_cast<TformBase *>(window);
    // Asked already, elsewhere: that answer is awaited.
    if (form && form->QuestionOpen())
        return SaveAnswer::Cancelled;
    TformBase::BusyGuard busy(form, true);
    // Asked about, the window can be seen (a hidden or minimised one too).
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    if (window->isHidden())
        window->show();
    window->raise();
    const std::string caption = ToSjis(window->windowTitle());
    const int a = MessageBoxSjis(window, question, caption.c_str(), mbYesNoCancel, icon);
    if (a == mrNo)
        return SaveAnswer::Dropped;
    if (a != mrYes)
        return SaveAnswer::Cancelled;
    return save() ? SaveAnswer::Saved : SaveAnswer::NotSaved;
}

bool AskYesNo(QWidget *parent, const char *text, const char *caption) {
    return MessageBoxSjis(parent, text, caption, mbYesNo, miQuestion) == mrYes;
}

bool OpenFileDialog(QWidget *parent, const char *caption, const char *filter, const std::string &initial,
                    std::string &path, OpenKind kind) {
    return fileDialog(DialogRequest::OpenFile, kind, parent, caption, filter, initial, path);
}

bool SaveFileDialog(QWidget *parent, const char *caption, const char *filter, const std::string &initial,
                    std::string &path) {
    return fileDialog(DialogRequest::SaveFile, OpenKind::MayBeNew, parent, caption, filter, initial, path);
}

bool InputBox(QWidget *parent, const char *caption, const char *prompt, std::string &value) {
    bool ok = false;
    onMain([&] {
        DialogRequest req;
        req.kind = DialogRequest::Input;
        req.caption = caption && *caption ? caption : g_title;
        req.text = prompt ? prompt : "";
        req.initial = value;
        if (scripted(req)) {
            ok = req.result == mrOk;
            if (ok)
                value = req.value;
            return;
        }
        QWidget *owner = DialogOwner(parent);
        OwnDialogScope scope(owner);
        QInputDialog dialog(owner);
        dialog.setWindowTitle(FromSjis(req.caption));
        dialog.setLabelText(FromSjis(req.text));
        dialog.setTextValue(FromSjis(value));
        onTop(&dialog);
        ok = dialog.exec() == QDialog::Accepted;
        if (ok)
            value = ToSjis(dialog.textValue());
    });
    return ok;
}

namespace {

// Qt's font dialog with a text colour beside it.
bool fontAndColourDialog(QWidget *owner, QFont &font, QColor &colour) {
    QDialog dialog(owner);
    dialog.setWindowTitle(QFontDialog::tr("Select Font"));
    QVBoxLayout *v = new QVBoxLayout(&dialog);
    QFontDialog *fonts = new QFontDialog(font, &dialog);
    fonts->setWindowFlags(Qt::Widget);
    fonts->setOption(QFontDialog::NoButtons);
    v->addWidget(fonts);
    QHBoxLayout *row = new QHBoxLayout;
    QLabel *swatch = new QLabel(&dialog);
    swatch->setFixedSize(48, 20);
    swatch->setAutoFillBackground(true);
    QColor chosen = colour;
    auto paint = [swatch, &chosen] {
        QPalette pal = swatch->palette();
        pal.setColor(QPalette::Window, chosen);
        swatch->setPalette(pal);
    };
    paint();
    QPushButton *pick = new QPushButton(QColorDialog::tr("Select Color"), &dialog);
    QObject::connect(pick, &QPushButton::clicked, &dialog, [&] {
        QColor c = QColorDialog::getColor(chosen, &dialog);
        if (c.isValid()) {
            chosen = c;
            paint();
        }
    });
    row->addWidget(swatch);
    row->addWidget(pick);
    row->addStretch();
    v->addLayout(row);
    QDialogButtonBox *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    v->addWidget(buttons);
    onTop(&dialog);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    font = fonts->currentFont();
    colour = chosen;
    return true;
}

}  // namespace

bool FontDialog(QWidget *parent, QFont &font, QColor &colour) {
    bool ok = false;
    QFont chosen = font;
    QColor chosen_colour = colour;
    onMain([&] {
    DialogRequest req;
    req.kind = DialogRequest::Font;
    req.font = font;
    req.colour = colour;
    if (scripted(req)) {
        if (req.result != mrOk)
            return;
        chosen = req.font;
        chosen_colour = req.colour;
        ok = true;
        return;
    }
    QWidget *owner = DialogOwner(parent);
    OwnDialogScope scope(owner);
    ok = fontAndColourDialog(owner, chosen, chosen_colour);
    });
    // The family is kept by its name in Shift-JIS: one it cannot hold
    // would come back as another font.
    if (ok && !SjisCanHold(chosen.family())) {
        ShowNameRefused(parent, chosen.family());
        return false;
    }
    if (ok) {
        font = chosen;
        colour = chosen_colour;
    }
    return ok;
}

bool ColourDialog(QWidget *parent, QColor &colour) {
    bool ok = false;
    onMain([&] {
        DialogRequest req;
        req.kind = DialogRequest::Colour;
        req.colour = colour;
        if (scripted(req)) {
            ok = req.result == mrOk;
            if (ok)
                colour = req.colour;
            return;
        }
        QWidget *owner = DialogOwner(parent);
        OwnDialogScope scope(owner);
        QColorDialog dialog(colour, owner);
        onTop(&dialog);
        ok = dialog.exec() == QDialog::Accepted && dialog.selectedColor().isValid();
        if (ok)
            colour = dialog.selectedColor();
    });
    return ok;
}

bool PrintDialog(QWidget *parent, QPrinter &printer) {
    bool ok = false;
    onMain([&] {
        DialogRequest req;
        req.kind = DialogRequest::Print;
        req.printer = &printer;
        if (scripted(req)) {
            ok = req.result == mrOk;
            return;
        }
        QWidget *owner = DialogOwner(parent);
        OwnDialogScope scope(owner);
        QPrintDialog dialog(&printer, owner);
        onTop(&dialog);
        ok = dialog.exec() == QDialog::Accepted;
    });
    return ok;
}

int RunModalForm(TformBase *form) {
    int result = mrCancel;
    onMain([&] {
        // The form that was active owns the modal one: its return there is
        // no activation.
        QWidget *owner = DialogOwner(nullptr);
        OwnDialogScope scope(owner == form ? nullptr : owner);
        form->ModalResult = mrNone;
        form->modal_ = true;
        form->setWindowModality(Qt::ApplicationModal);
        QEventLoop loop;
        bool closed = false;
        QMetaObject::Connection c = QObject::connect(form, &TformBase::Closed, &loop, [&] {
            closed = true;
            loop.quit();
        });
        form->show();
        form->raise();
        form->activateWindow();
        DialogRequest req;
        req.kind = DialogRequest::Form;
        req.form = form;
        if (scripted(req)) {
            // The handler drove the form; one it left open is closed unanswered.
            if (!closed && form->isVisible())
                form->close();
        } else if (!closed) {
            loop.exec();
        }
        QObject::disconnect(c);
        form->modal_ = false;
        form->setWindowModality(Qt::NonModal);
        if (form->ModalResult == mrNone)
            form->ModalResult = mrCancel;
        result = form->ModalResult;
    });
    return result;
}
