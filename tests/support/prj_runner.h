// Runs whole projects of the engine without a window: the definition
// files of the build's shipped copy (build/shipped), program files written in the
// line form, a project file and a message file in a scratch folder, the
// harness's run panel as the project's window, and XAPI_exec as the panel
// calls it. Texts are Shift-JIS, as the tests' literals are.
#ifndef TVX_PRJ_RUNNER_H
#define TVX_PRJ_RUNNER_H

#include "free_port.h"
#include "tvx_harness.h"
#include "tvxexec.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tvx_test {

// The run panel got a line whose text after its "HH:NN:SS " stamp is text.
bool panel_shows(gui &g, const std::string &text);

// Writes a text file with CR LF line ends.
void write_text_file(const std::string &name, const std::string &text);

// A file of the build's shipped copy.
std::string shipped_file(const std::string &name);

// The bytes of a file, empty when it cannot be read.
std::string read_file(const std::string &name);

// Sets the driver up from the shipped sample comm.def (channel 1
// active, channel 2 passive, meeting on loopback), moved to a free port and
// with short timers: T3 as given (100 ms units), T5 0.1 s, T6 1 s, T7 5 s,
// T8 0.5 s. The file is written as comm.def in the current folder; the
// driver's result (0 good).
int setup_sample_comm(int t3);

// Copies the project, message and program files of a shipped example
// project (its folder under examples/) into the current folder.
void copy_example(const std::string &name);

// Loads a project file of the current folder as the run panel does, with
// the harness's panel as the project's window.
bool load_project(gui &g, int prj, const std::string &file);

// The WM_EXEC_END notices the harness's panel got for one project, and a
// wait until it has had n of them and the project's end thread is gone.
int exec_ends(gui &g, int prj);
bool wait_exec_ends(gui &g, int prj, int n, int timeout_ms);

// A project loaded from a project file of the current folder, stopped and
// freed at the end whatever happened.
struct loaded_project {
    gui &g;
    int prj;
    bool ok;
    loaded_project(gui &g_, int p, const std::string &file) : g(g_), prj(p), ok(load_project(g_, p, file)) {}
    ~loaded_project();
    loaded_project(const loaded_project &) = delete;
    loaded_project &operator=(const loaded_project &) = delete;
};

// The GUI side with the shipped definitions read, the command
// procedures bound and a scratch folder as the current folder; everything
// is freed again at the end.
class engine_test : public gui_test {
protected:
    void SetUp() override;
    void TearDown() override;
    const std::string &dir() const { return dir_; }

private:
    std::string dir_, old_;
};

// One project: program files given as the lines of their line form
// (without the "<FMT-1>" head), loaded through the project file.
class project_run {
public:
    project_run(gui &g, int prj, const std::vector<std::vector<std::string>> &programs,
                const std::string &messages = "");
    ~project_run();
    project_run(const project_run &) = delete;
    project_run &operator=(const project_run &) = delete;

    bool loaded() const { return loaded_; }
    int prj() const { return prj_; }
    int prepare() { return XAPI_exec(prj_, 0); }
    int start() { return XAPI_exec(prj_, 1); }
    int stop() { return XAPI_exec(prj_, 4); }
    // Prepare, start and wait for the project's end (two WM_EXEC_END).
    bool run(int timeout_ms = 10000);
    // Waits until the panel has had n WM_EXEC_END in all.
    bool wait_end(int n = 2, int timeout_ms = 10000);

    // Run-time value of element i of a variable (PU 0's view), as a double.
    double num(const char *name, int i = 0, int pu = 0) const;
    // Run-time text of a CHAR or STRING variable, or of a STRLIST element.
    std::string text(const char *name, int i = 0, int pu = 0) const;

private:
    gui &g_;
    int prj_;
    bool loaded_ = false;
};

}  // namespace tvx_test

#endif
