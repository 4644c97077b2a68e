/*
 * Put wraps write back to slot 0 at capacity and refuses once count reaches capacity; get wraps
 * read the same way and returns the oldest value. A negative capacity becomes 0, so every put then
 * returns 2.
 */
#include "s_mlist.h"

void RingInit(TRing &ring, int capacity) {
    if (capacity < 0)
        capacity = 0;
    ring.capacity = capacity;
    ring.write = ring.read = ring.count = 0;
    ring.values.assign((size_t)capacity, 0);
}

int RingPut(TRing &ring, intptr_t value) {
    if (ring.count >= ring.capacity)
        return 2;
    if (ring.write >= ring.capacity)
        ring.write = 0;
    ring.values[(size_t)ring.write++] = value;
    ring.count++;
    return 0;
}

intptr_t RingGet(TRing &ring) {
    // An empty ring and a stored 0 give the same result; only count tells them apart.
    if (ring.count == 0)
        return 0;
    if (ring.read >= ring.capacity)
        ring.read = 0;
    intptr_t v = ring.values[(size_t)ring.read++];
    ring.count--;
    return v;
}
