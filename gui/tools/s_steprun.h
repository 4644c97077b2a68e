// The scenario step runner: runs a list of step rows (label, command, two
// parameters, comment) one step at a time. Everything outside the rows goes
// through a host: boxes, trace lines, the clock and delay timers, loading
// another scenario, and the engine's scenario context (whose default calls
// go straight to the engine, so a host stands in only what it must).
#ifndef S_STEPRUN_H
#define S_STEPRUN_H

#include <string>
#include <vector>

// Step commands; the value is the command code.
enum TSeqCommand {
    scSend, scReceive, scSendRsp, scPutMsg, scPutItem, scGetMsg, scGetItem, scGoto, scIfgo, scIfmgo,
    scCall, scReturn, scDelay, scStop, scSet, scStrToInt, scFormat, scOutlog, scShowmsg, scInputkey,
    scFopen, scFgets, scFputs, scFclose, scLoadgo, scExit, scPoolMsg, scCheckItem, scCommandCount
};

// The name of a step command as a row holds it ("send", "check_item").
const char *StepCommandName(int code);

// How the steps run.
enum class StepMode { Stopped = 0, Continuous = 1, Single = 2 };

struct StepRow {
    std::string label, command, para1, para2, comment;
};

class StepHost {
public:
    virtual ~StepHost() = default;

    // Window side.
    virtual void ShowMessage(const std::string &text) = 0;
    virtual void Beep(int kind, int count) = 0;
    // A line to the panel's trace (the host adds its file name).
    virtual void TraceToPanel(const std::string &text) = 0;
    // A line to the program log.
    virtual void WriteLog(const std::string &text) = 0;
    // The step about to run, to the trace file.
    virtual void TraceStep(int row, const std::string &command) = 0;
    // The scenario file shown, for the stop notice and loadgo's return.
    virtual std::string FileName() const = 0;
    // The clock that drives the run, and the 10 ms delay clock.
    virtual void StartClock() = 0;
    virtual void StopClock() = 0;
    virtual void StartDelay() = 0;
    virtual void StopDelay() = 0;
    // The run went idle: the run and edit controls come back.
    virtual void RunStopped() = 0;
    // The current row changed.
    virtual void ShowRow(int row) = 0;
    // Loads a scenario file and hands its rows back through SetRows and
    // Prepare; false (after its own box) when it cannot.
    virtual bool LoadScenario(const std::string &file) = 0;
    // inputkey: asks for a text under the prompt; false when cancelled.
    virtual bool InputText(const std::string &prompt, std::string &text) = 0;
    // Around one step and the boxes it shows.
    virtual void StepBegins() {}
    virtual void StepEnds() {}

    // The engine's scenario context of project prj.
    virtual int SendMsg(int prj, const std::string &msg, const std::string &var);
    virtual int SendCheck(int prj);
    virtual int SendReplyCheck(int prj);
    virtual int Receive(int prj, const std::string &var, int s, int f);
    virtual int ReceiveCheck(int prj);
    virtual void ReceiveClear(int prj);
    // The one-call steps (send_rsp, put_msg, set, fopen, ...): below 0 fails.
    virtual int Call(int prj, int code, const std::string &p1, const std::string &p2);
    // ifgo/ifmgo: 1 holds, 0 does not, other fails.
    virtual int Condition(int prj, int code, const std::string &text);
    virtual int Value(int prj, const std::string &text);
    virtual int Format(int prj, const std::string &var, const std::string &format, const std::string &list);
    // The text of a format and its variables; 0 made.
    virtual int Text(int prj, const std::string &format, const std::string &list, std::string &out);
    virtual int PutText(int prj, const std::string &var, const std::string &text);
};

class StepRunner {
public:
    static const int kStackMax = 32;

    explicit StepRunner(StepHost &host) : host_(host) {}

    // The rows, from row 1; the codes and labels are made by Prepare.
    void SetRows(const std::vector<StepRow> &rows) { rows_ = rows; }
    void SetRow(int row, const StepRow &cells);
    int RowCount() const { return (int)rows_.size(); }
    void SetProject(int prj) { prj_ = prj; }
    // No pause between steps: up to 10 run in one go.
    void SetInterval(int ms) { interval_ = ms; }

    // Codes and labels of the rows up to the last one with a command;
    // position 1 when none was set.
    void Prepare();
    // Back to the top with empty stacks.
    void Reset();
    void ClearCalls() { call_depth_ = 0; }
    void ClearWaits() { send_wait_ = recv_wait_ = false; }
    void ClearCodes() { codes_.clear(); }
    void ClearLabels() { labels_.clear(); }

    int Pos() const { return pos_; }
    void SetPos(int row) { pos_ = row; }
    StepMode Mode() const { return mode_; }
    void SetMode(StepMode mode) { mode_ = mode; }
    bool Running() const { return mode_ != StepMode::Stopped; }
    int LastCommandRow() const { return last_cmd_row_; }
    bool SendWaiting() const { return send_wait_; }
    bool ReceiveWaiting() const { return recv_wait_; }
    int CallDepth() const { return call_depth_; }
    int LoadDepth() const { return load_depth_; }
    int FindLabel(const std::string &label) const;

    // Runs steps from the position: one in single mode, up to 10 in a
    // continuous run without interval; then the clock runs on.
    void Run();
    // The clock: finishes a send or receive under way, else runs on.
    void Tick();
    // The delay clock (10 ms).
    void DelayTick();
    // A pending delay ends at the next delay tick.
    void EndDelay() { delay_count_ = 1; }
    // Stops the run and its clocks.
    void Stop();
    // The stop button: the waits go as well.
    void Cancel();

private:
    // Result of a step: 0 goes on, 1 waits for a send or receive, 2 delays.
    int step();
    int codeAt(int row) const;
    std::string cell(int row, int col) const;
    void fail(const std::string &command, const std::string &message);
    bool jumpTo(const std::string &label, int entry, const std::string &cmd, bool &advance);
    bool loadOrStop(const std::string &file, const std::string &cmd);
    int sendSteps(int code, const std::string &cmd, const std::string &p1, const std::string &p2, bool &advance);
    void flowSteps(int code, int entry, const std::string &cmd, const std::string &p1, const std::string &p2,
                   bool &advance);
    int delayStep(const std::string &cmd, const std::string &p1, bool &advance);
    void endSteps(int code, const std::string &cmd, bool &advance);
    void textSteps(int code, const std::string &cmd, const std::string &p1, const std::string &p2);
    void loadgoStep(int entry, const std::string &cmd, const std::string &p1, const std::string &p2, bool &advance);
    void callStep(int code, const std::string &cmd, const std::string &p1, const std::string &p2);
    void afterStep(const std::string &cmd, bool advance);

    struct Label {
        std::string text;
        int row;
    };
    struct LoadEntry {
        std::string file;
        int row;
    };

    StepHost &host_;
    std::vector<StepRow> rows_;  // row r at index r - 1
    int prj_ = 0;
    int interval_ = 0;
    int pos_ = 0;
    StepMode mode_ = StepMode::Stopped;
    bool send_wait_ = false;
    bool recv_wait_ = false;
    int delay_count_ = 0;
    int last_cmd_row_ = 0;
    std::vector<int> codes_;
    std::vector<Label> labels_;
    int call_depth_ = 0;
    int call_stack_[kStackMax] = {};
    int load_depth_ = 0;
    LoadEntry load_stack_[kStackMax];
};

#endif
