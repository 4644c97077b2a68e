// File checks and backups of the text helpers, and the splitter's trace,
// with the GUI's log thread taking the lines.
#include "tvx_harness.h"
#include "tvxcore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>

using tvx_test::gui_test;

namespace {

// Time-out handed to every log.wait_for call here; the lines reach the log through the GUI's log
// thread, so a test waits for the line it needs before it reads the snapshot.
const int kWait = 5000;

// A log line that reads exactly text after its 15-byte time stamp.
bool has_line(const std::vector<std::string> &lines, const std::string &text) {
    // Lines shorter than the 15-byte stamp can never match, and the rest must equal text exactly,
    // so a line with a trailing line end or extra words does not count.
    for (const std::string &l : lines)
        if (l.size() >= 15 && l.substr(15) == text) return true;
    return false;
}

class TextFiles : public gui_test {
protected:
    std::string path(const std::string &name) const { return tmp_.path(name); }
    void write(const std::string &name, const std::string &text) const { tmp_.write(name, text); }
    std::string read(const std::string &name) const { return tmp_.read(name); }
    tvx_test::scratch_dir tmp_{"tvx-text"};
    // A reference to the folder name held by tmp_; members are built in declaration order, so it
    // must stay declared after tmp_ or it would bind to an object not yet built.
    const std::string &dir_ = tmp_.dir();
};

TEST_F(TextFiles, FileExists) {
    write("Prog.PRO", "x");
    EXPECT_EQ(API_ck_file_exist(path("Prog.PRO").c_str()), 1);
    // Windows-style separators and another case find the same file.
    std::string win = dir_ + "\\prog.pro";
    EXPECT_EQ(API_ck_file_exist(win.c_str()), 1);
    EXPECT_EQ(API_ck_file_exist(path("missing.pro").c_str()), 0);
    // An empty path is answered with 0, like a missing file.
    EXPECT_EQ(API_ck_file_exist(""), 0);
}

TEST_F(TextFiles, BackupReplacesTheOldBackup) {
    write("a.pro", "new");
    write("a.old", "older");
    std::string from = path("a.pro");
    // The old a.old is replaced by the contents of a.pro and a.pro itself is gone afterwards,
    // which the next two checks show.
    EXPECT_EQ(API_rename_file(from.c_str(), ".old"), 0);
    EXPECT_EQ(read("a.pro"), "<none>");
    EXPECT_EQ(read("a.old"), "new");
    // Four spaces, both full paths joined by " ==> " and one trailing blank; has_line compares
    // this after the time stamp, so every space counts.
    std::string line = "    Backup file " + from + " ==> " + path("a.old") + " ";
    EXPECT_TRUE(g().log.wait_for(line, kWait));
    EXPECT_TRUE(has_line(g().log.lines(), line));

    write("p.prj", "project");
    // Another extension is handled the same way: p.prj becomes p.$rj.
    EXPECT_EQ(API_rename_file(path("p.prj").c_str(), ".$rj"), 0);
    EXPECT_EQ(read("p.$rj"), "project");
    EXPECT_EQ(read("p.prj"), "<none>");
}

TEST_F(TextFiles, BackupOfAMissingFileDoesNothing) {
    write("b.old", "keep");
    // With no source file the old backup stays as it is and no log line is added, so the count
    // taken here must not change.
    size_t before = g().log.count();
    EXPECT_EQ(API_rename_file(path("b.pro").c_str(), ".old"), 0);
    EXPECT_EQ(read("b.old"), "keep");
    EXPECT_EQ(g().log.count(), before);
}

TEST_F(TextFiles, BackupNeverDeletesTheFileItself) {
    // The file already has the backup's name: it must survive.
    write("c.old", "only copy");
    EXPECT_EQ(API_rename_file(path("c.old").c_str(), ".old"), 0);
    EXPECT_EQ(read("c.old"), "only copy");
    write("D.OLD", "upper");
    // The name differs from ".old" only in case and is still kept, so the comparison with the
    // backup name ignores case.
    EXPECT_EQ(API_rename_file(path("D.OLD").c_str(), ".old"), 0);
    EXPECT_EQ(read("D.OLD"), "upper");
}

TEST_F(TextFiles, BackupOfNamesWithoutAThreeLetterExtension) {
    struct row {
        const char *file, *backup;
    };
    // The last extension is replaced whatever its length ("x.pr" and "y.prog" both become ".old"),
    // while names without a dot after their first byte, short ones included, get ".old" appended.
    const row rows[] = {
        {"noext", "noext.old"},  // beside the file, not cut into its folder name
        {"ab", "ab.old"},
        {"x.pr", "x.old"},
        {"y.prog", "y.old"},
        {".hidden", ".hidden.old"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.file);
        write(r.file, r.file);
        EXPECT_EQ(API_rename_file(path(r.file).c_str(), ".old"), 0);
        EXPECT_EQ(read(r.backup), r.file);
        EXPECT_EQ(read(r.file), "<none>");
    }
}

TEST_F(TextFiles, SplitterTrace) {
    // Tracing is switched off again before the ASSERT, so a failing check cannot leave it on for
    // the tests that follow.
    API_set_debug(1);
    std::string line = "\"a\"+表";
    char *items[4] = {};
    // Splits at "+" into at most 4 items; the n items returned are freed with free_item_mem using
    // the same n.
    int n = get_str_field_item(0, &line[0], items, "+", 4, 16);
    API_set_debug(0);
    ASSERT_EQ(n, 3);
    free_item_mem(items, n);
    // Waits until the trace's first line has arrived before the log is read.
    EXPECT_TRUE(g().log.wait_for("get_str  buf=\"a\"+表", kWait));
    // Each trace line is the text alone, without a line end of its own.
    std::vector<std::string> lines = g().log.lines();
    EXPECT_TRUE(has_line(lines, "get_str  buf=\"a\"+表"));
    // Each byte is traced with its hex code, each quote toggles the flag from 0 to 1 and back, and
    // the two-byte character gives a line of its own.
    EXPECT_TRUE(has_line(lines, "\"(0x22)"));
    EXPECT_TRUE(has_line(lines, "a(0x61)"));
    EXPECT_TRUE(has_line(lines, " \" flag=0 -->1"));
    EXPECT_TRUE(has_line(lines, " \" flag=1 -->0"));
    EXPECT_TRUE(has_line(lines, "kanji"));

    // In C++ this is a backslash followed by n; its trace shows the backslash with code 0x5c and
    // then a line holding only the backslash.
    std::string esc = "\\n";
    API_set_debug(1);
    n = get_str_field_item(0, &esc[0], items, "+", 4, 16);
    API_set_debug(0);
    free_item_mem(items, n);
    EXPECT_TRUE(g().log.wait_for("\\(0x5c)", kWait));
    EXPECT_TRUE(has_line(g().log.lines(), "\\"));

    // Off again: nothing is traced.
    g().log.reset();
    // Same kind of quoted input as above, so any trace it gave would show up in the count.
    std::string quiet = "\"q\"+r";
    n = get_str_field_item(0, &quiet[0], items, "+", 4, 16);
    free_item_mem(items, n);
    // The plain splitter is checked too: with debug off neither call adds a log line.
    n = get_field_item(&quiet[0], items, "+", 4, 16);
    free_item_mem(items, n);
    EXPECT_EQ(g().log.count(), 0u);
}

}  // namespace
