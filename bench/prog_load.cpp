// Load and preparation speed of a generated project of about 10,000
// program lines in two files (DEF_VAR, SET with expressions, IF/ELSE,
// CALL, LABEL, SUBROUTINE and SEND lines), beside a plain read and split of
// the same files' lines, in one run. Elapsed and CPU times (of this
// thread) are both taken: on a busy machine the elapsed ones include the
// waits for a core.
//
//   prog_load [blocks]     (default 500 blocks of 10 lines in each file)
#include "engine_bench.h"
#include "tvxcore.h"
#include "tvxexec.h"
#include "tvxplat.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

using engine_bench::write_text;

namespace {

// Number of messages in bench.msg; the program lines pick them as MSG_%02d by k modulo this.
const int kMessages = 40;
// Odd, so the median below is a single middle run.
const int kRuns = 7;

double now() { return (double)plat_counter() / (double)plat_counter_frequency(); }

// CPU time of the calling thread only, so work done on other threads is not counted.
double cpu_now() { return engine_bench::cpu_seconds(CLOCK_THREAD_CPUTIME_ID); }

// Forty S6F11 W messages named MSG_00 to MSG_39, each with a CEID item and an ASCII item, ended by
// a backslash line.
std::string message_file() {
    std::string t = "// generated messages\n";
    char line[128];
    for (int m = 0; m < kMessages; m++) {
        snprintf(line, sizeof line, "MSG_%02d S6F11 W\n<L\n  <U4[4] CEID = %d>\n  <A[0..20] = \"LOT\">\n>\n\\\n",
                 m, 1000 + m);
        t += line;
    }
    return t;
}

// Comment line naming the file, then the <FMT-1> line; neither is counted as a command line.
std::string head(const char *file) {
    return std::string("//----- FILE NAME = ") + file + " ------------------\n\n<FMT-1>\n";
}

// The main unit: blocks of ten lines, each with its own label and array.
std::string main_file(int blocks, int *lines) {
    // *lines counts command lines: DEF_PU and two DEF_VAR, ten per block and the closing GOTO, so
    // 500 blocks give 5004.
    std::string t = head("bench_main.pro");
    t += "DEF_PU  main, \"generated\", @error\n";
    t += "DEF_VAR total, INT32, 1, \"0\"\n";
    t += "DEF_VAR text_out, STRING, 1, \"\"\n";
    *lines = 3;
    char b[512];
    for (int k = 0; k < blocks; k++) {
        // For k = 3 the block reads LABEL L0003, c0003 with "3,4,5,6", SET total adding c0003[3],
        // IF against total + 6, SEND 1, MSG_03 and CALL S0003; %% writes one %.
        snprintf(b, sizeof b,
                 "LABEL  L%04d\n"
                 "DEF_VAR c%04d, INT32, 4, \"%d,%d,%d,%d\"\n"
                 "SET c%04d[1], c%04d[0] * 3 + %d - total %% 7\n"
                 "SET total, total + c%04d[1] / 2 + c%04d[%d]\n"
                 "IF c%04d[1], >, total + %d\n"
                 "SET text_out, \"over \" + text_out\n"
                 "ELSE\n"
                 "SEND 1, MSG_%02d\n"
                 "ENDIF\n"
                 "CALL S%04d\n",
                 k, k, k, k + 1, k + 2, k + 3, k, k, k, k, k, k % 4, k, k * 2, k % kMessages, k);
        t += b;
        *lines += 10;
    }
    // Jumps back to the first label, so the unit loops when run.
    t += "GOTO L0000\n";
    *lines += 1;
    return t;
}

// The second unit: the subroutines the main unit calls.
std::string sub_file(int blocks, int *lines) {
    std::string t = head("bench_sub.pro");
    // *lines starts at 1 for DEF_PU and adds ten per block, 5001 for 500 blocks.
    t += "DEF_PU  worker, \"subroutines\", @error\n";
    *lines = 1;
    char b[512];
    for (int k = 0; k < blocks; k++) {
        // For k = 3: w0003 starts at "3.5", sin(3), IF w0003, <, 9 and SEND 1, MSG_21 from 21 %
        // 40.
        snprintf(b, sizeof b,
                 "SUBROUTINE  S%04d\n"
                 "DEF_VAR w%04d, DOUBLE, 1, \"%d.5\"\n"
                 "SET w%04d, w%04d * 2 + sin(%d) - total\n"
                 "IF w%04d, <, %d\n"
                 "SET total, total + 1\n"
                 "ELSE\n"
                 "SET total, (total - w%04d) / 3\n"
                 "ENDIF\n"
                 "SEND 1, MSG_%02d\n"
                 "RETURN\n",
                 k, k, k, k, k, k % 90, k, k * 3, k, (k * 7) % kMessages);
        t += b;
        *lines += 10;
    }
    return t;
}

// The reference: read every line of the files and split it into trimmed
// fields at commas, as a plain program would.
long reference_pass(const std::vector<std::string> &files) {
    // Every line counts one field plus one per comma, empty lines included: SET total, total + 1
    // gives 2. Lines over the buffer size come in pieces and count as several lines; -1 when a
    // file does not open.
    static char buf[16386];
    long fields = 0;
    for (const std::string &name : files) {
        FILE *f = fopen(name.c_str(), "rb");
        if (!f)
            return -1;
        while (fgets(buf, sizeof buf, f)) {
            std::vector<std::string> parts;
            const char *p = buf;
            for (;;) {
                const char *e = p;
                while (*e && *e != ',' && *e != '\r' && *e != '\n')
                    e++;
                const char *s = p, *t = e;
                while (s < t && (*s == ' ' || *s == '\t'))
                    s++;
                while (t > s && (t[-1] == ' ' || t[-1] == '\t'))
                    t--;
                parts.emplace_back(s, t);
                if (*e != ',')
                    break;
                p = e + 1;
            }
            fields += (long)parts.size();
        }
        fclose(f);
    }
    return fields;
}

// Takes its argument by value, so the caller's samples stay in run order for the per-run sums.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
    int blocks = argc > 1 ? atoi(argv[1]) : 500;
    // Labels and names have four digits from 0000, which 1000 blocks exactly fill.
    if (blocks < 1 || blocks > 1000) {
        fprintf(stderr, "blocks 1..1000\n");
        return 2;
    }
    char tmpl[] = "/tmp/tvx-load-bench-XXXXXX";
    if (!engine_bench::enter_scratch(tmpl))
        return 1;
    // Thread id and main form are set before XAPI_exec prepares the project.
    XAPI_init_thid();
    XAPI_set_main_form_h(nullptr);

    int main_lines = 0, sub_lines = 0;
    // bytes counts both program files after CR LF conversion, as write_text returns it.
    size_t bytes = write_text("bench_main.pro", main_file(blocks, &main_lines));
    bytes += write_text("bench_sub.pro", sub_file(blocks, &sub_lines));
    write_text("bench.msg", message_file());
    write_text("bench.prj", "$PROJ bench\n$MODE AUTO\n$SIDE 0\n$CHNO 1\n$MSG_FILE bench.msg\n"
                            "$PROG_FILE bench_main.pro\n$PROG_FILE bench_sub.pro\n"
                            "$PU_NAME main\n$PU_NAME worker\n$END\n");
    // The message file is compiled once, outside the timed runs.
    if (API_dll_mmain("bench.msg", 0) != 0) {
        fprintf(stderr, "message file not compiled\n");
        return 1;
    }
    std::vector<std::string> files = {"bench_main.pro", "bench_sub.pro"};

    std::vector<double> ref, load, prep, cref, cboth;
    long fields = 0;
    for (int r = 0; r < kRuns; r++) {
        double c0 = cpu_now();
        double t0 = now();
        fields = reference_pass(files);
        double t1 = now();
        // c1 to c3 is the CPU time of load and prepare together; only the elapsed time is split
        // between them.
        double c1 = cpu_now();
        int h = API_load_project_file_head(0, 0, "bench.prj");
        // Each step runs only when the one before it succeeded; -1 marks a step skipped.
        int c = h == 0 ? API_load_project_file_content(0) : -1;
        double t2 = now();
        int p = c == 0 ? XAPI_exec(0, 0) : -1;
        double t3 = now();
        double c3 = cpu_now();
        cref.push_back(c1 - c0);
        cboth.push_back(c3 - c1);
        if (fields <= 0 || h != 0 || c != 0 || p != 0) {
            fprintf(stderr, "reference %ld, head %d, content %d, prepare %d: failed\n", fields, h, c,
                    p);
            return 1;
        }
        int loaded = 0;
        // Sums the line counts of the first two files, the two PROG_FILE entries, and checks them
        // against what the generators counted.
        for (int f = 0; f < 2; f++)
            loaded += prj_tab[0]->line_count[f];
        if (loaded != main_lines + sub_lines) {
            fprintf(stderr, "%d lines loaded of %d\n", loaded, main_lines + sub_lines);
            return 1;
        }
        // The project is freed each run so the next loads it anew.
        API_free_project(0);
        ref.push_back(t1 - t0);
        load.push_back(t2 - t1);
        prep.push_back(t3 - t2);
    }
    std::vector<double> both;
    for (int r = 0; r < kRuns; r++)
        both.push_back(load[r] + prep[r]);
    double mr = median(ref), ml = median(load), mp = median(prep), mb = median(both);
    printf("program: %d + %d command lines in two files, %zu bytes, %ld fields (median of %d runs)\n",
           main_lines, sub_lines, bytes, fields, kRuns);
    printf("reference read+split : %8.3f ms\n", mr * 1e3);
    printf("load                 : %8.3f ms\n", ml * 1e3);
    printf("prepare              : %8.3f ms\n", mp * 1e3);
    printf("load + prepare       : %8.3f ms\n", mb * 1e3);
    printf("ratio (load + prepare) / reference %8.1f\n", mb / mr);
    double cr = median(cref), cb = median(cboth);
    printf("CPU: reference %.3f ms, load + prepare %.3f ms; ratio %.1f\n", cr * 1e3, cb * 1e3,
           cb / cr);
    engine_bench::leave_scratch(tmpl);
    return 0;
}
