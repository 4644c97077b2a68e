// Variables: the library templates (global, PU-local, system and the system
// backup), the project and per-PU tables, their look-ups and copies, and the
// variable definition file's reader and writer.
#include "defint.h"
#include "tvxplat.h"

#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

// The global templates: the id map gives the slot for an id, and the key and record of that id sit
// at that slot in the other two arrays. The lvar, svar and xvar sets below use the same layout for
// the PU-local, system and backup templates.
char *var_hash_tab[PRJ_VAR_MAX];
uint16_t var_id_tab[PRJ_VAR_MAX];
var_info *var_info_tab[PRJ_VAR_MAX];
char *lvar_hash_tab[PRJ_VAR_MAX];
uint16_t lvar_id_tab[PRJ_VAR_MAX];
var_info *lvar_info_tab[PRJ_VAR_MAX];
char *svar_hash_tab[PRJ_VAR_MAX];
uint16_t svar_id_tab[PRJ_VAR_MAX];
var_info *svar_info_tab[PRJ_VAR_MAX];
char *xvar_hash_tab[PRJ_VAR_MAX];
uint16_t xvar_id_tab[PRJ_VAR_MAX];
var_info *xvar_info_tab[PRJ_VAR_MAX];

namespace {

const int kNameOut = 256;   // names copied out, terminator included
const int kViewField = 64;  // text fields of the editor view
const int kViewValueMax = 65534;
// These characters split definition file lines into items; read_block takes a block head's kind
// from item 2 and a parameter's value from item 1.
const char *const kSeparators = " ={}\t";
// This is the most comma items that API_make_new_var parses from a value list; any further items
// are dropped.
const int kValueItemMax = 256;

// Id counters of the definition reader, per scope.
int g_next_global = 0;
// read_var_def_file resets the local counter on every call and the global one only on pass 1; only
// init_var_hash_tab resets the system counter.
int g_next_local = 0;
int g_next_system = 0;

typedef var_table_ref vtab;

// This runs at static start-up and fills each library id map with 0xFF bytes, the same fill that
// alloc_tab and init_var_hash_tab give an empty map.
struct id_maps_init {
    id_maps_init() {
        memset(var_id_tab, 0xFF, sizeof var_id_tab);
        memset(lvar_id_tab, 0xFF, sizeof lvar_id_tab);
        memset(svar_id_tab, 0xFF, sizeof svar_id_tab);
        memset(xvar_id_tab, 0xFF, sizeof xvar_id_tab);
    }
} g_id_maps_init;

// Each maker returns a view over the fixed library arrays, in the order id map, keys, records;
// nothing is allocated.
vtab def_global() { return {var_id_tab, var_hash_tab, var_info_tab}; }
vtab def_local() { return {lvar_id_tab, lvar_hash_tab, lvar_info_tab}; }
vtab def_system() { return {svar_id_tab, svar_hash_tab, svar_info_tab}; }
vtab def_backup() { return {xvar_id_tab, xvar_hash_tab, xvar_info_tab}; }

// Null and any pointer value below 256 count as no name, so a small integer passed as a name takes
// the failure path instead of being read.
bool no_name(const char *name) { return (uintptr_t)name < 256; }

// The first byte picks the scope: "@x" is PU-local, "#x" is system, and anything else, including
// no name, is global, which is 0.
uint32_t scope_of(const char *name) {
    if (no_name(name))
        return 0;
    if (name[0] == '@')
        return VAR_SCOPE_LOCAL;
    if (name[0] == '#')
        return VAR_SCOPE_SYSTEM;
    return 0;
}

// The local bit is tested first, so a scope with both bits set goes to the local template.
vtab def_table(uint32_t scope) {
    if (scope & VAR_SCOPE_LOCAL)
        return def_local();
    if (scope & VAR_SCOPE_SYSTEM)
        return def_system();
    return def_global();
}

// A negative pu selects index PRJ_PU_MAX of var_table_of.
vtab pu_table(prj_blk *p, int pu) { return var_table_of(p, pu < 0 ? PRJ_PU_MAX : pu, VAR_SCOPE_LOCAL); }

// The table of a scope: system always the library's; PU-local the PU's own
// table (pu -1: the project's template); otherwise the project table.
vtab prj_table(int prj, int pu, uint32_t scope) { return var_table_of(prj_block(prj), pu, scope); }

// A type counts as text when API_char_type_check returns 0; text values are counted in bytes, all
// others in elements.
bool is_text(int dtype) { return API_char_type_check(dtype) == 0; }

int elem_len(int dtype) { return get_dt_length(dtype); }

// Look-up key: double quotes stripped, cut at '[' when asked. A '[' that is
// the second byte of a two-byte character ("ー" is 0x81 0x5B) is no index.
std::string key_of(const char *name, bool cut_index) {
    // The work is done on a copy, so the caller's name is never changed.
    std::string s(name);
    strip_double_quote(&s[0]);
    // The strip works in place and may shorten the text, so the size is cut back to the new
    // terminator.
    s.resize(strlen(s.c_str()));
    if (cut_index) {
        // ck_char is used so that a trail byte equal to '[' is not taken for the start of an
        // index; "abc[3]" becomes "abc".
        const char *b = ck_char(s.c_str(), '[');
        if (b)
            s.resize((size_t)(b - s.c_str()));
    }
    return s;
}

int find_slot(const vtab &t, const std::string &key) {
    // A key of PRJ_NAME_WIDTH bytes or more could not have been stored, so it is reported absent
    // without a search; an unallocated table also gives -1.
    if (!t.ok() || key.size() >= (size_t)PRJ_NAME_WIDTH)
        return -1;
    return src_hash_ix(key.c_str(), t.hash, PRJ_VAR_MAX);
}

int lowest_free(const vtab &t) {
    if (!t.ok())
        return -1;
    // The result is the lowest free id, not a slot; callers combine it with the scope bits to form
    // a new id.
    for (int i = 0; i < PRJ_VAR_MAX; i++)
        if (t.idmap[i] == PRJ_ID_FREE)
            return i;
    return -1;
}

// Only the text of each of the n elements is freed; the element array itself stays with the
// caller.
void free_strlist(void *area, int n) {
    if (!area)
        return;
    strlist_elem *e = (strlist_elem *)area;
    for (int i = 0; i < n; i++)
        k_free_ptr((void **)&e[i].text);
}

// A text area never holds fewer than count bytes.
void *new_area(int dtype, int count) {
    if (count < 0)
        count = 0;
    // Text areas larger than the default get a plain zeroed block of count bytes; everything else,
    // small text included, goes through make_data_area.
    if ((dtype == DT_CHAR || dtype == DT_STRING) && count > DT_TEXT_AREA)
        return k_calloc(count);
    return make_data_area(dtype, count);
}

// Bytes of a value area that are in use (count elements, or count bytes).
size_t area_used(const var_info *r) {
    // Example: 4 elements of a 2-byte type give 8 bytes, and a text of count 10 gives 10.
    if (r->count <= 0)
        return 0;
    if (is_text(r->dtype))
        return (size_t)r->count;
    return (size_t)r->count * (size_t)elem_len(r->dtype);
}

void free_record(var_info **slot) {
    var_info *r = *slot;
    if (!r)
        return;
    // A string list owns one text per element in both value and xvalue; the element count of
    // xvalue comes from its byte size.
    if (r->dtype == DT_STRLIST) {
        free_strlist(r->value, r->count);
        free_strlist(r->xvalue, r->xsize / (int)sizeof(strlist_elem));
    }
    k_free_ptr((void **)&r->value);
    k_free_ptr((void **)&r->xvalue);
    k_free_ptr((void **)&r->name);
    k_free_ptr((void **)&r->caption);
    k_free_ptr((void **)slot);
}

void free_slot(const vtab &t, int slot) {
    var_info *r = t.recs[slot];
    if (r) {
        // The id map entry is cleared only if it still points at this slot, so an id that already
        // maps to another slot keeps that mapping.
        int id = r->id & VAR_IX_MASK;
        if (t.idmap[id] == slot)
            t.idmap[id] = PRJ_ID_FREE;
    }
    free_record(&t.recs[slot]);
    k_free_ptr((void **)&t.hash[slot]);
}

// Frees every record reachable through ids 0..n-1 (at most PRJ_VAR_MAX) and marks those ids free;
// the arrays themselves stay allocated, and n is returned unchanged.
int term_tab(const vtab &t, int n) {
    if (!t.ok())
        return n;
    int lim = n < PRJ_VAR_MAX ? n : PRJ_VAR_MAX;
    for (int id = 0; id < lim; id++) {
        uint16_t slot = t.idmap[id];
        if (slot == PRJ_ID_FREE || slot >= PRJ_VAR_MAX)
            continue;
        free_record(&t.recs[slot]);
        k_free_ptr((void **)&t.hash[slot]);
        t.idmap[id] = PRJ_ID_FREE;
    }
    return n;
}

// Only the arrays that are still null are created, so a table already in use keeps its contents; a
// new id map is filled with 0xFF bytes, the hash and record arrays with nulls.
void alloc_tab(uint16_t **idmap, char ***hash, var_info ***recs) {
    if (!*idmap) {
        *idmap = (uint16_t *)k_malloc(sizeof(uint16_t) * PRJ_VAR_MAX);
        memset(*idmap, 0xFF, sizeof(uint16_t) * PRJ_VAR_MAX);
    }
    if (!*hash)
        *hash = (char **)k_calloc(sizeof(char *) * PRJ_VAR_MAX);
    if (!*recs)
        *recs = (var_info **)k_calloc(sizeof(var_info *) * PRJ_VAR_MAX);
}

void free_tab(uint16_t **idmap, char ***hash, var_info ***recs) {
    // Records are freed before the arrays that point to them, and the hash index is dropped before
    // its key array goes.
    term_tab({*idmap, *hash, *recs}, PRJ_VAR_MAX);
    hash_ix_drop(*hash);
    k_free_ptr((void **)idmap);
    k_free_ptr((void **)hash);
    k_free_ptr((void **)recs);
}

// An area for count elements of dtype (text types: count bytes) holding
// the first n of src; n is at most count.
void *dup_area(int dtype, const void *src, int n, int count) {
    // count is raised to n first so the copy always fits; every branch asks for at least one byte
    // or element.
    if (count < n)
        count = n;
    if (n < 0)
        n = 0;
    if (is_text(dtype)) {
        char *d = (char *)k_calloc(count > 0 ? count : 1);
        if (n > 0)
            memcpy(d, src, (size_t)n);
        return d;
    }
    if (dtype == DT_STRLIST) {
        strlist_elem *d = (strlist_elem *)k_calloc((count > 0 ? count : 1) * (int)sizeof(strlist_elem));
        const strlist_elem *s = (const strlist_elem *)src;
        for (int i = 0; i < n; i++) {
            d[i].size = s[i].size;
            if (s[i].text) {
                // Each text goes into a buffer of at least its old capacity: size 8 holding "abc"
                // (len 4) gives 8 bytes, while size 2 holding "abc" gives 4.
                int len = (int)strlen(s[i].text) + 1;
                int cap = s[i].size > len ? s[i].size : len;
                d[i].text = (char *)k_calloc(cap);
                memcpy(d[i].text, s[i].text, (size_t)len);
            }
        }
        return d;
    }
    // For fixed-size types, n elements are copied and the rest up to count stay zero.
    size_t len = (size_t)elem_len(dtype);
    size_t bytes = (size_t)(count > 0 ? count : 0) * len;
    void *d = k_calloc(bytes > 0 ? (int)bytes : 1);
    if (n > 0)
        memcpy(d, src, (size_t)n * len);
    return d;
}

void *dup_value(const var_info *r) {
    // A record without a value gives null; otherwise the new area holds exactly count elements.
    if (!r->value)
        return nullptr;
    return dup_area(r->dtype, r->value, r->count, r->count);
}

// The shallow copy brings id, type, count and flags; name, caption and value are then duplicated
// so the two records share no memory. The extra area is not copied, so the copy starts with xsize
// 0.
void copy_record(var_info **dst, const var_info *src) {
    var_info *r = (var_info *)k_malloc(sizeof(var_info));
    *r = *src;
    r->name = k_strdup(src->name);
    r->caption = k_strdup(src->caption);
    r->value = dup_value(src);
    r->xsize = 0;
    r->xvalue = nullptr;
    *dst = r;
}

// dst := copy of src (both allocated; what dst held is freed first).
void copy_tab(const vtab &dst, const vtab &src) {
    if (!dst.ok() || !src.ok())
        return;
    // dst is emptied first, so any id that src lacks ends up free in dst.
    term_tab(dst, PRJ_VAR_MAX);
    for (int id = 0; id < PRJ_VAR_MAX; id++) {
        uint16_t slot = src.idmap[id];
        if (slot == PRJ_ID_FREE || slot >= PRJ_VAR_MAX || !src.hash[slot] || !src.recs[slot])
            continue;
        // Keys and records keep their slot numbers, so each id maps to the same slot in both
        // tables; the whole PRJ_NAME_WIDTH key buffer is copied.
        dst.hash[slot] = (char *)k_calloc(PRJ_NAME_WIDTH);
        memcpy(dst.hash[slot], src.hash[slot], PRJ_NAME_WIDTH);
        copy_record(&dst.recs[slot], src.recs[slot]);
        dst.idmap[id] = slot;
    }
    // The key array was rewritten without the hash index, so the index is dropped, as free_tab and
    // init_var_hash_tab do after wholesale changes.
    hash_ix_drop(dst.hash);
}

// Insert step shared by the template and project tables.
int reg_hash(const vtab &t, const char *name, const var_info *rec) {
    // Fails on an unallocated table, no name, a name too long for PRJ_NAME_WIDTH, a name already
    // present or an id already in use; on success it returns the slot.
    if (!t.ok() || no_name(name) || !rec)
        return -1;
    std::string key = key_of(name, false);
    if (!name_fits("変数", key.c_str(), PRJ_NAME_WIDTH) || find_slot(t, key) >= 0)
        return -1;
    // Only the index bits of the id address the map; the scope is already given by which table t
    // is.
    int id = rec->id & VAR_IX_MASK;
    if (t.idmap[id] != PRJ_ID_FREE)
        return -1;
    if (key.size() >= 63)
        key.resize(63);
    int slot = get_hash_ix(key.c_str(), PRJ_NAME_WIDTH, t.hash, PRJ_VAR_MAX);
    if (slot < 0)
        return -1;
    // The record is copied shallowly: the name, caption and value pointers of rec now belong to
    // the table, and the caller must not free them after a success.
    var_info *r = (var_info *)k_malloc(sizeof(var_info));
    *r = *rec;
    t.recs[slot] = r;
    t.idmap[id] = (uint16_t)slot;
    return slot;
}

var_info *find_record(int prj, int pu, const char *name) {
    if (no_name(name))
        return nullptr;
    // The index suffix is cut, so "cnt[2]" finds the record of cnt.
    std::string key = key_of(name, true);
    vtab t = prj_table(prj, pu, scope_of(key.c_str()));
    int slot = find_slot(t, key);
    return slot < 0 ? nullptr : t.recs[slot];
}

bool is_registered_const(const std::string &name) {
    // Names that start with K_ in any case and that src_const_ix knows are constants; the make
    // functions return 0 for them without creating anything.
    return name.size() >= 2 && strncasecmp(name.c_str(), "K_", 2) == 0 &&
           src_const_ix(name.c_str()) >= 0;
}

// Owned name without double quotes and without an index suffix.
char *record_name(const char *name) { return k_strdup(key_of(name, true).c_str()); }

// ---- text of a value (editor view and file writer) ----------------------

bool all_zero(const unsigned char *p, int n) {
    for (int i = 0; i < n; i++)
        if (p[i])
            return false;
    return true;
}

// Appends part (with a "," before it unless first); false when the text
// would grow beyond limit characters.
bool append_item(std::string &out, const std::string &part, bool first, size_t limit) {
    // Example: out "1,2", part "3" and limit 5 give "1,2,3"; with limit 4 nothing is added, and
    // false stops the caller's loop.
    size_t add = part.size() + (first ? 0 : 1);
    if (out.size() + add > limit)
        return false;
    if (!first)
        out += ',';
    out += part;
    return true;
}

std::string value_text(const var_info *r, size_t limit) {
    // limit caps the returned text; an item that would pass it is dropped whole, together with
    // every item after it.
    std::string out;
    if (r->dtype == DT_STRLIST) {
        const strlist_elem *e = (const strlist_elem *)r->value;
        // Each item is written inside double quotes; quotes already around a stored text are
        // removed first, so they are not doubled.
        for (int i = 0; e && i < r->count; i++) {
            std::string s = e[i].text ? e[i].text : "";
            if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
                s = s.substr(1, s.size() - 2);
            if (!append_item(out, "\"" + s + "\"", i == 0, limit))
                break;
        }
        return out;
    }
    if (is_text(r->dtype)) {
        std::string s;
        // The text ends at the first NUL or after count bytes, whichever comes first.
        if (r->value && r->count > 0)
            s.assign((const char *)r->value, strnlen((const char *)r->value, (size_t)r->count));
        // The two quotes count toward limit.
        if (s.size() + 2 > limit) {
            // cut whole characters only: a lone lead byte would take the quote
            std::vector<char> cut(limit >= 2 ? limit - 1 : 1);
            copy_text_cut(cut.data(), s.c_str(), cut.size());
            s = cut.data();
        }
        return "\"" + s + "\"";
    }
    int len = elem_len(r->dtype);
    if (!r->value || r->count <= 0 || len <= 0)
        return out;
    const unsigned char *v = (const unsigned char *)r->value;
    // last stays 0 when every element is zero, so element 0 is always written and trailing zero
    // elements are dropped: values 1,0,3,0,0 of an integer type give "1,0,3".
    int last = 0;
    for (int i = 0; i < r->count; i++)
        if (!all_zero(v + (size_t)i * len, len))
            last = i;
    for (int i = 0; i <= last; i++) {
        char buf[DT_TEXT_OUT];
        buf[0] = 0;
        data_to_string(r->dtype, buf, v + (size_t)i * len);
        if (!append_item(out, buf, i == 0, limit))
            break;
    }
    return out;
}

void prop_name(int id, char *out) {
    prop_info *p = get_prop_info(id);
    copy_text_cut(out, p && p->name ? p->name : "???", kViewField);
}

void fill_view(const var_info *r, char *out, size_t limit) {
    // The whole view is cleared first, so each fixed-offset field ends in a NUL after
    // copy_text_cut fills it.
    memset(out, 0, VAR_VIEW_SIZE);
    copy_text_cut(out + VAR_VIEW_NAME, r->name, kViewField);
    copy_text_cut(out + VAR_VIEW_CAPTION, r->caption, kViewField);
    prop_name(r->prop_id, out + VAR_VIEW_PROP);
    copy_text_cut(out + VAR_VIEW_DTYPE, API_get_dt_name(r->dtype), kViewField);
    // The count is written as decimal text, and write_section puts it on the size line.
    snprintf(out + VAR_VIEW_COUNT, kViewField, "%d", r->count);
    std::string v = value_text(r, limit);
    copy_text_cut(out + VAR_VIEW_VALUE, v.c_str(), VAR_VIEW_VALUE_SIZE);
}

// ---- definition file reader ----------------------------------------------

void free_parts(var_info *r) {
    // Frees what a stack record owns; unlike free_record, it leaves xvalue and the record itself
    // alone.
    if (r->dtype == DT_STRLIST)
        free_strlist(r->value, r->count);
    k_free_ptr((void **)&r->value);
    k_free_ptr((void **)&r->caption);
    k_free_ptr((void **)&r->name);
}

// Called before a new value area replaces the old one, so list texts are freed using the old
// count.
void drop_value(var_info *r) {
    if (r->dtype == DT_STRLIST)
        free_strlist(r->value, r->count);
    k_free_ptr((void **)&r->value);
}

// Items 0..count-1 of a comma list into the value area.
void store_array(var_info *r, const char *item) {
    // This needs a value area from an earlier SIZE line; without one, the items are ignored.
    if (!r->value || r->count <= 0)
        return;
    std::string text(item);
    // A list item without its own leading quote is wrapped in quotes, so abc becomes "abc"; texts
    // of two bytes or fewer are left as they are.
    if (r->dtype == DT_STRLIST && text.size() > 2 && text[0] != '"')
        text = "\"" + text + "\"";
    std::vector<char> line(text.begin(), text.end());
    line.push_back(0);
    // At most count items are split off; any further commas in the text are ignored.
    std::vector<char *> items((size_t)r->count, nullptr);
    int n = get_field_item(line.data(), items.data(), ",", r->count, DEF_LINE_MAX);
    for (int i = 0; i < n && i < r->count; i++)
        make_data_value(r->dtype, items[i], r->value, i);
    free_item_mem(items.data(), n);
}

// One NAME = KIND { ... } block; the head is the current line.
int read_block(def_file *df, int pass) {
    // The head line names the variable and its kind, and the kind must be a known property name;
    // the property also fixes the data type.
    const char *kind = df->item[2];
    int prop = src_prop_id(kind);
    if (prop < 0) {
        Kprintf("%s 変数名エラーが検出されました。", kind);
        return -1;
    }
    var_info r;
    memset(&r, 0, sizeof r);
    r.prop_id = (uint8_t)prop;
    r.dtype = (uint8_t)get_prop_dtype(prop);
    // The read pass is stored as const_flag.
    r.const_flag = (uint8_t)pass;
    r.attr = 1;
    r.name = record_name(df->item[0]);
    if (!name_fits("変数", r.name, PRJ_NAME_WIDTH)) {
        def_file_error(df, "変数定義ファイル文法エラー : %d 行目", nullptr);
        free_parts(&r);
        return -1;
    }
    for (;;) {
        // Parameter lines are read until "}"; a read error, or end of file before the brace,
        // discards the record.
        int got = def_file_next(df);
        if (got < 0) {
            free_parts(&r);
            return -1;
        }
        if (got == 0) {
            Kprintf("予期しないEOFを検出しました。中止します。");
            free_parts(&r);
            return -1;
        }
        if (def_file_kw(df, 0, "}"))
            break;
        if (def_file_kw(df, 0, "CAPTION:")) {
            k_free_ptr((void **)&r.caption);
            r.caption = def_caption(df);
        } else if (def_file_kw(df, 0, "SIZE:")) {
            // Text types take their size from VALUE, so a SIZE line is skipped for them.
            if (is_text(r.dtype))
                continue;
            if (df->n < 2) {
                Kprintf("%s 変数パラメータ名エラー", df->line);
                free_parts(&r);
                return -1;
            }
            int count = s_atoi(df->item[1]);
            if (count > VAR_ARRAY_MAX || count < 0) {
                Kprintf("var %s array size over than %d", r.name, VAR_ARRAY_MAX);
                free_parts(&r);
                return -1;
            }
            // A second SIZE line replaces the area and drops any values already stored, so for
            // arrays a VALUE line must come after SIZE.
            drop_value(&r);
            r.count = count;
            if (count > 0)
                r.value = make_data_area(r.dtype, count);
        } else if (def_file_kw(df, 0, "VALUE:")) {
            if (df->n < 2) {
                Kprintf("%s 変数パラメータ名エラー", df->line);
                free_parts(&r);
                return -1;
            }
            if (is_text(r.dtype)) {
                size_t len = strlen(df->item[1]);
                drop_value(&r);
                // Example: the value abc gives count 6 and a zeroed 10-byte area holding abc, so
                // the text stays terminated.
                r.count = (int)len + 3;
                r.value = k_calloc((int)len + 7);
                memcpy(r.value, df->item[1], len);
            } else {
                store_array(&r, df->item[1]);
            }
        } else {
            Kprintf("%s 予期しないパラメータを検出しました。", df->item[0]);
            free_parts(&r);
            return -1;
        }
    }
    // CAPTION is required; a block without one is rejected.
    if (!r.caption || !r.name || !r.name[0]) {
        Kprintf("変数 %s の設定が間違っています。", r.name ? r.name : "");
        free_parts(&r);
        return -1;
    }
    uint32_t scope = scope_of(r.name);
    // Each scope has its own counter, and the counter advances even when registration below fails.
    int *counter = (scope & VAR_SCOPE_LOCAL)    ? &g_next_local
                   : (scope & VAR_SCOPE_SYSTEM) ? &g_next_system
                                                : &g_next_global;
    // The id is the scope bits OR'd with the running number; the third local block of one read
    // gets VAR_SCOPE_LOCAL | 2.
    r.id = (int32_t)(scope | (uint32_t)(*counter)++);
    // On success the table holds r's name, caption and value, so r is not freed here.
    if (reg_hash(def_table(scope), r.name, &r) < 0) {
        def_file_error(df, "変数名が重複してます。 : %d 行目", nullptr);
        free_parts(&r);
        return -1;
    }
    return 0;
}

// ---- file writer -----------------------------------------------------------

const char *const kRule = "//----------------------------------------------------+\r\n";

bool skipped_name(const char *name) {
    return strncasecmp(name, "K_", 2) == 0 || strncasecmp(name, "#K_", 3) == 0;
}

void write_section(FILE *fp, const char *title, const vtab &t, std::vector<char> &view) {
    fputs(kRule, fp);
    fputs(title, fp);
    fputs(kRule, fp);
    // The section title is written even for an unallocated table.
    if (!t.ok())
        return;
    const char *value_head = "        value:      ";
    // The reader takes lines of at most DEF_LINE_MAX bytes.
    size_t limit = DEF_LINE_MAX - strlen(value_head);
    // Records are written in id order, not in slot order.
    for (int id = 0; id < PRJ_VAR_MAX; id++) {
        uint16_t slot = t.idmap[id];
        if (slot == PRJ_ID_FREE || slot >= PRJ_VAR_MAX)
            continue;
        const var_info *r = t.recs[slot];
        // Records marked invalid by API_make_var_invalid, and names starting with K_ or #K_ in any
        // case, are left out.
        if (!r || !r->name || r->prop_id == VAR_PROP_INVALID || skipped_name(r->name))
            continue;
        // The value text is cut so that the value line, prefix included, fits one reader line.
        fill_view(r, view.data(), limit);
        // name and caption whole: the view's fields are cut to 63 bytes
        fprintf(fp, "%s = %s{\r\n", r->name, view.data() + VAR_VIEW_PROP);
        fprintf(fp, "        caption:    \"%s\"\r\n", r->caption ? r->caption : "");
        fprintf(fp, "        size:       %s\r\n", view.data() + VAR_VIEW_COUNT);
        // An empty value line would not read back.
        if (view[VAR_VIEW_VALUE])
            fprintf(fp, "%s%s\r\n", value_head, view.data() + VAR_VIEW_VALUE);
        fputs("        }\r\n\r\n", fp);
    }
}

// A new record under the lowest free index of t, with a cleared value area
// of count elements; 0, or -1 (logged) when it cannot be made.
int add_record(const vtab &t, uint32_t scope, const std::string &key, int dtype, int prop,
               int count, const char *caption, int attr) {
    // A name that does not fit PRJ_NAME_WIDTH is refused without the log line below.
    if (!name_fits("変数", key.c_str(), PRJ_NAME_WIDTH))
        return -1;
    // The new id is the lowest free index of t; a full table or a negative count leads to the log
    // line below.
    int ix = lowest_free(t);
    if (ix >= 0 && count >= 0) {
        var_info r;
        memset(&r, 0, sizeof r);
        r.prop_id = (uint8_t)prop;
        r.id = (int32_t)(scope | (uint32_t)ix);
        r.dtype = (uint8_t)dtype;
        r.attr = (uint8_t)attr;
        r.name = k_strdup(key.c_str());
        r.caption = k_strdup(caption);
        r.count = count;
        // The area is zeroed and holds count bytes for text types, or count elements for other
        // types.
        r.value = new_area(dtype, count);
        // On success the table owns name, caption and value; on failure they are freed here.
        if (reg_hash(t, key.c_str(), &r) >= 0)
            return 0;
        free_parts(&r);
    }
    Kprintf("変数 %s は登録できませんでした。", key.c_str());
    return -1;
}

}  // namespace

uint32_t get_var_scope(const char *name) { return scope_of(name); }

int init_var_hash_tab(void) {
    // The backup table is left as it is.
    vtab tabs[3] = {def_global(), def_local(), def_system()};
    for (const vtab &t : tabs) {
        term_tab(t, PRJ_VAR_MAX);  // a second set-up must not lose what the first read
        // term_tab frees what the id map reaches; the arrays are then cleared as a whole.
        memset(t.hash, 0, sizeof(char *) * PRJ_VAR_MAX);
        hash_ix_drop(t.hash);
        memset(t.recs, 0, sizeof(var_info *) * PRJ_VAR_MAX);
        memset(t.idmap, 0xFF, sizeof(uint16_t) * PRJ_VAR_MAX);
    }
    // The system table starts empty again, so its ids start from 0 again.
    g_next_system = 0;
    return 0;
}

int get_def_new_var_id(const char *name) {
    if (no_name(name))
        return -1;
    uint32_t scope = scope_of(name);
    // Example: for "@x" with local ids 0 and 1 in use, the result is VAR_SCOPE_LOCAL | 2. Nothing
    // is reserved, so two calls with no registration in between return the same id.
    int ix = lowest_free(def_table(scope));
    return ix < 0 ? -1 : (int)(scope | (uint32_t)ix);
}

int get_prj_new_var_id(int prj, int pu, const char *name) {
    if (no_name(name))
        return -1;
    uint32_t scope = scope_of(name);
    // Works like get_def_new_var_id, but against the project or PU table that prj and pu choose.
    int ix = lowest_free(prj_table(prj, pu, scope));
    return ix < 0 ? -1 : (int)(scope | (uint32_t)ix);
}

int src_def_var_id(const char *name) {
    if (no_name(name))
        return -1;
    // The key keeps any index suffix here, and the result carries the hash slot in its index bits,
    // not the record's id.
    std::string key = key_of(name, false);
    uint32_t scope = scope_of(key.c_str());
    int slot = find_slot(def_table(scope), key);
    return slot < 0 ? -1 : (int)(scope | (uint32_t)slot);
}

int src_prj_var_ix(int prj, int pu, const char *name) {
    if (no_name(name))
        return -1;
    // Works like src_def_var_id but with the index suffix cut; the index bits hold the slot, which
    // can differ from the id.
    std::string key = key_of(name, true);
    uint32_t scope = scope_of(key.c_str());
    int slot = find_slot(prj_table(prj, pu, scope), key);
    return slot < 0 ? -1 : (int)(scope | (uint32_t)slot);
}

int src_prj_var_id(int prj, int pu, const char *name) {
    // This and the look-ups below go through find_record, so quotes and an index suffix in name
    // are ignored.
    var_info *r = find_record(prj, pu, name);
    if (!r)
        return -1;
    // Records with '@' names get the local bit added, whatever their stored id holds.
    if (scope_of(r->name) & VAR_SCOPE_LOCAL)
        return (int)((uint32_t)r->id | VAR_SCOPE_LOCAL);
    return r->id;
}

var_info *get_var_info_ptr(int prj, int pu, const char *name) {
    return find_record(prj, pu, name);
}

var_info *get_var_info_ptr_by_x(int prj, int pu, int ix) { return var_info_at(prj, pu, ix); }

const char *get_var_key_by_x(int prj, int pu, int ix) { return var_key_at(prj, pu, ix); }

void *API_get_var_data_ptr(int prj, int pu, const char *name) {
    var_info *r = find_record(prj, pu, name);
    return r ? r->value : nullptr;
}

void *get_var_xdata_ptr(int prj, int pu, const char *name) {
    var_info *r = find_record(prj, pu, name);
    return r ? r->xvalue : nullptr;
}

// Returns the record's extra area and, when dtype is given, its data type; the result is null when
// ix names no record.
void *get_var_xaddr(int prj, int pu, int ix, int *dtype) {
    var_info *r = get_var_info_ptr_by_x(prj, pu, ix);
    if (!r)
        return nullptr;
    if (dtype)
        *dtype = r->dtype;
    return r->xvalue;
}

int get_var_size(int prj, int pu, const char *name) {
    var_info *r = find_record(prj, pu, name);
    // Returns -1 when the name is unknown; for text types the count is in bytes.
    return r ? r->count : -1;
}

int API_get_var_data_type(int prj, int pu, const char *name) {
    var_info *r = find_record(prj, pu, name);
    return r ? r->dtype : -1;
}

void *realloc_var_area(int prj, int pu, const char *name, int dtype, int n) {
    var_info *r = find_record(prj, pu, name);
    if (!r)
        return nullptr;
    // An n of 0 or less changes nothing and returns the current area.
    if (n <= 0)
        return r->value;
    // The size uses the dtype argument, while the used bytes come from the record's own type; a
    // type with no element length counts one byte per element.
    size_t len = elem_len(dtype) > 0 ? (size_t)elem_len(dtype) : 1;
    size_t want = (size_t)n * len;
    size_t have = area_used(r);
    // The area only grows. Example: 4 int32 values (16 bytes) and n 10 of a 4-byte type give a new
    // 40-byte area with the 16 bytes copied in; count is not changed.
    if (want <= have && r->value)
        return r->value;
    void *area = k_calloc((int)want);
    if (r->value && have)
        memcpy(area, r->value, have < want ? have : want);
    k_free(r->value);
    r->value = area;
    return area;
}

void *realloc_var_xarea(int prj, int pu, const char *name, int, int size) {
    var_info *r = find_record(prj, pu, name);
    if (!r || size < 0)
        return nullptr;
    // The new area has exactly size bytes (one when size is 0) and takes the first min(xsize,
    // size) bytes of the old area.
    char *area = (char *)k_calloc(size > 0 ? size : 1);
    if (r->xvalue && r->xsize > 0)
        memcpy(area, r->xvalue, (size_t)(r->xsize < size ? r->xsize : size));
    // List elements past the new size lose their texts; the text pointers of the kept elements
    // were copied above and now belong to the new area.
    if (r->dtype == DT_STRLIST && r->xsize > size) {
        // texts of the pairs that are cut off
        strlist_elem *e = (strlist_elem *)r->xvalue;
        int keep = size / (int)sizeof(strlist_elem);
        for (int i = keep; i < r->xsize / (int)sizeof(strlist_elem); i++)
            k_free_ptr((void **)&e[i].text);
    }
    k_free(r->xvalue);
    r->xvalue = area;
    r->xsize = size;
    return area;
}

int make_def_a_var(int dtype, int prop, const char *name, int count, const char *caption) {
    if (no_name(name))
        return -1;
    std::string key = key_of(name, false);
    // Registered constants are not stored as variables, and 0 reports success.
    if (is_registered_const(key))
        return 0;
    uint32_t scope = scope_of(key.c_str());
    vtab t = def_table(scope);
    int slot = find_slot(t, key);
    if (slot < 0) {
        // a template text area is always 256 bytes
        int n = count >= 0 && is_text(dtype) ? DT_TEXT_AREA : count;
        return add_record(t, scope, key, dtype, prop, n, caption, 1);
    }
    var_info *r = t.recs[slot];
    // An existing template is only ever enlarged; a smaller or equal count leaves it unchanged.
    if (!r || r->count >= count)
        return 0;
    // The new area has 3 spare bytes past the count bytes or count elements, and the used part of
    // the old value is copied in.
    size_t bytes = is_text(r->dtype) ? (size_t)count + 3
                                     : (size_t)count * (size_t)elem_len(r->dtype) + 3;
    void *area = k_calloc((int)bytes);
    size_t have = area_used(r);
    if (r->value && have)
        memcpy(area, r->value, have);
    k_free(r->value);
    r->value = area;
    r->count = count;
    return 0;
}

int make_prj_a_var(int prj, int pu, int dtype, int prop, const char *name, int count,
                   const char *caption, int attr) {
    if (no_name(name))
        return -1;
    std::string key = key_of(name, true);
    if (is_registered_const(key))
        return 0;
    uint32_t scope = scope_of(key.c_str());
    vtab t = prj_table(prj, pu, scope);
    // Unlike the template path, this path fails on an unallocated project or PU table.
    if (!t.ok())
        return -1;
    int slot = find_slot(t, key);
    if (slot < 0)
        return add_record(t, scope, key, dtype, prop, count, caption, attr);
    var_info *r = t.recs[slot];
    // The same count leaves the record untouched; a negative count is refused here for an existing
    // record, and by add_record for a new name.
    if (!r || r->count == count)
        return 0;
    if (count < 0)
        return -1;
    int old = r->count > 0 ? r->count : 0;
    if (is_text(r->dtype)) {
        // attr is only set when it was 0, so an attr given earlier is kept.
        if (r->attr == 0)
            r->attr = (uint8_t)attr;
        // A text area gets DT_TEXT_AREA bytes per count, and the first min(old, count) bytes are
        // kept. Example: shrinking count 10 to 4 keeps 4 bytes and clears byte 3, so the text
        // stays terminated.
        size_t bytes = (size_t)count * DT_TEXT_AREA;
        char *area = (char *)k_calloc(bytes > 0 ? (int)bytes : 1);
        if (r->value && old)
            memcpy(area, r->value, (size_t)(old < count ? old : count));
        if (count < old && count > 0)
            area[count - 1] = 0;
        k_free(r->value);
        r->value = area;
    } else {
        int len = elem_len(r->dtype);
        // Texts of list elements that fall off the end are freed before the area is replaced, so
        // no text is left without an owner.
        if (r->dtype == DT_STRLIST && r->value) {
            strlist_elem *e = (strlist_elem *)r->value;
            for (int i = count; i < old; i++)
                k_free_ptr((void **)&e[i].text);
        }
        size_t bytes = (size_t)count * (size_t)len;
        char *area = (char *)k_calloc(bytes > 0 ? (int)bytes : 1);
        size_t keep = (size_t)(old < count ? old : count) * (size_t)len;
        if (r->value && keep)
            memcpy(area, r->value, keep);
        k_free(r->value);
        r->value = area;
    }
    r->count = count;
    return 0;
}

int reg_def_var_hash(const char *name, const var_info *rec) {
    if (no_name(name))
        return -1;
    // The scope comes from the uncut key; as in reg_hash, rec's owned pointers pass to the table
    // on success.
    return reg_hash(def_table(scope_of(key_of(name, false).c_str())), name, rec);
}

int reg_prj_var_hash(int prj, int pu, const char *name, const var_info *rec) {
    if (no_name(name))
        return -1;
    return reg_hash(prj_table(prj, pu, scope_of(key_of(name, false).c_str())), name, rec);
}

void delete_a_var(int prj, const char *name) {
    if (no_name(name))
        return;
    std::string key = key_of(name, true);
    uint32_t scope = scope_of(key.c_str());
    // System-scope names are never deleted here, so the library's system table is left alone.
    if (scope & VAR_SCOPE_SYSTEM)
        return;
    // PU-local names are looked up in PU 0's table.
    vtab t = prj_table(prj, 0, scope);
    int slot = find_slot(t, key);
    // Only this slot is freed; its id becomes free unless that id already maps to another slot.
    if (slot >= 0)
        free_slot(t, slot);
}

int term_var_tab(uint16_t *idmap, var_info **records, char **hash, int n) {
    // The exported argument order is id map, records, keys, while vtab takes id map, keys,
    // records.
    return term_tab({idmap, hash, records}, n);
}

void term_def_var_info(void) {
    // All four library tables are emptied in place and their ids become free; the static arrays
    // themselves remain.
    term_tab(def_global(), PRJ_VAR_MAX);
    term_tab(def_local(), PRJ_VAR_MAX);
    term_tab(def_system(), PRJ_VAR_MAX);
    term_tab(def_backup(), PRJ_VAR_MAX);
}

void term_prj_var_info(int prj) {
    prj_blk *p = prj_block(prj);
    if (!p)
        return;
    free_tab(&p->var_id_tab, &p->var_hash_tab, &p->var_info_tab);
    free_tab(&p->lvar_id_tab, &p->lvar_hash_tab, &p->lvar_info_tab);
    // The per-PU tables are freed only when all three pointer arrays exist, but those arrays are
    // released in every case.
    if (p->pu_lvar_id_tab && p->pu_lvar_hash_tab && p->pu_lvar_info_tab)
        for (int pu = 0; pu < PRJ_PU_MAX; pu++)
            free_tab(&p->pu_lvar_id_tab[pu], &p->pu_lvar_hash_tab[pu], &p->pu_lvar_info_tab[pu]);
    k_free_ptr((void **)&p->pu_lvar_id_tab);
    k_free_ptr((void **)&p->pu_lvar_hash_tab);
    k_free_ptr((void **)&p->pu_lvar_info_tab);
}

void API_copy_prj_var(int prj) {
    prj_blk *p = prj_block(prj);
    if (!p) {
        Kprintf("prj_tab[%d] not allocated", prj);
        return;
    }
    // Any missing arrays are created, then the global templates replace whatever the project table
    // held.
    alloc_tab(&p->var_id_tab, &p->var_hash_tab, &p->var_info_tab);
    copy_tab({p->var_id_tab, p->var_hash_tab, p->var_info_tab}, def_global());
}

namespace {

// The pointer arrays start zeroed, so each PU's table pointers stay null until alloc_tab creates
// them; the result is always true.
bool pu_arrays(prj_blk *p) {
    if (!p->pu_lvar_id_tab)
        p->pu_lvar_id_tab = (uint16_t **)k_calloc(sizeof(uint16_t *) * PRJ_PU_MAX);
    if (!p->pu_lvar_hash_tab)
        p->pu_lvar_hash_tab = (char ***)k_calloc(sizeof(char **) * PRJ_PU_MAX);
    if (!p->pu_lvar_info_tab)
        p->pu_lvar_info_tab = (var_info ***)k_calloc(sizeof(var_info **) * PRJ_PU_MAX);
    return true;
}

vtab fresh_pu_table(prj_blk *p, int pu) {
    pu_arrays(p);
    alloc_tab(&p->pu_lvar_id_tab[pu], &p->pu_lvar_hash_tab[pu], &p->pu_lvar_info_tab[pu]);
    return pu_table(p, pu);
}

}  // namespace

void API_copy_local_var(int prj, int pu) {
    prj_blk *p = prj_block(prj);
    if (!p) {
        Kprintf("!!! prj_tab[%d] not allocated", prj);
        return;
    }
    // Out-of-range PU numbers are ignored without a message.
    if (pu < 0 || pu >= PRJ_PU_MAX)
        return;
    // The PU's table is refilled from the local templates on every call.
    copy_tab(fresh_pu_table(p, pu), def_local());
    // The project-level local table is built from the templates only the first time; later calls
    // keep it as it is.
    if (!p->lvar_id_tab || !p->lvar_hash_tab || !p->lvar_info_tab) {
        alloc_tab(&p->lvar_id_tab, &p->lvar_hash_tab, &p->lvar_info_tab);
        copy_tab({p->lvar_id_tab, p->lvar_hash_tab, p->lvar_info_tab}, def_local());
    }
}

void API_copy_lvar_from_pu0(int prj, int pu) {
    prj_blk *p = prj_block(prj);
    // PU 0 is the source, so only pu 1..PRJ_PU_MAX-1 can be the target.
    if (!p || pu <= 0 || pu >= PRJ_PU_MAX)
        return;
    // Nothing happens unless PU 0's table exists.
    vtab src = pu_table(p, 0);
    if (!src.ok())
        return;
    copy_tab(fresh_pu_table(p, pu), src);
}

void API_redeclare_var_value(var_info *r, int old_dtype, int old_count, const void *src, int n) {
    if (!r)
        return;
    // The old area is freed with the type and count it had, since r may already carry the new
    // dtype and count.
    if (old_dtype == DT_STRLIST)
        free_strlist(r->value, old_count);
    k_free_ptr((void **)&r->value);
    int count = r->count > 0 ? r->count : 0;
    if (!src || n < 0)
        n = 0;
    if (is_text(r->dtype)) {
        // the text and its terminator, never fewer than count bytes
        n = (int)strnlen((const char *)src, (size_t)n);
        r->value = dup_area(r->dtype, src, n, count > n ? count : n + 1);
    } else {
        // Elements past n stay zero, and elements of src past count are not copied.
        r->value = dup_area(r->dtype, src, n < count ? n : count, count);
    }
}

void API_free_pu_lvar(int prj, int pu) {
    prj_blk *p = prj_block(prj);
    // PU 0 is never freed here, and nothing happens before the per-PU arrays exist.
    if (!p || pu <= 0 || pu >= PRJ_PU_MAX || !p->pu_lvar_id_tab || !p->pu_lvar_hash_tab || !p->pu_lvar_info_tab)
        return;
    free_tab(&p->pu_lvar_id_tab[pu], &p->pu_lvar_hash_tab[pu], &p->pu_lvar_info_tab[pu]);
}

// Copies the system templates into the backup table, and API_restore_var_info copies them back; as
// with any copy_tab, extra areas are not carried.
void API_backup_var_info(void) { copy_tab(def_backup(), def_system()); }

void API_restore_var_info(void) { copy_tab(def_system(), def_backup()); }

int API_get_var_name(int prj, int pu, int filter, int id, char *out, int mode) {
    if (!out)
        return -1;
    out[0] = 0;
    // The id's scope bits choose the table, and its index bits choose the id map entry.
    vtab t = prj_table(prj, pu, (uint32_t)id & VAR_SCOPE_MASK);
    if (!t.ok())
        return -1;
    uint16_t slot = t.idmap[id & VAR_IX_MASK];
    if (slot == PRJ_ID_FREE || slot >= PRJ_VAR_MAX)
        return -1;
    const var_info *r = t.recs[slot];
    // Invalid records are never named, and mode 1 also skips records whose attr is 0.
    if (!r || !r->name || r->prop_id == VAR_PROP_INVALID || (mode == 1 && r->attr == 0))
        return -1;
    int d = r->dtype;
    bool ok;
    // Only the low 7 bits of filter pick the type group; 9 and any value not listed match nothing,
    // while 100 matches every type.
    switch (filter & 0x7F) {
    case 0: ok = d == DT_INT8 || d == DT_UINT8; break;
    case 1: ok = d == DT_INT16 || d == DT_UINT16; break;
    case 2: ok = d == DT_INT32 || d == DT_UINT32; break;
    case 3: ok = d == DT_INT64 || d == DT_UINT64; break;
    case 4: ok = d == DT_FLOAT; break;
    case 5: ok = d == DT_DOUBLE; break;
    case 6: ok = d >= DT_INT8 && d <= DT_UINT64; break;
    case 7: ok = d == DT_FLOAT || d == DT_DOUBLE; break;
    case 8:
    case 10: ok = is_text(d) || d == DT_STRLIST; break;
    case 11: ok = d >= DT_INT8 && d <= DT_BOOLEAN; break;
    case 12: ok = d == DT_STRLIST; break;
    case 100: ok = true; break;
    default: ok = false; break;
    }
    if (!ok)
        return -1;
    size_t len = strlen(r->name);
    bool item_var = strncmp(r->name, "m_", 2) == 0;
    // Ids from 0x20000000 to 0x3FFFFFFF name only records that start with m_ and are at least 3
    // characters long; all other ids skip exactly those records.
    if (id >= 0x20000000 && id <= 0x3FFFFFFF) {
        if (!(item_var && len >= 3))
            return -1;
    } else if (item_var && len > 2) {
        return -1;
    }
    // The name is cut to kNameOut bytes, its terminator included.
    copy_text_cut(out, r->name, kNameOut);
    return 0;
}

int API_get_var_info(int prj, int pu, const char *name, char *out) {
    if (!out)
        return -1;
    // The view is cleared even when the name is not found.
    memset(out, 0, VAR_VIEW_SIZE);
    const var_info *r = find_record(prj, pu, name);
    if (!r)
        return -1;
    // The value text may run up to kViewValueMax characters before fill_view cuts it to the view
    // field.
    fill_view(r, out, kViewValueMax);
    return 0;
}

int API_make_new_var(int prj, const char *name, int dtype, int count, const char *values,
                     const char *caption) {
    // dtype is passed as the property too; the prop_id of the record is replaced below by the one
    // that get_prp_id_by_dtype gives.
    if (make_prj_a_var(prj, 0, dtype, dtype, name, count, caption, 1) < 0)
        return -1;
    var_info *r = find_record(prj, 0, name);
    if (!r)
        return -1;
    r->prop_id = (uint8_t)get_prp_id_by_dtype(dtype);
    if (!values)
        return 0;
    if (is_text(r->dtype)) {
        // Text values have their double quotes stripped, and the count grows to hold the text and
        // its terminator: "abc" with count 2 becomes count 4.
        std::string s = key_of(values, false);
        int need = (int)s.size() + 1;
        if (need > r->count)
            r->count = need;
        char *area = (char *)k_calloc(r->count);
        memcpy(area, s.c_str(), s.size());
        k_free(r->value);
        r->value = area;
        return 0;
    }
    if (!r->value || r->count <= 0)
        return 0;
    std::vector<char> line(values, values + strlen(values) + 1);
    char *items[kValueItemMax] = {};
    // Up to kValueItemMax comma items are parsed, and only the first count of them are stored.
    int n = get_field_item(line.data(), items, ",", kValueItemMax, DEF_LINE_MAX);
    for (int i = 0; i < n && i < r->count; i++) {
        // Every list item is wrapped in quotes before make_data_value, whereas store_array wraps
        // only items without a leading quote.
        if (r->dtype == DT_STRLIST) {
            std::string q = std::string("\"") + items[i] + "\"";
            make_data_value(r->dtype, q.c_str(), r->value, i);
        } else {
            make_data_value(r->dtype, items[i], r->value, i);
        }
    }
    free_item_mem(items, n);
    return 0;
}

void API_make_var_invalid(int prj, const char *name) {
    if (no_name(name))
        return;
    std::string key = key_of(name, true);
    vtab t = prj_table(prj, 0, scope_of(key.c_str()));
    int slot = find_slot(t, key);
    if (slot < 0)
        return;
    // The record stays in its slot with its id, but its property is marked invalid, so listing and
    // saving skip it.
    if (t.recs[slot])
        t.recs[slot]->prop_id = VAR_PROP_INVALID;
    // The first byte of the key is overwritten with '%', so the stored key no longer equals the
    // name, and hash_ix_note is told which slot changed.
    t.hash[slot][0] = '%';
    hash_ix_note(t.hash, slot, PRJ_VAR_MAX);
}

void API_xcopy_strlist_var(var_info *rec, char **items, int n) {
    if (!rec || n < 0)
        return;
    // An earlier extra area is freed, with its element count taken from xsize.
    if (rec->xvalue)
        API_free_strlist_var(&rec->xvalue, rec->xsize / (int)sizeof(strlist_elem));
    strlist_elem *e = (strlist_elem *)k_calloc((n > 0 ? n : 1) * (int)sizeof(strlist_elem));
    for (int i = 0; items && i < n; i++) {
        // A null or empty item leaves a null text in its element.
        if (!items[i] || !items[i][0])
            continue;
        size_t len = strlen(items[i]);
        char *t = (char *)k_calloc((int)len + 1);
        memcpy(t, items[i], len + 1);
        strip_double_quote(t);
        API_str_decode(t, t);
        e[i].text = t;
        // size records the raw item length plus the terminator, taken before the quotes are
        // stripped and the text is decoded in place.
        e[i].size = (int32_t)len + 1;
    }
    rec->xvalue = e;
    // xsize is in bytes, n elements of strlist_elem; free_record and realloc_var_xarea divide it
    // back into elements.
    rec->xsize = n * (int)sizeof(strlist_elem);
}

void API_free_strlist_var(void **area, int n) {
    if (!area || !*area)
        return;
    // The texts are freed first, then the array, and *area ends up null.
    free_strlist(*area, n);
    k_free_ptr(area);
}

// The new file is written beside the old one and takes its place only when
// whole; the old one becomes the backup then (plat_save), so a failed save
// leaves both the file and its backup as they were.
int API_save_var_def_file(int prj, const char *path, const char *backup) {
    prj_blk *p = prj_block(prj);
    if (!p || !path || !backup)
        return -1;
    // Nothing is written to the target unless plat_save_begin succeeds.
    plat_save *save = plat_save_begin(path, backup);
    if (!save)
        return -1;
    FILE *fp = plat_save_file(save);
    fputs("//*****************************************************\r\n", fp);
    fputs("// variable.txt                                       *\r\n", fp);
    fputs("//*****************************************************\r\n", fp);
    fputs("\r\n", fp);
    std::vector<char> view(VAR_VIEW_SIZE);
    // The Local section comes from PU 0's table when it exists, and otherwise from the project's
    // local template.
    vtab local = pu_table(p, 0);
    if (!local.ok())
        local = {p->lvar_id_tab, p->lvar_hash_tab, p->lvar_info_tab};
    write_section(fp, "// 1. Global                                          |\r\n",
                  {p->var_id_tab, p->var_hash_tab, p->var_info_tab}, view);
    write_section(fp, "// 2. Local                                           |\r\n", local, view);
    // System variables always come from the library table.
    write_section(fp, "// 3. System                                          |\r\n", def_system(),
                  view);
    // The result of the save is the result of plat_save_commit.
    return plat_save_commit(save);
}

int read_var_def_file(const char *path, int pass) {
    Kprintf("    Variable definition start (%s)", path ? path : "");
    def_file *df = def_file_open_or_say(path, kSeparators, DEF_ITEM_MAX,
                                        "    ! var definition file %s not opened\n");
    if (!df)
        return -1;
    // Global ids restart only on pass 1, so a read with any other pass value continues the global
    // numbering from the read before; local ids restart on every read.
    if (pass == 1)
        g_next_global = 0;
    g_next_local = 0;
    int result = 0;
    for (;;) {
        int got = def_file_next(df);
        if (got < 0) {
            result = -1;
            break;
        }
        // The loop ends without error at end of file or at an end marker line.
        if (got == 0 || def_file_is_end(df))
            break;
        // Every top-level line must be a block head; anything else ends the read with an error.
        if (!def_file_is_head(df, nullptr)) {
            def_file_error(df, "変数定義ファイル文法エラー : %d 行目", nullptr);
            result = -1;
            break;
        }
        // The first bad block stops the read, and the blocks read before it stay registered.
        if (read_block(df, pass) < 0) {
            result = -1;
            break;
        }
    }
    // Once the file is open, it is closed on every path.
    def_file_close(df);
    return result;
}
