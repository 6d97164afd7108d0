#pragma once

#include <QDateTime>
#include <QString>

namespace MvpCore {

// The date of the last version check as the pages show it, "dd.MM.yyyy" in local time, or an
// empty text when it is not known: unset (the epoch) or at or before 2000-01-01 11:59:59.999
// UTC.
QString lastCheckText(const QDateTime& lastUpdate);

} // namespace MvpCore
