// HSMS fault injection: every frame the link writes passes through it.
// Not part of the exported interface.
#ifndef TVX_HSMS_FAULT_H
#define TVX_HSMS_FAULT_H

#include "drv_internal.h"

// Writes the frame (header and body, len bytes) as the channel's fault
// selection asks: true when the selection took it over (*result 0 done,
// -1 the write failed), false when the frame goes out normally.
bool hsms_fault_send(int ch, const unsigned char *msg, int len, int *result);

// Of the link, for the fault injection:
// one write of 4 bytes of head and len bytes of msg on the channel's
// connection: 0, or -1 (logged);
int hsms_write(int ch, const unsigned char head[4], const unsigned char *msg, int len);
// a frame written to the traffic log as sent;
void hsms_log_sent(int ch, const unsigned char *msg, int len);
// ends the connection (the link then disconnects as for a peer's close).
void hsms_drop_link(int ch);

#endif
