// Message definition buffer: messages built at run time item by item,
// written as message text, compiled and added to the project.
#include "tvxcore.h"
#include "tvxplat.h"
#include "msg_int.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace tvxmsg;

// Each listed slot starts free: an owner of -1 marks a slot with no buffer, and def is null until
// the slot is taken.
msg_def_slot msg_def_tab[MSG_DEF_SLOTS] = {
    {-1, nullptr}, {-1, nullptr}, {-1, nullptr}, {-1, nullptr}, {-1, nullptr}, {-1, nullptr},
    {-1, nullptr}, {-1, nullptr}, {-1, nullptr}, {-1, nullptr}, {-1, nullptr}, {-1, nullptr},
    {-1, nullptr}, {-1, nullptr}, {-1, nullptr}, {-1, nullptr},
};

namespace {

// Gives the buffer of a taken slot, or null for a slot that is out of range or free, so each entry
// point below rejects a bad slot with one check.
msg_def *busy(int slot) {
    if (slot < 0 || slot >= MSG_DEF_SLOTS || msg_def_tab[slot].owner == -1) return nullptr;
    return msg_def_tab[slot].def;
}

// A name that may become a file name: 1 to 20 characters, a letter first,
// then letters, digits, '_' or '#'.
bool valid_msg_name(const char *name) {
    if (!name) return false;
    size_t n = strlen(name);
    if (n < 1 || n > (size_t)SMSG_NAME_LEN || a_ck((unsigned char)name[0]) != 0) return false;
    for (size_t i = 1; i < n; ++i)
        if (an_ck((unsigned char)name[i]) != 0) return false;
    return true;
}

}  // namespace

// Only clears the table and frees nothing, so buffers of taken slots should be released with
// API_reset_msg_def_tab first.
void API_init_msg_def_tab(void) {
    for (int i = 0; i < MSG_DEF_SLOTS; ++i) {
        msg_def_tab[i].owner = -1;
        msg_def_tab[i].def = nullptr;
    }
}

// Takes the lowest free slot and gives it zeroed memory; returns -1 when no slot is free. Items
// are written after MSG_HEAD_LEN header bytes, which enlisting skips.
int API_get_msg_def_tab(int owner) {
    for (int i = 0; i < MSG_DEF_SLOTS; ++i) {
        if (msg_def_tab[i].owner != -1) continue;
        msg_def *d = (msg_def *)k_calloc(sizeof(msg_def));
        d->pos = MSG_HEAD_LEN;
        // The buffer is at least MSG_HEAD_LEN bytes even when max_buf_size is smaller, so pos
        // never starts past size.
        d->size = max_buf_size > MSG_HEAD_LEN ? max_buf_size : MSG_HEAD_LEN;
        d->buf = (unsigned char *)k_calloc(d->size);
        d->names = (char **)k_calloc(MSG_DEF_NAMES * (int)sizeof(char *));
        msg_def_tab[i].owner = owner;
        msg_def_tab[i].def = d;
        return i;
    }
    return -1;
}

// A free slot that is in range is cleared as well; an out-of-range slot is ignored.
void API_reset_msg_def_tab(int slot) {
    msg_def *d = busy(slot);
    if (d) {
        k_free(d->name);
        k_free(d->buf);
        k_free(d->names);
        k_free(d);
    }
    if (slot >= 0 && slot < MSG_DEF_SLOTS) {
        msg_def_tab[slot].owner = -1;
        msg_def_tab[slot].def = nullptr;
    }
}

int API_set_msg_def_head(int slot, const char *name, int stream, int function, int w, int e) {
    msg_def *d = busy(slot);
    if (!d || !name) return -1;
    char nb[128];
    // The name is cut to fit nb and its quotes are removed; whether it is a valid name is checked
    // only by API_enlist_def_msg.
    copy_text_cut(nb, name, sizeof nb);
    strip_double_quote(nb);
    // This check comes before d changes, so a rejected call keeps the previous header.
    if (stream < 0 || stream > 127 || function < 0 || function > 255) return -1;
    k_free(d->name);
    d->name = k_strdup(nb);
    d->stream = (uint8_t)stream;
    d->function = (uint8_t)function;
    d->w_flag = (uint8_t)(w != 0);
    d->e_flag = (uint8_t)(e != 0);
    return 0;
}

// Code 0 is a list whose n counts its child items and which carries no data bytes. Example: at pos
// 10, an item of n bytes needs 11 + len_bytes(n) + n to stay within size, or nothing is written.
int API_add_msg_item(int slot, int code, int n, int, const void *data) {
    msg_def *d = busy(slot);
    if (!d || !d->buf) return -1;
    const item_type *t = type_of(code);
    if (!t || n < 0 || n > 0xFFFFFF) return -1;
    code &= 0xFC;
    int size = d->size;
    int bytes = code == 0 ? 0 : n;
    if (bytes > 0 && !data) return -1;
    if (d->pos + 1 + len_bytes(n) + (long long)bytes > size) {
        Kprintf("    !! message %s : msg length error ( %d > max=%d bytes)", d->name ? d->name : "",
                d->pos + 1 + len_bytes(n) + bytes, size);
        return -1;
    }
    d->pos = put_item_head(d->buf, d->pos, size, code, n);
    if (bytes > 0) {
        memcpy(d->buf + d->pos, data, bytes);
        // Text codes 0x40 and 0x44 are copied byte for byte; other values are swapped element by
        // element using the type's elem_len.
        if (code != 0x40 && code != 0x44) swap_elems(d->buf + d->pos, bytes, t->elem_len);
        d->pos += bytes;
    }
    // count includes list items.
    d->count++;
    return 0;
}

// Writes the buffer as message text to "&name.msg", compiles that file and appends it to project
// prj. Returns -1 if the name is invalid, the write fails, the buffer is unreadable, or the
// compile or the append fails.
int API_enlist_def_msg(int prj, int slot) {
    msg_def *d = busy(slot);
    if (!d || !prj_block(prj)) return -1;
    if (!valid_msg_name(d->name)) {
        Kprintf("    !! message name %s is not valid", d->name ? d->name : "");
        return -1;
    }
    std::string file = std::string("&") + d->name + ".msg";
    FILE *f = plat_fopen(file.c_str(), "wb");
    if (!f) return -1;
    std::string out;
    char line[256];
    snprintf(line, sizeof line, "%s  S%dF%d ", d->name, d->stream, d->function);
    out += line;
    if (d->w_flag) out += "W ";
    if (d->e_flag) out += "E ";
    out += "\n";
    std::vector<int> open;
    // open holds the children still expected by each open list, and each level deepens the indent
    // by two spaces.
    auto indent = [&]() { return std::string(4 + 2 * open.size(), ' '); };
    // Closes every list whose children are all written, so one item can end several nested lists.
    auto close_done = [&]() {
        while (!open.empty() && open.back() == 0) {
            open.pop_back();
            out += indent() + ">\n";
        }
    };
    int off = MSG_HEAD_LEN, index = 0, most = 0;
    bool bad = false;
    while (off < d->pos) {
        int nl = 0, n = 0;
        int step = item_step(d->buf + off, d->pos - off, &nl, &n);
        const item_type *t = type_of(d->buf[off]);
        if (step < 0 || !t) {
            bad = true;
            break;
        }
        int code = d->buf[off] & 0xFC;
        const unsigned char *data = d->buf + off + 1 + nl;
        off += step;
        // Each item, a list included, uses up one child of the innermost open list.
        if (!open.empty()) open.back()--;
        const char *nm = index < MSG_DEF_NAMES && d->names[index] ? d->names[index] : "";
        ++index;
        if (code == 0) {
            snprintf(line, sizeof line, "<L                 // %d \n", n);
            out += indent() + line;
            // A list with zero children is closed at once by close_done.
            open.push_back(n);
            close_done();
            continue;
        }
        std::string l = indent() + "<" + t->name + "[" + item_size_text(n, 0, -1, t->elem_len) + "] " + nm;
        if (n == 0) {
            l += ">\n";
        } else {
            l += "=" + item_value_text(code, data, n, indent() + "  ");
            // most keeps the largest element count of any number item and decides the $ARRAY line
            // placed ahead of the text.
            if (code != 0x40 && code != 0x44) most = std::max(most, n / t->elem_len);
        }
        out += l;
        close_done();
    }
    while (!open.empty()) {
        open.pop_back();
        out += indent() + ">\n";
    }
    out = array_line(most) + out + "\\\n\n";
    std::string crlf;
    for (char c : out) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    bool wrote = fwrite(crlf.data(), 1, crlf.size(), f) == crlf.size();
    // An unreadable item still leaves the partial file on disk, but the call returns -1 before
    // compiling.
    if (fclose(f) != 0 || !wrote || bad) return -1;
    if (API_dll_mmain(file.c_str(), 0) != 0) return -1;
    if (API_append_secs_msg(prj, file.c_str(), d->name) != 0) return -1;
    return 0;
}

void API_print_name(int slot) {
    msg_def *d = busy(slot);
    // Prints the address of the name in hex, not its text.
    Kprintf("API_print_name name=%x", (unsigned)(uintptr_t)(d ? d->name : nullptr));
}
