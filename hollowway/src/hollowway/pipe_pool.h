#pragma once

#include <cstddef>
#include <vector>

namespace hollowway {

// Pipes for splice(2), lent to a relayed connection only while bytes are in flight: an idle
// connection holds none, so hundreds of connections do not cost four descriptors each.
// Used by the relay thread only.
class pipe_pool
{
public:
    struct pipe_ends
    {
        int read = -1;
        int write = -1;
        bool valid() const { return read >= 0; }
    };

    pipe_pool() = default;
    ~pipe_pool();
    pipe_pool(const pipe_pool&) = delete;
    pipe_pool& operator=(const pipe_pool&) = delete;

    // A spare pipe or a new one; false when no descriptor is left.
    bool take(pipe_ends& ends);
    // Takes back an empty pipe for the next connection; `ends` is reset.
    void give_back(pipe_ends& ends);
    // Closes a pipe that may still hold bytes; `ends` is reset.
    static void discard(pipe_ends& ends);
    // How many bytes one pipe holds.
    std::size_t capacity() const { return m_capacity; }

private:
    static constexpr std::size_t max_spare = 32;

    std::vector<pipe_ends> m_spare;
    std::size_t m_capacity = 65536;
};

} // namespace hollowway
