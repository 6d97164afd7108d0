/*
 * Formats byte counts and rates as short text. capacityString() picks the largest binary unit the
 * value reaches and trims trailing zeros through stringFromFloat(), and speedString() appends "/s"
 * to it. scaledSize() uses the caller's unit names with fixed decimals.
 */
#include "util/math.h"

#include <QCoreApplication>
#include <QLocale>

#include <array>
#include <utility>

namespace Util {

QString Math::capacityString(quint64 bytes)
{
    static const std::array<std::pair<const char*, quint64>, 4> units = {{
        {"TiB", Q_UINT64_C(1) << 40},
        {"GiB", Q_UINT64_C(1) << 30},
        {"MiB", Q_UINT64_C(1) << 20},
        {"KiB", Q_UINT64_C(1) << 10},
    }};
    for (const auto& [name, threshold] : units) {
        // Units run from large to small, so the first one reached wins: 1536 bytes passes TiB, GiB
        // and MiB and gives "1.5 KiB".
        if (threshold <= bytes) {
            return QStringLiteral("%1 %2")
                .arg(stringFromFloat(double(bytes) / double(threshold), 2), QLatin1String(name));
        }
    }
    return QCoreApplication::translate("Util::Math", "%1 B").arg(bytes);
}

QString Math::speedString(quint64 bytesPerSecond)
{
    return QCoreApplication::translate("Util::Math", "%1/s").arg(capacityString(bytesPerSecond));
}

QString Math::scaledSize(long double value, const QString& byteUnit, const QStringList& units)
{
    QString unit = byteUnit;
    int decimals = 0;
    // Below 1024 the byte unit and no decimals are kept. Once divided, the last unit in `units`
    // stays even if the value is still 1024 or more.
    if (value >= 1024) {
        for (const QString& next : units) {
            unit = next;
            value /= 1024;
            decimals = 2;
            if (value < 1024)
                break;
        }
    }
    return QString::number(double(value), 'f', decimals) + QLatin1Char(' ') + unit;
}

QString Math::stringFromFloat(double value, int decimals)
{
    QString text = QString::number(value, 'f', decimals);
    const QChar systemPoint = QLocale::system().decimalPoint().front();
    const QChar cPoint = QLatin1Char('.');
    // Trimming runs only while a decimal point is present, so "100" keeps its zeros. "1.50"
    // becomes "1.5", and "2.00" loses both zeros and the point to become "2".
    while (text.contains(systemPoint) || text.contains(cPoint)) {
        const QChar last = text.back();
        if (last != QLatin1Char('0') && last != systemPoint && last != cPoint)
            break;
        text.chop(1);
    }
    return text;
}

} // namespace Util
