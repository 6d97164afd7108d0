#pragma once

namespace MvpCore {

// Blocks the calling thread for `ms` milliseconds: a timed wait on a private wait condition.
// Events are not processed meanwhile, so every caller keeps its waits short and bounded.
void msleep(unsigned long ms);

} // namespace MvpCore
