// Texts that fit their widgets: every form of the main windows, opened as
// a user opens it in a started program, shows each label, button, check
// box, radio button and group title whole in the font it is drawn in; the
// command palette of every chapter shows its rows whole, without a scroll
// bar while the screen has room for it. The check itself is tried first
// on widgets cut to a fixed 7 pixels a character. Pictures of the forms go to <build>/screenshots/layout-*.png.
// Each function runs in a process of its own (layout_test.functions).
#include "layout_check.h"
#include "window_tour.h"
#include "builders.h"
#include "s_info.h"
#include "s_main.h"
#include "s_prconf.h"

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QGuiApplication>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>
#include <QHeaderView>

#include <memory>

using namespace guitest;

namespace {

// Channel 1 HSMS passive on loopback, channel 3 a SECS-I master.
std::string commDef() {
    return "MAX_LENGTH = x20000\r\n"
           "START = 1\r\n  HSMS = PASSIVE\r\n  PORT = " + std::to_string(FreePort()) +
           "\r\n  DVID = 0001\r\nEND\r\n"
           "START = 3\r\n  SECS = MASTER\r\n  PORT = COM2\r\n  DVID = 0001\r\nEND\r\n";
}

const char *kJapanese = "ﾌﾟﾛｼﾞｪｸﾄ構成画面を開きます";

// Every text a form cuts off, named by the form; its picture is kept.
class Survey {
public:
    void Look(QWidget *form, const std::string &name) {
        if (!form || !form->isVisible()) {
            found_.push_back(name + ": not shown");
            return;
        }
        WaitServing(30);
        for (const std::string &d : ClippedTexts(form)) {
            found_.push_back(name + ": " + d);
            qWarning("cut: %s", found_.back().c_str());
        }
        QDir().mkpath(TVX_BUILD_DIR "/screenshots");
        QString tag = QApplication::font().pointSize() >= 14 ? "-large" : "";
        form->grab().save(QString(TVX_BUILD_DIR "/screenshots/layout-") + QString::fromStdString(name) + tag + ".png");
        looked_++;
    }
    int Looked() const { return looked_; }
    // The first few, for the failure's line (all of them are in the warnings).
    std::string Report() const {
        std::string all = std::to_string(found_.size()) + " cut texts:";
        for (size_t i = 0; i < found_.size() && i < 5; i++)
            all += "\n  " + found_[i];
        return all;
    }
    bool Clean() const { return found_.empty(); }

private:
    std::vector<std::string> found_;
    int looked_ = 0;
};

}  // namespace

class LayoutTest : public QObject {
    Q_OBJECT
    PanelHome env_;
    QFont default_font_;

    // The program's font: the desktop's own (0), or one a user with a
    // larger font chooses.
    void useFont(int points) {
        if (points > 0) {
            QFont f = QApplication::font();
            f.setPointSize(points);
            QApplication::setFont(f);
        }
    }

private slots:
    void init() {
        env_.Init();
        default_font_ = QApplication::font();
    }
    void cleanup() {
        env_.Cleanup();
        QApplication::setFont(default_font_);
    }

    // The check finds a Japanese text squeezed into 7 pixels a character
    // in each kind of widget, and passes the same widget fitted to it.
    void checkFindsCutTexts() {
        const QString text = FromSjis(kJapanese);
        const int squeezed = 7 * text.size();
        struct Case {
            const char *kind;
            std::function<QWidget *(QWidget *)> make;
        } cases[] = {
            {"label", [&](QWidget *p) { return new QLabel(text, p); }},
            {"button", [&](QWidget *p) { return new QPushButton(text, p); }},
            {"check box", [&](QWidget *p) { return new QCheckBox(text, p); }},
            {"radio button", [&](QWidget *p) { return new QRadioButton(text, p); }},
            {"group box", [&](QWidget *p) { return new QGroupBox(text, p); }},
        };
        for (const Case &c : cases) {
            QWidget form;
            QWidget *w = c.make(&form);
            form.resize(1000, 200);
            w->setGeometry(10, 10, squeezed, 40);
            QCOMPARE(ClippedTexts(&form).size(), (size_t)1);
            w->resize(std::max(w->sizeHint().width(), FittedWidth(w, kJapanese) + 40), 40);
            QVERIFY2(ClippedTexts(&form).empty(), c.kind);
            // Too low for a line of the font.
            if (!qobject_cast<QGroupBox *>(w)) {
                w->resize(w->width(), QFontMetrics(w->font()).height() / 2);
                QVERIFY2(ClippedTexts(&form).size() == 1, c.kind);
            }
            // Hidden widgets are not on the form.
            w->resize(squeezed, 40);
            w->hide();
            QVERIFY2(ClippedTexts(&form).empty(), c.kind);
        }
        // A list whose rows are lower than a line of its font.
        {
            QWidget form;
            QListWidget *list = new QListWidget(&form);
            list->addItem(FromSjis("project.prj"));
            list->setGeometry(0, 0, 300, 100);
            QVERIFY(ClippedTexts(&form).empty());
            list->setStyleSheet(QString("QListWidget::item { height: %1px; }").arg(QFontMetrics(list->font()).height() - 3));
            QCOMPARE(ClippedTexts(&form).size(), (size_t)1);
        }
        // A label's several lines: the widest counts.
        {
            QWidget form;
            QLabel *l = new QLabel(FromSjis("ab\n") + text, &form);
            l->setGeometry(0, 0, QFontMetrics(l->font()).horizontalAdvance(text) - 4, 60);
            QCOMPARE(ClippedTexts(&form).size(), (size_t)1);
        }
        // A tree row with its icon, one level down: cut when the view is
        // narrower than indentation, icon and text; a collapsed branch is
        // not shown. Rows beyond the view's height give a scroll bar.
        {
            QWidget form;
            QTreeWidget *tree = new QTreeWidget(&form);
            tree->setHeaderHidden(true);
            QTreeWidgetItem *root = new QTreeWidgetItem(tree, QStringList("root"));
            QTreeWidgetItem *leaf = new QTreeWidgetItem(root, QStringList(text));
            leaf->setIcon(0, tree->style()->standardIcon(QStyle::SP_FileIcon));
            root->setExpanded(true);
            form.resize(1000, 400);
            tree->setGeometry(0, 0, 1000, 200);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QVERIFY(ClippedTexts(&form).empty());
            QVERIFY(ScrollBarsShown(&form, Qt::Horizontal | Qt::Vertical).empty());
            tree->resize(tree->indentation() + squeezed, 200);
            QCOMPARE(ClippedTexts(&form).size(), (size_t)1);
            root->setExpanded(false);
            QVERIFY(ClippedTexts(&form).empty());
            root->setExpanded(true);
            for (int i = 0; i < 40; i++)
                new QTreeWidgetItem(root, QStringList("x"));
            tree->resize(1000, 100);
            WaitServing(20);
            QCOMPARE(ScrollBarsShown(&form, Qt::Vertical).size(), (size_t)1);
            QVERIFY(ScrollBarsShown(&form, Qt::Horizontal).empty());
        }
        // A table cell cut by its column, and by the view's right edge.
        {
            QTableWidget table(3, 2);
            table.setItem(1, 1, new QTableWidgetItem(text));
            table.setColumnWidth(0, 40);
            table.setColumnWidth(1, FittedWidth(&table, kJapanese) + 20);
            table.resize(table.verticalHeader()->width() + 40 + table.columnWidth(1) + 40, 200);
            table.show();
            QVERIFY(QTest::qWaitForWindowExposed(&table));
            QVERIFY(ClippedCells(&table).empty());
            table.setColumnWidth(1, squeezed);
            QCOMPARE(ClippedCells(&table).size(), (size_t)1);
            table.setColumnWidth(1, FittedWidth(&table, kJapanese) + 20);
            table.resize(table.verticalHeader()->width() + 40 + 30, 200);
            WaitServing(20);
            QCOMPARE(ClippedCells(&table).size(), (size_t)1);
            QCOMPARE(ScrollBarsShown(&table, Qt::Horizontal).size(), (size_t)1);
        }
    }

    // The main window, its windows and dialogs, opened from the running
    // program as its menus open them.
    void mainWindowsFitTheirTexts() { mainWindows(0); }
    void mainWindowsFitALargeFont() { mainWindows(14); }
    void requestDialogsFitTheirTexts() { requestDialogs(0); }
    void requestDialogsFitALargeFont() { requestDialogs(14); }

    // The command palette of every chapter, opened from its tab while a
    // project is being edited.
    void palettesFitTheirTexts() { palettes(0); }
    void palettesFitALargeFont() { palettes(14); }

private:
    // Each palette shows its rows whole, without a horizontal scroll bar;
    // a vertical one only when the palette is as tall as the screen below
    // it lets it be.
    void palettes(int points) {
        useFont(points);
        DialogScript script;
        QVERIFY(env_.Start(script, commDef()));
        script.File(DialogRequest::OpenFile, env_.WriteProject("c", 0, "DEF_PU  main, \"c\", @e\n"));
        formMain->menuPEdit->trigger();
        QVERIFY(WaitUntil([] { return formPrjConf->Tag == 1 && formPrjConf->isVisible(); }, 5000));
        QVERIFY(formMain->TabCon->count() >= 6);
        Survey s;
        std::vector<std::string> bars;
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        for (int ch = 0; ch < formMain->TabCon->count(); ch++) {
            formMain->TabConMouseDown(ch);
            TformBase *palette = formInfo->CmdTreeWindow(ch);
            QVERIFY(palette && palette->isVisible());
            const std::string name = "palette-" + std::to_string(ch);
            s.Look(palette, name);
            for (const std::string &b : ScrollBarsShown(palette, Qt::Horizontal))
                bars.push_back(name + ": " + b);
            // The frame's title bar and border: 64 pixels are kept free below.
            if (palette->geometry().bottom() < screen.bottom() - 64)
                for (const std::string &b : ScrollBarsShown(palette, Qt::Vertical))
                    bars.push_back(name + ": " + b + " with room below");
        }
        QVERIFY2(s.Clean(), s.Report().c_str());
        QVERIFY2(bars.empty(), bars.empty() ? "" : bars.front().c_str());
        formPrjConf->close();
        QVERIFY(script.AllAnswered());
    }

    void mainWindows(int points) {
        useFont(points);
        DialogScript script;
        QVERIFY(env_.Start(script, commDef()));
        Survey s;
        s.Look(formMain, "main");
        WindowTour tour(script, env_, [&](QWidget *w, const std::string &name) { s.Look(w, name); });
        tour.MainWindows();
        tour.Editors();
        QVERIFY2(tour.Missing.empty(), tour.Missing.empty() ? "" : tour.Missing.front().c_str());

        // The configuration window on a project.
        script.File(DialogRequest::OpenFile, env_.WriteProject("c", 0, "DEF_PU  main, \"c\", @e\n"));
        formMain->menuPEdit->trigger();
        QVERIFY(WaitUntil([] { return formPrjConf->Tag == 1 && formPrjConf->isVisible(); }, 5000));
        s.Look(formMain, "main-editing");
        s.Look(formPrjConf, "prjconf");
        formPrjConf->Modified = 0;
        formPrjConf->close();

        QVERIFY2(s.Clean(), s.Report().c_str());
        QVERIFY(script.AllAnswered());
    }

    // The operator dialogs a running program unit opens through the broker.
    void requestDialogs(int points) {
        useFont(points);
        DialogScript script;
        QVERIFY(env_.Start(script, commDef()));
        Survey s;
        WindowTour(script, env_, [&](QWidget *w, const std::string &name) { s.Look(w, name); }).RequestDialogs();
        QVERIFY2(s.Clean(), s.Report().c_str());
    }
};

QTEST_MAIN(LayoutTest)
#include "layout_test.moc"
