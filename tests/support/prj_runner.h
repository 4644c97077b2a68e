// Runs whole projects of the engine without a window: the definition
// files of the converted home (build/home), program files written in the
// line form, a project file and a message file in a scratch folder, the
// harness's run panel as the project's window, and XAPI_exec as the panel
// calls it. Texts are Shift-JIS, as the tests' literals are.
#ifndef TVX_PRJ_RUNNER_H
#define TVX_PRJ_RUNNER_H

#include "tvx_harness.h"
#include "tvxexec.h"

#include <string>
#include <vector>

namespace tvx_test {

// The run panel got a line whose text after its "HH:NN:SS " stamp is text.
bool panel_shows(gui &g, const std::string &text);

// Writes a text file with CR LF line ends.
void write_text_file(const std::string &name, const std::string &text);

// The GUI side with the definitions of the home folder read, the command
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
