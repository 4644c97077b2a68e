// Log-to-message conversion: logs written by the driver's own formatter in
// each of its forms are converted, the result is compiled and loaded by
// tvxcore, and every definition's body equals the bytes that were logged.
#include "../core/msg_fixture.h"
#include "../support/secs2_items.h"
#include "traffic_log.h"
#include "tvxlogconv.h"

#include <cstdint>
#include <cstring>
#include <random>
#include <sys/stat.h>

using namespace msgtest;
using namespace secs2_items;

namespace {

const char *kStamp = "12.13 01:02:03.45";

// A message: HSMS header (session 1, data) or SECS-I header (device 1, last block).
bytes message(int stream, int function, bool w, const bytes &body, bool secs1 = false, uint32_t sys = 1) {
    bytes m = {0, 1, static_cast<unsigned char>(stream | (w ? 0x80 : 0)), static_cast<unsigned char>(function),
               static_cast<unsigned char>(secs1 ? 0x80 : 0), static_cast<unsigned char>(secs1 ? 1 : 0),
               static_cast<unsigned char>(sys >> 24), static_cast<unsigned char>(sys >> 16),
               static_cast<unsigned char>(sys >> 8), static_cast<unsigned char>(sys)};
    m.insert(m.end(), body.begin(), body.end());
    return m;
}

bytes body_of(const bytes &m) { return bytes(m.begin() + 10, m.end()); }

// How the log is written.
struct log_form {
    const char *what;
    int mask;
    bool ch_log;      // the channel's file (else the processing log)
    bool secs1;
    bool hex_ints;
    bool noise;       // other lines between all lines
};

struct entry {
    int type;  // TLOG_SEND / TLOG_RECV
    bytes msg;
};

std::string log_of(const std::vector<entry> &entries, const log_form &f) {
    std::string out;
    auto put = [&](const std::string &l) {
        out += l + "\r\n";
        if (f.noise) {
            out += std::string(kStamp).substr(0, 15) + "    PU 0 : SEND S1F1 (unrelated line)\r\n";
            out += "               0000 : 00 01 02\r\n";
        }
    };
    for (const entry &e : entries) {
        traffic_fmt t;
        t.type = e.type;
        t.mask = f.mask;
        t.ch = 1;
        t.secs1 = f.secs1;
        t.hex_ints = f.hex_ints;
        t.ch_log = f.ch_log;
        traffic_lines lines;
        traffic_format(t, kStamp, e.msg.data(), static_cast<int>(e.msg.size()), &lines);
        for (const std::string &l : f.ch_log ? lines.file : lines.syslog) put(l);
        // Control messages and line events stand between the messages.
        put(std::string(kStamp) + " CH-1 受 sessionID=ffff P=0 S=5 (Linktest.Req)  len=0010 sybt=00000002");
        put(std::string(kStamp) + " CH=1 送 - ENQ     0.1 (s) ");
    }
    return out;
}

class LogConv : public msg_test {
protected:
    // Writes the log, converts it; the conversion's result.
    int convert(const std::string &log, int side = 0, int names = 0) {
        write_text("in.log", log);
        return tvxlog_to_msg("in.log", "out.msg", side, names);
    }
    // Compiles and loads out.msg; true when both went cleanly.
    bool compile_out() {
        if (API_dll_mmain("out.msg", 0) != 0) return false;
        return API_load_secs_msg(P, "out.msg", 0) == 0;
    }
    std::string out_text() { return read_text("out.msg"); }
};

const log_form kForms[] = {
    {"list form in the processing log", TLOG_FMT_LIST, false, false, false, false},
    {"list and item form", TLOG_FMT_LIST | TLOG_FMT_ITEM, false, false, false, false},
    {"channel file with item form and hex dump", TLOG_FMT_ITEM | TLOG_FMT_HEX, true, false, false, false},
    {"channel file, head only for the processing log", TLOG_FMT_HEAD, true, false, false, false},
    {"integers in hex", TLOG_FMT_LIST, false, false, true, false},
    {"SECS-I head lines", TLOG_FMT_LIST | TLOG_FMT_HEX, false, true, false, false},
    {"other lines between all lines", TLOG_FMT_LIST | TLOG_FMT_ITEM, false, false, false, true},
    {"SECS-I channel file among other lines", TLOG_FMT_LIST, true, true, true, true},
};

}  // namespace

// Each form the driver writes gives definitions whose bodies are the bytes
// that went over the line, with stream, function, W and E.
TEST_F(LogConv, EveryFormGivesTheBytesLogged) {
    for (const log_form &f : kForms) {
        SCOPED_TRACE(f.what);
        API_free_project(P);
        ASSERT_NE(API_allocate_prj_blk(P), nullptr);
        remove("out.msg");
        const bytes primary = message(6, 11, true, every_type_body(), f.secs1);
        const bytes reply = message(6, 12, false, data_item(0x20, {0}), f.secs1);
        ASSERT_EQ(2, convert(log_of({{TLOG_SEND, primary}, {TLOG_RECV, reply}}, f)));
        ASSERT_TRUE(compile_out()) << out_text();
        smsg_info *p = rec_of("S6F11");
        smsg_info *r = rec_of("S6F12");
        ASSERT_TRUE(p && r) << out_text();
        EXPECT_EQ(hex(body_of(primary)), hex(body_of(msg_of("S6F11"))));
        EXPECT_EQ(hex(body_of(reply)), hex(body_of(msg_of("S6F12"))));
        EXPECT_EQ(0x80, p->w_bit);
        EXPECT_EQ(0, p->e_bit);     // the host sent it
        EXPECT_EQ(0x80, r->e_bit);  // the host received it
    }
}

// Item form alone has no lists: a body of one item comes back whole, a
// body of several items comes back as their values in one list.
TEST_F(LogConv, ItemFormAloneKeepsTheValues) {
    const log_form f = {"item form", TLOG_FMT_ITEM, false, false, false, true};
    const bytes single = message(1, 3, true, numbers<uint32_t>(0xB0, {1, 2, 3}));
    const bytes nested = message(2, 13, true, list({text(0x40, "ab"), list({numbers<int16_t>(0x68, {-2})})}));
    ASSERT_EQ(2, convert(log_of({{TLOG_SEND, single}, {TLOG_SEND, nested}}, f)));
    ASSERT_TRUE(compile_out()) << out_text();
    EXPECT_EQ(hex(body_of(single)), hex(body_of(msg_of("S1F3"))));
    EXPECT_EQ(hex(list({text(0x40, "ab"), numbers<int16_t>(0x68, {-2})})), hex(body_of(msg_of("S2F13"))));
}

// The side decides E; repeats are defined once; another body of the same
// stream and function gets a name of its own.
TEST_F(LogConv, SideRepeatsAndNames) {
    const log_form f = kForms[0];
    const bytes a = message(1, 1, true, {});
    const bytes b = message(1, 2, false, list({text(0x40, "MDLN"), text(0x40, "1.0")}));
    const bytes b2 = message(1, 2, false, list({text(0x40, "MDLN"), text(0x40, "2.0")}));
    std::vector<entry> log = {{TLOG_RECV, a}, {TLOG_SEND, b}, {TLOG_RECV, a}, {TLOG_SEND, b}, {TLOG_SEND, b2},
                              {TLOG_SEND, a}};
    // The equipment's log: it received S1F1 (from the host) and sent S1F2
    // twice over; its own S1F1 is another message (E).
    ASSERT_EQ(4, convert(log_of(log, f), 1));
    ASSERT_TRUE(compile_out()) << out_text();
    EXPECT_EQ(0, rec_of("S1F1")->e_bit);
    EXPECT_EQ(0x80, rec_of("S1F2")->e_bit);
    EXPECT_EQ(0x80, rec_of("S1F2_2")->e_bit);
    EXPECT_EQ(0x80, rec_of("S1F1_2")->e_bit);
    EXPECT_EQ(hex(body_of(b2)), hex(body_of(msg_of("S1F2_2"))));
    EXPECT_EQ(10u, msg_of("S1F1").size());
}

// A text value that reads like a head line stays a value, in both forms.
TEST_F(LogConv, TextLikeAHeadIsAValue) {
    const std::string fake = "CH-1 送 S1F1    len=0010 sessionID=0001 W  sybt=00000001";
    const bytes m = message(10, 3, false, list({text(0x40, fake), text(0x40, "x")}));
    for (int mask : {TLOG_FMT_LIST, TLOG_FMT_ITEM}) {
        remove("out.msg");
        API_free_project(P);
        ASSERT_NE(API_allocate_prj_blk(P), nullptr);
        ASSERT_EQ(1, convert(log_of({{TLOG_SEND, m}}, {"", mask, false, false, false, false})));
        ASSERT_TRUE(compile_out()) << out_text();
        EXPECT_EQ(hex(body_of(m)), hex(body_of(msg_of("S10F3"))));
        EXPECT_EQ(nullptr, rec_of("S1F1"));
    }
}

// With names, every item but the lists is named by its type and position.
TEST_F(LogConv, ItemNamesByTypeAndPosition) {
    const bytes m = message(6, 11, true, every_type_body());
    ASSERT_EQ(1, convert(log_of({{TLOG_SEND, m}}, kForms[0]), 0, 1));
    ASSERT_TRUE(compile_out()) << out_text();
    const struct {
        const char *name;
        int code;
    } named[] = {{"B_3", 0x20}, {"T_4", 0x24}, {"A_5", 0x40}, {"J_8", 0x44}, {"S8_12", 0x60},
                 {"F_17", 0x90}, {"D_18", 0x80}, {"U4_19", 0xB0}, {"U1_22", 0xA4}, {"A_23", 0x40}};
    for (const auto &n : named) {
        int code = -1, dtype = 0, len = 0, mn = 0, mx = 0, no = 0;
        EXPECT_EQ(n.code, API_get_item_code_by_name(P, "S6F11", n.name, &code, &dtype, &len, &mn, &mx, &no))
            << n.name;
    }
    EXPECT_EQ(hex(body_of(m)), hex(body_of(msg_of("S6F11"))));
}

// Items of more values than the compiler takes at first make the file ask
// for room with "$ARRAY".
TEST_F(LogConv, LargeArraysAskForRoom) {
    bytes values;
    for (int i = 0; i < 2000; i++) {
        values.push_back(static_cast<unsigned char>(i >> 8));
        values.push_back(static_cast<unsigned char>(i));
    }
    const bytes m = message(7, 3, true, data_item(0xA8, values));
    ASSERT_EQ(1, convert(log_of({{TLOG_SEND, m}}, kForms[0])));
    EXPECT_EQ(0u, out_text().find("$ARRAY 2000\r\n"));
    ASSERT_TRUE(compile_out()) << out_text().substr(0, 400);
    EXPECT_EQ(hex(body_of(m)), hex(body_of(msg_of("S7F3"))));
}

// A message whose body the driver could not read is left out; one whose
// body is not in the log is defined without items and says so.
TEST_F(LogConv, DamagedAndMissingBodies) {
    const bytes good = message(1, 13, true, list({text(0x40, "x")}));
    const bytes bad = message(5, 1, true, {0x41, 0x09, 'a'});   // the A item is cut off
    const log_form f = kForms[0];
    std::string log = log_of({{TLOG_SEND, bad}, {TLOG_SEND, good}}, f);
    ASSERT_NE(std::string::npos, log.find("Data Item Error"));
    log += std::string(kStamp) + " CH-1 送 S2F17   len=0014 sessionID=0001 W  sybt=00000009\r\n";
    ASSERT_EQ(2, convert(log));
    ASSERT_TRUE(compile_out()) << out_text();
    EXPECT_EQ(nullptr, rec_of("S5F1"));
    EXPECT_EQ(hex(body_of(good)), hex(body_of(msg_of("S1F13"))));
    EXPECT_EQ(10u, msg_of("S2F17").size());
    EXPECT_NE(std::string::npos, out_text().find("; the log holds no body of this message\r\nS2F17  S2F17 W\r\n"));
}

// A log without messages gives an empty message file and the result 0.
TEST_F(LogConv, NoMessagesGivesAnEmptyFile) {
    EXPECT_EQ(0, convert("12.13 01:02:03 ﾛｸﾞ開始\r\n"));
    EXPECT_EQ("", out_text());
}

// Failures are negative and leave no output behind (an existing output
// stays as it was).
TEST_F(LogConv, FailuresLeaveNothingBehind) {
    write_text("in.log", log_of({{TLOG_SEND, message(1, 1, true, {})}}, kForms[0]));
    EXPECT_EQ(TVXLOG_ERR_SOURCE, tvxlog_to_msg("missing.log", "a.msg", 0, 0));
    EXPECT_FALSE(plat_file_exists("a.msg"));
    EXPECT_EQ(TVXLOG_ERR_ARG, tvxlog_to_msg("in.log", "a.msg", 2, 0));
    EXPECT_EQ(TVXLOG_ERR_ARG, tvxlog_to_msg("in.log", "", 0, 0));
    EXPECT_EQ(TVXLOG_ERR_ARG, tvxlog_to_msg(nullptr, "a.msg", 0, 0));
    EXPECT_FALSE(plat_file_exists("a.msg"));
    write_text("old.msg", "keep");
    EXPECT_EQ(TVXLOG_ERR_EXISTS, tvxlog_to_msg("in.log", "old.msg", 0, 0));
    EXPECT_EQ("keep", read_text("old.msg"));
    EXPECT_EQ(TVXLOG_ERR_EXISTS, tvxlog_to_msg("in.log", "in.log", 0, 0));
    EXPECT_EQ(TVXLOG_ERR_WRITE, tvxlog_to_msg("in.log", "no/such/folder/a.msg", 0, 0));
    ASSERT_EQ(0, mkdir("sub", 0700));
    EXPECT_EQ(TVXLOG_ERR_EXISTS, tvxlog_to_msg("in.log", "sub", 0, 0));
    EXPECT_EQ(1, tvxlog_to_msg("in.log", "a.msg", 0, 0));
}

// Damaged logs (bytes changed, lines cut or dropped) never make a file the
// compiler refuses: whatever the converter writes compiles cleanly.
TEST_F(LogConv, DamagedLogsStillCompileCleanly) {
    const log_form f = {"both forms", TLOG_FMT_LIST | TLOG_FMT_ITEM, false, false, false, false};
    const std::string clean = log_of({{TLOG_SEND, message(6, 11, true, every_type_body())},
                                      {TLOG_RECV, message(6, 12, false, data_item(0x20, {0}))},
                                      {TLOG_RECV, message(1, 2, false, list({text(0x40, "a"), text(0x40, "b")}))}},
                                     f);
    std::mt19937 rng(23);
    const char alphabet[] = " <>[]=\"x0123456789-.TFLABU\\;\r\n\x82\xA0";
    for (int round = 0; round < 200; round++) {
        SCOPED_TRACE(round);
        std::string log = clean;
        const int edits = 1 + static_cast<int>(rng() % 6);
        for (int e = 0; e < edits; e++) {
            const size_t at = rng() % log.size();
            switch (rng() % 3) {
            case 0: log[at] = alphabet[rng() % (sizeof alphabet - 1)]; break;
            case 1: log.erase(at, 1 + rng() % 40); break;
            default: log.insert(at, 1, alphabet[rng() % (sizeof alphabet - 1)]); break;
            }
        }
        remove("out.msg");
        const int n = convert(log);
        ASSERT_GE(n, 0);
        if (n > 0) {
            ASSERT_EQ(0, API_dll_mmain("out.msg", 0)) << out_text();
        }
    }
}
