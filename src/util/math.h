#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace Util {

class Math
{
public:
    // "1.5 KiB", "1023 B": binary units from KiB to TiB.
    static QString capacityString(quint64 bytes);
    static QString speedString(quint64 bytesPerSecond);
    // The built-in client's sizes: `value` divided by 1024 through `units` (KB, MB, …) while
    // it is at least 1024, two decimals once divided, none before: "1023 B", "2.00 KB".
    static QString scaledSize(long double value, const QString& byteUnit, const QStringList& units);
    // Fixed notation with at most `decimals` decimals and no trailing zeros.
    static QString stringFromFloat(double value, int decimals);
};

} // namespace Util
