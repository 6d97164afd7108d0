#pragma once

namespace Sys {

// How the program's heap gives memory back to the system. The torrent engine runs a score
// of threads; where the C library gives each thread's allocations an area of their own, the
// buffers a download leaves behind stay spread over them, resident but unused, long after
// the download. Where the library has nothing of the kind, both do nothing.
class MemoryProber
{
public:
    // Before any thread starts: few such areas, whatever the number of threads.
    static void limitHeapAreas();
    // Hands the heap's unused pages back to the system; cheap enough after a download or
    // when the window goes, not something to do on every event.
    static void releaseFreeMemory();
};

} // namespace Sys
