// Constant definitions: the constant file, the constant table and the
// scratch file that re-states the constants as variable definitions.
#include "defint.h"
#include "tvxplat.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

// Reads the constant definition file into three tables kept like the command tables. Names go into
// const_hash_tab by slot, each const_info goes into const_info_tab at that slot, and const_id_tab
// maps the sequential constant id to the slot. const_reader supplies the hooks that
// def_block_reader calls: open starts a constant with a name and data type, line takes CAPTION:
// and VALUE: lines, and "}" registers the constant. read_const_def_file clears the tables before
// reading and again on failure, and make_const_var_file rewrites the same file as variable
// definitions. Look-ups go by name through the hash, or by id with a check of const_id.
char *const_hash_tab[CONST_MAX];
const_info *const_info_tab[CONST_MAX];
uint16_t const_id_tab[CONST_MAX];

namespace {

const char CONST_SEPARATORS[] = " ={}\t";

void free_const(const_info *c)
{
    if (!c)
        return;
    k_free(c->name);
    k_free(c->caption);
    free_value_area(c->dtype, c->val, 1);
    k_free(c);
}

void clear_consts()
{
    for (int i = 0; i < CONST_MAX; i++) {
        free_const(const_info_tab[i]);
        const_info_tab[i] = nullptr;
        k_free_ptr(reinterpret_cast<void **>(&const_hash_tab[i]));
        const_id_tab[i] = 0xFFFF;
    }
}

class const_reader : public def_block_reader {
public:
    const_reader() : def_block_reader("定数定義ファイル文法エラー : %d 行目", CONST_NAME_WIDTH) {}
    // An unfinished constant is freed together with the reader.
    ~const_reader() override { free_const(cur_); }

protected:
    void open(const char *name, int dtype) override
    {
        cur_ = static_cast<const_info *>(k_calloc(sizeof(const_info)));
        cur_->dtype = static_cast<uint8_t>(dtype);
        cur_->name = k_strdup(name);
    }

    // Returns 0 for an accepted line, 1 when "}" registers the constant, and -1 for an error.
    int line(def_file *df) override
    {
        const char *kw = df->item[0];
        const char *arg = df->n > 1 ? df->item[1] : "";
        if (strcmp(kw, "}") == 0)
            return close(kw);
        // A repeated CAPTION: or VALUE: line replaces the earlier one. The value is parsed for the
        // type given at open.
        if (strcasecmp(kw, "CAPTION:") == 0) {
            k_free(cur_->caption);
            cur_->caption = def_caption(df);
        } else if (strcasecmp(kw, "VALUE:") == 0) {
            free_value_area(cur_->dtype, cur_->val, 1);
            cur_->val = def_value_area(cur_->dtype, arg);
        } else {
            Kprintf("%s 予期しないパラメータを検出しました。", kw);
            return -1;
        }
        return 0;
    }

    void discard() override
    {
        free_const(cur_);
        cur_ = nullptr;
    }

private:
    // "}": the constant needs a caption, then takes the next id.
    int close(const char *kw)
    {
        if (!cur_->caption) {
            Kprintf("定数 %s の設定が間違っています。", kw);
            return -1;
        }
        // -2 means every id is used. Any negative slot is reported as a duplicate.
        int slot = next_id_ < CONST_MAX ? def_reg_name(cur_->name, CONST_NAME_WIDTH, const_hash_tab, CONST_MAX) : -2;
        if (slot < 0) {
            Kprintf("%s 定数が二重に記述されています。", cur_->name);
            Kprintf("[内容] : %s", cur_->name);
            return -1;
        }
        // A constant without a VALUE: line gets a fresh area from make_data_area.
        if (!cur_->val)
            cur_->val = make_data_area(cur_->dtype, 1);
        cur_->const_id = static_cast<uint8_t>(next_id_);
        const_info_tab[slot] = cur_;
        const_id_tab[next_id_++] = static_cast<uint16_t>(slot);
        cur_ = nullptr;
        return 1;
    }

    const_info *cur_ = nullptr;
    // Ids start at 0 for each reader. read_const_def_file clears the tables first, so these ids
    // line up with const_id_tab.
    int next_id_ = 0;
};

} // namespace

int read_const_def_file(const char *path)
{
    // Earlier constants are dropped even if this read then fails.
    clear_consts();
    Kprintf("    Constant definition start (%s)", path);
    def_file *df = def_file_open_or_say(path, CONST_SEPARATORS, 4,
                                        "    ! const definition file %s not openned\n");
    if (!df)
        return -1;
    const_reader reader;
    int rc = reader.read(df);
    def_file_close(df);
    if (rc) {
        clear_consts();
        return -1;
    }
    return 0;
}

int make_const_var_file(const char *tmp_path, const char *const_path)
{
    def_file *df = def_file_open_or_say(const_path, CONST_SEPARATORS, DEF_ITEM_MAX, nullptr);
    if (!df)
        return -1;
    FILE *out = plat_fopen(tmp_path, "wb");
    if (!out) {
        def_file_fault(whole_path(tmp_path), plat_errno_text(errno));
        def_file_close(df);
        return -1;
    }
    // errno of the first write that failed; a buffered one shows at the close.
    int out_err = 0;
    auto wrote = [&out_err](int n) {
        if (n < 0 && !out_err)
            out_err = errno ? errno : EIO;
    };
    int rc = 0;
    int r;
    while ((r = def_file_next(df)) > 0) {
        if (def_file_is_end(df))
            break;
        if (def_file_is_head(df, nullptr)) {
            // The head keeps its first item and writes the third item with a P_ prefix: a third
            // item T becomes "first = P_T {".
            wrote(fprintf(out, "%s %s P_%s %s\r\n", df->item[0], "=", df->item[2], "{"));
        } else if (def_file_kw(df, 0, "}") || def_file_kw(df, 0, "CAPTION:")) {
            wrote(fprintf(out, "        %s\r\n", df->line));
        } else if (def_file_kw(df, 0, "VALUE:")) {
            // Each value line is preceded by a size line of 1. SIZE: lines are dropped, and any
            // other line stops the rewrite with -1.
            wrote(fprintf(out, "        size:       1\r\n"));
            wrote(fprintf(out, "        %s\r\n", df->line));
        } else if (!def_file_kw(df, 0, "SIZE:")) {
            rc = -1;
            break;
        }
    }
    if (r < 0)
        rc = -1;
    def_file_close(df);
    // errno is cleared so that a failed fclose reports its own errno, or EIO when it sets none.
    errno = 0;
    if (fclose(out) != 0)
        wrote(-1);
    if (out_err) {
        def_file_fault(whole_path(tmp_path), plat_errno_text(out_err));
        rc = -1;
    }
    return rc;
}

int src_const_ix(const char *name)
{
    if (!name || strlen(name) >= 64)
        return -1;
    return src_hash(name, CONST_NAME_WIDTH, const_hash_tab, CONST_MAX);
}

const_info *get_const_info(const char *name)
{
    int ix = src_const_ix(name);
    return ix < 0 ? nullptr : const_info_tab[ix];
}

int get_const_dtype(int id)
{
    // As with commands, the slot must hold a constant whose const_id equals id; otherwise the
    // result is -1.
    if (id < 0 || id >= CONST_MAX || const_id_tab[id] >= CONST_MAX)
        return -1;
    const const_info *c = const_info_tab[const_id_tab[id]];
    return c && c->const_id == id ? c->dtype : -1;
}

int copy_const_value(const char *name, int dtype, void *area, int i)
{
    const const_info *c = get_const_info(name);
    if (!c) {
        Kprintf("定数 %s が登録されておりません。", name);
        return -1;
    }
    // The stored type must match dtype exactly. i is passed to copy_data as the element to write.
    if (c->dtype != dtype) {
        Kprintf("定数 %s のデータタイプと違います。", name);
        return -1;
    }
    copy_data(dtype, area, c->val, i);
    return 0;
}

void free_all_const_tab(void)
{
    clear_consts();
}

void print_const_tab(void)
{
    int n = 0;
    for (int id = 0; id < CONST_MAX; id++) {
        int slot = const_id_tab[id];
        // Stops at the first unused id.
        if (slot >= CONST_MAX || !const_info_tab[slot])
            break;
        const const_info *c = const_info_tab[slot];
        Kprintf("(%d) %s  (x=0x%x)\n", id, c->name, slot);
        Kprintf("    const_id=0x%02x   data_type=%d\n", c->const_id, c->dtype);
        Kprintf("    name=%s     caption=%s\n", c->name, c->caption ? c->caption : "");
        // Text constants print as stored; other types are converted through data_to_string.
        if (API_char_type_check(c->dtype) == 0) {
            Kprintf("    val : %s\n", static_cast<const char *>(c->val));
        } else {
            char text[DT_TEXT_OUT] = {};
            data_to_string(c->dtype, text, c->val);
            Kprintf("    val : %s\n", text);
        }
        n++;
    }
    Kprintf("no. of const = %d\n", n);
}
