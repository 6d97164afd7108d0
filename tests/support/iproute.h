#pragma once

#include <QString>
#include <QStringList>

namespace TestSupport {

// The system's `ip` program, run to its end (bounded): true when it succeeded. `output`
// receives what it printed, error text included.
bool runIp(const QStringList& arguments, QString* output = nullptr);
// The same; on failure `error` receives the command and what it said (and is left alone on
// success).
bool runIpOrExplain(const QStringList& arguments, QString* error);

// A /24 of the benchmarking range 198.18.0.0/16 that the test's network namespace neither
// holds nor routes yet and that this process has not reserved before, as its first three
// parts with the dot ("198.18.57."). Empty when none is left. (198.19.0.0/16 belongs to
// scripts/local-stack.sh.)
QString reserveTestSubnet();

} // namespace TestSupport
