// The GUI helper routines and support units: text and file helpers, the
// field splitter, the ring queue, the info queue and the byte routines.
#include "gui_test_util.h"
#include "s_clist.h"
#include "s_lib.h"
#include "s_malloc.h"
#include "s_memory.h"
#include "s_mlist.h"
#include "size_limit.h"
#include "tvxcore.h"
#include "tvxplat.h"

#include <QComboBox>
#include <QFileInfo>
#include <QListWidget>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <thread>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

using namespace guitest;

class HelpersTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { BridgeInstall(); }
    void cleanupTestCase() { BridgeUninstall(); }

    void nameAndTextRoutines() {
        struct SyntaxCase {
            const char *text;
            int result;
        } syntax[] = {{"9abc", -1}, {"abc def", -1}, {"abc", 0}, {"", 0}, {"+x", -1},
                      {"-1", -1},   {"a\tb", -1},    {"@loc", 0}, {"名前", 0}};
        for (const SyntaxCase &c : syntax)
            QCOMPARE(CheckNameSyntax(c.text), c.result);
        QCOMPARE(BadNameInitial('A'), 0);
        QCOMPARE(BadNameInitial('#'), 0);
        QCOMPARE(BadNameInitial('_'), 1);
        QCOMPARE(BadNameInitial('1'), 1);
        QCOMPARE(BadNumberChar('+'), 0);
        QCOMPARE(BadNumberChar('x'), 1);

        const char *ops[][2] = {{">", " > "}, {"<", " < "}, {"|", " | "}, {"&", " & "},
                                {"~", " ~"},  {">=", ">="}, {"==", "=="}};
        for (auto &o : ops)
            QCOMPARE(SpaceOperator(o[0]), std::string(o[1]));

        QCOMPARE(PadRight("ab", 5), std::string("ab   "));
        QCOMPARE(PadRight("abcdef", 3), std::string("abcdef"));
        QCOMPARE(StripQuotes("\"x y\""), std::string("x y"));
        QCOMPARE(TrimQuotes(""), std::string());
        char inplace[] = "\"abc\"";
        QCOMPARE(std::string(StripQuotesInPlace(inplace)), std::string("abc"));

        struct HexCase {
            const char *text;
            int value;
        } hex[] = {{"X=1F", 31}, {"X=", 0}, {"X1F", -1}, {"a=ffz", 255}, {"=10=2", 16}};
        for (const HexCase &c : hex)
            QCOMPARE(HexValueAfterEquals(c.text), c.value);

        QCOMPARE(IsSjisLeadByte(0x81), 1);
        QCOMPARE(IsSjisLeadByte(0x9F), 1);
        QCOMPARE(IsSjisLeadByte(0xA0), 0);
        QCOMPARE(IsSjisLeadByte(0xE0), 1);
        QCOMPARE(IsSjisLeadByte(0xFD), 0);
        QCOMPARE(BaudRateIndex(2400), 5);
        QCOMPARE(BaudRateIndex(300), -1);
        QCOMPARE(BaudRateAt(0), 38400);
        QCOMPARE(BaudRateAt(8), -1);

        // File names: stored form doubles backslashes, a Shift-JIS pair whose
        // second byte is 0x5C stays whole.
        QCOMPARE(EncodeFileName("c:\\dir\\表.prj"), std::string("c:\\\\dir\\\\表.prj"));
        QCOMPARE(DecodeFileName("\"c:\\\\dir\\\\表.prj\""), std::string("c:\\dir\\表.prj"));
        // A stored form past 255 bytes is refused whole, never cut.
        struct { std::string name; bool ok; } forms[] = {
            {"c:\\" + std::string(251, 'f'), true},   // 255 bytes stored
            {"c:\\" + std::string(252, 'f'), false},  // 256
            {std::string(300, 'g'), false},
        };
        for (const auto &f : forms) {
            std::string stored = "before";
            QCOMPARE(EncodeFileName(f.name, stored), f.ok);
            QCOMPARE(stored, f.ok ? EncodeFileName(f.name) : std::string("before"));
        }
    }

    // Stored names are relative to the project folder; reading them back
    // against the folder gives the same file, backslash separators included.
    void relativeAndAbsoluteNames() {
        struct { const char *folder, *path, *rel; } cases[] = {
            {"/w/prj", "/w/prj/a.pro", "a.pro"},
            {"/w/prj/", "/w/prj/sub/x.pro", "sub/x.pro"},
            {"/w/prj", "/w/lib/x.pro", "../lib/x.pro"},
            {"/w/prj/deep", "/x.pro", "../../../x.pro"},
            {"\\w\\prj", "\\w\\prj\\表\\y.msg", "表/y.msg"},
            {"/w/prj", "", ""},
        };
        for (auto &c : cases) {
            std::string rel = RelativeFileName(c.folder, c.path);
            QCOMPARE(rel, std::string(c.rel));
            if (*c.path)
                QCOMPARE(AbsoluteFileName(c.folder, rel), AbsoluteFileName("/", c.path));
        }
        QCOMPARE(AbsoluteFileName("/w/prj", "..\\lib\\x.pro"), std::string("/w/lib/x.pro"));
    }

    // A relative folder, or none, stands in the current folder as the
    // system names it: a Japanese name on the disk, and one written there
    // in Shift-JIS bytes (made on another system).
    void relativeFolderInACurrentJapaneseFolder() {
        ScratchDir dir;
        const std::string utf8 = dir.Path() + "/作業", raw = dir.Path() + "/資料";
        QVERIFY(::mkdir(DiskName(utf8).c_str(), 0700) == 0);
        QVERIFY(::mkdir(raw.c_str(), 0700) == 0);
        for (const std::string &here : {utf8, raw}) {
            QCOMPARE(plat_set_current_folder(here.c_str()), 0);
            QCOMPARE(AbsoluteFileName("", "a.pro"), here + "/a.pro");
            QCOMPARE(AbsoluteFileName("sub/..\\表", "a.pro"), here + "/表/a.pro");
            QCOMPARE(AbsoluteFileName("/w", "a.pro"), std::string("/w/a.pro"));
        }
        QCOMPARE(plat_set_current_folder(dir.Path().c_str()), 0);
    }

    // The lines take the file's place only when written whole: a write that
    // runs out of room, or a folder at the name, leaves what was there.
    void textLinesReplaceTheFileOnlyWhenWhole() {
        ScratchDir dir;
        const std::string file = dir.File("hist.his");
        QVERIFY(WriteTextLines(file, {"old", "表"}));
        std::vector<std::string> many(100, std::string(40, 'x'));
        bool written;
        {
            FileSizeLimit full(1000);
            written = WriteTextLines(file, many);
        }
        QVERIFY(!written);
        QCOMPARE(ReadFile(file), std::string("old\r\n表\r\n"));
        QVERIFY(!QFile::exists(QString::fromStdString(file + ".$$$")));
        QVERIFY(QDir().mkpath(QString::fromStdString(dir.File("sub.his"))));
        QVERIFY(!WriteTextLines(dir.File("sub.his"), {"x"}));
        QVERIFY(QFileInfo(QString::fromStdString(dir.File("sub.his"))).isDir());
        QVERIFY(WriteTextLines(file, many));
        std::vector<std::string> back;
        QVERIFY(ReadTextLines(file, back, 200));
        QCOMPARE(back, many);
    }

    // A home file keeps the separator its caller joins with, and either
    // spelling names the one file through the platform layer: in the current
    // folder while there is no main window, and under a Shift-JIS folder
    // whose second byte is the backslash.
    void homeFilesJoinedEitherWay() {
        ScratchDir dir;
        QCOMPARE(HomeFolder(), ToSjis(QDir::currentPath()));
        std::string folder = dir.Path() + "/表";
        QCOMPARE(mkdir(folder.c_str(), 0700), 0);
        // Qt reads the folder's name as UTF-8 and cannot remove it.
        struct Gone {
            std::string folder;
            ~Gone() {
                std::remove((folder + "/src.his").c_str());
                rmdir(folder.c_str());
            }
        } gone{folder};
        struct { std::string written, read; } cases[] = {
            {HomeFile("man_hist.his", '\\'), dir.File("man_hist.his")},
            {HomeFile("prj_hist.his"), HomeFolder() + "\\prj_hist.his"},
            {JoinPath(folder, "src.his", '\\'), folder + "/src.his"},
        };
        QCOMPARE(cases[0].written, ToSjis(QDir::currentPath()) + "\\man_hist.his");
        QCOMPARE(cases[1].written, ToSjis(QDir::currentPath()) + "/prj_hist.his");
        for (auto &c : cases) {
            QVERIFY(WriteTextLines(c.written, {"one", "表"}));
            std::vector<std::string> lines;
            QVERIFY(ReadTextLines(c.read, lines, 10));
            QCOMPARE(lines, (std::vector<std::string>{"one", "表"}));
        }
        QCOMPARE(ReadFile(folder + "/src.his"), std::string("one\r\n表\r\n"));
    }

    // A settings file's colours, read after four lines of its own: each in
    // 24 bits, one that is not gives way to its default alone, and a text
    // colour equal to its background (as read, or once given way) takes
    // the default pair. The other lines of the look are read as they are.
    void textLookColoursInTheirRange() {
        TTextLook def;
        def.back = 0xBFFFFF;
        def.fore = 0x800000;
        def.family = "Def";
        struct Case {
            const char *what, *back, *text;
            uint32_t want_back, want_text;
            std::vector<int> bad;
        } cases[] = {
            {"white and black", "16777215", "0", 0xFFFFFF, 0, {}},
            {"text past 24 bits on white", "16777215", "33554431", 0xFFFFFF, 0x800000, {6}},
            {"text one past 24 bits", "255", "16777216", 0xFF, 0x800000, {6}},
            {"background past 24 bits", "33554431", "16777215", 0xBFFFFF, 0xFFFFFF, {5}},
            {"equal colours", "255", "255", 0xBFFFFF, 0x800000, {5, 6}},
            {"text given way to the background's colour", "8388608", "-1", 0xBFFFFF, 0x800000, {5, 6}},
        };
        for (const Case &c : cases) {
            const std::vector<std::string> lines = {"300", "500", "520", "420", c.back, c.text,
                                                    "1",   "IPAGothic", "12", "2"};
            TTextLook look;
            const std::vector<int> bad = ReadTextLook(lines, 4, def, look);
            QVERIFY2(look.back == c.want_back, c.what);
            QVERIFY2(look.fore == c.want_text, c.what);
            QVERIFY2(bad == c.bad, c.what);
            QVERIFY2(look.charset == 1 && look.family == "IPAGothic" && look.size == 12 && look.style == 2, c.what);
        }
    }

    void splitFields() {
        struct Case {
            const char *text;
            int n;
            int quote;
            int stop;
            std::vector<std::string> fields;
        } cases[] = {
            {"a,b,c,d", 3, 0, 0, {"a", "b", "c"}},
            {"a;b", 3, 0, ';', {"a", "", ""}},
            {"a,,c", 3, 0, 0, {"a", "", "c"}},
            {"表,x", 2, 0, 0, {"表", "x"}},                // 表 = 0x95 0x5C, not an escape
            {"a\\,b,c", 2, 0, 0, {"a\\,b", "c"}},          // backslash takes the next byte
            {"\\q,x\",y", 2, 1, 0, {"\\q,x\"", "y"}},      // quoted run up to the '"'
            {"a\x82", 2, 0, 0, {"a\x82", ""}},              // cut pair at the end
        };
        for (const Case &c : cases) {
            std::vector<std::string> out;
            QCOMPARE(SplitFields(c.text, out, c.n, c.quote, c.stop), 1);
            QCOMPARE(out, c.fields);
        }
        // A field stops at 8192 bytes; without a ',' there the split ends.
        std::string longField(kSplitFieldMax + 5, 'x');
        std::vector<std::string> out;
        SplitFields((longField + ",b").c_str(), out, 2, 0, 0);
        QCOMPARE(out[0].size(), (size_t)kSplitFieldMax);
        QCOMPARE(out[1], std::string());
        SplitFields((std::string(kSplitFieldMax, 'y') + ",b").c_str(), out, 2, 0, 0);
        QCOMPARE(out[1], std::string("b"));
    }

    void listFillersSortWithoutCase() {
        QListWidget list;
        QComboBox combo;
        std::vector<std::string> names = {"beta", "Alpha", "gamma", "ALPHA2", "_x"};
        FillControlFromList(&list, names, 1);
        QStringList got;
        for (int i = 0; i < list.count(); i++)
            got << list.item(i)->text();
        QCOMPARE(got, (QStringList{"Alpha", "ALPHA2", "beta", "gamma", "_x"}));
        std::vector<std::string> unsorted = {"b", "a"};
        combo.addItem("old");
        FillControlFromList(&combo, unsorted, 0);
        QCOMPARE(combo.count(), 2);
        QCOMPARE(combo.itemText(0), QString("b"));
    }

    // Names of a project's labels, subroutines and variables, sorted
    // without regard to case; the type filter chooses the variables.
    void nameListsFromAProject() {
        std::string fx = std::string(TVX_FIXTURES) + "/prog/";
        QCOMPARE(API_SetupPropCmd((fx + "constant.txt").c_str(), (fx + "property.txt").c_str(),
                                  (fx + "variable.txt").c_str(), (fx + "msgvar.txt").c_str(),
                                  (fx + "command.txt").c_str(), (fx + "pulib.prl").c_str()),
                 0);
        QVERIFY(API_allocate_prj_blk(0) != nullptr);
        char lab1[] = "zLab", lab2[] = "Alab", sub1[] = "sub_b", sub2[] = "SUB_A";
        QVERIFY(API_make_prj_a_lab(0, 0, lab1) >= 0);
        QVERIFY(API_make_prj_a_lab(0, 0, lab2) >= 0);
        QVERIFY(API_make_prj_a_subr(0, 0, sub1) >= 0);
        QVERIFY(API_make_prj_a_subr(0, 0, sub2) >= 0);
        QCOMPARE(API_make_new_var(0, "wCount", DT_INT32, 1, "0", ""), 0);
        QCOMPARE(API_make_new_var(0, "aName", DT_STRING, 1, "", ""), 0);
        QCOMPARE(API_make_new_var(0, "Bcount", DT_INT32, 1, "0", ""), 0);
        QListWidget list;
        auto items = [&list] {
            QStringList out;
            for (int i = 0; i < list.count(); i++)
                out << list.item(i)->text();
            return out;
        };
        list.addItem("stale");
        FillLabelNameList(0, &list);
        QCOMPARE(items(), (QStringList{"Alab", "zLab"}));
        FillSubrNameList(0, &list);
        QCOMPARE(items(), (QStringList{"SUB_A", "sub_b"}));
        FillVarNameList(0, 0, 2, &list, 0);  // 32-bit integers
        QVERIFY(items().contains("Bcount") && items().contains("wCount"));
        QVERIFY(!items().contains("aName"));
        QVERIFY(items().indexOf("Bcount") < items().indexOf("wCount"));
        API_FreeAllInfo();
    }

    // The project file names its files relative to its own folder, the
    // core keeps the absolute names; the project moved with its files to
    // another folder still finds them.
    void projectSavedWithRelativeNames() {
        ScratchDir dir;
        QDir root(QString::fromStdString(dir.Path()));
        for (const char *sub : {"a/msg", "a/prog", "a/prj", "b"})
            QVERIFY(root.mkpath(sub));
        const std::string msg = dir.File("a/msg/m.msg"), prog = dir.File("a/prog/p.pro");
        WriteFile(msg, "A S1F1 \\\r\n");
        WriteFile(prog, "<FMT-1>\r\n");
        const int prj = 9;
        QVERIFY(API_allocate_prj_blk(prj));
        API_set_project_name(prj, "demo");
        API_set_smsg_file_name(prj, msg.c_str());
        API_set_prog_file(prj, 0, prog.c_str());
        const std::string file = dir.File("a/prj/demo.prj");
        QCOMPARE(SaveProjectRelative(prj, 1, 0, file), 0);
        std::vector<std::string> lines = ReadLines(file);
        QVERIFY(std::find(lines.begin(), lines.end(), "$MSG_FILE ../msg/m.msg") != lines.end());
        QVERIFY(std::find(lines.begin(), lines.end(), "$PROG_FILE ../prog/p.pro") != lines.end());
        char buf[1024] = {};
        API_get_smsg_file_name(prj, buf);
        QCOMPARE(std::string(buf), msg);
        API_get_prog_file(prj, 0, buf);
        QCOMPARE(std::string(buf), prog);

        // A file that cannot be written: the core's error, the names kept.
        QVERIFY(SaveProjectRelative(prj, 1, 0, dir.File("missing/x.prj")) != 0);
        API_get_smsg_file_name(prj, buf);
        QCOMPARE(std::string(buf), msg);
        API_free_project(prj);

        // Moved to another folder and loaded there.
        QVERIFY(root.rename("a", "b/moved"));
        const std::string moved = dir.File("b/moved/prj/demo.prj");
        const int again = 10;
        QVERIFY(API_allocate_prj_blk(again));
        QCOMPARE(API_load_project_file_head(again, 0, moved.c_str()), 0);
        API_get_smsg_file_name(again, buf);
        QVERIFY(plat_file_exists(AbsoluteFileName(FolderOf(moved), buf).c_str()));
        API_get_prog_file(again, 0, buf);
        QCOMPARE(AbsoluteFileName(FolderOf(moved), buf), dir.File("b/moved/prog/p.pro"));
        API_free_project(again);
    }

    void filesDatesAndSort() {
        ScratchDir dir;
        QCOMPARE(CompareFileDates("none1", "none2"), 10);
        WriteFile(dir.File("a.txt"), "x");
        QCOMPARE(CompareFileDates("a.txt", "none2"), 11);
        WriteFile(dir.File("b.txt"), "y");
        struct utimbuf older = {1000000000, 1000000000}, newer = {1000000100, 1000000100},
                       same_step = {1000000001, 1000000001};
        utime(dir.File("a.txt").c_str(), &older);
        utime(dir.File("b.txt").c_str(), &newer);
        QCOMPARE(CompareFileDates("a.txt", "b.txt"), -1);
        QCOMPARE(CompareFileDates("b.txt", "a.txt"), 1);
        utime(dir.File("b.txt").c_str(), &same_step);  // within one 2-second step
        QCOMPARE(CompareFileDates("a.txt", "b.txt"), 0);

        WriteFile(dir.File("s.txt"), "pear\r\nApple\nbanana\r\n" + std::string(300, 'z') + "\n");
        QCOMPARE(SortTextFile("s.txt", 0), 0);
        QCOMPARE(ReadFile(dir.File("s.txt")),
                 "Apple\r\nbanana\r\npear\r\n" + std::string(256, 'z') + "\r\n");
        QCOMPARE(SortTextFile("missing.txt", 3), 0);
        QVERIFY(!plat_file_exists("missing.txt"));
        // The sorted lines run out of room part-way: the file stays unsorted
        // and whole, and the answer says so.
        const std::string unsorted = "pear\r\n" + std::string(300, 'y') + "\r\nApple\r\n";
        WriteFile(dir.File("s.txt"), unsorted);
        {
            FileSizeLimit full(100);
            QCOMPARE(SortTextFile("s.txt", 3), -1);
        }
        QCOMPARE(ReadFile(dir.File("s.txt")), unsorted);
    }

    void longItemTextAsksOnlyAbove12000() {
        DialogScript script;
        QCOMPARE(ConfirmLongItemText(std::string(12000, 'a')), 0);
        QVERIFY(script.asked.empty());
        script.Button(mrYes);
        QCOMPARE(ConfirmLongItemText(std::string(12001, 'a')), 1);
        script.Button(mrNo);
        QCOMPARE(ConfirmLongItemText(std::string(20000, 'a')), 0);
        QCOMPARE(script.asked.size(), (size_t)2);
        const std::string &text = script.asked[0].text;
        QVERIFY(text.find("本ｱｲﾃﾑの表示ﾃﾞｰﾀ長は 12001 bytesです。\n") == 0);
        QVERIFY(text.find("(12000 bytes)") != std::string::npos);
        QVERIFY(text.find("\n\"はい(Y)\"を選択すると編集を中止します。") != std::string::npos);
        QCOMPARE(script.asked[0].icon, (int)miNone);
        QCOMPARE(script.asked[0].buttons, (int)mbYesNo);
    }

    void ringQueue() {
        TRing ring;
        RingInit(ring, 3);
        for (intptr_t v : {11, 12, 13})
            QCOMPARE(RingPut(ring, v), 0);
        QCOMPARE(RingPut(ring, 14), 2);
        QCOMPARE(RingGet(ring), (intptr_t)11);
        QCOMPARE(RingPut(ring, 14), 0);  // wraps
        QCOMPARE(RingGet(ring), (intptr_t)12);
        QCOMPARE(RingGet(ring), (intptr_t)13);
        QCOMPARE(RingGet(ring), (intptr_t)14);
        QCOMPARE(RingGet(ring), (intptr_t)0);
        QCOMPARE(ring.count, 0);
    }

    void bytes() {
        unsigned char buf[6] = {1, 2, 3, 4, 5, 6};
        FillBytes(buf, 9, 0);
        FillBytes(buf, 9, -3);
        CopyBytes(buf, "zz", 0);
        CopyBytes(buf, "zz", -1);
        QCOMPARE(buf[0], (unsigned char)1);
        FillBytes(buf + 1, 0xAB, 2);
        QCOMPARE(buf[1], (unsigned char)0xAB);
        QCOMPARE(buf[3], (unsigned char)4);
        CopyBytes(buf + 4, "xy", 2);
        QCOMPARE(buf[4], (unsigned char)'x');
        QCOMPARE(buf[5], (unsigned char)'y');
    }

    // The info queue keeps order across threads and reports empty and full.
    void infoQueue() {
        InfoQueueInit();
        TInfoEntry e{7, nullptr};
        QCOMPARE(InfoQueueGet(e), 1);
        QCOMPARE(e.kind, (intptr_t)7);  // untouched
        const int kThreads = 4, kEach = 500;
        std::vector<std::thread> ts;
        for (int t = 0; t < kThreads; t++)
            ts.emplace_back([t] {
                for (int i = 0; i < kEach; i++) {
                    int *v = static_cast<int *>(SafeAllocMem(sizeof(int)));
                    *v = t * 10000 + i;
                    InfoQueuePut(TInfoEntry{1, v});
                }
            });
        for (std::thread &t : ts)
            t.join();
        std::vector<int> last(kThreads, -1);
        int n = 0;
        while (InfoQueueGet(e) == 0) {
            int v = *static_cast<int *>(e.data);
            SafeFreeMem(e.data);
            QVERIFY(v % 10000 > last[v / 10000]);
            last[v / 10000] = v % 10000;
            n++;
        }
        QCOMPARE(n, kThreads * kEach);
        // Full at 10000: the 10001st put is refused and frees its node.
        for (int i = 0; i < kInfoQueueCapacity; i++)
            QCOMPARE(InfoQueuePut(TInfoEntry{2, nullptr}), 0);
        QCOMPARE(InfoQueuePut(TInfoEntry{2, nullptr}), 2);
        int drained = 0;
        while (InfoQueueGet(e) == 0)
            drained++;
        QCOMPARE(drained, kInfoQueueCapacity);
    }

    // The queue's lock excludes while held and is taken once released.
    void infoQueueLockExcludes() {
        QCOMPARE(InfoQueueLock(), (int)PLAT_WAIT_OK);
        std::atomic<bool> got{false};
        std::thread t([&] {
            TInfoEntry e;
            InfoQueueGet(e);
            got.store(true);
        });
        QThread::msleep(50);
        QVERIFY(!got.load());
        InfoQueueUnlock();
        t.join();
        QVERIFY(got.load());
    }

    // A wait that runs out does not let the waiter in unguarded: it goes on
    // waiting until the holder lets go (short slices stand for the 20 s).
    void timedOutWaitKeepsWaiting() {
        plat_mutex *m = plat_mutex_create();
        std::atomic<bool> held{false}, released{false};
        std::thread holder([&] {
            plat_mutex_lock(m, PLAT_INFINITE);
            held.store(true);
            QThread::msleep(300);
            released.store(true);
            plat_mutex_unlock(m);
        });
        while (!held.load())
            QThread::msleep(1);
        QVERIFY(LockGuarded(m, "test", 20));
        QVERIFY(released.load());
        plat_mutex_unlock(m);
        holder.join();
        plat_mutex_destroy(m);
    }
};

QTEST_MAIN(HelpersTest)
#include "helpers_test.moc"
