// Engine steps per second: a program unit looping over SET, IF and GOTO
// with tracing off, beside a plain C++ loop doing the same arithmetic, in
// one run. Two loop lengths are timed so that the fixed start and end of a
// project (the unit's first-step pause, the end thread) drop out. Beside
// the elapsed times, the process's CPU times are taken too: on a busy
// machine the unit's thread (lowest priority) waits for a core, and the
// ratio of CPU times still tells the work each side does.
#include "engine_bench.h"
#include "tvxcore.h"
#include "tvxexec.h"
#include "tvxplat.h"

#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <string>

using engine_bench::write_text;

namespace {

// Lines run per pass of the loop: LABEL, SET, SET, IF, GOTO.
const int kStepsPerPass = 5;

int g_ends = 0;

double cpu_now() { return engine_bench::cpu_seconds(CLOCK_PROCESS_CPUTIME_ID); }

// Loads, prepares and runs the loop for passes; seconds from start to end
// (CPU seconds of the process into cpu).
double run_engine(int passes, tvx_hwnd panel, long long *acc_out, double *cpu) {
    write_text("loop.msg", "DUMMY S1F1 W\n\\\n");
    write_text("loop.pro", std::string("<FMT-1>\n") +
                               "DEF_PU  main, \"\", @error\n"
                               "DEF_VAR n, INT32, 1, \"0\"\n"
                               "DEF_VAR acc, INT32, 1, \"0\"\n"
                               "LABEL top\n"
                               "SET n, n + 1\n"
                               "SET acc, acc + n % 7\n"
                               "IF n, <, " + std::to_string(passes) + "\n"
                               "GOTO top\n"
                               "ENDIF\n");
    write_text("loop.prj", "$PROJ loop\n$MODE AUTO\n$SIDE 0\n$CHNO 1\n$MSG_FILE loop.msg\n"
                           "$PROG_FILE loop.pro\n$END");
    if (API_load_project_file_head(0, 0, "loop.prj") != 0 || API_load_project_file_content(0) != 0) {
        fprintf(stderr, "project load failed\n");
        exit(1);
    }
    API_set_panel_h(0, panel);
    XAPI_set_panel_handle(0, panel);
    if (XAPI_exec(0, 0) != 0) {
        fprintf(stderr, "prepare failed\n");
        exit(1);
    }
    g_ends = 0;
    double c0 = cpu_now();
    int64_t t0 = plat_counter();
    if (XAPI_exec(0, 1) != 0) {
        fprintf(stderr, "start failed\n");
        exit(1);
    }
    plat_msg m;
    while (g_ends < 2)
        plat_get(&m, 10);
    int64_t t1 = plat_counter();
    *cpu = cpu_now() - c0;
    var_info *acc = get_var_info_ptr(0, 0, "acc");
    *acc_out = acc && acc->xvalue ? *(int32_t *)acc->xvalue : -1;
    API_free_project(0);
    return (double)(t1 - t0) / (double)plat_counter_frequency();
}

double run_plain(int passes, long long *acc_out, double *cpu) {
    volatile int32_t n = 0, acc = 0;
    double c0 = cpu_now();
    int64_t t0 = plat_counter();
top:
    n = n + 1;
    acc = (acc + n) % 7;  // one precedence level, left to right
    if (n < passes)
        goto top;
    int64_t t1 = plat_counter();
    *cpu = cpu_now() - c0;
    *acc_out = acc;
    return (double)(t1 - t0) / (double)plat_counter_frequency();
}

}  // namespace

int main() {
    char tmpl[] = "/tmp/tvx-bench-XXXXXX";
    if (!engine_bench::enter_scratch(tmpl))
        return 1;
    tvx_hwnd panel = plat_window_create([](uint32_t msg, tvx_wparam, tvx_lparam) -> tvx_lresult {
        if (msg == WM_EXEC_END)
            g_ends++;
        return 0;
    });
    XAPI_init_thid();
    XAPI_set_main_form_h(nullptr);
    XAPI_make_proc_ptr();

    const int short_run = 100000, long_run = 600000;
    long long acc_s = 0, acc_l = 0, ref_s = 0, ref_l = 0;
    double ces = 0, cel = 0, cps = 0, cpl = 0;
    double es = run_engine(short_run, panel, &acc_s, &ces);
    double el = run_engine(long_run, panel, &acc_l, &cel);
    double ps = run_plain(short_run, &ref_s, &cps);
    double pl = run_plain(long_run, &ref_l, &cpl);
    if (acc_s != ref_s || acc_l != ref_l) {
        fprintf(stderr, "results differ: engine %lld %lld, plain %lld %lld\n", acc_s, acc_l, ref_s,
                ref_l);
        return 1;
    }
    double steps = (double)(long_run - short_run) * kStepsPerPass;
    double engine_rate = steps / (el - es);
    double plain_rate = steps / (pl - ps);
    printf("engine: %d passes %.3f s, %d passes %.3f s\n", short_run, es, long_run, el);
    printf("engine steps/s     %12.0f\n", engine_rate);
    printf("plain C++ steps/s  %12.0f\n", plain_rate);
    printf("ratio plain/engine %12.1f\n", plain_rate / engine_rate);
    printf("CPU: engine %.3f s, plain %.4f s for the extra passes; ratio %.1f\n", cel - ces,
           cpl - cps, (cel - ces) / (cpl - cps));
    engine_bench::leave_scratch(tmpl);
    return 0;
}
