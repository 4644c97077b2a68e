// Program generation: the main and receive programs written from the
// project's message table, compared by exact text.
#include "blk_fixture.h"
#include "msg_fixture.h"

#include <string>

namespace {

const int kWait = 5000;

// The text with every "\n" as CR LF, as the generator writes it.
std::string crlf(const std::string &s) {
    // Each '\n' gets a '\r' put in front of it, and no other character is touched, so "a\nb"
    // becomes "a\r\nb". The expected texts below are therefore written with '\n' alone.
    std::string out;
    for (char c : s) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The receive program before its message cases (insert file "INSERT\n").
const char *const kRecvHead = R"(<FMT-ORG>

//----- FILE NAME = recv.pro ---------------
INSERT

:CALL,1,0
    P_SUB_NAME,0,recv_proc

:GOTO,1,0
    P_LABEL,0,recv_loop

:COMMENT,1,0
    P_COMMENT,0, ""

:SUBROUTINE,2,0
    P_SUB_NAME,0,recv_proc
    P_COMMENT,0,"Msg Receive Processing"

:SWITCH_MSGID,1,0
    P_SMSG,32, @rmsg

)";

// The receive program from its default case on, for mode 0.
const char *const kRecvTail = R"(:ELSE_CASE,0,0
:IF,3,0
    P_VAR,4,@w_bit
    P_CONDITION,0,5
    P_EXPRESSION,0,"0"
:FORMAT,3,0
    P_STRING,4,@buff
    P_STRING, 0,"S%dF0"
    P_VAR_LIST,0,"@stream_id"

:DEF_MSG,5,0,
    P_INT32,4,@m_handle
    P_STRING,0,"SXF0_msg"
    P_SMSGID,4,@buff
    P_INT32,0,"0"
    P_SIDE,0,"0"
:DEF_MSG_END,1,0
    P_INT32,4,@m_handle
:SET_MSG,2,0
    P_SMSG,32,"@smsg"
    P_SMSG,32,"SxF0_msg"
:CALL,1,0
    P_SUB_NAME,0,recv_send

:ENDIF,0,0
:COMMENT,1,0
    P_COMMENT,0, "<--- End of CASE"

:CASE_END,0,0

:RETURN,0,0

:COMMENT,1,0
    P_COMMENT,0, "<--- Send response here"

:SUBROUTINE,2,0
    P_SUB_NAME,0,recv_send
    P_COMMENT,0,"Send response"

:IF,3,0
    P_VAR,4,@w_bit
    P_CONDITION,0,2
    P_EXPRESSION,0,"0"
:RETURN,0,0
:ENDIF,0,0
:PUT_SYBT,2,0
    P_SMSG,32,@smsg
    P_UINT32,4,@rsybt

:IF_GOTO,4,0
    P_VAR,4,resp_mode
    P_CONDITION,0,2
    P_EXPRESSION,0,"0"
    P_LABEL,0,resp_send_go

:WAIT_REQ,4,0
    P_INT32,0,1
    P_INT32,4,@wait_req_result
    P_SMSG,32,@smsg
    P_INT32,4,@chno

:IF_GOTO,4,0
    P_VAR,4,@wait_req_result
    P_CONDITION,0,5
    P_EXPRESSION,0,"0"
    P_LABEL,0,resp_send_go

:RETURN,0,0

:LABEL,2,0
    P_STRING,0,resp_send_go
    P_COMMENT,0,""
:PUT_SYBT,2,0
    P_SMSG,32,@smsg
    P_UINT32,4,@rsybt

:SEND,2,0
    P_INT32,4,@chno
    P_SMSG,32,@smsg

:RETURN,0,0

:COMMENT,1,0
    P_COMMENT,0, "<--- End of Receive Processing"

)";

// The three group headings of the receive program's cases, in the order the generator writes them.
// The no-message test shows that every heading is written even when its group is empty.
const char *const kWbitHeading = ":COMMENT,1,0\n    P_COMMENT,0, \"-->1次, WBIT=1 MSG\"\n\n";
const char *const kOtherHeading = ":COMMENT,1,0\n    P_COMMENT,0, \"-->1次, WBIT=0 MSG\"\n\n";
const char *const kSecondHeading = ":COMMENT,1,0\n    P_COMMENT,0, \"-->2次 MSG\"\n\n";
// Each message case closes with a BREAK followed by an empty comment.
const char *const kCaseEnd = ":BREAK,0,0\n\n:COMMENT,1,0\n    P_COMMENT,0, \"\"\n\n";

// The main program up to its message cases (channel 1, insert "INS\n").
const char *const kMainHead = R"(//----- FILE NAME = main.pro ---------------

<FMT-ORG>

:DEF_PU,3,0
    P_PU_NAME,0,main
    P_STRING,0,"main PU"
    P_INT32,4,@error

:SET,3,0
    P_VAR,4,chno
    P_EXPRESSION,0,"1"
    P_COMMENT,0,"comm chno"
INS

:OPE_PANEL,3,0
    P_STRING,0,""
    P_ON_OFF,0,1
    P_INT32,4,@side

:LABEL,2,0
    P_LABEL,0,main_loop
    P_COMMENT,0,"main llop"

:WAIT_REQ,4,0
   P_INT32,0,0
   P_INT32,4,@wait_req_result
   P_SMSG,32,@recv_msg
   P_INT32,4,@chno

:CALL,1,0
    P_SUB_NAME,0,send_proc

:GOTO,1,0
    P_LABEL,0,main_loop

:COMMENT,1,0
    P_COMMENT,0, "--- Subroutine follows"

:SUBROUTINE,2,0
    P_SUB_NAME,0,send_proc
    P_COMMENT,0,"Message send processing"

:SWITCH_MSGNAME,1,0
    P_SMSG,32, @recv_msg

)";

// The main program from the end of its cases to the report subroutine's head.
const char *const kMainTail = R"(:COMMENT,1,0
    P_COMMENT,0, "<--- End of CASE"

:CASE_END,0,0

:RETURN,0,0

:COMMENT,1,0
    P_COMMENT,0, "<--- Send msg right here"

:SUBROUTINE,2,0
    P_SUB_NAME,0,send_common
    P_COMMENT,0,"Do sending"

:SEND,2,0
    P_INT32,4,@chno
    P_SMSG,32,@smsg

:RETURN,0,0

:COMMENT,1,0
    P_COMMENT,0, "<--- End of Send Processing Part, -->main_loop"

:SUBROUTINE,2,0
    P_SUB_NAME,0,"sub_setup_rep"
    P_STRING,0,"ﾚﾎﾟｰﾄﾌｧｲﾙ準備ｻﾌﾞﾙｰﾁﾝ"
)";

// The report part for report mode 0 and exist mode 0, report name "line2".
const char *const kReportAsk = R"(:SET,3,0
    P_VAR,V,@buff
    P_EXPRESSION,0,"line2.rep"
    P_STRING,0,"ﾚﾎﾟｰﾄﾌｧｲﾙ名"
:INPUT_FILE_NAME,4,0
    P_STRING,L,"レポートファイル名"
    P_STRING,V,@buff
    P_STRING,L,"Report files(*.rep)|*.REP"
    P_INT32,V,@result
:FSET_EXT,2,0
    P_FILE_NAME,V,@buff
    P_STRING,L,".REP"
:FEXIST,2,0
    P_FILE_NAME,V,@buff
    P_INT32,4,@fp_exist

:IF_GOTO,4,0
    P_VAR,4,@fp_exist
    P_CONDITION,0,2
    P_EXPRESSION,0,"0"
    P_LABEL,0,setup_rep_new

:CHOICE_YNC,2,0
    P_STRING,L,"レポートファイルが存在します。上書きしますか？"
    P_INT32,4,@choice

:IF_GOTO,4,0
    P_VAR,4,@choice
    P_CONDITION,0,2
    P_EXPRESSION,0,"0"
    P_LABEL,0,setup_rep_new

:IF_GOTO,4,0
    P_VAR,4,@choice
    P_CONDITION,0,2
    P_EXPRESSION,0,"2"
    P_LABEL,0,setup_rep_stop

:GOTO,1,0
    P_LABEL,0,setup_rep_end

:LABEL,2,0
    P_LABEL,0,setup_rep_new
    P_COMMENT,0,"上書き"

:FDELETE,1,0
    P_FILE_NAME,V,@buff

:LABEL,2,0
    P_LABEL,0,setup_rep_end
    P_COMMENT,0,"レポート準備 OK"

:REPORT_FILE,2,0
    P_FILE_NAME,V,@buff
    P_INT32,4,fp_rep

:SET,3,0
    P_VAR,V,@buff
    P_EXPRESSION,0," "
    P_COMMENT,0,""

:INPUT_DATA,4,0
    P_STRING,L,"レポートのタイトルを入力してください。"
    P_DATATYPE,L,12
    P_INT32,L,1
    P_VAR,V,@buff

:SET,3,0
    P_VAR,V,@buff
    P_EXPRESSION,0,"// "+@buff
    P_COMMENT,0,""

:FPUTS,3,0
    P_INT32,4,fp_rep
    P_STRING,V,@buff
    P_INT32,4,@f_len

:RETURN,0,0

:LABEL,2,0
    P_LABEL,0,setup_rep_stop
    P_COMMENT,0,"ﾚﾎﾟｰﾄ準備失敗, 停止"

:STOP_PU,1,0
    P_PU_NAME,0,main

)";

// Every test starts from the msg_test project and two fresh insert files. The expected heads show
// where each insert file's text lands.
class ProgramGeneration : public msgtest::msg_test {
protected:
    void SetUp() override {
        msg_test::SetUp();
        // The receive insert file ends in CR LF and the main one in LF alone. Both expected heads
        // hold the inserted line with a single CR LF, so the generator writes its own line end
        // after the inserted text.
        msgtest::write_text("pro_recv.org", "INSERT\r\n");
        msgtest::write_text("pro_main.org", "INS\n");
    }
    // A failed generation is recorded with EXPECT and not ASSERT, so the caller still gets
    // whatever text the file holds and can compare it.
    std::string recv(int mode) {
        EXPECT_EQ(API_make_recv_program(P, mode, "recv.pro", "pro_recv.org"), 0);
        return msgtest::read_text("recv.pro");
    }
    // The channel is fixed at 1, the fifth argument (the chok flag, as the report test shows) at 0
    // and the report name at "line2". With the default report and exist modes of 2, the report
    // subroutine shrinks to a lone RETURN, which is the tail main_cases expects.
    std::string main_program(int side, int report_mode = 2, int exist_mode = 2) {
        EXPECT_EQ(API_make_main_program(P, 1, side, report_mode, 0, exist_mode, "main.pro",
                                        "pro_main.org", "line2"),
                  0);
        return msgtest::read_text("main.pro");
    }
    // The receive program's message cases for mode (between the switch and
    // the default case), checking the rest of the text on the way.
    std::string recv_cases(int mode) {
        // The text is split at its first ELSE_CASE. Everything before it must start with the fixed
        // head, and everything from it on must equal kRecvTail with its side value set to the
        // mode.
        std::string all = recv(mode), head = crlf(kRecvHead);
        size_t tail = all.find(crlf(":ELSE_CASE,0,0\n"));
        EXPECT_EQ(all.compare(0, head.size(), head), 0);
        // If the default case is missing or sits inside the head, "<bad>" is returned so the
        // caller's comparison fails, and no out-of-range substr is taken.
        if (tail == std::string::npos || tail < head.size()) return "<bad>";
        std::string want_tail = crlf(kRecvTail);
        // Only the first P_SIDE line is replaced, and kRecvTail holds just one. For mode 2 it
        // becomes P_SIDE,0,"2".
        std::string side = crlf("    P_SIDE,0,\"0\"\n");
        want_tail.replace(want_tail.find(side), side.size(),
                          crlf("    P_SIDE,0,\"" + std::to_string(mode) + "\"\n"));
        EXPECT_EQ(all.substr(tail), want_tail);
        return all.substr(head.size(), tail - head.size());
    }
    // The main program's cases, checking the text around them.
    std::string main_cases(int side) {
        // This works only for report mode 2 and exist mode 2, whose tail is kMainTail plus one
        // RETURN. The cases are whatever lies between the head and that tail.
        std::string all = main_program(side), head = crlf(kMainHead);
        std::string tail = crlf(std::string(kMainTail) + ":RETURN,0,0\n");
        EXPECT_EQ(all.compare(0, head.size(), head), 0);
        // If the text is shorter than head plus tail, "<bad>" is returned before the substr
        // arithmetic could go below zero.
        if (all.size() < head.size() + tail.size()) return "<bad>";
        EXPECT_EQ(all.substr(all.size() - tail.size()), tail);
        return all.substr(head.size(), all.size() - head.size() - tail.size());
    }
};

TEST_F(ProgramGeneration, NoMessagesGiveNoCasesAndOnlyTheDefaultCase) {
    // With an empty table both programs keep every fixed part. The receive program has its three
    // headings and the default case, and the main program's switch has no case.
    ASSERT_EQ(load_empty_table(), 0);
    EXPECT_EQ(recv(0), crlf(std::string(kRecvHead) + kWbitHeading + kOtherHeading + kSecondHeading +
                            kRecvTail));
    EXPECT_EQ(main_program(2), crlf(std::string(kMainHead) + kMainTail + ":RETURN,0,0\n"));
    // The receive program is also left as "a.a" in the current folder.
    EXPECT_EQ(msgtest::read_text("a.a"), msgtest::read_text("recv.pro"));
}

TEST_F(ProgramGeneration, PrimaryWithoutReplyGetsTheNoReplyComment) {
    // Each table line gives a name and a message ID with W and E marks, and a trailing backslash
    // continues the table. A line without E is the host's, as the test comments here take it.
    ASSERT_EQ(compile_load("ARE S1F1 W \\\n"), 0);
    // Mode 1 receives the host's primary. With no reply in the table, its case holds only a
    // comment, and it goes under the WBIT=1 heading because of the W mark.
    EXPECT_EQ(recv_cases(1), crlf(std::string(kWbitHeading) +
                                  ":CASE_MSGID,1,0\n    P_SMSGID,0,S1F1\n\n"
                                  ":COMMENT,1,0\n    P_COMMENT,0, \"S1F1 の応答メッセージはありません。\"\n\n" +
                                  kCaseEnd + kOtherHeading + kSecondHeading));
    // The host does not receive the host's message: no case at all.
    EXPECT_EQ(recv_cases(0), crlf(std::string(kWbitHeading) + kOtherHeading + kSecondHeading));
}

TEST_F(ProgramGeneration, ThreeReplyCandidatesGiveThreeChoicesAndSeventeenEmptyOnes) {
    // Three S6F12 replies follow one S6F11 primary, which makes its reply ambiguous.
    ASSERT_EQ(compile_load("EVT S6F11 W E \\\nACK_A S6F12 \\\nACK_B S6F12 \\\nACK_C S6F12 \\\n"), 0);
    // SELECT_ITEM always carries 22 properties: the prompt, @msg_no and 20 choices. Here that is 3
    // named choices plus 17 empty strings.
    std::string choices = "    P_STRING,0,\" 1. ACK_A\"\n    P_STRING,0,\" 2. ACK_B\"\n"
                          "    P_STRING,0,\" 3. ACK_C\"\n";
    for (int i = 0; i < 17; ++i) choices += "    P_STRING,0,\"\"\n";
    std::string chain;
    const char *names[3] = {"ACK_A", "ACK_B", "ACK_C"};
    // The reply chain opens with IF for the first candidate and uses ELSE_IF after it, comparing
    // @msg_no with 1, 2 and 3 in table order.
    for (int i = 0; i < 3; ++i)
        chain += std::string(i ? ":ELSE_IF" : ":IF") + ",3,0\n    P_VAR,4,@msg_no\n    P_CONDITION,0,2\n" +
                 "    P_EXPRESSION,0,\"" + std::to_string(i + 1) + "\"\n\n" +
                 ":SET_MSG,2,0\n    P_SMSG,32,@smsg\n    P_SMSG,32," + names[i] + "\n\n";
    // When resp_mode is 1, the first candidate is sent at once without asking. Otherwise the
    // user's choice picks the reply, and an unmatched choice breaks out with nothing sent.
    EXPECT_EQ(recv_cases(0),
              crlf(std::string(kWbitHeading) + ":CASE_MSGID,1,0\n    P_SMSGID,0,S6F11\n\n" +
                   ":COMMENT,1,0\n    P_COMMENT,0, \"S6F11の応答メッセージが複数あります。\"\n\n" +
                   ":IF,3,0\n    P_VAR,4,resp_mode\n    P_CONDITION,0,2\n    P_EXPRESSION,0,\"1\"\n" +
                   ":SET_MSG,2,0\n    P_SMSG,32,@smsg\n    P_SMSG,32,ACK_A\n\n" +
                   ":CALL,1,0\n    P_SUB_NAME,0,recv_send\n\n" +
                   ":BREAK,0,0\n:ENDIF,0,0\n:COMMENT,1,0\n    P_COMMENT,0, \"\"\n" +
                   ":SELECT_ITEM,22,0\n    P_STRING,0,\"S6F11 の応答ﾒｯｾｰｼﾞを選択してください。\"\n" +
                   "    P_INT32,4,@msg_no\n" + choices + "\n" + chain +
                   ":ELSE,0,0\n\n:BREAK,0,0\n\n:ENDIF,0,0\n\n" +
                   ":CALL,1,0\n    P_SUB_NAME,0,recv_send\n\n" + kCaseEnd + kOtherHeading +
                   kSecondHeading));
}

TEST_F(ProgramGeneration, MoreThanTwentyCandidatesOfferTheFirstTwenty) {
    std::string text = "ASK S2F41 W \\\n";
    // There are 22 candidate replies R1..R22, two more than SELECT_ITEM can list.
    for (int i = 1; i <= 22; ++i) text += "R" + std::to_string(i) + " S2F42 E \\\n";
    ASSERT_EQ(compile_load(text), 0);
    std::string cases = recv_cases(1);
    // Choice numbers are padded to two places, giving " 1. R1" but "20. R20". The IF chain follows
    // the twentieth choice directly.
    EXPECT_NE(cases.find(crlf("    P_INT32,4,@msg_no\n    P_STRING,0,\" 1. R1\"\n")), std::string::npos);
    EXPECT_NE(cases.find(crlf("    P_STRING,0,\"20. R20\"\n\n:IF,3,0\n")), std::string::npos);
    EXPECT_NE(cases.find(crlf("    P_EXPRESSION,0,\"20\"\n\n:SET_MSG,2,0\n    P_SMSG,32,@smsg\n    P_SMSG,32,R20\n\n:ELSE,0,0\n")),
              std::string::npos);
    // Neither R21 as a choice nor 21 as a compared number appears, so both the choices and the
    // chain stop at twenty.
    EXPECT_EQ(cases.find("R21"), std::string::npos);
    EXPECT_EQ(cases.find("\"21\""), std::string::npos);
}

TEST_F(ProgramGeneration, ModeTwoBranchesOnCommSideForBothDirections) {
    // S1F1 has a primary on both sides (H_ and E_), S1F2 has a reply on both sides, and S5F2 is a
    // host message on its own.
    ASSERT_EQ(compile_load("H_S1F1 S1F1 W \\\nE_S1F1 S1F1 W E \\\nH_S1F2 S1F2 \\\nE_S1F2 S1F2 E \\\n"
                           "H_S5F2 S5F2 \\\n"),
              0);
    auto reply = [](const char *name) {
        return std::string(":SET_MSG,2,0\n    P_SMSG,32,@smsg\n    P_SMSG,32,") + name + "\n\n" +
               ":CALL,1,0\n    P_SUB_NAME,0,recv_send\n\n" + kCaseEnd;
    };
    // This is the jump a case takes when comm_side is not 0. The code after it handles the first
    // side, and the labelled code after that handles the other.
    auto branch = [](const char *label) {
        return std::string(":IF_GOTO,4,0\n    P_VAR,4,comm_side\n    P_CONDITION,0,5\n"
                           "    P_EXPRESSION,0,\"0\"\n    P_LABEL,0,") +
               label + "\n\n";
    };
    // In mode 2, S1F1 sends H_S1F2 on one side and jumps to W_S1F1_E to send E_S1F2 on the other.
    // The S1F2 case breaks on both paths. S5F2 gets an empty case in this mode but no case at all
    // in mode 0.
    EXPECT_EQ(recv_cases(2),
              crlf(std::string(kWbitHeading) + ":CASE_MSGID,1,0\n    P_SMSGID,0,S1F1\n\n" +
                   branch("W_S1F1_E") + reply("H_S1F2") +
                   ":LABEL,2,0\n    P_LABEL,0,W_S1F1_E\n    P_COMMENT,0,\"W_S1F1_E\"\n\n" +
                   reply("E_S1F2") + kOtherHeading + kSecondHeading +
                   ":CASE_MSGID,1,0\n    P_SMSGID,0,S1F2\n\n" + branch("R_S1F2_E") +
                   ":BREAK,0,0\n\n:LABEL,2,0\n    P_LABEL,0,R_S1F2_E\n    P_COMMENT,0,\" \"\n\n" +
                   kCaseEnd + ":CASE_MSGID,1,0\n    P_SMSGID,0,S5F2\n\n" + kCaseEnd));
    // The host takes the equipment's side of each: no branch.
    EXPECT_EQ(recv_cases(0),
              crlf(std::string(kWbitHeading) + ":CASE_MSGID,1,0\n    P_SMSGID,0,S1F1\n\n" +
                   reply("H_S1F2") + kOtherHeading + kSecondHeading +
                   ":CASE_MSGID,1,0\n    P_SMSGID,0,S1F2\n\n" + kCaseEnd));
}

TEST_F(ProgramGeneration, MainProgramSendsTheMessagesOfItsSide) {
    // Side 0 sends the host's messages (no E), side 1 the E messages, and side 2 every message in
    // table order.
    ASSERT_EQ(compile_load("H_S1F1 S1F1 W \\\nE_S6F11 S6F11 W E \\\nH_S6F12 S6F12 \\\n"), 0);
    // Each case sets @smsg to the message named in the case and calls send_common, which holds the
    // one SEND.
    auto one_case = [](const char *name) {
        return std::string(":COMMENT,1,0\n    P_COMMENT,0, \"\"\n\n:CASE_MSGNAME,1,0\n    P_SMSG,32,") + name +
               "\n\n:SET_MSG,2,0\n    P_SMSG,32,@smsg\n    P_SMSG,32," + name +
               "\n\n:CALL,1,0\n    P_SUB_NAME,0,send_common\n\n:BREAK,0,0\n\n";
    };
    EXPECT_EQ(main_cases(0), crlf(one_case("H_S1F1") + one_case("H_S6F12")));
    EXPECT_EQ(main_cases(1), crlf(one_case("E_S6F11")));
    EXPECT_EQ(main_cases(2), crlf(one_case("H_S1F1") + one_case("E_S6F11") + one_case("H_S6F12")));
}

TEST_F(ProgramGeneration, MainProgramReportSetUpAndChannelCheck) {
    ASSERT_EQ(load_empty_table(), 0);
    // Report mode 0 with exist mode 0 asks for the file name and, when the file exists, asks
    // whether to overwrite. The whole report part is compared as the program's end.
    std::string all = main_program(2, 0, 0);
    std::string head = crlf(std::string(kMainTail) + kReportAsk);
    ASSERT_GE(all.size(), head.size());
    EXPECT_EQ(all.substr(all.size() - head.size()), head);

    // Report mode 1 deletes an existing file silently and asks no name.
    all = main_program(2, 1, 1);
    EXPECT_EQ(all.find("INPUT_FILE_NAME"), std::string::npos);
    EXPECT_NE(all.find(crlf(":FEXIST,2,0\n    P_FILE_NAME,V,@buff\n    P_INT32,4,@fp_exist\n\n"
                            ":IF_GOTO,4,0\n    P_VAR,4,@fp_exist\n    P_CONDITION,0,2\n"
                            "    P_EXPRESSION,0,\"0\"\n    P_LABEL,0,setup_rep_end\n\n"
                            ":FDELETE,1,0\n    P_FILE_NAME,V,@buff\n\n"
                            ":LABEL,2,0\n    P_LABEL,0,setup_rep_end\n    P_COMMENT,0,\"ﾚﾎﾟｰﾄ準備OK\"\n\n"
                            ":REPORT_FILE,2,0\n")),
              std::string::npos);
    // Exist mode 2 keeps the file: straight to the common end.
    all = main_program(2, 1, 2);
    // Exist mode 2 has no existence test, so the name SET is followed straight by REPORT_FILE.
    EXPECT_EQ(all.find("FEXIST"), std::string::npos);
    EXPECT_NE(all.find(crlf("\"ﾚﾎﾟｰﾄﾌｧｲﾙ名\"\n:REPORT_FILE,2,0\n")), std::string::npos);

    // chok 1: a jump to main_chok right after the head.
    ASSERT_EQ(API_make_main_program(P, 3, 0, 2, 1, 2, "main.pro", "pro_main.org", "x"), 0);
    EXPECT_NE(msgtest::read_text("main.pro")
                  .find(crlf("    P_EXPRESSION,0,\"3\"\n    P_COMMENT,0,\"comm chno\"\n"
                             ":GOTO,1,0\n    P_LABEL,0,main_chok\n\nINS\n\n:OPE_PANEL")),
              std::string::npos);
}

TEST_F(ProgramGeneration, MissingInsertFileFailsAndLeavesAnEmptyFile) {
    ASSERT_EQ(compile_load("ARE S1F1 W \\\n"), 0);
    // Old content in the output is replaced by an empty file, so the output is created before the
    // insert file is opened.
    msgtest::write_text("recv.pro", "old program");
    EXPECT_EQ(API_make_recv_program(P, 0, "recv.pro", "none.org"), -1);
    EXPECT_EQ(msgtest::read_text("recv.pro"), "");
    // The failure must reach the log, naming none.org, within kWait.
    EXPECT_TRUE(g().log.wait_for("   !!! ﾌｧｲﾙ none.org を開くことができません。", kWait));
    EXPECT_EQ(API_make_main_program(P, 1, 2, 2, 0, 2, "main.pro", "none.org", "x"), -1);
    EXPECT_EQ(msgtest::read_text("main.pro"), "");
    // No project: nothing is written.
    EXPECT_EQ(API_make_recv_program(5, 0, "other.pro", "pro_recv.org"), -1);
    EXPECT_EQ(API_make_main_program(5, 1, 2, 2, 0, 2, "other.pro", "pro_main.org", "x"), -1);
    EXPECT_FALSE(plat_file_exists("other.pro"));
    // An output file that cannot be created.
    EXPECT_EQ(API_make_recv_program(P, 0, "no/dir/recv.pro", "pro_recv.org"), -1);
}

// The generated programs load as programs of a command set that defines
// every command they use with the property counts they write.
TEST_F(ProgramGeneration, GeneratedProgramsLoad) {
    ASSERT_EQ(compile_load("H_S1F1 S1F1 W \\\nE_S1F1 S1F1 W E \\\nH_S1F2 S1F2 \\\nE_S1F2 S1F2 E \\\n"
                           "EVT S6F11 W E \\\nACK_A S6F12 \\\nACK_B S6F12 \\\nS5 S5F1 E \\\n"),
              0);
    // defs.ok reports that the "gen" command set was set up. The programs can load only if it
    // defines every command they write.
    blk_test::fixture_defs defs("gen");
    ASSERT_TRUE(defs.ok);
    // Channel 2, side 2, report mode 0, chok 1, exist mode 0 and report name "rep" give the four
    // SET expressions checked at the end.
    ASSERT_EQ(API_make_main_program(P, 2, 2, 0, 1, 0, "main.pro", "pro_main.org", "rep"), 0);
    ASSERT_EQ(API_make_recv_program(P, 2, "recv.pro", "pro_recv.org"), 0);
    struct file {
        const char *name;
        int fid;
    };
    // Slot 0 takes the main program and slot 1 the receive program.
    for (const file &f : {file{"main.pro", 0}, file{"recv.pro", 1}}) {
        SCOPED_TRACE(f.name);
        std::string text = msgtest::read_text(f.name);
        int heads = 0;
        // Every command head starts a line with ':'. The first line of each file is not a command,
        // so counting "\n:" finds each head, and the load must make exactly one command from each.
        for (size_t at = 0; (at = text.find("\n:", at)) != std::string::npos; ++at) ++heads;
        ASSERT_EQ(API_load_prog_file(P, f.fid, f.name), 0);
        EXPECT_EQ(API_get_cmd_qty(P, f.fid), heads);
    }
    char stop[] = "setup_rep_stop", branch[] = "W_S1F1_E", send[] = "recv_send", unit[] = "main";
    // Labels, subroutines and the program unit that the generator names are registered in the
    // project by the loads.
    EXPECT_GE(API_src_prj_lab_id(P, stop), 0);
    EXPECT_GE(API_src_prj_lab_id(P, branch), 0);
    EXPECT_GE(API_src_prj_subr_id(P, send), 0);
    EXPECT_GE(API_src_prj_pu_id(P, unit), 0);
    // Texts that hold a comma, a format and a line comment come through whole.
    auto text_of = [this](int fid, const char *cmd, int arg) -> std::string {
        int id = API_get_cmd_id_by_name(cmd);
        for (int i = 0; i < API_get_cmd_qty(P, fid); ++i) {
            const pu_cmd *c = prj_tab[P]->cmd_tab[fid][i];
            if (c->cmd_id == id && arg < c->argc && c->args[arg] && c->args[arg]->value)
                return (const char *)c->args[arg]->value;
        }
        return "<none>";
    };
    EXPECT_EQ(text_of(1, "FORMAT", 1), "\"S%dF0\"");
    EXPECT_EQ(text_of(0, "INPUT_FILE_NAME", 2), "\"Report files(*.rep)|*.REP\"");
    EXPECT_EQ(text_of(1, "SELECT_ITEM", 0), "\"S6F11 の応答ﾒｯｾｰｼﾞを選択してください。\"");
    std::string wbit = "\"-->1次, WBIT=1 MSG\"";
    bool found = false;
    for (int i = 0; i < API_get_cmd_qty(P, 1); ++i) {
        const pu_cmd *c = prj_tab[P]->cmd_tab[1][i];
        // The heading comment must load as one argument (argc 1) with its comma inside, not split
        // into two.
        if (c->argc == 1 && c->args[0] && c->args[0]->value && wbit == (const char *)c->args[0]->value)
            found = true;
    }
    EXPECT_TRUE(found) << "the heading comment keeps its comma";
    // The SETs of the main program in order: the chno value, the report file name made from "rep",
    // the blank title and the title's "// " prefix.
    int set = API_get_cmd_id_by_name("SET");
    std::vector<std::string> exprs;
    for (int i = 0; i < API_get_cmd_qty(P, 0); ++i) {
        const pu_cmd *c = prj_tab[P]->cmd_tab[0][i];
        if (c->cmd_id == set) exprs.push_back((const char *)c->args[1]->value);
    }
    EXPECT_EQ(exprs, (std::vector<std::string>{"\"2\"", "\"rep.rep\"", "\" \"", "\"// \"+@buff"}));
}

// Saved in the line form and read back, a generated receive program keeps
// every line (the examples keep theirs in that form): the first save writes
// what the generator gave, a second one writes the same again.
TEST_F(ProgramGeneration, ReceiveProgramSurvivesTheLineForm) {
    ASSERT_EQ(compile_load("H_S1F1 S1F1 W \\\nE_S1F1 S1F1 W E \\\nH_S1F2 S1F2 \\\nE_S1F2 S1F2 E \\\n"
                           "EVT S6F11 W E \\\nACK_A S6F12 \\\nACK_B S6F12 \\\n"),
              0);
    blk_test::fixture_defs defs("gen");
    ASSERT_TRUE(defs.ok);
    ASSERT_EQ(API_make_recv_program(P, 2, "recv.pro", "pro_recv.org"), 0);
    std::string from = "recv.pro";
    std::vector<std::string> saved;
    std::vector<int> lines;
    // Three rounds alternate between slots 0, 1 and 0. Each loads the previous round's file (first
    // the generated one), saves it as recv_<round>.pro and frees the slot so the next load into it
    // starts empty.
    for (int round = 0; round < 3; ++round) {
        int fid = round % 2;
        ASSERT_EQ(API_load_prog_file(P, fid, from.c_str()), 0);
        lines.push_back(API_get_cmd_qty(P, fid));
        from = "recv_" + std::to_string(round) + ".pro";
        ASSERT_EQ(API_save_prog_file(P, fid, from.c_str()), 0);
        std::string text = msgtest::read_text(from);
        // Saves are compared from the <FMT-1> marker on. Each saved file must hold that marker, or
        // substr throws.
        saved.push_back(text.substr(text.find("<FMT-1>")));
        API_delete_prog_info(P, fid);
        API_delete_edit_pu_info(P, fid);
    }
    // Saves from the second and third rounds must be equal, and all three loads must give the same
    // count of lines.
    EXPECT_EQ(saved[1], saved[2]);
    EXPECT_EQ(lines, (std::vector<int>{lines[0], lines[0], lines[0]}));
    // The choices, the format text and the two-direction branch come through.
    EXPECT_NE(saved[2].find("\" 1. ACK_A\", \" 2. ACK_B\", \"\", "), std::string::npos);
    EXPECT_NE(saved[2].find("format          @buff, \"S%dF0\", \"@stream_id\""), std::string::npos);
    EXPECT_NE(saved[2].find("if_goto         comm_side, <>, 0, W_S1F1_E"), std::string::npos);
}

}  // namespace
