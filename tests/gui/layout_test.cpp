// Texts that fit their widgets: every form of the main windows, opened as
// a user opens it in a started program, shows each label, button, check
// box, radio button and group title whole in the font it is drawn in; the
// command palette of every chapter shows its rows whole, without a scroll
// bar while the screen has room for it. The check itself is tried first
// on widgets cut to a fixed 7 pixels a character. Pictures of the forms go to <build>/screenshots/layout-*.png.
// Each function runs in a process of its own (layout_test.functions).
#include "layout_check.h"
#include "panel_fixture.h"
#include "S_10Key.h"
#include "S_ANKey.h"
#include "builders.h"
#include "radiogroup.h"
#include "s_autprj.h"
#include "s_cghsms.h"
#include "s_cgsecs.h"
#include "s_chparam.h"
#include "s_chsel.h"
#include "s_check.h"
#include "s_commen.h"
#include "s_comsta.h"
#include "s_conf.h"
#include "s_help.h"
#include "s_hist.h"
#include "s_log.h"
#include "s_log2msg.h"
#include "s_manif.h"
#include "s_manprj.h"
#include "s_mchsel.h"
#include "s_prconf.h"
#include "s_info.h"
#include "s_main.h"
#include "s_regaut.h"
#include "s_reglib.h"
#include "s_report.h"
#include "s_select.h"
#include "s_sellib.h"
#include "s_selmet.h"
#include "s_selpro.h"
#include "s_start.h"
#include "s_svdir.h"
#include "tvxexec.h"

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
    // A modal form the action opens: looked at, then closed.
    void LookModal(DialogScript &script, const std::string &name, const std::function<void()> &open) {
        bool seen = false;
        script.Form([&, name](TformBase *f) {
            Look(f, name);
            seen = true;
            f->close();
        });
        open();
        QVERIFY2(seen, name.c_str());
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

// A request of kind 2 or 3 with its item texts and answer cells, as a
// program unit fills it; the answer goes to a thread that never reads it.
struct Request {
    ui_request r{};
    std::vector<const char *> items;
    int32_t cells[8] = {};

    Request(const char *prompt, std::vector<const char *> texts) : items(std::move(texts)) {
        r.w[4] = (intptr_t)prompt;
        r.w[5] = (intptr_t)items.size();
        r.w[6] = (intptr_t)items.data();
        r.w[7] = (intptr_t)cells;
    }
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
        s.Look(formLog, "log");
        s.LookModal(script, "easymenu", [] { formMain->BTN_menuClick(); });
        formMain->menuStatClick();
        s.Look(formCommState, "commstate");
        formCommState->close();
        s.LookModal(script, "conf", [] { formMain->B1Click(); });
        s.LookModal(script, "chsel", [] { formMain->menuSettingClick(); });
        s.LookModal(script, "sethsms", [] { ShowChannelParams(1, 3, QPoint(0, 0)); });
        s.LookModal(script, "setsecs", [] { ShowChannelParams(3, 0, QPoint(0, 0)); });
        s.LookModal(script, "selprot", [] { formSelProt->ShowModal(); });
        formChgHSMS->Channel = 2;
        s.LookModal(script, "chghsms", [] { formChgHSMS->ShowModal(); });
        formChgSECS->Channel = 2;
        s.LookModal(script, "chgsecs", [] { formChgSECS->ShowModal(); });

        // History picker with a long entry, the new-project dialogs.
        formHist->Entries[0] = env_.home->File("a/project.prj");
        formHist->Entries[1] = env_.home->File("b/project.prj");
        formHist->Count = 2;
        s.LookModal(script, "hist", [] { formHist->ShowModal(); });
        s.LookModal(script, "selmethod", [] { formSelMethod->ShowModal(); });
        formManPrj->SetParam("p.prj", "Project file(*.prj)|*.prj", env_.home->Path(), "main.pro");
        s.LookModal(script, "manprj", [] { formManPrj->ShowModal(); });
        formAutoPrj->SetParam("p.prj", "Project file(*.prj)|*.prj", "recv.pro", "main.pro", 1, 1, 1, 2, env_.home->Path());
        s.LookModal(script, "autoprj", [] { formAutoPrj->ShowModal(); });
        formSaveDir->Filter = "Project file(*.prj)|*.prj";
        formSaveDir->FileName = env_.home->File("p.prj");
        formSaveDir->Info1 = "ﾌﾟﾛｼﾞｪｸﾄﾌｧｲﾙ";
        formSaveDir->Info2 = "保存先";
        s.LookModal(script, "savedir", [] { formSaveDir->ShowModal(); });
        formComnt->show();
        s.Look(formComnt, "comment");
        formComnt->close();

        // Registration lists, the library picker, the log converter.
        s.LookModal(script, "reglib", [] { formMain->menuScClick(); });
        formMain->menuRegAutoClick();
        s.Look(formRegAuto, "regauto");
        formRegAuto->close();
        WaitServing(20);
        formMain->menuRegPrjClick();
        s.Look(formRegAuto, "regprj");
        formRegAuto->close();
        s.LookModal(script, "sellib", [] { formSelLib->ShowModal(); });
        s.LookModal(script, "log2msg", [] { formLog2Msg->ShowModal(); });
        s.LookModal(script, "about", [] { formMain->menuVersionClick(); });

        // The report viewer and the configuration window on files.
        std::string report = env_.home->File("a.rep");
        WriteFile(report, "S1F3 -1-> S (07.15 10:23:45)\r\n,L  : 2\r\n,U4 : SVID[4], 1001\r\n");
        TformReport *viewer = OpenReportViewer(report, formMain->Handle());
        QVERIFY(viewer);
        s.Look(viewer, "report");
        viewer->close();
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
        Request select("送信するメッセージを選んでください", {"S1F1 Are You There", "S1F13 Establish Communication", "S2F41 ﾎｽﾄｺﾏﾝﾄﾞ送信"});
        Request check("確認する項目", {"ﾛｰﾄﾞﾎﾟｰﾄ 1", "ﾛｰﾄﾞﾎﾟｰﾄ 2"});
        int32_t channel = 1;
        ui_request chsel{};
        chsel.w[4] = (intptr_t) "";
        chsel.w[5] = (intptr_t)&channel;
        ui_request keys{};
        char answer[UI_ANSWER_SIZE] = "12";
        keys.w[4] = (intptr_t) "ﾛｯﾄ番号";
        keys.w[7] = (intptr_t)answer;
        struct Dialog {
            const char *name;
            TformRequestDialog *form;
            ui_request *request;
        } dialogs[] = {
            {"select", MakeForm<TformSelect>(), &select.r},
            {"check", MakeForm<TformCheck>(), &check.r},
            {"mifchsel", MakeForm<TformMifChSel>(), &chsel},
            {"10key", MakeForm<Tform10Key>(), &keys},
            {"ankey", MakeForm<TformANKey>(), &keys},
        };
        for (Dialog &d : dialogs) {
            d.form->show();
            plat_send(d.form->Handle(), WM_DIALOG_REQ, (tvx_wparam)-1, (tvx_lparam)d.request);
            s.Look(d.form, d.name);
            d.form->close();
            WaitServing(20);
        }
        QVERIFY2(s.Clean(), s.Report().c_str());
    }
};

QTEST_MAIN(LayoutTest)
#include "layout_test.moc"
