#include "support/netnamespace.h"

#include "support/runcommand.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace TestSupport {

namespace {

constexpr int commandTimeoutMs = 10000;
const QString namePrefix = QStringLiteral("cvt");

} // namespace

NetworkNamespace::~NetworkNamespace()
{
    destroy();
}

bool NetworkNamespace::ip(const QStringList& arguments, QString* output)
{
    const CommandResult result = runCommand(QStringLiteral("ip"), arguments, commandTimeoutMs);
    if (output)
        *output = QString::fromLocal8Bit(result.output + result.errors);
    return result.ok;
}

void NetworkNamespace::removeStaleNamespaces()
{
    QString list;
    if (!ip({QStringLiteral("netns"), QStringLiteral("list")}, &list))
        return;
    static const QRegularExpression ours(QStringLiteral("^cvt(\\d+)n\\d+$"));
    for (const QString& line : list.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString name = line.section(QLatin1Char(' '), 0, 0);
        const QRegularExpressionMatch match = ours.match(name);
        if (match.hasMatch() && !QFile::exists(QStringLiteral("/proc/") + match.captured(1)))
            ip({QStringLiteral("netns"), QStringLiteral("delete"), name});
    }
}

bool NetworkNamespace::create()
{
    destroy();
    removeStaleNamespaces();
    static QAtomicInt counter;
    const QString id = QString::number(QCoreApplication::applicationPid()) + QStringLiteral("n")
        + QString::number(counter.fetchAndAddRelaxed(1));
    m_name = namePrefix + id;
    m_hostLink = QStringLiteral("cvh") + id;
    const QString nsLink = QStringLiteral("cvn") + id;
    if (!ip({QStringLiteral("netns"), QStringLiteral("add"), m_name})) {
        m_error = QStringLiteral("cannot create the namespace %1 (needs root)").arg(m_name);
        m_name.clear();
        return false;
    }
    if (!ip({QStringLiteral("link"), QStringLiteral("add"), m_hostLink, QStringLiteral("type"),
             QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"), nsLink,
             QStringLiteral("netns"), m_name})) {
        m_error = QStringLiteral("cannot create the veth pair");
        destroy();
        return false;
    }
    // A /24 of 198.18.0.0/15 that no address or route of the host covers yet.
    for (int attempt = 0; attempt < 20 && m_prefix.isEmpty(); ++attempt) {
        const quint32 block = QRandomGenerator::global()->bounded(512u);
        const QString prefix = QStringLiteral("198.%1.%2.").arg(18 + block / 256).arg(block % 256);
        QString routes;
        ip({QStringLiteral("-4"), QStringLiteral("route"), QStringLiteral("show"), QStringLiteral("table"),
            QStringLiteral("all"), QStringLiteral("match"), prefix + QStringLiteral("0/24")}, &routes);
        const bool taken = routes.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size()
            > routes.count(QStringLiteral("default"));
        if (!taken && ip({QStringLiteral("addr"), QStringLiteral("add"), prefix + QStringLiteral("1/24"),
                          QStringLiteral("dev"), m_hostLink}))
            m_prefix = prefix;
    }
    const bool ok = !m_prefix.isEmpty()
        && ip({QStringLiteral("link"), QStringLiteral("set"), m_hostLink, QStringLiteral("up")})
        && ip({QStringLiteral("-n"), m_name, QStringLiteral("addr"), QStringLiteral("add"),
               namespaceAddress() + QStringLiteral("/24"), QStringLiteral("dev"), nsLink})
        && ip({QStringLiteral("-n"), m_name, QStringLiteral("link"), QStringLiteral("set"), nsLink,
               QStringLiteral("up")})
        && ip({QStringLiteral("-n"), m_name, QStringLiteral("link"), QStringLiteral("set"),
               QStringLiteral("lo"), QStringLiteral("up")});
    if (!ok) {
        m_error = QStringLiteral("cannot set up the addresses of %1").arg(m_name);
        destroy();
        return false;
    }
    return true;
}

void NetworkNamespace::destroy()
{
    if (m_name.isEmpty())
        return;
    // Deleting the namespace removes its veth end, and with it the host's end.
    ip({QStringLiteral("netns"), QStringLiteral("delete"), m_name});
    m_name.clear();
    m_prefix.clear();
}

bool NetworkNamespace::routesThrough(const QString& address) const
{
    QString route;
    if (m_name.isEmpty() || !ip({QStringLiteral("-4"), QStringLiteral("route"), QStringLiteral("get"), address}, &route))
        return false;
    return route.contains(QStringLiteral(" dev ") + m_hostLink + QLatin1Char(' '));
}

bool NetworkNamespace::exec(const QStringList& command)
{
    QString output;
    if (!ip(QStringList{QStringLiteral("netns"), QStringLiteral("exec"), m_name} + command, &output)) {
        m_error = command.value(0) + QStringLiteral(" failed in ") + m_name + QStringLiteral(": ") + output;
        return false;
    }
    return true;
}

} // namespace TestSupport
