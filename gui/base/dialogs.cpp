#include "dialogs.h"

#include "bridge.h"
#include "formbase.h"
#include "sjis.h"

#include <QColorDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QStringList>

namespace {

DialogHandler g_handler;
std::function<void(const DialogRequest &)> g_failure;
std::string g_title;

// Hands a request to the test handler; false when there is none.
// An unanswered request is reported and answered with Cancel/No.
bool scripted(DialogRequest &req) {
    if (!g_handler)
        return false;
    if (!g_handler(req)) {
        if (g_failure)
            g_failure(req);
        req.result = req.buttons == mbYesNo ? mrNo : mrCancel;
    }
    return true;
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

int toResult(QMessageBox::StandardButton b) {
    switch (b) {
    case QMessageBox::Ok: return mrOk;
    case QMessageBox::Yes: return mrYes;
    case QMessageBox::No: return mrNo;
    case QMessageBox::Cancel: return mrCancel;
    default: return mrCancel;
    }
}

bool fileDialog(DialogRequest::Kind kind, QWidget *parent, const char *caption, const char *filter,
                const std::string &initial, std::string &path) {
    DialogRequest req;
    req.kind = kind;
    req.caption = caption ? caption : "";
    req.filter = filter ? filter : "";
    req.initial = initial;
    if (scripted(req)) {
        if (req.result != mrOk)
            return false;
        path = req.path;
        return true;
    }
    // The filters' patterns match without regard to case, as on the
    // system the project files come from.
    QFileDialog dialog(parent, FromSjis(caption), FromSjis(initial), qtFilter(filter));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (kind == DialogRequest::OpenFile) {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    }
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    QString chosen = dialog.selectedFiles().first();
    path = ToSjis(chosen);
    return true;
}

}  // namespace

void SetDialogHandler(DialogHandler handler) { g_handler = std::move(handler); }

void SetDialogFailureHook(std::function<void(const DialogRequest &)> hook) { g_failure = std::move(hook); }

void SetApplicationTitle(const char *title) { g_title = title ? title : ""; }

std::string ApplicationTitle() { return g_title; }

int MessageBoxSjis(QWidget *parent, const char *text, const char *caption, int buttons, int icon) {
    int result = mrCancel;
    BridgeRunOnMain([&] {
        DialogRequest req;
        req.kind = DialogRequest::Message;
        req.text = text ? text : "";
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
        QMessageBox box(qi, FromSjis(req.caption), FromSjis(req.text), qb, parent);
        // Texts come from files and libraries: never read as markup.
        box.setTextFormat(Qt::PlainText);
        result = toResult(QMessageBox::StandardButton(box.exec()));
    });
    return result;
}

void ShowMessage(const char *text) { MessageBoxSjis(nullptr, text, nullptr, mbOK, miNone); }

bool AskYesNo(QWidget *parent, const char *text, const char *caption) {
    return MessageBoxSjis(parent, text, caption, mbYesNo, miQuestion) == mrYes;
}

bool OpenFileDialog(QWidget *parent, const char *caption, const char *filter, const std::string &initial,
                    std::string &path) {
    return fileDialog(DialogRequest::OpenFile, parent, caption, filter, initial, path);
}

bool SaveFileDialog(QWidget *parent, const char *caption, const char *filter, const std::string &initial,
                    std::string &path) {
    return fileDialog(DialogRequest::SaveFile, parent, caption, filter, initial, path);
}

bool FontDialog(QWidget *parent, QFont &font, QColor &colour) {
    DialogRequest req;
    req.kind = DialogRequest::Font;
    req.font = font;
    req.colour = colour;
    if (scripted(req)) {
        if (req.result != mrOk)
            return false;
        font = req.font;
        colour = req.colour;
        return true;
    }
    bool ok = false;
    QFont chosen = QFontDialog::getFont(&ok, font, parent);
    if (ok)
        font = chosen;
    return ok;
}

bool ColourDialog(QWidget *parent, QColor &colour) {
    DialogRequest req;
    req.kind = DialogRequest::Colour;
    req.colour = colour;
    if (scripted(req)) {
        if (req.result != mrOk)
            return false;
        colour = req.colour;
        return true;
    }
    QColor chosen = QColorDialog::getColor(colour, parent);
    if (!chosen.isValid())
        return false;
    colour = chosen;
    return true;
}

bool PrintDialog(QWidget *parent, QPrinter &printer) {
    DialogRequest req;
    req.kind = DialogRequest::Print;
    req.printer = &printer;
    if (scripted(req))
        return req.result == mrOk;
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

int RunModalForm(TformBase *form) {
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
    return form->ModalResult;
}
