// Definition set-up and teardown, the palette getters and small services,
// the open-file slots and the auto-start and library lists.
#include "fifo_guard.h"
#include "ordinary_user.h"
#include "prog_fixture.h"
#include "size_limit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <thread>

namespace {

using prog_test::prog_fixture;
using prog_test::prog_test;
using def_test::live_blocks;
using def_test::read_bytes;

// The test body reads the definitions without setting them up, so prog_test must have set up the
// fixture definitions already.
class setup_test : public prog_test {};

// A name the engine would register for an open-file slot.
char *slot_name(const char *s)
{
    // The copy comes from k_malloc, so API_FreeAllInfo can release it with its project; the heap
    // count check below depends on that.
    char *d = (char *)k_malloc((int)strlen(s) + 1);
    strcpy(d, s);
    return d;
}

TEST_F(setup_test, SetUpReadsEveryDefinitionFile)
{
    // The fixture files define one message variable of each kind, and the global one is named
    // GMSG.
    EXPECT_EQ(gmsg_qty, 1);
    EXPECT_EQ(lmsg_qty, 1);
    EXPECT_STREQ(gmsg_name[0], "GMSG");
    EXPECT_GE(src_def_var_id("g_count"), 0);
    char a[256], b[256];
    ASSERT_EQ(API_get_pu_lib_info(1, a, b), 0);
    // The doubled backslashes are kept exactly as the library list file holds them.
    EXPECT_STREQ(a, "lib\\\\two.pro");
    EXPECT_STREQ(b, "LIB_TWO");

    EXPECT_EQ(API_get_chap_name(0, a), 0);
    EXPECT_STREQ(a, "Program");
    EXPECT_EQ(API_get_chap_name(1, a), -1);
    EXPECT_EQ(API_get_sect_qty(0), 2);
    EXPECT_EQ(API_get_sect_qty(7), 0);
    EXPECT_EQ(API_get_sect_name(0, 1, a), 0);
    EXPECT_STREQ(a, "Flow");
    // Section indexes run from 0 to the section count minus one, so 2 is out of range for chapter
    // 0.
    EXPECT_EQ(API_get_sect_name(0, 2, a), -1) << "sect equal to the section count";
    int n = 0;
    EXPECT_EQ(API_get_sect_top_cmd_id(0, 1, &n), cmd("SET"));
    // The section's top command is SET, and 13 is written through n.
    EXPECT_EQ(n, 13);
    int chap = -1, sect = -1;
    EXPECT_EQ(API_get_cmd_chap_id(cmd("IF"), &chap, &sect), 0);
    EXPECT_EQ(chap, 0);
    EXPECT_EQ(sect, 1);
    // Command ids past the table, such as 256, give -1.
    EXPECT_EQ(API_get_cmd_chap_id(256, &chap, &sect), -1);
    API_show_cmd_list();
    EXPECT_TRUE(logged("  0. DEF_PU"));
    EXPECT_TRUE(logged("_________________________"));
}

// One bad property-file case: a name for the test row and the property file to pass.
struct failing_file {
    const char *what;
    const char *property;
    bool variables_read;
};

class setup_failure : public def_test::def_test, public ::testing::WithParamInterface<failing_file> {
    void TearDown() override
    {
        // Frees the definitions before the base teardown, so the next test starts with empty
        // tables.
        API_FreeAllInfo();
        def_test::TearDown();
    }
};

TEST_P(setup_failure, ReturnsMinusOne)
{
    const failing_file &c = GetParam();
    // A property of unknown type; the missing-file row names none.txt, which is never written.
    write("badprop.txt", "P_X = NOTYPE {\n}\n$end\n");
    // An absolute path is used as given; any other name is taken from the scratch folder.
    std::string prop = c.property[0] == '/' ? c.property : dir_ + "/" + c.property;
    EXPECT_EQ(API_SetupPropCmd(prog_fixture("constant.txt").c_str(), prop.c_str(),
                               prog_fixture("variable.txt").c_str(),
                               prog_fixture("msgvar.txt").c_str(), prog_fixture("command.txt").c_str(),
                               prog_fixture("pulib.prl").c_str()),
              -1);
    // A failing property file stops the set-up before message variables, commands, variables and
    // the library list are read.
    EXPECT_EQ(gmsg_qty, 0) << "message variables are not read";
    EXPECT_EQ(API_get_cmd_id_by_name("SET"), -1) << "commands are not read";
    EXPECT_EQ(src_def_var_id("g_count"), -1);
    EXPECT_EQ(lib_info_tab[0], nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, setup_failure,
                         ::testing::Values(failing_file{"bad_property_file", "badprop.txt", false},
                                           failing_file{"missing_property_file", "none.txt", false}),
                         def_test::row_name<failing_file>);

// One file of API_SetupPropCmd that cannot be read (a folder, a named
// pipe, which is never opened), a folder at the scratch file's place, a
// command file that defines nothing: the set-up fails, the log and
// API_get_setup_error name the file with its whole path and the reason.
// Empty variable files are still good; a grammar error is logged by its
// own lines and gives no file reason.
struct setup_file_case {
    const char *what;
    // Index of the set-up argument the case replaces; -1 keeps all five and aims the case at the
    // scratch file the set-up makes itself.
    int arg;             // the set-up's file replaced (0 constant .. 4 command), -1 none
    const char *name;    // relative name in the scratch folder
    enum { FOLDER, PIPE, TEXT, MISSING, READ_ERROR, FULL_DISK } make;
    const char *text;
    int result;
    const char *own_line;  // the reader's line, %s the name; null for none
    const char *reason;    // null: no file reason
};

// Lets the test runner print a case by its name instead of its raw bytes.
void PrintTo(const setup_file_case &c, std::ostream *os) { *os << c.what; }

// Reason texts that API_get_setup_error and the log must carry for a folder, a file that is not a
// plain file, and a command file with no command.
const char kFolder[] = "同じ名前のフォルダーがあります。";
const char kNotPlain[] = "通常のファイルではありません。";
const char kNoCommand[] = "コマンドが一つも定義されていません。";

class setup_files : public def_test::def_test, public ::testing::WithParamInterface<setup_file_case> {
    void TearDown() override
    {
        API_FreeAllInfo();
        def_test::TearDown();
    }

protected:
    int setup(const std::vector<std::string> &files)
    {
        // Five definition files plus the fixture's library list, in the order API_SetupPropCmd
        // takes them.
        return API_SetupPropCmd(files[0].c_str(), files[1].c_str(), files[2].c_str(), files[3].c_str(),
                                files[4].c_str(), prog_fixture("pulib.prl").c_str());
    }
};

TEST_P(setup_files, FailsNamingTheFileOrSetsUp)
{
    const setup_file_case &c = GetParam();
    std::vector<std::string> files = {prog_fixture("constant.txt"), prog_fixture("property.txt"),
                                      prog_fixture("variable.txt"), prog_fixture("msgvar.txt"),
                                      prog_fixture("command.txt")};
    // An older set-up's reason is never shown.
    files[4] = "gone.txt";
    ASSERT_EQ(setup(files), -1);
    // The relative name comes back as a full path in the scratch folder.
    ASSERT_EQ(API_get_setup_error(), dir_ + "/gone.txt : ファイルがありません。");
    files[4] = prog_fixture("command.txt");

    std::unique_ptr<tvx_test::FifoGuard> pipe;
    switch (c.make) {
    case setup_file_case::FOLDER:
        // Removes any file left under the name, so the folder or pipe can be made there.
        std::filesystem::remove(dir_ + "/" + c.name);
        ASSERT_TRUE(std::filesystem::create_directory(dir_ + "/" + c.name));
        break;
    case setup_file_case::PIPE:
        std::filesystem::remove(dir_ + "/" + c.name);
        // The guard keeps the pipe alive through the set-up and reports afterwards whether
        // anything opened it.
        pipe.reset(new tvx_test::FifoGuard(dir_ + "/" + c.name));
        ASSERT_TRUE(pipe->Made());
        break;
    case setup_file_case::TEXT:
        write(c.name, c.text);
        break;
    case setup_file_case::READ_ERROR:
        // A link to /proc/self/mem opens but cannot be read at the start of the file, so the read
        // fails with an I/O error.
        std::filesystem::create_symlink("/proc/self/mem", dir_ + "/" + c.name);
        break;
    default:
        break;
    }
    if (c.arg >= 0)
        files[c.arg] = c.name;
    // Clears the log so log_from sees only this set-up's lines.
    g().log.reset();
    std::optional<FileSizeLimit> full;
    if (c.make == setup_file_case::FULL_DISK)
        full.emplace(16);
    int r = setup(files);
    full.reset();
    if (pipe) {
        // Opening a named pipe blocks until the other end opens it, so HadToOpen false shows the
        // set-up only looked at the pipe.
        pipe->Stop();
        EXPECT_FALSE(pipe->HadToOpen()) << "the set-up waited on the pipe";
        EXPECT_TRUE(tvx_test::IsPipe(pipe->Path()));
    }
    EXPECT_EQ(r, c.result);
    // Expected reason: the whole path, " : ", then the reason text; empty when the case has none.
    std::string fault = c.reason ? dir_ + "/" + c.name + " : " + c.reason : "";
    EXPECT_EQ(API_get_setup_error(), fault);
    if (c.own_line) {
        std::vector<std::string> from = log_from(plat_format(c.own_line, c.name));
        ASSERT_FALSE(from.empty()) << "the reader's line";
        // The reason line must follow the reader's own line directly, except in the no-command
        // case, which checks only the reader's line.
        if (c.reason && strcmp(c.reason, kNoCommand) != 0) {
            ASSERT_GE(from.size(), 2u);
            EXPECT_EQ(from[1], "    ! " + fault) << "next to it";
        }
    } else if (c.reason) {
        // With no reader line, the reason need only appear somewhere in the log.
        EXPECT_TRUE(logged("    ! " + fault));
    }
    if (c.result == 0)
        EXPECT_GE(API_get_cmd_id_by_name("SET"), 0);
    else
        EXPECT_EQ(lib_info_tab[0], nullptr) << "the library list is not read";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, setup_files,
    ::testing::Values(
        setup_file_case{"constant_folder", 0, "constant.txt", setup_file_case::FOLDER, nullptr, -1,
                        "    ! const definition file %s not openned\n", kFolder},
        setup_file_case{"property_folder", 1, "property.txt", setup_file_case::FOLDER, nullptr, -1,
                        "    ! property definition file %s not openned\n", kFolder},
        setup_file_case{"variable_folder", 2, "variable.txt", setup_file_case::FOLDER, nullptr, -1,
                        "    ! var definition file %s not opened\n", kFolder},
        setup_file_case{"msgvar_folder", 3, "msgvar.txt", setup_file_case::FOLDER, nullptr, -1,
                        "    ! SECS msg var definition file %s not opened\n", kFolder},
        setup_file_case{"command_folder", 4, "command.txt", setup_file_case::FOLDER, nullptr, -1,
                        "    ! command definition file %s not openned\n", kFolder},
        setup_file_case{"constant_pipe", 0, "constant.txt", setup_file_case::PIPE, nullptr, -1,
                        "    ! const definition file %s not openned\n", kNotPlain},
        setup_file_case{"property_pipe", 1, "property.txt", setup_file_case::PIPE, nullptr, -1,
                        "    ! property definition file %s not openned\n", kNotPlain},
        setup_file_case{"variable_pipe", 2, "variable.txt", setup_file_case::PIPE, nullptr, -1,
                        "    ! var definition file %s not opened\n", kNotPlain},
        setup_file_case{"msgvar_pipe", 3, "msgvar.txt", setup_file_case::PIPE, nullptr, -1,
                        "    ! SECS msg var definition file %s not opened\n", kNotPlain},
        setup_file_case{"command_pipe", 4, "command.txt", setup_file_case::PIPE, nullptr, -1,
                        "    ! command definition file %s not openned\n", kNotPlain},
        setup_file_case{"missing_command_file", 4, "none.txt", setup_file_case::MISSING, nullptr, -1,
                        "    ! command definition file %s not openned\n", "ファイルがありません。"},
        setup_file_case{"unreadable_variable_file", 2, "mem", setup_file_case::READ_ERROR, nullptr, -1,
                        nullptr, "入出力エラーが起きました。"},
        setup_file_case{"command_file_of_comments", 4, "cmd.txt", setup_file_case::TEXT,
                        "// no command yet\r\n\r\n   \r\n", -1,
                        "    ! command definition file %s defines no command", kNoCommand},
        setup_file_case{"command_file_of_end_alone", 4, "cmd.txt", setup_file_case::TEXT, "$end\n", -1,
                        "    ! command definition file %s defines no command", kNoCommand},
        setup_file_case{"folder_at_the_scratch_file", -1, "PCONST.TMP", setup_file_case::FOLDER, nullptr, -1,
                        nullptr, kFolder},
        setup_file_case{"full_disk_for_the_scratch_file", -1, "PCONST.TMP", setup_file_case::FULL_DISK,
                        nullptr, -1, nullptr, "ファイルが大きすぎます。"},
        setup_file_case{"grammar_error", 1, "property.txt", setup_file_case::TEXT, "P_X = NOTYPE {\n}\n$end\n",
                        -1, nullptr, nullptr},
        setup_file_case{"empty_variable_file", 2, "variable.txt", setup_file_case::TEXT, "", 0, nullptr,
                        nullptr},
        setup_file_case{"empty_msgvar_file", 3, "msgvar.txt", setup_file_case::TEXT, "", 0, nullptr, nullptr}),
    def_test::row_name<setup_file_case>);

TEST_F(setup_test, ABadVariableFileStillReadsTheOthers)
{
    API_FreeAllInfo();
    // A variable of unknown property; unlike a property-file failure, this still lets the message
    // variables and commands load, and only the library list is skipped.
    write("badvar.txt", "x = P_NONE {\n}\n$end\n");
    EXPECT_EQ(API_SetupPropCmd(prog_fixture("constant.txt").c_str(),
                               prog_fixture("property.txt").c_str(), (dir_ + "/badvar.txt").c_str(),
                               prog_fixture("msgvar.txt").c_str(), prog_fixture("command.txt").c_str(),
                               prog_fixture("pulib.prl").c_str()),
              -1);
    EXPECT_EQ(gmsg_qty, 1);
    EXPECT_GE(API_get_cmd_id_by_name("SET"), 0);
    EXPECT_EQ(lib_info_tab[0], nullptr) << "the library list is skipped";
}

TEST_F(setup_test, FreeAllInfoLeavesNoHeapBlock)
{
    API_FreeAllInfo();
    // The heap block count after freeing is the baseline; everything built below must be returned
    // by a single API_FreeAllInfo.
    int64_t before = live_blocks();
    ASSERT_EQ(::prog_test::setup_fixture_defs(), 0);
    // A second set-up over the first must not leak the first's tables.
    ASSERT_EQ(::prog_test::setup_fixture_defs(), 0) << "a second set-up rebuilds the tables";
    API_allocate_prj_blk(P);
    std::filesystem::copy_file(prog_fixture("unit.pro"), dir_ + "/unit.pro");
    ASSERT_EQ(API_load_prog_file(P, 0, "unit.pro"), 0);
    API_add_clipboard(P, 0, 3);
    // The slot holds an open file; freeing the project must close it and free its name too.
    API_add_fopen(P, fopen((dir_ + "/f.txt").c_str(), "w"));
    prj_tab[P]->fopen_name[0] = slot_name("f.txt");
    API_allocate_prj_blk(9);
    API_reg_prj_auto_info("a.prj", "1");
    API_FreeAllInfo();
    EXPECT_EQ(prj_tab[P], nullptr);
    EXPECT_EQ(prj_tab[9], nullptr);
    // Equal counts show that projects, program, clipboard, file slot, name and auto-start entry
    // were all released.
    EXPECT_EQ(live_blocks(), before);
    // Sets the definitions up again, since the fixture expects them.
    ASSERT_EQ(::prog_test::setup_fixture_defs(), 0);
}

// log_no.txt a named pipe: 1, as for a file that cannot be read, and the
// pipe is neither opened nor written.
TEST_F(setup_test, LogNumberFileThatIsAPipeGivesOne)
{
    tvx_test::FifoGuard pipe(dir_ + "/log_no.txt");
    ASSERT_TRUE(pipe.Made());
    // A pipe counts as an unreadable file, and the numbering falls back to 1.
    EXPECT_EQ(API_get_log_file_no(), 1);
    pipe.Stop();
    EXPECT_FALSE(pipe.HadToOpen()) << "the number was read or written through the pipe";
    EXPECT_TRUE(tvx_test::IsPipe(pipe.Path()));
}

TEST_F(setup_test, SmallServices)
{
    // With no log_no.txt, the first number is 1 and the file then holds the next one, 2, with CR
    // LF.
    EXPECT_EQ(API_get_log_file_no(), 1);
    EXPECT_EQ(read_bytes(dir_ + "/log_no.txt"), "2\r\n");
    EXPECT_EQ(API_get_log_file_no(), 2);

    char out[32];
    double v = 3.5;
    // The second argument bounds the output: 4 gives "3.5", the first three characters of
    // "3.500000", while 20 gives all of it.
    API_fmt_double(out, 4, &v);
    EXPECT_STREQ(out, "3.5");
    API_fmt_double(out, 20, &v);
    EXPECT_STREQ(out, "3.500000");
    strcpy(out, "junk");
    // A bound of 0 leaves an empty string, not the old "junk".
    API_fmt_double(out, 0, &v);
    EXPECT_STREQ(out, "");
    API_atof("2.25", &v);
    EXPECT_EQ(v, 2.25);

    // The name is relative; the busy check gives -1 only while another handle holds the lock, and
    // a missing file or an unlocked open file counts as not busy.
    EXPECT_EQ(API_ck_log_file_busy("talvex.log"), 0) << "no file";
    FILE *log = fopen((dir_ + "/talvex.log").c_str(), "a");
    EXPECT_EQ(API_ck_log_file_busy("talvex.log"), 0) << "open but not locked";
    ASSERT_TRUE(plat_file_lock(log));
    EXPECT_EQ(API_ck_log_file_busy("talvex.log"), -1);
    fclose(log);
    EXPECT_EQ(API_ck_log_file_busy("talvex.log"), 0);

    API_set_panel_h(P, g().panel.hwnd());
    API_set_panel_trace(P, 1);
    // The panel window and trace flag are stored in the project block.
    EXPECT_EQ(prj_tab[P]->panel_window, g().panel.hwnd());
    EXPECT_EQ(prj_tab[P]->panel_trace, 1);
    EXPECT_EQ(API_get_var_id(P, 0, "nothing"), -1);
}

class fopen_test : public prog_test {};

TEST_F(fopen_test, SlotsFillTakeTurnsAndAreFreedWithTheProject)
{
    std::vector<FILE *> files;
    for (int i = 0; i < PRJ_FOPEN_MAX; i++) {
        FILE *f = tmpfile();
        files.push_back(f);
        // Slots are handed out in order from 0, one per call.
        ASSERT_EQ(API_add_fopen(P, f), i);
    }
    FILE *extra = tmpfile();
    EXPECT_EQ(API_add_fopen(P, extra), -1);
    // Erasing slot 7 frees it, so the next add reuses it; the old handle is no longer registered,
    // and erasing it again gives -1.
    EXPECT_EQ(API_erase_fopen(P, files[7]), 0);
    fclose(files[7]);
    EXPECT_EQ(API_add_fopen(P, extra), 7);
    EXPECT_EQ(API_erase_fopen(P, files[7]), -1);

    prj_tab[P]->fopen_name[3] = slot_name("Data.TXT");
    // Slot names are matched without regard to case.
    EXPECT_EQ(API_src_fopen_file(P, "data.txt"), 3);
    EXPECT_EQ(API_src_fopen_file(P, "other.txt"), -1);

    // Getting a file locks its slot for the calling thread; the owner may get it again, and each
    // get needs its own release. An index of 64 is outside the slots and gives null.
    EXPECT_EQ(API_get_fopen(P, 3), files[3]);
    EXPECT_EQ(API_get_fopen(P, 3), files[3]) << "re-entrant for its owner";
    EXPECT_EQ(API_get_fopen(P, 64), nullptr);
    // Sets a wait limit so another thread's get runs out while the main thread holds slot 3; -1 is
    // set back afterwards.
    fopen_test_wait(50);
    std::atomic<FILE *> other{files[0]};
    std::thread t([&] { other = API_get_fopen(P, 3); });
    t.join();
    fopen_test_wait(-1);
    EXPECT_EQ(other.load(), nullptr) << "a wait that runs out gives no file";
    // Two releases match the main thread's two gets; only then can the second thread take and
    // release the slot.
    API_rls_fopen_mutex(P, 3);
    API_rls_fopen_mutex(P, 3);
    std::thread t2([&] {
        other = API_get_fopen(P, 3);
        API_rls_fopen_mutex(P, 3);
    });
    t2.join();
    EXPECT_EQ(other.load(), files[3]);
    // The project frees its slots and closes the files still registered.
}

class list_test : public prog_test {
protected:
    void SetUp() override
    {
        prog_test::SetUp();
        // Error popups are sent to the main window, where popups() reads them back.
        form_main_h = g().main_window.hwnd();
        API_del_all_pu_lib_info();
        // Starts each test with a library list that has no entries; the final size checks below
        // depend on that.
        API_init_pu_lib_info();
    }
    std::vector<std::string> popups()
    {
        std::vector<std::string> out;
        for (const tvx_test::received &m : g().main_window.messages(WM_ERR_POPUP))
            out.push_back(m.wtext);
        return out;
    }
};

TEST_F(list_test, RegistrationRefusesDuplicatesAndAFullList)
{
    EXPECT_EQ(API_reg_prj_auto_info("C:\\Work\\A.prj", "1"), 0);
    // Names are compared without regard to case, so this is a duplicate and adds a popup.
    EXPECT_EQ(API_reg_prj_auto_info("c:\\work\\a.PRJ", "0"), -1);
    std::string longname(2000, 'n');
    // A 2000-character name registers. Its duplicate's popup is cut to 1023 bytes plus the
    // terminator.
    EXPECT_EQ(API_reg_prj_auto_info(longname.c_str(), "0"), 0);
    EXPECT_EQ(API_reg_prj_auto_info(longname.c_str(), "0"), -1);
    // With A.prj and the long name at 0 and 1, p2 to p19 fill all AUTO_INFO_MAX entries, so the
    // next one is refused as full.
    for (int i = 2; i < AUTO_INFO_MAX; i++)
        ASSERT_EQ(API_reg_prj_auto_info(("p" + std::to_string(i)).c_str(), "0"), 0);
    EXPECT_EQ(API_reg_prj_auto_info("one_more", "0"), -1);
    std::vector<std::string> got = popups();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], "ﾌﾟﾛｸﾞﾗﾑﾌｧｲﾙ c:\\work\\a.PRJ は既に登録されています。");
    EXPECT_EQ(got[1].size(), 1023u) << "cut to the popup's 1024 bytes";
    EXPECT_EQ(got[2], "ﾌﾟﾛｸﾞﾗﾑﾌｧｲﾙ 登録が満杯です。 登録できません。");

    EXPECT_EQ(API_save_prj_auto("autoprj.prl"), 0);
    // Appends a 21st pair to a saved full list; the load keeps the first 20, so entry 19 is still
    // p19.
    write("more.prl", read_bytes(dir_ + "/autoprj.prl") + "extra.prj\r\n1\r\n");
    EXPECT_EQ(API_load_prj_auto("more.prl"), 0);
    char a[LIST_TEXT_OUT], b[LIST_TEXT_OUT];
    ASSERT_EQ(API_get_prj_auto_info(19, a, b), 0);
    EXPECT_STREQ(a, "p19");
    EXPECT_EQ(auto_info_tab[AUTO_INFO_MAX - 1] != nullptr, true);
    EXPECT_EQ(API_get_prj_auto_info(20, a, b), -1) << "a 21st pair is not read";

    // Deleting entry 0 moves each later entry down one, so p2 becomes entry 1 and entry 19 is left
    // empty.
    EXPECT_EQ(API_del_prj_auto_info(0), 0);
    ASSERT_EQ(API_get_prj_auto_info(1, a, b), 0);
    EXPECT_STREQ(a, "p2");
    EXPECT_EQ(API_get_prj_auto_info(19, a, b), -1);
    EXPECT_EQ(API_del_prj_auto_info(-1), -1);
    EXPECT_EQ(API_set_prj_auto_info(0, "7"), 0);
    API_get_prj_auto_info(0, a, b);
    EXPECT_STREQ(b, "7");
    EXPECT_EQ(API_load_prj_auto("none.prl"), -1);
    EXPECT_TRUE(logged("    ! Project auto start file - none.prl not found."));
    EXPECT_EQ(API_save_prj_auto("no/such/dir/x.prl"), -1);
    EXPECT_TRUE(logged("    ! Failed in auto start registration file. (no/such/dir/x.prl) "));
}

TEST_F(list_test, LibraryEntriesNumbersAndEditedCommands)
{
    // Two entries: the second has a name line but no second line, which reads as an empty string.
    write("lib.prl", "prog\\\\a.pro\nLIB_A\nb.pro\n");
    EXPECT_EQ(API_load_pu_lib("lib.prl"), 0);
    char a[LIST_TEXT_OUT], b[LIST_TEXT_OUT];
    ASSERT_EQ(API_get_pu_lib_info(1, a, b), 0);
    EXPECT_STREQ(a, "b.pro");
    EXPECT_STREQ(b, "") << "a missing second line";
    EXPECT_EQ(API_get_pu_lib_info(2, a, b), -1);
    // A null first buffer is allowed, and only the second field is written.
    EXPECT_EQ(API_get_pu_lib_info(0, nullptr, b), 0);
    EXPECT_STREQ(b, "LIB_A");
    // Library names are matched without regard to case.
    EXPECT_EQ(API_src_lib_by_name("lib_a"), 0);
    EXPECT_EQ(API_src_lib_by_name("none"), -1);

    // Only the low 24 bits pick the row, so 0x7F000003 is row 3; the row's number for library 0
    // becomes 2.
    EXPECT_EQ(API_bump_lib_no(0x7F000003, 0), 2) << "a row is the low 24 bits";
    EXPECT_EQ(API_get_lib_no(3, 0), 2);
    EXPECT_EQ(API_get_lib_no(64, 0), -1);
    // 0x40 is row 64, beyond the last row, so nothing is bumped.
    EXPECT_EQ(API_bump_lib_no(0x00000040, 0), -1) << "row 64 is outside the table";
    int32_t row[LIB_INFO_MAX];
    EXPECT_EQ(API_get_lib_no_tab(3, row), 0);
    EXPECT_EQ(row[0], 2);
    EXPECT_EQ(API_get_lib_no_tab(1000, row), -1);

    edit ed;
    // Row 3 of library 0 gives an edit record of kind 4 and attribute 2, with two string
    // properties: the library's name, then its path.
    ASSERT_EQ(API_get_edit_lib_info(3, 0, &ed.e), 0);
    EXPECT_EQ(ed.e.kind, 4);
    EXPECT_EQ(ed.e.cmd_id, 0);
    EXPECT_EQ(ed.e.attr, 2);
    EXPECT_EQ(ed.e.prp_qty, 2);
    EXPECT_STREQ(ed.e.prp[0].text, "LIB_A");
    EXPECT_STREQ(ed.e.prp[1].text, "prog\\\\a.pro");
    EXPECT_EQ(ed.e.prp[0].prop_id, API_get_prop_id("P_STRING"));
    // reset_lib_no takes the library first and the row second, the reverse of get_lib_no; it sets
    // the number back to 1.
    EXPECT_EQ(API_reset_lib_no(0, 3), 0);
    EXPECT_EQ(API_get_lib_no(3, 0), 1);
    API_free_edit_cmd(&ed.e);   // the record is cleared, not freed, by the next call
    // There are only two libraries, so index 5 is out of range; row 99 is too.
    EXPECT_EQ(API_get_edit_lib_info(3, 5, &ed.e), -1);
    EXPECT_EQ(API_get_edit_lib_info(99, 0, &ed.e), -1);

    // "B.PRO" matches "b.pro" regardless of case, so it is refused with one popup.
    EXPECT_EQ(API_reg_pu_lib_info("B.PRO", "x"), -1);
    EXPECT_EQ(popups().size(), 1u);
    EXPECT_EQ(API_save_pu_lib("out.prl"), 0);
    // Lines are saved with CR LF, and the missing second line is written as an empty line.
    EXPECT_EQ(read_bytes(dir_ + "/out.prl"), "prog\\\\a.pro\r\nLIB_A\r\nb.pro\r\n\r\n");
}

// A list file that cannot be written whole (the disk fills part-way, or a
// folder stands at its name) keeps what it held, and the save says -1.
TEST_F(list_test, ListSavesThatFailKeepTheOldFile)
{
    struct list_case {
        const char *file;
        int (*reg)(const char *, const char *);
        int (*save)(const char *);
        const char *logged;
    } cases[] = {
        {"autoprj.prl", API_reg_prj_auto_info, API_save_prj_auto,
         "    ! Failed in auto start registration file. (autoprj.prl) "},
        {"pulib.prl", API_reg_pu_lib_info, API_save_pu_lib,
         "    ! Failed in library registration file. (pulib.prl) "},
    };
    // SetUp does not clear the auto-start list, so it is emptied here and each save holds exactly
    // the 12 entries below.
    API_del_all_prj_auto_info();
    for (const list_case &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string old = "kept.pro\r\nKEPT\r\n";
        write(c.file, old);
        // Each pair is a 124-byte name, CR LF, "1" and CR LF: 129 bytes, so 12 pairs are 1548
        // bytes, well past the 600-byte cap.
        for (int i = 0; i < 12; i++)
            ASSERT_EQ(c.reg((std::string(120, 'a' + i) + ".pro").c_str(), "1"), 0);
        int r;
        {
            FileSizeLimit full(600);
            r = c.save(c.file);
        }
        EXPECT_EQ(r, -1);
        EXPECT_TRUE(logged(c.logged));
        // The old bytes survive, and the temporary ".$$$" file is removed, so a failed save never
        // leaves half a list.
        EXPECT_EQ(read_bytes(dir_ + "/" + c.file), old);
        EXPECT_FALSE(std::filesystem::exists(dir_ + "/" + c.file + ".$$$"));
    }
    std::filesystem::create_directory(dir_ + "/dir.prl");
    // A folder at the list's name makes the save fail and is left standing.
    EXPECT_EQ(API_save_pu_lib("dir.prl"), -1);
    EXPECT_TRUE(std::filesystem::is_directory(dir_ + "/dir.prl"));
    EXPECT_EQ(API_save_pu_lib("pulib.prl"), 0);
    // Without the cap the whole list is written: 12 * 129 = 1548 bytes.
    EXPECT_EQ(read_bytes(dir_ + "/pulib.prl").size(), 12u * (124 + 2 + 3)) << "the whole list";
}

// The two list files as their loaders read them.
struct list_file {
    // For each list file: its loader and registrar, the table the loader fills, and the log
    // formats it uses.
    const char *file;
    int (*load)(const char *);
    int (*reg)(const char *, const char *);
    list_entry **tab;
    const char *start;      // the loading line, with the name
    const char *not_found;  // with the name
    const char *not_read;   // with the name and the reason
};

const list_file kListFiles[] = {
    {"pulib.prl", API_load_pu_lib, API_reg_pu_lib_info, lib_info_tab,
     "    Library setup start (%s)", "    !! PU library file - %s not found.",
     "    !! PU library file - %s can not be read : %s"},
    {"autoprj.prl", API_load_prj_auto, API_reg_prj_auto_info, auto_info_tab,
     "    Auto start file setup start (%s)", "    ! Project auto start file - %s not found.",
     "    ! Project auto start file - %s can not be read : %s"},
};

// True if any line says "not found"; a file that exists but cannot be read must never say so.
bool says_not_found(const std::vector<std::string> &lines)
{
    for (const std::string &l : lines)
        if (l.find("not found") != std::string::npos)
            return true;
    return false;
}

// A missing list file is "not found"; a folder or a named pipe at its
// name is one that cannot be read, never "not found" (the pipe is never
// opened), and the list it leaves is empty.
TEST_F(list_test, ListFileMissingOrNoFile)
{
    API_del_all_prj_auto_info();
    for (const list_file &c : kListFiles) {
        SCOPED_TRACE(c.file);
        const std::string missing = std::string("none_") + c.file;
        g().log.reset();
        // A missing file logs just two lines: the loading line and the not-found line.
        EXPECT_EQ(c.load(missing.c_str()), -1);
        EXPECT_TRUE(logged(plat_format(c.not_found, missing.c_str())));
        EXPECT_EQ(log().size(), 2u) << "the loading line and the missing file";

        std::filesystem::create_directory(dir_ + "/" + c.file);
        // Registers an entry first, so the empty table afterwards shows that the failed load
        // cleared the list.
        ASSERT_EQ(c.reg("kept.pro", "KEPT"), 0);
        g().log.reset();
        EXPECT_EQ(c.load(c.file), -1);
        EXPECT_TRUE(logged(plat_format(c.start, c.file)));
        // A folder gives the can-not-be-read line with the text for EISDIR.
        EXPECT_TRUE(logged(plat_format(c.not_read, c.file, plat_errno_text(EISDIR).c_str())));
        EXPECT_FALSE(says_not_found(log()));
        EXPECT_EQ(c.tab[0], nullptr);
        EXPECT_TRUE(std::filesystem::is_directory(dir_ + "/" + c.file));

        const std::string pipe_name = std::string("pipe_") + c.file;
        tvx_test::FifoGuard pipe(dir_ + "/" + pipe_name);
        ASSERT_TRUE(pipe.Made());
        ASSERT_EQ(c.reg("kept.pro", "KEPT"), 0);
        g().log.reset();
        EXPECT_EQ(c.load(pipe_name.c_str()), -1);
        pipe.Stop();
        EXPECT_FALSE(pipe.HadToOpen()) << "the load waited on the pipe";
        // A pipe gives the can-not-be-read line with PLAT_ENOTPLAIN's text, and HadToOpen shows
        // the load never opened it.
        EXPECT_TRUE(logged(plat_format(c.not_read, pipe_name.c_str(), plat_errno_text(PLAT_ENOTPLAIN).c_str())));
        EXPECT_FALSE(says_not_found(log()));
        EXPECT_EQ(c.tab[0], nullptr);
        EXPECT_TRUE(tvx_test::IsPipe(pipe.Path()));
    }
}

// Log lines of the calling thread, which takes them itself: in a child
// made by fork the harness's log thread does not run.
class own_log {
public:
    // Points the log at the calling thread, so log lines are posted to this thread's own message
    // queue.
    own_log() { set_log_THID(plat_thread_id()); }
    // The lines posted since the last call, time stamp removed.
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        plat_msg m;
        // Drains every pending message and skips any that are not log text.
        while (plat_peek(&m, true)) {
            if (m.message != TM_LOG_TEXT)
                continue;
            const char *text = (const char *)m.wparam;
            // The first 15 bytes are the time stamp; a shorter text is kept whole.
            out.push_back(strlen(text) >= 15 ? text + 15 : text);
            // The receiver owns each text and must free it once copied.
            x_free_mem((void *)m.wparam);
        }
        return out;
    }
};

bool has_line(const std::vector<std::string> &lines, const std::string &line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A list file the user may write but not read (mode 0200) is one that
// cannot be read, never "not found"; the list is empty and the file keeps
// its bytes. As an ordinary user, in a child process.
TEST(list_file_user, AFileWithoutTheReadRightIsNotReadAndKept)
{
    tvx_test::scratch_dir dir("tvx-list");
    // The child runs as an ordinary user because mode 0200 would not stop a privileged user from
    // reading.
    ASSERT_TRUE(tvx_test::GiveToOrdinaryUser(dir.dir()));
    const std::string bytes = "a.pro\r\nLIB_A\r\n";
    // The child reports its first failing step as a code: 10 is added per list file, plus the step
    // from 1 to 6. For example, 23 means the autoprj.prl load did not give -1.
    const int rc = tvx_test::RunAsOrdinaryUser([&] {
        if (chdir(dir.dir().c_str()) != 0)
            return 1;
        own_log log;
        API_del_all_pu_lib_info();
        API_del_all_prj_auto_info();
        int row = 10;
        for (const list_file &c : kListFiles) {
            dir.write(c.file, bytes);
            if (chmod(c.file, 0200) != 0)
                return row + 1;
            if (c.reg("kept.pro", "KEPT") != 0)
                return row + 2;
            // Drops earlier lines, so only this load's lines are checked.
            log.take();
            if (c.load(c.file) != -1)
                return row + 3;
            if (c.tab[0])
                return row + 4;
            const std::vector<std::string> lines = log.take();
            if (!has_line(lines, plat_format(c.not_read, c.file, plat_errno_text(EACCES).c_str())))
                return row + 5;
            if (says_not_found(lines))
                return row + 6;
            row += 10;
        }
        return 0;
    });
    ASSERT_EQ(rc, 0) << "1 no chdir; for pulib.prl 1x, autoprj.prl 2x: x1 file not made 0200, "
                        "x2 entry not registered, x3 load not -1, x4 list not empty, "
                        "x5 no can-not-be-read line with the no-right reason, x6 a not-found "
                        "line; 125 the ordinary user's ids not taken";
    for (const list_file &c : kListFiles) {
        // Gives the read right back so the parent can show the file still holds its bytes.
        ASSERT_EQ(chmod(dir.path(c.file).c_str(), 0600), 0);
        EXPECT_EQ(dir.read(c.file), bytes) << c.file;
    }
}

// log_no.txt as an ordinary user: a readable one gives its number and
// holds the next; one without the read right (mode 0200) gives 1 and is
// left with its bytes.
TEST(log_no_user, UnreadableFileIsLeftAsItIs)
{
    struct log_no_case {
        mode_t mode;
        int number;
        const char *after;
    } cases[] = {
        {0200, 1, "7\r\n"},
        {0600, 7, "8\r\n"},
    };
    tvx_test::scratch_dir dir("tvx-logno");
    ASSERT_TRUE(tvx_test::GiveToOrdinaryUser(dir.dir()));
    const int rc = tvx_test::RunAsOrdinaryUser([&] {
        if (chdir(dir.dir().c_str()) != 0)
            return 1;
        int row = 10;
        for (const log_no_case &c : cases) {
            dir.write("log_no.txt", "7\r\n");
            if (chmod("log_no.txt", c.mode) != 0)
                return row + 1;
            if (API_get_log_file_no() != c.number)
                return row + 2;
            // The read right is restored before the bytes are read, so the check sees what the
            // call left behind.
            if (chmod("log_no.txt", 0600) != 0 || dir.read("log_no.txt") != c.after)
                return row + 3;
            row += 10;
        }
        return 0;
    });
    EXPECT_EQ(rc, 0) << "1 no chdir; for mode 0200 1x, 0600 2x: x1 file not made with the mode, "
                        "x2 wrong number, x3 wrong bytes after; 125 the ordinary user's ids not "
                        "taken";
}

}  // namespace
