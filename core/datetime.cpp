// Date and time texts, the elapsed-time measure, beeps and the hex listing.
#include "tvxcore.h"
#include "tvxplat.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

// Turns a pattern of field letters into date and time text, measures elapsed time between a start
// call and a stop call, sounds beeps and prints a hex listing through Kprintf. format_time walks
// the pattern once. It copies plain bytes and two-byte characters unchanged and replaces each run
// of field letters with the digits that field_of and same_letter pick. The four public formatters
// differ only in where the time comes from and whether ext mode is on. Every caller shares the
// start value in g_timer_start, so a stop measures from the latest start, or from zero if there
// was none.
std::atomic<int64_t> g_timer_start{0};

// Value and zero-padded width of a field letter; false when the byte is
// not a field. ext: only upper-case letters count, and C is known.
bool field_of(unsigned char c, bool ext, const plat_time &t, int *value, int *width) {
    // Without ext, lower-case letters fold to upper case, so "hh" means hours. With ext, a
    // lower-case letter is plain text.
    if (!ext && c >= 'a' && c <= 'z')
        c = (unsigned char)(c - 'a' + 'A');
    *width = 2;
    switch (c) {
    case 'D': *value = t.day; return true;
    case 'H': *value = t.hour; return true;
    case 'M': *value = t.month; return true;
    case 'N': *value = t.minute; return true;
    case 'S': *value = t.second; return true;
    case 'Y': *value = t.year; *width = 4; return true;
    case 'C':
        if (!ext)
            return false;
        *value = t.millisecond / 10;
        return true;
    default:
        return false;
    }
}

bool same_letter(unsigned char a, unsigned char b, bool ext) {
    if (!ext) {
        if (a >= 'a' && a <= 'z') a = (unsigned char)(a - 'a' + 'A');
        if (b >= 'a' && b <= 'z') b = (unsigned char)(b - 'a' + 'A');
    }
    return a == b;
}

// Every run of k equal field letters writes the last min(k, width) digits
// of the zero-padded number, so the text is never longer than the pattern.
void format_time(char *out, const char *pattern, const plat_time &t, bool ext) {
    const unsigned char *p = (const unsigned char *)pattern;
    char *o = out;
    while (*p) {
        if (plat_sjis_lead(*p) && p[1]) {  // a two-byte character is text
            *o++ = (char)*p++;
            *o++ = (char)*p++;
            continue;
        }
        int value, width;
        if (!field_of(*p, ext, t, &value, &width)) {
            *o++ = (char)*p++;
            continue;
        }
        int run = 1;
        // Without ext, "Hh" is one run of two, because case is folded here just as in field_of.
        while (p[run] && same_letter(p[run], *p, ext))
            run++;
        char digits[16];
        int len = snprintf(digits, sizeof digits, width == 4 ? "%04d" : "%02d", value);
        // Hour 7 under "H": the digits are "07" and the run is 1, so only "7" is written. Under
        // "HHH" the output is still "07", and all three letters are consumed.
        int take = run < width ? run : width;
        if (take > len)
            take = len;
        memcpy(o, digits + len - take, (size_t)take);
        o += take;
        p += run;
    }
    *o = '\0';
}

}  // namespace

void format_date_time_at(char *out, const char *pattern, const plat_time *t) {
    format_time(out, pattern, *t, false);
}

void format_date_time_ext_at(char *out, const char *pattern, const plat_time *t) {
    format_time(out, pattern, *t, true);
}

void FormatDateTime(char *out, const char *pattern) {
    plat_time t;
    plat_local_time(&t);
    format_time(out, pattern, t, false);
}

void FormatDateTimeExt(char *out, const char *pattern) {
    plat_time t;
    plat_local_time(&t);
    format_time(out, pattern, t, true);
}

void API_timer_start(void) { g_timer_start.store(plat_counter()); }

void API_timer_stop(const char *label, char *out) {
    int64_t now = plat_counter();
    int64_t freq = plat_counter_frequency();
    // A zero or negative counter frequency reports 0 seconds instead of dividing by it.
    double seconds = freq > 0 ? (double)(now - g_timer_start.load()) / (double)freq : 0.0;
    sprintf(out, "    ===> %s : time = %f", label, seconds);
}

void API_beep(int count, int ms) {
    // A count of zero or less still gives one beep. Each beep is followed by the pause, the last
    // one included.
    if (count <= 0)
        count = 1;
    for (int i = 0; i < count; i++) {
        plat_beep(2000, 50);
        plat_sleep(ms);
    }
}

void API_err_beep(void) { API_beep(2, 100); }

void hex_dump(const char *title, const void *data, int n) {
    Kprintf("%s", title);
    const unsigned char *b = (const unsigned char *)data;
    // Each printed line holds 16 bytes after a four-digit hex offset, with "- " after the eighth
    // byte. For example, 20 bytes print as a full line at 0000 and a four-byte line at 0010. An n
    // of zero or less prints only the title.
    for (int off = 0; off < n; off += 16) {
        char line[128];
        int len = snprintf(line, sizeof line, "    %04x : ", off);
        for (int i = 0; i < 16 && off + i < n; i++) {
            len += snprintf(line + len, sizeof line - (size_t)len, "%02x ", b[off + i]);
            if (i == 7)
                len += snprintf(line + len, sizeof line - (size_t)len, "- ");
        }
        Kprintf("%s", line);
    }
}
