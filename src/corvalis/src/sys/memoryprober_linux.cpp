#include "sys/memoryprober.h"

#include <malloc.h>

namespace Sys {

namespace {

// One area for the GUI thread and one shared by all others: the engine's threads are few
// at a time on a desktop client, and seldom allocate at once.
constexpr int heapAreas = 2;

} // namespace

void MemoryProber::limitHeapAreas()
{
    mallopt(M_ARENA_MAX, heapAreas);
}

void MemoryProber::releaseFreeMemory()
{
    malloc_trim(0);
}

} // namespace Sys
