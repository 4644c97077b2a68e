/*
 * Helpers for engine tests that load and run projects in a scratch folder. engine_test::SetUp
 * makes that folder the current directory, loads the shipped tables and gives the engine the gui
 * windows; TearDown undoes this in reverse order. Files written here, such as comm.def, copied
 * examples and project_run's generated project, land in that folder. project_run writes a project
 * from program lines, loads it, runs it and waits for WM_EXEC_END notices on the panel; num and
 * text then read a variable. Each destructor calls XAPI_exec with 4 on a still-loaded project,
 * waits for its end notices and frees it.
 */
#include "prj_runner.h"

#include "tvxcomm.h"

#include <string.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#ifndef TVX_SHIPPED
#define TVX_SHIPPED "build/shipped"
#endif

namespace tvx_test {

namespace {

// Sets the value of every "KEY = value" line of a definition text.
void set_key(std::string &def, const std::string &key, const std::string &value) {
    std::istringstream in(def);
    std::string out;
    for (std::string l; std::getline(in, l);) {
        size_t k = l.find_first_not_of(' ');
        size_t eq = l.find('=');
        // A line matches when, after leading spaces, it starts with the key and the next non-space
        // is its first '='. Key PORT changes "  PORT  = 5000" to "  PORT  = 6001" but leaves
        // "PORTX = 1". A trailing '\r' is kept, and every line, the last one included, ends with
        // '\n'.
        if (k != std::string::npos && eq != std::string::npos && l.compare(k, key.size(), key) == 0 &&
            l.find_first_not_of(' ', k + key.size()) == eq)
            l = l.substr(0, eq + 1) + " " + value + (!l.empty() && l.back() == '\r' ? "\r" : "");
        out += l + "\n";
    }
    def = out;
}

}  // namespace

// TVX_SHIPPED is used as given, so a relative path resolves against the current directory at the
// time of the call.
std::string shipped_file(const std::string &name) { return std::string(TVX_SHIPPED) + "/" + name; }

std::string read_file(const std::string &name) {
    std::ifstream f(name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Writes comm.def into the current directory with a free port and fixed timer values and sets up
// the driver from it. It then passes the driver's maximum message size on to the API and returns
// the driver setup result.
int setup_sample_comm(int t3) {
    std::string def = read_file(shipped_file("comm.def"));
    set_key(def, "PORT", std::to_string(free_port()));
    set_key(def, "T3", std::to_string(t3));
    set_key(def, "T5", "1");
    set_key(def, "T6", "10");
    set_key(def, "T7", "50");
    set_key(def, "T8", "5");
    std::ofstream("comm.def", std::ios::binary) << def;
    int r = XAPI_setup_comm_driver("comm.def");
    API_set_max_msg_size(TVX_get_max_msg_size());
    return r;
}

void copy_example(const std::string &name) {
    // The project, message and program files; the rest is not the test's.
    for (const auto &e : std::filesystem::directory_iterator(shipped_file("examples/" + name))) {
        std::string ext = e.path().extension().string();
        if (ext == ".prj" || ext == ".msg" || ext == ".pro")
            std::filesystem::copy_file(e.path(), e.path().filename(),
                                       std::filesystem::copy_options::overwrite_existing);
    }
}

bool load_project(gui &g, int prj, const std::string &file) {
    // If the head or content load fails, no panel handle is set.
    if (API_load_project_file_head(prj, 0, file.c_str()) != 0 ||
        API_load_project_file_content(prj) != 0)
        return false;
    API_set_panel_h(prj, g.panel.hwnd());
    XAPI_set_panel_handle(prj, g.panel.hwnd());
    return true;
}

void engine_test::SetUp() {
    gui_test::SetUp();
    char tmpl[] = "/tmp/tvx-exec-XXXXXX";
    // ASSERT returns from SetUp at once, so a failed mkdtemp leaves the current directory
    // unchanged.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // Kept so TearDown can go back to it before removing the scratch folder.
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    ASSERT_EQ(API_SetupPropCmd(shipped_file("constant.txt").c_str(), shipped_file("property.txt").c_str(),
                               shipped_file("variable.txt").c_str(), shipped_file("msgvar.txt").c_str(),
                               shipped_file("command.txt").c_str(), shipped_file("pulib.prl").c_str()),
              0);
    XAPI_init_thid();
    XAPI_make_proc_ptr();
    XAPI_set_main_form_h(g().main_window.hwnd());
    XAPI_set_ManIF_handle(g().broker.hwnd());
    // Cleared after setup, so each test starts with an empty log.
    g().log.reset();
}

void engine_test::TearDown() {
    XAPI_set_main_form_h(nullptr);
    XAPI_set_ManIF_handle(nullptr);
    API_FreeAllInfo();
    std::filesystem::current_path(old_);
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of TearDown.
    std::filesystem::remove_all(dir_, ec);
    gui_test::TearDown();
}

int exec_ends(gui &g, int prj) {
    int n = 0;
    // Counts only the notices whose wparam is this project.
    for (const auto &m : g.panel.messages(WM_EXEC_END))
        n += (int)m.wparam == prj;
    return n;
}

bool wait_exec_ends(gui &g, int prj, int n, int timeout_ms) {
    // Polls every 10 ms and needs both n notices and a cleared end-thread id.
    for (int t = 0; t < timeout_ms; t += 10) {
        if (exec_ends(g, prj) >= n && XAPI_get_thid_end(prj) == 0)
            return true;
        plat_sleep(10);
    }
    return false;
}

loaded_project::~loaded_project() {
    // An empty slot means nothing is loaded, so nothing is waited for or freed.
    if (!prj_tab[prj])
        return;
    if (XAPI_exec(prj, 4) == 0 || XAPI_get_thid_end(prj) != 0)
        wait_exec_ends(g, prj, (exec_ends(g, prj) / 2 + 1) * 2, 10000);
    API_free_project(prj);
}

// Skips the first nine characters of each panel line and needs the rest to equal text exactly; a
// line shorter than nine is skipped.
bool panel_shows(gui &g, const std::string &text) {
    for (const auto &m : g.panel.messages(WM_PANEL_LINE))
        if (m.wtext.size() >= 9 && m.wtext.compare(9, std::string::npos, text) == 0)
            return true;
    return false;
}

// Each '\n' becomes "\r\n", and the binary stream changes nothing else; an existing "\r\n" becomes
// "\r\r\n".
void write_text_file(const std::string &name, const std::string &text) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    std::ofstream f(name, std::ios::binary);
    f << out;
}

project_run::project_run(gui &g, int prj, const std::vector<std::vector<std::string>> &programs,
                         const std::string &messages)
    : g_(g), prj_(prj) {
    auto write = write_text_file;
    std::string base = "p" + std::to_string(prj);
    // An empty message text is replaced by a fixed one, so the project always has a message file.
    write(base + ".msg", messages.empty() ? "DUMMY S1F1 W\n\\\n" : messages);
    std::string prj_text = "$PROJ " + base + "\n$MODE AUTO\n$SIDE 0\n$CHNO 1\n$MSG_FILE " + base +
                           ".msg\n";
    // For prj 2 with two programs this writes p2_0.pro and p2_1.pro, each listed in p2.prj as a
    // $PROG_FILE line.
    for (size_t f = 0; f < programs.size(); f++) {
        std::string name = base + "_" + std::to_string(f) + ".pro";
        std::string text = "<FMT-1>\n";
        for (const auto &l : programs[f])
            text += l + "\n";
        write(name, text);
        prj_text += "$PROG_FILE " + name + "\n";
    }
    prj_text += "$END";
    write(base + ".prj", prj_text);
    loaded_ = load_project(g, prj, base + ".prj");
}

project_run::~project_run() {
    if (!prj_tab[prj_])
        return;
    // Counts the notices of every project: count/2*2+2 rounds down to a whole pair and adds one
    // more pair, so both 3 and 2 notices wait for 4.
    if (XAPI_exec(prj_, 4) == 0 || XAPI_get_thid_end(prj_) != 0 || prj_tab[prj_]->end_thread)
        wait_end(g_.panel.count(WM_EXEC_END) / 2 * 2 + 2, 10000);
    API_free_project(prj_);
}

bool project_run::run(int timeout_ms) {
    int before = g_.panel.count(WM_EXEC_END);
    if (prepare() != 0 || start() != 0)
        return false;
    // A run ends with two notices, so this waits for two more than were there before the start. A
    // non-zero result from prepare or start returns false without waiting.
    return wait_end(before + 2, timeout_ms);
}

bool project_run::wait_end(int n, int timeout_ms) {
    if (!g_.panel.wait_for(WM_EXEC_END, timeout_ms, n))
        return false;
    // The end thread leaves the record alone from its first notice on; its
    // id is cleared before the second.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // The deadline starts afresh after the notices, so the whole wait can take up to twice
    // timeout_ms.
    while (XAPI_get_thid_end(prj_) != 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return XAPI_get_thid_end(prj_) == 0;
}

double project_run::num(const char *name, int i, int pu) const {
    var_info *r = get_var_info_ptr(prj_, pu, name);
    if (!r || !r->xvalue)
        return -99999999;
    double v = 0;
    unsigned char buf[8] = {};
    int len = get_dt_length(r->dtype);
    // Element i has the length of its type: with length 4 and xsize 12, i = 2 reads bytes 8 to 11
    // and i = 3 is out of range. The same sentinel marks a missing variable, a missing value, an
    // unknown length and an out-of-range index.
    if (len <= 0 || (i + 1) * len > r->xsize)
        return -99999999;
    // The element is copied into a zeroed buffer before it is converted to double.
    memcpy(buf, (char *)r->xvalue + i * len, (size_t)len);
    convert_data_value(DT_DOUBLE, &v, r->dtype, buf);
    return v;
}

std::string project_run::text(const char *name, int i, int pu) const {
    var_info *r = get_var_info_ptr(prj_, pu, name);
    if (!r || !r->xvalue)
        return "<none>";
    // A string list is read as strlist_elem entries, and a null entry text gives an empty string.
    if (r->dtype == DT_STRLIST) {
        if ((i + 1) * (int)sizeof(strlist_elem) > r->xsize)
            return "<none>";
        const strlist_elem *e = (const strlist_elem *)r->xvalue;
        return e[i].text ? e[i].text : "";
    }
    // For other types i is not used: the text runs to the first NUL within xsize bytes.
    return (std::string((const char *)r->xvalue, strnlen((const char *)r->xvalue, (size_t)r->xsize)));
}

}  // namespace tvx_test
