// printf into a string: the whole text, however long, bytes as given.
#include "tvxplat.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PlatFormat, WritesWhatPrintfWrites) {
    EXPECT_EQ("   7", plat_format("%4d", 7));
    EXPECT_EQ("step-12 の", plat_format("step-%d の", 12));
    EXPECT_EQ("0x00ff10", plat_format("0x%6.6x", 0xff10u));
    EXPECT_EQ("-3 4294967295", plat_format("%d %u", -3, 4294967295u));
    EXPECT_EQ("", plat_format("%s", ""));
}

// Past any small buffer a caller once kept: nothing is cut, and the text
// ends where printf ends it.
TEST(PlatFormat, LongTextsComeWhole) {
    const std::string name(700, 'n');
    const std::string out = plat_format("[%s]-%d", name.c_str(), 5);
    EXPECT_EQ("[" + name + "]-5", out);
    EXPECT_EQ(out.size(), std::string(out.c_str()).size());
    const std::string wide = plat_format("%#f", 1e300);
    // 301 digits, the point and six zeros.
    EXPECT_EQ(308u, wide.size());
    EXPECT_EQ('1', wide[0]);
    EXPECT_EQ(".000000", wide.substr(301));
}

}  // namespace
