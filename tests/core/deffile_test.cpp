// The line reader shared by the definition file readers.
#include "def_fixture.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {

// Tests the definition-file line reader. def_file_open takes a path, a set of separators and an
// item limit, and returns a handle or null. Each def_file_next call reads one line that has items
// and splits it into df->item[0..n), with line_no set to the line's physical number; it returns 1
// for each such line, 0 at the end and -1 on error. def_file_is_head, def_file_kw and
// def_file_is_end inspect the current line, def_file_error logs against it, and def_file_close
// frees the handle and the current items. read_all writes the text, records each line as
// "line_no:item|item" and reports the last return value.
class DefFile : public def_test::def_test {
protected:
    // Every line with items: "line_no:item|item|..."
    std::vector<std::string> read_all(const std::string &text, const char *seps, int max_items,
                                      int *last = nullptr)
    {
        std::vector<std::string> out;
        def_file *df = def_file_open(write("f.txt", text).c_str(), seps, max_items);
        EXPECT_NE(df, nullptr);
        if (!df)
            return out;
        int r;
        // The loop stops on 0 (clean end) or -1 (error), and r is kept so the caller can tell
        // which.
        while ((r = def_file_next(df)) > 0) {
            std::string s = std::to_string(df->line_no) + ":";
            for (int i = 0; i < df->n; i++)
                s += (i ? "|" : "") + std::string(df->item[i]);
            out.push_back(s);
        }
        if (last)
            *last = r;
        def_file_close(df);
        return out;
    }
};

TEST_F(DefFile, LinesAreTrimmedSplitAndCounted)
{
    struct row {
        const char *what;
        std::string text;
        std::vector<std::string> lines;
    } rows[] = {
        {"LF", "A = INT32 {\n  CAPTION: \"a b\"\n}\n", {"1:A|=|INT32|{", "2:CAPTION:|a b", "3:}"}},
        {"CR LF", "A = INT32 {\r\n\tVALUE: 1\r\n}\r\n", {"1:A|=|INT32|{", "2:VALUE:|1", "3:}"}},
        {"empty and comment lines are skipped but counted",
         "\n   \n// note\nX: 1 // tail\n\t\n$end", {"4:X:|1", "6:$end"}},
        {"last line without line end", "a\nb", {"1:a", "2:b"}},
        {"a lone CR does not end the line", "a\rb\nc\n", {"1:a", "2:c"}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // Spaces, tabs and commas only split; "=", "{" and "(" also become items. Quotes group "a
        // b" into one item without its quotes. A trailing // comment is cut off, and text after a
        // lone CR is dropped from that line.
        EXPECT_EQ(read_all(r.text, " ={}\t", 16), r.lines);
    }
    // the item limit of the caller
    EXPECT_EQ(read_all("a b c d e\n", " ", 3), std::vector<std::string>{"1:a|b|c"});
    // the command separators
    EXPECT_EQ(read_all("arg: a, b,c\nmethod (\n", " ,={}()\t", 16),
              (std::vector<std::string>{"1:arg:|a|b|c", "2:method|("}));
}

TEST_F(DefFile, LongestLineAndOverlongLine)
{
    std::string longest(DEF_LINE_MAX, 'x');
    int last = 9;
    std::vector<std::string> got = read_all(longest + "\r\nnext\n", " ", 4, &last);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], "1:" + longest);
    EXPECT_EQ(got[1], "2:next");
    // 0 means reading reached the end with no error.
    EXPECT_EQ(last, 0);

    got = read_all("first\n" + longest + "y\nnext\n", " ", 4, &last);
    EXPECT_EQ(got, std::vector<std::string>{"1:first"});
    EXPECT_EQ(last, -1);
    EXPECT_TRUE(logged("行が長すぎます(最大 16384 バイト) : 2 行目"));
}

TEST_F(DefFile, KeywordsHeadsAndErrors)
{
    def_file *df = def_file_open(write("f.txt", "Name = Custom {\n$END\nx = y z\n").c_str(), " ={}\t", 16);
    ASSERT_NE(df, nullptr);
    ASSERT_EQ(def_file_next(df), 1);
    // With null, any block head matches; with a type name, the compare ignores case ("Custom"
    // matches "custom").
    EXPECT_TRUE(def_file_is_head(df, nullptr));
    EXPECT_TRUE(def_file_is_head(df, "custom"));
    EXPECT_FALSE(def_file_is_head(df, "command"));
    EXPECT_TRUE(def_file_kw(df, 0, "NAME"));
    // An index past the line's items gives false rather than reading past n.
    EXPECT_FALSE(def_file_kw(df, 4, "x"));
    EXPECT_FALSE(def_file_is_end(df));
    ASSERT_EQ(def_file_next(df), 1);
    EXPECT_TRUE(def_file_is_end(df));
    ASSERT_EQ(def_file_next(df), 1);
    EXPECT_FALSE(def_file_is_head(df, nullptr));
    // Each error logs the message with the line number, then the line's text or the given text in
    // its place. After an error every further next returns 0.
    def_file_error(df, "error at %d", nullptr);
    def_file_error(df, "again at %d", "the name");
    EXPECT_EQ(def_file_next(df), 0);
    EXPECT_EQ(def_file_next(df), 0);
    def_file_close(df);
    EXPECT_EQ(log_from("error at 3"),
              (std::vector<std::string>{"error at 3", "[内容] : x = y z", "again at 3", "[内容] : the name"}));

    EXPECT_EQ(def_file_open("no-such-file.txt", " ", 4), nullptr);
    // Closing a null handle is accepted.
    def_file_close(nullptr);
}

// A folder opens for reading on this system and would read as an empty
// file: it is refused. A read error ends reading with the file's whole path
// and the reason, kept from the open whatever folder is current later.
TEST_F(DefFile, AFolderIsRefusedAndAReadErrorEndsReading)
{
    std::filesystem::create_directory(dir_ + "/sub");
    // errno is cleared so the check sees only the value the open set.
    errno = 0;
    EXPECT_EQ(def_file_open("sub", " ", 4), nullptr);
    EXPECT_EQ(errno, EISDIR);
    EXPECT_TRUE(log().empty()) << "the caller says what it was reading";

    // Reading the process's memory at its start fails.
    std::filesystem::create_symlink("/proc/self/mem", dir_ + "/mem");
    int64_t before = ::def_test::live_blocks();
    def_file *df = def_file_open("mem", " ", 4);
    ASSERT_NE(df, nullptr);
    // The current folder changes after the open, yet the logged path is still the full one under
    // dir_.
    std::filesystem::current_path(dir_ + "/sub");
    EXPECT_EQ(def_file_next(df), -1);
    // The read fails before any line, so line_no stays 0.
    EXPECT_EQ(df->line_no, 0);
    def_file_close(df);
    EXPECT_EQ(::def_test::live_blocks(), before);
    EXPECT_EQ(log(), std::vector<std::string>{"    ! " + dir_ + "/mem : 入出力エラーが起きました。"});
}

TEST_F(DefFile, ReadingLeavesNoBlocks)
{
    int64_t before = ::def_test::live_blocks();
    // A full read to the end also leaves no blocks behind.
    std::vector<std::string> got = read_all("A = B {\n x: 1 2 3\n}\n", " ={}\t", 16);
    EXPECT_EQ(got.size(), 3u);
    // closing in the middle frees the current line's items
    def_file *df = def_file_open(write("g.txt", "a b c\nd\n").c_str(), " ", 8);
    ASSERT_NE(df, nullptr);
    ASSERT_EQ(def_file_next(df), 1);
    def_file_close(df);
    EXPECT_EQ(::def_test::live_blocks(), before);
}

}  // namespace
