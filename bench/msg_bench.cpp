// Compile and load speed of a generated message file of 8,000 messages,
// beside a plain read and split of the same file's lines.
//
//   msg_bench [messages]      (default 8000; runs in a scratch folder)
#include "tvxcore.h"
#include "tvxplat.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

double now() { return (double)plat_counter() / (double)plat_counter_frequency(); }

// A realistic mix: event reports, status lists, small host commands.
std::string make_file(int count) {
    // Message kinds rotate with i % 4: 0 an S6F11 W with E and a nested report of three entries, 1
    // an S1F3 W with eight named items, 2 an S2F41 W and 3 the same S2F41 without W.
    std::string t = "; generated message file\n";
    char line[256];
    for (int i = 0; i < count; ++i) {
        int kind = i % 4;
        // For i = 5 this gives MSG00005 S1F3 W; names stay unique while count is below 100000.
        snprintf(line, sizeof line, ";-----\nMSG%05d  S%dF%d %s %s\n", i, kind == 0 ? 6 : (kind == 1 ? 1 : 2),
                 kind == 0 ? 11 : (kind == 1 ? 3 : 41), kind == 3 ? "" : "W", kind == 0 ? "E" : "");
        t += line;
        if (kind == 0) {
            t += "    <L\n      <U4[4] DATAID = 1>\n";
            snprintf(line, sizeof line, "      <U4[4] CEID = %d>\n      <L\n", 1000 + i);
            t += line;
            for (int r = 0; r < 3; ++r) {
                snprintf(line, sizeof line, "        <L\n          <U4[4] = %d>\n          <L\n", r + 1);
                t += line;
                t += "            <A[0..20] = \"LOT-0001\">\n            <U2[4] = 12,34>\n"
                     "            <F[4] = 23.5>\n            <B[2] = x01,x02>\n";
                t += "          >\n        >\n";
            }
            t += "      >\n    >\n";
        } else if (kind == 1) {
            t += "    <L\n";
            for (int s = 0; s < 8; ++s) {
                snprintf(line, sizeof line, "      <U4[4] SVID%d = %d>\n", s, s + 1);
                t += line;
            }
            t += "    >\n";
        } else {
            t += "    <L\n      <A[0..40] RCMD = \"START\">\n      <L\n"
                 "        <L <A[0..20] = \"PPID\"> <A[0..40] = \"RECIPE-A\"> >\n"
                 "        <L <A[0..20] = \"LOTID\"> <A[0..40] = \"LOT-0001\"> >\n      >\n    >\n";
        }
        // A line of one backslash ends each message.
        t += "\\\n";
    }
    return t;
}

// The reference: read the file line by line and split every line into
// tokens at the message text's delimiters.
long reference_pass(const char *path) {
    // Counts tokens as runs of characters outside the delimiter set; quotes are not delimiters, so
    // <U4[4] = 12,34> gives the four tokens U4, 4, 12 and 34. A line longer than the buffer comes
    // in pieces and may count a split token twice.
    FILE *f = fopen(path, "rb");
    if (!f) return -1;
    static char buf[40002];
    long tokens = 0;
    while (fgets(buf, sizeof buf, f)) {
        bool in = false;
        for (char *p = buf; *p; ++p) {
            bool sep = strchr("<>[]= \t\r\n,", *p) != nullptr;
            if (!sep && !in) ++tokens;
            in = !sep;
        }
    }
    fclose(f);
    return tokens;
}

}  // namespace

int main(int argc, char **argv) {
    int count = argc > 1 ? atoi(argv[1]) : 8000;
    // Counts above SMSG_MAX are refused before anything is written.
    if (count < 1 || count > SMSG_MAX) {
        fprintf(stderr, "message count 1..%d\n", SMSG_MAX);
        return 2;
    }
    char tmpl[] = "/tmp/tvx_msg_bench_XXXXXX";
    if (!mkdtemp(tmpl) || chdir(tmpl) != 0) {
        perror("scratch folder");
        return 2;
    }
    std::string text = make_file(count);
    FILE *f = fopen("bench.msg", "wb");
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    // Project block 0 is allocated before API_load_secs_msg and API_get_msg_list use it.
    API_allocate_prj_blk(0);

    const int runs = 5;
    double ref = 1e9, comp = 1e9, load = 1e9;
    long tokens = 0;
    // Each stage keeps its fastest of the five runs; reference, compile and load are timed back to
    // back on the same file.
    for (int r = 0; r < runs; ++r) {
        double t0 = now();
        tokens = reference_pass("bench.msg");
        double t1 = now();
        int c = API_dll_mmain("bench.msg", 0);
        double t2 = now();
        int l = API_load_secs_msg(0, "bench.msg", 0);
        double t3 = now();
        // A failure in any run stops the program before the timings are printed.
        if (c != 0 || l != 0 || tokens <= 0) {
            fprintf(stderr, "compile %d, load %d, tokens %ld: failed\n", c, l, tokens);
            return 1;
        }
        ref = std::min(ref, t1 - t0);
        comp = std::min(comp, t2 - t1);
        load = std::min(load, t3 - t2);
    }
    // The list gets MSG_LIST_MAX entries on the heap; the call's result is taken as the number of
    // loaded messages and must equal count for exit status 0.
    msg_list_entry *list = new msg_list_entry[MSG_LIST_MAX];
    int loaded = API_get_msg_list(0, 1, list);
    delete[] list;
    printf("message file: %d messages, %zu bytes, %ld tokens (best of %d runs)\n", count, text.size(),
           tokens, runs);
    printf("reference read+split : %10.0f messages/s  (%.4f s)\n", count / ref, ref);
    printf("compile              : %10.0f messages/s  (%.4f s)  %.1f x reference time\n", count / comp,
           comp, comp / ref);
    printf("load                 : %10.0f messages/s  (%.4f s)  %.1f x reference time\n", count / load,
           load, load / ref);
    printf("loaded %d messages\n", loaded);
    API_free_project(0);
    // Removes the scratch folder through the shell; the exit status is 0 only when that succeeded
    // and every message was loaded.
    std::string cmd = std::string("rm -rf '") + tmpl + "'";
    return system(cmd.c_str()) == 0 && loaded == count ? 0 : 1;
}
