/*
 * Wraps the system's ip program and hands out test subnets. runIp runs it with a bounded wait and
 * merges what it printed on both channels. runIpOrExplain turns that text into an error message.
 * reserveTestSubnet picks random /24s, asks ip whether anything routes them, and remembers each
 * one it hands out in a process-wide set guarded by a mutex, so concurrent callers never get the
 * same prefix.
 */
#include "support/iproute.h"

#include "support/runcommand.h"

#include <QMutex>
#include <QRandomGenerator>
#include <QSet>

namespace TestSupport {

namespace {

constexpr int commandTimeoutMs = 10000;
constexpr quint32 testSubnets = 256; // the /24s of 198.18.0.0/16

} // namespace

bool runIp(const QStringList& arguments, QString* output)
{
    const CommandResult result = runCommand(QStringLiteral("/usr/sbin/ip"), arguments, commandTimeoutMs);
    // Error text follows normal output, so a failure message carries both.
    if (output)
        *output = QString::fromLocal8Bit(result.output + result.errors).trimmed();
    return result.ok;
}

bool runIpOrExplain(const QStringList& arguments, QString* error)
{
    QString output;
    if (runIp(arguments, &output))
        return true;
    *error = QStringLiteral("ip ") + arguments.join(QLatin1Char(' ')) + QStringLiteral(": ") + output;
    return false;
}

QString reserveTestSubnet()
{
    static QMutex mutex;
    static QSet<QString> reserved;
    const QMutexLocker lock(&mutex);
    // At most 4 × 256 = 1024 random picks; the picks may repeat, and an empty string comes back
    // when none was free.
    for (quint32 attempt = 0; attempt < 4 * testSubnets; ++attempt) {
        const QString prefix = QStringLiteral("198.18.%1.").arg(QRandomGenerator::global()->bounded(testSubnets));
        if (reserved.contains(prefix))
            continue;
        // Any route that covers the /24 other than a default one: an address or a link of
        // another test, or a route someone set.
        QString routes;
        runIp({QStringLiteral("-4"), QStringLiteral("route"), QStringLiteral("show"), QStringLiteral("table"),
               QStringLiteral("all"), QStringLiteral("match"), prefix + QStringLiteral("0/24")},
              &routes);
        const QStringList lines = routes.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const bool taken = lines.size() > routes.count(QStringLiteral("default"));
        if (!taken) {
            // Never released, so a prefix goes to one caller per process.
            reserved.insert(prefix);
            return prefix;
        }
    }
    return QString();
}

} // namespace TestSupport
