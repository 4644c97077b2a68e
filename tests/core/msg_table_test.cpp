// The message table and message variables, identification of received
// messages, and the message definition buffer.
#include "msg_fixture.h"

#include <atomic>
#include <cstring>
#include <thread>

using namespace msgtest;

namespace {

class msg_table_test : public msg_test {};

// The item-list trace: each level's count, then per entry its index, code
// and length, its name and its first value byte; a list's elements follow
// it as a level of their own.
TEST_F(msg_table_test, ItemListTraceDump) {
    // Unnamed items are traced under generated names such as &LA0. The U2's first value byte is 01
    // because 258 is 01 02. A list's size is its element count; a data item's size is its byte
    // count.
    ASSERT_EQ(compile_load("A S1F1\n<L <U2[4] CNT = 258,3> <L> <A[0..2] = \"ab\"> >\n\\\n"), 0);
    bytes m = msg_of("A");
    item_list *l = nullptr;
    ASSERT_EQ(API_make_msg_item_list(P, "A", m.data(), (int)m.size(), &l), 0);
    g().log.reset();
    print_item_list(l);
    // A null list adds nothing: the expected lines hold one trace only.
    print_item_list(nullptr);
    API_free_item_list(l);
    std::vector<std::string> want = {
        "<<<< list->qty = 1", "(0)-----", "    icode=x00  size=3 ", "    name=&LA0",
        "<<<< list->qty = 3", "(0)-----", "    icode=xa8  size=4 ", "    name=CNT", "    val=01",
        "(1)-----", "    icode=x00  size=0 ", "    name=&LA2", "<<<< list->qty = 0",
        "(2)-----", "    icode=x40  size=2 ", "    name=&AA3", "    val=61",
    };
    EXPECT_EQ(log_lines(), want);
}

TEST_F(msg_table_test, LocalVariableBelongsToItsProgramUnit) {
    ASSERT_EQ(compile_load("A S1F1 \\\n"), 0);
    ASSERT_EQ(API_make_prj_a_mvar(P, 3, "\"@m\"", "A"), 0);
    // The local variable gets slot 0 with SMSG_LOCAL_BIT set. It is visible only from program unit
    // 3, not from 0 or 4.
    int id = API_src_smsg_id(P, 3, "@m");
    EXPECT_EQ(id, (int)(0 | SMSG_LOCAL_BIT));
    EXPECT_EQ(API_src_smsg_id(P, 0, "@m"), -1);
    EXPECT_EQ(API_src_smsg_id(P, 4, "@m"), -1);
    smsg_info *r = rec_of("@m", 3);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->flags, (uint32_t)SMSG_F_LVAR);
    EXPECT_STREQ(r->proto, "A");
    // A leading @ gives flag 4; any other name gives 2.
    EXPECT_EQ(get_smsg_var_flag("@x"), 4);
    EXPECT_EQ(get_smsg_var_flag("x"), 2);
    // Name checks.
    EXPECT_EQ(API_src_smsg_ix(P, 0, (const char *)100), -1);
    // 64 bytes is one more than the longest accepted name (63, see ListedNamesAreWhole). Quotes
    // around a name are dropped and case is ignored, so "a" finds A.
    EXPECT_EQ(API_src_smsg_ix(P, 0, std::string(64, 'A').c_str()), -1);
    EXPECT_EQ(API_src_smsg_id(P, 0, "\"a\""), API_src_smsg_id(P, 0, "A"));
}

// A list entry holds the whole of the longest name the core accepts, two-
// byte characters included.
TEST_F(msg_table_test, ListedNamesAreWhole) {
    std::string tail;
    for (int i = 0; i < 31; ++i) tail += "テ";
    // One underscore plus 31 two-byte characters make 63 bytes, so any cut in a listed name fails
    // the comparisons below.
    const std::string longest = "_" + tail;  // 63 bytes
    ASSERT_EQ(API_make_prj_a_mvar(P, 0, longest.c_str(), ""), 0);
    ASSERT_EQ(API_make_prj_a_mvar(P, 0, "@local_variable_of_thirty_chars", ""), 0);
    std::vector<msg_list_entry> e(SMSG_MAX);
    // Selector 2 lists the global variable and selector 4 the local one, one entry each. Id 0 is
    // the first slot, the global variable.
    ASSERT_EQ(API_get_msg_list(P, 2, e.data()), 1);
    EXPECT_EQ(std::string(e[0].name), longest);
    ASSERT_EQ(API_get_msg_list(P, 4, e.data()), 1);
    EXPECT_EQ(std::string(e[0].name), "@local_variable_of_thirty_chars");
    char name[80];
    unsigned char *m = nullptr;
    int len = 0;
    ASSERT_EQ(API_get_a_msg(P, 0, name, &m, &len), 0);
    EXPECT_EQ(std::string(name), longest);
}

// The defined messages' list gives each entry its id, stream and function
// too, in table order.
TEST_F(msg_table_test, DefinedMessageListCarriesStreamAndFunction) {
    ASSERT_EQ(compile_load("ASK S1F1 W \\\nANSWER S1F2 \\\nEVENT S6F11 E W \\\n"), 0);
    std::vector<msg_list_entry> e(SMSG_MAX);
    // Selectors 0 and 1 give the same three definitions in table order.
    for (int selector : {0, 1}) {
        ASSERT_EQ(API_get_msg_list(P, selector, e.data()), 3);
        const struct { const char *name; int s, f; } want[] = {{"ASK", 1, 1}, {"ANSWER", 1, 2}, {"EVENT", 6, 11}};
        for (int i = 0; i < 3; ++i) {
            EXPECT_STREQ(e[i].name, want[i].name);
            EXPECT_EQ(e[i].stream, want[i].s);
            EXPECT_EQ(e[i].function, want[i].f);
            EXPECT_EQ((int)e[i].id, API_src_smsg_id(P, 0, want[i].name));
        }
    }
}

// Deleting an invalidated message frees its items and detaches the
// variables that held it.
TEST_F(msg_table_test, DeletedInvalidatedMessageDetachesItsVariables) {
    ASSERT_EQ(compile_load("DEF S1F1\n<U2[2] N = 1>\n\\"), 0);
    ASSERT_EQ(API_make_prj_a_mvar(P, 0, "MV", "DEF"), 0);
    smsg_info *v = rec_of("MV");
    ASSERT_NE(v, nullptr);
    // set_msg_info attaches DEF's items to MV. Invalidating DEF renames it by putting '&' in place
    // of its first character, so DEF becomes &EF.
    set_msg_info(P, v, rec_of("DEF"));
    ASSERT_NE(v->items, nullptr);
    API_make_msg_invalid(P, "DEF");
    ASSERT_NE(rec_of("&EF"), nullptr);
    delete_a_smsg(P, "&EF");
    EXPECT_EQ(rec_of("&EF"), nullptr);
    // Deleting &EF clears MV's items, its count and its definition slot (0xFFFF), so position
    // lookups on MV fail.
    EXPECT_EQ(v->items, nullptr);
    EXPECT_EQ(v->item_count, 0);
    EXPECT_EQ(v->def_slot, 0xFFFF);
    int code = 0;
    EXPECT_EQ(API_get_item_code_by_pos(P, "MV", 1, &code, nullptr, nullptr, nullptr, nullptr), -1);
}

// Only defined messages are invalidated: a message variable that holds a
// definition's items stays as it is (freeing it as a definition would free
// items it does not own).
TEST_F(msg_table_test, InvalidatingAVariableChangesNothing) {
    ASSERT_EQ(compile_load("DEF S1F1\n<U2[2] N = 1>\n\\"), 0);
    ASSERT_EQ(API_make_prj_a_mvar(P, 0, "MV", "DEF"), 0);
    smsg_info *v = rec_of("MV");
    set_msg_info(P, v, rec_of("DEF"));
    API_make_msg_invalid(P, "MV");
    ASSERT_EQ(rec_of("MV"), v);
    // MV keeps its name and its SMSG_F_GVAR flag. An unknown name is ignored, and freeing the
    // whole table removes DEF too.
    EXPECT_EQ(v->flags, (uint32_t)SMSG_F_GVAR);
    EXPECT_STREQ(v->name, "MV");
    API_make_msg_invalid(P, "NOPE");
    API_free_all_smsg_tab(P);
    EXPECT_EQ(rec_of("DEF"), nullptr);
}

TEST_F(msg_table_test, ListsAndSearches) {
    ASSERT_EQ(compile_load("F2 S1F2 \\\nF1 S1F1 \\\nF1B S1F1 \\\nEQ S6F11 E \\\nZERO S1F0 \\\nBOUND S2F1 \\\n"), 0);
    rec_of("BOUND")->channel = 2;
    unsigned char pairs[2 * SMSG_MAX];
    // Selector 0 gives the distinct stream/function pairs in ascending order, leaving out S1F0 and
    // the E message. F1 and F1B share 01 01, and BOUND gives 02 01. Selector 1 gives the E
    // message's pair only.
    ASSERT_EQ(API_get_msgid_list(P, 0, pairs), 3);
    EXPECT_EQ(hex(pairs, 6), "01 01 01 02 02 01");
    ASSERT_EQ(API_get_msgid_list(P, 1, pairs), 1);
    EXPECT_EQ(hex(pairs, 2), "06 0B");

    int slots[SMSG_MAX];
    // Both S1F1 definitions come back, in table order.
    ASSERT_EQ(API_src_msg_by_sf(P, 0, 1, 1, slots), 2);
    EXPECT_EQ(slots[0], API_src_smsg_ix(P, 0, "F1"));
    EXPECT_EQ(slots[1], API_src_smsg_ix(P, 0, "F1B"));
    EXPECT_EQ(API_src_msg_by_sf(P, 1, 1, 1, slots), 0);

    msg_list_entry list[MSG_LIST_MAX];
    int n = API_get_msg_list_by_ch(P, 1, list);
    EXPECT_EQ(n, 5);   // BOUND is on channel 2 only
    // Channel 2 gives all 6: definitions left on channel 0 are listed for channel 1 and 2 alike.
    n = API_get_msg_list_by_ch(P, 2, list);
    EXPECT_EQ(n, 6);
    // Side 0x80 selects only the E message. Its entry points at the record's own message, 10 bytes
    // long since EQ has no items.
    n = API_get_msg_list_by_ch_side(P, 0, 0x80, list);
    ASSERT_EQ(n, 1);
    EXPECT_STREQ(list[0].name, "EQ");
    EXPECT_EQ(list[0].stream, 6);
    EXPECT_EQ(list[0].function, 11);
    EXPECT_EQ((int)list[0].id, API_src_smsg_id(P, 0, "EQ"));
    EXPECT_EQ(list[0].msg, rec_of("EQ")->msg);
    EXPECT_EQ(list[0].msg_len, 10);

    // Invalidation hides F1B from name lookup, from the list and from the stream/function search.
    API_make_msg_invalid(P, "F1B");
    EXPECT_EQ(API_src_smsg_id(P, 0, "F1B"), -1);
    EXPECT_EQ(API_get_msg_list(P, 1, list), 5);
    EXPECT_EQ(API_src_msg_by_sf(P, 0, 1, 1, slots), 1);

    int s = 0, f = 0;
    // Name lookup ignores case. Project 9 is not allocated, so its list is empty.
    EXPECT_EQ(API_get_sxfy(P, "eq", &s, &f), 0);
    EXPECT_EQ(s * 256 + f, 6 * 256 + 11);
    EXPECT_EQ(API_get_sxfy(P, "nope", &s, &f), -1);
    EXPECT_EQ(API_get_item_qty(P, "F1"), 0);
    EXPECT_EQ(API_get_item_qty(P, "nope"), -1);
    EXPECT_EQ(API_get_msg_list(9, 1, list), 0);

    char name[80];
    unsigned char *m;
    int len;
    // Id 0 is the first table slot, F2; id 100 is past the table's entries.
    ASSERT_EQ(API_get_a_msg(P, 0, name, &m, &len), 0);
    EXPECT_STREQ(name, "F2");
    EXPECT_EQ(API_get_a_msg(P, 100, name, &m, &len), -1);
}

TEST_F(msg_table_test, PutItemDataRebuildsTheMessage) {
    ASSERT_EQ(compile_load("M S1F1\n<L <U4[4..12] V = 1> <A[2] = \"ab\"> >\n\\"), 0);
    unsigned char data[] = {0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0, 9, 0, 0, 0, 10};
    ASSERT_EQ(API_put_a_item_data_by_pos(P, 0, "M", 2, data, 16), 0);   // cut to 12 bytes
    EXPECT_EQ(hex(msg_of("M")),
              "00 00 01 01 00 00 00 00 00 00 01 02 B1 0C 00 00 00 07 00 00 00 08 00 00 00 09 41 02 61 62");
    // The rebuilt message is 10 + 2 + (2 + 12) + (2 + 2) = 30 bytes. Position 1 is the list and
    // position 4 does not exist, so both puts fail.
    EXPECT_EQ(API_put_a_item_data_by_pos(P, 0, "M", 1, data, 4), -1);
    EXPECT_EQ(API_put_a_item_data_by_pos(P, 0, "M", 4, data, 4), -1);
    // A rebuilt message larger than the limit leaves the message alone.
    API_set_max_msg_size(20);
    // With the limit at 20, the 30-byte result is refused and the old message stays.
    EXPECT_EQ(API_put_a_item_data_by_pos(P, 0, "M", 2, data, 12), -1);
    EXPECT_EQ(msg_of("M").size(), 30u);
}

// Item writes and a reader copying the message under the message lock, on
// two threads: every copy holds one whole value, never a mix or freed bytes.
TEST_F(msg_table_test, CopiesUnderTheLockAreWhole) {
    ASSERT_EQ(compile_load("M S1F1\n<L <A[32] T = \"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\"> <U4[4] V = 1> >\n\\"), 0);
    int id = API_src_smsg_id(P, 0, "M");
    ASSERT_GE(id, 0);
    std::atomic<bool> stop(false);
    std::atomic<int> mixed(0), copies(0);
    // The reader holds the lock across lookup and copy together. Each copy must show exactly one
    // of the two 32-byte runs.
    std::thread reader([&] {
        while (!stop) {
            char name[72];
            unsigned char *msg = nullptr;
            int len = 0;
            API_lock_msg_data();
            std::vector<unsigned char> copy;
            if (API_get_a_msg(P, id, name, &msg, &len) == 0 && msg)
                copy.assign(msg, msg + len);
            API_unlock_msg_data();
            std::string text(copy.begin(), copy.end());
            bool a = text.find(std::string(32, 'A')) != std::string::npos;
            bool b = text.find(std::string(32, 'B')) != std::string::npos;
            // a == b also holds for an empty copy from a failed lookup, which counts as mixed.
            if (a == b)
                mixed++;
            copies++;
        }
    });
    std::string as(32, 'A'), bs(32, 'B');
    // The writer makes at least 2000 puts, and keeps going until the reader has made 50 copies
    // during the writes.
    for (int i = 0; i < 2000 || copies < 50; i++) {
        const std::string &v = i % 2 ? as : bs;
        if (API_put_a_item_data_by_pos(P, 0, "M", 2, (const unsigned char *)v.data(), 32) != 0) {
            ADD_FAILURE() << "put " << i;
            break;
        }
    }
    stop = true;
    reader.join();
    EXPECT_EQ(mixed, 0);
}

// A put into a message variable changes that variable's message only: the
// definition (its message, its item records, its saved text) and the other
// variables that hold it stay as they were.
TEST_F(msg_table_test, PutIntoAVariableLeavesTheDefinitionAlone) {
    ASSERT_EQ(compile_load("M S1F1\n<L <U4[4..12] V = 1> <A[2] T = \"ab\"> >\n\\"), 0);
    ASSERT_EQ(API_save_msg_file(P, "before.msg"), 0);
    bytes def_msg = msg_of("M");
    smsg_info *def = rec_of("M");
    for (const char *v : {"MV", "MW", "@LV"}) {
        ASSERT_EQ(API_make_prj_a_mvar(P, 0, v, "M"), 0);
        // All three variables get the definition's items. The puts below must change only their
        // own messages.
        set_msg_info(P, rec_of(v), def);
    }
    unsigned char data[] = {0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0, 9, 0, 0, 0, 10};
    ASSERT_EQ(API_put_a_item_data_by_pos(P, 0, "MV", 2, data, 16), 0);   // cut to 12 bytes
    // Position 3 is the A item: the one byte 'z' gives 41 01 7A, shorter than the defined "ab".
    ASSERT_EQ(API_put_a_item_data_by_pos(P, 0, "@LV", 3, (const unsigned char *)"z", 1), 0);
    smsg_info *mv = rec_of("MV"), *lv = rec_of("@LV");
    EXPECT_EQ(hex(mv->msg, mv->msg_len),
              "00 00 01 01 00 00 00 00 00 00 01 02 B1 0C 00 00 00 07 00 00 00 08 00 00 00 09 41 02 61 62");
    EXPECT_EQ(hex(lv->msg, lv->msg_len), "00 00 01 01 00 00 00 00 00 00 01 02 B1 04 00 00 00 01 41 01 7A");
    EXPECT_EQ(hex(msg_of("M")), hex(def_msg));
    EXPECT_EQ(hex(rec_of("MW")->msg, rec_of("MW")->msg_len), hex(def_msg));
    ASSERT_EQ(API_save_msg_file(P, "after.msg"), 0);
    EXPECT_EQ(read_text("after.msg"), read_text("before.msg"));
    // Reads through the layout find each variable's own values.
    int var = API_src_smsg_ix(P, 0, "MV"), slot = API_src_smsg_ix(P, 0, "M");
    uint32_t got[3] = {0, 0, 0};
    int n = 0;
    // Reads name both the variable's slot and the definition's slot. MV's V now has 3 elements
    // ending in 9, while MW's still has one element, 1.
    ASSERT_EQ(API_get_item_data_by_name(P, 0, var, slot, "V", 0, got, 0, &n), 0);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(got[2], 9u);
    ASSERT_EQ(API_get_item_data_by_name(P, 0, API_src_smsg_ix(P, 0, "MW"), slot, "V", 0, got, 0, &n), 0);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(got[0], 1u);
    // Too large for the limit: the variable stays as it was.
    API_set_max_msg_size(24);
    // 24 bytes is below the 30 the put would produce, so MW is left untouched.
    EXPECT_EQ(API_put_a_item_data_by_pos(P, 0, "MW", 2, data, 12), -1);
    EXPECT_EQ(hex(rec_of("MW")->msg, rec_of("MW")->msg_len), hex(def_msg));
}

TEST_F(msg_table_test, ItemCommandsOnAVariable) {
    ASSERT_EQ(compile_load("D S1F1\n<L <U2[4] N = 1,2> <A[4] T = \"wxyz\"> >\n\\"), 0);
    ASSERT_EQ(API_make_prj_a_mvar(P, 0, "MV", "D"), 0);
    int var = API_src_smsg_ix(P, 0, "MV"), def = API_src_smsg_ix(P, 0, "D");
    smsg_info *v = get_smsg_info_ptr_by_ix(P, 0, var);
    // def_slot records the definition's table index. The by-name and by-position calls below take
    // var and def together.
    set_msg_info(P, v, get_smsg_info_ptr_by_ix(P, 0, def));
    EXPECT_EQ(v->def_slot, def);
    uint16_t vals[2] = {0x0102, 0x0304};
    // Item names match regardless of case. The variable's U2 now reads A9 04 01 02 03 04: the 0xA8
    // code plus one length byte.
    ASSERT_EQ(API_put_item_data_by_name(P, 0, var, def, "n", 0, vals, 2), 0);
    EXPECT_EQ(hex(bytes(v->msg + 12, v->msg + 18)), "A9 04 01 02 03 04");
    // The definition keeps its own value.
    EXPECT_EQ(hex(msg_of("D")).substr(36, 17), "A9 04 00 01 00 02");
    uint16_t one = 9;
    // Offsets are in bytes, so offset 2 is the U2's second element. Of the 5 bytes given, only the
    // 2 left in the 4-byte item are written.
    ASSERT_EQ(API_put_item_data_by_item_pos(P, 0, var, def, 2, 2, &one, 5), 0);   // one element fits
    uint16_t back[4] = {0};
    int n = 0;
    ASSERT_EQ(API_get_item_data_by_name(P, 0, var, def, "N", 0, back, 0, &n), 0);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(back[0], 0x0102);
    EXPECT_EQ(back[1], 9);
    char text[8] = {0};
    // Offset 1 and 2 bytes in "wxyz" give "xy". A list item returns its element count, 2.
    ASSERT_EQ(API_get_item_data_by_item_pos(P, 0, var, def, 3, 1, text, 2, &n), 0);
    EXPECT_STREQ(text, "xy");
    int32_t cnt = 0;
    ASSERT_EQ(API_get_item_data_by_item_pos(P, 0, var, def, 1, 0, &cnt, 0, &n), 0);
    EXPECT_EQ(cnt, 2);

    g().log.reset();
    // A put to a list item returns 0 and only logs that it is ignored. The calls below fail with
    // -1 and log why: an offset past the item, a slot that is not a definition, an unknown item
    // name, or a position past the items.
    EXPECT_EQ(API_put_item_data_by_item_pos(P, 0, var, def, 1, 0, vals, 1), 0);
    EXPECT_TRUE(logged("    !! LISTｱｲﾃﾑの変更はできません。無視します。"));
    EXPECT_EQ(API_get_item_data_by_name(P, 0, var, def, "N", 5, back, 1, &n), -1);
    EXPECT_TRUE(logged("    !!! offset > item_len error "));
    EXPECT_EQ(API_get_item_data_by_name(P, 0, var, -1, "N", 0, back, 1, &n), -1);
    EXPECT_TRUE(logged("    !! 指定MSGは定義ﾒｯｾｰｼﾞではありません。"));
    EXPECT_EQ(API_get_item_data_by_name(P, 0, var, var, "N", 0, back, 1, &n), -1);
    EXPECT_TRUE(logged("    !! MV MSGは定義ﾒｯｾｰｼﾞではありません。"));
    EXPECT_EQ(API_get_item_data_by_name(P, 0, var, def, "Q", 0, back, 1, &n), -1);
    EXPECT_TRUE(logged("    !! Q ｱｲﾃﾑはありません。"));
    EXPECT_EQ(API_put_item_data_by_item_pos(P, 0, var, def, 4, 0, vals, 1), -1);
    EXPECT_TRUE(logged("    !! D MSGにはｱｲﾃﾑはありません。"));

    int code, dt, len, mn, mx;
    // Position 2 is the U2 item with 4 data bytes. Position 3, the A item, has data type DT_CHAR.
    EXPECT_EQ(API_get_item_code_by_pos(P, "MV", 2, &code, &dt, &len, &mn, &mx), 0xA8);
    EXPECT_EQ(len, 4);
    EXPECT_EQ(mn, 2);
    EXPECT_EQ(API_get_item_dt_by_pos(P, "MV", 3), DT_CHAR);
    EXPECT_EQ(API_get_item_dt_by_pos(P, "MV", 4), -1);
}

TEST_F(msg_table_test, LocalCopiesForAProgramUnit) {
    ASSERT_EQ(compile_load("A S1F1 \\\n"), 0);
    ASSERT_EQ(API_make_prj_a_mvar(P, 0, "@L1", "A"), 0);
    ASSERT_EQ(API_make_prj_a_mvar(P, 0, "@L2", "A"), 0);
    set_msg_info(P, rec_of("@L1"), rec_of("A"));
    // Copies pu 0's local variables into pu 5. The copy of @L1 has no message even though the
    // original had items attached.
    API_copy_lmvar_from_pu0(P, 5);
    smsg_info *c = rec_of("@L2", 5);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(rec_of("@L1", 5)->msg, nullptr);
    // The copied @L2 keeps slot 1, marked local.
    EXPECT_EQ(API_src_smsg_id(P, 5, "@L2"), (int)(1 | SMSG_LOCAL_BIT));
    // Deleting by name acts on pu 0 only; pu 5's copy survives.
    delete_a_smsg(P, "@L2");
    EXPECT_EQ(rec_of("@L2", 0), nullptr);
    EXPECT_STREQ(rec_of("@L2", 5)->name, "@L2");
}

TEST_F(msg_table_test, ItemNamesBecomeVariables) {
    ASSERT_EQ(compile_load("A S6F11\n<L <U4[8] CEID = 7,8> <A[3] TX = \"ab\"> >\n\\\nB S1F1\n<U4[4] ceid = 1>\n\\"), 0);
    item_name_entry list[16];
    // A's list gives three entries: the top list (code 0), CEID with its U4 values, and TX.
    int n = API_get_item_name_list(P, API_src_smsg_id(P, 0, "A"), list, 16);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(list[0].code, 0);
    EXPECT_EQ(list[0].len, 4);
    EXPECT_STREQ(list[1].name, "CEID");
    EXPECT_EQ(list[1].dtype, DT_UINT32);
    EXPECT_EQ(hex(list[1].value, 8), "00 00 00 07 00 00 00 08");
    free_item_name_list(list, n);
    EXPECT_EQ(API_get_all_msg_item_list(P, list, 16), 3);   // ceid of B is dropped
    EXPECT_STREQ(list[0].name, "&LA0");
    free_item_name_list(list, 3);

    // Variables are named m_ plus the item name. m_TX holds "ab" and a zero byte in its 3 bytes,
    // and generated names such as &LA0 get no variable.
    EXPECT_EQ(API_setup_msg_item_var(P), 3);
    var_info *v = get_var_info_ptr(P, 0, "m_CEID");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->count, 2);
    EXPECT_EQ(((uint32_t *)v->value)[1], 8u);
    var_info *t = get_var_info_ptr(P, 0, "m_TX");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(memcmp(t->value, "ab", 3), 0);
    EXPECT_EQ(get_var_info_ptr(P, 0, "m_&LA0"), nullptr);
}

// ---- Identification ---------------------------------------------------------

TEST_F(msg_table_test, IdentifyReceivedMessages) {
    ASSERT_EQ(compile_load("P1 S2F1\n<L <A[10]> >\n\\\n"
                           "P2 S2F1\n<L <A[12]> >\n\\\n"
                           "EX S1F1\n<L <A[5]> >\n\\\n"
                           "LATE S1F1\n<L <A[7]> >\n\\\n"
                           "EMPTY S1F13 \\\n"),
              0);
    struct c {
        const char *what;
        const char *msg;
        int result;
        const char *name;
    } cases[] = {
        {"exact, W bit ignored", "00 00 81 01 00 00 00 00 00 00 01 01 41 05 61 62 63 64 65", 0, "EX"},
        {"partial: the larger id wins", "00 00 02 01 00 00 00 00 00 00 01 01 41 03 61 62 63", 1, "P2"},
        {"an extra item is no match", "00 00 02 01 00 00 00 00 00 00 01 02 41 01 61 41 01 62", -1, nullptr},
        {"another code is no match", "00 00 02 01 00 00 00 00 00 00 01 01 B1 04 00 00 00 01", -1, nullptr},
        {"another function", "00 00 02 03 00 00 00 00 00 00 01 01 41 01 61", -1, nullptr},
        {"empty body against no items", "00 00 01 0D 00 00 00 00 00 00", 0, "EMPTY"},
        {"truncated body", "00 00 01 01 00 00 00 00 00 00 01 01 41 05 61 62", -1, nullptr},
        {"short header", "00 00 01 01 00", -1, nullptr},
    };
    for (const c &x : cases) {
        SCOPED_TRACE(x.what);
        bytes m = unhex(x.msg);
        int slot = 99;
        // 0 is an exact match, 1 partial and -1 none. The slot, preset to 99, is always written,
        // with -1 when nothing matches.
        EXPECT_EQ(SearchSECSMsg(P, 0, m.data(), (int)m.size(), &slot), x.result);
        EXPECT_EQ(slot, x.name ? API_src_smsg_ix(P, 0, x.name) : -1);
    }
    bytes m = unhex("00 00 01 01 00 00 00 00 00 00");
    int slot;
    // Matching by stream and function alone gives EX, the first S1F1 in the table, ahead of LATE.
    // S1F9 finds nothing and sets the slot to -1.
    EXPECT_EQ(SearchSxFySECSMsg(P, 0, m.data(), (int)m.size(), &slot), 0);
    EXPECT_EQ(slot, API_src_smsg_ix(P, 0, "EX"));
    m[3] = 9;
    EXPECT_EQ(SearchSxFySECSMsg(P, 0, m.data(), (int)m.size(), &slot), -1);
    EXPECT_EQ(slot, -1);
}

TEST(msg_compare, StructureComparison) {
    struct c {
        const char *a, *b;
        int result;
    } cases[] = {
        {"01 01 A5 01 07", "01 01 A5 01 09", 0},
        {"01 02 A5 01 07 41 00", "01 02 A5 01 07 41 03 61 62 63", 1},
        {"01 02 A5 01 07", "02 00 02 A5 01 07", 1},   // list length in two bytes
        {"01 01 A5 01 07", "01 01 A9 02 00 07", -1},
        {"01 01 A5 01 07 A5 01 07", "01 01 A5 01 07", -1},
        {"", "", 0},
        {"01 01 A5 05 07", "01 01 A5 05 07", -1},   // data past the end
    };
    for (const c &x : cases) {
        SCOPED_TRACE(x.a);
        // Both bodies get the same stream 1, function 1 header. Differing values still match (0).
        // A different data length or list length encoding gives 1. Another item type, an extra
        // item or an overrun gives -1.
        bytes a = encoded(1, 1, unhex(x.a)), b = encoded(1, 1, unhex(x.b));
        EXPECT_EQ(CompareMsgStruct(a.data(), (int)a.size(), b.data(), (int)b.size()), x.result);
    }
}

// ---- Definition buffer ---------------------------------------------------------

TEST_F(msg_table_test, BuildSlotsAreLimited) {
    API_init_msg_def_tab();
    int slots[MSG_DEF_SLOTS];
    for (int i = 0; i < MSG_DEF_SLOTS; ++i) {
        slots[i] = API_get_msg_def_tab(100 + i);
        // Slots are handed out in order from 0, keyed by the number passed. When all are taken -1
        // comes back, and a reset slot is the next one given.
        EXPECT_EQ(slots[i], i);
    }
    EXPECT_EQ(API_get_msg_def_tab(999), -1);
    API_reset_msg_def_tab(7);
    EXPECT_EQ(API_get_msg_def_tab(999), 7);
    for (int i = 0; i < MSG_DEF_SLOTS; ++i) API_reset_msg_def_tab(i);
    // A freed slot (3) and slot 16 refuse both items and headers.
    EXPECT_EQ(API_add_msg_item(3, 0x40, 0, 0, nullptr), -1);
    EXPECT_EQ(API_add_msg_item(16, 0x40, 0, 0, nullptr), -1);
    EXPECT_EQ(API_set_msg_def_head(3, "X", 1, 1, 0, 0), -1);
}

TEST_F(msg_table_test, BuildEncodeAndEnlist) {
    ASSERT_EQ(compile_load("OLD S1F1 \\\nDYN S9F9 \\\n"), 0);
    int old_id = API_src_smsg_id(P, 0, "DYN");
    API_init_msg_def_tab();
    int s = API_get_msg_def_tab(1);
    ASSERT_GE(s, 0);
    // Quotes around the name are dropped, so enlisting replaces the loaded DYN and keeps its id,
    // as checked below.
    ASSERT_EQ(API_set_msg_def_head(s, "\"DYN\"", 6, 11, 1, 1), 0);
    uint32_t u4[2] = {1, 2};
    // A list item's length is its element count (4), written as 01 04 with no data.
    ASSERT_EQ(API_add_msg_item(s, 0x00, 4, 0, nullptr), 0);
    ASSERT_EQ(API_add_msg_item(s, 0xB0, 8, 0, u4), 0);
    ASSERT_EQ(API_add_msg_item(s, 0x24, 3, 0, "\x05\x00\x01"), 0);
    ASSERT_EQ(API_add_msg_item(s, 0x40, 3, 0, "a\"b"), 0);
    ASSERT_EQ(API_add_msg_item(s, 0x40, 0, 0, nullptr), 0);
    msg_def *d = msg_def_tab[s].def;
    EXPECT_EQ(d->count, 5);
    // Five items: list 01 04; U4 B1 08 and 8 bytes; boolean 25 03; A 41 03 with the quote kept
    // raw; and the empty A 41 00.
    EXPECT_EQ(hex(d->buf + 10, d->pos - 10),
              "01 04 B1 08 00 00 00 01 00 00 00 02 25 03 05 00 01 41 03 61 22 62 41 00");
    ASSERT_EQ(API_enlist_def_msg(P, s), 0);
    // The enlisted text escapes the quote, shows the boolean byte 5 as 5, and shows the empty A as
    // A[0..1].
    EXPECT_EQ(read_text("&DYN.msg"),
              "DYN  S6F11 W E \r\n"
              "    <L                 // 4 \r\n"
              "      <U4[8] =1,2>\r\n"
              "      <T[3] =5,F,T>\r\n"
              "      <A[3] =\"a\\\"b\">\r\n"
              "      <A[0..1] >\r\n"
              "    >\r\n"
              "\\\r\n\r\n");
    EXPECT_EQ(API_src_smsg_id(P, 0, "DYN"), old_id);
    // The header's stream byte 86 is 0x80 for the W bit plus stream 6; 0B is function 11.
    EXPECT_EQ(hex(msg_of("DYN")), "00 00 86 0B 00 00 00 00 00 00 " + hex(d->buf + 10, d->pos - 10));
    EXPECT_EQ(rec_of("DYN")->e_bit, 0x80);
    API_reset_msg_def_tab(s);
}

// An item of more values than a message text holds by default is enlisted
// with the "$ARRAY" line that admits them, its values over several lines.
TEST_F(msg_table_test, EnlistsAnItemOfManyValues) {
    API_init_msg_def_tab();
    int s = API_get_msg_def_tab(1);
    ASSERT_GE(s, 0);
    ASSERT_EQ(API_set_msg_def_head(s, "PP", 7, 3, 0, 0), 0);
    std::vector<uint16_t> vals(3000);
    for (size_t i = 0; i < vals.size(); ++i) vals[i] = (uint16_t)(i * 7);
    ASSERT_EQ(API_add_msg_item(s, 0xA8, 6000, 0, vals.data()), 0);
    msg_def *d = msg_def_tab[s].def;
    bytes built(d->buf + 10, d->buf + d->pos);
    ASSERT_EQ(API_enlist_def_msg(P, s), 0);
    std::string text = read_text("&PP.msg");
    // 3000 U2 values are 6000 bytes. The text opens with $ARRAY 3000 and loads back to exactly the
    // built bytes.
    EXPECT_EQ(text.substr(0, 13), "$ARRAY 3000\r\n");
    EXPECT_EQ(hex(msg_of("PP")), "00 00 07 03 00 00 00 00 00 00 " + hex(built));
    API_reset_msg_def_tab(s);
}

TEST_F(msg_table_test, BuildRefusesBadInput) {
    API_init_msg_def_tab();
    int s = API_get_msg_def_tab(1);
    for (const char *bad : {"../EVIL", "A B", "", "9X", "ABCDEFGHIJKLMNOPQRSTU", "a/b"}) {
        SCOPED_TRACE(bad);
        // The header takes any name, but enlisting refuses each of these. The two checks below
        // find no file for "A B" or the empty name.
        ASSERT_EQ(API_set_msg_def_head(s, bad, 1, 1, 0, 0), 0);
        EXPECT_EQ(API_enlist_def_msg(P, s), -1);
    }
    EXPECT_FALSE(plat_file_exists("&A B.msg"));
    EXPECT_FALSE(plat_file_exists("&.msg"));
    // Stream 200 and function 256 are refused. So are an unknown item code and an A item of 2
    // bytes without data; 0 bytes with null data is allowed in BuildEncodeAndEnlist.
    EXPECT_EQ(API_set_msg_def_head(s, "OK", 200, 1, 0, 0), -1);
    EXPECT_EQ(API_set_msg_def_head(s, "OK", 1, 256, 0, 0), -1);
    EXPECT_EQ(API_add_msg_item(s, 0xFC, 1, 0, "x"), -1);
    EXPECT_EQ(API_add_msg_item(s, 0x40, 2, 0, nullptr), -1);
    // An item that would pass the end of the build buffer is refused whole.
    int pos = msg_def_tab[s].def->pos;
    std::vector<unsigned char> big(max_buf_size);
    EXPECT_EQ(API_add_msg_item(s, 0x20, max_buf_size - 12, 0, big.data()), -1);
    // The refusal leaves pos unchanged, so none of the item was written; 2 bytes less of data
    // fits.
    EXPECT_EQ(msg_def_tab[s].def->pos, pos);
    EXPECT_EQ(API_add_msg_item(s, 0x20, max_buf_size - 14, 0, big.data()), 0);
    API_reset_msg_def_tab(s);
    // A larger size set later does not stretch a buffer already taken.
    s = API_get_msg_def_tab(2);
    int size = max_buf_size;
    API_set_max_msg_size(max_msg_size * 2);
    big.resize(max_buf_size);
    EXPECT_EQ(API_add_msg_item(s, 0x20, size, 0, big.data()), -1);
    EXPECT_EQ(msg_def_tab[s].def->pos, 10);
    API_reset_msg_def_tab(s);
}

}  // namespace
