#include "sys/memoryprober.h"

namespace Sys {

// The system's allocator returns freed memory by itself.
void MemoryProber::limitHeapAreas() {}

void MemoryProber::releaseFreeMemory() {}

} // namespace Sys
