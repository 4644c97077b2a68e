// A hand on the real file dialogs that a test lets through the dialog
// service (DialogScript::Real): each time one is the active modal window,
// the next step acts on it as a user would, typing a name into its name box
// and pressing Enter, or cancelling it. A box Qt itself shows over a file
// dialog (a name it does not take) is closed, its text kept.
#ifndef GUI_FILE_DIALOG_HAND_H
#define GUI_FILE_DIALOG_HAND_H

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>
#include <vector>

namespace guitest {

class FileDialogHand {
public:
    // What a step found: the dialog's folder and modes.
    struct Visit {
        QString folder;
        QFileDialog::FileMode mode;
        QFileDialog::AcceptMode accept;
        QString button;  // the accept button's text
    };

    FileDialogHand() {
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start(20);
    }

    // name typed and Enter pressed; in folder first when one is given, as
    // the user goes there.
    void Type(const QString &name, const QString &folder = QString()) {
        steps_.push_back([name, folder](QFileDialog *d) {
            if (!folder.isEmpty())
                d->setDirectory(folder);
            QLineEdit *edit = d->findChild<QLineEdit *>("fileNameEdit");
            if (!edit) {
                d->reject();
                return;
            }
            edit->setFocus();
            edit->setText(name);
            QTest::keyClick(edit, Qt::Key_Return);
        });
    }
    void Cancel() {
        steps_.push_back([](QFileDialog *d) { d->reject(); });
    }

    bool Done() const { return steps_.empty() && !busy_; }

    std::vector<Visit> visits;
    QStringList qt_boxes;  // texts of Qt's own boxes, closed
    int unexpected = 0;    // dialogs met with no step left: cancelled

private:
    void tick() {
        QWidget *m = QApplication::activeModalWidget();
        if (!m || !m->isVisible())
            return;
        // The service's boxes are scripted: one shown is Qt's own.
        if (QMessageBox *box = qobject_cast<QMessageBox *>(m)) {
            if (qobject_cast<QFileDialog *>(box->parentWidget())) {
                qt_boxes << box->text();
                box->done(QMessageBox::Ok);
            }
            return;
        }
        QFileDialog *d = qobject_cast<QFileDialog *>(m);
        if (!d || busy_)
            return;
        // Out of this timer's call: a step may open Qt's box, which the
        // timer closes.
        busy_ = true;
        QPointer<QFileDialog> dialog(d);
        QTimer::singleShot(0, &timer_, [this, dialog] {
            if (dialog && dialog->isVisible()) {
                QPushButton *ok = nullptr;
                if (QDialogButtonBox *b = dialog->findChild<QDialogButtonBox *>())
                    ok = b->button(dialog->acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save
                                                                                   : QDialogButtonBox::Open);
                visits.push_back({dialog->directory().absolutePath(), dialog->fileMode(), dialog->acceptMode(),
                                  ok ? ok->text() : QString()});
                if (steps_.empty()) {
                    unexpected++;
                    dialog->reject();
                } else {
                    std::function<void(QFileDialog *)> step = steps_.front();
                    steps_.pop_front();
                    step(dialog);
                }
            }
            busy_ = false;
        });
    }

    QTimer timer_;
    bool busy_ = false;
    std::deque<std::function<void(QFileDialog *)>> steps_;
};

}  // namespace guitest

#endif
