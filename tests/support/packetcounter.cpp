/*
 * Counts traffic through nftables in a table named after the test's process id. watch(), the allow
 * calls and the target calls only collect text fragments. install() assembles them into one
 * ruleset and loads it by piping it into nft. Each counter getter runs "nft -j list counter" and
 * reads its packet count. remove() deletes the table, and the destructor calls it.
 */
#include "support/packetcounter.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace TestSupport {

namespace {

const QString nftProgram = QStringLiteral("/usr/sbin/nft");

// Timeouts are 5 s to start and 10 s to finish. A non-zero exit is a failure, and stderr is
// reported as the reason.
bool runNft(const QStringList& arguments, const QByteArray& input, QByteArray* output, QString* error)
{
    QProcess process;
    process.start(nftProgram, arguments);
    if (!process.waitForStarted(5000)) {
        *error = QStringLiteral("nft: ") + process.errorString();
        return false;
    }
    process.write(input);
    // Closing the write channel gives nft end of input when it reads the ruleset from "-".
    process.closeWriteChannel();
    if (!process.waitForFinished(10000) || process.exitCode() != 0) {
        *error = QStringLiteral("nft: ") + QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

} // namespace

PacketCounter::~PacketCounter()
{
    remove();
}

QString PacketCounter::tableName() const
{
    // Tests in the machine's own namespace count side by side.
    return QStringLiteral("corvalis_counter_%1").arg(QCoreApplication::applicationPid());
}

void PacketCounter::watch(const QString& interface)
{
    // Each name is quoted so it can go into the nft set written by install(), for example {
    // "veth0", "veth1" }.
    m_interfaces << QLatin1Char('"') + interface + QLatin1Char('"');
}

void PacketCounter::allowTcp(const QString& address, quint16 port)
{
    m_allowRules << QStringLiteral("ip daddr %1 tcp dport %2").arg(address).arg(port);
}

void PacketCounter::allowEchoRequests(const QString& address)
{
    m_allowRules << QStringLiteral("ip daddr %1 icmp type echo-request").arg(address);
}

void PacketCounter::watchDestination(const QString& address)
{
    m_destinations << address;
}

void PacketCounter::countConnectionsTo(const QString& address, quint16 port)
{
    m_countedTargets << QStringLiteral("%1 %2").arg(address).arg(port);
}

qint64 PacketCounter::connectionsTo(const QString& address, quint16 port) const
{
    const qsizetype index = m_countedTargets.indexOf(QStringLiteral("%1 %2").arg(address).arg(port));
    // The index of the pair in m_countedTargets names its counter: the first pair registered reads
    // connections_to_0. A pair never registered gives -1 without running nft.
    return index < 0 ? -1 : read(QStringLiteral("connections_to_%1").arg(index));
}

bool PacketCounter::install()
{
    if (m_interfaces.isEmpty()) {
        m_error = QStringLiteral("no interface to watch");
        return false;
    }
    const QString interfaces = QStringLiteral("{ ") + m_interfaces.join(QStringLiteral(", ")) + QStringLiteral(" }");
    QString allowed;
    for (const QString& rule : std::as_const(m_allowRules)) {
        // Each allowed rule gets two lines. The first counts the new connections. The second
        // counts the packets and accepts them, which ends the chain, so allowed packets never
        // reach tcp_out, to_destinations or packets_out below.
        allowed += QStringLiteral("    oifname %1 %2 ct state new counter name allowed_connections\n")
                       .arg(interfaces, rule);
        allowed += QStringLiteral("    oifname %1 %2 counter name allowed_out accept\n").arg(interfaces, rule);
    }
    // This rule has no verdict, so its packets go on to be counted by packets_out as well.
    allowed += QStringLiteral("    oifname %1 meta l4proto tcp counter name tcp_out\n").arg(interfaces);
    if (!m_destinations.isEmpty())
        allowed += QStringLiteral("    ip daddr { %1 } counter name to_destinations\n").arg(m_destinations.join(QStringLiteral(", ")));
    // Counted before anything is accepted, whatever interface they take.
    QString targets;
    QString targetCounters;
    for (qsizetype i = 0; i < m_countedTargets.size(); ++i) {
        const QStringList target = m_countedTargets.at(i).split(QLatin1Char(' '));
        // The counter is declared at table level (%4 below) and used by a rule in the out chain
        // (%5).
        targetCounters += QStringLiteral("  counter connections_to_%1 {}\n").arg(i);
        targets += QStringLiteral("    ip daddr %1 tcp dport %2 ct state new counter name connections_to_%3\n")
                       .arg(target.at(0), target.at(1))
                       .arg(i);
    }
    // The arguments fill %1 to %5 in order: table name, interface set, allowed rules, target
    // counter declarations and target rules. The name-query and target rules come before the
    // allowed rules, which accept packets and so stop counting further down the chain.
    const QString rules = QStringLiteral(
        "table inet %1 {\n"
        "  counter packets_out {}\n"
        "  counter allowed_out {}\n"
        "  counter allowed_connections {}\n"
        "  counter connections_in {}\n"
        "  counter name_queries {}\n"
        "  counter tcp_out {}\n"
        "  counter to_destinations {}\n"
        "%4"
        "  chain out {\n"
        "    type filter hook output priority 0; policy accept;\n"
        "    udp dport 53 counter name name_queries\n"
        "    tcp dport 53 counter name name_queries\n"
        "%5"
        "%3"
        "    oifname %2 counter name packets_out\n"
        "  }\n"
        "  chain in {\n"
        "    type filter hook input priority 0; policy accept;\n"
        "    iifname %2 ct state new counter name connections_in\n"
        "  }\n"
        "}\n")
        .arg(tableName(), interfaces, allowed, targetCounters, targets);
    // The whole table is loaded in one nft run from standard input.
    m_installed = runNft({QStringLiteral("-f"), QStringLiteral("-")}, rules.toLatin1(), nullptr, &m_error);
    return m_installed;
}

void PacketCounter::remove()
{
    if (!m_installed)
        return;
    QString ignored;
    // Failures are ignored here, since this also runs from the destructor.
    runNft({QStringLiteral("delete"), QStringLiteral("table"), QStringLiteral("inet"), tableName()}, QByteArray(),
           nullptr, &ignored);
    m_installed = false;
}

qint64 PacketCounter::read(const QString& counter) const
{
    QByteArray output;
    QString error;
    if (!runNft({QStringLiteral("-j"), QStringLiteral("list"), QStringLiteral("counter"), QStringLiteral("inet"),
                 tableName(), counter}, QByteArray(), &output, &error))
        return -1;
    // {"nftables": [{"metainfo": ...}, {"counter": {"packets": N, ...}}]}
    const QJsonArray items = QJsonDocument::fromJson(output).object().value(QStringLiteral("nftables")).toArray();
    // The first entry that carries "packets" is the counter. The metainfo entry before it has no
    // such key.
    for (const QJsonValue& item : items) {
        const QJsonObject entry = item.toObject().value(QStringLiteral("counter")).toObject();
        if (entry.contains(QStringLiteral("packets")))
            return entry.value(QStringLiteral("packets")).toInteger();
    }
    return -1;
}

} // namespace TestSupport
