// Helpers of the engine benchmarks: a scratch folder with the home
// folder's definitions read, text files in the system's form, CPU times.
#ifndef ENGINE_BENCH_H
#define ENGINE_BENCH_H

#include "tvxcore.h"

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <string>

#ifndef TVX_SHIPPED
#define TVX_SHIPPED "build/shipped"
#endif

namespace engine_bench {

// Makes a scratch folder from tmpl (mkdtemp form), goes there and reads
// the shipped definition files (the build's converted copy); false (reported)
// when either fails.
inline bool enter_scratch(char *tmpl) {
    if (!mkdtemp(tmpl))
        return false;
    std::filesystem::current_path(tmpl);
    std::string home = TVX_SHIPPED;
    if (API_SetupPropCmd((home + "/constant.txt").c_str(), (home + "/property.txt").c_str(),
                         (home + "/variable.txt").c_str(), (home + "/msgvar.txt").c_str(),
                         (home + "/command.txt").c_str(), (home + "/pulib.prl").c_str()) != 0) {
        fprintf(stderr, "definitions not read from %s\n", home.c_str());
        return false;
    }
    return true;
}

// Leaves the scratch folder, removes it and frees the definitions.
inline void leave_scratch(const char *dir) {
    std::filesystem::current_path("/");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    API_FreeAllInfo();
}

// Writes a text file with CR LF line ends, as the system's files are; the
// bytes written.
inline size_t write_text(const std::string &name, const std::string &text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    FILE *f = fopen(name.c_str(), "wb");
    if (!f)
        return 0;
    fwrite(out.data(), 1, out.size(), f);
    fclose(f);
    return out.size();
}

// CPU seconds of a clock (the process's or the calling thread's).
inline double cpu_seconds(clockid_t clock) {
    timespec ts;
    clock_gettime(clock, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

}  // namespace engine_bench

#endif
