// Process start: the Windows command-line split, programs started without
// a shell, and the folder walk that looks for a file.
#include "tvxplat.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(command_line, split_by_the_windows_rules) {
    struct {
        const char *text;
        std::vector<std::string> words;
    } cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"a;touch b", {"a;touch", "b"}},
        {"  one\ttwo  three ", {"one", "two", "three"}},
        {"\"a b\" c", {"a b", "c"}},
        {"x\"y z\"w", {"xy zw"}},
        {"\"\"", {""}},
        {"a\\\"b", {"a\"b"}},              // 1 backslash + quote: a quote
        {"a\\\\\"b c\"", {"a\\b c"}},       // 2 backslashes + quote: one, and the quote groups
        {"a\\\\\\\"b", {"a\\\"b"}},         // 3 + quote: one and a quote
        {"c:\\dir\\file.txt", {"c:\\dir\\file.txt"}},  // other backslashes are text
        {"\"x\"\"y\"", {"x\"y"}},          // "" inside quotes
        {"$(rm -rf x) `id` |&<>", {"$(rm", "-rf", "x)", "`id`", "|&<>"}},
        // a 0x5C second byte is part of its character, not a backslash
        {"\"\x95\x5c\" \x95\x5c\"q", {"\x95\x5c", "\x95\x5cq"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(plat_split_command_line(c.text), c.words) << c.text;
}

class process_dir : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tvx-proc-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    void touch(const std::string &rel) {
        fs::create_directories(fs::path(dir_ + "/" + rel).parent_path());
        std::ofstream(dir_ + "/" + rel) << "x";
    }
    // A script that writes its words, each followed by '|', to "<script>.out".
    std::string arg_script() {
        std::string script = dir_ + "/args.sh";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s|' \"$@\" > \"$0.out\"\n";
        fs::permissions(script, fs::perms::owner_all);
        return script;
    }
    // What the script wrote, once it has.
    static std::string words_of(const std::string &script) {
        std::string out = script + ".out";
        for (int i = 0; i < 1000 && !fs::exists(out); i++)
            plat_sleep(5);
        plat_sleep(20);
        std::ifstream in(out);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::string dir_;
};

TEST_F(process_dir, spawn_runs_the_program_without_a_shell) {
    // a script run directly: its words arrive as they were split
    std::string script = arg_script();
    int pid = plat_spawn(script.c_str(), "a;touch b \"c d\" $HOME");
    ASSERT_GT(pid, 0);
    EXPECT_EQ(words_of(script), "a;touch|b|c d|$HOME|");
    EXPECT_FALSE(fs::exists(dir_ + "/b"));
    EXPECT_EQ(plat_spawn((dir_ + "/missing").c_str(), ""), -1);
    EXPECT_EQ(plat_spawn("", ""), -1);
}

TEST_F(process_dir, spawned_program_gets_names_in_utf8) {
    // a file named in Japanese, given in Shift-JIS with Windows separators
    touch(u8"資料/メモ.txt");
    std::string script = arg_script();
    std::string file = dir_ + "\\資料\\メモ.TXT";
    ASSERT_GT(plat_spawn(script.c_str(), ("\"" + file + "\" 日本語").c_str()), 0);
    EXPECT_EQ(words_of(script), dir_ + u8"/資料/メモ.txt|日本語|");
}

TEST_F(process_dir, folder_walk_skips_dot_names_and_links) {
    touch("a/.hidden/target");
    touch(".top/target");
    touch("c/d/TARGET");
    touch("e/target");
    fs::create_directory_symlink(dir_ + "/e", dir_ + "/b");  // "b" sorts before "c"
    std::string before = fs::current_path();
    std::string found;
    ASSERT_TRUE(plat_find_in_tree(dir_.c_str(), "Target", &found));
    EXPECT_EQ(found, dir_ + "/c/d/TARGET");
    EXPECT_EQ(fs::current_path().string(), before);
    // a name in the folder itself comes before its subfolders
    touch("target");
    ASSERT_TRUE(plat_find_in_tree(dir_.c_str(), "target", &found));
    EXPECT_EQ(found, dir_ + "/target");
    EXPECT_FALSE(plat_find_in_tree(dir_.c_str(), "nothing", &found));
    EXPECT_FALSE(plat_find_in_tree((dir_ + "/.top").c_str(), "target", &found));
    EXPECT_FALSE(plat_find_in_tree((dir_ + "/none").c_str(), "target", &found));
    EXPECT_FALSE(plat_find_in_tree(dir_.c_str(), "c/d", &found));
}

}  // namespace
