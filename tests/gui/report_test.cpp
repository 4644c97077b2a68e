// The report viewer and the grid loaders: report lines split into their
// cells, long files and wide lines, the scenario loader's line forms and
// row bound, the text print's pages (and a PDF of them), save-as that
// never empties the shown file and says when it fails, a report that is a
// named pipe (never opened), and the export with the desktop's opener (a
// stub on PATH).
#include "fifo_guard.h"
#include "grid_cells.h"
#include "size_limit.h"
#include "gui_test_util.h"
#include "s_info.h"
#include "s_report.h"
#include "s_vlib.h"
#include "strgrid.h"
#include "tvxcore.h"
#include "tvxplat.h"

#include <QApplication>

#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>

using namespace guitest;

namespace {

// The example record of the report format.
const char *kRecord =
    "S1F3 -1-> S (07.15 10:23:45)\r\n"
    ",L  : 2\r\n"
    ",U4 : SVID[4], 1001\r\n"
    ",U4 : SVID[4], 1002\r\n";

std::vector<std::string> rowOf(TStringGrid *g, int row) {
    std::vector<std::string> out;
    for (int c = 0; c < g->ColCount(); c++)
        out.push_back(g->Cell(c, row));
    return out;
}

// A report viewer on a file, opened as the openers open it.
TformReport *viewer(const std::string &file) { return OpenReportViewer(file, nullptr); }

}  // namespace

class ReportTest : public QObject {
    Q_OBJECT
    ScratchDir *dir_ = nullptr;
    QByteArray path_env_;

private slots:
    void init() {
        dir_ = new ScratchDir;
        BridgeInstall();
        formInfo = new TformInfo;
        path_env_ = qgetenv("PATH");
    }
    void cleanup() {
        qputenv("PATH", path_env_);
        for (QWidget *w : QApplication::topLevelWidgets())
            if (dynamic_cast<TformReport *>(w))
                w->close();
        WaitServing(20);
        delete formInfo;
        formInfo = nullptr;
        BridgeUninstall();
        delete dir_;
    }

    // The example record: the header line in column 1, an item line's
    // leading comma a blank in column 1, name and value in columns 2 and 3;
    // numbered "%3d"; the grid ends with one empty row.
    void reportLinesFillTheirCells() {
        std::string file = dir_->File("a.rep");
        WriteFile(file, kRecord);
        TformReport *r = viewer(file);
        QCOMPARE(r->RowsLoaded, 4);
        QCOMPARE(r->SG->RowCount(), 6);
        QCOMPARE(r->Caption(), "通信レポートファイル - " + file);
        QCOMPARE(rowOf(r->SG, 0), (std::vector<std::string>{"番号", "送受信ﾒｯｾｰｼﾞ", "ﾃﾞｰﾀｱｲﾃﾑ名[ﾊﾞｲﾄｻｲｽﾞ]",
                                                           "ﾃﾞｰﾀｱｲﾃﾑの値"}));
        QCOMPARE(rowOf(r->SG, 1), (std::vector<std::string>{"  1", "S1F3 -1-> S (07.15 10:23:45)", "", ""}));
        QCOMPARE(rowOf(r->SG, 2), (std::vector<std::string>{"  2", " ", "L  : 2", ""}));
        QCOMPARE(rowOf(r->SG, 4), (std::vector<std::string>{"  4", " ", "U4 : SVID[4]", "1002"}));
        QCOMPARE(rowOf(r->SG, 5), (std::vector<std::string>{"", "", "", ""}));
        QCOMPARE(r->SG->ColWidth(1), 23 * 8);

        // A file that cannot be opened: headings and empty rows.
        TformReport *none = viewer(dir_->File("gone.rep"));
        QCOMPARE(none->RowsLoaded, 0);
        QCOMPARE(none->SG->Cell(3, 0), std::string("ﾃﾞｰﾀｱｲﾃﾑの値"));
        QCOMPARE(none->Caption(), "通信レポートファイル - " + dir_->File("gone.rep"));
    }

    // Records of every width, in the grid's font at two sizes: the number,
    // record and item-name columns show their texts whole, never narrower
    // than their table widths, and the value column takes the rest.
    void columnsFitTheirTexts() {
        std::string file = dir_->File("w.rep");
        WriteFile(file, "S1F2 <-1- R (12.13 22:30:05)\r\n"
                        ",L  : 2\r\n"
                        ",A  : MDLN[6], \"TALVEX\"\r\n"
                        "S10F12 -8-> S (12.31 23:59:59)\r\n"
                        ",A  : EQUIPMENT_SOFTWARE_REVISION_TEXT[20], \"1.0\"\r\n");
        const QFont before = QApplication::font();
        for (int points : {0, 16}) {
            QFont font = before;
            if (points)
                font.setPointSize(points);
            QApplication::setFont(font);
            TformReport *r = viewer(file);
            QCOMPARE(r->SG->font(), font);
            for (int c = 0; c < 3; c++) {
                QCOMPARE(ClippedCells(r->SG, c), std::vector<QString>());
                QVERIFY(r->SG->ColWidth(c) >= kReportColumns[c].width * 8);
            }
            QCOMPARE(r->SG->ColWidth(3),
                     r->Panel1->width() - 4 - r->SG->ColWidth(0) - r->SG->ColWidth(1) - r->SG->ColWidth(2));
            r->close();
        }
        QApplication::setFont(before);
    }

    // Every line shows however many there are; a long line and a field past
    // the last column (joined to it with ",") lose nothing.
    void longFilesAndWideLines() {
        std::string many;
        for (int i = 0; i < 20005; i++)
            many += "S1F1 " + std::to_string(i) + "\r\n";
        std::string value(30000, 'v');
        many += ",A : NAME[30000], \"" + value + "\"\r\n";
        many += ",B : X[3], 1, 2, 3\n";
        std::string file = dir_->File("many.rep");
        WriteFile(file, many);
        TStringGrid g;
        g.SetColCount(4);
        int n = LoadCsvFileToGrid(2, &g, file.c_str(), 4, kReportColumns, 20000);
        QCOMPARE(n, 20007);
        QCOMPARE(g.RowCount(), 20009);
        QCOMPARE(g.Cell(0, 20005), std::string("20005"));
        QCOMPARE(g.Cell(1, 20005), std::string("S1F1 20004"));
        QCOMPARE(g.Cell(3, 20006), "\"" + value + "\"");
        QCOMPARE(g.Cell(3, 20007), std::string("1,2,3"));
        QCOMPARE(g.Cell(2, 20007), std::string("B : X[3]"));
        QVERIFY(!g.EditorMode());
        LoadCsvFileToGrid(1, &g, file.c_str(), 4, kReportColumns, 10);
        QVERIFY(g.EditorMode());
    }

    // The scenario loader: "name//note::5", a name alone, trimmed fields,
    // and never a row past those it is given.
    void seqLinesAndTheRowBound() {
        std::string file = dir_->File("s.seq");
        WriteFile(file, "SEND_MSG//first note::5\r\n"
                        "WAIT\r\n"
                        " a , b ,c\r\n"
                        "X//only a note\r\n"
                        "Y::7\r\n"
                        "\r\n"
                        "LAST1\r\n"
                        "LAST2\r\n");
        TStringGrid g;
        g.SetColCount(9);
        g.SetRowCount(8);
        g.SetCell(2, 6, "kept");
        std::vector<std::string> lines;
        QVERIFY(ReadGridFileLines(file.c_str(), lines));
        QCOMPARE(lines.size(), (size_t)8);
        int n = LoadSeqFileToGrid(&g, lines, 8);
        QCOMPARE(n, 7);
        QCOMPARE(rowOf(&g, 1), (std::vector<std::string>{"", "SEND_MSG", "", "", "", "", "", "5", "first note"}));
        QCOMPARE(rowOf(&g, 2), (std::vector<std::string>{"", "WAIT", "", "", "", "", "", "0", ""}));
        QCOMPARE(rowOf(&g, 3), (std::vector<std::string>{"", "a", "b", "c", "", "", "", "", ""}));
        QCOMPARE(g.Cell(8, 4), std::string("only a note"));
        QCOMPARE(g.Cell(7, 4), std::string("0"));
        QCOMPARE(g.Cell(1, 5), std::string("Y::7"));
        QCOMPARE(g.Cell(7, 5), std::string("0"));
        QCOMPARE(g.Cell(2, 6), std::string("kept"));  // an empty line leaves its row
        QCOMPARE(g.Cell(1, 7), std::string("LAST1"));
        QCOMPARE(g.RowCount(), 8);  // LAST2 would need row 8
        // A missing file, a folder, whose reads fail, and a named pipe,
        // which is never opened, give no lines.
        const std::string folder = dir_->File("folder.seq");
        QVERIFY(QDir().mkpath(QString::fromStdString(folder)));
        tvx_test::FifoGuard pipe(dir_->File("pipe.seq"));
        QVERIFY(pipe.Made());
        for (const std::string &name : {dir_->File("none.seq"), folder, pipe.Path()}) {
            QVERIFY(!ReadGridFileLines(name.c_str(), lines));
            QVERIFY(lines.empty());
        }
        pipe.Stop();
        QVERIFY2(!pipe.HadToOpen(), "the reader waited on the pipe");
        QVERIFY(tvx_test::IsPipe(pipe.Path()));
        QVERIFY(BlankGridLine(" \t \r\n") && BlankGridLine("") && !BlankGridLine(" ,\r\n"));
    }

    // The text print: 70 rows a page, each page's lines as the printer
    // gets them; a 150-line report gives a 3-page PDF.
    void textPrintPages() {
        std::string rep;
        for (int i = 0; i < 150; i++)
            rep += "S1F1 -1-> S (01.01 00:00:00)\r\n";
        std::string file = dir_->File("p.rep");
        WriteFile(file, rep);
        TformReport *r = viewer(file);
        std::string text = r->PrintText("2026.01.02 03:04:05 ");
        QCOMPARE((int)std::count(text.begin(), text.end(), '\f'), 3);
        std::vector<std::string> lines;
        std::string cur;
        for (char c : text.substr(0, text.find('\f'))) {
            if (c == '\n') {
                lines.push_back(cur);
                cur.clear();
            } else {
                cur += c;
            }
        }
        QCOMPARE(lines[3], std::string(100, ' ') + "2026.01.02 03:04:05 ( " + file + " )");
        QCOMPARE(lines[5], std::string(9, ' ') + "番号  " + "送受信ﾒｯｾｰｼﾞ" + std::string(16, ' ') +
                               "ﾃﾞｰﾀｱｲﾃﾑ名[ﾊﾞｲﾄｻｲｽﾞ]" + std::string(8, ' ') + "ﾃﾞｰﾀｱｲﾃﾑの値");
        QCOMPARE(lines[6], std::string(10, ' ') + "  1   " + "S1F1 -1-> S (01.01 00:00:00)" + std::string(8, ' ') +
                               std::string(32, ' ') + "\t");
        QCOMPARE(lines[75], std::string(10, ' ') + " 70   " + "S1F1 -1-> S (01.01 00:00:00)" + std::string(40, ' ') +
                                "\t");
        QCOMPARE(lines.back(), std::string(88, ' ') + "- 1 -");
        QCOMPARE(text.substr(text.size() - 2), std::string("\f\n"));

        DialogScript script;
        std::string pdf = dir_->File("p.pdf");
        script.Other(DialogRequest::Print, [&](DialogRequest &req) {
            req.printer->setOutputFormat(QPrinter::PdfFormat);
            req.printer->setOutputFileName(QString::fromStdString(pdf));
            req.result = mrOk;
        });
        r->menuTextClick();
        QCOMPARE(PdfPages(pdf), 3);
        // The screen copy: one page.
        std::string shot = dir_->File("h.pdf");
        script.Other(DialogRequest::Print, [&](DialogRequest &req) {
            req.printer->setOutputFormat(QPrinter::PdfFormat);
            req.printer->setOutputFileName(QString::fromStdString(shot));
            req.result = mrOk;
        });
        r->menuHCopyClick();
        QCOMPARE(PdfPages(shot), 1);
        // Cancelled: nothing printed.
        script.Other(DialogRequest::Print, [](DialogRequest &req) { req.result = mrCancel; });
        r->menuTextClick();
        QVERIFY(script.AllAnswered());
    }

    // Save-as copies the bytes; the shown file itself, by name in other
    // letter case or through a symbolic link, is left as it is.
    void saveAsNeverEmptiesTheShownFile() {
        std::string file = dir_->File("r.rep");
        WriteFile(file, kRecord);
        TformReport *r = viewer(file);
        DialogScript script;
        script.File(DialogRequest::SaveFile, dir_->File("copy.rep"));
        r->menuSaveClick();
        QCOMPARE(ReadFile(dir_->File("copy.rep")), std::string(kRecord));
        QCOMPARE(script.asked.back().initial, file);

        QVERIFY(QFile::link(QString::fromStdString(file), QString::fromStdString(dir_->File("link.rep"))));
        script.File(DialogRequest::SaveFile, dir_->File("link.rep"));
        r->menuSaveClick();
        script.File(DialogRequest::SaveFile, dir_->File("R.REP"));
        r->menuSaveClick();
        QCOMPARE(ReadFile(file), std::string(kRecord));
        QCOMPARE(script.Messages().size(), (size_t)0);

        // Another existing file: No keeps it, Yes replaces it.
        WriteFile(dir_->File("other.rep"), "old");
        script.File(DialogRequest::SaveFile, dir_->File("other.rep"));
        script.Button(mrNo);
        r->menuSaveClick();
        QCOMPARE(ReadFile(dir_->File("other.rep")), std::string("old"));
        QCOMPARE(script.Messages().back(), std::string("同じ名前のﾌｧｲﾙが存在します。\n書き込みますか？"));
        script.File(DialogRequest::SaveFile, dir_->File("other.rep"));
        script.Button(mrYes);
        r->menuSaveClick();
        QCOMPARE(ReadFile(dir_->File("other.rep")), std::string(kRecord));
        QVERIFY(script.AllAnswered());
    }

    // A copy that cannot be made says so in a box naming the chosen file,
    // and leaves nothing behind: a folder that does not exist, a name
    // under a plain file, and a disk that fills up part-way over an
    // existing file, which keeps its bytes.
    void saveAsThatFailsSaysSo() {
        std::string file = dir_->File("r.rep");
        WriteFile(file, kRecord);
        WriteFile(dir_->File("plain"), "x");
        WriteFile(dir_->File("kept.rep"), "kept");
        TformReport *r = viewer(file);
        const struct {
            std::string path;
            bool exists;
            const char *reason;
        } cases[] = {
            {dir_->File("none/copy.rep"), false, kNoFolderReason},
            {dir_->File("plain/copy.rep"), false, "一時ファイルを作成できません。フォルダーでないものが途中にあります。"},
            {dir_->File("kept.rep"), true, kNoRoomReason},
        };
        for (const auto &c : cases) {
            DialogScript script;
            script.File(DialogRequest::SaveFile, c.path);
            if (c.exists)
                script.Button(mrYes);
            script.Button(mrOk);
            {
                FileSizeLimit full(16);
                r->menuSaveClick();
            }
            QVERIFY2(script.AllAnswered(), c.path.c_str());
            QCOMPARE(script.LastMessage(), SaveFailedBox(c.path, c.reason));
            QCOMPARE(script.asked.back().buttons, (int)mbOK);
            if (c.exists)
                QCOMPARE(ReadFile(c.path), std::string("kept"));
            else
                QVERIFY(!QFile::exists(QString::fromStdString(c.path)));
        }
        QCOMPARE(ReadFile(file), std::string(kRecord));
        QCOMPARE(QDir(QString::fromStdString(dir_->Path())).entryList(QDir::Files | QDir::NoDotAndDotDot),
                 QStringList({"kept.rep", "plain", "r.rep"}));
    }

    // A report that is a named pipe is never opened: the viewer shows the
    // headings alone, and a save-as copies nothing and says so in a box
    // naming the copy.
    void pipeReportIsNeitherShownNorCopied() {
        tvx_test::FifoGuard pipe(dir_->File("p.rep"));
        QVERIFY(pipe.Made());
        TformReport *r = viewer(pipe.Path());
        QCOMPARE(r->RowsLoaded, 0);
        QCOMPARE(r->SG->Cell(3, 0), std::string("ﾃﾞｰﾀｱｲﾃﾑの値"));
        QCOMPARE(r->SG->Cell(1, 1), std::string());
        const std::string copy = dir_->File("copy.rep");
        DialogScript script;
        script.File(DialogRequest::SaveFile, copy);
        script.Button(mrOk);
        r->menuSaveClick();
        QVERIFY(script.AllAnswered());
        const std::string box = copy + " を保存できませんでした。";
        QCOMPARE(script.LastMessage().substr(0, box.size()), box);
        QVERIFY(!QFile::exists(QString::fromStdString(copy)));
        pipe.Stop();
        QVERIFY2(!pipe.HadToOpen(), "the viewer waited on the pipe");
        QVERIFY(tvx_test::IsPipe(pipe.Path()));
    }

    // The export: the CSV's exact bytes, then the opener found on PATH,
    // started with the CSV as its only argument; an existing CSV is asked
    // about; no opener, and one that cannot start, are reported.
    void exportStartsTheOpener() {
        QDir(QString::fromStdString(dir_->Path())).mkpath("my reports");
        std::string file = dir_->File("my reports/x.rep");
        WriteFile(file, kRecord);
        std::string csv = dir_->File("my reports/x.csv");
        QDir(QString::fromStdString(dir_->Path())).mkpath("bin");
        std::string out = dir_->File("opener.out");
        WriteFile(dir_->File("bin/xdg-open"), "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + out + "\"\n");
        QFile::setPermissions(QString::fromStdString(dir_->File("bin/xdg-open")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", QByteArray::fromStdString(dir_->File("bin") + ":") + path_env_);

        TformReport *r = viewer(file);
        DialogScript script;
        r->menuExcelClick();
        QCOMPARE(ReadFile(csv), std::string("送受信ﾒｯｾｰｼﾞ,ﾃﾞｰﾀｱｲﾃﾑ名[ﾊﾞｲﾄｻｲｽﾞ],ﾃﾞｰﾀｱｲﾃﾑの値\r\n"
                                            "S1F3 -1-> S (07.15 10:23:45),,\r\n"
                                            " ,L  : 2,\r\n"
                                            " ,U4 : SVID[4],1001\r\n"
                                            " ,U4 : SVID[4],1002\r\n"));
        QVERIFY(WaitUntil([&] { return QFile::exists(QString::fromStdString(out)); }, 5000));
        QVERIFY(WaitUntil([&] { return ReadLines(out).size() == 2; }, 5000));
        QCOMPARE(ReadLines(out), (std::vector<std::string>{"1", csv}));
        QCOMPARE(formInfo->ExcelPath, dir_->File("bin/xdg-open"));

        // The CSV exists: No leaves it, Yes writes it again.
        WriteFile(csv, "mine");
        script.Button(mrNo);
        r->menuExcelClick();
        QCOMPARE(ReadFile(csv), std::string("mine"));
        QCOMPARE(script.Messages().back(), "既にﾌｧｲﾙ " + csv + " が存在します。上書きしますか？");
        QCOMPARE(script.asked.back().icon, (int)miNone);
        QFile::remove(QString::fromStdString(out));
        script.Button(mrYes);
        r->menuExcelClick();
        QVERIFY(ReadFile(csv).rfind("送受信ﾒｯｾｰｼﾞ,", 0) == 0);

        // A CSV that cannot be written whole: the old one stays, a box says
        // so, and nothing is started.
        QVERIFY(WaitUntil([&] { return ReadLines(out).size() == 2; }, 5000));  // started again
        WriteFile(csv, "mine");
        QFile::remove(QString::fromStdString(out));
        script.Button(mrYes);
        script.Button(mrOk);
        {
            FileSizeLimit full(16);
            r->menuExcelClick();
        }
        QCOMPARE(script.Messages().back(), SaveFailedBox(csv, kNoRoomReason));
        QCOMPARE(ReadFile(csv), std::string("mine"));
        WaitServing(300);
        QVERIFY(!QFile::exists(QString::fromStdString(out)));

        // The path found is kept; once it cannot start: reported.
        qputenv("PATH", QByteArray::fromStdString(dir_->File("my reports")));
        formInfo->ExcelPath = dir_->File("bin/gone");
        script.Button(mrYes);
        script.Button(mrOk);
        r->menuExcelClick();
        QCOMPARE(script.Messages().back(), std::string("Excelの起動ができませんでした。"));
        // None on PATH: reported, and looked for again next time.
        formInfo->ExcelPath.clear();
        script.Button(mrYes);
        script.Button(mrOk);
        r->menuExcelClick();
        QCOMPARE(script.Messages().back(), std::string("Excelﾌﾟﾛｸﾞﾗﾑが見つかりません。"));
        QVERIFY(formInfo->ExcelPath.empty());
        QVERIFY(script.AllAnswered());

        // A grid whose first data row is empty exports only its headings.
        WriteFile(dir_->File("e.rep"), "");
        TformReport *e = viewer(dir_->File("e.rep"));
        formInfo->ExcelPath = dir_->File("bin/xdg-open");
        e->menuExcelClick();
        QCOMPARE(ReadFile(dir_->File("e.csv")),
                 std::string("送受信ﾒｯｾｰｼﾞ,ﾃﾞｰﾀｱｲﾃﾑ名[ﾊﾞｲﾄｻｲｽﾞ],ﾃﾞｰﾀｱｲﾃﾑの値\r\n"));
        // The opener has written (the scratch folder is removed after it).
        QVERIFY(WaitUntil([&] { return ReadLines(out).size() == 2; }, 5000));
        QCOMPARE(ReadLines(out), (std::vector<std::string>{"1", dir_->File("e.csv")}));
    }

    // The opener found in a folder with a Japanese name starts on the CSV;
    // one in a folder whose name Shift-JIS cannot hold ("〜" as a Japanese
    // desktop types it) is refused in a box naming it: nothing starts and
    // nothing is kept of it.
    void openerInAJapaneseFolder() {
        std::string file = dir_->File("x.rep");
        WriteFile(file, kRecord);
        const std::string out = dir_->File("opener.out");
        auto opener = [&](const QString &folder) {
            const QString at = QString::fromStdString(dir_->Path()) + "/" + folder;
            QDir().mkpath(at);
            WriteFile(QFile::encodeName(at + "/xdg-open").toStdString(),
                      "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + out + "\"\n");
            QFile::setPermissions(at + "/xdg-open", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            qputenv("PATH", QFile::encodeName(at) + ":" + path_env_);
            formInfo->ExcelPath.clear();
        };
        TformReport *r = viewer(file);
        DialogScript script;
        opener(QString::fromUtf16(u"道具"));
        r->menuExcelClick();
        QVERIFY(WaitUntil([&] { return ReadLines(out).size() == 1; }, 5000));
        QCOMPARE(ReadLines(out), std::vector<std::string>{dir_->File("x.csv")});
        QCOMPARE(formInfo->ExcelPath, dir_->Path() + "/道具/xdg-open");

        QFile::remove(QString::fromStdString(out));
        const QString wave = QString::fromUtf16(u"道具\u301C");
        opener(wave);
        script.Button(mrYes);  // the CSV exists
        script.Button(mrOk);
        r->menuExcelClick();
        QVERIFY(script.AllAnswered());
        QVERIFY(script.asked.back().wide_text.contains(wave + "/xdg-open"));
        QCOMPARE(script.asked.back().icon, (int)miError);
        QVERIFY(formInfo->ExcelPath.empty());
        WaitServing(300);
        QVERIFY(!QFile::exists(QString::fromStdString(out)));
    }

    // The command-line quoting keeps blanks, quotes and backslashes.
    void quotedArgumentsSplitBack() {
        const char *cases[] = {"a b", "say \"hi\"", "tail\\", "c:\\dir\\x y\\", "表\\示"};
        for (const char *c : cases) {
            std::vector<std::string> words = plat_split_command_line(QuoteCommandArg(c).c_str());
            QCOMPARE(words, std::vector<std::string>{c});
        }
    }
};

QTEST_MAIN(ReportTest)
#include "report_test.moc"
