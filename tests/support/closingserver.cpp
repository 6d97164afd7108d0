#include "support/closingserver.h"

#include <unistd.h>

namespace TestSupport {

ClosingServer::~ClosingServer()
{
    stop();
}

void ClosingServer::serve(int fd)
{
    ++m_connections;
    // Holding, whatever the client says goes unanswered until the stop, or until it gives up.
    char buffer[4096];
    while (m_holding && waitReadable(fd, -1)) {
        if (::read(fd, buffer, sizeof buffer) <= 0)
            break;
    }
    ::close(fd);
}

} // namespace TestSupport
