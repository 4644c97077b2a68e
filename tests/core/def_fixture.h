// Shared set-up of the definition table tests: the GUI side for the log,
// a scratch folder as the current folder, and empty tables around each test.
#ifndef DEF_FIXTURE_H
#define DEF_FIXTURE_H

#include "tvx_harness.h"
#include "tvxcore.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace def_test {

inline std::string fixture(const char *name)
{
    return std::string(TVX_FIXTURES) + "/defs/" + name;
}

inline std::string read_bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void clear_def_tables()
{
    free_all_command_tab();
    free_all_chapter_tab();
    init_prop_hash_tab();
    free_all_const_tab();
    term_def_var_info();
    init_var_hash_tab();
}

class def_test : public tvx_test::gui_test {
protected:
    void SetUp() override
    {
        gui_test::SetUp();
        char tmpl[] = "/tmp/tvx-defs-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        clear_def_tables();
        g().log.reset();
    }

    void TearDown() override
    {
        clear_def_tables();
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(dir_);
        gui_test::TearDown();
    }

    // Writes a file into the scratch folder; returns its path.
    std::string write(const char *name, const std::string &text)
    {
        std::string path = dir_ + "/" + name;
        std::ofstream out(path, std::ios::binary);
        out << text;
        return path;
    }

    // Log lines with the time stamp of Kprintf removed.
    std::vector<std::string> log()
    {
        std::vector<std::string> out;
        for (const std::string &l : g().log.lines())
            out.push_back(l.size() >= 15 ? l.substr(15) : l);
        return out;
    }

    bool logged(const std::string &line)
    {
        std::vector<std::string> l = log();
        return std::find(l.begin(), l.end(), line) != l.end();
    }

    // The log lines from the first one equal to first on.
    std::vector<std::string> log_from(const std::string &first)
    {
        std::vector<std::string> l = log();
        auto it = std::find(l.begin(), l.end(), first);
        return std::vector<std::string>(it, l.end());
    }

    std::string dir_;
    std::filesystem::path old_;
};

// Test name of a table row from its "what" text.
template <class T>
std::string row_name(const ::testing::TestParamInfo<T> &info)
{
    std::string s;
    for (char c : std::string(info.param.what))
        s += isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return s;
}

using tvx_test::live_blocks;

}  // namespace def_test

#endif
