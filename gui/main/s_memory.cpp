/*
 * Byte-at-a-time fill and copy. The fill stores only the low eight bits of value, so 0x1FF writes
 * 0xFF into each byte.
 */
#include "s_memory.h"

void FillBytes(void *address, int value, int count) {
    unsigned char *p = static_cast<unsigned char *>(address);
    for (int i = 0; i < count; i++)
        p[i] = (unsigned char)value;
}

void CopyBytes(void *destination, const void *source, int count) {
    unsigned char *d = static_cast<unsigned char *>(destination);
    const unsigned char *s = static_cast<const unsigned char *>(source);
    for (int i = 0; i < count; i++)
        d[i] = s[i];
}
