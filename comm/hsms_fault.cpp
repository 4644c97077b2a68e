// HSMS fault injection: the channel's test item, applied to the frames of
// the selected kind, changes, splits, merges or withholds what goes on the
// wire. A selection stays in force until it is changed.
#include "hsms_fault.h"
#include "traffic_log.h"
#include "tvxcore.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Selectors: the kind of frame about to be sent.
enum { SEL_SELECT_REQ = 1, SEL_SELECT_RSP = 2, SEL_LINKTEST_REQ = 3, SEL_LINKTEST_RSP = 4,
       SEL_PRIMARY = 5, SEL_REPLY = 6, SEL_DESELECT_REQ = 7, SEL_DESELECT_RSP = 8 };

// Maps a 10-byte HSMS header to a selector from the SType in byte 5. For SType 0, an odd function
// byte means a primary, except stream 9 primaries, which get 0. The deselect types count only on a
// GS channel. Unknown types give 0, which no test selection matches.
int selector_of(const unsigned char *h, bool gs) {
    switch (h[5]) {
    case 0:
        if (h[3] & 1) return (h[2] & 0x7F) == 9 ? 0 : SEL_PRIMARY;
        return SEL_REPLY;
    case 1: return SEL_SELECT_REQ;
    case 2: return SEL_SELECT_RSP;
    case 3: return gs ? SEL_DESELECT_REQ : 0;
    case 4: return gs ? SEL_DESELECT_RSP : 0;
    case 5: return SEL_LINKTEST_REQ;
    case 6: return SEL_LINKTEST_RSP;
    default: return 0;
    }
}

// Items allowed per session and selector; 0 ends a list.
const int k_gs_rsp[] = {1, 2, 3, 4, 18, 5, 6, 7, 8, 9, 11, 21, 12, 13, 14, 15, 19, 20, 16, 0};
const int k_gs_primary[] = {4, 18, 6, 17, 8, 9, 10, 16, 0};
const int k_gs_reply[] = {1, 4, 18, 5, 6, 17, 8, 9, 10, 12, 13, 14, 15, 19, 20, 16, 0};
const int k_gs_req[] = {2, 3, 4, 18, 6, 7, 8, 9, 11, 21, 16, 0};
const int k_ss_rsp[] = {1, 2, 3, 4, 18, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 0};
const int k_ss_primary[] = {4, 18, 6, 17, 8, 9, 10, 16, 0};
const int k_ss_reply[] = {1, 4, 18, 5, 6, 17, 8, 9, 10, 12, 13, 14, 15, 16, 0};
const int k_ss_req[] = {2, 3, 4, 18, 6, 7, 8, 9, 11, 16, 0};

// Picks the list by selector and session kind, then scans it up to its 0 terminator. The three
// request selectors share the default list, so item 5, for example, is refused for a linktest
// request but allowed for a reply.
bool allowed(bool gs, int selector, int item) {
    const int *list = nullptr;
    switch (selector) {
    case SEL_SELECT_RSP:
    case SEL_LINKTEST_RSP:
    case SEL_DESELECT_RSP: list = gs ? k_gs_rsp : k_ss_rsp; break;
    case SEL_PRIMARY: list = gs ? k_gs_primary : k_ss_primary; break;
    case SEL_REPLY: list = gs ? k_gs_reply : k_ss_reply; break;
    default: list = gs ? k_gs_req : k_ss_req; break;
    }
    for (; *list; list++)
        if (*list == item) return true;
    return false;
}

// Unknown items give an empty text; only item 17's text uses the number that the caller's snprintf
// passes in.
const char *item_name(int item) {
    switch (item) {
    case 1: return "無応答(T3 or T6 ﾀｲﾑｱｳﾄ)";
    case 2: return "ﾊﾞｲﾄ-4(P) 非ｾﾞﾛ 応答･送信";
    case 3: return "ﾊﾞｲﾄ-3 非ｾﾞﾛ 応答･送信";
    case 4: return "ﾊﾞｲﾄ-3 非ｾﾞﾛ 応答･送信";
    case 5: return "違うｼｽﾃﾑﾊﾞｲﾄ 応答";
    case 6: return "10ﾊﾞｲﾄ未満ﾃﾞｰﾀ(9ﾊﾞｲﾄ) 応答･送信";
    case 7: return "11ﾊﾞｲﾄ以上ﾃﾞｰﾀ(11ﾊﾞｲﾄ) 応答･送信";
    case 8: return "T8ﾀｲﾑｱｳﾄ 発生";
    case 9: return "1ﾒｯｾｰｼﾞ=複数ﾊﾟｹｯﾄ分割 応答･送信";
    case 10: return "1ﾊﾟｹｯﾄ =複数ﾒｯｾｰｼﾞ 応答･送信";
    case 11: return "ｾｯｼｮﾝID not 0xffff 応答･送信";
    case 12: return "Select.Req 応答･送信";
    case 13: return "Select.Rsp 応答･送信";
    case 14: return "LinkTest.Req 応答･送信";
    case 15: return "LinkTest.Rsp 応答･送信";
    case 16: return "応答･送信後 ｿｹｯﾄｸﾛｰｽﾞ";
    case 17: return "%dﾊﾞｲﾄを越えるﾒｯｾｰｼﾞ 応答･送信";
    case 18: return "未定義Sﾀｲﾌﾟ(=8)   応答･送信";
    case 19: return "Deselect.Req 応答･送信";
    case 20: return "Deselect.Rsp 応答･送信";
    case 21: return "ｾｯｼｮﾝID = 0xffff 応答･送信";
    default: return "";
    }
}

// Appends v in big-endian order, the form of the 4-byte HSMS length field.
void put_be32(std::vector<unsigned char> *out, uint32_t v) {
    out->push_back(static_cast<unsigned char>(v >> 24));
    out->push_back(static_cast<unsigned char>(v >> 16));
    out->push_back(static_cast<unsigned char>(v >> 8));
    out->push_back(static_cast<unsigned char>(v));
}

// Step 2: the header changes of the item.
void change_header(unsigned char *f, int item, bool gs) {
    // Only header bytes 0 to 9 of the copy are touched; items not listed here keep the frame
    // unchanged and are handled by the send switch.
    switch (item) {
    case 2: f[2] = 3; break;
    case 3: f[3] = 2; break;
    case 4: f[4] = 4; break;
    case 5: f[9] = static_cast<unsigned char>(f[9] + 10); break;
    case 11: f[0] = f[1] = 0; break;
    case 12: f[5] = 1; break;
    case 13: f[5] = 2; break;
    case 14: f[5] = 5; break;
    case 15: f[5] = 6; break;
    case 18: f[5] = 8; break;
    case 19: if (gs) f[5] = 3; break;
    case 20: if (gs) f[5] = 4; break;
    case 21: if (gs) f[0] = f[1] = 0xFF; break;
    default: break;
    }
}

}  // namespace

// Returns false, leaving *result unset, when the channel, message or test selection does not
// apply. Otherwise it returns true with *result set to the write status, or to 0 when item 1
// withholds the frame.
bool hsms_fault_send(int ch, const unsigned char *msg, int len, int *result) {
    // A frame shorter than the 10-byte header cannot be classified.
    if (!drv_ch_ok(ch) || !msg || len < 10) return false;
    const int selector = test_hsms[ch];
    const int item = test_item[ch];
    const bool gs = (ch_conf_tab[ch].hsms_flags & HSF_GS) != 0;
    // The frame must match the selected kind and the item must be listed for that kind; one
    // selection then fires on every matching frame.
    if (selector <= 0 || item <= 0 || selector_of(msg, gs) != selector || !allowed(gs, selector, item))
        return false;

    // A copy with 32 spare zero bytes behind it.
    std::vector<unsigned char> copy(msg, msg + len);
    // The padding lets item 7 send 11 bytes and the dumps read 32 bytes even when the frame is
    // only its 10-byte header.
    copy.resize(static_cast<size_t>(len) + 32, 0);
    unsigned char *f = copy.data();
    change_header(f, item, gs);

    char name[128];
    // The item text is used as the format string, so item 17's name shows the configured maximum
    // length.
    snprintf(name, sizeof name, item_name(item), drv_g.max_length);
    Kprintf("CH-%d %s%s%s", ch, "---- ", name, " ﾃｽﾄ実施");

    std::vector<unsigned char> wire;
    size_t first = 0;      // bytes of the first write (all when 0)
    int pause_ms = 0;
    bool rest = true;      // the bytes after the pause are written
    bool log_frame = false;
    const char *dump_title = nullptr;
    int dump_len = 0;
    const unsigned char *dump_from = f;
    unsigned char s1f1[10];
    bool appended = false;

    switch (item) {
    case 1:   // the response is withheld
        *result = 0;
        return true;
    case 8:
    case 9: {
        put_be32(&wire, static_cast<uint32_t>(len));
        wire.insert(wire.end(), f, f + len);
        // The split point is the length field plus half the frame; for a 20-byte frame the wire is
        // 24 bytes and the first write covers 14 of them.
        first = 4 + static_cast<size_t>(len) / 2;
        // The channel's T8 entry is scaled by 100. With T[7]=50, item 8 pauses 10000 and never
        // sends the rest, while item 9 pauses 1250 and then sends it.
        const int t8 = ch_conf_tab[ch].T[7] * 100;
        pause_ms = item == 8 ? t8 + 5000 : t8 / 4;
        rest = item == 9;
        log_frame = true;
        break;
    }
    case 10: {
        put_be32(&wire, static_cast<uint32_t>(len));
        wire.insert(wire.end(), f, f + len);
        // The appended S1F1 header takes the device ID from the channel table, stream byte 0x81,
        // function 1, and the low 16 bits of a fresh system value in bytes 8 and 9. The wire thus
        // carries two length-prefixed messages in one write.
        const int n = drv_next_sysbyte(ch);
        const unsigned char h[10] = {ch_conf_tab[ch].dvid_h, ch_conf_tab[ch].dvid_l, 0x81, 1, 0, 0, 0, 0,
                                     static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)};
        memcpy(s1f1, h, 10);
        put_be32(&wire, 10);
        wire.insert(wire.end(), s1f1, s1f1 + 10);
        Kprintf("---- S1F1 msg appended");
        appended = true;
        log_frame = true;
        break;
    }
    case 6:
        // Item 6 announces and sends only 9 bytes, one short of a header.
        put_be32(&wire, 9);
        wire.insert(wire.end(), f, f + 9);
        dump_title = "[送信ﾃﾞｰﾀ] : ";
        dump_len = 9;
        break;
    case 17: {
        // The length field claims one byte more than the maximum, while only len bytes follow.
        const uint32_t announced = static_cast<uint32_t>(drv_g.max_length) + 1;
        Kprintf("     msg length = x%08x bytes", announced);
        put_be32(&wire, announced);
        wire.insert(wire.end(), f, f + len);
        dump_title = "[送信ﾃﾞｰﾀ(1部)] : ";
        dump_len = 32;
        break;
    }
    case 7:
        put_be32(&wire, 11);
        wire.insert(wire.end(), f, f + 11);
        dump_title = "[送信ﾃﾞｰﾀ] : ";
        dump_len = 32;
        break;
    case 11:
    case 21:
        put_be32(&wire, static_cast<uint32_t>(len));
        wire.insert(wire.end(), f, f + len);
        dump_title = "[送信ﾃﾞｰﾀ] : ";
        dump_len = 10;
        break;
    // After change_header these items write a header byte again: byte 2, 3 or 4 becomes 1, and
    // item 5 raises the system byte by a further 10, so it goes out 20 higher in total.
    case 2: case 3: case 4: case 18: case 5:
        if (item == 2) f[2] = 1;
        if (item == 3) f[3] = 1;
        if (item == 4 || item == 18) f[4] = 1;
        if (item == 5) f[9] = static_cast<unsigned char>(f[9] + 10);
        put_be32(&wire, static_cast<uint32_t>(len));
        wire.insert(wire.end(), f, f + len);
        dump_title = "---- send head data : ";
        dump_len = 10;
        log_frame = true;
        break;
    case 12: case 13: case 19: case 20:
    case 14: case 15: {
        // Indexed by item number, this table gives the SType of the control message to send: 1, 2,
        // 5, 6, 3 and 4 for items 12 to 15, 19 and 20. The new header keeps the frame's session ID
        // and system bytes, and the frame's data is dropped.
        static const unsigned char stype[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 5, 6, 0, 0, 0, 3, 4};
        unsigned char h[10] = {f[0], f[1], 0, 0, 0, stype[item], f[6], f[7], f[8], f[9]};
        // Items 14 and 15 also set the session ID to 0xFFFF.
        if (item == 14 || item == 15) h[0] = h[1] = 0xFF;
        // f is overwritten so that the dump shows the header that was sent.
        memcpy(f, h, 10);
        put_be32(&wire, 10);
        wire.insert(wire.end(), h, h + 10);
        dump_title = "---- send head data : ";
        dump_len = 10;
        break;
    }
    case 16:
        put_be32(&wire, static_cast<uint32_t>(len));
        wire.insert(wire.end(), f, f + len);
        log_frame = true;
        break;
    default:
        return false;
    }

    // Every piece holds at least the 4 length bytes.
    const unsigned char *w = wire.data();
    const int all = static_cast<int>(wire.size());
    int rc;
    // Only items 8 and 9 set a split point; every other item goes out in one write.
    if (first > 0 && first < wire.size()) {
        const int n = static_cast<int>(first);
        // Each hsms_write call gets a piece's start, the byte 4 past it, and the count of bytes
        // after those 4.
        rc = hsms_write(ch, w, w + 4, n - 4);
        // The pause runs only after a successful first write.
        if (rc == 0) drv_pause(ch, pause_ms);
        if (rc == 0 && rest) rc = hsms_write(ch, w + n, w + n + 4, all - n - 4);
    } else {
        rc = hsms_write(ch, w, w + 4, all - 4);
    }
    // Logging, the dump and the link drop follow only a successful write. Logged items record len
    // bytes of the modified copy; this includes item 8, whose second half is never written.
    if (rc == 0) {
        if (log_frame) hsms_log_sent(ch, f, len);
        if (appended) hsms_log_sent(ch, s1f1, 10);
        if (dump_title) E_hex_dump(dump_title, dump_from, dump_len);
        // Item 16 sends the frame unchanged and then drops the link.
        if (item == 16) hsms_drop_link(ch);
    }
    *result = rc;
    return true;
}
