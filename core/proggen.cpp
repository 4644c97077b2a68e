// Program generation: a main program that sends the message chosen on the
// operation panel, and a receive program that answers every received
// message of the project's message table, written in the detailed program
// form from built-in command templates around a user-supplied insert file.
#include "defint.h"
#include "msg_int.h"
#include "tvxplat.h"

#include <string.h>

#include <string>
#include <vector>

using namespace tvxmsg;

namespace {

// Twenty matches the twenty choice strings that select always writes; reply_part also cuts its
// candidate list to this size so the generated menu cannot run past it.
const int kChoices = 20;    // choice lines of SELECT_ITEM

// The output file: every "\n" is written as CR LF.
class gen_out {
public:
    // The stream is not owned: gen_out never closes it, and the generator functions call fclose
    // themselves once the last block is written.
    explicit gen_out(FILE *f) : f_(f) {}
    // Each '\n' is written as '\r' then '\n', so text passed here must not already hold CR before
    // LF or the output gets a doubled CR; copy_insert strips that CR for this reason.
    void put(const std::string &s) {
        for (char c : s) {
            if (c == '\n') fputc('\r', f_);
            fputc(c, f_);
        }
    }
    // The text is formatted first and then sent through put, so newlines inside the format string
    // also become CR LF.
    template <class... A> void fmt(const char *format, A... args) { put(plat_format(format, args...)); }

    // ---- the command templates, each followed by an empty line ----------
    void label(const std::string &name, const std::string &comment) {
        fmt(":LABEL,2,0\n    P_LABEL,0,%s\n    P_COMMENT,0,\"%s\"\n\n", name.c_str(), comment.c_str());
    }
    void comment(const std::string &text) { fmt(":COMMENT,1,0\n    P_COMMENT,0, \"%s\"\n\n", text.c_str()); }
    void case_by_name(const std::string &msg) { fmt(":CASE_MSGNAME,1,0\n    P_SMSG,32,%s\n\n", msg.c_str()); }
    void set_msg(const std::string &to, const std::string &from) {
        fmt(":SET_MSG,2,0\n    P_SMSG,32,%s\n    P_SMSG,32,%s\n\n", to.c_str(), from.c_str());
    }
    void put_sybt(const std::string &msg, const std::string &sybt) {
        fmt(":PUT_SYBT,2,0\n    P_SMSG,32,%s\n    P_UINT32,4,%s\n\n", msg.c_str(), sybt.c_str());
    }
    void go_to(const std::string &label) { fmt(":GOTO,1,0\n    P_LABEL,0,%s\n\n", label.c_str()); }
    void subroutine(const std::string &name, const std::string &comment) {
        fmt(":SUBROUTINE,2,0\n    P_SUB_NAME,0,%s\n    P_COMMENT,0,\"%s\"\n\n", name.c_str(),
            comment.c_str());
    }
    void call(const std::string &name) { fmt(":CALL,1,0\n    P_SUB_NAME,0,%s\n\n", name.c_str()); }
    void ret() { put(":RETURN,0,0\n\n"); }
    void brk() { put(":BREAK,0,0\n\n"); }
    void case_end() { put(":CASE_END,0,0\n\n"); }
    void send(const std::string &ch, const std::string &msg) {
        fmt(":SEND,2,0\n    P_INT32,4,%s\n    P_SMSG,32,%s\n\n", ch.c_str(), msg.c_str());
    }
    void case_by_id(const std::string &sxfy) { fmt(":CASE_MSGID,1,0\n    P_SMSGID,0,%s\n\n", sxfy.c_str()); }
    // choices: at most 20 texts, each written in double quotes.
    void select(const std::string &prompt, const std::vector<std::string> &choices) {
        // The count of 22 in the header is the prompt, the @msg_no result variable and the twenty
        // choice strings written below.
        fmt(":SELECT_ITEM,22,0\n    P_STRING,0,\"%s\"\n    P_INT32,4,@msg_no\n", prompt.c_str());
        // Missing choices are padded with empty quoted strings, so the command always has exactly
        // kChoices choice lines, whatever the vector size.
        for (int i = 0; i < kChoices; ++i)
            fmt("    P_STRING,0,\"%s\"\n", i < (int)choices.size() ? choices[i].c_str() : "");
        put("\n");
    }
    void cond_goto(const std::string &var, const std::string &cond, const std::string &value,
                   const std::string &label) {
        fmt(":IF_GOTO,4,0\n    P_VAR,4,%s\n    P_CONDITION,0,%s\n    P_EXPRESSION,0,\"%s\"\n"
            "    P_LABEL,0,%s\n\n",
            var.c_str(), cond.c_str(), value.c_str(), label.c_str());
    }
    void switch_by_id() { put(":SWITCH_MSGID,1,0\n    P_SMSG,32, @rmsg\n\n"); }
    void switch_by_name(const std::string &msg) { fmt(":SWITCH_MSGNAME,1,0\n    P_SMSG,32, %s\n\n", msg.c_str()); }
    // IF (else_if false) or ELSE_IF on @msg_no = n.
    void if_choice(bool else_if, int n) {
        // The condition value 2 is the same value as kEq; with else_if chaining, choice n sets up
        // the nth branch of one IF block.
        fmt(":%s,3,0\n    P_VAR,4,@msg_no\n    P_CONDITION,0,2\n    P_EXPRESSION,0,\"%d\"\n\n",
            else_if ? "ELSE_IF" : "IF", n);
    }
    void else_() { put(":ELSE,0,0\n\n"); }
    void endif() { put(":ENDIF,0,0\n\n"); }

private:
    FILE *f_;
};

// Condition values: indexes of the comparison operators.
const char *const kEq = "2";
const char *const kNe = "5";

// ---- Report subroutine blocks ------------------------------------------------

void fexist_block(gen_out &o) { o.put(":FEXIST,2,0\n    P_FILE_NAME,V,@buff\n    P_INT32,4,@fp_exist\n\n"); }
void fdelete_block(gen_out &o) { o.put(":FDELETE,1,0\n    P_FILE_NAME,V,@buff\n\n"); }

// An existing report file: ask whether to overwrite it.
void ask_overwrite_block(gen_out &o) {
    fexist_block(o);
    // @fp_exist equal to 0 jumps to setup_rep_new, which deletes the file at @buff before it is
    // opened again.
    o.cond_goto("@fp_exist", kEq, "0", "setup_rep_new");
    o.put(":CHOICE_YNC,2,0\n    P_STRING,L,\"レポートファイルが存在します。上書きしますか？\"\n"
          "    P_INT32,4,@choice\n\n");
    // The answer from CHOICE_YNC decides the path: 0 goes to the delete-and-recreate label, 2 goes
    // to setup_rep_stop, and any other value keeps the file.
    o.cond_goto("@choice", kEq, "0", "setup_rep_new");
    o.cond_goto("@choice", kEq, "2", "setup_rep_stop");
    o.go_to("setup_rep_end");
    o.label("setup_rep_new", "上書き");
    fdelete_block(o);
    // Both labels are written in this block, but setup_rep_stop is written later by
    // report_common_block, so that block must follow this one.
    o.label("setup_rep_end", "レポート準備 OK");
}

// An existing report file: delete it.
void delete_silently_block(gen_out &o) {
    fexist_block(o);
    // Nothing to delete when the file does not exist, so control goes straight to the ready label.
    o.cond_goto("@fp_exist", kEq, "0", "setup_rep_end");
    fdelete_block(o);
    o.label("setup_rep_end", "ﾚﾎﾟｰﾄ準備OK");
}

// Opens the report file and writes the title the operator enters.
void report_common_block(gen_out &o) {
    o.put(":REPORT_FILE,2,0\n    P_FILE_NAME,V,@buff\n    P_INT32,4,fp_rep\n\n");
    o.put(":SET,3,0\n    P_VAR,V,@buff\n    P_EXPRESSION,0,\" \"\n    P_COMMENT,0,\"\"\n\n");
    o.put(":INPUT_DATA,4,0\n    P_STRING,L,\"レポートのタイトルを入力してください。\"\n"
          "    P_DATATYPE,L,12\n    P_INT32,L,1\n    P_VAR,V,@buff\n\n");
    o.put(":SET,3,0\n    P_VAR,V,@buff\n    P_EXPRESSION,0,\"// \"+@buff\n    P_COMMENT,0,\"\"\n\n");
    o.put(":FPUTS,3,0\n    P_INT32,4,fp_rep\n    P_STRING,V,@buff\n    P_INT32,4,@f_len\n\n");
    // The subroutine returns here on success; the stop label after RETURN can only be reached by a
    // jump from ask_overwrite_block.
    o.ret();
    o.label("setup_rep_stop", "ﾚﾎﾟｰﾄ準備失敗, 停止");
    o.put(":STOP_PU,1,0\n    P_PU_NAME,0,main\n\n");
}

// The response wait part of the receive program's reply subroutine.
void response_wait_part(gen_out &o) {
    // With resp_mode 0 the wait is skipped and control goes straight to the send; otherwise
    // WAIT_REQ runs, a nonzero result goes on to the send, and a zero result returns without
    // sending.
    o.put(":IF_GOTO,4,0\n    P_VAR,4,resp_mode\n    P_CONDITION,0,2\n    P_EXPRESSION,0,\"0\"\n"
          "    P_LABEL,0,resp_send_go\n\n"
          ":WAIT_REQ,4,0\n    P_INT32,0,1\n    P_INT32,4,@wait_req_result\n    P_SMSG,32,@smsg\n"
          "    P_INT32,4,@chno\n\n"
          ":IF_GOTO,4,0\n    P_VAR,4,@wait_req_result\n    P_CONDITION,0,5\n"
          "    P_EXPRESSION,0,\"0\"\n    P_LABEL,0,resp_send_go\n\n"
          ":RETURN,0,0\n\n"
          ":LABEL,2,0\n    P_STRING,0,resp_send_go\n    P_COMMENT,0,\"\"\n");
}

// ---- Files -------------------------------------------------------------------

void cannot_open(const char *name) { Kprintf("   !!! ﾌｧｲﾙ %s を開くことができません。", name ? name : ""); }

// The output file and the insert file, both open, or -1 (logged). A
// missing insert file leaves the output file empty.
int open_files(const char *out_file, const char *insert_file, FILE **out, FILE **insert) {
    *out = plat_fopen(out_file, "wb");
    // Nothing else is opened when the output cannot be created, so the caller has no handles to
    // close.
    if (!*out) {
        cannot_open(out_file);
        return -1;
    }
    *insert = plat_fopen_plain(insert_file);
    if (!*insert) {
        cannot_open(insert_file);
        // The output was already opened with "wb", so closing it here leaves a new empty file
        // behind.
        fclose(*out);
        return -1;
    }
    return 0;
}

// Copies the insert file line by line (CR LF or LF ends), then an empty line.
void copy_insert(gen_out &o, FILE *insert) {
    std::string line;
    bool open_line = false;
    // Characters are collected until LF; a CR just before it is dropped, because put writes CR LF
    // again.
    for (int c; (c = fgetc(insert)) != EOF;) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            o.put(line + "\n");
            line.clear();
            open_line = false;
        } else {
            line += (char)c;
            open_line = true;
        }
    }
    // A last line without an end is still written. For example "A\r\nB" becomes the lines A and B,
    // followed by one empty line.
    if (open_line) o.put(line + "\n");
    o.put("\n");
}

// For example stream 1, function 3 gives "S1F3", the form written into P_SMSGID and the case
// labels.
std::string sxfy(int stream, int function) { return plat_format("S%dF%d", stream, function); }

// ---- The receive program's message lists --------------------------------------

struct msg_entry {
    int id;
    // Set once the entry's S,F and direction have been given a case, so duplicates in the same
    // list are not emitted twice.
    bool done;
    int stream, function;
    int dir;            // 0, or 0x80: sent by the equipment
    std::string name;
};

// Received in this mode: mode 0 takes the equipment's messages, mode 1 the
// host's, mode 2 both.
bool received(int dir, int mode) { return dir ? mode != 1 : (mode == 1 || mode == 2); }

struct recv_gen {
    gen_out &o;
    int mode;
    // wbit holds odd functions with w_bit set, other holds odd functions without it, and second
    // holds even functions; see API_make_recv_program.
    std::vector<msg_entry> wbit, other, second;   // the three lists

    // The reply part for primary S,F received in direction dir.
    void reply_part(int s, int f, int dir) {
        // All wbit entries with this S,F and direction are marked done, so reply_cases skips their
        // duplicates.
        for (msg_entry &e : wbit)
            if (e.stream == s && e.function == f && e.dir == dir) e.done = true;
        std::vector<std::string> cand;
        // A reply candidate is a secondary with function f+1 going the other way. For example S1F1
        // received with dir 0x80 matches S1F2 entries with dir 0.
        for (const msg_entry &e : second)
            if (e.stream == s && e.function == f + 1 && e.dir != dir) cand.push_back(e.name);
        std::string sf = sxfy(s, f);
        if (cand.empty()) {
            o.comment(plat_format("%s の応答メッセージはありません。", sf.c_str()));
        } else if (cand.size() == 1) {
            o.set_msg("@smsg", cand[0]);
            o.call("recv_send");
        } else {
            // More than the choice lines hold: the first ones are offered.
            if ((int)cand.size() > kChoices) cand.resize(kChoices);
            o.comment(plat_format("%sの応答メッセージが複数あります。", sf.c_str()));
            // With resp_mode 1 the first candidate is sent without asking and the case breaks;
            // otherwise the operator picks one from the SELECT_ITEM menu.
            o.put(":IF,3,0\n    P_VAR,4,resp_mode\n    P_CONDITION,0,2\n    P_EXPRESSION,0,\"1\"\n");
            o.set_msg("@smsg", cand[0]);
            o.call("recv_send");
            o.put(":BREAK,0,0\n:ENDIF,0,0\n:COMMENT,1,0\n    P_COMMENT,0, \"\"\n");
            std::vector<std::string> choices;
            for (size_t i = 0; i < cand.size(); ++i)
                choices.push_back(plat_format("%2d. %s", (int)i + 1, cand[i].c_str()));
            o.select(plat_format("%s の応答ﾒｯｾｰｼﾞを選択してください。", sf.c_str()), choices);
            // Choice i+1 sets @smsg to cand[i] through an IF / ELSE_IF chain, and the ELSE branch
            // breaks, so a choice outside the list sends nothing.
            for (size_t i = 0; i < cand.size(); ++i) {
                o.if_choice(i > 0, (int)i + 1);
                o.set_msg("@smsg", cand[i]);
            }
            o.else_();
            o.brk();
            o.endif();
            o.call("recv_send");
        }
        o.brk();
        o.comment("");
    }

    // Primaries that expect a reply.
    void reply_cases() {
        o.comment("-->1次, WBIT=1 MSG");
        for (msg_entry &e : wbit) {
            if (e.done || !received(e.dir, mode)) continue;
            // Both directions of this S,F are counted across the whole wbit list, so one case can
            // serve a primary that either side may send.
            int count0 = 0, count128 = 0;
            for (const msg_entry &x : wbit) {
                if (x.stream != e.stream || x.function != e.function) continue;
                if (x.dir == 0) ++count0;
                else ++count128;
            }
            int s = e.stream, f = e.function;
            o.case_by_id(sxfy(s, f));
            if (count0 > 0 && count128 > 0) {
                if (mode == 2) {
                    // In mode 2 comm_side picks the half at run time: a nonzero value jumps past
                    // the equipment-direction reply to the host-direction one.
                    std::string lab = plat_format("W_S%dF%d_E", s, f);
                    o.cond_goto("comm_side", kNe, "0", lab);
                    reply_part(s, f, 0x80);
                    o.label(lab, lab);
                    reply_part(s, f, 0);
                } else {
                    // In mode 0 only the equipment's direction is received, and in mode 1 only the
                    // host's.
                    reply_part(s, f, mode == 0 ? 0x80 : 0);
                }
            } else if (count0 > 0) {
                if (mode != 0) reply_part(s, f, 0);
            } else if (count128 > 0) {
                if (mode != 1) reply_part(s, f, 0x80);
            } else {
                o.brk();
            }
        }
    }

    // Primaries without a reply, and secondaries: a case that ends at once.
    void plain_cases(std::vector<msg_entry> &list, const char *heading, const char *prefix) {
        o.comment(heading);
        for (msg_entry &e : list) {
            if (e.done) continue;
            bool dir0 = false, dir128 = false;
            for (msg_entry &x : list) {
                if (x.stream != e.stream || x.function != e.function) continue;
                // Every entry with this S,F is marked done before the received check, so a skipped
                // S,F is also never looked at again.
                x.done = true;
                (x.dir ? dir128 : dir0) = true;
            }
            // A case when either defined direction is received here.
            if (!(dir0 && received(0, mode)) && !(dir128 && received(0x80, mode))) continue;
            o.case_by_id(sxfy(e.stream, e.function));
            // The prefix keeps the labels of the two lists apart, for example S_S1F3_E in the
            // other list and R_S1F2_E in the second list.
            if (mode == 2 && dir0 && dir128) {
                std::string lab = plat_format("%s_S%dF%d_E", prefix, e.stream, e.function);
                o.cond_goto("comm_side", kNe, "0", lab);
                o.brk();
                o.label(lab, " ");
            }
            o.brk();
            o.comment("");
        }
    }

    // The default case: a primary without a case of its own that expects a
    // reply is answered with function 0 of its stream.
    void default_case() {
        o.put(":ELSE_CASE,0,0\n");
        // The reply is built only when @w_bit is not 0. @buff is formatted as "S<stream>F0" from
        // @stream_id and defined as a message for the side given by mode.
        o.put(":IF,3,0\n    P_VAR,4,@w_bit\n    P_CONDITION,0,5\n    P_EXPRESSION,0,\"0\"\n");
        o.put(":FORMAT,3,0\n    P_STRING,4,@buff\n    P_STRING, 0,\"S%dF0\"\n"
              "    P_VAR_LIST,0,\"@stream_id\"\n\n");
        o.fmt(":DEF_MSG,5,0,\n    P_INT32,4,@m_handle\n    P_STRING,0,\"SXF0_msg\"\n"
              "    P_SMSGID,4,@buff\n    P_INT32,0,\"0\"\n    P_SIDE,0,\"%d\"\n",
              mode);
        o.put(":DEF_MSG_END,1,0\n    P_INT32,4,@m_handle\n");
        o.put(":SET_MSG,2,0\n    P_SMSG,32,\"@smsg\"\n    P_SMSG,32,\"SxF0_msg\"\n");
        o.call("recv_send");
        o.put(":ENDIF,0,0\n");
    }
};

// Copies a finished file to another name; false when either cannot be opened.
bool copy_file(const char *from, const char *to) {
    // The source is opened with plat_fopen_plain and the target with "wb"; the data is copied byte
    // for byte, so CR LF pairs stay as they are.
    FILE *in = plat_fopen_plain(from);
    if (!in) return false;
    FILE *out = plat_fopen(to, "wb");
    if (!out) {
        fclose(in);
        return false;
    }
    char buf[8192];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, in)) > 0) fwrite(buf, 1, n, out);
    fclose(in);
    fclose(out);
    return true;
}

// An entry counts only when it has the valid flag and a non-null name, because the name is written
// into the generated case lines.
bool defined_msg(const smsg_info *r) { return (r->flags & SMSG_F_VALID) && r->name; }

}  // namespace

extern "C" {

// Returns -1 for an unknown project or a file that cannot be opened, and 0 when the program has
// been written.
int API_make_main_program(int prj, int chno, int side, int report_mode, int chok, int exist_mode,
                          const char *out_file, const char *insert_file, const char *report_name) {
    prj_blk *p = prj_block(prj);
    if (!p) return -1;
    FILE *f, *insert;
    if (open_files(out_file, insert_file, &f, &insert) != 0) return -1;
    gen_out o(f);
    o.fmt("//----- FILE NAME = %s ---------------\n\n", out_file);
    o.put("<FMT-ORG>\n\n");
    o.fmt(":DEF_PU,3,0\n    P_PU_NAME,0,main\n    P_STRING,0,\"main PU\"\n    P_INT32,4,@error\n\n"
          ":SET,3,0\n    P_VAR,4,chno\n    P_EXPRESSION,0,\"%d\"\n    P_COMMENT,0,\"comm chno\"\n",
          chno);
    // The GOTO comes before the insert text; this generator writes no main_chok label itself.
    if (chok == 1) o.go_to("main_chok");
    copy_insert(o, insert);
    fclose(insert);
    o.put(":OPE_PANEL,3,0\n    P_STRING,0,\"\"\n    P_ON_OFF,0,1\n    P_INT32,4,@side\n\n");
    o.label("main_loop", "main llop");
    o.put(":WAIT_REQ,4,0\n   P_INT32,0,0\n   P_INT32,4,@wait_req_result\n   P_SMSG,32,@recv_msg\n"
          "   P_INT32,4,@chno\n\n");
    o.call("send_proc");
    o.go_to("main_loop");
    o.comment("--- Subroutine follows");
    o.subroutine("send_proc", "Message send processing");
    o.switch_by_name("@recv_msg");
    // The side filter skips e_bit messages when side is 0 and the others when side is 1; any other
    // side value keeps every defined message.
    each_by_id(p->smsg_id_tab, p->smsg_info_tab, [&](smsg_info *r) {
        if (!defined_msg(r)) return;
        if (r->e_bit ? side == 0 : side == 1) return;
        o.comment("");
        o.case_by_name(r->name);
        o.set_msg("@smsg", r->name);
        o.call("send_common");
        o.brk();
    });
    o.comment("<--- End of CASE");
    o.case_end();
    o.ret();
    o.comment("<--- Send msg right here");
    o.subroutine("send_common", "Do sending");
    o.send("@chno", "@smsg");
    o.ret();
    o.comment("<--- End of Send Processing Part, -->main_loop");

    o.put(":SUBROUTINE,2,0\n    P_SUB_NAME,0,\"sub_setup_rep\"\n"
          "    P_STRING,0,\"ﾚﾎﾟｰﾄﾌｧｲﾙ準備ｻﾌﾞﾙｰﾁﾝ\"\n");
    // report_mode 2 gives an empty report subroutine. Otherwise @buff starts as
    // "<report_name>.rep", and mode 0 also lets the operator pick the name, with the .REP
    // extension forced.
    if (report_mode == 2) {
        o.put(":RETURN,0,0\n");
    } else {
        o.fmt(":SET,3,0\n    P_VAR,V,@buff\n    P_EXPRESSION,0,\"%s.rep\"\n"
              "    P_STRING,0,\"ﾚﾎﾟｰﾄﾌｧｲﾙ名\"\n",
              report_name ? report_name : "");
        if (report_mode == 0)
            o.put(":INPUT_FILE_NAME,4,0\n    P_STRING,L,\"レポートファイル名\"\n    P_STRING,V,@buff\n"
                  "    P_STRING,L,\"Report files(*.rep)|*.REP\"\n    P_INT32,V,@result\n"
                  ":FSET_EXT,2,0\n    P_FILE_NAME,V,@buff\n    P_STRING,L,\".REP\"\n");
        // With an exist_mode other than 0 or 1, no existence check is written and the report file
        // is opened as it stands.
        if (exist_mode == 0) ask_overwrite_block(o);
        else if (exist_mode == 1) delete_silently_block(o);
        report_common_block(o);
    }
    fclose(f);
    return 0;
}

int API_make_recv_program(int prj, int mode, const char *out_file, const char *insert_file) {
    prj_blk *p = prj_block(prj);
    if (!p) return -1;
    FILE *f, *insert;
    if (open_files(out_file, insert_file, &f, &insert) != 0) return -1;
    gen_out o(f);
    o.put("<FMT-ORG>\n\n");
    o.fmt("//----- FILE NAME = %s ---------------\n", out_file);
    copy_insert(o, insert);
    fclose(insert);
    o.call("recv_proc");
    o.go_to("recv_loop");
    o.comment("");
    o.subroutine("recv_proc", "Msg Receive Processing");
    o.switch_by_id();

    // The three lists start empty and are filled from the message table in table order, which is
    // also the order their cases are written.
    recv_gen g{o, mode, {}, {}, {}};
    each_by_id(p->smsg_id_tab, p->smsg_info_tab, [&](smsg_info *r) {
        if (!defined_msg(r)) return;
        msg_entry e{r->id, false, r->stream, r->function, r->e_bit ? 0x80 : 0, r->name};
        // An even function is always treated as a secondary, whatever its w_bit; only odd
        // functions are split by w_bit.
        if (!(r->function & 1)) g.second.push_back(e);
        else if (r->w_bit) g.wbit.push_back(e);
        else g.other.push_back(e);
    });
    // The order matters: reply_cases marks wbit entries done, and plain_cases uses its own done
    // flags, so each S,F is written once per list.
    g.reply_cases();
    g.plain_cases(g.other, "-->1次, WBIT=0 MSG", "S");
    g.plain_cases(g.second, "-->2次 MSG", "R");
    g.default_case();

    o.comment("<--- End of CASE");
    o.case_end();
    o.ret();
    o.comment("<--- Send response here");
    o.subroutine("recv_send", "Send response");
    // @w_bit 0 means no reply is expected, so recv_send returns before stamping the system bytes.
    o.put(":IF,3,0\n    P_VAR,4,@w_bit\n    P_CONDITION,0,2\n    P_EXPRESSION,0,\"0\"\n"
          ":RETURN,0,0\n:ENDIF,0,0\n");
    o.put_sybt("@smsg", "@rsybt");
    response_wait_part(o);
    // The system bytes are written a second time after the wait part, so the SEND uses @rsybt even
    // if WAIT_REQ changed @smsg.
    o.put_sybt("@smsg", "@rsybt");
    o.send("@chno", "@smsg");
    o.ret();
    o.comment("<--- End of Receive Processing");
    fclose(f);
    // The copy's result is not checked, so this function still returns 0 when a.a cannot be
    // written.
    copy_file(out_file, "a.a");
    return 0;
}

}  // extern "C"
