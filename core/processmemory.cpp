#include "processmemory.h"

#include <cstdlib> // defines __GLIBC__ on glibc
#ifdef __GLIBC__
#include <malloc.h>
#endif

void ReturnLargeBlocksWhenFreed()
{
#ifdef __GLIBC__
    // The row store's blocks (768 KiB) stay below it: they live as long as the log.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}

void ReturnFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}
