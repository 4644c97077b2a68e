// Windows-style names, case-insensitive lookup, folder search, file times.
#include "tvxplat.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <utime.h>

#include <memory>

#include "../support/size_limit.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder per test, removed afterwards.
class PlatFiles : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tvxplat-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // Creates a file (and its folders) below root with the given bytes.
    void touch(const std::string &rel, const std::string &content = "x") {
        fs::path p = fs::path(root) / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
    }
    std::string root;
};

TEST(PlatPath, BackslashesBecomeSlashesButNeverInsideAShiftJisPair) {
    struct slash_case {
        const char *in;
        const char *out;
    };
    // "表" is 0x95 0x5C: its second byte is a backslash. "ソ" is 0x83 0x5C.
    const slash_case cases[] = {
        {"no_such_dir\\a\\b.txt", "no_such_dir/a/b.txt"},
        {"no_such_dir\\表\\b.txt", "no_such_dir/表/b.txt"},
        {"no_such_dir\\表示.pro", "no_such_dir/表示.pro"},
        {"no_such_dir\\ソ\\\\x", "no_such_dir/ソ//x"},
        {"no_such_dir/mixed\\sep/", "no_such_dir/mixed/sep/"},
        {"no_such_dir\\tail\x95", "no_such_dir/tail\x95"},  // cut pair at the end
        {"", ""},
    };
    for (const slash_case &c : cases) {
        SCOPED_TRACE(c.out);
        EXPECT_EQ(plat_path(c.in), c.out);
    }
    const char raw[] = {'\x95', '\x5C', '\\', 'f', 0};
    EXPECT_EQ(plat_path(raw), std::string("\x95\x5C/f"));
    EXPECT_EQ(plat_path(nullptr), "");
}

TEST_F(PlatFiles, NamesFoundWithoutRegardToCase) {
    touch("Data/Sub/File.TXT");
    touch("Data/表a.msg");
    touch("Data/\x82\x61.x");  // a pair whose second byte is 'a'
    struct lookup_case {
        const char *given;   // below root, Windows style
        const char *found;   // below root
    };
    const lookup_case cases[] = {
        {"\\Data\\Sub\\File.TXT", "/Data/Sub/File.TXT"},        // exact
        {"\\DATA\\sub\\file.txt", "/Data/Sub/File.TXT"},        // every part differs in case
        {"\\data\\表A.MSG", "/Data/表a.msg"},                     // after a pair, ASCII folds
        {"\\data\\\x82\x41.x", "/Data/\x82\x41.x"},             // pairs never fold: not found
        {"\\data\\SUB\\new.txt", "/Data/Sub/new.txt"},          // missing file, folders resolved
        {"\\nothere\\SUB\\x", "/nothere/SUB/x"},                // missing folder: rest as given
    };
    for (const lookup_case &c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(plat_path((root + c.given).c_str()), root + c.found);
    }
}

TEST_F(PlatFiles, OpenExistsRemoveRenameThroughWindowsNames) {
    touch("Proj/Main.pro", "old");
    std::string dir = root + "\\PROJ\\";
    // Write a new file into the folder named in another case.
    FILE *f = plat_fopen((dir + "Out.txt").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("abc\r\n", f);
    std::fclose(f);
    EXPECT_TRUE(fs::exists(root + "/Proj/Out.txt"));
    EXPECT_TRUE(plat_file_exists((dir + "OUT.TXT").c_str()));

    f = plat_fopen((dir + "main.PRO").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char buf[8] = {};
    EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 3u);
    std::fclose(f);
    EXPECT_STREQ(buf, "old");

    EXPECT_EQ(plat_rename((dir + "MAIN.pro").c_str(), (dir + "main.old").c_str()), 0);
    EXPECT_TRUE(fs::exists(root + "/Proj/main.old"));
    EXPECT_FALSE(fs::exists(root + "/Proj/Main.pro"));

    EXPECT_EQ(plat_remove((dir + "OUT.txt").c_str()), 0);
    EXPECT_FALSE(fs::exists(root + "/Proj/Out.txt"));

    // Failures are reported, not hidden.
    EXPECT_EQ(plat_remove((dir + "gone.txt").c_str()), -1);
    EXPECT_EQ(plat_rename((dir + "gone.txt").c_str(), (dir + "x.txt").c_str()), -1);
    EXPECT_FALSE(plat_file_exists((dir + "gone.txt").c_str()));
    EXPECT_EQ(plat_fopen((dir + "gone.txt").c_str(), "rb"), nullptr);
    EXPECT_FALSE(plat_file_exists(""));
}

TEST_F(PlatFiles, ModificationTime) {
    touch("a.txt");
    std::string name = root + "\\A.TXT";
    struct utimbuf times = {1500000000, 1600000000};
    ASSERT_EQ(utime((root + "/a.txt").c_str(), &times), 0);
    int64_t secs = 0;
    ASSERT_TRUE(plat_file_mtime(name.c_str(), &secs));
    EXPECT_EQ(secs, 1600000000);
    EXPECT_FALSE(plat_file_mtime((root + "\\b.txt").c_str(), &secs));
}

TEST_F(PlatFiles, FindFilesWithWildcards) {
    for (const char *n : {"a.pro", "B.PRO", "c.txt", "noext", "表1.msg", "ab.pro.bak"})
        touch(std::string("Dir/") + n);
    fs::create_directories(root + "/Dir/sub.pro");  // folders are not listed
    struct find_case {
        const char *pattern;
        std::vector<std::string> names;
    };
    const find_case cases[] = {
        {"*.pro", {"a.pro", "B.PRO"}},
        {"*.PRO", {"a.pro", "B.PRO"}},
        {"?.txt", {"c.txt"}},
        {"*.*", {"a.pro", "ab.pro.bak", "B.PRO", "c.txt", "noext", "表1.msg"}},
        {"*", {"a.pro", "ab.pro.bak", "B.PRO", "c.txt", "noext", "表1.msg"}},
        {"NOEXT", {"noext"}},
        {"表?.MSG", {"表1.msg"}},
        {"?1.msg", {"表1.msg"}},  // '?' takes a whole two-byte character
        {"a*.p?o", {"a.pro"}},
        {"x*", {}},
    };
    std::string folder = root + "\\dir";
    for (const find_case &c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(plat_find_files(folder.c_str(), c.pattern), c.names);
    }
    EXPECT_TRUE(plat_find_files((root + "\\missing").c_str(), "*").empty());
}

// ---- Time and beep ------------------------------------------------------------------

TEST_F(PlatFiles, ExclusiveLockIsSeenByOtherOpensUntilClosed) {
    touch("talvex.log", "line\n");
    std::string name = root + "\\TALVEX.LOG";
    EXPECT_FALSE(plat_file_lock_held(name.c_str()));
    FILE *writer = plat_fopen(name.c_str(), "ab");
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(plat_file_lock(writer));
    EXPECT_TRUE(plat_file_lock_held(name.c_str()));
    // A second writer cannot take the lock while the first holds it.
    FILE *second = plat_fopen(name.c_str(), "ab");
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(plat_file_lock(second));
    fclose(second);
    EXPECT_TRUE(plat_file_lock_held(name.c_str()));
    fclose(writer);
    EXPECT_FALSE(plat_file_lock_held(name.c_str()));
    EXPECT_FALSE(plat_file_lock_held((root + "/missing.log").c_str()));
}

TEST(PlatTime, LocalTimeAgreesWithTheCClock) {
    time_t before = time(nullptr);
    plat_time t;
    plat_local_time(&t);
    time_t after = time(nullptr);
    struct tm tm = {};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    tm.tm_isdst = -1;
    time_t back = mktime(&tm);
    EXPECT_GE(back, before);
    EXPECT_LE(back, after);
    EXPECT_GE(t.millisecond, 0);
    EXPECT_LE(t.millisecond, 999);
    EXPECT_EQ(t.weekday, tm.tm_wday);  // mktime recomputes the weekday
}

TEST(PlatTime, CounterAndTickAdvanceWithSleep) {
    int64_t freq = plat_counter_frequency();
    ASSERT_GT(freq, 0);
    int64_t c0 = plat_counter();
    uint32_t k0 = plat_tick_ms();
    plat_sleep(30);
    int64_t c1 = plat_counter();
    uint32_t k1 = plat_tick_ms();
    EXPECT_GE((c1 - c0) * 1000 / freq, 29);
    EXPECT_GE(static_cast<uint32_t>(k1 - k0), 29u);
}

TEST(PlatBeep, GoesToTheHookOnlyWhileOneIsSet) {
    int calls = 0, freq = 0, dur = 0;
    plat_set_beep_hook([&](int f, int d) {
        calls++;
        freq = f;
        dur = d;
    });
    plat_beep(880, 120);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(freq, 880);
    EXPECT_EQ(dur, 120);
    plat_set_beep_hook(nullptr);
    plat_beep(440, 50);
    EXPECT_EQ(calls, 1);
}

}  // namespace

TEST_F(PlatFiles, LockedFileReadsBusyUntilItsHolderClosesIt) {
    touch("talvex.log");
    std::string path = root + "/talvex.log";
    EXPECT_FALSE(plat_file_lock_held(path.c_str()));
    EXPECT_FALSE(plat_file_lock_held((root + "/missing.log").c_str()));
    FILE *holder = plat_fopen(path.c_str(), "ab");
    ASSERT_NE(holder, nullptr);
    ASSERT_TRUE(plat_file_lock(holder));
    // A probe through another open file sees the lock, and its own probe
    // leaves the holder's lock in place.
    EXPECT_TRUE(plat_file_lock_held(path.c_str()));
    EXPECT_TRUE(plat_file_lock_held(path.c_str()));
    FILE *second = plat_fopen(path.c_str(), "ab");
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(plat_file_lock(second));
    fclose(second);
    fclose(holder);
    EXPECT_FALSE(plat_file_lock_held(path.c_str()));
}

namespace {

std::string bytes_of(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// A save either completes or leaves the old file (and its backup) whole.
TEST_F(PlatFiles, SafeSaveReplacesOnlyWhenWhole) {
    touch("d/a.txt", "old text");
    touch("d/a.prv", "older text");
    const std::string a = root + "/d/a.txt", prv = root + "/d/a.prv";
    const std::string big(20000, 'n');

    struct Case {
        const char *what;
        rlim_t limit;        // 0: no limit
        const char *backup;  // null: none
        int result;
        std::string text, backup_text;
    };
    const Case cases[] = {
        {"no room part-way", 7000, "a.prv", -1, "old text", "older text"},
        {"no room, no backup", 7000, nullptr, -1, "old text", "older text"},
        {"whole, with backup", 0, "a.prv", 0, big, "old text"},
        {"whole again, backup is the previous", 0, "a.prv", 0, big + "2", big},
        {"backup name is the file itself", 0, "a.txt", 0, "x", big},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = c.result == 0 ? c.text : big;
        std::string bak = c.backup ? root + "\\D\\" + c.backup : std::string();
        int r;
        {
            std::unique_ptr<FileSizeLimit> full;
            if (c.limit)
                full = std::make_unique<FileSizeLimit>(c.limit);
            r = plat_write_file((root + "\\D\\A.TXT").c_str(), text.data(), text.size(),
                                c.backup ? bak.c_str() : nullptr);
        }
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(bytes_of(a), c.text);
        EXPECT_EQ(bytes_of(prv), c.backup_text);
        EXPECT_FALSE(fs::exists(a + ".$$$"));
        EXPECT_FALSE(fs::exists(prv + ".$$$"));
    }

    // A stream the caller wrote with an error on it is not put in place.
    plat_save *s = plat_save_begin(a.c_str());
    ASSERT_NE(s, nullptr);
    std::fputs("half", plat_save_file(s));
    plat_save_abort(s);
    EXPECT_EQ(bytes_of(a), "x");
    EXPECT_FALSE(fs::exists(a + ".$$$"));

    // A folder standing at the name is never replaced; no folder, no save.
    fs::create_directories(root + "/d/sub.txt");
    EXPECT_EQ(plat_write_file((root + "/d/sub.txt").c_str(), "t", 1), -1);
    EXPECT_TRUE(fs::is_directory(root + "/d/sub.txt"));
    EXPECT_FALSE(plat_is_regular_file((root + "/d/sub.txt").c_str()));
    EXPECT_TRUE(plat_is_regular_file((root + "/d/A.txt").c_str()));
    // Nor a folder standing at the backup's name: no save, both stay.
    fs::create_directories(root + "/d/a.old");
    EXPECT_EQ(plat_write_file(a.c_str(), "y", 1, (root + "/d/a.old").c_str()), -1);
    EXPECT_EQ(bytes_of(a), "x");
    EXPECT_TRUE(fs::is_directory(root + "/d/a.old"));
    EXPECT_FALSE(fs::exists(root + "/d/a.old.$$$"));
    EXPECT_FALSE(fs::exists(a + ".$$$"));
    EXPECT_EQ(plat_write_file((root + "/none/x.txt").c_str(), "t", 1), -1);
    EXPECT_EQ(plat_save_begin((root + "/none/x.txt").c_str()), nullptr);
    // A folder at the backup name: the save fails, file and folder stay.
    fs::create_directories(root + "/d/A.bak/inside");
    EXPECT_EQ(plat_write_file(a.c_str(), "y", 1, (root + "/d/A.bak").c_str()), -1);
    EXPECT_EQ(bytes_of(a), "x");
    EXPECT_TRUE(fs::is_directory(root + "/d/A.bak/inside"));
    EXPECT_FALSE(fs::exists(root + "/d/A.bak.$$$"));
    EXPECT_FALSE(fs::exists(a + ".$$$"));
    // A new file needs no old one.
    EXPECT_EQ(plat_write_file((root + "/d/new.txt").c_str(), "n\r\n", 3, (root + "/d/new.prv").c_str()), 0);
    EXPECT_EQ(bytes_of(root + "/d/new.txt"), "n\r\n");
    EXPECT_FALSE(fs::exists(root + "/d/new.prv"));
}
