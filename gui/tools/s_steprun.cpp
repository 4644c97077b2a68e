/*
 * Runs a scenario table row by row. Prepare finds the last row with a command, maps each command
 * text to its code and collects the labels. Run executes steps until one waits for a send or
 * receive, a delay starts, the mode is not continuous, a showmsg has run, or ten steps are done;
 * then it restarts the host's clock. Tick polls a pending send or receive, or otherwise calls Run
 * again, and DelayTick counts down a delay. Each step dispatches on its code to a helper and ends
 * in afterStep, which moves pos_ on. Engine calls go through StepHost's wrappers of the XAPI
 * functions.
 */
#include "s_steprun.h"

#include "s_lib.h"
#include "s_steptext.h"
#include "tvxexec.h"
#include "tvxplat.h"

#include <cstdio>
#include <cstring>

namespace {

// The index is the command code: Prepare matches each command cell exactly against these texts,
// and StepCommandName maps a code back to its text.
const char *const kNames[scCommandCount] = {
    "send", "receive", "send_rsp", "put_msg", "put_item", "get_msg", "get_item", "goto", "ifgo", "ifmgo",
    "call", "return", "delay", "stop", "set", "strtoint", "format", "outlog", "showmsg", "inputkey",
    "fopen", "fgets", "fputs", "fclose", "loadgo", "exit", "pool_msg", "check_item",
};

// The error text of each step done by one call of the scenario context.
struct CallStep {
    int code;
    const char *error;
};

// Steps that are forwarded to StepHost::Call, each with the text fail shows when the call returns
// a negative value.
const CallStep kCallSteps[] = {
    {scSendRsp, "reply message error"},
    {scPutMsg, "message name error"},
    {scPutItem, "item name or variable name error"},
    {scGetMsg, "message name error"},
    {scGetItem, "item name or variable name error"},
    {scSet, "variable or expression error"},
    {scStrToInt, "!! variable type error"},
    {scFopen, "file can not open"},
    {scFgets, "file name or var name error"},
    {scFputs, "file name or var name error"},
    {scFclose, ""},
    {scPoolMsg, "pool_msg parameter-1 error"},
    {scCheckItem, " msg not specified or variable name error"},
};

// Gives nullptr for codes not in the table, including -1 for an unknown command. callStep then
// calls nothing, so such a row is simply passed over.
const CallStep *callStepOf(int code) {
    for (const CallStep &c : kCallSteps)
        if (c.code == code)
            return &c;
    return nullptr;
}

// StepBegins/StepEnds around one step.
class StepScope {
public:
    // StepEnds also runs on every early return from step, since it happens in the destructor.
    explicit StepScope(StepHost &host) : host_(host) { host_.StepBegins(); }
    ~StepScope() { host_.StepEnds(); }
    StepScope(const StepScope &) = delete;
    StepScope &operator=(const StepScope &) = delete;

private:
    StepHost &host_;
};

}  // namespace

// Out-of-range codes, such as the -1 of an unknown command, give an empty text.
const char *StepCommandName(int code) { return code >= 0 && code < scCommandCount ? kNames[code] : ""; }

// ---- The engine's scenario context ---------------------------------------------------

int StepHost::SendMsg(int prj, const std::string &msg, const std::string &var) {
    return XAPI_x_send_recv(prj, msg.c_str(), var.c_str());
}

int StepHost::SendCheck(int prj) { return XAPI_x_send_check(prj); }

int StepHost::SendReplyCheck(int prj) { return XAPI_x_send_rproc(prj); }

int StepHost::Receive(int prj, const std::string &var, int s, int f) { return XAPI_x_receive(prj, var.c_str(), s, f); }

int StepHost::ReceiveCheck(int prj) { return XAPI_x_rcvend_ck(prj); }

void StepHost::ReceiveClear(int prj) { XAPI_x_clr_rcv(prj); }

// Codes without an engine call return 0, which callStep counts as success.
int StepHost::Call(int prj, int code, const std::string &p1, const std::string &p2) {
    const char *a = p1.c_str(), *b = p2.c_str();
    switch (code) {
    case scSendRsp: return XAPI_x_send_reply(prj, a);
    case scPutMsg: return XAPI_x_put_msg(prj, a);
    case scPutItem: return XAPI_x_put_item(prj, a, b);
    case scGetMsg: return XAPI_x_get_msg(prj, a);
    case scGetItem: return XAPI_x_get_item(prj, a, b);
    case scSet: return XAPI_x_seq_calc(prj, a);
    case scStrToInt: return XAPI_x_str_to_int(prj, a, b);
    case scFopen: return XAPI_x_fopen(prj, a, b);
    case scFgets: return XAPI_x_fgets(prj, a, b);
    case scFputs: return XAPI_x_fputs(prj, a, b);
    case scFclose: return XAPI_x_fclose(prj, a);
    case scPoolMsg: return XAPI_set_pool_msg(prj, a);
    case scCheckItem: return XAPI_x_check_item(prj, a, b);
    default: return 0;
    }
}

// Result 1 means jump and 0 means go on; flowSteps treats any other value as an error.
int StepHost::Condition(int prj, int code, const std::string &text) {
    return code == scIfmgo ? XAPI_x_ifmgo(prj, text.c_str()) : XAPI_x_ifgo(prj, text.c_str());
}

int StepHost::Value(int prj, const std::string &text) { return XAPI_x_get_var_val(prj, text.c_str()); }

int StepHost::Format(int prj, const std::string &var, const std::string &format, const std::string &list) {
    return XAPI_x_format(prj, var.c_str(), format.c_str(), list.c_str());
}

int StepHost::Text(int prj, const std::string &format, const std::string &list, std::string &out) {
    // A zeroed buffer of the engine's outlog size; strnlen bounds the copy even when no terminator
    // was written.
    std::vector<char> buf((size_t)XAPI_OUTLOG_SIZE, 0);
    int r = XAPI_x_outlog(prj, format.c_str(), list.c_str(), buf.data());
    out.assign(buf.data(), strnlen(buf.data(), buf.size()));
    return r;
}

int StepHost::PutText(int prj, const std::string &var, const std::string &text) {
    return XAPI_x_put_str_val(prj, var.c_str(), text.c_str());
}

// ---- Rows ----------------------------------------------------------------------------

void StepRunner::SetRow(int row, const StepRow &cells) {
    // Rows are numbered from 1; a row outside 1..RowCount is ignored.
    if (row >= 1 && row <= RowCount())
        rows_[(size_t)row - 1] = cells;
}

std::string StepRunner::cell(int row, int col) const {
    if (row < 1 || row > RowCount())
        return std::string();
    const StepRow &r = rows_[(size_t)row - 1];
    const std::string *cells[] = {&r.label, &r.command, &r.para1, &r.para2, &r.comment};
    // Columns 1 to 5 are label, command, parameter 1, parameter 2 and comment, and each is
    // returned trimmed.
    return TrimBlanks(*cells[col - 1]);
}

int StepRunner::codeAt(int row) const {
    // codes_ only covers rows up to the last command row, so any row past it gives -1.
    if (row < 1 || row > (int)codes_.size())
        return -1;
    return codes_[(size_t)row - 1];
}

// With commands on rows 2 and 7 of ten rows, last_cmd_row_ is 7 and codes_ has 7 entries. Labels
// are taken only from those rows, without comment labels, and FindLabel returns the first of
// duplicates. A pos_ of 0 becomes 1.
void StepRunner::Prepare() {
    last_cmd_row_ = 0;
    for (int r = 1; r <= RowCount(); r++)
        if (!cell(r, 2).empty())
            last_cmd_row_ = r;
    if (pos_ == 0)
        pos_ = 1;
    send_wait_ = recv_wait_ = false;
    codes_.assign((size_t)last_cmd_row_, -1);
    for (int r = 1; r <= last_cmd_row_; r++) {
        // The command as it stands: a blank around it makes no command.
        const std::string &cmd = rows_[(size_t)r - 1].command;
        for (int i = 0; i < scCommandCount; i++)
            if (cmd == kNames[i]) {
                codes_[(size_t)r - 1] = i;
                break;
            }
    }
    labels_.clear();
    for (int r = 1; r <= last_cmd_row_; r++) {
        std::string label = cell(r, 1);
        if (!label.empty() && !IsCommentLabel(label))
            labels_.push_back({label, r});
    }
}

void StepRunner::Reset() {
    // Only the call and load stacks are emptied; pos_ and the rows stay.
    call_depth_ = 0;
    load_depth_ = 0;
}

int StepRunner::FindLabel(const std::string &label) const {
    // The match is exact and case-sensitive, unlike loadgo's label search.
    for (const Label &l : labels_)
        if (l.text == label)
            return l.row;
    return -1;
}

// ---- Run control ---------------------------------------------------------------------

void StepRunner::Stop() {
    mode_ = StepMode::Stopped;
    host_.StopClock();
    host_.StopDelay();
    host_.RunStopped();
}

void StepRunner::Cancel() {
    // The waits go as well: a wait left set makes the next step poll the
    // stopped step's send or receive, and a delay clock still running ends
    // the stopped delay inside the next step.
    ClearWaits();
    Stop();
}

// The clock is stopped while steps run and is restarted at the end unless a delay began (result
// 2), which runs on its own timer. In continuous mode with interval 0, up to ten steps run per
// call, and the next clock tick continues from there.
void StepRunner::Run() {
    host_.StopClock();
    int count = 0;
    int result = 0;
    for (;;) {
        if (pos_ > last_cmd_row_) {
            Stop();
            host_.TraceToPanel(plat_format("ppos=%d stopped ", pos_));
            host_.Beep(1, 5);
            host_.ShowMessage("!! End of program");
            return;
        }
        // A comment row is passed over without a step, so it counts toward neither the ten steps
        // nor the modes.
        if (IsCommentLabel(cell(pos_, 1))) {
            pos_++;
            host_.ShowRow(pos_);
            continue;
        }
        result = step();
        // After showmsg has advanced, pos_ - 1 is its row, so the run pauses there.
        if (result == 1 || result == 2 || interval_ != 0 || mode_ != StepMode::Continuous ||
            codeAt(pos_ - 1) == scShowmsg)
            break;
        if (++count >= 10)
            break;
    }
    if (result != 2 && Running())
        host_.StartClock();
}

// Receiving is done when ReceiveCheck gives 2. For sending, -1 means still pending, and completion
// needs 0 from both checks. pos_ moves on only here, because sendSteps left it on its row. With no
// wait pending, the tick simply runs further.
void StepRunner::Tick() {
    if (!Running())
        return;
    if (recv_wait_) {
        if (host_.ReceiveCheck(prj_) != 2)
            return;
        recv_wait_ = false;
        host_.ReceiveClear(prj_);
    } else if (send_wait_) {
        int r = host_.SendCheck(prj_);
        if (r == -1)
            return;
        send_wait_ = false;
        if (r != 0 || host_.SendReplyCheck(prj_) != 0) {
            fail(cell(pos_, 2), "detected error");
            return;
        }
    } else {
        Run();
        return;
    }
    pos_++;
    host_.ShowRow(pos_);
    if (mode_ == StepMode::Single)
        Stop();
}

// delay_count_ is set by delayStep; for 3, the first two ticks leave 2 and 1 and the third moves
// on to the next row.
void StepRunner::DelayTick() {
    if (!Running()) {
        host_.StopDelay();
        return;
    }
    if (--delay_count_ >= 1)
        return;
    host_.StopDelay();
    pos_++;
    host_.ShowRow(pos_);
    // A single step goes on with the row after the delay, as after a jump.
    Run();
}

void StepRunner::fail(const std::string &command, const std::string &message) {
    // The run stops before the box: no row runs while it is open.
    Stop();
    host_.Beep(2, 2);
    // At step 4 a send failure reads "!! step-4  command = send - send error".
    std::string text = plat_format("!! step-%d  command = ", pos_) + command + " - " + message;
    host_.TraceToPanel(text);
    host_.ShowMessage(text);
}

// ---- Steps ---------------------------------------------------------------------------

int StepRunner::step() {
    StepScope scope(host_);
    // The cells are read at pos_ before any helper moves it; entry keeps the row so that error
    // paths can restore it.
    std::string cmd = cell(pos_, 2), p1 = cell(pos_, 3), p2 = cell(pos_, 4);
    bool advance = true;
    int entry = pos_;
    int result = 0;
    int code = codeAt(pos_);
    host_.TraceStep(pos_, cmd);

    switch (code) {
    case scSend:
    case scReceive:
        result = sendSteps(code, cmd, p1, p2, advance);
        break;
    case scGoto:
    case scIfgo:
    case scIfmgo:
    case scCall:
    case scReturn:
        flowSteps(code, entry, cmd, p1, p2, advance);
        break;
    case scDelay:
        result = delayStep(cmd, p1, advance);
        break;
    case scStop:
    case scExit:
        endSteps(code, cmd, advance);
        break;
    case scFormat:
    case scOutlog:
    case scShowmsg:
    case scInputkey:
        textSteps(code, cmd, p1, p2);
        break;
    case scLoadgo:
        loadgoStep(entry, cmd, p1, p2, advance);
        break;
    default:
        callStep(code, cmd, p1, p2);
        break;
    }
    // afterStep runs after every step, failed ones included; fail has stopped the run by then, so
    // pos_ does not move.
    afterStep(cmd, advance);
    return result;
}

// Single mode stops after each advance. Running past the last row resets pos_ to 1 and reports the
// end of the sequence.
void StepRunner::afterStep(const std::string &cmd, bool advance) {
    if (Running()) {
        if (advance) {
            pos_++;
            if (mode_ == StepMode::Single)
                Stop();
        }
        if (pos_ > RowCount()) {
            Stop();
            pos_ = 1;
            fail(cmd, " End of the sequence");
        }
    }
    host_.ShowRow(pos_);
}

// Returns 1 so that Run stops and Tick finishes the step. Receive starts the clock here, while
// send relies on Run restarting it at its end.
int StepRunner::sendSteps(int code, const std::string &cmd, const std::string &p1, const std::string &p2,
                          bool &advance) {
    advance = false;
    if (code == scSend) {
        if (host_.SendMsg(prj_, p1, p2) != 0) {
            fail(cmd, "send error");
            return 0;
        }
        send_wait_ = true;
        return 1;
    }
    int s = 0, f = 0;
    if (XAPI_get_sxfy_from_str(p2.c_str(), &s, &f) < 0) {
        fail(cmd, "receive parameter-2 error");
        return 0;
    }
    if (host_.Receive(prj_, p1, s, f) != 0) {
        fail(cmd, "receive error");
        return 0;
    }
    recv_wait_ = true;
    host_.StartClock();
    return 1;
}

// On a missing label pos_ goes back to the entry row, so the failing row is shown; a found label
// moves pos_ there without advancing.
bool StepRunner::jumpTo(const std::string &label, int entry, const std::string &cmd, bool &advance) {
    int row = FindLabel(label);
    if (row < 0) {
        pos_ = entry;
        fail(cmd, "label not found error");
        return false;
    }
    pos_ = row;
    advance = false;
    host_.StartClock();
    return true;
}

// call pushes its own row and jumps. return pops that row and leaves advance true, so a call on
// row 5 resumes at row 6. Up to kStackMax calls can be nested.
void StepRunner::flowSteps(int code, int entry, const std::string &cmd, const std::string &p1,
                           const std::string &p2, bool &advance) {
    switch (code) {
    case scGoto:
        jumpTo(p1, entry, cmd, advance);
        break;
    case scIfgo:
    case scIfmgo: {
        int r = host_.Condition(prj_, code, p1);
        if (r == 1)
            jumpTo(p2, entry, cmd, advance);
        else if (r != 0)
            fail(cmd, code == scIfgo ? "variable or expression error" : "message or SxFy error");
        break;
    }
    case scCall: {
        int row = FindLabel(p1);
        if (row < 0) {
            pos_ = entry;
            fail(cmd, "label not found error");
        } else if (call_depth_ >= kStackMax) {
            pos_ = entry;
            fail(cmd, "stack overflow error");
        } else {
            call_stack_[call_depth_++] = entry;
            pos_ = row;
            advance = false;
            host_.StartClock();
        }
        break;
    }
    case scReturn:
        if (call_depth_ <= 0)
            fail(cmd, "stack underflow error");
        else
            pos_ = call_stack_[--call_depth_];
        break;
    default:
        break;
    }
}

int StepRunner::delayStep(const std::string &cmd, const std::string &p1, bool &advance) {
    // The delay is the value of parameter 1 as the engine evaluates it. Returning 2 keeps Run from
    // going on and from restarting the main clock.
    int n = host_.Value(prj_, p1);
    if (n <= 0) {
        fail(cmd, "delay time error");
        return 0;
    }
    delay_count_ = n;
    advance = false;
    host_.StartDelay();
    return 2;
}

// Loads a scenario for loadgo or exit; one that cannot be read stops the
// run before the step's box.
bool StepRunner::loadOrStop(const std::string &file, const std::string &cmd) {
    if (host_.LoadScenario(file))
        return true;
    // The file name is joined to the error text with nothing between them.
    fail(cmd, file + "program not found");
    return false;
}

// An exit inside a loaded scenario reloads the caller and returns to its loadgo row; advance stays
// true, so the run goes on below that row. A stop, or an exit with nothing loaded, ends the run
// with a notice.
void StepRunner::endSteps(int code, const std::string &cmd, bool &advance) {
    if (code == scExit && load_depth_ > 0) {
        LoadEntry back = load_stack_[--load_depth_];
        if (loadOrStop(back.file, cmd))
            pos_ = back.row;
        return;
    }
    Stop();
    advance = false;
    host_.Beep(1, 5);
    std::string text = plat_format("step=%d stopped ", pos_);
    host_.TraceToPanel(text);
    host_.WriteLog("--- " + host_.FileName() + " - " + text);
    host_.ShowMessage(host_.FileName() + " : " + text);
}

// format writes the text built from parameter 2 into the variable named in parameter 1. inputkey
// stops the clock while input is asked for, and puts the text into parameter 2's variable only
// when input was given. outlog and showmsg build their text from parameter 1.
void StepRunner::textSteps(int code, const std::string &cmd, const std::string &p1, const std::string &p2) {
    std::string fmt, list;
    if (code == scFormat) {
        SplitFormat(p2, fmt, list);
        if (host_.Format(prj_, p1, fmt, list) < 0)
            fail(cmd, "!! format or variable error");
        return;
    }
    if (code == scInputkey) {
        host_.StopClock();
        std::string text;
        if (host_.InputText(p1, text) && host_.PutText(prj_, p2, text) < 0)
            fail(cmd, "!! variable error");
        return;
    }
    SplitFormat(p1, fmt, list);
    std::string out;
    if (host_.Text(prj_, fmt, list, out) != 0) {
        fail(cmd, code == scOutlog ? "!! outlog command error" : "!! format or variable error");
        mode_ = StepMode::Stopped;
        return;
    }
    if (code == scOutlog) {
        host_.WriteLog("*** outlog : " + out);
        host_.TraceToPanel("*** outlog : " + out);
    } else {
        host_.Beep(1, 1);
        host_.ShowMessage(out);
    }
}

void StepRunner::loadgoStep(int entry, const std::string &cmd, const std::string &p1, const std::string &p2,
                            bool &advance) {
    if (load_depth_ >= kStackMax) {
        fail(cmd, p1 + "load proram stack overflow");
        return;
    }
    // The caller's name is read before the load, since the entry pushed later must name the
    // scenario that ran this step.
    std::string caller = host_.FileName();
    if (!loadOrStop(p1, cmd))
        return;
    pos_ = 1;
    if (!p2.empty()) {
        int found = -1;
        // The label is looked for in every row, without regard to case, rather than in labels_.
        for (int r = 1; r <= RowCount() && found < 0; r++)
            if (SameNoCase(cell(r, 1).c_str(), p2.c_str()))
                found = r;
        if (found < 0) {
            fail(cmd, "scenario file : " + p1 + " label " + p2 + " not found error");
            pos_ = 1;
            return;
        }
        pos_ = found;
    }
    // The caller is pushed only after a successful load and label search, so a failed loadgo
    // leaves the stack as it was.
    load_stack_[load_depth_++] = {caller, entry};
    advance = false;
    host_.StartClock();
}

// Commands outside kCallSteps are not called; a negative return from the engine fails the step
// with that command's text.
void StepRunner::callStep(int code, const std::string &cmd, const std::string &p1, const std::string &p2) {
    const CallStep *c = callStepOf(code);
    if (c && host_.Call(prj_, code, p1, p2) < 0)
        fail(cmd, c->error);
}
