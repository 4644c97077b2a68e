// Receive manager: the channels' service threads and the waits of the
// receive commands.
#ifndef RECVMGR_H
#define RECVMGR_H

#include "exec_int.h"
#include "tvxplat.h"

#define RCV_WAITS 64
#define RCV_QUEUE 16

void init_rcv_tables();
void start_recv_service(int ch, int prj, int pu);
// CLOSE: waits end with -1, queued messages are dropped; returns once the
// service has ended (bounded).
void stop_recv_service(int ch);
// A plain wait; 0 registered, -1 refused. The event is set once the result
// word (and, for 0, the length and buffer) are written.
int request_receive(int ch, int prj, int pu, uint8_t *buffer, int32_t *length_out,
                    int32_t *result_out, plat_event *event);
int request_desig_receive(int ch, int prj, int pu, const char *def_name,
                          const char *const item_names[3], const char *const item_values[3],
                          uint8_t *buffer, int32_t *length_out, int32_t *result_out,
                          plat_event *event, int timeout_s);
// Whether the item of a definition holds the value text in an encoded
// message: a list by its element count, a text by its bytes (ASCII case
// ignored with nocase), other data by its first element.
bool item_value_matches(const item_info *it, const unsigned char *msg, int msg_len,
                        const char *value, bool nocase);

#endif
