// A command run through the shell, what it wrote to its output and its
// error output together, and its exit status (-1 when it did not end by
// itself).
#ifndef TVX_TEST_COMMAND_OUTPUT_H
#define TVX_TEST_COMMAND_OUTPUT_H

#include <stdio.h>
#include <sys/wait.h>

#include <string>

namespace tvx_test {

inline std::string command_output(const std::string &cmd, int *rc) {
    std::string out;
    FILE *p = popen((cmd + " 2>&1").c_str(), "r");
    char buf[256];
    while (p && fgets(buf, sizeof buf, p))
        out += buf;
    int st = p ? pclose(p) : -1;
    *rc = st != -1 && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

}  // namespace tvx_test

#endif
