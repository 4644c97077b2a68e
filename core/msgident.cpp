// Identifying a received message against the project's definitions.
#include "tvxcore.h"
#include "msg_int.h"

using namespace tvxmsg;

// Returns the number of bytes the item at item occupies, as item_step counts them, or -1 when the
// item runs past avail; *nlen and *len receive the length-byte count and the length value.
int GetItemLength(const unsigned char *item, int avail, int *nlen, int *len) {
    return item_step(item, avail, nlen, len);
}

// Walks both bodies item by item, starting after MSG_HEAD_LEN. Returns 0 when every format code
// and every step size match, 1 when the codes match but some step size differs (for example A[4]
// against A[6]), and -1 on bad input, a code mismatch, a bad item, or bodies that hold different
// numbers of items. A list's step covers only its head, so nested items are compared in flat
// order.
int CompareMsgStruct(const unsigned char *rcv, int rcv_len, const unsigned char *def, int def_len) {
    if (!rcv || !def || rcv_len < MSG_HEAD_LEN || def_len < MSG_HEAD_LEN) return -1;
    int a = MSG_HEAD_LEN, b = MSG_HEAD_LEN;
    bool differ = false;
    while (a < rcv_len && b < def_len) {
        // Only the upper six bits are compared, so two items of the same type pass even when their
        // length fields use different byte counts.
        if ((rcv[a] & 0xFC) != (def[b] & 0xFC)) return -1;
        int na, la, nb, lb;
        int sa = GetItemLength(rcv + a, rcv_len - a, &na, &la);
        int sb = GetItemLength(def + b, def_len - b, &nb, &lb);
        if (sa < 0 || sb < 0) return -1;
        if (sa != sb) differ = true;
        a += sa;
        b += sb;
    }
    if (a != rcv_len || b != def_len) return -1;
    return differ ? 1 : 0;
}

// Scans the project's definitions in id order and keeps only those with the same stream and
// function; the high bit of header byte 2 is masked on both sides. The first exact structural
// match returns 0 at once. Otherwise the last partial match found is reported with 1, and -1 means
// none. The unnamed int is ignored.
int SearchSECSMsg(int prj, int, const unsigned char *msg, int msg_len, int *slot) {
    if (slot) *slot = -1;
    prj_blk *p = prj_block(prj);
    if (!p || !p->smsg_id_tab || !msg || msg_len < MSG_HEAD_LEN) return -1;
    int stream = msg[2] & 0x7F, function = msg[3];
    int partial = -1;
    for (int id = 0; id < SMSG_MAX; ++id) {
        uint16_t s = p->smsg_id_tab[id];
        if (s == 0xFFFF) continue;
        smsg_info *r = p->smsg_info_tab[s];
        // Skips free ids, message variables, records without the SMSG_F_VALID flag, and
        // definitions without an encoded header.
        if (!r || !(r->flags & SMSG_F_VALID) || !r->msg || r->msg_len < MSG_HEAD_LEN) continue;
        if ((r->msg[2] & 0x7F) != stream || r->msg[3] != function) continue;
        int c = CompareMsgStruct(msg, msg_len, r->msg, r->msg_len);
        if (c == 0) {
            if (slot) *slot = s;
            return 0;
        }
        // A later partial match overwrites an earlier one, so the one with the highest id wins.
        if (c == 1) partial = s;
    }
    if (partial < 0) return -1;
    if (slot) *slot = partial;
    return 1;
}

// Matches on stream and function alone, using the definition's stream and function fields instead
// of its encoded bytes. The first match in id order returns 0; -1 means none.
int SearchSxFySECSMsg(int prj, int, const unsigned char *msg, int msg_len, int *slot) {
    if (slot) *slot = -1;
    prj_blk *p = prj_block(prj);
    if (!p || !p->smsg_id_tab || !msg || (msg_len > 0 && msg_len < 4)) return -1;
    int stream = msg[2] & 0x7F, function = msg[3];
    for (int id = 0; id < SMSG_MAX; ++id) {
        uint16_t s = p->smsg_id_tab[id];
        if (s == 0xFFFF) continue;
        smsg_info *r = p->smsg_info_tab[s];
        if (!r || !(r->flags & SMSG_F_VALID)) continue;
        if (r->stream == stream && r->function == function) {
            if (slot) *slot = s;
            return 0;
        }
    }
    return -1;
}
