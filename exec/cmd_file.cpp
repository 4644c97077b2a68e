// File commands: files in the project's open-file slots, read and written
// as Windows text mode does ("\n" written as CR LF, CR LF read as "\n"),
// and whole-file operations on exactly the named file.
#include "cmd_procs.h"
#include "tvxplat.h"

#include <string.h>

#include <string>
#include <vector>

namespace {

// Indexed by the open mode, 0 to 5. Every mode is binary, so the CR LF conversion happens only in
// read_text and write_text.
const char *const open_modes[] = {"rb", "wb", "ab", "r+b", "w+b", "a+b"};

// The decoded file name of argument j; false when it does not fit a
// name buffer (it would name another file if cut).
bool file_name(void **argv, int argc, int j, std::string *out) {
    // The name is copied into a zeroed buffer so that it is terminated before decoding. A name
    // that is empty after decoding also counts as missing.
    std::string t = j < argc && argv[j] ? (const char *)argv[j] : "";
    if (t.size() > 255)
        return false;
    char buf[512] = "";
    memcpy(buf, t.c_str(), t.size());
    API_decode_file_name(buf);
    *out = buf;
    return !out->empty();
}

int file_error(int prj, prj_blk *blk, int pu, const char *word, int code) {
    // Always returns -1. code only appears in the message.
    char *text = (char *)k_malloc(64);
    snprintf(text, 64, "    !! %s : file error ei = %d", word, code);
    set_cmd_result(blk, prj, pu, -1, text);
    return -1;
}

// Text-mode reading: up to n bytes, a CR before an LF dropped; stops after
// an LF when line is set. The bytes stored.
size_t read_text(FILE *f, char *out, size_t n, bool line) {
    // A CR followed by something other than LF is kept, and the next byte is pushed back. So
    // "a\r\nb" read with n = 3 gives "a\nb", and a CR at end of file is kept as it is.
    size_t k = 0;
    while (k < n) {
        int c = fgetc(f);
        if (c == EOF)
            break;
        if (c == '\r') {
            int d = fgetc(f);
            if (d == '\n')
                c = '\n';
            else if (d != EOF)
                ungetc(d, f);
        }
        out[k++] = (char)c;
        if (line && c == '\n')
            break;
    }
    return k;
}

// Text-mode writing in one write; the source bytes written.
size_t write_text(FILE *f, const char *data, size_t n) {
    // Each LF becomes CR LF in one buffer. The reserve is only an estimate; if more is needed the
    // string just grows.
    std::string out;
    out.reserve(n + n / 8 + 2);
    for (size_t k = 0; k < n; k++) {
        if (data[k] == '\n')
            out += '\r';
        out += data[k];
    }
    size_t put = fwrite(out.data(), 1, out.size(), f);
    if (put == out.size())
        return n;
    // Source bytes behind the bytes that went out.
    size_t k = 0, m = 0;
    // Counts the source bytes whose whole encoding went out, and a half-written CR LF does not
    // count. For "a\nb" written as "a\r\nb" with put = 2, only 'a' counts, so 1 is returned.
    while (k < n && m + (data[k] == '\n' ? 2 : 1) <= put)
        m += data[k++] == '\n' ? 2 : 1;
    return k;
}

// A slot's file for one use: the slot's mutex held until release.
struct slot_use {
    // API_get_fopen gives the slot's file with its mutex taken, or null. release() frees the mutex
    // only when there is a file, and is harmless when called twice. The destructor covers early
    // returns.
    int prj, id;
    FILE *f;
    slot_use(int p, int i) : prj(p), id(i), f(API_get_fopen(p, i)) {}
    void release() {
        if (f)
            API_rls_fopen_mutex(prj, id);
        f = nullptr;
    }
    ~slot_use() { release(); }
};

// Bytes of argument j's value from its element on (a text literal: its
// length with the zero).
int64_t source_bytes(int prj, int pu, void **argv, int j) {
    // For a string-list element the count is its size, for other variables the elements from the
    // addressed one to the end times the element length, and for a literal its length plus one. A
    // null argument counts as 0 bytes.
    var_view v;
    int index = 0;
    if (arg_var(prj, pu, j, &v, &index)) {
        if (v.dtype == DT_STRLIST) {
            const strlist_elem *el = &((const strlist_elem *)v.area)[index];
            return el->text && el->size > 0 ? el->size : 0;
        }
        return (int64_t)(v.count - index) * v.elen;
    }
    return argv[j] ? (int64_t)strlen((const char *)argv[j]) + 1 : 0;
}

// Stores bytes read into the destination variable of argument j.
void store_read(int prj, int pu, int j, const char *data, int n) {
    var_view v;
    int index = 0;
    // Nothing is stored when argument j is not a variable; the bytes read are then dropped.
    if (arg_var(prj, pu, j, &v, &index))
        store_var_bytes(&v, index, index * v.elen, data, n, false);
}

bool same_name(const std::string &a, const std::string &b) {
    // Names count as the same when their texts match ignoring case, or when the platform says both
    // name one file.
    return same_text_nocase(a.c_str(), b.c_str()) || plat_same_file(a.c_str(), b.c_str());
}

}  // namespace

CMD_PROC(SIM_fopen) {
    (void)fid;
    std::string name;
    int mode = arg_int_or(prj, pu, argv, 1, 0);
    FILE *f = nullptr;
    bool named = file_name(argv, argc, 0, &name);
    // A mode outside 0 to 5 fails just like a file that cannot be opened.
    if (named && mode >= 0 && mode < 6)
        f = plat_fopen(name.c_str(), open_modes[mode]);
    if (!f) {
        Kprintf("   !!! file - %s not opened", name.c_str());
        return file_error(prj, blk, pu, "FOPEN", 1);
    }
    // When no slot is free the file is closed again. Otherwise the slot's old name is freed and
    // replaced, and the slot number goes to argument 2.
    int slot = API_add_fopen(prj, f);
    if (slot >= 0) {
        k_free(blk->fopen_name[slot]);
        blk->fopen_name[slot] = dup_text(name);
    } else {
        fclose(f);
        Kprintf("   !!! file - %s not opened", name.c_str());
        return file_error(prj, blk, pu, "FOPEN", 1);
    }
    arg_store_int(prj, pu, 2, slot);
    return 0;
}

CMD_PROC(SIM_fclose) {
    (void)blk, (void)fid, (void)argc;
    // Closed under the slot's mutex; a report file stops recording.
    fopen_slot_close(prj, arg_int_or(prj, pu, argv, 0, 0));
    return 0;
}

CMD_PROC(SIM_fread) {
    (void)argc;
    (void)fid;
    int id = arg_int_or(prj, pu, argv, 0, 0);
    int64_t size = arg_int_or(prj, pu, argv, 2, 0), count = arg_int_or(prj, pu, argv, 3, 0);
    arg_store_int(prj, pu, 4, 0);
    // The size limit keeps the product, plus 2, within int range for the casts below. The result
    // count in argument 4 is zeroed first, so it reads 0 on any failure.
    if (size < 1 || count < 1 || size * count > 0x7FFFFFF0)
        return file_error(prj, blk, pu, "FREAD", 1);
    slot_use use(prj, id);
    if (!use.f)
        return file_error(prj, blk, pu, "FREAD", 1);
    std::vector<char> buf((size_t)(size * count + 2), 0);
    size_t got = read_text(use.f, buf.data(), (size_t)(size * count), false);
    // The mutex is released before the variable is written.
    use.release();
    // Only whole items count, and they are counted after CR LF became LF. With size 4 and count 3,
    // 10 bytes read gives 2 items, and 8 bytes are stored.
    int items = (int)(got / (size_t)size);
    arg_store_int(prj, pu, 4, items);
    if (items > 0)
        store_read(prj, pu, 1, buf.data(), (int)(items * size));
    return 0;
}

CMD_PROC(SIM_fwrite) {
    (void)argc;
    (void)fid;
    int id = arg_int_or(prj, pu, argv, 0, 0);
    int64_t size = arg_int_or(prj, pu, argv, 2, 0), count = arg_int_or(prj, pu, argv, 3, 0);
    arg_store_int(prj, pu, 4, 0);
    // The source must hold every byte requested; a literal's count includes its terminating zero.
    if (size < 1 || count < 1 || size * count > 0x7FFFFFF0 || !argv[1] ||
        size * count > source_bytes(prj, pu, argv, 1))
        return file_error(prj, blk, pu, "FWRITE", 1);
    slot_use use(prj, id);
    if (!use.f)
        return file_error(prj, blk, pu, "FWRITE", 1);
    size_t put = write_text(use.f, (const char *)argv[1], (size_t)(size * count));
    fflush(use.f);
    use.release();
    // Items written is put / size, so a partly written item does not count.
    arg_store_int(prj, pu, 4, (int32_t)(put / (size_t)size));
    return 0;
}

CMD_PROC(SIM_fgets) {
    (void)argc;
    (void)fid;
    int id = arg_int_or(prj, pu, argv, 0, 0);
    int max = arg_int_or(prj, pu, argv, 2, 0);
    arg_store_int(prj, pu, 3, 0);
    if (max < 1 || max > 0x7FFFFFF0)
        return file_error(prj, blk, pu, "FGETS", 1);
    slot_use use(prj, id);
    if (!use.f)
        return file_error(prj, blk, pu, "FGETS", 1);
    std::vector<char> buf((size_t)max + 1, 0);
    // At most max - 1 bytes are read, and reading stops after an LF, which is kept. A max of 1
    // reads nothing.
    size_t got = read_text(use.f, buf.data(), (size_t)max - 1, true);
    use.release();
    store_read(prj, pu, 1, buf.data(), (int)got);
    arg_store_int(prj, pu, 3, (int32_t)got);
    return 0;
}

CMD_PROC(SIM_fputs) {
    (void)argc;
    (void)fid;
    int id = arg_int_or(prj, pu, argv, 0, 0);
    // A newline is appended. The count in argument 2 is set only when the whole line went out, and
    // it counts the LF but not the CR added.
    std::string text = text_arg(prj, pu, argv, 1) + "\n";
    arg_store_int(prj, pu, 2, 0);
    slot_use use(prj, id);
    if (!use.f)
        return file_error(prj, blk, pu, "FPUTS", 1);
    size_t put = write_text(use.f, text.data(), text.size());
    fflush(use.f);
    use.release();
    if (put == text.size())
        arg_store_int(prj, pu, 2, (int32_t)put);
    return 0;
}

CMD_PROC(SIM_fprintf) {
    (void)fid;
    int id = arg_int_or(prj, pu, argv, 0, 0);
    arg_store_int(prj, pu, 3, 0);
    // The format buffer is max_buf_size bytes, or 65536 when that is not positive.
    int size = max_buf_size > 0 ? max_buf_size : 65536;
    std::vector<char> buf((size_t)size + 1, 0);
    int rc = make_format_text(prj, pu, argc > 1 && argv[1] ? (const char *)argv[1] : "",
                              argc > 2 && argv[2] ? (const char *)argv[2] : "", buf.data(), size);
    slot_use use(prj, id);
    if (!use.f)
        return file_error(prj, blk, pu, "FPRINTF", 1);
    std::string text = std::string(buf.data()) + "\n";
    size_t put = write_text(use.f, text.data(), text.size());
    fflush(use.f);
    use.release();
    if (put > 0)
        arg_store_int(prj, pu, 3, (int32_t)put);
    // A formatting error still writes the text and stores its count, then fails with
    // make_format_text's code.
    if (rc != 0)
        return file_error(prj, blk, pu, "FPRINTF", rc);
    return 0;
}

CMD_PROC(SIM_rewind) {
    (void)fid, (void)argc;
    slot_use use(prj, arg_int_or(prj, pu, argv, 0, 0));
    if (!use.f)
        return file_error(prj, blk, pu, "REWIND", 1);
    // The mutex is held through the rewind and released by the destructor.
    rewind(use.f);
    return 0;
}

CMD_PROC(SIM_fseek) {
    (void)fid, (void)argc;
    int32_t offset = arg_int_or(prj, pu, argv, 1, 0);
    int origin = arg_int_or(prj, pu, argv, 2, 0);
    slot_use use(prj, arg_int_or(prj, pu, argv, 0, 0));
    if (!use.f)
        return file_error(prj, blk, pu, "FSEEK", 1);
    // Origin 0 seeks from the current position, 1 from the end, and any other value from the
    // start. fseek's result goes to argument 3.
    int whence = origin == 0 ? SEEK_CUR : origin == 1 ? SEEK_END : SEEK_SET;
    int r = fseek(use.f, offset, whence);
    use.release();
    arg_store_int(prj, pu, 3, r);
    return 0;
}

CMD_PROC(SIM_f_exist) {
    (void)blk;
    (void)fid;
    std::string name;
    // The file counts as existing when it can be opened for reading, and 1 or 0 goes to argument
    // 1.
    FILE *f = file_name(argv, argc, 0, &name) ? plat_fopen(name.c_str(), "rb") : nullptr;
    arg_store_int(prj, pu, 1, f ? 1 : 0);
    if (f)
        fclose(f);
    return 0;
}

CMD_PROC(SIM_f_delete) {
    (void)prj, (void)blk, (void)fid, (void)pu;
    std::string name;
    // A missing name or a missing file is silently ignored.
    if (file_name(argv, argc, 0, &name) && plat_file_exists(name.c_str()))
        plat_remove(name.c_str());
    return 0;
}

CMD_PROC(SIM_f_rename) {
    std::string from, to;
    if (!file_name(argv, argc, 0, &from) || !file_name(argv, argc, 1, &to))
        return 0;
    // Only an existing source replaces the target; a file renamed onto
    // itself stays as it is.
    if (!plat_file_exists(from.c_str()) || same_name(from, to))
        return 0;
    // A failed rename is reported as a command error, but the command still returns 0.
    if (plat_rename(from.c_str(), to.c_str()) != 0) {
        std::string text = " FRENAME " + from + " " + to;
        show_cmd_error(prj, blk, fid, pu, text.c_str());
    }
    return 0;
}

CMD_PROC(SIM_f_copy) {
    (void)fid;
    std::string from, to;
    if (!file_name(argv, argc, 0, &from) || !file_name(argv, argc, 1, &to))
        return file_error(prj, blk, pu, "F_COPY", 1);
    // The same file is refused before anything is opened, since opening the target with "wb" would
    // empty the source.
    if (same_name(from, to)) {
        Kprintf("    同じ名前のﾌｧｲﾙにｺﾋﾟｰできません。");
        return file_error(prj, blk, pu, "F_COPY", 1);
    }
    FILE *in = plat_fopen(from.c_str(), "rb");
    if (!in)
        return file_error(prj, blk, pu, "F_COPY", 1);
    FILE *out = plat_fopen(to.c_str(), "wb");
    if (!out) {
        fclose(in);
        return file_error(prj, blk, pu, "F_COPY", 1);
    }
    std::vector<char> buf(8192);
    bool ok = true;
    size_t n;
    // After a failed write the && skips any further writes, but reading continues to the end.
    while ((n = fread(buf.data(), 1, buf.size(), in)) > 0)
        ok = ok && fwrite(buf.data(), 1, n, out) == n;
    ok = !ferror(in) && ok;
    fclose(in);
    // The result of closing the target counts too, since buffered bytes are written out at that
    // point.
    ok = fclose(out) == 0 && ok;
    return ok ? 0 : file_error(prj, blk, pu, "F_COPY", 1);
}

CMD_PROC(SIM_f_size) {
    (void)fid;
    arg_store_int(prj, pu, 1, 0);
    std::string name;
    int64_t size = 0;
    if (!file_name(argv, argc, 0, &name) || !plat_file_size(name.c_str(), &size))
        return file_error(prj, blk, pu, "F_SIZE", 1);
    arg_store_int(prj, pu, 1, (int32_t)size);
    return 0;
}

CMD_PROC(SIM_f_set_ext) {
    (void)blk;
    (void)fid;
    std::string name;
    if (!file_name(argv, argc, 0, &name))
        return 0;
    std::string ext = text_arg(prj, pu, argv, 1);
    char buf[UI_NAME_SIZE] = "";
    snprintf(buf, sizeof buf, "%s", name.c_str());
    // buf goes to the main form as wparam and the extension as lparam. Whatever buf holds after
    // the send is stored back into argument 0's variable.
    plat_send(XAPI_get_main_form_h(), WM_FILE_SET_EXT, (tvx_wparam)buf, (tvx_lparam)ext.c_str());
    buf[sizeof buf - 1] = 0;
    var_view v;
    int index = 0;
    if (arg_var(prj, pu, 0, &v, &index))
        store_var_bytes(&v, index, 0, buf, (int)strlen(buf), false);
    return 0;
}
