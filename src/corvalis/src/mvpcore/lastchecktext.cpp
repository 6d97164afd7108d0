#include "mvpcore/lastchecktext.h"

namespace MvpCore {

namespace {

// 2000-01-01 11:59:59.999 UTC: a last check at or before this is no date worth showing
// (an unset last_update is the epoch).
constexpr qint64 LastUpdateKnownAfterMs = Q_INT64_C(946727999999);

} // namespace

QString lastCheckText(const QDateTime& lastUpdate)
{
    if (!lastUpdate.isValid() || lastUpdate.toMSecsSinceEpoch() <= LastUpdateKnownAfterMs)
        return QString();
    return lastUpdate.toLocalTime().toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace MvpCore
