// Calculator contexts and the expression parser: infix text to a postfix
// list of token texts in the context of a (project, program unit) pair.
#include "exec_int.h"

#include <string.h>

#include <string>
#include <vector>

namespace {

// Every parse failure in XAPI_calc_setup reports this same text.
const char *const wrong_expr = "Wrong expression, please check it.";

// Function words and their codes; a word yields "?c" then "$c".
struct func_word {
    const char *word;
    char code;
};
// A function word becomes two tokens: the placeholder "?c" where the word stands, and "$c" after
// its argument. For example, "sin x" gives "?2", "x", "$2". The word "~" maps to code 'A'.
const func_word func_words[] = {
    {"abs", '0'}, {"sqrt", '1'}, {"sin", '2'}, {"asin", '3'}, {"cos", '4'}, {"acos", '5'},
    {"tan", '6'}, {"atan", '7'}, {"log", '8'}, {"exp", '9'}, {"~", 'A'},
};

// Compares byte by byte through lower_to_upper after checking the lengths, so "ABS" matches "abs"
// but "absx" does not.
bool same_nocase(const std::string &a, const char *b) {
    size_t n = strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; i++)
        if (lower_to_upper((unsigned char)a[i]) != lower_to_upper((unsigned char)b[i]))
            return false;
    return true;
}

// These operators all share the lowest precedence and group left to right. Merged comparison and
// logic tokens all begin with ':'.
bool is_expr_op(const std::string &t) {
    if (t.empty())
        return false;
    if (t[0] == ':')
        return true;
    return t.size() == 1 && strchr("+-&|^%", t[0]);
}

// Adds "*", "/" and the round brackets. primary uses this to keep any operator from being taken as
// an operand.
bool is_any_op(const std::string &t) {
    if (is_expr_op(t))
        return true;
    return t.size() == 1 && strchr("*/()", t[0]);
}

// First byte of an operand: a number, a name, or a function placeholder.
bool operand_start(char c) {
    // kanji_ck lets the first byte of a two-byte character start a name.
    unsigned char u = (unsigned char)c;
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
           c == '.' || c == '@' || c == '_' || c == '#' || c == '?' || kanji_ck(u);
}

// A number that ends in its exponent mark: digits with at most one ".",
// then "e" or "E" ("1.5e", ".5E").
bool exponent_open(const std::string &s) {
    // "1.5e" gives true. "e" gives false because it is too short. "1.5.e" gives false because of
    // the second dot. ".e" gives false because it has no digit.
    if (s.size() < 2 || (s.back() != 'e' && s.back() != 'E'))
        return false;
    bool digit = false, dot = false;
    for (size_t i = 0; i + 1 < s.size(); i++) {
        if (s[i] == '.' && !dot)
            dot = true;
        else if (s[i] >= '0' && s[i] <= '9')
            digit = true;
        else
            return false;
    }
    return digit;
}

// Opening minus closing brackets of a piece (second bytes of two-byte
// characters are not brackets).
int bracket_balance(const std::string &s) {
    // For example, "a[b[1" gives 2 and "]" gives -1.
    int n = 0;
    for (size_t i = 0; i < s.size(); i++) {
        unsigned char c = (unsigned char)s[i];
        // The byte after a two-byte lead byte is skipped, so it is never counted as a bracket.
        if (kanji_ck(c) && i + 1 < s.size()) {
            i++;
            continue;
        }
        if (c == '[')
            n++;
        else if (c == ']')
            n--;
    }
    return n;
}

// Recursive-descent parser over the pieces of one text.
struct parser {
    int prj, pu;
    // Pieces are read in order through next. Only primary reads them past fetch, to complete an
    // index.
    std::vector<std::string> pieces;
    size_t next = 0;
    // The current token after merging and function substitution. It is empty once the pieces run
    // out.
    std::string cur;
    // The "$c" half of a function word. The next fetch returns it before reading another piece.
    std::string pending;
    bool has_pending = false;
    bool end = false;
    // Set only by fail. Each step checks it and returns at once, so nothing more is emitted after
    // an error.
    bool err = false;
    // The postfix result, operands before their operators.
    std::vector<std::string> out;

    void fail() {
        end = true;
        err = true;
    }

    // Reads the next token. Two pieces "<" and "=" merge into ":3", while a lone "<" becomes ":6".
    // Merging and renaming happen only when another piece follows, so a last "<" stays as it is. A
    // function word is swapped for its placeholder and its "$c" is kept back.
    void fetch() {
        if (has_pending) {
            cur = pending;
            has_pending = false;
            return;
        }
        if (next >= pieces.size()) {
            cur.clear();
            end = true;
            return;
        }
        cur = pieces[next++];
        if (next < pieces.size()) {
            static const char *const pairs[][3] = {{"&", "&", ":0"}, {"|", "|", ":1"},
                                                   {"=", "=", ":2"}, {"<", "=", ":3"},
                                                   {">", "=", ":4"}, {"!", "=", ":5"}};
            bool merged = false;
            for (const auto &p : pairs) {
                if (cur == p[0] && pieces[next] == p[1]) {
                    cur = p[2];
                    next++;
                    merged = true;
                    break;
                }
            }
            if (!merged) {
                if (cur == "<")
                    cur = ":6";
                else if (cur == ">")
                    cur = ":7";
            }
        }
        if (cur[0] != ':') {
            for (const auto &f : func_words) {
                if (same_nocase(cur, f.word)) {
                    pending = std::string("$") + f.code;
                    has_pending = true;
                    cur = std::string("?") + f.code;
                    break;
                }
            }
        }
    }

    // Empty and newline tokens are dropped, so they never reach the output.
    void emit(const std::string &t) {
        if (t.empty() || t == "\n")
            return;
        out.push_back(t);
    }

    // Parses a bracketed expression, an operand, or a leading sign. For "-x", the "-" is the first
    // piece, so "0" is emitted without consuming it, and expression goes on to give "0", "x", "-".
    void primary() {
        if (err)
            return;
        if (cur == "(") {
            fetch();
            expression();
            if (err)
                return;
            if (cur != ")") {
                fail();
                return;
            }
            fetch();
            return;
        }
        // '$' tokens are left to term, so a pending function code is never an operand. The "?c"
        // placeholder passes operand_start and is emitted like a name.
        if (!cur.empty() && !is_any_op(cur) && cur[0] != '$') {
            if (!operand_start(cur[0])) {
                fail();
                return;
            }
            // An indexed name takes the following pieces until its
            // brackets balance, so indexes may nest.
            std::string op = cur;
            // An index split into the pieces "a[i", "+", "1", "]" is joined back into "a[i+1]" as
            // the balance drops from 1 to 0. The pieces are read raw, with no merging.
            int depth = bracket_balance(op);
            while (depth > 0 && next < pieces.size()) {
                const std::string &p = pieces[next++];
                op += p;
                depth += bracket_balance(p);
            }
            emit(op);
            fetch();
            return;
        }
        if (is_expr_op(cur) && cur[0] != ':' && next == 1 && !has_pending) {
            emit("0");
            return;
        }
        fail();
    }

    // After a primary, a "$c" takes one primary as its argument and is emitted after it, so a
    // function binds tighter than "*" and "/". Then "a*b/c" gives "a", "b", "*", "c", "/".
    void term() {
        primary();
        if (err)
            return;
        if (!cur.empty() && cur[0] == '$') {
            std::string f = cur;
            fetch();
            primary();
            if (err)
                return;
            emit(f);
        }
        while (!err && (cur == "*" || cur == "/")) {
            std::string op = cur;
            fetch();
            primary();
            if (err)
                return;
            // A function here would lose its token: refused.
            if (!cur.empty() && cur[0] == '$') {
                fail();
                return;
            }
            emit(op);
        }
    }

    // For example, "a+b<c" gives "a", "b", "+", "c", ":6".
    void expression() {
        term();
        while (!err && !end && is_expr_op(cur)) {
            std::string op = cur;
            fetch();
            term();
            if (err)
                return;
            emit(op);
        }
    }
};

}  // namespace

// One context per project and program unit pair, null until make_ctx allocates it.
calc_ctx *ctx_tab[PRJ_CTX_ROWS][PRJ_PU_MAX];

// The context is allocated zeroed on first use, and later calls return the same one. A pair that
// fails ctx_slot_ok gives nullptr.
calc_ctx *make_ctx(int prj, int pu) {
    if (!ctx_slot_ok(prj, pu))
        return nullptr;
    if (!ctx_tab[prj][pu])
        ctx_tab[prj][pu] = (calc_ctx *)k_calloc((int)sizeof(calc_ctx));
    return ctx_tab[prj][pu];
}

// Tells whether the table held a context before get_ctx was called for the pair.
bool get_calc_ctx(int prj, int pu) {
    if (!ctx_slot_ok(prj, pu))
        return false;
    bool had = ctx_tab[prj][pu] != nullptr;
    get_ctx(prj, pu);
    return had;
}

// Text of kind 1 is only dropped, never freed. Every slot becomes kind 0xFF and the indexes go to
// zero. entries is left as it was.
void clear_ring(calc_ctx *c) {
    for (auto &s : c->ring) {
        if (s.kind == 1)
            s.text = nullptr;  // borrowed from a variable
        if (s.text)
            k_free_ptr((void **)&s.text);
        s.kind = 0xFF;
    }
    c->head = c->tail = c->count = 0;
}

// Saves the ring and its indexes, then empties it so a nested parse can use the same context.
// Zeroing the slots keeps a nested clear_ring from freeing the saved texts.
ring_aside::ring_aside(calc_ctx *c)
    : c_(c), head_(c->head), tail_(c->tail), count_(c->count), entries_(c->entries) {
    memcpy(saved_, c->ring, sizeof saved_);
    memset(c->ring, 0, sizeof c->ring);
    c->head = c->tail = c->count = 0;
}

// Frees whatever the nested parse left before copying the saved slots back, so neither set of
// texts is lost.
ring_aside::~ring_aside() {
    clear_ring(c_);
    memcpy(c_->ring, saved_, sizeof saved_);
    c_->head = head_;
    c_->tail = tail_;
    c_->count = count_;
    c_->entries = entries_;
}

void reset_calc_ctx(int prj, int pu) {
    calc_ctx *c = get_ctx(prj, pu);
    if (c)
        clear_ring(c);
}

void free_calc_ctx(int prj, int pu) {
    if (!ctx_slot_ok(prj, pu) || !ctx_tab[prj][pu])
        return;
    calc_ctx *c = ctx_tab[prj][pu];
    clear_ring(c);
    k_free_ptr((void **)&ctx_tab[prj][pu]);
}

// In check-only mode the error is only logged, not reported through exec_error. The ring is
// cleared either way, and the result is always -1.
int calc_error(int prj, int pu, const char *text) {
    calc_ctx *c = get_ctx(prj, pu);
    if (!c || !c->check_only)
        exec_error(prj, pu, text);
    if (c)
        clear_ring(c);
    Kprintf("    !!! calc error : %s", text);
    return -1;
}

// Mode 1 only checks the text and leaves the ring empty. Any other mode stores the postfix tokens
// in ring slots 0 to n-1. A null text, or one longer than CALC_TEXT_MAX, is refused.
extern "C" int XAPI_calc_setup(int prj, int pu, int mode, const char *text) {
    calc_ctx *c = get_ctx(prj, pu);
    if (!c)
        return -1;
    // Set before any error, so calc_error knows whether to report.
    c->check_only = mode == 1 ? 1 : 0;
    c->error = 0;
    clear_ring(c);
    c->entries = 0;
    if (!text || strlen(text) > CALC_TEXT_MAX)
        return calc_error(prj, pu, wrong_expr);

    char buf[CALC_TEXT_MAX + 1];
    strcpy(buf, text);
    strip_double_quote(buf);
    trim(buf);

    parser p;
    p.prj = prj;
    p.pu = pu;
    {
        // 65 items are asked for, so more than 64 pieces is detected and refused once the items
        // are freed.
        const int max_pieces = 64;
        char *items[max_pieces + 1] = {};
        int n = get_field_item_c(buf, items, "+-*/ ()]%&|^~<>=!", max_pieces + 1, 65536);
        for (int i = 0; i < n; i++) {
            // The sign of a number's exponent ("1.5e-1") stays with it.
            if (i + 1 < n && exponent_open(p.pieces.empty() ? "" : p.pieces.back()) &&
                (items[i][0] == '+' || items[i][0] == '-') && !items[i][1] &&
                items[i + 1][0] >= '0' && items[i + 1][0] <= '9') {
                // The pieces "1.5e", "-", "1" become the single piece "1.5e-1".
                p.pieces.back() += items[i];
                p.pieces.back() += items[i + 1];
                i++;
                continue;
            }
            p.pieces.push_back(items[i]);
        }
        free_item_mem(items, n);
        if (n > max_pieces)
            return calc_error(prj, pu, wrong_expr);
    }

    // An empty text ends at once, leaves out empty, and is refused with "No expression found."
    p.fetch();
    if (!p.end) {
        p.expression();
        // A token left over (two expressions side by side, a stray ")")
        // is refused rather than skipped.
        if (!p.err && !p.end)
            p.fail();
    }
    if (p.err) {
        // error is set only for a parse failure, not for an empty or too-long text.
        c->error = 1;
        return calc_error(prj, pu, wrong_expr);
    }
    if (p.out.empty())
        return calc_error(prj, pu, "No expression found.");
    // More tokens than ring slots would not fit, so the text is refused.
    if (p.out.size() > CALC_SLOTS)
        return calc_error(prj, pu, wrong_expr);
    // Check-only mode returns before anything is allocated.
    if (mode == 1) {
        clear_ring(c);
        return 0;
    }
    int n = (int)p.out.size();
    for (int i = 0; i < n; i++) {
        size_t len = p.out[i].size();
        c->ring[i].text = (char *)k_malloc((int)len + 1);
        memcpy(c->ring[i].text, p.out[i].c_str(), len + 1);
        c->ring[i].kind = 0xFF;
    }
    c->head = 0;
    c->count = n;
    // A full ring, with n equal to CALC_SLOTS, wraps tail to 0, the same as head. count tells a
    // full ring from an empty one.
    c->tail = n % CALC_SLOTS;
    c->entries = n;
    return 0;
}

// Checks a "name = expression" text. It needs an '=' and a left side that is not blank after
// trimming, and then parses what follows the first '=' in check-only mode.
extern "C" int XAPI_ck_expression(int prj, int pu, const char *text) {
    reset_calc_ctx(prj, pu);
    if (!text)
        return -1;
    const char *eq = strchr(text, '=');
    if (!eq)
        return -1;
    size_t n = (size_t)(eq - text);
    // A longer left side is cut to CALC_TEXT_MAX bytes so it fits left.
    if (n > CALC_TEXT_MAX)
        n = CALC_TEXT_MAX;
    char left[CALC_TEXT_MAX + 1];
    memcpy(left, text, n);
    left[n] = 0;
    trim(left);
    if (!left[0])
        return -1;
    return XAPI_calc_setup(prj, pu, 1, eq + 1);
}
