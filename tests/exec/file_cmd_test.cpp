// File commands run from programs, checked by the exact bytes on disk.
#include "cmd_procs.h"
#include "exec_int.h"
#include "prj_runner.h"

#include <string.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using tvx_test::engine_test;
using tvx_test::project_run;

// Every program in this file starts with this one unit definition, so `main` is the unit the runs
// below execute.
const char *kDefPu = "DEF_PU  main, \"main unit\", @error";

std::string bytes_of(const std::string &name) {
    std::ifstream f(name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    // The bytes are pulled through the stream buffer, so `f` reflects only whether the open
    // succeeded: an empty file gives "" and only a file that cannot be opened gives the marker.
    return f ? s.str() : std::string("<missing>");
}

// Binary mode writes the bytes exactly as given, so CR LF and zero bytes reach the disk unchanged
// for the engine to read.
void put_bytes(const std::string &name, const std::string &data) {
    std::ofstream f(name, std::ios::binary);
    f << data;
}

// A file whose whole content is the marker text would also count as absent; no file written here
// holds it.
bool exists(const std::string &name) { return bytes_of(name) != "<missing>"; }

TEST_F(engine_test, file_commands_write_and_read_windows_text) {
    put_bytes("eight.bin", "abcdefgh");
    put_bytes("old.txt", "old");
    put_bytes("target.txt", "target");
    put_bytes("gone.txt", "x");
    put_bytes("crlf.txt", "one\r\ntwo\r\n");
    // More than three blocks of 8192: lines, zero and high bytes.
    std::string big;
    // The explicit length 6 keeps the embedded zero byte, which a plain C string would end at; the
    // loop stops once the text passes 3 × 8192 + 17 bytes.
    for (int i = 0; big.size() < 3 * 8192 + 17; i++)
        big += "line " + std::to_string(i) + std::string("\0\xff\x81\x40\r\n", 6);
    put_bytes("big.bin", big);
    // The copy target is longer than the 8-byte source, so a copy that did not truncate would
    // leave trailing 'z' bytes.
    put_bytes("longer.txt", std::string(100, 'z'));
    project_run p(g(), 0, {{
        kDefPu,
        "DEF_VAR id, INT32, 1, \"0\"",
        "DEF_VAR n, INT32, 5, \"0\"",
        "DEF_VAR s, STRING, 64, \"\"",
        "DEF_VAR s2, STRING, 64, \"\"",
        "DEF_VAR s3, STRING, 64, \"\"",
        "DEF_VAR v, INT32, 1, \"42\"",
        "DEF_VAR r, INT32, 8, \"9\"",
        "DEF_VAR fn, STRING, 6, \"a.txt\"",
        "FOPEN \"out.txt\", w, id",
        "FPUTS id, \"line one\", n[0]",
        "FPRINTF id, \"v=%d\", \"v\", n[1]",
        "FCLOSE id",
        "FOPEN \"out.txt\", r, id",
        "FGETS id, s, 64, n[2]",
        "FGETS id, s2, 64, n[3]",
        "FGETS id, s3, 64, n[4]",
        "FCLOSE id",
        "FOPEN \"eight.bin\", r, id",
        "FREAD id, s, 4, 3, r[0]",
        "FSEEK id, 2, SEEK_SET, r[1]",
        "FREAD id, s2, 1, 3, r[2]",
        "REWIND id",
        "FREAD id, s3, 2, 1, r[3]",
        "FCLOSE id",
        "F_SIZE \"eight.bin\", r[4]",
        "FEXIST \"EIGHT.BIN\", r[5]",
        "FEXIST \"none.bin\", r[6]",
        "F_COPY \"big.bin\", \"copy.bin\"",
        "F_COPY \"eight.bin\", \"longer.txt\"",
        "FDELETE \"gone.txt\"",
        "FRENAME \"old.txt\", \"target.txt\"",
        "FRENAME \"missing.txt\", \"eight.bin\"",
        "FRENAME \"target.txt\", \"TARGET.TXT\"",
        "FRENAME \"crlf.txt\", \"./crlf.txt\"",
        "FCLOSE 40",
        "FSET_EXT fn, \".json\"",
    }});
    ASSERT_TRUE(p.loaded());
    ASSERT_TRUE(p.run());
    EXPECT_FALSE(g().log.contains("!!")) << g().log.lines().back();
    // "\n" went out as CR LF and came back as "\n".
    EXPECT_EQ(bytes_of("out.txt"), "line one\r\nv=42\r\n");
    // 9 is the 8 characters of "line one" plus its line end counted once, although two bytes
    // reached the disk; likewise 5 for "v=42".
    EXPECT_EQ(p.num("n", 0), 9);
    EXPECT_EQ(p.num("n", 1), 5);
    EXPECT_EQ(p.text("s"), "abcdefgh");  // FREAD overwrote the first line
    // FGETS returned 9 for "line one\n" and 5 for "v=42\n", each counting the returned line end,
    // before FREAD replaced the texts.
    EXPECT_EQ(p.num("n", 2), 9);
    EXPECT_EQ(p.text("s2"), "cde");
    EXPECT_EQ(p.num("n", 3), 5);
    EXPECT_EQ(p.text("s3"), "ab");  // end of file stored an empty text, then FREAD
    EXPECT_EQ(p.num("n", 4), 0);
    EXPECT_EQ(p.num("r", 0), 2);  // 3 items of 4 bytes from 8 bytes
    // 0 from FSEEK means the seek succeeded; it moved to offset 2, so the next read of 3 one-byte
    // items gives "cde".
    EXPECT_EQ(p.num("r", 1), 0);
    EXPECT_EQ(p.num("r", 2), 3);
    // After REWIND, one item of 2 bytes is read from offset 0.
    EXPECT_EQ(p.num("r", 3), 1);
    EXPECT_EQ(p.num("r", 4), 8);
    // "EIGHT.BIN" found the lower-case file, so FEXIST matches names without regard to case; the
    // missing name gives 0.
    EXPECT_EQ(p.num("r", 5), 1);
    EXPECT_EQ(p.num("r", 6), 0);
    EXPECT_FALSE(exists("gone.txt"));
    EXPECT_FALSE(exists("old.txt"));
    // old.txt replaced the existing target. The later rename to "TARGET.TXT", which differs only
    // in case, still leaves it readable as target.txt.
    EXPECT_EQ(bytes_of("target.txt"), "old");
    EXPECT_EQ(bytes_of("eight.bin"), "abcdefgh");  // a missing source removes nothing
    // F_COPY: the copy holds the source's bytes, over whatever was there.
    EXPECT_EQ(bytes_of("copy.bin"), big);
    EXPECT_EQ(bytes_of("big.bin"), big);
    // The 100-byte target was cut to the source's 8 bytes.
    EXPECT_EQ(bytes_of("longer.txt"), "abcdefgh");
    // The main window changed the extension; the variable grew for it.
    EXPECT_EQ(p.text("fn"), "a.json");
    // The extension change went through exactly one message to the main window, carrying the old
    // name and the new extension.
    auto ext = g().main_window.messages(WM_FILE_SET_EXT);
    ASSERT_EQ(ext.size(), 1u);
    EXPECT_EQ(ext[0].wtext, "a.txt");
    EXPECT_EQ(ext[0].ltext, ".json");
    // A file renamed onto itself stays as it is.
    EXPECT_EQ(bytes_of("crlf.txt"), "one\r\ntwo\r\n");
    // No slot of the file table still holds a file after the run; the `FCLOSE 40` of a slot never
    // opened did not put a "!!" line in the log either.
    for (int i = 0; i < PRJ_FOPEN_MAX; i++)
        EXPECT_EQ(prj_tab[0]->fopen_file[i], nullptr) << i;
}

TEST_F(engine_test, fgets_reads_lines_and_an_empty_text_at_the_end) {
    put_bytes("crlf.txt", "one\r\ntwo\r\n");
    // `n` starts at 7 in each element, so 2 and 2 below are values FGETS stored.
    project_run p(g(), 0, {{
        kDefPu,
        "DEF_VAR id, INT32, 1, \"0\"",
        "DEF_VAR n, INT32, 3, \"7\"",
        "DEF_VAR l, STRLIST, 3, \"\"",
        "FOPEN \"crlf.txt\", r, id",
        "FGETS id, l[0], 3, n[0]",
        "FGETS id, l[1], 64, n[1]",
        "FGETS id, l[2], 64, n[2]",
    }});
    ASSERT_TRUE(p.run());
    EXPECT_EQ(p.text("l", 0), "on");  // at most the length less one
    EXPECT_EQ(p.num("n", 0), 2);
    // Reading resumes after "on"; the CR LF comes back as one "\n", and the result counts 2
    // characters.
    EXPECT_EQ(p.text("l", 1), "e\n");
    EXPECT_EQ(p.num("n", 1), 2);
    EXPECT_EQ(p.text("l", 2), "two\n");
}

// Each failing line ends the program unit with its result text; nothing
// on disk changes.
TEST_F(engine_test, file_commands_refuse_bad_sizes_sources_and_same_file_copies) {
    // One case: the failing line put in the program, the panel text it must produce, and a log
    // text to find, or nullptr when no log text is checked.
    struct row {
        const char *line;
        const char *result;
        const char *log;
    };
    // 65536 × 65536 is 4294967296, which does not fit in 32 bits. `src` holds 7 bytes, so 4 items
    // of 2 ask for 8. The ids 63 and 5 name slots this program never opened.
    const row rows[] = {
        {"F_COPY \"a.txt\", \"A.TXT\"", "    !! F_COPY : file error ei = 1",
         "    同じ名前のﾌｧｲﾙにｺﾋﾟｰできません。"},
        {"F_COPY \"a.txt\", \"./sub/../a.txt\"", "    !! F_COPY : file error ei = 1",
         "    同じ名前のﾌｧｲﾙにｺﾋﾟｰできません。"},
        {"F_COPY \"none.txt\", \"b.txt\"", "    !! F_COPY : file error ei = 1", nullptr},
        {"FREAD id, s, 0, 3, n", "    !! FREAD : file error ei = 1", nullptr},
        {"FREAD id, s, 65536, 65536, n", "    !! FREAD : file error ei = 1", nullptr},
        {"FGETS id, s, 0, n", "    !! FGETS : file error ei = 1", nullptr},
        {"FWRITE wid, src, 4, 2, n", "    !! FWRITE : file error ei = 1", nullptr},
        {"FWRITE wid, src, -1, 1, n", "    !! FWRITE : file error ei = 1", nullptr},
        {"FPUTS 63, \"x\", n", "    !! FPUTS : file error ei = 1", nullptr},
        {"FSEEK 5, 0, SEEK_SET, n", "    !! FSEEK : file error ei = 1", nullptr},
        {"REWIND 70", "    !! REWIND : file error ei = 1", nullptr},
        {"F_SIZE \"none.txt\", n", "    !! F_SIZE : file error ei = 1", nullptr},
        {"FOPEN \"none.txt\", r, id", "    !! FOPEN : file error ei = 1",
         "   !!! file - none.txt not opened"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.line);
        // The files are rewritten on each pass, so a pass cannot see a change made by the pass
        // before.
        put_bytes("a.txt", "source");
        put_bytes("w.bin", "");
        // The folder must exist for "./sub/../a.txt" to name a.txt again; on later passes `mkdir`
        // finds it already there, which is harmless.
        mkdir("sub", 0700);
        // Both are cleared so the checks below see only this pass's lines.
        g().log.reset();
        g().panel.reset();
        project_run p(g(), 0, {{kDefPu, "DEF_VAR id, INT32, 1, \"0\"", "DEF_VAR wid, INT32, 1, \"0\"",
                                "DEF_VAR n, INT32, 1, \"0\"", "DEF_VAR s, STRING, 8, \"\"",
                                "DEF_VAR src, UINT8, 7, \"1\"", "FOPEN \"a.txt\", r, id",
                                "FOPEN \"w.bin\", w, wid", "FWRITE wid, src, 1, 7, n", r.line,
                                "SET n, 99"}});
        ASSERT_TRUE(p.loaded());
        ASSERT_TRUE(p.run());
        EXPECT_TRUE(g().log.contains("!!! project=")) << "the unit did not end";
        // The `SET` after the failing line never ran, which shows the unit stopped at that line.
        EXPECT_NE(p.num("n"), 99);
        EXPECT_TRUE(tvx_test::panel_shows(g(), r.result));
        if (r.log) {
            EXPECT_TRUE(g().log.contains(r.log));
        }
        EXPECT_EQ(bytes_of("a.txt"), "source");
        // The 7 bytes written before the failing line are all the file holds: the failed command
        // added none.
        EXPECT_EQ(bytes_of("w.bin"), std::string(7, '\0').replace(0, 1, "\x01"));
        // Slot 0 is freed so the next pass can load its project there again.
        API_free_project(0);
    }
}

TEST_F(engine_test, fopen_with_every_slot_taken_fails_and_keeps_no_file) {
    // 65 opens of one file in append mode, each storing its id into its own element.
    std::vector<std::string> prog = {kDefPu, "DEF_VAR id, INT32, 65, \"-1\""};
    for (int i = 0; i < 65; i++)
        prog.push_back("FOPEN \"f.txt\", a, id[" + std::to_string(i) + "]");
    put_bytes("f.txt", "");
    project_run p(g(), 0, {prog});
    ASSERT_TRUE(p.loaded());
    ASSERT_EQ(p.prepare(), 0);
    ASSERT_EQ(p.start(), 0);
    // The unit's end line in the log shows the run is over before the ids are read.
    ASSERT_TRUE(g().log.wait_for("!!! project=", 10000));
    // The 64th open still got an id; the 65th found no free slot.
    EXPECT_EQ(p.num("id", 63), 63);
    EXPECT_EQ(p.num("id", 64), 0);  // not stored
    EXPECT_TRUE(g().log.contains("   !!! file - f.txt not opened"));
    ASSERT_TRUE(g().panel.wait_for(WM_PANEL_LINE, 5000));
    // The first nine characters of the panel line are skipped; the rest must be the same result
    // text the failure table expects.
    EXPECT_EQ(g().panel.messages(WM_PANEL_LINE).back().wtext.substr(9),
              "    !! FOPEN : file error ei = 1");
    ASSERT_TRUE(p.wait_end());
}

// Two program units write through one file id at once: the file holds
// whole lines only.
TEST_F(engine_test, two_units_writing_one_file_leave_whole_lines) {
    const int lines = 150;
    // `main` opens the file and then spins until the writer sets `started`. After writing its
    // lines it spins until `done`, so the file stays open for the whole time the writer runs.
    std::vector<std::string> main = {
        kDefPu,
        "DEF_VAR id, INT32, 1, \"-1\"",
        "DEF_VAR done, INT32, 1, \"0\"",
        "DEF_VAR i, INT32, 1, \"0\"",
        "DEF_VAR k, INT32, 1, \"0\"",
        "DEF_VAR c, INT32, 1, \"0\"",
        "DEF_VAR started, INT32, 1, \"0\"",
        "FOPEN \"shared.txt\", w, id",
        "CUSTOM_16",  // tells the log the file is open
        "LABEL go",
        "IF started, =, 0",
        "GOTO go",
        "ENDIF",
        "LABEL top",
        "FPUTS id, \"" + std::string(400, 'A') + "\", c",
        "SET i, i + 1",
        "IF i, <, " + std::to_string(lines),
        "GOTO top",
        "ENDIF",
        "LABEL wait",
        "IF done, =, 0",
        "GOTO wait",
        "ENDIF",
        "FCLOSE id",
    };
    // The writer defines no variables: `started`, `k`, `c`, `done` and `id` are the ones `main`
    // defined, and it writes through `main`'s file id.
    std::vector<std::string> writer = {
        "DEF_PU  writer, \"writer\", @error",
        "SET started, 1",
        "LABEL wtop",
        "FPUTS id, \"" + std::string(400, 'B') + "\", c",
        "SET k, k + 1",
        "IF k, <, " + std::to_string(lines),
        "GOTO wtop",
        "ENDIF",
        "SET done, 1",
    };
    project_run p(g(), 0, {main, writer});
    ASSERT_TRUE(p.loaded());
    ASSERT_EQ(p.prepare(), 0);
    ASSERT_EQ(p.start(), 0);
    // The second unit starts once the file is open, as START_PU starts it;
    // the log line orders the read of the id after its write.
    ASSERT_TRUE(g().log.wait_for("CUSTOM-16 command", 10000));
    // The only open file in this project gets id 0, which the writer's FPUTS uses.
    ASSERT_EQ(p.num("id"), 0);
    prj_blk *blk = prj_tab[0];
    ASSERT_EQ(XAPI_init_exec(0, 1), 0);
    pu_run_rec *r = blk->pu_run[1];
    // The run record must be filled in before the thread starts, so the thread begins unit 1 of
    // program 1 at its first line.
    r->fid = 1;
    r->pc = 0;
    r->status = PU_RUNNING;
    ASSERT_EQ(start_pu_thread(0, blk, 1), 0);
    // Both units must end within 30 s; on a timeout, the writer's log lines and error lines are
    // reported to help find where it stopped.
    bool ended = p.wait_end(2, 30000);
    if (!ended)
        for (const auto &l : g().log.lines())
            if (l.find("writer") != std::string::npos || l.find("!!") != std::string::npos)
                ADD_FAILURE() << l;
    ASSERT_TRUE(ended);
    std::string all = bytes_of("shared.txt");
    int a = 0, b = 0;
    size_t pos = 0;
    // Each line must end in CR LF and be exactly 400 'A' or 400 'B'. A write split by the other
    // unit would leave a mixed or short line and fail here.
    while (pos < all.size()) {
        size_t e = all.find("\r\n", pos);
        ASSERT_NE(e, std::string::npos);
        std::string line = all.substr(pos, e - pos);
        if (line == std::string(400, 'A'))
            a++;
        else if (line == std::string(400, 'B'))
            b++;
        else
            FAIL() << "broken line at " << pos;
        pos = e + 2;
    }
    // None of either unit's 150 lines was lost.
    EXPECT_EQ(a, lines);
    EXPECT_EQ(b, lines);
}

}  // namespace
