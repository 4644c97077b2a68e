// File stamps: a file's last-write time, to tell outside changes.
#include "tvxcore.h"
#include "tvxplat.h"

#include <cstdio>

// Opens the file for reading first, so a file that exists but cannot be opened gives -1 like a
// missing one; stamp may be null.
int API_get_fstamp(const char *path, tvx_ftime *stamp) {
    FILE *f = plat_fopen_plain(path);
    if (!f)
        return -1;
    fclose(f);
    int64_t ns = 0;
    if (!plat_file_mtime_ns(path, &ns))
        return -1;
    if (stamp)
        *stamp = ns;
    return 0;
}

// Gives -1 when no stamp can be taken, 0 when the file's stamp equals stamp, 1 when it differs.
int API_cmp_fstamp(const char *path, tvx_ftime stamp) {
    tvx_ftime now = 0;
    if (API_get_fstamp(path, &now) != 0)
        return -1;
    return now == stamp ? 0 : 1;
}
