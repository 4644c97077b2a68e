// Variables: the definition file reader and writer, templates, project and
// PU copies, look-ups, resizing and the editor's views.
#include "size_limit.h"
#include "tvx_harness.h"
#include "tvxcore.h"

#include <gtest/gtest.h>

#include <functional>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using tvx_test::gui_test;

namespace {

// TVX_FIXTURES is the fixtures' root folder; every variable definition fixture sits under its
// vardef folder.
std::string fixture(const char *name) { return std::string(TVX_FIXTURES) + "/vardef/" + name; }

// Binary mode keeps the "\r\n" line ends as they are for byte-by-byte compares; a file that can't
// be opened gives an empty string.
std::string read_all(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Binary mode writes "\r\n" unchanged.
void write_all(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A variable as the tests compare it.
struct snap {
    // Only the scope bits of the id are kept, not the index: after a save and a re-read without
    // the constants the global ids shift, yet the variables still compare equal.
    uint32_t scope;
    int dtype, prop, count;
    std::string caption, value;
    bool operator==(const snap &o) const {
        return scope == o.scope && dtype == o.dtype && prop == o.prop && count == o.count &&
               caption == o.caption && value == o.value;
    }
};

// Lets gtest print a snap when a compare fails; the value is shown only as its byte count.
std::ostream &operator<<(std::ostream &os, const snap &s) {
    return os << "{scope " << std::hex << s.scope << std::dec << " dtype " << s.dtype << " prop "
              << s.prop << " count " << s.count << " caption '" << s.caption << "' value "
              << s.value.size() << " bytes}";
}

std::string value_of(const var_info *r) {
    if (!r->value || r->count <= 0)
        return "<none>";
    if (API_char_type_check(r->dtype) == 0)
        return std::string((const char *)r->value, strnlen((const char *)r->value, r->count));
    if (r->dtype == DT_STRLIST) {
        std::string s;
        const strlist_elem *e = (const strlist_elem *)r->value;
        for (int i = 0; i < r->count; i++) s += std::string(e[i].text ? e[i].text : "<null>") + "|";
        return s;
    }
    return std::string((const char *)r->value, (size_t)r->count * get_dt_length(r->dtype));
}

using table_snap = std::map<std::string, snap>;

// Walks every id; PRJ_ID_FREE marks an unused id and idmap turns the others into record slots.
// Keyed by name, so two tables with the same variables compare equal even when their slots differ.
// Null tables give an empty map.
table_snap take(const uint16_t *idmap, var_info *const *recs) {
    table_snap out;
    if (!idmap || !recs)
        return out;
    for (int id = 0; id < PRJ_VAR_MAX; id++) {
        if (idmap[id] == PRJ_ID_FREE)
            continue;
        const var_info *r = recs[idmap[id]];
        EXPECT_NE(r, nullptr) << "id " << id << " maps to an empty slot";
        if (!r)
            continue;
        out[r->name] = {(uint32_t)r->id & VAR_SCOPE_MASK, r->dtype, r->prop_id, r->count,
                        r->caption ? r->caption : "", value_of(r)};
    }
    return out;
}

// Drops the names starting "K_", the constants, which the saved file leaves out (see the K_ONE
// check after the save).
table_snap without_constants(table_snap t) {
    for (auto it = t.begin(); it != t.end();)
        it = it->first.compare(0, 2, "K_") == 0 ? t.erase(it) : std::next(it);
    return t;
}

// Template record of a name.
var_info *tmpl(const char *name) {
    // src_def_var_id answers the scoped index or -1; the scope bits choose the local, system or
    // global template table and the masked index the record. Example: "@l_i32" gives
    // VAR_SCOPE_LOCAL | 0, so lvar_info_tab[0].
    int ix = src_def_var_id(name);
    if (ix == -1)
        return nullptr;
    uint32_t scope = (uint32_t)ix & VAR_SCOPE_MASK;
    var_info **recs = (scope & VAR_SCOPE_LOCAL)    ? lvar_info_tab
                      : (scope & VAR_SCOPE_SYSTEM) ? svar_info_tab
                                                   : var_info_tab;
    return recs[ix & VAR_IX_MASK];
}

// memcpy reads element i without relying on the value area being aligned for T.
template <typename T> T elem(const var_info *r, int i) {
    T v;
    memcpy(&v, (const char *)r->value + sizeof(T) * i, sizeof v);
    return v;
}

// A slot with no text reads "<null>"; stored texts keep their quotes, which the tests compare
// against.
std::string list_text(const var_info *r, int i) {
    const strlist_elem *e = (const strlist_elem *)r->value;
    return e[i].text ? e[i].text : "<null>";
}

// Definition tables of the fixtures: data types, the constant, properties
// for every data type and the constants' variables. Works in a scratch
// folder of its own.
class VarDefs : public gui_test {
protected:
    // Order matters: data types first, then the constants read and written out as the variable
    // file PCONST.TMP, then properties, then a clean variable hash before PCONST.TMP is read with
    // flag 1. Working inside a fresh folder makes relative names like PCONST.TMP and out.txt land
    // there.
    void SetUp() override {
        gui_test::SetUp();
        char tmpl_dir[] = "/tmp/tvx_vardef_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl_dir), nullptr);
        dir_ = tmpl_dir;
        ASSERT_NE(getcwd(old_cwd_, sizeof old_cwd_), nullptr);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        ASSERT_EQ(init_dt_hash_tab(), 0);
        ASSERT_EQ(read_const_def_file(fixture("constant.txt").c_str()), 0);
        ASSERT_EQ(make_const_var_file("PCONST.TMP", fixture("constant.txt").c_str()), 0);
        ASSERT_EQ(read_prop_def_file(fixture("property.txt").c_str()), 0);
        init_var_hash_tab();
        ASSERT_EQ(read_var_def_file("PCONST.TMP", 1), 0);
    }
    // Projects are freed before the templates they were copied from, then the tables are torn down
    // in reverse order of SetUp; the old folder is entered again before the scratch folder is
    // removed.
    void TearDown() override {
        for (int i = 0; i < PRJ_TAB_SIZE; i++) API_free_project(i);
        term_def_var_info();
        init_var_hash_tab();
        free_all_property_tab();
        free_all_const_tab();
        term_dt_hash_tab();
        // Empty when SetUp stopped before getcwd, so there is no folder to go back to; the same
        // holds for dir_ below.
        if (old_cwd_[0]) {
            EXPECT_EQ(chdir(old_cwd_), 0);
        }
        if (!dir_.empty()) {
            EXPECT_EQ(system(("rm -rf " + dir_).c_str()), 0);
        }
        gui_test::TearDown();
    }
    // Flag 0 after the constants from SetUp, so the global ids go on after the constants' ids.
    void load_vars() { ASSERT_EQ(read_var_def_file(fixture("variable.txt").c_str(), 0), 0); }
    // Project 0 with its copy of the globals and PU tables 0 and 3.
    void make_project() {
        load_vars();
        // Globals are copied into project 0, the locals into PU 0's table, and PU 3 then takes PU
        // 0's copy, so PU 0 must be filled first.
        ASSERT_NE(API_allocate_prj_blk(0), nullptr);
        API_copy_prj_var(0);
        API_copy_local_var(0, 0);
        API_copy_lvar_from_pu0(0, 3);
    }
    std::string path(const char *name) const { return dir_ + "/" + name; }
    // Property id by name, for comparing with prop_id.
    int prop(const char *name) const { return src_prop_id(name); }

    std::string dir_;
    char old_cwd_[4096] = "";
};

TEST_F(VarDefs, FileToTemplatesToCopiesToFileGivesTheSameVariables) {
    load_vars();
    // what the reader made of the fixture
    var_info *r = tmpl("K_ONE");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->const_flag, 1);
    // The constants come first, so K_ONE holds id 0.
    EXPECT_EQ(r->id, 0);
    EXPECT_EQ(elem<int32_t>(r, 0), 1);
    ASSERT_NE(r = tmpl("g_char"), nullptr);
    EXPECT_EQ(r->const_flag, 0);
    EXPECT_EQ(r->id, 1) << "global ids go on after the constants";
    EXPECT_EQ(r->attr, 1);
    ASSERT_NE(r = tmpl("g_i32"), nullptr);
    EXPECT_EQ(r->count, 5);
    EXPECT_EQ(r->prop_id, prop("P_INT32"));
    EXPECT_EQ(r->dtype, DT_INT32);
    const int32_t want_i32[] = {1, 2, 16, 0, 0};
    for (int i = 0; i < 5; i++) EXPECT_EQ(elem<int32_t>(r, i), want_i32[i]);
    // 4000000000 is above the int32 range, so it must be stored unsigned.
    EXPECT_EQ(elem<uint32_t>(tmpl("g_u32"), 0), 4000000000u);
    EXPECT_EQ(elem<int8_t>(tmpl("g_i8"), 1), -2);
    EXPECT_EQ(elem<int16_t>(tmpl("g_i16"), 0), -300);
    EXPECT_EQ(elem<int64_t>(tmpl("g_i64"), 0), -5);
    EXPECT_EQ(elem<int64_t>(tmpl("g_i64"), 1), 1234567890123LL);
    EXPECT_EQ(elem<uint64_t>(tmpl("g_u64"), 0), 16u);
    EXPECT_EQ(elem<float>(tmpl("g_f"), 1), -0.25f);
    EXPECT_EQ(elem<double>(tmpl("g_d"), 0), 2.5);
    ASSERT_NE(r = tmpl("g_s"), nullptr);
    EXPECT_STREQ((const char *)r->value, "hello world");
    // The count comes from the declared size, 14, not from the length of the text.
    EXPECT_EQ(r->count, 14);
    ASSERT_NE(r = tmpl("g_empty"), nullptr);
    EXPECT_STREQ((const char *)r->value, "");
    EXPECT_EQ(r->count, 3);
    EXPECT_STREQ((const char *)tmpl("g_file")->value, "C:\\dir\\f.txt");
    ASSERT_NE(r = tmpl("g_list"), nullptr);
    EXPECT_EQ(list_text(r, 0), "\"a b\"");
    EXPECT_EQ(list_text(r, 1), "\"\"");
    EXPECT_EQ(list_text(r, 2), "\"c,d\"");
    ASSERT_NE(r = tmpl("g_none"), nullptr);
    EXPECT_EQ(r->count, 0);
    EXPECT_EQ(r->value, nullptr);
    ASSERT_NE(r = tmpl("@l_i32"), nullptr);
    EXPECT_EQ((uint32_t)r->id, VAR_SCOPE_LOCAL | 0u);
    ASSERT_NE(r = tmpl("#s_list"), nullptr);
    EXPECT_EQ((uint32_t)r->id, VAR_SCOPE_SYSTEM | 1u);
    EXPECT_EQ(list_text(r, 1), "\"y\"");
    EXPECT_EQ(tmpl("this"), nullptr) << "nothing is read after $end";

    // Taken before any project exists; g0's 23 globals include the constants, which is why the
    // re-read below compares against without_constants(g0).
    table_snap g0 = take(var_id_tab, var_info_tab);
    table_snap l0 = take(lvar_id_tab, lvar_info_tab);
    table_snap s0 = take(svar_id_tab, svar_info_tab);
    EXPECT_EQ(g0.size(), 23u);
    EXPECT_EQ(l0.size(), 3u);
    EXPECT_EQ(s0.size(), 2u);

    // project copy and PU copies are equal to their templates
    ASSERT_NE(API_allocate_prj_blk(0), nullptr);
    API_copy_prj_var(0);
    API_copy_local_var(0, 0);
    prj_blk *p = prj_tab[0];
    EXPECT_EQ(take(p->var_id_tab, p->var_info_tab), g0);
    EXPECT_EQ(take(p->lvar_id_tab, p->lvar_info_tab), l0);
    EXPECT_EQ(take(p->pu_lvar_id_tab[0], p->pu_lvar_info_tab[0]), l0);
    // Distinct value pointers: changing the copy would not change the template.
    EXPECT_NE(p->var_info_tab[p->var_id_tab[3]]->value, var_info_tab[var_id_tab[3]]->value)
        << "copies own their value areas";

    // Saves project 0 to out.txt with out.prv as the backup name; the file uses "\r\n" throughout
    // and starts with the boxed header compared byte for byte below.
    ASSERT_EQ(API_save_var_def_file(0, "out.txt", "out.prv"), 0);
    std::string text = read_all(path("out.txt"));
    const char *head = "//*****************************************************\r\n"
                       "// variable.txt                                       *\r\n"
                       "//*****************************************************\r\n"
                       "\r\n"
                       "//----------------------------------------------------+\r\n"
                       "// 1. Global                                          |\r\n"
                       "//----------------------------------------------------+\r\n";
    EXPECT_EQ(text.compare(0, strlen(head), head), 0) << text.substr(0, 400);
    EXPECT_NE(text.find("g_s = P_STRING{\r\n"
                        "        caption:    \"string with blanks\"\r\n"
                        "        size:       14\r\n"
                        "        value:      \"hello world\"\r\n"
                        "        }\r\n\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("        value:      \"a b\",\"\",\"c,d\"\r\n"), std::string::npos);
    // g_i32 holds {1,2,16,0,0} with size 5, but only 1,2,16 are written: the trailing zero
    // elements are left out.
    EXPECT_NE(text.find("        size:       5\r\n        value:      1,2,16\r\n"), std::string::npos);
    // A 64-bit unsigned value is written as 0x and 16 hex digits: 16 becomes 0x0000000000000010.
    EXPECT_NE(text.find("        value:      0x0000000000000010\r\n"), std::string::npos);
    EXPECT_NE(text.find("g_none = P_INT32{\r\n"
                        "        caption:    \"no elements\"\r\n"
                        "        size:       0\r\n"
                        "        }\r\n"),
              std::string::npos);
    EXPECT_EQ(text.find("K_ONE"), std::string::npos);
    // Globals come before the "2. Local" heading, locals between it and "3. System", system
    // variables after.
    size_t local = text.find("// 2. Local"), system = text.find("// 3. System");
    ASSERT_NE(local, std::string::npos);
    ASSERT_NE(system, std::string::npos);
    EXPECT_LT(text.find("g_smsgid = "), local);
    EXPECT_GT(text.find("@l_list = "), local);
    EXPECT_LT(text.find("@l_list = "), system);
    EXPECT_GT(text.find("#s_i32 = "), system);

    // read back into fresh templates
    API_free_project(0);
    // The project goes first, then the templates and their hash are cleared; the constants are not
    // read again, so the globals match g0 without them.
    term_def_var_info();
    init_var_hash_tab();
    ASSERT_EQ(read_var_def_file("out.txt", 0), 0);
    EXPECT_EQ(take(var_id_tab, var_info_tab), without_constants(g0));
    EXPECT_EQ(take(lvar_id_tab, lvar_info_tab), l0);
    EXPECT_EQ(take(svar_id_tab, svar_info_tab), s0);

    // and writing again gives the same file
    ASSERT_NE(API_allocate_prj_blk(0), nullptr);
    API_copy_prj_var(0);
    API_copy_local_var(0, 0);
    ASSERT_EQ(API_save_var_def_file(0, "out.txt", "out.prv"), 0);
    // Writing the re-read variables gives the same bytes, and out.prv then holds the first file.
    EXPECT_EQ(read_all(path("out.txt")), text);
    EXPECT_EQ(read_all(path("out.prv")), text) << "the previous file is the backup";
}

struct reader_error {
    const char *file;
    // Each text must appear somewhere in the log; the order is not checked.
    std::vector<std::string> lines;  // log texts expected
};

TEST_F(VarDefs, EachReaderErrorIsLoggedWithItsLine) {
    const reader_error cases[] = {
        {"bad_grammar.txt", {"変数定義ファイル文法エラー : 6 行目", "[内容] : junk here"}},
        {"bad_kind.txt", {"P_NOPE 変数名エラーが検出されました。"}},
        {"bad_size.txt", {"var a array size over than 16384"}},
        {"bad_value.txt", {"value: 変数パラメータ名エラー"}},
        {"bad_caption.txt", {"変数 a の設定が間違っています。"}},
        {"bad_duplicate.txt", {"変数名が重複してます。 : 8 行目", "[内容] : }"}},
        {"bad_keyword.txt", {"bogus: 予期しないパラメータを検出しました。"}},
        {"bad_eof.txt", {"予期しないEOFを検出しました。中止します。"}},
        {"bad_long_name.txt",
         {"    !! 変数 abcdefghijklmnopqrstuvwxyz_12345 の名前は 31 バイト以内にしてください。",
          "変数定義ファイル文法エラー : 4 行目"}},
        {"missing.txt", {"    ! var definition file " + fixture("missing.txt") + " not opened"}},
    };
    // Every case starts from empty templates and a cleared log and notes the live allocations, so
    // leaks are counted per fixture; every fixture must make the reader answer -1.
    for (const reader_error &c : cases) {
        SCOPED_TRACE(c.file);
        term_def_var_info();
        init_var_hash_tab();
        g().log.reset();
        const int64_t before = tvx_test::live_blocks();
        std::string file = fixture(c.file);
        EXPECT_EQ(read_var_def_file(file.c_str(), 0), -1);
        // missing.txt is never opened, so no start line is logged for it.
        if (strcmp(c.file, "missing.txt") != 0) {
            EXPECT_TRUE(g().log.contains("    Variable definition start (" + file + ")"));
        }
        for (const std::string &line : c.lines)
            EXPECT_TRUE(g().log.contains(line)) << line;
        EXPECT_EQ(tmpl("a"), nullptr) << "the failed definition is not registered";
        // These two fixtures have a valid "ok" before the faulty part; it stays registered after
        // the failure.
        if (strcmp(c.file, "bad_grammar.txt") == 0 || strcmp(c.file, "bad_long_name.txt") == 0) {
            EXPECT_NE(tmpl("ok"), nullptr) << "what came before the error stays";
        }
        // The duplicate fixture's first "dup" stays with its data type.
        if (strcmp(c.file, "bad_duplicate.txt") == 0) {
            ASSERT_NE(tmpl("dup"), nullptr);
            EXPECT_EQ(tmpl("dup")->dtype, DT_INT32);
        }
        // registered definitions are freed by term; nothing else is left over
        term_def_var_info();
        init_var_hash_tab();
        // Clearing the templates brings the allocation count back, so on failure the reader leaves
        // nothing outside the template tables.
        EXPECT_EQ(tvx_test::live_blocks(), before) << "blocks left behind";
    }
}

TEST_F(VarDefs, ClearingTheTemplatesFreesWhatTheyHold) {
    // Starts from an empty variable hash before counting, so the constants read by SetUp are not
    // in the baseline.
    init_var_hash_tab();
    const int64_t before = tvx_test::live_blocks();
    ASSERT_EQ(read_var_def_file("PCONST.TMP", 1), 0);
    load_vars();
    ASSERT_NE(tmpl("#s_i32"), nullptr);
    // Clearing the hash here frees every template read since the count, with no term call, as the
    // equal count below shows.
    init_var_hash_tab();
    EXPECT_EQ(tmpl("#s_i32"), nullptr);
    EXPECT_EQ(tvx_test::live_blocks(), before);
    // and the tables take a new set-up
    load_vars();
    EXPECT_NE(tmpl("#s_i32"), nullptr);
}

TEST_F(VarDefs, LargestArraySizeIsAccepted) {
    ASSERT_EQ(read_var_def_file(fixture("max_size.txt").c_str(), 0), 0);
    var_info *r = tmpl("a");
    ASSERT_NE(r, nullptr);
    // The largest count, VAR_ARRAY_MAX, is accepted, and its last element is allocated and zero.
    EXPECT_EQ(r->count, VAR_ARRAY_MAX);
    ASSERT_NE(r->value, nullptr);
    EXPECT_EQ(elem<int32_t>(r, VAR_ARRAY_MAX - 1), 0);
}

TEST(VarScope, FirstCharacterChoosesTheScope) {
    const struct {
        const char *name;
        uint32_t scope;
    } cases[] = {{"@local", VAR_SCOPE_LOCAL}, {"#system", VAR_SCOPE_SYSTEM},
                 {"global", 0},           {"_under", 0},
                 {"K_X", 0},              {"a@b", 0}};
    // Only the first character decides: '@' local, '#' system, anything else 0; an '@' later in
    // the name is ignored.
    for (const auto &c : cases) EXPECT_EQ(get_var_scope(c.name), c.scope) << c.name;
}

TEST_F(VarDefs, LookupsByScopeProgramUnitAndIndexSuffix) {
    make_project();
    // Look-ups ignore case: "G_I32" finds g_i32.
    int ix = src_prj_var_ix(0, 0, "G_I32");
    ASSERT_GE(ix, 0);
    EXPECT_EQ(src_prj_var_ix(0, 7, "g_i32[2]"), ix) << "index suffix cut, PU not used";
    EXPECT_EQ(src_prj_var_ix(0, 0, "\"g_i32\""), ix);
    EXPECT_EQ(get_var_info_ptr_by_x(0, 0, ix), get_var_info_ptr(0, 0, "g_i32"));
    // Any text after "[" is cut, even one that is not a number, and the size is the count, 5.
    EXPECT_EQ(get_var_size(0, 0, "g_i32[x+1]"), 5);
    EXPECT_EQ(API_get_var_data_type(0, 0, "g_d"), DT_DOUBLE);

    int lix = src_prj_var_ix(0, 3, "@L_I32");
    ASSERT_NE(lix, -1);
    EXPECT_EQ((uint32_t)lix & VAR_SCOPE_MASK, VAR_SCOPE_LOCAL);
    // PU 5 was never given a local table, so its locals can't be found.
    EXPECT_EQ(src_prj_var_ix(0, 5, "@l_i32"), -1) << "PU 5 has no table";
    EXPECT_NE(src_prj_var_ix(0, -1, "@l_i32"), -1) << "the project's template";
    // The first local's id is the scope bit alone, since its index is 0.
    EXPECT_EQ((uint32_t)src_prj_var_id(0, 3, "@l_i32"), VAR_SCOPE_LOCAL);
    int six = src_prj_var_ix(0, 0, "#S_LIST");
    EXPECT_EQ((uint32_t)six & VAR_SCOPE_MASK, VAR_SCOPE_SYSTEM);
    int dtype = -1;
    var_info *sys = get_var_info_ptr(0, 0, "#s_list");
    ASSERT_NE(sys, nullptr);
    // xvalue and xsize are set by hand so get_var_xaddr has a run-time area to answer with its
    // data type.
    sys->xvalue = k_calloc(8);
    sys->xsize = 8;
    EXPECT_EQ(get_var_xaddr(0, 0, six, &dtype), sys->xvalue);
    EXPECT_EQ(dtype, DT_STRLIST);

    EXPECT_EQ(src_prj_var_ix(0, 0, "no_such"), -1);
    EXPECT_EQ(src_prj_var_ix(0, 0, std::string(32, 'g').c_str()), -1);
    // Pointer values as small as 5 or 200 are answered with -1 or null.
    EXPECT_EQ(src_prj_var_ix(0, 0, (const char *)5), -1);
    EXPECT_EQ(get_var_info_ptr(0, 0, (const char *)200), nullptr);
    EXPECT_EQ(get_var_size(0, 0, "no_such"), -1);
    EXPECT_EQ(API_get_var_data_ptr(9, 0, "g_i32"), nullptr) << "no project";
    EXPECT_EQ(src_prj_var_ix(9, 0, "#s_i32"), -1) << "no project";

    // each PU owns its copy
    int32_t *pu3 = (int32_t *)API_get_var_data_ptr(0, 3, "@l_i32");
    int32_t *pu0 = (int32_t *)API_get_var_data_ptr(0, 0, "@l_i32");
    ASSERT_TRUE(pu3 && pu0);
    EXPECT_NE(pu3, pu0);
    pu3[0] = 99;
    // 7 is the template's first element; writing PU 3's copy changes neither PU 0 nor the
    // template.
    EXPECT_EQ(pu0[0], 7);
    EXPECT_EQ(elem<int32_t>(tmpl("@l_i32"), 0), 7);
}

TEST_F(VarDefs, ReRegisteringResizesAndKeepsTheOldElements) {
    make_project();
    // The "[3]" suffix is cut from the name; the count argument, 3, sets the size.
    ASSERT_EQ(make_prj_a_var(0, 0, DT_INT32, prop("P_INT32"), "arr[3]", 3, "a", 0), 0);
    int32_t *v = (int32_t *)API_get_var_data_ptr(0, 0, "arr");
    v[0] = 10, v[1] = 11, v[2] = 12;
    // Quotes and case are ignored, and re-registering with the same count keeps the same area.
    EXPECT_EQ(make_prj_a_var(0, 0, DT_INT32, 0, "\"ARR\"", 3, "a", 0), 0);
    EXPECT_EQ(API_get_var_data_ptr(0, 0, "arr"), v) << "same count: untouched";
    // Growing from 3 to 6 keeps 10, 11 and 12 and fills the new elements with zeros; shrinking to
    // 2 below keeps the first two.
    ASSERT_EQ(make_prj_a_var(0, 0, DT_INT32, 0, "arr", 6, "a", 0), 0);
    var_info *r = get_var_info_ptr(0, 0, "arr");
    EXPECT_EQ(r->count, 6);
    const int32_t want[] = {10, 11, 12, 0, 0, 0};
    for (int i = 0; i < 6; i++) EXPECT_EQ(elem<int32_t>(r, i), want[i]);
    ASSERT_EQ(make_prj_a_var(0, 0, DT_INT32, 0, "arr", 2, "a", 0), 0);
    EXPECT_EQ(r->count, 2);
    EXPECT_EQ(elem<int32_t>(r, 1), 11);

    ASSERT_EQ(make_prj_a_var(0, 0, DT_STRING, 0, "@txt", 10, "t", 0), 0);
    r = get_var_info_ptr(0, 0, "@txt");
    ASSERT_NE(r, nullptr);
    strcpy((char *)r->value, "abcdefghi");
    // Shrinking a string to 4 bytes keeps 3 characters and their terminator: "abcdefghi" becomes
    // "abc".
    ASSERT_EQ(make_prj_a_var(0, 0, DT_STRING, 0, "@txt", 4, "t", 1), 0);
    EXPECT_STREQ((const char *)r->value, "abc");
    EXPECT_EQ(r->attr, 1) << "attr set when it was 0";
    // Growing again keeps "abc" and zeroes every byte after it, which the loop checks.
    ASSERT_EQ(make_prj_a_var(0, 0, DT_STRING, 0, "@txt", 20, "t", 0), 0);
    EXPECT_STREQ((const char *)r->value, "abc");
    for (int i = 3; i < 20; i++) ASSERT_EQ(((char *)r->value)[i], 0) << i;

    // string lists: the texts of dropped elements are freed
    ASSERT_EQ(make_prj_a_var(0, 0, DT_STRLIST, 0, "lst", 3, "l", 0), 0);
    r = get_var_info_ptr(0, 0, "lst");
    // Each element receives its own allocated text.
    for (int i = 0; i < 3; i++) make_data_value(DT_STRLIST, "text", r->value, i);
    const int64_t live0 = tvx_test::live_blocks();
    ASSERT_EQ(make_prj_a_var(0, 0, DT_STRLIST, 0, "lst", 1, "l", 0), 0);
    // Shrinking to 1 frees two texts and swaps the area for a new one, so the net change is minus
    // 2.
    EXPECT_EQ(live0 - tvx_test::live_blocks(), 2) << "two texts gone, area replaced";
    EXPECT_EQ(list_text(r, 0), "\"text\"");
    ASSERT_EQ(make_prj_a_var(0, 0, DT_STRLIST, 0, "lst", 2, "l", 0), 0);
    // An element added by growing has no text yet.
    EXPECT_EQ(list_text(r, 1), "<null>");

    // Registering under a constant's name answers 0 but leaves its size of 1 as it was.
    EXPECT_EQ(make_prj_a_var(0, 0, DT_INT32, 0, "K_ONE", 4, "c", 0), 0);
    EXPECT_EQ(get_var_size(0, 0, "K_ONE"), 1) << "constants are left alone";
    EXPECT_EQ(make_prj_a_var(0, 9, DT_INT32, 0, "@x", 1, "x", 0), -1) << "PU without a table";
    EXPECT_EQ(make_prj_a_var(5, 0, DT_INT32, 0, "x", 1, "x", 0), -1) << "no project";
}

TEST_F(VarDefs, TemplateRegistrationGrowsButNeverShrinks) {
    load_vars();
    // Quotes are stripped from the template's name, and its attr is 1.
    ASSERT_EQ(make_def_a_var(DT_INT16, prop("P_INT16"), "\"dv\"", 2, "d"), 0);
    var_info *r = tmpl("dv");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->attr, 1);
    ((int16_t *)r->value)[1] = 77;
    // A smaller count leaves the template at 2 elements; growing to 8 keeps element 1's 77 and
    // zeroes elements 2 to 7.
    ASSERT_EQ(make_def_a_var(DT_INT16, 0, "DV", 1, "d"), 0);
    EXPECT_EQ(r->count, 2);
    ASSERT_EQ(make_def_a_var(DT_INT16, 0, "dv", 8, "d"), 0);
    EXPECT_EQ(r->count, 8);
    EXPECT_EQ(elem<int16_t>(r, 1), 77);
    EXPECT_EQ(elem<int16_t>(r, 7), 0);
    ASSERT_EQ(make_def_a_var(DT_STRING, 0, "@ds", 1, "s"), 0);
    // A string template gets DT_TEXT_AREA bytes whatever count is asked for.
    EXPECT_EQ(tmpl("@ds")->count, DT_TEXT_AREA);
    // "k_one" matches the constant K_ONE regardless of case, the call still answers 0, and nothing
    // changes.
    EXPECT_EQ(make_def_a_var(DT_INT32, 0, "k_one", 5, "c"), 0);
    EXPECT_EQ(tmpl("K_ONE")->count, 1) << "a constant's name is skipped";

    // run-time and value areas on request
    ASSERT_NE(API_allocate_prj_blk(0), nullptr);
    API_copy_prj_var(0);
    void *old = API_get_var_data_ptr(0, 0, "g_i16");
    // Asking for fewer elements returns the old area unchanged.
    EXPECT_EQ(realloc_var_area(0, 0, "g_i16", DT_INT16, 2), old) << "never shrinks";
    // Grows the project copy's area: the old elements -300 and 300 stay and the new ones are zero,
    // while the variable's count stays 2.
    int16_t *grown = (int16_t *)realloc_var_area(0, 0, "g_i16", DT_INT16, 6);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(grown[0], -300);
    EXPECT_EQ(grown[1], 300);
    EXPECT_EQ(grown[5], 0);
    EXPECT_EQ(get_var_size(0, 0, "g_i16"), 2) << "count unchanged";
    // The run-time area is grown the same way: old bytes kept, new ones zero, xsize updated to the
    // new byte size.
    char *x = (char *)realloc_var_xarea(0, 0, "g_i16", 0, 4);
    ASSERT_NE(x, nullptr);
    memcpy(x, "abcd", 4);
    x = (char *)realloc_var_xarea(0, 0, "g_i16", 0, 8);
    EXPECT_EQ(std::string(x, 8), std::string("abcd\0\0\0\0", 8));
    EXPECT_EQ(get_var_info_ptr(0, 0, "g_i16")->xsize, 8);
}

TEST_F(VarDefs, InvalidatedNameIsFreeForANewVariable) {
    make_project();
    ASSERT_NE(get_var_info_ptr(0, 0, "g_i32"), nullptr);
    int id = src_prj_var_id(0, 0, "g_i32");
    // The name is accepted in any case; the variable then can't be found and its id is no longer
    // listed.
    API_make_var_invalid(0, "G_I32");
    EXPECT_EQ(get_var_info_ptr(0, 0, "g_i32"), nullptr);
    char out[256];
    EXPECT_EQ(API_get_var_name(0, 0, 100, id, out, 0), -1) << "not listed";
    // The name is free again, so a variable of another data type can take it.
    ASSERT_EQ(make_prj_a_var(0, 0, DT_DOUBLE, prop("P_DOUBLE"), "g_i32", 1, "new", 1), 0);
    EXPECT_EQ(API_get_var_data_type(0, 0, "g_i32"), DT_DOUBLE);
    ASSERT_EQ(API_save_var_def_file(0, "inv.txt", "inv.prv"), 0);
    std::string text = read_all(path("inv.txt"));
    EXPECT_EQ(text.find("g_i32 = P_INT32"), std::string::npos) << "the invalid one is not saved";
    EXPECT_NE(text.find("g_i32 = P_DOUBLE"), std::string::npos);

    // delete: project and PU 0 variables, never system ones
    delete_a_var(0, "g_i32");
    EXPECT_EQ(get_var_info_ptr(0, 0, "g_i32"), nullptr);
    // Deleting a local removes PU 0's copy only; PU 3 keeps its own.
    delete_a_var(0, "@l_s");
    EXPECT_EQ(get_var_info_ptr(0, 0, "@l_s"), nullptr);
    EXPECT_NE(get_var_info_ptr(0, 3, "@l_s"), nullptr) << "other PUs keep theirs";
    // System variables are left in place.
    delete_a_var(0, "#s_i32");
    EXPECT_NE(get_var_info_ptr(0, 0, "#s_i32"), nullptr);
    // The deleted local's name can be registered again.
    ASSERT_EQ(make_prj_a_var(0, 0, DT_INT8, 0, "@l_s", 1, "again", 1), 0);
}

// Names that share their first seven bytes all start their search at one
// slot. Through registrations, deletions, invalidations and a fresh copy
// of the table, a look-up answers the slot that walking the probe
// sequence finds, invalidated names (first byte "%") included.
TEST_F(VarDefs, LookupsAnswerAsTheProbeSequenceThroughChanges) {
    make_project();
    // All 700 names share the 7-byte prefix "chain_v" and differ only after it.
    const int n = 700;
    std::vector<std::string> names;
    for (int i = 0; i < n; i++)
        names.push_back("chain_v" + std::to_string(i));
    auto check = [&](const char *stage, int expect_found) {
        SCOPED_TRACE(stage);
        int found = 0;
        for (const std::string &name : names) {
            // The invalidated spelling replaces the first byte with "%"; the upper-case spelling
            // checks that look-ups ignore case.
            std::string invalid = "%HAIN_V" + name.substr(7);
            for (const std::string &spelling : {name, "CHAIN_V" + name.substr(7), invalid}) {
                // src_hash walks the project's hash table directly; the look-up must give the same
                // answer for every spelling, and only hits on the original spelling are counted.
                int walked = src_hash(spelling.c_str(), PRJ_NAME_WIDTH, prj_tab[0]->var_hash_tab,
                                      PRJ_VAR_MAX);
                ASSERT_EQ(src_prj_var_ix(0, 0, spelling.c_str()), walked) << spelling;
                found += walked >= 0 && spelling == name;
            }
        }
        EXPECT_EQ(found, expect_found);
    };
    auto reg = [&](int i) {
        ASSERT_EQ(make_prj_a_var(0, 0, DT_INT32, prop("P_INT32"), names[i].c_str(), 1, "c", 1), 0)
            << names[i];
    };
    check("none yet", 0);
    for (int i = 0; i < n; i++)
        reg(i);
    check("registered", n);
    for (int i = 0; i < n; i += 3)
        delete_a_var(0, names[i].c_str());
    // Every third index from 0 is deleted: 0, 3, ..., 699, which is 234 = (700+2)/3, leaving 466.
    check("every third deleted", n - (n + 2) / 3);
    for (int i = 1; i < n; i += 5)
        API_make_var_invalid(0, names[i].c_str());
    // Of the 140 indices 1, 6, ..., 696, the 47 divisible by 3 were already deleted, so 93 names
    // are newly hidden and 466 - 93 = 373 stay found.
    int invalidated = 0;
    for (int i = 1; i < n; i += 5)
        invalidated += i % 3 != 0;
    check("some invalidated", n - (n + 2) / 3 - invalidated);
    for (int i = 0; i < n; i += 3)
        reg(i);
    // Registering the deleted ones again brings 234 back, while the 93 invalidated names stay
    // hidden: 700 - 93 = 607.
    check("deleted ones again", n - invalidated);
    // Copying the globals again replaces the project's table with the templates, which hold none
    // of these names, so nothing is found.
    API_copy_prj_var(0);
    check("table copied afresh", 0);
    // Every second index from 699 down to 1 is registered: 350 names.
    for (int i = n - 1; i >= 0; i -= 2)
        reg(i);
    check("registered again", n / 2);
}

TEST_F(VarDefs, EditorViewOfAVariable) {
    make_project();
    // Filled with 'z' so the checks can show that API_get_var_info clears the whole record before
    // writing its fields.
    std::vector<char> view(VAR_VIEW_SIZE, 'z');
    const struct {
        const char *name;
        const char *prop, *dtype, *count, *value;
    } cases[] = {
        {"g_s", "P_STRING", "STRING", "14", "\"hello world\""},
        {"g_empty", "P_STRING", "STRING", "3", "\"\""},
        {"g_list", "P_STRLIST", "STRLIST", "3", "\"a b\",\"\",\"c,d\""},
        {"g_i32", "P_INT32", "INT32", "5", "1,2,16"},
        {"g_d", "P_DOUBLE", "DOUBLE", "2", "2.500000"},
        {"g_u64", "P_UINT64", "UINT64", "1", "0x0000000000000010"},
        {"g_none", "P_INT32", "INT32", "0", ""},
        {"@l_i32", "P_INT32", "INT32", "2", "7,8"},
        {"#s_i32", "P_INT32", "INT32", "1", "42"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // PU 3 is asked for, so "@l_i32" shows PU 3's copy, 7,8.
        ASSERT_EQ(API_get_var_info(0, 3, c.name, view.data()), 0);
        EXPECT_STREQ(view.data() + VAR_VIEW_NAME, c.name);
        EXPECT_STREQ(view.data() + VAR_VIEW_PROP, c.prop);
        EXPECT_STREQ(view.data() + VAR_VIEW_DTYPE, c.dtype);
        EXPECT_STREQ(view.data() + VAR_VIEW_COUNT, c.count);
        EXPECT_STREQ(view.data() + VAR_VIEW_VALUE, c.value);
    }
    // Caption of the last case, #s_i32.
    EXPECT_STREQ(view.data() + VAR_VIEW_CAPTION, "system int");
    EXPECT_EQ(view[VAR_VIEW_SIZE - 1], 0) << "the whole record is cleared";
    // An unknown name answers -1 and leaves the name field empty.
    EXPECT_EQ(API_get_var_info(0, 0, "nothing", view.data()), -1);
    EXPECT_EQ(view[VAR_VIEW_NAME], 0);
    EXPECT_EQ(API_get_var_info(0, 0, (const char *)7, view.data()), -1);

    // a long array stops before the text would pass its limit
    ASSERT_EQ(make_prj_a_var(0, 0, DT_INT32, 0, "big", VAR_ARRAY_MAX, "big", 1), 0);
    int32_t *v = (int32_t *)API_get_var_data_ptr(0, 0, "big");
    // Each value takes 7 digits plus a comma, 8 bytes, so the VAR_ARRAY_MAX elements are far more
    // than the value field can hold.
    for (int i = 0; i < VAR_ARRAY_MAX; i++) v[i] = 1000000 + i;
    ASSERT_EQ(API_get_var_info(0, 0, "big", view.data()), 0);
    size_t len = strlen(view.data() + VAR_VIEW_VALUE);
    // The text stops at 65534 bytes or less but within 8 of that limit, where one more element
    // would have passed it, and it never ends with a comma.
    EXPECT_LE(len, 65534u);
    EXPECT_GT(len, 65534u - 8) << "filled up to the limit";
    EXPECT_EQ(view.data()[VAR_VIEW_VALUE + len - 1] != ',', true);
}

TEST_F(VarDefs, KatakanaNamesAreNotCutAtTheSecondByteOfALongVowel) {
    make_project();
    // "ー" is 0x81 0x5B: its second byte reads as '['.
    ASSERT_EQ(make_prj_a_var(0, 0, DT_INT32, prop("P_INT32"), "データ", 1, "data", 1), 0);
    ASSERT_EQ(make_prj_a_var(0, 0, DT_INT32, prop("P_INT32"), "デーモン", 1, "daemon", 1), 0);
    var_info *a = get_var_info_ptr(0, 0, "データ");
    var_info *b = get_var_info_ptr(0, 0, "デーモン");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_STREQ(a->name, "データ");
    EXPECT_EQ(get_var_info_ptr(0, 0, "データ[3]"), a) << "a real index is still cut";
    EXPECT_EQ(get_var_info_ptr(0, 0, "\"デーモン\""), b);
}

TEST_F(VarDefs, LongTextIsCutBetweenCharacters) {
    make_project();
    // 65532 bytes fit between the quotes; a two-byte character straddles that.
    const int lead_at = 65531;
    ASSERT_EQ(make_prj_a_var(0, 0, DT_STRING, 0, "long", 70000, "long", 1), 0);
    char *v = (char *)API_get_var_data_ptr(0, 0, "long");
    memset(v, 'a', lead_at);
    // The characters stop before byte 69990 of the 70000, so the text ends with zeros.
    for (int i = lead_at; i + 1 < 69990; i += 2) memcpy(v + i, "表", 2);
    std::vector<char> view(VAR_VIEW_SIZE);
    ASSERT_EQ(API_get_var_info(0, 0, "long", view.data()), 0);
    std::string value = view.data() + VAR_VIEW_VALUE;
    ASSERT_EQ(value.size(), (size_t)lead_at + 2);
    EXPECT_EQ(value.front(), '"');
    EXPECT_EQ(value.back(), '"');
    EXPECT_EQ(value[value.size() - 2], 'a') << "no half character before the quote";
}

TEST_F(VarDefs, SavedLongArrayStaysReadable) {
    make_project();
    ASSERT_EQ(make_prj_a_var(0, 0, DT_INT32, prop("P_INT32"), "big", 4000, "big", 1), 0);
    int32_t *v = (int32_t *)API_get_var_data_ptr(0, 0, "big");
    // 4000 elements of 8 bytes each make a value text of about 32000 bytes that must be read back
    // whole.
    for (int i = 0; i < 4000; i++) v[i] = 1000000 + i;
    ASSERT_EQ(API_save_var_def_file(0, "big.txt", "big.prv"), 0);
    term_def_var_info();
    init_var_hash_tab();
    g().log.reset();
    ASSERT_EQ(read_var_def_file("big.txt", 0), 0);
    var_info *r = tmpl("big");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->count, 4000);
    EXPECT_EQ(elem<int32_t>(r, 0), 1000000);
    EXPECT_EQ(elem<int32_t>(r, 2000), 1002000);
}

TEST_F(VarDefs, PickerListingFilters) {
    make_project();
    // Two extra names: "m_item" with attr 0 and the bare "m_" with attr 1, for the rows that check
    // the listing of these.
    ASSERT_EQ(make_prj_a_var(0, 0, DT_UINT16, 0, "m_item", 1, "item", 0), 0);
    ASSERT_EQ(make_prj_a_var(0, 0, DT_UINT16, 0, "m_", 1, "bare", 1), 0);
    const struct {
        const char *name;
        int pu, filter, mode;
        bool item_range;
        bool listed;
    } cases[] = {
        {"g_i8", 0, 0, 0, false, true},     {"g_u8", 0, 0x80, 0, false, true},
        {"g_i16", 0, 0, 0, false, false},   {"g_i16", 0, 1, 0, false, true},
        {"g_u32", 0, 2, 0, false, true},    {"g_i64", 0, 3, 0, false, true},
        {"g_f", 0, 4, 0, false, true},      {"g_d", 0, 5, 0, false, true},
        {"g_u64", 0, 6, 0, false, true},    {"g_f", 0, 6, 0, false, false},
        {"g_d", 0, 7, 0, false, true},      {"g_s", 0, 8, 0, false, true},
        {"g_list", 0, 10, 0, false, true},  {"g_t", 0, 8, 0, false, true},
        {"g_s", 0, 9, 0, false, false},     {"g_b", 0, 11, 0, false, true},
        {"g_s", 0, 11, 0, false, false},    {"g_list", 0, 12, 0, false, true},
        {"g_i32", 0, 12, 0, false, false},  {"g_char", 0, 100, 0, false, true},
        {"@l_s", 3, 8, 0, false, true},     {"#s_list", 0, 12, 0, false, true},
        {"m_item", 0, 100, 0, false, false}, {"m_item", 0, 100, 0, true, true},
        {"m_item", 0, 100, 1, true, false}, {"m_", 0, 100, 1, false, true},
        {"g_i8", 0, 100, 0, true, false},
    };
    // Each row gives name, PU, filter, mode, whether the id gets bit 0x20000000, and whether it is
    // listed; a listed name answers 0 with the name in out, otherwise -1 and out is cleared from
    // "junk" to "".
    for (const auto &c : cases) {
        int id = src_prj_var_id(0, c.pu, c.name);
        ASSERT_NE(id, -1) << c.name;
        if (c.item_range)
            id |= 0x20000000;
        char out[256] = "junk";
        int r = API_get_var_name(0, c.pu, c.filter, id, out, c.mode);
        EXPECT_EQ(r, c.listed ? 0 : -1) << c.name << " filter " << c.filter;
        EXPECT_STREQ(out, c.listed ? c.name : "") << c.name;
    }
    char out[256];
    // Id 5000 is not in use.
    EXPECT_EQ(API_get_var_name(0, 0, 100, 5000, out, 0), -1) << "free id";
}

TEST_F(VarDefs, VariablesFromTheEditor) {
    make_project();
    // Five values for a count of 4: only the first four are stored, and the property comes from
    // the data type, P_INT16.
    ASSERT_EQ(API_make_new_var(0, "nv", DT_INT16, 4, "1,2,3,4,5", "numbers"), 0);
    var_info *r = get_var_info_ptr(0, 0, "nv");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->prop_id, prop("P_INT16"));
    EXPECT_EQ(r->attr, 1);
    for (int i = 0; i < 4; i++) EXPECT_EQ(elem<int16_t>(r, i), i + 1);

    // An "@" name goes into PU 0's table; the unquoted item c is stored with quotes, like "a b".
    ASSERT_EQ(API_make_new_var(0, "@nl", DT_STRLIST, 2, "\"a b\",c", "list"), 0);
    r = get_var_info_ptr(0, 0, "@nl");
    ASSERT_NE(r, nullptr) << "PU 0's table";
    EXPECT_EQ(list_text(r, 0), "\"a b\"");
    EXPECT_EQ(list_text(r, 1), "\"c\"");

    // The quotes are stripped and the count grows past the 3 asked for to hold the 11 characters
    // and their terminator.
    ASSERT_EQ(API_make_new_var(0, "#ns", DT_STRING, 3, "\"quoted text\"", "text"), 0);
    r = get_var_info_ptr(0, 0, "#ns");
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ((const char *)r->value, "quoted text");
    EXPECT_GE(r->count, 12) << "the count covers the text";
    EXPECT_EQ(r->prop_id, prop("P_STRING"));

    // the editor's local variables are what gets saved
    ASSERT_EQ(API_save_var_def_file(0, "ed.txt", "ed.prv"), 0);
    std::string text = read_all(path("ed.txt"));
    EXPECT_NE(text.find("@nl = P_STRLIST{"), std::string::npos);
    EXPECT_NE(text.find("#ns = P_STRING{"), std::string::npos);
    EXPECT_NE(text.find("        value:      \"quoted text\"\r\n"), std::string::npos);
}

TEST_F(VarDefs, SaveKeepsTheBackup) {
    make_project();
    write_all(path("v.txt"), "old\r\n");
    write_all(path("v.prv"), "older\r\n");
    // The save moves the existing v.txt to v.prv, replacing the older backup, and writes the new
    // file.
    ASSERT_EQ(API_save_var_def_file(0, "v.txt", "v.prv"), 0);
    EXPECT_EQ(read_all(path("v.prv")), "old\r\n");
    EXPECT_NE(read_all(path("v.txt")).find("g_char = P_CHAR{"), std::string::npos);

    // A folder that does not exist and a project that is not allocated both answer -1, and v.txt
    // stays in place.
    EXPECT_EQ(API_save_var_def_file(0, "no/such/dir/v.txt", "v2.prv"), -1);
    EXPECT_EQ(API_save_var_def_file(7, "w.txt", "w.prv"), -1) << "no project";
    EXPECT_NE(access(path("v.txt").c_str(), F_OK), -1);
}

// A save that runs out of room part-way, twice in a row (the second try
// must not take the backup for the first one's leftovers), leaves the file
// and its backup as they were; the next save that fits goes through.
TEST_F(VarDefs, SavesThatRunOutOfRoomKeepTheFileAndItsBackup) {
    make_project();
    // A full save first, so its size is known; over 400 bytes means a 300-byte limit cuts it
    // part-way.
    ASSERT_EQ(API_save_var_def_file(0, "v.txt", "v.prv"), 0);
    const std::string whole = read_all(path("v.txt"));
    ASSERT_GT(whole.size(), 400u);
    // The extra line tells the kept file apart from anything a new save writes.
    write_all(path("v.txt"), whole + "// kept\r\n");
    write_all(path("v.prv"), "older\r\n");
    for (int attempt = 0; attempt < 2; attempt++) {
        int r;
        {
            // The limit holds only inside this block, so the checks and the next attempt run
            // without it.
            FileSizeLimit full(300);
            r = API_save_var_def_file(0, "v.txt", "v.prv");
        }
        EXPECT_EQ(r, -1) << "attempt " << attempt;
        EXPECT_EQ(read_all(path("v.txt")), whole + "// kept\r\n") << "attempt " << attempt;
        EXPECT_EQ(read_all(path("v.prv")), "older\r\n") << "attempt " << attempt;
        // No temporary file named after v.txt with ".$$$" is left behind.
        EXPECT_EQ(access(path("v.txt.$$$").c_str(), F_OK), -1) << "attempt " << attempt;
    }
    ASSERT_EQ(API_save_var_def_file(0, "v.txt", "v.prv"), 0);
    EXPECT_EQ(read_all(path("v.txt")), whole);
    // The save that fits moves the kept file to the backup name and writes the whole file again.
    EXPECT_EQ(read_all(path("v.prv")), whole + "// kept\r\n");
}

TEST_F(VarDefs, SystemVariablesBackUpAndRestore) {
    load_vars();
    // Taken right after the templates are read, so #s_i32 is 42 in the backup.
    API_backup_var_info();
    ASSERT_NE(API_allocate_prj_blk(1), nullptr);
    var_info *r = get_var_info_ptr(1, 0, "#s_i32");
    ASSERT_NE(r, nullptr);
    ((int32_t *)r->value)[0] = 99;
    ASSERT_EQ(make_prj_a_var(1, 0, DT_INT32, 0, "#extra", 1, "x", 1), 0);
    // Restoring undoes both the changed value and the added system variable for project 1.
    API_restore_var_info();
    EXPECT_EQ(get_var_info_ptr(1, 0, "#extra"), nullptr);
    r = get_var_info_ptr(1, 0, "#s_i32");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(elem<int32_t>(r, 0), 42);
    EXPECT_EQ(list_text(get_var_info_ptr(1, 0, "#s_list"), 0), "\"x\"");
}

TEST_F(VarDefs, RunTimeStringList) {
    make_project();
    var_info *r = get_var_info_ptr(0, 0, "g_list");
    ASSERT_NE(r, nullptr);
    char a[] = "\"tab\\there\"", b[] = "", c[] = "plain";
    char *items[] = {a, b, c};
    // The quotes are stripped and the "\t" escape becomes a tab; an empty text leaves its slot
    // null, and xsize is the slot count times sizeof(strlist_elem).
    API_xcopy_strlist_var(r, items, 3);
    ASSERT_NE(r->xvalue, nullptr);
    EXPECT_EQ(r->xsize, 3 * (int)sizeof(strlist_elem));
    strlist_elem *e = (strlist_elem *)r->xvalue;
    EXPECT_STREQ(e[0].text, "tab\there");
    EXPECT_EQ(e[1].text, nullptr);
    EXPECT_STREQ(e[2].text, "plain");
    API_xcopy_strlist_var(r, items, 1);  // the old area is replaced
    EXPECT_EQ(r->xsize, (int)sizeof(strlist_elem));
    // Freeing also sets the pointer passed in to null.
    API_free_strlist_var(&r->xvalue, 1);
    EXPECT_EQ(r->xvalue, nullptr);
}

}  // namespace

namespace {

TEST_F(VarDefs, FullProjectTableIsReported) {
    ASSERT_NE(API_allocate_prj_blk(4), nullptr);
    // Fills project 4's table to PRJ_VAR_MAX names; project 4 has no copied globals, so the ids
    // run from 0 in order of registration.
    for (int i = 0; i < PRJ_VAR_MAX; i++) {
        std::string n = "v" + std::to_string(i);
        ASSERT_EQ(make_prj_a_var(4, 0, DT_INT8, 0, n.c_str(), 1, "v", 1), 0) << i;
    }
    // With no free id left, asking for one, registering and the editor's maker all answer -1, and
    // the maker logs a line for the refused name.
    EXPECT_EQ(get_prj_new_var_id(4, 0, "more"), -1);
    EXPECT_EQ(make_prj_a_var(4, 0, DT_INT8, 0, "more", 1, "v", 1), -1);
    EXPECT_TRUE(g().log.contains("変数 more は登録できませんでした。"));
    EXPECT_EQ(API_make_new_var(4, "more2", DT_INT32, 1, "1", "v"), -1);
    EXPECT_EQ(get_var_size(4, 0, "v16383"), 1);
    // The last name is found in upper case and holds id 16383.
    EXPECT_EQ(src_prj_var_id(4, 0, "V16383"), 16383);
}

// A name of 32 bytes or more (quotes and a project variable's index suffix
// not counted) could never be found: every maker refuses it with one line.
TEST_F(VarDefs, NamesOf32BytesOrMoreAreRefused) {
    ASSERT_NE(API_allocate_prj_blk(4), nullptr);
    API_copy_local_var(4, 0);
    const std::string h32(32, 'h'), l32 = "@" + std::string(31, 'l');
    // A bare record with a data type and id 5, for the two hash inserts that take a record
    // directly.
    var_info rec = {};
    rec.dtype = DT_INT32;
    rec.id = 5;
    // Each maker gets a name whose quotes or index suffix take it past nothing, and the log shows
    // the name without them.
    struct maker {
        const char *what;
        std::string name, shown;
        std::function<int(const char *)> make;
    } makers[] = {
        {"template", "\"" + h32 + "\"", h32, [](const char *n) { return make_def_a_var(DT_INT32, 0, n, 1, "c"); }},
        {"project", h32 + "[2]", h32, [](const char *n) { return make_prj_a_var(4, 0, DT_INT32, 0, n, 1, "c", 1); }},
        {"PU-local", l32, l32, [](const char *n) { return make_prj_a_var(4, 0, DT_INT32, 0, n, 1, "c", 1); }},
        {"editor", h32, h32, [](const char *n) { return API_make_new_var(4, n, DT_INT32, 1, "1", "c"); }},
        {"insert", h32, h32, [&](const char *n) { return reg_prj_var_hash(4, 0, n, &rec); }},
        {"template insert", h32, h32, [&](const char *n) { return reg_def_var_hash(n, &rec); }},
    };
    for (const maker &m : makers) {
        SCOPED_TRACE(m.what);
        g().log.reset();
        // Every maker answers -1 and logs the same length message.
        EXPECT_EQ(m.make(m.name.c_str()), -1);
        EXPECT_TRUE(g().log.contains("    !! 変数 " + m.shown + " の名前は 31 バイト以内にしてください。"));
    }
    const std::string n31(31, 'g');
    EXPECT_EQ(make_prj_a_var(4, 0, DT_INT32, 0, n31.c_str(), 1, "c", 1), 0);
    EXPECT_GE(src_prj_var_id(4, 0, n31.c_str()), 0);
    // The next new id is 1: none of the refused names took an id, only the 31-byte one took id 0.
    EXPECT_EQ(get_prj_new_var_id(4, 0, "x"), 1) << "only the 31-byte name took an id";
}

}  // namespace
