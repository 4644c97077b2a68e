// The build's conversion of the data files: UTF-8 in, Shift-JIS with CR LF
// out; a character without a Shift-JIS form stops it with file and line.
#include <gtest/gtest.h>

#include "command_output.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <iconv.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using tvx_test::command_output;

std::string read_all(const std::string &name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(datafile, converts_to_shift_jis_with_crlf_and_stops_at_a_foreign_character) {
    char tmpl[] = "/tmp/tvx-data-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    {
        std::ofstream f(dir + "/good.txt", std::ios::binary);
        f << "A = \xe6\x97\xa5\xe6\x9c\xac\n\xe3\x82\xbd\r\nend";  // 日本 / ソ, UTF-8
    }
    int rc = -1;
    command_output(std::string(TVX_DATAFILE) + " " + dir + "/good.txt " + dir + "/good.out", &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(read_all(dir + "/good.out"), "A = \x93\xfa\x96\x7b\r\n\x83\x5c\r\nend\r\n");
    {
        std::ofstream f(dir + "/bad.txt", std::ios::binary);
        f << "line one\nsmile \xf0\x9f\x98\x80 here\n";
    }
    std::string msg = command_output(std::string(TVX_DATAFILE) + " " + dir + "/bad.txt " + dir + "/bad.out", &rc);
    EXPECT_NE(rc, 0);
    EXPECT_NE(msg.find("bad.txt:2:"), std::string::npos) << msg;
    EXPECT_NE(access((dir + "/bad.out").c_str(), F_OK), 0);
    command_output("rm -rf " + dir, &rc);
}

// Every file of data/ is in the build's shipped copy as Shift-JIS text
// with CR LF line ends, holding the same lines.
TEST(datafile, every_shipped_file_is_converted) {
    namespace fs = std::filesystem;
    iconv_t cd = iconv_open("CP932", "UTF-8");
    ASSERT_NE(cd, (iconv_t)-1);
    int files = 0;
    for (const auto &e : fs::recursive_directory_iterator(TVX_DATA)) {
        if (!e.is_regular_file() || e.path().filename() == "CMakeLists.txt")
            continue;
        std::string rel = fs::relative(e.path(), TVX_DATA).string();
        SCOPED_TRACE(rel);
        files++;
        std::string src = read_all(e.path().string()), want;
        std::istringstream lines(src);
        for (std::string l; std::getline(lines, l);) {
            if (!l.empty() && l.back() == '\r')
                l.pop_back();
            std::string out(l.size() * 2 + 4, '\0');
            char *in = &l[0], *o = &out[0];
            size_t in_left = l.size(), out_left = out.size();
            ASSERT_NE(iconv(cd, &in, &in_left, &o, &out_left), (size_t)-1) << l;
            want += out.substr(0, out.size() - out_left) + "\r\n";
        }
        EXPECT_EQ(read_all(std::string(TVX_SHIPPED) + "/" + rel), want);
    }
    iconv_close(cd);
    EXPECT_GT(files, 10);
}

}  // namespace
