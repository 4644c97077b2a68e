// The files the library reads by itself, each with a named pipe in the
// file's place: the reader answers as for a file it cannot read, at once
// (one that waited on the pipe fails here instead of hanging), keeps what
// it held, and leaves the pipe as it was.
#include "fifo_guard.h"
#include "msg_fixture.h"
#include "prog_fixture.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

class pipe_readers;

// What a reader answered and what it left of the state it must keep.
struct answer {
    int result;
    std::string left;
};

struct pipe_case {
    const char *what;
    const char *pipe;                       // its name in the scratch folder
    void (*before)(pipe_readers &t);        // files and state the reader needs; may be null
    answer (*call)(int prj, const char *pipe);
    answer expected;
    const char *line;                       // a log line it writes, %s the pipe's name; null: none
};

void PrintTo(const pipe_case &c, std::ostream *os) { *os << c.what; }

// The guard of a pipe a reader was given: nobody opened it, and it is
// still there.
void expect_left_alone(tvx_test::FifoGuard &pipe)
{
    pipe.Stop();
    EXPECT_FALSE(pipe.HadToOpen()) << "the reader waited on the pipe " << pipe.Path();
    EXPECT_TRUE(tvx_test::IsPipe(pipe.Path()));
}

const char kMessages[] = "A S1F1 W \\\nB S1F2 \\\n";

class pipe_readers : public prog_test::prog_test, public ::testing::WithParamInterface<pipe_case> {
public:
    using prog_test::prog_test::insert;
    using prog_test::prog_test::write;

    // A message table compiled from a.msg and loaded.
    void load_messages()
    {
        write("a.msg", kMessages);
        ASSERT_EQ(API_dll_mmain("a.msg", 0), 0);
        ASSERT_EQ(API_load_secs_msg(P, "a.msg", 0), 0);
    }
    // One line in program unit 0.
    void one_line() { ASSERT_EQ(insert(0, 0, "RETURN", {}), 0); }
    void name_project() { API_set_project_name(P, "kept"); }
};

std::string cmd_qty(int prj) { return std::to_string(API_get_cmd_qty(prj, 0)) + " lines"; }

std::string has_message(int prj, const char *name)
{
    return API_src_smsg_id(prj, 0, name) >= 0 ? std::string(name) + " defined" : std::string(name) + " gone";
}

std::string exists(const char *name) { return plat_file_exists(name) ? std::string(name) : "no " + std::string(name); }

TEST_P(pipe_readers, AnswersAtOnceAndLeavesThePipe)
{
    const pipe_case &c = GetParam();
    if (c.before)
        c.before(*this);
    if (HasFatalFailure())
        return;
    tvx_test::FifoGuard pipe(dir_ + "/" + c.pipe);
    ASSERT_TRUE(pipe.Made());
    g().log.reset();
    const answer got = c.call(P, c.pipe);
    expect_left_alone(pipe);
    EXPECT_EQ(got.result, c.expected.result);
    EXPECT_EQ(got.left, c.expected.left);
    if (c.line) {
        EXPECT_TRUE(logged(plat_format(c.line, c.pipe))) << testing::PrintToString(log());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Readers, pipe_readers,
    ::testing::Values(
        // Messages: the compiled file behind a load or an append, and its
        // check; the source of a compile.
        pipe_case{"message_load", "m.MOB", nullptr,
                  [](int prj, const char *) {
                      return answer{API_load_secs_msg(prj, "m.msg", 0), ""};
                  },
                  {-1, ""}, "file %s open error"},
        pipe_case{"message_append", "m.MOB", [](pipe_readers &t) { t.load_messages(); },
                  [](int prj, const char *) {
                      return answer{API_append_secs_msg(prj, "m.msg", "A"), has_message(prj, "A")};
                  },
                  {-1, "A defined"}, "file %s open error"},
        pipe_case{"compiled_file_check", "m.MOB", nullptr,
                  [](int, const char *pipe) { return answer{obj_file_loadable(pipe), ""}; }, {0, ""},
                  nullptr},
        pipe_case{"message_compile", "m.msg", nullptr,
                  [](int, const char *pipe) { return answer{API_dll_mmain(pipe, 0), exists("m.MOB")}; },
                  {1, "no m.MOB"}, "    ★ ﾒｯｾｰｼﾞﾌｧｲﾙが見つかりません。"},
        // The project file's head.
        pipe_case{"project_head", "p.prj", [](pipe_readers &t) { t.name_project(); },
                  [](int prj, const char *pipe) {
                      const int r = API_load_project_file_head(prj, 1, pipe);
                      char name[256] = {};
                      API_get_project_name(prj, name);
                      return answer{r, name};
                  },
                  {-1, "kept"}, nullptr},
        // Program files by each way in, and an undo file.
        pipe_case{"program_load", "u.pro", [](pipe_readers &t) { t.one_line(); },
                  [](int prj, const char *pipe) { return answer{API_load_prog_file(prj, 0, pipe), cmd_qty(prj)}; },
                  {-1, "1 lines"}, "    pu file %s not opened\n"},
        pipe_case{"program_load_line_form", "u.pro", [](pipe_readers &t) { t.one_line(); },
                  [](int prj, const char *pipe) {
                      return answer{API_load_prog_file_plain(prj, 0, pipe), cmd_qty(prj)};
                  },
                  {-1, "1 lines"}, "    pu file %s not opened\n"},
        pipe_case{"program_load_detailed_form", "u.pro", [](pipe_readers &t) { t.one_line(); },
                  [](int prj, const char *pipe) {
                      return answer{API_load_prog_file_detail(prj, 0, pipe), cmd_qty(prj)};
                  },
                  {-1, "1 lines"}, "    pu file %s not opened\n"},
        pipe_case{"undo_restore", "x.und", [](pipe_readers &t) { t.one_line(); },
                  [](int prj, const char *pipe) {
                      return answer{API_restore_undo_cmd(prj, 0, 0, 3, pipe), cmd_qty(prj)};
                  },
                  {-1, "1 lines"}, nullptr},
        // The windows' state files and the line script.
        pipe_case{"colours", "c.dat", nullptr,
                  [](int, const char *pipe) {
                      int32_t v[2] = {7, 8};
                      const int r = API_load_obj_color(pipe, v, 2);
                      return answer{r, std::to_string(v[0]) + "," + std::to_string(v[1])};
                  },
                  {-1, "7,8"}, nullptr},
        pipe_case{"window_switches", "w.dat", nullptr,
                  [](int, const char *pipe) {
                      uint8_t v[2] = {1, 0};
                      const int r = API_load_win_onoff(pipe, v, 2);
                      return answer{r, std::to_string(v[0]) + "," + std::to_string(v[1])};
                  },
                  {-1, "1,0"}, nullptr},
        pipe_case{"window_places", "pos.dat", nullptr,
                  [](int, const char *pipe) {
                      int16_t r[POS_INFO_WORDS] = {0, 10, 20, 300, 400, 1};
                      const int rc = API_load_pos_info(pipe, r, 1);
                      std::string left;
                      for (int16_t v : r)
                          left += std::to_string(v) + " ";
                      return answer{rc, left};
                  },
                  {0, "0 10 20 300 400 1 "}, nullptr},
        pipe_case{"line_script", "s.scr", nullptr,
                  [](int, const char *pipe) {
                      static char lines[SCRIPT_LINES][SCRIPT_LINE_SIZE];
                      strcpy(lines[0], "old line");
                      int count = -1;
                      const int r = API_load_script_file(pipe, lines, &count);
                      return answer{r, std::to_string(count) + " [" + lines[0] + "]"};
                  },
                  {0, "0 []"}, nullptr},
        // A file's presence, its backup, and its stamp.
        pipe_case{"file_check", "f.txt", nullptr,
                  [](int, const char *pipe) { return answer{API_ck_file_exist(pipe), ""}; }, {0, ""}, nullptr},
        pipe_case{"backup_rename", "f.txt", nullptr,
                  [](int, const char *pipe) { return answer{API_rename_file(pipe, ".bak"), exists("f.bak")}; },
                  {0, "no f.bak"}, nullptr},
        pipe_case{"stamp", "f.txt", nullptr,
                  [](int, const char *pipe) {
                      tvx_ftime stamp = 42;
                      const int r = API_get_fstamp(pipe, &stamp);
                      return answer{r, std::to_string(stamp)};
                  },
                  {-1, "42"}, nullptr},
        pipe_case{"stamp_compare", "f.txt", nullptr,
                  [](int, const char *pipe) { return answer{API_cmp_fstamp(pipe, 0), ""}; }, {-1, ""}, nullptr},
        // The generated programs' insert file: the output stays empty.
        pipe_case{"main_program_insert", "ins.org", nullptr,
                  [](int prj, const char *pipe) {
                      const int r = API_make_main_program(prj, 1, 2, 2, 0, 2, "main.pro", pipe, "x");
                      return answer{r, "[" + msgtest::read_text("main.pro") + "]"};
                  },
                  {-1, "[]"}, "   !!! ﾌｧｲﾙ %s を開くことができません。"},
        pipe_case{"receive_program_insert", "ins.org", nullptr,
                  [](int prj, const char *pipe) {
                      const int r = API_make_recv_program(prj, 0, "recv.pro", pipe);
                      return answer{r, "[" + msgtest::read_text("recv.pro") + "]"};
                  },
                  {-1, "[]"}, "   !!! ﾌｧｲﾙ %s を開くことができません。"}),
    def_test::row_name<pipe_case>);

// The sort list, put back as a pipe by the window that sorts it: the
// sort fails and the message file stays as it was.
TEST_F(pipe_readers, SortListComingBackAsAPipe)
{
    load_messages();
    write("sorted.msg", "kept");
    std::unique_ptr<tvx_test::FifoGuard> pipe;
    g().main_window.on(WM_SORT_TEXTFILE, [&](const tvx_test::received &m) -> tvx_lresult {
        const std::string list = dir_ + "/" + m.wtext;
        std::remove(list.c_str());
        pipe.reset(new tvx_test::FifoGuard(list));
        return 0;
    });
    EXPECT_EQ(API_sort_msg_file(P, "sorted.msg"), -1);
    ASSERT_TRUE(pipe && pipe->Made());
    EXPECT_EQ(pipe->Path(), dir_ + "/TTTTXX.tmp");
    expect_left_alone(*pipe);
    EXPECT_EQ(msgtest::read_text("sorted.msg"), "kept");
}

}  // namespace
