// Byte routines.
#ifndef S_MEMORY_H
#define S_MEMORY_H

// Writes value into count bytes from address; a count of 0 or less writes nothing.
void FillBytes(void *address, int value, int count);
// Copies count bytes forward, one at a time; a count of 0 or less copies nothing.
void CopyBytes(void *destination, const void *source, int count);

#endif
