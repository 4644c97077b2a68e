// Date and time texts, the elapsed-time measure, beeps and the hex listing.
#include "tvx_harness.h"
#include "tvxcore.h"
#include "tvxplat.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using tvx_test::gui_test;

namespace {

// 5 March 2007 (a Monday), 09:08:07.456
plat_time sample() { return plat_time{2007, 3, 5, 9, 8, 7, 456, 1}; }

// The buffer holds the pattern's length plus a terminator and is prefilled with a non-zero byte.
// The formatters must therefore write no more characters than the pattern has and must end the
// text themselves.
std::string fmt(const char *pattern, bool ext, const plat_time &t) {
    std::vector<char> out(strlen(pattern) + 1, '\x7F');
    if (ext)
        format_date_time_ext_at(out.data(), pattern, &t);
    else
        format_date_time_at(out.data(), pattern, &t);
    return std::string(out.data());
}

}  // namespace

// A run of one field letter is one field. Four or more Y give four digits, and a single letter
// gives the last digit, so "Y" is 7. The plain form reads letters in either case and has no C
// field. The extended form takes upper case only, so "Hh" is H plus text. It fills C from
// hundredths: 456 ms gives "45", "C" gives 5 and "CCC" gives 45.
TEST(DateTimeText, Patterns) {
    struct row {
        const char *pattern;
        const char *plain;  // FormatDateTime
        const char *ext;    // FormatDateTimeExt
    } rows[] = {
        {"YY/MM/DD", "07/03/05", "07/03/05"},
        {"MM.DD HH:NN:SS ", "03.05 09:08:07 ", "03.05 09:08:07 "},
        {"YYYY", "2007", "2007"},
        {"YYYYYY", "2007", "2007"},
        {"Y", "7", "7"},
        {"M", "3", "3"},
        {"DDD", "05", "05"},
        {"yyyy-mm-dd hh:nn:ss", "2007-03-05 09:08:07", "yyyy-mm-dd hh:nn:ss"},
        {"HH:NN:SS.CC", "09:08:07.CC", "09:08:07.45"},
        {"C", "C", "5"},
        {"CCC", "CCC", "45"},
        {"Hh", "09", "9h"},
        {"YYYYMMDDHHNNSSCC", "20070305090807CC", "2007030509080745"},
        {"[%Q] ", "[%Q] ", "[%Q] "},
        {"", "", ""},
        // Two-byte characters are text, even when a byte of them is a
        // field letter (the second byte of 年 is 'N').
        {"YYYY年MM月DD日", "2007年03月05日", "2007年03月05日"},
    };
    plat_time t = sample();
    for (const row &r : rows) {
        // Tags each failure with its pattern.
        SCOPED_TRACE(r.pattern);
        EXPECT_EQ(r.plain, fmt(r.pattern, false, t));
        EXPECT_EQ(r.ext, fmt(r.pattern, true, t));
    }
}

// Hundredths of 999 ms are 99, and single letters keep only the last digit, so 1999/12/31 with
// "Y/M/D" gives 9/2/1.
TEST(DateTimeText, WideValuesKeepTheirLastDigits) {
    plat_time t = {1999, 12, 31, 23, 59, 59, 999, sample().weekday};
    EXPECT_EQ("99-12-31 23:59:59.99", fmt("YY-MM-DD HH:NN:SS.CC", true, t));
    EXPECT_EQ("9/2/1", fmt("Y/M/D", false, t));
    t.millisecond = 5;
    // 5 ms is less than one hundredth, so CC is 00.
    EXPECT_EQ("00", fmt("CC", true, t));
}

// The clock may pass a second during the call, so the text must match the one made from either
// reading, before or after.
TEST(DateTimeText, LiveClockHasTheLogStampShape) {
    plat_time before, after;
    char out[32];
    plat_local_time(&before);
    FormatDateTime(out, "MM.DD HH:NN:SS ");
    plat_local_time(&after);
    // MM.DD, a space, HH:NN:SS and the trailing space make 15 characters.
    ASSERT_EQ(15u, strlen(out));
    // Equal to the text of one of the two readings around the call.
    std::string a = fmt("MM.DD HH:NN:SS ", false, before);
    std::string b = fmt("MM.DD HH:NN:SS ", false, after);
    EXPECT_TRUE(out == a || out == b) << out;

    char ext[32];
    FormatDateTimeExt(ext, "YYYYMMDD");
    std::string da = fmt("YYYYMMDD", true, before), db = fmt("YYYYMMDD", true, after);
    EXPECT_TRUE(ext == da || ext == db) << ext;
}

// Stop writes a line with the name and the elapsed seconds, and the number is parsed after the
// fixed head. The bounds accept anything from a little under the sleep up to ten seconds.
TEST(Timer, StopFormatsTheElapsedSeconds) {
    API_timer_start();
    plat_sleep(20);
    char out[128];
    API_timer_stop("load", out);
    const char *head = "    ===> load : time = ";
    ASSERT_EQ(0, strncmp(out, head, strlen(head))) << out;
    double seconds = -1;
    ASSERT_EQ(1, sscanf(out + strlen(head), "%lf", &seconds)) << out;
    EXPECT_GE(seconds, 0.015);
    EXPECT_LT(seconds, 10.0);
}

// A count below 1 still sounds one tone, and every tone must have the same frequency and length.
// The hook is removed at the end because it captures the local vector.
TEST(Beep, CountsTonesAndPauses) {
    std::vector<std::pair<int, int>> tones;
    plat_set_beep_hook([&tones](int f, int ms) { tones.push_back({f, ms}); });
    struct row {
        int count;
        size_t tones;
    } rows[] = {{0, 1}, {1, 1}, {3, 3}, {-2, 1}};
    for (const row &r : rows) {
        tones.clear();
        API_beep(r.count, 1);
        EXPECT_EQ(r.tones, tones.size()) << r.count;
        for (const auto &t : tones)
            EXPECT_EQ(std::make_pair(2000, 50), t);
    }
    tones.clear();
    API_err_beep();
    // The error beep gives two tones.
    EXPECT_EQ(2u, tones.size());
    plat_set_beep_hook(nullptr);
}

// substr(15) drops the time stamp at the head of each log line. Bytes 0 to 18 count up and the
// last is 0xAB, so lowercase hex is visible. Rows hold sixteen bytes with " - " after the eighth
// and begin with a four-digit hex offset. A row of eight bytes still prints the " - ", and a
// length of 0 logs only the title.
TEST_F(gui_test, HexDumpListsSixteenBytesALine) {
    unsigned char data[20];
    for (int i = 0; i < 20; i++)
        data[i] = (unsigned char)(i == 19 ? 0xAB : i);
    hex_dump("dump title", data, 20);
    std::vector<std::string> lines = g().log.lines();
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ("dump title", lines[0].substr(15));
    EXPECT_EQ("    0000 : 00 01 02 03 04 05 06 07 - 08 09 0a 0b 0c 0d 0e 0f ", lines[1].substr(15));
    EXPECT_EQ("    0010 : 10 11 12 ab ", lines[2].substr(15));

    g().log.reset();
    hex_dump("eight", data, 8);
    lines = g().log.lines();
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("    0000 : 00 01 02 03 04 05 06 07 - ", lines[1].substr(15));

    g().log.reset();
    hex_dump("empty", data, 0);
    EXPECT_EQ(1u, g().log.count());
}
