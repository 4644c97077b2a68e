// Calculator: the parser's postfix lists, the operator and function
// semantics in both evaluators, operand loading and conversion, string
// expressions, and a differential run of both evaluators over generated
// expressions.
#include "exec_int.h"
#include "tvx_harness.h"

#include <math.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

namespace {

using tvx_test::gui_test;

// Every test uses this one project slot: SetUp allocates it and TearDown frees it.
const int kPrj = 0;

// A project with variables of every numeric type, arrays, a PU-local and a
// text variable, their run-time areas filled as preparation would.
class calc_test : public gui_test {
protected:
    // Order matters: the variable hash table is initialised before the project is allocated, and
    // local variables are copied for PU 0 and PU 1 before "@l" is defined in each of them.
    void SetUp() override {
        gui_test::SetUp();
        init_var_hash_tab();
        ASSERT_NE(API_allocate_prj_blk(kPrj), nullptr);
        API_copy_local_var(kPrj, 0);
        API_copy_local_var(kPrj, 1);
        num("i8", DT_INT8, {-5});
        num("u8", DT_UINT8, {200});
        num("i16", DT_INT16, {-300});
        num("u16", DT_UINT16, {60000});
        num("i32", DT_INT32, {-70000});
        // 4000000000 lies above INT32_MAX, so any path that narrowed a UINT32 through a signed
        // 32-bit value would show here.
        num("u32", DT_UINT32, {4000000000.0});
        num("i64", DT_INT64, {-5000000000.0});
        num("f", DT_FLOAT, {1.5});
        num("d", DT_DOUBLE, {2.25});
        num("b", DT_BOOLEAN, {1});
        num("c", DT_CHAR, {'A'});
        num("a", DT_INT32, {1, 2, 3, 0});
        num("da", DT_DOUBLE, {0.5, -1.5, 3});
        num("ua", DT_UINT8, {0, 1, 255});
        // imin holds INT32 minimum and m1 holds -1. Together they drive "imin % m1", whose
        // quotient would not fit in 32 bits.
        num("imin", DT_INT32, {-2147483648.0});
        num("m1", DT_INT32, {-1});
        // "@l" is defined once per PU with different values, 7 in PU 0 and 9 in PU 1, so a test
        // can tell whose view an evaluation read.
        num("@l", DT_INT32, {7}, 0);
        num("@l", DT_INT32, {9}, 1);
        // u64 is written with memcpy rather than num. 0xF000000000000001 needs more than a
        // double's 53 mantissa bits, so it could not pass through store_number's double exactly.
        var_info *u = add("u64", DT_UINT64, 1, 0);
        uint64_t big = 0xF000000000000001ull;
        memcpy(u->xvalue, &big, 8);
        var_info *s = add("s", DT_STRING, 16, 0);
        strcpy((char *)s->xvalue, "X");
        var_info *t = add("t", DT_STRING, 16, 0);
        strcpy((char *)t->xvalue, "cd");
        // Only element 0 of sl gets a text ("p"). Element 1 stays zeroed from k_calloc, and the
        // string test expects it to join as nothing.
        var_info *sl = add("sl", DT_STRLIST, 2, 0);
        strlist_elem *e = (strlist_elem *)sl->xvalue;
        e[0].text = (char *)k_calloc(4);
        strcpy(e[0].text, "p");
        e[0].size = 4;
    }
    // Calculator contexts for PUs 0 to 3 are freed before the project itself.
    void TearDown() override {
        for (int pu = 0; pu < 4; pu++)
            free_calc_ctx(kPrj, pu);
        API_free_project(kPrj);
        gui_test::TearDown();
    }

    // Creates the variable and then allocates its value area here. xsize is count times the
    // element length: 1 byte per string element, one strlist_elem per string-list element, else
    // the type's length. For example, "a" with four INT32s gets 16 bytes.
    var_info *add(const char *name, int dtype, int count, int pu) {
        EXPECT_EQ(make_prj_a_var(kPrj, pu, dtype, 0, name, count, "", 1), 0) << name;
        var_info *r = get_var_info_ptr(kPrj, pu, name);
        int len = dtype == DT_STRING ? 1 : dtype == DT_STRLIST ? (int)sizeof(strlist_elem) : get_dt_length(dtype);
        r->xsize = count * len;
        r->xvalue = k_calloc(r->xsize);
        return r;
    }
    // Each double is stored at offset i * len in the variable's own type. For example, -5 as INT8
    // becomes one byte.
    void num(const char *name, int dtype, std::vector<double> values, int pu = 0) {
        var_info *r = add(name, dtype, (int)values.size(), pu);
        int len = get_dt_length(dtype);
        for (size_t i = 0; i < values.size(); i++)
            store_number(dtype, (char *)r->xvalue + i * len, values[i]);
    }

    // Postfix list of a parse, tokens joined by blanks.
    std::string postfix(const char *text) {
        if (XAPI_calc_setup(kPrj, 0, 0, text) < 0)
            return "<error>";
        calc_ctx *c = get_ctx(kPrj, 0);
        std::string out;
        // The parsed list sits in a ring of CALC_SLOTS entries starting at head, so the index
        // wraps modulo the ring size.
        for (int k = 0; k < c->count; k++) {
            if (k)
                out += ' ';
            out += c->ring[(c->head + k) % CALC_SLOTS].text;
        }
        // The context is reset so the next parse starts from an empty list.
        reset_calc_ctx(kPrj, 0);
        return out;
    }

    struct outcome {
        int rc = -1;
        double v = 0;
    };
    // Parses to postfix and evaluates in the given PU. The result lands in an 8-byte buffer in
    // dtype, which fits the widest numeric type, and is read back as a double. rc is the first
    // failing step's code.
    outcome queue_eval(const char *text, int pu = 0, int dtype = DT_DOUBLE) {
        outcome o;
        unsigned char buf[8] = {};
        o.rc = XAPI_calc_setup(kPrj, pu, 0, text);
        if (o.rc == 0)
            o.rc = calc_eval_postfix(kPrj, pu, dtype, buf);
        if (o.rc == 0)
            load_number(dtype, buf, 0, &o.v);
        return o;
    }
    // Compiles with PU argument 0 and runs with the context of pu, as the PU-view test relies on.
    // free_cblk runs even when compiling failed and b is still null.
    outcome compiled_eval(const char *text, int pu = 0, int dtype = DT_DOUBLE) {
        outcome o;
        unsigned char buf[8] = {};
        cblk *b = nullptr;
        o.rc = do_hcacl_setup(kPrj, 0, text, &b);
        if (o.rc == 0)
            o.rc = do_hcalc_go(kPrj, pu, get_ctx(kPrj, pu), 0, dtype, b, buf);
        free_cblk(b);
        if (o.rc == 0)
            load_number(dtype, buf, 0, &o.v);
        return o;
    }
};

TEST_F(calc_test, parser_postfix_lists) {
    // The expected lists use the parser's own token forms. A leading sign becomes 0, the operand,
    // then the operator ("-5+3" gives "0 5 - 3 +"). A function wraps its argument between two
    // markers. An indexed name stays one token, and a quoted text is parsed as its content.
    // "x2e-1" and "1.2.3e-1" are not numbers, so their sign splits.
    struct {
        const char *text, *postfix;
    } cases[] = {
        {"a+b*c", "a b c * +"},
        {"a-b-c", "a b - c -"},
        {"2*(3+4)", "2 3 4 + *"},
        {"x == 1 || y == 2", "x 1 :2 y :1 2 :2"},
        {"-5+3", "0 5 - 3 +"},
        {"+5", "0 5 +"},
        {"a*(+5)", "a 0 5 + *"},
        {"SIN(x)", "?2 x $2"},
        {"sin(x)", "?2 x $2"},
        {"~x", "?A x $A"},
        {"sin(a+b)*2", "?2 a b + $2 2 *"},
        {"a[i+1] * 2", "a[i+1] 2 *"},
        {"a <= b", "a b :3"},
        {"a < b", "a b :6"},
        {"a >b", "a b :7"},
        {"\"1+2\"", "1 2 +"},
        {"a[a[i]+1] * 2", "a[a[i]+1] 2 *"},
        // An exponent's sign belongs to its number; other signs split.
        {"1.5e-1*2", "1.5e-1 2 *"},
        {"2E+3-1", "2E+3 1 -"},
        {"1e3 + 1.5e-1", "1e3 1.5e-1 +"},
        {"a-1", "a 1 -"},
        {"x2e-1", "x2e 1 -"},
        {"1.2.3e-1", "1.2.3e 1 -"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(postfix(c.text), c.postfix) << c.text;
}

TEST_F(calc_test, parser_refuses_what_it_cannot_take_whole) {
    // Each text is refused with the same generic log line. An empty text gets its own message.
    const char *wrong[] = {"(-5)", "(a+b", "a+b)", "2*-3", "1 2", "2 * sin(30)", "a / cos(0)",
                           "abs(-2.7)", "a = 1", "a <- 1"};
    for (const char *t : wrong) {
        g().log.reset();
        EXPECT_EQ(XAPI_calc_setup(kPrj, 0, 0, t), -1) << t;
        EXPECT_TRUE(g().log.contains("Wrong expression, please check it.")) << t;
    }
    g().log.reset();
    EXPECT_EQ(XAPI_calc_setup(kPrj, 0, 0, ""), -1);
    EXPECT_TRUE(g().log.contains("No expression found."));

    // 255 bytes parse whole; 256 are refused, never cut.
    std::string t = "1111111111";
    // Each "+1111111111" adds 11 bytes. Starting from 10, the loop stops at 252 bytes (10 + 22 *
    // 11), and resize pads the last number with '1's to exactly 255.
    while (t.size() + 11 <= 255)
        t += "+1111111111";
    t.resize(255, '1');
    ASSERT_EQ(t.size(), 255u);
    EXPECT_EQ(XAPI_calc_setup(kPrj, 0, 0, t.c_str()), 0);
    reset_calc_ctx(kPrj, 0);
    std::string long_text = t + "+1";
    long_text.resize(256, '1');
    EXPECT_EQ(XAPI_calc_setup(kPrj, 0, 0, long_text.c_str()), -1);

    // 65 pieces, and 64 pieces that give more than 64 tokens.
    std::string many = "1";
    // One "1" plus 32 "+1" pieces makes 33 operands and 32 operators, 65 pieces in all.
    for (int i = 0; i < 32; i++)
        many += "+1";
    EXPECT_EQ(XAPI_calc_setup(kPrj, 0, 0, many.c_str()), -1);
    std::string funcs;
    for (int i = 0; i < 21; i++)
        funcs += "abs ";
    funcs += "1";
    EXPECT_EQ(XAPI_calc_setup(kPrj, 0, 0, funcs.c_str()), -1);
    // The context is reset after the refused parses so nothing carries into TearDown or later
    // tests.
    reset_calc_ctx(kPrj, 0);
}

TEST_F(calc_test, check_only_parse_leaves_nothing_and_reports_only_to_the_log) {
    // The check-only parse accepts an assignment such as "x = 1", which XAPI_calc_setup refuses.
    // It must leave the context list empty and post no WM_EXEC_ERROR to the main window.
    EXPECT_EQ(XAPI_ck_expression(kPrj, 0, "x = 1"), 0);
    EXPECT_EQ(get_ctx(kPrj, 0)->count, 0);
    EXPECT_EQ(XAPI_ck_expression(kPrj, 0, "x = 1 +"), -1);
    EXPECT_EQ(XAPI_ck_expression(kPrj, 0, " = 1"), -1);
    EXPECT_EQ(XAPI_ck_expression(kPrj, 0, "x 1"), -1);
    EXPECT_EQ(g().main_window.count(WM_EXEC_ERROR), 0);
}

TEST_F(calc_test, operators_and_functions_agree_in_both_evaluators) {
    struct {
        const char *text;
        double value;
    } cases[] = {
        {"7 % 3", 1}, {"7.9 % 3", 1}, {"5 & 3", 1}, {"5 | 3", 7}, {"5 ^ 3", 6},
        {"~0", -1}, {"~5", -6}, {"sin(30)", 0.5}, {"asin(1)", 90}, {"abs(0-2.7)", 2},
        {"log(exp(1))", 1}, {"3 > 2 && 2 > 1", 0}, {"a[0]*2+1", 3}, {"-5+3", -2}, {"+5", 5},
        {"2*(3+4)", 14}, {"a[1]+a[2]", 5}, {"imin % m1", 0}, {"(0-2147483648) % (0-1)", 0},
        {"-7 % 2", -1}, {"u8 + i8", 195}, {"u16 - i16", 60300}, {"u32", 4000000000.0},
        {"i64", -5000000000.0}, {"f * 2", 3}, {"d", 2.25}, {"b + c", 66}, {"da[1]", -1.5},
        {"ua[2] + 1", 256}, {"@l", 7}, {"sqrt(a[2]*3)", 3}, {"sin(abs(0-30))", 0.5},
        {"1 == 1 || 0", 1}, {"2 != 2", 0}, {"3 >= 3", 1}, {"3 <= 2", 0}, {"u64 > 0", 1},
        {"4000000000 & 255", 0}, {"1e3 + 1", 1001}, {"1.5e-1", 0.15}, {"2E+3", 2000},
        {"1e3 + 1.5e-1", 1000.15}, {"a-1", 0}, {"2e-1*a[2]", 0.6}, {".5e+1", 5},
    };
    // Each case runs through both evaluators. The queue result must be within 1e-9 of the expected
    // value, and the compiled result must equal it exactly. For example, "u8 + i8" is 200 + (-5) =
    // 195, "b + c" is 1 + 'A' = 66, and "a-1" reads a as a[0] = 1.
    for (const auto &c : cases) {
        outcome q = queue_eval(c.text), k = compiled_eval(c.text);
        ASSERT_EQ(q.rc, 0) << c.text;
        ASSERT_EQ(k.rc, 0) << c.text;
        EXPECT_NEAR(q.v, c.value, 1e-9) << c.text;
        EXPECT_EQ(q.v, k.v) << c.text;
    }
    // A UINT64 above 2^63 is its own value.
    EXPECT_EQ(queue_eval("u64").v, (double)0xF000000000000001ull);
}

TEST_F(calc_test, errors_agree_in_both_evaluators) {
    // The queue evaluator's index check and the compiled one each keep
    // their own line.
    const char *pointing = "Array index pointing error。 a";
    // A case without a compiled line expects the queue line from both evaluators. "a[0-1]" is
    // where the two differ: the queue path reports a wrong expression, the compiled one index -1.
    struct {
        const char *text, *queue_line, *compiled_line;
    } cases[] = {
        {"1 / 0", "Devision error - Divider = 0", nullptr},
        {"7 % 0", "Devision error - Divider = 0", nullptr},
        {"7 % 0.5", "Devision error - Divider = 0", nullptr},
        {"s + 1", "    expression : Data type error", nullptr},
        {"sl * 2", "    expression : Data type error", nullptr},
        {"a[4]", pointing, "var=a[4] array access error"},
        {"1 + a[4]", pointing, "var=a[4] array access error"},
        {"a[0-1] + 1", "Wrong expression, please check it.", "var=a[-1] array access error"},
        {"nosuch + 1", "Variable not found or data type error : nosuch", nullptr},
    };
    for (const auto &c : cases) {
        g().log.reset();
        EXPECT_EQ(queue_eval(c.text).rc, -1) << c.text;
        EXPECT_TRUE(g().log.contains(c.queue_line)) << c.text;
        g().log.reset();
        EXPECT_EQ(compiled_eval(c.text).rc, -1) << c.text;
        EXPECT_TRUE(g().log.contains(c.compiled_line ? c.compiled_line : c.queue_line)) << c.text;
        // A failed evaluation must leave no pending list in PU 0's context.
        EXPECT_EQ(get_ctx(kPrj, 0)->count, 0) << c.text;
    }
}

// A value area shorter than the variable's count: elements inside it are
// read, the next one is reported by both evaluators, alone or in a chain.
TEST_F(calc_test, a_short_value_area_bounds_the_elements_read) {
    var_info *a = get_var_info_ptr(kPrj, 0, "a");
    // 8 bytes cover only a[0] and a[1], so a[2] must be reported even though the variable's count
    // is four.
    a->xsize = 8;  // two of its four INT32 elements
    EXPECT_EQ(compiled_eval("a[1]").v, 2);
    EXPECT_EQ(compiled_eval("a[0] + a[1] * 2").v, 5);
    EXPECT_EQ(queue_eval("a[0] + a[1] * 2").v, 5);
    for (const char *text : {"a[2]", "1 + a[2]", "a[1] - a[2] - 1"}) {
        g().log.reset();
        EXPECT_EQ(compiled_eval(text).rc, -1) << text;
        EXPECT_TRUE(g().log.contains("var=a[2] array access error")) << text;
        g().log.reset();
        EXPECT_EQ(queue_eval(text).rc, -1) << text;
        EXPECT_TRUE(g().log.contains("Array index pointing error")) << text;
    }
    // xsize is put back to 16 bytes to match the value area SetUp allocated.
    a->xsize = 16;
}

TEST_F(calc_test, results_convert_to_every_numeric_type_in_a_defined_way) {
    struct {
        const char *text;
        int dtype;
        double stored;
    } cases[] = {
        {"7 / 2", DT_INT32, 3},          {"7 / 2", DT_DOUBLE, 3.5},
        {"7.9", DT_INT32, 7},            {"0-1.5", DT_UINT8, 255},
        {"300", DT_UINT8, 44},           {"0-1", DT_UINT16, 65535},
        {"4294967296 + 5", DT_INT32, 5}, {"1 / 3", DT_FLOAT, (double)(1.0f / 3.0f)},
        {"0-1", DT_UINT64, 18446744073709551615.0},
        {"sqrt(0-1)", DT_INT32, 0},      {"exp(1000)", DT_INT64, 0},
        {"1e30", DT_INT32, 0},           {"1e20", DT_INT64, 7766279631452241920.0},
        {"0-1e20", DT_INT64, -7766279631452241920.0},
        {"0-1e30", DT_INT16, 0},
    };
    for (const auto &c : cases) {
        outcome q = queue_eval(c.text, 0, c.dtype), k = compiled_eval(c.text, 0, c.dtype);
        ASSERT_EQ(q.rc, 0) << c.text;
        ASSERT_EQ(k.rc, 0) << c.text;
        EXPECT_EQ(q.v, c.stored) << c.text << " as " << c.dtype;
        EXPECT_EQ(k.v, c.stored) << c.text << " as " << c.dtype;
    }
}

TEST_F(calc_test, compiled_operand_is_read_in_the_running_program_units_view) {
    // Compiled in PU 0's view, evaluated for PU 1: PU 1's own @l.
    EXPECT_EQ(compiled_eval("@l + 0", 1).v, 9);
    EXPECT_EQ(compiled_eval("@l", 1).v, 9);
    EXPECT_EQ(queue_eval("@l + 0", 1).v, 9);
    // A value re-allocated after compiling is read where it now is.
    cblk *b = nullptr;
    ASSERT_EQ(do_hcacl_setup(kPrj, 0, "a[1] + d", &b), 0);
    var_info *d = get_var_info_ptr(kPrj, 0, "d");
    // d's value area is replaced after compiling. The result 11 = a[1] (2) + 9 shows the block
    // looks the value up at run time.
    k_free(d->xvalue);
    d->xvalue = k_calloc(8);
    double nine = 9;
    memcpy(d->xvalue, &nine, 8);
    double v = 0;
    EXPECT_EQ(do_hcalc_go(kPrj, 0, get_ctx(kPrj, 0), 0, DT_DOUBLE, b, &v), 0);
    EXPECT_EQ(v, 11);
    free_cblk(b);
}

TEST_F(calc_test, index_blocks_nest_to_level_seven) {
    // a[a[a[...]]]: a[3] is 0, so every level reads a[0] = 1 ... a[1] = 2.
    auto nested = [](int depth) {
        std::string t = "0";
        for (int i = 0; i < depth; i++)
            t = "a[" + t + "]";
        return t;
    };
    // nested(n) wraps "0" in n levels of a[...]. Seven levels compile and run, while eight are
    // refused.
    EXPECT_EQ(compiled_eval(nested(7).c_str()).rc, 0);
    EXPECT_EQ(compiled_eval(nested(8).c_str()).rc, -1);
}

TEST_F(calc_test, value_conversion_table) {
    struct {
        int src_type;
        uint64_t src;
        int dst_type;
        uint64_t dst;
    } cases[] = {
        {DT_INT8, 0xFF, DT_INT32, 0xFFFFFFFF},     {DT_UINT8, 0xFF, DT_INT32, 0xFF},
        {DT_INT16, 0x8000, DT_INT64, 0xFFFFFFFFFFFF8000ull},
        {DT_UINT32, 0xFFFFFFFF, DT_INT64, 0xFFFFFFFF},
        {DT_INT32, 0x12345678, DT_UINT8, 0x78},    {DT_BOOLEAN, 1, DT_UINT16, 1},
        {DT_CHAR, 0x80, DT_INT16, 0xFF80},
    };
    // Values are compared as raw bits in a zeroed 64-bit word. Signed sources sign-extend (INT8
    // 0xFF to INT32 0xFFFFFFFF), unsigned ones zero-extend, and narrowing keeps the low bytes
    // (0x12345678 to 0x78).
    for (const auto &c : cases) {
        uint64_t out = 0;
        EXPECT_EQ(convert_data_value(c.dst_type, &out, c.src_type, &c.src), 0);
        EXPECT_EQ(out, c.dst) << c.src_type << "->" << c.dst_type;
    }
    uint64_t big = 0xFFFFFFFFFFFFFFFFull;
    double d = 0;
    convert_data_value(DT_DOUBLE, &d, DT_UINT64, &big);
    EXPECT_EQ(d, 18446744073709551615.0);
    double neg = -2.9;
    int32_t i = 0;
    // Double to INT32 truncates toward zero: -2.9 becomes -2.
    convert_data_value(DT_INT32, &i, DT_DOUBLE, &neg);
    EXPECT_EQ(i, -2);
    float f = 0;
    convert_data_value(DT_FLOAT, &f, DT_INT32, &i);
    EXPECT_EQ(f, -2.0f);
    int32_t untouched = 77;
    // A string source is not converted, and the destination keeps its earlier 77.
    convert_data_value(DT_INT32, &untouched, DT_STRING, "9");
    EXPECT_EQ(untouched, 77);
}

TEST_F(calc_test, string_expressions_join_literals_and_text_variables) {
    char buf[STR_CALC_BUF];
    // Runs string setup and then fetches into a buffer of STR_CALC_BUF bytes. Either step failing
    // maps to "<error>".
    auto join = [&](const char *text) -> std::string {
        if (XAPI_str_calc_setup(kPrj, 0, 0, text, DT_STRING, 0) < 0)
            return "<error>";
        if (get_str_calc_result(kPrj, 0, buf) < 0)
            return "<error>";
        return buf;
    };
    EXPECT_EQ(join("\"ab\" + s + \"c\""), "abXc");
    EXPECT_EQ(join("abc"), "abc");
    EXPECT_EQ(join("\"ab\" + t"), "abcd");
    EXPECT_EQ(join("sl[0] + sl[1] + \"|\""), "p|");
    EXPECT_EQ(join("\"a\\\"b\""), "a\"b");
    EXPECT_EQ(join(""), "");
    g().log.reset();
    // s is a single string, so any index on it is refused. sl[2] is past sl's two elements, and
    // "i32 + \"x\"" mixes a number into a join.
    EXPECT_EQ(join("s[1]"), "<error>");
    EXPECT_TRUE(g().log.contains("    !! variable array index error"));
    EXPECT_EQ(join("i32 + \"x\""), "<error>");
    EXPECT_EQ(join("sl[2]"), "<error>");
    EXPECT_EQ(join("s[0"), "<error>");
    EXPECT_TRUE(g().log.contains("    needs ] "));
    // Borrowed texts stay with their variables after a failure.
    EXPECT_STREQ((const char *)get_var_info_ptr(kPrj, 0, "s")->xvalue, "X");

    // A join past the buffer fails with a log line and writes nothing.
    g().log.reset();
    ASSERT_EQ(XAPI_str_calc_setup(kPrj, 0, 0, "\"abcdef\" + s", DT_STRING, 0), 0);
    // The limit is 6 bytes, which leaves 5 for text. "abcdef" plus "X" needs 7, so the call fails
    // and leaves small empty.
    char small[6];
    EXPECT_EQ(get_str_calc_result_n(kPrj, 0, small, sizeof small), -1);
    EXPECT_STREQ(small, "");
    EXPECT_TRUE(g().log.contains("result over 5 bytes"));
}

TEST_F(calc_test, format_text_builder) {
    num("n", DT_INT32, {5});
    var_info *x = add("x", DT_STRING, 16, 0);
    strcpy((char *)x->xvalue, "x");
    var_info *k = add("kj", DT_STRING, 16, 0);
    strcpy((char *)k->xvalue, "漢字");
    char out[1024];
    // A conversion with no argument left writes nothing ("%d %d" with one argument gives "5 "). %s
    // prints numbers as text, %d of a string writes nothing, and %d of 1.5 gives 1. The %n, %* and
    // %1$ forms write nothing but use up one argument, and a trailing lone % is dropped.
    struct {
        const char *format, *args, *text;
    } cases[] = {
        {"%d-%s", "n, x", "5-x"},
        {"%d %d", "n", "5 "},
        {"100%%", "", "100%"},
        {"\"[%5.1f]\"", "d", "[  2.2]"},
        {"%s|%s", "i32, d", "-70000|2.25"},
        {"%d|%s", "x, n", "|5"},
        {"%I64d", "i64", "-5000000000"},
        {"%I64u", "u64", "17293822569102704641"},
        {"%x %X", "u8, ua[2]", "c8 FF"},
        {"%c%s", "c, c", "AA"},
        {"%n%d", "n", ""},
        {"%*d|%d", "n, n", "|5"},
        {"%1$d|%d", "n, n", "|5"},
        {"%d", "f", "1"},
        {"%-4s|", "kj", "漢字|"},
        {"a\\nb", "", "a\nb"},
        {"%d %", "n", "5 "},
        {"%0123456789012345d", "n", "45d"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(make_format_text(kPrj, 0, c.format, c.args, out, sizeof out), 0) << c.format;
        EXPECT_STREQ(out, c.text) << c.format;
    }
    // A missing variable: its conversion and the rest write nothing.
    g().log.reset();
    // Output up to the missing variable is kept, as are the later literal commas, but no later
    // conversion writes. The call returns -1.
    EXPECT_EQ(make_format_text(kPrj, 0, "%d,%d,%d", "n, nosuch, n", out, sizeof out), -1);
    EXPECT_STREQ(out, "5,,");
    EXPECT_TRUE(g().log.contains("var = nosuch not found"));
    // Bounded by the caller's size, never ending on half a character.
    char small[6];
    // With 6 bytes, the output stops before any character that would not fit whole.
    EXPECT_EQ(make_format_text(kPrj, 0, "ab%s", "kj", small, sizeof small), 0);
    EXPECT_STREQ(small, "ab漢");
    std::string wide(2000, 'w');
    // A 2000-byte plain format is cut to the buffer: 1023 bytes plus the terminator.
    EXPECT_EQ(make_format_text(kPrj, 0, wide.c_str(), "", out, sizeof out), 0);
    EXPECT_EQ(strlen(out), sizeof out - 1);
}

// ---- differential run ------------------------------------------------------------

struct expr_gen {
    // Seeded, so each seed yields the same expressions on every run.
    std::mt19937 rng;
    explicit expr_gen(unsigned seed) : rng(seed) {}
    int pick(int n) { return (int)(rng() % (unsigned)n); }

    std::string number() {
        static const char *n[] = {"0", "1", "2", "3", "7", "10", "0.5", "12.75", "100000", "255"};
        return n[pick(10)];
    }
    std::string var(int depth) {
        static const char *plain[] = {"i8", "u8", "i16", "u16", "i32", "u32", "i64", "u64", "f",
                                      "d",  "b",  "c",   "@l",  "imin", "m1", "s"};
        static const char *arrays[] = {"a", "da", "ua"};
        // Arrays appear only in the two shallowest levels, a third of the time. A literal index of
        // 0 to 4 reaches both valid and out-of-range elements of the three-element da and ua.
        if (depth < 2 && pick(3) == 0) {
            std::string idx = pick(2) ? std::to_string(pick(5)) : primary(depth + 1, true);
            return std::string(arrays[pick(3)]) + "[" + idx + "]";
        }
        // The plain list includes the string "s", so generated expressions also reach the data
        // type error.
        return plain[pick(16)];
    }
    std::string primary(int depth, bool simple = false) {
        // A simple primary, used inside an index, is only a number or a variable. Past depth 3
        // every primary is a number, so the recursion ends.
        int k = pick(simple ? 2 : 5);
        if (k == 0 || depth > 3)
            return number();
        if (k == 1)
            return var(depth);
        if (k == 2)
            return "(" + expr(depth + 1) + ")";
        static const char *fn[] = {"abs", "sqrt", "sin", "asin", "cos", "acos", "tan", "atan",
                                   "log", "exp", "~"};
        return std::string(fn[pick(11)]) + "(" + expr(depth + 1) + ")";
    }
    std::string term(int depth) {
        std::string t = primary(depth);
        int n = pick(3);
        // Zero to two * or / steps follow the primary. The right operand is a number three times
        // in four.
        for (int i = 0; i < n; i++)
            t += std::string(pick(2) ? " * " : " / ") + (pick(4) ? number() : var(depth));
        return t;
    }
    std::string expr(int depth) {
        static const char *ops[] = {"+", "-", "%", "&", "|", "^", "==", "!=", "<", ">",
                                    "<=", ">=", "&&", "||"};
        std::string e = term(depth);
        // Up to three extra operators join terms at depth 0 or 1, and at most one deeper down.
        int n = pick(depth > 1 ? 2 : 4);
        for (int i = 0; i < n; i++)
            e += std::string(" ") + ops[pick(14)] + " " + term(depth);
        return e;
    }
    std::string top() {
        std::string e = expr(0);
        // One expression in eight gets a leading minus.
        if (pick(8) == 0)
            e = "-" + e;
        return e;
    }
};

TEST_F(calc_test, differential_queue_and_compiled_give_the_same_value_or_error) {
    int agreed_values = 0, total = 0;
    // Four seeds of 500 expressions each. Texts longer than CALC_TEXT_MAX are skipped and left out
    // of total.
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        expr_gen gen(seed);
        for (int i = 0; i < 500; i++) {
            std::string text = gen.top();
            if (text.size() > CALC_TEXT_MAX)
                continue;
            total++;
            for (int dtype : {DT_DOUBLE, DT_INT32, DT_UINT64}) {
                outcome q = queue_eval(text.c_str(), 0, dtype);
                outcome k = compiled_eval(text.c_str(), 0, dtype);
                // Both evaluators must fail or succeed together for DOUBLE, INT32 and UINT64
                // results. Successful values must be equal or both NaN, since NaN never equals
                // itself.
                ASSERT_EQ(q.rc, k.rc) << text << " as " << dtype;
                if (q.rc == 0) {
                    bool same = q.v == k.v || (isnan(q.v) && isnan(k.v));
                    ASSERT_TRUE(same) << text << " : " << q.v << " vs " << k.v;
                    if (dtype == DT_DOUBLE)
                        agreed_values++;
                }
            }
        }
    }
    // The generator must reach the value paths, not only the errors.
    EXPECT_GT(agreed_values, total / 4) << agreed_values << " of " << total;
    // After every run, successful or failed, PU 0's context must be empty.
    EXPECT_EQ(get_ctx(kPrj, 0)->count, 0);
}

}  // namespace
