// The build step that keeps the build's shipped copy to what data/ holds
// (tools/prune_shipped.cmake), on scratch folders and on the build's own
// copy.
#include <gtest/gtest.h>

#include "command_output.h"
#include "tvx_harness.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The names under a folder, folders included, without following links.
std::vector<std::string> names(const std::string &dir) {
    std::vector<std::string> v;
    std::error_code ec;
    // The error-code form ends the walk at the first failure instead of throwing, so a missing
    // folder gives an empty list. A link to a folder is listed by its own name and not entered.
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        v.push_back(it->path().lexically_relative(dir).string());
    // Sorted, so the result compares equal to the sorted literal lists such as kShipped whatever
    // order the folder yields.
    std::sort(v.begin(), v.end());
    return v;
}

// A fresh scratch folder holds data/, shipped/ with "converted" copies of every data file but
// CMakeLists.txt, and outside/, which the step must leave untouched.
class Copy {
public:
    Copy() {
        for (const char *f : {"comm.def", "examples/host/host_main.pro", "examples/host/host.msg", "CMakeLists.txt"}) {
            put("data/" + std::string(f), "data");
            // CMakeLists.txt is put in data/ only, as the step does not count it as a shipped
            // name.
            if (std::string(f) != "CMakeLists.txt")
                put("shipped/" + std::string(f), "converted");
        }
        put("outside/kept.txt", "outside");
    }
    std::string path(const std::string &rel) const { return dir_.path(rel); }
    void put(const std::string &rel, const std::string &bytes) const {
        fs::create_directories(fs::path(path(rel)).parent_path());
        std::ofstream(path(rel), std::ios::binary) << bytes;
    }
    std::string read(const std::string &rel) const { return dir_.read(rel); }
    // The step as the build runs it; what it said.
    std::string prune() {
        // Runs the script in CMake's script mode from the scratch folder, with DATA and SHIPPED
        // relative to it. The timeout bounds a step that hangs, and rc receives its exit status.
        return tvx_test::command_output("cd " + dir_.dir() + " && timeout 20 " TVX_CMAKE
                                        " -DDATA=data -DSHIPPED=shipped -P " TVX_PRUNE_SHIPPED,
                                        &rc);
    }
    // Stays -1 until prune() runs.
    int rc = -1;

private:
    tvx_test::scratch_dir dir_{"tvx-prune"};
};

// The names of shipped/ after pruning an untouched Copy, with folders included and in names()
// order: "host.msg" sorts before "host_main.pro" because '.' sorts before '_'.
const std::vector<std::string> kShipped = {"comm.def", "examples", "examples/host", "examples/host/host.msg",
                                           "examples/host/host_main.pro"};

struct Case {
    const char *name;
    std::function<void(Copy &)> setup;
    // The shipped copy's names after the step (what data/ names but the
    // copy lacks is the conversion's to make).
    std::vector<std::string> left = kShipped;
};

// Each case starts from its own Copy. Where left is not given, the expected result is kShipped.
const Case kCases[] = {
    {"a copy that matches stays", [](Copy &) {}},
    {"a file removed from data goes", [](Copy &c) { c.put("shipped/gone.txt", "old"); }},
    {"a file removed from a folder of data goes", [](Copy &c) { c.put("shipped/examples/host/gone.msg", "old"); }},
    {"a folder removed from data goes with all it held",
     [](Copy &c) {
         c.put("shipped/examples/old/old.pro", "old");
         c.put("shipped/examples/old/deeper/old.msg", "old");
     }},
    {"a folder whose files all went goes",
     [](Copy &c) { fs::create_directories(c.path("shipped/examples/emptied/deeper")); }},
    {"a name starting with a dot goes too", [](Copy &c) { c.put("shipped/.hidden", "old"); }},
    {"the data folder's own CMakeLists.txt is no shipped file", [](Copy &c) { c.put("shipped/CMakeLists.txt", "x"); }},
    {"a folder where data has a file goes",
     [](Copy &c) {
         fs::remove(c.path("shipped/comm.def"));
         c.put("shipped/comm.def/inside", "old");
     },
     {"examples", "examples/host", "examples/host/host.msg", "examples/host/host_main.pro"}},
    {"a file where data has a folder goes",
     [](Copy &c) {
         // A file now stands where data/ has the folder host, so both files below host also drop
         // out of the expected list.
         fs::remove_all(c.path("shipped/examples/host"));
         c.put("shipped/examples/host", "old");
     },
     {"comm.def", "examples"}},
    {"a link goes as a link; what it points to stays",
     [](Copy &c) {
         fs::create_directory_symlink(c.path("outside"), c.path("shipped/examples/linked"));
         fs::create_symlink(c.path("outside/kept.txt"), c.path("shipped/kept.txt"));
         fs::remove(c.path("shipped/comm.def"));
         fs::create_symlink(c.path("outside/kept.txt"), c.path("shipped/comm.def"));
     },
     {"examples", "examples/host", "examples/host/host.msg", "examples/host/host_main.pro"}},
};

TEST(homelayout_shipped_copy, the_shipped_copy_keeps_only_what_data_holds) {
    for (const Case &k : kCases) {
        SCOPED_TRACE(k.name);
        Copy c;
        k.setup(c);
        // The status is taken before the step so its inode and modification time can be compared
        // afterwards.
        const std::string main = c.path("shipped/examples/host/host_main.pro");
        struct stat before = {}, after = {};
        stat(main.c_str(), &before);
        const std::string out = c.prune();
        EXPECT_EQ(c.rc, 0) << out;
        EXPECT_EQ(names(c.path("shipped")), k.left);
        // What stays is not written again.
        if (std::count(k.left.begin(), k.left.end(), "examples/host/host_main.pro")) {
            EXPECT_EQ(stat(main.c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
            EXPECT_EQ(c.read("shipped/examples/host/host_main.pro"), "converted");
        }
        // This is checked in every case, not just the link case.
        EXPECT_EQ(names(c.path("outside")), std::vector<std::string>{"kept.txt"});
        EXPECT_EQ(c.read("outside/kept.txt"), "outside");
    }
}

// Without data/ the step must fail, report the reason and leave shipped/ exactly as it was.
TEST(homelayout_shipped_copy, no_data_folder_fails_and_removes_nothing) {
    Copy c;
    fs::remove_all(c.path("data"));
    const std::string out = c.prune();
    EXPECT_NE(c.rc, 0);
    EXPECT_NE(out.find("no data folder"), std::string::npos) << out;
    EXPECT_EQ(names(c.path("shipped")), kShipped);
}

// The build's own copy after the build: the names of data/, no more.
TEST(homelayout_shipped_copy, the_builds_copy_holds_what_data_holds) {
    std::vector<std::string> data = names(TVX_DATA);
    // The build's copy is expected to lack CMakeLists.txt, in line with the rule the scratch
    // copies follow.
    data.erase(std::remove(data.begin(), data.end(), "CMakeLists.txt"), data.end());
    EXPECT_EQ(names(TVX_SHIPPED), data);
}

}  // namespace
