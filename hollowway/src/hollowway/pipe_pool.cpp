/*
 * Lends out non-blocking pipes for splice and keeps up to 32 returned ones for reuse, closing the
 * rest. take() prefers a spare, else makes a new pipe and records its size as the capacity;
 * give_back() keeps only valid pipes while the spare list has room.
 */
#include "hollowway/pipe_pool.h"

#include <fcntl.h>
#include <unistd.h>

namespace hollowway {

pipe_pool::~pipe_pool()
{
    for (pipe_ends& ends : m_spare)
        discard(ends);
}

bool pipe_pool::take(pipe_ends& ends)
{
    if (!m_spare.empty()) {
        ends = m_spare.back();
        m_spare.pop_back();
        return true;
    }
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0)
        return false;
    ends.read = fds[0];
    ends.write = fds[1];
    // Read from each new pipe; if the query fails the previous value, 65536 at first, stays.
    const int size = fcntl(fds[0], F_GETPIPE_SZ);
    if (size > 0)
        m_capacity = std::size_t(size);
    return true;
}

void pipe_pool::give_back(pipe_ends& ends)
{
    if (ends.valid() && m_spare.size() < max_spare) {
        m_spare.push_back(ends);
        ends = pipe_ends();
        return;
    }
    discard(ends);
}

void pipe_pool::discard(pipe_ends& ends)
{
    if (ends.read >= 0)
        close(ends.read);
    if (ends.write >= 0)
        close(ends.write);
    ends = pipe_ends();
}

} // namespace hollowway
