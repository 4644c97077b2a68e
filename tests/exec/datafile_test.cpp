// The build's conversion of the data files: UTF-8 in, Shift-JIS with CR LF
// out; a character without a Shift-JIS form stops it with file and line.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string run(const std::string &cmd, int *rc) {
    std::string out;
    FILE *p = popen((cmd + " 2>&1").c_str(), "r");
    char buf[256];
    while (p && fgets(buf, sizeof buf, p))
        out += buf;
    int st = p ? pclose(p) : -1;
    *rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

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
    run(std::string(TVX_DATAFILE) + " " + dir + "/good.txt " + dir + "/good.out", &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(read_all(dir + "/good.out"), "A = \x93\xfa\x96\x7b\r\n\x83\x5c\r\nend\r\n");
    {
        std::ofstream f(dir + "/bad.txt", std::ios::binary);
        f << "line one\nsmile \xf0\x9f\x98\x80 here\n";
    }
    std::string msg = run(std::string(TVX_DATAFILE) + " " + dir + "/bad.txt " + dir + "/bad.out", &rc);
    EXPECT_NE(rc, 0);
    EXPECT_NE(msg.find("bad.txt:2:"), std::string::npos) << msg;
    EXPECT_NE(access((dir + "/bad.out").c_str(), F_OK), 0);
    run("rm -rf " + dir, &rc);
}

}  // namespace
