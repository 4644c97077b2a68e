// Formatting into strings.
#include "tvxplat.h"

#include <cstdarg>

std::string plat_format(const char *format, ...)
{
    // "%#f" of a large double runs to some 300 digits
    va_list ap;
    va_start(ap, format);
    va_list again;
    va_copy(again, ap);
    int n = vsnprintf(nullptr, 0, format, ap);
    va_end(ap);
    std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0)
        vsnprintf(&out[0], out.size() + 1, format, again);
    va_end(again);
    return out;
}
