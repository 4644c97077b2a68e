// The scenario step runner with a stand-in host: no window, no engine
// project. The host keeps a few integer variables so that counters, delays
// and texts can be followed; sends and receives answer as a case sets them.
#include "s_steprun.h"

#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using Rows = std::vector<StepRow>;

// Builds a step row from a label, a command and up to two parameters; the fifth field is always
// left empty.
StepRow row(const char *label, const char *cmd, const char *p1 = "", const char *p2 = "") {
    return {label, cmd, p1, p2, ""};
}

// A host that records each call it gets in string lists, so a case can compare the runner's output
// whole and in order. It keeps integer variables for set, ifgo, delay and texts, and answers send
// and receive checks from queues.
class StandIn : public StepHost {
public:
    // LoadScenario hands the loaded rows to this runner, so it must point at the runner under test
    // before any loadgo runs.
    StepRunner *runner = nullptr;
    // The file name that stop and error boxes quote, for example "t.seq : step=4 stopped ". A
    // successful LoadScenario replaces it.
    std::string file = "t.seq";
    // boxes collects ShowMessage texts, traces the panel trace, logs the program log, stepped one
    // "row command" entry per step, and calls the engine-side calls with their parameters.
    std::vector<std::string> boxes, traces, logs, stepped, calls;
    // Variables read by val and written by set; a name not found here is read as a number instead.
    std::map<std::string, int> vars;
    // Scenario files that LoadScenario can open, keyed by the name a loadgo row gives.
    std::map<std::string, Rows> files;
    // Whether the runner's clock or delay timer is on; drive keeps ticking only while one of them
    // is.
    bool clock = false, delay = false;
    // Counts RunStopped calls.
    int stopped = 0;
    int delayTicks = 0;
    // Sends and receives: what the engine answers, in turn.
    int sendResult = 0, replyResult = 0;
    // Answers to successive checks, taken by next. The last answer repeats, so the defaults let a
    // send and a receive finish on their first check.
    std::vector<int> sendChecks{0}, receiveChecks{2};
    // receiveCleared counts ReceiveClear calls; sendAndReceive expects one after a finished
    // receive.
    int receiveResult = 0, receiveCleared = 0;
    // The one-call steps that fail, by code; the text that Text fails on.
    std::map<int, int> failing;
    // The text InputText hands back; typedOk false makes the input count as cancelled.
    std::string typed = "answer";
    bool typedOk = true;
    // busy is the number of StepBegins without a matching StepEnds, and deepest its highest value.
    // A run whose steps never overlap ends with busy 0 and deepest 1.
    int busy = 0, deepest = 0;

    void ShowMessage(const std::string &text) override { boxes.push_back(text); }
    void Beep(int, int) override {}
    void TraceToPanel(const std::string &text) override { traces.push_back(text); }
    void WriteLog(const std::string &text) override { logs.push_back(text); }
    // Gives entries such as "1 set" for row 1 running set.
    void TraceStep(int r, const std::string &command) override {
        stepped.push_back(std::to_string(r) + " " + command);
    }
    std::string FileName() const override { return file; }
    void StartClock() override { clock = true; }
    void StopClock() override { clock = false; }
    void StartDelay() override { delay = true; }
    void StopDelay() override { delay = false; }
    void RunStopped() override { stopped++; }
    void ShowRow(int) override {}
    // An unknown name shows the host's cannot-open box and fails. A known one becomes the current
    // file, then its rows go to the runner and Prepare runs, in that order, before the runner goes
    // on.
    bool LoadScenario(const std::string &name) override {
        auto f = files.find(name);
        if (f == files.end()) {
            boxes.push_back("File : " + name + "を開くことができません。");
            return false;
        }
        file = name;
        runner->SetRows(f->second);
        runner->Prepare();
        return true;
    }
    // Records the prompt and hands back typed whether or not the input is cancelled; the runner
    // must check the return value before using the text.
    bool InputText(const std::string &prompt, std::string &text) override {
        calls.push_back("input " + prompt);
        text = typed;
        return typedOk;
    }
    // Raises busy and keeps its highest value in deepest.
    void StepBegins() override { deepest = std::max(deepest, ++busy); }
    void StepEnds() override { busy--; }

    // Records "send message variable", for example "send S1F1_REQ @seq_rmsg2", and answers
    // sendResult.
    int SendMsg(int, const std::string &msg, const std::string &var) override {
        calls.push_back("send " + msg + " " + var);
        return sendResult;
    }
    int SendCheck(int) override { return next(sendChecks); }
    int SendReplyCheck(int) override { return replyResult; }
    // Records "receive variable SsFf", for example "receive @seq_rmsg S1F2", and answers
    // receiveResult.
    int Receive(int, const std::string &var, int s, int f) override {
        calls.push_back("receive " + var + " S" + std::to_string(s) + "F" + std::to_string(f));
        return receiveResult;
    }
    int ReceiveCheck(int) override { return next(receiveChecks); }
    void ReceiveClear(int) override { receiveCleared++; }

    // set: "v = a", "v = a + b", "v = a - b".
    int Call(int, int code, const std::string &p1, const std::string &p2) override {
        // Records the command name and p1, then p2 after a space when p2 is not empty.
        calls.push_back(std::string(StepCommandName(code)) + " " + p1 + (p2.empty() ? "" : " " + p2));
        // A code listed in failing answers its set value before any parsing, which is how
        // oneCallErrors makes each one-call step fail.
        if (failing.count(code))
            return failing[code];
        // Any code other than set succeeds without effect.
        if (code != scSet)
            return 0;
        // op and b start empty, so "v = a" leaves op[0] at zero and b at "". val("") is then
        // atoi("") = 0 and the plain copy branch is taken.
        char v[32], a[32], op[4] = "", b[32] = "";
        // Fewer than two fields fails the step. Text such as "p1" scans only the name, because the
        // literal "=" finds nothing after it.
        if (sscanf(p1.c_str(), "%31s = %31s %3s %31s", v, a, op, b) < 2)
            return -1;
        int x = val(a), y = val(b);
        // Example: "n = n + 1" with n at 2 gives x = 2 and y = 1, so n becomes 3. An operator
        // other than + or - stores x.
        vars[v] = op[0] == '+' ? x + y : op[0] == '-' ? x - y : x;
        return 0;
    }
    // ifgo: "a < b", "a = b", "a > b"; ifmgo answers as failing says.
    int Condition(int, int code, const std::string &text) override {
        // Only failing decides ifmgo here; ifgo reaches the parse below.
        if (failing.count(code))
            return failing[code];
        char a[32], op[4], b[32];
        // A lone "n" scans one field and returns -1, which the runner reports as a variable or
        // expression error.
        if (sscanf(text.c_str(), "%31s %3s %31s", a, op, b) != 3)
            return -1;
        int x = val(a), y = val(b);
        std::string o = op;
        // Returns 1 or 0 for a comparison and -1 for any other operator. "n < 3" with n at 2 gives
        // 1, so ifgo jumps.
        return o == "<" ? x < y : o == ">" ? x > y : o == "=" ? x == y : -1;
    }
    // The delay count goes through here: "d" with d at 3 gives 3, and "0" gives 0, the delay time
    // error case.
    int Value(int, const std::string &text) override { return val(text); }
    // Records "format variable format list"; fails only when scFormat is in failing.
    int Format(int, const std::string &var, const std::string &format, const std::string &list) override {
        calls.push_back("format " + var + " " + format + " " + list);
        return failing.count(scFormat) ? -1 : 0;
    }
    // The format without its quotes, one %d taken from the listed variable.
    int Text(int, const std::string &format, const std::string &list, std::string &out) override {
        // outlog and showmsg both get their text here, so setting scOutlog fails either of them.
        if (failing.count(scOutlog))
            return -1;
        // Drops the first and last characters, the quotes: "\"n=%d\"" becomes n=%d. A format
        // shorter than two characters is used as it is.
        std::string f = format.size() >= 2 ? format.substr(1, format.size() - 2) : format;
        char buf[256];
        // Only one integer is passed, val(list): list "n" with n at 2 gives "n=2", and an empty
        // list gives val("") = 0, so showmsg "\"v=%d\"" shows "v=0".
        snprintf(buf, sizeof buf, f.c_str(), val(list));
        out = buf;
        return 0;
    }
    // Records "put variable text"; fails only when scInputkey is in failing.
    int PutText(int, const std::string &var, const std::string &text) override {
        calls.push_back("put " + var + " " + text);
        return failing.count(scInputkey) ? -1 : 0;
    }

    int val(const std::string &t) const {
        auto v = vars.find(t);
        // Text that is neither a variable nor a number is read by atoi as 0.
        return v != vars.end() ? v->second : atoi(t.c_str());
    }

private:
    static int next(std::vector<int> &answers) {
        // Takes the front answer but removes it only while more than one remains, so {-1, -1, 0}
        // answers -1, -1, 0, 0, and so on.
        int a = answers.front();
        if (answers.size() > 1)
            answers.erase(answers.begin());
        return a;
    }
};

// Drives the clocks as the window's timers would until the run is over.
void drive(StepRunner &r, StandIn &h) {
    // Stops when the run ends, when both timers are off, or after 100000 ticks, so a runner that
    // never stops cannot hang the test. A running delay takes the tick ahead of the clock, and
    // each delay tick is counted.
    for (int guard = 0; guard < 100000 && r.Running() && (h.clock || h.delay); guard++) {
        if (h.delay) {
            h.delayTicks++;
            r.DelayTick();
        } else {
            r.Tick();
        }
    }
}

// Rows r_1 .. r_levels, each calling the next, the deepest writing "deep";
// row 1 calls r_1 and row 2 stops.
Rows nestedCalls(int levels) {
    // Rows are laid out as call r1, stop, then a pair per level: r_k sits at row 2k+1 and its
    // return at 2k+2. For 33 levels, r32's call at row 65 is the 33rd call.
    Rows rows = {row("", "call", "r1"), row("", "stop")};
    for (int k = 1; k <= levels; k++) {
        std::string self = "r" + std::to_string(k), next = "r" + std::to_string(k + 1);
        if (k < levels)
            rows.push_back({self, "call", next, "", ""});
        else
            rows.push_back({self, "outlog", "\"deep\"", "", ""});
        rows.push_back(row("", "return"));
    }
    return rows;
}

// One whole run from rows to its boxes, log lines and final position.
struct RunCase {
    // Shown in the failure message of each check.
    const char *name;
    Rows rows;
    std::vector<std::string> boxes;  // every box the run shows, in order
    std::vector<std::string> logs;   // the program log lines
    int pos;                         // where it stands after the run
};

}  // namespace

// Each test builds its own host and runner, so nothing carries over between cases.
class StepRunTest : public QObject {
    Q_OBJECT

    void run(StandIn &h, StepRunner &r, const Rows &rows, StepMode mode = StepMode::Continuous) {
        // Set first so a loadgo in the rows can reach the runner.
        h.runner = &r;
        r.SetRows(rows);
        // Prepare comes after SetRows and before Run. Run may execute steps at once, and drive
        // takes over whatever the timers have left.
        r.Prepare();
        r.SetMode(mode);
        r.Run();
        drive(r, h);
    }

private slots:
    // Whole runs: flow, calls, counters, texts and every error that ends one.
    void runs() {
        // The overflow box names row 2*32+1 = 65, where nestedCalls(33) makes its 33rd call.
        const std::string ovf = "!! step-" + std::to_string(2 * 32 + 1) + "  command = call - stack overflow error";
        const std::vector<RunCase> cases = {
            {"goto skips to its label",
             {row("", "goto", "L2"), row("", "outlog", "\"skipped\""), row("L2", "outlog", "\"here\""), row("", "stop")},
             {"t.seq : step=4 stopped "},
             {"*** outlog : here", "--- t.seq - step=4 stopped "},
             4},
            {"a row whose label holds // is passed over",
             {row("// note", "outlog", "\"no\""), row("", "outlog", "\"yes\""), row("", "stop")},
             {"t.seq : step=3 stopped "},
             {"*** outlog : yes", "--- t.seq - step=3 stopped "},
             3},
            {"goto to a missing label",
             {row("", "outlog", "\"a\""), row("", "goto", "nowhere"), row("", "stop")},
             {"!! step-2  command = goto - label not found error"},
             {"*** outlog : a"},
             2},
            {"call and return",
             {row("", "call", "sub"), row("", "outlog", "\"after\""), row("", "stop"), row("sub", "outlog", "\"in\""),
              row("", "return")},
             {"t.seq : step=3 stopped "},
             {"*** outlog : in", "*** outlog : after", "--- t.seq - step=3 stopped "},
             3},
            {"calls 32 deep come back",
             nestedCalls(32),
             {"t.seq : step=2 stopped "},
             {"*** outlog : deep", "--- t.seq - step=2 stopped "},
             2},
            {"a 33rd call overflows", nestedCalls(33), {ovf}, {}, 2 * 32 + 1},
            {"return without a call",
             {row("", "return"), row("", "stop")},
             {"!! step-1  command = return - stack underflow error"},
             {},
             1},
            {"call to a missing label",
             {row("", "call", "none"), row("", "stop")},
             {"!! step-1  command = call - label not found error"},
             {},
             1},
            {"ifgo to a missing label",
             {row("", "ifgo", "1 = 1", "gone")},
             {"!! step-1  command = ifgo - label not found error"},
             {},
             1},
            {"ifgo that cannot be read",
             {row("", "ifgo", "n", "x")},
             {"!! step-1  command = ifgo - variable or expression error"},
             {},
             1},
            {"delay of nothing", {row("", "delay", "0")}, {"!! step-1  command = delay - delay time error"}, {}, 1},
            {"past the last row of the table",
             {row("", "outlog", "\"x\"")},
             {"!! step-1  command = outlog -  End of the sequence"},
             {"*** outlog : x"},
             1},
            {"past the last command",
             {row("", "outlog", "\"x\""), row("", "", "", "")},
             {"!! End of program"},
             {"*** outlog : x"},
             2},
            {"showmsg shows its text", {row("", "showmsg", "\"v=%d\"", ""), row("", "stop")},
             {"v=0", "t.seq : step=2 stopped "}, {"--- t.seq - step=2 stopped "}, 2},
            {"loadgo of a missing file",
             {row("", "loadgo", "none.seq")},
             {"File : none.seqを開くことができません。", "!! step-1  command = loadgo - none.seqprogram not found"},
             {},
             1},
        };
        // A fresh host and runner per case keep variables, queues and depths apart.
        for (const RunCase &c : cases) {
            StandIn h;
            StepRunner r(h);
            run(h, r, c.rows);
            // The message shows the last box, or "-" when none was shown.
            QVERIFY2(h.boxes == c.boxes, (std::string(c.name) + ": " + (h.boxes.empty() ? "-" : h.boxes.back())).c_str());
            QVERIFY2(h.logs == c.logs, c.name);
            QVERIFY2(r.Pos() == c.pos, (std::string(c.name) + ": at " + std::to_string(r.Pos())).c_str());
            // Whatever ends a run, it must leave the runner Stopped with both timers off.
            QVERIFY2(r.Mode() == StepMode::Stopped && !h.clock && !h.delay, c.name);
            // Even 32 nested calls run one step at a time.
            QVERIFY2(h.busy == 0 && h.deepest == 1, c.name);
        }
    }

    // The counter loop with the text taken from the counter itself, and the
    // trace lines every step leaves.
    void counterLoopTexts() {
        // Ticks until the stop, then checks logs, traces and the step trace.
        StandIn h;
        StepRunner r(h);
        run(h, r, {row("", "set", "n = 0"), row("loop", "set", "n = n + 1"), row("", "outlog", "\"n=%d\",n"),
                   row("", "ifgo", "n < 3", "loop"), row("", "stop")});
        QCOMPARE(h.logs, (std::vector<std::string>{"*** outlog : n=1", "*** outlog : n=2", "*** outlog : n=3",
                                                   "--- t.seq - step=5 stopped "}));
        // The panel trace ends with the stop line without the file name that the log line carries.
        QCOMPARE(h.traces, (std::vector<std::string>{"*** outlog : n=1", "*** outlog : n=2", "*** outlog : n=3",
                                                     "step=5 stopped "}));
        QCOMPARE(h.stepped.front(), std::string("1 set"));
        QCOMPARE(h.stepped.back(), std::string("5 stop"));
        // One set, three passes of set, outlog and ifgo, then stop: 1 + 9 + 1 = 11 steps.
        QCOMPARE(h.stepped.size(), (size_t)(1 + 3 * 3 + 1));
    }

    // Up to ten steps in one go without an interval, one with it; a delay
    // waits its count of delay ticks before the next row.
    void clockAndDelay() {
        // Twelve outlogs and a stop; the 13 log lines expected at the end are the twelve texts and
        // the stop line.
        Rows many(12, row("", "outlog", "\"x\""));
        many.push_back(row("", "stop"));
        for (int interval : {0, 5}) {
            StandIn h;
            StepRunner r(h);
            h.runner = &r;
            r.SetRows(many);
            r.Prepare();
            r.SetInterval(interval);
            r.SetMode(StepMode::Continuous);
            r.Run();
            // With interval 0, Run itself executes ten rows; with interval 5 it executes one and
            // leaves the rest to the clock.
            QCOMPARE(h.logs.size(), (size_t)(interval == 0 ? 10 : 1));
            // Rows remain, so the clock must still be on for drive to finish them.
            QVERIFY(h.clock);
            drive(r, h);
            QCOMPARE(h.logs.size(), (size_t)13);
        }
        StandIn h;
        StepRunner r(h);
        // The delay row names variable d, so Value turns it into 3 delay ticks.
        h.vars["d"] = 3;
        run(h, r, {row("", "delay", "d"), row("", "outlog", "\"after\""), row("", "stop")});
        QCOMPARE(h.delayTicks, 3);
        QCOMPARE(h.logs.front(), std::string("*** outlog : after"));
        // A delay cut short ends at the next delay tick.
        StandIn c;
        StepRunner rc(c);
        c.runner = &rc;
        rc.SetRows({row("", "delay", "100"), row("", "stop")});
        rc.Prepare();
        rc.SetMode(StepMode::Continuous);
        rc.Run();
        // During a delay only the delay timer runs.
        QVERIFY(c.delay && !c.clock);
        rc.EndDelay();
        // After EndDelay the next delay tick ends the wait at once, and the stop on row 2 follows.
        rc.DelayTick();
        QCOMPARE(rc.Pos(), 2);
        QCOMPARE(c.boxes, (std::vector<std::string>{"t.seq : step=2 stopped "}));
    }

    // format hands its split parameter on; outlog and showmsg errors end the run.
    void formatsAndTexts() {
        struct {
            const char *name;
            StepRow step;
            // -1 leaves every step succeeding; any other value is the code put into failing.
            int failCode;
            std::string box;
            std::string call;
        } cases[] = {
            {"format", row("", "format", "s", "\"v=%d,%s\",n,t"), -1, "", "format s \"v=%d,%s\" n,t"},
            {"format fails", row("", "format", "s", "\"v\",n"), scFormat,
             "!! step-1  command = format - !! format or variable error", "format s \"v\" n"},
            {"outlog fails", row("", "outlog", "\"v\",n"), scOutlog, "!! step-1  command = outlog - !! outlog command error",
             ""},
            {"showmsg fails", row("", "showmsg", "\"v\",n"), scOutlog,
             "!! step-1  command = showmsg - !! format or variable error", ""},
            {"inputkey", row("", "inputkey", "prompt", "s"), -1, "", "put s answer"},
            {"inputkey fails", row("", "inputkey", "prompt", "s"), scInputkey, "!! step-1  command = inputkey - !! variable error",
             "put s answer"},
        };
        for (const auto &c : cases) {
            StandIn h;
            StepRunner r(h);
            // Marks the case's code as failing with -1.
            if (c.failCode >= 0)
                h.failing[c.failCode] = -1;
            run(h, r, {c.step, row("", "stop")});
            // An empty box means the step succeeds and the run reaches the stop on row 2.
            QVERIFY2(h.boxes.back() == (c.box.empty() ? "t.seq : step=2 stopped " : c.box), c.name);
            // outlog and showmsg record nothing in calls, so only cases with a call check it.
            if (!c.call.empty())
                QVERIFY2(h.calls.back() == c.call, c.name);
        }
        // A cancelled input puts nothing.
        StandIn h;
        StepRunner r(h);
        // InputText returns false, so the runner must not call PutText.
        h.typedOk = false;
        run(h, r, {row("", "inputkey", "p", "s"), row("", "stop")});
        QCOMPARE(h.calls, (std::vector<std::string>{"input p"}));
    }

    // Each one-call step's failure names it in the box and ends the run.
    void oneCallErrors() {
        struct {
            const char *cmd;
            const char *text;
        } cases[] = {
            {"send_rsp", "reply message error"},
            {"put_msg", "message name error"},
            {"put_item", "item name or variable name error"},
            {"get_msg", "message name error"},
            {"get_item", "item name or variable name error"},
            {"set", "variable or expression error"},
            {"strtoint", "!! variable type error"},
            {"fopen", "file can not open"},
            {"fgets", "file name or var name error"},
            {"fputs", "file name or var name error"},
            {"fclose", ""},
            {"pool_msg", "pool_msg parameter-1 error"},
            {"check_item", " msg not specified or variable name error"},
            {"ifmgo", "message or SxFy error"},
        };
        for (const auto &c : cases) {
            StandIn h;
            StepRunner r(h);
            // Finds each code whose table name is the case's command and makes it fail.
            for (int code = 0; code < scCommandCount; code++)
                if (std::string(StepCommandName(code)) == c.cmd)
                    h.failing[code] = -1;
            // There is no stop row; the failure on row 2 has to end the run before row 3's outlog.
            run(h, r, {row("", "outlog", "\"a\""), row("", c.cmd, "p1", "p2"), row("", "outlog", "\"b\"")});
            // fclose has an empty text, so its box ends in " - ".
            std::string want = std::string("!! step-2  command = ") + c.cmd + " - " + c.text;
            QVERIFY2(h.boxes == std::vector<std::string>{want}, c.cmd);
            QVERIFY2(h.logs == std::vector<std::string>{"*** outlog : a"}, c.cmd);
            // The runner stays on the failing row.
            QCOMPARE(r.Pos(), 2);
        }
        // A command the table does not know does nothing.
        StandIn h;
        StepRunner r(h);
        // "Send" differs from the known "send" only in case; it makes no call and the run goes on
        // to the stop.
        run(h, r, {row("", "Send", "x"), row("", "stop")});
        QCOMPARE(h.calls.size(), (size_t)0);
        QCOMPARE(h.boxes, (std::vector<std::string>{"t.seq : step=2 stopped "}));
    }

    // A send waits for its check and the reply's; a receive for its end.
    void sendAndReceive() {
        StandIn h;
        StepRunner r(h);
        // The send sees -1 twice before 0, and the receive sees 0 and 1 before 2, so each waits
        // over several ticks before going on.
        h.sendChecks = {-1, -1, 0};
        h.receiveChecks = {0, 1, 2};
        run(h, r, {row("", "send", "S1F1_REQ", "@seq_rmsg2"), row("", "receive", "@seq_rmsg", "S1F2"), row("", "stop")});
        QCOMPARE(h.calls, (std::vector<std::string>{"send S1F1_REQ @seq_rmsg2", "receive @seq_rmsg S1F2"}));
        // A finished receive clears once.
        QCOMPARE(h.receiveCleared, 1);
        QCOMPARE(h.boxes, (std::vector<std::string>{"t.seq : step=3 stopped "}));
        // Neither wait may be left pending after the stop.
        QVERIFY(!r.SendWaiting() && !r.ReceiveWaiting());

        struct {
            const char *name;
            StepRow step;
            int sendResult, sendCheck, replyResult, receiveResult;
            std::string box;
        } cases[] = {
            {"send refused", row("", "send", "M", "@v"), -1, 0, 0, 0, "!! step-1  command = send - send error"},
            {"send failed on the line", row("", "send", "M", "@v"), 0, 1, 0, 0, "!! step-1  command = send - detected error"},
            {"reply refused", row("", "send", "M", "@v"), 0, 0, -1, 0, "!! step-1  command = send - detected error"},
            {"receive of no SxFy", row("", "receive", "@v", "S1"), 0, 0, 0, 0,
             "!! step-1  command = receive - receive parameter-2 error"},
            {"receive refused", row("", "receive", "@v", "S1F1"), 0, 0, 0, -1, "!! step-1  command = receive - receive error"},
        };
        for (const auto &c : cases) {
            StandIn e;
            StepRunner re(e);
            e.sendResult = c.sendResult;
            // A single answer repeats for every check.
            e.sendChecks = {c.sendCheck};
            e.replyResult = c.replyResult;
            e.receiveResult = c.receiveResult;
            run(e, re, {c.step, row("", "stop")});
            QVERIFY2(e.boxes == std::vector<std::string>{c.box}, c.name);
            // A failed send or receive leaves the runner on row 1.
            QVERIFY2(re.Pos() == 1, c.name);
        }
    }

    // One step at a time; a send in single mode ends with its check.
    void singleSteps() {
        StandIn h;
        StepRunner r(h);
        Rows rows = {row("", "outlog", "\"a\""), row("", "goto", "L"), row("", "outlog", "\"no\""), row("L", "send", "M", "@v"),
                     row("", "stop")};
        h.runner = &r;
        r.SetRows(rows);
        r.Prepare();
        // Positions count from 1.
        r.SetPos(1);
        r.SetMode(StepMode::Single);
        r.Run();
        // One single step runs the outlog and stops on the next row.
        QCOMPARE(r.Pos(), 2);
        QCOMPARE(r.Mode(), StepMode::Stopped);
        QCOMPARE(h.logs.size(), (size_t)1);
        // A jump goes on with the row it reaches, here a send that ends
        // the step with its check.
        r.SetMode(StepMode::Single);
        // The step from row 2 jumps to L on row 4 and runs its send there; the clock then carries
        // the send's check.
        r.Run();
        QVERIFY(h.clock);
        drive(r, h);
        QCOMPARE(h.calls, (std::vector<std::string>{"send M @v"}));
        QCOMPARE(h.logs.size(), (size_t)1);
        // Row 3 was skipped, and the step ends on row 5 after the check.
        QCOMPARE(r.Pos(), 5);
        QCOMPARE(r.Mode(), StepMode::Stopped);
        // The stop button drops a wait under way.
        r.SetPos(4);
        // A single repeated -1 keeps the send waiting forever until it is cancelled.
        h.sendChecks = {-1};
        r.SetMode(StepMode::Single);
        r.Run();
        QVERIFY(r.SendWaiting());
        // Cancel turns the clock off and clears the pending send.
        r.Cancel();
        QVERIFY(!r.SendWaiting() && !h.clock);
        QCOMPARE(r.Mode(), StepMode::Stopped);
    }

    // loadgo runs another file from its label; exit comes back to the row
    // after the loadgo; nested loads stop at 32.
    void loadgoAndExit() {
        StandIn h;
        StepRunner r(h);
        // The loadgo below asks for label ENTRY and reaches the row labelled entry, so "b top"
        // never runs.
        h.files["b.seq"] = {row("", "outlog", "\"b top\""), row("entry", "outlog", "\"b entry\""), row("", "exit")};
        Rows a = {row("", "loadgo", "b.seq", "ENTRY"), row("", "outlog", "\"back\""), row("", "stop")};
        // a is also registered under t.seq, the default file name, so LoadScenario can find it by
        // that name.
        h.files["t.seq"] = a;
        run(h, r, a);
        QCOMPARE(h.logs, (std::vector<std::string>{"*** outlog : b entry", "*** outlog : back", "--- t.seq - step=3 stopped "}));
        // Coming back through exit leaves no load level open.
        QCOMPARE(r.LoadDepth(), 0);

        StandIn m;
        StepRunner rm(m);
        m.files["b.seq"] = {row("", "stop")};
        run(m, rm, {row("", "loadgo", "b.seq", "zz")});
        // A label missing in the loaded file names both the file and the label, and the run stays
        // on the loadgo row.
        QCOMPARE(m.boxes, (std::vector<std::string>{"!! step-1  command = loadgo - scenario file : b.seq label zz not found error"}));
        QCOMPARE(rm.Pos(), 1);

        StandIn d;
        StepRunner rd(d);
        // Each load of self.seq runs its one row, another loadgo of itself, until the depth
        // reaches 32.
        d.files["self.seq"] = {row("", "loadgo", "self.seq")};
        run(d, rd, d.files["self.seq"]);
        QCOMPARE(rd.LoadDepth(), 32);
        QCOMPARE(d.boxes, (std::vector<std::string>{"!! step-1  command = loadgo - self.seqload proram stack overflow"}));
    }
};

// Runs the tests without creating a QApplication; this file builds no widgets.
QTEST_APPLESS_MAIN(StepRunTest)
#include "steprun_test.moc"
