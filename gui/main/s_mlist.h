// A fixed-capacity ring queue of pointer-sized values. It has no lock:
// its users hold theirs.
#ifndef S_MLIST_H
#define S_MLIST_H

#include <cstddef>
#include <cstdint>
#include <vector>

struct TRing {
    int capacity = 0;
    int write = 0;   // slot of the next put
    int read = 0;    // slot of the next get
    int count = 0;   // values held
    std::vector<intptr_t> values;
};

void RingInit(TRing &ring, int capacity);
// 0 stored, 2 full (nothing stored).
int RingPut(TRing &ring, intptr_t value);
// The oldest value, 0 when empty.
intptr_t RingGet(TRing &ring);

#endif
