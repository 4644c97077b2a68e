// Operating-system version, physical memory and loaded library files.
#include "tvxplat.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

// One input release string with the numbers and trailing text it is expected to split into.
struct ReleaseCase {
    const char *release;
    int major, minor, build;
    const char *rest;
};

// Missing numbers come out as 0, and the rest starts after any '.', '-' or '+' that follow the
// last number. For example, "6.5.-+x" gives 6, 5, 0 and "x", while "abc" has no number, so it
// stays whole as the rest.
TEST(PlatSysInfo, ReleaseSplitsIntoThreeNumbersAndTheRest) {
    const ReleaseCase cases[] = {
        {"6.1.0-18-amd64", 6, 1, 0, "18-amd64"},
        {"5.15.133.1-microsoft-standard-WSL2", 5, 15, 133, "1-microsoft-standard-WSL2"},
        {"6.8.0+", 6, 8, 0, ""},
        {"4.19", 4, 19, 0, ""},
        {"4.19-rc1", 4, 19, 0, "rc1"},
        {"6.5.-+x", 6, 5, 0, "x"},
        {"", 0, 0, 0, ""},
        {"abc", 0, 0, 0, "abc"},
    };
    for (const ReleaseCase &c : cases) {
        plat_os_info info;
        // Preset so that the cases with an empty rest prove the split overwrites the field instead
        // of leaving an earlier value.
        info.rest = "stale";
        plat_split_release(c.release, &info);
        EXPECT_EQ(info.major, c.major) << c.release;
        EXPECT_EQ(info.minor, c.minor) << c.release;
        EXPECT_EQ(info.build, c.build) << c.release;
        EXPECT_EQ(info.rest, c.rest) << c.release;
    }
}

TEST(PlatSysInfo, VersionComesFromUname) {
    struct utsname u;
    ASSERT_EQ(uname(&u), 0);
    plat_os_info info;
    ASSERT_TRUE(plat_os_version(&info));
    // The name is uname's sysname, and the numbers and rest must match splitting uname's release
    // directly.
    EXPECT_EQ(info.name, u.sysname);
    plat_os_info split;
    plat_split_release(u.release, &split);
    EXPECT_EQ(info.major, split.major);
    EXPECT_EQ(info.minor, split.minor);
    EXPECT_EQ(info.rest, split.rest);
}

TEST(PlatSysInfo, MemoryTotalIsMemTotalOfMeminfo) {
    // mkstemp fills in the X's and creates the file. It is closed at once and rewritten through
    // ofstream, which truncates on each write.
    char name[] = "/tmp/tvxmeminfo-XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    // MemTotal sits between other lines, so the lookup must find it by its key, not by position.
    // The value is taken in kB as written.
    std::ofstream(name) << "MemFree:          100 kB\nMemTotal:       524288 kB\nSwapTotal: 9 kB\n";
    EXPECT_EQ(plat_memory_total_kb(name), 524288);
    // Without a MemTotal line, as with a missing file below, the result is -1.
    std::ofstream(name) << "MemFree:          100 kB\n";
    EXPECT_EQ(plat_memory_total_kb(name), -1);
    unlink(name);
    EXPECT_EQ(plat_memory_total_kb("/nonexistent/meminfo"), -1);
    EXPECT_GT(plat_memory_total_kb(), 0);  // this machine's
}

TEST(PlatSysInfo, LoadedLibraryIsFoundByName) {
    // The name is given without the "lib" prefix or ".so" suffix. The result is a readable path to
    // the library file.
    std::string own = plat_loaded_library("tvxplat");
    ASSERT_FALSE(own.empty());
    EXPECT_NE(own.find("libtvxplat.so"), std::string::npos);
    EXPECT_EQ(access(own.c_str(), R_OK), 0);
    // A name that is only a prefix of a loaded library's name does not match.
    EXPECT_EQ(plat_loaded_library("tvxpla"), std::string());  // no prefix match
    EXPECT_EQ(plat_loaded_library("tvxnothing"), std::string());
    EXPECT_EQ(plat_loaded_library(""), std::string());
}

}  // namespace
