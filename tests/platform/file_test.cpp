// Windows-style names, case-insensitive lookup, folder search, file times.
#include "tvxplat.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <grp.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <functional>
#include <memory>
#include <set>
#include <thread>

#include "../support/fifo_guard.h"
#include "../support/ordinary_user.h"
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
        // a name not on the disk takes its UTF-8 form
        {"no_such_dir\\表\\b.txt", u8"no_such_dir/表/b.txt"},
        {"no_such_dir\\表示.pro", u8"no_such_dir/表示.pro"},
        {"no_such_dir\\ソ\\\\x", u8"no_such_dir/ソ//x"},
        {"no_such_dir/mixed\\sep/", "no_such_dir/mixed/sep/"},
        {"no_such_dir\\tail\x95", "no_such_dir/tail\x95"},  // cut pair at the end
        {"", ""},
    };
    for (const slash_case &c : cases) {
        SCOPED_TRACE(c.out);
        EXPECT_EQ(plat_path(c.in), c.out);
    }
    const char raw[] = {'\x95', '\x5C', '\\', 'f', 0};
    EXPECT_EQ(plat_path(raw), std::string(u8"表/f"));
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

// A device (a log on /dev/null) or a pipe is shared by every writer: each
// open of it "locks" at once, none holds it for the others (two programs,
// or two users, logging to /dev/null), and a probe never opens a pipe.
TEST_F(PlatFiles, DevicesAndPipesAreNeverBusy) {
    const std::string null_link = root + "/null.log";
    ASSERT_EQ(symlink("/dev/null", null_link.c_str()), 0);
    FILE *first = plat_fopen(null_link.c_str(), "ab");
    FILE *second = plat_fopen("/dev/null", "ab");
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(plat_file_lock(first));
    EXPECT_TRUE(plat_file_lock(second));
    EXPECT_FALSE(plat_file_lock_held(null_link.c_str()));
    EXPECT_FALSE(plat_file_lock_held("/dev/null"));
    fclose(second);
    fclose(first);
    tvx_test::FifoGuard pipe(root + "/pipe.log");
    ASSERT_TRUE(pipe.Made());
    EXPECT_FALSE(plat_file_lock_held(pipe.Path().c_str()));
    pipe.Stop();
    EXPECT_FALSE(pipe.HadToOpen()) << "the probe waited on the pipe";
}

namespace {

std::string bytes_of(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names in a folder, to see that a save leaves nothing behind.
std::set<std::string> names_in(const std::string &dir) {
    std::set<std::string> out;
    for (const auto &e : fs::directory_iterator(dir))
        out.insert(e.path().filename().string());
    return out;
}

// A fresh folder on another file system than dir's (/dev/shm is a tmpfs),
// or empty when there is none.
std::string folder_on_another_file_system(const std::string &dir) {
    struct stat a, b;
    char tmpl[] = "/dev/shm/tvxplat-XXXXXX";
    if (stat(dir.c_str(), &a) != 0 || stat("/dev/shm", &b) != 0 || a.st_dev == b.st_dev || !mkdtemp(tmpl))
        return std::string();
    return tmpl;
}

const char kNotWritable[] = "書き込みが許可されていません。";
const char kHardLinks[] = "ハードリンクのあるファイルは保存できません。";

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

namespace {

// A folder and files named in Japanese as this disk names them (UTF-8),
// reached through the system's Shift-JIS names.
class JapaneseNames : public PlatFiles {
protected:
    void SetUp() override {
        PlatFiles::SetUp();
        touch(u8"ドキュメント/メモ.txt", "memo");
        touch(u8"ドキュメント/テスト.msg", "msg");
        touch(u8"ドキュメント/装置.pro", "pro");
        dir = root + "/ドキュメント";  // Shift-JIS
    }
    std::string host(const char *rel) const { return root + u8"/ドキュメント/" + rel; }
    std::string dir;
};

}  // namespace

TEST_F(JapaneseNames, EveryCallThatTakesANameFindsTheFile) {
    const std::string memo = dir + "\\メモ.txt";
    EXPECT_EQ(plat_path(memo.c_str()), host(u8"メモ.txt"));
    EXPECT_TRUE(plat_file_exists(memo.c_str()));
    EXPECT_TRUE(plat_is_regular_file(memo.c_str()));
    EXPECT_FALSE(plat_is_regular_file(dir.c_str()));
    int64_t size = 0, t = 0;
    EXPECT_TRUE(plat_file_size(memo.c_str(), &size));
    EXPECT_EQ(size, 4);
    EXPECT_TRUE(plat_file_mtime(memo.c_str(), &t));
    EXPECT_TRUE(plat_file_mtime_ns(memo.c_str(), &t));
    EXPECT_TRUE(plat_same_file(memo.c_str(), (dir + "/メモ.TXT").c_str()));

    FILE *f = plat_fopen((dir + "/テスト.MSG").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(plat_file_lock(f));
    EXPECT_TRUE(plat_file_lock_held((dir + "/テスト.msg").c_str()));
    std::fclose(f);

    // Writes make UTF-8 names, never the Shift-JIS bytes.
    const std::string made = dir + "/新規.txt";
    EXPECT_EQ(plat_write_file(made.c_str(), "new", 3), 0);
    EXPECT_TRUE(fs::exists(host(u8"新規.txt")));
    plat_save *s = plat_save_begin((dir + "/装置.pro").c_str(), (dir + "/装置.bak").c_str());
    ASSERT_NE(s, nullptr);
    std::fputs("saved", plat_save_file(s));
    EXPECT_EQ(plat_save_commit(s), 0);
    EXPECT_TRUE(fs::exists(host(u8"装置.bak")));
    std::ifstream in(host(u8"装置.pro"));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "saved");

    EXPECT_EQ(plat_rename(made.c_str(), (dir + "/改名.txt").c_str()), 0);
    EXPECT_TRUE(fs::exists(host(u8"改名.txt")));
    EXPECT_EQ(plat_remove((dir + "/改名.txt").c_str()), 0);
    EXPECT_FALSE(fs::exists(host(u8"改名.txt")));

    // Nothing named in Shift-JIS bytes came to be.
    for (const auto &e : fs::directory_iterator(root))
        EXPECT_EQ(e.path().filename().string(), u8"ドキュメント");
}

TEST_F(JapaneseNames, ListingsAndTheCurrentFolderComeBackInShiftJis) {
    EXPECT_EQ(plat_find_files(dir.c_str(), "*.*"),
              (std::vector<std::string>{"テスト.msg", "メモ.txt", "装置.pro"}));
    EXPECT_EQ(plat_find_files(dir.c_str(), "メ*"), std::vector<std::string>{"メモ.txt"});

    const std::string before = fs::current_path();
    ASSERT_EQ(plat_set_current_folder(dir.c_str()), 0);
    std::string cwd;
    EXPECT_TRUE(plat_current_folder(&cwd));
    EXPECT_EQ(cwd, dir);
    EXPECT_TRUE(plat_file_exists("メモ.txt"));
    EXPECT_EQ(plat_find_files(nullptr, "*.pro"), std::vector<std::string>{"装置.pro"});
    ASSERT_EQ(plat_set_current_folder(before.c_str()), 0);

    std::string found;
    ASSERT_TRUE(plat_find_in_tree(root.c_str(), "装置.PRO", &found));
    EXPECT_EQ(found, dir + "/装置.pro");
}

TEST_F(JapaneseNames, AFileNamedInShiftJisBytesIsStillFound) {
    // Copied from a Windows disk without conversion: raw Shift-JIS bytes,
    // in a folder named in UTF-8.
    std::ofstream(dir.substr(0, root.size()) + u8"/ドキュメント/" + "旧.pro") << "old";
    const std::string old = dir + "/旧.pro";
    EXPECT_TRUE(plat_file_exists(old.c_str()));
    EXPECT_EQ(plat_path(old.c_str()), host("旧.pro"));
    EXPECT_EQ(plat_path((dir + "/旧.PRO").c_str()), host("旧.pro"));
    // It is listed under its Shift-JIS name, and written in place.
    auto names = plat_find_files(dir.c_str(), "*.pro");
    EXPECT_EQ(names, (std::vector<std::string>{"旧.pro", "装置.pro"}));
    EXPECT_EQ(plat_write_file(old.c_str(), "new", 3), 0);
    std::ifstream in(host("旧.pro"));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "new");
    EXPECT_FALSE(fs::exists(host(u8"旧.pro")));
}

// A letter after a Japanese character is found in either case: the disk's
// UTF-8 names are compared in their Shift-JIS form, where the letter
// stands on its own (read as Shift-JIS, a UTF-8 name pairs a byte of the
// character with the letter).
TEST_F(JapaneseNames, LettersAfterAJapaneseCharacterFoundInEitherCase) {
    touch(u8"ドキュメント/あa.txt", "a");
    touch(u8"ドキュメント/表B/x.txt", "x");
    for (const char *asked : {"あA.TXT", "あa.TXT", "あA.txt", "表b/X.TXT"}) {
        SCOPED_TRACE(asked);
        const std::string name = dir + "/" + asked;
        EXPECT_TRUE(plat_file_exists(name.c_str()));
        EXPECT_TRUE(plat_is_regular_file(name.c_str()));
    }
    EXPECT_EQ(plat_path((dir + "/あA.TXT").c_str()), host(u8"あa.txt"));
    EXPECT_EQ(plat_path((dir + "/表b/X.TXT").c_str()), host(u8"表B/x.txt"));
    // Another character before the letter is another name.
    EXPECT_FALSE(plat_file_exists((dir + "/いA.TXT").c_str()));
}

// A current folder whose name Shift-JIS cannot hold is not given at all
// (never with "?" in it, which names another folder).
TEST_F(PlatFiles, CurrentFolderShiftJisCannotHoldIsNotGiven) {
    fs::create_directories(root + u8"/홈");
    const fs::path before = fs::current_path();
    fs::current_path(root + u8"/홈");
    std::string out = "untouched";
    const bool given = plat_current_folder(&out);
    fs::current_path(before);
    EXPECT_FALSE(given);
    EXPECT_EQ(out, "untouched");
    EXPECT_TRUE(plat_current_folder(&out));
    EXPECT_EQ(out, before.string());
}

TEST(NameMapping, HostNamesShiftJisCannotHoldAreRefused) {
    struct name_case {
        const char *host;
        bool held;
        const char *sjis;
        bool back = true;  // the Shift-JIS name maps back to the host name
    };
    const name_case cases[] = {
        {u8"メモ.txt", true, "メモ.txt"},
        {u8"ｶﾀｶﾅ", true, "ｶﾀｶﾅ"},           // half-width katakana
        {u8"表\\x", true, "表\\x"},          // a 0x5C second byte is no separator
        {"\x95\x5C.pro", true, "\x95\x5C.pro", false},  // no UTF-8: raw Shift-JIS kept
        {u8"資料/" "\x8b\x8c.pro", true, "資料/旧.pro", false},  // raw Shift-JIS in a UTF-8 folder
        {u8"café/" "\x8b\x8c.pro", false, "caf?/旧.pro"},
        {u8"Müller.txt", false, "M?ller.txt"},
        {u8"café/x.txt", false, "caf?/x.txt"},
        {u8"a\U0001F600", false, "a?"},
        {u8"\u00A5", false, "?"},             // would come back as a backslash
        {u8"\u301C", false, "?"},             // would come back as U+FF5E
        {"", true, ""},
    };
    for (const name_case &c : cases) {
        SCOPED_TRACE(c.sjis);
        std::string out;
        EXPECT_EQ(plat_name_from_host(c.host, &out), c.held);
        EXPECT_EQ(out, c.sjis);
        if (c.held && c.back) {
            EXPECT_EQ(plat_name_to_host(out.c_str()), c.host);
        }
    }
}

// Through a symbolic link the file the name stands for takes the new text:
// the link stays a link (wherever its target lies, on another file system
// too), the old text becomes the backup at the caller's name, and nothing
// is left beside the target.
TEST_F(PlatFiles, SaveThroughASymbolicLinkReplacesItsTarget) {
    const std::string other_fs = folder_on_another_file_system(root);
    struct Case {
        const char *what;
        std::string target;                 // host path of the file the link stands for
        std::vector<std::string> links;     // the chain: the name saved first, each pointing to the next
    };
    std::vector<Case> cases = {
        {"target beside the link", root + "/d/shared.def", {"shared.def"}},
        {"target in another folder, relative link", root + "/s/comm.def", {"../s/comm.def"}},
        {"target in another folder, absolute link", root + "/s/comm.def", {root + "/s/comm.def"}},
        {"a chain of two links", root + "/s/comm.def", {"../s/mid.def", root + "/s/comm.def"}},
    };
    if (!other_fs.empty())
        cases.push_back({"target on another file system", other_fs + "/comm.def", {other_fs + "/comm.def"}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root + "/d");
        fs::remove_all(root + "/s");
        fs::create_directories(root + "/d");
        fs::create_directories(root + "/s");
        const std::string name = root + "/d/comm.def", bak = root + "/d/comm.bak";
        std::ofstream(c.target, std::ios::binary) << "old";
        fs::create_symlink(c.links[0], name);
        if (c.links.size() > 1)
            fs::create_symlink(c.links[1], root + "/s/mid.def");
        const std::string target_dir = fs::path(c.target).parent_path().string();
        const std::set<std::string> target_names = names_in(target_dir), names = names_in(root + "/d");

        ASSERT_EQ(plat_write_file(name.c_str(), "new text", 8, bak.c_str()), 0) << plat_save_error();
        EXPECT_EQ(plat_save_error(), "");
        ASSERT_TRUE(fs::is_symlink(name));
        EXPECT_EQ(fs::read_symlink(name).string(), c.links[0]);
        EXPECT_EQ(bytes_of(c.target), "new text");
        EXPECT_EQ(bytes_of(bak), "old");
        EXPECT_FALSE(fs::is_symlink(bak));
        // Again through the stream: the backup is the previous text.
        plat_save *s = plat_save_begin(name.c_str(), bak.c_str());
        ASSERT_NE(s, nullptr) << plat_save_error();
        std::fputs("newer", plat_save_file(s));
        ASSERT_EQ(plat_save_commit(s), 0) << plat_save_error();
        EXPECT_TRUE(fs::is_symlink(name));
        EXPECT_EQ(bytes_of(c.target), "newer");
        EXPECT_EQ(bytes_of(bak), "new text");

        std::set<std::string> with_bak = names;
        with_bak.insert("comm.bak");
        EXPECT_EQ(names_in(root + "/d"), with_bak);
        if (target_dir != root + "/d") {
            EXPECT_EQ(names_in(target_dir), target_names);
        }
    }
    if (!other_fs.empty())
        fs::remove_all(other_fs);
}

// Through a link to another file system the old text reaches the backup as
// a copy; with no room for that copy nothing changes, nothing is left
// behind, and the reason says so.
TEST_F(PlatFiles, BackupCopyWithoutRoomKeepsEverything) {
    const std::string other_fs = folder_on_another_file_system(root);
    if (other_fs.empty())
        GTEST_SKIP() << "no second file system";
    const std::string target = other_fs + "/comm.def", name = root + "/comm.def", bak = root + "/comm.bak";
    const std::string old(5000, 'o');
    std::ofstream(target, std::ios::binary) << old;
    touch("comm.bak", "older");
    fs::create_symlink(target, name);
    int r;
    {
        FileSizeLimit full(100);
        r = plat_write_file(name.c_str(), "new", 3, bak.c_str());
    }
    EXPECT_EQ(r, -1);
    EXPECT_EQ(plat_save_error(), "バックアップを作成できません。ファイルが大きすぎます。");
    EXPECT_EQ(bytes_of(target), old);
    EXPECT_EQ(bytes_of(bak), "older");
    EXPECT_TRUE(fs::is_symlink(name));
    EXPECT_EQ(names_in(root), (std::set<std::string>{"comm.bak", "comm.def"}));
    EXPECT_EQ(names_in(other_fs), (std::set<std::string>{"comm.def"}));
    fs::remove_all(other_fs);
}

// A save stopped between making the backup link and renaming the new file
// leaves the file and its backup as two names of one file: the next save
// goes through and parts them. Any other second name still refuses it.
TEST_F(PlatFiles, SaveAfterAnInterruptedOneGoesOn) {
    const std::string a = root + "/d/a.txt", bak = root + "/d/a.bak", twin = root + "/d/twin.txt";
    struct Case {
        const char *what;
        std::vector<std::string> links;  // other names of a.txt
        const char *backup;              // the save's backup name, null for none
        bool stream;                     // through plat_save_begin/commit
        bool saves;
        bool older_backup = false;       // a file of its own at a.bak
    };
    const Case cases[] = {
        {"its own backup", {bak}, "a.bak", false, true},
        {"its own backup, through the stream", {bak}, "a.bak", true, true},
        {"another name, with a backup", {twin}, "a.bak", false, false},
        {"another name, through the stream", {twin}, "a.bak", true, false},
        {"another name, and an older backup of its own on the same disk", {twin}, "a.bak", false, false, true},
        {"its own backup and another name", {bak, twin}, "a.bak", false, false},
        {"its own backup, the save naming none", {bak}, nullptr, false, false},
        {"its own backup, the save naming another", {bak}, "a.prv", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root + "/d");
        touch("d/a.txt", "old");
        if (c.older_backup)
            touch("d/a.bak", "older");
        for (const std::string &l : c.links)
            fs::create_hard_link(a, l);
        const std::set<std::string> names = names_in(root + "/d");
        const std::string backup = c.backup ? root + "/d/" + c.backup : std::string();
        const char *b = c.backup ? backup.c_str() : nullptr;
        int r = -1;
        if (c.stream) {
            if (plat_save *s = plat_save_begin(a.c_str(), b)) {
                std::fputs("new", plat_save_file(s));
                r = plat_save_commit(s);
            }
        } else {
            r = plat_write_file(a.c_str(), "new", 3, b);
        }
        if (c.saves) {
            ASSERT_EQ(r, 0) << plat_save_error();
            EXPECT_EQ(bytes_of(a), "new");
            EXPECT_EQ(bytes_of(bak), "old");
            EXPECT_EQ(fs::hard_link_count(a), 1u);
            EXPECT_EQ(fs::hard_link_count(bak), 1u);
            EXPECT_EQ(names_in(root + "/d"), names);  // no step-aside name left
        } else {
            EXPECT_EQ(r, -1);
            EXPECT_EQ(plat_save_error(), kHardLinks);
            EXPECT_EQ(bytes_of(a), "old");
            EXPECT_EQ(fs::hard_link_count(a), c.links.size() + 1);
            for (const std::string &l : c.links) {
                EXPECT_EQ(bytes_of(l), "old") << l;
            }
            if (c.older_backup) {
                EXPECT_EQ(bytes_of(bak), "older");
            }
            EXPECT_EQ(names_in(root + "/d"), names);
        }
    }
}

// The new file is what the old one was: its mode (whatever the umask),
// its owner and group (root may give them).
// A save keeps the file's mode, owner and group, with and without a backup.
void saved_file_keeps_mode_and_owner(const std::string &root, mode_t mode, bool nobodys) {
    const std::string a = root + "/a.txt", bak = root + "/a.bak";
    {
        std::ofstream(a, std::ios::binary) << "old";
    }
    ASSERT_EQ(chmod(a.c_str(), mode), 0);
    if (nobodys) {
        ASSERT_TRUE(tvx_test::GiveToOrdinaryUser(a)) << strerror(errno);
    }
    struct stat before;
    ASSERT_EQ(stat(a.c_str(), &before), 0);
    for (const char *backup : {static_cast<const char *>(nullptr), bak.c_str()}) {
        ASSERT_EQ(plat_write_file(a.c_str(), "new", 3, backup), 0) << plat_save_error();
        struct stat after;
        ASSERT_EQ(stat(a.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(bytes_of(a), "new");
    }
    fs::remove(a);
    fs::remove(bak);
}

TEST_F(PlatFiles, SavedFileKeepsModeAndOwner) {
    const struct {
        const char *what;
        mode_t mode;
    } cases[] = {{"private", 0600}, {"group may read", 0640}, {"executable", 0755}};
    const mode_t umask_was = umask(022);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        saved_file_keeps_mode_and_owner(root, c.mode, false);
    }
    umask(umask_was);
    // A new file gets the usual mode.
    umask(027);
    ASSERT_EQ(plat_write_file((root + "/new.txt").c_str(), "n", 1), 0);
    umask(umask_was);
    struct stat st;
    ASSERT_EQ(stat((root + "/new.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Saved by root, a file of another account stays that account's.
TEST_F(PlatFiles, SavedFileOfAnotherAccountKeepsItsOwner) {
    if (tvx_test::OrdinaryUserKind() != tvx_test::OrdinaryKind::Nobody)
        GTEST_SKIP() << "only root that may take another account's ids can give it a file; "
                     << tvx_test::OrdinaryUserText();
    const struct {
        const char *what;
        mode_t mode;
    } cases[] = {{"another user's private file", 0600}, {"another user's shared file", 0664}};
    const mode_t umask_was = umask(022);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        saved_file_keeps_mode_and_owner(root, c.mode, true);
    }
    umask(umask_was);
}

// A user who may not write the file (made read-only by its owner) or its
// folder gets a refusal that says why, and the file keeps its bytes; a file
// the user may write saves, so the refusals are the file's and the folder's.
TEST_F(PlatFiles, UserWhoMayNotWriteIsRefused) {
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    fs::create_directories(root + "/w");
    fs::create_directories(root + "/ro");
    touch("w/readonly.txt", "kept");
    touch("w/plain.txt", "old");
    touch("ro/plain.txt", "kept");
    for (const char *p : {"/w", "/ro", "/w/readonly.txt", "/w/plain.txt", "/ro/plain.txt"})
        ASSERT_TRUE(tvx_test::GiveToOrdinaryUser(root + p)) << p;
    ASSERT_EQ(chmod((root + "/w/readonly.txt").c_str(), 0444), 0);
    ASSERT_EQ(chmod((root + "/ro").c_str(), 0555), 0);
    struct Case {
        const char *file;
        int result;
        const char *reason;
        const char *bytes;  // the file's afterwards
    };
    const Case cases[] = {
        {"/w/readonly.txt", -1, kNotWritable, "kept"},
        {"/ro/plain.txt", -1, "一時ファイルを作成できません。アクセスが許可されていません。", "kept"},
        {"/w/plain.txt", 0, "", "new"},
    };
    // The child's answer: 0, or 10 + the case whose result, 20 + the case
    // whose reason was not the one expected.
    const int code = tvx_test::RunAsOrdinaryUser([&] {
        for (int i = 0; i < static_cast<int>(sizeof cases / sizeof cases[0]); i++) {
            const Case &c = cases[i];
            if (plat_write_file((root + c.file).c_str(), "new", 3) != c.result)
                return 10 + i;
            if (plat_save_error() != c.reason)
                return 20 + i;
        }
        return 0;
    });
    EXPECT_EQ(code, 0);
    for (const Case &c : cases)
        EXPECT_EQ(bytes_of(root + c.file), c.bytes) << c.file;
    EXPECT_EQ(names_in(root + "/w"), (std::set<std::string>{"plain.txt", "readonly.txt"}));
    EXPECT_EQ(names_in(root + "/ro"), (std::set<std::string>{"plain.txt"}));
    chmod((root + "/ro").c_str(), 0755);
}

// Whatever stands at the scratch name (a link to another file, a link to
// nothing, a folder, another save's leftover) is neither followed nor used
// nor removed: the save takes a free name beside it and goes through. The
// same holds for the name an older backup steps aside to.
TEST_F(PlatFiles, WhatStandsAtTheScratchNameIsLeftAlone) {
    enum Kind { Link, Dangling, Folder, Leftover };
    struct Case {
        const char *what;
        const char *name;  // where the thing stands
        Kind kind;
        bool backup;       // the save makes a.bak (an older one exists)
    };
    const Case cases[] = {
        {"a link to another file", "a.txt.$$$", Link, false},
        {"a link to nothing", "a.txt.$$$", Dangling, false},
        {"a folder", "a.txt.$$$", Folder, false},
        {"another save's leftover", "a.txt.$$$", Leftover, false},
        {"a link at the older backup's step-aside name", "a.bak.$$$", Link, true},
        {"a folder at the older backup's step-aside name", "a.bak.$$$", Folder, true},
        {"a leftover at the older backup's step-aside name", "a.bak.$$$", Leftover, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root + "/d");
        touch("d/a.txt", "old");
        touch("d/victim.txt", "victim");
        if (c.backup)
            touch("d/a.bak", "older");
        const std::string at = root + "/d/" + c.name, a = root + "/d/a.txt";
        switch (c.kind) {
        case Link: fs::create_symlink("victim.txt", at); break;
        case Dangling: fs::create_symlink("ghost.txt", at); break;
        case Folder: touch(std::string("d/") + c.name + "/inside", "inside"); break;
        case Leftover:
            touch(std::string("d/") + c.name, "leftover");
            ASSERT_TRUE(tvx_test::GiveToOrdinaryUser(at));
            break;
        }
        const std::set<std::string> names = names_in(root + "/d");

        ASSERT_EQ(plat_write_file(a.c_str(), "new", 3, c.backup ? (root + "/d/a.bak").c_str() : nullptr), 0)
            << plat_save_error();
        EXPECT_EQ(bytes_of(a), "new");
        if (c.backup) {
            EXPECT_EQ(bytes_of(root + "/d/a.bak"), "old");
        }
        EXPECT_EQ(bytes_of(root + "/d/victim.txt"), "victim");
        EXPECT_EQ(names_in(root + "/d"), names);  // no ghost.txt, no scratch left
        std::error_code ec;
        switch (c.kind) {
        case Link: EXPECT_EQ(fs::read_symlink(at, ec).string(), "victim.txt"); break;
        case Dangling: EXPECT_EQ(fs::read_symlink(at, ec).string(), "ghost.txt"); break;
        case Folder: EXPECT_EQ(bytes_of(at + "/inside"), "inside"); break;
        case Leftover: EXPECT_EQ(bytes_of(at), "leftover"); break;
        }
    }
}

// A save that is refused or fails keeps the file whole, leaves nothing
// behind and says why; the next save that goes through says nothing.
TEST_F(PlatFiles, FailedSaveSaysWhy) {
    touch("d/a.txt", "old");
    touch("d/b.txt", "b");
    const std::string a = root + "/d/a.txt", b = root + "/d/b.txt";
    const std::string big(5000, 'n');
    auto write = [&](const std::string &path, const char *backup = nullptr) {
        return plat_write_file(path.c_str(), big.data(), big.size(), backup);
    };
    struct Case {
        const char *what;
        std::function<void()> setup, undo;
        std::function<int()> save;
        const char *reason;
    };
    const Case cases[] = {
        {"hard links", [&] { fs::create_hard_link(a, root + "/d/twin.txt"); },
         [&] {
             EXPECT_EQ(bytes_of(root + "/d/twin.txt"), "old");
             EXPECT_EQ(fs::hard_link_count(a), 2u);
             fs::remove(root + "/d/twin.txt");
         },
         [&] { return write(a); }, kHardLinks},
        {"hard links, through the stream", [&] { fs::create_hard_link(a, root + "/d/twin.txt"); },
         [&] { fs::remove(root + "/d/twin.txt"); },
         [&] {
             plat_save *s = plat_save_begin(a.c_str());
             if (!s)
                 return -1;
             plat_save_abort(s);
             return 0;
         },
         kHardLinks},
        {"no folder", [] {}, [] {}, [&] { return write(root + "/d/none/x.txt"); },
         "一時ファイルを作成できません。フォルダーがありません。"},
        {"a folder at the name", [&] { fs::create_directories(root + "/d/sub"); },
         [&] { fs::remove_all(root + "/d/sub"); }, [&] { return write(root + "/d/sub"); },
         "同じ名前のフォルダーなど、ファイルでないものがあります。"},
        {"a folder at the backup name", [&] { fs::create_directories(root + "/d/a.bak"); },
         [&] { fs::remove_all(root + "/d/a.bak"); }, [&] { return write(a, (root + "/d/a.bak").c_str()); },
         "バックアップの名前にフォルダーなど、ファイルでないものがあります。"},
        {"links in a ring", [&] { fs::create_symlink("ring2", root + "/d/ring1"); fs::create_symlink("ring1", root + "/d/ring2"); },
         [&] { fs::remove(root + "/d/ring1"); fs::remove(root + "/d/ring2"); },
         [&] { return write(root + "/d/ring1"); }, "シンボリックリンクをたどれません。シンボリックリンクが多すぎます。"},
        {"no room", [] {}, [] {},
         [&] {
             FileSizeLimit full(100);
             return write(a, (root + "/d/b.txt").c_str());
         },
         "書き込みに失敗しました。ファイルが大きすぎます。"},
        {"no room, through the stream", [] {}, [] {},
         [&] {
             FileSizeLimit full(100);
             plat_save *s = plat_save_begin(a.c_str());
             if (!s)
                 return 0;
             std::fputs(big.c_str(), plat_save_file(s));
             return plat_save_commit(s);
         },
         "書き込みに失敗しました。ファイルが大きすぎます。"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.setup();
        const std::set<std::string> names = names_in(root + "/d");
        EXPECT_EQ(c.save(), -1);
        EXPECT_EQ(plat_save_error(), c.reason);
        EXPECT_EQ(bytes_of(a), "old");
        EXPECT_EQ(bytes_of(b), "b");
        EXPECT_EQ(names_in(root + "/d"), names);
        c.undo();
        // The next save that goes through clears the reason.
        ASSERT_EQ(plat_write_file((root + "/other.txt").c_str(), "x", 1), 0);
        EXPECT_EQ(plat_save_error(), "");
    }
}

// A writer that makes its file without plat_save records its reason in the
// same place, for the same boxes; each thread has its own.
TEST(SaveReason, SetByAWriterOfItsOwnAndCleared) {
    plat_set_save_error(ENOSPC);
    EXPECT_EQ(plat_save_error(), "ディスクに空きがありません。");
    std::string other = "unset";
    std::thread([&] { other = plat_save_error(); }).join();
    EXPECT_EQ(other, "") << "another thread's reason";
    plat_clear_save_error();
    EXPECT_EQ(plat_save_error(), "");
    plat_set_save_error(EISDIR);
    plat_set_save_error(0);
    EXPECT_EQ(plat_save_error(), "") << "no error, no reason";

    struct Row {
        int err;
        const char *text;
    } rows[] = {{0, ""}, {EACCES, "アクセスが許可されていません。"}, {EISDIR, "同じ名前のフォルダーがあります。"},
                {EIO, "入出力エラーが起きました。"}, {EXDEV, "(エラー 18)"}};
    for (const Row &r : rows)
        EXPECT_EQ(plat_errno_text(r.err), r.text) << r.err;
}

namespace {

// Opens of a name seen by inotify (a link is followed to what it names).
class open_watch {
public:
    explicit open_watch(const std::string &path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        watching_ = fd_ >= 0 && inotify_add_watch(fd_, path.c_str(), IN_OPEN) >= 0;
    }
    ~open_watch() {
        if (fd_ >= 0)
            close(fd_);
    }
    bool watching() const { return watching_; }
    // An open was seen since the watch began.
    bool opened() const {
        char events[4096];
        bool any = false;
        while (read(fd_, events, sizeof events) > 0)
            any = true;
        return any;
    }

private:
    int fd_;
    bool watching_ = false;
};

}  // namespace

// What plat_fopen_plain makes of what stands at a name: a file, or a link
// to one, opens for reading and reads as usual (blocking); anything else is
// refused with why, told by the name alone: a pipe, a link to one, a
// socket, a folder are never opened, so no read can wait on them.
TEST_F(PlatFiles, PlainOpenTakesFilesAlone) {
    touch("plain.txt", "text");
    touch("empty.txt", "");
    fs::create_directories(root + "/folder");
    tvx_test::FifoGuard pipe(root + "/pipe", 10000);
    ASSERT_TRUE(pipe.Made());
    fs::create_symlink(root + "/plain.txt", root + "/to_plain");
    fs::create_symlink(root + "/pipe", root + "/to_pipe");
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    struct sockaddr_un at = {};
    at.sun_family = AF_UNIX;
    const std::string sock_path = root + "/socket";
    ASSERT_LT(sock_path.size(), sizeof at.sun_path);
    memcpy(at.sun_path, sock_path.c_str(), sock_path.size() + 1);
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr *>(&at), sizeof at), 0);

    const char *const kFolder = "同じ名前のフォルダーがあります。";
    const char *const kNotPlain = "通常のファイルではありません。";
    struct Case {
        const char *what;
        std::string name;
        int err;
        const char *text;   // plat_errno_text(err)
        const char *bytes;  // read when opened
        bool watch;         // an open is seen only when it opens
    } cases[] = {
        {"plain file", root + "/plain.txt", 0, "", "text", true},
        {"empty file", root + "/empty.txt", 0, "", "", true},
        {"a file by a Windows-style name", root + "\\PLAIN.TXT", 0, "", "text", false},
        {"link to a plain file", root + "/to_plain", 0, "", "text", true},
        {"folder", root + "/folder", EISDIR, kFolder, nullptr, true},
        {"named pipe without a writer", pipe.Path(), PLAT_ENOTPLAIN, kNotPlain, nullptr, true},
        {"link to a pipe", root + "/to_pipe", PLAT_ENOTPLAIN, kNotPlain, nullptr, true},
        {"socket bound at the name", sock_path, PLAT_ENOTPLAIN, kNotPlain, nullptr, true},
        {"device", "/dev/null", PLAT_ENOTPLAIN, kNotPlain, nullptr, false},
        {"missing", root + "/missing.txt", ENOENT, "フォルダーがありません。", nullptr, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<open_watch> watch(c.watch ? new open_watch(c.name) : nullptr);
        if (watch) {
            ASSERT_TRUE(watch->watching());
        }
        errno = 0;
        FILE *f = plat_fopen_plain(c.name.c_str());
        const int err = f ? 0 : errno;
        EXPECT_EQ(err, c.err);
        EXPECT_EQ(plat_errno_text(err), c.text);
        if (watch) {
            EXPECT_EQ(watch->opened(), c.err == 0);
        }
        if (f && !c.bytes)
            std::fclose(f);  // opened what it should have refused
        if (!f || !c.bytes)
            continue;
        EXPECT_EQ(fcntl(fileno(f), F_GETFL) & (O_NONBLOCK | O_ACCMODE), O_RDONLY) << "a blocking read";
        char buf[16] = {};
        EXPECT_EQ(std::string(buf, fread(buf, 1, sizeof buf, f)), c.bytes);
        EXPECT_FALSE(ferror(f));
        std::fclose(f);
    }
    close(sock);
    pipe.Stop();
    EXPECT_FALSE(pipe.HadToOpen()) << "the open waited on the pipe";
    EXPECT_TRUE(tvx_test::IsPipe(pipe.Path()));
}

// A file the user may not read is refused by its open: EACCES.
TEST_F(PlatFiles, PlainOpenOfAFileWithoutTheReadRight) {
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    touch("secret.txt", "kept");
    const std::string secret = root + "/secret.txt";
    ASSERT_EQ(chmod(secret.c_str(), 0200), 0);
    ASSERT_TRUE(tvx_test::GiveToOrdinaryUser(secret));
    // The child's answer: 0, 10 when it opened, 20 + errno's text not given.
    const int code = tvx_test::RunAsOrdinaryUser([&] {
        errno = 0;
        if (FILE *f = plat_fopen_plain(secret.c_str())) {
            std::fclose(f);
            return 10;
        }
        return errno == EACCES && plat_errno_text(errno) == "アクセスが許可されていません。" ? 0 : 20;
    });
    EXPECT_EQ(code, 0);
}
