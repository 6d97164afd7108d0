#pragma once

#include <QtGlobal>

namespace TestSupport {

// A blocking TCP connection to 127.0.0.1:port on plain sockets (no event loop needed), or
// -1 when nothing accepts there. The caller closes it.
int connectLoopback(quint16 port);

} // namespace TestSupport
