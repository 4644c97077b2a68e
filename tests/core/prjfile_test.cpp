// Project files: the exact lines written, the ".$rj" backup, loading the
// head and the content, and heads that must not load.
#include "prog_fixture.h"
#include "size_limit.h"
#include "tvxplat.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

namespace {

using prog_test::prog_test;
using def_test::read_bytes;

class prjfile_test : public prog_test {
protected:
    static constexpr int Q = 5;

    // A project of n program units, each its own program file puNN.pro.
    void make_project(int n)
    {
        write("m.msg", "A S1F1 \\\n");
        API_set_project_name(P, "demo");
        API_set_smsg_file_name(P, "m.msg");
        API_set_chno(P, 3);
        for (int k = 0; k < n; k++) {
            std::string name = fmt_name("pu", k);
            insert(k, 0, "DEF_PU", {name.c_str(), "\"unit\""});
            insert(k, 1, "RETURN", {});
            ASSERT_EQ(API_save_prog_file(P, k, (name + ".pro").c_str()), 0);
        }
    }
    static std::string fmt_name(const char *head, int k)
    {
        char b[32];
        snprintf(b, sizeof b, "%s%02d", head, k);
        return b;
    }
    std::string expected_text(int n, const char *name = "demo")
    {
        std::string s = std::string("$PROJ ") + name + "\r\n$MODE MANUAL\r\n$SIDE 1\r\n$CHNO 3\r\n"
                        "$MSG_FILE m.msg\r\n";
        for (int k = 0; k < n; k++)
            s += "$PROG_FILE " + fmt_name("pu", k) + ".pro\r\n";
        for (int k = 0; k < n; k++)
            s += "$PU_NAME " + fmt_name("pu", k) + "\r\n";
        return s + "$END";
    }
    void TearDown() override
    {
        API_free_project(Q);
        prog_test::TearDown();
    }
};

TEST_F(prjfile_test, FortyUnitsSaveAndLoadBack)
{
    make_project(40);
    ASSERT_EQ(API_save_project_file(P, 1, 0, "t.prj"), 0);
    const std::string first = read_bytes(dir_ + "/t.prj");
    ASSERT_EQ(API_save_project_file(P, 1, 1, "t.prj"), 0);
    EXPECT_EQ(read_bytes(dir_ + "/t.prj"), expected_text(40));
    EXPECT_EQ(read_bytes(dir_ + "/t.$rj"), first) << "the previous file is the backup";
    EXPECT_EQ(API_get_prj_mode(P), 1);

    ASSERT_EQ(API_load_project_file_head(Q, 1, "t.prj"), 0);
    EXPECT_TRUE(logged("    project file load OK"));
    EXPECT_EQ(prj_tab[Q]->prog_file_count, 40);
    EXPECT_EQ(API_get_exec_side(Q), 1);
    EXPECT_EQ(API_get_chno(Q), 3);
    ASSERT_EQ(API_load_project_file_content(Q), 0);
    EXPECT_TRUE(logged("    project program file load OK"));
    EXPECT_EQ(prj_tab[Q]->pu_count, 40);
    char name[] = "pu39";
    int line = -1;
    EXPECT_EQ(API_get_pu_location(Q, name, &line), 39);
    EXPECT_EQ(line, 0);
    EXPECT_GE(API_src_smsg_id(Q, 0, "A"), 0) << "the messages were compiled and loaded";
    EXPECT_EQ(API_src_prjid_by_file_name("T.PRJ"), Q);
    ASSERT_EQ(API_save_project_file(Q, 1, 1, "u.prj"), 0);
    EXPECT_EQ(read_bytes(dir_ + "/u.prj"), expected_text(40));

    ASSERT_EQ(API_save_new_project(Q, "n.prj", "other.msg", "fresh"), 0);
    std::string n = read_bytes(dir_ + "/n.prj");
    EXPECT_EQ(n.substr(0, 62), "$PROJ fresh\r\n$MODE MANUAL\r\n$CHNO 3\r\n$MSG_FILE other.msg\r\n$PROG");
    ASSERT_EQ(API_load_project_file_head(Q, 1, "n.prj"), 0);
    EXPECT_EQ(API_get_exec_side(Q), 0) << "a fresh block's side";
}

struct head_case {
    const char *what;
    std::string text;
    bool loads;
};

class prjfile_head : public prog_test, public ::testing::WithParamInterface<head_case> {};

TEST_P(prjfile_head, LoadsOrLeavesTheSlotFree)
{
    const head_case &c = GetParam();
    write("h.prj", c.text);
    int r = API_load_project_file_head(6, 1, "h.prj");
    if (c.loads) {
        EXPECT_EQ(r, 0);
        ASSERT_NE(prj_tab[6], nullptr);
        API_free_project(6);
    } else {
        EXPECT_EQ(r, -1);
        EXPECT_TRUE(logged("    !! project file h.prj load error"));
        EXPECT_EQ(prj_tab[6], nullptr);
    }
}

std::string many_prog_files(int n)
{
    std::string s = "$PROJ p\n$MODE AUTO\n$CHNO 1\n$MSG_FILE m.msg\n";
    for (int k = 0; k < n; k++)
        s += "$PROG_FILE a" + std::to_string(k) + ".pro\n$PU_NAME u" + std::to_string(k) + "\n";
    return s + "$END";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, prjfile_head,
    ::testing::Values(
        head_case{"channel_minus_one", "$PROJ p\n$MODE AUTO\n$CHNO -1\n$MSG_FILE m.msg\n$END", false},
        head_case{"channel_nine", "$PROJ p\n$MODE AUTO\n$SIDE 0\n$CHNO 9\n$MSG_FILE m.msg\n$END",
                  false},
        head_case{"channel_eight", "$PROJ p\n$MODE AUTO\n$CHNO 8\n$MSG_FILE m.msg\n$END", true},
        head_case{"lower_case_keys", "$proj p\r\n\r\n$mode manual\r\n$chno 2\r\n$msg_file m\r\n$end",
                  true},
        head_case{"bad_mode", "$PROJ p\n$MODE SOMETIMES\n$CHNO 1\n$MSG_FILE m.msg\n$END", false},
        head_case{"no_end", "$PROJ p\n$MODE AUTO\n$CHNO 1\n$MSG_FILE m.msg\n$PROG_FILE a.pro\n",
                  false},
        head_case{"key_out_of_order", "$MODE AUTO\n$PROJ p\n$CHNO 1\n$MSG_FILE m.msg\n$END", false},
        head_case{"sixty_four_programs_and_names", many_prog_files(64), true},
        head_case{"sixty_five_programs", many_prog_files(65), false}),
    def_test::row_name<head_case>);

TEST_F(prjfile_test, AMissingProgramIsLoggedAndTheOthersLoad)
{
    make_project(2);
    ASSERT_EQ(API_save_project_file(P, 0, 0, "t.prj"), 0);
    std::filesystem::remove(dir_ + "/pu01.pro");
    std::filesystem::remove(dir_ + "/m.MOB");
    ASSERT_EQ(API_load_project_file_head(Q, 1, "t.prj"), 0);
    ASSERT_EQ(API_load_project_file_content(Q), 0);
    EXPECT_TRUE(logged("    !! ﾌﾟﾛｸﾞﾗﾑ pu01.pro をﾛｰﾄﾞできませんでした。"));
    EXPECT_EQ(API_get_prog_unloaded(Q, 1), 1);
    EXPECT_TRUE(std::filesystem::exists(dir_ + "/m.MOB")) << "the message text was compiled";

    std::filesystem::remove(dir_ + "/pu00.pro");
    ASSERT_EQ(API_load_project_file_head(Q, 1, "t.prj"), 0);
    EXPECT_EQ(API_load_project_file_content(Q), -1) << "every program failed";
    EXPECT_TRUE(logged("    !! project file load error"));
    EXPECT_EQ(prj_tab[Q], nullptr);
}

// The second of three programs does not load: the project loads with the
// others, and the failed one stays in its slot, named and marked, with
// nothing of it in the project, so a save keeps its line; once its file
// changes the project reads as changed, and a load that goes through
// clears the mark.
struct unloaded_case {
    const char *what;
    const char *text;  // the second program's file; null: no file
};

class prjfile_unloaded : public prjfile_test, public ::testing::WithParamInterface<unloaded_case> {};

TEST_P(prjfile_unloaded, StaysNamedAndTheSaveKeepsItsLine)
{
    make_project(3);
    ASSERT_EQ(API_save_project_file(P, 1, 1, "t.prj"), 0);
    const std::string good = read_bytes(dir_ + "/pu01.pro");
    std::filesystem::remove(dir_ + "/pu01.pro");
    if (GetParam().text)
        write("pu01.pro", GetParam().text);
    ASSERT_EQ(API_load_project_file_head(Q, 1, "t.prj"), 0);
    ASSERT_EQ(API_load_project_file_content(Q), 0);
    EXPECT_TRUE(logged("    !! ﾌﾟﾛｸﾞﾗﾑ pu01.pro をﾛｰﾄﾞできませんでした。"));
    char out[256];
    ASSERT_EQ(API_get_prog_file(Q, 1, out), 0);
    EXPECT_STREQ(out, "pu01.pro");
    EXPECT_EQ(API_get_prog_unloaded(Q, 0), 0);
    EXPECT_EQ(API_get_prog_unloaded(Q, 1), 1);
    EXPECT_EQ(API_get_prog_unloaded(Q, 2), 0);
    EXPECT_EQ(API_get_cmd_qty(Q, 1), 0);
    char unit[] = "pu01";
    EXPECT_LT(API_src_prj_pu_id(Q, unit), 0) << "what the failed program defined is gone with it";
    EXPECT_EQ(API_ck_prj_update(Q), 0) << "nothing changed since the load";

    ASSERT_EQ(API_save_project_file(Q, 1, 1, "u.prj"), 0);
    std::string kept = expected_text(3);
    kept.erase(kept.find("$PU_NAME pu01\r\n"), strlen("$PU_NAME pu01\r\n"));
    EXPECT_EQ(read_bytes(dir_ + "/u.prj"), kept);

    // Mended outside: a change; loaded into its slot, no longer marked.
    write("pu01.pro", good);
    std::filesystem::last_write_time(dir_ + "/pu01.pro",
                                     std::filesystem::last_write_time(dir_ + "/pu01.pro") + std::chrono::seconds(5));
    EXPECT_EQ(API_ck_prj_update(Q), 1);
    ASSERT_EQ(API_load_prog_file(Q, 1, "pu01.pro"), 0);
    EXPECT_EQ(API_get_prog_unloaded(Q, 1), 0);
    EXPECT_EQ(API_ck_prj_update(Q), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, prjfile_unloaded,
    ::testing::Values(unloaded_case{"missing_file", nullptr},
                      unloaded_case{"mistyped_command",
                                    "<FMT-1>\r\nDEF_PU  pu01, \"unit\"\r\nRETRUN\r\n"}),
    def_test::row_name<unloaded_case>);

// Deleting a program moves the marks down with the names.
TEST_F(prjfile_test, TheMarkMovesWithItsProgram)
{
    make_project(3);
    ASSERT_EQ(API_save_project_file(P, 1, 1, "t.prj"), 0);
    std::filesystem::remove(dir_ + "/pu01.pro");
    ASSERT_EQ(API_load_project_file_head(Q, 1, "t.prj"), 0);
    ASSERT_EQ(API_load_project_file_content(Q), 0);
    API_del_pu_prog_file(Q, 0);
    EXPECT_EQ(API_get_prog_unloaded(Q, 0), 1);
    EXPECT_EQ(API_get_prog_unloaded(Q, 1), 0);
    API_del_pu_prog_file(Q, 0);
    EXPECT_EQ(API_get_prog_unloaded(Q, 0), 0);
    char out[256];
    ASSERT_EQ(API_get_prog_file(Q, 0, out), 0);
    EXPECT_STREQ(out, "pu02.pro");
}

TEST_F(prjfile_test, ASaveThatCannotBeWrittenLeavesBothFiles)
{
    make_project(40);
    ASSERT_EQ(API_save_project_file(P, 1, 1, "t.prj"), 0);
    const std::string prj = read_bytes(dir_ + "/t.prj");
    const std::string pro = read_bytes(dir_ + "/pu00.pro");
    for (int i = 0; i < 300; i++)
        insert(0, 1, "SET", {"$g_count", "g_count+1"});
    API_set_project_name(P, std::string(3000, 'x').c_str());
    int rp, rj;
    {
        FileSizeLimit full(1000);
        rp = API_save_prog_file(P, 0, "pu00.pro");
        rj = API_save_project_file(P, 1, 1, "t.prj");
    }
    EXPECT_EQ(rp, -1);
    EXPECT_EQ(rj, -1);
    EXPECT_EQ(read_bytes(dir_ + "/t.prj"), prj);
    EXPECT_EQ(read_bytes(dir_ + "/pu00.pro"), pro);
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/t.$rj"));
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/pu00.old"));
}

// A program or project save that fails before it writes (no such
// project) gives no reason of its own, so an older save's reason is not
// shown as its.
TEST_F(prjfile_test, ASaveFailingBeforeItWritesGivesNoOlderReason)
{
    ASSERT_EQ(prj_tab[Q], nullptr);
    struct Case {
        const char *what;
        std::function<int()> save;
    };
    const Case cases[] = {
        {"program save", [] { return API_save_prog_file(Q, 0, "x.pro"); }},
        {"project save", [] { return API_save_project_file(Q, 1, 1, "x.prj"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(plat_write_file((dir_ + "/no/such/folder/f.txt").c_str(), "x", 1), -1);
        ASSERT_FALSE(plat_save_error().empty());
        EXPECT_EQ(c.save(), -1);
        EXPECT_EQ(plat_save_error(), std::string());
    }
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/x.pro"));
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/x.prj"));
}

// A project made on Windows and copied here: its folder and its files have
// their UTF-8 names, the project file names them in Shift-JIS, CR LF. It
// loads; its project, program and message files save back the same bytes
// under the names the project file gives; it opens again the same; and the
// folder then holds its own files and what the compiler and the backups
// add, every one under its UTF-8 name. The files may differ in letter case
// from the names in the project file.
struct japanese_case {
    const char *what;
    const char *msg, *pro;  // the files' names on the disk (UTF-8)
};

const std::string kJpPrj = "$PROJ テスト\r\n$MODE AUTO\r\n$SIDE 0\r\n$CHNO 1\r\n$MSG_FILE テスト.msg\r\n"
                           "$PROG_FILE 装置.pro\r\n$PU_NAME main\r\n$END";
const std::string kJpPro = "//----- FILE NAME = 装置.pro ------------------\r\n\r\n<FMT-1>\r\n"
                           "def_pu  main, \"装置の動作\"\r\n"
                           "    set             g_count, g_count+1\r\n"
                           "    return\r\n";
const std::string kJpMsg = ";" + std::string(63, '-') + "\r\nHELLO  S1F1 W  \r\n    <A[6] TEXT=\"日本語\">\r\n\\\r\n\r\n";

class prjfile_japanese : public prjfile_test, public ::testing::WithParamInterface<japanese_case> {
protected:
    static constexpr int R = 6;
    void TearDown() override
    {
        API_free_project(R);
        prjfile_test::TearDown();
    }
    // Every message of a project by id: its name and bytes.
    static std::vector<std::pair<std::string, std::string>> messages(int prj)
    {
        std::vector<std::pair<std::string, std::string>> out;
        for (int id = 0; id < SMSG_MAX; ++id) {
            char name[80] = {};
            unsigned char *m = nullptr;
            int len = 0;
            if (API_get_a_msg(prj, id, name, &m, &len) == 0 && m)
                out.push_back({name, std::string((const char *)m, (size_t)len)});
        }
        return out;
    }
    static std::set<std::string> names_in(const std::string &folder)
    {
        std::set<std::string> out;
        for (const auto &e : std::filesystem::directory_iterator(folder))
            out.insert(e.path().filename().string());
        return out;
    }
};

TEST_P(prjfile_japanese, LoadsSavesAndOpensAgainTheSame)
{
    const japanese_case &c = GetParam();
    const std::string host = dir_ + "/" + u8"ドキュメント";
    ASSERT_TRUE(std::filesystem::create_directory(host));
    auto put = [&](const std::string &name, const std::string &text) {
        std::ofstream(host + "/" + name, std::ios::binary) << text;
    };
    put(u8"テスト.prj", kJpPrj);
    put(c.msg, kJpMsg);
    put(c.pro, kJpPro);
    // As the run panel opens it: the project's folder current, its file
    // by its full name.
    std::filesystem::current_path(host);
    const std::string prj = dir_ + "/ドキュメント/テスト.prj";

    ASSERT_EQ(API_load_project_file_head(Q, 1, prj.c_str()), 0);
    ASSERT_EQ(API_load_project_file_content(Q), 0) << testing::PrintToString(log());
    char text[256] = {};
    API_get_project_name(Q, text);
    EXPECT_STREQ(text, "テスト");
    API_get_pu_name(Q, 0, text);
    EXPECT_STREQ(text, "main");
    EXPECT_EQ(API_get_cmd_qty(Q, 0), 3);
    EXPECT_EQ(API_get_prog_unloaded(Q, 0), 0);
    const auto loaded = messages(Q);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].first, "HELLO");
    EXPECT_NE(loaded[0].second.find("日本語"), std::string::npos);

    // Saved under the names of the project file: the same bytes, in the
    // files that were there.
    ASSERT_EQ(API_save_project_file(Q, 0, 0, prj.c_str()), 0);
    ASSERT_EQ(API_save_prog_file(Q, 0, "装置.pro"), 0);
    ASSERT_EQ(API_save_msg_file(Q, "テスト.msg"), 0);
    EXPECT_EQ(read_bytes(host + "/" + u8"テスト.prj"), kJpPrj);
    EXPECT_EQ(read_bytes(host + "/" + c.pro), kJpPro);
    EXPECT_EQ(read_bytes(host + "/" + c.msg), kJpMsg);

    // Opened again: the same project.
    ASSERT_EQ(API_dll_mmain("テスト.msg", 0), 0);
    ASSERT_EQ(API_load_project_file_head(R, 1, prj.c_str()), 0);
    ASSERT_EQ(API_load_project_file_content(R), 0) << testing::PrintToString(log());
    char a[256] = {}, b[256] = {};
    API_get_smsg_file_name(R, a);
    EXPECT_STREQ(a, "テスト.msg");
    API_get_prog_file(R, 0, a);
    EXPECT_STREQ(a, "装置.pro");
    API_get_pu_name(R, 0, b);
    EXPECT_STREQ(b, "main");
    EXPECT_EQ(API_get_cmd_qty(R, 0), 3);
    EXPECT_EQ(messages(R), loaded);

    // The folder: its own files, the compiled messages and their list, the
    // backups; no name in Shift-JIS bytes beside them.
    EXPECT_EQ(names_in(host), (std::set<std::string>{u8"テスト.prj", u8"テスト.$rj", c.msg, u8"テスト.MOB",
                                                      u8"テスト.MSR", c.pro, u8"装置.old"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, prjfile_japanese,
    ::testing::Values(japanese_case{"names_as_written", u8"テスト.msg", u8"装置.pro"},
                      japanese_case{"letter_case_differs", u8"テスト.MSG", u8"装置.PRO"}),
    def_test::row_name<japanese_case>);

}  // namespace

namespace {

// File names are read as written: ".." steps, both separators, blanks.
TEST_F(prog_test, HeadNamesKeepDotStepsAndBlanks)
{
    write("n.prj", "$PROJ my  project\r\n$MODE AUTO\r\n$CHNO 1\r\n$MSG_FILE ..\\msgs\\m.msg \r\n"
                   "$PROG_FILE ../p/a b.pro\r\n$PROG_FILE\t..\\x.pro\r\n$END");
    ASSERT_EQ(API_load_project_file_head(6, 1, "n.prj"), 0);
    char out[256];
    API_get_project_name(6, out);
    EXPECT_STREQ(out, "my  project");
    API_get_smsg_file_name(6, out);
    EXPECT_STREQ(out, "..\\msgs\\m.msg");
    API_get_prog_file(6, 0, out);
    EXPECT_STREQ(out, "../p/a b.pro");
    API_get_prog_file(6, 1, out);
    EXPECT_STREQ(out, "..\\x.pro");
    API_free_project(6);
}

}  // namespace
