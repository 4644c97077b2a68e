// Line reader of the definition files.
#include "defint.h"
#include "tvxplat.h"

#include <errno.h>
#include <string.h>
#include <strings.h>

namespace {

// Why a file cannot be read: a name that is not there is a missing file,
// also when a folder on its way is missing.
std::string read_reason(int err)
{
    // A zero errno is reported as EIO, so a failure that set no code still gets a reason; only
    // ENOENT gets the fixed missing-file text.
    return err == ENOENT ? "ファイルがありません。" : plat_errno_text(err ? err : EIO);
}

} // namespace

bool file_not_there(int err)
{
    return err == ENOENT || err == ENOTDIR;
}

std::string whole_path(const char *name)
{
    // A null name counts as empty. Example: folder "/home/u" and "./a.def" give "/home/u/a.def",
    // and folder "/" gives "/a.def"; only one leading "./" or ".\" is dropped.
    std::string n = name ? name : "";
    std::string dir;
    if ((!n.empty() && (n[0] == '/' || n[0] == '\\')) || !plat_current_folder(&dir))
        return n;
    if (n.compare(0, 2, "./") == 0 || n.compare(0, 2, ".\\") == 0)
        n.erase(0, 2);
    return dir == "/" ? dir + n : dir + "/" + n;
}

void def_file_fault(const std::string &path, const std::string &reason)
{
    std::string text = path.empty() ? reason : path + " : " + reason;
    Kprintf("    ! %s", text.c_str());
    note_setup_fault(text);
}

def_file *def_file_open(const char *path, const char *separators, int max_items)
{
    if (!path || !separators) {
        errno = EINVAL;
        return nullptr;
    }
    // Neither a folder nor a pipe or a device: they read as no file or wait.
    FILE *fp = plat_fopen_plain(path);
    if (!fp)
        return nullptr;
    def_file *df = static_cast<def_file *>(k_calloc(sizeof(def_file)));
    df->fp = fp;
    df->path = k_strdup(whole_path(path).c_str());
    df->separators = separators;
    if (max_items < 1)
        max_items = 1;
    df->max_items = max_items > DEF_ITEM_MAX ? DEF_ITEM_MAX : max_items;
    return df;
}

def_file *def_file_open_or_say(const char *path, const char *separators, int max_items,
                               const char *not_opened)
{
    def_file *df = def_file_open(path, separators, max_items);
    if (df)
        return df;
    // Saved before Kprintf runs, so the reason is the one from the failed open.
    int err = errno;
    if (not_opened)
        Kprintf(not_opened, path ? path : "");
    if (path && *path)
        def_file_fault(whole_path(path), read_reason(err));
    else
        def_file_fault("", "ファイル名がありません。");
    return nullptr;
}

// Reads one physical line into df->line without its line end.
// 1 line read, 0 end of file, -1 line longer than DEF_LINE_MAX, -2 read
// error (errno kept).
static int read_line(def_file *df)
{
    int len = 0;
    bool any = false;
    bool over = false;
    int c;
    // A line ends at "\n", at "\r\n", or at a "\r" just before end of file; any other byte after
    // "\r" is pushed back and the "\r" is kept. Bytes past DEF_LINE_MAX are still read up to the
    // line end and dropped, so the next call starts on the next line.
    while ((c = getc(df->fp)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        if (c == '\r') {
            int d = getc(df->fp);
            if (d == '\n' || d == EOF)
                break;
            ungetc(d, df->fp);
        }
        if (len < DEF_LINE_MAX)
            df->line[len++] = static_cast<char>(c);
        else
            over = true;
    }
    df->line[len] = 0;
    if (ferror(df->fp))
        return -2;
    // A last line without a line end still counts: "abc" then end of file gives 1, and the next
    // call gives 0.
    if (!any)
        return 0;
    // Blank and too long lines are counted too, so messages name the physical line.
    df->line_no++;
    return over ? -1 : 1;
}

int def_file_next(def_file *df)
{
    // Item pointers taken from the previous line are no longer valid after this call.
    free_item_mem(df->item, df->n);
    df->n = 0;
    for (;;) {
        int r = read_line(df);
        if (r == 0)
            return 0;
        if (r == -2) {
            def_file_fault(df->path, read_reason(errno));
            return -1;
        }
        if (r < 0) {
            Kprintf("行が長すぎます(最大 %d バイト) : %d 行目", DEF_LINE_MAX, df->line_no);
            return -1;
        }
        trim(df->line);
        if (!df->line[0])
            continue;
        // Items are cut from the copy in work, so line keeps the trimmed text that def_file_error
        // prints.
        memcpy(df->work, df->line, strlen(df->line) + 1);
        df->n = get_field_item(df->work, df->item, df->separators, df->max_items, DEF_LINE_MAX);
        if (df->n > 0)
            return 1;
    }
}

int def_file_kw(const def_file *df, int i, const char *word)
{
    if (i < 0 || i >= df->n || !df->item[i])
        return 0;
    return strcasecmp(df->item[i], word) == 0;
}

int def_file_is_end(const def_file *df)
{
    return df->n >= 1 && def_file_kw(df, 0, "$end");
}

int def_file_is_head(const def_file *df, const char *type)
{
    // A head is exactly four items, as in "NAME = TYPE {"; a null type accepts any type.
    if (df->n != 4 || strcmp(df->item[1], "=") != 0 || strcmp(df->item[3], "{") != 0)
        return 0;
    return !type || def_file_kw(df, 2, type);
}

char *def_caption(const def_file *df)
{
    return k_strdup(df->n > 1 ? df->item[1] : "");
}

void def_file_error(const def_file *df, const char *format, const char *content)
{
    Kprintf(format, df->line_no);
    Kprintf("[内容] : %s", content ? content : df->line);
}

void def_file_close(def_file *df)
{
    if (!df)
        return;
    free_item_mem(df->item, df->n);
    if (df->fp)
        fclose(df->fp);
    k_free(df->path);
    k_free(df);
}

int def_block_reader::read(def_file *df)
{
    bool in_block = false;
    int r;
    // Outside a block only "$end" or a head may come; inside a block, lines go to line() until it
    // returns 1. A file that ends outside a block is good even without "$end", while "$end" or the
    // end of file inside a block fails.
    while ((r = def_file_next(df)) > 0) {
        if (!in_block) {
            if (def_file_is_end(df))
                return 0;
            if (!def_file_is_head(df, nullptr) || strlen(df->item[0]) >= static_cast<size_t>(name_width_)) {
                def_file_error(df, head_error_, nullptr);
                return -1;
            }
            int dt = API_get_data_type_id(df->item[2]);
            if (dt < 0) {
                Kprintf("%s データタイプエラーが検出されました。", df->item[2]);
                return -1;
            }
            open(df->item[0], dt);
            in_block = true;
            continue;
        }
        if (def_file_is_end(df))
            break;
        int rc = line(df);
        if (rc < 0)
            break;
        if (rc > 0)
            in_block = false;
    }
    if (r == 0 && !in_block)
        return 0;
    if (in_block && (r == 0 || def_file_is_end(df)))
        Kprintf("予期しないEOFを検出しました。中止します。");
    // A line() error or a read error also ends here, without the EOF message. A 1 from line() has
    // already handed the record over, so only a record still open is discarded.
    if (in_block)
        discard();
    return -1;
}
