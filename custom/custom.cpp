// The delivered custom commands: each logs its number and lets the program
// unit go on. A site replaces this library with its own build.
#include "tvxcustom.h"

#define CUSTOM_COMMAND(n)                                                       \
    int x_custom_##n(int, prj_blk *, int, int, int, void **) {                 \
        Kprintf("CUSTOM-" #n " command");                                      \
        return 0;                                                               \
    }

extern "C" {
CUSTOM_COMMAND(1)
CUSTOM_COMMAND(2)
CUSTOM_COMMAND(3)
CUSTOM_COMMAND(4)
CUSTOM_COMMAND(5)
CUSTOM_COMMAND(6)
CUSTOM_COMMAND(7)
CUSTOM_COMMAND(8)
CUSTOM_COMMAND(9)
CUSTOM_COMMAND(10)
CUSTOM_COMMAND(11)
CUSTOM_COMMAND(12)
CUSTOM_COMMAND(13)
CUSTOM_COMMAND(14)
CUSTOM_COMMAND(15)
CUSTOM_COMMAND(16)
}
