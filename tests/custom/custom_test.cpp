// The delivered custom commands log their number and let the unit go on.
#include "tvx_harness.h"
#include "tvxcustom.h"

#include <string>

namespace {

// Entry k holds x_custom_(k+1), so k_procs[n - 1] is the command whose log line should carry the
// number n.
const x_custom_proc k_procs[16] = {
    x_custom_1,  x_custom_2,  x_custom_3,  x_custom_4,  x_custom_5,  x_custom_6,
    x_custom_7,  x_custom_8,  x_custom_9,  x_custom_10, x_custom_11, x_custom_12,
    x_custom_13, x_custom_14, x_custom_15, x_custom_16,
};

class CustomCommands : public tvx_test::gui_test {};

TEST_F(CustomCommands, EachLogsItsNumberAndGoesOn) {
    // The log is cleared before each call, so the wait and the exact count below see only this
    // command's line.
    for (int n = 1; n <= 16; n++) {
        g().log.reset();
        EXPECT_EQ(0, k_procs[n - 1](0, nullptr, 0, 0, 0, nullptr)) << n;
        const std::string want = "CUSTOM-" + std::to_string(n) + " command";
        ASSERT_TRUE(g().log.wait_for(want, 2000)) << want;
        // "CUSTOM-1 command" must not be satisfied by "CUSTOM-16 command".
        int exact = 0;
        // Only lines ending in exactly want are counted, and exactly one is required. "CUSTOM-16
        // command" does not end with "CUSTOM-1 command", and a doubled line would make the count
        // 2.
        for (const std::string &line : g().log.lines())
            if (line.size() >= want.size() && line.compare(line.size() - want.size(), want.size(), want) == 0)
                exact++;
        EXPECT_EQ(1, exact) << want;
    }
}

TEST_F(CustomCommands, ArgumentsAreIgnored) {
    char text[] = "anything";
    int value = 42;
    // Non-zero codes and a filled argv are passed. The check that text and value are unchanged
    // shows that the commands neither write through argv nor fail on it.
    void *argv[3] = {text, &value, nullptr};
    for (int n = 1; n <= 16; n++)
        EXPECT_EQ(0, k_procs[n - 1](7, nullptr, 63, 63, 3, argv)) << n;
    EXPECT_STREQ("anything", text);
    EXPECT_EQ(42, value);
}

}  // namespace
