// Shared set-up of the message tests: the GUI side (log lines, main window),
// a fresh working folder and one project slot.
#ifndef MSG_FIXTURE_H
#define MSG_FIXTURE_H

#include "tvx_harness.h"
#include "tvxcore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace msgtest {

typedef std::vector<unsigned char> bytes;

inline void write_text(const std::string &path, const std::string &text) {
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

inline bytes read_bytes(const std::string &path) {
    bytes out;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return out;
    int c;
    while ((c = fgetc(f)) != EOF) out.push_back((unsigned char)c);
    fclose(f);
    return out;
}

inline std::string read_text(const std::string &path) {
    bytes b = read_bytes(path);
    return std::string(b.begin(), b.end());
}

inline std::string hex(const bytes &b) {
    std::string s;
    char t[4];
    for (unsigned char c : b) {
        snprintf(t, sizeof t, "%02X ", c);
        s += t;
    }
    if (!s.empty()) s.pop_back();
    return s;
}

inline std::string hex(const unsigned char *p, int n) { return hex(bytes(p, p + n)); }

// Parses "01 0A FF" into bytes.
inline bytes unhex(const std::string &s) {
    bytes out;
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back((unsigned char)strtoul(s.substr(i, 2).c_str(), nullptr, 16));
        i += 2;
    }
    return out;
}

// A message with the library's header (all 0 but stream and function).
inline bytes encoded(int stream_w, int function, const bytes &body) {
    bytes m = {0, 0, (unsigned char)stream_w, (unsigned char)function, 0, 0, 0, 0, 0, 0};
    m.insert(m.end(), body.begin(), body.end());
    return m;
}

class msg_test : public tvx_test::gui_test {
protected:
    static constexpr int P = 3;

    void SetUp() override {
        tvx_test::gui_test::SetUp();
        char tmpl[] = "/tmp/tvx_msg_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        old_cwd_ = cwd;
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        API_free_project(P);
        ASSERT_NE(API_allocate_prj_blk(P), nullptr);
        free_msg_var_names();
    }

    void TearDown() override {
        API_free_project(P);
        free_msg_var_names();
        if (chdir(old_cwd_.c_str()) != 0) ADD_FAILURE() << "chdir back";
        std::string cmd = "rm -rf '" + dir_ + "'";
        if (system(cmd.c_str()) != 0) ADD_FAILURE() << "cleanup";
        tvx_test::gui_test::TearDown();
    }

    // Log lines without their time stamps.
    std::vector<std::string> log_lines() {
        std::vector<std::string> out;
        for (const std::string &l : g().log.lines()) out.push_back(l.size() >= 15 ? l.substr(15) : l);
        return out;
    }
    bool logged(const std::string &line) {
        for (const std::string &l : log_lines())
            if (l == line) return true;
        return false;
    }

    // Compiles text as name.msg; the compiler's result.
    int compile(const std::string &text, const std::string &name = "m.msg") {
        write_text(name, text);
        return API_dll_mmain(name.c_str(), 0);
    }

    // Compiles and loads into the project; the load's result.
    // A message table without messages: an object file of the magic alone
    // (the compiler writes none for a text without messages) loaded.
    int load_empty_table(const std::string &name = "m.msg") {
        write_text(name.substr(0, name.find('.')) + ".MOB", "MFCT");
        return API_load_secs_msg(P, name.c_str(), 0);
    }

    int compile_load(const std::string &text, const std::string &name = "m.msg") {
        compile(text, name);
        return API_load_secs_msg(P, name.c_str(), 0);
    }

    // Encoded message of a defined message.
    bytes msg_of(const char *name) {
        int id = API_src_smsg_id(P, 0, name);
        if (id < 0) return bytes();
        unsigned char *m = nullptr;
        int len = 0;
        char nm[80];
        if (API_get_a_msg(P, id, nm, &m, &len) != 0 || !m) return bytes();
        return bytes(m, m + len);
    }

    smsg_info *rec_of(const char *name, int pu = 0) {
        int ix = API_src_smsg_ix(P, pu, name);
        if (ix == -1) return nullptr;
        return get_smsg_info_ptr_by_ix(P, pu, ix);
    }

    std::string dir_, old_cwd_;
};

}  // namespace msgtest

#endif
