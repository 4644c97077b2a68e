// Writes one message to a mailslot from a process of its own:
// mslot_write NAME TEXT. Exit 0 when written, 1 when the mailslot cannot
// be opened, 2 when the write fails.
#include "tvxplat.h"

#include <cstring>

int main(int argc, char **argv) {
    if (argc != 3)
        return 3;
    plat_mslot h = plat_mslot_open(argv[1]);
    if (!h)
        return 1;
    bool ok = plat_mslot_write(h, argv[2], (int)strlen(argv[2]));
    plat_mslot_close(h);
    return ok ? 0 : 2;
}
