// Waiting for one of the driver's table mutexes.
#ifndef TVX_DRV_LOCK_H
#define TVX_DRV_LOCK_H

#include "drv_internal.h"
#include "tvxcore.h"

// Waits up to DRV_MUTEX_WAIT ms; a failed wait is logged with what the
// mutex guards, and the caller goes without the table.
inline bool drv_mutex_lock(plat_mutex *m, const char *what) {
    const int rc = plat_mutex_lock(m, DRV_MUTEX_WAIT);
    if (rc == PLAT_WAIT_OK || rc == PLAT_WAIT_ABANDONED) return true;
    Kprintf("!! %s : mutex wait failed (%d)", what, rc);
    return false;
}

#endif
