// SECS-I link: the serial port record of each channel and the channel
// thread. Not part of the exported interface.
#ifndef TVX_SECS1_H
#define TVX_SECS1_H

#include "drv_internal.h"

// Port result codes.
#define SP_OK 0
#define SP_NOT_OPEN (-2)
#define SP_IO_ERROR (-5)
#define SP_TOO_LONG (-6)

// Every write ends within this time.
#define SP_WRITE_TIMEOUT_MS 1000
#define SP_QUEUE_SIZE 4096

// Clears every channel's port record (set-up).
DRV_API void secs_port_reset_all(void);
// Set-up and open of the channel's configured port; the comm-event thread
// then hands every received byte to the channel's ring and posts DRC_BYTES
// to the channel thread. 0, or -1 with the reason logged.
DRV_API int secs_port_open(int ch);
// SP_* codes.
DRV_API int secs_port_write(int ch, const void *data, int len);
DRV_API int secs_port_close(int ch);
// The record's state word (negative while open).
DRV_API int secs_port_state(int ch);

#endif
