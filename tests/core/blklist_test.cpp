// Block lists: runs of lines read into lists and replaced from edited ones.
#include "blk_fixture.h"

#include <memory>

using blk_test::blk_fixture;
using tvx_test::live_blocks;

namespace {

// Timeout handed to every log wait_for below; all awaited log lines use this one value.
const int kWait = 5000;

// Allocates BLK_LIST_MAX entries and fills every byte with 0x5A, so an entry the library leaves
// alone holds non-null pointers and garbage counts. The later nullptr checks after a get or a
// release therefore show that the call cleared the entry, not that it happened to start zeroed.
// Blocks that a get hangs on the entries are given back through the matching API_rls_* call, as
// the tests do.
template <class T>
std::unique_ptr<T[]> new_list() {
    std::unique_ptr<T[]> l(new T[BLK_LIST_MAX]);
    memset(l.get(), 0x5A, sizeof(T) * BLK_LIST_MAX);  // a get must clear it
    return l;
}

// Adds a standard program to blk_fixture and a way to read a project variable's value area back as
// text; the tests drive the block API against it.
class BlockLists : public blk_fixture {
protected:
    // A DEF_VAR run, a SET after it and a LABEL to end the program.
    void variables_then_set() {
        // The run is indexes 0 to 2, the SET is index 3 and the LABEL index 4; the tests pass
        // these indexes to the get and update calls. On each DEF_VAR line the third text is the
        // element count (3 for "1,2,3"), the fourth the value list and the fifth the caption.
        add("DEF_VAR", {"count", "5", "3", "1,2,3", "counters"});
        add("DEF_VAR", {"title", "12", "1", "\"hello\"", "a text"});
        add("DEF_VAR", {"rate", "10", "1", "2.5", ""});
        add("SET", {"count", "count+1", "bump"});
        add("LABEL", {"end", ""});
    }
    // The value area of a project variable as text.
    std::string var_value(const char *name) {
        var_info *r = get_var_info_ptr(P, 0, name);
        if (!r) return "<none>";
        // When API_char_type_check gives 0, the value area is taken as one terminated text and
        // returned whole; every other type is listed element by element.
        if (API_char_type_check(r->dtype) == 0) return (const char *)r->value;
        std::string s;
        // Elements are r->count consecutive cells. A string list holds strlist_elem records; other
        // types hold fixed cells of get_dt_length bytes, so element i starts i lengths in.
        // Example: INT32 with count 3 holding 1, 2, 3 gives "1;2;3".
        for (int i = 0; i < r->count; ++i) {
            char buf[DT_TEXT_OUT];
            if (r->dtype == DT_STRLIST) {
                const strlist_elem *e = (const strlist_elem *)r->value + i;
                // An element without text prints as "<null>", which keeps a missing text apart
                // from an empty one.
                snprintf(buf, sizeof buf, "%s", e->text ? e->text : "<null>");
            } else {
                data_to_string(r->dtype, buf, (const char *)r->value + (size_t)i * get_dt_length(r->dtype));
            }
            // The separator goes before each element but the first, so a single value has no ";".
            s += std::string(i ? ";" : "") + buf;
        }
        return s;
    }
};

TEST_F(BlockLists, ThreeVariableLinesAndASetGiveThreeEntries) {
    variables_then_set();
    auto list = new_list<var_blk_entry>();
    // The get at index 0 collects DEF_VAR lines until the first line of another command, so the
    // SET at index 3 ends the run at three entries.
    ASSERT_EQ(API_get_var_blk_list(P, 0, 0, list.get()), 3);

    EXPECT_STREQ(list[0].name, "count");
    EXPECT_EQ(list[0].dtype, DT_INT32);
    EXPECT_EQ(list[0].count, 3);
    // value_text is rebuilt from the stored values with ", " between elements; it is not copied
    // from the line's "1,2,3".
    EXPECT_STREQ(list[0].value_text, "1, 2, 3");
    const int32_t want[3] = {1, 2, 3};
    // value holds the binary elements, here three int32 cells.
    EXPECT_EQ(memcmp(list[0].value, want, sizeof want), 0);
    EXPECT_STREQ(list[0].caption, "counters");

    EXPECT_STREQ(list[1].name, "title");
    EXPECT_EQ(list[1].dtype, DT_STRING);
    EXPECT_STREQ((const char *)list[1].value, "hello");
    EXPECT_STREQ(list[1].value_text, "hello");

    EXPECT_STREQ(list[2].name, "rate");
    // Also rebuilt from the value: 2.5 comes back with six decimals, not as the "2.5" that was
    // given.
    EXPECT_STREQ(list[2].value_text, "2.500000");
    EXPECT_STREQ(list[2].caption, "");
    // The SET line is not part of the run; the rest of the list is cleared.
    EXPECT_EQ(list[3].name, nullptr);
    // The last table entry is cleared as well, so the get resets every entry past the run, not
    // only the next one.
    EXPECT_EQ(list[BLK_LIST_MAX - 1].value, nullptr);
    // The get logs one line per entry with its index and name.
    for (const char *l : {"i=0 name=count", "i=1 name=title", "i=2 name=rate"})
        EXPECT_TRUE(g().log.wait_for(l, kWait)) << l;

    // Live blocks must drop by exactly 3 × 4 = 12 for three entries, and each released entry's
    // pointers are set back to null.
    int64_t before = live_blocks();
    API_rls_var_blk(list.get(), 3);
    EXPECT_EQ(live_blocks(), before - 12) << "four blocks per entry";
    EXPECT_EQ(list[0].name, nullptr);
    EXPECT_EQ(list[2].value_text, nullptr);

    // A get at a line of another command finds nothing and clears the list.
    list = new_list<var_blk_entry>();
    // Index 3 is the SET, not a DEF_VAR, so the run there is empty and the get clears the fresh
    // list.
    EXPECT_EQ(API_get_var_blk_list(P, 0, 3, list.get()), 0);
    EXPECT_EQ(list[0].name, nullptr);
    // An index past the end, an empty slot and an unknown project all give 0 entries rather than
    // an error value.
    EXPECT_EQ(API_get_var_blk_list(P, 0, 99, list.get()), 0);
    EXPECT_EQ(API_get_var_blk_list(P, 5, 0, list.get()), 0) << "slot without an edit program";
    EXPECT_EQ(API_get_var_blk_list(7, 0, 0, list.get()), 0) << "no project";
}

TEST_F(BlockLists, ReplacingWithAnEmptyListDeletesTheRun) {
    variables_then_set();
    ASSERT_NE(get_var_info_ptr(P, 0, "title"), nullptr);
    // A null list with count 0 deletes the whole DEF_VAR run at index 0, inserts nothing and
    // returns 0.
    EXPECT_EQ(API_update_var_blk(P, 0, 0, nullptr, 0), 0);
    EXPECT_EQ(program(), (std::vector<std::string>{"SET 4:count, 2:count+1, 0:bump", "LABEL 16:end, 0:\"\""}));
    EXPECT_EQ(get_var_info_ptr(P, 0, "title"), nullptr) << "deleting a DEF_VAR line deletes its variable";
    // Index 0 now holds the SET, so there is no run to delete; the call still returns 0 and keeps
    // both lines.
    EXPECT_EQ(API_update_var_blk(P, 0, 0, nullptr, 0), 0) << "no run: nothing to delete";
    EXPECT_EQ(program().size(), 2u);
}

TEST_F(BlockLists, EditedVariableListReplacesTheRunAndTheVariables) {
    variables_then_set();
    auto list = new_list<var_blk_entry>();
    ASSERT_EQ(API_get_var_blk_list(P, 0, 0, list.get()), 3);
    // Drop "title", change "count", add a string list.
    var_blk_entry edited[3] = {list[0], list[2], {}};
    // The struct copies share list's strings, so list is released only after the update has used
    // them.
    edited[0].value_text = (char *)"7, 8, 9";
    edited[2].dtype = DT_STRLIST;
    edited[2].name = (char *)"names";
    edited[2].count = 2;
    edited[2].value_text = (char *)"a b, c";
    edited[2].caption = (char *)"two names";
    // Three entries replace a run of three, so the program length stays the same. The run's lines
    // are rewritten in list order, and each variable's value area is set from value_text.
    ASSERT_EQ(API_update_var_blk(P, 0, 0, edited, 3), 0);
    // Values are written with ";" between elements. A string list's items become quoted texts
    // joined by "|", and "a b, c" splits at the comma into "a b" and "c".
    EXPECT_EQ(program(), (std::vector<std::string>{
                             "DEF_VAR 0:count, 0:5, 0:3, 0:7;8;9, 0:counters",
                             "DEF_VAR 0:rate, 0:10, 0:1, 0:2.500000, 0:\"\"",
                             "DEF_VAR 0:names, 0:13, 0:2, 0:\"a b\"|\"c\", 0:two names",
                             "SET 4:count, 2:count+1, 0:bump",
                             "LABEL 16:end, 0:\"\"",
                         }));
    EXPECT_EQ(var_value("count"), "7;8;9");
    EXPECT_EQ(var_value("names"), "\"a b\";\"c\"");
    // title is missing from the edited list, so both its line and its variable are gone.
    EXPECT_EQ(get_var_info_ptr(P, 0, "title"), nullptr);
    // Read back, the list is what was written.
    API_rls_var_blk(list.get(), 3);
    list = new_list<var_blk_entry>();
    // The read-back value_text shows the written values again in the ", " form.
    ASSERT_EQ(API_get_var_blk_list(P, 0, 0, list.get()), 3);
    EXPECT_STREQ(list[0].value_text, "7, 8, 9");
    EXPECT_STREQ(list[2].value_text, "a b, c");
    EXPECT_EQ(list[2].dtype, DT_STRLIST);
    EXPECT_EQ(list[2].count, 2);
    API_rls_var_blk(list.get(), 3);
}

TEST_F(BlockLists, TwoTextBlocksOfSetAndMessageVariables) {
    add("COMMENT", {"start"});
    add("DEF_MSG_VAR", {"@s1", "S1F1"});
    add("DEF_MSG_VAR", {"@s2", "S2F41"});
    add("SET", {"a", "1", "first"});
    add("SET", {"b", "a*2", "second"});
    auto list = new_list<cmd2_blk_entry>();
    // The DEF_MSG_VAR run starts at index 1 and ends at the first SET, giving two entries.
    ASSERT_EQ(API_get_mvar_blk_list(P, 0, 1, list.get()), 2);
    EXPECT_STREQ(list[1].arg1, "@s2");
    EXPECT_STREQ(list[1].arg2, "S2F41");
    API_rls_mvar_blk(list.get(), 2);
    // Index 0 is the COMMENT, so the mvar get finds nothing there and clears the list it was
    // given.
    EXPECT_EQ(API_get_mvar_blk_list(P, 0, 0, list.get()), 0);
    EXPECT_EQ(list[0].arg1, nullptr);

    // The SET run at index 3 runs to the end of the program, two lines.
    ASSERT_EQ(API_get_exp_blk_list(P, 0, 3, list.get()), 2);
    EXPECT_STREQ(list[0].arg1, "a");
    EXPECT_STREQ(list[1].arg2, "a*2");
    // A SET line keeps its variable as a variable; only the two texts of the
    // list are written (the comment property is left out).
    cmd2_blk_entry edited[2] = {{(char *)"c", (char *)"b+a"}, list[0]};
    // The two SET lines are replaced by a new line and then a copy of the first one. list is
    // released only afterwards because edited[1] shares list[0]'s strings; both release calls take
    // cmd2_blk_entry arrays.
    ASSERT_EQ(API_update_exp_blk(P, 0, 3, edited, 2), 0);
    API_rls_mvar_blk(list.get(), 2);
    EXPECT_EQ(program(), (std::vector<std::string>{
                             "COMMENT 0:start",
                             "DEF_MSG_VAR 32:@s1, 32:S1F1",
                             "DEF_MSG_VAR 32:@s2, 32:S2F41",
                             "SET 4:c, 2:b+a",
                             "SET 4:a, 2:1",
                         }));
    // Deleting the DEF_MSG_VAR run at index 1 removes both its lines, leaving the COMMENT and the
    // two SETs.
    EXPECT_EQ(API_update_mvar_blk(P, 0, 1, nullptr, 0), 0);
    EXPECT_EQ(program().size(), 3u);
}

TEST_F(BlockLists, CaseBlocksWriteNoMorePropertiesThanTheCommandHas) {
    add("CASE_VAR", {"1"});
    add("CASE_VAR", {"20"});
    add("CASE_MSGID", {"S1F1"});
    add("CASE_MSGNAME", {"are_you_there"});
    auto cv = new_list<casev_blk_entry>();
    // The CASE_VAR run is indexes 0 and 1; the CASE_MSGID at index 2 ends it.
    ASSERT_EQ(API_get_casev_blk_list(P, 0, 0, cv.get()), 2);
    EXPECT_EQ(cv[1].value, 20);
    EXPECT_STREQ(cv[1].arg2, "") << "the command has no second property";
    // One entry replaces two lines, so the run shrinks and later lines move up one index. The
    // texts after the value are not written because CASE_VAR has a single property.
    casev_blk_entry edited[1] = {{-4, (char *)"ignored", (char *)"too"}};
    ASSERT_EQ(API_update_casev_blk(P, 0, 0, edited, 1), 0);
    API_rls_casev_blk(cv.get(), 2);

    auto cm = new_list<casem_blk_entry>();
    // The fourth argument chooses between ID and name cases, so asking for name cases at a
    // CASE_MSGID line finds none.
    EXPECT_EQ(API_get_casem_blk_list(P, 0, 1, 1, cm.get()), 0) << "CASE_MSGID is not a name case";
    ASSERT_EQ(API_get_casem_blk_list(P, 0, 1, 0, cm.get()), 1);
    EXPECT_STREQ(cm[0].arg1, "S1F1");
    casem_blk_entry ids[2] = {{(char *)"S6F11", nullptr, nullptr}, {(char *)"S6F12", (char *)"x", (char *)"y"}};
    // Two entries for the one CASE_MSGID line grow the run by one, moving CASE_MSGNAME from index
    // 2 to 3; the texts x and y are again not written.
    ASSERT_EQ(API_update_casem_blk(P, 0, 1, 0, ids, 2), 0);
    API_rls_casem_blk(cm.get(), 1);
    ASSERT_EQ(API_get_casem_blk_list(P, 0, 3, 1, cm.get()), 1);
    EXPECT_STREQ(cm[0].arg1, "are_you_there");
    API_rls_casem_blk(cm.get(), 1);
    EXPECT_EQ(program(), (std::vector<std::string>{
                             "CASE_VAR 0:-4",
                             "CASE_MSGID 128:S6F11",
                             "CASE_MSGID 128:S6F12",
                             "CASE_MSGNAME 32:are_you_there",
                         }));
}

TEST_F(BlockLists, ItemRunPassesOverLinesOfAnotherMessageVariable) {
    add("PUT_ITEM_S", {"@smsg", "CEID", "\"100\"", "0", "1", "r1"});
    add("PUT_ITEM_S", {"@other", "CEID", "\"5\"", "0", "1", "r2"});
    add("PUT_ITEM_S", {"@SMSG", "ceid", "\"200\"", "2", "3", "r3"});
    add("GET_ITEM_S", {"@rmsg", "ACK", "ack", "0", "1", "r4"});
    add("GET_ITEM_S", {"@other", "ACK", "\"x\"", "0", "1", "r5"});
    add("GET_ITEM_S", {"@RMSG", "ack", "\"ackc\"", "1", "2", "r6"});
    auto list = new_list<cmd3_blk_entry>();
    // A PUT_ITEM_S run keeps to one message variable, compared without regard to case. It takes
    // @smsg at index 0 and @SMSG at index 2 and passes over the @other line between them.
    ASSERT_EQ(API_get_iput_blk_list(P, 0, 0, list.get()), 2);
    // The item value's surrounding quotes are stripped in the list.
    EXPECT_STREQ(list[0].arg3, "100");
    EXPECT_STREQ(list[1].arg1, "@SMSG");
    EXPECT_STREQ(list[1].arg3, "200");
    EXPECT_EQ(list[1].arg4, 2);
    EXPECT_EQ(list[1].arg5, 3);
    EXPECT_STREQ(list[1].arg6, "r3");
    // Only the two matching lines are listed; the third entry stays cleared.
    EXPECT_EQ(list[2].arg1, nullptr);

    // The two listed lines are replaced; the other variable's line stays
    // and nothing is doubled.
    cmd3_blk_entry edited[1] = {list[1]};
    edited[0].arg3 = (char *)"300";
    // Both listed lines are removed and the single edited line takes the run's first index; its
    // value is written back quoted.
    ASSERT_EQ(API_update_iput_blk(P, 0, 0, edited, 1), 0);
    EXPECT_EQ(program(), (std::vector<std::string>{
                             "PUT_ITEM_S 32:@SMSG, 64:ceid, 0:\"300\", 0:2, 0:3, 4:r3",
                             "PUT_ITEM_S 32:@other, 64:CEID, 0:\"5\", 0:0, 0:1, 4:r2",
                             "GET_ITEM_S 32:@rmsg, 64:ACK, 0:\"ack\", 0:0, 0:1, 4:r4",
                             "GET_ITEM_S 32:@other, 64:ACK, 0:\"x\", 0:0, 0:1, 4:r5",
                             "GET_ITEM_S 32:@RMSG, 64:ack, 0:\"ackc\", 0:1, 0:2, 4:r6",
                         }));
    // Released only after the update, since edited[0] shares list[1]'s strings.
    API_rls_iput_blk(list.get(), 2);

    // The same for a GET_ITEM_S run: its two lines of @rmsg give way to
    // three edited ones at the run's place.
    ASSERT_EQ(API_get_iget_blk_list(P, 0, 2, list.get()), 2);
    // The PUT run now has one line fewer, so the GET_ITEM_S lines sit at indexes 2 to 4, and the
    // run at 2 collected @rmsg and @RMSG without @other.
    EXPECT_STREQ(list[0].arg3, "ack");
    EXPECT_STREQ(list[1].arg3, "ackc");
    EXPECT_EQ(list[1].arg4, 1);
    EXPECT_EQ(list[1].arg5, 2);
    cmd3_blk_entry gets[3] = {list[1], list[0], list[0]};
    gets[1].arg4 = 4;
    gets[1].arg5 = 8;
    gets[2].arg3 = (char *)"HCACK";
    gets[2].arg6 = (char *)"r7";
    // Three entries replace the two listed lines at index 2, pushing the @other line to the end.
    ASSERT_EQ(API_update_iget_blk(P, 0, 2, gets, 3), 0);
    API_rls_iget_blk(list.get(), 2);
    EXPECT_EQ(program(), (std::vector<std::string>{
                             "PUT_ITEM_S 32:@SMSG, 64:ceid, 0:\"300\", 0:2, 0:3, 4:r3",
                             "PUT_ITEM_S 32:@other, 64:CEID, 0:\"5\", 0:0, 0:1, 4:r2",
                             "GET_ITEM_S 32:@RMSG, 64:ack, 0:\"ackc\", 0:1, 0:2, 4:r6",
                             "GET_ITEM_S 32:@rmsg, 64:ACK, 0:\"ack\", 0:4, 0:8, 4:r4",
                             "GET_ITEM_S 32:@rmsg, 64:ACK, 0:\"HCACK\", 0:0, 0:1, 4:r7",
                             "GET_ITEM_S 32:@other, 64:ACK, 0:\"x\", 0:0, 0:1, 4:r5",
                         }));
    // All three new lines name @RMSG or @rmsg, so the run is now three long.
    ASSERT_EQ(API_get_iget_blk_list(P, 0, 2, list.get()), 3);
    EXPECT_STREQ(list[2].arg3, "HCACK");
    EXPECT_STREQ(list[2].arg6, "r7");
    API_rls_iget_blk(list.get(), 3);
    // A GET_ITEM_S update at a PUT_ITEM_S run deletes none of its lines.
    cmd3_blk_entry one[1] = {};
    one[0].arg1 = (char *)"@rmsg";
    one[0].arg2 = (char *)"ACK";
    one[0].arg3 = (char *)"ACKC";
    one[0].arg4 = 0;
    one[0].arg5 = 1;
    one[0].arg6 = (char *)"r8";
    // Index 0 holds a PUT_ITEM_S, which a GET_ITEM_S update does not treat as its run. The one
    // entry is inserted before it and the program grows to seven lines.
    ASSERT_EQ(API_update_iget_blk(P, 0, 0, one, 1), 0);
    EXPECT_EQ(program().size(), 7u);
    EXPECT_EQ(line(0), "GET_ITEM_S 32:@rmsg, 64:ACK, 0:\"ACKC\", 0:0, 0:1, 4:r8");
    EXPECT_EQ(line(1), "PUT_ITEM_S 32:@SMSG, 64:ceid, 0:\"300\", 0:2, 0:3, 4:r3");
}

// The block editor's round: a program file read, a run edited through its
// list, the file written and read again.
TEST_F(BlockLists, ARunOfALoadedProgramEditedAndSaved) {
    // Slot 0 is emptied first, so the loaded file makes up the whole program.
    API_delete_edit_pu_info(P, 0);
    // The file starts with its format line and uses CRLF line ends. The label takes index 0, so
    // the DEF_VAR run starts at 1.
    tmp_.write("p.pro", "<FMT-1>\r\n"
                        "label  start, \"\"\r\n"
                        "    def_var         count, INT32, 3, \"1,2,3\", counters\r\n"
                        "    def_var         title, STRING, 1, \"hello\", a text\r\n"
                        "    set             count, count+1\r\n");
    ASSERT_EQ(API_load_prog_file(P, 0, tmp_.path("p.pro").c_str()), 0);
    auto list = new_list<var_blk_entry>();
    ASSERT_EQ(API_get_var_blk_list(P, 0, 1, list.get()), 2);
    EXPECT_STREQ(list[0].value_text, "1, 2, 3");
    EXPECT_EQ(list[0].dtype, DT_INT32);
    EXPECT_STREQ(list[1].value_text, "hello");
    // Order swapped and count changed. list is released after the update because the copies share
    // its strings.
    var_blk_entry edited[2] = {list[1], list[0]};
    edited[1].value_text = (char *)"4, 5, 6";
    ASSERT_EQ(API_update_var_blk(P, 0, 1, edited, 2), 0);
    API_rls_var_blk(list.get(), 2);
    ASSERT_EQ(API_save_prog_file(P, 0, tmp_.path("q.pro").c_str()), 0);
    std::string text = tmp_.read("q.pro");
    // Only the text from the format line on is compared. The save quotes variable names, writes
    // values without spaces after the commas and gives the SET an empty third value.
    EXPECT_EQ(text.substr(text.find("<FMT-1>")),
              "<FMT-1>\r\n"
              "label  start, \"\"\r\n"
              "    def_var         \"title\", STRING, 1, \"hello\", a text\r\n"
              "    def_var         \"count\", INT32, 3, \"4,5,6\", counters\r\n"
              "    set             count, count+1, \"\"\r\n");
    EXPECT_EQ(var_value("count"), "4;5;6");
    // Read back, the run is the edited list.
    ASSERT_EQ(API_load_prog_file(P, 1, tmp_.path("q.pro").c_str()), 0);
    // Loaded into slot 1, the saved file alone yields the edited run.
    list = new_list<var_blk_entry>();
    ASSERT_EQ(API_get_var_blk_list(P, 1, 1, list.get()), 2);
    EXPECT_STREQ(list[0].name, "title");
    EXPECT_STREQ(list[1].name, "count");
    EXPECT_STREQ(list[1].value_text, "4, 5, 6");
    API_rls_var_blk(list.get(), 2);
}

TEST_F(BlockLists, AListThatWouldOverfillTheTableChangesNothing) {
    add("SET", {"a", "1"});
    add("SET", {"b", "2"});
    // The COMMENT definition gives an edited command used to pad the program up to PROG_LINE_MAX
    // lines.
    edit_cmd note;
    ASSERT_EQ(API_get_edit_cmd_info(API_get_cmd_id_by_name("COMMENT"), &note), 0);
    while (API_get_cmd_qty(P, 0) < PROG_LINE_MAX) ASSERT_GE(API_insert_cmd(P, 0, PROG_LINE_MAX, &note), 0);
    // The edit_cmd's own blocks are given back once padding ends.
    API_free_edit_cmd(&note);
    cmd2_blk_entry three[3] = {{(char *)"x", (char *)"1"}, {(char *)"y", (char *)"2"}, {(char *)"z", (char *)"3"}};
    // The run at index 0 is two SET lines, and three entries need one line more than the full
    // table holds, so the update is refused and the overflow is logged.
    EXPECT_EQ(API_update_exp_blk(P, 0, 0, three, 3), -1);
    EXPECT_TRUE(g().log.wait_for("    !! Program size over ( max=8192 steps )", kWait));
    // Refused as a whole: the line count and both original lines are unchanged, so nothing was
    // deleted before the check.
    EXPECT_EQ(API_get_cmd_qty(P, 0), PROG_LINE_MAX);
    EXPECT_EQ(line(0), "SET 4:a, 2:1, 0:\"\"");
    EXPECT_EQ(line(1), "SET 4:b, 2:2, 0:\"\"");
    // As many lines as the run had still fit.
    EXPECT_EQ(API_update_exp_blk(P, 0, 0, three, 2), 0);
    EXPECT_EQ(API_get_cmd_qty(P, 0), PROG_LINE_MAX);
    // The new line carries only the two values given, while lines added by the fixture show an
    // empty third value.
    EXPECT_EQ(line(1), "SET 4:y, 2:2");
}

TEST_F(BlockLists, ReplaceWithoutAnEditProgramChangesNothing) {
    variables_then_set();
    cmd2_blk_entry one[1] = {{(char *)"x", (char *)"1"}};
    // Slot 4 has no edit program and project 7 does not exist. Both calls give -1, and slot 4
    // stays empty rather than being created.
    EXPECT_EQ(API_update_exp_blk(P, 4, 0, one, 1), -1);
    EXPECT_EQ(API_update_exp_blk(7, 0, 0, one, 1), -1);
    EXPECT_EQ(API_get_cmd_qty(P, 4), 0);
    EXPECT_EQ(program().size(), 5u);
    // A command the definitions lack: refused, nothing deleted.
    EXPECT_EQ(API_update_cmd2_blk(P, 0, 0, -1, one, 1), -1);
    EXPECT_EQ(program().size(), 5u);
}

}  // namespace

namespace {

// One name defined twice in a list, first as INT32 and then as a string
// list, is refused and changes nothing; a string list over a variable kept
// from a definition of another type leaves that variable's area alone.
TEST_F(BlockLists, ANameOfTwoDataTypesIsRefusedAndNoValueLeavesItsArea) {
    // Builds a zeroed entry with only name, type, count and value text set; caption and value stay
    // null.
    auto entry = [](const char *name, int dtype, int count, const char *values) {
        var_blk_entry e{};
        e.name = (char *)name;
        e.dtype = (uint8_t)dtype;
        e.count = count;
        e.value_text = (char *)values;
        return e;
    };
    var_blk_entry first[1] = {entry("n", DT_INT32, 2, "1,2")};
    // On an empty program the run at index 0 is empty, so the update inserts n's DEF_VAR there.
    ASSERT_EQ(API_update_var_blk(P, 0, 0, first, 1), 0);
    add("SET", {"n", "n+1", ""});
    var_blk_entry later[1] = {entry("m", DT_INT32, 1, "0")};
    // Index 2 is past the SET at index 1, so m's line is appended there as a run of its own.
    ASSERT_EQ(API_update_var_blk(P, 0, 2, later, 1), 0);
    ASSERT_EQ(var_value("n"), "1;2");
    const std::vector<std::string> before = program();
    var_blk_entry twice[2] = {};
    twice[0].name = (char *)"k";
    twice[0].dtype = DT_INT32;
    twice[0].count = 2;
    twice[0].value_text = (char *)"1,2";
    twice[1] = twice[0];
    twice[1].name = (char *)"K";
    twice[1].dtype = DT_STRLIST;
    twice[1].value_text = (char *)"a,b";
    // k and K count as one name, which is why the log reports K. The STRLIST type clashes with the
    // first entry's INT32, so the whole list is refused before the m line is removed.
    EXPECT_EQ(API_update_var_blk(P, 0, 2, twice, 2), -1);
    EXPECT_TRUE(g().log.wait_for("    !! variable K is defined as two data types", kWait));
    EXPECT_EQ(program(), before);
    // Not even the INT32 half of the refused list created a variable.
    EXPECT_EQ(get_var_info_ptr(P, 0, "k"), nullptr);

    // "n" stays the INT32 of line 0.
    var_blk_entry list[1] = {entry("n", DT_STRLIST, 2, "a,b")};
    // Accepted: the run at index 2 becomes n as a string list, but n keeps the type and value area
    // of its definition at index 0.
    ASSERT_EQ(API_update_var_blk(P, 0, 2, list, 1), 0);
    var_info *r = get_var_info_ptr(P, 0, "n");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->dtype, DT_INT32);
    EXPECT_EQ(var_value("n"), "1;2");
}

// The block editor's variable line with a quoted empty name: saved, read,
// saved and read again, the saves are the same bytes and the reads the
// same line, its name kept as the "" it was read as.
TEST_F(BlockLists, AVariableLineWithAnEmptyNameSavesTheSameEveryRound) {
    API_delete_edit_pu_info(P, 0);
    // The DEF_VAR name is a quoted empty text followed by a quoted "1", with an empty value and an
    // empty caption.
    tmp_.write("p.pro", "<FMT-1>\r\n    def_var \"\",\"1\", CHAR, 0, \"\", \"\"\r\n");
    ASSERT_EQ(API_load_prog_file(P, 0, tmp_.path("p.pro").c_str()), 0);
    std::string files[3], lines[3];
    // Each round saves the current program, keeps the text from the format line on, empties the
    // slot and reloads that file, so each round saves what the previous round read.
    for (int round = 0; round < 3; ++round) {
        std::string name = "r" + std::to_string(round) + ".pro";
        ASSERT_EQ(API_save_prog_file(P, 0, tmp_.path(name).c_str()), 0);
        files[round] = tmp_.read(name);
        files[round] = files[round].substr(files[round].find("<FMT-1>"));
        API_delete_edit_pu_info(P, 0);
        ASSERT_EQ(API_load_prog_file(P, 0, tmp_.path(name).c_str()), 0);
        lines[round] = line(0);
    }
    EXPECT_EQ(files[1], files[0]);
    EXPECT_EQ(files[2], files[0]);
    // rfind at position 0 checks that the line begins with this prefix, meaning the name came back
    // as the two-character text "".
    EXPECT_EQ(lines[0].rfind("DEF_VAR 4:\"\", ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], lines[0]);
    EXPECT_EQ(lines[2], lines[0]);
}

// A block's caption that holds a comma is written quoted and reads back
// whole: read, written, read and written again give the same file.
TEST_F(BlockLists, ACaptionWithACommaRoundTrips) {
    var_blk_entry list[1] = {};
    list[0].name = (char *)"x";
    list[0].dtype = DT_INT32;
    list[0].count = 1;
    list[0].value_text = (char *)"1";
    list[0].caption = (char *)"a,b";
    // The update writes the only line of an empty program in slot 0.
    ASSERT_EQ(API_update_var_blk(P, 0, 0, list, 1), 0);
    // Saved from slot 0, then passed through two load-and-save rounds in slots 1 and 2, whose
    // files are compared.
    ASSERT_EQ(API_save_prog_file(P, 0, tmp_.path("edited.pro").c_str()), 0);
    ASSERT_EQ(API_load_prog_file(P, 1, tmp_.path("edited.pro").c_str()), 0);
    ASSERT_EQ(API_save_prog_file(P, 1, tmp_.path("one.pro").c_str()), 0);
    ASSERT_EQ(API_load_prog_file(P, 2, tmp_.path("one.pro").c_str()), 0);
    ASSERT_EQ(API_save_prog_file(P, 2, tmp_.path("two.pro").c_str()), 0);
    std::string one = tmp_.read("one.pro"), two = tmp_.read("two.pro");
    EXPECT_EQ(one.substr(one.find("<FMT-1>")), two.substr(two.find("<FMT-1>")));
    // The caption is written quoted, so its comma is not read as a separator.
    EXPECT_NE(one.find(", \"a,b\"\r\n"), std::string::npos) << one;
    auto got = new_list<var_blk_entry>();
    ASSERT_EQ(API_get_var_blk_list(P, 2, 0, got.get()), 1);
    EXPECT_STREQ(got[0].caption, "a,b");
    EXPECT_STREQ(got[0].value_text, "1");
    API_rls_var_blk(got.get(), 1);
}

}  // namespace
