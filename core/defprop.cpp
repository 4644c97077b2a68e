// Property definitions: the property file, the property table and the
// operations on property values.
#include "defint.h"
#include "tvxplat.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <string>

// Names are hashed into PROP_MAX slots, and prop_info_tab holds the record for the same slot.
// prop_id_tab maps a property id (its order in the file) to that slot, and holds 0xFFFF when the
// id is unused.
char *prop_hash_tab[PROP_MAX];
prop_info *prop_info_tab[PROP_MAX];
uint16_t prop_id_tab[PROP_MAX];

// These are the ids of the properties listed in NAMED_PROPS. Each is -1 until a successful
// read_prop_def_file resolves it, and again after drop_props.
int p_pu_name_id = -1, p_label_id = -1, p_sub_name_id = -1, p_expre_id = -1,
    p_psmsg_id = -1, p_piname_id = -1, p_psmsgid_id = -1, p_vdata = -1, p_data = -1,
    p_data_type = -1, p_condition = -1, p_comment = -1, p_color = -1;

namespace {

const char PROP_SEPARATORS[] = " ={}\t";

struct named_prop {
    int *id;
    const char *name;
};

const named_prop NAMED_PROPS[] = {
    {&p_pu_name_id, "P_PU_NAME"},   {&p_label_id, "P_LABEL"},
    {&p_sub_name_id, "P_SUB_NAME"}, {&p_expre_id, "P_EXPRESSION"},
    {&p_psmsg_id, "P_SMSG"},        {&p_piname_id, "P_INAME"},
    {&p_psmsgid_id, "P_SMSGID"},    {&p_vdata, "P_VDATA"},
    {&p_data, "P_DATA"},            {&p_data_type, "P_DATATYPE"},
    {&p_condition, "P_CONDITION"},  {&p_comment, "P_COMMENT"},
    {&p_color, "P_COLOR"},
};

bool is_unsigned_type(int dt)
{
    // DT_CHAR counts as unsigned here, as load_int reads it.
    return dt == DT_CHAR || dt == DT_UINT8 || dt == DT_UINT16 || dt == DT_UINT32;
}

// Types whose values are integers read at their width (0..6 and BOOLEAN).
bool is_int_type(int dt)
{
    // Relies on DT_CHAR..DT_UINT32 being consecutive codes.
    return (dt >= DT_CHAR && dt <= DT_UINT32) || dt == DT_BOOLEAN;
}

bool is_text_type(int dt)
{
    // A code outside 0..DT_COUNT-1 is never passed to API_char_type_check.
    return dt >= 0 && dt < DT_COUNT && API_char_type_check(dt) == 0;
}

double read_double(const void *v)
{
    double d;
    // memcpy reads the 8 bytes whatever the alignment of v.
    memcpy(&d, v, 8);
    return d;
}

void free_prop(prop_info *p)
{
    if (!p)
        return;
    k_free(p->name);
    k_free(p->caption);
    // val holds num range elements and dflt holds one element, and each is freed by its type so
    // that STRLIST texts go too. All PROP_CAP_MAX caption slots are passed to k_free.
    if (p->val)
        free_value_area(p->dtype, p->val, p->num);
    if (p->dflt)
        free_value_area(p->dtype, p->dflt, 1);
    if (p->cap) {
        for (int i = 0; i < PROP_CAP_MAX; i++)
            k_free(p->cap[i]);
        k_free(p->cap);
    }
    k_free(p);
}

void drop_props(FILE *trace)
{
    for (int i = 0; i < PROP_MAX; i++) {
        // With a trace file, each used slot's key address and property name are written before the
        // slot is freed.
        if (trace && prop_hash_tab[i]) {
            fprintf(trace, "prop_hash_tab[%d] = 0x%x\r\n", i,
                    static_cast<unsigned>(reinterpret_cast<uintptr_t>(prop_hash_tab[i])));
            if (prop_info_tab[i] && prop_info_tab[i]->name)
                fprintf(trace, "name=%s\r\n", prop_info_tab[i]->name);
        }
        // The record is freed before its hash key. Every table and named id is reset, so lookups
        // find nothing until the file is read again.
        free_prop(prop_info_tab[i]);
        prop_info_tab[i] = nullptr;
        k_free_ptr(reinterpret_cast<void **>(&prop_hash_tab[i]));
    }
    for (int i = 0; i < PROP_MAX; i++)
        prop_id_tab[i] = 0xFFFF;
    for (const named_prop &n : NAMED_PROPS)
        *n.id = -1;
}

// Choice index of a value for captions: position in the list (0 when
// absent), value - low for a pair, the value itself without a range.
long long choice_index(const prop_info *p, long long v)
{
    // Examples: list {10,20,30} with v 20 gives 1, and v 25 gives 0; pair 5..9 with v 7 gives 2;
    // with no range, v itself is returned.
    if (p->num > 0 && p->val) {
        int len = get_dt_length(p->dtype);
        const char *a = static_cast<const char *>(p->val);
        if (p->range_f & PRP_RANGE_LIST) {
            for (int i = 0; i < p->num; i++)
                if (load_int(p->dtype, a + i * len) == v)
                    return i;
            return 0;
        }
        return v - load_int(p->dtype, a);
    }
    return v;
}

const char *cap_at(const prop_info *p, long long i)
{
    // A negative or too large index, a property without captions, or an empty slot all give null.
    if (!p->cap || i < 0 || i >= PROP_CAP_MAX)
        return nullptr;
    return p->cap[i];
}

// A double of a range text: "%#f" while it takes at most 22 characters, so
// that the documented buffer holds the text; else the shorter "%.15g".
std::string range_double(const void *v)
{
    // Example: 1.5 gives "1.500000". 1e20 gives a "%#f" text of 28 characters, so "%.15g" makes
    // "1e+20" instead.
    std::string s = plat_format("%#f", read_double(v));
    return s.size() <= 22 ? s : plat_format("%.15g", read_double(v));
}

std::string number_text(const prop_info *p, long long v)
{
    // P_COLOR values print as six hex digits, e.g. 255 as "0x0000ff"; every other integer prints
    // as a signed int.
    if (p_color >= 0 && p->prop_id == p_color)
        return plat_format("0x%06x", static_cast<unsigned>(v));
    return plat_format("%d", static_cast<int>(v));
}

} // namespace

std::string prop_cap_string(int id, const void *value)
{
    const prop_info *p = get_prop_info(id);
    if (!p || !value)
        return std::string();
    int dt = p->dtype;
    // An integer type with captions shows the caption picked by choice_index, and falls back to
    // the number when that caption is missing or empty. Types other than integers, DOUBLE and the
    // five text types give an empty text.
    if (is_int_type(dt)) {
        long long v = load_int(dt, value);
        if (p->cap) {
            const char *c = cap_at(p, choice_index(p, v));
            if (c && *c)
                return c;
        }
        return number_text(p, v);
    }
    if (dt == DT_DOUBLE) {
        // the caller's text holds at least 64 bytes: a number too long for
        // them is written in the exponent form
        std::string s = plat_format("%#f", read_double(value));
        return s.size() < 64 ? s : plat_format("%#.17g", read_double(value));
    }
    if (dt == DT_STRING || dt == DT_T_DATA || dt == DT_EXPRESSION || dt == DT_SMSG ||
        dt == DT_SMSGID)
        return static_cast<const char *>(value);
    return std::string();
}

namespace {

// One range value into element i of area; -1 (logged) for a bad constant.
int range_value(prop_info *p, const char *text, void *area, int i)
{
    if (is_const_name(text))
        return copy_const_value(text, p->dtype, area, i);
    make_data_value(p->dtype, text, area, i);
    return 0;
}

// RANGE: line; 0 good, 1 bad range, -1 bad constant (logged).
int parse_range(prop_info *p, def_file *df)
{
    int dt = p->dtype;
    // CHAR, STRING and STRLIST ignore RANGE: lines and keep any earlier range.
    if (dt == DT_CHAR || dt == DT_STRING || dt == DT_STRLIST)
        return 0;
    const char *vals[PROP_RANGE_LIST_MAX];
    char *list[PROP_RANGE_LIST_MAX + 1] = {};
    int nlist = 0;
    int num;
    bool is_list;
    // "RANGE: 1 .. 5" gives four items, a pair. "RANGE: 1,2,3" gives two items, and the list is
    // split on commas with room for one more than allowed, so an overlong list is caught. "RANGE:
    // 1, 2, 3" has blanks, so it splits into four items without "..", and it is rejected.
    if (df->n == 4 && strcmp(df->item[2], "..") == 0) {
        vals[0] = df->item[1];
        vals[1] = df->item[3];
        num = 2;
        is_list = false;
    } else if (df->n == 2) {
        std::string copy = df->item[1];
        nlist = get_field_item(&copy[0], list, ",", PROP_RANGE_LIST_MAX + 1, DEF_LINE_MAX);
        if (nlist < 1 || nlist > PROP_RANGE_LIST_MAX) {
            free_item_mem(list, nlist);
            return 1;
        }
        for (int i = 0; i < nlist; i++)
            vals[i] = list[i];
        num = nlist;
        is_list = true;
    } else {
        return 1;
    }
    void *area;
    int rc = 0;
    // A text type keeps only the first value, as one text area; a constant of the same type gives
    // its stored text. num still records the count of values written.
    if (is_text_type(dt)) {
        // a text range keeps its first text
        const char *first = vals[0];
        if (is_const_name(first)) {
            const_info *c = get_const_info(first);
            if (!c) {
                Kprintf("定数 %s が登録されておりません。", first);
                rc = -1;
            } else if (c->dtype != dt) {
                Kprintf("定数 %s のデータタイプと違います。", first);
                rc = -1;
            } else {
                first = static_cast<const char *>(c->val);
            }
        }
        area = rc ? nullptr : def_value_area(dt, first);
    } else {
        area = make_data_area(dt, num);
        // Values are stored up to the first bad constant.
        for (int i = 0; i < num && rc == 0; i++)
            rc = range_value(p, vals[i], area, i);
    }
    // The split items are freed only after the values are made, since vals points into them.
    free_item_mem(list, nlist);
    if (rc) {
        if (area)
            free_value_area(dt, area, num);
        return -1;
    }
    // The old range is replaced only on success, so a failed RANGE: line leaves the earlier one in
    // place.
    if (p->val)
        free_value_area(dt, p->val, p->num);
    p->val = area;
    p->num = num;
    if (is_list)
        p->range_f |= PRP_RANGE_LIST;
    else
        p->range_f &= ~PRP_RANGE_LIST;
    return 0;
}

// "CAP" n ":" -> n, or -1 when the keyword has another form.
int cap_keyword(const char *kw)
{
    // Examples: "CAP3:" gives 3 and "cap12:" gives 12; "CAP:" and "CAP3" give -1. Digits stop
    // adding once n reaches 1000, so a long run cannot overflow and still gives a number the
    // caller rejects as too large.
    if (strncasecmp(kw, "CAP", 3) != 0)
        return -1;
    const char *s = kw + 3;
    int n = 0;
    int digits = 0;
    while (*s >= '0' && *s <= '9') {
        if (n < 1000)
            n = n * 10 + (*s - '0');
        s++;
        digits++;
    }
    if (!digits || strcmp(s, ":") != 0)
        return -1;
    return n;
}

void setting_error(const prop_info *p)
{
    Kprintf("Property %s の設定が間違っています。", p->name);
}

class prop_reader : public def_block_reader {
public:
    prop_reader() : def_block_reader("プロパティ 定義エラーです。: %d 行目", PROP_NAME_WIDTH) {}
    // A record still open when the reader ends is freed here; close() and discard() leave cur_
    // null.
    ~prop_reader() override { free_prop(cur_); }

protected:
    void open(const char *name, int dtype) override
    {
        // k_calloc leaves the caption, range, default, captions and flags empty, so close() can
        // test caption for a missing CAPTION: line.
        cur_ = static_cast<prop_info *>(k_calloc(sizeof(prop_info)));
        cur_->dtype = static_cast<uint8_t>(dtype);
        cur_->name = k_strdup(name);
    }

    int line(def_file *df) override
    {
        const char *kw = df->item[0];
        // A keyword alone gives an empty argument; e.g. a bare "CAPTION:" makes an empty caption,
        // which still counts as a caption.
        const char *arg = df->n > 1 ? df->item[1] : "";
        int cap;
        if (strcmp(kw, "}") == 0)
            return close(df);
        if (strcasecmp(kw, "CAPTION:") == 0) {
            k_free(cur_->caption);
            cur_->caption = k_strdup(arg);
        } else if (strcasecmp(kw, "RANGE:") == 0) {
            // A result of 1 is logged here; -1 was already logged by parse_range.
            int rc = parse_range(cur_, df);
            if (rc > 0)
                setting_error(cur_);
            if (rc)
                return -1;
        } else if (strcasecmp(kw, "DEFAULT:") == 0) {
            // A second DEFAULT: or CAPTION: replaces the earlier value.
            if (cur_->dflt)
                free_value_area(cur_->dtype, cur_->dflt, 1);
            cur_->dflt = def_value_area(cur_->dtype, arg);
        } else if (strcasecmp(kw, "OPT:") == 0) {
            // Options are OR-ed into range_f, the field that also holds PRP_RANGE_LIST. An unknown
            // option fails the whole file.
            for (int i = 1; i < df->n; i++) {
                if (strcasecmp(df->item[i], "OPT_EXPRESSION") == 0)
                    cur_->range_f |= OPT_EXPRESSION;
                else if (strcasecmp(df->item[i], "OPT_VARIABLE") == 0)
                    cur_->range_f |= OPT_VARIABLE;
                else if (strcasecmp(df->item[i], "OPT_LAST_OUTPUT") == 0)
                    cur_->range_f |= OPT_LAST_OUTPUT;
                else {
                    Kprintf("%s プロパティ・オプション名エラー", df->item[i]);
                    return -1;
                }
            }
        } else if ((cap = cap_keyword(kw)) >= 0) {
            // captions 16 and up have no slot
            if (cap >= PROP_CAP_MAX) {
                Kprintf("%s プロパティ・パラメータ名エラー", kw);
                return -1;
            }
            if (!cur_->cap)
                cur_->cap = static_cast<char **>(k_calloc(PROP_CAP_MAX * sizeof(char *)));
            // The caption array is made on the first CAPn: line; a repeated CAPn: is a setting
            // error.
            if (cur_->cap[cap]) {
                setting_error(cur_);
                return -1;
            }
            cur_->cap[cap] = k_strdup(arg);
        } else {
            Kprintf("%s 予期しないパラメータを検出しました。", kw);
            return -1;
        }
        return 0;
    }

    void discard() override
    {
        free_prop(cur_);
        cur_ = nullptr;
    }

private:
    // "}": the property needs a caption, then takes the next id.
    int close(const def_file *df)
    {
        if (!cur_->caption) {
            setting_error(cur_);
            return -1;
        }
        // A used-up id space, a full name table and a duplicate name all give a negative slot and
        // the duplicate-name message. Ids follow the order of the blocks: the first good block
        // gets 0.
        int slot = next_id_ < PROP_MAX ? def_reg_name(cur_->name, PROP_NAME_WIDTH, prop_hash_tab, PROP_MAX) : -2;
        if (slot < 0) {
            def_file_error(df, "プロパティ名が重複してます。 : %d 行目", cur_->name);
            return -1;
        }
        cur_->prop_id = static_cast<uint8_t>(next_id_);
        prop_info_tab[slot] = cur_;
        prop_id_tab[next_id_++] = static_cast<uint16_t>(slot);
        // Clearing cur_ hands the record to the tables, so discard() and the destructor do not
        // free it.
        cur_ = nullptr;
        return 1;
    }

    prop_info *cur_ = nullptr;
    int next_id_ = 0;
};

} // namespace

// ---- shared value-area helpers ---------------------------------------------

void *def_value_area(int dtype, const char *text)
{
    // Example: "\"abc\"" becomes "abc" in an area of DT_TEXT_AREA bytes, or of the text length
    // plus one when the text is longer. resize cuts t at the terminator left by
    // strip_double_quote.
    if (is_text_type(dtype) && dtype != DT_CHAR) {
        std::string t = text;
        strip_double_quote(&t[0]);
        t.resize(strlen(t.c_str()));
        size_t size = t.size() + 1 > DT_TEXT_AREA ? t.size() + 1 : DT_TEXT_AREA;
        char *area = static_cast<char *>(k_calloc(static_cast<int>(size)));
        memcpy(area, t.c_str(), t.size() + 1);
        return area;
    }
    void *area = make_data_area(dtype, 1);
    make_data_value(dtype, text, area, 0);
    return area;
}

void free_value_area(int dtype, void *area, int count)
{
    if (!area)
        return;
    // Only STRLIST elements own texts to free; every other area is a single block.
    if (dtype == DT_STRLIST) {
        strlist_elem *e = static_cast<strlist_elem *>(area);
        for (int i = 0; i < count; i++)
            k_free(e[i].text);
    }
    k_free(area);
}

int def_reg_name(const char *name, int width, char **slots, int size)
{
    if (src_hash(name, width, slots, size) >= 0)
        return -1;
    int slot = get_hash(name, width, slots, size);
    return slot < 0 ? -2 : slot;
}

int is_const_name(const char *text)
{
    return text && strncasecmp(text, "K_", 2) == 0;
}

// ---- set-up and teardown ---------------------------------------------------

void init_prop_hash_tab(void)
{
    drop_props(nullptr);
}

int read_prop_def_file(const char *path)
{
    // The tables are emptied before reading and again on failure, so a bad file never leaves a
    // partial table. Named ids are resolved only after success, and a name the file lacks keeps
    // -1.
    drop_props(nullptr);
    Kprintf("    Property definition start (%s)", path);
    def_file *df = def_file_open_or_say(path, PROP_SEPARATORS, 16,
                                        "    ! property definition file %s not openned\n");
    if (!df)
        return -1;
    prop_reader reader;
    int rc = reader.read(df);
    def_file_close(df);
    if (rc) {
        drop_props(nullptr);
        return -1;
    }
    for (const named_prop &n : NAMED_PROPS)
        *n.id = src_prop_id(n.name);
    return 0;
}

void free_all_property_tab(void)
{
    // The trace goes to "abc.log" when that file can be opened; the tables are dropped either way.
    FILE *trace = plat_fopen("abc.log", "wb");
    drop_props(trace);
    if (trace)
        fclose(trace);
}

// ---- look-ups --------------------------------------------------------------

int src_prop_ix(const char *name)
{
    // A null name, or a name of 64 bytes or more, is rejected before hashing.
    if (!name || strlen(name) >= 64)
        return -1;
    return src_hash(name, PROP_NAME_WIDTH, prop_hash_tab, PROP_MAX);
}

int src_prop_id(const char *name)
{
    int ix = src_prop_ix(name);
    if (ix < 0 || !prop_info_tab[ix])
        return -1;
    return prop_info_tab[ix]->prop_id;
}

int API_get_prop_id(const char *name)
{
    return src_prop_id(name);
}

prop_info *get_prop_info(int id)
{
    if (id < 0 || id >= PROP_MAX)
        return nullptr;
    int slot = prop_id_tab[id];
    // An unused id holds 0xFFFF, which fails this test while PROP_MAX is below it. The prop_id
    // check also rejects a slot that now holds another property.
    if (slot >= PROP_MAX)
        return nullptr;
    prop_info *p = prop_info_tab[slot];
    return p && p->prop_id == id ? p : nullptr;
}

int get_prop_dtype(int id)
{
    const prop_info *p = get_prop_info(id);
    return p ? p->dtype : -1;
}

int API_get_prop_name(int id, char *out)
{
    const prop_info *p = get_prop_info(id);
    if (!p) {
        strcpy(out, "???");
        return -1;
    }
    strcpy(out, p->name);
    return 0;
}

int get_prp_id_by_dtype(int dtype)
{
    static const char *const names[] = {
        "P_CHAR", "P_INT8", "P_UINT8", "P_INT16", "P_UINT16", "P_INT32", "P_UINT32",
    };
    const char *name = nullptr;
    // names is indexed by the type code itself, so DT_CHAR..DT_UINT32 must be 0..6 in this order.
    // An unknown type, or a property the file lacks, gives 0, the id of the first property
    // defined, rather than -1.
    if (dtype >= DT_CHAR && dtype <= DT_UINT32)
        name = names[dtype];
    else if (dtype == DT_DOUBLE)
        name = "P_DOUBLE";
    else if (dtype == DT_BOOLEAN)
        name = "P_BOOLEAN";
    else if (dtype == DT_STRING)
        name = "P_STRING";
    else if (dtype == DT_STRLIST)
        name = "P_STRLIST";
    int id = name ? src_prop_id(name) : -1;
    return id < 0 ? 0 : id;
}

// ---- kinds -----------------------------------------------------------------

static int is_named(int id, int named)
{
    // A named id that is still -1 matches nothing, so before the file is read every check below
    // fails.
    return id >= 0 && id == named;
}

int API_check_generic_prp(int id)
{
    // These checks give 0 for a match and -1 otherwise.
    return is_named(id, p_pu_name_id) || is_named(id, p_label_id) || is_named(id, p_sub_name_id) ? 0 : -1;
}

int API_check_expres_prp(int id)
{
    return is_named(id, p_expre_id) ? 0 : -1;
}

int API_check_smsg_prp(int id)
{
    return is_named(id, p_psmsg_id) ? 0 : -1;
}

int API_check_item_name_prp(int id)
{
    return is_named(id, p_piname_id) ? 0 : -1;
}

int API_check_smsgid_prp(int id)
{
    return is_named(id, p_psmsgid_id) ? 0 : -1;
}

int get_prp_ref_kind(int id, int dflt)
{
    // The first matching kind wins; a property of none of these kinds gets dflt.
    if (API_check_generic_prp(id) == 0)
        return REF_NAME;
    if (API_check_expres_prp(id) == 0)
        return REF_EXPRESSION;
    if (API_check_smsg_prp(id) == 0)
        return REF_MSG_NAME;
    if (API_check_item_name_prp(id) == 0)
        return REF_ITEM_NAME;
    if (API_check_smsgid_prp(id) == 0)
        return REF_MSG_ID;
    return dflt;
}

// ---- enumerations ----------------------------------------------------------

int API_ck_enum_prp(int id)
{
    const prop_info *p = get_prop_info(id);
    // A property counts as an enumeration once any CAPn: line has made its caption array.
    return p && p->cap ? 1 : 0;
}

const char *API_get_prop_enum_name(int id, int i)
{
    const prop_info *p = get_prop_info(id);
    const char *c = p ? cap_at(p, i) : nullptr;
    return c ? c : "??";
}

int prop_enum_index(int id, const char *text)
{
    const prop_info *p = get_prop_info(id);
    if (!p || !p->cap || !text)
        return -1;
    // Both texts are trimmed and passed through lower_to_upper_str, so " red " matches a caption
    // "RED". The result is the caption number, not the value.
    auto key_of = [](const char *t) {
        std::string k = t;
        trim(&k[0]);
        k.resize(strlen(k.c_str()));
        lower_to_upper_str(&k[0]);
        return k;
    };
    std::string key = key_of(text);
    for (int i = 0; i < PROP_CAP_MAX; i++)
        if (p->cap[i] && key_of(p->cap[i]) == key)
            return i;
    return -1;
}

bool prop_enum_has(int id, long long value)
{
    const prop_info *p = get_prop_info(id);
    // value is used as the caption number directly, not through choice_index.
    return p && cap_at(p, value) != nullptr;
}

int API_get_prop_enum_val(int id, const char *text)
{
    int i = prop_enum_index(id, text);
    // An unmatched text gives 0, the same as caption 0.
    return i < 0 ? 0 : i;
}

// ---- values ----------------------------------------------------------------

void API_get_prop_cap(char *out, int id, const void *value)
{
    std::string s = prop_cap_string(id, value);
    // out must hold the text and its terminator; prop_cap_len gives that size.
    memcpy(out, s.c_str(), s.size() + 1);
}

int prop_cap_len(int id, const void *value)
{
    return static_cast<int>(prop_cap_string(id, value).size()) + 1;
}

int API_get_prp_index(int id, const void *value)
{
    const prop_info *p = get_prop_info(id);
    if (!p || !value)
        return -1;
    if (is_int_type(p->dtype)) {
        if (!p->cap)
            return -1;
        // Integers without captions give -1; DOUBLE and text types always give 0.
        return static_cast<int>(choice_index(p, load_int(p->dtype, value)));
    }
    if (p->dtype == DT_DOUBLE || is_text_type(p->dtype))
        return 0;
    return -1;
}

// A property whose value or range holds numbers (an integer type or DOUBLE).
static const prop_info *numeric_prop(int id)
{
    const prop_info *p = get_prop_info(id);
    if (!p || !p->val || p->num <= 0)
        return nullptr;
    return is_int_type(p->dtype) || p->dtype == DT_DOUBLE ? p : nullptr;
}

int API_get_real_val_for_prp_index(int id, int i, void *out)
{
    // The 8 bytes are zeroed first, so a narrower type leaves the rest at 0.
    memset(out, 0, 8);
    const prop_info *p = numeric_prop(id);
    if (!p || i < 0)
        return -1;
    int dt = p->dtype;
    int len = get_dt_length(dt);
    const char *a = static_cast<const char *>(p->val);
    // For a list, the i-th element is returned, and an i beyond num gives -1. For a pair, the
    // result is low + i with no upper check, e.g. range 5..9 with i 2 gives 7, and i 10 gives 15.
    if (p->range_f & PRP_RANGE_LIST) {
        if (i >= p->num)
            return -1;
        memcpy(out, a + i * len, len);
    } else if (dt == DT_DOUBLE) {
        double d = read_double(a) + i;
        memcpy(out, &d, 8);
    } else {
        store_int(dt, out, 0, load_int(dt, a) + i);
    }
    return 0;
}

int API_get_prp_value_from_index(int id, int i, void **block, int *size)
{
    const prop_info *p = get_prop_info(id);
    if (!p || !p->val)
        return -1;
    // Text types return the whole stored text whatever i is; block is grown with k_realloc and
    // size is set to the byte count.
    if (is_text_type(p->dtype)) {
        const char *t = static_cast<const char *>(p->val);
        int n = static_cast<int>(strlen(t)) + 1;
        *block = k_realloc(*block, n);
        memcpy(*block, t, n);
        *size = n;
        return 0;
    }
    char v[8];
    if (API_get_real_val_for_prp_index(id, i, v) < 0)
        return -1;
    *block = k_realloc(*block, 8);
    memcpy(*block, v, 8);
    *size = 8;
    return 0;
}

int API_set_prp_value(int id, void **block, int *size, const char *text)
{
    const prop_info *p = get_prop_info(id);
    if (!p || !text)
        return -1;
    int dt = p->dtype;
    // Numbers go into a zeroed 8-byte block, and a text gets 4 zero bytes after it, e.g. "abc"
    // gives size 7. Other types leave block and size as they were, but still return the type.
    if (is_int_type(dt) || dt == DT_FLOAT || dt == DT_DOUBLE) {
        *block = k_realloc(*block, 8);
        memset(*block, 0, 8);
        *size = 8;
        if (dt == DT_FLOAT || dt == DT_DOUBLE)
            string_to_data(dt, *block, text);
        else
            store_int(dt, *block, 0, s_atoi(text));
    } else if (dt == DT_STRING || dt == DT_T_DATA || dt == DT_EXPRESSION || dt == DT_SMSG ||
               dt == DT_SMSGID) {
        int n = static_cast<int>(strlen(text)) + 4;
        *block = k_realloc(*block, n);
        memset(*block, 0, n);
        memcpy(*block, text, n - 4);
        *size = n;
    }
    return dt;
}

int API_chk_prp_value(int id, const void *value)
{
    const prop_info *p = get_prop_info(id);
    if (!value || !p)
        return 0;
    int dt = p->dtype;
    // CHAR and the text types DT_T_DATA through DT_SMSGID only need a non-empty value; this relies
    // on those codes being consecutive.
    if (dt == DT_CHAR || (dt >= DT_T_DATA && dt <= DT_SMSGID))
        return *static_cast<const char *>(value) ? 0 : -1;
    // Without a numeric range, any value passes. A pair is inclusive: with 1..10, 10 passes and 11
    // gives -1.
    if (!(is_int_type(dt) || dt == DT_DOUBLE) || !p->val || p->num <= 0)
        return 0;
    int len = get_dt_length(dt);
    const char *a = static_cast<const char *>(p->val);
    if (dt == DT_DOUBLE) {
        double v = read_double(value);
        if (p->range_f & PRP_RANGE_LIST) {
            for (int i = 0; i < p->num; i++)
                if (read_double(a + i * len) == v)
                    return 0;
            return -1;
        }
        return read_double(a) <= v && v <= read_double(a + len) ? 0 : -1;
    }
    // read_int gives unsigned types their unsigned value
    long long v = load_int(dt, value);
    if (p->range_f & PRP_RANGE_LIST) {
        for (int i = 0; i < p->num; i++)
            if (load_int(dt, a + i * len) == v)
                return 0;
        return -1;
    }
    return load_int(dt, a) <= v && v <= load_int(dt, a + len) ? 0 : -1;
}

int API_get_prp_range_str(int id, char *out)
{
    out[0] = 0;
    const prop_info *p = numeric_prop(id);
    if (!p)
        return -1;
    int dt = p->dtype;
    int len = get_dt_length(dt);
    const char *a = static_cast<const char *>(p->val);
    // out must hold the text. List elements are joined with ", ", and unsigned types print with
    // %u.
    auto value_text = [&](int i) {
        if (dt == DT_DOUBLE)
            return range_double(a + i * len);
        long long v = load_int(dt, a + i * len);
        return is_unsigned_type(dt) ? plat_format("%u", static_cast<unsigned>(v))
                                    : plat_format("%d", static_cast<int>(v));
    };
    std::string s;
    if (p->range_f & PRP_RANGE_LIST) {
        s = "取りうる値は ";
        for (int i = 0; i < p->num; i++) {
            if (i)
                s += ", ";
            s += value_text(i);
        }
    } else if (dt == DT_DOUBLE) {
        s = "範囲は " + range_double(a) + " ～ " + range_double(a + len) + " です";
    } else if (dt == DT_CHAR || dt == DT_UINT8 || dt == DT_UINT16 || dt == DT_UINT32) {
        s = plat_format("範囲は %u ～ %u です", static_cast<unsigned>(load_int(dt, a)),
                static_cast<unsigned>(load_int(dt, a + len)));
    } else {
        s = plat_format("範囲は %d ～ %d です", static_cast<int>(load_int(dt, a)),
                static_cast<int>(load_int(dt, a + len)));
    }
    memcpy(out, s.c_str(), s.size() + 1);
    return 0;
}

std::string prp_value_string(const cmd_prp *e)
{
    const prop_info *p = e ? get_prop_info(e->prop_id) : nullptr;
    if (!p)
        return std::string();
    // A variable reference shows its stored text as it is. Otherwise the command's value is shown,
    // or the property default when the command has none.
    if (e->val_var_flag & REF_VARIABLE)
        return e->data ? static_cast<const char *>(e->data) : "";
    const void *value = e->data ? e->data : p->dflt;
    if (!value)
        return std::string();
    int dt = p->dtype;
    if (is_int_type(dt) && p->cap && p->val && p->num > 0) {
        long long v = load_int(dt, value);
        int len = get_dt_length(dt);
        const char *a = static_cast<const char *>(p->val);
        // For a list, the caption is the one at the position of the matching value. For a pair,
        // captions are tried from low upward, stopping at the first missing or empty one; with low
        // 0 and captions 0..2, value 1 gives caption 1, and 5 falls through to the number.
        if (p->range_f & PRP_RANGE_LIST) {
            for (int i = 0; i < p->num && i < PROP_CAP_MAX; i++)
                if (p->cap[i] && *p->cap[i] && load_int(dt, a + i * len) == v)
                    return p->cap[i];
        } else {
            long long low = load_int(dt, a);
            for (int i = 0; i < PROP_CAP_MAX && p->cap[i] && *p->cap[i]; i++)
                if (low + i == v)
                    return p->cap[i];
        }
    }
    // CHAR prints as one character. T_DATA and EXPRESSION print fixed texts, not their contents,
    // and any other type gives "0".
    if (dt == DT_CHAR)
        return plat_format("%c", *static_cast<const char *>(value));
    if (is_int_type(dt) && dt != DT_BOOLEAN) {
        long long v = load_int(dt, value);
        return is_unsigned_type(dt) ? plat_format("%u", static_cast<unsigned>(v))
                                    : plat_format("%d", static_cast<int>(v));
    }
    if (dt == DT_BOOLEAN)
        return plat_format("%d", static_cast<int>(load_int(dt, value)));
    if (dt == DT_DOUBLE)
        return plat_format("%g", read_double(value));
    if (dt == DT_STRING || dt == DT_SMSG || dt == DT_SMSGID)
        return static_cast<const char *>(value);
    if (dt == DT_T_DATA)
        return "DT_data";
    if (dt == DT_EXPRESSION)
        return "DT_expression ";
    return "0";
}
