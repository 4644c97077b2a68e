// Message files: loading and appending compiled message files into the
// project's message table, writing the table back as message text, sorting,
// and the message-variable definition file.
#include "tvxcore.h"
#include "tvxplat.h"
#include "msg_int.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

using namespace tvxmsg;

namespace {

// Bounded reader over a whole compiled file.
struct obj_reader {
    std::vector<unsigned char> data;
    size_t off = 0;
    size_t left() const { return data.size() - off; }
    bool bytes(void *out, size_t n) {
        if (n > left()) return false;
        memcpy(out, data.data() + off, n);
        off += n;
        return true;
    }
    bool u8(int *v) {
        unsigned char b;
        if (!bytes(&b, 1)) return false;
        *v = b;
        return true;
    }
    bool i32(int *v) {
        unsigned char b[4];
        if (!bytes(b, 4)) return false;
        *v = (int32_t)((uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24);
        return true;
    }
};

bool load_file(const char *path, std::vector<unsigned char> &out) {
    FILE *f = plat_fopen_plain(path);
    if (!f) return false;
    unsigned char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    fclose(f);
    return true;
}

// The magic the compiler writes before the records.
const size_t kObjMagic = 4;

// Reads the compiled file of a message file (its name into obj) and places
// the reader after the 4-byte magic, which is not checked; false after
// "file %s open error" (no such file, a folder or anything else that is no
// file, or a file too short to hold the magic).
bool open_obj(const char *path, std::vector<char> &obj, obj_reader &rd) {
    obj.assign(strlen(path) + 8, 0);
    get_obj_file_name(obj.data(), (int)obj.size(), path, 0);
    if (!obj_file_loadable(obj.data()) || !load_file(obj.data(), rd.data) || rd.data.size() < kObjMagic) {
        Kprintf("file %s open error", obj.data());
        return false;
    }
    rd.off = kObjMagic;
    return true;
}

std::string cut_blanks(const char *p, int n) {
    std::string s(p, strnlen(p, n));
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    return s;
}

int next_free_id(const prj_blk *p, int from) {
    for (int id = from < 0 ? 0 : from; id < SMSG_MAX; ++id)
        if (p->smsg_id_tab[id] == 0xFFFF) return id;
    return -1;
}

void free_partial(smsg_info *r) { free_smsg_record(r, true, true); }

// Reads one record into the project table under id. 1 read, 0 end of the
// records, -1 failure (logged).
// Names read into a fresh table, normalised as the name hash does; spares
// the full-table search that an absent name costs.
typedef std::unordered_set<std::string> name_index;

std::string name_key(const std::string &name) {
    std::vector<char> k(name.begin(), name.end());
    k.push_back(0);
    lower_to_upper_str(k.data());
    trim(k.data());
    std::string key = k.data();
    if (key.size() > (size_t)(NAME_KEY - 1)) key.resize(NAME_KEY - 1);
    return key;
}

int read_record(int prj, obj_reader &rd, int id, int keep_unnamed, const char *file,
                std::vector<unsigned char> &msg, name_index *seen) {
    prj_blk *p = prj_block(prj);
    if (rd.left() == 0) return 0;
    char name_b[SMSG_NAME_LEN + 1] = {0};
    if (rd.data[rd.off] == 0) return 0;
    auto corrupt = [&](smsg_info *r) {
        Kprintf("    !! message file %s : record error at %d", file, (int)rd.off);
        if (r) free_partial(r);
        return -1;
    };
    if (!rd.bytes(name_b, SMSG_NAME_LEN)) return corrupt(nullptr);
    std::string name = cut_blanks(name_b, SMSG_NAME_LEN);
    if (name.empty()) return corrupt(nullptr);
    bool present = seen ? seen->count(name_key(name)) > 0
                        : src_hash(name.c_str(), NAME_KEY, p->smsg_hash_tab, SMSG_MAX) >= 0;
    if (present) {
        Kprintf("!! message name = %s is multi-defined error", name.c_str());
        return -1;
    }
    int stream, function, eb, wb, ch, count;
    if (!rd.u8(&stream) || !rd.u8(&function) || !rd.u8(&eb) || !rd.u8(&wb) || !rd.u8(&ch) ||
        !rd.i32(&count))
        return corrupt(nullptr);
    // Every item entry takes at least 6 bytes; item indexes are 16-bit.
    if (stream > 127 || count < 0 || count > 0xFFFE || (size_t)count > rd.left() / 6)
        return corrupt(nullptr);
    smsg_info *r = (smsg_info *)k_calloc(sizeof(smsg_info));
    r->flags = SMSG_F_VALID;
    r->id = (uint16_t)id;
    r->def_slot = 0xFFFF;
    r->name = k_strdup(name.c_str());
    r->stream = (uint8_t)stream;
    r->function = (uint8_t)function;
    r->e_bit = eb == 'E' ? 0x80 : 0;
    r->w_bit = (wb == 'W' && (function & 1)) ? 0x80 : 0;
    r->channel = (uint8_t)ch;
    r->item_count = count;
    int hsize = make_hash_size(count + 1);
    r->item_hash_size = hsize;
    r->item_hash = (char **)k_calloc(hsize * (int)sizeof(char *));
    r->items = (item_info **)k_calloc(hsize * (int)sizeof(item_info *));
    r->item_ids = (uint16_t *)k_malloc(hsize * 2);
    memset(r->item_ids, 0xFF, hsize * 2);
    // Slot 0xFFFF would read as a free entry of the id map: kept taken by
    // an empty name that no item has.
    if (hsize > 0xFFFF) r->item_hash[0xFFFF] = (char *)k_calloc(NAME_KEY);

    int cap = max_msg_size > MSG_HEAD_LEN ? max_msg_size : MSG_HEAD_LEN;
    if ((int)msg.size() < cap) msg.resize(cap);
    memset(msg.data(), 0, MSG_HEAD_LEN);
    int pos = MSG_HEAD_LEN;
    for (int j = 0; j < count; ++j) {
        char tag[3] = {0};
        int len;
        if (!rd.bytes(tag, 2) || !rd.i32(&len)) return corrupt(r);
        if (tag[1] == ' ') tag[1] = 0;
        int code = get_item_code_by_type_name(tag);
        if (code < 0 || len < 0) return corrupt(r);
        const item_type *t = type_of(code);
        item_info *it = (item_info *)k_calloc(sizeof(item_info));
        it->index = (uint16_t)j;
        it->item_no = j + 1;
        it->code = (uint8_t)code;
        it->len = len;
        it->max = -1;
        bool named = false;
        std::string iname;
        int out_len = len;
        if (code == 0) {
            if (len > count - j - 1) {
                k_free(it);
                return corrupt(r);
            }
            it->count = len;
        } else {
            int mn, mx, cnt, nf, vf;
            if (!rd.i32(&mn) || !rd.i32(&mx) || !rd.i32(&cnt) || !rd.u8(&nf) || !rd.u8(&vf)) {
                k_free(it);
                return corrupt(r);
            }
            int el = t->elem_len;
            int elems = mx < 0 ? mn : mx;
            if (mn < 0 || mx < -1 || (mx >= 0 && mx < mn) || (long long)elems * el > max_msg_size ||
                len > elems * el) {
                k_free(it);
                return corrupt(r);
            }
            it->min = mn;
            it->max = mx;
            it->bufsize = elems * el;
            it->value = (unsigned char *)k_calloc(it->bufsize + 1);
            bool text = code == 0x40 || code == 0x44;
            if (text) memset(it->value, ' ', it->bufsize);
            it->count = len / el;
            if (nf == 'N') {
                char nb[SMSG_NAME_LEN + 1] = {0};
                if (!rd.bytes(nb, SMSG_NAME_LEN)) {
                    k_free(it->value);
                    k_free(it);
                    return corrupt(r);
                }
                iname = cut_blanks(nb, SMSG_NAME_LEN);
                named = !iname.empty();
            }
            if (vf == 'V' && !rd.bytes(it->value, len)) {
                k_free(it->value);
                k_free(it);
                return corrupt(r);
            }
            if (len < mn * el) {
                it->len = mn * el;
                it->count = mn;
            }
            out_len = it->len;
        }
        // Append to the encoded message.
        int need = 1 + len_bytes(out_len) + (code == 0 ? 0 : out_len);
        if (pos + need > cap) {
            Kprintf("     !! msg %s : msg length error ( %d > max=%d bytes)", name.c_str(), pos + need, cap);
            k_free(it->value);
            k_free(it);
            free_partial(r);
            return -1;
        }
        pos = put_item_head(msg.data(), pos, cap, code, out_len);
        if (code != 0) {
            memcpy(msg.data() + pos, it->value, out_len);
            pos += out_len;
        }
        std::string key;
        if (named) {
            it->name = k_strdup(iname.c_str());
            key = iname;
        } else {
            char tn[4];
            get_item_type_name(tn, code);
            key = std::string("&") + tn + name + std::to_string(j);
            if (!keep_unnamed) it->name = k_strdup(key.c_str());
        }
        int slot = get_hash(key.c_str(), NAME_KEY, r->item_hash, hsize);
        if (slot < 0) {
            k_free(it->name);
            k_free(it->value);
            k_free(it);
            return corrupt(r);
        }
        r->items[slot] = it;
        r->item_ids[j] = (uint16_t)slot;
    }
    r->msg = (unsigned char *)k_malloc(pos);
    memcpy(r->msg, msg.data(), pos);
    r->msg[2] = (unsigned char)(r->stream | r->w_bit);
    r->msg[3] = r->function;
    r->msg_len = pos;
    int slot = get_hash(name.c_str(), NAME_KEY, p->smsg_hash_tab, SMSG_MAX);
    if (slot < 0) {
        free_partial(r);
        return -1;
    }
    p->smsg_info_tab[slot] = r;
    p->smsg_id_tab[id] = (uint16_t)slot;
    if (seen) seen->insert(name_key(name));
    return 1;
}

// Reads records from the reader; the first takes first_id, the others the
// lowest free ids. true when all were read.
bool read_records(int prj, obj_reader &rd, int first_id, int keep_unnamed, const char *file,
                  int *last_id, name_index *seen) {
    prj_blk *p = prj_block(prj);
    int id = first_id;
    std::vector<unsigned char> work;   // the message being built, reused
    for (;;) {
        if (id < 0 || id >= SMSG_MAX) return rd.left() == 0 || rd.data[rd.off] == 0;
        int r = read_record(prj, rd, id, keep_unnamed, file, work, seen);
        if (r == 0) return true;
        if (r < 0) return false;
        if (last_id) *last_id = id;
        id = next_free_id(p, id + 1);
    }
}

}  // namespace

int obj_file_loadable(const char *obj) {
    FILE *f = plat_fopen_plain(obj);
    if (!f) return 0;
    char magic[kObjMagic];
    size_t n = fread(magic, 1, sizeof magic, f);
    fclose(f);
    return n == sizeof magic;
}

// Text of an A or J value with escapes, so that every byte survives a
// compile (a zero byte included).
std::string tvxmsg::text_value(const unsigned char *v, int n) {
    std::string out;
    int i = 0;
    while (i < n) {
        if (v[i] == 0) {
            out += "\\x00";
            ++i;
            continue;
        }
        // A run without zero bytes; a lead byte with no second byte in it
        // is written as an escape, so it cannot pair with the closing quote.
        int j = i, lone = -1;
        while (j < n && v[j] != 0) {
            if (plat_sjis_lead(v[j])) {
                if (j + 1 < n && v[j + 1] != 0) {
                    j += 2;
                    continue;
                }
                lone = j;
            }
            ++j;
        }
        int end = lone >= 0 ? lone : j;
        std::string seg((const char *)v + i, end - i);
        std::vector<char> enc(seg.size() * 4 + 1);
        API_str_encode(enc.data(), seg.c_str());
        out += enc.data();
        if (lone >= 0) {
            char e[8];
            snprintf(e, sizeof e, "\\x%02x", v[lone]);
            out += e;
        }
        i = j;
    }
    return out;
}

std::string tvxmsg::item_value_text(int code, const unsigned char *v, int n,
                                    const std::string &indent) {
    code &= 0xFC;
    if (code == 0x40 || code == 0x44) return "\"" + text_value(v, n) + "\">\n";
    std::string text;
    if (code == 0x24) {
        // Truth values as written: "T", "F", any other byte as its number.
        for (int i = 0; i < n; ++i)
            text += (i ? "," : "") + (v[i] <= 1 ? std::string(v[i] ? "T" : "F") : std::to_string(v[i]));
    } else if (code == 0x90 || code == 0x80) {
        // Floats with all their digits ("%f" would drop small values).
        int el = code == 0x90 ? 4 : 8;
        for (int i = 0; i + el <= n; i += el) {
            unsigned char e[8];
            memcpy(e, v + i, el);
            swap_elems(e, el, el);
            float f;
            double d;
            if (el == 4) memcpy(&f, e, 4), d = f;
            else memcpy(&d, e, 8);
            text += plat_format(i ? ",%.*g" : "%.*g", el == 4 ? 9 : 17, d);
        }
    } else {
        // 48 bytes of text per value byte: a double (8 bytes) of 316 characters fits.
        std::vector<char> vb((size_t)n * 48 + 64);
        API_make_value_string(vb.data(), code, v, n, ",", (int)vb.size());
        text = vb.data();
    }
    std::string out;
    size_t run = 0;
    for (const char *p = text.c_str(); *p; ++p, ++run) {
        out += *p;
        if (*p == ',' && run >= 1000 && !indent.empty()) {
            out += "\n" + indent;
            run = 0;
        }
    }
    return out + ">\n";
}

std::string tvxmsg::array_line(int most) {
    // Beyond the compiler's largest capacity the item fails on its own.
    return most > VALUES_DEFAULT ? plat_format("$ARRAY %d\n", std::min(most, 32768)) : std::string();
}

int API_load_secs_msg(int prj, const char *path, int keep_unnamed) {
    prj_blk *p = prj_block(prj);
    if (!p || !path) return -1;
    term_smsg_tab(prj);
    Kprintf("<<  load message file = %s >>", path);
    std::vector<char> obj;
    obj_reader rd;
    if (!open_obj(path, obj, rd)) return -1;
    API_allocate_prj_smsg_blk(prj);
    if (!p->smsg_id_tab) return -1;
    int last = -1;
    name_index seen;   // the table is fresh: every name is in this file
    bool ok = read_records(prj, rd, 0, keep_unnamed, obj.data(), &last, &seen);
    if (ok)
        ok = reg_msg_var_names(prj, gmsg_name, gmsg_qty, SMSG_F_GVAR, last + 1, "msg var id overflow",
                               true) == 0 &&
             reg_msg_var_names(prj, lmsg_name, lmsg_qty, SMSG_F_LVAR, 0, "local msg var id overflow",
                               true) == 0;
    if (!ok) {
        Kprintf("    !! message file load %s error", obj.data());
        return -1;
    }
    API_get_fstamp(obj.data(), &p->msg_stamp);
    Kprintf("    message file load %s OK", obj.data());
    return 0;
}

int API_append_secs_msg(int prj, const char *path, const char *name) {
    prj_blk *p = prj_block(prj);
    if (!p || !path) return -1;
    if (!p->smsg_id_tab) API_allocate_prj_smsg_blk(prj);
    if (!p->smsg_id_tab) return -1;
    int id = -1;
    int ix = name ? API_src_smsg_ix(prj, 0, name) : -1;
    smsg_info *old = ix >= 0 && !(ix & 0x80000000) ? p->smsg_info_tab[ix] : nullptr;
    if (old) {
        id = old->id;
    } else {
        id = next_free_id(p, 0);
        if (id < 0) return -1;
    }
    Kprintf("<<  append message file = %s >>", path);
    std::vector<char> obj;
    obj_reader rd;
    // Opened before the old definition goes, so that a missing file loses nothing.
    if (!open_obj(path, obj, rd)) return -1;
    std::vector<smsg_info *> sharers;
    if (old) {
        if ((old->flags & SMSG_F_VALID) && old->items) {
            // Message variables that hold this definition are re-made from
            // the new one (message and layout together); without it they
            // stay detached, as a delete leaves them.
            auto collect = [&](smsg_info **recs) {
                if (!recs) return;
                for (int s = 0; s < SMSG_MAX; ++s)
                    if (recs[s] && recs[s] != old && recs[s]->items == old->items) sharers.push_back(recs[s]);
            };
            collect(p->smsg_info_tab);
            for (int pu = 0; pu < PRJ_PU_MAX; ++pu) collect(p->lsmsg_info_tab[pu]);
        }
        delete_a_smsg(prj, name);
    }
    bool ok = read_records(prj, rd, id, 0, obj.data(), nullptr, nullptr);
    if (name) {
        int nx = API_src_smsg_ix(prj, 0, name);
        smsg_info *def = (nx >= 0 && !(nx & 0x80000000)) ? p->smsg_info_tab[nx] : nullptr;
        if (def && (def->flags & SMSG_F_VALID))
            for (smsg_info *v : sharers) set_msg_info(prj, v, def);
    }
    if (!ok) {
        Kprintf("    !! message file append %s error", obj.data());
        return -1;
    }
    Kprintf("    message file append %s OK", obj.data());
    return 0;
}

// ---- Writers --------------------------------------------------------------------

namespace {

// Text with CR LF line ends, put in place whole (or not at all: the file
// that stood there stays as it was).
struct text_out {
    std::string buf;
    void put(const std::string &s) {
        for (char c : s) {
            if (c == '\n') buf += '\r';
            buf += c;
        }
    }
    bool save(const char *path, const char *backup = nullptr) const {
        return plat_write_file(path, buf.data(), buf.size(), backup) == 0;
    }
};

// Item lines of a definition; editor: the editor's list form.
void write_items(text_out &o, const smsg_info *r, bool editor) {
    std::vector<int> open;   // remaining elements of each open list
    auto indent = [&]() { return std::string(4 + 2 * open.size(), ' '); };
    auto close_done = [&]() {
        while (!open.empty() && open.back() == 0) {
            open.pop_back();
            o.put(indent() + ">\n");
        }
    };
    for (int i = 0; i < r->item_count; ++i) {
        uint16_t slot = r->item_ids ? r->item_ids[i] : 0xFFFF;
        if (slot == 0xFFFF || slot >= r->item_hash_size || !r->items[slot]) break;
        const item_info *it = r->items[slot];
        if (!open.empty()) open.back()--;
        if (it->code == 0) {
            o.put(indent() + (editor ? std::string("<L\n") : plat_format("<L                     ; %d\n", it->len)));
            open.push_back(it->len);
            close_done();
            continue;
        }
        char tn[4];
        get_item_type_name(tn, it->code);
        int el = elem_len_of(it->code);
        std::string size = item_size_text(it->len, it->min, it->max, el);
        bool generated = !it->name || it->name[0] == '&';
        std::string nm = generated ? " " : it->name;
        std::string line = indent();
        if (it->len > 0 && it->value) {
            line += plat_format("<%s[%s] ", tn, size.c_str()) + nm + "=";
            line += item_value_text(it->code, it->value, std::min(it->len, it->bufsize),
                                    editor ? std::string() : indent() + "  ");
        } else if (!generated) {
            line += plat_format("<%s[%s] ", tn, size.c_str()) + nm + ">\n";
        } else {
            line += plat_format("<%s[%s]>\n", tn, size.c_str());
        }
        o.put(line);
        close_done();
    }
    while (!open.empty()) {
        open.pop_back();
        o.put(indent() + ">\n");
    }
}

// Most values that a number item of the message holds.
int most_values(const smsg_info *r) {
    int most = 0;
    for (int i = 0; i < r->item_count && r->item_ids; ++i) {
        uint16_t slot = r->item_ids[i];
        if (slot == 0xFFFF || slot >= r->item_hash_size || !r->items[slot]) break;
        const item_info *it = r->items[slot];
        if (it->code != 0 && it->code != 0x40 && it->code != 0x44)
            most = std::max(most, it->len / elem_len_of(it->code));
    }
    return most;
}

void write_message(text_out &o, const smsg_info *r) {
    o.put(";---------------------------------------------------------------\n");
    o.put(plat_format("%s  S%dF%d %c %c\n", r->name, r->stream, r->function, r->w_bit ? 'W' : ' ',
              r->e_bit ? 'E' : ' '));
    write_items(o, r, false);
    o.put("\\\n\n");
}

smsg_info *record_by_id(prj_blk *p, int id) {
    if (!p->smsg_id_tab || id < 0 || id >= SMSG_MAX) return nullptr;
    uint16_t s = p->smsg_id_tab[id];
    if (s == 0xFFFF) return nullptr;
    return p->smsg_info_tab[s];
}

}  // namespace

int API_save_msg_file(int prj, const char *path) {
    prj_blk *p = prj_block(prj);
    if (!p || !path) return -1;
    text_out o;
    int most = 0;
    for (int pass = 0; pass < 2; ++pass) {
        if (pass) o.put(array_line(most));
        for (int id = 0; id < SMSG_MAX; ++id) {
            smsg_info *r = record_by_id(p, id);
            if (!r || r->flags != SMSG_F_VALID) continue;
            if (pass)
                write_message(o, r);
            else
                most = std::max(most, most_values(r));
        }
    }
    return o.save(path) ? 0 : -1;
}

int API_make_edit_fmt(int prj, const char *name, const char *path) {
    prj_blk *p = prj_block(prj);
    if (!p || !path) return -1;
    text_out o;
    int ix = name ? API_src_smsg_ix(prj, 0, name) : -1;
    smsg_info *r = (ix >= 0 && !(ix & 0x80000000)) ? p->smsg_info_tab[ix] : nullptr;
    if (!r || !(r->flags & SMSG_F_VALID)) {
        o.save(path);
        return -1;
    }
    o.put(plat_format("S%dF%d\n", r->stream, r->function));
    o.put(r->w_bit ? "W\n" : " \n");
    o.put(r->e_bit ? "E\n" : " \n");
    write_items(o, r, true);
    return o.save(path) ? 0 : -1;
}

int API_sort_msg_file(int prj, const char *path) {
    prj_blk *p = prj_block(prj);
    if (!p || !path) return -1;
    const char *tmp = "TTTTXX.tmp";
    text_out t;
    int lines = 0, most = 0;
    for (int id = 0; id < SMSG_MAX; ++id) {
        smsg_info *r = record_by_id(p, id);
        if (!r || r->flags != SMSG_F_VALID) continue;
        most = std::max(most, most_values(r));
        std::vector<char> up(r->name, r->name + strlen(r->name) + 1);
        lower_to_upper_str(up.data());
        t.put(plat_format("%03d_%03d,%s,%d\n", r->stream, r->function, up.data(), id));
        ++lines;
    }
    if (!t.save(tmp)) return -1;
    // A window that could not rewrite the list answers below 0.
    if (lines > 1) {
        tvx_hwnd w = get_hMain();
        if (w && plat_send(w, WM_SORT_TEXTFILE, (tvx_wparam)tmp, (tvx_lparam)lines) < 0) return -1;
    }
    FILE *in = plat_fopen_plain(tmp);
    if (!in) return -1;
    text_out o;
    o.put(array_line(most));
    char line[258];
    int taken = 0, written = 0;
    std::vector<bool> done(SMSG_MAX, false);
    while (taken < lines && fgets(line, sizeof line, in)) {
        size_t n = strlen(line);
        if (n && line[n - 1] != '\n' && !feof(in)) {
            // A line longer than 255 characters: skip its rest.
            int c;
            while ((c = fgetc(in)) != EOF && c != '\n') {
            }
        }
        ++taken;
        cut_newline(line);
        n = strlen(line);
        if (n && line[n - 1] == '\r') line[n - 1] = 0;
        char *items[4] = {nullptr, nullptr, nullptr, nullptr};
        int k = get_field_item(line, items, ",", 4, 255);
        if (k >= 3) {
            int id = s_atoi(items[2]);
            smsg_info *r = record_by_id(p, id);
            if (r && r->flags == SMSG_F_VALID && !done[id]) {
                write_message(o, r);
                done[id] = true;
                ++written;
            }
        }
        free_item_mem(items, k);
    }
    fclose(in);
    // A list that came back without every message would drop the others
    // from the file: it stays as it was.
    if (written != lines) return -1;
    return o.save(path) ? 0 : -1;
}

int API_make_new_msg_file(int prj, const char *path) {
    prj_blk *p = prj_block(prj);
    if (!p || !path) return -1;
    // The old file's copy: its name up to the first dot, plus ".old". A
    // name that is its own copy ("keep.old", found without regard to case)
    // has no copy to keep: refused, nothing touched.
    std::string old = path;
    size_t dot = first_dot(old);
    if (dot != std::string::npos) old.erase(dot);
    old += ".old";
    if (same_text_nocase(old.c_str(), path)) return -1;
    text_out o;
    std::string rule = ";" + std::string(77, '-') + "\n";
    o.put(rule);
    o.put(plat_format(";   %s\n", path));
    o.put(rule);
    int ch = -1;
    for (int id = 0; id < SMSG_MAX; ++id) {
        smsg_info *r = record_by_id(p, id);
        if (!r || r->flags != SMSG_F_VALID) continue;
        if (r->channel != ch) {
            ch = r->channel;
            if (ch == 0) {
                o.put("$CH = 1,2,3,4,5,6,7,8 \\\n");
            } else {
                std::string l = "$CH = ";
                bool first = true;
                for (int b = 0; b < 8; ++b)
                    if (ch & (1 << b)) {
                        l += plat_format(first ? "%d" : ",%d", b + 1);
                        first = false;
                    }
                o.put(l + "\\\n\n");
            }
        }
        std::string head = r->name;
        head.resize(std::max<size_t>(head.size(), 20), ' ');
        std::string sf = plat_format(" S%dF%d", r->stream, r->function);
        sf.resize(std::max<size_t>(sf.size(), 10), ' ');
        head += sf + (r->w_bit ? " W" : "  ") + (r->e_bit ? " E" : "");
        o.put(head + "\n");
        write_items(o, r, false);
        o.put("    \\\n");
        o.put(rule);
    }
    // The old file becomes the copy only once the new one is whole.
    return o.save(path, old.c_str()) ? 0 : -1;
}

// ---- Message-variable definition file ----------------------------------------

void free_msg_var_names(void) {
    for (int i = 0; i < SMSG_MAX; ++i) {
        k_free_ptr((void **)&gmsg_name[i]);
        k_free_ptr((void **)&lmsg_name[i]);
    }
    gmsg_qty = 0;
    lmsg_qty = 0;
}

int read_msg_var_file(const char *path) {
    free_msg_var_names();
    Kprintf("    SECS Message variable definition start (%s)", path ? path : "");
    def_file *df = def_file_open_or_say(path, " ={}\t", 2,
                                        "    ! SECS msg var definition file %s not opened\n");
    if (!df) return -1;
    int result = 0;
    for (;;) {
        int r = def_file_next(df);
        if (r == 0) break;
        if (r < 0) {
            result = -1;
            break;
        }
        if (def_file_is_end(df)) break;
        const char *nm = df->item[0];
        unsigned char c = (unsigned char)nm[0];
        bool local = c == '@';
        bool global = a_ck(c) == 0 || c == '_' || c == '#';
        if ((!local && !global) || !name_fits("変数", nm, MSG_VAR_NAME_WIDTH)) {
            def_file_error(df, "変数定義ファイル文法エラー : %d 行目", nullptr);
            result = -1;
            break;
        }
        char **list = local ? lmsg_name : gmsg_name;
        int &qty = local ? lmsg_qty : gmsg_qty;
        if (qty >= SMSG_MAX) {
            def_file_error(df, "変数定義ファイル文法エラー : %d 行目", nullptr);
            result = -1;
            break;
        }
        list[qty++] = k_strdup(nm);
    }
    def_file_close(df);
    return result;
}
